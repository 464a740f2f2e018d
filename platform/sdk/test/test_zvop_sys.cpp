// The platform SDK's stop, from outside: an application whose stop callback never returns is
// ended by the platform once the stop budget has passed, with exit status 2 and a line that says
// so (a helper process: the SDK ends the process it runs in).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts a helper program with its output in "<dir>/out.txt" and the scenario folder `dir`.
pid_t spawnHelper(const std::string& program, const std::string& dir) {
    const std::string out = dir + "/out.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("KESTRAVO_", 0) != 0) env.push_back(*e);
    env.push_back("KESTRAVO_SCENARIO=" + dir);  // no system.json: the run ends by a signal
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits up to 30 s for the helper to end; false (and the helper killed) when it did not.
bool reap(pid_t pid, int& status) {
    using Clock = std::chrono::steady_clock;
    const auto due = Clock::now() + std::chrono::seconds(30);
    pid_t r = 0;
    while ((r = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < due)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (r != 0) return true;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

std::string tempDir() {
    std::string pattern = (fs::temp_directory_path() / "kv-zvop-stop-XXXXXX").string();
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// The watchdog's budget: the camera's 9.5 s, or the scenario's "stopBudgetMs".
struct Budget {
    const char* systemJson;  // nullptr: no system.json
    const char* line;
};

class Zvop_StopBudget : public ::testing::TestWithParam<Budget> {};

TEST_P(Zvop_StopBudget, anApplicationThatDoesNotStopIsEndedWithStatusTwo) {
    const std::string dir = tempDir(), out = dir + "/out.txt";
    ASSERT_FALSE(dir.empty());
    if (GetParam().systemJson != nullptr)
        std::ofstream(dir + "/system.json") << GetParam().systemJson;
    const pid_t pid = spawnHelper(KV_STOP_HANG_HELPER, dir);
    ASSERT_GT(pid, 0);

    using Clock = std::chrono::steady_clock;
    auto due = Clock::now() + std::chrono::seconds(30);
    while (readAll(out).find("ready") == std::string::npos && Clock::now() < due)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(readAll(out).find("ready"), std::string::npos) << readAll(out);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(reap(pid, status)) << "still running 30 s after SIGTERM\n" << readAll(out);
    EXPECT_TRUE(WIFEXITED(status)) << readAll(out);
    EXPECT_EQ(WEXITSTATUS(status), 2) << readAll(out);
    const std::string text = readAll(out);
    EXPECT_NE(text.find("zvop: the platform stops the application"), std::string::npos) << text;
    EXPECT_NE(text.find(GetParam().line), std::string::npos) << text;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(
    Budgets, Zvop_StopBudget,
    ::testing::Values(
        Budget{nullptr,
               "the application has not ended 9500 ms after the stop: the platform ends it"},
        Budget{R"({"stopBudgetMs": 7000})",
               "the application has not ended 7000 ms after the stop: the platform ends it"}),
    [](const ::testing::TestParamInfo<Budget>& info) {
        return info.param.systemJson == nullptr ? std::string("camera") : std::string("scenario");
    });

// An application whose start failed returns from main without ZVOP_SYS_deInit: the process ends
// with the application's own status and its line, not in an abort of the platform's thread.
TEST(Zvop_Stop, anApplicationThatEndsWithoutDeInitEndsWithItsOwnStatus) {
    const std::string dir = tempDir(), out = dir + "/out.txt";
    ASSERT_FALSE(dir.empty());
    const pid_t pid = spawnHelper(KV_FAILED_START_HELPER, dir);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_TRUE(reap(pid, status)) << "still running 30 s after its main returned\n"
                                   << readAll(out);
    const std::string text = readAll(out);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << text;
    EXPECT_EQ(WEXITSTATUS(status), 3) << text;
    EXPECT_NE(text.find("the start failed"), std::string::npos) << text;
    EXPECT_EQ(text.find("terminate called"), std::string::npos) << text;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
