#include "app/business/facedetection/FaceDetectionScene.h"

#include <cstring>

#include "app/analyser/Analyser.h"
#include "app/analyser/FrameworkLog.h"
#include "app/business/facedetection/FaceDetectionComponent.h"
#include "app/business/facedetection/FaceDetectionSettings.h"
#include "app/business/flowstat/FaceFlowStat.h"
#include "app/config/JsonAccess.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

CFaceDetectionScene::CFaceDetectionScene(IIntelliComponent* owner)
    : IIntelliScene(owner),
      m_faceRoll(0),
      m_maxCutoutFaceNum(0),
      m_privacyMaskSupport(false),
      m_snapStrategy{},
      m_faceSnapShot(nullptr) {
    m_intelliAppAdapter = Component::getComponentInstance<AppIntelli::IIntelliAppAdapter>(
        Component::ClassID::local, Component::ServerInfo::none);
    if (!m_intelliAppAdapter) APP_WARN("m_intelliAppAdapter is null\n");
    const FaceDetectionProduct product = FaceDetectionProduct::read();
    m_maxCutoutFaceNum = product.maxCutoutFaceNum;
    m_privacyMaskSupport = product.privacyMaskSupport;
    // The face flow statistics install themselves where the product has them.
    (void)CFaceFlowStat::instance();
}

CFaceDetectionScene::~CFaceDetectionScene() {
    // A scene destroyed without its stop still leaves the signal.
    if (m_faceSnapShot != nullptr) m_faceSnapShot->detach(g_faceDetectionSceneName, this);
    m_faceSnapShot = nullptr;
    m_intelliAppAdapter = Component::TComPtr<AppIntelli::IIntelliAppAdapter>();
}

bool CFaceDetectionScene::fillDetailSceneStruct(const Json::Value& scene) {
    fillFaceSceneDetail(scene, reinterpret_cast<uint8_t*>(&m_sceneStruct), m_privacyMaskSupport,
                        m_faceRoll);
    return true;
}

void CFaceDetectionScene::onFaceSnapStrategy(const FaceSnapStrategy* strategy) {
    if (strategy == nullptr) return;
    Infra::CGuard guard(m_strategyMutex);
    std::memcpy(m_snapStrategy, strategy, sizeof m_snapStrategy);
    applyFaceSnapStrategy(m_snapStrategy, m_businessConfig.getRuleConfig(), m_maxCutoutFaceNum);
    IAnalyser* analyser = lockAnalyser();
    if (analyser == nullptr) return;
    analyser->setSnapStrategy(m_snapStrategy);
    analyser->leave();
}

void CFaceDetectionScene::copyStrategy(uint8_t out[256]) {
    Infra::CGuard guard(m_strategyMutex);
    std::memcpy(out, m_snapStrategy, sizeof m_snapStrategy);
}

void CFaceDetectionScene::beforeStartSettingInter() {
    m_faceSnapShot =
        attachFaceStrategy(m_channel, g_faceDetectionSceneName, this, m_faceSnapShot,
                           [this](const FaceSnapStrategy* s) { onFaceSnapStrategy(s); });
}

void CFaceDetectionScene::deinitInter() {
    if (m_faceSnapShot != nullptr) m_faceSnapShot->detach(g_faceDetectionSceneName, this);
    m_faceSnapShot = nullptr;
    sendFaceAdapterStop(m_intelliAppAdapter, m_channel);
}

void CFaceDetectionScene::afterStartSetting() {
    sendFaceAdapterStart(m_intelliAppAdapter, m_channel, m_businessConfig.getModuleConfig(),
                         m_businessConfig.getRuleConfig(), g_faceDetectionSceneName);
}

}  // namespace Intelli
}  // namespace Zorvan
