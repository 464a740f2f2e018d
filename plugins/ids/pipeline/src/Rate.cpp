// Paces a loop to a fixed period by sleeping until the end of each cycle on the wall clock. The
// clock and the sleep function can be passed in.
#define KV_SOURCE_NAME "src/util/time/rate"

#include "plugins/ids/pipeline/Rate.h"

#include <errno.h>
#include <time.h>

#include <utility>

#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {

int64_t Rate::WallClockNs() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void Rate::SleepUntilWallClock(int64_t ns) {
    // Microsecond precision; an interrupted sleep is resumed until the time is reached.
    const int64_t us = ns / 1000 * 1000;
    timespec ts;
    ts.tv_sec = static_cast<time_t>(us / 1000000000LL);
    ts.tv_nsec = static_cast<long>(us % 1000000000LL);
    // The wake-up time is absolute, so a retry can use the same ts without working out what is
    // left.
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

Rate::Rate(int64_t period_ns) : Rate(period_ns, &Rate::WallClockNs, &Rate::SleepUntilWallClock) {}

// start_ calls clock_, so clock_ has to be declared, and thereby initialized, before it.
Rate::Rate(int64_t period_ns, Clock clock, SleepUntil sleep_until)
    : clock_(std::move(clock)),
      sleep_until_(std::move(sleep_until)),
      start_(clock_()),
      expected_cycle_time_(period_ns) {}

void Rate::Sleep() {
    int64_t expected_end = start_ + expected_cycle_time_;
    const int64_t actual_end = clock_();
    if (actual_end < start_) {
        ZVPIPE_LOG(WARN) << "Detect backward jumps in time";
        // The clock now reads earlier than the cycle's start, so the cycle is planned anew from
        // the current time instead of sleeping through the whole jump.
        expected_end = actual_end + expected_cycle_time_;
    }
    const int64_t sleep_time = expected_end - actual_end;
    actual_cycle_time_ = actual_end - start_;
    start_ = expected_end;
    if (sleep_time < 0) {
        ZVPIPE_LOG(WARN) << "Detect forward jumps in time";
        // A small overrun keeps the old rhythm. With start 1000 and period 100, waking at 1150
        // leaves start_ at 1100, and the next cycle is shorter. Waking at 1250 is past 1200, so
        // start_ becomes 1250.
        if (actual_end > expected_end + expected_cycle_time_) start_ = actual_end;
        return;
    }
    if (sleep_time == 0) return;
    sleep_until_(expected_end);
}

}  // namespace zvpipe
