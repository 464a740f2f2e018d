// The work-suit feature workflow through "ICRT"/"IDLT" and its service node, with the stand-in
// "libzvivs_sdk_worksuit_debug.so": persons of the target type with their boxes and features (cut
// to 3180 bytes), at most five, crops rounded up to 16 pixels, centred, at the left edge and
// shifted inside at the right edge, each picture decoding to its crop's size; a panorama of the
// wrong size refused; the version bodies.
#include <gtest/gtest.h>
#include <algorithm>

#include <cstring>
#include <string>

#include "app/jpeg/JpegDecoder.h"
#include "app/workflows/test/WkflTestSupport.h"
#include "platform/osa/osa.h"
#include "platform/sdk/zvop_scene.h"

namespace wkfltest {
namespace {

constexpr uint32_t kScene = 53;

std::string wsPd() {
    return R"({"algCfg": [{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneOperateMonitor",
        "pAlgLibPath": "./alg/libzvivs_sdk_worksuit_debug.so", "pCfgFilePath": "./alg/ws/cfg.json",
        "resourceLimit": 7}]}]})";
}

std::string wsSvc(int w, int h) {
    return R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": "videoAnalyseSceneOperateMonitor", "service": "Wsfe",
    "cost": [1], "vigrp": "v"}]}], "videoCfg": [{"tag": "v", "video": {"mode": "polling", "fps": 25,
    "dataFormat": [{"id": 0, "imgWidth": )" +
           std::to_string(w) + R"(, "imgHeight": )" + std::to_string(h) +
           R"(, "imgFormat": "NV21"}]}}]})";
}

// The person stands in the pictures it fits in; a smaller picture shows the background only (the
// video input refuses an object larger than its picture).
std::string wsScene(int w, int h) {
    const std::string person =
        w >= 100 && h >= 200
            ? R"({"x": 500, "y": 300, "w": 100, "h": 200, "vx": 0, "vy": 0, "luma": 240})"
            : "";
    return R"({"paced": true, "depth": 4, "channels": [{"source": "scene", "width": )" +
           std::to_string(w) + R"(, "height": )" + std::to_string(h) +
           R"(, "fps": 25, "noise": 2, "background": 60, "objects": [)" + person + "]}]}";
}

class WsEnv {
public:
    WsEnv(int w, int h, const std::string& pluginCfg, const std::string& scene = "")
        : core(wsPd(), wsSvc(w, h), scene.empty() ? wsScene(w, h) : scene) {
        writeFile(core.root() + "/app/alg/ws/cfg.json", pluginCfg);
        an.keep(4);
    }
    int create() { return an.create(0, kScene, 0); }
    int iset(uint32_t type, uint32_t sort) {
        uint32_t b[2] = {type, sort};
        return an.execute(IVF_TAG('I', 'S', 'E', 'T'), b, sizeof b);
    }
    int enable(uint32_t on) { return an.execute(IVF_TAG('I', 'V', 'E', 'N'), &on, 4); }
    // Stops the frames and waits (at most 3 s) until every frame the service got went back.
    bool allReleased() {
        enable(0);
        ZVOP_SCENE_STATS st{};
        for (int i = 0; i < 300; ++i) {
            ZVOP_SCENE_stats(0, &st);
            if (st.delivered == st.released) return true;
            OSA_msleep(10);
        }
        return false;
    }
    // After allReleased: whether the channel falls quiet (a frame already on its way may come).
    bool fallsQuiet() {
        for (int i = 0; i < 15; ++i) {
            ZVOP_SCENE_STATS st{}, later{};
            ZVOP_SCENE_stats(0, &st);
            OSA_msleep(300);
            ZVOP_SCENE_stats(0, &later);
            if (later.delivered == st.delivered) return true;
        }
        return false;
    }

    CoreFixture core;
    LogRecorder log;
    AnalyserNode an;
};

struct Person {
    int32_t box[4];
    uint32_t featureLen, pictureLen;
};

struct WsResult {
    uint32_t seq = 0, count = 0, total = 0;
    std::vector<Person> persons;
    std::vector<std::vector<uint8_t>> features, pictures;
};

WsResult readWs(const std::vector<uint8_t>& r) {
    WsResult out;
    if (r.size() < 132) return out;
    out.seq = u32(r.data()), out.count = u32(r.data() + 4), out.total = u32(r.data() + 8);
    uint32_t off = 132;
    for (uint32_t k = 0; k < out.count && k < 5; ++k) {
        const uint8_t* e = r.data() + 12 + 24 * k;
        Person p{{i32(e), i32(e + 4), i32(e + 8), i32(e + 12)}, u32(e + 16), u32(e + 20)};
        if (off + p.featureLen + p.pictureLen > r.size()) break;
        out.features.emplace_back(r.begin() + off, r.begin() + off + p.featureLen);
        off += p.featureLen;
        out.pictures.emplace_back(r.begin() + off, r.begin() + off + p.pictureLen);
        off += p.pictureLen;
        out.persons.push_back(p);
    }
    return out;
}

struct Decoded {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> luma;
};

// A JPEG picture by the landed decoder; width and height 0 when it does not decode.
Decoded decoded(const std::vector<uint8_t>& jpeg) {
    Decoded d;
    if (jpeg.empty()) return d;
    MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
    const int cap = 1920 * 1088;
    std::vector<uint8_t> y(cap), u(cap / 4), v(cap / 4);
    JPEG_DEC_PARAM_S param{jpeg.data(), static_cast<int32_t>(jpeg.size()), JPEG_OUT_YUV420,
                           JPEG_IDCT_ISLOW};
    JPEG_DEC_OUTPUT_S out{};
    out.plane[0] = y.data(), out.plane[1] = u.data(), out.plane[2] = v.data();
    out.buffersize[0] = cap, out.buffersize[1] = out.buffersize[2] = cap / 4;
    out.down_sample = 8;
    int rc = JPEG_Dec_Decode(ctx, &param, &out);
    JPEG_Dec_Close(ctx);
    if (rc != 0) return d;
    d.width = out.width, d.height = out.height, d.stride = out.stride[0];
    d.luma = std::move(y);
    return d;
}

std::pair<int, int> decodedSize(const std::vector<uint8_t>& jpeg) {
    const Decoded d = decoded(jpeg);
    return {d.width, d.height};
}

// Boxes in 0..1023 units of the 1920 x 1080 frame and the crops they give (x, y, w, h):
// id 1 a box of 100 x 211 pixels, centred; id 2 at the left and top edges; id 3 at the right
// edge, shifted back inside; id 4 of another type; id 5 with a 4000-byte feature; id 6 without
// attributes; id 7 the fifth person; id 8 the sixth, ignored.
const char* kPersons = R"({"persons": [
    {"id": 1, "type": 1, "rect": [267, 300, 320, 500]},
    {"id": 2, "type": 1, "rect": [0, 0, 40, 100]},
    {"id": 3, "type": 1, "rect": [980, 600, 1023, 800]},
    {"id": 4, "type": 2, "rect": [10, 10, 100, 100]},
    {"id": 5, "type": 1, "rect": [500, 500, 600, 700], "featureLen": 4000},
    {"id": 6, "type": 1, "rect": [10, 10, 100, 100], "noAttrs": 1},
    {"id": 7, "type": 1, "rect": [100, 500, 200, 1000], "box": [120, 520, 180, 900]},
    {"id": 8, "type": 1, "rect": [700, 100, 800, 300]}]})";

TEST(WsFe_Panorama, personsOfTheTypeWithFeaturesAndCroppedPictures) {
    WsEnv env(1920, 1080, kPersons);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.iset(1, 0), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(1));
    ASSERT_TRUE(env.allReleased());
    EXPECT_TRUE(env.fallsQuiet());  // IVEN 0 stopped the frames
    // The whole result memory of the scene comes out, behind its head.
    EXPECT_EQ(env.an.blocks().at(0).bytes.size(), 2637600u);
    WsResult r = readWs(env.an.blocks().at(0).bytes);
    ASSERT_EQ(r.count, 5u);
    ASSERT_EQ(r.persons.size(), 5u);
    const int32_t boxes[5][4] = {{267, 300, 320, 500},
                                 {0, 0, 40, 100},
                                 {980, 600, 1023, 800},
                                 {500, 500, 600, 700},
                                 {120, 520, 180, 900}};
    const uint8_t ids[5] = {1, 2, 3, 5, 7};
    uint32_t total = 132;
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        for (int j = 0; j < 4; ++j) EXPECT_EQ(r.persons[k].box[j], boxes[k][j]);
        ASSERT_EQ(r.persons[k].featureLen, 3180u);  // the 4000-byte feature is cut
        EXPECT_EQ(r.features[k][0], ids[k]);
        EXPECT_EQ(r.features[k][3179], static_cast<uint8_t>(ids[k] + 3179));
        EXPECT_GT(r.persons[k].pictureLen, 0u);
        total += r.persons[k].featureLen + r.persons[k].pictureLen;
    }
    EXPECT_EQ(r.total, total);
    EXPECT_EQ(decodedSize(r.pictures[0]), std::make_pair(112, 224));
    EXPECT_EQ(decodedSize(r.pictures[1]), std::make_pair(80, 112));
    EXPECT_EQ(decodedSize(r.pictures[2]), std::make_pair(96, 224));
    EXPECT_GE(env.log.count("crop x:494 y:309 w:112 h:224"), 1);  // centred on the box
    EXPECT_GE(env.log.count("crop x:0 y:0 w:80 h:112"), 1);       // starts at the edge
    EXPECT_GE(env.log.count("crop x:1824 y:625 w:96 h:224"), 1);  // 1829 + 96 would pass 1920
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// A box whose pixel size is already whole sixteens (48 x 112 on the 1920 x 1080 frame) is cut out
// at that size, not rounded up a further sixteen.
TEST(WsFe_Panorama, aBoxOfWholeSixteensIsCutOutAtItsOwnSize) {
    WsEnv env(1920, 1080, R"({"persons": [{"id": 1, "type": 1, "rect": [512, 256, 538, 363]}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.iset(1, 0), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(1));
    const std::vector<uint8_t> bytes = env.an.blocks().at(0).bytes;
    WsResult r = readWs(bytes);
    ASSERT_EQ(r.persons.size(), 1u);
    EXPECT_EQ(decodedSize(r.pictures[0]), std::make_pair(48, 112));
    // The four unused person entries and everything after the pictures are cleared.
    ASSERT_LE(r.total, bytes.size());
    EXPECT_EQ(std::count(bytes.begin() + 36, bytes.begin() + 132, 0), 96);
    EXPECT_EQ(std::count(bytes.begin() + r.total, bytes.end(), 0),
              static_cast<std::ptrdiff_t>(bytes.size() - r.total));
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// A box a few pixels from the left edge, whose crop grows by more than twice its distance from the
// edge, stays centred (the crop starts 3 pixels in, not at the edge): a bright bar on the frame's
// first 6 columns ends 3 columns into the picture.
TEST(WsFe_Panorama, aBoxNearTheEdgeKeepsItsCropCentredWhenItFits) {
    const std::string scene =
        R"({"paced": true, "depth": 4, "channels": [{"source": "scene", "width": 1920,
        "height": 1080, "fps": 25, "noise": 0, "background": 60, "objects": [
        {"x": 0, "y": 300, "w": 6, "h": 200, "vx": 0, "vy": 0, "luma": 240}]}]})";
    // x 9..30 (21 wide, crop 32: growth 11), y 337..474 (crop 144)
    WsEnv env(1920, 1080, R"({"persons": [{"id": 1, "type": 1, "rect": [5, 320, 16, 450]}]})",
              scene);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.iset(1, 0), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(1));
    WsResult r = readWs(env.an.blocks().at(0).bytes);
    ASSERT_EQ(r.persons.size(), 1u);
    const Decoded d = decoded(r.pictures[0]);
    ASSERT_EQ(d.width, 32);
    ASSERT_EQ(d.height, 144);
    const uint8_t* row = d.luma.data() + 72 * d.stride;
    int edge = 0;  // the first dark column
    while (edge < d.width && row[edge] > 150) ++edge;
    EXPECT_EQ(edge, 3);
    EXPECT_GE(env.log.count("crop x:3 y:333 w:32 h:144"), 1);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

TEST(WsFe_Panorama, aFrameOfAnotherSizeIsRefusedAndGivenBack) {
    WsEnv env(1280, 720, kPersons);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.iset(1, 0), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(2));
    ASSERT_TRUE(env.allReleased());
    for (const Block& b : env.an.blocks()) {
        WsResult r = readWs(b.bytes);
        EXPECT_EQ(r.count, 0u);
        EXPECT_EQ(r.total, 132u);
    }
    EXPECT_GE(env.log.count("invalid panorama image size (1280,720)"), 1);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

TEST(WsFe_Small, aSmallPictureGoesWithItsRegionAndWithoutACutOut) {
    WsEnv env(320, 180, kPersons);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.iset(1, 1), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(1));
    ASSERT_TRUE(env.allReleased());
    WsResult r = readWs(env.an.blocks().at(0).bytes);
    ASSERT_EQ(r.count, 5u);
    for (const Person& p : r.persons) EXPECT_EQ(p.pictureLen, 0u);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// The workflow serves the work-suit scene only: configured for another scene, its creation fails
// and the scene gets no service.
TEST(WsFe_Commands, anotherSceneIsRefusedAtCreation) {
    auto other = [](std::string text) {
        const std::string from = "videoAnalyseSceneOperateMonitor";
        text.replace(text.find(from), from.size(), "videoAnalyseSceneSmokeFire");
        return text;
    };
    CoreFixture core(other(wsPd()), other(wsSvc(320, 180)), wsScene(320, 180));
    ASSERT_TRUE(core.started());
    LogRecorder log;
    AnalyserNode an;
    EXPECT_NE(an.create(0, 79, 0), 0);
    EXPECT_GE(log.count("Unsupport scene type: [79]"), 1);
}

TEST(WsFe_Commands, versionBodiesAndUnknownTags) {
    WsEnv env(320, 180, "{}");
    ASSERT_EQ(env.create(), 0);
    uint8_t uev[64];
    std::memset(uev, 0xAA, sizeof uev);
    ASSERT_EQ(env.an.execute(IVF_TAG('u', 'e', 'v', 'x'), uev, sizeof uev), 0);
    EXPECT_EQ(u16(uev), 0u);
    EXPECT_EQ(u16(uev + 2), 3180u);
    EXPECT_EQ(u32(uev + 4), 1u);
    EXPECT_EQ(u32(uev + 8), 0x02020000u);  // the plug-in's API version 2.2.0
    EXPECT_EQ(uev[63], 0);
    uint8_t vev[32];
    std::memset(vev, 0xAA, sizeof vev);
    ASSERT_EQ(env.an.execute(IVF_TAG('v', 'e', 'v', 'x'), vev, sizeof vev), 0);
    EXPECT_EQ(vev[0], 1);
    EXPECT_EQ(vev[1], 7);
    EXPECT_EQ(vev[31], 0);
    uint32_t word = 0;
    EXPECT_EQ(env.an.execute(IVF_TAG('X', 'Y', 'Z', 'W'), &word, 4), -1);
    EXPECT_GE(env.log.count("Unsupport cmd type: [XYZW]"), 1);
    auto initEntry = reinterpret_cast<int (*)(uint8_t*)>(
        env.core.pluginSymbol("libzvivs_sdk_worksuit_debug.so", "KVALG_wsInitEntry"));
    ASSERT_NE(initEntry, nullptr);
    uint8_t entry[64];
    ASSERT_EQ(initEntry(entry), 0);
    EXPECT_EQ(u32(entry), 64u);
    EXPECT_EQ(u32(entry + 8), 24u);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

}  // namespace
}  // namespace wkfltest
