// The task handlers of the people-counting rules, one per rule of a scene:
// - CNumberStatTaskHandler (counting line, type 14): adds each result's counters to the
//   channel's statistics and raises "EnterOver", "ExitOver", "InsideOver" and "PassOver" when a
//   section counter reaches its threshold;
// - CAreaManNumStatTaskHandler (people in an area, 142) and CQueueDetectionTaskHandler (queue,
//   29): keep the scene's head count, report count changes and finished stays to the statistics
//   server, raise stay events for people who stay longer than the minimum and the smoothed
//   people-number alarm ("ManNumDetection", "QueueNumDetection").
// All run on the analyser's result thread of their scene, one result at a time.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>

#include "app/business/videostatserver/VideoStatServer.h"
#include "app/framework/IntelliHandler.h"
#include "shared/base/Mutex.h"

struct VideoAnalyseEvent;

namespace Zorvan {
namespace Intelli {

class CVideoStatServer;
class CNumberStatScene;

// The create and release functions of a handler class, as the component registers them.
template <class Handler>
struct HandlerFunctions {
    static IIntelliHandler* create(IIntelliComponent* owner, CRuleCapSetting* cap, int ruleType) {
        return new Handler(owner, cap, ruleType);
    }
    static void release(IIntelliHandler* handler) { delete handler; }
};

class CNumberStatBaseTaskHandler : public IIntelliHandler {
public:
    CNumberStatBaseTaskHandler(IIntelliComponent* owner, const CRuleCapSetting* cap, int ruleType);
    ~CNumberStatBaseTaskHandler() override;

    // The entered and exited counts of the event through appendEnterExitNum.
    void doBusiness(const CEventRef& event, bool realTime, Json::Value& doc) override;
    // Threshold events on the channel summary's section counters; false without a server or
    // when the server refuses the counts. The server is the registry's "NumberStatPlan" class
    // for a handler of the component of that name, the "Local" one otherwise.
    virtual bool appendEnterExitNum(Json::Value& events, const Json::Value& ruleConfig,
                                    const Json::Value& eventTemplate, const std::string& ruleName,
                                    uint32_t entered, uint32_t exited);
    // Forwarded to the channel's statistics server of the registry; false without one.
    virtual bool updateInsideCount(uint32_t first, int32_t count);
    virtual bool appendInsideMan(const char* ruleType, uint32_t countAtEntry, uint32_t enterTime,
                                 uint32_t exitTime);
    virtual bool appendInsideMan(IVideoStatServer::InsideMan& record);

protected:
    // The statistics server of the scene's channel (made on first use), null without a scene.
    CVideoStatServer* channelServer() const;
    // The scene channel's server made by the registry's factory of that class, null without a
    // scene or a factory.
    IVideoStatServer* registryServer(const char* classId) const;
};

class CNumberStatTaskHandler : public CNumberStatBaseTaskHandler {
public:
    CNumberStatTaskHandler(IIntelliComponent* owner, const CRuleCapSetting* cap, int ruleType);
    ~CNumberStatTaskHandler() override;

    // Binds, keeps the rule's configuration and registers the counting area with the server.
    void bindRule(IIntelliScene* scene, IIntelliRule* rule) override;
    void doBusiness(const CEventRef& event, bool realTime, Json::Value& doc) override;
    bool appendInsideManEx(IVideoStatServer::InsideMan& record);

    uint32_t areaId() const { return m_areaId; }
    uint32_t presetId() const { return m_presetId; }

private:
    CVideoStatServer* m_videoStatServer;
    uint32_t m_areaId;
    uint32_t m_presetId;
    Json::Value m_ruleConfig;
};

// What the area and queue handlers share: their settings, smoothing state and stay map.
class CNumberStatAreaHandlerBase : public CNumberStatBaseTaskHandler {
public:
    struct StayEntry {
        uint32_t admitTime;    // seconds since 1970, UTC
        uint32_t admitNumber;  // the current number when admitted
        bool raised;
    };

    CNumberStatAreaHandlerBase(IIntelliComponent* owner, const CRuleCapSetting* cap, int ruleType);
    ~CNumberStatAreaHandlerBase() override;

    // The people of an event: its objects whose state is 0, 1 or 3.
    static uint32_t personCount(const VideoAnalyseEvent& event);

    // Test views.
    size_t stayCount();
    bool isAIMode() const { return m_aiMode; }
    bool isStayDetectionOn() const { return m_stayDetectOn; }
    bool isAlarmOn() const { return m_alarmOn; }
    int32_t threshold() const { return m_manNumThreshold; }
    int32_t detectType() const { return m_manNumDetectType; }
    uint32_t stayMinDuration() const { return m_stayMinDuration; }
    uint32_t areaId() const { return m_areaId; }
    uint32_t planId() const { return m_planId; }
    float smoothedNumber() const { return m_smoothed; }
    const Json::Value& lastEvents() const { return m_lastEvents; }

protected:
    // Reads the rule's "Config" and registers the area (kind 1 area, 2 queue) with the server.
    void bindArea(IIntelliScene* scene, IIntelliRule* rule, int32_t kind);
    // The scene when it is a people-counting scene, else null.
    CNumberStatScene* numberStatScene() const;
    // The smoothed people-number alarm; code and numberKey name the event's code and the member
    // of "Data" that takes the object count; withDetectType adds "Data"."DetectType".
    void numberDetection(const VideoAnalyseEvent& record, const Json::Value& eventTemplate,
                         Json::Value& events, const char* code, const char* numberKey,
                         bool withDetectType, const char* logTag);
    // The record's channel, plan, area, rule type and current number.
    void fillRecord(IVideoStatServer::InsideMan& record, const char* ruleType);
    // Reports a changed current number.
    void reportNumber(IVideoStatServer::InsideMan& record);
    // Steps 2 and 3 of the stay detection over the event's objects.
    void walkStays(const VideoAnalyseEvent& record, IVideoStatServer::InsideMan& report,
                   bool reportLeaving, const Json::Value& eventTemplate, Json::Value& events,
                   const char* code);
    void admitStays(const VideoAnalyseEvent& record, uint32_t now);
    // One entry out (the smallest object id) when the map holds 300 or more.
    void capStayMap();
    // The stay event of a person, from the template.
    Json::Value stayEvent(const Json::Value& eventTemplate, const char* code) const;

    CVideoStatServer* m_videoStatServer;
    uint32_t m_lastFrameSeq;
    Json::Value m_ruleConfig;
    Json::Value m_lastEvents;
    Infra::CMutex m_stayMutex;
    float m_smoothed;
    std::map<uint32_t, StayEntry> m_stayTimeMap;
    bool m_stayDetectOn;
    bool m_alarmOn;
    int32_t m_manNumThreshold;
    int32_t m_manNumDetectType;
    uint32_t m_stayMinDuration;
    int32_t m_lastNumber;
    int32_t m_frameCounter;
    uint32_t m_areaId;
    uint32_t m_planId;
    uint32_t m_currentNumber;
    uint32_t m_lastReportedNumber;
    bool m_aiMode;
};

class CAreaManNumStatTaskHandler : public CNumberStatAreaHandlerBase {
public:
    CAreaManNumStatTaskHandler(IIntelliComponent* owner, const CRuleCapSetting* cap, int ruleType);
    ~CAreaManNumStatTaskHandler() override;

    void bindRule(IIntelliScene* scene, IIntelliRule* rule) override;
    void doBusiness(const CEventRef& event, bool realTime, Json::Value& doc) override;
    void manNumDetection(const VideoAnalyseEvent& record, const Json::Value& eventTemplate,
                         Json::Value& events);

private:
    void manStayDetection(const VideoAnalyseEvent& record, uint32_t now,
                          const Json::Value& eventTemplate, Json::Value& events);
};

class CQueueDetectionTaskHandler : public CNumberStatAreaHandlerBase {
public:
    CQueueDetectionTaskHandler(IIntelliComponent* owner, const CRuleCapSetting* cap, int ruleType);
    ~CQueueDetectionTaskHandler() override;

    void bindRule(IIntelliScene* scene, IIntelliRule* rule) override;
    void doBusiness(const CEventRef& event, bool realTime, Json::Value& doc) override;
    void queueNumDetection(const VideoAnalyseEvent& record, const Json::Value& eventTemplate,
                           Json::Value& events);
    // Reports each stay the algorithm measured itself (an object with a queue time above 2 s);
    // true when any object carried a queue time.
    bool reportQueueTimes(const VideoAnalyseEvent& record, IVideoStatServer::InsideMan& report);

private:
    void queueStayDetection(const VideoAnalyseEvent& record, uint64_t frameSeq, uint32_t now,
                            const Json::Value& eventTemplate, Json::Value& events);
};

}  // namespace Intelli
}  // namespace Zorvan
