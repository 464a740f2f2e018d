// The rules of the object-detection business line: motor vehicles ("VehicleDetect", algorithm
// rule type 152), people with their traits ("HumanTrait", 151) and non-motor vehicles with their
// riders ("NonMotorDetect", 153). Which objects the algorithm detects, follows and snapshots in an
// area; the product definition's "ObjectDetect" item switches capabilities per scene.
#pragma once

#include "app/framework/IntelliRule.h"
#include "app/rules/RuleTools.h"

namespace Zorvan {
namespace Intelli {

class CObjectDetectRule : public IIntelliRule {
public:
    ~CObjectDetectRule() override;

    bool isValidRuleFrame() override;
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) override;

    // The rule's member ("VehicleDetect", "HumanTrait", "NonMotorDetect") in element `scene`
    // of the product's "ObjectDetect" item; null when any of them is missing.
    static Json::Value capability(const char* member, unsigned scene);
    // The snap-policy capability of the member in element `scene`.
    static bool snapPolicyCapability(const char* member, unsigned scene);

protected:
    enum Kind { vehicle, humanTrait, nonMotor };
    explicit CObjectDetectRule(Kind kind);
    static void fillDefault(Json::Value& doc, Kind kind);
    const char* member() const;
    // The index of the scene that owns the rule: the rule base does not carry it, so the first
    // scene's capabilities serve.
    unsigned sceneIndex() const { return 0; }

    // Event documents (object detection events).
    void packVehicle(const CEventRef& event, Json::Value& doc, bool snapTypeSupport);
    void packHumanTrait(const CEventRef& event, Json::Value& doc);
    void packNonMotor(const CEventRef& event, Json::Value& doc);
    // Whether the product offers the extended attributes for this rule's objects.
    bool extendedAttributes() const;
    // "Config"[extraction] and "Config"[encryption] both true.
    bool featureEncrypted(const char* extraction, const char* encryption) const;

    Kind m_kind;

private:
    void releaseDetail();
};

class CVehicleDetectRule : public CObjectDetectRule {
public:
    CVehicleDetectRule();
    static IIntelliRule* create() { return new CVehicleDetectRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);
    int getAlgRuleType() override { return 152; }
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override {
        packVehicle(event, doc, m_snapTypeSupport);
    }
    // Any element of "ObjectDetect" has "SnapTypeSupport": the event's object id is then the
    // vehicle's snapshot object id.
    bool snapTypeSupport() const { return m_snapTypeSupport; }

private:
    void readSnapTypeSupport();
    bool m_snapTypeSupport;
};

class CHumanTraitRule : public CObjectDetectRule {
public:
    CHumanTraitRule() : CObjectDetectRule(humanTrait) {}
    static IIntelliRule* create() { return new CHumanTraitRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);
    int getAlgRuleType() override { return 151; }
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override {
        packHumanTrait(event, doc);
    }
};

class CNonMotorDetectRule : public CObjectDetectRule {
public:
    CNonMotorDetectRule() : CObjectDetectRule(nonMotor) {}
    static IIntelliRule* create() { return new CNonMotorDetectRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);
    int getAlgRuleType() override { return 153; }
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override {
        packNonMotor(event, doc);
    }
};

}  // namespace Intelli
}  // namespace Zorvan
