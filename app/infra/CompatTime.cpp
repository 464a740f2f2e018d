#include "app/infra/CompatTime.h"

#include <ctime>

#include "shared/base/Log.h"
#include "shared/base/Time.h"

namespace {

void fromLocal(CTime& t, time_t seconds) {
    struct tm local;
    localtime_r(&seconds, &local);
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.wday = local.tm_wday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.isdst = local.tm_isdst;
}

time_t toLocal(const CTime& t) {
    struct tm fields = {};
    fields.tm_year = t.year - 1900;
    fields.tm_mon = t.month - 1;
    fields.tm_mday = t.day;
    fields.tm_hour = t.hour;
    fields.tm_min = t.minute;
    fields.tm_sec = t.second;
    fields.tm_isdst = -1;
    time_t seconds = mktime(&fields);
    return seconds < 0 ? 0 : seconds;
}

CTime made(int y, int mo, int d, int h, int mi, int s) {
    CTime t;
    t.set(y, mo, d, h, mi, s);
    return t;
}

}  // namespace

const CTime CTime::earliest = made(2000, 1, 1, 0, 0, 0);
const CTime CTime::latest = made(2038, 1, 1, 0, 0, 0);

CTime::CTime() : year(0), month(0), day(0), wday(0), hour(0), minute(0), second(0), isdst(-1) {}

CTime::CTime(uint64_t seconds) : CTime() {
    fromLocal(*this, static_cast<time_t>(seconds));
}

void CTime::set(int y, int mo, int d, int h, int mi, int s) {
    year = y, month = mo, day = d, hour = h, minute = mi, second = s;
    fromLocal(*this, toLocal(*this));
}

CTime CTime::getCurrentTime() {
    Zorvan::Infra::CTime now = Zorvan::Infra::CTime::getCurrentTime();
    CTime t;
    t.set(now.year, now.month, now.day, now.hour, now.minute, now.second);
    return t;
}

uint64_t CTime::makeTime() const {
    return static_cast<uint64_t>(toLocal(*this));
}

bool CTime::operator>=(const CTime& other) const {
    return makeTime() >= other.makeTime();
}

bool CTime::operator<=(const CTime& other) const {
    return makeTime() <= other.makeTime();
}

void CTime::format(char* buffer, const char* pattern) const {
    if (buffer == nullptr) {
        logLibName(2, "Infra", "buf is NULL!!\n");
        return;
    }
    if (pattern == nullptr) {
        logLibName(2, "Infra", "format is NULL!!\n");
        return;
    }
    Zorvan::Infra::CTime t;
    t.year = year, t.month = month, t.day = day, t.wday = wday;
    t.hour = hour, t.minute = minute, t.second = second, t.isdst = isdst;
    t.format(buffer, pattern, 0);
}

int CTime::getDateOrder() {
    return 0;
}
