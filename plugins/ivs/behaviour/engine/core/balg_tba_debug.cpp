// The engine's observation aids: the heat map of command 1027, the environment variables read at
// start and create, the console handler and its process-wide switches, and the per-frame prints and
// the alarm-frame save those switches drive.
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/path/CameraPath.h"
#include "plugins/common/os/zvivs_osa_system.h"
#include "plugins/common/os/zvivs_sdk_debug.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_convert.h"
#include "plugins/ivs/behaviour/engine/base/base_debug.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_loop_queue.h"
#include "plugins/ivs/behaviour/engine/base/base_rule.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_core.h"

#define Y "\033[1;33m"
#define G "\033[0;32;32m"
#define R "\033[1;31m"
#define E "\033[m"

namespace {

// The console's switches: one aligned word each, written by the console, read whole by the frames.
struct Switches {
    std::atomic<int32_t> time_switch{0}, save_switch{0}, rule_switch{0}, param_switch{0},
        json_switch{0}, memsize_switch{0}, input_switch{0}, output_switch{0}, cmd_en{0};
};
Switches& sw() {
    static Switches s;
    return s;
}
std::atomic<int32_t> g_save_counter{0};

constexpr int BALG_TBA_DEBUG_CMD_MAX_NUM = 20;
const char* const sp_support_cmd_haha[BALG_TBA_DEBUG_CMD_MAX_NUM] = {
    "help",         "verison", "sys",  "env",  "register", "input", "output",
    "loglevel",     "time",    "save", "rule", "memsize",  "json",  "param",
    "sensity_mode", "cmd_en",  "",     "",     "",         ""};

struct Bit {
    const char* name;
    int32_t value;
    const char* text;
};
const Bit kInputBits[] = {
    {"BALG_TBA_DEBUG_INPUT_CMD_DEFAULT", 0x0000, "nothing"},
    {"BALG_TBA_DEBUG_INPUT_CMD_PICV2", 0x0001, "the picture record"},
    {"BALG_TBA_DEBUG_INPUT_CMD_MD_FGBG", 0x0002, "the fg/bg record and its rectangles"},
    {"BALG_TBA_DEBUG_INPUT_CMD_DET_INFO", 0x0004, "the detections"},
    {"BALG_TBA_DEBUG_INPUT_CMD_MOT_BASE", 0x0008, "each object's base information"},
    {"BALG_TBA_DEBUG_INPUT_CMD_MOT_ATTR", 0x0010, "each object's attributes and type history"},
    {"BALG_TBA_DEBUG_INPUT_CMD_MOT_TRAJ", 0x0020,
     "each object's start, previous and current boxes"},
    {"BALG_TBA_DEBUG_INPUT_CMD_MOT_STAT_MOTION", 0x0040, "the status statistics"},
    {"BALG_TBA_DEBUG_INPUT_CMD_MOT_STAT_OD", 0x0080, "the detector type statistics"},
    {"BALG_TBA_DEBUG_INPUT_CMD_MOT_STAT_OC", 0x0100, "the classifier statistics"},
    {"BALG_TBA_DEBUG_INPUT_CMD_MOT_STAT_GEMO", 0x0200, "the geometry statistics"},
};
const Bit kOutputBits[] = {
    {"BALG_TBA_DEBUG_OUTPUT_CMD_DEFAULT", 0x0000, "nothing"},
    {"BALG_TBA_DEBUG_OUTPUT_CMD_ALARM", 0x0001, "the alert records"},
    {"BALG_TBA_DEBUG_OUTPUT_CMD_MOT_OBJ", 0x0002, "the output objects"},
    {"BALG_TBA_DEBUG_OUTPUT_CMD_ALARM_ATTR", 0x0004, "alert attributes"},
};

void banner(const char* word) {
    ZVIVS_SDK_Printf(Y " [%s]******************************\n" E, word);
}

void help() {
    for (const char* c : sp_support_cmd_haha)
        ZVIVS_SDK_Printf(Y " [help]%s support %s \n" E, BALG_TBA_MODULE_NAME, c);
    for (const char* e : {"help", "loglevel 3/4 ", "time 1/0 ", "version  "})
        ZVIVS_SDK_Printf(Y " [help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s %s \n" E,
                         BALG_TBA_MODULE_NAME, e);
}

// A one-shot switch returns to 0 after use, unless it was set to a lasting value (outside -9..9).
void consumeOneShot(std::atomic<int32_t>& s) {
    const int32_t v = s.load();
    if (v >= -9 && v <= 9) s.store(0);
}

void printRegistered(const char* name, void*) {
    std::printf(" support module: %s\n", name);
}

int32_t printPic(const zvivs_pic_v2_t* pic_v2) {
    BALG_CHECK(pic_v2 != nullptr, "(pic_v2!= NULL)", "print_pic_v2 pic_v2 is null");
    zvivs_pic_v1_t p;
    std::memset(&p, 0, sizeof p);
    BALG_CALL_T(convert_picv2tov1(&p, pic_v2, 1), "convert_picv2tov1(&img, pic_v2, 1)");
    const zvivs_pic_info_t& i = p.image_info;
    ZVIVS_SDK_Printf(G
                     "[pic]index:%d, color_space:%d, width:%d, height:%d, stride:%d, uv_stride:%d, "
                     "camera_id:%d\n" E,
                     i.index, static_cast<int>(i.color_space), i.width, i.height, i.stride,
                     i.uv_stride, i.camera_id);
    ZVIVS_SDK_Printf(G
                     "[pic]start_x:%d, start_y:%d, timestamp_low:%d, timestamp_hight:%d, fps:%d, "
                     "crop:(%d,%d)(%d,%d)\n" E,
                     i.start_x, i.start_y, static_cast<int>(p.timestamp_low),
                     static_cast<int>(p.timestamp_high), 0, i.start_x, i.start_y, i.width,
                     i.height);
    ZVIVS_SDK_Printf(G "[pic]vir:%p %p %p phy:%#lx %#lx %#lx\n" E, p.buffer_addr1.addr1,
                     p.buffer_addr1.addr2, p.buffer_addr1.addr3,
                     static_cast<unsigned long>(p.buffer_addr2.addr1),
                     static_cast<unsigned long>(p.buffer_addr2.addr2),
                     static_cast<unsigned long>(p.buffer_addr2.addr3));
    return 0;
}

int32_t printFgbg(const zvivs_alg_fgbg_info_t* f) {
    BALG_CHECK(f != nullptr, "(fgbg!=NULL)", "print fgbg is  null");
    ZVIVS_SDK_Printf(
        G
        "[md_fgbg]is_invalid:%d width:%d, height:%d, channels:%d, fg_bg_len:%d, ivs_det_num:%d, "
        "ivs_track_num:%d\n" E,
        f->is_invalid, f->width, f->height, f->channels, f->fg_bg_len, f->ivs_det_num,
        f->ivs_track_num);
    for (int32_t k = 0; f->det_rects != nullptr && k < f->ivs_det_num; ++k)
        std::printf("[(%d %d), (%d %d)]\n", f->det_rects[k].ul.x, f->det_rects[k].ul.y,
                    f->det_rects[k].lr.x, f->det_rects[k].lr.y);
    for (int32_t k = 0; f->track_rects != nullptr && k < f->ivs_track_num; ++k)
        std::printf("[(%d %d), (%d %d)]\n", f->track_rects[k].ul.x, f->track_rects[k].ul.y,
                    f->track_rects[k].lr.x, f->track_rects[k].lr.y);
    return 0;
}

void printTypeHistory(const tba_mot_obj& o) {
    const bool shortTraj = o.base_info.val_traj_len <= 50;
    const loop_queue_t* q = shortTraj ? o.p_attr_cont_traj : o.p_attr_inter_traj;
    if (q == nullptr) return;
    const int32_t size = loop_queue_get_size(q);
    const int32_t n = std::min(size - 1, 50);
    std::string text;
    for (int32_t k = n; k >= 1; --k) {
        balg_attr_info_t a;
        if (LOOP_QUEUE_GET_K(q, &a, k) < 0) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(convert_algtype_to_pub(a.obj_type, a.sub_type, o.id));
    }
    std::printf("[mot_attr_traj_type]id:%d, %s(%d): %s\n", o.id,
                shortTraj ? "short_traj" : "long_traj", n > 0 ? n : 0, text.c_str());
}

void printTraj(const tba_mot_obj& o) {
    zvivs_rect_t box[3];
    std::memset(box, 0, sizeof box);
    const loop_queue_t* q = o.p_base_cont_traj;
    if (q != nullptr) {
        const int32_t size = loop_queue_get_size(q);
        balg_base_info_t b;
        if (size >= 1 && LOOP_QUEUE_GET_K(q, &b, size) == 0) box[0] = b.rect;
        if (size >= 2 && LOOP_QUEUE_GET_K(q, &b, 2) == 0) box[1] = b.rect;
        if (size >= 1 && LOOP_QUEUE_GET_K(q, &b, 1) == 0) box[2] = b.rect;
    }
    std::printf(
        "[traj_info]id:%6d|start:(%4d,%4d),(%4d,%4d)|pre:(%4d,%4d),(%4d,%4d)|cur:(%4d,%4d),(%4d,%"
        "4d)|\n",
        o.id, box[0].ul.x, box[0].ul.y, box[0].lr.x, box[0].lr.y, box[1].ul.x, box[1].ul.y,
        box[1].lr.x, box[1].lr.y, box[2].ul.x, box[2].ul.y, box[2].lr.x, box[2].lr.y);
}

void printGeometry(bool global, int32_t id, const balg_geometry_stat_t& g) {
    if (global)
        std::printf(
            "[geometry ]id:%6d|gcunt:%3d|gx:%8.1f|gy:%8.1f|gw:%8.1f|gh:%8.1f|gvx%8.1f|gvy:%8.1f|\n",
            id, g.count, g.center_x_var, g.center_y_var, g.width_var, g.height_var,
            g.velocity_x_var, g.velocity_y_var);
    else
        std::printf(
            "[geometry ]id:%6d|lcunt:%3d|gx:%8.1f|gy:%8.1f|gw:%8.1f|gh:%8.1f|gvx%8.1f|gvy:%8.1f|\n",
            id, g.count, g.center_x_var, g.center_y_var, g.width_var, g.height_var,
            g.velocity_x_var, g.velocity_y_var);
}

int32_t print_input_info_inner(const tba_input_store_t* in, int32_t bits) {
    ZVIVS_SDK_Printf(G "--------------------balg_rule_input--------------------\n" E);
    if (bits & 0x1) BALG_CALL_T(printPic(in->pic_v2), "print_pic_v2(p_tba_input->pic_v2)");
    if (bits & 0x2) BALG_CALL_T(printFgbg(in->fgbg_info), "print_fgbg(p_tba_input->fgbg_info)");
    if (bits & 0x4) {
        BALG_CHECK(in->p_det_info != nullptr || in->det_nr == 0, "(p_det_info != NULL)",
                   "print_det_info result is null");
        for (int32_t k = 0; k < in->det_nr; ++k) {
            const zvivs_alg_tba_det_t& d = in->p_det_info[k];
            std::printf(
                "[det_info]rect_idx=%d (%6d,%6d) (%6d,%6d), bold_type=%2d sub_type=%2d conf=%6f\n",
                k, d.rect.ul.x, d.rect.ul.y, d.rect.lr.x, d.rect.lr.y, d.bold_type, d.sub_type,
                d.conf);
        }
    }
    for (int32_t k = 0; in->p_tba_obj != nullptr && k < in->tba_obj_nr; ++k) {
        const tba_mot_obj& o = in->p_tba_obj[k];
        const balg_base_info_t& b = o.base_info;
        const balg_attr_info_t& a = o.attr_info;
        if (bits & 0x8)
            std::printf(
                "[base_info]id:%6d|state:%d|obj_type:%2d|sub_type:%2d|create_by_ot:%d|motion_"
                "status:%d|"
                "conf:%6.2f|rect(%4d,%4d),(%4d,%4d)|\n",
                o.id, b.state, b.obj_type, b.sub_type, b.create_by_ot, b.motion_status, b.conf,
                b.rect.ul.x, b.rect.ul.y, b.rect.lr.x, b.rect.lr.y);
        if (bits & 0x10) {
            const bool same = a.obj_type == b.obj_type && a.sub_type == b.sub_type;
            ZVIVS_SDK_Printf(
                "%s[attr_info]id:%6d|state:%d|obj_type:%2d|sub_type:%2d|up_obj_type:%2d|up_sub_"
                "type:%2d|"
                "rm_priority:%d|truth_w:%6.2f|truth_h:%6.2f|truth_speed:%6.2f|\n" E,
                same ? Y : R, o.id, b.state, b.obj_type, b.sub_type, a.obj_type, a.sub_type,
                a.rm_priority, a.truth_w, a.truth_h, a.truth_speed);
            printTypeHistory(o);
        }
        if (bits & 0x20) printTraj(o);
        const balg_obj_statu_stat_t& s = o.statistics_info.type_statu_stat.obj_statu_stat;
        if (bits & 0x40) {
            const int32_t det = s.cnn + s.md + s.acc, mv = s.still + s.motion;
            std::printf(
                "[obj_statu]id:%6d|conut:%3d|motion:%3d|still:%3d|cnn:%3d|md:%3d|acc:%3d|cnn_r:%6f|"
                "motion_r:%6f|\n",
                o.id, s.count, s.motion, s.still, s.cnn, s.md, s.acc,
                det > 0 ? static_cast<double>(s.cnn) / det : 0.0,
                mv > 0 ? static_cast<double>(s.motion) / mv : 0.0);
        }
        if (bits & 0x80) {
            const balg_obj_type_stat_t& t = o.statistics_info.type_statu_stat.obj_type_stat;
            std::printf("[obj_type ]id:%6d|count:%3d|", o.id, t.count);
            for (int32_t e = 0; e < t.num && e < BALG_TBA_MAX_TYPE_STAT; ++e)
                std::printf(" class(%3d), sub_class(%3d):count(%3d)|", t.class_[e], t.sub_class[e],
                            t.class_count[e]);
            std::printf("\n");
        }
        if (bits & 0x100) {
            const balg_oc_statistics_t& c = o.statistics_info.oc_statistics;
            std::printf("[oc_type  ]id:%6d|count:%3d|", o.id, c.oc_count);
            for (int32_t e = 0; e < c.oc_num && e < BALG_TBA_MAX_OC_CLASS; ++e)
                std::printf(" class(%3d)-sub(%3d)-score(%6.2f)|", c.oc_class[e], c.oc_sub_class[e],
                            c.oc_score[e]);
            std::printf("\n");
        }
        if (bits & 0x200) {
            printGeometry(true, o.id, o.statistics_info.geomotry_pack.global_geometry_stat);
            printGeometry(false, o.id, o.statistics_info.geomotry_pack.local_geometry_stat);
        }
    }
    ZVIVS_SDK_Printf(G "--------------------balg_rule_input end----------------\n" E);
    return 0;
}

uint32_t alarmStateOf(const zvivs_alert_info_t& a) {
    const void* fi = a.function_nr > 0 ? a.function_info_ptr[0] : nullptr;
    if (fi == nullptr) return 0;
    const auto* head = static_cast<const zvivs_iaa_func_head_t*>(fi);
    if (head->func_type == 0x10007) return 0x400000;
    if (head->func_type == 0x10097) return 16;
    uint32_t status = 0;
    base_rule_get_alarm_status(fi, head->func_type, &status);
    return status;
}

void printObject(const zvivs_pub_obj_info_t& o, const char* colour) {
    std::string attrs;
    char piece[128];
    for (int32_t k = 0; k < o.attr_num && k < ZVIVS_OBJ_ATTR_MAX; ++k) {
        const auto* m = reinterpret_cast<const zvivs_alg_tba_meta_t*>(o.attr_data[k]);
        if (m == nullptr) continue;
        if (m->kind == 104) {
            std::snprintf(piece, sizeof piece, "motion=%d ", m->u.motion);
        } else if (m->kind == 137) {
            const int32_t n = m->u.traj.num;
            const zvivs_point_t pt =
                n > 0 && m->u.traj.points ? m->u.traj.points[n - 1] : zvivs_point_t{};
            const int32_t w = n > 0 && m->u.traj.sizes ? m->u.traj.sizes[n - 1][0] : 0;
            const int32_t h = n > 0 && m->u.traj.sizes ? m->u.traj.sizes[n - 1][1] : 0;
            std::snprintf(piece, sizeof piece, "len=%3d pt(%4d, %4d) sz(%4d, %4d) ", n, pt.x, pt.y,
                          w, h);
        } else {
            std::snprintf(piece, sizeof piece, "Unknown attribute type: %d ", m->kind);
        }
        attrs += piece;
    }
    if (attrs.empty()) attrs = "No metadata attributes ";
    if (attrs.size() > 1024) attrs.resize(1024);
    ZVIVS_SDK_Printf(
        "%s[mot_info]id=%6d  rect[(%6d,%6d) (%6d,%6d)], state=%2d type=%2d sub_type=%2d conf=%d,  "
        "attr_num=%d  "
        "attr_data:%s\n" E,
        colour, static_cast<int>(o.id), o.rect[0], o.rect[1], o.rect[2], o.rect[3], o.state, o.type,
        o.sub_type, o.conf, o.attr_num, attrs.c_str());
}

int32_t print_alert_obj_info(const zvivs_alert_info_t* alerts, int32_t n) {
    BALG_CHECK(alerts != nullptr || n == 0, "(alert_info != NULL)",
               "print_alert_obj_info alert_info is null");
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);
    struct tm t;
    const time_t sec = tv.tv_sec;
    ::localtime_r(&sec, &t);
    char when[64];
    std::snprintf(when, sizeof when, "%02d-%02d-%02d %02d:%02d:%02d.%03ld.%03ld", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  static_cast<long>(tv.tv_usec / 1000), static_cast<long>(tv.tv_usec % 1000));
    ZVIVS_SDK_Printf(
        G
        "[alert_info][%s]----------------------print_alert_obj_info(%d)----------------------\n" E,
        when, n);
    for (int32_t i = 0; i < n; ++i) {
        const zvivs_alert_info_t& a = alerts[i];
        const int32_t type = a.rule != nullptr ? a.rule->type : 0;
        if (a.obj_nr_ext > 0 && a.obj_info_ext != nullptr) {
            for (int32_t k = 0; k < a.obj_nr_ext; ++k) {
                std::printf("[alert_info_multi]is_alert:%d, RULE_STRUCT_TYPE:%d alarm_state:%u\n",
                            static_cast<int>(a.alarm), type, alarmStateOf(a));
                if (a.obj_info_ext[k] != nullptr) printObject(*a.obj_info_ext[k], R);
            }
        } else if (a.obj_nr_ext == 0 && a.obj_nr == 1 && a.obj_info[0] != nullptr) {
            std::printf("[alert_info_sigle]is_alert:%d, RULE_STRUCT_TYPE:%d alarm_state:%u\n",
                        static_cast<int>(a.alarm), type, alarmStateOf(a));
            printObject(*a.obj_info[0], R);
        } else {
            BALG_LOGW(
                "something must bu wrong print_alert_obj_info alert_nr:%d obr_nr:%d, "
                "obr_nr_ext:%d\n",
                n, a.obj_nr, a.obj_nr_ext);
        }
    }
    return 0;
}

int32_t print_obj_info(const zvivs_pub_obj_info_t* objs, int32_t n) {
    BALG_CHECK(objs != nullptr || n == 0, "(obj_info != NULL)", "print_obj_info obj_info is null");
    ZVIVS_SDK_Printf(Y "----------------------print_obj_info(%d)----------------------\n" E, n);
    for (int32_t i = 0; i < n; ++i)
        printObject(objs[i], objs[i].state == 3 ? R : objs[i].state == 4 ? Y : G);
    return 0;
}

int32_t draw_alarm_rect(uint8_t* data, int32_t width, int32_t height,
                        const zvivs_alg_tba_output_t* output) {
    BALG_CHECK(data != nullptr, "(data!=NULL)", "draw_alarm_rect data is null");
    BALG_CHECK(output != nullptr, "(output!=NULL)", "draw_alarm_rect output is null");
    const auto clampX = [&](int64_t v) {
        return static_cast<int32_t>(v < 0 ? 0 : v >= width ? width - 1 : v);
    };
    const auto clampY = [&](int64_t v) {
        return static_cast<int32_t>(v < 0 ? 0 : v >= height ? height - 1 : v);
    };
    for (int32_t i = 0; output->alert_info_ptr != nullptr && i < output->alert_nr; ++i) {
        const zvivs_alert_info_t& a = output->alert_info_ptr[i];
        const bool ext = a.obj_nr < 1;
        const int32_t n = std::min(ext ? a.obj_nr_ext : a.obj_nr, 10);
        for (int32_t k = 0; k < n; ++k) {
            const zvivs_pub_obj_info_t* o =
                ext ? (a.obj_info_ext ? a.obj_info_ext[k] : nullptr) : a.obj_info[k];
            if (o == nullptr) continue;
            const int32_t l = clampX(int64_t{o->rect[0]} * width / 1024),
                          t = clampY(int64_t{o->rect[1]} * height / 1024);
            const int32_t r = clampX(int64_t{o->rect[2]} * width / 1024),
                          b = clampY(int64_t{o->rect[3]} * height / 1024);
            for (int32_t x = l; x <= r; ++x)
                data[static_cast<size_t>(t) * width + x] =
                    data[static_cast<size_t>(b) * width + x] = 255;
            for (int32_t y = t; y <= b; ++y)
                data[static_cast<size_t>(y) * width + l] =
                    data[static_cast<size_t>(y) * width + r] = 255;
            ZVIVS_SDK_Printf(Y " [balg_tba]alert num :%d obj_nr:%d\n" E, i, k);
        }
    }
    return 0;
}

// Rows of a plane into one packed area.
void copyPlane(uint8_t* dst, const void* src, int32_t stride, int32_t row_bytes, int32_t rows) {
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * row_bytes,
                    static_cast<const uint8_t*>(src) + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(row_bytes));
}

}  // namespace

void balg_tba_debug_switches(balg_debug_param_t* out) {
    if (out == nullptr) return;
    Switches& s = sw();
    out->time_switch = s.time_switch.load();
    out->save_switch = s.save_switch.load();
    out->rule_switch = s.rule_switch.load();
    out->param_switch = s.param_switch.load();
    out->json_switch = s.json_switch.load();
    out->memsize_switch = s.memsize_switch.load();
    out->input_switch = s.input_switch.load();
    out->output_switch = s.output_switch.load();
    out->cmd_en = s.cmd_en.load();
}

int32_t balg_tba_heatmap(zvivs_alg_tba_heat_map_s* pmaps, const tba_input_store_t* p_tba_input,
                         uint8_t* p_heat_map, balg_image_size_t img_size) {
    BALG_CHECK(p_tba_input != nullptr, "(p_tba_input != NULL)",
               "balg_tba_heatmap p_tba_input is null");
    BALG_CHECK(p_heat_map != nullptr, "(p_heat_map != NULL)",
               "balg_tba_heatmap p_heat_map is null");
    BALG_CHECK(img_size.width > 0 && img_size.height > 0, "(img_size.width*img_size.height != 0)",
               "balg_tba_heatmap img_width*img_height ==0 error");
    BALG_CHECK(pmaps != nullptr, "(pmaps != NULL)", "balg_tba_heatmap pmaps is null");
    pmaps->byte_size = 120;
    pmaps->rows = BALG_TBA_HEAT_MAP_ROWS;
    pmaps->cols = BALG_TBA_HEAT_MAP_COLS;
    pmaps->map = p_heat_map;
    std::memset(p_heat_map, 0, BALG_TBA_HEAT_MAP_BYTES);
    const auto lim = [](int64_t v, int32_t hi) {
        return static_cast<int32_t>(v < 0 ? 0 : v > hi ? hi : v);
    };
    for (int32_t i = 0; p_tba_input->p_tba_obj != nullptr && i < p_tba_input->tba_obj_nr; ++i) {
        const tba_mot_obj& o = p_tba_input->p_tba_obj[i];
        if (o.attr_info.geometry_motion_state < 5) continue;  // still at sensitivity 5
        const zvivs_rect_t& r = o.base_info.rect;
        const int32_t c0 =
            lim(int64_t{r.ul.x} * BALG_TBA_HEAT_MAP_COLS / img_size.width, BALG_TBA_HEAT_MAP_COLS);
        const int32_t c1 =
            lim(int64_t{r.lr.x} * BALG_TBA_HEAT_MAP_COLS / img_size.width, BALG_TBA_HEAT_MAP_COLS);
        const int32_t r0 =
            lim(int64_t{r.ul.y} * BALG_TBA_HEAT_MAP_ROWS / img_size.height, BALG_TBA_HEAT_MAP_ROWS);
        const int32_t r1 =
            lim(int64_t{r.lr.y} * BALG_TBA_HEAT_MAP_ROWS / img_size.height, BALG_TBA_HEAT_MAP_ROWS);
        if (c1 <= c0 || r1 <= r0) continue;
        for (int32_t y = r0; y < r1; ++y)
            std::memset(p_heat_map + static_cast<size_t>(y) * BALG_TBA_HEAT_MAP_COLS + c0, 1,
                        static_cast<size_t>(c1 - c0));
    }
    return 0;
}

int32_t env_logger_set(void) {
    for (const auto& e : base_logger_env_map()) {
        const char* v = std::getenv(e.first.c_str());
        if (v == nullptr) continue;
        int32_t level = 0;
        if (!balg_parse_int(v, &level)) {
            BALG_LOGW("[BAG_TBA_INIT]env(%s) value(%s) is not a number, ignored\n", e.first.c_str(),
                      v);
            continue;
        }
        ZVIVS_SDK_Printf(G "[BAG_TBA_INIT]env(%s):module(%s)loglevel(%d)\n" E, e.first.c_str(),
                         e.second.c_str(), level);
        if (e.first == "BALG_TBA_SUB_MODULE_LOGLEVEL")
            balg_rule_log_set_level("BALG", level);
        else
            alg_log_set_level(e.second.c_str(), level);
    }
    return 0;
}

int32_t env_help(void) {
    for (const auto* table : {&base_logger_env_map(), &base_debug_env_map()}) {
        ZVIVS_SDK_Printf(Y "support env set logger module:\n" E);
        for (const auto& e : *table)
            ZVIVS_SDK_Printf(G "\tenv:%30s   value:%s\n" E, e.first.c_str(), e.second.c_str());
    }
    return 0;
}

int32_t env_debug_get(balg_env_param_t* env_param) {
    BALG_CHECK(env_param != nullptr, "(env_param != NULL)", "env_debug_get env_param is null");
    const struct {
        const char* name;
        const char* echo;
        int32_t* field;
    } vars[] = {
        {"BALG_TBA_TIME_SWITCH", Y "BALG_TBA_TIME_SWITCH:%d\n" E, &env_param->time_switch},
        {"BALG_TBA_INPUT_SWITCH", Y "BALG_TBA_INPUT_SWITCH:%d\n" E, &env_param->input_switch},
        {"BALG_TBA_OUTPUT_SWITCH", Y "BALG_TBA_OUTPUT_SWITCH:%d\n" E, &env_param->output_switch}};
    for (const auto& v : vars) {
        const char* s = std::getenv(v.name);
        int32_t value = 0;
        if (s == nullptr || !balg_parse_int(s, &value)) continue;
        *v.field = value;
        ZVIVS_SDK_Printf(v.echo, value);
    }
    if (std::getenv("BALG_TBA_DUMP_SWITCH") != nullptr) {
        env_param->dump_switch = 1;
        ZVIVS_SDK_Printf(Y "BALG_TBA_DUMP_SWITCH:%d\n" E, 1);
    }
    return 0;
}

int32_t balg_rule_callback(int32_t argc, char** argv) {
    const char* m = BALG_TBA_MODULE_NAME;
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) {
        help();
        BALG_LOGE("debug cmd argc must >2\n");
        return BALG_TBA_EPARAM;
    }
    Switches& s = sw();
    const char* w = argv[1];
    const char* a = argc >= 3 ? argv[2] : nullptr;
    const bool helpArg = a == nullptr || std::strcmp(a, "help") == 0;
    const auto is = [&](const char* word) { return std::strcmp(w, word) == 0; };
    if (is("help")) {
        help();
        return 0;
    }
    if (is("version")) {
        zvivs_alg_version_s v;
        std::memset(&v, 0, sizeof v);
        return control_get_version(&v);
    }
    if (is("sys")) {
        banner(w);
        ZVIVS_SDK_DebugPrm prm;
        std::memset(&prm, 0, sizeof prm);
        BALG_CALL_T(ZVIVS_SDK_Osa_System_Debug(&prm), "ZVIVS_SDK_Osa_System_Debug(&prm)");
        banner(w);
        return 0;
    }
    if (is("mem")) {
        banner("env");
        banner("env");
        return 0;
    }
    if (is("env")) {
        banner(w);
        env_help();
        banner(w);
        return 0;
    }
    if (is("register")) {
        banner(w);
        std::printf("****************ShowRegisterModuleStart***********\n");
        balg_tba_operator_foreach(printRegistered, nullptr);
        std::printf("*****************ShowRegisterModuleEnd************\n");
        banner(w);
        return 0;
    }
    if (is("input") || is("output")) {
        const bool input = is("input");
        int32_t v = 0;
        if (helpArg || !balg_parse_int(a, &v)) {
            for (const Bit& b :
                 input ? std::vector<Bit>(std::begin(kInputBits), std::end(kInputBits))
                       : std::vector<Bit>(std::begin(kOutputBits), std::end(kOutputBits)))
                ZVIVS_SDK_Printf(G "%s 0x%04x %s\n" E, b.name, b.value, b.text);
            return 0;
        }
        (input ? s.input_switch : s.output_switch).store(v);
        s.cmd_en.store(1);
        banner(w);
        ZVIVS_SDK_Printf(Y " [%s][%s]%s :%d, cmd_en:%d\n" E, w, m,
                         input ? "input_switch" : "output_switch", v, 1);
        banner(w);
        return 0;
    }
    if (is("loglevel")) {
        if (helpArg) {
            for (const char* e :
                 {"help", "loglevel 4/3", "loglevel 4/3 show", "loglevel 4/3 balg_rule 3",
                  "loglevel 4/3 all 3", "loglevel 4/3 <sub module> 3"})
                ZVIVS_SDK_Printf(
                    Y " [help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s %s \n" E, m,
                    e);
            return 0;
        }
        int32_t n = -1;
        if (!balg_parse_int(a, &n) || n < 0 || n > 6) {
            BALG_LOGE("[balg_tba]invalid loglevel %d\n", n);
            return BALG_TBA_EPARAM;
        }
        banner(w);
        ZVIVS_SDK_Printf(Y " [loglevel][%s]debug set rule common loglevel:%d\n" E, m, n);
        banner(w);
        alg_log_set_level(m, n);
        BALG_CALL_T(base_logger_set_level(argc, argv), "base_logger_set_level(argc, argv)");
        return 0;
    }
    if (is("save")) {
        int32_t v = 0;
        if (helpArg || !balg_parse_int(a, &v)) {
            std::printf("support *** save  \n");
            std::printf("support *** save help \n");
            std::printf("support *** save 1 \n");
            std::printf(
                "save to  tmp dir  please check color_space must be in ZVIVS_COLORSPACE_NV21, "
                "ZVIVS_COLORSPACE_NV12, ZVIVS_COLORSPACE_I420 \n");
            std::printf(
                "use  ./article_demo -convert balg_alarm_000001_608x352.nv21  convert to jpg) \n");
            return 0;
        }
        s.save_switch.store(v);
        s.cmd_en.store(1);
        banner(w);
        ZVIVS_SDK_Printf(Y " [save][%s]debug set save_switch:%d\n" E, m, v);
        banner(w);
        return 0;
    }
    const struct {
        const char* word;
        std::atomic<int32_t>* sw;
        const char* label;
    } flags[] = {{"rule", &s.rule_switch, "rule_flag"},
                 {"memsize", &s.memsize_switch, "memsize_switch"},
                 {"json", &s.json_switch, "json_switch"},
                 {"param", &s.param_switch, "param_switch"}};
    for (const auto& f : flags) {
        if (!is(f.word)) continue;
        f.sw->store(1);
        s.cmd_en.store(1);
        banner(w);
        if (!is("param"))
            ZVIVS_SDK_Printf(
                Y
                " [help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s %s 1/ON and "
                "0/OFF; %s info "
                "switch \n" E,
                m, f.word, f.word);
        ZVIVS_SDK_Printf(Y " [%s][%s]debug set %s:%d\n" E, f.word, m, f.label, 1);
        banner(w);
        return 0;
    }
    int32_t v = 0;
    if (a != nullptr && balg_parse_int(a, &v)) {
        if (is("time")) {
            s.time_switch.store(v);
            s.cmd_en.store(1);
            ZVIVS_SDK_Printf(Y "[time][%15s]debug set timeswitch:%d\n" E, m, v);
            return 0;
        }
        if (is("sensity_mode")) return 0;
        if (is("cmd_en")) {
            s.cmd_en.store(v);
            banner(w);
            ZVIVS_SDK_Printf(
                Y
                " [help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s cmd_en 1/ON "
                "and 0/OFF\n" E,
                m);
            ZVIVS_SDK_Printf(Y " [cmd_en][%s]debug set cmd_en:%d\n" E, m, v);
            banner(w);
            return 0;
        }
    }
    help();
    BALG_LOGE("please check debug cmd \n");
    return BALG_TBA_EPARAM;
}

int32_t balg_tba_debug_param_step(tba_param_t* p_tba_param, const tba_config_t* p_tba_config) {
    if (p_tba_param == nullptr) return 0;
    balg_debug_param_t& d = p_tba_param->debug_param;
    balg_tba_debug_switches(&d);
    d.scan_enable = p_tba_param->function_param.scan_enable;
    Switches& s = sw();
    if (d.param_switch != 0) {
        balg_tba_param_show(p_tba_param);  // under its own "tba_param" head
        consumeOneShot(s.param_switch);
    }
    if (d.json_switch != 0 && p_tba_config != nullptr) {
        const int32_t r = balg_tba_config_show(p_tba_config);
        if (r < 0)
            BALG_REPORT_CALL("p_json_config->show()", r);
        else
            consumeOneShot(s.json_switch);
    }
    return 0;
}

int32_t debug_input(const tba_input_store_t* p_tba_input, const balg_debug_param_t* debug_param,
                    const balg_env_param_t* env_param) {
    BALG_CHECK(p_tba_input != nullptr, "(p_tba_input != NULL)", "please check debug_input input");
    BALG_CHECK(debug_param != nullptr, "(p_debug_param != NULL)",
               "please check debug_input p_debug_param");
    const int32_t bits =
        debug_param->input_switch + (env_param != nullptr ? env_param->input_switch : 0);
    if (bits == 0) return 0;
    BALG_CALL_T(print_input_info_inner(p_tba_input, bits),
                "print_input_info_inner(p_tba_input, input_cmd)");
    return 0;
}

namespace {

int32_t debug_output_inner(const zvivs_alg_tba_output_t* output, int32_t bits) {
    if (bits & 0x1)
        BALG_CALL_T(print_alert_obj_info(output->alert_info_ptr, output->alert_nr),
                    "print_alert_obj_info(output->alert_info_ptr, output->alert_nr)");
    if (bits & 0x2)
        BALG_CALL_T(print_obj_info(output->obj_ptr, output->obj_nr),
                    "print_obj_info(output->obj_ptr, output->obj_nr)");
    return 0;
}

}  // namespace

int32_t debug_output(const zvivs_alg_tba_output_t* output, const balg_debug_param_t* debug_param,
                     const balg_env_param_t* env_param) {
    BALG_CHECK(output != nullptr, "(output != NULL)", "please check debug_output output");
    BALG_CHECK(debug_param != nullptr, "(p_debug_param != NULL)",
               "please check debug_output p_debug_param");
    const int32_t bits =
        debug_param->output_switch + (env_param != nullptr ? env_param->output_switch : 0);
    BALG_CALL_T(debug_output_inner(output, bits), "debug_output_inner(output, output_cmd)");
    return 0;
}

int32_t debug_save_alarm(const tba_input_store_t* p_tba_input, const zvivs_alg_tba_output_t* output,
                         const balg_debug_param_t* debug_param) {
    if (debug_param == nullptr || output == nullptr) return 0;
    if (debug_param->save_switch == 0 || debug_param->cmd_en == 0 || output->alert_nr < 1) return 0;
    sw().save_switch.store(0);  // one "save" saves one alarm frame
    BALG_CHECK(p_tba_input != nullptr, "(p_tba_input != NULL)", "debug_save_alarm input is null");
    BALG_CHECK(p_tba_input->pic_v2 != nullptr, "(p_tba_input->pic_v2!=NULL)",
               "debug_save_alarm p_tba_input->pic_v2 is null");
    zvivs_pic_v1_t img;
    std::memset(&img, 0, sizeof img);
    BALG_CALL_T(convert_picv2tov1(&img, p_tba_input->pic_v2, 1),
                "convert_picv2tov1(&img, p_tba_input->pic_v2, 1)");
    const int32_t width = img.image_info.width, height = img.image_info.height;
    const uint32_t cs = img.image_info.color_space;
    if (width <= 0 || height <= 0 || (height & 1) != 0 || (width % 32) != 0) {
        BALG_LOGW("[balg_tba]This strange resolution(%dx%d) not worth taking any chances\n", width,
                  height);
        return 0;
    }
    const char* ext = cs == 0 ? "i420" : cs == 12 ? "nv12" : cs == 15 ? "nv21" : nullptr;
    if (ext == nullptr) {
        BALG_LOGW(
            "[balg_tba]This color_space(%d) not in  [ZVIVS_COLORSPACE_I420, ZVIVS_COLORSPACE_NV12, "
            "ZVIVS_COLORSPACE_I420]\n",
            static_cast<int>(cs));
        return 0;
    }
    if (img.buffer_addr1.addr1 == nullptr || img.buffer_addr1.addr2 == nullptr ||
        (cs == 0 && img.buffer_addr1.addr3 == nullptr)) {
        BALG_LOGW("[balg_tba]debug_save_alarm picture without planes, nothing saved\n");
        return 0;
    }
    const size_t bytes = static_cast<size_t>(width) * height * 3 / 2;
    auto* data = static_cast<uint8_t*>(std::malloc(bytes));
    if (data == nullptr) {
        BALG_LOGE(" %s failed. %s\n", "(img_data!=NULL)", "img_data malloc failure");
        BALG_REPORT_CALL("debug_save_alarm_inner(&img, result)", BALG_TBA_ECHECK);
        return BALG_TBA_ECHECK;
    }
    const int32_t counter = ++g_save_counter;
    const int32_t stride = img.image_info.stride > 0 ? img.image_info.stride : width;
    const int32_t uv_stride =
        img.image_info.uv_stride > 0 ? img.image_info.uv_stride : (cs == 0 ? width / 2 : width);
    copyPlane(data, img.buffer_addr1.addr1, stride, width, height);
    uint8_t* chroma = data + static_cast<size_t>(width) * height;
    if (cs == 0) {
        copyPlane(chroma, img.buffer_addr1.addr2, uv_stride, width / 2, height / 2);
        copyPlane(chroma + static_cast<size_t>(width) * height / 4, img.buffer_addr1.addr3,
                  uv_stride, width / 2, height / 2);
    } else {
        copyPlane(chroma, img.buffer_addr1.addr2, uv_stride, width, height / 2);
    }
    int32_t ret = draw_alarm_rect(data, width, height, output);
    if (ret == 0) {
        char name[128];
        std::snprintf(name, sizeof name, "/tmp/balg_alarm_%06d_%dx%d.%s", counter, width, height,
                      ext);
        const std::string path = kv::cameraPath(name);
        std::printf("[balg_tba]save_name:%s\n", path.c_str());
        FILE* f = std::fopen(path.c_str(), "wb");
        ret = BALG_TBA_EFAIL;
        if (f != nullptr) {
            ret = std::fwrite(data, 1, bytes, f) == bytes ? 0 : BALG_TBA_EFAIL;
            if (std::fclose(f) != 0) ret = BALG_TBA_EFAIL;
        }
        if (ret < 0)
            BALG_REPORT_CALL(
                "save_bin(temp_data, width*height*3*sizeof(ivs_uint8_t) /2, save_name)", ret);
    }
    if (ret != 0)
        BALG_LOGE(" %s failed. %s\n", "(ret == ZVIVS_OK)", "save_data_by_color_space error");
    std::free(data);
    std::printf("[balg_tba]save ok:\n");
    return 0;
}

int32_t debug_print_sub_lib_rule(const sub_rule_handle* p_lib_handle, int32_t rule_switch) {
    BALG_CHECK(p_lib_handle != nullptr, "(p_lib_handle != NULL)",
               "debug_print_sub_lib_rule p_lib_handle is null");
    if (rule_switch != 0) {
        ZVIVS_SDK_Printf(
            G
            "[size_filter] mode: 0 off, 1 min/max box, 2 far/near perspective; rects in "
            "the 1024 space\n" E);
        for (int32_t i = 0; i < p_lib_handle->sub_lib_num; ++i) {
            const sub_lib_param* p_param = p_lib_handle->p_sub_lib[i].p_param;
            BALG_CHECK(p_param != nullptr, "(p_param != NULL)",
                       "debug_print_sub_lib_rule p_sub_lib_param is null");
            BALG_CALL_T(base_rule_print_pp_rules(p_param->pp_rules, p_param->rule_nr),
                        "base_rule_print_pp_rules(p_param->pp_rules, p_param->rule_nr)");
        }
    }
    sw().rule_switch.store(0);
    return 0;
}

int32_t debug_print_sub_lib_memsize(const sub_rule_handle* p_lib_handle, int32_t memsize_switch) {
    BALG_CHECK(p_lib_handle != nullptr, "(p_lib_handle != NULL)",
               "debug_print_sub_lib_memsize p_lib_handle is null");
    if (memsize_switch != 0) {
        ZVIVS_SDK_Printf(G "[sub_lib_memsize]used_memsize:%d, max_memsize:%d\n" E,
                         p_lib_handle->use_memsize, p_lib_handle->max_memsize);
        for (int32_t i = 0; i < p_lib_handle->sub_lib_num; ++i) {
            const sub_lib_rule& lib = p_lib_handle->p_sub_lib[i];
            const zvivs_tba_mem_cfg_t* p_mem_cfg =
                lib.p_param != nullptr ? lib.p_param->p_mem_cfg : nullptr;
            BALG_CHECK(p_mem_cfg != nullptr, "(p_mem_cfg != NULL)",
                       "debug_print_sub_lib_memsize p_mem_cfg is null");
            ZVIVS_SDK_Printf(
                G "[sub_lib_memsize]lib_name:%s(%d)\t, memsize:%d\t, heap_addr:%p, handle:%p \n" E,
                lib.p_operator != nullptr && lib.p_operator->name ? lib.p_operator->name : "", i,
                static_cast<int>(p_mem_cfg->heap_size), p_mem_cfg->heap_addr, lib.p_handle);
        }
    }
    sw().memsize_switch.store(0);
    return 0;
}
