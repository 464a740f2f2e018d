// Scheduled statistics of the video statistics server: subscribers that receive, per cycle of
// N minutes, the summed counts of each area from the stored rows.
#define KV_SOURCE_NAME "Src/business/videoStatServer/VideoStatServer"

#include <algorithm>

#include "app/analyser/FrameworkLog.h"
#include "app/business/videostatserver/CVideoStatServer.h"
#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

namespace {

uint64_t seconds(const Infra::CTime& t) {
    return Infra::CTime::calendarSeconds(t);
}

std::string text(uint64_t s) {
    char buffer[32] = {0};
    Infra::CTime::fromCalendarSeconds(s).format(buffer, "yyyy-MM-dd HH:mm:ss");
    return buffer;
}

// The minute cut down to a multiple of the cycle, the second 0 (a cycle of 60 or more: the hour).
uint64_t alignToCycle(uint64_t s, uint32_t cycle) {
    Infra::CTime t = Infra::CTime::fromCalendarSeconds(s);
    const int minute = cycle == 0
                           ? t.minute
                           : t.minute - t.minute % static_cast<int>(std::min<uint32_t>(cycle, 60));
    return seconds(Infra::CTime(t.year, t.month, t.day, t.hour, minute, 0));
}

// Subscriptions are refused once more than this many are held (so the seventeenth still comes in).
const size_t kMaxSubscriptions = 16;

}  // namespace

bool CVideoStatServer::attachStatistics(const Json::Value& condition, const SummaryProc& proc) {
    APP_INFO("appinfo [%s] condition: \n%s\n", "attachStatistics", jsonStyled(condition).c_str());
    if (!m_scheduleReport) {
        APP_ERROR("apperror [%s] not supportPeroid.\n", "attachStatistics");
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(m_subscriptionMutex);
        if (m_subscriptions.size() > kMaxSubscriptions) {
            APP_ERROR("apperror [%s] statistics map is full.\n", "attachStatistics");
            return false;
        }
    }
    if (proc.empty()) return false;
    StatisticsCondition c{};
    c.activated = false;
    c.cycle = jsonUInt(jsonMember(condition, "Cycle"));
    c.granularity = jsonText(jsonMember(condition, "Granularity"));
    c.ruleType = jsonText(jsonMember(condition, "RuleType"));
    const bool listed = std::find(m_schedulePeriods.begin(), m_schedulePeriods.end(),
                                  static_cast<int>(c.cycle)) != m_schedulePeriods.end();
    if (c.ruleType != "NumberStat" || c.granularity != "Minute" || c.cycle == 0 || !listed) {
        APP_ERROR("apperror [%s] RuleType or Granularity or Cycle not support!\n",
                  "attachStatistics");
        return false;
    }
    const uint64_t now = seconds(Infra::CTime::getCurrentTime());
    uint64_t requested = now;
    if (jsonHas(condition, "StartTime")) {
        Infra::CTime start;
        const Json::Value& value = condition["StartTime"];
        if (!value.isString() || !start.parse(value.asCString(), "yyyy-MM-dd HH:mm:ss")) {
            APP_ERROR("apperror [%s] startTime parse failed， startTime:%s\n", "attachStatistics",
                      jsonStyled(value).c_str());
            return false;
        }
        requested = seconds(start);
    }
    c.startTime = std::max(requested, now);
    std::lock_guard<std::mutex> guard(m_subscriptionMutex);
    for (Subscription& s : m_subscriptions)
        if (s.proc == proc) {
            APP_INFO("appinfo [%s] proc is attached, update. %p, %s\n", "attachStatistics",
                     proc.object(), proc.typeName() != nullptr ? proc.typeName() : "");
            s.condition = c;
            return true;
        }
    APP_INFO("appinfo [%s] proc is not attached, add. %p, %s\n", "attachStatistics", proc.object(),
             proc.typeName() != nullptr ? proc.typeName() : "");
    m_subscriptions.push_back(Subscription{proc, c});
    return true;
}

bool CVideoStatServer::detachStatistics(const SummaryProc& proc) {
    APP_INFO("appinfo [%s] detachStatistics\n", "detachStatistics");
    std::lock_guard<std::mutex> guard(m_subscriptionMutex);
    m_subscriptions.erase(std::remove_if(m_subscriptions.begin(), m_subscriptions.end(),
                                         [&proc](const Subscription& s) { return s.proc == proc; }),
                          m_subscriptions.end());
    return true;
}

size_t CVideoStatServer::statisticsSubscriptions() {
    std::lock_guard<std::mutex> guard(m_subscriptionMutex);
    return m_subscriptions.size();
}

void CVideoStatServer::sendStatisticsInfo(const Infra::CTime& nowTime) {
    if (!m_scheduleReport) return;
    const uint64_t now = seconds(nowTime);
    // The reports are built under the subscription lock and sent after it: a subscriber may
    // attach or detach from inside its procedure.
    std::vector<std::pair<SummaryProc, Json::Value>> outgoing;
    {
        std::lock_guard<std::mutex> guard(m_subscriptionMutex);
        for (Subscription& s : m_subscriptions) {
            StatisticsCondition& c = s.condition;
            APP_DEBUG("appdebug2 [%s] startTime:%s, cycleTime:%s, curTime:%s, cycle:%d\n",
                      "sendStatisticsInfo", text(c.startTime).c_str(), text(c.cycleTime).c_str(),
                      text(now).c_str(), static_cast<int>(c.cycle));
            if (!c.activated) {
                if (c.startTime + c.period() < now) {
                    const Infra::CTime t = Infra::CTime::fromCalendarSeconds(now);
                    c.startTime =
                        t.minute % static_cast<int>(c.cycle) == 0 ? now - c.period() : now;
                    c.startTime = alignToCycle(c.startTime, c.cycle);
                    APP_DEBUG("appdebug2 [%s] modify startTime:%s\n", "sendStatisticsInfo",
                              text(c.startTime).c_str());
                } else if (c.startTime >= now) {
                    continue;
                }
                c.startTime = alignToCycle(c.startTime, c.cycle);
                c.cycleTime = c.startTime;
                c.cycleEndTime = c.cycleTime + c.period();
                c.activated = true;
            }
            APP_DEBUG("appdebug2 [%s] delta_cycle:%d condition.period():%d\n", "sendStatisticsInfo",
                      static_cast<int>(now) - static_cast<int>(c.cycleTime),
                      static_cast<int>(c.period()));
            if (now <= c.cycleTime) {
                c.cycleTime = alignToCycle(now, c.cycle);
                c.cycleEndTime = c.cycleTime + c.period();
                APP_DEBUG("appdebug2 [%s] modify cycleTime:%s\n", "sendStatisticsInfo",
                          text(c.cycleTime).c_str());
                continue;
            }
            const uint64_t delta = now - c.cycleTime;
            if (delta < c.period()) continue;
            std::vector<Json::Value> reports;
            queryAndFillInfo(c, reports);
            for (Json::Value& r : reports) {
                APP_DEBUG("appdebug2 [%s], sendInfo:%s.\n", "sendStatisticsInfo",
                          jsonStyled(r).c_str());
                outgoing.emplace_back(s.proc, std::move(r));
            }
            if (delta > c.period()) {
                c.cycleTime = alignToCycle(now, c.cycle);
                c.cycleEndTime = c.cycleTime + c.period();
                APP_DEBUG("appdebug2 [%s] send and modify cycleTime:%s\n", "sendStatisticsInfo",
                          text(c.cycleTime).c_str());
            } else {
                c.cycleTime = c.cycleEndTime;
                c.cycleEndTime = c.cycleTime + c.period();
            }
        }
    }
    for (const auto& o : outgoing) o.first(o.second);
}

bool CVideoStatServer::queryAndFillInfo(const StatisticsCondition& c,
                                        std::vector<Json::Value>& reports) {
    // The rows of the storage mode: five-minute, one-minute or hour rows.
    Database::IDatabaseHelper* db = m_storageMode == 1   ? fiveMinDb().get()
                                    : m_storageMode == 2 ? oneMinDb().get()
                                                         : hourDb().get();
    if (db == nullptr) return false;
    Json::Value cond(Json::objectValue);
    cond["Orders"][0]["Field"] = "BeginTime";
    cond["Orders"][0]["Type"] = "Ascent";
    cond["BeginTime"] = Json::Value(Json::arrayValue);
    cond["BeginTime"].append("<>");
    cond["BeginTime"].append(static_cast<Json::UInt64>(c.cycleTime));
    cond["BeginTime"].append(static_cast<Json::UInt64>(c.cycleEndTime - 1));
    cond["Channel"] = m_channel;
    Component::TComPtr<Database::IQueryHelper> helper;
    if (!db->query(cond, helper) || !helper) {
        APP_ERROR("apperror [%s] query failed.\n%s\n", "queryAndFillInfo",
                  jsonStyled(cond).c_str());
        return false;
    }
    // One area's sums: entered, exited, passed, entered/exited duplicates, entered/exited
    // filtered; kept per plan and area.
    using AreaStatSums = std::array<uint64_t, 7>;
    std::map<uint32_t, std::map<uint32_t, AreaStatSums>> sums;
    Json::Value rows;
    while (helper->getNext(rows, 64) && rows.isArray() && !rows.empty()) {
        for (const Json::Value& row : rows) {
            const uint32_t area = jsonUInt(jsonMember(row, "AreaID"));
            // On area cameras the channel's own hour row (area 0) is no counting area.
            if (m_hourHasArea && area == 0) continue;
            auto& s = sums[jsonUInt(jsonMember(row, "PlanID"))][area];
            s[0] += jsonUInt(jsonMember(row, "PeopleIn"));
            s[1] += jsonUInt(jsonMember(row, "PeopleOut"));
            s[2] += jsonUInt(jsonMember(row, "PeoplePass"));
            s[3] += jsonUInt(jsonMember(row, "PeopleInDup"));
            s[4] += jsonUInt(jsonMember(row, "PeopleOutDup"));
            s[5] += jsonUInt(jsonMember(row, "PeopleInFilter"));
            s[6] += jsonUInt(jsonMember(row, "PeopleOutFilter"));
        }
        if (rows.size() < 64) break;
        rows = Json::Value();
    }
    if (sums.empty()) {
        APP_ERROR("apperror [%s] get size or data failed\n", "queryAndFillInfo");
        return false;
    }
    for (const auto& plan : sums)
        for (const auto& area : plan.second) {
            const auto& s = area.second;
            Json::Value r(Json::objectValue);
            r["Channel"] = static_cast<int>(m_channel);
            r["RuleType"] = c.ruleType;
            r["Granularity"] = c.granularity;
            r["Cycle"] = c.cycle;
            r["StartTime"] = text(c.cycleEndTime);
            r["AreaID"] = area.first;
            r["PtzPresetId"] = plan.first;
            r["EnteredSubtotal"] = static_cast<Json::UInt64>(s[0]);
            r["ExitedSubtotal"] = static_cast<Json::UInt64>(s[1]);
            if (m_passed) r["PassedSubtotal"] = static_cast<Json::UInt64>(s[2]);
            if (m_specialFilter) {
                r["EnteredFilterSubtotal"] = static_cast<Json::UInt64>(s[5]);
                r["ExitedFilterSubtotal"] = static_cast<Json::UInt64>(s[6]);
            }
            if (m_duplicateRemoval) {
                r["EnteredDupSubtotal"] = static_cast<Json::UInt64>(s[3]);
                r["ExitedDupSubtotal"] = static_cast<Json::UInt64>(s[4]);
                const uint64_t inNoDup = s[0] >= s[3] + s[5] ? s[0] - s[3] - s[5] : 0;
                const uint64_t outNoDup = s[1] >= s[4] + s[6] ? s[1] - s[4] - s[6] : 0;
                if (s[0] < s[3] + s[5])
                    APP_DEBUG("appdebug2 [%s] drop data[EnteredNoDupSubtotal][0] num:%u dup:%u\n",
                              "queryAndFillInfo", static_cast<unsigned>(s[0]),
                              static_cast<unsigned>(s[3] + s[5]));
                if (s[1] < s[4] + s[6])
                    APP_DEBUG("appdebug2 [%s] drop data[ExitedNoDupSubtotal][0] num:%u dup:%u\n",
                              "queryAndFillInfo", static_cast<unsigned>(s[1]),
                              static_cast<unsigned>(s[4] + s[6]));
                r["EnteredNoDupSubtotal"] = static_cast<Json::UInt64>(inNoDup);
                r["ExitedNoDupSubtotal"] = static_cast<Json::UInt64>(outNoDup);
            }
            // The real number is the no-duplicate count of the area's direction (null where
            // duplicates are not removed).
            if (m_directionExclusive) {
                const uint32_t direction = getDuplicateDirection(plan.first, area.first);
                if (direction == 1) r["RealNumber"] = r["EnteredNoDupSubtotal"];
                if (direction == 2) r["RealNumber"] = r["ExitedNoDupSubtotal"];
            }
            reports.push_back(r);
        }
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
