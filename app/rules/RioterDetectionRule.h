// Gathering ("RioterDetection", algorithm rule type 9): a crowd covering at least a minimum
// rectangle of an area.
#pragma once

#include "app/rules/IntelliNormalRule.h"
#include "app/rules/RuleTools.h"

namespace Zorvan {
namespace Intelli {

class CRioterDetectionRule : public IIntelliNormalRule {
public:
    CRioterDetectionRule() = default;
    ~CRioterDetectionRule() override;

    static IIntelliRule* create() { return new CRioterDetectionRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);

    bool isValidRuleFrame() override;
    int getAlgRuleType() override { return 9; }
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) override;
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override;

private:
    void releaseDetail();
};

}  // namespace Intelli
}  // namespace Zorvan
