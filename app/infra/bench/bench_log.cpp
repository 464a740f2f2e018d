#include <benchmark/benchmark.h>

#include <cstdio>

#include "app/infra/Log.h"

using namespace Zorvan::Infra;

// The common case: a call above the log level costs one comparison.
static void BM_LogFiltered(benchmark::State& state) {
    setLogLevel(4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(logFilter(6, "Infra", __FILE__, __FUNCTION__, __LINE__, "",
                                           "value %d text %s\n", 42, "abc"));
    }
}
BENCHMARK(BM_LogFiltered);

// A printed line, written to a null stream so that the terminal does not dominate.
static void BM_LogPrinted(benchmark::State& state) {
    setLogLevel(4);
    FILE* saved = stdout;
    stdout = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        benchmark::DoNotOptimize(logFilter(4, "Infra", __FILE__, __FUNCTION__, __LINE__, "",
                                           "value %d text %s\n", 42, "abc"));
    }
    std::fclose(stdout);
    stdout = saved;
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
