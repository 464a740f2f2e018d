// Fast motion ("MoveDetection", algorithm rule type 7): fast movement, sudden speed-up or
// slow-down in an area.
#pragma once

#include "app/rules/IntelliNormalRule.h"
#include "app/rules/RuleTools.h"

namespace Zorvan {
namespace Intelli {

class CMoveDetectionRule : public IIntelliNormalRule {
public:
    CMoveDetectionRule() = default;
    ~CMoveDetectionRule() override;

    static IIntelliRule* create() { return new CMoveDetectionRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);

    bool isValidRuleFrame() override;
    int getAlgRuleType() override { return 7; }
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) override;
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override;

private:
    void releaseDetail();
};

}  // namespace Intelli
}  // namespace Zorvan
