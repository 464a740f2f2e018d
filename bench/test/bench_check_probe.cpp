// A benchmark executable of the shared main whose check fails where the test says: on the n-th
// call of its benchmark (KV_PROBE_FAIL_AT, 0: never), before the timed loop (KV_PROBE_BEFORE set)
// or after it. Each call is one repetition: the iterations are fixed, so no call goes to finding
// them. A second benchmark never fails and runs after it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/BenchCheck.h"

namespace {

int g_calls = 0;

void BM_FailsOnce(benchmark::State& state) {
    const char* at = std::getenv("KV_PROBE_FAIL_AT");
    const bool fails = at != nullptr && ++g_calls == std::atoi(at);
    if (fails && std::getenv("KV_PROBE_BEFORE") != nullptr)
        return kvbench::fail(state, "the output before the timing is wrong");
    int sum = 0;
    for (auto _ : state) benchmark::DoNotOptimize(sum += 1);
    kvbench::expect(state, !fails, "the output of call " + std::to_string(g_calls) + " is wrong");
}
BENCHMARK(BM_FailsOnce)->Iterations(10);

void BM_Passes(benchmark::State& state) {
    int sum = 0;
    for (auto _ : state) benchmark::DoNotOptimize(sum += 1);
}
BENCHMARK(BM_Passes)->Iterations(10);

}  // namespace
