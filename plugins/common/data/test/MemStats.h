// Accounting of the memory manager's handles, for the tests that look for leaks and handle names.
#ifndef KV_PLUGIN_DATA_TEST_MEM_STATS_H
#define KV_PLUGIN_DATA_TEST_MEM_STATS_H

#include <string>
#include <vector>

#include "plugins/common/os/zvivs_utils_mem.h"

inline std::vector<ZVIVS_SDK_Utils_MemStat> memStats() {
    std::vector<ZVIVS_SDK_Utils_MemStat> stats(256);
    uint32_t count = static_cast<uint32_t>(stats.size());
    if (ZVIVS_SDK_Utils_Mem_GetDebugStats(stats.data(), &count) != 0) count = 0;
    stats.resize(count);
    return stats;
}

// Bytes in use on the handles of that name (-1 when there is none).
inline long memInUse(const std::string& name) {
    long total = -1;
    for (const auto& s : memStats())
        if (s.name && name == s.name) total = (total < 0 ? 0 : total) + s.usingBytes;
    return total;
}

#endif
