// Name/value tables (rows of a name and a number, ended by a row whose name is null) and the
// weekly time sections of a configuration ("TimeSection": 7 days from Sunday, 6 periods each).
#pragma once

#include <json/value.h>

namespace Zorvan {
namespace Infra {

struct NameValue {
    const char* name;
    int value;
};

// Index of the first row whose name equals the text (byte-wise, case-sensitive), -1 when none
// (or the table or the name is null).
int getIndex(const NameValue* table, const char* name);
// Index of the first row whose value equals the number, -1 when none.
int getIndex(const NameValue* table, int value);

// One period: enable value, start h:m:s, end h:m:s.
struct TimeSectionPeriod {
    int enable;
    int startHour, startMinute, startSecond;
    int endHour, endMinute, endSecond;
};
using WeekTimeSections = TimeSectionPeriod[7][6];

// Reads element [day][period] of the array as "%d %02d:%02d:%02d-%02d:%02d:%02d"; the first
// element that does not give seven numbers ends with false (what was read stays filled).
bool parseTimeSection(WeekTimeSections& sections, const Json::Value& timeSection);
// Whether the current local time lies in an enabled period of today (start <= now < end); the
// first match's enable value goes to *enable, else 0.
bool inTimeSection(const WeekTimeSections& sections, int* enable);
// The same for a given weekday (0 Sunday) and second of the day.
bool inTimeSection(const WeekTimeSections& sections, int weekday, int secondOfDay, int* enable);

}  // namespace Infra
}  // namespace Zorvan
