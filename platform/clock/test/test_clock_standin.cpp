// The clock stand-in loaded ahead of the C library in a helper process: the wall clock starts at
// KESTRAVO_CLOCK_START through every way of reading it, the monotonic clock keeps its pace, and
// without a (usable) start the clock is the machine's.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs the probe with the stand-in preloaded and `start` (if any) as the clock's start; its
// numbers, empty on failure.
std::vector<long long> probe(const char* start) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 &&
            std::strncmp(*e, "KESTRAVO_CLOCK_START=", 21) != 0)
            env.push_back(*e);
    env.push_back(std::string("LD_PRELOAD=") + KV_CLOCK_STANDIN);
    if (start != nullptr) env.push_back(std::string("KESTRAVO_CLOCK_START=") + start);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string program = KV_CLOCK_PROBE;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    if (rc == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        char buf[256];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == 0) kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
    }
    close(fds[0]);
    std::istringstream in(out);
    std::vector<long long> v;
    for (long long x = 0; in >> x;) v.push_back(x);
    return v.size() == 5 ? v : std::vector<long long>{};
}

TEST(ClockStandIn, wallClockStartsAtTheGivenMomentAndTheMonotonicClockKeepsItsPace) {
    const long long start = 1798451990;  // 2026-12-28 09:59:50 UTC
    const std::vector<long long> v = probe(std::to_string(start).c_str());
    ASSERT_EQ(v.size(), 5u) << "the probe did not run";
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_GE(v[i], start) << "reading " << i;
        // The machine's clock is days away: a minute covers a helper that starts slowly.
        EXPECT_LE(v[i], start + 60) << "reading " << i;
    }
    EXPECT_GE(v[4], 200) << "a 200 ms sleep on the monotonic clock";
    EXPECT_LT(v[4], 20000);
}

TEST(ClockStandIn, withoutAUsableStartTheClockIsTheMachines) {
    for (const char* start :
         {static_cast<const char*>(nullptr), "", "soon", "12x", "99999999999999999999"}) {
        const long long now = static_cast<long long>(std::time(nullptr));
        const std::vector<long long> v = probe(start);
        ASSERT_EQ(v.size(), 5u) << (start ? start : "(none)");
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_GE(v[i], now - 1) << (start ? start : "(none)") << " reading " << i;
            EXPECT_LE(v[i], now + 30) << (start ? start : "(none)") << " reading " << i;
        }
    }
}

}  // namespace
