// The component of the people-counting line, registered under "NumberStat": it declares the
// line's three rule types (people counting 14, area head count 142, queue length 29), registers
// their rule classes and checks a people-counting rule document.
#pragma once

#include <json/json.h>

#include <string>

#include "app/framework/IntelliComponent.h"

namespace Zorvan {
namespace Intelli {

class CNumberStatComponent : public IIntelliComponent {
public:
    explicit CNumberStatComponent(const std::string& name);
    ~CNumberStatComponent() override;

    IIntelliScene* createScene() override;
    void destroyScene(IIntelliScene* scene) override;
    std::string getSceneTypeName() override;
    // A CNumberStatBusiness, as createNumberStatBusiness.
    AppIntelli::IIntelliBusinessPrototype* createBusiness(int channel) override;
    AppIntelli::IIntelliBusinessPrototype* createNumberStatBusiness(int channel);
    // Bit 5 of the scene capabilities.
    void initSceneCapSetting(CSceneCapSetting& cap) override;
    void initInternal() override;
    void regRules() override;

    // A "NumberStat" rule needs an object "Config" with the arrays "DetectRegion" and
    // "DetectLine"; the first thing missing is logged.
    static bool onVerifyRuleNumberStat(const Json::Value& rule);
};

}  // namespace Intelli
}  // namespace Zorvan

// The business-line loader: registers the component under "NumberStat".
void loadNumberStat();
