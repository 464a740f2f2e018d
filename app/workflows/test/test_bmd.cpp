// The body and vehicle detection workflow through "ICRT"/"IDLT" and its service node, with the
// stand-in "libzvivs_sdk_bmd_debug.so": snapshot decisions on a snap line, relative-object
// pairing with its expiry, plate and vehicle merging, face de-duplication, frames with nothing to
// report, the record and linked-section limits; blocks read by their layout.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/workflows/test/SceneTestEnv.h"
#include "app/workflows/test/WkflTestSupport.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_bmd_ctx.h"
#include "platform/osa/osa.h"
#include "platform/sdk/zvop_scene.h"

namespace wkfltest {
namespace {

constexpr uint32_t kTagIven = IVF_TAG('I', 'V', 'E', 'N');
constexpr uint32_t kTagIset = IVF_TAG('I', 'S', 'E', 'T');
constexpr uint32_t kTagIsce = IVF_TAG('I', 'S', 'C', 'E');
constexpr uint32_t kScene = 29;

std::string bmdPd(const std::string& extra = "") {
    return R"({"algCfg": [{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneObjectDetect", )" +
           (extra.empty() ? std::string() : extra + ", ") +
           R"("dlopenAlgLibEn": 1, "algLibPath": "./alg/libzvivs_sdk_bmd_debug.so", "cfgFilePath": "./alg/bmd/cfg.json",
        "attrRstNumPerFrame": 16, "linkedEventEn": 1}]}]})";
}

const char* kBmdSvc =
    R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": "videoAnalyseSceneObjectDetect", "service": "Bmd",
    "cost": [1], "vigrp": "v"}]}], "videoCfg": [{"tag": "v", "video": {"mode": "polling", "fps": 25,
    "dataFormat": [{"id": 0, "imgWidth": 320, "imgHeight": 180, "imgFormat": "NV21"}]}}]})";

struct BmdRule {
    uint32_t type;  // 151 human, 152 vehicle, 153 non-motor
    uint32_t id;
    uint8_t snapMode = 0, dir = 0, faceFeat = 0, nonFaceFeat = 0, vehWithPlate = 0,
            invalidPlate = 0, snapThr = 50;
    int16_t line[4] = {0, 0, 1023, 1023};
};

std::vector<uint8_t> bmdRules(const std::vector<BmdRule>& rules) {
    std::vector<uint8_t> b(4 + 4 * 2680, 0);
    uint32_t n = static_cast<uint32_t>(rules.size());
    std::memcpy(b.data(), &n, 4);
    for (size_t i = 0; i < rules.size(); ++i) {
        uint8_t* r = b.data() + 4 + 2680 * i;
        const BmdRule& s = rules[i];
        uint32_t words[8] = {1, s.id, s.type, 0, 0, 0, 1023, 1023};
        std::memcpy(r, words, sizeof words);
        r[33] = s.snapThr, r[34] = s.snapMode, r[35] = s.dir;
        std::memcpy(r + 36, s.line, 8);
        r[55] = s.nonFaceFeat, r[56] = s.faceFeat;
        r[2676] = s.vehWithPlate, r[2677] = s.invalidPlate;
    }
    return b;
}

class BmdEnv {
public:
    BmdEnv(const std::string& pluginCfg, const std::string& pdExtra = "",
           const std::string& scene = wkfltest::kScene, const std::string& svc = kBmdSvc)
        : core(bmdPd(pdExtra), svc, scene) {
        writeFile(core.root() + "/app/alg/bmd/cfg.json", pluginCfg);
    }
    int create() { return an.create(0, kScene, 0); }
    int enable(uint32_t on) { return an.execute(kTagIven, &on, 4); }
    int rules(const std::vector<BmdRule>& r) {
        auto b = bmdRules(r);
        return an.execute(kTagIset, b.data(), static_cast<uint32_t>(b.size()));
    }
    std::vector<uint64_t> stats() { return core.kitStats("libzvivs_sdk_bmd_debug.so"); }
    // Creates the workflow with the rules `r`, switches it on and waits for its first block.
    void startWith(const std::vector<BmdRule>& r) {
        ASSERT_EQ(create(), 0);
        ASSERT_EQ(rules(r), 0);
        ASSERT_EQ(enable(1), 0);
        ASSERT_TRUE(an.waitBlocks(1));
    }

    CoreFixture core;
    LogRecorder log;
    AnalyserNode an;
};

struct BmdRec {
    uint32_t type, id, relId, seq, relFlag;
    int16_t rect[4];
    int16_t ruleId;
    uint32_t plateColor;
    std::string plate;
    uint16_t attrBits = 0;     // bytes 112..113
    uint32_t seconds = 0;      // bytes 96..99
    std::string country = "";  // bytes 340..342
};

struct BmdBlock {
    bool ok = false;
    uint32_t numObj = 0, numDetect = 0, numFeat = 0, trackLen = 0, frmSeq = 0, secLen = 0;
    uint32_t timeMs = 0;
    std::vector<BmdRec> recs;
    std::vector<std::pair<uint32_t, uint32_t>> feats;  // id, length
    uint32_t events = 0, objects = 0;
};

// Section 0 of 7.109 for N records, sections 1 and 2 when present.
BmdBlock readBmd(const std::vector<uint8_t>& bytes, uint32_t N = 16) {
    BmdBlock r;
    FmmView v = readFmm(bytes);
    if (!v.ok || v.areaType != 18 || v.tableSize != 4) return r;
    const Section* s = v.find(0);
    if (s == nullptr || s->len < 368) return r;
    const uint8_t* h = s->data;
    r.secLen = s->len;
    r.trackLen = u32(h + 4), r.timeMs = u32(h + 32), r.frmSeq = u32(h + 40), r.numObj = u32(h + 44),
    r.numDetect = u32(h + 48), r.numFeat = u32(h + 52);
    if (u32(h) != 352 * r.numObj || u32(h + 12) != 8204 * r.numFeat || r.numObj > N) return r;
    uint32_t want = r.numFeat > 0 ? 16752 + 8204 * r.numFeat : 368 + 352 * N + r.trackLen;
    if (s->len != want) return r;
    for (uint32_t k = 0; k < r.numObj; ++k) {
        const uint8_t* o = h + 368 + 352 * k;
        BmdRec rec{u32(o),
                   u32(o + 4),
                   u32(o + 8),
                   u32(o + 12),
                   u32(o + 16),
                   {i16(o + 48), i16(o + 50), i16(o + 52), i16(o + 54)},
                   i16(o + 60),
                   u32(o + 268),
                   std::string(reinterpret_cast<const char*>(o + 276),
                               strnlen(reinterpret_cast<const char*>(o + 276), 16))};
        rec.attrBits = u16(o + 112);
        rec.seconds = u32(o + 96);
        rec.country.assign(reinterpret_cast<const char*>(o + 340),
                           strnlen(reinterpret_cast<const char*>(o + 340), 3));
        r.recs.push_back(rec);
    }
    if (r.trackLen > 0) {
        const uint8_t* t = h + 368 + 352 * N;
        if (t[0] != 103 || u16(t + 2) != r.trackLen || 368 + 352 * N + r.trackLen > 16752) return r;
        // Every element: an 8-byte object header, its description (whose length counts the
        // position too) and the position record {0x84, 16, 0, 1, 4 bytes, the four words}.
        uint32_t at = 32;
        for (uint32_t k = 0; k < t[4]; ++k) {
            if (at + 8 + 4 > r.trackLen) return r;
            const uint32_t len = u16(t + at + 8 + 2);
            const uint8_t* pos = t + at + 8 + len - 16;
            const uint8_t type = t[at + 8];  // vehicles and plates have the long description
            if (len != ((type == 2 || type == 5) ? 36u : 28u) || pos[0] != 0x84 || pos[1] != 16 ||
                pos[3] != 1)
                return r;
            at += 8 + len;
        }
        if (at != r.trackLen) return r;
    }
    for (uint32_t j = 0; j < r.numFeat; ++j) {
        const uint8_t* f = h + 16752 + 8204 * j;
        if (u32(f + 4) != 1) return r;
        r.feats.push_back({u32(f), u32(f + 8)});
    }
    if (const Section* e = v.find(1)) {
        r.events = u32(e->data);
        if (e->len != 4 + 16 * r.events) return r;
    }
    if (const Section* o = v.find(2)) {
        r.objects = u32(o->data);
        if (o->len != 4 + 40 * r.objects) return r;
    }
    r.ok = true;
    return r;
}

std::vector<BmdBlock> decoded(BmdEnv& env) {
    std::vector<BmdBlock> out;
    for (const Block& b : env.an.blocks()) out.push_back(readBmd(b.bytes));
    return out;
}

TEST(Bmd_Create, recordsBeyondTheFeatureOffsetAndFailingStepsAreRefused) {
    {
        BmdEnv env("{}", R"("attrRstNumPerFrame": 47)");
        EXPECT_EQ(env.create(), -1);
        EXPECT_GE(env.log.count("attrRstNumPerFrame 47 > 46 does not fit the result block"), 1);
    }
    for (const char* step : {"Init", "CreateHandle", "RegInputSPCallBack",
                             "UpdateAlgorithmInfo/0x2000", "SetEnable"}) {
        BmdEnv env(std::string(R"({"fail": {")") + step + R"(": -4}})");
        EXPECT_EQ(env.create(), -1) << step;
        auto s = env.stats();
        EXPECT_EQ(s[5], 0u) << step;  // no handle left
        EXPECT_EQ(s[6], 0u) << step;  // Init undone
    }
    BmdEnv env("{}", R"("attrRstNumPerFrame": 0)");
    ASSERT_EQ(env.create(), 0);
    EXPECT_GE(env.log.count("attrRstNumPerFrame:16"), 1);  // 0 becomes 16
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// A rule set decides the face snap threshold (the last human rule's, else the last non-motor
// rule's, each at three tenths, else 15) and the function-mask bits its features ask for, by
// the rule's own feature switches or by the extract bits of the module command before it.
struct RuleSetCase {
    const char* name;
    std::vector<BmdRule> rules;
    int snapThr;
    uint64_t maskBits;    // beyond the creation mask
    uint8_t extract = 0;  // "ISCN" extract bits: 0 human, 1 vehicle, 2 non-motor, 3 face
};

class Bmd_RuleSet : public ::testing::TestWithParam<RuleSetCase> {};

TEST_P(Bmd_RuleSet, setsTheFaceSnapThresholdAndTheFeatureBits) {
    const RuleSetCase& c = GetParam();
    BmdEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    if (c.extract != 0) {
        std::vector<uint8_t> iscn(2512, 0);
        iscn[2508] = c.extract;
        ASSERT_EQ(env.an.execute(IVF_TAG('I', 'S', 'C', 'N'), iscn.data(),
                                 static_cast<uint32_t>(iscn.size())),
                  0);
    }
    ASSERT_EQ(env.rules(c.rules), 0);
    EXPECT_GE(env.log.count("Bmd service snapThreshold: " + std::to_string(c.snapThr) + "\n"), 1);
    auto b = words({"print", "information"});
    ASSERT_EQ(
        env.an.execute(IVF_TAG('G', 'N', 'R', 'L'), b.data(), static_cast<uint32_t>(b.size())), 0);
    char mask[40];
    std::snprintf(mask, sizeof mask, "funcMask:%#llx ",
                  static_cast<unsigned long long>(0x2C2107FAFull | c.maskBits));
    EXPECT_GE(env.log.count(mask), 1) << mask;
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// The scene command: the de-duplication threshold in steps of 50 from 500, the angle cut to
// tens, and de-duplication asks the plug-in for face features (bit 56).
TEST(Bmd_Config, theSceneCommandSetsTheThresholdTheAngleAndTheFeatureBit) {
    BmdEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    std::vector<uint8_t> isce(92, 0);
    isce[64] = 1;
    const uint32_t thr = 3, angle = 37;
    std::memcpy(isce.data() + 72, &thr, 4);
    isce[76] = 1;
    std::memcpy(isce.data() + 80, &angle, 4);
    ASSERT_EQ(env.an.execute(kTagIsce, isce.data(), 92), 0);
    auto b = words({"print", "information"});
    ASSERT_EQ(
        env.an.execute(IVF_TAG('G', 'N', 'R', 'L'), b.data(), static_cast<uint32_t>(b.size())), 0);
    char want[80];
    std::snprintf(want, sizeof want, "funcMask:%#llx ",
                  static_cast<unsigned long long>(0x2C2107FAFull | (1ull << 56)));
    EXPECT_GE(env.log.count(want), 1) << want;
    EXPECT_GE(env.log.count("dedup:1 thr:650 angle:30\n"), 1);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

BmdRule rule(uint32_t type, uint8_t snapThr, uint8_t faceFeat = 0, uint8_t nonFaceFeat = 0) {
    BmdRule r{type, type};
    r.snapThr = snapThr, r.faceFeat = faceFeat, r.nonFaceFeat = nonFaceFeat;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Bmd_RuleSet,
    ::testing::Values(
        RuleSetCase{"human", {rule(151, 80)}, 24, 0},
        RuleSetCase{"lastHumanWins", {rule(151, 40), rule(153, 60), rule(151, 70)}, 21, 0},
        RuleSetCase{"nonMotor", {rule(152, 90), rule(153, 60)}, 18, 0},
        RuleSetCase{"vehicleOnly", {rule(152, 90)}, 15, 0},
        RuleSetCase{"faceFeature", {rule(152, 90, 1)}, 15, 1ull << 56},
        RuleSetCase{"humanFeature", {rule(151, 50, 0, 1)}, 15, 1ull << 55},
        RuleSetCase{"vehicleFeature", {rule(152, 50, 0, 1)}, 15, 1ull << 57},
        RuleSetCase{"nonMotorFeature", {rule(153, 50, 0, 1)}, 15, (1ull << 55) | (1ull << 58)},
        RuleSetCase{"humanExtract", {rule(151, 50)}, 15, 1ull << 55, 1},
        RuleSetCase{"vehicleExtract", {rule(152, 50)}, 15, 1ull << 57, 2},
        RuleSetCase{"nonMotorExtract", {rule(153, 50)}, 15, (1ull << 55) | (1ull << 58), 4},
        RuleSetCase{"faceExtract", {rule(152, 50)}, 15, 1ull << 56, 8},
        RuleSetCase{"extractOfAnotherType", {rule(151, 50)}, 15, 0, 2}),
    [](const ::testing::TestParamInfo<RuleSetCase>& i) { return std::string(i.param.name); });

struct LineCase {
    uint8_t dir;
    int vx;
    int taken;  // decisions 12 for the box
    int vy = 0, x = 20, y = 60;
};

class Bmd_SnapLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(Bmd_SnapLine, vehiclesAreTakenOnceWhenTheyCrossInTheirDirection) {
    const LineCase& c = GetParam();
    std::string scene =
        R"({"paced": false, "depth": 8, "channels": [{"source": "scene", "width": 320, "height": 180,
        "fps": 25, "noise": 2, "background": 60, "objects": [{"x": )" +
        std::to_string(c.x) + R"(, "y": )" + std::to_string(c.y) + R"(, "w": 40, "h": 40, "vx": )" +
        std::to_string(c.vx) + R"(, "vy": )" + std::to_string(c.vy) + R"(, "luma": 240}]}]})";
    BmdEnv env(R"({"boxType": 2})", "", scene);
    ASSERT_EQ(env.create(), 0);
    BmdRule veh{152, 3};
    veh.snapMode = 4, veh.dir = c.dir;
    veh.vehWithPlate =
        1;  // no records (vehicles without plates), so no frame is held for a snapshot
    ASSERT_EQ(env.rules({veh}), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto fn = reinterpret_cast<int (*)(uint32_t*, uint32_t*, uint64_t*, int)>(
        env.core.pluginSymbol("libzvivs_sdk_bmd_debug.so", "KVALG_bmdDecisions"));
    ASSERT_NE(fn, nullptr);
    std::vector<uint32_t> seqs(4096), ids(4096);
    std::vector<uint64_t> ds(4096);
    int n = 0;
    for (int i = 0; i < 500 && n < 38; ++i) {
        OSA_msleep(10);
        n = fn(seqs.data(), ids.data(), ds.data(), 4096);
    }
    ASSERT_GE(n, 38);
    int taken = 0;
    for (int i = 0; i < n; ++i) {
        if (seqs[i] > 38) continue;  // the box still moves right, before it bounces
        EXPECT_TRUE(ds[i] == 0 || ds[i] == 12) << ds[i];
        taken += ds[i] == 12;
    }
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// The line runs from the top left to the bottom right; the box moves right, or up across it
// (the line's normal in both axes).
INSTANTIATE_TEST_SUITE_P(Cases, Bmd_SnapLine,
                         ::testing::Values(LineCase{0, 6, 0}, LineCase{1, 6, 1}, LineCase{2, 6, 1},
                                           LineCase{2, 0, 0}, LineCase{0, 0, 0, -4, 140, 120},
                                           LineCase{1, 0, 1, -4, 140, 120}));

std::string script(const std::string& entries) {
    return R"({"boxType": 3, "script": [)" + entries + "]}";
}

TEST(Bmd_Pairing, faceAndBodyComeOutTogetherAndAWaitingFaceExpires) {
    BmdEnv env(script(
        R"({"seq": 5, "replace": 1, "objects": [{"id": 50, "type": 6, "relative": 1, "noTrack": 1, "rect": [100, 100, 150, 150]}]},
                         {"seq": 8, "replace": 1, "objects": [{"id": 50, "type": 1, "relative": 1, "noTrack": 1, "rect": [80, 90, 200, 400],
                           "flags": 32, "set": [[72, 1]]}]},
                         {"seq": 10, "replace": 1, "objects": [{"id": 60, "type": 6, "noTrack": 1, "relative": 1, "noTrack": 1}]})"));
    ASSERT_NO_FATAL_FAILURE(env.startWith({BmdRule{151, 1}, BmdRule{153, 2}}));
    std::vector<BmdBlock> blocks = decoded(env);
    const BmdBlock& b = blocks[0];
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.frmSeq, 8u);
    ASSERT_EQ(b.recs.size(), 2u);
    EXPECT_EQ(b.recs[0].type, 1u);  // the stored face first
    EXPECT_EQ(b.recs[0].id, 100050u);
    EXPECT_EQ(b.recs[0].relId, 50u);
    EXPECT_EQ(b.recs[0].seq, 5u);
    EXPECT_EQ(b.recs[1].type, 2u);
    EXPECT_EQ(b.recs[1].id, 50u);
    EXPECT_EQ(b.recs[1].relId, 100050u);
    EXPECT_EQ(b.recs[1].ruleId, 1);
    // The body's gender (plug-in value 1) goes to the face that had none.
    EXPECT_EQ((b.recs[1].attrBits >> 10) & 3, 2);
    EXPECT_EQ((b.recs[0].attrBits >> 10) & 3, 2);
    // The face of frame 10 waits in vain; after 4000 ms it is dropped and its frame goes back.
    waitUntil([&] { return env.log.count("delelet obj seq=10, id=60") > 0; });
    EXPECT_EQ(env.log.count("delelet obj seq=10, id=60"), 1);
    EXPECT_EQ(env.an.received(), 1u);
    ASSERT_EQ(env.enable(0), 0);
    for (int i = 0; i < 300; ++i) {
        auto s = env.stats();
        if (s[0] == s[1]) break;
        OSA_msleep(10);
    }
    OSA_msleep(100);
    ZVOP_SCENE_STATS st{};
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.delivered - st.released, 2u);  // frames 5 and 8, held for the reported pair
    SI_SPCP_BODY spcp{{5, 8}};
    ASSERT_EQ(env.an.post(SI_TAG_SPCP, &spcp, sizeof spcp), 0);
    for (int i = 0; i < 100 && st.delivered != st.released; ++i) {
        OSA_msleep(10);
        ZVOP_SCENE_stats(0, &st);
    }
    EXPECT_EQ(st.delivered, st.released);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// A face that waited for its body keeps its feature block; the pair comes out with both blocks,
// each under its record's output id.
TEST(Bmd_Pairing, aPairComesOutWithTheFeaturesOfBoth) {
    for (uint8_t faceFeat : {1, 0}) {
        BmdEnv env(script(
            R"({"seq": 5, "replace": 1, "objects": [{"id": 50, "type": 6, "relative": 1, "select": 1, "feature": {"len": 64, "fill": 3}}]},
                         {"seq": 8, "replace": 1, "objects": [{"id": 50, "type": 1, "relative": 1, "select": 1, "feature": {"len": 32, "fill": 4}}]})"));
        ASSERT_EQ(env.create(), 0);
        BmdRule human{151, 1};
        human.faceFeat = faceFeat;
        ASSERT_EQ(env.rules({human}), 0);
        ASSERT_EQ(env.enable(1), 0);
        ASSERT_TRUE(env.an.waitBlocks(1));
        const BmdBlock b = readBmd(env.an.blocks()[0].bytes);
        EXPECT_EQ(env.an.destroy(0, kScene), 0);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.frmSeq, 8u);
        ASSERT_EQ(b.recs.size(), 2u);
        EXPECT_EQ(b.recs[0].id, 100050u);  // the face
        EXPECT_EQ(b.recs[1].id, 50u);      // its body
        // Without the face feature switch of the human rule the pair has no features.
        const std::vector<std::pair<uint32_t, uint32_t>> want =
            faceFeat ? std::vector<std::pair<uint32_t, uint32_t>>{{100050u, 64u}, {50u, 32u}}
                     : std::vector<std::pair<uint32_t, uint32_t>>{};
        EXPECT_EQ(b.feats, want);
    }
}

TEST(Bmd_Pairing, plateAndVehicleMergeAndALonePlateIsAVehicle) {
    BmdEnv env(script(
        R"({"seq": 5, "replace": 1, "objects": [{"id": 70, "type": 2, "relative": 1, "noTrack": 1, "rect": [200, 200, 500, 400]}]},
                         {"seq": 6, "replace": 1, "objects": [{"id": 70, "type": 5, "relative": 1, "noTrack": 1, "rect": [300, 300, 360, 320],
                           "plate": {"text": "AB123", "rect": [300, 300, 360, 320], "carRect": [210, 190, 510, 410], "color": 2, "type": 17,
                                     "country": "CHN"}}]},
                         {"seq": 9, "replace": 1, "objects": [{"id": 80, "type": 5, "rect": [10, 10, 40, 20],
                           "plate": {"text": "CD456", "rect": [10, 10, 40, 20], "carRect": [0, 0, 100, 100], "color": 3}}]})"));
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.rules({BmdRule{152, 4}}), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(2));
    std::vector<BmdBlock> blocks = decoded(env);
    ASSERT_TRUE(blocks[0].ok && blocks[1].ok);
    ASSERT_EQ(blocks[0].recs.size(), 1u);
    const BmdRec& veh = blocks[0].recs[0];
    EXPECT_EQ(blocks[0].frmSeq, 6u);
    EXPECT_EQ(veh.type, 4u);
    EXPECT_EQ(veh.id, 70u);
    EXPECT_EQ(veh.relId, 0u);
    EXPECT_EQ(veh.relFlag, 0u);
    EXPECT_EQ(veh.seq, 6u);  // the plate's frame
    EXPECT_EQ(veh.plate, "AB123");
    EXPECT_EQ(veh.country, "CHN");  // the vehicle itself had none
    EXPECT_EQ(veh.plateColor, 0x00FFFFu);
    EXPECT_EQ(veh.rect[0], 210);  // the plate's car box
    EXPECT_EQ(veh.rect[3], 410);
    ASSERT_EQ(blocks[1].recs.size(), 1u);
    EXPECT_EQ(blocks[1].recs[0].type, 4u);
    EXPECT_EQ(blocks[1].recs[0].id, 100080u);
    EXPECT_EQ(blocks[1].recs[0].relId, 0u);
    EXPECT_EQ(blocks[1].recs[0].ruleId, 4);
    EXPECT_EQ(blocks[1].recs[0].plate, "CD456");
    EXPECT_EQ(blocks[1].recs[0].plateColor, 0xFFFFFFu);
    EXPECT_GT(blocks[1].trackLen, 0u);  // the lone plate is tracked: a long element
    // The waiting vehicle held no frame; the merged record holds the plate's, the lone plate its
    // own, until the snapshots give them back.
    ASSERT_EQ(env.enable(0), 0);
    for (int i = 0; i < 300; ++i) {
        auto s = env.stats();
        if (s[0] == s[1]) break;
        OSA_msleep(10);
    }
    OSA_msleep(100);
    ZVOP_SCENE_STATS st{};
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.delivered - st.released, 2u);
    SI_SPCP_BODY spcp{{6, 9}};
    ASSERT_EQ(env.an.post(SI_TAG_SPCP, &spcp, sizeof spcp), 0);
    for (int i = 0; i < 100 && st.delivered != st.released; ++i) {
        OSA_msleep(10);
        ZVOP_SCENE_stats(0, &st);
    }
    EXPECT_EQ(st.delivered, st.released);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// A plate that waited for its vehicle merges with it when the vehicle comes: one vehicle record
// with the plate's frame, car box and plate, whichever of the two came first.
// The vehicle rule's plate checks drop a merged vehicle: without a plate box when plates are
// required, with a plate box but no text when invalid plates are refused.
// A face on a non-motor vehicle (relative flag 2) pairs with it under the non-motor rule, the face
// stored first and the vehicle second.
TEST(Bmd_Pairing, aFaceAndItsNonMotorVehicleComeOutUnderTheNonMotorRule) {
    BmdEnv env(script(
        R"({"seq": 5, "replace": 1, "objects": [{"id": 50, "type": 6, "relative": 2, "noTrack": 1, "rect": [100, 100, 150, 150]}]},
           {"seq": 8, "replace": 1, "objects": [{"id": 50, "type": 17, "relative": 2, "noTrack": 1, "rect": [80, 90, 200, 400]}]})"));
    ASSERT_NO_FATAL_FAILURE(env.startWith({BmdRule{153, 2}}));
    std::vector<BmdBlock> blocks = decoded(env);
    const BmdBlock& b = blocks[0];
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.frmSeq, 8u);
    ASSERT_EQ(b.recs.size(), 2u);
    EXPECT_EQ(b.recs[0].type, 1u);  // the stored face first
    EXPECT_EQ(b.recs[0].relId, 50u);
    EXPECT_EQ(b.recs[1].type, 8u);
    EXPECT_EQ(b.recs[1].relId, 100050u);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// Only a face that belongs to a body takes the body's gender; one marked as riding a non-motor
// vehicle keeps its own even when a human of its id comes.
TEST(Bmd_Pairing, aFaceMarkedAsRidingKeepsItsOwnGender) {
    BmdEnv env(script(
        R"({"seq": 5, "replace": 1, "objects": [{"id": 50, "type": 6, "relative": 2, "noTrack": 1, "rect": [100, 100, 150, 150]}]},
           {"seq": 8, "replace": 1, "objects": [{"id": 50, "type": 1, "relative": 2, "noTrack": 1, "rect": [80, 90, 200, 400],
             "flags": 32, "set": [[72, 1]]}]})"));
    ASSERT_NO_FATAL_FAILURE(env.startWith({BmdRule{151, 1}, BmdRule{153, 2}}));
    std::vector<BmdBlock> blocks = decoded(env);
    const BmdBlock& b = blocks[0];
    ASSERT_TRUE(b.ok);
    ASSERT_EQ(b.recs.size(), 2u);
    EXPECT_EQ(b.recs[0].type, 1u);
    EXPECT_EQ(b.recs[1].type, 2u);
    EXPECT_EQ((b.recs[1].attrBits >> 10) & 3, 2);
    EXPECT_EQ((b.recs[0].attrBits >> 10) & 3, 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

TEST(Bmd_Pairing, aMergedVehicleFailingItsRulesPlateCheckIsDropped) {
    const std::string pair =
        R"({"seq": %A, "replace": 1, "objects": [{"id": %I, "type": 2, "relative": 1, "noTrack": 1, "rect": [200, 200, 500, 400]}]},
           {"seq": %B, "replace": 1, "objects": [{"id": %I, "type": 5, "relative": 1, "noTrack": 1, "rect": [300, 300, 360, 320],
             "plate": {"text": "%T", "rect": %R, "carRect": [210, 190, 510, 410], "color": 2, "type": 17}}]})";
    auto make = [&](int a, int id, const char* text, const char* rect) {
        std::string e = pair;
        auto put = [&e](const std::string& key, const std::string& v) {
            for (size_t at; (at = e.find(key)) != std::string::npos;) e.replace(at, key.size(), v);
        };
        put("%A", std::to_string(a));
        put("%B", std::to_string(a + 1));
        put("%I", std::to_string(id));
        put("%T", text);
        put("%R", rect);
        return e;
    };
    const struct {
        uint8_t vehWithPlate, invalidPlate;
        const char* text;
        const char* rect;
    } cases[] = {{0, 1, "", "[300, 300, 360, 320]"}, {1, 0, "AB1", "[300, 300, 300, 320]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.vehWithPlate} << int{c.invalidPlate});
        // The failing pair first, then a good one: the first block delivered holds the good one.
        BmdEnv env(script(make(5, 70, c.text, c.rect) + ", " +
                          make(8, 71, "AB123", "[300, 300, 360, 320]")));
        ASSERT_EQ(env.create(), 0);
        BmdRule veh{152, 4};
        veh.vehWithPlate = c.vehWithPlate, veh.invalidPlate = c.invalidPlate;
        ASSERT_EQ(env.rules({veh}), 0);
        ASSERT_EQ(env.enable(1), 0);
        ASSERT_TRUE(env.an.waitBlocks(1));
        std::vector<BmdBlock> blocks = decoded(env);
        ASSERT_TRUE(blocks[0].ok);
        ASSERT_EQ(blocks[0].recs.size(), 1u);
        EXPECT_EQ(blocks[0].frmSeq, 9u);
        EXPECT_EQ(blocks[0].recs[0].id, 71u);
        EXPECT_EQ(env.an.destroy(0, kScene), 0);
    }
}

TEST(Bmd_Pairing, aPlateThatCameFirstMergesIntoItsVehicle) {
    BmdEnv env(script(
        R"({"seq": 5, "replace": 1, "objects": [{"id": 70, "type": 5, "relative": 1, "noTrack": 1, "rect": [300, 300, 360, 320],
              "plate": {"text": "AB123", "rect": [300, 300, 360, 320], "carRect": [210, 190, 510, 410], "color": 4,
                        "country": "KOR"}}]},
           {"seq": 6, "replace": 1, "objects": [{"id": 70, "type": 2, "relative": 1, "noTrack": 1, "rect": [200, 200, 500, 400]}]})"));
    ASSERT_NO_FATAL_FAILURE(env.startWith({BmdRule{152, 4}}));
    const BmdBlock b = decoded(env)[0];
    // The merged record holds the plate's frame (the vehicle's frame it never held) until the
    // snapshot gives it back.
    ASSERT_EQ(env.enable(0), 0);
    for (int i = 0; i < 300; ++i) {
        auto s = env.stats();
        if (s[0] == s[1]) break;
        OSA_msleep(10);
    }
    OSA_msleep(100);
    ZVOP_SCENE_STATS st{};
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.delivered - st.released, 1u);
    SI_SPCP_BODY spcp{{5}};
    ASSERT_EQ(env.an.post(SI_TAG_SPCP, &spcp, sizeof spcp), 0);
    for (int i = 0; i < 100 && st.delivered != st.released; ++i) {
        OSA_msleep(10);
        ZVOP_SCENE_stats(0, &st);
    }
    EXPECT_EQ(st.delivered, st.released);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.frmSeq, 6u);
    ASSERT_EQ(b.recs.size(), 1u);
    const BmdRec& veh = b.recs[0];
    EXPECT_EQ(veh.type, 4u);
    EXPECT_EQ(veh.id, 70u);
    EXPECT_EQ(veh.relId, 0u);
    EXPECT_EQ(veh.relFlag, 0u);
    EXPECT_EQ(veh.seq, 5u);
    EXPECT_EQ(veh.ruleId, 4);
    EXPECT_EQ(veh.plate, "AB123");
    EXPECT_EQ(veh.country, "KOR");
    EXPECT_EQ(veh.plateColor, 0x00FF00u);
    const int16_t car[4] = {210, 190, 510, 410};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(veh.rect[k], car[k]) << k;
}

// A second record of the same type and id drops the waiting one with it: the body that comes
// after them finds no face and waits in its turn.
TEST(Bmd_Pairing, twoFacesOfOneIdDropEachOther) {
    // Two faces, and two humans (whose pair would have a rule to come out under).
    const struct { const char *twice, *partner; } cases[] = {{"6", "1"}, {"1", "6"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.twice);
        const std::string twice =
            std::string(R"({"id": 50, "type": )") + c.twice + R"(, "relative": 1, "noTrack": 1})";
        BmdEnv env(script(std::string(R"({"seq": 5, "replace": 1, "objects": [)") + twice +
                          R"(]}, {"seq": 6, "replace": 1, "objects": [)" + twice +
                          R"(]}, {"seq": 8, "replace": 1, "objects": [{"id": 50, "type": )" +
                          c.partner + R"(, "relative": 1, "noTrack": 1}]},
           {"seq": 10, "replace": 1, "objects": [{"id": 51, "type": 1, "noTrack": 1}]})"));
        ASSERT_NO_FATAL_FAILURE(env.startWith({BmdRule{151, 1}}));
        const BmdBlock b = decoded(env)[0];
        EXPECT_EQ(env.an.destroy(0, kScene), 0);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.frmSeq, 10u);
        ASSERT_EQ(b.recs.size(), 1u);
        EXPECT_EQ(b.recs[0].id, 51u);
    }
}

// The relative list holds 128 waiting records: a 129th is lost, so its partner finds nothing and
// waits itself, while the partner of a kept one comes out with it.
TEST(Bmd_Pairing, aRecordBeyondTheListsRoomIsLost) {
    std::string faces;
    for (int i = 1; i <= 129; ++i)
        faces += std::string(i > 1 ? "," : "") + R"({"id": )" + std::to_string(i) +
                 R"(, "type": 6, "relative": 1, "noTrack": 1})";
    BmdEnv env(script(R"({"seq": 5, "replace": 1, "objects": [)" + faces + R"(]},
           {"seq": 6, "replace": 1, "objects": [{"id": 129, "type": 1, "relative": 1, "noTrack": 1},
                                                 {"id": 128, "type": 1, "relative": 1, "noTrack": 1}]})"));
    ASSERT_NO_FATAL_FAILURE(env.startWith({BmdRule{151, 1}}));
    const BmdBlock b = decoded(env)[0];
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.frmSeq, 6u);
    ASSERT_EQ(b.recs.size(), 2u);
    EXPECT_EQ(b.recs[0].id, 100128u);
    EXPECT_EQ(b.recs[1].id, 128u);
    EXPECT_GE(env.log.count("pObjReInfo has no idle buffer!"), 1);
}

// A pair comes out only when both its records fit the frame's records: with room for two, a pair
// alone in its frame is kept; one after a lone record is dropped, the lone record kept.
TEST(Bmd_Pairing, aPairComesOutOnlyWhenBothRecordsFit) {
    BmdEnv env(
        script(
            R"({"seq": 5, "replace": 1, "objects": [{"id": 50, "type": 6, "relative": 1, "noTrack": 1},
                                                {"id": 53, "type": 6, "relative": 1, "noTrack": 1}]},
           {"seq": 6, "replace": 1, "objects": [{"id": 50, "type": 1, "relative": 1, "noTrack": 1}]},
           {"seq": 8, "replace": 1, "objects": [{"id": 52, "type": 1, "noTrack": 1},
                                                {"id": 53, "type": 1, "relative": 1, "noTrack": 1}]})"),
        R"("attrRstNumPerFrame": 2)");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.rules({BmdRule{151, 1}}), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(2));
    std::vector<Block> raw = env.an.blocks();
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
    const BmdBlock kept = readBmd(raw[0].bytes, 2), lone = readBmd(raw[1].bytes, 2);
    ASSERT_TRUE(kept.ok && lone.ok);
    EXPECT_EQ(kept.frmSeq, 6u);
    ASSERT_EQ(kept.recs.size(), 2u);
    EXPECT_EQ(kept.recs[0].id, 100050u);
    EXPECT_EQ(kept.recs[1].id, 50u);
    EXPECT_EQ(lone.frmSeq, 8u);
    ASSERT_EQ(lone.recs.size(), 1u);
    EXPECT_EQ(lone.recs[0].id, 52u);
    EXPECT_GE(env.log.count("result num is overflow!!!!"), 1);
}

// A frame with track elements hands its face boxes to the platform, each grown by a quarter of
// its size on every side in the 8192 space; the linked sections carry the human's event and its
// object with box and centre.
TEST(Bmd_Faces, faceBoxesGoToThePlatformAndTheHumanToTheLinkedSections) {
    BmdEnv env(script(
        R"({"seq": 5, "replace": 1, "objects": [{"id": 51, "type": 1, "rect": [100, 200, 300, 600]},
                                                {"id": 52, "type": 6, "rect": [120, 210, 180, 270]},
                                                {"id": 53, "type": 1, "rect": [500, 200, 600, 500], "skip": [1, 0]},
                                                {"id": 54, "type": 6, "state": 3, "rect": [700, 210, 760, 270]},
                                                {"id": 55, "type": 6, "state": 4, "rect": [800, 210, 860, 270]}]})"));
    ASSERT_NO_FATAL_FAILURE(env.startWith({BmdRule{151, 3}}));
    std::vector<Block> raw = env.an.blocks();
    ASSERT_FALSE(raw.empty());
    const BmdBlock b = readBmd(raw[0].bytes);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.frmSeq, 5u);
    // The skipped human's element counts, but it has no event; the lost and the gone face are
    // tracked, but give the platform no box.
    EXPECT_EQ(b.numDetect, 5u);
    FmmView v = readFmm(raw[0].bytes);
    const Section* ev = v.find(1);
    const Section* ob = v.find(2);
    ASSERT_TRUE(ev != nullptr && ob != nullptr);
    ASSERT_EQ(u32(ev->data), 1u);
    EXPECT_EQ(static_cast<int16_t>(u16(ev->data + 4)), 3) << "the human rule's id";
    EXPECT_EQ(u16(ev->data + 6), 151u);
    EXPECT_EQ(u32(ev->data + 8), 1u);
    EXPECT_EQ(u32(ev->data + 12), 51u);
    ASSERT_EQ(u32(ob->data), 1u);
    const uint8_t* o = ob->data + 4;
    // Event and object carry the same word of the plug-in's result record.
    EXPECT_EQ(u32(o), u32(ev->data + 16));
    EXPECT_EQ(u32(o + 4), 51u);
    EXPECT_EQ(u32(o + 8), 1u);
    EXPECT_EQ(o[36], 2) << "the object's state";
    const int32_t box[6] = {100, 200, 300, 600, 200, 400};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(static_cast<int32_t>(u32(o + 12 + 4 * i)), box[i]) << "word " << i;
    const std::string pushed = readFile(env.core.root() + "/scenario/out/inter_ai.jsonl");
    EXPECT_NE(pushed.find("\"objKind\":1,\"id\":52,\"rect\":[840,1560,1560,2280]"),
              std::string::npos)
        << pushed;
    EXPECT_EQ(pushed.find("objKind", pushed.find("objKind") + 1), std::string::npos) << pushed;
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

TEST(Bmd_Faces, aFaceLikeOneOfTheLastIsNotReportedAgain) {
    BmdEnv env(script(
        R"({"seq": 5, "replace": 1, "objects": [{"id": 11, "type": 6, "select": 1, "feature": {"len": 256, "fill": 7}}]},
                         {"seq": 8, "replace": 1, "objects": [{"id": 12, "type": 6, "select": 1, "feature": {"len": 256, "fill": 7}}]},
                         {"seq": 11, "replace": 1, "objects": [{"id": 13, "type": 6, "select": 1, "feature": {"len": 256, "fill": 1, "step": 3}}]})"));
    ASSERT_EQ(env.create(), 0);
    std::vector<uint8_t> isce(92, 0);
    isce[64] = 1;  // de-duplication on, threshold 0 x 50 + 500
    std::memcpy(isce.data() + 52, "CN\0\0", 4);
    ASSERT_EQ(env.an.execute(kTagIsce, isce.data(), 92), 0);
    BmdRule human{151, 1};
    human.faceFeat = 1;
    ASSERT_EQ(env.rules({human}), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(2));
    OSA_msleep(200);
    std::vector<BmdBlock> blocks = decoded(env);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].frmSeq, 5u);
    EXPECT_EQ(blocks[1].frmSeq, 11u);
    for (const BmdBlock& b : blocks) {
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.numDetect, 0u);  // a feature frame reports no track elements
        EXPECT_EQ(b.trackLen, 0u);
        ASSERT_EQ(b.recs.size(), 1u);
        ASSERT_EQ(b.feats.size(), 1u);
        EXPECT_EQ(b.feats[0].first, b.recs[0].id);
        EXPECT_EQ(b.feats[0].second, 256u);
    }
    EXPECT_EQ(blocks[0].recs[0].id, 100011u);
    EXPECT_EQ(blocks[1].recs[0].id, 100013u);
    EXPECT_GE(env.log.count("====> id:<12>, get the same obj"), 1);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// The face box is cut out by the snapshot strategy's cut-out mode; a body box is widened to one
// width to three heights in pixels (320 x 180 frames: heights grow around the centre).
struct CutCase {
    uint32_t mode;
    float rw, rh, rb;
    int16_t face[4];
};

class Bmd_CutOut : public ::testing::TestWithParam<CutCase> {};

TEST_P(Bmd_CutOut, facesAreCutOutAndBodiesWidened) {
    const CutCase& c = GetParam();
    BmdEnv env(script(
        R"({"seq": 5, "replace": 1, "objects": [{"id": 11, "type": 6, "noTrack": 1, "rect": [400, 400, 460, 460]},
                                                 {"id": 12, "type": 1, "noTrack": 1, "rect": [100, 100, 200, 400]}]})"));
    ASSERT_EQ(env.create(), 0);
    uint8_t sg[36] = {};
    const uint32_t words[3] = {0, 0, c.mode};
    std::memcpy(sg, words, sizeof words);
    std::memcpy(sg + 24, &c.rw, 4), std::memcpy(sg + 28, &c.rh, 4), std::memcpy(sg + 32, &c.rb, 4);
    ASSERT_EQ(env.an.execute(IVF_TAG('S', 'P', 'S', 'G'), sg, sizeof sg), 0);
    ASSERT_EQ(env.rules({BmdRule{151, 1}}), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(1));
    const BmdBlock b = decoded(env)[0];
    ASSERT_TRUE(b.ok);
    ASSERT_EQ(b.recs.size(), 2u);
    const BmdRec& face = b.recs[0].type == 1 ? b.recs[0] : b.recs[1];
    const BmdRec& body = b.recs[0].type == 1 ? b.recs[1] : b.recs[0];
    ASSERT_EQ(face.type, 1u);
    ASSERT_EQ(body.type, 2u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(face.rect[k], c.face[k]) << k;
    const int16_t wide[4] = {100, 0, 200, 516};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(body.rect[k], wide[k]) << k;
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Bmd_CutOut,
                         ::testing::Values(CutCase{0, 0, 0, 0, {400, 400, 460, 460}},
                                           CutCase{1, 0, 0, 0, {350, 370, 510, 610}},
                                           CutCase{2, 0, 0, 0, {346, 370, 514, 850}},
                                           CutCase{4, 2.0f, 1.5f, 2.0f, {370, 370, 490, 580}},
                                           // Mode 3: at least 133120 / 180 tall, as wide as the
                                           // frame's shape asks.
                                           CutCase{3, 0, 0, 0, {254, 61, 606, 800}}));

// The image record gives the plug-in the service's frame rate in frames per second.
TEST(Bmd_Frames, theImageRecordCarriesTheFrameRate) {
    BmdEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.rules({BmdRule{152, 1}}), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto rate = reinterpret_cast<int32_t (*)()>(
        env.core.pluginSymbol("libzvivs_sdk_bmd_debug.so", "KVALG_bmdImageRate"));
    ASSERT_NE(rate, nullptr);
    EXPECT_TRUE(waitUntil([&] { return rate() != -1; }));
    EXPECT_EQ(rate(), 25);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// Frames of either semi-planar format reach the plug-in.
TEST(Bmd_Frames, framesOfBothSemiPlanarFormatsReachThePlugin) {
    for (const char* format : {"NV21", "NV12"}) {
        SCOPED_TRACE(format);
        std::string svc = kBmdSvc;
        svc.replace(svc.find("NV21"), 4, format);
        BmdEnv env("{}", "", wkfltest::kScene, svc);
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.rules({BmdRule{152, 1}}), 0);
        ASSERT_EQ(env.enable(1), 0);
        EXPECT_TRUE(waitUntil([&] { return env.stats()[0] >= 3; }));
        EXPECT_EQ(env.an.destroy(0, kScene), 0);
    }
}

// A video group without a data format gets a result size of 0: the core then has no room for a
// block, so the service delivers none, and its frames still go back.
TEST(Bmd_Frames, aGroupWithoutFormatsDeliversNoBlockButGivesItsFramesBack) {
    std::string svc = kBmdSvc;
    const std::string one =
        R"([{"id": 0, "imgWidth": 320, "imgHeight": 180, "imgFormat": "NV21"}])";
    svc.replace(svc.find(one), one.size(), "[]");
    BmdEnv env("{}", "", wkfltest::kScene, svc);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.rules({BmdRule{152, 1}}), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(waitUntil([&] { return env.stats()[1] >= 20; })) << "frames analysed";
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
    const std::vector<uint64_t> s = env.stats();
    EXPECT_EQ(s[0], s[1]);
    EXPECT_EQ(env.an.received(), 0u);
    EXPECT_EQ(env.log.count("ASSERT"), 0) << "a block past the stated size";
    EXPECT_GE(env.log.count("ViGrp config error"), 1);
}

TEST(Bmd_Frames, framesWithNothingToReportAreNotDelivered) {
    BmdEnv env(R"({"boxType": 3})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.rules({BmdRule{151, 1}}), 0);
    ASSERT_EQ(env.enable(1), 0);
    waitUntil([&] { return env.stats()[4] >= 50; });
    EXPECT_GE(env.stats()[4], 50u);
    EXPECT_EQ(env.an.received(), 0u);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
    auto s = env.stats();
    EXPECT_EQ(s[0], s[1]);
}

// Each tracked object leaves one element in the track area, in object order: its kind's element
// type and id (faces and vehicles by their output id) and its box as centre and half sizes in
// the 8192 space; an element the plug-in marks as skipped leaves nothing, not even its header.
TEST(Bmd_Frames, trackElementsCarryEachObjectsKindIdAndBox) {
    BmdEnv env(script(R"({"seq": 5, "replace": 1, "objects": [
        {"id": 11, "type": 1, "rect": [100, 100, 140, 180]},
        {"id": 16, "type": 1, "rect": [0, 0, 10, 10], "skip": [0, 1]},
        {"id": 12, "type": 2, "state": 3, "rect": [200, 200, 300, 260]},
        {"id": 13, "type": 17, "rect": [400, 100, 440, 160]},
        {"id": 14, "type": 5, "rect": [500, 500, 540, 520], "plate": {"text": "AB1", "rect": [500, 500, 540, 520]}},
        {"id": 15, "type": 6, "rect": [600, 100, 640, 150]}]})"));
    ASSERT_NO_FATAL_FAILURE(env.startWith({BmdRule{151, 1}, BmdRule{152, 2}, BmdRule{153, 3}}));
    const std::vector<uint8_t> bytes = env.an.blocks()[0].bytes;
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
    const BmdBlock b = readBmd(bytes);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.numDetect, 6u);  // the skipped element still counts as tracked
    FmmView v = readFmm(bytes);
    const Section* sec = v.find(0);
    ASSERT_NE(sec, nullptr);
    const uint8_t* area = sec->data + 368 + 352 * 16;
    ASSERT_EQ(area[0], 103);
    EXPECT_EQ(u16(area + 2), b.trackLen);
    ASSERT_EQ(area[4], 5);
    const struct {
        uint8_t type;
        uint32_t id;
        int16_t box[4];
        bool boxed;
        uint8_t state;
    } want[] = {{1, 11, {120, 140, 20, 40}, false, 2},
                {2, 100012, {250, 230, 50, 30}, true, 3},
                {17, 13, {420, 130, 20, 30}, false, 2},
                {5, 14, {520, 510, 20, 10}, true, 2},
                {6, 100015, {620, 125, 20, 25}, false, 2}};
    const uint8_t* p = area + 32;
    for (const auto& w : want) {
        ASSERT_LT(static_cast<size_t>(p - area), b.trackLen);
        EXPECT_EQ(p[4], 1) << w.id;  // object header
        p += 8;
        EXPECT_EQ(p[0], w.type) << w.id;
        EXPECT_EQ(u16(p + 2), w.boxed ? 36 : 28) << w.id;
        EXPECT_EQ(u32(p + 4), w.id);
        EXPECT_EQ(w.boxed ? p[17] : p[8], w.state) << w.id;
        if (w.boxed) {
            for (int k = 0; k < 4; ++k) EXPECT_EQ(i16(p + 8 + 2 * k), w.box[k] * 8) << w.id;
        }
        p += w.boxed ? 20 : 12;
        EXPECT_EQ(p[0], 0x84) << w.id;
        EXPECT_EQ(p[1], 16) << w.id;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(i16(p + 8 + 2 * k), w.box[k] * 8) << w.id << " " << k;
        p += 16;
    }
    EXPECT_EQ(static_cast<size_t>(p - area), b.trackLen);
}

// Without linked events the block's section table has room for section 0 alone, and only it is
// written.
TEST(Bmd_Frames, withoutLinkedEventsTheBlockHoldsSectionZeroAlone) {
    BmdEnv env(script(R"({"seq": 5, "replace": 1, "objects": [
        {"id": 11, "type": 1, "rect": [100, 100, 140, 180]}]})"),
               R"("linkedEventEn": 0)");
    ASSERT_NO_FATAL_FAILURE(env.startWith({BmdRule{151, 1}}));
    const std::vector<uint8_t> bytes = env.an.blocks()[0].bytes;
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
    const FmmView v = readFmm(bytes);
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.areaType, 18);
    EXPECT_EQ(v.tableSize, 1u);
    ASSERT_EQ(v.sections.size(), 1u);
    const Section* s = v.find(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(u32(s->data + 48), 1u);  // the human's track element
    EXPECT_GT(u32(s->data + 4), 0u);
    EXPECT_EQ(s->len, 368 + 352 * 16 + u32(s->data + 4));
}

TEST(Bmd_Frames, recordsAndLinkedSectionsStopAtTheirLimits) {
    std::string objs;
    for (int i = 1; i <= 150; ++i) {
        if (i > 1) objs += ",";
        int x = (i % 15) * 60, y = (i / 15) * 90;
        objs += R"({"id": )" + std::to_string(i) + R"(, "type": 1, "rect": [)" + std::to_string(x) +
                "," + std::to_string(y) + "," + std::to_string(x + 40) + "," +
                std::to_string(y + 80) + "]}";
    }
    BmdEnv env(script(R"({"seq": 5, "replace": 1, "objects": [)" + objs + "]}"));
    ASSERT_NO_FATAL_FAILURE(env.startWith({BmdRule{151, 1}}));
    BmdBlock b = readBmd(env.an.blocks()[0].bytes);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.numObj, 16u);
    EXPECT_EQ(b.numDetect, 150u);
    EXPECT_EQ(b.events, 100u);
    EXPECT_EQ(b.objects, 100u);
    EXPECT_GE(env.log.count("result num is overflow!!!!"), 1);
    EXPECT_GE(env.log.count("event index:100 >= 100"), 1);
    EXPECT_GE(env.log.count("obj index:100 >= 100"), 1);
    EXPECT_EQ(env.an.bufSize(), 16u * 8204 + 27960 + 128 + 40);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// With 46 records a frame's track area has 192 bytes: its header, two humans and two vehicles
// fill it to the last byte, and a fifth element no longer fits.
TEST(Bmd_Frames, theTrackAreaIsFilledToItsLastByte) {
    BmdEnv env(script(R"({"seq": 5, "replace": 1, "objects": [
        {"id": 1, "type": 1, "rect": [100, 100, 140, 180]},
        {"id": 2, "type": 1, "rect": [200, 100, 240, 180]},
        {"id": 3, "type": 2, "rect": [300, 300, 400, 360]},
        {"id": 4, "type": 2, "rect": [500, 300, 600, 360]},
        {"id": 5, "type": 1, "rect": [700, 100, 740, 180]}]})"),
               R"("attrRstNumPerFrame": 46)");
    ASSERT_NO_FATAL_FAILURE(env.startWith({BmdRule{151, 1}, BmdRule{152, 2}}));
    BmdBlock b = readBmd(env.an.blocks()[0].bytes, 46);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.trackLen, 192u);
    EXPECT_GE(env.log.count("save track error!"), 1);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// A feature frame (one object carries a selection) reports no track area and no track elements,
// even for objects tracked before it became one; a feature longer than 8 KiB leaves an empty
// block, one of 8 KiB fills it; a type whose rule has no feature switch gives none. The header
// carries the frame's hand-in time in milliseconds, every record the wall-clock second of it.
TEST(Bmd_Frames, aFeatureFrameHasNoTrackAreaAndItsFeaturesFollowTheRules) {
    const uint64_t before = WKFL_frameNowMs();
    OSA_TimeVal wallBefore{};
    OSA_getTimeOfDay(&wallBefore);
    BmdEnv env(script(R"({"seq": 5, "replace": 1, "objects": [
        {"id": 21, "type": 1, "rect": [100, 100, 200, 400]},
        {"id": 22, "type": 1, "rect": [300, 100, 400, 400], "select": 1, "feature": {"len": 8193}},
        {"id": 23, "type": 17, "rect": [500, 100, 600, 400], "feature": {"len": 16}},
        {"id": 24, "type": 1, "rect": [700, 100, 800, 400], "select": 1, "feature": {"len": 8192}}]})"));
    ASSERT_EQ(env.create(), 0);
    BmdRule human{151, 1};
    human.nonFaceFeat = 1;
    ASSERT_EQ(env.rules({human, BmdRule{153, 2}}), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(1));
    const uint64_t after = WKFL_frameNowMs();
    OSA_TimeVal wallAfter{};
    OSA_getTimeOfDay(&wallAfter);
    const BmdBlock b = decoded(env)[0];
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.frmSeq, 5u);
    EXPECT_EQ(b.trackLen, 0u);
    EXPECT_EQ(b.numDetect, 0u);
    ASSERT_EQ(b.recs.size(), 4u);
    // 8 KiB is the most a block holds: that feature is kept whole.
    const std::vector<std::pair<uint32_t, uint32_t>> feats = {{22u, 0u}, {24u, 8192u}};
    EXPECT_EQ(b.feats, feats);
    EXPECT_LE(static_cast<uint32_t>(b.timeMs - static_cast<uint32_t>(before)),
              static_cast<uint32_t>(after - before))
        << b.timeMs << " not in " << before << ".." << after;
    for (const BmdRec& r : b.recs) {
        EXPECT_GE(r.seconds, static_cast<uint32_t>(wallBefore.tv_sec)) << r.id;
        EXPECT_LE(r.seconds, static_cast<uint32_t>(wallAfter.tv_sec)) << r.id;
    }
}

// A frame whose only findings are tracks (faces without a rule for records) is delivered, but
// not a feature frame: the tracks it counted before it became one do not count.
TEST(Bmd_Frames, tracksAloneAreDeliveredButNotInAFeatureFrame) {
    BmdEnv env(script(
        R"({"seq": 3, "replace": 1, "objects": [{"id": 30, "type": 6, "rect": [100, 100, 140, 140]}]},
        {"seq": 5, "replace": 1, "objects": [
        {"id": 31, "type": 6, "rect": [100, 100, 140, 140]},
        {"id": 32, "type": 6, "rect": [300, 100, 340, 140], "select": 1}]},
        {"seq": 8, "replace": 1, "objects": [{"id": 33, "type": 2, "noTrack": 1}]})"));
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.rules({BmdRule{152, 1}}), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(2));
    const std::vector<BmdBlock> blocks = decoded(env);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
    // A frame of a tracked face without a record is delivered for its track element.
    ASSERT_TRUE(blocks[0].ok);
    EXPECT_EQ(blocks[0].frmSeq, 3u);
    EXPECT_EQ(blocks[0].numDetect, 1u);
    EXPECT_TRUE(blocks[0].recs.empty());
    const BmdBlock& b = blocks[1];
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.frmSeq, 8u);  // frames come out in order: frame 5 was passed over
    ASSERT_EQ(b.recs.size(), 1u);
    EXPECT_EQ(b.recs[0].id, 33u);
    EXPECT_EQ(b.recs[0].relId, 0u);
}

// With bit 4 of the snapshot strategy's object mask a vehicle's output id carries the 100000
// offset, the lone vehicle's as the one merged with its plate.
TEST(Bmd_Frames, theStrategysObjectMaskGivesVehiclesTheOffsetId) {
    BmdEnv env(script(R"({"seq": 5, "replace": 1, "objects": [{"id": 61, "type": 2, "noTrack": 1}]},
        {"seq": 6, "replace": 1, "objects": [{"id": 62, "type": 2, "relative": 1, "noTrack": 1}]},
        {"seq": 7, "replace": 1, "objects": [{"id": 62, "type": 5, "relative": 1, "noTrack": 1,
           "plate": {"text": "AB123", "rect": [300, 300, 360, 320], "carRect": [210, 190, 510, 410]}}]})"));
    ASSERT_EQ(env.create(), 0);
    uint8_t sg[36] = {};
    const uint32_t mask = 1u << 4;
    std::memcpy(sg + 20, &mask, 4);
    ASSERT_EQ(env.an.execute(IVF_TAG('S', 'P', 'S', 'G'), sg, sizeof sg), 0);
    ASSERT_EQ(env.rules({BmdRule{152, 4}}), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(2));
    const std::vector<BmdBlock> blocks = decoded(env);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
    ASSERT_TRUE(blocks[0].ok && blocks[1].ok);
    ASSERT_EQ(blocks[0].recs.size(), 1u);
    EXPECT_EQ(blocks[0].recs[0].id, 100061u);
    ASSERT_EQ(blocks[1].recs.size(), 1u);
    EXPECT_EQ(blocks[1].recs[0].id, 100062u);
    EXPECT_EQ(blocks[1].recs[0].plate, "AB123");
}

// With the angle filter on, a face below the least quality makes no record, and so does a face
// of an object without a quality finding.
TEST(Bmd_Faces, theAngleFilterDropsFacesBelowTheLeastQuality) {
    BmdEnv env(script(R"({"seq": 5, "replace": 1, "objects": [
        {"id": 41, "type": 6, "noTrack": 1, "quality": 0.8},
        {"id": 42, "type": 6, "noTrack": 1, "quality": 0.3},
        {"id": 43, "type": 6, "noTrack": 1}]})"));
    ASSERT_EQ(env.create(), 0);
    std::vector<uint8_t> isce(92, 0);
    std::memcpy(isce.data() + 52, "CN\0\0", 4);
    isce[76] = 1;
    const float least = 0.5f;
    std::memcpy(isce.data() + 88, &least, 4);
    ASSERT_EQ(env.an.execute(kTagIsce, isce.data(), 92), 0);
    ASSERT_EQ(env.rules({BmdRule{151, 1}}), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(1));
    const BmdBlock b = decoded(env)[0];
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
    ASSERT_TRUE(b.ok);
    ASSERT_EQ(b.recs.size(), 1u);
    EXPECT_EQ(b.recs[0].id, 100041u);
}

// A face whose best score is the de-duplication threshold itself is a new face: only a score
// above it marks a repeat.
TEST(Bmd_Faces, aFaceScoringTheThresholdItselfIsNew) {
    // Half of the second feature's bytes are the first's: a score of 5000.
    BmdEnv env(script(
        R"({"seq": 5, "replace": 1, "objects": [{"id": 11, "type": 6, "select": 1, "feature": {"len": 256, "fill": 7}}]},
           {"seq": 8, "replace": 1, "objects": [{"id": 12, "type": 6, "select": 1, "feature": {"len": 256, "fill": 7, "step": 128}}]})"));
    ASSERT_EQ(env.create(), 0);
    std::vector<uint8_t> isce(92, 0);
    isce[64] = 1;
    const uint32_t thr = 90;  // 90 x 50 + 500
    std::memcpy(isce.data() + 72, &thr, 4);
    std::memcpy(isce.data() + 52, "CN\0\0", 4);
    ASSERT_EQ(env.an.execute(kTagIsce, isce.data(), 92), 0);
    ASSERT_EQ(env.rules({BmdRule{151, 1}}), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(2));
    const std::vector<BmdBlock> blocks = decoded(env);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
    ASSERT_TRUE(blocks[0].ok && blocks[1].ok);
    ASSERT_EQ(blocks[1].recs.size(), 1u);
    EXPECT_EQ(blocks[1].recs[0].id, 100012u);
    EXPECT_GE(env.log.count("cmp result: base_id = 11, target_id = 12, score = 5000"), 1);
}

// At most 64 face boxes go to the platform per frame; beyond that the last one is overwritten.
TEST(Bmd_Faces, theFaceBoxesOfAFrameStopAtSixtyFour) {
    std::string objects;
    for (int i = 0; i < 66; ++i) {
        const int x = 10 * (i % 60), y = 100 + 20 * (i / 60);
        objects += std::string(i ? "," : "") + R"({"id": )" + std::to_string(100 + i) +
                   R"(, "type": 6, "rect": [)" + std::to_string(x) + ", " + std::to_string(y) +
                   ", " + std::to_string(x + 8) + ", " + std::to_string(y + 8) + "]}";
    }
    BmdEnv env(script(R"({"seq": 5, "replace": 1, "objects": [)" + objects + "]}"));
    ASSERT_NO_FATAL_FAILURE(env.startWith({BmdRule{151, 1}}));
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
    const std::string pushed = readFile(env.core.root() + "/scenario/out/inter_ai.jsonl");
    const size_t at = pushed.find("\"seq\":5,");
    ASSERT_NE(at, std::string::npos) << pushed;
    const std::string line = pushed.substr(at, pushed.find('\n', at) - at);
    size_t boxes = 0;
    for (size_t p = line.find("\"objKind\""); p != std::string::npos;
         p = line.find("\"objKind\"", p + 1))
        ++boxes;
    EXPECT_EQ(boxes, 64u);
    EXPECT_NE(line.find("\"id\":162,"), std::string::npos);
    EXPECT_EQ(line.find("\"id\":163,"), std::string::npos);
    EXPECT_NE(line.find("\"id\":165,"), std::string::npos);
}

// The plate colours by colour code (the green plate types whatever their code) and the plate
// types the application knows.
TEST(Bmd_Records, plateColoursAndTypesFollowTheirTables) {
    const uint32_t colours[][3] = {{2, 0, 0x00FFFF},  {3, 0, 0xFFFFFF}, {4, 0, 0x00FF00},
                                   {5, 0, 0x000000},  {6, 0, 0x90EE90}, {1, 0, 0xFF0000},
                                   {7, 0, 0xFF0000},  {0, 0, 0xFF0000}, {2, 42, 0x90EE90},
                                   {5, 43, 0x90EE90}, {2, 17, 0x00FFFF}};
    for (const auto& c : colours)
        EXPECT_EQ(wkfl_bmd::plateRgb(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
    const uint32_t types[][2] = {{17, 19},   {42, 44},     {43, 45},  {257, 20},  {258, 21},
                                 {259, 22},  {260, 23},    {261, 24}, {262, 25},  {513, 60},
                                 {514, 61},  {769, 50},    {770, 51}, {1025, 30}, {1026, 31},
                                 {263, 263}, {1027, 1027}, {0, 0}};
    for (const auto& t : types)
        EXPECT_EQ(wkfl_bmd::mapPlateType(t[0]), static_cast<int16_t>(t[1])) << t[0];
}

// The select-picture callback on a workflow object of its own: one vehicle rule in line-crossing
// mode whose snap line runs across at y 500; frames of 1024 x 1024 pixels, so that pixels are the
// rule's 0..1023 space. Each sighting is a 40 x 40 box at the given centre (x 300 unless set).
struct Sight {
    uint32_t id;
    int y;
    uint32_t state;
    uint64_t want;
    uint32_t type = ZVBMD_OBJ_VEHICLE;
    uint32_t incomplete = 0;
    float quality = 0, yaw = 0;
    int x = 300;
};

struct SelectCase {
    const char* name;
    uint8_t dir;  // 0 downwards, 1 upwards, 2 both ways
    std::vector<Sight> sights;
    uint8_t snapMode = 4, integrity = 0, angleEnable = 0;
    uint32_t angle = 0;
    std::array<int16_t, 4> line = {{0, 500, 1023, 500}};
    uint8_t dirModel = 0;
    uint32_t ruleType = 152;  // of the one rule
    uint32_t width = 1024, height = 1024;
};

class Bmd_Select : public ::testing::TestWithParam<SelectCase> {
protected:
    void SetUp() override {
        using namespace wkfl_bmd;
        b_.reset(new Bmd());
        snaps_.assign(kSnapEntries, SnapEntry{});
        b_->f.magic = kMagic;
        ASSERT_EQ(OSA_mutexCreate(0, &b_->f.lock), 0);
        ASSERT_EQ(OSA_mutexCreate(0, &b_->snapLock), 0);
        b_->snaps = snaps_.data();
        Rule& r = b_->rules[0];
        const SelectCase& c = GetParam();
        b_->width = c.width, b_->height = c.height;
        r.type = c.ruleType, r.id = 3, r.snapMode = c.snapMode, r.snapDir = c.dir;
        r.integrity = c.integrity;
        b_->angleEnable = c.angleEnable, b_->angle = c.angle, b_->faceSnapThr = 50;
        b_->dirModel = c.dirModel;
        std::memcpy(r.line, c.line.data(), sizeof r.line);
        r.nx = 0, r.ny = GetParam().dir == 0 ? 1023 : -1023;  // (y0 - y1, x1 - x0), or negated
    }
    void TearDown() override {
        OSA_mutexDelete(b_->snapLock);
        OSA_mutexDelete(b_->f.lock);
    }
    uint64_t see(const Sight& s) {
        zvivs_select_pic_info_t in{};
        in.size = sizeof in, in.obj_id = s.id, in.type = s.type, in.state = s.state;
        in.incomplete = s.incomplete, in.quality_summary = s.quality, in.yaw = s.yaw;
        const int16_t box[4] = {static_cast<int16_t>(s.x - 20), static_cast<int16_t>(s.y - 20),
                                static_cast<int16_t>(s.x + 20), static_cast<int16_t>(s.y + 20)};
        std::memcpy(in.rect, box, sizeof box);
        uint64_t d = 99;
        EXPECT_EQ(wkfl_bmd::bmd_vds_selectPicCallback(b_.get(), &in, nullptr, &d), 0);
        return d;
    }
    std::unique_ptr<wkfl_bmd::Bmd> b_;
    std::vector<wkfl_bmd::SnapEntry> snaps_;
};

TEST_P(Bmd_Select, vehiclesAreTakenWhenTheyCrossTheLineInItsDirection) {
    const SelectCase& c = GetParam();
    for (size_t i = 0; i < c.sights.size(); ++i)
        EXPECT_EQ(see(c.sights[i]), c.sights[i].want) << "sighting " << i;
}

// A first sighting at 100, then sightings moving up from `from` to 510 in steps of 30: from eight
// positions on, the motion runs from the seventh before the newest (up), not from the first
// (down); 900 makes the ten-position ring wrap.
std::vector<Sight> upTo510(int from, uint64_t wantLast) {
    std::vector<Sight> s{{9, 100, 1, 0}};
    for (int y = from; y >= 510; y -= 30) s.push_back({9, y, 1, 0});
    s.back().want = wantLast;
    return s;
}

// Two hundred objects off the line hold every entry of the snap list: a new one is not taken
// until a lost one frees its entry.
std::vector<Sight> snapListFull() {
    std::vector<Sight> s;
    for (uint32_t id = 1000; id < 1199; ++id) s.push_back({id, 100, 1, 0});
    s.push_back({1199, 500, 1, 12});  // the two hundredth entry still takes an object
    s.push_back({2000, 500, 1, 0});
    s.push_back({1000, 100, 3, 0});
    s.push_back({2000, 500, 1, 12});
    return s;
}

SelectCase withSize(SelectCase c, uint32_t width, uint32_t height) {
    c.width = width, c.height = height;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Bmd_Select,
    ::testing::Values(
        // On the line at first sight: no motion yet, whatever the direction.
        SelectCase{"firstSightDown", 0, {{1, 500, 1, 0}}},
        SelectCase{"firstSightUp", 1, {{1, 500, 1, 0}}},
        SelectCase{"firstSightBothWays", 2, {{1, 500, 1, 12}}},
        // Before eight positions the motion runs from the first one to the newest.
        SelectCase{"downSinceTheFirst", 0, {{2, 300, 1, 0}, {2, 540, 1, 0}, {2, 500, 1, 12}}},
        SelectCase{"againstItSinceTheFirst", 1, {{2, 300, 1, 0}, {2, 540, 1, 0}, {2, 500, 1, 0}}},
        SelectCase{"sevenBackIsUpwards", 1, upTo510(720, 12)},
        SelectCase{"sevenBackIsAgainstIt", 0, upTo510(720, 0)},
        SelectCase{"ringWrapped", 1, upTo510(900, 12)},
        // At eight positions the motion runs from the seventh before the newest (up from 540),
        // not from the sixth (down from 300).
        SelectCase{"sevenBackNotSix",
                   1,
                   {{30, 540, 1, 0},
                    {30, 300, 1, 0},
                    {30, 330, 1, 0},
                    {30, 360, 1, 0},
                    {30, 390, 1, 0},
                    {30, 420, 1, 0},
                    {30, 450, 1, 0},
                    {30, 500, 1, 12}}},
        SelectCase{"snapListFull", 2, snapListFull()},
        // A vertical line counts as the height of its first end, wherever the box is.
        SelectCase{"verticalLine",
                   2,
                   {{31, 100, 1, 12}, {32, 900, 1, 0}},
                   4,
                   0,
                   0,
                   0,
                   {{500, 100, 500, 900}}},
        // The line is scaled by the frame's width in x and its height in y: y = x / 4 in pixels.
        withSize(SelectCase{"scaledByWidthAndHeight",
                            2,
                            {{33, 75, 1, 12}, {34, 280, 1, 0}},
                            4,
                            0,
                            0,
                            0,
                            {{0, 0, 1023, 1023}}},
                 2048, 512),
        // Moving less than 16 in both axes keeps the last position; 16 is a move.
        SelectCase{"staticIsDropped", 0, {{3, 470, 1, 0}, {3, 485, 1, 0}, {3, 486, 1, 12}}},
        // A move of 16 across, on the diagonal line y = x: recorded, and its right edge now
        // crosses the line.
        SelectCase{"sidewaysIsAMove",
                   2,
                   {{4, 350, 1, 0, ZVBMD_OBJ_VEHICLE, 0, 0, 0, 300},
                    {4, 350, 1, 12, ZVBMD_OBJ_VEHICLE, 0, 0, 0, 316}},
                   4,
                   0,
                   0,
                   0,
                   {{0, 0, 1023, 1023}}},
        // The line along the box's top or bottom edge crosses it; one pixel beyond does not.
        SelectCase{"lineOnTheTopEdge", 2, {{16, 520, 1, 12}}},
        SelectCase{"lineOnTheBottomEdge", 2, {{17, 480, 1, 12}}},
        SelectCase{"linePastTheTopEdge", 2, {{18, 521, 1, 0}}},
        SelectCase{"linePastTheBottomEdge", 2, {{19, 479, 1, 0}}},
        // Taken once; a lost object frees its entry, so that its id comes back as a new one.
        SelectCase{
            "lostAndBack", 2, {{7, 500, 1, 12}, {7, 530, 1, 0}, {7, 530, 3, 0}, {7, 500, 1, 12}}},
        SelectCase{"lostUnknownAndState4", 2, {{8, 500, 3, 0}, {8, 500, 4, 0}, {8, 500, 1, 12}}},
        // The integrity filter drops incomplete vehicles only.
        SelectCase{
            "integrityFilter", 2, {{10, 500, 1, 0, ZVBMD_OBJ_VEHICLE, 1}, {10, 500, 1, 12}}, 4, 1},
        SelectCase{"noIntegrityFilter", 2, {{10, 500, 1, 12, ZVBMD_OBJ_VEHICLE, 1}}},
        // Plates are not taken in line-crossing mode; vehicles and plates are otherwise.
        SelectCase{"plateInLineMode", 2, {{11, 500, 1, 0, ZVBMD_OBJ_PLATE}}},
        SelectCase{"notLineMode", 2, {{11, 100, 1, 1, ZVBMD_OBJ_PLATE}, {12, 100, 1, 1}}, 0},
        // Humans and non-motor vehicles are always taken.
        SelectCase{"otherTypesAreTaken",
                   2,
                   {{22, 100, 1, 1, ZVBMD_OBJ_HUMAN}, {23, 100, 1, 1, ZVBMD_OBJ_NONMOTOR}}},
        // Without a vehicle rule neither vehicles nor plates are taken.
        SelectCase{"noVehicleRule",
                   2,
                   {{20, 100, 1, 0}, {21, 100, 1, 0, ZVBMD_OBJ_PLATE}},
                   0,
                   0,
                   0,
                   0,
                   {{0, 500, 1023, 500}},
                   0,
                   151},
        // With the direction model the plug-in judges the crossing: plates and vehicles are
        // taken in line-crossing mode too.
        SelectCase{"directionModel",
                   2,
                   {{11, 100, 1, 1, ZVBMD_OBJ_PLATE}, {12, 100, 1, 1}},
                   4,
                   0,
                   0,
                   0,
                   {{0, 500, 1023, 500}},
                   1},
        // Faces by quality (at least 50), or with the angle filter on by a non-zero yaw within it.
        SelectCase{"faceByQuality",
                   2,
                   {{13, 0, 1, 1, ZVBMD_OBJ_FACE, 0, 0.6f},
                    {14, 0, 1, 0, ZVBMD_OBJ_FACE, 0, 0.4f},
                    {15, 0, 1, 1, ZVBMD_OBJ_FACE, 0, 0.5f}},  // the threshold itself is taken
                   4,
                   0,
                   0,
                   30},
        SelectCase{"faceByYaw",
                   2,
                   {{13, 0, 1, 1, ZVBMD_OBJ_FACE, 0, 0, -20},
                    {14, 0, 1, 0, ZVBMD_OBJ_FACE, 0, 0.9f, 0},
                    {15, 0, 1, 0, ZVBMD_OBJ_FACE, 0, 0.9f, 40},
                    {16, 0, 1, 1, ZVBMD_OBJ_FACE, 0, 0, 30},  // the limit itself is taken
                    {17, 0, 1, 1, ZVBMD_OBJ_FACE, 0, 0, -30}},
                   4,
                   0,
                   1,
                   30},
        // The angle filter on with an angle of 0: faces by quality again.
        SelectCase{
            "faceAngleZero",
            2,
            {{18, 0, 1, 1, ZVBMD_OBJ_FACE, 0, 0.6f, 0}, {19, 0, 1, 0, ZVBMD_OBJ_FACE, 0, 0.4f, 10}},
            4,
            0,
            1,
            0}),
    [](const ::testing::TestParamInfo<SelectCase>& i) { return std::string(i.param.name); });

// A face attribute of the plug-in becomes a face record: its rectangle (not square, so that
// widths and heights cannot stand in for each other), each attribute its flag bit marks, and the
// rule of the human or, for a face on a non-motor vehicle, of the non-motor vehicle.
struct FaceRecCase {
    const char* name;
    uint32_t flags, relative, cutMode;
    int16_t rect[4];
    int16_t ruleId;
    uint8_t age, glasses, expression;
    uint16_t attrBits;
    uint8_t face[6];  // skin colour, eye, mouth, attractiveness, mask, beard
};

class Bmd_FaceRecord : public ::testing::TestWithParam<FaceRecCase> {};

TEST_P(Bmd_FaceRecord, takesTheAttributesItsFlagsMark) {
    const FaceRecCase& c = GetParam();
    std::unique_ptr<wkfl_bmd::Bmd> b(new wkfl_bmd::Bmd());
    b->width = 1024, b->height = 1024, b->cutMode = c.cutMode;
    b->rules[0].type = 151, b->rules[0].id = 5;
    b->rules[1].type = 153, b->rules[1].id = 6;
    uint8_t a[ZVBMD_FACE_BYTES] = {};
    auto put = [&](uint32_t off, uint32_t v) { std::memcpy(a + off, &v, 4); };
    put(0, ZVBMD_FACE_BYTES), put(4, ZVIVS_OBJ_ATTR_FACE), put(ZVBMD_FLAGS, c.flags);
    put(ZVBMD_FACE_GLASSES, 1), put(ZVBMD_FACE_AGE, 33), put(ZVBMD_FACE_GENDER, 0);
    put(ZVBMD_FACE_EXPRESSION, 2), put(ZVBMD_FACE_MASK, 1), put(ZVBMD_FACE_BEAUTY, 77);
    put(ZVBMD_FACE_BEARD, 0), put(ZVBMD_FACE_EYE, 1), put(ZVBMD_FACE_MOUTH, 2);
    put(ZVBMD_FACE_SKIN, 3), put(ZVBMD_FACE_RELATIVE, c.relative);
    const int16_t face[4] = {100, 200, 160, 250};
    std::memcpy(a + ZVBMD_FACE_RECT, face, sizeof face);
    zvivs_pub_obj_info_t o{};
    o.id = 21, o.type = ZVBMD_OBJ_FACE;
    wkfl_bmd::Fill f{};
    f.b = b.get(), f.seconds = 1234;
    BMD_RZT_RECORD r;
    ASSERT_TRUE(wkfl_bmd::buildRecord(f, &o, ZVIVS_OBJ_ATTR_FACE, a, sizeof a, &r));
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&r);
    EXPECT_EQ(r.type, 1u);
    EXPECT_EQ(r.id, 21u);
    EXPECT_EQ(r.seconds, 1234u);
    EXPECT_EQ(r.relativeFlag, c.relative);
    EXPECT_EQ(r.ruleId, c.ruleId);
    EXPECT_EQ(r.cutMode, static_cast<int16_t>(c.cutMode));
    const int16_t got[4] = {r.rect.left, r.rect.top, r.rect.right, r.rect.bottom};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], c.rect[k]) << "rectangle " << k;
    EXPECT_EQ(std::memcmp(r.faceRect, &r.rect, 8), 0);
    EXPECT_EQ(raw[BMD_RZT_AGE], c.age);
    EXPECT_EQ(raw[BMD_RZT_GLASSES], c.glasses);
    EXPECT_EQ(raw[BMD_RZT_EXPRESSION], c.expression);
    EXPECT_EQ(r.attrBits, c.attrBits);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(r.face[k], c.face[k]) << "face attribute " << k;
}

// Glasses class 1 is 3, gender class 0 is 1; skin 3, expression 2, eye 1, mouth 2, mask 1 and
// beard 0 are given plus one, age 33 and attractiveness 77 as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, Bmd_FaceRecord,
    ::testing::Values(
        FaceRecCase{"everyFlag",
                    0x1F6E,
                    0,
                    0,
                    {100, 200, 160, 250},
                    5,
                    33,
                    3,
                    3,
                    1u << 10,
                    {4, 2, 3, 77, 2, 1}},
        FaceRecCase{"noFlag", 0, 1, 0, {100, 200, 160, 250}, 5, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0}},
        // Mode 1: left = x0 - 5w/6, top = y0 - h/2, right = left + 8w/3, bottom = top + 4h.
        FaceRecCase{"onANonMotorCutOut",
                    1u << 6,
                    2,
                    1,
                    {50, 175, 210, 375},
                    6,
                    0,
                    0,
                    0,
                    0,
                    {0, 0, 0, 0, 2, 0}},
        // Mode 3: 3h tall (at least 130 in 1024 lines), 110/130 of that wide, centred.
        FaceRecCase{
            "headAndShoulders", 0, 0, 3, {67, 150, 193, 300}, 5, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<FaceRecCase>& i) { return std::string(i.param.name); });

// An attribute whose object type has no rule makes no record, even when another type has one.
TEST(Bmd_FaceRecord, anObjectWithoutARuleOfItsTypeIsSkipped) {
    std::unique_ptr<wkfl_bmd::Bmd> b(new wkfl_bmd::Bmd());
    b->rules[0].type = 151, b->rules[0].id = 5;
    uint8_t a[ZVBMD_FACE_BYTES] = {};
    const uint32_t head[2] = {ZVBMD_FACE_BYTES, ZVIVS_OBJ_ATTR_FACE}, onNonMotor = 2;
    std::memcpy(a, head, sizeof head);
    std::memcpy(a + ZVBMD_FACE_RELATIVE, &onNonMotor, 4);
    zvivs_pub_obj_info_t o{};
    o.id = 21;
    wkfl_bmd::Fill f{};
    f.b = b.get();
    BMD_RZT_RECORD r;
    EXPECT_FALSE(wkfl_bmd::buildRecord(f, &o, ZVIVS_OBJ_ATTR_FACE, a, sizeof a, &r));
    EXPECT_EQ(wkfl_bmd::ruleOf(b.get(), BMD_RZT_VEHICLE), nullptr);
    EXPECT_EQ(wkfl_bmd::ruleOf(b.get(), BMD_RZT_HUMAN), &b->rules[0]);
}

// The rule commands on a workflow object of its own whose plug-in handle keeps what it is given:
// per UpdateAlgorithmInfo record its code, its object type and its region and mask counts; per
// UpdateRuleInfo the line rules.
struct Sent {
    uint32_t code, objType, regions, masks;
    bool operator==(const Sent& o) const {
        return code == o.code && objType == o.objType && regions == o.regions && masks == o.masks;
    }
};

struct LineRule {
    uint32_t id, enable, base0, points, alarm, objType;
    int32_t line[4];
};

std::vector<Sent> g_sent;
std::vector<LineRule> g_lineRules;

int32_t keepRecord(zvivs_common_interface_t*, zvivs_vds_algorithm_t* rec) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(rec);
    Sent s{rec->type, 0, 0, 0};
    const void* list = nullptr;
    if (rec->type == 0x2002) {
        const auto* f = reinterpret_cast<const WKFL_REGION_FILTER*>(rec);
        s.objType = u32(p + 40);
        s.regions = u32(static_cast<const uint8_t*>(f->regions));
        list = f->masks;
        s.masks = list != nullptr ? u32(static_cast<const uint8_t*>(list)) : 0;
    } else if (rec->type == 0x2001) {
        s.regions = u32(p + 16);
    }
    g_sent.push_back(s);
    return 0;
}

int32_t keepRules(zvivs_common_interface_t*, int32_t count, zvivs_rule_cfg_t* rules) {
    for (int32_t i = 0; i < count; ++i) {
        const auto* base = static_cast<const zvivs_iaa_alert_fense_info_t*>(rules[i].base_info);
        const auto* fh =
            static_cast<const zvivs_iaa_std_func_head_t*>(rules[i].function_info_ptr[0]);
        if (base == nullptr || fh == nullptr) {  // a record left unfilled
            g_lineRules.push_back(LineRule{});
            continue;
        }
        const zvivs_polyline_t& l = base->above_line;
        g_lineRules.push_back({rules[i].rule_id,
                               rules[i].rule_en,
                               static_cast<uint32_t>(base->word0),
                               static_cast<uint32_t>(l.point_num),
                               fh->head.status,
                               fh->iaa_type,
                               {l.points[0].x, l.points[0].y, l.points[1].x, l.points[1].y}});
    }
    return 0;
}

class Bmd_Commands : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace wkfl_bmd;
        g_sent.clear(), g_lineRules.clear();
        b_.reset(new Bmd());
        snaps_.assign(kSnapEntries, SnapEntry{});
        b_->f.magic = kMagic;
        ASSERT_EQ(OSA_mutexCreate(0, &b_->snapLock), 0);
        b_->snaps = snaps_.data();
        b_->pd = &pd_;
        h_.common.UpdateAlgorithmInfo = keepRecord;
        h_.common.UpdateRuleInfo = keepRules;
        b_->f.handle = &h_;
        body_.assign(sizeof(IVF_CMD_HDR) + sizeof(BMD_CFG_RULE_SET), 0);
    }
    void TearDown() override { OSA_mutexDelete(b_->snapLock); }
    BMD_CFG_RULE& rule(uint32_t i) {
        return reinterpret_cast<BMD_CFG_RULE_SET*>(body_.data() + sizeof(IVF_CMD_HDR))->rules[i];
    }
    static void regions(WKFL_BMD_REGIONS& l, uint32_t n, uint32_t points = 4) {
        l.count = n;
        for (uint32_t k = 0; k < n; ++k) l.regions[k].pointNum = points;
    }
    int iset(uint32_t count) {
        auto* hdr = reinterpret_cast<IVF_CMD_HDR*>(body_.data());
        hdr->tag = IVF_TAG('I', 'S', 'E', 'T');
        hdr->bodyLen = sizeof(BMD_CFG_RULE_SET);
        std::memcpy(body_.data() + sizeof *hdr, &count, 4);
        return wkfl_bmd::config(&b_->f, hdr);
    }
    std::unique_ptr<wkfl_bmd::Bmd> b_;
    std::vector<wkfl_bmd::SnapEntry> snaps_;
    ANLS_PD_BMD_CFG pd_{};
    ivs_handle_t h_{};
    std::vector<uint8_t> body_;
};

// In per-rule region mode every enabled rule gives its regions for its object type (a vehicle
// rule for plates too), the human and non-motor rules' detect regions go again for faces, and a
// rule whose regions do not fit gives none.
TEST_F(Bmd_Commands, eachEnabledRuleGivesItsRegionsByObjectType) {
    pd_.multiDetMaskRegionSup = 1;
    const uint32_t types[4] = {151, 152, 153, 151};
    for (uint32_t i = 0; i < 4; ++i) {
        rule(i).enable = i < 3, rule(i).id = 10 + i, rule(i).type = types[i];
        regions(rule(i).detect, 2 - (i == 2));
    }
    regions(rule(0).mask, 1);
    regions(rule(1).mask, 1, 31);  // refused: the vehicle rule has no regions
    ASSERT_EQ(iset(4), 0);
    EXPECT_EQ(b_->regionsChanged.load(), 1);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[0].code, 0x2011u);
    EXPECT_EQ(g_sent[1], (Sent{0x2001, 0, 4, 0}));  // one size entry per rule
    g_sent.clear();
    ASSERT_EQ(wkfl_bmd::sendAllRegions(b_.get()), 0);
    const std::vector<Sent> want = {{0x2002, 1, 2, 1},  {0x2002, 2, 0, 0}, {0x2002, 5, 0, 0},
                                    {0x2002, 17, 1, 0}, {0x2002, 6, 3, 0}, {0x2001, 0, 4, 0}};
    ASSERT_EQ(g_sent.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k)
        EXPECT_TRUE(g_sent[k] == want[k])
            << k << ": " << std::hex << g_sent[k].code << std::dec << " type " << g_sent[k].objType
            << " regions " << g_sent[k].regions << " masks " << g_sent[k].masks;
}

// With a rule's direction model on, every rule goes to UpdateRuleInfo as a line rule: its snap
// line, the alarm status of its crossing direction and the object type of its rule type.
TEST_F(Bmd_Commands, theDirectionModelGivesEveryRuleAsALineRule) {
    const uint32_t types[3] = {151, 152, 153};
    for (uint32_t i = 0; i < 3; ++i) {
        BMD_CFG_RULE& r = rule(i);
        r.enable = i != 1, r.id = 20 + i, r.type = types[i], r.snapDir = static_cast<uint8_t>(i);
        const int16_t line[4] = {static_cast<int16_t>(i), 100, 900, static_cast<int16_t>(800 + i)};
        std::memcpy(r.line, line, sizeof line);
    }
    rule(2).dirModel = 1;
    ASSERT_EQ(iset(3), 0);
    EXPECT_EQ(b_->dirModel, 1);
    ASSERT_EQ(g_lineRules.size(), 3u);
    const uint32_t alarm[3] = {1, 4, 5}, obj[3] = {2, 4, 0x20000};
    for (uint32_t i = 0; i < 3; ++i) {
        const LineRule& l = g_lineRules[i];
        EXPECT_EQ(l.id, 20 + i) << i;
        EXPECT_EQ(l.enable, i != 1 ? 1u : 0u) << i;
        EXPECT_EQ(l.base0, 160u) << i;
        EXPECT_EQ(l.points, 2u) << i;
        EXPECT_EQ(l.alarm, alarm[i]) << i;
        EXPECT_EQ(l.objType, obj[i]) << i;
        const int32_t line[4] = {static_cast<int32_t>(i), 100, 900, static_cast<int32_t>(800 + i)};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(l.line[k], line[k]) << i << "/" << k;
    }
    // Rules the plug-in refuses fail the command.
    h_.common.UpdateRuleInfo = [](zvivs_common_interface_t*, int32_t, zvivs_rule_cfg_t*) {
        return int32_t{-3};
    };
    EXPECT_EQ(iset(3), -1);
}

// The face region list takes the human and non-motor rules' detect regions up to ten.
TEST_F(Bmd_Commands, theFaceRegionListStopsAtTen) {
    pd_.multiDetMaskRegionSup = 1;
    rule(0).enable = 1, rule(0).type = 151, rule(1).enable = 1, rule(1).type = 153;
    regions(rule(0).detect, 9), regions(rule(1).detect, 3);
    ASSERT_EQ(iset(2), 0);
    g_sent.clear();
    ASSERT_EQ(wkfl_bmd::sendAllRegions(b_.get()), 0);
    ASSERT_EQ(g_sent.size(), 4u);
    EXPECT_TRUE(g_sent[2] == (Sent{0x2002, 6, 10, 0})) << g_sent[2].regions;
}

std::string g_param;

int32_t keepParam(zvivs_common_interface_t*, const char* text) {
    g_param = text;
    return 0;
}

// Console words on the workflow object, each row from a fresh object.
struct ConsoleCase {
    const char* name;
    std::vector<std::string> words;
    int rc;
    std::function<void(const wkfl_bmd::Bmd&)> check;
};

class Bmd_Console : public Bmd_Commands, public ::testing::WithParamInterface<ConsoleCase> {};

TEST_P(Bmd_Console, wordsSetTheirSwitches) {
    const ConsoleCase& c = GetParam();
    g_param.clear();
    h_.common.SetParamConsole = keepParam;
    std::vector<wkfl_bmd::ReEntry> re(wkfl_bmd::kReEntries);
    b_->re = re.data();
    ASSERT_EQ(OSA_mutexCreate(0, &b_->reLock), 0);
    ASSERT_EQ(OSA_mutexCreate(0, &b_->ftLock), 0);
    b_->ringMax = 500, b_->ringWr = 7, b_->ringNum = 9, b_->faceTrack = 1, b_->plateTrack = 1;
    b_->printMask = 0x100;
    std::vector<char*> argv;
    for (const std::string& w : c.words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    EXPECT_EQ(wkfl_bmd::debugCmd(static_cast<int>(c.words.size()), argv.data(), b_.get()), c.rc);
    c.check(*b_);
    OSA_mutexDelete(b_->ftLock);
    OSA_mutexDelete(b_->reLock);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Bmd_Console,
    ::testing::Values(
        ConsoleCase{"humanFilterOn",
                    {"humanfilter", "on"},
                    0,
                    [](const wkfl_bmd::Bmd& b) { EXPECT_EQ(b.humanFilter.load(), 1); }},
        ConsoleCase{"humanFilterOff",
                    {"humanfilter", "no"},
                    0,
                    [](const wkfl_bmd::Bmd& b) { EXPECT_EQ(b.humanFilter.load(), 0); }},
        ConsoleCase{"saveTheNextImage",
                    {"save", "1"},
                    0,
                    [](const wkfl_bmd::Bmd& b) { EXPECT_EQ(b.saveOnce.load(), 1); }},
        ConsoleCase{"saveAnotherNumber",
                    {"save", "2"},
                    0,
                    [](const wkfl_bmd::Bmd& b) { EXPECT_EQ(b.saveOnce.load(), 0); }},
        ConsoleCase{"ringLength",
                    {"set", "ftbufferlen", "20"},
                    0,
                    [](const wkfl_bmd::Bmd& b) {
                        EXPECT_EQ(b.ringMax, 20u);
                        EXPECT_EQ(b.ringWr + b.ringNum, 0u);  // the ring is emptied
                    }},
        ConsoleCase{"ringLengthOutOfRange",
                    {"set", "ftbufferlen", "501"},
                    0,
                    [](const wkfl_bmd::Bmd& b) {
                        EXPECT_EQ(b.ringMax, 500u);
                        EXPECT_EQ(b.ringNum, 9u);
                    }},
        ConsoleCase{"dedupThreshold",
                    {"set", "faceFilter", "7"},
                    0,
                    [](const wkfl_bmd::Bmd& b) { EXPECT_EQ(b.dedupThr, 7u); }},
        ConsoleCase{"yawLimit",
                    {"set", "faceYawFilter", "30"},
                    0,
                    [](const wkfl_bmd::Bmd& b) { EXPECT_EQ(b.angle, 30u); }},
        ConsoleCase{"aSingleWordOnlyPrintsTheHelp",
                    {"humanfilter"},
                    0,
                    [](const wkfl_bmd::Bmd& b) { EXPECT_EQ(b.humanFilter.load(), 0); }},
        ConsoleCase{"showPlatesOnly",
                    {"show", "2"},
                    0,
                    [](const wkfl_bmd::Bmd& b) {
                        EXPECT_EQ(b.faceTrack.load(), 0);
                        EXPECT_EQ(b.plateTrack.load(), 1);
                    }},
        ConsoleCase{"printBitOn",
                    {"print", "algattr", "on"},
                    0,
                    [](const wkfl_bmd::Bmd& b) { EXPECT_EQ(b.printMask.load(), 0x110u); }},
        ConsoleCase{"printCostOn",
                    {"print", "cost", "on"},
                    0,
                    [](const wkfl_bmd::Bmd& b) { EXPECT_EQ(b.printMask.load(), 0x102u); }},
        ConsoleCase{"printResultOn",
                    {"print", "result", "on"},
                    0,
                    [](const wkfl_bmd::Bmd& b) { EXPECT_EQ(b.printMask.load(), 0x104u); }},
        ConsoleCase{"printTrackOn",
                    {"print", "track", "on"},
                    0,
                    [](const wkfl_bmd::Bmd& b) { EXPECT_EQ(b.printMask.load(), 0x108u); }},
        ConsoleCase{"printAlgfiltOn",
                    {"print", "algfilt", "on"},
                    0,
                    [](const wkfl_bmd::Bmd& b) { EXPECT_EQ(b.printMask.load(), 0x120u); }},
        ConsoleCase{"printConfigOn",
                    {"print", "config", "on"},
                    0,
                    [](const wkfl_bmd::Bmd& b) { EXPECT_EQ(b.printMask.load(), 0x140u); }},
        ConsoleCase{"printFtOn",
                    {"print", "ft", "on"},
                    0,
                    [](const wkfl_bmd::Bmd& b) { EXPECT_EQ(b.printMask.load(), 0x180u); }},
        ConsoleCase{"printBitOff",
                    {"print", "proc", "off"},
                    0,
                    [](const wkfl_bmd::Bmd& b) { EXPECT_EQ(b.printMask.load(), 0x100u); }},
        ConsoleCase{"printOff",
                    {"print", "off"},
                    0,
                    [](const wkfl_bmd::Bmd& b) { EXPECT_EQ(b.printMask.load(), 0u); }},
        ConsoleCase{"algParamJoined",
                    {"algParam", "a", "bc", "d"},
                    0,
                    [](const wkfl_bmd::Bmd&) { EXPECT_EQ(g_param, "a bc d"); }},
        ConsoleCase{"algParamTooLong",
                    {"algParam", std::string(1000, 'x'), std::string(22, 'y')},
                    -1,
                    [](const wkfl_bmd::Bmd&) { EXPECT_EQ(g_param, ""); }},
        ConsoleCase{"algParamLongest",
                    {"algParam", std::string(1000, 'x'), std::string(21, 'y')},
                    0,
                    [](const wkfl_bmd::Bmd&) { EXPECT_EQ(g_param.size(), 1022u); }}),
    [](const ::testing::TestParamInfo<ConsoleCase>& i) { return std::string(i.param.name); });

// A vehicle keeps at most eight decorations; a sun visor is no decoration but marks the half of
// the window it lies on: left of the window's centre bit 1, else (the centre itself) bit 0.
TEST(Bmd_VehicleRecord, keepsEightDecorationsAndMarksTheSunVisor) {
    std::unique_ptr<wkfl_bmd::Bmd> b(new wkfl_bmd::Bmd());
    b->rules[0].type = 152, b->rules[0].id = 4;
    uint8_t deco[10][ZVBMD_DECO_BYTES] = {};
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t type = i == 0 || i == 9 ? 6 : 10 + i, score = 50 + i;
        const int16_t x = static_cast<int16_t>(i == 9 ? 96 : 10 * i);  // the last one centred
        const int16_t rect[4] = {x, 20, static_cast<int16_t>(x + 8), 30};
        std::memcpy(deco[i] + ZVBMD_DECO_TYPE, &type, 4);
        std::memcpy(deco[i] + ZVBMD_DECO_SCORE, &score, 4);
        std::memcpy(deco[i] + ZVBMD_DECO_RECT, rect, 8);
    }
    uint8_t win[ZVBMD_WINRECT_BYTES] = {};
    const uint32_t winWords[4] = {ZVBMD_WINRECT_BYTES, 0, 0, 200};  // the window spans 0..200
    std::memcpy(win, winWords, sizeof winWords);
    uint8_t a[ZVBMD_VEH_BYTES] = {};
    const uint32_t head[4] = {ZVBMD_VEH_BYTES, ZVIVS_OBJ_ATTR_VEHICLE, 1u << ZVBMD_VEH_F_SUN_WINDOW,
                              10};
    std::memcpy(a, head, sizeof head);
    const void* decoPtr = deco;
    const void* winPtr = win;
    std::memcpy(a + ZVBMD_VEH_DECO, &decoPtr, sizeof decoPtr);
    std::memcpy(a + ZVBMD_VEH_WINRECT, &winPtr, sizeof winPtr);
    zvivs_pub_obj_info_t o{};
    o.id = 31;
    wkfl_bmd::Fill f{};
    f.b = b.get();
    BMD_RZT_RECORD r;
    ASSERT_TRUE(wkfl_bmd::buildRecord(f, &o, ZVIVS_OBJ_ATTR_VEHICLE, a, sizeof a, &r));
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&r);
    EXPECT_EQ(r.type, 4u);
    EXPECT_EQ(r.ruleId, 4);
    EXPECT_EQ(u32(raw + BMD_RZT_DECO_NUM), 8u);
    for (uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(r.decoType[k], k + 11) << k;
        EXPECT_EQ(r.decoScore[k], 51 + k) << k;
    }
    EXPECT_EQ(raw[156], 3);  // one on the left half, one on the centre
    EXPECT_EQ(raw[157], 3);
}

// An attribute record of the plug-in's layout: its size and kind, then words at their offsets.
struct AttrRec {
    AttrRec(uint32_t bytes, uint32_t kind) : a(bytes, 0) { put(0, bytes), put(4, kind); }
    void put(uint32_t off, uint32_t v) { std::memcpy(a.data() + off, &v, 4); }
    void rect(uint32_t off, const int16_t (&r)[4]) { std::memcpy(a.data() + off, r, 8); }
    void ptr(uint32_t off, const void* p) { std::memcpy(a.data() + off, &p, sizeof p); }
    const uint8_t* data() const { return a.data(); }
    uint32_t size() const { return static_cast<uint32_t>(a.size()); }
    std::vector<uint8_t> a;
};

// A workflow object with the rules of the given types (ids 1, 2, ...) on 1024 x 1024 frames.
std::unique_ptr<wkfl_bmd::Bmd> recordBmd(std::initializer_list<uint32_t> ruleTypes) {
    std::unique_ptr<wkfl_bmd::Bmd> b(new wkfl_bmd::Bmd());
    b->width = b->height = 1024;
    uint32_t i = 0;
    for (uint32_t t : ruleTypes) b->rules[i].type = t, b->rules[i].id = i + 1, ++i;
    return b;
}

bool build(wkfl_bmd::Bmd* b, uint32_t kind, const AttrRec& a, BMD_RZT_RECORD* r,
           const int16_t (&rect)[4] = {100, 100, 200, 200}) {
    zvivs_pub_obj_info_t o{};
    o.id = 41;
    std::memcpy(o.rect, rect, sizeof rect);
    wkfl_bmd::Fill f{};
    f.b = b, f.seconds = 77;
    return wkfl_bmd::buildRecord(f, &o, kind, a.data(), a.size(), r);
}

// A human record takes each attribute its flag bit marks: bag, umbrella and carrier bag as class
// plus one, hat bits and type, gender, age in years, clothes plus one and the colours; its box
// becomes one width to three heights in pixels, here by growing the width around its centre.
TEST(Bmd_HumanRecord, takesTheMarkedAttributesAndWidensItsBox) {
    auto b = recordBmd({152, 151});
    AttrRec a(ZVBMD_HUMAN_BYTES, ZVIVS_OBJ_ATTR_HUMAN);
    a.put(ZVBMD_HUMAN_BAG, 1), a.put(ZVBMD_HUMAN_UMBRELLA, 0), a.put(ZVBMD_HUMAN_CARRIER, 2);
    a.put(ZVBMD_HUMAN_HAT, 2), a.put(ZVBMD_HUMAN_GENDER, 1), a.put(ZVBMD_HUMAN_AGE, 4);
    a.put(ZVBMD_HUMAN_UPPER, 5), a.put(ZVBMD_HUMAN_LOWER, 7);
    a.put(ZVBMD_HUMAN_UPPER_COLOR, 0x123456), a.put(ZVBMD_HUMAN_LOWER_COLOR, 0x654321);
    BMD_RZT_RECORD r;
    // No flag: only the type, the rule, the human mark and the box.
    ASSERT_TRUE(build(b.get(), ZVIVS_OBJ_ATTR_HUMAN, a, &r, {100, 100, 200, 500}));
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&r);
    EXPECT_EQ(r.type, 2u);
    EXPECT_EQ(r.ruleId, 2);
    EXPECT_EQ(r.seconds, 77u);
    EXPECT_EQ(u32(raw + 108), 1u);
    EXPECT_EQ(r.attrBits, 0);
    EXPECT_EQ(raw[BMD_RZT_AGE] | raw[BMD_RZT_UPPER] | raw[BMD_RZT_LOWER] | r.hatType, 0);
    EXPECT_EQ(r.upperColor | r.lowerColor, 0u);
    const uint32_t every = 1u << ZVBMD_HUMAN_F_BAG | 1u << ZVBMD_HUMAN_F_UMBRELLA |
                           1u << ZVBMD_HUMAN_F_CARRIER | 1u << ZVBMD_HUMAN_F_UPPER_COLOR |
                           1u << ZVBMD_HUMAN_F_LOWER_COLOR | 1u << ZVBMD_HUMAN_F_GENDER |
                           1u << ZVBMD_HUMAN_F_AGE | 1u << ZVBMD_HUMAN_F_HAT |
                           1u << ZVBMD_HUMAN_F_UPPER | 1u << ZVBMD_HUMAN_F_LOWER;
    a.put(ZVBMD_FLAGS, every);
    ASSERT_TRUE(build(b.get(), ZVIVS_OBJ_ATTR_HUMAN, a, &r, {100, 100, 200, 500}));
    // bag 2, umbrella 1 << 2, carrier bag 3 << 4, hat 2 << 6, gender 2 << 10
    EXPECT_EQ(r.attrBits, 0x2 | 0x4 | 0x30 | 0x80 | 0x800);
    EXPECT_EQ(r.hatType, 3);
    EXPECT_EQ(raw[BMD_RZT_AGE], 60);
    EXPECT_EQ(raw[BMD_RZT_UPPER], 6);
    EXPECT_EQ(raw[BMD_RZT_LOWER], 8);
    EXPECT_EQ(r.upperColor, 0x123456u);
    EXPECT_EQ(r.lowerColor, 0x654321u);
    // 400 lines high wants 133 columns: 150 -/+ 66.7.
    const int16_t wide[4] = {83, 100, 216, 500};
    const int16_t got[4] = {r.rect.left, r.rect.top, r.rect.right, r.rect.bottom};
    const int16_t body[4] = {r.bodyRect.left, r.bodyRect.top, r.bodyRect.right, r.bodyRect.bottom};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(got[k], wide[k]) << k;
        EXPECT_EQ(body[k], wide[k]) << k;
    }
    // The console's human filter drops a human that waits for no face.
    b->humanFilter = 1;
    EXPECT_FALSE(build(b.get(), ZVIVS_OBJ_ATTR_HUMAN, a, &r));
    a.put(ZVBMD_HUMAN_RELATIVE, 1);
    ASSERT_TRUE(build(b.get(), ZVIVS_OBJ_ATTR_HUMAN, a, &r));
    EXPECT_EQ(r.relativeFlag, 1u);
}

// A non-motor vehicle takes its type and colour, the rider flag, and from its first rider the
// relative flag, upper clothes, upper colour and hat; without a rider none of the rider's.
// Every kind of record needs a rule of its type: without one nothing is built.
TEST(Bmd_Records, eachKindNeedsARuleOfItsType) {
    BMD_RZT_RECORD r;
    auto humanOnly = recordBmd({151});
    const uint32_t kinds[][2] = {{ZVIVS_OBJ_ATTR_VEHICLE, ZVBMD_VEH_BYTES},
                                 {ZVIVS_OBJ_ATTR_NONMOTOR, ZVBMD_NMV_BYTES},
                                 {ZVIVS_OBJ_ATTR_PLATE, ZVBMD_PLATE_BYTES}};
    for (const auto& k : kinds) {
        AttrRec a(k[1], k[0]);
        EXPECT_FALSE(build(humanOnly.get(), k[0], a, &r)) << k[0];
    }
    auto vehicleOnly = recordBmd({152});
    AttrRec human(ZVBMD_HUMAN_BYTES, ZVIVS_OBJ_ATTR_HUMAN);
    EXPECT_FALSE(build(vehicleOnly.get(), ZVIVS_OBJ_ATTR_HUMAN, human, &r));
    AttrRec nonMotor(ZVBMD_NMV_BYTES, ZVIVS_OBJ_ATTR_NONMOTOR);
    EXPECT_TRUE(build(recordBmd({153}).get(), ZVIVS_OBJ_ATTR_NONMOTOR, nonMotor, &r));
}

TEST(Bmd_NonMotorRecord, takesItsRidersAttributes) {
    auto b = recordBmd({153});
    AttrRec rider(ZVBMD_HUMAN_BYTES, ZVIVS_OBJ_ATTR_HUMAN);
    rider.put(ZVBMD_FLAGS, 1u << ZVBMD_HUMAN_F_UPPER | 1u << ZVBMD_HUMAN_F_UPPER_COLOR |
                               1u << ZVBMD_HUMAN_F_HAT);
    rider.put(ZVBMD_HUMAN_UPPER, 4), rider.put(ZVBMD_HUMAN_UPPER_COLOR, 0xABCDEF);
    rider.put(ZVBMD_HUMAN_HAT, 1), rider.put(ZVBMD_HUMAN_RELATIVE, 1);
    AttrRec riders(ZVBMD_RIDERS_BYTES, 0);
    riders.ptr(ZVBMD_RIDERS_FIRST, rider.data());
    AttrRec a(ZVBMD_NMV_BYTES, ZVIVS_OBJ_ATTR_NONMOTOR);
    a.put(ZVBMD_NMV_TYPE, 3), a.put(ZVBMD_NMV_COLOR, 9), a.put(ZVBMD_NMV_RIDER_NUM, 2);
    a.ptr(ZVBMD_NMV_RIDERS, riders.data());
    BMD_RZT_RECORD r;
    ASSERT_TRUE(build(b.get(), ZVIVS_OBJ_ATTR_NONMOTOR, a, &r));
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&r);
    EXPECT_EQ(r.type, 8u);
    EXPECT_EQ(r.ruleId, 1);
    EXPECT_EQ(r.relativeFlag, 1u);
    EXPECT_EQ(u32(raw + 104), 3u);
    EXPECT_EQ(u32(raw + 108), 1u);
    EXPECT_EQ(r.color, 9u);
    EXPECT_EQ(raw[BMD_RZT_UPPER], 5);
    EXPECT_EQ(r.upperColor, 0xABCDEFu);
    EXPECT_EQ(r.attrBits, 2u << 6);
    EXPECT_EQ(r.hatType, 1);
    a.put(ZVBMD_NMV_RIDER_NUM, 0);
    ASSERT_TRUE(build(b.get(), ZVIVS_OBJ_ATTR_NONMOTOR, a, &r));
    EXPECT_EQ(u32(raw + 108), 0u);
    EXPECT_EQ(raw[BMD_RZT_UPPER], 0);
    EXPECT_EQ(r.upperColor | r.attrBits | r.hatType, 0u);
}

// A vehicle takes its colour, brand, plate (one row or two) and its windows with the phone, belt
// and smoking findings, each with its presence mask.
TEST(Bmd_VehicleRecord, takesItsPlateWindowsAndFindings) {
    auto b = recordBmd({152});
    AttrRec color(ZVBMD_COLOR_BYTES, 0), brand(ZVBMD_BRAND_BYTES, 0);
    color.put(ZVBMD_COLOR_VALUE, 5);
    brand.put(ZVBMD_BRAND_LOGO, 11), brand.put(ZVBMD_BRAND_SERIES, 12);
    brand.put(ZVBMD_BRAND_YEAR, 13), brand.put(ZVBMD_BRAND_TYPE, 14);
    AttrRec plate(ZVBMD_VPLATE_BYTES, 0);
    std::memcpy(plate.a.data() + ZVBMD_VPLATE_TEXT, "AB123", 5);
    std::memcpy(plate.a.data() + ZVBMD_VPLATE_COUNTRY, "CHN", 3);
    plate.rect(ZVBMD_VPLATE_RECT, {30, 40, 70, 50});
    plate.put(ZVBMD_VPLATE_TYPE, 258), plate.put(ZVBMD_VPLATE_COLOR, 4);
    plate.put(ZVBMD_VPLATE_SUBTYPE, 9);
    AttrRec win(ZVBMD_WIN_BYTES, 0);
    win.rect(ZVBMD_WIN_RECT, {10, 20, 110, 60});
    win.put(ZVBMD_WIN_COUNT2, 1), win.rect(ZVBMD_WIN_RECT2, {120, 20, 220, 60});
    win.put(ZVBMD_WIN_DRIVER_PHONE, 1), win.put(ZVBMD_WIN_PASSENGER_PHONE, 1);
    win.put(ZVBMD_WIN_BELT, 2), win.put(ZVBMD_WIN_SMOKING, 1);
    AttrRec a(ZVBMD_VEH_BYTES, ZVIVS_OBJ_ATTR_VEHICLE);
    a.put(ZVBMD_FLAGS, 1u << ZVBMD_VEH_F_WINDOW1 | 1u << ZVBMD_VEH_F_WINDOW |
                           1u << ZVBMD_VEH_F_DRIVER_PHONE | 1u << ZVBMD_VEH_F_PASSENGER_PHONE |
                           1u << ZVBMD_VEH_F_BELT | 1u << ZVBMD_VEH_F_SMOKING);
    a.ptr(ZVBMD_VEH_COLOR, color.data()), a.ptr(ZVBMD_VEH_BRAND, brand.data());
    a.ptr(ZVBMD_VEH_PLATE, plate.data()), a.ptr(ZVBMD_VEH_WINDOW, win.data());
    BMD_RZT_RECORD r;
    ASSERT_TRUE(build(b.get(), ZVIVS_OBJ_ATTR_VEHICLE, a, &r));
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&r);
    EXPECT_EQ(r.type, 4u);
    EXPECT_EQ(r.plateId, 41u);
    EXPECT_EQ(r.color, 5u);
    const int16_t info[4] = {11, 12, 13, 14};
    EXPECT_EQ(std::memcmp(r.typeInfo, info, 8), 0);
    EXPECT_EQ(std::string(r.plateText), "AB123");
    EXPECT_EQ(r.twoRow, 0);
    EXPECT_EQ(std::string(r.country, 3), "CHN");
    EXPECT_EQ(r.plateRect.left, 30);
    EXPECT_EQ(r.plateRect.bottom, 50);
    EXPECT_EQ(r.plateType, 21);
    EXPECT_EQ(r.plateSubType, 9);
    EXPECT_EQ(r.plateColor, 0x00FF00u);
    EXPECT_EQ(r.windowNum, 2);
    const int16_t windows[8] = {10, 20, 110, 60, 120, 20, 220, 60};
    EXPECT_EQ(std::memcmp(r.windows, windows, 16), 0);
    EXPECT_EQ(r.phone, 3);
    EXPECT_EQ(r.phoneMask, 3);
    EXPECT_EQ(r.belt, 2);
    EXPECT_EQ(r.beltMask, 1);
    EXPECT_EQ(r.smoking, 1);
    EXPECT_EQ(r.smokingMask, 1);
    EXPECT_EQ(raw[156] | raw[157], 0);  // no sun visor
    // A two-row plate gives its 64 bytes of text.
    std::memcpy(plate.a.data() + ZVBMD_VPLATE_TEXT2, "XY\nZ789", 7);
    ASSERT_TRUE(build(b.get(), ZVIVS_OBJ_ATTR_VEHICLE, a, &r));
    EXPECT_EQ(r.twoRow, 1);
    EXPECT_EQ(std::string(r.plateText), "XY\nZ789");
    // Without findings none is marked present.
    a.put(ZVBMD_FLAGS, 0);
    ASSERT_TRUE(build(b.get(), ZVIVS_OBJ_ATTR_VEHICLE, a, &r));
    EXPECT_EQ(r.windowNum, 0);
    EXPECT_EQ(r.phone | r.phoneMask | r.belt | r.beltMask | r.smoking | r.smokingMask, 0);
    // A phone looked for but not seen keeps its bit clear and its mask set.
    a.put(ZVBMD_FLAGS, 1u << ZVBMD_VEH_F_DRIVER_PHONE | 1u << ZVBMD_VEH_F_PASSENGER_PHONE);
    win.put(ZVBMD_WIN_DRIVER_PHONE, 0);
    ASSERT_TRUE(build(b.get(), ZVIVS_OBJ_ATTR_VEHICLE, a, &r));
    EXPECT_EQ(r.phone, 2);
    EXPECT_EQ(r.phoneMask, 3);
    win.put(ZVBMD_WIN_DRIVER_PHONE, 1), win.put(ZVBMD_WIN_PASSENGER_PHONE, 0);
    ASSERT_TRUE(build(b.get(), ZVIVS_OBJ_ATTR_VEHICLE, a, &r));
    EXPECT_EQ(r.phone, 1);
    EXPECT_EQ(r.phoneMask, 3);
}

// A plate sub-record shorter than its layout gives only the fields that lie inside its size:
// ending with the two-row text it has that text but no country; a byte shorter, the one-row text.
TEST(Bmd_VehicleRecord, takesOnlyThePlateFieldsItsSubRecordHolds) {
    auto b = recordBmd({152});
    struct Case {
        uint32_t size;
        const char *text, *country;
    };
    for (const Case& c :
         {Case{88, "XY\nZ789", ""}, Case{87, "AB123", ""}, Case{91, "XY\nZ789", "CHN"}}) {
        SCOPED_TRACE(c.size);
        AttrRec plate(ZVBMD_VPLATE_BYTES, 0);
        std::memcpy(plate.a.data() + ZVBMD_VPLATE_TEXT, "AB123", 5);
        std::memcpy(plate.a.data() + ZVBMD_VPLATE_TEXT2, "XY\nZ789", 7);
        std::memcpy(plate.a.data() + ZVBMD_VPLATE_COUNTRY, "CHN", 3);
        plate.put(0, c.size);
        AttrRec a(ZVBMD_VEH_BYTES, ZVIVS_OBJ_ATTR_VEHICLE);
        a.ptr(ZVBMD_VEH_PLATE, plate.data());
        BMD_RZT_RECORD r;
        ASSERT_TRUE(build(b.get(), ZVIVS_OBJ_ATTR_VEHICLE, a, &r));
        EXPECT_EQ(std::string(r.plateText), c.text);
        EXPECT_EQ(std::string(r.country, strnlen(r.country, 3)), c.country);
    }
}

// The vehicle rule's plate switches: with "vehicle with plate" a vehicle that neither waits for
// a plate nor has one is dropped, with "invalid plate" a plate box without text.
TEST(Bmd_VehicleRecord, thePlateSwitchesDropVehicles) {
    auto b = recordBmd({152});
    AttrRec plate(ZVBMD_VPLATE_BYTES, 0);
    plate.rect(ZVBMD_VPLATE_RECT, {30, 40, 70, 50});
    AttrRec a(ZVBMD_VEH_BYTES, ZVIVS_OBJ_ATTR_VEHICLE);
    BMD_RZT_RECORD r;
    b->rules[0].vehWithPlate = 1;
    EXPECT_FALSE(build(b.get(), ZVIVS_OBJ_ATTR_VEHICLE, a, &r));
    a.put(ZVBMD_VEH_RELATIVE, 1);
    EXPECT_TRUE(build(b.get(), ZVIVS_OBJ_ATTR_VEHICLE, a, &r));
    a.put(ZVBMD_VEH_RELATIVE, 0), a.put(ZVBMD_VEH_PLATE_NUM, 1);
    EXPECT_TRUE(build(b.get(), ZVIVS_OBJ_ATTR_VEHICLE, a, &r));
    b->rules[0].vehWithPlate = 0;
    a.ptr(ZVBMD_VEH_PLATE, plate.data());
    EXPECT_TRUE(build(b.get(), ZVIVS_OBJ_ATTR_VEHICLE, a, &r));
    b->rules[0].invalidPlate = 1;
    EXPECT_FALSE(build(b.get(), ZVIVS_OBJ_ATTR_VEHICLE, a, &r));
    std::memcpy(plate.a.data() + ZVBMD_VPLATE_TEXT, "AB1", 3);
    EXPECT_TRUE(build(b.get(), ZVIVS_OBJ_ATTR_VEHICLE, a, &r));
}

// A plate record: the car box as its rectangle, the vehicle rule's id, its type as the plug-in
// gives it; dropped by the rule's plate switches and, with size filter type 0, by the car box.
struct PlateCase {
    const char* name;
    int16_t plate[4], car[4];
    const char* text;
    uint8_t vehWithPlate, invalidPlate;
    uint32_t filterType;
    bool kept;
};

class Bmd_PlateRecord : public ::testing::TestWithParam<PlateCase> {};

TEST_P(Bmd_PlateRecord, isKeptOrDroppedByTheVehicleRule) {
    const PlateCase& c = GetParam();
    auto b = recordBmd({151, 152});
    wkfl_bmd::Rule& rule = b->rules[1];
    rule.vehWithPlate = c.vehWithPlate, rule.invalidPlate = c.invalidPlate;
    rule.filterType = c.filterType;
    rule.minW = 100, rule.minH = 50, rule.maxW = 300, rule.maxH = 400;
    AttrRec a(ZVBMD_PLATE_BYTES, ZVIVS_OBJ_ATTR_PLATE);
    std::memcpy(a.a.data() + ZVBMD_PLATE_TEXT, c.text, std::strlen(c.text));
    a.rect(ZVBMD_PLATE_RECT, c.plate), a.rect(ZVBMD_PLATE_CAR_RECT, c.car);
    a.put(ZVBMD_PLATE_TYPE, 258), a.put(ZVBMD_PLATE_COLOR, 3), a.put(ZVBMD_PLATE_RELATIVE, 1);
    BMD_RZT_RECORD r;
    ASSERT_EQ(build(b.get(), ZVIVS_OBJ_ATTR_PLATE, a, &r), c.kept);
    if (!c.kept) return;
    EXPECT_EQ(r.type, 16u);
    EXPECT_EQ(r.ruleId, 2);
    EXPECT_EQ(r.relativeFlag, 1u);
    EXPECT_EQ(r.plateId, 41u);
    EXPECT_EQ(r.plateType, 258);
    EXPECT_EQ(r.plateColor, 0xFFFFFFu);
    const int16_t got[4] = {r.rect.left, r.rect.top, r.rect.right, r.rect.bottom};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], c.car[k]) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Bmd_PlateRecord,
    ::testing::Values(
        PlateCase{"plain", {10, 10, 40, 20}, {0, 0, 200, 100}, "AB1", 0, 0, 1, true},
        PlateCase{"noBoxKept", {10, 10, 10, 20}, {0, 0, 200, 100}, "AB1", 0, 0, 1, true},
        PlateCase{"noBoxDropped", {10, 10, 40, 10}, {0, 0, 200, 100}, "AB1", 1, 0, 1, false},
        PlateCase{"boxWithPlate", {10, 10, 40, 20}, {0, 0, 200, 100}, "AB1", 1, 0, 1, true},
        PlateCase{"noTextKept", {10, 10, 40, 20}, {0, 0, 200, 100}, "", 0, 0, 1, true},
        PlateCase{"noTextDropped", {10, 10, 40, 20}, {0, 0, 200, 100}, "", 0, 1, 1, false},
        // Only a plate box of positive size without text is an invalid plate.
        PlateCase{"noBoxNoTextKept", {10, 10, 10, 20}, {0, 0, 200, 100}, "", 0, 1, 1, true},
        PlateCase{"sizeFits", {10, 10, 40, 20}, {0, 0, 100, 50}, "AB1", 0, 0, 0, true},
        PlateCase{"carTooNarrow", {10, 10, 40, 20}, {0, 0, 99, 100}, "AB1", 0, 0, 0, false},
        PlateCase{"carTooLow", {10, 10, 40, 20}, {0, 0, 200, 49}, "AB1", 0, 0, 0, false},
        PlateCase{"carTallerThanBoth", {10, 10, 40, 20}, {0, 0, 200, 401}, "AB1", 0, 0, 0, false},
        PlateCase{
            "carTallerThanMaxWidthOnly", {10, 10, 40, 20}, {0, 0, 200, 350}, "AB1", 0, 0, 0, true}),
    [](const ::testing::TestParamInfo<PlateCase>& i) { return std::string(i.param.name); });

// ---- frame input --------------------------------------------------------------------------------
// The workflow object alone with its slots, a release counter for the service and a plug-in handle
// whose region records and process call fail on demand.
struct FeedSeen {
    std::vector<uint32_t> released;  // frame sequences handed back to the service
    std::vector<uint32_t> sent;      // record types of UpdateAlgorithmInfo
    std::vector<zvivs_pic_v2_t> images;
    int sendRc = 0, processRc = 0;
};
FeedSeen g_feed;

int feedRelease(SI_SERVICE*, uint32_t seq) {
    g_feed.released.push_back(seq);
    return 0;
}
int32_t feedRecord(zvivs_common_interface_t*, zvivs_vds_algorithm_t* rec) {
    g_feed.sent.push_back(rec->type);
    return g_feed.sendRc;
}
int32_t feedProcess(ivs_handle_t*, uint32_t n, zvivs_pic_v2_t** pics, zvivs_vds_result_t***) {
    for (uint32_t i = 0; i < n; ++i) g_feed.images.push_back(*pics[i]);
    return g_feed.processRc;
}

class Bmd_Feed : public ::testing::Test {
public:
    void SetUp() override {
        using namespace wkfl_bmd;
        g_feed = FeedSeen{};
        b_.reset(new Bmd());
        SubIliParam p{};
        p.OpReleaseData = feedRelease;
        WKFL_frameInit(&b_->f, &kBmd.k, &p);
        ASSERT_EQ(OSA_mutexCreate(0, &b_->f.lock), 0);
        ASSERT_EQ(OSA_mutexCreate(0, &b_->f.relMutex), 0);
        ASSERT_EQ(WKFL_frameSlotsInit(&b_->f, WKFL_FRAME_REC_SIZE, 0), 0);
        ext_.assign(b_->f.slotNum, SlotExt{});
        for (uint16_t i = 0; i < b_->f.slotNum; ++i) b_->f.slots[i].ext = &ext_[i];
        b_->pd = &pd_;
        h_.common.UpdateAlgorithmInfo = feedRecord;
        h_.ProcessImageMulti = feedProcess;
        b_->f.handle = &h_;
        b_->bmdEnable = 1;
        b_->cameraId = 7;
        b_->width = 320, b_->height = 180;
        d_.frmSeq = 42, d_.width = 320, d_.height = 180, d_.stride = 384;
        d_.format = 4;  // NV21
        d_.virAddr = reinterpret_cast<uintptr_t>(pixels_.data());
        d_.phyAddr = 0x1000;
    }
    void TearDown() override {
        WKFL_frameSlotsFree(&b_->f);
        OSA_mutexDelete(b_->f.relMutex);
        OSA_mutexDelete(b_->f.lock);
    }
    int feed() { return wkfl_bmd::kBmd.feed(&b_->f, &d_); }
    int freeSlots() { return OSA_queGetCount(b_->f.comm.hFrameQueFree); }

    std::unique_ptr<wkfl_bmd::Bmd> b_;
    std::vector<wkfl_bmd::SlotExt> ext_;
    ANLS_PD_BMD_CFG pd_{};
    ivs_handle_t h_{};
    WKFL_FRAME_REC d_{};
    std::array<uint8_t, 64> pixels_{};
};

// A frame of the current size goes to the plug-in once, in its colour space and for the
// workflow's camera, and stays held: its slot is with the plug-in and the frame is not returned.
TEST_F(Bmd_Feed, aFrameGoesToThePluginInItsColourSpaceAndIsHeld) {
    for (auto [format, space] : {std::pair<uint16_t, int32_t>{4, 15}, {3, 12}}) {
        SCOPED_TRACE(format);
        g_feed.images.clear();
        d_.format = format;
        const int before = freeSlots();
        ASSERT_EQ(feed(), 0);
        ASSERT_EQ(g_feed.images.size(), 1u);
        const zvivs_pic_v2_t& img = g_feed.images[0];
        EXPECT_EQ(img.color_space, space);
        EXPECT_EQ(img.camera_id, 7u);
        EXPECT_EQ(img.width, 320);
        EXPECT_EQ(img.index, 42u);
        EXPECT_NE(img.per_frame_cfg, nullptr);
        // The release callback finds the frame again by the image's own word.
        WKFL_SLOT* s = WKFL_frameSlotOf(&b_->f, img.priv);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->holders, 1u);
        EXPECT_EQ(reinterpret_cast<const WKFL_FRAME_REC*>(s->desc)->frmSeq, 42u);
        EXPECT_EQ(freeSlots(), before - 1);
    }
    EXPECT_TRUE(g_feed.sent.empty()) << "the size did not change";
    EXPECT_TRUE(g_feed.released.empty());
}

// A new frame size or changed regions send the regions and the size filter before the frame,
// once: the next frame of that size sends nothing.
TEST_F(Bmd_Feed, aNewSizeOrChangedRegionsAreSentBeforeTheFrame) {
    struct Case {
        const char* name;
        uint16_t width, height;
        uint8_t regionsChanged;
    };
    for (const Case& c :
         {Case{"width", 640, 180, 0}, Case{"height", 320, 360, 0}, Case{"regions", 320, 180, 1}}) {
        SCOPED_TRACE(c.name);
        b_->width = 320, b_->height = 180;
        d_.width = c.width, d_.height = c.height;
        b_->regionsChanged = c.regionsChanged;
        g_feed.sent.clear(), g_feed.images.clear();
        ASSERT_EQ(feed(), 0);
        ASSERT_GE(g_feed.sent.size(), 2u);
        EXPECT_EQ(g_feed.sent.front(), 0x2002u);
        EXPECT_EQ(g_feed.sent.back(), 0x2001u);
        EXPECT_EQ(b_->width, c.width);
        EXPECT_EQ(b_->height, c.height);
        EXPECT_EQ(b_->stride, 384u);
        EXPECT_EQ(b_->regionsChanged.load(), 0);
        EXPECT_EQ(g_feed.images.size(), 1u);
        g_feed.sent.clear();
        ASSERT_EQ(feed(), 0);
        EXPECT_TRUE(g_feed.sent.empty());
    }
}

// Every frame that does not reach the plug-in, or that the plug-in refuses, is answered -1,
// handed back to the service at once and leaves every slot free.
TEST_F(Bmd_Feed, aFrameThatIsNotProcessedIsReturnedAndItsSlotFreed) {
    struct Case {
        const char* name;
        std::function<void(Bmd_Feed&)> arrange;
        size_t processCalls;
        uint32_t framesAfter;    // the frame counter restarts only when detection is off
        uint8_t regionsChanged;  // a refused region record is sent again with the next frame
    };
    const Case cases[] = {
        {"disabled", [](Bmd_Feed& t) { t.b_->bmdEnable = 0; }, 0, 0, 0},
        {"regionsRefused",
         [](Bmd_Feed& t) {
             t.b_->regionsChanged = 1;
             g_feed.sendRc = -5;
         },
         0, 6, 1},
        {"sizeRefused",
         [](Bmd_Feed& t) {
             t.d_.width = 640;
             g_feed.sendRc = -5;
         },
         0, 6, 0},
        {"format", [](Bmd_Feed& t) { t.d_.format = 1; }, 0, 6, 0},
        {"noPixels", [](Bmd_Feed& t) { t.d_.virAddr = 0; }, 0, 6, 0},
        {"processRefused", [](Bmd_Feed&) { g_feed.processRc = -3; }, 1, 6, 0},
        {"noFreeSlot",
         [](Bmd_Feed& t) {
             while (WKFL_frameSlotTake(&t.b_->f, 0) != nullptr) {
             }
         },
         0, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        b_->frames = 5;
        c.arrange(*this);
        const int before = freeSlots();
        EXPECT_EQ(feed(), -1);
        EXPECT_EQ(g_feed.released, std::vector<uint32_t>{42});
        EXPECT_EQ(g_feed.images.size(), c.processCalls);
        EXPECT_EQ(freeSlots(), before);
        for (uint16_t i = 0; i < b_->f.slotNum; ++i) EXPECT_EQ(b_->f.slots[i].holders, 0u);
        EXPECT_EQ(b_->frames, c.framesAfter);
        EXPECT_EQ(b_->regionsChanged.load(), c.regionsChanged);
    }
}

// A refused feed control is only logged.
TEST(Bmd_Config, theEnableDrivesTheFeed) {
    BmdEnv env("{}");
    expectEnableControlsTheFeed(WKFL_bmdRow(), kScene, {0, 0});
}

// The enable's own refusals answer -1 and leave the feed as it was: a body too short for the
// word, and a disable whose flush the plug-in refuses.
TEST(Bmd_Config, aRefusedEnableAnswersMinusOneAndControlsNothing) {
    BmdEnv env(R"({"fail": {"UpdateAlgorithmInfo/0x200f": -4}})");
    DirectRow w(WKFL_bmdRow(), kScene);
    ASSERT_EQ(w.create(), 0);
    ASSERT_EQ(w.config(kTagIvenS, {1}), 0);
    const struct {
        const char* what;
        std::vector<uint8_t> body;
    } kCases[] = {{"three bytes", {0, 0, 0}}, {"a disable whose flush is refused", {0, 0, 0, 0}}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        const size_t had = w.controls().size();
        EXPECT_EQ(w.configBody(kTagIvenS, k.body), -1);
        EXPECT_EQ(w.controls().size(), had) << "a feed control for a refused enable";
    }
}

}  // namespace
}  // namespace wkfltest
