#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/os/test/ConsoleCapture.h"

using kvpos::ConsoleCapture;

TEST(AlgLog_Levels, unsetModulesFollowTheBaseLevel) {
    int base = alg_log_set_level("AlgBaseFunc", 3);
    EXPECT_EQ(alg_log_get_level("never_set_module"), 3);
    EXPECT_EQ(alg_log_set_level("AlgBaseFunc", 5), 3) << "the base slot answers its old level";
    EXPECT_EQ(alg_log_get_level("never_set_module"), 5);
    // A module's entry lasts as long as the process: each run of this case names a new one.
    static int run = 0;
    const std::string module = "lvl_mod_" + std::to_string(run++);
    EXPECT_EQ(alg_log_set_level(module.c_str(), 1), 5);
    EXPECT_EQ(alg_log_set_level(module.c_str(), 2), 1);
    EXPECT_EQ(alg_log_get_level(module.c_str()), 2);
    // Names are case-sensitive: this is an ordinary entry, not the base slot.
    const int lower = alg_log_set_level("alg_basefunc", 0);
    EXPECT_EQ(alg_log_get_base_level(), 5);
    alg_log_set_level("alg_basefunc", lower);
    const int upper = alg_log_set_level("ALGBASEFUNC", 0);
    EXPECT_EQ(alg_log_get_base_level(), 5);
    alg_log_set_level("ALGBASEFUNC", upper);
    alg_log_set_level("AlgBaseFunc", base);
}

TEST(AlgLog_Levels, eachSeverityPrintsAboveItsThreshold) {
    // Every case leaves the process default in place, so this is the level a library starts with.
    ASSERT_EQ(alg_log_get_base_level(), 3);
    const int base = alg_log_get_base_level();
    for (int level = -1; level <= 6; ++level) {
        alg_log_set_level("AlgBaseFunc", level);
        LogCapture log;
        ALG_LOGF("F\n");
        ALG_LOGE("E\n");
        ALG_LOGW("W\n");
        ALG_LOGI("I\n");
        ALG_LOGD("D\n");
        std::string shown;
        for (const char* sev : {"Fatal", "Error", "Warning", "Info", "Debug"})
            if (log.has(sev)) shown += sev[0];
        EXPECT_EQ(shown, std::string("FEWID").substr(0, level < 0 ? 0 : std::min(level, 5)))
            << "level " << level;
    }
    alg_log_set_level("AlgBaseFunc", base);
}

namespace {

struct HookSeen {
    void* user = nullptr;
    int level = -1;
    std::string format;
    std::string text;
};

int seeingWrite(void* user, int level, const char* format, va_list* args) {
    auto* seen = static_cast<HookSeen*>(user);
    seen->user = user;
    seen->level = level;
    seen->format = format;
    char buf[8192];
    va_list copy;
    va_copy(copy, *args);
    std::vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    seen->text = buf;
    return 0;
}

}  // namespace

TEST(AlgLog_Output, theHookGetsItsUserPointerAndTheFinishedLine) {
    HookSeen seen;
    alg_log_writer_t hook{&seeingWrite, &seen};
    EXPECT_EQ(alg_log_set_output(&hook), &seeingWrite);
    // A message full of conversions reaches the writer only as the argument of a plain "%s".
    EXPECT_EQ(alg_log_print("m", "Fatal", "a.c", 2, "f", "%s %%d\n", "v"), 0);
    alg_log_set_output(nullptr);
    EXPECT_EQ(seen.user, &seen);
    EXPECT_EQ(seen.level, 0);
    EXPECT_EQ(seen.format, "%s");
    EXPECT_NE(seen.text.find("][...a.c:2 in f] v %d\n"), std::string::npos) << seen.text;
}

TEST(AlgLog_Output, theDefaultWriterPrintsToStandardOutput) {
    ConsoleCapture console(ConsoleCapture::file);
    ASSERT_TRUE(console.ready());
    alg_log_set_output(nullptr);
    EXPECT_EQ(alg_log_print("m", "Error", "a.c", 4, "f", "to stdout %d\n", 9), 0);
    EXPECT_EQ(console.text(), "[m   Error][...a.c:4 in f] to stdout 9\n");
}

TEST(AlgLog_Print, formatsPrefixAndCutsLongPaths) {
    // The level's colour on a terminal console; the same line plain anywhere else, also when the
    // message brings colour of its own.
    for (ConsoleCapture::Kind kind : {ConsoleCapture::terminal, ConsoleCapture::file}) {
        ConsoleCapture console(kind);
        ASSERT_TRUE(console.ready());
        const bool tty = kind == ConsoleCapture::terminal;
        auto coloured = [tty](const char* code, const std::string& text) {
            return tty ? std::string(code) + text + "\033[0m" : text;
        };
        LogCapture log;
        std::string path50(50, 'p');
        alg_log_print("m", "Warning", path50.c_str(), 7, "fn", "x=%d\n", 3);
        EXPECT_EQ(log.text(),
                  "[" + coloured("\033[1;33m", "m Warning") + "][..." + path50 + ":7 in fn] x=3\n");
        log.clear();
        std::string path51 = "q" + path50;
        alg_log_print("m", "Info", path51.c_str(), 1, "f", "y\n");
        EXPECT_EQ(log.text(),
                  "[" + coloured("\033[1;32m", "m    Info") + "][..." + path50 + ":1 in f] y\n");
        log.clear();
        EXPECT_EQ(alg_log_print("m", "Statistic", "a.c", 1, "f", "%s", ""), 0);
        EXPECT_EQ(log.text(), "") << "an empty message emits nothing";
        alg_log_print("m", "Error", "a.c", 1, "f", "z\n");
        EXPECT_TRUE(log.has(coloured("\033[1;31m", "m   Error")));
        log.clear();
        alg_log_print("m", "Info", "a.c", 1, "f", "\033[33m[od] begin\033[0m\n");
        EXPECT_EQ(log.has("\033[33m[od] begin\033[0m\n"), tty);
        EXPECT_EQ(log.has("] [od] begin\n"), !tty);
    }
}

TEST(AlgLog_Print, eachSeverityTakesItsTagColour) {
    ConsoleCapture console(ConsoleCapture::terminal);
    ASSERT_TRUE(console.ready());
    struct Row {
        const char* severity;
        const char* tag;
    };
    const Row rows[] = {
        {"Fatal", "[\033[1;31mm   Fatal\033[0m]"},
        {"Error", "[\033[1;31mm   Error\033[0m]"},
        {"Warning", "[\033[1;33mm Warning\033[0m]"},
        {"Info", "[\033[1;32mm    Info\033[0m]"},
        {"Debug", "[\033[1;32mm   Debug\033[0m]"},
        {"Statistic", "[\033[1;32mm Statistic\033[0m]"},
        {"Other", "[\033[1;32mm   Other\033[0m]"},
    };
    for (const Row& row : rows) {
        LogCapture log;
        alg_log_print("m", row.severity, "a.c", 1, "f", "x\n");
        EXPECT_EQ(log.text(), std::string(row.tag) + "[...a.c:1 in f] x\n") << row.severity;
    }
}

TEST(AlgLog_Print, cutsOverlongMessagesAndTerminates) {
    ConsoleCapture console(ConsoleCapture::terminal);
    ASSERT_TRUE(console.ready());
    LogCapture log;
    std::string big(5000, 'x');
    alg_log_print("m", "Error", "a.c", 1, "f", "%s", big.c_str());
    EXPECT_EQ(log.text().size(), 4095u);
    // A prefix that fills the line by itself leaves no room for any of the message.
    log.clear();
    alg_log_print("m", "Error", "a.c", 1, big.c_str(), "Z\n");
    EXPECT_EQ(log.text().size(), 4095u);
    EXPECT_EQ(log.text().find('Z'), std::string::npos);
}

TEST(AlgLog_Print, rewritesOnlyThePrefixWhenAsked) {
    LogCapture log;
    alg_log_print("a", "_Error", "b1.c", 12, "fn", "Msg\n");
    // Key "a" (97): letter n becomes (n + 97) mod 52, i.e. shifted by 45.
    const std::string& t = log.text();
    EXPECT_NE(t.find("   Error"), std::string::npos) << t;
    EXPECT_NE(t.find("@%&"), std::string::npos) << t;
    EXPECT_EQ(t.find("..."), std::string::npos);
    EXPECT_NE(t.find("1."), std::string::npos) << "digits and punctuation stay";
    EXPECT_NE(t.find("Msg\n"), std::string::npos) << "the message is never rewritten";
    EXPECT_EQ(t.find("b1.c"), std::string::npos);
    // 'b' (1) -> 46 = 'U'; 'c' (2) -> 47 = 'V'.
    EXPECT_NE(t.find("U1.V:12"), std::string::npos) << t;
    // The last letter of each case: 'z' (25) -> 18 = 's'; 'Z' (51) -> 44 = 'S'.
    log.clear();
    alg_log_print("a", "_Error", "zZ.c", 12, "fn", "Msg\n");
    EXPECT_NE(log.text().find("sS.V:12"), std::string::npos) << log.text();
    // A longer key walks the module name one character per prefix character, letter or not, and
    // starts again after its last: "ab" shifts by 97, 98, 97, 98, ... from the first dot on.
    log.clear();
    alg_log_print("ab", "_Error", "aaaa", 3, "f", "Msg\n");
    // "...aaaa:3 in f] ": the dots take 97, 98, 97; then 'a' 98 -> 46 'U', 'a' 97 -> 45 'T', ...
    EXPECT_NE(log.text().find("@%&UTUT:3"), std::string::npos) << log.text();
}

TEST(AlgLog_Output, nullCallbackInstallsTheDefaultWriterWithTheUserPointer) {
    int dummy = 0;
    alg_log_writer_t hook{nullptr, &dummy};
    alg_log_write_fn w = alg_log_set_output(&hook);
    EXPECT_NE(w, nullptr);
    alg_log_writer_t none{nullptr, nullptr};
    EXPECT_EQ(alg_log_set_output(&none), w);
    EXPECT_EQ(alg_log_set_output(nullptr), w);
}
