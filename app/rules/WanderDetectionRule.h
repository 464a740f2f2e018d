// Loitering ("WanderDetection", algorithm rule type 6): objects that stay in an area.
#pragma once

#include "app/rules/IntelliNormalRule.h"
#include "app/rules/RuleTools.h"

namespace Zorvan {
namespace Intelli {

class CWanderDetectionRule : public IIntelliNormalRule {
public:
    CWanderDetectionRule() = default;
    ~CWanderDetectionRule() override;

    static IIntelliRule* create() { return new CWanderDetectionRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);

    bool isValidRuleFrame() override;
    int getAlgRuleType() override { return 6; }
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) override;
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override;

private:
    void releaseDetail();
};

}  // namespace Intelli
}  // namespace Zorvan
