#include <gtest/gtest.h>
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "shared/base/Log.h"
#include "shared/base/Semaphore.h"
#include "shared/base/Thread.h"
#include "shared/base/ThreadManager.h"
#include "shared/base/Time.h"

#include "shared/base/test/Capture.h"

using kv::test::captured;
using namespace Zorvan::Infra;

namespace {

// Every wait of these cases ends: a thread that never comes fails its case instead of the run.
constexpr unsigned int kWaitMs = 10000;
#define WAIT_POSTED(sem) ASSERT_EQ((sem).pend(kWaitMs), 0) << #sem " was never posted"

template <class Condition>
bool eventually(Condition condition) {
    const uint64_t deadline = getCurrentMilliSecond() + kWaitMs;
    while (!condition()) {
        if (getCurrentMilliSecond() > deadline) return false;
        CThread::sleep(1);
    }
    return true;
}

// Loops until asked to stop, counting its passes; announces its start.
class Worker : public CThread {
public:
    explicit Worker(const char* name, int priority = 64, int policy = 0, int stack = 0)
        : CThread(name, priority, policy, stack) {}
    ~Worker() override { destroyThread(); }
    void threadProc() override {
        started.post();
        while (looping()) {
            ++passes;
            if (stopMyself) {
                selfStop = destroyThread();
            }
            CThread::sleep(1);
        }
        ended = true;
    }
    CSemaphore started{0};
    std::atomic<int> passes{0};
    std::atomic<bool> stopMyself{false};
    std::atomic<bool> selfStop{false};
    std::atomic<bool> ended{false};
};

}  // namespace

TEST(Thread_Life, startStopAndRestart) {
    Worker w("worker");
    EXPECT_TRUE(w.isThreadOver());
    EXPECT_EQ(w.getThreadID(), -1);
    ASSERT_TRUE(w.createThread());
    WAIT_POSTED(w.started);
    EXPECT_TRUE(w.looping());
    EXPECT_GT(w.getThreadID(), 0);
    EXPECT_NE(w.getThreadID(), CThread::getCurrentThreadID());

    std::string out = captured([&] { EXPECT_FALSE(w.createThread()); });
    EXPECT_NE(out.find("is still running!\n"), std::string::npos);

    EXPECT_TRUE(w.destroyThread());
    EXPECT_TRUE(w.ended);
    EXPECT_FALSE(w.looping());
    out = captured([&] { EXPECT_FALSE(w.destroyThread()); });
    EXPECT_NE(out.find("has been destroyed!\n"), std::string::npos);

    w.ended = false;
    ASSERT_TRUE(w.createThread());  // once over, it may start again
    WAIT_POSTED(w.started);
    EXPECT_TRUE(w.destroyThread());
    EXPECT_TRUE(w.ended);
}

TEST(Thread_Life, destroyFromTheThreadItself) {
    Worker w("selfstop");
    w.stopMyself = true;
    ASSERT_TRUE(w.createThread());
    WAIT_POSTED(w.started);
    ASSERT_TRUE(eventually([&] { return w.isThreadOver(); }));
    EXPECT_TRUE(w.selfStop);
    EXPECT_TRUE(w.ended);
    std::string out = captured([&] { EXPECT_FALSE(w.cancelThread()); });
    EXPECT_NE(out.find("cancelThread() thread:selfstop not exist!\n"), std::string::npos);
}

// A thread whose first body lingers after its loop until released.
class Lingering : public CThread {
public:
    Lingering() : CThread("linger") {}
    ~Lingering() override { destroyThread(); }
    void threadProc() override {
        started.post();
        while (looping()) CThread::sleep(1);
        if (++runs == 1) {
            leaving.post();
            release.pend(kWaitMs);
        }
        ++ended;
    }
    CSemaphore started{0}, leaving{0}, release{0};
    std::atomic<int> runs{0}, ended{0};
};

// Starting again while the earlier body is still on its way out waits for it to end: the new
// body then loops undisturbed by the old one's ending.
TEST(Thread_Life, restartWaitsForTheEarlierBody) {
    Lingering w;
    ASSERT_TRUE(w.createThread());
    WAIT_POSTED(w.started);
    EXPECT_TRUE(w.cancelThread());
    WAIT_POSTED(w.leaving);
    EXPECT_FALSE(w.isThreadOver());
    std::thread releaser([&] { w.release.post(); });
    bool restarted = w.createThread();
    int endedAtRestart = w.ended;
    releaser.join();
    ASSERT_TRUE(restarted);
    EXPECT_EQ(endedAtRestart, 1);
    WAIT_POSTED(w.started);
    EXPECT_TRUE(w.looping());
    EXPECT_TRUE(w.destroyThread());
    EXPECT_EQ(w.ended, 2);
}

// A body that returned by itself leaves its end signal behind; the next start clears it, so
// stopping the restarted thread still waits for its body.
TEST(Thread_Life, restartForgetsAnEarlierEndSignal) {
    struct Episodes : CThread {
        Episodes() : CThread("episodes") {}
        ~Episodes() override { destroyThread(); }
        void threadProc() override {
            if (++runs > 1)
                while (looping()) CThread::sleep(1);
            ++ended;
        }
        std::atomic<int> runs{0}, ended{0};
    } w;
    ASSERT_TRUE(w.createThread());
    ASSERT_TRUE(eventually([&] { return w.isThreadOver(); }));
    ASSERT_TRUE(w.createThread());
    ASSERT_TRUE(eventually([&] { return w.runs == 2; }));
    EXPECT_TRUE(w.destroyThread());
    EXPECT_EQ(w.ended, 2);
}

TEST(Thread_Life, cancelReturnsAtOnce) {
    Worker w("cancel");
    ASSERT_TRUE(w.createThread());
    WAIT_POSTED(w.started);
    EXPECT_TRUE(w.cancelThread());
    ASSERT_TRUE(eventually([&] { return w.isThreadOver(); }));
    EXPECT_TRUE(w.ended);
}

// Stopping a thread that never ran, or whose body has ended, only warns; a thread without a name
// is called "Nonamed".
TEST(Thread_Life, stopWhenNotRunningOnlyWarns) {
    setLogLevel(4);
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        Worker never(name);
        std::string out = captured([&] { EXPECT_FALSE(never.destroyThread()); });
        EXPECT_NE(out.find("CThread::DestroyThread() thread:Nonamed has exited!\n"),
                  std::string::npos)
            << out;
    }
    Worker ended("ended");
    ASSERT_TRUE(ended.createThread());
    WAIT_POSTED(ended.started);
    EXPECT_TRUE(ended.cancelThread());
    ASSERT_TRUE(eventually([&] { return ended.isThreadOver(); }));
    std::string out = captured([&] { EXPECT_FALSE(ended.destroyThread()); });
    EXPECT_NE(out.find("thread:ended has exited!\n"), std::string::npos) << out;
}

TEST(Thread_Create, stackAndPolicyChecks) {
    setLogLevel(4);
    struct Case {
        int stack;
        int policy;
        bool created;
        const char* message;
    } cases[] = {
        {4096, 0, true, "too small stack size, StackSize:4096, adjust to 16k\n"},
        {1, 0, true, "too small stack size, StackSize:1, adjust to 16k\n"},
        {-1, 0, false, "invalid stack size, StackSize:-1\n"},
        {0, 2, true, "CThread::CreateThread policy isn't set properly, policy:2"},
        {0, 1, true, ""},  // real time, or normal scheduling when the system refuses it
    };
    for (const Case& c : cases) {
        Worker w("checked", 10, c.policy, c.stack);
        bool created = false;
        std::string out = captured([&] {
            created = w.createThread();
            if (created) {
                EXPECT_EQ(w.started.pend(kWaitMs), 0);
            }
        });
        EXPECT_EQ(created, c.created) << c.message;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        if (created) {
            EXPECT_TRUE(w.destroyThread());
        } else {
            EXPECT_TRUE(w.isThreadOver());
        }
    }
}

TEST(Thread_Lite, runsItsCallable) {
    struct Body {
        void run(CThreadLite& self) {
            while (self.looping()) {
                ++runs;
                CThread::sleep(1);
            }
        }
        std::atomic<int> runs{0};
    } body;
    {
        CThreadLite lite(CThreadLite::ThreadProc(&Body::run, &body), "lite");
        ASSERT_TRUE(lite.createThread());
        ASSERT_TRUE(eventually([&] { return body.runs > 0; }));
    }  // the destructor stops the thread before the callable goes
    int after = body.runs;
    CThread::sleep(5);
    EXPECT_EQ(body.runs, after);
}

TEST(Thread_Sleep, zeroAndNegativeYield) {
    EXPECT_EQ(CThread::sleep(0), 0);
    EXPECT_EQ(CThread::sleep(-5), 0);
    EXPECT_EQ(CThread::sleep(2), 0);
    EXPECT_EQ(CThread::getCurrentThreadID(), static_cast<int>(syscall(SYS_gettid)));
}

namespace {
void ignoreSignal(int) {}
}  // namespace

// A signal breaks the wait, not the sleep: it waits again for the rest of its time.
TEST(Thread_Sleep, interruptedWaitGoesOn) {
    struct sigaction quiet = {}, previous = {};
    quiet.sa_handler = &ignoreSignal;
    sigemptyset(&quiet.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &quiet, &previous), 0);
    std::atomic<bool> done{false};
    std::atomic<int> result{-2};
    std::atomic<long long> elapsedMs{0};
    std::string out = captured([&] {
        std::thread sleeper([&] {
            auto start = std::chrono::steady_clock::now();
            result = CThread::sleep(200);
            elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
            done = true;
        });
        // Signals keep coming until the sleep is over, so some arrive while it waits.
        const uint64_t deadline = getCurrentMilliSecond() + kWaitMs;
        while (!done && getCurrentMilliSecond() < deadline) {
            pthread_kill(sleeper.native_handle(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        sleeper.join();
    });
    sigaction(SIGUSR1, &previous, nullptr);
    // The clock steps by one system tick: the last wait may end up to a tick early.
    EXPECT_GE(elapsedMs.load(), 180);
    EXPECT_TRUE(result == 0 || result == 1) << result;
    EXPECT_EQ(out.find("while breaking"), std::string::npos) << out;
}

TEST(Thread_Manager, tableAndTimeouts) {
    setLogLevel(4);
    ThreadManagerInternal* manager = ThreadManagerInternal::instance();
    ASSERT_EQ(manager, ThreadManagerInternal::instance());
    manager->registerMainThread();
    Worker w("TableRow");
    ASSERT_TRUE(w.createThread());
    WAIT_POSTED(w.started);
    std::string timeouts;
    EXPECT_FALSE(manager->getTimeoutThreads(timeouts));
    w.setTimeout(1);
    ASSERT_TRUE(eventually([&] { return manager->getTimeoutThreads(timeouts); }));
    EXPECT_EQ(timeouts, "TableRow(" + std::to_string(w.getThreadID()) + ")");

    std::string out = captured([&] { manager->dumpThreads(); });
    EXPECT_NE(out.find("Threads:\n"), std::string::npos);
    char mainRow[64];
    snprintf(mainRow, sizeof mainRow, "%24s   %8d  %3d  %s\n", "Main",
             CThread::getCurrentThreadID(), 64, "Normal");
    EXPECT_NE(out.find(mainRow), std::string::npos) << out;
    char row[64];
    snprintf(row, sizeof row, "%24s   %8u  %3u  %s\n", "TableRow",
             static_cast<unsigned>(w.getThreadID()), 64u, "Timeout");
    EXPECT_NE(out.find(row), std::string::npos) << out;

    w.setTimeout(0);
    EXPECT_FALSE(manager->getTimeoutThreads(timeouts));
    EXPECT_EQ(timeouts, "");

    // Newest thread first; a thread that ended leaves the table.
    Worker newer("NewerRow");
    ASSERT_TRUE(newer.createThread());
    WAIT_POSTED(newer.started);
    out = captured([&] { manager->dumpThreads(); });
    size_t newerAt = out.find("NewerRow"), olderAt = out.find("TableRow");
    ASSERT_NE(newerAt, std::string::npos) << out;
    ASSERT_NE(olderAt, std::string::npos) << out;
    EXPECT_LT(newerAt, olderAt) << out;
    EXPECT_TRUE(newer.destroyThread());
    out = captured([&] { manager->dumpThreads(); });
    EXPECT_EQ(out.find("NewerRow"), std::string::npos) << out;

    // A deadline that passed is forgotten when the thread starts again.
    w.setTimeout(1);
    ASSERT_TRUE(eventually([&] { return manager->getTimeoutThreads(timeouts); }));
    EXPECT_TRUE(w.destroyThread());
    ASSERT_TRUE(w.createThread());
    WAIT_POSTED(w.started);
    EXPECT_FALSE(manager->getTimeoutThreads(timeouts)) << timeouts;
}

// Without the right to real-time scheduling the thread still runs, with normal scheduling.
namespace {
// Gives up the privilege and the real-time allowance, as an ordinary process has, then starts a
// real-time thread. True when it runs and the fallback was reported.
bool startRealTimeWithoutPrivilege() {
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_RTPRIO, &none);
    struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct data[2] = {};
    syscall(SYS_capget, &header, data);
    data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
    data[CAP_SYS_NICE / 32].permitted &= ~(1u << (CAP_SYS_NICE % 32));
    syscall(SYS_capset, &header, data);
    setLogLevel(4);
    Worker w("realtime", 1, 1, 0);
    std::string out = captured([&] {
        if (w.createThread()) w.started.pend(kWaitMs);
    });
    bool ok = w.looping() &&
              out.find("real-time scheduling refused, thread:realtime runs with normal policy\n") !=
                  std::string::npos;
    w.destroyThread();
    return ok;
}
}  // namespace

// Before any thread registers as the main one, the table's main row shows the id -1.
namespace {
bool mainRowUnregistered() {
    setLogLevel(4);
    std::string out = captured([] { ThreadManagerInternal::instance()->dumpThreads(); });
    char row[64];
    snprintf(row, sizeof row, "%24s   %8d  %3d  %s\n", "Main", -1, 64, "Normal");
    return out.find(row) != std::string::npos;
}
}  // namespace

TEST(Thread_Manager, mainRowBeforeRegistration) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(mainRowUnregistered() ? 0 : 1), testing::ExitedWithCode(0), "");
}

// Without the right to real-time scheduling the thread still runs, with normal scheduling.
TEST(Thread_Create, realTimeRefusedFallsBackToNormal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(startRealTimeWithoutPrivilege() ? 0 : 1), testing::ExitedWithCode(0), "");
}

namespace {
// Notes how its body was set up: the nice value, the kernel name and the scheduling.
class SetUpProbe : public CThread {
public:
    SetUpProbe(const char* name, int priority, int policy) : CThread(name, priority, policy) {}
    ~SetUpProbe() override { destroyThread(); }
    void threadProc() override {
        errno = 0;
        nice = getpriority(PRIO_PROCESS, 0);  // this thread's own value on Linux
        prctl(PR_GET_NAME, kernelName, 0, 0, 0);
        sched_param param{};
        pthread_getschedparam(pthread_self(), &schedPolicy, &param);
        schedPriority = param.sched_priority;
        started.post();
        while (looping()) CThread::sleep(1);
    }
    CSemaphore started{0};
    int nice = 0;
    char kernelName[17] = {};
    int schedPolicy = -1;
    int schedPriority = -1;
};
}  // namespace

// A normal thread's priority 1..127 becomes its nice value (priority x 40 / 128 - 19, capped at
// 19 by the system); the kernel keeps 15 characters of the name, the thread table 31.
TEST(Thread_Body, niceValueAndNames) {
    setLogLevel(4);
    struct Case {
        int priority;
        int nice;
    } cases[] = {{64, 1}, {96, 11}, {100, 12}, {127, 19}};
    for (const Case& c : cases) {
        SetUpProbe t("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij", c.priority, 0);
        std::string start = captured([&] {
            ASSERT_TRUE(t.createThread());
            WAIT_POSTED(t.started);  // the body names itself before it gets here
        });
        EXPECT_EQ(start.find("prctl set thread name failed"), std::string::npos) << start;
        EXPECT_EQ(t.nice, c.nice) << "priority " << c.priority;
        EXPECT_EQ(t.schedPolicy, SCHED_OTHER);
        EXPECT_STREQ(t.kernelName, "ABCDEFGHIJKLMNO");
        std::string out = captured([] { ThreadManagerInternal::instance()->dumpThreads(); });
        char row[96];
        snprintf(row, sizeof row, "%24s   %8u  %3u  %s\n", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde",
                 static_cast<unsigned>(t.getThreadID()), static_cast<unsigned>(c.priority),
                 "Normal");
        EXPECT_NE(out.find(row), std::string::npos) << out;
        EXPECT_TRUE(t.destroyThread());
    }
}

// A real-time thread's priority 1..127 spreads over the system's first-in-first-out range,
// 1 the highest. Only where the process may use real-time scheduling.
TEST(Thread_Body, realTimePriorities) {
    ASSERT_EQ(sched_get_priority_max(SCHED_FIFO), 99);
    ASSERT_EQ(sched_get_priority_min(SCHED_FIFO), 1);
    struct Case {
        int priority;
        int fifo;
    } cases[] = {{1, 99}, {2, 99}, {64, 50}, {126, 2}, {127, 1}};
    for (const Case& c : cases) {
        SetUpProbe t("fifo", c.priority, 1);
        std::string out = captured([&] { ASSERT_TRUE(t.createThread()); });
        WAIT_POSTED(t.started);
        if (t.schedPolicy != SCHED_FIFO) GTEST_SKIP() << "no real-time scheduling here: " << out;
        EXPECT_EQ(t.schedPriority, c.fifo) << "priority " << c.priority;
        EXPECT_TRUE(t.destroyThread());
    }
}
