#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/osa/osa.h"

namespace {

TEST(Osa_Queue, fifoOrderCapacityAndTimeouts) {
    OSA_QueAttrs attrs{};
    attrs.maxElems = 2;
    OSA_QueHndl q = nullptr;
    ASSERT_EQ(OSA_queCreate(&attrs, &q), 0);
    int a = 1, b = 2, c = 3;
    EXPECT_EQ(OSA_quePut(q, &a, 0), 0);
    EXPECT_EQ(OSA_quePut(q, &b, 0), 0);
    EXPECT_NE(OSA_quePut(q, &c, 0), 0);   // full, no wait
    EXPECT_NE(OSA_quePut(q, &c, 20), 0);  // full after the time-out
    EXPECT_EQ(OSA_queGetCount(q), 2);
    void* e = nullptr;
    ASSERT_EQ(OSA_queGet(q, &e, 0), 0);
    EXPECT_EQ(e, &a);
    // The freed place takes the next put, behind the element still waiting.
    ASSERT_EQ(OSA_quePut(q, &c, 0), 0);
    ASSERT_EQ(OSA_queGet(q, &e, -1), 0);
    EXPECT_EQ(e, &b);
    ASSERT_EQ(OSA_queGet(q, &e, 0), 0);
    EXPECT_EQ(e, &c);
    EXPECT_NE(OSA_queGet(q, &e, 10), 0);
    EXPECT_EQ(OSA_queDelete(q), 0);
    attrs.maxElems = 0;
    EXPECT_NE(OSA_queCreate(&attrs, &q), 0);
}

// A get without a time-limit on an empty queue waits for the value another thread puts; it
// never returns early with nothing taken (the queue would then count below zero and refuse the
// put). Should a put never reach it, the test fails and leaves the waiting thread and its queue
// behind (it keeps what it uses alive) instead of hanging.
TEST(Osa_Queue, getWithoutLimitWaitsForTheNextPut) {
    OSA_QueAttrs attrs{};
    attrs.maxElems = 1;
    OSA_QueHndl q = nullptr;
    ASSERT_EQ(OSA_queCreate(&attrs, &q), 0);
    constexpr int kRounds = 20;
    struct Shared {
        int values[kRounds] = {};
        void* got[kRounds] = {};
        std::atomic<int> failures{0};
        std::atomic<bool> done{false};
    };
    auto shared = std::make_shared<Shared>();
    std::thread getter([q, shared] {
        for (auto& g : shared->got)
            if (OSA_queGet(q, &g, OSA_TIMEOUT_FOREVER) != 0) ++shared->failures;
        shared->done = true;
    });
    for (auto& v : shared->values) EXPECT_EQ(OSA_quePut(q, &v, 2000), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!shared->done && std::chrono::steady_clock::now() < until) OSA_msleep(1);
    if (!shared->done) {
        ADD_FAILURE() << "the getter still waits for a value";
        getter.detach();
        return;
    }
    getter.join();
    EXPECT_EQ(shared->failures.load(), 0);
    for (int i = 0; i < kRounds; ++i) EXPECT_EQ(shared->got[i], &shared->values[i]) << i;
    EXPECT_EQ(OSA_queGetCount(q), 0);
    OSA_queDelete(q);
}

// A put without a time-limit on a full queue waits for the place the next get frees. Should it
// never be woken, the test fails and leaves the waiting thread and its queue behind (it keeps
// what it uses alive) instead of hanging.
TEST(Osa_Queue, putWithoutLimitWaitsForTheNextGet) {
    OSA_QueAttrs attrs{};
    attrs.maxElems = 1;
    OSA_QueHndl q = nullptr;
    ASSERT_EQ(OSA_queCreate(&attrs, &q), 0);
    constexpr int kRounds = 20;
    struct Shared {
        int values[kRounds] = {};
        std::atomic<int> failures{0};
    };
    auto shared = std::make_shared<Shared>();
    std::thread putter([q, shared] {
        for (auto& v : shared->values)
            if (OSA_quePut(q, &v, OSA_TIMEOUT_FOREVER) != 0) ++shared->failures;
    });
    bool all = true;
    for (int i = 0; i < kRounds && all; ++i) {
        void* e = nullptr;
        all = OSA_queGet(q, &e, 5000) == 0;
        EXPECT_TRUE(all) << "round " << i;
        if (all) {
            EXPECT_EQ(e, &shared->values[i]) << i;
        }
    }
    if (!all) {
        putter.detach();
        return;
    }
    putter.join();
    EXPECT_EQ(shared->failures.load(), 0);
    EXPECT_EQ(OSA_queGetCount(q), 0);
    OSA_queDelete(q);
}

TEST(Osa_Queue, listQueueCarriesCallerNodes) {
    OSA_QueAttrs attrs{};
    attrs.maxElems = 4;
    OSA_QueListHndl q = nullptr;
    ASSERT_EQ(OSA_queListCreate(&attrs, &q), 0);
    OSA_ListNode nodes[3];
    for (auto& n : nodes) ASSERT_EQ(OSA_queListPut(q, &n, 0), 0);
    EXPECT_EQ(OSA_queListGetCount(q), 3);
    OSA_ListNode* got = nullptr;
    ASSERT_EQ(OSA_queListGet(q, &got, 0), 0);
    EXPECT_EQ(got, &nodes[0]);
    EXPECT_EQ(OSA_queListDelete(q), 0);
}

// No handle is never a success: a caller that lost its handle learns it from the result.
TEST(Osa_Queue, missingHandlesAndElementsAreRefused) {
    void* e = nullptr;
    OSA_ListNode* node = nullptr;
    OSA_ListNode n;
    EXPECT_NE(OSA_quePut(nullptr, &e, 0), 0);
    EXPECT_NE(OSA_queGet(nullptr, &e, 0), 0);
    EXPECT_NE(OSA_queGetCount(nullptr), 0);
    EXPECT_NE(OSA_queDelete(nullptr), 0);
    EXPECT_NE(OSA_queListPut(nullptr, &n, 0), 0);
    EXPECT_NE(OSA_queListGet(nullptr, &node, 0), 0);
    EXPECT_NE(OSA_queListGetCount(nullptr), 0);
    EXPECT_NE(OSA_queListDelete(nullptr), 0);
    EXPECT_NE(OSA_mutexDelete(nullptr), 0);
    EXPECT_NE(OSA_semDelete(nullptr), 0);
    OSA_QueAttrs attrs{};
    attrs.maxElems = 1;
    OSA_QueListHndl q = nullptr;
    ASSERT_EQ(OSA_queListCreate(&attrs, &q), 0);
    EXPECT_NE(OSA_queListPut(q, nullptr, 0), 0);
    EXPECT_NE(OSA_queListGet(q, nullptr, 0), 0);
    EXPECT_EQ(OSA_queListGetCount(q), 0);
    OSA_queListDelete(q);
    attrs.maxElems = 0;
    EXPECT_NE(OSA_queListCreate(&attrs, &q), 0);
}

// A plain mutex and a recursive one (taken twice by one thread); no handle out is refused.
TEST(Osa_Mutex, plainAndRecursiveLockAndUnlock) {
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        OSA_MutexHndl m = nullptr;
        ASSERT_EQ(OSA_mutexCreate(type, &m), 0);
        ASSERT_NE(m, nullptr);
        const int depth = type == 1 ? 2 : 1;
        for (int i = 0; i < depth; ++i) EXPECT_EQ(OSA_mutexLock(m), 0);
        for (int i = 0; i < depth; ++i) EXPECT_EQ(OSA_mutexUnlock(m), 0);
        EXPECT_EQ(OSA_mutexDelete(m), 0);
    }
    EXPECT_NE(OSA_mutexCreate(0, nullptr), 0);
    EXPECT_NE(OSA_mutexLock(nullptr), 0);
}

TEST(Osa_Sem, postWhenEmptyNeverPilesUpAndCountIsReadable) {
    OSA_SemHndl sem = nullptr;
    ASSERT_EQ(OSA_semCreate(0, &sem), 0);
    uint32_t count = 99;
    ASSERT_EQ(OSA_semGetCnt(sem, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(OSA_semPostWhenEmpty(sem), 0);
    EXPECT_EQ(OSA_semPostWhenEmpty(sem), 0);
    ASSERT_EQ(OSA_semGetCnt(sem, &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(OSA_semPost(sem), 0);
    EXPECT_EQ(OSA_semPostWhenEmpty(sem), 0);
    ASSERT_EQ(OSA_semGetCnt(sem, &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(OSA_semPend(sem, 0), 0);
    EXPECT_EQ(OSA_semPend(sem, 0), 0);
    EXPECT_NE(OSA_semPend(sem, 0), 0);
    EXPECT_NE(OSA_semGetCnt(sem, nullptr), 0);
    EXPECT_NE(OSA_semGetCnt(nullptr, &count), 0);
    EXPECT_NE(OSA_semPostWhenEmpty(nullptr), 0);
    EXPECT_NE(OSA_semPost(nullptr), 0);
    EXPECT_NE(OSA_semPend(nullptr, 0), 0) << "no semaphore is no success";
    EXPECT_EQ(OSA_semDelete(sem), 0);
}

// A post-when-empty wakes a thread that waits without a time-limit (given a moment to start
// waiting first; a post before that is taken at once, which passes too). Should it not wake it, a
// plain post (which does) releases the thread after the check, so the test never hangs.
TEST(Osa_Sem, postWhenEmptyWakesAWaiterWithoutLimit) {
    OSA_SemHndl sem = nullptr;
    ASSERT_EQ(OSA_semCreate(0, &sem), 0);
    std::atomic<int> woken{0};
    std::thread waiter([&] {
        if (OSA_semPend(sem, OSA_TIMEOUT_FOREVER) == 0) ++woken;
    });
    OSA_msleep(200);
    uint32_t count = 1;
    for (int i = 0; i < 100 && woken.load() == 0; ++i) {
        ASSERT_EQ(OSA_semGetCnt(sem, &count), 0);
        if (count == 0) {
            EXPECT_EQ(OSA_semPostWhenEmpty(sem), 0);
        }
        OSA_msleep(50);
    }
    EXPECT_EQ(woken.load(), 1);
    if (woken.load() == 0) OSA_semPost(sem);
    waiter.join();
    EXPECT_EQ(OSA_semDelete(sem), 0);
}

// A post wakes exactly one of two threads that wait without a time-limit, and the next post the
// other (each is given a moment to start waiting; one that comes later takes the count at once,
// which passes too). Should a post wake none, the test takes the count back and posts it when
// empty (which does wake) after the check, so it never hangs.
TEST(Osa_Sem, postWakesExactlyOnePendingWaiter) {
    OSA_SemHndl sem = nullptr;
    ASSERT_EQ(OSA_semCreate(0, &sem), 0);
    std::atomic<int> started{0}, woken{0};
    auto wait = [&] {
        ++started;
        if (OSA_semPend(sem, OSA_TIMEOUT_FOREVER) == 0) ++woken;
    };
    std::thread a(wait), b(wait);
    auto waitWoken = [&](int n) {
        for (int i = 0; i < 200 && woken.load() < n; ++i) OSA_msleep(50);
        return woken.load();
    };
    for (int i = 0; i < 200 && started.load() < 2; ++i) OSA_msleep(10);
    OSA_msleep(100);
    ASSERT_EQ(OSA_semPost(sem), 0);
    EXPECT_EQ(waitWoken(1), 1);
    OSA_msleep(50);
    EXPECT_EQ(woken.load(), 1) << "one post, one waiter";
    uint32_t count = 9;
    ASSERT_EQ(OSA_semGetCnt(sem, &count), 0);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(OSA_semPost(sem), 0);
    EXPECT_EQ(waitWoken(2), 2);
    while (woken.load() < 2) {
        OSA_semPend(sem, 0);  // the count no waiter took, so the next call posts and wakes
        OSA_semPostWhenEmpty(sem);
        OSA_msleep(10);
    }
    a.join();
    b.join();
    EXPECT_EQ(OSA_semDelete(sem), 0);
}

// A semaphore starts with the count it is created with.
TEST(Osa_Sem, startsWithItsInitialCount) {
    OSA_SemHndl sem = nullptr;
    ASSERT_EQ(OSA_semCreate(2, &sem), 0);
    EXPECT_EQ(OSA_semPend(sem, 0), 0);
    EXPECT_EQ(OSA_semPend(sem, 0), 0);
    EXPECT_NE(OSA_semPend(sem, 0), 0);
    EXPECT_EQ(OSA_semDelete(sem), 0);
}

// The zero-filling allocation hands out zeros even where a block was dirtied before.
TEST(Osa_Mem, zeroFilledBlocksAreZero) {
    for (size_t size : {size_t{64}, size_t{4096}}) {
        auto* dirty = static_cast<unsigned char*>(OSA_memUAllocAlign(size, 0));
        ASSERT_NE(dirty, nullptr);
        for (size_t i = 0; i < size; ++i) dirty[i] = 0xab;
        EXPECT_EQ(OSA_memUFree(dirty), 0);
        auto* zero = static_cast<unsigned char*>(OSA_memUCallocAlign(size, 0));
        ASSERT_NE(zero, nullptr);
        size_t nonZero = 0;
        for (size_t i = 0; i < size; ++i) nonZero += zero[i] != 0;
        EXPECT_EQ(nonZero, 0u) << size;
        EXPECT_EQ(OSA_memUFree(zero), 0);
    }
    EXPECT_NE(OSA_memUFree(nullptr), 0);
}

// A block starts on the asked boundary (an asked one below the default gets the default); every
// block of a row is looked at, so a boundary met by chance does not pass.
TEST(Osa_Mem, blocksStartOnTheAskedBoundary) {
    for (size_t align : {size_t{0}, size_t{8}, size_t{64}, size_t{4096}}) {
        SCOPED_TRACE(align);
        const size_t boundary = align < 16 ? 16 : align;
        for (int k = 0; k < 8; ++k) {
            void* blocks[2] = {OSA_memUAllocAlign(24, align), OSA_memUCallocAlign(24, align)};
            for (void* b : blocks) {
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % boundary, 0u);
                EXPECT_EQ(OSA_memUFree(b), 0);
            }
        }
    }
}

struct ThrCtx {
    OSA_SemHndl sem;
    std::atomic<int> ran{0};
};

int thrBody(void* user) {
    auto* ctx = static_cast<ThrCtx*>(user);
    ctx->ran++;
    OSA_semPost(ctx->sem);
    return 0;
}

TEST(Osa_Thread, realTimePolicyRunsOrFallsBack) {
    ThrCtx ctx;
    ASSERT_EQ(OSA_semCreate(0, &ctx.sem), 0);
    OSA_ThrCreate attrs{};
    attrs.entry = thrBody;
    attrs.policy = OSA_SCHED_FIFO;
    attrs.priority = static_cast<uint16_t>(OSA_thrGetMinPri(1) +
                                           (OSA_thrGetMaxPri(1) - OSA_thrGetMinPri(1)) / 2);
    attrs.user = &ctx;
    attrs.name = "osa_test_thread_long_name";
    OSA_ThrHndl t = nullptr;
    ASSERT_EQ(OSA_thrCreateEx(&attrs, &t), 0);
    EXPECT_EQ(OSA_semPend(ctx.sem, -1), 0);
    EXPECT_EQ(OSA_thrDelete(t), 0);
    EXPECT_EQ(ctx.ran.load(), 1);
    EXPECT_NE(OSA_semPend(ctx.sem, 0), 0);
    OSA_semDelete(ctx.sem);
}

struct GatedCtx {
    OSA_SemHndl go;
    std::atomic<int> done{0};
    char name[32] = {};
    int pid = 0, tid = 0;
};

int gatedBody(void* user) {
    auto* ctx = static_cast<GatedCtx*>(user);
    pthread_getname_np(pthread_self(), ctx->name, sizeof ctx->name);
    ctx->pid = OSA_thrGetPid();
    ctx->tid = OSA_thrGetTid();
    if (OSA_semPend(ctx->go, 10000) != 0) return -1;
    OSA_msleep(5);  // still running when the delete starts waiting
    ctx->done = 1;
    return 0;
}

// A thread starts at once under its name (cut to the kernel's 15 characters), and deleting it
// returns only after its entry has; a record without an entry or an out handle is refused.
TEST(Osa_Thread, deleteWaitsForTheEntryToReturn) {
    GatedCtx ctx;
    ASSERT_EQ(OSA_semCreate(0, &ctx.go), 0);
    OSA_ThrCreate attrs{};
    attrs.entry = gatedBody;
    attrs.user = &ctx;
    attrs.name = "osa_gated_thread_name";
    OSA_ThrHndl t = nullptr;
    ASSERT_EQ(OSA_thrCreateEx(&attrs, &t), 0);
    ASSERT_EQ(OSA_semPost(ctx.go), 0);
    EXPECT_EQ(OSA_thrDelete(t), 0);
    EXPECT_EQ(ctx.done.load(), 1);
    EXPECT_STREQ(ctx.name, "osa_gated_threa");
    // The thread logs the process's id and an id of its own.
    EXPECT_EQ(ctx.pid, OSA_thrGetPid());
    EXPECT_EQ(ctx.pid, static_cast<int>(getpid()));
    EXPECT_GT(ctx.tid, 0);
    EXPECT_NE(ctx.tid, OSA_thrGetTid());
    EXPECT_NE(ctx.tid, ctx.pid);
    EXPECT_NE(OSA_thrDelete(nullptr), 0);
    // The priority ranges are the system's for each policy: none for the default one, a real
    // range for the real-time one, whose midpoint the analysis threads take.
    EXPECT_EQ(OSA_thrGetMinPri(OSA_SCHED_OTHER), sched_get_priority_min(SCHED_OTHER));
    EXPECT_EQ(OSA_thrGetMaxPri(OSA_SCHED_OTHER), sched_get_priority_max(SCHED_OTHER));
    EXPECT_EQ(OSA_thrGetMinPri(OSA_SCHED_FIFO), sched_get_priority_min(SCHED_FIFO));
    EXPECT_EQ(OSA_thrGetMaxPri(OSA_SCHED_FIFO), sched_get_priority_max(SCHED_FIFO));
    EXPECT_LT(OSA_thrGetMinPri(OSA_SCHED_FIFO), OSA_thrGetMaxPri(OSA_SCHED_FIFO));
    EXPECT_NE(OSA_thrCreateEx(&attrs, nullptr), 0);
    attrs.entry = nullptr;
    EXPECT_NE(OSA_thrCreateEx(&attrs, &t), 0);
    OSA_semDelete(ctx.go);
}

struct SchedCtx {
    OSA_SemHndl done;
    int policy = -1;
    int priority = -1;
    int tid = 0;
};

int schedBody(void* user) {
    auto* ctx = static_cast<SchedCtx*>(user);
    sched_param sp{};
    pthread_getschedparam(pthread_self(), &ctx->policy, &sp);
    ctx->priority = sp.sched_priority;
    ctx->tid = OSA_thrGetTid();
    OSA_semPost(ctx->done);
    return 0;
}

// Runs one thread asking for the real-time policy at the given priority and returns what the
// thread saw of its own scheduling.
SchedCtx runRealTime(int priority) {
    SchedCtx ctx;
    EXPECT_EQ(OSA_semCreate(0, &ctx.done), 0);
    OSA_ThrCreate attrs{};
    attrs.entry = schedBody;
    attrs.policy = OSA_SCHED_FIFO;
    attrs.priority = static_cast<uint16_t>(priority);
    attrs.user = &ctx;
    attrs.name = "osa_sched";
    OSA_ThrHndl t = nullptr;
    EXPECT_EQ(OSA_thrCreateEx(&attrs, &t), 0);
    if (t != nullptr) {
        EXPECT_EQ(OSA_semPend(ctx.done, 10000), 0);
        EXPECT_EQ(OSA_thrDelete(t), 0);
    }
    OSA_semDelete(ctx.done);
    return ctx;
}

// A priority outside the policy's range is brought to its nearest end, so the thread still gets
// the real-time policy where the system grants it (a refused one falls back for every priority).
TEST(Osa_Thread, prioritiesAreKeptInThePolicyRange) {
    const int lo = OSA_thrGetMinPri(OSA_SCHED_FIFO), hi = OSA_thrGetMaxPri(OSA_SCHED_FIFO);
    const SchedCtx probe = runRealTime(lo + (hi - lo) / 2);
    if (probe.policy != SCHED_FIFO) GTEST_SKIP() << "the real-time policy is refused here";
    EXPECT_EQ(probe.priority, lo + (hi - lo) / 2);
    const struct { int asked, got; } rows[] = {{hi + 50, hi}, {lo - 1, lo}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.asked);
        const SchedCtx c = runRealTime(r.asked);
        EXPECT_EQ(c.policy, SCHED_FIFO);
        EXPECT_EQ(c.priority, r.got);
    }
}

// The ids for log lines are the process's and the calling thread's own.
TEST(Osa_Thread, idsAreTheProcessAndTheCallingThread) {
    EXPECT_EQ(OSA_thrGetPid(), static_cast<int>(getpid()));
    EXPECT_EQ(OSA_thrGetTid(), static_cast<int>(syscall(SYS_gettid)));
    SchedCtx ctx;
    ASSERT_EQ(OSA_semCreate(0, &ctx.done), 0);
    OSA_ThrCreate attrs{};
    attrs.entry = schedBody;
    attrs.user = &ctx;
    OSA_ThrHndl t = nullptr;
    ASSERT_EQ(OSA_thrCreateEx(&attrs, &t), 0);
    EXPECT_EQ(OSA_semPend(ctx.done, 10000), 0);
    EXPECT_EQ(OSA_thrDelete(t), 0);
    EXPECT_NE(ctx.tid, OSA_thrGetTid());
    EXPECT_NE(ctx.tid, 0);
    OSA_semDelete(ctx.done);
}

std::vector<std::string>* g_lines;
void hook(void*, int level, const char* module, const char* text) {
    g_lines->push_back(std::to_string(level) + ":" + module + ":" + text);
}

TEST(Osa_Log, hookSeesEveryLevel) {
    std::vector<std::string> lines;
    g_lines = &lines;
    OSA_logSetHook(hook, nullptr);
    OSA_logWriteV2(6, "libivf", __FILE__, __LINE__, "trace %d\n", 7);
    OSA_logSetHook(nullptr, nullptr);
    OSA_logWriteV2(1, "libivf", __FILE__, __LINE__, "not seen\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "6:libivf:trace 7\n");
}

std::string* g_module;
void moduleHook(void*, int, const char* module, const char*) {
    *g_module = module == nullptr ? "<null>" : module;
}

// A line without a module or a source file never fails the caller: the hook sees an empty
// module and the printed line is still written.
TEST(Osa_Log, missingModuleAndFileAreEmpty) {
    std::string module = "unset";
    g_module = &module;
    const int before = OSA_logGetLevel();
    OSA_logSetLevel(OSA_LOG_WARN);
    OSA_logSetHook(moduleHook, nullptr);
    ::testing::internal::CaptureStderr();
    OSA_logWriteV2(OSA_LOG_ERR, nullptr, nullptr, 3, "bare %d\n", 5);
    const std::string err = ::testing::internal::GetCapturedStderr();
    OSA_logSetHook(nullptr, nullptr);
    OSA_logSetLevel(before);
    EXPECT_EQ(module, "");
    EXPECT_NE(err.find("[][ERR] :3 bare 5\n"), std::string::npos) << err;
}

TEST(Osa_Time, jiffiesFollowTheMillisecondClockAndDayIsWallClock) {
    uint64_t j0 = OSA_getTimeOfJiffies();
    uint32_t m0 = OSA_getCurTimeInMsec();
    OSA_msleep(20);
    uint64_t j1 = OSA_getTimeOfJiffies();
    uint32_t m1 = OSA_getCurTimeInMsec();
    EXPECT_GE(j1 - j0, 20u);
    EXPECT_LE(j1 - j0, 2000u);
    EXPECT_GE(m1 - m0, 20u);  // the same clock as the 32-bit one
    OSA_TimeVal tv{};
    ASSERT_EQ(OSA_getTimeOfDay(&tv), 0);
    EXPECT_GT(tv.tv_sec, 1600000000);
    EXPECT_GE(tv.tv_usec, 0);
    EXPECT_LT(tv.tv_usec, 1000000);
    EXPECT_NE(OSA_getTimeOfDay(nullptr), 0);
}

// Each clock reads the system's own: its value lies between two readings of the system clock
// taken around it, in the unit it names (a wrong scale or an offset falls outside).
TEST(Osa_Time, clocksReadTheSystemClockInTheirUnits) {
    auto microseconds = [](clockid_t id) {
        timespec ts{};
        clock_gettime(id, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    };
    const int64_t mono0 = microseconds(CLOCK_MONOTONIC) / 1000;
    const uint64_t jiffies = OSA_getTimeOfJiffies();
    const uint32_t msec = OSA_getCurTimeInMsec();
    const int64_t mono1 = microseconds(CLOCK_MONOTONIC) / 1000;
    EXPECT_GE(static_cast<int64_t>(jiffies), mono0);
    EXPECT_LE(static_cast<int64_t>(jiffies), mono1);
    EXPECT_LE(static_cast<uint32_t>(msec - static_cast<uint32_t>(mono0)),
              static_cast<uint32_t>(mono1 - mono0))
        << "the 32-bit clock is the low part of the same count";

    const int64_t wall0 = microseconds(CLOCK_REALTIME);
    OSA_TimeVal tv{};
    ASSERT_EQ(OSA_getTimeOfDay(&tv), 0);
    const int64_t wall1 = microseconds(CLOCK_REALTIME);
    const int64_t got = tv.tv_sec * 1000000 + tv.tv_usec;
    EXPECT_GE(got, wall0);
    EXPECT_LE(got, wall1);
}

// Lines up to the set level reach standard error with their module and level; lines above it
// do not.
TEST(Osa_Log, theLevelDecidesWhatIsPrinted) {
    const int before = OSA_logGetLevel();
    OSA_logSetLevel(OSA_LOG_WARN);
    ::testing::internal::CaptureStderr();
    OSA_logWriteV2(OSA_LOG_WARN, "libiva", "dir/file.cpp", 12, "shown %d\n", 1);
    OSA_logWriteV2(OSA_LOG_INFO, "libiva", "dir/file.cpp", 13, "hidden %d\n", 2);
    const std::string err = ::testing::internal::GetCapturedStderr();
    OSA_logSetLevel(before);
    EXPECT_NE(err.find("[libiva][WRN] file.cpp:12 shown 1\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("hidden"), std::string::npos) << err;
}

TEST(Osa_File, bothWriteModesStartTheFileAfreshAndReadModeReadsIt) {
    const std::string path = ::testing::TempDir() + "osa_file_modes.bin";
    for (int mode : {OSA_FILE_CREATE, OSA_FILE_WRITE}) {
        SCOPED_TRACE(mode);
        OSA_FileHndl f = nullptr;
        ASSERT_EQ(OSA_fileOpen(path.c_str(), OSA_FILE_WRITE, &f), 0);
        ASSERT_EQ(OSA_fileWrite(f, "0123456789", 10), 10);
        ASSERT_EQ(OSA_fileClose(f), 0);
        ASSERT_EQ(OSA_fileOpen(path.c_str(), mode, &f), 0);
        ASSERT_EQ(OSA_fileWrite(f, "ab", 2), 2);
        ASSERT_EQ(OSA_fileClose(f), 0);
        ASSERT_EQ(OSA_fileOpen(path.c_str(), OSA_FILE_READ, &f), 0);
        ASSERT_EQ(OSA_fileSeek(f, 0, 2), 0);
        int64_t size = -1;
        ASSERT_EQ(OSA_fileTell(f, &size), 0);
        EXPECT_EQ(size, 2);  // truncated, not appended or overwritten in place
        ASSERT_EQ(OSA_fileSeek(f, 0, 0), 0);
        ASSERT_EQ(OSA_fileTell(f, &size), 0);
        EXPECT_EQ(size, 0);  // the start is a position, not a failure
        char buf[4] = {};
        EXPECT_EQ(OSA_fileRead(f, buf, sizeof buf), 2);
        EXPECT_EQ(std::string(buf, 2), "ab");
        ASSERT_EQ(OSA_fileClose(f), 0);
    }
    // Append mode writes after what the file holds.
    OSA_FileHndl f = nullptr;
    ASSERT_EQ(OSA_fileOpen(path.c_str(), OSA_FILE_APPEND, &f), 0);
    ASSERT_EQ(OSA_fileWrite(f, "cd", 2), 2);
    ASSERT_EQ(OSA_fileClose(f), 0);
    ASSERT_EQ(OSA_fileOpen(path.c_str(), OSA_FILE_READ, &f), 0);
    char all[8] = {};
    EXPECT_EQ(OSA_fileRead(f, all, sizeof all), 4);
    EXPECT_EQ(std::string(all, 4), "abcd");
    EXPECT_EQ(OSA_fileRead(f, nullptr, 4), -1);  // a missing buffer or file is refused
    EXPECT_EQ(OSA_fileRead(nullptr, all, 4), -1);
    ASSERT_EQ(OSA_fileClose(f), 0);
    EXPECT_NE(OSA_fileOpen(path.c_str(), 7, &f), 0);
    OSA_fileRemove(path.c_str());
}

// Accessibility asks the system in the given mode: a written file exists and is no program.
TEST(Osa_File, accessTestsTheGivenMode) {
    const std::string path = ::testing::TempDir() + "osa_file_access.bin";
    OSA_FileHndl f = nullptr;
    ASSERT_EQ(OSA_fileOpen(path.c_str(), OSA_FILE_CREATE, &f), 0);
    ASSERT_EQ(OSA_fileClose(f), 0);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(OSA_fileAccess(path.c_str(), F_OK), 0);
    EXPECT_EQ(OSA_fileAccess(path.c_str(), X_OK), -1);
    EXPECT_EQ(OSA_fileAccess(nullptr, F_OK), -1);
    OSA_fileRemove(path.c_str());
    EXPECT_EQ(OSA_fileAccess(path.c_str(), F_OK), -1);
}

}  // namespace
