#include "app/rules/SmartMotionDetectionRule.h"

#include <cstring>

#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

CSmartMotionDetectionRule::~CSmartMotionDetectionRule() {
    releaseDetail();
}

void CSmartMotionDetectionRule::releaseDetail() {
    SmartMotionRuleDetail& d = ruleBlockOf(m_ruleBlock).detail.smartMotion;
    if (d.polygons != nullptr) {
        for (uint32_t i = 0; i < d.polygonCount; ++i) freePointList(d.polygons[i]);
        delete[] d.polygons;
    }
    std::memset(&d, 0, sizeof d);
}

bool CSmartMotionDetectionRule::fillDetailRuleStruct(const Json::Value& rule,
                                                     VideoAnalyseRuleConfig& block) {
    releaseDetail();
    VideoAnalyseRuleConfig& b = ruleBlockOf(block);
    SmartMotionRuleDetail& d = b.detail.smartMotion;
    if (!jsonMember(rule, "Config").isObject()) return true;
    const RuleKeys cfg{jsonMember(rule, "Config"), std::string(), m_refusal};

    bool enable;
    if (booleanValue(cfg["enable"], enable)) d.enable = enable ? 1 : 0;
    int32_t level;
    if (setInteger(level, cfg, "level")) d.level = level == 3 ? 8 : level == 2 ? 5 : 2;
    int32_t type;
    if (setInteger(type, cfg, "smartMotionType")) {
        d.smartMotionType = static_cast<uint32_t>(type);
        b.objectTypeMask = static_cast<uint32_t>(type);
    }
    const Json::Value& polygons = cfg["polygons"];
    if (!polygons.isArray() || polygons.empty()) return true;
    if (polygons.size() > rulePolygonLimit) {
        APP_WARN("appwarn smart motion has %u polygons, more than %u: ignored\n",
                 static_cast<unsigned>(polygons.size()), static_cast<unsigned>(rulePolygonLimit));
        return false;
    }
    d.polygons = new RulePointList[polygons.size()]();
    d.polygonCount = polygons.size();
    bool ok = true;
    for (Json::ArrayIndex i = 0; i < polygons.size(); ++i) {
        const RuleKeys polygon = cfg.member("polygons").element(i);
        uint32_t count = 0;
        setUnsigned(count, polygon, "pointNumber");
        const RuleKeys points = polygon.member("points");
        for (Json::ArrayIndex j = 0; points.object.isArray() && j < points.object.size(); ++j) {
            int32_t coordinate;
            setInteger(coordinate, points.element(j), "x");
            setInteger(coordinate, points.element(j), "y");
        }
        ok = fillRawPointList(d.polygons[i], count, points.object) && ok;
    }
    return ok;
}

bool CSmartMotionDetectionRule::getDefaultConfig(void*, Json::Value&) {
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
