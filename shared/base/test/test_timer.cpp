#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shared/base/Guard.h"
#include "shared/base/Log.h"
#include "shared/base/Semaphore.h"
#include "shared/base/Thread.h"
#include "shared/base/ThreadManager.h"
#include "shared/base/Time.h"
#include "shared/base/Timer.h"
#include "shared/base/TimerManager.h"

#include "shared/base/test/Capture.h"

using kv::test::captured;
using namespace Zorvan::Infra;

namespace {

// Every wait of these cases ends: a procedure that never comes fails its case instead of the run.
constexpr unsigned int kWaitMs = 10000;
#define WAIT_POSTED(sem) ASSERT_EQ((sem).pend(kWaitMs), 0) << #sem " was never posted"

// Sleeps in short steps until the condition holds; false when it still fails after kWaitMs.
template <class Condition>
bool eventually(Condition condition) {
    const uint64_t deadline = getCurrentMilliSecond() + kWaitMs;
    while (!condition()) {
        if (getCurrentMilliSecond() > deadline) return false;
        CThread::sleep(1);
    }
    return true;
}

// A procedure that counts, records how many runs overlap, and can be held inside its body.
struct Probe {
    void run(unsigned long param) {
        int inside = ++m_inside;
        int seen = m_maxInside.load();
        while (inside > seen && !m_maxInside.compare_exchange_weak(seen, inside)) {
        }
        lastParam = param;
        threadId = CThread::getCurrentThreadID();
        ++runs;
        entered.post();
        if (holdMs > 0) CThread::sleep(holdMs);
        if (block) release.pend(kWaitMs);
        if (self != nullptr && selfCall) selfCallResult = selfCall(self);
        --m_inside;
        left.post();
    }
    CTimer::Proc proc() { return CTimer::Proc(&Probe::run, this); }

    std::atomic<int> runs{0};
    std::atomic<int> m_inside{0};
    std::atomic<int> m_maxInside{0};
    std::atomic<unsigned long> lastParam{0};
    std::atomic<int> threadId{0};
    CSemaphore entered{0};
    CSemaphore left{0};
    CSemaphore release{0};
    int holdMs = 0;
    bool block = false;
    CTimer* self = nullptr;
    bool (*selfCall)(CTimer*) = nullptr;
    std::atomic<bool> selfCallResult{false};
};

void freeRun(unsigned long param) {
    *reinterpret_cast<std::atomic<int>*>(param) += 1;
}

}  // namespace

TEST(Timer_Period, runsAtOnceThenPeriodically) {
    // Delay 0 hands the first run over inside start: it comes long before the first period.
    Probe first;
    CTimer soon("soon");
    ASSERT_TRUE(soon.start(first.proc(), 0, 100000, 0, 60000));
    WAIT_POSTED(first.left);
    EXPECT_TRUE(soon.isStarted());
    soon.stopAndWait();

    Probe probe;
    CTimer timer("periodic");
    ASSERT_TRUE(timer.start(probe.proc(), 0, 20, 77, 60000));
    EXPECT_TRUE(timer.isStarted());
    for (int i = 0; i < 4; ++i) WAIT_POSTED(probe.entered);
    EXPECT_TRUE(timer.stopAndWait());
    EXPECT_FALSE(timer.isStarted());
    EXPECT_GE(probe.runs, 4);
    EXPECT_EQ(probe.lastParam, 77u);
    int after = probe.runs;
    CThread::sleep(60);
    EXPECT_EQ(probe.runs, after);  // stopped for good
}

TEST(Timer_Period, slowProcedureNeverOverlaps) {
    Probe probe;
    probe.holdMs = 50;  // longer than two periods
    CTimer timer("slow");
    ASSERT_TRUE(timer.start(probe.proc(), 0, 20, 0, 60000));
    for (int i = 0; i < 3; ++i) WAIT_POSTED(probe.left);
    timer.stopAndWait();
    EXPECT_EQ(probe.m_maxInside, 1);
    EXPECT_EQ(probe.m_inside, 0);
}

TEST(Timer_Period, oneShotRunsOnceAfterItsDelay) {
    std::atomic<int> count{0};
    CTimer timer("once");
    ASSERT_TRUE(
        timer.start(CTimer::Proc(&freeRun), 30, 0, reinterpret_cast<unsigned long>(&count), 60000));
    ASSERT_TRUE(eventually([&] { return !timer.isStarted(); }));  // stopped at hand-over
    timer.stopAndWait();
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(timer.stop());  // not started any more
}

TEST(Timer_Stop, callNowRunsAPendingOneShotOnly) {
    Probe probe;
    CTimer oneShot("pending");
    ASSERT_TRUE(oneShot.start(probe.proc(), 100000, 0, 5, 60000));
    EXPECT_TRUE(oneShot.stop(true));
    WAIT_POSTED(probe.left);
    EXPECT_EQ(probe.runs, 1);
    EXPECT_FALSE(oneShot.isStarted());

    Probe periodic;
    CTimer timer("periodic-stop");
    ASSERT_TRUE(timer.start(periodic.proc(), 100000, 50, 0, 60000));
    EXPECT_TRUE(timer.stop(true));
    EXPECT_FALSE(timer.stop(true));
    timer.stopAndWait();
    EXPECT_EQ(periodic.runs, 0);

    // stopAndWait never calls now: the pending one-shot is dropped, not run.
    Probe dropped;
    CTimer waited("pending-waited");
    ASSERT_TRUE(waited.start(dropped.proc(), 100000, 0, 0, 60000));
    EXPECT_TRUE(waited.stopAndWait());
    EXPECT_FALSE(waited.isStarted());
    EXPECT_EQ(dropped.runs, 0);
}

// Calling a pending one-shot now takes it out of the manager's list once: the timers listed
// beside it keep their places and go on running.
TEST(Timer_Stop, callNowLeavesTheOtherTimersListed) {
    Probe other;
    CTimer keeps("keeps-running");
    ASSERT_TRUE(keeps.start(other.proc(), 20, 20, 0, 60000));
    Probe probe;
    CTimer oneShot("called-now");
    ASSERT_TRUE(oneShot.start(probe.proc(), 100000, 0, 0, 60000));
    EXPECT_TRUE(oneShot.stop(true));
    ASSERT_EQ(probe.left.pend(10000), 0);
    const int before = other.runs;
    for (int waited = 0; other.runs < before + 2 && waited < 10000; waited += 10)
        CThread::sleep(10);
    EXPECT_GE(other.runs, before + 2);
    EXPECT_TRUE(keeps.stopAndWait());
}

TEST(Timer_Stop, stopAndWaitWaitsForTheRunningProcedure) {
    Probe probe;
    probe.block = true;
    CTimer timer("held");
    ASSERT_TRUE(timer.start(probe.proc(), 0, 0, 0, 60000));
    WAIT_POSTED(probe.entered);
    std::atomic<bool> calling{false}, returned{false};
    CThreadLite::ThreadProc body;
    struct Stopper {
        void run(CThreadLite&) {
            *calling = true;
            timer->stopAndWait();
            *returned = true;
        }
        CTimer* timer;
        std::atomic<bool>* calling;
        std::atomic<bool>* returned;
    } stopper{&timer, &calling, &returned};
    CThreadLite thread(CThreadLite::ThreadProc(&Stopper::run, &stopper), "stopper");
    std::string out = captured([&] {
        ASSERT_TRUE(thread.createThread());
        // Once the stopper is on its way into the call, it has time to find the procedure inside
        // (the thread's start-up is not counted against it).
        for (int i = 0; i < 30000 && !calling; ++i) CThread::sleep(1);
        CThread::sleep(200);
        EXPECT_FALSE(returned);  // the procedure is still inside
        probe.release.post();
        ASSERT_TRUE(eventually([&] { return returned.load(); }));
    });
    EXPECT_EQ(probe.m_inside, 0);
    EXPECT_NE(out.find("CTimer::Stop Timer:held wait callback exit!\n"), std::string::npos) << out;
}

TEST(Timer_Stop, fromInsideItsOwnProcedure) {
    Probe probe;
    CTimer timer("inside");
    probe.self = &timer;
    probe.selfCall = [](CTimer* t) { return t->stopAndWait(); };
    ASSERT_TRUE(timer.start(probe.proc(), 0, 20, 0, 60000));
    WAIT_POSTED(probe.left);
    EXPECT_TRUE(probe.selfCallResult);
    EXPECT_FALSE(timer.isStarted());
    timer.stopAndWait();
    EXPECT_EQ(probe.runs, 1);
}

TEST(Timer_Stop, destroyedFromInsideItsOwnProcedure) {
    Probe probe;
    CTimer* timer = new CTimer("self-delete");
    probe.self = timer;
    probe.selfCall = [](CTimer* t) {
        delete t;
        return true;
    };
    ASSERT_TRUE(timer->start(probe.proc(), 0, 20, 0, 60000));
    WAIT_POSTED(probe.left);
    CThread::sleep(50);  // no further run of the deleted timer
    EXPECT_EQ(probe.runs, 1);
}

// The manager's own thread moves its deadline ahead on every round, so it is never reported as
// a thread that ran out of time.
TEST(Timer_Manager, itsOwnThreadIsNeverOutOfTime) {
    CTimer timer("deadline-probe");  // the manager and its thread exist from here on
    CThread::sleep(50);
    std::string text;
    ThreadManagerInternal::instance()->getTimeoutThreads(text);
    EXPECT_EQ(text.find("TimerManager"), std::string::npos) << text;
}

TEST(Timer_Manager, tableOrderNamesAndTimeouts) {
    setLogLevel(4);
    Probe probe;
    CTimer first("first");
    CTimer second("0123456789012345678901234567890123456789");
    TimerManagerInternal* manager = CTimerManager::instance()->internal();
    {
        // Under the manager's lock both are due at the same tick: the newer goes first.
        CRecursiveGuard guard(manager->mutex());
        first.start(probe.proc(), 100000, 0, 0, 60000);
        second.start(probe.proc(), 100000, 0, 0, 60000);
    }
    std::string out = captured([&] { CTimerManager::instance()->dumpTimers(); });
    size_t newer = out.find("]0123456789012345678901234567890 ");
    size_t older = out.find("                   first ");
    ASSERT_NE(newer, std::string::npos) << out;
    ASSERT_NE(older, std::string::npos) << out;
    EXPECT_LT(newer, older);
    EXPECT_NE(out.find("      0      0/ 60000 Idle\n", older), std::string::npos) << out;
    const std::string heading =
        "            Name            NextTime RunningTime Period   Used/Timeout State\n";
    EXPECT_NE(out.find("]" + heading), std::string::npos) << out;
    EXPECT_NE(out.find("]" + std::string(76, '_') + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(std::string(77, '_')), std::string::npos) << out;
    EXPECT_EQ(out.find("01234567890123456789012345678901"), std::string::npos);
    first.stop();
    second.stop();

    // A run longer than its time-out shows in the thread table under the timer's name.
    Probe held;
    held.block = true;
    CTimer slow("overdue");
    ASSERT_TRUE(slow.start(held.proc(), 0, 0, 0, 1));
    WAIT_POSTED(held.entered);
    std::string timeouts;
    ASSERT_TRUE(
        eventually([&] { return ThreadManagerInternal::instance()->getTimeoutThreads(timeouts); }));
    EXPECT_EQ(timeouts.rfind("overdue(", 0), 0u) << timeouts;
    held.release.post();
    slow.stopAndWait();
    // Back in the pool, the worker has no deadline and its own name again.
    ThreadManagerInternal::instance()->getTimeoutThreads(timeouts);
    EXPECT_EQ(timeouts.find("(" + std::to_string(held.threadId) + ")"), std::string::npos)
        << timeouts;
    out = captured([] { ThreadManagerInternal::instance()->dumpThreads(); });
    EXPECT_EQ(out.find("overdue"), std::string::npos) << out;
    EXPECT_NE(out.find("[Pooled]"), std::string::npos) << out;
}

namespace {

// One timer's row of the timer table, with the manager's time of that table.
struct TimerRow {
    bool found = false;
    unsigned long elapsed = 0, next = 0, used = 0, period = 0, timeout = 0;
    int running = -1;
    std::string state;
};

TimerRow timerRow(const std::string& name) {
    TimerRow row;
    std::string out = captured([] { CTimerManager::instance()->dumpTimers(); });
    size_t at = out.find("Milli-Seconds Elapsed");
    if (at == std::string::npos ||
        std::sscanf(out.c_str() + out.rfind('(', at), "( %lu", &row.elapsed) != 1)
        return row;
    at = out.find(" " + name + " ");
    char state[16] = {};
    row.found =
        at != std::string::npos &&
        std::sscanf(out.c_str() + at + name.size() + 1, " %lu %lu %lu %d/%lu %15s", &row.next,
                    &row.used, &row.period, &row.running, &row.timeout, state) == 6;
    row.state = state;
    return row;
}

// A timer of its own name with the probe it runs, started under the manager's lock: the manager's
// time stands still under that lock, so the start and the row read from its table see one tick.
struct TimerAtStart {
    Probe probe;
    CTimer timer;  // after the probe: it is stopped before the probe it runs goes
    TimerRow row;
    std::string name;
    explicit TimerAtStart(const std::string& timerName)
        : timer(timerName.c_str()), name(timerName) {
        setLogLevel(4);
    }
    void start(unsigned int delay, unsigned int period) {
        CRecursiveGuard guard(CTimerManager::instance()->internal()->mutex());
        ASSERT_TRUE(timer.start(probe.proc(), delay, period, 0, 60000));
        row = timerRow(name);
        ASSERT_TRUE(row.found);
    }
};

}  // namespace

// A periodic timer handed over is due again one period after the hand-over's tick, not later.
TEST(Timer_Manager, handOverSchedulesTheNextPeriod) {
    TimerAtStart t("next-period");
    ASSERT_NO_FATAL_FAILURE(t.start(0, 100000));
    EXPECT_EQ(t.row.next, t.row.elapsed + 100000);
    EXPECT_EQ(t.row.used, 0u);
    EXPECT_EQ(t.row.period, 100000u);
    EXPECT_EQ(t.row.running, 0);  // handed over at this very tick
    EXPECT_EQ(t.row.timeout, 60000u);
    EXPECT_EQ(t.row.state, "Running");  // its procedure has been handed over
    WAIT_POSTED(t.probe.entered);
    t.timer.stopAndWait();
}

// A delayed start is due its delay after the manager's tick and stays pending until then: it is
// not handed over at the start nor at the ticks that follow.
TEST(Timer_Manager, aDelayedStartIsDueItsDelayAfterTheTick) {
    TimerAtStart t("delayed");
    ASSERT_NO_FATAL_FAILURE(t.start(100000, 0));
    EXPECT_EQ(t.row.next, t.row.elapsed + 100000);
    EXPECT_EQ(t.row.period, 0u);
    EXPECT_EQ(t.row.state, "Idle");
    ASSERT_TRUE(eventually([&] { return timerRow("delayed").elapsed > t.row.elapsed + 30; }));
    EXPECT_TRUE(t.timer.isStarted());
    EXPECT_EQ(t.probe.runs, 0);
    EXPECT_TRUE(t.timer.stopAndWait());
    EXPECT_EQ(t.probe.runs, 0);
}

// While a run is held inside, the turns that come are skipped, and the timer stays on its grid of
// periods from its start: each turn moves it to the first boundary after the tick, never to "tick
// plus a period" (the tick is always some milliseconds after the boundary it serves).
TEST(Timer_Manager, skippedTurnsKeepThePeriodsGrid) {
    TimerAtStart t("grid");
    t.probe.block = true;
    ASSERT_NO_FATAL_FAILURE(t.start(0, 50));
    const TimerRow& first = t.row;
    WAIT_POSTED(t.probe.entered);
    TimerRow later;
    ASSERT_TRUE(eventually([&] {
        later = timerRow("grid");
        return later.found && later.next >= first.next + 4 * 50;
    }));
    EXPECT_EQ((later.next - first.next) % 50, 0u) << first.next << " -> " << later.next;
    EXPECT_EQ(t.probe.runs, 1);  // the turns met a busy worker
    t.probe.release.post();
    t.timer.stopAndWait();
    EXPECT_EQ(t.probe.m_maxInside, 1);
}

// The runs of a timer reuse the pooled worker that became idle, and a one-shot started again while
// its previous run is still inside is not handed over: start says so and that run is lost.
TEST(Timer_Manager, workersAreReusedAndABusyOneShotIsSkipped) {
    struct Where {
        void run(unsigned long) {
            ids[runs] = CThread::getCurrentThreadID();
            ++runs;
            done.post();
        }
        int ids[3] = {};
        std::atomic<int> runs{0};
        CSemaphore done{0};
    } where;
    CTimer timer("reused");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(timer.start(CTimer::Proc(&Where::run, &where), 0, 0, 0, 60000));
        WAIT_POSTED(where.done);
        timer.stopAndWait();  // the worker is back in the pool
    }
    EXPECT_EQ(where.ids[1], where.ids[0]);
    EXPECT_EQ(where.ids[2], where.ids[0]);

    Probe probe;
    probe.block = true;
    CTimer once("busy-once");
    ASSERT_TRUE(once.start(probe.proc(), 0, 0, 0, 60000));
    WAIT_POSTED(probe.entered);
    EXPECT_FALSE(once.start(probe.proc(), 0, 0, 0, 60000));
    EXPECT_FALSE(once.isStarted());
    probe.release.post();
    once.stopAndWait();
    CThread::sleep(50);
    EXPECT_EQ(probe.runs, 1);
}

// Timers that run at once each need a pooled thread: those made for them are renamed for their
// timer as they start, while their start is logged (trace level) with the name.
TEST(Timer_Manager, threadsMadeForBusyTimersCarryTheirTimersNames) {
    const int savedLevel = getLogLevel();
    const int kTimers = 6;
    std::vector<Probe> probes(kTimers);
    std::vector<std::unique_ptr<CTimer>> timers;
    std::string timeouts;
    captured([&] {
        setLogLevel(logLevelTrace);
        for (int i = 0; i < kTimers; ++i) {
            probes[i].block = true;
            timers.emplace_back(new CTimer(("busy" + std::to_string(i)).c_str()));
            EXPECT_TRUE(timers[i]->start(probes[i].proc(), 0, 0, 0, 1));
        }
        for (Probe& p : probes) EXPECT_EQ(p.entered.pend(10000), 0);
        // Every run is past its 1 ms time-out: the thread table names each by its timer.
        const uint64_t deadline = getCurrentMilliSecond() + 10000;
        auto allNamed = [&] {
            if (!ThreadManagerInternal::instance()->getTimeoutThreads(timeouts)) return false;
            for (int i = 0; i < kTimers; ++i)
                if (timeouts.find("busy" + std::to_string(i) + "(") == std::string::npos)
                    return false;
            return true;
        };
        while (!allNamed() && getCurrentMilliSecond() < deadline) CThread::sleep(5);
        for (Probe& p : probes) p.release.post();
        for (auto& t : timers) t->stopAndWait();
        setLogLevel(savedLevel);
    });
    for (int i = 0; i < kTimers; ++i)
        EXPECT_NE(timeouts.find("busy" + std::to_string(i) + "("), std::string::npos) << timeouts;
}

// Many timers started, restarted and stopped from several threads at once: after stopAndWait
// none of them runs again, and every run saw its own parameter.
TEST(Timer_Concurrency, startAndStopFromManyThreads) {
    struct Slot {
        void run(unsigned long param) {
            if (param != expected) wrongParam = true;
            if (stopped) ranAfterStop = true;
            ++runs;
        }
        std::atomic<unsigned long> expected{0};
        std::atomic<bool> stopped{false};
        std::atomic<bool> ranAfterStop{false};
        std::atomic<bool> wrongParam{false};
        std::atomic<int> runs{0};
    };
    const int kThreads = 4, kTimersPerThread = 8;
    std::vector<std::thread> threads;
    std::atomic<int> totalRuns{0};
    std::atomic<bool> failed{false};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<Slot> slots(kTimersPerThread);
            std::vector<std::unique_ptr<CTimer>> timers;
            for (int i = 0; i < kTimersPerThread; ++i)
                timers.emplace_back(new CTimer(("stress" + std::to_string(t * 100 + i)).c_str()));
            for (int round = 0; round < 10; ++round) {
                for (int i = 0; i < kTimersPerThread; ++i) {
                    unsigned long param = static_cast<unsigned long>(round * 1000 + i);
                    timers[i]->stopAndWait();
                    slots[i].expected = param;
                    timers[i]->start(CTimer::Proc(&Slot::run, &slots[i]), round % 2 ? 0 : 5, 10,
                                     param, 60000);
                }
                CThread::sleep(3);
            }
            for (int i = 0; i < kTimersPerThread; ++i) {
                timers[i]->stopAndWait();
                slots[i].stopped = true;
            }
            CThread::sleep(30);  // longer than the period: a stopped timer would have run
            for (Slot& s : slots) {
                if (s.ranAfterStop || s.wrongParam) failed = true;
                totalRuns += s.runs;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_FALSE(failed);
    EXPECT_GT(totalRuns, 0);
}

// A start on a timer whose procedure is running reschedules it: the record changes under the
// manager's lock while the worker runs the procedure it was handed, and that run is not doubled.
TEST(Timer_Concurrency, restartedWhileItsProcedureRuns) {
    Probe probe;
    probe.holdMs = 20;  // each run outlasts several restarts
    CTimer timer("restarted");
    for (unsigned long i = 1; i <= 20; ++i) {
        timer.start(probe.proc(), 0, 10, i, 60000);
        CThread::sleep(2);
    }
    EXPECT_TRUE(timer.isStarted());
    WAIT_POSTED(probe.left);
    EXPECT_TRUE(timer.stopAndWait());
    EXPECT_EQ(probe.m_maxInside, 1);
    EXPECT_EQ(probe.m_inside, 0);
    EXPECT_GE(probe.runs, 1);
}
