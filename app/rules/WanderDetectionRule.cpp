#include "app/rules/WanderDetectionRule.h"

#include "app/config/JsonAccess.h"
#include "app/rules/RuleEvent.h"

namespace Zorvan {
namespace Intelli {

CWanderDetectionRule::~CWanderDetectionRule() {
    releaseDetail();
}

void CWanderDetectionRule::releaseDetail() {
    releaseDrawnDetail(ruleBlockOf(m_ruleBlock).detail.wander);
}

bool CWanderDetectionRule::isValidRuleFrame() {
    return isDrawn(m_config, "DetectRegion", Drawn::region, m_notAnalysed, m_refusal);
}

bool CWanderDetectionRule::fillDetailRuleStruct(const Json::Value& rule,
                                                VideoAnalyseRuleConfig& block) {
    releaseDetail();
    WanderRuleDetail& d = ruleBlockOf(block).detail.wander;
    const Json::Value* head = readDrawnHead(d, rule, "DetectRegion", m_refusal);
    if (head == nullptr) return true;
    const RuleKeys cfg{*head, std::string(), m_refusal};
    NameListError bad;
    if (!fillTriggerPositions(cfg, d.triggerPositionMask, bad)) {
        if (bad.notText)
            APP_WARN("[%s--%s--%d] jsonTriggerPosition[%d] json-String type error\n", RULE_SITE,
                     static_cast<int>(bad.index));
        else
            APP_WARN("[%s--%s--%d] WanderDetection err(1)\n", RULE_SITE);
        return false;
    }
    setInteger(d.triggerTargetsNumber, cfg, "TriggerTargetsNumber");
    setInteger(d.minDuration, cfg, "MinDuration");
    setUnsigned(d.sensitivity, cfg, "Sensitivity");
    setInteger(d.reportInterval, cfg, "ReportInterval");
    std::string badType;
    if (!fillSizeFilters(cfg, d.sizeFilter, d.newSizeFilter, badType)) {
        APP_WARN("[%s--%s--%d] WanderDetection err(2)\n", RULE_SITE);
        return false;
    }
    d.patrolLinkage = patrolLinkageFlag(*head);
    return true;
}

void CWanderDetectionRule::packetDetailInfo(const CEventRef& event, Json::Value& doc) {
    RuleEvent e(event);
    Json::Value& data = doc["Data"];
    writeEventHead(doc, m_config, "DetectRegion");
    data["Tracks"] = Json::Value(Json::arrayValue);
    data["Tracks"].append(Json::Value(Json::arrayValue));
    if (!e.hasRecord()) return;
    doc["CtrlMask"] = e.ctrlMask();
    ObjectSteps steps;
    steps.speed = false;
    steps.normalize = this;
    steps.singleAsList = true;
    writeEventObjects(e, data, steps);
}

bool CWanderDetectionRule::getDefaultConfig(void*, Json::Value& doc) {
    fillCommonDefaultConfig(doc, "WanderDetection");
    Json::Value& cfg = doc["Config"];
    cfg["DetectRegion"] = zeroPoints(4);
    cfg["TriggerPosition"].append("Center");
    cfg["TriggerTargetsNumber"] = 1;
    cfg["MinDuration"] = 5;
    cfg["Sensitivity"] = 5;
    cfg["ReportInterval"] = 0;
    fillDefaultSizeFilter(cfg["SizeFilter"]);
    fillDefaultEventHandler(doc["EventHandler"]);
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
