// The business layer's console: "algloglevel", "libinfo" and the "ids" / "ids_0x..." commands of
// each handle (capability and frame tables, result prints, fps and latency statistics), and the
// frame-path hooks that feed them. Console words are operator input: every word is parsed with
// bounds, and files are made through the camera path with mode 0644 and written directly, so no
// thread's standard output is ever redirected.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/path/CameraPath.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/api/src/zvivs_ids_inner.h"
#include "plugins/ivs/api/zvivs_ivs_version.h"

namespace {

constexpr int32_t kMaxCameras = 16;
constexpr size_t kPathRoom = 512;  // 511 characters and the terminator
constexpr int32_t kDefaultPrint = 1, kDefaultStat = 25;

// Where a report goes: the plug-in's log (print lines), or a file the operator named.
struct Sink {
    FILE* file = nullptr;
    void line(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        char text[1024];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(text, sizeof(text), fmt, ap);
        va_end(ap);
        if (file)
            fputs(text, file);
        else
            ZVIVS_SDK_Utils_LogPrint(3, 0, "%s", text);
    }
};

// Opens an operator's file under the camera root for appending, created 0644.
FILE* openReport(const char* path) {
    std::string full = kv::cameraPath(path);
    int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        ZVIVS_IDS_ERR("open log file:%s failed!\n", full.c_str());
        return nullptr;
    }
    FILE* f = fdopen(fd, "a");
    if (!f) {
        close(fd);
        ZVIVS_IDS_ERR("open log file:%s failed!\n", full.c_str());
    }
    return f;
}

int64_t nowUs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

// A decimal number that is the whole word and fits an int32.
bool number(const char* word, int32_t* out) {
    if (!word || !*word) return false;
    errno = 0;
    char* end = nullptr;
    long v = strtol(word, &end, 10);
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    *out = (int32_t)v;
    return true;
}

void help() {
    static const char* const kLines[] = {
        "[ZVIVS_IDS] | IDS debug command list:\n",
        "[ZVIVS_IDS] |  0: help --> show help info\n",
        "[ZVIVS_IDS] |  1: set --> set debug parameters\n",
        "[ZVIVS_IDS] |    1.1: set print (n, 10 by default) --> set frame number between the two "
        "print\n",
        "[ZVIVS_IDS] |    1.2: set statistic (n, 25 by default) --> set frame number between the "
        "two print\n",
        "[ZVIVS_IDS] |  2: print --> show info by channel\n",
        "[ZVIVS_IDS] |    2.1: print detect on/off [camera_id] --> print detect info(on) or "
        "not(on)\n",
        "[ZVIVS_IDS] |    2.2: print alert on/off [camera_id] --> show alert info(on) or not(on)\n",
        "[ZVIVS_IDS] |    2.3: print all on/off [camera_id] --> show all info(on) or not(on)\n",
        "[ZVIVS_IDS] |    2.4: print frames --> show frame(in,get,release) info\n",
        "[ZVIVS_IDS] |    2.5: print caps --> show caps info\n",
        "[ZVIVS_IDS] |  3: statistic --> statistic info by channel\n",
        "[ZVIVS_IDS] |    3.1: statistic fps on/off [camera_id] --> statistic fps\n",
        "[ZVIVS_IDS] |    3.2: statistic time on/off logFileOn/logFileOff file_path [camera_id] "
        "--> statistic time cost "
        "per frame\n",
    };
    const char* frame =
        "[ZVIVS_IDS] | "
        "------------------------------------------------------------------------------------------"
        " |\n";
    Sink s;
    s.line("%s", frame);
    for (const char* l : kLines) s.line("%s", l);
    s.line("%s", frame);
}

void unsupported(const char* word) {
    ZVIVS_SDK_Utils_LogPrint(3, 0, "[ZVIVS_IDS] Unsupport cmd(%s), please check\n",
                             word ? word : "");
    help();
}

void printFrames(zvivs_ids_obj_t* obj) {
    Sink s;
    const char* title =
        "[ZVIVS_IDS] | ---------------------------------------------- Channel Frames Info "
        "---------------------------------------------- |\n";
    s.line("%s", title);
    s.line(
        "[ZVIVS_IDS] |   camera id|  frame width|  frame height|  camera fps|  input frames| "
        "process done|  result "
        "got|  result released |\n");
    s.line(
        "[ZVIVS_IDS] "
        "|------------|-------------|--------------|------------|--------------|-------------|-----"
        "--"
        "-----|------------------|\n");
    ZVIVS_SDK_Osa_MutexLock(obj->debug_lock);
    for (ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFirst(obj->debug_tree); n;
         n = ZVIVS_SDK_Utils_RbTreeNext(obj->debug_tree, n)) {
        const auto* r = reinterpret_cast<const zvivs_ids_camera_debug_t*>(n->value);
        s.line("[ZVIVS_IDS] | %11d|%13u|%14u|%12u|%14u|%13u|%12u|%17u |\n", r->camera_id,
               (unsigned)r->width, (unsigned)r->height, (unsigned)r->fps, r->input_frames,
               r->process_done, r->result_got, r->result_released);
    }
    ZVIVS_SDK_Osa_MutexUnlock(obj->debug_lock);
    s.line("%s", title);
}

void printCaps(zvivs_ids_obj_t* obj) {
    Sink s;
    const char* title =
        "[ZVIVS_IDS] | ----------------------------------------- IDS Handle Caps "
        "----------------------------------------- |\n";
    const zvivs_caps_t& c = obj->caps;
    s.line("%s", title);
    s.line(
        "[ZVIVS_IDS] |  IDS |  batch | cameras | channels | coord | solution | sche | source | "
        "alert | rule |  obj "
        "|  sen  |\n");
    s.line(
        "[ZVIVS_IDS] "
        "|------|--------|---------|----------|-------|----------|------|--------|-------|------|--"
        "----"
        "|-------|\n");
    s.line(
        "[ZVIVS_IDS] |      | %6d | %7d | %8d | %5d | 0x%6x | %4d | %6d | %5d | %4d | %4d |   %2d  "
        "|\n",
        c.batch_size, c.max_channel_nr, obj->chn_nr, c.support_rel_coordinate, c.sub_solu_type,
        c.schedule_mode, c.source_mode, c.max_alert_nr, c.max_rule_nr, obj->max_obj_num,
        obj->cfg.alg_sensitivity);
    s.line("%s", title);
}

// "set print|statistic [n]".
int32_t setPeriod(zvivs_ids_obj_t* obj, int32_t argc, char** argv) {
    if (argc < 3) {
        ZVIVS_SDK_Utils_LogPrint(
            3, 0,
            "[ZVIVS_IDS] | 'set' command should specify parameter: print or statistic, use "
            "help show details\n");
        return ZVIVS_VDS_EPARAM;
    }
    bool print = strcmp(argv[2], "print") == 0;
    if (!print && strcmp(argv[2], "statistic") != 0) {
        unsupported(argv[2]);
        return 0;
    }
    int32_t def = print ? kDefaultPrint : kDefaultStat, n = def;
    if (argc < 4) {
        if (print)
            ZVIVS_SDK_Utils_LogPrint(
                3, 0,
                "[ZVIVS_IDS] | 'set print' command should provide n as print period, use "
                "default %d\n",
                def);
        else
            ZVIVS_SDK_Utils_LogPrint(
                3, 0,
                "[ZVIVS_IDS] | 'set statistic' command should provide n as print period, "
                "use default %d\n",
                def);
    } else if (!number(argv[3], &n) || n < 1) {
        ZVIVS_SDK_Utils_LogPrint(
            3, 0, "[ZVIVS_IDS] | Invalid period frame number %s privoded, set as default %d\n",
            argv[3], def);
        n = def;
    }
    if (print)
        obj->print_period = n;
    else
        obj->stat_period = n;
    return 0;
}

// The switch commands: bit 1 print detect, 2 print alert, 4 fps statistic, 8 time statistic.
int32_t ZVIVS_IDS_Debug_CmdInner(zvivs_ids_obj_t* obj, int32_t argc, char** argv, uint32_t bits) {
    if (argc < 4) {
        ZVIVS_SDK_Utils_LogPrint(
            3, 0, "[ZVIVS_IDS] | MUST specify print/statistic enable parameter(on or off)\n");
        return 0;
    }
    int32_t on = strcmp(argv[3], "on") == 0 ? 1 : 0;
    int32_t first = 4;
    if (argc > 4 && strcmp(argv[4], "logFileOn") == 0) {
        first = 6;
        if (argc < 6) {
            ZVIVS_IDS_WARN(
                "IDS debug cmd set statistic time logFileOn failed with no log file path, will not "
                "save "
                "log.\n");
            obj->debug_log_on = 0;
            first = 5;
        } else if (strlen(argv[5]) >= kPathRoom) {
            // A longer path is refused rather than cut to another file's name.
            ZVIVS_IDS_WARN(
                "IDS debug cmd log file path is longer than %d characters, will not save log.\n",
                (int)kPathRoom - 1);
            obj->debug_log_on = 0;
        } else {
            snprintf(obj->debug_log_path, sizeof(obj->debug_log_path), "%s", argv[5]);
            obj->debug_log_on = 1;
        }
    } else if (argc > 4 && strcmp(argv[4], "logFileOff") == 0) {
        obj->debug_log_on = 0;
        obj->debug_log_path[0] = '\0';
        first = 5;
    }
    int32_t ids[kMaxCameras];
    int32_t idNr = 0;
    bool all = first >= argc;
    for (int32_t i = first; i < argc && idNr < kMaxCameras; ++i) {
        int32_t id = 0;
        if (i == first && number(argv[i], &id) && id == -1) {
            all = true;
            break;
        }
        if (!number(argv[i], &id) || id < 0) {
            ZVIVS_SDK_Utils_LogPrint(
                3, 0, "[ZVIVS_IDS] camera_id %s is wrong, ignro it and all left\n", argv[i]);
            break;
        }
        ids[idNr++] = id;
    }
    if (!all && idNr == 0) return 0;
    ZVIVS_SDK_Osa_MutexLock(obj->debug_lock);
    for (ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFirst(obj->debug_tree); n;
         n = ZVIVS_SDK_Utils_RbTreeNext(obj->debug_tree, n)) {
        auto* r = reinterpret_cast<zvivs_ids_camera_debug_t*>(n->value);
        bool picked = all;
        for (int32_t k = 0; k < idNr && !picked; ++k) picked = ids[k] == r->camera_id;
        if (!picked) continue;
        if (bits & 1) r->print_detect = on;
        if (bits & 2) r->print_alert = on;
        if (bits & 4) r->fps_on = on;
        if (bits & 8) r->time_on = on;
    }
    ZVIVS_SDK_Osa_MutexUnlock(obj->debug_lock);
    return 0;
}

int32_t dispatch(zvivs_ids_obj_t* obj, int32_t argc, char** argv) {
    const char* sub = argv[1];
    if (strcmp(sub, "help") == 0) {
        help();
    } else if (strcmp(sub, "set") == 0) {
        setPeriod(obj, argc, argv);
    } else if (strcmp(sub, "print") == 0) {
        if (argc < 3) {
            ZVIVS_SDK_Utils_LogPrint(
                3, 0,
                "[ZVIVS_IDS] | 'print' command should specify parameter: detect, alert or "
                "frames, use help show details\n");
            return ZVIVS_VDS_EPARAM;
        }
        if (strcmp(argv[2], "detect") == 0)
            ZVIVS_IDS_Debug_CmdInner(obj, argc, argv, 1);
        else if (strcmp(argv[2], "alert") == 0)
            ZVIVS_IDS_Debug_CmdInner(obj, argc, argv, 2);
        else if (strcmp(argv[2], "all") == 0)
            ZVIVS_IDS_Debug_CmdInner(obj, argc, argv, 3);
        else if (strcmp(argv[2], "frames") == 0)
            printFrames(obj);
        else if (strcmp(argv[2], "caps") == 0)
            printCaps(obj);
        else
            unsupported(argv[2]);
    } else if (strcmp(sub, "statistic") == 0) {
        if (argc < 3) {
            ZVIVS_SDK_Utils_LogPrint(
                3, 0,
                "[ZVIVS_IDS] | 'statistic' command should specify parameter: fps, time, use "
                "help show more details\n");
            return ZVIVS_VDS_EPARAM;
        }
        if (strcmp(argv[2], "fps") == 0)
            ZVIVS_IDS_Debug_CmdInner(obj, argc, argv, 4);
        else if (strcmp(argv[2], "time") == 0)
            ZVIVS_IDS_Debug_CmdInner(obj, argc, argv, 8);
        else
            unsupported(argv[2]);
    } else {
        unsupported(sub);
    }
    return 0;
}

// ---- result print
// ---------------------------------------------------------------------------------

const char* funcName(uint32_t type, bool* symbol) {
    struct Name {
        uint32_t type;
        const char* name;
        bool symbol;
    };
    static const Name kNames[] = {
        {0x10001, "AlertLine", true},
        {0x10002, "AlertRegion", true},
        {0x10003, "ObjectSurveillance", true},
        {0x10004, "ReverseMove", true},
        {0x10005, "ExceptionRun", true},
        {0x10006, "SuspiciosHuman", true},
        {0x10007, "Rioter", false},
        {0x1000B, "FenseThrough", true},
        {0x10023, "GarbagenCan", false},
        {0x10024, "Garbagen", false},
        {0x10029, "IllealPaking", true},
        {0x10035, "LineCount", true},
        {0x10043, "Throw", false},
        {0x10047, "IllegalArticles", false},
        {0x10049, "MoveDetection", true},
        {0x1004A, "Func0x104a", true},
        {0x10059, "TrafficJamDetection", true},
        {0x10060, "TrafficStatistics", true},
        {0x10065, "MachineryClean", true},
        {0x10067, "SmartElevator", true},
        {0x10068, "OccupyFirePassage", true},
        {0x10069, "OccupyRoadContruction", true},
    };
    for (const Name& n : kNames)
        if (n.type == type) {
            *symbol = n.symbol;
            return n.name;
        }
    return nullptr;
}

const char* statusSymbol(uint32_t status) {
    struct Symbol {
        uint32_t status;
        const char* text;
    };
    static const Symbol kSymbols[] = {
        {0x1, " --> "},      {0x2, "--> |"},          {0x4, " <-- "},      {0x8, "| -->"},
        {0x10, "| i |"},     {0x20, "| ->i |"},       {0x40, "| i-> |"},   {0x80, "| i->i |"},
        {0x100, "|| i ||"},  {0x200, "| ii->ii |"},   {0x800, "-> _*_ "},  {0x1000, " __ -> * "},
        {0x2000, "| _*_ |"}, {0x4000, "| V |"},       {0x20000, " ===> "}, {0x40000, " |==> "},
        {0x80000, " =>|  "}, {0x8000000, " i -> i "}, {0x10000000, "| |"},
    };
    for (const Symbol& s : kSymbols)
        if (s.status == status) return s.text;
    return "";
}

// The move and in/out words of an object's track attributes (the last such entry wins).
void moveInOut(const zvivs_pub_obj_info_t* o, int32_t* move, int32_t* inout) {
    *move = *inout = 0;
    int32_t n = o->attr_num < 0                    ? 0
                : o->attr_num > ZVIVS_OBJ_ATTR_MAX ? ZVIVS_OBJ_ATTR_MAX
                                                   : o->attr_num;
    for (int32_t i = 0; i < n; ++i) {
        const zvivs_obj_attr_t* a = o->attr_data[i];
        if (!a) continue;
        int32_t mw = -1, iw = -1;
        if (a->attrType == 58 || a->attrType == 59 || a->attrType == 61)
            mw = 7, iw = 6;
        else if (a->attrType == 90)
            mw = 5, iw = 4;
        else if (a->attrType == 104)
            mw = 3, iw = 2;
        if (mw < 0 || a->byte_size < (uint32_t)(4 * (mw + 1))) continue;
        *move = zvivs_rd<int32_t>(a, 4 * (size_t)mw);
        *inout = zvivs_rd<int32_t>(a, 4 * (size_t)iw);
    }
}

void objectLine(Sink& s, const zvivs_pub_obj_info_t* o, int32_t idx, bool withIdx) {
    int32_t move, inout;
    moveInOut(o, &move, &inout);
    if (withIdx)
        s.line(
            "[ZVIVS_IDS] | %5d | %10d | %5d | %8d | [(%5d, %5d),(%5d, %5d)] | %5d | %4d | %5d | "
            "%7.2f | %8d |\n",
            idx, (int)o->id, o->type, o->sub_type, o->rect[0], o->rect[1], o->rect[2], o->rect[3],
            o->state, move, inout, o->conf / 100.0, o->attr_num);
    else
        s.line(
            "[ZVIVS_IDS] | %10d | %5d | %8d | [(%5d, %5d),(%5d, %5d)] | %5d | %4d | %5d | %7.2f | "
            "%8d |\n",
            (int)o->id, o->type, o->sub_type, o->rect[0], o->rect[1], o->rect[2], o->rect[3],
            o->state, move, inout, o->conf / 100.0, o->attr_num);
}

void printDetect(const zvivs_vds_result_t* res) {
    Sink s;
    s.line(
        "[ZVIVS_IDS] | ---------------------------- camera id:%5d| frame id:%10d| objects "
        "number:%4d "
        "---------------------------- |\n",
        (int)res->camera_id, (int)res->frame_id, res->obj_nr);
    s.line(
        "[ZVIVS_IDS] |   idx |         id |  type | sub type |                rect             | "
        "state | move | "
        "inout |    conf | attr num |\n");
    for (int32_t i = 0; res->obj_ptr && i < res->obj_nr; ++i)
        objectLine(s, &res->obj_ptr[i], i, true);
    s.line(
        "[ZVIVS_IDS] | ------------------------------------------- End of detect results print "
        "------------------------------------------- |\n");
}

void printAlerts(zvivs_ids_obj_t* obj, const zvivs_vds_result_t* res) {
    if (res->alert_nr <= 0 || !res->alert_info_ptr) return;
    Sink s;
    s.line(
        "[ZVIVS_IDS] | -------------------------- camera id:%5d| frame id:%10d| alerts:%5d | "
        "policy:%3d "
        "---------------------------- |\n",
        (int)res->camera_id, (int)res->frame_id, res->alert_nr, obj->cfg.tba.alert_obj_policy);
    s.line(
        "[ZVIVS_IDS] |    idx |    rule id |        function type |         alarm status |  obj nr "
        "|              "
        "   other info                |\n");
    for (int32_t i = 0; i < res->alert_nr; ++i) {
        const zvivs_alert_info_t& a = res->alert_info_ptr[i];
        uint32_t type =
            a.function_nr > 0 && a.function_info_ptr[0]
                ? static_cast<const zvivs_func_info_head_t*>(a.function_info_ptr[0])->func_type
                : 0;
        bool symbol = false;
        const char* name = funcName(type, &symbol);
        int32_t objs = a.obj_nr > 0 ? a.obj_nr : a.obj_nr_ext;
        const char* status = symbol ? statusSymbol(a.alarm) : "";
        int32_t rule = a.rule ? (int32_t)a.rule->rule_id : 0;
        // An unknown function type has no line of its own; its objects are listed all the same.
        if (!name)
            ZVIVS_IDS_WARN("Alert function type: %d not support yet!\n", (int)type);
        else if (type == 0x10060)
            s.line(
                "[ZVIVS_IDS] | %6d | %10d | %20s | %20s | %7d |                 cars:%5d           "
                "       |\n",
                i, rule, name, status, objs, (int)a.word176);
        else
            s.line(
                "[ZVIVS_IDS] | %6d | %10d | %20s | %20s | %7d |                                    "
                "       |\n",
                i, rule, name, status, objs);
        int32_t n = a.obj_nr < 0                     ? 0
                    : a.obj_nr > ZVIVS_ALERT_OBJ_MAX ? ZVIVS_ALERT_OBJ_MAX
                                                     : a.obj_nr;
        for (int32_t k = 0; k < n; ++k)
            if (a.obj_info[k]) objectLine(s, a.obj_info[k], k, false);
        for (int32_t k = 0; a.obj_info_ext && k < a.obj_nr_ext; ++k)
            if (a.obj_info_ext[k]) objectLine(s, a.obj_info_ext[k], k, false);
    }
    s.line(
        "[ZVIVS_IDS] | ---------------------------------------------- End of alert result print "
        "---------------------------------------------- |\n");
}

void fpsReport(const zvivs_ids_camera_debug_t* r) {
    int64_t maxI = 0, minI = 0, sum = 0;
    int32_t n = 0;
    for (int64_t v : r->intervals) {
        if (v <= 0) continue;
        if (n == 0 || v > maxI) maxI = v;
        if (n == 0 || v < minI) minI = v;
        sum += v;
        ++n;
    }
    if (n == 0) return;
    double mean = (double)sum / n, var = 0;
    for (int64_t v : r->intervals)
        if (v > 0) var += ((double)v - mean) * ((double)v - mean);
    double newest = r->intervals[0] > 0 ? 1e6 / (double)r->intervals[0] : 0;
    Sink s;
    s.line(
        "[ZVIVS_IDS] | ---------------------------- Frames FPS Statistic Info "
        "---------------------------- |\n");
    s.line(
        "[ZVIVS_IDS] |   camera id |  max fps |  min fps |  mean fps |      std variance    |  "
        "current fps |\n");
    s.line(
        "[ZVIVS_IDS] "
        "|-------------|----------|----------|-----------|----------------------|--------------|"
        "\n");
    s.line("[ZVIVS_IDS] |  %10d | %8.2f | %8.2f | %9.2f | %20.6f | %12.2f |\n", r->camera_id,
           1e6 / (double)minI, 1e6 / (double)maxI, 1e6 / mean, std::sqrt(var / n), newest);
    s.line(
        "[ZVIVS_IDS] | ------------------------------ End Of  FPS Statistic "
        "------------------------------ |\n");
}

}  // namespace

extern "C" {

int32_t ZVIVS_IDS_AlgLogLevel(int32_t argc, char** argv) {
    ZVIVS_IDS_WARN("enter alg set loglevel!\n");
    int32_t level = 0;
    if (argc < 3 || !argv || !argv[1] || !number(argv[2], &level)) {
        ZVIVS_IDS_WARN("alg set loglevel argc must more than 2!\n");
        return 0;
    }
    alg_log_set_level(argv[1], level);
    return 0;
}

int32_t ZVIVS_IDS_LocalDebug(int32_t argc, char** argv) {
    if (argc < 1 || !argv || !argv[0]) return 0;
    for (int32_t i = 0; i < argc; ++i)
        if (!argv[i]) return ZVIVS_VDS_EPARAM;
    if (argc == 1) {
        help();
        return 0;
    }
    zvivs_ids_module_t* m = ZVIVS_IDS_GetModule();
    zvivs_ids_obj_t* obj = nullptr;
    if (!m->module_lock) return 0;
    ZVIVS_SDK_Osa_MutexLock(m->module_lock);
    if (strcmp(argv[0], "ids") == 0) {
        if (m->handles.next != &m->handles)
            obj = reinterpret_cast<zvivs_ids_obj_t*>(m->handles.next);
    } else {
        unsigned long addr = 0;
        char tail = 0;
        if (sscanf(argv[0], "ids_0x%lx%c", &addr, &tail) == 1)
            for (zvivs_ids_list_t* n = m->handles.next; n != &m->handles; n = n->next)
                if ((unsigned long)(uintptr_t)n == addr) {
                    obj = reinterpret_cast<zvivs_ids_obj_t*>(n);
                    ZVIVS_SDK_Utils_LogPrint(
                        3, 0,
                        "[ZVIVS_IDS] Found pObj(0x%lx) in ids module match with cmd(0x%lx) \n",
                        addr, addr);
                }
        if (!obj) {
            ZVIVS_SDK_Osa_MutexUnlock(m->module_lock);
            ZVIVS_IDS_ERR("Cannot find obj(0x%lx) in ids module\n", addr);
            return ZVIVS_VDS_EPARAM;
        }
    }
    if (obj && (!obj->debug_on || !obj->debug_tree || !obj->debug_lock)) {
        ZVIVS_IDS_WARN("IDS handle %p debug disallowed\n", (void*)obj);
        obj = nullptr;
    }
    if (obj && strcmp(argv[1], "utils") == 0 && argc > 2) {
        // The SDK's console may come back to this command: it runs without the module lock.
        ZVIVS_SDK_Osa_MutexUnlock(m->module_lock);
        ZVIVS_SDK_DebugRt(argc - 2, argv + 2);
        return 0;
    }
    // The module lock keeps the handle alive (Destroy takes it) while its console command runs.
    // A sub-command's own answer stays in its log lines.
    if (obj) dispatch(obj, argc, argv);
    ZVIVS_SDK_Osa_MutexUnlock(m->module_lock);
    return 0;
}

int32_t ZVIVS_IDS_DebugLibInfo(int32_t argc, char** argv) {
    Sink s;
    if (argc > 1 && argv && argv[1]) {
        if (strlen(argv[1]) >= kPathRoom) {
            ZVIVS_IDS_ERR("rediercrt stdout to log file:%s failed, ret:%d\n", argv[1],
                          ZVIVS_VDS_EPARAM);
        } else if (!(s.file = openReport(argv[1]))) {
            ZVIVS_IDS_ERR("rediercrt stdout to log file:%s failed, ret:%d\n", argv[1],
                          ZVIVS_VDS_EFAIL);
        }
    }
    if (s.file) {
        s.line(
            "[ZVIVS_IDS] WARN  (%s|%d): |------------------------------------ Lib Info Begin "
            "------------------------------------|\n",
            __func__, __LINE__);
        s.line(
            "[ZVIVS_IDS] WARN  (%s|%d): | ProtoVer : zvivs_vds_api.h %s, revision %d, built %s "
            "%s\n",
            __func__, __LINE__, ZVIVS_IVS_LIB_VERSION, ZVIVS_IVS_REVISION, __DATE__, __TIME__);
        s.line(
            "[ZVIVS_IDS] WARN  (%s|%d): |------------------------------------ Lib Info End   "
            "------------------------------------|\n\n",
            __func__, __LINE__);
        fclose(s.file);
        return 0;
    }
    ZVIVS_IDS_WARN(
        "|------------------------------------ Lib Info Begin "
        "------------------------------------|\n");
    ZVIVS_IDS_WARN("| ProtoVer : zvivs_vds_api.h %s, revision %d, built %s %s\n",
                   ZVIVS_IVS_LIB_VERSION, ZVIVS_IVS_REVISION, __DATE__, __TIME__);
    ZVIVS_IDS_WARN(
        "|------------------------------------ Lib Info End   "
        "------------------------------------|\n\n");
    return 0;
}

int32_t ZVIVS_IDS_Debug_StatisticFrames(zvivs_ids_obj_t* obj, uint32_t cameraId,
                                        uint32_t frameIndex, uint32_t bits) {
    if (!obj) {
        ZVIVS_IDS_WARN("Parameter pObj(%p) or pImage(%p) is null\n", (void*)obj, (void*)nullptr);
        return ZVIVS_VDS_EPARAM;
    }
    if (!obj->debug_tree || !obj->debug_lock) return 0;
    ZVIVS_SDK_Osa_MutexLock(obj->debug_lock);
    ZVIVS_SDK_Utils_RbTreeNode* n =
        ZVIVS_SDK_Utils_RbTreeFind(obj->debug_tree, (uintptr_t)(intptr_t)(int32_t)cameraId);
    if (n) {
        auto* r = reinterpret_cast<zvivs_ids_camera_debug_t*>(n->value);
        if ((bits & 1) && r->fps_on) {
            int64_t now = nowUs();
            memmove(&r->intervals[1], &r->intervals[0],
                    sizeof(r->intervals) - sizeof(r->intervals[0]));
            r->intervals[0] = r->last_frame_us > 0 ? now - r->last_frame_us : 0;
            r->last_frame_us = now;
            if (++r->fps_counter >= obj->stat_period) {
                fpsReport(r);
                r->fps_counter = 0;
            }
        }
        if (bits & 2) r->input_frames++;
        if (bits & 4) r->result_got++;
        if (bits & 8) r->result_released++;
        if (bits & 32) r->process_done++;
        if ((bits & 16) && r->time_on) {
            auto& slot = r->stamps[r->stamp_next++ % ZVIVS_IDS_DEBUG_STAMPS];
            slot.frame_index = frameIndex;
            slot.us = nowUs();
        }
    }
    ZVIVS_SDK_Osa_MutexUnlock(obj->debug_lock);
    return 0;
}

int32_t ZVIVS_IDS_Debug_PrintResult(zvivs_ids_obj_t* obj, const zvivs_vds_result_t* res) {
    if (!obj || !res) {
        ZVIVS_IDS_WARN("Parameter pObj(%p) or result(%p) is null\n", (void*)obj, (const void*)res);
        return ZVIVS_VDS_EPARAM;
    }
    if (!obj->debug_tree || !obj->debug_lock) return 0;
    ZVIVS_SDK_Osa_MutexLock(obj->debug_lock);
    ZVIVS_SDK_Utils_RbTreeNode* n =
        ZVIVS_SDK_Utils_RbTreeFind(obj->debug_tree, (uintptr_t)(intptr_t)(int32_t)res->camera_id);
    if (!n) {
        ZVIVS_SDK_Osa_MutexUnlock(obj->debug_lock);
        return 0;
    }
    auto* r = reinterpret_cast<zvivs_ids_camera_debug_t*>(n->value);
    if ((r->print_detect || r->print_alert) && ++r->print_counter >= obj->print_period) {
        if (r->print_detect) printDetect(res);
        if (r->print_alert) printAlerts(obj, res);
        r->print_counter = 0;
    }
    int64_t stamp = 0;
    if (r->time_on)
        for (auto& slot : r->stamps)
            if (slot.us > 0 && slot.frame_index == res->frame_id) {
                stamp = slot.us;
                slot.us = 0;
            }
    if (stamp > 0 && ++r->time_counter >= obj->stat_period) {
        r->time_counter = 0;
        Sink s;
        if (obj->debug_log_on && obj->debug_log_path[0]) s.file = openReport(obj->debug_log_path);
        s.line("[ZVIVS_IDS] | -------- Frames Time Cost Info -------- |\n");
        s.line("[ZVIVS_IDS] |   camera id |  frame id |  current time |\n");
        s.line("[ZVIVS_IDS] |-------------|-----------|---------------|\n");
        s.line("[ZVIVS_IDS] |  %10d | %9d | %10.2f ms |\n", (int)res->camera_id, (int)res->frame_id,
               (double)(nowUs() - stamp) / 1000.0);
        s.line("[ZVIVS_IDS] | -------- End Of Time Statistic -------- |\n");
        if (s.file) fclose(s.file);
    }
    ZVIVS_SDK_Osa_MutexUnlock(obj->debug_lock);
    return 0;
}

}  // extern "C"
