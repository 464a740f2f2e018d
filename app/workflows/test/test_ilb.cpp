// The illegal-building workflow through "ICRT"/"IDLT" and its service node with the stand-in
// "libzvivs_sdk_icity_illegal_building_debug.so" (found by its bare name, as the product default
// gives it): the frame skipped after the first rule set, followed objects and their time-out, the
// alarm record limit, object types left out, rule bodies beyond 32 rules; blocks read by layout.
#include <gtest/gtest.h>

#include <algorithm>

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/workflows/test/SceneTestEnv.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_ilb.h"

namespace wkfltest {
namespace {

const SceneSpec kIlb{"videoAnalyseSceneIllegalBuilding",
                     106,
                     "Ilb",
                     WKFL_TEST_ILB_PLUGIN,
                     "libzvivs_sdk_icity_illegal_building_debug.so",
                     "ilb"};

std::vector<uint8_t> ilbRules(uint32_t count, uint32_t entries,
                              uint32_t ruleType = ILB_FUNCTION_TYPE) {
    std::vector<uint8_t> b(ILB_ISET_BYTES, 0);
    std::memcpy(b.data(), &count, 4);
    for (uint32_t i = 0; i < entries && i < ILB_RULES_MAX; ++i) {
        uint8_t* e = b.data() + 4 + ILB_RULE_ENTRY_BYTES * i;
        const uint32_t w[6] = {1, 7 + i, ruleType, 50, 3, 10};
        std::memcpy(e, w, sizeof w);
        const uint32_t n = 4;
        std::memcpy(e + 24, &n, 4);
        const int16_t pts[8] = {0, 0, 1023, 0, 1023, 1023, 0, 1023};
        std::memcpy(e + 28, pts, sizeof pts);
        const uint32_t types[2] = {1, 31};
        std::memcpy(e + 148, types, 8);
    }
    return b;
}

struct IlbRec {
    uint32_t ruleId, objId, type, state, ruleType;
};
struct IlbBlock {
    bool ok = false;
    uint32_t alarms = 0, seq = 0, objects = 0;
    std::vector<IlbRec> recs;
    std::vector<uint32_t> objIds;
    std::vector<std::vector<uint16_t>> objGeometry;  // centre x, y, half width, half height
    uint64_t alarmDigest = 0;                        // of the alarm records' bytes
};

IlbBlock readIlb(const std::vector<uint8_t>& b) {
    IlbBlock r;
    if (b.size() != ILB_RESULT_SIZE) return r;
    const uint8_t* p = b.data();
    const uint32_t payload = u32(p), ol = u32(p + 4);
    r.alarms = u32(p + 8), r.seq = u32(p + 12);
    if (r.alarms > ILB_ALARMS_MAX || payload != ILB_ALARM_BYTES * r.alarms + ol) return r;
    for (uint32_t i = 0; i < r.alarms; ++i) {
        const uint8_t* a = p + 16 + 48 * i;
        r.recs.push_back({u32(a), u32(a + 20), u32(a + 24), u32(a + 32), u32(a + 12)});
    }
    r.alarmDigest = digest(p + 16, 48 * r.alarms);
    const uint8_t* o = p + 16 + 48 * r.alarms;
    if (o[0] != ILB_OBJ_TAG || u16(o + 2) != ol) return r;
    r.objects = o[4];
    for (uint32_t i = 0; i < r.objects; ++i) {
        const uint8_t* e = o + 32 + 36 * i;
        r.objIds.push_back(u32(e + 12));
        r.objGeometry.push_back({u16(e + 28), u16(e + 30), u16(e + 32), u16(e + 34)});
    }
    r.ok = 32 + 36 * r.objects == ol;
    return r;
}

// The product default names the plug-in by its bare file name; loaded here first by its path, the
// loader finds it by that name whichever object asks (a sanitizer's dlopen has no run path).
struct Preload {
    Preload() : h(dlopen(WKFL_TEST_ILB_PLUGIN, RTLD_NOW | RTLD_LOCAL)) {}
    ~Preload() {
        if (h != nullptr) dlclose(h);
    }
    void* h;
};

class IlbEnv : public Preload, public SceneEnv {
public:
    explicit IlbEnv(const std::string& script, const SceneSpec& spec = kIlb)
        : SceneEnv(spec, "\"unused\": 0", "{}") {
        writeFile(root() + "/app/alg/ilbCfg/cfg/icity_illegal_building_config.json",
                  R"({"caps": {"max_rule_nr": 32}, "script": [)" + script + "]}");
    }
    // The counters of the instance the service found by its bare name: the preloaded one.
    std::vector<uint64_t> stats() {
        std::vector<uint64_t> s(7, 0);
        auto fn =
            h != nullptr ? reinterpret_cast<int (*)(uint64_t*)>(dlsym(h, "KVALG_stats")) : nullptr;
        if (fn != nullptr) fn(s.data());
        return s;
    }
    // The plug-in's copy of the last rule set: {count, then 16 words per rule}.
    std::vector<uint32_t> rules() {
        auto fn = h != nullptr ? reinterpret_cast<int (*)(uint32_t*, int)>(dlsym(h, "KVILB_rules"))
                               : nullptr;
        std::vector<uint32_t> out(1 + 16 * ILB_RULES_MAX, 0);
        if (fn != nullptr)
            out.resize(static_cast<size_t>(fn(out.data(), static_cast<int>(out.size()))));
        return out;
    }
    // Rules first, then the video: the first frame (sequence 1) is the one skipped.
    void start() {
        ASSERT_EQ(create(), 0);
        ASSERT_EQ(send(kTagIsetS, ilbRules(1, 1)), 0);
        ASSERT_EQ(enable(1), 0);
    }
    // The blocks until the first of frame `untilSeq` or later, or until `count` of them came (at
    // most ms: the bound of a hang, not a measure of the frames).
    std::vector<IlbBlock> run(int ms, uint32_t untilSeq, size_t count = 0) {
        std::vector<IlbBlock> out;
        size_t seen = 0;
        auto enough = [untilSeq, count, &seen](const Block& b) {
            return (untilSeq != 0 && readIlb(b.bytes).seq >= untilSeq) ||
                   (count != 0 && ++seen >= count);
        };
        for (const Block& b : collect(ms, 12, enough)) out.push_back(readIlb(b.bytes));
        return out;
    }
};

TEST(Ilb, firstFrameAfterTheFirstRuleSetIsSkippedAndAlarmsNameFollowedObjects) {
    IlbEnv env(
        R"({"seq": 2, "objects": [{"id": 5, "type": 31, "state": 1, "rect": [100, 100, 300, 200]},
                                          {"id": 8, "type": 50, "state": 1}]},
                  {"seq": 3, "objects": [{"id": 5, "type": 31, "state": 2, "rect": [100, 100, 300, 200]},
                                          {"id": 8, "type": 50, "state": 2}, {"id": 9, "type": 158, "state": 2}],
                   "alarms": [{"rule": 7, "objects": [5, 8, 9]}]},
                  {"seq": 4, "objects": [{"id": 5, "type": 31, "state": 2}], "alarms": [{"rule": 99, "objects": [5]}]})");
    env.start();
    auto blocks = env.run(60000, 6);  // frames 2 to 6
    ASSERT_GE(blocks.size(), 5u);
    EXPECT_EQ(blocks[0].seq, 2u);  // frame 1 was skipped
    for (const IlbBlock& b : blocks) ASSERT_TRUE(b.ok);
    ASSERT_EQ(blocks[0].objIds, std::vector<uint32_t>{5});  // type 50 is not cached
    const IlbBlock& a = blocks[1];
    ASSERT_EQ(a.recs.size(), 2u);  // object 8 is not followed; 9 was created by its update
    EXPECT_EQ(a.recs[0].ruleId, 7u);
    EXPECT_EQ(a.recs[0].objId, 5u);
    EXPECT_EQ(a.recs[0].type, 31u);
    EXPECT_EQ(a.recs[1].objId, 9u);
    EXPECT_EQ(a.alarmDigest, 0x8ff78f45bec6701ull);  // the two records, byte for byte
    EXPECT_TRUE(blocks[2].recs.empty());             // rule 99 is not configured
    env.log.clear();
    ASSERT_EQ(env.send(kTagIsetS, ilbRules(1, 1)), 0);
    auto later = env.run(60000, 0, 4);
    ASSERT_GE(later.size(), 4u);
    for (size_t i = 1; i < later.size(); ++i)
        EXPECT_EQ(later[i].seq, later[i - 1].seq + 1);  // no skip
    ASSERT_EQ(env.destroy(), 0);
    auto st = env.stats();
    EXPECT_GT(st[0], 0u);
    EXPECT_EQ(st[0], st[1]);
}

// A later rule set forgets the followed objects (an object then only reported, never created
// again, names no alarm record) and skips no frame.
TEST(Ilb, aLaterRuleSetForgetsTheFollowedObjectsAndSkipsNoFrame) {
    IlbEnv env(R"({"seq": 2, "objects": [{"id": 5, "type": 31, "state": 1}]},
                  {"from": 3, "objects": [{"id": 5, "type": 31, "state": 0}],
                   "alarms": [{"rule": 7, "objects": [5]}]})");
    env.start();
    auto first = env.run(60000, 4);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.back().recs.size(), 1u);  // followed since frame 2
    const size_t before = env.received();
    ASSERT_EQ(env.send(kTagIsetS, ilbRules(1, 1)), 0);
    const size_t zero = 0;
    auto all = env.collect(
        60000, 12, [&](const Block&) { return env.received() >= before + 10; }, 0, &zero);
    ASSERT_GE(all.size(), before + 10);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_EQ(readIlb(all[i].bytes).seq, readIlb(all[i - 1].bytes).seq + 1) << i;
    for (size_t i = all.size() - 3; i < all.size(); ++i)
        EXPECT_TRUE(readIlb(all[i].bytes).recs.empty()) << i;
    ASSERT_EQ(env.destroy(), 0);
}

// A new object (state 1) is followed from its report on, also through reports of other states,
// and a removed one (state 3) no more; every taken type is cached.
TEST(Ilb, newObjectsAreFollowedAndRemovedOnesNoMore) {
    IlbEnv env(R"({"seq": 2, "objects": [{"id": 5, "type": 49, "state": 1}]},
                  {"seq": 3, "objects": [{"id": 5, "type": 49, "state": 0}, {"id": 6, "type": 72, "state": 1}],
                   "alarms": [{"rule": 7, "objects": [5, 6]}]},
                  {"seq": 4, "objects": [{"id": 5, "type": 49, "state": 3}, {"id": 6, "type": 72, "state": 0},
                                          {"id": 7, "type": 73, "state": 0},
                                          {"id": 8, "type": 159, "state": 0}, {"id": 9, "type": 160, "state": 0}],
                   "alarms": [{"rule": 7, "objects": [5, 6]}]})");
    env.start();
    auto blocks = env.run(60000, 4);
    ASSERT_GE(blocks.size(), 3u);
    ASSERT_EQ(blocks[0].seq, 2u);
    EXPECT_EQ(blocks[0].objIds, std::vector<uint32_t>{5});
    ASSERT_EQ(blocks[1].recs.size(), 2u);
    EXPECT_EQ(blocks[1].recs[0].objId, 5u);
    EXPECT_EQ(blocks[1].recs[0].type, 49u);
    EXPECT_EQ(blocks[1].recs[1].objId, 6u);
    ASSERT_EQ(blocks[2].recs.size(), 1u);
    EXPECT_EQ(blocks[2].recs[0].objId, 6u);
    EXPECT_EQ(blocks[2].objIds, (std::vector<uint32_t>{5, 6, 7, 8, 9}));
    ASSERT_EQ(env.destroy(), 0);
}

TEST(Ilb, fortyAlarmObjectsGiveThirtyTwoRecords) {
    IlbEnv env(R"({"seq": 2, "many": {"first": 100, "count": 40}},
                  {"seq": 3, "many": {"first": 100, "count": 40, "state": 2}, "manyAlarms": {"rule": 7}})");
    env.start();
    auto blocks = env.run(60000, 3);
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].seq, 3u);
    EXPECT_EQ(blocks[1].alarms, ILB_ALARMS_MAX);
    EXPECT_EQ(blocks[1].objects, ILB_CACHE_MAX);
}

// The object section gives each cached box as centre and half sizes, halves rounded toward zero,
// in eighths.
TEST(Ilb, objectSectionGivesCentreAndHalfSizesOfTheBox) {
    IlbEnv env(
        R"({"seq": 2, "objects": [{"id": 5, "type": 31, "state": 1, "rect": [101, 51, 300, 202]},
                                          {"id": 6, "type": 49, "state": 1, "rect": [0, 0, 1023, 1023]}]})");
    env.start();
    auto blocks = env.run(60000, 2);
    ASSERT_FALSE(blocks.empty());
    ASSERT_EQ(blocks[0].seq, 2u);
    ASSERT_EQ(blocks[0].objIds, (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(blocks[0].objGeometry[0], (std::vector<uint16_t>{200 * 8, 126 * 8, 99 * 8, 75 * 8}));
    EXPECT_EQ(blocks[0].objGeometry[1],
              (std::vector<uint16_t>{511 * 8, 511 * 8, 511 * 8, 511 * 8}));
    ASSERT_EQ(env.destroy(), 0);
}

// 64 objects can be followed at once; a new one beyond them is only not followed, and the frame
// still has its result.
TEST(Ilb, aFullObjectPoolOnlyDropsTheNewObject) {
    IlbEnv env(R"({"seq": 2, "many": {"first": 100, "count": 32, "state": 1}},
                  {"seq": 3, "many": {"first": 200, "count": 32, "state": 1}},
                  {"seq": 4, "objects": [{"id": 100, "type": 31, "state": 0}, {"id": 231, "type": 31, "state": 0}],
                   "many": {"first": 300, "count": 30, "state": 1},
                   "alarms": [{"rule": 7, "objects": [100, 231, 300]}]})");
    env.start();
    auto blocks = env.run(60000, 4);
    ASSERT_GE(blocks.size(), 3u);
    const IlbBlock& b = blocks[2];
    ASSERT_EQ(b.seq, 4u);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.objects, 32u);
    ASSERT_EQ(b.recs.size(), 2u);
    EXPECT_EQ(b.recs[0].objId, 100u);
    EXPECT_EQ(b.recs[1].objId, 231u);
    ASSERT_EQ(env.destroy(), 0);
}

TEST(Ilb, objectsNotReportedForFourAndAHalfSecondsAreDropped) {
    // 5 is reported once, 6 every 2 s up to frame 202 (25 fps); the alarm, from frame 227 on,
    // comes 9 s after 5's report and 1 s after 6's last: seconds of margin on either side of the
    // 4.5 s, whatever delays a loaded machine puts between frames.
    // 4 is reported once too: every stale object goes, not only the first.
    IlbEnv env(
        R"({"seq": 2, "objects": [{"id": 5, "state": 1}, {"id": 4, "state": 1}, {"id": 6, "state": 1}]},
                  {"from": 52, "to": 202, "every": 50, "objects": [{"id": 6, "state": 2}]},
                  {"from": 227, "objects": [{"id": 5, "state": 0}, {"id": 4, "state": 0}, {"id": 6, "state": 0}],
                   "alarms": [{"rule": 7, "objects": [5, 4, 6]}]})");
    env.start();
    auto blocks = env.run(60000, 227);
    const IlbBlock* a = nullptr;
    for (const IlbBlock& b : blocks)
        if (b.seq >= 227 && a == nullptr) a = &b;
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->recs.size(), 1u);
    EXPECT_EQ(a->recs[0].objId, 6u);
}

// After a pause longer than 4.5 s every followed object is stale: the first frame converted after
// it drops all of them at once, so its alarm names none.
TEST(Ilb, everyObjectStaleAfterAPauseGoesAtTheFirstFrameAfterIt) {
    IlbEnv env(R"({"seq": 2, "objects": [{"id": 5, "state": 1}, {"id": 4, "state": 1}]},
                  {"from": 3, "objects": [{"id": 5, "state": 0}, {"id": 4, "state": 0}],
                   "alarms": [{"rule": 7, "objects": [5, 4]}]})");
    env.start();
    const auto before = env.run(60000, 0, 3);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back().recs.size(), 2u);
    ASSERT_EQ(env.enable(0), 0);
    // Frames the plug-in still holds come back meanwhile. The pause need only exceed 4.5 s: a
    // slower machine makes the objects older, never younger.
    const auto paused = env.run(5000, 0);
    uint32_t last = 0;
    for (const IlbBlock& b : before) last = std::max(last, b.seq);
    for (const IlbBlock& b : paused) last = std::max(last, b.seq);
    ASSERT_EQ(env.enable(1), 0);
    const auto after = env.run(60000, last + 1);
    const IlbBlock* first = nullptr;
    for (const IlbBlock& b : after)
        if (b.seq > last && first == nullptr) first = &b;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->recs.size(), 0u);
}

// An alarm names a rule of the last rule set only among the set's own rule count: an entry that
// the body holds beyond that count is no rule. An alarm the plug-in marks not valid is no alarm.
TEST(Ilb, alarmsOfARuleBeyondTheRuleCountGiveNoRecord) {
    IlbEnv env(R"({"seq": 2, "objects": [{"id": 5, "type": 31, "state": 1}]},
                  {"from": 3, "objects": [{"id": 5, "type": 31, "state": 2}],
                   "alarms": [{"rule": 8, "objects": [5]}, {"rule": 7, "objects": [5], "valid": 0},
                              {"rule": 7, "objects": [5]}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, ilbRules(1, 2)), 0);  // rules 7 and 8 in the body, count 1
    ASSERT_EQ(env.enable(1), 0);
    auto blocks = env.run(60000, 3);
    ASSERT_GE(blocks.size(), 2u);
    ASSERT_EQ(blocks[1].seq, 3u);
    ASSERT_EQ(blocks[1].recs.size(), 1u);
    EXPECT_EQ(blocks[1].recs[0].ruleId, 7u);
    ASSERT_EQ(env.destroy(), 0);
}

// Of two entries with the alarm's rule id the first is the alarm's rule, whatever the second holds.
TEST(Ilb, anAlarmTakesTheFirstEntryOfItsRuleId) {
    IlbEnv env(R"({"seq": 2, "objects": [{"id": 5, "type": 31, "state": 1}]},
                  {"from": 3, "objects": [{"id": 5, "type": 31, "state": 2}],
                   "alarms": [{"rule": 7, "objects": [5]}]})");
    ASSERT_EQ(env.create(), 0);
    auto body = ilbRules(2, 2);
    const uint32_t id = 7, type = 12;  // the second entry: rule 7 again, of a type not taken
    std::memcpy(body.data() + 4 + ILB_RULE_ENTRY_BYTES + 4, &id, 4);
    std::memcpy(body.data() + 4 + ILB_RULE_ENTRY_BYTES + 8, &type, 4);
    ASSERT_EQ(env.send(kTagIsetS, body), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto blocks = env.run(60000, 3);
    ASSERT_GE(blocks.size(), 2u);
    ASSERT_EQ(blocks[1].seq, 3u);
    ASSERT_EQ(blocks[1].recs.size(), 1u);
    EXPECT_EQ(blocks[1].recs[0].ruleId, 7u);
    EXPECT_EQ(blocks[1].recs[0].ruleType, ILB_FUNCTION_TYPE);
    ASSERT_EQ(env.destroy(), 0);
}

// The debug console of a channel: "alg" with an argument answers 0 with its one line, anything
// else prints the help.
TEST(Ilb, debugConsoleAnswersAlgAndOtherwiseHelps) {
    IlbEnv env("");
    ASSERT_EQ(env.create(), 0);
    env.log.clear();
    EXPECT_EQ(env.debugLine("ilb", "alg x"), 0);
    EXPECT_EQ(env.log.count("Nobody here but us chickens"), 1);
    EXPECT_EQ(env.log.count("alg    [-cmd]  : alg"), 0);
    env.log.clear();
    EXPECT_EQ(env.debugLine("ilb", "alg"), 0);
    EXPECT_EQ(env.log.count("Nobody here but us chickens"), 0);
    EXPECT_EQ(env.log.count("alg    [-cmd]  : alg"), 1);
    ASSERT_EQ(env.destroy(), 0);
}

TEST(Ilb, ruleBodiesReadAtMostThirtyTwoEntriesAndOnlyTheirRuleType) {
    IlbEnv env("");
    ASSERT_EQ(env.create(), 0);
    env.log.clear();
    EXPECT_EQ(env.send(kTagIsetS, ilbRules(40, 32)), 0);
    EXPECT_EQ(env.log.count("ILB_updateRule: [ruleId:"), 32);
    env.log.clear();
    auto body = ilbRules(2, 2);
    const uint32_t bad = 12;
    std::memcpy(body.data() + 4 + 8, &bad, 4);
    EXPECT_EQ(env.send(kTagIsetS, body), 0);
    EXPECT_EQ(env.log.count("Invalid ruleType: 12"), 1);
    EXPECT_EQ(env.log.count("ILB_updateRule: [ruleId:"), 1);
    // The plug-in is told the rules converted, not the body's count: the skipped entry is none.
    const std::vector<uint32_t> told = env.rules();
    ASSERT_EQ(told.size(), 1u + 16);
    EXPECT_EQ(told[0], 1u);
    EXPECT_EQ(told[1], 8u);  // the second entry's rule id
    EXPECT_EQ(env.send(IVF_TAG('G', 'N', 'R', 'L'), words({"x"})), 0);  // unknown tags answer 0
}

// Each valid entry becomes a rule record over its own region record and function record: region
// type 1, the entry's points and, in the function, its id, enable, times and object types.
TEST(Ilb, ruleRecordsCarryTheEntrysRegionAndFunction) {
    IlbEnv env("");
    ASSERT_EQ(env.create(), 0);
    auto body = ilbRules(2, 2);
    const uint32_t off = 0, sens = 70;  // the first entry disabled, the second more sensitive
    std::memcpy(body.data() + 4, &off, 4);
    std::memcpy(body.data() + 4 + ILB_RULE_ENTRY_BYTES + 12, &sens, 4);
    ASSERT_EQ(env.send(kTagIsetS, body), 0);
    const std::vector<uint32_t> r = env.rules();
    ASSERT_EQ(r.size(), 1u + 2 * 16);
    EXPECT_EQ(r[0], 2u);
    const uint32_t corner = 1023u | (1023u << 16);
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const uint32_t* w = r.data() + 1 + 16 * i;
        const uint32_t want[16] = {
            7 + i, 1,  i, 160, 4, 0, corner, 256, ILB_FUNCTION_TYPE, 7 + i, i, i == 0 ? 50u : 70u,
            3,     10, 1, 31};
        for (int k = 0; k < 16; ++k) EXPECT_EQ(w[k], want[k]) << "word " << k;
    }
    // Every rule record starts cleared: the fields the workflow leaves alone reach the plug-in 0.
    auto cameraIds = env.h != nullptr
                         ? reinterpret_cast<uint32_t (*)()>(dlsym(env.h, "KVILB_ruleCameraIds"))
                         : nullptr;
    ASSERT_NE(cameraIds, nullptr);
    EXPECT_EQ(cameraIds(), 0u);
}

// A plug-in that refuses its set-up record fails the creation.
TEST(Ilb, aRefusedSetUpRecordFailsTheCreation) {
    IlbEnv env("");
    writeFile(env.root() + "/app/alg/ilbCfg/cfg/icity_illegal_building_config.json",
              R"({"caps": {"max_rule_nr": 32}, "fail": {"UpdateAlgorithmInfo/0x2000": -4}})");
    EXPECT_NE(env.create(), 0);
    EXPECT_GE(env.log.count("UpdateAlgorithmInfo: Fail [-4], return"), 1);
}

// Without a format call the creation fails at the default format with the module's own line.
TEST(Ilb, withoutAFormatCallTheCreationFailsAtTheDefaultFormat) {
    IlbEnv env("");
    SubIliParam p{};
    p.srvId = kIlb.scene, p.sceneType = kIlb.scene;
    void* h = nullptr;
    EXPECT_EQ(WKFL_ilbRow()->OpCreate(&p, &h), -1);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(env.log.count("Parameter [pObj->subIliparam.OpSetFormat] is Null, return\n"), 1);
    EXPECT_EQ(env.log.count("ILB_setDefaultFormat: Fail [-1], goto\n"), 1);
    EXPECT_EQ(env.log.count("ANLS_pdCfgGetInfo: Fail"), 0);
    EXPECT_EQ(env.stats()[5], 0u);
}

// A plug-in that fails its UnInit makes that code the deletion's result with the lines of the
// plug-in step and its caller; the resources are still released.
TEST(Ilb, aFailedUnInitIsTheDeletionsResult) {
    IlbEnv env("");
    writeFile(env.root() + "/app/alg/ilbCfg/cfg/icity_illegal_building_config.json",
              R"({"caps": {"max_rule_nr": 32}, "fail": {"UnInit": -6}})");
    DirectRow w(WKFL_ilbRow(), kIlb.scene);
    ASSERT_EQ(w.create(), 0);
    EXPECT_EQ(w.remove(), -6);
    EXPECT_EQ(env.log.count("pVdsUnInit: Fail [-6], return\n"), 1);
    EXPECT_EQ(env.log.count("ILB_algVdsDeInit: Fail [-6], return\n"), 1);
    EXPECT_EQ(env.log.count("ILB_algDeInit: Fail [-6], print only\n"), 1);
    EXPECT_EQ(env.log.count("ILB_ReleaseResources accomplish\n"), 1);
    EXPECT_LE(env.log.count("WKFL_ilbDelete: wait for thread of result to exit...\n"), 10);
    EXPECT_EQ(env.stats()[5], 0u);
}

// Frames before the first rule set, the first one after it and a frame without a luma plane all
// go back unprocessed; Process answers 0 for each.
TEST(Ilb, framesBeforeTheRulesOrWithoutAPictureGoBackUnprocessed) {
    IlbEnv env("");
    DirectRow w(WKFL_ilbRow(), kIlb.scene);
    ASSERT_EQ(w.create(), 0);
    ASSERT_EQ(w.config(kTagIvenS, {1}), 0);
    WKFL_FRAME_REC early = w.frame(7, 4);
    EXPECT_EQ(w.process(&early), 0);
    EXPECT_TRUE(w.released(7));
    ASSERT_EQ(w.configBody(kTagIsetS, ilbRules(1, 1)), 0);
    WKFL_FRAME_REC skipped = w.frame(1, 4);
    EXPECT_EQ(w.process(&skipped), 0);
    WKFL_FRAME_REC noPlane = w.frame(2, 4);
    noPlane.virAddr = 0;
    EXPECT_EQ(w.process(&noPlane), 0);
    EXPECT_TRUE(w.released(1));
    EXPECT_TRUE(w.released(2));
    EXPECT_EQ(env.log.count("Parameter [img.buffer_addr1.addr1] is Null, return\n"), 1);
    EXPECT_EQ(env.log.count("WKFL_ilbProcess: Fail [-1], print only\n"), 1);
    EXPECT_EQ(env.stats()[0], 0u) << "the plug-in saw no frame";
    EXPECT_EQ(w.remove(), 0);
}

// Rules the plug-in refuses are only logged: "ISET" still answers 0 and starts the module.
TEST(Ilb, refusedRulesAreOnlyLogged) {
    IlbEnv env("");
    writeFile(env.root() + "/app/alg/ilbCfg/cfg/icity_illegal_building_config.json",
              R"({"caps": {"max_rule_nr": 32}, "fail": {"UpdateRuleInfo": -5}})");
    DirectRow w(WKFL_ilbRow(), kIlb.scene);
    ASSERT_EQ(w.create(), 0);
    EXPECT_EQ(w.configBody(kTagIsetS, ilbRules(1, 1)), 0);
    EXPECT_EQ(env.log.count("UpdateRuleInfo: Fail [-5], return\n"), 1);
    EXPECT_EQ(env.log.count("ILB_updateRule: Fail [-5], print only\n"), 1);
    EXPECT_EQ(env.log.count("ILB_cmdIsetFunc accomplish\n"), 1);
    EXPECT_EQ(w.remove(), 0);
}

std::mutex g_formatLock;
std::vector<SI_FORMAT_REQ> g_formats;
int recordFormat(SI_SERVICE*, const SI_FORMAT_REQ* req) {
    std::lock_guard<std::mutex> l(g_formatLock);
    g_formats.push_back(*req);
    return 0;
}
int okControl(SI_SERVICE*, uint32_t) {
    return 0;
}

// "SFMT" asks for the new width and height with the service's frame rate and pixel format.
TEST(Ilb, videoFormatTakesTheCommandsWidthAndHeight) {
    IlbEnv env("");
    {
        std::lock_guard<std::mutex> l(g_formatLock);
        g_formats.clear();
    }
    SubIliParam p{};
    p.srvId = kIlb.scene, p.sceneType = kIlb.scene, p.OpSetFormat = recordFormat;
    p.OpControl = okControl;
    void* h = nullptr;
    const WkfBox* row = WKFL_ilbRow();
    ASSERT_EQ(row->OpCreate(&p, &h), 0);
    EXPECT_EQ(row->OpGetResultSize(h), static_cast<int>(ILB_RESULT_SIZE));
    std::vector<uint8_t> msg(sizeof(IVF_CMD_HDR) + 12, 0);
    auto* hdr = reinterpret_cast<IVF_CMD_HDR*>(msg.data());
    hdr->tag = kTagSfmtS, hdr->bodyLen = 12;
    const uint32_t size[3] = {640, 360, 0};
    std::memcpy(msg.data() + sizeof(IVF_CMD_HDR), size, sizeof size);
    EXPECT_EQ(row->OpConfig(h, msg.data()), 0);
    EXPECT_EQ(row->OpDelete(h), 0);
    std::lock_guard<std::mutex> l(g_formatLock);
    ASSERT_GE(g_formats.size(), 2u);
    const SI_FORMAT_REQ& created = g_formats.front();
    const SI_FORMAT_REQ& asked = g_formats.back();
    EXPECT_EQ(asked.width, 640u);
    EXPECT_EQ(asked.height, 360u);
    EXPECT_NE(created.width, asked.width);
    EXPECT_EQ(asked.fps, created.fps);
    EXPECT_EQ(asked.format, created.format);
}

// A service whose video group holds no picture format has no result size: the core then keeps
// no room for the module's blocks.
TEST(Ilb, aServiceWithoutVideoFormatsHasNoResultSize) {
    Preload plugin;
    std::string svc = SceneEnv::svc(kIlb, 320, 180);
    const std::string formats = "\"dataFormat\": [";
    const size_t from = svc.find(formats) + formats.size();
    svc.erase(from, svc.find(']', from) - from);
    CoreFixture core(SceneEnv::pd(kIlb, "\"unused\": 0"), svc);
    writeFile(core.root() + "/app/alg/ilbCfg/cfg/icity_illegal_building_config.json",
              R"({"caps": {"max_rule_nr": 32}, "script": []})");
    LogRecorder log;
    SubIliParam p{};
    p.srvId = kIlb.scene, p.sceneType = kIlb.scene, p.OpSetFormat = recordFormat;
    p.OpControl = okControl;
    void* h = nullptr;
    const WkfBox* row = WKFL_ilbRow();
    ASSERT_EQ(row->OpCreate(&p, &h), 0);
    EXPECT_EQ(row->OpGetResultSize(h), 0);
    EXPECT_EQ(log.count("ViGrp config error"), 1);
    EXPECT_EQ(row->OpDelete(h), 0);
}

// With that size of 0 the core has no room for a block: the service delivers none, and its
// frames still go back.
TEST(Ilb, aGroupWithoutFormatsDeliversNoBlockButGivesItsFramesBack) {
    IlbEnv env(R"({"seq": 2, "objects": [{"id": 5, "type": 31, "state": 1}],
                   "alarms": [{"rule": 7, "objects": [5]}]})",
               withoutFormats(kIlb));
    env.start();
    expectNoBlockButEveryFrameBack(env);
}

// A refused feed control is only logged.
TEST(Ilb, theEnableDrivesTheFeed) {
    IlbEnv env("");
    // Frames reach the plug-in from the first rule set on, the first of them skipped.
    auto rules = [](DirectRow& w) {
        ASSERT_EQ(w.configBody(kTagIsetS, ilbRules(1, 1)), 0);
        ASSERT_EQ(w.config(kTagIvenS, {1}), 0);
        WKFL_FRAME_REC d = w.frame(99, 4);
        w.process(&d);
        ASSERT_TRUE(w.released(99));
    };
    expectEnableControlsTheFeed(
        WKFL_ilbRow(), kIlb.scene,
        {0, 0, SI_CTRL_START, true, 0, [&env] { return env.stats()[0]; }, rules});
    EXPECT_EQ(env.log.count("ILB_ctrlVideoData: Fail [-7], print only"), 2);
    EXPECT_EQ(env.log.count("ILB_ctrlVideoData: Fail"), 2) << "only a refused control is a failure";
    EXPECT_EQ(env.log.count("ILB_cmdIvenFunc accomplish, enable is 65536"), 1);
}

}  // namespace
}  // namespace wkfltest
