// The process-done thread: one application call per post once a callback is registered, none
// before; teardown while the application's callback runs; the policy semaphore of the
// synchronous entry.
#include <dirent.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "plugins/ids/host/test/HostTest.h"

namespace {

using namespace hosttest;

class Host_ProcessDone : public HostTest {};

// Names of this process's threads.
std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    DIR* d = opendir("/proc/self/task");
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string n;
        std::getline(f, n);
        names.push_back(n);
    }
    closedir(d);
    return names;
}

int countNamed(const std::string& name) {
    int n = 0;
    for (const std::string& t : threadNames()) n += t == name;
    return n;
}

struct Calls {
    std::atomic<int> count{0};
    std::atomic<uint32_t> last{0};
    static void cb(void* user, uint32_t n) {
        auto* self = static_cast<Calls*>(user);
        self->last = n;
        self->count.fetch_add(1);
    }
};

TEST_F(Host_ProcessDone, onePostOneCallAndNoneWithoutCallback) {
    MakeInstance();
    const int before = countNamed("processdone_thr");
    ASSERT_TRUE(m_ai->CreateProcessDoneThread().ok()) << m_log->text();
    EXPECT_TRUE(WaitFor([&] { return countNamed("processdone_thr") == before + 1; }));
    Calls calls;
    zvai_result_cb_t rec{};
    rec.size = 64;
    rec.callback = &Calls::cb;
    rec.user = &calls;
    ASSERT_EQ(0, zvai::RegResultCallBack(&m_handle, &rec));
    for (int i = 0; i < 5; ++i) ASSERT_EQ(0, ZVIVS_SDK_Osa_SemPost(m_ai->processdone_cc_.sem));
    EXPECT_TRUE(WaitFor([&] { return calls.count == 5; }));
    EXPECT_EQ(1u, calls.last.load());
    EXPECT_EQ(5u, m_ai->callback_to_app_.load());
    // Without a callback a post is consumed, nothing called or counted.
    m_ai->result_cb_.callback = nullptr;
    for (int i = 0; i < 3; ++i) ZVIVS_SDK_Osa_SemPost(m_ai->processdone_cc_.sem);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(m_ai->DestroyProcessDoneThread().ok()) << m_log->text();
    EXPECT_EQ(5, calls.count.load());
    EXPECT_EQ(5u, m_ai->callback_to_app_.load());
    EXPECT_TRUE(m_log->Contains("ProcessDone thread delete ok!"));
    EXPECT_EQ(nullptr, m_ai->processdone_cc_.thr_handle);
    EXPECT_TRUE(WaitFor([&] { return countNamed("processdone_thr") == before; }));
    EXPECT_EQ(-1, zvai::RegResultCallBack(&m_handle, nullptr));
}

// Whether this process may give a thread round-robin real-time scheduling.
bool mayUseRoundRobin() {
    bool ok = false;
    std::thread probe([&ok] {
        sched_param p{};
        p.sched_priority = sched_get_priority_min(SCHED_RR);
        ok = pthread_setschedparam(pthread_self(), SCHED_RR, &p) == 0;
    });
    probe.join();
    return ok;
}

TEST_F(Host_ProcessDone, theThreadRunsRoundRobinAtTheMiddlePriority) {
    if (!mayUseRoundRobin()) GTEST_SKIP() << "no right to real-time scheduling here";
    MakeInstance();
    ASSERT_TRUE(m_ai->CreateProcessDoneThread().ok()) << m_log->text();
    static std::atomic<int> policy, priority;
    policy = -1;
    priority = -1;
    zvai_result_cb_t rec{};
    rec.size = 64;
    rec.callback = [](void*, uint32_t) {
        int p = 0;
        sched_param param{};
        pthread_getschedparam(pthread_self(), &p, &param);
        priority = param.sched_priority;
        policy = p;
    };
    ASSERT_EQ(0, zvai::RegResultCallBack(&m_handle, &rec));
    ASSERT_EQ(0, ZVIVS_SDK_Osa_SemPost(m_ai->processdone_cc_.sem));
    EXPECT_TRUE(WaitFor([&] { return policy != -1; }));
    ASSERT_TRUE(m_ai->DestroyProcessDoneThread().ok()) << m_log->text();
    EXPECT_EQ(SCHED_RR, policy.load());
    const int lo = sched_get_priority_min(SCHED_RR), hi = sched_get_priority_max(SCHED_RR);
    EXPECT_EQ(lo + (hi - lo) / 2, priority.load());
}

TEST_F(Host_ProcessDone, teardownWaitsForTheRunningCallback) {
    MakeInstance();
    ASSERT_TRUE(m_ai->CreateProcessDoneThread().ok());
    struct Blocker {
        std::mutex m;
        std::condition_variable cv;
        bool inside = false, release = false, returned = false;
        static void cb(void* user, uint32_t) {
            auto* b = static_cast<Blocker*>(user);
            std::unique_lock<std::mutex> lock(b->m);
            b->inside = true;
            b->cv.notify_all();
            b->cv.wait_for(lock, std::chrono::seconds(5), [&] { return b->release; });
            b->returned = true;
        }
    } blocker;
    zvai_result_cb_t rec{};
    rec.callback = &Blocker::cb;
    rec.user = &blocker;
    zvai::RegResultCallBack(&m_handle, &rec);
    ZVIVS_SDK_Osa_SemPost(m_ai->processdone_cc_.sem);
    {
        std::unique_lock<std::mutex> lock(blocker.m);
        ASSERT_TRUE(
            blocker.cv.wait_for(lock, std::chrono::seconds(3), [&] { return blocker.inside; }));
    }
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        std::lock_guard<std::mutex> lock(blocker.m);
        blocker.release = true;
        blocker.cv.notify_all();
    });
    const auto start = std::chrono::steady_clock::now();
    const zvpipe::Status st = m_ai->DestroyProcessDoneThread();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    {
        std::lock_guard<std::mutex> lock(blocker.m);
        EXPECT_TRUE(blocker.returned);  // teardown came back only after the callback
    }
    releaser.join();
    EXPECT_TRUE(st.ok());
    EXPECT_TRUE(m_log->Contains("wait for processdone_ thread exit and sleep 10 ms"));
    // The wait sleeps 10 ms between looks, so it cannot have looked more often than that allows
    // on any machine; a spinning wait floods the log.
    const std::string text = m_log->text();
    long looks = 0;
    for (size_t at = text.find("wait for processdone_ thread exit"); at != std::string::npos;
         at = text.find("wait for processdone_ thread exit", at + 1))
        ++looks;
    EXPECT_LE(looks, waited / 10 + 1) << waited << " ms";
}

// Posts still pending when the stop is requested are not delivered, and the stop's own post gives
// no call: after teardown the application has had only the call it was inside.
TEST_F(Host_ProcessDone, postsBehindTheStopGiveNoCall) {
    MakeInstance();
    ASSERT_TRUE(m_ai->CreateProcessDoneThread().ok());
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool release = false;
        std::atomic<int> calls{0};
        static void cb(void* user, uint32_t) {
            auto* g = static_cast<Gate*>(user);
            g->calls.fetch_add(1);
            std::unique_lock<std::mutex> lock(g->m);
            g->cv.wait_for(lock, std::chrono::seconds(5), [&] { return g->release; });
        }
    } gate;
    zvai_result_cb_t rec{};
    rec.size = 64;
    rec.callback = &Gate::cb;
    rec.user = &gate;
    ASSERT_EQ(0, zvai::RegResultCallBack(&m_handle, &rec));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(0, ZVIVS_SDK_Osa_SemPost(m_ai->processdone_cc_.sem));
    ASSERT_TRUE(WaitFor([&] { return gate.calls == 1; }));
    zvpipe::Status st;
    std::thread teardown([&] { st = m_ai->DestroyProcessDoneThread(); });
    // The teardown has set the stop flag once it waits for the thread.
    EXPECT_TRUE(WaitFor([&] { return m_log->Contains("wait for processdone_ thread exit"); }));
    {
        std::lock_guard<std::mutex> lock(gate.m);
        gate.release = true;
    }
    gate.cv.notify_all();
    teardown.join();
    EXPECT_TRUE(st.ok()) << st.message();
    EXPECT_EQ(1, gate.calls.load());
    EXPECT_EQ(1u, m_ai->callback_to_app_.load());
}

TEST_F(Host_ProcessDone, instanceDroppedWithItsThreadRunningStopsIt) {
    const int before = countNamed("processdone_thr");
    {
        zvai::ZVAI ai;
        ASSERT_TRUE(ai.InitProcessPolicySem().ok());
        ASSERT_TRUE(ai.CreateProcessDoneThread().ok());
        EXPECT_TRUE(WaitFor([&] { return countNamed("processdone_thr") == before + 1; }));
    }
    EXPECT_TRUE(WaitFor([&] { return countNamed("processdone_thr") == before; }));
    EXPECT_TRUE(m_log->Contains("ProcessDone thread delete ok!"));
}

TEST_F(Host_ProcessDone, teardownWithoutThreadAndThePolicySemaphore) {
    MakeInstance();
    EXPECT_TRUE(m_ai->DestroyProcessDoneThread().ok());
    EXPECT_TRUE(m_log->Contains("processdone_cc_.thr_handle is null!"));
    ASSERT_TRUE(m_ai->InitProcessPolicySem().ok());
    std::thread results([&] {
        for (int i = 0; i < 3; ++i) ZVIVS_SDK_Osa_SemPost(m_ai->policy_sem_);
    });
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0, ZVIVS_SDK_Osa_SemPend(m_ai->policy_sem_, 3000)) << i;
    results.join();
    EXPECT_EQ(-2, ZVIVS_SDK_Osa_SemPend(m_ai->policy_sem_, 20));
    // At most 1024 results wait: posts beyond that are dropped.
    for (int i = 0; i < 1030; ++i) ZVIVS_SDK_Osa_SemPost(m_ai->policy_sem_);
    int pending = 0;
    while (ZVIVS_SDK_Osa_SemPend(m_ai->policy_sem_, 0) == 0 && pending <= 1030) ++pending;
    EXPECT_EQ(1024, pending);
    EXPECT_TRUE(m_ai->DeInitProcessPolicySem().ok());
    EXPECT_EQ(nullptr, m_ai->policy_sem_);
    zvai::ProcessImage(&m_handle);
    EXPECT_TRUE(m_log->Contains("fixme"));
}

}  // namespace
