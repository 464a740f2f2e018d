#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "platform/osa/osa.h"
#include "platform/path/TestRoot.h"
#include "platform/sdk/zvop_mem.h"
#include "platform/sdk/zvop_scene.h"
#include "platform/sdk/zvop_yuv.h"
#include "platform/soc/ss_mpi_sys.h"

namespace {

class Zvop_Yuv : public ::testing::Test {
protected:
    void writeScenario(const std::string& json) {
        std::string dir = m_root.path() + "/scenario";
        std::system(("mkdir -p " + dir).c_str());
        std::ofstream(dir + "/video.json") << json;
        ZVOP_SCENE_reset();
    }
    ZVOP_YUV_HANDLE open(int chn) {
        ZVOP_YUV_OPEN_PARAM p{};
        p.chn = static_cast<uint8_t>(chn);
        ZVOP_YUV_HANDLE h = nullptr;
        EXPECT_EQ(ZVOP_YUV_open(&p, &h), 0);
        return h;
    }
    kv::test::ScopedCameraRoot m_root;
};

TEST_F(Zvop_Yuv, sceneObjectsAppearWhereReported) {
    writeScenario(R"({"paced": false, "depth": 2, "channels": [
        {"source": "scene", "width": 320, "height": 180, "noise": 4, "background": 50,
         "objects": [{"x": 10, "y": 20, "w": 40, "h": 30, "vx": 7, "vy": 3, "luma": 240}]}]})");
    ASSERT_EQ(ZVOP_YUV_getChannelNum(), 1);
    ZVOP_YUV_CHN_CAPS caps{};
    ASSERT_EQ(ZVOP_YUV_getChnCaps(0, &caps), 0);
    EXPECT_EQ(caps.maxDepth, 2);
    EXPECT_NE(ZVOP_YUV_getChnCaps(1, &caps), 0);

    ZVOP_YUV_HANDLE h = open(0);
    ZVOP_YUV_FORMAT fmt{};
    fmt.fps = 25, fmt.width = 160, fmt.height = 90, fmt.format = ZVOP_YUV_FMT_I420;
    ASSERT_EQ(ZVOP_YUV_setFormat(h, &fmt), 0);
    for (int i = 0; i < 5; ++i) {
        ZVOP_YUV_FRAME f{};
        ASSERT_EQ(ZVOP_YUV_getFrame(h, &f), 0);
        EXPECT_EQ(f.frmSeq, static_cast<uint32_t>(i + 1));
        EXPECT_EQ(f.width, 160);
        EXPECT_EQ(f.height, 90);
        EXPECT_EQ(f.format, ZVOP_YUV_FMT_I420);
        ZVOP_SCENE_BOX box{};
        ASSERT_EQ(ZVOP_SCENE_objectBoxes(0, f.frmSeq, &box, 1), 1);
        const auto* y = reinterpret_cast<const uint8_t*>(f.virAddr);
        int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
        EXPECT_EQ(y[cy * f.stride + cx], 240);
        int outside = box.right + 2 < 160 ? box.right + 2 : box.left - 3;
        EXPECT_LT(y[cy * f.stride + outside], 60);
        ASSERT_EQ(ZVOP_YUV_releaseFrame(h, &f), 0);
        EXPECT_NE(ZVOP_YUV_releaseFrame(h, &f), 0);  // twice is refused
    }
    ZVOP_SCENE_STATS st{};
    ASSERT_EQ(ZVOP_SCENE_stats(0, &st), 0);
    EXPECT_EQ(st.delivered, 5u);
    EXPECT_EQ(st.released, 5u);
    ASSERT_EQ(ZVOP_YUV_close(&h), 0);
    EXPECT_EQ(h, nullptr);
}

TEST_F(Zvop_Yuv, heldFramesAreLentAndRenderedAlike) {
    writeScenario(R"({"paced": false, "depth": 3, "channels": [
        {"source": "scene", "width": 320, "height": 180, "noise": 5, "seed": 7,
         "objects": [{"x": 10, "y": 20, "w": 40, "h": 30, "vx": 7, "vy": 3, "luma": 240}]}]})");
    ZVOP_YUV_HANDLE h = open(0);
    ZVOP_YUV_FRAME first{}, second{};
    ASSERT_EQ(ZVOP_YUV_getFrame(h, &first), 0);
    ASSERT_EQ(ZVOP_YUV_getFrame(h, &second), 0);
    const int bytes = 320 * 180 * 3 / 2;
    std::vector<uint8_t> copy(bytes), rendered(bytes);
    ZVOP_SCENE_FRAME_INFO info{};
    EXPECT_EQ(ZVOP_SCENE_lendFrame(0, second.frmSeq, nullptr, 0, &info), bytes);  // size only
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.format, ZVOP_YUV_FMT_NV12);
    EXPECT_EQ(ZVOP_SCENE_lendFrame(0, second.frmSeq, copy.data(), bytes - 1, &info), -1);
    ASSERT_EQ(ZVOP_SCENE_lendFrame(0, second.frmSeq, copy.data(), bytes, &info), bytes);
    EXPECT_EQ(info.frmSeq, second.frmSeq);
    EXPECT_EQ(std::memcmp(copy.data(), reinterpret_cast<const void*>(second.virAddr), bytes), 0);
    ASSERT_EQ(ZVOP_SCENE_renderFrame(0, second.frmSeq, 320, 180, ZVOP_YUV_FMT_NV12, rendered.data(),
                                     bytes),
              bytes);
    EXPECT_EQ(rendered, copy);
    EXPECT_EQ(ZVOP_SCENE_renderFrame(0, 1, 320, 180, 9, rendered.data(), bytes), -1);

    // A frame given back is no longer lent, nor is one never delivered or of another channel.
    ASSERT_EQ(ZVOP_YUV_releaseFrame(h, &second), 0);
    EXPECT_EQ(ZVOP_SCENE_lendFrame(0, second.frmSeq, copy.data(), bytes, &info), 0);
    EXPECT_EQ(ZVOP_SCENE_lendFrame(0, 99, copy.data(), bytes, &info), 0);
    EXPECT_EQ(ZVOP_SCENE_lendFrame(1, first.frmSeq, copy.data(), bytes, &info), 0);
    EXPECT_EQ(ZVOP_SCENE_lendFrame(0, first.frmSeq, nullptr, 0, nullptr), bytes);
    ASSERT_EQ(ZVOP_YUV_releaseFrame(h, &first), 0);
    ASSERT_EQ(ZVOP_YUV_close(&h), 0);
    EXPECT_EQ(ZVOP_SCENE_lendFrame(0, first.frmSeq, nullptr, 0, nullptr), 0);
}

TEST_F(Zvop_Yuv, filePlaysOnceOrLoops) {
    std::string dir = m_root.path() + "/scenario";
    std::system(("mkdir -p " + dir).c_str());
    std::vector<uint8_t> frames(64 * 64 * 3 / 2 * 2);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = i < frames.size() / 2 ? 10 : 200;
    std::ofstream(dir + "/clip.nv12", std::ios::binary)
        .write(reinterpret_cast<char*>(frames.data()), frames.size());
    writeScenario(R"({"paced": false, "channels": [
        {"source": "file", "path": "clip.nv12", "width": 64, "height": 64, "loop": false},
        {"source": "file", "path": "clip.nv12", "width": 64, "height": 64, "loop": true}]})");
    for (int chn = 0; chn < 2; ++chn) {
        ZVOP_YUV_HANDLE h = open(chn);
        std::vector<int> lumas;
        for (int i = 0; i < 3; ++i) {
            ZVOP_YUV_FRAME f{};
            if (ZVOP_YUV_getFrame(h, &f) != 0) break;
            lumas.push_back(reinterpret_cast<const uint8_t*>(f.virAddr)[0]);
            ZVOP_YUV_releaseFrame(h, &f);
        }
        if (chn == 0)
            EXPECT_EQ(lumas, (std::vector<int>{10, 200}));
        else
            EXPECT_EQ(lumas, (std::vector<int>{10, 200, 10}));
        ZVOP_YUV_close(&h);
    }
}

// A box shown from its first to its last frame: drawn and boxed only in between (something put
// down, then taken away).
TEST_F(Zvop_Yuv, boxShowsFromItsFirstToItsLastFrame) {
    writeScenario(R"({"paced": false, "channels": [
        {"source": "scene", "width": 64, "height": 32, "fps": 25, "noise": 0, "background": 40,
         "frames": 12,
         "objects": [{"x": 8, "y": 8, "w": 8, "h": 8, "vx": 0, "vy": 0, "enterFrame": 4,
                      "leaveFrame": 9, "luma": 230}]}]})");
    ZVOP_YUV_HANDLE h = open(0);
    std::vector<uint32_t> shown;
    for (int round = 0;; ++round) {
        // A scene of fixed length ends: a source that never does fails here.
        ASSERT_LT(round, 1000) << "the scene does not end";
        ZVOP_YUV_FRAME f{};
        if (ZVOP_YUV_getFrame(h, &f) != 0) break;
        const auto* y = reinterpret_cast<const uint8_t*>(f.virAddr);
        ZVOP_SCENE_BOX box{};
        const int n = ZVOP_SCENE_objectBoxes(0, f.frmSeq, &box, 1);
        EXPECT_EQ(n == 1, y[10 * 64 + 10] == 230) << f.frmSeq;
        if (n == 1) shown.push_back(f.frmSeq);
        ASSERT_EQ(ZVOP_YUV_releaseFrame(h, &f), 0);
    }
    EXPECT_EQ(shown, (std::vector<uint32_t>{4, 5, 6, 7, 8, 9}));
    ASSERT_EQ(ZVOP_YUV_close(&h), 0);
}

// A walker is away before its first frame, then walks straight on in step (its legs change
// with the distance walked), stops at the border, and a scene of fixed length ends; each frame's
// truth lands in out/ and the capture times follow the frame rate also unpaced.
TEST_F(Zvop_Yuv, walkerWalksInStepAndItsTruthIsWritten) {
    writeScenario(R"({"paced": false, "depth": 2, "channels": [
        {"source": "scene", "width": 320, "height": 180, "fps": 20, "noise": 0, "background": 40,
         "frames": 40,
         "objects": [{"shape": "walker", "x": 10, "y": 40, "w": 24, "h": 60, "vx": 10, "vy": 0,
                      "enterFrame": 5, "bounce": false, "luma": 230}]}]})");
    ZVOP_YUV_HANDLE h = open(0);
    std::vector<uint8_t> legs1, legs2;
    uint64_t firstPts = 0;
    uint32_t frames = 0;
    for (int round = 0;; ++round) {
        // A scene of fixed length ends: a source that never does fails here.
        ASSERT_LT(round, 1000) << "the scene does not end";
        ZVOP_YUV_FRAME f{};
        if (ZVOP_YUV_getFrame(h, &f) != 0) break;
        ++frames;
        if (f.frmSeq == 1) firstPts = f.ptsUs;
        EXPECT_EQ(f.ptsUs - firstPts, (f.frmSeq - 1) * 50000ull);
        const auto* y = reinterpret_cast<const uint8_t*>(f.virAddr);
        ZVOP_SCENE_BOX box{};
        int n = ZVOP_SCENE_objectBoxes(0, f.frmSeq, &box, 1);
        if (f.frmSeq < 5) {
            EXPECT_EQ(n, 0);
            for (int i = 0; i < 320 * 180; ++i) {
                ASSERT_EQ(y[i], 40) << f.frmSeq;
            }
        } else {
            ASSERT_EQ(n, 1);
            EXPECT_EQ(box.right - box.left, 24);
            int cx = (box.left + box.right) / 2;
            EXPECT_EQ(y[(box.top + 4) * 320 + cx], 230);        // head
            EXPECT_EQ(y[(box.top + 25) * 320 + cx], 230);       // torso
            EXPECT_EQ(y[(box.top + 25) * 320 + box.left], 40);  // beside the torso
            EXPECT_EQ(y[(box.top - 1) * 320 + cx], 40);         // above the head
            std::vector<uint8_t> feet(y + (box.bottom - 1) * 320 + box.left,
                                      y + (box.bottom - 1) * 320 + box.right);
            if (f.frmSeq == 5) legs1 = feet;
            if (f.frmSeq == 6) legs2 = feet;
            if (f.frmSeq >= 5 + 30) {
                EXPECT_EQ(box.right, 320);  // stopped at the border
            }
        }
        ASSERT_EQ(ZVOP_YUV_releaseFrame(h, &f), 0);
    }
    EXPECT_EQ(frames, 40u);
    EXPECT_NE(legs1, legs2);  // the legs moved between two steps
    ASSERT_EQ(ZVOP_YUV_close(&h), 0);

    std::ifstream truth(m_root.path() + "/scenario/out/truth_0.jsonl");
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(truth, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_NE(lines[0].find(R"("seq":1,)"), std::string::npos);
    EXPECT_NE(lines[0].find(R"("objects":[])"), std::string::npos);
    EXPECT_NE(lines[4].find(R"("shape":"walker","box":[10,40,34,100],"grid":[256,1820,870,4551])"),
              std::string::npos)
        << lines[4];
}

// With the chip's stand-in in the process, as in a camera program, frames lie in its media memory:
// the physical address maps to the frame's bytes, and closing the channel frees every block.
TEST_F(Zvop_Yuv, framesLieInTheChipsMediaMemory) {
    writeScenario(R"({"paced": false, "depth": 3, "channels": [
        {"source": "scene", "width": 320, "height": 180, "objects": []}]})");
    const uint32_t before = kv_soc_live_blocks();
    ZVOP_YUV_HANDLE h = open(0);
    EXPECT_EQ(kv_soc_live_blocks(), before + 3);
    ZVOP_YUV_FRAME f{};
    ASSERT_EQ(ZVOP_YUV_getFrame(h, &f), 0);
    const uint32_t bytes = 320 * 180 * 3 / 2;
    EXPECT_NE(f.phyAddr, f.virAddr);
    EXPECT_EQ(kv_soc_phys_to_virt(f.phyAddr, bytes), reinterpret_cast<void*>(f.virAddr));
    ASSERT_EQ(ZVOP_YUV_releaseFrame(h, &f), 0);
    ASSERT_EQ(ZVOP_YUV_close(&h), 0);
    EXPECT_EQ(kv_soc_live_blocks(), before);
}

// A channel's capabilities are its source's: a scene's own size is the largest picture and its
// frame rate the highest; a larger format is refused, a smaller one scales.
TEST_F(Zvop_Yuv, capabilitiesAreTheSourcesOwn) {
    writeScenario(R"({"paced": false, "channels": [
        {"source": "scene", "width": 320, "height": 180, "fps": 20, "objects": []},
        {"source": "scene", "width": 48, "height": 32, "objects": []}]})");
    ZVOP_YUV_CHN_CAPS caps{};
    ASSERT_EQ(ZVOP_YUV_getChnCaps(0, &caps), 0);
    EXPECT_EQ(caps.maxWidth, 320);
    EXPECT_EQ(caps.maxHeight, 180);
    EXPECT_EQ(caps.maxFps, 20);
    ASSERT_EQ(ZVOP_YUV_getChnCaps(1, &caps), 0);
    EXPECT_EQ(caps.maxWidth, 48);
    EXPECT_EQ(caps.minWidth, 48);  // no smaller minimum than the picture
    EXPECT_EQ(caps.minHeight, 32);
    ZVOP_YUV_HANDLE h = open(0);
    ZVOP_YUV_FORMAT fmt{};
    fmt.fps = 20, fmt.width = 322, fmt.height = 180, fmt.format = ZVOP_YUV_FMT_NV12;
    EXPECT_NE(ZVOP_YUV_setFormat(h, &fmt), 0);
    fmt.width = 160, fmt.height = 90;
    EXPECT_EQ(ZVOP_YUV_setFormat(h, &fmt), 0);
    ZVOP_YUV_FRAME f{};
    ASSERT_EQ(ZVOP_YUV_getFrame(h, &f), 0);
    EXPECT_EQ(f.width, 160);
    ASSERT_EQ(ZVOP_YUV_releaseFrame(h, &f), 0);
    ASSERT_EQ(ZVOP_YUV_close(&h), 0);
}

// A compressed video plays at its own size and rate, converted to the format and size asked
// for, once or looped; each frame has its line in the truth file (without objects: what a
// recorded video shows is not known here).
TEST_F(Zvop_Yuv, aCompressedVideoPlaysAtItsOwnSizeAndRate) {
    std::string dir = m_root.path() + "/scenario";
    std::system(("mkdir -p " + dir).c_str());
    const std::vector<int> greys = {40, 120, 200};
    {
        cv::VideoWriter out(dir + "/clip.avi", cv::CAP_FFMPEG,
                            cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 8, cv::Size(128, 96));
        ASSERT_TRUE(out.isOpened());
        for (int g : greys) out.write(cv::Mat(96, 128, CV_8UC3, cv::Scalar(g, g, g)));
    }
    writeScenario(R"({"paced": false, "channels": [
        {"source": "file", "path": "clip.avi", "loop": false},
        {"source": "file", "path": "clip.avi", "loop": true}]})");
    ZVOP_YUV_CHN_CAPS caps{};
    ASSERT_EQ(ZVOP_YUV_getChnCaps(0, &caps), 0);
    EXPECT_EQ(caps.maxWidth, 128);
    EXPECT_EQ(caps.maxHeight, 96);
    EXPECT_EQ(caps.maxFps, 8);
    for (int chn = 0; chn < 2; ++chn) {
        SCOPED_TRACE(chn);
        ZVOP_YUV_HANDLE h = open(chn);
        if (chn == 1) {
            ZVOP_YUV_FORMAT fmt{};
            fmt.fps = 8, fmt.width = 64, fmt.height = 64, fmt.format = ZVOP_YUV_FMT_I420;
            ASSERT_EQ(ZVOP_YUV_setFormat(h, &fmt), 0);
        }
        std::vector<int> lumas;
        for (int i = 0; i < 5; ++i) {
            ZVOP_YUV_FRAME f{};
            if (ZVOP_YUV_getFrame(h, &f) != 0) break;
            EXPECT_EQ(f.width, chn == 0 ? 128 : 64);
            EXPECT_EQ(f.height, chn == 0 ? 96 : 64);
            const auto* y = reinterpret_cast<const uint8_t*>(f.virAddr);
            lumas.push_back(y[f.stride * (f.height / 2) + f.width / 2]);
            const uint8_t* c = y + size_t(f.stride) * f.height;
            EXPECT_NEAR(c[f.width / 2], 128, 4);  // grey: no colour
            ASSERT_EQ(ZVOP_YUV_releaseFrame(h, &f), 0);
        }
        ASSERT_EQ(lumas.size(), chn == 0 ? 3u : 5u);
        for (size_t i = 0; i < lumas.size(); ++i) {
            const int g = greys[i % greys.size()];
            EXPECT_NEAR(lumas[i], 16 + g * 219 / 255, 6) << i;  // BT.601 video range of the grey
        }
        ASSERT_EQ(ZVOP_YUV_close(&h), 0);
    }
    std::ifstream truth(dir + "/out/truth_0.jsonl");
    std::string line;
    int lines = 0;
    while (std::getline(truth, line)) {
        ++lines;
        EXPECT_EQ(line.find("objects"), std::string::npos) << line;
    }
    EXPECT_EQ(lines, 3);
}

// A video whose size or rate differs from what the scenario's camera.json gives the analysis is
// analysed at what the video gives: the line says so when the format is set, with both, and its
// hint names only what camera.json asks beyond the video. A camera.json that fits the video (one
// that was not applied, the root's format asked instead) gets no hint to give it what it has.
TEST_F(Zvop_Yuv, aVideoOfAnotherSizeThanCameraJsonSaysIsSaidWhenTheFormatIsSet) {
    std::string dir = m_root.path() + "/scenario";
    std::system(("mkdir -p " + dir).c_str());
    {
        cv::VideoWriter out(dir + "/clip.avi", cv::CAP_FFMPEG,
                            cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 8, cv::Size(128, 96));
        ASSERT_TRUE(out.isOpened());
        for (int g : {40, 120}) out.write(cv::Mat(96, 128, CV_8UC3, cv::Scalar(g, g, g)));
    }
    const struct {
        const char* camera;
        uint16_t width, height, fps;  // asked for
        const char* line;             // "": none
    } cases[] = {
        {R"({"analysis": {"width": 160, "height": 120, "fps": 8}})", 128, 96, 8,
         "channel 0 is analysed at 128 x 96 at 8 frames/s, not at the 160 x 120 at 8 frames/s of "
         "the scenario's camera.json: its video is 128 x 96 at 8 frames/s (give camera.json the "
         "video's size)\n"},
        // a rate above the video's: the program asks 12 frames/s, the video gives its own 8
        {R"({"analysis": {"width": 1920, "height": 1080, "fps": 25}})", 128, 96, 12,
         "channel 0 is analysed at 128 x 96 at 8 frames/s, not at the 1920 x 1080 at 25 frames/s "
         "of the scenario's camera.json: its video is 128 x 96 at 8 frames/s (give camera.json "
         "the video's size and rate)\n"},
        {R"({"analysis": {"width": 128, "height": 96, "fps": 25}})", 128, 96, 12,
         "its video is 128 x 96 at 8 frames/s (give camera.json the video's rate)\n"},
        {R"({"analysis": {"width": 128, "height": 64, "fps": 8}})", 128, 96, 8,
         "its video is 128 x 96 at 8 frames/s (give camera.json the video's shape)\n"},
        {R"({"analysis": {"width": 128, "height": 96, "fps": 8}})", 64, 64, 12,
         "channel 0 is analysed at 64 x 64 at 8 frames/s, not at the 128 x 96 at 8 frames/s of "
         "the scenario's camera.json: its video is 128 x 96 at 8 frames/s\n"},
        {R"({"analysis": {"width": 128, "height": 96, "fps": 8}})", 128, 96, 8, ""},
        {R"({"detector": "hog"})", 128, 96, 8, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.camera);
        std::ofstream(dir + "/camera.json") << c.camera;
        writeScenario(R"({"paced": false, "channels": [{"source": "file", "path": "clip.avi"}]})");
        ZVOP_YUV_HANDLE h = open(0);
        ZVOP_YUV_FORMAT fmt{};
        fmt.fps = c.fps, fmt.width = c.width, fmt.height = c.height;
        fmt.format = ZVOP_YUV_FMT_NV12;
        testing::internal::CaptureStderr();
        EXPECT_EQ(ZVOP_YUV_setFormat(h, &fmt), 0);
        const std::string log = testing::internal::GetCapturedStderr();
        if (*c.line != '\0')
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("camera.json"), std::string::npos) << log;
        ASSERT_EQ(ZVOP_YUV_close(&h), 0);
    }
}

// A channel gives no more frames than its source: a higher rate asked is the source's own (a
// video of 8 frames/s asked for the 12 the program falls back on played a fifth too fast, its
// frames 83 ms apart), said in a line; a rate up to the source's is kept.
TEST_F(Zvop_Yuv, aRateAboveTheSourcesIsTheSourcesOwn) {
    std::string dir = m_root.path() + "/scenario";
    std::system(("mkdir -p " + dir).c_str());
    {
        cv::VideoWriter out(dir + "/clip.avi", cv::CAP_FFMPEG,
                            cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 8, cv::Size(128, 96));
        ASSERT_TRUE(out.isOpened());
        for (int g : {40, 120, 200}) out.write(cv::Mat(96, 128, CV_8UC3, cv::Scalar(g, g, g)));
    }
    const struct {
        const char* channel;
        uint16_t asked;
        uint64_t stepUs;   // between two frames' capture times
        const char* line;  // "": none
    } cases[] = {
        {R"({"source": "file", "path": "clip.avi"})", 12, 125000,
         "channel 0: 12 frames/s asked, more than its video gives: its frames come at the "
         "video's own 8 frames/s\n"},
        {R"({"source": "scene", "width": 64, "height": 64, "fps": 10})", 25, 100000,
         "channel 0: 25 frames/s asked, more than its scene gives: its frames come at the "
         "scene's own 10 frames/s\n"},
        {R"({"source": "file", "path": "clip.avi"})", 8, 125000, ""},
        {R"({"source": "file", "path": "clip.avi"})", 4, 250000, ""},
        {R"({"source": "file", "path": "clip.avi"})", 1, 1000000, ""},
        {R"({"source": "scene", "width": 64, "height": 64, "fps": 25})", 12, 83333, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.channel) + " at " + std::to_string(c.asked));
        writeScenario(std::string(R"({"paced": false, "channels": [)") + c.channel + "]}");
        ZVOP_YUV_HANDLE h = open(0);
        ZVOP_YUV_FORMAT fmt{};
        fmt.fps = c.asked, fmt.width = 64, fmt.height = 64, fmt.format = ZVOP_YUV_FMT_NV12;
        testing::internal::CaptureStderr();
        EXPECT_EQ(ZVOP_YUV_setFormat(h, &fmt), 0);
        const std::string log = testing::internal::GetCapturedStderr();
        if (*c.line != '\0')
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("frames/s asked"), std::string::npos) << log;
        ZVOP_YUV_FRAME first{}, second{};
        ASSERT_EQ(ZVOP_YUV_getFrame(h, &first), 0);
        ASSERT_EQ(ZVOP_YUV_getFrame(h, &second), 0);
        EXPECT_EQ(second.ptsUs - first.ptsUs, c.stepUs);
        ASSERT_EQ(ZVOP_YUV_releaseFrame(h, &first), 0);
        ASSERT_EQ(ZVOP_YUV_releaseFrame(h, &second), 0);
        ASSERT_EQ(ZVOP_YUV_close(&h), 0);
    }
}

// A video file that holds no frame (empty, broken, or too short for one raw frame) refuses its
// channel with a line that names the file, instead of a channel that never delivers; one that is
// not there says so, rather than what an empty file is told.
TEST_F(Zvop_Yuv, aFileWithoutFramesRefusesItsChannel) {
    std::string dir = m_root.path() + "/scenario";
    std::system(("mkdir -p " + dir).c_str());
    std::ofstream(dir + "/empty.avi").flush();
    std::ofstream(dir + "/broken.mp4") << "not a video at all";
    std::ofstream(dir + "/short.nv12") << "12345";
    writeScenario(R"({"paced": false, "channels": [
        {"source": "file", "path": "empty.avi"},
        {"source": "file", "path": "broken.mp4"},
        {"source": "file", "path": "short.nv12", "width": 64, "height": 64},
        {"source": "file", "path": "missing.avi"},
        {"source": "file", "path": "missing.nv12", "width": 64, "height": 64}]})");
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"empty.avi", " cannot be opened as a video"},
        {"broken.mp4", ""},
        {"short.nv12", " holds no whole frame of 64 x 64"},
        {"missing.avi", " does not exist: there is no such file"},
        {"missing.nv12", " does not exist: there is no such file"},
    };
    // The compressed files are probed when the scenario is read, the raw ones opened later.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ZVOP_YUV_getChannelNum(), 5);
    const std::string read = testing::internal::GetCapturedStderr();
    uint8_t chn = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZVOP_YUV_OPEN_PARAM p{};
        p.chn = chn++;
        ZVOP_YUV_HANDLE h = nullptr;
        testing::internal::CaptureStderr();
        EXPECT_NE(ZVOP_YUV_open(&p, &h), 0);
        std::istringstream log(read + testing::internal::GetCapturedStderr());
        EXPECT_EQ(h, nullptr);
        std::string said;
        for (std::string line; std::getline(log, line);)
            if (line.find("video file " + dir + "/" + c.name + " ") != std::string::npos)
                said += line + "\n";
        EXPECT_NE(said.find("video file " + dir + "/" + c.name + c.why), std::string::npos) << said;
        const bool missing = std::string(c.name).rfind("missing", 0) == 0;
        EXPECT_EQ(said.find("no such file") != std::string::npos, missing) << said;
    }
}

TEST(Zvop_Mem, blocksAreAlignedAndCounted) {
    uint64_t phy = 0;
    void* vir = nullptr;
    int before = ZVOP_SCENE_liveMemBlocks();
    ASSERT_EQ(ZVOP_MEM_blockAlloc(3133440, 16, 0, &phy, &vir), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(vir) % 16, 0u);
    EXPECT_EQ(ZVOP_SCENE_liveMemBlocks(), before + 1);
    EXPECT_NE(ZVOP_MEM_blockFree(phy + 1, vir), 0);
    EXPECT_EQ(ZVOP_MEM_blockFree(phy, vir), 0);
    EXPECT_EQ(ZVOP_SCENE_liveMemBlocks(), before);
}

}  // namespace

namespace {

// Reads every frame a channel gives until it has no more (at most `max`).
unsigned drain(ZVOP_YUV_HANDLE h, unsigned max) {
    unsigned n = 0;
    ZVOP_YUV_FRAME f{};
    while (n < max && ZVOP_YUV_getFrame(h, &f) == 0) {
        ZVOP_YUV_releaseFrame(h, &f);
        ++n;
    }
    return n;
}

}  // namespace

// Values no camera scene has (numbers that would overflow the scene's arithmetic, sizes of no
// picture, keys the file does not know) refuse the whole video with a line that names the member:
// the camera then has no channel, rather than one that shows something else.
TEST_F(Zvop_Yuv, aVideoFileWithValuesOutsideTheirRangeIsRefusedWithALine) {
    struct Case {
        const char* channel;
        const char* line;
    } cases[] = {
        {R"({"background": 2147483647})", "channels[0].background: 2147483647 is outside 0..255"},
        {R"({"noise": 2147483647})", "channels[0].noise: 2147483647 is outside 0..255"},
        {R"({"objects": [{"vx": -2147483648}]})",
         "channels[0].objects[0].vx: -2147483648 is outside -4096..4096"},
        {R"({"objects": [{"y": 2, "vy": 5000}]})", "channels[0].objects[0].vy: 5000 is outside"},
        {R"({"height": 0})", "channels[0].height: 0 is outside 16..4096"},
        {R"({"fps": 0})", "channels[0].fps: 0 is outside 1..240"},
        {R"({"width": 64, "objects": [{"w": 100}]})", "channels[0].objects[0].w: 100 is wider"},
        {R"({"heigth": 360})",
         "channels[0]: unknown key \"heigth\" (the known key closest to it is \"height\")"},
        {R"({"width": 320, "fps": 240, "background": 255, "noise": 255,
             "objects": [{"vx": -4096, "vy": 4096, "luma": 255}]})",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        writeScenario(std::string(R"({"paced": false, "channels": [)") + c.channel + "]}");
        testing::internal::CaptureStderr();
        const int channels = ZVOP_YUV_getChannelNum();
        const std::string log = testing::internal::GetCapturedStderr();
        if (*c.line == '\0') {
            EXPECT_EQ(channels, 1) << log;
            ZVOP_YUV_HANDLE h = open(0);
            EXPECT_EQ(drain(h, 3), 3u);
            ZVOP_YUV_close(&h);
            continue;
        }
        EXPECT_EQ(channels, 0);
        EXPECT_NE(log.find(std::string("scenario video.json: ") + c.line), std::string::npos)
            << log;
        EXPECT_NE(log.find("scenario video.json is refused: the camera has no video channel"),
                  std::string::npos)
            << log;
        ZVOP_YUV_CHN_CAPS caps{};
        EXPECT_NE(ZVOP_YUV_getChnCaps(0, &caps), 0);
    }
    writeScenario(R"({"paced": false, "channels": []})");
    EXPECT_EQ(ZVOP_YUV_getChannelNum(), 0);
}

// A source that plays once says when it has played to its end, and a file that gives fewer
// frames than its header announces (a cut copy) says so; a looping one never ends.
TEST_F(Zvop_Yuv, aSourcePlayedOnceSaysItHasEndedAndAFileCutShortSaysSo) {
    const std::string dir = m_root.path() + "/scenario";
    std::system(("mkdir -p " + dir).c_str());
    std::vector<uint8_t> raw(64 * 64 * 3 / 2 * 2, 90);
    std::ofstream(dir + "/clip.nv12", std::ios::binary)
        .write(reinterpret_cast<char*>(raw.data()), raw.size());
    {
        cv::VideoWriter out(dir + "/whole.avi", cv::CAP_FFMPEG,
                            cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 8, cv::Size(128, 96));
        ASSERT_TRUE(out.isOpened());
        cv::Mat noise(96, 128, CV_8UC3);
        for (int i = 0; i < 40; ++i) {
            cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(255));  // no two frames alike
            out.write(noise);
        }
    }
    // The first part of the file: its header still announces 40 frames.
    std::ifstream whole(dir + "/whole.avi", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    std::ofstream(dir + "/cut.avi", std::ios::binary).write(bytes.data(), bytes.size() / 3);
    writeScenario(R"({"paced": false, "channels": [
        {"source": "file", "path": "clip.nv12", "width": 64, "height": 64, "loop": false},
        {"source": "file", "path": "cut.avi", "loop": false},
        {"source": "scene", "width": 64, "height": 64, "frames": 3},
        {"source": "file", "path": "clip.nv12", "width": 64, "height": 64}]})");
    struct Case {
        int channel;
        unsigned frames;  // it gives
        uint32_t playsOnce, length;
        std::string line;
    } cases[] = {
        {0, 2, 1, 2, "channel 0: video file " + dir + "/clip.nv12 has played to its end: 2 frames"},
        {1, 0, 1, 40, "channel 1: video file " + dir + "/cut.avi ended early: after "},
        {2, 3, 1, 3, "channel 2: the scene has played its 3 frames"},
        {3, 64, 0, 0, ""},
    };
    // The end of a whole file is information; the lines of this test are wanted at every level.
    struct LogLevel {
        int was = OSA_logGetLevel();
        ~LogLevel() { OSA_logSetLevel(was); }
    } level;
    OSA_logSetLevel(OSA_LOG_INFO);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        ZVOP_YUV_HANDLE h = open(c.channel);
        testing::internal::CaptureStderr();
        const unsigned got = drain(h, 64);
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.frames > 0) {
            EXPECT_EQ(got, c.frames);
        }
        ZVOP_SCENE_STATS st{};
        ASSERT_EQ(ZVOP_SCENE_stats(c.channel, &st), 0);
        EXPECT_EQ(st.playsOnce, c.playsOnce);
        EXPECT_EQ(st.length, c.length);
        EXPECT_EQ(st.ended, c.playsOnce);
        EXPECT_EQ(st.delivered, got);
        if (c.line.empty()) {
            EXPECT_EQ(log.find("channel 3"), std::string::npos) << log;
        } else {  // said once
            EXPECT_EQ(log.find(c.line), log.rfind(c.line)) << log;
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        }
        if (c.channel == 1) {
            EXPECT_GT(got, 0u);
            EXPECT_LT(got, 40u);
            EXPECT_NE(log.find("after " + std::to_string(got) +
                               " frames, of the 40 its header announces"),
                      std::string::npos)
                << log;
        }
        ZVOP_YUV_close(&h);
    }
}
