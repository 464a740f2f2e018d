#include "app/business/normal/test/NormalTestEnv.h"

#include <cstring>

#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/analyser/WarnEventNotifier.h"
#include "app/analyser/test/FakeVideoAnalyser.h"
#include "app/business/normal/test/LinkageFakes.h"
#include "app/config/AppDefinition.h"
#include "shared/base/Log.h"
#include "shared/base/test/Capture.h"

namespace nltest {

void NormalTest::SetUp() {
    AnalyserTest::SetUp();
    linkage().reset();
    antest::fakeAnls().reset();
    Zorvan::Intelli::CDevAnalyserResourceMgr::destroyInstance();
    setProductDefinition("{}");
}

void NormalTest::TearDown() {
    // The notifier's threads use the factories and roots of this case: they end with it.
    Zorvan::Intelli::CWarnEventNotifier::stopInstance();
    Zorvan::Intelli::CDevAnalyserResourceMgr::instance()->stop();
    Zorvan::Intelli::CDevAnalyserResourceMgr::destroyInstance();
    Zorvan::Intelli::CAppDefinition::destroyInstance();
    AnalyserTest::TearDown();
}

void NormalTest::setProductDefinition(const std::string& json) {
    antest::writeUnder(m_root.path(), "app/pd/ProductDefinition", json);
    Zorvan::Intelli::CAppDefinition::destroyInstance();
}

int NormalTest::withdrawals(const std::function<void()>& body) {
    return notifierTasks("delWarn", body);
}

int NormalTest::notifierTasks(const char* kind, const std::function<void()>& body) {
    Zorvan::Intelli::CWarnEventNotifier::instance()->start();
    // The notifier names each task it takes at debug level.
    int level = Zorvan::Infra::getLogLevel();
    Zorvan::Infra::setLogLevel(Zorvan::Infra::logLevelDebug);
    std::string out = kv::test::captured(body);
    Zorvan::Infra::setLogLevel(level);
    int n = 0;
    const std::string mark = std::string("(") + kind + ") create task";
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) ++n;
    return n;
}

std::vector<Json::Value> NormalTest::platformEvents(const std::string& event) {
    std::vector<Json::Value> out;
    for (Json::Value& line : outputLines("platform.jsonl"))
        if (line["event"].asString() == event) out.push_back(line);
    return out;
}

// ---- track frames ----

TrackFrameBuilder& TrackFrameBuilder::group() {
    m_groupOffsets.push_back(m_bytes.size());
    m_bytes.resize(m_bytes.size() + 8, 0);
    return *this;
}

TrackFrameBuilder& TrackFrameBuilder::object(
    uint32_t id, uint8_t opType, std::initializer_list<std::vector<uint8_t>> attributes) {
    if (m_groupOffsets.empty()) group();
    size_t at = m_bytes.size();
    m_objectOffsets.push_back(at);
    m_bytes.resize(at + 12, 0);
    std::memcpy(&m_bytes[at + 4], &id, 4);
    m_bytes[at + 8] = opType;
    for (const std::vector<uint8_t>& a : attributes)
        m_bytes.insert(m_bytes.end(), a.begin(), a.end());
    uint16_t length = static_cast<uint16_t>(m_bytes.size() - at);
    std::memcpy(&m_bytes[at + 2], &length, 2);
    m_bytes[m_groupOffsets.back() + 4]++;
    return *this;
}

std::vector<uint8_t> TrackFrameBuilder::presence() {
    return {0x84, 2};
}

std::vector<uint8_t> TrackFrameBuilder::speed(uint16_t value) {
    return {0x86, 6, 0, 0, static_cast<uint8_t>(value & 0xff), static_cast<uint8_t>(value >> 8)};
}

std::vector<uint8_t> TrackFrameBuilder::bytes() const {
    std::vector<uint8_t> out = m_bytes;
    uint16_t length = static_cast<uint16_t>(out.size());
    std::memcpy(&out[2], &length, 2);
    out[4] = static_cast<uint8_t>(m_groupOffsets.size());
    return out;
}

// ---- result packets ----

ResultBuilder::ResultBuilder() {
    std::memset(&packet, 0, sizeof packet);
}

size_t ResultBuilder::event(uint8_t ruleId, uint8_t ruleType, std::initializer_list<uint32_t> list,
                            uint8_t attribute) {
    VideoAnalyseEvent e;
    std::memset(&e, 0, sizeof e);
    e.ruleId = ruleId;
    e.ruleType = ruleType;
    e.attribute = attribute;
    e.objNumOfEvent = static_cast<uint16_t>(list.size());
    if (list.size() > 0) e.objectId = *list.begin();
    ids.emplace_back(new std::vector<uint32_t>(list));
    events.push_back(e);
    return events.size() - 1;
}

void ResultBuilder::object(uint32_t id, uint8_t kind, int32_t x1, int32_t y1, int32_t x2,
                           int32_t y2) {
    VideoAnalyseObject o;
    std::memset(&o, 0, sizeof o);
    o.id = id;
    o.kind = kind;
    o.x1 = x1, o.y1 = y1, o.x2 = x2, o.y2 = y2;
    objects.push_back(o);
}

void ResultBuilder::verdict(size_t event, unsigned state, uint32_t eventId, bool present) {
    std::unique_ptr<VideoAnalyseEventExtra> extra(new VideoAnalyseEventExtra());
    std::memset(extra.get(), 0, sizeof *extra);
    extra->verdict = static_cast<uint8_t>((state << 1) | (present ? 1 : 0));
    extra->eventId = eventId;
    events.at(event).extra = extra.get();
    extras.push_back(std::move(extra));
}

const VideoAnalysePacket* ResultBuilder::get() {
    for (size_t i = 0; i < events.size(); ++i)
        events[i].objIds = events[i].objNumOfEvent > 1 ? ids[i]->data() : nullptr;
    packet.eventNum = static_cast<uint32_t>(events.size());
    packet.events = events.empty() ? nullptr : events.data();
    packet.objectNum = static_cast<uint32_t>(objects.size());
    packet.objects = objects.empty() ? nullptr : objects.data();
    packet.dataA = trackData.empty() ? nullptr : trackData.data();
    packet.dataALen = static_cast<uint32_t>(trackData.size());
    return &packet;
}

}  // namespace nltest
