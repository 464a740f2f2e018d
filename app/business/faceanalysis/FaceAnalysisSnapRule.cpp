#include "app/business/faceanalysis/FaceAnalysisSnapRule.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/analyser/FrameworkLog.h"
#include "app/analyser/SnapServiceResponder.h"
#include "app/anls/FeatureAnalyse.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/face/FaceTimeSection.h"
#include "app/business/facelibrary/FacePasserbyHelper.h"
#include "app/business/facelibrary/FeatureChannels.h"
#include "app/business/facelibrary/ObjectAnalysisEventHandler.h"
#include "app/business/facelibrary/ObjectCompareServerJson.h"
#include "app/business/flowstat/FaceFlowStat.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

namespace {

int64_t localNow() {
    return static_cast<int64_t>(std::time(nullptr));
}

// The holder of a task's passer-by maps in its object container.
const char* const kPasserbyMaps = "PasserbyMaps";

}  // namespace

CFaceAnalysisSnapRule::CFaceAnalysisSnapRule(const std::string& name,
                                             const FaceAnalysisSnapDeps& deps)
    : CFaceDetectionSnapRule(name, "FaceAnalysis", "FaceRecognition"),
      m_deps(deps),
      m_globalScene(true) {
    m_integerQuality = true;
    if (!m_deps.library) m_deps.library = [] { return CObjectCompareServerJson::instance(); };
    if (!m_deps.passerby)
        m_deps.passerby = [](uint32_t channel) { return CFacePasserbyHelper::instance(channel); };
    if (!m_deps.alarms) m_deps.alarms = [] { return CObjectAnalysisEventHandler::instance(); };
    if (!m_deps.analyser) m_deps.analyser = [] { return CFeatureAnalyser::instance(); };
    if (!m_deps.now) m_deps.now = localNow;
    if (m_deps.flowStat != nullptr) m_faceFlowStat = m_deps.flowStat;

    std::memset(m_caps, 0, sizeof m_caps);
    static_assert(sizeof(FeatureCaps) == sizeof(m_caps), "capability record");
    CFeatureAnalyser* analyser = m_deps.analyser();
    FeatureCaps caps{};
    if (analyser == nullptr || !analyser->getCaps(&caps))
        APP_ERROR("pAnalyser getCaps failed!\n");
    else
        std::memcpy(m_caps, &caps, sizeof m_caps);
    if (libraryLookupEnabled()) m_deps.alarms();

    Json::Value face;
    CAppDefinition::instance()->getValue("FaceAnalysis", face);
    const Json::Value& global = jsonMember(face, "IsGlobalScene");
    if (global.isBool()) m_globalScene = global.asBool();
}

CFaceAnalysisSnapRule::~CFaceAnalysisSnapRule() {}

CFacePasserbyHelper* CFaceAnalysisSnapRule::passerby(uint32_t channel) {
    return m_deps.passerby(channel);
}

CObjectCompareServerJson* CFaceAnalysisSnapRule::library() {
    return m_deps.library();
}

PasserbyBundle& CFaceAnalysisSnapRule::passerbyMaps(CSnapTask& task) {
    std::shared_ptr<ObjectContainer::IContainer>& slot = task.getContainer()[kPasserbyMaps];
    auto* held = dynamic_cast<ObjectContainer::TContainer2<PasserbyBundle>*>(slot.get());
    if (held == nullptr) {
        slot = std::make_shared<ObjectContainer::TContainer2<PasserbyBundle>>(PasserbyBundle());
        held = static_cast<ObjectContainer::TContainer2<PasserbyBundle>*>(slot.get());
    }
    return held->get();
}

void CFaceAnalysisSnapRule::onSnapFinished(const Json::Value&, const Json::Value& result) {
    APP_LOG(6, "appdebug3 onSnapFinished:%s\n", jsonCompact(result).c_str());
    writePasserbyDatabase(result);
}

bool CFaceAnalysisSnapRule::initTask(const SnapTaskPtr& task, const Json::Value& event) {
    CFaceDetectionSnapRule::initTask(task, event);
    task->taskInfoAt("GroupID") = task->getHandler();
    const uint32_t channel = static_cast<uint32_t>(task->getSnapContext().channel);
    CFacePasserbyHelper* helper = passerby(channel);
    if (helper != nullptr) helper->refreshPasserbyGroupState();
    if (m_configMgr) {
        const Json::Value rules = configOf("VideoAnalyseRule");
        const Json::Value& mine = jsonElement(rules, channel);
        for (const Json::Value& rule : mine.isArray() ? mine : Json::Value(Json::arrayValue)) {
            if (jsonText(jsonMember(rule, "Type")) != "FaceAnalysis") continue;
            const Json::Value& handler = jsonMember(rule, "EventHandler");
            if (!handler.isNull() && jsonMember(handler, "SnapshotEnable").isBool())
                task->taskInfoAt("SnapshotEnable") = handler["SnapshotEnable"];
            if (helper != nullptr) {
                helper->refreshPasserbyGroupState();
                helper->updateDuplicateConfig(rule);
            }
        }
    }
    return true;
}

int CFaceAnalysisSnapRule::fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                                        Json::Value& taskInfo) {
    const int filled = CFaceDetectionSnapRule::fillTaskInfo(task, event, taskInfo);
    taskInfo["GroupID"] = task->getHandler();
    return filled;
}

bool CFaceAnalysisSnapRule::fillNormalInfoList(const SnapTaskPtr& task, Json::Value& normalInfo) {
    std::shared_ptr<Json::Value> frame;
    SnapContext context;
    if (!firstFrame(task, frame, context)) return false;
    const Json::Value& event = *frame;
    const Json::Value& data = jsonMember(event, "Data");

    normalInfo = Json::Value(Json::arrayValue);
    Json::Value& scene = normalInfo.append(sceneDescription(context, data));
    scene["ModifyInEventPathByType"] = ".Events.[0].Data.ImageInfo";
    compareDBFace(task, event, scene);
    getOSDInfo(task, event, scene);
    scene["Storage"]["PositionMark"] = 7;
    fillEventOutInfo(task, scene);
    fillDetectionBox(scene["Event"], event, scene);
    const Json::Value& faces = jsonMember(data, "Faces");
    Json::Value& out = scene["Event"]["Events"][0];
    out["Data"]["CountInGroup"] = (faces.isArray() ? faces.size() : 0) + 1;
    out["Data"]["IndexInGroup"] = 1;
    out["Data"]["IsGlobalScene"] = m_globalScene;
    if (faces.isArray()) {
        const Json::Value images = jsonMember(out, "Image");
        for (Json::ArrayIndex i = 0; i < faces.size(); ++i) {
            normalInfo.append(cutoutDescription(scene, faces[i], i, images));
            (*frame)["Data"]["Faces"][i]["Flag"] = i + 1;
        }
    }
    normalInfo[0]["Event"]["Events"][0].removeMember("Image");
    return true;
}

void CFaceAnalysisSnapRule::fillEventOutInfo(const SnapTaskPtr& task, Json::Value& scene) {
    std::shared_ptr<Json::Value> frame;
    SnapContext context;
    bool found = false;
    for (size_t f = 0; f < task->getFrameCount() && !found; ++f)
        found = task->getFrameInfo(static_cast<unsigned>(f), frame, context) && frame;
    Json::Value& out = scene["Event"]["Events"][0];
    if (!found) return;
    int width = 0, height = 0;
    snapshotSize(static_cast<unsigned>(context.channel), width, height);
    describeFrame(*frame, context, out, width, height);
    Json::Value& d = out["Data"];

    const Json::Value& candidates = task->getContainerValue("Candidates");
    if (candidates.isNull())
        d["Mode"] = 1;
    else
        d["Candidates"] = candidates;

    const Json::Value& faces = jsonMember(jsonMember(*frame, "Data"), "Faces");
    // The recognition event carries the face it describes whole: the last face of the frame.
    if (faces.isArray() && !faces.empty()) d["Face"] = faces[faces.size() - 1];
    bool child = false;
    for (const Json::Value& face : faces.isArray() ? faces : Json::Value(Json::arrayValue))
        if (jsonHas(face, "Age")) {
            child = jsonInt(face["Age"]) < 18;
            APP_LOG(6, "appdebug3 isChild = %d\n", child ? 1 : 0);
        }

    bool duplicate = false;
    const Json::Value& duplicates = task->getContainerValue("IsDuplicateObj");
    const std::string objectKey = std::to_string(jsonUInt(d["Object"]["ObjectID"]));
    if (!duplicates.isNull() && jsonMember(duplicates, objectKey.c_str()).isBool()) {
        duplicate = duplicates[objectKey].asBool();
        APP_LOG(6, "appdebug3 passby is IsDuplicateObj, ObjectID: %d\n",
                jsonInt(d["Object"]["ObjectID"]));
    }
    d["IsDuplicateRemove"] = 0;

    if (candidates.isArray()) {
        for (const Json::Value& candidate : candidates) {
            const Json::Value& person = jsonMember(candidate, "Person");
            if (jsonText(jsonMember(person, "GroupAttribute")) != "PasserbyDB") continue;
            d["Passerby"]["UID"] = jsonMember(person, "UID");
            d["Passerby"]["GroupID"] = jsonMember(person, "GroupID");
            d["Passerby"]["GroupName"] = jsonMember(person, "GroupName");
            d["IsDuplicateRemove"] = duplicate ? 1 : 0;
            APP_LOG(4, "appinfo Person app event %s\n", jsonCompact(d["Passerby"]).c_str());
        }
    } else if (!child && firstWritePasserbyDatabase(task, faces)) {
        Json::Value caps;
        CObjectCompareServerJson* server = library();
        if (server != nullptr) server->getCaps(caps);
        const Json::Value& single = jsonMember(caps, "SinglePicMaxLength");
        Json::Value& infos = d["PassbyInfos"];
        infos["SinglePicMaxLength"] = single.isUInt() && !single.isBool() ? single.asUInt() : 0u;
        infos["Groupid"] = server != nullptr ? server->findSpecialGroup("PasserbyDB").GroupId : 0;
        infos["GroupEnable"] = 1;
        infos["NeedPushPasserby"] = 1;
        d["Passerby"]["UID"] = task->taskInfoAt("PasserByUID");
        d["Passerby"]["GroupID"] = task->taskInfoAt("PasserByGroupID");
        d["Passerby"]["GroupName"] = task->taskInfoAt("PasserByGroupName");
        d["IsDuplicateRemove"] = 0;
        APP_LOG(4, "appinfo app event %s\n", jsonCompact(jsonMember(*frame, "Code")).c_str());
        APP_LOG(4, "appinfo app PasserbyInfo: %s\n", jsonCompact(infos).c_str());
    }
    APP_LOG(6, "appdebug3 task handler %u\n", task->getHandler());
}

bool CFaceAnalysisSnapRule::fillRedundantInfo(SnapTaskPtr task, SnapDataItems& dataItems,
                                              Json::Value& document,
                                              const VideoAnalysePacket* item) {
    APP_LOG(6, "appdebug3 CFaceAnalysisSnapRule::fillRedundantInfo\n");
    if (task) {
        CFacePasserbyHelper* helper =
            passerby(static_cast<uint32_t>(task->getSnapContext().channel));
        if (helper != nullptr && helper->isUsable() &&
            jsonBool(task->taskInfoAt("SnapshotEnable"))) {
            getNotEncryptFeature(task, item);
            savePasserbyBundle(task);
        }
    }
    return CFaceDetectionSnapRule::fillRedundantInfo(task, dataItems, document, item);
}

void CFaceAnalysisSnapRule::fillAlarm(const SnapTaskPtr& task, Json::Value& alarms) {
    const size_t count = task ? task->getFrameCount() : 0;
    if (count == 0) return;
    std::shared_ptr<Json::Value> frame;
    SnapContext context;
    if (!task->getFrameInfo(static_cast<unsigned>(count - 1), frame, context) || !frame) return;
    const Json::Value& candidates = task->getContainerValue("Candidates");
    if (!candidates.isNull()) (*frame)["Data"]["Candidates"] = candidates;
    const Json::Value& parameter = jsonMember(*frame, "Paramter");
    if (!parameter.empty() && jsonMember(parameter, "SnapshotEnable").isBool())
        (*frame)["Data"]["WithSnap"] = parameter["SnapshotEnable"];
    CFaceDetectionSnapRule::fillAlarm(task, alarms);
}

void CFaceAnalysisSnapRule::registerWaitGroup(const SnapTaskPtr&, Json::Value& taskInfo) {
    CSnapServiceResponder::instance()->addWaitGroup(jsonUInt(jsonMember(taskInfo, "GroupID")),
                                                    getRegisterName(), 3600);
}

}  // namespace Intelli
}  // namespace Zorvan
