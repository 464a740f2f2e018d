// The detection service's control entry and its debug console "balg_od".
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plugins/common/os/zvivs_osa_system.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/ZooLog.h"
#include "plugins/common/zoo/src/OdHandle.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr const char* kName = "balg_od";

constexpr int MAX_OD_DEBUG_CMD_NUM = 20;

const char support_cmd_list[MAX_OD_DEBUG_CMD_NUM][32] = {
    "help",   "loglevel", "version", "sys", "env", "time",      "param",    "input",
    "output", "feature",  "model",   "roi", "cmd", "cnnmd_out", "generate", "disforward"};

void y(const char* fmt, const char* arg = kName) {
    zoo_print(ZOO_YELLOW, fmt, arg);
}

// A decimal word, whole.
bool number(const char* s, long* out) {
    if (!s || !*s) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *out = v;
    return true;
}

int32_t clampInt(long v) {
    return v > 0x7FFFFFFFL ? 0x7FFFFFFF
                           : (v < -0x7FFFFFFFL - 1 ? static_cast<int32_t>(-0x7FFFFFFFL - 1)
                                                   : static_cast<int32_t>(v));
}

bool is(const char* a, const char* b) {
    return a && std::strcmp(a, b) == 0;
}

void cmd_help() {
    for (const auto& name : support_cmd_list)
        zoo_print(ZOO_YELLOW, "[cmd_help]%s support %s \n", kName, name);
    y("[cmd_help]eg: dsp0 Normal debug alg %s help \n");
    y("[cmd_help]eg: dsp0 Normal debug alg %s version \n");
    y("[cmd_help]eg: dsp0 Normal debug alg %s time 1/0 \n");
    y("[cmd_help]eg: echo ivs_0 alg %s time 1/0 /var/ivfDebug \n");
}

struct SwitchCmd {
    const char* word;
    std::atomic<int32_t> OdDebugSwitches::*field;
    const char* banner;
    const char* set;
    const char* help1;
    const char* help2;
};

const SwitchCmd kSwitches[] = {
    {"time", &OdDebugSwitches::time_e, "[time]******************************\n",
     "[time][%s]time_e:%d\n", "[time_help]eg: *** alg %s time help \n",
     "[time_help]eg: *** alg %s time 1/0  \n"},
    {"param", &OdDebugSwitches::param_e, "[param]******************************\n",
     "[param][%s]param_e:%d\n", "[param_help]eg: *** alg %s param help \n",
     "[param_help]eg: *** alg %s param 1/0  \n"},
    {"input", &OdDebugSwitches::input_e, "[input]******************************\n",
     "[input][%s]input_e:%d\n", "[input_help]eg: *** alg %s input help \n",
     "[input_help]eg: *** alg %s input 1/0  \n"},
    {"output", &OdDebugSwitches::output_e, "[output]******************************\n",
     "[output][%s]output_e:%d\n", "[output_help]eg: *** alg %s output help \n",
     "[output_help]eg: *** alg %s output 1/0  \n"},
    {"feature", &OdDebugSwitches::feature_e, "[feature]******************************\n",
     "[feature][%s]feature_e:%d\n", "[feature_help]eg: *** alg %s feature help \n",
     "[feature_help]eg: *** alg %s feature 1/0  \n"},
};

void model_summary() {
    OdDebugSwitches& s = od_debug_switches();
    zoo_print(ZOO_YELLOW, "[model]******************************\n");
    zoo_print(ZOO_YELLOW, "[model][%s]show:%d, profile:%d, mem:%d\n", kName,
              s.show_e.load(kRelaxed), s.profile_e.load(kRelaxed), s.mem_e.load(kRelaxed));
    zoo_print(ZOO_YELLOW, "[model]******************************\n");
}

void model_help() {
    y("[model_help]eg: *** alg %s model [help, show, profile, mem, thresh, result]\n");
    y("[model_help]eg: *** alg %s model help      \n");
    y("[model_help]eg: *** alg %s model show    1 \n");
    y("[model_help]eg: *** alg %s model profile 1 [1, -1]\n");
    y("[model_help]eg: *** alg %s model mem     1 \n");
    y("[model_help]eg: *** alg %s model thresh  help \n");
    y("[model_help]eg: *** alg %s model result  help \n");
    print_support_model();
}

void thresh_help() {
    y("[model thresh]eg: %s model thresh help \n");
    y("[model thresh]eg: %s model thresh show \n");
    y("[model thresh]eg: %s model thresh set 20/30/50 \n");
    y("[model thresh]eg: %s model thresh src  \n");
    y("[model thresh]eg: %s model thresh [0, dis, disabled]  \n");
}

int32_t model_error() {
    model_help();
    ZOO_LOGE(BALG_OD_MODULE, "%s return error! code:%d\n",
             "model_process_inner(argc, argv, &sg_debug_parma.model_param)", BALG_OX_EUNSUPPORTED);
    return BALG_OX_EUNSUPPORTED;
}

int32_t model_cmd(int32_t argc, char** argv) {
    OdDebugSwitches& s = od_debug_switches();
    if (argc < 3 || is(argv[2], "help")) {
        model_help();
        return BALG_OX_EUNSUPPORTED;
    }
    const char* sub = argv[2];
    if (argc < 4) return model_error();
    const char* v = argv[3];
    struct Sw {
        const char* word;
        std::atomic<int32_t> OdDebugSwitches::*field;
        const char* tag;
    };
    static const Sw kSw[] = {{"show", &OdDebugSwitches::show_e, "show"},
                             {"profile", &OdDebugSwitches::profile_e, "profile"},
                             {"mem", &OdDebugSwitches::mem_e, "mem"}};
    for (const Sw& w : kSw) {
        if (!is(sub, w.word)) continue;
        long n = 0;
        if (is(v, "help") || !number(v, &n)) return model_error();
        int32_t value = clampInt(n);
        if (w.field == &OdDebugSwitches::profile_e && value > 1000) value = 1000;
        (s.*w.field).store(value, kRelaxed);
        zoo_print(ZOO_YELLOW, "[%s]******************************\n", w.tag);
        zoo_print(ZOO_YELLOW, "[%s][%s]%s_e:%d\n", w.tag, kName, w.tag, value);
        zoo_print(ZOO_YELLOW, "[%s]******************************\n", w.tag);
        model_summary();
        return 0;
    }
    if (is(sub, "result")) {
        long n = 0;
        // The help offers "dis" and "disabled" beside 0 to switch the result dump off.
        const bool off = is(v, "dis") || is(v, "disabled");
        if (is(v, "help") || (!off && !number(v, &n))) {
            y("[model thresh]eg: %s model result help \n");
            y("[model thresh]eg: %s model result 1 \n");
            y("[model thresh]eg: %s model result 2 \n");
            y("[model thresh]eg: %s model result [0, dis, disabled]  \n");
            ZOO_LOGE(BALG_OD_MODULE, "%s return error! code:%d\n",
                     "model_process_inner(argc, argv, &sg_debug_parma.model_param)",
                     BALG_OX_EUNSUPPORTED);
            return BALG_OX_EUNSUPPORTED;
        }
        s.result_e.store(clampInt(n), kRelaxed);
        zoo_print(ZOO_YELLOW, "[result]******************************\n");
        zoo_print(ZOO_YELLOW, "[result][%s]result_e:%d\n", kName, clampInt(n));
        zoo_print(ZOO_YELLOW, "[result]******************************\n");
        model_summary();
        return 0;
    }
    if (is(sub, "thresh")) {
        int32_t action = 0, t100 = s.thresh_100.load(kRelaxed);
        long n = 0;
        if (is(v, "show")) {
            action = BALG_OD_THRESH_SHOW;
        } else if (is(v, "src")) {
            action = BALG_OD_THRESH_SRC;
        } else if (is(v, "0") || is(v, "dis") || is(v, "disabled")) {
            action = BALG_OD_THRESH_SRC_ONCE;
        } else if (is(v, "set") && argc >= 5 && number(argv[4], &n)) {
            action = BALG_OD_THRESH_SET;
            t100 = clampInt(n);
        }
        if (action == 0) {
            thresh_help();
        } else {
            s.thresh_100.store(t100, kRelaxed);
            s.thresh_e.store(action, kRelaxed);
            zoo_print(ZOO_YELLOW, "[model thresh]********************************************\n");
            zoo_print(ZOO_YELLOW, "[model thresh][%s]thresh_e:%d thresh_100:%d\n", kName, action,
                      t100);
            zoo_print(ZOO_YELLOW, "[model thresh]********************************************\n\n");
        }
        model_summary();
        return 0;
    }
    return model_error();
}

void roi_help() {
    zoo_print(ZOO_YELLOW, "[roi_help]*****************************************************\n");
    y("[roi_help]%s roi help  \n");
    y("[roi_help]%s roi 1024 256 256 767 767  \n");
    y("[roi_help]%s roi [abs img image] 256 256 767 767  \n");
    y("[roi_help]%s roi [0, dis, disabled] \n");
    zoo_print(ZOO_YELLOW, "[roi_help]*****************************************************\n");
}

int32_t roi_cmd(int32_t argc, char** argv) {
    OdDebugSwitches& s = od_debug_switches();
    if (argc < 3 || is(argv[2], "help")) {
        roi_help();
        return BALG_OX_EUNSUPPORTED;
    }
    const char* v = argv[2];
    int32_t mode = -1;
    long r[4] = {0, 0, 0, 0};
    if (is(v, "1024") || is(v, "abs") || is(v, "img") || is(v, "image")) {
        bool ok = argc >= 7;
        for (int k = 0; ok && k < 4; ++k)
            ok = number(argv[3 + k], &r[k]) && r[k] >= -32768 && r[k] <= 32767;
        if (ok) mode = is(v, "1024") ? 1 : 2;
    } else if (is(v, "0") || is(v, "dis") || is(v, "disabled")) {
        mode = 0;
    }
    if (mode < 0) {
        roi_help();
        ZOO_LOGE(BALG_OD_MODULE, "%s return error! code:%d\n",
                 "roi_process_inner(argc, argv, &sg_debug_parma.roi)", BALG_OX_EUNSUPPORTED);
        return BALG_OX_EUNSUPPORTED;
    }
    s.roi_left.store(static_cast<int32_t>(r[0]), kRelaxed);
    s.roi_top.store(static_cast<int32_t>(r[1]), kRelaxed);
    s.roi_right.store(static_cast<int32_t>(r[2]), kRelaxed);
    s.roi_bottom.store(static_cast<int32_t>(r[3]), kRelaxed);
    s.roi_mode.store(mode, kRelaxed);
    zoo_print(ZOO_YELLOW, "[roi]*********************************\n");
    zoo_print(ZOO_YELLOW, "[roi]mode:%d, rect[(%d,%d),(%d,%d)]\n", mode, static_cast<int32_t>(r[0]),
              static_cast<int32_t>(r[1]), static_cast<int32_t>(r[2]), static_cast<int32_t>(r[3]));
    zoo_print(ZOO_YELLOW, "[roi]*********************************\n");
    return 0;
}

int32_t dispatch(int32_t argc, char** argv) {
    OdDebugSwitches& s = od_debug_switches();
    if (argc < 2 || !argv || !argv[1]) {
        cmd_help();
        zoo_print(ZOO_RED, "debug cmd argc must >2\n");
        return BALG_OX_EUNSUPPORTED;
    }
    const char* cmd = argv[1];
    const char* v = argc >= 3 ? argv[2] : nullptr;
    long n = 0;
    const bool hasNumber = v && number(v, &n);
    for (const SwitchCmd& sw : kSwitches) {
        if (!is(cmd, sw.word)) continue;
        if (!v || is(v, "help") || !hasNumber) {
            y(sw.help1);
            y(sw.help2);
            return BALG_OX_EUNSUPPORTED;
        }
        (s.*sw.field).store(clampInt(n), kRelaxed);
        zoo_print(ZOO_YELLOW, "%s", sw.banner);
        zoo_print(ZOO_YELLOW, sw.set, kName, clampInt(n));
        zoo_print(ZOO_YELLOW, "%s", sw.banner);
        return 0;
    }
    if (is(cmd, "help")) {
        cmd_help();
        return 0;
    }
    if (is(cmd, "loglevel")) {
        if (!v || is(v, "help")) {
            y("[logger_help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s loglevel help "
              "\n");
            y("[logger_help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s loglevel 4/3 "
              "\n");
            return BALG_OX_EUNSUPPORTED;
        }
        if (!hasNumber || n < 0 || n > 6) {
            zoo_print(ZOO_RED, "[loglevel]invalid loglevel %d\n", clampInt(hasNumber ? n : -1));
            return BALG_OX_EUNSUPPORTED;
        }
        zoo_print(ZOO_YELLOW, "[loglevel]******************************\n");
        zoo_print(ZOO_YELLOW, "[loglevel][%s]set loglevel:%d\n", kName, static_cast<int32_t>(n));
        alg_log_set_level(BALG_OD_MODULE, static_cast<int32_t>(n));
        zoo_print(ZOO_YELLOW, "[loglevel]******************************\n");
        return 0;
    }
    if (is(cmd, "version")) {
        balg_ox_version_text();
        return 0;
    }
    if (is(cmd, "sys")) {
        zoo_print(ZOO_YELLOW, "[sys]******************************\n");
        ZVIVS_SDK_DebugPrm prm;
        std::memset(&prm, 0, sizeof prm);
        const int32_t r = ZVIVS_SDK_Osa_System_Debug(&prm);
        zoo_print(ZOO_YELLOW, "[sys]******************************\n");
        if (r != 0) {
            ZOO_LOG_RET(BALG_OD_MODULE, "ZVIVS_SDK_Osa_System_Debug(&prm)", r);
            return r;
        }
        return 0;
    }
    if (is(cmd, "env")) {
        zoo_print(ZOO_YELLOW, "[env]******************************\n");
        y("[%s]support env name list:               \n");
        zoo_print(ZOO_YELLOW, "\t\t PARSE_CONST_PARAM_MODE              \n");
        zoo_print(ZOO_YELLOW, "\t\t BLAG_OD_MODEL_PREFIX_NAME           \n");
        zoo_print(ZOO_YELLOW, "[env]******************************\n");
        return 0;
    }
    if (is(cmd, "model")) return model_cmd(argc, argv);
    if (is(cmd, "roi")) return roi_cmd(argc, argv);
    if (is(cmd, "cmd")) {
        y("[cmd]eg:   %s cmd   0 \n");
        if (hasNumber && n == 0) od_debug_param_clear();
        return 0;
    }
    if (is(cmd, "cnnmd_out")) {
        if (!v || is(v, "help") || !hasNumber) {
            y("[cnnmd_out_help]eg: *** alg %s cnnmd_out help \n");
            y("[cnnmd_out_help]eg: *** alg %s cnnmd_out 1/0  \n");
            y("[cnnmd_out_help]eg: *** alg %s cnnmd_out 1/0  \n");
            return BALG_OX_EUNSUPPORTED;
        }
        s.cnnmd_mode.store(clampInt(n), kRelaxed);
        zoo_print(ZOO_YELLOW, "[cnnmd out]eg: *** alg %s cnnmd_mode %d \n", kName, clampInt(n));
        return 0;
    }
    if (is(cmd, "generate")) {
        if (!v || is(v, "help") || !hasNumber) {
            zoo_print(ZOO_YELLOW,
                      "[generate_help]*****************************************************\n");
            zoo_print(ZOO_YELLOW, "[generate_help] generate help  \n");
            zoo_print(ZOO_YELLOW, "[generate_help] generate [mode]\n");
            zoo_print(ZOO_YELLOW, "[generate_help] mode: 0 normal; >1 pressure mode;\n");
            y("[generate_help] example: xxxx alg %s generate 1\n");
            return BALG_OX_EUNSUPPORTED;
        }
        s.generate_mode.store(clampInt(n), kRelaxed);
        zoo_print(ZOO_YELLOW, "[generate]*********************************\n");
        zoo_print(ZOO_YELLOW, "[generate]mode:%d\n", clampInt(n));
        zoo_print(ZOO_YELLOW, "[generate]*********************************\n");
        return 0;
    }
    if (is(cmd, "disforward")) {
        if (!v || is(v, "help") || !hasNumber) {
            y("[disforward_help]eg: *** alg %s disforward help \n");
            y("[disforward_help]eg: *** alg %s disforward 1/0  \n");
            return BALG_OX_EUNSUPPORTED;
        }
        s.disforward.store(clampInt(n), kRelaxed);
        zoo_print(ZOO_YELLOW, "[disforward]*********************************\n");
        zoo_print(ZOO_YELLOW, "[disforward]is od disforward:%d\n", clampInt(n));
        zoo_print(ZOO_YELLOW, "[disforward]*********************************\n");
        return 0;
    }
    if (is(cmd, "thresh")) {
        zoo_print(ZOO_YELLOW, "you may need command like this \n\n");
        thresh_help();
        return BALG_OX_EUNSUPPORTED;
    }
    cmd_help();
    ZOO_LOGE(BALG_OD_MODULE, "please check debug cmd(%d) \n", argc);
    return BALG_OX_EUNSUPPORTED;
}

// Handle-needing commands: a null handle or a wrong magic word is refused.
int32_t needHandle(p_od_handle* raw, const char* what, p_od_handle** out) {
    ZOO_CHECK_T(BALG_OD_MODULE, raw != nullptr, "(p_od_handle != NULL)",
                "ZVIVS_OD_Control p_od_handle is null ", BALG_OX_EINVAL);
    if (raw->magic_param != BALG_OD_MAGIC) {
        const std::string msg =
            std::string(what) +
            " please check process pHandle maybe wrong handle or memory is trampled";
        ZOO_LOGE(BALG_OD_MODULE, " %s failed. %s\n", "(p_od_handle->magic_param == 0x140ED8)",
                 msg.c_str());
        return BALG_OX_EINVAL;
    }
    *out = raw;
    return 0;
}

int32_t guardAfter(p_od_handle* h, const char* what) {
    if (h->p_mem_check_magic[0] == BALG_OD_MAGIC) return 0;
    const std::string msg = std::string(what) + " maybe memory is trampled";
    ZOO_LOGE(BALG_OD_MODULE, " %s failed. %s\n", "(p_od_handle->p_mem_check_magic[0] == 0x140ED8)",
             msg.c_str());
    return BALG_OX_EINVAL;
}

int32_t od_control_get_alg_version(zvivs_alg_version_s* alg_version) {
    ZOO_CHECK(BALG_OD_MODULE, (alg_version != NULL),
              "od_control_get_alg_version alg_version is  null", BALG_OX_EINVAL);
    alg_version->version = balg_ox_version_text();
    return 0;
}

int32_t od_control_flash(p_od_handle* h, int32_t cmd, zvivs_alg_flush_t* alg_flush) {
    for (int32_t i = 0; i < h->p_models->num; ++i) {
        balg_ox_model_t* model = &h->p_models->p_model[i];
        if (balg_ox_model_control(model, ZVOP_CMD_HIDX_RESET, alg_flush) != 0)
            ZOO_LOGE(
                BALG_OD_MODULE, " %s failed. %s\n",
                "balg_ox_model_control(model, ZVOP_CMD_HIDX_RESET, (void *)alg_flush)==ZVIVS_OK",
                "od_control_flash failed");
    }
    OperatorBondHandle_s* bond = h->selfdata;
    for (int32_t i = 0; i < bond->num; ++i) {
        const int32_t r = bond->OperatorFunc[i].Control(bond->Handle[i], cmd, alg_flush);
        if (r < 0) {
            ZOO_LOG_RET(BALG_OD_MODULE,
                        "bond->OperatorFunc[i].Control(bond->Handle[i], cmd, (void *)prm)", r);
            break;
        }
    }
    return 0;
}

int32_t od_control_debug_regfunc(const zvivs_alg_debugcmd_reg_t* debug_reg) {
    zoo_print(ZOO_YELLOW, "[debug_reg]**************************!\n");
    zoo_print(ZOO_YELLOW, "[debug_reg]got alg module :%s\n", kName);
    zoo_print(ZOO_YELLOW, "[debug_reg]**************************!\n");
    if (!debug_reg || !debug_reg->cbFunc) return BALG_OX_EINVAL;
    zvivs_alg_debug_callback_t debug_callback;
    std::memset(&debug_callback, 0, sizeof debug_callback);
    std::snprintf(debug_callback.cmd.name, sizeof debug_callback.cmd.name, "%s", kName);
    debug_callback.cmd.func = od_debug_callback;
    ZOO_CALL(BALG_OD_MODULE, "debug_reg->cbFunc(&debug_callback)",
             debug_reg->cbFunc(&debug_callback.cmd));
    return 0;
}

int32_t od_control_get_feature_size(p_od_handle* h, int32_t,
                                    zvivs_od_get_feature_size_t* p_feat_size) {
    if (!p_feat_size) return BALG_OX_EINVAL;
    p_feat_size->block[0].layer_num = 0;
    ZOO_CALL(
        BALG_OD_MODULE,
        "balg_ox_model_control(model, ZVOP_CMD_GET_FEATURE_SIZE, (void *)p_feat_size)",
        balg_ox_model_control(&h->p_models->p_model[0], ZVOP_CMD_GET_FEATURE_SIZE, p_feat_size));
    return 0;
}

int32_t control(void* pHandle, int32_t cmd, void* prm) {
    auto* raw = static_cast<p_od_handle*>(pHandle);
    p_od_handle* h = nullptr;
    int32_t r = 0;
    switch (cmd) {
        case ZVIVS_ALG_CMD_GET_VERSION:
            r = od_control_get_alg_version(static_cast<zvivs_alg_version_s*>(prm));
            if (r != 0)
                ZOO_LOGE(BALG_OD_MODULE, "[BALG_OX]FUNC CALL %s return error code:%d\n",
                         "od_control_get_alg_version((zvivs_alg_version_s*)prm)", r);
            return r;
        case ZVIVS_ALG_CMD_FLUSH:
            r = needHandle(raw, "ZVIVS_ALG_CMD_FLUSH", &h);
            if (r != 0) return r;
            r = od_control_flash(h, cmd, static_cast<zvivs_alg_flush_t*>(prm));
            if (r != 0)
                ZOO_LOGE(BALG_OD_MODULE, "[BALG_OX]FUNC CALL %s return error code:%d\n",
                         "od_control_flash(p_od_handle, cmd, (zvivs_alg_flush_t*)prm)", r);
            return r;
        case ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC:
            r = od_control_debug_regfunc(static_cast<const zvivs_alg_debugcmd_reg_t*>(prm));
            if (r != 0)
                ZOO_LOGE(BALG_OD_MODULE, "[BALG_OX]FUNC CALL %s return error code:%d\n",
                         "od_control_debug_regfunc((zvivs_alg_debugcmd_reg_t*)prm)", r);
            return r;
        case ZVIVS_OD_CMD_SET_SENSITY:
            r = needHandle(raw, "ZVIVS_ALG_CMD_SET_SENSITY | (1<<8)", &h);
            if (r != 0) return r;
            r = od_control_set_thresh(&h->p_models->p_model[0],
                                      ZVIVS_OD_SET_THRESH_VAlUE_FILTER_LINER, prm);
            if (r != 0) {
                ZOO_LOGE(BALG_OD_MODULE, "[BALG_OX]FUNC CALL %s return error code:%d\n",
                         "od_control_set_thresh(model, ZVIVS_OD_SET_THRESH_VAlUE_FILTER_LINER, "
                         "(zvivs_value_filter_s*)prm)",
                         r);
                return r;
            }
            return guardAfter(h, "ZVIVS_ALG_CMD_SET_SENSITY | (1<<8)");
        case ZVIVS_OD_CMD_GET_FEATURE_SIZE:
            r = needHandle(raw, "ZVIVS_OD_CMD_GET_FEATURE_SIZE", &h);
            if (r != 0) return r;
            r = od_control_get_feature_size(h, cmd, static_cast<zvivs_od_get_feature_size_t*>(prm));
            if (r != 0) {
                ZOO_LOGE(BALG_OD_MODULE, "[BALG_OX]FUNC CALL %s return error code:%d\n",
                         "od_control_get_feature_size(p_od_handle, cmd, "
                         "(zvivs_od_get_feature_size_t*)prm)",
                         r);
                return r;
            }
            return guardAfter(h, "ZVIVS_OD_CMD_GET_FEATURE_SIZE");
        case ZVIVS_OD_CMD_SET_RECT: {
            r = needHandle(raw, "ZVIVS_OD_CMD_SET_RECT", &h);
            if (r != 0) return r;
            const auto* roi_rects = static_cast<const zvivs_od_roi_rect_t*>(prm);
            if (!roi_rects) return BALG_OX_EINVAL;
            ZOO_CHECK_T(BALG_OD_MODULE, roi_rects->num == 1, "roi_rects->num == 1",
                        "ZVIVS_OD_CMD_SET_RECT num is not 1", BALG_OX_EINVAL);
            if (!roi_rects->rect) return BALG_OX_EINVAL;
            zvivs_od_roi_rect_t& e = h->p_roi_rects->rects[0];
            e.num = roi_rects->num;
            e.camera_id = roi_rects->camera_id;
            e.axis_type = roi_rects->axis_type;
            *e.rect = *roi_rects->rect;
            h->p_roi_rects->num = 1;
            return 0;
        }
        case ZVIVS_OD_CMD_SET_REGION_FILTER: {
            r = needHandle(raw, "ZVIVS_OD_CMD_SET_REGION_FILTER", &h);
            if (r != 0) return r;
            const auto* filter = static_cast<const zvivs_od_region_filter_t*>(prm);
            zvivs_rect_tag rect;
            if (filter && filter->region && filter->region->num == 1 &&
                polygon_to_rect1024(&filter->region->polygon, &rect) == 0) {
                zvivs_od_roi_rect_t& e = h->p_roi_rects->rects[0];
                *e.rect = rect;
                e.axis_type = 0;
                e.num = 1;
                e.camera_id = -1;
                h->p_roi_rects->num = 1;
                return 0;
            }
            zoo_print(ZOO_RED,
                      "[BALG_OX] ZVIVS_OD_CMD_SET_REGION_FILTER(%d) give rgion_detect is null\n",
                      ZVIVS_OD_CMD_SET_REGION_FILTER);
            return 0;
        }
        case ZVIVS_OD_CMD_SET_SKIP_FRAME:
            zoo_print(ZOO_RED, "[BALG_OX] NOT SUPPORT ZVIVS_OD_CMD_SET_SKIP_FRAME(%d)\n", cmd);
            return 0;
        default:
            zoo_print(ZOO_RED, "[BALG_OX] NOT SUPPORT CMD(%d)\n", cmd);
            return 0;
    }
}

}  // namespace

extern "C" int32_t ZVIVS_OD_Control(void* pHandle, int32_t cmd, void* prm) {
    try {
        return control(pHandle, cmd, prm);
    } catch (...) {
        ZOO_LOGE(BALG_OD_MODULE, "unexpected failure of command %d\n", cmd);
        return BALG_OX_EFAIL;
    }
}

extern "C" int32_t od_debug_callback(int32_t argc, char** argv) {
    try {
        return dispatch(argc, argv);
    } catch (...) {
        return BALG_OX_EUNSUPPORTED;
    }
}
