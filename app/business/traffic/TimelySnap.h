// The timed ("timely") snapshot mode of the illegal-parking business line: while a channel's
// "TrafficIllegalSnapMode" element has the integer "SnapMode" 2, the thread "TimelySnap" snaps the
// parked objects it holds at their intervals, pausing the PTZ tour meanwhile, and parking events
// of such a channel are composed by the snapshot rule "TrafficParkingTimelySnap".
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/framework/ExtConfigMgr.h"
#include "app/infra/Mutex.h"
#include "app/infra/Thread.h"

namespace Zorvan {
namespace Intelli {

class CTimelySnap {
public:
    // One object waiting for its timed snapshot.
    struct TimelyObject {
        uint32_t objectId;
        char uuid[22];
        uint16_t channel;
        uint8_t reserved[8];
        int32_t value0;        // passed on to the analyser
        uint64_t position[2];  // the object's position data, passed on to the analyser
        int32_t panA, tiltA, zoomA;
        int32_t panB, tiltB, zoomB;
        int32_t zoomRatio;  // tenths, 0 to 10
        int32_t snapState;  // 1 while its snapshot is in progress
        uint32_t utc;       // object time, seconds since 1970
        uint32_t interval;  // seconds
        int32_t mode;       // 0, 1 or 2
        uint8_t reserved2[36];
        int32_t value1;  // passed on to the analyser
    };

    // Created on first use under a static mutex.
    static CTimelySnap* instance();
    virtual ~CTimelySnap();
    CTimelySnap(const CTimelySnap&) = delete;
    CTimelySnap& operator=(const CTimelySnap&) = delete;

    // The rule type begins with "TrafficParking" and the channel is in timed mode.
    bool isTimelySnapRule(int channel, const std::string& ruleType);
    // The channel's element of the stored configuration has the integer "SnapMode" 2.
    bool isTimelyChannel(int channel);
    // The "TrafficIllegalSnapMode" change procedure.
    void onSnapModeCfg(const char* name, const std::shared_ptr<Json::Value>& config);

private:
    CTimelySnap();
    void runThread(Infra::CThreadLite& thread);
    void startThread();
    void stopThread();
    bool setSnap(const TimelyObject& object);

    Infra::CMutex m_mutex;  // guards the three tables
    std::map<uint32_t, TimelyObject> m_objects;
    std::map<uint32_t, TimelyObject> m_objects2;
    std::map<uint32_t, uint64_t> m_snapping;
    std::unique_ptr<Infra::CThreadLite> m_thread;
    Json::Value m_snapModeCfg;
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
    uint64_t m_snapTimeout;
};

}  // namespace Intelli
}  // namespace Zorvan
