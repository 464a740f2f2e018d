#include "plugins/ids/pipeline/ThreadPool.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "platform/path/CameraPath.h"
#include "plugins/common/os/zvivs_osa_thr.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/os/zvivs_utils_tracer.h"
#include "plugins/ids/pipeline/AdaptiveMutex.h"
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

std::string WorkerThreadName(const std::string& name, int32_t tid) {
    return (name + "/" + std::to_string(tid)).substr(0, 15);
}

ThreadPool::ThreadPool(const ThreadOptions& options, const std::string& name, int num_threads)
    : name_(name),
      num_threads_(0),
      requested_(num_threads <= 0 ? 1 : num_threads),
      options_(options) {
    for (auto& slot : workers_) slot.store(nullptr, std::memory_order_relaxed);
    if (requested_ > kMaxWorkers) {
        ZVPIPE_LOG(WARN) << "thread pool" << name << "asks for" << requested_
                         << "workers, limited to" << kMaxWorkers;
        requested_ = kMaxWorkers;
    }
}

ThreadPool::Worker* ThreadPool::WorkerAt(int index) const {
    if (index < 0 || index >= num_threads_.load(std::memory_order_acquire)) return nullptr;
    return workers_[index].load(std::memory_order_acquire);
}

void ThreadPool::CreateWorker(int index) {
    Worker* w = workers_[index].load(std::memory_order_acquire);
    if (!w) {
        // A slot keeps its worker record for the pool's life (a failed thread's record is
        // reused): a worker looking for tasks may read any slot it has seen counted.
        auto worker = std::make_unique<Worker>();
        worker->pool = this;
        worker->name = name_;
        worker->index = index;
        w = worker.get();
        {
            std::lock_guard<std::mutex> lock(owned_mutex_);
            owned_.push_back(std::move(worker));
        }
        workers_[index].store(w, std::memory_order_release);
    }

    ZVIVS_SDK_Osa_ThrAttr attr;
    memset(&attr, 0, sizeof attr);
    attr.entry = &ThreadPool::ThreadBody;
    attr.priority = (uint32_t)options_.thread_priority;
    attr.stackSize = 0;
    attr.arg = w;
    snprintf(attr.name, sizeof attr.name, "%s", w->name.c_str());
    attr.policy = ThreadPolicyIndex(options_.thread_policy);
    ZVIVS_SDK_Osa_ThrHndl thr = nullptr;
    // Counted before the thread runs, so the thread's own index check sees itself.
    num_threads_.store(index + 1, std::memory_order_release);
    if (ZVIVS_SDK_Osa_ThrCreate(&thr, &attr) != 0) ZVPIPE_LOG_FATAL() << "thread create fail!";
    std::lock_guard<std::mutex> lock(w->mutex);
    w->thread = thr;
    w->state = kWorkerStart;
}

void ThreadPool::StartWorkers() {
    for (int i = 0; i < requested_; ++i) CreateWorker(i);
    while (running_num_threads_.load() != num_threads_.load()) {
        ZVPIPE_LOG(WARN) << "wait for all threads start and sleep 5ms! all_threads_num :"
                         << NumThreads()
                         << "  running_num_threads : " << running_num_threads_.load();
        ZVIVS_SDK_Osa_Msleep(5);
    }
    internal::MonitorThreadInit();
    if (options_.self_adaption == 1) {
        adaption_timer_ = std::make_unique<TimerUtil>(1000, [this] { ThreadAdaptation(); });
        ZVPIPE_LOG(INFO) << "thread adaption start!!";
        adaption_timer_->StartTimer();
    }
}

namespace {
// The monotonic clock as of the kernel's last tick, in milliseconds (its own origin).
uint32_t CoarseMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// The worker the calling thread is, if any, and whether it keeps its next task.
thread_local ThreadPool::Worker* t_worker = nullptr;
thread_local int t_keep = 0;
thread_local const void* t_keep_tag = nullptr;
}  // namespace

ThreadPool::KeepNextTask::KeepNextTask(const void* tag) : outer_tag_(t_keep_tag) {
    ++t_keep;
    t_keep_tag = tag;
}
ThreadPool::KeepNextTask::~KeepNextTask() {
    --t_keep;
    t_keep_tag = outer_tag_;
}

bool ThreadPool::HasKeptTask(const void* tag) {
    const Worker* self = t_worker;
    return tag && self && self->next_task && self->next_task_tag == tag;
}

bool ThreadPool::CanKeepTask() {
    const Worker* self = t_worker;
    return self && !self->next_task;
}

bool ThreadPool::TakeKeptTask(const void* tag) {
    if (!HasKeptTask(tag)) return false;
    Worker* self = t_worker;
    self->next_task = nullptr;
    self->next_task_tag = nullptr;
    NoteTaskInPlace();
    return true;
}

void ThreadPool::NoteTaskInPlace() {
    Worker* self = t_worker;
    if (!self) return;
    // The bookkeeping of the worker loop between two tasks: the one that ends, the one that
    // starts. Within the same millisecond the times would not change: such tasks are only
    // counted, and added to the worker's record with the next one that moves the clock.
    // Whether the clock moved is asked of the kernel's tick, which costs a read of memory where
    // the precise clock costs a read of the time-stamp counter; the record gets the precise time.
    const uint32_t tick = CoarseMs();
    if (tick == self->in_place_ms) {
        ++self->runs_in_place;
        return;
    }
    self->in_place_ms = tick;
    const uint32_t now = ZVIVS_SDK_Osa_GetCurMsTime32();
    std::lock_guard<std::mutex> wl(self->mutex);
    self->run_cnt += self->runs_in_place;
    self->runs_in_place = 0;
    self->task_end_ms = now;
    self->busy_ms += now - std::max(self->task_start_ms, self->epoch_start_ms);
    ++self->run_cnt;
    self->task_start_ms = now;
}

int ThreadPool::CurrentWorkerIndex() const {
    const Worker* self = t_worker;
    return self && self->pool == this ? self->index : -1;
}

int ThreadPool::SleepingWorkers() const {
    // A worker counted here holds the lock from counting itself until it waits: seen under the
    // lock, it waits.
    std::lock_guard<std::mutex> lock(sleep_mutex_);
    return static_cast<int>(sleepers_.size());
}

void ThreadPool::Schedule(Task task) {
    Worker* self = t_worker;
    if (self && self->pool == this) {
        if (t_keep > 0 && !self->next_task) {
            self->next_task = std::move(task);
            self->next_task_tag = t_keep_tag;
            return;
        }
        std::lock_guard<AdaptiveMutex> lock(self->queue_mutex);
        self->queue.push_back(std::move(task));
        self->queued.store(self->queue.size(), std::memory_order_release);
    } else {
        std::lock_guard<AdaptiveMutex> lock(outside_mutex_);
        outside_.push_back(std::move(task));
        outside_queued_.store(outside_.size(), std::memory_order_release);
    }
    // Orders the queue's new size before the look at the sleepers (see sleeping_).
    std::atomic_thread_fence(std::memory_order_seq_cst);
    WakeUnlessSearching();
}

void ThreadPool::WakeUnlessSearching() {
    if (searching_.load(std::memory_order_seq_cst) > 0) return;
    WakeAny();
}

void ThreadPool::ScheduleOn(int index, Task task) {
    Worker* self = t_worker;
    Worker* target = WorkerAt(index);
    if (!target || (self == target)) {
        Schedule(std::move(task));
        return;
    }
    {
        std::lock_guard<AdaptiveMutex> lock(target->queue_mutex);
        target->queue.push_back(std::move(task));
        target->queued.store(target->queue.size(), std::memory_order_release);
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // A worker asleep is woken for its task, and one looking for tasks finds it. One at work takes
    // it after what it runs, unless a worker woken meanwhile takes it first: work waits for its
    // worker only as long as nobody else is free.
    if (!WakeWorker(target) && target->running.load(std::memory_order_acquire))
        WakeUnlessSearching();
}

bool ThreadPool::WakeWorker(Worker* w) {
    if (sleeping_.load(std::memory_order_seq_cst) == 0) return false;
    {
        std::lock_guard<std::mutex> lock(sleep_mutex_);
        if (!w->asleep) return false;
        MarkWoken(w);
        sleepers_.erase(std::find(sleepers_.begin(), sleepers_.end(), w));
    }
    // After the lock is let go: a worker woken while it is held would only wait for it again.
    w->cv.notify_one();
    return true;
}

void ThreadPool::MarkWoken(Worker* w) {
    w->asleep = false;
    w->wake = true;
    const Worker* self = t_worker;
    w->waker_cpu = self && self->pool == this ? -1 : sched_getcpu();
}

namespace {
// A worker of a real-time policy woken on the processor of the thread that woke it takes that
// processor from it: a feeder of ordinary policy stops until the worker sleeps again, so the two
// take turns instead of running side by side, and they stay so, because the kernel wakes the
// worker again where it slept. The worker moves itself to another of its processors (allowing all
// others for a moment, then all of them again), where it runs beside the thread that woke it.
void LeaveProcessor(int cpu) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || !CPU_ISSET(cpu, &allowed) ||
        CPU_COUNT(&allowed) < 2)
        return;
    cpu_set_t others = allowed;
    CPU_CLR(cpu, &others);
    if (sched_setaffinity(0, sizeof others, &others) == 0)
        sched_setaffinity(0, sizeof allowed, &allowed);
}
}  // namespace

void ThreadPool::WakeAny() {
    // One such wake-up at a time: the woken worker wakes the next one itself if tasks are still
    // left when it has taken its own, so a burst of tasks costs no burst of system calls.
    if (sleeping_.load(std::memory_order_seq_cst) == 0 ||
        waking_.exchange(true, std::memory_order_acq_rel))
        return;
    // Under the lock a sleeper is either asleep already or still to look at the count, which it
    // then finds raised.
    Worker* w;
    {
        std::lock_guard<std::mutex> lock(sleep_mutex_);
        if (sleepers_.empty()) {
            waking_.store(false, std::memory_order_release);
            return;
        }
        // The worker asleep the shortest time (its cache still holds the most) among those that
        // did not last run on this processor: woken there, a worker of a real-time policy would
        // put the thread that schedules work off its processor until the worker sleeps again.
        const int cpu = sched_getcpu();
        auto it = sleepers_.end() - 1;
        for (auto k = sleepers_.rbegin(); k != sleepers_.rend(); ++k) {
            if ((*k)->last_cpu != cpu) {
                it = std::next(k).base();
                break;
            }
        }
        w = *it;
        sleepers_.erase(it);
        MarkWoken(w);
        w->passes_wake = true;
    }
    w->cv.notify_one();
}

bool ThreadPool::PopFront(AdaptiveMutex& mutex, std::deque<Task>& queue, std::atomic<size_t>& size,
                          Task* task) {
    if (size.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<AdaptiveMutex> lock(mutex);
    if (queue.empty()) return false;
    *task = std::move(queue.front());
    queue.pop_front();
    size.store(queue.size(), std::memory_order_release);
    return true;
}

bool ThreadPool::AnyQueued() const {
    if (outside_queued_.load(std::memory_order_seq_cst) > 0) return true;
    const int count = NumThreads();
    for (int i = 0; i < count; ++i) {
        const Worker* w = WorkerAt(i);
        if (w && w->queued.load(std::memory_order_seq_cst) > 0) return true;
    }
    return false;
}

bool ThreadPool::SearchTask(Worker* w, Task* task) {
    // Counted while it looks, and no longer before it looks a last time on its way to sleep.
    searching_.fetch_add(1, std::memory_order_seq_cst);
    const bool got = TakeTask(w, task);
    searching_.fetch_sub(1, std::memory_order_seq_cst);
    return got;
}

bool ThreadPool::TakeTask(Worker* w, Task* task) {
    if (PopFront(w->queue_mutex, w->queue, w->queued, task) ||
        PopFront(outside_mutex_, outside_, outside_queued_, task))
        return true;
    // The others' queues, starting after this worker's own so that takers spread out.
    const int count = NumThreads();
    for (int k = 1; k < count; ++k) {
        Worker* v = WorkerAt((w->index + k) % count);
        if (v && PopFront(v->queue_mutex, v->queue, v->queued, task)) return true;
    }
    return false;
}

void* ThreadPool::ThreadBody(void* arg) {
    Worker* w = static_cast<Worker*>(arg);
    ThreadPool* pool = w->pool;
    const int32_t tid = ZVIVS_SDK_Osa_GetTid();
    const std::set<int32_t> cpus = pool->options_.cpu_ids;
    const std::string threadName = WorkerThreadName(w->name, tid);

    const int nice_level = pool->options_.nice_priority_level;
    if (nice_level != 0) {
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
    running_num_threads_.fetch_add(1);

    t_worker = w;
    const int policy = sched_getscheduler(0);
    w->real_time = policy == SCHED_RR || policy == SCHED_FIFO;
    for (;;) {
        Task task;
        if (w->next_task) {
            task = std::move(w->next_task);
            w->next_task = nullptr;
            w->next_task_tag = nullptr;
        } else if (SearchTask(w, &task)) {
            // Tasks scheduled while this worker looked woke nobody: one left over goes to a
            // sleeper unless another worker still looks. With none asleep nothing is looked at: a
            // worker on its way to sleep looks at every queue once more after counting itself.
            if (sleeping_.load(std::memory_order_seq_cst) > 0 && AnyQueued()) WakeUnlessSearching();
        } else {
            // One idle spell: the worker sleeps until a task is scheduled anywhere in the pool.
            {
                std::lock_guard<std::mutex> wl(w->mutex);
                ++w->idle_cnt;
                w->state = kWorkerIdle;
            }
            std::unique_lock<std::mutex> lock(sleep_mutex_);
            sleeping_.fetch_add(1, std::memory_order_seq_cst);
            w->last_cpu = sched_getcpu();
            w->asleep = true;
            sleepers_.push_back(w);
            while (!w->wake && !AnyQueued() && !stop_) w->cv.wait(lock);
            if (w->asleep) {
                // Left without a wake-up (a task came, or the stop): no longer a sleeper.
                w->asleep = false;
                sleepers_.erase(std::find(sleepers_.begin(), sleepers_.end(), w));
            }
            if (w->passes_wake) {
                w->passes_wake = false;
                waking_.store(false, std::memory_order_release);
            }
            w->wake = false;
            const int waker_cpu = w->waker_cpu;
            w->waker_cpu = -1;
            sleeping_.fetch_sub(1, std::memory_order_relaxed);
            // Queued tasks all run before a stopping pool's workers leave.
            if (stop_ && !AnyQueued()) break;
            lock.unlock();
            if (waker_cpu >= 0 && w->real_time && sched_getcpu() == waker_cpu)
                LeaveProcessor(waker_cpu);
            continue;
        }
        {
            std::lock_guard<std::mutex> wl(w->mutex);
            ++w->run_cnt;
            w->state = kWorkerRunning;
            w->task_start_ms = ZVIVS_SDK_Osa_GetCurMsTime32();
        }
        w->running.store(true, std::memory_order_release);
        {
            TaskName name(&w->mutex, &w->last_task_name);
            task(name);
        }
        w->running.store(false, std::memory_order_release);
        {
            std::lock_guard<std::mutex> wl(w->mutex);
            const uint32_t now = ZVIVS_SDK_Osa_GetCurMsTime32();
            w->run_cnt += w->runs_in_place;
            w->runs_in_place = 0;
            w->task_end_ms = now;
            w->busy_ms += now - std::max(w->task_start_ms, w->epoch_start_ms);
            w->state = kWorkerDone;
        }
        task = nullptr;
        if (stat_enabled_.load(std::memory_order_relaxed) != 0) {
            std::lock_guard<std::mutex> lock(stat_mutex_);
            CheckStatistics();
        }
    }
    t_worker = nullptr;
    std::lock_guard<std::mutex> wl(w->mutex);
    w->state = kWorkerStop;
}

bool ThreadPool::ThreadAdaptation() {
    std::unique_lock<std::mutex> lock(sleep_mutex_);
    if (stop_) {
        ZVPIPE_LOG(WARN) << "ThreadPool has been destroy exit ThreadAdaptation func";
        return false;
    }
    if (!AnyQueued()) return false;
    const uint32_t now = ZVIVS_SDK_Osa_GetCurMsTime32();
    const int count = NumThreads();
    for (int i = 0; i < count; ++i) {
        Worker* w = WorkerAt(i);
        std::lock_guard<std::mutex> wl(w->mutex);
        if (w->state != kWorkerRunning || (int32_t)(now - w->task_start_ms) < 200) return false;
    }
    if (count >= kMaxWorkers) return false;
    lock.unlock();
    CreateWorker(count);
    return true;
}

ThreadPool::~ThreadPool() {
    // No adaption step runs after this point.
    if (adaption_timer_) adaption_timer_->StopTimer();
    {
        std::lock_guard<std::mutex> lock(sleep_mutex_);
        stop_ = true;
        for (Worker* w : sleepers_) w->cv.notify_one();
    }
    const int count = NumThreads();
    for (int i = 0; i < count; ++i) {
        Worker* w = WorkerAt(i);
        if (w && w->thread &&
            ZVIVS_SDK_Osa_ThrDelete(static_cast<ZVIVS_SDK_Osa_ThrHndl>(w->thread), 0) != 0)
            ZVPIPE_LOG_FATAL() << "thread delete fail!";
        if (w) internal::MonitorRemoveWorker(w);
    }
    adaption_timer_.reset();
}

uint32_t ThreadPool::UseRatio(uint32_t busy_ms, uint32_t epoch_start_ms, uint32_t now) {
    const uint32_t elapsed = now - epoch_start_ms;
    return elapsed == 0 ? 100u : busy_ms * 100u / elapsed;
}

Status ThreadPool::SetStatistics(int interval_s, const std::string& file, int limit_kb) {
    const uint32_t now = ZVIVS_SDK_Osa_GetCurMsTime32();
    {
        std::lock_guard<std::mutex> lock(stat_mutex_);
        stat_interval_s_ = interval_s;
        stat_file_ = file;
        stat_limit_kb_ = limit_kb;
        last_stat_ms_ = now;
        stat_enabled_.store(interval_s, std::memory_order_relaxed);
    }
    for (int i = 0; i < NumThreads(); ++i) {
        Worker* w = WorkerAt(i);
        std::lock_guard<std::mutex> wl(w->mutex);
        w->epoch_start_ms = now;
        w->busy_ms = 0;
    }
    return OkStatus;
}

void ThreadPool::CheckStatistics() {
    const uint32_t now = ZVIVS_SDK_Osa_GetCurMsTime32();
    if (stat_interval_s_ == 0 || now - last_stat_ms_ < (uint32_t)stat_interval_s_ * 1000u) return;
    PrintStatistics(stat_file_, stat_limit_kb_);
    last_stat_ms_ = ZVIVS_SDK_Osa_GetCurMsTime32();
    for (int i = 0; i < NumThreads(); ++i) {
        Worker* w = WorkerAt(i);
        std::lock_guard<std::mutex> wl(w->mutex);
        w->epoch_start_ms = ZVIVS_SDK_Osa_GetCurMsTime32();
        w->busy_ms = 0;
    }
}

std::string ThreadPool::PrintStatistics(const std::string& file, int limit_kb) {
    const int count = NumThreads();
    TableUtil table(file, limit_kb);
    table.SetTitle("thread pool name: " + name_ + " size:" + std::to_string(count));
    table.SetHeader("id", "pid", "tid", "state", "run_cnt", "idle_cnt", "use_ratio", "cpu_set",
                    "last_task_name");
    int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        Worker* w = WorkerAt(i);
        std::lock_guard<std::mutex> wl(w->mutex);
        std::string cpus;
        for (int32_t c : w->cpu_set) cpus += (cpus.empty() ? "" : "/") + std::to_string(c);
        const uint32_t ratio =
            UseRatio(w->busy_ms, w->epoch_start_ms, ZVIVS_SDK_Osa_GetCurMsTime32());
        sum += ratio;
        table.AddRow(i, w->pid, w->tid, (int)w->state, w->run_cnt, w->idle_cnt, ratio, cpus,
                     w->last_task_name);
    }
    table.SetTail(" thread num: " + std::to_string(count) +
                  ", epoch: " + std::to_string(stat_interval_s_) +
                  " s, thread average use ratio: " + std::to_string(count ? sum / count : 0) +
                  "\n thread state: 0-unkonw 1-start 2-stop 3-running 4-done 5-idle");
    return table.Print(kLogDebug);
}

namespace {
// Console file names stay inside the program's dump directory (its working directory): a plain
// relative name, no "..", nothing absolute.
bool DumpFileName(const char* word, std::string* out) {
    out->clear();
    if (!word || !*word) return true;
    const std::string name(word);
    if (name[0] == '/' || name == ".." || name.rfind("../", 0) == 0 ||
        name.find("/../") != std::string::npos ||
        (name.size() >= 3 && name.compare(name.size() - 3, 3, "/..") == 0)) {
        ZVPIPE_LOG(WARN) << "ThreadPool Debug refused file outside the dump directory:" << name;
        return false;
    }
    *out = kv::cameraPath("./" + name);
    return true;
}

int ArgInt(int argc, const char* const* argv, int i) {
    if (i >= argc || !argv[i]) return 0;
    char* end = nullptr;
    const long v = strtol(argv[i], &end, 10);
    return end == argv[i] ? 0 : (int)v;
}
}  // namespace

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
