/*
 * Describes which packets a stream or side input may carry and checks packets against that. A
 * PacketType accepts any payload, demands an OperatorIO, rejects everything, or follows another
 * type through a link, in which case the type at the end of the chain decides. PacketTypeSet keeps
 * one such type per tag and index. Requests for unknown tags do not fail at once; they are
 * recorded and come out as errors in ValidatePacketTypeSet.
 */
#include "plugins/ids/pipeline/PacketType.h"

#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {
namespace {
Status ValidateOperatorIO(const Packet& p) {
    return p.ValidateAsType();
}
}  // namespace

// Accepts every packet that has a payload; CheckPacket still turns down an empty one.
PacketType& PacketType::SetAny() {
    rejects_all_ = false;
    check_fn_ = nullptr;
    link_ = nullptr;
    display_name_ = "[Any Type]";
    is_set_ = true;
    return *this;
}

PacketType& PacketType::SetPayloadType() {
    is_set_ = true;
    rejects_all_ = false;
    check_fn_ = &ValidateOperatorIO;
    display_name_ = TypeStringOrDemangled<OperatorIO>();
    link_ = nullptr;
    return *this;
}

// Stores the root of the other chain and not the neighbour, which keeps chains short. If that root
// is this very type, the link is left null, since a link to itself would make LinkRoot loop
// forever. The types linked to are not owned and must outlive this one.
PacketType& PacketType::LinkTo(const PacketType* other) {
    rejects_all_ = false;
    check_fn_ = nullptr;
    display_name_.clear();
    const PacketType* root = other ? other->LinkRoot() : nullptr;
    link_ = root == this ? nullptr : root;
    is_set_ = true;
    return *this;
}

// Walks on even though LinkTo stores a root, because that root may have been linked elsewhere
// later.
const PacketType* PacketType::LinkRoot() const {
    const PacketType* t = this;
    while (t->link_) t = t->link_;
    return t;
}

std::string PacketType::DisplayName() const {
    if (link_) return "[Same Type As " + LinkRoot()->display_name_ + "]";
    return display_name_;
}

// Compares the two roots. Two checkers must be the same function; a type that accepts anything
// fits every other; a type that rejects everything fits another of its kind but not one with a
// checker.
bool PacketType::CompatibleWith(const PacketType& other) const {
    const PacketType* a = LinkRoot();
    const PacketType* b = other.LinkRoot();
    if (a->check_fn_ && b->check_fn_) return a->check_fn_ == b->check_fn_;
    if (!a->check_fn_ && !a->rejects_all_) return true;
    if (!b->check_fn_ && !b->rejects_all_) return true;
    return a->rejects_all_ && b->rejects_all_;
}

Status PacketType::CheckPacket(const Packet& packet) const {
    if (!is_set_)
        return Status(kInvalidArgument, "Uninitialized PacketType was used for validation.");
    // The link is followed before the type's own fields are looked at, as LinkTo has cleared its
    // checker.
    if (link_) return LinkRoot()->CheckPacket(packet);
    if (rejects_all_)
        return Status(kInvalidArgument, "No packets are allowed for type: " + display_name_);
    if (check_fn_) return check_fn_(packet);
    if (packet.HasPayload()) return Status();
    return Status(kInvalidArgument, "Empty packets are not allowed for type: " + display_name_);
}

PacketTypeSet::PacketTypeSet(std::shared_ptr<tool::TagMap> tag_map) : tag_map_(std::move(tag_map)) {
    types_.reserve(static_cast<size_t>(tag_map_->NumEntries()));
    // Each type is allocated on its own, and references handed out by Get stay valid as long as
    // the set lives.
    for (int32_t i = 0; i < tag_map_->NumEntries(); ++i) types_.emplace_back(new PacketType());
}

PacketType& PacketTypeSet::Get(int32_t id) {
    if (id < BeginId()) ZVPIPE_LOG_FATAL() << "Check failed: (BeginId())<=(id) ";
    if (id >= EndId()) ZVPIPE_LOG_FATAL() << "Check failed: (id)<(EndId()) ";
    return *types_[static_cast<size_t>(id)];
}

const PacketType& PacketTypeSet::Get(int32_t id) const {
    return const_cast<PacketTypeSet*>(this)->Get(id);
}

PacketType& PacketTypeSet::Tag(const std::string& tag, int32_t index) {
    const int32_t id = tag_map_->FlatIndex(tag, index);
    // An unknown tag or index yields a placeholder that can be filled in like a real type, so one
    // pass can collect several mistakes.
    if (id < 0) return GetFallback(tag, index);
    return Get(id);
}

PacketType& PacketTypeSet::GetFallback(const std::string& tag, int32_t index) {
    if (!missing_) missing_.reset(new Missing());
    // Once the messages are built they are final, so a further missing entry would go unreported;
    // this makes it fatal.
    if (missing_->initialized_errors)
        ZVPIPE_LOG_FATAL() << "Check failed: !missing_->initialized_errors ";
    // The key joins tag and index, for example "VIDEO:2". Asking twice for the same pair returns
    // the same placeholder.
    auto& slot = missing_->types[tag + ":" + std::to_string(index)];
    if (!slot) slot.reset(new PacketType());
    return *slot;
}

const std::vector<std::string>& PacketTypeSet::ErrorMessages() {
    if (!missing_)
        ZVPIPE_LOG_FATAL() << "Check failed: missing_ "
                           << "ErrorMessages() can only be called if errors have occurred.  Call "
                              "HasError() before calling this function.";
    // Built on the first call and kept for later ones.
    if (!missing_->initialized_errors) {
        for (const auto& kv : missing_->types) {
            // Splits at the last colon, so a tag that itself contains a colon comes back whole.
            const size_t colon = kv.first.rfind(':');
            missing_->errors.push_back("Failed to get tag \"" + kv.first.substr(0, colon) +
                                       "\" index " + kv.first.substr(colon + 1));
        }
        missing_->initialized_errors = true;
    }
    return missing_->errors;
}

Status ValidatePacketTypeSet(PacketTypeSet& set) {
    std::vector<std::string> errors;
    if (set.HasError()) errors = set.ErrorMessages();
    for (int32_t id = 0; id < set.NumEntries(); ++id) {
        // An entry nobody has set was supplied but not expected, which is reported along with the
        // missing ones.
        if (set.Get(id).IsSet()) continue;
        const auto ti = set.TagMap()->TagIndexOf(id);
        errors.push_back(StrCat("Tag \"", ti.first, "\" index ", ti.second, " was not expected."));
    }
    if (errors.empty()) return Status();
    return Status(kInvalidArgument, "ValidatePacketTypeSet failed:\n" + StrJoin(errors, "\n"));
}

}  // namespace zvpipe
