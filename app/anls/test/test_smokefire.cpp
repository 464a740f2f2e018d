// The smoke and fire service on the real core with a scripted smoke-and-fire workflow: its rule
// commands, PTZ-confirmation suppression and the repeat filter on the driven clock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/anls/SceneRecords.h"
#include "app/anls/VideoAnalyser.h"
#include "app/anls/anls_services.h"
#include "app/anls/smokefire_service.h"
#include "app/anls/test/AnlsTestSupport.h"

namespace anlstest {
namespace {

using Zorvan::Intelli::AlgPoint;
using Zorvan::Intelli::CalibrateAreaStruct;
using Zorvan::Intelli::CalibrateStaff;

// A 64-bit digest (FNV-1a) of a body: pins whole records.
uint64_t bytesDigest(const std::vector<uint8_t>& b, uint64_t h = 1469598103934665603ull) {
    for (uint8_t c : b) h = (h ^ c) * 1099511628211ull;
    return h;
}

constexpr uint32_t T(char a, char b, char c, char d) {
    return IVF_TAG(a, b, c, d);
}

std::atomic<uint64_t> g_now{100000};
uint64_t drivenClock() {
    return g_now.load();
}

template <typename V>
V at(const std::vector<uint8_t>& b, size_t off) {
    V v{};
    if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

// Rule blocks of 512 bytes: fire (10) or smoke (11), with the region's point count.
std::vector<uint8_t> rules(const std::vector<std::pair<uint8_t, uint32_t>>& kinds, uint8_t locate,
                           const std::vector<int32_t>& pts) {
    std::vector<uint8_t> r(512 * kinds.size(), 0);
    for (size_t i = 0; i < kinds.size(); ++i) {
        uint8_t* b = &r[512 * i];
        b[0] = static_cast<uint8_t>(i + 1);
        b[1] = 1;
        b[2] = kinds[i].first;
        b[13] = 1;
        b[18] = locate;
        b[19] = 4;
        anls::writeAt<uint32_t>(b, 32, kinds[i].second);
        const void* pp = pts.data();
        std::memcpy(b + 40, &pp, 8);
        if (kinds[i].first == 10) {
            anls::writeAt<uint32_t>(b, 48, 3);
            anls::writeAt<uint32_t>(b, 52, 5);
            anls::writeAt<uint32_t>(b, 56, 70);
        } else {
            anls::writeAt<uint16_t>(b, 64, 2);
            anls::writeAt<uint16_t>(b, 66, 5);
            b[68] = 60;
        }
    }
    return r;
}

std::vector<uint8_t> block(uint16_t funcType, uint32_t index, uint16_t objects = 2) {
    std::vector<uint8_t> b(8 + sizeof(SmokeFireResultHeader) + sizeof(SmokeFireAlarmRecord) + 36,
                           0x55);
    uint32_t head[2] = {static_cast<uint32_t>(b.size()), 0};
    std::memcpy(b.data(), head, 8);
    SmokeFireResultHeader h{0, 1, 36, 0, 77, index};
    std::memcpy(b.data() + 8, &h, sizeof h);
    SmokeFireAlarmRecord a{};
    a.ruleId = 1;
    a.objectNum = objects;
    a.funcType = funcType;
    for (uint16_t k = 0; k < objects && k < SF_EVENT_OBJECTS; ++k)
        a.objects[k] = SmokeFireObject{10u + k, 5, 0, 100, 200, 40, 20};
    std::memcpy(b.data() + 8 + sizeof h, &a, sizeof a);
    return b;
}

// A block of one alarm record per function type, one object each.
std::vector<uint8_t> blockOf(const std::vector<uint16_t>& funcTypes, uint32_t index) {
    const size_t n = funcTypes.size();
    std::vector<uint8_t> b(8 + sizeof(SmokeFireResultHeader) + n * sizeof(SmokeFireAlarmRecord), 0);
    uint32_t head[2] = {static_cast<uint32_t>(b.size()), 0};
    std::memcpy(b.data(), head, 8);
    SmokeFireResultHeader h{0, static_cast<uint32_t>(n), 0, 0, 78, index};
    std::memcpy(b.data() + 8, &h, sizeof h);
    for (size_t i = 0; i < n; ++i) {
        SmokeFireAlarmRecord a{};
        a.ruleId = static_cast<uint16_t>(i + 1);
        a.objectNum = 1;
        a.funcType = funcTypes[i];
        a.objects[0] = SmokeFireObject{20u + static_cast<uint32_t>(i), 5, 0, 100, 200, 40, 20};
        std::memcpy(b.data() + 8 + sizeof h + i * sizeof a, &a, sizeof a);
    }
    return b;
}

class Anls_SmokeFire : public AnlsCore {
protected:
    void SetUp() override {
        AnlsCore::SetUp();
        g_now = 100000;
        anls::setClockForTest(drivenClock);
    }
    void TearDown() override {
        AnlsCore::TearDown();
        anls::setClockForTest(nullptr);
    }
    VideoAnalyser* startSf(
        const std::string& pdCfg = R"({"supportScene": ["videoAnalyseSceneSmokeFire"]})") {
        configure(pdCfg,
                  R"({"dspRunCfg": [{"chnId": 0, "run": [
                      {"sceneType": "videoAnalyseSceneSmokeFire", "service": "SmokeFire", "cost": [1]}]}]})");
        startServices({19});
        VideoAnalyser* a = create();
        if (a == nullptr) return nullptr;
        auto s = scene(79);
        return a->setScene(a, s.data()) == 0 ? a : nullptr;
    }
    int feed(VideoAnalyser* a, std::vector<uint8_t> b) {
        VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
        return anls::svcHead(s)->onResult(s, b.data());
    }
    Scripted& wf() { return Scripted::get(); }
    std::vector<int32_t> m_pts = std::vector<int32_t>(64, 8);
};

TEST_F(Anls_SmokeFire, rulesAndScene) {
    VideoAnalyser* a = startSf();
    ASSERT_NE(a, nullptr);
    auto s = scene(79);
    anls::writeAt<uint32_t>(s.data(), 40, 2);
    EXPECT_EQ(a->setScene(a, s.data()), -1);
    EXPECT_EQ(m_log.count("Unsupport scene type: 2"), 1);
    // Count 0: one all-zero ISET.
    EXPECT_EQ(a->setRuleConfig(a, 0, nullptr), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 1));
    auto c = wf().commands(T('I', 'S', 'E', 'T'));
    ASSERT_EQ(c[0].body.size(), 612u);
    EXPECT_EQ(c[0].body, std::vector<uint8_t>(612, 0));
    // A first smoke rule of 31 points: not sent, the all-zero ISET follows.
    auto bad = rules({{11, 31}}, 0, m_pts);
    EXPECT_EQ(a->setRuleConfig(a, 1, bad.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 2));
    EXPECT_EQ(wf().commands(T('I', 'S', 'E', 'T'))[1].body, std::vector<uint8_t>(612, 0));
    auto good = rules({{10, 4}, {11, 3}}, 1, m_pts);
    ASSERT_EQ(a->setRuleConfig(a, 2, good.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 4));
    auto f = wf().commands(T('I', 'S', 'E', 'T'))[2].body;
    EXPECT_EQ(f[1], 2);
    EXPECT_EQ(f[4], 5);
    EXPECT_EQ(at<uint32_t>(f, 16), 160u);
    EXPECT_EQ(at<uint32_t>(f, 20), 4u);
    EXPECT_EQ(at<uint32_t>(f, 288), 0x10008u);
    EXPECT_EQ(at<uint32_t>(f, 300), 70u);
    EXPECT_EQ(at<uint32_t>(f, 304), 3u);
    EXPECT_EQ(f[596], 10);
    EXPECT_EQ(at<uint32_t>(f, 600), 4000u);
    EXPECT_EQ(f[606], 1);
    auto sm = wf().commands(T('I', 'S', 'E', 'T'))[3].body;
    EXPECT_EQ(at<uint32_t>(sm, 288), 0x10009u);
    EXPECT_EQ(sm[605], 1);
    EXPECT_EQ(bytesDigest(sm, bytesDigest(f)), 0x241dc0b65c6c5d57ull)
        << "the rule bodies' bytes as they always were";
    // A rule of another type still goes out, with the common words only.
    auto other = rules({{12, 4}}, 1, m_pts);
    ASSERT_EQ(a->setRuleConfig(a, 1, other.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 5));
    EXPECT_EQ(m_log.count("do not support this ruleType:12"), 1);
    auto o = wf().commands(T('I', 'S', 'E', 'T'))[4].body;
    ASSERT_EQ(o.size(), 612u);
    std::vector<uint8_t> want(612, 0);
    want[1] = 1, want[2] = 1, want[3] = 1, want[4] = 5, want[596] = 12;
    anls::writeAt<uint32_t>(want.data(), 8, 1);
    anls::writeAt<uint32_t>(want.data(), 16, 160);
    anls::writeAt<uint32_t>(want.data(), 284, 296);
    anls::writeAt<uint32_t>(want.data(), 296, 1);
    anls::writeAt<uint32_t>(want.data(), 308, 5);
    anls::writeAt<uint32_t>(want.data(), 600, 4000);
    EXPECT_EQ(o, want) << "no points, no function type, no track or locate byte";
    // Points counted without their list: none go out.
    auto unlisted = rules({{10, 4}}, 0, m_pts);
    std::memset(&unlisted[40], 0, 8);
    ASSERT_EQ(a->setRuleConfig(a, 1, unlisted.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 6));
    EXPECT_EQ(at<uint32_t>(wf().commands(T('I', 'S', 'E', 'T'))[5].body, 20), 0u);
}

// The forest scene word, the locating control and both kinds of size filter reach their bodies.
TEST_F(Anls_SmokeFire, sceneKindLocatingControlAndSizeFilters) {
    VideoAnalyser* a = startSf();
    ASSERT_NE(a, nullptr);
    auto forest = scene(79);
    anls::writeAt<uint32_t>(forest.data(), 40, 1);
    ASSERT_EQ(a->setScene(a, forest.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'E'), 2));
    auto isce = wf().commands(T('I', 'S', 'C', 'E'));
    EXPECT_EQ(at<uint32_t>(isce[0].body, 0), 0u);
    EXPECT_EQ(at<uint32_t>(isce[1].body, 0), 16u);

    const int32_t ctrl[2] = {1, -5};
    ASSERT_EQ(a->setPtzLockCtrl(a, ctrl), 0);
    ASSERT_TRUE(wf().waitCommand(T('S', 'E', 'L', 'C'), 1));
    auto selc = wf().commands(T('S', 'E', 'L', 'C'))[0].body;
    ASSERT_EQ(selc.size(), 8u);
    EXPECT_EQ(at<uint32_t>(selc, 0), 1u);
    EXPECT_EQ(at<int32_t>(selc, 4), -5);

    // The fire rule's filter pointer is at 64, the smoke rule's at 48.
    const int32_t box[5] = {0, 11, 22, 33, 44}, range[5] = {1, 10, 20, 30, 40};
    auto r = rules({{10, 4}, {11, 4}}, 0, m_pts);
    const void* bp = box;
    const void* rp = range;
    std::memcpy(&r[64], &bp, 8);
    std::memcpy(&r[512 + 48], &rp, 8);
    ASSERT_EQ(a->setRuleConfig(a, 2, r.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 2));
    auto sets = wf().commands(T('I', 'S', 'E', 'T'));
    const auto& fire = sets[0].body;
    EXPECT_EQ(at<uint32_t>(fire, 312), 1u);
    EXPECT_EQ(at<uint32_t>(fire, 420), 1u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(at<uint16_t>(fire, 428 + 2 * k), 11 * (k + 1)) << k;
    const auto& smoke = sets[1].body;
    EXPECT_EQ(at<uint32_t>(smoke, 312), 1u);
    EXPECT_EQ(at<uint32_t>(smoke, 420), 2u);
    EXPECT_EQ(at<uint32_t>(smoke, 436), 10u);
    EXPECT_EQ(at<uint32_t>(smoke, 440), 30u);
}

TEST_F(Anls_SmokeFire, confirmationAndRepeatFilter) {
    VideoAnalyser* a = startSf();
    ASSERT_NE(a, nullptr);
    auto r = rules({{10, 3}, {11, 3}}, 1, m_pts);
    ASSERT_EQ(a->setRuleConfig(a, 2, r.data()), 0);
    struct Case {
        uint16_t func;
        uint32_t index;
        uint64_t advanceMs;
        uint32_t events, objects;
        uint8_t type;
    } cases[] = {
        {8, 1, 0, 1, 2,
         10},  // fire still in confirmation: counts kept, records cleared but the type
        {8, 3, 0, 1, 2, 10},     // confirmed: passes the repeat filter the first time
        {8, 3, 2000, 0, 0, 0},   // 2 s later with a 5 s interval: filtered
        {8, 3, 6000, 1, 2, 10},  // after the interval again
        {9, 3, 0, 1, 2, 11},     // smoke has its own last time
        {9, 3, 2000, 0, 0, 0},   // and its own interval
    };
    for (const Case& c : cases) {
        g_now += c.advanceMs;
        ASSERT_EQ(feed(a, block(c.func, c.index)), 0);
        VideoAnalysePacket p{};
        ANLS_SVC_HEAD* head = anls::svcHead(anls::CVideoAnalyser::of(a)->service);
        head->packetFlags = 0;  // as the analyser clears them
        ASSERT_EQ(a->getPacket(a, &p), 0);
        EXPECT_EQ(p.eventNum, c.events) << c.func << "/" << c.index;
        // Real time always; not real time only with events.
        EXPECT_EQ(head->packetFlags,
                  c.events != 0 ? ANLS_PACKET_RT | ANLS_PACKET_NRT : ANLS_PACKET_RT);
        EXPECT_EQ(p.objectNum, c.objects);
        if (c.events != 0) {
            EXPECT_EQ(p.events[0].ruleType, c.type);
        }
        if (c.index == 1) {
            EXPECT_EQ(p.events[0].indexInGroup, 1);
            EXPECT_EQ(p.events[0].objNumOfEvent, 0);  // zeroed but for type and index
            EXPECT_EQ(p.objects[0].id, 0u);
        } else if (c.events != 0) {
            EXPECT_EQ(p.events[0].indexInGroup, 3);
            EXPECT_EQ(p.events[0].objectId, 10u) << "the event's first object";
            EXPECT_EQ(p.objects[1].id, 11u);
            EXPECT_EQ(p.objects[0].x1, 80);
            EXPECT_EQ(p.objects[0].y2, 210);
            EXPECT_EQ(p.objects[0].frameId, 77u);
            EXPECT_EQ(p.objects[1].frameId, 77u);
        }
        EXPECT_EQ(p.frameSeq, 77u) << "the block's sequence";
        EXPECT_EQ(p.dataALen, 36u);
        EXPECT_EQ(p.svcWord1, -1);
        EXPECT_EQ(a->getPacket(a, &p), -1) << "a packet is handed out once";
    }
    // Object counts beyond the record's 10 slots are cut.
    g_now += 10000;
    ASSERT_EQ(feed(a, block(9, 3, 40)), 0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.objectNum, 10u);
}

// Smoke and fire each repeat by their own report interval (here 1 s and 5 s); a record of
// another type does not decide, the first smoke or fire record after it does.
TEST_F(Anls_SmokeFire, eachKindRepeatsByItsOwnInterval) {
    VideoAnalyser* a = startSf();
    ASSERT_NE(a, nullptr);
    auto r = rules({{10, 3}, {11, 3}}, 0, m_pts);
    anls::writeAt<uint16_t>(&r[512 + 66], 0, 1);  // smoke: a report every second
    ASSERT_EQ(a->setRuleConfig(a, 2, r.data()), 0);
    struct Case {
        std::vector<uint16_t> funcs;
        uint64_t advanceMs;
        uint32_t events;
    } cases[] = {
        {{9}, 0, 1},        // the first smoke
        {{9}, 2000, 1},     // 2 s later: past the smoke interval
        {{5, 9}, 500, 0},   // the smoke record behind another type decides: within 1 s
        {{5, 9}, 1000, 2},  // 1.5 s after the last smoke: both records stay
        {{9}, 1000, 0},     // exactly one interval after it: still a repeat
        {{8}, 0, 1},        // the first fire
        {{8}, 2000, 0},     // 2 s later: within the fire interval
        {{5}, 0, 1},        // no smoke or fire record: the packet stays as built
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.funcs.back() << " after " << c.advanceMs << " ms");
        g_now += c.advanceMs;
        ASSERT_EQ(feed(a, blockOf(c.funcs, 3)), 0);
        VideoAnalysePacket p{};
        ASSERT_EQ(a->getPacket(a, &p), 0);
        EXPECT_EQ(p.eventNum, c.events);
        EXPECT_EQ(p.objectNum, c.events);
    }
}

// A rule that does not fit after others went out ends the batch: the rules sent stay, no clearing
// ISET follows.
TEST_F(Anls_SmokeFire, aLaterRuleTooLargeEndsTheBatchWithoutClearing) {
    VideoAnalyser* a = startSf();
    ASSERT_NE(a, nullptr);
    auto r = rules({{10, 4}, {11, 31}, {10, 4}}, 0, m_pts);
    ASSERT_EQ(a->setRuleConfig(a, 3, r.data()), 0);
    const int32_t ctrl[2] = {0, 0};
    ASSERT_EQ(a->setPtzLockCtrl(a, ctrl), 0);  // behind the rules on the same node
    ASSERT_TRUE(wf().waitCommand(T('S', 'E', 'L', 'C'), 1));
    auto sets = wf().commands(T('I', 'S', 'E', 'T'));
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(at<uint32_t>(sets[0].body, 288), 0x10008u);
    EXPECT_EQ(sets[0].body[1], 3);
}

// Only the block's first record decides whether the packet is still in PTZ confirmation: here the
// smoke rule locates and the fire rule does not.
TEST_F(Anls_SmokeFire, theFirstRecordDecidesTheConfirmation) {
    VideoAnalyser* a = startSf();
    ASSERT_NE(a, nullptr);
    auto r = rules({{10, 3}, {11, 3}}, 1, m_pts);
    r[18] = 0;  // the fire rule does not locate
    ASSERT_EQ(a->setRuleConfig(a, 2, r.data()), 0);
    struct Case {
        std::vector<uint16_t> funcs;
        uint32_t firstObject;  // 0: the records are cleared
        uint8_t secondType;
    } cases[] = {
        {{8, 9}, 20, 11},  // fire first: a real alarm, though the smoke behind it locates
        {{9, 8}, 0, 0},    // smoke first: still in confirmation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first " << c.funcs[0]);
        ASSERT_EQ(feed(a, blockOf(c.funcs, 1)), 0);
        VideoAnalysePacket p{};
        ASSERT_EQ(a->getPacket(a, &p), 0);
        EXPECT_EQ(p.eventNum, 2u);
        EXPECT_EQ(p.objectNum, 2u);
        EXPECT_EQ(p.objects[0].id, c.firstObject);
        EXPECT_EQ(p.events[0].objectId, c.firstObject) << "its one object";
        EXPECT_EQ(p.events[1].ruleType, c.secondType);
    }
}

TEST_F(Anls_SmokeFire, staffsIntoTheCalibrationBody) {
    VideoAnalyser* a = startSf();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
    AlgPoint pts[31];
    for (int i = 0; i < 31; ++i) pts[i] = AlgPoint{10 + i, 20 + i};
    // Staff 0: two type-1 lines and two type-0 lines (the later one is kept) around a type 7
    // that is neither. Staff 1: one type-1 line; its scale and image size are the body's.
    CalibrateStaff lines0[5] = {{1, 2, 3, 4, 150, 1, {}},
                                {5, 6, 7, 8, 250, 0, {}},
                                {9, 10, 11, 12, 350, 1, {}},
                                {13, 14, 15, 16, 450, 7, {}},
                                {17, 18, 19, 20, 550, 0, {}}};
    CalibrateStaff lines1[1] = {{21, 22, 23, 24, 650, 1, {}}};
    CalibrateAreaStruct areas[2]{};
    areas[0].pointNumber = 4, areas[0].points = pts, areas[0].staffNumber = 5;
    areas[0].staffs = lines0;
    areas[1].pointNumber = 3, areas[1].points = pts + 4, areas[1].staffNumber = 1;
    areas[1].staffs = lines1;
    for (int k = 0; k < 2; ++k) {
        auto* raw = reinterpret_cast<uint8_t*>(&areas[k]);
        raw[48] = static_cast<uint8_t>(3 + k);
        anls::writeAt<uint32_t>(raw, 68, 1920u + k);
        anls::writeAt<uint32_t>(raw, 72, 1080u + k);
    }
    ASSERT_EQ(s->setCalibrateArea(s, 2, areas), 0);
    auto c = wf().commands(T('S', 'C', 'A', 'L'));
    ASSERT_EQ(c.size(), 1u);
    const auto& b = c[0].body;
    ASSERT_EQ(b.size(), 1980u);
    EXPECT_EQ(at<uint32_t>(b, 0), 1952u);
    EXPECT_EQ(at<uint32_t>(b, 4), 11u);
    EXPECT_EQ(at<uint32_t>(b, 8), 2u);
    struct Want {
        uint32_t points, firstX, vert;
        int16_t vertLine1X1;
        uint32_t vertLen0, horizX1, horizLen;
    } want[] = {{4, 10, 2, 9, 150, 17, 550}, {3, 14, 1, 0, 650, 0, 0}};
    for (uint32_t i = 0; i < 2; ++i) {
        const size_t o = 452 * i;
        EXPECT_EQ(at<uint32_t>(b, 12 + o), want[i].points) << i;
        EXPECT_EQ(at<int16_t>(b, 16 + o), static_cast<int16_t>(want[i].firstX)) << i;
        EXPECT_EQ(at<uint32_t>(b, 16 + 4 * want[i].points + o), 0u) << i << ": no point more";
        EXPECT_EQ(at<uint32_t>(b, 136 + o), want[i].vert) << i;
        EXPECT_EQ(at<int16_t>(b, 140 + 8 + o), want[i].vertLine1X1) << i;
        EXPECT_EQ(at<uint32_t>(b, 204 + o), want[i].vertLen0) << i;
        EXPECT_EQ(at<uint32_t>(b, 236 + o), 1u) << i;
        EXPECT_EQ(at<int16_t>(b, 240 + o), static_cast<int16_t>(want[i].horizX1)) << i;
        EXPECT_EQ(at<uint32_t>(b, 304 + o), want[i].horizLen) << i;
    }
    EXPECT_EQ(at<uint32_t>(b, 1956), 1921u);
    EXPECT_EQ(at<uint32_t>(b, 1960), 1081u);
    EXPECT_EQ(b[1964], 4);

    // Refused before anything is sent: five staffs, a staff of 31 points, null staffs.
    EXPECT_EQ(s->setCalibrateArea(s, 5, areas), -1);
    EXPECT_EQ(m_log.count("Invalid staff number(5)!"), 1);
    areas[1].pointNumber = 31, areas[1].points = pts, areas[1].staffNumber = 0;
    EXPECT_EQ(s->setCalibrateArea(s, 2, areas), -1);
    EXPECT_EQ(s->setCalibrateArea(s, 1, nullptr), -1);
    EXPECT_EQ(wf().commands(T('S', 'C', 'A', 'L')).size(), 1u);
    // Lines take room only as type-1 lines: twenty lines of which eight are type 1 fit, a ninth
    // type-1 line does not.
    CalibrateStaff many[20]{};
    for (int k = 0; k < 20; ++k)
        many[k] = CalibrateStaff{k, 1, 2, 3, 100 + k, static_cast<uint8_t>(k % 5 == 0 ? 1 : 0), {}};
    for (int k : {1, 2, 3}) many[k].type = 1;  // type 1 at 0, 1, 2, 3, 5, 10, 15
    many[19].type = 1;                         // and 19: eight
    areas[0].staffNumber = 20, areas[0].staffs = many;
    ASSERT_EQ(s->setCalibrateArea(s, 1, areas), 0);
    auto m = wf().commands(T('S', 'C', 'A', 'L'));
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(at<uint32_t>(m[1].body, 136), 8u);
    EXPECT_EQ(at<uint32_t>(m[1].body, 204 + 4 * 7), 119u) << "the eighth type-1 line is the last";
    EXPECT_EQ(at<uint32_t>(m[1].body, 304), 118u) << "the last type-0 line";
    many[18].type = 1;
    EXPECT_EQ(s->setCalibrateArea(s, 1, areas), -1);
    EXPECT_EQ(wf().commands(T('S', 'C', 'A', 'L')).size(), 2u);
    many[18].type = 0;
    // Only the staff's own lines are read: without the last one, seven type-1 lines.
    areas[0].staffNumber = 19;
    ASSERT_EQ(s->setCalibrateArea(s, 1, areas), 0);
    m = wf().commands(T('S', 'C', 'A', 'L'));
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(at<uint32_t>(m[2].body, 136), 7u);
    areas[0].staffNumber = 20;
    // A refused execution is a failure.
    wf().answer(T('S', 'C', 'A', 'L'), 5);
    EXPECT_EQ(s->setCalibrateArea(s, 1, areas), -1);
    EXPECT_EQ(m_log.count("IVF_nodeExecute(SCAL) failed!"), 1);
}

// "print packet" logs every event of a result, "print off" stops it again.
TEST_F(Anls_SmokeFire, consolePrintsPacketsUntilTurnedOff) {
    VideoAnalyser* a = startSf();
    ASSERT_NE(a, nullptr);
    auto say = [&](std::vector<std::string> words) {
        std::vector<char*> argv = {const_cast<char*>("console")};
        for (auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        return a->console(a, static_cast<int>(argv.size()), argv.data());
    };
    const char* line = "packet eventNumber[0] - ruleID[1]";
    struct Step {
        const char* word;  // null: no console word before the result
        int printed;       // event lines logged so far
    } steps[] = {{nullptr, 0}, {"packet", 1}, {nullptr, 2}, {"off", 2}, {"packet", 3}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.word != nullptr ? st.word : "-");
        if (st.word != nullptr) {
            EXPECT_EQ(say({"print", st.word}), 0);
        }
        g_now += 10000;
        ASSERT_EQ(feed(a, block(9, 3)), 0);
        EXPECT_EQ(m_log.count(std::string("seq:[77] ") + line), st.printed);
    }
    // Each switch the user sets is confirmed to them; a word this console does not know is
    // refused and leaves the printing as it was.
    EXPECT_EQ(m_log.count("set print packet."), 2);
    EXPECT_EQ(m_log.count("set print off."), 1);
    EXPECT_EQ(say({"print", "alarm"}), 0);
    EXPECT_EQ(m_log.count("Unsupport print cmd[alarm]"), 1);
    EXPECT_EQ(m_log.count("set print alarm."), 0);
    g_now += 10000;
    ASSERT_EQ(feed(a, block(9, 3)), 0);
    EXPECT_EQ(m_log.count(std::string("seq:[77] ") + line), 4);
}

// Three smoke alarms of ten objects each, the first object ids 0, 100 and 200, each object of a
// type whose three low bytes are 5, 2 and 3.
std::vector<uint8_t> threeFullAlarms() {
    const uint32_t alarms = 3;
    std::vector<uint8_t> b(
        8 + sizeof(SmokeFireResultHeader) + alarms * sizeof(SmokeFireAlarmRecord), 0);
    uint32_t head[2] = {static_cast<uint32_t>(b.size()), 0};
    std::memcpy(b.data(), head, 8);
    SmokeFireResultHeader h{0, alarms, 0, 0, 78, 3};
    std::memcpy(b.data() + 8, &h, sizeof h);
    for (uint32_t i = 0; i < alarms; ++i) {
        SmokeFireAlarmRecord al{};
        al.ruleId = static_cast<uint16_t>(i + 1);
        al.objectNum = SF_EVENT_OBJECTS;
        al.funcType = 9;
        for (uint16_t k = 0; k < SF_EVENT_OBJECTS; ++k)
            al.objects[k] = SmokeFireObject{100u * i + k, 0x030205u, 0, 100, 200, 40, 20};
        std::memcpy(b.data() + 8 + sizeof h + sizeof al * i, &al, sizeof al);
    }
    return b;
}

// Alarm records whose objects outnumber the packet's object records: the packet keeps as many as
// it holds, the last event the objects that still fit.
TEST_F(Anls_SmokeFire, objectsCutToThePacketsRecords) {
    VideoAnalyser* a = startSf();
    ASSERT_NE(a, nullptr);
    // The block behind an offset of 8 bytes after the intake's head.
    std::vector<uint8_t> b = threeFullAlarms();
    b.insert(b.begin() + 8, 8, 0xEE);
    const uint32_t head[2] = {static_cast<uint32_t>(b.size()), 8};
    std::memcpy(b.data(), head, 8);
    ASSERT_EQ(feed(a, b), 0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 3u);
    EXPECT_EQ(p.objectNum, 24u);
    EXPECT_EQ(p.events[2].objNumOfEvent, 4);
    EXPECT_EQ(p.events[2].objIds[3], 203u);
    EXPECT_EQ(p.objects[23].id, 203u);
    EXPECT_EQ(p.objects[23].kind, 5);
    EXPECT_EQ(p.objects[23].kindHi1, 2);
    EXPECT_EQ(p.objects[23].kindHi2, 3);
}

// The product configuration's "elemPerChn" sizes the packet's records instead of the 24.
TEST_F(Anls_SmokeFire, theConfiguredRecordCountCutsTheObjects) {
    VideoAnalyser* a = startSf(R"({"supportScene": ["videoAnalyseSceneSmokeFire"], "algCfg":
        [{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneSmokeFire", "elemPerChn": 12}]}]})");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(feed(a, threeFullAlarms()), 0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 3u);
    EXPECT_EQ(p.objectNum, 12u);
    EXPECT_EQ(p.events[1].objNumOfEvent, 2);
    EXPECT_EQ(p.events[2].objNumOfEvent, 0);
    EXPECT_EQ(p.objects[11].id, 101u);
}

}  // namespace
}  // namespace anlstest
