#include "plugins/ivs/motion/src/motion_block.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace kvmotion {

void clockStart(StageClock* clock, const char* label) {
    gettimeofday(&clock->last, nullptr);
    std::printf("%s : tv_start = %lu.%lu\n", label, static_cast<unsigned long>(clock->last.tv_sec),
                static_cast<unsigned long>(clock->last.tv_usec));
}

void clockMark(StageClock* clock, const char* label) {
    timeval now;
    gettimeofday(&now, nullptr);
    const float diff = static_cast<float>((now.tv_sec - clock->last.tv_sec) * 1000000L +
                                          (now.tv_usec - clock->last.tv_usec)) /
                       1000.0f;
    std::printf("%s : tv_end = %lu.%lu, diff = %.3f ms, avg=%.3f ms\n", label,
                static_cast<unsigned long>(now.tv_sec), static_cast<unsigned long>(now.tv_usec),
                diff, diff);
    clock->last = now;
}

bool parseDecimal(const char* text, int32_t* out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || !end || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

}  // namespace kvmotion
