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

TEST(Zvop_Stop, anApplicationThatDoesNotStopIsEndedWithStatusTwo) {
    std::string pattern = (fs::temp_directory_path() / "kv-zvop-stop-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string dir = pattern, out = dir + "/out.txt";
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
    std::string program = KV_STOP_HANG_HELPER;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    using Clock = std::chrono::steady_clock;
    auto due = Clock::now() + std::chrono::seconds(30);
    while (readAll(out).find("ready") == std::string::npos && Clock::now() < due)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(readAll(out).find("ready"), std::string::npos) << readAll(out);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    pid_t r = 0;
    due = Clock::now() + std::chrono::seconds(30);
    while ((r = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < due)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (r == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "still running 30 s after SIGTERM\n" << readAll(out);
    }
    EXPECT_TRUE(WIFEXITED(status)) << readAll(out);
    EXPECT_EQ(WEXITSTATUS(status), 2) << readAll(out);
    const std::string text = readAll(out);
    EXPECT_NE(text.find("zvop: the platform stops the application"), std::string::npos) << text;
    EXPECT_NE(
        text.find("the application has not ended 9500 ms after the stop: the platform ends it"),
        std::string::npos)
        << text;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
