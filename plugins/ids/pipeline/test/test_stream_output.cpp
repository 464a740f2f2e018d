/*
 * Checks how text and tables reach the log and files. StreamOutput is driven with different
 * levels, flags, paths and size limits, and its helpers for size limits, time stamps and file
 * sizes are also called directly. TableUtil is checked for its layout and for printing itself when
 * dropped. Module log levels outlive a single test, so the fixture resets them after each one.
 * Expected log text is read by capturing stderr around the call.
 */
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/path/TestRoot.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/StreamOutput.h"
#include "plugins/ids/pipeline/TableUtil.h"

using namespace zvpipe;

namespace {
// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// the same here.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class PipelineStreamOutput : public testing::Test {
protected:
    // The tests change log levels that would otherwise carry over into the next test. The capture
    // keeps anything the reset itself writes out of the test output.
    void TearDown() override {
        testing::internal::CaptureStderr();
        SetModuleLogLevel("all", 3);
        testing::internal::GetCapturedStderr();
    }
    kv::test::ScopedCameraRoot root_;
};
}  // namespace

TEST_F(PipelineStreamOutput, LogLineByLevel) {
    testing::internal::CaptureStderr();
    // A level that is switched off is no error: nothing is written and the result is still 0.
    EXPECT_EQ(StreamOutput("table", "", 0, 0, kLogDebug), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    // With every bit of the module's mask cleared, level 6 is still written.
    SetModuleLogLevel("PIPE", 0);
    EXPECT_EQ(StreamOutput("table", "", 0, 0, 6), 0);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("table_util:StreamOutput:"), std::string::npos);
    EXPECT_NE(out.find("]\ntable\n\n"), std::string::npos) << out;
}

TEST_F(PipelineStreamOutput, FlagsAndFiles) {
    const std::string path = root_.path() + "/dump.txt";
    testing::internal::CaptureStderr();
    EXPECT_EQ(StreamOutput("one", path, 0, kStreamOutputFileOnly | kStreamOutputNoTime, 6), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ReadAll(path), "one\n");

    testing::internal::CaptureStderr();
    // Without flags the text goes to both the log and the file, and the file is appended to, with
    // a time block in between.
    EXPECT_EQ(StreamOutput("two", path, 0, 0, 6), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("two"), std::string::npos);
    const std::string text = ReadAll(path);
    ASSERT_EQ(text.rfind("one\n\n", 0), 0u) << text;
    // The time itself varies, so only the two ends and the number of line ends are compared. The
    // assertion above guarantees at least five characters, which keeps this substr in range.
    EXPECT_EQ(text.substr(text.size() - 5), "\ntwo\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);  // one, blank, asctime, blank, two
}

TEST_F(PipelineStreamOutput, SizeLimitRestartsTheFile) {
    const std::string path = root_.path() + "/limit.txt";
    // Directly, and through the one output path with a limit of 1 KB.
    for (bool direct : {true, false}) {
        // The two lengths sit on either side of the limit of 1024 bytes. 1000 + 24 reaches it, so
        // the file starts over with the new text alone; 1000 + 23 stays below, so the text is
        // appended. The added line end is not part of that sum: the second file ends at exactly
        // 1024 bytes.
        for (size_t len : {24u, 23u}) {
            { std::ofstream(path, std::ios::trunc) << std::string(1000, 'a'); }
            const std::string add(len, 'b');
            EXPECT_EQ(
                direct ? DumpWithSizeLimit(path, add, 1, false)
                       : StreamOutput(add, path, 1, kStreamOutputFileOnly | kStreamOutputNoTime, 6),
                0);
            const std::string text = ReadAll(path);
            if (len == 24)
                EXPECT_EQ(text, std::string(24, 'b') + "\n") << direct;
            else
                EXPECT_EQ(text.size(), 1000u + 24u) << direct;
        }
    }
    // Every byte of the file counts, down to a file of one.
    { std::ofstream(path, std::ios::trunc) << 'a'; }
    EXPECT_EQ(FileSizeOf(path), 1u);
    // 1 + 1023 reaches 1024, so the file starts over. If the single byte were overlooked, the "a"
    // would still be in front.
    EXPECT_EQ(DumpWithSizeLimit(path, std::string(1023, 'c'), 1, false), 0);
    EXPECT_EQ(ReadAll(path), std::string(1023, 'c') + "\n");
}

TEST_F(PipelineStreamOutput, UnwritablePathIsAnError) {
    const std::string path = root_.path() + "/missing/dir/x.txt";
    testing::internal::CaptureStderr();
    // Missing directories are not created. The failure is written to stderr even though the flag
    // asks for file output only.
    EXPECT_EQ(StreamOutput("t", path, 0, kStreamOutputFileOnly, 6), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("File cannot be created:  " + path +
                                                          "  error:  4"),
              std::string::npos);
    // A file that does not exist has size 0.
    EXPECT_EQ(FileSizeOf(path), 0u);
}

TEST_F(PipelineStreamOutput, TableLayout) {
    const std::string path = root_.path() + "/table.txt";
    std::string text;
    {
        TableUtil table(path, 0);
        table.SetTitle("Pool");
        table.SetHeader("id", "Op Name");
        table.AddRow(0, "decode");
        // "-12" is the longest cell of the first column; with one space of padding it makes the
        // width 4, more than the header "id" would need. In the second column the header itself is
        // the longest.
        table.AddRow(-12, "a");
        testing::internal::CaptureStderr();
        // Print hands back the same text that it writes to the file.
        text = table.Print(kLogInfo);
        testing::internal::GetCapturedStderr();
    }
    // Widths: "id" 4, "Op Name" 8; W = 3 + 6 + 10 = 19.
    EXPECT_EQ(text,
              " ----------------- \n"
              " | Pool          | \n"
              " ----------------- \n"
              " | id  | Op Name | \n"
              " ----------------- \n"
              " | 0   | decode  | \n"
              " | -12 | a       | \n"
              " ----------------- \n");
    EXPECT_NE(ReadAll(path).find(text), std::string::npos);

    // A table dropped unprinted prints itself at level 6.
    testing::internal::CaptureStderr();
    {
        // The table prints as it goes out of scope, so the capture has to enclose the whole block.
        TableUtil dropped;
        dropped.SetTitle("late");
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("| late"), std::string::npos);
}

// Below level 6 the log line follows the level's switch; "file only" needs a path to mean
// anything, and the stream form writes what its stream holds.
TEST_F(PipelineStreamOutput, LogOnlyPathsAndTheStreamForm) {
    // The mask holds one bit per level, so this turns on exactly error and debug. The debug text
    // that stays silent in the first test is now written.
    SetModuleLogLevel("PIPE", (1 << kLogError) | (1 << kLogDebug));
    testing::internal::CaptureStderr();
    EXPECT_EQ(StreamOutput("debug table", "", 0, 0, kLogDebug), 0);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("]\ndebug table\n\n"), std::string::npos) << out;

    testing::internal::CaptureStderr();
    EXPECT_EQ(StreamOutput("no file", "", 0, kStreamOutputFileOnly | kStreamOutputNoTime, 6), 0);
    out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("]\nno file\n\n"), std::string::npos) << out;

    const std::string path = root_.path() + "/stream.txt";
    std::ostringstream text;
    text << "row " << 7;
    testing::internal::CaptureStderr();
    StreamOutput(text, path, 0, kStreamOutputFileOnly | kStreamOutputNoTime, 6);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ReadAll(path), "row 7\n");
}

// The time-stamp block goes only into an open file: a line end, the local time and a line end.
TEST_F(PipelineStreamOutput, TimeBlockNeedsAnOpenFile) {
    std::ofstream closed;
    testing::internal::CaptureStderr();
    EXPECT_EQ(AddTimeToFile(closed), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("file cannot be opened error:  0"),
              std::string::npos);

    const std::string path = root_.path() + "/time.txt";
    {
        // Leaving this block closes the file, which flushes the buffered text before it is read
        // back.
        std::ofstream open(path);
        EXPECT_EQ(AddTimeToFile(open), 0);
    }
    const std::string text = ReadAll(path);
    // A shorter text would make the size() - 2 below wrap around and substr throw, so the test
    // stops here instead.
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.front(), '\n');
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << text;  // asctime ends in its own line end
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}
