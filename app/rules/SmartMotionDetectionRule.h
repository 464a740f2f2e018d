// Smart motion detection ("SmartMotionDetection", algorithm rule type 186). Its block never goes
// to the algorithm with the scene's rules: the patrol-linkage path fills a block of its own with
// the same field positions.
#pragma once

#include "app/rules/IntelliNormalRule.h"
#include "app/rules/RuleTools.h"

namespace Zorvan {
namespace Intelli {

class CSmartMotionDetectionRule : public IIntelliNormalRule {
public:
    CSmartMotionDetectionRule() = default;
    ~CSmartMotionDetectionRule() override;

    static IIntelliRule* create() { return new CSmartMotionDetectionRule; }
    // Writes nothing.
    static bool getDefaultConfig(void* data, Json::Value& doc);

    // Its settings reach the analyser on the patrol linkage's path, never with the scene's rules.
    bool isValidRuleFrame() override {
        m_notAnalysed = "smart motion is analysed on the patrol linkage's path only";
        return false;
    }
    int getAlgRuleType() override { return 186; }
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) override;

private:
    void releaseDetail();
};

}  // namespace Intelli
}  // namespace Zorvan
