// The pair handed to a rule and its task handler for one event: the event record and the whole
// result packet it belongs to. Both are the analysis service layer's records; the readers below
// name the packet fields as the event documents use them, so the mapping lives in one place.
#pragma once

#include <cstdint>

#include "app/anls/VideoAnalysePacket.h"

namespace Zorvan {
namespace Intelli {

class CEventRef {
public:
    CEventRef(const VideoAnalyseEvent* event, const VideoAnalysePacket* result)
        : m_event(event), m_result(result) {}
    const VideoAnalyseEvent* getEvent() const { return m_event; }
    const VideoAnalysePacket* getAnalyseResult() const { return m_result; }

private:
    const VideoAnalyseEvent* m_event;
    const VideoAnalysePacket* m_result;
};

// Presentation time stamp: the time word by which the service marks a packet ready.
inline uint64_t packetPts(const VideoAnalysePacket& p) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p.resultData));
}
inline uint32_t packetFrameSequence(const VideoAnalysePacket& p) {
    return static_cast<uint32_t>(p.frameSeq);
}
inline uint32_t packetUtc(const VideoAnalysePacket& p) {
    return static_cast<uint32_t>(p.utc);
}
inline uint16_t packetUtcMs(const VideoAnalysePacket& p) {
    return p.utcMs;
}
// The index byte: the video source of the result.
inline uint8_t packetIndex(const VideoAnalysePacket& p) {
    return p.videoSource;
}
inline uint8_t packetMark(const VideoAnalysePacket& p) {
    return p.snapFlag;
}
inline uint64_t packetSource(const VideoAnalysePacket& p) {
    return p.svcWord0;
}
// The raw result bytes that travel with the real-time data.
inline const uint8_t* packetRaw(const VideoAnalysePacket& p) {
    return static_cast<const uint8_t*>(p.dataA);
}
inline uint32_t packetRawLength(const VideoAnalysePacket& p) {
    return p.dataALen;
}

// The 16-bit application rule type of an event: the low byte in the record, the high byte as the
// first byte of its extra block when it has one.
inline unsigned eventRuleType(const VideoAnalyseEvent& e) {
    unsigned type = e.ruleType;
    if (e.extra != nullptr) type |= static_cast<unsigned>(e.extra->svc0[0]) << 8;
    return type;
}

}  // namespace Intelli
}  // namespace Zorvan
