// Executors run the tasks of scheduler queues: on the framework's worker pool, or handed to a
// callback (the application thread that waits on the graph).
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "plugins/ids/pipeline/FunctionRegistry.h"
#include "plugins/ids/pipeline/Options.h"
#include "plugins/ids/pipeline/Status.h"
#include "plugins/ids/pipeline/StatusOr.h"
#include "plugins/ids/pipeline/TaskName.h"
#include "plugins/ids/pipeline/ThreadPool.h"

namespace zvpipe {

class TaskQueue {
public:
    virtual ~TaskQueue() = default;
    // Runs the queue's next task in the calling thread; name receives what it runs.
    virtual void RunNextTask(TaskName& name) = 0;
};

class Executor {
public:
    using Task = std::function<void(TaskName&)>;
    virtual ~Executor() = default;
    // Schedules one task that runs the queue's next task.
    virtual void AddTask(TaskQueue* queue);
    virtual void Schedule(Task task) = 0;
    virtual Status Debug(int argc, const char* const* argv) = 0;
};

// Executor factories by type name, filled at load time ("ThreadPoolExecutor").
using ExecutorRegistry = FunctionRegistry<StatusOr<Executor*>, const ZvPipeOptions&>;

class ThreadPoolExecutor : public Executor {
public:
    // From the "ThreadPoolExecutorOptions::ext" extension; the caller owns the result.
    static StatusOr<Executor*> Create(const ZvPipeOptions& options);
    ThreadPoolExecutor(const ThreadOptions& thread_options, int num_threads);
    ~ThreadPoolExecutor() override;

    void Schedule(Task task) override;
    Status Debug(int argc, const char* const* argv) override;
    int NumThreads() const { return pool_.NumThreads(); }
    const ThreadPool& Pool() const { return pool_; }
    ThreadPool& Pool() { return pool_; }
    // Thread options Create derives from the options; exposed for checks.
    static StatusOr<ThreadOptions> ThreadOptionsFrom(const ThreadPoolExecutorOptions& o);

private:
    void Start();
    ThreadPool pool_;
};

namespace internal {

// Runs nothing itself: every task goes to the callback, in the calling thread.
class DelegatingExecutor : public Executor {
public:
    explicit DelegatingExecutor(std::function<void(Task)> callback)
        : callback_(std::move(callback)) {}
    void Schedule(Task task) override { callback_(std::move(task)); }
    Status Debug(int, const char* const*) override { return Status(); }

private:
    std::function<void(Task)> callback_;
};

// The cores with the lowest / highest maximum clock; empty when there is no such group. The
// frequency files are read below `sysfs_root` ("" is the system's own root).
std::set<int32_t> LowCoreIds(const std::string& sysfs_root = std::string());
std::set<int32_t> HighCoreIds(const std::string& sysfs_root = std::string());
// Tests point the executors' core inference at a directory of their own; "" restores the system.
void SetCpuFrequencyRootForTest(const std::string& root);

}  // namespace internal
}  // namespace zvpipe
