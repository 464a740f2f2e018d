#include <gtest/gtest.h>
#include <sys/time.h>
#include <sys/times.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "shared/base/LastError.h"
#include "shared/base/Time.h"
#include "shared/base/test/ScopedTimeZone.h"

using namespace Zorvan::Infra;

namespace {
CTime fields(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    CTime t;
    t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
    return t;
}
std::string text(const CTime& t, const char* pattern, int options) {
    char buf[64];
    t.format(buf, pattern, options);
    return buf;
}
}  // namespace

TEST(Time_Calendar, daysAndSeconds) {
    EXPECT_EQ(CTime::daysFrom1970(2000, 3, 1), 11017);
    EXPECT_EQ(CTime::daysFrom1970(1970, 1, 1), 0);
    EXPECT_EQ(CTime::calendarSeconds(fields(1970, 1, 1)), 0u);
    // Against the C library's UTC arithmetic, across leap days and century rules.
    const int dates[][3] = {{2024, 2, 29},
                            {2024, 3, 1},
                            {2100, 3, 1},
                            {2000, 2, 29},
                            {2038, 1, 19},
                            {2106, 2, 7},
                            {1999, 12, 31},
                            {2026, 5, 22},
                            // the first of every month, each month's own days before it
                            {2026, 1, 1},
                            {2026, 2, 1},
                            {2026, 3, 1},
                            {2026, 4, 1},
                            {2026, 5, 1},
                            {2026, 6, 1},
                            {2026, 7, 1},
                            {2026, 8, 1},
                            {2026, 9, 1},
                            {2026, 10, 1},
                            {2026, 11, 1},
                            {2026, 12, 1}};
    for (const auto& d : dates) {
        struct tm t = {};
        t.tm_year = d[0] - 1900, t.tm_mon = d[1] - 1, t.tm_mday = d[2], t.tm_hour = 13;
        uint64_t expected = static_cast<uint64_t>(timegm(&t));
        EXPECT_EQ(CTime::calendarSeconds(fields(d[0], d[1], d[2], 13)), expected) << d[0];
        CTime back = CTime::fromCalendarSeconds(expected);
        EXPECT_EQ(back.year, d[0]);
        EXPECT_EQ(back.month, d[1]);
        EXPECT_EQ(back.day, d[2]);
        EXPECT_EQ(back.hour, 13);
        EXPECT_EQ(back.wday, t.tm_wday);
    }
    EXPECT_EQ(CTime::fromCalendarSeconds(0).wday, 4);  // a Thursday

    // Back from seconds beyond the fields' range, across 400-year cycles.
    const int far[][3] = {{2106, 12, 31}, {2369, 12, 31}, {2370, 1, 1},   {2400, 2, 29},
                          {2401, 3, 1},   {2770, 6, 15},  {9999, 12, 31}, {123456, 7, 8}};
    for (const auto& d : far) {
        struct tm t = {};
        t.tm_year = d[0] - 1900, t.tm_mon = d[1] - 1, t.tm_mday = d[2], t.tm_hour = 5;
        CTime back = CTime::fromCalendarSeconds(static_cast<uint64_t>(timegm(&t)));
        EXPECT_EQ((std::vector<int>{back.year, back.month, back.day, back.hour, back.wday}),
                  (std::vector<int>{d[0], d[1], d[2], 5, t.tm_wday}))
            << d[0];
    }
    // A stored time read back as a huge unsigned count (a negative one) is broken down at once;
    // its year is the largest the field holds.
    for (uint64_t huge : {uint64_t{~0ULL}, static_cast<uint64_t>(-86400LL), uint64_t{1} << 62}) {
        CTime back = CTime::fromCalendarSeconds(huge);
        EXPECT_EQ(back.year, INT_MAX) << huge;
        EXPECT_GE(back.month, 1);
        EXPECT_LE(back.month, 12);
        EXPECT_EQ(back.wday, static_cast<int>((huge / 86400 + 4) % 7));
    }
}

// A default time is all zero with the DST flag unset: callers fill it field by field.
TEST(Time_Calendar, defaultIsAllZero) {
    const CTime t;
    EXPECT_EQ(
        (std::vector<int>{t.year, t.month, t.day, t.wday, t.hour, t.minute, t.second, t.isdst}),
        (std::vector<int>{0, 0, 0, 0, 0, 0, 0, -1}));
}

TEST(Time_Calendar, normalizeBringsFieldsIntoRange) {
    struct Case {
        CTime in;
        int y, mo, d, h, mi, s;
    };
    const Case cases[] = {
        {fields(2026, 2, 29), 2026, 2, 28, 0, 0, 0},
        {fields(2024, 2, 29), 2024, 2, 29, 0, 0, 0},
        {fields(2026, 5, 22, 25, 10, 10), 2026, 5, 22, 23, 59, 59},
        {fields(2026, 5, 22, 10, -3, 70), 2026, 5, 22, 10, 0, 59},
        {fields(1960, 13, 0, -1, 0, 0), 1970, 12, 1, 0, 0, 0},
        {fields(2200, 4, 31), 2106, 4, 30, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CTime t = c.in;
        t.normalize();
        EXPECT_EQ(t.year, c.y);
        EXPECT_EQ(t.month, c.mo);
        EXPECT_EQ(t.day, c.d);
        EXPECT_EQ(t.hour, c.h);
        EXPECT_EQ(t.minute, c.mi);
        EXPECT_EQ(t.second, c.s);
    }
}

TEST(Time_Calendar, arithmeticAndComparison) {
    CTime a = fields(2024, 2, 28, 23, 59, 30);
    CTime b = a + 60;
    EXPECT_EQ(b.day, 29);
    EXPECT_EQ(b.minute, 0);
    EXPECT_EQ(b.second, 30);
    EXPECT_EQ(b - a, 60);
    EXPECT_EQ(a - b, -60);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(b >= b);
    CTime c = b;
    c -= 86400;
    EXPECT_EQ(c.day, 28);
    c += 86400 * 2;
    EXPECT_EQ(c.month, 3);
    EXPECT_EQ(c.day, 1);
    CTime d = b;
    d.wday = 3;
    d.isdst = 1;
    EXPECT_TRUE(d == b);  // weekday and DST flag take no part
    // A step back beyond the calendar's first second ends there.
    CTime first = fields(1970, 1, 1, 0, 0, 10) - 60;
    EXPECT_EQ((std::vector<int>{first.year, first.month, first.day, first.hour, first.minute,
                                first.second, first.wday}),
              (std::vector<int>{1970, 1, 1, 0, 0, 0, 4}));
}

TEST(Time_Calendar, localConversionsUseTheZone) {
    kv::test::ScopedTimeZone zone("CST-8");  // eight hours east of UTC, no DST
    CTime local = fields(2026, 5, 22, 8, 0, 0);
    EXPECT_EQ(local.makeTime(), CTime::calendarSeconds(fields(2026, 5, 22, 0, 0, 0)));
    CTime back(local.makeTime());
    EXPECT_EQ(back.hour, 8);
    CTime utc(local.makeTime(), false);
    EXPECT_EQ(utc.hour, 0);
    EXPECT_EQ(fields(1970, 1, 1).makeTime(), 0u);  // never below 0
}

TEST(Time_Format, patternsAndOptions) {
    CTime t = fields(2026, 5, 22, 21, 5, 7);
    struct Case {
        const char* pattern;
        int options;
        const char* expected;
    } cases[] = {
        {"yyyy-MM-dd HH:mm:ss", 0, "2026-05-22 21:05:07"},
        {"yyyy-MM-dd hh:mm:ss", 7, "2026-05-22 09:05:07"},
        {"yyyyMMdd", 0, "20260522"},
        {"dd/MM/yyyy", 0, "2026-05-22"},
        {"dd/MM/yyyy", 3, "22/05/2026"},
        {"MM.dd.yy", 3, "05.22.26"},
        {"yyyy/M/d H:m:s", 0, "2026-5-22 21:5:7"},
        {"hh:mm tt", 7, "09:05 PM"},
        {"HH:mm t", 0, "21:05"},
        {"dd-yyyy-MM", 2, "2026-05-22"},     // unrecognised order: year, month, day
        {"yyyy-MM-dd d", 0, "2026-05-22 "},  // a fourth date run has no part left
        {"MM-dd", 0, "05-22"},               // no "y": no year part at all
        {"yyy-M-d", 0, "2026-5-22"},         // three "y" or more: four digits
        {"yyyy/MMM/d", 3, "2026/05/22"},     // other than one "M": two digits
        {"yyyy--MM", 0, "2026--05"},         // each separator on its own
    };
    for (const Case& c : cases) EXPECT_EQ(text(t, c.pattern, c.options), c.expected) << c.pattern;
    EXPECT_EQ(text(fields(2026, 1, 2, 0, 0, 0), "yyyy-M-d hh", 7), "2026-1-2 12");
    EXPECT_EQ(text(fields(2026, 1, 2, 12, 30, 0), "hh:mm tt", 7), "12:30 PM");  // noon
    EXPECT_EQ(text(fields(1999, 12, 31), "yy-MM-dd", 0), "99-12-31");  // the year's last two digits
    t.format(nullptr, "yyyy", 0);                                      // logged, nothing written
    char buf[8] = "x";
    t.format(buf, nullptr, 0);
    EXPECT_STREQ(buf, "");

    // The process-wide settings the defaults above come from.
    EXPECT_FALSE(CTime::getHourMode12());
    EXPECT_EQ(CTime::getDSTSetting(), -1);
    EXPECT_EQ(CTime::getDateOrder(), 0);
}

TEST(Time_Parse, textsAndErrors) {
    struct Case {
        const char* text;
        const char* pattern;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {"2026-05-22 09:05:07 PM", "yyyy-MM-dd hh:mm:ss", 2026, 5, 22, 21, 5, 7},
        {"2026-05-22 12:00:00 AM", "yyyy-MM-dd hh:mm:ss", 2026, 5, 22, 0, 0, 0},
        {"2026-05-22 12:30:00 PM", "yyyy-MM-dd hh:mm:ss", 2026, 5, 22, 12, 30, 0},
        {"22/05/2026 10:11:12", "dd/MM/yyyy HH:mm:ss", 2026, 5, 22, 10, 11, 12},
        {"05/22/2026 23:58:59", "MM/dd/yyyy HH:mm:ss", 2026, 5, 22, 23, 58, 59},
    };
    for (const Case& c : cases) {
        CTime t;
        EXPECT_TRUE(t.parse(c.text, c.pattern)) << c.text;
        EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
                  (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute, c.second}))
            << c.text;
        EXPECT_EQ(t.wday, 5) << c.text;  // a Friday
    }

    const char* bad[][2] = {{"2026-05-22 09:05:07", "yyyy-MM-dd hh:mm:ss"},
                            {"2026-05-22 13:05:07 PM", "yyyy-MM-dd hh:mm:ss"},
                            {"2026-05-22 09:05", "yyyy-MM-dd HH:mm:ss"}};
    for (const auto& b : bad) {
        CTime u = fields(2026, 1, 1, 1, 1, 1);
        u.wday = 4;
        EXPECT_FALSE(u.parse(b[0], b[1])) << b[0];
        EXPECT_EQ((std::vector<int>{u.year, u.month, u.day, u.wday, u.hour, u.minute, u.second}),
                  (std::vector<int>(7, 0)))
            << b[0];
    }

    // A pattern whose date order is none of the three leaves the date as it was.
    CTime kept = fields(2026, 1, 1);
    EXPECT_TRUE(kept.parse("2026-22-05 10:11:12", "yyyy-dd-MM HH:mm:ss"));
    EXPECT_EQ((std::vector<int>{kept.year, kept.month, kept.day, kept.hour, kept.minute}),
              (std::vector<int>{2026, 1, 1, 10, 11}));
}

TEST(Time_Zone, convertTZtoUTC) {
    uint64_t seconds = 0;
    ASSERT_TRUE(convertTZtoUTC("2026-05-22 08:00:00+08:00", &seconds));
    EXPECT_EQ(seconds, CTime::calendarSeconds(fields(2026, 5, 22)));
    ASSERT_TRUE(convertTZtoUTC("2026-05-22T08:00:00-05:30", &seconds));
    EXPECT_EQ(seconds, CTime::calendarSeconds(fields(2026, 5, 22, 13, 30, 0)));
    ASSERT_TRUE(convertTZtoUTC("2026-05-22 08:09:10+01:30", &seconds));
    EXPECT_EQ(seconds, CTime::calendarSeconds(fields(2026, 5, 22, 6, 39, 10)));
    ASSERT_TRUE(convertTZtoUTC("2026-05-22 08:00:00", &seconds));
    EXPECT_EQ(seconds, CTime::calendarSeconds(fields(2026, 5, 22, 8)));
    ASSERT_TRUE(convertTZtoUTC("2026-05-22 08:00:00+14:00", &seconds));
    ASSERT_TRUE(convertTZtoUTC("2026-05-22 08:00:00-12:00", &seconds));
    EXPECT_EQ(seconds, CTime::calendarSeconds(fields(2026, 5, 22, 20)));
    EXPECT_FALSE(convertTZtoUTC("2026-05-22 08:00:00+14:01", &seconds));
    EXPECT_FALSE(convertTZtoUTC("2026-05-22 08:00:00-12:01", &seconds));
    EXPECT_FALSE(convertTZtoUTC("2026-05-22 08:00:00 08 00", &seconds));  // no sign
    EXPECT_FALSE(convertTZtoUTC("2026-05-22 08:00", &seconds));
    EXPECT_FALSE(convertTZtoUTC("2026-05-22 08:00:00+08:00:00", &seconds));  // nine numbers
    // A zone that takes the time before 1970 gives 0, not a wrapped count.
    ASSERT_TRUE(convertTZtoUTC("1970-01-01 05:00:00+08:00", &seconds));
    EXPECT_EQ(seconds, 0u);
    EXPECT_FALSE(convertTZtoUTC(nullptr, &seconds));
    EXPECT_FALSE(convertTZtoUTC("2026-05-22 08:00:00", nullptr));
}

TEST(Time_Zone, convertUTCtoTZ) {
    uint64_t seconds = CTime::calendarSeconds(fields(2026, 5, 22, 13, 5, 7));
    char small[20];
    EXPECT_FALSE(convertUTCtoTZ(seconds, small, 20, false));
    char buf[21];
    ASSERT_TRUE(convertUTCtoTZ(seconds, buf, 21, false));
    EXPECT_STREQ(buf, "2026-05-22T13:05:07Z");
    EXPECT_FALSE(convertUTCtoTZ(seconds, buf, 21, true));
    EXPECT_FALSE(convertUTCtoTZ(seconds, nullptr, 64, false));
}

TEST(Time_Clock, monotonicAndCached) {
    uint64_t a = getCurrentMilliSecond();
    uint64_t b = getCurrentMilliSecond();
    EXPECT_GE(b, a);
    EXPECT_GE(a, 2147483647ULL * (1000 / sysconf(_SC_CLK_TCK)));  // starts from the high mark
    uint64_t u1 = getCurrentMicroSecond();
    EXPECT_GT(u1, 0u);
    EXPECT_GE(getCurrentMicroSecond(), u1);
    CTime cached = CTime::getCachedTime();
    EXPECT_EQ(cached.isdst, -1);
    EXPECT_GE(cached.year, 2024);
    EXPECT_GT(getCurrentRealUTC(), 0);
}

// The microsecond clock is the system's monotonic clock; the real UTC of this system is the local
// wall-clock time in milliseconds; the current time carries the zone's DST flag.
TEST(Time_Clock, readingsOfTheSystemClocks) {
    struct timespec before, after;
    clock_gettime(CLOCK_MONOTONIC, &before);
    uint64_t micro = getCurrentMicroSecond();
    clock_gettime(CLOCK_MONOTONIC, &after);
    auto us = [](const struct timespec& t) {
        return static_cast<uint64_t>(t.tv_sec) * 1000000 + static_cast<uint64_t>(t.tv_nsec) / 1000;
    };
    EXPECT_GE(micro, us(before));
    EXPECT_LE(micro, us(after));

    // The millisecond clock counts the process ticks: its value is a whole number of ticks whose
    // low 32 bits lie between two readings of the tick counter around it.
    const uint64_t step = 1000 / static_cast<uint64_t>(sysconf(_SC_CLK_TCK));
    struct tms unused;
    const uint32_t ticksBefore = static_cast<uint32_t>(times(&unused));
    const uint64_t ms = getCurrentMilliSecond();
    const uint32_t ticksAfter = static_cast<uint32_t>(times(&unused));
    EXPECT_EQ(ms % step, 0u);
    const uint32_t ticks = static_cast<uint32_t>(ms / step);
    EXPECT_LE(ticks - ticksBefore, ticksAfter - ticksBefore) << ticksBefore << " " << ticks;

    {
        kv::test::ScopedTimeZone zone("CST-8");  // eight hours east of UTC, no DST
        auto localMs = [](const struct timeval& t) {
            return (static_cast<int64_t>(t.tv_sec) + 8 * 3600) * 1000 + t.tv_usec / 1000;
        };
        struct timeval wallBefore, wallAfter;
        gettimeofday(&wallBefore, nullptr);
        int64_t real = getCurrentRealUTC();
        gettimeofday(&wallAfter, nullptr);
        EXPECT_GE(real, localMs(wallBefore));
        EXPECT_LE(real, localMs(wallAfter));

        time_t now = time(nullptr);
        CTime current = CTime::getCurrentTime();
        struct tm local;
        localtime_r(&now, &local);
        EXPECT_EQ(current.year, local.tm_year + 1900);
        EXPECT_EQ(current.isdst, 0);
    }
    kv::test::ScopedTimeZone summer("AAA3BBB,J1/0,J365/25");  // daylight saving all year
    EXPECT_EQ(CTime::getCurrentTime().isdst, 1);
}

// The cached time is read again once enough time has passed: it follows the wall clock.
TEST(Time_Clock, cachedTimeFollowsTheClock) {
    const CTime first = CTime::getCachedTime();
    bool moved = false;
    for (int i = 0; i < 100 && !moved; ++i) {  // at most ten seconds
        struct timespec pause = {0, 100 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        moved = CTime::getCachedTime() - first != 0;
    }
    EXPECT_TRUE(moved);
}

TEST(Time_Clock, tickCountExtension) {
    constexpr uint64_t k32 = 1ULL << 32;
    struct Case {
        uint64_t last;
        uint32_t low;
        uint64_t want;
    } cases[] = {
        {kTickStartMark, 5, k32 + 5},                // first reading, below the start mark
        {kTickStartMark, 0x90000000u, 0x90000000u},  // first reading, above it
        {k32 + 100, 100, k32 + 100},                 // same tick
        {k32 + 100, 101, k32 + 101},                 // one tick on
        {k32 + 0xFFFFFFF0u, 0x10, 2 * k32 + 0x10},   // the low word wraps
        {k32 + 100, 99, k32 + 100},                  // overtaken by another thread's count
        {k32 + 100, 100 - 0x7FFFFFFFu, k32 + 100},   // far behind: still not a wrap
        {k32 + 100, 100 + 0x7FFFFFFFu, k32 + 100 + 0x7FFFFFFFu},  // just under half: time went on
    };
    for (const Case& c : cases)
        EXPECT_EQ(extendTickCount(c.last, c.low), c.want) << std::hex << c.last << " " << c.low;
}

// A caller that finds another caller storing a new count gets its own reading, not the count
// stored before: that one may be any age (the first reading of a process finds the start mark),
// and a sleep measured from it would end at once.
TEST(Time_Clock, aReadingWhileAnotherCallerStoresIsItsOwn) {
    constexpr uint64_t k32 = 1ULL << 32;
    struct Case {
        uint64_t stored;
        int busy;
        uint32_t low;
        uint64_t want, storedAfter;
    } cases[] = {
        {k32 + 100, 1, 600, k32 + 600, k32 + 100},        // another caller stores: it is left to it
        {kTickStartMark, 1, 5, k32 + 5, kTickStartMark},  // both first readings of the process
        {k32 + 100, 0, 600, k32 + 600, k32 + 600},        // the caller stores its own count
        {k32 + 100, 0, 99, k32 + 100, k32 + 100},         // overtaken: the stored count stays
        {k32 + 100, 1, 100, k32 + 100, k32 + 100},        // same tick
    };
    for (const Case& c : cases) {
        std::atomic<uint64_t> stored{c.stored};
        std::atomic<int> busy{c.busy};
        EXPECT_EQ(readTickCount(stored, busy, c.low), c.want)
            << std::hex << c.stored << " " << c.low;
        EXPECT_EQ(stored.load(), c.storedAfter) << std::hex << c.stored << " " << c.low;
        EXPECT_EQ(busy.load(), c.busy);
    }
}
