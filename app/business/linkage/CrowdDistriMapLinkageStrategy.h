// The linkage strategy of scene value 37 ("CrowdDistriMap"): from the crowd events of one result
// of the master's crowd-map business it picks one area (a crowd posture rule's region, a
// people-counting region of the crowd-map rule, or the circle round the densest crowd), points
// the slave at it with a locate command, keeps it there 5 s and ends the locate. While a locate
// runs, or for a while after the platform reports the slave back from an abnormal state, further
// data is ignored.
//
// Threads: onIntelliData on the crowd-map business's analysis thread (the only one touching the
// remembered rule and region), the timers on the timer workers, track results on the platform's
// thread; m_locked is atomic and m_infoMutex guards the target records.
#pragma once

#include <atomic>
#include <map>
#include <memory>

#include "app/business/linkage/ILinkageStrategy.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/ComPtr.h"
#include "shared/base/Mutex.h"
#include "shared/base/Timer.h"

namespace Zorvan {
namespace Intelli {

class CCrowdDistriMapLinkageStrategy : public ILinkageStrategy {
public:
    CCrowdDistriMapLinkageStrategy(int mainChannel, int sceneType);
    ~CCrowdDistriMapLinkageStrategy() override;

    bool stop() override;
    void onIntelliData(const Json::Value& data, Memory::CPacket* packet) override;
    bool manualTrack(int subChannel, uint32_t objectId) override;
    void initSupportRules() override;
    void setGroupInfoCaps(const Json::Value& group) override;
    void onActiveChanged() override;

    bool openTrackInstance();
    bool closeTrackInstance();
    bool sendLocateCommand(int action, const TrackTargetInfo& target);
    bool startNewTrack(const Json::Value& data);
    bool getTargetObj(const Json::Value& data, TrackTargetInfo& target);
    bool processCrowdPosture(const Json::Value& postures, int rect[4]);
    bool processRegionEvent(const Json::Value& regions, int rect[4]);
    bool getRegionInfoByID(int id, int rect[4]);
    void updateSubTrackObject(const TrackTargetInfo& target);
    // A copy of the slave channel's record; false when there is none.
    bool getLinkageSubrChannel(int subChannel, MainSubLinkageInfo& out);
    bool stopLastTrcak();
    void startTrackOutTimer();
    bool isLocked() const { return m_locked != 0; }

    int onLocateStatusResult(void* handler, const AppIntelli::TrackResult* result);
    static int zvopInterCrowdDistriMapLocateOnResult(void* handler,
                                                     const AppIntelli::TrackResult* result,
                                                     void* owner);

private:
    void onTrackOutTimer(unsigned long param);
    void onTrackLockTimer(unsigned long param);

    Component::TComPtr<AppIntelli::IIntelliAppAdapter> m_intelliAppAdapter;
    std::atomic<int> m_locked;
    Infra::CMutex m_infoMutex;
    std::map<unsigned, std::unique_ptr<MainSubLinkageInfo>> m_mainSubInfoMap;
    int m_regionID;
    int m_ruleID;
    Infra::CTimer m_trackOutTimer;
    Infra::CTimer m_lockTimer;
    bool m_attached;
};

}  // namespace Intelli
}  // namespace Zorvan
