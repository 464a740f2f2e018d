// Diagnostics of object merging: the environment read at creation, the process-wide debug
// switches, the "od_mov" console command and the version texts.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/motion/src/od_mov_inner.h"

namespace kvmotion {

od_mov_debug_switches_t g_od_mov_debug{};

namespace {

const char kStars[] = "******************************";
const char kBar[] = "\033[1m\033[40;33m [build_cmd]******************************\033[0m";
const char kCommands[16][32] = {"help",
                                "loglevel",
                                "time",
                                "build_cmd",
                                "fgbg",
                                "cmd_en",
                                "feature_info",
                                "feature_verify",
                                "version",
                                "",
                                "",
                                "",
                                "",
                                "",
                                "",
                                ""};
const char kBuildCmd[] = "cmake -G Ninja (kv_ivs_motion, C++17, -Wall -Wextra, hidden visibility)";

void starLine() {
    std::puts(kStars);
}

}  // namespace

void od_mov_clear_debug_switches() {
    g_od_mov_debug.time_switch = 0;
    g_od_mov_debug.fgbg_switch = 0;
    g_od_mov_debug.mv_cmd_en = 0;
    g_od_mov_debug.feature_info = 0;
    g_od_mov_debug.feature_verify = 0;
    g_od_mov_debug.zero = 0;
}

const char* od_mov_version_text() {
    static char text[1024];
    std::snprintf(text, sizeof text, "[od_mov] -version: %d. %d. %d - %s %s-%d",
                  OD_MOV_VERSION_MAJOR, OD_MOV_VERSION_MINOR, OD_MOV_VERSION_PATCH, __DATE__,
                  __TIME__, OD_MOV_BUILD_NUMBER);
    return text;
}

bool od_mov_timing_on(const zvivs_od_mov_handle_t* h) {
    return h->time_switch != 0 ||
           (g_od_mov_debug.mv_cmd_en.load() != 0 && g_od_mov_debug.time_switch.load() != 0);
}

int get_od_mov_env_info(zvivs_od_mov_handle_t* h) {
    if (!h) {
        OD_LOGE(" %s failed. %s\n", "(handle!=NULL)", "get_od_mov_env_info handle is null");
        return ZVIVS_MOTION_ENORECORD;
    }
    h->log_level = 3;
    h->reserved0 = 0;
    int32_t v = 0;
    const char* e = std::getenv("OD_MOV_LOG_LEVEL");
    if (e && parseDecimal(e, &v)) {
        h->log_level = v;
        OD_LOGI("OD_MOV_LOG_LEVEL:%d\n", v);
    }
    e = std::getenv("OD_MOV_TIME_SWITCH");
    if (e && parseDecimal(e, &v)) {
        h->time_switch = v;
        OD_LOGI("OD_MOV_TIME_SWITCH:%d\n", v);
    }
    if (std::getenv("OD_MOV_DUMP_DIR")) OD_LOGI("OD_MOV_DUMP_DIR  no support\n");
    OD_LOGI("[OD_MOV]%s ok\n", "get_od_mov_env_info");
    return 0;
}

int od_mov_debug_callback(int32_t argc, char** argv) {
    if (argc < 2 || !argv || !argv[1]) {
        starLine();
        OD_LOGE("[OD_MOV]empty mov debug command\n");
        starLine();
        return ZVIVS_MOTION_EPARAM;
    }
    const char* cmd = argv[1];
    if (argc < 3 || !argv[2]) {
        if (std::strcmp(cmd, "help") == 0) {
            for (const auto& slot : kCommands) std::printf("%s support %s\n", "od_mov", slot);
            std::printf("eg: dsp0 Normal debug alg %s loglevel 3/4/5 \n", "od_mov");
            std::printf("eg: dsp0 Normal debug alg %s time 1/0 \n", "od_mov");
            std::printf("eg: dsp0 Normal debug alg %s model 1/2/4\n", "od_mov");
            return 0;
        }
        starLine();
        OD_LOGE("[OD_MOV] unspport cmd %s; please input: dsp0 Normal debug alg %s help \n", cmd,
                "od_mov");
        starLine();
        return ZVIVS_MOTION_EPARAM;
    }
    int32_t v = 0;
    if (!parseDecimal(argv[2], &v)) {
        starLine();
        OD_LOGE("[OD_MOV]unsupport debug cmd:%s\n", cmd);
        starLine();
        return ZVIVS_MOTION_EPARAM;
    }
    if (std::strcmp(cmd, "loglevel") == 0) {
        if (v > 6 || v < 0) {
            OD_LOGE("invalid loglevel %d\n", v);
            return ZVIVS_MOTION_EPARAM;
        }
        starLine();
        std::printf("[OD_MOV]debug set loglevel:%d\n", v);
        starLine();
        alg_log_set_level("od_mov", v);
        return 0;
    }
    struct Switch {
        const char* name;
        std::atomic<int32_t>* word;
        bool enables;
        const char* format;
    } switches[] = {
        {"time", &g_od_mov_debug.time_switch, true, "[OD_MOV]time_switch:%d, mv_cmd_en:%d \n"},
        {"fgbg", &g_od_mov_debug.fgbg_switch, true, "[OD_MOV]fgbg_switch :%d, mv_cmd_en:%d\n"},
        {"feature_info", &g_od_mov_debug.feature_info, false,
         "[OD_MOV]feature_info: %d, mv_cmd_en:%d\n"},
        {"feature_verify", &g_od_mov_debug.feature_verify, false,
         "[OD_MOV]feature_verify: %d, mv_cmd_en:%d\n"},
    };
    for (const Switch& s : switches) {
        if (std::strcmp(cmd, s.name) != 0) continue;
        s.word->store(v);
        if (s.enables && v != 0) g_od_mov_debug.mv_cmd_en.store(1);
        starLine();
        std::printf(s.format, v, g_od_mov_debug.mv_cmd_en.load());
        starLine();
        return 0;
    }
    if (std::strcmp(cmd, "cmd_en") == 0) {
        g_od_mov_debug.mv_cmd_en.store(v);
        starLine();
        std::printf("[OD_MOV]mv_cmd_en:%d\n", v);
        starLine();
        return 0;
    }
    if (std::strcmp(cmd, "build_cmd") == 0) {
        std::puts(kBar);
        ZVIVS_SDK_Printf("\033[1m\033[40;33m [build_cmd][%s]build_key_cmd:%s\033[0m\n", "od_mov",
                         kBuildCmd);
        std::puts(kBar);
        return 0;
    }
    if (std::strcmp(cmd, "version") == 0) {
        if (v == 0) return 0;
        ZVIVS_SDK_Printf("\33[1m\33[40;33m [OD_MOV] version: %d.%d.%d - %s %s-%d\33[0m\n",
                         OD_MOV_VERSION_MAJOR, OD_MOV_VERSION_MINOR, OD_MOV_VERSION_PATCH, __DATE__,
                         __TIME__, OD_MOV_BUILD_NUMBER);
        return 0;
    }
    starLine();
    OD_LOGE("[OD_MOV]unsupport debug cmd:%s\n", cmd);
    starLine();
    return ZVIVS_MOTION_EPARAM;
}

}  // namespace kvmotion
