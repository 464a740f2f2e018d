#include "plugins/ids/pipeline/InputStreamManager.h"

#include <algorithm>
#include <cstdio>

#include "plugins/ids/pipeline/CalculatorNode.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/TableUtil.h"

namespace zvpipe {
namespace {

// The packets' rank: a before b when a leaves after b.
const PacketPriorityLess kLess;

Timestamp DoneNow() {
    return Timestamp(Timestamp::Done().Value(), Timestamp::CurrentEpoch());
}

// The first queued packet satisfying the predicate in leave order: the one the queue would hand
// out first.
template <typename Pred>
int FirstInQueueOrder(const OrderedPackets& q, Pred pred) {
    for (size_t i = 0; i < q.size(); ++i)
        if (pred(q[i])) return static_cast<int>(i);
    return -1;
}

}  // namespace

void OrderedPackets::Grow() {
    std::vector<Packet> bigger(ring_.empty() ? 8 : ring_.size() * 2);
    for (size_t i = 0; i < size_; ++i) bigger[i] = std::move(ring_[Slot(i)]);
    ring_.swap(bigger);
    head_ = 0;
}

void OrderedPackets::Insert(Packet&& packet) {
    if (size_ == ring_.size()) Grow();
    // A packet that no queued one outranks (a restored head, say) goes to the front at once.
    if (size_ > 0 && kLess(front(), packet)) {
        head_ = (head_ + ring_.size() - 1) & (ring_.size() - 1);
        ring_[head_] = std::move(packet);
        ++size_;
        return;
    }
    size_t at = size_;
    while (at > 0 && kLess((*this)[at - 1], packet)) --at;
    for (size_t i = size_; i > at; --i) (*this)[i] = std::move((*this)[i - 1]);
    ++size_;
    (*this)[at] = std::move(packet);
}

Packet OrderedPackets::PopFront() {
    // The slot keeps a moved-from packet, which holds no payload.
    Packet p(std::move(ring_[head_]));
    head_ = (head_ + 1) & (ring_.size() - 1);
    --size_;
    return p;
}

Packet OrderedPackets::Take(size_t i) {
    if (i == 0) return PopFront();
    Packet p(std::move((*this)[i]));
    for (size_t k = i; k + 1 < size_; ++k) (*this)[k] = std::move((*this)[k + 1]);
    --size_;
    return p;
}

void OrderedPackets::clear() {
    for (size_t i = 0; i < size_; ++i) (*this)[i] = Packet();
    head_ = 0;
    size_ = 0;
}

std::vector<Packet> OrderedPackets::Copy() const {
    std::vector<Packet> out;
    out.reserve(size_);
    for (size_t i = 0; i < size_; ++i) out.push_back((*this)[i]);
    return out;
}

bool TimestampBefore(const Timestamp& a, const Timestamp& b) {
    if (a.epoch() == b.epoch()) return a.Value() < b.Value();
    return a.Value() > b.Value();
}

Status InputStreamManager::Initialize(const std::string& name, const PacketType* type,
                                      bool back_edge) {
    name_ = name;
    packet_type_ = type;
    back_edge_ = back_edge;
    PrepareForRun();
    return Status();
}

void InputStreamManager::PrepareForRun() {
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    queue_.clear();
    received_count_ = 0;
    bypassed_count_ = 0;
    discarded_count_ = 0;
    processed_count_ = 0;
    next_timestamp_bound_ = Timestamp(Timestamp::PreStream().Value(), Timestamp::CurrentEpoch());
    closed_ = false;
    Publish();
    reported_full_ = false;
    const std::string& x = node_name_.empty() ? name_ : node_name_;
    in_queue_trace_name_ = x + "_inQ_in";
    out_queue_trace_name_ = x + "_inQ_out";
    skipped_streams_.clear();
}

void InputStreamManager::SetNode(CalculatorNode* node) {
    camera_util_ = node ? node->GetCameraUtil() : nullptr;
}

void InputStreamManager::SetQueueSizeCallbacks(QueueSizeCallback full, QueueSizeCallback non_full) {
    full_callback_ = std::move(full);
    non_full_callback_ = std::move(non_full);
}

bool InputStreamManager::FullLocked() const {
    return max_queue_size_ != -1 &&
           queue_.size() >= static_cast<size_t>(static_cast<unsigned>(max_queue_size_));
}

void InputStreamManager::Push(Packet&& packet) {
    queue_.Insert(std::move(packet));
}

Packet InputStreamManager::PopFront() {
    return queue_.PopFront();
}

void InputStreamManager::Publish() {
    queued_.store(static_cast<int32_t>(queue_.size()), std::memory_order_release);
    finished_.store(next_timestamp_bound_.Value() == Timestamp::Done().Value(),
                    std::memory_order_release);
}

bool InputStreamManager::EmptyAndUnfinished() const {
    return queued_.load(std::memory_order_acquire) == 0 &&
           !finished_.load(std::memory_order_acquire);
}

int InputStreamManager::QueueSize() const {
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    return static_cast<int>(queue_.size());
}

int InputStreamManager::MaxQueueSize() const {
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    return max_queue_size_;
}

bool InputStreamManager::IsFull() const {
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    return FullLocked();
}

bool InputStreamManager::IsClosed() const {
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    return closed_;
}

Timestamp InputStreamManager::NextTimestampBound() const {
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    return next_timestamp_bound_;
}

Timestamp InputStreamManager::MinTimestampOrBound(bool* is_empty) const {
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    if (is_empty) *is_empty = queue_.empty();
    return queue_.empty() ? next_timestamp_bound_ : queue_.front().stamp();
}

void InputStreamManager::Close() {
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    if (closed_) return;
    next_timestamp_bound_ = DoneNow();
    closed_ = true;
    Publish();
}

void InputStreamManager::SetMaxQueueSize(int max_queue_size) {
    bool was_full, is_full;
    {
        std::lock_guard<AdaptiveMutex> lock(mutex_);
        was_full = FullLocked();
        max_queue_size_ = max_queue_size;
        is_full = FullLocked();
    }
    if (was_full && !is_full) {
        ZVPIPE_LOG(TRACE) << "Queue became non-full: " << name_;
        non_full_callback_(this, &reported_full_);
    } else if (!was_full && is_full) {
        ZVPIPE_LOG(TRACE) << "Queue became full: " << name_;
        full_callback_(this, &reported_full_);
    }
}

Status InputStreamManager::SetNextTimestampBound(Timestamp bound, bool* notify) {
    *notify = false;
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    if (closed_) return Status();
    ZVPIPE_LOG(TRACE) << "Set bound: " << bound.DebugString()
                      << " before next_timestamp_bound_:" << next_timestamp_bound_.DebugString();
    if (TimestampBefore(next_timestamp_bound_, bound)) {
        next_timestamp_bound_ = bound;
        if (queue_.empty()) *notify = true;
        Publish();
    }
    ZVPIPE_LOG(TRACE) << "After Set bound: " << bound.DebugString()
                      << " before next_timestamp_bound_:" << next_timestamp_bound_.DebugString();
    return Status();
}

bool InputStreamManager::AcceptsPacket(const Packet& packet, int stream_index) {
    if (!packet.HasPayload() || camera_util_ == nullptr) return true;
    skipped_streams_.clear();
    if (camera_util_->GetUnoperatedStreams(packet.camera_id(), &skipped_streams_) != 0) return true;
    return skipped_streams_.count(stream_index) == 0;
}

void InputStreamManager::UpdateBatchCount(uint64_t batch_id, int delta) {
    auto it = batch_counts_.find(batch_id);
    if (it == batch_counts_.end()) {
        batch_counts_.emplace(batch_id, delta);
        return;
    }
    it->second += delta;
    if (it->second == 0) batch_counts_.erase(it);
}

template <typename Take>
Status InputStreamManager::AddOrMovePacketsInternal(size_t count, Take take, bool* notify,
                                                    int stream_index, bool moving) {
    *notify = false;
    bool became_full = false, non_empty = false;
    {
        std::lock_guard<AdaptiveMutex> lock(mutex_);
        // Written only under the lock: a plain store, no locked add.
        received_count_.store(received_count_.load(std::memory_order_relaxed) + count,
                              std::memory_order_relaxed);
        if (closed_) {
            ZVPIPE_LOG(INFO) << " Name: " << name_ << " closed! discard:" << count << "frame";
            discarded_count_ += count;
            return Status();
        }
        const bool was_full = FullLocked();
        for (size_t i = 0; i < count; ++i) {
            Packet packet = take(i);
            if (stream_index == -1 || AcceptsPacket(packet, stream_index)) {
                packet.AddTracePoint(in_queue_trace_name_, static_cast<int32_t>(queue_.size()));
                ZVPIPE_LOG(TRACE) << "Input stream:" << name_
                                  << " has added packet at time: " << packet.stamp().DebugString();
                if (input_batch_) UpdateBatchCount(packet.batch_id(), +1);
                ZVPIPE_LOG(TRACE) << (moving ? " move to inque\n" : " copy to inque\n");
                Push(std::move(packet));
            } else {
                ZVPIPE_LOG(TRACE) << "Packet should be discarded!";
                ++discarded_count_;
            }
        }
        Publish();
        became_full = !was_full && FullLocked();
        if (queue_.size() > 1)
            ZVPIPE_LOG(TRACE) << "Queue size greater than 1: stream name: " << name_
                              << " queue_size: " << queue_.size();
        non_empty = !queue_.empty();
    }
    if (became_full) {
        ZVPIPE_LOG(TRACE) << "Queue became full: " << name_;
        full_callback_(this, &reported_full_);
    }
    *notify = non_empty;
    return Status();
}

Status InputStreamManager::AddPackets(const std::vector<Packet>& packets, bool* notify,
                                      int stream_index) {
    // The copy shares the payload, so its trace point lands in the same trace.
    return AddOrMovePacketsInternal(
        packets.size(), [&packets](size_t i) { return Packet(packets[i]); }, notify, stream_index,
        false);
}

Status InputStreamManager::MovePackets(std::vector<Packet>* packets, bool* notify,
                                       int stream_index) {
    return AddOrMovePacketsInternal(
        packets->size(), [packets](size_t i) { return Packet(std::move((*packets)[i])); }, notify,
        stream_index, true);
}

Packet InputStreamManager::PopPacketAtTimestamp(Timestamp timestamp, int* num_packets_dropped,
                                                bool* stream_is_done) {
    *num_packets_dropped = 0;
    bool taken = false;
    return PopWhere(
        [&timestamp](const Packet& p) { return p.stamp().Value() == timestamp.Value(); },
        stream_is_done, &taken);
}

template <typename Pred>
Packet InputStreamManager::PopWhere(Pred pred, bool* stream_is_done, bool* taken) {
    *stream_is_done = false;
    Packet result;
    bool became_non_full = false;
    {
        std::lock_guard<AdaptiveMutex> lock(mutex_);
        ZVPIPE_LOG(TRACE) << "Input stream " << name_ << " selecting at queue head";
        const bool was_full = FullLocked();
        // The head is the usual match (policies ask for the head's timestamp).
        const int at = FirstInQueueOrder(queue_, pred);
        *taken = at >= 0;
        if (at >= 0) {
            result = queue_.Take(static_cast<size_t>(at));
            result.AddTracePoint(out_queue_trace_name_, static_cast<int32_t>(queue_.size()));
            if (input_batch_) UpdateBatchCount(result.batch_id(), -1);
            ZVPIPE_LOG(TRACE) << "Input stream Pop a packet:" << name_ << " empty: " << 0
                              << " Current Size:" << queue_.size();
        } else {
            ZVPIPE_LOG(TRACE) << " que is empty: " << 1 << " and packet is empty!\n";
        }
        Publish();
        became_non_full =
            was_full && queue_.size() < static_cast<size_t>(static_cast<unsigned>(max_queue_size_));
        *stream_is_done =
            queue_.empty() && next_timestamp_bound_.Value() == Timestamp::Done().Value();
    }
    if (became_non_full) {
        ZVPIPE_LOG(TRACE) << "Queue became non-full: " << name_;
        non_full_callback_(this, &reported_full_);
    }
    return result;
}

Packet InputStreamManager::GetPacketAtTimestamp(Timestamp timestamp) const {
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    const int at = FirstInQueueOrder(
        queue_, [&timestamp](const Packet& p) { return p.stamp().Value() == timestamp.Value(); });
    return at >= 0 ? queue_[static_cast<size_t>(at)] : Packet();
}

Timestamp InputStreamManager::BatchTimestamp(uint64_t batch_id) const {
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    if (batch_counts_.find(batch_id) == batch_counts_.end()) return DoneNow();
    const int at =
        FirstInQueueOrder(queue_, [batch_id](const Packet& p) { return p.batch_id() == batch_id; });
    return at >= 0 ? queue_[static_cast<size_t>(at)].stamp() : DoneNow();
}

void InputStreamManager::PushQueueHead(Packet&& packet) {
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    ZVPIPE_LOG(TRACE) << "Input stream " << name_ << " selecting at queue head";
    Push(std::move(packet));
    Publish();
}

void InputStreamManager::RequeuePacket(const Packet& packet) {
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    Push(Packet(packet));
    if (input_batch_) UpdateBatchCount(packet.batch_id(), +1);
    Publish();
}

std::pair<bool, int> InputStreamManager::CheckBatchReady(const Packet& packet) const {
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    auto it = batch_counts_.find(packet.batch_id());
    if (it == batch_counts_.end()) {
        ZVPIPE_LOG(ERROR) << "this packet batch id were not been recorded!!";
        return {false, 0};
    }
    return {it->second == static_cast<int32_t>(packet.batch_num()), it->second};
}

Status InputStreamManager::FlushSomeCamera(const std::set<int32_t>& camera_ids) {
    std::vector<Packet> kept;
    kept.reserve(queue_.size());
    while (!queue_.empty()) {
        Packet p = PopFront();
        if (camera_ids.count(p.camera_id()) == 0) {
            kept.push_back(std::move(p));
            continue;
        }
        ZVPIPE_LOG(INFO) << name_ << " flush 1 frame of camera_id,discard: " << p.camera_id() << " "
                         << p.frame_id() << " timestamp:" << p.stamp().DebugString();
        ZVPIPE_LOG(INFO) << name_ << " erase end";
        ++discarded_count_;
        if (input_batch_) UpdateBatchCount(p.batch_id(), -1);
    }
    for (auto& p : kept) Push(std::move(p));
    return Status();
}

Status InputStreamManager::Flush(const FlushRequest& request) {
    bool became_non_full = false;
    {
        std::lock_guard<AdaptiveMutex> lock(mutex_);
        const bool was_full = FullLocked();
        if (request.discard) {
            if (!request.camera_ids.empty()) {
                FlushSomeCamera(request.camera_ids);
            } else {
                if (!queue_.empty()) {
                    char field[80];
                    std::snprintf(field, sizeof(field), "%-64s", name_.c_str());
                    ZVPIPE_LOG(INFO) << field << " flush " << queue_.size() << " packet.";
                    discarded_count_ += queue_.size();
                }
                queue_.clear();
                batch_counts_.clear();
                ZVPIPE_LOG(INFO) << name_ << "all discard ";
            }
        }
        Publish();
        became_non_full =
            was_full && queue_.size() < static_cast<size_t>(static_cast<unsigned>(max_queue_size_));
    }
    if (became_non_full) {
        ZVPIPE_LOG(INFO) << "Queue became non-full in FLUSH: " << name_;
        non_full_callback_(this, &reported_full_);
    }
    return Status();
}

void InputStreamManager::AddProcessed(uint64_t n) {
    processed_count_.fetch_add(n, std::memory_order_relaxed);
}
void InputStreamManager::AddBypassed(uint64_t n) {
    bypassed_count_.fetch_add(n, std::memory_order_relaxed);
}
void InputStreamManager::AddDiscarded(uint64_t n) {
    discarded_count_.fetch_add(n, std::memory_order_relaxed);
}

std::string InputStreamManager::Label(bool single_input) const {
    const std::string& x = node_name_.empty() ? name_ : node_name_;
    return single_input ? x : x + "_" + name_;
}

std::pair<std::string, std::vector<uint64_t>> InputStreamManager::PacketCounts(
    bool single_input) const {
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    return {Label(single_input),
            {received_count_.load(), bypassed_count_.load(), discarded_count_.load(),
             processed_count_.load()}};
}

std::string InputStreamManager::PrintRemainQueue(const std::string& output, int output_flag) const {
    std::vector<Packet> copy;
    {
        std::lock_guard<AdaptiveMutex> lock(mutex_);
        copy = queue_.Copy();
    }
    TableUtil table(output, output_flag);
    table.SetTitle("InputStreamManager " + name_ + " RemainQueInfo");
    table.SetHeader("id", "stream manager name", "camera_id", "frame_id", "timestamp", "batch_id",
                    "batch_num");
    for (size_t i = 0; i < copy.size(); ++i) {
        const Packet& p = copy[i];
        // A packet without an operator-IO payload shows -1 for the payload's fields.
        const bool io = p.ValidateAsType().ok();
        table.AddRow(static_cast<uint64_t>(i), name_, io ? p.Get().camera_id : -1,
                     io ? p.Get().frame_id : -1, p.stamp().Value(), p.batch_id(), p.batch_num());
    }
    return table.Print();
}

}  // namespace zvpipe
