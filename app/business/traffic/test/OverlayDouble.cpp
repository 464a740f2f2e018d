// The overlay manager of the snapshot overlay texts as the file-name formats ask it: type 2 gives
// a plate that holds a separator and a line break, type 20 a name; no other type is served.
// Weak, so that the real manager wins once it is linked in.
#include "app/business/overlay/OSDManager.h"

namespace Zorvan {
namespace Intelli {

__attribute__((weak)) COSDManager::COSDManager(int channel)
    : m_channel(channel), m_redLightTimeAll(false), m_redLightStartTimeAll(false) {}

__attribute__((weak)) COSDManager* COSDManager::instance(int channel) {
    static COSDManager* managers[2] = {new COSDManager(0), new COSDManager(1)};
    return channel >= 0 && channel < 2 ? managers[channel] : nullptr;
}

__attribute__((weak)) bool COSDManager::getOneOSDStrByType(std::string& text, int32_t type,
                                                           const std::shared_ptr<Json::Value>&,
                                                           uint32_t) {
    if (type == 2)
        text = "A/12\n34";
    else if (type == 20)
        text = "Gate\nNorth";
    else if (type == 9 || type == 10 || type == 11 || type == 13 || type == 14 || type == 19 ||
             type == 27 || type == 42 || type == 86)
        text = "o" + std::to_string(type);
    else
        return false;  // 12 and 15 among them: the overlay has no such text
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
