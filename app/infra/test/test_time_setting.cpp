#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "platform/path/TestRoot.h"
#include "shared/base/Time.h"

using namespace Zorvan::Infra;

// Only paths that leave the machine's clock alone: the tolerance, and the clock devices of a
// private camera root.
TEST(Time_SetClock, toleranceAndDevicePaths) {
    kv::test::ScopedCameraRoot root;
    CTime now = CTime::getCurrentTime();
    int difference = CTime::setSysCurrentTime(now, 3600);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 2);

    // A request outside 2000-01-01 .. 2038-01-01 is first brought to the nearer end: within a
    // tolerance of 60 years nothing is set and the difference to that end comes back.
    const int sixtyYears = 60 * 366 * 86400;  // within an int, longer than now - 2000
    struct Case {
        CTime requested;
        CTime end;
    } cases[] = {{CTime(1990, 6, 1, 0, 0, 0), CTime(2000, 1, 1, 0, 0, 0)},
                 {CTime(2050, 6, 1, 0, 0, 0), CTime(2038, 1, 1, 0, 0, 0)}};
    for (const Case& c : cases) {
        int64_t expected = CTime::getCurrentTime() - c.end;
        if (expected < 0) expected = -expected;
        int got = CTime::setSysCurrentTime(c.requested, sixtyYears);
        EXPECT_GE(got, expected - 2) << c.requested.year;
        EXPECT_LE(got, expected + 2) << c.requested.year;
        SystemTime ex{};
        ex.year = c.requested.year, ex.month = c.requested.month, ex.day = c.requested.day;
        got = CTime::setSysCurrentTimeEx(ex, sixtyYears);
        EXPECT_GE(got, expected - 2) << c.requested.year;
        EXPECT_LE(got, expected + 2) << c.requested.year;
    }

    EXPECT_FALSE(set_rtc_time(0, 1000001, now));
    EXPECT_FALSE(set_rtc_time(0, 0, now));  // no device under the root
    // A plain file where the clock device would be: it opens but does not take the request.
    ASSERT_EQ(mkdir((root.path() + "/dev").c_str(), 0755), 0);
    int fd = open((root.path() + "/dev/rtc").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(set_rtc_time(static_cast<long>(time(nullptr)), 0, now));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("write system time to rtc devic faild"), std::string::npos) << out;
}
