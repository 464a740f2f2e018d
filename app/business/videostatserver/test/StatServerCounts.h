// The counts the analyser hands the video statistics server for an area, as the server's tests
// write them.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "app/business/videostatserver/VideoStatServer.h"

namespace stattest {

// A "NumberStat" count of an area of a plan; values from the first (entered, left, ...), the
// rest zero.
inline Zorvan::Intelli::IVideoStatServer::InsideMan numberStatCount(
    uint8_t plan, uint8_t area, std::initializer_list<uint32_t> values) {
    Zorvan::Intelli::IVideoStatServer::InsideMan m{};
    m.ruleType = "NumberStat";
    m.plan = plan;
    m.area = area;
    unsigned k = 0;
    for (uint32_t v : values)
        if (k < 8) m.values[k++] = v;
    return m;
}

}  // namespace stattest
