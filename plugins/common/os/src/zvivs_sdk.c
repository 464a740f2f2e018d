/* Library bring-up and teardown, the platform bring-up, the debug commands and dispatchers. */
#include "plugins/common/os/zvivs_sdk.h"

#include <stdlib.h>

#include "plugins/common/os/src/zvu_alloc.h"
#include "plugins/common/os/src/zvu_internal.h"
#include "plugins/common/os/src/zvu_soc_mem.h"
#include "plugins/common/os/zvivs_osa.h"
#include "plugins/common/os/zvivs_utils_arena.h"
#include "plugins/common/os/zvivs_utils_cfg.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/common/os/zvivs_utils_rbtree.h"
#include "plugins/common/os/zvivs_utils_thrpool.h"

#pragma weak ZV_SDK_Init
#pragma weak ZV_SDK_DeInit

/* Brings the whole library up and down, keeps a registry of named debug commands and starts the
   platform SDK. Init and DeInit are counted: the first Init builds the modules, the command map
   and its lock, and the DeInit that brings the count to 0 takes them apart. A command line goes
   through the registry to a command, which usually fills a parameter block that the dispatchers
   route by module and sub-module number. The platform part has its own count, locks and
   configuration, independent of the library's state. */
typedef struct {
    /* 1 from the moment the map and lock exist until teardown clears the struct; registering and
       running commands is refused for other values. */
    int32_t state;
    int32_t version;
    char buildDate[128];
    char buildTime[128];
    /* Maps a heap copy of each command name to its function. The map's users here own those copies
       and must free them when an entry is erased. */
    ZVIVS_SDK_Utils_RbTreeHndl cmdMap;
    /* Guards lookups and changes in cmdMap as well as steps of refCnt. It exists only between Init
       and the last DeInit, so it can't guard bring-up itself. */
    ZVIVS_SDK_Osa_MutexHndl lock;
    uint32_t refCnt;
} SdkState;

static SdkState s_sdk;
/* Statically initialized so that it is usable before the library's own mutex module has started. */
static pthread_mutex_t s_initLock = PTHREAD_MUTEX_INITIALIZER;

/* Leaves the calling function at the first non-zero code, so later steps don't run. It releases
   nothing; don't use it while holding a lock. */
#define STEP(call, text)                                     \
    do {                                                     \
        int32_t _r = (call);                                 \
        if (_r != 0) {                                       \
            ZVU_ERR("%s return error! code:%d\n", text, _r); \
            return _r;                                       \
        }                                                    \
    } while (0)

/* ---- OS abstraction and utilities ---- */
int32_t ZVIVS_SDK_Osa_Init(void) {
    /* Memory comes up before the modules and is not taken down in ZVIVS_SDK_Osa_DeInit:
       ZVIVS_SDK_DeInit does that last. The calls sit inside ZVU_ASSERT, so that macro must
       evaluate its argument in every build. */
    ZVU_ASSERT(ZVIVS_SDK_Utils_Mem_Init() == 0);
    ZVU_ASSERT(ZVIVS_SDK_Osa_MutexInit() == 0);
    ZVU_ASSERT(ZVIVS_SDK_Osa_MsgQInit() == 0);
    ZVU_ASSERT(ZVIVS_SDK_Osa_MbxInit() == 0);
    ZVU_ASSERT(ZVIVS_SDK_Osa_SemInit() == 0);
    ZVU_ASSERT(ZVIVS_SDK_Osa_ThrInit() == 0);
    ZVU_ASSERT(ZVIVS_SDK_Osa_TskInit() == 0);
    ZVU_ASSERT(ZVIVS_SDK_Osa_QueInit() == 0);
    ZVU_ASSERT(ZVIVS_SDK_Osa_QuePriInit() == 0);
    ZVU_ASSERT(ZVIVS_SDK_Osa_TimeInit() == 0);
    ZVU_REPORT("(%s): Init Done !!!\n", __func__);
    return 0;
}

int32_t ZVIVS_SDK_Osa_DeInit(void) {
    STEP(ZVIVS_SDK_Osa_ThrDeInit(), "ZVIVS_SDK_Osa_ThrDeInit()");
    STEP(ZVIVS_SDK_Osa_TskDeInit(), "ZVIVS_SDK_Osa_TskDeInit()");
    STEP(ZVIVS_SDK_Osa_SemDeInit(), "ZVIVS_SDK_Osa_SemDeInit()");
    STEP(ZVIVS_SDK_Osa_QueDeInit(), "ZVIVS_SDK_Osa_QueDeInit()");
    STEP(ZVIVS_SDK_Osa_QuePriDeInit(), "ZVIVS_SDK_Osa_QuePriDeInit()");
    STEP(ZVIVS_SDK_Osa_MsgQDeInit(), "ZVIVS_SDK_Osa_MsgQDeInit()");
    STEP(ZVIVS_SDK_Osa_MbxDeInit(), "ZVIVS_SDK_Osa_MbxDeInit()");
    STEP(ZVIVS_SDK_Osa_TimeDeInit(), "ZVIVS_SDK_Osa_TimeDeInit()");
    /* Mutexes go down last of the modules here, mirroring their place as the first module after
       memory in ZVIVS_SDK_Osa_Init. */
    STEP(ZVIVS_SDK_Osa_MutexDeInit(), "ZVIVS_SDK_Osa_MutexDeInit()");
    return 0;
}

int32_t ZVIVS_SDK_Utils_Init(void) {
    ZVU_ASSERT(ZVIVS_SDK_Utils_LogInit() == 0);
    ZVU_ASSERT(ZVIVS_SDK_Utils_BitBufInit() == 0);
    ZVU_ASSERT(ZVIVS_SDK_Utils_ThrPoolInit() == 0);
    ZVU_ASSERT(ZVIVS_SDK_Utils_RbTreeInit() == 0);
    ZVU_ASSERT(ZVIVS_SDK_Utils_ConsoleInit() == 0);
    ZVU_ASSERT(ZVIVS_SDK_Utils_VppInit() == 0);
    ZVU_ASSERT(ZVIVS_SDK_Utils_RingBufferInit() == 0);
    ZVU_ASSERT(ZVIVS_SDK_Utils_VioInit() == 0);
    ZVU_ASSERT(ZVIVS_SDK_Utils_Arena_Init() == 0);
    ZVU_ASSERT(ZVIVS_SDK_Utils_ArenaPool_Init() == 0);
    ZVU_INFO(" Init Done !!!\n");
    return 0;
}

int32_t ZVIVS_SDK_Utils_DeInit(void) {
    STEP(ZVIVS_SDK_Utils_BitBufDeInit(), "ZVIVS_SDK_Utils_BitBufDeInit()");
    STEP(ZVIVS_SDK_Utils_ThrPoolDeInit(), "ZVIVS_SDK_Utils_ThrPoolDeInit()");
    STEP(ZVIVS_SDK_Utils_RbTreeDeInit(), "ZVIVS_SDK_Utils_RbTreeDeInit()");
    STEP(ZVIVS_SDK_Utils_VppDeInit(), "ZVIVS_SDK_Utils_VppDeInit()");
    STEP(ZVIVS_SDK_Utils_RingBufferDeInit(), "ZVIVS_SDK_Utils_RingBufferDeInit()");
    STEP(ZVIVS_SDK_Utils_LogDeInit(), "ZVIVS_SDK_Utils_LogDeInit()");
    /* The result is held back instead of going through STEP, so a failure here still lets both
       arena modules shut down before it is returned. */
    int32_t vio = ZVIVS_SDK_Utils_VioDeInit();
    STEP(ZVIVS_SDK_Utils_Arena_DeInit(), "ZVIVS_SDK_Utils_Arena_DeInit()");
    STEP(ZVIVS_SDK_Utils_ArenaPool_DeInit(), "ZVIVS_SDK_Utils_ArenaPool_DeInit()");
    return vio;
}

/* ---- reports ---- */
int32_t ZVIVS_SDK_Osa_Debug(const ZVIVS_SDK_DebugPrm* prm) {
    ZVU_ASSERT(prm != NULL);
    void* obj = prm->object;
    switch (prm->subModule) {
        case 0:
            ZVIVS_SDK_Osa_ThrDebug(obj, prm);
            ZVIVS_SDK_Osa_SemDebug(obj, prm);
            ZVIVS_SDK_Osa_MsgQDebug(obj, prm);
            ZVIVS_SDK_Osa_MutexDebug(obj, prm);
            ZVIVS_SDK_Osa_QueDebug(obj, prm);
            ZVIVS_SDK_Utils_ThrPoolDebug(obj, prm);
            break;
        case 1:
            ZVIVS_SDK_Osa_MsgQDebug(obj, prm);
            break;
        case 3:
            ZVIVS_SDK_Osa_QueDebug(obj, prm);
            break;
        case 4:
            ZVIVS_SDK_Osa_SemDebug(obj, prm);
            break;
        case 5:
            ZVIVS_SDK_Osa_MutexDebug(obj, prm);
            break;
        case 6:
            ZVIVS_SDK_Osa_ThrDebug(obj, prm);
            break;
        case 11:
            ZVIVS_SDK_Utils_ThrPoolDebug(obj, prm);
            break;
        default:
            ZVU_ERR("Invalid Osa Module:%d\n", prm->subModule);
            break;
    }
    return 0;
}

int32_t ZVIVS_SDK_Utils_Debug(const ZVIVS_SDK_DebugPrm* prm) {
    ZVU_ASSERT(prm != NULL);
    void* obj = prm->object;
    switch (prm->subModule) {
        case 0:
            ZVIVS_SDK_Utils_BitBufDebug(obj, prm);
            ZVIVS_SDK_Utils_ThrPoolDebug(obj, prm);
            ZVIVS_SDK_Utils_Mem_Debug(obj, prm);
            /* For the group report the caller sees just this last result; the three before it are
               ignored. */
            return ZVIVS_SDK_Utils_RbTreeDebug(obj, prm);
        case 1:
            /* Accepted without printing a report, so it doesn't fall into the invalid-module
               error. */
            return 0;
        case 2:
            return ZVIVS_SDK_Utils_BitBufDebug(obj, prm);
        case 4:
            return ZVIVS_SDK_Utils_Mem_Debug(obj, prm);
        case 5:
            return ZVIVS_SDK_Utils_ThrPoolDebug(obj, prm);
        case 6:
            return ZVIVS_SDK_Utils_RbTreeDebug(obj, prm);
        case 8:
            return ZVIVS_SDK_Utils_Arena_Debug(obj, prm);
        case 9:
            return ZVIVS_SDK_Utils_ArenaPool_Debug(obj, prm);
        default:
            ZVU_ERR("Invalid Utils module:%d\n", prm->subModule);
            return ZVIVS_SDK_FAIL;
    }
}

int32_t ZVIVS_SDK_Debug(const ZVIVS_SDK_DebugPrm* prm) {
    ZVU_ASSERT(prm != NULL);
    switch (prm->module) {
        case 0:
            /* Both dispatchers get the same sub-module number, which they read differently: 6
               prints threads in the first and red-black trees in the second. The second one's
               result is returned. */
            ZVIVS_SDK_Osa_Debug(prm);
            return ZVIVS_SDK_Utils_Debug(prm);
        case 1:
            return ZVIVS_SDK_Osa_Debug(prm);
        case 2:
            return ZVIVS_SDK_Utils_Debug(prm);
        case 5:
            return ZVIVS_SDK_Osa_System_Debug(prm);
        default:
            ZVU_ERR("Invalid cmd:)x%x\n", prm->cmd);
            return ZVIVS_SDK_FAIL;
    }
}

/* ---- debug-command registry ---- */
static ZVIVS_SDK_DebugFunc cmd_lookup(const char* name) {
    ZVIVS_SDK_DebugFunc f = NULL;
    ZVIVS_SDK_Osa_MutexLock(s_sdk.lock);
    for (ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFirst(s_sdk.cmdMap); n;
         n = ZVIVS_SDK_Utils_RbTreeNext(s_sdk.cmdMap, n))
        if (strncmp((const char*)n->key, name, 32) == 0) {
            f = (ZVIVS_SDK_DebugFunc)n->value;
            break;
        }
    ZVIVS_SDK_Osa_MutexUnlock(s_sdk.lock);
    return f;
}

/* Adds a command under a private copy of its name, so the caller's struct needn't outlive the
   call. Binding the same function again succeeds without a second entry; a different function
   under a taken name is refused and the first one stays. */
int32_t ZVIVS_SDK_DebugCmdReg(const ZVIVS_SDK_DebugCmd* cmd) {
    if (s_sdk.state != 1) {
        ZVU_ERR("Call ZVIVS_SDK_Init first!\n");
        return ZVIVS_SDK_FAIL;
    }
    if (!cmd || cmd->name[0] == '\0' || !cmd->func) {
        ZVU_WARN("Invalid cmd:%s func:%p\n", cmd ? cmd->name : "",
                 cmd ? (void*)(uintptr_t)cmd->func : NULL);
        return ZVIVS_SDK_FAIL;
    }
    char name[33];
    /* Cuts the name to 32 characters plus the terminator, the same length that lookups compare. A
       40-character name is stored as its first 32 and is still found by its full form. */
    snprintf(name, sizeof(name), "%.32s", cmd->name);
    ZVIVS_SDK_DebugFunc bound = cmd_lookup(name);
    /* cmd->func was checked above, so an unbound name, which gives NULL, can't be taken for a
       match here. */
    if (bound == cmd->func) {
        ZVU_WARN(" cmd:%s already bind to func:%p\n", name, (void*)(uintptr_t)bound);
        return 0;
    }
    if (bound) {
        ZVU_WARN(" cmd:%s already bind to func:%p and not same to the reging func: %p!\n", name,
                 (void*)(uintptr_t)bound, (void*)(uintptr_t)cmd->func);
        return ZVIVS_SDK_FAIL;
    }
    ZVIVS_SDK_Osa_MutexLock(s_sdk.lock);
    size_t len = strlen(name);
    char* copy = ZVIVS_SDK_MemCalloc(len + 1);
    ZVU_ASSERT(copy != NULL);
    /* Copies the characters without the terminator; the extra zeroed byte of the allocation
       supplies it. */
    memcpy(copy, name, len);
    ZVU_ASSERT(ZVIVS_SDK_Utils_RbTreeInsert(s_sdk.cmdMap, (uintptr_t)copy, (uintptr_t)cmd->func) ==
               0);
    ZVIVS_SDK_Osa_MutexUnlock(s_sdk.lock);
    ZVU_WARN("Reg debug cmd:%s --> func:%p\n", name, (void*)(uintptr_t)cmd->func);
    return 0;
}

int32_t ZVIVS_SDK_DebugCmdUnReg(const char* name) {
    if (s_sdk.state != 1) {
        ZVU_ERR("Call ZVIVS_SDK_Init first!\n");
        return ZVIVS_SDK_FAIL;
    }
    if (!name || name[0] == '\0') {
        ZVU_WARN("Invalid debug name:%s \n", name ? name : "");
        return ZVIVS_SDK_FAIL;
    }
    /* Checked up front so that an unknown name gets its own warning and a failure code, as the
       loop below would end silently without a match. */
    if (!cmd_lookup(name)) {
        ZVU_WARN(" cmd:%s need reg before unreg!\n", name);
        return ZVIVS_SDK_FAIL;
    }
    ZVIVS_SDK_Osa_MutexLock(s_sdk.lock);
    for (ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFirst(s_sdk.cmdMap); n;
         n = ZVIVS_SDK_Utils_RbTreeNext(s_sdk.cmdMap, n))
        if (strncmp((const char*)n->key, name, 32) == 0) {
            /* The key pointer is saved because the node may not be used after the erase, and the
               text is freed only once the tree no longer refers to it. */
            char* copy = (char*)n->key;
            ZVU_ASSERT(ZVIVS_SDK_Utils_RbTreeErase(s_sdk.cmdMap, n) == 0);
            ZVIVS_SDK_MemFree(copy);
            /* Needed for more than speed: the loop step would read the node that was just erased. */
            break;
        }
    ZVIVS_SDK_Osa_MutexUnlock(s_sdk.lock);
    ZVU_WARN(" unreg cmd of %s!\n", name);
    return 0;
}

static int32_t ZVIVS_SDK_DebugCmdHelp(const char* path) {
    /* Printed before the redirection starts, so the file's name still shows on the current output
       while the text below goes to the file. */
    printf("logfile:%s\n", path ? path : "(null)");
    ZvuRedirect r;
    zvu_redirect_begin(&r, path);
    printf("please enter(Compiled @ %s %s svn:%d)\n", s_sdk.buildDate, s_sdk.buildTime,
           s_sdk.version);
    static const char* const lines[] = {
        " help     [log_file]",
        " thread   [log_file]            : thread   info ",
        " thread cfg <type> <tid> <data> : config thread, if <type> is 'cpu', can set thread's cpu "
        "affinity, "
        "<data> means cpuid; if <type> is 'pri', can set thread's priority, <data> means "
        "priority.<tid> is thread id",
        " que      [log_file]            : data que info",
        " msgq     [log_file]            : msg  que info",
        " mutex    [log_file]            : about lock",
        " mem      [log_file]            : mem malloc/free info",
        " membt    [log_file]            : print backtrace of malloc",
        " sys      [log_file]            : show system info",
        " loglevel <level_value>         : 8(dbg) 4(info) 2(warn) 1(err), used by bit or, `-1` "
        "print all, `0` print nothing ",
        " maps     [log_file]            : show map of mem info",
        "Suppored cmd list:",
    };
    for (size_t i = 0; i < sizeof(lines) / sizeof(lines[0]); ++i) printf("%s\n", lines[i]);
    /* The list of registered names is skipped when no lock exists, since the map can't be walked
       without it. */
    if (s_sdk.lock) {
        ZVIVS_SDK_Osa_MutexLock(s_sdk.lock);
        int idx = 0;
        for (ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFirst(s_sdk.cmdMap); n;
             n = ZVIVS_SDK_Utils_RbTreeNext(s_sdk.cmdMap, n))
            printf("Cmd_%2d: %s \n", idx++, (const char*)n->key);
        ZVIVS_SDK_Osa_MutexUnlock(s_sdk.lock);
    }
    zvu_redirect_end(&r);
    return 0;
}

/* Runs one command line, with argv[0] as the command name and the rest left to the command. An
   unknown name prints the help, into the file named by argv[1] if there is one, and still returns
   a failure. */
int32_t ZVIVS_SDK_DebugRt(int32_t argc, char** argv) {
    if (argc < 1 || !argv || !argv[0]) return ZVIVS_SDK_FAIL;
    ZVU_INFO("Cmd:");
    for (int32_t i = 0; i < argc; ++i) printf(" %s ", argv[i] ? argv[i] : "");
    printf("\n");
    if (s_sdk.state != 1) {
        ZVU_ERR("Call ZVIVS_SDK_Init first!\n");
        return ZVIVS_SDK_FAIL;
    }
    ZVIVS_SDK_DebugFunc f = cmd_lookup(argv[0]);
    if (f) {
        ZVU_WARN(" Get cmd:%s func:%p\n", argv[0], (void*)(uintptr_t)f);
        /* Called with no registry lock held; the help command takes that lock itself in order to
           list the names. */
        return f(argc, argv);
    }
    ZVU_WARN("invalid cmd!\n");
    ZVIVS_SDK_DebugCmdHelp(argc >= 2 ? argv[1] : NULL);
    return ZVIVS_SDK_FAIL;
}

/* Builds a zeroed parameter block for the simple report commands, so object stays NULL, and sends
   it to the dispatcher. The word after the command, if given, becomes the output path. param may
   point to a local of the caller, which lives long enough for this direct call. */
static int32_t report(int32_t module, int32_t sub, uint32_t cmd, int32_t* param, int32_t paramLen,
                      int argc, char** argv) {
    ZVIVS_SDK_DebugPrm prm;
    memset(&prm, 0, sizeof(prm));
    prm.module = module;
    prm.subModule = sub;
    prm.cmd = cmd;
    prm.param = param;
    prm.paramLen = paramLen;
    prm.path = argc >= 2 ? argv[1] : NULL;
    return ZVIVS_SDK_Debug(&prm);
}

static int parse_int(const char* s, int32_t* out) {
    char* end = NULL;
    long v = strtol(s, &end, 10);
    /* The whole string must be a number: "12" passes, while "12a" and the empty string fail and
       leave *out untouched. */
    if (!s[0] || *end != '\0') return ZVIVS_SDK_FAIL;
    *out = (int32_t)v;
    return 0;
}

/* With one or two words it prints the thread report, the second word being the output path. With
   five words starting "thread cfg" it changes one thread. Other shapes, an unknown type or a bad
   number print the help and fail. */
static int32_t cmd_thread(int32_t argc, char** argv) {
    if (argc == 1 || argc == 2) return report(1, 6, 2, NULL, 0, argc, argv);
    if (argc == 5 && strcmp(argv[1], "cfg") == 0) {
        int32_t kind;
        if (strcmp(argv[2], "pri") == 0)
            kind = 0;
        else if (strcmp(argv[2], "cpu") == 0)
            kind = 1;
        else
            kind = -1;
        int32_t tid = 0, data = 0;
        if (kind >= 0 && parse_int(argv[3], &tid) == 0 && parse_int(argv[4], &data) == 0) {
            /* "thread cfg cpu 1234 2" gives {1, 2} here and 1234 in tid; the thread id travels
               through object, apart from the type and value pair. */
            int32_t arg[2] = {kind, data};
            ZVIVS_SDK_DebugPrm prm;
            memset(&prm, 0, sizeof(prm));
            prm.module = 1;
            prm.subModule = 6;
            prm.cmd = 3;
            prm.param = arg;
            prm.paramLen = 2;
            prm.object = &tid;
            return ZVIVS_SDK_Debug(&prm);
        }
    }
    ZVIVS_SDK_DebugCmdHelp(NULL);
    return ZVIVS_SDK_FAIL;
}

static int32_t cmd_que(int32_t argc, char** argv) {
    return report(1, 3, 2, NULL, 0, argc, argv);
}
static int32_t cmd_msgq(int32_t argc, char** argv) {
    return report(1, 1, 2, NULL, 0, argc, argv);
}
static int32_t cmd_mutex(int32_t argc, char** argv) {
    return report(1, 5, 2, NULL, 0, argc, argv);
}
static int32_t cmd_mem(int32_t argc, char** argv) {
    int32_t what = 0;
    /* Shares its target with cmd_membt; the 0 or 1 in the parameter tells the two listings apart. */
    return report(2, 4, 2, &what, 4, argc, argv);
}
static int32_t cmd_threadpool(int32_t argc, char** argv) {
    /* Goes through the OS group as sub-module 11, although the utilities group reaches the same
       thread pool report as 5. */
    return report(1, 11, 2, NULL, 0, argc, argv);
}
static int32_t cmd_arena(int32_t argc, char** argv) {
    return report(2, 8, 3, NULL, 0, argc, argv);
}
static int32_t cmd_arenapool(int32_t argc, char** argv) {
    return report(2, 9, 0, NULL, 0, argc, argv);
}
static int32_t cmd_membt(int32_t argc, char** argv) {
    int32_t what = 1;
    return report(2, 4, 2, &what, 4, argc, argv);
}
static int32_t cmd_sys(int32_t argc, char** argv) {
    /* Module 5 is handed straight to the system report; ZVIVS_SDK_Debug doesn't look at the
       sub-module for it. */
    return report(5, 5, 2, NULL, 0, argc, argv);
}

static int32_t ZVIVS_SDK_DebugCmd_LogLevel(int32_t argc, char** argv) {
    if (argc <= 1) {
        ZVU_ERR("argc[%d] must be 2!\n", argc);
        return ZVIVS_SDK_FAIL;
    }
    /* Read as decimal bits: 6 is 4 + 2, info and warn, and -1 sets all 32 bits. Text that doesn't
       start with a number gives 0, which turns printing off. */
    uint32_t mask = (uint32_t)strtol(argv[1], NULL, 10);
    printf("setloglevel to:0x%x\n", mask);
    ZVIVS_SDK_Utils_LogCtrl ctrl = {1, &mask};
    return ZVIVS_SDK_Utils_Log2File_init(&ctrl);
}

static int32_t cmd_help(int32_t argc, char** argv) {
    return ZVIVS_SDK_DebugCmdHelp(argc >= 2 ? argv[1] : NULL);
}

/* Registered on each bring-up. A new entry shows up in the help's closing list by itself, as
   threadpool and arena do, but the descriptive lines there are fixed text and need their own edit. */
static const ZVIVS_SDK_DebugCmd s_builtins[] = {
    {"thread", cmd_thread},
    {"que", cmd_que},
    {"msgq", cmd_msgq},
    {"mutex", cmd_mutex},
    {"mem", cmd_mem},
    {"threadpool", cmd_threadpool},
    {"arena", cmd_arena},
    {"arenapool", cmd_arenapool},
    {"membt", cmd_membt},
    {"sys", cmd_sys},
    {"loglevel", ZVIVS_SDK_DebugCmd_LogLevel},
    {"maps", ZVIVS_SDK_DebugCmd_Maps},
    {"help", cmd_help},
};

/* Goes through the public registration call, so state must already be 1; stops at the first
   command that is refused. */
static int32_t ZVIVS_SDK_DebugCmdInit(void) {
    for (size_t i = 0; i < sizeof(s_builtins) / sizeof(s_builtins[0]); ++i)
        if (ZVIVS_SDK_DebugCmdReg(&s_builtins[i]) != 0) return ZVIVS_SDK_FAIL;
    return 0;
}

static int32_t ZVIVS_SDK_DebugCmdUnInit(void) {
    ZVIVS_SDK_Utils_RbTreeNode* n;
    /* Takes the first node again on each turn instead of stepping on, because the current node is
       gone after its erase. An empty map ends the loop at once. */
    while ((n = ZVIVS_SDK_Utils_RbTreeFirst(s_sdk.cmdMap)) != NULL) {
        char* copy = (char*)n->key;
        ZVIVS_SDK_Utils_RbTreeErase(s_sdk.cmdMap, n);
        ZVIVS_SDK_MemFree(copy);
    }
    int32_t ret = ZVIVS_SDK_Utils_RbTreeDelete(s_sdk.cmdMap);
    ZVU_ASSERT(ret == 0);
    s_sdk.cmdMap = NULL;
    return ret;
}

/* ---- bring-up and teardown ---- */
static void ZVIVS_SDK_Init_Counter(void) {
    if (s_sdk.refCnt != 0)
        ZVU_WARN("Make Sure Num of Call ZVIVS_SDK_Init == ZVIVS_SDK_DeInit to release all mem!\n");
}

/* The exit check is tied to this library's own image: it runs when the library is unloaded, or at
 * process exit while it is still loaded. A plain atexit may bind to a host's interposed atexit that
 * forgets the owner, and would then call into the unloaded library at exit. */
extern void* __dso_handle __attribute__((visibility("hidden")));
extern int __cxa_atexit(void (*fn)(void*), void* arg, void* dso);

/* Fits the void* signature that __cxa_atexit requires; the argument carries nothing. */
static void ZVIVS_SDK_Init_CounterAtUnload(void* unused) {
    (void)unused;
    ZVIVS_SDK_Init_Counter();
}

static int32_t ZVIVS_SDK_Init_RegisterCounter(void) {
    /* Under s_initLock: once per load of the library. A host that brings the library up and down
     * with every channel would otherwise add one more exit handler at each cycle, for as long as
     * the process runs, and repeat the warning at exit as often. */
    static int s_registered;
    /* The flag lives outside s_sdk on purpose of lifetime: ZVIVS_SDK_DeInit zeroes that struct,
       and a flag in it would be lost on every cycle. */
    if (s_registered) return 0;
    /* On failure the flag stays 0, so the next full bring-up tries again. */
    if (__cxa_atexit(ZVIVS_SDK_Init_CounterAtUnload, NULL, &__dso_handle) != 0)
        return ZVIVS_SDK_FAIL;
    s_registered = 1;
    return 0;
}

/* The first call does the full bring-up under s_initLock; a call that finds state 1 just adds a
   reference. Each successful call needs its own ZVIVS_SDK_DeInit. */
int32_t ZVIVS_SDK_Init(void) {
    pthread_mutex_lock(&s_initLock);
    if (s_sdk.state == 1) {
        ZVIVS_SDK_Osa_MutexLock(s_sdk.lock);
        uint32_t cnt = ++s_sdk.refCnt;
        ZVIVS_SDK_Osa_MutexUnlock(s_sdk.lock);
        ZVU_INFO("Module refCnt:%d\n", (int)cnt);
        pthread_mutex_unlock(&s_initLock);
        return 0;
    }
    /* A failed registration isn't fatal: it costs the exit warning and nothing else, so bring-up
       goes on. */
    if (ZVIVS_SDK_Init_RegisterCounter() == 0)
        ZVU_INFO("Register init and deinit check function success!\n");
    /* The OS modules come before the utilities, and both before the map and mutex created below,
       which belong to them. */
    ZVU_ASSERT(ZVIVS_SDK_Osa_Init() == 0);
    ZVU_ASSERT(ZVIVS_SDK_Utils_Init() == 0);
    ZVIVS_SDK_Utils_RbTreePrm tp;
    memset(&tp, 0, sizeof(tp));
    tp.flag = 1;
    zvu_copy_name(tp.name, "core_cmdmap");
    ZVU_ASSERT(ZVIVS_SDK_Utils_RbTreeCreate(&s_sdk.cmdMap, &tp) == 0);
    ZVIVS_SDK_Osa_MutexAttr ma;
    memset(&ma, 0, sizeof(ma));
    zvu_copy_name(ma.name, "core_mutex");
    ZVU_ASSERT(ZVIVS_SDK_Osa_MutexCreate(&s_sdk.lock, &ma) == 0);
    /* Must follow the creation of the map and lock and come before the built-ins, since
       ZVIVS_SDK_DebugCmdReg refuses to work in any other state. */
    s_sdk.state = 1;
    ZVU_ASSERT(ZVIVS_SDK_DebugCmdInit() == 0);
    s_sdk.version = ZVU_SVN;
    zvu_copy_name(s_sdk.buildDate, zvu_build_date());
    zvu_copy_name(s_sdk.buildTime, zvu_build_time());
    s_sdk.refCnt = 1;
    ZVU_INFO("Moduel inited!\n");
    ZVU_INFO("Version:%d Compiled at: %s %s\n", s_sdk.version, s_sdk.buildDate, s_sdk.buildTime);
    /* Taken after the map, the lock and the built-in commands have been allocated, so the
       library's own memory is already in place at this point. */
    ZVIVS_SDK_Utils_Mem_TakeCoreBaseline();
    ZVU_ASSERT(ZVIVS_SDK_Utils_Mem_Postinit() == 0);
    pthread_mutex_unlock(&s_initLock);
    return 0;
}

/* Unlike STEP, it treats only negative codes as errors, and it unlocks s_initLock before leaving;
   use it only where that lock is held. */
#define DOWN_STEP(call, text)                                \
    do {                                                     \
        int32_t _r = (call);                                 \
        if (_r < 0) {                                        \
            ZVU_ERR("%s return error! code:%d\n", text, _r); \
            pthread_mutex_unlock(&s_initLock);               \
            return ZVIVS_SDK_FAIL;                           \
        }                                                    \
    } while (0)

int32_t ZVIVS_SDK_DeInit(void) {
    /* Tested before the lock is touched, because s_sdk.lock is NULL while the library is down. A
       surplus call warns and returns 0. */
    if (s_sdk.refCnt == 0) {
        ZVU_WARN("Call Num of ZVIVS_SDK_DeInit > ZVIVS_SDK_DeInit\n");
        return 0;
    }
    ZVIVS_SDK_Osa_MutexLock(s_sdk.lock);
    uint32_t cnt = --s_sdk.refCnt;
    ZVIVS_SDK_Osa_MutexUnlock(s_sdk.lock);
    /* After two Init calls the first DeInit leaves 1 and returns here; the second reaches 0 and
       goes on to the teardown. */
    if (cnt > 0) {
        ZVU_WARN("pModule->refCnt:%u\n", cnt);
        return 0;
    }
    pthread_mutex_lock(&s_initLock);
    DOWN_STEP(ZVIVS_SDK_Utils_Mem_PreDeinit(), "ZVIVS_SDK_Utils_Mem_PreDeinit()");
    /* Comes before the registry and lock are freed, so the library's own memory is still held, as
       it was when the baseline was taken. */
    ZVIVS_SDK_Utils_Mem_TakeAppDelta();
    /* Needs the red-black tree module and the allocator, so it precedes the shutdown of both. */
    DOWN_STEP(ZVIVS_SDK_DebugCmdUnInit(), "ZVIVS_SDK_DebugCmdUnInit()");
    DOWN_STEP(ZVIVS_SDK_Osa_MutexDelete(s_sdk.lock), "ZVIVS_SDK_Osa_MutexDelete(pModule->lock)");
    s_sdk.lock = NULL;
    DOWN_STEP(ZVIVS_SDK_Utils_DeInit(), "ZVIVS_SDK_Utils_DeInit()");
    DOWN_STEP(ZVIVS_SDK_Osa_DeInit(), "ZVIVS_SDK_Osa_DeInit()");
    /* Memory goes down last because the steps above still free through it. */
    DOWN_STEP(ZVIVS_SDK_Utils_Mem_DeInit(), "ZVIVS_SDK_Utils_Mem_DeInit()");
    /* Also clears state and refCnt, which makes the next ZVIVS_SDK_Init a full bring-up. */
    memset(&s_sdk, 0, sizeof(s_sdk));
    pthread_mutex_unlock(&s_initLock);
    return 0;
}

/* ---- platform ---- */
typedef struct {
    int32_t inited;
    int32_t refCnt;
    pthread_mutex_t cntLock;
    ZVIVS_SDK_Utils_CfgHndl cfg;
    int32_t workSize[2];
} PlatState;

static PlatState s_plat;
/* Kept outside PlatState, which is zeroed on both start and stop; a lock in there would be wiped
   while held. */
static pthread_mutex_t s_platLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_mutex_t s_cfgRootLock = PTHREAD_MUTEX_INITIALIZER;
/* Separate from the platform state as well, so the directory can be set before the platform starts
   and survives its stop. */
static char s_cfgRoot[512];

/* Gives 0 when there is no configuration or the read fails, which callers can't tell from a stored
   0. */
static int32_t cfg_int(const char* key) {
    if (!s_plat.cfg) return 0;
    ZVIVS_SDK_Utils_CfgItem item;
    memset(&item, 0, sizeof(item));
    item.section = "3516dv500";
    item.key = key;
    item.type = ZVIVS_SDK_UTILS_CFG_INT;
    return ZVIVS_SDK_Utils_Cfg_Get(s_plat.cfg, &item) == 0 ? item.value.i32 : 0;
}

/* Takes both sizes from the configuration file's section; without a file both are 0. */
static void plat_wkspace_env_parser(void) {
    s_plat.workSize[0] = cfg_int("work_size");
    s_plat.workSize[1] = cfg_int("work_size_npu1");
    ZVU_WARN("sd3403 init worksize: %d\n", s_plat.workSize[0]);
}

/* Starts the platform SDK once and counts further calls. Those ignore cfgFile, so the
   configuration of the first successful call stays in force. */
int32_t ZVIVS_SDK_PlatformInit(const char* cfgFile) {
    pthread_mutex_lock(&s_platLock);
    if (s_plat.inited) {
        pthread_mutex_unlock(&s_platLock);
        pthread_mutex_lock(&s_plat.cntLock);
        int32_t cnt = ++s_plat.refCnt;
        pthread_mutex_unlock(&s_plat.cntLock);
        ZVU_INFO("Module plat refCnt:%d\n", cnt);
        return 0;
    }
    memset(&s_plat, 0, sizeof(s_plat));
    int32_t ret = pthread_mutex_init(&s_plat.cntLock, NULL);
    if (ret != 0) {
        pthread_mutex_unlock(&s_platLock);
        return ret;
    }
    if (cfgFile && ZVIVS_SDK_Utils_Cfg_Create(&s_plat.cfg, &cfgFile) != 0) {
        pthread_mutex_destroy(&s_plat.cntLock);
        pthread_mutex_unlock(&s_platLock);
        return ZVIVS_SDK_FAIL;
    }
    plat_wkspace_env_parser();
    /* The symbol is weak: if nothing linked defines it, its address is null and the start is
       reported as failed instead of jumping to address 0. */
    ret = ZV_SDK_Init ? ZV_SDK_Init(s_plat.workSize) : ZVIVS_SDK_FAIL;
    if (ret != 0) {
        ZVU_ERR_F("platInit", "ZV_SDK_Init Faided!!! ErrorNo:%d\n", ret);
        /* Down again: nothing of this attempt is kept. */
        if (s_plat.cfg) ZVIVS_SDK_Utils_Cfg_Delete(s_plat.cfg);
        s_plat.cfg = NULL;
        pthread_mutex_destroy(&s_plat.cntLock);
    } else {
        /* Set only on success. After a failure inited stays 0, and a later call starts from the
           beginning with its own cfgFile. */
        s_plat.refCnt = 1;
        s_plat.inited = 1;
    }
    pthread_mutex_unlock(&s_platLock);
    return ret;
}

int32_t ZVIVS_SDK_PlatformDeinit(void) {
    if (s_plat.refCnt == 0) {
        ZVU_WARN("invalid refCnt:%d\n", s_plat.refCnt);
        return ZVIVS_SDK_FAIL;
    }
    pthread_mutex_lock(&s_platLock);
    pthread_mutex_lock(&s_plat.cntLock);
    /* Holds the count before the decrement, so 1 marks the last user: a count of 2 gives was = 2,
       leaves 1 and returns without stopping the SDK. */
    int32_t was = s_plat.refCnt--;
    pthread_mutex_unlock(&s_plat.cntLock);
    if (was != 1) {
        ZVU_WARN("pModule->refCnt:%u\n", (unsigned)s_plat.refCnt);
        pthread_mutex_unlock(&s_platLock);
        return 0;
    }
    ZVU_INFO("pModule->refCnt:%u\n", (unsigned)s_plat.refCnt);
    /* A missing stop function counts as success. Errors from here on are logged and the teardown
       continues, so the function still returns 0. */
    int32_t ret = ZV_SDK_DeInit ? ZV_SDK_DeInit() : 0;
    if (ret != 0) ZVU_ERR_F("platDeInit", "ZV_SDK_DeInit Faided!!! ErrorNo:%d\n", ret);
    if (s_plat.cfg && (ret = ZVIVS_SDK_Utils_Cfg_Delete(s_plat.cfg)) != 0)
        ZVU_ERR("Module plat cfg destroy failed:%d\n", ret);
    if ((ret = pthread_mutex_destroy(&s_plat.cntLock)) != 0)
        ZVU_ERR("Module plat mutext destroy failed:%d\n", ret);
    /* Clears inited too, so the next ZVIVS_SDK_PlatformInit creates cntLock anew and reads its
       configuration again. */
    memset(&s_plat, 0, sizeof(s_plat));
    ZVU_INFO("Module plat Deinited!\n");
    pthread_mutex_unlock(&s_platLock);
    return 0;
}

int32_t ZVIVS_SDK_PlatformSetCfgRoot(const char* dir) {
    pthread_mutex_lock(&s_cfgRootLock);
    /* Stores up to 511 characters and cuts the rest without an error; NULL stores an empty path. */
    snprintf(s_cfgRoot, sizeof(s_cfgRoot), "%.511s", dir ? dir : "");
    pthread_mutex_unlock(&s_cfgRootLock);
    return 0;
}

int32_t ZVIVS_SDK_PlatformGetCfgRoot(char* out, uint32_t size) {
    if (!out || size == 0) return ZVIVS_SDK_FAIL;
    pthread_mutex_lock(&s_cfgRootLock);
    /* A short buffer gets a cut but terminated copy, and the call still returns 0: with size 8, a
       10-character path yields its first 7 characters. */
    snprintf(out, size, "%s", s_cfgRoot);
    pthread_mutex_unlock(&s_cfgRootLock);
    return 0;
}
