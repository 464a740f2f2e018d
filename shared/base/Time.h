// Clocks and the calendar time of the foundation library.
//
// getCurrentMilliSecond: monotonic, from the process tick counter (one system tick of resolution);
// it drives sleeps, thread deadlines and timers. getCurrentMicroSecond: the monotonic system clock.
// CTime: broken-down calendar time with the library's own Gregorian arithmetic.
#pragma once

#include <atomic>
#include <cstdint>

namespace Zorvan {
namespace Infra {

uint64_t getCurrentMilliSecond();
// The tick count the millisecond clock starts from, and its step: the last extended count and the
// low 32 bits of a new reading give the new extended count (never behind the last).
constexpr uint64_t kTickStartMark = 2147483647ULL;
uint64_t extendTickCount(uint64_t last, uint32_t low);
// One reading of the clock's tick count: the low 32 bits of the tick counter against the shared
// state, the stored last count and the busy counter of the caller that stores a new count.
uint64_t readTickCount(std::atomic<uint64_t>& stored, std::atomic<int>& busy, uint32_t low);
// 0 when the clock cannot be read.
uint64_t getCurrentMicroSecond();
// Local wall-clock time in milliseconds, taken as if it were UTC (no zone is configured).
int64_t getCurrentRealUTC();

// Calendar time with milliseconds.
struct SystemTime {
    int year;
    int month;
    int day;
    int wday;
    int hour;
    int minute;
    int second;
    int milliSecond;
    int isdst;
};

class CTime {
public:
    // Options of format().
    enum {
        fmtKeepSeparators = 1,  // keep the pattern's '-', '.', '/'
        fmtDateOrder = 2,       // date order from the pattern
        fmtHourMode = 4,        // 12-hour clock when the pattern has 'h'
    };

    CTime();
    // The local calendar time of seconds since 1970 (UTC).
    explicit CTime(uint64_t utcSeconds);
    // local: local fields (true) or UTC fields (false).
    CTime(uint64_t utcSeconds, bool local);
    CTime(int year, int month, int day, int hour, int minute, int second);

    static CTime getCurrentTime();
    // Local time re-read at most every 400 ms.
    static CTime getCachedTime();

    // UTC seconds of this local time (never below 0).
    uint64_t makeTime() const;
    // Fields brought into range and the weekday recomputed.
    void normalize();

    // Calendar arithmetic on the fields as UTC.
    CTime operator+(int64_t seconds) const;
    CTime operator-(int64_t seconds) const;
    CTime& operator+=(int64_t seconds);
    CTime& operator-=(int64_t seconds);
    int64_t operator-(const CTime& other) const;
    bool operator<(const CTime& other) const;
    bool operator>(const CTime& other) const;
    bool operator>=(const CTime& other) const;
    bool operator<=(const CTime& other) const { return !(*this > other); }
    bool operator==(const CTime& other) const { return !(*this < other) && !(*this > other); }
    bool operator!=(const CTime& other) const { return !(*this == other); }

    // Appends the formatted time to buf (buf starts empty).
    void format(char* buf, const char* pattern = "yyyy-MM-dd HH:mm:ss", int options = 0) const;
    bool parse(const char* text, const char* pattern = "yyyy-MM-dd HH:mm:ss");

    static bool getHourMode12();  // 12-hour display setting (off)
    static int getDSTSetting();   // -1: not set
    static int getDateOrder();    // 0: year, month, day

    // Sets the system clock and the hardware clock; with a tolerance above 0 a request within
    // that many seconds of now changes nothing and returns the difference. 0 on success, -1 on
    // failure (last error 0x1000000E or 0x1000000F). Defined in the program's foundation library
    // (app/infra/TimeSetting.cpp, with set_rtc_time): the clock devices are camera paths.
    static int setSysCurrentTime(const CTime& time, int toleranceSeconds);
    static int setSysCurrentTimeEx(const SystemTime& time, int toleranceSeconds);

    // Calendar seconds of the fields (UTC), after bringing them into range.
    static uint64_t calendarSeconds(const CTime& time);
    // Days from 1970-01-01 to the date (no range adjustment).
    static int64_t daysFrom1970(int year, int month, int day);
    // Breaks UTC seconds down into fields.
    static CTime fromCalendarSeconds(uint64_t seconds);

    int year;
    int month;
    int day;
    int wday;
    int hour;
    int minute;
    int second;
    int isdst;
};

// "2026-05-22 08:00:00+08:00" (or six numbers for UTC) to UTC seconds.
bool convertTZtoUTC(const char* text, uint64_t* utcSeconds);
// UTC seconds to "2026-05-22T13:05:07Z"; the buffer needs more than 20 characters.
bool convertUTCtoTZ(uint64_t utcSeconds, char* buffer, int bufferLength, bool addOffset);

// Writes the time to the first real-time clock device that opens (app/infra/TimeSetting.cpp).
bool set_rtc_time(long seconds, long microSeconds, const CTime& time);

}  // namespace Infra
}  // namespace Zorvan
