#include "app/rules/CrossLineDetectionRule.h"

#include "app/config/JsonAccess.h"
#include "app/rules/RuleEvent.h"

namespace Zorvan {
namespace Intelli {

CCrossLineDetectionRule::~CCrossLineDetectionRule() {
    releaseDetail();
}

void CCrossLineDetectionRule::releaseDetail() {
    releaseDrawnDetail(ruleBlockOf(m_ruleBlock).detail.crossLine, &CrossLineRuleDetail::line);
}

bool CCrossLineDetectionRule::isValidRuleFrame() {
    return isDrawn(m_config, "DetectLine", Drawn::line, m_notAnalysed, m_refusal);
}

bool CCrossLineDetectionRule::fillDetailRuleStruct(const Json::Value& rule,
                                                   VideoAnalyseRuleConfig& block) {
    releaseDetail();
    CrossLineRuleDetail& d = ruleBlockOf(block).detail.crossLine;
    const Json::Value* head =
        readDrawnHead(d, rule, "DetectLine", m_refusal, &CrossLineRuleDetail::line);
    if (head == nullptr) return true;
    const RuleKeys cfg{*head, std::string(), m_refusal};
    setUnsigned(d.sensitivity, cfg, "Sensitivity");

    NameListError bad;
    if (!fillTriggerPositions(cfg, d.triggerPositionMask, bad)) {
        if (bad.notText)
            APP_WARN("[%s--%s--%d], jsonTriggerPosition[%d] json-String type error\n", RULE_SITE,
                     static_cast<int>(bad.index));
        else
            APP_WARN("[%s--%s--%d] getindex error for %s\n", RULE_SITE, bad.name.c_str());
        return false;
    }
    if (!setName(d.direction, cfg, "Direction", g_ruleDirections)) {
        APP_WARN("[%s--%s--%d]: err(3)\n", RULE_SITE);
        return false;
    }
    std::string badType;
    if (!fillSizeFilters(cfg, d.sizeFilter, d.newSizeFilter, badType)) {
        APP_WARN("[%s--%s--%d]: err(5)\n", RULE_SITE);
        return false;
    }
    d.patrolLinkage = patrolLinkageFlag(*head);
    return true;
}

void CCrossLineDetectionRule::packetDetailInfo(const CEventRef& event, Json::Value& doc) {
    RuleEvent e(event);
    Json::Value& data = doc["Data"];
    writeEventHead(doc, m_config, "DetectLine");
    data["Track"] = Json::Value(Json::arrayValue);
    if (!e.hasRecord()) return;
    doc["CtrlMask"] = e.ctrlMask();
    writeEventObjects(e, data, ObjectSteps{true, true, this});
    static const char* const directions[] = {"LeftToRight", "RightToLeft", "Both"};
    const uint8_t direction = e.detailByte(0);
    if (direction < 3) data["Direction"] = directions[direction];
    writeEventGroup(e, data, m_config, m_groupCounter);
}

bool CCrossLineDetectionRule::getDefaultConfig(void*, Json::Value& doc) {
    fillCommonDefaultConfig(doc, "CrossLineDetection");
    Json::Value& cfg = doc["Config"];
    cfg["DetectLine"] = zeroPoints(2);
    cfg["TriggerPosition"].append("Center");
    cfg["Direction"] = "Both";
    cfg["TrackDuration"] = 30;
    cfg["Sensitivity"] = 5;
    fillDefaultSizeFilter(cfg["SizeFilter"]);
    fillDefaultEventHandler(doc["EventHandler"]);
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
