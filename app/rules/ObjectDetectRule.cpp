#define KV_SOURCE_NAME "Src/rule/ObjectDetectRule/ObjectDetectRule.cpp"

#include "app/rules/ObjectDetectRule.h"

#include <cstring>

#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

namespace {

const NameValue kSnapModes[] = {{"Optimal", 1}, {"Crossline", 4}, {"Fulltrack", 6}, {nullptr, 0}};
const NameValue kPlateLists[] = {{"TrafficBlackList", 1}, {"TrafficRedList", 2}, {nullptr, 0}};

Json::Value objectDetectItem() {
    Json::Value item;
    CAppDefinition::instance()->getValue("ObjectDetect", item);
    return item;
}

// The fields the three layouts share, wherever each keeps them.
struct SharedFields {
    RuleSizeFilter*& sizeFilter;
    AlgSizeFilter*& newSizeFilter;
    uint8_t& integrityFilter;
    uint8_t& excludeRegionNum;
    RulePointList& detectRegion;
    RulePointList*& excludeRegions;
    RulePointList& detectLine;
    uint8_t& snapMode;
    uint8_t& direction;
    uint8_t& directionStats;
    uint16_t& optimalTime;
};

template <class Detail>
SharedFields sharedOf(Detail& d) {
    return SharedFields{d.sizeFilter,   d.newSizeFilter,  d.integrityFilter, d.excludeRegionNum,
                        d.detectRegion, d.excludeRegions, d.detectLine,      d.snapMode,
                        d.direction,    d.directionStats, d.optimalTime};
}

SharedFields sharedFields(VideoAnalyseRuleConfig& block, int kind) {
    if (kind == 0) return sharedOf(block.detail.vehicle);
    if (kind == 1) return sharedOf(block.detail.humanTrait);
    return sharedOf(block.detail.nonMotor);
}

// A horizontal line across the middle of the picture.
Json::Value parseLine(int x0, int x1) {
    Json::Value line(Json::arrayValue);
    for (int x : {x0, x1}) {
        Json::Value point(Json::arrayValue);
        point.append(x);
        point.append(4096);
        line.append(point);
    }
    return line;
}

// A name the table lacks is refused and changes nothing.
void setCode(uint8_t& field, const NameValue* table, const RuleKeys& keys, const char* key) {
    setName(field, keys, key, table);
}

}  // namespace

CObjectDetectRule::CObjectDetectRule(Kind kind) : m_kind(kind) {}

CObjectDetectRule::~CObjectDetectRule() {
    releaseDetail();
}

const char* CObjectDetectRule::member() const {
    return m_kind == vehicle      ? "VehicleDetect"
           : m_kind == humanTrait ? "HumanTrait"
                                  : "NonMotorDetect";
}

Json::Value CObjectDetectRule::capability(const char* member, unsigned scene) {
    const Json::Value item = objectDetectItem();
    return jsonMember(jsonElement(item, scene), member);
}

bool CObjectDetectRule::snapPolicyCapability(const char* member, unsigned scene) {
    const Json::Value cap = capability(member, scene);
    if (std::strcmp(member, "VehicleDetect") == 0) {
        const Json::Value& versions = jsonMember(cap, "SupportSnapPolicyVersions");
        return versions.isString() && versions.asString() == "V2";
    }
    return jsonBool(jsonMember(cap, "SupportSnapPolicy"));
}

void CObjectDetectRule::releaseDetail() {
    VideoAnalyseRuleConfig& block = ruleBlockOf(m_ruleBlock);
    SharedFields f = sharedFields(block, m_kind);
    releaseSizeFilters(f.sizeFilter, f.newSizeFilter);
    freePointList(f.detectLine);
    freePointList(f.detectRegion);
    if (f.excludeRegions != nullptr) {
        // Lists longer than the count byte holds are refused, so the byte counts them all.
        for (unsigned i = 0; i < f.excludeRegionNum; ++i) freePointList(f.excludeRegions[i]);
        delete[] f.excludeRegions;
    }
    std::memset(&block.detail, 0, sizeof block.detail);
}

bool CObjectDetectRule::isValidRuleFrame() {
    return isDrawn(m_config, "DetectRegion", Drawn::region, m_notAnalysed, m_refusal);
}

bool CObjectDetectRule::fillDetailRuleStruct(const Json::Value& rule,
                                             VideoAnalyseRuleConfig& block) {
    releaseDetail();
    VideoAnalyseRuleConfig& b = ruleBlockOf(block);
    SharedFields f = sharedFields(b, m_kind);
    const RuleKeys cfg{jsonMember(rule, "Config"), std::string(), m_refusal};
    const bool snapPolicy = snapPolicyCapability(member(), sceneIndex());

    if (m_kind == vehicle) {
        VehicleDetectRuleDetail& v = b.detail.vehicle;
        setCode(v.plateList, kPlateLists, cfg, "PlateRecordName");
        const RuleKeys track = cfg.member("VehicleDetectTrack");
        setFlag(v.vehicleTrack, track["Enable"]);
        setUnsigned(v.trackScale, track, "TrackScale");
        setUnsigned(v.trackDuration, track, "TrackDuration");
        if (!setNumber(v.snapThreshold, cfg, "SnapThreshold"))
            APP_WARN("[%s:%s:%d] cfgRule lack of field \"SnapThreshold\"\n", RULE_SITE);
    }
    if (!cfg.object.isObject()) return true;

    std::string badType;
    if (!fillRuleSizeFilter(f.sizeFilter, cfg, badType)) {
        APP_WARN("CConfigTransformer::getStructRules4CrossLineDetection err(5)\n");
        return false;
    }
    f.newSizeFilter = makeNewSizeFilter(cfg["SizeFilter"]);

    setTruth(f.integrityFilter, cfg["IntegrityFilter"]);
    if (m_kind == humanTrait) {
        HumanTraitRuleDetail& h = b.detail.humanTrait;
        if (setUnsigned(h.snapThreshold, cfg, "SnapThreshold"))
            APP_DEBUG("appdebug3 snapThreshold: %d\n", h.snapThreshold);
        h.faceSnapEnable = 0;
        h.bodySnapEnable = 0;
        setFlag(h.featureExtractEnable, cfg["FeatureExtractEnable"]);
        setFlag(h.faceFeatureExtractEnable, cfg["FaceFeatureExtractEnable"]);
    } else if (m_kind == nonMotor) {
        NonMotorDetectRuleDetail& n = b.detail.nonMotor;
        if (setUnsigned(n.snapThreshold, cfg, "SnapThreshold"))
            APP_DEBUG("appdebug3 snapThreshold=%d\n", n.snapThreshold);
        n.faceSnapEnable = 0;
        setFlag(n.plateSnapEnable, cfg["PlateSnapEnable"]);
        setFlag(n.featureExtractEnable, cfg["FeatureExtractEnable"]);
        setFlag(n.snapSpeedAdaptation, cfg["DicoriaObjSnapSpeedAdp"]);
        setFlag(n.faceFeatureExtractEnable, cfg["FaceFeatureExtractEnable"]);
        setFlag(n.humanBodyFeatureExtractEnable, cfg["HumanBodyFeatureExtractEnable"]);
        if (setFlag(n.headShoulderSnapEnable, cfg["HeadShouldlerSnapEnable"]))
            APP_DEBUG("appdebug3 headShouldlerSnapEnable:%d\n", n.headShoulderSnapEnable);
    }

    const RuleKeys stats = cfg.member("DirectionStats");
    setFlag(f.directionStats, stats["Enable"]);
    if (f.directionStats != 0) {
        fillPointList(f.detectLine, stats, "DetectLine");
        setCode(f.direction, g_ruleDirections, stats, "Direction");
        int policyCode = 0;
        setName(policyCode, stats, "SnapPolicy", kSnapModes);
        const std::string policy = jsonText(stats["SnapPolicy"]);
        if (policy == "Optimal" || policy == "Crossline")
            f.snapMode = static_cast<uint8_t>(policyCode);
    } else {
        fillPointList(f.detectLine, cfg, "DetectLine");
        setCode(f.direction, g_ruleDirections, cfg, "Direction");
        int policyCode = 0;
        setName(policyCode, cfg, "SnapPolicy", kSnapModes);
        const std::string policy = jsonText(cfg["SnapPolicy"]);
        if (policy == "Optimal") {
            f.snapMode = 1;
            if (snapPolicy) setNumber(f.optimalTime, cfg, "OptimalTime");
        } else if (policy == "Crossline") {
            f.snapMode = 4;
        } else if (policy == "Fulltrack" && snapPolicy) {
            f.snapMode = 6;
        }
    }
    if (m_kind == vehicle)
        setFlag(b.detail.vehicle.featureExtractEnable, cfg["FeatureExtractEnable"]);

    fillPointList(f.detectRegion, cfg, "DetectRegion");
    const Json::Value& exclude = cfg["ExcludeRegion"];
    if (!exclude.isNull() && !exclude.isArray())
        m_refusal.refuse("ExcludeRegion", exclude, "a list of regions [[[x, y], ...], ...]");
    if (exclude.isArray() && !exclude.empty()) {
        if (exclude.size() > rulePolygonLimit) {
            APP_WARN("appwarn ExcludeRegion has %u polygons, more than %u: ignored\n",
                     static_cast<unsigned>(exclude.size()),
                     static_cast<unsigned>(rulePolygonLimit));
        } else {
            f.excludeRegions = new RulePointList[exclude.size()]();
            f.excludeRegionNum = static_cast<uint8_t>(exclude.size());
            for (Json::ArrayIndex i = 0; i < exclude.size(); ++i) {
                checkGridPoints(exclude[i], memberPath("ExcludeRegion", i), m_refusal);
                fillPointList(f.excludeRegions[i], exclude[i], "ExcludeRegion");
            }
        }
    }

    if (m_kind == vehicle) {
        const Json::Value item = objectDetectItem();
        const Json::Value& first = jsonElement(item, 0);
        if (!first.isNull() && jsonHas(first, "VehicleDetect")) {
            VehicleDetectRuleDetail& v = b.detail.vehicle;
            const Json::Value& cap = jsonMember(first, "VehicleDetect");
            if (jsonBool(jsonMember(cap, "SupportVecQualityFilter"))) {
                setFlag(v.vecQualityFilterEnable, cfg["VecQualityFilterEnable"]);
                setUnsigned(v.vecQualityThres, cfg, "VecQualityThres");
                setUnsigned(v.plateQualityThres, cfg, "PlateQualityThres");
            }
            if (jsonBool(jsonMember(cap, "SupportVehWithPlate")))
                setFlag(v.vehWithPlate, cfg["VehWithPlate"]);
            if (jsonBool(jsonMember(jsonMember(cap, "PlateFilter"), "Support"))) {
                setFlag(v.vehWithPlate, cfg["VehWithPlate"]);
                setFlag(v.invalidPlate, cfg["InvalidPlate"]);
            }
            APP_DEBUG(
                "appdebug3 Vehicle ruleConfig: vecQualityFilterEnable: %d, vecQualityThres: "
                "%d, vehWithPlate: %d, vehWithPlate: %d\n",
                v.vecQualityFilterEnable, v.vecQualityThres, v.vehWithPlate, v.invalidPlate);
        }
    }
    return true;
}

void CObjectDetectRule::fillDefault(Json::Value& doc, Kind kind) {
    const char* const members[] = {"VehicleDetect", "HumanTrait", "NonMotorDetect"};
    doc["Enable"] = true;
    Json::Value& cfg = doc["Config"];
    cfg["SnapThreshold"] = kind == vehicle ? 20 : 50;
    cfg["FeatureList"] = Json::Value(Json::arrayValue);
    cfg["IntegrityFilter"] = false;
    cfg["SnapPolicy"] = "Optimal";
    cfg["DetectLine"] = parseLine(2730, 5460);
    cfg["Direction"] = "Both";
    Json::Value& stats = cfg["DirectionStats"];
    stats["Enable"] = false;
    stats["DetectLine"] = parseLine(2000, 6000);
    stats["Direction"] = "Both";
    stats["SnapPolicy"] = "Crossline";
    const int corners[4][2] = {{0, 0}, {0, 8191}, {8191, 8191}, {8191, 0}};
    for (const auto& c : corners) {
        Json::Value point(Json::arrayValue);
        point.append(c[0]);
        point.append(c[1]);
        cfg["DetectRegion"].append(point);
    }
    cfg["ExcludeRegion"] = Json::Value();
    cfg["FeatureExtractEnable"] = false;
    cfg["EncryptFeatureVector"] = false;
    if (kind != vehicle) {
        cfg["FaceFeatureExtractEnable"] = false;
        cfg["EncryptFaceFeatureVector"] = false;
    }
    if (kind == nonMotor) {
        cfg["HumanBodyFeatureExtractEnable"] = false;
        cfg["EncryptHumanBodyFeatureVector"] = false;
    }
    if (kind == humanTrait) {
        cfg["FeatureEnable"] = true;
        cfg["HumanFeatureEnable"] = false;
        cfg["HumanFeatureList"] = Json::Value(Json::arrayValue);
    }
    if (kind == vehicle) {
        cfg["VecQualityFilterEnable"] = false;
        cfg["VecQualityThres"] = 50;
        cfg["PlateQualityThres"] = 35;
        cfg["VehWithPlate"] = false;
    }
    fillDefaultSizeFilter(cfg["SizeFilter"]);
    if (snapPolicyCapability(members[kind], 0)) {
        cfg["SnapPolicy"] = "Fulltrack";
        cfg["OptimalTime"] = 10;
    }
    fillDefaultEventHandler(doc["EventHandler"]);
}

CVehicleDetectRule::CVehicleDetectRule() : CObjectDetectRule(vehicle), m_snapTypeSupport(false) {
    readSnapTypeSupport();
}

void CVehicleDetectRule::readSnapTypeSupport() {
    const Json::Value item = objectDetectItem();
    if (!item.isArray()) return;
    for (const Json::Value& element : item)
        if (jsonHas(element, "SnapTypeSupport")) m_snapTypeSupport = true;
}

bool CVehicleDetectRule::getDefaultConfig(void*, Json::Value& doc) {
    fillDefault(doc, vehicle);
    return true;
}

bool CHumanTraitRule::getDefaultConfig(void*, Json::Value& doc) {
    fillDefault(doc, humanTrait);
    return true;
}

bool CNonMotorDetectRule::getDefaultConfig(void*, Json::Value& doc) {
    fillDefault(doc, nonMotor);
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
