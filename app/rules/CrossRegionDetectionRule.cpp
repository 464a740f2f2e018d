#include "app/rules/CrossRegionDetectionRule.h"

#include <cstring>

#include "app/config/JsonAccess.h"
#include "app/rules/RuleEvent.h"

namespace Zorvan {
namespace Intelli {

namespace {

const NameValue kActions[] = {
    {"Appear", 1}, {"Disappear", 2}, {"Inside", 4}, {"Cross", 8}, {nullptr, 0}};
const NameValue kCrossDirections[] = {{"Enter", 0}, {"Leave", 1}, {"Both", 2}, {nullptr, 0}};

}  // namespace

CCrossRegionDetectionRule::~CCrossRegionDetectionRule() {
    releaseDetail();
}

void CCrossRegionDetectionRule::releaseDetail() {
    CrossRegionRuleDetail& d = ruleBlockOf(m_ruleBlock).detail.crossRegion;
    freePointList(d.region);
    releaseSizeFilters(d.sizeFilter, d.newSizeFilter);
    delete d.accuracySnap;
    std::memset(&d, 0, sizeof d);
}

bool CCrossRegionDetectionRule::isValidRuleFrame() {
    return isDrawn(m_config, "DetectRegion", Drawn::region, m_notAnalysed, m_refusal);
}

bool CCrossRegionDetectionRule::fillDetailRuleStruct(const Json::Value& rule,
                                                     VideoAnalyseRuleConfig& block) {
    releaseDetail();
    CrossRegionRuleDetail& d = ruleBlockOf(block).detail.crossRegion;
    const Json::Value* head = readDrawnHead(d, rule, "DetectRegion", m_refusal);
    if (head == nullptr) return true;
    const RuleKeys cfg{*head, std::string(), m_refusal};
    setUnsigned(d.sensitivity, cfg, "Sensitivity");

    const Json::Value& actions = cfg["Action"];
    if (!actions.isNull() && !actions.isArray())
        m_refusal.refuse("Action", actions, "a list of names, each " + oneOfNames(kActions));
    if (actions.isArray()) {
        for (Json::ArrayIndex i = 0; i < actions.size(); ++i) {
            const Json::Value& action = actions[i];
            if (!action.isString()) {
                m_refusal.refuse(memberPath("Action", i), action, oneOfNames(kActions));
                APP_WARN("[%s--%s--%d] jsonAction[%d] json-String type error\n", RULE_SITE,
                         static_cast<int>(i));
                return false;
            }
            const int row = getIndex(kActions, action.asCString());
            if (row < 0) {
                m_refusal.refuse(memberPath("Action", i), action, oneOfNames(kActions));
                APP_WARN("[%s--%s--%d] Auxs::getIndex err for %s\n", RULE_SITE, action.asCString());
                return false;
            }
            const int code = kActions[row].value;
            if (code == 4) {
                setInteger(d.minDuration, cfg, "MinDuration");
                setInteger(d.reportInterval, cfg, "ReportInterval");
                setInteger(d.minTargets, cfg, "MinTargets");
                setInteger(d.maxTargets, cfg, "MaxTargets");
            } else if (code == 8 && !setName(d.direction, cfg, "Direction", kCrossDirections)) {
                APP_WARN("[%s--%s--%d] Auxs::getIndex err for %s\n", RULE_SITE,
                         cfg["Direction"].asCString());
                return false;
            }
            d.actionMask |= static_cast<uint64_t>(code);
        }
    }
    std::string badType;
    if (!fillSizeFilters(cfg, d.sizeFilter, d.newSizeFilter, badType)) {
        APP_WARN("[%s--%s--%d] Auxs::getIndex err for %s\n", RULE_SITE, badType.c_str());
        return false;
    }

    if (jsonHas(cfg.object, "AccuracySnap")) {
        const Json::Value& snap = cfg["AccuracySnap"];
        d.accuracySnap = new RuleAccuracySnap();
        setFlag(d.accuracySnap->normal, jsonMember(snap, "Normal"));
        setFlag(d.accuracySnap->humanBody, jsonMember(snap, "HumanBody"));
        APP_DEBUG("appdebug3 crossRegion: %d, %d, %d\n", d.accuracySnap->normal,
                  d.accuracySnap->humanBody, d.accuracySnap->reserved);
    }
    d.patrolLinkage = patrolLinkageFlag(*head);
    return true;
}

void CCrossRegionDetectionRule::packetDetailInfo(const CEventRef& event, Json::Value& doc) {
    RuleEvent e(event);
    Json::Value& data = doc["Data"];
    writeEventHead(doc, m_config, "DetectRegion");
    data["Track"] = Json::Value(Json::arrayValue);
    if (!e.hasRecord()) return;
    doc["CtrlMask"] = e.ctrlMask();
    writeEventObjects(e, data, ObjectSteps{true, true, this});
    switch (e.detailWord(0)) {
        case 1:
            data["Action"] = "Appear";
            break;
        case 2:
            data["Action"] = "Disappear";
            break;
        case 4:
            data["Action"] = "Inside";
            break;
        case 8: {
            data["Action"] = "Cross";
            static const char* const directions[] = {"Enter", "Leave", "Both"};
            const uint8_t direction = e.detailByte(4);
            if (direction < 3) data["Direction"] = directions[direction];
            break;
        }
        default:
            break;
    }
    writeEventGroup(e, data, m_config, m_groupCounter);
}

bool CCrossRegionDetectionRule::getDefaultConfig(void*, Json::Value& doc) {
    fillCommonDefaultConfig(doc, "CrossRegionDetection");
    Json::Value& cfg = doc["Config"];
    cfg["DetectRegion"] = zeroPoints(4);
    cfg["Action"].append("Cross");
    cfg["Direction"] = "Both";
    cfg["MinDuration"] = 1;
    cfg["ReportInterval"] = 0;
    cfg["MinTargets"] = 1;
    cfg["MaxTargets"] = 15;
    cfg["TrackDuration"] = 30;
    cfg["Sensitivity"] = 5;
    fillDefaultSizeFilter(cfg["SizeFilter"]);
    fillDefaultEventHandler(doc["EventHandler"]);
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
