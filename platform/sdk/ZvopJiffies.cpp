// Stand-in platform SDK: the platform's jiffies clock in milliseconds.
#include <time.h>

#include "platform/sdk/zvop_sys.h"

extern "C" uint64_t ZVOP_SYS_getTimeOfJiffies(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return ms == 0 ? 1 : ms;
}
