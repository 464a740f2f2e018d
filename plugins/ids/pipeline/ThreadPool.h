// The pipeline's workers: named OS threads with a policy, priority, nice level and pinning, taking
// tasks from one shared queue.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "plugins/ids/pipeline/Status.h"
#include "plugins/ids/pipeline/TaskName.h"

namespace zvpipe {

class TimerUtil;

struct ThreadOptions {
    int64_t stack_size = 0;
    int32_t nice_priority_level = 0;
    std::set<int32_t> cpu_ids;
    std::string name_prefix;
    std::string thread_policy;
    int32_t thread_priority = 0;
    int32_t self_adaption = 0;
};

enum WorkerState : int32_t {
    kWorkerUnknown = 0,
    kWorkerStart,
    kWorkerStop,
    kWorkerRunning,
    kWorkerDone,
    kWorkerIdle
};

// The OS layer's policy index of a policy word: 1 time sharing, 2 round robin, 3 FIFO.
uint32_t ThreadPolicyIndex(const std::string& policy);
// Worker thread name: name + "/" + tid, cut to the kernel's 15 characters.
std::string WorkerThreadName(const std::string& name, int32_t tid);

class ThreadPool {
public:
    // A task may leave its name for the monitor and the console through the argument.
    using Task = std::function<void(TaskName& last_task_name)>;
    // Self-adaption adds workers up to this many; beyond it a stuck pool stays as it is.
    static constexpr int kMaxWorkers = 256;

    struct Worker {
        std::mutex mutex;
        ThreadPool* pool = nullptr;
        std::string name;
        void* thread = nullptr;
        int32_t index = 0;
        int32_t pid = 0, tid = 0;
        int32_t run_cnt = 0, idle_cnt = 0;
        std::string last_task_name;
        std::set<int32_t> cpu_set;
        uint32_t task_start_ms = 0, task_end_ms = 0, epoch_start_ms = 0, busy_ms = 0;
        WorkerState state = kWorkerUnknown;
        std::string thread_name;
        // A task this worker scheduled for itself (see KeepNextTask), and the tag it was kept
        // under; only its own thread touches them.
        Task next_task;
        const void* next_task_tag = nullptr;
    };

    // While one lives on a worker thread, the first task that thread schedules on its own pool
    // is kept for it: the worker runs it right after its current task instead of handing it to
    // another worker. For a task that follows on the current one, where a hand-over would only
    // cost a wake-up. Elsewhere it has no effect.
    // A tag lets the code that asked for the keeping run the kept task itself, in place, when
    // it comes to it (TakeKeptTask).
    class KeepNextTask {
    public:
        explicit KeepNextTask(const void* tag = nullptr);
        ~KeepNextTask();
        KeepNextTask(const KeepNextTask&) = delete;
        KeepNextTask& operator=(const KeepNextTask&) = delete;

    private:
        const void* outer_tag_;
    };

    ThreadPool(const ThreadOptions& options, const std::string& name, int num_threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Returns once every worker runs; false (and a log line) when a thread cannot be made.
    bool StartWorkers();
    void Schedule(Task task);
    // On a worker holding a task kept under `tag`: drops it and counts it as started, for a
    // caller that does the task's work itself right now, on this thread. False elsewhere.
    static bool TakeKeptTask(const void* tag);
    // Whether TakeKeptTask would take a task: a look at the calling thread's own record only.
    static bool HasKeptTask(const void* tag);
    int NumThreads() const { return num_threads_.load(std::memory_order_acquire); }
    const ThreadOptions& GetThreadOptions() const { return options_; }

    // One self-adaption step: adds a worker when tasks wait and every worker has run its task for
    // at least 200 ms. Returns true when a worker was added.
    bool ThreadAdaptation();

    // Console: "thread"/"thread_use_print" [file [limit_kb]], "thread_use_en" [interval_s [file
    // [limit_kb]]]. File names are taken inside the dump directory; others are refused with a log
    // line.
    Status Debug(int argc, const char* const* argv);
    Status SetStatistics(int interval_s, const std::string& file, int limit_kb);
    std::string PrintStatistics(const std::string& file, int limit_kb);
    // Pool mutex held: prints when the interval has passed, then restarts the epoch.
    void CheckStatistics();
    static uint32_t UseRatio(uint32_t busy_ms, uint32_t epoch_start_ms, uint32_t now);

    // Workers never move once made: readers may hold one while the pool grows.
    Worker* WorkerAt(int index) const;
    const std::string& name() const { return name_; }

private:
    static void* ThreadBody(void* arg);
    bool CreateWorker(int index);
    void RunWorker(int index);
    // An idle worker polls the queue this long before it sleeps: a task that comes in meanwhile
    // starts without a thread wake-up, which on a loaded system costs far more than the task.
    // Returns with the pool mutex held, as it was called.
    void PollBeforeSleep(std::unique_lock<std::mutex>& lock);

    std::string name_;
    std::unique_ptr<Worker> workers_[kMaxWorkers];
    std::atomic<int> num_threads_;
    int requested_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::deque<Task> tasks_;
    // Wake-up bookkeeping, under mutex_: workers asleep on cv_, and idle workers still polling
    // the queue before they sleep (each of them takes the next task without being woken).
    int32_t sleeping_ = 0;
    int32_t spinning_ = 0;
    // Mirrors of tasks_.size() and stop_ that a polling worker reads without the mutex.
    std::atomic<size_t> queued_{0};
    std::atomic<bool> stopping_{false};
    ThreadOptions options_;
    std::atomic<int32_t> running_num_threads_{0};
    std::unique_ptr<TimerUtil> adaption_timer_;
    std::string stat_file_;
    int32_t stat_interval_s_ = 0;
    uint32_t last_stat_ms_ = 0;
    int32_t stat_limit_kb_ = 0;
};

}  // namespace zvpipe
