// Diagnostics of motion detection: environment switches, the "MD" console command and its
// process-wide state, stage timing and the raw dumps of the MD picture and of the results.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/motion/src/md_inner.h"
#include "plugins/ivs/motion/src/motion_dump.h"

namespace kvmotion {

// Holds the process-wide switches that console commands set and that the frame path reads.
// stitch_debug_callback parses a command and stores into g_md_debug, and the per-frame methods
// later load those atomics or take them with an exchange. Environment switches go a second way,
// into the handle through md_get_env_info, and md_timing_begin merges both sources. For a console
// dump, md_dump_console_input has to run before md_dump_console_fg, because the first creates the
// directory and the second counts the frame down.
md_debug_state_t g_md_debug{};

namespace {

const char kStars[] = "******************************";
const char kBar[] = "\033[1m\033[40;33m [build_cmd]******************************\033[0m";
const char kRule[] = "\33[1m\33[40;33m **************************************\33[0m";
const char kCommands[12][32] = {"help",    "loglevel", "time",    "build_cmd", "model", "cmd_en",
                                "profile", "dump",     "version", "rebuild",   "",      ""};
const char kConsoleDumpDir[] = "/tmp/balg_md";
// Relative to the working directory, unlike the console dump directory. The paths in
// md_dump_results spell this text out again, so the two must change together.
const char kResultDumpDir[] = "md_dump";
const char kBuildCmd[] = "cmake -G Ninja (kv_ivs_motion, C++17, -Wall -Wextra, hidden visibility)";

// Number of the next result dump, shared by all handles of the process, so their files form one
// sequence.
std::atomic<int32_t> g_dump_index{0};

// An unset variable returns false before parseDecimal is reached and leaves *out alone, so callers
// act only on a value that was present and parsed.
bool envInt(const char* name, int32_t* out) {
    const char* v = std::getenv(name);
    return v && parseDecimal(v, out);
}

}  // namespace

const char* md_alg_name(int32_t alg_e) {
    static const char* const kNames[6] = {"libivs",   "vibe",  "vibeplus",
                                          "gmm2_ive", "empty", "frame_diff"};
    // The range check keeps a bad method number printable: 3 gives "gmm2_ive", while -1 or 6 gives
    // "unknown" instead of reading outside the table.
    return alg_e >= 0 && alg_e < 6 ? kNames[alg_e] : "unknown";
}

const char* md_version_text() {
    // The returned text lives in this static buffer, so the caller must not free it, and each call
    // writes the same buffer again.
    static char text[1024];
    std::snprintf(text, sizeof text, "[MD] -version: %d. %d. %d - %s %s-%d", MD_VERSION_MAJOR,
                  MD_VERSION_MINOR, MD_VERSION_PATCH, __DATE__, __TIME__, MD_BUILD_NUMBER);
    return text;
}

// Sets the level of the whole "MD" log module, whereas md_get_env_info only records a level in one
// handle.
void md_init_env() {
    int32_t level = 0;
    if (envInt("ZVIVS_MD_LOG_LEVEL", &level)) {
        std::printf("ZVIVS_MD_LOG_LEVEL:%d\n", level);
        const int32_t old = alg_log_set_level("MD", level);
        std::printf("old_log_level:%d\n\n", old);
    }
    // One line per severity shows which levels get through at the current setting. The error line
    // among them is part of this test and reports no failure.
    MD_LOGF("[md]only for test log level ignore print\n");
    MD_LOGE("[md]only for test log level ignore print\n");
    MD_LOGW("[md]only for test log level ignore print\n");
    MD_LOGI("[md]only for test log level ignore print\n");
    MD_LOGD("[md]only for test log level ignore print\n");
}

void md_get_env_info(md_handle_t* h) {
    int32_t v = 0;
    if (envInt("ZVIVS_MD_LOG_LEVEL", &v)) {
        h->log_level = v;
        MD_LOGI("ZVIVS_MD_LOG_LEVEL:%d\n", v);
    }
    if (envInt("ZVIVS_MD_TIME_SWITCH", &v)) {
        h->time_switch = v;
        MD_LOGI("ZVIVS_MD_TIME_SWITCH:%d\n", v);
    }
    // Only the presence of the variable counts. Its value is ignored, and the directory is
    // kResultDumpDir in each case.
    if (std::getenv("ZVIVS_MD_DUMP_DIR")) {
        h->dump_dir = kResultDumpDir;
        if (dumpMakeDir(kResultDumpDir) == 0)
            MD_LOGI("mkdir %s success\n", kResultDumpDir);
        else
            MD_LOGE("mkdir %s failure please check dir\n", kResultDumpDir);
    }
    if (envInt("ZVIVS_MD_PROFILE", &v)) {
        h->profile = v;
        MD_LOGI("ZVIVS_MD_PROFILE:%d\n", v);
    }
}

void process_md_global_cmd(md_handle_t* h, md_debug_state_t* state) {
    // The exchange reads and clears the request in one step, so one "model" command prints one
    // line, from whichever handle gets here first.
    if (state->md_model_cmd.exchange(0) != 0)
        ZVIVS_SDK_Printf(
            "\033[1m\033[40;33m [MD] alg:%s, width:%d, height:%d, rebuild_flag:%d \033[0m\n",
            md_alg_name(h->alg_e), h->bg_width, h->bg_height, h->rebuild_flag);
}

bool md_take_console_rebuild() {
    // Hands a console rebuild request to exactly one caller: the exchange clears the flag, so the
    // next call returns false until the command is given again.
    return g_md_debug.rebuild_flag.exchange(0) != 0;
}

// Fixes both switches once, so the marks that follow agree even if a command arrives in between.
// The handle's own switch is enough by itself, while a console switch also needs md_cmd_en.
void md_timing_begin(md_handle_t* h) {
    const bool en = g_md_debug.md_cmd_en.load() != 0;
    h->timing.time_on = h->time_switch != 0 || (en && g_md_debug.time_switch.load() != 0);
    h->timing.profile_on = h->profile != 0 || (en && g_md_debug.md_profile.load() != 0);
    if (h->timing.time_on) clockStart(&h->timing.clock, "[MD-TIME] START");
}

void md_timing_mark(md_handle_t* h, const char* label) {
    if (h->timing.time_on) clockMark(&h->timing.clock, label);
}

void md_profile_mark(md_timing_t* timing, const char* label) {
    // Accepts a null timing, so the methods can pass control->timing on without testing it.
    if (timing && timing->profile_on) clockMark(&timing->clock, label);
}

int md_dump_console_input(const zvivs_pic_t* pic) {
    // The count is only read here. md_dump_console_fg lowers it, so the input and the foreground
    // of one frame carry the same number.
    if (g_md_debug.dump_flag.load() != 1 || g_md_debug.dump_count.load() <= 0 || !pic) return 0;
    if (dumpMakeDir(kConsoleDumpDir) != 0) return ZVIVS_MOTION_EFAIL;
    char name[160];
    std::snprintf(name, sizeof name, "%s/%d_%d_%04d_input.yuv", kConsoleDumpDir,
                  pic->image_info.width, pic->image_info.height, g_md_debug.dump_count.load());
    return dumpGrey(name, pic->buffer_addr1.addr1, pic->image_info.width, pic->image_info.height,
                    pic->image_info.stride);
}

int md_dump_console_fg(const zvivs_pic_v2_t* fg) {
    if (g_md_debug.dump_flag.load() != 1 || g_md_debug.dump_count.load() <= 0 || !fg) return 0;
    char name[160];
    const int32_t count = g_md_debug.dump_count.load();
    std::snprintf(name, sizeof name, "%s/%d_%d_%04d_fg.yuv", kConsoleDumpDir, fg->width, fg->height,
                  count);
    const int rc = dumpGrey(name, fg->buffer_addr1.addr1, fg->width, fg->height, fg->stride);
    // The count runs down, so "dump 3" writes files numbered 0003, 0002 and 0001. Reaching 0
    // lowers the flag and ends the dump. The count drops even when writing failed, so a bad disk
    // cannot keep the dump running.
    if (g_md_debug.dump_count.fetch_sub(1) - 1 <= 0) g_md_debug.dump_flag.store(0);
    return rc;
}

int md_dump_results(const zvivs_alg_motion_dect_out_t* out) {
    if (out->invalid_flag == 1) return 0;
    int32_t index = g_dump_index.load();
    // The index stops at 3276888. From then on each dump writes to that same number, which bounds
    // the count of files and keeps the index from overflowing.
    if (index > 3276887) {
        index = 3276888;
        g_dump_index.store(index);
    }
    struct {
        const char* dir;
        const char* file;
        const zvivs_pic_v2_t* pic;
    } parts[2] = {{"md_dump/YUV_result_fg", "md_dump/YUV_result_fg/%d_%d_%07d.yuv", out->fg_pic},
                  {"md_dump/YUV_result_bg", "md_dump/YUV_result_bg/%d_%d_%07d.yuv", out->bg_pic}};
    // The foreground goes first, and any failure ends the call, so a missing foreground picture
    // means that no background is written either. With index 12 a 320 x 180 foreground becomes
    // md_dump/YUV_result_fg/320_180_0000012.yuv.
    for (const auto& p : parts) {
        int rc = dumpMakeDir(kResultDumpDir);
        if (rc == 0) rc = dumpMakeDir(p.dir);
        if (rc != 0) {
            MD_LOGE("[MD]%s return error code:%d\n", "_md_mkdir(path)", rc);
            return rc;
        }
        if (!p.pic) return ZVIVS_MOTION_EFAIL;
        char name[160];
        std::snprintf(name, sizeof name, p.file, p.pic->width, p.pic->height, index);
        rc = dumpGrey(name, p.pic->buffer_addr1.addr1, p.pic->width, p.pic->height, p.pic->stride);
        if (rc != 0) {
            MD_LOGE("[MD]%s return error code:%d\n", "save_md_res_pic(path, pic)", rc);
            return rc;
        }
    }
    // Advances only after both pictures are written. A failed call therefore leaves the number for
    // the next one, and the two files of a pair keep matching numbers.
    if (index < 3276888) g_dump_index.store(index + 1);
    return 0;
}

// Expects the command name in argv[1] and a decimal value in argv[2]. Only "help" works without a
// value; the other names are compared after the value has been parsed.
int stitch_debug_callback(int32_t argc, char** argv) {
    if (argc < 2 || !argv || !argv[1]) {
        std::puts(kStars);
        MD_LOGE("[MD]empty md debug command\n");
        std::puts(kStars);
        return ZVIVS_MOTION_EPARAM;
    }
    const char* cmd = argv[1];
    if (argc < 3 || !argv[2]) {
        if (std::strcmp(cmd, "help") == 0) {
            for (const auto& slot : kCommands) std::printf("%s support %s\n", "MD", slot);
            std::printf("eg: dsp0 Normal debug alg %s loglevel 3/4\n", "MD");
            std::printf("eg: dsp0 Normal debug alg %s time 1/0\n", "MD");
            return 0;
        }
        std::puts(kStars);
        MD_LOGE("[MD] unspport cmd %s; please input: dsp0 Normal debug alg %s help \n", cmd, "MD");
        std::puts(kStars);
        return ZVIVS_MOTION_EPARAM;
    }
    int32_t v = 0;
    if (!parseDecimal(argv[2], &v)) {
        std::puts(kStars);
        MD_LOGE("[MD]unsupport debug cmd:%s\n", cmd);
        std::puts(kStars);
        return ZVIVS_MOTION_EPARAM;
    }
    if (std::strcmp(cmd, "loglevel") == 0) {
        if (v > 6 || v < 0) {
            MD_LOGE("invalid loglevel %d\n", v);
            return ZVIVS_MOTION_EPARAM;
        }
        std::puts(kStars);
        std::printf("[MD]debug set loglevel:%d\n", v);
        std::puts(kStars);
        alg_log_set_level("MD", v);
        return 0;
    }
    if (std::strcmp(cmd, "time") == 0) {
        g_md_debug.time_switch.store(v);
        // Switching timing on also raises md_cmd_en, without which md_timing_begin ignores the
        // console switch. Switching it off leaves md_cmd_en as it is, since other console switches
        // may depend on it.
        if (v != 0) g_md_debug.md_cmd_en.store(1);
        std::puts(kStars);
        std::printf("[MD]time_switch:%d, md_cmd_en:%d \n", v, g_md_debug.md_cmd_en.load());
        std::puts(kStars);
        return 0;
    }
    if (std::strcmp(cmd, "model") == 0) {
        g_md_debug.md_model_cmd.store(v != 0);
        std::puts(kStars);
        std::printf("[MD]md_model_cmd :%d, cmd_en:%d\n", v != 0, g_md_debug.md_cmd_en.load());
        std::puts(kStars);
        return 0;
    }
    if (std::strcmp(cmd, "cmd_en") == 0) {
        g_md_debug.md_cmd_en.store(v);
        std::puts(kStars);
        std::printf("[MD]md_cmd_en:%d\n", v);
        std::puts(kStars);
        return 0;
    }
    if (std::strcmp(cmd, "profile") == 0) {
        // Does not raise md_cmd_en as "time" does, so the profile marks wait until "cmd_en 1" or a
        // non-zero "time" has been given.
        g_md_debug.md_profile.store(v);
        std::puts(kStars);
        std::printf("[MD]md_profile:%d\n", v);
        std::puts(kStars);
        return 0;
    }
    if (std::strcmp(cmd, "build_cmd") == 0) {
        std::puts(kBar);
        ZVIVS_SDK_Printf("\033[1m\033[40;33m [build_cmd][%s]build_key_cmd:%s\033[0m\n", "MD",
                         kBuildCmd);
        std::puts(kBar);
        return 0;
    }
    if (std::strcmp(cmd, "dump") == 0) {
        g_md_debug.dump_count.store(v);
        // The flag is raised after the count is stored, so a frame that sees a newly raised flag
        // also sees the new count.
        g_md_debug.dump_flag.store(1);
        std::puts(kBar);
        ZVIVS_SDK_Printf("\033[1m\033[40;33m [build_cmd][%s]dump dir:/tmp/balg_md/\033[0m\n", "MD");
        std::puts(kBar);
        return 0;
    }
    if (std::strcmp(cmd, "version") == 0) {
        if (v == 0) return 0;
        std::puts(kRule);
        ZVIVS_SDK_Printf("\033[1m\033[40;33m [MD]version: %d.%d.%d -- %s %s-%d\033[0m\n",
                         MD_VERSION_MAJOR, MD_VERSION_MINOR, MD_VERSION_PATCH, __DATE__, __TIME__,
                         MD_BUILD_NUMBER);
        std::puts(kRule);
        return 0;
    }
    if (std::strcmp(cmd, "rebuild") == 0) {
        if (v == 0) return 0;
        // Only leaves a request, which md_take_console_rebuild picks up later. The model is not
        // touched from the console call.
        g_md_debug.rebuild_flag.store(1);
        std::puts(kRule);
        ZVIVS_SDK_Printf("\033[1m\033[40;33m [MD]rebuild_flag: %d\033[0m\n", 1);
        std::puts(kRule);
        return 0;
    }
    std::puts(kStars);
    MD_LOGE("[MD]unsupport debug cmd:%s\n", cmd);
    std::puts(kStars);
    return ZVIVS_MOTION_EPARAM;
}

}  // namespace kvmotion
