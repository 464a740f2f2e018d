// Decides which node invocations go to which scheduler queue, when source layers run and when a
// run is over; queues hand their invocations to executors in priority order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "plugins/ids/pipeline/AdaptiveMutex.h"
#include "plugins/ids/pipeline/Executor.h"
#include "plugins/ids/pipeline/Status.h"
#include "plugins/ids/pipeline/ThreadPool.h"
#include "plugins/ids/pipeline/Timestamp.h"

namespace zvpipe {

class CalculatorGraph;
class CalculatorNode;
class CalculatorContext;

namespace internal {

struct SchedulerSharedState {
    std::atomic<bool> stopping{false};
    std::atomic<bool> has_error{false};
    std::function<void(const Status&)> error_callback;
};

class SchedulerQueue : public TaskQueue {
public:
    struct Item {
        Item(CalculatorNode* node, CalculatorContext* cc);
        Timestamp source_process_order{0, 0};
        CalculatorNode* node;
        CalculatorContext* calculator_context;
        int32_t id = 0;
        int32_t schedule_priority = 0;
        int32_t source_layer = 0;
        bool is_source = false;
    };
    // Whether a ranks below b (b runs first).
    struct ItemLess {
        bool operator()(const Item& a, const Item& b) const;
    };

    explicit SchedulerQueue(SchedulerSharedState* shared);
    ~SchedulerQueue() override;
    SchedulerQueue(const SchedulerQueue&) = delete;
    SchedulerQueue& operator=(const SchedulerQueue&) = delete;

    void SetExecutor(Executor* executor) { executor_ = executor; }
    Executor* GetExecutor() const { return executor_; }
    void SetIdleCallback(std::function<void(bool)> callback) {
        idle_callback_ = std::move(callback);
    }
    void AddNode(CalculatorNode* node, CalculatorContext* cc);
    void RunNode(CalculatorNode* node, CalculatorContext* cc);
    void AddItemToQueue(Item item);
    void RunNextTask(TaskName& name) override;
    void SetRunning(bool running);
    void HandOverTasksToExecutor();
    void ResetCounters();
    void CleanupAfterRun();

private:
    void RunCalculatorNode(CalculatorNode* node, CalculatorContext* cc);
    // The caller holds mutex_.
    bool IsIdle() const;
    // One task for the executor, or, with none, the task run at once in the calling thread.
    void HandOver();

    Executor* executor_ = nullptr;
    std::function<void(bool)> idle_callback_;
    std::mutex mutex_;
    int32_t running_count_ = 0;
    int32_t num_pending_tasks_ = 0;
    int32_t num_tasks_to_add_ = 0;
    // The waiting invocations, a heap in item order: every task pops the most urgent one.
    std::vector<Item> queue_;
    SchedulerSharedState* shared_;
};

class Scheduler {
public:
    enum State : int32_t {
        STATE_NOT_STARTED = 0,
        STATE_RUNNING = 1,
        STATE_CANCELLING = 3,
        STATE_TERMINATED = 4
    };

    explicit Scheduler(CalculatorGraph* graph);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    void SetExecutor(Executor* executor);
    Status SetNonDefaultExecutor(const std::string& name, Executor* executor);
    void ResetForRun();
    void AssignNodeToSchedulerQueue(CalculatorNode* node);
    void AddUnopenedSourceNode(CalculatorNode* node);
    void ScheduleNodeForOpen(CalculatorNode* node);
    void QueueOpenedSourceNode(CalculatorNode* node);
    void ScheduleNodeIfNotThrottled(CalculatorNode* node, CalculatorContext* cc);
    void Start();
    void ScheduleUnthrottledReadyNodes(const std::vector<CalculatorNode*>& nodes);
    void NoteGraphInputStreamThrottled();
    // Counts the change only; the caller wakes the waiting feeders with WakeGraphInputWaiters
    // once it holds no lock.
    void NoteGraphInputStreamUnthrottled();
    void WakeGraphInputWaiters();
    // Called with `secondary` held; releases it while waiting.
    void WaitUntilGraphInputStreamUnthrottled(std::mutex* secondary);
    // Whether a feeder waits in WaitUntilGraphInputStreamUnthrottled for room in the graph.
    bool HasFeederWaiting() const { return unthrottle_waiters_.load() > 0; }
    // Same, for a caller holding a lock of any kind on the graph's mutex.
    template <typename Lock>
    void WaitUntilGraphInputStreamUnthrottled(Lock& secondary) {
        const int32_t serial = unthrottle_serial_.load(std::memory_order_acquire);
        secondary.unlock();
        WaitForUnthrottle(serial);
        secondary.lock();
    }
    void NoteGraphInputPacketAdded();
    void NoteAllGraphInputStreamsClosed();
    void NoteObservedOutputEmitted();
    void QueueIdleStateChanged(bool idle);
    void AddApplicationThreadTask(Executor::Task task);
    Status WaitUntilDone();
    // Ends a run that is still going (its owner is going away): cancel, then wait for the end.
    void CancelAndWait();
    void CleanupAfterRun();
    SchedulerSharedState& Shared() { return shared_; }
    int32_t GetState() const { return state_.load(); }

private:
    struct SourceLess {
        bool operator()(const CalculatorNode* a, const CalculatorNode* b) const;
    };
    void HandleIdle();
    void WaitForUnthrottle(int32_t serial);
    bool TryToScheduleNextSourceLayer();
    void Quit();
    void QuitFromIdle();
    void Cancel();
    void RunApplicationThreadTasksUntil(const std::function<bool()>& done);
    void HandOverAll();
    void SetRunningAll(bool running);
    // Caller holds state_lock_.
    void SignalStateChanged();
    // Caller holds state_lock_ and has seen a task queued: the first, taken off the queue.
    Executor::Task TakeApplicationThreadTask();
    // Raises wait_events_ and wakes the threads sleeping on it, if any.
    void WakeEventWaiters();

    CalculatorGraph* owner_graph_;
    SchedulerSharedState shared_;
    SchedulerQueue main_queue_;
    std::map<std::string, std::unique_ptr<SchedulerQueue>> non_default_queues_;
    std::vector<SchedulerQueue*> all_queues_;
    std::vector<SchedulerQueue::Item> sources_queue_;
    std::set<CalculatorNode*, SourceLess> unopened_source_nodes_;
    std::vector<CalculatorNode*> active_sources_;
    std::mutex state_lock_;
    std::condition_variable state_changed_;
    int32_t busy_queue_count_ = 0;
    // busy_queue_count_ as last written under state_lock_, for the feeder's quick test.
    std::atomic<int32_t> busy_queues_seen_{0};
    std::deque<Executor::Task> app_thread_tasks_;
    // The size of app_thread_tasks_ as last written under state_lock_, for a waiting feeder's
    // look without the lock.
    std::atomic<size_t> app_tasks_seen_{0};
    bool idle_in_progress_ = false;
    std::atomic<int32_t> state_{STATE_NOT_STARTED};
    bool inputs_closed_ = false;
    // Changed once per throttling change of a graph input, so without state_lock_; a change of
    // the serial is followed by raising wait_events_ when a waiter is counted.
    std::atomic<int32_t> throttled_inputs_{0};
    std::atomic<int32_t> unthrottle_serial_{0};
    // Threads waiting for an unthrottling: an unthrottling with none makes no system call (the
    // feeder is mostly not waiting).
    std::atomic<int32_t> unthrottle_waiters_{0};
    // Raised by every event such a waiter waits for (an unthrottling, a state change, an
    // application-thread task), and the word it sleeps on: a waiter reads it before it tests
    // what it waits for and sleeps only while it still reads the same, so the waker needs no
    // lock, and the feeder and the worker that frees its queue meet on no mutex.
    std::atomic<int32_t> wait_events_{0};
    std::atomic<bool> observed_output_seen_{false};
};

}  // namespace internal
}  // namespace zvpipe
