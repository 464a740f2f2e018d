// INI configuration handles and the console-command table.
#include "plugins/common/os/test/osa_test_util.h"
#include "plugins/common/os/zvivs_utils_cfg.h"

using namespace kvpos;

namespace {

class Cfg_File : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, ZVIVS_SDK_Osa_MutexInit()); }
    void TearDown() override { EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDeInit()); }
    std::string write(const std::string& text) {
        std::string path = m_dir.file("platform.ini");
        FILE* f = fopen(path.c_str(), "w");
        fputs(text.c_str(), f);
        fclose(f);
        return path;
    }
    TempDir m_dir;
};

}  // namespace

TEST_F(Cfg_File, typedLookupsInThePlatformFile) {
    std::string path = write(
        "# platform configuration\n"
        "[3516dv500]\n"
        "work_size = 0x100000   ; hexadecimal\n"
        "work_size_npu1 = -1\n"
        "Model = \"yolo v5\"\n"
        "big = 8589934592\n"
        "big_hex = 0x200000001\n"
        "big_octal = 0100000000001\n"
        "octal = 010\n"
        "long = first \\\n"
        "second\n"
        "[3516dv500b]\n"
        "work_size = 7\n");
    const char* p = path.c_str();
    ZVIVS_SDK_Utils_CfgHndl h = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Cfg_Create(&h, &p));

    struct Case {
        const char* section;
        const char* key;
        int32_t type;
        int32_t result;
        int64_t number;
        const char* text;
    } cases[] = {
        {"3516dv500", "work_size", 0, 0, 1048576, nullptr},
        {"3516dv500", "work_size_npu1", 0, -1, -1, nullptr},  // -1 reads as not found
        {"3516dv500", "missing", 0, -1, -1, nullptr},
        {"3516dv500", "model", 1, 0, 0, "yolo v5"},  // keys are stored in lower case
        {"3516dv500", "big", 2, 0, 8589934592ll, nullptr},
        // The 64-bit lookup detects the base like the 32-bit one.
        {"3516dv500", "big_hex", 2, 0, 8589934593ll, nullptr},
        {"3516dv500", "big_octal", 2, 0, 8589934593ll, nullptr},
        {"3516dv500", "octal", 0, 0, 8, nullptr},
        {"3516dv500", "long", 1, 0, 0, "first second"},
        {"3516", "work_size", 0, 0, 1048576, nullptr},  // prefix: the first section in file order
        {"3516dv500b", "work_size", 0, 0, 7, nullptr},
        {"3516DV500", "work_size", 0, -1, 0, nullptr},  // stored names are lower case
        {"3516dv500", "work_size", 3, -1, 0, nullptr},
        {"3516dv500", "absent", 1, -1, 0, nullptr},
    };
    for (const Case& c : cases) {
        ZVIVS_SDK_Utils_CfgItem item{};
        item.section = c.section;
        item.key = c.key;
        item.type = c.type;
        EXPECT_EQ(c.result, ZVIVS_SDK_Utils_Cfg_Get(h, &item)) << c.section << ":" << c.key;
        if (c.result != 0) continue;
        if (c.type == 0) {
            EXPECT_EQ(c.number, item.value.i32) << c.key;
        }
        if (c.type == 2) {
            EXPECT_EQ(c.number, item.value.i64) << c.key;
        }
        if (c.type == 1) {
            EXPECT_STREQ(c.text, item.value.str) << c.key;
        }
    }
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Cfg_Delete(h));
}

TEST_F(Cfg_File, missingFilesAndHandlesAreRefused) {
    LogCapture log;
    // The module steps have nothing to do and never fail the bring-up that calls them.
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Cfg_Init());
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Cfg_DeInit());
    ZVIVS_SDK_Utils_CfgHndl h = reinterpret_cast<ZVIVS_SDK_Utils_CfgHndl>(1);
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Cfg_Create(&h, nullptr));
    EXPECT_EQ(nullptr, h);
    const char* none = nullptr;
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Cfg_Create(&h, &none));
    std::string missing = m_dir.file("absent.ini");
    const char* p = missing.c_str();
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Cfg_Create(&h, &p));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(log.has("Can't load cfgFile:"));
    ZVIVS_SDK_Utils_CfgItem item{};
    item.section = "a";
    item.key = "b";
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Cfg_Get(nullptr, &item));
    // A record that is no handle (its first word is not the handle's mark) is refused.
    alignas(8) uint8_t notAHandle[1024] = {};
    EXPECT_EQ(
        -1, ZVIVS_SDK_Utils_Cfg_Get(reinterpret_cast<ZVIVS_SDK_Utils_CfgHndl>(notAHandle), &item));
    EXPECT_TRUE(log.has("Invalid hndl"));

    std::string empty = write("; only a comment\n");
    p = empty.c_str();
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Cfg_Create(&h, &p));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Cfg_Get(h, &item));
    EXPECT_TRUE(log.has("cfgFile sectNum is 0"));
    ZVIVS_SDK_Utils_Cfg_Delete(h);

    // An item without its section or key is refused, even where the key exists.
    std::string one = write("[a]\nb = 1\n");
    p = one.c_str();
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Cfg_Create(&h, &p));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Cfg_Get(h, &item));
    ZVIVS_SDK_Utils_CfgItem noKey = item, noSection = item;
    noKey.key = nullptr;
    noSection.section = nullptr;
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Cfg_Get(h, &noKey));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Cfg_Get(h, &noSection));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Cfg_Get(h, nullptr));
    ZVIVS_SDK_Utils_Cfg_Delete(h);
}

TEST_F(Cfg_File, sectionEntriesReadAsNotFound) {
    // "a:a" names a section, an entry without a value: every type reads it as absent.
    std::string path = write("[a]\n[a:a]\n[b]\nk =\n");
    const char* p = path.c_str();
    ZVIVS_SDK_Utils_CfgHndl h = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Cfg_Create(&h, &p));
    for (int32_t type : {0, 1, 2}) {
        ZVIVS_SDK_Utils_CfgItem item{};
        item.section = "a";
        item.key = "a";
        item.type = type;
        EXPECT_EQ(-1, ZVIVS_SDK_Utils_Cfg_Get(h, &item)) << "type " << type;
    }
    // An empty value is text, and no number.
    ZVIVS_SDK_Utils_CfgItem item{};
    item.section = "b";
    item.key = "k";
    item.type = 1;
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Cfg_Get(h, &item));
    EXPECT_STREQ("", item.value.str);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Cfg_Delete(h));
}

TEST(Console_Table, registersTokensOnce) {
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ConsoleInit());
    auto act = [](int32_t, char**) -> int32_t { return 0; };
    EXPECT_EQ(2, ZVIVS_SDK_Utils_ConsoleRegCmd("help", act, "again"));
    EXPECT_EQ(1, ZVIVS_SDK_Utils_ConsoleRegCmd("", act, "empty"));
    EXPECT_EQ(1, ZVIVS_SDK_Utils_ConsoleRegCmd("x", nullptr, "no action"));
    static char tokens[300][8];
    int accepted = 0, refused = 0;
    for (int i = 0; i < 300; ++i) {
        snprintf(tokens[i], sizeof(tokens[i]), "t%d", i);
        const int32_t r = ZVIVS_SDK_Utils_ConsoleRegCmd(tokens[i], act, "h");
        if (r == 0) ++accepted;
        if (r == 1) ++refused;
    }
    EXPECT_EQ(255, accepted) << "the table holds 256 commands, help included";
    // Past the end the table refuses like a bad argument: a new token is no duplicate.
    EXPECT_EQ(45, refused);
    LogCapture log;
    testing::internal::CaptureStdout();
    ZVIVS_SDK_Utils_ConsoleHelp();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("Console Available subcommands[256]"));
    EXPECT_TRUE(log.has(" help "));
}

TEST(Console_Table, bringUpStartsFromAnEmptyTable) {
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ConsoleInit());
    auto act = [](int32_t, char**) -> int32_t { return 0; };
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ConsoleRegCmd("left_over", act, "from before"));
    // A second bring-up forgets what was registered: only "help" is there again.
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ConsoleInit());
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ConsoleHelp());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("Console Available subcommands[1]")) << out;
    EXPECT_NE(std::string::npos, out.find("exit or quit: exit the demo\n")) << out;
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ConsoleRegCmd("left_over", act, "again"));
    EXPECT_EQ(2, ZVIVS_SDK_Utils_ConsoleRegCmd("help", act, "again"));
}
