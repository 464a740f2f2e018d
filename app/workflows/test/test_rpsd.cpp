// The parking-space workflow: the stable counting of the spaces, and the workflow through
// "ICRT"/"IDLT" with the stand-in "libzvivs_rpsd_vds_debug.so": status changes, threshold and poll
// blocks and the track section read from the fmm block by its layout, the snapshot hook, refused
// rule tables, and frames given back once.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/workflows/test/SceneTestEnv.h"
#include "app/workflows/test/TrafficTestEnv.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_rpsd.h"
#include "platform/sdk/zvop_scene.h"

namespace wkfltest {
namespace {

struct Space {
    uint32_t id;
    std::vector<std::pair<int16_t, int16_t>> poly;
    uint8_t type = 2;
};
struct Rule {
    uint16_t id = 1;
    uint8_t sensitivity = 10;
    std::vector<Space> spaces;
    int16_t pollOn = 0;
    uint32_t pollSec = 0;
    int16_t thrOn = 0;
    uint16_t thrType = 0, thrValue = 0;
    int16_t thrPending = 0;  // the table's own "evaluate the threshold" word
};

void put16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}
void put32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

std::vector<uint8_t> table(const std::vector<Rule>& rules, uint32_t count = UINT32_MAX,
                           uint32_t stable = 0) {
    std::vector<uint8_t> t(RPSD_TABLE_BYTES, 0);
    t[0] = static_cast<uint8_t>(count == UINT32_MAX ? rules.size() : count);
    for (size_t i = 0; i < rules.size() && i <= RPSD_RULES_MAX; ++i) {
        uint8_t* r = t.data() + 8 + i * RPSD_RULE_BYTES;
        const Rule& ru = rules[i];
        const uint16_t n = static_cast<uint16_t>(ru.spaces.size());
        put16(r, ru.id), put16(r + 2, 300), put16(r + 6, n);
        put32(r + 8, stable);
        r[13] = ru.sensitivity;
        put16(r + 16, static_cast<uint16_t>(ru.id + 100)), put16(r + 18, 301);
        put16(r + 20, static_cast<uint16_t>(ru.pollOn)), put16(r + 22, n);
        put32(r + 24, ru.pollSec);
        put16(r + 40, static_cast<uint16_t>(ru.id + 200)), put16(r + 42, 302);
        put16(r + 44, static_cast<uint16_t>(ru.thrOn)), put16(r + 46, ru.thrType),
            put16(r + 48, ru.thrValue);
        put16(r + 50, n);
        put16(r + 52, static_cast<uint16_t>(ru.thrPending));
        for (size_t j = 0; j < ru.spaces.size() && j < RPSD_SPACES_MAX; ++j) {
            uint8_t* sp = r + RPSD_SPACES_AT + j * RPSD_SPACE_BYTES;
            put32(sp, ru.spaces[j].id);
            put32(sp + 4, static_cast<uint32_t>(ru.spaces[j].poly.size()));
            for (size_t k = 0; k < ru.spaces[j].poly.size() && k < RPSD_POINTS_MAX; ++k) {
                put16(sp + 8 + 4 * k, static_cast<uint16_t>(ru.spaces[j].poly[k].first));
                put16(sp + 10 + 4 * k, static_cast<uint16_t>(ru.spaces[j].poly[k].second));
            }
            sp[RPSD_SP_TYPE] = ru.spaces[j].type;
        }
    }
    return t;
}

std::vector<std::pair<int16_t, int16_t>> box(int16_t l, int16_t t, int16_t r, int16_t b) {
    return {{l, t}, {r, t}, {r, b}, {l, b}};
}

TEST(Rpsd_Count, stableAfterTheSensitivitysFrames) {
    // 25 frames a second: sensitivity 10 -> threshold 25, stable after 26 equal frames; 1 -> 250,
    // 251
    for (const auto& c : {std::pair<uint32_t, uint32_t>{25, 26}, {250, 251}}) {
        std::vector<uint8_t> t =
            table({{1, 10, {{7, box(100, 100, 300, 300)}}}}, UINT32_MAX, c.first);
        uint8_t* sp = t.data() + 8 + RPSD_SPACES_AT;
        const RPSD_CAR cars[3] = {{1, 200, 200}, {2, 150, 150}, {3, 500, 500}};
        uint32_t frames = 0;
        // the first frame changes the count from 0 to 2; stability is counted from there
        while (sp[RPSD_SP_CHANGED] == 0 && frames < 1000) {
            WKFL_rpsdCountSpaces(t.data(), cars, 3);
            ++frames;
        }
        EXPECT_EQ(frames, c.second + 1) << c.first;
        uint32_t stable;
        std::memcpy(&stable, sp + RPSD_SP_STABLE, 4);
        EXPECT_EQ(stable, 2u);
    }
    // cars without an id or at a centre of 0 do not count
    std::vector<uint8_t> t = table({{1, 10, {{7, box(-5, -5, 300, 300)}}}});
    const RPSD_CAR odd[2] = {{0, 200, 200}, {4, 0, 50}};
    WKFL_rpsdCountSpaces(t.data(), odd, 2);
    uint32_t now;
    std::memcpy(&now, t.data() + 8 + RPSD_SPACES_AT + RPSD_SP_NOW, 4);
    EXPECT_EQ(now, 0u);
}

const SceneSpec kRpsd{"videoAnalyseSceneParkingSpace", 64,           "Rpsd", WKFL_TEST_RPSD_PLUGIN,
                      "libzvivs_rpsd_vds_debug.so",    "rpsdCfg/cfg"};

class RpsdEnv : public SceneEnv {
public:
    explicit RpsdEnv(const std::string& pluginCfg, const char* scene = pacedScene())
        : SceneEnv(kRpsd, "\"x\": 0", "{}", scene) {
        writeFile(root() + "/app/alg/rpsdCfg/cfg/ivs_model_cfg", pluginCfg);
        base = rstats();
    }
    // The workflow loads the plug-in by its bare name. Loaded here first by its path, the bare name
    // finds it by its soname (a sanitizer's dlopen does not search the run path); its counters are
    // the process's.
    static std::vector<uint64_t> rstats() {
        static void* lib = ::dlopen(WKFL_TEST_RPSD_PLUGIN, RTLD_NOW);
        auto fn = lib != nullptr ? reinterpret_cast<int (*)(uint64_t*)>(::dlsym(lib, "KVALG_stats"))
                                 : nullptr;
        std::vector<uint64_t> s(7, 0);
        if (fn != nullptr) fn(s.data());
        return s;
    }
    // A function of the stand-in, looked up in the library loaded as rstats loads it.
    template <typename Fn>
    static Fn pluginFn(const char* name) {
        static void* lib = ::dlopen(WKFL_TEST_RPSD_PLUGIN, RTLD_NOW);
        return lib != nullptr ? reinterpret_cast<Fn>(::dlsym(lib, name)) : nullptr;
    }
    // The stand-in's last size filter (five words), its size-filter and region-filter counts, and
    // the word count of its last Debug call.
    static std::vector<uint32_t> filters() {
        std::vector<uint32_t> f(8, 0);
        auto fn = pluginFn<int (*)(uint32_t*)>("KVRPSD_filters");
        if (fn != nullptr) fn(f.data());
        return f;
    }
    void expectAllBack() {
        const ZVOP_SCENE_STATS st = framesBack();
        EXPECT_EQ(st.delivered, st.released);
        std::vector<uint64_t> s = rstats();
        EXPECT_GT(s[0], base[0]);
        EXPECT_EQ(s[0] - base[0], s[1] - base[1]);
        EXPECT_EQ(s[2], base[2]);
    }
    std::vector<uint64_t> base;
};

struct RpsdBlock {
    uint32_t seq = 0, status = 0, thresholds = 0, polls = 0, tracks = 0;
    std::vector<std::array<uint32_t, 3>> items;         // id, state, cx
    std::vector<std::array<uint32_t, 4>> statusSpaces;  // rule id, space id, stable, before
    std::vector<std::array<uint32_t, 4>> thresholdSpaces, pollSpaces;
};

void readBlocks(const uint8_t* sec, uint32_t n, uint32_t at,
                std::vector<std::array<uint32_t, 4>>& out) {
    for (uint32_t b = 0; b < n; ++b) {
        const uint8_t* blk = sec + at + b * RPSD_BLOCK_BYTES;
        for (uint32_t j = 0; j < u32(blk + 8) && j < RPSD_SPACES_MAX; ++j) {
            const uint8_t* sp = blk + 12 + j * RPSD_SPACE_BYTES;
            uint32_t before =
                u32(sp + RPSD_SP_STATUS) | u32(sp + RPSD_SP_POLL) | u32(sp + RPSD_SP_THRESHOLD);
            out.push_back({u32(blk), u32(sp), u32(sp + RPSD_SP_STABLE), before});
        }
    }
}

bool readRpsd(const std::vector<uint8_t>& bytes, RpsdBlock& r) {
    FmmView v = readFmm(bytes);
    if (!v.ok || v.areaType != RPSD_AREA_TYPE) return false;
    const Section *s1 = v.find(1), *s2 = v.find(2), *s3 = v.find(3);
    if (s1 == nullptr || s2 == nullptr || s3 == nullptr || s1->len != RPSD_SEC1_BYTES) return false;
    r.seq = u32(s1->data + 12);
    r.status = u32(s1->data + 16);
    r.tracks = u32(s1->data + 20);
    if (u32(s1->data) != 8 * r.status) return false;
    readBlocks(s1->data, r.status, RPSD_STATUS_AT, r.statusSpaces);
    const uint8_t* tr = s1->data + RPSD_TRACK_AT;
    if (r.tracks > 0) {
        if (tr[0] != RPSD_TRACK_KIND || tr[4] != r.tracks || u16(tr + 2) != 32 + 36 * r.tracks)
            return false;
        for (uint32_t i = 0; i < r.tracks; ++i) {
            const uint8_t* it = tr + 32 + 36 * i;
            if (it[4] != 1 || it[8] != 16 || u16(it + 10) != 28 || it[20] != 132) return false;
            r.items.push_back({u32(it + 12), it[16], u16(it + 28)});
        }
    }
    r.thresholds = u32(s2->data + 12);
    r.polls = u32(s3->data + 12);
    if (u32(s2->data) != RPSD_BLOCK_BYTES * r.thresholds ||
        u32(s3->data) != RPSD_BLOCK_BYTES * r.polls)
        return false;
    readBlocks(s2->data, r.thresholds, RPSD_EVENTS_AT, r.thresholdSpaces);
    readBlocks(s3->data, r.polls, RPSD_EVENTS_AT, r.pollSpaces);
    return true;
}

// Gives back, as the service does, the frames held for the snapshots that `blocks` ask for, then
// destroys the workflow and expects every frame back.
void giveBackAndDestroy(RpsdEnv& env, const std::vector<Block>& blocks) {
    for (const Block& b : blocks) {
        RpsdBlock r;
        if (!readRpsd(b.bytes, r) || r.status + r.thresholds == 0) continue;
        SI_SPCP_BODY sp{{r.seq, 0}};
        env.an.post(SI_TAG_SPCP, &sp, sizeof sp);
    }
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// One car in space 7 (region type 2), one in space 8 (type 1), one distrusted by its attribute,
// one below the confidence threshold; all the time.
const char* kCars =
    R"({"hold": {"max": 3, "seed": 2}, "byIndex": [{"from": 0, "to": 1000000, "cars": [
    {"id": 11, "rect": [100, 100, 200, 200], "conf": 80, "state": 6},
    {"id": 12, "rect": [500, 500, 600, 600], "conf": 80, "state": 6},
    {"id": 13, "rect": [120, 120, 180, 180], "conf": 80, "w40": 1},
    {"id": 14, "rect": [130, 130, 170, 170], "conf": 40}]}]})";

std::vector<uint8_t> iscePayload(uint8_t conf) {
    std::vector<uint8_t> b(12, 0);
    b[0] = conf;
    return b;
}

// Rule 1: spaces 7 (region type 2) and 8 (type 1), a threshold of at least 2; rule 2: space 9,
// polled every second.
std::vector<Rule> carRules() {
    return {
        {1, 10, {{7, box(50, 50, 300, 300), 2}, {8, box(400, 400, 700, 700), 1}}, 0, 0, 1, 0, 2},
        {2, 10, {{9, box(800, 800, 900, 900), 2}}, 1, 1, 0, 0, 0}};
}

TEST(Rpsd_Workflow, trackStatusThresholdPollAndSnapshots) {
    RpsdEnv env(kCars);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), iscePayload(150)), 0);
    EXPECT_EQ(env.log.count("rpsd confidence threshold:99"), 1);
    // The threshold takes a car of exactly its confidence (80).
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), iscePayload(80)), 0);
    ASSERT_EQ(env.send(kTagIsetS, table(carRules())), 0);
    ASSERT_EQ(env.enable(1), 0);
    std::vector<Block> blocks = env.collect(3000, -1, nullptr, 31);
    ASSERT_GT(blocks.size(), 30u);
    std::vector<RpsdBlock> rs;
    for (const Block& b : blocks) {
        RpsdBlock r;
        ASSERT_TRUE(readRpsd(b.bytes, r));
        rs.push_back(r);
    }
    // track items: the trusted cars only; the one in the type-2 space with the plug-in's state
    const RpsdBlock& first = rs.front();
    ASSERT_EQ(first.tracks, 2u);
    EXPECT_EQ(first.items[0], (std::array<uint32_t, 3>{11, 6, 150 * 8}));
    EXPECT_EQ(first.items[1][0], 12u);
    EXPECT_EQ(first.items[1][1], 4u);
    // one status change per space when its count became stable (26 equal frames), with a threshold
    // block (sum 2 >= 2) in that frame, and a snapshot for it
    size_t statusAt = rs.size();
    for (size_t i = 0; i < rs.size(); ++i)
        if (rs[i].status > 0) {
            statusAt = i;
            break;
        }
    ASSERT_LT(statusAt, rs.size());
    EXPECT_GE(statusAt, 20u);
    const RpsdBlock& st = rs[statusAt];
    ASSERT_EQ(st.statusSpaces.size(), 2u);
    EXPECT_EQ(st.statusSpaces[0], (std::array<uint32_t, 4>{1, 7, 1, 0}));
    EXPECT_EQ(st.statusSpaces[1], (std::array<uint32_t, 4>{1, 8, 1, 0}));
    ASSERT_EQ(st.thresholds, 1u);
    EXPECT_EQ(st.thresholdSpaces[0][0], 201u);
    EXPECT_GE(env.log.count("Send Snap, frmSeq:" + std::to_string(st.seq)), 1);
    SI_SPCP_BODY sp{{st.seq, 0}};
    env.an.post(SI_TAG_SPCP, &sp, sizeof sp);
    uint32_t statusBlocks = 0, polls = 0;
    for (const RpsdBlock& r : rs) statusBlocks += r.status, polls += r.polls;
    EXPECT_EQ(statusBlocks, 1u) << "reported once; the count stays";
    // a poll of rule 2 about once a second, without a snapshot of its own
    EXPECT_GE(polls, 2u);
    EXPECT_LE(polls, 4u);
    EXPECT_EQ(env.log.count("Send Snap"), 1);
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// The bytes of whole sections, pinned: the first result's vehicles and track block, the status
// change with its threshold block, and a poll (the sections' times and frame sequences, which
// follow the clock, left out of the digests).
uint64_t sectionDigest(const Section* s, uint32_t timeAt) {
    std::vector<uint8_t> v(s->data, s->data + s->len);
    std::memset(v.data() + timeAt, 0, 8);  // the time, then the frame sequence
    return digest(v.data(), v.size());
}

TEST(Rpsd_Records, sectionsKeepTheirBytes) {
    RpsdEnv env(kCars);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), iscePayload(50)), 0);
    ASSERT_EQ(env.send(kTagIsetS, table(carRules())), 0);
    ASSERT_EQ(env.enable(1), 0);
    std::vector<uint64_t> got;
    bool status = false, poll = false;
    auto enough = [&](const Block& b) {
        FmmView v = readFmm(b.bytes);
        const Section *s1 = v.find(1), *s2 = v.find(2), *s3 = v.find(3);
        if (!v.ok || s1 == nullptr || s2 == nullptr || s3 == nullptr) return true;
        if (got.empty()) got.push_back(sectionDigest(s1, 8));
        if (!status && u32(s1->data + 16) > 0) {
            status = true;
            got.push_back(sectionDigest(s1, 8));
            got.push_back(sectionDigest(s2, 4));
        }
        if (!poll && u32(s3->data + 12) > 0 && got.size() >= 3) {
            poll = true;
            got.push_back(sectionDigest(s3, 4));
        }
        return status && poll;
    };
    env.collect(30000, -1, enough);
    ASSERT_TRUE(status && poll);
    EXPECT_EQ(got, (std::vector<uint64_t>{0x93ccf626aea13c29ull, 0x3940dfb11fa44717ull,
                                          0xf999b9d800feb3b6ull, 0xe16ce12faa2e84bfull}));
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// A result that finds no free result slot (the core cannot hand the earlier ones on) stops its
// batch; the plug-in's results are still given back, and the blocks that do reach the core come
// in their frames' order.
TEST(Rpsd_Workflow, resultsWithoutASlotStopTheirBatch) {
    RpsdEnv env(kCars, burstScene());
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, table(carRules())), 0);
    ASSERT_EQ(env.enable(1), 0);
    env.an.hold(true);
    const bool full = waitUntil([&] { return env.log.count("get free result que fail") > 0; });
    env.an.hold(false);
    ASSERT_TRUE(full);
    auto seqs = [&] {
        std::vector<uint32_t> out;
        for (const Block& b : env.an.blocks()) {
            RpsdBlock r;
            if (readRpsd(b.bytes, r)) out.push_back(r.seq);
        }
        return out;
    };
    const size_t before = seqs().size();
    ASSERT_TRUE(waitUntil([&] { return seqs().size() > before; }));
    const std::vector<uint32_t> got = seqs();
    for (size_t i = 1; i < got.size(); ++i) EXPECT_LT(got[i - 1], got[i]) << "block " << i;
    // The frames held for a snapshot go back as the service gives them back.
    giveBackAndDestroy(env, env.an.blocks());
}

// The console's counter dump and print flags while frames run: the dump is taken on the
// console's thread while the data, result and plug-in threads count, and the flags it sets are
// read by those threads. The dumped counters are those of the frames that ran.
TEST(Rpsd_Workflow, theConsoleDumpsTheCountersWhileFramesRun) {
    RpsdEnv env(kCars);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.enable(1), 0);  // no rules: track blocks only, no snapshot holds a frame
    ASSERT_TRUE(waitUntil([&] { return env.received() >= 3; }));
    auto dumped = [&](const char* name) {
        uint32_t v = 0;
        for (const std::string& l : env.log.lines()) {
            const size_t at = l.find(std::string(name) + "=");
            if (l.find("rpsd Dump:") != std::string::npos && at != std::string::npos)
                v = static_cast<uint32_t>(
                    std::strtoul(l.c_str() + at + std::strlen(name) + 1, nullptr, 10));
        }
        return v;
    };
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(env.debugLine("rpsd", i % 2 == 0 ? "print cost" : "print proc"), 0);
        OSA_msleep(5);
    }
    EXPECT_EQ(env.log.count("rpsd Dump: recvTotalCnt="), 20);
    EXPECT_GE(dumped("recvTotalCnt"), 3u);
    EXPECT_GE(dumped("processInCnt"), 3u);
    EXPECT_LE(dumped("processInCnt"), dumped("recvTotalCnt"));
    EXPECT_GE(dumped("getResultCnt"), 1u);
    // the flags reached the result and data threads
    EXPECT_TRUE(waitUntil([&] { return env.log.count("alert_nr:") > 0; }));
    EXPECT_TRUE(waitUntil([&] { return env.log.count("ProcessImageMulti [seq:") > 0; }));
    EXPECT_EQ(env.debugLine("rpsd", "print off"), 0);
    EXPECT_EQ(env.log.count("set print off. debugState:0x0"), 1);
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// Rules over the same two spaces (one car each, so a sum of 2 once both are stable), one per
// threshold kind and value: only the rules whose condition holds in the status-change frame write a
// threshold block.
TEST(Rpsd_Workflow, thresholdKindsAtTheStableMoment) {
    struct Case {
        uint16_t kind, value;
        bool reported;
    };
    const Case kCases[] = {
        {0, 2, true}, {0, 3, false}, {1, 2, true},  {1, 1, false}, {2, 2, false},
        {2, 1, true}, {3, 2, true},  {3, 1, false}, {4, 2, false},
    };
    std::vector<Rule> rules;
    std::set<uint32_t> expected;
    for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        const Case& c = kCases[i];
        const uint16_t id = static_cast<uint16_t>(i + 1);
        rules.push_back({id,
                         10,
                         {{7, box(50, 50, 300, 300), 2}, {8, box(400, 400, 700, 700), 1}},
                         0,
                         0,
                         1,
                         c.kind,
                         c.value});
        if (c.reported) expected.insert(id + 200u);
    }
    RpsdEnv env(kCars);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), iscePayload(50)), 0);
    ASSERT_EQ(env.send(kTagIsetS, table(rules)), 0);
    ASSERT_EQ(env.enable(1), 0);
    RpsdBlock st;
    auto stable = [&](const Block& b) {
        if (st.status > 0) return true;
        RpsdBlock r;
        if (!readRpsd(b.bytes, r) || r.status == 0) return false;
        st = r;
        return true;
    };
    env.collect(30000, -1, stable);
    ASSERT_EQ(st.status, static_cast<uint32_t>(rules.size()));
    std::set<uint32_t> got;
    for (const auto& s : st.thresholdSpaces) {
        got.insert(s[0]);
        EXPECT_EQ(s[2], 1u) << "rule " << s[0];  // each space's stable count
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(st.thresholds, static_cast<uint32_t>(expected.size()));
    SI_SPCP_BODY sp{{st.seq, 0}};
    env.an.post(SI_TAG_SPCP, &sp, sizeof sp);
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// A table that comes with its threshold already due (sum 0 == 0 before any count is stable) gives a
// result with a threshold block and no status block, and that result asks for a snapshot too.
TEST(Rpsd_Workflow, aThresholdAloneAsksForTheSnapshot) {
    Rule due{1, 0, {{7, box(50, 50, 300, 300), 2}}, 0, 0, 1, 3, 0};  // stable only after 11 s
    due.thrPending = 1;
    RpsdEnv env(kCars);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), iscePayload(50)), 0);
    ASSERT_EQ(env.send(kTagIsetS, table({due})), 0);
    ASSERT_EQ(env.enable(1), 0);
    RpsdBlock alone;
    auto found = [&](const Block& b) {
        if (alone.thresholds > 0) return true;
        RpsdBlock r;
        if (!readRpsd(b.bytes, r) || r.thresholds == 0) return false;
        alone = r;
        return true;
    };
    env.collect(30000, -1, found);
    ASSERT_EQ(alone.thresholds, 1u);
    EXPECT_EQ(alone.status, 0u);
    EXPECT_EQ(alone.thresholdSpaces[0][0], 201u);
    EXPECT_TRUE(waitUntil(
        [&] { return env.log.count("Send Snap, frmSeq:" + std::to_string(alone.seq)) > 0; }));
    giveBackAndDestroy(env, env.an.blocks());
}

// An item's first 150 vehicles are looked at and the rest are not; a frame without a vehicle or
// an event sends nothing (its result slot goes back to the free ones), so the first block that
// comes is that of the first frame with vehicles.
TEST(Rpsd_Workflow, theFirst150VehiclesAndNothingForAnEmptyFrame) {
    RpsdEnv env(R"({"byIndex": [{"from": 0, "to": 9, "cars": []},
                                {"from": 10, "to": 1000000, "many": 160}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), iscePayload(50)), 0);
    ASSERT_EQ(env.send(kTagIsetS, table({{1, 10, {{7, box(50, 50, 300, 300), 2}}}})), 0);
    const size_t since = env.an.received();
    ASSERT_EQ(env.enable(1), 0);
    const std::vector<Block> blocks = env.collect(
        30000, -1, [](const Block&) { return true; }, 0, &since);
    ASSERT_FALSE(blocks.empty());
    RpsdBlock first;
    ASSERT_TRUE(readRpsd(blocks.front().bytes, first));
    EXPECT_EQ(first.status + first.thresholds + first.polls, 0u);
    ASSERT_EQ(first.tracks, RPSD_CARS_MAX);
    EXPECT_EQ(first.items.front()[0], 5000u);
    EXPECT_EQ(first.items.back()[0], 5000u + RPSD_CARS_MAX - 1);
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// A vehicle the plug-in stops reporting stays listed, and counted in its space, for half the frame
// rate's frames (12 at 25 frames a second): it leaves the list in the 12th frame without it. A car
// seen every 12th frame is therefore always listed and its space's count becomes stable; one seen
// every 13th frame drops out for one frame each time, so the count never stays for the 26 frames
// that make it stable. A second car outside every space makes each frame send its block.
TEST(Rpsd_Workflow, anUnseenVehicleLeavesTheListAfterHalfTheFrameRate) {
    const char* kSeen = R"({"id": 11, "rect": [100, 100, 200, 200], "conf": 80, "state": 6})";
    const char* kAside = R"({"id": 12, "rect": [500, 500, 600, 600], "conf": 80, "state": 6})";
    for (const int period : {12, 13}) {
        std::string cfg = R"({"byIndex": [)";
        for (int i = 0; i < 2000; i += period)
            cfg += std::string(i ? ", " : "") + "{\"from\": " + std::to_string(i) +
                   ", \"to\": " + std::to_string(i) + ", \"cars\": [" + kSeen + ", " + kAside +
                   "]}, {\"from\": " + std::to_string(i + 1) +
                   ", \"to\": " + std::to_string(i + period - 1) + ", \"cars\": [" + kAside + "]}";
        cfg += "]}";
        RpsdEnv env(cfg);
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), iscePayload(50)), 0);
        ASSERT_EQ(env.send(kTagIsetS, table({{1, 10, {{7, box(50, 50, 300, 300), 2}}}})), 0);
        const size_t since = env.an.received();
        ASSERT_EQ(env.enable(1), 0);
        RpsdBlock st;
        size_t frames = 0;
        auto done = [&](const Block& b) {
            RpsdBlock r;
            if (readRpsd(b.bytes, r) && r.status > 0 && st.status == 0) st = r;
            return st.status > 0 || ++frames >= 100;
        };
        const std::vector<Block> blocks = env.collect(30000, -1, done, 0, &since);
        if (period == 12) {
            ASSERT_EQ(st.status, 1u) << "period " << period;
            ASSERT_EQ(st.statusSpaces.size(), 1u);
            EXPECT_EQ(st.statusSpaces[0], (std::array<uint32_t, 4>{1, 7, 1, 0}));
        } else {
            EXPECT_EQ(st.status, 0u) << "period " << period << ": the count never became stable";
            EXPECT_GE(frames, 100u);
        }
        giveBackAndDestroy(env, blocks);
    }
}

// Frames without any vehicle still send the results that carry a poll block, and such a result
// asks for no snapshot.
TEST(Rpsd_Workflow, aPollAloneIsSentWithoutASnapshot) {
    RpsdEnv env(R"({"byIndex": [{"from": 0, "to": 1000000, "cars": []}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), iscePayload(50)), 0);
    ASSERT_EQ(env.send(kTagIsetS, table({{1, 10, {{7, box(50, 50, 300, 300), 2}}, 1, 1}})), 0);
    const size_t since = env.an.received();
    ASSERT_EQ(env.enable(1), 0);
    RpsdBlock poll;
    auto found = [&](const Block& b) {
        if (poll.polls > 0) return true;
        RpsdBlock r;
        if (readRpsd(b.bytes, r) && r.polls > 0) poll = r;
        return poll.polls > 0;
    };
    env.collect(30000, -1, found, 0, &since);
    ASSERT_EQ(poll.polls, 1u);
    EXPECT_EQ(poll.tracks + poll.status + poll.thresholds, 0u);
    ASSERT_EQ(poll.pollSpaces.size(), 1u);
    EXPECT_EQ(poll.pollSpaces[0][0], 101u);
    EXPECT_EQ(env.log.count("Send Snap"), 0);
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// With a show flag set, a trusted vehicle's track item carries its extension: item length 44 in
// 52 bytes, the mark 4224 at 36 and the confidence at 50. A frame of one track item and no event
// is sent; the item's box is the centre and the half sides of a rectangle wider than it is tall.
TEST(Rpsd_Workflow, aShowFlagExtendsTheTrackItems) {
    RpsdEnv env(R"({"byIndex": [{"from": 0, "to": 1000000, "cars": [
        {"id": 21, "rect": [100, 120, 560, 200], "conf": 80, "state": 6}]}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), iscePayload(80)), 0);
    ASSERT_EQ(env.send(kTagIsetS, table({{1, 10, {{7, box(250, 50, 400, 300), 2}}}})), 0);
    ASSERT_EQ(env.debugLine("rpsd", "show track"), 0);
    const size_t since = env.an.received();
    ASSERT_EQ(env.enable(1), 0);
    const std::vector<Block> blocks = env.collect(
        30000, -1, [](const Block&) { return true; }, 0, &since);
    ASSERT_FALSE(blocks.empty());
    FmmView v = readFmm(blocks.front().bytes);
    const Section *s1 = v.find(1), *s2 = v.find(2), *s3 = v.find(3);
    ASSERT_TRUE(v.ok && s1 != nullptr && s2 != nullptr && s3 != nullptr &&
                s1->len == RPSD_SEC1_BYTES);
    EXPECT_EQ(u32(s1->data + 16) + u32(s2->data + 12) + u32(s3->data + 12), 0u) << "no event";
    const uint8_t* tr = s1->data + RPSD_TRACK_AT;
    ASSERT_EQ(u32(s1->data + 20), 1u);
    EXPECT_EQ(u32(s1->data + 4), 32u + 52);
    EXPECT_EQ(tr[0], RPSD_TRACK_KIND);
    EXPECT_EQ(u16(tr + 2), 32u + 52);
    EXPECT_EQ(tr[4], 1u);
    const uint8_t* it = tr + 32;
    EXPECT_EQ(u32(it + 12), 21u);
    EXPECT_EQ(it[16], 6u) << "its centre (not its left side) lies in the type-2 space";
    EXPECT_EQ(u16(it + 10), 44u);
    EXPECT_EQ(u16(it + 36), 4224u);
    EXPECT_EQ(it[50], 80u);
    const uint16_t box8[4] = {330 * 8, 160 * 8, 230 * 8, 40 * 8};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(u16(it + 28 + 2 * k), box8[k]) << k;
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// A plug-in that refuses a set-up command fails the creation with that step's line, and the
// handle and the library's set-up are undone.
TEST(Rpsd_Workflow, aRefusedSetUpCommandFailsTheCreation) {
    const struct {
        const char* step;
        const char* line;
    } kSteps[] = {
        {"UpdateAlgorithmInfo/0x2000", "[RPSD][chId:0] UpdateAlgorithmInfo] fail, ret:-7"},
        {"SetEnable", "[RPSD][chId:0] SetEnable fail, ret:-7"},
    };
    for (const auto& c : kSteps) {
        SCOPED_TRACE(c.step);
        RpsdEnv env(std::string(R"({"fail": {")") + c.step + R"(": -7}})");
        EXPECT_NE(env.create(), 0);
        EXPECT_EQ(env.log.count(c.line), 1);
        const std::vector<uint64_t> s = RpsdEnv::rstats();
        EXPECT_EQ(s[5], env.base[5]) << "live handles";
        EXPECT_EQ(s[6], env.base[6]) << "set-ups not undone";
    }
}

// After "ISCN" the region and size filters go out with the next frame; a plug-in that refuses
// either fails that frame, and every later one tries again: no frame is analysed under filters
// the plug-in never took.
TEST(Rpsd_Workflow, aRefusedFilterFailsTheFrame) {
    for (const char* step : {"UpdateAlgorithmInfo/0x2002", "UpdateAlgorithmInfo/0x2001"}) {
        SCOPED_TRACE(step);
        RpsdEnv env(std::string(R"({"fail": {")") + step + R"(": -7}})");
        ASSERT_EQ(env.create(), 0);
        env.send(IVF_TAG('I', 'S', 'C', 'N'), std::vector<uint8_t>(2508, 0));  // -7 for 0x2001
        ASSERT_EQ(env.enable(1), 0);
        ASSERT_TRUE(waitUntil([&] {
            return env.log.count("[UpdateAlgorithmInfo]:fail![-7]") >= 3;
        })) << "each frame tries the filters again";
        EXPECT_EQ(RpsdEnv::rstats()[0], env.base[0]) << "no frame reached the plug-in";
        EXPECT_EQ(env.destroy(), 0);
    }
}

// "ISCN" sends its size filter {2, minimum width, maximum width, minimum height, maximum height}
// at once, and both filters go out again with the next frame only: later frames of the same size
// send nothing.
TEST(Rpsd_Workflow, theSceneFiltersGoOutWithTheNextFrameOnly) {
    RpsdEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.enable(1), 0);
    // The first frames settle the picture size.
    ASSERT_TRUE(waitUntil([&] { return RpsdEnv::rstats()[0] >= env.base[0] + 2; }));
    std::vector<uint8_t> iscn(sizeof(RpsdModuleBody), 0);
    put32(iscn.data() + 1248, 11), put32(iscn.data() + 1252, 22);
    put32(iscn.data() + 1256, 33), put32(iscn.data() + 1260, 44);
    const std::vector<uint32_t> before = RpsdEnv::filters();
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'N'), iscn), 0);
    const std::vector<uint32_t> sent = RpsdEnv::filters();
    EXPECT_EQ((std::vector<uint32_t>{2, 11, 33, 22, 44}),
              std::vector<uint32_t>(sent.begin(), sent.begin() + 5));
    const uint64_t at = RpsdEnv::rstats()[0];
    ASSERT_TRUE(waitUntil([&] { return RpsdEnv::rstats()[0] >= at + 5; }));
    const std::vector<uint32_t> after = RpsdEnv::filters();
    EXPECT_EQ(after[5] - before[5], 2u) << "at the command and with the next frame";
    EXPECT_EQ(after[6] - before[6], 1u) << "with the next frame";
    EXPECT_EQ(env.destroy(), 0);
}

// Every frame slot comes back with its frame: once the feed pauses and the plug-in has given all
// its frames back, the free-slot queue holds all ten again.
TEST(Rpsd_Workflow, everyFrameSlotComesBackWithItsFrame) {
    RpsdEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(waitUntil([&] { return RpsdEnv::rstats()[0] >= env.base[0] + 12; }));
    ASSERT_EQ(env.enable(0), 0);
    EXPECT_TRUE(waitUntil([&] {
        EXPECT_EQ(env.debugLine("rpsd", "print off"), 0);
        return env.log.count("hQueBuffer=10.") > 0;
    }));
    EXPECT_EQ(env.destroy(), 0);
}

// "SFMT" sizes the pictures the plug-in is given.
TEST(Rpsd_Workflow, theFormatCommandSizesThePicturesOfThePlugIn) {
    RpsdEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    std::vector<uint8_t> fmt(sizeof(RpsdFormatBody), 0);
    put32(fmt.data(), 160), put32(fmt.data() + 4, 120);
    ASSERT_EQ(env.send(IVF_TAG('S', 'F', 'M', 'T'), fmt), 0);
    auto last = RpsdEnv::pluginFn<int (*)(void*, int)>("KVALG_lastImage");
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(env.enable(1), 0);
    zvivs_pic_v2_t img{};
    EXPECT_TRUE(waitUntil([&] {
        return last(&img, static_cast<int>(sizeof img)) > 0 && img.width == 160u &&
               img.height == 120u;
    })) << img.width
        << "x" << img.height;
    EXPECT_EQ(env.destroy(), 0);
}

TEST(Rpsd_Workflow, refusedTablesAndCommands) {
    RpsdEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    std::vector<Rule> many(RPSD_RULES_MAX + 1, Rule{1, 5, {{1, box(0, 0, 10, 10)}}});
    Rule bigSpace{1, 5, {}};
    for (uint32_t j = 0; j < RPSD_SPACES_MAX; ++j)
        bigSpace.spaces.push_back({j, box(0, 0, 10, 10)});
    std::vector<uint8_t> spaces51 = table({bigSpace});
    put16(spaces51.data() + 8 + 6, RPSD_SPACES_MAX + 1);
    std::vector<uint8_t> points31 = table({{1, 5, {{1, box(0, 0, 10, 10)}}}});
    put32(points31.data() + 8 + RPSD_SPACES_AT + 4, RPSD_POINTS_MAX + 1);
    struct Case {
        const char* name;
        uint32_t tag;
        std::vector<uint8_t> body;
        int rc;
    };
    const Case kCases[] = {
        {"41 rules", kTagIsetS, table(many), -1},
        {"51 spaces", kTagIsetS, spaces51, -1},
        {"31 points", kTagIsetS, points31, -1},
        {"short table", kTagIsetS, std::vector<uint8_t>(8 + RPSD_RULE_BYTES - 1, 1), -1},
        {"40 rules", kTagIsetS,
         table(std::vector<Rule>(RPSD_RULES_MAX, Rule{1, 5, {{1, box(0, 0, 10, 10)}}})), 0},
        {"short ISCN", IVF_TAG('I', 'S', 'C', 'N'), std::vector<uint8_t>(100, 0), -1},
        {"ISCN", IVF_TAG('I', 'S', 'C', 'N'), std::vector<uint8_t>(2508, 0), 0},
        {"ICLS", IVF_TAG('I', 'C', 'L', 'S'), std::vector<uint8_t>(4, 0), 0},
        {"unknown", IVF_TAG('G', 'N', 'R', 'L'), words({"print", "all"}), -1},
    };
    for (const Case& c : kCases) EXPECT_EQ(env.send(c.tag, c.body), c.rc) << c.name;
    EXPECT_EQ(env.log.count("Unsupport cmd type(GNRL) for rpsd !"), 1);
    EXPECT_EQ(env.debugLine("rpsd", "print all"), 0);
    EXPECT_EQ(env.log.count("debugState:0xffff"), 1);
    EXPECT_EQ(env.log.count("rpsd Dump: recvTotalCnt="), 1);
    // Each word sets its own flag.
    const struct {
        const char* word;
        const char* state;
    } kPrint[] = {
        {"proc", "0x1"}, {"cost", "0x2"}, {"result", "0x4"}, {"list", "0x8"}, {"attr", "0x10"}};
    for (const auto& p : kPrint) {
        ASSERT_EQ(env.debugLine("rpsd", "print off"), 0);
        ASSERT_EQ(env.debugLine("rpsd", std::string("print ") + p.word), 0);
        EXPECT_EQ(env.log.count(std::string("set print ") + p.word + ". debugState:" + p.state), 1)
            << p.word;
    }
    // "alg" hands the plug-in's Debug the words after it, ten at most.
    ASSERT_EQ(env.debugLine("rpsd", "alg help"), 0);
    EXPECT_EQ(RpsdEnv::filters()[7], 1u);
    ASSERT_EQ(env.debugLine("rpsd", "alg a b c d e f g h i"), 0);
    EXPECT_EQ(RpsdEnv::filters()[7], 9u);
    ASSERT_EQ(env.debugLine("rpsd", "alg a b c d e f g h i j k l"), 0);
    EXPECT_EQ(RpsdEnv::filters()[7], 10u);
    // "algParam" goes to the plug-in's parameter console, not to its Debug.
    ASSERT_EQ(env.debugLine("rpsd", "algParam DebugApp"), 0);
    EXPECT_EQ(RpsdEnv::filters()[7], 10u);
    EXPECT_EQ(env.destroy(), 0);
}

// A refused feed control is only logged.
TEST(Rpsd_Workflow, theEnableDrivesTheFeed) {
    RpsdEnv env("{}");
    expectEnableControlsTheFeed(WKFL_rpsdRow(), kRpsd.scene, {0, 0, SI_CTRL_START, true, 0, [] {
                                                                  return RpsdEnv::rstats()[0];
                                                              }});
    EXPECT_EQ(env.log.count("rpsd service enable = 65536"), 1);
    EXPECT_EQ(env.log.count("IVEN success enable:65536"), 1);
    EXPECT_EQ(env.log.count("rpsd_ctrlVideoData fail"), 2);
}

}  // namespace
}  // namespace wkfltest
