/*
 * Turns the per-packet counts of vehicle rules into live notifications, five-minute peaks and
 * hourly rows, and answers requests for the count in a freely drawn region. Packets enter through
 * processRealTimeData, which notifies listeners and keeps the highest count per rule in m_rows;
 * onTimer empties that map into a summary and the five-minute table, then rolls the stored rows up
 * into the hour table. Configuration callbacks start or stop the timer and delete the rows of
 * removed rules or channels. m_dataMutex guards the pending rows and m_configMutex the last seen
 * rule configuration, against which the next one is compared.
 */
#include "app/business/vehiclesDistri/VehiclesDistriManager.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "app/analyser/Analyser.h"
#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/analyser/FrameworkLog.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/statistics/StatPeriods.h"
#include "app/business/vehiclesDistri/VehiclesDistriCount.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/SizeFilter.h"
#include "app/framework/IntelliRule.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/LastError.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char* const kService = "vehiclesDistribution";
const char* const kMethod = "getRealTimeVehiclesInfoByRegion";
const char* const kScene = "VehiclesDistri";
const StatTimerTexts kTimerTexts{"not support vehicles localdatastore\n", "StartTimer \n",
                                 "StopTimer \n", Infra::logLevelDebug};
// Bounds of the request's region: points on the 8192 grid, at most this many.
const unsigned kMaxRegionPoints = 256;

// Gives seconds shifted by the local time zone: at 04:00 UTC in a zone eight hours ahead,
// tm_gmtoff is 28800 and the result reads as 12:00.
std::time_t systemClock() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return now + local.tm_gmtoff;  // local wall-clock seconds, counted as if they were UTC
}

// The clock value already contains the zone offset, so it is split with gmtime_r; localtime_r
// would add the offset a second time.
std::tm calendar(std::time_t local) {
    std::tm t{};
    gmtime_r(&local, &t);
    return t;
}

// Gives the number kept in the RuleType column; notifyStatSummary turns it back into text, so both
// places must agree on 1 and 2.
int ruleTypeCode(const Json::Value& rule) {
    const std::string type = jsonText(jsonMember(rule, "Type"));
    if (type == "CongestionDetection") return 1;
    if (type == "VehicleLimitDetection") return 2;
    return 0;
}

}  // namespace

// Performs no operation: it sets an error code as the last error and returns 0.
int IVehiclesDistribution::reservedOperation() {
    Infra::setLastError(0x10030010);
    return 0;
}

namespace {

class CVehiclesDistriManagerFactory
    : public Component::TLocalFactory<IVehiclesDistribution::IFactory> {
public:
    // Hands out the shared manager and not a new object, so whoever calls create must not delete
    // the result.
    IVehiclesDistribution* create() override { return CVehiclesDistriManager::instance(); }
};

}  // namespace

void registerVehiclesDistriManagerFactory() {
    // The static local makes repeated calls harmless: the factory is created on the first one
    // only.
    static CVehiclesDistriManagerFactory* factory =
        new CVehiclesDistriManagerFactory;  // process lifetime
    (void)factory;
}

// Created on first use and kept from then on. The null clock makes the constructor choose
// systemClock; the lock keeps two first callers from building two managers, which would both
// attach to the configuration.
CVehiclesDistriManager* CVehiclesDistriManager::instance() {
    static std::mutex mutex;
    static CVehiclesDistriManager* object = nullptr;
    std::lock_guard<std::mutex> guard(mutex);
    if (object == nullptr)
        object = new CVehiclesDistriManager(CVehiclesDistriDBOpt::instance(), nullptr);
    return object;
}

// Takes the current configuration, subscribes to changes and offers the region query as a remote
// method. Tables and clock are passed in, so an instance can run on another directory or with a
// controlled time. The tables are not owned and may be null, in which case nothing is stored.
CVehiclesDistriManager::CVehiclesDistriManager(CVehiclesDistriDBOpt* tables, Clock clock)
    : m_timer("NoNamed"),
      m_ruleConfig(Json::nullValue),
      m_tables(tables),
      m_clock(clock ? std::move(clock) : Clock(&systemClock)) {
    m_cfgMgrPtr = AppIntelli::getExtConfigMgr();
    if (!m_cfgMgrPtr) {
        APP_WARN("m_cfgMgrPtr is NULL, CVehiclesDistriManager construct return\n");
        return;
    }
    std::shared_ptr<Json::Value> rules =
        AppIntelli::getCurrentConfig(m_cfgMgrPtr, "VideoAnalyseRule");
    // This copy is the baseline for the first change callback. Left null, it would give that
    // callback no old rules to compare, and the rows of rules removed by that change would stay in
    // the tables.
    if (rules) m_ruleConfig = *rules;
    m_cfgMgrPtr->attach(
        "VideoAnalyseRule",
        AppIntelli::IExtConfigMgr::Proc(&CVehiclesDistriManager::onConfigVideoAnalyseRule, this),
        this);
    std::shared_ptr<Json::Value> global =
        AppIntelli::getCurrentConfig(m_cfgMgrPtr, "VideoAnalyseGlobal");
    // Attaching is for later changes, so the present state is evaluated here to start the timer if
    // some channel already uses this scene.
    if (global && needStart(*global)) startTimer();
    m_cfgMgrPtr->attach(
        "VideoAnalyseGlobal",
        AppIntelli::IExtConfigMgr::Proc(&CVehiclesDistriManager::onConfigVideoAnalyseGlobal, this),
        this);

    m_relay = Component::getComponentInstance<AppIntelli::IRPCServerRelay>(
        Component::ClassID::local, Component::ServerInfo::none);
    // The handler captures this, so the destructor has to remove it before the object goes away.
    if (m_relay)
        m_relay->setFunctionProc(
            kService, kMethod,
            [this](int, const std::string&, const std::string&, const Json::Value& request,
                   const BPTool::CBinaryData&, Json::Value& reply,
                   BPTool::CBinaryData&) { return getVehiclesRegionInfo(request, reply); });
}

// Undoes the constructor's registrations. The configuration callbacks go first, since a late
// change of the global configuration could start the timer again after it was stopped.
CVehiclesDistriManager::~CVehiclesDistriManager() {
    if (m_cfgMgrPtr) {
        m_cfgMgrPtr->detach("VideoAnalyseRule",
                            AppIntelli::IExtConfigMgr::Proc(
                                &CVehiclesDistriManager::onConfigVideoAnalyseRule, this),
                            this);
        m_cfgMgrPtr->detach("VideoAnalyseGlobal",
                            AppIntelli::IExtConfigMgr::Proc(
                                &CVehiclesDistriManager::onConfigVideoAnalyseGlobal, this),
                            this);
    }
    if (m_relay) m_relay->removeFunctionProc(kService, kMethod);
    // Waits for a running onTimer to end, because that method uses members that are about to be
    // destroyed.
    m_timer.StopAndWait();
}

Infra::CVersion CVehiclesDistriManager::getVersion() {
    return Infra::CVersion("", 1, 0, 0, "", "");
}

// Guards the per-channel listener arrays: valid indexes run from 0 to vehiclesDistriChannels - 1.
bool CVehiclesDistriManager::validChannel(int channel) {
    if (channel >= 0 && channel < vehiclesDistriChannels) return true;
    APP_WARN("channel is invailed\n");
    return false;
}

namespace {

// Maps the list's result to success: above 0 is attached, below 0 is logged as a duplicate, and 0
// is also a failure but without that message.
template <class List, class Proc>
bool attachTo(List& list, const Proc& proc) {
    const int n = list.attach(proc);
    if (n < 0) {
        APP_WARN(" proc is already attached\n");
        return false;
    }
    return n > 0;
}

// Unlike attachTo, 0 counts as success here; only a negative result means that the listener was
// not in the list.
template <class List, class Proc>
bool detachFrom(List& list, const Proc& proc) {
    const int n = list.detach(proc);
    if (n < 0) {
        APP_WARN("proc is not attached\n");
        return false;
    }
    return true;
}

}  // namespace

bool CVehiclesDistriManager::attachRealTimeProc(int channel, const RealTimeProc& proc) {
    return validChannel(channel) && attachTo(m_realTime[channel], proc);
}

bool CVehiclesDistriManager::detachRealTimeProc(int channel, const RealTimeProc& proc) {
    return validChannel(channel) && detachFrom(m_realTime[channel], proc);
}

bool CVehiclesDistriManager::attachSummaryProc(int channel, const SummaryProc& proc) {
    return validChannel(channel) && attachTo(m_summary[channel], proc);
}

bool CVehiclesDistriManager::detachSummaryProc(int channel, const SummaryProc& proc) {
    return validChannel(channel) && detachFrom(m_summary[channel], proc);
}

// ---- real-time data ---------------------------------------------------------------------------

void CVehiclesDistriManager::processRealTimeData(int channel,
                                                 const std::map<uint16_t, IIntelliRule*>& rules,
                                                 const VideoAnalysePacket* packet) {
    // One document is built per packet, with an entry for each object, even when its counts or its
    // rule can't be found. Only objects with a known rule go on to the period statistics.
    Json::Value doc(Json::objectValue);
    doc["Channel"] = channel;
    Json::Value& list = doc["VehiclesData"] = Json::Value(Json::arrayValue);
    // The rule-result list is the service's one object per rule region (its id the rule id, its
    // kind the rule type, its block the counts); events come only while a rule alarms, so the
    // period's counts are read from every packet's objects.
    const uint32_t n = packet != nullptr && packet->objects != nullptr ? packet->objectNum : 0;
    for (uint32_t i = 0; i < n; ++i) {
        const VideoAnalyseObject& e = packet->objects[i];
        const uint32_t ruleId = e.id;
        // The row starts zeroed, so PresetId stays 0 and the name is already terminated before
        // anything is copied into it.
        VehiclesDistriInfo row{};
        row.Channel = channel;
        Json::Value& item = list.append(Json::Value(Json::objectValue));
        item["PtzPresetId"] = 0;
        item["RuleId"] = static_cast<Json::UInt>(ruleId);
        item["RuleType"] = static_cast<int>(e.kind);
        VehicleCount count;
        // Without a readable count the entry has no "VehiclesNum" member, so listeners can tell an
        // unknown count from a count of 0.
        if (e.attr != nullptr && readVehicleCount(packet, ruleId, count)) {
            item["VehiclesNum"] = count.vehicles;
            // Kind 197 is congestionRuleType; a vehicle limit entry goes out without a queue
            // length.
            if (e.kind == 197) item["QueueLen"] = count.queue;
            row.VehiclesNum = static_cast<int32_t>(count.vehicles);
            const std::time_t now = m_clock();
            // Cuts the time to the full minute: 1000 becomes 1000 - 40 = 960. onTimer replaces
            // this value when the period is closed.
            row.UTC = static_cast<int64_t>(now - now % 60);
        }
        // The map has 16-bit keys, so larger ids are kept out before the cast; 65537 would
        // otherwise become 1 and pick up the name and region of another rule.
        auto found = ruleId <= 0xFFFF ? rules.find(static_cast<uint16_t>(ruleId)) : rules.end();
        if (found == rules.end() || found->second == nullptr) {
            APP_WARN("can't find the IntelliRule.\n");
            continue;
        }
        const Json::Value& config = found->second->getConfig();
        item["Region"] = jsonMember(jsonMember(config, "Config"), "DetectRegion");
        const Json::Value& name = jsonMember(config, "Name");
        if (name.isString()) {
            const char* begin = nullptr;
            const char* end = nullptr;
            name.getString(&begin, &end);
            // At most 135 bytes are copied into the 136-byte field, so the last byte stays 0 and
            // the name is terminated even when it is cut.
            const size_t len =
                std::min<size_t>(static_cast<size_t>(end - begin), sizeof(row.RuleName) - 1);
            std::memcpy(row.RuleName, begin, len);
        }
        row.RuleId = static_cast<int32_t>(ruleId);
        row.RuleType = ruleTypeCode(config);
        accumulate(row);
    }
    // The channel comes from the caller and has not been range-checked before, so it is tested
    // before indexing. Listeners are called even when the list is empty, and outside m_dataMutex.
    if (channel >= 0 && channel < vehiclesDistriChannels) m_realTime[channel](channel, doc);
}

// Keeps the peak of the period, not the sum or the latest value: counts of 3, 7 and 5 leave 7.
// Name and type stay as the first packet of the period gave them.
void CVehiclesDistriManager::accumulate(const VehiclesDistriInfo& row) {
    std::lock_guard<std::mutex> guard(m_dataMutex);
    // A rule already seen this period costs no allocation: only a new key makes a node.
    const Key key(row.Channel, row.PresetId, row.RuleId);
    auto found = m_rows.find(key);
    if (found == m_rows.end())
        m_rows.emplace(key, row);
    else if (row.VehiclesNum > found->second.VehiclesNum)
        found->second.VehiclesNum = row.VehiclesNum;
}

// Number of rules with a count waiting for the next five-minute save.
size_t CVehiclesDistriManager::pendingRows() {
    std::lock_guard<std::mutex> guard(m_dataMutex);
    return m_rows.size();
}

// ---- the timer ----------------------------------------------------------------------------------

void CVehiclesDistriManager::onTimer(unsigned long) {
    // The clock is read once, so the period decision and the time stamp of the saved rows rest on
    // the same moment.
    const std::time_t now = m_clock();
    const std::tm t = calendar(now);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &t);
    APP_DEBUG("CVehiclesDistriManager onTimer buf=%s\n", text);

    // The period object decides from the calendar time which saves are due; on the other ticks
    // nothing more happens.
    const CStatPeriods::Due due = m_periods.due(t);
    if (due.fiveMinute) {
        // The rows are moved out under the lock, while listeners and database writes come after
        // it. Packet handling therefore does not wait for storage, and counts arriving meanwhile
        // open the next period.
        std::vector<VehiclesDistriInfo> rows;
        {
            std::lock_guard<std::mutex> guard(m_dataMutex);
            rows.reserve(m_rows.size());
            for (auto& entry : m_rows) {
                // All rows of a period get the same stamp, whatever minute their first packet came
                // in.
                entry.second.UTC = static_cast<int64_t>(now);
                rows.push_back(entry.second);
            }
            m_rows.clear();
        }
        APP_INFO("savefiveMinuteData size=%zu\n", rows.size());
        notifyStatSummary(rows);
        insert5MVehicles(rows);
    }

    // The hour step comes after the five-minute step on purpose: it reads the five-minute table,
    // and when both are due at once the rows just written must already be there.
    if (due.hour) {
        APP_INFO("saveOneHourData 111\n");
        saveOneHourData();
    }
}

void CVehiclesDistriManager::notifyStatSummary(const std::vector<VehiclesDistriInfo>& rows) {
    // Rows come in map order: grouped by channel, ascending.
    size_t i = 0;
    // Each pass of the outer loop handles one channel and sends one document. Rows for channels 0,
    // 0 and 1 give two documents, with RuleNum 2 and 1. The inner loop takes at least one row, so
    // the outer loop ends; an empty list sends nothing.
    while (i < rows.size()) {
        const int channel = rows[i].Channel;
        Json::Value doc(Json::objectValue);
        doc["Type"] = 2;
        Json::Value& summary = doc["VideoStatSummary"];
        summary["Channel"] = channel;
        summary["PresetId"] = 0;
        Json::Value& list = summary["VehiclesData"] = Json::Value(Json::arrayValue);
        int64_t utc = 0;
        for (; i < rows.size() && rows[i].Channel == channel; ++i) {
            Json::Value& item = list.append(Json::Value(Json::objectValue));
            item["RuleName"] = rows[i].RuleName;
            item["VehiclesNum"] = rows[i].VehiclesNum;
            item["RuleId"] = rows[i].RuleId;
            // A row of type 0 gets no "RuleType" member at all.
            if (rows[i].RuleType == 1) item["RuleType"] = "CongestionDetection";
            if (rows[i].RuleType == 2) item["RuleType"] = "VehicleLimitDetection";
            utc = rows[i].UTC;
        }
        summary["RuleNum"] = static_cast<Json::UInt>(list.size());
        summary["UTC"] = static_cast<Json::UInt64>(utc);
        APP_DEBUG("notifyStatSummary data=%s\n", jsonStyled(doc).c_str());
        // Rows can carry a channel that was never range-checked, so the index is tested here as
        // well.
        if (channel >= 0 && channel < vehiclesDistriChannels) m_summary[channel](doc);
    }
}

void CVehiclesDistriManager::insert5MVehicles(const std::vector<VehiclesDistriInfo>& rows) {
    if (m_tables == nullptr) {
        APP_INFO("DBopt is null\n");
        return;
    }
    int64_t rowId = 0;
    // A row that fails is logged and the remaining ones are still tried; one failure does not cost
    // the whole period.
    for (const VehiclesDistriInfo& row : rows)
        if (!m_tables->insert5M(row, rowId)) APP_INFO("insert5MVehicles failed\n");
    APP_INFO("insert5M success nRowId=%lld\n", static_cast<long long>(rowId));
}

void CVehiclesDistriManager::saveOneHourData() {
    if (m_tables == nullptr) {
        APP_INFO("DBopt is null\n");
        return;
    }
    std::time_t now = m_clock();
    // The window end is cut to the full minute, so a timer firing at 10:00:03 still asks for the
    // hour up to 10:00:00.
    const unsigned long long top = static_cast<unsigned long long>(now - now % 60);
    VehiclesDistriRequest request{};
    std::snprintf(request.tableName, sizeof(request.tableName), "VehiclesDistriInfo");
    hourCondition(top, request.condition, sizeof(request.condition));
    APP_DEBUG("query1.condStr =%s\n", request.condition);
    int64_t sum = 0;
    // The count comes first, because it sets the size of the buffer for the query with the same
    // condition.
    if (!windowCount(*m_tables, request.condition, sum)) return;
    APP_INFO("query5M sumData=%lld\n", static_cast<long long>(sum));
    // The whole window is read: a fixed cap dropped the rows of every rule past the first few.
    const int count = static_cast<int>(std::min<int64_t>(sum, std::numeric_limits<int>::max()));
    // The rows are zero-initialised, which matters because query leaves unreadable fields
    // untouched. With a sum of 0 the vector is empty and query5M returns 0.
    std::vector<VehiclesDistriInfo> rows(static_cast<size_t>(count));
    // Only the first read elements are valid and passed on; read can be smaller than count.
    const int read = m_tables->query5M(request, rows.data(), count);
    if (read < 0) {
        APP_ERROR("query5M failed\n");
        return;
    }
    // One hour row per channel and rule, stamped with the time of the roll-up.
    std::vector<VehiclesDistriInfo> hours = hourPeaks(
        rows.data(), read, &VehiclesDistriInfo::RuleName, &VehiclesDistriInfo::VehiclesNum);
    now = m_clock();
    insertHourRows(*m_tables, hours, static_cast<int64_t>(now));
}

// Looks for one channel whose scene names this line, either in "TypeList" or in the single "Type"
// member. Both forms are collected, so {"Type": "VehiclesDistri"} is found just like a list that
// contains the name. A configuration that is no array counts as not using the line.
bool CVehiclesDistriManager::needStart(const Json::Value& global) {
    if (!global.isArray()) return false;
    for (const Json::Value& channel : global) {
        const Json::Value& scene = jsonMember(channel, "Scene");
        std::vector<std::string> types;
        if (!scene.empty())
            for (const Json::Value& type : jsonMember(scene, "TypeList"))
                if (type.isString()) types.push_back(type.asString());
        const Json::Value& type = jsonMember(scene, "Type");
        if (type.isString() && !type.asString().empty()) types.push_back(type.asString());
        for (const std::string& name : types)
            if (name == kScene) {
                APP_INFO("needStart 11\n");
                return true;
            }
    }
    return false;
}

// Tells whether local storage is supported, which one of the two rule kinds is enough to grant.
bool CVehiclesDistriManager::isSupportLocalDataStore() {
    auto supports = [](const Json::Value& entry) {
        const Json::Value& rules = jsonMember(entry, "SupportedRules");
        return jsonBool(
                   jsonMember(jsonMember(rules, "CongestionDetection"), "SupportLocalDataStore")) ||
               jsonBool(
                   jsonMember(jsonMember(rules, "VehicleLimitDetection"), "SupportLocalDataStore"));
    };
    Json::Value multi;
    CAppDefinition::instance()->getValue("VehiclesDistriMult", multi);
    if (multi.isArray()) {
        for (const Json::Value& entry : multi)
            if (!entry.isNull() && jsonHas(entry, "SupportedRules") && supports(entry)) return true;
        // Once "VehiclesDistriMult" is an array it decides alone: if no entry matches, even
        // because the array is empty, the single definition is not consulted.
        return false;
    }
    Json::Value single;
    CAppDefinition::instance()->getValue("VehiclesDistri", single);
    if (single.isNull() || !jsonHas(single, "SupportedRules")) return false;
    return supports(single);
}

bool CVehiclesDistriManager::startTimer() {
    // The support flag is looked up at every start and handed over together with the callback and
    // the log texts.
    return startStatTimer(m_timer, isSupportLocalDataStore(), &CVehiclesDistriManager::onTimer,
                          this, kTimerTexts);
}

void CVehiclesDistriManager::stopTimer() {
    stopStatTimer(m_timer, kTimerTexts);
}

bool CVehiclesDistriManager::isTimerRunning() {
    return m_timer.IsStarted();
}

void CVehiclesDistriManager::onConfigVideoAnalyseGlobal(
    const char*, const std::shared_ptr<Json::Value>& config) {
    // A missing configuration is treated like one without this scene, and stops the timer.
    if (config && needStart(*config))
        startTimer();
    else
        stopTimer();
}

// ---- rule configuration -------------------------------------------------------------------------

void CVehiclesDistriManager::onConfigVideoAnalyseRule(const char*,
                                                      const std::shared_ptr<Json::Value>& config) {
    std::lock_guard<std::recursive_mutex> guard(m_configMutex);
    const Json::Value next = config ? *config : Json::Value(Json::nullValue);
    // The callback can arrive without a real change, and then no comparison or deletion is needed.
    if (next == m_ruleConfig) {
        APP_INFO("config equl\n");
        return;
    }
    APP_DEBUG("onConfigVideoAnalyseRule enter\n");
    if (m_tables == nullptr) {
        APP_INFO("DBopt is null\n");
        return;
    }
    // The array index is the channel number, so the two sizes tell whether channels have gone.
    // Anything that is not an array counts as 0 channels.
    const int n = next.isArray() ? static_cast<int>(next.size()) : 0;
    const int m = m_ruleConfig.isArray() ? static_cast<int>(m_ruleConfig.size()) : 0;
    // Going from some channels to none empties both tables completely and stops the timer, since
    // no rule is left to count for.
    if (n < m && n == 0) {
        APP_INFO("clear all data\n");
        // A result below 1 covers a database that is not open (-1) as well as a table with nothing
        // to delete (0); it is logged and the work goes on.
        if (m_tables->delete5MAll() < 1) APP_ERROR("delete5M failed\n");
        if (m_tables->delete1HAll() < 1) APP_ERROR("delete1H failed\n");
        stopTimer();
        m_ruleConfig = next;
        return;
    }
    if (n < m) {
        // Every channel that is gone loses its rows, not only the first of them.
        for (int channel = n; channel < m; ++channel) {
            // With 4 channels before and 2 now, the loop deletes the rows of channels 2 and 3.
            APP_INFO("delete channel %d data\n", channel);
            if (m_tables->delete5MByChannel(channel) < 1) APP_ERROR("delete5M failed\n");
            if (m_tables->delete1HByChannel(channel) < 1) APP_ERROR("delete1H failed\n");
        }
    } else {
        for (int i = 0; i < n; ++i)
            checkVideoAnalyseRule(jsonElement(m_ruleConfig, static_cast<Json::ArrayIndex>(i)),
                                  next[static_cast<Json::ArrayIndex>(i)], i);
    }
    // The baseline is replaced only after the comparison, which still needs the old rules.
    m_ruleConfig = next;
    APP_DEBUG("onConfigVideoAnalyseRule end\n");
}

// Deletes the stored rows of each rule of this line whose name no longer appears in the channel's
// new rules. Names are the link to the stored rows, so renaming a rule acts like removing it: the
// rows under the old name go. The tables must not be null, which the caller has checked.
void CVehiclesDistriManager::checkVideoAnalyseRule(const Json::Value& oldRules,
                                                   const Json::Value& newRules, int channel) {
    if (!oldRules.isArray()) return;
    for (const Json::Value& rule : oldRules) {
        // Rules of other scenes have no rows in these tables and are skipped.
        if (jsonText(jsonMember(rule, "Class")) != kScene) continue;
        const std::string name = jsonText(jsonMember(rule, "Name"));
        APP_DEBUG("checkVideoAnalyseRule strName=%s oldConfig=%s\n", name.c_str(),
                  jsonStyled(rule).c_str());
        bool kept = false;
        // If the new entry is no array, no old rule counts as kept and the rows of all of them are
        // deleted.
        if (newRules.isArray())
            for (const Json::Value& other : newRules)
                if (jsonText(jsonMember(other, "Name")) == name) kept = true;
        if (kept) continue;
        APP_INFO("delete channel %d strName=%s data\n", channel, name.c_str());
        if (m_tables->delete5MByRule(channel, name.c_str()) < 1)
            APP_ERROR("delete5MVehiclesDistriInfo failed\n");
        if (m_tables->delete1HByRule(channel, name.c_str()) < 1)
            APP_ERROR("delete1HVehiclesDistriInfo failed\n");
    }
}

// ---- requests -----------------------------------------------------------------------------------

bool CVehiclesDistriManager::getVehiclesRegionInfo(const Json::Value& request, Json::Value& reply) {
    // Checks a remote request, converts its region and asks for the count. A refused request
    // returns false before anything is written to the reply.
    APP_INFO("appinfo new getVehiclesRegionInfo param:%s\n", jsonStyled(request).c_str());
    const Json::Value& region = jsonMember(request, "Region");
    const Json::Value& channel = jsonMember(request, "Channel");
    if (!region.isArray() || !channel.isIntegral() || !channel.isInt()) return false;
    // The region comes from outside: a bounded list of [x, y] on the 8192 grid.
    if (region.empty() || region.size() > kMaxRegionPoints) {
        APP_WARN("getVehiclesRegionInfo region of %u points refused\n", region.size());
        return false;
    }
    for (const Json::Value& point : region) {
        const Json::Value& x = jsonElement(point, 0);
        const Json::Value& y = jsonElement(point, 1);
        // The order of the tests matters: the type is checked before asInt, which throws on a
        // value it can't convert. Valid coordinates run from 0 to 8191, so 8192 is refused.
        if (!point.isArray() || point.size() != 2 || !x.isInt() || !y.isInt() || x.asInt() < 0 ||
            x.asInt() > 8191 || y.asInt() < 0 || y.asInt() > 8191) {
            APP_WARN("getVehiclesRegionInfo region point refused\n");
            return false;
        }
    }
    AlgPointArray points{};
    getPolygonPoints(&points, region);
    // The member is set to null first, so after a failed query the reply holds "VehiclesInfo"
    // without a quantity.
    Json::Value& out = reply["VehiclesInfo"] = Json::Value(Json::nullValue);
    const bool ok = getRealTimeVehiclesInfoByRegion(channel.asInt(), points, out);
    // The points are released whether the query succeeded or not; a new return between
    // getPolygonPoints and this line would leak them.
    freePolygonPoints(&points);
    return ok;
}

bool CVehiclesDistriManager::getRealTimeVehiclesInfoByRegion(int channel,
                                                             const AlgPointArray& region,
                                                             Json::Value& out) {
    APP_INFO("appinfo CVehiclesDistriManager::getRealTimeVehiclesInfoByRegion start\n");
    // The analyser comes back locked, so each path that got one has to call leave exactly once
    // before returning.
    CAnalyser* analyser =
        CDevAnalyserResourceMgr::instance()->getRunningAnalyserAndLock(kScene, channel);
    if (analyser == nullptr) {
        APP_WARN("CVehiclesDistriManager::%s failed, check class VehiclesDistri\n", kMethod);
        return false;
    }
    // The state is checked again under the lock, and an analyser that is not running is left
    // without being asked.
    if (!analyser->isRunning()) {
        APP_WARN("pAnalyser->leave\n");
        analyser->leave();
        return false;
    }
    uint64_t words[2] = {0, 0};
    static_assert(sizeof(AlgPointArray) == sizeof(words), "count and points in two words");
    // Only the count and the address of the points are copied, so the caller must keep the points
    // alive until the query has returned.
    std::memcpy(words, &region, sizeof(words));
    int32_t count = 0;
    const bool ok = analyser->getVehiclesNumByTempRegion(words, count);
    // The lock is given up before the result is looked at, so success and failure share this one
    // call.
    analyser->leave();
    if (!ok) return false;
    out["VehicleQuantity"] = count;
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
