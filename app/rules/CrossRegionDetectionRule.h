// The area rule of the normal business line ("CrossRegionDetection", algorithm rule type 1):
// objects that appear, disappear, stay inside or cross the border of a polygon.
#pragma once

#include "app/rules/IntelliNormalRule.h"
#include "app/rules/RuleTools.h"

namespace Zorvan {
namespace Intelli {

class CCrossRegionDetectionRule : public IIntelliNormalRule {
public:
    CCrossRegionDetectionRule() = default;
    ~CCrossRegionDetectionRule() override;

    static IIntelliRule* create() { return new CCrossRegionDetectionRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);

    bool isValidRuleFrame() override;
    int getAlgRuleType() override { return 1; }
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) override;
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override;

private:
    void releaseDetail();
};

}  // namespace Intelli
}  // namespace Zorvan
