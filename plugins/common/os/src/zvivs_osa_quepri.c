/* Priority queues: the highest priority leaves first; flag 0 forwards to a pointer queue. */
#include <errno.h>

#include "plugins/common/os/src/zvu_heap.h"
#include "plugins/common/os/src/zvu_internal.h"
#include "plugins/common/os/src/zvu_wait.h"
#include "plugins/common/os/zvivs_osa_que.h"

/* Hands out queues in two kinds behind one handle: with a zero flag the calls go on to the pointer
   ring queue, otherwise to a bounded heap kept here. Putters wait while the heap is full and
   getters while it is empty, each on its own wait queue under one mutex. A put or get changes heap
   and count together, claims one waiter from the other side while locked, and wakes it after
   unlocking. */
typedef struct {
    uint32_t capacity;
    uint32_t count; /* written atomically under the mutex */
    ZvuHeapEntry* heap;
    pthread_mutex_t mtx;
    ZvuWaitQ notEmpty;
    ZvuWaitQ notFull;
    int32_t debug;
    int32_t id;
    char name[ZVIVS_SDK_NAME_LEN];
    ZvuNode node;
} QuePri;

/* prio picks the kind of queue for the handle's whole life; the priority of an element is passed
   with each put. */
struct ZVIVS_SDK_Osa_QuePriHndlObj {
    void* que; /* QuePri when prio != 0, else a pointer queue */
    int32_t prio;
};

static ZvuModule s_mod;

static const char* quepri_name(ZvuNode* n) {
    return ZVU_CONTAINER(n, QuePri, node)->name;
}

static const ZvuModuleDesc s_desc = {"Module_Que", "ZVIVS_SDK_Osa_QuePriInit",
                                     "ZVIVS_SDK_Osa_QuePriDeInit",
                                     "ZVIVS_SDK_Osa_QuePriPrintObjName", quepri_name};

int32_t ZVIVS_SDK_Osa_QuePriInit(void) {
    return zvu_module_init(&s_mod, &s_desc);
}
int32_t ZVIVS_SDK_Osa_QuePriDeInit(void) {
    return zvu_module_deinit(&s_mod, &s_desc);
}

int32_t ZVIVS_SDK_Osa_QueCreateWithPrio(ZVIVS_SDK_Osa_QuePriHndl* out,
                                        const ZVIVS_SDK_Osa_QueAttr* attr) {
    /* With a capacity of 0 the full test 0 >= 0 would hold forever and no put could finish. */
    ZVU_ASSERT(out != NULL && attr != NULL && attr->capacity > 0);
    struct ZVIVS_SDK_Osa_QuePriHndlObj* h = ZVIVS_SDK_MemCalloc(sizeof(*h));
    ZVU_ASSERT(h != NULL);
    *out = h;
    if (attr->prio == 0) {
        ZVIVS_SDK_Osa_QueAttr a = *attr;
        /* h->prio is still 0 from the zeroed allocation, which sends the later calls to the
           pointer queue too. */
        return ZVIVS_SDK_Osa_QueCreate((ZVIVS_SDK_Osa_QueHndl*)&h->que, &a);
    }
    QuePri* q = ZVIVS_SDK_MemCalloc(sizeof(*q));
    ZVU_ASSERT(q != NULL);
    zvu_module_require(&s_mod, __func__, 0);
    q->capacity = attr->capacity;
    /* Put passes count + 1 to the heap, so positions run from 1 to capacity: a capacity of 4 needs
       5 entries. */
    q->heap = ZVIVS_SDK_MemAlloc(sizeof(ZvuHeapEntry) * (q->capacity + 1));
    ZVU_ASSERT(q->heap != NULL);
    memset(q->heap, 0x78, sizeof(ZvuHeapEntry) * (q->capacity + 1));
    zvu_copy_name(q->name, attr->name);
    q->debug = attr->debug;
    ZVU_ASSERT(zvu_queue_mutex_init(&q->mtx) == 0);
    q->id = zvu_module_add(&s_mod, &q->node);
    h->que = q;
    h->prio = attr->prio;
    return 0;
}

int32_t ZVIVS_SDK_Osa_QuePutWithPrio(ZVIVS_SDK_Osa_QuePriHndl h, void* elem, uint32_t timeoutMs,
                                     uint32_t prio) {
    (void)timeoutMs; /* a full priority queue always waits */
    ZVU_ASSERT(h != NULL);
    if (h->prio == 0) return ZVIVS_SDK_Osa_QuePut(h->que, elem, ZVIVS_SDK_WAIT_FOREVER);
    QuePri* q = h->que;
    pthread_mutex_lock(&q->mtx);
    while (q->count >= q->capacity) {
        /* The lock is dropped while the warning is printed, so getters can go on. One may make
           room meanwhile, hence the second test before sleeping. The outer loop tests once more
           after a wake, as another putter may have taken the place. */
        pthread_mutex_unlock(&q->mtx);
        ZVU_WARN("msgq is full!!!, %s wait until ok! \n", q->name);
        pthread_mutex_lock(&q->mtx);
        if (q->count >= q->capacity) zvu_waitq_wait(&q->notFull, &q->mtx, NULL);
    }
    zvu_heap_push(q->heap, q->count + 1, prio, elem);
    __atomic_store_n(&q->count, q->count + 1, __ATOMIC_RELEASE);
    uint32_t wake = zvu_waitq_claim(&q->notEmpty, 1);
    pthread_mutex_unlock(&q->mtx);
    zvu_waitq_wake(&q->notEmpty, wake); /* one element, one getter, woken once the lock is free */
    return 0;
}

static int32_t ZVIVS_SDK_Osa_QuePriGet(QuePri* q, void** elem) {
    pthread_mutex_lock(&q->mtx);
    while (q->count == 0) zvu_waitq_wait(&q->notEmpty, &q->mtx, NULL);
    *elem = zvu_heap_pop(q->heap, q->count);
    __atomic_store_n(&q->count, q->count - 1, __ATOMIC_RELAXED);
    uint32_t wake = zvu_waitq_claim(&q->notFull, 1);
    pthread_mutex_unlock(&q->mtx);
    zvu_waitq_wake(&q->notFull, wake);
    return 0;
}

int32_t ZVIVS_SDK_Osa_QueGetWithPrio(ZVIVS_SDK_Osa_QuePriHndl h, void** elem, uint32_t timeoutMs) {
    (void)timeoutMs; /* an empty priority queue always waits */
    ZVU_ASSERT(h != NULL && elem != NULL);
    if (h->prio == 0) return ZVIVS_SDK_Osa_QueGet(h->que, elem, ZVIVS_SDK_WAIT_FOREVER);
    return ZVIVS_SDK_Osa_QuePriGet(h->que, elem);
}

int32_t ZVIVS_SDK_Osa_QueDeleteWithPrio(ZVIVS_SDK_Osa_QuePriHndl h) {
    ZVU_ASSERT(h != NULL);
    int32_t ret = 0;
    if (h->prio == 0) {
        ret = ZVIVS_SDK_Osa_QueDelete(h->que);
    } else {
        QuePri* q = h->que;
        /* All users must have stopped before this, as the queue's memory goes next. Elements still
           queued are not freed; they remain the caller's. */
        ZVU_ASSERT(pthread_mutex_destroy(&q->mtx) == 0);
        zvu_module_remove(&s_mod, &q->node);
        ZVIVS_SDK_MemFree(q->heap);
        ZVIVS_SDK_MemFree(q);
    }
    /* The handle goes last because both branches read the queue pointer from it. */
    ZVIVS_SDK_MemFree(h);
    return ret;
}
