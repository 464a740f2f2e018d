#define KV_SOURCE_NAME "Src/public/IntelliRuleManager"

#include "app/framework/RuleManager.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "app/analyser/FrameworkLog.h"
#include "app/framework/IntelliRule.h"
#include "shared/base/Guard.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Intelli {

namespace {
Infra::CMutex g_ruleManagerLock;
CRuleManager* g_ruleManager = nullptr;
}  // namespace

CRuleManager::CRuleManager() {
    APP_INFO("appinfo CRuleManager constuct\n");
}

void CRuleManager::init() {
    APP_DEBUG("appdebug2 enter\n");
}

CRuleManager* CRuleManager::instance() {
    Infra::CGuard guard(g_ruleManagerLock);
    if (g_ruleManager == nullptr) {
        g_ruleManager = new CRuleManager();
        g_ruleManager->init();
    }
    return g_ruleManager;
}

bool CRuleManager::regRule(const std::string& name, CreateFunction create, void* data,
                           DefaultConfigFunction defaultConfig) {
    if (m_rules.count(name) != 0) return true;
    m_rules[name] = Entry{create, data, defaultConfig};
    {
        Infra::CGuard guard(m_defaultMembersLock);
        m_defaultMembersKnown = false;
    }
    APP_DEBUG("appdebug2 rule: %s has reg\n", name.c_str());
    return true;
}

IIntelliRule* CRuleManager::createRule(const std::string& name, unsigned channel) {
    auto it = m_rules.find(name);
    if (it == m_rules.end() || it->second.create == nullptr) return nullptr;
    IIntelliRule* rule = it->second.create();
    if (rule != nullptr) rule->setChannel(channel);
    return rule;
}

CRuleManager::DefaultConfigFunction CRuleManager::getDefaultConfigFunction(
    const std::string& name) const {
    auto it = m_rules.find(name);
    return it == m_rules.end() ? nullptr : it->second.defaultConfig;
}

namespace {

void fillIn(Json::Value& target, const Json::Value& source) {
    // A member given as null is given no value: it keeps the default as one left out does.
    if (source.isNull() && !target.isNull()) return;
    if (!target.isObject() || !source.isObject()) {
        target = source;
        return;
    }
    for (const std::string& name : source.getMemberNames()) fillIn(target[name], source[name]);
}

}  // namespace

namespace {

// The members of "Config" read by rules, task handlers and business lines that the rule types'
// default documents leave out (or that belong to types registered without one).
const char* const kReadConfigMembers[] = {
    "AccuracySnap",
    "Action",
    "AlarmInterval",
    "AlarmLevelThreshold",
    "AlarmPicNum",
    "AlarmType",
    "AreaID",
    "BlinkDetectLineEnable",
    "BlinkDetectRegionEnable",
    "ConfirmTime",
    "CongestionAlarmEnable",
    "CongestionDuration",
    "CongestionThreshold",
    "CrowdDensity",
    "DectRegionNumber",
    "DetectLine",
    "DetectRegion",
    "DetectType",
    "DicoriaObjSnapSpeedAdp",
    "Direction",
    "DirectionStats",
    "DisappearThresholdSecond",
    "DisarmAlarmSnapFlag",
    "DownstairsLine",
    "DuplicateRemoval",
    "DuplicateRemove",
    "EncryptFaceFeatureVector",
    "EncryptFeatureVector",
    "EncryptHumanBodyFeatureVector",
    "EnterThreshold",
    "ExcludeRegion",
    "ExitThreshold",
    "FaceAnalysisMode",
    "FaceBeautification",
    "FaceFeatureExtractEnable",
    "FeatureEnable",
    "FeatureExtractEnable",
    "FeatureFilter",
    "FeatureList",
    "FilterUnAliveEnable",
    "GeneralAlarmEnable",
    "HatDetectEnable",
    "HeadShouldlerSnapEnable",
    "HumanBodyFeatureExtractEnable",
    "HumanFaceTypes",
    "HumanFeatureEnable",
    "HumanFeatureList",
    "InsideThreshold",
    "IntegrityFilter",
    "InvalidPlate",
    "LaneNumber",
    "LegalAlarmType",
    "LimitAlarmEnable",
    "ManNumAlarmEnable",
    "MaxHeight",
    "MaxSize",
    "MaxTargets",
    "MinDetectRect",
    "MinDuration",
    "MinHeight",
    "MinQuality",
    "MinSize",
    "MinTargets",
    "MovedCarFlag",
    "ObjTypes",
    "ObjectRectEnable",
    "OptimalTime",
    "ParkingAgainFlag",
    "ParkingGroup",
    "ParkingNumThreshold",
    "PatrolLinkage",
    "PeopleStatRegions",
    "PercentModeGroup",
    "PersonModeGroup",
    "PlanId",
    "PlateQualityThres",
    "PlateRecordName",
    "PlateSnapEnable",
    "QueueAlarmEnable",
    "QueueLengthThreshold",
    "RecordInterval",
    "ReduceReport",
    "RegionAlarmEnable",
    "RemoveDuplication",
    "RepeatAlarmTime",
    "ReportInterval",
    "RuleType",
    "Sensitivity",
    "SizeFilter",
    "SnapPolicy",
    "SnapThreshold",
    "StartLane",
    "StayDetectEnable",
    "StayMinDuration",
    "SubObjTypes",
    "SubscribePicture",
    "Threshold",
    "TrackDuration",
    "TriggerMode",
    "TriggerPosition",
    "TriggerSpeed",
    "TriggerTargets",
    "TriggerTargetsNumber",
    "Type",
    "UpperLimit",
    "UpstairsLine",
    "VecQualityFilterEnable",
    "VecQualityThres",
    "VehWithPlate",
    "VehicleDetectTrack",
    "VehicleThreshold",
    "WorkClothesDescription",
    "WorkStatDescription",
    "ZoomEnable",
    "enable",
    "level",
    "polygons",
    "smartMotionType",
    "snapObjRectEnable",
};

}  // namespace

namespace {

// The members of the rule document itself that rules, scenes and business lines read.
const char* const kReadRuleMembers[] = {
    "Class", "Config",      "Enable",   "EventHandler", "FaceAnalysisMode", "Id",   "LinkClassType",
    "Name",  "ObjectTypes", "PresetId", "PtzPresetId",  "TrackEnable",      "Type", "priority",
};

// The objects inside "Config" whose members the rules and their business lines read, with those
// members ("[]": each element of the list).
struct ReadLevel {
    const char* level;
    std::vector<const char*> members;
};
const ReadLevel kReadNestedMembers[] = {
    {"Config.SizeFilter",
     {"AreaCalibrateBoxs", "BySize", "ByArea", "ByRatio", "CalibrateBoxs", "MaxArea", "MaxAreaSize",
      "MaxRatio", "MaxRatioSize", "MaxSize", "MeasureMode", "MinArea", "MinAreaSize", "MinRatio",
      "MinRatioSize", "MinSize", "RatioCalibrateBoxs", "Type"}},
    {"Config.SizeFilter.CalibrateBoxs[]", {"CenterPoint", "Ratio"}},
    {"Config.SizeFilter.AreaCalibrateBoxs[]", {"CenterPoint", "Ratio"}},
    {"Config.SizeFilter.RatioCalibrateBoxs[]", {"CenterPoint", "Ratio"}},
    {"Config.PeopleStatRegions[]", {"Name", "PeopleNumLimit", "Region"}},
    {"Config.ParkingGroup[]",
     {"ParkingArray", "ParkingType", "RealParkingNum", "ThresholdType", "ThresholdVal"}},
    {"Config.ParkingGroup[].ParkingArray[]", {"ID", "Name", "Region"}},
    {"Config.DuplicateRemoval", {"Accuracy", "Enable", "Time"}},
};

void addLevels(const Json::Value& v, const std::string& level,
               std::map<std::string, std::set<std::string>>& levels) {
    if (v.isArray()) {
        for (const Json::Value& element : v) addLevels(element, level + "[]", levels);
        return;
    }
    if (!v.isObject()) return;
    for (const std::string& name : v.getMemberNames()) {
        levels[level].insert(name);
        addLevels(v[name], level.empty() ? name : level + "." + name, levels);
    }
}

}  // namespace

bool CRuleManager::isConfigMember(const std::string& name) const {
    const std::vector<std::string> all = configMembers();
    return std::binary_search(all.begin(), all.end(), name);
}

std::vector<std::string> CRuleManager::configMembers() const {
    return knownMembers("Config");
}

std::vector<std::string> CRuleManager::knownMembers(const std::string& level) const {
    std::set<std::string> all;
    if (level.empty()) {
        all.insert(std::begin(kReadRuleMembers), std::end(kReadRuleMembers));
    } else if (level == "Config") {
        all.insert(std::begin(kReadConfigMembers), std::end(kReadConfigMembers));
    } else {
        const ReadLevel* read = nullptr;
        for (const ReadLevel& r : kReadNestedMembers)
            if (level == r.level) read = &r;
        if (read == nullptr) return std::vector<std::string>();
        all.insert(read->members.begin(), read->members.end());
    }
    Infra::CGuard guard(m_defaultMembersLock);
    if (!m_defaultMembersKnown) {
        std::map<std::string, std::set<std::string>> levels;
        for (const auto& entry : m_rules) {
            Json::Value doc;
            if (entry.second.defaultConfig != nullptr &&
                entry.second.defaultConfig(entry.second.data, doc))
                addLevels(doc, std::string(), levels);
        }
        m_defaultMembers.clear();
        for (const auto& found : levels)
            m_defaultMembers[found.first].assign(found.second.begin(), found.second.end());
        m_defaultMembersKnown = true;
    }
    auto found = m_defaultMembers.find(level);
    if (found != m_defaultMembers.end()) all.insert(found->second.begin(), found->second.end());
    return std::vector<std::string>(all.begin(), all.end());
}

Json::Value CRuleManager::withDefaults(const std::string& name, const Json::Value& rule) const {
    auto it = m_rules.find(name);
    if (it == m_rules.end() || it->second.defaultConfig == nullptr || !rule.isObject()) return rule;
    Json::Value merged;
    if (!it->second.defaultConfig(it->second.data, merged) || !merged.isObject()) return rule;
    fillIn(merged, rule);
    return merged;
}

}  // namespace Intelli
}  // namespace Zorvan
