#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "app/infra/File.h"
#include "app/infra/FileFind.h"
#include "app/infra/FileSystem.h"
#include "platform/path/CameraPath.h"
#include "platform/path/TestRoot.h"
#include "shared/base/Log.h"
#include "shared/base/ScopedLogLevel.h"

using namespace Zorvan::Infra;

namespace {

class FileTest : public testing::Test {
protected:
    std::string path(const std::string& relative) { return m_root.path() + "/" + relative; }
    void writeText(const std::string& file, const std::string& text) {
        FILE* f = fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    }
    std::string readText(const std::string& file) {
        FILE* f = fopen(file.c_str(), "r");
        if (f == nullptr) return "<missing>";
        std::string text;
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
        return text;
    }
    int openFlags(int fd) { return fcntl(fd, F_GETFL); }
    // Some of the file warnings end without a new line, so the log's next line would go on
    // without its header: close what a case left open.
    void TearDown() override {
        char header[256];
        if (Detail::formatLogHeader(header, sizeof header, logLevelInfo, "", "", 0, "") == 0)
            Detail::logInfoUnknown("\n");
    }

    kv::test::ScopedCameraRoot m_root;
};

using File_Open = FileTest;
using File_Load = FileTest;
using File_Directories = FileTest;
using File_Find = FileTest;

}  // namespace

TEST(File_Mode, flagsToModeTexts) {
    struct Case {
        uint32_t flags;
        const char* mode;
    } cases[] = {
        {CFile::openRead, "rb"},
        {CFile::openWrite, "wb"},
        {CFile::openWrite | CFile::openAppend, "ab"},
        {CFile::openReadWrite, "rb+"},
        {CFile::openReadWrite | CFile::openAppend, "rb+"},
        {CFile::openReadWrite | CFile::openCreate, "wb+"},
        {CFile::openReadWrite | CFile::openCreate | CFile::openAppend, "ab+"},
        {CFile::openAppend, "rb"},
        {CFile::openWrite | CFile::openCloseOnExec, "wbe"},
        {CFile::openWrite | CFile::openDirect, "wbd"},
        {3, ""},
        {15 | CFile::openCreate, ""},
    };
    for (const Case& c : cases) {
        char mode[16];
        EXPECT_STREQ(CFile::modeText(c.flags, mode, sizeof mode), c.mode) << c.flags;
    }
}

TEST_F(File_Open, lengthsPositionsAndModes) {
    std::string file = path("data.bin");
    writeText(file, "0123456789");
    CFile f;
    ASSERT_TRUE(f.open(file.c_str(), CFile::openRead));
    EXPECT_EQ(f.getLength(), 10u);  // from stat
    char buf[8] = {};
    EXPECT_EQ(f.read(buf, 4), 4);
    EXPECT_EQ(f.getPosition(), 4u);
    EXPECT_EQ(f.seek(0, 1), 4u);
    EXPECT_EQ(f.seek(int64_t(1) << 32, 1), 4u);  // no 32-bit part to move: the stream stays
    EXPECT_EQ(f.seek(3, 1), 7u);                 // from the current position
    ASSERT_EQ(f.read(buf, 1), 1);
    EXPECT_EQ(buf[0], '7');
    EXPECT_EQ(f.seek(-2, 2), 8u);
    EXPECT_EQ(f.seek(-20, 0), 0u);  // refused by the stream: 0, and the position stays
    EXPECT_EQ(f.getPosition(), 8u);
    EXPECT_EQ(f.seek(3, 99), 0u);  // an unknown origin counts as the start with offset 0
    f.close();
    EXPECT_FALSE(f.isOpen());

    ASSERT_TRUE(f.open(file.c_str(), CFile::openReadWrite | CFile::openCreate));  // "wb+"
    EXPECT_EQ(f.getLength(), 0u);
    EXPECT_EQ(f.seek(5, 7), 0u);  // an unknown origin at the start stays there
    EXPECT_EQ(f.write("abcdef", 6), 6);
    EXPECT_EQ(f.getLength(), 6u);
    EXPECT_EQ(f.seek(2, 0), 2u);
    EXPECT_EQ(f.write("XY", 2), 2);
    EXPECT_EQ(f.getLength(), 6u);
    EXPECT_EQ(f.puts("--tail\n"), 7);
    EXPECT_EQ(f.getLength(), 11u);
    f.flush();
    f.close();
    EXPECT_EQ(readText(file), "abXY--tail\n");

    ASSERT_TRUE(f.open(file.c_str(), CFile::openReadWrite | CFile::openAppend));  // "rb+"
    EXPECT_EQ(f.getLength(), 11u);
    char line[32];
    ASSERT_NE(f.gets(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "abXY--tail\n");
    EXPECT_EQ(f.getPosition(), 11u);
    f.close();

    ASSERT_TRUE(f.open(file.c_str(), CFile::openWrite | CFile::openAppend));  // "ab"
    struct iovec parts[2] = {{const_cast<char*>("12"), 2}, {const_cast<char*>("345"), 3}};
    EXPECT_EQ(f.writev(parts, 2), 5);
    FileStatus status{};
    EXPECT_TRUE(f.fstat(status));
    EXPECT_EQ(status.size, 16u);
    f.close();
    EXPECT_EQ(readText(file), "abXY--tail\n12345");
}

TEST_F(File_Open, closedAndInvalid) {
    CFile f;
    char buf[4];
    EXPECT_EQ(f.read(buf, 4), -1);
    EXPECT_EQ(f.write("x", 1), -1);
    EXPECT_EQ(f.seek(5, 0), 0u);
    EXPECT_EQ(f.getLength(), 0u);
    EXPECT_EQ(f.gets(buf, 4), nullptr);
    EXPECT_EQ(f.puts("x"), 0);
    EXPECT_FALSE(f.fallocate(0, 0, 10));
    FileStatus status;
    EXPECT_FALSE(f.fstat(status));
    EXPECT_FALSE(f.setvbuf(nullptr, _IONBF, 0));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(f.open(path("x").c_str(), 3));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CFile::open() dwFlags:3 is invalid\n"), std::string::npos) << out;
    EXPECT_FALSE(f.isOpen());
    EXPECT_FALSE(f.open(path("missing/file").c_str(), CFile::openRead));
    EXPECT_FALSE(f.isOpen());
}

// An open file whose stream refuses the call: the failure results, position and length kept.
TEST_F(File_Open, refusedCallsOfAnOpenFile) {
    kv::test::ScopedLogLevel warnings(4);
    std::string file = path("readonly.txt");
    writeText(file, "0123456789");
    CFile f;
    ASSERT_TRUE(f.open(file.c_str(), CFile::openRead));
    EXPECT_EQ(f.puts("x"), -1);  // a stream opened for reading takes no text
    EXPECT_EQ(f.getPosition(), 0u);
    EXPECT_EQ(f.getLength(), 10u);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(f.setvbuf(nullptr, 12345, 0));  // no such buffering mode
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CFile::setvbuf failed\n"), std::string::npos) << out;
    f.close();
    EXPECT_EQ(readText(file), "0123456789");
}

// Space reserved for an open file shows in its descriptor's allocation.
TEST_F(File_Open, fallocateReservesSpace) {
    std::string file = path("reserved.bin");
    int probe = ::open(path("probe").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(probe, 0);
    bool reservable = ::fallocate(probe, 0, 0, 4096) == 0;
    ::close(probe);
    if (!reservable) GTEST_SKIP() << "the file system cannot reserve space";
    CFile f;
    ASSERT_TRUE(f.open(file.c_str(), CFile::openWrite));
    ASSERT_TRUE(f.fallocate(0, 0, 65536));
    FileStatus status{};
    ASSERT_TRUE(f.fstat(status));
    EXPECT_EQ(status.size, 65536u);
    EXPECT_GE(status.allocated, 65536u);
    f.close();

    kv::test::ScopedLogLevel quiet(1);
    ASSERT_TRUE(f.open(file.c_str(), CFile::openRead));
    EXPECT_FALSE(f.fallocate(0, 0, 131072));  // a descriptor opened for reading
    ASSERT_TRUE(f.fstat(status));
    EXPECT_EQ(status.size, 65536u);
}

// Writes wait in the stream's buffer until flush puts them on the disk.
TEST_F(File_Open, writesAreBufferedUntilFlush) {
    std::string file = path("buffered.bin");
    CFile f;
    ASSERT_TRUE(f.open(file.c_str(), CFile::openWrite));
    EXPECT_EQ(f.write("0123456789", 10), 10);
    EXPECT_EQ(readText(file), "");
    f.flush();
    EXPECT_EQ(readText(file), "0123456789");
    EXPECT_EQ(f.getLength(), 10u);
}

// The back end refuses a search handle that no search gave; so does a search never started.
TEST(File_BackEnd, noSearchHandle) {
    FileDefaultOpt* opt = FileDefaultOpt::instance();
    FileInfo info{};
    for (long handle : {-1L, 0L}) {
        EXPECT_EQ(opt->findnext(handle, info), -1) << handle;
        EXPECT_EQ(opt->findclose(handle), -1) << handle;
    }
    CFileFind idle;
    EXPECT_FALSE(idle.findNextFile());
}

// The back end's descriptor flags follow the mode letters: 'r' never creates, only '+' reads
// and writes, and a mode holding 'r' without '+' stays read-only even with 'w' or 'a' in it.
TEST_F(File_Open, backEndModeLetters) {
    struct Case {
        const char* mode;
        int access;  // O_RDONLY, O_WRONLY or O_RDWR
        bool append;
        bool truncates;  // an existing file comes back empty
        bool creates;    // a missing file is made
        bool closeOnExec;
    } cases[] = {
        {"rb", O_RDONLY, false, false, false, false}, {"wb", O_WRONLY, false, true, true, false},
        {"ab", O_WRONLY, true, false, true, false},   {"rb+", O_RDWR, false, false, false, false},
        {"wb+", O_RDWR, false, true, true, false},    {"ab+", O_RDWR, true, false, true, false},
        {"ra", O_RDONLY, true, false, false, false},  {"rbe", O_RDONLY, false, false, false, true},
        {"wbe", O_WRONLY, false, true, true, true},
    };
    kv::test::ScopedLogLevel quiet(1);
    FileDefaultOpt* opt = FileDefaultOpt::instance();
    for (const Case& c : cases) {
        std::string existing = path("existing");
        writeText(existing, "abc");
        FILE* stream = opt->fopen(existing.c_str(), c.mode);
        ASSERT_NE(stream, nullptr) << c.mode;
        int flags = openFlags(fileno(stream));
        EXPECT_EQ(flags & O_ACCMODE, c.access) << c.mode;
        EXPECT_EQ((flags & O_APPEND) != 0, c.append) << c.mode;
        EXPECT_EQ((fcntl(fileno(stream), F_GETFD) & FD_CLOEXEC) != 0, c.closeOnExec) << c.mode;
        opt->fclose(stream);
        EXPECT_EQ(readText(existing), c.truncates ? "" : "abc") << c.mode;

        std::string missing = path("missing");
        unlink(missing.c_str());
        stream = opt->fopen(missing.c_str(), c.mode);
        EXPECT_EQ(stream != nullptr, c.creates) << c.mode;
        if (stream != nullptr) opt->fclose(stream);
    }
}

TEST_F(File_Open, directWriteIsUnbufferedWriteOnly) {
    std::string file = path("direct.bin");
    CFile f;
    if (!f.open(file.c_str(), CFile::openDirect | CFile::openWrite)) {
        GTEST_SKIP() << "the file system refuses direct I/O";
    }
    FileStatus status{};
    ASSERT_TRUE(f.fstat(status));
    EXPECT_EQ(status.size, 0u);
    // Unbuffered: one aligned block is in the file before any flush.
    void* block = std::aligned_alloc(4096, 4096);
    ASSERT_NE(block, nullptr);
    std::memset(block, 'd', 512);
    long written = f.write(block, 512);  // one sector: less than a stream buffer
    std::free(block);
    if (written == 512) {
        struct stat now;
        ASSERT_EQ(::stat(file.c_str(), &now), 0);
        EXPECT_EQ(now.st_size, 512);
    }
    f.close();
    // Opened write-only, created and truncated: a fresh empty file.
    ASSERT_TRUE(f.open(file.c_str(), CFile::openDirect | CFile::openWrite));
    f.close();
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

// Vectors go after what the stream still holds, and fstat reports what the system reports.
TEST_F(File_Open, vectorsFollowBufferedTextAndStatusIsTheSystems) {
    std::string file = path("mixed.bin");
    CFile f;
    ASSERT_TRUE(f.open(file.c_str(), CFile::openWrite));
    EXPECT_EQ(f.puts("head-"), 5);
    struct iovec parts[2] = {{const_cast<char*>("ve"), 2}, {const_cast<char*>("ctor"), 4}};
    EXPECT_EQ(f.writev(parts, 2), 6);
    EXPECT_EQ(f.getPosition(), 11u);
    EXPECT_EQ(f.seek(1 << 20, 0), 1u << 20);  // leaves a hole
    EXPECT_EQ(f.write("z", 1), 1);
    f.flush();
    FileStatus status{};
    ASSERT_TRUE(f.fstat(status));
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(status.size, static_cast<uint64_t>(st.st_size));
    EXPECT_EQ(status.allocated, static_cast<uint64_t>(st.st_blocks) * 512);
    EXPECT_EQ(status.inode, static_cast<uint64_t>(st.st_ino));
    f.close();
    EXPECT_EQ(readText(file).substr(0, 11), "head-vector");
}

TEST_F(File_Load, wholeFileAndEmptyFile) {
    std::string file = path("conf.json");
    writeText(file, "{\"a\":1}");
    CFile f;
    uint8_t* data = f.load(file.c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), f.getLength()), "{\"a\":1}");
    writeText(file, "changed on disk");
    EXPECT_EQ(f.load(file.c_str()), data);  // the same buffer, not read again
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 7), "{\"a\":1}");
    f.unload();
    EXPECT_FALSE(f.isOpen());

    std::string empty = path("empty");
    writeText(empty, "");
    EXPECT_EQ(f.load(empty.c_str()), nullptr);
    EXPECT_EQ(f.load(path("absent").c_str()), nullptr);

    // A directory opens, but reads nothing of its length: null, closed, and nothing is kept
    // that a later load could hand out.
    ASSERT_TRUE(CFile::makeDirectory(path("dir").c_str()));
    FileInfo info{};
    ASSERT_TRUE(CFile::stat(path("dir").c_str(), info));
    ASSERT_GT(info.size, 0u);
    EXPECT_EQ(f.load(path("dir").c_str()), nullptr);
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(f.load(path("dir").c_str()), nullptr);
}

TEST_F(File_Directories, makeAndRemoveTrees) {
    std::string base = path("a");
    EXPECT_TRUE(CFile::makeDirectories((base + "/b/c/").c_str()));
    EXPECT_TRUE(CFile::access((base + "/b/c").c_str(), F_OK));
    EXPECT_FALSE(CFile::makeDirectories((base + "/b/c/").c_str()));  // the last one existed
    EXPECT_FALSE(CFile::makeDirectories(""));
    writeText(base + "/b/c/file", "x");
    writeText(base + "/top", "y");

    FileInfo info{};
    ASSERT_TRUE(CFile::stat(base.c_str(), info));
    EXPECT_EQ(info.attrib & 0x4000, 0x4000);
    EXPECT_TRUE(CFile::stat((base + "/top").c_str(), info));
    EXPECT_EQ(info.size, 1u);

    EXPECT_TRUE(CFile::removeDirectoryTree((base + "/").c_str(), false));
    EXPECT_TRUE(CFile::access(base.c_str(), F_OK));
    EXPECT_FALSE(CFile::access((base + "/b").c_str(), F_OK));
    EXPECT_TRUE(CFile::removeDirectoryTree(base.c_str(), true));
    EXPECT_FALSE(CFile::access(base.c_str(), F_OK));
    EXPECT_FALSE(CFile::removeDirectoryTree(base.c_str(), true));  // does not exist
    EXPECT_FALSE(CFile::removeDirectoryTree("", true));
    // A path already ending in "/*" is the pattern itself.
    ASSERT_TRUE(CFile::makeDirectories((base + "/d").c_str()));
    EXPECT_TRUE(CFile::removeDirectoryTree((base + "/*").c_str(), true));
    EXPECT_FALSE(CFile::access(base.c_str(), F_OK));

    uint64_t available = 0, total = 0, free = 0;
    EXPECT_TRUE(CFile::statFS(m_root.path().c_str(), available, total, free));
    EXPECT_GT(total, 0u);
    EXPECT_GE(free, available);
    struct statvfs fs;
    ASSERT_EQ(::statvfs(m_root.path().c_str(), &fs), 0);
    EXPECT_EQ(total, static_cast<uint64_t>(fs.f_frsize) * fs.f_blocks);
    uint64_t noAvailable = 1, noTotal = 1, noFree = 1;
    EXPECT_FALSE(CFile::statFS(path("none").c_str(), noAvailable, noTotal, noFree));
    // The outputs are zeroed on failure too.
    EXPECT_EQ(noAvailable, 0u);
    EXPECT_EQ(noTotal, 0u);
    EXPECT_EQ(noFree, 0u);

    writeText(path("from"), "z");
    EXPECT_TRUE(CFile::rename(path("from").c_str(), path("to").c_str()));
    EXPECT_TRUE(CFile::remove(path("to").c_str()));
    EXPECT_FALSE(CFile::remove(path("to").c_str()));
}

// A directory that is made, or already there, and a file already gone give no failure line;
// a real failure does.
TEST_F(File_Directories, onlyRealFailuresAreLogged) {
    kv::test::ScopedLogLevel warnings(4);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(CFile::makeDirectory(path("fresh").c_str()));
    EXPECT_FALSE(CFile::makeDirectory(path("fresh").c_str()));
    EXPECT_FALSE(CFile::remove(path("gone").c_str()));
    std::string quiet = testing::internal::GetCapturedStdout();
    EXPECT_EQ(quiet.find("failed"), std::string::npos) << quiet;

    testing::internal::CaptureStdout();
    EXPECT_FALSE(CFile::makeDirectory(path("no/such/dir").c_str()));
    EXPECT_FALSE(CFile::removeDirectory(path("fresh/none").c_str()));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("mkdir failed, errno:2"), std::string::npos) << out;
    EXPECT_NE(out.find("rmdir failed, errno:2"), std::string::npos) << out;
}

// A link inside the tree is removed as a link: what it points to, outside the tree, stays.
TEST_F(File_Directories, removingATreeKeepsWhatItsLinksPointTo) {
    std::string outside = path("outside");
    ASSERT_TRUE(CFile::makeDirectory(outside.c_str()));
    writeText(outside + "/keep", "data");
    std::string tree = path("tree");
    ASSERT_TRUE(CFile::makeDirectories((tree + "/sub").c_str()));
    ASSERT_EQ(symlink(outside.c_str(), (tree + "/sub/dirlink").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/keep").c_str(), (tree + "/filelink").c_str()), 0);

    EXPECT_TRUE(CFile::removeDirectoryTree(tree.c_str(), true));
    EXPECT_FALSE(CFile::access(tree.c_str(), F_OK));
    EXPECT_EQ(readText(outside + "/keep"), "data");
}

TEST_F(File_Find, listsEntriesWithAttributes) {
    // A fixed camera directory, as the program names it.
    std::string dir = kv::cameraPath("/mnt/appdata/usrImage");
    ASSERT_TRUE(CFile::makeDirectories(dir.c_str()));
    writeText(dir + "/one.jpg", "12345");
    writeText(dir + "/locked", "");
    chmod((dir + "/locked").c_str(), 0444);
    ASSERT_TRUE(CFile::makeDirectory((dir + "/sub").c_str()));

    std::set<std::string> first;
    for (const std::string& pattern : {dir + "/*", dir + "/"}) {
        CFileFind find;
        ASSERT_TRUE(find.findFile(pattern.c_str())) << pattern;
        std::set<std::string> names;
        do {
            std::string name = find.getFileName();
            names.insert(name);
            EXPECT_FALSE(find.isHidden()) << name;  // the default back end never marks one
            if (name == "one.jpg") {
                EXPECT_EQ(find.getLength(), 5u);
                EXPECT_TRUE(find.isNormal());
                EXPECT_EQ(find.getFilePath(), dir + "/one.jpg");
            } else if (name == "locked") {
                EXPECT_TRUE(find.isReadOnly());
                EXPECT_FALSE(find.isNormal());
                EXPECT_FALSE(find.isDirectory());
            } else {
                EXPECT_TRUE(find.isDirectory()) << name;  // ".", ".." and "sub"
            }
        } while (find.findNextFile());
        EXPECT_EQ(names, (std::set<std::string>{".", "..", "one.jpg", "locked", "sub"}));
        if (first.empty()) first = names;
        EXPECT_EQ(names, first);
    }
    // A backslash ends the directory part as a slash does.
    ASSERT_TRUE(CFile::makeDirectory((dir + "/back\\").c_str()));
    writeText(dir + "/back\\/x", "");
    CFileFind back;
    ASSERT_TRUE(back.findFile((dir + "/back\\*").c_str()));
    std::set<std::string> names;
    do names.insert(back.getFileName());
    while (back.findNextFile());
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "x"}));
    // A closed search has nothing more, even where entries were left.
    ASSERT_TRUE(back.findFile((dir + "/back\\*").c_str()));
    back.close();
    EXPECT_FALSE(back.findNextFile());

    CFileFind none;
    EXPECT_FALSE(none.findFile((dir + "/nothing/*").c_str()));
    EXPECT_FALSE(none.findFile(""));
}

// An existing file opened without truncation keeps its length from the disk: writes and lines
// inside it, and a seek to where it already stands, do not shrink what the caller is told.
TEST_F(File_Open, writesInsideAnExistingFileKeepItsLength) {
    std::string file = path("keep.bin");
    writeText(file, "0123456789");
    CFile f;
    ASSERT_TRUE(f.open(file.c_str(), CFile::openReadWrite));  // "rb+"
    EXPECT_EQ(f.write("AB", 2), 2);
    EXPECT_EQ(f.getLength(), 10u);
    EXPECT_EQ(f.seek(2, 0), 2u);  // already there
    EXPECT_EQ(f.puts("CD"), 2);
    EXPECT_EQ(f.getPosition(), 4u);
    EXPECT_EQ(f.getLength(), 10u);
    f.close();
    EXPECT_EQ(readText(file), "ABCD456789");

    // Create with append ("ab+") keeps the file and its length too.
    ASSERT_TRUE(f.open(file.c_str(), CFile::openReadWrite | CFile::openCreate | CFile::openAppend));
    uint32_t start = f.getPosition();
    EXPECT_EQ(f.puts("xy"), 2);
    EXPECT_EQ(f.getLength(), std::max(10u, start + 2));
    f.close();
    EXPECT_EQ(readText(file), "ABCD456789xy");
}

// The times of a listed entry, and of a stat, are the entry's own, each in its field.
TEST_F(File_Find, entryTimesAreTheEntrysOwn) {
    std::string dir = path("times");
    ASSERT_TRUE(CFile::makeDirectory(dir.c_str()));
    std::string file = dir + "/f";
    writeText(file, "abc");
    struct timespec times[2] = {{1000, 0}, {2000, 0}};  // access, modification
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct ::stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);

    FileInfo info{};
    ASSERT_TRUE(CFile::stat(file.c_str(), info));
    EXPECT_EQ(info.atime, 1000u);
    EXPECT_EQ(info.mtime, 2000u);
    EXPECT_EQ(info.ctime, static_cast<uint64_t>(st.st_ctime));

    IFileSystem* opt = FileDefaultOpt::instance();
    FileInfo entry{};
    std::strcpy(entry.name, (dir + "/").c_str());
    long handle = opt->findfirst((dir + "/*").c_str(), entry);
    ASSERT_NE(handle, -1);
    bool seen = false;
    do {
        if (std::string(entry.name) != "f") continue;
        seen = true;
        EXPECT_EQ(entry.atime, 1000u);
        EXPECT_EQ(entry.mtime, 2000u);
        EXPECT_EQ(entry.ctime, static_cast<uint64_t>(st.st_ctime));
        EXPECT_EQ(entry.size, 3u);
    } while ((std::strcpy(entry.name, (dir + "/").c_str()), opt->findnext(handle, entry) == 0));
    EXPECT_EQ(opt->findclose(handle), 0);
    EXPECT_TRUE(seen);
}

// A pattern without a directory part names a directory under the working one, with or
// without its trailing '*', and the entries' paths lead into it.
TEST_F(File_Find, patternWithoutADirectoryPart) {
    ASSERT_TRUE(CFile::makeDirectory(path("here").c_str()));
    writeText(path("here/one"), "1");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(m_root.path().c_str()), 0);
    std::set<std::string> plain, starred;
    std::string onePath;
    for (auto* names : {&plain, &starred}) {
        CFileFind find;
        if (!find.findFile(names == &plain ? "here" : "here*")) continue;
        do {
            names->insert(find.getFileName());
            if (find.getFileName() == "one") onePath = find.getFilePath();
        } while (find.findNextFile());
    }
    EXPECT_EQ(chdir(cwd), 0);
    EXPECT_EQ(plain, (std::set<std::string>{".", "..", "one"}));
    EXPECT_EQ(starred, plain);
    EXPECT_EQ(onePath, "here/one");
}
