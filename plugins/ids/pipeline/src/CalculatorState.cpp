#include "plugins/ids/pipeline/CalculatorState.h"

#include <utility>

namespace zvpipe {

void CalculatorState::SetServicePacket(const std::string& key, Packet packet) {
    auto it = service_packets_.lower_bound(key);
    if (it == service_packets_.end() || it->first != key)
        it = service_packets_.emplace_hint(it, key, Packet());
    it->second = std::move(packet);
}

}  // namespace zvpipe
