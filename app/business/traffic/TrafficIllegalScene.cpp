#include "app/business/traffic/TrafficIllegalScene.h"

#include <string>
#include <vector>

#include "app/analyser/FrameworkLog.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/framework/IntelliComponent.h"
#include "app/framework/IntelliRule.h"

namespace Zorvan {
namespace Intelli {

namespace {

bool isParkingRule(int ruleType) {
    return ruleType == 36 || ruleType == 83 || ruleType == 84 || ruleType == 85 || ruleType == 155;
}

// "Near" 0, "Feature" 0, "Far" 1, "Medium" 2; -1 for any other text.
int pictureTypeCode(const Json::Value& type) {
    const std::string name = jsonText(type);
    if (name == "Near" || name == "Feature") return 0;
    if (name == "Far") return 1;
    if (name == "Medium") return 2;
    return -1;
}

const Json::Value& findBy(const Json::Value& list, const char* key, const Json::Value& value) {
    static const Json::Value none;
    if (list.isArray())
        for (const Json::Value& e : list)
            if (jsonUInt(jsonMember(e, key)) == jsonUInt(value) && jsonHas(e, key)) return e;
    return none;
}

}  // namespace

CTrafficIllegalScene::CTrafficIllegalScene(IIntelliComponent* owner) : IIntelliScene(owner) {}

CTrafficIllegalScene::~CTrafficIllegalScene() {}

bool CTrafficIllegalScene::fillDetailSceneStruct(const Json::Value&) {
    return true;
}

bool CTrafficIllegalScene::getSnapShotConfig(const Json::Value* snapshotConfig,
                                             const Json::Value& effectiveRules,
                                             const std::map<uint16_t, IIntelliRule*>& ruleTable,
                                             SnapShotRuleRecord* records) {
    if (records == nullptr) {
        APP_WARN("cfgSceneSnapShotWithRule is pSnapShot = null\n");
        return false;
    }
    const unsigned channel = getChannel();
    if (snapshotConfig == nullptr || !snapshotConfig->isArray() ||
        snapshotConfig->size() < channel) {
        APP_WARN("cfgSceneSnapShotWithRule is NULL\n");
        return false;
    }
    auto configMgr = AppIntelli::getExtConfigMgr();
    std::shared_ptr<Json::Value> tour = getConfig(configMgr, "IntelliTour");
    if (!tour) {
        APP_WARN("getConfig IntelliTour error\n");
        return false;
    }
    const bool tourEnable = jsonBool(jsonMember(jsonElement(*tour, channel), "Enable"));

    bool realTime = false, grouping = false, timed = false;
    Json::Value illegal;
    CAppDefinition* definition = CAppDefinition::instance();
    if (definition != nullptr && definition->getValue("TrafficIllegal", illegal)) {
        const Json::Value& support =
            jsonMember(jsonElement(illegal, channel), "SupportRealTimeSnapMode");
        if (support.isInt() && support.asInt() == 1) {
            realTime = true;
            std::shared_ptr<Json::Value> mode = getConfig(configMgr, "TrafficIllegalSnapMode");
            if (!mode) {
                APP_WARN("getConfig TrafficIllegalSnapMode error\n");
                return false;
            }
            const Json::Value& element = jsonElement(*mode, channel);
            if (mode->isArray() && jsonHas(element, "SnapMode")) {
                const int snapMode = jsonInt(jsonMember(element, "SnapMode"));
                grouping = tourEnable && snapMode == 1;
                timed = snapMode == 2;
            }
        }
    }

    m_snapCountTable.clear();
    const Json::Value& presets = jsonElement(*snapshotConfig, channel);
    const Json::ArrayIndex ruleCount = effectiveRules.isArray() ? effectiveRules.size() : 0;
    for (Json::ArrayIndex i = 0; i < ruleCount; ++i) {
        const Json::Value& rule = effectiveRules[i];
        SnapShotRuleRecord& record = records[i];
        const unsigned presetId = jsonUInt(jsonMember(rule, "PtzPresetId"));
        const unsigned ruleId = jsonUInt(jsonMember(rule, "Id"));
        const Json::Value& preset = findBy(presets, "PresetID", jsonMember(rule, "PtzPresetId"));
        if (preset.isNull()) {
            APP_WARN("not find ptzPresetId:%u. continue", presetId);
            continue;
        }
        const Json::Value& settings =
            findBy(jsonMember(preset, "SnapShotWithRule"), "RuleId", jsonMember(rule, "Id"));
        if (settings.isNull()) {
            APP_WARN("not find ruleId:%u. continue\n", ruleId);
            continue;
        }
        bool ruleGrouping = grouping;
        if (!realTime)
            ruleGrouping = tourEnable && jsonBool(jsonMember(settings, "GroupingSnapMode"));
        const std::string typeName = jsonText(jsonMember(settings, "RuleType"));
        const int ruleType = getAlgRuleTypeByName(typeName.c_str());
        if (ruleType < 0) {
            APP_WARN("ptzPresetId:%u, ruleId:%u unkown SnapShotRuleType: %s\n", presetId, ruleId,
                     typeName.c_str());
            continue;
        }
        const Json::Value& types = jsonMember(settings, "SnapShotType");
        uint32_t count = types.isArray() ? types.size() : 0;
        record.ruleType = ruleType;
        record.pictureCount = count;

        int mode = 9;
        if (isParkingRule(ruleType)) {
            if (ruleGrouping) {
                mode = count == 4 || count == 6 ? 10 : 9;
                bool symmetric = true;
                bool near = false;
                const uint32_t half = count / 2;
                for (uint32_t k = 0; k < half; ++k) {
                    if (jsonText(types[k]) != jsonText(types[k + half])) {
                        APP_WARN("%s:%s:%d not symmetry, filter\n", jsonText(types[k]).c_str(),
                                 jsonText(types[k + half]).c_str(), static_cast<int>(k));
                        symmetric = false;
                    }
                    const std::string name = jsonText(types[k]);
                    if (name == "Near" || name == "Feature") near = true;
                }
                if (symmetric && near && mode == 10)
                    count /= 2;
                else
                    mode = 9;
            } else {
                mode = timed ? 11 : 9;
            }
        }
        int sysRuleId = -1;
        for (const auto& entry : ruleTable) {
            if (entry.second != nullptr &&
                entry.second->getRuleId() == static_cast<uint16_t>(ruleId)) {
                sysRuleId = entry.first;
                break;
            }
        }
        if (sysRuleId >= 0) m_snapCountTable[static_cast<uint16_t>(sysRuleId)] = count;
        if (mode == 11) {
            APP_DEBUG("appdebug3 realTimeSnap enable\n");
            count = 2;
        }
        record.pictureCount = count;
        if (sysRuleId < 0) {
            APP_WARN("ptzPresetId:%u, ruleId:%u not find sysRuleID\n", presetId, ruleId);
            continue;
        }
        record.sysRuleId = static_cast<uint8_t>(sysRuleId);
        record.repeatInterval = jsonInt(jsonMember(settings, "RepeatInterval")) * 60;
        const unsigned ratio = jsonUInt(jsonMember(settings, "FeatureRatio"));
        record.featureRatio = static_cast<uint8_t>(ratio <= 100 ? ratio : 60);
        const unsigned snapMode = jsonUInt(jsonMember(settings, "SnapMode"));
        record.snapMode = static_cast<uint8_t>(snapMode < 2 ? snapMode : 0);
        record.mediumRatio = static_cast<uint8_t>(jsonUInt(jsonMember(settings, "MediumRatio")));
        APP_DEBUG(
            "appdebug1 %s: ptzPresetId[%u] ruleId[%u] sysRuleId[%d] RuleType:[%u]%s,snapShotTmp."
            "percent:%d,snapShotTmp.snapMode:%d,snapMode:%d,snapShotTmp.count:%u\n",
            __FUNCTION__, presetId, ruleId, sysRuleId, static_cast<unsigned>(ruleType),
            typeName.c_str(), record.featureRatio, record.snapMode, mode, count);
        record.pictureTypes = new int32_t[count]();
        record.pictureIntervals = new int32_t[count]();
        const Json::Value& intervals = jsonMember(settings, "SingleInterval");
        for (uint32_t l = 0; l < count; ++l) {
            record.pictureIntervals[l] = jsonInt(jsonElement(intervals, l)) * 1000;
            const int code = pictureTypeCode(jsonElement(types, l));
            if (code < 0) {
                APP_ERROR(
                    "CDevVideoAnalyse::setSceneSnapShotWithRule2 unkown ptzPresetId[%u] ruleId[%u] "
                    "cfgSnapShotType[%d]: %s\n",
                    presetId, ruleId, static_cast<int>(l), jsonText(jsonElement(types, l)).c_str());
                continue;
            }
            record.pictureTypes[l] = code;
        }
        if (mode == 10 && count > 1) record.pictureIntervals[1] = 1;
        if (mode == 11) {
            record.pictureTypes[0] = 0;
            record.pictureTypes[1] = 1;
            record.pictureIntervals[1] = 0;
        }
    }
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
