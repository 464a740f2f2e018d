#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/path/TestRoot.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/pipeline/Executor.h"
#include "plugins/ids/pipeline/Rate.h"
#include "plugins/ids/pipeline/test/LogCapture.h"

using namespace zvpipe;

namespace {

template <typename F>
bool WaitFor(F done, int ms = 5000) {
    for (int i = 0; i < ms / 2; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Workers are made by the OS layer, which the plug-in's init starts; here each case does.
class PipelineExecutor : public testing::Test {
protected:
    void SetUp() override {
        testing::internal::CaptureStderr();
        ASSERT_EQ(0, ZVIVS_SDK_Init());
        testing::internal::GetCapturedStderr();
    }
    void TearDown() override {
        internal::SetCpuFrequencyRootForTest("");
        testing::internal::CaptureStderr();
        ZVIVS_SDK_DeInit();
        testing::internal::GetCapturedStderr();
    }
};

ThreadPoolExecutorOptions Opts(int threads) {
    ThreadPoolExecutorOptions o;
    o.num_threads = threads;
    return o;
}

TEST_F(PipelineExecutor, CreateRefusesBadCountsAndStacks) {
    struct Case {
        ThreadPoolExecutorOptions o;
        std::string message;
    };
    ThreadPoolExecutorOptions stack = Opts(1);
    stack.stack_size = -1;
    const Case cases[] = {
        {Opts(0), "num_threads is not specified in ThreadPoolExecutorOptions."},
        {Opts(-2),
         "The num_threads field in ThreadPoolExecutorOptions should be positive but is -2"},
        {stack, "The stack_size field in ThreadPoolExecutorOptions should be positive but is -1"},
    };
    for (const auto& c : cases) {
        ZvPipeOptions options;
        *options.MutableExtension(kThreadPoolExecutorOptionsExt) = c.o;
        auto made = ThreadPoolExecutor::Create(options);
        EXPECT_EQ(made.status().code(), kInvalidArgument);
        EXPECT_EQ(made.status().message(), c.message);
    }
    auto none = ThreadPoolExecutor::Create(ZvPipeOptions());
    EXPECT_EQ(none.status().message(),
              "num_threads is not specified in ThreadPoolExecutorOptions.");
}

TEST_F(PipelineExecutor, ThreadOptionsAndNames) {
    ThreadPoolExecutorOptions ids = Opts(2);
    ids.cpu_id = {4, 5};
    auto t = ThreadPoolExecutor::ThreadOptionsFrom(ids).value();
    EXPECT_EQ(t.cpu_ids, (std::set<int32_t>{4, 5}));
    EXPECT_EQ(t.name_prefix, "45");
    ThreadPoolExecutorOptions named = Opts(1);
    named.thread_name_prefix = "det";
    EXPECT_EQ(ThreadPoolExecutor::ThreadOptionsFrom(named).value().name_prefix, "det");

    // Processor class 2 on a machine with two fast cores keeps the prefix of the listed ids.
    kv::test::ScopedCameraRoot root;
    const std::string base = root.path() + "/sysfs";
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const uint64_t freqs[] = {800, 800, 900, 900};
    for (int n = 0; n < 4 && n < online; ++n) {
        const std::string dir =
            base + "/sys/devices/system/cpu/cpu" + std::to_string(n) + "/cpufreq";
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/cpuinfo_max_freq") << freqs[n] << "\n";
    }
    if (online >= 4) {
        internal::SetCpuFrequencyRootForTest(base);
        ThreadPoolExecutorOptions fast = Opts(1);
        fast.cpu_id = {0, 1};
        fast.require_processor_performance = 2;
        auto f = ThreadPoolExecutor::ThreadOptionsFrom(fast).value();
        EXPECT_EQ(f.cpu_ids, (std::set<int32_t>{2, 3}));
        EXPECT_EQ(f.name_prefix, "01");
        EXPECT_EQ(internal::LowCoreIds(base), (std::set<int32_t>{0, 1}));
        ThreadPoolExecutorOptions slow = Opts(1);
        slow.require_processor_performance = 1;
        EXPECT_EQ(ThreadPoolExecutor::ThreadOptionsFrom(slow).value().cpu_ids,
                  (std::set<int32_t>{0, 1}));
    }
    // No frequency files at all (as on this machine): no core classes.
    EXPECT_TRUE(internal::LowCoreIds(base + "/none").empty());
    EXPECT_TRUE(internal::HighCoreIds(base + "/none").empty());
}

// The pool's thread settings come from the options when they are set (any value, 1 included)
// and keep the pool's defaults when they are 0 or empty.
TEST_F(PipelineExecutor, ThreadSettingsAreCopiedWhenSet) {
    ThreadPoolExecutorOptions set = Opts(1);
    set.stack_size = 1;
    set.nice_priority_level = 1;
    set.thread_policy = "SCHED_RR";
    set.thread_priority = 1;
    set.self_adaption = 1;
    const ThreadOptions t = ThreadPoolExecutor::ThreadOptionsFrom(set).value();
    EXPECT_EQ(t.stack_size, 1);
    EXPECT_EQ(t.nice_priority_level, 1);
    EXPECT_EQ(t.thread_policy, "SCHED_RR");
    EXPECT_EQ(t.thread_priority, 1);
    EXPECT_EQ(t.self_adaption, 1);
    const ThreadOptions d = ThreadPoolExecutor::ThreadOptionsFrom(Opts(1)).value();
    EXPECT_EQ(d.stack_size, 0);
    EXPECT_EQ(d.nice_priority_level, 0);
    EXPECT_EQ(d.thread_policy, "");
    EXPECT_EQ(d.thread_priority, 0);
    EXPECT_EQ(d.self_adaption, 0);
    EXPECT_TRUE(d.cpu_ids.empty());
    EXPECT_EQ(d.name_prefix, "");
}

TEST_F(PipelineExecutor, CoreSetTable) {
    kv::test::ScopedCameraRoot root;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    struct Case {
        std::vector<int64_t> freqs;  // -1: no file; -2: a first line that is no number; -3: empty;
                                     // -4: a number past 64 bits
        std::set<int32_t> low, high;
    } cases[] = {
        {{800, 800, 900, 900}, {0, 1}, {2, 3}},
        {{900, 900, 900, 900}, {}, {}},
        {{-1, -1, -1, 900}, {}, {}},
        {{700, 800, 900}, {0}, {2}},
        // A core whose file gives no number is left out, as one without a file.
        {{-2, 800, 900}, {1}, {2}},
        {{-3, 800, 900}, {1}, {2}},
        // A number too large for 64 bits is no frequency either.
        {{-4, 800, 900}, {1}, {2}},
    };
    int k = 0;
    for (const auto& c : cases) {
        if (static_cast<long>(c.freqs.size()) > online) continue;
        const std::string base = root.path() + "/case" + std::to_string(k++);
        for (size_t n = 0; n < c.freqs.size(); ++n) {
            if (c.freqs[n] == -1) continue;
            const std::string dir =
                base + "/sys/devices/system/cpu/cpu" + std::to_string(n) + "/cpufreq";
            std::filesystem::create_directories(dir);
            std::ofstream file(dir + "/cpuinfo_max_freq");
            if (c.freqs[n] == -2) file << "max 900\n";
            if (c.freqs[n] == -4) file << "99999999999999999999999\n";
            if (c.freqs[n] >= 0) file << "  " << c.freqs[n] << "\n";
        }
        EXPECT_EQ(internal::LowCoreIds(base), c.low);
        EXPECT_EQ(internal::HighCoreIds(base), c.high);
    }
}

// Only the first line counts, and of it at most 63 characters; frequencies are whole numbers of
// the file's unit, told apart by their last digit too.
TEST_F(PipelineExecutor, CoreFrequencyLinesAreReadWhole) {
    kv::test::ScopedCameraRoot root;
    if (sysconf(_SC_NPROCESSORS_ONLN) < 3) GTEST_SKIP() << "needs three online cores";
    struct Case {
        const char* what;
        std::vector<std::string> lines;  // first line of each core's file, as written
        std::set<int32_t> low, high;
    } cases[] = {
        {"kHz values differing in the last digit",
         {"1800000\n", "1800000\n", "1800001\n"},
         {0, 1},
         {2}},
        {"the number ends at the first character that is no digit",
         {"800a\n", "800 kHz\n", "900\n"},
         {0, 1},
         {2}},
        {"a second line is not read", {"900\n100\n", "900\n", "800\n"}, {2}, {0, 1}},
        {"63 characters kept, the 64th cut",
         {std::string(60, ' ') + "800\n", std::string(61, ' ') + "900\n", "700\n"},
         {1},
         {0}},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = root.path() + "/lines" + std::to_string(k++);
        for (size_t n = 0; n < c.lines.size(); ++n) {
            const std::string dir =
                base + "/sys/devices/system/cpu/cpu" + std::to_string(n) + "/cpufreq";
            std::filesystem::create_directories(dir);
            std::ofstream(dir + "/cpuinfo_max_freq") << c.lines[n];
        }
        EXPECT_EQ(internal::LowCoreIds(base), c.low);
        EXPECT_EQ(internal::HighCoreIds(base), c.high);
    }
}

// Every online core is asked, the last one too, and a core past the online count is not.
TEST_F(PipelineExecutor, CoreSetsSpanExactlyTheOnlineCores) {
    kv::test::ScopedCameraRoot root;
    const int online = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    if (online < 2) GTEST_SKIP() << "needs two online cores";
    const std::string base = root.path() + "/online";
    std::set<int32_t> rest;
    for (int n = 0; n <= online; ++n) {
        const std::string dir =
            base + "/sys/devices/system/cpu/cpu" + std::to_string(n) + "/cpufreq";
        std::filesystem::create_directories(dir);
        // The last online core is the fast one; the one past it would be faster still.
        std::ofstream(dir + "/cpuinfo_max_freq") << (n < online - 1    ? 800
                                                     : n == online - 1 ? 900
                                                                       : 1000)
                                                 << "\n";
        if (n < online - 1) rest.insert(n);
    }
    EXPECT_EQ(internal::LowCoreIds(base), rest);
    EXPECT_EQ(internal::HighCoreIds(base), (std::set<int32_t>{online - 1}));
}

struct CountingQueue : TaskQueue {
    std::atomic<int> runs{0};
    void RunNextTask(TaskName& name) override {
        name = "queue";
        ++runs;
    }
};

TEST_F(PipelineExecutor, RegisteredPoolRunsQueueTasksOnItsWorkers) {
    ASSERT_TRUE(ExecutorRegistry::Global()->IsRegistered("ThreadPoolExecutor"));
    ZvPipeOptions options;
    options.MutableExtension(kThreadPoolExecutorOptionsExt)->num_threads = 3;
    auto made = ExecutorRegistry::Global()->CreateByName("ThreadPoolExecutor", options);
    ASSERT_TRUE(made.ok());
    ASSERT_TRUE(made.value().ok()) << made.value().status().ToString();
    std::unique_ptr<Executor> exec(made.value().value());
    auto* pool = static_cast<ThreadPoolExecutor*>(exec.get());
    EXPECT_EQ(pool->NumThreads(), 3);
    EXPECT_EQ(pool->Pool().name(), "zvpipe");

    CountingQueue q;
    for (int i = 0; i < 3; ++i) exec->AddTask(&q);
    std::mutex m;
    std::set<std::thread::id> threads;
    std::atomic<int> ran{0};
    for (int i = 0; i < 30; ++i) {
        exec->Schedule([&](TaskName&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::lock_guard<std::mutex> lock(m);
            threads.insert(std::this_thread::get_id());
            ++ran;
        });
    }
    EXPECT_TRUE(WaitFor([&] { return q.runs.load() == 3 && ran.load() == 30; }));
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(threads.size(), 3u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// The workers are named after the thread-name prefix, else the listed cores, else "zvpipe" alone.
TEST_F(PipelineExecutor, WorkerNamePrefixes) {
    ThreadPoolExecutorOptions plain = Opts(1);
    ThreadPoolExecutorOptions named = Opts(1);
    named.thread_name_prefix = "det";
    ThreadPoolExecutorOptions cores = Opts(1);
    cores.cpu_id = {0};
    const struct {
        ThreadPoolExecutorOptions o;
        std::string name;
    } cases[] = {{plain, "zvpipe"}, {named, "zvpipe_det"}, {cores, "zvpipe_0"}};
    for (const auto& c : cases) {
        ZvPipeOptions options;
        *options.MutableExtension(kThreadPoolExecutorOptionsExt) = c.o;
        auto made = ThreadPoolExecutor::Create(options);
        ASSERT_TRUE(made.ok()) << made.status().ToString();
        std::unique_ptr<Executor> exec(made.value());
        EXPECT_EQ(static_cast<ThreadPoolExecutor*>(exec.get())->Pool().name(), c.name);
    }
}

// The executor's console command is its pool's: "thread" writes the pool's table of its own
// workers into the dump directory.
TEST_F(PipelineExecutor, ConsoleCommandsReachThePool) {
    kv::test::ScopedCameraRoot root;
    ZvPipeOptions options;
    options.MutableExtension(kThreadPoolExecutorOptionsExt)->num_threads = 2;
    auto made = ThreadPoolExecutor::Create(options);
    ASSERT_TRUE(made.ok()) << made.status().ToString();
    std::unique_ptr<Executor> exec(made.value());
    testing::internal::CaptureStderr();
    const char* print[] = {"thread", "executor.txt", "0"};
    const Status st = exec->Debug(3, print);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(st.ok()) << st.ToString();
    std::ifstream in(root.path() + "/app/executor.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(" thread num: 2,"), std::string::npos) << text.str();
}

TEST(PipelineDelegatingExecutor, HandsTasksToItsCallbackInTheCallingThread) {
    std::vector<Executor::Task> handed;
    internal::DelegatingExecutor exec([&](Executor::Task t) { handed.push_back(std::move(t)); });
    CountingQueue q;
    exec.AddTask(&q);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(q.runs.load(), 0);
    TaskName name;
    handed[0](name);
    EXPECT_EQ(q.runs.load(), 1);
    EXPECT_EQ(name.str(), "queue");
    const char* words[] = {"anything"};
    EXPECT_TRUE(exec.Debug(1, words).ok());
}

// A driven wall clock: Sleep moves it to the planned end.
struct DrivenClock {
    int64_t now = 1000000000;
    std::vector<int64_t> slept_until;
    Rate Make(int64_t period) {
        return Rate(
            period, [this] { return now; },
            [this](int64_t until) {
                slept_until.push_back(until);
                now = until;
            });
    }
};

TEST(PipelineRate, AbsorbsReplansAndSurvivesBackwardClock) {
    const int64_t ms = 1000000;
    DrivenClock c;
    const int64_t t0 = c.now;
    Rate rate = c.Make(10 * ms);
    test::LogCapture log;

    c.now += 3 * ms;  // short body: sleeps to the planned end
    rate.Sleep();
    EXPECT_EQ(c.slept_until.back(), t0 + 10 * ms);

    c.now += 15 * ms;  // overrun within one period: no sleep, the plan keeps its grid
    rate.Sleep();
    EXPECT_EQ(c.slept_until.size(), 1u);
    EXPECT_EQ(rate.ActualCycleTime(), 15 * ms);
    EXPECT_TRUE(log.Contains("Detect forward jumps in time"));
    c.now += 3 * ms;  // next cycle still ends 30 ms after the first start: 2 ms of sleep
    rate.Sleep();
    EXPECT_EQ(c.slept_until.back(), t0 + 30 * ms);

    c.now += 25 * ms;  // more than a period lost: planned from now
    rate.Sleep();
    EXPECT_EQ(rate.Start(), c.now);

    const int64_t before_jump = c.now;
    c.now -= 3600LL * 1000 * ms;  // the clock is set back an hour
    rate.Sleep();
    EXPECT_TRUE(log.Contains("Detect backward jumps in time"));
    EXPECT_EQ(c.slept_until.back(), before_jump - 3600LL * 1000 * ms + 10 * ms);
}

// A cycle that ends exactly on its planned end returns at once; the next one, starting at that
// very time, is no backward jump and sleeps a whole period. Neither writes a line.
TEST(PipelineRate, ACycleEndingOnTimeNeitherSleepsNorWarns) {
    const int64_t ms = 1000000;
    DrivenClock c;
    const int64_t t0 = c.now;
    Rate rate = c.Make(10 * ms);
    test::LogCapture log;
    c.now += 10 * ms;
    rate.Sleep();
    EXPECT_TRUE(c.slept_until.empty());
    EXPECT_EQ(rate.ActualCycleTime(), 10 * ms);
    EXPECT_EQ(rate.Start(), t0 + 10 * ms);
    rate.Sleep();
    EXPECT_EQ(c.slept_until, (std::vector<int64_t>{t0 + 20 * ms}));
    EXPECT_EQ(rate.ActualCycleTime(), 0);
    EXPECT_FALSE(log.Contains("jumps in time")) << log.text();
}

// The real clock is the wall clock in nanoseconds, and a sleep ends no earlier than its target.
TEST(PipelineRate, RealClockAndSleep) {
    const auto wall = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const int64_t before = wall();
    const int64_t got = Rate::WallClockNs();
    const int64_t after = wall();
    EXPECT_LE(before, got);
    EXPECT_LE(got, after);
    const int64_t target = Rate::WallClockNs() + 2000000;
    Rate::SleepUntilWallClock(target);
    EXPECT_GE(wall(), target / 1000 * 1000);
}

// The edges of each decision, one nanosecond either way; the capture keeps WARN lines only, so a
// line written at another level is missing.
TEST(PipelineRate, EdgesOfOverrunReplanAndBackwardJump) {
    const int64_t ms = 1000000;
    struct Case {
        const char* what;
        int64_t now;  // clock at the call, from the construction time
        bool sleeps;
        int64_t start;  // planned start afterwards, from the construction time
        const char* line;
    };
    const Case cases[] = {
        {"one ns late: an overrun", 10 * ms + 1, false, 10 * ms, "Detect forward jumps in time"},
        {"exactly a period lost: keeps the grid", 20 * ms, false, 10 * ms,
         "Detect forward jumps in time"},
        {"past a period lost: planned from now", 20 * ms + 1, false, 20 * ms + 1,
         "Detect forward jumps in time"},
        {"one ns back: planned from now", -1, true, 10 * ms - 1, "Detect backward jumps in time"},
        {"at the start: no jump", 0, true, 10 * ms, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrivenClock clock;
        const int64_t t0 = clock.now;
        Rate rate = clock.Make(10 * ms);
        test::LogCapture log(1 << 1);
        clock.now = t0 + c.now;
        rate.Sleep();
        EXPECT_EQ(!clock.slept_until.empty(), c.sleeps);
        if (c.sleeps) {
            EXPECT_EQ(clock.slept_until.back(), t0 + c.start);
        }
        EXPECT_EQ(rate.Start(), t0 + c.start);
        EXPECT_EQ(rate.ActualCycleTime(), c.now);
        if (c.line) {
            EXPECT_TRUE(log.Contains(c.line)) << log.text();
        } else {
            EXPECT_FALSE(log.Contains("jumps in time")) << log.text();
        }
        EXPECT_FALSE(c.sleeps && log.Contains("forward")) << log.text();
    }
}

void IgnoreSignal(int) {}

// A signal that interrupts the sleep does not end it early: the wait goes on to its time.
TEST(PipelineRate, AnInterruptedSleepGoesOnUntilItsTime) {
    struct sigaction quiet {};
    quiet.sa_handler = &IgnoreSignal;
    sigemptyset(&quiet.sa_mask);
    struct sigaction old {};
    ASSERT_EQ(0, sigaction(SIGUSR2, &quiet, &old));
    std::atomic<bool> done{false};
    int64_t target = 0;
    int64_t woke = 0;
    std::thread sleeper([&] {
        target = Rate::WallClockNs() + 100 * 1000000LL;
        Rate::SleepUntilWallClock(target);
        woke = Rate::WallClockNs();
        done = true;
    });
    // Signals keep coming while it sleeps, so at least one lands inside the wait.
    for (int i = 0; i < 2500 && !done; ++i) {
        pthread_kill(sleeper.native_handle(), SIGUSR2);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    sleeper.join();
    sigaction(SIGUSR2, &old, nullptr);
    ASSERT_TRUE(done.load());
    EXPECT_GE(woke, target / 1000 * 1000);
}

}  // namespace
