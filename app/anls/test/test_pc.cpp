// The stereo people-counting service on the real core with a scripted counter workflow: command
// checks as tables, result sections into packets, and the camera height and angle read back.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "app/anls/SceneRecords.h"
#include "app/anls/VideoAnalyser.h"
#include "app/anls/anls_services.h"
#include "app/anls/pc_service.h"
#include "app/anls/test/AnlsTestSupport.h"
#include "app/workflows/workflow_pc.h"

namespace anlstest {
namespace {

using Zorvan::Intelli::AlgPoint;
using Zorvan::Intelli::CalibrateAreaStruct;

constexpr uint32_t T(char a, char b, char c, char d) {
    return IVF_TAG(a, b, c, d);
}

template <typename V>
V at(const std::vector<uint8_t>& b, size_t off) {
    V v{};
    if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

// A result section: head, events {rule id, objects}, raw data at the end.
std::vector<uint8_t> result(const std::vector<std::pair<uint8_t, uint32_t>>& events, uint32_t raw,
                            uint32_t flags = 0, float angle = 0.0f) {
    std::vector<uint8_t> s(sizeof(PcResultHead), 0);
    uint32_t id = 1;
    for (auto& e : events) {
        PcEventHead h{e.first, 142, {}, e.second, 5, 6};
        const auto* hb = reinterpret_cast<const uint8_t*>(&h);
        s.insert(s.end(), hb, hb + sizeof h);
        for (uint32_t k = 0; k < e.second; ++k) {
            PcObject o{};
            o.id = id++;
            o.action = k == 0 ? 0 : 3;  // the first object of every event did nothing
            o.value = 70;
            o.box[0] = 10, o.box[1] = 20, o.box[2] = 31, o.box[3] = 41;
            const auto* ob = reinterpret_cast<const uint8_t*>(&o);
            s.insert(s.end(), ob, ob + sizeof o);
        }
    }
    s.insert(s.end(), raw, 0x7e);
    auto* h = reinterpret_cast<PcResultHead*>(s.data());
    h->dataLen = static_cast<uint32_t>(s.size());
    h->rawLen = raw;
    h->frameSeq = 321;
    h->eventNum = static_cast<uint32_t>(events.size());
    h->flags = flags;
    h->camHeight = 300;
    h->camAngle = angle;
    return s;
}

class Anls_Pc : public AnlsCore {
protected:
    VideoAnalyser* startPc() {
        configure(R"({"supportScene": ["videoAnalyseSceneNumberStat"]})",
                  R"({"dspRunCfg": [{"chnId": 0, "run": [
                      {"sceneType": "videoAnalyseSceneNumberStat", "service": "Pc", "cost": [1]}]}]})");
        startServices({2});
        VideoAnalyser* a = create();
        if (a == nullptr) return nullptr;
        auto s = scene(11);
        return a->setScene(a, s.data()) == 0 ? a : nullptr;
    }
    int feed(VideoAnalyser* a, const std::vector<uint8_t>& section) {
        return feedBlock(a, makeBlock({{0, section}}));
    }
    int feedBlock(VideoAnalyser* a, const std::vector<uint8_t>& blk) {
        VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
        std::vector<uint8_t> b(8 + blk.size());
        uint32_t head[2] = {static_cast<uint32_t>(b.size()), 0};
        std::memcpy(b.data(), head, 8);
        std::memcpy(b.data() + 8, blk.data(), blk.size());
        return anls::svcHead(s)->onResult(s, b.data());
    }
    Scripted& wf() { return Scripted::get(); }
};

TEST_F(Anls_Pc, calibrationAndRules) {
    VideoAnalyser* a = startPc();
    ASSERT_NE(a, nullptr);
    struct Case {
        uint8_t method;
        std::vector<AlgPoint> pts;
        int rc;
        const char* log;
    } cases[] = {
        {5, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, -1, "Five point caliberate need five points"},
        {0, {{1025, 10}, {2, 2}}, -1, "cali param error! point num 0, xy[1025, 10]"},
        {3, {{1, 1}}, -1, "methodSubType error(3)"},
        {0, {{100, 200}, {300, 400}}, 0, nullptr}};
    for (const Case& c : cases) {
        CalibrateAreaStruct cal{};
        cal.subType = c.method;  // the calibration method; byte 1 (the type) stays 0
        cal.pointNumber = static_cast<uint32_t>(c.pts.size());
        std::vector<AlgPoint> pts = c.pts;
        cal.points = pts.data();
        cal.valid = 1;
        EXPECT_EQ(a->setCalibrateArea(a, 1, &cal), c.rc);
        if (c.log != nullptr) {
            EXPECT_EQ(m_log.count(c.log), 1) << c.log;
        }
    }
    ASSERT_TRUE(wf().waitCommand(T('S', 'C', 'A', 'L'), 1));
    auto scal = wf().commands(T('S', 'C', 'A', 'L'));
    ASSERT_EQ(scal.size(), 1u);
    EXPECT_EQ(at<uint32_t>(scal[0].body, 8), 2u);
    EXPECT_EQ(at<int16_t>(scal[0].body, 12 + 6), 400);

    // A type-169 rule without detect region gets the full frame; masks follow.
    std::vector<uint8_t> r(512, 0);
    r[0] = 3;
    r[1] = 1;
    r[2] = 169;
    int32_t tri[6] = {1, 1, 50, 1, 50, 50};
    uint8_t masks[16] = {};
    anls::writeAt<uint32_t>(masks, 0, 3);
    const void* tp = tri;
    std::memcpy(masks + 8, &tp, 8);
    const void* mp = masks;
    std::memcpy(&r[64], &mp, 8);
    r[72] = 1;
    ASSERT_EQ(a->setRuleConfig(a, 1, r.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 1));
    auto b = wf().commands(T('I', 'S', 'E', 'T'))[0].body;
    ASSERT_EQ(b.size(), 1292u);
    EXPECT_EQ(b[2], 1);
    EXPECT_EQ(at<uint32_t>(b, 4), 3u);
    EXPECT_EQ(at<int32_t>(b, 8 + 8), 50);
    EXPECT_EQ(at<uint32_t>(b, 980), 4u);
    EXPECT_EQ(at<int32_t>(b, 984 + 8 * 2), 1024);
    EXPECT_EQ(at<uint32_t>(b, 1224), 1u);
    r[72] = 5;
    EXPECT_EQ(a->setRuleConfig(a, 1, r.data()), -1);  // more masks than the rule holds
    const char* words[] = {"debug", "print", "1"};
    VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
    ASSERT_EQ(s->console(s, 3, const_cast<char**>(words)), 0);
    ASSERT_TRUE(wf().waitCommand(T('G', 'N', 'R', 'L'), 1));
    EXPECT_EQ(at<uint32_t>(wf().commands(T('G', 'N', 'R', 'L'))[0].body, 0), 3u);
}

// The head the people-counting workflow writes: a 32-bit frame sequence followed by its packing
// time, and nothing from byte 20 on. The packet keeps the frame's own sequence; no height and angle
// come, so the read waits its 3 s and fails.
TEST_F(Anls_Pc, theWorkflowsHeadGivesTheFrameAndNoHeightAngle) {
    VideoAnalyser* a = startPc();
    ASSERT_NE(a, nullptr);
    std::vector<uint8_t> s(sizeof(PcResultHeader), 0);
    auto* h = reinterpret_cast<PcResultHeader*>(s.data());
    h->frmSeq = 77;
    h->packMs = 0x12345678;
    ASSERT_EQ(feed(a, s), 0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.frameSeq, 77u);
    PcHeightAngle ha{};
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(a->getCamHeightAngle(a, &ha), -1);
    auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 2900);
    EXPECT_EQ(m_log.count("ANLS_pcGetHeightAngle no camera height and angle in 3000 ms\n"), 1);
    EXPECT_EQ(m_log.count("ANLS_pcGetHeightAngle get result!"), 0);
    EXPECT_EQ(ha.height, 0u);
}

// A height and angle that come with a result while the caller waits are handed to it; a new
// calibration drops an answer not yet taken.
TEST_F(Anls_Pc, theHeightAngleReadWaitsForTheCountersAnswer) {
    VideoAnalyser* a = startPc();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(feed(a, result({}, 0, 1, 0.5f)), 0);  // an answer before the calibration
    CalibrateAreaStruct cal{};
    std::vector<AlgPoint> pts = {{100, 200}, {300, 400}};
    cal.pointNumber = 2;
    cal.points = pts.data();
    cal.valid = 1;
    ASSERT_EQ(a->setCalibrateArea(a, 1, &cal), 0);
    auto later = result({}, 0, 1, 1.0f);
    anls::writeAt<uint32_t>(later.data(), 24, 420);  // the camera height
    std::thread counter([&] {
        OSA_msleep(150);
        EXPECT_EQ(feed(a, later), 0);
    });
    PcHeightAngle ha{};
    EXPECT_EQ(a->getCamHeightAngle(a, &ha), 0);
    counter.join();
    EXPECT_EQ(ha.height, 420u);
    EXPECT_NEAR(ha.angleDegrees, 57.2958f, 0.001f);
    EXPECT_EQ(m_log.count("ANLS_pcGetHeightAngle get result!\n"), 1);
}

// Only a block of result sections (id 0) is read, and its last section is the result.
TEST_F(Anls_Pc, aBlockWithAnotherSectionIsRefused) {
    VideoAnalyser* a = startPc();
    ASSERT_NE(a, nullptr);
    auto first = result({{1, 2}}, 0);
    auto last = result({{2, 2}}, 0);
    anls::writeAt<uint32_t>(last.data(), 8, 654);
    EXPECT_EQ(feedBlock(a, makeBlock({{1, first}, {0, last}})), -1);
    EXPECT_EQ(m_log.count("type wrong\n"), 1);
    VideoAnalysePacket p{};
    EXPECT_EQ(a->getPacket(a, &p), -1);
    ASSERT_EQ(feedBlock(a, makeBlock({{0, first}, {0, last}})), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.frameSeq, 654u);
    ASSERT_EQ(p.eventNum, 1u);
    EXPECT_EQ(p.events[0].ruleId, 2);
    EXPECT_EQ(p.svcWord1, -1);  // the word before dataA
}

TEST_F(Anls_Pc, resultsAndHeightAngle) {
    VideoAnalyser* a = startPc();
    ASSERT_NE(a, nullptr);
    PcHeightAngle ha{};
    ASSERT_EQ(feed(a, result({{1, 3}, {0xff, 2}, {2, 102}}, 40, 1, 0.5f)), 0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    ASSERT_EQ(p.eventNum, 2u);  // the second event is invalid
    EXPECT_EQ(p.events[0].ruleId, 1);
    EXPECT_EQ(p.events[1].ruleId, 2);
    EXPECT_EQ(p.events[0].objNumOfEvent, 2);
    EXPECT_EQ(p.events[1].objNumOfEvent, 100);  // 101 acting objects: 100 kept
    EXPECT_EQ(p.events[0].snapMark, 0u);        // what the result does not give stays 0
    EXPECT_EQ(p.events[0].eventKind, 0);
    EXPECT_EQ(p.objectNum, 102u);
    EXPECT_EQ(p.events[1].objects[0]->id, 7u);
    const VideoAnalyseObject& o = p.objects[0];
    EXPECT_EQ(o.kind, 11);
    EXPECT_EQ(o.released, 4);
    EXPECT_EQ(o.cx, 20);
    EXPECT_EQ(anls::readAt<uint32_t>(o.attr->bytes, 0), 70u);
    EXPECT_EQ(p.dataALen, 40u);
    EXPECT_EQ(static_cast<uint8_t*>(p.dataA)[39], 0x7e);
    ASSERT_EQ(a->getCamHeightAngle(a, &ha), 0);
    EXPECT_EQ(ha.height, 300u);
    EXPECT_NEAR(ha.angleDegrees, 28.6479f, 0.001f);
    // Raw data longer than the section is cut to it.
    auto lying = result({}, 8);
    anls::writeAt<uint32_t>(lying.data(), 4, 100000);
    ASSERT_EQ(feed(a, lying), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.dataALen, 8u);
    EXPECT_EQ(a->getPacket(a, &p), -1);
}

}  // namespace
}  // namespace anlstest
