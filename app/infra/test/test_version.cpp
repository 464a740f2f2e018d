#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <thread>

#include "app/infra/LastError.h"
#include "app/infra/SystemCall.h"
#include "app/infra/Version.h"
#include "platform/path/TestRoot.h"

using namespace Zorvan::Infra;

TEST(Version_Record, parsesSvnAndDate) {
    struct Case {
        const char* svn;
        const char* date;
        int svnNumber, year, month, day;
    };
    const Case cases[] = {
        {"", "May 23 2026", 0, 2026, 5, 23},
        {"4567", "Jan  1 2020", 4567, 2020, 1, 1},
        {"$Rev: 89 $", "Dec 31 1999", 89, 1999, 12, 31},
        {"abc", "???", 0, 0, 13, 0},
        {"r12:34", "may 2 2026", 12, 2026, 13, 2},  // month texts are case-sensitive
    };
    for (const Case& c : cases) {
        CVersion v("Name", 1, 2, 3, c.svn, c.date);
        EXPECT_EQ(v.svn, c.svnNumber) << c.svn;
        EXPECT_EQ(v.date.year, c.year) << c.date;
        EXPECT_EQ(v.date.month, c.month) << c.date;
        EXPECT_EQ(v.date.day, c.day) << c.date;
        EXPECT_EQ(v.date.reserved[4], 0);
    }
    CVersion longName("0123456789012345678901234567890123456789", 2, 0, 0, "", "Jan 1 2000");
    EXPECT_EQ(std::string(longName.name), "0123456789012345678901234567890");
    EXPECT_EQ(longName.major, 2);

    testing::internal::CaptureStdout();
    CVersion("Infra2", 2, 0, 1, "7", "Mar  5 2026").print();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[*] Infra2 2.0.1.7 Built in 2026/ 3/ 5 [*]\n"), std::string::npos) << out;
}

TEST(LastError_Code, perThreadAndTexts) {
    setLastError(0x10030001);
    EXPECT_EQ(getLastError(), 0x10030001);
    int seen = -1;
    std::thread([&] { seen = getLastError(); }).join();
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(getLastError(), 0x10030001);  // nothing clears it

    // Messages stay for the process: each run of this case takes a code of its own.
    static int run = 0;
    const int code = 0x7fff1234 + run++;
    EXPECT_EQ(getErrorMessage(code), "");
    setErrorMessage(code, "first");
    setErrorMessage(code, "second");
    EXPECT_EQ(getErrorMessage(code), "second");
    setLastError(-5);
    EXPECT_EQ(getLastError(), -5);
}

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
    EXPECT_GT(getProcessId(), 0);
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
}
