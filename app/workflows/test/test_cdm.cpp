// The CDM workflow through "ICRT"/"IDLT" and its service node with the stand-in CDM plug-in:
// the Vlm frame rate, "SFMT" against the heat-map room, the union coverage against a pixel
// count, the object cap, held area alarms, staff entries, results without alarms and the heat
// map; blocks read by their layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/workflows/test/SceneTestEnv.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_cdm.h"

namespace wkfltest {
namespace {

const SceneSpec kCdm{"videoAnalyseSceneCrowdDistriMap", 37,    "Cdm", WKFL_TEST_CDM_PLUGIN,
                     "libzvivs_sdk_cdm_debug.so",       "cdm", "",    true};

std::string cdmPd(const std::string& extra = "") {
    return (extra.empty() ? std::string() : extra + ", ") +
           R"("pAlgLibPath": "./alg/libzvivs_sdk_cdm_debug.so", "pCfgFilePath": "./alg/cdm/cfg.json",
           "vlmAlgLibPath": "./alg/libzvivs_sdk_cdm_debug.so", "vlmAlgCfgPath": "./alg/cdm/cfg.json",
           "algCameraHgtMax": 2000)";
}

struct CdmArea {
    uint32_t ruleId, uniqueId;
    std::vector<std::pair<int, int>> pts;
};

std::vector<uint8_t> cdmRules(const std::vector<CdmArea>& areas) {
    std::vector<uint8_t> b(CDM_RULE_BYTES, 0);
    const uint32_t head[8] = {77, 5, 1, 1, 1, 0, static_cast<uint32_t>(areas.size()), 0};
    std::memcpy(b.data(), head, sizeof head);
    for (size_t i = 0; i < areas.size(); ++i) {
        uint8_t* e = b.data() + 32 + 152 * i;
        const uint32_t w[7] = {areas[i].ruleId,
                               5,
                               1,
                               1,
                               areas[i].uniqueId,
                               0,
                               static_cast<uint32_t>(areas[i].pts.size())};
        std::memcpy(e, w, sizeof w);
        for (size_t q = 0; q < areas[i].pts.size() && q < 30; ++q) {
            const int16_t xy[2] = {static_cast<int16_t>(areas[i].pts[q].first),
                                   static_cast<int16_t>(areas[i].pts[q].second)};
            std::memcpy(e + 28 + 4 * q, xy, 4);
        }
    }
    return b;
}

std::vector<uint8_t> region(const std::vector<std::pair<int, int>>& pts) {
    std::vector<uint8_t> b(136, 0);
    const uint32_t w[3] = {1, 1, static_cast<uint32_t>(pts.size())};
    std::memcpy(b.data(), w, sizeof w);
    for (size_t q = 0; q < pts.size() && q < 30; ++q) {
        const int16_t xy[2] = {static_cast<int16_t>(pts[q].first),
                               static_cast<int16_t>(pts[q].second)};
        std::memcpy(b.data() + 12 + 4 * q, xy, 4);
    }
    return b;
}

const std::vector<std::pair<int, int>> kSquare = {
    {0, 0}, {100, 0}, {100, 100}, {0, 100}};  // 10000 units

struct CdmAlarm {
    uint32_t ruleId, uniqueId, value, cover;
};
struct CdmBlock {
    uint32_t seq, hook, has, staffNum, ruleWord, staffValue, alarmNum, objNum, cover, heatLen,
        heatW, heatH;
    std::vector<CdmAlarm> alarms;
    int32_t firstObj[4];
    uint8_t heatByte;
    uint64_t digest;  // of the block's bytes up to the end of its heat map
};

CdmBlock readCdm(const std::vector<uint8_t>& b) {
    CdmBlock r{};
    if (b.size() < CDM_BLOCK_FIXED) return r;
    const uint8_t* p = b.data();
    r.seq = u32(p), r.hook = u32(p + 4), r.has = u32(p + 8), r.staffNum = u32(p + 12),
    r.ruleWord = u32(p + 16);
    r.staffValue = u32(p + 60), r.alarmNum = u32(p + 64), r.objNum = u32(p + 196),
    r.cover = u32(p + 200);
    for (uint32_t i = 0; i < r.alarmNum && i < 8; ++i)
        r.alarms.push_back({u32(p + 68 + 16 * i), u32(p + 72 + 16 * i), u32(p + 76 + 16 * i),
                            u32(p + 80 + 16 * i)});
    for (int q = 0; q < 4; ++q) r.firstObj[q] = i32(p + 204 + 4 * q);
    r.heatLen = u32(p + CDM_OFF_HEAT_LEN), r.heatW = u32(p + CDM_OFF_HEAT_W),
    r.heatH = u32(p + CDM_OFF_HEAT_H);
    r.heatByte = p[CDM_OFF_HEAT];
    const size_t end = std::min<size_t>(b.size(), CDM_OFF_HEAT + (r.heatLen - 8));
    r.digest = digest(p, end);
    return r;
}

class CdmEnv : public SceneEnv {
public:
    CdmEnv(const std::string& pdExtra, const std::string& pluginCfg, const SceneSpec& spec = kCdm,
           const std::string& scene = pacedScene())
        : SceneEnv(spec, cdmPd(pdExtra), pluginCfg, scene) {
        an.keep(400);
    }
    std::vector<CdmBlock> run(int ms) {
        std::vector<CdmBlock> out;
        for (const Block& b : collect(ms, -1)) out.push_back(readCdm(b.bytes));
        return out;
    }
    // Creation, the scene region, one area of the square and the analysis switched on.
    void start(const std::vector<CdmArea>& areas = {{31, 7, kSquare}}) {
        ASSERT_EQ(create(), 0);
        ASSERT_EQ(send(IVF_TAG('I', 'S', 'C', 'N'), region(kSquare)), 0);
        ASSERT_EQ(send(kTagIsetS, cdmRules(areas)), 0);
        ASSERT_EQ(enable(1), 0);
    }
};

std::string script(const std::string& entries) {
    return R"({"script": [)" + entries + "]}";
}

uint64_t bruteUnion(const std::vector<std::array<int16_t, 4>>& boxes) {
    std::vector<uint8_t> px(1100 * 1025, 0);
    uint64_t n = 0;
    for (const auto& b : boxes)
        for (int y = std::max<int>(b[1], 0); y < std::min<int>(b[3], 1024); ++y)
            for (int x = b[0]; x < b[2]; ++x)
                if (!px[static_cast<size_t>(y) * 1100 + static_cast<size_t>(x)]++) ++n;
    return n;
}

TEST(CdmUnion, equalTouchingOverlappingAndPastTheEdgeAgainstAPixelCount) {
    auto scratch = std::make_unique<WKFL_CDM_UNION>();
    struct Case {
        const char* what;
        std::vector<std::array<int16_t, 4>> boxes;
        uint64_t want;
    } cases[] = {
        {"two equal boxes", {{0, 0, 10, 10}, {0, 0, 10, 10}}, 100},
        {"touching along an edge", {{0, 0, 10, 10}, {10, 0, 20, 10}}, 200},
        {"overlapping", {{0, 0, 10, 10}, {5, 5, 15, 15}}, 175},
        {"past y 1024", {{0, 1000, 10, 1100}}, 240},
        {"empty box", {{5, 5, 5, 9}}, 0},
        {"no boxes", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WKFL_cdmUnionArea(reinterpret_cast<const int16_t(*)[4]>(c.boxes.data()),
                                    static_cast<uint32_t>(c.boxes.size()), scratch.get()),
                  c.want);
        EXPECT_EQ(bruteUnion(c.boxes), c.want);
    }
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pos(0, 1000), size(1, 90);
    std::vector<std::array<int16_t, 4>> boxes;
    for (int i = 0; i < 300; ++i) {
        int x = pos(rng), y = pos(rng);
        boxes.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y),
                         static_cast<int16_t>(x + size(rng)), static_cast<int16_t>(y + size(rng))});
    }
    EXPECT_EQ(
        WKFL_cdmUnionArea(reinterpret_cast<const int16_t(*)[4]>(boxes.data()), 300, scratch.get()),
        bruteUnion(boxes));
    EXPECT_EQ(
        WKFL_cdmUnionArea(reinterpret_cast<const int16_t(*)[4]>(boxes.data()), 0, scratch.get()),
        0u);
    const int16_t tri[3][2] = {{0, 0}, {100, 0}, {0, 100}};
    EXPECT_EQ(WKFL_cdmPolygonArea(tri, 3), 5000u);
    EXPECT_EQ(WKFL_cdmPolygonArea(tri, 2), 0u);
}

TEST(Cdm, coverageObjectCapStaffAndResultsWithoutAlarms) {
    CdmEnv env(
        "",
        script(
            R"({"seq": 3, "replace": true, "objects": [{"rect": [0, 0, 50, 100]}, {"rect": [25, 0, 75, 100]}],
        "areas": [{"id": 7, "value": 40.6, "rects": [[0, 0, 50, 100]], "long": true}],
        "staff": {"value": 3.7, "rects": [[1, 2, 3, 4]]}},
      {"seq": 5, "replace": true, "many": {"count": 10241}},
      {"seq": 6, "replace": true, "staff": {"value": 2, "rects": [[1, 2, 3, 4], [5, 6, 7, 8]]}},
      {"from": 7, "to": 100000, "replace": true})"));
    env.start();
    auto blocks = env.run(2500);  // past the hold of seq 3's alarm
    ASSERT_GE(blocks.size(), 40u);
    const CdmBlock* b3 = nullptr;
    for (const CdmBlock& b : blocks)
        if (b.seq == 3) b3 = &b;
    ASSERT_NE(b3, nullptr);
    EXPECT_EQ(b3->has, 1u);
    EXPECT_EQ(b3->objNum, 2u);
    EXPECT_EQ(b3->cover, 75u);        // 7500 of the 10000-unit region
    EXPECT_EQ(b3->firstObj[2], 400);  // 50 x 8
    ASSERT_EQ(b3->alarms.size(), 1u);
    EXPECT_EQ(b3->alarms[0].ruleId, 31u);
    EXPECT_EQ(b3->alarms[0].uniqueId, 7u);
    EXPECT_EQ(b3->alarms[0].value, 40u);
    EXPECT_EQ(b3->alarms[0].cover, 50u);
    EXPECT_EQ(b3->staffNum, 1u);
    EXPECT_EQ(b3->staffValue, 3u);
    EXPECT_EQ(b3->ruleWord, 77u);
    EXPECT_EQ(b3->hook, 0u);  // snapModeMask is not 2
    EXPECT_EQ(b3->digest, 0x25fead162324f219ull) << "the block's bytes as they always were";
    // The 10241-object frame is held-over (it has no alarm) yet it came within the hold of seq 3:
    // find the largest object count any block reported instead.
    uint32_t most = 0, plain = 0, staffOfTwo = 0;
    for (const CdmBlock& b : blocks) {
        most = std::max(most, b.objNum);
        if (b.has == 0 && b.seq == 0) ++plain;  // delivered without a result and without a sequence
        if (b.staffNum == 2) ++staffOfTwo;
    }
    EXPECT_LE(most, CDM_OBJ_MAX);
    EXPECT_GE(plain, 10u);
    EXPECT_EQ(staffOfTwo, 0u);  // a short list of two gives no staff result
    ASSERT_EQ(env.destroy(), 0);
    auto st = env.stats();
    EXPECT_GT(st[0], 0u);
    EXPECT_EQ(st[0], st[1]);
    EXPECT_EQ(st[2], 0u);
}

// One result's block, by case: coverage rounded half away from zero and capped at 100, at most
// five staff boxes, a staff entry of another rule skipped, at most eight area alarms.
TEST(Cdm, resultBlockBounds) {
    struct Case {
        const char* what;
        std::string frame;  // members of the script entry of frame 3
        uint32_t cover, alarmNum, alarmCover, staffNum, staffValue;
    } cases[] = {
        {"16.5 percent rounds to 17",
         R"("objects": [{"rect": [0, 0, 33, 50]}],
            "areas": [{"id": 7, "value": 1, "rects": [[0, 0, 33, 50]], "long": true}])",
         17, 1, 17, 0, 0},
        {"more than the region is 100 percent",
         R"("objects": [{"rect": [0, 0, 200, 200]}],
            "areas": [{"id": 7, "value": 1, "rects": [[0, 0, 200, 200]], "long": true}])",
         100, 1, 100, 0, 0},
        {"six staff boxes keep five",
         R"("staff": {"value": 2.5, "long": true, "rects": [[1, 1, 2, 2], [1, 1, 2, 2], [1, 1, 2, 2],
            [1, 1, 2, 2], [1, 1, 2, 2], [1, 1, 2, 2]]})",
         0, 0, 0, 5, 2},
        {"a staff entry of another rule is skipped",
         R"("staff": {"rule": 77, "value": 2, "long": true, "rects": [[1, 1, 2, 2]]},
            "areas": [{"id": 7, "value": 1}])",
         0, 1, 0, 0, 0},
        {"nine area alarms keep eight",
         R"("objects": [{"rect": [0, 0, 10, 10]}], "areas": [{"id": 7}, {"id": 7}, {"id": 7},
            {"id": 7}, {"id": 7}, {"id": 7}, {"id": 7}, {"id": 7}, {"id": 7}])",
         1, 8, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CdmEnv env("", script(R"({"seq": 3, "replace": true, )" + c.frame +
                              R"(}, {"from": 0, "to": 100000, "replace": true})"));
        env.start();
        auto blocks =
            env.collect(10000, -1, [](const Block& b) { return readCdm(b.bytes).seq == 3; });
        const CdmBlock* b3 = nullptr;
        CdmBlock got{};
        for (const Block& b : blocks)
            if (readCdm(b.bytes).seq == 3) got = readCdm(b.bytes), b3 = &got;
        ASSERT_NE(b3, nullptr);
        EXPECT_EQ(b3->cover, c.cover);
        EXPECT_EQ(b3->alarmNum, c.alarmNum);
        if (!b3->alarms.empty()) {
            EXPECT_EQ(b3->alarms[0].cover, c.alarmCover);
        }
        EXPECT_EQ(b3->staffNum, c.staffNum);
        EXPECT_EQ(b3->staffValue, c.staffValue);
        if (c.alarmNum == 8) {
            EXPECT_EQ(b3->objNum, 1u);
        }
        ASSERT_EQ(env.destroy(), 0);
    }
}

TEST(Cdm, tenThousandAndOneObjectsKeepTheCap) {
    CdmEnv env("",
               script(R"({"from": 0, "to": 100000, "replace": true, "many": {"count": 10241}})"));
    env.start();
    auto blocks = env.run(600);
    ASSERT_FALSE(blocks.empty());
    for (const CdmBlock& b : blocks) EXPECT_EQ(b.objNum, CDM_OBJ_MAX);
}

// With snapshots taken from held frames (snapModeMask 2), a block with a result keeps its frame
// for the snapshot and says so; blocks without a result keep nothing. "PCUK" gives it back.
TEST(Cdm, aBlockWithAResultHooksItsFrameWhenSnapshotsHoldFrames) {
    CdmEnv env(
        "\"snapModeMask\": 2",
        script(R"({"seq": 3, "replace": true, "staff": {"value": 2, "rects": [[1, 2, 3, 4]]}},
                    {"from": 0, "to": 100000, "replace": true})"));
    env.start();
    auto blocks = env.run(800);
    const CdmBlock* b3 = nullptr;
    size_t plain = 0;
    for (const CdmBlock& b : blocks) {
        if (b.seq == 3) b3 = &b;
        if (b.has == 0) {
            ++plain;
            EXPECT_EQ(b.hook, 0u);
        }
    }
    ASSERT_NE(b3, nullptr);
    EXPECT_EQ(b3->has, 1u);
    EXPECT_EQ(b3->hook, 1u);
    EXPECT_GE(plain, 5u);
    EXPECT_EQ(env.log.count("Hook the frame: 3\n"), 1);
    std::vector<uint8_t> seq(4, 0);
    seq[0] = 3;
    EXPECT_EQ(env.send(IVF_TAG('P', 'C', 'U', 'K'), seq), 0);
    ASSERT_EQ(env.destroy(), 0);
    auto st = env.stats();
    EXPECT_EQ(st[0], st[1]);  // the held frame went back too
}

// An area alarm in one frame is repeated by the blocks without alarms within the hold time.
TEST(Cdm, heldAlarmsRepeatWithinTheHoldTime) {
    struct Case {
        bool vlm;
        size_t heldAt, goneAt;  // blocks after the alarm block (25 a second)
    } cases[] = {{false, 12, 32}, {true, 100, 125}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vlm);
        SceneSpec spec = kCdm;
        if (c.vlm) spec.runExtra = R"("sceneParam": 3)";
        CdmEnv env(c.vlm ? "\"vlmRateNum\": 25, \"vlmRateDen\": 1" : "",
                   script(R"({"seq": 4, "replace": true, "objects": [{"rect": [0, 0, 20, 20]}],
                      "areas": [{"id": 7, "value": 9, "rects": [[0, 0, 20, 20]]}]},
                    {"from": 5, "to": 100000, "replace": true})"),
                   spec);
        env.start();
        auto blocks = env.run(c.vlm ? 5800 : 1800);
        size_t at = blocks.size();
        for (size_t i = 0; i < blocks.size(); ++i)
            if (blocks[i].seq == 4) at = i;
        ASSERT_LT(at + c.goneAt, blocks.size());
        const CdmBlock& held = blocks[at + c.heldAt];
        EXPECT_EQ(held.has, 1u);
        ASSERT_EQ(held.alarms.size(), 1u);
        EXPECT_EQ(held.alarms[0].cover, 4u);  // 400 of 10000
        EXPECT_EQ(held.objNum, 1u);
        EXPECT_NE(held.seq, 4u);
        const CdmBlock& gone = blocks[at + c.goneAt];
        EXPECT_EQ(gone.has, 0u);
        EXPECT_TRUE(gone.alarms.empty());
    }
}

TEST(Cdm, vlmRatesOutsideTheirRangeGiveOneFrameInOneHundredTwentyFive) {
    for (const char* rates :
         {"\"vlmRateNum\": 0, \"vlmRateDen\": 3", "\"vlmRateNum\": 300, \"vlmRateDen\": 3"}) {
        SCOPED_TRACE(rates);
        SceneSpec spec = kCdm;
        spec.runExtra = R"("sceneParam": 3)";
        CdmEnv env(
            rates,
            script(
                R"({"from": 0, "to": 100000, "replace": true, "staff": {"value": 1, "rects": [[0, 0, 1, 1]]}})"),
            spec, kScene);  // unpaced: frames as fast as they come
        env.start();
        ASSERT_EQ(env.log.count("Vlm frame count: 125"), 1);
        std::vector<CdmBlock> blocks;
        for (int i = 0; i < 40 && blocks.size() < 3; ++i)
            for (const CdmBlock& b : env.run(250)) blocks.push_back(b);
        ASSERT_GE(blocks.size(), 2u);
        // One frame in 125 goes to the plug-in; a result the workflow had no free slot for is
        // left out, so a later block may come a multiple of 125 frames on.
        for (size_t i = 1; i < blocks.size(); ++i) {
            EXPECT_GT(blocks[i].seq, blocks[i - 1].seq) << i;
            EXPECT_EQ((blocks[i].seq - blocks[i - 1].seq) % 125u, 0u) << i;
        }
    }
}

// The video information goes to the plug-in at creation and again only for a frame of another
// size: frames of the configured size send none.
TEST(Cdm, framesOfTheConfiguredSizeSendNoVideoInformation) {
    CdmEnv env("", script(R"({"from": 0, "to": 100000, "replace": true})"));
    env.start();
    auto infos = reinterpret_cast<uint32_t (*)()>(
        env.core.pluginSymbol(kCdm.pluginName, "KVCDM_videoInfos"));
    ASSERT_NE(infos, nullptr);
    const uint32_t atStart = infos();
    EXPECT_GE(atStart, 1u);
    for (int i = 0; i < 40 && env.stats()[0] < 5; ++i) env.run(100);
    ASSERT_GE(env.stats()[0], 5u) << "frames analysed";
    EXPECT_EQ(infos(), atStart);
}

// Every command is followed by the module's line naming it, but for the release of a held frame,
// which comes once per snapshot frame.
TEST(Cdm, onlyTheFrameReleaseIsNotFollowedByTheCommandLine) {
    CdmEnv env("", "{}");
    env.start();
    EXPECT_EQ(env.log.count("WKFL_cdmConfig, Cfg cmd: ISCN\n"), 1);
    std::vector<uint8_t> seq(4, 0);
    const int rc = env.send(IVF_TAG('P', 'C', 'U', 'K'), seq);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(env.log.count("Unhook the frame: 0\n"), 1);
    EXPECT_EQ(env.log.count("Cfg cmd: PCUK"), 0);
}

// The row driven by hand: a frame while disabled goes back with 0, one of another pixel format
// with -1, an analysed one once the plug-in is done; "SFMT" asks the channel for the size that
// fits the heat-map room (96 x 61 for this 320 x 180 channel) and refuses a larger one; "IVEN"
// and Delete start and stop the feed; "PCUK" gives a frame back.
TEST(Cdm, framesFormatsAndTheFeedReachTheChannel) {
    CdmEnv env("", "{}");
    DirectRow w(WKFL_cdmRow(), kCdm.scene);
    ASSERT_EQ(w.create(), 0);
    w.expectFramesGoBackAroundTheEnable(1);
    EXPECT_EQ(w.config(kTagSfmtS, {352, 192}), 0);   // 48 x 88 fits
    EXPECT_EQ(w.config(kTagSfmtS, {640, 360}), -1);  // 90 x 160 does not
    EXPECT_EQ(w.config(kTagSfmtS, {384, 244}), 0);   // 61 x 96 fills it exactly
    const auto formats = w.formats();
    ASSERT_EQ(formats.size(), 3u);
    EXPECT_EQ(formats[2].width, 384u);
    EXPECT_EQ(formats[2].height, 244u);
    EXPECT_EQ(formats[0].width, 320u);
    EXPECT_EQ(formats[1].width, 352u);
    EXPECT_EQ(formats[1].height, 192u);
    EXPECT_EQ(formats[1].fps, formats[0].fps);
    EXPECT_EQ(formats[1].format, formats[0].format);
    // "PCUK" gives a held frame back; the channel's refusal fails the command.
    EXPECT_EQ(w.config(IVF_TAG('P', 'C', 'U', 'K'), {5}), 0);
    EXPECT_TRUE(w.released(5));
    EXPECT_EQ(w.config(IVF_TAG('P', 'C', 'U', 'K'), {DirectRow::kRefusedSeq}), -1);
    EXPECT_EQ(w.config(kTagIvenS, {0}), 0);
    EXPECT_EQ(w.remove(), 0);
    EXPECT_EQ(w.controls(), (std::vector<uint32_t>{SI_CTRL_START, SI_CTRL_PAUSE, SI_CTRL_PAUSE}));
}

// "ISCE" sends the camera height capped at algCameraHgtMax (2000 here) and the umbrella
// coefficient floored at 0.1; creation sent 600 and 1.0.
TEST(Cdm, sceneHeightAndCoefficientReachThePluginWithinTheirBounds) {
    CdmEnv env("", "{}");
    ASSERT_EQ(env.create(), 0);
    auto height = reinterpret_cast<uint32_t (*)()>(
        env.core.pluginSymbol(kCdm.pluginName, "KVCDM_cameraHeight"));
    auto umbrella =
        reinterpret_cast<float (*)()>(env.core.pluginSymbol(kCdm.pluginName, "KVCDM_umbrella"));
    ASSERT_NE(height, nullptr);
    ASSERT_NE(umbrella, nullptr);
    EXPECT_EQ(height(), 600u);
    EXPECT_FLOAT_EQ(umbrella(), 1.0f);
    struct Case {
        uint32_t height;
        float coefficient;
        uint32_t sentHeight;
        float sentCoefficient;
    } cases[] = {{1500, 0.5f, 1500, 0.5f}, {3000, 0.0f, 2000, 0.1f}, {2000, 0.1f, 2000, 0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        std::vector<uint8_t> body(16, 0);
        std::memcpy(body.data() + 4, &c.height, 4);
        std::memcpy(body.data() + 12, &c.coefficient, 4);
        EXPECT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), body), 0);
        EXPECT_EQ(height(), c.sentHeight);
        EXPECT_FLOAT_EQ(umbrella(), c.sentCoefficient);
    }
    EXPECT_EQ(env.destroy(), 0);
}

// A scene region the plug-in refuses fails the command and keeps the scene area the coverage
// is measured against (none yet here: the coverage stays 0).
TEST(Cdm, aRefusedSceneRegionKeepsTheSceneArea) {
    CdmEnv env("", R"({"fail": {"UpdateAlgorithmInfo/0x2002": -4}, "script": [{"from": 0,
        "to": 100000, "replace": true, "objects": [{"rect": [0, 0, 50, 100]}]}]})");
    ASSERT_EQ(env.create(), 0);
    EXPECT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'N'), region(kSquare)), -1);
    ASSERT_EQ(env.send(kTagIsetS, cdmRules({{31, 7, kSquare}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto blocks = env.run(400);
    ASSERT_FALSE(blocks.empty());
    for (const CdmBlock& b : blocks) {
        EXPECT_EQ(b.objNum, 1u);
        EXPECT_EQ(b.cover, 0u);
    }
    ASSERT_EQ(env.destroy(), 0);
}

TEST(Cdm, formatsAgainstTheHeatMapRoomAndOversizedHeatMaps) {
    // The heat-map room follows the channel's largest picture: a 1080p camera's.
    CdmEnv env(
        "",
        script(
            R"({"seq": 3, "heat": {"w": 120, "h": 68, "fill": 9}}, {"seq": 4, "heat": {"w": 1000, "h": 200}})"),
        kCdm, R"({"paced": true, "depth": 8, "channels": [
    {"source": "scene", "width": 1920, "height": 1080, "fps": 25, "noise": 6, "background": 60,
     "objects": [{"x": 120, "y": 360, "w": 240, "h": 240, "vx": 12, "vy": 0, "luma": 240}]}]})");
    env.start();
    EXPECT_EQ(env.log.count("Heat: [width max: 496][height max: 286]"), 1);
    auto sfmt = [&](uint32_t w, uint32_t h) {
        std::vector<uint8_t> b(8);
        std::memcpy(b.data(), &w, 4);
        std::memcpy(b.data() + 4, &h, 4);
        return env.send(kTagSfmtS, b);
    };
    auto blocks = env.run(600);
    int copied = 0, refused = 0;
    for (const CdmBlock& b : blocks) {
        if (b.heatW == 120) {
            ++copied;
            EXPECT_EQ(b.heatLen, 8u + 120 * 68);
            EXPECT_EQ(b.heatByte, 9);
        } else {
            EXPECT_EQ(b.heatLen, 8u);
        }
    }
    refused = env.log.count("not copied");
    EXPECT_EQ(copied, 1);
    EXPECT_EQ(refused, 1);
    // (1080 / 4) x (1920 / 4) fits 496 x 286 (whether the video takes the format is the core's
    // matter while frames are out); 3840 x 2160 does not.
    sfmt(1920, 1080);
    EXPECT_EQ(env.log.count("Cache overflow"), 0);
    EXPECT_EQ(sfmt(3840, 2160), -1);
    EXPECT_EQ(env.log.count("Cache overflow"), 1);
}

// The staff threshold as the service writes it (the rule's 16-bit number in a 32-bit word) reaches
// the plug-in's numeric alarm as that number.
TEST(Cdm, staffThresholdReachesThePluginAsItsNumber) {
    CdmEnv env("", script(R"({"from": 0, "to": 100000, "replace": true})"));
    ASSERT_EQ(env.create(), 0);
    auto threshold = reinterpret_cast<float (*)()>(
        env.core.pluginSymbol(kCdm.pluginName, "KVCDM_staffThreshold"));
    ASSERT_NE(threshold, nullptr);
    for (uint32_t n : {12u, 0u, 65535u}) {
        std::vector<uint8_t> rules = cdmRules({});
        CdmRuleBody body;
        std::memcpy(&body, rules.data(), sizeof body);
        body.staffThreshold = n;
        std::memcpy(rules.data(), &body, sizeof body);
        ASSERT_EQ(env.send(kTagIsetS, rules), 0);
        EXPECT_FLOAT_EQ(threshold(), static_cast<float>(n)) << n;
    }
    // The table the plug-in got: the staff rule and one area rule with its region.
    env.log.clear();
    ASSERT_EQ(env.send(kTagIsetS, cdmRules({{1, 8, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}}})), 0);
    EXPECT_EQ(env.log.count("Iset algorithm\n"), 1);
    EXPECT_EQ(env.log.count("Rule number: 2\n"), 1);
    EXPECT_EQ(env.log.count("  Rule id: 8\n"), 1);
    EXPECT_EQ(env.log.count("  Rule region Point nr: 4\n"), 1);
    EXPECT_EQ(env.log.count("  Rule region Point(3): (0, 100)\n"), 1);
    EXPECT_EQ(env.log.count("    Func sub_func_type: 11\n"), 1);
    EXPECT_EQ(env.log.count("    Func sub_func_type: 12\n"), 1);
    EXPECT_EQ(env.log.count("      first_compare_mode: 5\n"), 1);
    EXPECT_EQ(env.log.count("Id: 8; s: 10000\n"), 1);
    // Every rule record starts cleared: the fields the workflow leaves alone reach the plug-in 0.
    auto cameraIds = reinterpret_cast<uint32_t (*)()>(
        env.core.pluginSymbol(kCdm.pluginName, "KVCDM_ruleCameraIds"));
    ASSERT_NE(cameraIds, nullptr);
    EXPECT_EQ(cameraIds(), 0u);
    EXPECT_EQ(env.destroy(), 0);
}

TEST(Cdm, regionsOutsideThreeToThirtyPointsCountZero) {
    std::vector<std::pair<int, int>> many;
    for (int i = 0; i < 31; ++i) many.push_back({i * 10, (i % 2) * 500});
    CdmEnv env(
        "",
        script(R"({"from": 0, "to": 100000, "replace": true, "objects": [{"rect": [0, 0, 50, 50]}],
        "areas": [{"id": 8, "value": 1, "rects": [[0, 0, 50, 50]]}]})"));
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'N'), region({{0, 0}, {10, 10}})),
              0);  // sent, area 0
    ASSERT_EQ(env.send(kTagIsetS, cdmRules({{1, 8, many}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto blocks = env.run(500);
    ASSERT_FALSE(blocks.empty());
    for (const CdmBlock& b : blocks) {
        EXPECT_EQ(b.cover, 0u);
        ASSERT_EQ(b.alarms.size(), 1u);
        EXPECT_EQ(b.alarms[0].cover, 0u);
    }
    EXPECT_GE(env.log.count("Area(8)"), 1);
}

}  // namespace
}  // namespace wkfltest
