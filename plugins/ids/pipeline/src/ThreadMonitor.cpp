#include "plugins/ids/pipeline/ThreadMonitor.h"

#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "plugins/common/os/zvivs_osa_sem.h"
#include "plugins/common/os/zvivs_osa_thr.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/ThreadPool.h"

namespace zvpipe {
namespace {

// One run of the monitor thread, from its creation to its deletion: a later run after a reset
// has its own block, so a monitor being deleted never reads the next one's state.
struct MonitorRun {
    ZVIVS_SDK_Osa_ThrHndl thread = nullptr;
    ZVIVS_SDK_Osa_SemHndl sem = nullptr;
    std::atomic<bool> running{true};
    std::atomic<bool> exited{false};
};

struct Monitor {
    std::mutex mutex;
    bool initialised = false;
    std::unique_ptr<MonitorRun> run;
    ExceptCb cb{};
    bool have_cb = false;
    std::set<ThreadPool::Worker*> workers;
};

// Kept in static storage and never destroyed, so a pool that goes late at exit still finds it.
// It holds nothing on the heap once the last worker has left (the worker set is empty, the run
// block and the callback are dropped), so unloading the library leaves nothing behind.
Monitor& M() {
    alignas(Monitor) static unsigned char storage[sizeof(Monitor)];
    static Monitor* m = new (storage) Monitor();
    return *m;
}

struct Report {
    ThreadTimeoutInfo info;
    std::string name;
};

// One pass over the workers of every pool. The walk runs under the monitor mutex, so a worker
// cannot leave and be freed while it is read; the log lines and the callback come after it, on
// copies, so a slow callback holds up no pool.
int32_t MonitoringFunc(Monitor& m, ExceptCb* cb) {
    std::vector<Report> reports;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        *cb = m.cb;
        const uint32_t now = ZVIVS_SDK_Osa_GetCurMsTime32();
        for (ThreadPool::Worker* w : m.workers) {
            std::lock_guard<std::mutex> wl(w->mutex);
            const int32_t spent = (int32_t)(now - w->task_start_ms);
            if (w->state != kWorkerRunning || spent <= cb->timeout_ms) continue;
            Report r;
            memset(&r.info, 0, sizeof r.info);
            r.info.pid = (uint32_t)w->pid;
            r.info.tid = (uint32_t)w->tid;
            r.info.consumeMs = spent;
            r.name = w->last_task_name;
            reports.push_back(r);
        }
    }
    for (Report& r : reports) {
        r.info.task_name = r.name.c_str();
        ZVPIPE_LOG(WARN) << "Thread timeout: pid: " << r.info.pid << " tid: " << r.info.tid << " , "
                         << r.name << " timeout threshould: " << cb->timeout_ms
                         << " consumeMs: " << r.info.consumeMs;
        // The callback is the application's: its failure is reported, it does not end the
        // process.
        if (cb->func && cb->func(cb->cbCtx, &r.info) != 0)
            ZVPIPE_LOG(ERROR) << "exceptCb.func failed!";
    }
    return 0;
}

void* MonitorThreadTask(void* arg) {
    MonitorRun* run = static_cast<MonitorRun*>(arg);
    pthread_setname_np(pthread_self(), "TskMonitor");
    Monitor& m = M();
    ZVPIPE_LOG(INFO) << "monitor task pid: " << ZVIVS_SDK_Osa_GetPid()
                     << " tid: " << ZVIVS_SDK_Osa_GetTid();
    // Until a callback is registered, or the monitor is deleted.
    if (ZVIVS_SDK_Osa_SemPend(run->sem, ZVIVS_SDK_WAIT_FOREVER) != 0)
        ZVPIPE_LOG_FATAL() << "SemPend failed!";
    ExceptCb cb;
    while (run->running.load(std::memory_order_acquire)) {
        MonitoringFunc(m, &cb);
        ZVIVS_SDK_Osa_ThrRunCntInc(run->thread);
        // The period in short steps, so that a deletion does not wait out a long one.
        for (int32_t slept = 0;
             slept < cb.period_ms && run->running.load(std::memory_order_acquire); slept += 10)
            ZVIVS_SDK_Osa_Msleep((uint32_t)std::min<int32_t>(10, cb.period_ms - slept));
    }
    run->exited.store(true, std::memory_order_release);
    ZVIVS_SDK_Osa_ThrExit(run->thread, nullptr);
}

// Under the monitor mutex.
int32_t MonitorThreadCreate(Monitor& m) {
    auto run = std::make_unique<MonitorRun>();
    ZVIVS_SDK_Osa_SemAttr sem;
    memset(&sem, 0, sizeof sem);
    sem.maxCount = 1;
    sem.initCount = 0;
    snprintf(sem.name, sizeof sem.name, "%s", "exceptSem");
    if (ZVIVS_SDK_Osa_SemCreate(&run->sem, &sem) != 0) ZVPIPE_LOG_FATAL() << "SemCreate failed!";
    // A registration made while no monitor ran releases the new one at once.
    if (m.have_cb) ZVIVS_SDK_Osa_SemPost(run->sem);
    ZVIVS_SDK_Osa_ThrAttr attr;
    memset(&attr, 0, sizeof attr);
    attr.entry = &MonitorThreadTask;
    const int lo = sched_get_priority_min(SCHED_RR), hi = sched_get_priority_max(SCHED_RR);
    attr.priority = (uint32_t)(lo + (hi - lo) / 2);
    attr.stackSize = 0;
    attr.arg = run.get();
    snprintf(attr.name, sizeof attr.name, "%s", "TskMonitor");
    attr.policy = 0;
    // The thread reads its own handle only when it leaves, after the deletion that follows this.
    if (ZVIVS_SDK_Osa_ThrCreate(&run->thread, &attr) != 0)
        ZVPIPE_LOG_FATAL() << "ThrCreate failed!";
    m.run = std::move(run);
    return 0;
}

void WaitMonitorThreadExit(const MonitorRun& run) {
    while (!run.exited.load(std::memory_order_acquire)) {
        ZVPIPE_LOG(INFO) << "wait for thread exit and sleep 10 ms";
        ZVIVS_SDK_Osa_Msleep(10);
    }
}

// Outside the monitor mutex: a pass still walking the workers finishes first.
int32_t MonitorThreadDelete(std::unique_ptr<MonitorRun> run) {
    if (!run) return 0;
    run->running.store(false, std::memory_order_release);
    const int32_t posted = ZVIVS_SDK_Osa_SemPost(run->sem);
    WaitMonitorThreadExit(*run);
    if (!run->thread) return posted;
    // Left already: joined and freed, never cancelled on its way out.
    int32_t r = ZVIVS_SDK_Osa_ThrDelete(run->thread, 0);
    if (r != 0) {
        ZVPIPE_LOG(WARN) << "Delete Monitor thr failed: " << r;
        return r;
    }
    r = ZVIVS_SDK_Osa_SemDelete(run->sem);
    if (r != 0) {
        ZVPIPE_LOG(WARN) << " Delete Monitor Sem failed: " << r;
        return r;
    }
    ZVPIPE_LOG(INFO) << "Monitor thread delete ok!";
    return 0;
}

}  // namespace

int32_t RegisterExceptionCb(const ExceptCb* cb) {
    if (!cb) return -1;
    Monitor& m = M();
    std::lock_guard<std::mutex> lock(m.mutex);
    memcpy(&m.cb, cb, sizeof m.cb);
    if (m.cb.period_ms <= 10) m.cb.period_ms = 10;
    if (m.cb.timeout_ms <= 10) m.cb.timeout_ms = 10;
    m.have_cb = true;
    if (m.run && ZVIVS_SDK_Osa_SemPost(m.run->sem) != 0) ZVPIPE_LOG_FATAL() << "SemPost failed!";
    return 0;
}

namespace internal {

void MonitorThreadInit() {
    Monitor& m = M();
    std::lock_guard<std::mutex> lock(m.mutex);
    if (m.initialised) return;
    m.initialised = true;
    if (MonitorThreadCreate(m) != 0) ZVPIPE_LOG_FATAL() << "Create monitor thread failed!";
    ZVPIPE_LOG(INFO) << "Create monitor thread ok!";
}

void MonitorAddWorker(void* worker) {
    Monitor& m = M();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.workers.insert(static_cast<ThreadPool::Worker*>(worker));
}

void MonitorRemoveWorker(void* worker) {
    Monitor& m = M();
    std::unique_ptr<MonitorRun> finished;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.workers.erase(static_cast<ThreadPool::Worker*>(worker));
        if (!m.workers.empty()) return;
        // The last worker left: the monitor (if one runs) ends and the registration is forgotten.
        finished = std::move(m.run);
        m.initialised = false;
        memset(&m.cb, 0, sizeof m.cb);
        m.have_cb = false;
    }
    if (MonitorThreadDelete(std::move(finished)) != 0)
        ZVPIPE_LOG_FATAL() << "monitor thread delete fail!";
}

bool MonitorRunning() {
    Monitor& m = M();
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.initialised;
}

}  // namespace internal
}  // namespace zvpipe
