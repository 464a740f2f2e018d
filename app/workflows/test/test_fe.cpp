// The face feature workflow through "ICRT"/"IDLT" and its service node, with the stand-in
// "libzvivs_sdk_face_debug.so": the statuses of no face, several faces and refused faces with
// the boundaries of each limit, the feature of an accepted face, the picture in flight, the
// version bodies and the plug-in bring-up undone on failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/workflows/test/SceneTestEnv.h"
#include "app/workflows/test/WkflTestSupport.h"
#include "app/workflows/wkfl_table.h"
#include "platform/algplugins/zvivs_face.h"
#include "platform/osa/osa.h"
#include "platform/sdk/zvop_scene.h"

namespace wkfltest {
namespace {

constexpr uint32_t kScene = 8;

std::string fePd() {
    return R"({"algCfg": [{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSenceFaceDetection",
        "dlopenAlgLibEn": 1, "algLibPath": "./alg/libzvivs_sdk_face_debug.so", "cfgFilePath": "./alg/face/cfg.json",
        "maxObjNum": 10, "featureType": 3}]}]})";
}

const char* kFeSvc =
    R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": "videoAnalyseSenceFaceDetection", "service": "Fe",
    "cost": [1], "vigrp": "v"}]}], "videoCfg": [{"tag": "v", "video": {"mode": "polling", "fps": 25,
    "dataFormat": [{"id": 0, "imgWidth": 320, "imgHeight": 180, "imgFormat": "NV21"}]}}]})";

struct FeResult {
    uint32_t seq, faceId, featureLen;
    int32_t status;
    std::vector<uint8_t> feature;
};

class FeEnv {
public:
    explicit FeEnv(const std::string& pluginCfg) : core(fePd(), kFeSvc) {
        writeFile(core.root() + "/app/alg/face/cfg.json", pluginCfg);
    }
    int create() { return an.create(0, kScene, 0); }
    int iset(int8_t pitch, int8_t yaw, int8_t roll, uint32_t conf, int32_t align, int32_t size) {
        uint8_t b[16] = {};
        b[0] = static_cast<uint8_t>(pitch), b[1] = static_cast<uint8_t>(yaw),
        b[2] = static_cast<uint8_t>(roll);
        std::memcpy(b + 4, &conf, 4), std::memcpy(b + 8, &align, 4), std::memcpy(b + 12, &size, 4);
        return an.execute(IVF_TAG('I', 'S', 'E', 'T'), b, sizeof b);
    }
    int enable(uint32_t on) { return an.execute(IVF_TAG('I', 'V', 'E', 'N'), &on, 4); }
    std::vector<FeResult> results() {
        std::vector<FeResult> out;
        for (const Block& b : an.blocks()) {
            if (b.bytes.size() < 44) continue;
            FeResult r{u32(b.bytes.data()),
                       u32(b.bytes.data() + 4),
                       u32(b.bytes.data() + 8),
                       i32(b.bytes.data() + 12),
                       {}};
            if (b.bytes.size() >= 44 + r.featureLen)
                r.feature.assign(b.bytes.begin() + 44, b.bytes.begin() + 44 + r.featureLen);
            out.push_back(r);
        }
        return out;
    }
    // Waits (at most 5 s) for `least` results of this status.
    bool waitStatus(int32_t status, int least = 1) {
        for (int i = 0; i < 500; ++i) {
            int n = 0;
            for (const FeResult& r : results()) n += r.status == status;
            if (n >= least) return true;
            OSA_msleep(10);
        }
        return false;
    }
    std::vector<uint64_t> stats() { return core.kitStats("libzvivs_sdk_face_debug.so"); }
    // The last record of a command code the plug-in got (empty when none was sent).
    std::vector<uint8_t> command(uint32_t code) {
        auto fn = reinterpret_cast<int (*)(uint32_t, uint8_t*, uint32_t)>(
            core.pluginSymbol("libzvivs_sdk_face_debug.so", "KVALG_faceCommand"));
        std::vector<uint8_t> r(256, 0);
        int n = fn != nullptr ? fn(code, r.data(), 256) : 0;
        r.resize(static_cast<size_t>(n));
        return r;
    }
    // Waits (at most 3 s) until every picture the channel gave went back; the channel's stats.
    ZVOP_SCENE_STATS allBack() {
        ZVOP_SCENE_STATS st{};
        for (int i = 0; i < 300; ++i) {
            ZVOP_SCENE_stats(0, &st);
            if (st.delivered == st.released) break;
            OSA_msleep(10);
        }
        return st;
    }

    CoreFixture core;
    LogRecorder log;
    AnalyserNode an;
};

std::string faces(const std::string& list, const std::string& extra = "") {
    return R"({)" + extra + R"("script": [{"from": 0, "replace": 1, "faces": [)" + list + "]}]}";
}

struct StatusCase {
    const char* name;
    std::string plugin;
    int8_t pitch, yaw, roll;
    uint32_t conf;
    int32_t align, size;
    int32_t status;
    const char* log;
};

class Fe_Status : public ::testing::TestWithParam<StatusCase> {};

// The face of 512 x 512 units is 160 x 90 pixels in the 320 x 180 picture.
const char* kFace =
    R"({"id": 7, "rect": [0, 0, 512, 512], "confidence": 80, "align": 60, "yaw": -31, "pitch": 10, "roll": 5})";

TEST_P(Fe_Status, eachLimitRefusesAtItsBoundary) {
    const StatusCase& c = GetParam();
    FeEnv env(c.plugin);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.iset(c.pitch, c.yaw, c.roll, c.conf, c.align, c.size), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.waitStatus(c.status)) << c.name;
    for (const FeResult& r : env.results()) {
        // Every picture gets the same verdict, or -1 when it came while another was in flight.
        EXPECT_TRUE(r.status == c.status || r.status == -1) << c.name << " " << r.status;
        if (r.status != 0) {
            EXPECT_EQ(r.featureLen, 0u) << c.name;
        }
    }
    if (c.log != nullptr) {
        // -1 is also the verdict of a picture that came while another was in flight, so the
        // refusal's own line may still be on its way.
        waitUntil([&] { return env.log.count(c.log) > 0; });
        EXPECT_GE(env.log.count(c.log), 1) << c.name;
    }
    ASSERT_EQ(env.enable(0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Fe_Status,
    ::testing::Values(
        StatusCase{"noFace", faces(""), 0, 0, 0, 0, 0, 0, -2, "fe fail, zero face"},
        StatusCase{"twoFaces", faces(std::string(kFace) + "," + kFace), 0, 0, 0, 0, 0, 0, -3,
                   "fe fail, multi face 2"},
        StatusCase{"sizeAtLimit", faces(kFace), 0, 0, 0, 0, 0, 90, -5,
                   "face too small, minFaceSize:90"},
        StatusCase{"sizeBelowLimit", faces(kFace), 0, 0, 0, 0, 0, 89, 0,
                   "face size 160 pix, 90 pix"},
        // A tall face of 93 x 180 pixels: its width alone is at the limit.
        StatusCase{"widthAtLimit", faces(R"({"id": 7, "rect": [0, 0, 300, 1024]})"), 0, 0, 0, 0, 0,
                   93, -5, "face size 93 pix, 180 pix"},
        StatusCase{"confidenceEqual", faces(kFace), 0, 0, 0, 80, 0, 0, -5, "face low quality"},
        StatusCase{"confidenceAbove", faces(kFace), 0, 0, 0, 79, 0, 0, 0, nullptr},
        StatusCase{"alignEqual", faces(kFace), 0, 0, 0, 0, 60, 0, -5, "face low quality"},
        // An align-score limit of 1 is a limit: a face scoring 1 is refused.
        StatusCase{"alignLimitOfOne",
                   faces(R"({"id": 7, "rect": [0, 0, 512, 512], "confidence": 80, "align": 1})"), 0,
                   0, 0, 0, 1, 0, -5, "face low quality"},
        StatusCase{"yawOver", faces(kFace), 0, 30, 0, 0, 0, 0, -5,
                   "face angle too big, max angle(PYR) 0,30,0"},
        StatusCase{"yawAtLimit", faces(kFace), 0, 31, 0, 0, 0, 0, 0, "face pose(PYR) 10,31,5"},
        StatusCase{"negativeLimitsNeverRefuse", faces(kFace), -1, -1, -1, 0, -1, 0, 0, nullptr},
        StatusCase{"pitchOver", faces(kFace), 9, 0, 0, 0, 0, 0, -5, nullptr},
        StatusCase{"rollOver", faces(kFace), 0, 0, 4, 0, 0, 0, -5,
                   "face angle too big, max angle(PYR) 0,0,4"},
        // No quality limit: a face of confidence and align score 0 still gives its feature.
        StatusCase{"noQualityLimitAcceptsZeroScores",
                   faces(R"({"id": 7, "rect": [0, 0, 512, 512], "confidence": 0, "align": 0})"), 0,
                   0, 0, 0, 0, 0, 0, nullptr},
        StatusCase{"featureTooLong",
                   faces(R"({"id": 7, "rect": [0, 0, 512, 512], "featureLen": 1100})"), 0, 0, 0, 0,
                   0, 0, -1, "face featureSize 1100"}),
    [](const ::testing::TestParamInfo<StatusCase>& i) { return std::string(i.param.name); });

TEST(Fe_Feature, anAcceptedFaceCarriesItsFeature) {
    FeEnv env(faces(R"({"id": 9, "rect": [100, 100, 400, 400], "featureFill": 77})"));
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.iset(0, 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(env.enable(1), 0);
    // Pictures that came while one was in flight answer -1; the second feature needs the buffer
    // the first one's GetResult gave back.
    ASSERT_TRUE(env.waitStatus(0, 2));
    ASSERT_EQ(env.enable(0), 0);
    int good = 0;
    for (const FeResult& r : env.results()) {
        if (r.status != 0) continue;
        ++good;
        EXPECT_EQ(r.faceId, 9u);
        ASSERT_EQ(r.featureLen, 1024u);
        ASSERT_EQ(r.feature.size(), 1024u);
        EXPECT_EQ(r.feature[0], 77);
        EXPECT_EQ(r.feature[1023], 77);
    }
    EXPECT_GE(good, 2);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
    auto s = env.stats();
    EXPECT_EQ(s[0], s[1]);  // every picture went back to the plug-in's host
    EXPECT_EQ(s[5], 0u);
    EXPECT_EQ(s[6], 0u);
}

TEST(Fe_Flight, aSecondPictureWhileOneIsInTheFaceAlgorithmIsRefused) {
    FeEnv env(faces(R"({"id": 9, "rect": [100, 100, 400, 400]})", R"("delayMs": 150, )"));
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.waitStatus(0));
    waitUntil([&] { return env.log.count("get hQueDataInfo fail") > 0; });
    EXPECT_GE(env.log.count("get hQueDataInfo fail"), 1);
    ASSERT_TRUE(env.waitStatus(-1));
    ASSERT_EQ(env.enable(0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
    auto s = env.stats();
    EXPECT_EQ(s[0], s[1]);
}

// A picture the plug-in refuses answers -1 and goes back to the channel at once.
TEST(Fe_Flight, aPictureThePluginRefusesAnswersMinusOneAndGoesBack) {
    FeEnv env(faces(R"({"id": 9, "rect": [100, 100, 400, 400]})", R"("refuseEvery": 1, )"));
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.waitStatus(-1, 2));
    ASSERT_EQ(env.enable(0), 0);
    for (const FeResult& r : env.results()) EXPECT_EQ(r.status, -1);
    ZVOP_SCENE_STATS st = env.allBack();
    EXPECT_GT(st.delivered, 0u);
    EXPECT_EQ(st.delivered, st.released);
    EXPECT_EQ(env.stats()[0], 0u);  // nothing reached the plug-in
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// IVEN tells the plug-in (byte 16: 1 to disable), stops the pictures and returns the plug-in's
// refusal; a refused version query returns its status.
TEST(Fe_Commands, enableReachesThePluginAndThePictures) {
    {
        FeEnv env(faces(R"({"id": 9, "rect": [100, 100, 400, 400]})"));
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.enable(1), 0);
        std::vector<uint8_t> on = env.command(0x1006);
        ASSERT_GE(on.size(), 20u);
        EXPECT_EQ(u32(on.data() + 16), 0u);
        ASSERT_TRUE(env.waitStatus(0));
        ASSERT_EQ(env.enable(0), 0);
        std::vector<uint8_t> off = env.command(0x1006);
        ASSERT_GE(off.size(), 20u);
        EXPECT_EQ(u32(off.data() + 16), 1u);
        // Paused: the channel falls quiet (a picture already on its way may still come).
        bool quiet = false;
        for (int i = 0; i < 15 && !quiet; ++i) {
            ZVOP_SCENE_STATS st = env.allBack();
            OSA_msleep(300);
            ZVOP_SCENE_STATS later{};
            ZVOP_SCENE_stats(0, &later);
            quiet = later.delivered == st.delivered;
        }
        EXPECT_TRUE(quiet);
        // Any non-zero word enables the plug-in too; the command is its 128-byte record.
        ASSERT_EQ(env.enable(0x10000), 0);
        std::vector<uint8_t> upper = env.command(0x1006);
        ASSERT_EQ(upper.size(), 128u);
        EXPECT_EQ(u32(upper.data()), 128u);
        EXPECT_EQ(u32(upper.data() + 16), 0u);
        EXPECT_EQ(env.an.destroy(0, kScene), 0);
    }
    {
        FeEnv env(R"({"fail": {"UpdateAlgorithmInfo/0x1006": -4, "GetVersion": -6}})");
        ASSERT_EQ(env.create(), 0);
        EXPECT_EQ(env.enable(1), -4);
        EXPECT_GE(env.log.count("UpdateAlgorithmInfo fail, status:-4"), 1);
        uint8_t rev[64] = {};
        EXPECT_EQ(env.an.execute(IVF_TAG('r', 'e', 'v', 'x'), rev, sizeof rev), -6);
        env.enable(0);
        EXPECT_EQ(env.an.destroy(0, kScene), 0);
    }
}

TEST(Fe_Commands, versionBodiesAndUnknownTags) {
    FeEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    uint8_t rev[64];
    std::memset(rev, 0xAA, sizeof rev);
    ASSERT_EQ(env.an.execute(IVF_TAG('r', 'e', 'v', 'x'), rev, sizeof rev), 0);
    EXPECT_EQ(u16(rev), 0u);
    EXPECT_EQ(u16(rev + 2), 1024u);
    EXPECT_EQ(u32(rev + 4), 1u);
    EXPECT_EQ(u32(rev + 8), 100u);  // "FEAT0100": the number from the fifth character
    EXPECT_EQ(rev[63], 0);
    uint8_t sev[32];
    std::memset(sev, 0xAA, sizeof sev);
    ASSERT_EQ(env.an.execute(IVF_TAG('s', 'e', 'v', 'x'), sev, sizeof sev), 0);
    EXPECT_EQ(sev[0], 1);
    EXPECT_EQ(sev[1], 3);
    EXPECT_EQ(sev[31], 0);
    uint32_t word = 0;
    EXPECT_EQ(env.an.execute(IVF_TAG('I', 'S', 'C', 'E'), &word, 4), 0);
    EXPECT_EQ(env.an.execute(IVF_TAG('X', 'Y', 'Z', 'W'), &word, 4), -1);
    EXPECT_GE(env.log.count("Unsupport cmd type(XYZW) for FE!"), 1);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// The create record and the algorithm information the extraction handle is made with: the
// service's picture size, one channel, the asynchronous schedule and its function flags; a face
// limit of 2 and a size filter of 26 to 1024 behind the information's block.
TEST(Fe_Create, theHandleIsMadeWithItsCreateRecordAndSizeFilter) {
    FeEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    auto caps = reinterpret_cast<int (*)(zvivs_face_caps_t*)>(
        env.core.pluginSymbol("libzvivs_sdk_face_debug.so", "KVALG_faceCaps"));
    ASSERT_NE(caps, nullptr);
    zvivs_face_caps_t c{};
    ASSERT_EQ(caps(&c), 0);
    EXPECT_EQ(c.func_flags, 0x42Bu);
    EXPECT_EQ(c.max_channel_nr, 1);
    EXPECT_EQ(c.schedule_mode, 2);
    EXPECT_EQ(c.max_image_width, 320);
    EXPECT_EQ(c.max_image_height, 180);
    const std::vector<uint8_t> info = env.command(0x1000);
    ASSERT_EQ(info.size(), 256u);
    EXPECT_EQ(u32(info.data() + 8), 45u);
    EXPECT_EQ(u32(info.data() + 24), 60u);
    EXPECT_EQ(u32(info.data() + 32), 2u);
    EXPECT_EQ(u32(info.data() + 52), 12u);
    EXPECT_EQ(u32(info.data() + 56), 1u);
    EXPECT_EQ(u32(info.data() + 68), 1u);
    // The block and the filter belong to the workflow, which lives until the destroy below.
    const uint8_t* block = nullptr;
    std::memcpy(&block, info.data() + 40, sizeof block);
    ASSERT_NE(block, nullptr);
    const uint8_t* filter = nullptr;
    std::memcpy(&filter, block + 16, sizeof filter);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(u32(filter), 128u);
    EXPECT_EQ(u32(filter + 4), 0x1003u);
    EXPECT_EQ(u32(filter + 8), 26u);
    EXPECT_EQ(u32(filter + 12), 1024u);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

TEST(Fe_Create, aFailingStepLeavesNoHandleAndNoInit) {
    for (const char* step : {"CreateHandle", "UpdateAlgorithmInfo/0x1000", "RegProcessDoneCallBack",
                             "ZVIVS_Debug_RegCb"}) {
        FeEnv env(std::string(R"({"fail": {")") + step + R"(": -4}})");
        EXPECT_NE(env.create(), 0) << step;
        auto s = env.stats();
        EXPECT_EQ(s[5], 0u) << step;
        EXPECT_EQ(s[6], 0u) << step;
    }
}

// A refused feed control is only logged.
TEST(Fe_Commands, theEnableDrivesTheFeed) {
    FeEnv env("{}");
    expectEnableControlsTheFeed(WKFL_feRow(), kScene, {0, 0, SI_CTRL_START, false});
}

}  // namespace
}  // namespace wkfltest
