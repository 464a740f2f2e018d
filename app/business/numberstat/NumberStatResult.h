// What the people-counting line reads of an analysis result, in one place: the counters of a
// counting-line event, and per object its people-counting state and stay record, as the stereo
// people-counting service writes them.
//
// Counting-line event: seven unsigned 32-bit words at the start of the event's detail bytes:
// entered, exited, passed, entered duplicates, exited duplicates, entered filtered, exited
// filtered (the service fills the first two; the others read 0 from it).
// Object: the state is the byte the service puts where a linked object keeps its action (0, 1
// and 3 present, 4 left); the stay record lies in the object's attribute block: stay time
// (u32, seconds), queue time (u32, seconds), leave time (u64, seconds since 1970).
#pragma once

#include <cstdint>
#include <cstring>

#include "app/anls/VideoAnalysePacket.h"

namespace Zorvan {
namespace Intelli {

enum { numberStatStateLeft = 4 };

struct NumberStatCounts {
    uint32_t entered, exited, passed, enteredDup, exitedDup, enteredFiltered, exitedFiltered;
};

struct NumberStatStay {
    uint32_t stayTime;
    uint32_t queueTime;
    uint64_t leaveTime;
};

inline NumberStatCounts numberStatCounts(const VideoAnalyseEvent& event) {
    NumberStatCounts c;
    static_assert(sizeof c == 28 && sizeof c <= sizeof event.detail, "counting-line words");
    std::memcpy(&c, event.detail, sizeof c);
    return c;
}

inline void setNumberStatCounts(VideoAnalyseEvent& event, const NumberStatCounts& c) {
    std::memcpy(event.detail, &c, sizeof c);
}

inline uint8_t numberStatState(const VideoAnalyseObject& object) {
    return object.released;
}

// Present (counted) people: states 0, 1 and 3.
inline bool isNumberStatPresent(const VideoAnalyseObject& object) {
    const uint8_t s = numberStatState(object);
    return s == 0 || s == 1 || s == 3;
}

// False when the object has no stay record.
inline bool numberStatStay(const VideoAnalyseObject& object, NumberStatStay& stay) {
    if (object.attr == nullptr) return false;
    std::memcpy(&stay.stayTime, object.attr->bytes, 4);
    std::memcpy(&stay.queueTime, object.attr->bytes + 4, 4);
    std::memcpy(&stay.leaveTime, object.attr->bytes + 8, 8);
    return true;
}

inline void setNumberStatStay(VideoAnalyseAttr& attr, const NumberStatStay& stay) {
    std::memset(&attr, 0, sizeof attr);
    std::memcpy(attr.bytes, &stay.stayTime, 4);
    std::memcpy(attr.bytes + 4, &stay.queueTime, 4);
    std::memcpy(attr.bytes + 8, &stay.leaveTime, 8);
}

}  // namespace Intelli
}  // namespace Zorvan
