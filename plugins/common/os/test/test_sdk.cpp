// SDK bring-up and teardown, the debug-command registry, reports, platform bring-up, and
// media-memory handles through the SoC stand-in.
#include "platform/path/Environment.h"
#include "plugins/common/os/test/fake_soc.h"
#include "plugins/common/os/test/osa_test_util.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/os/zvivs_utils_mem.h"

#include <sched.h>
#include <sys/stat.h>

#include <atomic>

using namespace kvpos;

namespace {

// Gives each test its own SDK_Init and SDK_DeInit pair, and a failed Init stops the test before
// its body runs. m_dir is a member, so it is destroyed only after TearDown, and the files in it
// are still there while the SDK goes down.
class Sdk_Core : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, ZVIVS_SDK_Init()); }
    void TearDown() override { EXPECT_EQ(0, ZVIVS_SDK_DeInit()); }

    // Hands the words to ZVIVS_SDK_DebugRt as a main function would get them, with the command's
    // name first. argv holds pointers into the strings of args, which is taken by value and so
    // lives until the call returns. The array has no closing null, so the count alone bounds it.
    static int32_t run(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        return ZVIVS_SDK_DebugRt((int32_t)argv.size(), argv.data());
    }
    TempDir m_dir;
};

// Handlers are plain functions with no context argument, so the count of calls has to be a global.
// A test sets it to 0 before it counts.
int g_calls = 0;
// The result shows both that this handler ran and how many words it got: "count a b" gives 3 * 10
// = 30, so the command's own name is counted.
int32_t countCmd(int32_t argc, char**) {
    g_calls++;
    return argc * 10;
}
// Returns 0, which countCmd cannot do for a command with a name, so the result of a run tells
// which of the two handlers was bound.
int32_t otherCmd(int32_t, char**) {
    return 0;
}

}  // namespace

// A plain TEST and not the fixture, because the first calls must find the library down. A DeInit
// with no Init before it still returns 0 and only logs the mismatch.
TEST(Sdk_Life, referenceCountedBringUpAndRepeatedCycles) {
    LogCapture log;
    EXPECT_EQ(0, ZVIVS_SDK_DeInit());
    EXPECT_TRUE(log.has("Call Num of ZVIVS_SDK_DeInit > ZVIVS_SDK_DeInit"));
    // Commands need the library up.
    ZVIVS_SDK_DebugCmd early{"early", countCmd};
    EXPECT_EQ(-1, ZVIVS_SDK_DebugCmdReg(&early));
    EXPECT_EQ(-1, ZVIVS_SDK_DebugCmdUnReg("early"));
    EXPECT_EQ(2u, log.count("Call ZVIVS_SDK_Init first!"));
    // The second cycle shows that a full teardown leaves a state from which the library can be
    // brought up again. Within a cycle the count goes 1, 2, then back to 1 and 0.
    for (int cycle = 0; cycle < 2; ++cycle) {
        ASSERT_EQ(0, ZVIVS_SDK_Init());
        ASSERT_EQ(0, ZVIVS_SDK_Init());
        EXPECT_TRUE(log.has("Module refCnt:2"));
        // The block is freed before the last DeInit, since the check below expects no leak to be
        // logged.
        ZVIVS_SDK_Utils_MemHndl global = nullptr;
        ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_GetGlobalHdl(&global));
        void* p = ZVIVS_SDK_Utils_Mem_AllocCpu(global, 1000);
        ZVIVS_SDK_Utils_Mem_FreeExt(global, p, 0, 0);
        EXPECT_EQ(0, ZVIVS_SDK_DeInit());
        // The other user's reference keeps the library up: commands still register.
        EXPECT_EQ(0, ZVIVS_SDK_DebugCmdReg(&early));
        EXPECT_EQ(0, ZVIVS_SDK_DebugCmdUnReg("early"));
        EXPECT_EQ(0, ZVIVS_SDK_DeInit());
        // Everything went down cleanly: no module reported a leak.
        EXPECT_FALSE(log.has("res leak")) << log.text();
        EXPECT_FALSE(log.has("return error!"));
        // The global handle goes with the last reference, so asking for it now fails, where it
        // succeeded earlier in the same cycle.
        EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_GetGlobalHdl(&global));
    }
}

TEST_F(Sdk_Core, commandsBindOnceAndCompareOver32Characters) {
    LogCapture log;
    ZVIVS_SDK_DebugCmd cmd{};
    snprintf(cmd.name, sizeof(cmd.name), "count");
    cmd.func = countCmd;
    EXPECT_EQ(0, ZVIVS_SDK_DebugCmdReg(&cmd));
    EXPECT_EQ(0, ZVIVS_SDK_DebugCmdReg(&cmd)) << "same handler again";
    // Same name but another handler: the registration is refused, and the run below still returns
    // 30 from countCmd and not 0 from otherCmd.
    ZVIVS_SDK_DebugCmd other = cmd;
    other.func = otherCmd;
    EXPECT_EQ(-1, ZVIVS_SDK_DebugCmdReg(&other));
    g_calls = 0;
    EXPECT_EQ(30, run({"count", "a", "b"}));
    EXPECT_EQ(1, g_calls) << "the first binding stays";

    ZVIVS_SDK_DebugCmd longCmd{};
    memset(longCmd.name, 'q', sizeof(longCmd.name));  // 32 characters, no terminator
    longCmd.func = countCmd;
    EXPECT_EQ(0, ZVIVS_SDK_DebugCmdReg(&longCmd));
    // The word is 32 times q plus a tail, and only the first 32 characters take part in the match,
    // so it finds longCmd. One word gives 1 * 10 = 10.
    EXPECT_EQ(10, run({std::string(32, 'q') + "tail-ignored-after-32"}))
        << "compared over 32 characters";
    ZVIVS_SDK_DebugCmd near{};
    // Shares 31 characters with longCmd and differs in the last one that is compared. The runs
    // below return 0 for this name and 10 for the other, so neither hides the other.
    const std::string nearName = std::string(31, 'q') + "r";
    memcpy(near.name, nearName.data(), sizeof(near.name));  // 32 characters, no terminator
    near.func = otherCmd;
    EXPECT_EQ(0, ZVIVS_SDK_DebugCmdReg(&near)) << "the 32nd character tells them apart";
    EXPECT_EQ(0, run({nearName}));
    EXPECT_EQ(10, run({std::string(32, 'q')}));
    EXPECT_EQ(0, ZVIVS_SDK_DebugCmdUnReg(nearName.c_str()));

    EXPECT_EQ(0, ZVIVS_SDK_DebugCmdUnReg("count"));
    EXPECT_EQ(-1, ZVIVS_SDK_DebugCmdUnReg("count"));
    EXPECT_TRUE(log.has(" cmd:count need reg before unreg!"));
    // An empty name is refused both when removing and when registering, even with a valid handler.
    EXPECT_EQ(-1, ZVIVS_SDK_DebugCmdUnReg(""));
    ZVIVS_SDK_DebugCmd empty{};
    empty.func = countCmd;
    EXPECT_EQ(-1, ZVIVS_SDK_DebugCmdReg(&empty));
    EXPECT_EQ(0, ZVIVS_SDK_DebugCmdUnReg(std::string(32, 'q').c_str()));
}

TEST_F(Sdk_Core, unknownCommandsPrintTheHelpWithTheRegistry) {
    std::string help = m_dir.file("help.txt");
    // The word after an unknown command is taken as the file for the help. The printout is written
    // there although the command itself fails with -1.
    EXPECT_EQ(-1, run({"nosuch", help}));
    std::string text = readFile(help);
    EXPECT_NE(std::string::npos, text.find("please enter(Compiled @"));
    EXPECT_NE(std::string::npos, text.find(" loglevel <level_value>"));
    EXPECT_NE(std::string::npos, text.find("Suppored cmd list:"));
    // Entries 0 to 12 must be listed. The %2d pads to two places, so the first line reads "Cmd_ 0:
    // " and the last "Cmd_12: ".
    for (int i = 0; i < 13; ++i) {
        char line[16];
        snprintf(line, sizeof(line), "Cmd_%2d: ", i);
        EXPECT_NE(std::string::npos, text.find(line)) << line;
    }
    EXPECT_NE(std::string::npos, text.find(": threadpool \n"));
    struct stat st {};
    ASSERT_EQ(0, stat(help.c_str(), &st));
    // 0133 covers execute for all three classes and write for group and others. Mode 0644 gives 0
    // here, while 0664 leaves 020 and 0755 leaves 0111.
    EXPECT_EQ(0u, st.st_mode & 0133u) << "log files are neither executable nor writable by others";
    // Asked for, the same printout is a success.
    std::string asked = m_dir.file("asked.txt");
    EXPECT_EQ(0, run({"help", asked}));
    EXPECT_NE(std::string::npos, readFile(asked).find("Suppored cmd list:"));

    std::string bad = m_dir.file("bad.txt");
    testing::internal::CaptureStdout();
    // The third word must be "pri" or "cpu", so "prio" is refused. Neither this nor the three-word
    // form below gives a report, and the help goes to the console.
    EXPECT_EQ(-1, run({"thread", "cfg", "prio", "1", "2"}));
    EXPECT_EQ(-1, run({"thread", "a", "b"}));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("Suppored cmd list:"));
}

// A console file word is outside input: a name lands in the program's working directory under the
// run's root, as every camera path does; a word that climbs out or names a full path elsewhere is
// refused and the printout stays on the console.
TEST_F(Sdk_Core, helpFileWordStaysInTheWorkingDirectory) {
    // A local object, so the root is put to /tmp even when an ASSERT leaves the test early.
    // Otherwise later tests would resolve their paths under a directory of this test.
    struct RootGuard {
        explicit RootGuard(const std::string& root) {
            kv::setEnvironment("KESTRAVO_ROOT", root.c_str());
        }
        ~RootGuard() { kv::setEnvironment("KESTRAVO_ROOT", "/tmp"); }
    } guard(m_dir.path());
    // The relative words below land in app, so it has to exist before the first case runs.
    ASSERT_EQ(0, mkdir(m_dir.file("app").c_str(), 0755));
    // The process id in the name keeps test processes that run side by side from seeing each
    // other's file.
    const std::string outside = "/tmp/kv_console_outside_" + std::to_string(getpid()) + ".txt";
    struct Case {
        std::string word;
        std::string lands;  // "" when refused
    };
    // Relative words resolve from app: "a/../../up2.txt" goes into a, back to app and then up to
    // the root, so it is refused like "../up.txt". The sibling begins with the same characters as
    // the root's path, which a bare comparison of prefixes would accept.
    const Case cases[] = {
        {"help", m_dir.file("app/help")},
        {"h.txt", m_dir.file("app/h.txt")},
        {m_dir.file("app/full.txt"), m_dir.file("app/full.txt")},
        {"../up.txt", ""},
        {"a/../../up2.txt", ""},
        {"..", ""},
        {outside, ""},
        {m_dir.file("app/../up3.txt"), ""},
        {m_dir.path() + "_sibling.txt", ""},  // beside the root, not in it
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        // The result is 0 for refused words too: the help was asked for and was printed, only on
        // the console instead of in a file.
        EXPECT_EQ(0, run({"help", c.word}));
        const std::string shown = testing::internal::GetCapturedStdout();
        if (c.lands.empty()) {
            EXPECT_NE(std::string::npos, shown.find("Suppored cmd list:")) << c.word;
        } else {
            EXPECT_NE(std::string::npos, readFile(c.lands).find("Suppored cmd list:")) << c.word;
            EXPECT_EQ(std::string::npos, shown.find("Suppored cmd list:")) << c.word;
        }
    }
    struct stat st {};
    // stat must fail for each place a refused word would have reached. The last two names are
    // relative to the process's own current directory, where neither a climbing word nor the
    // accepted "h.txt" may leave a file.
    for (const std::string& escaped :
         {m_dir.file("up.txt"), m_dir.file("up2.txt"), m_dir.file("up3.txt"), outside,
          m_dir.path() + "_sibling.txt", std::string("up.txt"), std::string("h.txt")})
        EXPECT_NE(0, stat(escaped.c_str(), &st)) << escaped;
}

// "thread cfg <pri|cpu> <tid> <data>" reaches the thread report's configuration with the tid;
// any other five words print the help.
TEST_F(Sdk_Core, threadCfgCommandReachesTheThreadConfiguration) {
    // The tid is close to the top of a 32-bit int and far above what Linux hands out, so no thread
    // has it. The "not found" line then proves that the number was parsed and passed on, and that
    // outcome still counts as 0. A tid that is not a number, such as "x", is refused before that.
    struct Case {
        std::vector<std::string> words;
        int32_t result;
        bool reached;
    } cases[] = {
        {{"thread", "cfg", "pri", "2147483600", "5"}, 0, true},
        {{"thread", "cfg", "cpu", "2147483600", "1"}, 0, true},
        {{"thread", "set", "pri", "2147483600", "5"}, -1, false},
        {{"thread", "cfg", "pri", "x", "5"}, -1, false},
    };
    for (const Case& c : cases) {
        // Made anew for each case, because the last two expect the line to be absent and the first
        // two cause it.
        LogCapture log;
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.result, run(c.words)) << c.words[1] << " " << c.words[3];
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.reached, log.has("tid:2147483600 not found"))
            << c.words[1] << " " << c.words[3];
    }
}

namespace {

// Shared between the test and the parked thread, hence the atomics. A tid of 0 means the thread
// has not started yet; go is the signal for it to leave its loop.
struct Parked {
    std::atomic<int> tid{0};
    std::atomic<bool> go{false};
};

// Parks until told to go, at most five minutes: a test that stops early cannot leave it behind.
void* parkUntilGo(void* arg) {
    Parked* p = static_cast<Parked*>(arg);
    p->tid = ZVIVS_SDK_Osa_GetTid();
    for (int i = 0; i < 300000 && !p->go; ++i) ZVIVS_SDK_Osa_Msleep(1);
    return nullptr;
}

// The parked thread, let go and joined however the test ends (an ASSERT returns early).
struct ParkedThread {
    // The thread works on p through a pointer, so p must outlive it. The destructor's body ends
    // the thread before the members are destroyed.
    Parked p;
    ZVIVS_SDK_Osa_ThrHndl t = nullptr;
    int32_t release() {
        // go is set before the delete, which would otherwise have to wait for the loop to run out.
        // Clearing t makes a second call return 0 and do nothing, so the destructor can follow an
        // explicit release.
        p.go = true;
        int32_t r = t ? ZVIVS_SDK_Osa_ThrDelete(t, 0) : 0;
        t = nullptr;
        return r;
    }
    ~ParkedThread() { release(); }
};

}  // namespace

// "cfg cpu" binds the thread of the tid to the CPU given; "cfg pri" leaves its binding alone.
TEST_F(Sdk_Core, threadCfgCpuBindsAndPriLeavesTheBinding) {
    cpu_set_t allowed;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(allowed), &allowed));
    int first = -1;
    // Takes the lowest CPU this process may run on, which need not be 0. The search ends at 32
    // because the masks read back below are 32 bits wide.
    for (int n = 0; n < 32 && first < 0; ++n)
        if (CPU_ISSET(n, &allowed)) first = n;
    ASSERT_GE(first, 0);
    if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "one CPU: a binding changes nothing";

    ParkedThread parked;
    Parked& p = parked.p;
    ZVIVS_SDK_Osa_ThrAttr a{};
    a.entry = parkUntilGo;
    a.arg = &p;
    snprintf(a.name, sizeof(a.name), "cfgTarget");
    // A reference into the guard, so that the handle is stored where the destructor finds it, even
    // if a later ASSERT ends the test.
    ZVIVS_SDK_Osa_ThrHndl& t = parked.t;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_ThrCreate(&t, &a));
    // Creation may return before the thread has stored its tid, so this polls for about ten
    // seconds before giving up.
    for (int i = 0; i < 10000 && p.tid == 0; ++i) ZVIVS_SDK_Osa_Msleep(1);
    ASSERT_NE(0, p.tid.load());
    ZVIVS_SDK_Osa_ThrGetAttributes(t, p.tid);
    const std::string tid = std::to_string(p.tid.load());

    uint32_t before = 0, mask = 0;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_GetCpuAffinityById(p.tid, &before, nullptr));
    EXPECT_EQ(0, run({"thread", "cfg", "pri", tid, "5"}));
    ASSERT_EQ(0, ZVIVS_SDK_Osa_GetCpuAffinityById(p.tid, &mask, nullptr));
    EXPECT_EQ(before, mask);
    EXPECT_EQ(0, run({"thread", "cfg", "cpu", tid, std::to_string(first)}));
    ASSERT_EQ(0, ZVIVS_SDK_Osa_GetCpuAffinityById(p.tid, &mask, nullptr));
    // The command takes a CPU number while the query returns a mask: with first = 2 the word is
    // "2" and the mask is 1 << 2 = 4.
    EXPECT_EQ(1u << first, mask);

    // Called here so that the result of ending the thread is checked; the destructor would drop
    // it.
    EXPECT_EQ(0, parked.release());
}

TEST_F(Sdk_Core, logLevelCommandSetsTheMask) {
    uint32_t before = ZVIVS_SDK_Utils_LogGetMask();
    EXPECT_EQ(-1, run({"loglevel"}));
    EXPECT_EQ(before, ZVIVS_SDK_Utils_LogGetMask());
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, run({"loglevel", "3"}));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("setloglevel to:0x3"));
    EXPECT_EQ(3u, ZVIVS_SDK_Utils_LogGetMask());
    // The level is read as decimal: "15" sets 15, where a hexadecimal reading would give 21.
    run({"loglevel", "15"});
    EXPECT_EQ(15u, ZVIVS_SDK_Utils_LogGetMask());
}

TEST_F(Sdk_Core, reportCommandsWriteToTheirFile) {
    struct Case {
        const char* cmd;
        const char* marker;
    } cases[] = {
        {"thread", "Osa Debug Start:thread"}, {"que", "Osa Debug Start:que"},
        {"msgq", "Osa Debug Start:msgq"},     {"mutex", "core_mutex"},
        {"mem", "Utils Debug Start:mem"},     {"sys", "Osa Debug Start:sys"},
        {"maps", "Osa Debug Start:maps"},
    };
    for (const Case& c : cases) {
        std::string path = m_dir.file(std::string(c.cmd) + ".txt");
        testing::internal::CaptureStdout();
        run({c.cmd, path});
        testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, readFile(path).find(c.marker)) << c.cmd;
    }
    // These three reports go to the log whatever file is named.
    for (const Case& c : {Case{"threadpool", "ThreadPool cnt:"}, Case{"arena", " Cnts, "},
                          Case{"arenapool", "Debug Start:Arena Pool"}}) {
        // A capture for each report, so that a marker is not found in the output of the report
        // before it.
        LogCapture log;
        std::string path = m_dir.file(std::string(c.cmd) + ".txt");
        run({c.cmd, path});
        EXPECT_TRUE(log.has(c.marker)) << c.cmd << "\n" << log.text();
        EXPECT_EQ("", readFile(path)) << c.cmd;
    }
    // "membt" turns the allocation backtraces on (into its file) and off again.
    std::string bt = m_dir.file("membt.txt");
    testing::internal::CaptureStdout();
    run({"membt", bt});
    void* block = ZVIVS_SDK_MemAlloc(24);
    char freed[80];
    // The expected line is built while the block is still allocated, as a pointer's value may no
    // longer be used once its block is freed.
    snprintf(freed, sizeof(freed), "Free addr_virt %p, addr_phy (nil)!", block);
    ZVIVS_SDK_MemFree(block);
    run({"membt", bt});
    testing::internal::GetCapturedStdout();
    const std::string traced = readFile(bt);
    EXPECT_NE(std::string::npos, traced.find("Alloc 24 Bytes")) << traced;
    // The free of the library's own block is recorded in the same file.
    EXPECT_NE(std::string::npos, traced.find(freed)) << traced;
    // A size not used before, so that its absence from the file can only concern this allocation
    // and not the traced one of 24 bytes.
    ZVIVS_SDK_MemFree(ZVIVS_SDK_MemAlloc(40));
    EXPECT_EQ(std::string::npos, readFile(bt).find("Alloc 40 Bytes")) << "toggled off again";

    std::string mem = readFile(m_dir.file("mem.txt"));
    EXPECT_NE(std::string::npos, mem.find("global|     cpu|"));
    EXPECT_NE(std::string::npos, mem.find("Core using["));

    LogCapture log;
    ZVIVS_SDK_DebugPrm prm{};
    prm.module = 9;
    EXPECT_EQ(-1, ZVIVS_SDK_Debug(&prm));
    // An unknown sub-module is logged in both modules, but module 1 still returns 0 while module 2
    // returns -1.
    prm.module = 1;
    prm.subModule = 42;
    EXPECT_EQ(0, ZVIVS_SDK_Debug(&prm));
    EXPECT_TRUE(log.has("Invalid Osa Module:42"));
    prm.module = 2;
    EXPECT_EQ(-1, ZVIVS_SDK_Debug(&prm));
    EXPECT_TRUE(log.has("Invalid Utils module:42"));
}

// The bit buffer keeps only its lifecycle and a report hook: through the utility dispatcher each
// of its three commands answers done with its count line, another is refused.
TEST_F(Sdk_Core, bitBufferReportAnswersItsThreeCommandsAndRefusesOthers) {
    LogCapture log;
    ZVIVS_SDK_DebugPrm prm{};
    prm.module = 2;
    prm.subModule = 2;
    for (uint32_t cmd : {0u, 1u, 2u}) {
        prm.cmd = cmd;
        EXPECT_EQ(0, ZVIVS_SDK_Debug(&prm)) << cmd;
    }
    // The three commands share two texts: one of them prints the total line and the other two
    // print the count line, which makes 1 + 2.
    EXPECT_EQ(1u, log.count("Total framBuf Obj cnt:0"));
    EXPECT_EQ(2u, log.count("(ZVIVS_SDK_Utils_BitBufDebug):BitBuf cnt:0"));
    prm.cmd = 7;
    EXPECT_EQ(-1, ZVIVS_SDK_Debug(&prm));
    EXPECT_TRUE(log.has("Invalid cmd:0x7"));
    // A second start only counts; its stop leaves the module up for the SDK's own stop.
    EXPECT_EQ(0, ZVIVS_SDK_Utils_BitBufInit());
    // The count is 2 because the SDK's own Init holds the first reference; the stop below brings
    // it back to 1.
    EXPECT_TRUE(log.has("(ZVIVS_SDK_Utils_BitBufInit):Module refCnt:2"));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_BitBufDeInit());
    EXPECT_TRUE(log.has("pModule->refCnt:1"));
}

TEST_F(Sdk_Core, mediaMemoryHandlesGoThroughTheSocLayer) {
    ZVIVS_SDK_Utils_MemHndl global = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_GetGlobalHdl(&global));
    ASSERT_NE(nullptr, global->inner[ZVIVS_SDK_MEMORY_TYPE_HW_HOST])
        << "ANY includes hw_host when linked";
    ZVIVS_SDK_Utils_MemAllocPrm r{};
    r.size = 4096;
    r.cacheEn = 1;
    snprintf(r.name, sizeof(r.name), "npuIn");
    r.memType = ZVIVS_SDK_MEMORY_TYPE_HW_HOST;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Alloc(global, &r));
    EXPECT_NE(nullptr, r.virt);
    EXPECT_NE(0u, r.phys);
    // The SoC layer sees the caller's name with "IVS_" put before it, and the cache flag as it was
    // given.
    EXPECT_EQ("IVS_npuIn", FakeSoc::get().lastName);
    EXPECT_EQ(1u, FakeSoc::get().lastCache);
    // The report names the type of each part of the handle.
    std::string report = m_dir.file("global.txt");
    int32_t what = 0;
    ZVIVS_SDK_DebugPrm prm = reportTo(report);
    prm.param = &what;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Debug(global, &prm));
    EXPECT_NE(std::string::npos, readFile(report).find("global| hw_host|     1|"))
        << readFile(report);
    EXPECT_EQ(0,
              ZVIVS_SDK_Utils_Mem_FreeExt(global, r.virt, r.phys, ZVIVS_SDK_MEMORY_TYPE_HW_HOST));
    EXPECT_TRUE(FakeSoc::get().live.empty());
}

TEST_F(Sdk_Core, utilsDispatcherAnswersItsSubModules) {
    LogCapture log;
    ZVIVS_SDK_DebugPrm prm{};
    prm.module = 2;
    prm.subModule = 1;  // listed, with nothing to report
    EXPECT_EQ(0, ZVIVS_SDK_Debug(&prm));
    prm.subModule = 3;
    EXPECT_EQ(-1, ZVIVS_SDK_Debug(&prm));
    EXPECT_TRUE(log.has("Invalid Utils module:3"));
    // Module 0 runs both dispatchers on the same sub-module: the mutex report (into the file, or
    // into the log writer while one is registered), then the utilities' thread-pool report.
    const std::string path = m_dir.file("both.txt");
    prm.module = 0;
    prm.subModule = 5;
    prm.cmd = 2;
    prm.path = path.c_str();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ZVIVS_SDK_Debug(&prm));
    testing::internal::GetCapturedStdout();
    // The report goes either to the file or to the log writer, so both texts are joined and
    // searched as one.
    EXPECT_NE(std::string::npos, (readFile(path) + log.text()).find("Osa Debug Start:mutex"));
    EXPECT_TRUE(log.has("ThreadPool cnt:"));
}

TEST_F(Sdk_Core, platformReadsWorkSizesAndCounts) {
    TempDir dir;
    std::string ini = dir.file("plat.ini");
    FILE* f = fopen(ini.c_str(), "w");
    fputs("[3516dv500]\nwork_size = 0x100000\nwork_size_npu1 = -1\n", f);
    fclose(f);
    FakeSoc& soc = FakeSoc::get();
    soc.initCalls = soc.deinitCalls = 0;
    soc.initResult = 0;
    ASSERT_EQ(0, ZVIVS_SDK_PlatformInit(ini.c_str()));
    EXPECT_EQ(1048576, soc.workSize0);
    EXPECT_EQ(0, soc.workSize1) << "-1 reads as absent";
    EXPECT_EQ(0, ZVIVS_SDK_PlatformInit(nullptr)) << "a second call only counts";
    EXPECT_EQ(1, soc.initCalls);
    // Two successful Inits need two Deinits: the first takes the count from 2 to 1 and leaves the
    // SoC alone, the second stops it, and a third has nothing to release and fails.
    EXPECT_EQ(0, ZVIVS_SDK_PlatformDeinit());
    EXPECT_EQ(0, soc.deinitCalls);
    EXPECT_EQ(0, ZVIVS_SDK_PlatformDeinit());
    EXPECT_EQ(1, soc.deinitCalls);
    EXPECT_EQ(-1, ZVIVS_SDK_PlatformDeinit());

    // Without a file the work size is 0, which also shows that the 1048576 of the earlier bring-up
    // is not kept.
    ASSERT_EQ(0, ZVIVS_SDK_PlatformInit(nullptr));
    EXPECT_EQ(0, soc.workSize0);
    EXPECT_EQ(0, ZVIVS_SDK_PlatformDeinit());

    soc.initResult = -1;
    LogCapture log;
    EXPECT_EQ(-1, ZVIVS_SDK_PlatformInit(nullptr));
    EXPECT_TRUE(log.has("ZV_SDK_Init Faided!!! ErrorNo:-1"));
    EXPECT_EQ(-1, ZVIVS_SDK_PlatformDeinit()) << "a failed bring-up leaves the platform down";
    soc.initResult = 0;
    std::string missing = dir.file("none.ini");
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, ZVIVS_SDK_PlatformInit(missing.c_str()));
    testing::internal::GetCapturedStderr();
}
