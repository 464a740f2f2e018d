#include "app/business/objectmonitor/ObjectMonitorSnapRule.h"

#include "app/config/JsonAccess.h"
#include "app/framework/FrameworkLog.h"
#include "app/framework/IntelliScene.h"

namespace Zorvan {
namespace Intelli {

namespace {

enum { positionMarkScene = 7, mailTimeoutSeconds = 15 };

}  // namespace

CObjectMonitorSnapRule::CObjectMonitorSnapRule(const std::string& name) : INormalSnapRule(name) {}

void CObjectMonitorSnapRule::fillTaskHeader(const SnapTaskPtr& task, const Json::Value& event) {
    const Json::Value& data = jsonMember(event, "Data");
    task->taskInfoAt("GroupID") = jsonUInt(jsonMember(data, "FrameSequence"));
    task->taskInfoAt("CountInGroup") = jsonUInt(jsonMember(data, "CountInGroup"));
    task->taskInfoAt("Code") = jsonText(jsonMember(data, "Code"));
    task->taskInfoAt("RuleType") = jsonText(jsonMember(data, "RuleType"));
    task->taskInfoAt("RuleID") = jsonUInt(jsonMember(data, "RuleID"));
    task->taskInfoAt("Class") = jsonText(jsonMember(data, "Class"));
    task->setTimeOut(m_snapTimeOut);
}

bool CObjectMonitorSnapRule::initTask(const SnapTaskPtr& task, const Json::Value& event) {
    fillTaskHeader(task, event);
    APP_DEBUG("appdebug3 init task: groupId[%u], handler[%u], outTime[%u]\n",
              jsonUInt(task->taskInfoAt("GroupID")), task->getHandler(), m_snapTimeOut);
    return true;
}

int CObjectMonitorSnapRule::fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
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

bool CObjectMonitorSnapRule::isSnapshotEnabled(const Json::Value& event) {
    const Json::Value& snapshot = jsonMember(jsonMember(event, "Paramter"), "SnapshotEnable");
    if (snapshot.isBool() && !snapshot.asBool()) {
        APP_WARN("not enable snapshot\n");
        return false;
    }
    return true;
}

bool CObjectMonitorSnapRule::fillSnapEncodeInfo(const SnapTaskPtr& task, const Json::Value& event,
                                                Json::Value& encodeInfo) {
    if (!isSnapshotEnabled(event)) return true;
    const Json::Value& data = jsonMember(event, "Data");
    Json::Value& e = encodeInfo[0];
    e["Channel"] = task->getSnapContext().channel;
    e["Sequence"] = jsonUInt(jsonMember(data, "FrameSequence"));
    e["UniqueSequence"] = jsonUInt(jsonMember(data, "FrameSequence"));
    e["ObjectId"] = 0;
    e["Flag"] = 0;
    e["Rect"] = Json::Value();
    e["EncodePart"] = 0;
    return true;
}

void CObjectMonitorSnapRule::fillNormalInfo(const SnapTaskPtr& task, Json::Value& normalInfo) {
    fillNormalEntry(task, normalInfo);
}

bool CObjectMonitorSnapRule::fillNormalEntry(const SnapTaskPtr& task, Json::Value& normalInfo) {
    std::shared_ptr<Json::Value> frame;
    SnapContext context;
    if (!task->getFrameInfo(0, frame, context) || !frame) return false;
    const Json::Value& data = jsonMember(*frame, "Data");
    Json::Value& entry = normalInfo[0];
    entry["Channel"] = context.channel;
    entry["Flag"] = 0;
    entry["Sequence"] = jsonUInt(jsonMember(data, "FrameSequence"));
    entry["UniqueSequence"] = entry["Sequence"];
    entry["Type"] = "SceneImage";
    entry["ModifyInEventPathByType"] = ".Events.[0].Data.SceneImage";
    getOSDInfo(task, *frame, entry);
    entry["Storage"]["PositionMark"] = static_cast<unsigned>(positionMarkScene);

    const auto* scene = static_cast<const IConfigData*>(m_sceneData);
    const Json::Value sceneConfig =
        scene != nullptr ? scene->m_businessConfig.getSceneConfig() : Json::Value();
    const Json::Value& drawBoxes = jsonMember(
        jsonMember(jsonMember(jsonMember(sceneConfig, "Scene"), "Detail"), "SnapOverlayObjRect"),
        "SnapObjectMonitorEnable");
    if (drawBoxes.isBool() && drawBoxes.asBool()) {
        const Json::Value& objects = jsonMember(data, "Objects");
        if (objects.isArray() && !objects.empty()) {
            for (const Json::Value& object : objects)
                if (jsonHas(object, "BoundingBox"))
                    entry["DetectionBox"].append(object["BoundingBox"]);
        } else {
            const Json::Value& object = jsonMember(data, "Object");
            if (jsonHas(object, "BoundingBox")) entry["DetectionBox"].append(object["BoundingBox"]);
        }
    }

    fillEventOutInfo(task, entry);
    Json::Value* outData = jsonMakeMember(entry["Event"]["Events"][0], "Data");
    if (outData != nullptr && outData->isObject()) {
        (*outData)["CountInGroup"] = 1;
        (*outData)["IndexInGroup"] = 1;
        outData->removeMember("Attribute");
        if (outData->isMember("Object") && (*outData)["Object"].isObject())
            (*outData)["Object"].removeMember("FrameSequence");
    }
    return true;
}

void CObjectMonitorSnapRule::fillEventOutInfo(const SnapTaskPtr& task, Json::Value& entry) {
    for (unsigned i = 0; i < task->getFrameCount(); ++i) {
        std::shared_ptr<Json::Value> frame;
        SnapContext context;
        if (!task->getFrameInfo(i, frame, context) || !frame) continue;
        Json::Value& out = entry["Event"]["Events"][0];
        out["Image"] = Json::Value();
        out["Action"] = "Start";
        out["Code"] = jsonMember(*frame, "Code");
        out["Data"] = jsonMember(*frame, "Data");
        if (out["Data"].isObject()) {
            Json::UInt sequence = jsonUInt(jsonMember(out["Data"], "FrameSequence"));
            out["Data"]["EventID"] = sequence;
            out["Data"]["GroupID"] = sequence;
        }
        out["Index"] = context.channel;
        break;
    }
    APP_DEBUG("appdebug3 task handler %u\n", task->getHandler());
}

void CObjectMonitorSnapRule::fillCombineInfo(const SnapTaskPtr&, Json::Value&) {}

void CObjectMonitorSnapRule::fillAlarm(const SnapTaskPtr&, Json::Value&) {}

bool CObjectMonitorSnapRule::fillMailInfo(const SnapTaskPtr&, const Json::Value& event,
                                          Json::Value& mailInfo) {
    const Json::Value& parameter = jsonMember(event, "Paramter");
    const Json::Value& enable = jsonMember(parameter, "MailEnable");
    if (!parameter.isObject() || !enable.isBool()) {
        APP_WARN("event have no mail info\n");
        return false;
    }
    const Json::Value& data = jsonMember(event, "Data");
    mailInfo["Index"] = jsonMember(event, "Index");
    mailInfo["Event"] = jsonMember(event, "Code");
    mailInfo["GroupID"] = jsonMember(data, "GroupID");
    mailInfo["CountInGroup"] = jsonMember(data, "CountInGroup");
    mailInfo["MailTimeout"] = static_cast<int>(mailTimeoutSeconds);
    mailInfo["MailEnable"] = enable.asBool();
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
