// Mutexes, atomics, semaphores, time and the module registry of the OS abstraction.
#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "plugins/common/os/test/ConsoleCapture.h"
#include "plugins/common/os/test/osa_test_util.h"

using namespace kvpos;

namespace {

class Osa_Sync : public OsaModules {};

ZVIVS_SDK_Osa_SemHndl makeSem(int32_t max, int32_t init) {
    ZVIVS_SDK_Osa_SemAttr a{};
    a.maxCount = max;
    a.initCount = init;
    snprintf(a.name, sizeof(a.name), "sem");
    ZVIVS_SDK_Osa_SemHndl s = nullptr;
    EXPECT_EQ(0, ZVIVS_SDK_Osa_SemCreate(&s, &a));
    return s;
}

// Creates the mutex `name`; a `debug` of 1 (or any non-zero) makes it count its locks.
void createMutex(const char* name, int32_t debug, ZVIVS_SDK_Osa_MutexHndl* m) {
    ZVIVS_SDK_Osa_MutexAttr a{};
    snprintf(a.name, sizeof(a.name), "%s", name);
    a.debug = debug;
    *m = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MutexCreate(m, &a));
}

void lockRounds(ZVIVS_SDK_Osa_MutexHndl m, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        ZVIVS_SDK_Osa_MutexLock(m);
        ZVIVS_SDK_Osa_MutexUnlock(m);
    }
}

// The debug command that sets the counting flag to what `flag` points at when it is sent.
ZVIVS_SDK_DebugPrm flagCommand(int32_t* flag) {
    ZVIVS_SDK_DebugPrm set{};
    set.cmd = 0;
    set.param = flag;
    return set;
}

// A counted mutex `name` taken once; then the debug command sets its flag to `*flag` and it is
// taken `rounds` more times. `set` is that command, to be sent again with another flag.
void takenAroundAFlag(const char* name, int32_t* flag, int rounds, ZVIVS_SDK_Osa_MutexHndl* m,
                      ZVIVS_SDK_DebugPrm* set) {
    ASSERT_NO_FATAL_FAILURE(createMutex(name, 1, m));
    lockRounds(*m, 1);
    *set = flagCommand(flag);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDebug(*m, set));
    lockRounds(*m, rounds);
}

// The report of mutex `m`, printed to the file `path`.
std::string mutexReport(ZVIVS_SDK_Osa_MutexHndl m, const std::string& path) {
    ZVIVS_SDK_DebugPrm prm = reportTo(path);
    ZVIVS_SDK_Osa_MutexDebug(m, &prm);
    return readFile(path);
}

}  // namespace

TEST_F(Osa_Sync, semaphoreCountsAreClampedToTheMaximum) {
    struct Case {
        int32_t max, init, posts, immediatePends;
    } cases[] = {
        {0, 5, 0, 1},  // maximum 0 means 1, the count is lowered to it
        {1, 0, 2, 1},  // a post at the maximum is dropped
        {4, 2, 1, 3},
        {3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ZVIVS_SDK_Osa_SemHndl s = makeSem(c.max, c.init);
        for (int i = 0; i < c.posts; ++i) EXPECT_EQ(0, ZVIVS_SDK_Osa_SemPost(s));
        for (int i = 0; i < c.immediatePends; ++i) EXPECT_EQ(0, ZVIVS_SDK_Osa_SemPend(s, 0));
        EXPECT_EQ(-1, ZVIVS_SDK_Osa_SemPend(s, 0)) << "max " << c.max << " init " << c.init;
        EXPECT_EQ(0, ZVIVS_SDK_Osa_SemDelete(s));
    }
}

TEST_F(Osa_Sync, semaphoreTimesOutOrWakesOnPost) {
    ZVIVS_SDK_Osa_SemHndl s = makeSem(1, 0);
    EXPECT_EQ(-2, ZVIVS_SDK_Osa_SemPend(s, 100));
    // Unbounded or within its time-out, a waiter takes the post that comes while it waits.
    for (uint32_t timeoutMs : {static_cast<uint32_t>(ZVIVS_SDK_WAIT_FOREVER), 60000u}) {
        int result = 1;
        std::thread waiter([&] { result = ZVIVS_SDK_Osa_SemPend(s, timeoutMs); });
        ZVIVS_SDK_Osa_Msleep(20);
        EXPECT_EQ(0, ZVIVS_SDK_Osa_SemPost(s));
        waiter.join();
        EXPECT_EQ(0, result) << timeoutMs;
    }
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_SemPend(s, 0));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_SemDelete(s));
}

// Semaphores have no report table: reset and print only name what is there, all of the module
// (the thread monitor's semaphore too) or the one asked for.
TEST_F(Osa_Sync, semaphoreReportCommands) {
    ZVIVS_SDK_Osa_SemHndl a = makeSem(1, 0);
    ZVIVS_SDK_Osa_SemHndl b = makeSem(1, 0);
    size_t all = 0;
    {
        LogCapture log;
        ZVIVS_SDK_DebugPrm prm{};
        prm.cmd = 2;
        ASSERT_EQ(0, ZVIVS_SDK_Osa_SemDebug(nullptr, &prm));
        all = log.count("FIXME...");
        ASSERT_GE(all, 2u);
        EXPECT_TRUE(log.has("Total Sem cnt:" + std::to_string(all))) << log.text();
    }
    const std::string count = std::to_string(all);
    struct Case {
        uint32_t cmd;
        bool one;  // the request names semaphore a
        int32_t result;
        std::string line;
        size_t fixmes;
    } cases[] = {
        {1, false, 0, "[Reset] Sem cnt:" + count, all}, {1, true, 0, "[Reset] Sem cnt:" + count, 1},
        {2, true, 0, "Total Sem cnt:" + count, 1},      {0, false, 0, "Total Sem cnt:" + count, 0},
        {0, true, 0, "Total Sem cnt:" + count, 0},      {7, false, -1, "Invalid cmd:0x7", 0},
    };
    for (const Case& c : cases) {
        LogCapture log;
        int32_t flag = 1;
        ZVIVS_SDK_DebugPrm prm{};
        prm.cmd = c.cmd;
        prm.param = &flag;
        EXPECT_EQ(c.result, ZVIVS_SDK_Osa_SemDebug(c.one ? a : nullptr, &prm)) << c.cmd;
        EXPECT_TRUE(log.has(c.line)) << c.cmd << log.text();
        EXPECT_EQ(c.fixmes, log.count("FIXME")) << c.cmd << " one " << c.one;
    }
    EXPECT_EQ(0, ZVIVS_SDK_Osa_SemDelete(a));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_SemDelete(b));
}

TEST_F(Osa_Sync, atomicCounterCountsFromItsInitialValue) {
    int32_t storage = 0;
    ZVIVS_SDK_Osa_AtomicAttr a{};
    a.initVal = 7;
    a.storage = &storage;
    ZVIVS_SDK_Osa_AtomicHndl h = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_AtomicCreate(&h, &a));
    EXPECT_EQ(&storage, h);
    EXPECT_EQ(8, ZVIVS_SDK_Osa_AtomicAdd(h));
    EXPECT_EQ(7, ZVIVS_SDK_Osa_AtomicDec(h));
    EXPECT_EQ(7, ZVIVS_SDK_Osa_AtomicGet(h));

    std::thread t[4];
    for (auto& th : t)
        th = std::thread([h] {
            for (int i = 0; i < 10000; ++i) ZVIVS_SDK_Osa_AtomicAdd(h);
        });
    for (auto& th : t) th.join();
    EXPECT_EQ(40007, ZVIVS_SDK_Osa_AtomicGet(h));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_AtomicDestroy(h));
}

TEST_F(Osa_Sync, mutexReportShowsCountsAndAHeldLockInRed) {
    TempDir dir;
    ZVIVS_SDK_Osa_MutexHndl m = nullptr;
    ASSERT_NO_FATAL_FAILURE(createMutex("counted", 5, &m));
    lockRounds(m, 3);
    std::string path = dir.file("mutex.txt");
    ZVIVS_SDK_DebugPrm prm = reportTo(path);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDebug(m, &prm));
    std::string row = readFile(path);
    EXPECT_NE(std::string::npos, row.find("counted")) << row;
    EXPECT_NE(std::string::npos, row.find("| 1|     3|     3|")) << row;
    EXPECT_EQ(std::string::npos, row.find('\033')) << "a report in a file is plain";

    ZVIVS_SDK_Osa_MutexLock(m);
    std::string held = dir.file("held.txt");
    prm = reportTo(held);
    ZVIVS_SDK_Osa_MutexDebug(m, &prm);
    EXPECT_NE(std::string::npos, readFile(held).find("| 1|     4|     3|"));
    {
        // On a terminal the unlock count of a held mutex is red.
        ConsoleCapture out(ConsoleCapture::terminal);
        ASSERT_TRUE(out.ready());
        prm.path = nullptr;
        ZVIVS_SDK_Osa_MutexDebug(m, &prm);
        EXPECT_NE(std::string::npos, out.text().find("| 1|     4|\033[0;32;31m     3\033[m|"));
    }
    ZVIVS_SDK_Osa_MutexUnlock(m);

    // Reset zeroes the counters; an unknown command is refused.
    prm = reportTo(held, 1);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDebug(m, &prm));
    std::string reset = dir.file("reset.txt");
    prm = reportTo(reset);
    ZVIVS_SDK_Osa_MutexDebug(m, &prm);
    EXPECT_NE(std::string::npos, readFile(reset).find("| 1|     0|     0|"));
    prm = reportTo(reset, 9);
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_MutexDebug(m, &prm));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDelete(m));

    // Without counting both counts read 0, however often it was taken; a create that worked
    // says nothing.
    ZVIVS_SDK_Osa_MutexHndl plain = nullptr;
    {
        LogCapture log;
        ASSERT_NO_FATAL_FAILURE(createMutex("plain", 0, &plain));
        EXPECT_FALSE(log.has("OSA_mutexCreate()")) << log.text();
    }
    lockRounds(plain, 1);
    const std::string uncounted = mutexReport(plain, dir.file("plain.txt"));
    EXPECT_NE(std::string::npos, uncounted.find("| 0|     0|     0|")) << uncounted;
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDelete(plain));
}

// The debug command's flag decides whether the next locks count: 0 stops the counting of the one
// mutex asked for, a flag for all turns it on again everywhere.
TEST_F(Osa_Sync, mutexDebugFlagTurnsCountingOffAndOn) {
    TempDir dir;
    ZVIVS_SDK_Osa_MutexHndl m = nullptr;
    int32_t off = 0;
    ZVIVS_SDK_DebugPrm set{};
    ASSERT_NO_FATAL_FAILURE(takenAroundAFlag("switched", &off, 2, &m, &set));
    const std::string offRow = mutexReport(m, dir.file("off.txt"));
    EXPECT_NE(std::string::npos, offRow.find("| 0|     0|     0|")) << offRow;

    int32_t on = 1;
    set.param = &on;
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDebug(nullptr, &set));
    lockRounds(m, 1);
    const std::string onRow = mutexReport(m, dir.file("on.txt"));
    // The uncounted rounds left no trace: one round before, one after.
    EXPECT_NE(std::string::npos, onRow.find("| 1|     2|     2|")) << onRow;
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDelete(m));
}

// A mutex made without counting has no counters for the flag to turn on: set to 1 by the debug
// command, it still locks, counts nothing and is deleted as any other.
TEST_F(Osa_Sync, aMutexMadeWithoutCountingIgnoresTheFlagTurnedOn) {
    TempDir dir;
    for (bool forAll : {false, true}) {
        SCOPED_TRACE(forAll ? "flag for every mutex" : "flag for the one mutex");
        ZVIVS_SDK_Osa_MutexHndl m = nullptr;
        ASSERT_NO_FATAL_FAILURE(createMutex("uncounted", 0, &m));
        int32_t on = 1;
        ZVIVS_SDK_DebugPrm set = flagCommand(&on);
        EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDebug(forAll ? nullptr : m, &set));
        EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexLock(m));
        EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexUnlock(m));
        const std::string row = mutexReport(m, dir.file(forAll ? "all.txt" : "one.txt"));
        EXPECT_NE(std::string::npos, row.find("| 1|     0|     0|")) << row;
        EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDelete(m));
    }
}

namespace {

// The report row of the mutex named `name`: its id and its two counts, or false without one.
bool mutexRow(const std::string& report, const std::string& name, int* id, int* lock, int* unlock) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const size_t bar = line.find('|');
        if (bar == std::string::npos || line.find("|" + name + " ") == std::string::npos) continue;
        char shown[65] = {};
        int flag = 0;
        if (sscanf(line.c_str() + bar, "|%d|%64[^|]|%d|%d|%d|", id, shown, &flag, lock, unlock) ==
            5)
            return true;
    }
    return false;
}

}  // namespace

// The print and reset commands without a mutex reach every mutex: the rows show each with the id
// it got at its creation (ids follow each other), and a reset zeroes every counter.
TEST_F(Osa_Sync, printAndResetWithoutAMutexReachEveryMutex) {
    TempDir dir;
    ZVIVS_SDK_Osa_MutexHndl m[2] = {};
    const char* const names[2] = {"first_counted", "second_counted"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_NO_FATAL_FAILURE(createMutex(names[i], 1, &m[i]));
        lockRounds(m[i], i + 1);
    }
    const std::string before = dir.file("before.txt");
    ZVIVS_SDK_DebugPrm prm = reportTo(before);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDebug(nullptr, &prm));
    int id[2] = {}, lock = -1, unlock = -1;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(mutexRow(readFile(before), names[i], &id[i], &lock, &unlock))
            << readFile(before);
        EXPECT_EQ(i + 1, lock) << names[i];
        EXPECT_EQ(i + 1, unlock) << names[i];
    }
    EXPECT_EQ(id[0] + 1, id[1]);

    prm = reportTo(before, 1);
    prm.path = nullptr;
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDebug(nullptr, &prm));
    const std::string after = dir.file("after.txt");
    prm = reportTo(after);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDebug(nullptr, &prm));
    for (int i = 0; i < 2; ++i) {
        int shownId = -1;
        ASSERT_TRUE(mutexRow(readFile(after), names[i], &shownId, &lock, &unlock));
        EXPECT_EQ(id[i], shownId);
        EXPECT_EQ(0, lock) << names[i];
        EXPECT_EQ(0, unlock) << names[i];
    }
    for (ZVIVS_SDK_Osa_MutexHndl h : m) EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDelete(h));
}

// A mutex counts only while its flag is exactly 1: another non-zero flag set by the debug command
// stops the counting as 0 does.
TEST_F(Osa_Sync, onlyTheFlagOneCounts) {
    TempDir dir;
    ZVIVS_SDK_Osa_MutexHndl m = nullptr;
    int32_t flag = 2;
    ZVIVS_SDK_DebugPrm set{};
    ASSERT_NO_FATAL_FAILURE(takenAroundAFlag("flagged", &flag, 3, &m, &set));
    flag = 1;
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDebug(m, &set));
    const std::string report = mutexReport(m, dir.file("flag.txt"));
    int id = -1, lock = -1, unlock = -1;
    ASSERT_TRUE(mutexRow(report, "flagged", &id, &lock, &unlock)) << report;
    EXPECT_EQ(1, lock);
    EXPECT_EQ(1, unlock);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDelete(m));
}

TEST(Osa_Module, stopWithLiveObjectsReportsThemAndKeepsTheModule) {
    LogCapture log;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MutexInit());
    ZVIVS_SDK_Osa_MutexAttr a{};
    snprintf(a.name, sizeof(a.name), "leaky");
    ZVIVS_SDK_Osa_MutexHndl m = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MutexCreate(&m, &a));
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_MutexDeInit());
    EXPECT_TRUE(log.has(" res leak,pls check..."));
    EXPECT_TRUE(log.has("ZVIVS_SDK_Osa_MutexPrintObjName"));
    EXPECT_TRUE(log.has(" obj name:leaky"));

    // Still initialised: objects can be deleted and a later start/stop pair releases it.
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MutexInit());
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDelete(m));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDeInit());
    EXPECT_TRUE(log.has("Module Deinited!"));

    log.clear();
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDeInit());
    EXPECT_TRUE(log.has("invalid refCnt:0"));
}

// The semaphore module's leak report names each semaphore still alive by the name it was made with.
TEST(Osa_Module, semaphoreStopNamesTheSemaphoresLeftAlive) {
    LogCapture log;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MutexInit());
    ASSERT_EQ(0, ZVIVS_SDK_Osa_SemInit());
    ZVIVS_SDK_Osa_SemAttr a{};
    snprintf(a.name, sizeof(a.name), "leaky_sem");
    ZVIVS_SDK_Osa_SemHndl s = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_SemCreate(&s, &a));
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_SemDeInit());
    EXPECT_TRUE(log.has("ZVIVS_SDK_Osa_SemPrintObjName")) << log.text();
    EXPECT_TRUE(log.has(" obj name:leaky_sem\n")) << log.text();
    ASSERT_EQ(0, ZVIVS_SDK_Osa_SemInit());
    EXPECT_EQ(0, ZVIVS_SDK_Osa_SemDelete(s));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_SemDeInit());
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDeInit());
}

TEST(Osa_Module, referenceCountNeedsMatchingStops) {
    LogCapture log;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MutexInit());
    ASSERT_EQ(0, ZVIVS_SDK_Osa_SemInit());
    ASSERT_EQ(0, ZVIVS_SDK_Osa_SemInit());
    EXPECT_TRUE(log.has("Module refCnt:2"));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_SemDeInit());
    EXPECT_TRUE(log.has("pModule->refCnt:1"));
    // The semaphore module's lock is a mutex of the mutex module: it still exists.
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_MutexDeInit());
    EXPECT_TRUE(log.has(" obj name:Module_Sem"));
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MutexInit());
    EXPECT_EQ(0, ZVIVS_SDK_Osa_SemDeInit());
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDeInit());
}

TEST(Osa_ModuleDeath, createBeforeStartAndNullHandlesAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ZVIVS_SDK_Osa_MutexAttr a{};
    ZVIVS_SDK_Osa_MutexHndl m = nullptr;
    EXPECT_DEATH((logToStderr(), ZVIVS_SDK_Osa_MutexCreate(&m, &a)), "Call ZVIVS_SDK_Init First");
    EXPECT_DEATH((logToStderr(), ZVIVS_SDK_Osa_AtomicAdd(nullptr)),
                 "ASSERT \\(ZVIVS_SDK_Osa_AtomicAdd");
    ZVIVS_SDK_Osa_AtomicAttr at{};
    ZVIVS_SDK_Osa_AtomicHndl h = nullptr;
    EXPECT_DEATH((logToStderr(), ZVIVS_SDK_Osa_AtomicCreate(&h, &at)), "ASSERT");
}

TEST_F(Osa_Sync, clocksAndUtcTime) {
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_GetUtcTime(nullptr));
    ZVIVS_SDK_Osa_UtcTime t{};
    struct timeval tv0, tv1;
    gettimeofday(&tv0, nullptr);
    int64_t ms = ZVIVS_SDK_Osa_GetUtcTime(&t);
    gettimeofday(&tv1, nullptr);
    // The wall clock's milliseconds since the epoch, read between the two stamps.
    EXPECT_GE(ms, (int64_t)tv0.tv_sec * 1000 + tv0.tv_usec / 1000);
    EXPECT_LE(ms, (int64_t)tv1.tv_sec * 1000 + tv1.tv_usec / 1000);
    EXPECT_GT(ms, 1700000000000LL);
    EXPECT_GE(t.year, 2024);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12);
    // The record is the broken-down UTC time of that second (or of the next, read just after).
    bool matches = false;
    for (time_t secs = (time_t)(ms / 1000); secs <= (time_t)(ms / 1000) + 1 && !matches; ++secs) {
        struct tm g;
        gmtime_r(&secs, &g);
        matches = g.tm_year + 1900 == t.year && g.tm_mon + 1 == t.month && g.tm_mday == t.day &&
                  g.tm_hour == t.hour && g.tm_min == t.min && g.tm_sec == t.sec;
    }
    EXPECT_TRUE(matches) << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":"
                         << t.min << ":" << t.sec << " for " << ms;

    // The base is taken at the time-module start: the clock counts from about 0.
    int64_t now = ZVIVS_SDK_Osa_GetCurMsTime();
    EXPECT_GE(now, 0);
    EXPECT_LT(now, 60000);
    EXPECT_EQ((uint32_t)ZVIVS_SDK_Osa_GetCurMsTime(), ZVIVS_SDK_Osa_GetCurMsTime32());
    int64_t a = ZVIVS_SDK_Osa_GetCurMsTime();
    ZVIVS_SDK_Osa_Msleep(20);
    EXPECT_GE(ZVIVS_SDK_Osa_GetCurMsTime() - a, 20);
}

namespace {

int64_t monotonicMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int64_t wallUs() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (int64_t)tv.tv_sec * 1000000 + tv.tv_usec;
}

}  // namespace

// The microsecond stamp is the wall clock less the start base; the last stop of the time module
// gives the clocks back their own origin, and the next start takes a new base.
TEST_F(Osa_Sync, timeBaseFollowsTheTimeModule) {
    int64_t base = monotonicMs() - ZVIVS_SDK_Osa_GetCurMsTime();
    int64_t before = wallUs();
    int64_t us = ZVIVS_SDK_Osa_GetCurUsTime();
    int64_t after = wallUs();
    EXPECT_GE(us, before - base - 1);
    EXPECT_LE(us, after - base + 1);

    ASSERT_EQ(0, ZVIVS_SDK_Osa_TimeDeInit());
    int64_t m0 = monotonicMs();
    int64_t raw = ZVIVS_SDK_Osa_GetCurMsTime();
    int64_t m1 = monotonicMs();
    EXPECT_GE(raw, m0);
    EXPECT_LE(raw, m1);
    EXPECT_GE(ZVIVS_SDK_Osa_GetCurUsTime(), before);

    ASSERT_EQ(0, ZVIVS_SDK_Osa_TimeInit());
    EXPECT_LT(ZVIVS_SDK_Osa_GetCurMsTime(), 60000);
}

namespace {
void onWakeSignal(int) {}

// While alive, SIGUSR2 runs a handler that does nothing, so that the signal only cuts a sleep
// short; the handler before it is put back at the end.
class WakeSignal {
public:
    WakeSignal() {
        struct sigaction sa {};
        sa.sa_handler = onWakeSignal;
        sigemptyset(&sa.sa_mask);
        installed_ = sigaction(SIGUSR2, &sa, &old_) == 0;
    }
    ~WakeSignal() {
        if (installed_) sigaction(SIGUSR2, &old_, nullptr);
    }
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;
    bool installed() const { return installed_; }

private:
    struct sigaction old_ {};
    bool installed_ = false;
};
}  // namespace

// A signal that cuts a long sleep short with more than a second left is logged and the rest is
// slept: the sleep lasts its whole time.
// A sleep of whole seconds and more lasts at least as long as asked.
TEST_F(Osa_Sync, sleepsOfSecondsLastTheirTime) {
    for (uint32_t ms : {1000u, 1500u}) {
        const auto start = std::chrono::steady_clock::now();
        ZVIVS_SDK_Osa_Msleep(ms);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms)) << ms;
    }
}

TEST_F(Osa_Sync, aLongSleepCutShortSleepsTheRest) {
    WakeSignal wake;
    ASSERT_TRUE(wake.installed());
    LogCapture log;
    std::atomic<bool> done{false};
    int64_t slept = 0;
    std::thread sleeper([&] {
        int64_t t0 = ZVIVS_SDK_Osa_GetCurMsTime();
        ZVIVS_SDK_Osa_Msleep(2500);
        slept = ZVIVS_SDK_Osa_GetCurMsTime() - t0;
        done = true;
    });
    // Signal until the sleep reports its early wake-up; once reported, the rest is left alone.
    for (int i = 0; i < 20 && !log.has("wakeup early"); ++i) {
        pthread_kill(sleeper.native_handle(), SIGUSR2);
        for (int j = 0; j < 10 && !log.has("wakeup early"); ++j) ZVIVS_SDK_Osa_Msleep(5);
    }
    sleeper.join();
    EXPECT_TRUE(log.has("wakeup early")) << log.text();
    EXPECT_GE(slept, 2490);
}

// A sleep cut short with less than a second left ends there: it neither reports an early wake-up
// nor sleeps the rest.
TEST_F(Osa_Sync, aShortSleepCutShortEndsEarly) {
    WakeSignal wake;
    ASSERT_TRUE(wake.installed());
    LogCapture log;
    std::atomic<bool> done{false};
    std::thread sleeper([&] {
        ZVIVS_SDK_Osa_Msleep(900);
        done = true;
    });
    // Signal until the sleep has ended; each signal that reaches it inside the sleep ends it.
    while (!done) {
        pthread_kill(sleeper.native_handle(), SIGUSR2);
        for (int j = 0; j < 10 && !done; ++j)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sleeper.join();
    EXPECT_FALSE(log.has("wakeup early")) << log.text();
}
