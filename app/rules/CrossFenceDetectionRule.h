// The fence of the normal business line ("CrossFenceDetection", algorithm rule type 19): an
// upstairs and a downstairs line that objects cross.
#pragma once

#include "app/rules/IntelliNormalRule.h"
#include "app/rules/RuleTools.h"

namespace Zorvan {
namespace Intelli {

class CCrossFenceDetectionRule : public IIntelliNormalRule {
public:
    CCrossFenceDetectionRule() = default;
    ~CCrossFenceDetectionRule() override;

    static IIntelliRule* create() { return new CCrossFenceDetectionRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);

    bool isValidRuleFrame() override;
    int getAlgRuleType() override { return 19; }
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) override;
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override;

private:
    void releaseDetail();
};

}  // namespace Intelli
}  // namespace Zorvan
