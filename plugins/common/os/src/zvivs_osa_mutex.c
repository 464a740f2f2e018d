/* Registered mutexes with optional lock/unlock counters. */
#include "plugins/common/os/zvivs_osa_mutex.h"

#include <errno.h>

#include "plugins/common/os/src/zvu_internal.h"
#include "plugins/common/os/zvivs_osa_atomic.h"

/* Wraps pthread mutexes in heap objects that are linked into a module list, so a debug call can
   reset, print or switch one or all of them. Creation adds the object to the list and deletion
   takes it out. If the object was created with debug on, each lock and unlock through its handle
   also raises a counter, and the report compares the two. The global lock stands apart from this:
   it is one static mutex with no object, counters or list entry. */
struct ZVIVS_SDK_Osa_MutexObj {
    pthread_mutex_t mtx;
    int32_t debug;
    int32_t id;
    int32_t lockStore;
    int32_t unlockStore;
    ZVIVS_SDK_Osa_AtomicHndl lockCnt;
    ZVIVS_SDK_Osa_AtomicHndl unlockCnt;
    char name[ZVIVS_SDK_NAME_LEN];
    ZvuNode node;
};

static pthread_mutex_t s_moduleLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_mutex_t s_globalLock = PTHREAD_MUTEX_INITIALIZER;
/* Only the lock is named here, so the other fields start as zero and inited is false until the
   module is set up. */
static ZvuModule s_mod = {.plainLock = &s_moduleLock};

static const char* mutex_name(ZvuNode* n) {
    /* The list links only the embedded node; this steps back from it to the object around it. The
       name stays valid until that object is freed. */
    return ZVU_CONTAINER(n, struct ZVIVS_SDK_Osa_MutexObj, node)->name;
}

static const ZvuModuleDesc s_desc = {"Module_Mutex", "ZVIVS_SDK_Osa_MutexInit",
                                     "ZVIVS_SDK_Osa_MutexDeInit", "ZVIVS_SDK_Osa_MutexPrintObjName",
                                     mutex_name};

int32_t ZVIVS_SDK_Osa_MutexInit(void) {
    return zvu_module_init(&s_mod, &s_desc);
}
int32_t ZVIVS_SDK_Osa_MutexDeInit(void) {
    return zvu_module_deinit(&s_mod, &s_desc);
}

int32_t ZVIVS_SDK_Osa_MutexCreate(ZVIVS_SDK_Osa_MutexHndl* out,
                                  const ZVIVS_SDK_Osa_MutexAttr* attr) {
    ZVU_ASSERT(out != NULL && attr != NULL);
    /* Zeroed memory matters here: lockCnt and unlockCnt stay NULL unless debug is on, and later
       code tests them for that. */
    struct ZVIVS_SDK_Osa_MutexObj* m = ZVIVS_SDK_MemCalloc(sizeof(*m));
    if (!m) return ZVIVS_SDK_FAIL;
    zvu_module_require(&s_mod, __func__, 1);
    zvu_copy_name(m->name, attr->name);
    /* Brings any nonzero value to 1, because the other methods compare with 1: an attribute of 7
       is stored as 1. */
    m->debug = attr->debug ? 1 : 0;
    if (m->debug == 1) {
        ZVIVS_SDK_Osa_AtomicAttr a;
        memset(&a, 0, sizeof(a));
        /* The counter gets an integer inside this object as its storage, so it must not be used
           after the object is freed. */
        a.storage = &m->lockStore;
        ZVIVS_SDK_Osa_AtomicCreate(&m->lockCnt, &a);
        a.storage = &m->unlockStore;
        ZVIVS_SDK_Osa_AtomicCreate(&m->unlockCnt, &a);
    }
    int ret = pthread_mutex_init(&m->mtx, NULL);
    if (ret != 0)
        ZVU_ERR("OSA_mutexCreate() = %d  EBUSY[%d] EINVAL[%d] EAGAIN[%d] ENOMEM[%d] EPERM[%d]\r\n",
                ret, EBUSY, EINVAL, EAGAIN, ENOMEM, EPERM);
    *out = m;
    m->id = zvu_module_add(&s_mod, &m->node);
    return ret;
}

int32_t ZVIVS_SDK_Osa_MutexDelete(ZVIVS_SDK_Osa_MutexHndl m) {
    ZVU_ASSERT(m != NULL);
    int ret = pthread_mutex_destroy(&m->mtx);
    /* A mutex that is still held gives EBUSY on common platforms. The counters are read for the
       message before they are destroyed. */
    if (ret != 0) {
        ZVU_ERR("delete %s failed by %d[EBUSY:%d EAGAIN:%d] lock[%d] unlock[%d]\n", m->name, ret,
                EBUSY, EAGAIN, m->lockCnt ? ZVIVS_SDK_Osa_AtomicGet(m->lockCnt) : 0,
                m->unlockCnt ? ZVIVS_SDK_Osa_AtomicGet(m->unlockCnt) : 0);
        zvu_fatal(__func__, __LINE__);
    }
    if (m->debug == 1 && m->lockCnt) {
        ZVIVS_SDK_Osa_AtomicDestroy(m->lockCnt);
        ZVIVS_SDK_Osa_AtomicDestroy(m->unlockCnt);
    }
    /* Must come before the free, or the list would still link to released memory and the next
       debug walk would follow it. */
    zvu_module_remove(&s_mod, &m->node);
    ZVIVS_SDK_MemFree(m);
    return 0;
}

int32_t ZVIVS_SDK_Osa_MutexLock(ZVIVS_SDK_Osa_MutexHndl m) {
    ZVU_ASSERT(m != NULL);
    /* Counted before the lock is taken, so a waiting thread counts too: one holder and one waiter
       show 2 locks and 0 unlocks. The NULL test covers a mutex created without debug and switched
       on later; it has no counters. */
    if (m->debug == 1 && m->lockCnt) ZVIVS_SDK_Osa_AtomicAdd(m->lockCnt);
    return pthread_mutex_lock(&m->mtx);
}

int32_t ZVIVS_SDK_Osa_MutexUnlock(ZVIVS_SDK_Osa_MutexHndl m) {
    ZVU_ASSERT(m != NULL);
    if (m->debug == 1 && m->unlockCnt) ZVIVS_SDK_Osa_AtomicAdd(m->unlockCnt);
    return pthread_mutex_unlock(&m->mtx);
}

/* Works before MutexInit because the mutex is statically initialised. It is not recursive, so a
   thread must unlock before it locks again. */
int32_t ZVIVS_SDK_Osa_GlobalLock(void) {
    return pthread_mutex_lock(&s_globalLock);
}
int32_t ZVIVS_SDK_Osa_GlobalUnlock(void) {
    return pthread_mutex_unlock(&s_globalLock);
}
/* Has the signature pthread_cleanup_push expects. It takes the raw pthread mutex, not a handle's
   counting path, so this unlock is not counted. */
void ZVIVS_SDK_Osa_MutexCleanupUnlock(void* mtx) {
    pthread_mutex_unlock((pthread_mutex_t*)mtx);
}

/* Locks through pthread directly, so the reset does not count itself. It waits for the current
   holder, and the caller must not hold this mutex. */
static void mutex_reset(struct ZVIVS_SDK_Osa_MutexObj* m) {
    pthread_mutex_lock(&m->mtx);
    if (m->lockCnt) {
        __atomic_store_n(m->lockCnt, 0, __ATOMIC_RELEASE);
        __atomic_store_n(m->unlockCnt, 0, __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock(&m->mtx);
}

static void mutex_row(struct ZVIVS_SDK_Osa_MutexObj* m) {
    int counting = m->debug == 1 && m->lockCnt;
    int l = counting ? ZVIVS_SDK_Osa_AtomicGet(m->lockCnt) : 0;
    int u = counting ? ZVIVS_SDK_Osa_AtomicGet(m->unlockCnt) : 0;
    /* Unequal counts colour the unlock figure: 5 locks and 4 unlocks print a red 4. That can be a
       mutex merely held or waited for at this moment. */
    const char* colour = (m->debug == 1 && l != u) ? ZVU_RED : ZVU_NONE;
    ZVU_REPORT("|%6d|%-64s|%2d|%6d|%s%6d%s|\n", m->id, m->name, m->debug, l, colour, u, ZVU_NONE);
}

int32_t ZVIVS_SDK_Osa_MutexDebug(ZVIVS_SDK_Osa_MutexHndl m, const ZVIVS_SDK_DebugPrm* prm) {
    ZVU_ASSERT(prm != NULL);
    switch (prm->cmd) {
        case 1:
            ZVU_INFO("[Reset] Mutex cnt:%d\n", s_mod.count);
            if (m) {
                mutex_reset(m);
            } else {
                /* The list is a ring closed by s_mod.list itself, so reaching that address again
                   ends the walk. Testing inited first keeps an unset next pointer from being
                   followed. */
                for (ZvuNode* n = s_mod.list.next; s_mod.inited && n != &s_mod.list; n = n->next)
                    mutex_reset(ZVU_CONTAINER(n, struct ZVIVS_SDK_Osa_MutexObj, node));
            }
            return 0;
        case 2: {
            ZvuRedirect r;
            /* Begin and end must stay paired around the report, so do not return between them. */
            zvu_redirect_begin(&r, prm->path);
            ZVU_REPORT(
                "|------------------------------------Osa Debug "
                "Start:mutex--------------------------------------------|\n");
            ZVU_REPORT("Total Mutex cnt:%d\n", s_mod.count);
            ZVU_REPORT(
                "|    Id|                        Name                                    |En|  "
                "Lock|UnLock|\n");
            ZVU_REPORT(
                "|------|----------------------------------------------------------------|--|------"
                "|------|\n");
            if (m) {
                mutex_row(m);
            } else {
                for (ZvuNode* n = s_mod.list.next; s_mod.inited && n != &s_mod.list; n = n->next)
                    mutex_row(ZVU_CONTAINER(n, struct ZVIVS_SDK_Osa_MutexObj, node));
            }
            ZVU_REPORT(
                "|------------------------------------Osa Debug "
                "End:mutex--------------------------------------------|\n");
            zvu_redirect_end(&r);
            return 0;
        }
        case 0: {
            /* Without a param the flag becomes 0, which turns counting off. The value is stored as
               given, and only 1 makes lock and unlock count. */
            int32_t v = prm->param ? *(const int32_t*)prm->param : 0;
            ZVU_INFO("Total Mutex cnt:%d\n", s_mod.count);
            if (m) {
                pthread_mutex_lock(&m->mtx);
                m->debug = v;
                pthread_mutex_unlock(&m->mtx);
            } else {
                int pos = 0;
                for (ZvuNode* n = s_mod.list.next; s_mod.inited && n != &s_mod.list; n = n->next) {
                    struct ZVIVS_SDK_Osa_MutexObj* o =
                        ZVU_CONTAINER(n, struct ZVIVS_SDK_Osa_MutexObj, node);
                    printf("%d ", pos++);
                    pthread_mutex_lock(&o->mtx);
                    o->debug = v;
                    pthread_mutex_unlock(&o->mtx);
                }
            }
            return 0;
        }
        default:
            ZVU_ERR("Invalid cmd:0x%x\n", prm->cmd);
            return ZVIVS_SDK_FAIL;
    }
}
