// The area rules of the normal business line in which an object has to stay in (or be missing
// from) a region for a minimum time: left object ("LeftDetection", 3), taken object
// ("TakenAwayDetection", 20) and parking ("ParkingDetection", 21). They share one block layout.
#pragma once

#include "app/rules/IntelliNormalRule.h"
#include "app/rules/RuleTools.h"

namespace Zorvan {
namespace Intelli {

class CAreaStayRule : public IIntelliNormalRule {
public:
    ~CAreaStayRule() override;

    bool isValidRuleFrame() override;
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) override;

protected:
    // The log texts of a failed trigger-position or size-filter lookup differ per rule.
    CAreaStayRule(bool parking, const char* triggerError, const char* sizeFilterError);
    // The left and taken rules' event part: a single object only.
    void packSingleObject(const CEventRef& event, Json::Value& doc);

private:
    void releaseDetail();
    bool m_parking;
    const char* m_triggerError;
    const char* m_sizeFilterError;
};

class CLeftDetectionRule : public CAreaStayRule {
public:
    CLeftDetectionRule() : CAreaStayRule(false, "err(2)", "err(4)") {}
    static IIntelliRule* create() { return new CLeftDetectionRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);
    int getAlgRuleType() override { return 3; }
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override {
        packSingleObject(event, doc);
    }
};

class CTakeAwayDetectionRule : public CAreaStayRule {
public:
    CTakeAwayDetectionRule() : CAreaStayRule(false, "err(1)", "err(2)") {}
    static IIntelliRule* create() { return new CTakeAwayDetectionRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);
    int getAlgRuleType() override { return 20; }
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override {
        packSingleObject(event, doc);
    }
};

class CParkingDetectionRule : public CAreaStayRule {
public:
    CParkingDetectionRule() : CAreaStayRule(true, "err(2)", "err(4)"), m_serial("NoSerial") {}
    static IIntelliRule* create() { return new CParkingDetectionRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);
    int getAlgRuleType() override { return 21; }
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override;

private:
    std::string m_serial;
};

}  // namespace Intelli
}  // namespace Zorvan
