/* Counting semaphores: a count under a mutex, waiters on a monotonic condition. */
#include "plugins/common/os/zvivs_osa_sem.h"

#include <errno.h>

#include "plugins/common/os/src/zvu_internal.h"

/* Implements a bounded counting semaphore on a pthread mutex and a condition variable. Create
   fixes the upper limit and the starting count, Pend takes one unit or waits for it, and Post
   gives one back and wakes the waiters. Each semaphore is also linked into the list in s_mod,
   which SemDebug walks when it gets no handle. Delete frees the object, so no thread may still be
   pending or posting on it. */
struct ZVIVS_SDK_Osa_SemObj {
    uint32_t count;
    uint32_t max;
    pthread_mutex_t mtx;
    pthread_cond_t cond;
    pthread_condattr_t condAttr;
    int32_t debug;
    char name[ZVIVS_SDK_NAME_LEN];
    int32_t id;
    ZvuNode node;
};

static ZvuModule s_mod;

static const char* sem_name(ZvuNode* n) {
    return ZVU_CONTAINER(n, struct ZVIVS_SDK_Osa_SemObj, node)->name;
}

static const ZvuModuleDesc s_desc = {"Module_Sem", "ZVIVS_SDK_Osa_SemInit",
                                     "ZVIVS_SDK_Osa_SemDeInit", "ZVIVS_SDK_Osa_SemPrintObjName",
                                     sem_name};

int32_t ZVIVS_SDK_Osa_SemInit(void) {
    return zvu_module_init(&s_mod, &s_desc);
}
int32_t ZVIVS_SDK_Osa_SemDeInit(void) {
    return zvu_module_deinit(&s_mod, &s_desc);
}

int32_t ZVIVS_SDK_Osa_SemCreate(ZVIVS_SDK_Osa_SemHndl* out, const ZVIVS_SDK_Osa_SemAttr* attr) {
    ZVU_ASSERT(out != NULL && attr != NULL);
    struct ZVIVS_SDK_Osa_SemObj* s = ZVIVS_SDK_MemCalloc(sizeof(*s));
    if (!s) return ZVIVS_SDK_FAIL;
    zvu_module_require(&s_mod, __func__, 1);
    ZVU_ASSERT(zvu_cond_init_mono(&s->cond, &s->condAttr) == 0);
    ZVU_ASSERT(pthread_mutex_init(&s->mtx, NULL) == 0);
    s->count = (uint32_t)attr->initCount;
    s->max = (uint32_t)attr->maxCount;
    s->debug = attr->debug;
    zvu_copy_name(s->name, attr->name);
    /* Raise a zero limit before clamping the count, otherwise the clamp would leave a semaphore
       that can never be posted. With initCount 5 and maxCount 0, max becomes 1 and count ends at
       1. */
    if (s->max == 0) s->max = 1;
    if (s->count > s->max) s->count = s->max;
    *out = s;
    s->id = zvu_module_add(&s_mod, &s->node);
    return 0;
}

int32_t ZVIVS_SDK_Osa_SemPend(ZVIVS_SDK_Osa_SemHndl s, uint32_t timeoutMs) {
    ZVU_ASSERT(s != NULL);
    int result = 0;
    pthread_mutex_lock(&s->mtx);
    /* The waits below are cancellation points that take the mutex again before the cleanup
       handlers run. Without this handler, a thread cancelled while pending would leave the mutex
       locked for everybody else. */
    pthread_cleanup_push(ZVIVS_SDK_Osa_MutexCleanupUnlock, &s->mtx);
    /* Test the count again after every wake-up: waits may end spuriously, and one post wakes all
       waiters although just one can take the unit. The exits use break, not return, so that they
       reach the cleanup pop. */
    for (;;) {
        if (s->count > 0) {
            s->count--;
            result = 0;
            break;
        }
        /* A zero timeout makes this a try: with no unit free it fails at once and reports
           ZVIVS_SDK_FAIL, not ZVIVS_SDK_TIMEOUT. */
        if (timeoutMs == 0) {
            result = ZVIVS_SDK_FAIL;
            break;
        }
        int ret;
        if (timeoutMs == ZVIVS_SDK_WAIT_FOREVER) {
            ret = pthread_cond_wait(&s->cond, &s->mtx);
            if (ret != 0) {
                ZVU_ERR("pthread_cond_wait failed, ret:%d\n", ret);
                result = ZVIVS_SDK_FAIL;
                break;
            }
        } else {
            struct timespec ts;
            zvu_deadline(&ts, timeoutMs);
            ret = pthread_cond_timedwait(&s->cond, &s->mtx, &ts);
            if (ret == ETIMEDOUT) {
                result = ZVIVS_SDK_TIMEOUT;
                break;
            }
            if (ret != 0) {
                ZVU_ERR("pthread_cond_timedwait failed, ret:%d\n", ret);
                result = ZVIVS_SDK_FAIL;
                break;
            }
        }
    }
    /* The argument 1 runs the handler, so this is also the unlock of the normal path. */
    pthread_cleanup_pop(1);
    return result;
}

int32_t ZVIVS_SDK_Osa_SemPost(ZVIVS_SDK_Osa_SemHndl s) {
    ZVU_ASSERT(s != NULL);
    ZVU_ASSERT(pthread_mutex_lock(&s->mtx) == 0);
    /* A post at the limit is dropped and still returns 0. With max 1, two posts before a pend
       leave count at 1, so one pend passes and the next one waits. */
    if (s->count < s->max) {
        s->count++;
        ZVU_ASSERT(pthread_cond_broadcast(&s->cond) == 0);
    }
    ZVU_ASSERT(pthread_mutex_unlock(&s->mtx) == 0);
    return 0;
}

int32_t ZVIVS_SDK_Osa_SemDelete(ZVIVS_SDK_Osa_SemHndl s) {
    ZVU_ASSERT(s != NULL);
    ZVU_ASSERT(pthread_condattr_destroy(&s->condAttr) == 0);
    ZVU_ASSERT(pthread_cond_destroy(&s->cond) == 0);
    int ret = pthread_mutex_destroy(&s->mtx);
    if (ret != 0) {
        ZVU_ERR("failed by %d[EBUSY:%d EAGAIN:%d]\n", ret, EBUSY, EAGAIN);
        zvu_fatal(__func__, __LINE__);
    }
    zvu_module_remove(&s_mod, &s->node);
    ZVIVS_SDK_MemFree(s);
    return 0;
}

int32_t ZVIVS_SDK_Osa_SemDebug(ZVIVS_SDK_Osa_SemHndl sem, const ZVIVS_SDK_DebugPrm* prm) {
    ZVU_ASSERT(prm != NULL);
    switch (prm->cmd) {
        case 1:
            ZVU_REPORT("[Reset] Sem cnt:%d\n", s_mod.count);
            /* With a handle, the loop starts at its node and the break ends it after one pass.
               Without one, it follows the circular list until it is back at the head, and the
               inited test comes first because the links mean nothing before the module is set up. */
            for (ZvuNode* n = sem ? &sem->node : s_mod.list.next;
                 sem || (s_mod.inited && n != &s_mod.list); n = n->next) {
                struct ZVIVS_SDK_Osa_SemObj* s =
                    ZVU_CONTAINER(n, struct ZVIVS_SDK_Osa_SemObj, node);
                pthread_mutex_lock(&s->mtx);
                ZVU_WARN("FIXME!\n");
                pthread_mutex_unlock(&s->mtx);
                if (sem) break;
            }
            return 0;
        case 2:
            ZVU_WARN("Total Sem cnt:%d\n", s_mod.count);
            if (sem) {
                ZVU_WARN("FIXME...\n");
            } else {
                for (ZvuNode* n = s_mod.list.next; s_mod.inited && n != &s_mod.list; n = n->next)
                    ZVU_WARN("FIXME...\n");
            }
            return 0;
        case 0: {
            /* A missing param counts as level 0. */
            int32_t v = prm->param ? *(const int32_t*)prm->param : 0;
            ZVU_INFO("Total Sem cnt:%d\n", s_mod.count);
            for (ZvuNode* n = sem ? &sem->node : s_mod.list.next;
                 sem || (s_mod.inited && n != &s_mod.list); n = n->next) {
                struct ZVIVS_SDK_Osa_SemObj* s =
                    ZVU_CONTAINER(n, struct ZVIVS_SDK_Osa_SemObj, node);
                pthread_mutex_lock(&s->mtx);
                s->debug = v;
                pthread_mutex_unlock(&s->mtx);
                if (sem) break;
            }
            return 0;
        }
        default:
            ZVU_ERR("Invalid cmd:0x%x\n", prm->cmd);
            return ZVIVS_SDK_FAIL;
    }
}
