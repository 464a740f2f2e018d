// The IDS build's portable pair resize: OpenCV agreement on every plane, the size bounds by
// destination colour space, the grey crossings, and refusals that leave the destination untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "plugins/common/imgproc/test/ImgTestUtil.h"

namespace {

using kvimgtest::OwnedPic;

// A plane of a picture as an OpenCV matrix over the same memory.
cv::Mat planeMat(const OwnedPic& p, int plane, int w, int h, int channels, int stride) {
    return cv::Mat(h, w, CV_8UC(channels), p.plane(plane), static_cast<size_t>(stride));
}

double psnr(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat d;
    cv::absdiff(a, b, d);
    d.convertTo(d, CV_64F);
    const cv::Mat sq = d.mul(d);
    const double mse = cv::mean(sq.reshape(1))[0];
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

int maxDiff(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat d;
    cv::absdiff(a, b, d);
    double mx = 0;
    cv::minMaxLoc(d.reshape(1), nullptr, &mx);
    return static_cast<int>(mx);
}

// The part of a picture a resize reads or writes.
void window(zvivs_pic_t& p, int16_t x, int16_t y, int32_t w, int32_t h) {
    p.image_info.start_x = x;
    p.image_info.start_y = y;
    p.image_info.width = w;
    p.image_info.height = h;
}

void fillPlanes(OwnedPic& p, int w, int h, uint32_t cs, int seed) {
    const zvivs_pic_info_t& i = p.pic.image_info;
    if (cs == 12 || cs == 15) {
        kvimgtest::fillScene(p.plane(0), w, h, i.stride, 1, seed);
        kvimgtest::fillScene(p.plane(1), w / 2, h / 2, i.uv_stride, 2, seed + 3);
    } else if (cs == 0 || cs == 1) {
        kvimgtest::fillScene(p.plane(0), w, h, i.stride, 1, seed);
        const int ch = cs == 0 ? h / 2 : h;
        kvimgtest::fillScene(p.plane(1), w / 2, ch, i.uv_stride, 1, seed + 5);
        kvimgtest::fillScene(p.plane(2), w / 2, ch, i.uv_stride, 1, seed + 9);
    } else if (cs == 7 || cs == 16 || cs == 18) {
        // Three full planes of different content, so a plane read from its neighbour shows.
        for (int k = 0; k < 3; ++k)
            kvimgtest::fillScene(p.plane(k), w, h, i.stride, 1, seed + 11 * k);
    } else {
        kvimgtest::fillScene(p.plane(0), w, h, i.stride, i.channel, seed);
    }
}

TEST(ImageResizeIds, nv12FrameAgreesWithOpenCvOnBothPlanes) {
    OwnedPic src(1920, 1080, 12), dst(640, 360, 12, 7);
    fillPlanes(src, 1920, 1080, 12, 1);
    ASSERT_EQ(ZVIVS_ImageResize_c(&src.pic, &dst.pic, 1), 0);
    const zvivs_pic_info_t& s = src.pic.image_info;
    const zvivs_pic_info_t& d = dst.pic.image_info;
    struct PlaneCase {
        int plane, sw, sh, dw, dh, channels, ss, ds;
    } const planes[] = {{0, 1920, 1080, 640, 360, 1, s.stride, d.stride},
                        {1, 960, 540, 320, 180, 2, s.uv_stride, d.uv_stride}};
    for (const PlaneCase& c : planes) {
        SCOPED_TRACE(c.plane);
        cv::Mat ref;
        cv::resize(planeMat(src, c.plane, c.sw, c.sh, c.channels, c.ss), ref, cv::Size(c.dw, c.dh),
                   0, 0, cv::INTER_LINEAR);
        const cv::Mat out = planeMat(dst, c.plane, c.dw, c.dh, c.channels, c.ds);
        EXPECT_LE(maxDiff(ref, out), 2);
        EXPECT_GT(psnr(ref, out), 40.0);
    }
}

TEST(ImageResizeIds, everyLayoutResizesEachPlaneFromTheStartPoints) {
    // Source windows start inside larger pictures; the destination window too.
    struct Case {
        uint32_t cs;
        int channels;
    } const cases[] = {{0, 1},  {1, 1},  {3, 1},  {7, 1},  {8, 3}, {14, 4},
                       {15, 1}, {16, 1}, {17, 3}, {18, 1}, {21, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cs);
        OwnedPic src(96, 64, c.cs), dst(64, 48, c.cs, 9);
        fillPlanes(src, 96, 64, c.cs, static_cast<int>(c.cs));
        zvivs_pic_t s = src.pic, d = dst.pic;
        window(s, 16, 8, 64, 48);
        window(d, 8, 4, 32, 24);
        ASSERT_EQ(ZVIVS_ImageResize_c(&s, &d, 1), 0);
        const bool planar = c.cs == 7 || c.cs == 16 || c.cs == 18;
        const int planes = c.cs == 3 || c.cs == 8 || c.cs == 14 || c.cs == 17 || c.cs == 21
                               ? 1
                               : (c.cs == 15 ? 2 : 3);
        for (int p = 0; p < planes; ++p) {
            SCOPED_TRACE(p);
            const bool chroma = p > 0 && !planar;
            const int xs = chroma ? 1 : 0, ys = chroma && (c.cs == 0 || c.cs == 15) ? 1 : 0;
            const int ch = c.cs == 15 && p == 1 ? 2 : c.channels;
            const int ss = chroma ? s.image_info.uv_stride : s.image_info.stride;
            const int ds = chroma ? d.image_info.uv_stride : d.image_info.stride;
            const cv::Mat full = planeMat(src, p, 96 >> xs, 64 >> ys, ch, ss);
            const cv::Mat window = full(cv::Rect(16 >> xs, 8 >> ys, 64 >> xs, 48 >> ys));
            cv::Mat ref;
            cv::resize(window, ref, cv::Size(32 >> xs, 24 >> ys), 0, 0, cv::INTER_LINEAR);
            const cv::Mat outFull = planeMat(dst, p, 64 >> xs, 48 >> ys, ch, ds);
            EXPECT_LE(maxDiff(ref, outFull(cv::Rect(8 >> xs, 4 >> ys, 32 >> xs, 24 >> ys))), 2);
            // Outside the destination window nothing changed.
            EXPECT_EQ(outFull.at<uint8_t>(0, 0), 9);
        }
    }
}

TEST(ImageResizeIds, sizeBoundsFollowTheDestinationColourSpace) {
    struct Case {
        uint32_t cs;
        int w, h;
        bool ok;
        const char* text;
    } const cases[] = {
        {0, 4, 4, true, nullptr},
        {0, 4, 3, false, "must be greater than or equal to 4"},
        {12, 3, 8, false, "must be greater than or equal to 4"},
        {1, 4, 2, true, nullptr},
        {1, 3, 2, false,
         "height must be greater than or equal to 2, width must be greater than or equal to 4"},
        {3, 2, 2, true, nullptr},
        {3, 1, 2, false,
         "src_width:8 src_height:8 dst_width:1 dst_height:2, must be greater than or equal to 2"},
        {3, -4, 2, false, "must be greater than or equal to 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cs << " " << c.w << "x" << c.h);
        OwnedPic src(8, 8, c.cs, 50), dst(8, 8, c.cs, 3);
        dst.pic.image_info.width = c.w;
        dst.pic.image_info.height = c.h;
        LogCapture log;
        EXPECT_EQ(ZVIVS_ImageResize_c(&src.pic, &dst.pic, 1), c.ok ? 0 : -1);
        if (c.text) {
            EXPECT_TRUE(log.has(c.text)) << log.text();
            EXPECT_EQ(dst.mem[0], 3);
        }
    }
    // The bound holds for the source as well: a 2 x 2 grey source is enough, as is a 4 x 2 one
    // of colour space 1.
    OwnedPic small(2, 2, 3, 50), big(8, 8, 3, 3);
    EXPECT_EQ(0, ZVIVS_ImageResize_c(&small.pic, &big.pic, 1));
    EXPECT_EQ(50, big.mem[0]);
    OwnedPic narrow(4, 2, 1, 50), wide(8, 8, 1, 3);
    EXPECT_EQ(0, ZVIVS_ImageResize_c(&narrow.pic, &wide.pic, 1));
    EXPECT_EQ(50, wide.mem[0]);
    // A source below the bound is refused as well, and nothing is written.
    OwnedPic thin(1, 8, 3, 50), kept(8, 8, 3, 3);
    {
        LogCapture log;
        EXPECT_EQ(-1, ZVIVS_ImageResize_c(&thin.pic, &kept.pic, 1));
        EXPECT_TRUE(log.has("src_width:1 src_height:8 dst_width:8 dst_height:8")) << log.text();
        EXPECT_EQ(std::count(kept.mem.begin(), kept.mem.end(), 3),
                  static_cast<long>(kept.mem.size()));
    }
    EXPECT_EQ(-1, ZVIVS_ImageResize_c(nullptr, &big.pic, 1));
    EXPECT_EQ(0, ZVIVS_ImageResize_c(nullptr, nullptr, 0));  // nothing to do
}

TEST(ImageResizeIds, greyCrossingsWriteEveryDestinationPlane) {
    OwnedPic nv12(64, 32, 12), grey(32, 16, 3, 1), lumaOnly(32, 16, 12, 1);
    fillPlanes(nv12, 64, 32, 12, 4);
    ASSERT_EQ(ZVIVS_ImageResize_c(&nv12.pic, &grey.pic, 1), 0);
    ASSERT_EQ(ZVIVS_ImageResize_c(&nv12.pic, &lumaOnly.pic, 1), 0);
    EXPECT_EQ(std::memcmp(grey.plane(0), lumaOnly.plane(0), 32 * 16), 0);

    // Every YUV layout gives a grey destination its luma alone.
    for (uint32_t cs : {0u, 1u, 15u}) {
        SCOPED_TRACE(cs);
        OwnedPic yuv(64, 32, cs), out(32, 16, 3, 1);
        fillPlanes(yuv, 64, 32, cs, 6);
        ASSERT_EQ(ZVIVS_ImageResize_c(&yuv.pic, &out.pic, 1), 0);
        cv::Mat ref;
        cv::resize(planeMat(yuv, 0, 64, 32, 1, yuv.pic.image_info.stride), ref, cv::Size(32, 16), 0,
                   0, cv::INTER_LINEAR);
        EXPECT_LE(maxDiff(ref, planeMat(out, 0, 32, 16, 1, out.pic.image_info.stride)), 2);
    }

    // Grey into NV12, NV21, I420 and I422 (chroma of full height): luma resized, chroma neutral
    // instead of whatever was there.
    for (uint32_t cs : {12u, 15u, 0u, 1u}) {
        SCOPED_TRACE(cs);
        OwnedPic yuv(16, 8, cs, 77);
        ASSERT_EQ(ZVIVS_ImageResize_c(&grey.pic, &yuv.pic, 1), 0);
        const bool semi = cs == 12 || cs == 15;
        const int chromaBytes = semi ? 16 * 4 : (cs == 1 ? 8 * 8 : 8 * 4);
        for (int p = 1; p <= (semi ? 1 : 2); ++p)
            for (int i = 0; i < chromaBytes; ++i) ASSERT_EQ(yuv.plane(p)[i], 128) << p << " " << i;
        cv::Mat ref;
        cv::resize(planeMat(grey, 0, 32, 16, 1, grey.pic.image_info.stride), ref, cv::Size(16, 8),
                   0, 0, cv::INTER_LINEAR);
        EXPECT_LE(maxDiff(ref, planeMat(yuv, 0, 16, 8, 1, yuv.pic.image_info.stride)), 2);
    }
}

// Neutral chroma fills the destination's chroma planes and nothing past them.
TEST(ImageResizeIds, greyIntoYuvStaysInsideTheDestination) {
    OwnedPic grey(32, 16, 3, 1);
    for (uint32_t cs : {12u, 15u, 0u, 1u}) {
        SCOPED_TRACE(cs);
        kvimgtest::GuardedPic yuv(16, 8, cs);
        ASSERT_EQ(ZVIVS_ImageResize_c(&grey.pic, &yuv.pic, 1), 0);
        EXPECT_TRUE(yuv.guardIntact());
    }
}

// A picture whose plane has no address is refused, whatever the plane.
TEST(ImageResizeIds, aPlaneWithoutAddressIsRefused) {
    for (int plane : {0, 1}) {
        SCOPED_TRACE(plane);
        OwnedPic src(32, 16, 12, 40), dst(16, 8, 12, 5);
        (plane == 0 ? dst.pic.buffer_addr1.addr1 : dst.pic.buffer_addr1.addr2) = nullptr;
        LogCapture log;
        EXPECT_EQ(ZVIVS_ImageResize_c(&src.pic, &dst.pic, 1), -1);
        EXPECT_TRUE(log.has("plane address is null.")) << log.text();
    }
}

TEST(ImageResizeIds, differingOrUnknownSpacesAreRefusedWithoutWriting) {
    struct Case {
        uint32_t scs, dcs;
        const char* text;
    } const cases[] = {
        {8, 3, "src_cs:8 dst_cs:3 source and destination color spaces differ"},
        {12, 0, "src_cs:12 dst_cs:0 source and destination color spaces differ"},
        {8, 17, "src_cs:8 dst_cs:17 source and destination color spaces differ"},
        {3, 8, "src_cs:3 dst_cs:8 source and destination color spaces differ"},
        {2, 12, "Not support color space:12"},  // the destination's code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.scs << "->" << c.dcs);
        OwnedPic src(32, 16, c.scs == 2 ? 12 : c.scs, 90);
        src.pic.image_info.color_space = c.scs;
        // The destination holds exactly its own planes: a write meant for a wider layout would
        // run past the end under the address sanitizer.
        const int64_t size = Image_CalSize(c.dcs, 16, 8);
        std::vector<uint8_t> mem(static_cast<size_t>(size), 5);
        zvivs_pic_t dst{};
        Image_Setup(&dst, 16, 8, c.dcs, mem.data(), 0);
        LogCapture log;
        EXPECT_EQ(ZVIVS_ImageResize_c(&src.pic, &dst, 1), -1);
        EXPECT_TRUE(log.has(c.text)) << log.text();
        EXPECT_EQ(std::count(mem.begin(), mem.end(), 5), static_cast<long>(mem.size()));
    }
}

// Packed YUYV takes the packed resize, which keeps each pixel pair's shared chroma together,
// from both start points.
TEST(ImageResizeIds, yuyvTakesThePackedResizeFromTheStartPoints) {
    OwnedPic src(96, 64, 20), dst(64, 48, 20, 9), ref(64, 48, 20, 9);
    kvimgtest::fillScene(src.plane(0), 96 * 2, 64, src.pic.image_info.stride, 1, 3);
    zvivs_pic_t s = src.pic, d = dst.pic;
    window(s, 16, 8, 64, 48);
    window(d, 8, 4, 32, 24);
    ASSERT_EQ(ZVIVS_ImageResize_c(&s, &d, 1), 0);
    const int ss = s.image_info.stride, ds = d.image_info.stride;
    ASSERT_EQ(0,
              ResizeBilinear_yuyv(src.plane(0) + 8 * ss + 16 * 2, 64, 48, static_cast<size_t>(ss),
                                  ref.plane(0) + 4 * ds + 8 * 2, 32, 24, static_cast<size_t>(ds)));
    EXPECT_EQ(dst.mem, ref.mem);
    EXPECT_EQ(dst.plane(0)[0], 9);  // outside the window
}

TEST(ImageResizeIds, batchStopsAtTheFirstFailingPair) {
    std::vector<OwnedPic> srcs, dsts;
    for (int i = 0; i < 3; ++i) {
        srcs.emplace_back(16, 16, 3, static_cast<uint8_t>(40 + i));
        dsts.emplace_back(8, 8, i == 2 ? 8 : 3, 1);
    }
    zvivs_pic_t s[3], d[3];
    for (int i = 0; i < 3; ++i) {
        s[i] = srcs[i].pic;
        d[i] = dsts[i].pic;
    }
    EXPECT_EQ(ZVIVS_ImageResize_c(s, d, 3), -1);
    EXPECT_EQ(dsts[0].plane(0)[0], 40);
    EXPECT_EQ(dsts[1].plane(0)[0], 41);
    EXPECT_EQ(dsts[2].plane(0)[0], 1);
    EXPECT_EQ(ZVIVS_ImageResize_c(s, d, 0), 0);
}

TEST(ImageResizeIds, oddWidthsHalveTheChromaDown) {
    // A 5-wide I420 picture has 2-wide chroma planes; doubling it resizes 2 x 3 chroma into 5 x 6.
    OwnedPic src(5, 6, 0), dst(10, 12, 0, 3);
    fillPlanes(src, 5, 6, 0, 2);
    // Chroma rows of stride 4 with distinct pixels: the bytes beyond each 2-wide row are no pixels,
    // and their bright value must not be read.
    std::vector<uint8_t> u(4 * 3, 255), v(4 * 3, 255);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) {
            u[y * 4 + x] = static_cast<uint8_t>(20 + 40 * x + 15 * y);
            v[y * 4 + x] = static_cast<uint8_t>(180 - 50 * x - 20 * y);
        }
    src.pic.image_info.uv_stride = 4;
    src.pic.buffer_addr1.addr2 = u.data();
    src.pic.buffer_addr1.addr3 = v.data();
    ASSERT_EQ(ZVIVS_ImageResize_c(&src.pic, &dst.pic, 1), 0);
    cv::Mat ref;
    cv::resize(planeMat(src, 1, 2, 3, 1, src.pic.image_info.uv_stride), ref, cv::Size(5, 6), 0, 0,
               cv::INTER_LINEAR);
    EXPECT_LE(maxDiff(ref, planeMat(dst, 1, 5, 6, 1, dst.pic.image_info.uv_stride)), 2);
    cv::resize(planeMat(src, 2, 2, 3, 1, 4), ref, cv::Size(5, 6), 0, 0, cv::INTER_LINEAR);
    EXPECT_LE(maxDiff(ref, planeMat(dst, 2, 5, 6, 1, dst.pic.image_info.uv_stride)), 2);
}

}  // namespace
