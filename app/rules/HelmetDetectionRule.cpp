#define KV_SOURCE_NAME "Src/rule/operateMonitorRule/HelmetDetectionRule.cpp"

#include "app/rules/HelmetDetectionRule.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/SizeFilter.h"
#include "app/rules/ColorTable.h"
#include "app/rules/RuleEvent.h"

namespace Zorvan {
namespace Intelli {

namespace {

struct Equipment {
    const char* member;
    uint8_t kind;
};
const Equipment kEquipment[] = {{"Mask", workItemMask},
                                {"Apron", workItemApron},
                                {"Glove", workItemGlove},
                                {"Cover", workItemShoeCover},
                                {"ShoesCover", workItemShoeCover},
                                {"Boot", workItemBoot},
                                {"SafeBelt", workItemSafeBelt},
                                {"Vest", workItemVest}};

// Colour entries of a "MultiColor" list: unknown names are skipped (later ones move up), the
// count stays the list's size. Lists longer than the count byte holds are refused.
bool makeColors(const Json::Value& list, RuleColorEntry*& colors, uint8_t& count) {
    if (!list.isArray() || list.empty()) return true;
    if (list.size() > rulePolygonLimit) {
        APP_WARN("appwarn MultiColor has %u colours, more than %u: ignored\n",
                 static_cast<unsigned>(list.size()), static_cast<unsigned>(rulePolygonLimit));
        return false;
    }
    colors = new RuleColorEntry[list.size()]();
    count = static_cast<uint8_t>(list.size());
    unsigned next = 0;
    for (const Json::Value& name : list)
        if (colorNameToRgb(jsonText(name), colors[next].rgb)) ++next;
    return true;
}

void freeColors(WorkClothesItem& item) {
    if (item.kind == workItemHelmet) {
        delete[] item.helmet.colors;
        item.helmet.colors = nullptr;
        item.helmet.colorCount = 0;
    } else if (item.kind == workItemClothes) {
        delete[] item.clothes.colors;
        item.clothes.colors = nullptr;
        item.clothes.colorCount = 0;
    }
}

// A later member of a description changes the item's kind: the variant of the earlier one,
// with its colour list, goes first.
void setKind(WorkClothesItem& item, uint8_t kind) {
    freeColors(item);
    std::memset(&item.helmet, 0, sizeof(WorkClothesItem) - offsetof(WorkClothesItem, helmet));
    item.kind = kind;
}

// A group id text: its decimal value when it is a number, else 0 with a warning.
uint32_t groupIdOf(const Json::Value& text) {
    const std::string s = jsonText(text);
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0' || errno != 0 || value > 0xFFFFFFFFul || s[0] == '-') {
        APP_WARN("appwarn GroupID %s is no number\n", s.c_str());
        return 0;
    }
    return static_cast<uint32_t>(value);
}

std::string colorName(const uint8_t (&rgba)[4]) {
    Json::Value color(Json::arrayValue);
    for (uint8_t c : rgba) color.append(c);
    const char* name = colorCodeName(RGB2Color(color));
    if (name == nullptr) return "Unknown";
    return std::strcmp(name, "Orange") == 0 ? "Darkorange" : name;
}

void commonEventPart(const RuleEvent& e, const WorkClothesEventDetail& d, Json::Value& doc,
                     const Json::Value& rule) {
    Json::Value& data = doc["Data"];
    doc["Action"] = "Start";
    data["IndexInGroup"] = e.groupIndex();
    data["PresetID"] = jsonMember(rule, "PtzPresetId");
    data["GroupID"] = d.groupId;
    data["CountInGroup"] = e.objectCount() + 1;
    data["ObjectID"] = 0;
    if (const AlgObjectRecord* object = e.findObject(e.objectId())) {
        data["Objects"][0] = eventObject(*object, ObjectSteps{false, false, nullptr});
        data["ObjectID"] = object->objectId;
    }
}

}  // namespace

CHelmetDetectionRule::CHelmetDetectionRule()
    : m_tooling(false), m_linkDb(false), m_helmetMultiColor(false) {
    Json::Value item;
    CAppDefinition::instance()->getValue("OperateMonitor", item);
    if (!item.isArray()) {
        APP_WARN("PD OperateMonitor isn't array\n");
    } else {
        for (const Json::Value& e : item) {
            const Json::Value& alias = jsonMember(e, "ClassAlias");
            if (alias.isString() && alias.asString() == "ToolingInspection") m_tooling = true;
            const Json::Value& link = jsonMember(e, "SupportLinkDB");
            if (link.isBool() && link.asBool()) m_linkDb = true;
            const Json::Value& features =
                jsonMember(jsonMember(e, "WorkClothesDetection"), "FeatureList");
            for (Json::ArrayIndex i = 0; features.isArray() && i < features.size(); ++i)
                if (jsonText(features[i]) == "HelmetMultiColor") m_helmetMultiColor = true;
        }
    }
    m_description = new WorkClothesDescription();
    ruleBlockOf(m_ruleBlock).detail.workClothes.description = m_description;
}

CHelmetDetectionRule::~CHelmetDetectionRule() {
    WorkClothesRuleDetail& d = ruleBlockOf(m_ruleBlock).detail.workClothes;
    releaseItems(d);
    freePointList(d.region);
    freeSizeFilter(&d.newSizeFilter);
    delete m_description;
    d.description = nullptr;
}

void CHelmetDetectionRule::releaseItems(WorkClothesRuleDetail& d) {
    if (d.items != nullptr) {
        for (uint32_t i = 0; i < d.itemCount; ++i) freeColors(d.items[i]);
        delete[] d.items;
        d.items = nullptr;
    }
    if (d.linkGroup != nullptr) {
        delete[] d.linkGroup->ids;
        delete d.linkGroup;
        d.linkGroup = nullptr;
    }
}

bool CHelmetDetectionRule::fillDetailRuleStruct(const Json::Value& rule,
                                                VideoAnalyseRuleConfig& block) {
    WorkClothesRuleDetail& d = ruleBlockOf(block).detail.workClothes;
    releaseItems(d);
    freePointList(d.region);
    freeSizeFilter(&d.newSizeFilter);
    std::memset(&d, 0, sizeof d);
    std::memset(m_description, 0, sizeof *m_description);
    d.description = m_description;
    return m_tooling ? fillToolingInspection(rule, d) : fillStandard(rule, d);
}

bool CHelmetDetectionRule::fillStandard(const Json::Value& rule, WorkClothesRuleDetail& d) {
    if (!jsonMember(rule, "Config").isObject()) {
        APP_WARN("CHelmetDetectionRule::fillDetailRuleStruct config is nullValue\n");
        return false;
    }
    const RuleKeys cfg{jsonMember(rule, "Config"), std::string(), m_refusal};
    fillRegionPointList(d.region, cfg, "DetectRegion");
    const Json::Value& types = cfg["RuleType"];
    for (Json::ArrayIndex i = 0; types.isArray() && i < types.size(); ++i)
        if (types[i].isString()) m_ruleType = types[i].asString();

    const Json::Value& descriptions = cfg["WorkClothesDescription"];
    const uint8_t enable = jsonBool(jsonMember(rule, "Enable")) ? 1 : 0;
    if (descriptions.isObject()) {
        const Json::Value& helmet = jsonMember(descriptions, "Helmet");
        const Json::Value& multi = jsonMember(helmet, "DetectMultiColor");
        const Json::Value& colors = jsonMember(helmet, "MultiColor");
        if (m_ruleType == "Helmet" && helmet.isObject() && multi.isBool() && colors.isArray()) {
            m_description->multiColorHelmet = enable;
            m_description->detectMultiColor = multi.asBool() ? 1 : 0;
            m_description->helmetColorMask = getColorMask(colors);
        }
        if (m_ruleType == "WorkClothes") m_description->workClothes = enable;
        uint32_t alarmTime = 0, repeatTime = 0;
        const RuleKeys description = cfg.member("WorkClothesDescription");
        const bool alarmed = setUnsigned(alarmTime, description, "AlarmTime");
        if (setUnsigned(repeatTime, description, "AlarmRepeatTime") && alarmed) {
            m_description->alarmTime = alarmTime;
            m_description->alarmRepeatTime = repeatTime;
        }
    }
    d.newSizeFilter = makeNewSizeFilter(cfg);

    if (types.isArray() && descriptions.isArray()) {
        d.itemCount = std::min(types.size(), descriptions.size());
        if (m_linkDb) {
            d.itemLayout = 1;
            if (d.itemCount != 0) d.items = new WorkClothesItem[d.itemCount]();
            for (uint32_t i = 0; i < d.itemCount; ++i) {
                WorkClothesItem& item = d.items[i];
                const std::string name = jsonText(types[i]);
                const Json::Value& description = descriptions[i];
                if (name == "Helmet") {
                    item.kind = workItemHelmet;
                    const Json::Value& helmet = jsonMember(description, "Helmet");
                    if (helmet.isObject())
                        makeColors(jsonMember(helmet, "MultiColor"), item.helmet.colors,
                                   item.helmet.colorCount);
                } else if (name == "WorkClothes") {
                    item.kind = workItemClothes;
                } else {
                    APP_WARN(
                        "CHelmetDetectionRule::fillDetailRuleStruct m_ruleType is illegal. "
                        "m_ruleType:%s\n",
                        name.c_str());
                    return false;
                }
                const RuleKeys keys = cfg.member("WorkClothesDescription").element(i);
                setUnsigned(item.alarmTime, keys, "AlarmTime");
                setUnsigned(item.alarmRepeatTime, keys, "AlarmRepeatTime");
                setUnsigned(item.sensitivity, keys, "Sensitivity");
                setUnsigned(item.objectRectEnable, keys, "ObjectRectEnable");
            }
        }
    }
    if (jsonMember(rule, "Id").isNull()) {
        APP_WARN("CHelmetDetectionRule::fillDetailRuleStruct have Id is nullValue\n");
        return false;
    }
    return true;
}

bool CHelmetDetectionRule::fillToolingInspection(const Json::Value& rule,
                                                 WorkClothesRuleDetail& d) {
    if (!jsonMember(rule, "Config").isObject()) {
        APP_WARN("CHelmetDetectionRule::fillDetailRuleStruct config is nullValue\n");
        return false;
    }
    const RuleKeys cfg{jsonMember(rule, "Config"), std::string(), m_refusal};
    fillRegionPointList(d.region, cfg, "DetectRegion");
    d.newSizeFilter = makeNewSizeFilter(cfg);
    setInteger(d.legalAlarmType, cfg, "LegalAlarmType");

    const Json::Value& descriptions = cfg["WorkClothesDescription"];
    if (!descriptions.isArray()) return true;
    const bool hatDetect = jsonBool(cfg["HatDetectEnable"]);
    d.itemCount = descriptions.size();
    d.itemLayout = 2;
    if (d.itemCount > 0) {
        d.items = new WorkClothesItem[d.itemCount]();
        d.linkGroup = new WorkClothesLinkGroup();
    }
    bool noHat = false;
    for (uint32_t i = 0; i < d.itemCount; ++i) {
        WorkClothesItem& item = d.items[i];
        const Json::Value& description = descriptions[i];
        const RuleKeys descriptionKeys = cfg.member("WorkClothesDescription").element(i);
        auto common = [&](const char* name, uint8_t& enable, uint8_t& typeLegal) {
            const RuleKeys keys = descriptionKeys.member(name);
            setNumber(item.sensitivity, keys, "Sensitivity");
            setTruth(enable, keys["Enable"]);
            setNumber(typeLegal, keys, "TypeLegal");
        };
        const Json::Value& helmet = jsonMember(description, "Helmet");
        if (helmet.isObject() && hatDetect) {
            if (jsonBool(jsonMember(helmet, "DetectMultiColor"))) {
                setKind(item, workItemHelmet);
                common("Helmet", item.helmet.enable, item.helmet.typeLegal);
                item.helmet.hasColorList = 1;
                item.helmet.typeLegalAgain = item.helmet.typeLegal;
                makeColors(jsonMember(helmet, "MultiColor"), item.helmet.colors,
                           item.helmet.colorCount);
            } else if (jsonBool(jsonMember(helmet, "Enable"))) {
                setKind(item, workItemHat);
                common("Helmet", item.equipment.enable, item.equipment.typeLegal);
                item.equipment.enable = 1;
                item.equipment.variant = 0;
            }
        }
        const Json::Value& normalHat = jsonMember(description, "NormalHat");
        if (normalHat.isObject() && hatDetect && jsonBool(jsonMember(normalHat, "Enable"))) {
            setKind(item, workItemHat);
            common("NormalHat", item.equipment.enable, item.equipment.typeLegal);
            item.equipment.variant = 1;
        }
        const Json::Value& noHatMember = jsonMember(description, "NoHat");
        if (noHatMember.isObject() && jsonBool(jsonMember(noHatMember, "Enable")) && hatDetect) {
            setKind(item, workItemHat);
            noHat = true;
        }
        const Json::Value& clothes = jsonMember(description, "WorkClothes");
        if (clothes.isObject()) {
            setKind(item, workItemClothes);
            common("WorkClothes", item.clothes.enable, item.clothes.typeLegal);
            setInteger(item.clothes.cutoutPolicy, descriptionKeys.member("WorkClothes"),
                       "CutoutPolicy");
            const Json::Value& groups = jsonMember(clothes, "LinkGroup");
            if (groups.isArray()) {
                if (groups.size() > rulePolygonLimit) {
                    APP_WARN("appwarn LinkGroup has %u groups, more than %u: ignored\n",
                             static_cast<unsigned>(groups.size()),
                             static_cast<unsigned>(rulePolygonLimit));
                } else {
                    delete[] d.linkGroup->ids;
                    d.linkGroup->ids = groups.empty() ? nullptr : new uint32_t[groups.size()]();
                    d.linkGroup->count = static_cast<uint8_t>(groups.size());
                    for (Json::ArrayIndex g = 0; g < groups.size(); ++g)
                        d.linkGroup->ids[g] = groupIdOf(jsonMember(groups[g], "GroupID"));
                    APP_INFO(
                        "WorkClothes dbcount(%d) dbids0(%d)\n", d.linkGroup->count,
                        d.linkGroup->ids != nullptr ? static_cast<int>(d.linkGroup->ids[0]) : 0);
                }
            }
            const std::string mode = jsonText(jsonMember(clothes, "DetectMode"));
            if (mode == "Registration") {
                item.clothes.detectMode = 0;
                setTruth(item.clothes.worn, jsonMember(clothes, "Weared"));
            } else if (mode == "Attribute") {
                item.clothes.detectMode = 1;
                item.clothes.worn = 1;
                makeColors(jsonMember(clothes, "MultiColor"), item.clothes.colors,
                           item.clothes.colorCount);
            }
        }
        for (const Equipment& e : kEquipment) {
            const Json::Value& member = jsonMember(description, e.member);
            if (!member.isObject()) continue;
            setKind(item, e.kind);
            common(e.member, item.equipment.enable, item.equipment.typeLegal);
            setNumber(item.equipment.variant, descriptionKeys.member(e.member), "DetectType");
        }
    }
    if (noHat) {
        for (uint32_t i = 0; i < d.itemCount; ++i) {
            WorkClothesItem& item = d.items[i];
            if (item.kind == workItemHelmet) {
                freeColors(item);
                item.helmet.enable = 1;
                item.helmet.hasColorList = 0;
            } else if (item.kind == workItemHat) {
                item.equipment.enable = 1;
                item.equipment.variant = 2;
            }
        }
    }
    setNumber(d.minDuration, cfg, "MinDuration");
    setNumber(d.reportInterval, cfg, "ReportInterval");
    setNumber(d.sensitivity, cfg, "Sensitivity");
    setTruth(d.objectRectEnable, cfg["ObjectRectEnable"]);
    return true;
}

void CHelmetDetectionRule::packetDetailInfo(const CEventRef& event, Json::Value& doc) {
    RuleEvent e(event);
    if (e.objectCount() != 1) {
        APP_ERROR("[%s--%s--%d] NOT support Multi Objects(%d)\n", RULE_SITE,
                  static_cast<int>(e.objectCount()));
        return;
    }
    const WorkClothesEventDetail d = e.detailAt<WorkClothesEventDetail>(0);
    commonEventPart(e, d, doc, m_config);
    Json::Value& data = doc["Data"];
    const uint32_t helmetState = d.state;
    std::string helmetColor = colorName(d.helmetColor);
    if (helmetColor == "Black" || helmetState < 2) helmetColor = "Unknown";
    const uint32_t clothesPresent = d.clothesPresent;
    const uint32_t clothesLegal = d.clothesLegal;
    const uint32_t hatState = d.hatState;
    const uint32_t hatLegal = d.hatLegal;
    const WorkClothesEventExt* ext = d.extension;

    const uint8_t standard = d.standardResults;
    if (standard & 1) {
        data["Helmet"]["HasHelmet"] = helmetState;
        data["Helmet"]["HelmetColor"] = helmetColor;
        data["Type"] = "Helmet";
    }
    if (standard & 2) {
        data["Clothes"]["HasLegalClothes"] = clothesLegal;
        data["Type"] = "Clothes";
    }
    data["LegalAlarmType"] = d.legalAlarmType;

    const uint32_t tooling = d.alarms;
    if (tooling & workAlarmClothes) {
        data["Type"] = "Clothes";
        Json::Value& clothes = data["Clothes"];
        clothes["HasClothes"] = clothesPresent;
        clothes["HasLegalClothes"] = clothesLegal;
        clothes["ClothesColor"] = colorName(d.clothesColor);
        clothes["TrousersColor"] = "Unknown";
        if (ext != nullptr) {
            clothes["CutoutPolicy"] = ext->cutoutPolicy;
            clothes["TrousersColor"] = colorName(ext->trousersColor);
        }
        const uint8_t mode = d.detectMode;
        if (mode != 0) {
            APP_INFO("workClothesEvent detectionMode(%d)\n", mode);
        } else if (ext != nullptr && ext->groupIds != nullptr && ext->groupCount > 0) {
            for (uint8_t g = 0; g < ext->groupCount; ++g) {
                Json::Value group;
                group["GroupID"] = std::to_string(ext->groupIds[g]);
                clothes["LinkGroupInfo"].append(group);
            }
            APP_INFO("workClothesEvent, group size(%d)\n", ext->groupCount);
        } else {
            Json::Value group;
            group["GroupID"] = "-1";
            group["GroupName"] = "Unknow";
            clothes["LinkGroupInfo"].append(group);
        }
    }
    if (tooling & workAlarmHelmet) {
        data["Type"] = "Helmet";
        Json::Value& helmet = data["Helmet"];
        helmet["HelmetColor"] = helmetColor;
        helmet["HasHelmet"] = 1;
        if (m_helmetMultiColor) {
            helmet["HasHelmet"] = helmetState;
            if (helmetState == 1) helmet.removeMember("HelmetColor");
        }
        helmet["HasLegalHat"] = hatLegal;
    }
    if (tooling & workAlarmHat) {
        std::string name = "NormalHat", key = "HasHat";
        const Json::Value& list =
            jsonMember(jsonMember(m_config, "Config"), "WorkClothesDescription");
        for (Json::ArrayIndex i = 0; list.isArray() && i < list.size(); ++i) {
            if (jsonBool(jsonMember(jsonMember(list[i], "Helmet"), "Enable"))) {
                name = "Helmet";
                key = "HasHelmet";
                break;
            }
            if (jsonBool(jsonMember(jsonMember(list[i], "NoHat"), "Enable"))) {
                name = "NoHat";
                break;
            }
        }
        data["Type"] = name;
        data[name]["HasLegalHat"] = hatLegal;
        data[name][key] = hatState == 1 || hatState == 2 ? 2 : hatState == 3 ? 1 : 0;
    }
    static const struct {
        uint32_t bit;
        const char* name;
        const char* present;
        const char* legal;
    } pairs[] = {{workAlarmApron, "Apron", "HasApron", "HasLegalApron"},
                 {workAlarmMask, "Mask", "HasMask", "HasLegalMask"},
                 {workAlarmGlove, "Glove", "HasGlove", "HasLegalGlove"},
                 {workAlarmShoeCover, "ShoesCover", "HasCover", "HasLegalCover"},
                 {workAlarmBoot, "Boot", "HasBoot", "HasLegalBoot"}};
    for (unsigned i = 0; i < 5; ++i) {
        if (!(tooling & pairs[i].bit)) continue;
        data["Type"] = pairs[i].name;
        data[pairs[i].name][pairs[i].present] = d.pairs[i].present;
        data[pairs[i].name][pairs[i].legal] = d.pairs[i].legal;
    }
    if ((tooling & workAlarmSafeBelt) && ext != nullptr) {
        data["Type"] = "SafeBelt";
        data["SafeBelt"]["HasSafeBelt"] = ext->safeBeltPresent;
        data["SafeBelt"]["HasLegalSafeBelt"] = ext->safeBeltLegal;
    }
    if ((tooling & workAlarmVest) && ext != nullptr) {
        data["Type"] = "Vest";
        data["Vest"]["HasVest"] = ext->vestPresent;
        data["Vest"]["HasLegalVest"] = ext->vestLegal;
    }
}

}  // namespace Intelli
}  // namespace Zorvan
