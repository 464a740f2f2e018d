// The rules of the people-counting business line: people counting ("NumberStat", algorithm
// rule type 14), area head count ("ManNumDetection", 142) and queue length ("QueueDetection",
// 29). Their events carry only the common part.
#pragma once

#include "app/framework/IntelliRule.h"
#include "app/rules/RuleTools.h"

namespace Zorvan {
namespace Intelli {

class CNumberStatRule : public IIntelliRule {
public:
    CNumberStatRule() = default;
    ~CNumberStatRule() override;
    static IIntelliRule* create() { return new CNumberStatRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);
    bool isValidRuleFrame() override;
    int getAlgRuleType() override { return 14; }
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) override;

private:
    void releaseDetail();
};

class CAreaManNumStatRule : public IIntelliRule {
public:
    CAreaManNumStatRule() = default;
    ~CAreaManNumStatRule() override;
    static IIntelliRule* create() { return new CAreaManNumStatRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);
    int getAlgRuleType() override { return 142; }
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) override;
};

class CQueueDetectionRule : public IIntelliRule {
public:
    CQueueDetectionRule() = default;
    ~CQueueDetectionRule() override;
    static IIntelliRule* create() { return new CQueueDetectionRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);
    bool isValidRuleFrame() override;
    int getAlgRuleType() override { return 29; }
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) override;
};

}  // namespace Intelli
}  // namespace Zorvan
