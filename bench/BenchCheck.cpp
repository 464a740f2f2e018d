#include "bench/BenchCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

// What the command line (or BENCHMARK_REPETITIONS) asked of Google Benchmark, once it read it.
namespace benchmark {
extern int32_t FLAGS_benchmark_repetitions;
}  // namespace benchmark

namespace kvbench {

namespace {

// The executable, for the line that ends a repeated run.
const char* g_program = "bench";
// Google Benchmark 1.7 cannot make its statistics over repetitions of which some failed and
// others did not (it reads the failed run's missing records, or stops the process on a check of
// its own, after the failure's message): a repeated run ends at its first failure instead.
bool g_endAtFailure = false;

}  // namespace

void fail(benchmark::State& state, const std::string& why) {
    std::fprintf(stderr, "bench check failed: %s\n", why.c_str());
    if (g_endAtFailure) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: a benchmark failed in one of its repetitions: ended here\n",
                     g_program);
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (!state.error_occurred()) state.SkipWithError(why.c_str());
}

bool expect(benchmark::State& state, bool ok, const std::string& why) {
    if (!ok) fail(state, why);
    return ok;
}

bool expectDigest(benchmark::State& state, uint64_t got, uint64_t pinned, const std::string& what) {
    if (got == pinned) return true;
    char text[96];
    std::snprintf(text, sizeof text, ": digest %016" PRIx64 ", the test pins %016" PRIx64, got,
                  pinned);
    fail(state, what + text);
    return false;
}

MutedStdout::MutedStdout() {
    std::fflush(stdout);
    m_saved = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (m_saved < 0 || null < 0 || ::dup2(null, STDOUT_FILENO) < 0) {
        if (m_saved >= 0) ::close(m_saved);
        m_saved = -1;
    }
    if (null >= 0) ::close(null);
}

MutedStdout::~MutedStdout() {
    if (m_saved < 0) return;
    std::fflush(stdout);
    ::dup2(m_saved, STDOUT_FILENO);
    ::close(m_saved);
}

namespace {

// Passes every report on to the reporter that shows them and keeps the runs that failed.
class FailureWatch : public benchmark::BenchmarkReporter {
public:
    explicit FailureWatch(benchmark::BenchmarkReporter* shown) : m_shown(shown) {}
    bool ReportContext(const Context& context) override { return m_shown->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.error_occurred) m_failed.push_back(r.benchmark_name() + ": " + r.error_message);
        m_shown->ReportRuns(runs);
    }
    void Finalize() override { m_shown->Finalize(); }
    const std::vector<std::string>& failed() const { return m_failed; }

private:
    benchmark::BenchmarkReporter* m_shown;
    std::vector<std::string> m_failed;
};

}  // namespace

int runAll(int argc, char** argv, benchmark::BenchmarkReporter* display) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (argc > 0) g_program = argv[0];
    g_endAtFailure = benchmark::FLAGS_benchmark_repetitions > 1;
    FailureWatch watch(display ? display : benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&watch);
    benchmark::Shutdown();
    if (watch.failed().empty()) return 0;
    std::fprintf(stderr, "%s: %zu benchmark(s) failed:\n", argv[0], watch.failed().size());
    for (const std::string& f : watch.failed()) std::fprintf(stderr, "  %s\n", f.c_str());
    return 1;
}

}  // namespace kvbench
