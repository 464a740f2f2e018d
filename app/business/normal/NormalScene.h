// The scene of the perimeter (normal) business line, one per video channel: the scene base turns
// every analysis result into rule events, frame and notification events, business callbacks and
// snapshots; this scene adds the large-model switch of the algorithm scene, the warn-event
// notifier for channels whose large model re-judges alarms, the removal of bulky object members
// from notification events, a raw copy of the result for master/slave groups, the AI light-mode
// control and the track-frame marker fed from every real-time result, the channel's ISP handle
// and the patrol clean-up of its rules.
//
// The analyser adapter creates it, sets its channel and then its configuration handlers; what
// depends on the channel is read once at that point (the first handler it makes).
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/business/normal/LightMode.h"
#include "app/business/normal/TrackFrameMarker.h"
#include "app/framework/IntelliScene.h"
#include "shared/base/Mutex.h"
#include "shared/base/Thread.h"

namespace Zorvan {
namespace Intelli {

// The scene-type name of the perimeter line.
extern const char* const g_normalSceneName;

enum : uint64_t {
    largeModelEnabledMask = 0xC1,  // the large-model word of an enabled check
};

class CNormalScene : public IIntelliScene {
public:
    explicit CNormalScene(IIntelliComponent* owner);
    ~CNormalScene() override;

    bool getStructCalibrateArea(CalibrateAreaStruct*& areas, uint32_t& count) override;
    CSceneCapSetting* getSceneCapSetting() override;
    bool isWarnMode(unsigned channel) override;
    bool configToSystem() override;
    bool fillDetailSceneStruct(const Json::Value& scene) override;
    std::vector<std::string> (*detailMembers() const)(const std::string& level) override;
    void onRealTimePacket(const VideoAnalysePacket* result) override;
    void splitNotifyEvents(const Json::Value& eventList, Json::Value& notifyList,
                           Json::Value& frameDoc) override;
    bool makeCallbackPacket(const AnalyseResultItem* item, const Json::Value& doc,
                            Memory::CPacket& packet, const Json::Value& extraList,
                            Json::Value& extraDoc) override;
    std::shared_ptr<IUpdateSingleCfg> createUpdateSingleCfg() override;
    std::shared_ptr<IConfigToSystemSingle> createConfigToSystemSingle() override;
    void beforeStartSettingInter() override;
    void afterStartSettingInter() override;
    void deinitInter() override;
    void cleanConfig() override;

    // Whether the analyser may start without rules ("SupportStartNoRule"); run by the updater.
    void updateCaps();
    // Queues the light mode a real-time result asks for.
    void appSetLightMode(const VideoAnalysePacket* result);
    // "MasterSlaveGlobal": element 0's "Enable".
    void onMasterSlaveGlobal(const char* name, const std::shared_ptr<Json::Value>& value);

    // The large-model word of the algorithm scene record.
    uint64_t getLargeModelMask() const;
    static uint64_t largeModelMaskOf(const void* sceneRecord);

    // Test views.
    bool isSupportLLM() const { return m_isSupportLLM; }
    bool isSupportAppControl() const { return m_isSupportAppControl; }
    bool isMasterSlaveEnable() const { return m_isMasterSlaveEnable.load(); }
    bool isMasterSlaveGroup() const { return m_isMasterSlaveGroup; }
    CTrackFrameMarker* getTrackFrameMarker() const { return m_trackFramePtr.get(); }
    void* getIspHandle() const { return m_hISP; }
    bool isLightModeRunning() const { return !m_lightThread.isThreadOver(); }
    size_t lightQueueSize();

private:
    // What depends on the channel: "NormalMulti", the large model, hidden trace frames and the
    // master/slave setting. Once, after the adapter has set the channel.
    void bindChannel();
    void updateLightModeThread(Infra::CThreadLite& thread);
    void sendLightMode(uint32_t mode, uint32_t& last);
    void stopLightModeThread();
    AppIntelli::IExtConfigMgr::Proc masterSlaveProc();

    CSceneCapSetting m_sceneCapSetting;
    uint32_t m_channelNum;
    bool m_isMasterSlaveGroup;
    Json::Value m_normalMulti;
    bool m_isSupportLLM;
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_extConfigMgr;
    std::vector<bool> m_supportWarnEvent;
    std::unique_ptr<CTrackFrameMarker> m_trackFramePtr;
    void* m_hISP;
    std::atomic<bool> m_isMasterSlaveEnable;
    bool m_isSupportAppControl;
    bool m_channelBound;
    bool m_masterSlaveAttached;
    Component::TComPtr<AppIntelli::IIntelliAppAdapter> m_intelliAppAdapter;
    Infra::CMutex m_lightMutex;
    CLightModeQueue m_lightQueue;
    // Last: it goes first, before anything its body reads.
    Infra::CThreadLite m_lightThread;
};

}  // namespace Intelli
}  // namespace Zorvan
