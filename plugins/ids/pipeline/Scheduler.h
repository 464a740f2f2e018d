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

    explicit SchedulerQueue(SchedulerSharedState* shared) : shared_(shared) {}
    ~SchedulerQueue() override = default;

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
    void PopTop(CalculatorNode** node, CalculatorContext** cc);
    bool IsIdle() const;
    void HandOver();

    Executor* executor_ = nullptr;
    std::function<void(bool)> idle_callback_;
    int32_t running_count_ = 0;
    int32_t num_pending_tasks_ = 0;
    int32_t num_tasks_to_add_ = 0;
    std::vector<Item> queue_;
    SchedulerSharedState* shared_;
    mutable AdaptiveMutex mutex_;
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
    void NoteGraphInputStreamUnthrottled();
    // Called with `secondary` held; releases it while waiting.
    void WaitUntilGraphInputStreamUnthrottled(std::mutex* secondary);
    // Same, for a caller holding a unique_lock on the graph's mutex.
    void WaitUntilGraphInputStreamUnthrottled(std::unique_lock<std::mutex>& secondary);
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
    bool TryToScheduleNextSourceLayer();
    void Quit();
    void Cancel();
    void RunApplicationThreadTasksUntil(const std::function<bool()>& done);
    void HandOverAll();
    void SetRunningAll(bool running);
    // Caller holds state_lock_.
    void SignalStateChanged();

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
    // Raised at every signal of state_changed_: a waiter polls it a moment before it sleeps.
    std::atomic<uint32_t> state_serial_{0};
    int32_t busy_queue_count_ = 0;
    // busy_queue_count_ as last written under state_lock_, for the feeder's quick test.
    std::atomic<int32_t> busy_queues_seen_{0};
    std::deque<Executor::Task> app_thread_tasks_;
    bool idle_in_progress_ = false;
    std::atomic<int32_t> state_{STATE_NOT_STARTED};
    bool inputs_closed_ = false;
    int32_t throttled_inputs_ = 0;
    int32_t unthrottle_serial_ = 0;
    bool observed_output_seen_ = false;
};

}  // namespace internal
}  // namespace zvpipe
