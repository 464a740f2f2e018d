// The road-damage rule ("RoadDamageDetection", algorithm rule type 285): potholes and cracks in
// a road area, each event with the damaged objects and their measured size.
#pragma once

#include "app/framework/IntelliRule.h"
#include "app/rules/RuleTools.h"

namespace Zorvan {
namespace Intelli {

class CRoadDamageDetectionRule : public IIntelliRule {
public:
    CRoadDamageDetectionRule() = default;
    ~CRoadDamageDetectionRule() override;
    static IIntelliRule* create() { return new CRoadDamageDetectionRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);

    bool isValidRuleFrame() override {
        return isDrawn(m_config, "DetectRegion", Drawn::region, m_notAnalysed, m_refusal);
    }
    int getAlgRuleType() override { return 285; }
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) override;
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override;

private:
    void releaseDetail();
};

}  // namespace Intelli
}  // namespace Zorvan
