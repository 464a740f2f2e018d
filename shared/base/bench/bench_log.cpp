#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/BenchCheck.h"
#include "shared/base/Log.h"

using namespace Zorvan::Infra;

// The common case: a call above the log level costs one comparison.
static void BM_LogFiltered(benchmark::State& state) {
    setLogLevel(4);
    int64_t printed = 0;
    for (auto _ : state)
        printed += logFilter(6, "Infra", __FILE__, __FUNCTION__, __LINE__, "", "value %d text %s\n",
                             42, "abc") != 0;
    kvbench::expect(state, printed == 0, "a call above the level was printed");
}
BENCHMARK(BM_LogFiltered);

// A printed line, written to a null stream so that the terminal does not dominate.
static void BM_LogPrinted(benchmark::State& state) {
    setLogLevel(4);
    FILE* saved = stdout;
    stdout = std::fopen("/dev/null", "w");
    int64_t dropped = 0;
    for (auto _ : state)
        dropped += logFilter(4, "Infra", __FILE__, __FUNCTION__, __LINE__, "", "value %d text %s\n",
                             42, "abc") <= 0;
    std::fclose(stdout);
    stdout = saved;
    kvbench::expect(state, dropped == 0, "a call at the level was not printed");
}
BENCHMARK(BM_LogPrinted);

static void BM_PlainFprintf(benchmark::State& state) {
    FILE* sink = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::fprintf(sink, "value %d text %s\n", 42, "abc"));
    }
    std::fclose(sink);
}
BENCHMARK(BM_PlainFprintf);
