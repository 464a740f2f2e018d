// The debug console. The pipe is made readable and writable by its owner only: anybody who can
// write into it drives the analysis stack's debug commands. A writer's last line is taken also
// without a newline, and every line a writer sends is handled, not only the first.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/dsp/DspThread.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf_debug.h"
#include "platform/path/CameraPath.h"

#define COL_ERR "\33[0;32;31m"
#define COL_WARN "\33[1;33m"
#define COL_OK "\33[0;32;32m"
#define COL_START "\33[0;35m"
#define COL_END "\33[m"

#define DBG_ERR(fmt, ...)                                                                      \
    do {                                                                                       \
        dbgPrint(COL_ERR, "[libdsp] ERROR  (%s|%d): " fmt, __func__, __LINE__, ##__VA_ARGS__); \
        std::fputs("\n", stdout);                                                              \
    } while (0)
#define DBG_WARN(fmt, ...) dbgPrint(COL_WARN, fmt, ##__VA_ARGS__)

namespace {

// One console text in a colour: the colour and its reset only when standard output is a
// terminal, so that a log file gets plain lines.
__attribute__((format(printf, 2, 3))) void dbgPrint(const char* colour, const char* fmt, ...) {
    const bool tty = ::isatty(STDOUT_FILENO) == 1;
    if (tty) std::fputs(colour, stdout);
    va_list args;
    va_start(args, fmt);
    std::vprintf(fmt, args);
    va_end(args);
    if (tty) std::fputs(COL_END, stdout);
}

constexpr int kMaxWords = 32;
constexpr size_t kMaxLine = 255;

struct DebugState {
    bool started = false;
    OSA_ThrHndl thr = nullptr;
    OSA_MutexHndl lock = nullptr;
    uint32_t count = 0;
    IVF_DEBUG_ITEM items[IVF_DEBUG_MAX_ITEMS];
    std::string path;
    int quitPipe[2] = {-1, -1};
    std::atomic<bool> quit{false};
} g_dbg;

void helpLocked() {
    dbgPrint(COL_WARN, "[libdsp] help info - echo [dbgName] [help] > %s\n", g_dbg.path.c_str());
    dbgPrint(COL_WARN, "[libdsp] ---------------------------------------------------\n");
    for (uint32_t i = 0; i < g_dbg.count; ++i)
        dbgPrint(COL_WARN, "[libdsp] [%d]: echo %s help > %s\n", static_cast<int>(i),
                 g_dbg.items[i].dbgName, g_dbg.path.c_str());
    dbgPrint(COL_WARN, "[libdsp] ---------------------------------------------------\n");
}

void invalidInput() {
    DBG_WARN("[libdsp] Input command is invalid!\n");
    IVF_debugHelp();
}

void handleText(std::string& pending, bool eof) {
    size_t pos;
    while ((pos = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, pos);
        pending.erase(0, pos + 1);
        if (line.size() > kMaxLine) line.resize(kMaxLine);
        IVF_debugDealCmd(line.data());
    }
    if (eof && !pending.empty()) {
        if (pending.size() > kMaxLine) pending.resize(kMaxLine);
        IVF_debugDealCmd(pending.data());
        pending.clear();
    }
}

int debugProcess(void* arg) {
    if (arg == nullptr) {
        DBG_ERR("input param error");
        return -1;
    }
    dbgPrint(COL_START, "[libdsp] IVF_debugProcess Task pid=%d tid=%d\n", OSA_thrGetPid(),
             OSA_thrGetTid());
    std::fflush(stdout);
    while (!g_dbg.quit.load()) {
        int fd = ::open(g_dbg.path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) {
            DBG_ERR("IVF_debugProcess exit, fopen %s fail. error: %s!", g_dbg.path.c_str(),
                    std::strerror(errno));
            return -1;
        }
        std::string pending;
        bool eof = false;
        while (!eof && !g_dbg.quit.load()) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {g_dbg.quitPipe[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents != 0) break;
            if (fds[0].revents & (POLLIN | POLLHUP)) {
                char buf[512];
                ssize_t n = ::read(fd, buf, sizeof buf);
                if (n > 0) {
                    pending.append(buf, static_cast<size_t>(n));
                    if (pending.size() > 64 * 1024) pending.clear();  // not a console line: dropped
                    handleText(pending, false);
                } else if (n == 0) {
                    eof = true;  // the writer closed
                } else if (errno != EAGAIN && errno != EINTR) {
                    eof = true;
                }
            }
        }
        if (eof) handleText(pending, true);
        ::close(fd);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

extern "C" {

void IVF_debugHelp(void) {
    if (g_dbg.lock == nullptr) return;
    OSA_mutexLock(g_dbg.lock);
    helpLocked();
    OSA_mutexUnlock(g_dbg.lock);
}

int IVF_debugInit(void) {
    if (g_dbg.started) {
        dbgPrint(COL_WARN, "[libdsp] WARN  (%s|%d): IVF debug module already init\n", __func__,
                 __LINE__);
        return 0;
    }
    g_dbg.count = 0;
    std::memset(g_dbg.items, 0, sizeof g_dbg.items);
    g_dbg.quit.store(false);
    if (OSA_mutexCreate(0, &g_dbg.lock) != 0) {
        DBG_ERR("OSA_mutexCreate fail");
        return -1;
    }
    g_dbg.path = kv::cameraPath(IVF_DEBUG_PIPE);
    std::string dir = g_dbg.path.substr(0, g_dbg.path.rfind('/'));
    if (!dir.empty() && ::access(dir.c_str(), F_OK) != 0) ::mkdir(dir.c_str(), 0700);
    auto failed = [&] {
        OSA_mutexDelete(g_dbg.lock);
        g_dbg.lock = nullptr;
        return -1;
    };
    if (::mkfifo(g_dbg.path.c_str(), 0600) != 0) {
        if (errno == EEXIST) {
            if (::remove(g_dbg.path.c_str()) != 0) {
                DBG_ERR("Fail to remove fifo file.");
                return failed();
            }
            dbgPrint(COL_OK, "[libdsp] Success to remove fifo file.\n");
            if (::mkfifo(g_dbg.path.c_str(), 0600) != 0) {
                DBG_ERR("Fail to create fifo file. error: %s!", std::strerror(errno));
                return failed();
            }
        } else {
            DBG_ERR("Fail to create fifo file, error:%s.", std::strerror(errno));
            return failed();
        }
    }
    ::chmod(g_dbg.path.c_str(), 0600);  // whatever the umask left
    dbgPrint(COL_OK, "[libdsp] Success to create fifo file.\n");
    if (::pipe(g_dbg.quitPipe) != 0) {
        ::remove(g_dbg.path.c_str());
        return failed();
    }
    if (DSP_thrCreateMid(debugProcess, &g_dbg, "IVF_debugProcess", OSA_SCHED_FIFO, &g_dbg.thr) !=
        0) {
        DBG_ERR("OSA_thrCreateEx fail");
        ::close(g_dbg.quitPipe[0]);
        ::close(g_dbg.quitPipe[1]);
        ::remove(g_dbg.path.c_str());
        return failed();
    }
    g_dbg.started = true;
    return 0;
}

int IVF_debugDeInit(void) {
    if (!g_dbg.started) return 0;
    g_dbg.quit.store(true);
    char b = 'q';
    ssize_t w = ::write(g_dbg.quitPipe[1], &b, 1);
    (void)w;
    OSA_thrDelete(g_dbg.thr);
    g_dbg.thr = nullptr;
    ::close(g_dbg.quitPipe[0]);
    ::close(g_dbg.quitPipe[1]);
    g_dbg.quitPipe[0] = g_dbg.quitPipe[1] = -1;
    OSA_mutexDelete(g_dbg.lock);
    g_dbg.lock = nullptr;
    g_dbg.count = 0;
    g_dbg.started = false;
    return 0;
}

int IVF_debugRegister(const IVF_DEBUG_ITEM* item) {
    if (item == nullptr) {
        DBG_ERR("input error, pCallback is NULL");
        return -1;
    }
    if (!g_dbg.started) {
        DBG_ERR("IVF debug module not Init");
        return -1;
    }
    OSA_mutexLock(g_dbg.lock);
    int rc = -1;
    if (g_dbg.count >= IVF_DEBUG_MAX_ITEMS) {
        DBG_ERR("already register num too many, limit number is %d", IVF_DEBUG_MAX_ITEMS);
        OSA_mutexUnlock(g_dbg.lock);
        return -1;
    }
    for (uint32_t i = 0; i < g_dbg.count; ++i)
        if (std::strncmp(g_dbg.items[i].dbgName, item->dbgName, 31) == 0) {
            dbgPrint(COL_WARN, "[libdsp] WARN  (%s|%d): dbgName '%s' is already register\n",
                     __func__, __LINE__, item->dbgName);
            helpLocked();
            OSA_mutexUnlock(g_dbg.lock);
            return 0;
        }
    if (item->dbgType == 1) {
        if (item->debugCmdFunc != nullptr) {
            IVF_DEBUG_ITEM& e = g_dbg.items[g_dbg.count++];
            std::memset(&e, 0, sizeof e);
            std::memcpy(e.dbgName, item->dbgName, strnlen(item->dbgName, 31));
            e.user = item->user;
            e.dbgType = 1;
            e.debugCmdFunc = item->debugCmdFunc;
            rc = 0;
        } else {
            DBG_ERR("debugCmdFunc is NULL, register error");
        }
    } else if (item->dbgType < 2 || item->dbgType > 4) {
        dbgPrint(COL_ERR, "[libdsp] Unsupport dbgType (%d)!\n", static_cast<int>(item->dbgType));
    }
    helpLocked();
    OSA_mutexUnlock(g_dbg.lock);
    return rc;
}

int IVF_debugUnRegister(const char* name) {
    if (name == nullptr) {
        DBG_ERR("input error, dbgName is NULL");
        return -1;
    }
    if (!g_dbg.started) {
        DBG_ERR("IVF debug module not Init");
        return -1;
    }
    OSA_mutexLock(g_dbg.lock);
    for (uint32_t i = 0; i < g_dbg.count; ++i)
        if (std::strncmp(g_dbg.items[i].dbgName, name, 31) == 0) {
            for (uint32_t k = i + 1; k < g_dbg.count; ++k) g_dbg.items[k - 1] = g_dbg.items[k];
            g_dbg.count--;
            dbgPrint(COL_OK, "[libdsp] dbgName '%s' clear sucess\n", name);
            helpLocked();
            OSA_mutexUnlock(g_dbg.lock);
            return 0;
        }
    OSA_mutexUnlock(g_dbg.lock);
    DBG_ERR("dbgName '%s' is not find", name);
    return -1;
}

int IVF_debugDealCmd(char* line) {
    char* words[kMaxWords];
    int n = 0;
    char* save = nullptr;
    for (char* w = strtok_r(line, " \t\r", &save); w != nullptr;
         w = strtok_r(nullptr, " \t\r", &save)) {
        if (n == kMaxWords) {
            DBG_ERR("Too many parameters!");
            return -1;
        }
        words[n++] = w;
    }
    if (n == 0) {
        DBG_ERR("debug input param error or null");
        invalidInput();
        return -1;
    }
    if (g_dbg.lock == nullptr) return -1;
    bool ok = false;
    OSA_mutexLock(g_dbg.lock);
    for (uint32_t i = 0; i < g_dbg.count; ++i) {
        IVF_DEBUG_ITEM& e = g_dbg.items[i];
        if (std::strcmp(e.dbgName, words[0]) != 0) continue;
        if (e.dbgType == 1) {
            if (e.debugCmdFunc == nullptr) {
                DBG_ERR("debugCmdFunc is NULL, index[%d]", static_cast<int>(i));
                break;
            }
            if (e.debugCmdFunc(n - 1, words + 1, e.user) != 0)
                DBG_WARN("[libdsp] WARN  : Fail to exec command\n");
            ok = true;
        } else if (e.dbgType >= 2 && e.dbgType <= 4) {
            ok = true;
        } else {
            dbgPrint(COL_ERR, "[libdsp] Unsupport dbgType (%d)!\n", static_cast<int>(e.dbgType));
        }
        break;
    }
    OSA_mutexUnlock(g_dbg.lock);
    if (!ok) invalidInput();
    return ok ? 0 : -1;
}

}  // extern "C"
