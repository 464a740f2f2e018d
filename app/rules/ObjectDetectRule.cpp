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

void setCode(uint8_t& field, const NameValue* table, const Json::Value& name) {
    if (!name.isString()) return;
    const int row = getIndex(table, name.asCString());
    if (row >= 0) field = static_cast<uint8_t>(table[row].value);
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
    return isDrawn(m_config, "DetectRegion", 4);
}

bool CObjectDetectRule::fillDetailRuleStruct(const Json::Value& rule,
                                             VideoAnalyseRuleConfig& block) {
    releaseDetail();
    VideoAnalyseRuleConfig& b = ruleBlockOf(block);
    SharedFields f = sharedFields(b, m_kind);
    const Json::Value& cfg = jsonMember(rule, "Config");
    const bool snapPolicy = snapPolicyCapability(member(), sceneIndex());

    if (m_kind == vehicle) {
        VehicleDetectRuleDetail& v = b.detail.vehicle;
        setCode(v.plateList, kPlateLists, jsonMember(cfg, "PlateRecordName"));
        const Json::Value& track = jsonMember(cfg, "VehicleDetectTrack");
        setFlag(v.vehicleTrack, jsonMember(track, "Enable"));
        setUnsigned(v.trackScale, jsonMember(track, "TrackScale"));
        setUnsigned(v.trackDuration, jsonMember(track, "TrackDuration"));
        if (!setNumber(v.snapThreshold, jsonMember(cfg, "SnapThreshold")))
            APP_WARN("[%s:%s:%d] cfgRule lack of field \"SnapThreshold\"\n", RULE_SITE);
    }
    if (!cfg.isObject()) return true;

    std::string badType;
    if (!fillRuleSizeFilter(f.sizeFilter, jsonMember(cfg, "SizeFilter"), badType)) {
        APP_WARN("CConfigTransformer::getStructRules4CrossLineDetection err(5)\n");
        return false;
    }
    f.newSizeFilter = makeNewSizeFilter(jsonMember(cfg, "SizeFilter"));

    setTruth(f.integrityFilter, jsonMember(cfg, "IntegrityFilter"));
    if (m_kind == humanTrait) {
        HumanTraitRuleDetail& h = b.detail.humanTrait;
        if (setUnsigned(h.snapThreshold, jsonMember(cfg, "SnapThreshold")))
            APP_DEBUG("appdebug3 snapThreshold: %d\n", h.snapThreshold);
        h.faceSnapEnable = 0;
        h.bodySnapEnable = 0;
        setFlag(h.featureExtractEnable, jsonMember(cfg, "FeatureExtractEnable"));
        setFlag(h.faceFeatureExtractEnable, jsonMember(cfg, "FaceFeatureExtractEnable"));
    } else if (m_kind == nonMotor) {
        NonMotorDetectRuleDetail& n = b.detail.nonMotor;
        if (setUnsigned(n.snapThreshold, jsonMember(cfg, "SnapThreshold")))
            APP_DEBUG("appdebug3 snapThreshold=%d\n", n.snapThreshold);
        n.faceSnapEnable = 0;
        setFlag(n.plateSnapEnable, jsonMember(cfg, "PlateSnapEnable"));
        setFlag(n.featureExtractEnable, jsonMember(cfg, "FeatureExtractEnable"));
        setFlag(n.snapSpeedAdaptation, jsonMember(cfg, "DicoriaObjSnapSpeedAdp"));
        setFlag(n.faceFeatureExtractEnable, jsonMember(cfg, "FaceFeatureExtractEnable"));
        setFlag(n.humanBodyFeatureExtractEnable, jsonMember(cfg, "HumanBodyFeatureExtractEnable"));
        if (setFlag(n.headShoulderSnapEnable, jsonMember(cfg, "HeadShouldlerSnapEnable")))
            APP_DEBUG("appdebug3 headShouldlerSnapEnable:%d\n", n.headShoulderSnapEnable);
    }

    const Json::Value& stats = jsonMember(cfg, "DirectionStats");
    setFlag(f.directionStats, jsonMember(stats, "Enable"));
    if (f.directionStats != 0) {
        fillPointList(f.detectLine, jsonMember(stats, "DetectLine"), "DetectLine");
        setCode(f.direction, g_ruleDirections, jsonMember(stats, "Direction"));
        const std::string policy = jsonText(jsonMember(stats, "SnapPolicy"));
        if (policy == "Optimal" || policy == "Crossline")
            setCode(f.snapMode, kSnapModes, jsonMember(stats, "SnapPolicy"));
    } else {
        fillPointList(f.detectLine, jsonMember(cfg, "DetectLine"), "DetectLine");
        setCode(f.direction, g_ruleDirections, jsonMember(cfg, "Direction"));
        const std::string policy = jsonText(jsonMember(cfg, "SnapPolicy"));
        if (policy == "Optimal") {
            f.snapMode = 1;
            if (snapPolicy) setNumber(f.optimalTime, jsonMember(cfg, "OptimalTime"));
        } else if (policy == "Crossline") {
            f.snapMode = 4;
        } else if (policy == "Fulltrack" && snapPolicy) {
            f.snapMode = 6;
        }
    }
    if (m_kind == vehicle)
        setFlag(b.detail.vehicle.featureExtractEnable, jsonMember(cfg, "FeatureExtractEnable"));

    fillPointList(f.detectRegion, jsonMember(cfg, "DetectRegion"), "DetectRegion");
    const Json::Value& exclude = jsonMember(cfg, "ExcludeRegion");
    if (exclude.isArray() && !exclude.empty()) {
        if (exclude.size() > rulePolygonLimit) {
            APP_WARN("appwarn ExcludeRegion has %u polygons, more than %u: ignored\n",
                     static_cast<unsigned>(exclude.size()),
                     static_cast<unsigned>(rulePolygonLimit));
        } else {
            f.excludeRegions = new RulePointList[exclude.size()]();
            f.excludeRegionNum = static_cast<uint8_t>(exclude.size());
            for (Json::ArrayIndex i = 0; i < exclude.size(); ++i)
                fillPointList(f.excludeRegions[i], exclude[i], "ExcludeRegion");
        }
    }

    if (m_kind == vehicle) {
        const Json::Value item = objectDetectItem();
        const Json::Value& first = jsonElement(item, 0);
        if (!first.isNull() && jsonHas(first, "VehicleDetect")) {
            VehicleDetectRuleDetail& v = b.detail.vehicle;
            const Json::Value& cap = jsonMember(first, "VehicleDetect");
            if (jsonBool(jsonMember(cap, "SupportVecQualityFilter"))) {
                setFlag(v.vecQualityFilterEnable, jsonMember(cfg, "VecQualityFilterEnable"));
                setUnsigned(v.vecQualityThres, jsonMember(cfg, "VecQualityThres"));
                setUnsigned(v.plateQualityThres, jsonMember(cfg, "PlateQualityThres"));
            }
            if (jsonBool(jsonMember(cap, "SupportVehWithPlate")))
                setFlag(v.vehWithPlate, jsonMember(cfg, "VehWithPlate"));
            if (jsonBool(jsonMember(jsonMember(cap, "PlateFilter"), "Support"))) {
                setFlag(v.vehWithPlate, jsonMember(cfg, "VehWithPlate"));
                setFlag(v.invalidPlate, jsonMember(cfg, "InvalidPlate"));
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
