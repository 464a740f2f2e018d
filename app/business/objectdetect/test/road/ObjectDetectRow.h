// The least object-detection workflow row for the road: it takes the stand-in video's frames at
// 640 x 360 and, every so often, reports the generated scene's first object as a person and the
// second as the non-motor vehicle it rides, in one snapshot-event block of the object-detection
// result layout (the person first in the first report, then the vehicle first, and so on). The
// reported frame is held until the analysis gives its snapshot back.
#pragma once

#include <cstdint>
#include <vector>

#include "app/dsp/wkf_box.h"

namespace odroad {

struct RowStats {
    uint32_t reported = 0;  // snapshot-event blocks queued
    uint32_t heldNow = 0;   // frames still held
    uint32_t released = 0;  // held frames the analysis gave back
    std::vector<uint32_t> reportedFrames;
    // person and vehicle ids of a report: 2 x frame and 2 x frame + 1
    // The snapshot strategies the analysis gave the row ("SPSG"), the last one's words.
    uint32_t strategies = 0;
    uint8_t snapMode = 0, cutMode = 0;
    uint32_t objMask = 0;
};

// The row; every period-th frame from the first one is reported.
WkfBox objectDetectRow(uint32_t firstFrame, uint32_t period);
RowStats objectDetectRowStats();

}  // namespace odroad
