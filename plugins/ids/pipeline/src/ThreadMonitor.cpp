#include "plugins/ids/pipeline/ThreadMonitor.h"

#include <pthread.h>
#include <string.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "plugins/common/os/zvivs_osa_thr.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/ThreadPool.h"

namespace zvpipe {
namespace {

// One run of the monitor thread; a later run after a reset has its own block, so an exiting
// thread never reads the next one's state.
struct MonitorRun {
    bool stop = false;
    bool released = false;
};

struct Monitor {
    std::mutex mutex;
    std::condition_variable cv;
    bool initialised = false;
    std::shared_ptr<MonitorRun> run;
    std::thread thread;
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

void MonitorThreadTask(std::shared_ptr<MonitorRun> run) {
    pthread_setname_np(pthread_self(), "TskMonitor");
    Monitor& m = M();
    ZVPIPE_LOG(INFO) << "monitor task pid: " << ZVIVS_SDK_Osa_GetPid()
                     << " tid: " << ZVIVS_SDK_Osa_GetTid();
    std::unique_lock<std::mutex> lock(m.mutex);
    m.cv.wait(lock, [&] { return run->released || run->stop; });
    while (!run->stop) {
        // The pass works under the monitor mutex, so Join cannot free a worker it is reading; the
        // callback is called after it, on copies.
        const ExceptCb cb = m.cb;
        const uint32_t now = ZVIVS_SDK_Osa_GetCurMsTime32();
        std::vector<Report> reports;
        for (ThreadPool::Worker* w : m.workers) {
            std::lock_guard<std::mutex> wl(w->mutex);
            const int32_t spent = (int32_t)(now - w->task_start_ms);
            if (w->state != kWorkerRunning || spent <= cb.timeout_ms) continue;
            Report r;
            memset(&r.info, 0, sizeof r.info);
            r.info.pid = (uint32_t)w->pid;
            r.info.tid = (uint32_t)w->tid;
            r.info.consumeMs = spent;
            r.name = w->last_task_name;
            reports.push_back(r);
        }
        lock.unlock();
        for (Report& r : reports) {
            r.info.task_name = r.name.c_str();
            ZVPIPE_LOG(WARN) << "Thread timeout: pid: " << r.info.pid << " tid: " << r.info.tid
                             << " , " << r.name << " timeout threshould: " << cb.timeout_ms
                             << " consumeMs: " << r.info.consumeMs;
            if (cb.func && cb.func(cb.cbCtx, &r.info) != 0)
                ZVPIPE_LOG(ERROR) << "exceptCb.func failed!";
        }
        lock.lock();
        m.cv.wait_for(lock, std::chrono::milliseconds(cb.period_ms), [&] { return run->stop; });
    }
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
    if (m.run) m.run->released = true;
    m.cv.notify_all();
    return 0;
}

namespace internal {

void MonitorThreadInit() {
    Monitor& m = M();
    std::lock_guard<std::mutex> lock(m.mutex);
    if (m.initialised) return;
    m.run = std::make_shared<MonitorRun>();
    m.run->released = m.have_cb;
    try {
        m.thread = std::thread(MonitorThreadTask, m.run);
    } catch (const std::system_error& e) {
        // The pools run without a watchdog; the next pool that starts tries again.
        m.run.reset();
        ZVPIPE_LOG(ERROR) << "Create monitor thread failed!" << e.what();
        return;
    }
    m.initialised = true;
    ZVPIPE_LOG(INFO) << "Create monitor thread ok!";
}

void MonitorAddWorker(void* worker) {
    Monitor& m = M();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.workers.insert(static_cast<ThreadPool::Worker*>(worker));
}

void MonitorRemoveWorker(void* worker) {
    Monitor& m = M();
    std::thread finished;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.workers.erase(static_cast<ThreadPool::Worker*>(worker));
        if (!m.workers.empty() || !m.initialised) return;
        // The last worker left: the monitor ends and the registration is forgotten.
        m.run->stop = true;
        m.cv.notify_all();
        finished = std::move(m.thread);
        m.run.reset();
        m.initialised = false;
        memset(&m.cb, 0, sizeof m.cb);
        m.have_cb = false;
    }
    if (finished.joinable()) finished.join();
    ZVPIPE_LOG(INFO) << "Monitor thread delete ok!";
}

bool MonitorRunning() {
    Monitor& m = M();
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.initialised;
}

}  // namespace internal
}  // namespace zvpipe
