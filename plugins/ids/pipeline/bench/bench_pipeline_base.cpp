// Log statements off and on against fprintf; Schedule-to-start and throughput of the pool against
// oneTBB's task_group with the same number of threads.
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/task_group.h>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/ThreadPool.h"

using namespace zvpipe;

// Baseline for the two benchmarks below: the loop does nothing but pass through a DEBUG statement,
// so the time per iteration is what such a line costs its caller.
static void BM_LogOff(benchmark::State& state) {
    for (auto _ : state) ZVPIPE_LOG(DEBUG) << "frame" << 42 << "skipped";
}
BENCHMARK(BM_LogOff);

static void BM_LogOnToNull(benchmark::State& state) {
    // The stream pointer is kept so that the real stderr is back before later benchmarks, whose
    // failure messages go there. The null stream is closed first because stderr is the sole handle
    // to it.
    FILE* saved = stderr;
    stderr = fopen("/dev/null", "w");
    for (auto _ : state) ZVPIPE_LOG(ERROR) << "frame" << 42 << "written";
    fclose(stderr);
    stderr = saved;
}
BENCHMARK(BM_LogOnToNull);

static void BM_FprintfToNull(benchmark::State& state) {
    FILE* f = fopen("/dev/null", "w");
    for (auto _ : state) {
        fprintf(f, "[IVS_PIPE][ERROR] frame %d written\n", 42);
        // The flush sends each line out by itself; without it stdio would gather many lines into
        // one write and the figure would mostly show buffering.
        fflush(f);
    }
    fclose(f);
}
BENCHMARK(BM_FprintfToNull);

// Both sides get this number: as the pool's worker count and as oneTBB's parallelism limit.
static constexpr int kThreads = 4;

// Spins (then yields) until `done`; a task that never runs ends the benchmark after 10 s with a
// message and status 1 (the task still refers to this frame, so it cannot simply be left).
template <typename Done>
static void awaitOrEnd(Done done, bool yield) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (uint32_t i = 0; !done(); ++i) {
        // The clock is read once in 4096 passes, so that the wait itself stays cheap; pass 0 reads
        // it too. The counter may wrap, since 2^32 is a multiple of 4096.
        if ((i & 4095) == 0 && std::chrono::steady_clock::now() > until) {
            std::fprintf(stderr, "bench check failed: a scheduled task did not run within 10 s\n");
            // _Exit runs no destructors, so the pool is not torn down while a late task could
            // still write into the caller's frame.
            std::_Exit(1);
        }
        // Throughput runs yield to leave the core to the workers; the latency run keeps spinning
        // to notice the start at once.
        if (yield) std::this_thread::yield();
    }
}

static void BM_PoolScheduleToStart(benchmark::State& state) {
    ZVIVS_SDK_Init();
    {
        // The inner block ends the pool's life before ZVIVS_SDK_DeInit runs.
        ThreadOptions options;
        options.thread_policy = "SCHED_OTHER";
        ThreadPool pool(options, "zvpipe", kThreads);
        pool.StartWorkers();
        for (auto _ : state) {
            // A fresh flag per round, captured by reference: the round may not end before the task
            // has stored to it, which is what the wait ensures.
            std::atomic<bool> started{false};
            pool.Schedule(
                [&](zvpipe::TaskName&) { started.store(true, std::memory_order_release); });
            awaitOrEnd([&] { return started.load(std::memory_order_acquire); }, false);
        }
    }
    ZVIVS_SDK_DeInit();
}
BENCHMARK(BM_PoolScheduleToStart)->UseRealTime();

static void BM_TbbScheduleToStart(benchmark::State& state) {
    // The limit counts the calling thread as well as oneTBB's workers, and holds as long as this
    // object lives.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, kThreads);
    tbb::task_group group;
    for (auto _ : state) {
        std::atomic<bool> started{false};
        group.run([&] { started.store(true, std::memory_order_release); });
        while (!started.load(std::memory_order_acquire)) {
        }
    }
    // Seeing the flag set does not mean that the task has finished, and a task_group must be
    // waited for before it is destroyed.
    group.wait();
}
BENCHMARK(BM_TbbScheduleToStart)->UseRealTime();

static void BM_PoolThroughput(benchmark::State& state) {
    ZVIVS_SDK_Init();
    {
        ThreadOptions options;
        options.thread_policy = "SCHED_OTHER";
        ThreadPool pool(options, "zvpipe", kThreads);
        pool.StartWorkers();
        const int n = 1000;
        for (auto _ : state) {
            // Counts down from 1000; the round ends at 0, when no task has any further use for
            // this local.
            std::atomic<int> left{n};
            for (int i = 0; i < n; ++i)
                pool.Schedule([&](zvpipe::TaskName&) { left.fetch_sub(1); });
            awaitOrEnd([&] { return left.load() == 0; }, true);
        }
        // 50 rounds count as 50,000 items; with UseRealTime the rate is per second of wall time,
        // not of the feeding thread's CPU time.
        state.SetItemsProcessed(state.iterations() * n);
    }
    ZVIVS_SDK_DeInit();
}
BENCHMARK(BM_PoolThroughput)->UseRealTime();

static void BM_TbbThroughput(benchmark::State& state) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, kThreads);
    tbb::task_group group;
    const int n = 1000;
    for (auto _ : state) {
        std::atomic<int> left{n};
        for (int i = 0; i < n; ++i) group.run([&] { left.fetch_sub(1); });
        group.wait();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TbbThroughput)->UseRealTime();
