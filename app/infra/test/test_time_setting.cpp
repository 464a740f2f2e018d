#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <thread>

#include "platform/path/TestRoot.h"
#include "shared/base/LastError.h"
#include "shared/base/Time.h"

using namespace Zorvan::Infra;

namespace {
// Clears CAP_SYS_TIME from the calling thread's effective set (capabilities are per thread), so
// that setting the clock fails there and the machine's clock is never touched.
bool dropClockCapability() {
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    data[CAP_SYS_TIME / 32].effective &= ~(1u << (CAP_SYS_TIME % 32));
    if (syscall(SYS_capset, &header, data) != 0) return false;
    if (syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_SYS_TIME / 32].effective & (1u << (CAP_SYS_TIME % 32))) == 0;
}

// Runs body on a thread that cannot set the machine's clock: a request that gets past the
// tolerance (a fault in the clamp or the tolerance) then fails instead of moving the clock of
// the whole machine. False when the capability could not be dropped.
template <typename Body>
bool withoutClockCapability(Body body) {
    bool dropped = false;
    std::thread([&] {
        dropped = dropClockCapability();
        if (dropped) body();
    }).join();
    return dropped;
}
}  // namespace

// Only paths that leave the machine's clock alone: the tolerance, and the clock devices of a
// private camera root.
TEST(Time_SetClock, toleranceAndDevicePaths) {
    kv::test::ScopedCameraRoot root;
    CTime now = CTime::getCurrentTime();
    bool dropped = withoutClockCapability([&] {
        int difference = CTime::setSysCurrentTime(now, 3600);
        EXPECT_GE(difference, 0);
        EXPECT_LE(difference, 2);

        // A request outside 2000-01-01 .. 2038-01-01 is first brought to the nearer end: within
        // a tolerance of 60 years nothing is set and the difference to that end comes back.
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
    });
    if (!dropped) ADD_FAILURE() << "the clock capability could not be dropped";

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
    // Microseconds beyond a second are refused before any device is opened.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(set_rtc_time(static_cast<long>(time(nullptr)), 1000001, now));
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("input args is invalid"), std::string::npos) << out;
    EXPECT_EQ(out.find("set_rtc_time:"), std::string::npos) << out;

    // Late in a second the device gets the next second (after a wait for it).
    time_t seconds = 1779440707;  // 2026-05-22 09:05:07 UTC
    struct tm next;
    time_t nextSecond = seconds + 1;
    localtime_r(&nextSecond, &next);
    char expected[64];
    strftime(expected, sizeof expected, "set_rtc_time: %Y-%m-%d %H:%M:%S\n", &next);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(set_rtc_time(static_cast<long>(seconds), 900000, now));
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(expected), std::string::npos) << out;
}

// A system clock that refuses the time: -1 and the last error of the system time; the hardware
// clock is not written.
TEST(Time_SetClock, aRefusedSystemClockFails) {
    kv::test::ScopedCameraRoot root;
    ASSERT_EQ(mkdir((root.path() + "/dev").c_str(), 0755), 0);
    int fd = open((root.path() + "/dev/rtc").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    int result = 0, error = 0;
    std::string out;
    bool dropped = withoutClockCapability([&] {
        setLastError(0);
        testing::internal::CaptureStdout();
        result = CTime::setSysCurrentTime(CTime::getCurrentTime(), 0);  // now, should it pass
        out = testing::internal::GetCapturedStdout();
        error = getLastError();
    });
    if (!dropped) GTEST_SKIP() << "the clock capability could not be dropped";
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, errorSetSystemTime);
    EXPECT_EQ(out.find("set_rtc_time"), std::string::npos) << out;
}
