#include "app/business/objectmonitor/ObjectMonitorComponent.h"

#include <memory>

#include "app/analyser/FrameworkLog.h"
#include "app/analyser/IntelliSnapMgr.h"
#include "app/business/objectmonitor/ObjectMonitorScene.h"
#include "app/business/objectmonitor/ObjectMonitorSnapRule.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/RuleManager.h"
#include "app/rules/ObjectMonitorRules.h"

namespace Zorvan {
namespace Intelli {

CObjectMonitorComponent::CObjectMonitorComponent(const std::string& name) {
    m_name = name;
}

CObjectMonitorComponent::~CObjectMonitorComponent() {}

IIntelliScene* CObjectMonitorComponent::createScene() {
    return new CObjectMonitorScene(this);
}

void CObjectMonitorComponent::destroyScene(IIntelliScene* scene) {
    delete scene;
}

std::string CObjectMonitorComponent::getSceneTypeName() {
    return m_name;
}

AppIntelli::IIntelliBusinessPrototype* CObjectMonitorComponent::createBusiness(int channel) {
    return new CObjectMonitorBusiness(channel, m_name);
}

void CObjectMonitorComponent::initSceneCapSetting(CSceneCapSetting& cap) {
    cap.set(sceneCapEmptyRules, true);
    cap.set(sceneCapVideoFormat, true);
}

void CObjectMonitorComponent::initInternal() {
    CRuleCapSetting cap;
    cap.set(ruleCapNotify, true);
    cap.set(ruleCapFrameEvent, true);
    cap.set(ruleCapDefault, true);
    for (int type : {objectPlacementRuleType, objectRemovalRuleType})
        registerRule(type, &CObjectMonitorTaskHandler::create, &CObjectMonitorTaskHandler::release,
                     cap, nullptr);
}

void CObjectMonitorComponent::regRules() {
    CRuleManager* manager = CRuleManager::instance();
    manager->regRule("ObjectPlacement", &CObjectPlacementRule::create, nullptr,
                     &CObjectPlacementRule::getDefaultConfig);
    manager->regRule("ObjectRemoval", &CObjectRemovalRule::create, nullptr,
                     &CObjectRemovalRule::getDefaultConfig);
}

void CObjectMonitorComponent::regSnapRules() {
    CIntelliSnapMgr* snaps = CIntelliSnapMgr::instance();
    snaps->registerSnapRule(m_name, m_name, std::make_shared<CObjectMonitorSnapRule>(m_name));
    snaps->mappingSnapRule(m_name, "ObjectPlacement", m_name);
    snaps->mappingSnapRule(m_name, "ObjectRemoval", m_name);
}

CObjectMonitorTaskHandler::CObjectMonitorTaskHandler(IIntelliComponent* owner,
                                                     const CRuleCapSetting* cap, int ruleType)
    : IIntelliHandler(owner, cap, ruleType) {}

void CObjectMonitorTaskHandler::doBusiness(const CEventRef&, bool, Json::Value&) {}

IIntelliHandler* CObjectMonitorTaskHandler::create(IIntelliComponent* owner, CRuleCapSetting* cap,
                                                   int ruleType) {
    return new CObjectMonitorTaskHandler(owner, cap, ruleType);
}

void CObjectMonitorTaskHandler::release(IIntelliHandler* handler) {
    delete handler;
}

CObjectMonitorBusiness::CObjectMonitorBusiness(int channel, const std::string& sceneTypeName)
    : CIntelliBasicBusiness(channel, sceneTypeName) {}

void CObjectMonitorBusiness::onRealTimeAnalyseData(int, int, Memory::CPacket&, const Json::Value&) {
}

}  // namespace Intelli
}  // namespace Zorvan

// The business-line loader of the start-up.
void loadObjectMonitor() {
    using namespace Zorvan::Intelli;
    CIntelliComponentManager::instance()->registerComponent(
        std::make_shared<CObjectMonitorComponent>(g_objectMonitorSceneName));
    APP_DEBUG("load ObjectMonitor component success!\n");
}
