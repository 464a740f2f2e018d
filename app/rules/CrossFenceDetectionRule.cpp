#include "app/rules/CrossFenceDetectionRule.h"

#include <cstring>

#include "app/config/JsonAccess.h"
#include "app/rules/RuleEvent.h"

namespace Zorvan {
namespace Intelli {

CCrossFenceDetectionRule::~CCrossFenceDetectionRule() {
    releaseDetail();
}

void CCrossFenceDetectionRule::releaseDetail() {
    CrossFenceRuleDetail& d = ruleBlockOf(m_ruleBlock).detail.crossFence;
    freePointList(d.upstairsLine);
    freePointList(d.downstairsLine);
    releaseSizeFilters(d.sizeFilter, d.newSizeFilter);
    std::memset(&d, 0, sizeof d);
}

bool CCrossFenceDetectionRule::isValidRuleFrame() {
    // Both lines are looked at: a short one is refused even beside one not drawn.
    std::string downstairs;
    const bool up = isDrawn(m_config, "UpstairsLine", Drawn::line, m_notAnalysed, m_refusal);
    const bool down = isDrawn(m_config, "DownstairsLine", Drawn::line, downstairs, m_refusal);
    if (up && !down) m_notAnalysed = downstairs;
    return up && down;
}

bool CCrossFenceDetectionRule::fillDetailRuleStruct(const Json::Value& rule,
                                                    VideoAnalyseRuleConfig& block) {
    releaseDetail();
    CrossFenceRuleDetail& d = ruleBlockOf(block).detail.crossFence;
    if (!jsonMember(rule, "Config").isObject()) return true;
    const RuleKeys cfg{jsonMember(rule, "Config"), std::string(), m_refusal};

    setUnsigned(d.trackDuration, cfg, "TrackDuration");
    fillPointList(d.upstairsLine, cfg, "UpstairsLine");
    fillPointList(d.downstairsLine, cfg, "DownstairsLine");

    NameListError bad;
    if (!fillTriggerPositions(cfg, d.triggerPositionMask, bad)) {
        if (bad.notText)
            APP_WARN(
                "[%s--%s--%d] CrossFenceDetection:jsonTriggerPosition[%d] json-String type "
                "error\n",
                RULE_SITE, static_cast<int>(bad.index));
        else
            APP_WARN("[%s--%s--%d] CrossFenceDetection:getIndex for position error\n", RULE_SITE);
        return false;
    }
    if (!setName(d.direction, cfg, "Direction", g_ruleDirections)) {
        APP_WARN("[%s--%s--%d] CrossFenceDetection:getIndex for direction error\n", RULE_SITE);
        return false;
    }
    std::string badType;
    if (!fillSizeFilters(cfg, d.sizeFilter, d.newSizeFilter, badType)) {
        APP_WARN("[%s--%s--%d] CrossFenceDetection:getIndex for type error\n", RULE_SITE);
        return false;
    }
    d.patrolLinkage = patrolLinkageFlag(cfg.object);
    return true;
}

void CCrossFenceDetectionRule::packetDetailInfo(const CEventRef& event, Json::Value& doc) {
    RuleEvent e(event);
    Json::Value& data = doc["Data"];
    doc["Action"] = "Start";
    data["Track"] = Json::Value(Json::arrayValue);
    copyRuleGeometry(data, m_config, "UpstairsLine");
    copyRuleGeometry(data, m_config, "DownstairsLine");
    data["PresetID"] = jsonMember(m_config, "PtzPresetId");
    writeEventHandler(doc, m_config, true);
    if (e.objectCount() != 1) {
        APP_WARN("[%s--%s--%d]: NOT support Multi Objects(%d)\n", RULE_SITE,
                 static_cast<int>(e.objectCount()));
        return;
    }
    if (const AlgObjectRecord* object = e.findObject(e.objectId())) {
        ObjectSteps steps;
        steps.speed = false;
        steps.normalize = this;
        data["Object"] = eventObject(*object, steps);
        data["Track"] = eventTrack(*object);
    }
    const uint8_t direction = e.detailByte(0);
    if (direction == 0) data["Direction"] = "LeftToRight";
    if (direction == 1) data["Direction"] = "RightToLeft";
}

bool CCrossFenceDetectionRule::getDefaultConfig(void*, Json::Value& doc) {
    fillCommonDefaultConfig(doc, "CrossFenceDetection");
    Json::Value& cfg = doc["Config"];
    cfg["UpstairsLine"] = zeroPoints(2);
    cfg["DownstairsLine"] = zeroPoints(2);
    cfg["TriggerPosition"].append("Center");
    cfg["Direction"] = "Both";
    cfg["TrackDuration"] = 30;
    fillDefaultSizeFilter(cfg["SizeFilter"]);
    fillDefaultEventHandler(doc["EventHandler"]);
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
