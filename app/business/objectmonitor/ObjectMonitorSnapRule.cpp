/*
 * Turns an object-monitor event into one scene picture by overriding single steps of the normal
 * snapshot rule. The event's frame number selects the picture to encode, and the picture entry is
 * the base rule's, trimmed and, if the scene's configuration says so, extended with object boxes.
 * The boxes come from the frame event kept in the task, and the switch from the scene set as
 * callback data.
 */
#include "app/business/objectmonitor/ObjectMonitorSnapRule.h"

#include "app/analyser/FrameworkLog.h"
#include "app/config/JsonAccess.h"
#include "app/framework/IntelliScene.h"

namespace Zorvan {
namespace Intelli {

CObjectMonitorSnapRule::CObjectMonitorSnapRule(const std::string& name) : CNormalSnapRule(name) {}

bool CObjectMonitorSnapRule::initTask(const SnapTaskPtr& task, const Json::Value& event) {
    initTaskInfo(task, event);
    APP_DEBUG("appdebug3 init task: groupId[%u], handler[%u], outTime[%u]\n",
              jsonUInt(task->taskInfoAt("GroupID")), task->getHandler(), m_snapTimeOut);
    return true;
}

int CObjectMonitorSnapRule::fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                                         Json::Value& taskInfo) {
    fillPreciseTaskInfo(task, event, taskInfo);
    return 1;
}

// Only the bool false disables the snapshot. A missing member, the string "false" or a "Paramter"
// that is no object all leave it enabled.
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
    // Still a success: returning true keeps the encode information as it was passed in, without a
    // "Sequence", and lets the other steps go on.
    if (!isSnapshotEnabled(event)) return true;
    const Json::Value& data = jsonMember(event, "Data");
    Json::Value& e = encodeInfo[0];
    e["Channel"] = task->getSnapContext().channel;
    // Both sequence fields carry the event's frame number, 55 for an event with "FrameSequence"
    // 55.
    e["Sequence"] = jsonUInt(jsonMember(data, "FrameSequence"));
    e["UniqueSequence"] = jsonUInt(jsonMember(data, "FrameSequence"));
    e["ObjectId"] = 0;
    e["Flag"] = 0;
    e["Rect"] = Json::Value();
    e["EncodePart"] = 0;
    return true;
}

bool CObjectMonitorSnapRule::fillNormalEntry(const SnapTaskPtr& task, Json::Value& normalInfo) {
    if (!CNormalSnapRule::fillNormalEntry(task, normalInfo)) return false;
    // This line's scene picture names no source, in its encode information neither.
    normalInfo[0].removeMember("Source");
    std::shared_ptr<Json::Value> frame;
    SnapContext context;
    // The base entry is already complete here, so a task without a frame only goes without boxes
    // and does not fail the step.
    if (!task->getFrameInfo(0, frame, context) || !frame) return true;

    // m_sceneData is an untyped pointer, so whoever sets it must convert the scene to IConfigData*
    // first; a pointer to another base or to the scene class itself need not have the same
    // address.
    const auto* scene = static_cast<const IConfigData*>(m_sceneData);
    // Held in a local because drawBoxes below refers into it.
    const Json::Value sceneConfig =
        scene != nullptr ? scene->m_businessConfig.getSceneConfig() : Json::Value();
    const Json::Value& drawBoxes = jsonMember(
        jsonMember(jsonMember(jsonMember(sceneConfig, "Scene"), "Detail"), "SnapOverlayObjRect"),
        "SnapObjectMonitorEnable");
    if (!drawBoxes.isBool() || !drawBoxes.asBool()) return true;
    const Json::Value& data = jsonMember(*frame, "Data");
    Json::Value& entry = normalInfo[0];
    const Json::Value& objects = jsonMember(data, "Objects");
    // A non-empty "Objects" list wins over the single "Object"; an empty or missing list falls
    // back to it. Objects without a box are skipped, so three objects of which the second has none
    // give two boxes in their original order.
    if (objects.isArray() && !objects.empty()) {
        for (const Json::Value& object : objects)
            if (jsonHas(object, "BoundingBox")) entry["DetectionBox"].append(object["BoundingBox"]);
    } else {
        const Json::Value& object = jsonMember(data, "Object");
        if (jsonHas(object, "BoundingBox")) entry["DetectionBox"].append(object["BoundingBox"]);
    }
    return true;
}

void CObjectMonitorSnapRule::fillAlarm(const SnapTaskPtr&, Json::Value&) {}

}  // namespace Intelli
}  // namespace Zorvan
