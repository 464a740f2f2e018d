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

bool CRuleManager::isConfigMember(const std::string& name) const {
    for (const char* known : kReadConfigMembers)
        if (name == known) return true;
    const std::vector<std::string> all = configMembers();
    return std::binary_search(all.begin(), all.end(), name);
}

std::vector<std::string> CRuleManager::configMembers() const {
    Infra::CGuard guard(m_defaultMembersLock);
    if (!m_defaultMembersKnown) {
        std::set<std::string> names;
        for (const auto& entry : m_rules) {
            Json::Value doc;
            if (entry.second.defaultConfig == nullptr ||
                !entry.second.defaultConfig(entry.second.data, doc) || !doc.isObject())
                continue;
            const Json::Value& config = doc["Config"];
            if (config.isObject())
                for (const std::string& name : config.getMemberNames()) names.insert(name);
        }
        m_defaultMembers.assign(names.begin(), names.end());
        m_defaultMembersKnown = true;
    }
    std::set<std::string> all(m_defaultMembers.begin(), m_defaultMembers.end());
    all.insert(std::begin(kReadConfigMembers), std::end(kReadConfigMembers));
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
