// Announces the normal business line's events to the platform while warn-event notification is
// on for a channel. Per channel and event code it keeps the state of a pre-event (first-stage
// alarm waiting for the large-model re-judgement, "Data"."LLM"."State" 1) and of the alarm that
// may follow, so that the platform sees one Start and one Stop for each, the alarm linked to its
// pre-event and the linkage actions split between the two; alarms get their Stop by themselves
// about two seconds after their Start.
//
// Callers only post tasks; the thread "CWarnEventNotifier" does all the work in posting order and
// "checkThread" schedules the timed Stops and the periodic ageing. Every message leaves through
// CIntelliEventNotifier::sendEvent, sent by the notifier thread while it holds the channel's lock.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/analyser/MsgQue.h"
#include "shared/base/ComPtr.h"
#include "shared/base/Function.h"
#include "shared/base/Mutex.h"
#include "shared/base/Thread.h"

namespace Zorvan {
namespace Intelli {

class CAIPreEventManager;

// Where the notifier's messages go: (channel, document) -> the platform's result.
typedef Infra::TFunction2<int, unsigned, const Json::Value&> WarnEventSender;

class CWarnEvent {
public:
    enum Action { actionStart = 0, actionStop = 1, actionPulse = 4 };

    struct EventInfo {
        std::string code;
        int32_t index = -1;
        int32_t action = actionStop;
        std::shared_ptr<Json::Value> parameter;
        std::shared_ptr<Json::Value> data;
    };

    CWarnEvent(const std::string& code, int32_t index, const WarnEventSender& sender);
    // Runs stopAll.
    ~CWarnEvent();
    CWarnEvent(const CWarnEvent&) = delete;
    CWarnEvent& operator=(const CWarnEvent&) = delete;

    bool valid();
    bool checkEvent(const EventInfo& record);
    void addWarn(const EventInfo& record, bool overFrame);
    void delWarn(const EventInfo& record, bool overFrame);
    void addAlarm(const EventInfo& record, bool overFrame);
    void delAlarm(const EventInfo& record, bool overFrame);
    void sendPause(const EventInfo& record, bool overFrame);
    bool needClear();
    // Stops what is running, sends the closing message, and returns to idle.
    void stopAll();
    void raiseIdle() { ++m_idleCount; }

    const std::string& getClass() const { return m_class; }
    uint32_t getState() const { return m_state; }
    uint32_t getWarnCount() const { return m_warnCount; }
    uint32_t getAlarmCount() const { return m_alarmCount; }

private:
    void notify(const EventInfo& record, const char* action, bool overFrame);
    void sendStart(EventInfo& record, bool overFrame);
    void sendStop(EventInfo& record, bool overFrame);
    void markPreEvent(EventInfo& record);
    void associateAlarm(EventInfo& record);
    void adjustEventHandler(const bool flags[8], const std::shared_ptr<Json::Value>& parameter,
                            bool alarm);
    static bool matchEventID(const EventInfo& alarm, const EventInfo& record);

    std::string m_code;
    std::string m_class;
    uint32_t m_index;
    uint32_t m_channel;
    bool m_valid;
    uint32_t m_state;
    uint32_t m_warnCount;
    uint32_t m_alarmCount;
    EventInfo m_preEvent;
    EventInfo m_alarm;
    uint32_t m_idleCount;
    Component::TComPtr<CAIPreEventManager> m_preEventMgr;
    std::map<uint32_t, std::string> m_preEventIds;
    WarnEventSender m_sender;
};

class CWarnEventNotifier : public Infra::CThread {
public:
    enum TaskType { typeAlarm = 0, typePreEvent = 1, typeCheck = 2, typeClear = 3 };
    enum Control { controlTracked = 1, controlTimed = 2 };
    enum { queueMax = 1024, queueLevels = 2, timedStopsMax = 64 };

    struct WarnEventNotifyTask {
        int32_t channel = -1;
        std::string code;
        int32_t index = -1;
        int32_t action = CWarnEvent::actionStop;
        std::shared_ptr<Json::Value> parameter;
        std::shared_ptr<Json::Value> data;
        int32_t type = typeAlarm;
        int32_t control = controlTimed;
        bool overFrame = true;
        std::string scene;
    };

    // The process-wide notifier, created on first use; never destroyed.
    static CWarnEventNotifier* instance();
    // Stops the process-wide notifier's threads when it was ever created (nothing else).
    static void stopInstance();

    // channels: the channel table's size; the sender defaults to the event notifier.
    // checkSweeps: the check thread's one-second sweeps between two check tasks it posts (0: it
    // posts none; a test that ages events by its own check tasks counts on that).
    CWarnEventNotifier(uint32_t channels, const WarnEventSender& sender = WarnEventSender(),
                       int checkSweeps = 10);
    ~CWarnEventNotifier() override;

    // Starts the check thread and the notifier thread; false when already started.
    bool start();
    // Ends both threads and waits for them; the open events and the queued tasks stay, and start()
    // may run again. Nothing happens when the notifier is not started.
    void stop();
    // events: an array of event documents or one; rules: the scene's rule configuration.
    bool notifyEvents(int channel, const Json::Value& events, const Json::Value& rules);
    // Posts the Stop of a pre-event whose re-judgement ended ("Data.LLM.State" 2 or 3).
    bool delWarn(const Json::Value& event);
    bool postClear(uint32_t channel, const std::string& scene);
    // Posts a check task, which ages every open event by one and removes those that need
    // clearing; the check thread posts one every tenth sweep.
    bool postCheck();

    void threadProc() override;
    // Test view: tasks waiting in the queue.
    int queuedTasks() { return m_queue.size(); }
    // Test view: the tracked event of a key, or null (only while the notifier thread is idle).
    const CWarnEvent* findEvent(int channel, const std::string& code, int index);

private:
    struct WarnEventKey {
        int32_t channel;
        std::string code;
        int32_t index;
        bool operator<(const WarnEventKey& o) const;
    };
    struct ChannelSlot {
        Infra::CMutex mutex;
        std::map<WarnEventKey, std::unique_ptr<CWarnEvent>> events;
    };
    struct TimedStop {
        int32_t count;
        WarnEventNotifyTask task;
    };

    bool parse(int channel, const Json::Value& event, const Json::Value& rules, bool& frameEnd,
               bool last);
    static const Json::Value* findRule(const Json::Value& event, const Json::Value& rules);
    bool postFrameEnd(int channel);
    bool post(const WarnEventNotifyTask& task);
    void dispatch(const WarnEventNotifyTask& task);
    void handleStateTask(const WarnEventNotifyTask& task);
    void handleTimedTask(const WarnEventNotifyTask& task);
    void handlePulseTask(const WarnEventNotifyTask& task);
    void sendPulse(const WarnEventNotifyTask& task);
    void runCheckTask();
    void clear(const WarnEventNotifyTask& task);
    void scheduleStop(const WarnEventNotifyTask& task);
    void checkThreadProc(Infra::CThreadLite& thread);
    CWarnEvent& findOrCreate(ChannelSlot& slot, const WarnEventNotifyTask& task);
    bool inRange(int32_t channel) const;
    static void logTask(const char* function, int line, const WarnEventNotifyTask& task);

    uint32_t m_channels;
    WarnEventSender m_sender;
    int m_checkSweeps;
    Utils::TMsgQue<WarnEventNotifyTask> m_queue;
    std::vector<std::unique_ptr<ChannelSlot>> m_slots;
    Infra::CMutex m_startMutex;
    bool m_started;
    std::unique_ptr<Infra::CThreadLite> m_checkThread;
    std::list<TimedStop> m_timedStops;
    Infra::CMutex m_timedMutex;
};

}  // namespace Intelli
}  // namespace Zorvan

// Starts the warn-event notifier (business-line hook of the start-up).
void loadWarnEventNotifier();
// Stops its threads before the program's objects they use go (hook of the stop paths).
void stopWarnEventNotifier();
