/*
 * Carries a perimeter scene's settings to the running analyser of its channel. beforeSetScene
 * notes the channel and clears the algorithm scene if needed; setRuleToSystem later uses that
 * channel to find the analyser. Each analyser obtained is locked and has to be given back with
 * leave() on every path.
 */
#include "app/business/normal/NormalConfigSingles.h"

#include <cstring>

#include "app/analyser/Analyser.h"
#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/analyser/FrameworkLog.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/business/normal/NormalScene.h"

namespace Zorvan {
namespace Intelli {

CNormalUpdateSingleCfg::CNormalUpdateSingleCfg(IIntelliComponent* owner, IIntelliScene* scene)
    : IUpdateSingleCfg(owner, scene) {}

void CNormalUpdateSingleCfg::updateCaps() {
    // A scene of another class is left alone, since the cast then yields null.
    if (auto* scene = dynamic_cast<CNormalScene*>(m_scene)) scene->updateCaps();
}

CNormalConfigToSystemSingle::CNormalConfigToSystemSingle(IIntelliScene* scene)
    : IConfigToSystemSingle(scene),
      m_sceneChannel(scene != nullptr ? static_cast<int>(scene->getChannel()) : 0) {}

void CNormalConfigToSystemSingle::beforeSetScene(unsigned channel) {
    m_sceneChannel = static_cast<int>(channel);
    CAnalyser* analyser = CDevAnalyserResourceMgr::instance()->getRunningAnalyserAndLock(
        g_normalSceneName, m_sceneChannel);
    if (analyser == nullptr) return;
    uint8_t current[analyserSceneRecordSize];
    analyser->getScene(current);
    if (current[0] == 0 && m_scene != nullptr &&
        CNormalScene::largeModelMaskOf(current) !=
            CNormalScene::largeModelMaskOf(&m_scene->m_sceneStruct)) {
        // All zero except the first byte, the scene type, which the check above also reads.
        uint8_t empty[analyserSceneRecordSize] = {};
        empty[0] = analyserNoScene;
        if (!analyser->setScene(empty)) APP_ERROR("setScene 255 failed!!!\n");
    }
    analyser->leave();
}

bool CNormalConfigToSystemSingle::setRuleToSystem() {
    CAnalyser* analyser = CDevAnalyserResourceMgr::instance()->getRunningAnalyserAndLock(
        g_normalSceneName, m_sceneChannel);
    if (analyser == nullptr) return false;
    VideoAnalyseRuleConfig* rules = nullptr;
    uint32_t count = 0;
    if (m_scene == nullptr || !m_scene->getStructRules(rules, count)) {
        analyser->leave();
        return false;
    }
    bool ok = analyser->setRuleConfig(count, rules);
    // getStructRules hands over an array that is released here, whether or not the analyser
    // accepted it.
    delete[] rules;
    if (!ok) APP_ERROR("apperror setRuleConfig failed!\n");
    analyser->leave();
    return ok;
}

}  // namespace Intelli
}  // namespace Zorvan
