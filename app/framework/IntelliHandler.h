// The base of the task handlers: one per configured rule of a scene. For every event of its rule
// it lets the rule write the event document and then does the business line's own work.
#pragma once

#include <json/json.h>

#include "app/analyser/EventRef.h"
#include "app/framework/CapSetting.h"

namespace Zorvan {
namespace Intelli {

class IIntelliComponent;
class IIntelliRule;
class IIntelliScene;

class IIntelliHandler {
public:
    IIntelliHandler(IIntelliComponent* owner, const CRuleCapSetting* cap, int ruleType);
    virtual ~IIntelliHandler();

    virtual void bindRule(IIntelliScene* scene, IIntelliRule* rule);
    // The rule's event document, then doBusiness.
    virtual void processEvent(const CEventRef& event, bool realTime, Json::Value& doc);
    // processEvent, then afterBusiness.
    virtual void handleEvent(const CEventRef& event, bool realTime, Json::Value& doc,
                             Json::Value& extra);
    virtual void onHook(void* arg);
    virtual void doBusiness(const CEventRef& event, bool realTime, Json::Value& doc);
    virtual void afterBusiness(const CEventRef& event, bool realTime, Json::Value& doc,
                               Json::Value& extra);

    IIntelliScene* getScene() const { return m_scene; }
    IIntelliComponent* getOwner() const { return m_owner; }
    const CRuleCapSetting* getRuleCapSetting() const { return m_cap; }
    IIntelliRule* getRule() const { return m_rule; }
    int getRuleType() const { return m_ruleType; }

protected:
    IIntelliScene* m_scene;
    IIntelliComponent* m_owner;
    const CRuleCapSetting* m_cap;
    IIntelliRule* m_rule;
    int m_ruleType;
};

}  // namespace Intelli
}  // namespace Zorvan
