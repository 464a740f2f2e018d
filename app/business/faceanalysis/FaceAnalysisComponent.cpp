#include "app/business/faceanalysis/FaceAnalysisComponent.h"

#include <memory>
#include <mutex>

#include "app/analyser/FrameworkLog.h"
#include "app/analyser/IntelliSnapMgr.h"
#include "app/business/faceanalysis/FaceAnalysisBusiness.h"
#include "app/business/faceanalysis/FaceAnalysisScene.h"
#include "app/business/faceanalysis/FaceAnalysisSnapRule.h"
#include "app/config/FaceSnapShot.h"
#include "app/config/NorShareCfg.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/RuleManager.h"
#include "app/rules/FaceRules.h"

namespace Zorvan {
namespace Intelli {

const char* const g_faceAnalysisSceneName = "FaceAnalysis";

CFaceAnalysisComponent::CFaceAnalysisComponent(const std::string& name) {
    m_name = name;
}

CFaceAnalysisComponent::~CFaceAnalysisComponent() {}

IIntelliScene* CFaceAnalysisComponent::createScene() {
    return new CFaceAnalysisScene(this);
}

void CFaceAnalysisComponent::destroyScene(IIntelliScene* scene) {
    delete scene;
}

std::string CFaceAnalysisComponent::getSceneTypeName() {
    return m_name;
}

AppIntelli::IIntelliBusinessPrototype* CFaceAnalysisComponent::createBusiness(int channel) {
    return new CFaceAnalysisBusiness(channel, m_name);
}

void CFaceAnalysisComponent::initSceneCapSetting(CSceneCapSetting& cap) {
    cap.set(0, false);
    cap.set(sceneCapVideoFormat, true);
}

void CFaceAnalysisComponent::initInternal() {
    CRuleCapSetting cap;
    cap.set(ruleCapNotify, false);
    cap.set(ruleCapFrameEvent, true);
    cap.set(ruleCapDefault, true);
    registerRule(127, cap, nullptr);
}

void CFaceAnalysisComponent::regRules() {
    CRuleManager::instance()->regRule(g_faceAnalysisSceneName, &CFaceAnalysisRule::create, nullptr,
                                      &CFaceAnalysisRule::getDefaultConfig);
}

void CFaceAnalysisComponent::regSnapRules() {
    // The rule hears of its finished groups (the passer-by pictures) from the snapshot service.
    auto rule = std::make_shared<CFaceAnalysisSnapRule>(m_name);
    rule->init();
    CIntelliSnapMgr::instance()->registerSnapRule(m_name, m_name, rule);
}

void CFaceAnalysisComponent::regExtConfigs() {
    static std::once_flag once;
    std::call_once(once, [] { registerNorShareCfg("FaceSnapshot", &createFaceSnapShot); });
}

}  // namespace Intelli
}  // namespace Zorvan

// The business-line loader of the start-up.
void loadFaceAnalysis() {
    using namespace Zorvan::Intelli;
    CIntelliComponentManager::instance()->registerComponent(
        std::make_shared<CFaceAnalysisComponent>(g_faceAnalysisSceneName));
    APP_LOG(4, "libIntelli: loadFaceAnalysis success!\n");
}
