#include "app/framework/IntelliScene.h"

#include <cstring>

#include "app/analyser/Analyser.h"
#include "app/analyser/FrameworkLog.h"
#include "app/config/JsonAccess.h"
#include "app/config/SceneTypeTables.h"
#include "app/framework/ConfigToSystemSingle.h"
#include "app/framework/IntelliComponent.h"
#include "app/framework/IntelliHandler.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/UpdateSingleCfg.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

namespace {

template <class T>
Component::TComPtr<T> platformComponent() {
    return Component::getComponentInstance<T>(Component::ClassID::local,
                                              Component::ServerInfo::none);
}

const Json::Value& nullDocument() {
    static const Json::Value null;
    return null;
}

}  // namespace

IConfigData::IConfigData()
    : m_businessConfig(-1, -1, ""), m_cfgRulesEffective(std::make_shared<Json::Value>()) {
    std::memset(&m_sceneStruct, 0, sizeof m_sceneStruct);
    std::memset(&m_videoAnalyseFormat, 0, sizeof m_videoAnalyseFormat);
}

IConfigData::~IConfigData() {}

IIntelliScene::IIntelliScene(IIntelliComponent* owner)
    : m_owner(owner),
      m_channel(0),
      m_pAnalyser(nullptr),
      m_sceneBroker(nullptr),
      m_sceneCallBack(nullptr) {
    m_cfgRuleFrame = std::make_shared<Json::Value>(nullDocument());
    // Either may be missing; the sends that need it are then skipped (logged once).
    m_eventFrameMgr = platformComponent<AppIntelli::IEventFrameMgr>();
    m_snapService = platformComponent<AppIntelli::ISnapService>();
}

IIntelliScene::~IIntelliScene() {
    IIntelliScene::cleanConfig();
}

// ---- lifecycle ----

void IIntelliScene::initConfigHandlers() {
    m_iupdateSingleCfg = createUpdateSingleCfg();
    if (m_iupdateSingleCfg) m_iupdateSingleCfg->updateCaps();
    m_configToSystem = createConfigToSystemSingle();
}

void IIntelliScene::setAnalyser(IAnalyser* analyser) {
    if (analyser == nullptr) return;
    m_pAnalyser = analyser;
    analyser->addRef();
    m_protectRunning.start();
}

IAnalyser* IIntelliScene::lockAnalyser() {
    std::shared_ptr<ProtectRunning::_AutoFuncProtect> token;
    if (!m_protectRunning.tryEnter(token)) return nullptr;
    IAnalyser* analyser = m_pAnalyser;
    if (analyser == nullptr) return nullptr;
    analyser->enter();
    return analyser;
}

void IIntelliScene::beforeStartSetting() {
    beforeStartSettingInter();
}

void IIntelliScene::afterStartSetting() {
    afterStartSettingInter();
}

void IIntelliScene::deinit() {
    m_protectRunning.stop();
    deinitInter();
    detachSomeConfig();
    APP_DEBUG("appdebug1 channel:%d this:%p m_pAnalyser:%p\n", static_cast<int>(m_channel),
              static_cast<void*>(this), static_cast<void*>(m_pAnalyser));
    if (m_pAnalyser != nullptr) {
        // A call that got the analyser before the guard closed ends first.
        m_pAnalyser->enter();
        m_pAnalyser->leave();
        m_pAnalyser->release();
        m_pAnalyser = nullptr;
    }
    APP_DEBUG("appdebug1 channel:%d this:%p m_pAnalyser:%p\n", static_cast<int>(m_channel),
              static_cast<void*>(this), static_cast<void*>(m_pAnalyser));
}

bool IIntelliScene::startAnalyser() {
    IAnalyser* analyser = lockAnalyser();
    if (analyser == nullptr) return false;
    bool ok = analyser->start(this);
    analyser->leave();
    return ok;
}

void IIntelliScene::cleanConfig() {
    for (auto& entry : m_handlers) {
        if (entry.second == nullptr) continue;
        if (m_owner != nullptr) m_owner->releaseHandler(entry.second->getRuleType(), entry.second);
        entry.second = nullptr;
    }
    m_handlers.clear();
    for (auto& entry : m_rules) {
        delete entry.second;
        entry.second = nullptr;
    }
    m_rules.clear();
    for (IIntelliModule*& module : m_modules) {
        delete module;
        module = nullptr;
    }
    m_modules.clear();
}

void IConfigData::refuseConfig(const std::string& where, const CValueRefusal& refusal) {
    if (refusal.refused() && m_configRefusal.empty())
        m_configRefusal = where + ": " + refusal.text();
}

void IIntelliScene::updateConfig(const CBusinessConfig& config,
                                 const std::shared_ptr<Json::Value>& rules) {
    APP_DEBUG("appdebug2 update Config\n");
    m_businessConfig = config;
    m_configRefusal.clear();
    m_ruleRefusals.clear();
    if (!m_iupdateSingleCfg) {
        APP_WARN("appwarn m_iupdateSingleCfg is NULL!!!\n");
        return;
    }
    m_iupdateSingleCfg->updateSceneCfg();
    m_iupdateSingleCfg->updateRuleCfg(rules);
    m_iupdateSingleCfg->updateModuleCfg();
}

std::string IIntelliScene::getSceneTypeName() {
    return m_owner != nullptr ? m_owner->getSceneTypeName() : std::string();
}

int IIntelliScene::getSceneType() {
    if (m_owner == nullptr) return unknownSceneCode;
    std::string name = m_owner->getSceneTypeName();
    int i = Infra::getIndex(g_sceneTypeTable, name.c_str());
    if (i >= 0) return g_sceneTypeTable[i].value;
    APP_WARN("appwarn wrong Type: [%s]\n", name.c_str());
    return unknownSceneCode;
}

void IIntelliScene::setWorkState(const std::shared_ptr<Json::Value>& states) {
    APP_INFO("IIntelliScene::setWorkState \n");
    if (!states || !states->isArray() || states->size() <= m_channel) return;
    const Json::Value& entries = (*states)[m_channel];
    if (!entries.isArray()) return;
    for (const Json::Value& entry : entries) {
        if (!jsonHas(entry, "PtzPresetId") || !jsonHas(entry, "Type")) continue;
        const Json::Value& modes = jsonMember(entry, "Mode");
        if (!modes.isArray() || modes.empty()) continue;
        const Json::Value& type = jsonMember(entry, "Type");
        if (!type.isString() || type.asString() != m_businessConfig.getSceneType()) continue;

        std::string mode = jsonText(modes[0]);
        IAnalyser* analyser = lockAnalyser();
        if (analyser != nullptr) {
            if (mode == "TrigDetect") {
                APP_INFO("IIntelliScene::setWorkState Trig\n");
                analyser->setWorkState(true);
            } else if (mode == "AlltimeDetect") {
                analyser->setWorkState(false);
            } else {
                APP_WARN("wrong VideoAnalyse Mode: %s\n", mode.c_str());
            }
            analyser->leave();
        }
        return;
    }
}

std::shared_ptr<Json::Value> IIntelliScene::getConfig(
    const Component::TComPtr<AppIntelli::IExtConfigMgr>& mgr, const char* name) {
    std::shared_ptr<Json::Value> value;
    if (!mgr) {
        APP_WARN("appwarn configMgr is nullptr !\n");
        return value;
    }
    mgr->get(name, value);
    return value;
}

IIntelliRule* IIntelliScene::getRule(uint16_t id) const {
    auto it = m_rules.find(id);
    return it == m_rules.end() ? nullptr : it->second;
}

// ---- base behaviour of the small virtual operations ----

bool IIntelliScene::getStructCalibrateArea(CalibrateAreaStruct*& areas, uint32_t& count) {
    getEffectStructCalibrateArea(areas, count, 0xffffffffu);
    return true;
}

bool IIntelliScene::releaseStructCalibrateArea(CalibrateAreaStruct*& areas, uint32_t count) {
    releaseCalibrateAreas(areas, count);
    return true;
}

bool IIntelliScene::getEffectStructCalibrateArea(CalibrateAreaStruct*& areas, uint32_t& count,
                                                 uint32_t effectMask) {
    buildCalibrateAreas(m_cfgCalibrateArea, effectMask, areas, count);
    return true;
}

CSceneCapSetting* IIntelliScene::getSceneCapSetting() {
    return m_owner != nullptr ? &m_owner->getSceneCapSetting() : nullptr;
}

bool IIntelliScene::isSupportSceneCap(unsigned bit) {
    CSceneCapSetting* cap = getSceneCapSetting();
    return cap != nullptr && cap->test(bit);
}

bool IIntelliScene::isRealTimeEnabled() {
    return !isSupportSceneCap(sceneCapNoRealTime);
}

void IIntelliScene::setEffectiveRules(const std::shared_ptr<Json::Value>& rules) {
    m_cfgRulesEffective = rules;
}

std::shared_ptr<IUpdateSingleCfg> IIntelliScene::createUpdateSingleCfg() {
    return std::make_shared<IUpdateSingleCfg>(m_owner, this);
}

std::shared_ptr<IConfigToSystemSingle> IIntelliScene::createConfigToSystemSingle() {
    return std::make_shared<IConfigToSystemSingle>(this);
}

void IIntelliScene::getEventHandler(const Json::Value&, Json::Value&) {}
bool IIntelliScene::isWarnMode(unsigned) {
    return false;
}
void IIntelliScene::afterCreate() {}
bool IIntelliScene::reservedQuery() {
    return false;
}
void IIntelliScene::reservedOperation() {}
bool IIntelliScene::onCalibrateAreaConfig(const Json::Value&) {
    return true;
}
void IIntelliScene::onEventMark(int, int, int) {}
void IIntelliScene::onEventMarkLocal(int) {}
void IIntelliScene::setZoomStayTime(unsigned) {}
void IIntelliScene::reservedHook() {}
void IIntelliScene::onRealTimePacket(const VideoAnalysePacket*) {}
void IIntelliScene::onFrameEvents(Json::Value&) {}
void IIntelliScene::beforeStartSettingInter() {}
void IIntelliScene::afterStartSettingInter() {}
void IIntelliScene::deinitInter() {}

}  // namespace Intelli
}  // namespace Zorvan
