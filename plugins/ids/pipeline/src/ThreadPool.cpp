/*
 * Runs queued tasks on named worker threads, can add workers under load, and reports how busy they
 * are. StartWorkers creates the workers and waits until they have reported in from RunWorker;
 * Schedule feeds tasks_, which they take from the front, and the destructor lets them drain it
 * before deleting the threads. mutex_ guards the queue, the worker list, the stop flag and the
 * statistics settings, while a Worker has its own mutex for its state, times and counters. Where
 * both are held, mutex_ is taken first; the opposite order could deadlock.
 */
#include "plugins/ids/pipeline/ThreadPool.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "platform/path/CameraPath.h"
#include "plugins/common/os/zvivs_osa_thr.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/os/zvivs_utils_tracer.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/TableUtil.h"
#include "plugins/ids/pipeline/ThreadMonitor.h"
#include "plugins/ids/pipeline/Timer.h"

namespace zvpipe {

uint32_t ThreadPolicyIndex(const std::string& policy) {
    if (policy == "SCHED_OTHER") return 1;
    if (policy == "SCHED_FIFO") return 3;
    return 2;
}

// Linux allows 15 characters plus the terminator, and pthread_setname_np fails on more. The cut
// falls on the tid: "detector_pool" with tid 4321 becomes "detector_pool/4".
std::string WorkerThreadName(const std::string& name, int32_t tid) {
    return (name + "/" + std::to_string(tid)).substr(0, 15);
}

ThreadPool::ThreadPool(const ThreadOptions& options, const std::string& name, int num_threads)
    : name_(name), num_threads_(num_threads <= 0 ? 1 : num_threads), options_(options) {}

// The pointer stays good after the lock is released: growth of the vector moves the smart
// pointers, not the workers they own.
ThreadPool::Worker* ThreadPool::WorkerAt(int index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || index >= static_cast<int>(thread_.size())) return nullptr;
    return thread_[index].get();
}

std::vector<ThreadPool::Worker*> ThreadPool::Workers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Worker*> out;
    out.reserve(thread_.size());
    for (const auto& w : thread_) out.push_back(w.get());
    return out;
}

// The caller holds mutex_. The index is taken before the push, so it equals the worker's position,
// by which RunWorker finds it again.
ThreadPool::Worker* ThreadPool::AddWorkerLocked() {
    auto worker = std::make_unique<Worker>();
    worker->pool = this;
    worker->name = name_;
    worker->index = static_cast<int32_t>(thread_.size());
    thread_.push_back(std::move(worker));
    return thread_.back().get();
}

void ThreadPool::CreateThread(Worker* w) {
    ZVIVS_SDK_Osa_ThrAttr attr;
    memset(&attr, 0, sizeof attr);
    attr.entry = &ThreadPool::ThreadBody;
    attr.priority = (uint32_t)options_.thread_priority;
    attr.stackSize = 0;
    attr.arg = w;
    snprintf(attr.name, sizeof attr.name, "%s", w->name.c_str());
    attr.policy = ThreadPolicyIndex(options_.thread_policy);
    ZVIVS_SDK_Osa_ThrHndl thr = nullptr;
    if (ZVIVS_SDK_Osa_ThrCreate(&thr, &attr) != 0) ZVPIPE_LOG_FATAL() << "thread create fail!";
    std::lock_guard<std::mutex> lock(w->mutex);
    w->thread = thr;
    w->state = kWorkerStart;
}

void ThreadPool::StartWorkers() {
    std::vector<Worker*> made;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 0; i < NumThreads(); ++i) made.push_back(AddWorkerLocked());
    }
    // Done without mutex_: a new thread needs it in WorkerAt before it can count itself, so the
    // wait below would not end if it were held.
    for (Worker* w : made) CreateThread(w);
    while (running_num_threads_.load() != NumThreads()) {
        ZVPIPE_LOG(WARN) << "wait for all threads start and sleep 5ms! all_threads_num :"
                         << NumThreads()
                         << "  running_num_threads : " << running_num_threads_.load();
        ZVIVS_SDK_Osa_Msleep(5);
    }
    internal::MonitorThreadInit();
    // Comes after the wait, because an added worker would change NumThreads() while the loop
    // compares against it.
    if (options_.self_adaption == 1) {
        adaption_timer_ = std::make_unique<TimerUtil>(1000, [this] { ThreadAdaptation(); });
        ZVPIPE_LOG(INFO) << "thread adaption start!!";
        adaption_timer_->StartTimer();
    }
}

void ThreadPool::Schedule(Task task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Wakes all the idle workers for one task. Those that find the queue empty wait again, and
    // each such round adds one to their idle_cnt.
    cv_.notify_all();
}

// The nice level, affinity and name are set here because these calls act on the calling thread. A
// failure in any of them is logged and the worker runs on without that setting.
void* ThreadPool::ThreadBody(void* arg) {
    Worker* w = static_cast<Worker*>(arg);
    ThreadPool* pool = w->pool;
    const int32_t tid = ZVIVS_SDK_Osa_GetTid();
    const std::set<int32_t> cpus = pool->options_.cpu_ids;
    const std::string threadName = WorkerThreadName(w->name, tid);

    const int nice_level = pool->options_.nice_priority_level;
    if (nice_level != 0) {
        // nice returns the new level, and -1 is a valid one. Only errno, cleared beforehand, tells
        // it from a failure.
        errno = 0;
        if (nice(nice_level) == -1 && errno != 0)
            ZVPIPE_LOG(ERROR) << "Error : "
                              << "Could not change the nice priority level by " << nice_level;
        else
            ZVPIPE_LOG(TRACE) << "Changed the nice priority level by " << nice_level;
    }
    std::set<int32_t> cpuSet;
    if (!cpus.empty()) {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        for (int32_t id : cpus) {
            // An id outside the mask is not pinned to but still goes into cpuSet, so the
            // statistics table shows the ids as configured.
            if (id >= 0 && id < 1024 && id < CPU_SETSIZE) CPU_SET(id, &mask);
            cpuSet.insert(id);
        }
        const int rc = pthread_setaffinity_np(pthread_self(), sizeof mask, &mask);
        if (rc != 0) {
            ZVPIPE_LOG(ERROR)
                << "Error : " << strerror(rc)
                << "Failed to set processor affinity. Ignore processor affinity setting for now.";
        } else {
            ZVPIPE_LOG(INFO) << "Thread Name(cpu_set/pid) :" << threadName;
            if (!IsLogLevelOff("PIPE", kLogTrace)) {
                std::ostringstream ids;
                bool first = true;
                for (int32_t id : cpus) {
                    if (!first) ids << ", processor ";
                    ids << id;
                    first = false;
                }
                ZVPIPE_LOG(TRACE) << "Pinned the thread pool executor to processor " << ids.str()
                                  << ".";
            }
        }
    } else {
        // Shown as -1 in the cpu_set column and means that no pinning was asked for.
        cpuSet.insert(-1);
    }
    const int rc = pthread_setname_np(pthread_self(), threadName.c_str());
    if (rc != 0)
        ZVPIPE_LOG(ERROR) << "Error : " << strerror(rc)
                          << "Failed to set name for thread: " << threadName;
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        w->cpu_set = cpuSet;
        w->thread_name = threadName;
    }
    // The handle is stored by the creating thread and may not be there yet; the tracer keys by
    // name.
    internal::MonitorAddWorker(w);
    ZVIVS_SDK_Utils_ThrTracer_SignIn(nullptr, threadName.c_str());
    pool->RunWorker(w->index);
    return nullptr;
}

void ThreadPool::RunWorker(int index) {
    Worker* w = WorkerAt(index);
    if (!w) ZVPIPE_LOG_FATAL() << "id:" << index << " must < " << NumThreads();
    ZVPIPE_LOG(INFO) << "get thr id:" << index << "success!";
    const int32_t tid = ZVIVS_SDK_Osa_GetTid();
    const int32_t pid = ZVIVS_SDK_Osa_GetPid();
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        w->tid = tid;
        w->pid = pid;
    }
    // The OS layer's thread console shows the ids and the stack of its threads: the thread object
    // learns them from the thread itself. The creating thread stores the object right after the
    // thread exists, so it comes soon; a second without it leaves the console without the ids.
    void* thread = nullptr;
    for (int i = 0; i < 1000 && !thread; ++i) {
        {
            std::lock_guard<std::mutex> lock(w->mutex);
            thread = w->thread;
        }
        if (!thread) ZVIVS_SDK_Osa_Msleep(1);
    }
    if (thread) {
        ZVIVS_SDK_Osa_ThrGetAttributes(static_cast<ZVIVS_SDK_Osa_ThrHndl>(thread), tid);
        ZVIVS_SDK_Osa_ThrSetPid(static_cast<ZVIVS_SDK_Osa_ThrHndl>(thread), pid);
    }
    ZVPIPE_LOG(INFO) << "pid:" << pid << "tid:" << tid;
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        w->epoch_start_ms = ZVIVS_SDK_Osa_GetCurMsTime32();
        w->busy_ms = 0;
    }
    // Lets StartWorkers go on, so it stands after the ids and the epoch are set.
    running_num_threads_.fetch_add(1);

    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        while (!tasks_.empty()) {
            Task task = std::move(tasks_.front());
            tasks_.pop_front();
            // Tasks run with neither mutex held. They can therefore call Schedule, other workers
            // can take the next task, and the monitor and the table can read this worker
            // meanwhile.
            lock.unlock();
            {
                std::lock_guard<std::mutex> wl(w->mutex);
                ++w->run_cnt;
                w->state = kWorkerRunning;
                w->task_start_ms = ZVIVS_SDK_Osa_GetCurMsTime32();
            }
            {
                TaskName name(&w->mutex, &w->last_task_name);
                task(name);
            }
            {
                std::lock_guard<std::mutex> wl(w->mutex);
                const uint32_t now = ZVIVS_SDK_Osa_GetCurMsTime32();
                w->task_end_ms = now;
                // Only the part of a task inside the current epoch counts. With an epoch begun at
                // 5000 and a task from 4200 to 5600, busy_ms grows by 600, not by 1400.
                w->busy_ms += now - std::max(w->task_start_ms, w->epoch_start_ms);
                w->state = kWorkerDone;
            }
            // Its captures go before the lock is taken again: their destructors may schedule.
            task = nullptr;
            lock.lock();
            // Runs with mutex_ held, and only when a task has ended, so an idle pool writes no
            // periodic table.
            if (stat_interval_s_ != 0) CheckStatistics();
        }
        // Queued tasks all run before a stopping pool's workers leave.
        if (stop_) break;
        {
            std::lock_guard<std::mutex> wl(w->mutex);
            ++w->idle_cnt;
            w->state = kWorkerIdle;
        }
        // No predicate is needed, since the loop looks at tasks_ and stop_ again after each
        // wake-up. mutex_ is held from those tests until the wait, so a notification cannot slip
        // in between.
        cv_.wait(lock);
    }
    std::lock_guard<std::mutex> wl(w->mutex);
    w->state = kWorkerStop;
}

// Adds at most one worker per call, and only when tasks are waiting and every worker has been on
// its current task for 200 ms or more. With two workers at 250 and 180 ms nothing is added.
// Nothing here takes a worker away again.
bool ThreadPool::ThreadAdaptation() {
    Worker* added = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) {
            ZVPIPE_LOG(WARN) << "ThreadPool has been destroy exit ThreadAdaptation func";
            return false;
        }
        if (tasks_.empty()) return false;
        const uint32_t now = ZVIVS_SDK_Osa_GetCurMsTime32();
        for (const auto& w : thread_) {
            std::lock_guard<std::mutex> wl(w->mutex);
            // The difference stays right when the millisecond counter wraps: a start at 4294967290
            // and a now of 204 give 210.
            if (w->state != kWorkerRunning || (int32_t)(now - w->task_start_ms) < 200) return false;
        }
        // Appended under the lock, so that the workers' lookups and the statistics walk never see
        // the vector move; counted before the thread runs, so its index check sees itself.
        added = AddWorkerLocked();
        num_threads_.fetch_add(1, std::memory_order_acq_rel);
    }
    CreateThread(added);
    return true;
}

ThreadPool::~ThreadPool() {
    // No adaption step runs after this point.
    if (adaption_timer_) adaption_timer_->StopTimer();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under mutex_, so a worker that has just seen stop_ false is already waiting when the
        // notification goes out.
        stop_ = true;
    }
    cv_.notify_all();
    // Works on a copy of the list, which leaves mutex_ free: the workers need it to empty the
    // queue and leave.
    for (Worker* w : Workers()) {
        if (w->thread &&
            ZVIVS_SDK_Osa_ThrDelete(static_cast<ZVIVS_SDK_Osa_ThrHndl>(w->thread), 0) != 0)
            ZVPIPE_LOG_FATAL() << "thread delete fail!";
        // Must come before the Worker is freed, because the monitor thread reads the registered
        // workers. Removing the last one also ends the monitor.
        internal::MonitorRemoveWorker(w);
    }
    adaption_timer_.reset();
}

// A share in percent, rounded down: 250 busy out of 1000 ms gives 25. An epoch that has only just
// begun counts as 100, which also avoids the division by zero.
uint32_t ThreadPool::UseRatio(uint32_t busy_ms, uint32_t epoch_start_ms, uint32_t now) {
    const uint32_t elapsed = now - epoch_start_ms;
    return elapsed == 0 ? 100u : busy_ms * 100u / elapsed;
}

// An interval of 0 switches the periodic table off. Both the clock and the epochs restart, so the
// first table covers only time after this call.
Status ThreadPool::SetStatistics(int interval_s, const std::string& file, int limit_kb) {
    std::lock_guard<std::mutex> lock(mutex_);
    stat_interval_s_ = interval_s;
    stat_file_ = file;
    stat_limit_kb_ = limit_kb;
    last_stat_ms_ = ZVIVS_SDK_Osa_GetCurMsTime32();
    ResetEpochsLocked();
    return OkStatus;
}

void ThreadPool::ResetEpochsLocked() {
    for (const auto& w : thread_) {
        std::lock_guard<std::mutex> wl(w->mutex);
        w->epoch_start_ms = ZVIVS_SDK_Osa_GetCurMsTime32();
        w->busy_ms = 0;
    }
}

// Called with mutex_ held, so it walks thread_ itself; Workers() would lock the same mutex again
// and hang. With an interval of 5 the table comes at the first task end 5000 ms or more after the
// last one.
void ThreadPool::CheckStatistics() {
    const uint32_t now = ZVIVS_SDK_Osa_GetCurMsTime32();
    if (stat_interval_s_ == 0 || now - last_stat_ms_ < (uint32_t)stat_interval_s_ * 1000u) return;
    std::vector<Worker*> workers;
    for (const auto& w : thread_) workers.push_back(w.get());
    PrintTable(workers, stat_interval_s_, stat_file_, stat_limit_kb_);
    // Read again after printing, so that the time spent writing is not charged to the next period.
    last_stat_ms_ = ZVIVS_SDK_Osa_GetCurMsTime32();
    ResetEpochsLocked();
}

// Leaves the epochs alone, so a table asked for by hand does not disturb the periodic one. The
// first lock has to end before Workers() takes the mutex itself.
std::string ThreadPool::PrintStatistics(const std::string& file, int limit_kb) {
    int32_t interval_s;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        interval_s = stat_interval_s_;
    }
    return PrintTable(Workers(), interval_s, file, limit_kb);
}

std::string ThreadPool::PrintTable(const std::vector<Worker*>& workers, int32_t interval_s,
                                   const std::string& file, int limit_kb) {
    const int count = static_cast<int>(workers.size());
    TableUtil table(file, limit_kb);
    table.SetTitle("thread pool name: " + name_ + " size:" + std::to_string(count));
    table.SetHeader("id", "pid", "tid", "state", "run_cnt", "idle_cnt", "use_ratio", "cpu_set",
                    "last_task_name");
    int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        Worker* w = workers[i];
        std::lock_guard<std::mutex> wl(w->mutex);
        std::string cpus;
        for (int32_t c : w->cpu_set) cpus += (cpus.empty() ? "" : "/") + std::to_string(c);
        // busy_ms grows only when a task ends, so a task still running is not yet part of the
        // ratio.
        const uint32_t ratio =
            UseRatio(w->busy_ms, w->epoch_start_ms, ZVIVS_SDK_Osa_GetCurMsTime32());
        sum += ratio;
        table.AddRow(i, w->pid, w->tid, (int)w->state, w->run_cnt, w->idle_cnt, ratio, cpus,
                     w->last_task_name);
    }
    const int num = NumThreads();
    table.SetTail(" thread num: " + std::to_string(num) + ", epoch: " + std::to_string(interval_s) +
                  " s, thread average use ratio: " + std::to_string(num ? sum / num : 0) +
                  "\n thread state: 0-unkonw 1-start 2-stop 3-running 4-done 5-idle");
    return table.Print(kLogDebug);
}

namespace {
// Console file names stay inside the program's dump directory (its working directory): a plain
// relative name, no "..", nothing absolute.
bool DumpFileName(const char* word, std::string* out) {
    out->clear();
    // The file name is optional: without one the result is true with *out empty. The test also
    // keeps a null pointer from reaching std::string.
    if (!word || !*word) return true;
    const std::string name(word);
    // Refuses "/a", "..", "../a", "a/../b" and "a/..", where ".." is a whole path part; a name
    // like "a..b" passes.
    if (name[0] == '/' || name == ".." || name.rfind("../", 0) == 0 ||
        name.find("/../") != std::string::npos ||
        (name.size() >= 3 && name.compare(name.size() - 3, 3, "/..") == 0)) {
        ZVPIPE_LOG(WARN) << "ThreadPool Debug refused file outside the dump directory:" << name;
        return false;
    }
    *out = kv::cameraPath("./" + name);
    return true;
}

// A missing or non-numeric word gives 0, and "12kb" gives 12, as strtol stops at the first other
// character.
int ArgInt(int argc, const char* const* argv, int i) {
    if (i >= argc || !argv[i]) return 0;
    char* end = nullptr;
    const long v = strtol(argv[i], &end, 10);
    return end == argv[i] ? 0 : (int)v;
}
}  // namespace

// The word order differs: "thread" takes file and limit, "thread_use_en" takes interval, file and
// limit. "thread_use_en" alone gives interval 0 and so stops the periodic table. A refused file
// name skips the command, and bad input is only logged, so the status is OK in every case.
Status ThreadPool::Debug(int argc, const char* const* argv) {
    if (argc <= 0 || !argv || !argv[0]) {
        ZVPIPE_LOG(WARN) << "ThreadPool Debug invalid argc or argv!";
        return OkStatus;
    }
    const std::string cmd = argv[0];
    std::string file;
    if (cmd == "thread" || cmd == "thread_use_print") {
        if (DumpFileName(argc > 1 ? argv[1] : nullptr, &file))
            PrintStatistics(file, ArgInt(argc, argv, 2));
    } else if (cmd == "thread_use_en") {
        if (DumpFileName(argc > 2 ? argv[2] : nullptr, &file))
            SetStatistics(ArgInt(argc, argv, 1), file, ArgInt(argc, argv, 3)).IgnoreError();
    } else if (cmd != "all") {
        ZVPIPE_LOG(WARN) << "ThreadPool Debug invalid argv:" << cmd;
    }
    return OkStatus;
}

}  // namespace zvpipe
