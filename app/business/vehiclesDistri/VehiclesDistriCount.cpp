/*
 * Finds the object of one rule in an analysis packet and copies its vehicle count and queue length
 * out of the raw attribute bytes.
 */
#include "app/business/vehiclesDistri/VehiclesDistriCount.h"

#include <cstring>

#include "app/anls/VideoAnalysePacket.h"

namespace Zorvan {
namespace Intelli {

bool readVehicleCount(const VideoAnalysePacket* packet, uint32_t ruleId, VehicleCount& out) {
    if (packet == nullptr || packet->objects == nullptr) return false;
    for (uint32_t i = 0; i < packet->objectNum; ++i) {
        const VideoAnalyseObject& o = packet->objects[i];
        // An object without attributes is passed over, so a later one with the same id can still
        // answer.
        if (o.id != ruleId || o.attr == nullptr) continue;
        std::memcpy(&out.vehicles, o.attr->bytes + 4, sizeof out.vehicles);
        std::memcpy(&out.queue, o.attr->bytes + 8, sizeof out.queue);
        return true;
    }
    return false;
}

}  // namespace Intelli
}  // namespace Zorvan
