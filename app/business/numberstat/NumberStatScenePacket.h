// The people-counting scene data packet, built every 500 ms for the video stream: a header
// {type 13, 0, total length} followed by the queue blocks (291), the head-count blocks (526) and
// the counting-line blocks (16). A block per plan, an 8-byte item per area (and per counter of a
// counting line), little-endian.
#pragma once

#include <cstdint>
#include <map>

#include "shared/base/Packet.h"

namespace Zorvan {
namespace Intelli {

class CVideoStatServer;

// People now in one queue or head-count area.
struct AreaCount {
    uint8_t areaId;
    uint32_t count;
};

// plan -> area -> count.
typedef std::map<uint32_t, std::map<uint32_t, AreaCount>> AreaCountMap;

enum {
    numberStatPacketType = 13,
    queueBlockType = 291,
    manNumBlockType = 526,
    numberStatBlockType = 16,
};

// The blocks of a queue or head-count map: one item of type 3 (the count) per area. False when
// the packet cannot be allocated (logged).
bool constructSceneOsdData(Memory::CPacket& packet, const AreaCountMap& map, uint16_t blockType);

// The blocks of the counting-line areas with the time-section counters the channel's server holds
// (zeros for an area it does not hold, or without a server): items 1 entered, 2 exited, then 4
// passed when the server counts passes, 5 and 6 the duplicates when the area's flags are set.
bool constructNumberStatOsd(Memory::CPacket& packet, const AreaCountMap& map, uint16_t blockType,
                            CVideoStatServer* server);

// The whole packet; false when all three maps are empty or the packet cannot be allocated.
bool constructScenePacket(Memory::CPacket& packet, const AreaCountMap& queues,
                          const AreaCountMap& manNums, const AreaCountMap& numberStatAreas,
                          CVideoStatServer* server);

}  // namespace Intelli
}  // namespace Zorvan
