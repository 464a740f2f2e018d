#include "app/business/parkingSpace/ParkingSpaceSnapRule.h"

#include "app/analyser/FrameworkLog.h"
#include "app/analyser/IntelliSnap.h"
#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

CParkingSpaceSnapRule::CParkingSpaceSnapRule(const std::string& name) : INormalSnapRule(name) {}

bool CParkingSpaceSnapRule::initTask(const SnapTaskPtr& task, const Json::Value& event) {
    const Json::Value& data = jsonMember(event, "Data");
    task->taskInfoAt("GroupID") = jsonUInt(jsonMember(data, "FrameSequence"));
    task->taskInfoAt("CountInGroup") = 1;
    task->taskInfoAt("Code") = jsonMember(event, "Code");
    task->taskInfoAt("RuleType") = jsonMember(data, "RuleType");
    task->taskInfoAt("RuleID") = jsonUInt(jsonMember(data, "RuleID"));
    task->taskInfoAt("Class") = jsonMember(data, "Class");
    task->setTimeOut(m_snapTimeOut);
    APP_DEBUG(
        "appdebug3 init task: groupId[%u], handler[%u], PlateMatch[%d], ReportMode[%s], "
        "outTime[%u]\n",
        jsonUInt(task->taskInfoAt("GroupID")), task->getHandler(),
        static_cast<int>(jsonBool(task->taskInfoAt("PlateMatch"))),
        jsonText(task->taskInfoAt("ReportMode")).c_str(), m_snapTimeOut);
    return true;
}

int CParkingSpaceSnapRule::fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                                        Json::Value& taskInfo) {
    const Json::Value& data = jsonMember(event, "Data");
    taskInfo["SnapMode"] = "Precise";
    taskInfo["PlatformMode"] = 2;
    taskInfo["TimeOut"] = m_snapTimeOut;
    taskInfo["CountInGroup"] = 1;
    taskInfo["IndexInGroup"] = 1;
    taskInfo["GroupID"] = jsonMember(data, "FrameSequence");
    taskInfo["extraInfo"]["enable"] = true;
    int index = 0;
    task->addFrame(std::make_shared<Json::Value>(event), task->getSnapContext(), index);
    return 1;
}

bool CParkingSpaceSnapRule::fillSnapEncodeInfo(const SnapTaskPtr& task, const Json::Value& event,
                                               Json::Value& encodeInfo) {
    const Json::Value& snapshot = jsonMember(jsonMember(event, "Paramter"), "SnapshotEnable");
    if (snapshot.isBool() && !snapshot.asBool()) {
        APP_WARN("not enable snapshot\n");
        return true;
    }
    const Json::Value& data = jsonMember(event, "Data");
    Json::Value& e = encodeInfo[0];
    e["Channel"] = task->getSnapContext().channel;
    e["Sequence"] = jsonMember(data, "FrameSequence");
    const Json::Value& source = jsonMember(data, "Source");
    e["Source"] = source.isUInt64() ? source.asUInt64() : Json::UInt64(0);
    e["UniqueSequence"] = jsonMember(data, "FrameSequence");
    e["ObjectId"] = 0;
    e["Flag"] = 0;
    e["Rect"] = Json::Value(Json::arrayValue);
    e["EncodePart"] = 0;
    return true;
}

void CParkingSpaceSnapRule::fillNormalInfo(const SnapTaskPtr& task, Json::Value& normalInfo) {
    fillNormalEntry(task, normalInfo);
}

bool CParkingSpaceSnapRule::fillNormalEntry(const SnapTaskPtr& task, Json::Value& normalInfo) {
    std::shared_ptr<Json::Value> frame;
    SnapContext context;
    if (!task->getFrameInfo(0, frame, context) || !frame) return false;
    const Json::Value& data = jsonMember(*frame, "Data");
    Json::Value& entry = normalInfo[0];
    entry["Channel"] = context.channel;
    entry["Flag"] = 0;
    entry["Sequence"] = jsonMember(data, "FrameSequence");
    entry["Source"] = jsonMember(data, "Source");
    entry["UniqueSequence"] = entry["Sequence"];
    entry["Type"] = "SceneImage";
    getOSDInfo(task, *frame, entry);
    entry["Storage"]["PositionMark"] = 7;

    Json::Value& out = entry["Event"]["Events"][0];
    out["Action"] = "Pulse";
    out["Code"] = jsonMember(*frame, "Code");
    out["Data"] = data;
    out["Data"]["GroupID"] = jsonMember(data, "FrameSequence");
    // The picture's object is the frame's: made when the event names none. Members of another
    // type are left as they are.
    const Json::Value& objects = jsonMember(data, "Objects");
    const Json::Value& first = jsonElement(objects, 0);
    if ((objects.isNull() || objects.isArray()) && (first.isNull() || first.isObject())) {
        out["Data"]["Objects"][0]["ObjectID"] = jsonMember(data, "FrameSequence");
        out["Data"]["Objects"][0]["RelativeID"] = jsonMember(data, "FrameSequence");
    }
    out["Index"] = context.channel;
    APP_DEBUG("appdebug3 srcinfo:%s\n", jsonStyled(*frame).c_str());
    APP_DEBUG("appdebug3 task handler %u\n", task->getHandler());
    out["Data"]["CountInGroup"] = 1;
    out["Data"]["IndexInGroup"] = 1;
    out["Data"].removeMember("Object");
    return true;
}

bool CParkingSpaceSnapRule::fillMailInfo(const SnapTaskPtr&, const Json::Value& event,
                                         Json::Value& mailInfo) {
    const Json::Value& params = jsonMember(event, "Paramter");
    const Json::Value& mail = jsonMember(params, "MailEnable");
    if (!params.isObject() || !mail.isBool()) {
        APP_WARN("event have no mail info\n");
        return false;
    }
    mailInfo["Index"] = jsonMember(event, "Index");
    mailInfo["Event"] = jsonMember(event, "Code");
    mailInfo["GroupID"] = jsonMember(jsonMember(event, "Data"), "GroupID");
    mailInfo["CountInGroup"] = 1;
    mailInfo["MailTimeout"] = 15;
    mailInfo["MailEnable"] = mail.asBool();
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
