// The normal information of an object-detection snapshot: one element per stored event with its
// detection box, pixel boxes, overlay and storage mark, the elements of the cut-outs, and where
// each encoded picture belongs in the outgoing event.
#include <cstdio>

#include "app/analyser/FrameworkLog.h"
#include "app/business/objectdetect/ObjectDetectSnap.h"
#include "app/business/objectdetect/TrafficSumHelper.h"
#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

namespace {

enum { markStore = 15, markSkip = 0, overlayRows = 64 };

bool boolOf(const Json::Value& v) {
    return v.isBool() && v.asBool();
}

// The objects whose boxes a picture of the event shows.
std::vector<Json::Value*> boxedObjects(Json::Value& event) {
    std::vector<Json::Value*> out;
    if (!event.isObject()) return out;
    const std::string code = jsonText(jsonMember(event, "Code"));
    Json::Value* data = jsonMakeMember(event, "Data");
    if (data == nullptr || !data->isObject()) return out;
    if (code == "TrafficJunction" && !jsonMember(*data, "NonMotor").isNull()) {
        Json::Value& riders = (*data)["NonMotor"];
        if (riders.isArray())
            for (Json::Value& r : riders) out.push_back(&r);
        out.push_back(data);
    } else if (code == "TrafficJunction") {
        if (jsonHas(*data, "Object")) out.push_back(&(*data)["Object"]);
        if (jsonHas(*data, "Vehicle")) out.push_back(&(*data)["Vehicle"]);
    } else if (code == "HumanTrait" || code == "NonMotorDetect" || code == "FaceDetection") {
        Json::Value& objects = (*data)["Objects"];
        if (objects.isArray())
            for (Json::Value& o : objects) out.push_back(&o);
        else if (objects.isNull())
            data->removeMember("Objects");
    }
    return out;
}

bool boxOf(const Json::Value& box, double out[4]) {
    if (!box.isArray() || box.size() != 4) return false;
    for (Json::ArrayIndex i = 0; i < 4; ++i) {
        if (!box[i].isNumeric()) return false;
        out[i] = box[i].asDouble();
    }
    return true;
}

int scaled(double v, int size, double add) {
    // Single precision as the encoder's conversion, the rounding addend in double.
    const float f = static_cast<float>(v) * (1.0f / 8192.0f) * static_cast<float>(size);
    return static_cast<int>(static_cast<double>(f) + add);
}

}  // namespace

void CObjectDetectSnap::toPixelBoxes(Json::Value& event, int width, int height,
                                     bool osdCoordinates) {
    for (Json::Value* object : boxedObjects(event)) {
        double b[4];
        if (!jsonHas(*object, "BoundingBox") || !boxOf((*object)["BoundingBox"], b)) continue;
        Json::Value pixels(Json::arrayValue);
        if (!osdCoordinates) {
            pixels.append(scaled(b[0], width, 0.5));
            pixels.append(scaled(b[1], height + overlayRows, 0.5));
            pixels.append(scaled(b[2], width, 0.5));
            pixels.append(scaled(b[3], height + overlayRows, 0.5));
        } else if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0) {
            for (int i = 0; i < 4; ++i) pixels.append(0);
        } else {
            pixels.append(scaled(b[0], width, 0.5));
            pixels.append(scaled(b[1], height, overlayRows + 0.5));
            pixels.append(scaled(b[2], width, 0.5));
            pixels.append(scaled(b[3], height, overlayRows + 0.5));
        }
        (*object)["OriginalBoundingBox"] = pixels;
    }
}

void CObjectDetectSnap::toNormalisedBoxes(Json::Value& event, int width, int height) {
    if (width <= 0 || height <= 0) return;
    for (Json::Value* object : boxedObjects(event)) {
        double b[4];
        if (!jsonHas(*object, "OriginalBoundingBox") || !boxOf((*object)["OriginalBoundingBox"], b))
            continue;
        const double rows = height + overlayRows;
        Json::Value box(Json::arrayValue);
        box.append(static_cast<int>(b[0] / width * 8192 + 0.5));
        box.append(static_cast<int>(b[1] / rows * 8192 + 0.5));
        box.append(static_cast<int>(b[2] / width * 8192 + 0.5));
        box.append(static_cast<int>(b[3] / rows * 8192 + 0.5));
        (*object)["BoundingBox"] = box;
    }
}

void CObjectDetectSnap::fillDetectionBox(const SnapTaskPtr& task, unsigned index,
                                         const Json::Value& event, Json::Value& boxes) {
    const size_t channel = static_cast<size_t>(task->getSnapContext().channel);
    if (channel >= m_overlayRectCaps.size()) {
        APP_ERROR("task channel: %zu, m_snapObjRectCaps size: %zu!\n", channel,
                  m_overlayRectCaps.size());
        return;
    }
    const OverlayRectCaps& caps = m_overlayRectCaps[channel];
    const Json::Value& wanted = task->getContainerValue("SnapOverlayObjRect");
    const Json::Value& data = jsonMember(event, "Data");
    auto set = [&](const Json::Value& box) {
        if (Json::Value* slot = jsonMakeElement(boxes, index)) *slot = box;
    };
    switch (eventClassOf(event)) {
        case objectEventHumanTrait: {
            const Json::Value& x = jsonElement(jsonMember(data, "Objects"), 0);
            const std::string type = jsonText(jsonMember(x, "ObjectType"));
            if ((caps.humanTrait && boolOf(jsonMember(wanted, "SnapHumanTraitEnable")) &&
                 type == "Human") ||
                (caps.humanFace && boolOf(jsonMember(wanted, "SnapHummanFaceEnable")) &&
                 type == "HumanFace"))
                set(jsonMember(x, "BoundingBox"));
            break;
        }
        case objectEventJunctionNonMotor:
        case objectEventNonMotor: {
            const std::string type = jsonText(jsonMember(data, "ObjectType"));
            if ((type == "HumanFace" && caps.humanFace &&
                 boolOf(jsonMember(wanted, "SnapHummanFaceEnable"))) ||
                (type == "NonMotor" && caps.nonMotor &&
                 boolOf(jsonMember(wanted, "SnapNonMotorEnable"))))
                set(jsonMember(jsonElement(jsonMember(data, "NonMotor"), 0), "BoundingBox"));
            break;
        }
        case objectEventJunctionVehicle: {
            const Json::Value& v = jsonMember(data, "Vehicle");
            if (caps.vehicle && boolOf(jsonMember(wanted, "SnapVehicleEnable")) &&
                jsonText(jsonMember(v, "ObjectType")) == "Vehicle")
                set(jsonMember(v, "BoundingBox"));
            break;
        }
        default:
            break;
    }
}

int CObjectDetectSnap::storageMarkOf(const SnapTaskPtr& task, const Json::Value& event) {
    const Json::Value& wanted = task->getContainerValue("FaceAndBody");
    const Json::Value& data = jsonMember(event, "Data");
    switch (eventClassOf(event)) {
        case objectEventHumanTrait: {
            const std::string type =
                jsonText(jsonMember(jsonElement(jsonMember(data, "Objects"), 0), "ObjectType"));
            APP_DEBUG("appdebug3 needStored HUMANTRAIT all\n");
            if (!boolOf(jsonMember(wanted, "humanBody")) && type == "Human") {
                APP_DEBUG("appdebug3 needStored HumanTrait not need HumanBody\n");
                return markSkip;
            }
            if (!boolOf(jsonMember(wanted, "humanFace")) && type == "HumanFace") {
                APP_DEBUG("appdebug3 needStored HumanTrait not need HumanFace\n");
                return markSkip;
            }
            return markStore;
        }
        case objectEventJunctionNonMotor:
        case objectEventNonMotor: {
            const std::string type =
                jsonText(jsonMember(jsonElement(jsonMember(data, "NonMotor"), 0), "ObjectType"));
            APP_DEBUG("appdebug3 needStored NONMOTOR all\n");
            if (type == "HumanFace" && !boolOf(jsonMember(wanted, "nonMotorFace"))) {
                APP_DEBUG("appdebug3 NonMotor not need HumanFace\n");
                return markSkip;
            }
            if (type == "NonMotor") APP_DEBUG("appdebug3 NonMotor need humanBody\n");
            return markStore;
        }
        case objectEventJunctionVehicle:
            APP_DEBUG("appdebug3 needStored Vehicle all\n");
            return markStore;
        default:
            return markStore;
    }
}

void CObjectDetectSnap::fillOutEvent(const SnapTaskPtr& task, unsigned index,
                                     const Json::Value& event, int channel, Json::Value& outEvent) {
    Json::Value& all = task->getContainerValue("AllEvents");
    const ObjectDetectEventClass kind = eventClassOf(event);
    bool paired = false;
    if (kind == objectEventHumanTrait || kind == objectEventJunctionNonMotor ||
        kind == objectEventNonMotor) {
        const Json::Value& wanted = task->getContainerValue("FaceAndBody");
        if (kind == objectEventHumanTrait && !boolOf(jsonMember(wanted, "humanFace")) &&
            !boolOf(jsonMember(wanted, "humanBody")))
            APP_DEBUG("appdebug3 fillUpload not need humanFace and humanBody!");
        paired = hasSameObjectId(task, keyPairOf(event));
    }
    if (paired) {
        if (Json::Value* slot = jsonMakeElement(all, index)) *slot = event;
        APP_DEBUG("appdebug3 insert events index: %u\n", index);
    } else {
        if (Json::Value* slot = jsonMakeElement(all, 0)) *slot = event;
        if (CTrafficSumHelper::getInstance()->getMotorUploadInfo(
                task, static_cast<unsigned>(channel), event, outEvent))
            APP_DEBUG("appdebug3 getMotorUploadInfo eventOut: %s\n", jsonCompact(outEvent).c_str());
    }
    const Json::Value& detectMode = jsonMember(task->getTaskInfo(), "DetectMode");
    if (!detectMode.isNull()) outEvent["Data"]["DetectMode"] = detectMode;
    if (all.isNull()) {
        APP_WARN("events is null!\n");
        return;
    }
    CTrafficSumHelper::getInstance()->convertEventSummery(task, static_cast<unsigned>(channel), all,
                                                          outEvent);
}

void CObjectDetectSnap::fillNormalInfo(const SnapTaskPtr& task, Json::Value& normalInfo) {
    fillNormalInfoList(task, normalInfo);
}

bool CObjectDetectSnap::fillNormalInfoList(const SnapTaskPtr& task, Json::Value& normalInfo) {
    const unsigned count = static_cast<unsigned>(task->getFrameCount());
    APP_DEBUG("appdebug1 fillNormalInfo frameCnt[%u]\n", count);
    task->getContainerValue("AllEvents") = Json::Value();
    if (!normalInfo.isArray()) normalInfo = Json::Value(Json::arrayValue);
    const int channel = task->getSnapContext().channel;
    const Json::Value encode = configOf("Encode");
    const Json::Value& video = jsonMember(
        jsonElement(
            jsonMember(jsonElement(encode, static_cast<Json::ArrayIndex>(channel)), "SnapFormat"),
            0),
        "Video");
    const int width = jsonInt(jsonMember(video, "Width"));
    const int height = jsonInt(jsonMember(video, "Height"));
    Json::Value outEvent(Json::objectValue);
    for (unsigned i = 0; i < count; ++i) {
        std::shared_ptr<Json::Value> stored;
        SnapContext context;
        if (!task->getFrameInfo(i, stored, context) || !stored) return false;
        Json::Value event = *stored;
        Json::Value& element = normalInfo[i];
        fillDetectionBox(task, i, event, element["DetectionBox"]);
        // Without the picture size (no configuration manager or "Encode") boxes stay as they are.
        if (width > 0 && height > 0) {
            toPixelBoxes(event, width, height, osdCoordinates());
            if (osdCoordinates()) toNormalisedBoxes(event, width, height);
        }
        const Json::Value& data = jsonMember(event, "Data");
        element["Channel"] = context.channel;
        element["Sequence"] = jsonMember(data, "FrameSequence");
        element["Source"] = static_cast<Json::UInt64>(
            jsonMember(data, "Source").isUInt64() ? data["Source"].asUInt64() : 0);
        element["Flag"] = 0;
        element["UniqueSequence"] =
            static_cast<Json::UInt64>(i) + static_cast<Json::UInt64>(jsonUInt(element["Sequence"]));
        getOSDInfo(task, event, element);
        APP_INFO("OsdInfo : %s\n", jsonCompact(element["Osd"]).c_str());
        element["Storage"]["PositionMark"] = storageMarkOf(task, event);
        fillOutEvent(task, i, event, context.channel, outEvent);
    }
    task->getContainerValue("AllEvents") = Json::Value();
    // The outgoing event, when a summary conversion made one.
    if (outEvent.empty() || normalInfo.empty()) return true;
    APP_DEBUG("appdebug1 fillNormalInfo Image:%s\n", jsonCompact(outEvent["Image"]).c_str());
    assignImageRoles(normalInfo, outEvent);
    outEvent.removeMember("Image");
    normalInfo[0]["Event"]["Events"][0] = outEvent;
    return true;
}

void CObjectDetectSnap::assignImageRoles(Json::Value& normalInfo, const Json::Value& outEvent) {
    const Json::Value& images = jsonMember(outEvent, "Image");
    if (!normalInfo.isArray()) return;
    auto same = [](const Json::Value& a, const Json::Value& b) {
        for (const char* k : {"Channel", "Sequence", "Flag", "UniqueSequence"})
            if (jsonMember(a, k) != jsonMember(b, k)) return false;
        return true;
    };
    if (images.isArray()) {
        for (Json::Value& element : normalInfo)
            for (const Json::Value& image : images)
                if (same(element, image)) {
                    element["Type"] = jsonMember(image, "Type");
                    break;
                }
        for (const Json::Value& image : images) {
            if (jsonInt(jsonMember(image, "Flag")) == 0) continue;
            Json::Value added(Json::objectValue);
            for (const char* k : {"Channel", "Sequence", "UniqueSequence", "Flag", "Type"})
                added[k] = jsonMember(image, k);
            normalInfo.append(added);
        }
    }
    const std::string code = jsonText(jsonMember(outEvent, "Code"));
    const bool riders = !jsonMember(jsonMember(outEvent, "Data"), "NonMotor").isNull();
    int riderIndex = 0;
    for (Json::Value& element : normalInfo) {
        const std::string type = jsonText(jsonMember(element, "Type"));
        bool listed = false;
        if (images.isArray())
            for (const Json::Value& image : images)
                if (jsonText(jsonMember(image, "Type")) == type) listed = true;
        if (!listed) continue;
        char path[128] = {};
        int written = 0;
        const int flag = jsonInt(jsonMember(element, "Flag"));
        if (code == "HumanTrait") {
            written = std::snprintf(path, sizeof path, ".Events.[0].Data.%s", type.c_str());
        } else if (code == "TrafficJunction" && riders) {
            if (type == "FaceImage")
                written = std::snprintf(path, sizeof path,
                                        ".Events.[0].Data.NonMotor.RiderList[%d].FaceImage",
                                        riderIndex++);
            else if (type == "ImageInfo" && flag == 1)
                written = std::snprintf(path, sizeof path, ".Events.[0].Data.NonMotor.Image");
            else if (type == "ImageInfo" && flag == 2)
                written =
                    std::snprintf(path, sizeof path, ".Events.[0].Data.NonMotor.Plate.PlateImage");
            else if (type != "ImageInfo")
                written =
                    std::snprintf(path, sizeof path, ".Events.[0].Data.NonMotor.%s", type.c_str());
        } else if (code == "TrafficJunction") {
            if (type == "SceneImage")
                written = std::snprintf(path, sizeof path, ".Events.[0].Data.SceneImage");
            else if (type == "Plate")
                written = std::snprintf(path, sizeof path, ".Events.[0].Data.Object.Image");
            else if (type == "VehicleBody")
                written = std::snprintf(path, sizeof path, ".Events.[0].Data.Vehicle.Image");
            else
                APP_WARN("appwarn CObjectDetectSnap::fillNormalInfo no define Type[%s]\n",
                         type.c_str());
        }
        // A type too long for the path is refused rather than cut to another path.
        if (written >= static_cast<int>(sizeof path)) {
            APP_WARN("appwarn picture type too long for its path: %zu characters\n", type.size());
            continue;
        }
        if (path[0] != '\0') element["ModifyInEventPathByType"] = path;
    }
}

}  // namespace Intelli
}  // namespace Zorvan
