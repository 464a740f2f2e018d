// The utility log: level mask, console colours, file mode with its size policies.
#include <cctype>
#include <vector>

#include "plugins/common/os/test/ConsoleCapture.h"
#include "plugins/common/os/test/osa_test_util.h"

using namespace kvpos;

namespace {

void setMask(uint32_t mask) {
    ZVIVS_SDK_Utils_LogCtrl c{1, &mask};
    ZVIVS_SDK_Utils_Log2File_init(&c);
}

void toFile(const std::string& dir, int32_t size, int32_t policy) {
    ZVIVS_SDK_Utils_Log2FileCfg cfg{};
    cfg.mode = 1;
    snprintf(cfg.basePath, sizeof(cfg.basePath), "%s/", dir.c_str());
    cfg.size = size;
    cfg.policy = policy;
    ZVIVS_SDK_Utils_LogCtrl c{2, &cfg};
    ZVIVS_SDK_Utils_Log2File_init(&c);
}

void toConsole() {
    ZVIVS_SDK_Utils_Log2FileCfg cfg{};
    ZVIVS_SDK_Utils_LogCtrl c{2, &cfg};
    ZVIVS_SDK_Utils_Log2File_init(&c);
}

class Log_Mode : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, ZVIVS_SDK_Osa_MutexInit());
        ASSERT_EQ(0, ZVIVS_SDK_Utils_LogInit());
    }
    void TearDown() override {
        toConsole();
        setMask(0x0F);
        EXPECT_EQ(0, ZVIVS_SDK_Utils_LogDeInit());
        EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDeInit());
    }
    TempDir m_dir;
};

}  // namespace

TEST(Log_Mask, levelsPassByTheirMaskBit) {
    struct Case {
        uint32_t mask;
        const char* passed;  // one letter per level 0..3 that must appear
    } cases[] = {{0x0F, "EWIR"}, {0x3, "EW"}, {0x0, ""}, {0xFFFFFFFFu, "EWIR"}, {0x8, "R"}};
    for (const Case& c : cases) {
        setMask(c.mask);
        LogCapture log;
        ZVIVS_SDK_Utils_LogPrint(0, 1, "E");
        ZVIVS_SDK_Utils_LogPrint(1, 8, "W");
        ZVIVS_SDK_Utils_LogPrint(2, 2, "I");
        ZVIVS_SDK_Utils_LogPrint(3, 0, "R");
        ZVIVS_SDK_Utils_LogPrint(35, 0, "R");  // level 35 is bit 3
        // Level 36 is bit 4, which only the full mask has; a masked print answers 0.
        const int32_t high = ZVIVS_SDK_Utils_LogPrint(36, 0, "X");
        std::string want;
        for (const char* p = c.passed; *p; ++p) want += *p;
        if (want.find('R') != std::string::npos) want += "R";
        if (c.mask & 0x10u) want += "X";
        EXPECT_EQ(want, log.text()) << std::hex << c.mask;
        if (!(c.mask & 0x10u)) {
            EXPECT_EQ(0, high) << std::hex << c.mask;
        }
        setMask(0x0F);
    }
    // Mask 0 silences even the line announcing the next change.
    setMask(0);
    {
        LogCapture log;
        setMask(0x0F);
        EXPECT_EQ("", log.text());
        log.clear();
        setMask(0x0F);
        EXPECT_TRUE(log.has("Change mask from 0xf to 0xf"));
        // The line names the old mask and the new one, and the old mask decides whether it shows.
        log.clear();
        setMask(0x3);
        EXPECT_TRUE(log.has("Change mask from 0xf to 0x3")) << log.text();
        log.clear();
        setMask(0x0F);
        EXPECT_EQ("", log.text());
    }
    // A request without its mask changes nothing; every request answers 0.
    ZVIVS_SDK_Utils_LogCtrl bare = {1, nullptr};
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Log2File_init(&bare));
    EXPECT_EQ(0x0Fu, ZVIVS_SDK_Utils_LogGetMask());
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Log2File_init(nullptr));
    uint32_t unused = 0x1;
    ZVIVS_SDK_Utils_LogCtrl odd = {7, &unused};
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Log2File_init(&odd));
    EXPECT_EQ(0x0Fu, ZVIVS_SDK_Utils_LogGetMask());
}

TEST(Log_Console, colourSequencesOnlyOnATerminal) {
    // On a terminal the colour wraps the message; anywhere else the line is plain, also when the
    // message brings sequences of its own.
    struct Case {
        int32_t colour;
        const char* message;
        const char* onTerminal;
        const char* elsewhere;
    } cases[] = {{1, "hello", "\033[0;32;31mhello\033[m", "hello"},
                 {8, "hello", "\033[1;33mhello\033[m", "hello"},
                 {0, "hello", "\033[mhello\033[m", "hello"},
                 {9, "hello", "\033[1;37mhello\033[m", "hello"},
                 {10, "hello", "hello\033[m", "hello"},
                 {2, "| 4|\033[0;32;31m 3\033[m|", "\033[0;32;32m| 4|\033[0;32;31m 3\033[m|\033[m",
                  "| 4| 3|"}};
    for (const Case& c : cases) {
        for (ConsoleCapture::Kind kind : {ConsoleCapture::terminal, ConsoleCapture::file}) {
            ConsoleCapture out(kind);
            ASSERT_TRUE(out.ready());
            ZVIVS_SDK_Utils_LogPrint(0, c.colour, "%s", c.message);
            EXPECT_EQ(kind == ConsoleCapture::terminal ? c.onTerminal : c.elsewhere, out.text())
                << c.colour << " " << c.message;
        }
    }
}

TEST(Log_Console, printKeepsColourOnlyOnATerminal) {
    struct Case {
        const char* text;
        const char* plain;
    } cases[] = {
        {"\033[1m\033[40;33m [MD] alg\033[0m\n", " [MD] alg\n"},
        {"a\033[mb\x1b[0;32;32mc", "abc"},
        {"\033[2J not a colour, \033x and \033[12", "\033[2J not a colour, \033x and \033[12"},
        {"", ""}};
    for (const Case& c : cases) {
        {
            ConsoleCapture out(ConsoleCapture::file);
            ASSERT_TRUE(out.ready());
            ZVIVS_SDK_Printf("%s", c.text);
            EXPECT_EQ(c.plain, out.text());
        }
        ConsoleCapture out(ConsoleCapture::terminal);
        ASSERT_TRUE(out.ready());
        ZVIVS_SDK_Printf("%s", c.text);
        EXPECT_EQ(c.text, out.text());
    }
    // Longer than the writer's own buffer.
    std::string big;
    for (int i = 0; i < 400; ++i) big += "\033[1;33mword\033[m ";
    ConsoleCapture out(ConsoleCapture::file);
    ASSERT_TRUE(out.ready());
    EXPECT_EQ(2000, ZVIVS_SDK_Printf("%s", big.c_str()));
    std::string text = out.text();
    EXPECT_EQ(2000u, text.size());
    EXPECT_EQ(std::string::npos, text.find('\033'));
}

TEST(Log_Register, rejectsAnAbsentWriter) {
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_LogRegister(nullptr));
    ZVIVS_SDK_Utils_LogHolder empty{nullptr};
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_LogRegister(&empty));
    // A writer is taken and the default one comes back, both answering 0.
    ZVIVS_SDK_Utils_LogHolder own{ZVIVS_SDK_Utils_LogWrite2File};
    EXPECT_EQ(0, ZVIVS_SDK_Utils_LogRegister(&own));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_LogResetWriter());
}

namespace {

struct WrittenLine {
    int32_t level = -1;
    int32_t colour = -1;
    std::string text;
};
WrittenLine g_written;

int32_t recordingWriter(int32_t level, int32_t colour, const char* fmt, va_list args) {
    char text[64];
    vsnprintf(text, sizeof text, fmt, args);
    g_written = WrittenLine{level, colour, text};
    return 7;
}

}  // namespace

// A host's writer gets the line with its level and colour, and its answer is the print's.
TEST(Log_Register, theHostsWriterTakesTheLineAndGivesTheAnswer) {
    ZVIVS_SDK_Utils_LogHolder recording{recordingWriter};
    ASSERT_EQ(0, ZVIVS_SDK_Utils_LogRegister(&recording));
    g_written = WrittenLine{};
    const int32_t answer = ZVIVS_SDK_Utils_LogPrint(2, 5, "x%d", 3);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_LogResetWriter());
    EXPECT_EQ(7, answer);
    EXPECT_EQ(2, g_written.level);
    EXPECT_EQ(5, g_written.colour);
    EXPECT_EQ("x3", g_written.text);
}

TEST(Log_Console, onlyWholeColourSequencesAreStripped) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\033[1;33mb\033[mc", "abc"},
        {"x[1m", "x[1m"},          // brackets without an escape are text
        {"\033x[1m", "\033x[1m"},  // an escape not followed by a bracket is kept
        {"\033[12", "\033[12"},    // unfinished
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back('\0');
        ZVIVS_SDK_StripColour(buf.data());
        EXPECT_STREQ(c.out, buf.data()) << c.in;
    }
}

TEST(Log_ModeDeath, aFileThatCannotBeOpenedIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            logToStderr();
            ZVIVS_SDK_Osa_MutexInit();
            ZVIVS_SDK_Utils_LogInit();
            toFile("/nonexistent-kv-log-dir/sub", 0, 1);
        },
        "ASSERT");
    // So is a full-file policy other than the two known ones.
    TempDir dir;
    EXPECT_DEATH(
        {
            logToStderr();
            ZVIVS_SDK_Osa_MutexInit();
            ZVIVS_SDK_Utils_LogInit();
            toFile(dir.path(), 0, 2);
        },
        "ASSERT");
}

// Bringing the log up again keeps the level mask and the writer a host installed.
TEST_F(Log_Mode, initKeepsTheMaskAndTheWriter) {
    setMask(0x3);
    ZVIVS_SDK_Utils_LogHolder own{[](int32_t, int32_t, const char*, va_list) { return 5; }};
    ASSERT_EQ(0, ZVIVS_SDK_Utils_LogRegister(&own));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_LogDeInit());
    ASSERT_EQ(0, ZVIVS_SDK_Utils_LogInit());
    EXPECT_EQ(0x3u, ZVIVS_SDK_Utils_LogGetMask());
    const int32_t answer = ZVIVS_SDK_Utils_LogPrint(0, 1, "x");
    EXPECT_EQ(0, ZVIVS_SDK_Utils_LogResetWriter());
    EXPECT_EQ(5, answer);
}

// The stamp counts toward the limit, and a record that ends exactly at the limit still fits.
TEST_F(Log_Mode, aRecordFitsUpToTheLimitWithItsStamp) {
    const std::string path = m_dir.file("libIvsSdk.txt");
    // The stamp's length changes when a clock field gains a digit between two records; such a
    // round is run again.
    bool measured = false;
    for (int round = 0; round < 5 && !measured; ++round) {
        toFile(m_dir.path(), 300, 0);
        ASSERT_EQ(0, ZVIVS_SDK_Utils_LogPrint(3, 0, "%s\n", std::string(200, 'x').c_str()));
        const size_t first = readFile(path).size();
        const size_t stamp = first - 201;
        const std::string exact(300 - first - stamp, 'y');
        const int32_t answer = ZVIVS_SDK_Utils_LogPrint(3, 0, "%s", exact.c_str());
        const std::string text = readFile(path);
        if (answer == 0 && text.size() != 300) continue;  // the stamp grew
        if (answer != 0) {
            // Either the stamp grew past the limit or the exact fit was refused: the stamp of
            // this moment tells which.
            toFile(m_dir.path(), 300, 0);
            ZVIVS_SDK_Utils_LogPrint(3, 0, "%s\n", std::string(200, 'x').c_str());
            if (readFile(path).size() != first) continue;
        }
        EXPECT_EQ(0, answer) << "a record ending at the limit fits";
        EXPECT_EQ(300u, text.size());
        measured = true;
    }
    ASSERT_TRUE(measured);
    // A message that fits only without its stamp does not fit.
    toFile(m_dir.path(), 300, 0);
    ASSERT_EQ(0, ZVIVS_SDK_Utils_LogPrint(3, 0, "%s\n", std::string(200, 'x').c_str()));
    const size_t first = readFile(path).size();
    testing::internal::CaptureStdout();
    const int32_t answer =
        ZVIVS_SDK_Utils_LogPrint(3, 0, "%s", std::string(300 - first - 5, 'y').c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(-1, answer);
    EXPECT_EQ(std::string::npos, readFile(path).find('y'));
}

// Size 0 is a limit of 512 KiB: records go on to just below it, then the head is written again.
TEST_F(Log_Mode, theDefaultLimitIs512KiB) {
    toFile(m_dir.path(), 0, 1);
    const std::string path = m_dir.file("libIvsSdk.txt");
    const std::string message(2000, 'z');
    size_t last = 0;
    for (int i = 0; i < 300; ++i) {
        testing::internal::CaptureStdout();
        ZVIVS_SDK_Utils_LogPrint(3, 0, "%s", message.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        const size_t size = readFile(path).size();
        if (out.find("file full,switch Log to file head!") != std::string::npos) {
            EXPECT_EQ(last, size) << "the head is written over";
            EXPECT_LE(last, 524288u);
            EXPECT_GT(last + 2100u, 524288u) << "the file filled up to the limit";
            return;
        }
        last = size;
    }
    ADD_FAILURE() << "never full, at " << last << " bytes";
}

TEST_F(Log_Mode, fileWrapsToItsHeadWhenFull) {
    toFile(m_dir.path(), 1000, 1);
    std::string path = m_dir.file("libIvsSdk.txt");
    std::string line(90, 'a');
    ZVIVS_SDK_Utils_LogPrint(3, 0, "%s\n", line.c_str());
    size_t record = readFile(path).size();
    ASSERT_GT(record, 91u);
    // Fill up to the last record that still fits.
    while (readFile(path).size() + record <= 1000)
        ZVIVS_SDK_Utils_LogPrint(3, 0, "%s\n", line.c_str());
    std::string before = readFile(path);
    ASSERT_LE(before.size(), 1000u);
    ZVIVS_SDK_Utils_LogPrint(3, 0, "%s\n", std::string(90, 'b').c_str());
    std::string after = readFile(path);
    EXPECT_EQ(before.size(), after.size()) << "the old tail keeps its bytes";
    size_t firstB = after.find('b');
    ASSERT_NE(std::string::npos, firstB);
    EXPECT_LT(firstB, 40u) << "the new record starts at offset 0, after its stamp";
    EXPECT_EQ(' ', after[0]);
    EXPECT_TRUE(isdigit(static_cast<unsigned char>(after[1]))) << "the stamp is written at 0";
    EXPECT_EQ(before.substr(200), after.substr(200));
}

TEST_F(Log_Mode, fullFileFallsBackToTheConsoleAndDropsThatRecord) {
    toFile(m_dir.path(), 300, 0);
    std::string path = m_dir.file("libIvsSdk.txt");
    ZVIVS_SDK_Utils_LogPrint(3, 0, "%s\n", std::string(200, 'x').c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_LogPrint(3, 0, "%s\n", std::string(200, 'y').c_str()));
    ZVIVS_SDK_Utils_LogPrint(3, 0, "after\n");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("file full,switch Log to Console!"));
    EXPECT_EQ(std::string::npos, out.find("yyyy")) << "the record that did not fit is lost";
    EXPECT_NE(std::string::npos, out.find("after"));
    EXPECT_EQ(std::string::npos, readFile(path).find('y'));
}

TEST_F(Log_Mode, fileRecordsAreCutAt2047Characters) {
    toFile(m_dir.path(), 0, 1);
    ZVIVS_SDK_Utils_LogPrint(3, 0, "%s", std::string(5000, 'z').c_str());
    std::string text = readFile(m_dir.file("libIvsSdk.txt"));
    size_t z = text.find('z');
    ASSERT_NE(std::string::npos, z);
    EXPECT_EQ(2047u, text.size() - z);
    EXPECT_EQ(std::string::npos, text.find('\033')) << "no colour in the file";
    ZVIVS_SDK_Utils_LogPrint(3, 0, "row |\033[0;32;31m 3\033[m|\n");
    text = readFile(m_dir.file("libIvsSdk.txt"));
    EXPECT_NE(std::string::npos, text.find("row | 3|")) << "nor the message's own";
    // Size 0 is the default of 512 KiB: the second record follows the first.
    EXPECT_GT(text.find("row | 3|"), z + 2047);
}

// Back on the console the lines leave the file alone; a later file mode starts the file anew.
TEST_F(Log_Mode, backToTheConsoleAndToAFreshFile) {
    const std::string path = m_dir.file("libIvsSdk.txt");
    for (int32_t mode : {0, 2, -1}) {
        toFile(m_dir.path(), 0, 1);
        ZVIVS_SDK_Utils_LogPrint(3, 0, "in the file\n");
        ASSERT_NE(std::string::npos, readFile(path).find("in the file")) << mode;
        ZVIVS_SDK_Utils_Log2FileCfg cfg{};
        cfg.mode = mode;
        snprintf(cfg.basePath, sizeof(cfg.basePath), "%s/", m_dir.path().c_str());
        ZVIVS_SDK_Utils_LogCtrl c{2, &cfg};
        testing::internal::CaptureStdout();
        ZVIVS_SDK_Utils_Log2File_init(&c);
        ZVIVS_SDK_Utils_LogPrint(3, 0, "on the console\n");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, out.find("on the console")) << mode;
        EXPECT_EQ(std::string::npos, readFile(path).find("on the console")) << mode;
    }
    toFile(m_dir.path(), 0, 1);
    EXPECT_EQ("", readFile(path)) << "truncated on the next switch";
}

// A file mode without a directory opens its file where the process runs but writes nothing: each
// record is refused.
TEST_F(Log_Mode, aFileModeWithoutADirectoryRefusesEachRecord) {
    char here[4096];
    ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
    ASSERT_EQ(0, chdir(m_dir.path().c_str()));
    ZVIVS_SDK_Utils_Log2FileCfg cfg{};
    cfg.mode = 1;
    cfg.policy = 1;
    ZVIVS_SDK_Utils_LogCtrl c{2, &cfg};
    ZVIVS_SDK_Utils_Log2File_init(&c);
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_LogPrint(3, 0, "lost\n"));
    EXPECT_EQ(0, chdir(here));
    EXPECT_EQ("", readFile(m_dir.file("libIvsSdk.txt")));
}
