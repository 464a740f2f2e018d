// The pipeline's workers: named OS threads with a policy, priority, nice level and pinning, taking
// tasks in order from one queue the whole pool shares.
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
    };

    ThreadPool(const ThreadOptions& options, const std::string& name, int num_threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Returns once every worker runs; a thread that cannot be made is fatal.
    void StartWorkers();
    // Appends the task to the queue and wakes every waiting worker.
    void Schedule(Task task);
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
    // Prints when the interval has passed, then restarts the epoch. Called with mutex_ held.
    void CheckStatistics();
    static uint32_t UseRatio(uint32_t busy_ms, uint32_t epoch_start_ms, uint32_t now);

    // Workers never move once made: readers may hold one while the pool grows.
    Worker* WorkerAt(int index) const;
    const std::string& name() const { return name_; }

private:
    static void* ThreadBody(void* arg);
    // Appends a worker record; under mutex_.
    Worker* AddWorkerLocked();
    // Starts the worker's OS thread; without mutex_, which the new thread takes.
    void CreateThread(Worker* w);
    void RunWorker(int index);
    // The workers as they are now, for walks that take each worker's own mutex.
    std::vector<Worker*> Workers() const;
    // Under mutex_: every worker's epoch restarts now.
    void ResetEpochsLocked();
    std::string PrintTable(const std::vector<Worker*>& workers, int32_t interval_s,
                           const std::string& file, int limit_kb);

    std::string name_;
    // Grows only under mutex_; a record stays where it is until the pool is gone.
    std::vector<std::unique_ptr<Worker>> thread_;
    std::atomic<int> num_threads_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::deque<Task> tasks_;
    std::unique_ptr<TimerUtil> adaption_timer_;
    ThreadOptions options_;
    // Under mutex_.
    std::string stat_file_;
    int32_t stat_interval_s_ = 0;
    uint32_t last_stat_ms_ = 0;
    int32_t stat_limit_kb_ = 0;
    std::atomic<int32_t> running_num_threads_{0};
};

}  // namespace zvpipe
