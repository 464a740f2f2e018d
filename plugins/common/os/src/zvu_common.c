/* Fatal assertion, module registry, report redirection and wait helpers of the layer. */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "platform/path/CameraPath.h"
#include "plugins/common/os/src/zvu_internal.h"
#include "plugins/common/os/zvivs_osa_time.h"

void zvu_fatal(const char* func, int line) {
    /* The process stops: a broken contract inside the layer leaves nothing safe to return to. */
    ZVIVS_SDK_Utils_LogPrint(0, 1, ZVU_TAG "ASSERT (%s|%d)\r\n", func, line);
    fflush(stdout);
    abort();
}

void zvu_copy_name(char dst[128], const char* src) {
    snprintf(dst, 128, "%s", src ? src : "");
}

void zvu_module_lock(ZvuModule* m) {
    if (m->plainLock)
        pthread_mutex_lock(m->plainLock);
    else
        ZVIVS_SDK_Osa_MutexLock(m->lock);
}

void zvu_module_unlock(ZvuModule* m) {
    if (m->plainLock)
        pthread_mutex_unlock(m->plainLock);
    else
        ZVIVS_SDK_Osa_MutexUnlock(m->lock);
}

int zvu_module_init(ZvuModule* m, const ZvuModuleDesc* d) {
    if (m->inited) {
        zvu_module_lock(m);
        uint32_t cnt = ++m->refCnt;
        zvu_module_unlock(m);
        ZVU_INFO_F(d->initFunc, "Module refCnt:%d\n", (int)cnt);
        return 0;
    }
    pthread_mutex_t* plain = m->plainLock;
    memset(m, 0, sizeof(*m));
    m->plainLock = plain;
    zvu_list_init(&m->list);
    int ret = 0;
    if (!plain) {
        ZVIVS_SDK_Osa_MutexAttr attr;
        memset(&attr, 0, sizeof(attr));
        zvu_copy_name(attr.name, d->lockName);
        attr.debug = 1;
        ret = ZVIVS_SDK_Osa_MutexCreate(&m->lock, &attr);
    }
    m->inited = 1;
    m->refCnt = 1;
    ZVU_INFO_F(d->initFunc, "Moduel inited!\n");
    return ret;
}

int zvu_module_deinit(ZvuModule* m, const ZvuModuleDesc* d) {
    if (m->refCnt == 0) {
        ZVU_WARN_F(d->deinitFunc, "invalid refCnt:%d\n", (int)m->refCnt);
        return 0;
    }
    zvu_module_lock(m);
    uint32_t cnt = --m->refCnt;
    zvu_module_unlock(m);
    if (cnt > 0) {
        ZVU_WARN_F(d->deinitFunc, "pModule->refCnt:%u\n", cnt);
        return 0;
    }
    if (!zvu_list_empty(&m->list)) {
        ZVU_ERR_F(d->deinitFunc, " res leak,pls check...\n");
        for (ZvuNode* n = m->list.next; n != &m->list; n = n->next)
            ZVU_WARN_F(d->printFunc, " obj name:%s\n", d->nameOf(n));
        return ZVIVS_SDK_FAIL;
    }
    ZVU_INFO_F(d->deinitFunc, "pModule->refCnt:%u\n", cnt);
    if (!m->plainLock) {
        int ret = ZVIVS_SDK_Osa_MutexDelete(m->lock);
        if (ret != 0) {
            ZVU_ERR_F(d->deinitFunc, "Module mutext destroy failed:%d\n", ret);
            return ret;
        }
    }
    pthread_mutex_t* plain = m->plainLock;
    memset(m, 0, sizeof(*m));
    m->plainLock = plain;
    ZVU_INFO_F(d->deinitFunc, "Module Deinited!\n");
    return 0;
}

void zvu_module_require(const ZvuModule* m, const char* func, int warn) {
    if (m->inited) return;
    if (warn) ZVU_WARN_F(func, ZVU_NOT_INITED_MSG);
    zvu_fatal(func, __LINE__);
}

int32_t zvu_module_add(ZvuModule* m, ZvuNode* n) {
    zvu_module_lock(m);
    zvu_list_add_tail(&m->list, n);
    int32_t id = m->nextId++;
    m->count++;
    zvu_module_unlock(m);
    return id;
}

void zvu_module_remove(ZvuModule* m, ZvuNode* n) {
    zvu_module_lock(m);
    zvu_list_del(n);
    m->count--;
    zvu_module_unlock(m);
}

static int outside_climb(const char* word, size_t len) {
    return strcmp(word, "..") == 0 || strncmp(word, "../", 3) == 0 ||
           strstr(word, "/../") != NULL || (len >= 3 && strcmp(word + len - 3, "/..") == 0);
}

int zvu_console_file(const char* word, char* out, size_t cap) {
    if (!word || !out || cap == 0) return 0;
    size_t len = strlen(word);
    int outside = len == 0 || outside_climb(word, len);
    if (!outside && word[0] != '/') {
        char rel[512];
        if ((size_t)snprintf(rel, sizeof(rel), "./%s", word) < sizeof(rel) &&
            kv_camera_path(rel, out, cap) != NULL)
            return 1;
    }
    /* A full path is taken only inside the root a run here keeps its files in ("/" resolves to
     * that root; on a camera it stays "/" and every full path is refused). */
    char root[512];
    if (len > 0 && word[0] == '/' && !outside_climb(word, len) &&
        kv_camera_path("/", root, sizeof(root)) != NULL && strcmp(root, "/") != 0 &&
        strncmp(word, root, strlen(root)) == 0 && len < cap) {
        memcpy(out, word, len + 1);
        return 1;
    }
    ZVU_WARN("refused file outside the working directory:%s\n", word);
    return 0;
}

// A console log file is text for the operator: never executable, never world-writable.
void zvu_redirect_begin(ZvuRedirect* r, const char* path) {
    r->saved = -1;
    if (!path) return;
    /* A refused word leaves the report on the console. */
    char full[512];
    if (!zvu_console_file(path, full, sizeof(full))) return;
    fflush(stdout);
    int saved = dup(1);
    if (saved < 0) return;
    int fd = open(full, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        close(saved);
        return;
    }
    dup2(fd, 1);
    close(fd);
    r->saved = saved;
}

void zvu_redirect_end(ZvuRedirect* r) {
    fflush(stdout);
    if (r->saved < 0) return;
    dup2(r->saved, 1);
    close(r->saved);
    r->saved = -1;
}

int zvu_cond_init_mono(pthread_cond_t* cond, pthread_condattr_t* attr) {
    int ret = pthread_condattr_init(attr);
    if (ret == 0) ret = pthread_condattr_setclock(attr, CLOCK_MONOTONIC);
    if (ret == 0) ret = pthread_cond_init(cond, attr);
    return ret;
}

void zvu_deadline(struct timespec* ts, uint32_t timeoutMs) {
    clock_gettime(CLOCK_MONOTONIC, ts);
    ts->tv_sec += timeoutMs / 1000;
    ts->tv_nsec += (long)(timeoutMs % 1000) * 1000000L;
    if (ts->tv_nsec >= 1000000000L) {
        ts->tv_sec += 1;
        ts->tv_nsec -= 1000000000L;
    }
}

int zvu_queue_mutex_init(pthread_mutex_t* mtx) {
#ifdef PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP
    pthread_mutexattr_t a;
    int ret = pthread_mutexattr_init(&a);
    if (ret != 0) return ret;
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_ADAPTIVE_NP);
    ret = pthread_mutex_init(mtx, &a);
    pthread_mutexattr_destroy(&a);
    return ret;
#else
    return pthread_mutex_init(mtx, NULL);
#endif
}

const char* zvu_build_date(void) {
    return __DATE__;
}
const char* zvu_build_time(void) {
    return __TIME__;
}

void zvu_que_stats_reset(ZvuQueStats* st) {
    memset(st, 0, sizeof(*st));
    st->lastReport = ZVIVS_SDK_Osa_GetCurMsTime();
}

static uint32_t pct(uint32_t fail, uint32_t total) {
    return total ? fail * 100u / total : 0;
}

int64_t zvu_que_stats_take(ZvuQueStats* live, ZvuQueStats* copy) {
    int64_t now = ZVIVS_SDK_Osa_GetCurMsTime();
    *copy = *live;
    live->lastReport = now;
    return now;
}

void zvu_que_stats_row(int idWidth, int32_t id, const char* name, uint32_t capacity, uint32_t count,
                       int countColoured, const ZvuQueStats* st, int64_t now) {
    ZVU_REPORT(
        "|%*d|%-80s|%5d|%s%5d%s|%10d|%10d|%s%10d(%2d%%)%s|%10d|%10d|%s%10d(%2d%%)%s|%10d|%10d|%10d|"
        "\n",
        idWidth, id, name, capacity, countColoured ? ZVU_RED : ZVU_NONE, count, ZVU_NONE,
        st->putTotal, st->putOk, st->putFail ? ZVU_RED : ZVU_NONE, st->putFail,
        pct(st->putFail, st->putTotal), ZVU_NONE, st->getTotal, st->getOk,
        st->getFail ? ZVU_RED : ZVU_NONE, st->getFail, pct(st->getFail, st->getTotal), ZVU_NONE,
        st->full, st->empty, (int)(now - st->lastReport));
}
