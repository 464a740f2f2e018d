// The face detection and recognition workflows through "ICRT"/"IDLT" and the service node, with
// the stand-in "libzvivs_sdk_face_debug.so": creation defaults, result slots, the rule's remove
// time and level limits, region refusals, the library list of face recognition, the snapshot
// modes on scripted tracks, the face limit of a record and the cut-out boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "app/dsp/utils_cascade.h"
#include "app/workflows/test/SceneTestEnv.h"
#include "app/workflows/test/WkflTestSupport.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_fd.h"
#include "app/workflows/workflow_fd_steps.h"
#include "platform/algplugins/zvivs_face.h"
#include "platform/osa/osa.h"
#include "platform/sdk/zvop_scene.h"

namespace wkfltest {
namespace {

constexpr uint32_t kFd = 8, kFr = 31;

std::string fdPd(const std::string& extra, uint32_t scene) {
    return std::string(R"({"algCfg": [{"chnId": 0, "algCaps": [{"sceneType": ")") +
           (scene == kFr ? "videoAnalyseSceneFaceAnalysis" : "videoAnalyseSenceFaceDetection") +
           R"(", )" + (extra.empty() ? std::string() : extra + ", ") +
           R"("algLibPath": "./alg/libzvivs_sdk_face_debug.so", "cfgFilePath": "./alg/face/cfg.json"}]}]})";
}

std::string fdSvc(uint32_t scene, const std::string& format = "NV21") {
    return std::string(R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": ")") +
           (scene == kFr ? "videoAnalyseSceneFaceAnalysis\", \"service\": \"Fr\""
                         : "videoAnalyseSenceFaceDetection\", \"service\": \"Fd\"") +
           R"(, "cost": [1], "vigrp": "v"}]}], "videoCfg": [{"tag": "v", "video": {"mode": "polling", "fps": 25,
    "dataFormat": [{"id": 0, "imgWidth": 320, "imgHeight": 180, "imgFormat": ")" +
           format + R"("}]}}]})";
}

std::string fdScene(int depth, bool paced) {
    return std::string(R"({"paced": )") + (paced ? "true" : "false") + R"(, "depth": )" +
           std::to_string(depth) +
           R"(, "channels": [{"source": "scene", "width": 320, "height": 180, "fps": 25, "noise": 2,
     "background": 60, "objects": [{"x": 20, "y": 60, "w": 40, "h": 40, "vx": 2, "vy": 0, "luma": 240}]}]})";
}

struct FaceRec {
    uint32_t state, id;
    int32_t box[4];
    uint32_t matches;
    uint8_t send;
};
struct FdRecord {
    uint16_t area = 0;
    uint32_t faces = 0, track = 0, seq = 0;
    uint32_t sectionLen = 0, dataLen = 0, sec = 0;  // the section's length, the header's words
    uint64_t tick = 0;                              // the record's time in milliseconds
    uint8_t snap = 0;
    std::string version;  // the feature version at byte 88
    std::vector<FaceRec> list;
};

class FdEnv {
public:
    FdEnv(const std::string& pdExtra, const std::string& plugin, uint32_t scene = kFd,
          int depth = 8, bool paced = false, const std::string& format = "NV21")
        : scene(scene), core(fdPd(pdExtra, scene), fdSvc(scene, format), fdScene(depth, paced)) {
        writeFile(core.root() + "/app/alg/face/cfg.json", plugin);
        an.keep(400);
    }
    int create() { return an.create(0, scene, 0); }
    int enable(uint8_t on) {
        uint32_t w = on;
        return an.execute(IVF_TAG('I', 'V', 'E', 'N'), &w, 4);
    }
    // The rule: byte fields by offset.
    int rule(const std::map<int, uint32_t>& fields) {
        std::vector<uint8_t> b(64, 0);
        for (auto& [off, v] : fields) {
            if (off < 16 || off == 32 || off == 36)
                std::memcpy(b.data() + off, &v, 4);
            else
                b[static_cast<size_t>(off)] = static_cast<uint8_t>(v);
        }
        return an.execute(IVF_TAG('I', 'S', 'E', 'T'), b.data(), 64);
    }
    int policy(uint32_t mode, uint32_t cut, uint32_t optimal) {
        std::vector<uint8_t> b(152, 0);
        std::memcpy(b.data() + 4, &mode, 4), std::memcpy(b.data() + 8, &cut, 4),
            std::memcpy(b.data() + 16, &optimal, 4);
        return an.execute(IVF_TAG('S', 'P', 'S', 'G'), b.data(), 152);
    }
    template <typename Fn>
    Fn sym(const char* name) {
        return reinterpret_cast<Fn>(core.pluginSymbol("libzvivs_sdk_face_debug.so", name));
    }
    // The last record of a command code (empty when none was sent).
    std::vector<uint8_t> command(uint32_t code) {
        auto fn = sym<int (*)(uint32_t, uint8_t*, uint32_t)>("KVALG_faceCommand");
        std::vector<uint8_t> r(256, 0);
        int n = fn != nullptr ? fn(code, r.data(), 256) : 0;
        r.resize(static_cast<size_t>(n));
        return r;
    }
    void resetCommands() {
        auto fn = sym<void (*)()>("KVALG_faceReset");
        if (fn != nullptr) fn();
    }
    std::vector<FdRecord> records() {
        std::vector<FdRecord> out;
        for (const Block& b : an.blocks()) {
            FmmView v = readFmm(b.bytes);
            const Section* s = v.ok ? v.find(0) : nullptr;
            if (s == nullptr || s->len < 144) continue;
            FdRecord r;
            r.area = v.areaType;
            const uint8_t* h = s->data;
            r.sectionLen = s->len, r.dataLen = u32(h), r.sec = u32(h + 24);
            r.faces = u32(h + 8), r.track = u32(h + 4), r.seq = u32(h + 48), r.snap = h[59];
            r.version.assign(reinterpret_cast<const char*>(h + 88),
                             strnlen(reinterpret_cast<const char*>(h + 88), 32));
            std::memcpy(&r.tick, h + 16, sizeof r.tick);
            if (s->len < 144 + 1908 * r.faces) continue;
            for (uint32_t k = 0; k < r.faces; ++k) {
                const uint8_t* f = h + 144 + 1908 * k;
                r.list.push_back(FaceRec{u32(f),
                                         u32(f + 4),
                                         {i32(f + 8), i32(f + 12), i32(f + 16), i32(f + 20)},
                                         u32(f + 40),
                                         f[1904]});
            }
            out.push_back(r);
        }
        return out;
    }

    uint32_t scene;
    CoreFixture core;
    LogRecorder log;
    AnalyserNode an;
};

TEST(Fd_Create, defaultsWithoutAFaceCountAndTheSlotsOfTheFrameBuffers) {
    FdEnv env(R"("dlopenAlgLibEn": 1)", "{}", kFd, 10);
    ASSERT_EQ(env.create(), 0);
    EXPECT_GE(env.log.count("platcfg_pd face config error. use default config"), 1);
    EXPECT_GE(env.log.count("maxFaceNum 32, resultBuffSize"), 1);
    EXPECT_GE(env.log.count("BuffNum 20, supFc 0"), 1);
    auto caps = env.sym<int (*)(zvivs_face_caps_t*)>("KVALG_faceCaps");
    ASSERT_NE(caps, nullptr);
    zvivs_face_caps_t c{};
    ASSERT_EQ(caps(&c), 0);
    EXPECT_EQ(c.func_flags, 287u);
    EXPECT_EQ(c.max_image_width, 320);
    std::vector<uint8_t> info = env.command(0x1000);
    ASSERT_EQ(info.size(), 256u);
    EXPECT_EQ(u32(info.data() + 32), 32u);  // maxFaceNum
    EXPECT_EQ(u32(info.data() + 64), 9u);   // frame buffers - 1
    std::memset(info.data() + 40, 0, 8);    // the scratch block's address, of this run
    EXPECT_EQ(digest(info.data(), info.size()), 10997305448027958677ull)
        << "faceAlgInfo, pinned before it was typed";
    EXPECT_EQ(u32(env.command(0x1005).data() + 8), 9u);
    // Before any policy: one snapshot every 15 frames.
    const std::vector<uint8_t> sp = env.command(0x1007);
    ASSERT_EQ(sp.size(), 128u);
    EXPECT_EQ(u32(sp.data() + 8), 1u);
    EXPECT_EQ(u32(sp.data() + 12), 15u);
    EXPECT_EQ(env.an.destroy(0, kFd), 0);
    EXPECT_EQ(WKFL_fdSlotCount(10), 20);
    EXPECT_EQ(WKFL_fdSlotCount(64), 128);
    EXPECT_EQ(WKFL_fdSlotCount(65), 128);
    EXPECT_EQ(WKFL_fdSlotCount(200), 128);
}

TEST(Fd_Create, faceRecognitionAddsItsFunctionBitAndNoLibraryFileFailsCleanly) {
    {
        FdEnv env(
            R"("dlopenAlgLibEn": 1, "maxFaceNum": 8, "funMask": [287], "maxObjNum": 40, "mallocSize": 1234, "featureType": 2)",
            "{}", kFr);
        ASSERT_EQ(env.create(), 0);
        auto caps = env.sym<int (*)(zvivs_face_caps_t*)>("KVALG_faceCaps");
        zvivs_face_caps_t c{};
        ASSERT_EQ(caps(&c), 0);
        EXPECT_EQ(c.func_flags, 287u | 0x40u);
        // The rest of the create record: the picture size of the service, one channel, the
        // asynchronous schedule and the product's object, memory and feature values.
        EXPECT_EQ(c.max_image_height, 180);
        EXPECT_EQ(c.max_channel_nr, 1);
        EXPECT_EQ(c.schedule_mode, 2);
        EXPECT_EQ(c.maxObjNum, 40);
        EXPECT_EQ(c.mallocSize, 1234);
        EXPECT_EQ(c.feature_type, 2);
        EXPECT_GE(env.log.count("supFc 1"), 1);
        EXPECT_EQ(env.an.destroy(0, kFr), 0);
    }
    FdEnv env(R"("dlopenAlgLibEn": 0, "maxFaceNum": 8)", "{}");
    EXPECT_NE(env.create(), 0);
    EXPECT_GE(env.log.count("IVS PreInit failed"), 1);
    auto s = env.core.kitStats("libzvivs_sdk_face_debug.so");
    EXPECT_EQ(s[5], 0u);
    EXPECT_EQ(s[6], 0u);
}

TEST(Fd_Rule, removeTimeAndLevelLimitsAndTheTrackedFaceCount) {
    FdEnv env(
        R"("dlopenAlgLibEn": 1, "maxFaceNum": 20, "maxLiveFaceNum": 8, "maxFdrFaceNum": 12, "needAdapter": 1)",
        "{}");
    ASSERT_EQ(env.create(), 0);
    struct Case {
        uint32_t removeTime, level, frames, threshold;
    } cases[] = {{0, 0, 1500, 50}, {2000, 11, 1500, 50}, {5, 10, 7500, 95}, {1440, 1, 2160000, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removeTime);
        ASSERT_EQ(env.rule({{28, 1}, {32, c.removeTime}, {36, c.level}, {21, 55}}), 0);
        EXPECT_EQ(u32(env.command(0x100B).data() + 8), c.frames);
        EXPECT_EQ(u32(env.command(0x100C).data() + 8), c.threshold);
        EXPECT_EQ(u32(env.command(0x1021).data() + 12), 16u);  // snapshot threshold 55 x 3 / 10
    }
    struct Count {
        uint32_t live, dup, faces;
    } counts[] = {{0, 0, 20}, {0, 1, 12}, {1, 0, 8}, {1, 1, 8}};
    for (const Count& c : counts) {
        ASSERT_EQ(env.rule({{20, c.live}, {28, c.dup}}), 0);
        EXPECT_EQ(u32(env.command(0x1009).data() + 8), c.faces) << c.live << c.dup;
    }
    env.resetCommands();
    ASSERT_EQ(env.rule({{28, 1}}), 0);
    EXPECT_TRUE(env.command(0x100D).empty());  // duplicate removal unchanged: no flush
    ASSERT_EQ(env.rule({{28, 0}}), 0);
    EXPECT_EQ(env.command(0x100D).size(), 128u);
    EXPECT_EQ(env.an.destroy(0, kFd), 0);
}

TEST(Fd_Regions, tooManyRegionsOrPointsAreRefusedAndSendNothing) {
    FdEnv env(R"("dlopenAlgLibEn": 1, "maxFaceNum": 8)", "{}");
    ASSERT_EQ(env.create(), 0);
    auto body = [](uint32_t masks, uint32_t maskPoints, uint32_t detPoints) {
        std::vector<uint8_t> b(2716, 0);
        uint32_t sens = 3;
        std::memcpy(b.data() + 4, &sens, 4);
        std::memcpy(b.data() + 28, &masks, 4);
        for (uint32_t r = 0; r < masks && r < 10; ++r)
            std::memcpy(b.data() + 32 + 244 * r, &maskPoints, 4);
        std::memcpy(b.data() + 2472, &detPoints, 4);
        return b;
    };
    struct Case {
        uint32_t masks, maskPoints, detPoints;
        int rc;
    } cases[] = {{11, 4, 4, -1}, {2, 31, 4, -1}, {2, 4, 31, -1}, {10, 30, 30, 0}};
    for (const Case& c : cases) {
        env.resetCommands();
        auto b = body(c.masks, c.maskPoints, c.detPoints);
        EXPECT_EQ(
            env.an.execute(IVF_TAG('I', 'S', 'C', 'N'), b.data(), static_cast<uint32_t>(b.size())),
            c.rc)
            << c.masks << " " << c.maskPoints << " " << c.detPoints;
        EXPECT_EQ(env.command(0x1004).empty(), c.rc != 0);
        if (c.rc == 0) {
            EXPECT_EQ(u32(env.command(0x1008).data() + 8), 3u);
        }
    }
    EXPECT_GE(env.log.count("too much region :11"), 1);
    EXPECT_GE(env.log.count("too much point :31"), 2);
    EXPECT_EQ(env.an.destroy(0, kFd), 0);
}

struct Peer {
    static int recv(void* user, void* data) {
        auto* self = static_cast<Peer*>(user);
        self->asked += u32(static_cast<uint8_t*>(data) + 12) == 0x80000001u;
        return 0;
    }
    int asked = 0;
};

TEST(Fr_Libraries, theListOfTheComparisonSceneReplacesTheActiveLibrariesUpToEight) {
    Peer peer;
    UTILS_CASCADE_PARAM cp{};
    cp.name = UTILS_NODE_NAME{0, 35};
    cp.recvCb = &Peer::recv;
    cp.recvUser = &peer;
    UTILS_CASCADE_NODE* node = nullptr;
    FdEnv env(R"("dlopenAlgLibEn": 1, "maxFaceNum": 8)", "{}", kFr);
    ASSERT_EQ(UTILS_CascadeCreate(&cp, &node), 0);
    ASSERT_EQ(env.create(), 0);
    EXPECT_EQ(peer.asked, 1);  // the workflow asked scene 35 for its list
    auto send = [&](uint32_t n, uint32_t type = 0x80000000u) {
        std::vector<uint8_t> msg(24 + 964, 0);  // the 24-byte header of a cascade message
        uint16_t chn = 0, scene = 35, tscene = 31;
        std::memcpy(msg.data(), &chn, 2), std::memcpy(msg.data() + 2, &scene, 2);
        std::memcpy(msg.data() + 8, &tscene, 2);
        std::memcpy(msg.data() + 12, &type, 4);
        for (uint32_t i = 0; i < n && i < 80; ++i) {
            uint32_t id = 100 + i;
            float sim = 80;
            std::memcpy(msg.data() + 24 + 12 * i, &id, 4),
                std::memcpy(msg.data() + 28 + 12 * i, &sim, 4);
            msg[32 + 12 * i] = static_cast<uint8_t>(1 + i % 2);
        }
        std::memcpy(msg.data() + 24 + 960, &n, 4);
        UTILS_NODE_NAME target{0, 31};
        return UTILS_CascadeTransmit(node, &target, msg.data());
    };
    auto dbs = env.sym<int (*)(uint32_t*, float*, int)>("KVALG_faceDbs");
    ASSERT_NE(dbs, nullptr);
    uint32_t ids[16];
    float sims[16];
    EXPECT_EQ(send(9), -1);
    EXPECT_GE(env.log.count("db is too much 9"), 1);
    EXPECT_EQ(dbs(ids, sims, 16), 0);
    EXPECT_EQ(send(8), 0);
    ASSERT_EQ(dbs(ids, sims, 16), 8);
    EXPECT_EQ(ids[7], 107u);
    EXPECT_FLOAT_EQ(sims[0], 0.8f);
    EXPECT_EQ(send(2, 0x80000001u), 0);  // a message of another type is ignored
    EXPECT_GE(env.log.count("invalid msgType"), 1);
    EXPECT_EQ(dbs(ids, sims, 16), 8);
    EXPECT_EQ(env.an.destroy(0, kFr), 0);
    UTILS_CascadeDelete(node);
}

// A face (id 5) appears at frame 20 (the workflow is enabled well before), is seen until frame 79
// and leaves at frame 80; at frame 70 it may carry more members (`at70`).
std::string track(const std::string& face, const std::string& at70 = std::string()) {
    const std::string seventy =
        at70.empty() ? std::string()
                     : R"({"seq": 70, "replace": 1, "faces": [{"id": 5, "state": 2, )" + face +
                           ", " + at70 + "}]}, ";
    return R"({"script": [)" + seventy +
           R"({"seq": 20, "replace": 1, "faces": [{"id": 5, "state": 1, )" + face +
           R"(}]}, {"seq": 80, "replace": 1, "faces": [{"id": 5, "state": 3, )" + face +
           R"(}]}, {"from": 21, "to": 79, "replace": 1, "faces": [{"id": 5, "state": 2, )" + face +
           R"(}]}, {"from": 0, "replace": 1, "faces": []}]})";
}

struct ModeCase {
    const char* name;
    uint32_t mode, optimal, quality;
    std::string face;
    int snapshots;    // faces of id 5 sent as snapshots
    bool snapRecord;  // they come in snapshot records
    const char* log;
    uint32_t sentSeq = 0;   // the frame of the (first) snapshot; 0: not checked
    const char* at70 = "";  // members of the face at frame 70
    uint32_t liveness = 0;  // the rule's liveness check
};

class Fd_Modes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(Fd_Modes, eachModeSendsItsSnapshotsOfAScriptedTrack) {
    const ModeCase& c = GetParam();
    FdEnv env(R"("dlopenAlgLibEn": 1, "maxFaceNum": 8)", track(c.face, c.at70), kFd, 8, true);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.rule({{19, c.quality}, {20, c.liveness}}), 0);
    ASSERT_EQ(env.policy(c.mode, 3, c.optimal), 0);
    ASSERT_EQ(env.enable(1), 0);
    for (int i = 0; i < 600; ++i) {
        bool gone = false;
        for (const FdRecord& r : env.records())
            for (const FaceRec& f : r.list) gone |= f.state == 3;
        if (gone) break;
        OSA_msleep(10);
    }
    OSA_msleep(200);
    ASSERT_EQ(env.enable(0), 0);
    int sent = 0;
    bool inSnapRecord = true;
    for (const FdRecord& r : env.records()) {
        EXPECT_EQ(r.area, 1u);
        for (const FaceRec& f : r.list)
            if (f.id == 5 && f.send) {
                if (sent == 0 && c.sentSeq != 0) {
                    EXPECT_EQ(r.seq, c.sentSeq) << c.name;
                }
                ++sent;
                inSnapRecord &= r.snap == 1;
                if (r.snap == 1) {
                    EXPECT_EQ(f.box[2], 200) << c.name;  // mode 3 cut-out: twice the box
                }
            }
    }
    EXPECT_EQ(sent, c.snapshots) << c.name;
    if (c.snapshots > 0) {
        EXPECT_EQ(inSnapRecord, c.snapRecord) << c.name;
    }
    if (c.log != nullptr) {
        EXPECT_GE(env.log.count(c.log), 1) << c.name;
    }
    EXPECT_EQ(env.an.destroy(0, kFd), 0);
}

const char* kBox = R"("rect": [400, 400, 500, 500], "quality": 80)";

INSTANTIATE_TEST_SUITE_P(
    Cases, Fd_Modes,
    ::testing::Values(
        // Mode 0: the face is sent in its first frame, from the real-time record.
        ModeCase{"mode0", 0, 1, 0, kBox, 1, false, nullptr},
        // Mode 1: once, after optimalTime x fps = 25 frames.
        ModeCase{"mode1", 1, 1, 0, kBox, 1, true,
                 "set strategy ZVIVS_SP_STRATEGY_TYPE_N_ONCE value 25"},
        // Mode 2: at once when the quality reaches the rule's quality.
        ModeCase{"mode2", 2, 1, 70, kBox, 1, true,
                 "set strategy ZVIVS_SP_STRATEGY_TYPE_QUALITY quality 70"},
        // Mode 2: a face below the quality is still sent once on its N-th frame, as in mode 1.
        ModeCase{"mode2low", 2, 1, 90, kBox, 1, true, nullptr},
        // Mode 3 with N = 50 (C = 10): the unmatched face is sent on its tenth chosen frame, one
        // in five of its updates: the 50th, frame 70.
        ModeCase{"mode3", 3, 2, 0, kBox, 1, true, nullptr, 70},
        // Mode 3: the tenth chosen frame is taken even when the gate refuses it (not live at
        // frame 70): the C-th snapshot of a face is not left to a later frame.
        ModeCase{"mode3tenthNotLive", 3, 2, 0, kBox, 1, true, nullptr, 70, R"("liveness": 2)", 1},
        // Mode 3: a face matched in a library is sent at once and not again.
        ModeCase{"mode3matched", 3, 2, 0,
                 std::string(kBox) + R"(, "matches": [{"face": 9, "db": 3, "sim": 0.9}])", 1, true,
                 nullptr},
        ModeCase{"mode11", 11, 1, 0, kBox, 0, true, "unsupported snapmode 11"}),
    [](const ::testing::TestParamInfo<ModeCase>& i) { return std::string(i.param.name); });

// Mode 2 with the product's fast snapshot: a face is taken on its first update whose quality
// reaches half the rule's quality plus 25 (70: 60) and whose yaw is within 20 degrees either way;
// a face below that quality or turned further is never taken.
TEST(Fd_Modes, theFastSnapshotTakesAGoodFrontalUpdateAtOnce) {
    const struct {
        const char* face;
        bool sent;
    } cases[] = {
        {R"("quality": 60, "yaw": 20)", true},   {R"("quality": 60, "yaw": -20)", true},
        {R"("quality": 59, "yaw": 0)", false},   {R"("quality": 90, "yaw": 21)", false},
        {R"("quality": 90, "yaw": -21)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        FdEnv env(R"("dlopenAlgLibEn": 1, "maxFaceNum": 8, "fastSnapEnable": 1)",
                  track(std::string(R"("rect": [400, 400, 500, 500], )") + c.face), kFd, 8, true);
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.rule({{19, 70}}), 0);
        ASSERT_EQ(env.policy(2, 3, 1), 0);
        ASSERT_EQ(env.enable(1), 0);
        // Until it is taken (the plug-in then ends it) or has left.
        auto done = [&env] {
            for (const FdRecord& r : env.records())
                for (const FaceRec& f : r.list)
                    if (f.id == 5 && (f.send || f.state == 3)) return true;
            return false;
        };
        EXPECT_TRUE(waitUntil(done));
        ASSERT_EQ(env.enable(0), 0);
        uint32_t first = 0;
        for (const FdRecord& r : env.records())
            for (const FaceRec& f : r.list)
                if (f.id == 5 && f.send && first == 0) first = r.seq;
        EXPECT_EQ(first, c.sent ? 21u : 0u);
        EXPECT_EQ(env.an.destroy(0, kFd), 0);
    }
}

// Mode 1 once a second on the scripted track of face 5: enables, waits until the face has left,
// disables and gives the number of its records sent as snapshots.
int sentInMode1(FdEnv& env) {
    if (env.policy(1, 3, 1) != 0 || env.enable(1) != 0) return -1;
    for (int i = 0; i < 600; ++i) {
        bool gone = false;
        for (const FdRecord& r : env.records())
            for (const FaceRec& f : r.list) gone |= f.state == 3;
        if (gone) break;
        OSA_msleep(10);
    }
    OSA_msleep(200);
    if (env.enable(0) != 0) return -1;
    int sent = 0;
    for (const FdRecord& r : env.records())
        for (const FaceRec& f : r.list) sent += f.id == 5 && f.send;
    return sent;
}

// The snapshot gate's angle filters ("ISCE" bytes 8 yaw, 9 pitch, 10 roll): a face turned further
// than a non-zero filter is never sent in mode 1; one turned exactly as far is; a filter of 0
// never refuses.
struct YawCase {
    uint8_t filter;
    int yaw;
    int snapshots;
    const char* axis = "yaw";
};

class Fd_Gate : public ::testing::TestWithParam<YawCase> {};

TEST_P(Fd_Gate, theYawFilterRefusesFacesTurnedFurther) {
    const YawCase& c = GetParam();
    FdEnv env(R"("dlopenAlgLibEn": 1, "maxFaceNum": 8)",
              track(std::string(kBox) + ", \"" + c.axis + "\": " + std::to_string(c.yaw)), kFd, 8,
              true);
    ASSERT_EQ(env.create(), 0);
    std::vector<uint8_t> sc(24, 0);
    sc[std::strcmp(c.axis, "yaw") == 0 ? 8 : (std::strcmp(c.axis, "pitch") == 0 ? 9 : 10)] =
        c.filter;
    ASSERT_EQ(env.an.execute(IVF_TAG('I', 'S', 'C', 'E'), sc.data(), 24), 0);
    ASSERT_EQ(env.rule({{19, 0}}), 0);
    EXPECT_EQ(sentInMode1(env), c.snapshots);
    EXPECT_EQ(env.an.destroy(0, kFd), 0);
}

// The gate's quality and liveness: a face whose best quality is below the snapshot threshold
// (the rule's byte 21 x 3 / 10: 255 gives 76) is never sent, one exactly at it is; with liveness
// on (byte 20) a face of liveness state 2 is never sent. In face analysis mode 1 (byte 63) a
// snapshot limit of 0 means one.
TEST(Fd_Gate, aFaceBelowTheThresholdOrNotLiveIsNotSent) {
    const struct {
        const char* name;
        const char* face;
        uint32_t liveness, analysis;
        int sent;  // -1: at least one
    } cases[] = {
        {"atTheThreshold", R"("quality": 76)", 0, 0, 1},
        {"belowIt", R"("quality": 75)", 0, 0, 0},
        {"notLive", R"("quality": 80, "liveness": 2)", 1, 0, 0},
        {"livenessOff", R"("quality": 80, "liveness": 2)", 0, 0, 1},
        {"analysisModeOneLimitZero", R"("quality": 80)", 0, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FdEnv env(R"("dlopenAlgLibEn": 1, "maxFaceNum": 8)",
                  track(std::string(R"("rect": [400, 400, 500, 500], )") + c.face), kFd, 8, true);
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.rule({{19, 0}, {20, c.liveness}, {21, 255}, {63, c.analysis}}), 0);
        const int sent = sentInMode1(env);
        if (c.sent < 0) {
            EXPECT_GE(sent, 1);
        } else {
            EXPECT_EQ(sent, c.sent);
        }
        // A new face that is not sent travels as an update (state 2), not as a new face.
        bool appeared = false;
        for (const FdRecord& r : env.records())
            for (const FaceRec& f : r.list)
                if (f.id == 5 && r.seq == 20) {
                    appeared = true;
                    EXPECT_EQ(f.state, 2u);
                }
        EXPECT_TRUE(appeared);
        EXPECT_EQ(env.an.destroy(0, kFd), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Fd_Gate,
                         ::testing::Values(YawCase{30, 31, 0}, YawCase{30, -31, 0},
                                           YawCase{31, 31, 1}, YawCase{0, 60, 1},
                                           YawCase{30, -31, 0, "pitch"},
                                           YawCase{31, 31, 1, "pitch"}, YawCase{30, 31, 0, "roll"},
                                           YawCase{31, -31, 1, "roll"}));

// Mode 0 with at most one snapshot a second: of two faces that appear together, or the second
// two frames after the first was sent, the second is sent on its first update after the second
// has passed.
TEST(Fd_Modes, intervalSnapshotsAreASecondApart) {
    const std::string five = R"({"id": 5, "state": %, "rect": [100, 100, 200, 200]})";
    const std::string six = R"({"id": 6, "state": %, "rect": [500, 100, 600, 200]})";
    auto in = [](std::string face, char state) {
        face[face.find('%')] = state;
        return face;
    };
    const struct {
        const char* name;
        std::string script;
    } cases[] = {
        {"together", R"({"script": [{"seq": 20, "replace": 1, "faces": [)" + in(five, '1') + ", " +
                         in(six, '1') + R"(]}, {"from": 21, "to": 89, "replace": 1, "faces": [)" +
                         in(five, '2') + ", " + in(six, '2') +
                         R"(]}, {"from": 0, "replace": 1, "faces": []}]})"},
        {"twoFramesLater",
         R"({"script": [{"seq": 20, "replace": 1, "faces": [)" + in(five, '1') +
             R"(]}, {"seq": 21, "replace": 1, "faces": [)" + in(five, '2') +
             R"(]}, {"seq": 22, "replace": 1, "faces": [)" + in(five, '2') + ", " + in(six, '1') +
             R"(]}, {"from": 23, "to": 89, "replace": 1, "faces": [)" + in(five, '2') + ", " +
             in(six, '2') + R"(]}, {"from": 0, "replace": 1, "faces": []}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FdEnv env(R"("dlopenAlgLibEn": 1, "maxFaceNum": 8, "intervalSnapEnable": 1)", c.script, kFd,
                  8, true);
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.policy(0, 0, 1), 0);
        ASSERT_EQ(env.enable(1), 0);
        // Judged by the records' own times, not by frame counts: how many frames make a second
        // depends on how fast this machine is.
        std::vector<FdRecord> records;
        auto sentIn = [&records](uint32_t id) {
            std::vector<size_t> at;
            for (size_t i = 0; i < records.size(); ++i)
                for (const FaceRec& f : records[i].list)
                    if (f.id == id && f.send) at.push_back(i);
            return at;
        };
        for (int i = 0; i < 3000 && sentIn(6).empty(); ++i) {
            OSA_msleep(10);
            records = env.records();
        }
        ASSERT_EQ(env.enable(0), 0);
        const std::vector<size_t> sentFive = sentIn(5), sentSix = sentIn(6);
        ASSERT_EQ(sentFive.size(), 1u);
        ASSERT_EQ(sentSix.size(), 1u);
        EXPECT_EQ(records[sentFive[0]].seq, 20u);
        const uint64_t first = records[sentFive[0]].tick;
        EXPECT_GT(records[sentSix[0]].tick, first + 1000);
        // its earlier updates came within the second
        for (size_t i = sentFive[0] + 1; i < sentSix[0]; ++i)
            EXPECT_LE(records[i].tick, first + 1000) << records[i].seq;
        EXPECT_EQ(env.an.destroy(0, kFd), 0);
    }
}

TEST(Fd_Records, aRecordHoldsAtMostTheFaceLimit) {
    FdEnv env(R"("dlopenAlgLibEn": 1, "maxFaceNum": 32)",
              R"({"script": [{"from": 0, "replace": 1, "faceCount": 33}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.policy(0, 0, 1), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(3));
    ASSERT_EQ(env.enable(0), 0);
    auto recs = env.records();
    ASSERT_FALSE(recs.empty());
    for (const FdRecord& r : recs) {
        EXPECT_EQ(r.faces, 32u);
        EXPECT_EQ(r.list.back().id, 1031u);  // the 33rd face (id 1032) is left out
        EXPECT_GT(r.track, 0u);
    }
    EXPECT_EQ(env.an.destroy(0, kFd), 0);
}

// Every field of the face result record at its byte, for a result of two faces: the first with
// every attribute the record takes (a snapshot record); then without its comparison and quality,
// which makes it a duplicate: it is left out of the faces but not of the track section, and the
// record of the second face alone carries the track section. The expected bytes are written by
// offset, independently of the builder's own layout.
struct FaceResult {
    zvivs_vds_result_t rec{};
    zvivs_pub_obj_info_t objs[2]{};
    zvivs_face_attr_detect_t det[2]{};
    zvivs_face_attr_pose_t pose{};
    zvivs_face_attr_quality_t quality{};
    zvivs_face_attr_props_t props{};
    zvivs_attr_feature_t feat{};
    zvivs_face_attr_qbic_t qbic{};
    zvivs_face_qbic_result_t qres{};
    zvivs_face_match_t matches[2]{};
    float landmarks[4] = {1.5f, 2.25f, 100.0f, 1023.0f};
    uint8_t feature[ZVIVS_FACE_FEATURE_LEN];

    explicit FaceResult(bool snapshot) {
        for (int k = 0; k < 2; ++k) {
            zvivs_pub_obj_info_t& o = objs[k];
            o.byte_size = sizeof o, o.id = 40 + k, o.type = 6;
            o.rect[0] = static_cast<int16_t>(100 + 300 * k), o.rect[1] = 200;
            o.rect[2] = static_cast<int16_t>(180 + 300 * k), o.rect[3] = 290;
            det[k].attrType = ZVIVS_FACE_ATTR_DETECT, det[k].state = 2 - k, det[k].word8 = 77 + k;
            det[k].confidence = 120;  // kept at 100
        }
        pose.attrType = ZVIVS_FACE_ATTR_POSE, pose.pitch = 7, pose.yaw = -300, pose.roll = -9;
        quality.attrType = ZVIVS_FACE_ATTR_QUALITY, quality.quality = 66, quality.byte12 = 5;
        quality.landmark_nr = 2, quality.landmarks = landmarks;
        props.attrType = ZVIVS_FACE_ATTR_PROPS, props.age = 31, props.gender = 0;
        props.glasses = 1, props.expression = 3, props.colour = 2, props.eye = 0, props.mouth = 1;
        props.mask = -1, props.beard = 1, props.score = 200;
        props.kind = 32, props.status = 1, props.recogSuccess = 0;  // matched: not a duplicate
        std::memset(feature, 0xA5, sizeof feature);
        feat.attrType = ZVIVS_FACE_ATTR_FEATURE, feat.feature = feature;
        feat.length = ZVIVS_FACE_FEATURE_LEN;
        matches[0].face_id = 900, matches[0].db_id = 3, matches[0].similarity = 0.876f;
        matches[1].face_id = 901, matches[1].db_id = 4, matches[1].similarity = 1.5f;
        qres.matches = matches, qres.match_nr = 2;
        qbic.attrType = ZVIVS_FACE_ATTR_QBIC, qbic.result = &qres;
        auto* a = objs[0].attr_data;
        int n = 0;
        a[n++] = reinterpret_cast<zvivs_obj_attr_t*>(&det[0]);
        if (snapshot) a[n++] = reinterpret_cast<zvivs_obj_attr_t*>(&qbic);
        a[n++] = reinterpret_cast<zvivs_obj_attr_t*>(&pose);
        if (snapshot) a[n++] = reinterpret_cast<zvivs_obj_attr_t*>(&quality);
        a[n++] = reinterpret_cast<zvivs_obj_attr_t*>(&props);
        a[n++] = reinterpret_cast<zvivs_obj_attr_t*>(&feat);
        objs[0].attr_num = n;
        objs[1].attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(&det[1]);
        objs[1].attr_num = 1;
        rec.obj_nr = 2, rec.obj_ptr = objs;
    }
};

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    std::memcpy(&b[at], &v, 2);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    std::memcpy(&b[at], &v, 4);
}

TEST(Fd_Records, everyFieldAtItsByte) {
    for (bool snapshot : {true, false}) {
        SCOPED_TRACE(snapshot ? "snapshot record" : "record with the track section");
        FaceResult r(snapshot);
        void* ctx = WKFL_fdRecordCtx(4);
        ASSERT_NE(ctx, nullptr);
        std::vector<uint8_t> out(4 * 1956 + 1208 + 200, 0xEE), want(out.size(), 0xEE);
        const uint32_t len =
            WKFL_fdRecordOf(ctx, &r.rec, out.data(), static_cast<uint32_t>(out.size()));
        WKFL_fdRecordFree(ctx);
        const uint32_t track = snapshot ? 0 : 32 + 8 + 48 + 24, faces = snapshot ? 2 : 1;
        ASSERT_EQ(len, 144 + faces * 1908 + track);
        std::fill(want.begin(), want.begin() + len, 0);
        put32(want, 0, faces * 1908 + track), put32(want, 4, track), put32(want, 8, faces);
        std::memcpy(&want[16], &out[16], 8);  // the tick time
        want[59] = snapshot ? 1 : 0;
        size_t f = 144;
        if (snapshot) {
            put32(want, f + 0, 1), put32(want, f + 4, 40);
            put32(want, f + 8, 100), put32(want, f + 12, 200), put32(want, f + 16, 80);
            put32(want, f + 20, 90), put32(want, f + 24, 77);
            put32(want, f + 32, 31u | 3u << 8 | 2u << 12 | 4u << 20 | 1u << 25);
            put32(want, f + 36, 3u | 1u << 8 | 2u << 12 | 2u << 20 | 100u << 24);
            put32(want, f + 40, 2);
            put32(want, f + 44, 3), want[f + 50] = 88, put32(want, f + 52, 900);
            put32(want, f + 56, 4), want[f + 62] = 100, put32(want, f + 64, 901);
            put32(want, f + 168, 66), want[f + 177] = 5, want[f + 1343] = 2;
            const float lmk[4] = {12.0f, 18.0f, 800.0f, 8184.0f};
            std::memcpy(&want[f + 1344], lmk, sizeof lmk);
            want[f + 164] = 255, want[f + 165] = 7, want[f + 166] = 9;
            put16(want, f + 178, ZVIVS_FACE_FEATURE_LEN);
            std::memset(&want[f + 180], 0xA5, ZVIVS_FACE_FEATURE_LEN);
            want[f + 1340] = 100, want[f + 1904] = 1;
            f += 1908;
        }
        // the second face: its detection only
        put32(want, f + 0, 1), put32(want, f + 4, 41);
        put32(want, f + 8, 400), put32(want, f + 12, 200), put32(want, f + 16, 80);
        put32(want, f + 20, 90), put32(want, f + 24, 78), want[f + 1340] = 100;
        if (!snapshot) {
            size_t t = 144 + 1908;
            want[t] = 75, put16(want, t + 2, static_cast<uint16_t>(track)), want[t + 4] = 1;
            put32(want, t + 32, 1), want[t + 36] = 2;
            size_t e = t + 40;
            want[e] = 6, put16(want, e + 2, 48), put32(want, e + 4, 40), want[e + 8] = 2;
            put16(want, e + 12, 3207);
            put16(want, e + 16, 140 * 8), put16(want, e + 18, 245 * 8);
            put16(want, e + 20, 40 * 8), put16(want, e + 22, 45 * 8);
            put16(want, e + 24, 6280), want[e + 26] = 31, want[e + 27] = 2, want[e + 28] = 4;
            e += 48;
            want[e] = 6, put16(want, e + 2, 24), put32(want, e + 4, 41), want[e + 8] = 1;
            put16(want, e + 12, 3207);
            put16(want, e + 16, 440 * 8), put16(want, e + 18, 245 * 8);
            put16(want, e + 20, 40 * 8), put16(want, e + 22, 45 * 8);
        }
        for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], want[i]) << "byte " << i;
    }
}

// In face analysis mode 1 a match counts only in a registered library: one of type 1 clears the
// face's no-match byte, one of type 2 (an exclude library) sets the exclude byte; a match in no
// registered library is left out. Mode 0 keeps the no-match byte clear.
TEST(Fd_Records, theLibraryTypeOfEachMatchSetsTheNoMatchAndExcludeBytes) {
    const struct {
        const char* name;
        uint8_t mode;
        std::vector<uint32_t> dbs;  // the matches' libraries: 3 is of type 1, 4 of type 2
        uint32_t kept;
        uint8_t noMatch, exclude;
    } cases[] = {
        {"typeOne", 1, {3}, 1, 0, 0},  {"typeTwo", 1, {4}, 1, 1, 1},
        {"both", 1, {4, 3}, 2, 0, 1},  {"unregistered", 1, {9}, 0, 1, 0},
        {"modeZero", 0, {4}, 1, 0, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        FaceResult r(true);
        for (size_t m = 0; m < k.dbs.size(); ++m) r.matches[m].db_id = k.dbs[m];
        r.qres.match_nr = static_cast<int32_t>(k.dbs.size());
        r.props.status = 0;  // not a duplicate even without a kept match
        void* ctx = WKFL_fdRecordCtx(4);
        ASSERT_NE(ctx, nullptr);
        auto* o = static_cast<fd::Fd*>(ctx);
        o->faceAnalysisMode = k.mode;
        o->dbs[0] = fd::Db{3, 0.5f, 1}, o->dbs[1] = fd::Db{4, 0.5f, 2}, o->dbNum = 2;
        std::vector<uint8_t> out(4 * 1956 + 1208 + 200, 0);
        const uint32_t len =
            WKFL_fdRecordOf(ctx, &r.rec, out.data(), static_cast<uint32_t>(out.size()));
        WKFL_fdRecordFree(ctx);
        ASSERT_GE(len, 144u + 1908u);
        const uint8_t* f = out.data() + 144;
        EXPECT_EQ(u32(f + 4), 40u);
        EXPECT_EQ(u32(f + 40), k.kept);
        EXPECT_EQ(f[1341], k.noMatch);
        EXPECT_EQ(f[1342], k.exclude);
    }
}

// The track section takes entries while they fit in the room the record leaves it (the result
// size less the head, the faces and 1056 bytes): with a face limit of 4 and no face kept the room
// is 7920 bytes, which 328 plain entries in two groups fill exactly; the 329th is left out.
TEST(Fd_Records, theTrackSectionFillsItsRoomExactly) {
    constexpr int kObjs = 329;
    std::vector<zvivs_pub_obj_info_t> objs(kObjs);
    std::vector<zvivs_face_attr_detect_t> det(kObjs);
    zvivs_face_attr_qbic_t noResult{};  // a comparison without result drops the face
    noResult.attrType = ZVIVS_FACE_ATTR_QBIC;
    for (int k = 0; k < kObjs; ++k) {
        objs[k].byte_size = sizeof objs[k], objs[k].id = 1 + k, objs[k].type = 6;
        objs[k].rect[0] = 100, objs[k].rect[1] = 100, objs[k].rect[2] = 140, objs[k].rect[3] = 150;
        det[k].attrType = ZVIVS_FACE_ATTR_DETECT, det[k].state = 2;
        objs[k].attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(&det[k]);
        objs[k].attr_data[1] = reinterpret_cast<zvivs_obj_attr_t*>(&noResult);
        objs[k].attr_num = 2;
    }
    zvivs_vds_result_t rec{};
    rec.obj_nr = kObjs, rec.obj_ptr = objs.data();
    void* ctx = WKFL_fdRecordCtx(4);
    ASSERT_NE(ctx, nullptr);
    std::vector<uint8_t> out(4 * 1956 + 1208 + 88, 0);
    const uint32_t len = WKFL_fdRecordOf(ctx, &rec, out.data(), static_cast<uint32_t>(out.size()));
    WKFL_fdRecordFree(ctx);
    const uint32_t track = 32 + 2 * 8 + 328 * 24;
    ASSERT_EQ(len, 144 + track);
    EXPECT_EQ(u32(out.data() + 8), 0u);  // no face
    EXPECT_EQ(u32(out.data() + 4), track);
    const uint8_t* t = out.data() + 144;
    EXPECT_EQ(u16(t + 2), track);
    EXPECT_EQ(t[4], 2u);
    const uint8_t* second = t + 32 + 8 + 255 * 24;
    EXPECT_EQ(u32(second), 2u);
    EXPECT_EQ(second[4], 73u);
    EXPECT_EQ(u32(second + 8 + 72 * 24 + 4), 328u);  // the last entry's object id
}

// An object without detection state ends the track section: the objects after it are not
// tracked, even those with a state.
TEST(Fd_Records, anObjectWithoutStateEndsTheTrackSection) {
    const int32_t states[3] = {2, 0, 1};
    zvivs_pub_obj_info_t objs[3]{};
    zvivs_face_attr_detect_t det[3]{};
    zvivs_face_attr_qbic_t noResult{};  // a comparison without result drops the face
    noResult.attrType = ZVIVS_FACE_ATTR_QBIC;
    for (int k = 0; k < 3; ++k) {
        objs[k].byte_size = sizeof objs[k], objs[k].id = 10 + k, objs[k].type = 6;
        objs[k].rect[0] = 100, objs[k].rect[1] = 100, objs[k].rect[2] = 140, objs[k].rect[3] = 150;
        det[k].attrType = ZVIVS_FACE_ATTR_DETECT, det[k].state = states[k];
        objs[k].attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(&det[k]);
        objs[k].attr_data[1] = reinterpret_cast<zvivs_obj_attr_t*>(&noResult);
        objs[k].attr_num = 2;
    }
    zvivs_vds_result_t rec{};
    rec.obj_nr = 3, rec.obj_ptr = objs;
    void* ctx = WKFL_fdRecordCtx(4);
    ASSERT_NE(ctx, nullptr);
    std::vector<uint8_t> out(4 * 1956 + 1208 + 88, 0);
    const uint32_t len = WKFL_fdRecordOf(ctx, &rec, out.data(), static_cast<uint32_t>(out.size()));
    WKFL_fdRecordFree(ctx);
    const uint32_t track = 32 + 8 + 24;  // the first object only
    ASSERT_EQ(len, 144 + track);
    const uint8_t* t = out.data() + 144;
    EXPECT_EQ(t[4], 1u);
    EXPECT_EQ(t[32 + 4], 1u);             // one entry in the group
    EXPECT_EQ(u32(t + 32 + 8 + 4), 10u);  // the first object's id
}

// Only a kept face that has a state makes its record a snapshot record: a face of detection
// state 0 whose library match sets its send flag leaves the record an ordinary one (which, its
// only face having no state, carries an empty track section).
TEST(Fd_Records, aFaceWithoutStateDoesNotMakeASnapshotRecord) {
    for (int32_t state : {0, 2}) {
        SCOPED_TRACE(state);
        zvivs_pub_obj_info_t obj{};
        obj.byte_size = sizeof obj, obj.id = 40, obj.type = 6;
        obj.rect[0] = 100, obj.rect[1] = 200, obj.rect[2] = 180, obj.rect[3] = 290;
        zvivs_face_attr_detect_t det{};
        det.attrType = ZVIVS_FACE_ATTR_DETECT, det.state = state;
        zvivs_face_match_t match{};
        match.face_id = 900, match.db_id = 3, match.similarity = 0.9f;
        zvivs_face_qbic_result_t qres{};
        qres.matches = &match, qres.match_nr = 1;
        zvivs_face_attr_qbic_t qbic{};
        qbic.attrType = ZVIVS_FACE_ATTR_QBIC, qbic.result = &qres;
        obj.attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(&det);
        obj.attr_data[1] = reinterpret_cast<zvivs_obj_attr_t*>(&qbic);
        obj.attr_num = 2;
        zvivs_vds_result_t rec{};
        rec.obj_nr = 1, rec.obj_ptr = &obj;
        void* ctx = WKFL_fdRecordCtx(4);
        ASSERT_NE(ctx, nullptr);
        std::vector<uint8_t> out(4 * 1956 + 1208 + 88, 0);
        const uint32_t len =
            WKFL_fdRecordOf(ctx, &rec, out.data(), static_cast<uint32_t>(out.size()));
        WKFL_fdRecordFree(ctx);
        ASSERT_EQ(len, 144u + 1908u);  // no track section: a snapshot, or no state
        EXPECT_EQ(u32(out.data() + 8), 1u);
        EXPECT_EQ(u32(out.data() + 144), static_cast<uint32_t>(state));
        EXPECT_EQ(out[144 + 1904], 1u);  // sent
        EXPECT_EQ(out[59], state == 0 ? 0u : 1u);
    }
}

// With the body copies of the snapshot faces on ("needSnapBody"), a snapshot record holds at most
// the face limit: of three faces snapped together with a limit of 4, the first two travel with
// their bodies and the third is left out.
TEST(Fd_Records, snapshotFacesWithTheirBodiesStopAtTheFaceLimit) {
    const std::string three =
        R"({"id": 5, "state": %, "rect": [100, 100, 200, 200]}, {"id": 6, "state": %, "rect": [400, 100, 500, 200]}, {"id": 7, "state": %, "rect": [700, 100, 800, 200]})";
    auto faces = [&three](char state) {
        std::string t = three;
        for (char& ch : t)
            if (ch == '%') ch = state;
        return t;
    };
    FdEnv env(R"("dlopenAlgLibEn": 1, "maxFaceNum": 4)",
              R"({"script": [{"seq": 20, "replace": 1, "faces": [)" + faces('1') +
                  R"(]}, {"from": 21, "to": 79, "replace": 1, "faces": [)" + faces('2') +
                  R"(]}, {"from": 0, "replace": 1, "faces": []}]})",
              kFd, 8, true);
    ASSERT_EQ(env.create(), 0);
    std::vector<uint8_t> gnrl(4 + 2 * 16, 0);
    const uint32_t argc = 2;
    std::memcpy(gnrl.data(), &argc, 4);
    std::memcpy(gnrl.data() + 4, "needSnapBody", 12), gnrl[20] = '1';
    ASSERT_EQ(env.an.execute(IVF_TAG('G', 'N', 'R', 'L'), gnrl.data(),
                             static_cast<uint32_t>(gnrl.size())),
              0);
    ASSERT_EQ(env.rule({{19, 70}}), 0);
    ASSERT_EQ(env.policy(2, 3, 1), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto snapRecord = [&env](FdRecord* out) {
        for (const FdRecord& r : env.records())
            if (r.snap == 1 && r.seq == 20) return *out = r, true;
        return false;
    };
    FdRecord r;
    ASSERT_TRUE(waitUntil([&] { return snapRecord(&r); }));
    ASSERT_EQ(env.enable(0), 0);
    ASSERT_EQ(r.faces, 4u);
    ASSERT_EQ(r.list.size(), 4u);
    const uint32_t ids[] = {5, 100005, 6, 100006};
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(r.list[k].id, ids[k]) << k;
    EXPECT_EQ(env.an.destroy(0, kFd), 0);
}

// The feature version is read from the plug-in on "IVEN" only when the product asks for the
// feature to travel with the faces; the records carry it (the stand-in's "FEAT0100") when the
// rule's face features (byte 23) are on too.
TEST(Fd_Commands, theFeatureVersionIsReadOnlyWhenFeaturesTravel) {
    const struct {
        int travel;
        uint32_t features;
        const char* version;
    } cases[] = {{0, 1, ""}, {1, 0, ""}, {1, 1, "FEAT0100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.travel * 10 + c.features);
        FdEnv env(R"("dlopenAlgLibEn": 1, "maxFaceNum": 8, "featureTransEn": )" +
                      std::to_string(c.travel),
                  "{}");
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.rule({{23, c.features}}), 0);
        ASSERT_EQ(env.enable(1), 0);
        EXPECT_EQ(env.log.count("FACE: featureVersion:"), c.travel);
        ASSERT_TRUE(env.an.waitBlocks(2));
        ASSERT_EQ(env.enable(0), 0);
        const std::vector<FdRecord> recs = env.records();
        ASSERT_FALSE(recs.empty());
        for (const FdRecord& r : recs) EXPECT_EQ(r.version, c.version) << r.seq;
        EXPECT_EQ(env.an.destroy(0, kFd), 0);
    }
}

TEST(Fd_Commands, stateBodyAndUnknownTags) {
    FdEnv env(R"("dlopenAlgLibEn": 1, "maxFaceNum": 8)", "{}");
    ASSERT_EQ(env.create(), 0);
    uint32_t st = 7;
    EXPECT_EQ(env.an.execute(IVF_TAG('S', 'T', 'A', 'T'), &st, 4), 0);
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(env.an.execute(IVF_TAG('I', 'C', 'L', 'S'), &st, 4), 0);
    EXPECT_EQ(env.an.execute(IVF_TAG('X', 'Y', 'Z', 'W'), &st, 4), -1);
    EXPECT_GE(env.log.count("Unsupport cmd type(XYZW) for FD!"), 1);
    EXPECT_EQ(env.policy(0, 0, 1), 0);
    EXPECT_EQ(u32(env.command(0x1005).data() + 8), 1u);  // mode 0 sends spThreshold 1
    EXPECT_EQ(env.an.destroy(0, kFd), 0);
}

// "IVEN" tells the plug-in to run or stop (byte 16 of the enable command: 1 stops it) and starts
// or pauses the video source; "SPSG" picks the snapshot strategy: by quality (3, the rule's
// quality) in mode 2, else once every N frames (1, or 4 in face analysis mode 1; N = optimal time
// x frame rate); "ISCE" hands the yaw filter to the plug-in's adapter with the policy.
TEST(Fd_Commands, enableAndTheSnapshotStrategyReachThePlugIn) {
    FdEnv env(R"("dlopenAlgLibEn": 1, "maxFaceNum": 8, "needAdapter": 1)", "{}");
    ASSERT_EQ(env.create(), 0);
    ZVOP_SCENE_STATS st{};
    auto delivered = [&] { return ZVOP_SCENE_stats(0, &st) == 0 ? st.delivered : 0; };
    ASSERT_EQ(env.enable(1), 0);
    EXPECT_EQ(env.command(0x1006).at(16), 0u);
    const uint64_t first = delivered();
    EXPECT_TRUE(waitUntil([&] { return delivered() > first + 2; })) << "the source runs";
    // A policy change on a running workflow stops the plug-in around it and leaves it running.
    const int stops = env.log.count("UpdateAlgorithmInfo (IVEN) success. Enable:0");
    ASSERT_EQ(env.policy(1, 0, 2), 0);
    EXPECT_EQ(env.log.count("UpdateAlgorithmInfo (IVEN) success. Enable:0"), stops + 1);
    EXPECT_EQ(env.command(0x1006).at(16), 0u);
    ASSERT_EQ(env.enable(0), 0);
    EXPECT_EQ(env.command(0x1006).at(16), 1u);
    const uint64_t paused = delivered();
    OSA_msleep(300);
    EXPECT_LE(delivered() - paused, 1u) << "frames taken from the paused source";
    const struct {
        uint32_t mode, analysis, type, value;
    } cases[] = {{2, 0, 3, 70}, {1, 0, 1, 50}, {1, 1, 4, 50}, {3, 0, 1, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.analysis);
        ASSERT_EQ(env.rule({{19, 70}, {63, c.analysis}}), 0);
        ASSERT_EQ(env.policy(c.mode, 0, 2), 0);
        const std::vector<uint8_t> sp = env.command(0x1007);
        ASSERT_EQ(sp.size(), 128u);
        EXPECT_EQ(u32(sp.data() + 8), c.type);
        EXPECT_EQ(u32(sp.data() + 12), c.value);
        EXPECT_EQ(u32(env.command(0x1005).data() + 8), 50u);  // 2 s at 25 frames a second
    }
    env.resetCommands();
    std::vector<uint8_t> isce(24, 0);
    isce[8] = 30;
    ASSERT_EQ(env.an.execute(IVF_TAG('I', 'S', 'C', 'E'), isce.data(), 24), 0);
    const std::vector<uint8_t> ad = env.command(0x1021);
    ASSERT_EQ(ad.size(), 64u);
    EXPECT_EQ(u32(ad.data() + 8), 30u);   // yaw filter
    EXPECT_EQ(u32(ad.data() + 16), 70u);  // quality
    EXPECT_EQ(u32(ad.data() + 20), 3u);   // snapshot mode
    EXPECT_EQ(u32(ad.data() + 24), 25u);  // frame rate
    EXPECT_EQ(u32(ad.data() + 28), 2u);   // optimal time
    // Bodies too short for their command are refused; the focus switch needs its one byte.
    std::vector<uint8_t> body(152, 0);  // the strategy body is 152 bytes
    EXPECT_EQ(env.an.execute(IVF_TAG('S', 'P', 'S', 'G'), body.data(), 151), -1);
    EXPECT_EQ(env.an.execute(IVF_TAG('S', 'U', 'C', 'F'), body.data(), 0), -1);
    EXPECT_EQ(env.an.execute(IVF_TAG('S', 'U', 'C', 'F'), body.data(), 1), 0);
    EXPECT_EQ(env.an.destroy(0, kFd), 0);
}

// "SFMT" asks the channel for the picture size of its body (width at byte 0, height at byte 4);
// the frames that come at that size reach the plug-in's video information.
TEST(Fd_Commands, theFormatCommandSizesTheFramesThePlugInGets) {
    // Both sides, or the height alone (another size too).
    const struct { uint16_t width, height; } sizes[] = {{160, 120}, {320, 96}};
    for (const auto& z : sizes) {
        SCOPED_TRACE(z.height);
        FdEnv env(R"("dlopenAlgLibEn": 1, "maxFaceNum": 8)", "{}");
        ASSERT_EQ(env.create(), 0);
        auto video = env.sym<int (*)(uint32_t*, uint32_t*)>("KVALG_faceVideo");
        ASSERT_NE(video, nullptr);
        uint32_t w = 0, h = 0;
        ASSERT_EQ(video(&w, &h), 0);
        EXPECT_EQ(w, 320u);
        EXPECT_EQ(h, 180u);
        std::vector<uint8_t> fmt(8, 0);
        std::memcpy(fmt.data(), &z.width, 2), std::memcpy(fmt.data() + 4, &z.height, 2);
        ASSERT_EQ(env.an.execute(IVF_TAG('S', 'F', 'M', 'T'), fmt.data(), 8), 0);
        ASSERT_EQ(env.enable(1), 0);
        EXPECT_TRUE(waitUntil([&] { return video(&w, &h) == 0 && h != 180u; }));
        EXPECT_EQ(w, z.width);
        EXPECT_EQ(h, z.height);
        ASSERT_EQ(env.enable(0), 0);
        EXPECT_EQ(env.an.destroy(0, kFd), 0);
    }
}

// A snapshot of mode 3 travels in a record of its own at once; other modes put it on the frame's
// own record, which goes out when the plug-in gives the frame back. A plug-in that keeps its
// frames shows the difference: a face matched in a library (sent at once in mode 3) arrives,
// the snapshots of mode 1 wait with their frames.
TEST(Fd_Modes, aModeThreeSnapshotDoesNotWaitForItsFrame) {
    const std::string face =
        R"({"id": 5, "state": 2, "rect": [400, 400, 500, 500], "quality": 80, "sendAttrs": 1, "matches": [{"face": 9, "db": 3, "sim": 0.9}]})";
    const struct {
        uint32_t mode;
        bool arrives;
    } cases[] = {{3, true}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Every image is kept for up to a million further results and none goes back while
        // the plug-in is busy: the channel runs dry of frames, nothing is released.
        FdEnv env(
            R"("dlopenAlgLibEn": 1, "maxFaceNum": 8)",
            R"({"hold": {"max": 1000000, "seed": 7, "idleMs": 600000}, "script": [{"from": 0, "replace": 1, "faces": [)" +
                face + "]}]}",
            kFd, 8, true);
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.rule({{19, 0}}), 0);
        ASSERT_EQ(env.policy(c.mode, 3, 2), 0);
        ZVOP_SCENE_STATS st{};
        auto delivered = [&] { return ZVOP_SCENE_stats(0, &st) == 0 ? st.delivered : 0; };
        const uint64_t before = delivered();
        ASSERT_EQ(env.enable(1), 0);
        auto sent = [&] {
            int n = 0;
            for (const FdRecord& r : env.records())
                for (const FaceRec& f : r.list) n += f.id == 5 && f.send && r.snap == 1;
            return n;
        };
        if (c.arrives) {
            EXPECT_TRUE(waitUntil([&] { return sent() > 0; }));
        } else {
            EXPECT_TRUE(waitUntil([&] { return delivered() > before + 4; })) << "the source runs";
            OSA_msleep(500);
            EXPECT_EQ(sent(), 0);
        }
        ASSERT_EQ(env.enable(0), 0);
        EXPECT_EQ(env.an.destroy(0, kFd), 0);
    }
}

// Each frame's function mask is the product's (here 0xFFF, less the recognition bit 0x40 of a
// detection workflow) with the bits of the features the rule leaves off cleared: liveness (0x80),
// features (0x10), duplicate removal (0x800), and face features (0x20) unless face features or
// duplicate removal are on.
TEST(Fd_Commands, theFramesFunctionMaskFollowsTheRule) {
    const struct {
        const char* name;
        std::map<int, uint32_t> rule;
        uint64_t mask;
        uint32_t scene = kFd;
    } cases[] = {
        {"allOff", {}, 0x70F},
        {"liveness", {{20, 1}}, 0x78F},
        {"features", {{16, 1}}, 0x71F},
        {"faceFeatures", {{23, 1}}, 0x72F},
        {"duplicateRemoval", {{28, 1}}, 0xF2F},
        {"recognitionKeepsTheComparisonBit", {}, 0x76F, kFr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FdEnv env(R"("dlopenAlgLibEn": 1, "maxFaceNum": 8, "funMask": [4095])", "{}", c.scene);
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.rule(c.rule), 0);
        env.resetCommands();
        auto mask = env.sym<uint64_t (*)()>("KVALG_faceFrameMask");
        ASSERT_NE(mask, nullptr);
        ASSERT_EQ(env.enable(1), 0);
        EXPECT_TRUE(waitUntil([&] { return mask() != 0; }));
        EXPECT_EQ(mask(), c.mask);
        ASSERT_EQ(env.enable(0), 0);
        EXPECT_EQ(env.an.destroy(0, c.scene), 0);
    }
}

struct CutCase {
    uint32_t mode;
    int32_t in[4];
    int rc;
    int32_t out[4];
};

TEST(Fd_CutOut, boxesByModeClampedToThePictureAndAtLeastFourUnits) {
    const CutCase cases[] = {
        {3, {100, 100, 50, 50}, 0, {75, 75, 100, 100}},
        {1, {600, 300, 60, 60}, 0, {550, 270, 160, 240}},
        {2, {100, 100, 100, 100}, 0, {10, 50, 280, 800}},
        {4, {200, 200, 100, 100}, 0, {150, 175, 200, 400}},
        {3, {1000, 1000, 50, 50}, 0, {975, 975, 48, 48}},
        {0, {1022, 1022, 10, 10}, 0, {1022, 1022, 4, 4}},
        {0, {10, 10, 0, 20}, -1, {0, 0, 0, 0}},
        {1, {-100, -100, 30, 30}, 0, {0, 0, 4, 5}},
    };
    for (const CutCase& c : cases) {
        int32_t out[4] = {};
        ASSERT_EQ(WKFL_fdCutOut(c.mode, 2.0f, 1.5f, 3.0f, c.in, out), c.rc)
            << c.mode << " " << c.in[0];
        if (c.rc != 0) continue;
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(out[j], c.out[j]) << c.mode << " " << c.in[0] << " " << j;
    }
}

// With the privacy mask on, the faces of a record go to the platform widened by a quarter of their
// width and height on each side (in the 8192 space); a leaving face is not pushed.
TEST(Fd_Push, privacyBoxesAreWidenedByAQuarter) {
    FdEnv env(R"("dlopenAlgLibEn": 1, "maxFaceNum": 8)",
              R"({"script": [{"from": 0, "replace": 1, "faces": [
                  {"id": 5, "state": 2, "rect": [400, 400, 500, 500], "quality": 80},
                  {"id": 6, "state": 3, "rect": [100, 100, 200, 200], "quality": 80}]}]})");
    ASSERT_EQ(env.create(), 0);
    const uint8_t icex[8] = {1, 0, 0, 0, 0x40, 0, 0, 0};
    ASSERT_EQ(env.an.execute(IVF_TAG('I', 'C', 'E', 'X'), const_cast<uint8_t*>(icex), 8), 0);
    ASSERT_EQ(env.enable(1), 0);
    const std::string path = env.core.root() + "/scenario/out/inter_ai.jsonl";
    const std::string want = R"({"objKind":1,"id":5,"rect":[3000,3000,4200,4200])";
    EXPECT_TRUE(waitUntil([&] { return readFile(path).find(want) != std::string::npos; }))
        << readFile(path).substr(0, 400);
    ASSERT_EQ(env.enable(0), 0);
    EXPECT_EQ(readFile(path).find("\"id\":6,"), std::string::npos);
    EXPECT_EQ(env.an.destroy(0, kFd), 0);
}

// The faces of an ordinary record go to the platform: with the privacy mask every face but a
// leaving one, widened by a quarter of its size on each side; without it the faces that appear or
// update, by the cut-out box of mode 3. Boxes are in the 8192 space, clamped to 8191; the push
// names the record's frame and carries exactly the faces it sends. The records themselves carry
// their track section and the time of their frame.
TEST(Fd_Push, theFacesOfARecordGoToThePlatformByTheMaskSwitch) {
    const char* faces = R"({"script": [{"from": 0, "replace": 1, "faces": [
        {"id": 5, "state": 2, "rect": [400, 400, 500, 500], "quality": 80},
        {"id": 6, "state": 3, "rect": [100, 100, 200, 200], "quality": 80},
        {"id": 7, "state": 1, "rect": [1000, 1000, 1023, 1023], "quality": 80}]}]})";
    const struct {
        bool privacy;
        const char* entries;
    } cases[] = {
        {true,
         R"("flag":1,"entries":[{"objKind":1,"id":5,"rect":[3000,3000,4200,4200],"featureSize":0},)"
         R"({"objKind":1,"id":7,"rect":[7960,7960,8191,8191],"featureSize":0}]})"},
        {false,
         R"("flag":0,"entries":[{"objKind":1,"id":5,"rect":[2800,2800,4400,4400],"featureSize":0},)"
         R"({"objKind":1,"id":7,"rect":[7912,7912,8184,8184],"featureSize":0}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.privacy ? "privacy mask" : "picture enhancement");
        FdEnv env(R"("dlopenAlgLibEn": 1, "maxFaceNum": 8)", faces);
        ASSERT_EQ(env.create(), 0);
        const uint8_t icex[8] = {c.privacy ? uint8_t(1) : uint8_t(0), 0, 0, 0, 0x40, 0, 0, 0};
        ASSERT_EQ(env.an.execute(IVF_TAG('I', 'C', 'E', 'X'), const_cast<uint8_t*>(icex), 8), 0);
        const uint32_t before = static_cast<uint32_t>(time(nullptr));
        ASSERT_EQ(env.enable(1), 0);
        const std::string path = env.core.root() + "/scenario/out/inter_ai.jsonl";
        EXPECT_TRUE(waitUntil([&] {
            const std::string all = readFile(path);
            return std::count(all.begin(), all.end(), '\n') >= 3 && env.records().size() >= 3;
        }));
        ASSERT_EQ(env.enable(0), 0);
        // A push names the frame of its record (a record that finds no free slot is lost after
        // its push, so not every push has one).
        const std::string all = readFile(path);
        std::vector<uint32_t> pushSeqs;
        for (size_t at = all.find("\"seq\":"); at != std::string::npos;
             at = all.find("\"seq\":", at + 1))
            pushSeqs.push_back(static_cast<uint32_t>(std::stoul(all.substr(at + 6))));
        std::vector<uint32_t> recordSeqs;
        EXPECT_TRUE(waitUntil([&] {
            recordSeqs.clear();
            for (const FdRecord& r : env.records()) recordSeqs.push_back(r.seq);
            return std::any_of(pushSeqs.begin(), pushSeqs.end(), [&](uint32_t q) {
                return std::find(recordSeqs.begin(), recordSeqs.end(), q) != recordSeqs.end();
            });
        })) << testing::PrintToString(pushSeqs)
            << " " << testing::PrintToString(recordSeqs);
        EXPECT_NE(std::count(pushSeqs.begin(), pushSeqs.end(), 0u),
                  static_cast<std::ptrdiff_t>(pushSeqs.size()));
        // A frame taken before the pause may still give its record after it: the clock is read
        // once the records are in hand, and it is the records' own clock (time() reads a coarser
        // one, which can still show the last second when the records already show the next).
        const std::vector<FdRecord> records = env.records();
        OSA_TimeVal now{};
        OSA_getTimeOfDay(&now);
        const uint32_t after = static_cast<uint32_t>(now.tv_sec);
        for (const FdRecord& r : records) {
            EXPECT_EQ(r.area, 1u) << r.seq;  // a detection block (recognition: 15)
            EXPECT_EQ(r.sectionLen, 144 + r.dataLen) << r.seq;
            EXPECT_EQ(r.dataLen, r.faces * 1908 + r.track) << r.seq;
            if (r.snap == 0) {
                EXPECT_GT(r.track, 0u) << r.seq;
            }
            EXPECT_GE(r.sec, before) << r.seq;
            EXPECT_LE(r.sec, after) << r.seq;
        }
        size_t lines = 0, from = 0;
        for (size_t nl; (nl = all.find('\n', from)) != std::string::npos; from = nl + 1) {
            ++lines;
            EXPECT_NE(all.substr(from, nl - from).find(c.entries), std::string::npos)
                << all.substr(from, nl - from);
        }
        EXPECT_GE(lines, 3u);
        EXPECT_EQ(env.an.destroy(0, kFd), 0);
    }
}

// A snapshot record carries the faces sent, not the others of its frame, whether it travels in
// a slot of its own (mode 3) or with its frame (mode 1).
TEST(Fd_Modes, aSnapshotRecordCarriesOnlyTheSentFaces) {
    const std::string faces =
        R"({"id": 5, "state": 2, "rect": [400, 400, 500, 500], "quality": 80, "sendAttrs": 1, "matches": [{"face": 9, "db": 3, "sim": 0.9}]},)"
        R"({"id": 6, "state": 2, "rect": [100, 100, 200, 200], "quality": 80})";
    for (uint32_t mode : {3u, 1u}) {
        SCOPED_TRACE(mode);
        FdEnv env(R"("dlopenAlgLibEn": 1, "maxFaceNum": 8)",
                  R"({"script": [{"from": 0, "replace": 1, "faces": [)" + faces + "]}]}", kFd, 8,
                  true);
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.rule({{19, 0}}), 0);
        ASSERT_EQ(env.policy(mode, 3, 2), 0);
        ASSERT_EQ(env.enable(1), 0);
        auto snapshots = [&] {
            std::vector<FdRecord> out;
            for (const FdRecord& r : env.records())
                if (r.snap == 1) out.push_back(r);
            return out;
        };
        EXPECT_TRUE(waitUntil([&] { return !snapshots().empty(); }));
        ASSERT_EQ(env.enable(0), 0);
        size_t sent = 0;
        for (const FdRecord& r : snapshots()) {
            // the head starts afresh: no track section, the length of the faces it carries
            EXPECT_EQ(r.track, 0u) << r.seq;
            EXPECT_EQ(r.dataLen, 1908 * r.faces) << r.seq;
            EXPECT_EQ(r.sectionLen, 144 + r.dataLen) << r.seq;
            for (const FaceRec& f : r.list) {
                EXPECT_EQ(f.id, 5u) << r.seq;
                EXPECT_EQ(f.send, 1u) << r.seq;
                ++sent;
            }
        }
        EXPECT_GT(sent, 0u);
        EXPECT_EQ(env.an.destroy(0, kFd), 0);
    }
}

// A frame the plug-in refuses goes back too: with every second picture refused, frames keep
// coming well past the video's buffers.
TEST(Fd_Frames, aRefusedFrameGoesBackAndTheNextOnesFollow) {
    FdEnv env(R"("dlopenAlgLibEn": 1, "maxFaceNum": 8)", R"({"refuseEvery": 2})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.enable(1), 0);
    EXPECT_TRUE(waitUntil([&] { return env.log.count("ProcessImageMulti failed") >= 24; }))
        << env.log.count("ProcessImageMulti failed");
    ASSERT_EQ(env.enable(0), 0);
    EXPECT_EQ(env.an.destroy(0, kFd), 0);
}

// The picture record a frame becomes: its size, the chroma plane after the luma plane, the frame
// rate in hundredths, the colour space of its format, its sequence, the frame element as the
// caller's context and the per-frame record {128, 1, mask, 1}.
TEST(Fd_Frames, theFramesPictureRecord) {
    for (const char* format : {"NV21", "NV12"}) {
        SCOPED_TRACE(format);
        FdEnv env(R"("dlopenAlgLibEn": 1, "maxFaceNum": 8)", "{}", kFd, 8, false, format);
        ASSERT_EQ(env.create(), 0);
        auto last = env.sym<int (*)(zvivs_pic_v2_t*, uint8_t*)>("KVALG_faceLastPicture");
        ASSERT_NE(last, nullptr);
        ASSERT_EQ(env.enable(1), 0);
        zvivs_pic_v2_t pic{};
        uint8_t ext[24] = {};
        EXPECT_TRUE(waitUntil([&] { return last(&pic, ext) == 0 && pic.index > 1; }));
        ASSERT_EQ(env.enable(0), 0);
        EXPECT_EQ(pic.width, 320);
        EXPECT_EQ(pic.height, 180);
        EXPECT_GE(pic.stride, 320);
        EXPECT_EQ(pic.uv_stride, pic.stride);
        EXPECT_EQ(pic.channel, 3);
        EXPECT_EQ(pic.color_space, std::string(format) == "NV21" ? 15 : 12);
        EXPECT_EQ(pic.fps, 2500);
        EXPECT_EQ(pic.byte_size, 536u);
        ASSERT_NE(pic.buffer_addr1.addr1, nullptr);
        EXPECT_EQ(static_cast<uint8_t*>(pic.buffer_addr1.addr2),
                  static_cast<uint8_t*>(pic.buffer_addr1.addr1) + pic.height * pic.stride);
        if (pic.buffer_addr2.addr1 != 0) {
            EXPECT_EQ(pic.buffer_addr2.addr2,
                      pic.buffer_addr2.addr1 + static_cast<uint64_t>(pic.height) * pic.stride);
        }
        EXPECT_NE(pic.priv, nullptr);
        EXPECT_EQ(u32(ext), 128u);
        EXPECT_EQ(u32(ext + 4), 1u);
        EXPECT_EQ(u32(ext + 16), 1u);
        EXPECT_EQ(env.an.destroy(0, kFd), 0);
    }
}

// Only the first byte of the body enables; a refused feed control is only logged.
TEST(Fd_Commands, theEnableDrivesTheFeedByItsFirstByte) {
    FdEnv env(R"("dlopenAlgLibEn": 1)", "{}");
    expectEnableControlsTheFeed(WKFL_fdRow(), kFd, {0, 0, SI_CTRL_PAUSE, true, 8});
}

}  // namespace
}  // namespace wkfltest
