// What one invocation sees of a node's streams: an input shard per input (the packets its input
// policy placed there) and an output shard per output (the packets the calculator emits, checked
// against the stream's type and delivered by the stream's manager afterwards).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "plugins/ids/pipeline/Packet.h"
#include "plugins/ids/pipeline/PacketType.h"
#include "plugins/ids/pipeline/Status.h"
#include "plugins/ids/pipeline/TagMap.h"
#include "plugins/ids/pipeline/Timestamp.h"

namespace zvpipe {

// Text of any timestamp for messages, the unset value included.
std::string TimestampText(const Timestamp& t);

class InputStream {
public:
    virtual ~InputStream() = default;
    virtual const Packet& Value() const = 0;
    virtual bool IsDone() const = 0;
};

// A count the node's thread keeps and the console reads while frames flow. One writer at a time:
// the shard belongs to the context being processed.
class ShardCount {
public:
    ShardCount() = default;
    ShardCount(const ShardCount& o) : value_(o.get()) {}
    ShardCount& operator=(const ShardCount& o) {
        value_.store(o.get(), std::memory_order_relaxed);
        return *this;
    }
    void Add() { value_.store(get() + 1, std::memory_order_relaxed); }
    int32_t get() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> value_{0};
};

class InputStreamShard : public InputStream {
public:
    const Packet& Value() const override {
        return packet_queue_.empty() ? empty_packet_ : packet_queue_.front();
    }
    bool IsDone() const override { return is_done_; }

    // A packet with payload after the stream was reported done is a broken invariant (fatal).
    void AddPacket(Packet&& value, bool is_done);
    Packet TakeLastPacket();
    void ClearFrontPacket();
    void SetName(const std::string* name) { name_ = name; }
    const std::string& Name() const;
    size_t QueueSize() const { return packet_queue_.size(); }
    int32_t AddCount() const { return add_count_.get(); }
    int32_t ClearCount() const { return clear_count_.get(); }
    std::string PrintShardQueue(const std::string& output, int output_flag) const;

private:
    ShardCount clear_count_;
    ShardCount add_count_;
    std::deque<Packet> packet_queue_;
    Packet empty_packet_;
    const std::string* name_ = nullptr;
    bool is_done_ = false;
};

struct OutputStreamSpec {
    std::string name;
    const PacketType* packet_type = nullptr;
    std::function<void(const Status&)> error_callback;
    bool locked_intro_data = false;
    bool offset_enabled = false;
    int64_t offset = 0;
    Packet header;
    // Fatal without a callback (a broken invariant of the graph's set-up).
    void TriggerErrorCallback(const Status& status) const;
};

class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual const OutputStreamSpec* Spec() const = 0;
    virtual void AddPacket(const Packet& packet) = 0;
    virtual void AddPacket(Packet&& packet) = 0;
    virtual void SetNextTimestampBound(Timestamp bound) = 0;
    virtual Timestamp NextTimestampBound() const = 0;
    virtual void Close() = 0;
    virtual bool IsClosed() const = 0;
    virtual void SetOffset(int64_t offset) = 0;
    virtual bool OffsetEnabled() const = 0;
    virtual int64_t Offset() const = 0;
    virtual void AcceptHeader(const Packet& packet) = 0;
    virtual const Packet& Header() const = 0;
};

class OutputStreamShard : public OutputStream {
public:
    void SetSpec(OutputStreamSpec* spec);
    void Reset(Timestamp next_timestamp_bound, bool closed);
    Timestamp LastAddedPacketTimestamp() const;
    std::list<Packet>& OutputQueue() { return output_queue_; }
    // Drops the queued packets; the list keeps its nodes for the next invocation.
    void ClearQueue();
    const std::list<Packet>& OutputQueue() const { return output_queue_; }

    const OutputStreamSpec* Spec() const override { return spec_; }
    void AddPacket(const Packet& packet) override;
    void AddPacket(Packet&& packet) override;
    void SetNextTimestampBound(Timestamp bound) override;
    Timestamp NextTimestampBound() const override { return next_timestamp_bound_; }
    void Close() override;
    bool IsClosed() const override { return closed_; }
    void SetOffset(int64_t offset) override;
    bool OffsetEnabled() const override { return spec_->offset_enabled; }
    int64_t Offset() const override { return spec_->offset; }
    void AcceptHeader(const Packet&) override {}
    const Packet& Header() const override { return spec_->header; }

private:
    Status CheckAdd(const Packet& packet) const;
    void Added(const Timestamp& t);

    OutputStreamSpec* spec_ = nullptr;
    std::list<Packet> output_queue_;
    // Spent list nodes, reused so a warm stream allocates nothing per packet.
    std::list<Packet> spare_;
    bool closed_ = false;
    Timestamp next_timestamp_bound_{0, 0};
};

// One shard per stream of a node side, over the side's tag map.
template <typename Shard>
class ShardSet {
public:
    ShardSet() = default;
    explicit ShardSet(std::shared_ptr<tool::TagMap> map)
        : tag_map_(std::move(map)), shards_(static_cast<size_t>(tag_map_->NumEntries())) {}
    ShardSet(const ShardSet&) = delete;
    ShardSet& operator=(const ShardSet&) = delete;
    ShardSet(ShardSet&&) = default;
    ShardSet& operator=(ShardSet&&) = default;

    int32_t NumEntries() const { return static_cast<int32_t>(shards_.size()); }
    Shard& Get(int32_t id);
    const Shard& Get(int32_t id) const { return const_cast<ShardSet*>(this)->Get(id); }
    Shard& Tag(const std::string& tag, int32_t index = 0) {
        return Get(tag_map_->FlatIndex(tag, index));
    }
    const std::shared_ptr<tool::TagMap>& TagMap() const { return tag_map_; }
    typename std::vector<Shard>::iterator begin() { return shards_.begin(); }
    typename std::vector<Shard>::iterator end() { return shards_.end(); }

private:
    std::shared_ptr<tool::TagMap> tag_map_;
    std::vector<Shard> shards_;
};

using InputStreamShardSet = ShardSet<InputStreamShard>;
using OutputStreamShardSet = ShardSet<OutputStreamShard>;

namespace internal {
[[noreturn]] void ShardIdOutOfRange(bool below);
}

template <typename Shard>
Shard& ShardSet<Shard>::Get(int32_t id) {
    if (id < 0) internal::ShardIdOutOfRange(true);
    if (id >= NumEntries()) internal::ShardIdOutOfRange(false);
    return shards_[static_cast<size_t>(id)];
}

}  // namespace zvpipe
