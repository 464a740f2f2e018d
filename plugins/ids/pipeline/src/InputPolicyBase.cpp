#include "plugins/ids/pipeline/InputPolicyBase.h"

#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {

// The node presets this value so that a callback that sets nothing is told apart.
constexpr int32_t kActionUnset = 10;

int32_t InputPolicyBase::DecidePacket(int32_t id, const Packet& packet) {
    if (!packet_action_callback_) return InputStreamManager::kProcess;
    InputStreamManager::PacketAction action =
        static_cast<InputStreamManager::PacketAction>(kActionUnset);
    packet_action_callback_(packet, action);
    InputStreamManager* manager = Manager(id);
    switch (action) {
        case InputStreamManager::kDiscard:
            manager->AddDiscarded();
            break;
        case InputStreamManager::kBypass:
            if (packet_callback_) packet_callback_(packet);
            manager->AddBypassed();
            break;
        case InputStreamManager::kProcess:
            manager->AddProcessed();
            break;
        default:
            break;
    }
    return action;
}

bool InputPolicyBase::PacketGoesIn(int32_t id, const Packet& packet) {
    if (!packet_action_callback_) return true;
    if (packet.IsEmpty()) return false;
    return DecidePacket(id, packet) == InputStreamManager::kProcess;
}

Timestamp InputPolicyBase::DoneInCurrentEpoch() {
    return Timestamp(Timestamp::Done().Value(), Timestamp::CurrentEpoch());
}

void InputPolicyBase::CheckFillArguments(const Timestamp& input_timestamp,
                                         const InputStreamShardSet* input_set) {
    if (!input_timestamp.IsAllowedInStream())
        ZVPIPE_LOG_FATAL() << "Check failed: input_timestamp.IsAllowedInStream() ";
    if (!input_set) ZVPIPE_LOG_FATAL() << "Check failed: input_set ";
}

}  // namespace zvpipe
