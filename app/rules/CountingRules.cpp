#include "app/rules/CountingRules.h"

#include <cstring>

#include "app/config/JsonAccess.h"
#include "app/config/SizeFilter.h"

namespace Zorvan {
namespace Intelli {

namespace {

// A region list only when it has more than two points.
void fillAreaRegion(RulePointList& list, const Json::Value& rule, CValueRefusal& refusal) {
    const Json::Value& cfg = jsonMember(rule, "Config");
    const Json::Value& region = jsonMember(cfg, "DetectRegion");
    checkGridPoints(region, "DetectRegion", refusal);
    if (cfg.isObject() && region.isArray() && region.size() > 2)
        fillPointList(list, region, "DetectRegion");
}

void fillCountingDefault(Json::Value& doc, const char* type, bool counterClass) {
    fillCommonDefaultConfig(doc, type);
    doc["ObjectTypes"][0] = "Human";
    if (counterClass) doc["Class"] = "NumberStat";
    Json::Value& sizeFilter = doc["Config"]["SizeFilter"];
    IIntelliRule::fillDefaultSizeFilter(sizeFilter);
    IIntelliRule::fillDefaultEventHandler(doc["EventHandler"]);
}

}  // namespace

// ---- people counting --------------------------------------------------------------------------

CNumberStatRule::~CNumberStatRule() {
    releaseDetail();
}

void CNumberStatRule::releaseDetail() {
    NumberStatRuleDetail& d = ruleBlockOf(m_ruleBlock).detail.numberStat;
    freePointList(d.region);
    freeSizeFilter(&d.sizeFilter);
    std::memset(&d, 0, sizeof d);
}

bool CNumberStatRule::isValidRuleFrame() {
    return isDrawn(m_config, "DetectRegion", Drawn::region, m_notAnalysed, m_refusal);
}

bool CNumberStatRule::fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) {
    releaseDetail();
    NumberStatRuleDetail& d = ruleBlockOf(block).detail.numberStat;
    const RuleKeys cfg{jsonMember(rule, "Config"), std::string(), m_refusal};
    fillPointList(d.region, cfg, "DetectRegion");
    fillTwoPoints(d.detectLine, cfg, "DetectLine");
    // A counting line whose ends are one point counts nobody; the untouched default of two zero
    // points is no line.
    if (!isZeroPointList(cfg["DetectLine"], 2))
        checkShape(cfg["DetectLine"], DrawnShape::line, cfg.name("DetectLine"), m_refusal);
    fillTwoPoints(d.direction, cfg, "Direction");
    setUnsigned(d.recordInterval, cfg, "RecordInterval");
    d.entrance = jsonText(cfg["Type"]) == "Entrance" ? 1 : 0;
    d.sizeFilter = makeEmptySizeFilter();
    const Json::Value& sizeFilter = cfg["SizeFilter"];
    checkSizeFilter(sizeFilter, "SizeFilter", m_refusal);
    if (d.sizeFilter != nullptr && sizeFilter.isObject()) {
        const Json::Value& minSize = jsonMember(sizeFilter, "MinSize");
        const Json::Value& maxSize = jsonMember(sizeFilter, "MaxSize");
        d.sizeFilter->minWidth = toGrid(jsonElement(minSize, 0));
        d.sizeFilter->minHeight = toGrid(jsonElement(minSize, 1));
        d.sizeFilter->maxWidth = toGrid(jsonElement(maxSize, 0));
        d.sizeFilter->maxHeight = toGrid(jsonElement(maxSize, 1));
        d.sizeFilter->type = 0;
    }
    return true;
}

bool CNumberStatRule::getDefaultConfig(void*, Json::Value& doc) {
    fillCountingDefault(doc, "NumberStat", false);
    Json::Value& cfg = doc["Config"];
    cfg["DetectRegion"] = zeroPoints(4);
    cfg["Type"] = "Entrance";
    cfg["Direction"] = zeroPoints(2);
    cfg["SizeFilter"]["MinSize"][0] = 200;
    cfg["SizeFilter"]["MinSize"][1] = 200;
    cfg["ReportInterval"] = 30;
    cfg["UpperLimit"] = 10;
    cfg["EnterThreshold"] = 0;
    cfg["ExitThreshold"] = 0;
    cfg["InsideThreshold"] = 0;
    return true;
}

// ---- area head count ------------------------------------------------------------------------

CAreaManNumStatRule::~CAreaManNumStatRule() {
    freePointList(ruleBlockOf(m_ruleBlock).detail.areaManNum.region);
}

bool CAreaManNumStatRule::fillDetailRuleStruct(const Json::Value& rule,
                                               VideoAnalyseRuleConfig& block) {
    RulePointList& region = ruleBlockOf(block).detail.areaManNum.region;
    freePointList(region);
    fillAreaRegion(region, rule, m_refusal);
    return true;
}

bool CAreaManNumStatRule::getDefaultConfig(void*, Json::Value& doc) {
    fillCountingDefault(doc, "ManNumDetection", true);
    Json::Value& cfg = doc["Config"];
    cfg["DetectRegion"] = Json::Value();
    cfg["DetectType"] = 1;
    cfg["Threshold"] = 30;
    cfg["ManNumAlarmEnable"] = true;
    cfg["StayDetectEnable"] = false;
    cfg["StayMinDuration"] = 30;
    cfg["PlanId"] = 0;
    cfg["AreaID"] = 0;
    cfg["Sensitivity"] = 5;
    cfg["MaxHeight"] = 230;
    cfg["MinHeight"] = 100;
    return true;
}

// ---- queue ------------------------------------------------------------------------------------

CQueueDetectionRule::~CQueueDetectionRule() {
    freePointList(ruleBlockOf(m_ruleBlock).detail.queue.region);
}

bool CQueueDetectionRule::isValidRuleFrame() {
    return isDrawn(m_config, "DetectRegion", Drawn::region, m_notAnalysed, m_refusal);
}

bool CQueueDetectionRule::fillDetailRuleStruct(const Json::Value& rule,
                                               VideoAnalyseRuleConfig& block) {
    RulePointList& region = ruleBlockOf(block).detail.queue.region;
    freePointList(region);
    fillAreaRegion(region, rule, m_refusal);
    return true;
}

bool CQueueDetectionRule::getDefaultConfig(void*, Json::Value& doc) {
    fillCountingDefault(doc, "QueueDetection", true);
    Json::Value& cfg = doc["Config"];
    cfg["DetectRegion"] = Json::Value();
    cfg["Threshold"] = 30;
    cfg["DetectType"] = 1;
    cfg["Sensitivity"] = 6;
    cfg["PlanId"] = 0;
    cfg["AreaID"] = 0;
    cfg["StayMinDuration"] = 30;
    cfg["StayDetectEnable"] = false;
    cfg["ManNumAlarmEnable"] = true;
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
