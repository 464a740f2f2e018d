/*
 * Carries one node of a calculator graph through its life: it builds the node's stream handlers,
 * makes and opens its calculator, limits how many invocations are in flight, processes them and
 * closes the node. Initialize comes first; PrepareForRun then starts a run and opens the
 * calculator, and CleanupAfterRun ends the run and resets the state. The life cycle in status_ and
 * the scheduling state with its in-flight count change under status_mutex_, while process_mutex_
 * keeps calls into the calculator's Process() apart. Operator nodes also have operator_status_,
 * moved by the create, bypass and destroy commands, which helps decide whether an arriving packet
 * is processed, discarded or bypassed.
 */
#include "plugins/ids/pipeline/CalculatorNode.h"

#include <cstdio>
#include <set>

#include "plugins/ids/pipeline/CalculatorRegistryUtil.h"
#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {
namespace {

// Keeps the value of a marker such as Done or Unstarted but pairs it with the current epoch, for
// use during Open() and Close().
Timestamp Special(const Timestamp& t) {
    return Timestamp(t.Value(), Timestamp::CurrentEpoch());
}

// An OK status is ruled out before the comparison, so success can't be taken for the stop signal.
bool IsStop(const Status& s) {
    return !s.ok() && s == tool::StatusStop();
}

// Replaces one occurrence at most; a text without the placeholder is left as it is.
void ReplaceFirst(std::string& text, const std::string& what, const std::string& with) {
    const size_t pos = text.find(what);
    if (pos != std::string::npos) text.replace(pos, what.size(), with);
}

// The builder keeps a failure's raw error with its code: a failed C-layer call carries only a raw
// error (code 0), and a status rebuilt from its code alone would read as OK.
Status Prefixed(const std::string& prefix, const Status& s) {
    return StatusBuilder(s, __FILE__, __LINE__).SetPrepend() << prefix;
}

// Goes through the same builder as Prefixed and so keeps the raw error too. Callers test for
// failure first and don't pass an OK status.
Status Suffixed(const Status& s, const std::string& suffix) {
    return StatusBuilder(s, __FILE__, __LINE__).SetAppend() << suffix;
}

}  // namespace

CalculatorNode::~CalculatorNode() {
    // The context manager was given a raw pointer to calculator_state_, so its contexts are
    // released before the state is destroyed.
    calculator_context_manager_.ReleaseAllContexts();
    calculator_state_.reset();
    calculator_.reset();
}

// Valid once Initialize has set the graph and the node id. The reference points into the validated
// graph, which is held by raw pointer and must outlive the node.
const NodeTypeInfo& CalculatorNode::TypeInfo() const {
    return validated_graph_->CalculatorInfos()[static_cast<size_t>(node_id_)];
}

// Makes one handler per call, for the side that input selects. The config pointer of the other
// side isn't read and may be null. max_in_flight_ must be set before, because it decides whether
// the handler is made for parallel use.
Status CalculatorNode::InitializeHandler(bool input, InputStreamHandlerConfig* in_cfg,
                                         OutputStreamHandlerConfig* out_cfg,
                                         const std::shared_ptr<tool::TagMap>& map) {
    const std::string& name = input ? in_cfg->input_stream_handler : out_cfg->output_stream_handler;
    if (name.empty())
        return RetCheckFailSlowPath(
            __LINE__, __FILE__,
            input ? "!input_stream_handler_name.empty()" : "!output_stream_handler_name.empty()");
    // A reference to the config's own pointer, so options created here are stored in the record
    // and the factory below can dereference them without a further test.
    std::shared_ptr<ZvPipeOptions>& options = input ? in_cfg->options : out_cfg->options;
    if (!options) options = std::make_shared<ZvPipeOptions>();
    const std::string& ns = validated_graph_->Config().registry_namespace;
    const bool parallel = max_in_flight_ > 1;
    if (input) {
        auto* r = InputStreamHandlerRegistry::Global();
        auto made = r->CreateByName(r->ResolveName(ns, name), map, &calculator_context_manager_,
                                    *options, parallel);
        // The registry can fail in two ways: with an error, which is kept, or with success and a
        // null handler, which is turned into kNotFound so that a null is never stored as the
        // node's handler.
        if (!made.ok() || !made.value())
            return StatusBuilder(made.ok() ? Status(kNotFound, std::string()) : made.status(),
                                 __FILE__, __LINE__)
                   << "\"" + name + "\" is not a registered input stream handler.";
        input_stream_handler_ = made.value();
    } else {
        auto* r = OutputStreamHandlerRegistry::Global();
        auto made = r->CreateByName(r->ResolveName(ns, name), map, &calculator_context_manager_,
                                    *options, parallel);
        if (!made.ok() || !made.value())
            return StatusBuilder(made.ok() ? Status(kNotFound, std::string()) : made.status(),
                                 __FILE__, __LINE__)
                   << "\"" + name + "\" is not a registered output stream handler.";
        output_stream_handler_ = made.value();
    }
    return Status();
}

// Sets the node up in an order that matters: the config copy and max_in_flight_ come before the
// handlers that depend on them, the calculator state before the context manager that points to it,
// and the input handler before its streams are connected. The first failure is returned and leaves
// the later steps undone.
Status CalculatorNode::Initialize(const ValidatedGraphConfig* validated_graph, int32_t node_id,
                                  InputStreamManager* input_stream_managers,
                                  OutputStreamManager* output_stream_managers,
                                  int32_t* buffer_size_hint) {
    ZVPIPE_RET_CHECK(buffer_size_hint) << "buffer_size_hint is NULL";
    node_id_ = node_id;
    validated_graph_ = validated_graph;
    // A copy construction, not the record assignment: that one leaves out the calculator options,
    // the in-flight limit, the source layer and the buffer hint, which the node needs for its run.
    node_config_.emplace(validated_graph->Config().node[static_cast<size_t>(node_id)]);
    GraphConfig_Node& node = *node_config_;
    const auto& op = node.operator_options;
    if (op) input_batch_ = op->input_batch;
    // The kind depends on the calculator name and the presence of operator options together: a
    // CustomizeOp node without options counts as kOtherNode, and the operator commands then refuse
    // it.
    if (node.calculator == "CustomizeOp" && op) {
        is_operator_ = true;
        op_type_ = op->type;
        schedule_priority_ = op->schedule_priority;
        related_ = op->related;
        op_category_ = op->op_category;
        inout_different_ = op->inout_different;
        node_kind_ = kOperatorNode;
    } else if (node.calculator == "DistributionCalculator" && op) {
        related_ = op->related;
        node_kind_ = kDistributionNode;
    } else {
        node_kind_ = kOtherNode;
    }
    operator_status_ = INIT;
    name_ = ValidatedGraphConfig::UniqueNodeName(validated_graph->Config(), node_id);
    // Zero stands for a limit that was not configured and becomes 1, so there is room for at least
    // one invocation.
    max_in_flight_ = node.max_in_flight == 0 ? 1 : node.max_in_flight;
    if (!node.executor.empty()) {
        // A configured executor is one of the graph's declared executors (validation checked it).
        executor_ = node.executor;
    } else if (op && !op->cpu_id.empty()) {
        // The set drops duplicates and sorts the ids, so the same CPUs listed in another order
        // give the same executor name. For example, the ids 2, 0, 2 give "02".
        const std::set<int32_t> ids(op->cpu_id.begin(), op->cpu_id.end());
        executor_.clear();
        for (int32_t id : ids) executor_ += std::to_string(id);
    }
    source_layer_ = node.source_layer;
    // The missing record is added to the node's own copy of the config, because the validated
    // graph is const here and is shared with the other nodes.
    if (!node.output_stream_handler)
        node.output_stream_handler = std::make_shared<OutputStreamHandlerConfig>();
    const NodeTypeInfo& info = TypeInfo();
    const auto& in_map = info.Contract().Inputs().TagMap();
    const auto& out_map = info.Contract().Outputs().TagMap();
    // The input config may be null since this call makes the output handler only.
    ZVPIPE_RETURN_IF_ERROR(
        InitializeHandler(false, nullptr, node.output_stream_handler.get(), out_map));
    ZVPIPE_RET_CHECK(output_stream_managers) << "output_stream_managers is NULL";
    if (!(0 <= info.OutputStreamBaseIndex()))
        return RetCheckFailSlowPath(__LINE__, __FILE__,
                                    "(0)<=(node_type_info.OutputStreamBaseIndex())");
    // The managers of all nodes lie in one flat array. Shifting the pointer by the node's base
    // lets the handler count from 0: with base 5, its stream 2 is manager 7.
    output_stream_handler_->BindOutputStreamManagers(output_stream_managers +
                                                     info.OutputStreamBaseIndex());
    output_stream_handler_->SetProducerNode(this);
    std::unique_ptr<CalculatorState> state(
        new CalculatorState(name_, node_id_, node.calculator, node));
    calculator_state_ = std::move(state);
    *buffer_size_hint = node.buffer_size_hint;
    // The manager receives a raw pointer, so the state has to be in its member already and must
    // stay there while contexts are in use.
    calculator_context_manager_.Initialize(calculator_state_.get(), in_map, out_map,
                                           max_in_flight_ > 1);
    // Declared here because ChooseInputStreamHandler may return its address, which must stay valid
    // through the InitializeHandler call.
    InputStreamHandlerConfig asked;
    ZVPIPE_RETURN_IF_ERROR(InitializeHandler(
        true, ChooseInputStreamHandler(info.Contract(), &node, &asked), nullptr, in_map));
    return InitializeInputStreams(input_stream_managers, output_stream_managers);
}

// Picks the input handler record. The contract's handler wins only if the node has a record whose
// handler name is empty; a name in the node's record goes before the contract's. The result points
// either to asked, which the caller must keep alive, or to the record owned by the node's config.
InputStreamHandlerConfig* CalculatorNode::ChooseInputStreamHandler(
    const CalculatorContract& contract, GraphConfig_Node* node, InputStreamHandlerConfig* asked) {
    // A node without a record of its own has the default handler's name, which counts as named.
    if (!contract.GetInputStreamHandler().empty() && node->input_stream_handler &&
        node->input_stream_handler->input_stream_handler.empty()) {
        asked->input_stream_sync_policy = "sync_set";
        asked->input_stream_handler = contract.GetInputStreamHandler();
        // A fresh object takes a copy of the contract's options, so the handler isn't handed the
        // contract's own object to work with.
        asked->options = std::make_shared<ZvPipeOptions>();
        if (contract.GetInputStreamHandlerOptions())
            asked->options->CopyFrom(*contract.GetInputStreamHandlerOptions());
        return asked;
    }
    // With no record at all, a default-constructed one is stored in the node, and its default name
    // selects the handler.
    if (!node->input_stream_handler)
        node->input_stream_handler = std::make_shared<InputStreamHandlerConfig>();
    return node->input_stream_handler.get();
}

// Connects each input of this node to the output stream that feeds it, and notes which node
// produces that stream. The input handler must exist already, since it is the receiver registered
// with every upstream manager.
Status CalculatorNode::InitializeInputStreams(InputStreamManager* inputs,
                                              OutputStreamManager* outputs) {
    ZVPIPE_RET_CHECK(inputs) << "input_stream_managers is NULL";
    ZVPIPE_RET_CHECK(outputs) << "output_stream_managers is NULL";
    const NodeTypeInfo& info = TypeInfo();
    const int32_t base = info.InputStreamBaseIndex();
    if (!(0 <= base))
        return RetCheckFailSlowPath(__LINE__, __FILE__,
                                    "(0)<=(node_type_info.InputStreamBaseIndex())");
    ZVPIPE_RETURN_IF_ERROR(input_stream_handler_->InitializeInputStreamManagers(inputs + base));
    for (int32_t i = 0; i < input_stream_handler_->NumInputStreams(); ++i) {
        // i counts within this node and f across the whole graph: with base 4, input 2 has flat
        // index 6.
        const int32_t f = base + i;
        const int32_t output_stream_index =
            validated_graph_->InputStreamInfos()[static_cast<size_t>(f)].upstream;
        // A negative index means that no output stream was assigned to this input, so the set-up
        // fails here and the value is not used as an array index.
        if (!(0 <= output_stream_index))
            return RetCheckFailSlowPath(__LINE__, __FILE__, "(0)<=(output_stream_index)");
        ZVPIPE_LOG(TRACE) << "Adding mirror for input stream with id " << i << " and flat index "
                          << f << " which will be connected to output stream with flat index "
                          << output_stream_index;
        OutputStreamManager& m = outputs[output_stream_index];
        m.AddMirror(input_stream_handler_.get(), i, f);
        // Keeps one input index per producer for FindUpstreamInputIndex. If the same producer
        // feeds inputs 4 and 6, the later entry replaces the earlier one and 6 remains. A manager
        // whose producer isn't known at this point leaves no entry.
        if (m.ProducerNode()) upstream_nodes_[m.ProducerNode()] = f;
    }
    return Status();
}

// The executor can be changed only until the node is opened. PrepareForRun opens it, so a call
// after a successful PrepareForRun is fatal.
void CalculatorNode::SetExecutor(const std::string& name) {
    std::lock_guard<AdaptiveMutex> lock(status_mutex_);
    if (!(status_ < kStateOpened))
        ZVPIPE_LOG_FATAL() << "Check failed: (status_)<(kStateOpened) "
                           << "Check failed"
                           << "status_"
                           << "<"
                           << "kStateOpened";
    executor_ = name;
}

void CalculatorNode::SetMaxInputStreamQueueSize(int max_queue_size) {
    // The handler exists only after Initialize has made it, so a call before that is a programming
    // error and ends in a fatal log.
    if (!input_stream_handler_) ZVPIPE_LOG_FATAL() << "Check failed: input_stream_handler_ ";
    input_stream_handler_->SetQueueSizes(max_queue_size);
}

void CalculatorNode::SetQueueSizeCallbacks(InputStreamManager::QueueSizeCallback full,
                                           InputStreamManager::QueueSizeCallback non_full) {
    if (!input_stream_handler_) ZVPIPE_LOG_FATAL() << "Check failed: input_stream_handler_ ";
    input_stream_handler_->SetQueueSizeCallbacks(std::move(full), std::move(non_full));
}

// Describes the node for logs and errors. It needs the calculator state and so works only after
// Initialize has created it. It doesn't take status_mutex_, which lets methods that hold the
// mutex, such as CreateOperator, call it.
std::string CalculatorNode::DebugName() const {
    if (!calculator_state_) ZVPIPE_LOG_FATAL() << "Check failed: calculator_state_ ";
    const std::string first =
        output_stream_handler_ ? output_stream_handler_->FirstOutputName() : "";
    std::string text;
    // A node with an output is identified by its first output name, as in "[blur, CustomizeOp with
    // output stream: out]". Without one, the node id and the input stream names are used.
    if (!first.empty()) {
        text = "[$0, $1 with output stream: $2]";
        ReplaceFirst(text, "$0", calculator_state_->NodeName());
        ReplaceFirst(text, "$1", calculator_state_->CalculatorType());
        ReplaceFirst(text, "$2", first);
    } else {
        text = "[$0, $1 with node ID: $2 and $3]";
        ReplaceFirst(text, "$0", calculator_state_->NodeName());
        ReplaceFirst(text, "$1", calculator_state_->CalculatorType());
        ReplaceFirst(text, "$2", std::to_string(node_id_));
        ReplaceFirst(text, "$3",
                     input_stream_handler_ ? input_stream_handler_->DebugStreamNames() : "");
    }
    return text;
}

// A source has no inputs and at least one output; a node with neither is not a source. Before both
// handlers exist the answer is false.
bool CalculatorNode::IsSource() const {
    return input_stream_handler_ && output_stream_handler_ &&
           input_stream_handler_->NumInputStreams() == 0 &&
           output_stream_handler_->NumOutputStreams() > 0;
}

// The status changes under status_mutex_; these quick tests read it without the lock.
bool CalculatorNode::Activated() const {
    // Compares by the order of the state values, so any state ranked above kStateOpened counts as
    // activated. The acquire load pairs with the writes of status_, making what was stored before
    // the change visible to the reader.
    return status_.load(std::memory_order_acquire) > kStateOpened;
}

bool CalculatorNode::Closed() const {
    return status_.load(std::memory_order_acquire) > 4;
}

// Passed as a callback to the context manager in PrepareForRun, to give a context its input and
// output shards. A node without operator options leaves the context's frame sizes untouched.
Status CalculatorNode::SetupContextShards(CalculatorContext* cc) {
    ZVPIPE_RET_CHECK(cc);
    ZVPIPE_RETURN_IF_ERROR(input_stream_handler_->SetupInputShards(&cc->Inputs()));
    // The node's frame sizes, read by the input policy on every scheduling pass.
    if (node_config_ && node_config_->operator_options) {
        cc->GetOperatorOptions()->frame_size = node_config_->operator_options->frame_size;
        cc->GetOperatorOptions()->min_frame_size = node_config_->operator_options->min_frame_size;
    }
    return output_stream_handler_->SetupOutputShards(&cc->Outputs());
}

// Prepares one run and opens the node. The handlers get their callbacks first, then the state gets
// its services, then the contexts and the calculator are made, and last comes OpenNode. A failure
// returns at once; CleanupAfterRun can follow, because needs_to_close_ is set only by a successful
// open.
Status CalculatorNode::PrepareForRun(const std::map<std::string, Packet>& service_packets,
                                     std::function<void()> ready_for_open_callback,
                                     std::function<void()> source_node_opened_callback,
                                     std::function<void(CalculatorContext*)> schedule_callback,
                                     std::function<void(Status)> error_callback,
                                     BasicCounterFactory* counter_factory) {
    ZVPIPE_RET_CHECK(ready_for_open_callback) << "ready_for_open_callback is NULL";
    ZVPIPE_RET_CHECK(schedule_callback) << "schedule_callback is NULL";
    ZVPIPE_RET_CHECK(error_callback) << "error_callback is NULL";
    // The reset comes before the counter factory and the service packets of this run are stored in
    // the same state.
    calculator_state_->ResetBetweenRuns();
    input_stream_handler_->SetNodeName(name_);
    output_stream_handler_->SetNodeTypeName(name_);
    ready_for_open_callback_ = std::move(ready_for_open_callback);
    source_node_opened_callback_ = std::move(source_node_opened_callback);
    OutputStreamHandler* out = output_stream_handler_.get();
    // The handler reports readiness back through CheckIfBecameReady. The schedule callback is
    // moved because this is its last use, while the error callback is copied since the output
    // handler needs it as well.
    input_stream_handler_->PrepareForRun(
        [] {}, [this] { CheckIfBecameReady(); }, std::move(schedule_callback), error_callback,
        [this](const Packet& p, InputStreamManager::PacketAction& action) {
            int32_t result = 0;
            const Status st = CheckValidity(p, &result);
            // Translates the numbers of CheckValidity: 0 processes the packet, 1 discards it and
            // anything else sends it along the bypass, where ForwardPacket hands it to the
            // outputs.
            action = result == 0   ? InputStreamManager::kProcess
                     : result == 1 ? InputStreamManager::kDiscard
                                   : InputStreamManager::kBypass;
            return st;
        },
        [out](const Packet& p) { out->ForwardPacket(p); });
    output_stream_handler_->PrepareForRun([error_callback](const Status& s) { error_callback(s); });
    input_stream_handler_->SetInputBatch(input_batch_);
    if (op_category_ == "sp" || inout_different_)
        output_stream_handler_->EnableUniqueTimestamps(true);
    calculator_state_->SetCounterFactory(counter_factory);
    // Goes through the services the contract asks for. A missing optional service is passed over,
    // while a missing required one stops the run before the calculator is made.
    for (const auto& req : TypeInfo().Contract().ServiceRequests()) {
        auto it = service_packets.find(req.first);
        if (it != service_packets.end()) {
            calculator_state_->SetServicePacket(req.first, it->second);
        } else if (!req.second.IsOptional()) {
            return RetCheckFailSlowPath(__LINE__, __FILE__, "req.IsOptional()")
                   << "required service '" << req.first << "' was not provided";
        }
    }
    // The contexts must be prepared first, as the default context is passed to the calculator's
    // construction just below.
    ZVPIPE_RETURN_IF_ERROR(calculator_context_manager_.PrepareForRun(
        [this](CalculatorContext* cc) { return SetupContextShards(cc); }));
    const auto& contract = TypeInfo().Contract();
    auto made =
        CreateCalculator(contract.Inputs().TagMap(), contract.Outputs().TagMap(),
                         validated_graph_->Config().registry_namespace, calculator_state_.get(),
                         calculator_context_manager_.GetDefaultCalculatorContext());
    if (!made.ok()) {
        ZVPIPE_LOG(ERROR) << made.status().ToString();
        return made.status();
    }
    calculator_ = made.value();
    // Stays false until Open() succeeds, so that CleanupAfterRun doesn't call Close() on a
    // calculator that was never opened.
    needs_to_close_ = false;
    {
        // The count and the scheduling state start afresh together with the status, under the lock
        // that the scheduling methods use to read them.
        std::lock_guard<AdaptiveMutex> lock(status_mutex_);
        status_ = kStatePrepared;
        current_in_flight_ = 0;
        scheduling_state_ = kSchedulingIdle;
    }
    const Status open = OpenNode();
    // When the open fails, status_ is still kStatePrepared, so CheckIfBecameReady schedules
    // nothing for the node.
    if (!open.ok()) return Suffixed(open, " Open node: " + name_ + " failed!\n");
    return Status();
}

// Calls the calculator's Open() with the Unstarted timestamp in the default context, then opens
// the outputs and sets the status to opened. A node without input and output entries skips the
// calculator's Open() and counts as opened.
Status CalculatorNode::OpenNode() {
    ZVPIPE_LOG(TRACE) << "CalculatorNode::OpenNode() for " + DebugName();
    CalculatorContext* cc = calculator_context_manager_.GetDefaultCalculatorContext();
    output_stream_handler_->PrepareOutputs(Special(Timestamp::Unstarted()), &cc->Outputs());
    CalculatorContextManager::PushInputTimestampToContext(cc, Special(Timestamp::Unstarted()));
    Status result;
    if (cc->Inputs().NumEntries() != 0 || cc->Outputs().NumEntries() != 0)
        result = calculator_->Open(cc);
    if (!result.ok()) ZVPIPE_LOG(ERROR) << result.ToString();
    // Popped before the result is judged, so that a failed Open() doesn't leave its timestamp in
    // the context either.
    CalculatorContextManager::PopInputTimestampFromContext(cc);
    // A source gets no input packets that could bring a timestamp, so it is given 0 for the run.
    // ProcessNode reads this value, and CloseNode takes it out again.
    if (IsSource()) CalculatorContextManager::PushInputTimestampToContext(cc, Timestamp(0, 0));
    // A calculator's own misuse, which no graph file or packet can cause.
    if (IsStop(result))
        ZVPIPE_LOG_FATAL() << "Open() on node \"" + DebugName() +
                                  "\" returned tool::StatusStop() which should only be used to "
                                  "signal that a source node is done producing data.";
    if (!result.ok())
        return Prefixed("Calculator::Open() for node \"" + DebugName() + "\" failed: ", result);
    // From here the calculator is owed a Close(), which CleanupAfterRun makes up for if the node
    // isn't closed in the normal way.
    needs_to_close_ = true;
    output_stream_handler_->Open(&cc->Outputs());
    std::lock_guard<AdaptiveMutex> lock(status_mutex_);
    // Set after the outputs are open. Until then CheckIfBecameReady turns back at its status test,
    // so no invocation can write to an output stream that isn't open.
    status_ = kStateOpened;
    return Status();
}

// The one way into kStateActive, allowed from kStateOpened alone. A second call, or one on a
// closed node, is fatal.
void CalculatorNode::ActivateNode() {
    std::lock_guard<AdaptiveMutex> lock(status_mutex_);
    if (status_ != kStateOpened)
        ZVPIPE_LOG_FATAL() << "Check failed: (status_)==(kStateOpened) "
                           << " Check failed"
                           << " status_"
                           << " =="
                           << " kStateOpened"
                           << " " << DebugName();
    status_ = kStateActive;
}

// A node with inputs checks whether packets are already waiting; a source has none to wait for and
// reports to the graph through its callback. A node with neither inputs nor outputs does nothing.
void CalculatorNode::NodeOpened() {
    if (input_stream_handler_->NumInputStreams() > 0) {
        CheckIfBecameReady();
    } else if (output_stream_handler_->NumOutputStreams() > 0) {
        source_node_opened_callback_();
    }
}

// Called by the input handler when its inputs may be ready, possibly while another thread is
// scheduling. Moving from idle to running under the lock lets one thread at a time enter
// ScheduleReadyInvocations.
void CalculatorNode::CheckIfBecameReady() {
    {
        std::lock_guard<AdaptiveMutex> lock(status_mutex_);
        if (status_ != kStateOpened) {
            ZVPIPE_LOG(TRACE) << " CalculatorNode not kStateOpened: " + DebugName();
            return;
        }
        if (scheduling_state_ != kSchedulingIdle || current_in_flight_ >= max_in_flight_) {
            // Another thread is inside the scheduling loop and may have looked at the inputs
            // already; the pending mark sends it round once more. If the node is idle but full,
            // nothing is marked, because EndScheduling starts a pass when an invocation ends.
            if (scheduling_state_ == kSchedulingRunning) scheduling_state_ = kSchedulingPending;
            return;
        }
        scheduling_state_ = kSchedulingRunning;
    }
    // Called outside the locked block because ScheduleReadyInvocations takes status_mutex_ itself.
    ScheduleReadyInvocations();
}

// The caller has set the scheduling state to running. The node may have been closed since the
// caller let go of the status mutex; a closed node schedules nothing more.
void CalculatorNode::ScheduleReadyInvocations() {
    int allowance;
    {
        std::lock_guard<AdaptiveMutex> lock(status_mutex_);
        if (status_ == kStateClosed) {
            scheduling_state_ = kSchedulingIdle;
            return;
        }
        // The free places of this moment: with a limit of 4 and 1 in flight, up to 3 invocations
        // may be scheduled.
        allowance = max_in_flight_ - current_in_flight_;
    }
    while (true) {
        // Zero means that there is no bound to announce; the outputs are told only if the handler
        // has put another value here. The status mutex isn't held during the handler's call, so
        // other threads can still reserve or end invocations meanwhile.
        Timestamp bound(0, 0);
        input_stream_handler_->ScheduleInvocations(allowance, &bound);
        if (bound.Value() != 0) output_stream_handler_->UpdateTaskTimestampBound(bound);
        std::lock_guard<AdaptiveMutex> lock(status_mutex_);
        // Pending means that news came during the pass. With a limit of 2, both places taken and
        // one invocation ended since, there is 1 in flight and the loop goes on with an allowance
        // of 1. If the node is still full, it goes idle and the next EndScheduling picks the work
        // up.
        if (scheduling_state_ == kSchedulingPending && current_in_flight_ < max_in_flight_) {
            scheduling_state_ = kSchedulingRunning;
            allowance = max_in_flight_ - current_in_flight_;
            continue;
        }
        scheduling_state_ = kSchedulingIdle;
        return;
    }
}

// Tests and counts under one lock, so two threads can't both take the last place. A successful
// reservation is given back through EndScheduling.
bool CalculatorNode::TryReserveInvocation() {
    std::lock_guard<AdaptiveMutex> lock(status_mutex_);
    if (current_in_flight_ < max_in_flight_) {
        ++current_in_flight_;
        return true;
    }
    return false;
}

// Gives back one in-flight place and uses it: a running loop is told to go round again, and an
// idle node starts a new pass on this thread.
void CalculatorNode::EndScheduling() {
    {
        std::lock_guard<AdaptiveMutex> lock(status_mutex_);
        // A closed or cleaned-up node is left alone. CleanupAfterRun sets the count to 0, and a
        // late end would otherwise take it to -1 and trip the check below.
        if (status_ != kStateOpened && status_ != kStateActive) return;
        --current_in_flight_;
        if (current_in_flight_ < 0)
            ZVPIPE_LOG_FATAL() << "Check failed: (current_in_flight_)>=(0) "
                               << " Check failed"
                               << " current_in_flight_"
                               << " >="
                               << " 0";
        if (scheduling_state_ == kSchedulingRunning) {
            scheduling_state_ = kSchedulingPending;
            return;
        }
        if (scheduling_state_ == kSchedulingPending) return;
        scheduling_state_ = kSchedulingRunning;
    }
    ScheduleReadyInvocations();
}

// Runs one invocation, or closes the node when its input is at an end. process_mutex_ is taken
// before status_mutex_, here and in ControlOperator; the opposite order in any new code could
// deadlock.
Status CalculatorNode::ProcessNode(CalculatorContext* cc) {
    std::lock_guard<AdaptiveMutex> process(process_mutex_);
    if (IsSource()) {
        {
            std::lock_guard<AdaptiveMutex> lock(status_mutex_);
            // The node may have been closed while this invocation waited for the mutex, so there
            // is nothing left to do and that is no error.
            if (status_ == kStateClosed) return Status();
        }
        const Timestamp t = cc->NumberOfTimestamps() ? cc->InputTimestamp() : Timestamp(0, 0);
        output_stream_handler_->PrepareOutputs(t, &cc->Outputs());
        ZVPIPE_LOG(TRACE) << "SourceNode Calling Calculator::Process() for node: " + DebugName();
        const Status result = calculator_->Process(cc);
        if (result.ok()) {
            output_stream_handler_->PostProcess(t);
            return Status();
        }
        // A source ends its stream by returning the stop status. What this last call wrote is
        // still posted, then the node closes itself and the stop is not passed on as a failure.
        if (IsStop(result)) {
            output_stream_handler_->PostProcess(t);
            return CloseNode(Status(), false);
        }
        return Prefixed("Calculator::Process() for node \"" + DebugName() + "\" failed: ", result);
    }
    const int num_invocations = static_cast<int>(cc->NumberOfTimestamps());
    // Several timestamps in one invocation are a batch, which is accepted only from a node that
    // runs one invocation at a time: 3 timestamps pass with a limit of 1 and fail with a limit of
    // 4.
    if (num_invocations > 1 && max_in_flight_ > 1)
        return RetCheckFailSlowPath(__LINE__, __FILE__,
                                    "num_invocations <= 1 || max_in_flight_ <= 1")
               << "num_invocations:" << num_invocations << ", max_in_flight_:" << max_in_flight_;
    ZVPIPE_LOG(TRACE) << DebugName() << " packet count:" << num_invocations;
    const Timestamp t = num_invocations ? cc->InputTimestamp() : Timestamp(0, 0);
    // A Done timestamp carries no data to process but says that the inputs have ended. Only the
    // value is compared, so the epoch has no influence.
    if (t.Value() == Timestamp::Done().Value()) {
        ZVPIPE_LOG(INFO) << DebugName() << " Closed!";
        // Done has to stand alone in its context; mixed into a batch, the other timestamps would
        // be lost by closing here.
        if (num_invocations != 1)
            ZVPIPE_LOG_FATAL()
                << "Check failed: (calculator_context_manager_.NumberOfContextTimestamps( "
                   "*calculator_context))==(1) ";
        return CloseNode(Status(), false);
    }
    // Both ends of the range, PreStream and PostStream, are themselves allowed.
    if (t.Value() < Timestamp::PreStream().Value() || t.Value() > Timestamp::PostStream().Value())
        return RetCheckFailSlowPath(__LINE__, __FILE__)
               << "Invalid input timestamp in ProcessNode(). timestamp: " << TimestampText(t);
    // The input set was filled when the invocation was scheduled; filling it again here would
    // take the packets of a later timestamp.
    output_stream_handler_->PrepareOutputs(t, &cc->Outputs());
    ZVPIPE_LOG(TRACE) << "Calling Calculator::Process() for node: " + DebugName();
    Status result(kInternal, "Calculator context has no input packets.");
    if (cc->Inputs().NumEntries() != 0 || cc->Outputs().NumEntries() != 0)
        result = calculator_->Process(cc);
    else
        result = Status();
    // Comes before the result is tested, so the inputs of this invocation are also cleared when
    // Process() fails.
    input_stream_handler_->ClearCurrentInputs(cc);
    if (!result.ok() && !IsStop(result))
        return Prefixed("Calculator::Process() for node \"" + DebugName() + "\" failed: ", result);
    output_stream_handler_->PostProcess(t);
    // Either OK or the stop status. Unlike a source, such a node is not closed here on a stop; the
    // caller receives the status.
    return result;
}

// Closes inputs, calculator and outputs in that order and sets the status last. graph_status is
// made visible to the calculator through its context. graph_run_ended is true when CleanupAfterRun
// calls, and the outputs are then not closed here.
Status CalculatorNode::CloseNode(const Status& graph_status, bool graph_run_ended) {
    ZVPIPE_LOG(INFO) << "CloseNode of " + DebugName();
    {
        std::lock_guard<AdaptiveMutex> lock(status_mutex_);
        if (status_ == kStateClosed)
            return RetCheckFailSlowPath(__LINE__, __FILE__, "(status_)!=(kStateClosed)")
                   << "CloseNode() must only be called once.";
    }
    CloseInputStreams();
    CalculatorContext* cc = calculator_context_manager_.GetDefaultCalculatorContext();
    output_stream_handler_->PrepareOutputs(Special(Timestamp::Done()), &cc->Outputs());
    if (IsSource()) {
        // The timestamp that OpenNode left in a source's context makes way for Done, so Close()
        // sees the end of the stream as its input time.
        if (cc->NumberOfTimestamps()) CalculatorContextManager::PopInputTimestampFromContext(cc);
        CalculatorContextManager::PushInputTimestampToContext(cc, Special(Timestamp::Done()));
    }
    CalculatorContextManager::SetGraphStatusInContext(cc, graph_status);
    Status result;
    if (cc->Inputs().NumEntries() != 0 || cc->Outputs().NumEntries() != 0)
        result = calculator_->Close(cc);
    // Cleared before the result is looked at, so a failing Close() isn't called a second time by
    // CleanupAfterRun.
    needs_to_close_ = false;
    if (IsStop(result))
        ZVPIPE_LOG_FATAL() << "Close() on node \"" + DebugName() +
                                  "\" returned tool::StatusStop() which should only be used to "
                                  "signal that a source node is done producing data.";
    if (!graph_run_ended) CloseOutputStreams(&cc->Outputs());
    {
        std::lock_guard<AdaptiveMutex> lock(status_mutex_);
        // Must come after both stream closers, because CloseInputStreams and CloseOutputStreams
        // return at once on a closed node. A failed Close() doesn't prevent it.
        status_ = kStateClosed;
    }
    if (!result.ok())
        return Prefixed("Calculator::Close() for node \"" + DebugName() + "\" failed: ", result);
    ZVPIPE_LOG(TRACE) << "Closed node " + DebugName();
    return Status();
}

// Does nothing on a closed node, so CleanupAfterRun may call it without a test. The lock is
// released before the handler is called, since the handler's readiness callback takes the same
// mutex.
void CalculatorNode::CloseInputStreams() {
    {
        std::lock_guard<AdaptiveMutex> lock(status_mutex_);
        if (status_ == kStateClosed) return;
    }
    // One line end on the standard output marks each node's close among the calculators' prints.
    std::fputc('\n', stdout);
    ZVPIPE_LOG(TRACE) << "Closing node " + DebugName() + " input streams.";
    input_stream_handler_->CloseInputStreams();
}

// outputs may be null, as in CleanupAfterRun, where no context is left to supply the shards.
void CalculatorNode::CloseOutputStreams(OutputStreamShardSet* outputs) {
    {
        std::lock_guard<AdaptiveMutex> lock(status_mutex_);
        if (status_ == kStateClosed) return;
    }
    ZVPIPE_LOG(TRACE) << "Closing node " + DebugName() + " output streams.";
    output_stream_handler_->Close(outputs);
}

// Ends the run from whatever state it reached and makes the node ready for another PrepareForRun.
// The handlers and the calculator state stay, while the calculator and the contexts are made anew
// for the next run.
void CalculatorNode::CleanupAfterRun(const Status& graph_status) {
    if (needs_to_close_) {
        CalculatorContext* cc = calculator_context_manager_.GetDefaultCalculatorContext();
        CalculatorContextManager::PushInputTimestampToContext(cc, Special(Timestamp::Done()));
        // An error from this late Close() is dropped so that the rest of the cleanup goes on.
        CloseNode(graph_status, true).IgnoreError();
    }
    // The calculator was created with the default context, so it is destroyed while the contexts
    // still exist.
    calculator_.reset();
    calculator_context_manager_.ReleaseAllContexts();
    // These two calls matter for a node that never reached the closed state, for instance after a
    // failed open; otherwise both return early.
    CloseInputStreams();
    CloseOutputStreams(nullptr);
    std::lock_guard<AdaptiveMutex> lock(status_mutex_);
    status_ = kStateUninitialized;
    current_in_flight_ = 0;
    scheduling_state_ = kSchedulingIdle;
}

// Needs the calculator and so may be called only between PrepareForRun and CleanupAfterRun.
Timestamp CalculatorNode::SourceProcessOrder(CalculatorContext* cc) const {
    return calculator_->SourceProcessOrder(cc);
}

Status CalculatorNode::Flush(const FlushRequest& request) {
    return input_stream_handler_->Flush(request);
}

}  // namespace zvpipe

namespace zvpipe {
namespace {
Status NotOperatorNode(const std::string& debug_name) {
    return Status(kUnavailable, debug_name + ": Node must be operator node!\n");
}
// Upstream walks through non-operator nodes stop here: a cycle of them (through back edges) must
// not recurse for ever.
constexpr int kMaxUpstreamDepth = 64;
}  // namespace

// Null in two cases that callers don't tell apart: no calculator exists, as between runs, or the
// calculator is of another type. The cast accepts a null pointer.
OperatorCalculator* CalculatorNode::Operator() const {
    return dynamic_cast<OperatorCalculator*>(calculator_.get());
}

// Decides the fate of an arriving packet: 0 process, 1 discard, 2 bypass. Nodes that aren't
// operators process everything. The returned status is OK in all cases; the decision is in result.
Status CalculatorNode::CheckValidity(const Packet& packet, int32_t* result) {
    *result = 0;
    if (!is_operator_) return Status();
    OperatorCalculator* op = Operator();
    // Packets reach an operator node only while its run has made the calculator.
    if (!op)
        ZVPIPE_LOG_FATAL() << "Check failed: op "
                           << " invalid operator handle\n";
    // A true answer bypasses the packet whatever the operator's state, and without filling bypass
    // outputs.
    if (op->CheckPacket(packet)) {
        *result = 2;
        return Status();
    }
    // Read without status_mutex_, so that a packet doesn't wait for a create or destroy command
    // that holds the mutex for its whole duration.
    switch (operator_status_.load()) {
        case INIT:
            ZVPIPE_LOG(ERROR) << "op : " << name_ << " should be created first!";
            *result = 1;
            break;
        case CREATE:
            *result = 0;
            break;
        default:
            *result = 2;
            // A failure to fill the outputs is ignored and the packet is still bypassed.
            op->FillBypassOutputs(packet).IgnoreError();
    }
    return Status();
}

// Moves the operator from INIT to CREATE. Creating it twice is answered with a warning and OK. The
// mutex is held while the operator is being created, so scheduling on this node waits until that
// is done.
Status CalculatorNode::CreateOperator(void* param) {
    ZVPIPE_RET_CHECK(is_operator_) << " Only Operator Support !\n";
    std::lock_guard<AdaptiveMutex> lock(status_mutex_);
    // In debug mode the bypass stays in force and the command is dropped with OK. Otherwise the
    // bypass is lifted here and the creation goes on.
    if (operator_status_ == BYPASS) {
        if (validated_graph_->Config().debug) {
            ZVPIPE_LOG(WARN) << DebugName() << " bypass status, invalid cmd:!";
            return Status();
        }
        operator_status_ = INIT;
    }
    if (operator_status_ == CREATE) {
        ZVPIPE_LOG(WARN) << "Create Operator op_name:" << name_
                         << "falied! Operator has been created!";
        return Status();
    }
    OperatorCalculator* op = Operator();
    if (!op) {
        ZVPIPE_LOG(ERROR) << DebugName() << ": Node must be operator node!\n";
        return NotOperatorNode(DebugName());
    }
    // A failure returns before the status changes, so the operator stays in INIT and the command
    // can be given again.
    ZVPIPE_RETURN_IF_ERROR(op->Create(param));
    ZVPIPE_LOG(INFO) << "Create Operator op_name:" << name_ << "ok!";
    operator_status_ = CREATE;
    return Status();
}

Status CalculatorNode::BypassOperator() {
    ZVPIPE_RET_CHECK(is_operator_) << " Only Operator Support !\n";
    std::lock_guard<AdaptiveMutex> lock(status_mutex_);
    if (operator_status_ == BYPASS) {
        ZVPIPE_LOG(WARN) << DebugName() << " has bypass status!";
        return Status();
    }
    // Bypass can be entered from INIT alone; a created operator has to be destroyed first.
    if (operator_status_ == CREATE)
        return RetCheckFailSlowPath(__LINE__, __FILE__, "operator_status_ == OperatorStatus::INIT")
               << " invalid status: " << operator_status_.load();
    OperatorCalculator* op = Operator();
    if (!op) return NotOperatorNode(DebugName());
    ZVPIPE_RETURN_IF_ERROR(op->Bypass());
    ZVPIPE_LOG(INFO) << " set operator node:" << name_ << " bypass operator status!";
    operator_status_ = BYPASS;
    return Status();
}

Status CalculatorNode::DestroyOperator() {
    ZVPIPE_RET_CHECK(is_operator_) << " Only Operator Support !\n";
    std::lock_guard<AdaptiveMutex> lock(status_mutex_);
    // Leaving the bypass needs no Destroy() on the operator, since the bypass is entered only
    // while nothing has been created.
    if (operator_status_ == BYPASS) {
        ZVPIPE_LOG(WARN) << DebugName() << " bypass status, invalid cmd:!";
        operator_status_ = INIT;
        return Status();
    }
    // Destroying an operator that wasn't created is an error, whereas a repeated create or bypass
    // only warns.
    if (operator_status_ == INIT)
        return RetCheckFailSlowPath(__LINE__, __FILE__,
                                    "operator_status_ == OperatorStatus::CREATE")
               << " invalid status: " << operator_status_.load();
    OperatorCalculator* op = Operator();
    if (!op) return NotOperatorNode(DebugName());
    ZVPIPE_LOG(INFO) << DebugName() << ": get operator from base ok!\n";
    ZVPIPE_RETURN_IF_ERROR(op->Destroy());
    ZVPIPE_LOG(INFO) << "Destroy Operator op_name:" << name_ << "ok!";
    operator_status_ = INIT;
    return Status();
}

Status CalculatorNode::ControlOperator(int32_t command, void* param) {
    // Command 34 writes to the outputs through the default context and must not overlap a running
    // ProcessNode. The lock is deferred so that other commands don't wait for Process() to finish.
    std::unique_lock<AdaptiveMutex> process(process_mutex_, std::defer_lock);
    if (command == 34) process.lock();
    std::lock_guard<AdaptiveMutex> lock(status_mutex_);
    OperatorCalculator* op = Operator();
    if (!op) return NotOperatorNode(DebugName());
    if (command == 34) {
        CalculatorContext* cc = calculator_context_manager_.GetDefaultCalculatorContext();
        output_stream_handler_->PrepareOutputs(Timestamp(0, 0), &cc->Outputs());
        const Status st = op->OpControl(34, param);
        // On failure the prepared outputs are not posted.
        if (!st.ok()) return Suffixed(st, " ControlOperator failed!\n");
        output_stream_handler_->PostProcess(Timestamp(0, 0));
        return Status();
    }
    const Status st = op->OpControl(command, param);
    if (!st.ok()) return Suffixed(st, " ControlOperator failed!\n");
    return Status();
}

// Handles types 5 and 9 itself, both of which work without a calculator; the remaining types go to
// the calculator and fail with kFailedPrecondition when there is none. The type of param depends
// on the command and isn't checked, so the caller must pass the matching object.
Status CalculatorNode::ControlNode(int32_t type, void* param) {
    if (type == 5) {
        ZVPIPE_RET_CHECK(param);
        // Only the pointer is stored, so the caller must keep the object alive as long as the node
        // may use it.
        zvpipe_util_ = static_cast<const ZvpipeUtil*>(param);
        if (node_kind_ == kDistributionNode && calculator_) {
            const Status st = calculator_->Control(5, param);
            if (!st.ok()) return Suffixed(st, " ControlNode failed!\n");
        }
        // Every input stream manager takes the utility from the node for its camera filter.
        if (input_stream_handler_) input_stream_handler_->SetNode(this);
        return Status();
    }
    if (type == 9) {
        ZVPIPE_RET_CHECK(param);
        auto* query = static_cast<UpstreamIndexQuery*>(param);
        bool found = false;
        // The query is both question and answer. If no such producer exists, the index is -1 and
        // the call still returns OK.
        query->index = FindUpstreamInputIndex(query->node_name, &found);
        return Status();
    }
    if (!calculator_)
        return Status(kFailedPrecondition,
                      DebugName() + ": no calculator outside a run ControlNode failed!\n");
    const Status st = calculator_->Control(type, param);
    if (!st.ok()) return Suffixed(st, " ControlNode failed!\n");
    return Status();
}

int32_t CalculatorNode::FindUpstreamInputIndex(const std::string& name, bool* found) const {
    return FindUpstreamInputIndex(name, found, 0);
}

// Looks for a producer by name, first among the direct ones and then behind those that aren't
// operators. Operator nodes end the walk: what feeds them isn't searched. found tells success; the
// result is -1 without it.
int32_t CalculatorNode::FindUpstreamInputIndex(const std::string& name, bool* found,
                                               int depth) const {
    *found = false;
    std::vector<CalculatorNode*> remembered;
    for (const auto& kv : upstream_nodes_) {
        if (kv.first->name_ == name) {
            *found = true;
            return kv.second;
        }
        if (kv.first->node_kind_ != kOperatorNode) remembered.push_back(kv.first);
    }
    // Tested after the direct producers, so at the depth limit those are still compared but
    // nothing behind them is.
    if (depth >= kMaxUpstreamDepth) return -1;
    for (CalculatorNode* u : remembered) {
        const int32_t r = u->FindUpstreamInputIndex(name, found, depth + 1);
        if (!*found) continue;
        // For a distribution node the answer is this node's own input that it feeds; otherwise it
        // is the index found further up. If input 7 here comes from such a node, whose input 3
        // comes from the wanted one, the result is 7; through another kind of node it would be 3.
        return u->node_kind_ == kDistributionNode ? upstream_nodes_.at(u) : r;
    }
    return -1;
}

Status CalculatorNode::EnableProfiler(int32_t on, int32_t epoch, bool print_each_epoch,
                                      const std::string& file, int32_t size) {
    // Nodes of other kinds, and operators not yet created, return OK without doing anything.
    if (!is_operator_) return Status();
    std::lock_guard<AdaptiveMutex> lock(status_mutex_);
    if (operator_status_ != CREATE) {
        ZVPIPE_LOG(WARN) << DebugName() << " create first!";
        return Status();
    }
    // Stored before the operator is asked, so the value stays even if the call below fails.
    profiler_enabled_ = static_cast<uint8_t>(on);
    OperatorCalculator* op = Operator();
    if (!op) return NotOperatorNode(DebugName());
    ZVPIPE_LOG(INFO) << DebugName() << ": get operator from base ok!\n";
    return op->EnableProfiler(on, epoch, print_each_epoch, file, size);
}

// Unlike EnableProfiler, this reports an error for a node whose calculator isn't an operator.
Status CalculatorNode::PrintCallAlgApiCnt(const std::string& file, int32_t size) {
    OperatorCalculator* op = Operator();
    if (!op) return NotOperatorNode(DebugName());
    ZVPIPE_LOG(INFO) << DebugName() << ": get operator from base ok!\n";
    return op->PrintCallAlgApiCnt(file, size);
}

// The getters of the front end's reports: a node in the wrong state warns and leaves the list as
// it is, so that one node does not fail the report of the others.
OperatorCalculator* CalculatorNode::ReportingOperator() const {
    if (operator_status_ != CREATE) {
        ZVPIPE_LOG(WARN) << DebugName() << " create first!";
        return nullptr;
    }
    OperatorCalculator* op = Operator();
    if (!op) ZVPIPE_LOG(WARN) << DebugName() << ": Node must be operator node!";
    return op;
}

// A null list is an error on any node; after that a node of another kind adds nothing and returns
// OK. The lock is kept through the operator's own call.
Status CalculatorNode::GetProfilerData(std::vector<int64_t>* out) const {
    ZVPIPE_RET_CHECK(out);
    if (!is_operator_) return Status();
    std::lock_guard<AdaptiveMutex> lock(status_mutex_);
    OperatorCalculator* op = ReportingOperator();
    return op ? op->GetProfilerData(out) : Status();
}

Status CalculatorNode::GetAlgCreateInfo(std::vector<int64_t>* out) const {
    ZVPIPE_RET_CHECK(out);
    if (!is_operator_) return Status();
    std::lock_guard<AdaptiveMutex> lock(status_mutex_);
    OperatorCalculator* op = ReportingOperator();
    return op ? op->GetAlgCreateInfo(out) : Status();
}

Status CalculatorNode::GetInputCheckFailInfo(std::unordered_map<std::string, int32_t>* out) const {
    ZVPIPE_RET_CHECK(out);
    if (!is_operator_) return Status();
    std::lock_guard<AdaptiveMutex> lock(status_mutex_);
    OperatorCalculator* op = ReportingOperator();
    return op ? op->GetInputCheckFailInfo(out) : Status();
}

// Null means that there is no operator, either because no run has made the calculator or because
// it is of another type.
void* CalculatorNode::GetNodeHandle() const {
    OperatorCalculator* op = Operator();
    return op ? op->Handle() : nullptr;
}

}  // namespace zvpipe
