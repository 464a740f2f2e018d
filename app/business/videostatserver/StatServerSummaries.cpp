// The summary documents of the video statistics server ("VideoStatSummary"), the pushes to the
// live-summary subscribers, the inside counts of the stay and queue areas with their stay rows,
// and the area list of the channel.
#define KV_SOURCE_NAME "Src/business/videoStatServer/VideoStatServer"

#include "app/analyser/FrameworkLog.h"
#include "app/business/videostatserver/CVideoStatServer.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "app/config/SpecialConfigTool.h"

namespace Zorvan {
namespace Intelli {

namespace {

// Counters are kept for six periods, but a summary shows these four. The order must match
// kPeriodKeys entry by entry, because both arrays are read with the same index.
const unsigned kPeriods[4] = {AreaCountRecord::hour, AreaCountRecord::today, AreaCountRecord::total,
                              AreaCountRecord::section};
const char* const kPeriodKeys[4] = {"Hour", "Today", "Total", "TotalInTimeSection"};

// The first index is the kind: 0 entered, 1 exited, 3 passed, 4 and 5 the entered and exited
// duplicates, 6 and 7 the entered and exited filtered counts. Kind 2 has no subtotal. The second
// index is the period.
typedef uint64_t Sums[8][6];

Json::Value subtotal(const Sums& c, unsigned kind) {
    Json::Value v(Json::objectValue);
    for (unsigned i = 0; i < 4; ++i)
        v[kPeriodKeys[i]] = static_cast<Json::UInt64>(c[kind][kPeriods[i]]);
    return v;
}

// count - dup - filtered per period, 0 (with the drop line) where that is negative. The filtered
// counts are taken off whatever the filter switch says: they are counted in memory either way.
Json::Value noDup(const Sums& c, unsigned kind, unsigned dup, unsigned filtered, const char* key) {
    Json::Value v(Json::objectValue);
    for (unsigned i = 0; i < 4; ++i) {
        const unsigned p = kPeriods[i];
        // With 10 counted, 3 duplicates and 2 filtered the result is 5. With 4 counted and the
        // same deductions it is 0.
        const uint64_t minus = c[dup][p] + c[filtered][p];
        // The comparison has to come before the subtraction: the values are unsigned, so 4 - 5
        // would wrap to a huge number.
        if (c[kind][p] < minus) {
            APP_DEBUG("appdebug2 [%s] drop data[%s][%d] num:%u dup:%u\n", "summary", key, p,
                      static_cast<unsigned>(c[kind][p]), static_cast<unsigned>(minus));
            v[kPeriodKeys[i]] = 0;
        } else {
            v[kPeriodKeys[i]] = static_cast<Json::UInt64>(c[kind][p] - minus);
        }
    }
    return v;
}

std::string localText(uint64_t seconds) {
    char text[32] = {0};
    Infra::CTime::fromCalendarSeconds(seconds).format(text, "yyyy-MM-dd HH:mm:ss");
    return text;
}

uint64_t nowSeconds() {
    return Infra::CTime::calendarSeconds(Infra::CTime::getCurrentTime());
}

}  // namespace

// Shared by the area and the channel summary, so both have the same keys. Entered and exited are
// written in every case, the other subtotals only when their switch is on.
void CVideoStatServer::writeSubtotals(const uint64_t (&c)[8][6], Json::Value& s) const {
    s["EnteredSubtotal"] = subtotal(c, 0);
    s["ExitedSubtotal"] = subtotal(c, 1);
    if (m_passed) s["PassedSubtotal"] = subtotal(c, 3);
    if (m_duplicateRemoval) {
        s["EnteredDupSubtotal"] = subtotal(c, 4);
        s["ExitedDupSubtotal"] = subtotal(c, 5);
        // The entered count (0) is paired with kinds 4 and 6, the exited count (1) with 5 and 7.
        // The same offsets of 4 and 6 are used in getChannelSummary.
        s["EnteredNoDupSubtotal"] = noDup(c, 0, 4, 6, "EnteredNoDupSubtotal");
        s["ExitedNoDupSubtotal"] = noDup(c, 1, 5, 7, "ExitedNoDupSubtotal");
    }
    if (m_specialFilter) {
        s["EnteredFilterSubtotal"] = subtotal(c, 6);
        s["ExitedFilterSubtotal"] = subtotal(c, 7);
    }
}

// Reads the record without locking, so the caller must hold m_areaMutex for as long as the record
// belongs to m_areas.
Json::Value CVideoStatServer::areaSummary(const AreaCountRecord& r, uint64_t utc) const {
    Json::Value doc(Json::objectValue);
    Json::Value& s = doc["VideoStatSummary"];
    s["Channel"] = static_cast<int>(m_channel);
    s["AreaID"] = r.areaId;
    s["PtzPresetId"] = r.planId;
    s["RuleName"] = "NumberStat";
    s["UTC"] = static_cast<Json::UInt64>(utc);
    uint64_t c[8][6];
    for (unsigned k = 0; k < 8; ++k)
        for (unsigned p = 0; p < 6; ++p) c[k][p] = r.counts[k][p];
    writeSubtotals(c, s);
    // RealNumber repeats the de-duplicated subtotal of the direction the area is flagged for. If
    // both flags are set, entered wins.
    if (m_directionExclusive) {
        if (r.realNumberFromEntered)
            s["RealNumber"] = s["EnteredNoDupSubtotal"];
        else if (r.realNumberFromExited)
            s["RealNumber"] = s["ExitedNoDupSubtotal"];
    }
    return doc;
}

void CVideoStatServer::sendAreaSummary(const AreaCountRecord& record, uint64_t utc) {
    // The document is finished before the lock is released, so the record is not read while other
    // threads may change it. Counters can have moved on when this method returns with the lock
    // held again; callers must not rely on values they read before the call.
    Json::Value doc = areaSummary(record, utc);
    doc["VideoStatSummary"]["PlanID"] = record.planId;
    // Called with the area lock held: the subscribers run outside it.
    m_areaMutex.unlock();
    m_summary(doc);
    // The document is formatted as text for the log only if somebody is attached.
    if (m_summary.attached() > 0)
        APP_DEBUG("appdebug1 [%s] send:%s.\n", "sendAreaSummary", jsonStyled(doc).c_str());
    m_areaMutex.lock();
}

// Adds up the areas of all plans. It takes m_areaMutex itself, and that mutex is not recursive, so
// a caller must not already hold it. The result is always true.
bool CVideoStatServer::getChannelSummary(Json::Value& summary) {
    uint64_t sums[8][6] = {{0}};
    uint64_t real[6] = {0};
    bool flagged = false;
    {
        std::lock_guard<std::mutex> guard(m_areaMutex);
        for (const auto& plan : m_areas)
            for (const auto& area : plan.second) {
                const AreaCountRecord& r = area.second;
                for (unsigned k = 0; k < 8; ++k)
                    for (unsigned p = AreaCountRecord::hour; p <= AreaCountRecord::total; ++p)
                        sums[k][p] += r.counts[k][p];
                // Areas without a real-number flag still count in the subtotals above, but add
                // nothing to RealNumber.
                if (!r.realNumberFromEntered && !r.realNumberFromExited) continue;
                flagged = true;
                const unsigned count = r.realNumberFromEntered ? 0 : 1;
                for (unsigned p = AreaCountRecord::hour; p <= AreaCountRecord::total; ++p) {
                    // Widened to 64 bits before the addition, so the sum of the two counters
                    // cannot overflow.
                    const uint64_t minus =
                        uint64_t{r.counts[count + 4][p]} + r.counts[count + 6][p];
                    // The deduction is made area by area, while the NoDup subtotals deduct from
                    // the channel sums. With entered 10 and 3 duplicates in one area, 2 and 5 in
                    // another, RealNumber gets 7 + nothing = 7, but EnteredNoDupSubtotal is 12 - 8
                    // = 4.
                    if (r.counts[count][p] >= minus)
                        real[p] += r.counts[count][p] - minus;
                    else
                        APP_DEBUG("appdebug2 [%s] drop data[%d][%u] num:%d dup:%d\n",
                                  "getChannelSummary", 8, p, static_cast<int>(r.counts[count][p]),
                                  static_cast<int>(minus));
                }
            }
    }
    summary = Json::Value(Json::objectValue);
    Json::Value& s = summary["VideoStatSummary"];
    s["InsideSubtotal"]["Total"] = m_insideCount.load();
    s["Channel"] = static_cast<int>(m_channel);
    s["RuleName"] = "NumberStat";
    s["UTC"] = static_cast<Json::UInt64>(nowSeconds());
    writeSubtotals(sums, s);
    // Without a flagged area RealNumber is left out altogether, so a reader can tell "not
    // measured" from 0.
    if (m_directionExclusive && flagged) {
        Json::Value v(Json::objectValue);
        for (unsigned i = 0; i < 4; ++i)
            v[kPeriodKeys[i]] = static_cast<Json::UInt64>(real[kPeriods[i]]);
        s["RealNumber"] = v;
    }
    return true;
}

// Answers in three ways: the channel summary if no rule or no area is asked for, the counters of
// one area for "NumberStat", or the inside count for the two stay rules. False means that the
// requested area is unknown; the header fields are already filled in by then.
bool CVideoStatServer::getSummary(const Json::Value& condition, Json::Value& summary) {
    const std::string rule = jsonText(jsonMember(condition, "RuleName"));
    if (condition.isNull() || !jsonHas(condition, "RuleName") ||
        (rule == "NumberStat" && !jsonHas(condition, "AreaID")))
        return getChannelSummary(summary);
    summary = Json::Value(Json::objectValue);
    Json::Value& s = summary["VideoStatSummary"];
    const uint32_t area = jsonUInt(jsonMember(condition, "AreaID"));
    if (jsonHas(condition, "AreaID")) s["AreaID"] = area;
    s["Channel"] = static_cast<int>(m_channel);
    s["UTC"] = static_cast<Json::UInt64>(nowSeconds());
    s["PtzPresetId"] = 0;
    if (rule == "NumberStat") {
        s["RuleName"] = "NumberStat";
        std::lock_guard<std::mutex> guard(m_areaMutex);
        // Only plan 0 is searched, which agrees with the PtzPresetId of 0 written above.
        auto p = m_areas.find(0);
        // The count() test must come first: operator[] below would otherwise add an empty area to
        // the map.
        if (p == m_areas.end() || p->second.count(area) == 0) return false;
        const Json::Value doc = areaSummary(p->second[area], s["UTC"].asUInt64());
        // Only the counts are taken over. Channel, area and time stay as set above, and the
        // PtzPresetId of the area document is not copied.
        for (const std::string& key : doc["VideoStatSummary"].getMemberNames())
            if (key.find("Subtotal") != std::string::npos || key == "RealNumber")
                s[key] = doc["VideoStatSummary"][key];
        return true;
    }
    if (rule == "ManNumDetection" || rule == "QueueDetection") {
        s["RuleName"] = rule;
        // The mutex and the map are chosen by the same test because each mutex guards just its own
        // map.
        std::mutex& mutex = rule == "ManNumDetection" ? m_manNumMutex : m_queueMutex;
        auto& map = rule == "ManNumDetection" ? m_manNumInside : m_queueInside;
        std::lock_guard<std::mutex> guard(mutex);
        // Area 0 asks for the sum over all areas of all plans, for example 3 + 4 = 7.
        if (area == 0) {
            uint64_t total = 0;
            for (const auto& plan : map)
                for (const auto& a : plan.second) total += a.second;
            s["InsideSubtotal"]["Total"] = static_cast<Json::UInt64>(total);
            return true;
        }
        auto p = map.find(0);
        if (p == map.end() || p->second.count(area) == 0) {
            APP_WARN("appwarn [%s] areaId:%u is not exist\n", "getSummary", area);
            return false;
        }
        s["InsideSubtotal"]["Total"] = p->second[area];
        return true;
    }
    // Any other rule name gets only the header fields, and still true.
    return true;
}

// Negative counts are taken as 0, and an unchanged count is not pushed: -2 while 0 is stored does
// nothing.
bool CVideoStatServer::updateInsideCount(uint32_t, int32_t count) {
    const uint32_t value = count < 0 ? 0u : static_cast<uint32_t>(count);
    if (value == m_insideCount.load()) return true;
    // Stored before the summary is built, because getChannelSummary reads InsideSubtotal from this
    // member.
    m_insideCount = value;
    Json::Value doc;
    if (!getChannelSummary(doc)) return true;
    Json::Value& s = doc["VideoStatSummary"];
    s["RuleName"] = "ManNumDetection";
    Json::Value& stays = s["InsideSubtotal"]["ManStayStat"] = Json::Value(Json::arrayValue);
    {
        std::lock_guard<std::mutex> guard(m_stayMutex);
        for (const auto& stay : m_stayHistory) {
            Json::Value& item = stays.append(Json::Value(Json::objectValue));
            item["EnterTime"] = localText(stay.first);
            item["ExitTime"] = localText(stay.second);
        }
        // Cleared under the same lock that covered the reading, so a stay added in between cannot
        // be lost and each stay is reported once. The push below runs after the lock is released.
        m_stayHistory.clear();
    }
    m_summary(doc);
    return true;
}

bool CVideoStatServer::clearSectionStat() {
    const uint64_t now = nowSeconds();
    std::lock_guard<std::mutex> guard(m_areaMutex);
    for (auto& plan : m_areas)
        for (auto& area : plan.second) {
            // Only memory is reset here. The next updateAreaRows sees that the count differs from
            // lastSectionValues and writes the zero to the section row.
            for (auto& kind : area.second.counts) kind[AreaCountRecord::section] = 0;
            sendAreaSummary(area.second, now);
        }
    return true;
}

// Stores the new inside count, pushes it, and then writes a database row if a complete stay came
// with it. False is returned only when the storage is failing or the insert fails; the push has
// been made by then.
bool CVideoStatServer::appendStayInsideMan(InsideMan& m, bool manNum) {
    {
        std::mutex& mutex = manNum ? m_manNumMutex : m_queueMutex;
        auto& map = manNum ? m_manNumInside : m_queueInside;
        std::lock_guard<std::mutex> guard(mutex);
        map[m.plan][m.area] = m.values[1];
    }
    const uint32_t enter = m.values[2], exit = m.values[3];
    Json::Value doc(Json::objectValue);
    Json::Value& s = doc["VideoStatSummary"];
    s["InsideSubtotal"]["Total"] = m.values[1];
    s["InsideSubtotal"]["ManStayStat"] = Json::Value(Json::arrayValue);
    // A stay is complete only with both times set. Otherwise ManStayStat remains an empty array
    // and no row is written below.
    if (enter != 0 && exit != 0) {
        Json::Value stay(Json::objectValue);
        stay["EnterTime"] = localText(enter);
        stay["ExitTime"] = localText(exit);
        s["InsideSubtotal"]["ManStayStat"].append(stay);
    }
    s["Channel"] = static_cast<int>(m_channel);
    s["RuleName"] = manNum ? "ManNumDetection" : "QueueDetection";
    s["UTC"] = static_cast<Json::UInt64>(nowSeconds());
    s["PlanId"] = m.plan;
    if (manNum) s["PtzPresetId"] = m.plan;
    s["AreaID"] = m.area;
    // This document carries no entered or exited figures, but the keys are present with 0 in each
    // of the four periods.
    for (const char* key : {"EnteredSubtotal", "ExitedSubtotal"})
        for (const char* p : kPeriodKeys) s[key][p] = 0;
    m_summary(doc);
    if (!(manNum ? isManNumStored() : isQueueNumStored()) || enter == 0 || exit == 0) return true;
    Json::Value row(Json::objectValue);
    // Start of the hour in which the stay began: 7500 - 7500 % 3600 = 7200.
    row["StartHour"] = enter - enter % 3600;
    row["StartTime"] = enter;
    row["StayTime"] = exit - enter;
    // Channel and area columns are filled only where the table has them; the queue table always
    // takes plan and area.
    if (manNum ? m_manStayHasChannel : m_queueHasChannel) row["Channel"] = m.channel;
    if (manNum ? m_manStayHasArea : true) {
        row["PlanID"] = m.plan;
        row["AreaID"] = m.area;
    }
    // For the stay table two numbers share one column: values[4] in the upper 16 bits and the
    // inside count in the lower 16. With 2 and 5 that is 131072 + 5 = 131077. The mask keeps a
    // large inside count out of the upper half.
    row["InstantNum"] = manNum ? ((m.values[4] << 16) | (m.values[1] & 0xffff)) : m.values[1];
    if (SpecialConfigTool::instance()->isEmmcDying()) {
        APP_WARN("Emmc Is Dying\n");
        return false;
    }
    Database::IDatabaseHelper* db = manNum ? manStayDb().get() : queueDb().get();
    // No database or no free space is not an error: the row is skipped and the result is still
    // true.
    if (db == nullptr || !CheckFreeSpace(manNum ? 1 : 2)) return true;
    if (!db->insert(row)) {
        if (manNum)
            APP_WARN("appwarn %s insert manNum db failed\n",
                     "bool Zorvan::Intelli::CVideoStatServer::appendManNumInsideMan("
                     "Zorvan::Intelli::IVideoStatServer::InsideMan&)");
        else
            APP_WARN("appwarn [%s:%s:%d] insert queueNum db failed\n", KV_SOURCE_FILE_NAME,
                     "appendQueueNumInsideMan", __LINE__);
        return false;
    }
    return true;
}

bool CVideoStatServer::getAreaInfo(Json::Value& out) {
    Json::Value rules;
    // The manager is tested before it is dereferenced, and the channel is checked against the
    // array size before it is used as an index. On false, out is untouched.
    if (!m_configMgr || !currentConfig(*m_configMgr, "VideoAnalyseRule", rules) ||
        !rules.isArray() || m_channel >= rules.size())
        return false;
    out["Channel"] = static_cast<int>(m_channel);
    for (const Json::Value& rule : rules[m_channel]) {
        const std::string type = jsonText(jsonMember(rule, "Type"));
        if (!jsonHas(rule, "Config") ||
            (type != "NumberStat" && type != "ManNumDetection" && type != "QueueDetection"))
            continue;
        // "info" comes into being with the first matching rule, so a channel with no such rule
        // returns true without that key.
        Json::Value& item = out["info"].append(Json::Value(Json::objectValue));
        item["Type"] = type;
        item["AreaName"] = jsonMember(rule, "Name");
        item["AreaID"] = jsonMember(rule["Config"], "AreaID");
        item["DetectRegion"] = jsonMember(rule["Config"], "DetectRegion");
        if (type == "NumberStat") item["DetectLine"] = jsonMember(rule["Config"], "DetectLine");
    }
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
