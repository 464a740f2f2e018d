#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <typeinfo>

#include "shared/base/Function.h"
#include "shared/base/LastError.h"
#include "shared/base/Version.h"

using namespace Zorvan::Infra;

TEST(Version_Record, parsesSvnAndDate) {
    struct Case {
        const char* svn;
        const char* date;
        int svnNumber, year, month, day;
    };
    const Case cases[] = {
        {"", "May 23 2026", 0, 2026, 5, 23},
        {"4567", "Jan  1 2020", 4567, 2020, 1, 1},
        {"$Rev: 89 $", "Dec 31 1999", 89, 1999, 12, 31},
        {"abc", "???", 0, 0, 13, 0},
        {"r12:34", "may 2 2026", 12, 2026, 13, 2},  // month texts are case-sensitive
    };
    for (const Case& c : cases) {
        CVersion v("Name", 1, 2, 3, c.svn, c.date);
        EXPECT_EQ(v.svn, c.svnNumber) << c.svn;
        EXPECT_EQ(v.date.year, c.year) << c.date;
        EXPECT_EQ(v.date.month, c.month) << c.date;
        EXPECT_EQ(v.date.day, c.day) << c.date;
        EXPECT_EQ(v.date.reserved[4], 0);
    }
    CVersion noDate("Name", 1, 2, 3, nullptr, nullptr);
    EXPECT_EQ(noDate.date.month, 13);
    EXPECT_EQ(noDate.svn, 0);
    CVersion longName("0123456789012345678901234567890123456789", 2, 0, 0, "", "Jan 1 2000");
    EXPECT_EQ(std::string(longName.name), "0123456789012345678901234567890");
    EXPECT_EQ(longName.major, 2);

    testing::internal::CaptureStdout();
    CVersion("Infra2", 2, 0, 1, "7", "Mar  5 2026").print();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[*] Infra2 2.0.1.7 Built in 2026/ 3/ 5 [*]\n"), std::string::npos) << out;
}

// The record is returned by value into memory of the caller's: whatever was there before, the
// kept name ends in a NUL within its 32 characters.
TEST(Version_Record, aLongNameEndsWithinTheField) {
    alignas(CVersion) unsigned char storage[sizeof(CVersion)];
    std::memset(storage, 0xAA, sizeof storage);
    CVersion* v = new (storage)
        CVersion("0123456789012345678901234567890123456789", 1, 0, 0, "", "Jan 1 2000");
    EXPECT_EQ(v->name[31], '\0');
    EXPECT_EQ(std::string(v->name), "0123456789012345678901234567890");
    for (int word : v->date.reserved) EXPECT_EQ(word, 0);
    v->~CVersion();
}

// The record the thread manager logs when it is created: the library's name and version.
TEST(Version_Record, theLibrarysOwnRecord) {
    const CVersion& own = infraVersion();
    EXPECT_STREQ(own.name, "Infra");
    EXPECT_EQ(own.major, 3);
    EXPECT_EQ(own.minor, 0);
    EXPECT_EQ(own.revision, 0);
    EXPECT_NE(own.date.month, 13) << "the build date is the compiler's";
}

TEST(LastError_Code, perThreadAndTexts) {
    setLastError(0x10030001);
    EXPECT_EQ(getLastError(), 0x10030001);
    int seen = -1;
    std::thread([&] { seen = getLastError(); }).join();
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(getLastError(), 0x10030001);  // nothing clears it

    // Messages stay for the process: each run of this case takes a code of its own.
    static int run = 0;
    const int code = 0x7fff1234 + run++;
    EXPECT_EQ(getErrorMessage(code), "");
    setErrorMessage(code, "first");
    setErrorMessage(code, "second");
    EXPECT_EQ(getErrorMessage(code), "second");
    setLastError(-5);
    EXPECT_EQ(getLastError(), -5);
}

namespace {
struct Counter {
    int add(int n) { return total += n; }
    int total = 100;
};
}  // namespace

// Function objects built from raw words by the compatibility layer may carry kind codes this
// library does not know; the call still goes to the object's member function.
TEST(FunctionObject_Kind, unknownKindsCallTheMember) {
    int (Counter::*member)(int) = &Counter::add;
    void* words[2];
    std::memcpy(words, &member, sizeof words);
    for (int kind : {1, 3, 15, 16, 1000, -2}) {
        Counter counter;
        void* volatile object = &counter;  // as the layer hands it over: an untyped address
        TFunction1<int, int> f(words[0], reinterpret_cast<std::ptrdiff_t>(words[1]), object, kind,
                               typeid(Counter*).name());
        EXPECT_EQ(f(5), 105) << kind;
        EXPECT_EQ(counter.total, 105) << kind;
    }
}
