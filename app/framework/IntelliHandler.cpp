#include "app/framework/IntelliHandler.h"

#include "app/framework/IntelliRule.h"

namespace Zorvan {
namespace Intelli {

IIntelliHandler::IIntelliHandler(IIntelliComponent* owner, const CRuleCapSetting* cap, int ruleType)
    : m_scene(nullptr), m_owner(owner), m_cap(cap), m_rule(nullptr), m_ruleType(ruleType) {}

IIntelliHandler::~IIntelliHandler() {}

void IIntelliHandler::bindRule(IIntelliScene* scene, IIntelliRule* rule) {
    m_scene = scene;
    m_rule = rule;
}

void IIntelliHandler::processEvent(const CEventRef& event, bool realTime, Json::Value& doc) {
    if (m_rule != nullptr) m_rule->packetEvent(event, doc);
    doBusiness(event, realTime, doc);
}

void IIntelliHandler::handleEvent(const CEventRef& event, bool realTime, Json::Value& doc,
                                  Json::Value& extra) {
    processEvent(event, realTime, doc);
    afterBusiness(event, realTime, doc, extra);
}

void IIntelliHandler::onHook(void*) {}
void IIntelliHandler::doBusiness(const CEventRef&, bool, Json::Value&) {}
void IIntelliHandler::afterBusiness(const CEventRef&, bool, Json::Value&, Json::Value&) {}

}  // namespace Intelli
}  // namespace Zorvan
