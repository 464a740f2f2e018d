// What the people-counting line's tests put around a scene: a camera of their own with a
// statistics server over a database directory of the case, put in for channel 0; the line's
// component, whose area and queue handlers also record every report they make; a scene made as
// the analyser adapter makes it; and analysis results with people-counting events.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/analyser/BusinessConfig.h"
#include "app/business/crowddistrimap/test/StatTestEnv.h"
#include "app/business/numberstat/NumberStatComponent.h"
#include "app/business/numberstat/NumberStatResult.h"
#include "app/business/numberstat/NumberStatScene.h"
#include "app/business/numberstat/NumberStatTaskHandlers.h"
#include "app/business/videostatserver/CVideoStatServer.h"
#include "app/framework/IntelliScene.h"

namespace nstest {

using Zorvan::Intelli::IVideoStatServer;

// The area and queue handlers with the reports they made, in order.
template <class Handler>
class Recording : public Handler {
public:
    using Handler::Handler;
    std::vector<IVideoStatServer::InsideMan> reports;
    bool appendInsideMan(IVideoStatServer::InsideMan& record) override {
        reports.push_back(record);
        return Handler::appendInsideMan(record);
    }
};
typedef Recording<Zorvan::Intelli::CAreaManNumStatTaskHandler> RecordingArea;
typedef Recording<Zorvan::Intelli::CQueueDetectionTaskHandler> RecordingQueue;

class TestComponent : public Zorvan::Intelli::CNumberStatComponent {
public:
    TestComponent() : CNumberStatComponent("NumberStat") {}
    void initInternal() override {
        CNumberStatComponent::initInternal();
        Zorvan::Intelli::CRuleCapSetting cap;
        cap.set(Zorvan::Intelli::ruleCapNotify, true);
        cap.set(Zorvan::Intelli::ruleCapFrameEvent, true);
        cap.set(Zorvan::Intelli::ruleCapDefault, true);
        typedef Zorvan::Intelli::HandlerFunctions<RecordingArea> Area;
        typedef Zorvan::Intelli::HandlerFunctions<RecordingQueue> Queue;
        registerRule(142, &Area::create, &Area::release, cap, nullptr);
        registerRule(29, &Queue::create, &Queue::release, cap, nullptr);
    }
};

// One person of an event.
struct Person {
    uint32_t id;
    uint8_t state;
    bool hasStay;
    uint32_t stayTime;
    uint32_t queueTime;
    uint64_t leaveTime;
};

// A result with one event per rule id; the records live as long as the builder.
class ResultBuilder {
public:
    ResultBuilder(uint64_t frameSeq, int64_t utc) {
        m_packet.frameSeq = frameSeq;
        m_packet.utc = utc;
    }
    // An event of the rule with these people; returns its index.
    size_t event(uint8_t ruleId, uint8_t ruleType, const std::vector<Person>& people = {});
    // Counting-line counters on event i.
    void counts(size_t i, const Zorvan::Intelli::NumberStatCounts& c);
    // An empty (null) entry in the object list of event i, at that position.
    void nullObject(size_t i, size_t position);
    const VideoAnalysePacket* get();
    const VideoAnalyseEvent& at(size_t i) { return m_events[i]; }

private:
    VideoAnalysePacket m_packet{};
    std::vector<VideoAnalyseEvent> m_events;
    std::deque<VideoAnalyseObject> m_objects;
    std::deque<VideoAnalyseAttr> m_attrs;
    std::deque<std::vector<VideoAnalyseObject*>> m_lists;
};

class LineTest : public stattest::StatTest {
protected:
    void TearDown() override;
    // The camera (product definition), the server of channel 0 and a scene with the rules.
    void start(const char* definition, const char* rules);
    // The handler of rule id (1 for the first rule).
    template <class T>
    T* handler(uint32_t ruleId) {
        auto found = m_scene->m_handlers.find(ruleId);
        return found == m_scene->m_handlers.end() ? nullptr : dynamic_cast<T*>(found->second);
    }
    // One event of a result through its rule's handler, as the scene hands it: the handler's
    // event documents (null or an array).
    Json::Value handle(ResultBuilder& result, size_t eventIndex);

    std::unique_ptr<Zorvan::Intelli::CVideoStatServer> m_server;
    std::unique_ptr<TestComponent> m_component;
    Zorvan::Intelli::CNumberStatScene* m_scene = nullptr;
};

}  // namespace nstest
