/*
 * Carries the packets a node has produced to the input streams that read them. A handler holds one
 * manager per output stream, and each manager holds a list of mirrors, the downstream inputs fed
 * by that stream. Around one invocation, PrepareOutputs loads every shard with its stream's bound
 * and closed flag, and PostProcess later sends the packets queued in the shards to the mirrors.
 * BindOutputStreamManagers has to run before anything that reaches a manager, as the slots are
 * null until then. The bound and writes to closed_ are guarded by stream_mutex_; the mirror list
 * has no lock.
 */
#include "plugins/ids/pipeline/OutputStreamManager.h"

#include "plugins/ids/pipeline/InputStreamHandler.h"
#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {
namespace {

Timestamp DoneNow() {
    return Timestamp(Timestamp::Done().Value(), Timestamp::CurrentEpoch());
}

// One mutex for the whole process, so all managers that draw unique timestamps queue up behind the
// same lock.
std::mutex& RestampMutex() {
    static std::mutex m;
    return m;
}

// A set whose timestamps compare by value alone for membership, in the epoch-aware order.
bool SameValueHeld(const std::set<Timestamp, TimestampOrder>& set, const Timestamp& t) {
    // A plain scan, because the set's own lookup would go by TimestampOrder and not by the value
    // alone.
    for (const auto& e : set)
        if (e.Value() == t.Value()) return true;
    return false;
}

}  // namespace

Status OutputStreamManager::Initialize(const std::string& name, const PacketType* packet_type) {
    spec_.name = name;
    spec_.packet_type = packet_type;
    PrepareForRun(nullptr);
    return Status();
}

void OutputStreamManager::PrepareForRun(std::function<void(const Status&)> error_callback) {
    spec_.error_callback = std::move(error_callback);
    spec_.locked_intro_data = false;
    spec_.offset_enabled = false;
    spec_.header = Packet();
    std::lock_guard<AdaptiveMutex> lock(stream_mutex_);
    closed_ = false;
}

// The handler is kept as a raw pointer and is not owned here. Deliver and Close walk mirrors_
// without a lock, so mirrors have to be added before packets flow.
void OutputStreamManager::AddMirror(InputStreamHandler* handler, int32_t id, int32_t flat_index) {
    if (!handler) ZVPIPE_LOG_FATAL() << "Check failed: input_stream_handler ";
    mirrors_.push_back({handler, id, flat_index});
}

void OutputStreamManager::SetMaxQueueSize(int max_queue_size) {
    for (const Mirror& m : mirrors_) m.input_stream_handler->SetQueueSize(m.id, max_queue_size);
}

bool OutputStreamManager::IsClosed() const {
    return closed_.load(std::memory_order_acquire);
}

Timestamp OutputStreamManager::NextTimestampBound() const {
    std::lock_guard<AdaptiveMutex> lock(stream_mutex_);
    return next_timestamp_bound_;
}

void OutputStreamManager::Close() {
    {
        std::lock_guard<AdaptiveMutex> lock(stream_mutex_);
        // A repeated call stops here, so the mirrors are told of the end once until PrepareForRun
        // opens the stream again.
        if (closed_) return;
        next_timestamp_bound_ = DoneNow();
        closed_ = true;
    }
    // Done after stream_mutex_ is let go, so no handler code runs while this stream's lock is
    // held.
    for (const Mirror& m : mirrors_) m.input_stream_handler->SetNextTimestampBound(m.id, DoneNow());
}

void OutputStreamManager::PrepareShard(OutputStreamShard* shard) {
    // Bound and closed flag are read under one lock; the shard cannot get the Done bound together
    // with a flag that still says open.
    std::lock_guard<AdaptiveMutex> lock(stream_mutex_);
    shard->Reset(next_timestamp_bound_, closed_);
}

Timestamp OutputStreamManager::ComputeOutputBound(const OutputStreamShard&, Timestamp) const {
    return Timestamp(0, 0);
}

void OutputStreamManager::Deliver(OutputStreamShard* shard) {
    // Per thread, so producers on several threads (graph inputs) never share it, and a warm thread
    // allocates nothing here.
    thread_local std::vector<Packet> scratch_;
    std::list<Packet>& queue = shard->OutputQueue();
    // Every mirror but the last gets copies and the last one gets the originals, which saves one
    // round of copying. With 3 mirrors and 2 queued packets that is 4 copies and 2 moves.
    // Afterwards the queue holds moved-from packets, so the caller must clear it. Without mirrors
    // nothing is sent.
    for (size_t idx = 0; idx < mirrors_.size() && !queue.empty(); ++idx) {
        const Mirror& m = mirrors_[idx];
        scratch_.clear();
        const bool last = idx + 1 == mirrors_.size();
        for (Packet& p : queue) scratch_.push_back(last ? Packet(std::move(p)) : Packet(p));
        if (last) {
            m.input_stream_handler->MovePackets(m.id, &scratch_, m.flat_index);
        } else {
            m.input_stream_handler->AddPackets(m.id, scratch_, m.flat_index);
        }
        // Drops the packets now; otherwise this thread's buffer would keep their payloads alive
        // until its next delivery.
        scratch_.clear();
        if (last) break;
    }
}

void OutputStreamManager::PropagateUpdatesToMirrors(Timestamp next_timestamp_bound,
                                                    OutputStreamShard* shard) {
    if (!shard) ZVPIPE_LOG_FATAL() << "Check failed: output_stream_shard ";
    {
        std::lock_guard<AdaptiveMutex> lock(stream_mutex_);
        next_timestamp_bound_ = next_timestamp_bound;
    }
    ZVPIPE_LOG(TRACE) << "Output stream: " << spec_.name
                      << " queue size: " << shard->OutputQueue().size();
    ZVPIPE_LOG(TRACE) << "Output stream: " << spec_.name
                      << " next timestamp: " << TimestampText(next_timestamp_bound);
    if (unique_timestamps_) {
        // Held across both drawing and delivery. If it covered the drawing alone, one thread could
        // draw its timestamps first and deliver them second, and a mirror fed by both would see
        // them out of order.
        std::lock_guard<std::mutex> restamp(RestampMutex());
        bool shared_drawn = false;
        Timestamp shared(Timestamp::Unset().Value(), Timestamp::CurrentEpoch());
        for (Packet& p : shard->OutputQueue()) {
            Timestamp t;
            // Packets of a real batch share one timestamp per call, drawn when the first of them
            // turns up. A queue with two packets of batch_num 2 and one packet with batch_id 0
            // draws two: one for the pair, one for the single packet. A batch_num of 1 counts as
            // single.
            if (p.batch_id() != 0 && p.batch_num() > 1) {
                if (!shared_drawn) {
                    shared = Timestamp::NextUnique();
                    shared_drawn = true;
                }
                t = shared;
            } else {
                t = Timestamp::NextUnique();
            }
            // WithTimestamp copies the packet but shares its payload, so restamping does not touch
            // the data.
            p = p.WithTimestamp(t.Value(), t.epoch());
        }
        Deliver(shard);
    } else {
        Deliver(shard);
    }
    ZVPIPE_LOG(TRACE) << " Clear OutputStreamShard Start";
    // Needed even when nothing was delivered, or the same entries would go out again with the next
    // propagation.
    shard->ClearQueue();
    ZVPIPE_LOG(TRACE) << " Clear OutputStreamShard End";
}

// Skips the shard and the restamping: the packet reaches each mirror with the timestamp it came
// with, and the stored bound stays as it is.
void OutputStreamManager::ForwardPacketToMirrors(const Packet& packet) {
    std::vector<Packet> list{packet};
    for (const Mirror& m : mirrors_) m.input_stream_handler->AddPackets(m.id, list, m.flat_index);
}

// The size is read through the member tag_map_, since the parameter has been moved from by then.
// This needs tag_map_ to be declared before output_stream_managers_.
OutputStreamHandler::OutputStreamHandler(std::shared_ptr<tool::TagMap> tag_map,
                                         CalculatorContextManager* context_manager,
                                         const ZvPipeOptions& options,
                                         bool calculator_run_in_parallel)
    : tag_map_(std::move(tag_map)),
      output_stream_managers_(static_cast<size_t>(tag_map_->NumEntries()), nullptr),
      calculator_context_manager_(context_manager),
      calculator_run_in_parallel_(calculator_run_in_parallel) {
    if (!calculator_context_manager_)
        ZVPIPE_LOG_FATAL() << "Check failed: calculator_context_manager_ ";
    options_.CopyFrom(options);
}

OutputStreamManager* OutputStreamHandler::Manager(int32_t id) const {
    if (id < 0) ZVPIPE_LOG_FATAL() << "Check failed: (BeginId())<=(id) ";
    if (id >= NumOutputStreams()) ZVPIPE_LOG_FATAL() << "Check failed: (id)<(EndId()) ";
    return output_stream_managers_[static_cast<size_t>(id)];
}

// Expects an array with at least one manager per stream, where stream i uses managers + i. The
// array stays with the caller and must outlive this handler.
Status OutputStreamHandler::BindOutputStreamManagers(OutputStreamManager* managers) {
    for (size_t i = 0; i < output_stream_managers_.size(); ++i)
        output_stream_managers_[i] = managers + i;
    return Status();
}

void OutputStreamHandler::SetProducerNode(CalculatorNode* node) {
    for (auto* m : output_stream_managers_) m->SetProducerNode(node);
}

void OutputStreamHandler::SetNodeTypeName(const std::string& name) {
    for (auto* m : output_stream_managers_) m->SetNodeTypeName(name);
}

void OutputStreamHandler::EnableUniqueTimestamps(bool flag) {
    for (auto* m : output_stream_managers_) m->EnableUniqueTimestamps(flag);
}

void OutputStreamHandler::PrepareForRun(const std::function<void(const Status&)>& error_callback) {
    for (auto* m : output_stream_managers_) m->PrepareForRun(error_callback);
    std::lock_guard<std::mutex> lock(timestamp_mutex_);
    completed_timestamps_.clear();
    task_timestamp_bound_ = Timestamp(0, 0);
    propagation_state_ = kIdle;
}

Status OutputStreamHandler::SetupOutputShards(OutputStreamShardSet* output_shards) {
    if (!output_shards) ZVPIPE_LOG_FATAL() << "Check failed: output_shards ";
    for (int32_t id = 0; id < NumOutputStreams(); ++id)
        output_shards->Get(id).SetSpec(Manager(id)->Spec());
    return Status();
}

void OutputStreamHandler::Open(OutputStreamShardSet* output_shards) {
    if (!output_shards) ZVPIPE_LOG_FATAL() << "Check failed: output_shards ";
}

void OutputStreamHandler::PrepareOutputs(Timestamp, OutputStreamShardSet* output_shards) {
    if (!output_shards) ZVPIPE_LOG_FATAL() << "Check failed: output_shards ";
    for (int32_t id = 0; id < NumOutputStreams(); ++id)
        Manager(id)->PrepareShard(&output_shards->Get(id));
}

void OutputStreamHandler::PropagateOutputPackets(Timestamp input_timestamp,
                                                 OutputStreamShardSet* output_shards) {
    if (!output_shards) ZVPIPE_LOG_FATAL() << "Check failed: output_shards ";
    for (int32_t id = 0; id < NumOutputStreams(); ++id) {
        OutputStreamManager* m = Manager(id);
        // A closed stream takes no more packets, so its shard is passed over.
        if (m->IsClosed()) continue;
        OutputStreamShard& shard = output_shards->Get(id);
        m->PropagateUpdatesToMirrors(m->ComputeOutputBound(shard, input_timestamp), &shard);
        // The manager is closed after the propagation, so packets queued before the shard was
        // closed still arrive ahead of the Done bound.
        if (shard.IsClosed()) m->Close();
    }
}

void OutputStreamHandler::PostProcess(Timestamp input_timestamp) {
    if (!calculator_run_in_parallel_) {
        PropagateOutputPackets(
            input_timestamp,
            &calculator_context_manager_->GetDefaultCalculatorContext()->Outputs());
        return;
    }
    ZVPIPE_LOG(ERROR) << "Don't Support parallel of same node!\n";
    std::unique_lock<std::mutex> lock(timestamp_mutex_);
    if (!SameValueHeld(completed_timestamps_, input_timestamp))
        completed_timestamps_.insert(input_timestamp);
    // Just the idle state enters PropagationLoop. While a propagation is under way the state is
    // switched to pending, so no second loop starts beside it.
    if (propagation_state_ == kPropagatingBound) {
        propagation_state_ = kPropagationPending;
    } else if (propagation_state_ == kIdle) {
        PropagationLoop(lock);
    }
}

void OutputStreamHandler::UpdateTaskTimestampBound(Timestamp timestamp) {
    if (!calculator_run_in_parallel_) return;
    std::unique_lock<std::mutex> lock(timestamp_mutex_);
    if (timestamp.Value() == task_timestamp_bound_.Value()) return;
    // Within one epoch the larger value is later. Across epochs the smaller value counts as later,
    // as values start low again: from 900 in epoch 1, a step to 5 in epoch 2 is accepted. An equal
    // value was already dropped above, and a step backwards is fatal.
    const bool after = timestamp.epoch() == task_timestamp_bound_.epoch()
                           ? timestamp.Value() > task_timestamp_bound_.Value()
                           : timestamp.Value() < task_timestamp_bound_.Value();
    if (!after) ZVPIPE_LOG_FATAL() << "Check failed: (timestamp)>(task_timestamp_bound_) ";
    task_timestamp_bound_ = timestamp;
    if (propagation_state_ == kPropagatingBound) {
        propagation_state_ = kPropagationPending;
    } else if (propagation_state_ == kIdle) {
        PropagationLoop(lock);
    }
}

void OutputStreamHandler::Close(OutputStreamShardSet* output_shards) {
    for (int32_t id = 0; id < NumOutputStreams(); ++id) {
        // With shards given, what is still queued goes out before the stream closes; with null the
        // stream is closed straight away.
        if (output_shards)
            Manager(id)->PropagateUpdatesToMirrors(DoneNow(), &output_shards->Get(id));
        Manager(id)->Close();
    }
}

void OutputStreamHandler::ForwardPacket(const Packet& packet) {
    for (int32_t id = 0; id < NumOutputStreams(); ++id)
        if (!Manager(id)->IsClosed()) Manager(id)->ForwardPacketToMirrors(packet);
}

// Gives an empty string when there are no outputs or the managers are not bound yet.
std::string OutputStreamHandler::FirstOutputName() const {
    return output_stream_managers_.empty() || !output_stream_managers_[0]
               ? std::string()
               : output_stream_managers_[0]->Name();
}

}  // namespace zvpipe
