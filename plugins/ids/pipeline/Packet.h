// The unit of data in the pipeline's streams: a shared payload reference plus the stream metadata
// the runtime orders, batches and traces by.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/OperatorIO.h"
#include "plugins/ids/pipeline/Status.h"
#include "plugins/ids/pipeline/Timestamp.h"
#include "plugins/ids/pipeline/TypeRegistry.h"

namespace zvpipe {

class Packet;

namespace packet_internal {

class HolderBase {
public:
    explicit HolderBase(uint64_t holder_type_id) : holder_type_id_(holder_type_id) {}
    virtual ~HolderBase() = default;
    virtual std::string PayloadTypeName() const = 0;
    virtual std::string RegisteredPayloadTypeName() const = 0;
    virtual uint64_t PayloadTypeId() const = 0;
    // Identity of the holder class, compared without a virtual call.
    uint64_t holder_type_id() const { return holder_type_id_; }

private:
    uint64_t holder_type_id_;
};

template <typename T>
class Holder;

template <>
class Holder<OperatorIO> final : public HolderBase {
public:
    using ReleaseFunction = std::function<void(OperatorIO*)>;
    explicit Holder(OperatorIO* ptr) : HolderBase(TypeId<Holder<OperatorIO>>()), ptr_(ptr) {}
    // The release function sees the payload first; then the payload goes.
    ~Holder() override;
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    std::string PayloadTypeName() const override;
    std::string RegisteredPayloadTypeName() const override;
    uint64_t PayloadTypeId() const override { return TypeId<OperatorIO>(); }

    OperatorIO* ptr() const { return ptr_; }
    void SetRelease(ReleaseFunction release) { release_ = std::move(release); }

private:
    OperatorIO* ptr_;
    ReleaseFunction release_;
};

// Sorted distinct positions; up to four live inside the set, so copying the usual few entries
// does not allocate.
class IndexSet {
public:
    IndexSet() = default;
    IndexSet(const IndexSet& o) { *this = o; }
    IndexSet& operator=(const IndexSet& o) {
        if (this == &o) return *this;
        size_ = o.size_;
        if (o.size_ <= kInline) {
            for (uint32_t i = 0; i < o.size_; ++i) inline_[i] = o.inline_[i];
            if (!heap_.empty()) heap_.clear();
        } else {
            AssignSpilled(o);
        }
        return *this;
    }
    bool insert(int32_t v);
    void clear();
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t count(int32_t v) const;
    const int32_t* begin() const { return data(); }
    const int32_t* end() const { return data() + size_; }
    std::vector<int32_t> ToVector() const { return std::vector<int32_t>(begin(), end()); }

private:
    static constexpr size_t kInline = 4;
    void AssignSpilled(const IndexSet& o);
    const int32_t* data() const { return size_ <= kInline ? inline_ : heap_.data(); }
    int32_t inline_[kInline] = {0, 0, 0, 0};
    std::vector<int32_t> heap_;
    uint32_t size_ = 0;
};

}  // namespace packet_internal

class Packet {
public:
    Packet() = default;
    Packet(const Packet& other);
    Packet& operator=(const Packet& other);
    // Moves are the queues' daily bread (every heap step moves a packet): inline, with the trace
    // line built only when the trace level is on somewhere.
    Packet(Packet&& other) noexcept {
        if (internal::LevelMaybeOn(kLogTrace)) TraceMove("Using move constructor of ", other);
        MoveFrom(other);
    }
    Packet& operator=(Packet&& other) noexcept {
        if (internal::LevelMaybeOn(kLogTrace))
            TraceMove("Using move assignment operator of ", other);
        if (this != &other) MoveFrom(other);
        return *this;
    }
    ~Packet() {
        if (internal::LevelMaybeOn(kLogTrace)) TraceDestruction();
    }

    // Fatal on an empty packet or another payload type.
    OperatorIO& Get() const;
    Status ValidateAsType() const;
    bool HasPayload() const { return payload_ != nullptr; }
    bool IsEmpty() const { return payload_ == nullptr; }
    long UseCount() const { return payload_.use_count(); }
    const packet_internal::HolderBase* Holder() const { return payload_.get(); }

    const Timestamp& stamp() const { return stamp_; }
    Timestamp Stamp() const { return stamp_; }
    int32_t camera_id() const { return camera_id_; }
    uint32_t frame_id() const { return frame_id_; }
    int32_t priority() const { return priority_; }
    const packet_internal::IndexSet& output_indices() const { return output_indices_; }
    uint64_t batch_id() const { return batch_id_; }
    uint32_t batch_num() const { return batch_num_; }
    uint32_t batch_index() const { return batch_index_; }

    // Set family: writes the field, then moves this packet into the result.
    Packet SetTimestamp(int64_t value, uint32_t epoch);
    Packet SetTimestamp(const Timestamp& t) { return SetTimestamp(t.Value(), t.epoch()); }
    Packet SetCameraId(int32_t v);
    Packet SetFrameId(uint32_t v);
    Packet SetPriority(int32_t v);
    Packet SetBatchId(uint64_t v);
    Packet SetBatchNum(uint32_t v);
    Packet SetBatchIndex(uint32_t v);
    // With family: a changed copy; this packet stays as it is.
    Packet WithTimestamp(int64_t value, uint32_t epoch) const;
    Packet WithTimestamp(const Timestamp& t) const { return WithTimestamp(t.Value(), t.epoch()); }
    Packet WithBatchId(uint64_t v) const;

    void ClearOutputIndices() { output_indices_.clear(); }
    void InsertOutputIndex(int32_t position) { output_indices_.insert(position); }

    // Trace point in the payload when recording is on (one flag test otherwise).
    void AddTracePoint(const std::string& name, int32_t value);

    std::string DebugString() const;

    // Whether a must leave the queue after b (a ranks below b): priority; equal values by batch
    // index; within an epoch by value; across a wrap the pre-wrap (larger) value first.
    static bool ComparePriority(const Packet& a, const Packet& b) {
        if (a.priority_ != b.priority_) return a.priority_ < b.priority_;
        if (a.stamp_.Value() == b.stamp_.Value()) return a.batch_index_ > b.batch_index_;
        if (a.stamp_.epoch() == b.stamp_.epoch()) return a.stamp_.Value() > b.stamp_.Value();
        return a.stamp_.Value() < b.stamp_.Value();
    }

private:
    friend Packet Adopt(OperatorIO* ptr);
    void MoveFrom(Packet& other) {
        payload_ = std::move(other.payload_);
        stamp_ = other.stamp_;
        camera_id_ = other.camera_id_;
        frame_id_ = other.frame_id_;
        priority_ = other.priority_;
        // The source keeps its positions: a move copies the set.
        output_indices_ = other.output_indices_;
        batch_id_ = other.batch_id_;
        batch_num_ = other.batch_num_;
        batch_index_ = other.batch_index_;
        other.stamp_ = Timestamp(0, 0);
        other.camera_id_ = -1;
        other.frame_id_ = 0;
        other.priority_ = 0;
        other.batch_id_ = 0;
        other.batch_num_ = 0;
        other.batch_index_ = 0;
    }
    static void TraceMove(const char* what, const Packet& other);
    void TraceDestruction() const;

    std::shared_ptr<packet_internal::HolderBase> payload_;
    Timestamp stamp_{0, 0};
    int32_t camera_id_ = 0;
    uint32_t frame_id_ = 0;
    int32_t priority_ = 0;
    packet_internal::IndexSet output_indices_;
    uint64_t batch_id_ = 0;
    uint32_t batch_num_ = 1;
    uint32_t batch_index_ = 0;
};

// Takes ownership of the payload; a null payload is fatal.
Packet Adopt(OperatorIO* ptr);

// A new batch identity; the first is 1.
uint64_t NextBatchId();

// Ordering for std::priority_queue: the top is the packet that leaves first.
struct PacketPriorityLess {
    bool operator()(const Packet& a, const Packet& b) const {
        return Packet::ComparePriority(a, b);
    }
};

}  // namespace zvpipe
