#include "app/business/objectdetect/ObjectDetectComponent.h"

#include <memory>
#include <mutex>
#include <new>

#include "app/analyser/FrameworkLog.h"
#include "app/analyser/IntelliSnapMgr.h"
#include "app/business/objectdetect/ObjectDetectBusiness.h"
#include "app/business/objectdetect/ObjectDetectScene.h"
#include "app/business/objectdetect/ObjectDetectSnap.h"
#include "app/config/AppDefinition.h"
#include "app/config/FaceSnapShot.h"
#include "app/config/JsonAccess.h"
#include "app/config/NorShareCfg.h"
#include "app/config/ObjectDetectSnapshot.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/RuleManager.h"
#include "app/rules/ObjectDetectRule.h"

namespace Zorvan {
namespace Intelli {

CObjectDetectComponent::CObjectDetectComponent(const std::string& name) : m_lastScene(nullptr) {
    m_name = name;
}

CObjectDetectComponent::~CObjectDetectComponent() {}

IIntelliScene* CObjectDetectComponent::createScene() {
    m_lastScene = new CObjectDetectScene(this);
    return m_lastScene;
}

void CObjectDetectComponent::destroyScene(IIntelliScene* scene) {
    if (scene == nullptr) return;
    if (scene == m_lastScene) m_lastScene = nullptr;
    delete scene;
}

std::string CObjectDetectComponent::getSceneTypeName() {
    return m_name;
}

bool CObjectDetectComponent::checkRuleCount(const Json::Value& rules, unsigned channel) {
    Json::Value definition;
    CAppDefinition::instance()->getValue(g_objectDetectSceneName, definition);
    const Json::Value& maxRules = jsonMember(jsonElement(definition, channel), "MaxRules");
    if (!definition.isArray() || maxRules.isNull()) return true;
    unsigned count = 0;
    if (rules.isArray())
        for (const Json::Value& rule : rules)
            if (jsonText(jsonMember(rule, "Class")) == g_objectDetectSceneName) ++count;
    return jsonUInt(maxRules) >= count;
}

AppIntelli::IIntelliBusinessPrototype* CObjectDetectComponent::createBusiness(int channel) {
    return new CObjectDetectBusiness(channel, m_name);
}

void CObjectDetectComponent::initSceneCapSetting(CSceneCapSetting& cap) {
    cap.set(sceneCapVideoFormat, true);
}

void CObjectDetectComponent::initInternal() {
    CRuleCapSetting cap;
    cap.set(ruleCapNotify, true);
    cap.set(ruleCapFrameEvent, false);
    cap.set(ruleCapDefault, false);
    registerRule(151, &CObjectDetectTaskHandler::create, &CObjectDetectTaskHandler::release, cap,
                 nullptr);
    registerRule(152, cap, nullptr);
    registerRule(153, cap, nullptr);
}

void CObjectDetectComponent::regRules() {
    CRuleManager* manager = CRuleManager::instance();
    manager->regRule("VehicleDetect", &CVehicleDetectRule::create, nullptr,
                     &CVehicleDetectRule::getDefaultConfig);
    manager->regRule("HumanTrait", &CHumanTraitRule::create, nullptr,
                     &CHumanTraitRule::getDefaultConfig);
    manager->regRule("NonMotorDetect", &CNonMotorDetectRule::create, nullptr,
                     &CNonMotorDetectRule::getDefaultConfig);
}

void CObjectDetectComponent::regSnapRules() {
    CIntelliSnapMgr* snaps = CIntelliSnapMgr::instance();
    snaps->registerSnapRule(g_objectDetectSceneName, m_name,
                            std::make_shared<CObjectDetectSnap>(m_name));
    for (const char* type : {"HumanTrait", "VehicleDetect", "NonMotorDetect"})
        snaps->mappingSnapRule(g_objectDetectSceneName, type, m_name);
}

void CObjectDetectComponent::regExtConfigs() {
    // The registry keeps the first creator of a name; registering once per process is enough.
    static std::once_flag faceOnce;
    static std::once_flag objectOnce;
    std::call_once(faceOnce, [] { registerNorShareCfg("FaceSnapshot", &createFaceSnapShot); });
    std::call_once(objectOnce, [] {
        registerNorShareCfg("ObjectDetectSnapshot", &createObjectDetectSnapshot);
    });
}

// ---- task handler ---------------------------------------------------------------------------

CObjectDetectTaskHandler::CObjectDetectTaskHandler(IIntelliComponent* owner,
                                                   const CRuleCapSetting* cap, int ruleType)
    : IIntelliHandler(owner, cap, ruleType) {}

void CObjectDetectTaskHandler::doBusiness(const CEventRef&, bool, Json::Value&) {}

IIntelliHandler* CObjectDetectTaskHandler::create(IIntelliComponent* owner, CRuleCapSetting* cap,
                                                  int ruleType) {
    return new (std::nothrow) CObjectDetectTaskHandler(owner, cap, ruleType);
}

void CObjectDetectTaskHandler::release(IIntelliHandler* handler) {
    delete handler;
}

// ---- configuration updater ------------------------------------------------------------------

CObjectDetectUpdateSingleCfg::CObjectDetectUpdateSingleCfg(IIntelliComponent* owner,
                                                           IIntelliScene* scene)
    : IUpdateSingleCfg(owner, scene) {}

void CObjectDetectUpdateSingleCfg::modifyRuleFrame(Json::Value& ruleFrame) {
    const Json::Value rules = ruleFrame;
    ruleFrame = Json::Value(Json::arrayValue);
    bool directionTaken = false;
    if (rules.isArray())
        for (const Json::Value& rule : rules) {
            if (jsonText(jsonMember(rule, "Class")) != g_objectDetectSceneName) continue;
            Json::Value reduced(Json::objectValue);
            for (const char* name : {"Class", "Enable", "Id", "Name", "PtzPresetId", "Type"})
                if (jsonHas(rule, name)) reduced[name] = rule[name];
            const Json::Value& config = jsonMember(rule, "Config");
            Json::Value& out = reduced["Config"];
            out = Json::Value(Json::objectValue);
            for (const char* name : {"DetectRegion", "ExcludeRegion"})
                if (jsonHas(config, name)) out[name] = config[name];
            const Json::Value& stats = jsonMember(config, "DirectionStats");
            const Json::Value& enable = jsonMember(stats, "Enable");
            if (!directionTaken && enable.isBool() && enable.asBool()) {
                out["DirectionStats"] = stats;
                out["DetectLine"] = jsonMember(stats, "DetectLine");
                out["Direction"] = jsonMember(stats, "Direction");
                directionTaken = true;
            }
            ruleFrame.append(reduced);
        }
    APP_DEBUG("appdebug3 set object RuleFrame is %s\n", jsonCompact(ruleFrame).c_str());
}

}  // namespace Intelli
}  // namespace Zorvan

// The business-line loader of the start-up.
void loadObjectDetect() {
    using namespace Zorvan::Intelli;
    CIntelliComponentManager::instance()->registerComponent(
        std::make_shared<CObjectDetectComponent>(g_objectDetectSceneName));
    APP_INFO("libIntelli loadObjectDetect success\n");
}
