// The container module's debug console: pipelines, time stamps, counters, timing tables, the
// thread tracer and the base links' statistics settings.
#include <cstdlib>
#include <string>

#include "platform/path/CameraPath.h"
#include "plugins/common/os/zvivs_osa_system.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/os/zvivs_utils_tracer.h"
#include "plugins/ivs/links/src/zvivs_container_inner.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvivs {

namespace {

// State shared by the console commands and the log settings calls further down. CmdDeInit puts the
// values back to their start state, so a later CmdInit begins with the tracer off and no log
// override.
struct ConsoleState {
    // Guards the fields below. It is a default, non-recursive mutex, so code that holds it must
    // not call the Get or SetLogSettings functions, which take it again.
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    // Holds 0 or 1, as last set by "tracer en". It lets ThrTracer_Init and ThrTracer_DeInit
    // alternate and gates the tracer report.
    uint32_t tracerEn = 0;
    uint32_t logSet = 0;  // the "alg" command has set the two values below
    uint32_t logInterval = 0;
    char logFile[512] = {0};
};

ConsoleState s_console;

// Reads the request's object as an ops pointer. A null result means "no single container chosen",
// which forContainers takes as a call to visit the whole list. Requests that carry something else
// in object must clear it first, as algPrinter does.
Container* containerOfReq(const zvivs_sdk_debug_req_t* req) {
    auto* ops = static_cast<zvivs_sdk_container_ops_t*>(req->object);
    return ops ? static_cast<Container*>(ops->container) : nullptr;
}

// Takes the first 32-bit word of param, so a non-null param must point to at least four readable
// bytes. A missing param counts as 0, which under cmd 2 selects the pipeline drawing.
uint32_t valueOf(const zvivs_sdk_debug_req_t* req) {
    return req->param ? *static_cast<const uint32_t*>(req->param) : 0;
}

// Runs f on the container named in the request, without taking the module mutex, or else on each
// listed container with that mutex held throughout. In the list case the result is that of the
// last container visited; an empty list gives 0.
template <typename F>
int32_t forContainers(const zvivs_sdk_debug_req_t* req, F f) {
    CoreModule& m = containerModule();
    if (Container* c = containerOfReq(req)) return f(c);
    // Before the module is initialised, neither its mutex nor its list is touched, and the call
    // counts as success.
    if (!m.inited) return 0;
    int32_t ret = 0;
    MutexGuard g(m.mutex);
    for (ListNode* n = m.list.next; n != &m.list; n = n->next) ret = f(containerOfNode(n));
    return ret;
}

// Passes the request unchanged to each link in list order and then to the host link. The result is
// the last link's code ORed with the host link's, so it is 0 only when both are 0. A container
// with no links fails before the host link is asked.
int32_t ZVIVS_Container_DebugLink(Container* c, const zvivs_sdk_debug_req_t* req) {
    if (listEmpty(&c->links)) {
        ZVIVS_CORE_ERR("Container not ready!\n");
        return ZVIVS_VDS_EFAIL;
    }
    // Value 3 under cmd 2, sent by "pl time" and "general", concerns the host link alone, so the
    // other links and the header line are skipped.
    if (req->cmd == 2 && valueOf(req) == 3) return ZVIVS_SDK_HostLink_Debug(c->hostLink, req);
    ZVIVS_CORE_PRINT("Container:%s algCnt:%d linkThreadCnt:%d\n", c->name, (int)c->algCount,
                     (int)c->linkCount);
    int32_t ret = 0;
    for (ListNode* n = c->links.next; n != &c->links; n = n->next) {
        zvivs_sdk_baselink_obj_t* l = linkNodeOf(n)->link;
        ret = l->Debug(l, req);
    }
    return ret | ZVIVS_SDK_HostLink_Debug(c->hostLink, req);
}

// Walks the link list three times: a table row plus the link's own output, then the data flow
// section with the same request, then the camera section with a changed value. The links' return
// codes are not used; the result is 0 unless the container has no links.
int32_t ZVIVS_Container_DebugDrawPipeline(Container* c, const zvivs_sdk_debug_req_t* req) {
    if (listEmpty(&c->links)) {
        ZVIVS_CORE_ERR("Container not ready!\n");
        return ZVIVS_VDS_EFAIL;
    }
    ZVIVS_CORE_PRINT("Container:%s algCnt:%d linkThreadCnt:%d\n", c->name, (int)c->algCount,
                     (int)c->linkCount);
    for (ListNode* n = c->links.next; n != &c->links; n = n->next) {
        LinkNode* ln = linkNodeOf(n);
        ZVIVS_CORE_PRINT(
            "|  id|                                                            name|  link_m|  "
            "run_m|\n");
        ZVIVS_CORE_PRINT(
            "|----|----------------------------------------------------------------|--------|------"
            "-|\n");
        ZVIVS_CORE_PRINT("|%4d|%-64s|%-8s|0x%-5x|\n\n", (int)ln->link->link.linkId,
                         ln->link->link.name, ln->linkMode ? "Parallel" : "Single", ln->runFlags);
        ln->link->Debug(ln->link, req);
    }
    ZVIVS_CORE_RAW("|--%s \n", ZVIVS_SDK_HostLink_GetName(c->hostLink));
    ZVIVS_CORE_PRINT(
        "\n---------------------------------------DataFlow "
        "Start-----------------------------------\n");
    for (ListNode* n = c->links.next; n != &c->links; n = n->next)
        linkNodeOf(n)->link->Debug(linkNodeOf(n)->link, req);
    ZVIVS_CORE_RAW("|--%s \n", ZVIVS_SDK_HostLink_GetName(c->hostLink));
    ZVIVS_CORE_PRINT(
        "\n---------------------------------------DataFlow "
        "End-----------------------------------\n");
    ZVIVS_CORE_PRINT(
        "\n---------------------------------------Alg "
        "CamInfo-----------------------------------\n");
    // The camera pass needs another value, so it works on a copy and leaves the caller's request
    // as it was. The 5 goes straight to the links' Debug and never through
    // ZVIVS_SDK_Container_Debug, whose switch has no case for it. The variable has to outlive the
    // loop because the copy holds its address.
    zvivs_sdk_debug_req_t cam = *req;
    uint32_t five = 5;
    cam.param = &five;
    cam.paramLen = 4;
    for (ListNode* n = c->links.next; n != &c->links; n = n->next)
        linkNodeOf(n)->link->Debug(linkNodeOf(n)->link, &cam);
    ZVIVS_CORE_PRINT(
        "\n---------------------------------------Alg CamInfo "
        "End-----------------------------------\n");
    return 0;
}

// The redirect object lives until the function returns, so the banners and what the links print in
// between fall within its scope. dataPrinter and algPrinter are built the same way.
int32_t pipelinePrinter(const zvivs_sdk_debug_req_t* req) {
    StdoutRedirect r(req->path);
    ZVIVS_CORE_PRINT(
        "|-----------------------------------------------------Container Debug Start:pl df "
        "---------------------------------------------------------|\n");
    ZVIVS_CORE_PRINT(
        "Container cnt:%d,  container therad and data info,pls see : thread/que/msgq/... \n",
        (int)containerModule().count);
    int32_t ret =
        forContainers(req, [&](Container* c) { return ZVIVS_Container_DebugDrawPipeline(c, req); });
    ZVIVS_CORE_PRINT(
        "|-----------------------------------------------------Container Debug End:pl df "
        "------------------------------------------------------------|\n\n\n");
    return ret;
}

int32_t dataPrinter(const zvivs_sdk_debug_req_t* req) {
    StdoutRedirect r(req->path);
    ZVIVS_CORE_PRINT(
        "|-----------------------------------------------------Container ChlList Start:pl "
        "data---------------------------------------------------------|\n");
    int32_t ret =
        forContainers(req, [&](Container* c) { return ZVIVS_Container_DebugLink(c, req); });
    ZVIVS_CORE_PRINT(
        "|-----------------------------------------------------Container ChlList End:pl "
        "data------------------------------------------------------------|\n\n\n");
    return ret;
}

// Serves cmd 0, which switches timing on or off, and the values 2, 3 and 7 of cmd 2, which the
// links and the host link tell apart from the request itself.
int32_t cmdPrinter(const zvivs_sdk_debug_req_t* req) {
    // Submodule 2 marks a request from the "tracer en" command. It reaches the links without a
    // redirect and returns before the code that changes timeSwitch, so switching the tracer leaves
    // the timing setting alone.
    if (req->subModule == 2) {
        ZVIVS_CORE_PRINT(
            "-----------------------------------------------------Thread tracer Debug "
            "---------------------------------------------------------|\n");
        int32_t ret =
            forContainers(req, [&](Container* c) { return ZVIVS_Container_DebugLink(c, req); });
        ZVIVS_CORE_PRINT(
            "-----------------------------------------------------Thread tracer Debug "
            "End------------------------------------------------------------|\n");
        return ret;
    }
    StdoutRedirect r(req->path);
    ZVIVS_CORE_PRINT(
        "|-----------------------------------------------------Container Debug Start:pl "
        "cmd---------------------------------------------------------|\n");
    int32_t ret = forContainers(req, [&](Container* c) {
        int32_t x = ZVIVS_Container_DebugLink(c, req);
        // Only cmd 0 changes the switch; a print request passes through with it untouched. The
        // links have already seen the request when the flag is stored, and any non-zero value
        // counts as on, so 5 and 1 have the same effect.
        if (req->cmd == 0) __atomic_store_n(&c->timeSwitch, valueOf(req) != 0, __ATOMIC_RELEASE);
        return x;
    });
    ZVIVS_CORE_PRINT(
        "|-----------------------------------------------------Container Debug End:pl "
        "cmd------------------------------------------------------------|\n\n\n");
    return ret;
}

// Here object holds a link id cast to a pointer, not an ops pointer: "algdebug 12" arrives as
// (void*)12 and becomes algId 12, while -1 stands for all links.
int32_t algPrinter(const zvivs_sdk_debug_req_t* req) {
    StdoutRedirect r(req->path);
    ZVIVS_CORE_PRINT(
        "|-----------------------------------------------------Container Debug Start:alg debug "
        "---------------------------------------------------------|\n");
    int32_t algId = (int32_t)(intptr_t)req->object;
    // forContainers would treat the id as an address and dereference it, so it gets a copy with
    // object cleared and therefore visits the whole list. The links still receive a copy of the
    // original request, id included.
    zvivs_sdk_debug_req_t all = *req;
    all.object = nullptr;
    int32_t ret = forContainers(&all, [&](Container* c) {
        int32_t x = 0;
        zvivs_sdk_debug_req_t one = *req;
        if (algId == -1) {
            for (ListNode* n = c->links.next; n != &c->links; n = n->next)
                x = linkNodeOf(n)->link->Debug(linkNodeOf(n)->link, &one);
            return x;
        }
        // The id is looked up in each container separately. One that lacks it prints the message
        // and yields 0, and the walk goes on, so the message can appear even though another
        // container has the link.
        LinkNode* ln = ZVIVS_Container_FindLink(c, (uint32_t)algId);
        if (!ln) {
            ZVIVS_CORE_PRINT("alg id:%d is not exist\n", algId);
            return 0;
        }
        return ln->link->Debug(ln->link, &one);
    });
    ZVIVS_CORE_PRINT(
        "|-----------------------------------------------------Container Debug End:alg debug "
        "------------------------------------------------------------|\n\n\n");
    return ret;
}

// Builds a container request around one 32-bit value. param points to the local v, so handlers
// must read it before they return. With object left null the request goes to the whole container
// list.
int32_t request(uint32_t cmd, uint32_t value, const char* file, uint32_t subModule = 0,
                void* object = nullptr) {
    uint32_t v = value;
    zvivs_sdk_debug_req_t req;
    memset(&req, 0, sizeof(req));
    req.cmd = cmd;
    req.param = &v;
    req.paramLen = sizeof(v);
    req.module = 6;
    req.subModule = (int32_t)subModule;
    req.object = object;
    req.path = file;
    return ZVIVS_SDK_Container_Debug(&req);
}

// Sends a report request through ZVIVS_SDK_Debug instead of the container's own dispatcher.
// withValue decides whether param points to a zero integer or stays null.
int32_t osReport(int32_t module, int32_t sub, uint32_t cmd, const char* file, bool withValue) {
    int32_t v = 0;
    ZVIVS_SDK_DebugPrm p;
    memset(&p, 0, sizeof(p));
    p.cmd = cmd;
    p.module = module;
    p.subModule = sub;
    if (withValue) {
        p.param = &v;
        p.paramLen = sizeof(v);
    }
    p.path = file;
    return ZVIVS_SDK_Debug(&p);
}

// Base 0 accepts decimal, hex and octal: "10" gives 10, "0x10" gives 16 and "010" gives 8. On
// failure *out keeps its value, so callers preset their default and may ignore the result. A
// number too large for long is clamped by strtol and still returns true.
bool parseInt(const char* s, long* out) {
    char* end = nullptr;
    long v = strtol(s, &end, 0);
    // Trailing characters, as in "12a", leave *end non-zero. The empty string needs its own test,
    // because there end points at the terminator just as after a full parse.
    if (!s[0] || *end) return false;
    *out = v;
    return true;
}

// As in the other handlers, argv[0] is the command word itself, so argc 2 means one argument. The
// optional third word is the output path.
int32_t cmdMetabuf(int32_t argc, char** argv) {
    if (argc < 2) {
        ZVIVS_CORE_WARN("must be: metabuf print\n");
        return ZVIVS_VDS_EFAIL;
    }
    if (strcmp(argv[1], "print") != 0) {
        ZVIVS_CORE_WARN("only support: metabuf print\n");
        return ZVIVS_VDS_EFAIL;
    }
    ZVIVS_SDK_DebugPrm p;
    memset(&p, 0, sizeof(p));
    p.cmd = 2;
    p.path = argc >= 3 ? argv[2] : nullptr;
    return ZVIVS_SDK_Utils_MetaBufDebug_Debug(nullptr, &p);
}

int32_t plEnable(int32_t argc, char** argv) {
    if (argc != 3) {
        ZVIVS_CORE_WARN("Invalid argc:%d for en,argc must be 3\n", argc);
        return ZVIVS_VDS_EFAIL;
    }
    // A word that is no number leaves v at 0 and so switches timing off; any non-zero number is
    // sent as 1.
    long v = 0;
    parseInt(argv[2], &v);
    return request(0, (uint32_t)(v != 0), nullptr);
}

int32_t cmdPl(int32_t argc, char** argv) {
    if (argc < 2) {
        ZVIVS_CORE_WARN("Invalid argc:%d,must >=2\n", argc);
        return ZVIVS_VDS_EFAIL;
    }
    // For the printing subcommands the third word is a file. "en" and "time_inval" read the same
    // word as a number instead and do not pass it on as a path.
    const char* file = argc >= 3 ? argv[2] : nullptr;
    std::string w = argv[1];
    if (w == "en") return plEnable(argc, argv);
    if (w == "data") return request(2, 1, file);
    if (w == "cmd") return request(2, 2, file);
    if (w == "time") return request(2, 3, file);
    if (w == "time_inval") {
        if (argc != 3) {
            ZVIVS_CORE_WARN("Invalid argc:%d for en,argc must be 3\n", argc);
            return ZVIVS_VDS_EFAIL;
        }
        long n = 0;
        parseInt(argv[2], &n);
        // The first element is what valueOf sees, and 7 routes the request to cmdPrinter; the
        // second rides along for the links. "pl time_inval 500" sends {7, 500} with paramLen 8,
        // which is why request(), with its single value, is not used.
        int32_t pair[2] = {7, (int32_t)n};
        zvivs_sdk_debug_req_t req;
        memset(&req, 0, sizeof(req));
        req.cmd = 2;
        req.param = pair;
        req.paramLen = sizeof(pair);
        req.module = 6;
        return ZVIVS_SDK_Container_Debug(&req);
    }
    // A number goes through as the cmd 2 value, so "pl 3" does the same as "pl time". A value
    // without a case, such as 9, ends in the dispatcher's warning and returns 0.
    long sub = 0;
    if (!parseInt(argv[1], &sub)) sub = 0;  // a word that is no number draws the pipelines
    return request(2, (uint32_t)sub, file);
}

// The two values are kept in the process, where the links read them, instead of in its
// environment: setenv while other threads read the environment is not safe. The line logged
// says which variable took which value, as the links see it.
int32_t cmdAlg(int32_t argc, char** argv) {
    if (argc < 2) {
        ZVIVS_CORE_ERR("Invalid argc:%d! must >=2\n", argc);
        return ZVIVS_VDS_EFAIL;
    }
    long v = 0;
    parseInt(argv[1], &v);
    char file[512];
    uint32_t old = 0;
    // The current settings are fetched first because SetLogSettings replaces interval and file
    // together; the copy lets a command that names no file hand the old one back.
    ZVIVS_SDK_Container_GetLogSettings(&old, file, sizeof(file));
    // The value 1 means "on" and takes the interval from the next word: "alg 1 200" stores 200.
    // Any other positive number is itself the interval, so "alg 50" stores 50, while zero, a
    // negative number or an unreadable word stores 0.
    if (v == 1) {
        if (argc < 3) {
            ZVIVS_CORE_ERR("when en=1,argc must >= 3\n");
            return ZVIVS_VDS_EFAIL;
        }
        long iv = 0;
        // The upper bound matches the range GetLogSettings accepts from the environment, so both
        // sources give intervals from 0 to 0x7FFFFFFF.
        if (!parseInt(argv[2], &iv) || iv < 0 || iv > 0x7FFFFFFF) {
            ZVIVS_CORE_ERR("Invalid interval:%s\n", argv[2]);
            return ZVIVS_VDS_EFAIL;
        }
        // Without a fourth word the file stays what it was.
        ZVIVS_SDK_Container_SetLogSettings((uint32_t)iv, argc >= 4 ? argv[3] : file);
        ZVIVS_CORE_INFO("setenv %s=%s status:%d\n", "IVS_FRAMEWORK_LOG_INTERVAL", argv[2], 0);
        if (argc >= 4)
            ZVIVS_CORE_INFO("setenv %s=%s status:%d\n", "IVS_FRAMEWORK_LOG_FILE", argv[3], 0);
        return 0;
    }
    ZVIVS_SDK_Container_SetLogSettings(v > 0 ? (uint32_t)v : 0, file);
    ZVIVS_CORE_INFO("setenv %s=%s status:%d\n", "IVS_FRAMEWORK_LOG_INTERVAL", argv[1], 0);
    return 0;
}

// "start" switches timing on in the containers and then sends the value 3 request to the host
// links. Both branches return the result of that last request; the codes of the earlier steps are
// dropped.
int32_t cmdGeneral(int32_t argc, char** argv) {
    if (argc < 2) {
        ZVIVS_CORE_WARN("Invalid argc:%d must be >= 2\n", argc);
        return ZVIVS_VDS_EFAIL;
    }
    const char* file = argc >= 3 ? argv[2] : nullptr;
    if (strcmp(argv[1], "start") == 0) {
        request(0, 1, nullptr);
        return request(2, 3, file);
    }
    // The pipeline drawing and the two system reports run before timing is switched off, so they
    // are made while it is still in its running state. Moving the cmd 0 request up would change
    // that.
    if (strcmp(argv[1], "stop") == 0) {
        request(2, 0, file);
        osReport(1, 6, 2, file, false);
        osReport(2, 4, 2, file, true);
        request(0, 0, nullptr);
        return request(2, 3, file);
    }
    ZVIVS_CORE_WARN("Invalid cmd:%s\n", argv[1]);
    return ZVIVS_VDS_EFAIL;
}

int32_t cmdMcross(int32_t argc, char** argv) {
    StdoutRedirect r(argc >= 2 ? argv[1] : nullptr);
    ZVIVS_CORE_PRINT("Core Compiler Prefix: %s\n", "aarch64-linux-gnu-hi3519dv500-v1-");
    return 0;
}

// Runs the reports one after another, even when one fails. The codes are ORed, so 0 means that
// each step returned 0, while a non-zero result need not equal any single step's code.
int32_t cmdAll(int32_t argc, char** argv) {
    const char* file = argc >= 2 ? argv[1] : nullptr;
    int32_t ret = request(2, 0, file);
    ret |= request(2, 1, file);
    ret |= request(2, 2, file);
    ret |= osReport(1, 0, 2, file, false);
    ret |= osReport(2, 4, 2, file, true);
    ret |= osReport(5, 5, 2, file, false);
    // DumpMaps gets a path already mapped by cameraPath, while the steps above pass the word as
    // typed. The string is a named local so that c_str() stays valid during the call.
    std::string maps = file ? kv::cameraPath(file) : std::string();
    ret |= ZVIVS_SDK_Osa_System_DumpMaps(file ? maps.c_str() : nullptr);
    return ret;
}

int32_t cmdTracer(int32_t argc, char** argv) {
    if (argc < 2) {
        ZVIVS_CORE_WARN("Invalid argc:%d,must >=2\n", argc);
        return ZVIVS_VDS_EFAIL;
    }
    if (strcmp(argv[1], "en") == 0) {
        if (argc < 3) {
            ZVIVS_CORE_WARN("Invalid argc:%d ,must >=3\n", argc);
            return ZVIVS_VDS_EFAIL;
        }
        long v = 0;
        parseInt(argv[2], &v);
        uint32_t en = v != 0;
        {
            // Comparing and setting under one lock lets just one of two simultaneous commands make
            // the change. Repeating the current state is an error, which keeps a second Init or an
            // unmatched DeInit from being reached.
            PlainGuard g(&s_console.lock);
            if (en == s_console.tracerEn) {
                ZVIVS_CORE_ERR("Same en flag!\n");
                return ZVIVS_VDS_EFAIL;
            }
            s_console.tracerEn = en;
        }
        ZVIVS_CORE_ERR("ZVIVS_SDK_DebugCmd_Tracer subcmd:%d\n", (int)en);
        // The order mirrors itself: the tracer is initialised before the links are told to use it,
        // and the links are told to stop before it is torn down.
        if (en) {
            ZVIVS_CORE_ERR("ZVIVS_SDK_Utils_ThrTracer_Init\n");
            ZVIVS_SDK_Utils_ThrTracer_Init();
        }
        request(0, en, nullptr, 2);
        if (!en) {
            ZVIVS_SDK_Utils_ThrTracer_DeInit();
            ZVIVS_CORE_INFO("ZVIVS_SDK_Utils_ThrTracer_DeInit\n");
        }
        return 0;
    }
    if (argc != 2) {
        ZVIVS_CORE_ERR("Invalid argc:%d!,must be 2\n", argc);
        return ZVIVS_VDS_EFAIL;
    }
    {
        PlainGuard g(&s_console.lock);
        if (!s_console.tracerEn) {
            ZVIVS_CORE_ERR("Tracer enable is 0, nothing to report!\n");
            return ZVIVS_VDS_EFAIL;
        }
    }
    std::string path = kv::cameraPath(argv[1]);
    int32_t r = ZVIVS_SDK_Utils_ThrTracer_Report(path.c_str());
    // The reset follows whatever the report returned, so the next report starts from a fresh
    // state.
    ZVIVS_SDK_Utils_ThrTracer_Reset();
    return r;
}

int32_t cmdAlgDebug(int32_t argc, char** argv) {
    if (argc < 2) {
        ZVIVS_CORE_WARN("Invalid argc:%d,must >=2\n", argc);
        return ZVIVS_VDS_EFAIL;
    }
    if (strcmp(argv[1], "help") == 0) {
        ZVIVS_CORE_INFO(
            "algdebug all/algId [log_file]:print alg debug info;all:print all alg debug "
            "info;algId:print this alg's debug info\n");
        return 0;
    }
    // -1 is the marker for "all" and survives the trip through the object pointer back to int32_t
    // in algPrinter.
    long id = -1;
    if (strcmp(argv[1], "all") != 0) {
        // Ids run from 1 to 255, and hex works too: "0x10" is link 16. The lower bound also stops
        // a typed -1 from being taken as "all".
        if (!parseInt(argv[1], &id) || id <= 0 || id > 255) {
            ZVIVS_CORE_WARN("parameter is not valid!pls get help by cmd:'algdebug help'\n");
            return ZVIVS_VDS_EFAIL;
        }
    }
    return request(2, 6, argc >= 3 ? argv[2] : nullptr, 0, (void*)(intptr_t)id);
}

// Registration receives the address of each entry, so the table has static storage and is not
// built on the stack.
const ZVIVS_SDK_DebugCmd kCmds[] = {
    {"metabuf", cmdMetabuf}, {"pl", cmdPl},   {"alg", cmdAlg},       {"general", cmdGeneral},
    {"mcross", cmdMcross},   {"all", cmdAll}, {"tracer", cmdTracer}, {"algdebug", cmdAlgDebug},
};

}  // namespace

}  // namespace zvivs

using namespace zvivs;

extern "C" {

int32_t ZVIVS_SDK_Container_CmdInit(void) {
    for (const auto& c : kCmds) ZVIVS_CORE_ASSERT(ZVIVS_SDK_DebugCmdReg(&c) == 0);
    return 0;
}

// The commands are unregistered by name before the shared state is cleared.
int32_t ZVIVS_SDK_Container_CmdDeInit(void) {
    for (const auto& c : kCmds) ZVIVS_CORE_ASSERT(ZVIVS_SDK_DebugCmdUnReg(c.name) == 0);
    PlainGuard g(&s_console.lock);
    // Balances the Init of an earlier "tracer en 1" that was not switched off; with the flag at 0
    // the DeInit is skipped.
    if (s_console.tracerEn) ZVIVS_SDK_Utils_ThrTracer_DeInit();
    s_console.tracerEn = 0;
    // With this flag cleared, GetLogSettings goes back to the environment variables.
    s_console.logSet = 0;
    s_console.logInterval = 0;
    s_console.logFile[0] = 0;
    return 0;
}

// Routes by module, and the meaning of object depends on it: for module 3 it is a number cast to a
// pointer, for module 6 it is what ZVIVS_SDK_Container_Debug expects.
int32_t ZVIVS_SDK_Container_Debug_Wrap(const zvivs_sdk_debug_req_t* req) {
    ZVIVS_CORE_ASSERT(req != nullptr);
    if (req->module == 3) return ZVIVS_SDK_Link_Debug((uint32_t)(uintptr_t)req->object, req);
    if (req->module == 6) return ZVIVS_SDK_Container_Debug(req);
    ZVIVS_CORE_ERR("Invalid cmd:)x%x\n", req->cmd);
    return ZVIVS_VDS_EFAIL;
}

// Dispatches on cmd, and for cmd 2 on the first word of param. cmd 1 is accepted and does nothing.
// An unknown cmd fails, whereas an unknown value under cmd 2 only warns and returns 0.
int32_t ZVIVS_SDK_Container_Debug(const zvivs_sdk_debug_req_t* req) {
    ZVIVS_CORE_ASSERT(req != nullptr);
    switch (req->cmd) {
        case 0:
            return cmdPrinter(req);
        case 1:
            return 0;
        case 2:
            switch (valueOf(req)) {
                case 0:
                    return pipelinePrinter(req);
                case 1:
                    return dataPrinter(req);
                case 2:
                case 3:
                case 7:
                    return cmdPrinter(req);
                case 6:
                    return algPrinter(req);
                default:
                    ZVIVS_CORE_WARN("Invalid param\n");
                    return 0;
            }
        default:
            ZVIVS_CORE_ERR("Invalid cmd:0x%x\n", req->cmd);
            return ZVIVS_VDS_EFAIL;
    }
}

// Clears the items once, then lets each link add to the same structure in list order; the host
// link is not asked. A container without links yields all zeros. The caller has to keep the
// container and its links alive during the walk.
int32_t ZVIVS_SDK_Container_GetDebugTime(zvivs_sdk_container_ops_t* ops,
                                         zvivs_sdk_baselink_stat_items_t* items) {
    ZVIVS_CORE_ASSERT(ops != nullptr && ops->container != nullptr && items != nullptr);
    memset(items, 0, sizeof(*items));
    Container* c = static_cast<Container*>(ops->container);
    for (ListNode* n = c->links.next; n != &c->links; n = n->next) {
        zvivs_sdk_baselink_obj_t* l = linkNodeOf(n)->link;
        l->FillStatItems(l, items);
    }
    return 0;
}

// Either output may be null, and a cap of 0 skips the file. Both values are copied under one lock,
// so they come from the same SetLogSettings call and the caller never holds a pointer into the
// shared buffer.
void ZVIVS_SDK_Container_GetLogSettings(uint32_t* interval, char* file, uint32_t cap) {
    PlainGuard g(&s_console.lock);
    if (s_console.logSet) {
        if (interval) *interval = s_console.logInterval;
        if (file && cap) copyName(file, cap, s_console.logFile);
        return;
    }
    // Until the console sets them, the settings come from the environment.
    const char* iv = getenv("IVS_FRAMEWORK_LOG_INTERVAL");
    const char* f = getenv("IVS_FRAMEWORK_LOG_FILE");
    // Parsed more loosely than the console's numbers: base 10 and no check for trailing text, so
    // "12ab" gives 12 and "0x10" gives 0. Negative or too large values also end up as 0.
    long v = iv ? strtol(iv, nullptr, 10) : 0;
    if (interval) *interval = v > 0 && v <= 0x7FFFFFFF ? (uint32_t)v : 0;
    if (file && cap) copyName(file, cap, f ? f : "");
}

// Replaces both settings at once; a null file is stored as an empty name. From here on the
// environment is ignored until CmdDeInit clears logSet.
void ZVIVS_SDK_Container_SetLogSettings(uint32_t interval, const char* file) {
    PlainGuard g(&s_console.lock);
    s_console.logSet = 1;
    s_console.logInterval = interval;
    copyName(s_console.logFile, sizeof(s_console.logFile), file ? file : "");
}

}  // extern "C"
