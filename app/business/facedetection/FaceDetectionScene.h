// The scene of the face detection line, one per video channel: it fills the face part of the
// algorithm scene record, keeps the channel's face snapshot strategy (with the line's two bytes)
// in step with the analyser, and tells the application adapter the snapshot scene mode and the
// face beautification.
#pragma once

#include <json/json.h>

#include <cstdint>

#include "app/config/FaceSnapShot.h"
#include "app/framework/IntelliScene.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Intelli {

class CFaceDetectionScene : public IIntelliScene {
public:
    explicit CFaceDetectionScene(IIntelliComponent* owner);
    ~CFaceDetectionScene() override;

    bool fillDetailSceneStruct(const Json::Value& scene) override;
    // Rule events are handled on the non-real-time pass only.
    bool isRealTimeEnabled() override { return false; }
    bool reservedQuery() override { return true; }
    void beforeStartSettingInter() override;
    void deinitInter() override;
    void afterStartSetting() override;

    // The strategy signal's callback: the record with the line's two bytes, then to the analyser.
    void onFaceSnapStrategy(const FaceSnapStrategy* strategy);

    // Test views.
    void copyStrategy(uint8_t out[256]);
    int8_t faceRoll() const { return m_faceRoll; }
    uint32_t maxCutoutFaceNum() const { return m_maxCutoutFaceNum; }
    bool privacyMaskSupport() const { return m_privacyMaskSupport; }
    bool isAttached() const { return m_faceSnapShot != nullptr; }

private:
    Component::TComPtr<AppIntelli::IIntelliAppAdapter> m_intelliAppAdapter;
    int8_t m_faceRoll;
    uint32_t m_maxCutoutFaceNum;
    bool m_privacyMaskSupport;
    // The strategy copy is written by the configuration thread and by the start.
    Infra::CMutex m_strategyMutex;
    uint8_t m_snapStrategy[256];
    ISnapStrategySignal* m_faceSnapShot;
};

}  // namespace Intelli
}  // namespace Zorvan
