// The crowd distribution map service on the real core with a scripted CDM workflow: command
// checks as tables, and result blocks fed to the intake under a driven clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

#include "app/anls/SceneRecords.h"
#include "app/anls/VideoAnalyser.h"
#include "app/anls/anls_services.h"
#include "app/anls/cdm_service.h"
#include "app/anls/test/AnlsTestSupport.h"

namespace anlstest {
namespace {

using Zorvan::Intelli::CalibrateAreaStruct;
using Zorvan::Intelli::CalibrateStaff;

constexpr uint32_t T(char a, char b, char c, char d) {
    return IVF_TAG(a, b, c, d);
}

std::atomic<uint64_t> g_now{1000};
uint64_t drivenClock() {
    return g_now.load();
}

template <typename V>
V at(const std::vector<uint8_t>& b, size_t off) {
    V v{};
    if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

// A CDM result block with its heat map, behind the {total, offset} head of the result body.
struct Block {
    std::vector<uint8_t> bytes;
    explicit Block(uint32_t heatW = 0, uint32_t heatH = 0)
        : bytes(8 + sizeof(CdmBlock) + heatW * heatH, 0) {
        b()->heatLen = heatW * heatH == 0 ? 8 : 8 + heatW * heatH;
        b()->heatWidth = heatW;
        b()->heatHeight = heatH;
        uint32_t head[2] = {static_cast<uint32_t>(bytes.size()), 0};
        std::memcpy(bytes.data(), head, 8);
    }
    CdmBlock* b() { return reinterpret_cast<CdmBlock*>(bytes.data() + 8); }
    Block& alarm(uint32_t uniqueId, uint32_t value, uint32_t coverage = 0, uint32_t rule = 1) {
        b()->hasResult = 1;
        b()->alarms[b()->alarmCount++] = CdmBlockAlarm{rule, uniqueId, value, coverage};
        return *this;
    }
};

// An event as the crowd rules read it, from byte 40 of its record.
template <typename Detail>
Detail detailOf(const VideoAnalyseEvent& e) {
    Detail d{};
    std::memcpy(&d, reinterpret_cast<const uint8_t*>(&e) + CDM_EVENT_DETAIL_AT, sizeof d);
    return d;
}

// An application rule record of 512 bytes.
std::vector<uint8_t> rule(uint8_t id, uint32_t type, const void* detail, size_t len) {
    std::vector<uint8_t> r(512, 0);
    r[0] = id;
    r[2] = static_cast<uint8_t>(type & 0xff);
    r[17] = static_cast<uint8_t>(type >> 8);
    std::memcpy(&r[ANLS_CDM_RULE_DETAIL], detail, len);
    return r;
}

class Anls_Cdm : public AnlsCore {
protected:
    void SetUp() override {
        AnlsCore::SetUp();
        g_now = 1000;
        anls::setClockForTest(drivenClock);
    }
    void TearDown() override {
        AnlsCore::TearDown();
        anls::setClockForTest(nullptr);
    }
    VideoAnalyser* startCdm(uint32_t mode = 0) {
        configure(R"({"supportScene": ["videoAnalyseSceneCrowdDistriMap"]})",
                  R"({"dspRunCfg": [{"chnId": 0, "run": [
                      {"sceneType": "videoAnalyseSceneCrowdDistriMap", "service": "Cdm", "cost": [1]}]}]})");
        startServices({21});
        VideoAnalyser* a = create();
        if (a == nullptr) return nullptr;
        auto s = scene(37);
        m_ext = CdmSceneExt{mode, 0, 0.0f};
        const void* ep = &m_ext;
        std::memcpy(s.data() + ANLS_SCENE_EXT_OFFSET, &ep, 8);
        anls::writeAt<uint32_t>(s.data(), ANLS_CDM_SCENE_WORD0, 350);
        return a->setScene(a, s.data()) == 0 ? a : nullptr;
    }
    // A type-517 rule record of one triangle with the thresholds, compared by value.
    static std::vector<uint8_t> valueRule(uint8_t id, std::vector<uint32_t> thresholds) {
        static const int32_t pts[6] = {0, 0, 800, 0, 800, 800};
        CdmAreaRuleDetail d{};
        d.pointCount = 3;
        d.points = pts;
        d.compare = 1;
        d.levelCount = static_cast<uint32_t>(thresholds.size());
        for (size_t i = 0; i < thresholds.size() && i < 8; ++i) d.thresholds[i] = thresholds[i];
        return rule(id, 517, &d, sizeof d);
    }
    // One type-517 area (unique id 1).
    int valueArea(VideoAnalyser* a, std::vector<uint32_t> thresholds) {
        auto r = valueRule(1, std::move(thresholds));
        return a->setRuleConfig(a, 1, r.data());
    }
    int feed(VideoAnalyser* a, Block& b) {
        VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
        return anls::svcHead(s)->onResult(s, b.bytes.data());
    }
    uint32_t flags(VideoAnalyser* a) {
        return anls::svcHead(anls::CVideoAnalyser::of(a)->service)->packetFlags;
    }
    Scripted& wf() { return Scripted::get(); }
    CdmSceneExt m_ext{};
};

TEST_F(Anls_Cdm, sceneCalibrationRegionAndAreaChecks) {
    VideoAnalyser* a = startCdm();
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'E'), 1));
    auto isce = wf().commands(T('I', 'S', 'C', 'E'))[0].body;
    EXPECT_EQ(at<uint32_t>(isce, 0), 8u);
    EXPECT_EQ(at<uint32_t>(isce, 4), 350u);
    EXPECT_FLOAT_EQ(at<float>(isce, 12), 1.0f);
    struct Case {
        std::vector<uint8_t> types;
        int rc;
        const char* log;
    } cases[] = {{{1, 1, 1, 0}, 0, nullptr},
                 {{1, 1, 0, 0}, -1, "`vt` num must be 3, 2 actually"},
                 {{1, 1, 1}, -1, "`staffCount` must be 4, 3 actually"},
                 {{1, 1, 1, 7}, -1, "Invalid argument: [staffType: 7]"}};
    for (const Case& c : cases) {
        std::vector<CalibrateStaff> staffs(c.types.size());
        for (size_t i = 0; i < staffs.size(); ++i) {
            staffs[i] = CalibrateStaff{};
            staffs[i].startX = 800;
            staffs[i].endX = 1600 + static_cast<int32_t>(i) * 8;
            staffs[i].length = 170 + static_cast<int32_t>(i);
            staffs[i].type = c.types[i];
        }
        CalibrateAreaStruct cal{};
        cal.staffNumber = static_cast<uint32_t>(staffs.size());
        cal.staffs = staffs.data();
        EXPECT_EQ(a->setCalibrateArea(a, 1, &cal), c.rc);
        if (c.log != nullptr) {
            EXPECT_EQ(m_log.countIn("libiva-cdm", c.log), 1) << c.log;
        }
    }
    ASSERT_TRUE(wf().waitCommand(T('S', 'C', 'A', 'L'), 1));
    auto scal = wf().commands(T('S', 'C', 'A', 'L'))[0].body;
    ASSERT_EQ(scal.size(), 40u);
    EXPECT_EQ(at<uint32_t>(scal, 0), 171u);  // (170 + 171 + 172) / 3
    EXPECT_EQ(at<int16_t>(scal, 4), 100);    // 800 >> 3
    EXPECT_EQ(at<uint32_t>(scal, 28), 173u);
    EXPECT_EQ(wf().commands(T('S', 'C', 'A', 'L')).size(), 1u);

    int32_t pts[60] = {};
    uint8_t mod[200] = {};
    mod[1] = 6;
    const void* pp = pts;
    std::memcpy(mod + 16, &pp, 8);
    anls::writeAt<uint32_t>(mod, 8, 30);
    EXPECT_EQ(a->setModuleConfig(a, 1, mod), -1);
    EXPECT_EQ(m_log.count("Invalid argument: [points num: 30]"), 1);
    anls::writeAt<uint32_t>(mod, 8, 29);
    ASSERT_EQ(a->setModuleConfig(a, 1, mod), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'N'), 1));
    EXPECT_EQ(at<uint32_t>(wf().commands(T('I', 'S', 'C', 'N'))[0].body, 0), 6u);

    // Nine areas: the ninth is refused.
    CdmAreaRecord areas[9];
    int32_t tri[6] = {0, 0, 80, 0, 80, 80};
    for (auto& r : areas) r = CdmAreaRecord{1, 0, 10, {}, 3, 0, tri};
    CdmStaffRuleDetail d{1, 1, {}, 20, 9, areas};
    auto r = rule(4, 157, &d, sizeof d);
    EXPECT_EQ(a->setRuleConfig(a, 1, r.data()), -1);
    EXPECT_EQ(m_log.count("Too many areas"), 1);
    d.areaCount = 8;
    r = rule(4, 157, &d, sizeof d);
    ASSERT_EQ(a->setRuleConfig(a, 1, r.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 1));
    auto iset = wf().commands(T('I', 'S', 'E', 'T'))[0].body;
    ASSERT_EQ(iset.size(), 1248u);
    EXPECT_EQ(at<uint32_t>(iset, 4), 8u);
    EXPECT_EQ(at<uint32_t>(iset, 24), 8u);
    EXPECT_EQ(at<uint32_t>(iset, 32 + 152 * 7 + 16), 8u);  // unique ids 1..8
    EXPECT_EQ(at<uint32_t>(iset, 32 + 4), 7u);             // a staff area's sensitivity
    EXPECT_EQ(at<uint32_t>(iset, 32 + 8), 1u);             // alarm threshold seconds
    EXPECT_EQ(at<uint32_t>(iset, 32 + 12), 1u);            // repeat-alarm seconds
    // A coverage area after eight staff areas is a ninth one.
    {
        auto nine = rule(4, 157, &d, sizeof d);
        auto more = valueRule(5, {10});
        nine.insert(nine.end(), more.begin(), more.end());
        m_log.clear();
        EXPECT_EQ(a->setRuleConfig(a, 2, nine.data()), -1);
        EXPECT_EQ(m_log.count("Too many areas"), 1);
    }
    EXPECT_EQ(at<int16_t>(iset, 32 + 152 * 7 + 28 + 4), 10);

    // The service's own entries refuse a missing record before reading anything.
    VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
    m_log.clear();
    EXPECT_EQ(s->setScene(s, nullptr), -1);
    EXPECT_EQ(s->setRuleConfig(s, 1, nullptr), -1);
    EXPECT_EQ(s->setCalibrateArea(s, 1, nullptr), -1);
    EXPECT_EQ(s->setModuleConfig(s, 1, nullptr), -1);
    EXPECT_EQ(m_log.countIn("libiva-cdm", "Null pointer"), 4);
    EXPECT_EQ(wf().commands(T('I', 'S', 'E', 'T')).size(), 1u);
    EXPECT_EQ(wf().commands(T('I', 'S', 'C', 'E')).size(), 1u);
}

// Rules refused with their reason, each before anything is sent.
TEST_F(Anls_Cdm, refusedRules) {
    VideoAnalyser* a = startCdm();
    ASSERT_NE(a, nullptr);
    static const int32_t tri[6] = {0, 0, 800, 0, 800, 800};
    CdmAreaRecord areas[2] = {CdmAreaRecord{1, 0, 10, {}, 3, 0, tri},
                              CdmAreaRecord{0, 0, 10, {}, 3, 0, tri}};
    CdmStaffRuleDetail staff{1, 1, {}, 20, 2, areas};
    auto area = [](uint32_t points, uint32_t levels) {
        CdmAreaRuleDetail d{};
        d.pointCount = points;
        d.points = tri;
        d.compare = 1;
        d.levelCount = levels;
        return rule(1, 517, &d, sizeof d);
    };
    const struct {
        std::vector<uint8_t> record;
        const char* log;
    } cases[] = {
        {rule(1, 157, &staff, sizeof staff), "Cdm area[1] is disabled\n"},
        {area(3, 9), "Level number overflow\n"},
        {area(2, 1), "Invalid argument: [points num: 2]\n"},
        {rule(1, 600, &staff, sizeof staff), "Invalid argument. Rule type: 600\n"},
    };
    for (const auto& c : cases) {
        m_log.clear();
        EXPECT_EQ(a->setRuleConfig(a, 1, c.record.data()), -1) << c.log;
        EXPECT_EQ(m_log.countIn("libiva-cdm", c.log), 1) << c.log;
    }
    EXPECT_TRUE(wf().commands(T('I', 'S', 'E', 'T')).empty());
    auto fine = area(3, 8);
    EXPECT_EQ(a->setRuleConfig(a, 1, fine.data()), 0);
}

// A rule whose compare word is 0 judges the area's coverage, not the alarm value.
TEST_F(Anls_Cdm, aCoverageRuleJudgesTheCoverage) {
    VideoAnalyser* a = startCdm();
    ASSERT_NE(a, nullptr);
    auto r = valueRule(1, {10});
    r[ANLS_CDM_RULE_DETAIL + offsetof(CdmAreaRuleDetail, compare)] = 0;
    ASSERT_EQ(a->setRuleConfig(a, 1, r.data()), 0);
    VideoAnalysePacket p{};
    for (int i = 0; i < 4; ++i) {
        Block b;
        b.alarm(1, 5, 50);  // a small value, a large coverage
        ASSERT_EQ(feed(a, b), 0);
        ASSERT_EQ(a->getPacket(a, &p), 0);
    }
    ASSERT_EQ(p.eventNum, 1u);
    EXPECT_EQ(p.events[0].ruleType, 5);
    EXPECT_EQ(detailOf<CdmCoverEventDetail>(p.events[0]).level, 1);
}

TEST_F(Anls_Cdm, levelChangesAreConfirmed) {
    struct Case {
        uint32_t mode;
        std::vector<uint32_t> values;
        std::vector<int> reportAt;  // result indexes with a reported change
    } cases[] = {{0, {15, 15, 15, 15}, {3}},
                 {0, {15, 5, 15}, {}},
                 // A rise between falls starts the fall count again: the level is still held
                 // when the later values rise, so nothing more is reported.
                 {0, {15, 15, 15, 15, 5, 5, 15, 5, 5, 5, 15, 15, 15, 15}, {3}},
                 // Four results below confirm the fall: the same rise is then reported again.
                 {0, {15, 15, 15, 15, 5, 5, 5, 5, 15, 15, 15, 15}, {3, 11}},
                 {0, {10, 10, 10, 10}, {}},  // a value on the threshold is not above it
                 {3, {15, 15}, {1}}};
    for (const Case& c : cases) {
        VideoAnalyser* a = startCdm(c.mode);
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(valueArea(a, {10}), 0);
        for (size_t i = 0; i < c.values.size(); ++i) {
            Block b;
            b.alarm(1, c.values[i]);
            ASSERT_EQ(feed(a, b), 0);
            VideoAnalysePacket p{};
            ASSERT_EQ(a->getPacket(a, &p), 0);
            bool reported = false;
            for (uint32_t e = 0; e < p.eventNum; ++e)
                if (p.events[e].ruleType == 5 &&
                    detailOf<CdmCoverEventDetail>(p.events[e]).level != 0)
                    reported = true;
            bool want = std::find(c.reportAt.begin(), c.reportAt.end(), static_cast<int>(i)) !=
                        c.reportAt.end();
            if (c.mode == 3) {
                // Vlm mode adds a summary event for every result with alarms.
                reported = false;
                for (uint32_t e = 0; e < p.eventNum; ++e)
                    if (p.events[e].ruleType == 5 &&
                        detailOf<CdmCoverEventDetail>(p.events[e]).level == 1)
                        reported = true;
            }
            EXPECT_EQ(reported, want) << "mode " << c.mode << " result " << i;
        }
        TearDown();
        SetUp();
    }
}

// The events carry their areas where the crowd rules read them: the staff event its circles and
// the confirmed value changes (area index, rule, people count), a coverage event its level, value
// and its one change.
TEST_F(Anls_Cdm, eventsNameTheirAreasAndCounts) {
    VideoAnalyser* a = startCdm();
    ASSERT_NE(a, nullptr);
    int32_t left[8] = {0, 0, 4095, 0, 4095, 8191, 0, 8191},
            right[8] = {4096, 0, 8191, 0, 8191, 8191, 4096, 8191};
    CdmAreaRecord areas[2] = {CdmAreaRecord{1, 0, 3, {}, 4, 0, left},
                              CdmAreaRecord{1, 0, 10, {}, 4, 0, right}};
    CdmStaffRuleDetail staffRule{1, 1, {}, 4, 2, areas};
    std::vector<uint8_t> rules = rule(7, 157, &staffRule, sizeof staffRule);
    const std::vector<uint8_t> second = valueRule(9, {5});
    rules.insert(rules.end(), second.begin(), second.end());
    ASSERT_EQ(a->setRuleConfig(a, 2, rules.data()), 0);
    // Unique ids 1 and 2 are the two areas of rule 7, 3 the area of rule 9. The first area goes
    // over its 3 people, the second stays at 2; the coverage area over its 5.
    VideoAnalysePacket p{};
    for (int i = 0; i < 4; ++i) {
        Block b;
        b.alarm(1, 4, 0, 7).alarm(2, 2, 0, 7).alarm(3, 6, 0, 9);
        b.b()->staffCount = 1;
        b.b()->ruleWord = 7;
        b.b()->staff[0] = CdmBox16{100, 100, 110, 140};
        ASSERT_EQ(feed(a, b), 0);
        ASSERT_EQ(a->getPacket(a, &p), 0);
    }
    ASSERT_EQ(p.eventNum, 2u);
    const VideoAnalyseEvent& e = p.events[0];
    EXPECT_EQ(e.ruleType, 157);
    EXPECT_EQ(e.ruleId, 7);
    const auto staff = detailOf<CdmStaffEventDetail>(e);
    ASSERT_EQ(staff.staffNum, 1);
    EXPECT_EQ(staff.staff[0].cx, 840);
    EXPECT_EQ(staff.staff[0].cy, 960);
    EXPECT_EQ(staff.staff[0].radius, 160);
    ASSERT_EQ(staff.changeNum, 1);
    ASSERT_NE(staff.changes, nullptr);
    EXPECT_EQ(staff.changes[0].areaIndex, 0);
    EXPECT_EQ(staff.changes[0].ruleId, 7);
    EXPECT_EQ(staff.changes[0].value, 4);
    const VideoAnalyseEvent& c = p.events[1];
    EXPECT_EQ(c.ruleType, 5);
    const auto coverage = detailOf<CdmCoverEventDetail>(c);
    EXPECT_EQ(coverage.level, 1);
    EXPECT_EQ(coverage.value, 6u);
    EXPECT_EQ(coverage.reviewOnly, 0);
    ASSERT_EQ(coverage.changeNum, 1);
    ASSERT_NE(coverage.changes, nullptr);
    EXPECT_EQ(coverage.changes[0].areaIndex, 2);
    EXPECT_EQ(coverage.changes[0].ruleId, 9);

    // An alarm with an id this service never gave out is logged and lands on no area.
    Block stray;
    stray.alarm(1, 4, 0, 7).alarm(9, 77, 0, 7);
    ASSERT_EQ(feed(a, stray), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(m_log.countIn("libiva-cdm", "Invalid argument. `unique_id`: 9\n"), 1);
    ASSERT_NE(p.varBlock, nullptr);
    const auto* words = static_cast<const uint16_t*>(p.varBlock->data);
    EXPECT_EQ(words[2], 4);  // area 0 keeps its own alarm's value
}

// A block without alarms within the hold time keeps the counting going.
TEST_F(Anls_Cdm, silenceWithinTheHoldTimeKeepsTheCount) {
    VideoAnalyser* a = startCdm();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(valueArea(a, {10}), 0);
    VideoAnalysePacket p{};
    for (int i = 0; i < 3; ++i) {
        Block b;
        b.alarm(1, 15);
        ASSERT_EQ(feed(a, b), 0);
        g_now += 100;
    }
    Block quiet;
    quiet.b()->hasResult = 1;
    ASSERT_EQ(feed(a, quiet), 0);  // 100 ms after the last alarm
    Block again;
    again.alarm(1, 15);
    ASSERT_EQ(feed(a, again), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 1u);  // the fourth value above the threshold confirms level 1
}

TEST_F(Anls_Cdm, silenceLongerThanTheHoldTimeResetsTheLevel) {
    VideoAnalyser* a = startCdm();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(valueArea(a, {10}), 0);
    VideoAnalysePacket p{};
    for (int i = 0; i < 3; ++i) {
        Block b;
        b.alarm(1, 15);
        ASSERT_EQ(feed(a, b), 0);
        g_now += 100;
    }
    g_now += 2000;  // more than the 1500 ms hold time without an alarm
    Block quiet;
    quiet.b()->hasResult = 1;
    ASSERT_EQ(feed(a, quiet), 0);
    Block again;
    again.alarm(1, 15);
    ASSERT_EQ(feed(a, again), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 0u);  // counting starts over
}

TEST_F(Anls_Cdm, heatMapsCountsAndFrameRelease) {
    VideoAnalyser* a = startCdm();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(valueArea(a, {10}), 0);
    VideoAnalysePacket p{};
    // No result, a heat map of 8 x 6: no events, the heat block only.
    Block heat(8, 6);
    heat.bytes.back() = 0x77;
    ASSERT_EQ(feed(a, heat), 0);
    anls::svcHead(anls::CVideoAnalyser::of(a)->service)->packetFlags = 0;
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 0u);
    ASSERT_NE(p.varBlock, nullptr);
    EXPECT_EQ(p.varBlock->length, 56u);
    EXPECT_EQ(static_cast<uint8_t*>(p.varBlock->data)[8 + 47], 0x77);
    EXPECT_EQ(anls::readAt<int16_t>(p.varBlock->data, 4), 8);  // the map's width and height
    EXPECT_EQ(anls::readAt<int16_t>(p.varBlock->data, 6), 6);
    EXPECT_EQ(flags(a), ANLS_PACKET_RT);
    // A heat map larger than any picture (its size needs 64 bits) is left out.
    Block huge;
    huge.b()->heatWidth = 70000;
    huge.b()->heatHeight = 70000;
    huge.b()->heatLen = 8;
    ASSERT_EQ(feed(a, huge), 0);
    EXPECT_EQ(m_log.count("larger than any picture"), 1);
    // A heat map the block does not hold is left out too.
    Block shortHeat;
    shortHeat.b()->heatWidth = 64;
    shortHeat.b()->heatHeight = 48;
    shortHeat.b()->heatLen = 8 + 64 * 48;
    ASSERT_EQ(feed(a, shortHeat), 0);
    EXPECT_EQ(m_log.count("heat map of 3072 bytes in a block of"), 1);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.varBlock, nullptr);  // a block without result and without its map: no heat block
    // Plug-in counts cut to the destinations.
    Block many;
    for (int i = 0; i < 8; ++i) many.alarm(1, 1);
    many.b()->alarmCount = 12;
    many.b()->objectCount = 20000;
    ASSERT_EQ(feed(a, many), 0);
    EXPECT_EQ(m_log.count("12 area alarms, 8 kept"), 1);
    EXPECT_EQ(m_log.count("20000 objects, 10240 kept"), 1);
    // A hooked block without events gives its frame back with "PCUK".
    Block hooked;
    hooked.b()->hook = 1;
    hooked.b()->frameSeq = 4321;
    ASSERT_EQ(feed(a, hooked), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.snapFlag, 0);
    ASSERT_TRUE(wf().waitCommand(T('P', 'C', 'U', 'K'), 1));
    EXPECT_EQ(at<uint32_t>(wf().commands(T('P', 'C', 'U', 'K'))[0].body, 0), 4321u);
    // A hooked block with an event keeps its frame for the snapshot. With alarms the heat block
    // leads with the area words (the staff rule's areas' sum, none here; the area count; each
    // area's value) and the map follows them.
    Block withEvent(8, 6);
    withEvent.alarm(1, 7);
    withEvent.b()->hook = 1;
    withEvent.b()->staffCount = 1;
    withEvent.bytes.back() = 0x66;
    ASSERT_EQ(feed(a, withEvent), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 1u);
    EXPECT_EQ(p.snapFlag, 1);
    ASSERT_NE(p.varBlock, nullptr);
    EXPECT_EQ(p.varBlock->length, 56u + 2u);
    const void* words = p.varBlock->data;
    EXPECT_EQ(anls::readAt<uint16_t>(words, 0), 0);
    EXPECT_EQ(anls::readAt<uint16_t>(words, 2), 1);
    EXPECT_EQ(anls::readAt<uint16_t>(words, 4), 7);
    EXPECT_EQ(anls::readAt<int16_t>(words, 6), 8);
    EXPECT_EQ(anls::readAt<int16_t>(words, 8), 6);
    EXPECT_EQ(static_cast<const uint8_t*>(words)[10 + 47], 0x66);
    EXPECT_EQ(wf().commands(T('P', 'C', 'U', 'K')).size(), 1u);
}

}  // namespace
}  // namespace anlstest
