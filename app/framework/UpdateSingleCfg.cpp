#include "app/framework/UpdateSingleCfg.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

#include "app/analyser/FrameworkLog.h"
#include "app/config/JsonAccess.h"
#include "app/config/SizeFilter.h"
#include "app/framework/IntelliComponent.h"
#include "app/framework/IntelliHandler.h"
#include "app/framework/IntelliModule.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/IntelliScene.h"
#include "app/framework/RuleManager.h"
#include "app/framework/SceneRecords.h"
#include "shared/base/ClosestName.h"

namespace Zorvan {
namespace Intelli {

namespace {

// The rule records carry the rule id in 8 bits: a 256th rule would alias rule 0's events.
enum { maxRuleId = 255 };

// "as bool" as the configuration has always been read: numbers count when non-zero.
bool flagOf(const Json::Value& v) {
    if (v.isBool()) return v.asBool();
    if (v.isNumeric()) return v.asDouble() != 0.0;
    return false;
}

// An area whose points are all (0, 0): the blank area of a calibration not drawn.
bool isBlankArea(const Json::Value& points) {
    for (const Json::Value& point : points)
        if (jsonInt64(jsonElement(point, 0), 1) != 0 || jsonInt64(jsonElement(point, 1), 1) != 0)
            return false;
    return true;
}

// The members of a calibrate area that the scene records read.
std::vector<std::string> calibrateAreaMembers(const std::string& level) {
    if (level.empty()) return {"Area", "Method", "Staffs", "StereoSubMethod", "Type"};
    if (level == "Staffs[]") return {"End", "Length", "Start", "Type"};
    return {};
}

// The calibrate areas' points, types and staffs: a point off the grid, a length that is no number
// or left out, a type no table holds or an area of no surface reached the analysis as 0, a
// calibration the user never drew. A member nothing reads is named.
void checkCalibrateAreas(unsigned channel, const Json::Value& areas, CValueRefusal& refusal) {
    for (Json::ArrayIndex i = 0; areas.isArray() && i < areas.size(); ++i) {
        const std::string area = memberPath("CalibrateArea", i);
        warnUnknownMembers(channel, "scene", "scene", calibrateAreaMembers, areas[i], std::string(),
                           area);
        const Json::Value& points = jsonMember(areas[i], "Area");
        checkGridPoints(points, memberPath(area, "Area"), refusal);
        // An empty area, or the blank one of zero points, is none.
        if (points.isArray() && !isBlankArea(points))
            checkShape(points, DrawnShape::region, memberPath(area, "Area"), refusal);
        checkName(jsonMember(areas[i], "Type"), g_calibrateAreaTypeTable, memberPath(area, "Type"),
                  refusal);
        const Json::Value& staffs = jsonMember(areas[i], "Staffs");
        // Lengths are held in hundredths, 32 bits signed.
        for (Json::ArrayIndex l = 0; staffs.isArray() && l < staffs.size(); ++l)
            checkStaff(staffs[l], INT32_MAX / 100.0, g_staffTypeTable,
                       memberPath(memberPath(area, "Staffs"), l), refusal);
    }
}

// The members of "Global" and of its "Scene" that the scenes read; its calibrate areas and the
// scene's "Detail" are looked at by their own readers.
std::vector<std::string> globalMembers(const std::string& level) {
    if (level.empty()) return {"CalibrateArea", "Scene"};
    if (level == "Scene")
        return {"Dejitter", "Detail", "Disturbance", "Jitter", "PtzPresetId", "Type", "TypeList"};
    return {};
}

std::vector<std::string> ruleMembers(const std::string& level) {
    return CRuleManager::instance()->knownMembers(level);
}

// Gives the rule its configuration and runs its geometry check (`valid`: its answer). Why the
// rule cannot be taken, a value of its own; empty when it is taken.
std::string takeRule(IIntelliRule& rule, unsigned index, unsigned channel,
                     const Json::Value& config, bool& valid) {
    valid = false;
    std::string member;
    unsigned points = 0;
    // The rule classes leave such a list empty: the rule would run with no geometry.
    if (findLongPointList(jsonMember(config, "Config"), kPointListLimit, member, points))
        return member + " has " + std::to_string(points) + " points, more than " +
               std::to_string(kPointListLimit);
    rule.setRuleIndex(index);
    rule.setChannel(channel);
    rule.updateConfig(config);
    valid = rule.isValidRuleFrame();
    // After the geometry check, which refuses a line or region of too few points.
    return rule.refusal().refused() ? rule.refusal().text() : std::string();
}

// Where a rule of the list stands in the lines: `rule "tripwire" (CrossLineDetection)`.
std::string ruleWhere(const Json::Value& rule) {
    return "rule \"" + jsonText(jsonMember(rule, "Name")) + "\" (" +
           jsonText(jsonMember(rule, "Type")) + ")";
}

// The events name their rule by its "Id", and the platform's notifications pair each event with
// the rule of that "Id": a second rule of an id given before would have its events taken for the
// first's. Keeps the id the rule's own document gives (`given`) with where the rule stands
// (`rule`, with its defaults), or says which rule has it already. An id left out is no id given,
// and one the rule refuses of its own is none either.
std::string takeId(std::map<int64_t, std::string>& ids, const Json::Value& given,
                   const Json::Value& rule) {
    const Json::Value& id = jsonMember(given, "Id");
    if (!id.isIntegral() || id.isBool()) return std::string();
    const int64_t value = jsonInt64(id);
    const auto taken = ids.emplace(value, ruleWhere(rule));
    if (taken.second) return std::string();
    return "Id is " + std::to_string(value) + ", the Id of " + taken.first->second +
           " already (each rule's events carry its own)";
}

}  // namespace

void warnUnknownMembers(unsigned channel, const std::string& where, const char* reader,
                        KnownMembers known, const Json::Value& doc, const std::string& level,
                        const std::string& path) {
    if (!doc.isObject()) return;
    const std::vector<std::string> names = known(level);
    for (const std::string& name : doc.getMemberNames()) {
        if (!names.empty() && !std::binary_search(names.begin(), names.end(), name))
            APP_WARN(
                "appwarn channel %u %s: %sunknown member \"%s\" (the known member closest to it "
                "is \"%s\"): no %s reads it\n",
                channel, where.c_str(), path.empty() ? "" : (path + ": ").c_str(), name.c_str(),
                Infra::closestName(names, name).c_str(), reader);
        const Json::Value& value = doc[name];
        const std::string inner = level.empty() ? name : level + "." + name;
        const std::string shown = path.empty() ? name : path + "." + name;
        if (value.isObject())
            warnUnknownMembers(channel, where, reader, known, value, inner, shown);
        for (Json::ArrayIndex i = 0; value.isArray() && i < value.size(); ++i)
            warnUnknownMembers(channel, where, reader, known, value[i], inner + "[]",
                               memberPath(shown, i));
    }
}

IUpdateSingleCfg::IUpdateSingleCfg(IIntelliComponent* owner, IIntelliScene* scene)
    : m_owner(owner), m_scene(scene), m_sceneId(0) {}

IUpdateSingleCfg::~IUpdateSingleCfg() {}

void IUpdateSingleCfg::updateCaps() {}
void IUpdateSingleCfg::onRuleCreated(IIntelliRule*) {}
void IUpdateSingleCfg::modifyRuleFrame(Json::Value&) {}

void IUpdateSingleCfg::updateSceneCfg() {
    IIntelliScene& scene = *m_scene;
    int code = scene.getSceneType();
    std::memset(&scene.m_sceneStruct, 0, sizeof scene.m_sceneStruct);
    Json::Value config = scene.m_businessConfig.getSceneConfig();
    if (!config.isObject())
        APP_WARN("appwarn config invalid currentScene:%s\n", jsonStyled(config).c_str());

    const Json::Value& sceneConfig = jsonMember(config, "Scene");
    warnUnknownMembers(scene.getChannel(), "scene", "scene", globalMembers, config, std::string(),
                       std::string());
    if (KnownMembers detail = scene.detailMembers())
        warnUnknownMembers(scene.getChannel(), "scene", "scene", detail,
                           jsonMember(sceneConfig, "Detail"), std::string(), "Scene.Detail");
    CValueRefusal refusal;
    checkFits<uint8_t>(jsonMember(sceneConfig, "Jitter"), "Scene.Jitter", refusal);
    checkFits<uint8_t>(jsonMember(sceneConfig, "Disturbance"), "Scene.Disturbance", refusal);
    checkCalibrateAreas(scene.getChannel(), jsonMember(config, "CalibrateArea"), refusal);
    scene.refuseConfig("scene", refusal);
    bool dejitter = flagOf(jsonMember(sceneConfig, "Dejitter"));
    int jitter = jsonInt(jsonMember(sceneConfig, "Jitter"));
    unsigned disturbance =
        jsonHas(sceneConfig, "Disturbance") ? jsonUInt(jsonMember(sceneConfig, "Disturbance")) : 0;
    if (jsonHas(config, "CalibrateArea")) {
        scene.m_cfgCalibrateArea = Json::Value(Json::arrayValue);
        const Json::Value& areas = config["CalibrateArea"];
        if (areas.isArray())
            for (const Json::Value& area : areas) scene.m_cfgCalibrateArea.append(area);
    }
    SceneStruct& record = scene.m_sceneStruct;
    record.type = static_cast<uint8_t>(code);
    record.id = static_cast<uint8_t>(m_sceneId);
    record.disturbance = static_cast<uint8_t>(disturbance);
    record.jitter = static_cast<uint8_t>(jitter);
    record.dejitter = dejitter ? 1 : 0;
    scene.onCalibrateAreaConfig(jsonMember(config, "CalibrateArea"));
    scene.fillDetailSceneStruct(sceneConfig);
}

void IUpdateSingleCfg::updateRuleCfg(const std::shared_ptr<Json::Value>& rules) {
    IIntelliScene& scene = *m_scene;
    scene.setEffectiveRules(rules);
    const Json::Value& list = rules ? *rules : Json::Value::nullSingleton();
    Json::ArrayIndex size = list.isArray() ? list.size() : 0;
    APP_DEBUG("appdebug2 jsonRules.size [%d]\n", static_cast<int>(size));

    scene.m_cfgRuleFrame = std::make_shared<Json::Value>();
    scene.m_cfgRulesCreated = Json::Value(Json::arrayValue);
    unsigned count = 0;
    std::map<int64_t, std::string> ids;
    for (Json::ArrayIndex i = 0; i < size; ++i) {
        const Json::Value& type = jsonMember(list[i], "Type");
        if (!type.isString()) return;
        int code = getAlgRuleTypeByName(type.asCString());
        if (code < 0) {
            APP_WARN("appwarn wrong Type: [%s]\n", type.asCString());
            return;
        }
        const Json::Value config = CRuleManager::instance()->withDefaults(type.asString(), list[i]);
        // Also of a rule the line does not take: the notifications pair by the platform's list.
        const std::string sameId = takeId(ids, list[i], config);
        if (m_owner == nullptr || !m_owner->isValidRuleType(code)) continue;
        if (count == maxRuleId) {
            APP_WARN("appwarn more than %d rules: rule %u and later are left out\n", maxRuleId,
                     static_cast<unsigned>(i));
            break;
        }
        IIntelliRule* rule =
            CRuleManager::instance()->createRule(type.asString(), scene.getChannel());
        if (rule == nullptr) continue;

        // A refused rule keeps its id: the other rules' events name them as they always did.
        ++count;
        const std::string where =
            "rule \"" + jsonText(jsonMember(config, "Name")) + "\" (" + type.asString() + ")";
        warnUnknownMembers(scene.getChannel(), where, "rule", ruleMembers, list[i], std::string(),
                           std::string());
        bool valid = false;
        std::string refused = takeRule(*rule, count, scene.getChannel(), config, valid);
        if (refused.empty()) refused = sameId;
        if (!refused.empty()) {
            // A value of the rule's own that the analysis cannot take: the rule is left out (no
            // record, no frame entry, no events), the channel's other rules run.
            scene.m_ruleRefusals.push_back(where + ": " + refused);
            delete rule;
            continue;
        }

        Json::Value copy = config;
        if (copy.isObject()) copy.removeMember("EventHandler");
        copy["Id"] = count;
        scene.m_cfgRulesCreated.append(copy);
        if (valid) {
            scene.m_cfgRuleFrame->append(copy);
        } else {
            APP_WARN("appwarn isValidRuleFrame failed\n");
            const std::string& why = rule->notAnalysedReason();
            APP_WARN("appwarn channel %u %s is not analysed: %s\n", scene.getChannel(),
                     where.c_str(), why.empty() ? "its geometry is not drawn" : why.c_str());
        }
        onRuleCreated(rule);

        scene.m_rules[static_cast<uint16_t>(count)] = rule;
        IIntelliHandler* handler = m_owner->createHandler(code);
        scene.m_handlers[count] = handler;
        if (handler != nullptr) handler->bindRule(&scene, rule);
    }
    modifyRuleFrame(*scene.m_cfgRuleFrame);
}

void IUpdateSingleCfg::updateModuleCfg() {
    IIntelliScene& scene = *m_scene;
    const Json::Value& modules = scene.m_businessConfig.getModuleConfig();
    if (!modules.isArray() || m_owner == nullptr) return;
    for (Json::ArrayIndex i = 0; i < modules.size(); ++i) {
        const Json::Value& config = modules[i];
        IIntelliModule* module = m_owner->createModule();
        if (module == nullptr) continue;
        module->init(&scene, scene.getChannel(), config);
        const std::string where =
            memberPath("Module", i) + " (" + jsonText(jsonMember(config, "ObjectType")) + ")";
        warnUnknownMembers(scene.getChannel(), where, "module", &IIntelliModule::knownMembers,
                           config, std::string(), std::string());
        scene.refuseConfig(where, module->refusal());
        scene.m_modules.push_back(module);
    }
}

}  // namespace Intelli
}  // namespace Zorvan
