// Log statements off and on against fprintf; Schedule-to-start and throughput of the pool against
// oneTBB's task_group with the same number of threads.
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/task_group.h>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/ThreadPool.h"

using namespace zvpipe;

static void BM_LogOff(benchmark::State& state) {
    for (auto _ : state) ZVPIPE_LOG(DEBUG) << "frame" << 42 << "skipped";
}
BENCHMARK(BM_LogOff);

static void BM_LogOnToNull(benchmark::State& state) {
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
        fflush(f);
    }
    fclose(f);
}
BENCHMARK(BM_FprintfToNull);

static constexpr int kThreads = 4;

static void BM_PoolScheduleToStart(benchmark::State& state) {
    ZVIVS_SDK_Init();
    {
        ThreadOptions options;
        options.thread_policy = "SCHED_OTHER";
        ThreadPool pool(options, "zvpipe", kThreads);
        pool.StartWorkers();
        for (auto _ : state) {
            std::atomic<bool> started{false};
            pool.Schedule(
                [&](zvpipe::TaskName&) { started.store(true, std::memory_order_release); });
            while (!started.load(std::memory_order_acquire)) {
            }
        }
    }
    ZVIVS_SDK_DeInit();
}
BENCHMARK(BM_PoolScheduleToStart)->UseRealTime();

static void BM_TbbScheduleToStart(benchmark::State& state) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, kThreads);
    tbb::task_group group;
    for (auto _ : state) {
        std::atomic<bool> started{false};
        group.run([&] { started.store(true, std::memory_order_release); });
        while (!started.load(std::memory_order_acquire)) {
        }
    }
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
            std::atomic<int> left{n};
            for (int i = 0; i < n; ++i)
                pool.Schedule([&](zvpipe::TaskName&) { left.fetch_sub(1); });
            while (left.load() != 0) std::this_thread::yield();
        }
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
