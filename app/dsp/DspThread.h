// A named thread of the analysis stack at its policy's midpoint priority, the choice of most of
// the stack's own threads (node receivers, the debug reader, result and writer tasks).
#pragma once

#include "platform/osa/osa.h"

inline int DSP_thrCreateMid(OSA_ThrEntry entry, void* user, const char* name, uint16_t policy,
                            OSA_ThrHndl* out) {
    OSA_ThrCreate ta{};
    ta.entry = entry;
    ta.policy = policy;
    int lo = OSA_thrGetMinPri(policy), hi = OSA_thrGetMaxPri(policy);
    ta.priority = static_cast<uint16_t>(lo + (hi - lo) / 2);
    ta.user = user;
    ta.name = name;
    return OSA_thrCreateEx(&ta, out);
}
