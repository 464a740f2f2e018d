/*
 * Fills the block of the fast-motion rule from its configuration and writes its event documents.
 * When readDrawnHead yields nothing the fill ends early with success; otherwise trigger positions,
 * motion kinds, numbers, size filters and patrol linkage follow in turn, and an unusable name or
 * filter makes the fill fail. The drawn detail is released before a new fill and on destruction.
 */
#include "app/rules/MoveDetectionRule.h"

#include "app/config/JsonAccess.h"
#include "app/rules/RuleEvent.h"

namespace Zorvan {
namespace Intelli {

namespace {
// Each kind has a bit of its own, so the names of a list combine into one mask: "FastMove" with
// "AbruptSlowdown" gives 1 | 4 = 5. The null name ends the table.
const NameValue kDetectTypes[] = {
    {"FastMove", 1}, {"AbruptSpeedup", 2}, {"AbruptSlowdown", 4}, {nullptr, 0}};
}

CMoveDetectionRule::~CMoveDetectionRule() {
    releaseDetail();
}

void CMoveDetectionRule::releaseDetail() {
    releaseDrawnDetail(ruleBlockOf(m_ruleBlock).detail.move);
}

bool CMoveDetectionRule::isValidRuleFrame() {
    return isDrawn(m_config, "DetectRegion", Drawn::region, m_notAnalysed, m_refusal);
}

bool CMoveDetectionRule::fillDetailRuleStruct(const Json::Value& rule,
                                              VideoAnalyseRuleConfig& block) {
    releaseDetail();
    MoveRuleDetail& d = ruleBlockOf(block).detail.move;
    const Json::Value* head = readDrawnHead(d, rule, "DetectRegion", m_refusal);
    if (head == nullptr) return true;
    const RuleKeys cfg{*head, std::string(), m_refusal};
    NameListError bad;
    if (!fillTriggerPositions(cfg, d.triggerPositionMask, bad)) {
        if (bad.notText)
            APP_WARN(
                "CConfigTransformer::getStructRules4MoveDetection jsonTriggerPosition[%d] "
                "json-String type error\n",
                static_cast<int>(bad.index));
        else
            APP_WARN("[%s--%s--%d] err(2)\n", RULE_SITE);
        // The drawn part is already in the block at this point; it stays there until the next
        // releaseDetail.
        return false;
    }
    if (!orNameList(cfg, "DetectType", kDetectTypes, false, d.detectTypeMask, bad)) {
        if (bad.notText)
            APP_WARN("[%s--%s--%d] jsonDetectType[%d] json-String type error\n", RULE_SITE,
                     static_cast<int>(bad.index));
        else
            APP_WARN("[%s--%s--%d] err(3)\n", RULE_SITE);
        return false;
    }
    setInteger(d.minDuration, cfg, "MinDuration");
    setInteger(d.triggerSpeed, cfg, "TriggerSpeed");
    setInteger(d.sensitivity, cfg, "Sensitivity");
    std::string badType;
    if (!fillSizeFilters(cfg, d.sizeFilter, d.newSizeFilter, badType)) {
        APP_WARN("[%s--%s--%d] err(5)\n", RULE_SITE);
        return false;
    }
    d.patrolLinkage = patrolLinkageFlag(*head);
    return true;
}

void CMoveDetectionRule::packetDetailInfo(const CEventRef& event, Json::Value& doc) {
    RuleEvent e(event);
    Json::Value& data = doc["Data"];
    // Comes before the record test, so an event without a record still carries the head, only
    // without "CtrlMask" and objects.
    writeEventHead(doc, m_config, "DetectRegion");
    if (!e.hasRecord()) return;
    doc["CtrlMask"] = e.ctrlMask();
    ObjectSteps steps;
    steps.speed = false;
    steps.normalize = this;
    writeEventObjects(e, data, steps);
}

bool CMoveDetectionRule::getDefaultConfig(void*, Json::Value& doc) {
    fillCommonDefaultConfig(doc, "MoveDetection");
    Json::Value& cfg = doc["Config"];
    cfg["DetectRegion"] = zeroPoints(4);
    cfg["DetectType"].append("FastMove");
    cfg["TriggerPosition"].append("Center");
    cfg["TriggerSpeed"] = 0;
    cfg["Sensitivity"] = 5;
    cfg["MinDuration"] = 1;
    cfg["TrackDuration"] = 30;
    fillDefaultSizeFilter(cfg["SizeFilter"]);
    fillDefaultEventHandler(doc["EventHandler"]);
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
