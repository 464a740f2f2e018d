#include "app/business/linkage/test/LinkageTestEnv.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/business/linkage/ILinkageStrategy.h"
#include "app/business/linkage/ZvopPatrol.h"
#include "app/config/AppDefinition.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/StandInLinkage.h"
#include "platform/components/StandInPlatform.h"
#include "platform/ptz/ptz.h"

namespace lktest {

namespace {

void writeUnder(const std::string& root, const std::string& relative, const std::string& text) {
    std::filesystem::path path = root + "/" + relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

void forgetProcessState() {
    Zorvan::Intelli::CAppDefinition::destroyInstance();
    Zorvan::Intelli::ILinkageStrategy::forgetLinkageCaps();
    Zorvan::Intelli::CZvopPatrol::forgetSupportedRuleTypes();
}

}  // namespace

Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

bool eventually(const std::function<bool()>& done, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

CResult::CResult(const std::vector<ObjectSpec>& objects, uint8_t kind, int64_t time,
                 unsigned events)
    : m_objects(objects.size()), m_events(events), m_packet(sizeof(VideoAnalysePacket)) {
    for (size_t i = 0; i < objects.size(); ++i) {
        VideoAnalyseObject& o = m_objects[i];
        std::memset(&o, 0, sizeof o);
        o.id = objects[i].id;
        o.kind = objects[i].type;
        o.x1 = objects[i].box[0];
        o.y1 = objects[i].box[1];
        o.x2 = objects[i].box[2];
        o.y2 = objects[i].box[3];
        o.released = objects[i].action;
        o.moving = objects[i].moving;
        m_ids.push_back(o.id);
    }
    for (VideoAnalyseEvent& e : m_events) {
        std::memset(&e, 0, sizeof e);
        e.attribute = kind;
        e.objNumOfEvent = static_cast<uint16_t>(m_ids.size());
        e.objectId = m_ids.empty() ? 0 : m_ids[0];
        e.objIds = m_ids.empty() ? nullptr : m_ids.data();
    }
    VideoAnalysePacket p;
    std::memset(&p, 0, sizeof p);
    p.objectNum = static_cast<uint32_t>(m_objects.size());
    p.objects = m_objects.empty() ? nullptr : m_objects.data();
    p.utc = time;
    p.eventNum = events;
    p.events = m_events.empty() ? nullptr : m_events.data();
    std::memcpy(m_packet.getBuffer(), &p, sizeof p);
}

void LinkageTest::SetUp() {
    for (int channel = 0; channel < PTZ_MAX_CHANNELS; ++channel)
        PTZ_SIM_setPosition(channel, 0, 0, PTZ_ZOOM_MIN);
}

void LinkageTest::TearDown() {
    kv::platform::resetStandInLinkage();
    kv::platform::resetStandInPlatform();
    forgetProcessState();
}

void LinkageTest::camera(const std::string& productDefinition, const std::string& platformJson) {
    writeUnder(m_root.path(), "app/pd/ProductDefinition", productDefinition);
    writeUnder(m_root.path(), "scenario/platform.json", platformJson);
    kv::platform::resetStandInLinkage();
    kv::platform::resetStandInPlatform();
    forgetProcessState();
    std::error_code ec;
    std::filesystem::remove_all(m_root.path() + "/scenario/out", ec);  // a fresh platform's lines
    initBCPClientComponentLibrary();
    initIntelliAppAdapterFactory();
}

std::vector<Json::Value> LinkageTest::platformLines(const std::string& event) {
    std::vector<Json::Value> out;
    std::ifstream in(m_root.path() + "/scenario/out/platform.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        Json::Value v = parse(line);
        if (event.empty() || (v.isObject() && v["event"].asString() == event)) out.push_back(v);
    }
    return out;
}

std::vector<Json::Value> LinkageTest::waitLines(const std::string& event, size_t n, int timeoutMs) {
    std::vector<Json::Value> lines;
    eventually(
        [&] {
            lines = platformLines(event);
            return lines.size() >= n;
        },
        timeoutMs);
    return lines;
}

std::string groupDefinition(const std::string& scenes) {
    return R"({"MasterSlaveGroup": {"GroupInfo": [
        {"Master": {"Channel": 0}, "Slaver": {"Channel": 1}, "LinkageScene": )" +
           scenes + "}]}}";
}

}  // namespace lktest
