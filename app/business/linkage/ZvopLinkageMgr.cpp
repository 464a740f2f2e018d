#define KV_SOURCE_NAME "Src/business/zvopLinkage/ZvopLinkageMgr"

#include "app/business/linkage/ZvopLinkageMgr.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>

#include "app/analyser/AnalyserCommon.h"
#include "app/business/linkage/CrowdDistriMapLinkageStrategy.h"
#include "app/business/linkage/ILinkageStrategy.h"
#include "app/business/linkage/NormalLinkageStrategy.h"
#include "app/business/linkage/ObjectDetectLinkageStrategy.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "app/config/SceneTypeTables.h"
#include "shared/base/Guard.h"
#include "shared/base/Packet.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char kService[] = "masterSlaveGroup";
const char kGroupInfoMethod[] = "masterSlaveGroup.getGroupInfoByToken";
const char* const kConfigNames[] = {"MasterSlaveGlobal", "MasterSlaveGroup", "VideoAnalyseModule"};

std::atomic<CZvopLinkageMgr*> g_instance{nullptr};

typedef void (CZvopLinkageMgr::*ConfigProc)(const char*, const std::shared_ptr<Json::Value>&);
const ConfigProc kConfigProcs[] = {&CZvopLinkageMgr::onConfigMainSubGlobal,
                                   &CZvopLinkageMgr::onConfigMainSubGroup,
                                   &CZvopLinkageMgr::onConfigVideoAnalyseModule};
const char* const kConfigLogs[] = {"mainSubGlobalCfg:%s\n", "mainSubGroupCfg:%s\n",
                                   "VideoAnalyseModuleCfg:%s\n"};

int groupChannel(const Json::Value& group, const char* role) {
    return jsonInt(jsonMember(jsonMember(group, role), "Channel"));
}

}  // namespace

CZvopLinkageMgr* CZvopLinkageMgr::instance() {
    CZvopLinkageMgr* manager = g_instance.load();
    if (manager == nullptr) {
        Json::Value group;
        CAppDefinition::instance()->getValue("MasterSlaveGroup", group);
        static std::mutex* mutex = new std::mutex;
        std::lock_guard<std::mutex> lock(*mutex);
        manager = g_instance.load();
        if (manager == nullptr && !group.isNull() && jsonHas(group, "GroupInfo")) {
            manager = new CZvopLinkageMgr;
            g_instance = manager;
        }
    }
    APP_LOG(Infra::logLevelTrace, "%s[%d][%s] %p.\n", KV_SOURCE_FILE_NAME, __LINE__, "instance",
            static_cast<void*>(manager));
    return manager;
}

CZvopLinkageMgr::CZvopLinkageMgr() : m_trackRegistered(false), m_attached(false) {
    APP_INFO("CZvopLinkageMgr enter\n");
    m_configMgr = Platform::configMgr();
    if (!m_configMgr) APP_ERROR("m_configMgr is NULL\n");

    CAppDefinition::instance()->getValue("MasterSlaveGroup", m_pGroupPd);
    APP_INFO("m_pGroupPd:%s\n", jsonStyled(m_pGroupPd).c_str());
    if (m_pGroupPd.isNull() || !jsonHas(m_pGroupPd, "GroupInfo")) return;

    const Json::Value& groups = jsonMember(m_pGroupPd, "GroupInfo");
    for (Json::ArrayIndex i = 0; groups.isArray() && i < groups.size(); ++i)
        m_mainSubMap[groupChannel(groups[i], "Master")].push_back(
            groupChannel(groups[i], "Slaver"));
    startLinkageStrategy(groups);

    if (m_configMgr) {
        Json::Value defaults;
        m_configMgr->getConfigValue("MasterSlaveGlobal", defaults);
        APP_INFO("default MasterSlaveGlobal:%s\n", jsonStyled(defaults).c_str());
        if (defaults.isNull()) constructDefaultConfig(groups.isArray() ? groups.size() : 0);
        for (int i = 0; i < 3; ++i) {
            std::shared_ptr<Json::Value> current;
            m_configMgr->get(kConfigNames[i], current);
            APP_INFO(kConfigLogs[i], current ? jsonStyled(*current).c_str() : "null");
            (this->*kConfigProcs[i])(kConfigNames[i], current);
            m_configMgr->attach(kConfigNames[i],
                                AppIntelli::IExtConfigMgr::Proc(kConfigProcs[i], this), this);
        }
        m_attached = true;
    }

    m_rpcServer = localComponent<AppIntelli::IRPCServerRelay>();
    if (m_rpcServer) {
        m_trackRegistered = m_rpcServer->setFunctionProc(
            kService, "track",
            [this](int channel, const std::string& service, const std::string& method,
                   const Json::Value& request, const BPTool::CBinaryData&, Json::Value&,
                   BPTool::CBinaryData&) {
                return manualTrack(channel, service, method, request);
            });
        if (!m_trackRegistered) APP_WARN("setFunctionProc faild!\n");
    }
}

CZvopLinkageMgr::~CZvopLinkageMgr() {
    if (m_trackRegistered) m_rpcServer->removeFunctionProc(kService, "track");
    if (m_attached)
        for (int i = 0; i < 3; ++i)
            m_configMgr->detach(kConfigNames[i],
                                AppIntelli::IExtConfigMgr::Proc(kConfigProcs[i], this), this);
    Infra::CGuard guard(m_strategyMutex);
    for (auto& entry : m_mainStrategyMap) delete entry.second;
    m_mainStrategyMap.clear();
}

int CZvopLinkageMgr::getSceneValueToType(const std::string& className) {
    const int index = Infra::getIndex(g_sceneTypeTable, className.c_str());
    if (index < 0) return linkageSceneUnknown;
    const int value = g_sceneTypeTable[index].value;
    APP_INFO("startLinkageStrategy sceneValue:%s idx:%d sceneType:%d\n", className.c_str(), index,
             value);
    return value;
}

ILinkageStrategy* CZvopLinkageMgr::makeStrategy(int mainChannel, int sceneValue) {
    switch (sceneValue) {
        case linkageSceneNormal:
            return new (std::nothrow) CNormalLinkageStrategy(mainChannel, sceneValue);
        case linkageSceneCrowdDistriMap:
            return new (std::nothrow) CCrowdDistriMapLinkageStrategy(mainChannel, sceneValue);
        case linkageSceneObjectDetect:
            return new (std::nothrow) CObjectDetectLinkageStrategy(mainChannel, sceneValue);
        default:
            return nullptr;
    }
}

void CZvopLinkageMgr::startLinkageStrategy(const Json::Value& groups) {
    APP_INFO("--- startLinkageStrategy!\n");
    for (Json::ArrayIndex g = 0; groups.isArray() && g < groups.size(); ++g) {
        const Json::Value& group = groups[g];
        const Json::Value& scenes = jsonMember(group, "LinkageScene");
        if (!scenes.isArray()) {
            APP_INFO("no LinkageScene groupIndex:%u\n", g);
            continue;
        }
        const int master = groupChannel(group, "Master");
        const int slave = groupChannel(group, "Slaver");
        for (const Json::Value& scene : scenes) {
            const int value = getSceneValueToType(jsonText(jsonMember(scene, "Class")));
            const StrategyKey key(master, value);
            {
                Infra::CGuard guard(m_strategyMutex);
                auto it = m_mainStrategyMap.find(key);
                if (it != m_mainStrategyMap.end()) {
                    it->second->addSubChannel(slave);
                    continue;
                }
            }
            ILinkageStrategy* strategy = makeStrategy(master, value);
            if (strategy == nullptr) continue;
            Infra::CGuard guard(m_strategyMutex);
            strategy->setGroupInfoCaps(group);
            strategy->addSubChannel(slave);
            APP_INFO("m_mainStrategyMap insert mainChannel:%d sceneType:%d\n", master, value);
            m_mainStrategyMap[key] = strategy;
        }
    }
}

void CZvopLinkageMgr::constructDefaultConfig(unsigned count) {
    std::shared_ptr<Json::Value> language;
    m_configMgr->get("Language", language);
    const bool on = language && !language->isNull() && jsonText(*language) != "SimpChinese";
    const Json::Value caps = ILinkageStrategy::getLinkageCaps();
    const Json::Value& groups = jsonMember(m_pGroupPd, "GroupInfo");

    Json::Value global(Json::arrayValue);
    Json::Value groupCfg(Json::arrayValue);
    for (unsigned i = 0; i < count; ++i) {
        Json::Value entry(Json::objectValue);
        entry["Enable"] = on;
        entry["EnableRelayTrack"] = on;
        entry["AutoTrack"] = true;
        entry["AutoTrackTime"] = Json::Value(Json::arrayValue);
        entry["AutoTrackTime"].append(0);
        entry["AutoTrackTime"].append(0);
        entry["LocateUnlockTime"] = 30;
        entry["TrackIdleTime"] = 15;
        entry["TrackZoomScale"] = 40;
        entry["PriorityArea"] = Json::Value(Json::arrayValue);

        if (jsonBool(jsonMember(jsonMember(caps, "TrackingMode"), "Support")) &&
            !entry.isMember("TrackingMode"))
            entry["TrackingMode"] = entry["EnableRelayTrack"].asBool() &&
                                            jsonBool(jsonMember(caps, "SupportRelayTrack"))
                                        ? "RelayTracking"
                                        : "LinkageTracking";
        const Json::Value& limitCaps = jsonMember(caps, "TrackingDurationLimit");
        if (jsonBool(jsonMember(limitCaps, "Support")) &&
            !entry.isMember("TrackingDurationLimit")) {
            Json::Value limit(Json::objectValue);
            limit["Enable"] = false;
            limit["Duration"] = Json::Value(Json::arrayValue);
            limit["Duration"].append(0);
            limit["Duration"].append(30);
            const unsigned autoMax = jsonUInt(entry["AutoTrackTime"][1]);
            if (autoMax != 0) {
                limit["Enable"] = true;
                limit["Duration"][1] =
                    std::min(jsonUInt(jsonElement(jsonMember(limitCaps, "Duration"), 1)), autoMax);
            }
            entry["TrackingDurationLimit"] = limit;
        }
        if (jsonBool(jsonMember(jsonMember(caps, "PriorityNewTarget"), "Support")) &&
            !entry.isMember("PriorityNewTarget")) {
            Json::Value priority(Json::objectValue);
            priority["Enable"] = false;
            priority["MinDuration"] = 5;
            entry["PriorityNewTarget"] = priority;
        }
        if (jsonBool(jsonMember(caps, "HideAutoTrack")) && !jsonBool(entry["AutoTrack"]))
            entry["AutoTrack"] = true;
        global.append(entry);

        const Json::Value& group = jsonElement(groups, i);
        const int master = groupChannel(group, "Master"), slave = groupChannel(group, "Slaver");
        char serial[32];
        Json::Value g(Json::objectValue);
        g["Group"] = i;
        Json::Value masterEntry(Json::objectValue);
        masterEntry["Channel"] = master;
        std::snprintf(serial, sizeof serial, "Group%d_Main%d", static_cast<int>(i), master);
        masterEntry["Serial"] = serial;
        g["Master"].append(masterEntry);
        Json::Value slaveEntry(Json::objectValue);
        slaveEntry["Channel"] = slave;
        slaveEntry["Preset"] = -1;
        std::snprintf(serial, sizeof serial, "Group%d_Subr%d", static_cast<int>(i), slave);
        slaveEntry["Serial"] = serial;
        g["Slaver"].append(slaveEntry);
        g["Type"] = 11;
        groupCfg.append(g);
    }
    APP_INFO("setDefaultAndConfig MasterSlaveGlobal defaultGlobalCfg:%s\n",
             jsonStyled(global).c_str());
    m_configMgr->setDefaultAndConfig("MasterSlaveGlobal", global, Json::Value());
    APP_INFO("setDefaultAndConfig MasterSlaveGroup defaultGroupCfg:%s\n",
             jsonStyled(groupCfg).c_str());
    m_configMgr->setDefaultAndConfig("MasterSlaveGroup", groupCfg, Json::Value());
}

void CZvopLinkageMgr::configureStrategies(const Json::Value& config, bool global) {
    if (!config.isArray()) {
        APP_WARN("appwarn %s is not an array of group settings, ignored\n",
                 global ? "MasterSlaveGlobal" : "MasterSlaveGroup");
        return;
    }
    const Json::Value& groups = jsonMember(m_pGroupPd, "GroupInfo");
    for (Json::ArrayIndex i = 0; i < config.size(); ++i) {
        const Json::Value& group = jsonElement(groups, i);
        const Json::Value& scenes = jsonMember(group, "LinkageScene");
        const int master = groupChannel(group, "Master");
        for (Json::ArrayIndex s = 0; scenes.isArray() && s < scenes.size(); ++s) {
            const int value = getSceneValueToType(jsonText(jsonMember(scenes[s], "Class")));
            Infra::CGuard guard(m_strategyMutex);
            auto it = m_mainStrategyMap.find(StrategyKey(master, value));
            if (it == m_mainStrategyMap.end()) {
                APP_WARN("m_mainStrategyMap not find mainChannel:%d sceneType:%d\n", master, value);
                continue;
            }
            if (global)
                it->second->setLinkGlobalCfg(config[i]);
            else
                it->second->setLinkGroupCfg(config[i]);
        }
    }
}

void CZvopLinkageMgr::onConfigMainSubGlobal(const char*,
                                            const std::shared_ptr<Json::Value>& config) {
    APP_INFO("CZvopLinkageMgr::onConfigMainSubGlobal\n");
    Infra::CGuard guard(m_configMutex);
    if (!config || config->isNull()) {
        APP_WARN("config is null\n");
        return;
    }
    configureStrategies(*config, true);
}

void CZvopLinkageMgr::onConfigMainSubGroup(const char*,
                                           const std::shared_ptr<Json::Value>& config) {
    APP_INFO("CZvopLinkageMgr::onConfigMainSubGroup\n");
    Infra::CGuard guard(m_configMutex);
    if (!config || config->isNull()) {
        APP_WARN("config is null\n");
        return;
    }
    configureStrategies(*config, false);
}

void CZvopLinkageMgr::onConfigVideoAnalyseModule(const char*,
                                                 const std::shared_ptr<Json::Value>& config) {
    APP_INFO("CZvopLinkageMgr::onConfigVideoAnalyseModule\n");
    Infra::CGuard guard(m_configMutex);
    if (!config || config->isNull()) {
        APP_WARN("config is null\n");
        return;
    }
    const Json::Value& groups = jsonMember(m_pGroupPd, "GroupInfo");
    for (Json::ArrayIndex i = 0; groups.isArray() && i < groups.size(); ++i) {
        const Json::Value& scenes = jsonMember(groups[i], "LinkageScene");
        const int master = groupChannel(groups[i], "Master");
        const Json::Value& modules =
            master >= 0 ? jsonElement(*config, static_cast<Json::ArrayIndex>(master))
                        : Json::Value::nullSingleton();
        for (Json::ArrayIndex s = 0; scenes.isArray() && s < scenes.size(); ++s) {
            const std::string cls = jsonText(jsonMember(scenes[s], "Class"));
            const int value = getSceneValueToType(cls);
            Json::Value module;
            for (Json::ArrayIndex m = 0; modules.isArray() && m < modules.size(); ++m) {
                if (jsonText(jsonMember(modules[m], "Type")) == cls) {
                    module = modules[m];
                    break;
                }
            }
            Infra::CGuard strategyGuard(m_strategyMutex);
            auto it = m_mainStrategyMap.find(StrategyKey(master, value));
            if (it == m_mainStrategyMap.end()) {
                APP_WARN("m_mainStrategyMap not find mainChannel:%d sceneType:%d\n", master, value);
                continue;
            }
            it->second->setVideoAnalyseModuleCfg(module);
        }
    }
}

ILinkageStrategy* CZvopLinkageMgr::getLinkageStrategy(int mainChannel, int sceneValue) {
    Infra::CGuard guard(m_strategyMutex);
    auto it = m_mainStrategyMap.find(StrategyKey(mainChannel, sceneValue));
    return it != m_mainStrategyMap.end() && it->second->isActive() ? it->second : nullptr;
}

ILinkageStrategy* CZvopLinkageMgr::getEnableStrategy(int mainChannel, int sceneValue) {
    ILinkageStrategy* strategy = nullptr;
    {
        Infra::CGuard guard(m_strategyMutex);
        auto it = m_mainStrategyMap.find(StrategyKey(mainChannel, sceneValue));
        if (it != m_mainStrategyMap.end() && it->second->isEnable()) strategy = it->second;
    }
    if (strategy == nullptr)
        APP_INFO("CZvopLinkageMgr::getActiveStrategy is null, channel: %d, sceneType: %d\n",
                 mainChannel, sceneValue);
    return strategy;
}

ILinkageStrategy* CZvopLinkageMgr::findStrategy(int mainChannel, int sceneValue) {
    Infra::CGuard guard(m_strategyMutex);
    auto it = m_mainStrategyMap.find(StrategyKey(mainChannel, sceneValue));
    return it != m_mainStrategyMap.end() ? it->second : nullptr;
}

size_t CZvopLinkageMgr::strategyCount() {
    Infra::CGuard guard(m_strategyMutex);
    return m_mainStrategyMap.size();
}

void CZvopLinkageMgr::dispatchIntelliData(ILinkageStrategy* strategy, const Json::Value& data,
                                          Memory::CPacket* packet) {
    if (strategy != nullptr) strategy->onIntelliData(data, packet);
}

void CZvopLinkageMgr::stopLinkageStrategy(int channel, const std::string& sceneName) {
    const int index = Infra::getIndex(g_sceneTypeTable, sceneName.c_str());
    const int value = index < 0 ? 0 : g_sceneTypeTable[index].value;
    ILinkageStrategy* strategy = getLinkageStrategy(channel, value);
    if (strategy == nullptr) return;
    APP_INFO("stop LinkageStrategy\n");
    strategy->stop();
}

std::map<int, std::list<int>> CZvopLinkageMgr::getMainSubMap() {
    return m_mainSubMap;
}

bool CZvopLinkageMgr::getGroupInfoByToken(unsigned token, Json::Value& info) {
    auto adapter = localComponent<AppIntelli::IIntelliAppAdapter>();
    if (!adapter) return false;
    Json::Value request(Json::objectValue);
    request["method"] = kGroupInfoMethod;
    request["params"]["token"] = static_cast<int>(token);
    Memory::CPacket requestData, replyData;
    Json::Value reply;
    if (!adapter->callService(kService, request, requestData, reply, replyData, 1)) return false;
    const Json::Value& method = jsonMember(reply, "method");
    if (!method.isString() || method.asString() != kGroupInfoMethod) return false;
    info = jsonMember(reply, "params");
    APP_INFO("getGroupInfoByToken groupInfo:%s\n", jsonStyled(info).c_str());
    return true;
}

bool CZvopLinkageMgr::manualTrack(int channel, const std::string&, const std::string&,
                                  const Json::Value& params) {
    APP_INFO("CZvopLinkageMgr::manualTrack channelId:%d request:%s\n", channel,
             jsonStyled(params).c_str());
    const Json::Value& tokenValue = jsonMember(params, "token");
    const unsigned token = tokenValue.isUInt() ? tokenValue.asUInt() : 0;
    int master = 0, slave = 0;
    bool resolved = false;
    {
        Infra::CGuard guard(m_tokenMutex);
        auto it = m_tokenMap.find(token);
        if (it != m_tokenMap.end()) {
            master = it->second.first;
            slave = it->second.second;
            resolved = true;
            APP_INFO("find mainChannel:%d subChannel:%d\n", master, slave);
        } else {
            Json::Value info;
            const bool answered = getGroupInfoByToken(token, info);
            const Json::Value& mainValue = jsonMember(info, "Main");
            const Json::Value& subValue = jsonMember(info, "Sub");
            if (answered && mainValue.isInt() && subValue.isInt()) {
                master = mainValue.asInt();
                slave = subValue.asInt();
                resolved = true;
                // The cache keeps the newest tokens only: any caller can name new ones.
                if (m_tokenMap.size() >= tokenCacheMax && !m_tokenOrder.empty()) {
                    m_tokenMap.erase(m_tokenOrder.front());
                    m_tokenOrder.pop_front();
                }
                m_tokenMap[token] = std::make_pair(master, slave);
                m_tokenOrder.push_back(token);
            }
        }
    }
    if (!resolved) {
        // A camera nobody named is never moved: without its group the request is refused.
        APP_WARN("appwarn manualTrack token:%u names no master/slave group, refused\n", token);
        return false;
    }
    const Json::Value& cls = jsonMember(params, "class");
    const Json::Value& objectId = jsonMember(params, "objectID");
    const int value = getSceneValueToType(cls.isString() ? cls.asString() : std::string());
    ILinkageStrategy* strategy = getEnableStrategy(master, value);
    if (strategy == nullptr) {
        APP_WARN("m_mainStrategyMap not find mainChannel:%d sceneType:%d\n", master, value);
        return false;
    }
    return strategy->manualTrack(slave, objectId.isUInt() ? objectId.asUInt() : 0);
}

}  // namespace Intelli
}  // namespace Zorvan
