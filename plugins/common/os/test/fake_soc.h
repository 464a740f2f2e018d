// Observations of the SoC stand-in used by the tests.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

namespace kvpos {

struct FakeSoc {
    static FakeSoc& get();
    std::mutex mutex;
    std::set<void*> live;
    std::string lastName;
    uint32_t lastCache = 0;
    int initCalls = 0;
    int deinitCalls = 0;
    int initResult = 0;
    int32_t workSize0 = 0;
    int32_t workSize1 = 0;
};

}  // namespace kvpos
