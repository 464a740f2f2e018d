#define KV_SOURCE_NAME "Src/public/IntelliSnap"

#include "app/analyser/IntelliSnap.h"

#include <string>

#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/RecordServices.h"
#include "app/analyser/SnapServiceResponder.h"
#include "app/analyser/TaskMgr.h"
#include "app/config/ExtConfigAccess.h"
#include "app/config/JsonAccess.h"
#include "app/infra/NameValue.h"
#include "shared/base/Guard.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

namespace {

std::atomic<uint32_t> s_taskCounter{10000};

const Infra::NameValue s_videoEncPartObjectTypes[] = {
    {"HumanFace", 1}, {"Human", 2},     {"NonMotor", 3}, {"Vehicle", 4},
    {"Plate", 5},     {"HumanHead", 7}, {nullptr, 0},
};

}  // namespace

// ---- CSnapTask ----

CSnapTask::CSnapTask(const SnapContext& context, ISnapRule* rule)
    : m_context(context),
      m_timeOut(0),
      m_handler(s_taskCounter.fetch_add(1) + 1),
      m_activeTime(Infra::getCurrentMilliSecond()),
      m_taskInfo(Json::objectValue),
      m_rule(rule),
      m_stopOnDestruction(true) {
    APP_DEBUG("appdebug2 SnapTask: %p, handler: %u, channel:%d, snapRuleType: %s\n",
              static_cast<void*>(this), m_handler, m_context.channel, getRuleName().c_str());
}

CSnapTask::~CSnapTask() {
    APP_DEBUG(
        "appdebug3 CSnapTask::~CSnapTask enter: handler[%u] presetid[%d] type[%s] "
        "stopOnDestruction[%d]\n",
        m_handler, m_context.presetId, m_context.sceneType.c_str(), m_stopOnDestruction ? 1 : 0);
    if (m_rule != nullptr) m_rule->releaseSnapGroup(this);
    if (m_stopOnDestruction) sendCloseGroup();
    APP_DEBUG("appdebug3 CSnapTask::~CSnapTask leave: handler[%u] SnapTask: %p\n", m_handler,
              static_cast<void*>(this));
}

std::string CSnapTask::getRuleName() const {
    return m_rule != nullptr ? m_rule->getRuleName() : std::string();
}

bool CSnapTask::addFrame(const std::shared_ptr<Json::Value>& frame, const SnapContext& context,
                         int& index) {
    Infra::CGuard guard(m_mutex);
    m_frames.push_back(frame);
    m_frameContexts.push_back(context);
    index = static_cast<int>(m_frames.size()) - 1;
    refreshActiveTime();
    return true;
}

bool CSnapTask::getFrameInfo(unsigned index, std::shared_ptr<Json::Value>& frame,
                             SnapContext& context) {
    Infra::CGuard guard(m_mutex);
    if (index >= m_frames.size()) {
        APP_WARN("appwarn getFrameInfo index = %u, size = %zu\n", index, m_frames.size());
        return false;
    }
    frame = m_frames[index];
    context = m_frameContexts[index];
    return true;
}

size_t CSnapTask::getFrameCount() {
    Infra::CGuard guard(m_mutex);
    return m_frames.size();
}

bool CSnapTask::isTimeOut(uint64_t nowMs) const {
    uint32_t timeOut = m_timeOut.load();
    uint64_t active = m_activeTime.load();
    return timeOut != 0 && active < nowMs && nowMs - active > timeOut;
}

void CSnapTask::refreshActiveTime() {
    m_activeTime.store(Infra::getCurrentMilliSecond());
}

namespace {

// The value of T stored under name in either container kind; a new one is stored when absent.
template <class T>
T& storedValue(ObjectContainer::ContainerMap& map, const std::string& name) {
    auto it = map.find(name);
    if (it != map.end()) {
        if (auto* owned = dynamic_cast<ObjectContainer::TContainer<T>*>(it->second.get()))
            if (owned->get() != nullptr) return *owned->get();
        if (auto* held = dynamic_cast<ObjectContainer::TContainer2<T>*>(it->second.get()))
            return held->get();
    }
    auto* value = new ObjectContainer::TContainer<T>(new T());
    map[name] = std::shared_ptr<ObjectContainer::IContainer>(value);
    return *value->get();
}

}  // namespace

Json::Value& CSnapTask::getContainerValue(const std::string& name) {
    return storedValue<Json::Value>(m_container, name);
}

std::string& CSnapTask::getContainerString(const std::string& name) {
    return storedValue<std::string>(m_container, name);
}

bool CSnapTask::sendCloseGroup() {
    Json::Value doc(Json::arrayValue);
    Json::Value& info = doc[0]["TaskInfo"];
    info["SnapMode"] = "Evidence";
    info["GroupID"] = m_handler;
    info["TimeOut"] = 60;
    info["CountInGroup"] = jsonUInt(jsonMember(m_taskInfo, "CountInGroup"));
    info["IndexInGroup"] = 0;
    auto snap = localComponent<AppIntelli::ISnapService>();
    if (!snap) {
        APP_WARN("appwarn ISnapService is missing, close message of group %u dropped\n", m_handler);
        return true;
    }
    snap->sendSnap(doc, SnapDataItems());
    return true;
}

// ---- ISnapRule ----

ISnapRule::ISnapRule(const std::string& name)
    : m_configMgr(AppIntelli::getExtConfigMgr()),
      m_ruleName(name),
      m_registerName(name),
      m_sceneData(nullptr),
      m_snapTimeOut(0),
      m_registered(false),
      m_owner(nullptr) {
    // Without the platform's configuration component the rule still composes snapshots; only
    // its language handling and configuration texts are missing.
    if (!m_configMgr) APP_ERROR("apperror m_configMgr is missing for snap rule %s\n", name.c_str());
}

ISnapRule::~ISnapRule() {
    if (m_registered) {
        CSnapServiceResponder::instance()->detachSnapRule(
            m_registerName, CSnapServiceResponder::Proc(&ISnapRule::onSnapFinished, this));
        if (m_configMgr) m_configMgr->detach("Language", languageProc(), this);
        m_registered = false;
    }
}

AppIntelli::IExtConfigMgr::Proc ISnapRule::languageProc() {
    return AppIntelli::IExtConfigMgr::Proc(&ISnapRule::onLanguageChanged, this);
}

bool ISnapRule::init() {
    if (m_registered) return true;
    CSnapServiceResponder::instance()->attachSnapRule(
        getRegisterName(), CSnapServiceResponder::Proc(&ISnapRule::onSnapFinished, this));
    if (m_configMgr) m_configMgr->attach("Language", languageProc(), this);
    m_registered = true;
    return true;
}

bool ISnapRule::getSnapInfo(const SnapContext& context, const Json::Value& event,
                            std::shared_ptr<Json::Value>& document, SnapDataItems& dataItems,
                            Json::Value& alarms, const VideoAnalysePacket* item) {
    if (!acceptEvent(event)) return false;
    SnapTaskPtr task = findSameTask(context, event);
    if (!task) {
        task = std::make_shared<CSnapTask>(context, this);
        if (!initTask(task, event)) {
            APP_WARN("appwarn init task failed\n");
            return false;
        }
        CTaskMgr::instance()->addTask(task);
        CTaskMgr::instance()->printTaskinfo();
    }
    if (isStartRecord(task, event)) startRecord(task, event);
    if (!isEnterSnapTask(task, event, item)) {
        APP_INFO("appinfo isEnterSnapTask false!\n");
        return false;
    }
    if (!document) document = std::make_shared<Json::Value>();
    Json::Value& element = (*document)[0];
    int filled = fillTaskInfo(task, event, element["TaskInfo"]);
    if (filled == 1) {
        APP_DEBUG("appdebug3 taskInfo: %s\n", jsonStyled(element["TaskInfo"]).c_str());
        if (fillSnapEncodeInfo(task, event, element["SnapEncodeInfo"])) {
            APP_INFO("appinfo snapEncodeInfo: %s\n", jsonStyled(element["SnapEncodeInfo"]).c_str());
        } else {
            element.removeMember("SnapEncodeInfo");
            APP_DEBUG("appdebug3 snapEncodeInfo: none\n");
        }
        onTaskInfoFilled(task, event, document, dataItems, alarms, item);
        if (isTaskComplete(task)) {
            Json::Value& d = (*document)[0];
            fillNormalInfo(task, d["NormalInfo"]);
            fillCombineInfo(task, d["CombineInfo"]);
            fillRedundantInfo(task, dataItems, d, item);
            fillMailInfo(task, event, d["MailInfo"]);
            fillAlarm(task, alarms);
            registerWaitGroup(task, d["TaskInfo"]);
            finishTask(task, event);
        }
    } else if (filled == 0) {
        APP_INFO("appinfo eraseTask taskInfo: %s\n", jsonStyled(element["TaskInfo"]).c_str());
        element["TaskInfo"]["IndexInGroup"] = 0;
        eraseTask(task);
    }
    return true;
}

bool ISnapRule::needSendSnap(const Json::Value&, const std::shared_ptr<Json::Value>&) {
    return true;
}

bool ISnapRule::isMarkWithChannel() {
    return true;
}

bool ISnapRule::needZoomStay() {
    return false;
}

bool ISnapRule::releaseSnapGroup(CSnapTask* task) {
    if (task == nullptr) return false;
    bool stop = task->isStopOnDestruction();
    if (stop) {
        uint32_t group = jsonUInt(jsonMember(task->getTaskInfo(), "GroupID"));
        CSnapServiceResponder::instance()->releaseWaitGroup(group);
        if (IRecordServices* records = recordServices()) records->removeGroupInfo(group);
    }
    return stop;
}

std::string ISnapRule::getRuleName() {
    return m_ruleName;
}

std::string ISnapRule::getRegisterName() {
    return m_registerName;
}

bool ISnapRule::reservedQuery() {
    return true;
}

void ISnapRule::onSnapFinished(const Json::Value&, const Json::Value&) {}

void ISnapRule::reservedHook() {}

bool ISnapRule::acceptEvent(const Json::Value&) {
    return true;
}

SnapTaskPtr ISnapRule::findSameTask(const SnapContext&, const Json::Value&) {
    return SnapTaskPtr();
}

bool ISnapRule::initTask(const SnapTaskPtr&, const Json::Value&) {
    return true;
}

bool ISnapRule::isEnterSnapTask(const SnapTaskPtr&, const Json::Value&, const VideoAnalysePacket*) {
    return true;
}

void ISnapRule::onTaskInfoFilled(const SnapTaskPtr&, const Json::Value&,
                                 std::shared_ptr<Json::Value>&, SnapDataItems&, Json::Value&,
                                 const VideoAnalysePacket*) {}

bool ISnapRule::isTaskComplete(const SnapTaskPtr&) {
    return false;
}

void ISnapRule::finishTask(const SnapTaskPtr& task, const Json::Value& event) {
    onTaskFinished(task, event);
    task->setStopOnDestruction(false);
    CTaskMgr::instance()->eraseTask(task);
}

void ISnapRule::eraseTask(const SnapTaskPtr& task) {
    CTaskMgr::instance()->eraseTask(task);
}

void ISnapRule::fillAlarm(const SnapTaskPtr&, Json::Value&) {}

void ISnapRule::registerWaitGroup(const SnapTaskPtr&, Json::Value&) {}

bool ISnapRule::isStartRecord(const SnapTaskPtr&, const Json::Value&) {
    return false;
}

void ISnapRule::startRecord(const SnapTaskPtr&, const Json::Value&) {}

void ISnapRule::onTaskFinished(const SnapTaskPtr&, const Json::Value&) {}

void ISnapRule::setSceneCallback(void* data, const SceneProc& proc) {
    m_sceneData = data;
    m_sceneProc = proc;
}

std::string ISnapRule::getConfigText(const Component::TComPtr<AppIntelli::IExtConfigMgr>& configMgr,
                                     const char* config, const char* member,
                                     const std::string& defaultText) {
    if (!configMgr) return defaultText;
    std::shared_ptr<Json::Value> value;
    if (!configMgr->get(config, value) || !value) return defaultText;
    const Json::Value& m = jsonMember(*value, member);
    if (m.isUInt64()) return std::to_string(m.asUInt64());
    if (m.isInt64()) return std::to_string(static_cast<uint64_t>(m.asInt64()));
    return jsonText(m);
}

int ISnapRule::getVideoEncPartObjectType(const std::string& objectType) {
    int index = Infra::getIndex(s_videoEncPartObjectTypes, objectType.c_str());
    int type = index >= 0 ? s_videoEncPartObjectTypes[index].value : 0;
    APP_DEBUG("appdebug3 getVideoEncPartObjectType %s[%d]\n", objectType.c_str(), type);
    return type;
}

}  // namespace Intelli
}  // namespace Zorvan
