// System facts, reports, the version check and file suffixes.
#include <errno.h>
#include <sys/sysinfo.h>

#include "plugins/common/os/src/zvu_system.h"
#include "plugins/common/os/test/osa_test_util.h"

using namespace kvpos;

TEST(Osa_System, processorNameAndSpeedFromCpuinfo) {
    TempDir dir;
    struct Case {
        const char* text;
        const char* name;
        long mhz;
    } cases[] = {
        {"vendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) Gold\ncpu MHz\t\t: 2400.000\n",
         "Intel(R) Xeon(R) Gold", 2400},
        {"vendor_id\t: ARMvendor\nmodel name\t: short\n", "ARMvendor", 0},
        {"model name\t: short\n", "", 0},  // a short name and no vendor id: empty
        {"processor\t: 0\nBogoMIPS\t: 50.00\n", "", 0},
        {"model name\t: First processor name\nmodel name\t: Second processor name\n",
         "Second processor name", 0},
        // A name of 8 characters is too short to trust; 9 are kept. The speed is read from the
        // 11th character of its line on.
        {"vendor_id\t: V\nmodel name\t: ABCDEFGH\ncpu MHz : 1500\n", "V", 1500},
        {"vendor_id\t: V\nmodel name\t: ABCDEFGHI\n", "ABCDEFGHI", 0},
        // Every core has its lines: the speed is the first core's, the name the last one's.
        {"model name\t: Core zero name\ncpu MHz\t\t: 1200.000\n"
         "model name\t: Core one name\ncpu MHz\t\t: 3100.000\n",
         "Core one name", 1200},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("cpuinfo");
        FILE* f = fopen(path.c_str(), "w");
        fputs(c.text, f);
        fclose(f);
        char name[256] = {0};
        EXPECT_EQ(0, zvu_cpu_name_from(path.c_str(), name));
        EXPECT_STREQ(c.name, name);
        long mhz = -1;
        EXPECT_EQ(0, zvu_cpu_speed_from(path.c_str(), &mhz));
        EXPECT_EQ(c.mhz, mhz);
    }
    char name[256];
    EXPECT_EQ(-1, zvu_cpu_name_from(dir.file("missing").c_str(), name));
    EXPECT_EQ(-1, zvu_cpu_name_from(dir.file("missing").c_str(), nullptr));
}

TEST(Osa_System, programNameAndDirectory) {
    char name[256], dir[256];
    zvu_split_program("/opt/app/bin/prog", name, dir);
    EXPECT_STREQ("prog", name);
    EXPECT_STREQ("/opt/app/bin", dir);
    zvu_split_program("prog", name, dir);
    EXPECT_STREQ("prog", name);
    EXPECT_STREQ("", dir);
    // Parts longer than the 256-byte fields are cut to 255 characters and terminated.
    const std::string longDir = "/" + std::string(299, 'd'), longName(300, 'n');
    zvu_split_program((longDir + "/" + longName).c_str(), name, dir);
    EXPECT_EQ(longName.substr(0, 255), name);
    EXPECT_EQ(longDir.substr(0, 255), dir);
    // One character over the field, 256: cut the same way, the terminator inside the field.
    char wideName[300], wideDir[300];
    memset(wideName, 'X', sizeof(wideName));
    memset(wideDir, 'X', sizeof(wideDir));
    const std::string dir256(256, 'd'), name256(256, 'n');
    zvu_split_program((dir256 + "/" + name256).c_str(), wideName, wideDir);
    EXPECT_EQ(name256.substr(0, 255), wideName);
    EXPECT_EQ(dir256.substr(0, 255), wideDir);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_System_GetProgramName(name));
    EXPECT_STREQ(program_invocation_short_name, name);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_System_GetProgramPath(dir));
    EXPECT_EQ('/', dir[0]);
}

TEST(Osa_System, fileSuffix) {
    struct Case {
        const char* path;
        uint32_t max;
        const char* suffix;
    } cases[] = {
        {"cfg/mot.json", 16, "json"},
        {"a.json", 16, ""},
        {"/x/.conf", 16, ""},
        {"dir.d/config", 16, ""},
        {"name.", 16, ""},
        {"cfg/mot.json", 2, "js"},
        {"noDot", 16, ""},
        {"ab.conf", 16, "conf"},
    };
    for (const Case& c : cases) {
        char out[32];
        memset(out, 'X', sizeof(out));
        EXPECT_EQ(0, ZVIVS_SDK_Osa_FileGetSuffix(c.path, out, c.max));
        EXPECT_STREQ(c.suffix, out) << c.path;
    }
}

TEST(Osa_Version, npuLayerIsCheckedAgainstTheRequiredVersion) {
    struct Case {
        const char* npu;
        int32_t code;
        int32_t result;
        const char* text;
        bool malformed = false;
    } cases[] = {
        {"[npu] V2.1.0.1538983", 0, 0, "[zvivs_utils] V2.0.0.1539889\n[npu] V2.1.0.1538983"},
        {"[npu] V2.1.0.1538983", 3, 3, nullptr},
        {"[npu] V2.1.0.400000", 0, -1, nullptr},     // build below the required build
        {"[npu] V2.1.1.600000", 0, 0, nullptr},      // a later patch of the required minor
        {"[npu] V2.3.0.600000", 0, 0, nullptr},      // a later minor
        {"[npu] V2.0.9.999999999", 0, -1, nullptr},  // minor below the required minor
        {"[npu] V2.2.0.1", 0, -1, nullptr},          // build again
        {"[npu] V3.1.0.600000", 0, -1, nullptr},     // major differs
        {"[nnn] V2.1.0.600000", 0, -1, nullptr},     // name differs
        {"[n] V2.1.0.600000", 0, -1, nullptr},       // a one-letter name, another one
        {"garbage", 0, -1, nullptr, true},
        {"", 0, -1, nullptr, true},
        {"[] V2.1.0.600000", 0, -1, nullptr, true},     // no name
        {"[npu] V2.1.0", 0, -1, nullptr, true},         // no build number
        {"[npu] V2.1-0.600000", 0, -1, nullptr, true},  // no dot after the minor
        {"[npu] V2.1.0.600000\n[zvivs_utils] V2.0.0.1539889\n[npu] V2.1.0.600000", 0, 0,
         "[zvivs_utils] V2.0.0.1539889\n[npu] V2.1.0.600000"},
    };
    for (const Case& c : cases) {
        char out[512];
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.result, zvu_version_compose(c.npu, c.code, out, sizeof(out))) << c.npu;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.result == -1, err.find("Check version failed.") != std::string::npos) << c.npu;
        EXPECT_EQ(c.malformed, err.find(std::string("Invalid version string: ") + c.npu + "\n") !=
                                   std::string::npos)
            << c.npu;
        if (c.text) {
            EXPECT_STREQ(c.text, out);
        }
    }
    // Without the NPU layer linked in, the check fails once and keeps that result.
    const char* text = nullptr;
    int32_t first = zvivs_utils_get_version(&text);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(0, strncmp(text, "[zvivs_utils] V2.0.0.1539889", 28));
    EXPECT_EQ(first, zvivs_utils_get_version(&text));
    // The check ran once: later calls say nothing more.
    testing::internal::CaptureStderr();
    EXPECT_EQ(first, zvivs_utils_get_version(&text));
    EXPECT_EQ(first, zvivs_utils_get_version(nullptr));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST(Osa_System, sysAndMapsReportsGoToTheRequestedFile) {
    TempDir dir;
    std::string sys = dir.file("sys.txt");
    ZVIVS_SDK_DebugPrm prm = reportTo(sys);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_System_Debug(&prm));
    std::string text = readFile(sys);
    EXPECT_NE(std::string::npos, text.find("Osa Debug Start:sys"));
    EXPECT_NE(std::string::npos, text.find("cpu num:"));
    EXPECT_NE(std::string::npos,
              text.find(std::string("program:") + program_invocation_short_name));
    EXPECT_NE(std::string::npos, text.find("Osa Debug End:sys"));
    // The figures that hold still while the report runs stand where the report puts them.
    ZVIVS_SDK_Osa_SysInfo facts{};
    ASSERT_EQ(0, ZVIVS_SDK_Osa_System_GetInfo(&facts));
    EXPECT_NE(std::string::npos, text.find(" svn:1539889 running ")) << text;
    EXPECT_NE(std::string::npos,
              text.find("totalram:" + std::to_string(facts.totalRam) + " MB freeram:"))
        << text;
    EXPECT_NE(std::string::npos,
              text.find("totalswap:" + std::to_string(facts.totalSwap) + " MB freeswap:"))
        << text;
    EXPECT_NE(std::string::npos,
              text.find("cpu num:" + std::to_string(ZVIVS_SDK_Osa_System_GetCpuNum()) + " speed :"))
        << text;
    EXPECT_NE(std::string::npos, text.find("Utils Compiler Prefix: UNKOWN\n")) << text;

    std::string maps = dir.file("maps.txt");
    char arg0[] = "maps";
    char* argv[] = {arg0, const_cast<char*>(maps.c_str())};
    EXPECT_EQ(0, ZVIVS_SDK_DebugCmd_Maps(2, argv));
    text = readFile(maps);
    EXPECT_NE(std::string::npos, text.find("Osa Debug Start:maps"));
    EXPECT_NE(std::string::npos, text.find("[stack]"));
    EXPECT_NE(std::string::npos, text.find("Osa Debug End:maps"));
    // The whole map: its last line (the kernel's own pages, the same in every reading) too.
    std::string own = readFile("/proc/self/maps");
    ASSERT_FALSE(own.empty());
    own.pop_back();
    const std::string last = own.substr(own.rfind('\n') + 1);
    EXPECT_NE(std::string::npos, text.find(last)) << last;

    ZVIVS_SDK_Osa_SysInfo info{};
    EXPECT_EQ(0, ZVIVS_SDK_Osa_System_GetInfo(&info));
    EXPECT_GT(info.totalRam, 0u);
    EXPECT_GE(info.totalRam, info.freeRam);
}

// The record holds the kernel's figures as they are: uptime in minutes, sizes shifted to MiB,
// the process count. Read between two readings of the kernel's own that agree with each other.
TEST(Osa_System, informationRecordIsTheKernelsFigures) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        struct sysinfo before, after;
        ASSERT_EQ(0, sysinfo(&before));
        ZVIVS_SDK_Osa_SysInfo info{};
        ASSERT_EQ(0, ZVIVS_SDK_Osa_System_GetInfo(&info));
        ASSERT_EQ(0, sysinfo(&after));
        if (before.uptime / 60 != after.uptime / 60 || before.procs != after.procs ||
            before.freeram >> 20 != after.freeram >> 20 ||
            before.freeswap >> 20 != after.freeswap >> 20 ||
            before.freehigh >> 20 != after.freehigh >> 20)
            continue;  // the machine moved while we read: read again
        EXPECT_EQ((int64_t)(after.uptime / 60), info.uptime);
        EXPECT_EQ((uint64_t)after.totalram >> 20, info.totalRam);
        EXPECT_EQ((uint64_t)after.freeram >> 20, info.freeRam);
        EXPECT_EQ((uint64_t)after.totalswap >> 20, info.totalSwap);
        EXPECT_EQ((uint64_t)after.freeswap >> 20, info.freeSwap);
        EXPECT_EQ((uint64_t)after.totalhigh >> 20, info.totalHigh);
        EXPECT_EQ((uint64_t)after.freehigh >> 20, info.freeHigh);
        EXPECT_EQ(after.procs, info.procs);
        return;
    }
    GTEST_SKIP() << "the machine's figures never held still for one reading";
}
