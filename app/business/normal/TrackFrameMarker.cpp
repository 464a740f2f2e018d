#include "app/business/normal/TrackFrameMarker.h"

#include <cstring>

#include "app/analyser/FrameworkLog.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/normal/TrackFrame.h"

namespace Zorvan {
namespace Intelli {

namespace {

class MarkVisitor {
public:
    MarkVisitor(CTrackFrameMarker& marker, uint8_t* data,
                void (CTrackFrameMarker::*forget)(uint32_t))
        : m_marker(marker), m_data(data), m_forget(forget) {}
    void object(const TrackObjectView&) {}
    void attribute(const TrackObjectView& view, uint8_t type, const uint8_t* attr,
                   uint32_t length) {
        uint32_t ruleType;
        if (type == trackAttrPresence) {
            if ((view.opType == 1 || view.opType == 2) && !m_marker.lookup(view.id, ruleType))
                m_data[view.offset + trackObjectOpTypeOffset] = trackOpUnalarmed;
        } else if (type == trackAttrSpeed) {
            uint16_t speed;
            if (trackAttrSpeedValue(attr, length, speed) && speed == 0 &&
                m_marker.lookup(view.id, ruleType) && ruleType == smartMotionRuleType)
                m_data[view.offset + trackObjectOpTypeOffset] = trackOpStill;
        }
    }
    void objectEnd(const TrackObjectView& view) {
        uint8_t op = m_data[view.offset + trackObjectOpTypeOffset];
        if (op == trackOpStill || op == trackOpUnalarmed) (m_marker.*m_forget)(view.id);
    }

private:
    CTrackFrameMarker& m_marker;
    uint8_t* m_data;
    void (CTrackFrameMarker::*m_forget)(uint32_t);
};

}  // namespace

CTrackFrameMarker::CTrackFrameMarker(int channel) : m_channel(channel), m_count(0) {}

CTrackFrameMarker::~CTrackFrameMarker() {
    clear();
}

size_t CTrackFrameMarker::position(uint32_t id) const {
    size_t lo = 0, hi = m_count;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (m_entries[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool CTrackFrameMarker::lookup(uint32_t id, uint32_t& ruleType) const {
    size_t i = position(id);
    if (i >= m_count || m_entries[i].id != id) return false;
    ruleType = m_entries[i].ruleType;
    return true;
}

void CTrackFrameMarker::erase(uint32_t id) {
    size_t i = position(id);
    if (i >= m_count || m_entries[i].id != id) return;
    std::memmove(&m_entries[i], &m_entries[i + 1], (m_count - i - 1) * sizeof(Entry));
    --m_count;
}

// A smart-motion event does not overwrite what another rule entered.
void CTrackFrameMarker::note(uint32_t id, uint32_t ruleType, size_t clearAbove) {
    if (m_count > clearAbove) clear();
    size_t i = position(id);
    if (i < m_count && m_entries[i].id == id) {
        if (ruleType != smartMotionRuleType) m_entries[i].ruleType = ruleType;
        return;
    }
    std::memmove(&m_entries[i + 1], &m_entries[i], (m_count - i) * sizeof(Entry));
    m_entries[i] = Entry{id, ruleType};
    ++m_count;
}

bool CTrackFrameMarker::learn(const VideoAnalysePacket& result) {
    if (result.events == nullptr) return true;
    for (uint32_t i = 0; i < result.eventNum; ++i) {
        const VideoAnalyseEvent& e = result.events[i];
        if (e.attribute == ANLS_EVENT_ATTR_LINKED) break;
        if (e.objNumOfEvent == 1) {
            note(e.objectId, e.ruleType, 255);
        } else if (e.objNumOfEvent > 1) {
            if (e.objIds == nullptr) {
                APP_DEBUG("event.objectCount: %u, but event.objectIds is NULL.\n",
                          static_cast<unsigned>(e.objNumOfEvent));
                return false;
            }
            for (uint32_t k = 0; k < e.objNumOfEvent; ++k) note(e.objIds[k], e.ruleType, 256);
        }
    }
    return true;
}

void CTrackFrameMarker::rewrite(uint8_t* track, uint32_t bytes) {
    MarkVisitor visitor(*this, track, &CTrackFrameMarker::erase);
    walkTrackFrame(track, bytes, visitor);
}

void CTrackFrameMarker::process(const VideoAnalysePacket* result) {
    if (result == nullptr || !learn(*result)) return;
    uint8_t* track = static_cast<uint8_t*>(result->dataA);
    if (track == nullptr || result->dataALen == 0) return;
    rewrite(track, result->dataALen);
}

}  // namespace Intelli
}  // namespace Zorvan
