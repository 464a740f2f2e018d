// What the built-in input policies share: the node's decision about one packet (process, discard
// or pass around the operator) with the queue counters it moves, and the epoch-aware stamps.
#pragma once

#include <cstdint>
#include <memory>

#include "plugins/ids/pipeline/InputStreamHandler.h"

namespace zvpipe {

class InputPolicyBase : public InputStreamHandler {
public:
    using InputStreamHandler::InputStreamHandler;

protected:
    // Asks the node's packet-action callback about a popped packet and counts the answer on the
    // stream: true when the packet goes into the input set. Without a callback every packet goes
    // in; an empty packet never does when there is one.
    bool PacketGoesIn(int32_t id, const Packet& packet);
    // The action of a packet: kProcess without a callback; counters moved as PacketGoesIn.
    int32_t DecidePacket(int32_t id, const Packet& packet);

    static Timestamp DoneInCurrentEpoch();
    static bool IsDoneValue(const Timestamp& t) { return t.Value() == Timestamp::Done().Value(); }
    static void CheckFillArguments(const Timestamp& input_timestamp,
                                   const InputStreamShardSet* input_set);
};

}  // namespace zvpipe
