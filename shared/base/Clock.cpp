#include <sys/times.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "shared/base/InfraLog.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Infra {

namespace {

// The extended tick count starts high so that the first extension never looks like a step back.
std::atomic<uint64_t> g_lastTicks{kTickStartMark};
std::atomic<int> g_busy{0};

uint64_t ticksPerSecond() {
    static const uint64_t perSecond = [] {
        long n = sysconf(_SC_CLK_TCK);
        return n > 0 ? static_cast<uint64_t>(n) : 100ULL;
    }();
    return perSecond;
}

}  // namespace

uint64_t extendTickCount(uint64_t last, uint32_t low) {
    if (low == static_cast<uint32_t>(last)) return last;
    uint64_t extended = low;
    while (extended < last) extended += 1ULL << 32;
    // A reading taken before another thread stored a newer count lies just behind it: taken as a
    // wrap it would move the clock on by 2^32 ticks (497 days at 100 ticks a second) for good. A
    // real step of half the range between two readings does not happen on a running system, so it
    // is the overtaken reading's, and the count stays. The first count after the start mark may
    // step any distance.
    if (last != kTickStartMark && extended - last >= (1ULL << 31)) return last;
    return extended;
}

uint64_t readTickCount(std::atomic<uint64_t>& stored, std::atomic<int>& busy, uint32_t low) {
    uint64_t last = stored.load(std::memory_order_acquire);
    uint64_t extended = extendTickCount(last, low);
    if (extended != last) {
        if (busy.fetch_add(1, std::memory_order_acq_rel) == 0) {
            if (extended > stored.load(std::memory_order_acquire))
                stored.store(extended, std::memory_order_release);
        }
        busy.fetch_sub(1, std::memory_order_acq_rel);
        // A caller that left the store to another one may find the count that was there before,
        // of any age (at the first readings of a process, the start mark): its own reading is the
        // time, unless another thread has stored a later one meanwhile.
        const uint64_t now = stored.load(std::memory_order_acquire);
        last = now > extended ? now : extended;
    }
    return last;
}

uint64_t getCurrentMilliSecond() {
    struct tms unused;
    clock_t raw = times(&unused);
    uint64_t ticks = raw == static_cast<clock_t>(-1)
                         ? g_lastTicks.load(std::memory_order_acquire)
                         : readTickCount(g_lastTicks, g_busy, static_cast<uint32_t>(raw));
    return ticks * (1000 / ticksPerSecond());
}

uint64_t getCurrentMicroSecond() {
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        INFRA_ERROR("CTime::getCurrentMicroSecond, sys_clock_gettime failed, error:%ld\n",
                    static_cast<long>(errno));
        return 0;
    }
    return static_cast<uint64_t>(now.tv_sec) * 1000000ULL +
           static_cast<uint64_t>(now.tv_nsec) / 1000ULL;
}

}  // namespace Infra
}  // namespace Zorvan
