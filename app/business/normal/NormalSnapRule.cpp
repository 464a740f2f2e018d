#include "app/business/normal/NormalSnapRule.h"

#include "app/analyser/FrameworkLog.h"
#include "app/analyser/WarnEventNotifier.h"
#include "app/config/JsonAccess.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/IntelliScene.h"

namespace Zorvan {
namespace Intelli {

namespace {

enum { llmStateJudged = 2, positionMarkScene = 7, mailTimeoutSeconds = 15 };

Json::UInt64 uint64Of(const Json::Value& v) {
    return v.isUInt64() ? v.asUInt64() : 0;
}

}  // namespace

CNormalSnapRule::CNormalSnapRule(const std::string& name) : INormalSnapRule(name) {}

bool CNormalSnapRule::initTask(const SnapTaskPtr& task, const Json::Value& event) {
    initTaskInfo(task, event);
    const Json::Value& reportMode = task->taskInfoAt("ReportMode");
    if (reportMode.isString())
        APP_DEBUG(
            "appdebug3 init task: groupId[%u], handler[%u], PlateMatch[%d], ReportMode[%s], "
            "outTime[%u]\n",
            jsonUInt(task->taskInfoAt("GroupID")), task->getHandler(),
            jsonInt(task->taskInfoAt("PlateMatch")), reportMode.asCString(), m_snapTimeOut);
    return true;
}

int CNormalSnapRule::fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                                  Json::Value& taskInfo) {
    const int channel = task->getSnapContext().channel;
    const Json::Value& data = jsonMember(event, "Data");
    const Json::Value& state = jsonMember(jsonMember(data, "LLM"), "State");
    if (state.isIntegral() && jsonInt64(state) == llmStateJudged) {
        const Json::Value& ruleId = jsonMember(data, "RuleId");
        if (ruleId.isIntegral() && jsonInt64(ruleId) != 0) {
            const IIntelliRule* rule = nullptr;
            // Rule numbers are 16-bit: a larger or negative id names no rule, it must not wrap
            // onto one.
            const int64_t id = jsonInt64(ruleId);
            auto* scene = static_cast<IConfigData*>(m_sceneData);
            if (scene != nullptr && id > 0 && id <= 0xFFFF) {
                auto found = scene->m_rules.find(static_cast<uint16_t>(id));
                if (found != scene->m_rules.end()) rule = found->second;
            }
            if (rule != nullptr) {
                CWarnEventNotifier::instance()->notifyEvents(channel, event, rule->getConfig());
            } else {
                APP_WARN("rule is null!\n");
                CWarnEventNotifier::instance()->notifyEvents(channel, event, Json::Value());
            }
        }
        CWarnEventNotifier::instance()->delWarn(event);
    }
    fillPreciseTaskInfo(task, event, taskInfo);
    return 1;
}

void CNormalSnapRule::fillPreciseTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                                          Json::Value& taskInfo) {
    const Json::Value& data = jsonMember(event, "Data");
    taskInfo["SnapMode"] = "Precise";
    taskInfo["PlatformMode"] = 2;
    taskInfo["TimeOut"] = m_snapTimeOut;
    taskInfo["CountInGroup"] = 1;
    taskInfo["IndexInGroup"] = 1;
    taskInfo["GroupID"] = jsonUInt(jsonMember(data, "FrameSequence"));
    int index = 0;
    task->addFrame(std::make_shared<Json::Value>(event), task->getSnapContext(), index);
}

bool CNormalSnapRule::fillSnapEncodeInfo(const SnapTaskPtr& task, const Json::Value& event,
                                         Json::Value& encodeInfo) {
    const Json::Value& mask = jsonMember(event, "CtrlMask");
    if (mask.isIntegral() && jsonInt64(mask) == 0) return true;
    const Json::Value& snapshot = jsonMember(jsonMember(event, "Paramter"), "SnapshotEnable");
    if (jsonHas(event, "Paramter") && snapshot.isBool() && !snapshot.asBool()) {
        APP_WARN("not enable snapshot\n");
        return true;
    }
    const Json::Value& data = jsonMember(event, "Data");
    Json::Value& e = encodeInfo[0];
    e["Channel"] = task->getSnapContext().channel;
    e["Sequence"] = jsonUInt(jsonMember(data, "FrameSequence"));
    e["Source"] = uint64Of(jsonMember(data, "Source"));
    e["UniqueSequence"] = jsonUInt(jsonMember(data, "FrameSequence"));
    e["ObjectId"] = 0;
    e["Flag"] = 0;
    e["Rect"] = Json::Value();
    e["EncodePart"] = 0;
    return true;
}

void CNormalSnapRule::fillNormalInfo(const SnapTaskPtr& task, Json::Value& normalInfo) {
    fillNormalEntry(task, normalInfo);
}

bool CNormalSnapRule::fillNormalEntry(const SnapTaskPtr& task, Json::Value& normalInfo) {
    std::shared_ptr<Json::Value> frame;
    SnapContext context;
    if (!task->getFrameInfo(0, frame, context) || !frame) return false;
    const Json::Value& data = jsonMember(*frame, "Data");
    Json::Value& entry = normalInfo[0];
    entry["Channel"] = context.channel;
    entry["Flag"] = 0;
    entry["Sequence"] = jsonUInt(jsonMember(data, "FrameSequence"));
    entry["Source"] = uint64Of(jsonMember(data, "Source"));
    entry["UniqueSequence"] = entry["Sequence"];
    entry["Type"] = "SceneImage";
    entry["ModifyInEventPathByType"] = ".Events.[0].Data.SceneImage";
    getOSDInfo(task, *frame, entry);
    entry["Storage"]["PositionMark"] = static_cast<unsigned>(positionMarkScene);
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

void CNormalSnapRule::fillEventOutInfo(const SnapTaskPtr& task, Json::Value& entry) {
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

void CNormalSnapRule::fillCombineInfo(const SnapTaskPtr&, Json::Value&) {}

bool CNormalSnapRule::fillMailInfo(const SnapTaskPtr&, const Json::Value& event,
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
