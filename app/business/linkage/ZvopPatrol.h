// The patrol linkage of one channel: perimeter rules that carry a "PatrolLinkage" make the camera
// tour presets or auto-scan when they raise an event; the platform runs the patrol and tells, by
// its patrol events, when the analysis is to stop or to run again. Other business lines attach a
// procedure to learn of those switches (1: the analysis runs again, 2: it stops).
//
// The rules' patrol configurations, the analyser adapter of the business that started the last
// patrol and the smart-motion and analysis operations live in the channel's CPatrolSmartMotion;
// this class adds the platform's side. Lock order: the adapter lock before the smart-motion
// object's own; the event lock is held alone, and the attached procedures are called without
// any lock.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/config/PatrolSmartMotion.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/ComPtr.h"
#include "shared/base/Function.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Intelli {

class CAnalyserAdapter;

class CZvopPatrol {
public:
    typedef Infra::TFunction1<void, int> PatrolProc;

    enum { maxChannels = 32, maxProcs = 16 };
    // What the attached procedures are told.
    enum { patrolAnalyseRestart = 1, patrolAnalyseStop = 2 };

    // The channel's object, made on first use and kept for the process; null (with a warning)
    // for channel 32 or more.
    static CZvopPatrol* instance(unsigned channel);

    // Reads the channel's patrol capabilities from the platform.
    explicit CZvopPatrol(unsigned channel);
    // Detaches the platform's patrol events.
    ~CZvopPatrol();
    CZvopPatrol(const CZvopPatrol&) = delete;
    CZvopPatrol& operator=(const CZvopPatrol&) = delete;

    // Takes the patrol configuration of the accepted rules of the document (an array of rule
    // configurations of class "Normal"); attaches the platform's patrol events while any rule
    // has one.
    void initPatrolConfig(const Json::Value& rules);
    // Drops the rule's patrol configuration (a missing one only warns); the last one gone
    // detaches the platform's events.
    void cleanPatrolConfigByRuleId(uint16_t ruleId);
    // Asks the platform for the rule's patrol; when it accepts and the rule does not track, the
    // analysis of the adapter's business stops at once. The business pointer is not used.
    void startPatrolLinkage(uint16_t ruleId, CAnalyserAdapter* adapter, void* business);
    // True when the channel can patrol (presets or auto-scan) and some rule has a patrol
    // configuration.
    bool isPatrolEnabled();
    // Ends the platform's running patrol of the channel.
    void stopPatrolLinkage();

    // "appwarn proc is attached\n" when it is already attached.
    void attach(const PatrolProc& proc);
    void detach(const PatrolProc& proc);

    // The platform's patrol-event callback (owner: the patrol object); always 0.
    static int zvopOnPatrolLinkageEvent(unsigned type, const char* text, unsigned length,
                                        void* owner);
    void onPatrolLinkageEvent(unsigned type, const Json::Value& doc);
    void setSmartMotionRule(const Json::Value& doc, int mode);
    void clearAnalyseRules();
    void stopPatrolAnalyse();

    // The request that startPatrolLinkage sends for a configuration entry {"PatrolLinkage",
    // "TrackEnable", "RuleType"}; false (with the error) when it cannot be built. presets holds
    // the preset list the request points to.
    bool buildPatrolLinkage(const Json::Value& entry, AppIntelli::PatrolLinkageRequest& request,
                            std::vector<AppIntelli::PatrolPresetItem>& presets);

    bool supportsTrack() const { return m_trackSupport; }
    bool supportsPreset() const { return m_presetSupport; }
    bool supportsAutoScan() const { return m_autoScanSupport; }
    bool isEventAttached();

    // The supported patrol rule types are read from the product definition again (tests).
    static void forgetSupportedRuleTypes();

private:
    class CAdapterBridge;

    void detachEvents();
    void notify(int value);

    unsigned m_channel;
    bool m_trackSupport;
    bool m_presetSupport;
    bool m_autoScanSupport;
    Infra::CMutex m_eventMutex;
    bool m_attached;
    Infra::CMutex m_adapterMutex;
    std::unique_ptr<CAdapterBridge> m_analyserAdapter;
    Component::TComPtr<AppIntelli::IIntelliAppAdapter> m_intelliAppAdapter;
    std::unique_ptr<CPatrolSmartMotion> m_smartMotion;
    Infra::CMutex m_procMutex;
    PatrolProc m_procs[maxProcs];
};

}  // namespace Intelli
}  // namespace Zorvan
