#include "app/business/facedetection/FaceDetectionComponent.h"

#include <memory>
#include <mutex>

#include "app/analyser/FrameworkLog.h"
#include "app/analyser/IntelliSnapMgr.h"
#include "app/business/facedetection/FaceDetectionBusiness.h"
#include "app/business/facedetection/FaceDetectionScene.h"
#include "app/business/facedetection/FaceDetectionSnapRule.h"
#include "app/config/FaceSnapShot.h"
#include "app/config/NorShareCfg.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/RuleManager.h"
#include "app/rules/FaceRules.h"

namespace Zorvan {
namespace Intelli {

const char* const g_faceDetectionSceneName = "FaceDetection";

CFaceDetectionComponent::CFaceDetectionComponent() {
    m_name = g_faceDetectionSceneName;
}

CFaceDetectionComponent::~CFaceDetectionComponent() {}

IIntelliScene* CFaceDetectionComponent::createScene() {
    return new CFaceDetectionScene(this);
}

void CFaceDetectionComponent::destroyScene(IIntelliScene* scene) {
    delete scene;
}

std::string CFaceDetectionComponent::getSceneTypeName() {
    return m_name;
}

AppIntelli::IIntelliBusinessPrototype* CFaceDetectionComponent::createBusiness(int channel) {
    return new CFaceDetectionBusiness(channel, m_name);
}

void CFaceDetectionComponent::initSceneCapSetting(CSceneCapSetting& cap) {
    cap.set(sceneCapVideoFormat, true);
}

void CFaceDetectionComponent::initInternal() {
    CRuleCapSetting cap;
    cap.set(ruleCapNotify, false);
    cap.set(ruleCapFrameEvent, true);
    cap.set(ruleCapDefault, true);
    registerRule(23, cap, nullptr);
}

void CFaceDetectionComponent::regRules() {
    CRuleManager::instance()->regRule(g_faceDetectionSceneName, &CFaceDetectionRule::create,
                                      nullptr, &CFaceDetectionRule::getDefaultConfig);
}

void CFaceDetectionComponent::regSnapRules() {
    CIntelliSnapMgr::instance()->registerSnapRule(m_name, m_name,
                                                  std::make_shared<CFaceDetectionSnapRule>(m_name));
}

void CFaceDetectionComponent::regExtConfigs() {
    // The registry keeps the first creator of a name; registering once per process is enough.
    static std::once_flag once;
    std::call_once(once, [] { registerNorShareCfg("FaceSnapshot", &createFaceSnapShot); });
}

}  // namespace Intelli
}  // namespace Zorvan

// The business-line loader of the start-up.
void loadFaceDetection() {
    using namespace Zorvan::Intelli;
    CIntelliComponentManager::instance()->registerComponent(
        std::make_shared<CFaceDetectionComponent>());
    APP_LOG(6, "loadFaceDetection!\n");
}
