#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/ThreadPool.h"

using namespace zvpipe;

namespace {
// Waits for a condition with a time-out.
template <typename F>
bool WaitFor(F done, int ms = 5000) {
    for (int i = 0; i < ms / 2; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// The OS layer the workers are made by is started by the plug-in's init; here by each case.
class PipelineThreadPool : public testing::Test {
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

struct Quiet {
    Quiet() { testing::internal::CaptureStderr(); }
    ~Quiet() { testing::internal::GetCapturedStderr(); }
};
}  // namespace

TEST(PipelineThreadPoolNames, PolicyWordsAndNames) {
    EXPECT_EQ(ThreadPolicyIndex("SCHED_OTHER"), 1u);
    EXPECT_EQ(ThreadPolicyIndex("SCHED_FIFO"), 3u);
    for (const char* rr : {"SCHED_RR", "DEFAULT", "", "whatever"})
        EXPECT_EQ(ThreadPolicyIndex(rr), 2u) << rr;
    EXPECT_EQ(WorkerThreadName("zvpipe", 4321), "zvpipe/4321");
    EXPECT_EQ(WorkerThreadName("zvpipe_decoder_long", 4321), "zvpipe_decoder_");
}

TEST_F(PipelineThreadPool, ThreeNamedWorkersRunTasks) {
    Quiet quiet;
    ThreadOptions options;
    options.thread_policy = "SCHED_OTHER";
    ThreadPool pool(options, "zvpipe", 3);
    ASSERT_TRUE(pool.StartWorkers());
    EXPECT_EQ(pool.NumThreads(), 3);
    std::mutex m;
    std::set<std::string> names;
    std::set<int> policies;
    std::atomic<int> done{0};
    for (int i = 0; i < 30; ++i)
        pool.Schedule([&](std::string& last) {
            char name[16] = {0};
            pthread_getname_np(pthread_self(), name, sizeof name);
            int policy = 0;
            sched_param param;
            pthread_getschedparam(pthread_self(), &policy, &param);
            last = "job";
            std::lock_guard<std::mutex> lock(m);
            names.insert(name);
            policies.insert(policy);
            ++done;
        });
    ASSERT_TRUE(WaitFor([&] { return done == 30; }));
    for (int i = 0; i < 3; ++i) {
        ThreadPool::Worker* w = pool.WorkerAt(i);
        ASSERT_NE(w, nullptr);
        std::lock_guard<std::mutex> lock(w->mutex);
        EXPECT_EQ(w->thread_name, WorkerThreadName("zvpipe", w->tid));
        EXPECT_LE(w->thread_name.size(), 15u);
        EXPECT_EQ(w->cpu_set, std::set<int32_t>{-1});
        EXPECT_EQ(access(("/proc/self/task/" + std::to_string(w->tid)).c_str(), F_OK), 0);
    }
    std::lock_guard<std::mutex> lock(m);
    for (const std::string& n : names) EXPECT_EQ(n.rfind("zvpipe/", 0), 0u) << n;
    EXPECT_EQ(policies, std::set<int>{SCHED_OTHER});
    EXPECT_EQ(pool.WorkerAt(3), nullptr);
}

TEST_F(PipelineThreadPool, RealTimePolicyAppliedOrRefused) {
    testing::internal::CaptureStderr();
    std::atomic<int> policy{-1};
    {
        ThreadOptions options;
        options.thread_policy = "SCHED_FIFO";
        options.thread_priority = 10;
        ThreadPool pool(options, "zvpipe", 1);
        ASSERT_TRUE(pool.StartWorkers());
        pool.Schedule([&](std::string&) {
            int p = 0;
            sched_param param;
            pthread_getschedparam(pthread_self(), &p, &param);
            policy = p;
        });
        ASSERT_TRUE(WaitFor([&] { return policy != -1; }));
    }
    const std::string log = testing::internal::GetCapturedStderr();
    if (geteuid() == 0 && policy == SCHED_FIFO) {
        SUCCEED();
    } else {
        // Without the right to real-time scheduling the worker runs time-shared, and says so.
        EXPECT_EQ(policy, SCHED_OTHER);
        EXPECT_NE(log.find("falls back to the default scheduling policy"), std::string::npos)
            << log;
    }
}

TEST_F(PipelineThreadPool, ZeroWorkersMeansOneAndQueuedTasksRunBeforeStop) {
    Quiet quiet;
    std::atomic<int> ran{0};
    std::mutex gate;
    std::unique_lock<std::mutex> hold(gate);
    {
        ThreadPool pool(ThreadOptions(), "zvpipe", 0);
        ASSERT_TRUE(pool.StartWorkers());
        EXPECT_EQ(pool.NumThreads(), 1);
        pool.Schedule([&](std::string&) {
            std::lock_guard<std::mutex> wait(gate);
            ++ran;
        });
        for (int i = 0; i < 5; ++i) pool.Schedule([&](std::string&) { ++ran; });
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            hold.unlock();
        });
        release.detach();
    }
    EXPECT_EQ(ran, 6);
}

TEST_F(PipelineThreadPool, PinningRecordsEveryId) {
    Quiet quiet;
    ThreadOptions options;
    options.cpu_ids = {0, 2000};
    ThreadPool pool(options, "zvpipe", 1);
    ASSERT_TRUE(pool.StartWorkers());
    std::atomic<bool> checked{false};
    std::atomic<bool> onCpu0{false};
    pool.Schedule([&](std::string&) {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        pthread_getaffinity_np(pthread_self(), sizeof mask, &mask);
        onCpu0 = CPU_ISSET(0, &mask) && CPU_COUNT(&mask) == 1;
        checked = true;
    });
    ASSERT_TRUE(WaitFor([&] { return checked.load(); }));
    EXPECT_TRUE(onCpu0);
    ThreadPool::Worker* w = pool.WorkerAt(0);
    std::lock_guard<std::mutex> lock(w->mutex);
    EXPECT_EQ(w->cpu_set, (std::set<int32_t>{0, 2000}));
}

TEST_F(PipelineThreadPool, SelfAdaptionAddsOneWorkerWhenAllAreStuck) {
    Quiet quiet;
    ThreadPool pool(ThreadOptions(), "zvpipe", 1);
    ASSERT_TRUE(pool.StartWorkers());
    EXPECT_FALSE(pool.ThreadAdaptation());  // empty queue
    std::mutex gate;
    std::unique_lock<std::mutex> hold(gate);
    std::atomic<int> ran{0};
    auto blocked = [&](std::string&) {
        std::lock_guard<std::mutex> wait(gate);
        ++ran;
    };
    pool.Schedule(blocked);
    pool.Schedule(blocked);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(pool.WorkerAt(0)->mutex);
        return pool.WorkerAt(0)->state == kWorkerRunning;
    }));
    EXPECT_FALSE(pool.ThreadAdaptation());  // the task started less than 200 ms ago
    std::this_thread::sleep_for(std::chrono::milliseconds(210));
    EXPECT_TRUE(pool.ThreadAdaptation());
    EXPECT_EQ(pool.NumThreads(), 2);
    hold.unlock();
    ASSERT_TRUE(WaitFor([&] { return ran == 2; }));
}

TEST_F(PipelineThreadPool, SelfAdaptionTimerGrowsAStuckPool) {
    Quiet quiet;
    ThreadOptions options;
    options.self_adaption = 1;
    std::mutex gate;
    std::unique_lock<std::mutex> hold(gate);
    std::atomic<int> ran{0};
    {
        ThreadPool pool(options, "zvpipe", 1);
        ASSERT_TRUE(pool.StartWorkers());
        auto blocked = [&](std::string&) {
            std::lock_guard<std::mutex> wait(gate);
            ++ran;
        };
        pool.Schedule(blocked);
        pool.Schedule(blocked);
        ASSERT_TRUE(WaitFor([&] { return pool.NumThreads() == 2; }, 4000));
        hold.unlock();
        ASSERT_TRUE(WaitFor([&] { return ran == 2; }));
    }
}
