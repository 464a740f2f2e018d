// The scene of the face analysis line, one per video channel, and its configuration updater: the
// scene fills the face part of the algorithm scene record (angle limits, privacy mask), keeps the
// channel's face snapshot strategy with the line's two bytes in step with the analyser and tells
// the application adapter the snapshot scene mode and the beautification; the updater carries
// the strategy's trip line into the face analysis rules.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "app/config/FaceSnapShot.h"
#include "app/framework/IntelliScene.h"
#include "app/framework/UpdateSingleCfg.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Intelli {

class CFaceAnalysisScene : public IIntelliScene {
public:
    // withLibrary: make sure the program's face library server runs (tests leave it out).
    explicit CFaceAnalysisScene(IIntelliComponent* owner, bool withLibrary = true);
    ~CFaceAnalysisScene() override;

    void getEventHandler(const Json::Value& event, Json::Value& handler) override;
    bool fillDetailSceneStruct(const Json::Value& scene) override;
    bool isRealTimeEnabled() override { return false; }
    bool reservedQuery() override { return true; }
    std::shared_ptr<IUpdateSingleCfg> createUpdateSingleCfg() override;
    void beforeStartSettingInter() override;
    void deinitInter() override;
    void afterStartSetting() override;

    // The strategy signal's callback: the record with the line's two bytes, then to the analyser.
    void applySnapStrategy(const FaceSnapStrategy* strategy);

    // Test views.
    void copyStrategy(uint8_t out[256]);
    bool eventFollowLib() const { return m_eventFollowLib; }

private:
    Component::TComPtr<AppIntelli::IIntelliAppAdapter> m_intelliAppAdapter;
    int8_t m_faceYaw;
    int8_t m_facePitch;
    int8_t m_faceRoll;
    uint32_t m_maxCutoutFaceNum;
    bool m_eventFollowLib;
    bool m_privacyMaskSupport;
    Infra::CMutex m_strategyMutex;
    uint8_t m_snapStrategy[256];
    ISnapStrategySignal* m_faceSnapShot;
};

class CFaceAnalysisUpdateSingleCfg : public IUpdateSingleCfg {
public:
    CFaceAnalysisUpdateSingleCfg(IIntelliComponent* owner, IIntelliScene* scene);
    ~CFaceAnalysisUpdateSingleCfg() override;

    // The trip line of a "TripLine" strategy (points times 8) and its direction; -1 without.
    void applySnapStrategy(const FaceSnapStrategy* strategy);
    void modifyRuleFrame(Json::Value& ruleFrame) override;

    int direction();

private:
    Infra::CMutex m_mutex;
    std::vector<std::pair<int32_t, int32_t>> m_points;
    int32_t m_direction;
    ISnapStrategySignal* m_signal;
};

}  // namespace Intelli
}  // namespace Zorvan
