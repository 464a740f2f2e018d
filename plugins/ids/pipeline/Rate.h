// Keeps a loop at a fixed period on the wall clock: absorbs short overruns, re-plans after one of
// more than a period, and copes with the clock going back.
#pragma once

#include <cstdint>
#include <functional>

namespace zvpipe {

class Rate {
public:
    using Clock = std::function<int64_t()>;           // wall clock, ns
    using SleepUntil = std::function<void(int64_t)>;  // waits until that wall-clock time
    explicit Rate(int64_t period_ns);
    // A driven clock and sleeper (tests); both must be set.
    Rate(int64_t period_ns, Clock clock, SleepUntil sleep_until);

    void Sleep();
    int64_t ActualCycleTime() const { return actual_cycle_time_; }
    int64_t ExpectedCycleTime() const { return expected_cycle_time_; }
    int64_t Start() const { return start_; }

    static int64_t WallClockNs();
    static void SleepUntilWallClock(int64_t ns);

private:
    Clock clock_;
    SleepUntil sleep_until_;
    int64_t start_;
    int64_t expected_cycle_time_;
    int64_t actual_cycle_time_ = 0;
};

}  // namespace zvpipe
