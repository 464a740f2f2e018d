// The work-clothes and work-state monitor service on the real core with a scripted Wsm workflow:
// module and rule commands, and result records into events and objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "app/anls/ModuleRecords.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/anls/VideoAnalyser.h"
#include "app/anls/WorkClothesEvent.h"
#include "app/anls/anls_services.h"
#include "app/anls/test/AnlsTestSupport.h"
#include "app/anls/worksuitMonitor_service.h"

namespace anlstest {
namespace {

using Zorvan::Intelli::AlgPoint;
using Zorvan::Intelli::AlgPointArray;
using Zorvan::Intelli::ModuleStruct;
using Zorvan::Intelli::VideoAnalyseRuleConfig;
using Zorvan::Intelli::WorkClothesItem;
using Zorvan::Intelli::WorkStatRecord;

constexpr uint32_t T(char a, char b, char c, char d) {
    return IVF_TAG(a, b, c, d);
}

template <typename V>
V at(const std::vector<uint8_t>& b, size_t off) {
    V v{};
    if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

std::vector<uint8_t> result(uint32_t records, uint32_t extra, uint32_t funcType = 65617) {
    // The workflow hands its whole slot: the payload is followed by room it does not use.
    std::vector<uint8_t> b(8 + sizeof(WsmResultHead) + sizeof(WsmRecord) * records + extra + 64,
                           0x44);
    std::fill(b.end() - 64, b.end(), 0x55);
    uint32_t head[2] = {static_cast<uint32_t>(b.size()), 0};
    std::memcpy(b.data(), head, 8);
    // The workflow's block: {payload length, object section length, alarm count, frame, 0}.
    WsmResultHead h{
        static_cast<uint32_t>(sizeof(WsmRecord) * records + extra), extra, records, 12, {}};
    std::memcpy(b.data() + 8, &h, sizeof h);
    for (uint32_t i = 0; i < records; ++i) {
        WsmRecord r{};
        r.funcType = funcType;
        r.alarmId = 3;
        r.objectId = 100 + i;
        r.marker = 1;
        r.cx = 500, r.cy = 400, r.w = 100, r.h = 50;
        std::memcpy(b.data() + 8 + sizeof h + sizeof r * i, &r, sizeof r);
    }
    return b;
}

class Anls_Wsm : public AnlsCore {
protected:
    VideoAnalyser* startWsm() {
        configure(R"({"supportScene": ["videoAnalyseSceneOperateMonitor"]})",
                  R"({"dspRunCfg": [{"chnId": 0, "run": [
                      {"sceneType": "videoAnalyseSceneOperateMonitor", "service": "Wsm", "cost": [1]}]}]})");
        startServices({16});
        VideoAnalyser* a = create();
        if (a == nullptr) return nullptr;
        auto s = scene(53);
        return a->setScene(a, s.data()) == 0 ? a : nullptr;
    }
    int feed(VideoAnalyser* a, std::vector<uint8_t> b) {
        VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
        return anls::svcHead(s)->onResult(s, b.data());
    }
    Scripted& wf() { return Scripted::get(); }
    AlgPoint m_pts[31] = {{1, 1}, {100, 1}, {100, 100}};
};

// Refused arguments answer -1 with their line; a getPacket with nothing ready answers 0 and
// leaves the caller's packet as it was.
TEST_F(Anls_Wsm, refusedArgumentsAndAnEmptyGetPacket) {
    VideoAnalyser* a = startWsm();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
    ASSERT_NE(s, nullptr);
    ModuleStruct m{};
    VideoAnalysePacket p{};
    p.objectNum = 77;
    const struct {
        const char* what;
        std::function<int()> call;
        const char* line;
    } cases[] = {
        {"module count below 0",
         [&] { return s->setModuleConfig(s, static_cast<uint32_t>(-1), &m); },
         "Parameter count is less than 0\n"},
        {"no module", [&] { return s->setModuleConfig(s, 1, nullptr); },
         "Parameter [config] is Null, return\n"},
        {"rule count below 0", [&] { return s->setRuleConfig(s, static_cast<uint32_t>(-1), &m); },
         "Parameter count and rules are invalid\n"},
        {"rules missing", [&] { return s->setRuleConfig(s, 2, nullptr); },
         "Parameter count and rules are invalid\n"},
        {"no packet", [&] { return s->getPacket(s, nullptr); },
         "Parameter [packet] is Null, return\n"},
    };
    for (const auto& c : cases) {
        m_log.clear();
        EXPECT_EQ(c.call(), -1) << c.what;
        EXPECT_EQ(m_log.count(c.line), 1) << c.what;
    }
    EXPECT_EQ(s->getPacket(s, &p), 0);
    EXPECT_EQ(p.objectNum, 77u);
}

TEST_F(Anls_Wsm, moduleAndRules) {
    VideoAnalyser* a = startWsm();
    ASSERT_NE(a, nullptr);
    ModuleStruct m{};
    m.type = 0;
    m.sensitivity = 7;  // byte 1: the area id
    m.detectRegionPointNumber = 2;
    m.detectRegionPoints = m_pts;
    EXPECT_EQ(a->setModuleConfig(a, 1, &m), -1);
    EXPECT_EQ(m_log.count("Configuration of the area with 2 points, wrong"), 1);
    m.detectRegionPointNumber = 3;
    AlgPointArray masks[11];
    for (auto& k : masks) k = AlgPointArray{3, m_pts};
    m.maskRegionCount = 11;
    m.maskRegions = masks;
    EXPECT_EQ(a->setModuleConfig(a, 1, &m), -1);
    m.maskRegionCount = 2;
    ASSERT_EQ(a->setModuleConfig(a, 1, &m), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'N'), 1));
    auto mod = wf().commands(T('I', 'S', 'C', 'N'))[0].body;
    ASSERT_EQ(mod.size(), 1424u);
    EXPECT_EQ(mod[0], 7);
    EXPECT_EQ(at<uint32_t>(mod, 40), 3u);   // where the workflow reads the area
    EXPECT_EQ(at<uint32_t>(mod, 168), 2u);  // and the further areas
    // read as the workflow reads the body
    WsmIscnBody scene;
    std::memcpy(&scene, mod.data(), sizeof scene);
    EXPECT_EQ(scene.region.pointNum, 3u);
    EXPECT_EQ(scene.region.points[2][0], 100);
    EXPECT_EQ(scene.region.points[2][1], 100);
    EXPECT_EQ(scene.second.regionNum, 2u);
    EXPECT_EQ(scene.second.regions[1].pointNum, 3u);
    EXPECT_EQ(scene.second.regions[1].points[1][0], 100);

    // Seven clothes rules fill 14 entries, a work-state rule the 15th; a clothes rule then finds 15
    // used and is refused, and the work-state rule after it is still converted.
    WorkClothesItem items[3] = {};
    items[0].kind = 1;
    items[0].sensitivity = 60;
    items[1].kind = 3;  // takes two sub-rule slots
    items[2].kind = 9;  // not supported: skipped
    std::vector<VideoAnalyseRuleConfig> rules(10);
    for (size_t i = 0; i < rules.size(); ++i) {
        VideoAnalyseRuleConfig& r = rules[i];
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.id = static_cast<uint8_t>(i + 1);
        r.ruleType = 182;
        r.detail.workClothes.region = AlgPointArray{3, m_pts};
        r.detail.workClothes.items = items;
        r.detail.workClothes.itemCount = 3;
        r.detail.workClothes.minDuration = 4;
    }
    Zorvan::Intelli::WorkClothesDescription desc{};
    desc.alarmTime = 6;
    desc.alarmRepeatTime = 70;
    rules[0].detail.workClothes.description = &desc;
    WorkStatRecord ws{};
    ws.noWorker = 1;
    ws.alarmTime = 3;
    rules[7].ruleType = 184;  // after seven clothes rules (14 entries): one entry left for it
    rules[7].detail.workStat.record = &ws;
    rules[7].detail.workStat.region = AlgPointArray{3, m_pts};
    rules[9].ruleType = 184;
    rules[9].detail.workStat.record = &ws;
    rules[9].detail.workStat.region = AlgPointArray{3, m_pts};
    ASSERT_EQ(a->setRuleConfig(a, 10, rules.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 1));
    auto b = wf().commands(T('I', 'S', 'E', 'T'))[0].body;
    ASSERT_EQ(b.size(), 51720u);
    EXPECT_EQ(at<uint32_t>(b, 0), 16u);
    const size_t e0 = 8, e1 = 8 + 3232, e14 = 8 + 3232 * 14;
    EXPECT_EQ(b[e0 + 0], 1);
    EXPECT_EQ(b[e0 + 3], 0);  // mode 0
    EXPECT_EQ(at<uint32_t>(b, e0 + 32), 40u);
    EXPECT_EQ(at<uint32_t>(b, e0 + 44), 2u);
    EXPECT_EQ(at<uint32_t>(b, e0 + 48), 60u);
    EXPECT_EQ(at<uint32_t>(b, e1 + 96), 2u);  // the second entry collects the hat in two slots
    EXPECT_EQ(b[e14 + 1], 8);                 // the work-state rule, converted after the clothes
    EXPECT_EQ(b[e14 + 3], 3);
    // Entry number, sub type (no worker: 1) and duration x 10 of the work-state entry.
    EXPECT_EQ(at<uint32_t>(b, e14 + 24), 15u);
    EXPECT_EQ(at<uint32_t>(b, e14 + 28), 1u);
    EXPECT_EQ(at<uint32_t>(b, e14 + 32), 30u);
    // The clothes rule's two thresholds come from its description.
    EXPECT_EQ(at<uint32_t>(b, e0 + 36), 6u);
    EXPECT_EQ(at<uint32_t>(b, e0 + 40), 70u);
    EXPECT_EQ(at<uint32_t>(b, e14 + 3096), 3u);  // where the workflow reads the region
    WsmRegion region;
    std::memcpy(&region, b.data() + e14 + WSM_ENTRY_REGION_AT, sizeof region);
    EXPECT_EQ(region.pointNum, 3u);
    EXPECT_EQ(region.points[1][0], 100);
    EXPECT_EQ(region.points[1][1], 1);
    EXPECT_EQ(b[8 + 3232 * 15 + 1], 10);
    EXPECT_EQ(m_log.count("Number of rules excceeds 16"), 1);  // the ninth rule

    // Eight clothes rules: the eighth finds 14 entries used and takes the last two.
    std::vector<VideoAnalyseRuleConfig> eight(rules.begin(), rules.begin() + 8);
    eight[7] = rules[0];
    eight[7].id = 8;
    ASSERT_EQ(a->setRuleConfig(a, 8, eight.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 2));
    auto full = wf().commands(T('I', 'S', 'E', 'T'))[1].body;
    EXPECT_EQ(at<uint32_t>(full, 0), 16u);
    EXPECT_EQ(full[8 + 3232 * 14 + 1], 8);
    EXPECT_EQ(m_log.count("Number of rules excceeds 16"), 1);
}

TEST_F(Anls_Wsm, recordsIntoEvents) {
    VideoAnalyser* a = startWsm();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
    ASSERT_EQ(feed(a, result(70, 100)), 0);
    VideoAnalysePacket p{};
    anls::svcHead(s)->packetFlags = 0;
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 64u);
    EXPECT_EQ(p.objectNum, 64u);
    EXPECT_EQ(m_log.count("70 Wsm records, 64 kept"), 1);
    EXPECT_EQ(p.events[0].ruleType, 184);
    EXPECT_EQ(p.events[0].ruleId, 3) << "the rule whose handler takes the event";
    Zorvan::Intelli::WorkClothesEventDetail d{};
    std::memcpy(&d, &p.events[0].action, sizeof d);  // where the work-state rule reads it
    EXPECT_EQ(d.state, 2u);
    EXPECT_EQ(p.objects[63].id, 163u);
    EXPECT_EQ(p.objects[0].x1, 450);
    EXPECT_EQ(p.objects[0].y2, 425);
    EXPECT_EQ(p.dataALen, 100u);
    const auto* section = static_cast<const uint8_t*>(p.dataA);
    EXPECT_EQ(section[0], 0x44) << "the object section behind the records, not the slot's end";
    EXPECT_EQ(section[99], 0x44);
    EXPECT_EQ(anls::svcHead(s)->packetFlags, ANLS_PACKET_RT | ANLS_PACKET_NRT);
    // An extra block longer than the data or the room is left out; unknown types give no event.
    auto lying = result(1, 0, 12345);
    anls::writeAt<uint32_t>(lying.data(), 8 + 4, 1000000);
    ASSERT_EQ(feed(a, lying), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.dataALen, 0u);
    EXPECT_EQ(p.eventNum, 0u);
}

}  // namespace
}  // namespace anlstest
