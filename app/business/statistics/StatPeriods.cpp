/*
 * Turns the timer's ticks into five-minute and hour marks by remembering, for each mark, whether
 * the current matching minute has been reported.
 */
#include "app/business/statistics/StatPeriods.h"

#include <cstdio>

namespace Zorvan {
namespace Intelli {

void stopStatTimer(::CTimer& timer, const StatTimerTexts& t) {
    if (!timer.IsStarted()) return;
    timer.Stop();
    APP_LOG(t.level, "%s", t.stopped);
}

bool CStatPeriods::fiveMinuteDue(const std::tm& t) {
    if (t.tm_min % 5 != 0) {
        m_fiveMinute = false;
        return false;
    }
    if (m_fiveMinute) return false;
    m_fiveMinute = true;
    return true;
}

bool CStatPeriods::hourDue(const std::tm& t) {
    if (t.tm_min != 0) {
        m_hour = false;
        return false;
    }
    if (m_hour) return false;
    m_hour = true;
    return true;
}

CStatPeriods::Due CStatPeriods::due(const std::tm& t) {
    // Both are asked on every tick so that each can clear its flag: 10:00 yields both marks, 10:05
    // only the first.
    return Due{fiveMinuteDue(t), hourDue(t)};
}

void hourCondition(unsigned long long top, char* condition, size_t cap) {
    // For top 7200 this is 3600 < UTC <= 7200, so neighbouring windows share no row.
    std::snprintf(condition, cap, "%llu < UTC and UTC <= %llu", top - 3600, top);
}

}  // namespace Intelli
}  // namespace Zorvan
