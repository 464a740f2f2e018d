// Batch entry points: checks, letterbox placement and fill, plane plans, copies and the combined
// resize and conversion.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "plugins/common/imgproc/test/ImgTestUtil.h"

using kvimgtest::OwnedPic;

namespace {

zvivs_csc_param_t letterbox(int mode, uint32_t fill, int resizeMode = 0) {
    zvivs_csc_param_t p{};
    p.size = sizeof p;
    p.is_fixed_scale = mode;
    p.fill_color = fill;
    p.resize_mode = resizeMode;
    return p;
}

// The rows of a plane that hold only `value`.
bool rowsAre(const uint8_t* plane, int stride, int width, int from, int to, uint8_t value) {
    for (int y = from; y < to; ++y)
        for (int x = 0; x < width; ++x)
            if (plane[static_cast<size_t>(y) * stride + x] != value) return false;
    return true;
}

}  // namespace

TEST(ImageResize_Letterbox, placementByModeAndAspect) {
    struct Case {
        int sw, sh, W, H, mode;
        uint32_t cs;
        int x, y, w, h;
    } cases[] = {
        {1920, 1080, 640, 640, 1, 12, 0, 140, 640, 360},
        {1920, 1080, 640, 640, 2, 12, 0, 280, 640, 360},
        {1080, 1920, 640, 640, 2, 12, 140, 0, 360, 640},
        {1080, 1920, 640, 640, 3, 12, 0, 0, 360, 640},
        {640, 360, 642, 640, 1, 12, 0, 140, 642, 360},  // 361 rows rounded down to even
        {1080, 1920, 640, 640, 1, 0, 140, 0, 360, 640},
        {100, 50, 99, 99, 1, 8, 0, 25, 99, 49},
        {100, 50, 99, 99, 1, 16, 0, 25, 99, 49},
        {100, 50, 99, 99, 1, 18, 0, 25, 99, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " mode " +
                     std::to_string(c.mode));
        OwnedPic src(c.sw, c.sh, c.cs), dst(c.W, c.H, c.cs, 3);
        kvimgtest::fillScene(src.plane(0), c.sw, c.sh, src.pic.image_info.stride,
                             c.cs == 8 ? 3 : 1);
        const uint32_t fill = 0x4B2D11;
        const zvivs_csc_param_t p = letterbox(c.mode, fill);
        ASSERT_EQ(ZVIVS_ImageResizeExt(&src.pic, nullptr, &dst.pic, nullptr, 1, p, nullptr), 0);
        // The placed region equals a plain resize into a picture of that size.
        OwnedPic alone(c.w, c.h, c.cs);
        ASSERT_EQ(ZVIVS_ImageResize(&src.pic, &alone.pic, 1, nullptr), 0);
        const int bpp = c.cs == 8 ? 3 : 1, S = dst.pic.image_info.stride;
        for (int y = 0; y < c.h; ++y)
            ASSERT_EQ(std::memcmp(dst.plane(0) + (c.y + y) * S + c.x * bpp,
                                  alone.plane(0) + y * alone.pic.image_info.stride, c.w * bpp),
                      0)
                << y;
        if (c.cs == 0 || c.cs == 12) {
            // The chroma planes of the placed region too, at half its origin.
            const int U = dst.pic.image_info.uv_stride, AU = alone.pic.image_info.uv_stride;
            const int bytes = c.cs == 0 ? c.w / 2 : c.w, x = c.cs == 0 ? c.x / 2 : c.x;
            for (int p = 1; p < (c.cs == 0 ? 3 : 2); ++p)
                for (int y = 0; y < c.h / 2; ++y)
                    ASSERT_EQ(std::memcmp(dst.plane(p) + (c.y / 2 + y) * U + x,
                                          alone.plane(p) + y * AU, bytes),
                              0)
                        << "plane " << p << " row " << y;
        }
        if (c.cs == 0) {
            EXPECT_EQ(dst.plane(0)[(c.H / 2) * S + c.x - 1], 0x11);
            EXPECT_EQ(dst.plane(1)[0], 0x2D);
            EXPECT_EQ(dst.plane(2)[0], 0x4B);
        } else if (c.cs == 12) {
            EXPECT_TRUE(rowsAre(dst.plane(0), S, c.W, 0, c.y, 0x11));
            EXPECT_TRUE(rowsAre(dst.plane(0), S, c.W, c.y + c.h, c.H, 0x11));
            // Chroma of the fill, U then V, at a pixel outside the placed region.
            const int px = c.y > 0 ? 0 : (c.x + c.w < c.W ? c.W - 2 : 0);
            EXPECT_EQ(dst.plane(1)[px], 0x2D);
            EXPECT_EQ(dst.plane(1)[px + 1], 0x4B);
            if (c.x > 0) {
                EXPECT_EQ(dst.plane(0)[(c.H / 2) * S + c.x - 1], 0x11);
            }
        } else if (c.cs == 8) {
            EXPECT_EQ(dst.plane(0)[0], 0x11);
            EXPECT_EQ(dst.plane(0)[2], 0x4B);
            EXPECT_EQ(dst.plane(0)[(c.y + c.h) * S], 0x11);
        } else {
            // Planar: byte 0 of the fill in the R plane, byte 2 in the B plane.
            const int r = c.cs == 16 ? 0 : 2, b = 2 - r;
            EXPECT_EQ(dst.plane(r)[0], 0x11);
            EXPECT_EQ(dst.plane(1)[0], 0x2D);
            EXPECT_EQ(dst.plane(b)[(c.y + c.h) * S], 0x4B);
        }
    }
}

// The letterbox fill of every layout it knows, byte by byte: an 8 x 6 picture filled with bytes
// b0 0x11, b1 0x22, b2 0x33; each plane is `rows` rows of `bytes` bytes repeating `pattern`.
TEST(ImageResize_Letterbox, fillOfEveryLayout) {
    struct Plane {
        int rows, bytes;
        std::vector<uint8_t> pattern;
        bool uv;
    };
    const struct {
        const char* what;
        uint32_t cs, fill;
        std::vector<Plane> planes;
    } cases[] = {
        {"rgb24", 8, 0x332211, {{6, 24, {0x11, 0x22, 0x33}, false}}},
        {"bgr24", 17, 0x332211, {{6, 24, {0x33, 0x22, 0x11}, false}}},
        {"rgb24p",
         16,
         0x332211,
         {{6, 8, {0x11}, false}, {6, 8, {0x22}, false}, {6, 8, {0x33}, false}}},
        {"bgr24p",
         18,
         0x332211,
         {{6, 8, {0x33}, false}, {6, 8, {0x22}, false}, {6, 8, {0x11}, false}}},
        {"i420", 0, 0x332211, {{6, 8, {0x11}, false}, {3, 4, {0x22}, true}, {3, 4, {0x33}, true}}},
        {"nv12", 12, 0x332211, {{6, 8, {0x11}, false}, {3, 8, {0x22, 0x33}, true}}},
        {"nv21", 15, 0x332211, {{6, 8, {0x11}, false}, {3, 8, {0x33, 0x22}, true}}},
        {"nv12, equal chroma", 12, 0x222211, {{6, 8, {0x11}, false}, {3, 8, {0x22}, true}}},
        {"gray", 3, 0x332211, {{6, 8, {0x11}, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OwnedPic pic(8, 6, c.cs, 0);
        ASSERT_EQ(fill_image(&pic.pic, c.fill), 0);
        for (size_t p = 0; p < c.planes.size(); ++p) {
            const Plane& pl = c.planes[p];
            const int stride = pl.uv ? pic.pic.image_info.uv_stride : pic.pic.image_info.stride;
            for (int y = 0; y < pl.rows; ++y)
                for (int x = 0; x < pl.bytes; ++x)
                    ASSERT_EQ(pic.plane(static_cast<int>(p))[y * stride + x],
                              pl.pattern[static_cast<size_t>(x) % pl.pattern.size()])
                        << "plane " << p << " row " << y << " byte " << x;
        }
    }
    OwnedPic bgra(8, 6, 14, 0);
    LogCapture log;
    EXPECT_EQ(fill_image(&bgra.pic, 0x332211), -1);
    EXPECT_TRUE(log.has("Not support color space:14"));
}

TEST(ImageResize_Letterbox, equalAspectIsAPlainResize) {
    OwnedPic src(64, 32, 3, 50), a(32, 16, 3, 1), b(32, 16, 3, 2);
    kvimgtest::fillScene(src.plane(0), 64, 32, 64, 1);
    ASSERT_EQ(
        ZVIVS_ImageResizeExt(&src.pic, nullptr, &a.pic, nullptr, 1, letterbox(1, 0xFF), nullptr),
        0);
    ASSERT_EQ(ZVIVS_ImageResize(&src.pic, &b.pic, 1, nullptr), 0);
    EXPECT_EQ(std::memcmp(a.plane(0), b.plane(0), 32 * 16), 0);
}

TEST(ImageResize_Modes, unknownModesAndYuyv) {
    OwnedPic src(64, 32, 12, 80), dst(32, 16, 12, 7);
    LogCapture log;
    EXPECT_EQ(
        ZVIVS_ImageResizeExt(&src.pic, nullptr, &dst.pic, nullptr, 1, letterbox(0, 0, 5), nullptr),
        0);
    EXPECT_EQ(dst.plane(0)[0], 7);
    size_t lines = 0;
    for (size_t at = 0; (at = log.text().find("resize_mode not support", at)) != std::string::npos;
         ++at)
        ++lines;
    EXPECT_EQ(lines, 2u) << "one line for each plane";
    OwnedPic ys(32, 8, 20, 90), yd(16, 4, 20, 7);
    EXPECT_EQ(
        ZVIVS_ImageResizeExt(&ys.pic, nullptr, &yd.pic, nullptr, 1, letterbox(0, 0, 5), nullptr),
        0);
    EXPECT_EQ(yd.plane(0)[0], 90);
    log.clear();
    EXPECT_EQ(
        ZVIVS_ImageResizeExt(&ys.pic, nullptr, &yd.pic, nullptr, 1, letterbox(0, 0, 1), nullptr),
        -1);
    EXPECT_TRUE(log.has("color_space YUYV not support resize_mode ZVIVS_RESIZE_MODE_AREA"));
    // Area mode shrinks every plane by averaging.
    OwnedPic i420(64, 32, 0, 100), small(32, 16, 0, 0);
    EXPECT_EQ(ZVIVS_ImageResizeExt(&i420.pic, nullptr, &small.pic, nullptr, 1, letterbox(0, 0, 1),
                                   nullptr),
              0);
    EXPECT_EQ(small.plane(2)[0], 100);
}

TEST(ImageResize_Checks, refusalsInOrder) {
    struct Case {
        const char* what;
        int expect;
        const char* text;
        int sw, sh;
        uint32_t scs;
        int dw, dh;
        uint32_t dcs;
    } cases[] = {
        {"colour spaces", -3, "color space not same", 16, 16, 12, 8, 8, 0},
        {"odd i420", -4, "width/height must be even. dst", 16, 16, 0, 3, 3, 0},
        {"tiny i420", -1, "must be greater than or equal to 4", 16, 16, 0, 2, 2, 0},
        {"tiny nv12", -1, "must be greater than or equal to 4", 16, 16, 12, 2, 2, 12},
        {"tiny nv21", -1, "must be greater than or equal to 4", 16, 16, 15, 2, 2, 15},
        {"narrow i422", -1, "width must be greater than or equal to 4", 16, 16, 1, 2, 4, 1},
        {"narrow i422 source", -1, "width must be greater than or equal to 4", 2, 16, 1, 8, 8, 1},
        {"one-row i422", -1, "height must be greater than or equal to 2", 16, 16, 1, 8, 1, 1},
        {"small planar rgb", 0, "", 16, 16, 16, 2, 2, 16},
        {"tiny gray", -1, "must be greater than or equal to 2", 16, 16, 3, 1, 8, 3},
        {"no plane plan", -1, "Not support color space:19", 16, 16, 19, 8, 8, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnedPic s(c.sw, c.sh, c.scs), d(c.dw, c.dh, c.dcs);
        LogCapture log;
        EXPECT_EQ(ZVIVS_ImageResize(&s.pic, &d.pic, 1, nullptr), c.expect);
        EXPECT_TRUE(log.has(c.text));
    }
    OwnedPic s(16, 16, 3);
    zvivs_pic_t alias = s.pic;
    alias.image_info.width = 8;
    LogCapture log;
    EXPECT_EQ(ZVIVS_ImageResize(&s.pic, &alias, 1, nullptr), -2);
    EXPECT_TRUE(log.has("copy addr should be different"));
    EXPECT_EQ(ZVIVS_ImageResize(nullptr, &alias, 1, nullptr), -2);
    // Sharing any other plane, or a hardware plane, is refused as well.
    struct Shared {
        const char* what;
        void (*share)(zvivs_pic_t& s, zvivs_pic_t& d);
    } shared[] = {
        {"chroma plane 1",
         [](zvivs_pic_t& s, zvivs_pic_t& d) { d.buffer_addr1.addr2 = s.buffer_addr1.addr2; }},
        {"chroma plane 2",
         [](zvivs_pic_t& s, zvivs_pic_t& d) { d.buffer_addr1.addr3 = s.buffer_addr1.addr3; }},
        {"hardware plane 0",
         [](zvivs_pic_t& s, zvivs_pic_t& d) {
             s.buffer_addr2.addr1 = d.buffer_addr2.addr1 = 0x1000;
         }},
    };
    for (const Shared& sh : shared) {
        SCOPED_TRACE(sh.what);
        OwnedPic a(16, 16, 0), b(8, 8, 0);
        sh.share(a.pic, b.pic);
        log.clear();
        EXPECT_EQ(ZVIVS_ImageResize(&a.pic, &b.pic, 1, nullptr), -2);
        EXPECT_TRUE(log.has("copy addr should be different"));
    }
    const zvivs_rect_tag outside{{0, 0}, {16, 3}};
    OwnedPic d(8, 8, 3);
    EXPECT_EQ(ZVIVS_ImageResizeExt(&s.pic, &outside, &d.pic, nullptr, 1, letterbox(0, 0), nullptr),
              -5);
    EXPECT_TRUE(log.has("src rect[0,0][16,3] is out of image size[16,16]"));
    // Pictures with hardware planes only cannot be resized on the CPU.
    zvivs_pic_t hw = d.pic;
    hw.buffer_addr2.addr1 = reinterpret_cast<uintptr_t>(hw.buffer_addr1.addr1);
    hw.buffer_addr1.addr1 = nullptr;
    EXPECT_EQ(ZVIVS_ImageResize(&s.pic, &hw, 1, nullptr), -1);
}

TEST(ImageResize_Planes, rectanglesAndStartPointsOfEveryLayout) {
    // Each layout resized from a rectangle into a rectangle matches OpenCV plane by plane.
    for (uint32_t cs : {0u, 1u, 3u, 7u, 8u, 12u, 14u, 15u, 16u, 17u, 18u, 21u, 22u, 23u}) {
        SCOPED_TRACE(cs);
        OwnedPic s(96, 64, cs), d(80, 48, cs, 0);
        kvimgtest::fillRandom(s.mem, cs + 1);
        const zvivs_rect_tag sr{{8, 4}, {71, 51}}, dr{{16, 8}, {47, 31}};
        ASSERT_EQ(ZVIVS_ImageResizeExt(&s.pic, &sr, &d.pic, &dr, 1, letterbox(0, 0), nullptr), 0);
        const int bpp = (cs == 8 || cs == 17) ? 3 : (cs == 14 || cs >= 21) ? 4 : 1;
        cv::Mat src(64, 96, CV_8UC(bpp), s.plane(0), s.pic.image_info.stride);
        cv::Mat dst(48, 80, CV_8UC(bpp), d.plane(0), d.pic.image_info.stride);
        cv::Mat ref;
        cv::resize(src(cv::Rect(8, 4, 64, 48)), ref, cv::Size(32, 24), 0, 0, cv::INTER_LINEAR);
        cv::Mat diff;
        cv::absdiff(ref, dst(cv::Rect(16, 8, 32, 24)), diff);
        double mx;
        cv::minMaxLoc(diff.reshape(1), nullptr, &mx);
        EXPECT_LE(mx, 1);
        EXPECT_EQ(d.plane(0)[0], 0) << "outside the rectangle nothing is written";
        // The other planes, each at its own scale: the rectangles' origins and sizes divided by
        // (sx, sy), `ch` channels a sample, the uv or the plane-0 stride.
        struct Chroma {
            int sx, sy, ch;
            bool uv;
        } plan{0, 0, 0, false};
        if (cs == 0) plan = {2, 2, 1, true};
        if (cs == 1) plan = {2, 1, 1, true};
        if (cs == 12 || cs == 15) plan = {2, 2, 2, true};
        if (cs == 7 || cs == 16 || cs == 18) plan = {1, 1, 1, false};
        const int planes = plan.ch == 0 ? 1 : (cs == 12 || cs == 15) ? 2 : 3;
        for (int p = 1; p < planes; ++p) {
            SCOPED_TRACE(p);
            const int ss = plan.uv ? s.pic.image_info.uv_stride : s.pic.image_info.stride;
            const int ds = plan.uv ? d.pic.image_info.uv_stride : d.pic.image_info.stride;
            cv::Mat sp(64 / plan.sy, 96 / plan.sx, CV_8UC(plan.ch), s.plane(p), ss);
            cv::Mat dp(48 / plan.sy, 80 / plan.sx, CV_8UC(plan.ch), d.plane(p), ds);
            cv::Mat pref, pdiff;
            cv::resize(sp(cv::Rect(8 / plan.sx, 4 / plan.sy, 64 / plan.sx, 48 / plan.sy)), pref,
                       cv::Size(32 / plan.sx, 24 / plan.sy), 0, 0, cv::INTER_LINEAR);
            cv::absdiff(pref, dp(cv::Rect(16 / plan.sx, 8 / plan.sy, 32 / plan.sx, 24 / plan.sy)),
                        pdiff);
            double pmx;
            cv::minMaxLoc(pdiff.reshape(1), nullptr, &pmx);
            EXPECT_LE(pmx, 1);
        }
    }
}

TEST(ImageCopy, layoutsFamiliesAndRefusals) {
    OwnedPic rgb(16, 8, 8), bgr(16, 8, 17, 0);
    kvimgtest::fillRandom(rgb.mem, 3);
    ASSERT_EQ(ZVIVS_ImageCopy(&rgb.pic, &bgr.pic, 1, nullptr), 0);
    EXPECT_EQ(std::memcmp(rgb.plane(0), bgr.plane(0), 16 * 8 * 3), 0) << "bytes move unchanged";
    LogCapture log;
    OwnedPic nv12(16, 8, 12), nv21(16, 8, 15);
    EXPECT_EQ(ZVIVS_ImageCopy(&nv12.pic, &nv21.pic, 1, nullptr), -3);
    EXPECT_TRUE(log.has("src cs:12, dst cs:15 must be the same!!!!!!!!!"));
    OwnedPic planar(16, 8, 16);
    EXPECT_EQ(ZVIVS_ImageCopy(&rgb.pic, &planar.pic, 1, nullptr), -3) << "packed into planar";
    OwnedPic small(8, 8, 8);
    EXPECT_EQ(ZVIVS_ImageCopy(&rgb.pic, &small.pic, 1, nullptr), -2);
    EXPECT_TRUE(log.has("image size not same: src [16,8]  dst [8,8]"));
    EXPECT_EQ(ZVIVS_ImageCopy(&rgb.pic, &rgb.pic, 1, nullptr), -2);
    EXPECT_TRUE(log.has("copy addr should be different"));
    int platform = 1;
    EXPECT_EQ(ZVIVS_ImageCopy(&rgb.pic, &bgr.pic, 1, &platform), -1);
    EXPECT_TRUE(log.has("this platform Not support ImageCopy,please use ALG_Utils_ImageCopy"));
    // Rectangles become start points: an nv12 region lands in another picture's region.
    kvimgtest::fillRandom(nv12.mem, 8);
    OwnedPic big(32, 16, 12, 0);
    const zvivs_rect_tag sr{{4, 2}, {11, 7}}, dr{{10, 6}, {17, 11}};
    ASSERT_EQ(ZVIVS_ImageCopyExt_c(&nv12.pic, &sr, &big.pic, &dr, 1, nullptr), 0);
    EXPECT_EQ(big.plane(0)[6 * 32 + 10], nv12.plane(0)[2 * 16 + 4]);
    EXPECT_EQ(big.plane(0)[11 * 32 + 17], nv12.plane(0)[7 * 16 + 11]);
    EXPECT_EQ(big.plane(1)[3 * 32 + 10], nv12.plane(1)[1 * 16 + 4]);
    EXPECT_EQ(big.plane(0)[6 * 32 + 9], 0);
    // An odd number of rows still takes the chroma row of its last luma row.
    OwnedPic oddRows(16, 8, 12, 0);
    const zvivs_rect_tag five{{0, 0}, {15, 4}};
    ASSERT_EQ(ZVIVS_ImageCopyExt_c(&nv12.pic, &five, &oddRows.pic, &five, 1, nullptr), 0);
    EXPECT_EQ(std::memcmp(oddRows.plane(1), nv12.plane(1), 3 * 16), 0);
    EXPECT_TRUE(rowsAre(oddRows.plane(1), 16, 16, 3, 4, 0));
    // A YUV picture copied into a grey one gives its luma.
    OwnedPic gray(16, 8, 3);
    ASSERT_EQ(ZVIVS_ImageCopy_c(&nv12.pic, &gray.pic, 1, nullptr), 0);
    EXPECT_EQ(std::memcmp(gray.plane(0), nv12.plane(0), 128), 0);
    zvivs_pic_t odd = gray.pic;
    odd.image_info.color_space = 24;
    EXPECT_EQ(ZVIVS_ImageCopy_c(&odd, &gray.pic, 1, nullptr), -1);
    EXPECT_TRUE(log.has("Not support color space:24"));
    // The unchecked copy refuses a picture that lacks a plane of its layout.
    zvivs_pic_t noChroma = nv12.pic;
    noChroma.buffer_addr1.addr2 = nullptr;
    OwnedPic nv12Out(16, 8, 12, 0);
    EXPECT_EQ(ZVIVS_ImageCopy_c(&noChroma, &nv12Out.pic, 1, nullptr), -1);
    EXPECT_EQ(ZVIVS_ImageCopy_c(&nv12Out.pic, &noChroma, 1, nullptr), -1);
    // A batch copy stops at the pair that fails and names it; the pairs before it are copied.
    OwnedPic first(16, 8, 3, 0), second(16, 8, 3, 0);
    kvimgtest::fillRandom(first.mem, 21);
    zvivs_pic_t srcs[2] = {first.pic, odd}, dsts[2] = {gray.pic, second.pic};
    std::memset(gray.plane(0), 0, 128);
    log.clear();
    EXPECT_EQ(ZVIVS_ImageCopyExt_c(srcs, nullptr, dsts, nullptr, 2, nullptr), -1);
    EXPECT_TRUE(log.has("copy i:1 failed. ret:-1"));
    EXPECT_EQ(std::memcmp(gray.plane(0), first.plane(0), 128), 0);
}

// A copy between rectangles moves every plane's bytes of the region, in every layout.
TEST(ImageCopy, rectangleOfEveryLayout) {
    struct Layout {
        uint32_t cs;
        int bytes[3];  // bytes per pixel address in each plane, 0 for no plane
    } layouts[] = {{0, {1, 1, 1}},  {1, {1, 1, 1}},  {3, {1, 0, 0}},  {7, {1, 1, 1}},
                   {8, {3, 0, 0}},  {12, {1, 2, 0}}, {14, {4, 0, 0}}, {15, {1, 2, 0}},
                   {16, {1, 1, 1}}, {17, {3, 0, 0}}, {18, {1, 1, 1}}, {20, {2, 0, 0}},
                   {21, {4, 0, 0}}, {22, {4, 0, 0}}, {23, {4, 0, 0}}};
    const zvivs_rect_tag sr{{4, 2}, {11, 7}}, dr{{10, 6}, {17, 11}};
    for (const Layout& l : layouts) {
        OwnedPic src(32, 16, l.cs), dst(32, 16, l.cs, 0);
        kvimgtest::fillRandom(src.mem, l.cs + 11);
        ASSERT_EQ(ZVIVS_ImageCopyExt_c(&src.pic, &sr, &dst.pic, &dr, 1, nullptr), 0) << l.cs;
        int wrong = 0;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                void *a[3], *b[3];
                ASSERT_EQ(Image_GetPlaneAddr(&src.pic, 4 + x, 2 + y, a), 0);
                ASSERT_EQ(Image_GetPlaneAddr(&dst.pic, 10 + x, 6 + y, b), 0);
                for (int k = 0; k < 3; ++k)
                    if (l.bytes[k] && std::memcmp(a[k], b[k], static_cast<size_t>(l.bytes[k])))
                        ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "colour space " << l.cs;
        EXPECT_EQ(dst.plane(0)[0], 0) << "outside the rectangle nothing is written, " << l.cs;
    }
}

// The operator framework's two 16-bit formats: one plane (25) and two planes (26), each row two
// bytes a pixel, both planes stepping by the first plane's stride.
TEST(ImageCopy, sixteenBitFormatsCopyEveryPlane) {
    const int w = 4, h = 3, ss = 10, ds = 12;
    for (uint32_t cs : {25u, 26u}) {
        SCOPED_TRACE(cs);
        std::vector<uint8_t> sp0(ss * h), sp1(ss * h), dp0(ds * h, 0xEE), dp1(ds * h, 0xEE);
        kvimgtest::fillRandom(sp0, 5);
        kvimgtest::fillRandom(sp1, 6);
        zvivs_pic_t s{}, d{};
        s.image_info.width = d.image_info.width = w;
        s.image_info.height = d.image_info.height = h;
        s.image_info.color_space = d.image_info.color_space = cs;
        s.image_info.stride = ss;
        d.image_info.stride = ds;
        s.buffer_addr1.addr1 = sp0.data();
        d.buffer_addr1.addr1 = dp0.data();
        if (cs == 26) {
            s.buffer_addr1.addr2 = sp1.data();
            d.buffer_addr1.addr2 = dp1.data();
        }
        ASSERT_EQ(ZVIVS_ImageCopy_c(&s, &d, 1, nullptr), 0);
        for (int y = 0; y < h; ++y) {
            EXPECT_EQ(std::memcmp(&dp0[y * ds], &sp0[y * ss], 2 * w), 0) << "plane 0 row " << y;
            EXPECT_EQ(dp0[y * ds + 2 * w], 0xEE) << "past the row";
            if (cs == 26) {
                EXPECT_EQ(std::memcmp(&dp1[y * ds], &sp1[y * ss], 2 * w), 0) << "plane 1 row " << y;
            }
        }
    }
}

TEST(ImageResizeAndConvert, bothOrdersAndFourByteTemporaries) {
    OwnedPic nv12(256, 128, 12);
    kvimgtest::fillScene(nv12.plane(0), 256, 128, 256, 1);
    std::memset(nv12.plane(1), 128, 256 * 64);
    for (int order : {0, 1})
        for (uint32_t dcs : {8u, 21u, 16u}) {
            SCOPED_TRACE(std::to_string(order) + " to " + std::to_string(dcs));
            OwnedPic out(100, 50, dcs, 0);
            zvivs_csc_param_t p{};
            p.size = sizeof p;
            p.is_cvt_first = order;
            ASSERT_EQ(ZVIVS_ImageResizeAndConvertExt(&nv12.pic, nullptr, &out.pic, nullptr, 1, p,
                                                     nullptr),
                      0);
            // Grey chroma: the RGB channels follow the resized luma, within the rounding of the
            // two orders.
            OwnedPic y(100, 50, 3);
            zvivs_pic_t luma = nv12.pic;
            luma.image_info.color_space = 3;
            ASSERT_EQ(ZVIVS_ImageResize(&luma, &y.pic, 1, nullptr), 0);
            for (int k = 0; k < 100 * 50; k += 37) {
                const int Y = y.plane(0)[k];
                const int ref =
                    std::min(255, std::max(0, static_cast<int>(std::lround(1.164 * (Y - 16)))));
                const int got =
                    dcs == 16 ? out.plane(1)[k] : out.plane(0)[k * (dcs == 8 ? 3 : 4) + 1];
                EXPECT_LE(std::abs(got - ref), 3) << k;
            }
        }
    LogCapture log;
    OwnedPic out(100, 50, 8);
    const zvivs_rect_tag bad{{0, 0}, {300, 10}};
    EXPECT_EQ(ZVIVS_ImageResizeAndConvertExt(&nv12.pic, &bad, &out.pic, nullptr, 1,
                                             zvivs_csc_param_t{}, nullptr),
              -5);
    EXPECT_EQ(ZVIVS_ImageResizeAndConvertExt(&nv12.pic, nullptr, &out.pic, nullptr, 0,
                                             zvivs_csc_param_t{}, nullptr),
              -2);
}

namespace {

// The log line that holds `text`, empty when none does.
std::string lineWith(const LogCapture& log, const std::string& text) {
    const std::string& all = log.text();
    const size_t at = all.find(text);
    if (at == std::string::npos) return {};
    const size_t from = all.rfind('\n', at);
    const size_t to = all.find('\n', at);
    return all.substr(from == std::string::npos ? 0 : from + 1,
                      to == std::string::npos ? std::string::npos : to - from);
}

}  // namespace

TEST(ImageResizeAndConvert, everyIndexRunsAndTheLastGivesTheResult) {
    // nv12 has no converter into i422: that index fails, the others are still converted.
    OwnedPic src(32, 16, 12, 128);
    struct Case {
        uint32_t first, second;
        int expect;
    } cases[] = {{1, 8, 0}, {8, 1, -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        OwnedPic a(32, 16, c.first, 7), b(32, 16, c.second, 7);
        zvivs_pic_t srcs[2] = {src.pic, src.pic};
        zvivs_pic_t dsts[2] = {a.pic, b.pic};
        LogCapture log;
        EXPECT_EQ(ZVIVS_ImageResizeAndConvertExt(srcs, nullptr, dsts, nullptr, 2,
                                                 zvivs_csc_param_t{}, nullptr),
                  c.expect);
        EXPECT_TRUE(log.has("Not support color 12 -> 1."));
        const OwnedPic& rgb = c.first == 8 ? a : b;
        EXPECT_EQ(rgb.plane(0)[0], 130) << "grey 128 in limited range";
        EXPECT_NE(lineWith(log, "ERROR: ImageConvertExt_c").find("alg_basefunc"),
                  std::string::npos);
    }
}

// Converting first, an odd source region gives an odd temporary 4:2:0 picture, which has no
// room for the chroma of its lone last column and row: that picture fails with the
// conversion's code and its destination is not written from a temporary never filled.
TEST(ImageResizeAndConvert, oddSourceRegionConvertingFirst) {
    OwnedPic src(16, 16, 8);
    kvimgtest::fillRandom(src.mem, 77);
    struct Case {
        zvivs_rect_tag region;
        uint32_t dcs;
        int expect;
    } cases[] = {
        {{{0, 0}, {8, 6}}, 12, -4},
        {{{3, 2}, {7, 4}}, 0, -4},
        {{{1, 1}, {7, 5}}, 15, -4},
        {{{0, 0}, {7, 5}}, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.region.lr.x - c.region.ul.x + 1) + "x" +
                     std::to_string(c.region.lr.y - c.region.ul.y + 1) + " -> " +
                     std::to_string(c.dcs));
        kvimgtest::GuardedPic dst(16, 16, c.dcs);
        zvivs_csc_param_t p{};
        p.size = sizeof p;
        p.is_cvt_first = 1;
        LogCapture log;
        EXPECT_EQ(
            ZVIVS_ImageResizeAndConvertExt(&src.pic, &c.region, &dst.pic, nullptr, 1, p, nullptr),
            c.expect);
        EXPECT_TRUE(dst.guardIntact());
        if (c.expect != 0) {
            EXPECT_TRUE(dst.untouched());
            EXPECT_TRUE(log.has("ERROR: ImageConvertExt_c")) << log.text();
        } else {
            EXPECT_FALSE(dst.untouched());
            EXPECT_FALSE(log.has("ERROR: ")) << log.text();
        }
    }
}

TEST(ImageEntries, externalEntriesLogUnderTheOperatorModule) {
    // The checks of the batch entry that callers outside the library reach are written under
    // "AlgBaseFunc", those of the routines below them under "alg_basefunc".
    OwnedPic s(16, 16, 3), d(8, 8, 3);
    const zvivs_rect_tag outside{{0, 0}, {16, 3}};
    LogCapture log;
    EXPECT_EQ(ZVIVS_ImageResizeAndConvertExt(&s.pic, &outside, &d.pic, nullptr, 1,
                                             zvivs_csc_param_t{}, nullptr),
              -5);
    EXPECT_NE(lineWith(log, "src rect[0,0][16,3]").find("AlgBaseFunc"), std::string::npos);
    log.clear();
    EXPECT_EQ(ZVIVS_ImageResizeAndConvertExt(nullptr, nullptr, &d.pic, nullptr, 1,
                                             zvivs_csc_param_t{}, nullptr),
              -2);
    EXPECT_NE(lineWith(log, "Null error").find("AlgBaseFunc"), std::string::npos);
    log.clear();
    const zvivs_csc_param_t param{};
    EXPECT_EQ(
        ZVIVS_ImageResizeAndConvertExt_c(&s.pic, &outside, &d.pic, nullptr, 1, &param, nullptr),
        -5);
    EXPECT_NE(lineWith(log, "src rect[0,0][16,3]").find("alg_basefunc"), std::string::npos);
    log.clear();
    zvivs_pic_t odd = s.pic;
    odd.image_info.color_space = 24;
    EXPECT_EQ(ZVIVS_ImageCopyExt_c(&odd, nullptr, &d.pic, nullptr, 1, nullptr), -1);
    EXPECT_NE(lineWith(log, "copy i:0 failed. ret:-1").find("alg_basefunc"), std::string::npos);
    log.clear();
    EXPECT_EQ(ZVIVS_ImageResize(&s.pic, nullptr, 1, nullptr), -2);
    EXPECT_NE(lineWith(log, "Null error").find("alg_basefunc"), std::string::npos);
    EXPECT_NE(lineWith(log, "param invalid").find("AlgBaseFunc"), std::string::npos);
}
