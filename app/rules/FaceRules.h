// The rules of the face business lines: face detection ("FaceDetection", algorithm rule type 23)
// and face analysis ("FaceAnalysis", 127). Their events list the face objects with one "Faces"
// entry each, whose attributes follow what the product definition says the camera supports.
#pragma once

#include <string>

#include "app/framework/IntelliRule.h"
#include "app/rules/RuleTools.h"

namespace Zorvan {
namespace Intelli {

class CFaceRuleBase : public IIntelliRule {
public:
    ~CFaceRuleBase() override;

    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override;
    // The "Faces" entry of one object document.
    Json::Value fillFaceInfo(const Json::Value& object) const;

protected:
    CFaceRuleBase(const char* item, bool analysis);
    void releaseDetail();

    Json::Value m_pdItem;
    bool m_analysis;
};

class CFaceDetectionRule : public CFaceRuleBase {
public:
    CFaceDetectionRule() : CFaceRuleBase("FaceDetection", false) {}
    static IIntelliRule* create() { return new CFaceDetectionRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);
    int getAlgRuleType() override { return 23; }
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) override;
};

class CFaceAnalysisRule : public CFaceRuleBase {
public:
    CFaceAnalysisRule();
    ~CFaceAnalysisRule() override;
    static IIntelliRule* create() { return new CFaceAnalysisRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);
    int getAlgRuleType() override { return 127; }
    // May run again on the same object (the time-section choice depends on the time of day).
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) override;

    bool hasTimeSectionSupport() const { return m_timeSection; }
    const std::string& lastSection() const { return m_lastSection; }

protected:
    // The local time of day in seconds.
    virtual int secondOfDay();

private:
    void fillDuplicateRemoval(const RuleKeys& cfg, FaceRuleDetail& d);

    bool m_timeSection;
    std::string m_lastSection;
    RuleSizeFilter* m_sizeRecord;
    RuleDuplicateRemoval* m_removalRecord;
};

}  // namespace Intelli
}  // namespace Zorvan
