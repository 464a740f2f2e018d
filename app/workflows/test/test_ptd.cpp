// The PTD workflow through "ICRT"/"IDLT" and its service node with the stand-in
// "libai_sdk_ptd_debug.so": the once-a-second rule check, thresholds, subtype rows, intervals,
// the duplicate filter by tracker and per frame, the confidence adjustment, frame skipping with
// empty heads, rule refusals, the capacity and the console's dump paths; blocks read by their
// layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/workflows/test/SceneTestEnv.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_ptd.h"
#include "platform/osa/osa.h"
#include "platform/sdk/zvop_scene.h"

namespace wkfltest {
namespace {

const SceneSpec kPtd{"videoAnalyseScenePowerDetection", 191,   "PTD", WKFL_TEST_PTD_PLUGIN,
                     "libai_sdk_ptd_debug.so",          "ptd", "",    true};

std::string ptdPd(const std::string& extra = "") {
    return (extra.empty() ? std::string() : extra + ", ") +
           R"("algLibPath": "./alg/libai_sdk_ptd_debug.so", "cfgFilePath": "./alg/ptd/cfg.json",
           "rulesMaxNum": 4, "elemPerChn": 64, "sotEn": 1)";
}

struct Filter {
    uint32_t type, sub;
    uint8_t thr;
};

struct PtdRule {
    uint8_t id = 1;
    std::vector<Filter> filters{{1, 0, 50}};
    int filterCount = -1;  // the body's filter count: the filters given, when negative
    uint16_t detInt = 0, repInt = 0, dup = 0;
    std::vector<std::pair<int, int>> mask;  // one exclusion region when not empty
    std::vector<std::pair<int, int>> detect{{0, 0}, {1023, 0}, {1023, 1023}, {0, 1023}};
};

std::vector<uint8_t> ptdRules(const std::vector<PtdRule>& rules, int index = 0, int count = -1) {
    std::vector<uint8_t> b(PTD_RULE_BYTES * rules.size(), 0);
    for (size_t i = 0; i < rules.size(); ++i) {
        uint8_t* r = b.data() + PTD_RULE_BYTES * i;
        const PtdRule& s = rules[i];
        r[0] = static_cast<uint8_t>(i == 0 ? index : static_cast<int>(i));
        r[1] = static_cast<uint8_t>(count < 0 ? static_cast<int>(rules.size()) : count);
        r[2] = 1, r[3] = s.id;
        uint32_t type = PTD_RULE_TYPE;
        std::memcpy(r + 4, &type, 4);
        const uint16_t w[5] = {
            s.detInt, s.repInt, 1, s.dup,
            static_cast<uint16_t>(s.filterCount < 0 ? s.filters.size() : s.filterCount)};
        std::memcpy(r + 8, w, sizeof w);
        for (size_t k = 0; k < s.filters.size(); ++k) {
            uint8_t* f = r + 20 + PTD_FILTER_BYTES * k;
            std::memcpy(f, &s.filters[k].type, 4);
            std::memcpy(f + 4, &s.filters[k].sub, 4);
            f[8] = 1, f[9] = s.filters[k].thr;
        }
        auto region = [&](uint32_t off, const std::vector<std::pair<int, int>>& pts) {
            uint32_t one = 1, n = static_cast<uint32_t>(pts.size());
            std::memcpy(r + off, &one, 4);
            std::memcpy(r + off + 4, &n, 4);
            for (size_t q = 0; q < pts.size(); ++q) {
                int16_t xy[2] = {static_cast<int16_t>(pts[q].first),
                                 static_cast<int16_t>(pts[q].second)};
                std::memcpy(r + off + 8 + 4 * q, xy, 4);
            }
        };
        region(PTD_OFF_DETECT_NUM, s.detect);
        if (!s.mask.empty()) region(PTD_OFF_EXCLUDE_NUM, s.mask);
    }
    return b;
}

struct AlarmObj {
    uint32_t id, type, sub, conf;
    int16_t box[4];
    std::string name;
};
struct Alarm {
    uint16_t ruleId;
    uint32_t ruleType;
    std::vector<AlarmObj> objs;
};
struct Track {
    uint32_t id;
    uint8_t type, state;
    uint16_t cx, cy, hw, hh;
};
struct PtdBlock {
    bool ok = false;
    uint32_t seq = 0, alarmCount = 0, alarmLen = 0, trackLen = 0;
    std::vector<Alarm> alarms;
    std::vector<Track> tracks;
};

PtdBlock readPtd(const std::vector<uint8_t>& b) {
    PtdBlock r;
    if (b.size() < PTD_HEAD_BYTES || u32(b.data()) != PTD_MAGIC) return r;
    const uint32_t a = u32(&b[4]), t = u32(&b[8]);
    r.alarmLen = a, r.trackLen = t, r.alarmCount = u32(&b[12]), r.seq = u32(&b[16]);
    if (b.size() != PTD_HEAD_BYTES + a + t) return r;
    const uint8_t* p = b.data() + PTD_HEAD_BYTES;
    for (uint32_t off = 0; off < a;) {
        Alarm al{u16(p + off), u32(p + off + 4), {}};
        const uint32_t k = u32(p + off + 8);
        if (off + 16 + 48 * k > a) return r;
        for (uint32_t i = 0; i < k; ++i) {
            const uint8_t* o = p + off + 16 + 48 * i;
            AlarmObj ob{u32(o),
                        u32(o + 4),
                        u32(o + 8),
                        u32(o + 16),
                        {i16(o + 20), i16(o + 22), i16(o + 24), i16(o + 26)},
                        {}};
            const char* name = nullptr;
            std::memcpy(&name, o + 32, sizeof name);
            if (name != nullptr) ob.name = name;
            al.objs.push_back(ob);
        }
        r.alarms.push_back(al);
        off += 16 + 48 * k;
    }
    if (r.alarms.size() != r.alarmCount) return r;
    r.ok = t == 0;  // a skipped frame has no track section
    if (t == 0) return r;
    const uint8_t* th = p + a;
    if (t < 32 || th[0] != 0xF4 || u16(th + 2) != t || 32u + 36u * th[4] != t) return r;
    for (uint32_t i = 0; i < th[4]; ++i) {
        const uint8_t* q = th + 32 + 36 * i;
        r.tracks.push_back(
            Track{u32(q + 12), q[8], q[16], u16(q + 28), u16(q + 30), u16(q + 32), u16(q + 34)});
    }
    r.ok = true;
    return r;
}

class PtdEnv : public SceneEnv {
public:
    PtdEnv(const std::string& pdExtra, const std::string& pluginCfg)
        : SceneEnv(kPtd, ptdPd(pdExtra), pluginCfg) {}
    int rules(const std::vector<PtdRule>& r, int index = 0, int count = -1) {
        return send(kTagIsetS, ptdRules(r, index, count));
    }
    // Blocks of the next `ms` milliseconds of analysis.
    std::vector<PtdBlock> run(int ms) {
        std::vector<PtdBlock> out;
        for (const Block& b : collect(ms, 16)) out.push_back(readPtd(b.bytes));
        return out;
    }
};

// The plug-in's objects on every frame: the scripted list replaces the scene's boxes.
std::string objects(const std::string& list) {
    return R"({"caps": {"max_rule_nr": 32}, "script": [{"from": 0, "to": 100000, "replace": true, "objects": [)" +
           list + "]}]}";
}

// One object, two rules, every third frame analysed and every frame's head sent.
class SkippingPtdEnv : public PtdEnv {
public:
    SkippingPtdEnv()
        : PtdEnv("\"skipFrmCnt\": 3, \"eachFrameAlert\": 1",
                 objects(R"({"id": 5, "type": 2, "subType": 99, "conf": 90})")) {}
    ::testing::AssertionResult start(bool twoRules = true) {
        PtdRule a, b;
        b.id = 2;
        if (create() != 0) return ::testing::AssertionFailure() << "create";
        if (rules(twoRules ? std::vector<PtdRule>{a, b} : std::vector<PtdRule>{a}) != 0)
            return ::testing::AssertionFailure() << "rules";
        if (enable(1) != 0) return ::testing::AssertionFailure() << "enable";
        return ::testing::AssertionSuccess();
    }
};

std::vector<Alarm> alarmsOf(const std::vector<PtdBlock>& blocks) {
    std::vector<Alarm> out;
    for (const PtdBlock& b : blocks)
        for (const Alarm& a : b.alarms) out.push_back(a);
    return out;
}

TEST(Ptd, alarmsComeAtMostOncePerSecondWhileEveryResultCarriesTheTracks) {
    PtdEnv env("", objects(R"({"id": 5, "type": 1, "conf": 90, "rect": [100, 100, 300, 500]})"));
    ASSERT_TRUE(env.core.started());
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.rules({PtdRule{}}), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto blocks = env.run(2500);
    ASSERT_GE(blocks.size(), 40u);
    size_t withAlarms = 0, withTracks = 0;
    uint32_t lastAlarmSeq = 0;
    for (const PtdBlock& b : blocks) {
        ASSERT_TRUE(b.ok);
        if (!b.tracks.empty()) {
            ++withTracks;
            EXPECT_EQ(b.tracks[0].type, 1);
            // box (100,100)-(300,500): half sizes 100, 200; centre (200, 300); in 8192 units
            EXPECT_EQ(b.tracks[0].cx, 1600);
            EXPECT_EQ(b.tracks[0].cy, 2400);
            EXPECT_EQ(b.tracks[0].hw, 800);
            EXPECT_EQ(b.tracks[0].hh, 1600);
        }
        if (!b.alarms.empty()) {
            if (withAlarms > 0) {
                EXPECT_GE(b.seq - lastAlarmSeq, 20u);  // 25 fps: at least ~1 s apart
            }
            ++withAlarms;
            lastAlarmSeq = b.seq;
            ASSERT_EQ(b.alarms[0].objs.size(), 1u);
            EXPECT_EQ(b.alarms[0].ruleType, PTD_RULE_TYPE);
            EXPECT_EQ(b.alarms[0].objs[0].type, 1u);
            EXPECT_EQ(b.alarms[0].objs[0].name, "人体");
        }
    }
    EXPECT_GE(withTracks, blocks.size() - 3);
    EXPECT_GE(withAlarms, 1u);
    EXPECT_LE(withAlarms, 3u);
    ASSERT_EQ(env.destroy(), 0);
    auto st = env.stats();
    EXPECT_GT(st[0], 0u);
    EXPECT_EQ(st[0], st[1]);  // every accepted image went back
    EXPECT_EQ(st[2], 0u);
}

// Thresholds and subtypes: which objects alarm against one filter (application numbering).
// The image record gives the plug-in the service's frame rate in frames per second.
TEST(Ptd, theImageRecordCarriesTheFrameRate) {
    PtdEnv env("", objects(R"({"id": 5, "type": 1, "conf": 90, "rect": [100, 100, 300, 500]})"));
    ASSERT_TRUE(env.core.started());
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.rules({PtdRule{}}), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto rate = reinterpret_cast<int32_t (*)()>(
        env.core.pluginSymbol("libai_sdk_ptd_debug.so", "KVALG_ptdImageRate"));
    ASSERT_NE(rate, nullptr);
    EXPECT_TRUE(waitUntil([&] { return rate() != -1; }));
    EXPECT_EQ(rate(), 25);
    EXPECT_EQ(env.destroy(), 0);
}

TEST(Ptd, filterMatchesByTypeRowSubtypeAndStrictThreshold) {
    struct Case {
        const char* what;
        Filter filter;
        std::string object;
        bool alarms;
        int filterCount = -1;
    };
    const Case cases[] = {
        {"confidence equal to the threshold",
         {1, 0, 60},
         R"({"id": 1, "type": 1, "conf": 60})",
         false},
        {"confidence above the threshold", {1, 0, 60}, R"({"id": 1, "type": 1, "conf": 61})", true},
        {"person of any subtype (row subtype -1)",
         {1, 0, 10},
         R"({"id": 1, "type": 1, "subType": 7, "conf": 90})",
         true},
        {"crane: application 2/39 is plug-in 2/40",
         {2, 39, 10},
         R"({"id": 1, "type": 2, "subType": 40, "conf": 90})",
         true},
        {"bulldozer is not a crane",
         {2, 39, 10},
         R"({"id": 1, "type": 2, "subType": 41, "conf": 90})",
         false},
        {"tower crane 106 is plug-in 73",
         {106, 0, 10},
         R"({"id": 1, "type": 73, "subType": 3, "conf": 90})",
         true},
        {"fire: application 3/0 is plug-in 3 of any subtype",
         {3, 0, 10},
         R"({"id": 1, "type": 3, "subType": 2, "conf": 90})",
         true},
        {"smoke: application 4/0 is plug-in 4",
         {4, 0, 10},
         R"({"id": 1, "type": 4, "conf": 90})",
         true},
        {"object of no row is dropped", {0, 0, 10}, R"({"id": 1, "type": 99, "conf": 90})", false},
        {"a filter past the rule's filter count is not read",
         {1, 0, 10},
         R"({"id": 1, "type": 1, "conf": 90})",
         false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtdEnv env("\"sotEn\": 0", objects(c.object));
        ASSERT_EQ(env.create(), 0);
        PtdRule r;
        r.filters = {c.filter};
        r.filterCount = c.filterCount;
        ASSERT_EQ(env.rules({r}), 0);
        ASSERT_EQ(env.enable(1), 0);
        auto blocks = env.run(700);
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(!alarmsOf(blocks).empty(), c.alarms);
        ASSERT_EQ(env.destroy(), 0);
    }
}

TEST(Ptd, aRuleAlarmsAgainOnlyAfterBothIntervals) {
    PtdEnv env(
        "",
        objects(
            R"({"id": 5, "type": 1, "conf": 90}, {"id": 6, "type": 1, "conf": 90, "rect": [500, 500, 600, 600]})"));
    ASSERT_EQ(env.create(), 0);
    PtdRule r;
    r.detInt = 2, r.repInt = 1;
    ASSERT_EQ(env.rules({r}), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto blocks = env.run(4800);
    std::vector<uint32_t> seqs;
    for (const PtdBlock& b : blocks)
        if (!b.alarms.empty()) {
            seqs.push_back(b.seq);
            EXPECT_EQ(b.alarms[0].objs.size(), 2u);  // both objects of that evaluation
        }
    ASSERT_GE(seqs.size(), 2u);
    for (size_t i = 1; i < seqs.size(); ++i)
        EXPECT_GE(seqs[i] - seqs[i - 1], 45u);  // > 2 s at 25 fps
}

// The duplicate filter holds while an object keeps its id: with the tracker an object alarms
// once per rule; per frame (ids are indexes) the filter never holds.
TEST(Ptd, duplicateFilterByTrackerAndPerFrame) {
    for (int sot : {1, 0}) {
        SCOPED_TRACE(sot);
        PtdEnv env("\"sotEn\": " + std::to_string(sot),
                   objects(R"({"id": 5, "type": 1, "conf": 90})"));
        ASSERT_EQ(env.create(), 0);
        PtdRule r;
        r.dup = 1;
        ASSERT_EQ(env.rules({r}), 0);
        ASSERT_EQ(env.enable(1), 0);
        auto alarms = alarmsOf(env.run(3300));
        if (sot == 1) {
            EXPECT_EQ(alarms.size(), 1u);
        } else {
            EXPECT_GE(alarms.size(), 2u);
        }
    }
}

TEST(Ptd, adjustedConfidenceAndExclusionRegion) {
    PtdEnv env("\"adjConfEn\": 1, \"sotEn\": 0",
               objects(R"({"id": 1, "type": 1, "conf": 69, "rect": [0, 0, 100, 100]},
                          {"id": 2, "type": 1, "conf": 70, "rect": [200, 0, 300, 100]},
                          {"id": 3, "type": 1, "conf": 90, "rect": [800, 800, 900, 900]})"));
    ASSERT_EQ(env.create(), 0);
    PtdRule r;
    r.mask = {{700, 700}, {1000, 700}, {1000, 1000}, {700, 1000}};
    ASSERT_EQ(env.rules({r}), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto alarms = alarmsOf(env.run(800));
    ASSERT_FALSE(alarms.empty());
    ASSERT_EQ(alarms[0].objs.size(), 2u);  // the third lies in the exclusion region
    EXPECT_EQ(alarms[0].objs[0].conf, 81u);
    EXPECT_EQ(alarms[0].objs[1].conf, 70u);
}

// Only objects whose centre lies in a detection region alarm: the last two reach into the
// region, their centres (550) lie outside it.
TEST(Ptd, onlyObjectsInsideTheDetectionRegionAlarm) {
    PtdEnv env("\"sotEn\": 0",
               objects(R"({"id": 1, "type": 1, "conf": 90, "rect": [0, 0, 100, 100]},
                          {"id": 2, "type": 1, "conf": 90, "rect": [700, 700, 900, 900]},
                          {"id": 3, "type": 1, "conf": 90, "rect": [400, 0, 700, 100]},
                          {"id": 4, "type": 1, "conf": 90, "rect": [0, 400, 100, 700]})"));
    ASSERT_EQ(env.create(), 0);
    PtdRule r;
    r.detect = {{0, 0}, {512, 0}, {512, 512}, {0, 512}};
    ASSERT_EQ(env.rules({r}), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto alarms = alarmsOf(env.run(800));
    ASSERT_FALSE(alarms.empty());
    ASSERT_EQ(alarms[0].objs.size(), 1u);
    EXPECT_EQ(alarms[0].objs[0].box[0], 0);
    EXPECT_EQ(alarms[0].objs[0].box[2], 100);
}

// At most elemPerChn objects of a result are handled: the rest are left out, the result is kept.
TEST(Ptd, aResultKeepsAtMostElemPerChnObjects) {
    PtdEnv env("\"sotEn\": 0, \"elemPerChn\": 8",
               R"({"script": [{"from": 0, "to": 100000, "replace": true,
                   "many": {"count": 20, "type": 1, "conf": 90}}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.enable(1), 0);
    size_t n = 0;
    auto blocks = env.collect(10000, 16, [&](const Block&) { return ++n >= 5; });
    ASSERT_GE(blocks.size(), 5u);
    for (const Block& b : blocks) {
        PtdBlock blk = readPtd(b.bytes);
        ASSERT_TRUE(blk.ok);
        EXPECT_EQ(blk.tracks.size(), 8u);
    }
    ASSERT_EQ(env.destroy(), 0);
}

// With the tracker, an object that left the scene leaves the list once the tracker lost it.
TEST(Ptd, aLostObjectLeavesTheTrackSection) {
    PtdEnv env("", R"({"script": [
        {"from": 0, "to": 40, "replace": true, "objects": [{"id": 5, "type": 1, "conf": 90}]},
        {"from": 41, "to": 100000, "replace": true, "objects": []}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.enable(1), 0);
    bool tracked = false, gone = false;
    env.collect(15000, 16, [&](const Block& b) {
        PtdBlock blk = readPtd(b.bytes);
        if (!blk.tracks.empty()) tracked = true;
        if (tracked && blk.ok && blk.tracks.empty() && blk.seq > 41) gone = true;
        return gone;
    });
    ASSERT_TRUE(tracked);
    EXPECT_TRUE(gone);
    ASSERT_EQ(env.destroy(), 0);
}

// "export ... 1" exports one alarmed result, not every one after it.
TEST(Ptd, theExportCountIsConsumedPerExportedResult) {
    PtdEnv env("\"sotEn\": 0", objects(R"({"id": 5, "type": 1, "conf": 90})"));
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.rules({PtdRule{}}), 0);
    ASSERT_EQ(env.debugLine("ptd", "export /mnt/appdata/dump/ffmpeg font.ttf 1"), 0);
    ASSERT_EQ(env.enable(1), 0);
    size_t alarmed = 0;
    env.collect(15000, 16, [&](const Block& b) {
        if (b.bytes.size() > PTD_HEAD_BYTES && u32(&b.bytes[12]) > 0) ++alarmed;
        return alarmed >= 3;
    });
    ASSERT_GE(alarmed, 3u);
    ASSERT_EQ(env.destroy(), 0);
    int txt = 0;
    for (const auto& e : std::filesystem::directory_iterator(env.root() + "/mnt/appdata/dump"))
        if (e.path().extension() == ".txt") ++txt;
    EXPECT_EQ(txt, 1);
}

TEST(Ptd, skippedFramesGiveEmptyHeadsWithEachFrameAlert) {
    SkippingPtdEnv env;
    ASSERT_TRUE(env.start());
    auto blocks = env.run(1500);
    ASSERT_GE(blocks.size(), 20u);
    size_t skipped = 0, analysed = 0, evaluated = 0;
    for (const PtdBlock& blk : blocks) {
        ASSERT_TRUE(blk.ok);
        if (blk.trackLen == 0) {
            ++skipped;  // frames 1 and 2 of every three: one empty head per rule
            ASSERT_EQ(blk.alarms.size(), 2u);
            EXPECT_TRUE(blk.alarms[0].objs.empty());
            EXPECT_EQ(blk.alarms[1].ruleId, 2);
            continue;
        }
        ++analysed;
        if (!blk.alarms.empty()) ++evaluated;  // no alarm: the empty pack of both rules
    }
    EXPECT_NEAR(static_cast<double>(skipped) / static_cast<double>(blocks.size()), 2.0 / 3.0, 0.1);
    ASSERT_GE(analysed, 6u);
    // Two skipped frames to each analysed one (a frame at either end of the window aside).
    EXPECT_NEAR(static_cast<double>(skipped) / static_cast<double>(analysed), 2.0, 0.5);
    EXPECT_GE(evaluated, 1u);
    EXPECT_LT(evaluated, analysed);  // once a second only
}

// A single rule that does not alarm still gets its empty head on an evaluated frame.
TEST(Ptd, aSingleRuleGetsItsEmptyHeadWhenItDoesNotAlarm) {
    SkippingPtdEnv env;
    ASSERT_TRUE(env.start(false));
    size_t evaluated = 0;
    for (const PtdBlock& blk : env.run(3000)) {
        ASSERT_TRUE(blk.ok);
        ASSERT_LE(blk.alarms.size(), 1u);
        if (blk.trackLen != 0 && !blk.alarms.empty()) {
            ++evaluated;
            EXPECT_TRUE(blk.alarms[0].objs.empty());
        }
    }
    EXPECT_GE(evaluated, 1u);
}

TEST(Ptd, ruleSetsOutsideTheLimitsAreRefusedAndKeepTheOldRules) {
    PtdEnv env("\"sotEn\": 0", objects(R"({"id": 5, "type": 1, "conf": 90})"));
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.rules({PtdRule{}}), 0);
    env.log.clear();
    EXPECT_EQ(env.rules({PtdRule{}}, 0, 0), 0);  // index 0 of count 0
    EXPECT_EQ(env.rules({PtdRule{}}, 1, 1), 0);  // index 1 of 1
    std::vector<PtdRule> five(5);
    EXPECT_EQ(env.rules(five), 0);  // beyond rulesMaxNum 4
    EXPECT_EQ(env.log.count("Invalid parameters"), 3);
    EXPECT_EQ(env.rules({PtdRule{}}, 0, 2), -1);  // says 2, carries 1
    ASSERT_EQ(env.enable(1), 0);
    EXPECT_FALSE(alarmsOf(env.run(700)).empty());  // the first set still works
}

// IVEN 0 stops the analysis: the blocks end (a frame already on its way may still give one).
TEST(Ptd, disablingEndsTheBlocks) {
    PtdEnv env("\"sotEn\": 0", objects(R"({"id": 5, "type": 1, "conf": 90})"));
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.rules({PtdRule{}}), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_FALSE(env.run(500).empty());
    ASSERT_EQ(env.enable(0), 0);
    bool quiet = false;
    for (int i = 0; i < 15 && !quiet; ++i) quiet = env.run(400).empty();
    EXPECT_TRUE(quiet);
    // The channel's feed stopped too: no frame comes any more.
    quiet = false;
    for (int i = 0; i < 15 && !quiet; ++i) {
        ZVOP_SCENE_STATS st{}, later{};
        ZVOP_SCENE_stats(0, &st);
        OSA_msleep(300);
        ZVOP_SCENE_stats(0, &later);
        quiet = later.delivered == st.delivered;
    }
    EXPECT_TRUE(quiet);
    EXPECT_EQ(env.destroy(), 0);
}

// The plug-in's own rule limit holds as well as the product's.
TEST(Ptd, aRuleSetBeyondThePlugInsLimitIsRefused) {
    std::string cfg = objects(R"({"id": 5, "type": 1, "conf": 90})");
    cfg.replace(cfg.find("32"), 2, "2");
    PtdEnv env("\"sotEn\": 0", cfg);
    ASSERT_EQ(env.create(), 0);
    env.log.clear();
    EXPECT_EQ(env.rules(std::vector<PtdRule>(3)), 0);
    EXPECT_EQ(env.log.count("Invalid parameters(0,3) > (2,4)!"), 1);
    ASSERT_EQ(env.enable(1), 0);
    EXPECT_TRUE(alarmsOf(env.run(700)).empty());  // no rule was taken
    EXPECT_EQ(env.rules(std::vector<PtdRule>(2)), 0);
    EXPECT_EQ(env.log.count("Invalid parameters"), 1);
    EXPECT_FALSE(alarmsOf(env.run(700)).empty());
    EXPECT_EQ(env.destroy(), 0);
}

// "SFMT" asks the channel for the new width and height (the low 16 bits of each word) with the
// service's rate and format; deleting the workflow stops the channel's feed.
TEST(Ptd, theFormatCommandAndDeleteReachTheChannel) {
    PtdEnv env("", "{}");
    DirectRow w(WKFL_ptdRow(), kPtd.scene);
    ASSERT_EQ(w.create(), 0);
    EXPECT_EQ(w.config(kTagSfmtS, {640, 0x10000u + 360}), 0);
    EXPECT_EQ(w.config(kTagIvenS, {1}), 0);
    EXPECT_EQ(w.remove(), 0);
    const auto formats = w.formats();
    ASSERT_EQ(formats.size(), 2u);
    const SI_FORMAT_REQ& created = formats.front();
    const SI_FORMAT_REQ& asked = formats.back();
    EXPECT_EQ(created.width, 320u);
    EXPECT_EQ(created.height, 180u);
    EXPECT_EQ(asked.width, 640u);
    EXPECT_EQ(asked.height, 360u);
    EXPECT_EQ(asked.fps, created.fps);
    EXPECT_EQ(asked.format, created.format);
    EXPECT_EQ(w.controls(), (std::vector<uint32_t>{SI_CTRL_START, SI_CTRL_PAUSE}));
}

// A feed the channel refuses to start or stop fails the command with -1, whatever it said.
TEST(Ptd, aRefusedFeedControlFailsTheEnableCommand) {
    PtdEnv env("", "{}");
    DirectRow w(WKFL_ptdRow(), kPtd.scene);
    ASSERT_EQ(w.create(), 0);
    w.refuseControls(-7);
    EXPECT_EQ(w.config(kTagIvenS, {1}), -1);
    EXPECT_EQ(w.config(kTagIvenS, {0}), -1);
    EXPECT_EQ(w.controls(), (std::vector<uint32_t>{SI_CTRL_START, SI_CTRL_PAUSE}));
    w.refuseControls(0);
    EXPECT_EQ(w.config(kTagIvenS, {1}), 0);
}

// A frame that is not analysed (disabled, or of a format the plug-in does not take) goes back
// to the channel before the call returns; an analysed one goes back once the plug-in is done.
TEST(Ptd, framesNotAnalysedGoBackAtOnce) {
    PtdEnv env("", objects(R"({"id": 5, "type": 1, "conf": 90})"));
    DirectRow w(WKFL_ptdRow(), kPtd.scene);
    ASSERT_EQ(w.create(), 0);
    WKFL_FRAME_REC d = w.frame(7, 4);
    EXPECT_EQ(w.process(&d), -1);  // not enabled yet
    EXPECT_TRUE(w.released(7));
    ASSERT_EQ(w.config(kTagIvenS, {1}), 0);
    d = w.frame(8, 1);
    EXPECT_EQ(w.process(&d), -1);
    EXPECT_TRUE(w.released(8));
    d = w.frame(9, 4);
    EXPECT_EQ(w.process(&d), 0);
    EXPECT_TRUE(waitUntil([&] { return w.released(9); }));
    EXPECT_EQ(w.remove(), 0);
}

// The rule-check lines come with bit value 4 of the print flags: set from the product's
// debugState at creation, by "print result" or "print all", cleared by "print off".
TEST(Ptd, printFlagsStartFromDebugStateAndFollowTheConsole) {
    struct Case {
        int debugState;
        std::vector<std::string> lines;
        bool verbose;
    } cases[] = {{0, {}, false},
                 {4, {}, true},
                 {0, {"print result"}, true},
                 {4, {"print off"}, false},
                 {0, {"print all"}, true},
                 {4, {"print all", "print off"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.debugState);
        SCOPED_TRACE(c.lines.empty() ? std::string("no command") : c.lines.back());
        PtdEnv env("\"sotEn\": 0, \"debugState\": " + std::to_string(c.debugState),
                   objects(R"({"id": 5, "type": 1, "conf": 90})"));
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.rules({PtdRule{}}), 0);
        for (const std::string& l : c.lines) ASSERT_EQ(env.debugLine("ptd", l), 0);
        env.log.clear();
        ASSERT_EQ(env.enable(1), 0);
        // The lines are written before the block with the first alarm is sent.
        auto blocks = env.collect(30000, 16, [](const Block& b) {
            return b.bytes.size() > PTD_HEAD_BYTES && u32(&b.bytes[12]) > 0;
        });
        bool alarmed = false;
        for (const Block& b : blocks)
            if (b.bytes.size() > PTD_HEAD_BYTES && u32(&b.bytes[12]) > 0) alarmed = true;
        ASSERT_TRUE(alarmed);
        EXPECT_EQ(env.log.count("decide start") > 0, c.verbose);
        EXPECT_EQ(env.log.count("alarmFlag:1") > 0, c.verbose);
        ASSERT_EQ(env.destroy(), 0);
    }
}

// "save" writes the next analysed frame once, not every frame after it.
TEST(Ptd, saveWritesOneFrame) {
    PtdEnv env("\"sotEn\": 0", objects(R"({"id": 5, "type": 1, "conf": 90})"));
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.debugLine("ptd", "save /mnt/appdata/dump"), 0);
    ASSERT_EQ(env.enable(1), 0);
    size_t n = 0;
    env.collect(10000, 16, [&](const Block&) { return ++n >= 10; });
    ASSERT_GE(n, 10u);
    ASSERT_EQ(env.destroy(), 0);
    int yuv = 0;
    for (const auto& e : std::filesystem::directory_iterator(env.root() + "/mnt/appdata/dump"))
        if (e.path().extension() == ".yuv") {
            ++yuv;
            EXPECT_EQ(std::filesystem::file_size(e.path()), 320u * 180 * 3 / 2);
        }
    EXPECT_EQ(yuv, 1);
}

// "ISET" empties the object list and starts the tracker afresh: one object keeps one track
// record, and with the duplicate filter it alarms again under the new rule set.
TEST(Ptd, aNewRuleSetStartsTheObjectListAfresh) {
    PtdEnv env("", objects(R"({"id": 5, "type": 1, "conf": 90})"));
    ASSERT_EQ(env.create(), 0);
    PtdRule r;
    r.dup = 1;
    ASSERT_EQ(env.rules({r}), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto hasAlarm = [](const Block& b) {
        return b.bytes.size() > PTD_HEAD_BYTES && u32(&b.bytes[12]) > 0;
    };
    // Blocks that come after the alarming one are collected too: the alarm is among them.
    auto first = env.collect(30000, 16, hasAlarm);
    ASSERT_TRUE(std::any_of(first.begin(), first.end(), hasAlarm));
    ASSERT_EQ(env.rules({r}), 0);
    const size_t since = env.received();
    auto second = env.collect(30000, 16, hasAlarm, 0, &since);
    EXPECT_TRUE(std::any_of(second.begin(), second.end(), hasAlarm));
    size_t tracked = 0;
    for (const Block& b : second) {
        PtdBlock blk = readPtd(b.bytes);
        ASSERT_TRUE(blk.ok);
        if (blk.tracks.empty()) continue;
        ++tracked;
        EXPECT_EQ(blk.tracks.size(), 1u);
    }
    EXPECT_GT(tracked, 0u);
    ASSERT_EQ(env.destroy(), 0);
}

TEST(Ptd, capacityAndCreationLimits) {
    EXPECT_EQ(WKFL_ptdCapacity(64, 4), 25600u);  // (6160 x 4 + 1087) / 1024 x 1024
    EXPECT_EQ(WKFL_ptdCapacity(1, 1), 1024u);
    EXPECT_EQ(WKFL_ptdCapacity(5, 4), 2048u);   // 64 + 1984 fills two KiB exactly
    EXPECT_EQ(WKFL_ptdCapacity(10, 1), 2048u);  // 64 + 976 passes one KiB
    struct Case {
        const char* pd;
        int rc;
    } cases[] = {{"\"rulesMaxNum\": 0", -1},
                 {"\"rulesMaxNum\": 33", -1},
                 {"\"rulesMaxNum\": 32", 0},
                 {"\"elemPerChn\": 0", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pd);
        PtdEnv env(c.pd, "{}");
        EXPECT_EQ(env.create() == 0 ? 0 : -1, c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(env.an.bufSize(), 0u);  // nothing delivered yet
            EXPECT_EQ(env.destroy(), 0);
        }
    }
}

TEST(Ptd, consoleDumpsStayInsideTheDumpFolder) {
    PtdEnv env("\"sotEn\": 0",
               objects(R"({"id": 5, "type": 1, "conf": 90, "rect": [0, 0, 512, 512]})"));
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.rules({PtdRule{}}), 0);
    const std::string dump = "/mnt/appdata/dump";
    env.log.clear();
    env.debugLine("ptd", "save /tmp");
    env.debugLine("ptd", "save /mnt/appdata/../../etc");
    env.debugLine("ptd", "export /etc/ffmpeg font.ttf 1");
    EXPECT_EQ(env.log.count("refused"), 3);
    env.debugLine("ptd", "save " + dump + "/" + std::string(101 - dump.size() - 1, 'a'));
    EXPECT_EQ(env.log.count("path too long"), 1);
    env.debugLine("ptd", "save " + dump + "/" + std::string(100 - dump.size() - 1, 'a'));
    EXPECT_EQ(env.log.count("path too long"), 1);  // 100 characters are taken
    env.debugLine("ptd", "export " + dump + "/ffmpeg font.ttf 2");
    env.debugLine("ptd", "save " + dump);
    EXPECT_EQ(env.log.count("refused"), 3);
    ASSERT_EQ(env.enable(1), 0);
    env.run(1500);
    ASSERT_EQ(env.destroy(), 0);
    int yuv = 0, txt = 0;
    std::string cmd;
    for (const auto& e : std::filesystem::directory_iterator(env.root() + dump)) {
        const std::string ext = e.path().extension();
        if (ext == ".yuv") {
            ++yuv;
            EXPECT_EQ(std::filesystem::file_size(e.path()), 320u * 180 * 3 / 2);
        }
        if (ext == ".txt") {
            ++txt;
            cmd = readFile(e.path());
        }
    }
    EXPECT_GE(yuv, 2);  // the saved frame and an exported one
    EXPECT_GE(txt, 1);
    EXPECT_NE(cmd.find("-s 320x180 -pix_fmt nv21"), std::string::npos) << cmd;
    EXPECT_NE(cmd.find("drawbox=x=0:y=0:w=160:h=90:color=Bisque@1.0:t=2"), std::string::npos)
        << cmd;
    EXPECT_NE(cmd.find("fontfile=./font.ttf"), std::string::npos) << cmd;
}

// "print dumpblk" while frames run: the console lists every block of the pool with its flags
// (bit 0 in use, bit 1 with the plug-in) while the data thread takes blocks and the plug-in
// gives their images back.
TEST(Ptd, theBlockDumpListsEveryBlockWhileFramesRun) {
    PtdEnv env("\"sotEn\": 0",
               objects(R"({"id": 5, "type": 1, "conf": 90, "rect": [0, 0, 512, 512]})"));
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.rules({PtdRule{}}), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(waitUntil([&] { return env.received() >= 2; }));
    env.log.clear();
    const int dumps = 50;
    for (int i = 0; i < dumps; ++i) {
        EXPECT_EQ(env.debugLine("ptd", "print dumpblk"), 0);
        OSA_msleep(2);
    }
    uint32_t pools = 0, blocks = 0, listed = 0, odd = 0;
    for (const std::string& l : env.log.lines()) {
        const size_t at = l.find("blockCnt:");
        if (l.find("BlockPool[") != std::string::npos && at != std::string::npos) {
            ++pools;
            blocks += static_cast<uint32_t>(std::strtoul(l.c_str() + at + 9, nullptr, 10));
        }
        const size_t f = l.find("blockFlag:0x");
        if (f != std::string::npos) {
            ++listed;
            if (std::strtoul(l.c_str() + f + 12, nullptr, 16) > 3u) ++odd;
        }
    }
    EXPECT_EQ(pools, static_cast<uint32_t>(dumps));
    EXPECT_GT(blocks, 0u);
    EXPECT_EQ(listed, blocks);
    EXPECT_EQ(odd, 0u);
    ASSERT_EQ(env.destroy(), 0);
}

TEST(Ptd, pourReadsAFileNoLargerThanTheFrame) {
    PtdEnv env("\"sotEn\": 0", "{}");
    ASSERT_EQ(env.create(), 0);
    const std::string dir = env.root() + "/mnt/appdata/dump";
    writeFile(dir + "/big.yuv", std::string(320 * 180 * 3 / 2 + 1, 'x'));
    writeFile(dir + "/ok.yuv", std::string(160 * 90 * 3 / 2, '\x10'));
    ASSERT_EQ(env.enable(1), 0);
    env.log.clear();
    EXPECT_EQ(env.debugLine("ptd", "pour /mnt/appdata/dump/big.yuv 320 180"), 0);
    env.run(300);
    EXPECT_GE(env.log.count("exceeds the frame"), 1);
    EXPECT_EQ(env.log.count("bytes success"), 0);
    EXPECT_EQ(env.debugLine("ptd", "pour /mnt/appdata/dump/ok.yuv 160 90"), 0);
    env.run(300);
    EXPECT_GE(env.log.count("bytes success"), 2);  // stays on for the following frames
    // "pour off" ends it: the next frames are the camera's, and no pour is tried.
    EXPECT_EQ(env.debugLine("ptd", "pour off"), 0);
    env.log.clear();
    env.run(300);
    EXPECT_EQ(env.log.count("bytes success"), 0);
    EXPECT_EQ(env.log.count("is zero or too large"), 0);
    EXPECT_EQ(env.debugLine("ptd", "pour /etc/passwd 16 16"), 0);
    env.log.clear();
    env.run(300);
    EXPECT_EQ(env.log.count("bytes success"), 0);
    EXPECT_GE(env.log.count("refused"), 1);
}

// The bytes of whole blocks, pinned: an analysed frame with alarms of two rules and the track
// section, and a skipped frame's empty heads. The frame sequences and the in-process references
// to the type names are left out of the digest (the names are checked as text).
std::vector<uint8_t> pinnable(const std::vector<uint8_t>& b) {
    std::vector<uint8_t> c = b;
    std::memset(&c[16], 0, 4);
    const uint32_t a = u32(&b[4]);
    for (uint32_t off = 0; off + 16 <= a;) {
        const uint32_t k = u32(&b[PTD_HEAD_BYTES + off + 8]);
        for (uint32_t i = 0; i < k; ++i) {
            uint8_t* o = &c[PTD_HEAD_BYTES + off + 16 + 48 * i];
            std::memset(o + 28, 0, 4);
            std::memset(o + 32, 0, 16);
        }
        off += 16 + 48 * k;
    }
    return c;
}

TEST(Ptd_Records, blocksKeepTheirBytes) {
    {
        PtdEnv env(
            "\"sotEn\": 0, \"adjConfEn\": 1",
            objects(R"({"id": 7, "type": 1, "conf": 60, "state": 2, "rect": [10, 20, 301, 411]},
                              {"id": 8, "type": 2, "subType": 40, "conf": 75, "state": 1, "rect": [500, 100, 611, 333]},
                              {"id": 9, "type": 54, "subType": 4, "conf": 95, "state": 3, "rect": [700, 600, 1000, 1003]},
                              {"id": 10, "type": 77, "conf": 95, "rect": [0, 0, 50, 50]})"));
        ASSERT_EQ(env.create(), 0);
        PtdRule people, machines;
        machines.id = 9;
        machines.filters = {{2, 39, 50}, {44, 1, 90}, {1, 0, 99}};
        ASSERT_EQ(env.rules({people, machines}), 0);
        ASSERT_EQ(env.enable(1), 0);
        auto blocks = env.collect(30000, 16, [](const Block& b) {
            return b.bytes.size() > PTD_HEAD_BYTES && u32(&b.bytes[12]) == 2;
        });
        const Block* got = nullptr;
        for (const Block& b : blocks)
            if (b.bytes.size() > PTD_HEAD_BYTES && u32(&b.bytes[12]) == 2) got = &b;
        ASSERT_NE(got, nullptr);
        PtdBlock r = readPtd(got->bytes);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.alarms.size(), 2u);
        ASSERT_EQ(r.alarms[1].objs.size(), 2u);
        EXPECT_EQ(r.alarms[1].objs[0].name, "吊车");
        EXPECT_EQ(r.alarms[1].objs[1].name, "塑料袋");
        EXPECT_EQ(r.tracks.size(), 3u);
        const auto c = pinnable(got->bytes);
        EXPECT_EQ(digest(c.data(), c.size()), 0x1f2941a9ceef732ull)
            << "the block's bytes as they always were";
        ASSERT_EQ(env.destroy(), 0);
    }
    SkippingPtdEnv env;
    ASSERT_TRUE(env.start());
    auto blocks = env.collect(30000, 16, [](const Block& blk) {
        return blk.bytes.size() > 8 && u32(&blk.bytes[8]) == 0;
    });
    const Block* skipped = nullptr;
    for (const Block& blk : blocks)
        if (blk.bytes.size() > 8 && u32(&blk.bytes[8]) == 0) skipped = &blk;
    ASSERT_NE(skipped, nullptr);
    const auto c = pinnable(skipped->bytes);
    EXPECT_EQ(c.size(), PTD_HEAD_BYTES + 32u);
    EXPECT_EQ(digest(c.data(), c.size()), 0xb01a9dc074d0d41full)
        << "the empty heads' bytes as they always were";
    ASSERT_EQ(env.destroy(), 0);
}

}  // namespace
}  // namespace wkfltest
