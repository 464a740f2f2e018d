// The overlay of an object-detection picture: a line naming the object class with its
// attributes on a black band, and the camera's time, channel and custom titles.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/analyser/FrameworkLog.h"
#include "app/business/objectdetect/ObjectDetectSnap.h"
#include "app/business/overlay/OSDBase.h"
#include "app/business/overlay/OSDManager.h"
#include "app/config/JsonAccess.h"
#include "app/config/NorShareCfg.h"
#include "app/framework/Locales.h"

namespace Zorvan {
namespace Intelli {

namespace {

struct FaceCode {
    const char* member;
    const char* feature;
    const char* code;
};
const FaceCode kFaceCodes[] = {{"Sex", "Sex", "%162"},         {"Age", "Age", "%153"},
                               {"Emotion", "Emotion", "%163"}, {"Glass", "Glasses", "%164"},
                               {"Mask", "Mask", "%165"},       {"Beard", "Beard", "%166"}};

bool inList(const Json::Value& list, const char* name) {
    for (const Json::Value& e : list)
        if (e.isString() && e.asString() == name) return true;
    return false;
}

bool blendOn(const Json::Value& title) {
    const Json::Value& blend = jsonMember(title, "EncodeBlend");
    return blend.isBool() && blend.asBool();
}

std::string tr(const char* key) {
    return Manager::CLocales::translateText(key);
}

}  // namespace

float CObjectDetectSnap::mainRatio(int width) {
    if (width <= 1280) return 0.78f;
    if (width <= 1920) return 0.8f;
    if (width <= 1944) return 0.9f;
    if (width <= 2304) return 1.2f;
    if (width <= 2688) return 1.3f;
    return 1.0f;
}

int CObjectDetectSnap::mainFontSize(size_t length, int width) {
    if (length == 0) return 20;
    const long p = 2L * width / static_cast<long>(length);
    if (p <= 19) return 22;
    if (p <= 60) return static_cast<int>(p);
    return 60;
}

void CObjectDetectSnap::titleFont(const Json::Value& widget, int width, int height, int& fontSize,
                                  float& ratio) {
    int c = jsonInt(jsonMember(widget, "FontSize"));
    const double scale = jsonReal(jsonMember(widget, "FontSizeScale"));
    if (scale > 0.00001) c = static_cast<int>(c * scale);
    const int h = std::max(height, 288);
    const int w = std::max(width, 352);
    const float x = static_cast<float>(w) * 288.0f / static_cast<float>(h) / 352.0f;
    ratio = static_cast<int>((x - 1.2f) * 10) <= 0 ? x : 1.2f;
    const int base = c >= 7 && c <= 13 ? c : 10;
    const int size = static_cast<int>(base * std::min(h * 12 / 288, 64) * 0.1);
    fontSize = std::min(size, 64);
}

// A picture of unknown height counts as 540 rows above the picture; below it only a divisor of 0
// is replaced.
Json::Value CObjectDetectSnap::bandRect(const std::string& position, unsigned bandHeight,
                                        int height) {
    const unsigned h = height > 0 ? static_cast<unsigned>(height) : 0u;
    Json::Value rect(Json::arrayValue);
    if (position == "TOP") {
        rect.append(0);
        rect.append(
            -static_cast<int>(static_cast<double>(bandHeight) * 8191 / (h != 0 ? h : 540u)));
        rect.append(8192);
        rect.append(0);
    } else if (position == "BOTTOM") {
        const unsigned divisor = h + bandHeight != 0 ? h + bandHeight : 540u;
        rect.append(0);
        rect.append(static_cast<Json::UInt>(static_cast<uint64_t>(h) * 8192u / divisor));
        rect.append(8192);
        rect.append(8192);
    }
    return rect;
}

bool CObjectDetectSnap::getHumanFaceOSD(const Json::Value& data, const std::string& order,
                                        std::string& face, unsigned channel, bool nonMotor) const {
    if (data.isNull()) {
        APP_ERROR("getHumanFaceOSD param is error!\n");
        return false;
    }
    const Json::Value& riders = jsonMember(data, "NonMotor");
    const Json::Value& object =
        riders.isArray() ? jsonElement(riders, 0) : jsonElement(jsonMember(data, "Objects"), 0);
    const Json::Value& list = jsonMember(jsonMember(jsonElement(m_objectDetectDefinition, channel),
                                                    nonMotor ? "NonMotorDetect" : "HumanTrait"),
                                         "FaceFeatureList");
    for (const FaceCode& f : kFaceCodes) {
        if (!jsonHas(object, f.member)) continue;
        if (list.isArray() && !inList(list, f.feature)) continue;
        face += f.code;
    }
    // Pieces of the order text, each from one "%" to the next.
    size_t at = order.find('%');
    while (at != std::string::npos) {
        size_t next = order.find('%', at + 1);
        const std::string piece =
            order.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (piece.compare(0, 2, "%y") == 0) {
            face += "%y";
            // The date and time codes that follow "%y" belong to it.
            const size_t skipTo = at + 2 + 10;
            next = skipTo < order.size() ? order.find('%', skipTo) : std::string::npos;
        } else if (piece == "%19" || piece == "%176" || piece == "%54") {
            face += piece;
        }
        at = next;
    }
    return true;
}

bool CObjectDetectSnap::getOSDInfo(const SnapTaskPtr& task, const Json::Value& event,
                                   Json::Value& element) {
    Json::Value& blank = element["Blank"];
    blank["BackColor"] = Json::Value(Json::arrayValue);
    for (int v : {0, 0, 0, 128}) blank["BackColor"].append(v);
    blank["IgnoreHeight"] = 0;
    const unsigned channel = static_cast<unsigned>(task->getSnapContext().channel);
    auto* snapshot = static_cast<NorShareCfgBaseSignal*>(
        getNorShareCfgInterface("ObjectDetectSnapshot", norShareCfgSignalId, channel));
    std::shared_ptr<Json::Value> config = snapshot ? snapshot->getSharedConfig() : nullptr;
    if (!config || config->isNull()) {
        APP_WARN("get ObjectDetectSnapShot failed\n");
        return false;
    }
    return composeObjectDetectOsd(task, event, element, *config);
}

bool CObjectDetectSnap::composeObjectDetectOsd(const SnapTaskPtr& task, const Json::Value& event,
                                               Json::Value& element,
                                               const Json::Value& snapshotConfig) {
    Json::Value& blank = element["Blank"];
    blank["BackColor"] = Json::Value(Json::arrayValue);
    for (int v : {0, 0, 0, 128}) blank["BackColor"].append(v);
    blank["IgnoreHeight"] = 0;
    const unsigned channel = static_cast<unsigned>(task->getSnapContext().channel);
    const Json::Value* config = &snapshotConfig;
    const Json::Value& c = jsonElement(*config, channel);
    const Json::Value& d = jsonMember(event, "Data");
    std::string head = tr("&Type") + ":";
    const char* section = nullptr;
    std::vector<std::string> items;
    auto orderOf = [&](const Json::Value& s) { return jsonText(jsonMember(s, "OSDOrder")); };
    const ObjectDetectEventClass kind = eventClassOf(event);
    switch (kind) {
        case objectEventHumanTrait:
            section = "HumanTraitOSD";
            break;
        case objectEventJunctionNonMotor:
        case objectEventNonMotor:
            section = "NonMotorOSD";
            break;
        case objectEventJunctionVehicle:
            section = "VehicleOSD";
            break;
        default:
            APP_ERROR("event error\n");
            return false;
    }
    const Json::Value& s = jsonMember(c, section);
    std::string separator = jsonText(jsonMember(s, "Seperater"));
    if (separator.empty()) separator = " ";
    std::string position = "TOP";
    bool append = true;
    unsigned bandHeight = 64;
    const Json::Value& band = jsonMember(s, "OSDBlackRegion");
    if (m_supportBlackSetting) {
        if (jsonMember(band, "OSDPosition").isString()) position = band["OSDPosition"].asString();
        if (jsonMember(band, "OSDIsAppend").isBool()) append = band["OSDIsAppend"].asBool();
        if (jsonMember(band, "Height").isUInt()) bandHeight = band["Height"].asUInt();
    }
    if (kind == objectEventHumanTrait) {
        const std::string type =
            jsonText(jsonMember(jsonElement(jsonMember(d, "Objects"), 0), "ObjectType"));
        if (type == "Human") {
            head += tr("&HumanTrait") + separator;
            items.push_back(orderOf(s));
        } else if (type == "HumanFace") {
            head += tr("&ivs.Face") + separator;
            std::string face;
            getHumanFaceOSD(d, orderOf(s), face, channel, false);
            items.push_back(face);
        } else {
            head.clear();
        }
    } else if (kind == objectEventJunctionNonMotor &&
               jsonText(jsonMember(d, "ObjectType")) == "HumanFace") {
        head += tr("&ivs.Face") + separator;
        std::string face;
        getHumanFaceOSD(d, orderOf(s), face, channel, true);
        items.push_back(face);
    } else if (kind == objectEventJunctionVehicle) {
        head += tr("&ivs.MotorVehicle") + separator;
        items.push_back(orderOf(s));
    } else {
        head += tr("&ivs.NoMotorVehicle") + separator;
        items.push_back(orderOf(s));
    }
    COSDBase::setChannelFlag(channel, 1);
    std::vector<std::string> pieces;
    if (COSDManager* manager = COSDManager::instance(static_cast<int>(channel)))
        manager->getOSDStrVec(pieces, jsonMember(s, "OSDCustomizeSort"), items, separator, *config,
                              d, Json::Value(), 0);
    std::string text = head;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i != 0) text += separator;
        text += pieces[i];
    }

    const Json::Value encode = configOf("Encode");
    const Json::Value& video =
        jsonMember(jsonElement(jsonMember(jsonElement(encode, channel), "SnapFormat"), 0), "Video");
    const int width = jsonInt(jsonMember(video, "Width"));
    const int height = jsonInt(jsonMember(video, "Height"));

    Json::Value& osd = element["Osd"];
    if (!osd.isArray()) osd = Json::Value(Json::arrayValue);
    Json::Value& t = osd[0];
    t["Text"][0] = text;
    t["RectCoord"] = "OnBlank";
    t["TextAlign"] = 0;
    t["Ratio"] = static_cast<double>(mainRatio(width));
    m_fontSizeRatio = configOf("FontSizeRatio");
    const Json::Value& params = jsonMember(m_fontSizeRatio, "FontSizeRatioParam");
    if (!m_fontSizeRatio.empty() && !params.isNull())
        for (const Json::Value& p : params) {
            const Json::Value& w = jsonMember(p, "FontSizeRatioWidth");
            const Json::Value& v = jsonMember(p, "FontSizeRatioValue");
            if (!w.isUInt() || !(v.type() == Json::realValue || v.isUInt())) continue;
            if (static_cast<int>(w.asUInt()) != width) continue;
            t["Ratio"] = v.asDouble();
            APP_DEBUG("appdebug3 Change Width is [%d] ,FontRatio is [%f]\n", width, v.asDouble());
            break;
        }
    const Json::Value& selfAdapt = jsonMember(band, "HeightSelfAdaptation");
    t["HeightSelfAdaptation"] = selfAdapt.isBool() && selfAdapt.asBool();
    const bool adaptive = m_supportBlackRegionAdaptation && t["HeightSelfAdaptation"].asBool();
    t["FontSize"] = mainFontSize(text.size(), width);
    if (adaptive) {
        t["BlackHeightPosition"] = position;
        t["FontSize"] = 48;
    }
    t["FrontColor"] = Json::Value(Json::arrayValue);
    for (int v : {255, 255, 255, 255}) t["FrontColor"].append(v);
    blank["Height"] = position == "NONE" ? 0u : bandHeight;
    blank["OSDPosition"] = position;
    if (adaptive && position != "NONE") blank["IgnoreHeight"] = 1;
    if (position != "NONE" && osdCoordinates()) {
        Json::Value rect = bandRect(position, bandHeight, height);
        if (!rect.empty()) t["Rect"] = rect;
    }

    if (!append) return true;
    const Json::Value widgets = configOf("VideoWidget");
    const Json::Value& v = jsonElement(widgets, channel);
    int titleSize = 0;
    float titleRatio = 1.0f;
    titleFont(v, width, height, titleSize, titleRatio);
    auto titleItem = [&](const Json::Value& title, int index) {
        Json::Value item(Json::objectValue);
        item["FrontColor"] = jsonMember(title, "FrontColor");
        item["Rect"] = jsonMember(title, "Rect");
        item["MarginAdaptEnable"] = false;
        item["RectCoord"] = "WithoutBlank";
        item["TextAlign"] = jsonMember(title, "TextAlign");
        item["FontSize"] = titleSize;
        item["Ratio"] = static_cast<double>(titleRatio);
        item["Index"] = index;
        return item;
    };
    const Json::Value& timeTitle = jsonMember(v, "TimeTitle");
    if (blendOn(timeTitle)) {
        Json::Value colour;
        std::string timeText;
        COSDManager::getTimeTitleText(static_cast<int>(channel), widgets,
                                      jsonInt(jsonMember(d, "UTC")), colour, timeText);
        Json::Value item = titleItem(colour.isNull() ? timeTitle : colour, 0);
        item["TextAlign"] = 0;
        item["Text"][0] = timeText;
        osd.append(item);
    }
    const Json::Value& channelTitle = jsonMember(v, "ChannelTitle");
    if (blendOn(channelTitle)) {
        const Json::Value names = configOf("ChannelTitle");
        Json::Value item = titleItem(channelTitle, 1);
        item["Text"][0] = jsonText(jsonMember(jsonElement(names, channel), "Name"));
        osd.append(item);
    }
    // The custom title is the second "CustomTitle" element; "|" breaks its lines.
    const std::pair<const Json::Value*, int> texts[] = {
        {&jsonElement(jsonMember(v, "CustomTitle"), 1), 2},
        {&jsonElement(jsonMember(v, "UserDefinedTitle"), 0), 3}};
    for (const auto& entry : texts) {
        if (!blendOn(*entry.first)) continue;
        Json::Value item = titleItem(*entry.first, entry.second);
        std::string lines = jsonText(jsonMember(*entry.first, "Text"));
        std::replace(lines.begin(), lines.end(), '|', '\n');
        item["Text"][0] = lines;
        osd.append(item);
    }
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
