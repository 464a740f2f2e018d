#include "app/business/numberstat/test/LineTestEnv.h"
#include <algorithm>

#include "app/analyser/EventRef.h"
#include "app/framework/IntelliHandler.h"

using namespace Zorvan::Intelli;

namespace nstest {

size_t ResultBuilder::event(uint8_t ruleId, uint8_t ruleType, const std::vector<Person>& people) {
    VideoAnalyseEvent e{};
    e.ruleId = ruleId;
    e.ruleType = ruleType;
    m_lists.emplace_back();
    std::vector<VideoAnalyseObject*>& list = m_lists.back();
    for (const Person& p : people) {
        m_objects.emplace_back();
        VideoAnalyseObject& o = m_objects.back();
        o = VideoAnalyseObject{};
        o.id = p.id;
        o.released = p.state;
        o.x1 = static_cast<int32_t>(p.id);
        o.y1 = 2;
        o.x2 = 30;
        o.y2 = 40;
        if (p.hasStay) {
            m_attrs.emplace_back();
            setNumberStatStay(m_attrs.back(), NumberStatStay{p.stayTime, p.queueTime, p.leaveTime});
            o.attr = &m_attrs.back();
        }
        list.push_back(&o);
    }
    e.objNumOfEvent = static_cast<uint16_t>(list.size());
    e.objects = list.empty() ? nullptr : list.data();
    m_events.push_back(e);
    return m_events.size() - 1;
}

void ResultBuilder::nullObject(size_t i, size_t position) {
    std::vector<VideoAnalyseObject*>& list = m_lists[i];
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(position, list.size())),
                nullptr);
    m_events[i].objNumOfEvent = static_cast<uint16_t>(list.size());
    m_events[i].objects = list.data();
}

void ResultBuilder::counts(size_t i, const NumberStatCounts& c) {
    setNumberStatCounts(m_events[i], c);
}

const VideoAnalysePacket* ResultBuilder::get() {
    m_packet.eventNum = static_cast<uint32_t>(m_events.size());
    m_packet.events = m_events.empty() ? nullptr : m_events.data();
    return &m_packet;
}

void LineTest::start(const char* definition, const char* rules) {
    platform(stattest::parse(definition));
    // The product's people-counting answer is kept for the process: ask this case's product.
    CNumberStatScene::forgetNumberStatSupport();
    CVideoStatServer::forgetPeopleCountingSwitches();
    m_server.reset(new CVideoStatServer(0, uniqueDirectory()));
    m_server->serveChannel();
    // The handlers reach the server through the registry, as in the program.
    registerVideoStatServerFactory();
    m_component.reset(new TestComponent);
    m_component->initComponent();
    m_scene = static_cast<CNumberStatScene*>(m_component->createScene());
    m_scene->setChannel(0);
    m_scene->initConfigHandlers();
    const Json::Value list = stattest::parse(rules);
    CBusinessConfig config(0, -1, "NumberStat");
    config.setGlobalConfig(stattest::parse(R"({"Scene": {}})"));
    config.setModuleConfig(Json::Value(Json::arrayValue));
    config.setRuleConfig(list);
    m_scene->updateConfig(config, std::make_shared<Json::Value>(list));
}

void LineTest::TearDown() {
    if (m_scene != nullptr) {
        m_scene->deinit();
        m_component->destroyScene(m_scene);
        m_scene = nullptr;
    }
    m_component.reset();
    m_server.reset();
    CNumberStatScene::forgetNumberStatSupport();
    CVideoStatServer::forgetPeopleCountingSwitches();
    StatTest::TearDown();
}

Json::Value LineTest::handle(ResultBuilder& result, size_t eventIndex) {
    const VideoAnalysePacket* packet = result.get();
    const VideoAnalyseEvent& e = packet->events[eventIndex];
    IIntelliHandler* h = handler<IIntelliHandler>(e.ruleId);
    Json::Value doc, extra;
    if (h != nullptr) h->handleEvent(CEventRef(&e, packet), false, doc, extra);
    return doc;
}

}  // namespace nstest
