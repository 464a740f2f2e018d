// What every benchmark of the tree shares: a figure counts only when the benchmark also checked
// what it computed, so a wrong output (or a run that could not be set up) is reported as an error
// and makes the whole benchmark executable end with status 1, once every selected benchmark ran.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvbench {

// The benchmark's output is wrong (or it could not run): `why` goes to standard error at once and
// becomes the benchmark's error; a second failure of the same run is only printed. The caller
// leaves the benchmark (or breaks out of its loop). In a run with repetitions
// (--benchmark_repetitions), whose statistics Google Benchmark cannot make over a failed
// repetition, the executable ends here with status 1.
void fail(benchmark::State& state, const std::string& why);

// fail(state, why) unless `ok`; returns `ok`.
bool expect(benchmark::State& state, bool ok, const std::string& why);

// A digest of outputs against the one a test pins for the same input.
bool expectDigest(benchmark::State& state, uint64_t got, uint64_t pinned, const std::string& what);

// Runs the benchmarks the command line selects, shown by `display` (none: the reporter the
// command line asks for); 1 when an argument is not understood or a benchmark failed, else 0.
int runAll(int argc, char** argv, benchmark::BenchmarkReporter* display = nullptr);

// While it lives, what the process writes to standard output goes nowhere: a benchmark that starts
// its subject again between timed frames keeps the subject's start-up lines off the report.
class MutedStdout {
public:
    MutedStdout();
    ~MutedStdout();
    MutedStdout(const MutedStdout&) = delete;
    MutedStdout& operator=(const MutedStdout&) = delete;

private:
    int m_saved = -1;
};

// A 64-bit FNV-1a digest, for outputs compared over runs and builds.
struct Fnv1a {
    uint64_t h = 14695981039346656037ull;
    void add(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T>
    void value(const T& v) {
        add(&v, sizeof v);
    }
};

}  // namespace kvbench
