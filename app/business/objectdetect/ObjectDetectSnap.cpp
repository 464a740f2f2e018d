#include "app/business/objectdetect/ObjectDetectSnap.h"

#include "app/analyser/FrameworkLog.h"
#include "app/analyser/TaskMgr.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/objectdetect/ObjectDetectScene.h"
#include "app/business/statistics/TrafficFlowStat.h"
#include "app/config/AppDefinition.h"
#include "app/config/FaceSnapShot.h"
#include "app/config/JsonAccess.h"
#include "app/config/NorShareCfg.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/IntelliScene.h"

namespace Zorvan {
namespace Intelli {

namespace {

enum { mailTimeoutSeconds = 15, cutoutCustomize = 4 };

Json::Value productItem(const char* name) {
    Json::Value value;
    CAppDefinition::instance()->getValue(name, value);
    return value;
}

bool boolOr(const Json::Value& v, bool fallback) {
    return v.isBool() ? v.asBool() : fallback;
}

bool validRect(const Json::Value& box) {
    if (!box.isArray() || box.size() != 4) return false;
    for (const Json::Value& v : box)
        if (!v.isNumeric()) return false;
    return box[2].asDouble() - box[0].asDouble() > 0 && box[3].asDouble() - box[1].asDouble() > 0;
}

// A picture entry of the object shown: scene picture (flag 0) or cut-out.
Json::Value pictureOf(int channel, const Json::Value& object, unsigned index,
                      const Json::Value& sceneSequence, int flag) {
    Json::Value p(Json::objectValue);
    p["Channel"] = channel;
    p["Sequence"] = jsonMember(object, "FrameSequence");
    p["UniqueSequence"] =
        static_cast<Json::UInt64>(index) + static_cast<Json::UInt64>(jsonUInt(sceneSequence));
    p["ObjectId"] = jsonMember(object, "ObjectID");
    p["Flag"] = flag;
    p["Rect"] = flag == 0 ? Json::Value(Json::arrayValue) : jsonMember(object, "BoundingBox");
    p["EncodePart"] = 0;
    return p;
}

void setCutoutType(Json::Value& p, const std::string& type, bool customize) {
    p["ObjectType"] = ISnapRule::getVideoEncPartObjectType(type);
    if (type == "HumanFace") {
        if (!customize) p["HeightTimes"] = 1.0;
    } else if (type == "Human" || type == "NonMotor") {
        p["HeightTimes"] = 2.0;
    }
}

bool customCutout(const SnapTaskPtr& task) {
    return jsonText(jsonMember(task->getContainerValue("CutoutPolicy"), "CutoutPolicy")) ==
           "Customize";
}

// A task of this rule holding one event whose first object names the key's object as its
// related one, and the other way round.
struct RelativeTaskMatch {
    std::string ruleName;
    unsigned objectId;
    unsigned relativeId;
    bool findRelativeTask(const SnapTaskPtr& task) {
        if (!task || task->getRuleName() != ruleName || task->getFrameCount() != 1) return false;
        const Json::Value& first = jsonElement(task->getContainerValue("relativeId"), 0);
        return first.isObject() && objectId == jsonUInt(jsonMember(first, "RelativeID")) &&
               relativeId == jsonUInt(jsonMember(first, "ObjectID"));
    }
};

}  // namespace

CObjectDetectSnap::CObjectDetectSnap(const std::string& name)
    : INormalSnapRule(name),
      m_supportBlackSetting(false),
      m_supportBlackRegionAdaptation(false),
      m_trafficFlowStat(nullptr) {
    m_supportOSDCoorVariable = productItem("SupportOSDCoorVariable");
    if (m_supportOSDCoorVariable.empty()) APP_WARN("SupportOSDCoorVariable pd is NULL!\n");
    m_objectDetectDefinition = productItem("ObjectDetect");
    const Json::Value black = productItem("SupportBlackSetting");
    const Json::Value& scenes = jsonMember(black, "SupportScenes");
    const Json::Value& scene = jsonMember(scenes, "ObjectDeteect");
    m_supportBlackSetting = black.isObject() && scenes.isObject() && scene.isObject() &&
                            boolOr(jsonMember(scene, "Support"), false);
    const Json::Value adaptation = productItem("SupportsBlackRegionAdaptation");
    if (adaptation.empty()) APP_WARN("SupportsBlackRegionAdaptation pd is NULL!\n");
    m_supportBlackRegionAdaptation = boolOr(adaptation, false);
    m_trafficFlowStat = CTrafficFlowStat::instance();
    if (m_trafficFlowStat == nullptr) APP_ERROR("m_trafficFlowStat is NULL\n");
    if (m_objectDetectDefinition.isArray())
        for (const Json::Value& element : m_objectDetectDefinition) {
            const Json::Value& caps = jsonMember(element, "SupportSnapOverlayObjRect");
            OverlayRectCaps c{false, false, false, false};
            if (caps.isObject()) {
                c.humanFace = boolOr(caps["SnapHummanFace"], false);
                c.humanTrait = boolOr(caps["SnapHumanTrait"], false);
                c.nonMotor = boolOr(caps["SnapNonMotor"], false);
                c.vehicle = boolOr(caps["SnapVehicle"], false);
            }
            m_overlayRectCaps.push_back(c);
        }
}

CObjectDetectSnap::~CObjectDetectSnap() {}

// ---- event classes --------------------------------------------------------------------------

ObjectDetectEventClass CObjectDetectSnap::eventClassOf(const Json::Value& event) {
    const std::string code = jsonText(jsonMember(event, "Code"));
    if (code == "HumanTrait") return objectEventHumanTrait;
    if (code == "TrafficJunction")
        return jsonMember(jsonMember(event, "Data"), "NonMotor").isNull()
                   ? objectEventJunctionVehicle
                   : objectEventJunctionNonMotor;
    if (code == "NonMotorDetect") return objectEventNonMotor;
    return objectEventOther;
}

const char* CObjectDetectSnap::ruleTypeOf(ObjectDetectEventClass c) {
    switch (c) {
        case objectEventHumanTrait:
            return "HumanTrait";
        case objectEventJunctionNonMotor:
        case objectEventNonMotor:
            return "NonMotorDetect";
        case objectEventJunctionVehicle:
            return "VehicleDetect";
        default:
            return "";
    }
}

Json::Value CObjectDetectSnap::keyPairOf(const Json::Value& event) {
    const Json::Value& data = jsonMember(event, "Data");
    const Json::Value* object = nullptr;
    switch (eventClassOf(event)) {
        case objectEventHumanTrait:
            if (jsonHas(data, "Objects"))
                object = &jsonElement(data["Objects"], 0);
            else if (jsonHas(data, "Object"))
                object = &data["Object"];
            break;
        case objectEventJunctionNonMotor:
        case objectEventNonMotor:
            object = &jsonElement(jsonMember(data, "NonMotor"), 0);
            break;
        default:
            break;
    }
    if (object == nullptr || !object->isObject()) return Json::Value();
    Json::Value pair(Json::objectValue);
    pair["ObjectID"] = jsonUInt(jsonMember(*object, "ObjectID"));
    pair["RelativeID"] = jsonUInt(jsonMember(*object, "RelativeID"));
    return pair;
}

// ---- task steps -----------------------------------------------------------------------------

bool CObjectDetectSnap::initTask(const SnapTaskPtr& task, const Json::Value& event) {
    Json::Value& wanted = task->getContainerValue("FaceAndBody");
    wanted["humanFace"] = true;
    wanted["humanBody"] = true;
    wanted["nonMotorFace"] = true;
    wanted["nonMotorPlate"] = true;

    auto* scene = static_cast<IConfigData*>(m_sceneData);
    const Json::Value& data = jsonMember(event, "Data");
    const IIntelliRule* rule = nullptr;
    const Json::Value& ruleId = jsonMember(data, "RuleId");
    if (scene != nullptr && ruleId.isIntegral()) {
        auto found = scene->m_rules.find(static_cast<uint16_t>(jsonUInt(ruleId)));
        if (found != scene->m_rules.end()) rule = found->second;
    }
    const Json::Value& config =
        rule != nullptr ? jsonMember(rule->getConfig(), "Config") : Json::Value::nullSingleton();
    const ObjectDetectEventClass kind = eventClassOf(event);
    auto disabled = [&](const char* name) {
        const Json::Value& v = jsonMember(config, name);
        return v.isBool() && !v.asBool();
    };
    if (kind == objectEventHumanTrait) {
        if (disabled("FaceSnapEnable")) {
            APP_DEBUG("appdebug3 HumanTrait not need HumanFace\n");
            wanted["humanFace"] = false;
        }
        if (disabled("BodySnapEnable")) {
            APP_DEBUG("appdebug3 HumanTrait not need HumanBody\n");
            wanted["humanBody"] = false;
        }
    } else if (kind == objectEventJunctionNonMotor || kind == objectEventNonMotor) {
        if (disabled("FaceSnapEnable")) {
            APP_DEBUG("appdebug3 NonMotor not need HumanFace\n");
            wanted["nonMotorFace"] = false;
        }
        if (disabled("PlateSnapEnable")) {
            APP_DEBUG("appdebug3 NonMotor not need plate\n");
            wanted["nonMotorPlate"] = false;
        }
    }

    if (task->getFrameCount() == 0) {
        Json::Value pair = keyPairOf(event);
        if (!pair.isNull()) task->getContainerValue("relativeId")[0] = pair;
    }

    const Json::Value sceneConfig =
        scene != nullptr ? scene->m_businessConfig.getSceneConfig() : Json::Value();
    const Json::Value& detail = jsonMember(jsonMember(sceneConfig, "Scene"), "Detail");
    const Json::Value& overlay = jsonMember(detail, "SnapOverlayObjRect");
    if (boolOr(jsonMember(overlay, "Enable"), false)) {
        Json::Value& rect = task->getContainerValue("SnapOverlayObjRect");
        for (const char* name : {"SnapHumanTraitEnable", "SnapHummanFaceEnable",
                                 "SnapNonMotorEnable", "SnapVehicleEnable"})
            rect[name] = boolOr(jsonMember(overlay, name), false);
        APP_INFO("appinfo snapOverlayObjRect:%s\n", jsonCompact(rect).c_str());
    }

    const Json::Value& modeType = jsonMember(jsonMember(detail, "DetectMode"), "ModeType");
    const unsigned mode = jsonUInt(modeType);
    APP_DEBUG("modeType: %d\n", static_cast<int>(mode));
    if (mode == 1) {
        if (boolOr(jsonMember(event, "FeatureEncEnable"), false)) {
            APP_DEBUG("eventInfo.isMember(FeatureEncEnable)\n");
            task->taskInfoAt("DetectMode") = 1;
        } else {
            APP_DEBUG("!eventInfo.isMember(FeatureEncEnable)\n");
            task->taskInfoAt("DetectMode") = 3;
        }
    }

    auto* strategies = static_cast<ISnapStrategySignal*>(
        getNorShareCfgInterface("FaceSnapshot", snapStrategySignalId,
                                static_cast<unsigned>(task->getSnapContext().channel)));
    if (strategies != nullptr) {
        FaceSnapStrategy strategy{};
        strategies->getSnapStrategy(g_objectDetectSceneName, &strategy);
        if (strategy.cutoutMode == cutoutCustomize)
            task->getContainerValue("CutoutPolicy")["CutoutPolicy"] = "Customize";
    }
    return true;
}

SnapTaskPtr CObjectDetectSnap::findSameTask(const SnapContext&, const Json::Value& event) {
    const ObjectDetectEventClass kind = eventClassOf(event);
    const bool joins =
        (kind == objectEventHumanTrait && jsonHas(jsonMember(event, "Data"), "Objects")) ||
        kind == objectEventJunctionNonMotor || kind == objectEventNonMotor;
    if (!joins) {
        APP_WARN("findSameTask neither human nor NonMotor, evType: %d\n", static_cast<int>(kind));
        return SnapTaskPtr();
    }
    const Json::Value key = keyPairOf(event);
    APP_DEBUG("appdebug3 find same task, key: %s\n", jsonCompact(key).c_str());
    if (key.isNull()) return SnapTaskPtr();
    RelativeTaskMatch match{m_ruleName, jsonUInt(key["ObjectID"]), jsonUInt(key["RelativeID"])};
    std::vector<SnapTaskPtr> found;
    CTaskMgr::instance()->findTasks(
        CTaskMgr::Predicate(&RelativeTaskMatch::findRelativeTask, &match), found, false);
    if (found.size() != 1) return SnapTaskPtr();
    found[0]->getContainerValue("relativeId")[1] = key;
    APP_DEBUG("appdebug3 find same task, handle: %lu\n",
              static_cast<unsigned long>(found[0]->getHandler()));
    APP_DEBUG("appdebug3 findsameTask insert value1 : %s\n", jsonCompact(key).c_str());
    return found[0];
}

bool CObjectDetectSnap::hasSameObjectId(const SnapTaskPtr& task, const Json::Value& key) {
    if (!task || key.isNull() || task->getRuleName() != m_ruleName) return false;
    const Json::Value& pairs = task->getContainerValue("relativeId");
    if (!pairs.isArray()) return false;
    const unsigned id = jsonUInt(jsonMember(key, "ObjectID"));
    const unsigned relative = jsonUInt(jsonMember(key, "RelativeID"));
    for (const Json::Value& p : pairs) {
        const unsigned pid = jsonUInt(jsonMember(p, "ObjectID"));
        const unsigned prel = jsonUInt(jsonMember(p, "RelativeID"));
        if ((pid == id && prel == relative) || (pid == relative && prel == id)) return true;
    }
    return false;
}

bool CObjectDetectSnap::isEnterSnapTask(const SnapTaskPtr& task, const Json::Value& event,
                                        const VideoAnalysePacket* item) {
    int index = 0;
    task->addFrame(std::make_shared<Json::Value>(event), task->getSnapContext(), index);
    const ObjectDetectEventClass kind = eventClassOf(event);
    if (kind == objectEventJunctionVehicle || kind == objectEventOther) return true;
    if (task->getFrameCount() >= 2) return true;
    const Json::Value& first = jsonElement(task->getContainerValue("relativeId"), 0);
    if (!first.isObject() || item == nullptr || item->objects == nullptr) return true;
    const unsigned wantedId = jsonUInt(jsonMember(first, "RelativeID"));
    const unsigned wantedRelative = jsonUInt(jsonMember(first, "ObjectID"));
    for (uint32_t i = 0; i < item->objectNum; ++i)
        if (item->objects[i].id == wantedId && item->objects[i].relatedId == wantedRelative)
            return false;  // the related object is still tracked: wait for its event
    return true;
}

int CObjectDetectSnap::fillTaskInfo(const SnapTaskPtr&, const Json::Value& event,
                                    Json::Value& taskInfo) {
    taskInfo["SnapMode"] = "Precise";
    taskInfo["GroupID"] = jsonMember(jsonMember(event, "Data"), "GroupID");
    taskInfo["TimeOut"] = 0;
    taskInfo["IndexInGroup"] = 1;
    taskInfo["CountInGroup"] = 1;
    return 1;
}

void CObjectDetectSnap::fillCombineInfo(const SnapTaskPtr&, Json::Value&) {}

bool CObjectDetectSnap::fillMailInfo(const SnapTaskPtr&, const Json::Value& event,
                                     Json::Value& mailInfo) {
    const Json::Value& parameter = jsonMember(event, "Paramter");
    if (!parameter.isObject() || !jsonMember(parameter, "MailEnable").isBool()) {
        APP_WARN("event have no mail info\n");
        return false;
    }
    const Json::Value& data = jsonMember(event, "Data");
    mailInfo["Index"] = jsonMember(event, "Index");
    mailInfo["Event"] = jsonMember(event, "Code");
    mailInfo["GroupID"] = jsonMember(data, "GroupID");
    mailInfo["CountInGroup"] = jsonMember(data, "CountInGroup");
    mailInfo["MailTimeout"] = mailTimeoutSeconds;
    mailInfo["MailEnable"] = parameter["MailEnable"];
    return true;
}

void CObjectDetectSnap::fillAlarm(const SnapTaskPtr& task, Json::Value& alarms) {
    fillAlarmCount(task, alarms);
}

int CObjectDetectSnap::fillAlarmCount(const SnapTaskPtr& task, Json::Value& alarms) {
    const int count = static_cast<int>(task->getFrameCount());
    APP_DEBUG("appdebug2 CObjectDetectSnap::fillAlarm frameCount : %d\n", count);
    for (int i = 0; i < count; ++i) {
        std::shared_ptr<Json::Value> stored;
        SnapContext context;
        if (!task->getFrameInfo(static_cast<unsigned>(i), stored, context)) continue;
        if (!stored || stored->isNull()) {
            APP_ERROR("event is null \n");
            continue;
        }
        Json::Value event = *stored;
        const std::string code = jsonText(jsonMember(event, "Code"));
        const Json::Value& data = jsonMember(event, "Data");
        const Json::Value* face = nullptr;
        if (code == "TrafficJunction")
            face = &jsonMember(data, "NonMotor");
        else if (code == "HumanTrait")
            face = &jsonMember(data, "FaceAttributes");
        if (face != nullptr && jsonText(jsonMember(*face, "ObjectType")) == "HumanFace") continue;
        if (event["Data"].isObject() || event["Data"].isNull())
            event["Data"]["Class"] = "ObjectDetect";
        Json::Value& parameter = event["Paramter"];
        if (parameter.isObject() && !parameter.empty()) {
            const Json::Value& record = jsonMember(parameter, "RecordEnable");
            if (record.isBool() && !record.asBool() &&
                jsonMember(parameter, "RecordChannels").isArray())
                parameter["RecordChannels"] = Json::Value(Json::arrayValue);
        } else if (parameter.isNull()) {
            event.removeMember("Paramter");
        }
        alarms.append(event);
    }
    return count;
}

// ---- picture descriptions -------------------------------------------------------------------

void CObjectDetectSnap::appendFlowStat(const SnapTaskPtr& task, const Json::Value& utc,
                                       unsigned kind) {
    if (m_trafficFlowStat == nullptr) return;
    const SnapContext& context = task->getSnapContext();
    m_trafficFlowStat->appendFlowStat(1, kind, static_cast<time_t>(jsonInt64(utc)),
                                      g_objectDetectSceneName, context.presetId,
                                      static_cast<unsigned>(context.channel));
}

bool CObjectDetectSnap::fillSnapEncodeInfo(const SnapTaskPtr& task, const Json::Value&,
                                           Json::Value& encodeInfo) {
    if (!encodeInfo.isArray()) encodeInfo = Json::Value(Json::arrayValue);
    const size_t count = task->getFrameCount();
    for (size_t i = 0; i < count; ++i) {
        std::shared_ptr<Json::Value> stored;
        SnapContext context;
        if (!task->getFrameInfo(static_cast<unsigned>(i), stored, context) || !stored) {
            APP_WARN("appwarn CObjectDetectSnap::fillSnapEncodeInfo getFrameInfo[%d] failed\n",
                     static_cast<int>(i));
            continue;
        }
        const unsigned index = static_cast<unsigned>(i);
        switch (eventClassOf(*stored)) {
            case objectEventHumanTrait:
                fillHumanTraitSnapEncodeInfo(task, index, *stored, encodeInfo);
                break;
            case objectEventJunctionNonMotor:
            case objectEventNonMotor:
                fillNonMotorSnapEncodeInfo(task, index, *stored, encodeInfo);
                break;
            case objectEventJunctionVehicle:
                fillTrafficSnapEncodeInfo(task, index, *stored, encodeInfo);
                break;
            default:
                APP_WARN("appwarn wrong event: %s\n",
                         jsonText(jsonMember(*stored, "Code")).c_str());
                break;
        }
    }
    task->getContainerValue("SnapEncodeInfo") = encodeInfo;
    return true;
}

void CObjectDetectSnap::fillHumanTraitSnapEncodeInfo(const SnapTaskPtr& task, unsigned index,
                                                     const Json::Value& event, Json::Value& list) {
    const int channel = task->getSnapContext().channel;
    const Json::Value& data = jsonMember(event, "Data");
    const Json::Value& objects = jsonMember(data, "Objects");
    const Json::Value& utc = jsonMember(data, "UTC");
    APP_INFO("appinfo itemUTC:%s\n", jsonCompact(utc).c_str());
    const Json::Value& first = jsonElement(objects, 0);
    Json::Value scene = pictureOf(channel, first, index, jsonMember(first, "FrameSequence"), 0);
    scene["Source"] = jsonMember(first, "Source");
    const Json::Value sceneSequence = scene["Sequence"];
    list.append(scene);
    if (!objects.isArray()) return;
    const bool customize = customCutout(task);
    for (Json::ArrayIndex k = 0; k < objects.size(); ++k) {
        const Json::Value& object = objects[k];
        Json::Value p = pictureOf(channel, object, index, sceneSequence, static_cast<int>(k + 1));
        p["Source"] = jsonMember(object, "Source");
        setCutoutType(p, jsonText(jsonMember(object, "ObjectType")), customize);
        list.append(p);
    }
    for (const Json::Value& object : objects)
        if (jsonText(jsonMember(object, "ObjectType")) == "Human" && !utc.isNull()) {
            APP_INFO("appinfo append Human flow stat\n");
            appendFlowStat(task, utc, CTrafficFlowStat::flowPerson);
        }
}

void CObjectDetectSnap::fillNonMotorSnapEncodeInfo(const SnapTaskPtr& task, unsigned index,
                                                   const Json::Value& event, Json::Value& list) {
    const int channel = task->getSnapContext().channel;
    const Json::Value& data = jsonMember(event, "Data");
    const Json::Value& nonMotor = jsonElement(jsonMember(data, "NonMotor"), 0);
    const Json::Value& utc = jsonMember(data, "UTC");
    APP_INFO("appinfo itemUTC:%s\n", jsonCompact(utc).c_str());
    const std::string type = jsonText(jsonMember(nonMotor, "ObjectType"));
    if (!utc.isNull() && type == "NonMotor") {
        APP_INFO("appinfo append NonMotor flow stat\n");
        appendFlowStat(task, utc, CTrafficFlowStat::flowNonMotor);
    }
    const Json::Value& sequence = jsonMember(nonMotor, "FrameSequence");
    list.append(pictureOf(channel, nonMotor, index, sequence, 0));
    Json::Value cutout = pictureOf(channel, nonMotor, index, sequence, 1);
    setCutoutType(cutout, type, customCutout(task));
    list.append(cutout);
    if (!jsonHas(nonMotor, "Plate") ||
        !boolOr(jsonMember(task->getContainerValue("FaceAndBody"), "nonMotorPlate"), false))
        return;
    const Json::Value& plate = nonMotor["Plate"];
    Json::Value p = pictureOf(channel, nonMotor, index, sequence, 2);
    p["ObjectId"] = jsonMember(plate, "ObjectID");
    p["Rect"] = jsonMember(plate, "BoundingBox");
    p["ObjectType"] =
        jsonHas(plate, "ObjectType") ? getVideoEncPartObjectType(jsonText(plate["ObjectType"])) : 5;
    if (validRect(p["Rect"])) {
        APP_WARN("valid plate region\n");
        list.append(p);
    }
}

bool CObjectDetectSnap::vehicleBodyEnabled(int channel) {
    auto* snapshot = static_cast<NorShareCfgBaseSignal*>(getNorShareCfgInterface(
        "ObjectDetectSnapshot", norShareCfgSignalId, static_cast<unsigned>(channel)));
    if (snapshot == nullptr) {
        APP_ERROR("get ObjectDetectSnapShot failed\n");
        return false;
    }
    std::shared_ptr<Json::Value> doc = snapshot->getSharedConfig();
    return snapsVehicleBody(doc ? *doc : Json::Value::nullSingleton(), channel);
}

bool CObjectDetectSnap::snapsVehicleBody(const Json::Value& snapshotConfig, int channel) {
    const Json::Value& types = jsonMember(
        jsonElement(snapshotConfig, static_cast<Json::ArrayIndex>(channel)), "SnapTypeEnable");
    if (!types.isArray()) return false;
    for (const Json::Value& t : types)
        if (t.isString() && t.asString() == "VehicleBody") return true;
    return false;
}

void CObjectDetectSnap::fillTrafficSnapEncodeInfo(const SnapTaskPtr& task, unsigned index,
                                                  const Json::Value& event, Json::Value& list) {
    const int channel = task->getSnapContext().channel;
    const Json::Value& data = jsonMember(event, "Data");
    const Json::Value& plate = jsonMember(data, "Object");
    const Json::Value& utc = jsonMember(data, "UTC");
    APP_INFO("appinfo itemUTC:%s\n", jsonCompact(utc).c_str());
    if (!utc.isNull()) {
        APP_INFO("append vehicle flow stat\n");
        appendFlowStat(task, utc, CTrafficFlowStat::flowVehicle);
    }
    const Json::Value& sequence = jsonMember(plate, "FrameSequence");
    list.append(pictureOf(channel, plate, index, sequence, 0));
    Json::Value p = pictureOf(channel, plate, index, sequence, 1);
    p["ObjectType"] = getVideoEncPartObjectType(jsonText(jsonMember(plate, "ObjectType")));
    if (validRect(p["Rect"])) {
        APP_DEBUG("appdebug3 small plate pic\n");
        list.append(p);
    } else {
        APP_ERROR("plate boundingBox is inValid!\n");
    }
    if (!jsonHas(data, "Vehicle") || !vehicleBodyEnabled(channel)) return;
    const Json::Value& vehicle = data["Vehicle"];
    Json::Value body = pictureOf(channel, vehicle, index, sequence, 2);
    body["ObjectType"] = getVideoEncPartObjectType(jsonText(jsonMember(vehicle, "ObjectType")));
    body["HeightTimes"] = 1.0;
    if (validRect(body["Rect"])) {
        APP_DEBUG("appdebug3 small picture vehicle body region valid\n");
        list.append(body);
    } else {
        APP_ERROR("body boundingBox is inValid!\n");
    }
}

}  // namespace Intelli
}  // namespace Zorvan
