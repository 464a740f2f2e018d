// The statistics databases of the video statistics server: the hour database ("intelli.db",
// "PeopleHourStat"), the man-stay database ("manStay.db", "ManNum"), the queue database
// ("queueNum.db", "QueueNum") and, by the storage mode, the per-period database of five-minute
// ("intelli_5Min.db") or one-minute rows ("intelli_1Min.db", both with the hour table's layout),
// the channel rows written at start, and the free-space and flash-wear gates in front of every
// write.
#define KV_SOURCE_NAME "Src/business/videoStatServer/VideoStatServer"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/analyser/FrameworkLog.h"
#include "app/business/videostatserver/CVideoStatServer.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/SpecialConfigTool.h"
#include "app/infra/File.h"
#include "platform/path/CameraPath.h"

namespace Zorvan {
namespace Intelli {

using Database::IDatabaseHelper;
using Database::IQueryHelper;

namespace {

const uint64_t kMinFreeBytes = 65536;
// Rows the per-period tables keep: a year of five-minute rows, or 90 days of one-minute rows, of
// one counting area; the oldest give way first.
const uint32_t kFiveMinuteRows = 365 * 288;
const uint32_t kOneMinuteRows = 90 * 1440;

CVideoStatServer::SpaceProbe& spaceProbe() {
    static CVideoStatServer::SpaceProbe probe;
    return probe;
}

bool fileSystemProbe(const std::string& path, uint64_t& available, uint64_t& total) {
    uint64_t free = 0;
    return Infra::CFile::statFS(kv::cameraPath(path).c_str(), available, total, free);
}

Json::Value columns(const std::vector<const char*>& names) {
    Json::Value list(Json::arrayValue);
    for (const char* name : names) {
        Json::Value& c = list.append(Json::Value(Json::objectValue));
        c["ColumnName"] = name;
        c["ColumnType"] = std::string(name) == "RuleName" ? "varchar(16)" : "integer";
        if (std::string(name) == "Id") {
            c["ColumnConstraints"].append("primary key");
            c["ColumnConstraints"].append("autoincrement");
        }
    }
    return list;
}

// The indexes of the man-stay and queue tables.
std::vector<std::pair<const char*, std::vector<const char*>>> stayIndexes() {
    return {{"START_TIME", {"StartTime"}}, {"HOUR_STAY", {"StartHour", "StayTime"}}};
}

Json::Value orders(const char* field, const char* type) {
    Json::Value list(Json::arrayValue);
    list[0]["Field"] = field;
    list[0]["Type"] = type;
    return list;
}

Json::Value between(uint64_t low, uint64_t high) {
    Json::Value v(Json::arrayValue);
    v.append("<>");
    v.append(static_cast<Json::UInt64>(low));
    v.append(static_cast<Json::UInt64>(high));
    return v;
}

uint64_t hourStart(const Infra::CTime& t) {
    const uint64_t s = Infra::CTime::calendarSeconds(t);
    return s - s % 3600;
}

bool emmcDying() {
    if (!SpecialConfigTool::instance()->isEmmcDying()) return false;
    APP_WARN("Emmc Is Dying\n");
    return true;
}

}  // namespace

void CVideoStatServer::setSpaceProbe(SpaceProbe probe) {
    spaceProbe() = std::move(probe);
}

bool CVideoStatServer::isAreaCameraType() {
    Json::Value single;
    if (CAppDefinition::instance()->getValue("NumberStat", single) && single.isObject()) {
        const Json::Value& type = jsonMember(single, "CameraType");
        return type.isUInt() && (type.asUInt() == 1 || type.asUInt() == 2);
    }
    Json::Value multi;
    CAppDefinition::instance()->getValue("NumberStatMult", multi);
    if (!multi.isArray()) return false;
    for (const Json::Value& entry : multi) {
        const Json::Value& type = jsonMember(entry, "CameraType");
        if (type.isUInt()) return type.asUInt() == 1 || type.asUInt() == 2;
    }
    return false;
}

namespace {

// The people-counting switches are worked out once and kept for the process: -1 until the first
// call, then 0 or 1.
enum { stereoManNumSwitch, manNumSwitch, queueNumSwitch, numberStatSwitch, switchCount };
std::atomic<int> g_switches[switchCount] = {{-1}, {-1}, {-1}, {-1}};

bool cachedSwitch(int which, const std::function<bool()>& workOut) {
    int known = g_switches[which].load();
    if (known < 0) {
        known = workOut() ? 1 : 0;
        g_switches[which].store(known);
    }
    return known == 1;
}

}  // namespace

void CVideoStatServer::forgetPeopleCountingSwitches() {
    for (std::atomic<int>& s : g_switches) s.store(-1);
}

bool CVideoStatServer::isStereoManNumStored() {
    return cachedSwitch(stereoManNumSwitch, [] {
        Json::Value v;
        CAppDefinition::instance()->getValue(
            "StereoNumber.SupportedRules.ManNumDetection.SupportLocalDataStore", v);
        return v.isBool() ? v.asBool() : true;
    });
}

namespace {

// Whether the stays of a rule are stored: the first rule entry of the first channel's
// "SupportedRules" that names the rule with a bool "SupportLocalDataStore" says so.
bool storesStays(const char* rule) {
    Json::Value multi;
    CAppDefinition::instance()->getValue("NumberStatMult", multi);
    if (!multi.isArray()) return true;
    const Json::Value& rules = jsonMember(jsonElement(multi, 0), "SupportedRules");
    for (Json::ArrayIndex i = 0; rules.isArray() && i < rules.size(); ++i) {
        const Json::Value& v = jsonMember(jsonMember(rules[i], rule), "SupportLocalDataStore");
        if (v.isBool()) return v.asBool();
    }
    return true;
}

}  // namespace

bool CVideoStatServer::isManNumStored() {
    return cachedSwitch(manNumSwitch, [] { return storesStays("ManNumDetection"); });
}

bool CVideoStatServer::isQueueNumStored() {
    return cachedSwitch(queueNumSwitch, [] { return storesStays("QueueDetection"); });
}

bool CVideoStatServer::hasNumberStatScene(const Json::Value& v) {
    const Json::Value& scenes = jsonMember(v, "SupportedScene");
    if (scenes.isArray()) {
        for (const Json::Value& s : scenes)
            if (s.isString() && (s.asString() == "NumberStat" || s.asString() == "StereoNumber"))
                return true;
        return false;
    }
    const Json::Value& rules = jsonMember(v, "SupportRules");
    for (Json::ArrayIndex i = 0; rules.isArray() && i < rules.size(); ++i)
        if (rules[i].isString() && rules[i].asString() == "NumberStat") return true;
    return false;
}

bool CVideoStatServer::isNumberStatSupported() {
    return cachedSwitch(numberStatSwitch, [] {
        Json::Value single;
        CAppDefinition::instance()->getValue("VideoAnalyse", single);
        if (jsonBool(jsonMember(single, "Support")) && hasNumberStatScene(single)) return true;
        Json::Value multi;
        CAppDefinition::instance()->getValue("MultiVideoAnalyse", multi);
        for (const Json::Value& entry : jsonMember(multi, "VideoAnalyse"))
            if (jsonBool(jsonMember(entry, "Support")) && hasNumberStatScene(entry)) return true;
        return false;
    });
}

bool CVideoStatServer::openDatabase(
    int which, const std::string& file, const char* table, uint32_t maxItems,
    const Json::Value& cols,
    const std::vector<std::pair<const char*, std::vector<const char*>>>& indexes, int syncPeriod,
    int insertCount) {
    const std::string path = m_directory + file;
    Json::Value cfg(Json::objectValue);
    cfg["MaxItems"] = maxItems;
    cfg["DisableBackup"] = true;
    cfg["BackUpPeriod"] = 30;
    cfg["BackupPath"] = path + ".bak";
    cfg["OverWrite"] = true;
    cfg["Synchronous"] = "FULL";
    cfg["autoRecover"] = 2;
    if (syncPeriod > 0) {
        cfg["SyncPeriod"] = syncPeriod;
        cfg["MaxInsertCount"] = insertCount;
    }
    cfg["DataSchema"]["TableName"] = table;
    cfg["DataSchema"]["Columns"] = cols;
    for (const auto& index : indexes) {
        Json::Value& i = cfg["DataSchema"]["Indexs"].append(Json::Value(Json::objectValue));
        i["IndexName"] = index.first;
        for (const char* field : index.second) i["IndexField"].append(field);
    }
    const std::filesystem::path split(path);
    return m_databases[which].open(split.parent_path().string(), split.filename().string(), cfg);
}

void CVideoStatServer::createHourDatabase(bool area) {
    std::vector<const char*> hour = {
        "Id",       "UTC",           "Channel",   "BeginTime",      "EndTime",
        "PeopleIn", "PeopleInTotal", "PeopleOut", "PeopleOutTotal", "RuleName"};
    if (area) {
        hour.insert(hour.end(), {"AreaID", "PlanID"});
        if (m_passed) hour.insert(hour.end(), {"PeoplePass", "PeoplePassTotal"});
        if (m_duplicateRemoval)
            hour.insert(hour.end(),
                        {"PeopleInDup", "PeopleInDupTotal", "PeopleOutDup", "PeopleOutDupTotal"});
        if (m_specialFilter)
            hour.insert(hour.end(), {"PeopleInFilter", "PeopleInFilterTotal", "PeopleOutFilter",
                                     "PeopleOutFilterTotal"});
    }
    const std::vector<std::pair<const char*, std::vector<const char*>>> hourIndexes = {
        {"PEOPLEHOURSTAT_ID", {"Id"}}, {"BEGINTIME_ID", {"BeginTime"}}};
    openDatabase(hourDatabase, "/intelli.db", "PeopleHourStat", 9000, columns(hour), hourIndexes, 0,
                 0);
    if (m_storageMode == 1)
        openDatabase(fiveMinuteDatabase, "/intelli_5Min.db", "PeopleHourStat", kFiveMinuteRows,
                     columns(hour), hourIndexes, 0, 0);
    else if (m_storageMode == 2)
        openDatabase(oneMinuteDatabase, "/intelli_1Min.db", "PeopleHourStat", kOneMinuteRows,
                     columns(hour), hourIndexes, 0, 0);
}

void CVideoStatServer::createManStayDatabase(bool area) {
    std::vector<const char*> stay = {"Id", "StartHour", "StartTime", "StayTime", "InstantNum"};
    if (area) {
        stay.insert(stay.end(), {"PlanID", "AreaID"});
        if (m_findByChannel) stay.push_back("Channel");
    }
    std::error_code ec;
    std::filesystem::remove(kv::cameraPath(m_directory + "/bigdata/manNum.db"), ec);
    openDatabase(manStayDatabase, area ? "/manStay.db" : "/bigdata/manStay.db", "ManNum", 3000000,
                 columns(stay), stayIndexes(), static_cast<int>(m_manStaySync),
                 static_cast<int>(m_manStayInsert));
}

void CVideoStatServer::createQueueDatabase() {
    std::vector<const char*> queue = {"Id",         "StartHour", "StartTime", "StayTime",
                                      "InstantNum", "PlanID",    "AreaID"};
    if (m_findByChannel) queue.push_back("Channel");
    openDatabase(queueDatabase, "/queueNum.db", "QueueNum", 2000000, columns(queue), stayIndexes(),
                 static_cast<int>(m_queueSync), static_cast<int>(m_queueInsert));
}

void CVideoStatServer::initDataPath() {
    const bool area = isAreaCameraType();
    createHourDatabase(area);
    m_hourHasArea = area;
    m_manStayHasArea = area;
    m_manStayHasChannel = area && m_findByChannel;
    m_queueHasChannel = m_findByChannel;
    createManStayDatabase(area);
    createQueueDatabase();
    if (!databasesReady() || !periodDatabaseReady()) {
        // Every later write and search checks the handles: the channel keeps counting in memory;
        // nothing opens them later.
        APP_ERROR("apperror CVideoStatServer::initDataPath() database helper create failed\n");
        return;
    }
    bool push = false;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        push = init();
    }
    if (push) pushChannelSummary();
}

void CVideoStatServer::pushChannelSummary() {
    // Outside the state lock: a subscriber may ask the server again.
    Json::Value summary;
    if (getChannelSummary(summary)) m_summary(summary);
}

bool CVideoStatServer::queryOne(IDatabaseHelper& db, const Json::Value& condition, Json::Value& row,
                                bool& failed) {
    Component::TComPtr<IQueryHelper> query;
    failed = !db.query(condition, query) || !query;
    if (failed) return false;
    Json::Value rows;
    if (!query->getNext(rows, 1) || !rows.isArray() || rows.empty()) return false;
    row = rows[0];
    return true;
}

uint64_t CVideoStatServer::countStays(IDatabaseHelper& db, const Json::Value& condition,
                                      bool& failed) {
    Component::TComPtr<IQueryHelper> query;
    failed = !db.query(condition, query) || !query;
    uint64_t count = 0;
    if (!failed && !query->getCount(count)) count = 0;
    return count;
}

bool CVideoStatServer::init() {
    const Infra::CTime now = Infra::CTime::getCurrentTime();
    if (m_hourRow.isNull() && !getHourDBRecord(now, m_hourRow)) {
        APP_WARN("appwarn CVideoStatServer::init() getHourDBRecord return failed!\n ");
        return false;
    }
    if (!m_sectionRow.isNull()) return false;
    if (!getTimeSectionDBRecord(m_sectionRow)) {
        APP_WARN("appwarn CVideoStatServer::init() getTimeSectionDBRecord return failed!\n");
        return false;
    }
    const Infra::CTime end = Infra::CTime::fromCalendarSeconds(
        static_cast<uint64_t>(jsonInt64(m_sectionRow["EndTime"])));
    if (end.year == now.year && end.month == now.month && end.day == now.day) return true;
    if (emmcDying()) return false;
    m_sectionRow["PeopleIn"] = 0;
    m_sectionRow["PeopleOut"] = 0;
    m_sectionRow["EndTime"] = static_cast<Json::UInt64>(Infra::CTime::calendarSeconds(now));
    Json::Value key(Json::objectValue);
    key["Id"] = m_sectionRow["Id"];
    if (hourDb() && !hourDb()->update(key, m_sectionRow)) {
        APP_WARN("appwarn CVideoStatServer::init() zero timesection db failed\n");
        return false;
    }
    return true;
}

bool CVideoStatServer::getHourDBRecord(const Infra::CTime& time, Json::Value& row) {
    const uint64_t h = hourStart(time);
    Json::Value cond(Json::objectValue);
    cond["Channel"] = m_channel;
    cond["BeginTime"] = static_cast<Json::UInt64>(h);
    const int found = findHourRecord(
        cond, row, "appwarn CVideoStatServer::getHourDBRecord() query failed.\n%s\n");
    if (found != 0) return found > 0;
    bool failed = false;
    Json::Value recent(Json::objectValue);
    recent["Channel"] = m_channel;
    recent["Orders"] = orders("BeginTime", "Descent");
    recent["BeginTime"] = between(1, h);
    Json::Value last;
    if (hourDb() && !queryOne(*hourDb().get(), recent, last, failed) && failed) {
        APP_WARN("appwarn CVideoStatServer::getHourDBRecord() query recent record failed.\n%s\n",
                 jsonStyled(recent).c_str());
        return false;
    }
    Json::Value next(Json::objectValue);
    next["UTC"] = 0;
    next["Channel"] = m_channel;
    next["BeginTime"] = static_cast<Json::UInt64>(h);
    next["EndTime"] = static_cast<Json::UInt64>(h + 3599);
    next["PeopleIn"] = 0;
    next["PeopleInTotal"] = jsonUInt(jsonMember(last, "PeopleInTotal"));
    next["PeopleOut"] = 0;
    next["PeopleOutTotal"] = jsonUInt(jsonMember(last, "PeopleOutTotal"));
    next["RuleName"] = "";
    return insertHourRecord(next, row,
                            "appwarn CVideoStatServer::getHourDBRecord() insert to db failed\n");
}

bool CVideoStatServer::getTimeSectionDBRecord(Json::Value& row) {
    Json::Value cond(Json::objectValue);
    cond["Channel"] = m_channel;
    cond["BeginTime"] = 0;
    const int found = findHourRecord(cond, row,
                                     "appwarn CVideoStatServer::getTimeSectionDBRecord() query "
                                     "timesection record failed.\n%s\n");
    if (found != 0) return found > 0;
    Json::Value next(Json::objectValue);
    next["UTC"] = 0;
    next["Channel"] = m_channel;
    next["BeginTime"] = 0;
    next["EndTime"] =
        static_cast<Json::UInt64>(Infra::CTime::calendarSeconds(Infra::CTime::getCurrentTime()));
    for (const char* c : {"PeopleIn", "PeopleInTotal", "PeopleOut", "PeopleOutTotal"}) next[c] = 0;
    next["RuleName"] = "";
    return insertHourRecord(
        next, row,
        "appwarn CVideoStatServer::refreshDBRecord() insert timesection record to db failed\n");
}

bool CVideoStatServer::insertHourRecord(Json::Value& record, Json::Value& row,
                                        const char* failure) {
    if (emmcDying()) return false;
    if (!hourDb() || !CheckFreeSpace(0)) return true;
    Json::Value out;
    if (!hourDb()->insert(record, out)) {
        APP_WARN("%s", failure);
        return false;
    }
    record["Id"] = jsonMember(out, "Id");
    row = record;
    return true;
}

int CVideoStatServer::findHourRecord(const Json::Value& cond, Json::Value& row,
                                     const char* failure) {
    if (!hourDb()) return 0;
    bool failed = false;
    Json::Value found;
    if (queryOne(*hourDb().get(), cond, found, failed)) {
        row = found;
        return 1;
    }
    if (!failed) return 0;
    APP_WARN(failure, jsonStyled(cond).c_str());
    return -1;
}

void CVideoStatServer::flushDatabases() {
    for (auto* db :
         {hourDb().get(), manStayDb().get(), queueDb().get(), fiveMinDb().get(), oneMinDb().get()})
        if (db != nullptr) db->flush();
}

int CVideoStatServer::checkSpace() {
    uint64_t available = 0, total = 0;
    const SpaceProbe& probe = spaceProbe();
    const bool ok = probe ? probe(m_directory, available, total)
                          : fileSystemProbe(m_directory, available, total);
    if (!ok) {
        APP_WARN("appwarn %s statFS failed!", m_directory.c_str());
        return 2;
    }
    if (available > kMinFreeBytes) return 0;
    APP_WARN("appwarn Space Not Enough! userFreeBytes: %lu, totalBytes: %lu\n",
             static_cast<unsigned long>(available), static_cast<unsigned long>(total));
    return 1;
}

bool CVideoStatServer::CheckFreeSpace(int ruleType) {
    std::lock_guard<std::mutex> guard(m_spaceMutex);
    switch (checkSpace()) {
        case 0:
            return true;
        case 1:
            return removeData(ruleType);
        default:
            APP_WARN("appwarn %s:%d CheckFreeSpace space fail\n", __func__, __LINE__);
            return false;
    }
}

bool CVideoStatServer::removeData(int ruleType) {
    Json::Value cond(Json::objectValue);
    // The databases rows may go from, in order: the period rows are the finest and go before the
    // hour rows, which keep the long-term store.
    std::vector<IDatabaseHelper*> candidates;
    if (ruleType == 1 || ruleType == 2) {
        cond["Orders"] = orders("StartTime", "Ascent");
        cond["StartTime"] = between(0, 2147483647);
        candidates.push_back(ruleType == 1 ? manStayDb().get() : queueDb().get());
    } else if (ruleType == 0) {
        cond["Orders"] = orders("BeginTime", "Ascent");
        cond["BeginTime"] = between(1, 2147483647);
        for (IDatabaseHelper* period : {fiveMinDb().get(), oneMinDb().get()})
            if (period != nullptr) candidates.push_back(period);
        candidates.push_back(hourDb().get());
    } else {
        APP_WARN("appwarn %s:%d not support ruleType=%d\n", __func__, __LINE__, ruleType);
        return false;
    }
    if (candidates.back() == nullptr) {
        APP_WARN("appwarn %s:%d tempDBHelper is Null\n", __func__, __LINE__);
        return false;
    }
    IDatabaseHelper* db = nullptr;
    Json::Value rows;
    for (IDatabaseHelper* candidate : candidates) {
        Component::TComPtr<IQueryHelper> query;
        if (!candidate->query(cond, query) || !query) {
            APP_WARN("appwarn CVideoStatServer::CheckFreeSpace() query ManNum record failed.\n%s\n",
                     jsonStyled(cond).c_str());
            // Only a per-period database falls back to the next one.
            if (candidate == candidates.back()) return false;
            continue;
        }
        rows = Json::Value();
        // A database without rows to give (an empty period table) leaves it to the next one.
        if (query->getNext(rows, 24) && rows.isArray() && !rows.empty()) {
            db = candidate;
            break;
        }
    }
    if (db == nullptr) {
        APP_WARN("appwarn %s:%d ManNum get failed\n", __func__, __LINE__);
        return false;
    }
    // A row that cannot be removed ends the batch; the write still goes ahead with the room the
    // rows before it gave.
    for (const Json::Value& row : rows) {
        Json::Value key(Json::objectValue);
        key["Id"] = jsonMember(row, "Id");
        if (!db->remove(key)) {
            APP_WARN("appwarn %s:%d ManNum remove failed\n", __func__, __LINE__);
            break;
        }
    }
    db->flush();
    // Rows taken from a per-period database: the hour database is compacted first, then that one.
    std::vector<IDatabaseHelper*> compacted;
    if (db != candidates.back()) compacted.push_back(candidates.back());
    compacted.push_back(db);
    // The helper has no compaction and answers false: the write still goes ahead once the oldest
    // rows are gone, since their pages are taken again, where stopping it would drop every later
    // write until the file system had room again.
    for (IDatabaseHelper* compact : compacted) {
        if (compact->sqlVacuum())
            APP_DEBUG("appdebug1 %s,%s:%d sqlVacuum success!\n", KV_SOURCE_FILE_NAME, __func__,
                      __LINE__);
        else
            APP_DEBUG("appdebug1 %s,%s:%d sqlVacuum failed!\n", KV_SOURCE_FILE_NAME, __func__,
                      __LINE__);
    }
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
