#include "app/rules/AreaStayRules.h"

#include "app/config/JsonAccess.h"
#include "app/rules/RuleEvent.h"

namespace Zorvan {
namespace Intelli {

CAreaStayRule::CAreaStayRule(bool parking, const char* triggerError, const char* sizeFilterError)
    : m_parking(parking), m_triggerError(triggerError), m_sizeFilterError(sizeFilterError) {}

CAreaStayRule::~CAreaStayRule() {
    releaseDetail();
}

void CAreaStayRule::releaseDetail() {
    releaseDrawnDetail(ruleBlockOf(m_ruleBlock).detail.areaStay);
}

bool CAreaStayRule::isValidRuleFrame() {
    return isDrawn(m_config, "DetectRegion", Drawn::region, m_notAnalysed, m_refusal);
}

bool CAreaStayRule::fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) {
    releaseDetail();
    AreaStayRuleDetail& d = ruleBlockOf(block).detail.areaStay;
    const Json::Value* head = readDrawnHead(d, rule, "DetectRegion", m_refusal);
    if (head == nullptr) return true;
    const RuleKeys cfg{*head, std::string(), m_refusal};
    if (m_parking) setInteger(d.laneNumber, cfg, "LaneNumber");
    NameListError bad;
    if (!fillTriggerPositions(cfg, d.triggerPositionMask, bad)) {
        if (bad.notText)
            APP_WARN("[%s--%s--%d] jsonTriggerPosition[%d] json-String type error\n", RULE_SITE,
                     static_cast<int>(bad.index));
        else
            APP_WARN("[%s--%s--%d] %s\n", RULE_SITE, m_triggerError);
        return false;
    }
    setInteger(d.minDuration, cfg, "MinDuration");
    setUnsigned(d.sensitivity, cfg, "Sensitivity");
    std::string badType;
    if (!fillSizeFilters(cfg, d.sizeFilter, d.newSizeFilter, badType)) {
        APP_WARN("[%s--%s--%d] %s\n", RULE_SITE, m_sizeFilterError);
        return false;
    }
    if (m_parking) {
        setUnsigned(d.parkingNumThreshold, cfg, "ParkingNumThreshold");
        setFlag(d.removeDuplication, cfg["RemoveDuplication"]);
        setUnsigned(d.reduceReport, cfg, "ReduceReport");
        setUnsigned(d.parkingAgainFlag, cfg, "ParkingAgainFlag");
        setUnsigned(d.disappearThresholdSecond, cfg, "DisappearThresholdSecond");
        setUnsigned(d.movedCarFlag, cfg, "MovedCarFlag");
    }
    d.patrolLinkage = patrolLinkageFlag(*head);
    return true;
}

void CAreaStayRule::packSingleObject(const CEventRef& event, Json::Value& doc) {
    RuleEvent e(event);
    Json::Value& data = doc["Data"];
    writeEventHead(doc, m_config, "DetectRegion");
    if (e.hasRecord()) doc["CtrlMask"] = e.ctrlMask();
    if (e.objectCount() != 1) {
        APP_WARN("[%s--%s--%d] NOT support Multi Objects(%d)\n", RULE_SITE,
                 static_cast<int>(e.objectCount()));
        return;
    }
    if (const AlgObjectRecord* object = e.findObject(e.objectId())) {
        ObjectSteps steps;
        steps.track = false;
        steps.speed = false;
        data["Object"] = eventObject(*object, steps);
    }
}

void CParkingDetectionRule::packetDetailInfo(const CEventRef& event, Json::Value& doc) {
    RuleEvent e(event);
    Json::Value& data = doc["Data"];
    doc["Action"] = "Start";
    copyRuleGeometry(data, m_config, "DetectRegion");
    writeEventHandler(doc, m_config, false);
    if (e.hasRecord()) {
        doc["CtrlMask"] = e.ctrlMask();
        data["Confidence"] = e.detailByte(8);
        ObjectSteps steps;
        steps.track = false;
        steps.speed = false;
        steps.normalize = this;
        if (e.objectCount() == 1) {
            data["GroupID"] = e.objectId();
            if (const AlgObjectRecord* object = e.findObject(e.objectId()))
                data["Object"] = eventObject(*object, steps);
        } else if (const uint32_t* ids = e.objectIds()) {
            unsigned found = 0;
            for (uint16_t k = 0; k < e.objectCount(); ++k) {
                data["GroupID"] = ids[0];
                if (const AlgObjectRecord* object = e.findObject(ids[k]))
                    data["Objects"][found++] = eventObject(*object, steps);
            }
        }
        APP_DEBUG("appdebug3 CParkingDetectionRule::packetDetailInfo objid.%d, utc.%d, utcms.%d\n",
                  static_cast<int>(e.objectId()), jsonInt(jsonMember(data, "UTC")),
                  jsonInt(jsonMember(data, "UTCMS")));
        data["OptNum"] = m_serial + "-";
    }
    data["CustomParkNo"] = jsonMember(data, "Name");
    data["CountInGroup"] = 1;
    data["IndexInGroup"] = 1;
    data["PresetID"] = jsonMember(m_config, "PtzPresetId");
}

namespace {

void fillStayDefault(Json::Value& doc, const char* type, bool region, int minDuration,
                     bool trackDuration) {
    fillCommonDefaultConfig(doc, type);
    Json::Value& cfg = doc["Config"];
    if (region) {
        const int corners[4][2] = {{500, 500}, {7690, 500}, {7690, 7690}, {500, 7690}};
        for (const auto& c : corners) {
            Json::Value point(Json::arrayValue);
            point.append(c[0]);
            point.append(c[1]);
            cfg["DetectRegion"].append(point);
        }
    } else {
        cfg["DetectRegion"] = zeroPoints(4);
    }
    cfg["TriggerPosition"].append("Center");
    cfg["MinDuration"] = minDuration;
    if (trackDuration) cfg["TrackDuration"] = 30;
    cfg["Sensitivity"] = 5;
    IIntelliRule::fillDefaultSizeFilter(cfg["SizeFilter"]);
    IIntelliRule::fillDefaultEventHandler(doc["EventHandler"]);
}

}  // namespace

bool CLeftDetectionRule::getDefaultConfig(void*, Json::Value& doc) {
    fillStayDefault(doc, "LeftDetection", true, 30, true);
    return true;
}

bool CTakeAwayDetectionRule::getDefaultConfig(void*, Json::Value& doc) {
    fillStayDefault(doc, "TakenAwayDetection", true, 30, false);
    return true;
}

bool CParkingDetectionRule::getDefaultConfig(void*, Json::Value& doc) {
    fillStayDefault(doc, "ParkingDetection", false, 6, false);
    doc["Config"]["LaneNumber"] = 0;
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
