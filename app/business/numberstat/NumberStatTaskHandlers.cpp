// Built with -ffp-contract=off: the people-number smoothing rounds its product first and adds in
// one fused step, exactly as written, on every compiler.
#define KV_SOURCE_NAME "Src/business/numberStat/NumberStat"

#include "app/business/numberstat/NumberStatTaskHandlers.h"

#include <cmath>

#include "app/analyser/FrameworkLog.h"
#include "app/business/numberstat/NumberStatResult.h"
#include "app/business/numberstat/NumberStatScene.h"
#include "app/business/videostatserver/CVideoStatServer.h"
#include "app/config/JsonAccess.h"
#include "app/framework/IntelliComponent.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/IntelliScene.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char* const kSourceFile = "Src/business/numberStat/NumberStat";
const size_t kMaxStayEntries = 300;
// A stay of this many seconds or less is a person passing by, not a stay.
const uint32_t kShortestStay = 2;

// A missing, negative or fractional value leaves out unchanged, which lets the constructor's
// defaults survive binding: a counting line without AreaID keeps area 1. The return value may be
// ignored for that reason.
bool readUnsigned(const Json::Value& v, const char* name, uint32_t& out) {
    const Json::Value& m = jsonMember(v, name);
    if (!m.isIntegral() || !m.isUInt()) return false;
    out = m.asUInt();
    return true;
}

// Same rule for signed values. A number outside the 32-bit range, such as 3000000000, is refused
// and the old value stays.
bool readSigned(const Json::Value& v, const char* name, int32_t& out) {
    const Json::Value& m = jsonMember(v, name);
    if (!m.isIntegral() || !m.isInt()) return false;
    out = m.asInt();
    return true;
}

uint32_t unsignedMember(const Json::Value& v, const char* name) {
    return jsonUInt(jsonMember(v, name));
}

// Both the array and a single entry may be null, so callers test the result. The index is not
// checked: i must be below the event's objNumOfEvent.
const VideoAnalyseObject* objectAt(const VideoAnalyseEvent& record, uint32_t i) {
    return record.objects != nullptr ? record.objects[i] : nullptr;
}

// Unsigned subtraction floored at zero: 3 less 5 gives 0 instead of wrapping to 4294967294.
uint32_t lessOrZero(uint32_t a, uint32_t b) {
    return a > b ? a - b : 0;
}

}  // namespace

// ---- base ---------------------------------------------------------------------------------------

CNumberStatBaseTaskHandler::CNumberStatBaseTaskHandler(IIntelliComponent* owner,
                                                       const CRuleCapSetting* cap, int ruleType)
    : IIntelliHandler(owner, cap, ruleType) {}

CNumberStatBaseTaskHandler::~CNumberStatBaseTaskHandler() {}

// Null before a scene is bound; callers test for it.
CVideoStatServer* CNumberStatBaseTaskHandler::channelServer() const {
    return m_scene != nullptr ? CVideoStatServer::instance(m_scene->getChannel()) : nullptr;
}

// Looks the channel's server up by class id through the component registry. A missing scene or
// factory comes back as null, which the callers treat as nothing recorded.
IVideoStatServer* CNumberStatBaseTaskHandler::registryServer(const char* classId) const {
    if (m_scene == nullptr) return nullptr;
    Component::IClient* client = nullptr;
    IVideoStatServer::IFactory* factory = Component::Detail::getComponentFactory<IVideoStatServer>(
        Component::ClassID{classId}, Component::ServerInfo::none, client);
    // The servers live for the process: nothing to release.
    return factory != nullptr ? factory->create(static_cast<int>(m_scene->getChannel())) : nullptr;
}

void CNumberStatBaseTaskHandler::doBusiness(const CEventRef& event, bool, Json::Value& doc) {
    if (event.getEvent() == nullptr) {
        APP_INFO("appinfo [%s--%s--%d]\n", kSourceFile, "doBusiness", __LINE__);
        return;
    }
    const Json::Value config = m_rule != nullptr ? m_rule->getConfig() : Json::Value();
    // The template has to be copied before counting, because doc is also the output:
    // appendEnterExitNum replaces it with an array while it still reads the template.
    Json::Value eventTemplate = doc;
    if (jsonHas(config, "EventHandler"))
        if (Json::Value* p = jsonMakeMember(eventTemplate, "Paramter")) *p = config["EventHandler"];
    // Of the seven counters, entered and exited are passed on here; CNumberStatTaskHandler
    // overrides this method to use them all.
    const NumberStatCounts counts = numberStatCounts(*event.getEvent());
    appendEnterExitNum(doc, config, eventTemplate, m_rule != nullptr ? m_rule->getRuleName() : "",
                       counts.entered, counts.exited);
}

bool CNumberStatBaseTaskHandler::appendEnterExitNum(Json::Value& events,
                                                    const Json::Value& ruleConfig,
                                                    const Json::Value& eventTemplate,
                                                    const std::string&, uint32_t entered,
                                                    uint32_t exited) {
    // A line whose scene type is "NumberStatPlan" counts in a server of its own; other lines use
    // the local one.
    const bool plan = m_owner != nullptr && m_owner->getSceneTypeName() == "NumberStatPlan";
    IVideoStatServer* server =
        registryServer(plan ? "NumberStatPlan" : Component::ClassID::local.text);
    // Leaves before events is touched, so the caller's document stays as it was when there is no
    // server or nobody passed.
    if (server == nullptr || (entered == 0 && exited == 0)) return false;
    // Reads the current time section's totals from the channel summary: entered, exited, and the
    // people inside as their difference, floored at 0.
    auto sectionCounts = [server](uint32_t out[3]) {
        Json::Value summary;
        server->getChannelSummary(summary);
        const Json::Value& s = jsonMember(summary, "VideoStatSummary");
        out[0] = unsignedMember(jsonMember(s, "EnteredSubtotal"), "TotalInTimeSection");
        out[1] = unsignedMember(jsonMember(s, "ExitedSubtotal"), "TotalInTimeSection");
        out[2] = lessOrZero(out[0], out[1]);
    };
    uint32_t before[3], after[3];
    // The two readings must enclose the append. Their difference is what shows that this very
    // event crossed a threshold.
    sectionCounts(before);
    if (!server->appendEnterExitNum(0, entered, exited)) return false;
    sectionCounts(after);
    const Json::Value& config = jsonMember(ruleConfig, "Config");
    const char* keys[3] = {"EnterThreshold", "ExitThreshold", "InsideThreshold"};
    const char* types[3] = {"EnterOver", "ExitOver", "InsideOver"};
    events = Json::Value(Json::arrayValue);
    for (int i = 0; i < 3; ++i) {
        const uint32_t threshold = unsignedMember(config, keys[i]);
        // A threshold of 0 is off. Otherwise an event is raised on the step that reaches it: with
        // threshold 10, going from 8 to 11 raises one, and 11 to 12 raises none. The inside number
        // can fall again, so its event can repeat after each new crossing.
        if (threshold == 0 || before[i] >= threshold || after[i] < threshold) continue;
        Json::Value event = eventTemplate;
        event["Action"] = "Start";
        event["Data"]["EnteredNumber"] = after[0];
        event["Data"]["ExitedNumber"] = after[1];
        event["Data"]["Number"] = after[2];
        event["Data"]["Type"] = types[i];
        events.append(event);
    }
    // True means the numbers were recorded, whether or not a threshold was crossed.
    return true;
}

// This and the two appendInsideMan methods use the local server whatever the scene type is, unlike
// appendEnterExitNum. False means no server or a refused update.
bool CNumberStatBaseTaskHandler::updateInsideCount(uint32_t first, int32_t count) {
    IVideoStatServer* server = registryServer(Component::ClassID::local.text);
    return server != nullptr && server->updateInsideCount(first, count);
}

bool CNumberStatBaseTaskHandler::appendInsideMan(const char* ruleType, uint32_t countAtEntry,
                                                 uint32_t enterTime, uint32_t exitTime) {
    IVideoStatServer* server = registryServer(Component::ClassID::local.text);
    return server != nullptr &&
           server->appendInsideMan(ruleType, countAtEntry, enterTime, exitTime);
}

bool CNumberStatBaseTaskHandler::appendInsideMan(IVideoStatServer::InsideMan& record) {
    IVideoStatServer* server = registryServer(Component::ClassID::local.text);
    return server != nullptr && server->appendInsideMan(record);
}

// ---- counting line ------------------------------------------------------------------------------

CNumberStatTaskHandler::CNumberStatTaskHandler(IIntelliComponent* owner, const CRuleCapSetting* cap,
                                               int ruleType)
    : CNumberStatBaseTaskHandler(owner, cap, ruleType),
      m_videoStatServer(nullptr),
      m_areaId(1),
      m_presetId(0) {}

CNumberStatTaskHandler::~CNumberStatTaskHandler() {}

void CNumberStatTaskHandler::bindRule(IIntelliScene* scene, IIntelliRule* rule) {
    IIntelliHandler::bindRule(scene, rule);
    // The handler keeps this copy and doBusiness reads it, so a changed rule takes effect with the
    // next bindRule.
    m_ruleConfig = rule != nullptr ? rule->getConfig() : Json::Value();
    readUnsigned(jsonMember(m_ruleConfig, "Config"), "AreaID", m_areaId);
    readUnsigned(m_ruleConfig, "PtzPresetId", m_presetId);
    m_videoStatServer = channelServer();
    // Registers the area under plan and area number, with kind 0 for a counting line; bindArea
    // passes 1 for head counts and 2 for queues. The rule's Config goes along here, whereas the
    // other kinds pass an empty value.
    if (m_videoStatServer != nullptr)
        m_videoStatServer->registerStatRule(m_presetId, m_areaId, 0,
                                            jsonMember(m_ruleConfig, "Config"));
}

bool CNumberStatTaskHandler::appendInsideManEx(IVideoStatServer::InsideMan& record) {
    CVideoStatServer* server = channelServer();
    return server != nullptr && server->appendInsideManEx(record);
}

void CNumberStatTaskHandler::doBusiness(const CEventRef& event, bool, Json::Value& doc) {
    if (event.getEvent() == nullptr) return;
    // On entry doc holds the event template. It is saved and doc cleared before the early returns,
    // so an event that crosses no threshold gives a null document rather than a bare template.
    const Json::Value eventTemplateIn = doc;
    doc = Json::Value();
    const NumberStatCounts c = numberStatCounts(*event.getEvent());
    // The record's order: entered, exited, inside (not counted by a line), passed, the
    // duplicates, the filtered.
    const uint32_t counters[8] = {c.entered,         c.exited,        0,
                                  c.passed,          c.enteredDup,    c.exitedDup,
                                  c.enteredFiltered, c.exitedFiltered};
    bool any = false;
    // An event with eight zero counters writes no record and raises nothing.
    for (uint32_t v : counters) any = any || v != 0;
    if (!any) return;
    m_videoStatServer = channelServer();
    if (m_videoStatServer == nullptr) return;
    const Json::Value& config = jsonMember(m_ruleConfig, "Config");
    // The fallbacks, area 1 and plan 0, equal the constructor's defaults, so counts go to the area
    // bindRule registered even when the rule names neither.
    const uint32_t area = static_cast<uint32_t>(jsonInt(jsonMember(config, "AreaID"), 1));
    const uint32_t preset =
        static_cast<uint32_t>(jsonInt(jsonMember(m_ruleConfig, "PtzPresetId"), 0));

    uint32_t before[8] = {}, after[8] = {};
    // Read before and after the append for the crossing test below. The inside number goes into
    // the record as 0, so the one compared is the server's own.
    m_videoStatServer->getAreaSectionCounts(preset, area, before);
    IVideoStatServer::InsideMan record{};
    record.channel = static_cast<uint16_t>(m_scene->getChannel());
    record.plan = static_cast<uint8_t>(preset);
    record.area = static_cast<uint8_t>(area);
    record.ruleType = "NumberStat";
    // The slots keep the order of counters, and the thresholds below index the server's counters
    // in that same order. A change to one means a change to the others.
    for (int i = 0; i < 8; ++i) record.values[i] = counters[i];
    m_videoStatServer->appendInsideManEx(record);
    m_videoStatServer->getAreaSectionCounts(preset, area, after);

    const bool passed = m_videoStatServer->isPassCounted();
    uint32_t timeCfgNum = 0;
    const bool duplicates = m_videoStatServer->getDuplicateRemoval(timeCfgNum);
    struct Threshold {
        // counter is the index into before and after; key names the limit in the rule's Config,
        // and type is the word sent in the event.
        const char* key;
        const char* type;
        int counter;
    } const thresholds[4] = {{"EnterThreshold", "EnterOver", 0},
                             {"ExitThreshold", "ExitOver", 1},
                             {"InsideThreshold", "InsideOver", 2},
                             {"PassedThreshold", "PassOver", 3}};
    Json::Value eventTemplate = eventTemplateIn;
    for (const Threshold& t : thresholds) {
        // A PassedThreshold in the rule has no effect while the server does not count passes.
        if (t.counter == 3 && !passed) continue;
        const uint32_t threshold = unsignedMember(config, t.key);
        // True just on the step that reaches the limit. With threshold 100, going from 98 to 102
        // raises the event, as does 98 to exactly 100; 100 to 103 does not. One event can cross
        // several limits and then gives several entries.
        if (threshold == 0 || !(before[t.counter] < threshold && threshold <= after[t.counter]))
            continue;
        // The template is reused from one threshold to the next. That works because each round
        // overwrites the same keys, passed and duplicates don't change inside the loop, and append
        // stores a copy.
        eventTemplate["Action"] = "Start";
        Json::Value& data = eventTemplate["Data"];
        data["EnteredNumber"] = after[0];
        data["ExitedNumber"] = after[1];
        data["Number"] = after[2];
        if (passed) data["PassedNumber"] = after[3];
        // Sent just when duplicate removal is on. With 10 entered and 3 duplicates,
        // EnteredNoDupNumber is 7.
        if (duplicates) {
            data["EnteredDupNumber"] = after[4];
            data["ExitedDupNumber"] = after[5];
            // More duplicates than people would be a counter fault: 0, not a wrapped count.
            data["EnteredNoDupNumber"] = lessOrZero(after[0], after[4]);
            data["ExitedNoDupNumber"] = lessOrZero(after[1], after[5]);
        }
        data["Type"] = t.type;
        doc.append(eventTemplate);
    }
}

// ---- area and queue -----------------------------------------------------------------------------

CNumberStatAreaHandlerBase::CNumberStatAreaHandlerBase(IIntelliComponent* owner,
                                                       const CRuleCapSetting* cap, int ruleType)
    : CNumberStatBaseTaskHandler(owner, cap, ruleType),
      m_videoStatServer(nullptr),
      m_lastFrameSeq(0),
      m_smoothed(0.0f),
      m_stayDetectOn(false),
      m_alarmOn(true),
      m_manNumThreshold(0),
      m_manNumDetectType(0),
      m_stayMinDuration(0),
      m_lastNumber(0),
      m_frameCounter(0),
      m_areaId(0),
      m_planId(0),
      m_currentNumber(0),
      m_lastReportedNumber(0),
      m_aiMode(false) {}

CNumberStatAreaHandlerBase::~CNumberStatAreaHandlerBase() {
    Infra::CGuard guard(m_stayMutex);
    m_stayTimeMap.clear();
}

size_t CNumberStatAreaHandlerBase::stayCount() {
    Infra::CGuard guard(m_stayMutex);
    return m_stayTimeMap.size();
}

// Counts the objects in a present state. Someone who has just left is still listed in the event
// but not counted: five objects with one in state 4 give 4.
uint32_t CNumberStatAreaHandlerBase::personCount(const VideoAnalyseEvent& record) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < record.objNumOfEvent; ++i) {
        const VideoAnalyseObject* o = objectAt(record, i);
        if (o != nullptr && isNumberStatPresent(*o)) ++count;
    }
    return count;
}

// Shared binding of the area and queue rules; kind tells the server which one it registers.
// Options missing from the rule keep their current values.
void CNumberStatAreaHandlerBase::bindArea(IIntelliScene* scene, IIntelliRule* rule, int32_t kind) {
    IIntelliHandler::bindRule(scene, rule);
    m_ruleConfig = rule != nullptr ? rule->getConfig() : Json::Value();
    const Json::Value& config = jsonMember(m_ruleConfig, "Config");
    readUnsigned(config, "StayMinDuration", m_stayMinDuration);
    // Depends on StayMinDuration having been read just above. With a minimum of 0 stay alarms are
    // kept off, since otherwise practically every visitor would raise one.
    if (jsonHas(config, "StayDetectEnable"))
        m_stayDetectOn = jsonBool(config["StayDetectEnable"]) && m_stayMinDuration != 0;
    // The number alarm is on unless the rule switches it off; the constructor starts with true.
    if (jsonHas(config, "ManNumAlarmEnable"))
        m_alarmOn = jsonBool(config["ManNumAlarmEnable"], true);
    readSigned(config, "Threshold", m_manNumThreshold);
    readSigned(config, "DetectType", m_manNumDetectType);
    readUnsigned(config, "AreaID", m_areaId);
    readUnsigned(config, "PlanId", m_planId);
    m_videoStatServer = channelServer();
    if (m_videoStatServer != nullptr)
        m_videoStatServer->registerStatRule(m_planId, m_areaId, kind, Json::Value());
}

// Null when no scene is bound or it is of another class; doBusiness then does nothing.
CNumberStatScene* CNumberStatAreaHandlerBase::numberStatScene() const {
    return dynamic_cast<CNumberStatScene*>(m_scene);
}

// Watches the number of people against the rule's threshold. The count is smoothed over successive
// results, judged at intervals, and compared with the previously judged number, so an event marks
// a change of side and is not repeated while the number stays put. The caller chooses the event
// code, the key of the number and whether the detect type is sent.
void CNumberStatAreaHandlerBase::numberDetection(const VideoAnalyseEvent& record,
                                                 const Json::Value& eventTemplate,
                                                 Json::Value& events, const char* code,
                                                 const char* numberKey, bool withDetectType,
                                                 const char* logTag) {
    const float x = static_cast<float>(m_currentNumber);
    int32_t n = 0;
    // An empty area resets the average at once instead of letting it fade over many results.
    if (m_currentNumber == 0) {
        m_smoothed = 0.0f;
    } else {
        const float kept = m_smoothed * 0.9f;
        // Nine tenths of the old average plus one tenth of the new count; adding 0.5 before the
        // cast rounds to the nearest whole number. A steady count of 10 starting from 0 gives
        // averages 1.0, 1.9, 2.71 and so the numbers 1, 2, 3. A short miscount therefore moves the
        // result little.
        m_smoothed = std::fma(x, 0.1f, kept);
        n = static_cast<int32_t>(m_smoothed + 0.5f);
    }
    // The interval is waived on the smoothed number, not the raw count. A single person entering
    // an empty area gives 0.1, 0.19, 0.271 and so on, still rounds to 0 for six results, and is
    // judged each time until the seventh gives 1.
    ++m_frameCounter;
    // A number of 0 is judged at once, any other once every 21 results.
    if (m_frameCounter <= 20 && n != 0) return;

    // l is the number at the last judgement, which may be up to 21 results old, not the number of
    // the previous result.
    const int32_t t = m_manNumThreshold, l = m_lastNumber;
    bool crossing = false;
    // First half of the test, on the old number: type 0 starts from above the threshold, 1 from
    // below, 3 from any other number, 4 from the threshold itself. Another type raises no event.
    switch (m_manNumDetectType) {
        case 0:
            crossing = l > t;
            break;
        case 1:
            crossing = l < t;
            break;
        case 3:
            crossing = l != t;
            break;
        case 4:
            crossing = l == t;
            break;
        default:
            break;
    }
    // Stored before the returns below, so the next judgement compares with this one even when no
    // event is raised.
    m_lastNumber = n;
    m_frameCounter = 0;
    if (!crossing) return;
    bool holds = false;
    // Second half, on the new number: it must now be on the opposite side. With type 1 and
    // threshold 5, going from 4 to 6 raises an event; from 6 to 7 the first half already fails,
    // and the number must drop below 5 before another can come.
    switch (m_manNumDetectType) {
        case 0:
            holds = n <= t;
            break;
        case 1:
            holds = n >= t;
            break;
        case 3:
            holds = n == t;
            break;
        case 4:
            holds = n != t;
            break;
        default:
            break;
    }
    if (!holds) return;

    Json::Value event = eventTemplate;
    event["Code"] = code;
    event["Action"] = "Start";
    Json::Value& data = event["Data"];
    data["AreaID"] = m_areaId;
    data["PresetID"] = m_planId;
    if (jsonHas(m_ruleConfig, "EventHandler")) event["Paramter"] = m_ruleConfig["EventHandler"];
    for (uint32_t i = 0; i < record.objNumOfEvent; ++i) {
        const VideoAnalyseObject* o = objectAt(record, i);
        if (o == nullptr) continue;
        Json::Value box(Json::arrayValue);
        // The box is stored under the object's own index in the event, so a null object leaves its
        // place empty and the later ones keep their positions.
        for (int32_t v : {o->x1, o->y1, o->x2, o->y2}) box.append(v);
        data["ManList"][i]["BoundingBox"] = box;
    }
    // The number sent is this event's object count, while the decision above was made on the
    // smoothed number; the two can differ.
    data[numberKey] = static_cast<unsigned>(record.objNumOfEvent);
    if (withDetectType)
        data["DetectType"] = m_manNumDetectType == 3   ? 2
                             : m_manNumDetectType == 4 ? 3
                                                       : m_manNumDetectType;
    events.append(event);
    // Keeps the whole list so far, including stay events raised earlier for the same result.
    m_lastEvents = events;
    APP_INFO(
        "appinfo [%s:%s:%d][%s] ManNumDetectionEvent is areaID=%d, m_manNumDetectType=%d, "
        "validManNum=%d, m_manNumThreshold=%d\n",
        kSourceFile, withDetectType ? "manNumDetection" : "queueNumDetection", __LINE__, logTag,
        static_cast<int>(m_areaId), m_manNumDetectType, n, m_manNumThreshold);
}

// Starts a record afresh, with slot 1 holding the current number of people. m_currentNumber must
// be final by then; the other slots are filled later for a single person's stay.
void CNumberStatAreaHandlerBase::fillRecord(IVideoStatServer::InsideMan& record,
                                            const char* ruleType) {
    record = IVideoStatServer::InsideMan{};
    record.channel = static_cast<uint16_t>(m_scene != nullptr ? m_scene->getChannel() : 0);
    record.plan = static_cast<uint8_t>(m_planId);
    record.area = static_cast<uint8_t>(m_areaId);
    record.ruleType = ruleType;
    record.values[1] = m_currentNumber;
}

void CNumberStatAreaHandlerBase::reportNumber(IVideoStatServer::InsideMan& record) {
    // Writes a record just when the number has changed since the last one. The last number starts
    // at 0, so an area that is empty from the beginning writes none.
    if (m_currentNumber == m_lastReportedNumber) return;
    m_lastReportedNumber = m_currentNumber;
    appendInsideMan(record);
}

Json::Value CNumberStatAreaHandlerBase::stayEvent(const Json::Value& eventTemplate,
                                                  const char* code) const {
    Json::Value event = eventTemplate;
    event["Code"] = code;
    event["Action"] = "Start";
    event["Data"]["AreaID"] = m_areaId;
    event["Data"]["PresetID"] = m_planId;
    if (jsonHas(m_ruleConfig, "EventHandler")) event["Paramter"] = m_ruleConfig["EventHandler"];
    return event;
}

// Goes through the people admitted earlier and finds each in the new event. For someone who left
// it writes the stay when reportLeaving is set, and removes the entry; for someone staying too
// long it raises one event. report comes prepared by fillRecord, and its person slots are
// overwritten for each leaver.
void CNumberStatAreaHandlerBase::walkStays(const VideoAnalyseEvent& record,
                                           IVideoStatServer::InsideMan& report, bool reportLeaving,
                                           const Json::Value& eventTemplate, Json::Value& events,
                                           const char* code) {
    Infra::CGuard guard(m_stayMutex);
    for (auto entry = m_stayTimeMap.begin(); entry != m_stayTimeMap.end();) {
        const VideoAnalyseObject* person = nullptr;
        NumberStatStay stay{};
        // A match needs the same id and a stay record; an object without the record is treated as
        // not found.
        for (uint32_t i = 0; i < record.objNumOfEvent && person == nullptr; ++i) {
            const VideoAnalyseObject* o = objectAt(record, i);
            if (o != nullptr && o->id == entry->first && numberStatStay(*o, stay)) person = o;
        }
        // Someone missing from this event may return, so the entry is kept. It goes when the
        // person is reported as left, or when capStayMap makes room.
        if (person == nullptr) {
            ++entry;
            continue;
        }
        const bool left = numberStatState(*person) == numberStatStateLeft;
        // Stays of up to 2 seconds are not recorded. Otherwise the slots take the id, the start,
        // the end and the number of people at admission: admitted at 1000 with a stay of 30 gives
        // 1000 and 1030.
        if (reportLeaving && left && stay.stayTime > kShortestStay) {
            report.values[0] = entry->first;
            report.values[2] = entry->second.admitTime;
            report.values[3] = entry->second.admitTime + stay.stayTime;
            report.values[4] = entry->second.admitNumber;
            appendInsideMan(report);
        }
        // The stay must exceed the minimum: with 60, a stay of 60 is quiet and 61 raises the
        // event. raised stops it from coming again with the following results, and a person who
        // has left no longer raises one.
        if (!m_aiMode && m_stayDetectOn && !entry->second.raised &&
            stay.stayTime > m_stayMinDuration && !left) {
            // reportLeaving also tells the callers apart for the log: true comes from the area
            // rule, false from the queue rule.
            if (reportLeaving)
                APP_INFO(
                    "appinfo [%s:%s:%d][manStayDetection] StayDetectionEvent objectId=%d in "
                    "areaID=%d, curStayTime=%d, m_stayMinDuration=%d \n",
                    kSourceFile, "manStayDetection", __LINE__, static_cast<int>(entry->first),
                    static_cast<int>(m_areaId), static_cast<int>(stay.stayTime),
                    static_cast<int>(m_stayMinDuration));
            else
                APP_INFO(
                    "appinfo [%s:%s:%d][CQueueDetection] StayDetectionEvent objectId=%d in "
                    "areaID=%d, curStayTime=%d, m_stayMinDuration=%d,objState=%d \n",
                    kSourceFile, "queueStayDetection", __LINE__, static_cast<int>(entry->first),
                    static_cast<int>(m_areaId), static_cast<int>(stay.stayTime),
                    static_cast<int>(m_stayMinDuration),
                    static_cast<int>(numberStatState(*person)));
            events.append(stayEvent(eventTemplate, code));
            entry->second.raised = true;
        }
        // erase returns the next entry; stepping the erased iterator would be invalid, so the loop
        // header has no increment.
        if (left)
            entry = m_stayTimeMap.erase(entry);
        else
            ++entry;
    }
}

// Runs after walkStays, so a newly admitted person is first judged with a later event.
void CNumberStatAreaHandlerBase::admitStays(const VideoAnalyseEvent& record, uint32_t now) {
    Infra::CGuard guard(m_stayMutex);
    for (uint32_t i = 0; i < record.objNumOfEvent; ++i) {
        const VideoAnalyseObject* o = objectAt(record, i);
        NumberStatStay stay{};
        // An id already in the map is skipped, which preserves its first admission time and its
        // raised mark.
        if (o == nullptr || !numberStatStay(*o, stay) || m_stayTimeMap.count(o->id) != 0) continue;
        // Only people in state 0 whose stay has not yet passed the minimum are taken. With a
        // minimum of 60, someone first seen at 75 seconds is not admitted, and so gets neither a
        // stay event nor a stay record.
        if (numberStatState(*o) != 0 || stay.stayTime > m_stayMinDuration) continue;
        // Keeps the result's time and the number of people at this moment; walkStays puts both
        // into the record when the person leaves.
        m_stayTimeMap[o->id] = StayEntry{now, m_currentNumber, false};
    }
}

void CNumberStatAreaHandlerBase::capStayMap() {
    Infra::CGuard guard(m_stayMutex);
    // Bounds the map against people whose leaving was never reported. At 300 entries one is
    // dropped, leaving 299. It runs once per event, so after an event that admits many the map
    // shrinks by one at a time.
    if (m_stayTimeMap.size() < kMaxStayEntries) return;
    m_stayTimeMap.erase(m_stayTimeMap.begin());
    APP_DEBUG("appdebug1 %s[%d][%s] m_stayTimeMap Count[%d].\n", kSourceFile, __LINE__,
              "doBusiness", static_cast<int>(m_stayTimeMap.size()));
}

// ---- people in an area --------------------------------------------------------------------------

CAreaManNumStatTaskHandler::CAreaManNumStatTaskHandler(IIntelliComponent* owner,
                                                       const CRuleCapSetting* cap, int ruleType)
    : CNumberStatAreaHandlerBase(owner, cap, ruleType) {}

CAreaManNumStatTaskHandler::~CAreaManNumStatTaskHandler() {}

void CAreaManNumStatTaskHandler::bindRule(IIntelliScene* scene, IIntelliRule* rule) {
    bindArea(scene, rule, 1);
    // Read once at binding, from the server. It silences the stay events in walkStays; the number
    // alarm and the leaving records go on.
    if (m_videoStatServer != nullptr) m_aiMode = m_videoStatServer->isManNumAIMode();
}

void CAreaManNumStatTaskHandler::doBusiness(const CEventRef& event, bool, Json::Value& doc) {
    CNumberStatScene* scene = numberStatScene();
    if (scene == nullptr || event.getEvent() == nullptr) return;
    // Without a rule, the type the handler was created with decides which of the scene's maps gets
    // the count.
    const int ruleType = m_rule != nullptr ? m_rule->getAlgRuleType() : m_ruleType;
    const VideoAnalyseEvent& record = *event.getEvent();
    const uint32_t count = personCount(record);
    // Done before the result packet is looked at, so the count in the video stream stays current
    // even when the detection below is skipped.
    scene->setAreaCount(ruleType, count, m_planId, m_areaId);
    m_currentNumber = count;

    const VideoAnalysePacket* result = event.getAnalyseResult();
    if (result != nullptr) m_lastFrameSeq = static_cast<uint32_t>(result->frameSeq);
    if (result == nullptr || result->eventNum == 0 || result->events == nullptr) {
        APP_WARN("appwarn [%s:%s:%d] pPacket events is NULL\n", kSourceFile, "doBusiness",
                 __LINE__);
    } else {
        // The template moves aside and doc becomes the list of events, null if neither detection
        // raises one.
        const Json::Value eventTemplate = doc;
        doc = Json::Value();
        m_lastEvents = Json::Value();
        // Stay events come before number events in the list, and m_lastEvents later copies both.
        // The result's time is cut to 32 bits, as the records hold it.
        manStayDetection(record, static_cast<uint32_t>(result->utc), eventTemplate, doc);
        manNumDetection(record, eventTemplate, doc);
    }
    capStayMap();
}

void CAreaManNumStatTaskHandler::manStayDetection(const VideoAnalyseEvent& record, uint32_t now,
                                                  const Json::Value& eventTemplate,
                                                  Json::Value& events) {
    // One record serves both purposes: first the changed number of people, then, with the person
    // slots filled in by walkStays, each stay that ended.
    IVideoStatServer::InsideMan report;
    fillRecord(report, "ManNumDetection");
    reportNumber(report);
    walkStays(record, report, true, eventTemplate, events, "StayDetection");
    admitStays(record, now);
}

void CAreaManNumStatTaskHandler::manNumDetection(const VideoAnalyseEvent& record,
                                                 const Json::Value& eventTemplate,
                                                 Json::Value& events) {
    // With the alarm off the smoothing stands still too, so after switching it on the average
    // continues from its old value.
    if (!m_alarmOn) return;
    numberDetection(record, eventTemplate, events, "ManNumDetection", "CurrentNumber", true,
                    "manNumDetection");
}

// ---- queue --------------------------------------------------------------------------------------

CQueueDetectionTaskHandler::CQueueDetectionTaskHandler(IIntelliComponent* owner,
                                                       const CRuleCapSetting* cap, int ruleType)
    : CNumberStatAreaHandlerBase(owner, cap, ruleType) {}

CQueueDetectionTaskHandler::~CQueueDetectionTaskHandler() {}

void CQueueDetectionTaskHandler::bindRule(IIntelliScene* scene, IIntelliRule* rule) {
    APP_INFO("appinfo D nitWithScene\n");
    // Unlike the area rule, the queue rule does not ask the server for the AI mode here;
    // queueStayDetection works it out from the events.
    bindArea(scene, rule, 2);
}

void CQueueDetectionTaskHandler::doBusiness(const CEventRef& event, bool, Json::Value& doc) {
    CNumberStatScene* scene = numberStatScene();
    if (scene == nullptr || event.getEvent() == nullptr) return;
    const int ruleType = m_rule != nullptr ? m_rule->getAlgRuleType() : m_ruleType;
    const VideoAnalyseEvent& record = *event.getEvent();
    // Provisional: queueStayDetection may still replace this number, which is why the scene gets
    // it at the end and not here.
    m_currentNumber = personCount(record);

    const VideoAnalysePacket* result = event.getAnalyseResult();
    if (result == nullptr || result->eventNum == 0 || result->events == nullptr) {
        APP_WARN("appwarn [%s:%s:%d] pPacket events is NULL\n", kSourceFile, "doBusiness",
                 __LINE__);
    } else {
        const Json::Value eventTemplate = doc;
        doc = Json::Value();
        m_lastEvents = Json::Value();
        // Has to run before queueNumDetection, as it settles both the number and the AI mode that
        // the number check reads.
        queueStayDetection(record, result->frameSeq, static_cast<uint32_t>(result->utc),
                           eventTemplate, doc);
        queueNumDetection(record, eventTemplate, doc);
    }
    // In AI mode the scene's queue count is left as it was. Otherwise it takes the number as
    // settled above, also when the packet was missing and detection was skipped.
    if (!m_aiMode) scene->setAreaCount(ruleType, m_currentNumber, m_planId, m_areaId);
    capStayMap();
}

void CQueueDetectionTaskHandler::queueStayDetection(const VideoAnalyseEvent& record,
                                                    uint64_t frameSeq, uint32_t now,
                                                    const Json::Value& eventTemplate,
                                                    Json::Value& events) {
    // A second event of the same frame carries no new count.
    if (static_cast<uint32_t>(frameSeq) == m_lastFrameSeq) m_currentNumber = m_lastReportedNumber;
    IVideoStatServer::InsideMan report;
    fillRecord(report, "QueueDetection");
    // Updated after the comparison above, which needs the previous frame's number.
    m_lastFrameSeq = static_cast<uint32_t>(frameSeq);
    reportNumber(report);
    // Decided anew for each event: one person with a queue time is enough to switch the mode on,
    // and an event without any switches it off. While it is on, the handler's own stay map is
    // neither walked nor filled.
    m_aiMode = reportQueueTimes(record, report);
    if (m_aiMode) return;
    // false, because leaving a queue writes no record here; finished queue times are recorded by
    // reportQueueTimes.
    walkStays(record, report, false, eventTemplate, events, "QueueStayDetection");
    admitStays(record, now);
}

// Records the queue times the analyser measured itself and tells whether the event had any.
bool CQueueDetectionTaskHandler::reportQueueTimes(const VideoAnalyseEvent& record,
                                                  IVideoStatServer::InsideMan& report) {
    bool any = false;
    for (uint32_t i = 0; i < record.objNumOfEvent; ++i) {
        const VideoAnalyseObject* o = objectAt(record, i);
        NumberStatStay stay{};
        if (o == nullptr || !numberStatStay(*o, stay) || stay.queueTime == 0) continue;
        // Set before the short times are filtered out, so a person who queued for just 2 seconds
        // still counts for the mode although no record is written.
        any = true;
        if (stay.queueTime <= kShortestStay) continue;
        // The start is worked back from the end: leaving at 1000 after 40 seconds in the queue
        // gives 960 to 1000. Slot 1 keeps the number of people from fillRecord.
        const uint32_t end = static_cast<uint32_t>(stay.leaveTime);
        report.values[0] = o->id;
        report.values[2] = end - stay.queueTime;
        report.values[3] = end;
        appendInsideMan(report);
    }
    return any;
}

void CQueueDetectionTaskHandler::queueNumDetection(const VideoAnalyseEvent& record,
                                                   const Json::Value& eventTemplate,
                                                   Json::Value& events) {
    // In AI mode the smoothing is skipped along with the alarm, so the average waits unchanged
    // until the mode is off.
    if (!m_alarmOn || m_aiMode) return;
    // The queue event carries its number under "Number" and omits the detect type, which the area
    // event includes.
    numberDetection(record, eventTemplate, events, "QueueNumDetection", "Number", false,
                    "CQueueDetection");
}

}  // namespace Intelli
}  // namespace Zorvan
