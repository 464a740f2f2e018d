// Cases that do what a process does once (the program's start-up, the platform SDK's
// initialisation, a library bound for good) run alone in a fresh test process. Such a case begins
//   if (!kv::test::inOwnProcess()) return;
// Run among other cases, it starts the test binary again on just this case (a helper process
// started with posix_spawn, never a fork of a process that has threads), waits for it with a
// time-out, and reports its result and output as this case's. In the fresh process, or when the
// process runs this one case only, it returns true and the case runs.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kv::test {

inline bool inOwnProcess(int timeoutSeconds = 120) {
    static const char kMark[] = "KV_TEST_OWN_PROCESS";
    const testing::UnitTest* unit = testing::UnitTest::GetInstance();
    const testing::TestInfo* info = unit->current_test_info();
    if (info == nullptr) return true;
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    const char* mark = std::getenv(kMark);
    if (mark != nullptr && name == mark) return true;
    if (unit->test_to_run_count() == 1 && GTEST_FLAG_GET(repeat) == 1) return true;

    std::string output = (std::filesystem::temp_directory_path() / "kestravo-case-XXXXXX").string();
    const int fd = ::mkstemp(output.data());
    if (fd < 0) {
        ADD_FAILURE() << "no file for the output of " << name;
        return false;
    }
    std::vector<std::string> env;
    const std::string prefix = std::string(kMark) + "=";
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.push_back(*e);
    env.push_back(prefix + name);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + name;
    char* argv[] = {self.data(), filter.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_adddup2(&actions, fd, 2);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fd);
    if (spawned != 0) {
        ::unlink(output.c_str());
        ADD_FAILURE() << "cannot start " << name
                      << " in a process of its own: " << std::strerror(spawned);
        return false;
    }
    int status = 0;
    bool timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::stringstream text;
    text << std::ifstream(output).rdbuf();
    ::unlink(output.c_str());
    const std::string log = text.str();
    const bool passed = !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                        log.find("[  PASSED  ] 1 test.") != std::string::npos;
    EXPECT_TRUE(passed) << name << " in a process of its own "
                        << (timedOut ? "timed out" : "failed") << ":\n"
                        << log;
    return false;
}

}  // namespace kv::test
