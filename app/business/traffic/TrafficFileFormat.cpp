// The upload names of the traffic snapshot rules, expanded from the user's formats in "ImageCfg":
// a percent sign and a letter is a time escape, a percent sign and digits an overlay escape (one
// overlay text of the snapshot). What an escape gives is one path component: the format's own
// separators stay, those of a text do not.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "app/analyser/FrameworkLog.h"
#include "app/business/overlay/OSDManager.h"
#include "app/business/traffic/TrafficNameTables.h"
#include "app/business/traffic/TrafficPath.h"
#include "app/business/traffic/TrafficSnapRule.h"
#include "app/config/JsonAccess.h"
#include "app/framework/Locales.h"

namespace Zorvan {
namespace Intelli {

namespace {

const NameValue kOverlayEscapes[] = {
    {"%03", 20}, {"%04", 10}, {"%07", 15}, {"%09", 2},  {"%10", 12},
    {"%11", 19}, {"%12", 11}, {"%16", 13}, {"%18", 9},  {"%21", 86},
    {"%25", 14}, {"%34", 19}, {"%41", 27}, {"%56", 42}, {nullptr, 0},
};

std::string defaultLabel() {
    const char* text = Manager::CLocales::translate("&Unknown");
    return text != nullptr ? text : "";
}

// An expansion as one component of the upload name.
std::string component(const std::string& text) {
    std::string out;
    if (!makePathComponent(text, out)) out = std::string(text.size(), '_');
    return out;
}

std::string configText(const Component::TComPtr<AppIntelli::IExtConfigMgr>& configMgr,
                       const char* config, const char* member) {
    return ISnapRule::getConfigText(configMgr, config, member, defaultLabel());
}

std::string decimal(unsigned value) {
    return std::to_string(value);
}

}  // namespace

std::string ITrafficSnapRule::getFtpFilePath(const SnapTaskPtr& task,
                                             const std::shared_ptr<Json::Value>& event,
                                             unsigned type, std::string format) {
    if (format.empty() && type <= snapPreAlarm) {
        const Json::Value& image = task->getContainerValue("ImageCfg");
        const char* name = type == snapCombine    ? "Format"
                           : type == snapPreAlarm ? "PreAlarmFTPFormat"
                                                  : "FormatEx";
        format = jsonText(jsonMember(image, name));
    }
    return fillFormatPath(task, m_configMgr, event, type, format);
}

std::string ITrafficSnapRule::fillFormatPath(
    const SnapTaskPtr& task, const Component::TComPtr<AppIntelli::IExtConfigMgr>& configMgr,
    const std::shared_ptr<Json::Value>& event, unsigned type, std::string format) {
    static const Json::Value none;
    const Json::Value& data = event ? jsonMember(*event, "Data") : none;
    const Infra::CTime time(static_cast<uint64_t>(jsonUInt(jsonMember(data, "UTC"))));
    std::string result;
    while (format.size() > 1 && format.find('%') != std::string::npos) {
        const size_t at = format.find('%');
        result += format.substr(0, at);
        format.erase(0, at);
        if (format.size() < 2) break;  // a lone percent sign at the end
        std::string timeText = fillTimeFormat(time, data, format);
        if (!timeText.empty()) {
            result += timeText;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(format[1]))) {
            result += format[1];
            format.erase(0, 2);
            continue;
        }
        size_t end = 1;
        while (end < format.size() && std::isdigit(static_cast<unsigned char>(format[end]))) ++end;
        const std::string code = format.substr(0, end);
        format.erase(0, end);
        const int kind = std::atoi(code.c_str() + 1);
        std::string text = fillOsdFormatPath(task, event, type, code);
        if (text.empty()) text = getOsdItemText(task, configMgr, data, type, kind);
        result += component(text);
    }
    if (format != "%") result += format;
    APP_INFO("appinfo Ftp path to store [%s]\n", result.c_str());
    return result;
}

std::string ITrafficSnapRule::fillTimeFormat(const Infra::CTime& time, const Json::Value& data,
                                             std::string& format) {
    if (format.size() < 2 || format[0] != '%') return std::string();
    char text[16] = {};
    switch (format[1]) {
        case '%':
            std::snprintf(text, sizeof text, "%%");
            break;
        case 'y':
            std::snprintf(text, sizeof text, "%04d", time.year);
            break;
        case 'Y':
            std::snprintf(text, sizeof text, "%02d", time.year % 100);
            break;
        case 'M':
            std::snprintf(text, sizeof text, "%02d", time.month);
            break;
        case 'd':
            std::snprintf(text, sizeof text, "%02d", time.day);
            break;
        case 'h':
            std::snprintf(text, sizeof text, "%02d", time.hour);
            break;
        case 'm':
            std::snprintf(text, sizeof text, "%02d", time.minute);
            break;
        case 's':
            std::snprintf(text, sizeof text, "%02d", time.second);
            break;
        case 'S':
            std::snprintf(text, sizeof text, "%03u", jsonUInt(jsonMember(data, "UTCMS")) % 1000);
            break;
        default:
            return std::string();
    }
    format.erase(0, 2);
    return text;
}

std::string ITrafficSnapRule::fillOsdFormatPath(const SnapTaskPtr& task,
                                                const std::shared_ptr<Json::Value>& event,
                                                unsigned type, const std::string& code) {
    const int index = getIndex(kOverlayEscapes, code.c_str());
    if (index < 0) return std::string();
    const int osdType = kOverlayEscapes[index].value;
    static const Json::Value none;
    const Json::Value& data = event ? jsonMember(*event, "Data") : none;
    if (osdType == 15 && jsonText(jsonMember(data, "Code")) == "TrafficRunRedLight")
        return jsonText(jsonMember(task->getContainerValue("ViolationCodeCfg"), "ShowName"));
    COSDManager* osd = COSDManager::instance(task->getSnapContext().channel);
    std::string text;
    if (osd == nullptr || !osd->getOneOSDStrByType(text, osdType, event, type)) {
        APP_WARN("appwarn osd getJpgPath failed: numstr[%s], osdType[%d]\n", code.c_str(), osdType);
        return std::string();
    }
    std::string out;
    for (char c : text)
        if (c != '\n') out += c;
    return out;
}

std::string ITrafficSnapRule::getOsdItemText(
    const SnapTaskPtr& task, const Component::TComPtr<AppIntelli::IExtConfigMgr>& configMgr,
    const Json::Value& data, unsigned type, int kind) {
    const Json::Value& info = task->getTaskInfo();
    switch (kind) {
        case 1:
            return configText(configMgr, "General", "LocalNo");
        case 2:
        case 15: {
            std::shared_ptr<Json::Value> network =
                AppIntelli::getCurrentConfig(configMgr, "Network");
            const Json::Value& n = network ? *network : Json::Value::nullSingleton();
            const std::string itf = jsonText(jsonMember(n, "DefaultInterface"));
            const std::string address =
                itf.empty() ? std::string() : jsonText(jsonMember(jsonMember(n, itf), "IPAddress"));
            return address.empty() ? "0.0.0.0" : address;
        }
        case 3:
            return defaultLabel();
        case 5:
            return decimal(jsonUInt(jsonMember(data, "Speed")));
        case 6:
        case 8:
            return "0";
        case 13:
            return decimal(isNormalSnap(type) ? jsonUInt(jsonMember(data, "CountInGroup"))
                                              : jsonUInt(jsonMember(info, "MergeCount")));
        case 14:
            return decimal(isNormalSnap(type) ? jsonUInt(jsonMember(data, "IndexInGroup"))
                                              : jsonUInt(jsonMember(info, "MergeIndex")));
        case 17: {
            const Json::Value& box = jsonMember(jsonMember(data, "Object"), "BoundingBox");
            char text[64];
            std::snprintf(text, sizeof text, "%u_%u_%u_%u", jsonUInt(jsonElement(box, 0)),
                          jsonUInt(jsonElement(box, 1)), jsonUInt(jsonElement(box, 2)),
                          jsonUInt(jsonElement(box, 3)));
            return text;
        }
        case 19: {
            std::shared_ptr<Json::Value> titles =
                AppIntelli::getCurrentConfig(configMgr, "ChannelTitle");
            const Json::Value& name = jsonMember(
                jsonElement(titles ? *titles : Json::Value::nullSingleton(),
                            static_cast<Json::ArrayIndex>(task->getSnapContext().channel)),
                "Name");
            return name.isString() ? name.asString() : defaultLabel();
        }
        case 20:
            return configText(configMgr, "General", "MachineGroup");
        case 22:
            return configText(configMgr, "General", "MachineName");
        case 23:
            return decimal(static_cast<unsigned>(std::max(
                0, nameTableValue(sg_cfgViolationIndex, jsonText(jsonMember(data, "Code")), 0))));
        case 24:
            return decimal(jsonUInt(jsonMember(data, "GroupID")));
        case 26: {
            const char* text = Manager::CLocales::translate("&ivs.EastTWest");
            return text != nullptr ? text : "";
        }
        case 28:
            return configText(configMgr, "DeviceInfo", "Serial");
        case 36:
            return decimal(static_cast<unsigned>(
                Infra::CTime(static_cast<uint64_t>(jsonUInt(jsonMember(data, "UTC")))).wday));
        case 46:
        case 47:
            return configText(configMgr, "DeviceInfo", "Mode");
        case 57:
            return configText(configMgr, "General", "MachineName1");
        case 63:
            return std::string();
        case 66:
            switch (type) {
                case 0:
                    return "0";
                case 1:
                    return "1";
                case 2:
                    return "plate";
                case 4:
                    return "2";
                default:
                    return "other";
            }
        default:
            break;
    }
    const std::string code = "%" + std::to_string(kind);
    if (getIndex(kOverlayEscapes, code.c_str()) >= 0) return defaultLabel();
    char text[32];
    std::snprintf(text, sizeof text, "[unsupport-%02d]", kind);
    return text;
}

}  // namespace Intelli
}  // namespace Zorvan
