#include "app/business/operatemonitor/OperateMonitorSnapRule.h"

#include <algorithm>

#include "app/analyser/FrameworkLog.h"
#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

namespace {

enum { positionMarkScene = 7, configGrid = 8192 };

Json::UInt64 uint64Of(const Json::Value& v) {
    return v.isUInt64() ? v.asUInt64() : 0;
}

std::string barsToLines(std::string text) {
    std::replace(text.begin(), text.end(), '|', '\n');
    return text;
}

Json::Value textOf(const std::string& text) {
    Json::Value list(Json::arrayValue);
    list.append(text);
    return list;
}

bool isEncodeBlend(const Json::Value& title) {
    const Json::Value& blend = jsonMember(title, "EncodeBlend");
    return blend.isBool() && blend.asBool();
}

// A box side on the configuration grid scaled to the picture; 0 for a reversed box.
unsigned scaledSide(const Json::Value& box, Json::ArrayIndex from, Json::ArrayIndex to, int size) {
    double side = jsonReal(jsonElement(box, to)) - jsonReal(jsonElement(box, from));
    if (!(side > 0) || size <= 0) return 0;
    return static_cast<unsigned>(side / configGrid * size);
}

}  // namespace

COperateMonitorSnapRule::COperateMonitorSnapRule(const std::string& name)
    : CObjectMonitorSnapRule(name) {}

bool COperateMonitorSnapRule::initTask(const SnapTaskPtr& task, const Json::Value& event) {
    return CNormalSnapRule::initTask(task, event);
}

bool COperateMonitorSnapRule::fillSnapEncodeInfo(const SnapTaskPtr& task, const Json::Value& event,
                                                 Json::Value& encodeInfo) {
    if (!isSnapshotEnabled(event)) return true;
    const int channel = task->getSnapContext().channel;
    const Json::Value& data = jsonMember(event, "Data");
    const Json::Value& objects = jsonMember(data, "Objects");
    const Json::UInt sequence = jsonUInt(jsonMember(data, "FrameSequence"));
    const Json::UInt64 source = uint64Of(jsonMember(data, "Source"));
    Json::Value& scene = encodeInfo[0];
    scene["Channel"] = channel;
    scene["Sequence"] = sequence;
    scene["Source"] = source;
    scene["UniqueSequence"] = sequence;
    scene["ObjectId"] = jsonUInt(jsonMember(jsonElement(objects, 0), "ObjectID"));
    scene["Flag"] = 0;
    scene["Rect"] = Json::Value();
    scene["EncodePart"] = 0;
    if (objects.isArray())
        for (Json::ArrayIndex i = 0; i < objects.size(); ++i) {
            const Json::Value& object = objects[i];
            Json::Value& e = encodeInfo[i + 1];
            e["Channel"] = channel;
            e["Flag"] = static_cast<int>(i + 1);
            e["Sequence"] = sequence;
            e["Source"] = source;
            e["UniqueSequence"] = sequence;
            e["Rect"] = jsonMember(object, "BoundingBox");
            e["ObjectId"] = jsonUInt(jsonMember(object, "ObjectID"));
            e["ObjectType"] = getVideoEncPartObjectType(jsonText(jsonMember(object, "ObjectType")));
        }
    APP_DEBUG("after fill, info:%s\n", jsonStyled(encodeInfo).c_str());
    return true;
}

void COperateMonitorSnapRule::getPictureSize(int channel, int& width, int& height) {
    const Json::Value encode = configOf("Encode");
    const Json::Value& video = jsonMember(
        jsonElement(
            jsonMember(jsonElement(encode, static_cast<Json::ArrayIndex>(channel)), "SnapFormat"),
            0),
        "Video");
    width = jsonInt(jsonMember(video, "Width"));
    height = jsonInt(jsonMember(video, "Height"));
}

bool COperateMonitorSnapRule::getOSDInfo(const SnapTaskPtr& task, const Json::Value&,
                                         Json::Value& normalInfo) {
    if (!task) return true;
    const int channel = task->getSnapContext().channel;
    // Without the configuration component or the document: no titles, as elsewhere.
    const Json::Value widgets = configOf("VideoWidget");
    const Json::Value& w = jsonElement(widgets, static_cast<Json::ArrayIndex>(channel));
    if (!w.isObject()) return true;
    int width = 0, height = 0;
    getPictureSize(channel, width, height);
    const OsdFont font = osdFontOf(w, width, height);
    APP_DEBUG("appdebug1 GeneralOSD fontHeight:%d ratio:%f\n", font.height,
              static_cast<double>(font.ratio));
    const double ratio = static_cast<double>(font.ratio);
    Json::Value& osd = normalInfo["Osd"];

    auto styled = [&](const Json::Value& title) {
        Json::Value s = title;
        if (!s.isObject()) return s;
        s["FontSize"] = font.height;
        s["Ratio"] = ratio;
        return s;
    };
    auto fromStyle = [&](Json::Value& item, const Json::Value& s, bool margin) {
        item["FrontColor"] = jsonMember(s, "FrontColor");
        item["Rect"] = jsonMember(s, "Rect");
        item["TextAlign"] = jsonMember(s, "TextAlign");
        item["FontSize"] = jsonMember(s, "FontSize");
        item["MarginAdaptEnable"] = margin;
        item["RectCoord"] = "WithoutBlank";
        item["Ratio"] = ratio;
    };

    if (isEncodeBlend(jsonMember(w, "TimeTitle"))) {
        Json::Value& item = osd[0];
        item["FrontColor"] = Json::Value();
        item["MarginAdaptEnable"] = true;
        item["RectCoord"] = "WithoutBlank";
        item["Rect"] = Json::Value();
        item["TextAlign"] = 0;
        item["FontSize"] = font.height;
        item["Ratio"] = ratio;
        item["Text"] = textOf("");
        APP_DEBUG("appdebug1 TimeTitle OSD:%s\n", jsonStyled(item).c_str());
    }
    if (isEncodeBlend(jsonMember(w, "ChannelTitle"))) {
        const Json::Value names = configOf("ChannelTitle");
        const Json::Value& named = jsonElement(names, static_cast<Json::ArrayIndex>(channel));
        const std::string name =
            names.isArray() && jsonHas(named, "Name") ? jsonText(named["Name"]) : std::string();
        Json::Value& item = osd[1];
        fromStyle(item, styled(w["ChannelTitle"]), true);
        item["Text"] = textOf(name);
        APP_DEBUG("appdebug1 ChannelTitle OSD:%s\n", jsonStyled(item).c_str());
    }
    const Json::Value& custom = jsonMember(w, "CustomTitle");
    const Json::Value& location = jsonElement(custom, 1);
    if (isEncodeBlend(location)) {
        Json::Value s;
        if (custom.size() != 1 && jsonHas(location, "Text")) s = styled(location);
        Json::Value& item = osd[2];
        fromStyle(item, s, false);
        item["Text"] = textOf(barsToLines(jsonText(jsonMember(s, "Text"))));
        APP_DEBUG("appdebug1 Location OSD:%s\n", jsonStyled(item).c_str());
    }
    const Json::Value& user = jsonMember(w, "UserDefinedTitle");
    if (user.isArray() && !user.empty() && isEncodeBlend(user[0])) {
        const Json::Value& s = user[0];
        Json::Value& item = osd[3];
        fromStyle(item, s, false);
        item["FontSize"] = font.height;
        item["Text"] = textOf(barsToLines(jsonText(jsonMember(s, "Text"))));
        item["Index"] = 3;
        APP_DEBUG("appdebug1 UserDefinedTitle OSD:%s\n", jsonStyled(item).c_str());
    }
    return true;
}

void COperateMonitorSnapRule::fillPersonsEventOutInfo(const SnapTaskPtr& task, Json::Value& entry) {
    for (unsigned f = 0; f < task->getFrameCount(); ++f) {
        std::shared_ptr<Json::Value> frame;
        SnapContext context;
        if (!task->getFrameInfo(f, frame, context) || !frame) continue;
        Json::Value& out = entry["Event"]["Events"][0];
        out["Action"] = "Start";
        out["Code"] = jsonMember(*frame, "Code");
        out["Data"] = jsonMember(*frame, "Data");
        out["Index"] = context.channel;
        Json::Value& data = out["Data"];
        if (!data.isObject()) break;
        const Json::UInt sequence = jsonUInt(jsonMember(data, "FrameSequence"));
        data["Name"] = "OperateMonitor";
        data["EventID"] = sequence;
        data["GroupID"] = sequence;
        Json::Value& objects = data["Objects"];
        const Json::Value persons = objects;
        // The first object block names the frame, with no person as well.
        if (objects.isNull() || objects.isArray()) {
            Json::Value& first = objects[0];
            if (first.isNull() || first.isObject()) {
                first["ObjectID"] = sequence;
                first["RelativeID"] = sequence;
            }
        }
        if (!persons.isArray() || persons.empty()) break;
        int width = 0, height = 0;
        getPictureSize(context.channel, width, height);
        for (Json::ArrayIndex i = 0; i < persons.size(); ++i) {
            const Json::Value& x = persons[i];
            APP_INFO("object:%s\n", jsonStyled(x).c_str());
            data["IndexInGroup"] = jsonMember(x, "IndexInGroup");
            // Each person's block is its own element: writing all into element 0 would leave
            // only the last person.
            Json::Value& block = objects[i];
            if (!block.isObject()) block = Json::Value(Json::objectValue);
            block["ObjectID"] = jsonMember(x, "ObjectID");
            block["RelativeID"] = sequence;
            block["ObjectType"] = "Human";
            block["Category"] = "Normal";
            block["Action"] = "Appear";
            block["BoundingBox"] = jsonMember(x, "BoundingBox");
            block["Center"] = jsonMember(x, "Center");
            const Json::Value& box = jsonMember(x, "BoundingBox");
            Json::Value& image = data["HumanImage"];
            image["Width"] = scaledSide(box, 0, 2, width);
            image["Height"] = scaledSide(box, 1, 3, height);
            Json::Value listed(Json::objectValue);
            listed["Type"] = "HumanImage";
            listed["Width"] = image["Width"];
            listed["Height"] = image["Height"];
            out["Image"].append(listed);
        }
        break;
    }
    APP_DEBUG("appdebug3 task handler %u\n", task->getHandler());
}

bool COperateMonitorSnapRule::fillNormalEntry(const SnapTaskPtr& task, Json::Value& normalInfo) {
    APP_INFO("COperateMonitorSnapRule::fillNormalInfo\n");
    std::shared_ptr<Json::Value> frame;
    SnapContext context;
    if (!task->getFrameInfo(0, frame, context) || !frame) return false;
    const Json::Value& data = jsonMember(*frame, "Data");
    const Json::UInt sequence = jsonUInt(jsonMember(data, "FrameSequence"));
    const Json::UInt64 source = uint64Of(jsonMember(data, "Source"));
    Json::Value& scene = normalInfo[0];
    scene["Channel"] = context.channel;
    scene["Flag"] = 0;
    scene["Sequence"] = sequence;
    scene["Source"] = source;
    scene["UniqueSequence"] = sequence;
    scene["Type"] = "SceneImage";
    scene["ModifyInEventPathByType"] = ".Events.[0].Data.SceneImage";
    getOSDInfo(task, *frame, scene);
    scene["Storage"]["PositionMark"] = static_cast<unsigned>(positionMarkScene);
    fillPersonsEventOutInfo(task, scene);
    Json::Value& out = scene["Event"]["Events"][0];
    if (out["Data"].isObject()) {
        out["Data"]["CountInGroup"] = 1;
        out["Data"]["IndexInGroup"] = 1;
    }

    Json::Value* stored = jsonMakeMember(*frame, "Data");
    Json::Value* objects = stored != nullptr ? jsonMakeMember(*stored, "Objects") : nullptr;
    if (objects != nullptr && objects->isArray()) {
        const Json::Value& images = jsonMember(out, "Image");
        for (Json::ArrayIndex i = 0; i < objects->size(); ++i) {
            Json::Value& object = (*objects)[i];
            Json::Value& e = normalInfo[i + 1];
            e["Channel"] = context.channel;
            e["Flag"] = static_cast<int>(i + 1);
            e["Sequence"] = sequence;
            e["Source"] = source;
            e["UniqueSequence"] = sequence;
            e["Rect"] = jsonMember(object, "BoundingBox");
            e["ObjectId"] = jsonMember(object, "ObjectID");
            e["Type"] = jsonMember(jsonElement(images, i), "Type");
            e["ModifyInEventPathByType"] = ".Events.[0].Data.HumanImage";
            if (object.isObject()) object["Flag"] = static_cast<int>(i + 1);
        }
    }
    if (out.isObject()) out.removeMember("Image");
    return true;
}

bool COperateMonitorSnapRule::fillMailInfo(const SnapTaskPtr& task, const Json::Value& event,
                                           Json::Value& mailInfo) {
    if (!CObjectMonitorSnapRule::fillMailInfo(task, event, mailInfo)) return false;
    const Json::Value& data = jsonMember(event, "Data");
    if (jsonHas(data, "EventID")) mailInfo["EventID"] = data["EventID"];
    return true;
}

void COperateMonitorSnapRule::fillAlarm(const SnapTaskPtr& task, Json::Value& alarms) {
    ISnapRule::fillAlarm(task, alarms);
}

}  // namespace Intelli
}  // namespace Zorvan
