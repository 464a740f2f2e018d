#include "app/business/normal/LightMode.h"

#include "app/analyser/FrameworkLog.h"
#include "app/business/normal/TrackFrame.h"

namespace Zorvan {
namespace Intelli {

namespace {

class LightVisitor {
public:
    void object(const TrackObjectView&) { m_speed = 2; }
    void attribute(const TrackObjectView& view, uint8_t type, const uint8_t* attr,
                   uint32_t length) {
        if (type == trackAttrSpeed) {
            uint16_t speed;
            if (trackAttrSpeedValue(attr, length, speed)) {
                m_speed = speed;
                if (speed != 0) moving = true;
            }
        } else if (type == trackAttrPresence) {
            if (view.opType == 1 || view.opType == 2 || view.opType == 4) alarmed = true;
        }
    }
    void objectEnd(const TrackObjectView& view) {
        APP_DEBUG("appdebug3 opType is %u, objID is %u, objInfoLen is %u, speedpf is %u.\n",
                  static_cast<unsigned>(view.opType), view.id,
                  static_cast<unsigned>(view.infoLength), m_speed);
    }
    bool alarmed = false;
    bool moving = false;

private:
    unsigned m_speed = 2;
};

}  // namespace

int lightModeRequest(const uint8_t* track, uint32_t bytes) {
    if (track == nullptr || bytes == 0) {
        APP_DEBUG("data.trackBytes == 0u!\n");
        return static_cast<int>(lightModeOff);
    }
    uint32_t frameLen, groups;
    if (trackFrameHead(track, bytes, frameLen, groups) != TrackWalkEnd::complete) return -1;
    LightVisitor visitor;
    // A malformed object ends the walk; what was seen before it decides.
    walkTrackFrame(track, bytes, visitor);
    if (visitor.alarmed) return static_cast<int>(visitor.moving ? lightModeOn : lightModeOff);
    if (groups == 0) return -1;
    APP_DEBUG("That is time to close or open light2, LightModeParam.mode is %u.\n", 0u);
    return static_cast<int>(lightModeOff);
}

bool CLightModeQueue::push(uint32_t mode) {
    bool dropped = false;
    if (m_count == capacity) dropped = dropOldest();
    m_modes[(m_head + m_count) % capacity] = mode;
    ++m_count;
    return dropped;
}

bool CLightModeQueue::pop(uint32_t& mode) {
    if (m_count == 0) return false;
    mode = m_modes[m_head];
    m_head = (m_head + 1) % capacity;
    --m_count;
    return true;
}

bool CLightModeQueue::dropOldest() {
    uint32_t mode;
    return pop(mode);
}

}  // namespace Intelli
}  // namespace Zorvan
