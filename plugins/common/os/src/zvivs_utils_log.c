/* Level filter and default writer (the console, in colour on a terminal, or a size-limited file),
 * and the console print of the plug-ins' layers. */
#include "plugins/common/os/zvivs_utils_log.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "plugins/common/os/src/zvu_internal.h"
#include "plugins/common/os/zvivs_osa_time.h"

/* Filters each log message by level and passes it to the current writer, which sends it to the
   console or to one file of limited size. LogPrint takes no lock: it reads the mask and the writer
   atomically, while the register and reset calls swap the writer. The default writer picks its
   target from two flags in s_log, which a debug command sets and which a full file can flip back
   to the console. The print functions for the plug-ins share the console path but skip the level
   filter. */
#define LOG_DEFAULT_SIZE (524288u)
#define LOG_BUF_LEN (2048)

typedef struct {
    int32_t inited;
    int32_t toFile;
    int32_t toConsole;
    /* With 0 a full file sends logging back to the console; with 1 writing goes on from the head
       of the file over the oldest text. */
    int32_t policy;
    uint32_t maxSize;
    FILE* file;
    uint32_t mask;
    ZVIVS_SDK_Utils_LogWriter writer;
    /* Joined to the file name with no separator, so a directory needs its closing slash: "/tmp/"
       gives "/tmp/libIvsSdk.txt". */
    char basePath[128];
    char buf[LOG_BUF_LEN];
    /* NULL before LogInit and after LogDeInit, so its users test it first. */
    ZVIVS_SDK_Osa_MutexHndl lock;
} LogState;

/* These static values let messages reach the console before LogInit has run. */
static LogState s_log = {
    .toConsole = 1,
    .maxSize = LOG_DEFAULT_SIZE,
    .mask = 0x0F,
    .writer = ZVIVS_SDK_Utils_LogWrite2File,
};

static const char* const s_colours[10] = {
    "\033[m",     "\033[0;32;31m", "\033[0;32;32m", "\033[0;32;34m", "\033[1;30m",
    "\033[0;36m", "\033[0;35m",    "\033[0;33m",    "\033[1;33m",    "\033[1;37m",
};

/* The level picks one mask bit: with 0x0F, level 3 tests 0x08 and passes, while level 4 tests 0x10
   and is dropped with result 0. The remainder keeps the shift below 32, so level 33 shares the bit
   of level 1. */
int32_t ZVIVS_SDK_Utils_LogPrint(int32_t level, int32_t colour, const char* fmt, ...) {
    /* Every thread filters here while a debug command may change the mask. */
    if (!(__atomic_load_n(&s_log.mask, __ATOMIC_RELAXED) & (1u << ((uint32_t)level % 32u))))
        return 0;
    /* Acquire pairs with the release store of the register and reset calls, so whatever a thread
       set up before registering its writer is visible here. */
    ZVIVS_SDK_Utils_LogWriter writer = __atomic_load_n(&s_log.writer, __ATOMIC_ACQUIRE);
    va_list ap;
    va_start(ap, fmt);
    int32_t ret = writer(level, colour, fmt, ap);
    va_end(ap);
    return ret;
}

uint32_t ZVIVS_SDK_Utils_LogGetMask(void) {
    return __atomic_load_n(&s_log.mask, __ATOMIC_RELAXED);
}

static int log_open_file(void) {
    char full[160];
    snprintf(full, sizeof(full), "%s%s", s_log.basePath, "libIvsSdk.txt");
    char name[128];
    zvu_copy_name(name, full);
    /* Mode "w+" empties an existing file, which is why log_write_file can take the position as 0
       after a fresh open. */
    FILE* f = fopen(name, "w+");
    if (!f) {
        printf("ERROR open file: base:%s %s failed!,%s\n", s_log.basePath, name, strerror(errno));
        return ZVIVS_SDK_FAIL;
    }
    s_log.file = f;
    printf("open %s ok,fd:%p!\n", name, (void*)f);
    return 0;
}

static int32_t log_write_file(const char* fmt, va_list args) {
    if (vsnprintf(s_log.buf, sizeof(s_log.buf), fmt, args) < 0)
        printf("%s write buf ERROR %s\n", "ZVIVS_SDK_Utils_LogWrite2File", strerror(errno));
    ZVIVS_SDK_StripColour(s_log.buf); /* the file never holds colour sequences */
    if (s_log.basePath[0] == '\0') {
        printf("buf=%p logFIleBasePath=%s!\n", (void*)s_log.buf, s_log.basePath);
        return ZVIVS_SDK_FAIL;
    }
    long pos = 0;
    if (s_log.file) {
        pos = ftell(s_log.file);
        if (pos < 0) {
            printf("ftell failed,%s\n", strerror(errno));
            return ZVIVS_SDK_FAIL;
        }
    } else {
        printf("%llu create fd!\n", (unsigned long long)ZVIVS_SDK_Osa_GetCurMsTime());
        if (log_open_file() != 0) return ZVIVS_SDK_FAIL;
    }

    char stamp[64];
    time_t now = time(NULL);
    struct tm tmv;
    localtime_r(&now, &tmv);
    int stampLen = snprintf(stamp, sizeof(stamp), " %d/%d/%d %d:%d:%d ", tmv.tm_year + 1900,
                            tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    /* Measured after the colour sequences are gone, so the limit check counts the bytes that
       really go out. */
    size_t msgLen = strlen(s_log.buf);
    /* The whole record must fit. With a limit of 524288, position 524200, a 20-byte stamp and a
       100-byte message, the sum is 524320 and the file counts as full. */
    if ((uint64_t)pos >= s_log.maxSize ||
        (uint64_t)pos + (uint64_t)stampLen + msgLen > s_log.maxSize) {
        if (s_log.policy == 0) {
            /* The message in hand is not written; the flags take effect from the next one. */
            s_log.toFile = 0;
            s_log.toConsole = 1;
            puts("file full,switch Log to Console!");
            return ZVIVS_SDK_FAIL;
        }
        puts("file full,switch Log to file head!");
        /* The file is not truncated, so older text behind the new record stays until later records
           reach it. */
        if (fseek(s_log.file, 0, SEEK_SET) != 0) return ZVIVS_SDK_FAIL;
    }
    size_t w = fwrite(stamp, 1, (size_t)stampLen, s_log.file);
    if (w != (size_t)stampLen)
        printf("write:%zd Bytes, total:%zd Bytes\n", (ssize_t)w, (ssize_t)stampLen);
    w = fwrite(s_log.buf, 1, msgLen, s_log.file);
    if (w != msgLen) printf("write:%zd Bytes, total:%zdBytes\n", (ssize_t)w, (ssize_t)msgLen);
    fflush(s_log.file);
    return 0;
}

int32_t ZVIVS_SDK_ConsoleColour(void) {
    return isatty(STDOUT_FILENO) == 1;
}

/* Works in place, as the output never overtakes the input. "\033[0;32;31mred\033[m" becomes "red"
   and the result is 3, the new length. */
size_t ZVIVS_SDK_StripColour(char* text) {
    if (!text) return 0;
    char* out = text;
    for (const char* in = text; *in;) {
        if (in[0] == '\033' && in[1] == '[') {
            const char* end = in + 2;
            while ((*end >= '0' && *end <= '9') || *end == ';') ++end;
            /* Other escape sequences, such as one ending in K, and one cut off by the end of the
               text are kept as they are. */
            if (*end == 'm') {
                in = end + 1;
                continue;
            }
        }
        *out++ = *in++;
    }
    *out = '\0';
    return (size_t)(out - text);
}

static int32_t console_vprint(int32_t colour, const char* fmt, va_list args) {
    if (colour) return vprintf(fmt, args);
    char local[LOG_BUF_LEN];
    va_list again;
    /* The first vsnprintf uses up args, so a second pass over a long message needs its own copy. */
    va_copy(again, args);
    int n = vsnprintf(local, sizeof(local), fmt, args);
    char* text = local;
    /* The return value is the full length without the terminator: at 2048 the local buffer has
       already cut the text, and 2049 bytes are needed. */
    if (n >= (int)sizeof(local)) {
        text = (char*)malloc((size_t)n + 1);
        if (text) vsnprintf(text, (size_t)n + 1, fmt, again);
    }
    va_end(again);
    if (n < 0 || !text) return ZVIVS_SDK_FAIL;
    size_t len = ZVIVS_SDK_StripColour(text);
    /* Written as plain bytes, so a percent sign in the finished text is not read as a format
       again. */
    fwrite(text, 1, len, stdout);
    if (text != local) free(text);
    return (int32_t)len;
}

int32_t ZVIVS_SDK_VPrintf(const char* fmt, va_list args) {
    if (!fmt) return 0;
    return console_vprint(ZVIVS_SDK_ConsoleColour(), fmt, args);
}

int32_t ZVIVS_SDK_Printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int32_t n = ZVIVS_SDK_VPrintf(fmt, ap);
    va_end(ap);
    return n;
}

int32_t ZVIVS_SDK_Utils_LogWrite2File(int32_t level, int32_t colour, const char* fmt,
                                      va_list args) {
    (void)level;
    /* The console wins when both flags are set. A colour outside 0 to 9 prints without a prefix. */
    if (s_log.toConsole == 1) {
        /* The messages carry colour sequences of their own (a table's red counts): off a
         * terminal they go as well. */
        int32_t tty = ZVIVS_SDK_ConsoleColour();
        if (tty && colour >= 0 && colour < 10) fputs(s_colours[colour], stdout);
        console_vprint(tty, fmt, args);
        if (tty) fputs("\033[m", stdout);
        return 0;
    }
    if (s_log.toFile == 1) return log_write_file(fmt, args);
    return 0;
}

int32_t ZVIVS_SDK_Utils_LogRegister(const ZVIVS_SDK_Utils_LogHolder* holder) {
    if (!holder || !holder->writer) {
        ZVU_ERR("Invalid params\n");
        return ZVIVS_SDK_FAIL;
    }
    /* The lock orders the threads that change the writer; LogPrint relies on the atomic store
       alone. */
    if (s_log.lock) ZVIVS_SDK_Osa_MutexLock(s_log.lock);
    __atomic_store_n(&s_log.writer, holder->writer, __ATOMIC_RELEASE);
    if (s_log.lock) ZVIVS_SDK_Osa_MutexUnlock(s_log.lock);
    return 0;
}

int32_t ZVIVS_SDK_Utils_LogResetWriter(void) {
    if (s_log.lock) ZVIVS_SDK_Osa_MutexLock(s_log.lock);
    __atomic_store_n(&s_log.writer, ZVIVS_SDK_Utils_LogWrite2File, __ATOMIC_RELEASE);
    if (s_log.lock) ZVIVS_SDK_Osa_MutexUnlock(s_log.lock);
    return 0;
}

int32_t ZVIVS_SDK_Utils_Log2File_init(const ZVIVS_SDK_Utils_LogCtrl* ctrl) {
    if (!ctrl) return 0;
    if (ctrl->cmd == 1) {
        if (!ctrl->param) return 0;
        uint32_t mask = *(const uint32_t*)ctrl->param;
        /* Logged before the store, so the old mask decides whether this line appears. */
        ZVIVS_SDK_Utils_LogPrint(3, 0, ZVU_TAG "Change mask from 0x%x to 0x%x\n",
                                 __atomic_load_n(&s_log.mask, __ATOMIC_RELAXED), mask);
        __atomic_store_n(&s_log.mask, mask, __ATOMIC_RELAXED);
    } else if (ctrl->cmd == 2) {
        const ZVIVS_SDK_Utils_Log2FileCfg* cfg = (const ZVIVS_SDK_Utils_Log2FileCfg*)ctrl->param;
        if (cfg && cfg->mode == 1) {
            s_log.toFile = 1;
            s_log.toConsole = 0;
            snprintf(s_log.basePath, sizeof(s_log.basePath), "%.127s", cfg->basePath);
            s_log.maxSize = cfg->size == 0 ? LOG_DEFAULT_SIZE : (uint32_t)cfg->size;
            ZVU_ASSERT((uint32_t)cfg->policy <= 1);
            s_log.policy = cfg->policy;
            /* A new path or size starts a new file, so the old stream is closed before
               log_open_file replaces the pointer. */
            if (s_log.file) {
                fclose(s_log.file);
                s_log.file = NULL;
            }
            ZVU_ASSERT(log_open_file() == 0);
            printf("Swtich Log to File,size:%d ply:%d!\n", (int)s_log.maxSize, s_log.policy);
        } else {
            s_log.toFile = 0;
            s_log.toConsole = 1;
            puts("Switch Log to Console!");
        }
    } else {
        printf("Invalid cmd:0x%x\n", ctrl->cmd);
    }
    return 0;
}

int32_t ZVIVS_SDK_Utils_LogInit(void) {
    ZVIVS_SDK_Osa_MutexAttr attr;
    memset(&attr, 0, sizeof(attr));
    zvu_copy_name(attr.name, "Module_Log");
    attr.debug = 1;
    ZVU_ASSERT(ZVIVS_SDK_Osa_MutexCreate(&s_log.lock, &attr) == 0);
    /* Path, buffer, file and target flags start afresh; mask, writer, size limit and policy keep
       their values. */
    memset(s_log.basePath, 0, sizeof(s_log.basePath));
    memset(s_log.buf, 0, sizeof(s_log.buf));
    if (s_log.file) fclose(s_log.file);
    s_log.file = NULL;
    s_log.inited = 1;
    s_log.toFile = 0;
    s_log.toConsole = 1;
    return 0;
}

int32_t ZVIVS_SDK_Utils_LogDeInit(void) {
    if (!s_log.lock) return 0;
    ZVIVS_SDK_Osa_MutexHndl lock = s_log.lock;
    /* Cleared before the delete, so later register and reset calls skip the lock and a second call
       here returns 0. */
    s_log.lock = NULL;
    return ZVIVS_SDK_Osa_MutexDelete(lock);
}
