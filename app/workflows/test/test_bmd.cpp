// The body and vehicle detection workflow through "ICRT"/"IDLT" and its service node, with the
// stand-in "libzvivs_sdk_bmd_debug.so": snapshot decisions on a snap line, relative-object
// pairing with its expiry, plate and vehicle merging, face de-duplication, frames with nothing to
// report, the record and linked-section limits; blocks read by their layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/workflows/test/WkflTestSupport.h"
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
           const std::string& scene = wkfltest::kScene)
        : core(bmdPd(pdExtra), kBmdSvc, scene) {
        writeFile(core.root() + "/app/alg/bmd/cfg.json", pluginCfg);
    }
    int create() { return an.create(0, kScene, 0); }
    int enable(uint32_t on) { return an.execute(kTagIven, &on, 4); }
    int rules(const std::vector<BmdRule>& r) {
        auto b = bmdRules(r);
        return an.execute(kTagIset, b.data(), static_cast<uint32_t>(b.size()));
    }
    std::vector<uint64_t> stats() { return core.kitStats("libzvivs_sdk_bmd_debug.so"); }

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
    uint16_t attrBits = 0;  // bytes 112..113
};

struct BmdBlock {
    bool ok = false;
    uint32_t numObj = 0, numDetect = 0, numFeat = 0, trackLen = 0, frmSeq = 0, secLen = 0;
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
    r.trackLen = u32(h + 4), r.frmSeq = u32(h + 40), r.numObj = u32(h + 44),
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
// rule's, each at three tenths, else 15) and the function-mask bits its features ask for.
struct RuleSetCase {
    const char* name;
    std::vector<BmdRule> rules;
    int snapThr;
    uint64_t maskBits;  // beyond the creation mask
};

class Bmd_RuleSet : public ::testing::TestWithParam<RuleSetCase> {};

TEST_P(Bmd_RuleSet, setsTheFaceSnapThresholdAndTheFeatureBits) {
    const RuleSetCase& c = GetParam();
    BmdEnv env("{}");
    ASSERT_EQ(env.create(), 0);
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
        RuleSetCase{"nonMotorFeature", {rule(153, 50, 0, 1)}, 15, (1ull << 55) | (1ull << 58)}),
    [](const ::testing::TestParamInfo<RuleSetCase>& i) { return std::string(i.param.name); });

struct LineCase {
    uint8_t dir;
    int vx;
    int taken;  // decisions 12 for the box
};

class Bmd_SnapLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(Bmd_SnapLine, vehiclesAreTakenOnceWhenTheyCrossInTheirDirection) {
    const LineCase& c = GetParam();
    std::string scene =
        R"({"paced": false, "depth": 8, "channels": [{"source": "scene", "width": 320, "height": 180,
        "fps": 25, "noise": 2, "background": 60, "objects": [{"x": 20, "y": 60, "w": 40, "h": 40, "vx": )" +
        std::to_string(c.vx) + R"(, "vy": 0, "luma": 240}]}]})";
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

// The line runs from the top left to the bottom right; the box moves right.
INSTANTIATE_TEST_SUITE_P(Cases, Bmd_SnapLine,
                         ::testing::Values(LineCase{0, 6, 0}, LineCase{1, 6, 1}, LineCase{2, 6, 1},
                                           LineCase{2, 0, 0}));

std::string script(const std::string& entries) {
    return R"({"boxType": 3, "script": [)" + entries + "]}";
}

TEST(Bmd_Pairing, faceAndBodyComeOutTogetherAndAWaitingFaceExpires) {
    BmdEnv env(script(
        R"({"seq": 5, "replace": 1, "objects": [{"id": 50, "type": 6, "relative": 1, "noTrack": 1, "rect": [100, 100, 150, 150]}]},
                         {"seq": 8, "replace": 1, "objects": [{"id": 50, "type": 1, "relative": 1, "noTrack": 1, "rect": [80, 90, 200, 400],
                           "flags": 32, "set": [[72, 1]]}]},
                         {"seq": 10, "replace": 1, "objects": [{"id": 60, "type": 6, "noTrack": 1, "relative": 1, "noTrack": 1}]})"));
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.rules({BmdRule{151, 1}, BmdRule{153, 2}}), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(1));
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

TEST(Bmd_Pairing, plateAndVehicleMergeAndALonePlateIsAVehicle) {
    BmdEnv env(script(
        R"({"seq": 5, "replace": 1, "objects": [{"id": 70, "type": 2, "relative": 1, "noTrack": 1, "rect": [200, 200, 500, 400]}]},
                         {"seq": 6, "replace": 1, "objects": [{"id": 70, "type": 5, "relative": 1, "noTrack": 1, "rect": [300, 300, 360, 320],
                           "plate": {"text": "AB123", "rect": [300, 300, 360, 320], "carRect": [210, 190, 510, 410], "color": 2, "type": 17}}]},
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
    EXPECT_EQ(veh.plateColor, 0x00FFFFu);
    EXPECT_EQ(veh.rect[0], 210);  // the plate's car box
    EXPECT_EQ(veh.rect[3], 410);
    ASSERT_EQ(blocks[1].recs.size(), 1u);
    EXPECT_EQ(blocks[1].recs[0].type, 4u);
    EXPECT_EQ(blocks[1].recs[0].id, 100080u);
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
                                           CutCase{4, 2.0f, 1.5f, 2.0f, {370, 370, 490, 580}}));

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
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.rules({BmdRule{151, 1}}), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(1));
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

}  // namespace
}  // namespace wkfltest
