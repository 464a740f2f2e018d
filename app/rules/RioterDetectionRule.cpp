/*
 * Fills the algorithm block of the gathering rule from its JSON and writes the event document for
 * a detected gathering. A rule whose region is still the default is sorted out by
 * isValidRuleFrame, and a fill without a usable Config fails. Event data that comes from the rule
 * document is written before the event record is needed.
 */
#include "app/rules/RioterDetectionRule.h"

#include <cstring>

#include "app/config/JsonAccess.h"
#include "app/rules/RuleEvent.h"

namespace Zorvan {
namespace Intelli {

CRioterDetectionRule::~CRioterDetectionRule() {
    releaseDetail();
}

void CRioterDetectionRule::releaseDetail() {
    RioterRuleDetail& d = ruleBlockOf(m_ruleBlock).detail.rioter;
    // The points are freed first, because the memset clears the pointer to them.
    freePointList(d.region);
    std::memset(&d, 0, sizeof d);
}

bool CRioterDetectionRule::isValidRuleFrame() {
    // The four zero points that getDefaultConfig writes count as not drawn. The reason is then
    // left in m_notAnalysed.
    return isDrawn(m_config, "DetectRegion", Drawn::region, m_notAnalysed, m_refusal);
}

bool CRioterDetectionRule::fillDetailRuleStruct(const Json::Value& rule,
                                                VideoAnalyseRuleConfig& block) {
    releaseDetail();
    RioterRuleDetail& d = ruleBlockOf(block).detail.rioter;
    const Json::Value* head = readDrawnHead(d, rule, "DetectRegion", m_refusal);
    // On this failure the old detail has already been released, so the previous settings are gone.
    if (head == nullptr) {
        APP_WARN("[%s--%s--%d] config err!\n", RULE_SITE);
        return false;
    }
    const RuleKeys cfg{*head, std::string(), m_refusal};
    setInteger(d.minDuration, cfg, "MinDuration");
    setInteger(d.sensitivity, cfg, "Sensitivity");
    setInteger(d.reportInterval, cfg, "ReportInterval");
    // Corners are stored in cells of 8 units: [[800, 800], [1600, 2400]] becomes 100, 100, 200,
    // 300.
    fillTwoPoints(d.minDetectRect, cfg, "MinDetectRect");
    d.patrolLinkage = patrolLinkageFlag(*head);
    return true;
}

void CRioterDetectionRule::packetDetailInfo(const CEventRef& event, Json::Value& doc) {
    RuleEvent e(event);
    Json::Value& data = doc["Data"];
    doc["Action"] = "Start";
    data["EventID"] = 0;
    data["PresetID"] = jsonMember(m_config, "PtzPresetId");
    copyRuleGeometry(data, m_config, "DetectRegion");
    writeEventHandler(doc, m_config, true);
    std::string source;
    // The source id comes from the analyser result, not the event record, so it is written even
    // when the record is missing.
    if (e.sourceId(source)) data["SourceID"] = source;
    if (!e.hasRecord()) return;
    doc["CtrlMask"] = e.ctrlMask();
    ObjectSteps steps;
    steps.speed = false;
    // Lets eventObject normalise the object types through this rule. The track flag is not set
    // because eventObject doesn't read it; tracks are written directly below.
    steps.normalize = this;
    if (e.objectCount() == 1) {
        const AlgObjectRecord* object = e.findObject(e.objectId());
        if (object == nullptr) {
            APP_WARN("[%s--%s--%d] object error\n", RULE_SITE);
            return;
        }
        data["Object"] = eventObject(*object, steps);
        data["Track"] = eventTrack(*object);
        return;
    }
    const uint32_t* ids = e.objectIds();
    if (ids == nullptr) return;
    for (uint16_t k = 0; k < e.objectCount(); ++k) {
        const AlgObjectRecord* object = e.findObject(ids[k]);
        // The first id without an object ends the walk, and the entries written so far stay. Since
        // nothing is skipped, k serves as the index of both lists without leaving gaps.
        if (object == nullptr) {
            APP_WARN("[%s--%s--%d] object error(%u)\n", RULE_SITE, static_cast<unsigned>(k));
            return;
        }
        data["Objects"][k] = eventObject(*object, steps);
        data["Tracks"][k] = eventTrack(*object);
    }
}

bool CRioterDetectionRule::getDefaultConfig(void*, Json::Value& doc) {
    fillCommonDefaultConfig(doc, "RioterDetection");
    Json::Value& cfg = doc["Config"];
    cfg["DetectRegion"] = zeroPoints(4);
    cfg["MinDetectRect"] = zeroPoints(2);
    cfg["MinDuration"] = 10;
    cfg["Sensitivity"] = 5;
    cfg["ReportInterval"] = 0;
    fillDefaultSizeFilter(cfg["SizeFilter"]);
    fillDefaultEventHandler(doc["EventHandler"]);
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
