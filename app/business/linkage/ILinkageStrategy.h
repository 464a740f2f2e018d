// The base of the linkage strategies: one strategy serves one (master channel, scene value) of
// the linkage manager. It receives the master's analysis data and drives the slave's PTZ through
// the platform's application adapter; the base keeps the group's global linkage setting
// ("MasterSlaveGlobal"), says whether auto tracking is active and holds the new-target priority
// test. Also the records the strategies share: the current target of a slave channel and a
// target taken from analysis data.
//
// Threads: the configuration operations run on the configuration thread under the manager's
// locks; onIntelliData on the analysis threads without them. The settings are atomics, so the
// strategies read them from any thread.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

struct VideoAnalysePacket;

namespace Zorvan {
namespace Memory {
class CPacket;
}
namespace AppIntelli {
struct LocateCommand;
}

namespace Intelli {

// A rectangle of the platform's 1024 grid and the time it was seen.
struct LinkageEntry {
    int32_t left, top, right, bottom;
    int64_t time;
};

// The current linkage target of a slave channel (zeroed on creation).
struct MainSubLinkageInfo {
    uint32_t objectId;
    char uuid[24];  // at most 21 characters
    int32_t objectType;
    int32_t sceneType;   // the scene value of the strategy that made the record
    int32_t ruleType;    // the rule type of the event that started the track (186: smart motion)
    int32_t status;      // the strategy's state of the target
    uint32_t lostCount;  // analysis frames without the target (normal strategy)
    int32_t trackType;   // 0 automatic, 1 manual
    LinkageEntry refEntry;
    LinkageEntry lastEntry;
    uint32_t tickCount;  // selection wake-ups since the locate started (object detect)
    int64_t stillSince;  // wall-clock seconds since the target stands still, 0 while it moves
};

enum { trackRectsMax = 100 };

// A target taken from analysis data (zeroed before filling).
struct TrackTargetInfo {
    uint32_t objectId;
    char uuid[22];  // at most 21 characters
    int32_t ruleType;
    int32_t objectType;
    int32_t trackType;  // 0 automatic, 1 manual
    int32_t state;      // 1 for a new target
    int32_t rect[4];    // left, top, right, bottom on the 1024 grid
    uint16_t fps;
    uint16_t rectsNum;
    int32_t rects[trackRectsMax][4];  // the recent rectangles of the target, oldest first
};

// Scene values of the strategies and the relay function.
enum LinkageSceneValue {
    linkageSceneNormal = 0,
    linkageSceneObjectDetect = 29,
    linkageSceneCrowdDistriMap = 37,
    linkageSceneRelayTrack = 87,
    linkageSceneUnknown = 255,
};

// The rule type of "SmartMotionDetection".
enum { smartMotionRuleType = 186 };

// Object actions of the analysis data: "Remove" and "Disappear".
enum { objectActionRemove = 3, objectActionDisappear = 4 };

class ILinkageStrategy {
public:
    ILinkageStrategy(int mainChannel, int sceneType);
    virtual ~ILinkageStrategy();
    ILinkageStrategy(const ILinkageStrategy&) = delete;
    ILinkageStrategy& operator=(const ILinkageStrategy&) = delete;

    virtual bool init();
    virtual bool start();
    // Ends the current linkage activity.
    virtual bool stop();
    virtual int reservedQuery();
    virtual void onIntelliData(const Json::Value& data, Memory::CPacket* packet);
    virtual bool manualTrack(int subChannel, uint32_t objectId);
    // The group's entry of "MasterSlaveGlobal".
    virtual void setLinkGlobalCfg(const Json::Value& cfg);
    // The group's entry of "MasterSlaveGroup".
    virtual void setLinkGroupCfg(const Json::Value& cfg);
    // The master channel's analysis module of the strategy's scene class (null when none).
    virtual void setVideoAnalyseModuleCfg(const Json::Value& module);
    virtual void initSupportRules();
    // The group's product-definition entry; called once right after construction.
    virtual void setGroupInfoCaps(const Json::Value& group);
    virtual void onActiveChanged();
    virtual void onRelayTrackEnableChanged();

    // Priority on, and more than the minimum duration since the last track start.
    bool allowPriorityNewTarget();
    void updateLastTrackTime();
    bool isSupportRule(const std::string& code) const;
    bool isSupportSmdRule(const std::string& code) const;

    bool isActive() const { return m_active; }
    bool isEnable() const { return m_enable; }
    int getMainChannel() const { return m_mainChannel; }
    int getSceneType() const { return m_sceneType; }
    // The slave channels the manager assigned (configuration thread only).
    void addSubChannel(int channel) { m_subChannels.insert(channel); }
    const std::set<int>& getSubChannels() const { return m_subChannels; }

    // The platform's linkage capabilities (its product-definition item "MasterSlaveGroup"),
    // asked once per process; null when the platform did not answer.
    static Json::Value getLinkageCaps();
    // The next getLinkageCaps asks the platform again (tests, a new platform).
    static void forgetLinkageCaps();

protected:
    // The track times a locate command carries: none, the minimum in both fields (a one-shot
    // locate is held for the minimum; the track timer ends a track at the maximum), or the
    // minimum and the maximum (a relay).
    enum LocateTimes { locateTimesNone, locateTimesMinimum, locateTimesMinMax };

    // A zeroed locate command of this strategy's channels, zoom ratio and idle time, with the
    // track times that times names; no blocks.
    void fillLocateCommand(AppIntelli::LocateCommand& command, int action, uint32_t objectId,
                           const int32_t rect[4], LocateTimes times) const;

    const int m_mainChannel;
    const int m_subChannel;
    const int m_sceneType;
    std::atomic<bool> m_active;
    std::atomic<bool> m_enable;
    std::atomic<bool> m_relayTrackEnable;
    std::atomic<unsigned> m_trackIdleTime;
    std::atomic<unsigned> m_autoTrackTimeMin;
    std::atomic<unsigned> m_autoTrackTimeMax;
    std::atomic<int> m_expectRatio;
    std::atomic<int> m_trackLocateUnlockTime;
    std::atomic<bool> m_priorityNewTargetEnable;
    std::atomic<unsigned> m_priorityMinDuration;
    std::atomic<uint64_t> m_lastTrackTime;
    std::set<std::string> m_supportRules;
    Json::Value m_groupInfo;
    std::set<int> m_subChannels;
    std::set<std::string> m_supportSmdRules;
};

// A platform record's 16-bit time field: larger values are held at the field's maximum.
uint16_t linkageSeconds16(unsigned seconds);
// A timer delay of that many seconds in milliseconds: none for a negative value, and at most
// what the timer can take.
unsigned linkageDelayMs(int64_t seconds);
// The analysis result at the start of a packet's buffer; null when the packet holds none.
const VideoAnalysePacket* linkageResultOf(Memory::CPacket* packet);
// The object type word of the platform's records: "Human" (1), "Vehicle" (2) or "Unknown".
const char* linkageObjectTypeText(int objectType);
// A coordinate of the 8192 grid on the platform's 1024 grid (truncated toward zero).
inline int32_t toLinkageGrid(int64_t v) {
    return static_cast<int32_t>(v / 8);
}

}  // namespace Intelli
}  // namespace Zorvan
