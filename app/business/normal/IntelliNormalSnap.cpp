#include "app/business/normal/IntelliNormalSnap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/analyser/FrameworkLog.h"
#include "app/config/JsonAccess.h"
#include "app/framework/Locales.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

namespace {

int intOf(const Json::Value& v) {
    return v.isNumeric() ? jsonInt(v) : 0;
}

std::string linesOf(const Json::Value& text) {
    std::string s = jsonText(text);
    std::replace(s.begin(), s.end(), '|', '\n');
    return s;
}

Json::Value osdItem(const Json::Value& style, int index, bool marginAdapt) {
    Json::Value item(Json::objectValue);
    item["FrontColor"] = jsonMember(style, "FrontColor");
    item["MarginAdaptEnable"] = marginAdapt;
    item["RectCoord"] = "WithoutBlank";
    item["Rect"] = jsonMember(style, "Rect");
    item["Index"] = index;
    return item;
}

bool encodeBlend(const Json::Value& title) {
    return jsonBool(jsonMember(title, "EncodeBlend"));
}

}  // namespace

OsdFont osdFontOf(const Json::Value& widget, int width, int height) {
    int size = jsonHas(widget, "FontSize") ? intOf(jsonMember(widget, "FontSize")) : 0;
    const Json::Value& scale = jsonMember(widget, "FontSizeScale");
    if (jsonHas(widget, "FontSizeScale") && jsonReal(scale) > 9.999999747378752e-6)
        size = static_cast<int>(size * jsonReal(scale));
    if (size < 7 || size > 13) size = 10;
    int h = std::max(height, 288);
    int w = std::max(width, 352);
    int k = std::min(h * 12 / 288, 64);
    // The whole quotient in single precision: dividing the integers first would drop the
    // fraction of W x 288 / H below the cap (1000 x 700 gives 1.1688, not 1.1676).
    float ratio = static_cast<float>(w * 288) / static_cast<float>(h) / 352.0f;
    if (static_cast<int>((ratio - 1.2f) * 10) > 0) ratio = 1.2f;
    OsdFont font;
    font.height = std::min(static_cast<int>(size * k * 0.1), 64);
    font.ratio = ratio;
    return font;
}

std::string osdTimeTitleText(const Json::Value& widget, uint64_t utcSeconds) {
    char text[128] = "";
    Infra::CTime(utcSeconds).format(text, "yyyy-MM-dd HH:mm:ss");
    const Json::Value& title = jsonMember(widget, "TimeTitle");
    if (!jsonBool(jsonMember(title, "ShowWeek"))) return text;

    Infra::CTime local(utcSeconds);
    std::vector<std::string> names;
    const char* translated = Manager::CLocales::translate("&conf_tim.weekday");
    std::string all = translated != nullptr ? translated : "";
    for (size_t begin = 0;;) {
        size_t bar = all.find('|', begin);
        names.push_back(all.substr(begin, std::min<size_t>(bar - begin, 31)));
        if (bar == std::string::npos) break;
        begin = bar + 1;
    }
    std::string week = local.wday >= 0 && static_cast<size_t>(local.wday) < names.size()
                           ? names[static_cast<size_t>(local.wday)]
                           : std::string();
    std::string full = text;
    size_t blank = full.find(' ');
    std::string date = full.substr(0, blank),
                clock = blank == std::string::npos ? "" : full.substr(blank + 1);
    std::string position = jsonText(jsonMember(title, "WeekPosition"));
    char out[128];
    if (position.find("Mid") != std::string::npos)
        std::snprintf(out, sizeof out, "%s %s%s", date.c_str(), week.c_str(), clock.c_str());
    else if (position.find("Left") != std::string::npos)
        std::snprintf(out, sizeof out, "%s %s %s", week.c_str(), date.c_str(), clock.c_str());
    else if (position.find("Newline") != std::string::npos)
        std::snprintf(out, sizeof out, "%s %s|%s", date.c_str(), clock.c_str(), week.c_str());
    else
        std::snprintf(out, sizeof out, "%s %s %s", date.c_str(), clock.c_str(), week.c_str());
    return out;
}

INormalSnapRule::INormalSnapRule(const std::string& name) : ISnapRule(name) {}

INormalSnapRule::~INormalSnapRule() {}

bool INormalSnapRule::needSendSnap(const Json::Value&, const std::shared_ptr<Json::Value>& doc) {
    if (!doc) return false;
    const Json::Value& info = jsonMember(jsonElement(*doc, 0), "SnapEncodeInfo");
    return !info.isNull();
}

bool INormalSnapRule::isTaskComplete(const SnapTaskPtr&) {
    return true;
}

bool INormalSnapRule::fillRedundantInfo(SnapTaskPtr, SnapDataItems&, Json::Value&,
                                        const VideoAnalysePacket*) {
    return true;
}

Json::Value INormalSnapRule::configOf(const char* name) {
    std::shared_ptr<Json::Value> value = AppIntelli::getCurrentConfig(m_configMgr, name);
    return value ? *value : Json::Value();
}

void INormalSnapRule::initTaskInfo(const SnapTaskPtr& task, const Json::Value& event) {
    const Json::Value& data = jsonMember(event, "Data");
    task->taskInfoAt("GroupID") = jsonUInt(jsonMember(data, "FrameSequence"));
    task->taskInfoAt("CountInGroup") = jsonUInt(jsonMember(data, "CountInGroup"));
    task->taskInfoAt("Code") = jsonText(jsonMember(data, "Code"));
    task->taskInfoAt("RuleType") = jsonText(jsonMember(data, "RuleType"));
    task->taskInfoAt("RuleID") = jsonUInt(jsonMember(data, "RuleID"));
    task->taskInfoAt("Class") = jsonText(jsonMember(data, "Class"));
    task->setTimeOut(m_snapTimeOut);
}

bool INormalSnapRule::getOSDInfo(const SnapTaskPtr& task, const Json::Value& event,
                                 Json::Value& normalInfo) {
    if (!task) return true;
    const unsigned channel = static_cast<unsigned>(task->getSnapContext().channel);
    const Json::Value widgets = configOf("VideoWidget");
    const Json::Value& w = jsonElement(widgets, channel);
    const Json::Value encode = configOf("Encode");
    const Json::Value& video =
        jsonMember(jsonElement(jsonMember(jsonElement(encode, channel), "SnapFormat"), 0), "Video");
    int width = intOf(jsonMember(video, "Width"));
    int height = intOf(jsonMember(video, "Height"));
    OsdFont font = osdFontOf(w, width, height);
    APP_DEBUG("appdebug1 GeneralOSD fontHeight:%d ratio:%f\n", font.height,
              static_cast<double>(font.ratio));

    Json::Value* osd = jsonMakeMember(normalInfo, "Osd");
    if (osd == nullptr) return true;
    auto append = [&](Json::Value&& item, const char* line) {
        Json::Value& added = osd->append(std::move(item));
        APP_DEBUG(line, jsonStyled(added).c_str());
    };

    const Json::Value& timeTitle = jsonMember(w, "TimeTitle");
    if (jsonHas(w, "TimeTitle") && encodeBlend(timeTitle)) {
        Json::Value item = osdItem(timeTitle, 0, true);
        item["TextAlign"] = 0;
        item["FontSize"] = font.height;
        item["Ratio"] = font.ratio;
        const Json::Value& utc = jsonMember(jsonMember(event, "Data"), "UTC");
        item["Text"].append(osdTimeTitleText(w, utc.isUInt64() ? utc.asUInt64() : 0));
        append(std::move(item), "appdebug1 TimeTitle OSD:%s\n");
    }

    const Json::Value& channelTitle = jsonMember(w, "ChannelTitle");
    if (jsonHas(w, "ChannelTitle") && encodeBlend(channelTitle)) {
        const Json::Value names = configOf("ChannelTitle");
        const Json::Value& entry = jsonElement(names, channel);
        std::string name = names.isArray() && jsonHas(entry, "Name")
                               ? jsonText(jsonMember(entry, "Name"))
                               : std::string();
        Json::Value style = channelTitle;
        if (style.isObject() || style.isNull()) {
            style["FontSize"] = font.height;
            style["Ratio"] = font.ratio;
        }
        Json::Value item = osdItem(style, 1, true);
        item["TextAlign"] = jsonMember(style, "TextAlign");
        item["FontSize"] = jsonMember(style, "FontSize");
        item["Ratio"] = font.ratio;
        item["Text"].append(name);
        append(std::move(item), "appdebug1 ChannelTitle OSD:%s\n");
    }

    const Json::Value& customTitles = jsonMember(w, "CustomTitle");
    const Json::Value& location = jsonElement(customTitles, 1);
    if (jsonHas(w, "CustomTitle") && encodeBlend(location)) {
        Json::Value style;
        if (customTitles.size() != 1 && jsonHas(location, "Text")) {
            style = location;
            style["FontSize"] = font.height;
            style["Ratio"] = font.ratio;
        }
        Json::Value item = osdItem(style, 2, false);
        item["TextAlign"] = jsonMember(style, "TextAlign");
        item["FontSize"] = jsonMember(style, "FontSize");
        item["Ratio"] = font.ratio;
        item["Text"].append(linesOf(jsonMember(style, "Text")));
        append(std::move(item), "appdebug1 Location OSD:%s\n");
    }

    const Json::Value& userTitles = jsonMember(w, "UserDefinedTitle");
    const Json::Value& user = jsonElement(userTitles, 0);
    if (userTitles.isArray() && !userTitles.empty() && jsonMember(user, "EncodeBlend").isBool() &&
        encodeBlend(user)) {
        Json::Value item = osdItem(user, 3, false);
        item["TextAlign"] = jsonMember(user, "TextAlign");
        item["FontSize"] = font.height;
        item["Ratio"] = font.ratio;
        item["Text"].append(linesOf(jsonMember(user, "Text")));
        append(std::move(item), "appdebug1 UserDefinedTitle OSD:%s\n");
    }
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
