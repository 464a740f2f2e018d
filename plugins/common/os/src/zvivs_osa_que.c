/* Pointer ring queue. A getter of an empty queue sleeps until a put wakes it; each element wakes
 * one getter and each get one putter, so a pool of workers on one queue does not wake all of them
 * to hand one job to one (they would all fight for the mutex and all but one sleep again). The
 * wake-up comes once the lock is free: a woken thread that runs at once (a real-time link task on
 * the waker's processor) would otherwise find the lock held and sleep again at once. A queue lives
 * until its users have stopped, so the condition variables outlive every wake-up. */
#include "plugins/common/os/zvivs_osa_que.h"

#include <errno.h>

#include "plugins/common/os/src/zvu_internal.h"
#include "plugins/common/os/zvivs_osa_time.h"

/* A getter that waits on a queue that wakes its latest waiter first: each has a condition
 * variable of its own, on its stack, linked newest first. It is signalled under the queue's lock,
 * so it is still waiting (for the lock) while the signal touches it. */
typedef struct QueWaiter {
    pthread_cond_t cv;
    struct QueWaiter* next;
    struct ZVIVS_SDK_Osa_QueObj* que;
    int woken;
} QueWaiter;

struct ZVIVS_SDK_Osa_QueObj {
    uint32_t rd, wr;
    uint32_t capacity;
    uint32_t count; /* written atomically under the mutex, read without it by QueIsEmpty */
    void** slots;
    pthread_mutex_t mtx;
    pthread_cond_t notEmpty;
    pthread_cond_t notFull;
    pthread_condattr_t condAttr;
    int32_t debug;
    int32_t wakeLatest;
    QueWaiter* waiters; /* wakeLatest: the getters waiting now, the latest first */
    int32_t id;
    char name[ZVIVS_SDK_NAME_LEN];
    ZvuQueStats st;
    ZvuNode node;
};

static ZvuModule s_mod;

static const char* que_name(ZvuNode* n) {
    return ZVU_CONTAINER(n, struct ZVIVS_SDK_Osa_QueObj, node)->name;
}

static const ZvuModuleDesc s_desc = {"Module_Que", "ZVIVS_SDK_Osa_QueInit",
                                     "ZVIVS_SDK_Osa_QueDeInit", "ZVIVS_SDK_Osa_QuePrintObjName",
                                     que_name};

int32_t ZVIVS_SDK_Osa_QueInit(void) {
    return zvu_module_init(&s_mod, &s_desc);
}
int32_t ZVIVS_SDK_Osa_QueDeInit(void) {
    return zvu_module_deinit(&s_mod, &s_desc);
}

int32_t ZVIVS_SDK_Osa_QueCreate(ZVIVS_SDK_Osa_QueHndl* out, const ZVIVS_SDK_Osa_QueAttr* attr) {
    ZVU_ASSERT(out != NULL && attr != NULL && attr->capacity > 0);
    struct ZVIVS_SDK_Osa_QueObj* q = ZVIVS_SDK_MemCalloc(sizeof(*q));
    ZVU_ASSERT(q != NULL);
    zvu_module_require(&s_mod, __func__, 1);
    q->capacity = attr->capacity;
    q->slots = ZVIVS_SDK_MemAlloc(sizeof(void*) * q->capacity);
    ZVU_ASSERT(q->slots != NULL);
    memset(q->slots, 0x78, sizeof(void*) * q->capacity);
    zvu_copy_name(q->name, attr->name);
    q->debug = attr->debug;
    q->wakeLatest = attr->wakeLatest == 1;
    q->st.lastReport = ZVIVS_SDK_Osa_GetCurMsTime();
    ZVU_ASSERT(zvu_cond_init_mono(&q->notEmpty, &q->condAttr) == 0);
    ZVU_ASSERT(zvu_queue_mutex_init(&q->mtx) == 0);
    ZVU_ASSERT(pthread_cond_init(&q->notFull, &q->condAttr) == 0);
    *out = q;
    q->id = zvu_module_add(&s_mod, &q->node);
    return 0;
}

int32_t ZVIVS_SDK_Osa_QueDelete(ZVIVS_SDK_Osa_QueHndl q) {
    ZVU_ASSERT(q != NULL);
    ZVU_ASSERT(pthread_condattr_destroy(&q->condAttr) == 0);
    ZVU_ASSERT(pthread_cond_destroy(&q->notEmpty) == 0);
    ZVU_ASSERT(pthread_cond_destroy(&q->notFull) == 0);
    ZVU_ASSERT(pthread_mutex_destroy(&q->mtx) == 0);
    zvu_module_remove(&s_mod, &q->node);
    ZVIVS_SDK_MemFree(q->slots);
    ZVIVS_SDK_MemFree(q);
    return 0;
}

/* The slot after `at` on the ring; a compare, not a division: the many-element puts and gets
 * step once an element. */
static inline uint32_t que_next(const struct ZVIVS_SDK_Osa_QueObj* q, uint32_t at) {
    return at + 1 == q->capacity ? 0 : at + 1;
}

/* Waits on `cond` with the layer's timeout rule; 0 once woken, else the result to return. */
static int que_wait(pthread_cond_t* cond, pthread_mutex_t* mtx, uint32_t timeoutMs,
                    const char* func) {
    int ret;
    if (timeoutMs == ZVIVS_SDK_WAIT_FOREVER) {
        ret = pthread_cond_wait(cond, mtx);
        if (ret != 0) {
            ZVU_ERR_F(func, "pthread_cond_wait failed, ret:%d\n", ret);
            return ZVIVS_SDK_FAIL;
        }
        return 0;
    }
    struct timespec ts;
    zvu_deadline(&ts, timeoutMs);
    ret = pthread_cond_timedwait(cond, mtx, &ts);
    if (ret == ETIMEDOUT) return ZVIVS_SDK_TIMEOUT;
    if (ret != 0) {
        ZVU_ERR_F(func, "pthread_cond_timedwait failed, ret:%d\n", ret);
        return ZVIVS_SDK_FAIL;
    }
    return 0;
}

static void waiter_unlink(QueWaiter* w) {
    for (QueWaiter** at = &w->que->waiters; *at != NULL; at = &(*at)->next)
        if (*at == w) {
            *at = w->next;
            return;
        }
}

/* Cancelled inside its wait, a getter leaves the list (the lock is held again by then). */
static void waiter_cleanup(void* arg) {
    QueWaiter* w = arg;
    if (!w->woken) waiter_unlink(w);
    pthread_cond_destroy(&w->cv);
}

/* que_wait for a getter of a queue that wakes its latest waiter first. */
static int waiter_wait(struct ZVIVS_SDK_Osa_QueObj* q, uint32_t timeoutMs, const char* func) {
    QueWaiter w;
    pthread_condattr_t ca;
    ZVU_ASSERT(zvu_cond_init_mono(&w.cv, &ca) == 0);
    pthread_condattr_destroy(&ca);
    w.que = q;
    w.woken = 0;
    w.next = q->waiters;
    q->waiters = &w;
    int r;
    pthread_cleanup_push(waiter_cleanup, &w);
    r = que_wait(&w.cv, &q->mtx, timeoutMs, func);
    pthread_cleanup_pop(1);
    return r;
}

/* Under the lock: wakes up to n getters of a queue that wakes its latest waiter first. */
static void waiters_wake(struct ZVIVS_SDK_Osa_QueObj* q, uint32_t n) {
    for (; n > 0 && q->waiters != NULL; --n) {
        QueWaiter* w = q->waiters;
        q->waiters = w->next;
        w->woken = 1;
        pthread_cond_signal(&w->cv);
    }
}

int32_t ZVIVS_SDK_Osa_QuePut(ZVIVS_SDK_Osa_QueHndl q, void* elem, uint32_t timeoutMs) {
    ZVU_ASSERT(q != NULL);
    pthread_mutex_lock(&q->mtx);
    q->st.putTotal++;
    while (q->count >= q->capacity) {
        q->st.full++;
        int r = timeoutMs == 0 ? -1 : que_wait(&q->notFull, &q->mtx, timeoutMs, __func__);
        if (r != 0) {
            q->st.putFail++;
            pthread_mutex_unlock(&q->mtx);
            return r;
        }
    }
    q->slots[q->wr] = elem;
    __atomic_store_n(&q->count, q->count + 1, __ATOMIC_RELEASE);
    q->st.putOk++;
    q->wr = que_next(q, q->wr);
    if (q->wakeLatest) {
        waiters_wake(q, 1);
        pthread_mutex_unlock(&q->mtx);
        return 0;
    }
    pthread_mutex_unlock(&q->mtx);
    pthread_cond_signal(&q->notEmpty);
    return 0;
}

int32_t ZVIVS_SDK_Osa_QuePutMany(ZVIVS_SDK_Osa_QueHndl q, void* const* elems, uint32_t n,
                                 uint32_t timeoutMs, uint32_t* put) {
    ZVU_ASSERT(q != NULL);
    ZVU_ASSERT(elems != NULL || n == 0);
    uint32_t done = 0;
    int32_t result = 0;
    pthread_mutex_lock(&q->mtx);
    while (done < n) {
        q->st.putTotal++;
        while (q->count >= q->capacity) {
            q->st.full++;
            /* getters waiting for what is in already must see it before this one sleeps */
            if (done > 0 && q->wakeLatest) waiters_wake(q, done);
            if (done > 0 && !q->wakeLatest) pthread_cond_broadcast(&q->notEmpty);
            result = timeoutMs == 0 ? -1 : que_wait(&q->notFull, &q->mtx, timeoutMs, __func__);
            if (result != 0) break;
        }
        if (result != 0) {
            q->st.putFail++;
            break;
        }
        q->slots[q->wr] = elems[done++];
        __atomic_store_n(&q->count, q->count + 1, __ATOMIC_RELEASE);
        q->st.putOk++;
        q->wr = que_next(q, q->wr);
    }
    if (q->wakeLatest) {
        waiters_wake(q, done);
        pthread_mutex_unlock(&q->mtx);
        if (put != NULL) *put = done;
        return result;
    }
    pthread_mutex_unlock(&q->mtx);
    if (done == 1)
        pthread_cond_signal(&q->notEmpty);
    else if (done > 1)
        pthread_cond_broadcast(&q->notEmpty);
    if (put != NULL) *put = done;
    return result;
}

int32_t ZVIVS_SDK_Osa_QueGet(ZVIVS_SDK_Osa_QueHndl q, void** elem, uint32_t timeoutMs) {
    ZVU_ASSERT(q != NULL);
    ZVU_ASSERT(elem != NULL);
    *elem = NULL;
    int result = 0;
    pthread_mutex_lock(&q->mtx);
    pthread_cleanup_push(ZVIVS_SDK_Osa_MutexCleanupUnlock, &q->mtx);
    q->st.getTotal++;
    while (q->count == 0) {
        q->st.empty++;
        if (timeoutMs == 0)
            result = -1;
        else if (q->wakeLatest)
            result = waiter_wait(q, timeoutMs, __func__);
        else
            result = que_wait(&q->notEmpty, &q->mtx, timeoutMs, __func__);
        /* A getter woken for an element just as its wait ran out takes it: only one getter is
         * woken per element, so leaving it would keep it from the others until the next put. */
        if (result != 0 && q->count > 0) result = 0;
        if (result != 0) {
            q->st.getFail++;
            break;
        }
    }
    if (result == 0) {
        *elem = q->slots[q->rd];
        __atomic_store_n(&q->count, q->count - 1, __ATOMIC_RELAXED);
        q->st.getOk++;
        q->rd = que_next(q, q->rd);
    }
    pthread_cleanup_pop(1);
    if (result == 0) pthread_cond_signal(&q->notFull);
    return result;
}

uint32_t ZVIVS_SDK_Osa_QueGetMany(ZVIVS_SDK_Osa_QueHndl q, void** elems, uint32_t n) {
    ZVU_ASSERT(q != NULL);
    ZVU_ASSERT(elems != NULL || n == 0);
    pthread_mutex_lock(&q->mtx);
    uint32_t taken = n < q->count ? n : q->count;
    for (uint32_t i = 0; i < taken; ++i) {
        elems[i] = q->slots[q->rd];
        q->rd = que_next(q, q->rd);
    }
    __atomic_store_n(&q->count, q->count - taken, __ATOMIC_RELAXED);
    q->st.getTotal += taken;
    q->st.getOk += taken;
    pthread_mutex_unlock(&q->mtx);
    if (taken == 1)
        pthread_cond_signal(&q->notFull);
    else if (taken > 1)
        pthread_cond_broadcast(&q->notFull);
    return taken;
}

uint32_t ZVIVS_SDK_Osa_QueGetCount(ZVIVS_SDK_Osa_QueHndl q) {
    ZVU_ASSERT(q != NULL);
    pthread_mutex_lock(&q->mtx);
    uint32_t v = q->count;
    pthread_mutex_unlock(&q->mtx);
    return v;
}

uint32_t ZVIVS_SDK_Osa_QueGetSize(ZVIVS_SDK_Osa_QueHndl q) {
    ZVU_ASSERT(q != NULL);
    pthread_mutex_lock(&q->mtx);
    uint32_t v = q->capacity;
    pthread_mutex_unlock(&q->mtx);
    return v;
}

/* A snapshot either way: read without the lock, so a check before a get costs no second lock. */
int32_t ZVIVS_SDK_Osa_QueIsEmpty(ZVIVS_SDK_Osa_QueHndl q) {
    ZVU_ASSERT(q != NULL);
    return __atomic_load_n(&q->count, __ATOMIC_ACQUIRE) == 0;
}

static void que_row(struct ZVIVS_SDK_Osa_QueObj* q) {
    int coloured;
    if (strstr(q->name, "emptyQ"))
        coloured = q->count != q->capacity;
    else if (strstr(q->name, "fullQ"))
        coloured = q->count != 0;
    else
        coloured = q->count != 0 && q->count != q->capacity;
    zvu_que_stats_row(6, q->id, q->name, q->capacity, q->count, coloured, &q->st);
}

#define QUE_EACH(one, var)                                                   \
    for (ZvuNode* var##_n = (one) ? &(one)->node : s_mod.list.next;          \
         (one) ? var##_n != NULL : (s_mod.inited && var##_n != &s_mod.list); \
         var##_n = (one) ? NULL : var##_n->next)

int32_t ZVIVS_SDK_Osa_QueDebug(ZVIVS_SDK_Osa_QueHndl que, const ZVIVS_SDK_DebugPrm* prm) {
    ZVU_ASSERT(prm != NULL);
    switch (prm->cmd) {
        case 1:
            ZVU_REPORT("[Reset]Que cnt:%d\n", s_mod.count);
            QUE_EACH(que, it) {
                struct ZVIVS_SDK_Osa_QueObj* q =
                    ZVU_CONTAINER(it_n, struct ZVIVS_SDK_Osa_QueObj, node);
                pthread_mutex_lock(&q->mtx);
                zvu_que_stats_reset(&q->st);
                pthread_mutex_unlock(&q->mtx);
            }
            return 0;
        case 2: {
            ZvuRedirect r;
            zvu_redirect_begin(&r, prm->path);
            ZVU_REPORT(
                "|----------------------------------------------------------------------Osa Debug "
                "Start:que-------------------------------------------------------------------------"
                "----------------------------------------------------------|\n");
            ZVU_REPORT("Que cnt:%d\n", s_mod.count);
            ZVU_REPORT(
                "|    Id|                                                                          "
                "      |     |  Cur|                                  Put|                         "
                "         Get|      Full|     Empty|   Consume|\n");
            ZVU_REPORT(
                "|      |                                                                          "
                "  Name| QLen|Count|     Total|        Ok|           Fail|     Total|        Ok|   "
                "        Fail|          |          |    (ms)  |\n");
            ZVU_REPORT(
                "|------|--------------------------------------------------------------------------"
                "------|-----|-----|----------|----------|---------------|----------|----------|---"
                "------------|----------|----------|----------|\n");
            QUE_EACH(que, it) que_row(ZVU_CONTAINER(it_n, struct ZVIVS_SDK_Osa_QueObj, node));
            ZVU_REPORT(
                "|----------------------------------------------------------------------Osa Debug "
                "End:que---------------------------------------------------------------------------"
                "--------------------------------------------------------|\n");
            zvu_redirect_end(&r);
            return 0;
        }
        case 0: {
            int32_t v = prm->param ? *(const int32_t*)prm->param : 0;
            ZVU_REPORT("Total Que cnt:%d\n", s_mod.count);
            int pos = 0;
            QUE_EACH(que, it) {
                struct ZVIVS_SDK_Osa_QueObj* q =
                    ZVU_CONTAINER(it_n, struct ZVIVS_SDK_Osa_QueObj, node);
                if (!que) printf("%d ", pos++);
                pthread_mutex_lock(&q->mtx);
                q->debug = v;
                pthread_mutex_unlock(&q->mtx);
            }
            return 0;
        }
        default:
            ZVU_ERR("Invalid cmd:0x%x\n", prm->cmd);
            return ZVIVS_SDK_FAIL;
    }
}
