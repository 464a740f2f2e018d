// What a stream may carry: undefined, any, one payload type, or the same type as another stream.
// A node side's types form a set addressed by stream id or by tag and index.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugins/ids/pipeline/Packet.h"
#include "plugins/ids/pipeline/Status.h"
#include "plugins/ids/pipeline/TagMap.h"

namespace zvpipe {

class PacketType {
public:
    using CheckFn = Status (*)(const Packet&);

    PacketType() = default;
    PacketType(const PacketType&) = delete;
    PacketType& operator=(const PacketType&) = delete;

    PacketType& SetAny();
    // The only payload type: OperatorIO.
    PacketType& SetPayloadType();
    PacketType& LinkTo(const PacketType* other);
    const PacketType* LinkRoot() const;

    bool IsSet() const { return is_set_; }
    bool IsAny() const { return !rejects_all_ && !check_fn_ && !link_; }
    bool AcceptsAnything() const { return IsAny(); }
    std::string DisplayName() const;
    bool CompatibleWith(const PacketType& other) const;
    Status CheckPacket(const Packet& packet) const;

private:
    bool is_set_ = false;
    bool rejects_all_ = true;
    CheckFn check_fn_ = nullptr;
    std::string display_name_ = "[Undefined Type]";
    const PacketType* link_ = nullptr;
};

class PacketTypeSet {
public:
    explicit PacketTypeSet(std::shared_ptr<tool::TagMap> tag_map);
    PacketTypeSet(const PacketTypeSet&) = delete;
    PacketTypeSet& operator=(const PacketTypeSet&) = delete;

    int32_t NumEntries() const { return tag_map_->NumEntries(); }
    int32_t BeginId() const { return 0; }
    int32_t EndId() const { return NumEntries(); }
    // Ids outside the set are a broken invariant (fatal).
    PacketType& Get(int32_t id);
    const PacketType& Get(int32_t id) const;
    // The stream with that tag and index, or the fallback recorded as a failed look-up.
    PacketType& Tag(const std::string& tag, int32_t index = 0);
    PacketType& GetFallback(const std::string& tag, int32_t index);
    bool HasError() const { return missing_ != nullptr; }
    const std::vector<std::string>& ErrorMessages();
    const std::shared_ptr<tool::TagMap>& TagMap() const { return tag_map_; }

private:
    struct Missing {
        std::map<std::string, std::unique_ptr<PacketType>> types;
        std::vector<std::string> errors;
        bool initialized_errors = false;
    };
    std::shared_ptr<tool::TagMap> tag_map_;
    std::vector<std::unique_ptr<PacketType>> types_;
    std::unique_ptr<Missing> missing_;
};

Status ValidatePacketTypeSet(PacketTypeSet& set);

}  // namespace zvpipe
