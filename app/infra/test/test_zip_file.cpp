#include "app/infra/ZipFile.h"

#include "platform/path/TestRoot.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using Zorvan::Auxs::CZipFile;
using Zorvan::Infra::CFile;

namespace {

std::string gunzip(const std::string& path) {
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr) return "<unreadable>";
    std::string out;
    char buffer[4096];
    int n;
    while ((n = gzread(in, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    gzclose(in);
    return out;
}

std::string fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

size_t openDescriptors() {
    size_t count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd");
         it != std::filesystem::directory_iterator(); ++it)
        ++count;
    return count;
}

void gzipFile(const std::string& path, const std::string& content) {
    gzFile out = gzopen(path.c_str(), "wb");
    gzwrite(out, content.data(), static_cast<unsigned>(content.size()));
    gzclose(out);
}

std::string text(size_t size) {
    std::string s(size, ' ');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

}  // namespace

TEST(ZipFile_Write, flushStartsNewMemberAndGzipReadsAll) {
    kv::test::ScopedCameraRoot root;
    const std::string path = root.path() + "/backup.gz";
    CZipFile zip;
    ASSERT_TRUE(zip.open(path.c_str(), CFile::openReadWrite | CFile::openCreate));
    EXPECT_EQ(zip.write("first part,", 11), 11);
    zip.flush();
    EXPECT_EQ(zip.puts("second part"), 11);
    zip.close();
    EXPECT_FALSE(zip.isOpen());
    EXPECT_EQ(gunzip(path), "first part,second part");
    const std::string raw = fileBytes(path);
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0x1f);  // gzip magic
    EXPECT_EQ(static_cast<unsigned char>(raw[1]), 0x8b);
    // The finishing flush completed the first member: the later text is a member of its own.
    size_t members = 0;
    for (size_t at = raw.find("\x1f\x8b\x08"); at != std::string::npos;
         at = raw.find("\x1f\x8b\x08", at + 1))
        ++members;
    EXPECT_EQ(members, 2u);
    if (std::system("gzip --version >/dev/null 2>&1") == 0) {
        const std::string out = root.path() + "/plain";
        ASSERT_EQ(std::system(("gzip -dc '" + path + "' > '" + out + "'").c_str()), 0);
        EXPECT_EQ(fileBytes(out), "first part,second part");
    }

    // Append adds a member; write alone truncates.
    ASSERT_TRUE(zip.open(path.c_str(), CFile::openWrite | CFile::openAppend));
    zip.write("!", 1);
    zip.close();
    EXPECT_EQ(gunzip(path), "first part,second part!");
    ASSERT_TRUE(zip.open(path.c_str(), CFile::openWrite));
    zip.write("new", 3);
    zip.close();
    EXPECT_EQ(gunzip(path), "new");
}

TEST(ZipFile_Read, positionsSeeksAndLines) {
    kv::test::ScopedCameraRoot root;
    const std::string path = root.path() + "/data.gz";
    const std::string content = text(300) + "\nline two\n";
    gzipFile(path, content);
    for (uint32_t flags : {uint32_t(CFile::openRead), uint32_t(CFile::openReadWrite)}) {
        SCOPED_TRACE(flags);
        CZipFile zip;
        ASSERT_TRUE(zip.open(path.c_str(), flags));
        char buffer[128];
        EXPECT_EQ(zip.read(buffer, 100), 100);
        EXPECT_EQ(std::string(buffer, 100), content.substr(0, 100));
        EXPECT_EQ(zip.getPosition(), 100u);
        EXPECT_EQ(zip.getLength(), 0u);      // no seek from the end
        EXPECT_EQ(zip.getPosition(), 100u);  // and the position is kept
        EXPECT_EQ(zip.seek(0, 2), 0u);
        EXPECT_EQ(zip.seek(10, 2), 0u);  // from the end, not from the start
        EXPECT_EQ(zip.seek(0, 0), 0u);   // rewinds the decompression
        EXPECT_EQ(zip.read(buffer, 10), 10);
        EXPECT_EQ(std::string(buffer, 10), content.substr(0, 10));
        EXPECT_EQ(zip.seek(291, 1), 301u);
        ASSERT_NE(zip.gets(buffer, sizeof buffer), nullptr);
        EXPECT_STREQ(buffer, "line two\n");
    }
}

TEST(ZipFile_Open, failuresAndClosedOperations) {
    kv::test::ScopedCameraRoot root;
    const std::string path = root.path() + "/x.gz";
    CZipFile zip;
    char buffer[8];
    // Closed: everything answers 0 or null.
    EXPECT_FALSE(zip.isOpen());
    EXPECT_EQ(zip.read(buffer, 8), 0);
    EXPECT_EQ(zip.write("a", 1), 0);
    EXPECT_EQ(zip.seek(0, 0), 0u);
    EXPECT_EQ(zip.getPosition(), 0u);
    EXPECT_EQ(zip.getLength(), 0u);
    EXPECT_EQ(zip.gets(buffer, 8), nullptr);
    EXPECT_EQ(zip.puts("a"), 0);
    zip.flush();
    zip.close();

    EXPECT_FALSE(zip.open((root.path() + "/missing.gz").c_str(), CFile::openRead));
    EXPECT_FALSE(zip.open(nullptr, CFile::openWrite));
    EXPECT_FALSE(zip.isOpen());
    ASSERT_TRUE(zip.open(path.c_str(), CFile::openWrite));
    zip.write("kept", 4);
    // Flags 3 opens a descriptor but makes no stream: false, and the open stream stays.
    const size_t descriptors = openDescriptors();
    EXPECT_FALSE(zip.open(path.c_str(), 3));
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_FALSE(zip.open((root.path() + "/none/x.gz").c_str(), CFile::openWrite));
    EXPECT_TRUE(zip.isOpen());
    EXPECT_EQ(zip.write("+more", 5), 5);
    zip.close();
    EXPECT_EQ(gunzip(path), "kept+more");
}

// The backup writes its target over an older backup: which writing opens truncate and which
// append decides whether a restore sees old data in front of the new.
TEST(ZipFile_Open, writingFlagsTruncateOrAppendAnExistingFile) {
    kv::test::ScopedCameraRoot root;
    const std::string path = root.path() + "/old.gz";
    struct Case {
        uint32_t flags;
        const char* expected;
    };
    const Case cases[] = {
        {CFile::openWrite, "new"},
        {CFile::openWrite | CFile::openAppend, "oldnew"},
        {CFile::openReadWrite | CFile::openCreate, "new"},
        {CFile::openReadWrite | CFile::openCreate | CFile::openAppend, "oldnew"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        gzipFile(path, "old");
        CZipFile zip;
        ASSERT_TRUE(zip.open(path.c_str(), c.flags));
        EXPECT_EQ(zip.write("new", 3), 3);
        zip.close();
        EXPECT_EQ(gunzip(path), c.expected);
    }
}

TEST(ZipFile_Open, aSecondOpenCompletesTheFirstFile) {
    kv::test::ScopedCameraRoot root;
    const std::string first = root.path() + "/first.gz";
    const std::string second = root.path() + "/second.gz";
    CZipFile zip;
    ASSERT_TRUE(zip.open(first.c_str(), CFile::openWrite));
    const size_t descriptors = openDescriptors();
    EXPECT_EQ(zip.write("one", 3), 3);
    ASSERT_TRUE(zip.open(second.c_str(), CFile::openWrite));
    EXPECT_EQ(openDescriptors(), descriptors);  // the first descriptor went with its stream
    EXPECT_EQ(gunzip(first), "one");
    EXPECT_EQ(zip.write("two", 3), 3);
    zip.close();
    EXPECT_EQ(gunzip(second), "two");
}

TEST(ZipFile_Read, aDamagedStreamReadsAsAnError) {
    kv::test::ScopedCameraRoot root;
    const std::string path = root.path() + "/damaged.gz";
    // A valid gzip header followed by a deflate block of the reserved type 3.
    const unsigned char bytes[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x03, 0xff, 0xff, 0xff, 0xff};
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    CZipFile zip;
    ASSERT_TRUE(zip.open(path.c_str(), CFile::openRead));
    char buffer[16];
    EXPECT_EQ(zip.read(buffer, sizeof buffer), -1);
}
