// The IDS build's directory making, path tests and joining thread delete.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "plugins/common/os/test/osa_test_util.h"

using namespace kvpos;

namespace {

class Osa_Ids : public OsaModules {};

bool isDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST_F(Osa_Ids, mkdirMakesOneLevelAndReportsTheSystemsReason) {
    TempDir dir;
    LogCapture log;
    const std::string made = dir.file("PerformanceDataResult");
    EXPECT_EQ(0, ZVIVS_SDK_Osa_Dir_Mkdir(made.c_str()));
    EXPECT_TRUE(isDir(made));
    EXPECT_EQ("", log.text());

    struct Case {
        std::string path;
        const char* reason;
    } const cases[] = {
        {made, strerror(EEXIST)},
        {dir.file("missing/child"), strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(-1, ZVIVS_SDK_Osa_Dir_Mkdir(c.path.c_str())) << c.path;
        EXPECT_TRUE(log.has("ERROR  (ZVIVS_SDK_Osa_Dir_Mkdir|")) << log.text();
        EXPECT_TRUE(log.has("): mkdir " + c.path + " failed by " + c.reason)) << log.text();
    }
    EXPECT_FALSE(isDir(dir.file("missing")));
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_Dir_Mkdir(nullptr));

    // Every permission bit, less the process's file-creation mask (put back at once).
    const mode_t mask = umask(005);
    const std::string masked = dir.file("masked");
    const int32_t rc = ZVIVS_SDK_Osa_Dir_Mkdir(masked.c_str());
    umask(mask);
    ASSERT_EQ(0, rc);
    struct stat st;
    ASSERT_EQ(0, stat(masked.c_str(), &st));
    EXPECT_EQ(0772u, st.st_mode & 0777u);
}

TEST_F(Osa_Ids, accessTestsExistenceAndModesWithoutChangingAnything) {
    TempDir dir;
    const std::string file = dir.file("Alg_mem.json");
    { std::ofstream(file) << "{}"; }
    chmod(file.c_str(), 0400);
    LogCapture log;
    EXPECT_EQ(0, ZVIVS_SDK_Osa_File_access(file.c_str(), F_OK));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_File_access(dir.path().c_str(), F_OK));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_File_access(file.c_str(), R_OK));
    EXPECT_EQ("", log.text());

    EXPECT_EQ(-1, ZVIVS_SDK_Osa_File_access(dir.file("missing").c_str(), F_OK));
    EXPECT_TRUE(log.has("ERROR  (ZVIVS_SDK_Osa_File_access|")) << log.text();
    EXPECT_TRUE(log.has(std::string("): access failed by ") + strerror(ENOENT))) << log.text();
    EXPECT_EQ(1u, log.count("access failed by"));
    // Execute permission is not granted on the plain file (root still lacks it: no x bit at all).
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_File_access(file.c_str(), X_OK));
    EXPECT_FALSE(access(dir.file("missing").c_str(), F_OK) == 0);
}

struct Worker {
    std::atomic<bool> finish{false};
    std::atomic<bool> ended{false};
};

void* work(void* arg) {
    Worker* w = static_cast<Worker*>(arg);
    // Bounded, so a broken join cannot hang the test binary.
    for (int i = 0; i < 10000 && !w->finish; ++i) ZVIVS_SDK_Osa_Msleep(1);
    ZVIVS_SDK_Osa_Msleep(20);
    w->ended = true;
    return nullptr;
}

ZVIVS_SDK_Osa_ThrHndl start(Worker& w) {
    ZVIVS_SDK_Osa_ThrAttr a{};
    a.entry = work;
    a.arg = &w;
    snprintf(a.name, sizeof(a.name), "%s", "ids_join");
    ZVIVS_SDK_Osa_ThrHndl t = nullptr;
    EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrCreate(&t, &a));
    return t;
}

TEST_F(Osa_Ids, joinWaitsForTheThreadToEndWithoutCancellingIt) {
    LogCapture log;
    // Still running: the join returns only after the thread's own last step.
    Worker running;
    ZVIVS_SDK_Osa_ThrHndl t = start(running);
    running.finish = true;
    EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrJoin(t));
    EXPECT_TRUE(running.ended);
    EXPECT_TRUE(log.has("join thread pid:")) << log.text();

    // Already ended: completes at once.
    Worker ended;
    ended.finish = true;
    t = start(ended);
    for (int i = 0; i < 5000 && !ended.ended; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(ended.ended);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrJoin(t));
    // The fixture's stop fails when a handle was left behind.
}

}  // namespace
