// Local dated log files. The directory is a camera path (resolved under the camera root).
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "app/dsp/DspThread.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/llog.h"
#include "platform/path/CameraPath.h"

namespace {

constexpr uint32_t kRing = 0x100000;

struct FileEntry {
    char name[16];
    int64_t ctime;
    uint64_t size;
};

}  // namespace

struct LLOG {
    char dir[128];
    std::string path;  // resolved directory
    int refs;
    OSA_SemHndl sem;
    OSA_MutexHndl lock;
    OSA_ThrHndl thr;
    std::vector<FileEntry> files;
    uint32_t maxFiles;
    std::atomic<uint8_t> quit{0}, running{0}, enabled{0};
    uint32_t wr = 0, rd = 0;
    std::vector<uint8_t> ring;
};

namespace {

std::mutex g_regMutex;
std::vector<LLOG*> g_logs;

bool isDayFile(const char* n) {
    if (std::strlen(n) != 14 || std::strcmp(n + 10, ".log") != 0 || n[4] != '-' || n[7] != '-')
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (n[i] < '0' || n[i] > '9') return false;
    return true;
}

uint32_t pendingOf(const LLOG* l) {
    return (l->wr - l->rd + kRing) % kRing;
}

std::string dayFile(const LLOG* l) {
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char name[64];
    std::snprintf(name, sizeof name, "/%04d-%02d-%02d.log", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday);
    return l->path + name;
}

int saveThread(void* arg) {
    auto* l = static_cast<LLOG*>(arg);
    l->running.store(1);
    while (!l->quit.load()) {
        int st = OSA_semPend(l->sem, 3600000);
        if (st != 0 && l->quit.load()) break;
        if (l->quit.load()) break;
        OSA_mutexLock(l->lock);
        uint32_t pending = pendingOf(l);
        OSA_mutexUnlock(l->lock);
        if (pending == 0) continue;
        uint64_t free = LLog_cleanup(l, pending);
        if (free < pending) {
            DSP_LOG(OSA_LOG_WARN, "No enough disk space, remaining %llu Bytes.\n",
                    static_cast<unsigned long long>(free));
            continue;
        }
        st = PDS_logSave(l);
        if (st != 0) DSP_LOG(OSA_LOG_ERR, "PDS_logSave failed! status:%d\n", st);
    }
    l->running.store(0);
    DSP_LOG(OSA_LOG_INFO, "%s exit.\n", "LLog_saveThrProcess");
    return 0;
}

void destroyLog(LLOG* l) {
    l->enabled.store(0);
    if (l->thr != nullptr) {
        l->quit.store(1);
        if (OSA_semPost(l->sem) != 0) DSP_LOG(OSA_LOG_ERR, "OSA_semPost fail, status %d\n", -1);
        for (int i = 0; i < 5 && l->running.load(); ++i) {
            DSP_LOG(OSA_LOG_INFO, "Wait log task exit...\n");
            OSA_msleep(50);
        }
        if (OSA_thrDelete(l->thr) != 0) DSP_LOG(OSA_LOG_ERR, "OSA_thrDelete fail, status:%d\n", -1);
    }
    if (l->lock != nullptr && OSA_mutexDelete(l->lock) != 0)
        DSP_LOG(OSA_LOG_ERR, "OSA_mutexDelete fail, status:%d\n", -1);
    if (l->sem != nullptr && OSA_semDelete(l->sem) != 0)
        DSP_LOG(OSA_LOG_ERR, "OSA_semDelete fail, status:%d\n", -1);
    delete l;
}

}  // namespace

extern "C" {

int LLog_create(const LLOG_PARAM* param, LLOG** out) {
    if (param == nullptr || out == nullptr || param->maxFileCnt == 0) {
        DSP_LOG(OSA_LOG_ERR, "invalid args!\n");
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_regMutex);
    for (LLOG* l : g_logs)
        if (std::strncmp(l->dir, param->dir, sizeof l->dir) == 0) {
            l->refs++;
            *out = l;
            return 0;
        }
    auto* l = new (std::nothrow) LLOG();
    if (l == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "OSA_memAlloc failed\n");
        return -1;
    }
    std::memcpy(l->dir, param->dir, sizeof l->dir);
    l->dir[127] = '\0';
    l->path = kv::cameraPath(l->dir);
    l->refs = 1;
    l->maxFiles = param->maxFileCnt;
    try {
        l->files.assign(param->maxFileCnt, FileEntry{});
        l->ring.assign(kRing, 0);
    } catch (...) {
        DSP_LOG(OSA_LOG_ERR, "OSA_memAlloc failed!\n");
        delete l;
        return -1;
    }
    int st = OSA_mutexCreate(0, &l->lock);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "OSA_mutexCreate failed! status:%d\n", st);
        l->lock = nullptr;
        destroyLog(l);
        return -1;
    }
    st = OSA_semCreate(0, &l->sem);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "OSA_semCreate failed! status:%d\n", st);
        l->sem = nullptr;
        destroyLog(l);
        return -1;
    }
    st = DSP_thrCreateMid(saveThread, l, "LLog_saveThrProcess", OSA_SCHED_FIFO, &l->thr);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "OSA_thrCreateEx failed! status=%d!\n", st);
        l->thr = nullptr;
        destroyLog(l);
        return -1;
    }
    l->enabled.store(1);
    g_logs.push_back(l);
    *out = l;
    return 0;
}

int LLog_destroy(LLOG* l) {
    if (l == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid args!\n");
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_regMutex);
    if (--l->refs > 0) return 0;
    for (auto it = g_logs.begin(); it != g_logs.end(); ++it)
        if (*it == l) {
            g_logs.erase(it);
            break;
        }
    destroyLog(l);
    return 0;
}

int LLog_enable(LLOG* l, int flag) {
    if (l == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid args!\n");
        return -1;
    }
    l->enabled.store(flag != 0 ? 1 : 0);
    return 0;
}

int LLog_flush(LLOG* l) {
    if (l == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid args!\n");
        return -1;
    }
    int st = OSA_semPost(l->sem);
    if (st != 0) DSP_LOG(OSA_LOG_ERR, "post logTask failed! status:%d\n", st);
    return 0;
}

uint32_t LLog_pending(LLOG* l) {
    if (l == nullptr) return 0;
    OSA_mutexLock(l->lock);
    uint32_t p = pendingOf(l);
    OSA_mutexUnlock(l->lock);
    return p;
}

int LLog_write(LLOG* l, const char* fmt, ...) {
    if (l == nullptr || fmt == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid args!\n");
        return -1;
    }
    if (!l->enabled.load()) return 0;
    char line[1024];
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    int n = std::snprintf(line, sizeof line, "%02d:%02d:%02d ", t.tm_hour, t.tm_min, t.tm_sec);
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line + n, sizeof line - static_cast<size_t>(n), fmt, ap);
    va_end(ap);
    uint32_t len = static_cast<uint32_t>(std::strlen(line));
    int st = OSA_mutexLock(l->lock);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "OSA_mutexLock failed, status:%d\n", st);
        return -1;
    }
    uint32_t freeSpace = kRing - 1 - pendingOf(l);
    uint32_t copy = len < freeSpace ? len : freeSpace;
    uint32_t first = copy < kRing - l->wr ? copy : kRing - l->wr;
    std::memcpy(l->ring.data() + l->wr, line, first);
    std::memcpy(l->ring.data(), line + first, copy - first);
    l->wr = (l->wr + copy) % kRing;
    bool wake = kRing - 1 - pendingOf(l) <= 1024;
    OSA_mutexUnlock(l->lock);
    if (wake) {
        st = OSA_semPost(l->sem);
        if (st != 0) DSP_LOG(OSA_LOG_ERR, "post logTask failed! status:%d\n", st);
    }
    return 0;
}

int PDS_logSave(LLOG* l) {
    if (l == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid args!\n");
        return -1;
    }
    OSA_mutexLock(l->lock);
    uint32_t rd = l->rd, pending = pendingOf(l);
    OSA_mutexUnlock(l->lock);
    if (pending == 0) return 0;
    std::string file = dayFile(l);
    OSA_FileHndl f = nullptr;
    int st = OSA_fileOpen(file.c_str(), OSA_FILE_APPEND, &f);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "open %s failed! status:%d\n", file.c_str(), st);
        return -1;
    }
    uint32_t written = 0;
    bool failed = false;
    uint32_t first = pending < kRing - rd ? pending : kRing - rd;
    if (OSA_fileWrite(f, l->ring.data() + rd, first) < 0) {
        DSP_LOG(OSA_LOG_ERR, "OSA_fileWrite failed! status:%d\n", -1);
        failed = true;
    } else {
        written = first;
        if (pending > first) {
            if (OSA_fileWrite(f, l->ring.data(), pending - first) < 0) {
                DSP_LOG(OSA_LOG_ERR, "OSA_fileWrite failed! status:%d\n", -1);
                failed = true;
            } else {
                written = pending;
            }
        }
    }
    OSA_mutexLock(l->lock);
    l->rd = (rd + written) % kRing;
    OSA_mutexUnlock(l->lock);
    if (OSA_fileClose(f) != 0) {
        DSP_LOG(OSA_LOG_ERR, "close %s failed! status:%d\n", file.c_str(), -1);
        return -1;
    }
    return failed ? -1 : 0;
}

uint64_t LLog_cleanup(LLOG* l, uint64_t need) {
    if (l == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid args!\n");
        return 0;
    }
    const char* dir = l->path.c_str();
    if (access(dir, F_OK) != 0 && mkdir(dir, 0777) != 0) {
        DSP_LOG(OSA_LOG_ERR, "mkdir failed! errno:%d\n", errno);
        return 0;
    }
    DIR* d = opendir(dir);
    if (d == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "opendir %s failed!\n", dir);
        return 0;
    }
    std::vector<FileEntry>& list = l->files;
    for (auto& e : list) e = FileEntry{};
    size_t used = 0;
    auto removeFile = [&](const char* name) {
        std::string p = l->path + "/" + name;
        if (std::remove(p.c_str()) != 0)
            DSP_LOG(OSA_LOG_ERR, "remove %s failed! status:%d\n", p.c_str(), errno);
    };
    while (struct dirent* ent = readdir(d)) {
        if (ent->d_name[0] == '.') continue;
        std::string p = l->path + "/" + ent->d_name;
        struct stat st;
        if (stat(p.c_str(), &st) != 0) {
            DSP_LOG(OSA_LOG_ERR, "stat %s failed! errno:%d\n", p.c_str(), errno);
            continue;
        }
        if (!S_ISREG(st.st_mode)) continue;
        FileEntry fe{};
        std::snprintf(fe.name, sizeof fe.name, "%.15s", ent->d_name);
        fe.ctime = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
        fe.size = static_cast<uint64_t>(st.st_size);
        if (!isDayFile(ent->d_name)) continue;  // only the log's own files are ever removed
        if (used == list.size()) {
            if (fe.ctime < list[0].ctime) {
                removeFile(fe.name);
                continue;
            }
            removeFile(list[0].name);
            list.erase(list.begin());
            list.push_back(FileEntry{});
            --used;
        }
        size_t pos = 0;
        while (pos < used && list[pos].ctime <= fe.ctime) ++pos;
        list.insert(list.begin() + static_cast<long>(pos), fe);
        list.pop_back();
        ++used;
    }
    if (closedir(d) != 0) DSP_LOG(OSA_LOG_ERR, "closedir %s failed! errno:%d\n", dir, errno);
    struct statfs sf;
    if (statfs(dir, &sf) != 0) {
        DSP_LOG(OSA_LOG_ERR, "statfs %s failed! errno:%d\n", dir, errno);
        return 0;
    }
    uint64_t freeBytes = static_cast<uint64_t>(sf.f_bsize) * sf.f_bfree;
    for (size_t i = 0; i < used && freeBytes < need; ++i) {
        std::string p = l->path + "/" + list[i].name;
        if (std::remove(p.c_str()) != 0)
            DSP_LOG(OSA_LOG_ERR, "remove %s failed! errno:%d\n", p.c_str(), errno);
        else
            freeBytes += list[i].size;
    }
    return freeBytes;
}

}  // extern "C"
