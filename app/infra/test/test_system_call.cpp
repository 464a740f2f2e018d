#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/infra/SystemCall.h"
#include "platform/path/TestRoot.h"

using namespace Zorvan::Infra;

TEST(SystemCall_Shell, resultsAndStatus) {
    kv::test::ScopedCameraRoot root;  // no launcher installed in this root
    EXPECT_EQ(systemCall(nullptr), 1);
    int status = systemCall("exit 3");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    status = systemCall("no-such-program-kestravo 2>/dev/null");
    EXPECT_EQ(WEXITSTATUS(status), 127);
    std::string file = root.path() + "/made";
    EXPECT_EQ(systemCall(("touch " + file).c_str()), 0);
    EXPECT_EQ(access(file.c_str(), F_OK), 0);
    EXPECT_EQ(getProcessId(), static_cast<int>(getpid()));
}

// With SIGCHLD ignored the child is reaped by the system: the wait fails and the result is -1.
TEST(SystemCall_Shell, aFailedWaitGivesMinusOne) {
    kv::test::ScopedCameraRoot root;
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &previous), 0);
    int status = systemCall("exit 0");
    sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(status, -1);
}

TEST(SystemCall_Shell, runsThroughTheConfiguredLauncher) {
    kv::test::ScopedCameraRoot root;
    // A stand-in launcher that records its own name and arguments, then runs them.
    std::string bin = root.path() + "/usr/bin";
    ASSERT_EQ(systemCall(("mkdir -p " + bin).c_str()), 0);
    std::string launcher = bin + "/ZorvanExec";
    FILE* f = fopen(launcher.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "#!/bin/sh\necho \"$0|$1|$2|$3\" > %s/args\nexec /bin/sh \"$2\" \"$3\"\n",
            root.path().c_str());
    fclose(f);
    chmod(launcher.c_str(), 0755);
    // The launcher receives "/bin/sh" as its first argument list entry (its own name is the path).
    setLauncherPath("/usr/bin/ZorvanExec");
    int status = systemCall("exit 4");
    EXPECT_EQ(WEXITSTATUS(status), 4);
    FILE* args = fopen((root.path() + "/args").c_str(), "r");
    ASSERT_NE(args, nullptr);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, args), nullptr);
    fclose(args);
    EXPECT_EQ(std::string(line), launcher + "|sh|-c|exit 4\n");

    // A launcher that is there but cannot be executed: the child ends with 127.
    chmod(launcher.c_str(), 0644);
    status = systemCall("exit 0");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 127);
}

// The launcher's own argument list starts with "/bin/sh". A script launcher cannot show that
// entry (the kernel puts the script's path there), so the launcher here is a program that names
// itself by it: cat, whose option parser reports the unknown "-c" under its first entry.
TEST(SystemCall_Shell, theLauncherIsCalledByTheShellsName) {
    kv::test::ScopedCameraRoot root;
    std::string bin = root.path() + "/usr/bin";
    ASSERT_EQ(systemCall(("mkdir -p " + bin).c_str()), 0);
    ASSERT_EQ(symlink("/bin/cat", (bin + "/ZorvanExec").c_str()), 0);
    setLauncherPath("/usr/bin/ZorvanExec");
    testing::internal::CaptureStderr();
    int status = systemCall("exit 4");
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(err.find("/bin/sh: invalid option -- 'c'"), std::string::npos) << err;
}

// A signal that interrupts the wait does not end it: the result is still the command's status.
TEST(SystemCall_Shell, aSignalDuringTheWaitKeepsWaiting) {
    kv::test::ScopedCameraRoot root;
    struct sigaction note = {}, previous = {};
    note.sa_handler = [](int) {};
    sigemptyset(&note.sa_mask);
    note.sa_flags = 0;  // no restart: the wait returns EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &note, &previous), 0);

    // The command waits for the flag, which is made only after the waiting thread has had
    // signals for a while.
    const std::string flag = root.path() + "/go";
    const std::string command = "i=0; while [ ! -e " + flag +
                                " ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; exit 5";
    const pthread_t waiter = pthread_self();
    std::atomic<bool> done{false};
    std::thread signaller([&] {
        for (int i = 0; i < 30 && !done; ++i) {
            pthread_kill(waiter, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::FILE* f = std::fopen(flag.c_str(), "w");
        if (f != nullptr) std::fclose(f);
    });
    int status = systemCall(command.c_str());
    done = true;
    signaller.join();
    sigaction(SIGUSR1, &previous, nullptr);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 5);
}

// Without the launcher the child closes every inherited descriptor from 3 on before the shell
// starts; the standard three stay open.
TEST(SystemCall_Shell, childGetsNoInheritedDescriptors) {
    kv::test::ScopedCameraRoot root;
    int fd = open((root.path() + "/held").c_str(), O_CREAT | O_WRONLY, 0644);  // no close-on-exec
    ASSERT_GE(fd, 3);
    std::string command = "[ ! -e /proc/$$/fd/" + std::to_string(fd) + " ]";
    for (int standard = 0; standard < 3; ++standard)  // each one this process holds stays open
        if (fcntl(standard, F_GETFD) != -1)
            command += " && [ -e /proc/$$/fd/" + std::to_string(standard) + " ]";
    int status = systemCall(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Nothing from 3 on is left, the lowest one included, whatever this process holds there
    // (the listing runs in a child of the shell and shows the shell's table; the shell keeps
    // descriptors of its own from 10 on).
    std::string listing = root.path() + "/fds";
    status = systemCall(("ls /proc/$$/fd > " + listing).c_str());
    close(fd);
    ASSERT_TRUE(WIFEXITED(status));
    std::FILE* f = std::fopen(listing.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string inherited;
    char line[32];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        const int n = std::atoi(line);
        if (n >= 3 && n < 10) inherited += line;
    }
    std::fclose(f);
    EXPECT_EQ(inherited, "") << "held descriptor " << fd;
}
