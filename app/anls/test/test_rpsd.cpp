// The parking-space service on the real core with a scripted workflow (row 24): scene, module and
// rule slots as bodies; status, poll and threshold sections into events and space objects.
#include <gtest/gtest.h>

#include "app/anls/ModuleRecords.h"
#include "app/anls/rpsd_service.h"
#include "app/anls/test/SceneSvcSupport.h"

namespace anlstest {
namespace {

using Zorvan::Intelli::AlgPoint;
using Zorvan::Intelli::AlgPointArray;

class Anls_Rpsd : public SceneSvc {
protected:
    VideoAnalyser* startRpsd() {
        return startScene("videoAnalyseSceneParkingSpace", 64, "Rpsd", 24);
    }
};

TEST_F(Anls_Rpsd, sceneModuleAndRuleSlots) {
    VideoAnalyser* a = startRpsd();
    ASSERT_NE(a, nullptr);
    std::vector<uint8_t> sub(64, 0);
    sub[0] = 1, sub[8] = 3, sub[52] = 77;
    std::vector<uint8_t> s = scene(64);
    s[127] = 2;
    anls::writeAt<const void*>(s.data(), 128, sub.data());
    ASSERT_EQ(service(a)->setScene(service(a), s.data()), 0);
    auto b = last(T('I', 'S', 'C', 'E'), 2);
    ASSERT_EQ(b.size(), 12u);
    EXPECT_EQ(b[0], 77);
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(at<uint32_t>(b, 4), 2u);
    EXPECT_EQ(at<uint32_t>(b, 8), 3u);

    std::vector<AlgPoint> pts(31, AlgPoint{16, 24});
    AlgPointArray masks[10] = {{31, pts.data()}, {4, pts.data()}};
    struct Mod {
        uint32_t masks;
        int32_t maxW;
        int rc;
        uint32_t minW, maxWant;
    } mods[] = {{2, 9000, 0, 0, 1023}, {2, 800, 0, 10, 100}, {10, 800, -1, 0, 0}};
    size_t sent = 0;
    for (const Mod& c : mods) {
        Zorvan::Intelli::ModuleStruct m{};
        m.detectRegionPointNumber = 5;
        m.detectRegionPoints = pts.data();
        m.maskRegionCount = c.masks;
        m.maskRegions = masks;
        m.sizeFilterType = 6;
        m.sizeFilterMinSize[0] = 80, m.sizeFilterMinSize[1] = 88;
        m.sizeFilterMaxSize[0] = c.maxW, m.sizeFilterMaxSize[1] = 800;
        EXPECT_EQ(a->setModuleConfig(a, 1, &m), c.rc);
        if (c.rc != 0) continue;
        b = last(T('I', 'S', 'C', 'N'), ++sent);
        ASSERT_EQ(b.size(), sizeof(RpsdModuleBody));
        EXPECT_EQ(at<uint32_t>(b, 4), 5u);
        EXPECT_EQ(at<int16_t>(b, 8 + 4 * 4 + 2), 24);
        EXPECT_EQ(at<uint32_t>(b, 1248), c.minW);
        EXPECT_EQ(at<uint32_t>(b, 1256), c.maxWant);
        EXPECT_EQ(at<uint32_t>(b, 1244), c.maxW == 9000 ? 0u : 6u);
        EXPECT_EQ(at<uint32_t>(b, 1264), 2u);
        EXPECT_EQ(at<uint32_t>(b, 1268), 0u);  // the 31-point mask is left empty
        EXPECT_EQ(m_log.count("rpsd maskRegion(0) pointNum 31 is more than limit 30"), sent);
        EXPECT_EQ(at<uint32_t>(b, 1268 + 124), 4u);
    }

    // The plug-in reads the detection region as a region of 30 points: a longer one is refused,
    // with its line, and nothing goes out.
    {
        Zorvan::Intelli::ModuleStruct m{};
        m.detectRegionPointNumber = 31;
        m.detectRegionPoints = pts.data();
        EXPECT_EQ(a->setModuleConfig(a, 1, &m), -1);
        EXPECT_EQ(m_log.count("rpsd detectRegion of 31 points, at most 30"), 1);
        EXPECT_EQ(wf().commands(T('I', 'S', 'C', 'N')).size(), sent);
    }

    std::vector<RpsdSpaceEntry> spaces(51);
    for (size_t j = 0; j < spaces.size(); ++j)
        spaces[j] = RpsdSpaceEntry{4, 0, &pts[0].x, static_cast<uint32_t>(500 + j), 0};
    auto rules = [&](const std::vector<std::pair<uint8_t, uint32_t>>& list) {
        auto r = ruleBlocks(list.size(), 0);
        for (size_t k = 0; k < list.size(); ++k) {
            uint8_t* rb = r.data() + 512 * k;
            rb[2] = list[k].first;
            anls::writeAt<const void*>(rb, 32, spaces.data());
            anls::writeAt<uint32_t>(rb, 40, list[k].second);
            anls::writeAt<uint16_t>(rb, 44, 300);
            rb[49] = 2, rb[50] = 6, rb[52] = 1, rb[53] = 80;
        }
        return r;
    };
    auto r = rules({{246, 10}, {213, 12}, {245, 3}, {245, 51}, {245, 2}, {99, 1}});
    ASSERT_EQ(a->setRuleConfig(a, 6, r.data()), 0);
    b = last(T('I', 'S', 'E', 'T'));
    ASSERT_EQ(b.size(), sizeof(RpsdRuleBody));
    EXPECT_EQ(b[0], 2);  // the 51-space rule is skipped and uses no slot
    const size_t s0 = 8, s1 = 8 + sizeof(RpsdSlot);
    EXPECT_EQ(at<uint16_t>(b, s0 + 0), 3u);
    EXPECT_EQ(at<uint16_t>(b, s0 + 2), 245u);
    EXPECT_EQ(at<uint16_t>(b, s0 + 6), 3u);
    EXPECT_EQ(b[s0 + 13], 6);
    EXPECT_EQ(at<uint16_t>(b, s0 + 16), 2u);
    EXPECT_EQ(at<uint16_t>(b, s0 + 22), 12u);
    EXPECT_EQ(at<uint32_t>(b, s0 + 24), 300u);
    EXPECT_EQ(at<uint16_t>(b, s0 + 40), 1u);
    EXPECT_EQ(at<uint16_t>(b, s0 + 48), 80u);
    EXPECT_EQ(at<uint32_t>(b, s0 + 56 + 160 * 2), 502u);
    EXPECT_EQ(at<uint32_t>(b, s0 + 56 + 4), 4u);
    EXPECT_EQ(b[s0 + 56 + 128], 2);
    EXPECT_EQ(at<uint16_t>(b, s1 + 0), 5u);
    EXPECT_EQ(at<uint16_t>(b, s1 + 16), 0u);
    EXPECT_EQ(
        m_log.count("SpaceStatusRuleCfg carNum[51] is more than max space parking num, continue."),
        1);
    EXPECT_EQ(m_log.count("unknow rule:99"), 1);
    spaces[1].pointNum = 31;
    r = rules({{245, 3}});
    EXPECT_EQ(a->setRuleConfig(a, 1, r.data()), -1);
    EXPECT_EQ(m_log.count("parking rule 1: space 1 of 31 points, at most 30"), 1)
        << "the line names the rule";
    r = rules(std::vector<std::pair<uint8_t, uint32_t>>(41, {213, 1}));
    EXPECT_EQ(a->setRuleConfig(a, 41, r.data()), -1);
    EXPECT_EQ(wf().commands(T('I', 'S', 'E', 'T')).size(), 1u);
    EXPECT_EQ(commandsDigest(wf().commands()), 0x6ef0266e7979eda8ull)
        << "every body, byte for byte";
    // 30 points are the plug-in's whole region.
    Zorvan::Intelli::ModuleStruct m{};
    m.detectRegionPointNumber = 30;
    m.detectRegionPoints = pts.data();
    ASSERT_EQ(a->setModuleConfig(a, 1, &m), 0);
    b = last(T('I', 'S', 'C', 'N'), sent + 1);
    ASSERT_EQ(b.size(), sizeof(RpsdModuleBody));
    EXPECT_EQ(at<uint32_t>(b, 4), 30u);
    EXPECT_EQ(at<int16_t>(b, 8 + 4 * 29), 16);

    // A rule of exactly 50 spaces fits; a disabled rule is left out and takes no slot.
    spaces[1].pointNum = 4;
    r = rules({{245, 2}, {245, 50}});
    r[1] = 0;
    ASSERT_EQ(a->setRuleConfig(a, 2, r.data()), 0);
    b = last(T('I', 'S', 'E', 'T'), 2);
    ASSERT_EQ(b.size(), sizeof(RpsdRuleBody));
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(at<uint16_t>(b, s0 + 0), 2u);  // the second rule's id
    EXPECT_EQ(at<uint16_t>(b, s0 + 6), 50u);
}

struct Space {
    uint32_t status, prev;
};
std::vector<uint8_t> section(uint32_t headLen, uint32_t countAt, uint32_t prevAt,
                             const std::vector<std::vector<Space>>& rules, uint32_t ruleType) {
    std::vector<uint8_t> s(headLen + RPSD_RESULT_RULE_BYTES * rules.size(), 0);
    anls::writeAt<uint32_t>(s.data(), countAt, static_cast<uint32_t>(rules.size()));
    for (size_t k = 0; k < rules.size(); ++k) {
        uint8_t* r = s.data() + headLen + RPSD_RESULT_RULE_BYTES * k;
        anls::writeAt<uint32_t>(r, 0, static_cast<uint32_t>(k + 1));
        anls::writeAt<uint32_t>(r, 4, ruleType);
        anls::writeAt<uint32_t>(r, 8, static_cast<uint32_t>(rules[k].size()));
        for (size_t j = 0; j < rules[k].size(); ++j) {
            uint8_t* sp = r + 12 + RPSD_RESULT_SPACE_BYTES * j;
            anls::writeAt<uint32_t>(sp, 0, static_cast<uint32_t>(100 * (k + 1) + j));
            anls::writeAt<uint32_t>(sp, 140, rules[k][j].status);
            anls::writeAt<uint32_t>(sp, prevAt, rules[k][j].prev);
        }
    }
    return s;
}

// The console: "wkfl" words go to the workflow as "GNRL", "debugiva on|off" switches the debug
// lines.
TEST_F(Anls_Rpsd, consoleWords) {
    VideoAnalyser* a = startRpsd();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = service(a);
    char w0[] = "wkfl", w1[] = "perf", d0[] = "debugiva", on[] = "on", off[] = "off";
    char* alone[] = {w0};
    s->console(s, 1, alone);
    EXPECT_EQ(m_log.count("Parameter is NULL!\n"), 1);
    char* wkfl[] = {w0, w1};
    s->console(s, 2, wkfl);
    auto g = last(T('G', 'N', 'R', 'L'), 1);
    EXPECT_EQ(at<uint32_t>(g, 0), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(g.data() + 4), "perf");
    char* dbgOn[] = {d0, on};
    s->console(s, 2, dbgOn);
    EXPECT_EQ(m_log.count("<ANLS_rpsdConsole> isPrintIvaDebug = 1\n"), 1);
    char* dbgOff[] = {d0, off};
    s->console(s, 2, dbgOff);
    EXPECT_EQ(m_log.count("<ANLS_rpsdConsole> isPrintIvaDebug = 0\n"), 1);
}

TEST_F(Anls_Rpsd, sectionsIntoEvents) {
    VideoAnalyser* a = startRpsd();
    ASSERT_NE(a, nullptr);
    auto status = section(RPSD_STATUS_RULES_AT, 16, 144, {{{1, 2}, {2, 1}, {3, 3}}}, 245);
    anls::writeAt<uint32_t>(status.data(), 12, 0x1234);
    status.resize(RPSD_STATUS_RAW_AT + 100, 0x44);
    anls::writeAt<uint32_t>(status.data(), 4, 100);
    anls::writeAt<uint32_t>(status.data(), 20, 1);
    auto poll = section(RPSD_OTHER_RULES_AT, 12, 152, {{{4, 4}}, {{0, 9}}}, 213);
    // The threshold's previous count is lower than the status, while the poll word of the same
    // space (0) would make it higher.
    auto thr = section(RPSD_OTHER_RULES_AT, 12, 156, {{{1, 5}}}, 246);
    ASSERT_EQ(feed(a, fmmBody({{1, status}, {3, poll}, {2, thr}})), 0);
    VideoAnalysePacket p{};
    flags(a) = 0;
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(flags(a), ANLS_PACKET_RT | ANLS_PACKET_NRT);
    EXPECT_EQ(p.dataALen, 100u);
    ASSERT_EQ(p.eventNum, 4u);  // status, then poll, then threshold
    EXPECT_EQ(p.events[0].ruleType, 245);
    EXPECT_EQ(p.events[1].ruleType, 213);
    EXPECT_EQ(p.events[3].ruleType, 246);
    EXPECT_EQ(p.events[0].svc3, 0x34);
    EXPECT_EQ(p.events[0].objNumOfEvent, 3u);
    EXPECT_EQ(p.events[0].objectId, 100u);
    EXPECT_EQ(p.events[2].objects[0]->id, 200u);
    ASSERT_EQ(p.objectNum, 6u);
    const uint8_t want[] = {1, 2, 0,
                            0, 1, 1};  // lower, higher, equal; poll 4/4, 0/9; threshold 1/5
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(p.objects[i].kind, RPSD_OBJECT_KIND);
        EXPECT_EQ(p.objects[i].attr->bytes[8], want[i]) << i;
    }
    EXPECT_EQ(anls::readAt<uint32_t>(p.objects[1].attr->bytes, 4), 2u);
    // Without a status-change section nothing changes; counts beyond the section are cut.
    ASSERT_EQ(feed(a, fmmBody({{3, poll}})), 0);
    p = VideoAnalysePacket{};
    EXPECT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.resultData, nullptr);
    auto lying = section(RPSD_STATUS_RULES_AT, 16, 144, {{{1, 1}}}, 245);
    anls::writeAt<uint32_t>(lying.data(), 16, 40);
    anls::writeAt<uint32_t>(lying.data(), RPSD_STATUS_RULES_AT + 8, 50);
    ASSERT_EQ(feed(a, fmmBody({{1, lying}})), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 1u);
    EXPECT_EQ(p.objectNum, 50u);  // the record holds 50 spaces
    EXPECT_EQ(m_log.count("parking rules in the section: 40 announced, 1 kept"), 1);
    // A block that is no fmm block is refused, and the lock is given back: the next packet and
    // result are taken as usual.
    EXPECT_EQ(feed(a, std::vector<uint8_t>(64, 0x5a)), -1);
    p = VideoAnalysePacket{};
    EXPECT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.resultData, nullptr);
    EXPECT_EQ(feed(a, fmmBody({{1, lying}})), 0);
}

// The limits of the set-up commands are inclusive: sizes of 8192 still make a valid vehicle
// filter, nine masks and forty rules are taken, ten console words go out and eleven do not.
TEST_F(Anls_Rpsd, limitsAreInclusive) {
    VideoAnalyser* a = startRpsd();
    ASSERT_NE(a, nullptr);
    std::vector<AlgPoint> pts(4, AlgPoint{16, 24});
    std::vector<AlgPointArray> masks(9, AlgPointArray{4, pts.data()});
    Zorvan::Intelli::ModuleStruct m{};
    m.maskRegionCount = 9;
    m.maskRegions = masks.data();
    m.sizeFilterType = 6;
    m.sizeFilterMinSize[0] = 8192, m.sizeFilterMinSize[1] = 8192;
    m.sizeFilterMaxSize[0] = 8192, m.sizeFilterMaxSize[1] = 8192;
    ASSERT_EQ(a->setModuleConfig(a, 1, &m), 0);
    auto b = last(T('I', 'S', 'C', 'N'));
    ASSERT_EQ(b.size(), sizeof(RpsdModuleBody));
    EXPECT_EQ(at<uint32_t>(b, 1244), 6u);
    for (uint32_t off : {1248u, 1252u, 1256u, 1260u}) EXPECT_EQ(at<uint32_t>(b, off), 1024u) << off;
    EXPECT_EQ(at<uint32_t>(b, 1264), 9u);
    EXPECT_EQ(at<uint32_t>(b, 1268 + 124 * 8), 4u);
    // One size above 8192, whichever of the four, makes the whole filter invalid.
    for (int which = 0; which < 4; ++which) {
        SCOPED_TRACE(which);
        int32_t* sizes[4] = {&m.sizeFilterMinSize[0], &m.sizeFilterMinSize[1],
                             &m.sizeFilterMaxSize[0], &m.sizeFilterMaxSize[1]};
        for (int32_t* v : sizes) *v = 800;
        *sizes[which] = 8193;
        ASSERT_EQ(a->setModuleConfig(a, 1, &m), 0);
        b = last(T('I', 'S', 'C', 'N'), 2 + which);
        ASSERT_EQ(b.size(), sizeof(RpsdModuleBody));
        const uint32_t want[5] = {0, 0, 0, 1023, 1023};
        for (int k = 0; k < 5; ++k) EXPECT_EQ(at<uint32_t>(b, 1244 + 4 * k), want[k]) << k;
    }

    auto r = ruleBlocks(40, 0);
    for (size_t k = 0; k < 40; ++k) r[512 * k + 2] = 213;
    ASSERT_EQ(a->setRuleConfig(a, 40, r.data()), 0);
    b = last(T('I', 'S', 'E', 'T'));
    ASSERT_EQ(b.size(), sizeof(RpsdRuleBody));
    EXPECT_EQ(b[0], 0);  // poll rules alone fill no slot

    VideoAnalyser* s = service(a);
    char w[12][8] = {"wkfl", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
    char* argv[12];
    for (int i = 0; i < 12; ++i) argv[i] = w[i];
    EXPECT_EQ(s->console(s, 11, argv), 0);
    auto g = last(T('G', 'N', 'R', 'L'));
    ASSERT_FALSE(g.empty());
    EXPECT_EQ(at<uint32_t>(g, 0), 10u);
    EXPECT_STREQ(reinterpret_cast<const char*>(g.data() + 4 + 16 * 9), "j");
    EXPECT_EQ(s->console(s, 12, argv), 0);
    EXPECT_EQ(m_log.count("Parameter exceed 10\n"), 1);
    // The next command that goes out is the one after the refused line.
    EXPECT_EQ(s->console(s, 2, argv), 0);
    g = last(T('G', 'N', 'R', 'L'), 2);
    ASSERT_FALSE(g.empty());
    EXPECT_EQ(at<uint32_t>(g, 0), 1u);
    EXPECT_EQ(wf().commands(T('G', 'N', 'R', 'L')).size(), 2u);
}

// The packet carries the video source that was set, and each space object the frame sequence
// and the car id in both id words; raw bytes in the section are taken only when its flag says so.
TEST_F(Anls_Rpsd, packetCarriesSourceFrameAndRawDataByTheFlag) {
    VideoAnalyser* a = startRpsd();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = service(a);
    ASSERT_EQ(s->setVideoSource(s, 5), 0);
    EXPECT_EQ(s->setVideoSource(nullptr, 5), -1);
    auto status = section(RPSD_STATUS_RULES_AT, 16, 144, {{{1, 2}, {2, 2}}}, 245);
    anls::writeAt<uint32_t>(status.data(), 12, 0x2345);
    status.resize(RPSD_STATUS_RAW_AT + 100, 0x44);
    anls::writeAt<uint32_t>(status.data(), 4, 100);  // raw bytes there, but the flag is clear
    ASSERT_EQ(feed(a, fmmBody({{1, status}})), 0);
    VideoAnalysePacket p{};
    flags(a) = 0;
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.videoSource, 5);
    EXPECT_EQ(p.dataALen, 0u);
    EXPECT_EQ(flags(a), ANLS_PACKET_NRT);
    ASSERT_EQ(p.objectNum, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(p.objects[i].id, 100 + i);
        EXPECT_EQ(p.objects[i].relatedId, 100 + i);
        EXPECT_EQ(p.objects[i].frameId, 0x2345u);
    }
    // The flag set but the section ending before its raw area: nothing is taken.
    status.resize(RPSD_STATUS_RAW_AT);
    anls::writeAt<uint32_t>(status.data(), 20, 1);
    ASSERT_EQ(feed(a, fmmBody({{1, status}})), 0);
    p = VideoAnalysePacket{};
    flags(a) = 0;
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.dataALen, 0u);
    EXPECT_EQ(flags(a), ANLS_PACKET_NRT);
}

// A table without its private part is refused by every method.
TEST_F(Anls_Rpsd, aTableWithoutItsPrivatePartIsRefused) {
    VideoAnalyser* a = startRpsd();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = service(a);
    std::vector<uint8_t> sc = scene(64);
    Zorvan::Intelli::ModuleStruct m{};
    auto rules = ruleBlocks(1, 213);
    VideoAnalyser bare = *s;
    bare.priv = nullptr;
    VideoAnalysePacket p{};
    auto body = fmmBody({{1, std::vector<uint8_t>(RPSD_STATUS_RULES_AT, 0)}});
    EXPECT_EQ(bare.setScene(&bare, sc.data()), -1);
    EXPECT_EQ(bare.setModuleConfig(&bare, 1, &m), -1);
    EXPECT_EQ(bare.setRuleConfig(&bare, 1, rules.data()), -1);
    EXPECT_EQ(bare.getPacket(&bare, &p), -1);
    EXPECT_EQ(bare.setVideoSource(&bare, 1), -1);
    EXPECT_EQ(anls::svcHead(s)->onResult(&bare, body.data()), -1);
    EXPECT_EQ(bare.release(&bare), -1);
}

}  // namespace
}  // namespace anlstest
