// The water-affairs service on the real core with a scripted water workflow: the rule record by
// rule type, the settings commands, and result blocks into packets, each as a table.
#include <gtest/gtest.h>

#include <vector>

#include "app/anls/SceneRecords.h"
#include "app/anls/VideoAnalyser.h"
#include "app/anls/anls_services.h"
#include "app/anls/test/AnlsTestSupport.h"
#include "app/anls/was_service.h"

namespace anlstest {
namespace {

constexpr uint32_t T(char a, char b, char c, char d) {
    return IVF_TAG(a, b, c, d);
}

template <typename V>
V at(const std::vector<uint8_t>& b, size_t off) {
    V v{};
    if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

std::vector<uint8_t> rule(uint8_t id, uint8_t enable, uint32_t type, const void* detail,
                          size_t len) {
    std::vector<uint8_t> r(512, 0);
    r[0] = id;
    r[1] = enable;
    r[2] = static_cast<uint8_t>(type & 0xff);
    r[17] = static_cast<uint8_t>(type >> 8);
    std::memcpy(&r[ANLS_WAS_RULE_DETAIL], detail, len);
    return r;
}

struct Entry {
    uint8_t kind, mask, index, total;
};
std::vector<uint8_t> block(const std::vector<Entry>& entries, uint32_t trackLen = 0) {
    std::vector<uint8_t> b(8 + sizeof(WasBlockHead) + WAS_ENTRY_BYTES * entries.size() + trackLen,
                           0x33);
    uint32_t head[2] = {static_cast<uint32_t>(b.size()), 0};
    std::memcpy(b.data(), head, 8);
    WasBlockHead h{};
    h.trackLen = trackLen;
    h.entryNum = static_cast<uint32_t>(entries.size());
    h.frameSeq = 91;
    std::memcpy(b.data() + 8, &h, sizeof h);
    for (size_t i = 0; i < entries.size(); ++i) {
        WasEventRecord e{};
        e.ctrlMask = entries[i].mask;
        e.snap = 1;
        e.kind = entries[i].kind;
        e.ruleId = static_cast<uint8_t>(20 + i);
        e.index = entries[i].index;
        e.total = entries[i].total;
        e.word24 = 777;
        e.value = 2.5f;
        e.box[0] = 1, e.box[1] = 2, e.box[2] = 3, e.box[3] = 4;
        e.status = -1;
        std::memcpy(b.data() + 8 + sizeof h + WAS_ENTRY_BYTES * i, &e, sizeof e);
    }
    return b;
}

class Anls_Was : public AnlsCore {
protected:
    VideoAnalyser* startWas() {
        configure(R"({"supportScene": ["videoAnalyseSceneWaterMonitor"]})",
                  R"({"dspRunCfg": [{"chnId": 0, "run": [
                      {"sceneType": "videoAnalyseSceneWaterMonitor", "service": "Was", "cost": [1]}]}]})");
        startServices({25});
        VideoAnalyser* a = create();
        if (a == nullptr) return nullptr;
        auto s = scene(42);
        return a->setScene(a, s.data()) == 0 ? a : nullptr;
    }
    int feed(VideoAnalyser* a, std::vector<uint8_t> b) {
        VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
        return anls::svcHead(s)->onResult(s, b.data());
    }
    uint32_t& flags(VideoAnalyser* a) {
        return anls::svcHead(anls::CVideoAnalyser::of(a)->service)->packetFlags;
    }
    Scripted& wf() { return Scripted::get(); }
};

TEST_F(Anls_Was, rulesAndSettings) {
    VideoAnalyser* a = startWas();
    ASSERT_NE(a, nullptr);
    std::vector<int32_t> pts(80);
    for (size_t i = 0; i < pts.size(); ++i) pts[i] = static_cast<int32_t>(i);
    WasRegionDetail dep{40, 0, pts.data(), 12.7f, 60, 0, {}, {}};
    auto two = rule(1, 1, 171, &dep, sizeof dep);
    two.resize(1024);
    EXPECT_EQ(a->setRuleConfig(a, 2, two.data()), -1);
    EXPECT_EQ(m_log.count("Rule count 2 > 1"), 1);
    auto off = rule(1, 0, 171, &dep, sizeof dep);
    EXPECT_EQ(a->setRuleConfig(a, 1, off.data()), -1);
    EXPECT_EQ(m_log.count("No rule to set!"), 1);
    EXPECT_TRUE(wf().commands(T('I', 'S', 'E', 'T')).empty());
    auto r = rule(5, 1, 171, &dep, sizeof dep);
    ASSERT_EQ(a->setRuleConfig(a, 1, r.data()), 0);
    float levels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    WasLevelDetail vwl{9, 8, 7, 6, 30, 60, 7, 0, pts.data(), levels, {10, 20, 30, 40}, 1.5f, 9.5f};
    r = rule(6, 1, 264, &vwl, sizeof vwl);
    ASSERT_EQ(a->setRuleConfig(a, 1, r.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 2));
    auto b = wf().commands(T('I', 'S', 'E', 'T'));
    ASSERT_EQ(b[0].body.size(), 208u);
    EXPECT_EQ(at<uint32_t>(b[0].body, 0), 1u);
    EXPECT_EQ(at<uint16_t>(b[0].body, 8), 5 * 256 + 1);
    EXPECT_EQ(b[0].body[8 + 2], 2);
    EXPECT_EQ(at<uint16_t>(b[0].body, 8 + 8), 30);  // a region of 40 points is sent with 30
    EXPECT_EQ(at<int16_t>(b[0].body, 8 + 16 + 4 * 29 + 2), 59);
    EXPECT_EQ(at<int32_t>(b[0].body, 8 + 136), 12);
    EXPECT_EQ(b[1].body[8 + 2], 4);
    EXPECT_EQ(at<int16_t>(b[1].body, 8 + 32 + 6), 40);
    EXPECT_FLOAT_EQ(at<float>(b[1].body, 8 + 44), 9.5f);
    EXPECT_EQ(at<uint32_t>(b[1].body, 8 + 48), 6u);  // at most 6 calibration points
    EXPECT_FLOAT_EQ(at<float>(b[1].body, 8 + 88 + 20), 6.0f);

    WasSnapRecord snap{3, 165, 2, {1, 5}};
    ASSERT_EQ(a->setSnapShotConfig(a, 1, &snap), 0);
    EXPECT_EQ(a->setSnapShotConfig(a, 2, &snap), -1);
    WasLockRecord lock{1, {}, 44};
    ASSERT_EQ(a->setPtzLockCtrl(a, &lock), 0);
    ASSERT_TRUE(wf().waitCommand(T('S', 'E', 'L', 'C'), 1));
    EXPECT_EQ(at<uint32_t>(wf().commands(T('S', 'E', 'L', 'C'))[0].body, 4), 44u);
    auto sp = wf().commands(T('S', 'P', 'S', 'G'))[0].body;
    EXPECT_EQ(sp[10], 1);  // the unknown kind is skipped
    EXPECT_EQ(sp[11], 2);
    EXPECT_EQ(a->setWaterLevelCalibrate(a, 0, &lock), -1);
    EXPECT_EQ(a->setModuleConfig(a, 1, &lock), 0);
    EXPECT_EQ(commandsDigest(wf().commands()), 0x9d3cc06ac8bad382ull)
        << "every body, byte for byte";
    // The water-level calibration: the record's first byte and at most 30 of its points.
    std::vector<Zorvan::Intelli::AlgPoint> cps(32);
    for (int i = 0; i < 32; ++i) cps[i] = Zorvan::Intelli::AlgPoint{i + 3, 2 * i + 5};
    Zorvan::Intelli::CalibrateAreaStruct cali{};
    cali.type = 3;
    cali.pointNumber = 32;
    cali.points = cps.data();
    ASSERT_EQ(a->setWaterLevelCalibrate(a, 1, &cali), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'N'), 1));
    auto cb = wf().commands(T('I', 'S', 'C', 'N')).back().body;
    ASSERT_EQ(cb.size(), 136u);
    EXPECT_EQ(cb[0], 3);
    EXPECT_EQ(at<uint16_t>(cb, 8), 30);
    EXPECT_EQ(at<int16_t>(cb, 16), 3);
    EXPECT_EQ(at<int16_t>(cb, 18), 5);
    EXPECT_EQ(at<int16_t>(cb, 16 + 4 * 29 + 2), 63);
    cali.points = nullptr;  // no points: none sent, whatever the count says
    ASSERT_EQ(a->setWaterLevelCalibrate(a, 1, &cali), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'N'), 2));
    EXPECT_EQ(at<uint16_t>(wf().commands(T('I', 'S', 'C', 'N')).back().body, 8), 0);
    EXPECT_EQ(a->setRuleConfig(a, 0, nullptr), -1);
    EXPECT_EQ(m_log.count("Parameter is NULL, thiz:"), 1);
}

// The water-level, sewage and foam rules into their records (the record starts at body byte 8).
TEST_F(Anls_Was, levelSewageAndFoamRuleRecords) {
    VideoAnalyser* a = startWas();
    ASSERT_NE(a, nullptr);
    std::vector<int32_t> pts(40);
    for (size_t i = 0; i < pts.size(); ++i) pts[i] = static_cast<int32_t>(i + 1);
    float levels[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    WasLevelDetail wl{9, 8, 7, 6, 30, 60, 9, 0, pts.data(), levels, {}, 0, 0};
    WasRegionDetail sewage{4, 0, pts.data(), 0, 61, 3, {}, {11, 12, 13, 14}};
    WasRegionDetail foam{4, 0, pts.data(), 12.7f, 62, 0, {}, {}};
    auto r165 = rule(1, 1, 165, &wl, sizeof wl);
    auto r263 = rule(2, 1, 263, &sewage, sizeof sewage);
    auto r422 = rule(3, 1, 422, &foam, sizeof foam);
    for (auto* r : {&r165, &r263, &r422}) ASSERT_EQ(a->setRuleConfig(a, 1, r->data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 3));
    auto sets = wf().commands(T('I', 'S', 'E', 'T'));
    const auto& w = sets[0].body;
    EXPECT_EQ(w[8 + 2], 1);
    EXPECT_FLOAT_EQ(at<float>(w, 8 + 8), 9.0f);
    EXPECT_FLOAT_EQ(at<float>(w, 8 + 20), 6.0f);
    EXPECT_EQ(at<uint32_t>(w, 8 + 24), 30u);
    EXPECT_EQ(at<uint32_t>(w, 8 + 28), 60u);
    EXPECT_EQ(at<uint32_t>(w, 8 + 32), 8u);  // at most 8 calibration points
    EXPECT_EQ(at<int16_t>(w, 8 + 40 + 4 * 7 + 2), 16);
    EXPECT_FLOAT_EQ(at<float>(w, 8 + 72 + 4 * 7), 8.0f);
    const auto& sw = sets[1].body;
    EXPECT_EQ(sw[8 + 2], 3);
    EXPECT_EQ(at<uint16_t>(sw, 8 + 8), 4);
    EXPECT_EQ(sw[8 + 136], 3);
    EXPECT_EQ(at<uint32_t>(sw, 8 + 140), 61u);
    EXPECT_EQ(at<int32_t>(sw, 8 + 144), 11);
    EXPECT_EQ(at<int32_t>(sw, 8 + 156), 14);
    const auto& fm = sets[2].body;
    EXPECT_EQ(fm[8 + 2], 5);
    EXPECT_EQ(at<int32_t>(fm, 8 + 136), 100);
    EXPECT_EQ(at<int32_t>(fm, 8 + 140), 12);
    EXPECT_EQ(at<uint32_t>(fm, 8 + 144), 62u);
}

// Each kind of entry fills its own event words, event-block byte and object.
TEST_F(Anls_Was, eachKindFillsItsEvent) {
    VideoAnalyser* a = startWas();
    ASSERT_NE(a, nullptr);
    const struct {
        uint8_t kind, type;
        uint32_t word4;
        bool ratioAt40, statusAt40;
        uint8_t blockByte;
        uint32_t objects;
    } cases[] = {
        {1, 165, 777, false, true, 0, 1}, {2, 171, 0, true, false, 0, 0},
        {3, 7, 777, false, false, 1, 0},  {4, 8, 777, false, true, 1, 1},
        {5, 166, 777, true, false, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        ASSERT_EQ(feed(a, block({{c.kind, 6, 1, 1}})), 0);
        VideoAnalysePacket p{};
        ASSERT_EQ(a->getPacket(a, &p), 0);
        ASSERT_EQ(p.eventNum, 1u);
        const auto* e = reinterpret_cast<const uint8_t*>(&p.events[0]);
        EXPECT_EQ(p.events[0].ruleType, c.type);
        EXPECT_EQ(anls::readAt<uint32_t>(e, 4), c.word4);
        EXPECT_EQ(anls::readAt<uint32_t>(e, 24), 6u);
        if (c.ratioAt40) {
            EXPECT_FLOAT_EQ(anls::readAt<float>(e, 40), 2.5f);
        }
        if (c.statusAt40) {
            EXPECT_EQ(anls::readAt<int32_t>(e, 40), -1);
        }
        const auto* eventBlock =
            reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(p.svcWord0));
        ASSERT_NE(eventBlock, nullptr);
        EXPECT_EQ(eventBlock[0], c.blockByte);
        ASSERT_EQ(p.objectNum, c.objects);
        if (c.objects != 0) {
            EXPECT_EQ(p.objects[0].x1, 1);
            EXPECT_EQ(p.objects[0].y1, 2);
            EXPECT_EQ(p.objects[0].x2, 3);
            EXPECT_EQ(p.objects[0].y2, 4);
            ASSERT_NE(p.objects[0].attr, nullptr);
            EXPECT_FLOAT_EQ(anls::readAt<float>(p.objects[0].attr->bytes, 0), 2.5f);
        }
    }
}

TEST_F(Anls_Was, resultBlocksIntoOneEvent) {
    VideoAnalyser* a = startWas();
    ASSERT_NE(a, nullptr);
    struct Case {
        std::vector<Entry> entries;
        int rc;
        uint8_t type, ruleId;
        uint32_t rtFlag;
    } cases[] = {
        {{{9, 0, 1, 1}, {2, 0, 1, 1}}, 0, 171, 21, 0},  // the invalid kind is skipped
        {{{2, 1, 1, 1}}, 0, 171, 20, ANLS_PACKET_RT},   // deposit with mask and index 1: real time
        {{{2, 1, 2, 3}}, 0, 171, 20, 0},                // deposit with index 2: not
        {{{2, 1, 0, 1}}, 0, 171, 20, 0},                // nor with index 0
        {{{4, 0, 1, 1}, {1, 0, 1, 1}},
         0,
         8,
         20,
         ANLS_PACKET_RT},  // first of two; virtual level: real time
        {{{9, 0, 1, 1}}, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        flags(a) = 0;
        EXPECT_EQ(feed(a, block(c.entries, 16)), c.rc);
        VideoAnalysePacket p{};
        ASSERT_EQ(a->getPacket(a, &p), 0);
        EXPECT_EQ(flags(a), c.rtFlag | ANLS_PACKET_NRT);
        if (c.rc != 0) continue;
        EXPECT_EQ(p.eventNum, 1u);
        EXPECT_EQ(p.events[0].ruleType, c.type);
        EXPECT_EQ(p.events[0].ruleId, c.ruleId);
        EXPECT_EQ(p.dataALen, 16u);
        EXPECT_EQ(p.snapFlag, 1);
    }
    EXPECT_EQ(m_log.count("invalid ruleType 9"), 2);
    // The event counts the group: its index, and how many of the group are still to come.
    {
        ASSERT_EQ(feed(a, block({{2, 1, 2, 3}}, 16)), 0);
        VideoAnalysePacket g{};
        ASSERT_EQ(a->getPacket(a, &g), 0);
        ASSERT_EQ(g.eventNum, 1u);
        EXPECT_EQ(g.events[0].indexInGroup, 2);
        EXPECT_EQ(g.events[0].svc3, 2);  // 3 - 2 + 1
    }
    // Track data of 128 bytes travels, longer is dropped; an entry count beyond the block is cut.
    ASSERT_EQ(feed(a, block({{1, 0, 1, 1}}, 128)), 0);
    VideoAnalysePacket full{};
    ASSERT_EQ(a->getPacket(a, &full), 0);
    EXPECT_EQ(full.dataALen, 128u);
    auto big = block({{1, 0, 1, 1}}, 200);
    ASSERT_EQ(feed(a, big), 0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.dataALen, 0u);
    EXPECT_EQ(p.objectNum, 1u);
    EXPECT_EQ(p.objects[0].x2, 3);
    EXPECT_EQ(m_log.count("track data length 200 > 128"), 1);
    auto lying = block({{3, 0, 1, 1}});
    anls::writeAt<uint32_t>(lying.data(), 8 + 8, 5000);
    ASSERT_EQ(feed(a, lying), 0);
    EXPECT_EQ(m_log.count("5000 water entries, the block holds 1"), 1);
    EXPECT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(a->getPacket(a, &p), -1);
    // Track data said to be longer than what follows the entries is not read past the block.
    auto shortTrack = block({{1, 0, 1, 1}}, 16);
    anls::writeAt<uint32_t>(shortTrack.data(), 8 + 4, 64);
    ASSERT_EQ(feed(a, shortTrack), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.dataALen, 0u);
    EXPECT_EQ(m_log.count("track data of 64 bytes lies outside the block"), 1);
}

// The packet's own words around the event: the block's frame number, the video source set
// before, the service word 255, the wall clock, one object counted in the event, and a group of
// total 0 counts none still to come.
TEST_F(Anls_Was, packetWordsAroundTheEvent) {
    VideoAnalyser* a = startWas();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
    ASSERT_EQ(s->setVideoSource(s, 0x107), 0);
    ASSERT_EQ(feed(a, block({{2, 1, 2, 0}})), 0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.frameSeq, 91u);
    EXPECT_EQ(p.videoSource, 7);  // the low byte
    EXPECT_EQ(p.svcWord1, 255u);
    EXPECT_GT(p.utc, 0);
    EXPECT_LT(p.utcMs, 1000);
    ASSERT_EQ(p.eventNum, 1u);
    EXPECT_EQ(p.events[0].objNumOfEvent, 1u);
    EXPECT_EQ(p.events[0].indexInGroup, 2);
    EXPECT_EQ(p.events[0].svc3, 0);
    // The block lies where the body's data offset puts it.
    auto moved = block({{5, 0, 1, 1}});
    moved.insert(moved.begin() + 8, 12, 0xEE);
    anls::writeAt<uint32_t>(moved.data(), 0, static_cast<uint32_t>(moved.size()));
    anls::writeAt<uint32_t>(moved.data(), 4, 12);
    ASSERT_EQ(feed(a, moved), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    ASSERT_EQ(p.eventNum, 1u);
    EXPECT_EQ(p.events[0].ruleType, 166);
    EXPECT_EQ(p.frameSeq, 91u);
}

// The console words of this service, and a snapshot record that names more kinds than the two it
// has room for.
TEST_F(Anls_Was, consoleWordsAndSnapshotKinds) {
    VideoAnalyser* a = startWas();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
    auto say = [&](std::vector<std::string> words) {
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        return s->console(s, static_cast<int>(argv.size()), argv.data());
    };
    EXPECT_EQ(say({"help"}), 0);
    EXPECT_EQ(m_log.count("help info: cmd[start|stop|debug]"), 1);
    EXPECT_EQ(say({"debug", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}), -1);
    EXPECT_EQ(m_log.count("argc 11 is invalid!"), 1);
    EXPECT_EQ(say({"debug", "0123456789abcdef"}), -1);
    EXPECT_EQ(m_log.count("argv[1] length 16 is invalid!"), 1);
    EXPECT_EQ(say({"debug", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}), 0);
    // Posted commands arrive on the workflow's thread: a minute only a hang reaches.
    ASSERT_TRUE(wf().waitCommand(T('G', 'N', 'R', 'L'), 1, 60000));
    EXPECT_EQ(say({"start"}), 0);  // the service leaves its start and stop empty
    EXPECT_EQ(say({"other"}), 0);
    EXPECT_EQ(m_log.count("Console unsupport cmd other!"), 1);

    // Three kinds named, two read: near and far; the third byte behind the record is not a kind.
    const uint8_t snap[8] = {3, 165, 3, 0, 1, 0, 0, 0};
    ASSERT_EQ(a->setSnapShotConfig(a, 1, snap), 0);
    ASSERT_TRUE(wf().waitCommand(T('S', 'P', 'S', 'G'), 1, 60000));
    auto sp = wf().commands(T('S', 'P', 'S', 'G'))[0].body;
    ASSERT_EQ(sp.size(), 16u);
    EXPECT_EQ(sp[8], 3);
    EXPECT_EQ(sp[9], 165);
    EXPECT_EQ(sp[10], 2);
    EXPECT_EQ(sp[11], 1);
    EXPECT_EQ(sp[12], 2);
    EXPECT_EQ(sp[13], 0);
}

// Counts the settings refuse before anything is sent: no snapshot record, and a calibration count
// of zero or one that reads as negative, handed straight to the service's own slot (the analyser
// in front stops a zero count itself).
TEST_F(Anls_Was, emptyOrNegativeCountsSendNothing) {
    VideoAnalyser* a = startWas();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
    const uint8_t snap[8] = {3, 165, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(a->setSnapShotConfig(a, 0, snap), -1);
    EXPECT_EQ(m_log.count("snap count 0 is invalid"), 1);
    std::vector<Zorvan::Intelli::AlgPoint> cps(2, Zorvan::Intelli::AlgPoint{1, 1});
    Zorvan::Intelli::CalibrateAreaStruct cali{};
    cali.pointNumber = 2;
    cali.points = cps.data();
    EXPECT_EQ(s->setWaterLevelCalibrate(s, 0, &cali), -1);
    EXPECT_EQ(s->setWaterLevelCalibrate(s, 0x80000000u, &cali), -1);
    EXPECT_EQ(m_log.count("count of calibrate is zero!"), 2);
    // A setting that is sent afterwards arrives alone: the refused ones posted nothing.
    ASSERT_EQ(a->setSnapShotConfig(a, 1, snap), 0);
    ASSERT_TRUE(wf().waitCommand(T('S', 'P', 'S', 'G'), 1, 60000));
    EXPECT_EQ(wf().commands(T('S', 'P', 'S', 'G')).size(), 1u);
    EXPECT_TRUE(wf().commands(T('I', 'S', 'C', 'N')).empty());
}

}  // namespace
}  // namespace anlstest
