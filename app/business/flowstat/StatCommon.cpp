#include "app/business/flowstat/StatCommon.h"

#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/framework/FrameworkLog.h"
#include "platform/components/PlatformInterfaces.h"

namespace Zorvan {
namespace Intelli {

std::time_t localClockSeconds() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return t + local.tm_gmtoff;
}

int flowStatInterval() {
    Json::Value flowStat;
    CAppDefinition::instance()->getValue("FlowStat", flowStat);
    const int interval = jsonInt(jsonMember(jsonElement(flowStat, 0), "FlowStatInterval"));
    return interval > 60 ? interval : 60;
}

void sendOverlayText(unsigned channel, int kind, const Json::Value& widget,
                     const std::string& text) {
    auto adapter = Component::getComponentInstance<AppIntelli::IIntelliAppAdapter>(
        Component::ClassID::local, Component::ServerInfo::none);
    if (!adapter) return;
    Json::Value doc(Json::objectValue);
    doc["Text"] = text;
    adapter->setOverlayText(channel, kind, widget, doc);
}

void verifyFlowStatConfig(const Json::Value& config, int& result, const char* who) {
    if (!config.isArray()) {
        APP_ERROR("%s[%d][%s] error!\n", __FILE__, __LINE__, who);
        result |= 0x20;
        return;
    }
    bool any = false;
    for (Json::ArrayIndex i = 0; i < config.size(); ++i) {
        if (config[i].isNull()) continue;
        any = true;
        if (!jsonHas(config[i], "StatWithoutLane")) {
            APP_ERROR("%s[%d][%s] error! i[%d] no Member StatWithoutLane\n", __FILE__, __LINE__,
                      who, static_cast<int>(i));
            result |= 0x20;
            return;
        }
        if (!jsonMember(config[i], "Config").isArray()) {
            APP_ERROR("%s[%d][%s] error! i[%d] isMember Config [%d]\n", __FILE__, __LINE__, who,
                      static_cast<int>(i), jsonHas(config[i], "Config") ? 1 : 0);
            result |= 0x20;
            return;
        }
    }
    if (!any) {
        APP_ERROR("%s[%d][%s] error! null config\n", __FILE__, __LINE__, who);
        result |= 0x20;
    }
}

StatEnableMap parseStatEnable(const Json::Value& config, bool withHuman, const char* who) {
    StatEnableMap map;
    for (Json::ArrayIndex i = 0; config.isArray() && i < config.size(); ++i) {
        const Json::Value& entry = config[i];
        if (entry.isNull()) continue;
        if (!jsonBool(jsonMember(entry, "StatWithoutLane"))) {
            APP_WARN("%s[%d][%s] StatWithoutLane is false\n", __FILE__, __LINE__, who);
            continue;
        }
        for (const Json::Value& item : jsonMember(entry, "Config")) {
            if (!jsonHas(item, "StatType") || !jsonHas(item, "Enable")) {
                APP_WARN("%s[%d][%s] param is Wrong!!\n", __FILE__, __LINE__, who);
                continue;
            }
            if (!jsonBool(jsonMember(item, "Enable"))) continue;
            const std::string type = jsonText(jsonMember(item, "StatType"));
            const int bit = type == "Vehicle"                ? 2
                            : type == "NonMotor"             ? 4
                            : (withHuman && type == "Human") ? 1
                                                             : 0;
            if (bit == 0) {
                APP_WARN("%s[%d][%s] StatType[%s] is Wrong!!\n", __FILE__, __LINE__, who,
                         type.c_str());
                continue;
            }
            map[i][jsonUInt(jsonMember(item, "PresetID"))] |= bit;
        }
    }
    return map;
}

bool statEnabled(const StatEnableMap& map, uint32_t channel, uint32_t preset, int32_t typeMask) {
    auto c = map.find(channel);
    if (c == map.end()) return false;
    auto p = c->second.find(preset);
    return p != c->second.end() && (p->second & typeMask) != 0;
}

bool rulesHold(const Json::Value& rules, const char* type) {
    for (const Json::Value& r : rules)
        if (jsonText(r) == type) return true;
    return false;
}

void appendFlowStatKinds(Json::Value& entry, int preset) {
    for (const char* type : {"Vehicle", "NonMotor", "Human"}) {
        Json::Value item(Json::objectValue);
        item["StatType"] = type;
        item["Enable"] = false;
        item["PresetID"] = preset;
        entry["Config"].append(item);
    }
}

Json::Value defaultFlowStatConfig(int channels) {
    Json::Value all(Json::arrayValue);
    for (int i = 0; i < channels; ++i) {
        Json::Value& entry = all.append(Json::Value(Json::objectValue));
        entry["StatWithoutLane"] = true;
        appendFlowStatKinds(entry, 0);
    }
    return all;
}

}  // namespace Intelli
}  // namespace Zorvan
