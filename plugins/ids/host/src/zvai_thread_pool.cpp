// The AI host's worker pool and the one monitor thread its pools share while any of their
// workers runs.
#include "plugins/ids/host/ThreadPool.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>

#include "plugins/common/os/zvivs_osa_sem.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/ids/pipeline/Log.h"

namespace zvai {

namespace {

// Halfway between the policy's limits; for SCHED_RR on Linux, 1 to 99, this gives 1 + 98 / 2 = 50.
int32_t middlePriority(int policy) {
    const int lo = sched_get_priority_min(policy), hi = sched_get_priority_max(policy);
    return lo + (hi - lo) / 2;
}

// The pools' monitor, one per process: started with the first worker set and removed when the
// last worker of all pools has been joined. It is woken only to end: none of these pools' tasks
// is reported for its time.
struct Monitor {
    std::mutex mutex;
    // Each worker enters itself at its start and Join takes it out. The set spans all pools, and
    // its becoming empty is what ends the monitor.
    std::set<ThreadPool::WorkerThread*> monitored;
    bool initialised = false;
    bool running = false;
    ZVIVS_SDK_Osa_ThrHndl thread = nullptr;
    ZVIVS_SDK_Osa_SemHndl start = nullptr;
    std::atomic<bool> exited{false};
};

Monitor& monitor() {
    static Monitor m;
    return m;
}

void* MonitorThreadTask(void*) {
    Monitor& m = monitor();
    ZVAI_LOG(INFO) << "monitor task pid: " << getpid() << " tid: " << ZVIVS_SDK_Osa_GetTid();
    // A wait without limit on a live semaphore only ends with a count.
    if (ZVIVS_SDK_Osa_SemPend(m.start, ZVIVS_SDK_WAIT_FOREVER) != 0)
        ZVPIPE_LOG_FATAL_MOD("AI") << "SemPend failed!";
    // Must precede ThrExit, which does not come back: MonitorThreadDelete polls this flag before
    // it deletes the thread. It clears m.thread only after that deletion, so the handle is still
    // there for the next call.
    m.exited.store(true, std::memory_order_release);
    // Marked as exited in the OS layer too, so that its deletion waits for it without cancelling.
    ZVIVS_SDK_Osa_ThrExit(m.thread, nullptr);
}

// Under the monitor's mutex.
int32_t MonitorThreadCreate(Monitor& m) {
    // The semaphore comes before the thread, which pends on it at once. With a start count of 0
    // the thread blocks until MonitorThreadDelete posts.
    ZVIVS_SDK_Osa_SemAttr sem;
    std::memset(&sem, 0, sizeof sem);
    sem.maxCount = 1;
    sem.initCount = 0;
    std::snprintf(sem.name, sizeof sem.name, "%s", "exceptSem");
    if (ZVIVS_SDK_Osa_SemCreate(&m.start, &sem) != 0)
        ZVPIPE_LOG_FATAL_MOD("AI") << "SemCreate failed!";
    // A monitor may have run and ended before; a flag left at true would let the next deletion
    // skip its wait.
    m.exited.store(false, std::memory_order_release);
    ZVIVS_SDK_Osa_ThrAttr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.entry = &MonitorThreadTask;
    attr.priority = static_cast<uint32_t>(middlePriority(SCHED_RR));
    attr.stackSize = 0;
    std::snprintf(attr.name, sizeof attr.name, "%s", "TskMonitor");
    attr.policy = ThreadPool::PolicyCode("SCHED_RR");
    if (ZVIVS_SDK_Osa_ThrCreate(&m.thread, &attr) != 0)
        ZVPIPE_LOG_FATAL_MOD("AI") << "ThrCreate failed!";
    return 0;
}

// Every pool calls this, but only the first gets past the test. Join clears initialised when it
// removes the monitor, so a later pool starts a new one.
void MonitorThreadInit() {
    Monitor& m = monitor();
    std::lock_guard<std::mutex> lock(m.mutex);
    if (m.initialised) return;
    m.initialised = m.running = true;
    if (MonitorThreadCreate(m) != 0) ZVPIPE_LOG_FATAL_MOD("AI") << "Create monitor thread failed!";
    ZVAI_LOG(INFO) << "Create monitor thread ok!";
}

void WaitMonitorThreadExit(Monitor& m) {
    while (!m.exited.load(std::memory_order_acquire)) {
        ZVAI_LOG(INFO) << "wait for thread exit and sleep 10 ms";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Under the monitor's mutex.
int32_t MonitorThreadDelete(Monitor& m) {
    m.running = false;
    if (m.start) ZVIVS_SDK_Osa_SemPost(m.start);
    if (m.thread) {
        WaitMonitorThreadExit(m);
        const int32_t r = ZVIVS_SDK_Osa_ThrDelete(m.thread, 1);
        m.thread = nullptr;
        if (r != 0) {
            ZVAI_LOG(WARN) << "Delete Monitor thr failed: " << r;
            return r;
        }
    }
    if (m.start) {
        const int32_t r = ZVIVS_SDK_Osa_SemDelete(m.start);
        m.start = nullptr;
        if (r != 0) {
            ZVAI_LOG(WARN) << " Delete Monitor Sem failed: " << r;
            return r;
        }
    }
    ZVAI_LOG(INFO) << "Monitor thread delete ok!";
    return 0;
}

}  // namespace

uint32_t ThreadPool::PolicyCode(const std::string& policy) {
    if (policy == "SCHED_OTHER") return 1;
    if (policy == "SCHED_FIFO") return 3;
    return 2;  // "SCHED_RR", "DEFAULT" and any other name
}

// A count of zero or less becomes one worker. No thread starts here, so tasks scheduled before
// StartWorkers just wait in the queue.
ThreadPool::ThreadPool(int32_t num_threads)
    : num_threads_(num_threads <= 0 ? 1 : num_threads), priority_(middlePriority(SCHED_RR)) {}

ThreadPool::~ThreadPool() {
    {
        // Clearing and stopping under one lock means that no worker sees one without the other. It
        // also keeps the wake-up from falling between a worker's test of stop_ and its wait, which
        // would leave Join waiting forever.
        std::lock_guard<std::mutex> lock(queue_mutex_);
        queue_.clear();
        stop_ = true;
    }
    queue_cv_.notify_all();
    // The record is freed only after its thread has been joined, as the thread uses it up to its
    // last step.
    for (std::unique_ptr<WorkerThread>& w : workers_) {
        if (w) Join(w.get());
        w.reset();
    }
}

void ThreadPool::StartWorkers() {
    // The vector gets its final size before the first thread exists, and each record is in its
    // slot before its thread starts: RunWorker looks itself up by index, and a later resize would
    // move the slots under it.
    workers_.resize(static_cast<size_t>(num_threads_));
    for (int32_t i = 0; i < num_threads_; ++i) {
        auto w = std::make_unique<WorkerThread>();
        w->pool = this;
        w->index = i;
        w->prefix = prefix_;
        WorkerThread* raw = w.get();
        workers_[static_cast<size_t>(i)] = std::move(w);
        ThrCreate(raw);
        std::lock_guard<std::mutex> lock(raw->mutex);
        raw->state = kThreadCreated;
    }
    MonitorThreadInit();
}

void ThreadPool::ThrCreate(WorkerThread* w) {
    ZVIVS_SDK_Osa_ThrAttr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.entry = &ThreadPool::ThreadBody;
    attr.arg = w;
    attr.policy = PolicyCode(policy_);
    // SCHED_OTHER, code 1, accepts only priority 0 on Linux; the real-time policies get the middle
    // priority.
    attr.priority = attr.policy == 1 ? 0u : static_cast<uint32_t>(priority_);
    attr.stackSize = 0;
    std::snprintf(attr.name, sizeof attr.name, "%s", "zvpipe_thread");
    ZVIVS_SDK_Osa_ThrHndl thr = nullptr;
    if (ZVIVS_SDK_Osa_ThrCreate(&thr, &attr) != 0)
        ZVPIPE_LOG_FATAL_MOD("AI") << "thread create fail!";
    std::lock_guard<std::mutex> lock(w->mutex);
    w->thread = thr;
}

void* ThreadPool::ThreadBody(void* arg) {
    auto* w = static_cast<WorkerThread*>(arg);
    ThreadPool* pool = w->pool;
    const std::string name =
        (w->prefix + "/" + std::to_string(ZVIVS_SDK_Osa_GetTid())).substr(0, 20);
    if (pool->nice_level_ != 0) {
        // nice may return -1 as a valid new level, so errno is cleared first and only the two
        // together count as a failure.
        errno = 0;
        if (nice(pool->nice_level_) == -1 && errno != 0)
            ZVAI_LOG(ERROR) << "Error : " << std::strerror(errno)
                            << "Could not change the nice priority level by " << pool->nice_level_;
        else
            ZVAI_LOG(TRACE) << "Changed the nice priority level by " << pool->nice_level_;
    }
    std::set<int32_t> cpus;
    if (!pool->cpus_.empty()) {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        for (int32_t id : pool->cpus_) {
            // An id outside the mask would make CPU_SET write past it, so it is left out of the
            // mask, though it still enters the recorded set. A failed affinity call is logged and
            // the worker runs unpinned.
            if (id >= 0 && id < 1024 && id < CPU_SETSIZE) CPU_SET(id, &mask);
            cpus.insert(id);
        }
        const int rc = pthread_setaffinity_np(pthread_self(), sizeof mask, &mask);
        if (rc != 0) {
            ZVAI_LOG(ERROR)
                << "Error : " << std::strerror(rc)
                << "Failed to set processor affinity. Ignore processor affinity setting for now.";
        } else {
            ZVAI_LOG(INFO) << "Thread Name(cpu_set/pid) :" << name;
            std::ostringstream ids;
            for (int32_t id : pool->cpus_) ids << (ids.tellp() > 0 ? ", processor " : "") << id;
            ZVAI_LOG(TRACE) << "Pinned the thread pool executor to processor " << ids.str() << ".";
        }
    } else {
        // The single id -1 records that no pinning was asked for.
        cpus.insert(-1);
    }
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        w->cpu_set = cpus;
    }
    const int rc = pthread_setname_np(pthread_self(), name.c_str());
    if (rc != 0)
        ZVAI_LOG(ERROR) << "Error : " << std::strerror(rc)
                        << "Failed to set name for thread: " << name;
    {
        // Done by the worker itself before it takes tasks. Join erases the entry only after the
        // thread has ended, so the insertion cannot come after the erasure.
        Monitor& m = monitor();
        std::lock_guard<std::mutex> lock(m.mutex);
        m.monitored.insert(w);
    }
    pool->RunWorker(w->index);
    return nullptr;
}

// The queue lock is held through the loop except while a task runs and is being counted. Tasks
// therefore start in the order they were queued, while Schedule and the other workers go on during
// a long one.
void ThreadPool::RunWorker(int32_t index) {
    if (index < 0 || index >= num_threads_)
        ZVPIPE_LOG_FATAL_MOD("AI") << "id:" << index << " must < " << num_threads_;
    WorkerThread* w = workers_.at(static_cast<size_t>(index)).get();
    ZVAI_LOG(INFO) << "get thr id:" << index << "success!";
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        w->tid = ZVIVS_SDK_Osa_GetTid();
        w->pid = getpid();
    }
    ZVAI_LOG(INFO) << "pid:" << w->pid << "tid:" << w->tid;
    std::unique_lock<std::mutex> queue(queue_mutex_);
    for (;;) {
        while (!queue_.empty()) {
            Task task = std::move(queue_.front());
            queue_.pop_front();
            queue.unlock();
            {
                std::lock_guard<std::mutex> lock(w->mutex);
                w->state = kRunning;
                ++w->tasks_started;
                w->task_start_ms = ZVIVS_SDK_Osa_GetCurMsTime32();
            }
            ZVAI_LOG(INFO) << "Task name : " << w->task_name << "process start!";
            // The task may write its name into the worker's record, and the line after it prints
            // that name.
            task(w->task_name);
            ZVAI_LOG(INFO) << "Task name : " << w->task_name << "process done!";
            {
                std::lock_guard<std::mutex> lock(w->mutex);
                w->task_end_ms = ZVIVS_SDK_Osa_GetCurMsTime32();
                w->state = kTaskDone;
            }
            {
                // WaitCompleted reads the count under mutex_, so it is raised under it too. The
                // queue lock is taken last, inside the other two; code that took them in the
                // reverse order could deadlock with this.
                std::lock_guard<std::mutex> count(count_mutex_);
                std::lock_guard<std::mutex> pool(mutex_);
                ++completed_;
                completed_cv_.notify_one();
                queue.lock();
            }
            // Dropped here, out of the locks' way: what the task held goes with it.
            task = nullptr;
        }
        // Looked at only when the queue is empty, and under the queue lock. A worker busy at the
        // stop finishes its task, finds the queue cleared and leaves here.
        if (stop_) {
            std::lock_guard<std::mutex> lock(w->mutex);
            w->state = kStopped;
            return;
        }
        {
            std::lock_guard<std::mutex> lock(w->mutex);
            ++w->waits;
            w->state = kWaiting;
        }
        // No predicate is needed: after any wake-up, a spurious one too, the loop tests the queue
        // and stop_ again before it waits.
        queue_cv_.wait(queue);
    }
}

void ThreadPool::Join(WorkerThread* w) {
    ZVIVS_SDK_Osa_ThrHndl thr = nullptr;
    {
        // The handle is taken out under the lock, so a second Join of the same record would not
        // delete the thread twice.
        std::lock_guard<std::mutex> lock(w->mutex);
        thr = w->thread;
        w->thread = nullptr;
    }
    // A worker whose thread may still run cannot give up its record: the pool cannot go on.
    if (thr && ZVIVS_SDK_Osa_ThrDelete(thr, 0) != 0)
        ZVPIPE_LOG_FATAL_MOD("AI") << "thread delete fail!";
    // Locked only after the thread has ended: a worker takes this mutex to register, and joining
    // it with the mutex held could block both for good.
    Monitor& m = monitor();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.monitored.erase(w);
    // With registered pools of 2 and 3 workers, the first four joins return here and the fifth
    // removes the monitor. The mutex stays held meanwhile, so a pool starting just then waits and
    // creates a new one.
    if (!m.monitored.empty() || !m.initialised) return;
    if (MonitorThreadDelete(m) != 0) ZVPIPE_LOG_FATAL_MOD("AI") << "monitor thread delete fail!";
    m.initialised = m.running = false;
    m.thread = nullptr;
}

void ThreadPool::Schedule(Task task) {
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        queue_.push_back(std::move(task));
    }
    queue_cv_.notify_one();
}

// The count covers the pool's whole life, not one batch: after 5 finished tasks, waiting for 3
// more takes a count of 8. False means only that the deadline passed; the tasks go on.
bool ThreadPool::WaitCompleted(int32_t count, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    return completed_cv_.wait_until(lock, deadline, [&] { return completed_ >= count; });
}

// Gives -1 for an index out of range, which before StartWorkers is every index.
int32_t ThreadPool::WorkerState(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= workers_.size() || !workers_[index]) return -1;
    std::lock_guard<std::mutex> lock(workers_[index]->mutex);
    return workers_[index]->state;
}

}  // namespace zvai
