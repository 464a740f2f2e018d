#include "plugins/ids/pipeline/InputStreamHandler.h"

#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {
namespace {
Timestamp DoneNow() {
    return Timestamp(Timestamp::Done().Value(), Timestamp::CurrentEpoch());
}
}  // namespace

InputStreamHandler::InputStreamHandler(std::shared_ptr<tool::TagMap> tag_map,
                                       CalculatorContextManager* context_manager,
                                       const ZvPipeOptions& options,
                                       bool calculator_run_in_parallel)
    : tag_map_(std::move(tag_map)),
      input_stream_managers_(static_cast<size_t>(tag_map_->NumEntries()), nullptr),
      calculator_context_manager_(context_manager),
      calculator_run_in_parallel_(calculator_run_in_parallel) {
    options_.CopyFrom(options);
}

InputStreamManager* InputStreamHandler::Manager(int32_t id) const {
    if (id < 0) ZVPIPE_LOG_FATAL() << "Check failed: (BeginId())<=(id) ";
    if (id >= NumInputStreams()) ZVPIPE_LOG_FATAL() << "Check failed: (id)<(EndId()) ";
    return input_stream_managers_[static_cast<size_t>(id)];
}

Status InputStreamHandler::InitializeInputStreamManagers(InputStreamManager* flat) {
    for (size_t i = 0; i < input_stream_managers_.size(); ++i) input_stream_managers_[i] = flat + i;
    return Status();
}

Status InputStreamHandler::SetupInputShards(InputStreamShardSet* input_shards) {
    ZVPIPE_RET_CHECK(input_shards);
    for (int32_t id = 0; id < NumInputStreams(); ++id)
        input_shards->Get(id).SetName(&Manager(id)->Name());
    return Status();
}

void InputStreamHandler::SetQueueSizeCallbacks(InputStreamManager::QueueSizeCallback full,
                                               InputStreamManager::QueueSizeCallback non_full) {
    for (auto* m : input_stream_managers_) m->SetQueueSizeCallbacks(full, non_full);
}

void InputStreamHandler::SetQueueSizes(int max_queue_size) {
    for (auto* m : input_stream_managers_) m->SetMaxQueueSize(max_queue_size);
}

void InputStreamHandler::SetQueueSize(int32_t id, int max_queue_size) {
    Manager(id)->SetMaxQueueSize(max_queue_size);
}

void InputStreamHandler::PrepareForRun(std::function<void()> headers_ready,
                                       std::function<void()> notification,
                                       std::function<void(CalculatorContext*)> schedule,
                                       std::function<void(Status)> error) {
    PrepareForRun(
        std::move(headers_ready), std::move(notification), std::move(schedule), std::move(error),
        [](const Packet&, InputStreamManager::PacketAction&) { return Status(); },
        [](const Packet&) {});
}

void InputStreamHandler::PrepareForRun(std::function<void()> headers_ready,
                                       std::function<void()> notification,
                                       std::function<void(CalculatorContext*)> schedule,
                                       std::function<void(Status)> error,
                                       PacketActionCallback packet_action, PacketCallback packet) {
    headers_ready_callback_ = std::move(headers_ready);
    notification_ = std::move(notification);
    schedule_callback_ = std::move(schedule);
    error_callback_ = std::move(error);
    for (auto* m : input_stream_managers_) m->PrepareForRun();
    packet_action_callback_ = std::move(packet_action);
    packet_callback_ = std::move(packet);
    close_scheduled_ = false;
    reported_batch_error_.clear();
    ResetCounters();
}

void InputStreamHandler::SetNodeName(const std::string& name) {
    node_name_ = name;
    for (auto* m : input_stream_managers_) m->SetNodeName(name);
}

void InputStreamHandler::SetInputBatch(bool input_batch) {
    input_batch_ = input_batch;
    if (input_batch)
        for (auto* m : input_stream_managers_) m->SetInputBatch(true);
}

void InputStreamHandler::SetNode(CalculatorNode* node) {
    for (auto* m : input_stream_managers_) m->SetNode(node);
}

void InputStreamHandler::AddPackets(int32_t id, const std::vector<Packet>& packets,
                                    int stream_index) {
    bool notify = false;
    Manager(id)->AddPackets(packets, &notify, stream_index);
    if (notify) notification_();
}

void InputStreamHandler::MovePackets(int32_t id, std::vector<Packet>* packets, int stream_index) {
    bool notify = false;
    Manager(id)->MovePackets(packets, &notify, stream_index);
    if (notify) notification_();
}

void InputStreamHandler::SetNextTimestampBound(int32_t id, Timestamp bound) {
    bool notify = false;
    Manager(id)->SetNextTimestampBound(bound, &notify);
    if (notify) notification_();
}

void InputStreamHandler::ReportBatchError(const std::string& check, const std::string& message,
                                          int size) {
    const std::string text = check + message + " batch_size: " + std::to_string(size);
    // Once per distinct violation: the sizes are re-read on every scheduling pass.
    if (text == reported_batch_error_) return;
    reported_batch_error_ = text;
    ZVPIPE_LOG(ERROR) << node_name_ << text;
    if (error_callback_) error_callback_(Status(kInvalidArgument, node_name_ + ": " + text));
}

bool InputStreamHandler::SetMinBatchSize(int batch_size) {
    // 1 is the default of every operator record and, with batches of at most one, means the same
    // as 0: a parallel node with default frame sizes runs.
    if (calculator_run_in_parallel_ && batch_size != 0 && batch_size != 1) {
        ReportBatchError("Check failed: !calculator_run_in_parallel_ || batch_size == 0 ",
                         "MinBatching cannot be combined with parallel execution.", batch_size);
        return false;
    }
    if (batch_size < 0) {
        ReportBatchError("Check failed: (batch_size)>=(0) ",
                         "Min Batch size has to be greater than or equal to 0.", batch_size);
        return false;
    }
    min_batch_size_ = batch_size;
    return true;
}

bool InputStreamHandler::SetMaxBatchSize(int batch_size) {
    if (calculator_run_in_parallel_ && batch_size != 1) {
        ReportBatchError("Check failed: !calculator_run_in_parallel_ || batch_size == 1 ",
                         "Batching cannot be combined with parallel execution.", batch_size);
        return false;
    }
    if (batch_size < 1) {
        ReportBatchError("Check failed: (batch_size)>=(1) ",
                         "Batch size has to be greater than or equal to 1.", batch_size);
        return false;
    }
    max_batch_size_ = batch_size;
    return true;
}

void InputStreamHandler::Schedule(CalculatorContext* ctx, int* invocations) {
    PrepareSchedule();
    schedule_callback_(ctx);
    ++counters_.schedule_count;
    ++*invocations;
}

bool InputStreamHandler::ScheduleInvocations(int max_allowance, Timestamp* input_bound) {
    *input_bound = Timestamp(0, 0);
    Timestamp input_timestamp = DoneNow();
    if (NumInputStreams() == 0) {
        {
            std::lock_guard<AdaptiveMutex> lock(mutex_);
            ++counters_.callback_count;
        }
        schedule_callback_(calculator_context_manager_->GetDefaultCalculatorContext());
        return true;
    }
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    ++counters_.callback_count;
    if (max_allowance < 1) return false;
    bool pending = false;
    int invocations = 0;
    while (invocations < max_allowance) {
        const NodeReadiness readiness = GetNodeReadiness(&input_timestamp);
        switch (readiness) {
            case NodeReadiness::kNotReady:
                ++counters_.not_ready_count;
                break;
            case NodeReadiness::kReady:
                ++counters_.ready_count;
                break;
            case NodeReadiness::kReadyForClose:
                ++counters_.close_count;
                break;
            default:
                break;
        }
        {
            // The sizes are read again on every pass; a size that did not change needs no check.
            const auto& op =
                calculator_context_manager_->GetDefaultCalculatorContext()->GetOperatorOptions();
            if (op->min_frame_size != min_batch_size_) SetMinBatchSize(op->min_frame_size);
            if (op->frame_size != max_batch_size_) SetMaxBatchSize(op->frame_size);
            counters_.min_frame_size = min_batch_size_;
            counters_.max_frame_size = max_batch_size_;
        }
        ZVPIPE_LOG(TRACE) << DebugStreamNames() << "max_framesize: " << max_batch_size_
                          << "min_framesize: " << min_batch_size_
                          << " NodeReadiness: " << static_cast<int>(readiness);
        if (readiness == NodeReadiness::kNotReady) {
            if (!pending) break;
            CalculatorContext* ctx =
                calculator_context_manager_->PrepareCalculatorContext(input_timestamp);
            const int n = static_cast<int>(ctx->NumberOfTimestamps());
            ZVPIPE_LOG(TRACE) << DebugStreamNames() << "number_of_context_timestamps: " << n
                              << "min_framesize: " << min_batch_size_;
            if (n < min_batch_size_) {
                for (int i = 0; i < n; ++i) {
                    RestoreInputSet(&ctx->Inputs());
                    PopInputTimestampFromContext(ctx);
                }
                break;
            }
            if (n == 0) break;  // nothing gathered: no empty invocation
            Schedule(ctx, &invocations);
            pending = false;
            continue;
        }
        if (readiness == NodeReadiness::kReady) {
            CalculatorContext* ctx =
                calculator_context_manager_->PrepareCalculatorContext(input_timestamp);
            CalculatorContextManager::PushInputTimestampToContext(ctx, input_timestamp);
            bool filled = false, popped = false, complete = false;
            FillInputSet(input_timestamp, &ctx->Inputs(), &filled, &popped, &complete);
            const size_t held = ctx->NumberOfTimestamps();
            // A context handed to the scheduler is no longer being gathered: pending is cleared,
            // so a following not-ready pass cannot hand the same context over a second time.
            if (complete && filled) {
                ZVPIPE_LOG(TRACE) << DebugStreamNames() << " start schedule...\n";
                Schedule(ctx, &invocations);
                pending = false;
            } else if (complete) {
                PopInputTimestampFromContext(ctx);
                if (ctx->NumberOfTimestamps() == 0) break;
                Schedule(ctx, &invocations);
                pending = false;
            } else if (popped && filled) {
                ++counters_.wait_count;
                const int n = static_cast<int>(held);
                ZVPIPE_LOG(TRACE) << DebugStreamNames()
                                  << " wait schedule, number_of_context_timestamps :" << n;
                pending = true;
                if (n >= min_batch_size_ && n == max_batch_size_) {
                    Schedule(ctx, &invocations);
                    pending = false;
                }
            } else if (popped) {
                if (held != 1) pending = true;
                PopInputTimestampFromContext(ctx);
            } else {
                if (held != 1) pending = true;
                PopInputTimestampFromContext(ctx);
                if (ctx->NumberOfTimestamps() == 0) break;
                Schedule(ctx, &invocations);
                pending = false;
            }
            continue;
        }
        if (readiness != NodeReadiness::kReadyForClose)
            ZVPIPE_LOG_FATAL() << "Check failed: node_readiness == NodeReadiness::kReadyForClose ";
        if (calculator_context_manager_->HasActiveContexts() || close_scheduled_) break;
        CalculatorContext* ctx = calculator_context_manager_->GetDefaultCalculatorContext();
        CalculatorContextManager::PushInputTimestampToContext(ctx, DoneNow());
        Schedule(ctx, &invocations);
        close_scheduled_ = true;
        break;
    }
    return invocations > 0;
}

void InputStreamHandler::PopInputTimestampFromContext(CalculatorContext* ctx) {
    CalculatorContextManager::PopInputTimestampFromContext(ctx);
}

void InputStreamHandler::ClearCurrentInputs(CalculatorContext* ctx) {
    if (!ctx) ZVPIPE_LOG_FATAL() << "Check failed: calculator_context ";
    ctx->ClearInputTimestamp();
    for (auto& shard : ctx->Inputs()) shard.ClearFrontPacket();
}

void InputStreamHandler::CloseInputStreams() {
    for (auto* m : input_stream_managers_) m->Close();
}

Status InputStreamHandler::Flush(const FlushRequest& request) {
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    for (auto* m : input_stream_managers_) ZVPIPE_RETURN_IF_ERROR(m->Flush(request));
    return Status();
}

std::string InputStreamHandler::DebugStreamNames() const {
    const auto& names = tag_map_->flat_names();
    if (names.empty()) return "no input streams";
    if (names.size() == 1) return "input stream: <" + names[0] + ">";
    return "input streams: <" + StrJoin(names, ",") + ">";
}

std::vector<std::pair<std::string, std::vector<uint64_t>>> InputStreamHandler::QueueSizeInfo()
    const {
    std::vector<std::pair<std::string, std::vector<uint64_t>>> out;
    const bool single = input_stream_managers_.size() == 1;
    for (auto* m : input_stream_managers_) {
        const uint64_t packed =
            (static_cast<uint64_t>(static_cast<uint32_t>(m->QueueSize())) << 32) |
            static_cast<uint32_t>(m->MaxQueueSize());
        out.emplace_back(m->PacketCounts(single).first, std::vector<uint64_t>{packed});
    }
    return out;
}

std::vector<std::pair<std::string, std::vector<uint64_t>>> InputStreamHandler::PacketCountInfo()
    const {
    std::vector<std::pair<std::string, std::vector<uint64_t>>> out;
    const bool single = input_stream_managers_.size() == 1;
    for (auto* m : input_stream_managers_) out.push_back(m->PacketCounts(single));
    return out;
}

void InputStreamHandler::PrintRemainQueue(const std::string& output, int output_flag) const {
    for (auto* m : input_stream_managers_) m->PrintRemainQueue(output, output_flag);
}

void InputStreamHandler::PrintShardQueue(const std::string& output, int output_flag) {
    // The default context: preparing one would start an invocation of a parallel node.
    CalculatorContext* ctx = calculator_context_manager_->GetDefaultCalculatorContext();
    if (!ctx) return;
    for (auto& shard : ctx->Inputs()) shard.PrintShardQueue(output, output_flag);
}

ScheduleCounters InputStreamHandler::Counters() const {
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    return counters_;
}

void InputStreamHandler::ResetCounters() {
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    counters_ = ScheduleCounters();
    counters_.max_frame_size = max_batch_size_;
    counters_.min_frame_size = min_batch_size_;
}

}  // namespace zvpipe
