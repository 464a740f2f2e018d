#include "plugins/ivs/behaviour/engine/base/base_debug.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/path/CameraPath.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"

namespace {

// The dump directory is fixed by the first dumped frame of the process; the counter numbers the
// dumped frames. One lock covers both while a frame is written (engines may dump at once).
struct DumpState {
    std::mutex lock;
    std::string dir;
    int32_t counter = 0;
};

DumpState& dumpState() {
    static DumpState s;
    return s;
}

bool writeAll(FILE* fp, const void* data, size_t n) {
    if (n == 0) return true;
    if (data == nullptr) return false;
    return std::fwrite(data, 1, n, fp) == n;
}

std::string joinPath(const std::string& dir, const char* name) {
    return dir + "/" + name;
}

}  // namespace

void debug_dump_forget_run(void) {
    DumpState& s = dumpState();
    std::lock_guard<std::mutex> g(s.lock);
    s.dir.clear();
    s.counter = 0;
}

const char* debug_yuv_file_name(int32_t width, int32_t height, int32_t color_space, int32_t frame,
                                const char* prefix, char* out, size_t cap) {
    const char* fmt = "%s_%06d_%dx%d.yuv";
    if (color_space == 15)
        fmt = "%s_%06d_%dx%d.nv21";
    else if (color_space == 12)
        fmt = "%s_%06d_%dx%d.nv12";
    else if (color_space == 0)
        fmt = "%s_%06d_%dx%d.i420";
    std::snprintf(out, cap, fmt, prefix ? prefix : "", frame, width, height);
    return out;
}

int32_t debug_save_pic_yuv(const zvivs_pic_v2_t* image, const char* dir, int32_t frame,
                           const char* prefix) {
    if (image == nullptr || dir == nullptr) return 0;
    char name[256];
    debug_yuv_file_name(image->width, image->height, image->color_space, frame, prefix, name,
                        sizeof name);
    const std::string path = joinPath(dir, name);
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (fp == nullptr) {
        BALG_LOGE("yuv path:%s\n", path.c_str());
        return 0;
    }
    const size_t n = static_cast<size_t>(image->height > 0 ? image->height : 0) *
                     static_cast<size_t>(image->stride > 0 ? image->stride : 0);
    const void* a1 = image->buffer_addr1.addr1;
    const void* a2 = image->buffer_addr1.addr2;
    const void* a3 = image->buffer_addr1.addr3;
    if (a1 == nullptr) {
        std::fclose(fp);
        BALG_LOGE("image->buffer_addr1.addr1 is nullptr, no vir_addr!");
        return 0;
    }
    if (image->color_space == 12 || image->color_space == 15) {
        if (a2 == nullptr) {
            std::fclose(fp);
            BALG_LOGE("image->buffer_addr1.addr2 is nullptr, no vir_addr!");
            return 0;
        }
        writeAll(fp, a1, n);
        writeAll(fp, a2, n / 2);
    } else if (image->color_space == 0) {
        if (a2 == nullptr) {
            std::fclose(fp);
            BALG_LOGE("image->buffer_addr1.addr2 is nullptr, no vir_addr!");
            return 0;
        }
        if (a3 == nullptr) {
            std::fclose(fp);
            BALG_LOGE("image->buffer_addr1.addr3 is nullptr, no vir_addr!");
            return 0;
        }
        writeAll(fp, a1, n);
        writeAll(fp, a2, n / 4);
        writeAll(fp, a3, n / 4);
    }
    std::fflush(fp);
    std::fclose(fp);
    return 0;
}

int32_t debug_mkdir(const char* path) {
    if (path == nullptr) {
        BALG_LOGE(" %s failed. %s\n", "(path != NULL)", "debug_mkdir: path is null");
        return BALG_TBA_ECHECK;
    }
    if (::mkdir(path, 0777) != 0)
        BALG_LOGE(" %s failed. %s\n", "(0 == mkdir(path, 0777))", "mkdir path error");
    return 0;
}

int32_t debug_mkdirs(const char* muldir) {
    if (muldir == nullptr) {
        BALG_LOGE(" %s failed. %s\n", "(muldir != NULL)", "debug_mkdirs muldir is null");
        return BALG_TBA_ECHECK;
    }
    char str[512];
    std::snprintf(str, sizeof str, "%s", muldir);
    const size_t len = std::strlen(str);
    if (len == 0) return 0;
    for (size_t i = 0; i < len; ++i) {
        if (str[i] == '/' || str[i] == '\\') {
            const char sep = str[i];
            str[i] = '\0';
            if (::access(str, F_OK) != 0) debug_mkdir(str);
            str[i] = sep;
        }
    }
    if (::access(str, F_OK) != 0) debug_mkdir(str);
    return 0;
}

const char* get_cur_time_str(void) {
    thread_local char buf[64];
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);
    struct tm t;
    if (::localtime_r(&tv.tv_sec, &t) == nullptr) {
        std::snprintf(buf, sizeof buf, "00-00-00 00:00:00");
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%02d-%02d-%02d-%02d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

const char* get_cur_time_str_ms(void) {
    thread_local char buf[64];
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);
    struct tm t;
    if (::localtime_r(&tv.tv_sec, &t) == nullptr) {
        std::snprintf(buf, sizeof buf, "00-00-00 00:00:00.000.000");
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%02d-%02d-%02d %02d:%02d:%02d.%03ld.%03ld", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  static_cast<long>(tv.tv_usec / 1000), static_cast<long>(tv.tv_usec % 1000));
    return buf;
}

int32_t debug_dump_frame(const tba_input_store_t* p_tba_input, const zvivs_alg_tba_input_t* input,
                         const tba_param_t* p_tba_param) {
    if (p_tba_input == nullptr || input == nullptr || p_tba_param == nullptr) {
        BALG_LOGE("Invalid input parameters: p_tba_input=%p, input=%p, p_tba_param=%p",
                  static_cast<const void*>(p_tba_input), static_cast<const void*>(input),
                  static_cast<const void*>(p_tba_param));
        return BALG_TBA_EFAIL;
    }
    if (p_tba_param->env_param.dump_switch == 0) return 0;
    const char* prefix = std::getenv("BALG_TBA_DUMP_SWITCH");
    if (prefix == nullptr || prefix[0] == '\0') return 0;

    DumpState& s = dumpState();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.counter == 0) {
        // the engine keeps its rate in frames per second
        const int32_t fps = p_tba_param->basic_param.video_info.rate;
        char name[600];
        std::snprintf(name, sizeof name, "%s_%s_%dfps", prefix, get_cur_time_str(), fps);
        char resolved[1024];
        s.dir = kv_camera_path(name, resolved, sizeof resolved) ? resolved : name;
        ZVIVS_SDK_Printf("\33[1;33m[dump]balg_tba_dump_path:%s\n\33[m", s.dir.c_str());
        debug_mkdirs(s.dir.c_str());
    }
    const zvivs_pic_v2_t* pic = p_tba_input->pic_v2;
    const int32_t w = pic ? pic->width : 0, h = pic ? pic->height : 0;
    const int32_t frame = s.counter;
    char name[256];

    if (pic) debug_save_pic_yuv(pic, s.dir.c_str(), frame, "dump");

    std::snprintf(name, sizeof name, "%s_%06d_%dx%d_fgbg.bin", "dump", frame, w, h);
    std::string path = joinPath(s.dir, name);
    if (FILE* fp = std::fopen(path.c_str(), "wb")) {
        const zvivs_alg_fgbg_info_t* f = p_tba_input->fgbg_info;
        if (f) {
            writeAll(fp, f, sizeof *f);
            const size_t len = f->fg_bg_len > 0 ? static_cast<size_t>(f->fg_bg_len) : 0;
            if (f->fg_data) writeAll(fp, f->fg_data, len);
            if (f->bg_data) writeAll(fp, f->bg_data, len);
            if (f->det_rects && f->ivs_det_num > 0)
                writeAll(fp, f->det_rects,
                         static_cast<size_t>(f->ivs_det_num) * sizeof(zvivs_rect_t));
            if (f->track_rects && f->ivs_track_num > 0)
                writeAll(fp, f->track_rects,
                         static_cast<size_t>(f->ivs_track_num) * sizeof(zvivs_rect_t));
        }
        std::fclose(fp);
    } else {
        BALG_LOGE("fp data path:%s\n", path.c_str());
        BALG_LOGE("Failed to save fgbg for frame %d\n", frame);
    }

    std::snprintf(name, sizeof name, "%s_%06d_%dx%d_od.bin", "dump", frame, w, h);
    path = joinPath(s.dir, name);
    if (FILE* fp = std::fopen(path.c_str(), "wb")) {
        const int32_t n = p_tba_input->det_nr;
        writeAll(fp, &n, sizeof n);
        for (int32_t i = 0; i < n && p_tba_input->p_det_info; ++i) {
            const zvivs_alg_tba_det_t& d = p_tba_input->p_det_info[i];
            uint8_t rec[128] = {0};
            const int32_t size = 128;
            std::memcpy(rec + 0, &size, 4);
            std::memcpy(rec + 8, &d.rect, 8);
            std::memcpy(rec + 20, &d.conf, 4);
            std::memcpy(rec + 28, &d.bold_type, 4);
            std::memcpy(rec + 56, &d.sub_type, 4);
            writeAll(fp, rec, sizeof rec);
        }
        std::fclose(fp);
    } else {
        BALG_LOGE("od data path:%s\n", path.c_str());
        BALG_LOGE("Failed to save OD data for frame %d \n", frame);
    }

    std::snprintf(name, sizeof name, "%s_%06d_%dx%d_mot.bin", "dump", frame, w, h);
    path = joinPath(s.dir, name);
    if (FILE* fp = std::fopen(path.c_str(), "wb")) {
        const int32_t n = input->obj_info ? input->num : 0;
        writeAll(fp, &n, sizeof n);
        if (n > 0)
            writeAll(fp, input->obj_info, static_cast<size_t>(n) * sizeof(zvivs_alg_tba_obj_t));
        for (int32_t i = 0; i < n; ++i) {
            const zvivs_alg_tba_obj_t& o = input->obj_info[i];
            const size_t len =
                o.trajectory.val_traj_len > 0 ? static_cast<size_t>(o.trajectory.val_traj_len) : 0;
            if (o.trajectory.points) writeAll(fp, o.trajectory.points, len * 4);
            if (o.trajectory.sizes) writeAll(fp, o.trajectory.sizes, len * 8);
            if (o.trajectory.create_by_ot) writeAll(fp, o.trajectory.create_by_ot, len * 4);
            if (o.trajectory.motion_status) writeAll(fp, o.trajectory.motion_status, len * 4);
        }
        std::fclose(fp);
    } else {
        BALG_LOGE("mot data path:%s\n", path.c_str());
        BALG_LOGE("Failed to save MOT data for frame %d \n", frame);
    }
    s.counter += 1;
    return 0;
}

bool balg_parse_int(const char* s, int32_t* out) {
    if (s == nullptr || *s == '\0' || out == nullptr) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}
