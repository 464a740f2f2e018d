// The work-clothes rule of the operate-monitor business line ("WorkClothesDetection", algorithm
// rule type 182): whether workers wear the prescribed helmet, hat, clothes, mask, apron, gloves,
// shoe covers, boots, safety belt or vest. Products whose operate-monitor class alias is
// "ToolingInspection" configure it as one item per protective-equipment description.
#pragma once

#include <string>

#include "app/anls/WorkClothesEvent.h"
#include "app/framework/IntelliRule.h"
#include "app/rules/RuleTools.h"

namespace Zorvan {
namespace Intelli {

class CHelmetDetectionRule : public IIntelliRule {
public:
    CHelmetDetectionRule();
    ~CHelmetDetectionRule() override;
    static IIntelliRule* create() { return new CHelmetDetectionRule; }

    int getAlgRuleType() override { return 182; }
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) override;
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override;

    bool toolingInspection() const { return m_tooling; }
    bool linkDatabase() const { return m_linkDb; }
    bool helmetMultiColor() const { return m_helmetMultiColor; }
    const std::string& ruleTypeName() const { return m_ruleType; }

private:
    bool fillStandard(const Json::Value& rule, WorkClothesRuleDetail& d);
    bool fillToolingInspection(const Json::Value& rule, WorkClothesRuleDetail& d);
    void releaseItems(WorkClothesRuleDetail& d);

    std::string m_ruleType;
    bool m_tooling;
    bool m_linkDb;
    bool m_helmetMultiColor;
    WorkClothesDescription* m_description;
};

}  // namespace Intelli
}  // namespace Zorvan
