// Background tasks of the application, parallel task runs with their time limit, operator
// control and the teardown steps, the category check.
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ids/host/HostUtils.h"
#include "plugins/ids/host/test/HostTest.h"

namespace {

using namespace hosttest;

class Host_Tasks : public HostTest {};

// Without a known processor count (0 or -1) the cap is that of one processor.
TEST(Host_TaskCounts, parallelWorkerCountTable) {
    struct Case {
        size_t n;
        long cpus;
        int workers;
    } cases[] = {{3, 4, 3}, {20, 4, 8}, {8, 4, 8}, {7, 4, 7}, {9, 4, 8},
                 {0, 4, 0}, {1, 1, 1},  {5, 1, 2}, {5, 0, 2}, {5, -1, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(c.workers, zvai::ZVAI::ParallelWorkerCount(c.n, c.cpus)) << c.n << "/" << c.cpus;
}

TEST(Host_TaskCounts, algCategoryTable) {
    struct Case {
        uint32_t category;
        const char* text;
    } cases[] = {{1, "null"}, {52, "null"}, {27, "null"},
                 {0, "0"},    {53, "53"},   {4294967295u, "-1"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.text, zvai::ZVAI::CheckAlgCategory(c.category)) << c.category;
}

TEST_F(Host_Tasks, parallelRunCompletesEveryTask) {
    MakeInstance();
    EXPECT_EQ(0, m_ai->ParallelTaskRun({}));
    std::atomic<int> ran{0};
    std::vector<zvai::ThreadPool::Task> tasks(5, [&](std::string&) { ran.fetch_add(1); });
    EXPECT_EQ(0, m_ai->ParallelTaskRun(tasks));
    EXPECT_EQ(5, ran.load());
    tasks.resize(1);  // a batch of one runs as well
    EXPECT_EQ(0, m_ai->ParallelTaskRun(tasks));
    EXPECT_EQ(6, ran.load());
}

TEST_F(Host_Tasks, parallelRunOverTheLimitDropsTasksNotStarted) {
    MakeInstance();
    m_ai->parallel_limit_ms_ = 150;
    const int workers = zvai::ZVAI::ParallelWorkerCount(1000, sysconf(_SC_NPROCESSORS_ONLN));
    std::atomic<int> started{0}, finished{0};
    std::vector<zvai::ThreadPool::Task> tasks(static_cast<size_t>(workers) + 3, [&](std::string&) {
        started.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        finished.fetch_add(1);
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, m_ai->ParallelTaskRun(tasks));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    EXPECT_TRUE(m_log->Contains("Parraller Task run timeout please check!!"));
    // At most one task per worker started before the limit; the ones queued behind never ran,
    // the running ones were waited for.
    EXPECT_GE(started.load(), 1);
    EXPECT_LE(started.load(), workers);
    EXPECT_EQ(started.load(), finished.load());
    EXPECT_GE(ms, 390);
}

struct Job {
    std::mutex m;
    std::condition_variable cv;
    int entered = 0, runs = 0, dones = 0;
    bool done_before_run = false;  // a done call came before its task had run
    bool gate = true;              // tasks wait here while it is closed
    std::string done_name;
    static int32_t run(void* user) {
        auto* j = static_cast<Job*>(user);
        std::unique_lock<std::mutex> lock(j->m);
        ++j->entered;
        j->cv.notify_all();
        j->cv.wait_for(lock, std::chrono::seconds(5), [&] { return j->gate; });
        ++j->runs;
        j->cv.notify_all();
        return 0;
    }
    static void done(void* user, const char* name) {
        auto* j = static_cast<Job*>(user);
        std::lock_guard<std::mutex> lock(j->m);
        ++j->dones;
        if (j->dones > j->runs) j->done_before_run = true;
        j->done_name = name;
        j->cv.notify_all();
    }
    bool waitRuns(int n, int ms = 3000) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(ms),
                           [&] { return runs >= n && dones >= n; });
    }
};

// Allocations so far of the instance memory pools.
uint32_t instanceAllocations() {
    ZVIVS_SDK_Utils_MemStat stats[64];
    uint32_t count = 64;
    uint32_t sum = 0;
    if (ZVIVS_SDK_Utils_Mem_GetDebugStats(stats, &count) != 0) return sum;
    for (uint32_t i = 0; i < count && i < 64; ++i)
        if (stats[i].name && std::string(stats[i].name) == "ZVAI_mem") sum += stats[i].allocCnt;
    return sum;
}

TEST_F(Host_Tasks, backgroundTasksRunOnceAndAreReleased) {
    MakeInstance();
    ASSERT_TRUE(m_ai->InitMemPool().ok());
    Job job;
    zvai_async_task_func_info_t named{0, "job_a", &Job::run, &Job::done, &job};
    const uint32_t first = instanceAllocations();
    ASSERT_EQ(0, zvai::AsyncProcessTaskFunc(&m_handle, &named));
    EXPECT_EQ(first + 2, instanceAllocations());  // the record and the copy of the name
    ASSERT_TRUE(job.waitRuns(1));
    EXPECT_EQ("job_a", job.done_name);
    EXPECT_FALSE(job.done_before_run);  // the done function follows the task
    // The task leaves its name with the worker, which reports the task under it.
    EXPECT_TRUE(WaitFor([&] { return m_log->Contains("Task name :  job_a process done!"); }))
        << m_log->text();
    // A task without a name gets the default name, copied into the instance's memory as well.
    const uint32_t before = instanceAllocations();
    zvai_async_task_func_info_t anonymous{0, nullptr, &Job::run, &Job::done, &job};
    ASSERT_EQ(0, zvai::AsyncProcessTaskFunc(&m_handle, &anonymous));
    EXPECT_EQ(before + 2, instanceAllocations());
    ASSERT_TRUE(job.waitRuns(2));
    EXPECT_EQ("No_Name_Func", job.done_name);
    EXPECT_TRUE(m_log->Contains("Create async_thread_pool success!"));
    EXPECT_TRUE(m_log->Contains("task_name :  No_Name_Func  start!"));
    EXPECT_TRUE(WaitFor([&] { return m_log->Contains("zvai_async_task_func_info_t RELEASE"); }));
    zvai_async_task_func_info_t no_func{0, "x", nullptr, nullptr, nullptr};
    EXPECT_EQ(-1, zvai::AsyncProcessTaskFunc(&m_handle, &no_func));
    EXPECT_EQ(-1, zvai::AsyncProcessTaskFunc(&m_handle, nullptr));
    EXPECT_TRUE(m_log->Contains("zvai_async_task_func_info_t or  task_func is null pls check!!"));
    EXPECT_EQ(-1, zvai::AsyncProcessTaskFunc(nullptr, &named));
    // The business operator reaches the same pool through its context.
    m_business->SetContext(&m_handle);
    EXPECT_EQ(&m_handle, m_business->GetContext());
    EXPECT_EQ(0, m_business->CallContext(&named));
    EXPECT_EQ(-1, m_business->CallContext(&no_func));  // the entry's answer, unchanged
    ASSERT_TRUE(job.waitRuns(3));
    // Once the tasks are stopped, a new one is answered 0 and never runs.
    m_ai->StopAsyncProcessTaskFunc();
    const uint32_t stopped = instanceAllocations();
    EXPECT_EQ(0, zvai::AsyncProcessTaskFunc(&m_handle, &named));
    EXPECT_EQ(stopped, instanceAllocations());  // not even copied
    EXPECT_FALSE(job.waitRuns(4, 500));
}

TEST_F(Host_Tasks, stopWaitsForRunningTasksAndDropsQueuedOnes) {
    MakeInstance();
    ASSERT_TRUE(m_ai->InitMemPool().ok());
    Job job;
    job.gate = false;
    zvai_async_task_func_info_t t{0, "gated", &Job::run, &Job::done, &job};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(0, m_ai->AsyncProcessTaskFunc(&t));  // two run, one queued
    {
        std::unique_lock<std::mutex> lock(job.m);
        const bool both =
            job.cv.wait_for(lock, std::chrono::seconds(3), [&] { return job.entered == 2; });
        if (!both) {
            // the tasks must not outlive the job they run on
            job.gate = true;
            job.cv.notify_all();
            lock.unlock();
            m_ai->StopAsyncProcessTaskFunc();
        }
        ASSERT_TRUE(both);
    }
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard<std::mutex> lock(job.m);
        job.gate = true;
        job.cv.notify_all();
    });
    EXPECT_EQ(0, m_ai->StopAsyncProcessTaskFunc());
    opener.join();
    {
        std::lock_guard<std::mutex> lock(job.m);
        EXPECT_EQ(2, job.runs);
    }
    EXPECT_TRUE(m_log->Contains("Stop AsyncProcessTaskFunc success!"));
    const std::string text = m_log->text();
    size_t releases = 0;
    for (size_t at = text.find("RELEASE"); at != std::string::npos;
         at = text.find("RELEASE", at + 1))
        ++releases;
    EXPECT_EQ(3u, releases);                       // the queued one was released without running
    EXPECT_EQ(0, m_ai->AsyncProcessTaskFunc(&t));  // accepted no more: nothing copied or run
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::lock_guard<std::mutex> lock(job.m);
    EXPECT_EQ(2, job.runs);
}

TEST_F(Host_Tasks, operatorControlRoutesHostCodesAwayFromThePipe) {
    MakeInstance();
    StartPipe();
    std::vector<int32_t> host_calls;
    for (int32_t code : {0x8011, 0x8015, 0x8018})
        zvai::RegisterHostCtrlHandler(code, [&host_calls, code](zvai::ZVAI*, void*) {
            host_calls.push_back(code);
            return code == 0x8018 ? zvpipe::Status(zvpipe::kInvalidArgument, "bad")
                                  : zvpipe::OkStatus;
        });
    int payload = 0;
    for (int32_t code : {0x8011, 0x8015, 0x8018}) {
        zvpipe::NodeCtrlParam rec{"op_a", code, &payload};
        const zvpipe::Status st = m_ai->ProcessOpCtrl(rec);
        EXPECT_EQ(code == 0x8018, !st.ok()) << code;
    }
    EXPECT_EQ((std::vector<int32_t>{0x8011, 0x8015, 0x8018}), host_calls);
    EXPECT_TRUE(hosttest::FixtureControls().empty());
    EXPECT_TRUE(m_log->Contains(" Zvai Ctrl Proc Fail"));
    for (int32_t code : {0x8011, 0x8015, 0x8018}) zvai::UnregisterHostCtrlHandler(code);

    EXPECT_TRUE(m_ai->ProcessOpCtrl(zvpipe::NodeCtrlParam{"op_a", 0x8014, &payload}).ok());
    const auto controls = hosttest::FixtureControls();
    ASSERT_EQ(1u, controls.size());
    EXPECT_EQ("op_a", controls[0].node);
    EXPECT_EQ(0x8014, controls[0].cmd);
    EXPECT_EQ(&payload, controls[0].param);
    // A node the graph lacks: the pipeline's failure comes back.
    const zvpipe::Status st = m_ai->ProcessOpCtrl(zvpipe::NodeCtrlParam{"", 0x8014, &payload});
    EXPECT_EQ(zvpipe::kInternal, st.code());
    EXPECT_NE(std::string::npos, st.message().find("ZVPIPE_RET_CHECK failure")) << st.message();
}

TEST_F(Host_Tasks, teardownStepsOfOperatorsAndTheBusiness) {
    MakeInstance();
    StartPipe();
    EXPECT_TRUE(m_ai->PreDestroy("op_a").ok());
    const auto controls = hosttest::FixtureControls();
    ASSERT_EQ(1u, controls.size());
    EXPECT_EQ("op_a", controls[0].node);
    EXPECT_EQ(zvai::kOpCmdDebugUnregister, controls[0].cmd);
    EXPECT_TRUE(m_log->Contains("debug cmd unreg func op_name: op_a"));
    const size_t mark = m_log->text().size();
    EXPECT_TRUE(m_ai->PreDestroy("op_z").ok());  // a failed removal is only a warning
    EXPECT_NE(std::string::npos, m_log->text().find("[WARN", mark));
    EXPECT_TRUE(m_ai->DestroyBusinessOp().ok());
    m_business->destroy_answer = zvpipe::Status(zvpipe::kInternal, "business stuck");
    const zvpipe::Status st = m_ai->DestroyBusinessOp();
    EXPECT_EQ(zvpipe::kInternal, st.code());
    EXPECT_NE(std::string::npos, st.message().find("business stuck"));
}

}  // namespace

namespace {

// The host's own pool: one worker at least, first in first out, a batch waited for by its count;
// at its end the queued tasks never run while a running one is waited for; the monitor lives
// while any pool's worker does and comes again with the next pool.
TEST_F(Host_Tasks, hostPoolRunsInOrderDropsQueuedTasksAtItsEndAndSharesOneMonitor) {
    zvpipe::test::LogCapture log(0x07);
    std::vector<int> order;
    std::mutex order_mutex;
    {
        zvai::ThreadPool pool(0);
        EXPECT_EQ(1, pool.NumThreads());
        pool.StartWorkers();
        for (int i = 0; i < 5; ++i)
            pool.Schedule([&, i](std::string& name) {
                name = "job" + std::to_string(i);
                std::lock_guard<std::mutex> lock(order_mutex);
                order.push_back(i);
            });
        EXPECT_TRUE(
            pool.WaitCompleted(5, std::chrono::steady_clock::now() + std::chrono::seconds(30)));
        // A sixth completion never comes: the wait ends at its deadline, answered false.
        EXPECT_FALSE(pool.WaitCompleted(
            6, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
        {
            // Two pools alive: one monitor between them.
            const size_t mark = log.text().size();
            zvai::ThreadPool other(2);
            other.StartWorkers();
            EXPECT_EQ(std::string::npos, log.text().find("Create monitor thread ok!", mark));
        }
        EXPECT_FALSE(log.Contains("Monitor thread delete ok!")) << "the first pool still runs";
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), order);
    EXPECT_TRUE(log.Contains("Task name :  job2 process done!")) << log.text();
    EXPECT_TRUE(log.Contains("Task name :  job2 process start!")) << "the next task's start";
    EXPECT_TRUE(log.Contains("Monitor thread delete ok!"));

    std::mutex gate;
    std::condition_variable cv;
    bool running = false, release = false;
    std::atomic<int> ran{0};
    const size_t before_next = log.text().size();
    auto pool = std::make_unique<zvai::ThreadPool>(1);
    pool->StartWorkers();
    // The monitor went with the last worker; the next pool brings a new one.
    EXPECT_NE(std::string::npos, log.text().find("Create monitor thread ok!", before_next));
    pool->Schedule([&](std::string&) {
        std::unique_lock<std::mutex> lock(gate);
        running = true;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
        ran.fetch_add(1);
    });
    // The queued tasks hold a share of the token until the pool's end drops them.
    auto token = std::make_shared<int>(0);
    for (int i = 0; i < 3; ++i) pool->Schedule([&ran, token](std::string&) { ran.fetch_add(100); });
    {
        std::unique_lock<std::mutex> lock(gate);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return running; }));
    }
    std::thread end([&] { pool.reset(); });
    const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (token.use_count() > 1 && std::chrono::steady_clock::now() < due)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(1, token.use_count()) << "the queued tasks were dropped while one ran";
    {
        std::lock_guard<std::mutex> lock(gate);
        release = true;
    }
    cv.notify_all();
    end.join();
    EXPECT_EQ(1, ran.load()) << "the running task finished, the queued ones never ran";
}

// Whether this process may start a thread under round robin.
bool mayChooseRoundRobin() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_RR);
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    pthread_attr_setschedparam(&attr, &param);
    pthread_t probe;
    const int rc = pthread_create(
        &probe, &attr, [](void*) -> void* { return nullptr; }, nullptr);
    pthread_attr_destroy(&attr);
    if (rc == 0) pthread_join(probe, nullptr);
    return rc == 0;
}

// A worker runs under round robin at the middle of its priority range, is named "/" and its
// thread id, and waits for work in the waiting state once its tasks are done.
TEST_F(Host_Tasks, workersRunRoundRobinNamedByThreadIdAndWaitWhenIdle) {
    zvai::ThreadPool pool(1);
    EXPECT_EQ(-1, pool.WorkerState(0));  // no worker before the start
    pool.StartWorkers();
    int policy = -1;
    sched_param param{};
    char name[32] = {};
    int64_t tid = 0;
    pool.Schedule([&](std::string&) {
        pthread_getschedparam(pthread_self(), &policy, &param);
        pthread_getname_np(pthread_self(), name, sizeof name);
        tid = ZVIVS_SDK_Osa_GetTid();
    });
    ASSERT_TRUE(pool.WaitCompleted(1, std::chrono::steady_clock::now() + std::chrono::seconds(30)));
    EXPECT_EQ("/" + std::to_string(tid), std::string(name));
    // Without the right to choose a policy the OS layer falls back to the default one.
    if (mayChooseRoundRobin()) {
        EXPECT_EQ(SCHED_RR, policy);
        const int lo = sched_get_priority_min(SCHED_RR), hi = sched_get_priority_max(SCHED_RR);
        EXPECT_EQ(lo + (hi - lo) / 2, param.sched_priority);
    } else {
        EXPECT_EQ(SCHED_OTHER, policy);
    }
    const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pool.WorkerState(0) != zvai::ThreadPool::kWaiting &&
           std::chrono::steady_clock::now() < due)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(zvai::ThreadPool::kWaiting, pool.WorkerState(0));

    // A caller waiting for a batch is woken by the completion, long before its deadline.
    std::mutex gate;
    std::condition_variable cv;
    bool release = false, woken = false;
    pool.Schedule([&](std::string&) {
        std::unique_lock<std::mutex> lock(gate);
        cv.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
    });
    std::thread waiter([&] {
        const bool done =
            pool.WaitCompleted(2, std::chrono::steady_clock::now() + std::chrono::seconds(60));
        std::lock_guard<std::mutex> lock(gate);
        woken = done;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(gate);
    release = true;
    cv.notify_all();
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return woken; }));
    lock.unlock();
    waiter.join();

    // First in, first out, also for tasks queued up behind a running one.
    std::vector<int> seen;
    bool go = false;
    pool.Schedule([&](std::string&) {
        std::unique_lock<std::mutex> hold(gate);
        cv.wait_for(hold, std::chrono::seconds(30), [&] { return go; });
    });
    for (int i = 0; i < 5; ++i)
        pool.Schedule([&, i](std::string&) {
            std::lock_guard<std::mutex> hold(gate);
            seen.push_back(i);
        });
    {
        std::lock_guard<std::mutex> hold(gate);
        go = true;
    }
    cv.notify_all();
    ASSERT_TRUE(pool.WaitCompleted(8, std::chrono::steady_clock::now() + std::chrono::seconds(30)));
    std::lock_guard<std::mutex> hold(gate);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), seen);
}

}  // namespace
