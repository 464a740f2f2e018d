#include "app/rules/FaceRules.h"

#include <cstdio>
#include <cstring>

#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/SizeFilter.h"
#include "app/rules/RuleEvent.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

namespace {

const NameValue kFaceTypes[] = {{"Normal", 0},    {"HideEye", 1},      {"HideNose", 2},
                                {"HideMouth", 3}, {"AdjacentFace", 4}, {"AbnormalFace", 5},
                                {nullptr, 0}};

// Sizes of a face size filter: the configured ones / 8, or the defaults when they are crossed.
void fillFaceSizes(RuleSizeFilter& f, const Json::Value& sizeFilter, bool useConfigured,
                   const char* warning) {
    const Json::Value& minSize = jsonMember(sizeFilter, "MinSize");
    const Json::Value& maxSize = jsonMember(sizeFilter, "MaxSize");
    if (!useConfigured) {
        APP_WARN("%s", warning);
        f.minSize = {25, 25};
        f.maxSize = {1023, 1023};
        return;
    }
    f.minSize.w = toGrid(jsonElement(minSize, 0));
    f.minSize.h = toGrid(jsonElement(minSize, 1));
    f.maxSize.w = toGrid(jsonElement(maxSize, 0));
    f.maxSize.h = toGrid(jsonElement(maxSize, 1));
}

// The "Type" of a face size filter; false with the warning for an unknown name.
bool faceSizeFilterType(RuleSizeFilter& f, const RuleKeys& cfg, const char* rule) {
    const RuleKeys sizeFilter = cfg.member("SizeFilter");
    int type = 0;
    if (!setName(type, sizeFilter, "Type", g_ruleSizeFilterTypes)) {
        APP_WARN("%s::getVideoAnalyseRuleConfig  Auxs::getIndex err for %s\n", rule,
                 sizeFilter["Type"].asCString());
        return false;
    }
    if (sizeFilter["Type"].isString()) f.type = static_cast<uint32_t>(type);
    return true;
}

// The common tail of both fills: quality, filters and snapshot keys.
void fillFaceQuality(FaceRuleDetail& d, const RuleKeys& cfg, bool livenessAsBool) {
    setNumber(d.minQuality, cfg, "MinQuality");
    setTruth(d.featureFilter, cfg["FeatureFilter"]);
    const Json::Value& liveness = cfg["FilterUnAliveEnable"];
    if (livenessAsBool ? setFlag(d.livenessFilter, liveness) : setTruth(d.livenessFilter, liveness))
        APP_INFO("set to sys livenessEnable = %d ...\n", d.livenessFilter);
    setUnsigned(d.snapThreshold, cfg, "SnapThreshold");
    setUnsigned(d.snapObjRectEnable, cfg, "snapObjRectEnable");
}

// "DuplicateRemoval" qualifies with a boolean "Enable" and unsigned "Time" and "Accuracy".
bool duplicateRemovalOf(const RuleKeys& cfg, bool& enable, uint32_t& time, uint32_t& accuracy) {
    const RuleKeys removal = cfg.member("DuplicateRemoval");
    if (!removal.object.isObject()) return false;
    const bool timed = setUnsigned(time, removal, "Time");
    const bool accurate = setUnsigned(accuracy, removal, "Accuracy");
    return booleanValue(removal["Enable"], enable) && timed && accurate;
}

void fillFaceDefault(Json::Value& doc, const char* type, bool detection) {
    doc["Id"] = 0;
    doc["Enable"] = false;
    doc["Name"] = type;
    doc["Type"] = type;
    doc["ObjectTypes"] = Json::Value(Json::arrayValue);
    doc["ObjectTypes"].append("Human");
    doc["PtzPresetId"] = 0;
    doc["TrackEnable"] = false;
    Json::Value& cfg = doc["Config"];
    cfg["DetectRegion"] = Json::Value();
    if (detection) {
        cfg["HumanFaceTypes"].append("Normal");
        cfg["TriggerTargets"] = 1;
        cfg["MinDuration"] = 10;
    }
    Json::Value& sizeFilter = cfg["SizeFilter"];
    IIntelliRule::fillDefaultSizeFilter(sizeFilter);
    sizeFilter["MinSize"][0] = 200;
    sizeFilter["MinSize"][1] = 200;
    sizeFilter["MaxSize"][0] = 8191;
    sizeFilter["MaxSize"][1] = 8191;
    cfg["MinQuality"] = 70;
    cfg["FeatureFilter"] = false;
    cfg["FilterUnAliveEnable"] = false;
    cfg["SnapThreshold"] = 50;
    IIntelliRule::fillDefaultEventHandler(doc["EventHandler"]);
}

bool isGlasses(const std::string& feature) {
    return feature == "NoGlasses" || feature == "WearGlasses" || feature == "SunGlasses";
}

}  // namespace

// ---- common part ----------------------------------------------------------------------------

CFaceRuleBase::CFaceRuleBase(const char* item, bool analysis) : m_analysis(analysis) {
    CAppDefinition::instance()->getValue(item, m_pdItem);
}

CFaceRuleBase::~CFaceRuleBase() {
    releaseDetail();
}

void CFaceRuleBase::releaseDetail() {
    FaceRuleDetail& d = ruleBlockOf(m_ruleBlock).detail.face;
    freePointList(d.region);
    releaseSizeFilters(d.sizeFilter, d.newSizeFilter);
    delete d.duplicateRemoval;
    delete[] static_cast<uint8_t*>(d.analysisList);
    std::memset(&d, 0, sizeof d);
}

Json::Value CFaceRuleBase::fillFaceInfo(const Json::Value& object) const {
    Json::Value face(Json::objectValue);
    for (const char* key : {"ObjectID", "ObjectType", "RelativeID", "BoundingBox", "Center"})
        face[key] = jsonMember(object, key);
    if (!jsonHas(m_pdItem, "FeatureSupport")) {
        for (const char* key : {"Sex", "Age", "Feature", "ArgFS", "Mask", "Eye", "Mouth", "Beard",
                                "Attractive", "ArgResv2"})
            if (jsonHas(object, key)) face[key] = object[key];
        return face;
    }
    if (jsonInt(jsonMember(m_pdItem, "FeatureSupport")) == 0) return face;
    const Json::Value& list = jsonMember(m_pdItem, "FeatureList");
    if (!list.isArray()) return face;
    const Json::Value& features = jsonMember(object, "Feature");
    for (const Json::Value& entry : list) {
        const std::string name = jsonText(entry);
        if (name == "Sex" || name == "Age") {
            if (jsonHas(object, name)) face[name] = object[name];
        } else if (name == "Emotion" || name == "Glasses") {
            if (!jsonHas(object, "Feature")) continue;
            if (!face["Feature"].isArray()) face["Feature"] = Json::Value(Json::arrayValue);
            for (const Json::Value& feature : features) {
                const std::string text = jsonText(feature);
                if ((name == "Glasses") == isGlasses(text)) face["Feature"].append(feature);
            }
            if (name == "Glasses" && m_analysis && jsonHas(object, "Glass"))
                face["Glass"] = object["Glass"];
        } else if (name == "Attractive" || name == "Mask" || name == "ArgFS" || name == "Eye" ||
                   name == "Mouth" || name == "Beard" || name == "ArgResv2") {
            if (jsonHas(object, name)) face[name] = object[name];
        } else if (name == "Frequency" && m_analysis) {
            face["Frequency"] = Json::Value();
        }
    }
    return face;
}

void CFaceRuleBase::packetDetailInfo(const CEventRef& event, Json::Value& doc) {
    RuleEvent e(event);
    Json::Value& data = doc["Data"];
    doc["Action"] = "Start";
    data["Name"] = m_name;
    copyRuleGeometry(data, m_config, "DetectRegion");
    if (jsonHas(m_config, "EventHandler")) doc["Paramter"] = m_config["EventHandler"];
    std::string source;
    if (m_analysis && e.sourceId(source)) data["SourceID"] = source;
    if (!e.hasRecord()) return;
    data["CountInGroup"] = e.objectCount() + 1;
    doc["CtrlMask"] = e.ctrlMask();
    ObjectSteps steps;
    steps.track = false;
    steps.speed = false;
    if (e.objectCount() == 1) {
        const AlgObjectRecord* object = e.findObject(e.objectId());
        if (object == nullptr) return;
        data["Object"] = eventObject(*object, steps);
        data["Objects"][0] = data["Object"];
        data["Faces"][0] = fillFaceInfo(data["Objects"][0]);
        return;
    }
    const uint32_t* ids = e.objectIds();
    if (ids == nullptr) return;
    Json::ArrayIndex found = 0;
    for (uint16_t k = 0; k < e.objectCount(); ++k) {
        const AlgObjectRecord* object = e.findObject(ids[k]);
        if (object == nullptr) continue;
        data["Objects"][found] = eventObject(*object, steps);
        data["Faces"][found] = fillFaceInfo(data["Objects"][found]);
        ++found;
    }
}

// ---- face detection -------------------------------------------------------------------------

bool CFaceDetectionRule::fillDetailRuleStruct(const Json::Value& rule,
                                              VideoAnalyseRuleConfig& block) {
    releaseDetail();
    FaceRuleDetail& d = ruleBlockOf(block).detail.face;
    APP_DEBUG("CFaceDetectionRule::fillDetailRuleStruct enter, cfgRule:%s\n",
              jsonStyled(rule).c_str());
    const RuleKeys cfg{jsonMember(rule, "Config"), std::string(), m_refusal};
    if (cfg.object.isObject()) {
        fillRegionPointList(d.region, cfg, "DetectRegion");
        const Json::Value& types = cfg["HumanFaceTypes"];
        if (types.isArray()) {
            for (Json::ArrayIndex i = 0; i < types.size(); ++i) {
                const std::string name = jsonText(types[i]);
                const int row = getIndex(kFaceTypes, name.c_str());
                if (row < 0) {
                    m_refusal.refuse(memberPath("HumanFaceTypes", i), types[i],
                                     oneOfNames(kFaceTypes));
                    APP_WARN(
                        "CFaceDetectionRule::getVideoAnalyseRuleConfig  Auxs::getIndex err "
                        "for %s\n",
                        name.c_str());
                    return false;
                }
                d.faceTypeMask |= uint64_t(1) << kFaceTypes[row].value;
            }
        }
        setInteger(d.triggerTargets, cfg, "TriggerTargets");
        d.trackDuration = 30;
        setFlag(d.featureEnable, cfg["FeatureEnable"]);
        const Json::Value& sizeFilter = cfg["SizeFilter"];
        checkSizeFilter(sizeFilter, "SizeFilter", m_refusal);
        if (sizeFilter.isObject()) {
            d.sizeFilter = new RuleSizeFilter();
            if (!faceSizeFilterType(*d.sizeFilter, cfg, "CFaceDetectionRule")) return false;
            const bool crossed = jsonInt64(jsonElement(jsonMember(sizeFilter, "MaxSize"), 0)) <
                                 jsonInt64(jsonElement(jsonMember(sizeFilter, "MinSize"), 0));
            fillFaceSizes(*d.sizeFilter, sizeFilter, !crossed,
                          "CFaceDetectionRule SizeFilter error use default SizeFilter data\n");
        }
        setInteger(d.minDuration, cfg, "MinDuration");
        d.newSizeFilter = makeNewSizeFilter(sizeFilter);
        fillFaceQuality(d, cfg, false);
        APP_INFO("set faceFeatureVectorEnable true\n");
        d.featureExtractEnable = 1;
        bool enable;
        uint32_t time, accuracy;
        if (duplicateRemovalOf(cfg, enable, time, accuracy)) {
            d.duplicateRemoval = new RuleDuplicateRemoval();
            d.duplicateRemoval->enable = enable ? 1 : 0;
            d.duplicateRemoval->time = time;
            d.duplicateRemoval->accuracy = accuracy;
        }
    }
    APP_DEBUG("CFaceDetectionRule::getVideoAnalyseRuleConfig end\n");
    return true;
}

bool CFaceDetectionRule::getDefaultConfig(void*, Json::Value& doc) {
    APP_DEBUG("------CFaceDetectionRule::getDefaultConfig\n");
    fillFaceDefault(doc, "FaceDetection", true);
    return true;
}

// ---- face analysis --------------------------------------------------------------------------

CFaceAnalysisRule::CFaceAnalysisRule()
    : CFaceRuleBase("FaceAnalysis", true), m_sizeRecord(nullptr), m_removalRecord(nullptr) {
    m_timeSection =
        jsonBool(jsonMember(m_pdItem, "DuplicateRemovalSupport")) &&
        jsonBool(jsonMember(jsonMember(m_pdItem, "SupportDuplicateByTimeSection"), "Support"));
}

CFaceAnalysisRule::~CFaceAnalysisRule() {
    FaceRuleDetail& d = ruleBlockOf(m_ruleBlock).detail.face;
    d.sizeFilter = nullptr;
    d.duplicateRemoval = nullptr;
    delete m_sizeRecord;
    delete m_removalRecord;
}

int CFaceAnalysisRule::secondOfDay() {
    const Infra::CTime now = Infra::CTime::getCurrentTime();
    return now.hour * 3600 + now.minute * 60 + now.second;
}

bool CFaceAnalysisRule::fillDetailRuleStruct(const Json::Value& rule,
                                             VideoAnalyseRuleConfig& block) {
    FaceRuleDetail& d = ruleBlockOf(block).detail.face;
    // A repeated run releases what it allocates anew and reuses the two records, zeroed; they
    // are referenced only while the document asks for them.
    void* analysisList = d.analysisList;
    d.sizeFilter = nullptr;
    d.duplicateRemoval = nullptr;
    freePointList(d.region);
    freeSizeFilter(&d.newSizeFilter);
    std::memset(&d, 0, sizeof d);
    d.analysisList = analysisList;
    if (m_sizeRecord != nullptr) std::memset(m_sizeRecord, 0, sizeof *m_sizeRecord);
    if (m_removalRecord != nullptr) std::memset(m_removalRecord, 0, sizeof *m_removalRecord);

    const RuleKeys cfg{jsonMember(rule, "Config"), std::string(), m_refusal};
    if (cfg.object.isObject()) {
        fillRegionPointList(d.region, cfg, "DetectRegion");
        setFlag(d.featureEnable, cfg["FeatureEnable"]);
        const Json::Value& sizeFilter = cfg["SizeFilter"];
        checkSizeFilter(sizeFilter, "SizeFilter", m_refusal);
        if (sizeFilter.isObject()) {
            if (m_sizeRecord == nullptr) m_sizeRecord = new RuleSizeFilter();
            d.sizeFilter = m_sizeRecord;
            if (!faceSizeFilterType(*d.sizeFilter, cfg, "CFaceAnalysisRule")) return false;
            const bool ordered = jsonInt64(jsonElement(jsonMember(sizeFilter, "MinSize"), 0)) <
                                 jsonInt64(jsonElement(jsonMember(sizeFilter, "MaxSize"), 0));
            fillFaceSizes(*d.sizeFilter, sizeFilter, ordered,
                          "CFaceAnalysisRule SizeFilter error use default SizeFilter data\n");
        }
        d.newSizeFilter = makeNewSizeFilter(sizeFilter);
        fillFaceQuality(d, cfg, true);
        setUnsigned(d.faceAnalysisMode, cfg, "FaceAnalysisMode");
        setFlag(d.featureExtractEnable, cfg["FeatureExtractEnable"]);
        fillDuplicateRemoval(cfg, d);
    }
    APP_DEBUG("appdebug3 CFaceAnalysisRule::getVideoAnalyseRuleConfig end\n");
    return true;
}

void CFaceAnalysisRule::fillDuplicateRemoval(const RuleKeys& cfg, FaceRuleDetail& d) {
    bool enable;
    uint32_t time, accuracy;
    if (!duplicateRemovalOf(cfg, enable, time, accuracy)) return;
    if (m_removalRecord == nullptr) m_removalRecord = new RuleDuplicateRemoval();
    RuleDuplicateRemoval& r = *m_removalRecord;
    d.duplicateRemoval = &r;
    const Json::Value& removal = cfg["DuplicateRemoval"];

    uint32_t newMode = 1, storedMode = 1;
    setUnsigned(newMode, cfg.member("DuplicateRemoval"), "Mode");
    unsignedValue(
        jsonMember(jsonMember(jsonMember(m_config, "Config"), "DuplicateRemoval"), "Mode"),
        storedMode);
    if (!m_timeSection || d.faceAnalysisMode != 0 || !enable) {
        r.enable = d.faceAnalysisMode == 0 && enable ? 1 : 0;
        r.time = time;
    } else {
        const int now = secondOfDay();
        std::string current;
        bool matched = false;
        const Json::Value& periods = jsonMember(removal, "TimePeriod");
        if (periods.isArray()) {
            for (const Json::Value& period : periods) {
                int h0, m0, s0, h1, m1, s1;
                const std::string text = jsonText(period);
                if (std::sscanf(text.c_str(), "%02d:%02d:%02d-%02d:%02d:%02d", &h0, &m0, &s0, &h1,
                                &m1, &s1) != 6)
                    continue;
                const int begin = h0 * 3600 + m0 * 60 + s0;
                const int end = h1 * 3600 + m1 * 60 + s1;
                if (begin <= now && now < end) {
                    current = text;
                    matched = true;
                    break;
                }
            }
        }
        const bool changed = !m_lastSection.empty() && m_lastSection != current;
        const std::string last = m_lastSection;
        m_lastSection = current;
        if (newMode != storedMode) {
            APP_INFO("---mode changed\n");
            r.enable = 0;
            r.time = time;
        } else if (newMode == 2) {
            APP_INFO("---enter1\n");
            r.enable = matched ? 1 : 0;
            r.time = 1440;
        } else {
            APP_INFO("---enter2\n");
            r.enable = 1;
            r.time = time;
        }
        if (changed) {
            APP_INFO("---enter3\n");
            APP_INFO(" curSection is %s, lastSection is %s\n", current.c_str(), last.c_str());
            r.enable = 0;
            r.time = time;
        }
    }
    r.accuracy = accuracy;
    APP_INFO(" enable state is %d\n", r.enable);
}

bool CFaceAnalysisRule::getDefaultConfig(void*, Json::Value& doc) {
    fillFaceDefault(doc, "FaceAnalysis", false);
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
