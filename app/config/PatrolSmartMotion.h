// The patrol linkage's smart-motion rule and analysis state operations: while the PTZ camera
// patrols, the channel's smart motion detection is switched on or off and the channel's analysis
// is stopped or restarted through its analyser adapter. The patrol linkage object of a channel
// holds these members and operations.
#pragma once

#include "app/config/AlgRecords.h"
#include "app/config/ValueTables.h"

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace Zorvan {
namespace Intelli {

// The analyser of a channel, as far as the patrol linkage drives it.
class IPatrolAnalyser {
public:
    virtual ~IPatrolAnalyser() = default;
    virtual bool setRuleConfig(int count, const uint8_t* blocks) = 0;
    virtual bool startAnalyse() = 0;
    virtual bool stopAnalyse() = 0;
};

// The normal business's analyser adapter: getAnalyser adds a reference, releaseAnalyser drops it.
class IPatrolAnalyserAdapter {
public:
    virtual ~IPatrolAnalyserAdapter() = default;
    virtual bool canStart() = 0;
    virtual IPatrolAnalyser* getAnalyser() = 0;
    virtual void releaseAnalyser(IPatrolAnalyser* analyser) = 0;
};

class CPatrolSmartMotion {
public:
    // The platform application adapter's per-channel patrol clean-up; empty when the platform
    // offers no adapter.
    typedef std::function<void(unsigned channel)> ClearPatrol;

    CPatrolSmartMotion(unsigned channel, bool supportsPresetPatrol, bool supportsAutoScan,
                       ClearPatrol clearPatrol);

    void setSmartMotionRule(const Json::Value& event, bool flag);
    void clearSmartMotionRule();
    void stopAnalysis();
    bool hasPatrolConfig();
    void clearPlatformPatrol();

    // Set while a patrol linkage runs; null otherwise.
    void setAnalyserAdapter(IPatrolAnalyserAdapter* adapter);
    // The rules' patrol configurations by rule number.
    void setPatrolConfig(int rule, const Json::Value& config);
    // False when the rule had none.
    bool removePatrolConfig(int rule);
    // A copy of the rule's patrol configuration; false when it has none.
    bool getPatrolConfig(int rule, Json::Value& out);
    // True when no rule has a patrol configuration.
    bool patrolConfigEmpty();

    // The rule-name table that gives "SmartMotionDetection" its type number.
    static void setRuleTypeTable(const NameValue* table);
    // Fills the 512-byte rule block of an event.
    static void fillSmartMotionBlock(const Json::Value& event, bool flag, uint8_t* block);

private:
    unsigned m_channel;
    bool m_supportsPresetPatrol;
    bool m_supportsAutoScan;
    std::mutex m_patrolConfigsLock;
    std::map<int, Json::Value> m_patrolConfigs;
    std::mutex m_analyserLock;
    IPatrolAnalyserAdapter* m_analyserAdapter = nullptr;
    ClearPatrol m_clearPatrol;
};

}  // namespace Intelli
}  // namespace Zorvan
