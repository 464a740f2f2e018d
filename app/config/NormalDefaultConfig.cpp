#include "app/config/NormalDefaultConfig.h"

#include "app/config/AppDefinition.h"
#include "app/config/ConfigLog.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

namespace Zorvan {
namespace Intelli {

namespace {

struct OsdItem {
    const char* feature;
    const char* code;
};

const std::vector<OsdItem>& vehicleItems() {
    static const std::vector<OsdItem> items = {{"Category", "%61"},     {"VehicleColor", "%12"},
                                               {"Text", "%09"},         {"MainColor", "%58"},
                                               {"CarLogoIndex", "%46"}, {"BrandYear", "%71"}};
    return items;
}
const std::vector<OsdItem>& nonMotorItems() {
    static const std::vector<OsdItem> items = {
        {"Category", "%61"}, {"NonMotorColor", "%12"}, {"NumOfCycling", "%142"}};
    return items;
}
const std::vector<OsdItem>& personItems() {
    static const std::vector<OsdItem> items = {{"Sex", "%143"},
                                               {"CoatColor", "%118"},
                                               {"CoatType", "%116"},
                                               {"TrousersColor", "%119"},
                                               {"TrousersType", "%117"}};
    return items;
}

bool listHas(const Json::Value& list, const std::string& feature) {
    if (!list.isArray()) return false;
    for (const Json::Value& item : list)
        if (item.isString() && item.asString() == feature) return true;
    return false;
}

bool isFaceRule(const Json::Value& rule) {
    const Json::Value& cls = jsonMember(rule, "Class");
    return (cls.isString() && cls.asString() == "FaceAnalysis") ||
           jsonHas(jsonMember(rule, "Config"), "DuplicateRemoval");
}

std::shared_ptr<Json::Value> currentConfig(IExtConfigMgr& manager, const char* name) {
    std::shared_ptr<Json::Value> config = std::make_shared<Json::Value>();
    if (!manager.get(name, config) || !config) return nullptr;
    return config;
}

}  // namespace

std::shared_ptr<IBusinessLineConfig> loadNormalDefaultConfig() {
    CONFIG_INFO("loadNormalDefaultConfig enter\n");
    return std::make_shared<CNormalDefaultConfig>();
}

bool CNormalDefaultConfig::load() {
    std::vector<std::string> names = {"VideoAnalyseRule",   "VideoAnalyseCalibrate",
                                      "VideoAnalyseGlobal", "VideoAnalyseModule",
                                      "FaceSnapshot",       "FaceFlowStat",
                                      "TrafficFlowStat",    "CrowdDistriMapCalibrate",
                                      "VideoAnalyseMode",   "MasterSlaveGlobal"};
    TemplateMap templates;
    TranslatedMap translated;
    dealConfig();
    dealCrowdDistriMapLLMConfig();
    Json::Value scenes(Json::arrayValue);
    getSupportedScenes(scenes);
    if (listHas(scenes, "ObjectDetect")) {
        CONFIG_INFO("is support ObjectDetect\n");
        auto snapshot = std::make_shared<Json::Value>();
        makeObjectDetectSnapshotDefault(*snapshot);
        templates["ObjectDetectSnapshot"] = snapshot;
        names.insert(names.begin(), "ObjectDetectSnapshot");
    }
    addComponentDefaults(names, templates);
    return setDefault(names, translated, templates, false);
}

void CNormalDefaultConfig::getSupportedScenes(Json::Value& out) {
    CAppDefinition* pd = CAppDefinition::instance();
    Json::Value single;
    pd->getValue("VideoAnalyse", single);
    if (!single.isNull() && jsonMember(single, "SupportedScene").isArray()) {
        out = single["SupportedScene"];
        return;
    }
    Json::Value multi;
    pd->getValue("MultiVideoAnalyse", multi);
    const Json::Value& channels = jsonMember(multi, "VideoAnalyse");
    if (!channels.isArray()) return;
    std::set<std::string> scenes;
    for (const Json::Value& channel : channels) {
        const Json::Value& list = jsonMember(channel, "SupportedScene");
        if (!list.isArray()) continue;
        for (const Json::Value& scene : list)
            if (scene.isString()) scenes.insert(scene.asString());
    }
    if (!out.isArray()) out = Json::Value(Json::arrayValue);
    for (const std::string& scene : scenes) out.append(scene);
}

void CNormalDefaultConfig::getDuplicateRemovalDefault(Json::Value& out) {
    std::shared_ptr<IExtConfigMgr> manager = Platform::configMgr();
    if (!manager) return;
    Json::Value def;
    manager->getConfigValue("VideoAnalyseRule", def);
    const Json::Value& rules = jsonElement(def, 0);
    if (!rules.isArray()) return;
    for (const Json::Value& rule : rules) {
        if (!isFaceRule(rule)) continue;
        const Json::Value& removal = jsonMember(jsonMember(rule, "Config"), "DuplicateRemoval");
        const Json::Value& time = jsonMember(removal, "Time");
        if (time.isUInt()) out["Time"] = time;
        const Json::Value& period = jsonMember(removal, "TimePeriod");
        if (period.isArray()) out["TimePeriod"] = period;
    }
}

void CNormalDefaultConfig::dealConfig() {
    CONFIG_INFO("CNormalDefaultConfig::dealConfig()\n");
    Json::Value face;
    CAppDefinition::instance()->getValue("FaceAnalysis", face);
    const Json::Value& support = jsonMember(face, "DuplicateRemovalSupport");
    if (face.isNull() || !support.isBool() || !support.asBool()) return;
    std::vector<unsigned> allowed;
    const Json::Value& bySection =
        jsonMember(jsonMember(face, "SupportDuplicateByTimeSection"), "Support");
    if (bySection.isBool() && bySection.asBool()) allowed.push_back(2);
    const Json::Value& hide = jsonMember(face, "HideDuplicateByInterval");
    if (!jsonHas(face, "HideDuplicateByInterval") || (hide.isBool() && !hide.asBool()))
        allowed.push_back(1);

    std::shared_ptr<IExtConfigMgr> manager = Platform::configMgr();
    if (!manager) {
        CONFIG_INFO("configMgr is null\n");
        return;
    }
    std::shared_ptr<Json::Value> config = currentConfig(*manager, "VideoAnalyseRule");
    if (!config || config->empty()) return;
    Json::Value fallback;
    getDuplicateRemovalDefault(fallback);
    CONFIG_INFO("videoAnalyseRule: %s\n", jsonStyled(*config).c_str());
    Json::Value rules = jsonElement(*config, 0);
    if (config->isNull() || config->empty() || !rules.isArray()) {
        CONFIG_INFO("Invalid or empty videoAnalyseRule[0], skipping DuplicateRemoval setup.\n");
        return;
    }
    bool changed = false;
    for (Json::Value& rule : rules) {
        if (!isFaceRule(rule)) continue;
        Json::Value* cfg = jsonMakeMember(rule, "Config");
        if (cfg == nullptr) continue;
        Json::Value* removal = jsonMakeMember(*cfg, "DuplicateRemoval");
        if (removal == nullptr) continue;
        Json::Value& d = *removal;
        if (d.isNull()) d = Json::Value(Json::objectValue);
        if (!d.isObject()) continue;
        const unsigned mode = jsonUInt(jsonMember(d, "Mode"));
        if (std::find(allowed.begin(), allowed.end(), mode) == allowed.end()) {
            // With no mode allowed there is none to take: the rule stays as it is.
            if (allowed.empty()) continue;
            d["Mode"] = allowed.front();
            changed = true;
        }
        const unsigned now = jsonUInt(d["Mode"]);
        if (now == 1 && !d.isMember("Time")) {
            d["Time"] = jsonHas(fallback, "Time") ? fallback["Time"] : Json::Value(5);
            changed = true;
        }
        if (now == 2 && !d.isMember("TimePeriod")) {
            if (jsonHas(fallback, "TimePeriod"))
                d["TimePeriod"] = fallback["TimePeriod"];
            else
                d["TimePeriod"][0] = "00:00:00-23:59:00";
            changed = true;
        }
    }
    if (!changed) return;
    (*config)[0] = rules;
    CONFIG_INFO("setDefaultAndConfig VideoAnalyseRule Cfg:%s\n", jsonStyled(*config).c_str());
    manager->setDefaultAndConfig("VideoAnalyseRule", Json::Value(), *config);
}

void CNormalDefaultConfig::dealCrowdDistriMapLLMConfig() {
    CONFIG_INFO("CNormalDefaultConfig::dealCrowdDistriMapLLMConfig()\n");
    Json::Value crowd;
    CAppDefinition::instance()->getValue("CrowdDistriMapMult", crowd);
    if (!crowd.isArray() || crowd.empty()) {
        CONFIG_WARN("CrowdDistriMapMult product definition is null or empty\n");
        return;
    }
    std::shared_ptr<IExtConfigMgr> manager = Platform::configMgr();
    if (!manager) {
        CONFIG_WARN("configMgr is null\n");
        return;
    }
    std::shared_ptr<Json::Value> config = currentConfig(*manager, "VideoAnalyseGlobal");
    if (!config || config->isNull() || config->empty()) {
        CONFIG_WARN("VideoAnalyseGlobal config is null or empty\n");
        return;
    }
    Json::Value def;
    manager->getConfigValue("VideoAnalyseGlobal", def);
    Json::Value llmTemplate;
    if (def.isArray()) {
        for (const Json::Value& element : def) {
            for (const std::string& name : jsonMemberNames(element)) {
                if (name.find("Scene") == std::string::npos) continue;
                const Json::Value& llm = jsonMember(
                    jsonMember(jsonMember(element[name], "Detail"), "CrowdDistriMap"), "LLM");
                if (jsonHas(jsonMember(jsonMember(element[name], "Detail"), "CrowdDistriMap"),
                            "LLM")) {
                    llmTemplate = llm;
                    break;
                }
            }
            if (!llmTemplate.isNull()) break;
        }
    }
    if (!config->isArray()) return;
    bool changed = false;
    const unsigned channels = std::min(crowd.size(), config->size());
    for (unsigned c = 0; c < channels; ++c) {
        const Json::Value& support = jsonMember(jsonMember(crowd[c], "LLM"), "Support");
        if (!support.isBool() || !support.asBool()) continue;
        CONFIG_INFO("Channel %u: CrowdDistriMapMult LLM supported\n", c);
        Json::Value& element = (*config)[c];
        for (const std::string& name : jsonMemberNames(element)) {
            if (name.find("Scene") == std::string::npos) continue;
            Json::Value& scene = element[name];
            if (!jsonHas(scene, "Detail")) continue;
            Json::Value* detail = jsonMakeMember(scene, "Detail");
            if (detail == nullptr) continue;
            if (jsonHas(jsonMember(*detail, "CrowdDistriMap"), "LLM")) continue;
            Json::Value* map = jsonMakeMember(*detail, "CrowdDistriMap");
            if (map == nullptr) continue;
            Json::Value llm(Json::objectValue);
            llm["Enable"] =
                jsonHas(llmTemplate, "Enable") ? llmTemplate["Enable"] : Json::Value(true);
            llm["CrowdSensitivity"] = jsonHas(llmTemplate, "CrowdSensitivity")
                                          ? llmTemplate["CrowdSensitivity"]
                                          : Json::Value(5);
            llm["PersonPreUmbrella"] = jsonHas(llmTemplate, "PersonPreUmbrella")
                                           ? llmTemplate["PersonPreUmbrella"]
                                           : Json::Value(1.0);
            (*map)["LLM"] = llm;
            CONFIG_INFO("Insert CrowdDistriMap LLM config into channel %u scene %s\n", c,
                        name.c_str());
            changed = true;
        }
    }
    if (!changed) return;
    CONFIG_INFO("setDefaultAndConfig VideoAnalyseGlobal for CrowdDistriMap LLM\n");
    manager->setDefaultAndConfig("VideoAnalyseGlobal", Json::Value(), *config);
}

bool CNormalDefaultConfig::isVehicleFeatureSupported(unsigned channel,
                                                     const std::string& feature) const {
    return listHas(jsonMember(jsonMember(jsonElement(m_objectDetect, channel), "VehicleDetect"),
                              "FeatureList"),
                   feature);
}

bool CNormalDefaultConfig::isNonMotorFeatureSupported(unsigned channel,
                                                      const std::string& feature) const {
    return listHas(jsonMember(jsonMember(jsonElement(m_objectDetect, channel), "NonMotorDetect"),
                              "FeatureList"),
                   feature);
}

bool CNormalDefaultConfig::isHumanFeatureSupported(unsigned channel,
                                                   const std::string& feature) const {
    return listHas(jsonMember(jsonMember(jsonElement(m_objectDetect, channel), "HumanTrait"),
                              "HumanFeatureList"),
                   feature);
}

void CNormalDefaultConfig::makeObjectDetectSnapshotDefault(Json::Value& out) {
    m_objectDetect = Json::Value();
    CAppDefinition::instance()->getValue("ObjectDetect", m_objectDetect);
    typedef bool (CNormalDefaultConfig::*Supported)(unsigned, const std::string&) const;
    struct Group {
        const char* name;
        const std::vector<OsdItem>& items;
        Supported supported;
        Json::Value isAppend;
    } groups[3] = {
        {"VehicleOSD", vehicleItems(), &CNormalDefaultConfig::isVehicleFeatureSupported,
         Json::Value("true")},
        {"NonMotorOSD", nonMotorItems(), &CNormalDefaultConfig::isNonMotorFeatureSupported,
         Json::Value(true)},
        {"HumanTraitOSD", personItems(), &CNormalDefaultConfig::isHumanFeatureSupported,
         Json::Value(true)},
    };
    const int channels = Platform::videoChannelCount();
    if (!out.isArray()) out = Json::Value(Json::arrayValue);
    for (int c = 0; c < channels; ++c) {
        Json::Value& channel = out[c];
        channel["SnapTypeEnable"][0] = "VehicleBody";
        for (const Group& group : groups) {
            Json::Value& osd = channel[group.name];
            Json::Value elements(Json::arrayValue);
            std::string order;
            for (const OsdItem& item : group.items) {
                if (!(this->*group.supported)(static_cast<unsigned>(c), item.feature)) continue;
                Json::Value element;
                element["NameType"] = 0;
                element["Name"] = item.code;
                element["Postfix"] = "";
                element["SeperaterCount"] = 1;
                elements.append(element);
                order += item.code;
            }
            osd["OSDCustomizeSort"][0]["Element"] = elements;
            osd["Seperater"] = " ";
            osd["OSDOrder"] = order;
            osd["OSDBlackRegion"]["Height"] = 64;
            osd["OSDBlackRegion"]["OSDPosition"] = "TOP";
            osd["OSDBlackRegion"]["OSDIsAppend"] = group.isAppend;
        }
    }
}

}  // namespace Intelli
}  // namespace Zorvan
