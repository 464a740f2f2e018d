// The work-statistics rule of the operate-monitor business line ("WorkStatDetection",
// algorithm rule type 184): a work area left without a worker or with a single worker.
#pragma once

#include "app/framework/IntelliRule.h"
#include "app/rules/RuleTools.h"

namespace Zorvan {
namespace Intelli {

class CWorkStatRule : public IIntelliRule {
public:
    CWorkStatRule();
    ~CWorkStatRule() override;
    static IIntelliRule* create() { return new CWorkStatRule; }
    // The default document of both operate-monitor rule types.
    static bool getDefaultConfig(void* data, Json::Value& doc);

    int getAlgRuleType() override { return 184; }
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) override;
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override;

private:
    WorkStatRecord* m_record;
};

}  // namespace Intelli
}  // namespace Zorvan
