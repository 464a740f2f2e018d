// The object-monitor line's plug-in to the framework, registered under "ObjectMonitor": the
// component makes the channel's scene and business, declares the object-placement and
// object-removal rule types with their task handlers, registers the two rule classes and the
// line's snapshot rule. The line acts on non-real-time results only.
#pragma once

#include <string>

#include "app/framework/IntelliBusiness.h"
#include "app/framework/IntelliComponent.h"
#include "app/framework/IntelliHandler.h"

namespace Zorvan {
namespace Intelli {

enum { objectPlacementRuleType = 236, objectRemovalRuleType = 237 };

class CObjectMonitorComponent : public IIntelliComponent {
public:
    explicit CObjectMonitorComponent(const std::string& name);
    ~CObjectMonitorComponent() override;

    IIntelliScene* createScene() override;
    void destroyScene(IIntelliScene* scene) override;
    std::string getSceneTypeName() override;
    AppIntelli::IIntelliBusinessPrototype* createBusiness(int channel) override;
    // Bits 3 and 7: the analyser may start without rules, video analyse format.
    void initSceneCapSetting(CSceneCapSetting& cap) override;
    void initInternal() override;
    void regRules() override;
    void regSnapRules() override;
};

class CObjectMonitorTaskHandler : public IIntelliHandler {
public:
    CObjectMonitorTaskHandler(IIntelliComponent* owner, const CRuleCapSetting* cap, int ruleType);
    // Nothing to add to the rule's event document.
    void doBusiness(const CEventRef& event, bool realTime, Json::Value& doc) override;

    static IIntelliHandler* create(IIntelliComponent* owner, CRuleCapSetting* cap, int ruleType);
    static void release(IIntelliHandler* handler);
};

class CObjectMonitorBusiness : public CIntelliBasicBusiness {
public:
    CObjectMonitorBusiness(int channel, const std::string& sceneTypeName);
    // Real-time results carry nothing for this line.
    void onRealTimeAnalyseData(int channel, int sceneCode, Memory::CPacket& packet,
                               const Json::Value& doc) override;
};

}  // namespace Intelli
}  // namespace Zorvan
