/*
 * Turns analyser events into Start, Stop, Pause and Pulse messages, tracking per channel which
 * pre-events and alarms are open. The public calls only queue tasks; the notifier thread takes
 * them out, and dispatch applies them to the CWarnEvent state machines in the channel's slot,
 * under that slot's mutex. A second thread counts down the Stops that timed alarms need and queues
 * them, together with periodic checks that clear idle events. Erasing a CWarnEvent can itself send
 * Stops, because its destructor ends what is open.
 */
#include "app/analyser/WarnEventNotifier.h"

#include <atomic>
#include <mutex>

#include "app/analyser/AIPreEventManager.h"
#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/IntelliEventNotifier.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "shared/base/Guard.h"

// The format has to be a string literal, since it is joined to the prefix at compile time; ##
// drops the comma when there are no further arguments.
#define WARN_TRACE(level, format, ...) \
    APP_LOG(level, "%s:%d(%s)" format, __FILE__, __LINE__, __FUNCTION__, ##__VA_ARGS__)

namespace Zorvan {
namespace Intelli {

namespace {

int sendToPlatform(unsigned channel, const Json::Value& document) {
    return AppIntelli::CIntelliEventNotifier::instance()->sendEvent(channel, document);
}

WarnEventSender senderOrDefault(const WarnEventSender& sender) {
    return sender.empty() ? WarnEventSender(&sendToPlatform) : sender;
}

Json::Value copyOrNull(const std::shared_ptr<Json::Value>& doc) {
    return doc ? *doc : Json::Value();
}

Json::Value eventMessage(const std::string& code, const char* action, int index,
                         const std::shared_ptr<Json::Value>& data,
                         const std::shared_ptr<Json::Value>& parameter, bool overFrame) {
    Json::Value doc;
    doc["ExternInfo"]["OverFrame"] = overFrame;
    Json::Value& event = doc["Event"][0];
    event["Code"] = code;
    event["Action"] = action;
    event["Index"] = index;
    event["Data"] = copyOrNull(data);
    // The key is spelled as parse reads it from incoming events; both places have to agree.
    event["Paramter"] = copyOrNull(parameter);
    return doc;
}

// The record shares the task's JSON documents instead of copying them, so members an event removes
// or rewrites also change in the task, and in the Stop scheduled from it.
CWarnEvent::EventInfo recordOf(const CWarnEventNotifier::WarnEventNotifyTask& task) {
    CWarnEvent::EventInfo record;
    record.code = task.code;
    record.index = task.index;
    record.action = task.action;
    record.parameter = task.parameter;
    record.data = task.data;
    return record;
}

// "Data"."LLM"."State" of an event document (null when any step is missing).
const Json::Value& llmState(const Json::Value& event) {
    return jsonMember(jsonMember(jsonMember(event, "Data"), "LLM"), "State");
}

void removeAlgEventId(const std::shared_ptr<Json::Value>& data) {
    if (data && data->isObject()) data->removeMember("_ALGEventID_");
}

// Rewrites a switch that is a bool and currently true: the pre-event keeps the configured
// flag, the alarm that follows gets its opposite.
void adjustSwitch(Json::Value& holder, const char* name, bool flag, bool alarm) {
    // isMember is asked first because operator[] on a non-const value would add the missing
    // member.
    Json::Value* value = holder.isObject() && holder.isMember(name) ? &holder[name] : nullptr;
    if (value != nullptr && value->isBool() && value->asBool()) *value = flag != alarm;
}

}  // namespace

// ---- CWarnEvent ----

CWarnEvent::CWarnEvent(const std::string& code, int32_t index, const WarnEventSender& sender)
    : m_code(code),
      m_index(static_cast<uint32_t>(index)),
      m_channel(static_cast<uint32_t>(index)),
      m_valid(true),
      m_state(0),
      m_warnCount(0),
      m_alarmCount(0),
      m_idleCount(0),
      m_preEventMgr(localComponent<CAIPreEventManager>()),
      m_sender(senderOrDefault(sender)) {}

CWarnEvent::~CWarnEvent() {
    stopAll();
}

// Guards every add and delete: the counts must fit the state, or the call is ignored and logged.
// Without a pre-event manager, or once m_valid has been cleared, it stays false for the life of
// the event.
bool CWarnEvent::valid() {
    if (!m_preEventMgr) {
        WARN_TRACE(Infra::logLevelError, " invalid.\n");
        return false;
    }
    bool fits = false;
    // State 0 has nothing open, 1 only pre-events, 4 only alarms. In 2 and 3 both are open, the
    // alarm having been sent after the pre-event (2) or before it (3). In 5 and 6 the alarm sent
    // last has been stopped while older ones are still counted, with (5) or without (6)
    // pre-events. In 2, 3 and 5 the warn count includes the alarms.
    switch (m_state) {
        case 0:
            fits = m_warnCount == 0 && m_alarmCount == 0;
            break;
        case 1:
            fits = m_warnCount != 0 && m_alarmCount == 0;
            break;
        case 2:
        case 3:
        case 5:
            fits = m_warnCount != 0 && m_alarmCount != 0;
            break;
        case 4:
        case 6:
            fits = m_warnCount == 0 && m_alarmCount != 0;
            break;
        default:
            break;
    }
    if (m_valid && fits) return true;
    WARN_TRACE(Infra::logLevelError, " invalid, state = %d, Count[%u, %u].\n", m_state, m_warnCount,
               m_alarmCount);
    return false;
}

bool CWarnEvent::checkEvent(const EventInfo& record) {
    if (record.code == m_code && record.index == static_cast<int32_t>(m_index)) return true;
    WARN_TRACE(Infra::logLevelError, " invalid, my[%s, %d], event[%s, %d].\n", m_code.c_str(),
               static_cast<int>(m_index), record.code.c_str(), record.index);
    return false;
}

void CWarnEvent::addWarn(const EventInfo& record, bool overFrame) {
    if (!valid() || !checkEvent(record)) return;
    ++m_warnCount;
    if (m_state == 4) {
        // From here on alarms count as warns too, so those already open are added in. With one
        // alarm open the counts [0, 1] become [1, 1] by the increment and [2, 1] here; ending that
        // alarm later gives [1, 0], which is state 1.
        m_warnCount += m_alarmCount;
        m_state = 3;
    } else if (m_state == 6) {
        m_warnCount += m_alarmCount;
        m_state = 5;
    } else if (m_state == 0) {
        m_state = 1;
    }
    m_preEvent = record;
    // Has to come before sendStart, which removes the _ALGEventID_ that markPreEvent stores the
    // UUID under. Only the code in m_preEvent changes; m_code keeps the original, so later records
    // still pass checkEvent.
    markPreEvent(m_preEvent);
    sendStart(m_preEvent, overFrame);
    m_idleCount = 0;
}

void CWarnEvent::delWarn(const EventInfo& record, bool overFrame) {
    if (!valid() || !checkEvent(record)) return;
    WARN_TRACE(Infra::logLevelDebug, ", code[%s], index[%d].\n", record.code.c_str(), record.index);
    if (m_state == 0 || m_state == 4 || m_state == 6) {
        // None of these states counts a pre-event, so there is nothing to take away. The event is
        // marked invalid for good, and needClear then reports it for removal.
        m_valid = false;
        WARN_TRACE(Infra::logLevelError, " invalid, event = %s, index = %d.\n", m_code.c_str(),
                   static_cast<int>(m_index));
        return;
    }
    --m_warnCount;
    if (m_state == 1 && m_warnCount == 0) {
        m_state = 0;
        // The Stop is built from the stored pre-event, not from the record passed in, so it
        // carries the same pre-event code as the Start.
        sendStop(m_preEvent, overFrame);
    }
    m_idleCount = 0;
}

void CWarnEvent::addAlarm(const EventInfo& record, bool overFrame) {
    if (!valid() || !checkEvent(record)) return;
    WARN_TRACE(Infra::logLevelDebug, ", code[%s], index[%d],state = %d.\n", record.code.c_str(),
               record.index, m_state);
    ++m_alarmCount;
    switch (m_state) {
        case 0:
        case 6:
            m_alarm = record;
            // No pre-event is open in states 0 and 6, so the alarm goes out without the
            // association marks.
            sendStart(m_alarm, overFrame);
            m_state = 4;
            break;
        case 1:
        case 5:
            m_alarm = record;
            // Must precede sendStart: the lookup needs _ALGEventID_, which sendStart removes, and
            // the marks have to be in the data when it is sent.
            associateAlarm(m_alarm);
            sendStart(m_alarm, overFrame);
            // The alarm is counted as a warn as well, which delAlarm undoes. One pre-event and one
            // alarm give [2, 1].
            ++m_warnCount;
            m_state = 2;
            break;
        case 2:
        case 3:
            // Only the newest alarm is kept in m_alarm, so the previous one gets its Stop before
            // being overwritten and lives on in the count alone.
            sendStop(m_alarm, overFrame);
            m_alarm = record;
            associateAlarm(m_alarm);
            sendStart(m_alarm, overFrame);
            ++m_warnCount;
            m_state = 2;
            break;
        case 4:
            sendStop(m_alarm, overFrame);
            m_alarm = record;
            sendStart(m_alarm, overFrame);
            break;
        default:
            break;
    }
    m_idleCount = 0;
}

void CWarnEvent::delAlarm(const EventInfo& record, bool overFrame) {
    if (!valid() || !checkEvent(record)) return;
    WARN_TRACE(Infra::logLevelDebug, ", code[%s], index[%d].\n", record.code.c_str(), record.index);
    if (m_state == 0 || m_state == 1) {
        m_valid = false;
        WARN_TRACE(Infra::logLevelError, " invalid, event = %s, index = %d.\n", m_code.c_str(),
                   static_cast<int>(m_index));
        return;
    }
    --m_alarmCount;
    // Tells whether the ended alarm is the one sent last. Older alarms got their Stop when they
    // were replaced, so for them only the counts change.
    bool match = matchEventID(m_alarm, record);
    switch (m_state) {
        case 2:
        case 3:
            --m_warnCount;
            if (match) {
                sendStop(m_alarm, overFrame);
                // Take alarms A and B over one pre-event, counts [3, 2]. Ending B first matches
                // and sends its Stop, leaving [2, 1] and state 5; ending A then gives [1, 0] and
                // state 1 without another Stop. Ending A first does not match, so state 2 stays
                // until B ends.
                m_state = m_alarmCount != 0 ? 5 : 1;
            }
            break;
        case 4:
            if (match) {
                sendStop(m_alarm, overFrame);
                m_state = m_alarmCount != 0 ? 6 : 0;
            }
            break;
        case 5:
            --m_warnCount;
            // If the pre-event was ended before its alarm, state 1 is reached here or above with a
            // warn count of 0. needClear then has the event erased, and the destructor sends the
            // pre-event's Stop.
            m_state = m_alarmCount != 0 ? 5 : 1;
            break;
        default:
            break;
    }
    m_idleCount = 0;
}

void CWarnEvent::sendPause(const EventInfo& record, bool overFrame) {
    removeAlgEventId(record.data);
    notify(record, "Pause", overFrame);
    m_idleCount = 0;
}

bool CWarnEvent::needClear() {
    // Tested before valid(), so an event with no warns left is reported without an invalid message
    // in the log. The idle count is set back to 0 by each add, delete or pause that is carried
    // out.
    if (m_warnCount == 0) return true;
    if (!valid()) return true;
    return m_idleCount > 5;
}

void CWarnEvent::stopAll() {
    bool sent = true;
    switch (m_state) {
        case 1:
            sendStop(m_preEvent, false);
            break;
        case 2:
        case 3:
            sendStop(m_preEvent, false);
            sendStop(m_alarm, false);
            break;
        case 4:
            sendStop(m_alarm, false);
            break;
        default:
            sent = false;
            break;
    }
    if (sent) {
        // The Stops above are sent with OverFrame false; this document without a code follows them
        // with OverFrame true. It is left out when no Stop was sent.
        Json::Value closing;
        closing["ExternInfo"]["OverFrame"] = true;
        closing["Event"][0]["Action"] = "Stop";
        closing["Event"][0]["Data"] = Json::Value();
        m_sender(m_channel, closing);
    }
    // Reset to the empty state, so a second call, such as the one from the destructor, sends
    // nothing.
    m_state = 0;
    m_warnCount = 0;
    m_alarmCount = 0;
    m_preEventIds.clear();
}

void CWarnEvent::notify(const EventInfo& record, const char* action, bool overFrame) {
    m_sender(m_channel, eventMessage(record.code, action, record.index, record.data,
                                     record.parameter, overFrame));
}

void CWarnEvent::sendStart(EventInfo& record, bool overFrame) {
    if (record.data) {
        const Json::Value& c = jsonMember(*record.data, "Class");
        // The class of the latest Start that has one as text; a Start without it leaves the
        // earlier value in place.
        if (c.isString()) m_class = c.asString();
        removeAlgEventId(record.data);
    }
    notify(record, "Start", overFrame);
}

void CWarnEvent::sendStop(EventInfo& record, bool overFrame) {
    removeAlgEventId(record.data);
    notify(record, "Stop", overFrame);
}

void CWarnEvent::markPreEvent(EventInfo& record) {
    if (!m_preEventMgr) return;
    if (m_preEventMgr->isPreEventCode(record.code)) return;
    // Kept because record.code is overwritten with the pre-event code, while the linkage flags are
    // looked up under the original one.
    std::string original = record.code;
    m_preEventMgr->makePreEventCode(original, record.code);
    LinkageControl flags;
    if (m_preEventMgr->getLightControl(record.index, original, record.data.get(), flags))
        adjustEventHandler(flags.values, record.parameter, false);
    if (record.data) {
        const Json::Value& id = jsonMember(*record.data, "_ALGEventID_");
        const Json::Value& uuid = jsonMember(*record.data, "EventUUIDStr");
        // The id may arrive signed or unsigned, and asUInt64 does not accept negative values,
        // hence the two readings. Both are cut to 32 bits, so -1 becomes 4294967295;
        // associateAlarm builds its key in the same way, and the two must stay alike.
        if (id.isIntegral() && uuid.isString())
            m_preEventIds[static_cast<uint32_t>(
                id.isUInt64() ? id.asUInt64() : static_cast<uint64_t>(id.asInt64()))] =
                uuid.asString();
    }
}

void CWarnEvent::associateAlarm(EventInfo& record) {
    // Data that is missing or not an object is replaced by a new object, since the members below
    // can only be set on one.
    if (!record.data || !record.data->isObject())
        record.data = std::make_shared<Json::Value>(Json::objectValue);
    (*record.data)["HasAIPreEvent"] = true;
    LinkageControl flags;
    if (m_preEventMgr &&
        m_preEventMgr->getLightControl(record.index, record.code, record.data.get(), flags))
        adjustEventHandler(flags.values, record.parameter, true);
    const Json::Value& id = jsonMember(*record.data, "_ALGEventID_");
    if (id.isIntegral()) {
        uint32_t key = static_cast<uint32_t>(id.isUInt64() ? id.asUInt64()
                                                           : static_cast<uint64_t>(id.asInt64()));
        auto it = m_preEventIds.find(key);
        if (it != m_preEventIds.end()) {
            (*record.data)["AssociatedEvent"] = it->second;
            // Each stored UUID is used once: a later alarm with the same id gets no
            // AssociatedEvent unless another pre-event stores it again.
            m_preEventIds.erase(it);
        }
    }
}

// Splits the linkage actions between a pre-event and its alarm. With a flag of true a switch that
// is on stays on for the pre-event and goes off for the alarm; with false it is the other way
// round, so given the same flags the action is enabled in one of the two. Switches that are off
// stay off. It works on the parameter in place, which is why parse gives each task its own copy.
void CWarnEvent::adjustEventHandler(const bool flags[8],
                                    const std::shared_ptr<Json::Value>& parameter, bool alarm) {
    if (!parameter || !parameter->isObject()) return;
    Json::Value& p = *parameter;
    adjustSwitch(p, "AlarmOutEnable", flags[linkAlarm], alarm);
    // Asked first, as p["LightingLink"] would otherwise add an empty member to the parameter that
    // is sent.
    if (p.isMember("LightingLink"))
        adjustSwitch(p["LightingLink"], "Enable", flags[linkLighting], alarm);
    adjustSwitch(p, "LogEnable", flags[linkLog], alarm);
    adjustSwitch(p, "LogRemote", flags[linkLog], alarm);
    adjustSwitch(p, "MailEnable", flags[linkEmail], alarm);
    adjustSwitch(p, "VoiceEnable", flags[linkAudio], alarm);
    if (p.isMember("TrigerHttp"))
        adjustSwitch(p["TrigerHttp"], "TrigerHttpEnable", flags[linkSendCommand], alarm);
    adjustSwitch(p, "SnapshotEnable", flags[linkSnapshot], alarm);
    APP_DEBUG("adjustEventHandler alarm %d, param %s!\n", alarm ? 1 : 0, jsonStyled(p).c_str());
}

bool CWarnEvent::matchEventID(const EventInfo& alarm, const EventInfo& record) {
    if (!alarm.data && !record.data) return true;
    if (!alarm.data || !record.data) return false;
    // Two alarms that both lack an EventID compare as equal, null against null.
    return jsonMember(*alarm.data, "EventID") == jsonMember(*record.data, "EventID");
}

// ---- CWarnEventNotifier ----

bool CWarnEventNotifier::WarnEventKey::operator<(const WarnEventKey& o) const {
    if (channel != o.channel) return channel < o.channel;
    int c = code.compare(o.code);
    if (c != 0) return c < 0;
    return index < o.index;
}

namespace {
std::atomic<CWarnEventNotifier*> g_notifier{nullptr};
}  // namespace

CWarnEventNotifier* CWarnEventNotifier::instance() {
    static std::mutex mutex;
    // Double-checked creation: the acquire load pairs with the release store, so a thread that
    // sees the pointer also sees the finished object. The second load can be relaxed because the
    // mutex already orders it.
    CWarnEventNotifier* n = g_notifier.load(std::memory_order_acquire);
    if (n == nullptr) {
        std::lock_guard<std::mutex> lock(mutex);
        n = g_notifier.load(std::memory_order_relaxed);
        if (n == nullptr) {
            n = new CWarnEventNotifier(getVideoChannelNum());
            g_notifier.store(n, std::memory_order_release);
        }
    }
    return n;
}

void CWarnEventNotifier::stopInstance() {
    // Reads the pointer directly, as instance() would create a notifier just to stop it.
    CWarnEventNotifier* n = g_notifier.load(std::memory_order_acquire);
    if (n != nullptr) n->stop();
}

CWarnEventNotifier::CWarnEventNotifier(uint32_t channels, const WarnEventSender& sender,
                                       int checkSweeps)
    : Infra::CThread("CWarnEventNotifier", 64),
      m_channels(channels),
      m_sender(senderOrDefault(sender)),
      m_checkSweeps(checkSweeps),
      m_queue(queueMax, queueLevels),
      m_started(false) {
    for (uint32_t i = 0; i < channels; ++i) m_slots.emplace_back(new ChannelSlot);
}

CWarnEventNotifier::~CWarnEventNotifier() {
    stop();
    // The events still open end here, their Stops sent while the sender still exists.
    m_slots.clear();
}

bool CWarnEventNotifier::start() {
    Infra::CGuard guard(m_startMutex);
    if (m_started) return false;
    m_checkThread.reset(new Infra::CThreadLite(
        Infra::CThreadLite::ThreadProc(&CWarnEventNotifier::checkThreadProc, this), "checkThread",
        64));
    m_checkThread->createThread();
    createThread();
    m_started = true;
    return true;
}

void CWarnEventNotifier::stop() {
    Infra::CGuard guard(m_startMutex);
    if (!m_started) return;
    // The check thread first: it posts to the notifier thread.
    m_checkThread->destroyThread();
    m_checkThread.reset();
    // Cancel comes before the wake-up message. The other way round the thread could take the
    // message while still looping and block again, and destroyThread would wait for it.
    cancelThread();
    // Wakes the receiver; a task for no channel is ignored (also by a later start).
    WarnEventNotifyTask wake;
    wake.action = CWarnEvent::actionPulse;
    m_queue.sendMessage(wake, 0);
    destroyThread();
    m_started = false;
}

bool CWarnEventNotifier::inRange(int32_t channel) const {
    return channel >= 0 && static_cast<uint32_t>(channel) < m_channels;
}

void CWarnEventNotifier::logTask(const char* function, int line, const WarnEventNotifyTask& t) {
    APP_DEBUG(
        "%s:%d(%s) create task, control[%d], event[%s], channel[%d], index[%d], type[%d], "
        "action[%d].\n",
        __FILE__, line, function, t.control, t.code.c_str(), t.channel, t.index, t.type, t.action);
}

bool CWarnEventNotifier::post(const WarnEventNotifyTask& task) {
    return m_queue.sendMessage(task, 0);
}

bool CWarnEventNotifier::notifyEvents(int channel, const Json::Value& events,
                                      const Json::Value& rules) {
    {
        Infra::CGuard guard(m_startMutex);
        // The mutex covers only this test, so a long list of events does not hold up start or
        // stop.
        if (!m_started) return false;
    }
    bool frameEnd = false;
    bool result = true;
    if (events.isArray()) {
        for (Json::ArrayIndex i = 0; i < events.size(); ++i) {
            if (!parse(channel, events[i], rules, frameEnd, i + 1 == events.size())) {
                // The first event that cannot be parsed or queued ends the loop; those before it
                // stay queued.
                result = false;
                break;
            }
        }
    } else {
        result = parse(channel, events, rules, frameEnd, true);
    }
    // frameEnd still tells how the last queued event was marked. If the first of three events is
    // queued with overFrame false and the second matches no rule, it is true here, and the closing
    // frame task is sent although the result is false.
    if (frameEnd) postFrameEnd(channel);
    return result;
}

const Json::Value* CWarnEventNotifier::findRule(const Json::Value& event,
                                                const Json::Value& rules) {
    const Json::Value& data = jsonMember(event, "Data");
    std::string name = jsonText(jsonMember(data, "Name"));
    int id = jsonInt(jsonMember(data, "RuleID"));
    // The event's Name and RuleID must both equal the Name and Id of one rule. The rules may be an
    // array or a single object, and the pointer returned points into them, so it lasts as long as
    // they do.
    auto matches = [&](const Json::Value& rule) {
        return jsonText(jsonMember(rule, "Name")) == name && jsonInt(jsonMember(rule, "Id")) == id;
    };
    if (rules.isArray()) {
        for (const Json::Value& rule : rules)
            if (matches(rule)) return &rule;
        return nullptr;
    }
    return matches(rules) ? &rules : nullptr;
}

bool CWarnEventNotifier::parse(int channel, const Json::Value& event, const Json::Value& rules,
                               bool& frameEnd, bool last) {
    if (event.isNull()) return false;
    const Json::Value* rule = findRule(event, rules);
    if (rule == nullptr) return false;
    WarnEventNotifyTask task;
    task.channel = channel;
    task.index = channel;
    task.code = jsonText(jsonMember(event, "Code"));
    std::string action = jsonText(jsonMember(event, "Action"));
    task.action = action == "Start"  ? CWarnEvent::actionStart
                  : action == "Stop" ? CWarnEvent::actionStop
                                     : CWarnEvent::actionPulse;
    const Json::Value& state = llmState(event);
    // An LLM State of 1 marks a pre-event, which stays open until a Stop arrives for it. Anything
    // else, a missing State included, is an alarm that handleTimedTask opens and scheduleStop
    // later ends.
    task.type = state.isInt64() && state.asInt64() == 1 ? typePreEvent : typeAlarm;
    task.control = task.type == typePreEvent ? controlTracked : controlTimed;
    // Deep copies, so the edits made on the notifier thread do not reach the caller's events or
    // rules. An event's own parameter takes precedence over the rule's EventHandler.
    task.data = std::make_shared<Json::Value>(jsonMember(event, "Data"));
    task.parameter = std::make_shared<Json::Value>(jsonHas(event, "Paramter")
                                                       ? jsonMember(event, "Paramter")
                                                       : jsonMember(*rule, "EventHandler"));
    if (!last && m_queue.size() < m_queue.maxSize()) task.overFrame = false;
    logTask("parse", __LINE__, task);
    if (!post(task)) return false;
    frameEnd = !task.overFrame;
    return true;
}

bool CWarnEventNotifier::postFrameEnd(int channel) {
    WarnEventNotifyTask task;
    task.channel = channel;
    task.index = channel;
    task.code = "IntelliFrame";
    task.action = CWarnEvent::actionPulse;
    task.type = typeAlarm;
    task.data = std::make_shared<Json::Value>(Json::objectValue);
    (*task.data)["Action"] = "Start";
    task.overFrame = true;
    return post(task);
}

// Ends a pre-event when a later verdict arrives: State 2 or 3 is accepted, while 1, the value that
// opens one, is refused. The code and index have to match those of the Start, because they form
// the key of the stored event.
bool CWarnEventNotifier::delWarn(const Json::Value& event) {
    const Json::Value& state = llmState(event);
    if (!state.isUInt64() || (state.asUInt64() != 2 && state.asUInt64() != 3)) return false;
    const Json::Value& code = jsonMember(event, "Code");
    const Json::Value& index = jsonMember(event, "Index");
    WarnEventNotifyTask task;
    task.code = code.isString() ? code.asString() : std::string();
    task.index = index.isInt() ? index.asInt() : -1;
    if (task.code.empty() || !inRange(task.index)) return false;
    task.channel = task.index;
    task.action = CWarnEvent::actionStop;
    task.type = typePreEvent;
    task.control = controlTracked;
    // CWarnEvent::delWarn sends its Stop from the stored pre-event, so this data does not appear
    // in the message.
    task.data = std::make_shared<Json::Value>(event);
    logTask("delWarn", __LINE__, task);
    return post(task);
}

bool CWarnEventNotifier::postClear(uint32_t channel, const std::string& scene) {
    if (channel >= m_channels || scene.empty()) return false;
    WarnEventNotifyTask task;
    task.channel = static_cast<int32_t>(channel);
    task.index = static_cast<int32_t>(channel);
    task.type = typeClear;
    task.scene = scene;
    return post(task);
}

bool CWarnEventNotifier::postCheck() {
    WarnEventNotifyTask check;
    check.type = typeCheck;
    return post(check);
}

void CWarnEventNotifier::threadProc() {
    while (looping()) {
        WarnEventNotifyTask task;
        if (!m_queue.recvMessage(task, true, true)) continue;
        // Looked at again after the wait, since stop() cancels first and then sends a message to
        // end the wait. A task received at that point is dropped.
        if (!looping()) break;
        dispatch(task);
    }
}

void CWarnEventNotifier::dispatch(const WarnEventNotifyTask& task) {
    // The type is tested first because check and clear tasks set neither an action nor a control.
    if (task.type == typeCheck) {
        runCheckTask();
    } else if (task.type == typeClear) {
        clear(task);
    } else if (task.action == CWarnEvent::actionPulse) {
        handlePulseTask(task);
    } else if (task.control == controlTracked) {
        handleStateTask(task);
    } else if (task.control == controlTimed) {
        handleTimedTask(task);
    }
}

// The caller must hold the slot's mutex, and the reference is good only until the event is erased
// from the slot.
CWarnEvent& CWarnEventNotifier::findOrCreate(ChannelSlot& slot, const WarnEventNotifyTask& task) {
    WarnEventKey key{task.channel, task.code, task.index};
    std::unique_ptr<CWarnEvent>& event = slot.events[key];
    if (!event) event.reset(new CWarnEvent(task.code, task.index, m_sender));
    return *event;
}

void CWarnEventNotifier::handleStateTask(const WarnEventNotifyTask& task) {
    if (!inRange(task.channel)) return;
    ChannelSlot& slot = *m_slots[static_cast<size_t>(task.channel)];
    Infra::CGuard guard(slot.mutex);
    CWarnEvent& event = findOrCreate(slot, task);
    CWarnEvent::EventInfo record = recordOf(task);
    if (task.action == CWarnEvent::actionStart) {
        if (task.type == typePreEvent)
            event.addWarn(record, task.overFrame);
        else
            event.addAlarm(record, task.overFrame);
    } else if (task.action == CWarnEvent::actionStop) {
        if (task.type == typePreEvent)
            event.delWarn(record, task.overFrame);
        else
            event.delAlarm(record, task.overFrame);
        // A Stop for an event that was never started creates one above, which still has no warns
        // and is removed again here.
        if (event.needClear()) slot.events.erase(WarnEventKey{task.channel, task.code, task.index});
    }
}

void CWarnEventNotifier::handleTimedTask(const WarnEventNotifyTask& task) {
    // A Stop that arrives for a timed alarm is ignored; the one made by scheduleStop ends it.
    if (task.action != CWarnEvent::actionStart || !inRange(task.channel)) return;
    {
        ChannelSlot& slot = *m_slots[static_cast<size_t>(task.channel)];
        Infra::CGuard guard(slot.mutex);
        CWarnEvent& event = findOrCreate(slot, task);
        CWarnEvent::EventInfo record = recordOf(task);
        if (task.type == typePreEvent)
            event.addWarn(record, task.overFrame);
        else
            event.addAlarm(record, task.overFrame);
    }
    // Called after the block has released the slot mutex, so it is not held together with
    // m_timedMutex.
    scheduleStop(task);
}

void CWarnEventNotifier::scheduleStop(const WarnEventNotifyTask& task) {
    Infra::CGuard guard(m_timedMutex);
    if (m_timedStops.size() >= timedStopsMax) {
        // When the list is full, all waiting Stops are queued at once, ahead of their time, which
        // keeps the list bounded.
        for (const TimedStop& entry : m_timedStops) post(entry.task);
        m_timedStops.clear();
    }
    // The check thread sweeps about once a second: the first sweep takes 2 to 1, the second takes
    // 1 to 0 and posts the Stop, so an alarm stays open for roughly one to two seconds.
    m_timedStops.push_back(TimedStop{2, task});
    m_timedStops.back().task.action = CWarnEvent::actionStop;
    // Changed from timed to tracked so that dispatch sends the Stop to handleStateTask.
    m_timedStops.back().task.control = controlTracked;
}

void CWarnEventNotifier::checkThreadProc(Infra::CThreadLite& thread) {
    int sweeps = 0;
    while (thread.looping()) {
        {
            Infra::CGuard guard(m_timedMutex);
            for (auto it = m_timedStops.begin(); it != m_timedStops.end();) {
                if (--it->count <= 0) {
                    post(it->task);  // a refused Stop is lost
                    it = m_timedStops.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Zero or a negative value turns the periodic check off; with 3, every third sweep posts
        // one. The check itself runs on the notifier thread.
        if (m_checkSweeps > 0 && ++sweeps >= m_checkSweeps) {
            postCheck();
            sweeps = 0;
        }
        // One second, in steps, so that a notifier being destroyed does not wait for it.
        for (int i = 0; i < 10 && thread.looping(); ++i) Infra::CThread::sleep(100);
    }
}

void CWarnEventNotifier::handlePulseTask(const WarnEventNotifyTask& task) {
    if (!inRange(task.channel)) return;
    if (task.code == "IntelliFrame") {
        sendPulse(task);
        return;
    }
    // A temporary event serves only to send the Pause. It never leaves state 0, so its destructor
    // sends nothing, and the stored events and counts are untouched.
    CWarnEvent event(task.code, task.index, m_sender);
    event.sendPause(recordOf(task), task.overFrame);
}

void CWarnEventNotifier::sendPulse(const WarnEventNotifyTask& task) {
    const char* action = task.action == CWarnEvent::actionStop    ? "Stop"
                         : task.action == CWarnEvent::actionPulse ? "Pulse"
                                                                  : "Start";
    m_sender(static_cast<unsigned>(task.channel),
             eventMessage(task.code, action, task.index, task.data, task.parameter, true));
}

void CWarnEventNotifier::runCheckTask() {
    for (uint32_t ch = 0; ch < m_channels; ++ch) {
        ChannelSlot& slot = *m_slots[ch];
        // One channel is locked at a time, and the erase below may send Stops while that lock is
        // held.
        Infra::CGuard guard(slot.mutex);
        for (auto it = slot.events.begin(); it != slot.events.end();) {
            CWarnEvent& event = *it->second;
            event.raiseIdle();
            if (event.needClear()) {
                WARN_TRACE(Infra::logLevelDebug, " timeout, clear, code = %s, index = %d.\n",
                           it->first.code.c_str(), it->first.index);
                it = slot.events.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void CWarnEventNotifier::clear(const WarnEventNotifyTask& task) {
    APP_DEBUG("CWarnEventNotifier::clear scene[%s], channel[%d].\n", task.scene.c_str(),
              task.channel);
    if (!inRange(task.channel)) return;
    ChannelSlot& slot = *m_slots[static_cast<size_t>(task.channel)];
    Infra::CGuard guard(slot.mutex);
    for (auto it = slot.events.begin(); it != slot.events.end();) {
        CWarnEvent& event = *it->second;
        if (event.getClass() != task.scene) {
            ++it;
            continue;
        }
        event.stopAll();
        // stopAll has set the counts to 0, so needClear holds and the event is erased; its
        // destructor then has nothing more to send.
        if (event.needClear())
            it = slot.events.erase(it);
        else
            ++it;
    }
}

// Returns null for a channel out of range or an unknown key. The slot keeps ownership, so the
// pointer holds only until the event is erased.
const CWarnEvent* CWarnEventNotifier::findEvent(int channel, const std::string& code, int index) {
    if (!inRange(channel)) return nullptr;
    ChannelSlot& slot = *m_slots[static_cast<size_t>(channel)];
    Infra::CGuard guard(slot.mutex);
    auto it = slot.events.find(WarnEventKey{channel, code, index});
    return it == slot.events.end() ? nullptr : it->second.get();
}

}  // namespace Intelli
}  // namespace Zorvan

void loadWarnEventNotifier() {
    // start() also returns false when the notifier is already running, so a second call logs the
    // failure line and leaves the running threads alone.
    if (Zorvan::Intelli::CWarnEventNotifier::instance()->start())
        APP_INFO("WarnEvent Notifier start success!\n");
    else
        APP_INFO("WarnEvent Notifier start failed!\n");
}

void stopWarnEventNotifier() {
    Zorvan::Intelli::CWarnEventNotifier::stopInstance();
}
