#include "app/business/facedetection/FaceDetectionSnapRule.h"

#include <cstring>

#include "app/analyser/FrameworkLog.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/flowstat/FaceFlowStat.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/IntelliScene.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char* const kImagePath = ".Events.[0].Data.Object.Image";
const char* const kFaceAttributes[] = {"Feature", "Sex",        "Age",  "ArgFS", "Eye",
                                       "Mouth",   "Attractive", "Mask", "Beard", "ArgResv2"};

Json::Value productItem(const char* name) {
    Json::Value value;
    CAppDefinition::instance()->getValue(name, value);
    return value;
}

Json::UInt64 sourceOf(const Json::Value& data) {
    const Json::Value& source = jsonMember(data, "Source");
    return source.isUInt64() ? source.asUInt64() : 0;
}

bool snapshotEnabled(const Json::Value& event) {
    const Json::Value& enable = jsonMember(jsonMember(event, "Paramter"), "SnapshotEnable");
    return !enable.isBool() || enable.asBool();
}

// The coordinate (0..8191) at i of a box.
double boxAt(const Json::Value& box, Json::ArrayIndex i) {
    const Json::Value& v = jsonElement(box, i);
    return v.isNumeric() ? v.asDouble() : 0.0;
}

}  // namespace

CFaceDetectionSnapRule::CFaceDetectionSnapRule(const std::string& name)
    : CFaceDetectionSnapRule(name, "FaceDetection", "FaceDetection") {}

CFaceDetectionSnapRule::CFaceDetectionSnapRule(const std::string& name, const char* line,
                                               const char* eventName)
    : INormalSnapRule(name),
      m_faceFlowStat(nullptr),
      m_integerQuality(false),
      m_line(line),
      m_eventName(eventName),
      m_supportSmallSnap(true),
      m_supportSnapObjRect(m_line == "FaceDetection") {
    const Json::Value face = productItem(line);
    if (m_line == "FaceDetection") {
        bool listed = false;
        const Json::Value analyse = productItem("VideoAnalyse");
        const Json::Value& scenes = jsonMember(analyse, "SupportedScene");
        for (const Json::Value& scene : scenes.isArray() ? scenes : Json::Value(Json::arrayValue))
            if (jsonText(scene) == "FaceDetection") listed = true;
        const Json::Value& small = jsonMember(face, "SupportSmallSnap");
        if (listed && small.isBool() && !small.asBool()) m_supportSmallSnap = false;
    }
    const Json::Value& rect = jsonMember(face, "SupportSnapObjRect");
    if (rect.isBool()) m_supportSnapObjRect = rect.asBool();
    m_faceFlowStat = CFaceFlowStat::instance();
    if (m_faceFlowStat == nullptr) APP_ERROR("m_faceFlowStat is NULL\n");
}

CFaceDetectionSnapRule::~CFaceDetectionSnapRule() {}

bool CFaceDetectionSnapRule::initTask(const SnapTaskPtr& task, const Json::Value& event) {
    const Json::Value& data = jsonMember(event, "Data");
    task->taskInfoAt("GroupID") = jsonUInt(jsonMember(data, "FrameSequence"));
    task->taskInfoAt("CountInGroup") = jsonUInt(jsonMember(data, "CountInGroup"));
    for (const char* key : {"Code", "RuleType", "Class"})
        task->taskInfoAt(key) = jsonText(jsonMember(data, key));
    task->taskInfoAt("RuleID") = jsonUInt(jsonMember(data, "RuleID"));
    task->setTimeOut(m_snapTimeOut);
    APP_LOG(6,
            "appdebug3 init task: groupId[%u], handler[%u], PlateMatch[%d], ReportMode[%s], "
            "outTime[%u]\n",
            jsonUInt(task->taskInfoAt("GroupID")), task->getHandler(),
            jsonInt(task->taskInfoAt("PlateMatch")),
            jsonText(task->taskInfoAt("ReportMode")).c_str(), m_snapTimeOut);
    return true;
}

int CFaceDetectionSnapRule::fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                                         Json::Value& taskInfo) {
    taskInfo["SnapMode"] = "Precise";
    taskInfo["PlatformMode"] = 2;
    taskInfo["TimeOut"] = m_snapTimeOut;
    taskInfo["CountInGroup"] = 1;
    taskInfo["IndexInGroup"] = 1;
    taskInfo["GroupID"] = jsonUInt(jsonMember(jsonMember(event, "Data"), "FrameSequence"));
    int index = 0;
    task->addFrame(std::make_shared<Json::Value>(event), task->getSnapContext(), index);
    return 1;
}

bool CFaceDetectionSnapRule::fillSnapEncodeInfo(const SnapTaskPtr& task, const Json::Value& event,
                                                Json::Value& encodeInfo) {
    if (!snapshotEnabled(event)) {
        APP_ERROR("not enable snapshot\n");
        return true;
    }
    const Json::Value& data = jsonMember(event, "Data");
    const Json::Value& faces = jsonMember(data, "Faces");
    const Json::UInt sequence = jsonUInt(jsonMember(data, "FrameSequence"));
    Json::Value scene(Json::objectValue);
    scene["Channel"] = task->getSnapContext().channel;
    scene["Sequence"] = sequence;
    scene["Source"] = sourceOf(data);
    scene["UniqueSequence"] = sequence;
    scene["ObjectId"] = jsonMember(jsonElement(faces, 0), "ObjectID");
    scene["Flag"] = 0;
    scene["Rect"] = Json::Value();
    scene["EncodePart"] = 0;
    encodeInfo = Json::Value(Json::arrayValue);
    encodeInfo.append(scene);
    if (m_supportSmallSnap && faces.isArray())
        for (Json::ArrayIndex i = 0; i < faces.size(); ++i) {
            Json::Value small(Json::objectValue);
            small["Channel"] = task->getSnapContext().channel;
            small["Flag"] = i + 1;
            small["Sequence"] = sequence;
            small["Source"] = sourceOf(data);
            small["UniqueSequence"] = sequence;
            small["Rect"] = jsonMember(faces[i], "BoundingBox");
            small["ObjectId"] = jsonMember(faces[i], "ObjectID");
            small["ObjectType"] =
                getVideoEncPartObjectType(jsonText(jsonMember(faces[i], "ObjectType")));
            APP_LOG(6, "fillSnapEncodeInfo small:%s\n", jsonCompact(small).c_str());
            encodeInfo.append(small);
        }
    APP_LOG(6, "after fill, info:%s\n", jsonCompact(encodeInfo).c_str());
    return true;
}

void CFaceDetectionSnapRule::fillEventOutInfo(const SnapTaskPtr& task, Json::Value& outEvent,
                                              int width, int height) {
    for (size_t f = 0; f < task->getFrameCount(); ++f) {
        std::shared_ptr<Json::Value> frame;
        SnapContext context;
        if (!task->getFrameInfo(static_cast<unsigned>(f), frame, context) || !frame) continue;
        describeFrame(*frame, context, outEvent["Events"][0], width, height);
    }
    APP_LOG(6, "appdebug3 task handler %u\n", task->getHandler());
}

void CFaceDetectionSnapRule::describeFrame(const Json::Value& event, const SnapContext& context,
                                           Json::Value& out, int width, int height) {
    // The event carries the feature vectors of its faces: only its code is logged.
    APP_LOG(6, "appdebug3 srcinfo:%s\n", jsonCompact(jsonMember(event, "Code")).c_str());
    const Json::Value& data = jsonMember(event, "Data");
    const Json::Value& sequence = jsonMember(data, "FrameSequence");
    out["Action"] = "Start";
    out["Code"] = jsonMember(event, "Code");
    out["Data"] = data;
    Json::Value& d = out["Data"];
    d["Name"] = m_eventName;
    d["EventID"] = sequence;
    d["GroupID"] = sequence;
    d["Object"]["ObjectID"] = sequence;
    d["Object"]["RelativeID"] = sequence;
    out["Index"] = context.channel;
    const Json::Value& faces = jsonMember(data, "Faces");
    for (const Json::Value& face : faces.isArray() ? faces : Json::Value(Json::arrayValue)) {
        // Without the vector: feature bytes never reach a log line.
        Json::Value shown = face;
        shown.removeMember("Feature");
        APP_LOG(4, "face:%s\n", jsonCompact(shown).c_str());
        d["IndexInGroup"] = jsonMember(face, "IndexInGroup");
        Json::Value& object = d["Object"];
        object["ObjectID"] = jsonMember(face, "ObjectID");
        object["RelativeID"] = sequence;
        object["ObjectType"] = "HumanFace";
        object["Category"] = "Normal";
        object["Action"] = "Appear";
        object["BoundingBox"] = jsonMember(face, "BoundingBox");
        object["Center"] = jsonMember(face, "Center");
        const Json::Value& box = jsonMember(face, "BoundingBox");
        const int w =
            static_cast<int>(static_cast<float>((boxAt(box, 2) - boxAt(box, 0)) / 8192.0) * width);
        const int h =
            static_cast<int>(static_cast<float>((boxAt(box, 3) - boxAt(box, 1)) / 8192.0) * height);
        object["Image"]["Width"] = w;
        object["Image"]["Height"] = h;
        Json::Value image(Json::objectValue);
        image["Type"] = "FaceImage";
        image["Width"] = w;
        image["Height"] = h;
        out["Image"].append(image);
        for (const char* key : kFaceAttributes)
            if (jsonHas(face, key)) d[key] = face[key];
    }
    const Json::Value& objects = jsonMember(data, "Objects");
    for (const Json::Value& entry : objects.isArray() ? objects : Json::Value(Json::arrayValue)) {
        if (jsonMember(entry, "ObjectID") != d["Object"]["ObjectID"]) continue;
        const Json::Value& given = jsonMember(entry, "FaceQuality");
        if (m_integerQuality) {
            d["FaceQuality"] = (given.isNumeric() ? jsonInt(given) : 0) * 100;
        } else {
            d["FaceQuality"] = (given.isNumeric() ? given.asDouble() : 0) * 100;
        }
        d["FaceAlignScore"] = d["FaceQuality"];
        d["Angle"] = jsonMember(entry, "Angle");
        d["Object"]["Angle"] = jsonMember(entry, "Angle");
        d["Object"]["FaceQuality"] = given;
        d["Object"]["Confidence"] = jsonMember(entry, "Confidence");
    }
}

Json::Value CFaceDetectionSnapRule::cutoutDescription(const Json::Value& scene,
                                                      const Json::Value& face,
                                                      Json::ArrayIndex index,
                                                      const Json::Value& images) {
    Json::Value element(Json::objectValue);
    element["Channel"] = scene["Channel"];
    element["Flag"] = index + 1;
    element["Sequence"] = scene["Sequence"];
    element["Source"] = scene["Source"];
    element["UniqueSequence"] = scene["Sequence"];
    element["Rect"] = jsonMember(face, "BoundingBox");
    element["ObjectId"] = jsonMember(face, "ObjectID");
    element["Type"] = jsonMember(jsonElement(images, index), "Type");
    element["ModifyInEventPathByType"] = kImagePath;
    return element;
}

void CFaceDetectionSnapRule::snapshotSize(unsigned channel, int& width, int& height) {
    const Json::Value encode = configOf("Encode");
    const Json::Value& video =
        jsonMember(jsonElement(jsonMember(jsonElement(encode, channel), "SnapFormat"), 0), "Video");
    width = jsonInt(jsonMember(video, "Width"));
    height = jsonInt(jsonMember(video, "Height"));
}

void CFaceDetectionSnapRule::fillDetectionBox(const Json::Value& outEvent, const Json::Value& event,
                                              Json::Value& element) {
    if (!m_supportSnapObjRect) {
        APP_ERROR("SnapObjRect no support\n");
        return;
    }
    const uint16_t ruleId = static_cast<uint16_t>(jsonUInt(
        jsonMember(jsonMember(jsonElement(jsonMember(outEvent, "Events"), 0), "Data"), "RuleId")));
    const IIntelliRule* rule = nullptr;
    if (auto* scene = static_cast<IConfigData*>(m_sceneData)) {
        auto found = scene->m_rules.find(ruleId);
        if (found != scene->m_rules.end()) rule = found->second;
    }
    if (rule == nullptr) {
        APP_ERROR("no find ruleId:%u\n", static_cast<unsigned>(ruleId));
        return;
    }
    const Json::Value& config = rule->getConfig();
    const Json::Value& enable = jsonMember(jsonMember(config, "Config"), "snapObjRectEnable");
    if (jsonText(jsonMember(config, "Type")) != m_line || !enable.isUInt() || enable.isBool() ||
        enable.asUInt() != 1)
        return;
    const Json::Value& objects = jsonMember(jsonMember(event, "Data"), "Objects");
    for (const Json::Value& entry : objects.isArray() ? objects : Json::Value(Json::arrayValue))
        if (jsonHas(entry, "BoundingBox")) element["DetectionBox"].append(entry["BoundingBox"]);
}

bool CFaceDetectionSnapRule::firstFrame(const SnapTaskPtr& task,
                                        std::shared_ptr<Json::Value>& frame, SnapContext& context) {
    return task && task->getFrameCount() != 0 && task->getFrameInfo(0, frame, context) && frame;
}

Json::Value CFaceDetectionSnapRule::sceneDescription(const SnapContext& context,
                                                     const Json::Value& data) {
    Json::Value scene(Json::objectValue);
    scene["Channel"] = context.channel;
    scene["Flag"] = 0;
    scene["Sequence"] = jsonMember(data, "FrameSequence");
    scene["Source"] = sourceOf(data);
    scene["UniqueSequence"] = scene["Sequence"];
    scene["Type"] = "FaceSceneImage";
    return scene;
}

bool CFaceDetectionSnapRule::fillNormalInfoList(const SnapTaskPtr& task, Json::Value& normalInfo) {
    std::shared_ptr<Json::Value> frame;
    SnapContext context;
    if (!firstFrame(task, frame, context)) return false;
    const Json::Value& event = *frame;
    const Json::Value& data = jsonMember(event, "Data");
    int width = 0, height = 0;
    snapshotSize(static_cast<unsigned>(context.channel), width, height);

    normalInfo = Json::Value(Json::arrayValue);
    Json::Value& scene = normalInfo.append(sceneDescription(context, data));
    scene["ModifyInEventPathByType"] = kImagePath;
    getOSDInfo(task, event, scene);
    scene["Storage"]["PositionMark"] = 7;
    Json::Value& outEvent = scene["Event"];
    fillEventOutInfo(task, outEvent, width, height);
    fillDetectionBox(outEvent, event, scene);
    const Json::Value& faces = jsonMember(data, "Faces");
    Json::Value& eventData = outEvent["Events"][0]["Data"];
    eventData["CountInGroup"] = (faces.isArray() ? faces.size() : 0) + 1;
    eventData["IndexInGroup"] = 1;
    if (faces.isArray() && m_supportSmallSnap) {
        const Json::Value images = jsonMember(outEvent["Events"][0], "Image");
        Json::Value& stored = *frame;
        for (Json::ArrayIndex g = 0; g < faces.size(); ++g) {
            Json::Value element = cutoutDescription(scene, faces[g], g, images);
            element["Event"] = outEvent;
            Json::Value& faceData = element["Event"]["Events"][0]["Data"];
            faceData["IndexInGroup"] = g + 2;
            faceData["Object"]["ObjectID"] = element["ObjectId"];
            normalInfo.append(element);
            stored["Data"]["Faces"][g]["Flag"] = g + 1;
        }
        normalInfo[0]["Event"]["Events"][0].removeMember("Image");
    }
    if (m_faceFlowStat != nullptr && faces.isArray()) {
        const Json::Value& utc = jsonMember(data, "UTC");
        APP_LOG(6, "itemUTC:%s\n", jsonCompact(utc).c_str());
        if (!utc.isNull()) {
            const unsigned pictures = m_supportSmallSnap ? normalInfo.size() - 1 : faces.size();
            for (unsigned i = 0; i < pictures; ++i) {
                FaceFlowInfo info{static_cast<int32_t>(context.channel), 1, 0, jsonInt64(utc)};
                m_faceFlowStat->addFaceFlowInfo(info);
            }
        }
    }
    return true;
}

void CFaceDetectionSnapRule::fillNormalInfo(const SnapTaskPtr& task, Json::Value& normalInfo) {
    fillNormalInfoList(task, normalInfo);
}

void CFaceDetectionSnapRule::fillCombineInfo(const SnapTaskPtr&, Json::Value&) {}

std::vector<FaceFeatureSource> CFaceDetectionSnapRule::faceSourcesOf(
    const VideoAnalysePacket* item) {
    std::vector<FaceFeatureSource> out;
    if (item == nullptr || item->objects == nullptr) return out;
    for (uint32_t i = 0; i < item->objectNum; ++i) {
        const VideoAnalyseObject& object = item->objects[i];
        FaceFeatureSource source;
        source.objectId = object.id;
        if (object.extraData != nullptr && object.extraLen != 0) {
            source.vector = static_cast<const uint8_t*>(object.extraData);
            source.length = object.extraLen;
        }
        // The face extension of the attribute block names the feature model of the vector.
        if (object.kind == ANLS_OBJ_FACE && object.attr != nullptr) {
            const char* version =
                reinterpret_cast<const char*>(object.attr->bytes + ANLS_ATTR_FACE_FEATURE_VERSION);
            source.version.assign(version, strnlen(version, ANLS_FEATURE_VERSION_SIZE));
        }
        out.push_back(source);
    }
    return out;
}

bool CFaceDetectionSnapRule::fillRedundantInfo(SnapTaskPtr, SnapDataItems& dataItems,
                                               Json::Value& document,
                                               const VideoAnalysePacket* item) {
    if (!jsonMember(document, "NormalInfo").isArray()) return true;
    Json::Value& normalInfo = document["NormalInfo"];
    std::shared_ptr<CFaceFeatures> features;
    if (item != nullptr) {
        const std::vector<FaceFeatureSource> sources = faceSourcesOf(item);
        features = buildFaceFeatures(&sources, featureEncodeSerial());
    }
    if (!features || features->getFeatureMapSizeByType(CFaceFeatures::floatFeature) == 0) {
        APP_LOG(2, "NULL == feature || getFeatureMapSizeByType failed\n");
        return false;
    }
    if (normalInfo.size() <= 1) {
        APP_LOG(6, "no small pic, not fill redundant\n");
        return true;
    }
    for (Json::ArrayIndex i = 0; i + 1 < normalInfo.size(); ++i) {
        Json::Value& element = normalInfo[i + 1];
        const Json::Value& flag = jsonMember(element, "Flag");
        if (flag.isNull() || jsonInt(flag) == 0 || !jsonHas(element, "ObjectId")) {
            APP_LOG(3, "smallInfo no flag || flag == 0, not fillredundant\n");
            continue;
        }
        const uint32_t objectId = jsonUInt(element["ObjectId"]);
        auto block =
            features->findFeatureByType(objectId, 0, "HumanFace", CFaceFeatures::floatFeature);
        if (!block || block->packet.getBuffer() == nullptr || block->packet.getLength() == 0) {
            APP_LOG(3, "encInfo->feature packet invalid, objID:%u\n", objectId);
            continue;
        }
        const size_t total = sizeof(JpegInfoEncFeature) + block->packet.getLength();
        auto* blob = new uint8_t[total];
        std::memcpy(blob, &block->header, sizeof(JpegInfoEncFeature));
        std::memcpy(blob + sizeof(JpegInfoEncFeature), block->packet.getBuffer(),
                    block->packet.getLength());
        dataItems.emplace_back(blob, total, [](const uint8_t* data, size_t) { delete[] data; });
        APP_LOG(6, "encInfo->feature.size()=%lu, JpegInfoEncFeatureSize=%u\n",
                static_cast<unsigned long>(block->packet.getLength()), 120u);
        // The index of the item just attached: a face before it without a valid block attaches
        // none, and its position would point this picture at the next face's vector.
        element["RedundantInfo"]["vectorIndex"] = static_cast<Json::UInt>(dataItems.size() - 1);
    }
    return true;
}

bool CFaceDetectionSnapRule::fillMailInfo(const SnapTaskPtr&, const Json::Value& event,
                                          Json::Value& mailInfo) {
    const Json::Value& parameter = jsonMember(event, "Paramter");
    const Json::Value& enable = jsonMember(parameter, "MailEnable");
    if (!parameter.isObject() || !enable.isBool()) return false;
    const Json::Value& data = jsonMember(event, "Data");
    mailInfo["MailEnable"] = enable.asBool();
    mailInfo["Index"] = jsonMember(event, "Index");
    mailInfo["Event"] = jsonMember(event, "Code");
    mailInfo["GroupID"] = jsonUInt(jsonMember(data, "FrameSequence"));
    mailInfo["CountInGroup"] = jsonMember(data, "CountInGroup");
    mailInfo["MailTimeout"] = 10;
    return true;
}

void CFaceDetectionSnapRule::fillAlarm(const SnapTaskPtr& task, Json::Value& alarms) {
    const size_t count = task ? task->getFrameCount() : 0;
    if (count == 0) return;
    std::shared_ptr<Json::Value> frame;
    SnapContext context;
    if (!task->getFrameInfo(static_cast<unsigned>(count - 1), frame, context) || !frame) return;
    frame->removeMember("Paramter");
    frame->removeMember("ExtraData");
    (*frame)["Action"] = "Start";
    alarms.append(*frame);
}

}  // namespace Intelli
}  // namespace Zorvan
