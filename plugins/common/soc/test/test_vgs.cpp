// VGS scaling through the SoC layer over the scaler stand-in.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/path/TestRoot.h"
#include "platform/soc/ss_mpi_vgs.h"
#include "plugins/common/soc/test/media_image.h"
#include "plugins/common/soc/zv_ive.h"

using kvsoc::MediaPicture;

namespace {

TEST(SocVgs_Resize, scalesNv21AndGrayPairsBilinear) {
    MediaPicture s0(640, 360, 15), d0(320, 180, 15), s1(200, 100, 3), d1(400, 200, 3);
    cv::RNG rng(1);
    rng.fill(s0.y.mat, cv::RNG::UNIFORM, 0, 256);
    rng.fill(s0.c.mat, cv::RNG::UNIFORM, 0, 256);
    rng.fill(s1.y.mat, cv::RNG::UNIFORM, 0, 256);
    zvivs_pic_t src[2] = {s0.pic, s1.pic}, dst[2] = {d0.pic, d1.pic};
    ASSERT_EQ(0, ImageResizeVGS(src, dst, 2));
    cv::Mat e;
    cv::resize(s0.y.mat, e, cv::Size(320, 180), 0, 0, cv::INTER_LINEAR);
    EXPECT_EQ(0, cv::norm(e, d0.y.mat, cv::NORM_INF));
    cv::resize(s0.c.mat, e, cv::Size(160, 90), 0, 0, cv::INTER_LINEAR);
    EXPECT_EQ(0, cv::norm(e, d0.c.mat, cv::NORM_INF));
    cv::resize(s1.y.mat, e, cv::Size(400, 200), 0, 0, cv::INTER_LINEAR);
    EXPECT_EQ(0, cv::norm(e, d1.y.mat, cv::NORM_INF));
}

TEST(SocVgs_Resize, validationRules) {
    // Pictures are only described here (the scaler is never reached when a rule fails).
    auto pic = [](int w, int h, int cs, int stride) {
        zvivs_pic_t p{};
        p.image_info.width = w;
        p.image_info.height = h;
        p.image_info.stride = stride;
        p.image_info.color_space = cs;
        p.buffer_addr2.addr1 = 0x1000;
        p.buffer_addr2.addr2 = 0x2000;
        return p;
    };
    auto odd = [](zvivs_pic_t p) {
        p.buffer_addr2.addr2 += 1;
        return p;
    };
    auto noPhys = [](zvivs_pic_t p, int plane) {
        (plane == 1 ? p.buffer_addr2.addr1 : p.buffer_addr2.addr2) = 0;
        return p;
    };
    struct Case {
        zvivs_pic_t s, d;
        bool valid;
    } cases[] = {
        {pic(1920, 1080, 15, 1920), pic(64, 36, 15, 64), true},     // factor 30 on both axes
        {pic(1920, 1080, 15, 1920), pic(60, 34, 15, 64), false},    // 32 and 31.8
        {pic(1920, 1088, 15, 1920), pic(64, 36, 15, 64), false},    // 30 and 30.2: down only
        {pic(1920, 1082, 15, 1920), pic(120, 68, 15, 128), false},  // above 15, height off the 4s
        {pic(16384, 8192, 15, 16384), pic(1024, 512, 15, 1024), false},   // 16 > 15 over 8192 wide
        {pic(16384, 8192, 15, 16384), pic(1024, 1024, 15, 1024), false},  // across only
        {pic(16384, 8192, 15, 16384), pic(2048, 512, 15, 2048), false},   // down only
        {pic(64, 64, 12, 64), pic(32, 32, 12, 32), false},       // NV12: neither NV21 nor gray
        {pic(64, 64, 3, 64), pic(1026, 1024, 3, 1040), false},   // just under 1/16 across
        {pic(64, 64, 15, 64), odd(pic(32, 32, 15, 32)), false},  // NV21 chroma at an odd address
        {pic(1922, 1082, 15, 1936), pic(120, 68, 15, 128),
         false},  // above 15, sizes not multiples of 4
        {pic(1922, 1082, 15, 1936), pic(122, 70, 15, 128), false},  // 15.75 and 15.5: the same
        {pic(64, 64, 3, 64), pic(1024, 1024, 3, 1024), true},       // exactly 1/16
        {pic(64, 64, 3, 64), pic(64, 64, 15, 64), false},           // gray to NV21
        {pic(64, 64, 3, 72), pic(32, 32, 3, 32), false},            // stride not a multiple of 16
        {pic(64, 63, 3, 64), pic(32, 32, 3, 32), false},            // odd height
        {pic(65, 64, 3, 80), pic(32, 32, 3, 32), false},            // odd width
        {pic(64, 64, 3, 64), pic(33, 32, 3, 48), false},            // odd destination width
        {pic(64, 64, 3, 64), pic(32, 33, 3, 32), false},            // odd destination height
        // One missing physical plane address on either side.
        {noPhys(pic(64, 64, 3, 64), 1), pic(32, 32, 3, 32), false},
        {pic(64, 64, 3, 64), noPhys(pic(32, 32, 3, 32), 1), false},
        {noPhys(pic(64, 64, 15, 64), 2), pic(32, 32, 15, 32), false},
        {pic(64, 64, 15, 64), noPhys(pic(32, 32, 15, 32), 2), false},
        // Sizes outside the ranges: source 8..16384 x 6..8192, destination up to 8192 rows.
        {pic(6, 64, 3, 16), pic(6, 64, 3, 16), false},
        {pic(64, 4, 3, 64), pic(64, 4, 3, 64), false},
        {pic(64, 8194, 3, 64), pic(64, 8192, 3, 64), false},
        {pic(64, 8192, 3, 64), pic(64, 8194, 3, 64), false},
        {pic(16386, 64, 3, 16400), pic(16384, 64, 3, 16384), false},  // widths up to 16384
        {pic(16384, 64, 3, 16384), pic(16386, 64, 3, 16400), false},
        {pic(64, 1082, 3, 64), pic(64, 70, 3, 64), false},  // 15.5 down only, height off the 4s
    };
    for (const auto& c : cases) {
        if (c.valid) continue;  // valid descriptions would reach the scaler with fake addresses
        uint32_t jobs = kv_vgs_open_jobs();
        EXPECT_EQ(-1, ImageResizeVGS(&c.s, &c.d, 1))
            << c.s.image_info.width << "->" << c.d.image_info.width;
        EXPECT_EQ(jobs, kv_vgs_open_jobs());
    }
    // The two valid descriptions pass validation: with real memory they scale.
    MediaPicture s(1920, 1080, 15), d(64, 36, 15), g(64, 64, 3), u(1024, 1024, 3);
    EXPECT_EQ(0, ImageResizeVGS(&s.pic, &d.pic, 1));
    EXPECT_EQ(0, ImageResizeVGS(&g.pic, &u.pic, 1));
    // The smallest sizes: a source of 8 x 6, a destination of 2 x 2.
    MediaPicture least(8, 6, 3), leastDst(2, 2, 3);
    EXPECT_EQ(0, ImageResizeVGS(&least.pic, &leastDst.pic, 1));
    // A factor of 16 is allowed for a source 8192 wide (the stricter rule is for wider ones).
    MediaPicture wide(8192, 4096, 3), wideDst(512, 256, 3);
    EXPECT_EQ(0, ImageResizeVGS(&wide.pic, &wideDst.pic, 1));
    // Wider than 8192, a factor of exactly 15 is still allowed, across or down.
    MediaPicture wider(15360, 64, 3), widerDst(1024, 64, 3);
    EXPECT_EQ(0, ImageResizeVGS(&wider.pic, &widerDst.pic, 1));
    MediaPicture tall(8208, 960, 3), tallDst(1026, 64, 3);
    EXPECT_EQ(0, ImageResizeVGS(&tall.pic, &tallDst.pic, 1));
    // An NV21 source scales only into NV21, real memory or not.
    MediaPicture nv(64, 64, 15), grayDst(32, 32, 3);
    EXPECT_EQ(-1, ImageResizeVGS(&nv.pic, &grayDst.pic, 1));
    // Above a factor of 15 (15.75 here) a source off the multiples of 4 is refused, real memory
    // or not.
    MediaPicture odd4(1922, 1080, 15), odd4Dst(122, 72, 15);  // 15.75 across, 15 down
    EXPECT_EQ(-1, ImageResizeVGS(&odd4.pic, &odd4Dst.pic, 1));
    // Even is all a width needs below a factor of 15: 66 is not a multiple of 4.
    MediaPicture w(66, 64, 3), h(34, 32, 3);
    EXPECT_EQ(0, ImageResizeVGS(&w.pic, &h.pic, 1));

    std::vector<zvivs_pic_t> many(33, g.pic);
    EXPECT_EQ(-1, ImageResizeVGS(many.data(), many.data(), 33));
    EXPECT_EQ(-1, ImageResizeVGS(nullptr, many.data(), 1));
    EXPECT_EQ(0, ImageResizeVGS(many.data(), many.data(), 0));
}

}  // namespace

namespace {

// The picture diagnosis after a refused task: nothing for planes whose virtual and physical
// addresses pair up, the unpaired plane otherwise (the chroma plane of NV21 as well).
TEST(SocVgs_Diagnosis, unpairedPlanesAreNamed) {
    kv::test::ScopedCameraRoot root;        // the level is loaded under the NPU lock file
    setenv("SDK_NPU_PRINT_LEVEL", "2", 1);  // error lines on
    ZV_SDK_DeInit();                        // (loads the level; nothing to stop)
    MediaPicture nv21(64, 32, 15);
    zvivs_pic_t lumaOff = nv21.pic, chromaOff = nv21.pic;
    lumaOff.buffer_addr2.addr1 += 16;
    chromaOff.buffer_addr2.addr2 += 16;
    struct Case {
        const zvivs_pic_t* pic;
        int unpaired;
    } cases[] = {{&nv21.pic, 0}, {&lumaOff, 1}, {&chromaOff, 1}};
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        check_pics(c.pic, "src");
        const std::string out = testing::internal::GetCapturedStdout();
        int found = 0;
        for (size_t at = out.find("are not paired!"); at != std::string::npos;
             at = out.find("are not paired!", at + 1))
            found++;
        EXPECT_EQ(c.unpaired, found) << out;
    }
    setenv("SDK_NPU_PRINT_LEVEL", "1", 1);
    ZV_SDK_DeInit();
}

}  // namespace

namespace {

// The SoC print level for one case: the level is read from the environment under the NPU lock
// file when the SDK is let go, and put back to errors only at the end.
class SocVgsLines : public testing::Test {
protected:
    void printLevel(const char* level) {
        setenv("SDK_NPU_PRINT_LEVEL", level, 1);
        ZV_SDK_DeInit();
    }
    void TearDown() override { printLevel("1"); }
    kv::test::ScopedCameraRoot m_root;
};

// A host that cannot open a job: its own code comes back and no picture is touched.
TEST_F(SocVgsLines, refusedJobReturnsTheHostCode) {
    std::vector<ot_vgs_handle> held;
    for (ot_vgs_handle h = 0; ss_mpi_vgs_begin_job(&h) == 0 && held.size() < 1000;)
        held.push_back(h);  // the engine's jobs all taken
    ASSERT_FALSE(held.empty());
    MediaPicture s(64, 64, 3), d(32, 32, 3);
    s.y.mat.setTo(200);
    d.y.mat.setTo(7);
    const uint32_t open = kv_vgs_open_jobs();
    EXPECT_EQ(OT_ERR_VGS_BUSY, ImageResizeVGS(&s.pic, &d.pic, 1));
    EXPECT_EQ(open, kv_vgs_open_jobs());
    for (ot_vgs_handle h : held) ss_mpi_vgs_cancel_job(h);
    EXPECT_EQ(7, d.y.mat.at<uint8_t>(0, 0));
    EXPECT_EQ(0, ImageResizeVGS(&s.pic, &d.pic, 1));  // free again, the job runs
    EXPECT_EQ(200, d.y.mat.at<uint8_t>(0, 0));
}

// One call names every broken rule of every pair, not only the first.
TEST_F(SocVgsLines, everyBrokenRuleOfEveryPairIsNamed) {
    printLevel("5");  // debug lines on
    MediaPicture s0(66, 64, 3), d0(33, 32, 3), s1(64, 64, 3), d1(32, 32, 15);
    zvivs_pic_t src[2] = {s0.pic, s1.pic}, dst[2] = {d0.pic, d1.pic};
    src[0].image_info.width = 65;  // odd source and destination widths in pair 0
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, ImageResizeVGS(src, dst, 2));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("imageSrc[0].image_info.width:65 must 2 allign"), std::string::npos) << out;
    EXPECT_NE(out.find("imageDst[0].image_info.width:33 must 2 allign"), std::string::npos) << out;
    EXPECT_NE(out.find("imageSrc.[1].color_space:3, != imageDst[1].color_space:15"),
              std::string::npos)
        << out;
    EXPECT_EQ(0u, kv_vgs_open_jobs());
}

}  // namespace
