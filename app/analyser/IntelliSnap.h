// The snapshot framework's base: the snapshot context, the snapshot task that gathers the event
// frames of one snapshot group, and the snapshot rule base whose template operation getSnapInfo
// composes the snapshot document for the platform's snapshot service, in a fixed order of steps
// that every business line's rule fills in.
//
// The snapshot document is a JSON array; element 0 holds "TaskInfo", "SnapEncodeInfo",
// "NormalInfo", "CombineInfo", "MailInfo" and the business lines' members. The data items
// (pictures) travel beside it.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/components/ExtConfigMgr.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/Function.h"
#include "shared/base/Mutex.h"

struct VideoAnalysePacket;

namespace Zorvan {
namespace Intelli {

// (channel, PTZ preset id, scene type name) of a snapshot.
struct SnapContext {
    int32_t channel = 0;
    int32_t presetId = 0;
    std::string sceneType;

    SnapContext() = default;
    SnapContext(int32_t ch, int32_t preset, const std::string& type)
        : channel(ch), presetId(preset), sceneType(type) {}
    void assign(int32_t ch, int32_t preset, const std::string& type) {
        channel = ch;
        presetId = preset;
        sceneType = type;
    }
    bool operator==(const SnapContext& o) const {
        return channel == o.channel && presetId == o.presetId && sceneType == o.sceneType;
    }
    bool operator!=(const SnapContext& o) const { return !(*this == o); }
};

// The objects a task carries for its rule, by name.
namespace ObjectContainer {

class IContainer {
public:
    virtual ~IContainer() {}
};

// Owns a heap value.
template <class T>
class TContainer : public IContainer {
public:
    explicit TContainer(T* value) : m_value(value) {}
    ~TContainer() override { delete m_value; }
    TContainer(const TContainer&) = delete;
    TContainer& operator=(const TContainer&) = delete;
    T* get() const { return m_value; }

private:
    T* m_value;
};

// Holds its value in place.
template <class T>
class TContainer2 : public IContainer {
public:
    explicit TContainer2(const T& value) : m_value(value) {}
    T& get() { return m_value; }

private:
    T m_value;
};

typedef std::map<std::string, std::shared_ptr<IContainer>> ContainerMap;

// True with the held value when name holds a TContainer or TContainer2 of T.
template <class T>
bool getValue(const ContainerMap& map, const std::string& name, T& out) {
    auto it = map.find(name);
    if (it == map.end() || !it->second) return false;
    if (auto* owned = dynamic_cast<TContainer<T>*>(it->second.get())) {
        if (owned->get() == nullptr) return false;
        out = *owned->get();
        return true;
    }
    if (auto* held = dynamic_cast<TContainer2<T>*>(it->second.get())) {
        out = held->get();
        return true;
    }
    return false;
}

}  // namespace ObjectContainer

class ISnapRule;

class CSnapTask {
public:
    CSnapTask(const SnapContext& context, ISnapRule* rule);
    ~CSnapTask();
    CSnapTask(const CSnapTask&) = delete;
    CSnapTask& operator=(const CSnapTask&) = delete;

    // Appends frame and context; index becomes the frame's position. Refreshes the activity time.
    bool addFrame(const std::shared_ptr<Json::Value>& frame, const SnapContext& context,
                  int& index);
    bool getFrameInfo(unsigned index, std::shared_ptr<Json::Value>& frame, SnapContext& context);
    size_t getFrameCount();

    void setTimeOut(uint32_t seconds) { m_timeOut.store(seconds * 1000u); }
    uint32_t getTimeOut() const { return m_timeOut.load() / 1000u; }
    // Non-zero time-out and more than that many milliseconds since the last activity.
    bool isTimeOut(uint64_t nowMs) const;
    void refreshActiveTime();
    uint64_t getActiveTime() const { return m_activeTime.load(); }

    uint32_t getHandler() const { return m_handler; }
    const SnapContext& getSnapContext() const { return m_context; }
    std::string getRuleName() const;
    ISnapRule* getSnapRule() const { return m_rule; }

    // The member of the task information, created null when absent.
    Json::Value& taskInfoAt(const std::string& key) { return m_taskInfo[key]; }
    Json::Value& getTaskInfo() { return m_taskInfo; }
    // The JSON value stored under name; a null one is stored and returned when absent.
    Json::Value& getContainerValue(const std::string& name);
    // The text stored under name; an empty one is stored and returned when absent.
    std::string& getContainerString(const std::string& name);
    ObjectContainer::ContainerMap& getContainer() { return m_container; }

    void setStopOnDestruction(bool stop) { m_stopOnDestruction = stop; }
    bool isStopOnDestruction() const { return m_stopOnDestruction; }
    // Sends the close message of the group ("IndexInGroup" 0) to the snapshot service.
    bool sendCloseGroup();

private:
    std::vector<std::shared_ptr<Json::Value>> m_frames;
    std::vector<SnapContext> m_frameContexts;
    Infra::CMutex m_mutex;
    SnapContext m_context;
    std::atomic<uint32_t> m_timeOut;
    uint32_t m_handler;
    std::atomic<uint64_t> m_activeTime;
    Json::Value m_taskInfo;
    ObjectContainer::ContainerMap m_container;
    ISnapRule* m_rule;
    bool m_stopOnDestruction;
};

typedef std::shared_ptr<CSnapTask> SnapTaskPtr;
typedef std::vector<BPTool::CBinaryData> SnapDataItems;

class ISnapRule {
public:
    // The scene's mark callback: (channel, mark, flag).
    typedef Infra::TFunction3<void, int, int, int> SceneProc;

    explicit ISnapRule(const std::string& name);
    virtual ~ISnapRule();
    ISnapRule(const ISnapRule&) = delete;
    ISnapRule& operator=(const ISnapRule&) = delete;

    // Attaches to the responder under the registration name and to "Language", once.
    virtual bool init();
    // The template operation; derived rules fill its steps and do not replace it.
    virtual bool getSnapInfo(const SnapContext& context, const Json::Value& event,
                             std::shared_ptr<Json::Value>& document, SnapDataItems& dataItems,
                             Json::Value& alarms, const VideoAnalysePacket* item);
    virtual bool needSendSnap(const Json::Value& event, const std::shared_ptr<Json::Value>& doc);
    virtual bool isMarkWithChannel();
    virtual bool needZoomStay();
    // Called by the task's destructor: releases the task's group when it is to be stopped.
    virtual bool releaseSnapGroup(CSnapTask* task);
    virtual std::string getRuleName();
    virtual std::string getRegisterName();
    virtual bool reservedQuery();
    // A result of the snapshot or record service for a group this rule waits for; result null
    // when the group waited too long.
    virtual void onSnapFinished(const Json::Value& group, const Json::Value& result);
    virtual void reservedHook();
    virtual bool acceptEvent(const Json::Value& event);
    virtual SnapTaskPtr findSameTask(const SnapContext& context, const Json::Value& event);
    virtual bool initTask(const SnapTaskPtr& task, const Json::Value& event);
    virtual bool isEnterSnapTask(const SnapTaskPtr& task, const Json::Value& event,
                                 const VideoAnalysePacket* item);
    virtual void onTaskInfoFilled(const SnapTaskPtr& task, const Json::Value& event,
                                  std::shared_ptr<Json::Value>& document, SnapDataItems& dataItems,
                                  Json::Value& alarms, const VideoAnalysePacket* item);
    virtual bool isTaskComplete(const SnapTaskPtr& task);
    virtual void finishTask(const SnapTaskPtr& task, const Json::Value& event);
    virtual void eraseTask(const SnapTaskPtr& task);
    // 1: the task information is filled; 0: the task is to be erased; other: nothing more.
    virtual int fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                             Json::Value& taskInfo) = 0;
    virtual bool fillSnapEncodeInfo(const SnapTaskPtr& task, const Json::Value& event,
                                    Json::Value& encodeInfo) = 0;
    virtual void fillNormalInfo(const SnapTaskPtr& task, Json::Value& normalInfo) = 0;
    virtual void fillCombineInfo(const SnapTaskPtr& task, Json::Value& combineInfo) = 0;
    // The task is the rule's own copy of the pointer.
    virtual bool fillRedundantInfo(SnapTaskPtr task, SnapDataItems& dataItems, Json::Value& element,
                                   const VideoAnalysePacket* item) = 0;
    virtual bool fillMailInfo(const SnapTaskPtr& task, const Json::Value& event,
                              Json::Value& mailInfo) = 0;
    virtual void fillAlarm(const SnapTaskPtr& task, Json::Value& alarms);
    virtual void registerWaitGroup(const SnapTaskPtr& task, Json::Value& taskInfo);
    virtual bool isStartRecord(const SnapTaskPtr& task, const Json::Value& event);
    virtual void startRecord(const SnapTaskPtr& task, const Json::Value& event);
    virtual void onTaskFinished(const SnapTaskPtr& task, const Json::Value& event);
    // The record of a complete task has ended (frame: the task's first frame); the base does
    // nothing.
    virtual void onRecordComplete(const Json::Value& frame, const SnapTaskPtr& task) {
        (void)frame;
        (void)task;
    }

    // The scene's data and mark callback, handed over before each getSnapInfo.
    void setSceneCallback(void* data, const SceneProc& proc);
    // Held by a scene across its hand-over and getSnapInfo: one rule serves several channels.
    Infra::CMutex& handOverMutex() { return m_handOverMutex; }
    // "Language" changed: rebuild and register "TrafficViolationCode" and "SnapOSD".
    void onLanguageChanged(const char* name, const std::shared_ptr<Json::Value>& value);

    // The member of a configuration as text (unsigned integers in decimal), or the default.
    static std::string getConfigText(const Component::TComPtr<AppIntelli::IExtConfigMgr>& configMgr,
                                     const char* config, const char* member,
                                     const std::string& defaultText);
    // "HumanFace" 1, "Human" 2, "NonMotor" 3, "Vehicle" 4, "Plate" 5, "HumanHead" 7, other 0.
    static int getVideoEncPartObjectType(const std::string& objectType);
    // The SnapOSD items take their "OSDCustomizeSort" from the "CustomTemplateSnapOSD" template.
    static void revertPrefixString(Json::Value& snapOsd);
    static Json::Value findOneOSDWithClassMember(const Json::Value& tmpl,
                                                 const std::string& className,
                                                 const std::string& ruleType);

    uint32_t getSnapTimeOut() const { return m_snapTimeOut; }
    bool isRegistered() const { return m_registered; }

protected:
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
    std::string m_ruleName;
    std::string m_registerName;
    void* m_sceneData;
    SceneProc m_sceneProc;
    uint32_t m_snapTimeOut;
    bool m_registered;
    void* m_owner;

private:
    AppIntelli::IExtConfigMgr::Proc languageProc();
    Infra::CMutex m_handOverMutex;
};

typedef std::shared_ptr<ISnapRule> SnapRulePtr;

}  // namespace Intelli
}  // namespace Zorvan
