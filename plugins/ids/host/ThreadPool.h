// The AI host's own worker pool: a fixed number of workers take tasks from one first-in,
// first-out queue, each with a status record, and a completion count lets a caller wait for a
// batch. Separate from the pipeline's pools: it shares no state with them and none of its tasks
// is watched for overrunning its time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "plugins/common/os/zvivs_osa_thr.h"

namespace zvai {

class ThreadPool {
public:
    // A task may write its own name into the string; the worker's lines show it.
    using Task = std::function<void(std::string& task_name)>;

    // Worker states.
    enum : int32_t {
        kCreated = 0,
        kThreadCreated = 1,
        kStopped = 2,
        kRunning = 3,
        kTaskDone = 4,
        kWaiting = 5
    };

    struct WorkerThread {
        std::mutex mutex;
        ThreadPool* pool = nullptr;
        std::string prefix;
        ZVIVS_SDK_Osa_ThrHndl thread = nullptr;
        int32_t index = 0;
        int64_t pid = 0, tid = 0;
        int32_t tasks_started = 0, waits = 0;
        std::string task_name;  // written by the tasks that run on this worker only
        std::set<int32_t> cpu_set;
        uint32_t task_start_ms = 0, task_end_ms = 0;
        int32_t state = kCreated;
    };

    // 0 threads are taken as 1; no thread is made before StartWorkers.
    explicit ThreadPool(int32_t num_threads);
    // Queued tasks no worker has taken are dropped unrun; running ones are waited for.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // A thread that cannot be made (resources exhausted) is fatal.
    void StartWorkers();
    void Schedule(Task task);
    // Waits until `count` tasks have completed, or the deadline: whether they have.
    bool WaitCompleted(int32_t count, std::chrono::steady_clock::time_point deadline);

    int32_t NumThreads() const { return num_threads_; }
    // A copy of one worker's state, for the console and tests.
    int32_t WorkerState(int32_t index);

    // The policy code of the OS layer for a policy name (round robin for any name it does not
    // know, the empty one included).
    static uint32_t PolicyCode(const std::string& policy);

private:
    static void* ThreadBody(void* arg);
    void RunWorker(int32_t index);
    void ThrCreate(WorkerThread* w);
    void Join(WorkerThread* w);

    std::mutex mutex_;
    std::condition_variable completed_cv_;
    int32_t completed_ = 0;
    std::string prefix_;
    std::vector<std::unique_ptr<WorkerThread>> workers_;
    int32_t num_threads_;
    std::mutex queue_mutex_;
    std::condition_variable queue_cv_;
    bool stop_ = false;
    std::deque<Task> queue_;
    std::mutex count_mutex_;
    int32_t nice_level_ = 0;
    std::set<int32_t> cpus_;
    std::string policy_;
    int32_t priority_;
};

}  // namespace zvai
