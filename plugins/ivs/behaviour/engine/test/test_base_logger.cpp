// The rule modules' logger: levels by name with a shared default, registration through a
// module's Control, the console's level command and the scrambled line prefix.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "plugins/common/data/alg_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_core.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"

namespace {

// Restores the default level and the names this case touched.
struct LevelGuard {
    ~LevelGuard() {
        balg_rule_log_set_level("BALG", 3);
        for (const char* n : touched) balg_rule_log_set_level(n, 3);
    }
    std::vector<const char*> touched;
};

int32_t registeringControl(void*, int32_t cmd, void* prm) {
    if (cmd != ZVIVS_BLAG_TBA_INNER_CMD_GET_LOG_MODULE) return -2;
    return balg_rule_log_register_regname(static_cast<zvivs_alg_debugcmd_reg_t*>(prm),
                                          "test_logger_module_name_x");
}

int32_t silentControl(void*, int32_t, void*) {
    return -2;
}

bool registered(const std::string& name) {
    char names[64][32];
    const int32_t n = base_logger_module_names(names, 64);
    for (int32_t i = 0; i < n && i < 64; ++i)
        if (name == names[i]) return true;
    return false;
}

}  // namespace

TEST(BalgLogger, levelsByNameWithADefault) {
    LevelGuard g;
    g.touched = {"test_mod_a"};
    EXPECT_EQ(3, balg_rule_log_get_level("test_mod_a"));
    EXPECT_EQ(3, balg_rule_log_set_level("test_mod_a", 5));
    EXPECT_EQ(5, balg_rule_log_set_level("test_mod_a", 2));
    EXPECT_EQ(3, balg_rule_log_set_level("BALG", 4));
    EXPECT_EQ(4, balg_rule_log_get_level("never_seen_module"));
    EXPECT_EQ(2, balg_rule_log_get_level("test_mod_a"));
}

// The table keeps a level for every name it is given, however many and however long.
TEST(BalgLogger, everyNameKeepsItsLevel) {
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) names.push_back("test_many_module_" + std::to_string(i));
    names.push_back(std::string(40, 'q'));
    LevelGuard g;
    for (const std::string& n : names) g.touched.push_back(n.c_str());
    for (const std::string& n : names) EXPECT_EQ(3, balg_rule_log_set_level(n.c_str(), 4)) << n;
    for (const std::string& n : names) EXPECT_EQ(4, balg_rule_log_get_level(n.c_str())) << n;
    EXPECT_EQ(4, balg_rule_log_set_level(names.back().c_str(), 5));
    EXPECT_EQ(5, balg_rule_log_get_level(names.back().c_str()));
}

TEST(BalgLogger, registrationAndConsoleCommand) {
    LevelGuard g;
    BalgTbaOperatorFunc op{"test_logger_module", nullptr, nullptr, nullptr, registeringControl};
    op.Control = nullptr;
    EXPECT_EQ(-15, register_logger_module_name(&op, 1054));
    op.Control = registeringControl;
    EXPECT_EQ(-15, register_logger_module_name(&op, 3));
    EXPECT_EQ(-15, register_logger_module_name(nullptr, 1054));
    ASSERT_EQ(0, register_logger_module_name(&op, 1054));
    EXPECT_TRUE(registered("test_logger_module_name_x"));
    BalgTbaOperatorFunc quiet{"quiet", nullptr, nullptr, nullptr, silentControl};
    balgtest::StdoutCapture out;
    EXPECT_EQ(0, register_logger_module_name(&quiet, 1054));

    g.touched = {"test_logger_module_name_x", "single_mod"};
    char a0[] = "alg", a1[] = "loglevel", a2[] = "4", a3[] = "all", a4[] = "9", s3[] = "single_mod",
         s4[] = "2";
    char* all[] = {a0, a1, a2, a3, a4};
    EXPECT_EQ(0, base_logger_set_level(5, all));
    EXPECT_EQ(3, balg_rule_log_get_level("test_logger_module_name_x"));  // 9 is out of 1..5
    char* one[] = {a0, a1, s4, s3};
    EXPECT_EQ(0, base_logger_set_level(4, one));
    EXPECT_EQ(2, balg_rule_log_get_level("single_mod"));
    char* few[] = {a0, a1, a2};
    EXPECT_EQ(0, base_logger_set_level(3, few));
    const std::string text = out.take();
    EXPECT_NE(std::string::npos, text.find("[logger] quiet have not set log register"));
    EXPECT_NE(std::string::npos,
              text.find("[logger] set log name:test_logger_module_name_x, level:3"));
}

TEST(BalgLogger, linesAndScrambledPaths) {
    balgtest::StdoutCapture out;
    balg_rule_log_print("abc", "Info", "some/file.cpp", 12, "fn", "value %d\n", 7);
    balg_rule_log_print("abc", "_Info", "File", 3, "function", "x\n");
    const std::string text = out.take();
    EXPECT_NE(std::string::npos, text.find("[...some/file.cpp:12 in fn] value 7"));
    EXPECT_NE(std::string::npos, text.find("@%&"));
    EXPECT_EQ(std::string::npos, text.find("File:3"));
    const auto& env = base_logger_env_map();
    EXPECT_EQ("BALG", env.at("BALG_TBA_SUB_MODULE_LOGLEVEL"));
    EXPECT_EQ(10u, env.size());
    EXPECT_EQ("dump_switch", base_debug_env_map().at("BALG_TBA_DUMP_SWITCH"));
}

// A long path keeps its last 50 characters; a scrambled one keeps digits and punctuation in place
// and changes every letter's run; a name is registered once, cut to 31 characters.
TEST(BalgLogger, pathCutScrambleAndOneEntryPerName) {
    const std::string path = std::string(30, 'x') + "/" + std::string(40, 'y') + "/file_09.cpp";
    balgtest::StdoutCapture out;
    balg_rule_log_print("abc", "Info", path.c_str(), 12, "fn", "v\n");
    balg_rule_log_print("abc", "_Info", "dir/a1.cpp", 34, "fn", "w\n");
    const std::string text = out.take();
    EXPECT_NE(std::string::npos, text.find("[..." + path.substr(path.size() - 50) + ":12 in fn] v"))
        << text;
    const size_t at = text.find("@%&");
    ASSERT_NE(std::string::npos, at) << text;
    const std::string scrambled = text.substr(at + 3, std::strlen("dir/a1.cpp:34 in fn] "));
    const std::string plain = "dir/a1.cpp:34 in fn] ";
    ASSERT_EQ(plain.size(), scrambled.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        const bool letter = std::isalpha(static_cast<unsigned char>(plain[i])) != 0;
        EXPECT_EQ(letter, std::isalpha(static_cast<unsigned char>(scrambled[i])) != 0) << i;
        if (!letter) {
            EXPECT_EQ(plain[i], scrambled[i]) << i;
        }
    }
    EXPECT_NE(plain, scrambled);

    const std::string longName = "test_logger_name_of_forty_characters_xyz";
    zvivs_alg_debugcmd_reg_t reg;
    std::memset(&reg, 0, sizeof reg);
    reg.byte_size = sizeof reg;
    reg.cbFunc = push_back_module;
    EXPECT_EQ(0, balg_rule_log_register_regname(&reg, longName.c_str()));
    EXPECT_EQ(0, balg_rule_log_register_regname(&reg, longName.c_str()));
    EXPECT_EQ(-15, balg_rule_log_register_regname(nullptr, "x"));
    EXPECT_TRUE(registered(longName.substr(0, 31)));
    char names[64][32];
    const int32_t n = base_logger_module_names(names, 64);
    int same = 0;
    for (int32_t i = 0; i < n && i < 64; ++i) same += longName.substr(0, 31) == names[i];
    EXPECT_EQ(1, same);
}

// A rule module's lines by level: without an entry of its own it follows the default level (3:
// warnings, no info), and raising the default lets more through; an entry of its own outranks
// the default. (The first name never gets an entry, so the case repeats.)
TEST(BalgLogger, ruleModuleLinesFollowTheirLevel) {
    LevelGuard g;
    g.touched = {"test_lines_own"};
    const auto lines = [](const char* module) {
        balgtest::StdoutCapture out;
        BALG_RULE_LOGE(module, "line E\n");
        BALG_RULE_LOGW(module, "line W\n");
        BALG_RULE_LOGI(module, "line I\n");
        BALG_RULE_LOGD(module, "line D\n");
        const std::string t = out.take();
        std::string seen;
        for (const char* l : {"E", "W", "I", "D"})
            if (t.find(std::string("line ") + l) != std::string::npos) seen += l;
        return seen;
    };
    EXPECT_EQ("EW", lines("test_lines_no_entry"));
    balg_rule_log_set_level("BALG", 5);
    EXPECT_EQ("EWID", lines("test_lines_no_entry"));
    balg_rule_log_set_level("test_lines_own", 2);
    EXPECT_EQ("E", lines("test_lines_own"));
    balg_rule_log_set_level("BALG", 3);
    balg_rule_log_set_level("test_lines_own", 4);
    EXPECT_EQ("EWI", lines("test_lines_own"));
    EXPECT_EQ("EW", lines("test_lines_no_entry"));
    balg_rule_log_set_level("test_lines_own", 1);
    EXPECT_EQ("", lines("test_lines_own"));
}

// A level text with a leading "_" prints without it, and only the path part of the prefix is
// scrambled: the module name and the message stay readable.
TEST(BalgLogger, scrambledLevelPrintsWithoutItsMark) {
    balgtest::StdoutCapture out;
    balg_rule_log_print("mod_q", "_Error", "dir/b2.cpp", 56, "fn", "message %d\n", 8);
    const std::string text = out.take();
    EXPECT_NE(std::string::npos, text.find("[mod_q   Error][@%&")) << text;
    EXPECT_EQ(std::string::npos, text.find("_Error")) << text;
    EXPECT_NE(std::string::npos, text.find("] message 8\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("b2.cpp")) << text;
}

namespace {

zvivs_alg_debugcmd_reg_t g_seen_reg;

int32_t inspectingControl(void*, int32_t, void* prm) {
    std::memcpy(&g_seen_reg, prm, sizeof g_seen_reg);
    return -2;
}

}  // namespace

// The record a module's Control receives: its size, the name callback, the rest zero.
TEST(BalgLogger, registrationRecordIsSizedAndOtherwiseZero) {
    std::memset(&g_seen_reg, 0xEE, sizeof g_seen_reg);
    BalgTbaOperatorFunc op{"inspecting", nullptr, nullptr, nullptr, inspectingControl};
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, register_logger_module_name(&op, 1054));
    EXPECT_EQ(128u, g_seen_reg.byte_size);
    EXPECT_EQ(&push_back_module, g_seen_reg.cbFunc);
    EXPECT_EQ(0u, g_seen_reg.reserved0);
    for (uint8_t b : g_seen_reg.reserved1) ASSERT_EQ(0, b);
}

// A message longer than the line's 4096 bytes is cut to fit them.
TEST(BalgLogger, longMessageIsCutToTheLine) {
    const std::string message(6000, 'm');
    balgtest::StdoutCapture out;
    balg_rule_log_print("abc", "Info", "f.cpp", 1, "fn", "%s", message.c_str());
    const std::string text = out.take();
    EXPECT_LT(text.size(), 4096u);
    EXPECT_GT(text.size(), 4000u);
    EXPECT_EQ(0u, text.find("[abc    Info][...f.cpp:1 in fn] mmm")) << text.substr(0, 80);
}

// Each log-level variable the engine reads at start-up sets the level of its module (the rule
// modules' default for the sub-module variable); the others stay.
TEST(BalgLogger, environmentLevelsReachTheirModules) {
    const struct {
        const char* variable;
        const char* module;
    } rows[] = {
        {"BALG_TBA_LOGLEVEL", "balg_tba"},
        {"BALG_TBA_RMOC_LOGLEVEL", "balg_tba_rmoc"},
        {"BALG_TBA_SDOC_LOGLEVEL", "balg_tba_sdoc"},
        {"BALG_TBA_ATTR_LOGLEVEL", "balg_tba_attr"},
        {"BALG_TBA_DB_LOGLEVEL", "balg_tba_db"},
        {"BALG_TBA_COMATTR_LOGLEVEL", "balg_tba_comattr"},
        {"BALG_TBA_DBSELF_LOGLLEVEL", "balg_tba_dbself"},
        {"BALG_TBA_3RD_LOGLEVEL", "balg_tba_3rd"},
        {"BALG_TBA_SUB_MODULE_LOGLEVEL", "BALG"},
        {"BALG_TBA_CALIBRATE", "balg_tba_cali"},
    };
    const auto level = [](const char* module) {
        return std::strcmp(module, "BALG") == 0 ? balg_rule_log_get_level(module)
                                                : alg_log_get_level(module);
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.variable);
        std::vector<int32_t> before;
        for (const auto& o : rows) before.push_back(level(o.module));
        const int32_t wanted = before[&r - rows] == 5 ? 4 : 5;
        ::setenv(r.variable, std::to_string(wanted).c_str(), 1);
        EXPECT_EQ(0, env_logger_set());
        ::unsetenv(r.variable);
        for (size_t i = 0; i < std::size(rows); ++i)
            EXPECT_EQ(&rows[i] == &r ? wanted : before[i], level(rows[i].module)) << rows[i].module;
        if (std::strcmp(r.module, "BALG") == 0)
            balg_rule_log_set_level("BALG", before[&r - rows]);
        else
            alg_log_set_level(r.module, before[&r - rows]);
    }
}

// The console's level: 1 to 5 are taken, anything else is level 3.
TEST(BalgLogger, consoleLevelOutsideOneToFiveIsThree) {
    LevelGuard g;
    g.touched = {"test_console_level"};
    const struct {
        const char* text;
        int32_t level;
    } rows[] = {{"1", 1}, {"5", 5}, {"6", 3}, {"0", 3}, {"-2", 3}, {"4", 4}};
    for (const auto& r : rows) {
        char a0[] = "alg", a1[] = "loglevel", a2[] = "x", a3[] = "test_console_level";
        std::string level = r.text;
        char* argv[] = {a0, a1, a2, a3, level.data()};
        ASSERT_EQ(0, base_logger_set_level(5, argv));
        EXPECT_EQ(r.level, balg_rule_log_get_level("test_console_level")) << r.text;
    }
}

namespace {

// Puts every registered name back to level 3 when a case has set them all.
struct AllNamesGuard {
    ~AllNamesGuard() {
        char a0[] = "alg", a1[] = "loglevel", a2[] = "3", a3[] = "all";
        char* argv[] = {a0, a1, a2, a3};
        base_logger_set_level(4, argv);
    }
};

}  // namespace

// The console's "all" sets the level of every registered name, whatever it had; "show" lists the
// names and changes none.
TEST(BalgLogger, consoleAllSetsEveryNameAndShowSetsNone) {
    AllNamesGuard g;
    zvivs_alg_debugcmd_reg_t reg;
    std::memset(&reg, 0, sizeof reg);
    reg.byte_size = sizeof reg;
    reg.cbFunc = push_back_module;
    ASSERT_EQ(0, balg_rule_log_register_regname(&reg, "test_console_all_a"));
    ASSERT_EQ(0, balg_rule_log_register_regname(&reg, "test_console_all_b"));
    balg_rule_log_set_level("test_console_all_a", 2);
    char a0[] = "alg", a1[] = "loglevel", a2[] = "x", all[] = "all", show[] = "show", five[] = "5",
         four[] = "4";
    char* setAll[] = {a0, a1, a2, all, five};
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, base_logger_set_level(5, setAll));
    EXPECT_EQ(5, balg_rule_log_get_level("test_console_all_a"));
    EXPECT_EQ(5, balg_rule_log_get_level("test_console_all_b"));
    char* setShow[] = {a0, a1, a2, show, four};
    ASSERT_EQ(0, base_logger_set_level(5, setShow));
    EXPECT_EQ(5, balg_rule_log_get_level("test_console_all_a"));
    EXPECT_EQ(5, balg_rule_log_get_level("test_console_all_b"));
    EXPECT_EQ(3, balg_rule_log_get_level("show"));  // not a name of its own
    const std::string text = out.take();
    EXPECT_NE(std::string::npos, text.find("[logger]support sub module name:test_console_all_b"))
        << text;
}

// A reader who knows the alphabet (a to z, then A to Z) and the module name gets the path back:
// every character from the "..." on advances the key by one, letters or not, wrapping at the
// end of the name.
TEST(BalgLogger, scrambledPathReadsBackWithTheModuleName) {
    const std::string module = "mq7";
    balgtest::StdoutCapture out;
    balg_rule_log_print(module.c_str(), "_Info", "zz/Ab.cpp", 9, "fn", "m\n");
    const std::string text = out.take();
    const size_t at = text.find("@%&");
    ASSERT_NE(std::string::npos, at) << text;
    const std::string plain = "...zz/Ab.cpp:9 in fn] ";
    const std::string got = "..." + text.substr(at + 3, plain.size() - 3);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string back;
    for (size_t i = 0; i < got.size(); ++i) {
        const size_t n = alphabet.find(got[i]);
        if (n == std::string::npos) {
            back += got[i];
            continue;
        }
        const int key = static_cast<unsigned char>(module[i % module.size()]);
        back += alphabet[static_cast<size_t>(((static_cast<int>(n) - key) % 52 + 52) % 52)];
    }
    EXPECT_EQ(plain, back) << text;
}

// A path of 50 characters is printed whole, one of 51 loses its first character.
TEST(BalgLogger, pathOfFiftyIsKeptWhole) {
    const struct {
        size_t length;
        size_t printed;
    } rows[] = {{49, 49}, {50, 50}, {51, 50}};
    for (const auto& r : rows) {
        const std::string path = "p" + std::string(r.length - 1, 'a');
        balgtest::StdoutCapture out;
        balg_rule_log_print("abc", "Info", path.c_str(), 7, "fn", "v\n");
        const std::string text = out.take();
        EXPECT_NE(std::string::npos,
                  text.find("[..." + path.substr(path.size() - r.printed) + ":7 in fn] v"))
            << text;
        EXPECT_EQ(r.printed == r.length, text.find("[...p") != std::string::npos) << text;
    }
}

namespace {

balg_rule_callback_t g_seen_callback;

int32_t inspectingCallback(void* record) {
    std::memcpy(&g_seen_callback, record, sizeof g_seen_callback);
    return 0;
}

// Leaves a used stack under the next call, so that a record left unset shows.
__attribute__((noinline)) void dirtyStack() {
    volatile uint8_t junk[1024];
    for (auto& b : junk) b = 0xAB;
}

}  // namespace

// The record a registering module hands the host: its name, no handler, every other byte zero;
// a module that registers is not named as one that did not.
TEST(BalgLogger, moduleRegistrationRecordHoldsOnlyTheName) {
    zvivs_alg_debugcmd_reg_t reg;
    std::memset(&reg, 0, sizeof reg);
    reg.byte_size = sizeof reg;
    reg.cbFunc = inspectingCallback;
    std::memset(&g_seen_callback, 0xEE, sizeof g_seen_callback);
    dirtyStack();
    ASSERT_EQ(0, balg_rule_log_register_regname(&reg, "abc"));
    EXPECT_STREQ("abc", g_seen_callback.name);
    for (size_t i = 4; i < sizeof g_seen_callback.name; ++i)
        EXPECT_EQ(0, g_seen_callback.name[i]) << i;
    EXPECT_EQ(nullptr, g_seen_callback.func);
    for (uint8_t b : g_seen_callback.reserved) ASSERT_EQ(0, b);

    BalgTbaOperatorFunc op{"test_logger_module", nullptr, nullptr, nullptr, registeringControl};
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, register_logger_module_name(&op, 1054));
    EXPECT_EQ(std::string::npos, out.take().find("have not set log register"));
}

// A prefix longer than the line (a very long function name) fills the line alone.
TEST(BalgLogger, overlongPrefixFillsTheLine) {
    const std::string function(5000, 'f');
    balgtest::StdoutCapture out;
    balg_rule_log_print("abc", "Info", "f.cpp", 1, function.c_str(), "message");
    const std::string text = out.take();
    EXPECT_GT(text.size(), 4000u);
    EXPECT_EQ('f', text.back()) << "no room is left for the message";
}
