// Translates the road-damage rule between its JSON and the algorithm block, and writes the event
// document with the damaged objects and their calibrated measurements. Filling releases the old
// detail, then reads the region, numbers, damage types and size filter in turn; an unknown damage
// or size type stops it with false and leaves the earlier fields filled. In an event, "Objects"
// and "CalibrateObjects" run in parallel, so one index names the same object in both.
#define KV_SOURCE_NAME "Src/rule/RoadDamageDetectionRule/RoadDamageDetectionRule.cpp"

#include "app/rules/RoadDamageDetectionRule.h"

#include <cstring>

#include "app/config/JsonAccess.h"
#include "app/config/SizeFilter.h"
#include "app/rules/RuleEvent.h"

namespace Zorvan {
namespace Intelli {

namespace {
// Each code is a bit of its own, because the fill ORs them into one mask: RoadPothole and
// RoadVerticalCrack give 1 | 8 = 9. A new type needs an unused bit and a place above the null row.
const NameValue kDamageTypes[] = {{"RoadPothole", 1},
                                  {"RoadCrazing", 2},
                                  {"RoadHorizontalCrack", 4},
                                  {"RoadVerticalCrack", 8},
                                  {nullptr, 0}};
const NameValue kSizeTypes[] = {{"ByLength", 0}, {"ByWidthHeight", 1}, {nullptr, 0}};

// True for null, {} and []. Scalars such as 0, false or "" are not empty here.
bool isEmpty(const Json::Value& v) {
    return v.isNull() || ((v.isObject() || v.isArray()) && v.empty());
}
}  // namespace

CRoadDamageDetectionRule::~CRoadDamageDetectionRule() {
    releaseDetail();
}

void CRoadDamageDetectionRule::releaseDetail() {
    RoadDamageRuleDetail& d = ruleBlockOf(m_ruleBlock).detail.roadDamage;
    freePointList(d.region);
    // Both heap parts go back before the memset clears their pointers. This also covers a filter
    // left behind by a fill that failed halfway.
    freeSizeFilter(&d.sizeFilter);
    std::memset(&d, 0, sizeof d);
}

bool CRoadDamageDetectionRule::fillDetailRuleStruct(const Json::Value& rule,
                                                    VideoAnalyseRuleConfig& block) {
    releaseDetail();
    RoadDamageRuleDetail& d = ruleBlockOf(block).detail.roadDamage;
    // A missing or empty Config is accepted and leaves the detail cleared.
    if (isEmpty(jsonMember(rule, "Config")) || !jsonMember(rule, "Config").isObject()) return true;
    const RuleKeys cfg{jsonMember(rule, "Config"), std::string(), m_refusal};

    fillPointList(d.region, cfg, "DetectRegion");
    setInteger(d.minDuration, cfg, "MinDuration");
    setInteger(d.sensitivity, cfg, "Sensitivity");
    // Left uninitialised, so it may be read only inside the branch where setInteger reports
    // success.
    int32_t repeat;
    if (setInteger(repeat, cfg, "RepeatAlarmTime"))
        d.reportInterval = static_cast<uint16_t>(static_cast<int64_t>(repeat) * 60);

    const Json::Value& types = cfg["AlarmType"];
    if (types.isArray() && !types.empty()) {
        d.detectionTypeMask = 0;
        for (Json::ArrayIndex i = 0; i < types.size(); ++i) {
            const int row = getIndex(kDamageTypes, jsonText(types[i]).c_str());
            if (row < 0) {
                // One unknown name rejects the whole rule. The refusal records the exact element,
                // such as the second entry of AlarmType, together with the names allowed.
                m_refusal.refuse(memberPath("AlarmType", i), types[i], oneOfNames(kDamageTypes));
                APP_WARN("Wrong RoadDamageDetectType !  i[%u] alarmTypeList:%s \n",
                         static_cast<unsigned>(i), jsonStyled(types).c_str());
                return false;
            }
            d.detectionTypeMask |= static_cast<uint64_t>(kDamageTypes[row].value);
        }
    }
    setInteger(d.disappearThresholdSecond, cfg, "DisappearThresholdSecond");

    const Json::Value& sizeFilter = cfg["SizeFilter"];
    // The check runs before the early return so that a SizeFilter of the wrong kind is reported,
    // although the rule is then accepted without a filter.
    checkSizeFilter(sizeFilter, "SizeFilter", m_refusal);
    if (isEmpty(sizeFilter) || !sizeFilter.isObject()) return true;
    // The filter comes zeroed and belongs to the block, so the returns below need not free it;
    // releaseDetail does.
    d.sizeFilter = makeEmptySizeFilter();
    const Json::Value& type = jsonMember(sizeFilter, "Type");
    checkName(type, kSizeTypes, "SizeFilter.Type", m_refusal);
    // Covers a failed allocation and a Type that is missing or not text. In the second case the
    // zeroed filter stays: type 0, which is ByLength, and all sizes 0.
    if (d.sizeFilter == nullptr || !type.isString()) return true;
    const int row = getIndex(kSizeTypes, type.asCString());
    if (row < 0) {
        APP_WARN("[%s--%s--%d] err(4)\n", RULE_SITE);
        return false;
    }
    d.sizeFilter->type = static_cast<uint8_t>(kSizeTypes[row].value);
    const Json::Value& minSize = jsonMember(sizeFilter, "MinSize");
    const Json::Value& maxSize = jsonMember(sizeFilter, "MaxSize");
    // Element 0 is the width and element 1 the height, both in cells of 8 units: MinSize [400,
    // 805] gives 50 and 100, the remainder being dropped.
    d.sizeFilter->minWidth = toGrid(jsonElement(minSize, 0));
    d.sizeFilter->minHeight = toGrid(jsonElement(minSize, 1));
    d.sizeFilter->maxWidth = toGrid(jsonElement(maxSize, 0));
    d.sizeFilter->maxHeight = toGrid(jsonElement(maxSize, 1));
    return true;
}

void CRoadDamageDetectionRule::packetDetailInfo(const CEventRef& event, Json::Value& doc) {
    RuleEvent e(event);
    Json::Value& data = doc["Data"];
    doc["Action"] = "Start";
    copyRuleGeometry(data, m_config, "DetectRegion");
    data["PresetID"] = jsonMember(m_config, "PtzPresetId");
    // The handler is copied as configured. Unlike writeEventHandler, this adds no MailSendPolicy
    // or CountInGroup.
    if (jsonHas(m_config, "EventHandler")) doc["Paramter"] = m_config["EventHandler"];
    if (!e.hasRecord()) return;
    // No speed conversion and no type normalisation: the objects appear as getJsonObject writes
    // them.
    const ObjectSteps plain{false, false, nullptr};
    auto calibrated = [](const AlgObjectRecord& object) {
        Json::Value result(Json::objectValue);
        fillCalibrateResult(result, object);
        return result;
    };
    if (e.objectCount() == 1) {
        if (const AlgObjectRecord* object = e.findObject(e.objectId())) {
            data["Object"] = eventObject(*object, plain);
            // A single object is written twice, as "Object" and as the first entry of "Objects",
            // so a reader of either form finds it.
            data["Objects"][0] = data["Object"];
            data["CalibrateObjects"][0] = calibrated(*object);
        }
    } else if (const uint32_t* ids = e.objectIds()) {
        Json::ArrayIndex i = 0;
        for (uint16_t k = 0; k < e.objectCount(); ++k) {
            const AlgObjectRecord* object = e.findObject(ids[k]);
            // Ids without an object are skipped and i counts the found ones, which keeps the lists
            // free of gaps. For ids 7, 9, 12 with 9 missing, 7 lands at index 0 and 12 at index 1.
            if (object == nullptr) continue;
            data["Objects"][i] = eventObject(*object, plain);
            data["CalibrateObjects"][i++] = calibrated(*object);
        }
    }
    doc["CtrlMask"] = e.ctrlMask();
}

bool CRoadDamageDetectionRule::getDefaultConfig(void*, Json::Value& doc) {
    doc["Id"] = 0;
    doc["Name"] = "RoadDamageDetection";
    doc["Enable"] = false;
    doc["Type"] = "RoadDamageDetection";
    doc["ObjectTypes"].append("Unknown");
    doc["PtzPresetId"] = 0;
    Json::Value& cfg = doc["Config"];
    cfg["MinDuration"] = 10;
    cfg["RepeatAlarmTime"] = 3600;
    cfg["Sensitivity"] = 7;
    cfg["RuleType"] = "RoadPothole";
    cfg["DisappearThresholdSecond"] = 10;
    cfg["DisarmAlarmSnapFlag"] = 0;
    cfg["AlarmLevelThreshold"]["MinThreshold"] = 0;
    cfg["AlarmLevelThreshold"]["MaxThreshold"] = 20;
    cfg["AlarmLevelThreshold"]["LevelName"] = "Slight";
    cfg["AlarmPicNum"] = 4;
    // These two names make the default mask 1 | 2 = 3.
    cfg["AlarmType"].append("RoadPothole");
    cfg["AlarmType"].append("RoadCrazing");
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
