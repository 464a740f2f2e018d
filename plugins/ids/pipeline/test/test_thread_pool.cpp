#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include <string.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/path/TestRoot.h"
#include "plugins/common/os/zvivs_osa_thr.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/pipeline/AdaptiveMutex.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/ThreadMonitor.h"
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

// Workers waiting for a task; seen so, a worker waits already or holds the queue's lock until it
// does, so nothing scheduled after the look is missed.
int IdleWorkers(ThreadPool& pool) {
    int idle = 0;
    for (int i = 0; i < pool.NumThreads(); ++i) {
        ThreadPool::Worker* w = pool.WorkerAt(i);
        std::lock_guard<std::mutex> lock(w->mutex);
        if (w->state == kWorkerIdle) ++idle;
    }
    return idle;
}

int32_t Counted(ThreadPool& pool, int32_t ThreadPool::Worker::*count) {
    int32_t sum = 0;
    for (int i = 0; i < pool.NumThreads(); ++i) {
        ThreadPool::Worker* w = pool.WorkerAt(i);
        std::lock_guard<std::mutex> lock(w->mutex);
        sum += w->*count;
    }
    return sum;
}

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
    pool.StartWorkers();
    EXPECT_EQ(pool.NumThreads(), 3);
    std::mutex m;
    std::set<std::string> names;
    std::set<int> policies;
    std::atomic<int> done{0};
    for (int i = 0; i < 30; ++i)
        pool.Schedule([&](TaskName& last) {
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
    EXPECT_EQ(pool.WorkerAt(-1), nullptr);
}

// Each worker gives its process and thread ids to its OS-layer thread object, whose console
// lists them.
TEST_F(PipelineThreadPool, WorkersShowTheirIdsInTheThreadConsole) {
    Quiet quiet;
    ThreadPool pool(ThreadOptions(), "zvpipe", 2);
    pool.StartWorkers();
    for (int i = 0; i < 2; ++i) {
        ThreadPool::Worker* w = pool.WorkerAt(i);
        ASSERT_NE(w, nullptr);
        void* thread;
        int32_t pid, tid;
        {
            std::lock_guard<std::mutex> lock(w->mutex);
            thread = w->thread;
            pid = w->pid;
            tid = w->tid;
        }
        ASSERT_NE(thread, nullptr);
        ZVIVS_SDK_DebugPrm prm;
        memset(&prm, 0, sizeof prm);
        prm.cmd = 2;
        testing::internal::CaptureStdout();
        ZVIVS_SDK_Osa_ThrDebug(static_cast<ZVIVS_SDK_Osa_ThrHndl>(thread), &prm);
        const std::string table = testing::internal::GetCapturedStdout();
        char ids[32];
        snprintf(ids, sizeof ids, "|%8d|%8d|", pid, tid);
        EXPECT_NE(table.find(ids), std::string::npos) << ids << "\n" << table;
    }
}

TEST_F(PipelineThreadPool, RealTimePolicyAppliedOrRefused) {
    testing::internal::CaptureStderr();
    std::atomic<int> policy{-1};
    {
        ThreadOptions options;
        options.thread_policy = "SCHED_FIFO";
        options.thread_priority = 10;
        ThreadPool pool(options, "zvpipe", 1);
        pool.StartWorkers();
        pool.Schedule([&](TaskName&) {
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
    // The first task is held until the pool is already being stopped; the releasing thread is
    // joined, so nothing it touches outlives the case.
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::thread release;
    {
        ThreadPool pool(ThreadOptions(), "zvpipe", 0);
        pool.StartWorkers();
        EXPECT_EQ(pool.NumThreads(), 1);
        pool.Schedule([&](TaskName&) {
            opened.wait_for(std::chrono::seconds(10));
            ++ran;
        });
        for (int i = 0; i < 5; ++i) pool.Schedule([&](TaskName&) { ++ran; });
        release = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            open.set_value();
        });
    }
    release.join();
    EXPECT_EQ(ran, 6);
}

// One queue for the whole pool, first in first out: a task a worker schedules waits behind the
// tasks scheduled before it from anywhere.
TEST_F(PipelineThreadPool, TasksRunInTheOrderTheyWereScheduledFromAnyThread) {
    Quiet quiet;
    ThreadPool pool(ThreadOptions(), "zvpipe", 1);
    pool.StartWorkers();
    std::mutex m;
    std::vector<char> order;
    auto note = [&](char c) {
        std::lock_guard<std::mutex> lock(m);
        order.push_back(c);
    };
    std::atomic<bool> started{false}, outside_queued{false};
    pool.Schedule([&](TaskName&) {
        started = true;
        ASSERT_TRUE(WaitFor([&] { return outside_queued.load(); }));
        pool.Schedule([&](TaskName&) { note('c'); });
        pool.Schedule([&](TaskName&) { note('d'); });
        note('a');
    });
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
    pool.Schedule([&](TaskName&) { note('b'); });
    outside_queued = true;
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(m);
        return order.size() == 4;
    }));
    EXPECT_EQ(std::string(order.begin(), order.end()), "abcd");
}

// A task wakes every waiting worker; those that find the queue empty again wait again, each
// counting one more idle spell; every task run is counted once, on the worker that ran it.
TEST_F(PipelineThreadPool, ATaskWakesEveryWaitingWorkerAndEachRunIsCountedOnce) {
    Quiet quiet;
    constexpr int kWorkers = 3;
    ThreadPool pool(ThreadOptions(), "zvpipe", kWorkers);
    pool.StartWorkers();
    ASSERT_TRUE(WaitFor([&] { return IdleWorkers(pool) == kWorkers; }));
    ASSERT_EQ(Counted(pool, &ThreadPool::Worker::idle_cnt), kWorkers);
    std::atomic<int> ran{0};
    pool.Schedule([&](TaskName&) { ++ran; });
    ASSERT_TRUE(WaitFor([&] {
        return ran.load() == 1 && IdleWorkers(pool) == kWorkers &&
               Counted(pool, &ThreadPool::Worker::idle_cnt) >= 2 * kWorkers;
    })) << Counted(pool, &ThreadPool::Worker::idle_cnt)
        << " idle spells";
    EXPECT_EQ(Counted(pool, &ThreadPool::Worker::run_cnt), 1);
    for (int i = 0; i < 20; ++i) pool.Schedule([&](TaskName&) { ++ran; });
    ASSERT_TRUE(WaitFor([&] { return ran.load() == 21 && IdleWorkers(pool) == kWorkers; }));
    EXPECT_EQ(Counted(pool, &ThreadPool::Worker::run_cnt), 21);
}

// Idle workers sleep until a task is scheduled anywhere in the pool; tasks arriving while they
// go to sleep, while they sleep and while they wake, alone or in bursts, from outside and from
// the workers, all run.
TEST_F(PipelineThreadPool, TasksArrivingAcrossIdleSpellsAllRun) {
    Quiet quiet;
    for (int workers : {1, 4}) {
        ThreadPool pool(ThreadOptions(), "zvpipe", workers);
        pool.StartWorkers();
        std::atomic<int> ran{0};
        int expected = 0;
        const int gaps_us[] = {0, 10, 40, 60, 150, 1000};
        for (int round = 0; round < 120; ++round) {
            const int burst = round % 3 == 0 ? 6 : 1;
            for (int i = 0; i < burst; ++i) {
                if (round % 4 == 1) {
                    // A task that schedules a follow-up from a worker.
                    pool.Schedule([&](TaskName&) {
                        pool.Schedule([&](TaskName&) { ++ran; });
                        ++ran;
                    });
                    expected += 2;
                } else {
                    pool.Schedule([&](TaskName&) { ++ran; });
                    ++expected;
                }
            }
            ASSERT_TRUE(WaitFor([&] { return ran.load() == expected; }))
                << workers << " workers, round " << round << ": " << ran.load() << " of "
                << expected;
            std::this_thread::sleep_for(std::chrono::microseconds(gaps_us[round % 6]));
        }
    }
}

// A burst of tasks that each wait until all of them run at once: each needs its own worker, so
// the burst runs only if every task queued while the others work reaches a waiting worker. The
// burst comes from outside and from a worker; with the workers waiting and with them just going
// to wait.
TEST_F(PipelineThreadPool, ABurstThatNeedsEveryWorkerWakesThemAll) {
    Quiet quiet;
    constexpr int kWorkers = 4;
    ThreadPool pool(ThreadOptions(), "zvpipe", kWorkers);
    pool.StartWorkers();
    for (int round = 0; round < 60; ++round) {
        if (round % 2 == 0) {
            ASSERT_TRUE(WaitFor([&] { return IdleWorkers(pool) == kWorkers; }));
        }
        // A task that no worker woke for waits until another task gives its worker back, so
        // the bounds only need to outlast a busy machine's scheduling, not a lost wake-up.
        std::atomic<int> arrived{0}, together{0};
        auto task = [&](TaskName&) {
            ++arrived;
            if (WaitFor([&] { return arrived.load() == kWorkers; }, 30000)) ++together;
        };
        if (round % 2 == 0) {
            for (int i = 0; i < kWorkers; ++i) pool.Schedule(task);
        } else {
            pool.Schedule([&](TaskName& name) {
                for (int i = 1; i < kWorkers; ++i) pool.Schedule(task);
                task(name);
            });
        }
        ASSERT_TRUE(WaitFor([&] { return together.load() == kWorkers; }, 60000))
            << "round " << round << ": " << arrived.load() << " tasks started, " << together.load()
            << " of " << kWorkers << " ran at once";
    }
}

TEST(PipelineAdaptiveMutex, ExcludesUnderContentionAndRefusesTryLockWhileHeld) {
    AdaptiveMutex m;
    // Plain, not atomic: a lost update shows a broken exclusion.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50000; ++i) {
                std::lock_guard<AdaptiveMutex> lock(m);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 200000);
    m.lock();
    std::thread other([&] { EXPECT_FALSE(m.try_lock()); });
    other.join();
    m.unlock();
    EXPECT_TRUE(m.try_lock());
    m.unlock();
}

// A locker that finds the mutex held for long stops spinning and sleeps; the unlock wakes it, and
// every one of several such sleepers gets the mutex in turn.
TEST(PipelineAdaptiveMutex, LockersBlockedForLongSleepAndUnlocksWakeEachOfThem) {
    AdaptiveMutex m;
    m.lock();
    std::atomic<int> got{0};
    std::vector<std::thread> sleepers;
    for (int t = 0; t < 3; ++t)
        sleepers.emplace_back([&] {
            std::lock_guard<AdaptiveMutex> lock(m);
            got.fetch_add(1);
        });
    // Long past their spinning; a slower machine only leaves them spinning longer.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(got.load(), 0);
    m.unlock();
    EXPECT_TRUE(WaitFor([&] { return got.load() == 3; }));
    for (auto& t : sleepers) t.join();
    EXPECT_TRUE(m.try_lock());
    m.unlock();
}

TEST_F(PipelineThreadPool, PinningRecordsEveryId) {
    Quiet quiet;
    ThreadOptions options;
    options.cpu_ids = {0, 2000};
    ThreadPool pool(options, "zvpipe", 1);
    pool.StartWorkers();
    std::atomic<bool> checked{false};
    std::atomic<bool> onCpu0{false};
    pool.Schedule([&](TaskName&) {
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
    pool.StartWorkers();
    EXPECT_FALSE(pool.ThreadAdaptation());  // empty queue
    std::mutex gate;
    std::unique_lock<std::mutex> hold(gate);
    std::atomic<int> ran{0};
    auto blocked = [&](TaskName&) {
        std::lock_guard<std::mutex> wait(gate);
        ++ran;
    };
    pool.Schedule(blocked);
    ThreadPool::Worker* w = pool.WorkerAt(0);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(w->mutex);
        return w->state == kWorkerRunning;
    }));
    {
        // Every worker stuck, but nothing waits in the queue: no worker is wanted.
        std::lock_guard<std::mutex> lock(w->mutex);
        w->task_start_ms = ZVIVS_SDK_Osa_GetCurMsTime32() - 200;
    }
    EXPECT_FALSE(pool.ThreadAdaptation());
    EXPECT_EQ(pool.NumThreads(), 1);
    pool.Schedule(blocked);
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        w->task_start_ms = ZVIVS_SDK_Osa_GetCurMsTime32();
    }
    EXPECT_FALSE(pool.ThreadAdaptation());  // the task started less than 200 ms ago
    // A worker that is not running a task is not stuck, however old its last start.
    for (WorkerState other : {kWorkerDone, kWorkerIdle, kWorkerStart}) {
        {
            std::lock_guard<std::mutex> lock(w->mutex);
            w->state = other;
            w->task_start_ms = ZVIVS_SDK_Osa_GetCurMsTime32() - 1000;
        }
        EXPECT_FALSE(pool.ThreadAdaptation()) << (int)other;
    }
    {
        // Started 200 ms ago (or, should the clock tick meanwhile, a little more): stuck.
        std::lock_guard<std::mutex> lock(w->mutex);
        w->state = kWorkerRunning;
        w->task_start_ms = ZVIVS_SDK_Osa_GetCurMsTime32() - 200;
    }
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
        pool.StartWorkers();
        auto blocked = [&](TaskName&) {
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

namespace {
struct Reports {
    std::mutex m;
    std::vector<std::string> names;
    std::vector<int> consumed;
    std::vector<std::pair<uint32_t, uint32_t>> ids;  // pid, tid
    bool zeroWords = true;  // the reserved word and the bytes after the run time
    int answer = 0;
};
int32_t OnTimeout(void* ctx, ThreadTimeoutInfo* info) {
    Reports* r = static_cast<Reports*>(ctx);
    std::lock_guard<std::mutex> lock(r->m);
    r->names.push_back(info->task_name);
    r->consumed.push_back(info->consumeMs);
    r->ids.emplace_back(info->pid, info->tid);
    if (info->reserved0 != 0) r->zeroWords = false;
    for (uint8_t b : info->reserved)
        if (b != 0) r->zeroWords = false;
    return r->answer;
}
// A registration that sends every report to reports, the reserved bytes zero.
ExceptCb ReportTo(Reports& reports, int32_t periodMs, int32_t timeoutMs) {
    ExceptCb cb;
    memset(&cb, 0, sizeof cb);
    cb.func = OnTimeout;
    cb.cbCtx = &reports;
    cb.period_ms = periodMs;
    cb.timeout_ms = timeoutMs;
    return cb;
}
// Whether the monitor has reported anything to reports yet.
bool Reported(Reports& reports) {
    std::lock_guard<std::mutex> lock(reports.m);
    return !reports.names.empty();
}
// Runs a task of that name on the pool until the monitor has reported to reports, or for at
// most ms; false when the task has not ended within 10 s.
bool RunUntilReported(ThreadPool& pool, const char* name, Reports& reports, int ms) {
    std::atomic<bool> done{false};
    pool.Schedule([&](TaskName& task) {
        task = name;
        WaitFor([&] { return Reported(reports); }, ms);
        done = true;
    });
    return WaitFor([&] { return done.load(); }, 10000);
}
}  // namespace

TEST_F(PipelineThreadPool, MonitorReportsOverdueTasksByName) {
    Reports reports;
    reports.answer = 1;  // a failing answer is logged, not fatal
    int64_t totalMs = 0;
    testing::internal::CaptureStderr();
    {
        ThreadPool pool(ThreadOptions(), "zvpipe", 2);
        pool.StartWorkers();
        ExceptCb cb = ReportTo(reports, 0, 5);  // both act as 10
        ASSERT_EQ(RegisterExceptionCb(&cb), 0);
        std::atomic<bool> shortDone{false}, longDone{false};
        std::atomic<int64_t> longMs{0};
        // A clock well past its start, so that a run time taken from anything but the task's
        // own start shows.
        ASSERT_TRUE(WaitFor([] { return ZVIVS_SDK_Osa_GetCurMsTime32() >= 50; }));
        const auto scheduled = std::chrono::steady_clock::now();
        pool.Schedule([&](TaskName& name) {
            name = "short_task";
            shortDone = true;
        });
        pool.Schedule([&](TaskName& name) {
            name = "long_task";
            const auto start = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            longMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
            longDone = true;
        });
        ASSERT_TRUE(WaitFor([&] { return longDone && shortDone; }));
        totalMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - scheduled)
                      .count();
        // One report per pass, and the passes are a period (10 ms) apart.
        std::lock_guard<std::mutex> lock(reports.m);
        EXPECT_LE(static_cast<int64_t>(reports.names.size()), longMs / 10 + 1);
        // Each report names the worker that ran the task by its process and thread ids.
        std::set<std::pair<uint32_t, uint32_t>> workers;
        for (int i = 0; i < pool.NumThreads(); ++i) {
            ThreadPool::Worker* w = pool.WorkerAt(i);
            std::lock_guard<std::mutex> wl(w->mutex);
            workers.emplace((uint32_t)w->pid, (uint32_t)w->tid);
        }
        for (const auto& id : reports.ids) {
            EXPECT_EQ(1u, workers.count(id)) << id.first << "/" << id.second;
            EXPECT_NE(0u, id.second);
        }
        EXPECT_TRUE(reports.zeroWords);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(internal::MonitorRunning());
    std::lock_guard<std::mutex> lock(reports.m);
    ASSERT_FALSE(reports.names.empty());
    for (size_t i = 0; i < reports.names.size(); ++i) {
        EXPECT_EQ(reports.names[i], "long_task");
        EXPECT_GT(reports.consumed[i], 10);
        EXPECT_LE(reports.consumed[i], totalMs + 2) << "no longer than the task ran";
    }
    EXPECT_NE(log.find("Thread timeout: pid: "), std::string::npos);
    EXPECT_NE(log.find("long_task  timeout threshould:  10"), std::string::npos) << log;
    EXPECT_NE(log.find("exceptCb.func failed!"), std::string::npos);
}

// The monitor looks at no worker before a callback is registered, and forgets the registration
// when the last worker of all pools leaves: the next pool's monitor waits for a new one.
TEST_F(PipelineThreadPool, MonitorWaitsForARegistrationAndForgetsItWithTheLastWorker) {
    Reports reports;
    ExceptCb cb = ReportTo(reports, 10, 10);
    auto reported = [&] { return Reported(reports); };
    // A task that runs well past the time-out, or until the monitor has reported it.
    auto overdue = [&](ThreadPool& pool, int ms) {
        return RunUntilReported(pool, "slow", reports, ms);
    };
    testing::internal::CaptureStderr();
    {
        ThreadPool pool(ThreadOptions(), "zvpipe", 1);
        pool.StartWorkers();
        EXPECT_TRUE(internal::MonitorRunning());
        ASSERT_TRUE(overdue(pool, 100));
        EXPECT_FALSE(reported()) << "no registration yet";
        ASSERT_EQ(RegisterExceptionCb(&cb), 0);
        ASSERT_TRUE(overdue(pool, 5000));
        EXPECT_TRUE(reported());
    }
    EXPECT_FALSE(internal::MonitorRunning());
    {
        std::lock_guard<std::mutex> lock(reports.m);
        reports.names.clear();
    }
    {
        ThreadPool pool(ThreadOptions(), "zvpipe", 1);
        pool.StartWorkers();
        ASSERT_TRUE(overdue(pool, 100));
        EXPECT_FALSE(reported()) << "the registration was forgotten";
    }
    testing::internal::GetCapturedStderr();
}

// Threads of this process named as the monitor.
int MonitorThreads() {
    int n = 0;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return -1;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(in, name);
        if (name == "TskMonitor") ++n;
    }
    closedir(dir);
    return n;
}

// Every pool shares the one monitor: a second pool starts none of its own, and a pool that goes
// while another still has workers leaves the monitor and its registration to that one.
TEST_F(PipelineThreadPool, OneMonitorServesEveryPoolUntilTheLastWorkerLeaves) {
    Reports reports;
    ExceptCb cb = ReportTo(reports, 10, 10);
    auto reported = [&] { return Reported(reports); };
    Quiet quiet;
    ThreadPool kept(ThreadOptions(), "zvpipe", 1);
    kept.StartWorkers();
    ASSERT_TRUE(WaitFor([] { return MonitorThreads() == 1; }));
    {
        ThreadPool gone(ThreadOptions(), "zvpipe2", 2);
        gone.StartWorkers();
        ASSERT_EQ(RegisterExceptionCb(&cb), 0);
    }
    EXPECT_TRUE(internal::MonitorRunning());
    ASSERT_TRUE(RunUntilReported(kept, "kept_task", reports, 5000));
    EXPECT_TRUE(reported()) << "the registration outlives the pool that went";
    EXPECT_EQ(1, MonitorThreads());
}

// A registration made while no pool runs is kept for the next monitor, which then looks at the
// workers at once.
TEST_F(PipelineThreadPool, ARegistrationBeforeAnyPoolServesTheNextMonitor) {
    ASSERT_FALSE(internal::MonitorRunning());
    Reports reports;
    ExceptCb cb = ReportTo(reports, 10, 10);
    ASSERT_EQ(RegisterExceptionCb(&cb), 0);
    Quiet quiet;
    {
        ThreadPool pool(ThreadOptions(), "zvpipe", 1);
        pool.StartWorkers();
        ASSERT_TRUE(RunUntilReported(pool, "early", reports, 5000));
    }
    std::lock_guard<std::mutex> lock(reports.m);
    ASSERT_FALSE(reports.names.empty());
    EXPECT_EQ("early", reports.names[0]);
}

// The footer's average is the workers' use ratios summed and divided by their number; a periodic
// print starts a new epoch for every worker, a console print does not. The epochs are set hours
// back, so the ratios do not move with the clock.
TEST_F(PipelineThreadPool, AverageUseRatioAndTheEpochsAPrintRestarts) {
    kv::test::ScopedCameraRoot root;
    Quiet quiet;
    ThreadPool pool(ThreadOptions(), "zvpipe", 2);
    pool.StartWorkers();
    ASSERT_TRUE(WaitFor([&] { return IdleWorkers(pool) == 2; }));
    const uint32_t back = 4000000;  // about 67 minutes
    auto setEpochs = [&] {
        const uint32_t now = ZVIVS_SDK_Osa_GetCurMsTime32();
        for (int i = 0; i < 2; ++i) {
            ThreadPool::Worker* w = pool.WorkerAt(i);
            std::lock_guard<std::mutex> lock(w->mutex);
            w->epoch_start_ms = now - back;
            w->busy_ms = i == 0 ? 2020000 : 0;  // 50 % (50.5 at most), and 0 %
        }
        return now - back;
    };
    const uint32_t start = setEpochs();
    const std::string table = pool.PrintStatistics("", 0);
    EXPECT_NE(table.find(" thread num: 2, epoch: 0 s, thread average use ratio: 25\n"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("| 50 "), std::string::npos) << table;
    for (int i = 0; i < 2; ++i) {
        ThreadPool::Worker* w = pool.WorkerAt(i);
        std::lock_guard<std::mutex> lock(w->mutex);
        EXPECT_EQ(start, w->epoch_start_ms) << "a console print keeps the epoch";
    }
    // A periodic print after a task: every worker's epoch starts again with nothing busy.
    const char* on[] = {"thread_use_en", "1", "epochs.txt"};
    ASSERT_TRUE(pool.Debug(3, on).ok());
    setEpochs();
    const std::string file = root.path() + "/app/epochs.txt";
    std::atomic<int> ran{0};
    ASSERT_TRUE(WaitFor(
        [&] {
            pool.Schedule([&](TaskName&) { ++ran; });
            std::ifstream in(file);
            std::stringstream text;
            text << in.rdbuf();
            return text.str().find(" thread num: 2, epoch: 1 s") != std::string::npos;
        },
        5000));
    ASSERT_TRUE(WaitFor([&] { return IdleWorkers(pool) == 2; }));
    const uint32_t now = ZVIVS_SDK_Osa_GetCurMsTime32();
    for (int i = 0; i < 2; ++i) {
        ThreadPool::Worker* w = pool.WorkerAt(i);
        std::lock_guard<std::mutex> lock(w->mutex);
        EXPECT_LT(now - w->epoch_start_ms, back / 2) << i;
        EXPECT_LT(w->busy_ms, 2020000u) << i;
    }
}

TEST_F(PipelineThreadPool, PeriodicStatisticsPrintAfterATaskOnceTheIntervalPassed) {
    kv::test::ScopedCameraRoot root;
    Quiet quiet;
    ThreadPool pool(ThreadOptions(), "zvpipe", 1);
    pool.StartWorkers();
    const char* on[] = {"thread_use_en", "1", "periodic.txt"};
    ASSERT_TRUE(pool.Debug(3, on).ok());
    const std::string file = root.path() + "/app/periodic.txt";
    auto printed = [&] {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    std::atomic<int> ran{0};
    auto task = [&](TaskName& name) {
        name = "tick";
        ++ran;
    };
    // Before the interval has passed nothing is printed: the one worker checks after each task,
    // so the first task's check is over once the second one runs.
    const char* hour[] = {"thread_use_en", "3600", "periodic.txt"};
    ASSERT_TRUE(pool.Debug(3, hour).ok());
    pool.Schedule(task);
    pool.Schedule(task);
    ASSERT_TRUE(WaitFor([&] { return ran.load() == 2; }));
    EXPECT_EQ(printed().find("thread num:"), std::string::npos);
    ASSERT_TRUE(pool.Debug(3, on).ok());
    // Once the interval has passed, the next task prints the table with the interval as its epoch.
    ASSERT_TRUE(WaitFor(
        [&] {
            pool.Schedule(task);
            return printed().find(" thread num: 1, epoch: 1 s") != std::string::npos;
        },
        5000));
    EXPECT_NE(printed().find("| tick"), std::string::npos);
}

TEST_F(PipelineThreadPool, ConsoleStatistics) {
    kv::test::ScopedCameraRoot root;
    testing::internal::CaptureStderr();
    ThreadPool pool(ThreadOptions(), "zvpipe", 2);
    pool.StartWorkers();
    std::atomic<int> ran{0};
    pool.Schedule([&](TaskName& name) {
        name = "decode";
        ++ran;
    });
    ASSERT_TRUE(WaitFor([&] { return ran == 1; }));
    const char* print[] = {"thread", "stats.txt", "0"};
    EXPECT_TRUE(pool.Debug(3, print).ok());
    // Every way out of the dump directory is refused.
    const char* escapes[] = {"../../etc/x", "..", "logs/../../x", "logs/.."};
    for (const char* name : escapes) {
        const char* outside[] = {"thread", name};
        EXPECT_TRUE(pool.Debug(2, outside).ok());
    }
    const char* absolute[] = {"thread_use_en", "1", "/tmp/x"};
    EXPECT_TRUE(pool.Debug(3, absolute).ok());
    const char* bad[] = {"nonsense"};
    EXPECT_TRUE(pool.Debug(1, bad).ok());
    const char* all[] = {"all"};
    EXPECT_TRUE(pool.Debug(1, all).ok());
    EXPECT_TRUE(pool.Debug(0, nullptr).ok());
    const std::string log = testing::internal::GetCapturedStderr();
    std::ifstream in(root.path() + "/app/stats.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("thread pool name: zvpipe size:2"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("| decode"), std::string::npos);
    EXPECT_NE(text.str().find(" thread num: 2, epoch: 0 s, thread average use ratio: "),
              std::string::npos);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n') > 0, true);
    for (const char* name : escapes)
        EXPECT_NE(log.find(std::string("refused file outside the dump directory: ") + name + "\n"),
                  std::string::npos)
            << name;
    EXPECT_NE(log.find("refused file outside the dump directory: /tmp/x"), std::string::npos);
    EXPECT_NE(log.find("ThreadPool Debug invalid argv: nonsense"), std::string::npos);
    EXPECT_NE(log.find("ThreadPool Debug invalid argc or argv!"), std::string::npos);
    EXPECT_EQ(ThreadPool::UseRatio(5, 100, 100), 100u);
    EXPECT_EQ(ThreadPool::UseRatio(50, 0, 200), 25u);
}

// The console's size limit (in kilobytes) keeps the table file within it, where no limit appends;
// "thread_use_en" without further words switches the periodic print off again.
// Each row shows its worker's own fields, column by column.
TEST_F(PipelineThreadPool, BusyTimeAddsUpOverTasks) {
    Quiet quiet;
    ThreadPool pool(ThreadOptions(), "zvpipe", 1);
    pool.StartWorkers();
    ASSERT_TRUE(WaitFor([&] { return IdleWorkers(pool) == 1; }));
    ThreadPool::Worker* w = pool.WorkerAt(0);
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        w->epoch_start_ms = ZVIVS_SDK_Osa_GetCurMsTime32() - 10000;
    }
    // Each task moves its own start 100 ms back, so each counts at least 100 ms busy.
    std::atomic<int> ran{0};
    auto task = [&](TaskName&) {
        {
            std::lock_guard<std::mutex> lock(w->mutex);
            w->task_start_ms -= 100;
        }
        ++ran;
    };
    pool.Schedule(task);
    ASSERT_TRUE(WaitFor([&] { return ran == 1 && IdleWorkers(pool) == 1; }));
    pool.Schedule(task);
    ASSERT_TRUE(WaitFor([&] { return ran == 2 && IdleWorkers(pool) == 1; }));
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        EXPECT_GE(w->busy_ms, 200u);
    }
    // Switching the statistics restarts every epoch with no busy time.
    const char* restart[] = {"thread_use_en"};
    ASSERT_TRUE(pool.Debug(1, restart).ok());
    std::lock_guard<std::mutex> lock(w->mutex);
    EXPECT_EQ(w->busy_ms, 0u);
}

TEST_F(PipelineThreadPool, StatisticsRowsShowEachWorkersFields) {
    Quiet quiet;
    ThreadPool pool(ThreadOptions(), "zvpipe", 1);
    pool.StartWorkers();
    ASSERT_TRUE(WaitFor([&] { return IdleWorkers(pool) == 1; }));
    std::atomic<int> ran{0};
    pool.Schedule([&](TaskName& name) {
        name = "row_task";
        ++ran;
    });
    ASSERT_TRUE(WaitFor([&] { return ran == 1 && IdleWorkers(pool) == 1; }));
    ThreadPool::Worker* w = pool.WorkerAt(0);
    std::vector<std::string> expected;
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        ASSERT_EQ(w->run_cnt, 1);
        ASSERT_GE(w->idle_cnt, 2);  // before the task and after it
        expected = {"0",
                    std::to_string(w->pid),
                    std::to_string(w->tid),
                    std::to_string((int)kWorkerIdle),
                    "1",
                    std::to_string(w->idle_cnt),
                    "",  // the use ratio moves with the clock
                    "-1",
                    "row_task"};
    }
    const std::string table = pool.PrintStatistics("", 0);
    std::string row;
    std::istringstream lines(table);
    for (std::string l; std::getline(lines, l);)
        if (l.find("row_task") != std::string::npos) row = l;
    ASSERT_FALSE(row.empty()) << table;
    std::vector<std::string> cells;
    std::istringstream parts(row);
    std::getline(parts, row, '|');  // before the first bar
    for (std::string c; std::getline(parts, c, '|');) {
        const size_t a = c.find_first_not_of(' '), b = c.find_last_not_of(' ');
        cells.push_back(a == std::string::npos ? "" : c.substr(a, b - a + 1));
    }
    ASSERT_GE(cells.size(), expected.size()) << table;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].empty()) continue;
        EXPECT_EQ(cells[i], expected[i]) << "column " << i << "\n" << table;
    }
}

TEST_F(PipelineThreadPool, PeriodicPrintKeepsTheFileWithinItsLimit) {
    kv::test::ScopedCameraRoot root;
    Quiet quiet;
    ThreadPool pool(ThreadOptions(), "zvpipe", 1);
    pool.StartWorkers();
    const std::string file = root.path() + "/app/limited_periodic.txt";
    auto printed = [&] {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    std::atomic<int> ran{0};
    auto task = [&](TaskName& name) {
        name = "tick";
        ++ran;
    };
    // The fourth word is the limit in kilobytes: two tables do not fit in 1 KB.
    const char* on[] = {"thread_use_en", "1", "limited_periodic.txt", "1"};
    ASSERT_TRUE(pool.Debug(4, on).ok());
    ASSERT_TRUE(WaitFor(
        [&] {
            pool.Schedule(task);
            return printed().find(" thread num: 1") != std::string::npos;
        },
        5000));
    const std::string first = printed();
    ASSERT_GT(first.size(), 512u);
    // The next periodic print starts the file again instead of appending to it.
    ASSERT_TRUE(WaitFor(
        [&] {
            pool.Schedule(task);
            const std::string now = printed();
            return now != first && now.find(" thread num: 1") != std::string::npos;
        },
        5000));
    const std::string second = printed();
    EXPECT_LE(second.size(), 1024u);
    EXPECT_EQ(second.find("thread pool name:"), second.rfind("thread pool name:")) << second;
}

TEST_F(PipelineThreadPool, ConsoleTableLimitAndPeriodicPrintSwitchedOff) {
    kv::test::ScopedCameraRoot root;
    Quiet quiet;
    ThreadPool pool(ThreadOptions(), "zvpipe", 1);
    pool.StartWorkers();
    auto read = [&](const char* name) {
        std::ifstream in(root.path() + "/app/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    auto tables = [](const std::string& text) {
        size_t n = 0;
        for (size_t at = text.find("thread pool name: zvpipe size:1"); at != std::string::npos;
             at = text.find("thread pool name: zvpipe size:1", at + 1))
            ++n;
        return n;
    };
    const char* limited[] = {"thread_use_print", "limited.txt", "1"};
    const char* open[] = {"thread", "open.txt"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(pool.Debug(3, limited).ok());
        ASSERT_TRUE(pool.Debug(2, open).ok());
    }
    const std::string one = read("limited.txt");
    ASSERT_GT(one.size(), 512u) << "two tables must not fit in 1 KB";
    EXPECT_EQ(tables(one), 1u) << one;
    EXPECT_LE(one.size(), 1024u);
    EXPECT_EQ(tables(read("open.txt")), 2u);
    // The columns, in order, on one header line.
    const std::string header =
        one.substr(one.find("| id"), one.find('\n', one.find("| id")) - one.find("| id"));
    size_t at = 0;
    for (const char* column : {"id", "pid", "tid", "state", "run_cnt", "idle_cnt", "use_ratio",
                               "cpu_set", "last_task_name"}) {
        const size_t next = header.find(std::string(" ") + column + " ", at);
        ASSERT_NE(next, std::string::npos) << column << " in " << header;
        at = next + 1;
    }

    const char* on[] = {"thread_use_en", "7", "periodic.txt"};
    ASSERT_TRUE(pool.Debug(3, on).ok());
    const char* check[] = {"thread", "check.txt"};
    ASSERT_TRUE(pool.Debug(2, check).ok());
    EXPECT_NE(read("check.txt").find(", epoch: 7 s,"), std::string::npos);
    const char* off[] = {"thread_use_en"};
    ASSERT_TRUE(pool.Debug(1, off).ok());
    ASSERT_TRUE(pool.Debug(2, check).ok());
    EXPECT_NE(read("check.txt").find(", epoch: 0 s,"), std::string::npos) << read("check.txt");
    // A null argument is a missing one: its default.
    ASSERT_TRUE(pool.Debug(3, on).ok());
    const char* null_interval[] = {"thread_use_en", nullptr};
    ASSERT_TRUE(pool.Debug(2, null_interval).ok());
    const char* recheck[] = {"thread", "recheck.txt"};
    ASSERT_TRUE(pool.Debug(2, recheck).ok());
    EXPECT_NE(read("recheck.txt").find(", epoch: 0 s,"), std::string::npos) << read("recheck.txt");
    // So is a word that is not a number: periodic printing stays off.
    ASSERT_TRUE(pool.Debug(3, on).ok());
    const char* word_interval[] = {"thread_use_en", "often"};
    ASSERT_TRUE(pool.Debug(2, word_interval).ok());
    const char* third[] = {"thread", "third.txt"};
    ASSERT_TRUE(pool.Debug(2, third).ok());
    EXPECT_NE(read("third.txt").find(", epoch: 0 s,"), std::string::npos) << read("third.txt");
}
