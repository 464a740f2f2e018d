// The count record of a vehicle distribution rule in an analysis packet: the object that carries
// the rule's id, its attribute block holding the vehicle count (bytes 4-7) and the queue length
// (bytes 8-11) - the same place the frame handler reads them from.
#pragma once

#include <cstdint>

struct VideoAnalysePacket;

namespace Zorvan {
namespace Intelli {

struct VehicleCount {
    uint32_t vehicles = 0;
    uint32_t queue = 0;
};

bool readVehicleCount(const VideoAnalysePacket* packet, uint32_t ruleId, VehicleCount& out);

}  // namespace Intelli
}  // namespace Zorvan
