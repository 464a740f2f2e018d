/* Thread pools: job records circulate between empty and full priority queues, so submitting
 * a job never allocates. One process-wide monitor reports jobs that run too long. */
#include "plugins/common/os/zvivs_utils_thrpool.h"

#include <sched.h>

#include "plugins/common/os/src/zvu_internal.h"
#include "plugins/common/os/zvivs_osa_que.h"
#include "plugins/common/os/zvivs_osa_sem.h"
#include "plugins/common/os/zvivs_osa_system.h"
#include "plugins/common/os/zvivs_osa_thr.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/os/zvivs_utils_tracer.h"

/* Runs submitted functions on fixed sets of worker threads. A pool has a shared pair of an empty
   and a full queue and may have one more pair per CPU. A submitter takes a record from an empty
   queue, fills it and puts it into the matching full queue; a worker runs it and returns the
   record, so submitting blocks while no record is free. Pool creation, pool deletion and the
   monitor's walk over all pools take the module lock. The module must be initialised before a pool
   is created, and all pools deleted before the last deinit. */
#define POOL_MAX_CPU (16)
/* With two workers per CPU, each CPU's queue pair owns 16 records. */
#define POOL_JOBS_PER_CPU_WORKER (8)

/* The start argument of a worker. It lives in the pool, not on the creator's stack, because the
   thread goes on reading it. */
typedef struct {
    struct ZVIVS_SDK_Utils_ThrPoolObj* pool;
    uint32_t index;
    /* -1 for a worker on the shared queues, otherwise the CPU whose queue pair it serves. */
    int32_t cpu;
} WorkerInfo;

/* Filled in by the worker itself under the pool mutex; the monitor and the debug dump copy a whole
   entry under the same mutex, so they never see a half-written one. */
typedef struct {
    int32_t runCnt;
    int32_t pid, tid;
    int64_t startMs, endMs;
    int32_t running;
    int32_t algId;
    /* The submitter's pointer is kept, not the text, so the string must outlive the job. */
    const char* algName;
} WorkerStats;

struct ZVIVS_SDK_Utils_ThrPoolObj {
    ZVIVS_SDK_Osa_ThrHndl* threads;
    /* Workers started so far. It can stay below the size of the arrays while the per-CPU workers
       are held back. */
    uint32_t nWorkers;
    uint32_t nThreads;
    /* Workers per CPU; 0 means that the pool has only the shared queue pair. */
    uint32_t perCpu;
    uint32_t nJobs;
    uint32_t cpuNum;
    WorkerInfo* workerInfo;
    /* Workers that have signed in, guarded by mtx; wait_alive() polls it. */
    uint32_t alive;
    volatile int32_t keepAlive;
    pthread_mutex_t mtx;
    ZVIVS_SDK_Osa_QuePriHndl emptyQ, fullQ;
    ZVIVS_SDK_Osa_QuePriHndl cpuEmptyQ[POOL_MAX_CPU], cpuFullQ[POOL_MAX_CPU];
    /* One array for all records: first nJobs shared ones, then an equal block for each CPU. The
       position alone tells which queue pair owns a record, so this order must match home_of() and
       home_full_of(). */
    ZVIVS_SDK_Utils_ThrPoolJob* jobs;
    uint32_t jobCnt;
    char name[ZVIVS_SDK_NAME_LEN];
    int32_t id;
    int32_t debug;
    WorkerStats* stats;
    ZvuNode node;
};

typedef struct {
    ZVIVS_SDK_Osa_MutexHndl lock;
    ZvuNode list;
    int32_t inited;
    int32_t refCnt;
    int32_t count;
    int32_t nextId;
    volatile int32_t keepMonitoring;
    ZVIVS_SDK_Osa_ThrHndl monitor;
    /* Holds the monitor back until the first callback is registered. */
    ZVIVS_SDK_Osa_SemHndl exceptSem;
    ZVIVS_SDK_Utils_ThrPoolExceptCb cb;
} PoolModule;

static PoolModule s_mod;
/* Set by debug command 5. Nonzero makes Create leave out the per-CPU workers, which command 6
   starts later if the value is exactly 1. */
static int32_t s_lateCpuWorkers;

#define POOL_OF(n) ZVU_CONTAINER(n, struct ZVIVS_SDK_Utils_ThrPoolObj, node)

/* Accepts -1 to 15, which is the range the queue arrays can take and not the number of CPUs
   present. A CPU without queues of its own falls back to the shared pair. */
static int cpu_valid(int32_t cpu) {
    return cpu >= -1 && cpu < POOL_MAX_CPU;
}

static ZVIVS_SDK_Osa_QuePriHndl empty_of(struct ZVIVS_SDK_Utils_ThrPoolObj* p, int32_t cpu) {
    ZVU_ASSERT(cpu_valid(cpu));
    return (cpu >= 0 && p->cpuEmptyQ[cpu]) ? p->cpuEmptyQ[cpu] : p->emptyQ;
}

/* Falls back under the same condition as empty_of(), since Create makes both queues of a CPU
   together; a record taken and submitted with the same cpu therefore stays in its own pair. */
static ZVIVS_SDK_Osa_QuePriHndl full_of(struct ZVIVS_SDK_Utils_ThrPoolObj* p, int32_t cpu) {
    ZVU_ASSERT(cpu_valid(cpu));
    return (cpu >= 0 && p->cpuFullQ[cpu]) ? p->cpuFullQ[cpu] : p->fullQ;
}

/* The empty queue a record came from follows from its place in the record array. */
static ZVIVS_SDK_Osa_QuePriHndl home_of(struct ZVIVS_SDK_Utils_ThrPoolObj* p,
                                        ZVIVS_SDK_Utils_ThrPoolJob* j) {
    ZVU_ASSERT(j >= p->jobs && j < p->jobs + p->jobCnt);
    uint32_t idx = (uint32_t)(j - p->jobs);
    if (idx < p->nJobs) return p->emptyQ;
    /* With 4 shared records and two workers per CPU, a block has 16 records: index 25 gives (25 -
       4) / 16 = 1, the queue of CPU 1. No division by zero arises, because without per-CPU workers
       every index is below nJobs. */
    return p->cpuEmptyQ[(idx - p->nJobs) / (p->perCpu * POOL_JOBS_PER_CPU_WORKER)];
}

/* The full queue paired with the empty queue a record came from: a record only ever waits in
 * its own pair, so no full queue holds more records than its pair owns. */
static ZVIVS_SDK_Osa_QuePriHndl home_full_of(struct ZVIVS_SDK_Utils_ThrPoolObj* p,
                                             ZVIVS_SDK_Utils_ThrPoolJob* j) {
    uint32_t idx = (uint32_t)(j - p->jobs);
    if (idx < p->nJobs) return p->fullQ;
    return p->cpuFullQ[(idx - p->nJobs) / (p->perCpu * POOL_JOBS_PER_CPU_WORKER)];
}

static void give_back_one(struct ZVIVS_SDK_Utils_ThrPoolObj* p, ZVIVS_SDK_Utils_ThrPoolJob* job) {
    ZVIVS_SDK_Osa_QuePriHndl home = home_of(p, job);
    /* submit() sets algId, algName and extra only when it is given an info, so old values would
       otherwise pass to the next job. */
    memset(job, 0, sizeof(*job));
    /* No waiting time is needed: the queue was made with room for all the records it owns. */
    ZVU_ASSERT(ZVIVS_SDK_Osa_QuePutWithPrio(home, job, 0, 0) == 0);
}

/* A record and every record chained after it go home. */
static void give_back(struct ZVIVS_SDK_Utils_ThrPoolObj* p, ZVIVS_SDK_Utils_ThrPoolJob* job) {
    while (job) {
        /* Read first, because give_back_one() clears the record together with its chain link. */
        ZVIVS_SDK_Utils_ThrPoolJob* next = job->chain;
        give_back_one(p, job);
        job = next;
    }
}

/* Put into a full queue once per worker of that queue when the pool is deleted. */
static char s_stopMark;

/* Signs in, then serves one full queue until it takes a stop mark. The pool mutex is held only
   around the bookkeeping and not while a job runs, so the monitor can look at a job in progress. */
static void* ZVIVS_SDK_Utils_ThrPool_Worker(void* arg) {
    WorkerInfo* w = arg;
    struct ZVIVS_SDK_Utils_ThrPoolObj* p = w->pool;
    ZVIVS_SDK_Osa_ThrHndl self = p->threads[w->index];
    ZVIVS_SDK_Utils_ThrTracer_SignIn(self, ZVIVS_SDK_Osa_ThrGetName(self));
    int32_t pid = ZVIVS_SDK_Osa_GetPid(), tid = ZVIVS_SDK_Osa_GetTid();
    ZVIVS_SDK_Osa_ThrGetAttributes(self, tid);
    pthread_mutex_lock(&p->mtx);
    p->stats[w->index].pid = pid;
    p->stats[w->index].tid = tid;
    p->stats[w->index].algId = -1;
    ZVIVS_SDK_Osa_ThrSetPid(self, pid);
    /* Raised after pid and tid are stored, so both are in place once wait_alive() has counted this
       worker. */
    p->alive++;
    pthread_mutex_unlock(&p->mtx);
    ZVU_INFO_F("ZVIVS_SDK_Utils_ThrPool_Worker", "[%s] Thread Entry: tid %d, bind cpu id 0x%x.\n",
               ZVIVS_SDK_Osa_ThrGetName(self), tid, (unsigned)w->cpu);
    /* Looked up once; Create makes all queues before it starts the first worker. */
    ZVIVS_SDK_Osa_QuePriHndl fullQ = full_of(p, w->cpu);
    for (;;) {
        void* e = NULL;
        ZVU_ASSERT(ZVIVS_SDK_Osa_QueGetWithPrio(fullQ, &e, ZVIVS_SDK_WAIT_FOREVER) == 0);
        /* The mark is recognised by its address and is no job record, so this test has to come
           before any field is read. */
        if (e == &s_stopMark) break;
        ZVIVS_SDK_Utils_ThrPoolJob* job = e;
        if (__atomic_load_n(&p->keepAlive, __ATOMIC_ACQUIRE) != 1) {
            /* The pool is going: a job still queued does not run. */
            give_back(p, job);
            continue;
        }
        ZVIVS_SDK_Osa_ThrRunCntInc(self);
        pthread_mutex_lock(&p->mtx);
        WorkerStats* st = &p->stats[w->index];
        st->startMs = ZVIVS_SDK_Osa_GetCurMsTime();
        st->running = 1;
        /* Only the low 32 bits of algId are kept for display. */
        st->algId = (int32_t)(uint32_t)job->algId;
        st->algName = job->algName;
        pthread_mutex_unlock(&p->mtx);

        /* The records chained after this one belong to the job function from here on: it hands
         * each on with its next step, or gives back the ones a shortened job does not use. */
        job->func(job->arg, job->chain);

        pthread_mutex_lock(&p->mtx);
        st->endMs = ZVIVS_SDK_Osa_GetCurMsTime();
        st->running = 0;
        st->algId = -1;
        st->algName = NULL;
        st->runCnt++;
        pthread_mutex_unlock(&p->mtx);
        /* Only this record goes back. Returning the chain as well would put records into their
           queues a second time after the job function has dealt with them. */
        give_back_one(p, job);
    }
    return NULL;
}

/* Ends the first n workers the way they run: each finishes the job in its hands, takes the stop
 * mark from its full queue and returns, and is then joined. No worker is cancelled inside a wait
 * or a job, where it could leave a lock held or unwind through code that does not expect it. */
static void stop_workers(struct ZVIVS_SDK_Utils_ThrPoolObj* p, uint32_t n) {
    /* Must come before the marks: a worker that takes a queued job after this store drops it, and
       the queue drains towards the marks. */
    __atomic_store_n(&p->keepAlive, 0, __ATOMIC_RELEASE);
    /* A worker takes one mark and leaves, so two workers on the same queue need two marks. A put
       into a full queue waits until the workers have made room. */
    for (uint32_t i = 0; i < n; ++i)
        ZVU_ASSERT(ZVIVS_SDK_Osa_QuePutWithPrio(full_of(p, p->workerInfo[i].cpu), &s_stopMark,
                                                ZVIVS_SDK_WAIT_FOREVER, 0) == 0);
}

/* Goes over all workers of all pools once per period. A job over the threshold is reported again
   on each pass until it ends. */
static void* ZVIVS_SDK_Utils_ThrPool_MonitoringThreads(void* arg) {
    (void)arg;
    ZVU_INFO(" monitor task pid%d tid:%d\n", ZVIVS_SDK_Osa_GetPid(), ZVIVS_SDK_Osa_GetTid());
    /* Until a callback is registered, period and threshold are still zero and nothing may be
       judged by them. */
    ZVU_ASSERT(ZVIVS_SDK_Osa_SemPend(s_mod.exceptSem, ZVIVS_SDK_WAIT_FOREVER) == 0);
    while (s_mod.keepMonitoring == 1) {
        int oldState;
        /* A thread cancelled while it holds the module lock or a pool mutex would leave it locked,
           so cancelling is put off until the pass is over and both are released. */
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &oldState);
        ZVIVS_SDK_Osa_MutexLock(s_mod.lock);
        int64_t now = ZVIVS_SDK_Osa_GetCurMsTime();
        for (ZvuNode* n = s_mod.list.next; n != &s_mod.list; n = n->next) {
            struct ZVIVS_SDK_Utils_ThrPoolObj* p = POOL_OF(n);
            for (uint32_t i = 0; i < p->nWorkers; ++i) {
                pthread_mutex_lock(&p->mtx);
                WorkerStats st = p->stats[i];
                pthread_mutex_unlock(&p->mtx);
                /* Starting at 12000 and seen at 15000, a job has used 3000 ms and exceeds a
                   threshold of 2000. A job that starts after now was read gives zero or less and
                   is not reported. */
                int32_t consume = (int32_t)(now - st.startMs);
                /* An idle worker still has the start time of its last job, so running has to be
                   tested too. */
                if (!st.running || consume <= s_mod.cb.thresholdMs) continue;
                ZVU_WARN(
                    "Thread timeout:pid:%d tid:%d,id:%d %s timeout threshold:%d consumeMs:%d\n",
                    st.pid, st.tid, st.algId, st.algName ? st.algName : "", s_mod.cb.thresholdMs,
                    consume);
                if (s_mod.cb.callback) {
                    ZVIVS_SDK_Utils_ThrPoolTimeoutInfo info = {st.pid, st.tid, st.algId, st.algName,
                                                               consume};
                    /* The callback runs under the module lock, so a slow one holds up creating and
                       deleting pools. It must return 0, or the assertion fails. */
                    ZVU_ASSERT(s_mod.cb.callback(s_mod.cb.user, &info) == 0);
                }
            }
        }
        ZVIVS_SDK_Osa_MutexUnlock(s_mod.lock);
        pthread_setcancelstate(oldState, NULL);
        if (s_mod.monitor) ZVIVS_SDK_Osa_ThrRunCntInc(s_mod.monitor);
        ZVIVS_SDK_Osa_Msleep((uint32_t)s_mod.cb.periodMs);
    }
    return NULL;
}

/* On Linux the range is 1 to 99, which gives 1 + 98 / 2 = 50. */
static uint32_t mid_rr_priority(void) {
    int lo = sched_get_priority_min(SCHED_RR), hi = sched_get_priority_max(SCHED_RR);
    return (uint32_t)(lo + (hi - lo) / 2);
}

/* The first call sets up the module and later ones only count, so each needs its own DeInit. The
   lock is made by the first call itself, which must therefore finish before other threads call in. */
int32_t ZVIVS_SDK_Utils_ThrPoolInit(void) {
    if (s_mod.inited) {
        ZVIVS_SDK_Osa_MutexLock(s_mod.lock);
        int32_t cnt = ++s_mod.refCnt;
        ZVIVS_SDK_Osa_MutexUnlock(s_mod.lock);
        ZVU_INFO(" refValue:%d\n", cnt);
        return 0;
    }
    memset(&s_mod, 0, sizeof(s_mod));
    /* An empty list is a head that points to itself; the zeros left by the memset would not end a
       walk over it. */
    zvu_list_init(&s_mod.list);
    ZVIVS_SDK_Osa_MutexAttr ma;
    memset(&ma, 0, sizeof(ma));
    zvu_copy_name(ma.name, "Module_ThrPool");
    ma.debug = 1;
    int32_t ret = ZVIVS_SDK_Osa_MutexCreate(&s_mod.lock, &ma);
    s_mod.inited = 1;
    s_mod.refCnt = 1;
    ZVU_INFO("Moduel inited!\n");
    /* The flag, the semaphore and the list must be ready before the monitor thread starts, because
       it reads them at once. */
    s_mod.keepMonitoring = 1;
    ZVIVS_SDK_Osa_SemAttr sa;
    memset(&sa, 0, sizeof(sa));
    sa.maxCount = 1;
    zvu_copy_name(sa.name, "exceptSem");
    ZVU_ASSERT(ZVIVS_SDK_Osa_SemCreate(&s_mod.exceptSem, &sa) == 0);
    ZVIVS_SDK_Osa_ThrAttr ta;
    memset(&ta, 0, sizeof(ta));
    ta.entry = ZVIVS_SDK_Utils_ThrPool_MonitoringThreads;
    zvu_copy_name(ta.name, "TskMonitor");
    ta.priority = mid_rr_priority();
    ta.policy = 0;
    ZVU_ASSERT(ZVIVS_SDK_Osa_ThrCreate(&s_mod.monitor, &ta) == 0);
    ZVU_INFO("Create monitor!\n");
    return ret;
}

/* Only the call that brings the count to 0 takes the module down; earlier ones just lower it. */
int32_t ZVIVS_SDK_Utils_ThrPoolDeInit(void) {
    if (!s_mod.inited) {
        ZVU_WARN("Call ZVIVS_SDK_Utils_ThrPoolInit First!\n");
        return 0;
    }
    if (s_mod.refCnt < 1) {
        ZVU_ERR(" Invalid refCnt:%d\n ", s_mod.refCnt);
        return 0;
    }
    ZVIVS_SDK_Osa_MutexLock(s_mod.lock);
    int32_t cnt = --s_mod.refCnt;
    ZVIVS_SDK_Osa_MutexUnlock(s_mod.lock);
    if (cnt > 0) {
        ZVU_WARN("pModule->refCnt:%u\n", (unsigned)cnt);
        return 0;
    }
    if (!zvu_list_empty(&s_mod.list)) {
        ZVU_ERR(" Thread pool leak, pls check...\n");
        for (ZvuNode* n = s_mod.list.next; n != &s_mod.list; n = n->next)
            ZVU_WARN(" obj name:%s\n", POOL_OF(n)->name);
        /* The lock and the monitor stay up here, since deleting the remaining pools still takes
           the lock. */
        return ZVIVS_SDK_FAIL;
    }
    s_mod.keepMonitoring = 0;
    /* The monitor uses both the semaphore and the lock, so it has to be gone before they are
       deleted. */
    int32_t ret = ZVIVS_SDK_Osa_ThrDelete(s_mod.monitor, 1);
    s_mod.monitor = NULL;
    if (ret != 0) {
        ZVU_WARN(" Delete Monitor thr failed:%d\n", ret);
    } else {
        ZVIVS_SDK_Osa_MutexLock(s_mod.lock);
        ret = ZVIVS_SDK_Osa_SemDelete(s_mod.exceptSem);
        ZVIVS_SDK_Osa_MutexUnlock(s_mod.lock);
        if (ret != 0)
            ZVU_WARN(" Delete Monitor Sem failed:%d\n", ret);
        else
            ZVU_INFO("Monitor thread delete ok!\n");
    }
    ret = ZVIVS_SDK_Osa_MutexDelete(s_mod.lock);
    if (ret != 0) {
        ZVU_ERR("Destroy Monitor mutex faield:%d\n", ret);
        return ret;
    }
    /* Also drops the registered callback and lets pool ids start from 0 again after the next Init. */
    memset(&s_mod, 0, sizeof(s_mod));
    ZVU_INFO("Module Deinited!\n");
    return 0;
}

static ZVIVS_SDK_Osa_QuePriHndl make_queue(const char* name, uint32_t cap, int32_t prio,
                                           int32_t wakeLatest) {
    ZVIVS_SDK_Osa_QueAttr a;
    memset(&a, 0, sizeof(a));
    a.capacity = cap;
    zvu_copy_name(a.name, name);
    a.prio = prio;
    a.wakeLatest = wakeLatest;
    ZVIVS_SDK_Osa_QuePriHndl q = NULL;
    ZVU_ASSERT(ZVIVS_SDK_Osa_QueCreateWithPrio(&q, &a) == 0);
    return q;
}

/* Fails only when the thread cannot be created. If binding fails, the worker still serves the
   queue of its CPU, but may run on another one. */
static int start_worker(struct ZVIVS_SDK_Utils_ThrPoolObj* p, uint32_t i, int32_t cpu,
                        uint32_t prio, uint32_t policy) {
    /* Filled before the thread is created, which reads it immediately. */
    p->workerInfo[i].pool = p;
    p->workerInfo[i].index = i;
    p->workerInfo[i].cpu = cpu;
    ZVIVS_SDK_Osa_ThrAttr ta;
    memset(&ta, 0, sizeof(ta));
    ta.entry = ZVIVS_SDK_Utils_ThrPool_Worker;
    ta.arg = &p->workerInfo[i];
    ta.priority = prio;
    ta.policy = policy;
    snprintf(ta.name, sizeof(ta.name), "%.110s_%u", p->name, i);
    if (ZVIVS_SDK_Osa_ThrCreate(&p->threads[i], &ta) != 0) return ZVIVS_SDK_FAIL;
    if (cpu >= 0 && ZVIVS_SDK_Osa_ThrBind(p->threads[i], cpu) != 0)
        ZVU_ERR("Bind thread to CPU %u failed!\n", (unsigned)cpu);
    return 0;
}

/* Has no time limit: it returns only when the expected number of workers have signed in, checking
   every 10 ms. */
static void wait_alive(struct ZVIVS_SDK_Utils_ThrPoolObj* p, uint32_t expected) {
    for (;;) {
        pthread_mutex_lock(&p->mtx);
        uint32_t alive = p->alive;
        pthread_mutex_unlock(&p->mtx);
        if (alive >= expected) return;
        ZVIVS_SDK_Osa_Msleep(10);
    }
}

/* The workers must have ended and the pool must be off the module list; otherwise a worker or the
   monitor would touch freed memory. */
static void pool_free(struct ZVIVS_SDK_Utils_ThrPoolObj* p) {
    if (p->emptyQ) ZVIVS_SDK_Osa_QueDeleteWithPrio(p->emptyQ);
    if (p->fullQ) ZVIVS_SDK_Osa_QueDeleteWithPrio(p->fullQ);
    for (int c = 0; c < POOL_MAX_CPU; ++c) {
        if (p->cpuEmptyQ[c]) ZVIVS_SDK_Osa_QueDeleteWithPrio(p->cpuEmptyQ[c]);
        if (p->cpuFullQ[c]) ZVIVS_SDK_Osa_QueDeleteWithPrio(p->cpuFullQ[c]);
    }
    ZVIVS_SDK_MemFree(p->threads);
    ZVIVS_SDK_MemFree(p->workerInfo);
    ZVIVS_SDK_MemFree(p->jobs);
    ZVIVS_SDK_MemFree(p->stats);
    pthread_mutex_destroy(&p->mtx);
    ZVIVS_SDK_MemFree(p);
}

/* Builds the queues, deals out the records, starts the workers and waits for them, and only then
   links the pool into the module list. */
int32_t ZVIVS_SDK_Utils_ThrPool_Create(ZVIVS_SDK_Utils_ThrPoolHndl* out,
                                       const ZVIVS_SDK_Utils_ThrPoolPrm* prm) {
    if (!s_mod.inited) {
        ZVU_WARN(ZVU_NOT_INITED_MSG);
        zvu_fatal(__func__, __LINE__);
    }
    ZVU_ASSERT(out != NULL && prm != NULL);
    int32_t cpuNum = ZVIVS_SDK_Osa_System_GetCpuNum();
    ZVU_ASSERT(prm->nThreads != 0 && cpuNum > 0);
    struct ZVIVS_SDK_Utils_ThrPoolObj* p = ZVIVS_SDK_MemCalloc(sizeof(*p));
    if (!p) {
        ZVU_ERR("thpool_init(): Could not allocate memory for thread pool\n");
        return ZVIVS_SDK_FAIL;
    }
    zvu_copy_name(p->name, prm->name);
    p->cpuNum = (uint32_t)cpuNum;
    /* One CPU gains nothing from queues of its own, and more than 16 would not fit the queue
       arrays; in both cases the shared workers do all the work. */
    p->perCpu = (cpuNum == 1 || cpuNum > POOL_MAX_CPU) ? 0 : prm->perCpu;
    p->nThreads = prm->nThreads;
    p->nJobs = prm->nJobs;
    /* With 4 shared threads, 8 shared jobs, two workers per CPU and 4 CPUs there are 4 + 2 * 4 =
       12 workers, 16 records per CPU and 8 + 4 * 16 = 72 records in all. */
    uint32_t allWorkers = p->nThreads + p->perCpu * p->cpuNum;
    uint32_t cpuJobs = p->perCpu * POOL_JOBS_PER_CPU_WORKER;
    p->jobCnt = p->nJobs + p->cpuNum * cpuJobs;
    pthread_mutex_init(&p->mtx, NULL);
    p->keepAlive = 1;
    p->threads = ZVIVS_SDK_MemCalloc(sizeof(*p->threads) * allWorkers);
    p->workerInfo = ZVIVS_SDK_MemCalloc(sizeof(*p->workerInfo) * allWorkers);
    /* At least one element is asked for, so that the NULL check below is about memory and not
       about a size of zero. */
    p->jobs = ZVIVS_SDK_MemCalloc(sizeof(*p->jobs) * (p->jobCnt ? p->jobCnt : 1));
    p->stats = ZVIVS_SDK_MemCalloc(sizeof(*p->stats) * allWorkers);
    ZVU_ASSERT(p->threads && p->workerInfo && p->jobs && p->stats);

    char qname[ZVIVS_SDK_NAME_LEN];
    snprintf(qname, sizeof(qname), "%.110s_%s", p->name, "emptyQ");
    p->emptyQ = make_queue(qname, p->nJobs ? p->nJobs : 1, prm->queuePrio, 0);
    snprintf(qname, sizeof(qname), "%.110s_%s", p->name, "fullQ");
    /* The workers wait on the job queues: a job goes to the one that finished last. */
    p->fullQ = make_queue(qname, p->nJobs ? p->nJobs : 1, prm->queuePrio, 1);
    for (uint32_t c = 0; p->perCpu > 0 && c < p->cpuNum; ++c) {
        snprintf(qname, sizeof(qname), "%.100s_%s_CPU%u", p->name, "emptyQ", c);
        p->cpuEmptyQ[c] = make_queue(qname, cpuJobs, prm->queuePrio, 0);
        snprintf(qname, sizeof(qname), "%.100s_%s_CPU%u", p->name, "fullQ", c);
        p->cpuFullQ[c] = make_queue(qname, cpuJobs, prm->queuePrio, 1);
    }
    /* All records must be in their empty queues before the pool is used, because take_record()
       finds them nowhere else. */
    for (uint32_t j = 0; j < p->jobCnt; ++j)
        ZVU_ASSERT(ZVIVS_SDK_Osa_QuePutWithPrio(home_of(p, &p->jobs[j]), &p->jobs[j], 0, 0) == 0);

    uint32_t start = s_lateCpuWorkers ? p->nThreads : allWorkers;
    for (uint32_t i = 0; i < start; ++i) {
        /* With 4 shared threads and two per CPU, workers 4 and 5 get CPU 0, and worker 7 gets (7 -
           4) / 2 = 1. If perCpu is 0, every index is a shared one and the division is not reached. */
        int32_t cpu = i < p->nThreads ? -1 : (int32_t)((i - p->nThreads) / p->perCpu);
        if (start_worker(p, i, cpu, (uint32_t)prm->priority, (uint32_t)prm->policy) != 0) {
            ZVU_ERR("Create thread failed!\n");
            /* The i workers started before are already using the queues and the pool, so they have
               to end before anything is freed. The pool is not on the list yet and needs no
               unlinking. */
            stop_workers(p, i);
            for (uint32_t k = 0; k < i; ++k) ZVIVS_SDK_Osa_ThrDelete(p->threads[k], 0);
            pool_free(p);
            return ZVIVS_SDK_FAIL;
        }
        p->nWorkers = i + 1;
    }
    wait_alive(p, start);

    ZVIVS_SDK_Osa_MutexLock(s_mod.lock);
    zvu_list_add_tail(&s_mod.list, &p->node);
    p->id = s_mod.nextId++;
    s_mod.count++;
    ZVIVS_SDK_Osa_MutexUnlock(s_mod.lock);
    *out = p;
    return 0;
}

/* Waits without limit for a free record, which slows submitters down to the pace of the workers. */
static ZVIVS_SDK_Utils_ThrPoolJob* take_record(struct ZVIVS_SDK_Utils_ThrPoolObj* p, int32_t cpu) {
    void* e = NULL;
    ZVU_ASSERT(ZVIVS_SDK_Osa_QueGetWithPrio(empty_of(p, cpu), &e, ZVIVS_SDK_WAIT_FOREVER) == 0);
    return e;
}

/* Without info the job keeps the zeros of a cleared record, and so priority 0. The cpu must be the
   one the record was taken for, to keep it in its own queue pair. */
static void submit(struct ZVIVS_SDK_Utils_ThrPoolObj* p, ZVIVS_SDK_Utils_ThrPoolJob* job,
                   ZVIVS_SDK_Utils_ThrPoolFunc func, void* arg,
                   const ZVIVS_SDK_Utils_ThrPoolJobInfo* info, int32_t cpu) {
    job->func = func;
    job->arg = arg;
    if (info) {
        job->algId = info->algId;
        job->algName = info->algName;
        job->extra = info->extra;
    }
    /* extra doubles as the queue priority of the job. */
    ZVU_ASSERT(ZVIVS_SDK_Osa_QuePutWithPrio(full_of(p, cpu), job, ZVIVS_SDK_WAIT_FOREVER,
                                            (uint32_t)job->extra) == 0);
}

/* Reserves one record for each step of a job and links them, but queues only the first. For the
   list {-1, 2, 2}, a shared record is queued and two records of CPU 2 travel in its chain, for
   func to submit later through AddWorkWithOneJob. */
int32_t ZVIVS_SDK_Utils_ThrPool_AddWork(ZVIVS_SDK_Utils_ThrPoolHndl p,
                                        ZVIVS_SDK_Utils_ThrPoolFunc func, void* arg, uint32_t count,
                                        const int32_t* cpuList,
                                        const ZVIVS_SDK_Utils_ThrPoolJobInfo* info) {
    ZVU_ASSERT(p != NULL && func != NULL);
    ZVU_ASSERT(count != 0 && cpuList != NULL);
    ZVIVS_SDK_Utils_ThrPoolJob* first = NULL;
    ZVIVS_SDK_Utils_ThrPoolJob* prev = NULL;
    for (uint32_t i = 0; i < count; ++i) {
        /* Nothing is queued until all records are taken, so the list must not ask a queue for more
           records than it owns, or the wait never ends. */
        ZVIVS_SDK_Utils_ThrPoolJob* j = take_record(p, cpuList[i]);
        j->chain = NULL;
        if (prev)
            prev->chain = j;
        else
            first = j;
        prev = j;
    }
    submit(p, first, func, arg, info, cpuList[0]);
    return 0;
}

/* With job NULL this is a plain submission of one record. Otherwise job is a record reserved by
   AddWork, and the call cannot block on an empty queue, since no new record is taken. */
int32_t ZVIVS_SDK_Utils_ThrPool_AddWorkWithOneJob(ZVIVS_SDK_Utils_ThrPoolHndl p,
                                                  ZVIVS_SDK_Utils_ThrPoolFunc func, void* arg,
                                                  ZVIVS_SDK_Utils_ThrPoolJob* job, int32_t cpu,
                                                  const ZVIVS_SDK_Utils_ThrPoolJobInfo* info) {
    ZVU_ASSERT(p != NULL && func != NULL);
    if (!job) {
        job = take_record(p, cpu);
        job->chain = NULL;
        submit(p, job, func, arg, info, cpu);
        return 0;
    }
    /* A reserved record keeps the records chained after it for the later steps of its job, and
     * waits in the full queue paired with its own empty queue. */
    ZVU_ASSERT(cpu_valid(cpu));
    /* home_full_of() works from the position in the array without a check of its own, so a record
       of another pool has to be stopped here. */
    ZVU_ASSERT(job >= p->jobs && job < p->jobs + p->jobCnt);
    job->func = func;
    job->arg = arg;
    if (info) {
        job->algId = info->algId;
        job->algName = info->algName;
        job->extra = info->extra;
    }
    ZVU_ASSERT(ZVIVS_SDK_Osa_QuePutWithPrio(home_full_of(p, job), job, ZVIVS_SDK_WAIT_FOREVER,
                                            (uint32_t)job->extra) == 0);
    return 0;
}

/* For the reserved records a job function did not use. NULL is accepted and does nothing, so a
   function can pass its chain on untested. The running record must not be given back here, because
   the worker returns it itself. */
int32_t ZVIVS_SDK_Utils_ThrPool_GiveBack(ZVIVS_SDK_Utils_ThrPoolHndl p,
                                         ZVIVS_SDK_Utils_ThrPoolJob* job) {
    ZVU_ASSERT(p != NULL);
    give_back(p, job);
    return 0;
}

/* Waits for running jobs to finish and drops the queued ones. No thread may submit to the pool any
   more, as its queues and records are freed. */
int32_t ZVIVS_SDK_Utils_ThrPool_Delete(ZVIVS_SDK_Utils_ThrPoolHndl p) {
    ZVU_ASSERT(p != NULL);
    /* Held until the pool is freed, so the monitor is never in the middle of reading it. */
    ZVIVS_SDK_Osa_MutexLock(s_mod.lock);
    zvu_list_del(&p->node);
    s_mod.count--;
    stop_workers(p, p->nWorkers);
    for (uint32_t i = 0; i < p->nWorkers; ++i) {
        ZVIVS_SDK_Osa_ThrDelete(p->threads[i], 0);
        pthread_mutex_lock(&p->mtx);
        p->alive--;
        pthread_mutex_unlock(&p->mtx);
    }
    if (p->alive != 0) ZVU_REPORT("WARN  : Wrong threadPool exit number[%d].\n", (int)p->alive);
    pool_free(p);
    ZVIVS_SDK_Osa_MutexUnlock(s_mod.lock);
    ZVU_WARN("##Thread pool deleted!\n");
    return 0;
}

/* Changes only where the thread runs: the worker keeps serving the full queue it chose at its
   start. */
int32_t ZVIVS_SDK_Utils_ThrPool_BindCpu(ZVIVS_SDK_Utils_ThrPoolHndl p, uint32_t workerIndex,
                                        int32_t cpu) {
    ZVU_ASSERT(p != NULL);
    if (cpu > (int32_t)p->cpuNum) {
        ZVU_ERR("cpu id bigger then cpu size.\n");
        return ZVIVS_SDK_FAIL;
    }
    if (workerIndex >= p->nWorkers) return ZVIVS_SDK_FAIL;
    int32_t ret = ZVIVS_SDK_Osa_ThrBind(p->threads[workerIndex], cpu);
    if (ret != 0)
        ZVU_ERR("Bind thread to CPU %u failed!alg id:%d\n", (unsigned)cpu,
                p->stats[workerIndex].algId);
    return ret;
}

/* Copies the structure, so the caller's may go away, but the user pointer inside it must stay
   valid for later callbacks. */
int32_t ZVIVS_SDK_Utils_ThrPool_RegExceptCb(const ZVIVS_SDK_Utils_ThrPoolExceptCb* cb) {
    ZVU_ASSERT(cb != NULL);
    ZVU_ASSERT(s_mod.inited);
    s_mod.cb = *cb;
    /* A period of 0 becomes 10, which keeps the monitor from looping without a pause. */
    if (s_mod.cb.periodMs < 10) s_mod.cb.periodMs = 10;
    if (s_mod.cb.thresholdMs < 10) s_mod.cb.thresholdMs = 10;
    /* Posted last, so the woken monitor finds the limits already set. */
    ZVU_ASSERT(ZVIVS_SDK_Osa_SemPost(s_mod.exceptSem) == 0);
    return 0;
}

/* Starts the per-CPU workers that Create left out, using the array slots after the shared ones.
   Once all are running, the loop condition fails at once and another call starts nothing. */
static int32_t start_late_workers(struct ZVIVS_SDK_Utils_ThrPoolObj* p) {
    uint32_t extra = p->perCpu * p->cpuNum;
    for (uint32_t i = 0; i < extra && p->nWorkers < p->nThreads + extra; ++i) {
        uint32_t idx = p->nWorkers;
        /* With two per CPU, i = 0 and 1 give CPU 0 and i = 2 gives CPU 1, the same layout as in
           Create. */
        int32_t cpu = (int32_t)(i / p->perCpu);
        p->workerInfo[idx].pool = p;
        p->workerInfo[idx].index = idx;
        p->workerInfo[idx].cpu = cpu;
        ZVIVS_SDK_Osa_ThrAttr ta;
        memset(&ta, 0, sizeof(ta));
        ta.entry = ZVIVS_SDK_Utils_ThrPool_Worker;
        ta.arg = &p->workerInfo[idx];
        /* The pool does not keep the priority and policy it was created with, so fixed values are
           used here. */
        ta.priority = mid_rr_priority();
        ta.policy = 1;
        snprintf(ta.name, sizeof(ta.name), "%.110s_%u", p->name, idx);
        if (ZVIVS_SDK_Osa_ThrCreate(&p->threads[idx], &ta) != 0) {
            ZVU_ERR("create thread failed!\n");
            return ZVIVS_SDK_FAIL;
        }
        if (ZVIVS_SDK_Osa_ThrBind(p->threads[idx], cpu) != 0)
            ZVU_ERR("Bind thread to CPU %u failed!\n", (unsigned)cpu);
        /* Raised only after the thread exists, because Delete joins exactly this many workers. */
        p->nWorkers++;
    }
    wait_alive(p, p->nWorkers);
    return 0;
}

/* The meaning of prm->param depends on the command: a pointer to an int32_t for 0 and 5, the pool
   handle itself for 6. */
int32_t ZVIVS_SDK_Utils_ThrPoolDebug(ZVIVS_SDK_Utils_ThrPoolHndl one,
                                     const ZVIVS_SDK_DebugPrm* prm) {
    ZVU_ASSERT(prm != NULL);
    switch (prm->cmd) {
        case 0: {
            int32_t v = prm->param ? *(const int32_t*)prm->param : 0;
            ZVU_REPORT("ThreadPool cnt:%d\n", s_mod.count);
            if (one) {
                one->debug = v;
            } else {
                /* Without an initialised module the list head is all zeros and next is NULL, so
                   inited is tested before the node is compared or followed. */
                for (ZvuNode* n = s_mod.list.next; s_mod.inited && n != &s_mod.list; n = n->next)
                    POOL_OF(n)->debug = v;
            }
            return 0;
        }
        case 1:
            ZVU_INFO("ThredPool cnt:%d\n", s_mod.count);
            for (ZvuNode* n = s_mod.list.next; s_mod.inited && n != &s_mod.list; n = n->next)
                ZVU_WARN("FIXME!\n");
            return 0;
        case 2: {
            ZVU_INFO("ThreadPool cnt:%d\n", s_mod.count);
            ZVU_REPORT(
                "|-------------------------------------------------------------Osa Debug "
                "Start:threadPool-------------------------------------------------------------|\n");
            ZVU_REPORT("svn:%d build: %s %s\n", ZVU_SVN, zvu_build_date(), zvu_build_time());
            ZVU_REPORT(
                "| AlgId|AlgName                                         |     Pid|     Tid|       "
                "    State|    StartMs(ms)|      EndMs(ms)|Runcnt\n");
            ZVU_REPORT(
                "|------|------------------------------------------------|--------|--------|-------"
                "---------|---------------|---------------|------|\n");
            /* One loop serves two cases: with a pool given, the body runs once and n becomes NULL;
               otherwise it walks the module list. */
            for (ZvuNode* n = one ? &one->node : s_mod.list.next;
                 one ? n != NULL : (s_mod.inited && n != &s_mod.list); n = one ? NULL : n->next) {
                struct ZVIVS_SDK_Utils_ThrPoolObj* p = POOL_OF(n);
                for (uint32_t i = 0; i < p->nWorkers; ++i) {
                    pthread_mutex_lock(&p->mtx);
                    WorkerStats st = p->stats[i];
                    pthread_mutex_unlock(&p->mtx);
                    ZVU_REPORT("|%6d|%-48s|%8d|%8d|%16s|%15d|%15d|%6d|\n", st.algId,
                               st.algName ? st.algName : "", st.pid, st.tid,
                               st.running ? "running" : "waiting", (int)st.startMs, (int)st.endMs,
                               st.runCnt);
                }
            }
            ZVU_REPORT(
                "|-------------------------------------------------------------Osa Debug "
                "End:threadpool----------------------------------------------------------------|"
                "\n\n\n");
            return 0;
        }
        case 5:
            /* Affects only pools created afterwards, so it has to be set before Create. */
            s_lateCpuWorkers = prm->param ? *(const int32_t*)prm->param : 0;
            return 0;
        case 6:
            if (s_lateCpuWorkers == 1 && prm->param)
                return start_late_workers((ZVIVS_SDK_Utils_ThrPoolHndl)prm->param);
            return 0;
        default:
            ZVU_ERR("Invalid cmd:0x%x\n", prm->cmd);
            return ZVIVS_SDK_FAIL;
    }
}
