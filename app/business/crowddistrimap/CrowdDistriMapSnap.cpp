#include "app/business/crowddistrimap/CrowdDistriMapSnap.h"

#include <map>
#include <vector>

#include "app/analyser/FrameworkLog.h"
#include "app/analyser/IntelliSnap.h"
#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

namespace {

// Members the event-out part of a picture leaves out, by event code.
const std::map<std::string, std::vector<const char*>>& eventOutTrims() {
    static const std::map<std::string, std::vector<const char*>> table = {
        {"CrowdDetection", {"RuleId", "CfgRuleId", "RuleID", "Source"}},
        {"CrowdPostureDetection", {"RuleId", "CfgRuleId", "RuleID", "Source"}}};
    return table;
}

// Removes from the event-out data the members the table lists for the code.
void trimEventOutData(const std::string& code, Json::Value& data) {
    auto trim = eventOutTrims().find(code);
    if (trim != eventOutTrims().end())
        for (const char* member : trim->second) data.removeMember(member);
}

}  // namespace

CCrowdDistriMapSnapRule::CCrowdDistriMapSnapRule(const std::string& name)
    : CParkingSpaceSnapRule(name) {}

// A crowd event names its group size and its code in its data.
bool CCrowdDistriMapSnapRule::initTask(const SnapTaskPtr& task, const Json::Value& event) {
    initTaskInfo(task, event);
    APP_DEBUG(
        "appdebug3 init task: groupId[%u], handler[%u], PlateMatch[%d], ReportMode[%s], "
        "outTime[%u]\n",
        jsonUInt(task->taskInfoAt("GroupID")), task->getHandler(),
        static_cast<int>(jsonBool(task->taskInfoAt("PlateMatch"))),
        jsonText(task->taskInfoAt("ReportMode")).c_str(), m_snapTimeOut);
    return true;
}

int CCrowdDistriMapSnapRule::fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                                          Json::Value& taskInfo) {
    const int r = CParkingSpaceSnapRule::fillTaskInfo(task, event, taskInfo);
    taskInfo.removeMember("extraInfo");
    // The group is the crowd event's frame, as a number even when the event lacks it.
    taskInfo["GroupID"] = jsonUInt(jsonMember(jsonMember(event, "Data"), "FrameSequence"));
    return r;
}

bool CCrowdDistriMapSnapRule::fillSnapEncodeInfo(const SnapTaskPtr& task, const Json::Value& event,
                                                 Json::Value& encodeInfo) {
    const bool r = CParkingSpaceSnapRule::fillSnapEncodeInfo(task, event, encodeInfo);
    const Json::Value& snapshot = jsonMember(jsonMember(event, "Paramter"), "SnapshotEnable");
    if (snapshot.isBool() && !snapshot.asBool()) return r;  // nothing filled
    const unsigned sequence = jsonUInt(jsonMember(jsonMember(event, "Data"), "FrameSequence"));
    encodeInfo[0]["Sequence"] = sequence;
    encodeInfo[0]["UniqueSequence"] = sequence;
    return r;
}

void CCrowdDistriMapSnapRule::fillNormalInfo(const SnapTaskPtr& task, Json::Value& normalInfo) {
    fillCrowdNormalEntry(task, normalInfo);
}

bool CCrowdDistriMapSnapRule::fillCrowdNormalEntry(const SnapTaskPtr& task,
                                                   Json::Value& normalInfo) {
    std::shared_ptr<Json::Value> frame;
    SnapContext context;
    if (!task->getFrameInfo(0, frame, context) || !frame) return false;
    const Json::Value& data = jsonMember(*frame, "Data");
    Json::Value& entry = normalInfo[0];
    entry["Channel"] = context.channel;
    entry["Flag"] = 0;
    entry["Sequence"] = jsonUInt(jsonMember(data, "FrameSequence"));
    const Json::Value& source = jsonMember(data, "Source");
    entry["Source"] = source.isUInt64() ? source.asUInt64() : Json::UInt64(0);
    entry["UniqueSequence"] = entry["Sequence"];
    entry["Type"] = "SceneImage";
    getOSDInfo(task, *frame, entry);
    const bool reviewOnly = jsonBool(jsonMember(data, "EventOnlyForReview"));
    if (reviewOnly) APP_DEBUG("appdebug3 EventOnlyForReview is true, not save to local\n");
    entry["Storage"]["PositionMark"] = reviewOnly ? 4 : 7;

    Json::Value& out = entry["Event"]["Events"][0];
    out["Action"] = "Start";
    out["Code"] = jsonMember(*frame, "Code");
    out["Data"] = data;
    out["Data"]["EventID"] = jsonUInt(jsonMember(data, "FrameSequence"));
    out["Data"]["GroupID"] = jsonUInt(jsonMember(data, "FrameSequence"));
    out["Index"] = static_cast<unsigned>(context.channel);
    trimEventOutData(jsonText(jsonMember(*frame, "Code")), out["Data"]);
    APP_DEBUG("appdebug3 task handler %u\n", task->getHandler());
    out["Data"]["CountInGroup"] = 1;
    out["Data"]["IndexInGroup"] = 1;
    return true;
}

bool CCrowdDistriMapSnapRule::fillMailInfo(const SnapTaskPtr& task, const Json::Value& event,
                                           Json::Value& mailInfo) {
    if (!CParkingSpaceSnapRule::fillMailInfo(task, event, mailInfo)) return false;
    mailInfo["CountInGroup"] = jsonMember(jsonMember(event, "Data"), "CountInGroup");
    mailInfo["MailTimeout"] = 10;
    return true;
}

void CCrowdDistriMapSnapRule::fillAlarm(const SnapTaskPtr& task, Json::Value& alarms) {
    const size_t frames = task->getFrameCount();
    APP_DEBUG("appdebug2 CCrowdDistriMapSnapRule::fillAlarm frameCount : %d\n",
              static_cast<int>(frames));
    for (size_t i = 0; i < frames; ++i) {
        std::shared_ptr<Json::Value> frame;
        SnapContext context;
        if (!task->getFrameInfo(static_cast<unsigned>(i), frame, context) || !frame) {
            APP_ERROR("event is null \n");
            continue;
        }
        Json::Value event = *frame;
        const Json::Value& data = jsonMember(event, "Data");
        if (jsonBool(jsonMember(data, "EventOnlyForReview"))) {
            APP_DEBUG(
                "appdebug3 CCrowdDistriMapSnapRule::fillAlarm EventOnlyForReview code(%s) "
                "rects(%d) regions(%s)\n",
                jsonText(jsonMember(event, "Code")).c_str(),
                static_cast<int>(jsonMember(data, "ObjectRects").size()),
                jsonStyled(jsonMember(data, "RegionList")).c_str());
            continue;
        }
        APP_DEBUG("appdebug3 CCrowdDistriMapSnapRule::fillAlarm event(%s) eventIndex(%d)\n",
                  jsonText(jsonMember(event, "Code")).c_str(), static_cast<int>(i));
        if (event["Data"].isObject()) event["Data"].removeMember("ObjectRects");
        alarms.append(event);
    }
}

}  // namespace Intelli
}  // namespace Zorvan
