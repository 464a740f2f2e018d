/*
 * Implements the packet, a light value that pairs a shared payload with a timestamp, camera and
 * frame ids, priority and batch fields. Adopt wraps an OperatorIO in a holder, and every copy of
 * the packet then points at that one holder, so changes to the payload show through all copies
 * while the other fields belong to each copy. Get checks the holder's type before it hands out the
 * payload. The file-level registrations enter the packet types in the type registry while the
 * library loads.
 */
#include "plugins/ids/pipeline/Packet.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {

// Goes through the assignment, so the source is read under its mutex. The new object gets a mutex
// of its own.
OperatorIO::OperatorIO(const OperatorIO& other) {
    *this = other;
}

OperatorIO& OperatorIO::operator=(const OperatorIO& other) {
    if (this == &other) return *this;
    // std::lock takes both mutexes without a fixed order, so two threads that assign a = b and b =
    // a at the same time cannot deadlock. The guards below just adopt them for release.
    std::lock(mutex, other.mutex);
    std::lock_guard<std::mutex> a(mutex, std::adopt_lock);
    std::lock_guard<std::mutex> b(other.mutex, std::adopt_lock);
    camera_id = other.camera_id;
    frame_id = other.frame_id;
    pts = other.pts;
    inputs = other.inputs;
    outputs = other.outputs;
    bypass_op_types = other.bypass_op_types;
    trace = other.trace;
    io_ref = other.io_ref;
    return *this;
}

namespace packet_internal {

Holder<OperatorIO>::~Holder() {
    // The callback runs before the delete, so it still sees a live object.
    if (release_) release_(ptr_);
    delete ptr_;
}

std::string Holder<OperatorIO>::PayloadTypeName() const {
    return TypeStringOrDemangled<OperatorIO>();
}

std::string Holder<OperatorIO>::RegisteredPayloadTypeName() const {
    return RegisteredTypeString(TypeId<OperatorIO>());
}

// Copies the heap part alone; size_ and the inline values are left to the caller.
void IndexSet::AssignSpilled(const IndexSet& o) {
    heap_ = o.heap_;
}

size_t IndexSet::count(int32_t v) const {
    // Binary search works because insert keeps the values sorted.
    return std::binary_search(begin(), end(), v) ? 1 : 0;
}

// Keeps the values sorted and free of duplicates; returns false if v is already there. Inserting 5
// into {2, 7} finds position 1, shifts 7 up and gives {2, 5, 7}.
bool IndexSet::insert(int32_t v) {
    const int32_t* pos = std::lower_bound(begin(), end(), v);
    if (pos != end() && *pos == v) return false;
    const size_t at = static_cast<size_t>(pos - begin());
    if (size_ < kInline) {
        std::copy_backward(inline_ + at, inline_ + size_, inline_ + size_ + 1);
        inline_[at] = v;
    } else {
        // The inline array is full, so its values move to the heap once. The position was worked
        // out before this, as an index, and stays valid although the storage changes.
        if (size_ == kInline) heap_.assign(inline_, inline_ + kInline);
        heap_.insert(heap_.begin() + static_cast<std::ptrdiff_t>(at), v);
    }
    ++size_;
    return true;
}

void IndexSet::clear() {
    size_ = 0;
    // Emptying heap_ together with size_ matters: the next spill starts again from the inline
    // array.
    heap_.clear();
}

}  // namespace packet_internal

namespace {

// Guards the trace lines below, so that packets are not turned into text on every copy when
// tracing is off.
inline bool TraceOn() {
    return internal::LevelMaybeOn(kLogTrace) && !IsLogLevelOff("PIPE", kLogTrace);
}

// Each registration is located by the packet source's name in the pipeline's own layout.
#define ZVPIPE_REGISTER_TYPE(type, name, line)                             \
    ValueInserter("src/packet/packet:line" #line, TypeId<type>(),          \
                  RegisteredType{TypeId<type>(), name, nullptr, nullptr}); \
    ValueInserter("src/packet/packet:line" #line, std::string(name),       \
                  RegisteredType{TypeId<type>(), name, nullptr, nullptr})

// Enters each type twice, under its type id and under its name, so that it can be found by either.
struct PacketTypeRegistrations {
    PacketTypeRegistrations() {
        ZVPIPE_REGISTER_TYPE(Packet, "::zvpipe::Packet", 227);
        ZVPIPE_REGISTER_TYPE(std::vector<Packet>, "::std::vector<::zvpipe::Packet>", 229);
        ZVPIPE_REGISTER_TYPE(Timestamp, "::zvpipe::Timestamp", 231);
        using PacketPair = std::pair<Packet, Packet>;
        ZVPIPE_REGISTER_TYPE(PacketPair, "::std::pair<::zvpipe::Packet,::zvpipe::Packet>", 234);
        using PacketMap = std::map<std::string, Packet>;
        ZVPIPE_REGISTER_TYPE(PacketMap, "::std::map<std::string,::zvpipe::Packet>", 239);
    }
};
// Exists for its constructor, which runs during static initialization.
const PacketTypeRegistrations kPacketTypeRegistrations;

std::mutex& BatchIdMutex() {
    static std::mutex m;
    return m;
}
// Guarded by BatchIdMutex. It is raised before use, so the first id is 1 and 0 stays free to mean
// a packet without a batch.
uint64_t g_batch_id = 0;

}  // namespace

// Takes ownership of ptr: the holder deletes it when the last packet sharing it goes away. A null
// pointer is fatal, so an adopted packet has a payload.
Packet Adopt(OperatorIO* ptr) {
    if (ptr == nullptr) ZVPIPE_LOG_FATAL_MOD("AI") << "Check failed: ptr != nullptr ";
    std::unique_ptr<packet_internal::Holder<OperatorIO>> holder(
        new packet_internal::Holder<OperatorIO>(ptr));
    Packet p;
    p.payload_ = std::shared_ptr<packet_internal::HolderBase>(holder.release());
    return p;
}

uint64_t NextBatchId() {
    std::lock_guard<std::mutex> lock(BatchIdMutex());
    return ++g_batch_id;
}

Packet::Packet(const Packet& other)
    : payload_(other.payload_),
      stamp_(other.stamp_),
      camera_id_(other.camera_id_),
      frame_id_(other.frame_id_),
      priority_(other.priority_),
      output_indices_(other.output_indices_),
      batch_id_(other.batch_id_),
      batch_num_(other.batch_num_),
      batch_index_(other.batch_index_) {
    if (TraceOn()) ZVPIPE_LOG(TRACE) << "Using copy constructor of " << other.DebugString();
}

Packet& Packet::operator=(const Packet& other) {
    if (TraceOn()) ZVPIPE_LOG(TRACE) << "Using copy assignment operator of " << other.DebugString();
    // Self-assignment has nothing to copy.
    if (this == &other) return *this;
    payload_ = other.payload_;
    stamp_ = other.stamp_;
    camera_id_ = other.camera_id_;
    frame_id_ = other.frame_id_;
    priority_ = other.priority_;
    output_indices_ = other.output_indices_;
    batch_id_ = other.batch_id_;
    batch_num_ = other.batch_num_;
    batch_index_ = other.batch_index_;
    return *this;
}

void Packet::TraceMove(const char* what, const Packet& other) {
    if (TraceOn()) ZVPIPE_LOG(TRACE) << what << other.DebugString();
}

void Packet::TraceDestruction() const {
    if (!TraceOn()) return;
    ZVPIPE_LOG(TRACE) << "deconstruct... " << DebugString();
    // A count of 1 means this packet is the last owner and the payload goes with it, so this case
    // leaves a second trace line.
    if (payload_ && payload_.use_count() == 1) ZVPIPE_LOG(TRACE) << DebugString();
}

// The holder's type must match exactly before the static_cast. An empty packet or another payload
// type is fatal, with the message from ValidateAsType. The fatal log must not return, because no
// value follows it.
OperatorIO& Packet::Get() const {
    if (payload_ && payload_->holder_type_id() == TypeId<packet_internal::Holder<OperatorIO>>())
        return *static_cast<packet_internal::Holder<OperatorIO>*>(payload_.get())->ptr();
    ZVPIPE_LOG_FATAL_MOD("AI") << "Packet::Get() failed: " << ValidateAsType().message();
}

// Runs the same test as Get but reports a Status: kInternal for an empty packet, kInvalidArgument
// for a payload of another type.
Status Packet::ValidateAsType() const {
    const std::string t = TypeStringOrDemangled<OperatorIO>();
    if (!payload_)
        return Status(kInternal,
                      "Expected a Packet of type: " + t + ", but received an empty Packet.");
    if (payload_->holder_type_id() == TypeId<packet_internal::Holder<OperatorIO>>())
        return Status();
    return Status(kInvalidArgument, "The Packet stores \"" + payload_->PayloadTypeName() +
                                        "\", but \"" + t + "\" was requested.");
}

// The setters change this packet and then move it into the result, so use the returned packet
// afterwards and not the one the call was made on.
Packet Packet::SetTimestamp(int64_t value, uint32_t epoch) {
    stamp_ = Timestamp(value, epoch);
    return Packet(std::move(*this));
}
Packet Packet::SetCameraId(int32_t v) {
    camera_id_ = v;
    return Packet(std::move(*this));
}
Packet Packet::SetFrameId(uint32_t v) {
    frame_id_ = v;
    return Packet(std::move(*this));
}
Packet Packet::SetPriority(int32_t v) {
    priority_ = v;
    return Packet(std::move(*this));
}
Packet Packet::SetBatchId(uint64_t v) {
    batch_id_ = v;
    return Packet(std::move(*this));
}
Packet Packet::SetBatchNum(uint32_t v) {
    batch_num_ = v;
    return Packet(std::move(*this));
}
Packet Packet::SetBatchIndex(uint32_t v) {
    batch_index_ = v;
    return Packet(std::move(*this));
}

// Unlike SetTimestamp this leaves the packet untouched and returns a changed copy, which shares
// the payload.
Packet Packet::WithTimestamp(int64_t value, uint32_t epoch) const {
    Packet p(*this);
    p.stamp_ = Timestamp(value, epoch);
    return p;
}

Packet Packet::WithBatchId(uint64_t v) const {
    Packet p(*this);
    p.batch_id_ = v;
    return p;
}

// An empty packet shows a use_count of 0 and "no data"; the type is asked of the holder when there
// is one.
std::string Packet::DebugString() const {
    std::string s = StrCat(
        "zvpipe::Packet with use_count: ", static_cast<long>(payload_.use_count()),
        " cameraId: ", camera_id_, " frameId:", frame_id_, " priority:", priority_,
        " batchId:", batch_id_, " batchNum:", batch_num_, " batchIndex:", batch_index_, " cb: ");
    if (payload_) {
        s += StrCat(" and type: ", payload_->PayloadTypeName(), " and addr: ",
                    static_cast<uint64_t>(reinterpret_cast<uintptr_t>(payload_.get())));
    } else {
        s += " and no data";
    }
    return s;
}

}  // namespace zvpipe
