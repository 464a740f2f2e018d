// The simulated camera's wall clock. A camera's clock is whatever its platform set (by hand, by
// NTP); here a launcher may set it for one run by loading this library ahead of the C library
// (LD_PRELOAD) with KESTRAVO_CLOCK_START=<seconds since the epoch>: from the first reading on, the
// process's wall clock (time, gettimeofday, clock_gettime of the real-time clocks, and with them
// std::chrono::system_clock and the C library's calendar functions that are given its readings)
// starts at that moment and runs at the real pace. The other clocks (monotonic, boot, CPU time)
// are left alone, so every timer and timed wait of the program keeps its real length.
//
// Nothing here allocates or takes a lock beyond the once-only initialisation of two function
// statics: the allocator itself reads the clock while it sets up.
#include <dlfcn.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

using ClockGettime = int (*)(clockid_t, struct timespec*);

int syscallClock(clockid_t id, struct timespec* ts) {
    return static_cast<int>(syscall(SYS_clock_gettime, id, ts));
}

// The C library's own clock_gettime (the fast path through the kernel's shared page).
int realClock(clockid_t id, struct timespec* ts) {
    static const ClockGettime next = [] {
        void* f = dlsym(RTLD_NEXT, "clock_gettime");
        return f != nullptr ? reinterpret_cast<ClockGettime>(f) : &syscallClock;
    }();
    return next(id, ts);
}

constexpr int64_t kNs = 1000000000;

// Whole seconds since the epoch, digits only; false for anything else.
bool parseSeconds(const char* text, int64_t& out) {
    if (text == nullptr || *text == '\0') return false;
    int64_t v = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || v > (INT64_MAX / kNs) / 10) return false;
        v = v * 10 + (*p - '0');
    }
    out = v;
    return true;
}

// How far the camera's clock is from the machine's, fixed at the first reading.
int64_t offsetNs() {
    static const int64_t offset = [] {
        int64_t start = 0;
        struct timespec now {};
        if (!parseSeconds(std::getenv("KESTRAVO_CLOCK_START"), start) ||
            syscallClock(CLOCK_REALTIME, &now) != 0)
            return int64_t{0};
        return start * kNs - (static_cast<int64_t>(now.tv_sec) * kNs + now.tv_nsec);
    }();
    return offset;
}

bool isWallClock(clockid_t id) {
    return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE;
}

void shift(struct timespec* ts, int64_t offset) {
    const int64_t t = static_cast<int64_t>(ts->tv_sec) * kNs + ts->tv_nsec + offset;
    ts->tv_sec = static_cast<time_t>(t / kNs);
    ts->tv_nsec = static_cast<long>(t % kNs);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int clock_gettime(clockid_t id, struct timespec* ts) {
    if (!isWallClock(id)) return realClock(id, ts);
    // The offset first: the first reading fixes it, and must not come before the moment it names.
    const int64_t offset = offsetNs();
    const int rc = realClock(id, ts);
    if (rc == 0) shift(ts, offset);
    return rc;
}

__attribute__((visibility("default"))) int gettimeofday(struct timeval* tv, void* tz) {
    if (tz != nullptr) {
        auto* zone = static_cast<struct timezone*>(tz);
        zone->tz_minuteswest = 0;
        zone->tz_dsttime = 0;
    }
    struct timespec ts {};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return -1;
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = static_cast<suseconds_t>(ts.tv_nsec / 1000);
    return 0;
}

__attribute__((visibility("default"))) time_t time(time_t* out) {
    struct timespec ts {};
    const time_t now =
        clock_gettime(CLOCK_REALTIME, &ts) == 0 ? ts.tv_sec : static_cast<time_t>(-1);
    if (out != nullptr) *out = now;
    return now;
}

}  // extern "C"
