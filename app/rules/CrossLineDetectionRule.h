// The tripwire of the normal business line ("CrossLineDetection", algorithm rule type 0): a
// polyline that objects cross in the configured direction.
#pragma once

#include "app/rules/IntelliNormalRule.h"
#include "app/rules/RuleTools.h"

namespace Zorvan {
namespace Intelli {

class CCrossLineDetectionRule : public IIntelliNormalRule {
public:
    CCrossLineDetectionRule() = default;
    ~CCrossLineDetectionRule() override;

    static IIntelliRule* create() { return new CCrossLineDetectionRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);

    bool isValidRuleFrame() override;
    int getAlgRuleType() override { return 0; }
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) override;
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override;

private:
    void releaseDetail();
};

}  // namespace Intelli
}  // namespace Zorvan
