// Thread pools: completion, chained records, per-CPU fallback, the monitor and the table.
#include <sched.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "plugins/common/os/test/osa_test_util.h"
#include "plugins/common/os/zvivs_utils_thrpool.h"

using namespace kvpos;

namespace {

class ThrPool_Run : public OsaModules {
protected:
    void SetUp() override {
        OsaModules::SetUp();
        ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrPoolInit());
    }
    void TearDown() override {
        EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrPoolDeInit());
        OsaModules::TearDown();
    }
    ZVIVS_SDK_Utils_ThrPoolHndl make(uint32_t threads, uint32_t jobs, uint32_t perCpu, int32_t prio,
                                     const char* name = "pool") {
        ZVIVS_SDK_Utils_ThrPoolPrm p{};
        p.nThreads = threads;
        p.nJobs = jobs;
        p.perCpu = perCpu;
        p.policy = 1;
        p.queuePrio = prio;
        snprintf(p.name, sizeof(p.name), "%s", name);
        ZVIVS_SDK_Utils_ThrPoolHndl pool = nullptr;
        EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrPool_Create(&pool, &p));
        return pool;
    }
};

struct Counter {
    std::atomic<int> done{0};
    std::atomic<int> chained{0};
    // Whether n jobs completed within the time-out; a lost job fails the case instead of hanging
    // it.
    bool waitFor(int n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (done.load() < n) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }
};

void countJob(void* arg, ZVIVS_SDK_Utils_ThrPoolJob* chain) {
    Counter* c = static_cast<Counter*>(arg);
    for (; chain; chain = chain->chain) c->chained++;
    c->done++;
}

}  // namespace

TEST_F(ThrPool_Run, everySubmittedJobCompletes) {
    for (int32_t prio : {0, 4}) {
        ZVIVS_SDK_Utils_ThrPoolHndl pool = make(3, 4, 0, prio);
        Counter c;
        int cpu = -1;
        ZVIVS_SDK_Utils_ThrPoolJobInfo info{7, "count", 1};
        for (int i = 0; i < 2000; ++i)
            ZVIVS_SDK_Utils_ThrPool_AddWork(pool, countJob, &c, 1, &cpu, &info);
        ASSERT_TRUE(c.waitFor(2000));
        EXPECT_EQ(0, c.chained.load());
        EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrPool_Delete(pool));
    }
}

namespace {

// A job of several steps: each step runs in its own record and hands the records reserved for
// the later steps on with the next one, or gives them back when the job is cut short.
struct Steps {
    ZVIVS_SDK_Utils_ThrPoolHndl pool = nullptr;
    int32_t cpu = -1;
    int stopAfter = 0;  // steps before the job is cut short; 0 runs every reserved step
    std::atomic<int> steps{0};
    std::atomic<int> jobs{0};
    std::atomic<int> reservedSeen{0};
};

struct StepArg {
    Steps* s;
    int step;
};

void stepJob(void* arg, ZVIVS_SDK_Utils_ThrPoolJob* chain) {
    StepArg* a = static_cast<StepArg*>(arg);
    Steps* s = a->s;
    s->steps++;
    for (ZVIVS_SDK_Utils_ThrPoolJob* r = chain; r; r = r->chain) s->reservedSeen++;
    if (chain && (s->stopAfter == 0 || a->step + 1 < s->stopAfter)) {
        ZVIVS_SDK_Utils_ThrPoolJobInfo info{3, "step", 0};
        a->step++;
        ZVIVS_SDK_Utils_ThrPool_AddWorkWithOneJob(s->pool, stepJob, a, chain, s->cpu, &info);
        return;
    }
    ZVIVS_SDK_Utils_ThrPool_GiveBack(s->pool, chain);
    s->jobs++;
}

bool waitUntil(const std::atomic<int>& v, int n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (v.load() < n) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

// Only the record that ran goes back after a run; the reserved ones travel with the job and go
// home when used or given back. A record put back twice or lost would overflow or drain the four
// records of the queue, so 50 jobs of 3 and then one of all 4 records would not complete.
TEST_F(ThrPool_Run, reservedRecordsTravelWithTheJobAndGoHome) {
    struct Case {
        uint32_t perCpu;
        int32_t cpu;
        int stopAfter;
        int stepsPerJob;
    };
    int cpus = ZVIVS_SDK_Osa_System_GetCpuNum();
    const Case cases[] = {{0, -1, 0, 3}, {0, -1, 2, 2}, {0, -1, 1, 1}, {1, 0, 0, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "cpu " << k.cpu << " stopAfter " << k.stopAfter);
        // Four general records; a CPU queue of one worker has 8.
        ZVIVS_SDK_Utils_ThrPoolHndl pool = make(2, 4, k.perCpu, 0, "steps");
        ASSERT_NE(nullptr, pool);
        const bool cpuQueue = k.perCpu != 0 && cpus > 1 && cpus <= 16;
        const int records = cpuQueue ? 8 : 4;
        // Kept alive by the submitter too: a lost record would make a submission wait for ever,
        // and the case then fails without waiting for it.
        struct Shared {
            Steps s;
            std::vector<StepArg> args;
            std::vector<int32_t> cpuList;
        };
        auto sh = std::make_shared<Shared>();
        Steps& s = sh->s;
        s.pool = pool;
        s.cpu = k.cpu;
        s.stopAfter = k.stopAfter;
        sh->args.assign(51, StepArg{&s, 0});
        sh->cpuList.assign(records, k.cpu);
        std::thread submitter([sh, pool, records] {
            ZVIVS_SDK_Utils_ThrPoolJobInfo info{3, "step", 0};
            for (int i = 0; i < 50; ++i)
                ZVIVS_SDK_Utils_ThrPool_AddWork(pool, stepJob, &sh->args[i], 3, sh->cpuList.data(),
                                                &info);
            ZVIVS_SDK_Utils_ThrPool_AddWork(pool, stepJob, &sh->args[50], (uint32_t)records,
                                            sh->cpuList.data(), &info);
        });
        const int expectedSteps = 50 * k.stepsPerJob + (k.stopAfter == 0 ? records : k.stepsPerJob);
        if (!waitUntil(s.jobs, 51) || !waitUntil(s.steps, expectedSteps)) {
            ADD_FAILURE() << s.jobs.load() << " of 51 jobs ended";
            submitter.detach();
            return;
        }
        submitter.join();
        EXPECT_EQ(expectedSteps, s.steps.load());
        // Each step sees exactly the records reserved for the steps after it.
        int seen = 0;
        for (int st = 0; st < k.stepsPerJob; ++st) seen += 2 - st;
        int lastSeen = 0;
        for (int st = 0; st < (k.stopAfter == 0 ? records : k.stepsPerJob); ++st)
            lastSeen += records - 1 - st;
        EXPECT_EQ(50 * seen + lastSeen, s.reservedSeen.load());
        EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrPool_Delete(pool));
    }
}

TEST_F(ThrPool_Run, unknownCpuQueueFallsBackToTheGeneralWorkers) {
    ZVIVS_SDK_Utils_ThrPoolHndl pool = make(2, 2, 0, 0);
    Counter c;
    ZVIVS_SDK_Utils_ThrPoolJobInfo info{1, "cpu5", 0};
    ASSERT_NE(nullptr, pool);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(0,
                  ZVIVS_SDK_Utils_ThrPool_AddWorkWithOneJob(pool, countJob, &c, nullptr, 5, &info));
    EXPECT_TRUE(c.waitFor(10)) << c.done.load() << " of 10 jobs ran";
    EXPECT_EQ(10, c.done.load());
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrPool_Delete(pool));
}

namespace {

struct Order {
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::mutex m;
    std::vector<int> ran;
};

struct OrderArg {
    Order* o;
    int tag;
};

void orderJob(void* arg, ZVIVS_SDK_Utils_ThrPoolJob*) {
    OrderArg* a = static_cast<OrderArg*>(arg);
    if (a->tag == 0) {
        a->o->started = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!a->o->release && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    std::lock_guard<std::mutex> g(a->o->m);
    a->o->ran.push_back(a->tag);
}

}  // namespace

// With a priority queue, jobs waiting for the one worker run in the order of the priority in the
// low bits of their `extra`, highest first.
TEST_F(ThrPool_Run, queuedJobsRunByTheirPriority) {
    ZVIVS_SDK_Utils_ThrPoolHndl pool = make(1, 4, 0, 1, "ordered");
    ASSERT_NE(nullptr, pool);
    Order o;
    OrderArg args[] = {{&o, 0}, {&o, 1}, {&o, 5}, {&o, 3}};
    int cpu = -1;
    ZVIVS_SDK_Utils_ThrPoolJobInfo first{1, "blocker", 0};
    ZVIVS_SDK_Utils_ThrPool_AddWork(pool, orderJob, &args[0], 1, &cpu, &first);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!o.started && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(o.started.load());
    for (int i = 1; i < 4; ++i) {
        ZVIVS_SDK_Utils_ThrPoolJobInfo info{1, "ordered", (uint64_t)args[i].tag};
        ZVIVS_SDK_Utils_ThrPool_AddWork(pool, orderJob, &args[i], 1, &cpu, &info);
    }
    o.release = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        {
            std::lock_guard<std::mutex> g(o.m);
            if (o.ran.size() == 4u || std::chrono::steady_clock::now() > end) break;
        }
        std::this_thread::yield();
    }
    {
        std::lock_guard<std::mutex> g(o.m);
        EXPECT_EQ((std::vector<int>{0, 5, 3, 1}), o.ran);
    }
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrPool_Delete(pool));
}

// A binding names a worker of the pool and a CPU no higher than the processor count.
TEST_F(ThrPool_Run, bindCpuChecksTheCpuAndTheWorker) {
    ZVIVS_SDK_Utils_ThrPoolHndl pool = make(2, 2, 0, 0, "bound");
    ASSERT_NE(nullptr, pool);
    cpu_set_t allowed;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(allowed), &allowed));
    int first = -1;
    for (int n = 0; n < 32 && first < 0; ++n)
        if (CPU_ISSET(n, &allowed)) first = n;
    ASSERT_GE(first, 0);
    const int32_t cpus = ZVIVS_SDK_Osa_System_GetCpuNum();
    LogCapture log;
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_ThrPool_BindCpu(pool, 0, cpus + 1));
    EXPECT_TRUE(log.has("cpu id bigger then cpu size."));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_ThrPool_BindCpu(pool, 2, first)) << "no third worker";
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrPool_BindCpu(pool, 1, first));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrPool_Delete(pool));
}

// After its run a worker shows idle again in the table: no job id, no name, its run counted. A
// deleted pool leaves the pool count.
TEST_F(ThrPool_Run, aFinishedJobLeavesItsWorkerIdleAndCounted) {
    ZVIVS_SDK_Utils_ThrPoolHndl pool = make(1, 2, 0, 0, "idle");
    Counter c;
    ZVIVS_SDK_Utils_ThrPoolJobInfo info{9, "once", 0};
    ZVIVS_SDK_Utils_ThrPool_AddWorkWithOneJob(pool, countJob, &c, nullptr, -1, &info);
    ASSERT_TRUE(c.waitFor(1));
    // The worker books the run just after the job function returns: read the table until then.
    const std::string idleRow = "|    -1|" + std::string(48, ' ') + "|";
    ZVIVS_SDK_DebugPrm table{};
    table.cmd = 2;
    bool idle = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!idle && std::chrono::steady_clock::now() < deadline) {
        LogCapture log;
        ZVIVS_SDK_Utils_ThrPoolDebug(pool, &table);
        idle = log.has(idleRow) && log.has("waiting") && log.has("|     1|\n");
        if (!idle) std::this_thread::yield();
    }
    EXPECT_TRUE(idle) << "the worker never showed idle with one run";
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrPool_Delete(pool));
    LogCapture log;
    ZVIVS_SDK_DebugPrm count{};
    count.cmd = 0;
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrPoolDebug(nullptr, &count));
    EXPECT_TRUE(log.has("ThreadPool cnt:0")) << log.text();
}

// A CPU number equal to the processor count is no CPU of this machine, but it is not above the
// count: the bind itself refuses it and says so.
TEST_F(ThrPool_Run, bindToTheCpuCountIsTheBindsOwnRefusal) {
    ZVIVS_SDK_Utils_ThrPoolHndl pool = make(1, 1, 0, 0, "edge");
    ASSERT_NE(nullptr, pool);
    const int32_t cpus = ZVIVS_SDK_Osa_System_GetCpuNum();
    LogCapture log;
    EXPECT_NE(0, ZVIVS_SDK_Utils_ThrPool_BindCpu(pool, 0, cpus));
    EXPECT_FALSE(log.has("cpu id bigger then cpu size.")) << log.text();
    EXPECT_TRUE(log.has("Bind thread to CPU " + std::to_string(cpus) + " failed!alg id:-1"))
        << log.text();
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrPool_Delete(pool));
}

TEST_F(ThrPool_Run, perCpuWorkersServeTheirOwnQueues) {
    int cpus = ZVIVS_SDK_Osa_System_GetCpuNum();
    LogCapture log;
    ZVIVS_SDK_Utils_ThrPoolHndl pool = make(2, 4, 1, 1, "percpu");
    ZVIVS_SDK_DebugPrm prm{};
    prm.cmd = 2;
    ZVIVS_SDK_Utils_ThrPoolDebug(pool, &prm);
    int workers = (cpus == 1 || cpus > 16) ? 2 : 2 + cpus;
    EXPECT_EQ((size_t)workers, log.count("waiting"));
    Counter c;
    ZVIVS_SDK_Utils_ThrPoolJobInfo info{2, "pinned", 0};
    int submitted = 0;
    for (int cpu = -1; cpu < std::min(cpus, 16); ++cpu)
        for (int i = 0; i < 20; ++i, ++submitted)
            ZVIVS_SDK_Utils_ThrPool_AddWorkWithOneJob(pool, countJob, &c, nullptr, cpu, &info);
    EXPECT_TRUE(c.waitFor(submitted));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrPool_Delete(pool));
}

TEST_F(ThrPool_Run, lateCpuWorkersStartOnlyWhenAsked) {
    // The switch is process-wide: put it back whatever happens below.
    struct LateOff {
        ~LateOff() {
            int32_t off = 0;
            ZVIVS_SDK_DebugPrm p{};
            p.cmd = 5;
            p.param = &off;
            ZVIVS_SDK_Utils_ThrPoolDebug(nullptr, &p);
        }
    } lateOff;
    int32_t on = 1;
    ZVIVS_SDK_DebugPrm prm{};
    prm.cmd = 5;
    prm.param = &on;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrPoolDebug(nullptr, &prm));
    const int cpus = ZVIVS_SDK_Osa_System_GetCpuNum();
    const int perCpuWorkers = (cpus == 1 || cpus > 16) ? 0 : cpus;
    ZVIVS_SDK_Utils_ThrPoolHndl pool = make(2, 4, 1, 1, "late");
    LogCapture log;
    ZVIVS_SDK_DebugPrm table{};
    table.cmd = 2;
    ZVIVS_SDK_Utils_ThrPoolDebug(pool, &table);
    EXPECT_EQ(2u, log.count("waiting")) << "only the general workers start with the pool";
    // With the switch off again, the start command starts nothing.
    int32_t off = 0;
    prm.param = &off;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrPoolDebug(nullptr, &prm));
    prm.cmd = 6;
    prm.param = pool;
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrPoolDebug(nullptr, &prm));
    log.clear();
    ZVIVS_SDK_Utils_ThrPoolDebug(pool, &table);
    EXPECT_EQ(2u, log.count("waiting")) << "no worker starts while the switch is off";
    prm.cmd = 5;
    prm.param = &on;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrPoolDebug(nullptr, &prm));
    prm.cmd = 6;
    prm.param = pool;
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrPoolDebug(nullptr, &prm));
    log.clear();
    ZVIVS_SDK_Utils_ThrPoolDebug(pool, &table);
    EXPECT_EQ((size_t)(2 + perCpuWorkers), log.count("waiting"));
    // Each CPU's queue now has a worker of its own.
    Counter c;
    ZVIVS_SDK_Utils_ThrPoolJobInfo info{3, "late", 0};
    int submitted = 0;
    for (int cpu = 0; cpu < std::min(cpus, 16); ++cpu, ++submitted)
        ZVIVS_SDK_Utils_ThrPool_AddWorkWithOneJob(pool, countJob, &c, nullptr, cpu, &info);
    EXPECT_TRUE(c.waitFor(submitted));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrPool_Delete(pool));
}

TEST_F(ThrPool_Run, debugCommandsAnswerAndUnknownOnesAreRefused) {
    ZVIVS_SDK_Utils_ThrPoolHndl pool = make(1, 1, 0, 0, "dbg");
    int32_t level = 3;
    struct {
        int32_t cmd;
        ZVIVS_SDK_Utils_ThrPoolHndl one;
        int32_t result;
        const char* line;
    } cases[] = {
        {0, pool, 0, "ThreadPool cnt:1"},
        {0, nullptr, 0, "ThreadPool cnt:1"},
        {1, nullptr, 0, "FIXME!"},
        {0x63, pool, -1, "Invalid cmd:0x63"},
    };
    for (const auto& k : cases) {
        LogCapture log;
        ZVIVS_SDK_DebugPrm prm{};
        prm.cmd = k.cmd;
        prm.param = &level;
        EXPECT_EQ(k.result, ZVIVS_SDK_Utils_ThrPoolDebug(k.one, &prm)) << k.cmd;
        EXPECT_TRUE(log.has(k.line)) << k.cmd << log.text();
    }
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrPool_Delete(pool));
}

namespace {

struct Overdue {
    std::mutex m;
    std::vector<ZVIVS_SDK_Utils_ThrPoolTimeoutInfo> seen;
    std::vector<std::string> names;
};

int32_t onTimeout(void* user, ZVIVS_SDK_Utils_ThrPoolTimeoutInfo* info) {
    Overdue* o = static_cast<Overdue*>(user);
    std::lock_guard<std::mutex> g(o->m);
    o->seen.push_back(*info);
    o->names.push_back(info->algName ? info->algName : "");
    return 0;
}

struct SlowJob {
    std::atomic<bool> running{false};
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
};

void slowJob(void* arg, ZVIVS_SDK_Utils_ThrPoolJob*) {
    SlowJob* s = static_cast<SlowJob*>(arg);
    s->running = true;
    while (!s->release) ZVIVS_SDK_Osa_Msleep(1);
    s->done = true;
}

// Releases the job and waits, bounded, until it has ended.
bool releaseAndWait(SlowJob& s) {
    s.release = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!s.done) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

TEST_F(ThrPool_Run, monitorReportsJobsBeyondTheThreshold) {
    LogCapture log;
    ZVIVS_SDK_Utils_ThrPoolHndl pool = make(1, 2, 0, 0, "slow");
    Overdue o;
    ZVIVS_SDK_Utils_ThrPoolExceptCb cb{};
    cb.callback = onTimeout;
    cb.user = &o;
    cb.periodMs = 5;  // raised to 10
    cb.thresholdMs = 5;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrPool_RegExceptCb(&cb));
    SlowJob s;
    ZVIVS_SDK_Utils_ThrPoolJobInfo info{0x100000042ull, "tracker", 0};
    ZVIVS_SDK_Utils_ThrPool_AddWorkWithOneJob(pool, slowJob, &s, nullptr, -1, &info);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        {
            std::lock_guard<std::mutex> g(o.m);
            if (o.seen.size() >= 3) break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            EXPECT_TRUE(releaseAndWait(s));  // the job ends at once when released
            ZVIVS_SDK_Utils_ThrPool_Delete(pool);
            FAIL() << "the monitor reported no overdue job";
        }
        ZVIVS_SDK_Osa_Msleep(5);
    }
    {
        ZVIVS_SDK_DebugPrm prm{};
        prm.cmd = 2;
        ZVIVS_SDK_Utils_ThrPoolDebug(nullptr, &prm);
        EXPECT_TRUE(log.has("|    66|tracker "));
        EXPECT_TRUE(log.has("running"));
    }
    EXPECT_TRUE(releaseAndWait(s));
    {
        // Released before the pool goes: the monitor calls back with the pool module locked.
        std::lock_guard<std::mutex> g(o.m);
        for (size_t i = 0; i < o.seen.size(); ++i) {
            EXPECT_EQ(0x42, o.seen[i].algId);
            EXPECT_EQ("tracker", o.names[i]);
            EXPECT_GT(o.seen[i].consumeMs, 10) << "threshold raised to 10";
        }
    }
    EXPECT_TRUE(log.has("Thread timeout:pid:"));
    ZVIVS_SDK_Utils_ThrPool_Delete(pool);
}

namespace {

// Delete on a thread of its own, so the case can watch it and give up after a time-out.
struct Deleter {
    std::atomic<bool> done{false};
    std::atomic<int32_t> rc{-99};
    std::thread t;
    explicit Deleter(ZVIVS_SDK_Utils_ThrPoolHndl pool)
        : t([this, pool] {
              rc = ZVIVS_SDK_Utils_ThrPool_Delete(pool);
              done = true;
          }) {}
    ~Deleter() { t.join(); }
    bool waitFor(int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            ZVIVS_SDK_Osa_Msleep(1);
        }
        return true;
    }
};

bool waitUntil(const std::atomic<bool>& flag) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!flag) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ZVIVS_SDK_Osa_Msleep(1);
    }
    return true;
}

}  // namespace

// Deleting a pool ends its workers between jobs: the job a worker runs finishes (it is not
// cancelled at its sleep), a job still queued does not start, and every thread is joined.
TEST_F(ThrPool_Run, deleteLetsTheRunningJobFinishAndDropsQueuedOnes) {
    for (int32_t prio : {0, 4}) {
        ZVIVS_SDK_Utils_ThrPoolHndl pool = make(1, 2, 0, prio, "ending");
        ASSERT_NE(nullptr, pool);
        SlowJob s;
        Counter queued;
        ZVIVS_SDK_Utils_ThrPoolJobInfo info{3, "slow", 1};
        ZVIVS_SDK_Utils_ThrPool_AddWorkWithOneJob(pool, slowJob, &s, nullptr, -1, &info);
        ASSERT_TRUE(waitUntil(s.running));
        ZVIVS_SDK_Utils_ThrPool_AddWorkWithOneJob(pool, countJob, &queued, nullptr, -1, &info);
        {
            Deleter d(pool);
            EXPECT_FALSE(d.waitFor(50)) << "Delete waits for the running job";
            s.release = true;
            ASSERT_TRUE(d.waitFor(20000)) << prio;
            EXPECT_EQ(0, d.rc.load());
        }
        EXPECT_TRUE(s.done) << "the running job ran to its end, prio " << prio;
        EXPECT_EQ(0, queued.done.load()) << "a queued job does not start once the pool goes";
    }
}

// More workers than job records: each worker still gets its own stop mark through the one queue.
TEST_F(ThrPool_Run, deleteEndsMoreWorkersThanRecords) {
    for (int32_t prio : {0, 4}) {
        ZVIVS_SDK_Utils_ThrPoolHndl pool = make(4, 1, 1, prio, "crowded");
        ASSERT_NE(nullptr, pool);
        Counter c;
        int cpu = -1;
        for (int i = 0; i < 20; ++i)
            ZVIVS_SDK_Utils_ThrPool_AddWork(pool, countJob, &c, 1, &cpu, nullptr);
        ASSERT_TRUE(c.waitFor(20));
        Deleter d(pool);
        ASSERT_TRUE(d.waitFor(20000)) << prio;
        EXPECT_EQ(0, d.rc.load());
    }
}

TEST_F(ThrPool_Run, stopWithALivePoolIsALeak) {
    LogCapture log;
    ZVIVS_SDK_Utils_ThrPoolHndl pool = make(1, 1, 0, 0, "leaked");
    // A second user of the module: its stop only lowers the count, and succeeds.
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrPoolInit());
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrPoolDeInit());
    EXPECT_TRUE(log.has("pModule->refCnt:1"));
    EXPECT_FALSE(log.has(" Thread pool leak, pls check..."));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_ThrPoolDeInit());
    EXPECT_TRUE(log.has(" Thread pool leak, pls check..."));
    EXPECT_TRUE(log.has(" obj name:leaked"));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrPoolInit());
    ZVIVS_SDK_Utils_ThrPool_Delete(pool);
}

namespace {

void bringUpForDeath() {
    logToStderr();
    ZVIVS_SDK_Osa_MutexInit();
    ZVIVS_SDK_Osa_SemInit();
    ZVIVS_SDK_Osa_ThrInit();
    ZVIVS_SDK_Osa_QueInit();
    ZVIVS_SDK_Osa_QuePriInit();
    ZVIVS_SDK_Utils_ThrPoolInit();
}

}  // namespace

TEST(ThrPool_Death, poolWithoutGeneralWorkersOrAttributesIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            bringUpForDeath();
            ZVIVS_SDK_Utils_ThrPoolPrm p{};
            p.nJobs = 1;
            ZVIVS_SDK_Utils_ThrPoolHndl pool = nullptr;
            ZVIVS_SDK_Utils_ThrPool_Create(&pool, &p);
        },
        "ASSERT");
    // Per-CPU workers do not make up for the missing general ones.
    EXPECT_DEATH(
        {
            bringUpForDeath();
            ZVIVS_SDK_Utils_ThrPoolPrm p{};
            p.nJobs = 1;
            p.perCpu = 1;
            ZVIVS_SDK_Utils_ThrPoolHndl pool = nullptr;
            ZVIVS_SDK_Utils_ThrPool_Create(&pool, &p);
        },
        "ASSERT");
    EXPECT_DEATH(
        {
            bringUpForDeath();
            ZVIVS_SDK_Utils_ThrPoolHndl pool = nullptr;
            ZVIVS_SDK_Utils_ThrPool_Create(&pool, nullptr);
        },
        "ASSERT");
}

TEST(ThrPool_Death, cpuOutsideTheRangeIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            bringUpForDeath();
            ZVIVS_SDK_Utils_ThrPoolPrm p{};
            p.nThreads = 1;
            p.nJobs = 1;
            ZVIVS_SDK_Utils_ThrPoolHndl pool = nullptr;
            ZVIVS_SDK_Utils_ThrPool_Create(&pool, &p);
            Counter c;
            ZVIVS_SDK_Utils_ThrPool_AddWorkWithOneJob(pool, countJob, &c, nullptr, 16, nullptr);
        },
        "ASSERT");
}
