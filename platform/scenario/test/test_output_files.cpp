// What the stand-ins write for a run: whole or not at all, checked, and said once when it fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/scenario/OutputFiles.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a match with non-empty text also shows
// that the file is there. Binary mode keeps the bytes as they were written.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Output_Files : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kv-output-files-XXXXXX").string();
        // mkdtemp replaces the X's inside the string's own buffer, so m_dir may take the name only
        // after the call. A failed ASSERT here also keeps the test body from running.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        // The record of lost writes lives outside the fixture. It is emptied before and after each
        // test, so the counts a test reads are its own.
        kv::scenario::forgetUnwrittenFiles();
    }
    void TearDown() override {
        kv::scenario::forgetUnwrittenFiles();
        // With an error_code remove_all does not throw out of TearDown. It removes the links to
        // /dev/full as links and leaves the device alone.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // A file whose writes find no space: its writes go to /dev/full.
    void full(const std::string& path) { fs::create_symlink("/dev/full", path); }

    std::string m_dir;
};

TEST_F(Output_Files, aWholeFileIsWrittenOrLeftOutAndAnOlderOneStays) {
    const std::string path = m_dir + "/snap_1_0.jpg";
    std::string error;
    ASSERT_TRUE(kv::scenario::writeWholeFile(path, std::string("first"), error)) << error;
    ASSERT_TRUE(kv::scenario::writeWholeFile(path, std::string("second"), error)) << error;
    EXPECT_EQ(readAll(path), "second");
    EXPECT_FALSE(fs::exists(path + ".part"));

    // The link stands where the writer puts its unfinished data, so the write fails before the
    // finished name is touched: "second" has to survive, and the ".part" entry has to be gone
    // afterwards.
    full(path + ".part");
    EXPECT_FALSE(kv::scenario::writeWholeFile(path, std::string(4096, 'x'), error));
    EXPECT_EQ(error, path + " (No space left on device)");
    EXPECT_EQ(readAll(path), "second");
    // symlink_status looks at the link itself, so a leftover link is seen whatever it points to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".part")));

    const std::string fresh = m_dir + "/exit.json";
    // Three bytes fit in any stream buffer, so a buffering writer meets the full device only when
    // it flushes or closes, and that late failure must count too.
    full(fresh + ".part");
    EXPECT_FALSE(kv::scenario::writeWholeFile(fresh, std::string("{}\n"), error));
    EXPECT_FALSE(fs::exists(fs::symlink_status(fresh)));
    EXPECT_FALSE(
        kv::scenario::writeWholeFile(m_dir + "/no/such/folder/f", std::string("x"), error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

TEST_F(Output_Files, linesAreAppendedWholeOrNotAtAll) {
    const std::string path = m_dir + "/events.jsonl";
    std::string error;
    ASSERT_TRUE(kv::scenario::appendLine(path, "{\"a\":1}\n", error)) << error;
    ASSERT_TRUE(kv::scenario::appendLine(path, "{\"b\":2}\n", error)) << error;
    EXPECT_EQ(readAll(path), "{\"a\":1}\n{\"b\":2}\n");
    // Here the link is the target file itself, as a line is added to the file in place and not
    // through a ".part" beside it.
    const std::string lost = m_dir + "/truth_0.jsonl";
    full(lost);
    EXPECT_FALSE(kv::scenario::appendLine(lost, "{\"seq\":1}\n", error));
    EXPECT_EQ(error, lost + " (No space left on device)");
}

// A full disk is said once per file, and every loss is counted for the exit report.
TEST_F(Output_Files, whatCouldNotBeWrittenIsSaidOnceAndCounted) {
    const std::string lines = m_dir + "/truth_0.jsonl", picture = m_dir + "/snap_2_0.jpg";
    full(lines);
    full(picture + ".part");
    testing::internal::CaptureStderr();
    // Three losses of one file must give a single message but a count of 3; the picture below is
    // lost once and counts 1.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(kv::scenario::appendLineOrSay("zvop", lines, "{}\n"));
    EXPECT_FALSE(kv::scenario::writeWholeFileOrSay("stand-in platform", picture, "abc", 3));
    EXPECT_TRUE(kv::scenario::appendLineOrSay("zvop", m_dir + "/ok.jsonl", "{}\n"));
    // Fetching the text also ends the capture, so it comes after the last call that may print.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        said,
        "zvop: error: a line of " + lines +
            " (No space left on device) could not be "
            "written: it is left out (the lines of this file that are lost are counted in the "
            "exit report)\n"
            "stand-in platform: error: " +
            picture +
            " (No space left on device) could not be "
            "written: it is left out\n");
    const auto unwritten = kv::scenario::unwrittenFiles();
    // Two entries, not three: ok.jsonl was written and must not appear in the record.
    ASSERT_EQ(unwritten.size(), 2u);
    EXPECT_EQ(unwritten.at(lines), 3u);
    EXPECT_EQ(unwritten.at(picture), 1u);
    EXPECT_FALSE(fs::exists(picture));
}

}  // namespace
