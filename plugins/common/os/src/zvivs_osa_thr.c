/* Threads, their watchdog entries and the monitor thread "scheduleThrMonitor". */
#include "plugins/common/os/zvivs_osa_thr.h"

#include <errno.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "plugins/common/os/src/zvu_internal.h"
#include "plugins/common/os/zvivs_osa_sem.h"
#include "plugins/common/os/zvivs_osa_system.h"
#include "plugins/common/os/zvivs_osa_time.h"

// Wraps pthreads in objects that carry a name, scheduling data, counters for the console and a
// watchdog entry. ThrInit starts one monitor thread for the first holder of the module, and
// ThrDeInit stops it for the last. A thread registers a callback with ThrRegExceptCb and brackets
// its work with ThrWorkBegin and ThrWorkEnd; the monitor scans the list in s_mod and calls the
// callback when a bracket stays open beyond its timeout. Where both locks are needed, the module
// lock is taken before a thread's monitorLock.
struct ZVIVS_SDK_Osa_ThrObj {
    pthread_t thread;
    int32_t priority;
    void* userData;
    int32_t finished;
    int32_t policy;
    ZvuNode node;
    int32_t debug;
    char name[ZVIVS_SDK_NAME_LEN];
    int32_t id;

    int32_t runCnt;  // counted by the thread itself, read and reset by the console: atomic access
    int32_t pid;     // written by the thread itself when it starts, read by others: atomic access
    int32_t tid;
    uint32_t cpuMask;
    int64_t lastReport;
    size_t stackSize;
    size_t guardSize;
    void* stackStart;
    void* stackEnd;

    ZVIVS_SDK_Osa_ThrExceptCb exceptCb;
    void* exceptArg;
    uint32_t periodMs;
    uint32_t timeoutMs;
    int64_t busySince;
    int32_t armed;
    ZVIVS_SDK_Osa_MutexHndl monitorLock;
};

// Relaxed loads are enough here: the ids are used for display and lookup, and no other data is
// published through them.
#define THR_PID(t) __atomic_load_n(&(t)->pid, __ATOMIC_RELAXED)
#define THR_TID(t) __atomic_load_n(&(t)->tid, __ATOMIC_RELAXED)

static ZvuModule s_mod;
static ZVIVS_SDK_Osa_ThrHndl s_monitor;
static ZVIVS_SDK_Osa_SemHndl s_monitorSem;
// 1 while the monitor should keep scanning, 0 to make it leave its loop.
static volatile int32_t s_monitorState;
/* Pipelines set up and torn down on their own threads each take and give back the module: the
 * count, the monitor thread and its semaphore change together under this lock, so a teardown
 * that sees itself as the last holder cannot delete the monitor of a set-up running beside it. */
static pthread_mutex_t s_lifeLock = PTHREAD_MUTEX_INITIALIZER;

static const char* thr_name(ZvuNode* n) {
    return ZVU_CONTAINER(n, struct ZVIVS_SDK_Osa_ThrObj, node)->name;
}

static const ZvuModuleDesc s_desc = {"Module_Thr", "ZVIVS_SDK_Osa_ThrInit",
                                     "ZVIVS_SDK_Osa_ThrDeInit", "ZVIVS_SDK_Osa_ThrPrintObjName",
                                     thr_name};

// Visits one thread if a handle is given, otherwise the whole list. A single handle ends the loop
// by setting var to NULL after the first pass. In the list case var->next is read after the body,
// so the body must not free the node.
#define THR_EACH(one, var)                                           \
    for (ZvuNode* var = (one) ? &(one)->node : s_mod.list.next;      \
         (one) ? var != NULL : (s_mod.inited && var != &s_mod.list); \
         var = (one) ? NULL : var->next)
#define THR_OF(n) ZVU_CONTAINER(n, struct ZVIVS_SDK_Osa_ThrObj, node)

// Forces a priority into the round-robin range, which is 1 to 99 on Linux: 0 becomes 1 and 150
// becomes 99. A negative number cast by the caller arrives as a huge one and becomes 99.
static uint32_t clamp_rr(uint32_t prio) {
    uint32_t hi = (uint32_t)sched_get_priority_max(SCHED_RR);
    uint32_t lo = (uint32_t)sched_get_priority_min(SCHED_RR);
    if (prio > hi) return hi;
    if (prio < lo) return lo;
    return prio;
}

static void* ZVIVS_SDK_Osa_ThrMonitoring(void* arg) {
    (void)arg;
    // Sleeps until the first ThrRegExceptCb posts, so nothing is scanned while no callback exists.
    // If the module is torn down before that, the cancel from ThrDelete ends this wait.
    ZVU_ASSERT(ZVIVS_SDK_Osa_SemPend(s_monitorSem, ZVIVS_SDK_WAIT_FOREVER) == 0);
    int32_t sleepMs = 0;
    while (__atomic_load_n(&s_monitorState, __ATOMIC_ACQUIRE) == 1) {
        /* A cancel must not land inside a scan: it holds the module lock. */
        int oldState;
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &oldState);
        zvu_module_lock(&s_mod);
        for (ZvuNode* n = s_mod.list.next; n != &s_mod.list; n = n->next) {
            struct ZVIVS_SDK_Osa_ThrObj* t = THR_OF(n);
            // sleepMs lives outside the loop and only grows, so the pause follows the longest
            // period seen so far. Periods of 500 and 2000 give a pause of 2000 ms, and with no
            // positive period it is 10 ms.
            if ((int32_t)t->periodMs > sleepMs) sleepMs = (int32_t)t->periodMs;
            // Skips threads without a watchdog, among them the monitor itself, which is in this
            // list too.
            if (!t->exceptCb) continue;
            ZVIVS_SDK_Osa_MutexLock(t->monitorLock);
            if (t->armed) {
                uint32_t elapsed = (uint32_t)(ZVIVS_SDK_Osa_GetCurMsTime() - t->busySince);
                // The limit must be exceeded, not just reached. With a timeout of 1000 and work
                // begun at 5000, a scan at 6000 stays silent and one at 6500 reports 1500. Later
                // scans report again as long as the work stays open.
                if (elapsed > t->timeoutMs) {
                    ZVIVS_SDK_Osa_ThrExceptInfo info = {(uint32_t)THR_PID(t), (uint32_t)THR_TID(t),
                                                        t->name, elapsed};
                    // The callback runs with the module lock and this thread's monitorLock held.
                    // It should be short, since it delays the scan and also ThrWorkBegin and
                    // ThrWorkEnd of the watched thread. info lives on this stack, so the callback
                    // must not keep the pointer.
                    t->exceptCb(t->exceptArg, &info);
                }
            }
            ZVIVS_SDK_Osa_MutexUnlock(t->monitorLock);
        }
        zvu_module_unlock(&s_mod);
        // A cancel that arrived during the scan can take effect from here on, with both locks
        // released.
        pthread_setcancelstate(oldState, NULL);
        ZVIVS_SDK_Osa_Msleep(sleepMs > 0 ? (uint32_t)sleepMs : 10u);
    }
    // ThrCreate stores the handle before it starts the thread, so s_monitor is already set here.
    // The flag lets ThrDelete go straight to the join.
    if (s_monitor) __atomic_store_n(&s_monitor->finished, 1, __ATOMIC_RELEASE);
    pthread_exit(NULL);
}

// Does the real set-up for the first holder; later holders just pass through zvu_module_init. The
// caller must hold s_lifeLock.
static int32_t thr_init_locked(void) {
    if (s_mod.inited) return zvu_module_init(&s_mod, &s_desc);
    int ret = zvu_module_init(&s_mod, &s_desc);
    if (ret != 0) return ret;
    ZVIVS_SDK_Osa_SemAttr sa;
    memset(&sa, 0, sizeof(sa));
    sa.debug = 1;
    sa.maxCount = 1;
    zvu_copy_name(sa.name, "ThrMonitorExceptSem");
    // The semaphore must exist before the thread starts, because pending on it is the thread's
    // first step.
    ret = ZVIVS_SDK_Osa_SemCreate(&s_monitorSem, &sa);
    if (ret != 0) return ret;
    // Set before the thread is created: a monitor that read 0 would leave its loop without a
    // single scan.
    __atomic_store_n(&s_monitorState, 1, __ATOMIC_RELEASE);
    ZVIVS_SDK_Osa_ThrAttr ta;
    memset(&ta, 0, sizeof(ta));
    ta.entry = ZVIVS_SDK_Osa_ThrMonitoring;
    zvu_copy_name(ta.name, "scheduleThrMonitor");
    ta.policy = 0;
    int lo = sched_get_priority_min(SCHED_RR), hi = sched_get_priority_max(SCHED_RR);
    // The middle of the range: 1 to 99 gives 50.
    ta.priority = (uint32_t)(lo + (hi - lo) / 2);
    return ZVIVS_SDK_Osa_ThrCreate(&s_monitor, &ta);
}

int32_t ZVIVS_SDK_Osa_ThrInit(void) {
    pthread_mutex_lock(&s_lifeLock);
    const int32_t ret = thr_init_locked();
    pthread_mutex_unlock(&s_lifeLock);
    return ret;
}

static int32_t thr_deinit_locked(void) {
    // Just the last holder stops the monitor. This happens before zvu_module_deinit because
    // ThrDelete still needs the module's lock and list.
    if (s_mod.refCnt == 1 && s_monitor) {
        __atomic_store_n(&s_monitorState, 0, __ATOMIC_RELEASE);
        // Joins the thread, so nobody can be waiting on the semaphore when it is deleted next.
        ZVIVS_SDK_Osa_ThrDelete(s_monitor, 1);
        s_monitor = NULL;
        int ret = ZVIVS_SDK_Osa_SemDelete(s_monitorSem);
        s_monitorSem = NULL;
        if (ret != 0) {
            ZVU_ERR("thr monitor delete failed:%d\n", ret);
            return ret;
        }
    }
    return zvu_module_deinit(&s_mod, &s_desc);
}

int32_t ZVIVS_SDK_Osa_ThrDeInit(void) {
    pthread_mutex_lock(&s_lifeLock);
    const int32_t ret = thr_deinit_locked();
    pthread_mutex_unlock(&s_lifeLock);
    return ret;
}

// Prepares the attributes for pthread_create. On success the caller must destroy them; on failure
// nothing is left to destroy. A zero explicitSched leaves the scheduling settings at their
// defaults, which the fallback in ThrCreate uses.
static int thr_build_attr(pthread_attr_t* pa, const ZVIVS_SDK_Osa_ThrAttr* attr, int policy,
                          int priority, int explicitSched) {
    int ret = pthread_attr_init(pa);
    if (ret != 0) {
        ZVU_ERR_F("ZVIVS_SDK_Osa_ThrCreate",
                  "OSA_thrCreate() - Could not initialize thread attributes,status:%d\n", ret);
        return ret;
    }
    // A size of 0 keeps the platform's default stack.
    if (attr->stackSize) pthread_attr_setstacksize(pa, attr->stackSize);
    if (explicitSched) {
        // Without this, a new thread inherits the scheduling of its creator and the policy and
        // priority set below are ignored.
        pthread_attr_setinheritsched(pa, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy(pa, policy);
        struct sched_param sp = {.sched_priority = priority};
        // Comes after the policy, since glibc checks the priority against the policy already
        // stored in the attributes.
        ret = pthread_attr_setschedparam(pa, &sp);
        if (ret != 0) {
            ZVU_ERR_F(
                "ZVIVS_SDK_Osa_ThrCreate",
                "ZVIVS_SDK_Osa_ThrCreate() - Could not setsched thread attributes,status:%d\n",
                ret);
            pthread_attr_destroy(pa);
        }
    }
    return ret;
}

int32_t ZVIVS_SDK_Osa_ThrCreate(ZVIVS_SDK_Osa_ThrHndl* out, ZVIVS_SDK_Osa_ThrAttr* attr) {
    ZVU_ASSERT(out != NULL && attr != NULL && attr->entry != NULL);
    zvu_module_require(&s_mod, __func__, 1);
    struct ZVIVS_SDK_Osa_ThrObj* t = ZVIVS_SDK_MemCalloc(sizeof(*t));
    if (!t) {
        ZVU_ERR("out of Memory!\n");
        return ZVIVS_SDK_FAIL;
    }
    int policy;
    // The caller's numbers are not the system's constants: 0 and 2 both mean SCHED_RR, 1 means
    // SCHED_OTHER and 3 means SCHED_FIFO. The object keeps the system constant, which is what
    // policy_name expects.
    switch (attr->policy) {
        case 0:
            policy = SCHED_RR;
            break;
        case 1:
            policy = SCHED_OTHER;
            break;
        case 2:
            policy = SCHED_RR;
            break;
        case 3:
            policy = SCHED_FIFO;
            break;
        default:
            ZVU_WARN("Set sched policy to :SCHED_RR\n");
            policy = SCHED_RR;
            break;
    }
    // The clamped value is written back, so the caller's attribute structure changes.
    attr->priority = clamp_rr(attr->priority);
    // On Linux SCHED_OTHER accepts no static priority but 0, so the asked value is dropped for it.
    int priority = (policy == SCHED_FIFO || policy == SCHED_RR) ? (int)attr->priority : 0;

    pthread_attr_t pa;
    int ret = thr_build_attr(&pa, attr, policy, priority, 1);
    if (ret != 0) {
        ZVIVS_SDK_MemFree(t);
        return ret;
    }
    t->policy = policy;
    t->priority = priority;
    t->userData = attr->userData;
    zvu_copy_name(t->name, attr->name);
    t->lastReport = ZVIVS_SDK_Osa_GetCurMsTime();
    *out = t;
    // The handle and the object's name, policy and user data are in place before this call,
    // because the new thread may run and use them before pthread_create returns.
    ret = pthread_create(&t->thread, &pa, attr->entry, attr->arg);
    pthread_attr_destroy(&pa);
    if (ret == EPERM) {
        /* Real-time policies need privileges that containers and ordinary users lack: run the
         * thread under the default policy instead of giving up. */
        ZVU_WARN(
            "No permission to set the scheduling policy and parameters specified in attribute. "
            "need root permission\n");
        ZVU_WARN("%s falls back to the default scheduling policy\n", t->name);
        // Record what the thread really gets, so that the report does not show the refused policy
        // and priority.
        t->policy = SCHED_OTHER;
        t->priority = 0;
        // The first attributes are already destroyed, so they are built afresh, this time without
        // explicit scheduling but with the same stack size.
        ret = thr_build_attr(&pa, attr, SCHED_OTHER, 0, 0);
        if (ret == 0) {
            ret = pthread_create(&t->thread, &pa, attr->entry, attr->arg);
            pthread_attr_destroy(&pa);
        }
    }
    if (ret != 0) {
        ZVU_ERR("ZVIVS_SDK_Osa_ThrCreate()failed[%d]\n", ret);
        ZVIVS_SDK_MemFree(t);
        *out = NULL;
        zvu_fatal(__func__, __LINE__);
    }
    ZVIVS_SDK_Osa_MutexAttr ma;
    memset(&ma, 0, sizeof(ma));
    // The prefix has 12 characters, so with at most 115 from the thread's name and the terminator
    // the text needs 128 bytes.
    snprintf(ma.name, sizeof(ma.name), "Monitor_Thr_%.115s", t->name);
    ma.debug = 1;
    ret = ZVIVS_SDK_Osa_MutexCreate(&t->monitorLock, &ma);
    // Joins the list after monitorLock has been created, so a scan cannot find a thread that lacks
    // it.
    t->id = zvu_module_add(&s_mod, &t->node);
    return ret;
}

// Waits for the thread to end and then frees its object. With cancel equal to 1 the thread is
// asked to stop first; with any other value the call blocks until the thread ends by itself. A
// thread must not delete itself, since it cannot join itself.
int32_t ZVIVS_SDK_Osa_ThrDelete(ZVIVS_SDK_Osa_ThrHndl t, int32_t cancel) {
    ZVU_ASSERT(t != NULL);
    if (cancel == 1 && !__atomic_load_n(&t->finished, __ATOMIC_ACQUIRE)) {
        int ret = pthread_cancel(t->thread);
        // ESRCH means the thread has already ended, which is fine here because the join below
        // still collects it.
        if (ret != 0 && ret != ESRCH) {
            ZVU_ERR_F("ZVIVS_SDK_Osa_ThrCancel", "failed status:%d \n", ret);
            zvu_fatal("ZVIVS_SDK_Osa_ThrCancel", __LINE__);
        }
        ZVU_WARN_F("ZVIVS_SDK_Osa_ThrCancel", "cancel thread pid:%d tid:%d ok\n", THR_PID(t),
                   THR_TID(t));
    }
    void* value = NULL;
    ZVU_ASSERT(pthread_join(t->thread, &value) == 0);
    // A cancelled thread yields PTHREAD_CANCELED, which prints as -1 on Linux.
    ZVU_WARN("join thread pid:%d tid:%d ok returnVal:%d\n", THR_PID(t), THR_TID(t),
             (int)(intptr_t)value);
    // The monitor scans under this lock, so it sees the thread either complete or not at all,
    // never with its monitorLock already deleted. The memory is freed after the node has left the
    // list.
    zvu_module_lock(&s_mod);
    int ret = ZVIVS_SDK_Osa_MutexDelete(t->monitorLock);
    zvu_list_del(&t->node);
    s_mod.count--;
    zvu_module_unlock(&s_mod);
    ZVIVS_SDK_MemFree(t);
    return ret;
}

// Ends the calling thread and marks it finished first, so that a later ThrDelete does not cancel
// it. A thread that simply returns from its entry leaves the flag at 0, and ThrDelete then still
// sends the cancel before it joins.
void ZVIVS_SDK_Osa_ThrExit(ZVIVS_SDK_Osa_ThrHndl t, void* value) {
    if (t) __atomic_store_n(&t->finished, 1, __ATOMIC_RELEASE);
    pthread_exit(value);
}

int32_t ZVIVS_SDK_Osa_ThrRegExceptCb(ZVIVS_SDK_Osa_ThrHndl t,
                                     const ZVIVS_SDK_Osa_ThrMonitorAttr* a) {
    ZVU_ASSERT(t != NULL && a != NULL);
    // A NULL callback changes nothing and returns 0, so it cannot be used to remove a
    // registration.
    if (!a->callback) return 0;
    /* The monitor reads these in its scan, under the module lock and then the thread's own lock:
     * written in the same order, a scan never sees half a registration. */
    zvu_module_lock(&s_mod);
    ZVIVS_SDK_Osa_MutexLock(t->monitorLock);
    t->exceptArg = a->arg;
    t->periodMs = a->periodMs;
    t->timeoutMs = a->timeoutMs;
    __atomic_store_n(&t->exceptCb, a->callback, __ATOMIC_RELEASE);
    ZVIVS_SDK_Osa_MutexUnlock(t->monitorLock);
    zvu_module_unlock(&s_mod);
    // The first post releases the monitor from its initial wait. The monitor does not pend again,
    // so later posts just leave the count at its limit of 1.
    ZVIVS_SDK_Osa_SemPost(s_monitorSem);
    return 0;
}

// Starts the watchdog clock for one piece of work. Calling it again without ThrWorkEnd restarts
// the clock, so a long job can use it to show progress. The time and the flag change under
// monitorLock, so a scan never pairs a new flag with an old time.
int32_t ZVIVS_SDK_Osa_ThrWorkBegin(ZVIVS_SDK_Osa_ThrHndl t) {
    ZVU_ASSERT(t != NULL);
    ZVIVS_SDK_Osa_MutexLock(t->monitorLock);
    t->busySince = ZVIVS_SDK_Osa_GetCurMsTime();
    t->armed = 1;
    ZVIVS_SDK_Osa_MutexUnlock(t->monitorLock);
    return 0;
}

int32_t ZVIVS_SDK_Osa_ThrWorkEnd(ZVIVS_SDK_Osa_ThrHndl t) {
    ZVU_ASSERT(t != NULL);
    ZVIVS_SDK_Osa_MutexLock(t->monitorLock);
    t->busySince = 0;
    // This flag, not the zeroed time, is what stops the monitor from reporting.
    t->armed = 0;
    ZVIVS_SDK_Osa_MutexUnlock(t->monitorLock);
    return 0;
}

int32_t ZVIVS_SDK_Osa_SetCpuAffinityByHdl(int32_t cpu, ZVIVS_SDK_Osa_ThrHndl t) {
    if (cpu < 0) {
        ZVU_ERR("Set CPU affinity err: %d.\n", cpu);
        return ZVIVS_SDK_FAIL;
    }
    ZVU_ASSERT(t != NULL);
    cpu_set_t set;
    CPU_ZERO(&set);
    // cpu_set_t has room for 1024 CPUs. A larger number leaves the set empty, which the system
    // refuses, so the call below fails and the error is reported.
    if (cpu < 1024) CPU_SET(cpu, &set);
    if (pthread_setaffinity_np(t->thread, sizeof(set), &set) != 0) {
        ZVU_ERR("Could not set cpu affinity for CPU %d.\n", cpu);
        return ZVIVS_SDK_FAIL;
    }
    return 0;
}

// Reads the affinity of a thread by its kernel id, where 0 means the calling thread. With 4 CPUs
// online and the thread allowed on 0 and 2, mask is 5 and allCpus is 0. On failure neither output
// is written, and allCpus may be NULL.
int32_t ZVIVS_SDK_Osa_GetCpuAffinityById(int32_t tid, uint32_t* mask, int32_t* allCpus) {
    if (tid < 0 || !mask) {
        ZVU_ERR("Invalid Params!Tid %d.\n", tid);
        return ZVIVS_SDK_FAIL;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(tid, sizeof(set), &set) < 0) {
        ZVU_WARN("Could not get cpu affinity for tid %d.", tid);
        return ZVIVS_SDK_FAIL;
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    uint32_t m = 0;
    int all = 1;
    for (long n = 0; n < online; ++n) {
        if (CPU_ISSET(n, &set)) {
            // The mask has 32 bits and a wider shift would be undefined. CPUs from 32 up still
            // count for allCpus.
            if (n < 32) m |= 1u << n;
        } else {
            all = 0;
        }
    }
    *mask = m;
    if (allCpus) *allCpus = all;
    return 0;
}

// Pins the thread to one CPU and records that for the report: CPU 3 is shown as 0x8. For CPU 32
// and above the mask has no bit, so a successful bind is shown as 0. A failed bind leaves the old
// mask.
int32_t ZVIVS_SDK_Osa_ThrBind(ZVIVS_SDK_Osa_ThrHndl t, int32_t cpu) {
    int ret = ZVIVS_SDK_Osa_SetCpuAffinityByHdl(cpu, t);
    if (ret != 0)
        ZVU_ERR("Bind cpu %d falid\n", cpu);
    else
        /* The thread may not have recorded its own tid yet, and it writes its mask itself at
         * start: the mask of a successful bind is the one CPU. */
        __atomic_store_n(&t->cpuMask, cpu < 32 ? 1u << cpu : 0u, __ATOMIC_RELAXED);
    return ret;
}

// Puts the thread under SCHED_FIFO, whatever policy it had before. The priority is clamped to the
// round-robin range, which is the same on Linux. The stored priority is left to the caller, and
// the result is a pthread error number.
int32_t ZVIVS_SDK_Osa_ThrChangePri(ZVIVS_SDK_Osa_ThrHndl t, uint32_t priority) {
    ZVU_ASSERT(t != NULL);
    struct sched_param sp = {.sched_priority = (int)clamp_rr(priority)};
    return pthread_setschedparam(t->thread, SCHED_FIFO, &sp);
}

// Must be called by the thread that t describes, with its own tid: the stack data comes from
// pthread_self(), not from the handle.
int32_t ZVIVS_SDK_Osa_ThrGetAttributes(ZVIVS_SDK_Osa_ThrHndl t, int32_t tid) {
    ZVU_ASSERT(t != NULL);
    __atomic_store_n(&t->tid, tid, __ATOMIC_RELAXED);
    uint32_t mask = 0;
    int base = ZVIVS_SDK_Osa_GetCpuAffinityById(tid, &mask, NULL);
    // A failed query keeps the mask recorded before.
    if (base == 0) __atomic_store_n(&t->cpuMask, mask, __ATOMIC_RELAXED);
    pthread_attr_t pa;
    int ret = pthread_getattr_np(pthread_self(), &pa);
    if (ret != 0) {
        ZVU_ERR(" pthread_getattr_np failed:%d\n", ret);
        return base | ret;
    }
    size_t guard = 0, size = 0;
    void* addr = NULL;
    ret = pthread_attr_getguardsize(&pa, &guard);
    if (ret != 0) {
        ZVU_ERR(" pthread_attr_getguardsize failed:%d\n", ret);
    } else if ((ret = pthread_attr_getstack(&pa, &addr, &size)) != 0) {
        ZVU_ERR(" pthread_attr_getstack failed:%d\n", ret);
    } else {
        t->guardSize = guard;
        t->stackSize = size;
        t->stackStart = addr;
        // pthread_attr_getstack returns the lowest address, so this is the first byte past the
        // stack: 0x7000 with size 0x2000 gives 0x9000.
        t->stackEnd = (char*)addr + size;
        ZVU_INFO("%s pid:%8d tid:%8d guard_size:%zu Byte,  stack_size:%zu Byte addr:%p-%p\n",
                 t->name, THR_PID(t), THR_TID(t), guard, size, t->stackStart, t->stackEnd);
    }
    // glibc may allocate memory for the attributes it returns, so they are destroyed even after a
    // failed query above.
    ret = pthread_attr_destroy(&pa);
    if (ret != 0) {
        ZVU_ERR(" pthread_attr_destroy failed:%d\n", ret);
        return base | ret;
    }
    return base;
}

int32_t ZVIVS_SDK_Osa_ThrSetPid(ZVIVS_SDK_Osa_ThrHndl t, int32_t pid) {
    ZVU_ASSERT(t != NULL);
    __atomic_store_n(&t->pid, pid, __ATOMIC_RELAXED);
    return 0;
}

const char* ZVIVS_SDK_Osa_ThrGetName(ZVIVS_SDK_Osa_ThrHndl t) {
    return t->name;
}
void* ZVIVS_SDK_Osa_ThrGetUserData(ZVIVS_SDK_Osa_ThrHndl t) {
    return t->userData;
}
void ZVIVS_SDK_Osa_ThrRunCntInc(ZVIVS_SDK_Osa_ThrHndl t) {
    // Atomic because the console may reset the counter at the same moment. The order relative to
    // other data does not matter.
    __atomic_fetch_add(&t->runCnt, 1, __ATOMIC_RELAXED);
}
int32_t ZVIVS_SDK_Osa_ThrGetRunCnt(ZVIVS_SDK_Osa_ThrHndl t) {
    return __atomic_load_n(&t->runCnt, __ATOMIC_RELAXED);
}
int32_t ZVIVS_SDK_Osa_GetPid(void) {
    return (int32_t)getpid();
}
int32_t ZVIVS_SDK_Osa_GetTid(void) {
    // This is the kernel's thread id, which sched_getaffinity takes and the console looks up. It
    // is not the pthread_t kept in the object.
    return (int32_t)syscall(SYS_gettid);
}

// Takes the Linux values of the policy constants, as stored in the object, not the numbers used in
// the creation attributes.
static const char* policy_name(int p) {
    switch (p) {
        case 0:
            return "SCHED_OTHER";
        case 1:
            return "SCHED_FIFO";
        case 2:
            return "SCHED_RR";
        default:
            return "DEFAULT";
    }
}

// Changes one running thread, found by its kernel id. A nonzero arg[0] binds it to CPU arg[1], and
// zero sets its priority to arg[1]: {1, 3} binds to CPU 3, {0, 20} asks for priority 20. The
// result is 0 even for an unknown tid or a failed change; those show up in the log alone.
int32_t ZVIVS_SDK_Osa_ThrDebugCfg(const int32_t* tid, const int32_t* arg) {
    if (!tid || !arg) return 0;
    for (ZvuNode* n = s_mod.list.next; s_mod.inited && n != &s_mod.list; n = n->next) {
        struct ZVIVS_SDK_Osa_ThrObj* t = THR_OF(n);
        if (THR_TID(t) != *tid) continue;
        if (arg[0] != 0) {
            ZVIVS_SDK_Osa_ThrBind(t, arg[1]);
            return 0;
        }
        if (ZVIVS_SDK_Osa_ThrChangePri(t, (uint32_t)arg[1]) != 0)
            ZVU_ERR("handle:%ld change pri to %d failed\n", (long)t->thread, t->priority);
        /* The report shows the asked priority even when the system refused it. */
        t->priority = arg[1];
        return 0;
    }
    ZVU_ERR("tid:%d not found\n", *tid);
    return 0;
}

// Console entry for one thread, or for all when one is NULL. Command 0 sets the debug level, 1
// clears the run counters, 2 prints the tables and 3 passes a change on to ThrDebugCfg.
int32_t ZVIVS_SDK_Osa_ThrDebug(ZVIVS_SDK_Osa_ThrHndl one, const ZVIVS_SDK_DebugPrm* prm) {
    ZVU_ASSERT(prm != NULL);
    switch (prm->cmd) {
        case 0: {
            int32_t v = prm->param ? *(const int32_t*)prm->param : 0;
            ZVU_REPORT("Total Thr cnt:%d\n", s_mod.count);
            THR_EACH(one, n) THR_OF(n)->debug = v;
            return 0;
        }
        case 1:
            ZVU_REPORT("[Reset] Thr cnt:%d\n", s_mod.count);
            THR_EACH(one, n) __atomic_store_n(&THR_OF(n)->runCnt, 0, __ATOMIC_RELAXED);
            return 0;
        case 2: {
            ZvuRedirect r;
            zvu_redirect_begin(&r, prm->path);
            ZVU_REPORT(
                "|-------------------------------------------------------------Osa Debug "
                "Start:thread-------------------------------------------------------------|\n");
            ZVU_REPORT("svn:%d build: %s %s\n", ZVU_SVN, zvu_build_date(), zvu_build_time());
            ZVU_REPORT("Total Thread cnt:%d cpu_num:%d \n", s_mod.count,
                       ZVIVS_SDK_Osa_System_GetCpuNum());
            ZVU_REPORT(
                "|    Id|Name                                            |          Handel|     "
                "Pid|     Tid| Pri|    Policy|    RunCnt|CpuMask   |Consume(ms)\n");
            ZVU_REPORT(
                "|------|------------------------------------------------|----------------|--------"
                "|--------|----|----------|----------|----------|----------|\n");
            // Read once, so that all rows measure up to the same moment.
            int64_t now = ZVIVS_SDK_Osa_GetCurMsTime();
            THR_EACH(one, n) {
                struct ZVIVS_SDK_Osa_ThrObj* t = THR_OF(n);
                ZVU_REPORT("|%6d|%-48s|%16ld|%8d|%8d|%4d|%10s|%10d|0x%-8x|%10llu|\n", t->id,
                           t->name, (long)t->thread, THR_PID(t), THR_TID(t), t->priority,
                           policy_name(t->policy), ZVIVS_SDK_Osa_ThrGetRunCnt(t),
                           __atomic_load_n(&t->cpuMask, __ATOMIC_RELAXED),
                           (unsigned long long)(now - t->lastReport));
                // Printing restarts the interval: Consume(ms) is the time since the previous
                // report, or since creation for the first one. Two reports 3000 ms apart show 3000
                // in the second.
                t->lastReport = now;
            }
            ZVU_REPORT(
                "|    Id|          Handel|     Pid|     Tid|  Guard-Size|  Stack-size|      "
                "Stack-Addr|  Stack-Addr-End|\n");
            ZVU_REPORT(
                "|------|----------------|--------|--------|------------|------------|-------------"
                "---|----------------|\n");
            // The stack columns hold what ThrGetAttributes recorded, so they are meaningful just
            // for threads that have called it.
            THR_EACH(one, n) {
                struct ZVIVS_SDK_Osa_ThrObj* t = THR_OF(n);
                ZVU_REPORT("|%6d|%16ld|%8d|%8d|%12zu|%12zu|%16p|%16p|\n", t->id, (long)t->thread,
                           THR_PID(t), THR_TID(t), t->guardSize, t->stackSize, t->stackStart,
                           t->stackEnd);
            }
            ZVU_REPORT(
                "|-------------------------------------------------------------Osa Debug "
                "End:thread-------------------------------------------------------------|\n");
            zvu_redirect_end(&r);
            return 0;
        }
        case 3:
            // Here object points to the tid and param to two integers. The one argument is not
            // used by this command.
            return ZVIVS_SDK_Osa_ThrDebugCfg((const int32_t*)prm->object,
                                             (const int32_t*)prm->param);
        default:
            ZVU_ERR("Invalid cmd:0x%x\n", prm->cmd);
            return ZVIVS_SDK_FAIL;
    }
}
