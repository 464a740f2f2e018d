// The linkage strategy of scene value 0: the perimeter business of the master channel reports
// alarms and tracking data, and the slave PTZ camera follows one target at a time, by tracking it
// itself (JSON track commands: start, continue, stop), by taking it over when it leaves the
// master picture (relay), or by one positioning (locate). Timers limit the track duration and
// block new tracks for an idle time after the platform reports the end of a track.
//
// Threads: onIntelliData on the analysis threads, track results on the platform's thread, the
// timers on the timer workers, the configuration operations on the configuration thread and
// manualTrack on the request relay's thread. The track status is atomic; the target record is
// shared and found under m_infoMutex; the track and idle timers start and stop under their own
// mutexes.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <set>

#include "app/business/linkage/ILinkageStrategy.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/ComPtr.h"
#include "shared/base/Mutex.h"
#include "shared/base/Timer.h"

namespace Zorvan {
namespace Intelli {

class CNormalLinkageStrategy : public ILinkageStrategy {
public:
    enum TrackStatus { trackIdle = 0, trackRunning = 1, trackRelay = 2 };
    // Actions of the JSON track command.
    enum TrackAction { trackActionStart = 1, trackActionStop = 2, trackActionContinue = 3 };

    CNormalLinkageStrategy(int mainChannel, int sceneType);
    ~CNormalLinkageStrategy() override;

    bool stop() override;
    void onIntelliData(const Json::Value& data, Memory::CPacket* packet) override;
    bool manualTrack(int subChannel, uint32_t objectId) override;
    void initSupportRules() override;
    void setGroupInfoCaps(const Json::Value& group) override;
    void onActiveChanged() override;
    void onRelayTrackEnableChanged() override;

    bool getTargetObj(const Json::Value& data, TrackTargetInfo& target);
    bool startNewTrack(const Json::Value& data);
    bool continueTrack(const Json::Value& data, Memory::CPacket* packet);
    bool allowPriorityNewTarget(const TrackTargetInfo& target);

    bool sendTrackAction(int action, const TrackTargetInfo& target);
    bool oneLocatePro(int action, const TrackTargetInfo& target);
    bool oneRelayTrack(bool enable, const TrackTargetInfo& target);
    bool openTrackInstance();
    bool closeTrackInstance();

    std::shared_ptr<MainSubLinkageInfo> getMainSubLinkageInfo(int subChannel);
    void updateSubTrackObject(const TrackTargetInfo& target);
    bool getCurTrackInfo(TrackTargetInfo& target);
    void updateTrackObjTypes(const Json::Value& group);
    bool isTrackObjType(int type);
    void stopCurTrack();
    bool processTargetBySpeed(uint32_t objectId, int moving,
                              const std::shared_ptr<MainSubLinkageInfo>& info);

    void startTrackTimer(int step);
    void startTrackIdleTimer(unsigned seconds);
    void startTrackOutTimer();
    void stopTrackTimer();
    void stopTrackIdleTimer();
    void stopTrackOutTimer();
    void setTrackStatus(int value) { m_trackStatus = value; }
    int getTrackStatus() const { return m_trackStatus; }
    bool isTrackIdleTimerStarted();
    bool isTrackTimerStarted();

    void onTrackStatusResult(void* handler, const AppIntelli::TrackResult* result);
    static int zvopInterTrackOnResult(void* handler, const AppIntelli::TrackResult* result,
                                      void* owner);

private:
    void onTrackStepMinTimer(unsigned long param);
    void onTrackStepMaxTimer(unsigned long param);
    void onTrackIdleTimer(unsigned long param);
    void onRelayTrackOutTimer(unsigned long param);
    void resetTrack();

    std::atomic<int> m_trackStatus;
    std::map<int, std::shared_ptr<MainSubLinkageInfo>> m_mainSubInfoMap;
    Infra::CMutex m_infoMutex;
    Infra::CTimer m_trackTimer;
    Infra::CTimer m_trackIdleTimer;
    Infra::CTimer m_trackOutTimer;
    Component::TComPtr<AppIntelli::IIntelliAppAdapter> m_intelliAppAdapter;
    std::set<int> m_trackObjTypes;
    bool m_disappearRelayTrackEnable;
    Infra::CMutex m_trackTimerMutex;
    Infra::CMutex m_idleTimerMutex;
};

}  // namespace Intelli
}  // namespace Zorvan
