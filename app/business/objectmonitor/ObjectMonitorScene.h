// The scene of the object-monitor line (objects left in or taken out of a watched area), one per
// video channel. Besides what the scene base does, on channels whose product definition declares
// a large model it keeps a title with the model's name burnt into the channel's video overlay
// while the analysis runs, refreshed every two seconds by "ObjectMonitorOsdUpdateThread".
//
// m_osdMutex guards m_videoWidget only; overlay pushes happen outside it. The "VideoWidget"
// observer runs on the configuration component's thread, start and stop on the scene's caller,
// the refresh on the overlay thread, which stop ends through m_isexport and joins.
#pragma once

#include <json/json.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/framework/ConfigToSystemSingle.h"
#include "app/framework/IntelliScene.h"
#include "app/framework/UpdateSingleCfg.h"
#include "shared/base/Mutex.h"
#include "shared/base/Thread.h"

namespace Zorvan {
namespace Intelli {

extern const char* const g_objectMonitorSceneName;

// The object-monitor fields of the scene record.
enum : size_t {
    objectMonitorAlarmIndependentOffset = 40,  // byte
    objectMonitorLLMMaskOffset = 56,           // 64-bit
};
enum : uint64_t { objectMonitorLLMEnabledMask = 7 };
// The overlay kind of the model-name title.
enum { objectMonitorOverlayKind = 3 };

class CObjectMonitorScene : public IIntelliScene {
public:
    explicit CObjectMonitorScene(IIntelliComponent* owner);
    ~CObjectMonitorScene() override;

    CSceneCapSetting* getSceneCapSetting() override;
    bool configToSystem() override;
    bool fillDetailSceneStruct(const Json::Value& scene) override;
    bool reservedQuery() override;
    std::shared_ptr<IUpdateSingleCfg> createUpdateSingleCfg() override;
    std::shared_ptr<IConfigToSystemSingle> createConfigToSystemSingle() override;
    void beforeStartSettingInter() override;
    void afterStartSettingInter() override;
    void deinitInter() override;

    // Sends the widget element with the model name to the overlay; -1 without a configuration
    // component (no "ObjectMonitor" element for the channel), else 0.
    int pushOverlay(const Json::Value& widget);
    // "VideoWidget" changed: only the channel title's two colours are taken.
    void onVideoWidget(const char* name, const std::shared_ptr<Json::Value>& value);

    // Test views.
    bool isSupportLLM() const { return m_supportLLM; }
    const std::string& getModelName() const { return m_modelName; }
    uint64_t getLLMMask() const;
    uint8_t getAlarmIndependent() const;
    bool isOsdRunning() const { return !m_osdThread.isThreadOver(); }
    Json::Value widgetOfChannel();

private:
    friend class CObjectMonitorUpdateSingleCfg;
    // What depends on the channel: the definition's element and the large-model set-up. Once,
    // after the adapter has set the channel.
    void bindChannel();
    void osdThreadProc(Infra::CThreadLite& thread);
    void stopOsdThread();
    AppIntelli::IExtConfigMgr::Proc widgetProc();

    CSceneCapSetting m_sceneCapSetting;
    Json::Value m_objectMonitorDef;
    Infra::CMutex m_osdMutex;
    Json::Value m_videoWidget;
    bool m_supportLLM;
    std::string m_modelName;
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_extConfigMgr;
    std::atomic<bool> m_isexport;
    bool m_channelBound;
    bool m_widgetAttached;
    // The two-second pause, cut short by stop.
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepWake;
    // Last: it goes first, before anything its body reads.
    Infra::CThreadLite m_osdThread;
};

class CObjectMonitorUpdateSingleCfg : public IUpdateSingleCfg {
public:
    CObjectMonitorUpdateSingleCfg(IIntelliComponent* owner, IIntelliScene* scene);
    // The analyser of this line never starts without rules.
    void updateCaps() override;
};

class CObjectMonitorConfigToSystemSingle : public IConfigToSystemSingle {
public:
    explicit CObjectMonitorConfigToSystemSingle(IIntelliScene* scene);
    ~CObjectMonitorConfigToSystemSingle() override;
};

}  // namespace Intelli
}  // namespace Zorvan
