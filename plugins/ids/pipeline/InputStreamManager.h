// The packets that arrived on one input stream of a node and wait for an invocation: a heap in the
// packets' leave order, the stream's bound and closed state, an optional queue limit with full /
// non-full reports (the graph throttles the stream's sources with them), the camera filter, batch
// counts and flushing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plugins/ids/pipeline/AdaptiveMutex.h"
#include "plugins/ids/pipeline/Packet.h"
#include "plugins/ids/pipeline/PacketType.h"
#include "plugins/ids/pipeline/Status.h"
#include "plugins/ids/pipeline/Timestamp.h"
#include "plugins/ids/pipeline/ZvpipeUtil.h"

namespace zvpipe {

class CalculatorNode;

struct FlushRequest {
    bool discard = false;
    std::set<int32_t> camera_ids;  // empty: every camera
};

// The waiting packets of one input in leave order (the front leaves first), on a ring that grows
// and never shrinks: packets mostly arrive in order, so an arrival is a step at the back and a
// departure one at the front, where a heap would sift every departure through the whole queue.
class OrderedPackets {
public:
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    const Packet& operator[](size_t i) const { return ring_[Slot(i)]; }
    Packet& operator[](size_t i) { return ring_[Slot(i)]; }
    const Packet& front() const { return ring_[head_]; }
    // Behind every packet it does not rank above, so packets of equal rank leave as they came.
    void Insert(Packet&& packet);
    Packet PopFront();
    Packet Take(size_t i);
    void clear();
    std::vector<Packet> Copy() const;

private:
    size_t Slot(size_t i) const { return (head_ + i) & (ring_.size() - 1); }
    void Grow();

    std::vector<Packet> ring_;  // a power of two long
    size_t head_ = 0;
    size_t size_ = 0;
};

class InputStreamManager {
public:
    using QueueSizeCallback = std::function<void(InputStreamManager*, bool*)>;
    enum PacketAction : int32_t { kProcess = 0, kDiscard = 1, kBypass = 2 };

    InputStreamManager() = default;
    InputStreamManager(const InputStreamManager&) = delete;
    InputStreamManager& operator=(const InputStreamManager&) = delete;

    Status Initialize(const std::string& name, const PacketType* type, bool back_edge);
    void PrepareForRun();
    void SetQueueSizeCallbacks(QueueSizeCallback full, QueueSizeCallback non_full);
    // The camera filter's source: the camera utility the node was given (null: no filter).
    void SetNode(CalculatorNode* node);
    void SetNodeName(const std::string& name) { node_name_ = name; }
    void SetInputBatch(bool on) { input_batch_ = on; }
    const std::string& Name() const { return name_; }
    const PacketType* GetPacketType() const { return packet_type_; }
    bool BackEdge() const { return back_edge_; }

    int QueueSize() const;
    int MaxQueueSize() const;
    bool IsFull() const;
    Timestamp MinTimestampOrBound(bool* is_empty) const;
    // Without the lock: no packet waits and the bound is not done, as the last change under the
    // lock left it. Seen from a thread that took a lock the changer took afterwards (the node's
    // status lock, which every arrival's notification takes), it is the current state.
    bool EmptyAndUnfinished() const;
    void Close();
    bool IsClosed() const;
    void SetMaxQueueSize(int max_queue_size);
    Status SetNextTimestampBound(Timestamp bound, bool* notify);
    Timestamp NextTimestampBound() const;

    // The stream index is the graph-wide flat index of this input; -1 skips the camera filter.
    Status AddPackets(const std::vector<Packet>& packets, bool* notify, int stream_index);
    Status MovePackets(std::vector<Packet>* packets, bool* notify, int stream_index);

    Packet PopPacketAtTimestamp(Timestamp timestamp, int* num_packets_dropped,
                                bool* stream_is_done);
    Packet GetPacketAtTimestamp(Timestamp timestamp) const;
    Timestamp BatchTimestamp(uint64_t batch_id) const;
    void PushQueueHead(Packet&& packet);
    void RequeuePacket(const Packet& packet);
    std::pair<bool, int> CheckBatchReady(const Packet& packet) const;
    Status Flush(const FlushRequest& request);

    // Raised by the handler policies.
    void AddProcessed(uint64_t n = 1);
    void AddBypassed(uint64_t n = 1);
    void AddDiscarded(uint64_t n = 1);
    // Label and (received, bypassed, discarded, processed).
    std::pair<std::string, std::vector<uint64_t>> PacketCounts(bool single_input) const;
    std::string PrintRemainQueue(const std::string& output, int output_flag) const;

private:
    bool FullLocked() const;
    template <typename Pred>
    Packet PopWhere(Pred pred, bool* stream_is_done, bool* taken);
    void Push(Packet&& packet);
    Packet PopFront();
    void UpdateBatchCount(uint64_t batch_id, int delta);
    bool AcceptsPacket(const Packet& packet, int stream_index);
    Status FlushSomeCamera(const std::set<int32_t>& camera_ids);
    template <typename Take>
    Status AddOrMovePacketsInternal(size_t count, Take take, bool* notify, int stream_index,
                                    bool moving);
    std::string Label(bool single_input) const;
    // Called at the end of every change of the queue or the bound, under the lock.
    void Publish();

    mutable AdaptiveMutex mutex_;
    OrderedPackets queue_;
    // Statistics for the console, raised by the policies once per packet: counted without the
    // lock.
    std::atomic<uint64_t> received_count_{0};
    std::atomic<uint64_t> bypassed_count_{0};
    std::atomic<uint64_t> discarded_count_{0};
    std::atomic<uint64_t> processed_count_{0};
    Timestamp next_timestamp_bound_ = Timestamp::PreStream();
    // The queue's size and whether the bound is done, for EmptyAndUnfinished.
    std::atomic<int32_t> queued_{0};
    std::atomic<bool> finished_{false};
    bool closed_ = false;
    std::string name_;
    std::string node_name_;
    const PacketType* packet_type_ = nullptr;
    bool back_edge_ = false;
    int max_queue_size_ = -1;
    QueueSizeCallback full_callback_;
    QueueSizeCallback non_full_callback_;
    bool reported_full_ = false;
    bool input_batch_ = false;
    std::map<uint64_t, int32_t> batch_counts_;
    std::string in_queue_trace_name_;
    std::string out_queue_trace_name_;
    const ZvpipeUtil* camera_util_ = nullptr;
    std::set<int32_t> skipped_streams_;
};

// Whether a lies before b: by value within an epoch; across a wrap the larger value is earlier.
bool TimestampBefore(const Timestamp& a, const Timestamp& b);

}  // namespace zvpipe
