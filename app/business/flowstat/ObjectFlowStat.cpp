#include "app/business/flowstat/ObjectFlowStat.h"

#include "app/business/flowstat/StatCommon.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

#include "app/analyser/FrameworkLog.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "app/config/SpecialConfigTool.h"
#include "app/framework/Locales.h"
#include "platform/components/ExtConfigMgr.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/path/CameraPath.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char* const kTag = "Revert0";
const int kOsdKind = 2;  // the adapter's overlay kind of the flow statistics
const int kObjectKind = 3;

// Whether the title shows the motor vehicles' count and the rules detect them.
bool checkMotorTitle(const Json::Value& title, const Json::Value& rules) {
    return jsonBool(jsonMember(jsonMember(title, "MotorOrNon"), "ShowMotorFlowStat")) &&
           rulesHold(rules, "VehicleDetect");
}

// Whether the title shows the non-motor vehicles' count and the rules detect them.
bool checkNonMotorTitle(const Json::Value& title, const Json::Value& rules) {
    return jsonBool(jsonMember(jsonMember(title, "MotorOrNon"), "ShowNonMotorFlowStat")) &&
           rulesHold(rules, "NonMotorDetect");
}

// Whether the title shows the people's count (shown unless switched off) and the rules detect
// them.
bool checkHumanTitle(const Json::Value& title, const Json::Value& rules) {
    const Json::Value& human = jsonMember(jsonMember(title, "Human"), "ShowHumanFlowStat");
    return (!human.isBool() || human.asBool()) && rulesHold(rules, "HumanTrait");
}

}  // namespace

int getSceneKind(const std::string& scene) {
    if (scene == "Gate") return 1;
    if (scene == "NumberStat" || scene == "StereoNumber") return 2;
    if (scene == "ObjectDetect") return 3;
    if (scene == "Traffic") return 5;
    return 4;
}

CObjectFlowStat::CObjectFlowStat(FlowStatOptions options)
    : m_options(std::move(options)),
      m_clock(m_options.clock ? m_options.clock : std::function<std::time_t()>(&localClockSeconds)),
      m_flowStatInterval(60),
      m_osdInterval(2),
      m_osdUpdate(false),
      m_showUpdate(false),
      m_flowTitles(Json::arrayValue),
      m_objectFlowRules(Json::arrayValue),
      m_channelNum(1),
      m_threads(
          {CStatThreads::Worker{[this] { updatePass(); }, [this] { return m_flowStatInterval; },
                                "ObjectFlowStatUpdateThread", "appinfo createThread",
                                "appinfo m_isexport", "m_thread createThread fail"},
           CStatThreads::Worker{[this] { osdPass(); }, [this] { return m_osdInterval; },
                                "OfsOsdUpdateThread", "appinfo createOsdThread",
                                "appinfo m_isexport", "m_osdThread createThread fail"}}) {
    for (auto& channel : m_osdEnable)
        for (auto& flag : channel) flag = false;
    if (Platform::videoChannelCount() > 0) m_channelNum = Platform::videoChannelCount();
    m_configMgr = Platform::configMgr();
    if (!m_configMgr) APP_ERROR("m_configMgr is NULL\n");
    m_flowStatInterval = Intelli::flowStatInterval();  // the product's, not the member
    const uint64_t t = static_cast<uint64_t>(now());
    m_5MinStart = t / 300 * 300;
    m_5MinEnd = m_5MinStart + 300;
    m_dayStart = t / 86400 * 86400;
    m_dayEnd = m_dayStart + 86400;
    if (m_configMgr) {
        static std::once_flag registered;
        std::call_once(registered, [this] {
            m_configMgr->setDefaultAndConfig("TrafficFlowStat", defaultFlowStatConfig(m_channelNum),
                                             Json::Value());
        });
        Json::Value config;
        if (currentConfig(*m_configMgr, "TrafficFlowStat", config)) {
            int result = 0;
            onVerifyConfigTrafficFlowStat(config, result);
            if ((result & 0x20) == 0) applyTrafficFlowStat(config);
        } else {
            APP_ERROR("%s[%d][%s]:getConfig ObjectDetect TrafficFlowStat error!\n", __FILE__,
                      __LINE__, __func__);
        }
        Json::Value widget;
        currentConfig(*m_configMgr, "VideoWidget", widget);
        applyVideoWidget(widget);
        m_configMgr->attach(
            "VideoWidget",
            AppIntelli::IExtConfigMgr::Proc(&CObjectFlowStat::onConfigVideoWidget, this), this);
        m_configMgr->attachVerifyProc("TrafficFlowStat",
                                      &CObjectFlowStat::onVerifyConfigTrafficFlowStat, this);
        m_configMgr->attach(
            "TrafficFlowStat",
            AppIntelli::IExtConfigMgr::Proc(&CObjectFlowStat::onConfigTrafficFlowStat, this), this);
        m_configMgr->attach(
            "VideoAnalyseGlobal",
            AppIntelli::IExtConfigMgr::Proc(&CObjectFlowStat::onConfigVideoAnalyseGlobal, this),
            this);
    }
    if (!openDatabase())
        APP_ERROR("%s[%d][%s] openDatabase failed!\n", __FILE__, __LINE__, __func__);
    switchThread();
}

CObjectFlowStat::~CObjectFlowStat() {
    if (m_configMgr) {
        m_configMgr->detach(
            "TrafficFlowStat",
            AppIntelli::IExtConfigMgr::Proc(&CObjectFlowStat::onConfigTrafficFlowStat, this), this);
        m_configMgr->detachVerifyProc("TrafficFlowStat", this);
        m_configMgr->detach(
            "VideoWidget",
            AppIntelli::IExtConfigMgr::Proc(&CObjectFlowStat::onConfigVideoWidget, this), this);
        m_configMgr->detach(
            "VideoAnalyseGlobal",
            AppIntelli::IExtConfigMgr::Proc(&CObjectFlowStat::onConfigVideoAnalyseGlobal, this),
            this);
    }
    stop();
    m_threads.stopAndJoin();
}

bool CObjectFlowStat::isSupportDirectionStats() {
    Json::Value objectDetect;
    CAppDefinition::instance()->getValue("ObjectDetect", objectDetect);
    return jsonBool(
        jsonMember(jsonElement(objectDetect, static_cast<Json::ArrayIndex>(m_channelNum)),
                   "SupportDirectionStats"));
}

bool CObjectFlowStat::openDatabase() {
    const bool longer = isSupportDirectionStats();
    const uint32_t channels = static_cast<uint32_t>(m_channelNum);
    std::error_code ec;
    if (!std::filesystem::exists(kv::cameraPath(m_options.directory), ec))
        APP_INFO("%s[%d][%s] makeDirectory on Flash.\n", __FILE__, __LINE__, __func__);
    // Each table opens on its own: one that lacks space is opened again by the update pass.
    const bool flow = m_flowDataBase.open(m_options.directory, kFlow5MinFile, kFlow5MinTable,
                                          channels * (longer ? 4032 : 2016));
    const bool show =
        m_showDataBase.open(m_options.directory, kFlowShowFile, kFlowShowTable, channels * 20);
    if (show) getCurrentDayFlowData();
    m_osdUpdate = true;
    return flow && show;
}

bool CObjectFlowStat::getCurrentDayFlowData() {
    // Only today's rows are today's totals, whatever the preset.
    char condition[128];
    std::snprintf(condition, sizeof condition,
                  "PresetID >= 0 and ClassType = 0 and StartTime >= %" PRIu64
                  " and StartTime < %" PRIu64,
                  m_dayStart, m_dayEnd);
    Json::Value rows;
    if (!queryDayTotals(m_showDataBase, condition, false, rows)) return false;
    std::lock_guard<std::mutex> guard(m_dataMutex);
    for (const Json::Value& row : rows) {
        ObjectFlowCount& c = m_data1Day[jsonUInt(row["Channel"])][jsonUInt(row["PresetID"])][kTag];
        c.vehicleFlow = jsonUInt(row["VehicleFlow"]);
        c.nonVehicleFlow = jsonUInt(row["NonVehicleFlow"]);
        c.humanFlow = jsonUInt(row["HumanFlow"]);
        c.classType = 0;
    }
    return true;
}

// ---- configuration ------------------------------------------------------------------------------

void CObjectFlowStat::onVerifyConfigTrafficFlowStat(const Json::Value& config, int& result) {
    verifyFlowStatConfig(config, result, "onVerifyConfigTrafficFlowStat");
}

void CObjectFlowStat::applyTrafficFlowStat(const Json::Value& config) {
    StatEnableMap map = parseStatEnable(config, true, "onConfigTrafficFlowStat");
    std::lock_guard<std::mutex> guard(m_configMutex);
    m_statEnable.swap(map);
}

void CObjectFlowStat::onConfigTrafficFlowStat(const char*,
                                              const std::shared_ptr<Json::Value>& config) {
    applyTrafficFlowStat(config ? *config : Json::Value());
    updateAllScenesOsd(false);
    switchThread();
}

void CObjectFlowStat::applyVideoWidget(const Json::Value& config) {
    std::lock_guard<std::mutex> guard(m_configMutex);
    m_flowTitles = Json::Value(Json::arrayValue);
    const Json::ArrayIndex n = config.isArray() ? std::min<Json::ArrayIndex>(config.size(), 16) : 0;
    for (Json::ArrayIndex i = 0; i < n; ++i) {
        m_flowTitles[i] = jsonMember(config[i], "TrafficFlowTitle");
        for (int k = 0; k < 6; ++k)
            m_osdEnable[i][k] = isOsdEnable(m_flowTitles[i], jsonElement(m_objectFlowRules, i), k);
    }
}

void CObjectFlowStat::onConfigVideoWidget(const char*, const std::shared_ptr<Json::Value>& config) {
    applyVideoWidget(config ? *config : Json::Value());
    updateAllScenesOsd(false);
    switchThread();
}

void CObjectFlowStat::onConfigVideoAnalyseGlobal(const char*,
                                                 const std::shared_ptr<Json::Value>& config) {
    if (!m_configMgr || !config) return;
    Json::Value modes, flowStat;
    if (!currentConfig(*m_configMgr, "SceneModeManager", modes) || !jsonHas(modes, "VideoScene"))
        return;
    if (!currentConfig(*m_configMgr, "TrafficFlowStat", flowStat)) return;
    int result = 0;
    onVerifyConfigTrafficFlowStat(flowStat, result);
    if (result & 0x20) return;
    bool appended = false;
    const Json::Value& scenes = jsonMember(modes, "VideoScene");
    for (Json::ArrayIndex i = 0; config->isArray() && i < config->size(); ++i) {
        if (jsonText(jsonMember(jsonElement(scenes, i), "Mode")) != "TroVix") continue;
        std::set<int> present, known;
        for (const std::string& name : jsonMemberNames((*config)[i])) {
            const Json::Value& preset = jsonMember(jsonMember((*config)[i], name), "PtzPresetId");
            if (preset.isInt()) present.insert(preset.asInt());
        }
        Json::Value* entry = jsonMakeElement(flowStat, i);
        if (entry == nullptr) continue;
        for (const Json::Value& item : jsonMember(*entry, "Config"))
            known.insert(jsonInt(jsonMember(item, "PresetID")));
        for (int preset : present) {
            if (known.count(preset) != 0) continue;
            appendFlowStatKinds(*entry, preset);
            appended = true;
        }
        APP_INFO("TrafficFlowStat: %s\n", jsonCompact(*entry).c_str());
    }
    if (appended) m_configMgr->setDefaultAndConfig("TrafficFlowStat", Json::Value(), flowStat);
}

void CObjectFlowStat::applyRules(int32_t channel, const Json::Value& rules) {
    if (channel < 0 || channel >= 16) return;
    Json::Value& types = m_objectFlowRules[static_cast<Json::ArrayIndex>(channel)];
    for (Json::ArrayIndex i = 0; rules.isArray() && i < rules.size(); ++i)
        if (jsonText(jsonMember(rules[i], "Class")) == "ObjectDetect")
            types[i] = jsonMember(rules[i], "Type");
    for (int k = 0; k < 6; ++k)
        m_osdEnable[channel][k] = isOsdEnable(
            jsonElement(m_flowTitles, static_cast<Json::ArrayIndex>(channel)), types, k);
}

// ---- life cycle ---------------------------------------------------------------------------------

bool CObjectFlowStat::start(int32_t channel, int32_t presetID, const std::string& scene,
                            const Json::Value& rules) {
    if (m_configMgr) {
        Json::Value config;
        if (currentConfig(*m_configMgr, "TrafficFlowStat", config)) applyTrafficFlowStat(config);
        if (currentConfig(*m_configMgr, "VideoWidget", config)) applyVideoWidget(config);
        if (currentConfig(*m_configMgr, "VideoAnalyseGlobal", config))
            onConfigVideoAnalyseGlobal("VideoAnalyseGlobal", std::make_shared<Json::Value>(config));
    }
    if (scene == "ObjectDetect") {
        std::lock_guard<std::mutex> guard(m_sceneMutex);
        auto it = m_scenes.find(static_cast<uint32_t>(channel));
        if (it != m_scenes.end() && it->second.presetID == presetID) {
            it->second.kinds.insert(kObjectKind);
        } else {
            FlowSceneEntry entry;
            entry.presetID = presetID;
            entry.kinds.insert(kObjectKind);
            m_scenes[static_cast<uint32_t>(channel)] = entry;
        }
    }
    {
        std::lock_guard<std::mutex> guard(m_configMutex);
        applyRules(channel, rules);
    }
    updateAllScenesOsd(false);
    switchThread();
    return true;
}

void CObjectFlowStat::updateConfig(int32_t channel, const Json::Value& rules) {
    {
        std::lock_guard<std::mutex> guard(m_configMutex);
        m_objectFlowRules = Json::Value(Json::arrayValue);
        applyRules(channel, rules);
    }
    updateAllScenesOsd(false);
    switchThread();
}

bool CObjectFlowStat::stop() {
    m_osdUpdate = false;
    m_threads.stopAndJoin();
    updateAllScenesOsd(true);
    {
        std::lock_guard<std::mutex> guard(m_sceneMutex);
        m_scenes.clear();
    }
    std::lock_guard<std::mutex> guard(m_configMutex);
    m_objectFlowRules = Json::Value(Json::arrayValue);
    return true;
}

void CObjectFlowStat::switchThread() {
    if (m_options.runThreads) m_threads.start();
}

// ---- counting -----------------------------------------------------------------------------------

bool CObjectFlowStat::appendFlowStat(int32_t count, int32_t typeMask, uint32_t,
                                     const std::string& scene, int32_t presetID, int32_t channel) {
    if (count <= 0 || channel < 0) {
        APP_WARN("%s[%d][%s] invalid param.\n", __FILE__, __LINE__, __func__);
        return false;
    }
    const uint32_t ch = static_cast<uint32_t>(channel);
    const uint32_t preset = static_cast<uint32_t>(presetID);
    {
        std::lock_guard<std::mutex> guard(m_configMutex);
        if (!statEnabled(m_statEnable, ch, preset, typeMask)) {
            APP_INFO("appinfo %s[%d][%s] objectFlowStat isn't enable.\n", __FILE__, __LINE__,
                     __func__);
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> guard(m_dataMutex);
        ObjectFlowCount& five = m_data5Min[ch][preset][kTag];
        ObjectFlowCount& day = m_data1Day[ch][preset][kTag];
        const uint32_t n = static_cast<uint32_t>(count);
        if (typeMask == 2) {
            five.vehicleFlow += n;
            day.vehicleFlow += n;
        } else if (typeMask == 4) {
            five.nonVehicleFlow += n;
            day.nonVehicleFlow += n;
        } else if (typeMask == 1) {
            five.humanFlow += n;
            day.humanFlow += n;
        } else {
            APP_WARN("%s[%d][%s] warning!! typeM:%d \n", __FILE__, __LINE__, __func__, typeMask);
        }
        five.classType = 0;
    }
    m_showUpdate = true;
    m_osdUpdate = true;
    std::lock_guard<std::mutex> guard(m_sceneMutex);
    auto it = m_scenes.find(ch);
    if (it != m_scenes.end() && it->second.presetID == presetID) {
        it->second.kinds.insert(getSceneKind(scene));
    } else {
        FlowSceneEntry entry;
        entry.presetID = presetID;
        entry.kinds.insert(getSceneKind(scene));
        m_scenes[ch] = entry;
    }
    return true;
}

bool CObjectFlowStat::clearStat(const Traffic::StatInfo& info) {
    if (info.channel == -1) return true;
    const uint32_t preset = info.presetID == -1 ? 0 : static_cast<uint32_t>(info.presetID);
    {
        std::lock_guard<std::mutex> guard(m_dataMutex);
        auto c = m_data1Day.find(static_cast<uint32_t>(info.channel));
        if (c != m_data1Day.end() && c->second.count(preset) != 0) {
            ObjectFlowCount& counts = c->second[preset][kTag];
            if (info.typeMask & 1) counts.humanFlow = 0;
            if (info.typeMask & 2) counts.vehicleFlow = 0;
            if (info.typeMask & 4) counts.nonVehicleFlow = 0;
        } else {
            APP_WARN(
                "ObjectFlowStat clearStat don't have the data of channel[%d] and presetId[%d]\n",
                info.channel, info.presetID);
        }
    }
    m_showUpdate = true;
    m_osdUpdate = true;
    return true;
}

CObjectFlowStat::ObjectFlowCount CObjectFlowStat::dayCount(uint32_t channel, uint32_t preset) {
    std::lock_guard<std::mutex> guard(m_dataMutex);
    return m_data1Day[channel][preset][kTag];
}

CObjectFlowStat::ObjectFlowCount CObjectFlowStat::fiveMinuteCount(uint32_t channel,
                                                                  uint32_t preset) {
    std::lock_guard<std::mutex> guard(m_dataMutex);
    return m_data5Min[channel][preset][kTag];
}

// ---- the passes ---------------------------------------------------------------------------------

bool CObjectFlowStat::isObjectDetectScene(uint32_t channel, uint32_t preset) {
    std::lock_guard<std::mutex> guard(m_sceneMutex);
    auto it = m_scenes.find(channel);
    return it != m_scenes.end() && static_cast<uint32_t>(it->second.presetID) == preset &&
           (it->second.kinds.count(1) != 0 || it->second.kinds.count(kObjectKind) != 0);
}

bool CObjectFlowStat::checkSceneType(const std::set<int32_t>& kinds) {
    return kinds.count(1) != 0 || kinds.count(3) != 0 || kinds.count(5) != 0;
}

bool CObjectFlowStat::saveRow(CTrafficFlowStatDataBase& table, const ObjectFlowCount& count,
                              uint32_t preset, uint32_t channel, const std::string& tag,
                              uint64_t startTime, bool replace) {
    if (SpecialConfigTool::instance()->isEmmcDying()) {
        APP_WARN("Emmc Is Dying\n");
        return false;
    }
    if (!table.isOpen()) {
        APP_WARN("appwarn saveFlowData failed because pDataBase is NULL\n");
        return false;
    }
    if (replace) {
        Json::Value key(Json::objectValue);
        key["PresetID"] = preset;
        key["Channel"] = static_cast<int32_t>(channel);
        key["Lane"] = 0;
        key["ClassType"] = 0;
        // A key without a row is no failure; a removal that fails would leave two rows of it.
        if (!table.remove(key)) {
            APP_WARN("appwarn %s[%d][%s] insert failed!\n", __FILE__, __LINE__, "saveShowFlowData");
            return false;
        }
    }
    Json::Value row(Json::objectValue);
    row["StartTime"] = static_cast<Json::UInt>(startTime);
    row["VehicleFlow"] = count.vehicleFlow;
    row["NonVehicleFlow"] = count.nonVehicleFlow;
    row["HumanFlow"] = count.humanFlow;
    row["PresetID"] = preset;
    row["Channel"] = static_cast<int32_t>(channel);
    row["Lane"] = 0;
    row["ClassType"] = 0;
    row["Revert0"] = tag;
    if (!table.insert(row)) {
        APP_WARN("appwarn %s[%d][%s] insert failed!\n", __FILE__, __LINE__,
                 replace ? "saveShowFlowData" : "saveFlowData");
        return false;
    }
    return true;
}

void CObjectFlowStat::updatePass() {
    const uint64_t t = static_cast<uint64_t>(now());
    std::map<uint32_t, FlowSceneEntry> scenes;
    {
        std::lock_guard<std::mutex> guard(m_sceneMutex);
        scenes = m_scenes;
    }
    auto objectScene = [&scenes](uint32_t channel, uint32_t preset) {
        auto it = scenes.find(channel);
        return it != scenes.end() && static_cast<uint32_t>(it->second.presetID) == preset &&
               (it->second.kinds.count(1) != 0 || it->second.kinds.count(kObjectKind) != 0);
    };
    struct Row {
        ObjectFlowCount count;
        uint32_t preset, channel;
        std::string tag;
    };
    std::vector<Row> rows;
    uint64_t periodStart = 0;
    {
        std::lock_guard<std::mutex> guard(m_dataMutex);
        if (t < m_5MinStart || t >= m_5MinEnd) {
            periodStart = m_5MinStart;
            for (auto& channel : m_data5Min)
                for (auto& preset : channel.second) {
                    if (!objectScene(channel.first, preset.first)) continue;
                    for (auto& tag : preset.second) {
                        ObjectFlowCount& c = tag.second;
                        if (c.vehicleFlow == 0 && c.nonVehicleFlow == 0 && c.humanFlow == 0)
                            continue;
                        rows.push_back(Row{c, preset.first, channel.first, tag.first});
                        c.vehicleFlow = c.nonVehicleFlow = c.humanFlow = 0;
                    }
                }
            m_5MinStart = t / 300 * 300;
            m_5MinEnd = m_5MinStart + 300;
            if (t < m_dayStart || t >= m_dayEnd) {
                m_dayStart = t / 86400 * 86400;
                m_dayEnd = m_dayStart + 86400;
                for (auto& channel : m_data1Day)
                    for (auto& preset : channel.second)
                        for (auto& tag : preset.second) tag.second = ObjectFlowCount();
                m_showUpdate = true;
                // The overlay pass that saw the day end found the old totals still there: without
                // this the overlay would show them until the channel's next count.
                m_osdUpdate = true;
            }
        }
    }
    // The rows are written after the data lock is released: counting never waits for the flash.
    for (const Row& row : rows)
        saveRow(m_flowDataBase, row.count, row.preset, row.channel, row.tag, periodStart, false);
    if (!rows.empty()) m_flowDataBase.flush();
    if (!m_showUpdate.exchange(false)) return;
    FlowMap day;
    {
        std::lock_guard<std::mutex> guard(m_dataMutex);
        day = m_data1Day;
    }
    for (const auto& scene : scenes) {
        const uint32_t preset = static_cast<uint32_t>(scene.second.presetID);
        if (!objectScene(scene.first, preset)) continue;
        saveRow(m_showDataBase, day[scene.first][preset][kTag], preset, scene.first, kTag, t, true);
    }
    m_showDataBase.flush();
}

void CObjectFlowStat::osdPass() {
    const uint64_t t = static_cast<uint64_t>(now());
    {
        std::lock_guard<std::mutex> guard(m_dataMutex);
        if (t < m_dayStart || t >= m_dayEnd) m_osdUpdate = true;
    }
    if (!m_osdUpdate.exchange(false)) return;
    std::map<uint32_t, FlowSceneEntry> scenes;
    {
        std::lock_guard<std::mutex> guard(m_sceneMutex);
        scenes = m_scenes;
    }
    for (const auto& scene : scenes)
        if (scene.first < 16 &&
            isObjectDetectScene(scene.first, static_cast<uint32_t>(scene.second.presetID)) &&
            m_osdEnable[scene.first][kObjectKind])
            setOsd(scene.first, kObjectKind);
}

// ---- overlay ------------------------------------------------------------------------------------

bool CObjectFlowStat::isOsdEnable(const Json::Value& title, const Json::Value& rules, int kind) {
    if (kind != kObjectKind || !jsonBool(jsonMember(title, "EncodeBlend"))) return false;
    if (checkMotorTitle(title, rules) || checkNonMotorTitle(title, rules) ||
        checkHumanTitle(title, rules))
        return true;
    APP_WARN("appwarn trafficFlowTitle no enable\n");
    return false;
}

std::string CObjectFlowStat::getOsdText(uint32_t channel, int kind) {
    int32_t preset = 0;
    {
        std::lock_guard<std::mutex> guard(m_sceneMutex);
        const FlowSceneEntry& entry = m_scenes[channel];
        if (!checkSceneType(entry.kinds)) {
            APP_WARN("appwarn checkSceneType fail\n");
            return std::string();
        }
        preset = entry.presetID;
    }
    if (channel >= 16) {
        APP_WARN("invalid channel: %d\n", static_cast<int>(channel));
        return std::string();
    }
    if (!m_osdEnable[channel][kind]) {
        APP_INFO("appinfo !isOsdEnable\n");
        return std::string();
    }
    if (kind != kObjectKind) return std::string();
    return getObjectFlowStatTitleString(channel, preset);
}

std::string CObjectFlowStat::getObjectFlowStatTitleString(uint32_t channel, int32_t preset) {
    if (preset == 1000) return std::string();
    Json::Value title, rules;
    {
        std::lock_guard<std::mutex> guard(m_configMutex);
        title = jsonElement(m_flowTitles, channel);
        rules = jsonElement(m_objectFlowRules, channel);
    }
    const ObjectFlowCount c = dayCount(channel, static_cast<uint32_t>(preset));
    std::string text;
    auto piece = [&text](const char* key, uint32_t n) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "%s: %u|", Manager::CLocales::translate(key), n);
        text += buffer;
    };
    if (checkMotorTitle(title, rules)) piece("&ivs.MotorVehicle", c.vehicleFlow);
    if (checkNonMotorTitle(title, rules)) piece("&ivs.NoMotorVehicle", c.nonVehicleFlow);
    if (checkHumanTitle(title, rules)) piece("&com.People", c.humanFlow);
    if (!text.empty()) text.pop_back();
    return text;
}

std::string CObjectFlowStat::osdText(uint32_t channel) {
    return getOsdText(channel, kObjectKind);
}

void CObjectFlowStat::setOsd(uint32_t channel, int kind) {
    const std::string text = getOsdText(channel, kind);
    {
        std::lock_guard<std::mutex> guard(m_osdTextMutex);
        if (text == m_lastOsdText) {
            APP_DEBUG("appdebug3 osd text equal %s\n", text.c_str());
            return;
        }
        m_lastOsdText = text;
    }
    Json::Value title;
    {
        std::lock_guard<std::mutex> guard(m_configMutex);
        title = jsonElement(m_flowTitles, channel);
    }
    sendOverlayText(channel, kOsdKind, title, text);
}

void CObjectFlowStat::clearOsd(uint32_t channel) {
    sendOverlayText(channel, kOsdKind, Json::Value(), std::string());
}

void CObjectFlowStat::updateAllScenesOsd(bool clearAll) {
    {
        std::lock_guard<std::mutex> guard(m_osdTextMutex);
        m_lastOsdText.clear();
    }
    std::map<uint32_t, FlowSceneEntry> scenes;
    {
        std::lock_guard<std::mutex> guard(m_sceneMutex);
        scenes = m_scenes;
    }
    for (const auto& scene : scenes) {
        if (!isObjectDetectScene(scene.first, static_cast<uint32_t>(scene.second.presetID)))
            continue;
        if (scene.first >= 16) {
            APP_WARN("invalid channel: %d\n", static_cast<int>(scene.first));
            continue;
        }
        if (clearAll || !m_osdEnable[scene.first][kObjectKind])
            clearOsd(scene.first);
        else
            setOsd(scene.first, kObjectKind);
    }
}

// ---- search -------------------------------------------------------------------------------------

bool CObjectFlowStat::startFind(const Json::Value& condition, uint64_t& token,
                                int64_t& totalCount) {
    FlowSearch search;
    if (!parseFlowSearch(condition, false, 0, search)) return false;
    Json::Value entries;
    if (!runFlowSearch(m_flowDataBase, search, entries)) return false;
    totalCount = static_cast<int64_t>(entries.size());
    token = m_findResults.keep(std::move(entries));
    return true;
}

bool CObjectFlowStat::doFind(uint64_t token, uint64_t begin, uint64_t count, uint32_t& found,
                             Json::Value& info) {
    return m_findResults.page(token, begin, count, found, info);
}

bool CObjectFlowStat::stopFind(uint64_t token) {
    m_findResults.release(token);
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
