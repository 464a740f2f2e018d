// The benchmarks' shared main ends with status 1 when a check failed, with the failure said, also
// when the check fails in only some repetitions of a repeated run, whose statistics Google
// Benchmark cannot make (it crashed or stopped on a check of its own then).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    int status = -1;  // the exit status, -1 after a signal
    int signal = 0;
    std::string out, err;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The probe run with the arguments and these variables beside the test's environment.
Outcome runProbe(const std::vector<std::string>& args, const std::vector<std::string>& vars) {
    const std::string dir = ::testing::TempDir();
    const std::string out = dir + "/bench_probe.out", err = dir + "/bench_probe.err";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argStore{KV_BENCH_PROBE};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("KV_PROBE_", 0) != 0) envStore.push_back(*e);
    envStore.insert(envStore.end(), vars.begin(), vars.end());
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    Outcome o;
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, KV_BENCH_PROBE, &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return o;
    // The probe's benchmarks run a few microseconds; a probe still running after a minute is
    // stopped and fails the case.
    int status = 0;
    pid_t ended = 0;
    for (int waited = 0; ended == 0 && waited < 6000; ++waited) {
        ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == 0) ::usleep(10000);
    }
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        o.err = "the probe did not end within a minute";
        return o;
    }
    if (ended != pid) return o;
    if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    o.out = readFile(out);
    o.err = readFile(err);
    return o;
}

TEST(BenchCheck, aFailedCheckEndsWithStatusOneAlsoInARepeatedRun) {
    const struct {
        const char* name;
        std::vector<std::string> args, vars;
        int status;
        bool passesRan;  // the benchmark after the failing one ran
    } kCases[] = {
        {"no failure", {}, {}, 0, true},
        {"no failure, repeated", {"--benchmark_repetitions=3"}, {}, 0, true},
        {"a failure", {}, {"KV_PROBE_FAIL_AT=1"}, 1, true},
        {"a failure before the timing", {}, {"KV_PROBE_FAIL_AT=1", "KV_PROBE_BEFORE=1"}, 1, true},
        {"the first of three repetitions fails after the timing",
         {"--benchmark_repetitions=3"},
         {"KV_PROBE_FAIL_AT=1"},
         1,
         false},
        {"the first of three repetitions fails before the timing",
         {"--benchmark_repetitions=3"},
         {"KV_PROBE_FAIL_AT=1", "KV_PROBE_BEFORE=1"},
         1,
         false},
        {"the second of three repetitions fails before the timing",
         {"--benchmark_repetitions=3"},
         {"KV_PROBE_FAIL_AT=2", "KV_PROBE_BEFORE=1"},
         1,
         false},
        {"the last of three repetitions fails after the timing",
         {"--benchmark_repetitions=3"},
         {"KV_PROBE_FAIL_AT=3"},
         1,
         false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Outcome o = runProbe(c.args, c.vars);
        EXPECT_EQ(o.signal, 0) << o.err;
        ASSERT_EQ(o.status, c.status) << o.out << o.err;
        EXPECT_EQ(o.out.find("BM_Passes") != std::string::npos, c.passesRan) << o.out;
        if (c.status == 0) continue;
        EXPECT_NE(o.err.find("bench check failed: the output"), std::string::npos) << o.err;
    }
}

}  // namespace
