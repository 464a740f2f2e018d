// The task handler of the perimeter rules: after the rule has written an event document it adds
// the large-model verdict, the algorithm event id and the event attribute, withdraws a warning
// the large model judged false on the non-real-time path, and, for real-time events of rules
// that track, builds the extra document the perimeter business tracks with.
#pragma once

#include "app/framework/IntelliHandler.h"

namespace Zorvan {
namespace Intelli {

class CNormalTaskHandler : public IIntelliHandler {
public:
    CNormalTaskHandler(IIntelliComponent* owner, const CRuleCapSetting* cap, int ruleType);

    void doBusiness(const CEventRef& event, bool realTime, Json::Value& doc) override;
    // The extra document of a real-time event ("trackObj", "ruleName", ...).
    void afterBusiness(const CEventRef& event, bool realTime, Json::Value& doc,
                       Json::Value& extra) override;

    // The component's create and release functions.
    static IIntelliHandler* create(IIntelliComponent* owner, CRuleCapSetting* cap, int ruleType);
    static void release(IIntelliHandler* handler);
};

}  // namespace Intelli
}  // namespace Zorvan
