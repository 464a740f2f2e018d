#include "shared/base/Time.h"

#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "shared/base/InfraLog.h"

namespace Zorvan {
namespace Infra {

namespace {

const int kDaysBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
const char kDateSeparator = '-';
const int kDateOrder = 0;  // year, month, day
const bool kHourMode12 = false;
const int kDstSetting = -1;  // not set
const int kZoneNotSet = 0x0FFFFFFF;

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int monthLength(int y, int m) {
    static const int lengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : lengths[m];
}

// The C library's zone, read once.
long zoneWest() {
    static std::once_flag once;
    std::call_once(once, [] { tzset(); });
    return ::timezone;
}

CTime fromTm(const struct tm& t) {
    CTime c;
    c.year = t.tm_year + 1900;
    c.month = t.tm_mon + 1;
    c.day = t.tm_mday;
    c.wday = t.tm_wday;
    c.hour = t.tm_hour;
    c.minute = t.tm_min;
    c.second = t.tm_sec;
    c.isdst = t.tm_isdst;
    return c;
}

// The local wall-clock time now, and its microseconds.
struct tm localNow(long* microSeconds) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    time_t seconds = now.tv_sec;
    struct tm local;
    localtime_r(&seconds, &local);
    if (microSeconds != nullptr) *microSeconds = static_cast<long>(now.tv_usec);
    return local;
}

void clampFields(CTime& t) {
    if (t.year < 1970) t.year = 1970;
    if (t.year > 2106) t.year = 2106;
    if (t.month < 1) t.month = 1;
    if (t.month > 12) t.month = 12;
    if (t.day < 1) t.day = 1;
    if (t.day > monthLength(t.year, t.month)) t.day = monthLength(t.year, t.month);
    if (t.hour < 0) t.hour = 0;
    if (t.hour > 23) {
        t.hour = 23;
        t.minute = 59;
        t.second = 59;
    }
    if (t.minute < 0) t.minute = 0;
    if (t.minute > 59) t.minute = 59;
    if (t.second < 0) t.second = 0;
    if (t.second > 59) t.second = 59;
}

// Up to max numbers of the text; separators[i] holds the text between number i-1 and i.
int readNumbers(const char* text, int* numbers, int max, std::string* separators) {
    int count = 0;
    const char* p = text;
    std::string gap;
    while (*p != '\0' && count < max) {
        if (std::isdigit(static_cast<unsigned char>(*p))) {
            long value = 0;
            while (std::isdigit(static_cast<unsigned char>(*p))) {
                if (value < 100000000) value = value * 10 + (*p - '0');
                ++p;
            }
            if (separators != nullptr) separators[count] = gap;
            gap.clear();
            numbers[count++] = static_cast<int>(value);
        } else {
            gap += *p++;
        }
    }
    return count;
}

void appendNumber(std::string& out, int value, bool twoDigits) {
    char text[16];
    std::snprintf(text, sizeof text, twoDigits ? "%02d" : "%d", value);
    out += text;
}

}  // namespace

int64_t CTime::daysFrom1970(int y, int m, int d) {
    if (m < 1) m = 1;
    if (m > 12) m = 12;
    int64_t days = static_cast<int64_t>(y) * 365 + (y - 1968) / 4 + kDaysBefore[m] + d -
                   (y - 2000) / 100 - (y - 2000) / (-400) - 719051;
    if (isLeap(y) && m <= 2) --days;
    return days;
}

uint64_t CTime::calendarSeconds(const CTime& time) {
    CTime t = time;
    clampFields(t);
    int64_t days = daysFrom1970(t.year, t.month, t.day);
    return static_cast<uint64_t>(days * 86400 + t.hour * 3600 + t.minute * 60 + t.second);
}

CTime CTime::fromCalendarSeconds(uint64_t seconds) {
    CTime t;
    uint64_t days = seconds / 86400;
    uint64_t rest = seconds % 86400;
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest % 3600 / 60);
    t.second = static_cast<int>(rest % 60);
    t.wday = static_cast<int>((days + 4) % 7);
    // Every 400 years have the same 146097 days: whole cycles are taken at once, so that a count
    // of any size (a stored time read back as a huge unsigned number) is broken down at once and
    // not a year at a time for minutes. A year beyond what the field holds stays at its largest.
    const uint64_t kDaysPer400Years = 146097;
    const uint64_t cycles = days / kDaysPer400Years;
    days %= kDaysPer400Years;
    const uint64_t kMaxCycles = (static_cast<uint64_t>(INT_MAX) - 1970 - 400) / 400;
    int year = 1970 + 400 * static_cast<int>(cycles < kMaxCycles ? cycles : kMaxCycles);
    for (;;) {
        uint64_t length = isLeap(year) ? 366 : 365;
        if (days < length) break;
        days -= length;
        ++year;
    }
    int month = 1;
    for (;;) {
        uint64_t length = static_cast<uint64_t>(monthLength(year, month));
        if (days < length) break;
        days -= length;
        ++month;
    }
    if (cycles > kMaxCycles) year = INT_MAX;
    t.year = year;
    t.month = month;
    t.day = static_cast<int>(days) + 1;
    t.isdst = -1;
    return t;
}

CTime::CTime() : year(0), month(0), day(0), wday(0), hour(0), minute(0), second(0), isdst(-1) {}

CTime::CTime(uint64_t utcSeconds) : CTime(utcSeconds, true) {}

CTime::CTime(uint64_t utcSeconds, bool local) : CTime() {
    uint64_t seconds = utcSeconds;
    if (local) {
        int64_t west = zoneWest();
        seconds = west >= static_cast<int64_t>(utcSeconds)
                      ? 0
                      : static_cast<uint64_t>(static_cast<int64_t>(utcSeconds) - west);
    }
    *this = fromCalendarSeconds(seconds);
}

CTime::CTime(int y, int mo, int d, int h, int mi, int s)
    : year(y), month(mo), day(d), wday(0), hour(h), minute(mi), second(s), isdst(-1) {
    normalize();
}

void CTime::normalize() {
    clampFields(*this);
    int64_t days = daysFrom1970(year, month, day);
    wday = static_cast<int>((days % 7 + 7 + 4) % 7);
}

uint64_t CTime::makeTime() const {
    int64_t seconds = static_cast<int64_t>(calendarSeconds(*this)) + zoneWest();
    return seconds < 0 ? 0 : static_cast<uint64_t>(seconds);
}

CTime CTime::getCurrentTime() {
    struct tm local = localNow(nullptr);
    CTime t = fromTm(local);
    t.isdst = kDstSetting >= 0 ? kDstSetting : local.tm_isdst;
    return t;
}

CTime CTime::getCachedTime() {
    static std::mutex lock;
    static CTime cached;
    static uint64_t readAt = 0;
    static bool haveReading = false;
    std::lock_guard<std::mutex> guard(lock);
    uint64_t now = getCurrentMicroSecond();
    if (!haveReading || now - readAt >= 400000) {
        cached = getCurrentTime();
        cached.isdst = -1;
        readAt = now;
        haveReading = true;
    }
    return cached;
}

CTime CTime::operator+(int64_t seconds) const {
    int64_t value = static_cast<int64_t>(calendarSeconds(*this)) + seconds;
    return fromCalendarSeconds(value < 0 ? 0 : static_cast<uint64_t>(value));
}

CTime CTime::operator-(int64_t seconds) const {
    return *this + (-seconds);
}

CTime& CTime::operator+=(int64_t seconds) {
    return *this = *this + seconds;
}

CTime& CTime::operator-=(int64_t seconds) {
    return *this = *this - seconds;
}

int64_t CTime::operator-(const CTime& other) const {
    return static_cast<int64_t>(calendarSeconds(*this)) -
           static_cast<int64_t>(calendarSeconds(other));
}

static int compareFields(const CTime& a, const CTime& b) {
    const int left[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const int right[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    for (int i = 0; i < 6; ++i)
        if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
    return 0;
}

bool CTime::operator<(const CTime& other) const {
    return compareFields(*this, other) < 0;
}
bool CTime::operator>(const CTime& other) const {
    return compareFields(*this, other) > 0;
}
bool CTime::operator>=(const CTime& other) const {
    return compareFields(*this, other) >= 0;
}

bool CTime::getHourMode12() {
    return kHourMode12;
}
int CTime::getDSTSetting() {
    return kDstSetting;
}
int CTime::getDateOrder() {
    return kDateOrder;
}

void CTime::format(char* buf, const char* pattern, int options) const {
    if (buf == nullptr) {
        INFRA_ERROR("buf is NULL!!\n");
        return;
    }
    buf[0] = '\0';
    if (pattern == nullptr) return;

    int ys = 0, ms = 0, ds = 0;
    for (const char* p = pattern; *p; ++p) {
        ys += *p == 'y';
        ms += *p == 'M';
        ds += *p == 'd';
    }
    std::string yearText, monthText, dayText;
    if (ys >= 3) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d", year);
        yearText = text;
    } else if (ys > 0) {
        appendNumber(yearText, year % 100, true);
    }
    if (ms > 0) appendNumber(monthText, month, month > 9 || ms != 1);
    if (ds > 0) appendNumber(dayText, day, day > 9 || ds != 1);

    // Date order as indexes into {year, month, day}.
    static const int orders[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 1, 0}};
    int order = kDateOrder;
    if (options & fmtDateOrder) {
        const char* first[3] = {std::strchr(pattern, 'y'), std::strchr(pattern, 'M'),
                                std::strchr(pattern, 'd')};
        order = -1;
        for (int o = 0; o < 3 && order < 0; ++o) {
            const char* last = nullptr;
            bool fits = true;
            for (int i = 0; i < 3 && fits; ++i) {
                const char* at = first[orders[o][i]];
                if (at == nullptr) continue;
                if (last != nullptr && at < last) fits = false;
                last = at;
            }
            if (fits) order = o;
        }
        if (order < 0) {
            INFRA_WARN("setFormat dateFormat is invalid,set default separator: ymd \n");
            order = 0;
        }
    }
    const std::string* parts[3] = {&yearText, &monthText, &dayText};
    const std::string* sequence[3];
    int partCount = 0;
    for (int i = 0; i < 3; ++i)
        if (!parts[orders[order][i]]->empty()) sequence[partCount++] = parts[orders[order][i]];

    bool twelve = (options & fmtHourMode) ? std::strchr(pattern, 'h') != nullptr : kHourMode12;
    int shownHour = hour;
    if (twelve) {
        if (shownHour == 0)
            shownHour = 12;
        else if (shownHour > 12)
            shownHour -= 12;
    }

    std::string out;
    int nextPart = 0;
    for (const char* p = pattern; *p;) {
        char c = *p;
        int run = 1;
        while (p[run] == c) ++run;
        switch (c) {
            case '-':
            case '.':
            case '/':
                out += (options & fmtKeepSeparators) ? c : kDateSeparator;
                run = 1;
                break;
            case 'H':
            case 'h':
                appendNumber(out, shownHour, run >= 2);
                break;
            case 'y':
            case 'M':
            case 'd':
                // A fourth date run has no part left to show and adds nothing.
                if (nextPart < partCount) out += *sequence[nextPart++];
                break;
            case 'm':
                appendNumber(out, minute, run >= 2);
                break;
            case 's':
                appendNumber(out, second, run >= 2);
                break;
            case 't':
                if (twelve)
                    out += hour < 12 ? "AM" : "PM";
                else
                    while (!out.empty() && out.back() == ' ') out.pop_back();
                break;
            default:
                out.append(p, static_cast<size_t>(run));
                break;
        }
        p += run;
    }
    std::memcpy(buf, out.c_str(), out.size() + 1);
}

bool CTime::parse(const char* text, const char* pattern) {
    auto fail = [this]() {
        year = month = day = wday = hour = minute = second = 0;
        return false;
    };
    if (text == nullptr || pattern == nullptr) return fail();
    int n[6] = {};
    int count = readNumbers(text, n, 6, nullptr);
    const char* y = std::strchr(pattern, 'y');
    const char* m = std::strchr(pattern, 'M');
    const char* d = std::strchr(pattern, 'd');
    if (count < 6) {
        INFRA_ERROR("this:%p CTime parser input information is not enough.\n",
                    static_cast<void*>(this));
        return fail();
    }
    if (y && m && d) {
        if (y < m && m < d) {
            year = n[0], month = n[1], day = n[2];
        } else if (m < d && d < y) {
            month = n[0], day = n[1], year = n[2];
        } else if (d < m && m < y) {
            day = n[0], month = n[1], year = n[2];
        }
    }
    hour = n[3], minute = n[4], second = n[5];
    if (std::strchr(pattern, 'h') != nullptr) {
        if (hour >= 13) {
            INFRA_ERROR(
                "this:%p CTime parser input hour format is not accord with real value "
                "format.\n",
                static_cast<void*>(this));
            return fail();
        }
        if (std::strstr(text, "PM") != nullptr) {
            if (hour != 12) hour += 12;
        } else if (std::strstr(text, "AM") != nullptr) {
            if (hour == 12) hour = 0;
        } else {
            INFRA_ERROR("this:%p 12 hours time point is unclear.\n", static_cast<void*>(this));
            return fail();
        }
    }
    normalize();
    return true;
}

int64_t getCurrentRealUTC() {
    long microSeconds = 0;
    CTime t = fromTm(localNow(&microSeconds));
    t.normalize();
    INFRA_DEBUG("the time zone is not set.\n");
    INFRA_DEBUG("the dst manager is not set.\n");
    (void)kZoneNotSet;
    return static_cast<int64_t>(CTime::calendarSeconds(t)) * 1000 + microSeconds / 1000;
}

bool convertTZtoUTC(const char* text, uint64_t* utcSeconds) {
    if (text == nullptr || utcSeconds == nullptr) {
        INFRA_ERROR("buf or utcSec is NULL!!\n");
        return false;
    }
    int n[9] = {};
    std::string separators[9];
    int count = readNumbers(text, n, 9, separators);
    int64_t offset = 0;
    if (count == 8) {
        // The zone's sign stands between the time and the zone.
        const std::string& gap = separators[6];
        size_t sign = gap.find_last_of("+-");
        if (sign == std::string::npos) {
            INFRA_ERROR("convert TZ to UTC, input information is not enough.\n");
            return false;
        }
        offset = (gap[sign] == '-' ? -1 : 1) * (static_cast<int64_t>(n[6]) * 3600 + n[7] * 60);
        if (offset < -43200 || offset > 50400) {
            INFRA_ERROR("invalid timezone!\n");
            return false;
        }
    } else if (count != 6) {
        INFRA_ERROR("convert TZ to UTC, input information is not enough.\n");
        return false;
    }
    CTime t;
    t.year = n[0], t.month = n[1], t.day = n[2], t.hour = n[3], t.minute = n[4], t.second = n[5];
    int64_t seconds = static_cast<int64_t>(CTime::calendarSeconds(t)) - offset;
    *utcSeconds = seconds < 0 ? 0 : static_cast<uint64_t>(seconds);
    return true;
}

bool convertUTCtoTZ(uint64_t utcSeconds, char* buffer, int bufferLength, bool addOffset) {
    if (addOffset) {
        INFRA_ERROR("addOffset is temporarily not supported.\n");
        return false;
    }
    if (buffer == nullptr || bufferLength <= 20) {
        INFRA_ERROR("buf space is not large enough\n");
        return false;
    }
    CTime t = CTime::fromCalendarSeconds(utcSeconds);
    std::snprintf(buffer, static_cast<size_t>(bufferLength), "%04d-%02d-%02dT%02d:%02d:%02dZ",
                  t.year, t.month, t.day, t.hour, t.minute, t.second);
    return true;
}

}  // namespace Infra
}  // namespace Zorvan
