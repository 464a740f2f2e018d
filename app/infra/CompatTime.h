// Global-namespace compatibility calendar time: local time through the C library (mktime,
// localtime_r).
#pragma once

#include <cstdint>

class CTime {
public:
    CTime();
    explicit CTime(uint64_t seconds);

    // Stores the values and normalises them through mktime and localtime_r.
    void set(int year, int month, int day, int hour, int minute, int second);
    static CTime getCurrentTime();
    // mktime of the fields (DST flag -1); 0 for a time before 1970.
    uint64_t makeTime() const;
    bool operator>=(const CTime& other) const;
    bool operator<=(const CTime& other) const;
    // The text of Zorvan::Infra::CTime::format with options 0.
    void format(char* buffer, const char* pattern) const;
    static int getDateOrder();

    // 2000-01-01 00:00:00 and 2038-01-01 00:00:00.
    static const CTime earliest;
    static const CTime latest;

    int year;
    int month;
    int day;
    int wday;
    int hour;
    int minute;
    int second;
    int isdst;
};
