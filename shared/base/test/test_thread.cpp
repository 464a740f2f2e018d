#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "shared/base/Log.h"
#include "shared/base/Semaphore.h"
#include "shared/base/Thread.h"
#include "shared/base/ThreadManager.h"

#include "shared/base/test/Capture.h"

using kv::test::captured;
using namespace Zorvan::Infra;

namespace {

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
    w.started.pend();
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
    w.started.pend();
    EXPECT_TRUE(w.destroyThread());
    EXPECT_TRUE(w.ended);
}

TEST(Thread_Life, destroyFromTheThreadItself) {
    Worker w("selfstop");
    w.stopMyself = true;
    ASSERT_TRUE(w.createThread());
    w.started.pend();
    while (!w.isThreadOver()) CThread::sleep(1);
    EXPECT_TRUE(w.selfStop);
    EXPECT_TRUE(w.ended);
    std::string out = captured([&] { EXPECT_FALSE(w.cancelThread()); });
    EXPECT_NE(out.find("cancelThread() thread:selfstop not exist!\n"), std::string::npos);
}

TEST(Thread_Life, cancelReturnsAtOnce) {
    Worker w("cancel");
    ASSERT_TRUE(w.createThread());
    w.started.pend();
    EXPECT_TRUE(w.cancelThread());
    while (!w.isThreadOver()) CThread::sleep(1);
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
    ended.started.pend();
    EXPECT_TRUE(ended.cancelThread());
    while (!ended.isThreadOver()) CThread::sleep(1);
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
            if (created) w.started.pend();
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
        while (body.runs == 0) CThread::sleep(1);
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

TEST(Thread_Manager, tableAndTimeouts) {
    setLogLevel(4);
    ThreadManagerInternal* manager = ThreadManagerInternal::instance();
    ASSERT_EQ(manager, ThreadManagerInternal::instance());
    manager->registerMainThread();
    Worker w("TableRow");
    ASSERT_TRUE(w.createThread());
    w.started.pend();
    std::string timeouts;
    EXPECT_FALSE(manager->getTimeoutThreads(timeouts));
    w.setTimeout(1);
    while (!manager->getTimeoutThreads(timeouts)) CThread::sleep(5);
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
        if (w.createThread()) w.started.pend();
    });
    bool ok = w.looping() &&
              out.find("real-time scheduling refused, thread:realtime runs with normal policy\n") !=
                  std::string::npos;
    w.destroyThread();
    return ok;
}
}  // namespace

// Without the right to real-time scheduling the thread still runs, with normal scheduling.
TEST(Thread_Create, realTimeRefusedFallsBackToNormal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(startRealTimeWithoutPrivilege() ? 0 : 1), testing::ExitedWithCode(0), "");
}
