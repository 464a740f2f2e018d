#include "bench/BenchCheck.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

namespace kvbench {

void fail(benchmark::State& state, const std::string& why) {
    std::fprintf(stderr, "bench check failed: %s\n", why.c_str());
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
    FailureWatch watch(display ? display : benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&watch);
    benchmark::Shutdown();
    if (watch.failed().empty()) return 0;
    std::fprintf(stderr, "%s: %zu benchmark(s) failed:\n", argv[0], watch.failed().size());
    for (const std::string& f : watch.failed()) std::fprintf(stderr, "  %s\n", f.c_str());
    return 1;
}

}  // namespace kvbench
