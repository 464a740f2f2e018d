// The pipeline's workers: named OS threads with a policy, priority, nice level and pinning. Each
// worker takes tasks from a queue of its own (what it scheduled itself), then from the queue of
// tasks scheduled from outside the pool, then from the other workers' queues; a worker that finds
// none sleeps until a task is scheduled.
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
#include <vector>

#include "plugins/ids/pipeline/AdaptiveMutex.h"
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
        // Tasks run in place within one clock tick, not yet in run_cnt, and that tick (of the
        // coarse clock); only its own thread touches them.
        uint32_t runs_in_place = 0;
        uint32_t in_place_ms = 0;
        // The tasks this worker scheduled, first in first out; other workers take from its front
        // when theirs are empty.
        AdaptiveMutex queue_mutex;
        std::deque<Task> queue;
        std::atomic<size_t> queued{0};
        // Sleeping, under the pool's sleep_mutex_: whether it sleeps, whether it was woken, and
        // whether its wake-up is the pool's one general wake-up, which it passes on.
        std::condition_variable cv;
        bool asleep = false;
        bool wake = false;
        bool passes_wake = false;
        // Whether it runs a task now (and not looking for one).
        std::atomic<bool> running{false};
        // The processor it last ran on before it went to sleep, under the pool's sleep_mutex_:
        // a worker of a real-time policy woken there would take that processor from the thread
        // that woke it.
        int last_cpu = -1;
        // The processor of the thread that woke it, when that is no worker of the pool (under
        // sleep_mutex_, -1 otherwise), and whether the worker runs under a real-time policy.
        int waker_cpu = -1;
        bool real_time = false;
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

    // Returns once every worker runs; a thread that cannot be made is fatal.
    void StartWorkers();
    void Schedule(Task task);
    // Schedules the task on the worker of that index: into its own queue, waking it if it
    // sleeps. For work that worker's cache is warm for; an idle worker may still take it.
    void ScheduleOn(int index, Task task);
    // On a worker holding a task kept under `tag`: drops it and counts it as started, for a
    // caller that does the task's work itself right now, on this thread. False elsewhere.
    static bool TakeKeptTask(const void* tag);
    // Whether TakeKeptTask would take a task: a look at the calling thread's own record only.
    static bool HasKeptTask(const void* tag);
    // Whether the calling thread is a worker that would keep the next task it schedules on its
    // pool inside a KeepNextTask scope (it keeps none yet).
    static bool CanKeepTask();
    // On a worker: counts a task that the running task's code runs itself, in place, as the
    // worker loop counts the tasks it runs (one ends, the next starts). Elsewhere nothing.
    static void NoteTaskInPlace();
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
    // Prints when the interval has passed, then restarts the epoch.
    void CheckStatistics();
    static uint32_t UseRatio(uint32_t busy_ms, uint32_t epoch_start_ms, uint32_t now);

    // Workers never move once made: readers may hold one while the pool grows.
    Worker* WorkerAt(int index) const;
    const std::string& name() const { return name_; }
    // The index of the calling thread among this pool's workers, or -1 for any other thread.
    int CurrentWorkerIndex() const;
    // Workers asleep, waiting for a task, right now.
    int SleepingWorkers() const;

private:
    static void* ThreadBody(void* arg);
    void CreateWorker(int index);
    void RunWorker(int index);
    // Takes the next task for worker `w`: its own queue, the outside queue, then the others'.
    bool TakeTask(Worker* w, Task* task);
    // TakeTask, counted in searching_ while it runs.
    bool SearchTask(Worker* w, Task* task);
    bool PopFront(AdaptiveMutex& mutex, std::deque<Task>& queue, std::atomic<size_t>& size,
                  Task* task);
    // Whether a task waits in any queue (kept tasks aside).
    bool AnyQueued() const;
    // Wakes one sleeping worker, if any, for a task just queued.
    void WakeAny();
    // WakeAny unless a worker is looking for tasks and will find the one just queued.
    void WakeUnlessSearching();
    // Wakes that worker if it sleeps; false when it does not.
    bool WakeWorker(Worker* w);
    // Under sleep_mutex_: marks the sleeper woken by the calling thread.
    void MarkWoken(Worker* w);

    std::string name_;
    // Published by num_threads_; a slot is written once, before its worker is counted.
    std::atomic<Worker*> workers_[kMaxWorkers];
    std::vector<std::unique_ptr<Worker>> owned_;
    std::mutex owned_mutex_;
    std::atomic<int> num_threads_;
    int requested_;
    // Tasks scheduled by threads that are no workers of this pool. The groups of members that
    // different threads write (the feeder here, sleepers and searchers below) each start a cache
    // line of their own, apart from the counts every worker only reads.
    alignas(64) AdaptiveMutex outside_mutex_;
    std::deque<Task> outside_;
    std::atomic<size_t> outside_queued_{0};
    // Sleeping: a worker counts itself in sleeping_ and sleepers_ under sleep_mutex_, looks at
    // every queue's size once more (AnyQueued) and waits on its own condition; a scheduler
    // stores its queue's new size first and wakes a sleeper when it sees any, so neither misses
    // the other. No count is shared by all workers: each queue's size stays with its queue.
    alignas(64) mutable std::mutex sleep_mutex_;
    std::vector<Worker*> sleepers_;
    std::atomic<int32_t> sleeping_{0};
    // Whether a general wake-up is on its way to a sleeper.
    std::atomic<bool> waking_{false};
    // Workers looking through the queues for a task, between two tasks or after a wake-up: a
    // task scheduled while one looks wakes nobody, because that worker either finds it or sees it
    // when it looks once more before it sleeps (it leaves the count first). A worker that took a
    // task and still sees tasks queued wakes the next worker when none other looks.
    alignas(64) std::atomic<int32_t> searching_{0};
    alignas(64) bool stop_ = false;
    // Serialises the statistics checks of the workers after their tasks.
    std::mutex stat_mutex_;
    std::atomic<int32_t> stat_enabled_{0};
    ThreadOptions options_;
    std::atomic<int32_t> running_num_threads_{0};
    std::unique_ptr<TimerUtil> adaption_timer_;
    std::string stat_file_;
    int32_t stat_interval_s_ = 0;
    uint32_t last_stat_ms_ = 0;
    int32_t stat_limit_kb_ = 0;
};

}  // namespace zvpipe
