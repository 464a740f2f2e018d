/*
 * Decides when nodes run and when a graph run ends. A ready node becomes an Item in a
 * SchedulerQueue, the queue hands one task per item to its executor, and each task runs the best
 * item of that moment. Queues report going busy or idle; once none is busy, HandleIdle activates
 * the next layer of sources, unthrottles, or ends the run. state_lock_ may be held while a queue's
 * mutex_ is taken, so queues call back and hand over tasks with mutex_ released. A run goes
 * through ResetForRun, Start, WaitUntilDone and CleanupAfterRun.
 */
#include "plugins/ids/pipeline/Scheduler.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <climits>
#include <thread>

#include "plugins/ids/pipeline/CalculatorGraph.h"
#include "plugins/ids/pipeline/CalculatorNode.h"
#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {
namespace internal {

// ---- Scheduler queue ----

SchedulerQueue::Item::Item(CalculatorNode* n, CalculatorContext* cc)
    : node(n), calculator_context(cc) {
    if (!n) ZVPIPE_LOG_FATAL() << "Check failed: node ";
    if (!cc) ZVPIPE_LOG_FATAL() << "Check failed: cc ";
    // The sort keys are copied when the item is made. The heap would break if they could change
    // while the item is queued.
    id = n->Id();
    schedule_priority = n->schedule_priority();
    if (n->IsSource()) {
        source_layer = n->source_layer();
        is_source = true;
        source_process_order = n->SourceProcessOrder(cc);
    }
}

// "Less" means runs later, as the heap pops the greatest item. Other nodes go before sources.
// Among sources the lower layer wins, then the earlier process order, then the lower id. Among
// other nodes the higher priority wins; if both priorities are 0, the higher id does, so of ids 3
// and 7 node 7 runs first. Equal priorities other than 0 leave the order open.
bool SchedulerQueue::ItemLess::operator()(const Item& a, const Item& b) const {
    if (a.is_source != b.is_source) return a.is_source;
    if (a.is_source) {
        if (a.source_layer != b.source_layer) return a.source_layer > b.source_layer;
        if (a.source_process_order.Value() != b.source_process_order.Value())
            return TimestampOrder()(b.source_process_order, a.source_process_order);
        return a.id > b.id;
    }
    if (a.schedule_priority != 0 || b.schedule_priority != 0)
        return a.schedule_priority < b.schedule_priority;
    return a.id < b.id;
}

SchedulerQueue::SchedulerQueue(SchedulerSharedState* shared) : shared_(shared) {}

SchedulerQueue::~SchedulerQueue() = default;

bool SchedulerQueue::IsIdle() const {
    ZVPIPE_LOG(TRACE) << "Scheduler queue empty: " << (queue_.empty() ? "true" : "false")
                      << ", # of pending tasks: " << num_pending_tasks_;
    // Both parts are needed: with an empty queue a task may still be running, and it may add more
    // work. Callers hold mutex_.
    return queue_.empty() && num_pending_tasks_ == 0;
}

void SchedulerQueue::AddNode(CalculatorNode* node, CalculatorContext* cc) {
    // After an error no new work is queued, which lets the queues drain.
    if (shared_->has_error.load()) return;
    if (!node->TryBeginScheduling()) {
        // A node may refuse to be scheduled if it is a source; from any other node a refusal is
        // fatal.
        if (!node->IsSource())
            ZVPIPE_LOG_FATAL() << "Check failed: node->IsSource() " << node->DebugName();
        return;
    }
    AddItemToQueue(Item(node, cc));
}

void SchedulerQueue::AddItemToQueue(Item item) {
    bool was_idle;
    int hand_over = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Read before the push, so that just the step from idle to busy is reported.
        was_idle = IsIdle();
        CalculatorNode* const node = item.node;
        queue_.push_back(std::move(item));
        std::push_heap(queue_.begin(), queue_.end(), ItemLess());
        ++num_tasks_to_add_;
        ZVPIPE_LOG(TRACE) << node->DebugName() << " was added to the scheduler queue.";
        // A running queue hands over this item together with those left from a pause. If two were
        // waiting, hand_over is 3 and num_pending_tasks_ grows by 3. A paused queue just counts
        // the item in num_tasks_to_add_ for HandOverTasksToExecutor.
        if (running_count_ > 0) {
            num_pending_tasks_ += num_tasks_to_add_;
            hand_over = num_tasks_to_add_;
            num_tasks_to_add_ = 0;
        }
    }
    // The busy report must come before the hand-over: without an executor the task runs right here
    // and reports idle at its end, and the two reports would arrive in the wrong order. mutex_ is
    // free by now because the callback takes state_lock_.
    if (was_idle && idle_callback_) idle_callback_(false);
    for (int i = 0; i < hand_over; ++i) HandOver();
}

// Without an executor (a graph run without threads) the task runs in the calling thread.
void SchedulerQueue::HandOver() {
    if (executor_) {
        executor_->AddTask(this);
        return;
    }
    TaskName name;
    RunNextTask(name);
}

void SchedulerQueue::HandOverTasksToExecutor() {
    int hand_over = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A paused queue keeps its count, and the tasks go out with the next hand-over after it is
        // running again.
        if (running_count_ <= 0) return;
        num_pending_tasks_ += num_tasks_to_add_;
        hand_over = num_tasks_to_add_;
        num_tasks_to_add_ = 0;
    }
    for (int i = 0; i < hand_over; ++i) HandOver();
}

// Expects one call per handed-over task. It takes the best item at this moment, which need not be
// the one whose arrival caused the task. An empty queue is therefore a counting error and fatal.
void SchedulerQueue::RunNextTask(TaskName& name) {
    CalculatorNode* node;
    CalculatorContext* cc;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty())
            ZVPIPE_LOG_FATAL()
                << "Check failed: !queue_.empty() "
                << "Called RunNextTask when the queue is empty. This should not happen.";
        std::pop_heap(queue_.begin(), queue_.end(), ItemLess());
        node = queue_.back().node;
        cc = queue_.back().calculator_context;
        queue_.pop_back();
        name = node->Name();
    }
    if (node->Closed())
        ZVPIPE_LOG_FATAL() << "Check failed: !node->Closed() "
                           << "Scheduled a node that was closed. This should not happen.";
    RunCalculatorNode(node, cc);
    bool idle;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!(num_pending_tasks_ > 0))
            ZVPIPE_LOG_FATAL() << "Check failed: (num_pending_tasks_)>(0) "
                               << "Check failed"
                               << "num_pending_tasks_"
                               << ">"
                               << "0";
        // Counted down after the node has run. Work the node added is already in the queue by
        // then, so the queue does not look idle between the two.
        --num_pending_tasks_;
        idle = IsIdle();
    }
    if (idle && idle_callback_) idle_callback_(true);
}

// Runs the node at once in the calling thread, without the heap and the task counters, so it does
// not affect whether the queue is idle.
void SchedulerQueue::RunNode(CalculatorNode* node, CalculatorContext* cc) {
    if (!node->TryBeginScheduling()) {
        if (!node->IsSource())
            ZVPIPE_LOG_FATAL() << "Check failed: node->IsSource() " << node->DebugName();
        return;
    }
    if (node->Closed())
        ZVPIPE_LOG_FATAL() << "Check failed: !node->Closed() "
                           << "Scheduled a node that was closed. This should not happen.";
    RunCalculatorNode(node, cc);
}

void SchedulerQueue::RunCalculatorNode(CalculatorNode* node, CalculatorContext* cc) {
    std::unique_lock<AdaptiveMutex> run(node->RunMutex());
    ZVPIPE_LOG(TRACE) << "Running " << node->DebugName();
    // Once stopping is set, a source is closed instead of being asked for more data, while other
    // nodes go on with what they have.
    if (shared_->stopping.load(std::memory_order_acquire) && node->IsSource()) {
        ZVPIPE_LOG(TRACE) << "Closing " << node->DebugName() << " due to StatusStop().";
        const Status st = node->CloseNode(Status(), false);
        if (!st.ok()) {
            ZVPIPE_LOG(TRACE) << node->DebugName()
                              << " had an error while closing due to StatusStop()!";
            shared_->error_callback(st);
        }
    } else {
        const Status st = node->ProcessNode(cc);
        if (!st.ok()) {
            // The stop status is not an error: it sets the stopping flag, and sources are then
            // closed the next time they are run. Any other bad status goes to the error callback.
            if (st == tool::StatusStop()) {
                // A non-source node ends the data; a source node handles its own stop inside.
                if (node->IsSource()) ZVPIPE_LOG_FATAL() << "Check failed: !node->IsSource() ";
                shared_->stopping.store(true, std::memory_order_release);
            } else {
                ZVPIPE_LOG(TRACE) << node->DebugName() << " had an error!";
                shared_->error_callback(st);
            }
        }
    }
    ZVPIPE_LOG(TRACE) << "Done running " << node->DebugName();
    // The run mutex is released before EndScheduling: a related node's next invocation, which
    // EndScheduling may make ready, runs at once in this thread and takes the mutex again.
    run.unlock();
    node->EndScheduling();
}

void SchedulerQueue::SetRunning(bool running) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tasks are handed over while the count is above 0. A pause and its resume must come in pairs,
    // and a second start without a pause is fatal.
    running_count_ += running ? 1 : -1;
    if (running_count_ > 1)
        ZVPIPE_LOG_FATAL() << "Check failed: (running_count_)<=(1) "
                           << "Check failed"
                           << "running_count_"
                           << "<="
                           << "1";
}

void SchedulerQueue::ResetCounters() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_count_ = 0;
    num_pending_tasks_ = 0;
    num_tasks_to_add_ = 0;
}

void SchedulerQueue::CleanupAfterRun() {
    bool was_idle;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        was_idle = IsIdle();
        // Nothing may be in flight any more. What is still queued must be items that were never
        // handed over, and these are dropped.
        if (num_pending_tasks_ != 0)
            ZVPIPE_LOG_FATAL() << "Check failed: (num_pending_tasks_)==(0) "
                               << "Check failed"
                               << "num_pending_tasks_"
                               << "=="
                               << "0";
        if (static_cast<size_t>(num_tasks_to_add_) != queue_.size())
            ZVPIPE_LOG_FATAL() << "Check failed: (num_tasks_to_add_)==(queue_.size()) "
                               << "Check failed"
                               << "num_tasks_to_add_"
                               << "=="
                               << "queue_.size()";
        num_tasks_to_add_ = 0;
        queue_.clear();
    }
    // Clearing the queue made it idle, so the earlier busy report is balanced here; otherwise the
    // scheduler's busy count would stay too high for the next run.
    if (!was_idle && idle_callback_) idle_callback_(true);
}

// ---- Scheduler ----

bool Scheduler::SourceLess::operator()(const CalculatorNode* a, const CalculatorNode* b) const {
    // Puts the lowest layer at the front of the set, which TryToScheduleNextSourceLayer relies on.
    // The id keeps nodes of one layer apart, as the set would treat equal ones as duplicates.
    if (a->source_layer() != b->source_layer()) return a->source_layer() < b->source_layer();
    return a->Id() < b->Id();
}

Scheduler::Scheduler(CalculatorGraph* graph) : owner_graph_(graph), main_queue_(&shared_) {
    shared_.error_callback = [graph](const Status& s) { graph->RecordError(s); };
    main_queue_.SetIdleCallback([this](bool idle) { QueueIdleStateChanged(idle); });
    all_queues_.push_back(&main_queue_);
}

Scheduler::~Scheduler() {
    int32_t state;
    {
        std::lock_guard<std::mutex> lock(state_lock_);
        state = state_.load();
    }
    // A started run is brought to its end first, because queued tasks point to the queues owned by
    // this object.
    if (state != STATE_NOT_STARTED) {
        Cancel();
        WaitUntilDone().IgnoreError();
    }
}

void Scheduler::SetExecutor(Executor* executor) {
    if (state_.load() != STATE_NOT_STARTED)
        ZVPIPE_LOG_FATAL() << "Check failed: (state_)==(STATE_NOT_STARTED) "
                           << "Check failed"
                           << "state_"
                           << "=="
                           << "STATE_NOT_STARTED"
                           << "SetExecutor must not be called after the scheduler has started";
    main_queue_.SetExecutor(executor);
}

Status Scheduler::SetNonDefaultExecutor(const std::string& name, Executor* executor) {
    if (state_.load() != STATE_NOT_STARTED)
        return RetCheckFailSlowPath(__LINE__, __FILE__, "(state_)==(STATE_NOT_STARTED)")
               << "SetNonDefaultExecutor must not be called after the scheduler has started";
    std::unique_ptr<SchedulerQueue> q(new SchedulerQueue(&shared_));
    SchedulerQueue* raw = q.get();
    auto inserted = non_default_queues_.emplace(name, std::move(q));
    // The raw pointer is used after this test alone: with a name already taken, the new queue is
    // not kept in the map.
    if (!inserted.second)
        return RetCheckFailSlowPath(__LINE__, __FILE__, "inserted.second")
               << "SetNonDefaultExecutor must be called only once for the executor \"" << name
               << "\"";
    raw->SetIdleCallback([this](bool idle) { QueueIdleStateChanged(idle); });
    raw->SetExecutor(executor);
    all_queues_.push_back(raw);
    return Status();
}

void Scheduler::ResetForRun() {
    {
        std::lock_guard<std::mutex> lock(state_lock_);
        state_ = STATE_NOT_STARTED;
        // A graph without input streams compares 0 with 0 and counts as closed from the start.
        inputs_closed_ =
            owner_graph_->NumClosedGraphInputStreams() == owner_graph_->NumGraphInputStreams();
        throttled_inputs_.store(0, std::memory_order_relaxed);
        unthrottle_serial_.store(0, std::memory_order_relaxed);
        observed_output_seen_.store(false, std::memory_order_relaxed);
    }
    for (auto* q : all_queues_) q->ResetCounters();
    shared_.stopping.store(false);
    shared_.has_error.store(false);
}

void Scheduler::AssignNodeToSchedulerQueue(CalculatorNode* node) {
    // A named executor must have a queue. Without a name the node goes to the main queue if that
    // has an executor, else to the first queue in the map. With no executor at all it goes to the
    // main queue, whose tasks then run in the thread that hands them over.
    if (!node->Executor().empty()) {
        auto it = non_default_queues_.find(node->Executor());
        if (it == non_default_queues_.end())
            ZVPIPE_LOG_FATAL() << "Check failed: iter != non_default_queues_.end() ";
        node->SetSchedulerQueue(it->second.get());
        return;
    }
    if (main_queue_.GetExecutor()) {
        node->SetSchedulerQueue(&main_queue_);
    } else if (!non_default_queues_.empty()) {
        node->SetSchedulerQueue(non_default_queues_.begin()->second.get());
    } else {
        ZVPIPE_LOG(ERROR) << "Node Executor config error! no any executors!";
        node->SetSchedulerQueue(&main_queue_);
    }
}

void Scheduler::AddUnopenedSourceNode(CalculatorNode* node) {
    if (state_.load() != STATE_NOT_STARTED)
        ZVPIPE_LOG_FATAL()
            << "Check failed: (state_)==(STATE_NOT_STARTED) "
            << "Check failed"
            << "state_"
            << "=="
            << "STATE_NOT_STARTED"
            << "AddUnopenedSourceNode can only be called before starting the scheduler";
    unopened_source_nodes_.insert(node);
}

void Scheduler::ScheduleNodeForOpen(CalculatorNode* node) {
    if (!node) ZVPIPE_LOG_FATAL() << "Check failed: node ";
    ZVPIPE_LOG(TRACE) << "calculator Ready for Open:" << node->DebugName();
}

void Scheduler::QueueOpenedSourceNode(CalculatorNode* node) {
    CalculatorContext* cc = node->ContextManager().GetDefaultCalculatorContext();
    // Built before the lock is taken, since the constructor calls into the node.
    SchedulerQueue::Item item(node, cc);
    std::lock_guard<std::mutex> lock(state_lock_);
    // Queuing the source and taking it off the unopened set happen under one lock, so the layer
    // check cannot find it in both or in neither.
    sources_queue_.push_back(item);
    std::push_heap(sources_queue_.begin(), sources_queue_.end(), SchedulerQueue::ItemLess());
    unopened_source_nodes_.erase(node);
}

void Scheduler::ScheduleNodeIfNotThrottled(CalculatorNode* node, CalculatorContext* cc) {
    if (!node) ZVPIPE_LOG_FATAL() << "Check failed: node ";
    if (!cc) ZVPIPE_LOG_FATAL() << "Check failed: calculator_context ";
    // A throttled node is not queued and nothing is remembered here; it has to be scheduled again
    // once it is unthrottled.
    if (owner_graph_->IsNodeThrottled(node->Id())) return;
    // A related node runs right away in this thread; others wait their turn in their queue.
    if (node->related())
        node->GetSchedulerQueue()->RunNode(node, cc);
    else
        node->GetSchedulerQueue()->AddNode(node, cc);
}

void Scheduler::HandOverAll() {
    for (auto* q : all_queues_) q->HandOverTasksToExecutor();
}

void Scheduler::SetRunningAll(bool running) {
    for (auto* q : all_queues_) q->SetRunning(running);
}

void Scheduler::Start() {
    ZVPIPE_LOG(TRACE) << "Starting scheduler\n\n";
    {
        std::lock_guard<std::mutex> lock(state_lock_);
        if (state_.load() != STATE_NOT_STARTED)
            ZVPIPE_LOG_FATAL() << "Check failed: (state_)==(STATE_NOT_STARTED) "
                               << "Check failed"
                               << "state_"
                               << "=="
                               << "STATE_NOT_STARTED";
        state_ = STATE_RUNNING;
        SetRunningAll(true);
        // The queues may already be idle, in which case no idle report would come to activate the
        // first source layer, so it is done from here.
        HandleIdle();
    }
    // Called without state_lock_: a task that runs in this thread ends in the idle callback, which
    // takes that lock.
    HandOverAll();
}

void Scheduler::ScheduleUnthrottledReadyNodes(const std::vector<CalculatorNode*>& nodes) {
    for (CalculatorNode* node : nodes) {
        if (!node->IsSource()) ZVPIPE_LOG_FATAL() << "Check failed: node->IsSource() ";
        node->GetSchedulerQueue()->AddNode(node,
                                           node->ContextManager().GetDefaultCalculatorContext());
    }
}

void Scheduler::NoteGraphInputStreamThrottled() {
    throttled_inputs_.fetch_add(1, std::memory_order_acq_rel);
}

void Scheduler::NoteGraphInputStreamUnthrottled() {
    throttled_inputs_.fetch_sub(1, std::memory_order_acq_rel);
    // The serial moves on with each release, so a feeder can tell that one happened even if the
    // input is throttled again before it looks. A feeder waiting with serial 4 goes on once it
    // reads 5.
    unthrottle_serial_.fetch_add(1, std::memory_order_seq_cst);
}

namespace {
// Sleeps while *word still reads `seen` (returns at once when it does not).
void SleepWhile(std::atomic<int32_t>* word, int32_t seen) {
#if defined(__linux__)
    static_assert(sizeof(std::atomic<int32_t>) == sizeof(int), "the futex word is the counter");
    // The kernel compares the word with seen before it sleeps, so a change just before the call is
    // not missed. The wait may also end without a wake, so callers must test their condition again
    // in a loop.
    syscall(SYS_futex, reinterpret_cast<int*>(word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
#else
    if (word->load(std::memory_order_seq_cst) == seen) std::this_thread::yield();
#endif
}
}  // namespace

void Scheduler::WakeEventWaiters() {
    // The count is raised before the wake. A thread about to sleep with the old count then fails
    // the comparison and stays awake.
    wait_events_.fetch_add(1, std::memory_order_seq_cst);
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<int*>(&wait_events_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
            nullptr, 0);
#endif
}

void Scheduler::WakeGraphInputWaiters() {
    // A waiter counts itself before it reads the serial, the serial changed before this look: a
    // waiter not seen here reads the new serial and does not wait. One seen here has read the
    // event count before it tested the serial, so the raised count wakes it or keeps it awake.
    // The call comes after every lock is let go: a feeder woken while its waker still held one
    // would wait for it a second time.
    if (unthrottle_waiters_.load(std::memory_order_seq_cst) == 0) return;
    WakeEventWaiters();
}

void Scheduler::WaitForUnthrottle(int32_t serial) {
    unthrottle_waiters_.fetch_add(1, std::memory_order_seq_cst);
    for (;;) {
        // Must be read before the conditions below. An event that comes after the tests has then
        // changed the count, and SleepWhile returns at once.
        const int32_t seen = wait_events_.load(std::memory_order_seq_cst);
        if (unthrottle_serial_.load(std::memory_order_seq_cst) != serial ||
            state_.load() == STATE_TERMINATED)
            break;
        // Tasks for the application thread run here, in the waiting thread, one at a time and in
        // their order, as in WaitUntilDone.
        if (app_tasks_seen_.load(std::memory_order_seq_cst) > 0) {
            std::unique_lock<std::mutex> lock(state_lock_);
            // The counter is read without the lock, so another thread may have taken the task in
            // the meantime; start over.
            if (app_thread_tasks_.empty()) continue;
            Executor::Task task = TakeApplicationThreadTask();
            lock.unlock();
            TaskName name;
            task(name);
            continue;
        }
        SleepWhile(&wait_events_, seen);
    }
    unthrottle_waiters_.fetch_sub(1, std::memory_order_relaxed);
}

void Scheduler::WaitUntilGraphInputStreamUnthrottled(std::mutex* secondary) {
    // Takes over a mutex the caller has already locked, so that the overload for unique_lock can
    // be used. release() gives it back still locked, without the destructor unlocking it.
    std::unique_lock<std::mutex> lock(*secondary, std::adopt_lock);
    WaitUntilGraphInputStreamUnthrottled(lock);
    lock.release();
}

void Scheduler::NoteGraphInputPacketAdded() {
    if (state_.load() == STATE_TERMINATED) return;
    // While a queue is busy HandleIdle does nothing, and the queue calls it itself when it goes
    // idle. Whatever this feeder changed that HandleIdle reads (throttling, closed inputs) it
    // changed under state_lock_: a queue that went idle before that is seen here as idle, one
    // that goes idle after it sees the change.
    if (busy_queues_seen_.load(std::memory_order_relaxed) > 0) return;
    std::lock_guard<std::mutex> lock(state_lock_);
    HandleIdle();
}

void Scheduler::NoteAllGraphInputStreamsClosed() {
    std::lock_guard<std::mutex> lock(state_lock_);
    inputs_closed_ = true;
    // If all queues are idle already, no further idle report will come, and without this call the
    // run would never end.
    HandleIdle();
}

void Scheduler::NoteObservedOutputEmitted() {
    // Once per packet that leaves the graph: a flag, not worth the state lock.
    observed_output_seen_.store(true, std::memory_order_relaxed);
}

void Scheduler::QueueIdleStateChanged(bool idle) {
    std::lock_guard<std::mutex> lock(state_lock_);
    // Counts busy queues and relies on strictly alternating reports from each queue. The atomic
    // copy lets NoteGraphInputPacketAdded look without the lock.
    busy_queue_count_ += idle ? -1 : 1;
    busy_queues_seen_.store(busy_queue_count_, std::memory_order_relaxed);
    ZVPIPE_LOG(TRACE) << "QueueIdleStateChanged"
                      << " active queues: " << busy_queue_count_;
    if (busy_queue_count_ == 0) {
        SignalStateChanged();
        HandleIdle();
    }
}

// The caller holds state_lock_ (released around the graph calls and layer activation).
void Scheduler::HandleIdle() {
    // state_lock_ is released further down, so a second thread, or a callback in this one, can get
    // here while the loop is active. It leaves at once, and the active loop looks at
    // busy_queue_count_ again after each such gap.
    if (idle_in_progress_) {
        ZVPIPE_LOG(TRACE) << "HandleIdle: already in progress";
        return;
    }
    idle_in_progress_ = true;
    if (busy_queue_count_ == 0) {
        while (state_.load() == STATE_RUNNING || state_.load() == STATE_CANCELLING) {
            // Closed sources are removed from the back alone. One further forward stays until
            // those behind it are gone, which does no harm as the list is just tested for being
            // empty.
            while (!active_sources_.empty() && active_sources_.back()->Closed())
                active_sources_.pop_back();
            if (shared_.has_error.load()) {
                QuitFromIdle();
                break;
            }
            bool unthrottle = false;
            if (active_sources_.empty()) {
                if (!sources_queue_.empty()) {
                    ZVPIPE_LOG(TRACE) << "HandleIdle: activating sources";
                    const bool did_activate = TryToScheduleNextSourceLayer();
                    if (!(did_activate || active_sources_.empty()))
                        ZVPIPE_LOG_FATAL()
                            << "Check failed: did_activate || active_sources_.empty() ";
                    // A declined layer waits for the next idle change instead of spinning here
                    // with the lock held; with all inputs closed the recorded deadlock ends the
                    // run on the next pass.
                    if (did_activate && busy_queue_count_ == 0) continue;
                    if (!did_activate && shared_.has_error.load()) continue;
                    break;
                }
                if (inputs_closed_) {
                    QuitFromIdle();
                    break;
                }
                // No sources are left, but inputs are open and none is throttled: the graph waits
                // for packets, and the next one added calls HandleIdle again.
                if (throttled_inputs_.load(std::memory_order_acquire) <= 0) break;
                unthrottle = true;
            } else {
                unthrottle = true;
            }
            if (unthrottle) {
                ZVPIPE_LOG(TRACE) << "HandleIdle: unthrottling";
                // Released because unthrottling can schedule nodes, and a queue that turns busy
                // reports back under this lock.
                state_lock_.unlock();
                const bool found = owner_graph_->UnthrottleSources();
                state_lock_.lock();
                // Loops again if something was unthrottled yet all queues are already idle, as
                // when the tasks ran in this thread. If a queue is busy, its own idle report
                // continues the work.
                if (found && busy_queue_count_ == 0) continue;
                break;
            }
        }
    }
    idle_in_progress_ = false;
}

// The caller holds state_lock_. Says why the run ends: an error, or nothing left that could run.
void Scheduler::QuitFromIdle() {
    ZVPIPE_LOG(TRACE) << "HandleIdle: quitting "
                      << " last state_: " << state_.load()
                      << " shared_.has_error: " << (shared_.has_error.load() ? 1 : 0)
                      << " sources_queue_.empty():" << (sources_queue_.empty() ? "true" : "false")
                      << " active_sources_.empty():"
                      << (active_sources_.empty() ? "true" : "false");
    Quit();
}

bool Scheduler::TryToScheduleNextSourceLayer() {
    ZVPIPE_LOG(TRACE) << "TryToScheduleNextSourceLayer";
    if (!active_sources_.empty()) ZVPIPE_LOG_FATAL() << "Check failed: active_sources_.empty() ";
    if (sources_queue_.empty()) ZVPIPE_LOG_FATAL() << "Check failed: !sources_queue_.empty() ";
    // A layer must wait while a source of a lower layer is unopened. With an unopened source in
    // layer 0 and layer 1 at the front, the call declines; an unopened source in layer 1 itself
    // does not hold it back.
    if (!unopened_source_nodes_.empty() &&
        (*unopened_source_nodes_.begin())->source_layer() < sources_queue_.front().source_layer) {
        // With all inputs closed, nothing further can arrive to get that source opened, so this is
        // recorded as a deadlock. The lock is let go for the call into the graph.
        if (inputs_closed_) {
            state_lock_.unlock();
            owner_graph_->RecordError(Status(kUnknown,
                                             "Detected a deadlock because source nodes cannot be "
                                             "activated when a source node at a lower layer is "
                                             "still not opened."));
            state_lock_.lock();
        }
        return false;
    }
    std::vector<CalculatorContext*> contexts;
    // Takes all queued sources of the lowest layer. active_sources_ was empty before, so
    // contexts[i] belongs to active_sources_[i].
    do {
        std::pop_heap(sources_queue_.begin(), sources_queue_.end(), SchedulerQueue::ItemLess());
        active_sources_.push_back(sources_queue_.back().node);
        contexts.push_back(sources_queue_.back().calculator_context);
        sources_queue_.pop_back();
    } while (!sources_queue_.empty() &&
             sources_queue_.front().node->source_layer() == active_sources_.back()->source_layer());
    state_lock_.unlock();
    // With the queues paused, the layer's tasks gather in the heap and are released together by
    // priority, after every source has been activated. state_lock_ must be free here because the
    // queues report turning busy. The in-progress flag keeps HandleIdle in other threads away from
    // active_sources_ meanwhile.
    SetRunningAll(false);
    for (size_t i = 0; i < active_sources_.size(); ++i) {
        active_sources_[i]->ActivateNode();
        ScheduleNodeIfNotThrottled(active_sources_[i], contexts[i]);
    }
    SetRunningAll(true);
    HandOverAll();
    state_lock_.lock();
    return true;
}

// Called with state_lock_ held. It pauses the queues first, so nothing new is handed over, then
// sets the final state and wakes the waiting threads.
void Scheduler::Quit() {
    const int32_t s = state_.load();
    if (!(s == STATE_RUNNING || s == STATE_CANCELLING))
        ZVPIPE_LOG_FATAL()
            << "Check failed: state_ == STATE_RUNNING || state_ == STATE_CANCELLING ";
    SetRunningAll(false);
    ZVPIPE_LOG(TRACE) << "Signaling scheduler termination";
    state_ = STATE_TERMINATED;
    SignalStateChanged();
}

void Scheduler::Cancel() {
    {
        std::unique_lock<std::mutex> lock(state_lock_);
        if (state_.load() != STATE_RUNNING) return;
        // Recording the error calls into the graph, which may come back to this scheduler, so the
        // lock is not held for it.
        lock.unlock();
        owner_graph_->RecordError(Status(kCancelled, ""));
        lock.lock();
        state_ = STATE_CANCELLING;
        // An idle graph would get no further report from its queues, so the end has to be driven
        // from here.
        HandleIdle();
    }
    HandOverAll();
}

// Needs state_lock_ held and a task present. app_tasks_seen_ repeats the list's size for
// WaitForUnthrottle, which reads it without the lock, so both must change together.
Executor::Task Scheduler::TakeApplicationThreadTask() {
    Executor::Task task = std::move(app_thread_tasks_.front());
    app_thread_tasks_.pop_front();
    app_tasks_seen_.store(app_thread_tasks_.size(), std::memory_order_seq_cst);
    return task;
}

void Scheduler::AddApplicationThreadTask(Executor::Task task) {
    std::lock_guard<std::mutex> lock(state_lock_);
    app_thread_tasks_.push_back(std::move(task));
    app_tasks_seen_.store(app_thread_tasks_.size(), std::memory_order_seq_cst);
    // A signal is needed just for the first task, since a thread sleeps in
    // RunApplicationThreadTasksUntil when the list is empty and otherwise keeps taking tasks.
    if (app_thread_tasks_.size() == 1) SignalStateChanged();
}

void Scheduler::SignalStateChanged() {
    state_changed_.notify_all();
    // Feeders sleep on the event count and not on the condition variable, so they need a wake of
    // their own; with none waiting the system call is saved.
    if (unthrottle_waiters_.load(std::memory_order_seq_cst) > 0) WakeEventWaiters();
}

void Scheduler::RunApplicationThreadTasksUntil(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(state_lock_);
    // done() is evaluated with state_lock_ held and before each task. Once it is true the loop
    // ends, even with tasks still in the list.
    while (!done()) {
        if (app_thread_tasks_.empty()) {
            state_changed_.wait(lock);
            continue;
        }
        Executor::Task task = TakeApplicationThreadTask();
        lock.unlock();
        TaskName name;
        task(name);
        // Destroys what the task captured before the lock is taken again, so no such destructor
        // runs under state_lock_.
        task = nullptr;
        lock.lock();
    }
}

void Scheduler::CancelAndWait() {
    const int32_t s = state_.load();
    if (s != STATE_RUNNING && s != STATE_CANCELLING) return;
    Cancel();
    WaitUntilDone().IgnoreError();
}

Status Scheduler::WaitUntilDone() {
    if (state_.load() == STATE_NOT_STARTED)
        return RetCheckFailSlowPath(__LINE__, __FILE__, "(state_)!=(STATE_NOT_STARTED)");
    // Reaching the end of the run returns OK even if a node failed; errors go to the graph through
    // the error callback.
    RunApplicationThreadTasksUntil([this] { return state_.load() == STATE_TERMINATED; });
    return Status();
}

void Scheduler::CleanupAfterRun() {
    {
        std::lock_guard<std::mutex> lock(state_lock_);
        sources_queue_.clear();
        // Every application thread task must have been run by now; a leftover one is fatal.
        if (!app_thread_tasks_.empty())
            ZVPIPE_LOG_FATAL() << "Check failed: app_thread_tasks_.empty() ";
    }
    // Outside state_lock_, because a queue with leftover items reports idle, and that callback
    // takes the lock.
    for (auto* q : all_queues_) q->CleanupAfterRun();
    unopened_source_nodes_.clear();
    active_sources_.clear();
    shared_.has_error.store(false);
}

}  // namespace internal
}  // namespace zvpipe
