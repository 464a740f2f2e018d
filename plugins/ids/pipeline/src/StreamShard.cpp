/*
 * Queues the packets that enter and leave a processing step. The input shard keeps a queue with a
 * done flag and counts the payload packets added and cleared, which PrintShardQueue shows. The
 * output shard checks a packet against the shared spec, queues it and moves the timestamp bound
 * past it; a refusal goes to the spec's error callback, not back to the caller. SetSpec has to run
 * before packets are added or a bound or offset is set, since those calls follow spec_ without
 * testing it.
 */
#include "plugins/ids/pipeline/StreamShard.h"

#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/TableUtil.h"

namespace zvpipe {

std::string TimestampText(const Timestamp& t) {
    if (t.Value() == Timestamp::Unset().Value()) return "Timestamp::Unset()";
    return t.DebugString();
}

namespace internal {
void ShardIdOutOfRange(bool below) {
    if (below) ZVPIPE_LOG_FATAL() << "Check failed: (BeginId())<=(id) ";
    ZVPIPE_LOG_FATAL() << "Check failed: (id)<(EndId()) ";
}
}  // namespace internal

void InputStreamShard::AddPacket(Packet&& value, bool is_done) {
    // The old is_done_ is tested here, so a packet that arrives together with is_done true is
    // still accepted and counted. After that a packet with a payload is fatal, while one without
    // still passes.
    if (is_done_ && value.HasPayload())
        ZVPIPE_LOG_FATAL() << "Check failed: !is_done_ || value.IsEmpty() ";
    if (!is_done_ && value.HasPayload()) add_count_.Add();
    packet_queue_.push_back(std::move(value));
    is_done_ = is_done;
}

// Takes the newest packet, while ClearFrontPacket drops the oldest. A take leaves clear_count_
// alone, so added minus cleared is not the queue length once this has been used.
Packet InputStreamShard::TakeLastPacket() {
    if (packet_queue_.empty()) return empty_packet_;
    Packet p(std::move(packet_queue_.back()));
    packet_queue_.pop_back();
    return p;
}

void InputStreamShard::ClearFrontPacket() {
    if (packet_queue_.empty()) return;
    if (packet_queue_.front().HasPayload()) clear_count_.Add();
    packet_queue_.pop_front();
}

const std::string& InputStreamShard::Name() const {
    return name_ ? *name_ : Status::EmptyString();
}

std::string InputStreamShard::PrintShardQueue(const std::string& output, int output_flag) const {
    TableUtil table(output, output_flag);
    table.SetTitle("InputStreamShard " + Name() + " ShardQueueInfo");
    table.SetHeader("id", "stream manager name", "add", "clear");
    table.AddRow(0, Name(), add_count_.get(), clear_count_.get());
    return table.Print();
}

void OutputStreamSpec::TriggerErrorCallback(const Status& status) const {
    if (!error_callback) ZVPIPE_LOG_FATAL() << "Check failed: error_callback ";
    error_callback(status);
}

void OutputStreamShard::SetSpec(OutputStreamSpec* spec) {
    if (!spec) ZVPIPE_LOG_FATAL() << "Check failed: output_stream_spec ";
    spec_ = spec;
}

void OutputStreamShard::ClearQueue() {
    if (output_queue_.empty()) return;
    // A packet delivered by move holds nothing any more; the others let their payload go here.
    // Whatever else a spent node holds is overwritten when it is reused.
    for (Packet& p : output_queue_)
        if (p.HasPayload()) p = Packet();
    // Splicing relinks the nodes without allocating. After a round of five packets AddPacket finds
    // at least five spare nodes to refill before it has to create one.
    spare_.splice(spare_.end(), output_queue_);
}

void OutputStreamShard::Reset(Timestamp next_timestamp_bound, bool closed) {
    ClearQueue();
    closed_ = closed;
    next_timestamp_bound_ = next_timestamp_bound;
}

// Looks only at what is queued now: after ClearQueue the answer is Timestamp(0, 0) again, whatever
// was added before.
Timestamp OutputStreamShard::LastAddedPacketTimestamp() const {
    return output_queue_.empty() ? Timestamp(0, 0) : output_queue_.back().stamp();
}

// The first failure decides the message: closed, empty, bad timestamp, then type. The type test
// keeps the inner status code and is skipped when the spec names no type.
Status OutputStreamShard::CheckAdd(const Packet& packet) const {
    const std::string& name = spec_->name;
    if (closed_)
        return Status(kFailedPrecondition, "Packet sent to closed stream \"" + name + "\".");
    if (packet.IsEmpty())
        return Status(kInvalidArgument, "Empty packet sent to stream \"" + name + "\".");
    if (!packet.stamp().IsAllowedInStream())
        return Status(kInvalidArgument,
                      "In stream \"" + name +
                          "\", timestamp not specified or set to illegal value: " +
                          TimestampText(packet.stamp()));
    if (spec_->packet_type) {
        const Status st = spec_->packet_type->CheckPacket(packet);
        if (!st.ok())
            return Status(st.code(), "Packet type mismatch on calculator outputting to stream \"" +
                                         name + "\": " + st.message());
    }
    return Status();
}

void OutputStreamShard::Added(const Timestamp& t) {
    next_timestamp_bound_ = t.NextAllowedInStream();
}

void OutputStreamShard::AddPacket(const Packet& packet) {
    AddPacket(Packet(packet));
}

void OutputStreamShard::AddPacket(Packet&& packet) {
    const Status st = CheckAdd(packet);
    if (!st.ok()) {
        spec_->TriggerErrorCallback(st);
        return;
    }
    // Read before the moves below, which may leave packet without its stamp.
    const Timestamp t = packet.stamp();
    if (!spare_.empty()) {
        spare_.front() = std::move(packet);
        output_queue_.splice(output_queue_.end(), spare_, spare_.begin());
    } else {
        output_queue_.push_back(std::move(packet));
    }
    Added(t);
}

void OutputStreamShard::SetNextTimestampBound(Timestamp bound) {
    const int64_t v = bound.Value();
    if (v == Timestamp::Done().Value() || v == Timestamp::Unset().Value() ||
        v == Timestamp::Unstarted().Value()) {
        spec_->TriggerErrorCallback(
            Status(kInvalidArgument,
                   "In stream \"" + spec_->name +
                       "\", timestamp bound set to illegal value: " + TimestampText(bound)));
        return;
    }
    next_timestamp_bound_ = bound;
}

// Writes the bound directly because SetNextTimestampBound refuses the Done value. From here
// CheckAdd refuses packets until Reset opens the shard again.
void OutputStreamShard::Close() {
    closed_ = true;
    next_timestamp_bound_ = Timestamp(Timestamp::Done().Value(), Timestamp::CurrentEpoch());
}

void OutputStreamShard::SetOffset(int64_t offset) {
    if (spec_->locked_intro_data) {
        spec_->TriggerErrorCallback(Status(
            kFailedPrecondition,
            "SetOffset must be called from Calculator::Open(). Stream: \"" + spec_->name + "\"."));
        return;
    }
    spec_->offset_enabled = true;
    spec_->offset = offset;
}

}  // namespace zvpipe
