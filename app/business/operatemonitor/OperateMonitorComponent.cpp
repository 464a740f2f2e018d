#include "app/business/operatemonitor/OperateMonitorComponent.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/analyser/FrameworkLog.h"
#include "app/analyser/IntelliSnapMgr.h"
#include "app/business/face/WorkSuitCompareServer.h"
#include "app/business/operatemonitor/OperateMonitorSnapRule.h"
#include "app/framework/IntelliBusiness.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/RuleManager.h"
#include "app/rules/HelmetDetectionRule.h"
#include "app/rules/WorkStatRule.h"
#include "shared/base/Log.h"

namespace Zorvan {
namespace Intelli {

const char* const g_operateMonitorSceneName = "OperateMonitor";

COperateMonitorComponent::COperateMonitorComponent(const std::string& name) {
    m_name = name;
}

COperateMonitorComponent::~COperateMonitorComponent() {}

IIntelliScene* COperateMonitorComponent::createScene() {
    return new COperateMonitorScene(this);
}

void COperateMonitorComponent::destroyScene(IIntelliScene* scene) {
    delete scene;
}

std::string COperateMonitorComponent::getSceneTypeName() {
    return m_name;
}

AppIntelli::IIntelliBusinessPrototype* COperateMonitorComponent::createBusiness(int channel) {
    return new CIntelliBasicBusiness(channel, m_name);
}

void COperateMonitorComponent::initSceneCapSetting(CSceneCapSetting&) {}

void COperateMonitorComponent::initInternal() {
    CRuleCapSetting cap;
    cap.set(ruleCapNotify, true);
    cap.set(ruleCapDefault, false);
    cap.set(ruleCapFrameEvent, true);
    for (int type : {workClothesRuleType, workStatRuleType}) registerRule(type, cap, nullptr);
}

void COperateMonitorComponent::regRules() {
    CRuleManager* manager = CRuleManager::instance();
    manager->regRule("WorkStatDetection", &CWorkStatRule::create, nullptr,
                     &CWorkStatRule::getDefaultConfig);
    manager->regRule("WorkClothesDetection", &CHelmetDetectionRule::create, nullptr,
                     &CWorkStatRule::getDefaultConfig);
}

void COperateMonitorComponent::regSnapRules() {
    CIntelliSnapMgr* snaps = CIntelliSnapMgr::instance();
    snaps->registerSnapRule(m_name, m_name, std::make_shared<COperateMonitorSnapRule>(m_name));
    snaps->mappingSnapRule(m_name, "WorkStatDetection", m_name);
    snaps->mappingSnapRule(m_name, "WorkClothesDetection", m_name);
}

// ---- scene -----------------------------------------------------------------------------------

COperateMonitorScene::COperateMonitorScene(IIntelliComponent* owner) : IIntelliScene(owner) {
    // Exists before the line runs: the comparison requests may come at any time after.
    CWorkSuitCompareServer::instance();
}

COperateMonitorScene::~COperateMonitorScene() {
    void* buffer = getDetailBuffer();
    if (buffer != nullptr) std::free(buffer);
    setDetailBuffer(nullptr);
}

void* COperateMonitorScene::getDetailBuffer() const {
    void* buffer = nullptr;
    std::memcpy(&buffer, m_sceneStruct.detail.bytes, sizeof buffer);
    return buffer;
}

void COperateMonitorScene::setDetailBuffer(void* buffer) {
    std::memcpy(m_sceneStruct.detail.bytes, &buffer, sizeof buffer);
}

bool COperateMonitorScene::fillDetailSceneStruct(const Json::Value&) {
    return true;
}

bool COperateMonitorScene::reservedQuery() {
    return true;
}

void COperateMonitorScene::beforeStartSettingInter() {
    auto* pComponent = dynamic_cast<COperateMonitorComponent*>(m_owner);
    KV_ASSERT(pComponent);
}

void COperateMonitorScene::deinitInter() {}

}  // namespace Intelli
}  // namespace Zorvan

// The business-line loader of the start-up.
void loadOperateMonitor() {
    using namespace Zorvan::Intelli;
    CIntelliComponentManager::instance()->registerComponent(
        std::make_shared<COperateMonitorComponent>(g_operateMonitorSceneName));
    APP_INFO("libIntelli: loadOperateMonitor success!\n");
}
