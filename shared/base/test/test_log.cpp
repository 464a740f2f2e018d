#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "shared/base/Log.h"
#include "shared/base/Thread.h"
#include "shared/base/ThreadSpecific.h"

#include "shared/base/test/Capture.h"

using kv::test::captured;
using namespace Zorvan::Infra;

namespace {

std::string tid() {
    return std::to_string(static_cast<int>(syscall(SYS_gettid)));
}

// Each case starts with a fresh line and the start-up level, with the colour codes that a
// terminal gets (the captured output is a file).
class LogTest : public testing::Test {
protected:
    void SetUp() override {
        setLogLevel(6);
        captured([] { logFilter(4, "M", "f", "", 0, "", "\n"); });
        setLogLevel(4);
        setLogColour(LogColour::always);
    }
    void TearDown() override {
        setLogLevel(4);
        setLogColour(LogColour::terminal);
    }
};

using Log_Format = LogTest;
using Log_Filter = LogTest;

}  // namespace

TEST(ThreadSpecific_Slot, perThreadValues) {
    CThreadSpecific slot;
    ASSERT_TRUE(slot.isValid());
    void* value = reinterpret_cast<void*>(7);
    EXPECT_TRUE(slot.get(value));
    EXPECT_EQ(value, nullptr);  // never stored on this thread
    EXPECT_TRUE(slot.set(reinterpret_cast<void*>(42)));
    std::thread other([&] {
        void* seen = reinterpret_cast<void*>(1);
        EXPECT_TRUE(slot.get(seen));
        EXPECT_EQ(seen, nullptr);
        slot.set(reinterpret_cast<void*>(5));
    });
    other.join();
    EXPECT_TRUE(slot.get(value));
    EXPECT_EQ(value, reinterpret_cast<void*>(42));
}

// Once the process has no keys left, a new slot is invalid: it drops what it is given and reads
// nothing. Destroying slots gives their keys back, so a slot made afterwards works again.
TEST(ThreadSpecific_Slot, withoutAKeyDropsValuesAndDestroyGivesTheKeyBack) {
    // The slots the foundation creates on first use exist before the keys run out.
    CThread::getCurrentThreadID();
    captured([] { logFilter(1, "M", "f", "", 0, "", "\n"); });

    std::vector<std::unique_ptr<CThreadSpecific>> slots;
    while (slots.size() < 4096) {
        slots.push_back(std::make_unique<CThreadSpecific>());
        if (!slots.back()->isValid()) break;
    }
    ASSERT_FALSE(slots.back()->isValid()) << "the keys never ran out";
    CThreadSpecific& invalid = *slots.back();
    EXPECT_FALSE(invalid.set(reinterpret_cast<void*>(42)));
    void* out = reinterpret_cast<void*>(7);
    EXPECT_FALSE(invalid.get(out));
    EXPECT_EQ(out, reinterpret_cast<void*>(7));  // untouched

    slots.clear();
    CThreadSpecific again;
    ASSERT_TRUE(again.isValid());
    EXPECT_TRUE(again.set(reinterpret_cast<void*>(9)));
    EXPECT_TRUE(again.get(out));
    EXPECT_EQ(out, reinterpret_cast<void*>(9));
}

TEST_F(Log_Format, headerFields) {
    struct Case {
        int level;
        const char* module;
        const char* file;
        int line;
        const char* revision;
        const char* expectedHead;  // after the time
        int colour;
    };
    const Case cases[] = {
        {4, "IntelliApp", "Src/tool/AppDefinition", 43, "", "info IntelliApp ", 32},
        {1, "Infra", "Src/Infra3/Timer", 85, "r1", "fatal Infra:r1 ", 35},
        {2, "Infra", "Timer", 9, "Unknown", "error Infra ", 31},
        {3, "Infra", "a/b/", 9, nullptr, "warn Infra ", 33},
        {0, "Z", "x.cpp", 1, "", "Z ", 0},
    };
    for (const Case& c : cases) {
        std::string out = captured(
            [&] { logFilter(c.level, c.module, c.file, "fn", c.line, c.revision, "msg %d\n", 5); });
        std::string file = c.file;
        file = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
        std::string expected = "\033[" + std::to_string(c.colour) + ";40m[" +
                               "\\d\\d:\\d\\d:\\d\\d " + std::string(c.expectedHead) + tid() + " " +
                               file + ":" + std::to_string(c.line) + "\\]msg 5\n\033\\[0m";
        std::string pattern = expected;
        // escape the literal '[' of the colour sequences
        pattern = std::regex_replace(pattern, std::regex("\033\\["), "\033\\[");
        pattern = std::regex_replace(pattern, std::regex("m\\["), "m\\[");
        EXPECT_TRUE(std::regex_match(out, std::regex(pattern))) << c.file << ": " << out;
    }
    // The thread id is the calling thread's own, asked each time.
    std::string other, otherId;
    std::thread([&] {
        otherId = tid();
        other = captured([] { logFilter(4, "Infra", "F", "f", 7, "", "t\n"); });
    }).join();
    EXPECT_NE(otherId, tid());
    EXPECT_NE(other.find(" " + otherId + " F:7]t\n"), std::string::npos) << other;
}

TEST_F(Log_Format, returnsPrintedLength) {
    std::string out;
    int n = 0;
    out = captured([&] { n = logFilter(4, "Infra", "dir/File", "f", 12, "", "abc\n"); });
    // The length counts the line, not the colour sequence around it.
    EXPECT_EQ(static_cast<size_t>(n), out.size() - std::string("\033[32;40m\033[0m").size());
}

TEST_F(Log_Format, openLineContinuesWithoutHeader) {
    std::string out = captured([] {
        logFilter(4, "Infra", "F", "f", 1, "", "part one, ");
        std::thread([] { logFilter(4, "Other", "G", "g", 2, "", "part two\n"); }).join();
        logFilter(4, "Infra", "F", "f", 3, "", "next\n");
    });
    EXPECT_NE(out.find("part one, \033[0m\033[32;40mpart two\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" F:3]next\n"), std::string::npos) << out;
}

TEST_F(Log_Format, cutsLongLines) {
    std::string longText(9000, 'x');
    int n = 0;
    std::string out = captured([&] {
        n = logFilter(4, "Infra", "F", "f", 1, "", "%s", longText.c_str());
        logFilter(4, "Infra", "F", "f", 2, "", "fresh\n");
    });
    EXPECT_EQ(n, 8190);
    // The cut line counts as ended: the next call has its own header.
    EXPECT_NE(out.find("\033[32;40m[", 8190), std::string::npos);
    EXPECT_NE(out.find(" F:2]fresh\n"), std::string::npos);

    // A message that exactly fills the room is cut too; one character less fits.
    int header = 0;
    captured([&] { header = logFilter(4, "Infra", "F", "f", 1, "", "\n") - 1; });
    std::string fits(8190 - header, 'y');
    captured([&] { n = logFilter(4, "Infra", "F", "f", 1, "", "%s", fits.c_str()); });
    EXPECT_EQ(n, 8190);
    captured([&] { logFilter(4, "Infra", "F", "f", 1, "", "\n"); });
    fits.pop_back();
    fits.back() = '\n';
    captured([&] { n = logFilter(4, "Infra", "F", "f", 1, "", "%s", fits.c_str()); });
    EXPECT_EQ(n, 8189);

    // A message as long as the room (8191 less the header, the terminator's place included) does
    // not fit: it loses its last character, and the cut line counts as ended.
    std::string full(8191 - header, 'z');
    out = captured([&] {
        n = logFilter(4, "Infra", "F", "f", 1, "", "%s", full.c_str());
        logFilter(4, "Infra", "F", "f", 2, "", "after\n");
    });
    EXPECT_EQ(n, 8190);
    EXPECT_NE(out.find("z\033[0m\033[32;40m["), std::string::npos);
    EXPECT_NE(out.find(" F:2]after\n"), std::string::npos);
}

// An empty message leaves an open line open; a message that cannot be formatted prints what was
// formatted before the fault and ends the line, so the next call has its own header.
TEST_F(Log_Format, emptyMessagesAndFormatFaults) {
    setLogColour(LogColour::never);
    const wchar_t unconvertible[] = {static_cast<wchar_t>(0xD800), 0};
    int empty = -1, faulty = 0;
    std::string out = captured([&] {
        logFilter(4, "Infra", "F", "f", 1, "", "open, ");
        empty = logFilter(4, "Infra", "F", "f", 2, "", "%s", "");
        logFilter(4, "Infra", "F", "f", 3, "", "then ");
        faulty = logFilter(4, "Infra", "F", "f", 4, "", "abc%lsdef", unconvertible);
        logFilter(4, "Infra", "F", "f", 5, "", "next\n");
    });
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(faulty, 3);
    EXPECT_TRUE(
        std::regex_match(out, std::regex("\\[[^\\]]* F:1\\]open, then abc\\[[^\\]]* F:5\\]next\n")))
        << out;

    // At the start of a line the cut line is the header and what was formatted.
    out =
        captured([&] { faulty = logFilter(4, "Infra", "F", "f", 6, "", "xy%ls", unconvertible); });
    EXPECT_EQ(static_cast<size_t>(faulty), out.size());
    EXPECT_TRUE(std::regex_match(out, std::regex("\\[[^\\]]* F:6\\]xy"))) << out;
    EXPECT_NE(
        captured([] { logFilter(4, "Infra", "F", "f", 7, "", "fresh\n"); }).find(" F:7]fresh"),
        std::string::npos);
}

// The library's own information line (the packet pool's) names no module or file of its caller.
TEST_F(Log_Filter, libraryInformationLine) {
    setLogColour(LogColour::never);
    int n = 0;
    std::string out = captured([&] { n = Detail::logInfoUnknown("pool %s\n", "ready"); });
    EXPECT_NE(out.find(" info Unknown " + tid() + " Unknown:0]pool ready\n"), std::string::npos)
        << out;
    EXPECT_EQ(static_cast<size_t>(n), out.size());
    setLogLevel(3);
    EXPECT_EQ(captured([] { Detail::logInfoUnknown("quiet\n"); }), "");
}

TEST_F(Log_Filter, levels) {
    setLogLevel(4);
    std::string out = captured([] {
        EXPECT_EQ(logFilter(5, "Infra", "F", "f", 1, "", "trace\n"), 0);
        EXPECT_EQ(logFilter(6, "Infra", "F", "f", 1, "", "debug\n"), 0);
        EXPECT_GT(logFilter(4, "Infra", "F", "f", 1, "", "info\n"), 0);
    });
    EXPECT_EQ(out.find("trace"), std::string::npos);
    EXPECT_NE(out.find("]info\n"), std::string::npos);
    EXPECT_EQ(getLogLevel(), 4);
}

// Levels beyond the word and colour tables are dropped by both entries, whatever the log level;
// level 0 is in the tables and prints with an empty word and colour 0.
TEST_F(Log_Filter, levelsOutsideTheTables) {
    setLogLevel(1000);
    std::string out = captured([] {
        for (int level : {-1, 7, 1000}) {
            EXPECT_EQ(logFilter(level, "Infra", "F", "f", 1, "", "outside %d\n", level), 0);
            EXPECT_EQ(Infra_logFilter(level, "Infra", "F", "f", 1, "", "light %d\n", level), 0);
        }
    });
    EXPECT_EQ(out, "");
    out = captured([] { Infra_logFilter(0, "Z", "F", "f", 2, "", "zero\n"); });
    EXPECT_NE(out.find("\033[0;40m["), std::string::npos) << out;
    EXPECT_NE(out.find(" Z " + tid() + " F:2]zero\n"), std::string::npos) << out;
}

TEST_F(Log_Filter, libNameRangeAndHeader) {
    setLogLevel(6);
    std::string out = captured([] {
        EXPECT_EQ(Zorvan::Infra::logLibName(0, "Infra", "zero\n"), 0);
        EXPECT_EQ(::logLibName(7, "Infra", "seven\n"), 0);
        // Both ends of the range print.
        EXPECT_GT(Zorvan::Infra::logLibName(1, "Infra", "one\n"), 0);
        EXPECT_GT(::logLibName(6, "Infra", "six\n"), 0);
        Zorvan::Infra::logLibName(5, "Infra", "CThreadManager::CThreadManager()>>>>>>>>>\n");
        ::logLibName(5, "Infra", "global\n");
    });
    EXPECT_EQ(out.find("zero"), std::string::npos);
    EXPECT_EQ(out.find("seven"), std::string::npos);
    EXPECT_TRUE(std::regex_search(
        out, std::regex("\\d\\d trace Infra " + tid() +
                        " Unknown:0\\]CThreadManager::CThreadManager\\(\\)>>>>>>>>>\n")))
        << out;
    EXPECT_NE(out.find("Unknown:0]global\n"), std::string::npos);
    EXPECT_NE(out.find("fatal Infra " + tid() + " Unknown:0]one\n"), std::string::npos) << out;
    EXPECT_NE(out.find("debug Infra " + tid() + " Unknown:0]six\n"), std::string::npos) << out;
}

TEST_F(Log_Filter, lightEntryTurnsDebugIntoTrace) {
    setLogLevel(5);
    std::string message = "signal fired\n";
    int n = 0;
    std::string out = captured([&] {
        n = Infra_logFilter(6, "Infra", "/src/Signal.h", "f", 7, "", "%s", message.c_str());
    });
    EXPECT_NE(out.find("\033[37;40m["), std::string::npos) << out;
    EXPECT_NE(out.find(" trace Infra " + tid() + " Signal.h:7]signal fired\n"), std::string::npos);
    EXPECT_EQ(static_cast<size_t>(n), out.size() - std::string("\033[37;40m\033[0m").size());
    out = captured([&] { n = Infra_logFilter(5, "Infra", "F", "f", 1, "", "\n"); });
    EXPECT_EQ(static_cast<size_t>(n), out.size() - std::string("\033[37;40m\033[0m").size());

    // A path ending in "/" stays whole; the returned length counts the whole message.
    std::string longText(9000, 'z');
    out = captured(
        [&] { n = Infra_logFilter(5, "Infra", "src/dir/", "f", 1, "", "%s", longText.c_str()); });
    EXPECT_NE(out.find(" src/dir/:1]"), std::string::npos);
    EXPECT_GT(n, 9000);

    setLogLevel(4);
    EXPECT_EQ(captured([&] { n = Infra_logFilter(6, "Infra", "F", "f", 1, "", "x\n"); }), "");
    EXPECT_EQ(n, 0);  // a filtered call has written nothing
}

TEST_F(Log_Format, colourCodesOnlyOnATerminal) {
    // The captured output is no terminal: the start-up mode prints plain lines, as "never" does.
    for (LogColour mode : {LogColour::terminal, LogColour::never}) {
        setLogColour(mode);
        int n = 0;
        std::string out = captured([&] { n = logFilter(2, "Infra", "F", "f", 3, "", "plain\n"); });
        EXPECT_EQ(out.find('\033'), std::string::npos) << out;
        EXPECT_NE(out.find(" error Infra " + tid() + " F:3]plain\n"), std::string::npos) << out;
        EXPECT_EQ(static_cast<size_t>(n), out.size());
        out = captured([] { Infra_logFilter(4, "Infra", "F", "f", 3, "", "light\n"); });
        EXPECT_EQ(out.find('\033'), std::string::npos) << out;
    }
}

TEST_F(Log_Filter, notesKeepTheThreadsLastWarning) {
    setLogLevel(6);
    std::string outside;
    captured([&] {
        logFilter(3, "Infra", "F", "f", 1, "", "before any notes\n");
        CLogNotes notes;
        EXPECT_EQ(notes.last(), "");
        logFilter(4, "Infra", "F", "f", 1, "", "information is not a reason\n");
        EXPECT_EQ(notes.last(), "");
        logFilter(3, "Infra", "F", "f", 1, "", "time %u is too long\n", 5u);
        EXPECT_EQ(notes.last(), "time 5 is too long");
        std::thread([] { logFilter(2, "Infra", "F", "f", 1, "", "another thread\n"); }).join();
        {
            CLogNotes inner;  // the innermost collects
            Infra_logFilter(2, "Infra", "F", "f", 1, "", "inner error\n");
            EXPECT_EQ(inner.last(), "inner error");
        }
        EXPECT_EQ(notes.last(), "time 5 is too long");
        logFilter(1, "Infra", "F", "f", 1, "", "fatal one");
        logFilter(1, "Infra", "F", "f", 1, "", "\n");
        EXPECT_EQ(notes.last(), "fatal one");
        // The program's own level word after the header is no part of the reason.
        const struct {
            const char* logged;
            const char* kept;
        } kWords[] = {{"appwarn trackObject refused\n", "trackObject refused"},
                      {"apperror  no helper\n", "no helper"},
                      {" CRecordUpdaterV2::import records\n", "CRecordUpdaterV2::import records"},
                      {"appwarnings are not a level word\n", "appwarnings are not a level word"}};
        for (const auto& w : kWords) {
            logFilter(3, "Infra", "F", "f", 1, "", "%s", w.logged);
            EXPECT_EQ(notes.last(), w.kept);
        }
        logFilter(3, "Infra", "F", "f", 1, "", "appwarn \n");
        EXPECT_EQ(notes.last(), "appwarnings are not a level word");
    });
}

TEST(Log_Assert, printsAndAborts) {
    // The dying child is a fresh run of this binary, not a fork of a process with threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Detail::assertionFailed("ret == 0", "void f()", "Src/Infra3/Mutex", 42),
                 "\\*\\*\\*\\*\\* Internal Program Error - assertion \\(ret == 0\\) failed in "
                 "void f\\(\\): Src/Infra3/Mutex\\(42\\)");
}

// A process starts at level 4 on a fresh line: its first call has a header, a trace call is
// dropped. The child is a fresh run of this binary, so no other case has touched the state.
TEST(Log_Start, levelFourAndAFreshLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int level = getLogLevel();
            setLogColour(LogColour::never);
            std::string out = captured([] {
                logFilter(5, "Infra", "F", "f", 1, "", "dropped\n");
                logFilter(4, "Infra", "F", "f", 2, "", "first\n");
            });
            const bool header = out.rfind("[", 0) == 0 && out.find(" F:2]first\n") != out.npos;
            std::_Exit(level != 4 ? 10 + level : !header ? 2 : 0);
        },
        testing::ExitedWithCode(0), "");
}
