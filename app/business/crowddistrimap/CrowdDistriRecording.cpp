// The periodic half of the crowd distribution map manager: the one-second timer writes the
// five-minute rows and summaries, rolls the last hour into the hour table, and the rule
// configuration removes the rows of regions and channels that are gone.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "app/analyser/FrameworkLog.h"
#include "app/business/crowddistrimap/CrowdDistriMapManager.h"
#include "app/business/statistics/StatPeriods.h"
#include "app/config/AppDefinition.h"
#include "app/config/ExtConfigAccess.h"
#include "app/config/JsonAccess.h"
#include "app/database/DBConfig.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char* const kScene = "CrowdDistriMap";
const StatTimerTexts kTimerTexts{"not support crowdMap localdatastore\n", "StartTimer\n",
                                 "StopTimer\n", Infra::logLevelInfo};

std::tm calendar(std::time_t local) {
    std::tm t{};
    gmtime_r(&local, &t);
    return t;
}

bool hasRegionName(const Json::Value& rules, const std::string& name) {
    for (const Json::Value& rule : rules) {
        if (jsonText(jsonMember(rule, "Class")) != kScene) continue;
        for (const Json::Value& region :
             jsonMember(jsonMember(rule, "Config"), "PeopleStatRegions"))
            if (jsonText(jsonMember(region, "Name")) == name) return true;
    }
    return false;
}

}  // namespace

void CCrowdDistriMapManager::setUpRecording() {
    std::shared_ptr<Json::Value> global =
        AppIntelli::getCurrentConfig(m_cfgMgrPtr, "VideoAnalyseGlobal");
    if (global && needStart(*global)) start();
    m_cfgMgrPtr->attach(
        "VideoAnalyseRule",
        AppIntelli::IExtConfigMgr::Proc(&CCrowdDistriMapManager::onConfigVideoAnalyseRule, this),
        this);
    m_cfgMgrPtr->attach(
        "VideoAnalyseGlobal",
        AppIntelli::IExtConfigMgr::Proc(&CCrowdDistriMapManager::onConfigVideoAnalyseGlobal, this),
        this);
}

bool CCrowdDistriMapManager::needStart(const Json::Value& global) {
    if (!global.isArray()) return false;
    for (const Json::Value& channel : global) {
        const Json::Value& scene = jsonMember(channel, "Scene");
        bool listed = false;
        if (!scene.empty())
            for (const Json::Value& type : jsonMember(scene, "TypeList"))
                listed = listed || jsonText(type) == kScene;
        listed = listed || jsonText(jsonMember(scene, "Type")) == kScene;
        if (listed) {
            APP_INFO("needStart 11\n");
            return true;
        }
    }
    return false;
}

bool CCrowdDistriMapManager::isSupportLocalDataStore() {
    auto supports = [](const Json::Value& entry) {
        const Json::Value& rules = jsonMember(entry, "SupportedRules");
        return rules.isArray() && !rules.empty() &&
               jsonBool(jsonMember(jsonMember(rules[0], kScene), "SupportLocalDataStore"));
    };
    Json::Value multi;
    CAppDefinition::instance()->getValue("CrowdDistriMapMult", multi);
    if (multi.isArray()) {
        for (const Json::Value& entry : multi)
            if (supports(entry)) return true;
        return false;
    }
    Json::Value single;
    CAppDefinition::instance()->getValue(kScene, single);
    return !single.isNull() && supports(single);
}

bool CCrowdDistriMapManager::start() {
    return startStatTimer(m_timer, isSupportLocalDataStore(), &CCrowdDistriMapManager::onTimer,
                          this, kTimerTexts);
}

void CCrowdDistriMapManager::stop() {
    stopStatTimer(m_timer, kTimerTexts);
}

bool CCrowdDistriMapManager::isTimerRunning() {
    return m_timer.IsStarted();
}

void CCrowdDistriMapManager::onConfigVideoAnalyseGlobal(
    const char*, const std::shared_ptr<Json::Value>& config) {
    if (config && needStart(*config))
        start();
    else
        stop();
}

void CCrowdDistriMapManager::onTimer(unsigned long) {
    const std::time_t now = m_clock();
    const std::tm t = calendar(now);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &t);
    APP_DEBUG("onTimer buf=%s\n", text);
    const CStatPeriods::Due due = m_periods.due(t);
    if (due.fiveMinute) {
        const std::vector<CrowdDistriRow> rows = getCrowdDistriData(now);
        notifyStatSummary(rows);
        APP_DEBUG("savefiveMinuteData size=%zu\n", rows.size());
        savefiveMinuteData(rows);
    }
    if (due.hour) {
        APP_DEBUG("saveOneHourData 111\n");
        saveOneHourData(now);
    }
}

std::vector<CrowdDistriRow> CCrowdDistriMapManager::getCrowdDistriData(std::time_t now) {
    std::vector<CrowdDistriRow> rows;
    for (int channel = 0; channel < crowdDistriChannels; ++channel) {
        if (!m_holders[channel]) {
            APP_DEBUG("m_CCrowdDistriMap[%d] is null\n", channel);
            continue;
        }
        const Json::Value stat = m_holders[channel]->statData();
        const Json::Value map = m_holders[channel]->regionMap();
        if (stat.empty()) {
            APP_ERROR("getCrowdDistriData is empty\n");
            continue;
        }
        const Json::Value& regions = jsonMember(jsonElement(stat, 0), "RegionPeopleList");
        if (regions.empty()) {
            APP_ERROR("getCrowdDistriData RegionPeopleList is empty\n");
            continue;
        }
        const Json::Value& names = jsonMember(map, "RegionPeopleList");
        for (Json::ArrayIndex j = 0; regions.isArray() && j < regions.size(); ++j) {
            CrowdDistriRow row{};
            row.UTC = static_cast<int64_t>(now);
            row.Channel = channel;
            row.PeopleNum = jsonInt(jsonMember(regions[j], "RegionPeopleNum"));
            Database::copyText(row.RegionName,
                               jsonText(jsonMember(jsonElement(names, j), "Name")).c_str(),
                               sizeof(row.RegionName));
            rows.push_back(row);
            APP_DEBUG("getCrowdDistriData dataList push_back\n");
        }
    }
    return rows;
}

void CCrowdDistriMapManager::notifyStatSummary(const std::vector<CrowdDistriRow>& rows) {
    // Rows come channel by channel, ascending.
    size_t i = 0;
    while (i < rows.size()) {
        const int channel = rows[i].Channel;
        Json::Value doc(Json::objectValue);
        doc["Type"] = 1;
        Json::Value& summary = doc["VideoStatSummary"];
        summary["Channel"] = channel;
        summary["PresetId"] = 0;
        Json::Value& list = summary["RegionList"] = Json::Value(Json::arrayValue);
        int64_t utc = 0;
        for (; i < rows.size() && rows[i].Channel == channel; ++i) {
            Json::Value& item = list.append(Json::Value(Json::objectValue));
            item["RegionName"] = rows[i].RegionName;
            item["RegionPeopleNum"] = rows[i].PeopleNum;
            utc = rows[i].UTC;
        }
        summary["RegionNum"] = static_cast<Json::UInt>(list.size());
        summary["UTC"] = static_cast<Json::UInt64>(utc);
        TProcList<SummaryProc>* signal = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_summaryMutex);
            auto found = m_summary.find(channel);
            if (found != m_summary.end()) signal = found->second.get();
        }
        // Entries live as long as the manager; the procedures run outside the map's lock, so a
        // subscriber may attach or detach from inside its procedure.
        if (signal != nullptr) (*signal)(doc);
        APP_DEBUG("notify=%s\n", jsonStyled(doc).c_str());
    }
}

void CCrowdDistriMapManager::savefiveMinuteData(const std::vector<CrowdDistriRow>& rows) {
    if (m_tables == nullptr) {
        APP_INFO("DBopt is null\n");
        return;
    }
    int64_t rowId = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        APP_DEBUG("regionName= %s  i=%zu utc=%lld\n", rows[i].RegionName, i,
                  static_cast<long long>(rows[i].UTC));
        if (!m_tables->insert5M(rows[i], rowId)) APP_INFO("insert5M failed\n");
    }
    APP_DEBUG("savefiveMinuteData success\n");
}

void CCrowdDistriMapManager::saveOneHourData(std::time_t now) {
    if (m_tables == nullptr) {
        APP_INFO("DBopt is null\n");
        return;
    }
    const unsigned long long top = static_cast<unsigned long long>(now - now % 60);
    char condition[96];
    hourCondition(top, condition, sizeof(condition));
    int64_t sum = 0;
    if (!windowCount(*m_tables, condition, sum)) return;
    // The whole window is read: two channels of eight regions already give 192 rows an hour.
    std::vector<CrowdDistriRow> rows(static_cast<size_t>(sum));
    const int read = m_tables->query5M(condition, rows.data(), static_cast<int>(sum));
    if (read < 0) {
        APP_ERROR("queryCountOpt sumData == 0\n");
        return;
    }
    // One hour row per channel and region, stamped with the hour.
    std::vector<CrowdDistriRow> hours =
        hourPeaks(rows.data(), read, &CrowdDistriRow::RegionName, &CrowdDistriRow::PeopleNum);
    insertHourRows(*m_tables, hours, static_cast<int64_t>(top));
}

void CCrowdDistriMapManager::onConfigVideoAnalyseRule(const char*,
                                                      const std::shared_ptr<Json::Value>& config) {
    std::lock_guard<std::mutex> guard(m_configMutex);
    const Json::Value next = config ? *config : Json::Value(Json::nullValue);
    if (next == m_ruleConfig) {
        APP_INFO("config is no change\n");
        return;
    }
    APP_DEBUG("onConfigVideoAnalyseRule enter\n");
    const int n = next.isArray() ? static_cast<int>(next.size()) : 0;
    const int m = m_ruleConfig.isArray() ? static_cast<int>(m_ruleConfig.size()) : 0;
    if (m_tables != nullptr) {
        if (n < m && n == 0) {
            APP_INFO("clear all data\n");
            m_tables->delete5MAll();
            m_tables->delete1HAll();
            m_ruleConfig = next;
            return;
        }
        if (n < m) {
            // Every channel that is gone loses its rows, not only the first of them.
            for (int channel = n; channel < m; ++channel) {
                APP_INFO("delete channel %d data\n", channel);
                m_tables->delete5M(channel);
                m_tables->delete1H(channel);
            }
        } else if (n == m) {
            for (int i = 0; i < n; ++i)
                checkVideoAnalyseRule(m_ruleConfig[static_cast<Json::ArrayIndex>(i)],
                                      next[static_cast<Json::ArrayIndex>(i)], i);
        }
    }
    m_ruleConfig = next;
    APP_DEBUG("onConfigVideoAnalyseRule end\n");
}

void CCrowdDistriMapManager::checkVideoAnalyseRule(const Json::Value& oldRules,
                                                   const Json::Value& newRules, int channel) {
    for (const Json::Value& rule : oldRules) {
        if (jsonText(jsonMember(rule, "Class")) != kScene) continue;
        const Json::Value& regions = jsonMember(jsonMember(rule, "Config"), "PeopleStatRegions");
        APP_DEBUG("checkVideoAnalyseRule size=%d statRegions=%s\n",
                  static_cast<int>(regions.size()), jsonStyled(regions).c_str());
        for (const Json::Value& region : regions) {
            const std::string name = jsonText(jsonMember(region, "Name"));
            if (hasRegionName(newRules, name)) {
                APP_INFO("strName=%s\n", name.c_str());
                continue;
            }
            APP_DEBUG("channel=%d strName=%s\n", channel, name.c_str());
            if (m_tables->delete5M(channel, name.c_str()) < 1) APP_ERROR("delete5M failed\n");
            if (m_tables->delete1H(channel, name.c_str()) < 1) APP_ERROR("delete1H failed\n");
        }
    }
}

}  // namespace Intelli
}  // namespace Zorvan
