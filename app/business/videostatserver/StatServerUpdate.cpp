// The area rows of the video statistics server: an area's counters rebuilt from the hour
// database (and the per-period database of its storage mode) when it registers, and the periodic
// update that writes the per-period rows, the hour rows and the time-section rows and starts a
// new row at every change of its period.
#define KV_SOURCE_NAME "Src/business/videoStatServer/VideoStatServer"

#include "app/analyser/FrameworkLog.h"
#include "app/business/videostatserver/CVideoStatServer.h"
#include "app/config/JsonAccess.h"
#include "app/config/SpecialConfigTool.h"

namespace Zorvan {
namespace Intelli {

namespace {

// Column names by kind, in the order of the first index of counts. Kind 2 has no column; its
// nullptr must be skipped before a std::string is built from an entry.
const char* const kCountColumns[8] = {"PeopleIn",       "PeopleOut",      nullptr,
                                      "PeoplePass",     "PeopleInDup",    "PeopleOutDup",
                                      "PeopleInFilter", "PeopleOutFilter"};

uint64_t seconds(const Infra::CTime& t) {
    return Infra::CTime::calendarSeconds(t);
}

// 0 Sunday; 1970-01-01 was a Thursday.
int weekdayOf(uint64_t calendarSeconds) {
    // Day 0 gives 4, Thursday; day 3 gives 7 % 7 = 0, Sunday.
    return static_cast<int>((calendarSeconds / 86400 + 4) % 7);
}

std::string text(uint64_t calendarSeconds) {
    char buffer[32] = {0};
    Infra::CTime::fromCalendarSeconds(calendarSeconds).format(buffer, "yyyy-MM-dd HH:mm:ss");
    return buffer;
}

}  // namespace

Json::Value CVideoStatServer::hourValues(const AreaCountRecord& record, bool withTotals) const {
    return countValues(record, AreaCountRecord::hour, withTotals);
}

// The period is an index into counts: the hour for the hour table, or the data type 0 or 1 for the
// per-period tables. The "Total" columns are added on request, which only the hour table's callers
// do.
Json::Value CVideoStatServer::countValues(const AreaCountRecord& record, unsigned period,
                                          bool withTotals) const {
    // Only columns the table has: a camera that is no area camera keeps the channel's columns.
    Json::Value v(Json::objectValue);
    if (m_hourHasArea) {
        v["AreaID"] = record.areaId;
        v["PlanID"] = record.planId;
    }
    for (unsigned k = 0; k < 8; ++k) {
        if (!kindInRows(k)) continue;
        v[kCountColumns[k]] = record.counts[k][period];
        if (withTotals)
            v[std::string(kCountColumns[k]) + "Total"] = record.counts[k][AreaCountRecord::total];
    }
    return v;
}

// The one test for which counts go into rows and are read back, so loading and saving agree.
// Entered and exited are always stored; passed, duplicate and filtered counts need the area
// columns and their own switch.
bool CVideoStatServer::kindInRows(unsigned k) const {
    if (kCountColumns[k] == nullptr) return false;
    if (k == 3) return m_hourHasArea && m_passed;
    if (k == 4 || k == 5) return m_hourHasArea && m_duplicateRemoval;
    if (k == 6 || k == 7) return m_hourHasArea && m_specialFilter;
    return true;
}

// The rows of the channel, and of the area and plan where the hour table has those columns.
Json::Value CVideoStatServer::areaCondition(uint32_t plan, uint32_t area) const {
    Json::Value cond(Json::objectValue);
    cond["Channel"] = m_channel;
    if (m_hourHasArea) {
        cond["AreaID"] = area;
        cond["PlanID"] = plan;
    }
    return cond;
}

// Rebuilds the running totals from the hour rows up to bound. It adds to totals, so the caller
// passes zeros; if the query fails they stay as they were.
void CVideoStatServer::loadTotalStat(uint64_t bound, uint32_t plan, uint32_t area,
                                     uint32_t totals[8]) {
    Json::Value cond = areaCondition(plan, area);
    // The ascending order is essential: the first row returned is treated as the oldest one, whose
    // "Total" columns are used.
    cond["Orders"][0]["Field"] = "BeginTime";
    cond["Orders"][0]["Type"] = "Ascent";
    cond["BeginTime"] = Json::Value(Json::arrayValue);
    cond["BeginTime"].append("<>");
    // Starting at 1 leaves out the time-section row, which is stored in the same table with
    // BeginTime 0.
    cond["BeginTime"].append(1);
    cond["BeginTime"].append(static_cast<Json::UInt64>(bound));
    Component::TComPtr<Database::IQueryHelper> query;
    if (!hourDb()->query(cond, query) || !query) {
        APP_WARN("appwarn CVideoStatServer::loadTotalStat() query recent record failed.\n%s\n",
                 jsonStyled(cond).c_str());
        return;
    }
    bool first = true;
    Json::Value rows;
    while (query->getNext(rows, 64) && rows.isArray() && !rows.empty()) {
        for (const Json::Value& row : rows) {
            // If the oldest row has a PeopleInTotal of 100 and the two later rows have a PeopleIn
            // of 7 and 3, the total is 110.
            for (unsigned k = 0; k < 8; ++k) {
                if (kCountColumns[k] == nullptr) continue;
                // The oldest row carries what came before it; each later one adds its hour.
                totals[k] +=
                    first ? jsonUInt(jsonMember(row, std::string(kCountColumns[k]) + "Total"))
                          : jsonUInt(jsonMember(row, kCountColumns[k]));
            }
            // The flag lives outside the batch loop, so only the first row of the first batch
            // counts as the oldest.
            first = false;
        }
        // Rows come in batches of up to 64, and a short batch is the last one. After exactly 64
        // rows one more fetch is needed to find the end.
        if (rows.size() < 64) break;
        rows = Json::Value();
    }
}

void CVideoStatServer::insertHour(AreaCountRecord& record, uint64_t hourStart) {
    // The id is dropped first. If the row is then not inserted, 0 remains, and later updates
    // cannot hit the row of the previous hour.
    record.periodRowId = 0;
    if (SpecialConfigTool::instance()->isEmmcDying() || !hourDb() || !CheckFreeSpace(0)) return;
    Json::Value row = hourValues(record, true);
    // Only the hour's own columns start at 0. The "Total" columns keep the running totals, which
    // is what lets loadTotalStat begin at any row. The isMember test avoids adding columns the
    // table lacks.
    for (const char* c : {"PeopleIn", "PeopleOut", "PeoplePass", "PeopleInDup", "PeopleOutDup",
                          "PeopleInFilter", "PeopleOutFilter"})
        if (row.isMember(c)) row[c] = 0;
    row["UTC"] = 0;
    row["Channel"] = m_channel;
    row["BeginTime"] = static_cast<Json::UInt64>(hourStart);
    // The end is the last second of the hour: a start of 7200 gives 10799.
    row["EndTime"] = static_cast<Json::UInt64>(hourStart + 3599);
    row["RuleName"] = "";
    Json::Value out;
    if (!hourDb()->insert(row, out))
        APP_WARN("appwarn CVideoStatServer::insertHour() insert to db failed\n");
    record.periodRowId = jsonUInt(jsonMember(out, "Id"));
}

// Rebuilds an area's hour, today, total and section counts from the database. The caller must hold
// m_areaMutex, because loadAreaSection ends in sendAreaSummary, which releases that lock and takes
// it again.
bool CVideoStatServer::loadHourStat(uint32_t plan, uint32_t area, AreaCountRecord& record) {
    const Infra::CTime now = Infra::CTime::getCurrentTime();
    const Infra::CTime hourStart(now.year, now.month, now.day, now.hour, 0, 0);
    const uint64_t c = seconds(hourStart);
    const Component::TComPtr<Database::IDatabaseHelper> db = hourDb();
    if (!db) return false;
    // Midnight of the current day: at 15 o'clock, 54000 seconds before the start of the hour.
    const uint64_t d = c - static_cast<uint64_t>(now.hour) * 3600;
    uint32_t before[8] = {0}, upToNow[8] = {0};
    // Today's count is the difference of two totals. The bound of d - 1 keeps the row that begins
    // at midnight out of the first one, so 100 before today and 130 up to now make 30 for today.
    loadTotalStat(d - 1, plan, area, before);
    loadTotalStat(c, plan, area, upToNow);
    record.periodStart = hourStart;
    Json::Value cond = areaCondition(plan, area);
    cond["BeginTime"] = static_cast<Json::UInt64>(c);
    Json::Value row;
    bool failed = false;
    const bool found = queryOne(*db.get(), cond, row, failed);
    if (found) {
        // A row for the running hour exists after a restart within that hour; counting goes on in
        // it instead of opening a second one.
        record.periodRowId = jsonUInt(jsonMember(row, "Id"));
        for (unsigned k = 0; k < 8; ++k)
            if (kindInRows(k))
                record.counts[k][AreaCountRecord::hour] =
                    jsonUInt(jsonMember(row, kCountColumns[k]));
    }
    for (unsigned k = 0; k < 8; ++k) {
        if (k == 2) continue;
        record.counts[k][AreaCountRecord::total] = upToNow[k];
        // The section count is only provisional here: loadAreaSection resets it and takes it from
        // the section row.
        record.counts[k][AreaCountRecord::today] = record.counts[k][AreaCountRecord::section] =
            upToNow[k] - before[k];
    }
    loadAreaSection(plan, area, record, d, now);
    if (!found) {
        APP_WARN("appwarn CVideoStatServer::loadHourStat() query failed.\n%s\n",
                 jsonStyled(cond).c_str());
        // The insert has to wait until the totals are set above, since the new row stores them as
        // its "Total" columns.
        insertHour(record, c);
    }
    return true;
}

// Tells whether a section row last stamped at t still belongs to the running section. The setting
// holds the weekday (0 Sunday to 6, or 7 for every day), the hour and the minute of the clearing.
bool CVideoStatServer::checkSectionTime(uint64_t t, const int32_t setting[3],
                                        const Infra::CTime& now) {
    const Infra::CTime minute(now.year, now.month, now.day, now.hour, now.minute, 0);
    const uint64_t n = seconds(minute);
    const uint64_t e =
        seconds(Infra::CTime(now.year, now.month, now.day, setting[1], setting[2], 0));
    const int f = weekdayOf(n), w = setting[0];
    // The period runs from the last clear moment; its end is today's clear time a day (daily) or a
    // week (weekly) on, so that every end time up to now falls inside it.
    uint64_t begin = 0, end = e + 604800;
    // Daily clearing at 02:00: at 01:30 the section began at 02:00 yesterday, at 02:30 it began at
    // 02:00 today.
    if (w == 7) {
        end = e + 86400;
        begin = n < e ? e - 86400 : e;
    } else if (w == f) {
        // On the clearing weekday itself, the section began a week ago until the clear time is
        // reached, and today after that.
        begin = n < e ? e - 604800 : e;
    } else {
        // Days back to the last clearing weekday. On a Wednesday (3), clearing on Monday (1) gives
        // 3 - 1 = 2 days, clearing on Friday (5) gives 3 - 5 + 7 = 5 days.
        begin = e - static_cast<uint64_t>(w < f ? f - w : f - w + 7) * 86400;
    }
    const bool ret = begin <= t && t < end;
    APP_INFO("appinfo [%s] ret:%d clearTime:%s, curTime:%s, begin:%s, end:%s, EndTime:%s\n",
             "checkSectionTime", ret ? 1 : 0, text(e).c_str(), text(n).c_str(), text(begin).c_str(),
             text(end).c_str(), text(t).c_str());
    return ret;
}

// True once for each clear moment, when it lies after the last refresh and not after now. With
// clearing at 02:00, a refresh at 01:59:50 and a call at 02:00:05 give true; the next call gives
// false.
bool CVideoStatServer::checkClearTime(Infra::CTime& lastRefresh, const Infra::CTime& now,
                                      const int32_t setting[3]) {
    const uint64_t clear =
        seconds(Infra::CTime(now.year, now.month, now.day, setting[1], setting[2], 0));
    const uint64_t n = seconds(now), r = seconds(lastRefresh);
    const bool ret = (setting[0] == 7 || setting[0] == weekdayOf(n)) && r < clear && clear <= n;
    if (ret)
        APP_INFO("appinfo [%s] --clearTime:%s, curTime:%s, lastRefreshTime:%s\n", "checkClearTime",
                 text(clear).c_str(), text(n).c_str(), text(r).c_str());
    // The refresh time moves on at every call, whatever the result, so a caller that ignores a
    // true result loses that clearing.
    lastRefresh = now;
    return ret;
}

// Finds the section row of the area, takes over its counts if its section is still running,
// restarts it if not, and inserts one if there is none. m_areaMutex must be held, as for
// loadHourStat.
bool CVideoStatServer::loadAreaSection(uint32_t plan, uint32_t area, AreaCountRecord& record,
                                       uint64_t d, const Infra::CTime& now) {
    // On a camera whose rows carry no area, the area's section is the channel's time-section row.
    if (!hourDb()) return false;
    // Both sets start at 0, so an expired or missing row leaves the section count at 0.
    for (unsigned k = 0; k < 8; ++k) {
        record.counts[k][AreaCountRecord::section] = 0;
        record.lastSectionValues[k] = 0;
    }
    Json::Value cond = areaCondition(plan, area);
    // BeginTime 0 marks the section row; hour rows carry the start of their hour.
    cond["BeginTime"] = 0;
    Json::Value row;
    bool failed = false;
    if (queryOne(*hourDb().get(), cond, row, failed)) {
        record.sectionRowId = jsonUInt(jsonMember(row, "Id"));
        for (unsigned k = 0; k < 8; ++k)
            if (kindInRows(k))
                record.lastSectionValues[k] = jsonUInt(jsonMember(row, kCountColumns[k]));
        const uint64_t end = static_cast<uint64_t>(jsonInt64(jsonMember(row, "EndTime")));
        // With automatic clearing the area's own setting decides. Without it a section lasts one
        // day, so the row is current if its EndTime falls within today, from d up to but not
        // including d + 86400.
        const bool current = m_autoClear ? checkSectionTime(end, record.clearSetting, now)
                                         : (d <= end && end < d + 86400);
        if (current) {
            for (unsigned k = 0; k < 8; ++k)
                record.counts[k][AreaCountRecord::section] = record.lastSectionValues[k];
        } else if (!SpecialConfigTool::instance()->isEmmcDying()) {
            Json::Value key(Json::objectValue);
            key["Id"] = record.sectionRowId;
            // The section counts are still 0 here, so this writes zeros over the expired ones. If
            // the update fails, lastSectionValues keeps the old numbers, and the next
            // updateAreaRows sees a difference and tries again.
            Json::Value values = sectionValues(record);
            // The new stamp makes the row current, so a later load takes over what was counted
            // since.
            values["EndTime"] = static_cast<Json::UInt64>(seconds(now));
            if (!hourDb()->update(key, values))
                APP_WARN(
                    "appwarn CVideoStatServer::loadAreaSection() upate timesection db failed\n");
            else
                for (unsigned k = 0; k < 8; ++k) record.lastSectionValues[k] = 0;
        }
    } else {
        if (SpecialConfigTool::instance()->isEmmcDying()) {
            APP_WARN("Emmc Is Dying\n");
            return false;
        }
        if (CheckFreeSpace(0)) {
            Json::Value newRow = hourValues(record, true);
            // Here the "Total" columns are set to 0 as well, unlike in insertHour; only the two
            // identifying columns keep their values.
            for (const auto& name : newRow.getMemberNames())
                if (name != "AreaID" && name != "PlanID") newRow[name] = 0;
            newRow["UTC"] = 0;
            newRow["Channel"] = m_channel;
            newRow["BeginTime"] = 0;
            newRow["EndTime"] = static_cast<Json::UInt64>(seconds(now));
            newRow["RuleName"] = "";
            Json::Value out;
            if (!hourDb()->insert(newRow, out)) {
                APP_WARN(
                    "appwarn CVideoStatServer::refreshDBRecord() insert timesection record to db "
                    "failed\n");
                return false;
            }
            record.sectionRowId = jsonUInt(jsonMember(out, "Id"));
        }
    }
    sendAreaSummary(record, seconds(now));
    return true;
}

// Leaves out plan, area and totals: these values are only used to update a row that is already
// found by its Id.
Json::Value CVideoStatServer::sectionValues(const AreaCountRecord& record) const {
    Json::Value v(Json::objectValue);
    for (unsigned k = 0; k < 8; ++k) {
        if (!kindInRows(k)) continue;
        v[kCountColumns[k]] = record.counts[k][AreaCountRecord::section];
    }
    return v;
}

// Registers an area once in the map of a storage mode; a repeated call leaves the running counters
// alone. The lock is held through the database load, so the periodic update never meets a
// half-loaded area.
void CVideoStatServer::registerPeriodStat(uint32_t plan, uint32_t area, AreaMap& map,
                                          std::mutex& lock, int dataType,
                                          Database::IDatabaseHelper* db) {
    std::lock_guard<std::mutex> guard(lock);
    auto& areas = map[plan];
    if (areas.count(area) != 0) return;
    AreaCountRecord record = newAreaRecord(plan, area);
    loadStatByType(plan, area, record, dataType, db);
    areas.emplace(area, record);
}

// Opens the row of a new period. Data type 0 is one minute and 1 is five minutes, and the same
// number is the index of the period in counts.
void CVideoStatServer::insertDBHelpByType(AreaCountRecord& record, uint64_t periodStart,
                                          int dataType, Database::IDatabaseHelper* db) {
    // While the id is 0, updateStatDataByType writes nothing for this area; the next period tries
    // an insert again.
    record.periodRowId = 0;
    if (db == nullptr || SpecialConfigTool::instance()->isEmmcDying() || !CheckFreeSpace(0)) return;
    Json::Value row = countValues(record, static_cast<unsigned>(dataType), false);
    for (const auto& name : row.getMemberNames())
        if (name != "AreaID" && name != "PlanID") row[name] = 0;
    row["UTC"] = 0;
    row["Channel"] = m_channel;
    row["BeginTime"] = static_cast<Json::UInt64>(periodStart);
    // The end is the last second of the period: a start of 1200 gives 1259 for a minute and 1499
    // for five minutes.
    row["EndTime"] = static_cast<Json::UInt64>(periodStart + (dataType == 0 ? 59 : 299));
    row["RuleName"] = "";
    Json::Value out;
    if (!db->insert(row, out))
        APP_WARN("appwarn [%s] insert to db failed. dataType:%d\n", "insertDBHelpByType", dataType);
    record.periodRowId = jsonUInt(jsonMember(out, "Id"));
}

namespace {

// The start of the period that holds t: the minute, or the five minutes.
Infra::CTime periodStartOf(const Infra::CTime& t, int dataType) {
    // 10:13:42 becomes 10:13:00 for one minute and, as 13 - 13 % 5 = 10, 10:10:00 for five.
    return Infra::CTime(t.year, t.month, t.day, t.hour,
                        dataType == 0 ? t.minute : t.minute - t.minute % 5, 0);
}

bool isSamePeriod(int dataType, const AreaCountRecord& record, const Infra::CTime& now) {
    const Infra::CTime& p = record.periodStart;
    // Date and hour are compared too, otherwise the same minute of a later hour would pass as the
    // same period.
    if (p.year != now.year || p.month != now.month || p.day != now.day || p.hour != now.hour)
        return false;
    // Minutes 13 and 14 both give 2 and share a period; 15 gives 3 and starts the next.
    return dataType == 0 ? p.minute == now.minute : p.minute / 5 == now.minute / 5;
}

// Whether some kind's count of the period differs from what its row was last given.
bool isPeriodChanged(const AreaCountRecord& record, unsigned period) {
    for (unsigned k = 0; k < 8; ++k)
        if (record.counts[k][period] != record.lastPeriodValues[k]) return true;
    return false;
}

// Whether some kind's time-section count differs from what its row was last given.
bool isSectionChanged(const AreaCountRecord& record) {
    for (unsigned k = 0; k < 8; ++k)
        if (record.counts[k][AreaCountRecord::section] != record.lastSectionValues[k]) return true;
    return false;
}

}  // namespace

// Picks up the row of the running period after a restart, or opens a new one if there is none.
// Without a database the record is left unchanged.
void CVideoStatServer::loadStatByType(uint32_t plan, uint32_t area, AreaCountRecord& record,
                                      int dataType, Database::IDatabaseHelper* db) {
    APP_DEBUG("appdebug2 [%s] dataType:%d enter\n", "loadStatByType", dataType);
    if (db == nullptr) {
        APP_WARN("appwarn [%s]pDBHelper is nullptr! dataType:%d \n", "loadStatByType", dataType);
        return;
    }
    record.periodStart = periodStartOf(Infra::CTime::getCurrentTime(), dataType);
    const uint64_t start = seconds(record.periodStart);
    Json::Value cond = areaCondition(plan, area);
    cond["BeginTime"] = static_cast<Json::UInt64>(start);
    Json::Value row;
    bool failed = false;
    if (!queryOne(*db, cond, row, failed)) {
        insertDBHelpByType(record, start, dataType, db);
        return;
    }
    record.periodRowId = jsonUInt(jsonMember(row, "Id"));
    for (unsigned k = 0; k < 8; ++k) {
        if (!kindInRows(k)) continue;  // the columns its switches give the table
        record.counts[k][dataType] = jsonUInt(jsonMember(row, kCountColumns[k]));
        // Remembered as already written, so the row is not updated again until a count changes.
        record.lastPeriodValues[k] = record.counts[k][dataType];
    }
}

// For each area the old row is written first, and only then are the counters reset and a new row
// opened. The result tells whether at least one area began a new period.
bool CVideoStatServer::updateStatDataByType(const Infra::CTime& now, int dataType, AreaMap& map,
                                            std::mutex& lock, Database::IDatabaseHelper* db) {
    if (db == nullptr) {
        APP_WARN("appwarn pDBHelper is nullptr !!! \n");
        return false;
    }
    std::lock_guard<std::mutex> guard(lock);
    bool started = false;
    for (auto& plan : map)
        for (auto& entry : plan.second) {
            AreaCountRecord& r = entry.second;
            // Rows are written only on a change. An id of 0 means there is no row to update, but
            // the area still moves on to the next period below.
            if (isPeriodChanged(r, static_cast<unsigned>(dataType)) && r.periodRowId != 0) {
                if (SpecialConfigTool::instance()->isEmmcDying()) {
                    APP_WARN("Emmc Is Dying\n");
                    return started;
                }
                Json::Value key(Json::objectValue);
                key["Id"] = r.periodRowId;
                if (!db->update(key, countValues(r, static_cast<unsigned>(dataType), false))) {
                    APP_WARN("appwarn [%s] upate dataType:%d db failed\n", "updateStatDataByType",
                             dataType);
                    // Leaving here keeps the area's counts, its remembered values and its period
                    // start, so the next update tries the same row again before closing the
                    // period. Areas further on in the map also wait until then.
                    return started;
                }
                // What the row holds now: the counters of this period.
                for (unsigned k = 0; k < 8; ++k) r.lastPeriodValues[k] = r.counts[k][dataType];
            }
            if (!isSamePeriod(dataType, r, now)) {
                const Infra::CTime next = periodStartOf(now, dataType);
                for (unsigned k = 0; k < 8; ++k) {
                    // Both sets go to 0 together; otherwise the fresh period would look changed at
                    // once.
                    r.counts[k][dataType] = 0;
                    r.lastPeriodValues[k] = 0;
                }
                insertDBHelpByType(r, seconds(next), dataType, db);
                r.periodStart = next;
                started = true;
            }
        }
    return started;
}

// Storage mode 1 keeps five-minute rows, 2 keeps one-minute rows, and 0 has only the hour rows.
// The hour rows are updated in every mode, but each mode sends its reports on the change of its
// own period.
void CVideoStatServer::onNumStatTimerProc(const Infra::CTime& now) {
    bool periodStarted = false;
    if (m_storageMode == 1)
        periodStarted =
            updateStatDataByType(now, 1, m_fiveMinAreas, m_fiveMinMutex, fiveMinDb().get());
    else if (m_storageMode == 2)
        periodStarted =
            updateStatDataByType(now, 0, m_oneMinAreas, m_oneMinMutex, oneMinDb().get());
    // Scheduled reports read the per-period rows: they are due once a period has been closed.
    if (periodStarted) sendStatisticsInfo(now);
    if (!hourDb()) {
        APP_WARN("appwarn CVideoStatServer hasnot init !!! \n");
        return;
    }
    const bool anyHourChanged = updateAreaRows(now);
    // Scheduled reports read the hour rows: they are due once an hour has been closed.
    if (m_storageMode == 0 && anyHourChanged) sendStatisticsInfo(now);
    // What the databases still buffer is written once per update.
    flushDatabases();
}

// Handles each area in a fixed order: write the hour row, change the hour, clear the section,
// write the section row. It holds m_areaMutex, which sendAreaSummary needs and releases for a
// moment during each push.
bool CVideoStatServer::updateAreaRows(const Infra::CTime& now) {
    std::lock_guard<std::mutex> guard(m_areaMutex);
    bool anyHourChanged = false;
    for (auto& plan : m_areas)
        for (auto& entry : plan.second) {
            AreaCountRecord& r = entry.second;
            bool hourWritten = false;
            // A row that could not be written (id 0) matches nothing; the counts still count as
            // written, so the summaries go out as for any other area.
            if (isPeriodChanged(r, AreaCountRecord::hour)) {
                if (SpecialConfigTool::instance()->isEmmcDying()) {
                    APP_WARN("Emmc Is Dying\n");
                    return false;
                }
                Json::Value key(Json::objectValue);
                key["Id"] = r.periodRowId;
                if (!hourDb()->update(key, hourValues(r, true))) {
                    APP_WARN("appwarn CVideoStatServer::onTimer() upate db failed\n");
                    // The remembered values are not touched on failure, so the next update finds
                    // the same difference and repeats the write.
                    return false;
                }
                for (unsigned k = 0; k < 8; ++k)
                    r.lastPeriodValues[k] = r.counts[k][AreaCountRecord::hour];
                hourWritten = true;
            }
            // sectionDue asks for a push even if the section count did not change; stampEnd asks
            // for a new EndTime in the section row.
            bool sectionDue = false, stampEnd = false;
            const Infra::CTime& p = r.periodStart;
            if (p.year != now.year || p.month != now.month || p.day != now.day ||
                p.hour != now.hour) {
                const bool dayChange =
                    p.year != now.year || p.month != now.month || p.day != now.day;
                // Without automatic clearing a section is one day long, so the change of day
                // starts a new one and its row needs a new EndTime. Otherwise checkClearTime
                // decides.
                stampEnd = dayChange && !m_autoClear;
                sectionDue = true;
                // The closed hour's counts go to the subscribers, stamped with its last second.
                if (hourWritten) {
                    APP_DEBUG("appdebug3 [%s]hour change.send.\n", "onNumStatTimerProc");
                    // Must come before the reset below, which wipes the counts of the closed hour.
                    sendAreaSummary(r,
                                    seconds(Infra::CTime(p.year, p.month, p.day, p.hour, 59, 59)));
                }
                // The hour count is reset at every change of hour, today's only with the day. The
                // totals run on, so the new row can carry them.
                for (unsigned k = 0; k < 8; ++k) {
                    r.counts[k][AreaCountRecord::hour] = 0;
                    r.lastPeriodValues[k] = 0;
                    if (dayChange) {
                        r.counts[k][AreaCountRecord::today] = 0;
                        if (!m_autoClear) r.counts[k][AreaCountRecord::section] = 0;
                    }
                }
                // Replaces periodRowId, so the old hour must have been written by now. From 14:59
                // to 15:00 this opens the row that begins at 15:00.
                insertHour(r, seconds(Infra::CTime(now.year, now.month, now.day, now.hour, 0, 0)));
                r.periodStart = Infra::CTime(now.year, now.month, now.day, now.hour, 0, 0);
                anyHourChanged = true;
            }
            // The section clear moment of the area's setting (automatic clearing only).
            if (m_autoClear && checkClearTime(r.lastRefresh, now, r.clearSetting)) {
                if (hourWritten) {
                    APP_DEBUG("appdebug3 [%s]osd change.send.\n", "onNumStatTimerProc");
                    // Subscribers get the final section counts before they are set to 0.
                    sendAreaSummary(r, seconds(now));
                }
                for (unsigned k = 0; k < 8; ++k) r.counts[k][AreaCountRecord::section] = 0;
                sectionDue = true;
            }
            if (isSectionChanged(r)) {
                if (SpecialConfigTool::instance()->isEmmcDying()) {
                    APP_WARN("Emmc Is Dying\n");
                    return false;
                }
                Json::Value key(Json::objectValue);
                key["Id"] = r.sectionRowId;
                Json::Value values = sectionValues(r);
                // loadAreaSection judges by EndTime whether the section is still running. With
                // automatic clearing every write renews it; without, only a change of day does.
                if (stampEnd || m_autoClear)
                    values["EndTime"] = static_cast<Json::UInt64>(seconds(now));
                if (!hourDb()->update(key, values)) {
                    APP_WARN(
                        "appwarn CVideoStatServer::onNumStatTimerProc() upate timesection db "
                        "failed\n");
                    return false;
                }
                // Remembered only after a successful write; after a failure the section row is
                // tried again at the next update.
                for (unsigned k = 0; k < 8; ++k)
                    r.lastSectionValues[k] = r.counts[k][AreaCountRecord::section];
                sendAreaSummary(r, seconds(now));
            } else if (sectionDue) {
                // Covers a change of hour or a clearing that left the section count as it was. An
                // area with neither a changed count nor such an event gets no push here.
                sendAreaSummary(r, seconds(now));
            }
        }
    return anyHourChanged;
}

}  // namespace Intelli
}  // namespace Zorvan
