#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "plugins/common/os/zvivs_osa_thr.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/Timer.h"
#include "plugins/ids/pipeline/test/LogCapture.h"

using namespace zvpipe;

namespace {
template <typename F>
bool WaitFor(F done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}
struct Quiet {
    Quiet() { testing::internal::CaptureStderr(); }
    ~Quiet() { testing::internal::GetCapturedStderr(); }
};

// The tick thread is made by the OS layer, which the plug-in's init starts; here each case.
class PipelineTimer : public testing::Test {
protected:
    void SetUp() override {
        testing::internal::CaptureStderr();
        ASSERT_EQ(0, ZVIVS_SDK_Init());
        testing::internal::GetCapturedStderr();
    }
    void TearDown() override {
        testing::internal::CaptureStderr();
        ZVIVS_SDK_DeInit();
        testing::internal::GetCapturedStderr();
    }
};
}  // namespace

TEST_F(PipelineTimer, WheelPlacement) {
    TimingWheel wheel;
    struct Case {
        uint64_t delay, c, assist;
        bool assistant;
        uint64_t slot, work_slot;
    } cases[] = {
        {0, 7, 0, false, 8, 0},  // no delay: the next tick, not the slot being walked
        {1, 0, 0, false, 1, 0},
        {2, 0, 0, false, 1, 0},
        {3, 0, 0, false, 2, 0},
        {30, 500, 0, false, 3, 3},
        {1100, 10, 5, true, 6, 48},
        {65535, 0, 0, true, 0, 0},
        {65535, 511, 3, true, 3, 511},
        // A whole turn ahead lands on the current slot, which is not below it: the assistant wheel.
        {1024, 10, 2, true, 3, 10},
        {1022, 10, 0, false, 9, 9},
        // Exactly one turn from slot 0: past the last work slot, so the next turn's assistant slot.
        {1024, 0, 4, true, 5, 0},
    };
    for (const Case& k : cases) {
        const TimingWheel::Placement p = wheel.Place(k.delay, k.c, k.assist);
        EXPECT_EQ(p.assistant, k.assistant) << k.delay << "@" << k.c;
        EXPECT_EQ(p.slot, k.slot) << k.delay << "@" << k.c;
        if (p.assistant) {
            EXPECT_EQ(p.work_slot, k.work_slot);
        }
    }
}

// A task past the end of the work wheel that lands in a slot before the current index is put
// there directly, with the line that says so; one within the turn names its id.
TEST_F(PipelineTimer, AddedTasksFireAndNameTheirPlacement) {
    Quiet quiet;
    test::LogCapture log;
    std::atomic<int> runs{0};
    {
        TimingWheel wheel;
        auto within = std::make_shared<TimerTask>();
        within->id = 7;
        within->next_fire_ms = 4;
        within->callback = [&] { ++runs; };
        auto wrapped = std::make_shared<TimerTask>();
        wrapped->id = 8;
        wrapped->next_fire_ms = 30;
        wrapped->callback = [&] { ++runs; };
        EXPECT_EQ(wheel.AddTask(within, 0), 0);
        EXPECT_EQ(wheel.AddTask(wrapped, 500), 0);
        EXPECT_EQ(wrapped->work_slot, 3u);
        ASSERT_TRUE(WaitFor([&] { return runs == 2; }));
    }
    EXPECT_TRUE(log.Contains("add task [ 7 ] to work wheel. index : 2")) << log.text();
    EXPECT_TRUE(log.Contains("add task to work wheel. index : 3")) << log.text();
    EXPECT_TRUE(log.Contains("TimingWheel destroy succeed ! ")) << log.text();
}

// A task beyond the work wheel's turn waits in the assistant wheel, is moved down at the wrap and
// fires from its work slot.
TEST_F(PipelineTimer, AnAssistantWheelTaskFiresAfterTheWrap) {
    Quiet quiet;
    std::atomic<int> runs{0};
    std::atomic<uint64_t> fired_at{0};
    TimingWheel wheel;
    auto task = std::make_shared<TimerTask>();
    task->id = 9;
    task->next_fire_ms = 1100;
    task->callback = [&] {
        fired_at = wheel.tick_count();
        ++runs;
    };
    ASSERT_EQ(wheel.work_index(), 0u);
    EXPECT_EQ(wheel.AddTask(task, 0), 0);
    EXPECT_EQ(task->work_slot, 38u);
    ASSERT_TRUE(WaitFor([&] { return runs == 1; }, 30000));
    // 550 ticks: one full turn of the work wheel, then slot 38.
    EXPECT_EQ(fired_at.load(), 550u);
}

TEST_F(PipelineTimer, PeriodicDelayCorrection) {
    EXPECT_EQ(Timer::NextFireMs(100, 10, 0), 90u);
    EXPECT_EQ(Timer::NextFireMs(100, 10, 5000000), 85u);
    EXPECT_EQ(Timer::NextFireMs(100, 10, 88000000), 2u);  // 88 still fits: 90 - 88
    EXPECT_EQ(Timer::NextFireMs(100, 10, 89000000), 2u);
    EXPECT_GT(Timer::NextFireMs(100, 10, -4000000), 90u);
    EXPECT_EQ(Timer::NextFireMs(100, 150, 0), 2u);
    // A callback that took the whole interval is followed 2 ms after it, early starts or not.
    EXPECT_EQ(Timer::NextFireMs(100, 100, -5000000), 2u);
}

// The lateness of each periodic start adds up run after run (early starts take it back), and
// each next delay is corrected by the whole sum, not only by the last run's lateness.
TEST_F(PipelineTimer, PeriodicRunsSumTheirLateness) {
    constexpr int64_t kMs = 1000000;
    struct Run {
        int64_t start_ms, exec_ns;
        int64_t error_ns;
        uint64_t next_fire_ms;
    };
    const Run runs[] = {
        {1000, 10 * kMs, 0, 90},           // the first run only records its start
        {1103, 10 * kMs, 3 * kMs, 87},     // 3 ms late
        {1205, 10 * kMs, 5 * kMs, 85},     // 2 ms more: the sum, not the last lateness
        {1304, 10 * kMs, 4 * kMs, 86},     // 1 ms early gives some back
        {1404, 9600000, 4 * kMs, 86},      // 9.6 ms of work is 10 ms
        {1584, 10 * kMs, 84 * kMs, 6},     // 80 ms late: 100 - 10 - 84
        {1684, 150 * kMs, 84 * kMs, 2},    // a run longer than its period comes back at once
        {1690, 10 * kMs, -10 * kMs, 100},  // 94 ms early: a delay longer than the period
    };
    TimerTask task;
    task.interval_ms = 100;
    for (const Run& r : runs) {
        SCOPED_TRACE(r.start_ms);
        const int64_t start = r.start_ms * kMs;
        Timer::RecordRun(task, start, start + r.exec_ns);
        EXPECT_EQ(task.accumulated_error_ns, r.error_ns);
        EXPECT_EQ(task.last_start_ns, start);
        EXPECT_EQ(task.next_fire_ms, r.next_fire_ms);
    }
}

TEST_F(PipelineTimer, OneShotRunsOncePerStart) {
    Quiet quiet;
    std::atomic<int> runs{0};
    TimerUtil timer(
        10, [&] { ++runs; }, true);
    timer.StartTimer();
    ASSERT_TRUE(WaitFor([&] { return runs == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(runs, 1);
    timer.StopTimer();
    timer.StartTimer();
    ASSERT_TRUE(WaitFor([&] { return runs == 2; }));
}

TEST_F(PipelineTimer, PeriodicWithASlowCallbackAndStop) {
    Quiet quiet;
    std::atomic<int> runs{0};
    std::atomic<bool> inCallback{false};
    std::atomic<bool> afterStop{false};
    std::atomic<bool> stopped{false};
    TimerUtil timer(30, [&] {
        inCallback = true;
        if (stopped) afterStop = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ++runs;
        inCallback = false;
    });
    timer.StartTimer();
    ASSERT_TRUE(WaitFor([&] { return runs >= 3; }));
    // Stop while a callback runs: it returns only after that callback has ended.
    ASSERT_TRUE(WaitFor([&] { return inCallback.load(); }));
    timer.StopTimer();
    EXPECT_FALSE(inCallback);
    stopped = true;
    const int at = runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(runs, at);
    EXPECT_FALSE(afterStop);
}

// Each periodic run reports its start and, when the callback left room in the period, the
// corrected delay of the next run.
TEST_F(PipelineTimer, PeriodicRunsReportTheirCorrection) {
    Quiet quiet;
    test::LogCapture log;
    std::atomic<int> runs{0};
    {
        TimerUtil timer(20, [&] { ++runs; });
        timer.StartTimer();
        // The correction is reported for a run that left room in its period: on a loaded machine
        // a run may not, so the timer runs until one has.
        ASSERT_TRUE(WaitFor([&] { return runs >= 2 && log.Contains(" next fire: "); }, 20000))
            << log.text();
        timer.StopTimer();
    }
    EXPECT_TRUE(log.Contains("\t execut time:")) << log.text();
    EXPECT_TRUE(log.Contains("  execute time: ")) << log.text();
    EXPECT_TRUE(log.Contains(" next fire: ")) << log.text();
    EXPECT_TRUE(log.Contains(" error ns: ")) << log.text();
}

// A callback slower than its period comes back at once and takes the task's lock again straight
// away: a stop must still get in, not wait for the lock while the timer keeps winning it.
TEST_F(PipelineTimer, AStopGetsInBetweenACallbackThatKeepsComingBack) {
    Quiet quiet;
    std::atomic<int> runs{0};
    TimerUtil timer(2, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ++runs;
    });
    timer.StartTimer();
    ASSERT_TRUE(WaitFor([&] { return runs >= 3; }));
    for (int i = 0; i < 5; ++i) {  // the lock is busy most of the time: a stop meets it held
        const int seen = runs;
        ASSERT_TRUE(WaitFor([&] { return runs > seen; }));
    }
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        timer.StopTimer();
        stopped = true;
    });
    // A stop that gets in takes about one callback; one that has to win the lock from the timer
    // may wait for ever. The margin is for a loaded machine under the checkers.
    const bool inTime = WaitFor([&] { return stopped.load(); }, 10000);
    stopper.join();
    EXPECT_TRUE(inTime) << "the stop waited over 10 s for the timer's lock";
    const int at = runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(runs, at);
}

TEST_F(PipelineTimer, BadIntervalsAndDoubleStart) {
    std::atomic<int> runs{0};
    testing::internal::CaptureStderr();
    {
        TimerUtil zero(0, [&] { ++runs; });
        zero.StartTimer();
        TimerUtil big(65536, [&] { ++runs; });
        big.StartTimer();
        // Nothing was scheduled: the shared wheel has not started ticking.
        ASSERT_TRUE(TimerUtil::SharedWheel());
        EXPECT_EQ(TimerUtil::SharedWheel()->tick_count(), 0u);
        TimerUtil ok(65535, [&] { ++runs; });
        ok.StartTimer();
        // The longest interval is taken: its task starts the wheel.
        EXPECT_TRUE(WaitFor([] { return TimerUtil::SharedWheel()->tick_count() > 0; }));
        ok.StartTimer();
        ok.StopTimer();
        ok.StopTimer();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Max interval must great than 0"), std::string::npos);
    EXPECT_NE(log.find("Max interval must less than  65536"), std::string::npos);
    EXPECT_EQ(runs, 0);
    Timer none(TimerOptions{nullptr, 10, [] {}, false});
    testing::internal::CaptureStderr();
    none.Start();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("timing_wheel can not be nullptr!"),
              std::string::npos);
}

TEST_F(PipelineTimer, WheelLivesWithItsLastUser) {
    Quiet quiet;
    EXPECT_EQ(TimerUtil::SharedWheel(), nullptr);
    std::atomic<int> runs{0};
    {
        auto first = std::make_unique<TimerUtil>(10, [&] { ++runs; });
        TimerUtil second(10, [] {});
        first->StartTimer();
        ASSERT_NE(TimerUtil::SharedWheel(), nullptr);
        ASSERT_TRUE(WaitFor([&] { return runs > 0; }));
        first.reset();  // destroyed while its task is on the wheel: the dead entry is dropped
        const int at = runs;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        EXPECT_EQ(runs, at);
        EXPECT_NE(TimerUtil::SharedWheel(), nullptr);
    }
    EXPECT_EQ(TimerUtil::SharedWheel(), nullptr);
}

// The tick thread is an OS-layer thread named after the wheel, made with the first task and
// released by the shutdown; a later task starts a new one.
TEST_F(PipelineTimer, TheTickThreadIsAnOsLayerThreadOfTheWheel) {
    Quiet quiet;
    TimingWheel wheel;
    EXPECT_EQ(wheel.tick_thread(), nullptr);
    std::atomic<int> runs{0};
    auto task = std::make_shared<TimerTask>();
    task->next_fire_ms = 4;
    task->callback = [&] { ++runs; };
    wheel.AddTask(task, wheel.work_index());
    ASSERT_NE(wheel.tick_thread(), nullptr);
    char name[64];
    snprintf(name, sizeof name, "timer_%p", (void*)&wheel);
    EXPECT_STREQ(ZVIVS_SDK_Osa_ThrGetName(wheel.tick_thread()), name);
    ASSERT_TRUE(WaitFor([&] { return runs == 1; }));
    wheel.Shutdown();
    EXPECT_EQ(wheel.tick_thread(), nullptr);
    const uint64_t ticks = wheel.tick_count();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(wheel.tick_count(), ticks);

    wheel.AddTask(task, wheel.work_index());
    ASSERT_NE(wheel.tick_thread(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return runs == 2; }));
}

// An entry leaves its slot when it fires: the slot coming round again a turn later calls nothing.
// A shut-down wheel keeps its index, so a task placed from the index read after the shutdown
// fires after its own ticks when the restarted wheel goes on from there.
TEST_F(PipelineTimer, AnEntryFiresOnceAndARestartGoesOnFromTheIndex) {
    Quiet quiet;
    TimingWheel wheel;
    std::atomic<int> runs{0};
    std::atomic<uint64_t> fired_at{0};
    auto task = std::make_shared<TimerTask>();
    task->next_fire_ms = 200;
    task->callback = [&] {
        fired_at = wheel.tick_count();
        ++runs;
    };
    wheel.AddTask(task, wheel.work_index());
    ASSERT_TRUE(WaitFor([&] { return runs == 1; }));
    const uint64_t first = fired_at;
    ASSERT_TRUE(
        WaitFor([&] { return wheel.tick_count() > first + TimingWheel::kWorkSlots + 10; }, 30000));
    EXPECT_EQ(runs, 1);

    wheel.Shutdown();
    const uint64_t index = wheel.work_index();
    const uint64_t ticks = wheel.tick_count();
    task->next_fire_ms = 4;
    wheel.AddTask(task, index);
    ASSERT_TRUE(WaitFor([&] { return runs == 2; }, 30000)) << "index " << index;
    EXPECT_EQ(fired_at - ticks, 2u) << "index " << index;
    wheel.Shutdown();
}

// The tick thread keeps its rhythm with the loop rate on the wall clock: a callback that holds
// the tick past its period is reported as an overrun, and the wheel goes on ticking after it.
TEST_F(PipelineTimer, ATickHeldPastItsPeriodIsReportedAndTheWheelGoesOn) {
    Quiet quiet;
    test::LogCapture log;
    TimingWheel wheel;
    std::atomic<int> runs{0};
    auto slow = std::make_shared<TimerTask>();
    slow->next_fire_ms = 2;
    slow->callback = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ++runs;
    };
    wheel.AddTask(slow, wheel.work_index());
    ASSERT_TRUE(WaitFor([&] { return runs == 1; }));
    const uint64_t ticks = wheel.tick_count();
    ASSERT_TRUE(WaitFor([&] { return wheel.tick_count() > ticks + 2; }));
    EXPECT_TRUE(WaitFor([&] { return log.Contains("Detect forward jumps in time"); }))
        << log.text();
    wheel.Shutdown();
}

namespace {
size_t Occurrences(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}
}  // namespace

// A timer starts once: a second start does nothing, also after a start refused for its interval,
// until a stop clears the mark. A stop of a one-shot timer waits for its running callback.
TEST_F(PipelineTimer, ATimerStartsOnceUntilItsStop) {
    Quiet quiet;
    test::LogCapture log;
    TimingWheel wheel;
    Timer bad(TimerOptions{&wheel, 0, [] {}, false});
    bad.Start();
    bad.Start();
    EXPECT_EQ(Occurrences(log.text(), "Max interval must great than 0"), 1u) << log.text();
    bad.Stop();
    bad.Start();
    EXPECT_EQ(Occurrences(log.text(), "Max interval must great than 0"), 2u) << log.text();

    std::atomic<int> runs{0};
    std::atomic<bool> in_callback{false};
    Timer once(TimerOptions{&wheel, 4,
                            [&] {
                                in_callback = true;
                                std::this_thread::sleep_for(std::chrono::milliseconds(40));
                                ++runs;
                                in_callback = false;
                            },
                            true});
    once.Start();
    once.Start();
    const std::string started = "start timer [ " + std::to_string(once.id()) + " ]";
    EXPECT_EQ(Occurrences(log.text(), started), 1u) << log.text();
    ASSERT_TRUE(WaitFor([&] { return in_callback.load(); }));
    once.Stop();
    EXPECT_FALSE(in_callback);
    EXPECT_EQ(runs, 1);
    wheel.Shutdown();
}

// Each timer takes the next id of one process-wide counter, and its first run comes a whole
// interval after its start: counted in ticks of the wheel, so a slow machine only makes it later.
TEST_F(PipelineTimer, IdsFollowEachOtherAndTheFirstRunWaitsItsInterval) {
    Quiet quiet;
    TimingWheel wheel;
    Timer a(TimerOptions{&wheel, 100, [] {}, true});
    Timer b(TimerOptions{&wheel, 100, [] {}, true});
    EXPECT_EQ(b.id(), a.id() + 1);

    std::atomic<uint64_t> fired_at{0};
    std::atomic<int> runs{0};
    Timer once(TimerOptions{&wheel, 100,
                            [&] {
                                fired_at = wheel.tick_count();
                                ++runs;
                            },
                            true});
    wheel.Start();
    const uint64_t started = wheel.tick_count();
    once.Start();
    ASSERT_TRUE(WaitFor([&] { return runs == 1; }));
    // 100 ms are 50 ticks of 2 ms; the tick under way at the start may be one of them.
    EXPECT_GE(fired_at - started, 49u);
    wheel.Shutdown();
}

// Destroying a timer whose callback is running waits for that callback, as a stop does: the
// owner frees what the callback uses right after.
TEST_F(PipelineTimer, DestroyingARunningTimerWaitsForItsCallback) {
    Quiet quiet;
    TimingWheel wheel;
    std::atomic<bool> in_callback{false};
    std::atomic<int> runs{0};
    auto timer = std::make_unique<Timer>(TimerOptions{&wheel, 4,
                                                      [&] {
                                                          in_callback = true;
                                                          std::this_thread::sleep_for(
                                                              std::chrono::milliseconds(40));
                                                          ++runs;
                                                          in_callback = false;
                                                      },
                                                      false});
    timer->Start();
    ASSERT_TRUE(WaitFor([&] { return in_callback.load(); }));
    timer.reset();
    EXPECT_FALSE(in_callback);
    const int at = runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(runs, at);
    wheel.Shutdown();
}
