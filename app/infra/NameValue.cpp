#include "app/infra/NameValue.h"

#include "shared/base/Log.h"
#include "shared/base/Time.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace Zorvan {
namespace Infra {
namespace {

void tracepoint(const char* function, int line) {
    if (getLogLevel() >= logLevelDebug)
        logFilter(logLevelDebug, "Unknown", "Src/NameValue", function, line, "Unknown",
                  "tracepoint:\n");
}

// Outside documents may hold anything: only arrays are indexed.
const Json::Value& element(const Json::Value& array, Json::ArrayIndex index) {
    static const Json::Value null;
    return array.isArray() && index < array.size() ? array[index] : null;
}

}  // namespace

int getIndex(const NameValue* table, const char* name) {
    if (table == nullptr) {
        tracepoint("getIndex", __LINE__);
        return -1;
    }
    if (name == nullptr) {
        tracepoint("find", __LINE__);
        return -1;
    }
    for (int i = 0; table[i].name != nullptr; ++i)
        if (std::strcmp(table[i].name, name) == 0) return i;
    return -1;
}

int getIndex(const NameValue* table, int value) {
    if (table == nullptr) {
        tracepoint("getIndex", __LINE__);
        return -1;
    }
    for (int i = 0; table[i].name != nullptr; ++i)
        if (table[i].value == value) return i;
    return -1;
}

bool parseTimeSection(WeekTimeSections& sections, const Json::Value& timeSection) {
    for (Json::ArrayIndex day = 0; day < 7; ++day) {
        const Json::Value& periods = element(timeSection, day);
        for (Json::ArrayIndex j = 0; j < 6; ++j) {
            const Json::Value& item = element(periods, j);
            const std::string text = item.isString() ? item.asString() : std::string();
            TimeSectionPeriod& p = sections[day][j];
            if (std::sscanf(text.c_str(), "%d %02d:%02d:%02d-%02d:%02d:%02d", &p.enable,
                            &p.startHour, &p.startMinute, &p.startSecond, &p.endHour, &p.endMinute,
                            &p.endSecond) != 7)
                return false;
        }
    }
    return true;
}

bool inTimeSection(const WeekTimeSections& sections, int weekday, int secondOfDay, int* enable) {
    const int row = ((weekday % 7) + 7) % 7;
    for (const TimeSectionPeriod& p : sections[row]) {
        const int start = p.startHour * 3600 + p.startMinute * 60 + p.startSecond;
        const int end = p.endHour * 3600 + p.endMinute * 60 + p.endSecond;
        if (p.enable != 0 && start <= secondOfDay && secondOfDay < end) {
            if (enable != nullptr) *enable = p.enable;
            return true;
        }
    }
    if (enable != nullptr) *enable = 0;
    return false;
}

bool inTimeSection(const WeekTimeSections& sections, int* enable) {
    const CTime now = CTime::getCurrentTime();
    return inTimeSection(sections, now.wday, now.hour * 3600 + now.minute * 60 + now.second,
                         enable);
}

}  // namespace Infra
}  // namespace Zorvan
