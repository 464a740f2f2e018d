// The rules of the object-monitor business line: an object of a chosen type put down in an
// area ("ObjectPlacement", algorithm rule type 236) or taken away ("ObjectRemoval", 237). The
// two are twins: one block, one fill and one event document.
#pragma once

#include "app/framework/IntelliRule.h"
#include "app/rules/RuleTools.h"

namespace Zorvan {
namespace Intelli {

class CObjectMonitorRule : public IIntelliRule {
public:
    ~CObjectMonitorRule() override;
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) override;
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override;

protected:
    explicit CObjectMonitorRule(bool placement) : m_placement(placement) {}
    static void fillDefault(Json::Value& doc, const char* type);

private:
    void releaseDetail();
    bool m_placement;
};

class CObjectPlacementRule : public CObjectMonitorRule {
public:
    CObjectPlacementRule() : CObjectMonitorRule(true) {}
    static IIntelliRule* create() { return new CObjectPlacementRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);
    int getAlgRuleType() override { return 236; }
};

class CObjectRemovalRule : public CObjectMonitorRule {
public:
    CObjectRemovalRule() : CObjectMonitorRule(false) {}
    static IIntelliRule* create() { return new CObjectRemovalRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);
    int getAlgRuleType() override { return 237; }
};

}  // namespace Intelli
}  // namespace Zorvan
