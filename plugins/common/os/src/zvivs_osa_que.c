/* Pointer ring queue. A getter of an empty queue sleeps until a put wakes it; each element wakes
 * one getter and each get one putter, so a pool of workers on one queue does not wake all of them
 * to hand one job to one (they would all fight for the mutex and all but one sleep again). The
 * wake-up comes once the lock is free: a woken thread that runs at once (a real-time link task on
 * the waker's processor) would otherwise find the lock held and sleep again at once. A queue lives
 * until its users have stopped, so its waiting places outlive every wake-up. A thread cancelled
 * while it waits unwinds without the lock and leaves no trace among the waiters. */
#include "plugins/common/os/zvivs_osa_que.h"

#include <errno.h>

#include "plugins/common/os/src/zvu_internal.h"
#include "plugins/common/os/src/zvu_wait.h"
#include "plugins/common/os/zvivs_osa_time.h"

/* A getter that waits on a queue that wakes its latest waiter first: each has a futex word of its
 * own, on its stack, linked newest first. It is woken under the queue's lock, so it is still
 * waiting (for the lock) while the wake touches it. */
typedef struct QueWaiter {
    uint32_t woken;
    struct QueWaiter* next;
    struct ZVIVS_SDK_Osa_QueObj* que;
} QueWaiter;

struct ZVIVS_SDK_Osa_QueObj {
    uint32_t rd, wr;
    uint32_t capacity;
    uint32_t count; /* written atomically under the mutex, read without it by QueIsEmpty */
    void** slots;
    pthread_mutex_t mtx;
    ZvuWaitQ notEmpty;
    ZvuWaitQ notFull;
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
    ZVU_ASSERT(zvu_queue_mutex_init(&q->mtx) == 0);
    *out = q;
    q->id = zvu_module_add(&s_mod, &q->node);
    return 0;
}

int32_t ZVIVS_SDK_Osa_QueDelete(ZVIVS_SDK_Osa_QueHndl q) {
    ZVU_ASSERT(q != NULL);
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

/* The deadline of a call's waits, made at its first: a wake that finds the element gone does not
 * give the caller a new time-out. NULL for a wait without limit. */
static const struct timespec* que_deadline(struct timespec* ts, const struct timespec* made,
                                           uint32_t timeoutMs) {
    if (made != NULL || timeoutMs == ZVIVS_SDK_WAIT_FOREVER) return made;
    zvu_deadline(ts, timeoutMs);
    return ts;
}

/* One wait of a put or get, with the lock held: 0 once woken (the caller looks again), else the
 * result to return. */
static int que_wait(ZvuWaitQ* w, pthread_mutex_t* mtx, const struct timespec* deadline) {
    return zvu_waitq_wait(w, mtx, deadline) == ETIMEDOUT ? ZVIVS_SDK_TIMEOUT : 0;
}

static void waiter_unlink(QueWaiter* w) {
    for (QueWaiter** at = &w->que->waiters; *at != NULL; at = &(*at)->next)
        if (*at == w) {
            *at = w->next;
            return;
        }
}

/* Under the lock: wakes up to n getters of a queue that wakes its latest waiter first. */
static void waiters_wake(struct ZVIVS_SDK_Osa_QueObj* q, uint32_t n) {
    for (; n > 0 && q->waiters != NULL; --n) {
        QueWaiter* w = q->waiters;
        q->waiters = w->next;
        __atomic_store_n(&w->woken, 1, __ATOMIC_RELEASE);
        zvu_futex_wake(&w->woken, 1);
    }
}

/* Cancelled inside its wait, a getter leaves the list; one already woken passes its wake on, as
 * the element it was woken for is still queued. */
static void waiter_cancelled(void* arg) {
    QueWaiter* w = arg;
    struct ZVIVS_SDK_Osa_QueObj* q = w->que;
    pthread_mutex_lock(&q->mtx);
    if (!w->woken)
        waiter_unlink(w);
    else if (q->count > 0)
        waiters_wake(q, 1);
    pthread_mutex_unlock(&q->mtx);
}

/* que_wait for a getter of a queue that wakes its latest waiter first. */
static int waiter_wait(struct ZVIVS_SDK_Osa_QueObj* q, const struct timespec* deadline) {
    QueWaiter w;
    w.woken = 0;
    w.que = q;
    w.next = q->waiters;
    q->waiters = &w;
    for (;;) {
        pthread_mutex_unlock(&q->mtx);
        int r = zvu_futex_wait(&w.woken, 0, deadline, waiter_cancelled, &w);
        pthread_mutex_lock(&q->mtx);
        if (w.woken) return 0;
        if (r == ETIMEDOUT) {
            waiter_unlink(&w);
            return ZVIVS_SDK_TIMEOUT;
        }
    }
}

/* Under the lock: getters for `n` new elements; returns the wakes to send once it is free. */
static uint32_t getters_wake(struct ZVIVS_SDK_Osa_QueObj* q, uint32_t n) {
    if (!q->wakeLatest) return zvu_waitq_claim(&q->notEmpty, n);
    waiters_wake(q, n);
    return 0;
}

int32_t ZVIVS_SDK_Osa_QuePut(ZVIVS_SDK_Osa_QueHndl q, void* elem, uint32_t timeoutMs) {
    ZVU_ASSERT(q != NULL);
    struct timespec ts;
    const struct timespec* deadline = NULL;
    pthread_mutex_lock(&q->mtx);
    q->st.putTotal++;
    while (q->count >= q->capacity) {
        q->st.full++;
        int r = -1;
        if (timeoutMs != 0) {
            deadline = que_deadline(&ts, deadline, timeoutMs);
            r = que_wait(&q->notFull, &q->mtx, deadline);
        }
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
    uint32_t wake = getters_wake(q, 1);
    pthread_mutex_unlock(&q->mtx);
    zvu_waitq_wake(&q->notEmpty, wake);
    return 0;
}

int32_t ZVIVS_SDK_Osa_QuePutMany(ZVIVS_SDK_Osa_QueHndl q, void* const* elems, uint32_t n,
                                 uint32_t timeoutMs, uint32_t* put) {
    ZVU_ASSERT(q != NULL);
    ZVU_ASSERT(elems != NULL || n == 0);
    uint32_t done = 0, woken = 0;
    int32_t result = 0;
    struct timespec ts;
    const struct timespec* deadline = NULL;
    pthread_mutex_lock(&q->mtx);
    while (done < n) {
        q->st.putTotal++;
        while (q->count >= q->capacity) {
            q->st.full++;
            if (timeoutMs == 0) {
                result = -1;
                break;
            }
            /* getters waiting for what is in already must see it before this one sleeps; the
             * wake goes out at once, the lock is let go in the wait */
            zvu_waitq_wake(&q->notEmpty, getters_wake(q, done - woken));
            woken = done;
            deadline = que_deadline(&ts, deadline, timeoutMs);
            result = que_wait(&q->notFull, &q->mtx, deadline);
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
    uint32_t wake = getters_wake(q, done - woken);
    pthread_mutex_unlock(&q->mtx);
    zvu_waitq_wake(&q->notEmpty, wake);
    if (put != NULL) *put = done;
    return result;
}

int32_t ZVIVS_SDK_Osa_QueGet(ZVIVS_SDK_Osa_QueHndl q, void** elem, uint32_t timeoutMs) {
    ZVU_ASSERT(q != NULL);
    ZVU_ASSERT(elem != NULL);
    *elem = NULL;
    int result = 0;
    struct timespec ts;
    const struct timespec* deadline = NULL;
    pthread_mutex_lock(&q->mtx);
    q->st.getTotal++;
    while (q->count == 0) {
        q->st.empty++;
        if (timeoutMs == 0) {
            result = -1;
        } else {
            deadline = que_deadline(&ts, deadline, timeoutMs);
            result = q->wakeLatest ? waiter_wait(q, deadline)
                                   : que_wait(&q->notEmpty, &q->mtx, deadline);
        }
        /* A getter woken for an element just as its wait ran out takes it: only one getter is
         * woken per element, so leaving it would keep it from the others until the next put. */
        if (result != 0 && q->count > 0) result = 0;
        if (result != 0) {
            q->st.getFail++;
            break;
        }
    }
    uint32_t wake = 0;
    if (result == 0) {
        *elem = q->slots[q->rd];
        __atomic_store_n(&q->count, q->count - 1, __ATOMIC_RELAXED);
        q->st.getOk++;
        q->rd = que_next(q, q->rd);
        wake = zvu_waitq_claim(&q->notFull, 1);
    }
    pthread_mutex_unlock(&q->mtx);
    zvu_waitq_wake(&q->notFull, wake);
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
    uint32_t wake = zvu_waitq_claim(&q->notFull, taken);
    pthread_mutex_unlock(&q->mtx);
    zvu_waitq_wake(&q->notFull, wake);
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

/* The counters and the count are read under the lock: a debug report runs beside the queue's
 * users. The row is printed after it, so a slow report never holds them up. */
static void que_row(struct ZVIVS_SDK_Osa_QueObj* q) {
    ZvuQueStats st;
    pthread_mutex_lock(&q->mtx);
    uint32_t count = q->count;
    int64_t now = zvu_que_stats_take(&q->st, &st);
    pthread_mutex_unlock(&q->mtx);
    int coloured;
    if (strstr(q->name, "emptyQ"))
        coloured = count != q->capacity;
    else if (strstr(q->name, "fullQ"))
        coloured = count != 0;
    else
        coloured = count != 0 && count != q->capacity;
    zvu_que_stats_row(6, q->id, q->name, q->capacity, count, coloured, &st, now);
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
