// The patrol linkage of one channel: perimeter rules that carry a "PatrolLinkage" make the camera
// tour presets or auto-scan when they raise an event; the platform runs the patrol and tells, by
// its patrol events, when the analysis is to stop or to run again. Other business lines attach a
// procedure to learn of those switches (1: the analysis runs again, 2: it stops).
//
// Only the interface lives here so far; the class comes with the camera linkage subsystem.
#pragma once

#include <json/json.h>

#include <cstdint>

#include "app/infra/Function.h"

namespace Zorvan {
namespace Intelli {

class CAnalyserAdapter;

class CZvopPatrol {
public:
    typedef Infra::TFunction1<void, int> PatrolProc;

    // The channel's object, made on first use and kept for the process; null (with a warning)
    // for channel 32 or more.
    static CZvopPatrol* instance(unsigned channel);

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
};

}  // namespace Intelli
}  // namespace Zorvan
