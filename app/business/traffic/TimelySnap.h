// The timed ("timely") snapshot mode of the illegal-parking business line: while a channel's
// "TrafficIllegalSnapMode" element has the integer "SnapMode" 2, the thread "TimelySnap" snaps the
// parked objects it holds at their intervals, pausing the PTZ tour meanwhile, and parking events
// of such a channel are composed by the snapshot rule "TrafficParkingTimelySnap".
//
// Locks: the table lock guards the three tables (the thread leaves it around each PTZ command and
// takes the analyser's lock inside it: table lock, then analyser lock); the configuration lock
// guards the stored configuration, which the scene threads read.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/components/ExtConfigMgr.h"
#include "platform/components/PtzIntelliAppMgr.h"
#include "shared/base/Mutex.h"
#include "shared/base/Thread.h"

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

    // The analyse-object command of one object, as the analyser takes it.
    struct AnalyseObjectCommand {
        int32_t count;  // 1
        int32_t reserved;
        uint64_t position[2];
        uint8_t type;  // 2
        uint8_t mode;
        char uuid[22];
        int32_t value0;
        int32_t value1;
        int32_t pan, tilt, zoom;  // the PTZ target
    };

    // What the thread carries from cycle to cycle.
    struct CycleState {
        bool pause = false;      // the tour is paused by this thread
        bool needReset = false;  // the tour is to be resumed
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

    // Holds an object for its timed snapshot (in the second table, processed first, or the first).
    void addObject(const TimelyObject& object, bool second);
    // One cycle of the thread at now (seconds since 1970), without its sleep.
    void runCycle(uint64_t now, CycleState& state,
                  const Component::TComPtr<PTZ::IPtzIntelliAppMgr>& ptz);
    // The PTZ target of an object: position A, position B, or A's position with the zoom between
    // B and A (mode 2).
    static void ptzTarget(const TimelyObject& object, int32_t& pan, int32_t& tilt, int32_t& zoom);

    // Test views.
    size_t objectCount();
    size_t snappingCount();
    bool isThreadRunning();

private:
    CTimelySnap();
    // Stores the configuration and starts or stops the thread; drop: a configuration without a
    // timed channel also drops the snapshot tasks and split groups.
    void applySnapModeCfg(const std::shared_ptr<Json::Value>& config, bool drop);
    void runThread(Infra::CThreadLite& thread);
    void startThread();
    void stopThread();
    // Handles at most one due object of the table; called with the table lock held.
    void processTable(std::map<uint32_t, TimelyObject>& table, uint64_t now, CycleState& state,
                      const Component::TComPtr<PTZ::IPtzIntelliAppMgr>& ptz);
    bool setSnap(const TimelyObject& object);
    bool analyserRunning(int channel);
    static void tourCommand(const Component::TComPtr<PTZ::IPtzIntelliAppMgr>& ptz, int command);

    Infra::CMutex m_mutex;  // guards the three tables
    std::map<uint32_t, TimelyObject> m_objects;
    std::map<uint32_t, TimelyObject> m_objects2;
    std::map<uint32_t, uint64_t> m_snapping;
    std::unique_ptr<Infra::CThreadLite> m_thread;
    Infra::CMutex m_cfgMutex;  // guards m_snapModeCfg
    Json::Value m_snapModeCfg;
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
    uint64_t m_snapTimeout;
};

}  // namespace Intelli
}  // namespace Zorvan
