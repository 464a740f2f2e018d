// The NEON side on the SIMDe build: the fixed-point formulas of the vector kernels at their edge
// values and across every block and remainder width, the converters' table and CSC modes, the
// 4-bit bilinear resize and the 8-bit arithmetic kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "plugins/common/imgproc/arithmetic_u8_neon.h"
#include "plugins/common/imgproc/src/arm/NeonKernels.h"
#include "plugins/common/imgproc/test/ImgTestUtil.h"
#include "plugins/common/imgproc/zvivs_imgpreproc_arm.h"

using kvimgtest::OwnedPic;

namespace {

int clamp255(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// The YUV-to-RGB formulas with six fraction bits.
void yuvRef(int Y, int U, int V, bool full, int* rgb) {
    const int u = U - 128, v = V - 128;
    int ys, r, g, b;
    if (full) {
        ys = 64 * Y;
        r = ys + 90 * v;
        g = ys - (22 * u + 46 * v);
        b = ys + 113 * u;
    } else {
        const int yp = Y - 16;
        ys = 74 * yp + (yp >> 1);
        r = ys + 102 * v;
        g = ys - (25 * u + 52 * v);
        b = ys + 129 * u;
    }
    rgb[0] = clamp255(r >> 6);
    rgb[1] = clamp255(g >> 6);
    rgb[2] = clamp255(b >> 6);
}

// The RGB-to-YUV formulas with seven fraction bits.
void rgbRef(int R, int G, int B, bool full, int* yuv) {
    if (full) {
        yuv[0] = clamp255((38 * R + 75 * G + 15 * B) >> 7);
        yuv[1] = clamp255((64 * B - 22 * R - 42 * G + 16384) >> 7);
        yuv[2] = clamp255((64 * R - 54 * G - 10 * B + 16384) >> 7);
    } else {
        yuv[0] = clamp255((33 * R + 64 * G + 12 * B + (G >> 1) + (B >> 1) + 2048) >> 7);
        yuv[1] = clamp255((56 * B - 19 * R - 37 * G + 16384) >> 7);
        yuv[2] = clamp255((56 * R - 47 * G - 9 * B + 16384) >> 7);
    }
}

int maxDiff(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat d;
    cv::absdiff(a, b, d);
    double mx = 0;
    cv::minMaxLoc(d.reshape(1), nullptr, &mx);
    return static_cast<int>(mx);
}

}  // namespace

TEST(Neon_YuvToRgb, edgeValues) {
    struct Case {
        int Y, U, V;
        bool full;
        int r, g, b;
    } cases[] = {{16, 128, 128, false, 0, 0, 0}, {235, 128, 128, false, 254, 254, 254},
                 {0, 128, 128, false, 0, 0, 0},  {255, 128, 128, true, 255, 255, 255},
                 {0, 128, 128, true, 0, 0, 0},   {235, 255, 128, false, 254, 205, 255}};
    for (const Case& c : cases) {
        std::vector<uint8_t> y(32 * 2, static_cast<uint8_t>(c.Y)), uv(32, 0), out(32 * 2 * 3);
        for (int i = 0; i < 16; ++i) {
            uv[2 * i + 1] = static_cast<uint8_t>(c.U);  // nv21: V first
            uv[2 * i] = static_cast<uint8_t>(c.V);
        }
        (c.full ? _asm_cvt_cs_nv21_to_rgb_jpeg_arm : _asm_cvt_cs_nv21_to_rgb_arm)(
            y.data(), uv.data(), 32, 32, 32, 2, out.data(), 96);
        EXPECT_EQ(out[0], c.r) << c.Y << " " << c.U;
        EXPECT_EQ(out[2], c.b) << c.Y << " " << c.U;
        EXPECT_EQ(out[1], c.g) << c.Y << " " << c.U;
    }
}

// A sum just past 255 x 64 (Y 235 and U 129 give B = 16444, 256 after the shift) is clamped to
// 255 in the blocks of 16 and 8 pixels and in a last group of 2, 4 or 6 pixels alike.
TEST(Neon_YuvToRgb, aSumJustPastTheTopIsClampedInEveryPartOfARow) {
    for (const int width : {18, 20, 22, 24, 30}) {
        std::vector<uint8_t> y(static_cast<size_t>(width) * 2, 235), uv(width, 128),
            out(static_cast<size_t>(width) * 2 * 3, 0);
        for (int i = 0; i < width / 2; ++i) uv[2 * i] = 129;  // nv12: U first
        _asm_cvt_cs_nv12_to_rgb_arm(y.data(), uv.data(), width, width, width, 2, out.data(),
                                    width * 3);
        int rgb[3];
        yuvRef(235, 129, 128, false, rgb);
        ASSERT_EQ(rgb[2], 255);
        for (int p = 0; p < width * 2; ++p) {
            EXPECT_EQ(out[3 * p], rgb[0]) << width << " " << p;
            EXPECT_EQ(out[3 * p + 1], rgb[1]) << width << " " << p;
            EXPECT_EQ(out[3 * p + 2], 255) << width << " " << p;
        }
    }
}

TEST(Neon_YuvToRgb, everyKernelAndWidthFollowsTheFormula) {
    enum Out { RGB, BGR, ARGB, PLANAR };
    struct K {
        const char* name;
        int in;  // 0 nv12, 1 nv21, 2 i420
        Out out;
        bool full;
    } kernels[] = {{"nv12 rgb", 0, RGB, false},     {"nv12 bgr", 0, BGR, false},
                   {"nv21 rgb", 1, RGB, false},     {"nv21 bgr", 1, BGR, false},
                   {"nv21 argb", 1, ARGB, false},   {"nv21 rgb jpeg", 1, RGB, true},
                   {"nv21 bgr jpeg", 1, BGR, true}, {"nv21 argb jpeg", 1, ARGB, true},
                   {"nv12 rgbp", 0, PLANAR, false}, {"nv21 rgbp", 1, PLANAR, false},
                   {"i420 rgb", 2, RGB, false},     {"i420 bgr", 2, BGR, false}};
    for (const K& k : kernels)
        for (int w : {2, 8, 16, 18, 22, 24, 31, 40}) {
            const int h = 5;  // an odd last row, like an odd last column, is left as it is
            SCOPED_TRACE(std::string(k.name) + " width " + std::to_string(w));
            const int cw = (w + 1) / 2, ch = (h + 1) / 2;
            std::vector<uint8_t> y(w * h), uv(cw * 2 * ch), u(cw * ch), v(cw * ch);
            kvimgtest::fillRandom(y, w);
            kvimgtest::fillRandom(uv, w + 1);
            kvimgtest::fillRandom(u, w + 2);
            kvimgtest::fillRandom(v, w + 3);
            const int bpp = k.out == ARGB ? 4 : 3;
            std::vector<uint8_t> out(w * h * bpp + 8, 0xEE), p1(w * h + 8, 0xEE),
                p2(w * h + 8, 0xEE);
            switch (k.in * 10 + k.out) {
                case 0:
                    _asm_cvt_cs_nv12_to_rgb_arm(y.data(), uv.data(), w, cw * 2, w, h, out.data(),
                                                w * 3);
                    break;
                case 1:
                    _asm_cvt_cs_nv12_to_bgr_arm(y.data(), uv.data(), w, cw * 2, w, h, out.data(),
                                                w * 3);
                    break;
                case 3:
                    _asm_cvt_cs_nv12_to_rgbp_arm(y.data(), uv.data(), w, cw * 2, w, h, out.data(),
                                                 p1.data(), p2.data(), w);
                    break;
                case 10:
                    (k.full ? _asm_cvt_cs_nv21_to_rgb_jpeg_arm : _asm_cvt_cs_nv21_to_rgb_arm)(
                        y.data(), uv.data(), w, cw * 2, w, h, out.data(), w * 3);
                    break;
                case 11:
                    (k.full ? _asm_cvt_cs_nv21_to_bgr_jpeg_arm : _asm_cvt_cs_nv21_to_bgr_arm)(
                        y.data(), uv.data(), w, cw * 2, w, h, out.data(), w * 3);
                    break;
                case 12:
                    (k.full ? _asm_cvt_cs_nv21_to_argb_jpeg_arm : _asm_cvt_cs_nv21_to_argb_arm)(
                        y.data(), uv.data(), w, cw * 2, w, h, out.data(), w * 4);
                    break;
                case 13:
                    _asm_cvt_cs_nv21_to_rgbp_arm(y.data(), uv.data(), w, cw * 2, w, h, out.data(),
                                                 p1.data(), p2.data(), w);
                    break;
                case 20:
                    _asm_cvt_cs_i420_to_rgb_arm(y.data(), u.data(), v.data(), w, cw, w, h,
                                                out.data(), w * 3);
                    break;
                case 21:
                    _asm_cvt_cs_i420_to_bgr_arm(y.data(), u.data(), v.data(), w, cw, w, h,
                                                out.data(), w * 3);
                    break;
                default:
                    FAIL();
            }
            for (int yy = 0; yy < h; ++yy)
                for (int x = 0; x < w; ++x) {
                    const int i = yy * w + x;
                    if (yy == h - 1 || (x == w - 1 && (w & 1))) {
                        ASSERT_EQ(out[k.out == ARGB ? 4 * i : (k.out == PLANAR ? i : 3 * i)], 0xEE)
                            << x << "," << yy;
                        continue;
                    }
                    const int j = (yy / 2) * cw + x / 2;
                    int U, V;
                    if (k.in == 2) {
                        U = u[j];
                        V = v[j];
                    } else {
                        U = uv[2 * j + (k.in == 0 ? 0 : 1)];
                        V = uv[2 * j + (k.in == 0 ? 1 : 0)];
                    }
                    int rgb[3];
                    yuvRef(y[yy * w + x], U, V, k.full, rgb);
                    int got[3];
                    if (k.out == PLANAR) {
                        got[0] = out[i];
                        got[1] = p1[i];
                        got[2] = p2[i];
                    } else if (k.out == ARGB) {
                        ASSERT_EQ(out[4 * i], 0);
                        got[0] = out[4 * i + 1];
                        got[1] = out[4 * i + 2];
                        got[2] = out[4 * i + 3];
                    } else {
                        got[0] = out[3 * i + (k.out == RGB ? 0 : 2)];
                        got[1] = out[3 * i + 1];
                        got[2] = out[3 * i + (k.out == RGB ? 2 : 0)];
                    }
                    ASSERT_EQ(got[0], rgb[0]) << x << "," << yy;
                    ASSERT_EQ(got[1], rgb[1]) << x << "," << yy;
                    ASSERT_EQ(got[2], rgb[2]) << x << "," << yy;
                }
            EXPECT_EQ(out[w * h * bpp], 0xEE) << "nothing past the picture";
        }
}

TEST(Neon_I420ToPlanar, factorSeventyFourAndEdges) {
    struct Case {
        int Y, out;
    } cases[] = {{16, 0}, {235, 253}, {128, 129}};
    for (const Case& c : cases) {
        OwnedPic src(16, 2, 0, static_cast<uint8_t>(c.Y)), dst(16, 2, 16);
        std::memset(src.plane(1), 128, 8);
        std::memset(src.plane(2), 128, 8);
        zvivs_csc_param_t p{};
        ASSERT_EQ(ZVIVS_ImageConvertExt_arm(&src.pic, nullptr, &dst.pic, nullptr, 1, &p, nullptr),
                  0);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(dst.plane(k)[5], c.out) << c.Y << " plane " << k;
    }
    // Random content against the formula: Rc = 102 V - 14248, Gc = 25 U + 52 V - 8664,
    // Bc = 129 U - 17704 with the luma 74 Y. Whole 2 x 2 blocks only: the odd last column and
    // row keep what they held.
    const int w = 37, h = 7;
    std::vector<uint8_t> y(w * h), u(19 * 4), v(19 * 4), p0(w * h, 77), p1(w * h, 77),
        p2(w * h, 77);
    kvimgtest::fillRandom(y, 1);
    kvimgtest::fillRandom(u, 2);
    kvimgtest::fillRandom(v, 3);
    cvt_cs_i420_to_planar_arm(y.data(), u.data(), v.data(), w, 19, w, h, p2.data(), p1.data(),
                              p0.data(), w);
    for (int yy = 0; yy < h; ++yy)
        for (int x = 0; x < w; ++x) {
            if (yy == h - 1 || x == w - 1) {
                const int i = yy * w + x;
                ASSERT_EQ(p0[i], 77) << x << "," << yy;
                ASSERT_EQ(p1[i], 77) << x << "," << yy;
                ASSERT_EQ(p2[i], 77) << x << "," << yy;
                continue;
            }
            const int j = (yy / 2) * 19 + x / 2, ys = 74 * y[yy * w + x];
            const int rc = 102 * v[j] - 14248, gc = 25 * u[j] + 52 * v[j] - 8664,
                      bc = 129 * u[j] - 17704;
            const int i = yy * w + x;
            ASSERT_EQ(p2[i], clamp255((ys + rc) >> 6)) << "reversed pointers: the first gets R";
            ASSERT_EQ(p1[i], clamp255((ys - gc) >> 6));
            ASSERT_EQ(p0[i], clamp255((ys + bc) >> 6));
        }
    // A single row is not converted at all.
    std::fill(p0.begin(), p0.end(), 77);
    cvt_cs_i420_to_planar_arm(y.data(), u.data(), v.data(), w, 19, w, 1, p0.data(), p1.data(),
                              p2.data(), w);
    EXPECT_EQ(p0[0], 77);
}

TEST(Neon_RgbToYuv, edgeValuesAndSampling) {
    struct Case {
        int r, g, b;
        bool full;
        int Y, U, V;
    } cases[] = {{255, 255, 255, false, 235, 128, 128}, {0, 0, 0, false, 16, 128, 128},
                 {255, 0, 0, false, 81, 90, 239},       {255, 255, 255, true, 255, 128, 128},
                 {0, 0, 0, true, 0, 128, 128},          {255, 0, 0, true, 75, 84, 255}};
    for (const Case& c : cases) {
        int yuv[3];
        rgbRef(c.r, c.g, c.b, c.full, yuv);
        EXPECT_EQ(yuv[0], c.Y);
        EXPECT_EQ(yuv[1], c.U);
        EXPECT_EQ(yuv[2], c.V);
    }
    // Every kernel across widths and heights: luma per pixel, chroma from the lower right pixel
    // of each block (the lone last column or row giving its own).
    struct K {
        int (*fn)(const uint8_t*, int32_t, int32_t, int32_t, uint8_t*, uint8_t*, int32_t, int32_t);
        bool bgr, nv21, full;
    } kernels[] = {{_asm_cvt_cs_rgb_to_nv12_arm, false, false, false},
                   {_asm_cvt_cs_bgr_to_nv12_arm, true, false, false},
                   {_asm_cvt_cs_rgb_to_nv21_arm, false, true, false},
                   {_asm_cvt_cs_bgr_to_nv21_arm, true, true, false},
                   {_asm_cvt_cs_rgb_to_nv21_jpeg_arm, false, true, true},
                   {_asm_cvt_cs_bgr_to_nv21_jpeg_arm, true, true, true}};
    // Rows are read and written through their strides: with padding after every row, the
    // padding keeps its bytes.
    auto check = [](const K& k, const std::vector<uint8_t>& tight, int w, int h, int pad = 0) {
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        const int sS = w * 3 + pad, yS = w + pad, uvS = cw * 2 + pad;
        std::vector<uint8_t> src(static_cast<size_t>(sS) * h, 0x55);
        for (int yy = 0; yy < h; ++yy)
            std::copy(tight.begin() + yy * w * 3, tight.begin() + (yy + 1) * w * 3,
                      src.begin() + yy * sS);
        std::vector<uint8_t> Y(yS * h + 4, 0xEE), UV(uvS * ch + 4, 0xEE);
        ASSERT_EQ(0, k.fn(src.data(), sS, w, h, Y.data(), UV.data(), yS, uvS));
        auto px = [&](int x, int yy, int* rgb) {
            const uint8_t* p = &src[yy * sS + x * 3];
            rgb[0] = p[k.bgr ? 2 : 0];
            rgb[1] = p[1];
            rgb[2] = p[k.bgr ? 0 : 2];
        };
        for (int yy = 0; yy < h; ++yy) {
            for (int x = 0; x < w; ++x) {
                int rgb[3], yuv[3];
                px(x, yy, rgb);
                rgbRef(rgb[0], rgb[1], rgb[2], k.full, yuv);
                ASSERT_EQ(Y[yy * yS + x], yuv[0]) << x << "," << yy;
            }
            for (int x = w; x < yS; ++x) ASSERT_EQ(Y[yy * yS + x], 0xEE) << "luma padding " << yy;
        }
        for (int j = 0; j < ch; ++j) {
            for (int i = 0; i < cw; ++i) {
                int rgb[3], yuv[3];
                px(std::min(2 * i + 1, w - 1), std::min(2 * j + 1, h - 1), rgb);
                rgbRef(rgb[0], rgb[1], rgb[2], k.full, yuv);
                const uint8_t* pair = &UV[j * uvS + 2 * i];
                ASSERT_EQ(pair[k.nv21 ? 1 : 0], yuv[1]) << i << "," << j;
                ASSERT_EQ(pair[k.nv21 ? 0 : 1], yuv[2]) << i << "," << j;
            }
            for (int x = 2 * cw; x < uvS; ++x)
                ASSERT_EQ(UV[j * uvS + x], 0xEE) << "chroma padding " << j;
        }
        EXPECT_EQ(Y[yS * h], 0xEE);
        EXPECT_EQ(UV[uvS * ch], 0xEE);
    };
    for (const K& k : kernels)
        for (int w : {1, 7, 8, 9, 15, 16, 23})
            for (int h : {1, 2, 3, 4})
                for (int pad : {0, 5}) {
                    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " padding " +
                                 std::to_string(pad));
                    std::vector<uint8_t> src(w * h * 3);
                    kvimgtest::fillRandom(src, w * 10 + h);
                    check(k, src, w, h, pad);
                }
    // One colour a picture whose sum of one formula lies one below a multiple of 128, so that an
    // offset or a factor off by one changes the result: in the vector block and in the pixel after
    // it (9 x 2). The full-range chroma sums are even and cannot lie there.
    auto sumOf = [](int f, int r, int g, int b) {
        switch (f) {
            case 0:
                return 33 * r + 64 * g + 12 * b + (g >> 1) + (b >> 1) + 2048;
            case 1:
                return 56 * b - 19 * r - 37 * g + 16384;
            case 2:
                return 56 * r - 47 * g - 9 * b + 16384;
            default:
                return 38 * r + 75 * g + 15 * b;
        }
    };
    for (int f = 0; f < 4; ++f) {
        int rgb[3] = {-1, 0, 0};
        for (int r = 0; r < 256 && rgb[0] < 0; r += 3)
            for (int g = 0; g < 256 && rgb[0] < 0; g += 7)
                for (int b = 0; b < 256 && rgb[0] < 0; b += 11)
                    if ((sumOf(f, r, g, b) & 127) == 127) rgb[0] = r, rgb[1] = g, rgb[2] = b;
        ASSERT_GE(rgb[0], 0) << f;
        for (const K& k : kernels) {
            if (k.full != (f == 3)) continue;
            SCOPED_TRACE("formula " + std::to_string(f));
            std::vector<uint8_t> src(9 * 2 * 3);
            for (size_t i = 0; i < src.size(); i += 3) {
                src[i] = static_cast<uint8_t>(rgb[k.bgr ? 2 : 0]);
                src[i + 1] = static_cast<uint8_t>(rgb[1]);
                src[i + 2] = static_cast<uint8_t>(rgb[k.bgr ? 0 : 2]);
            }
            check(k, src, 9, 2);
        }
    }
}

// Rows through their strides: with padding after every row (pad 5), the padding keeps its bytes.
TEST(Neon_ChannelOrder, reorderAndSplit) {
    for (int pad : {0, 5})
        for (int w : {1, 7, 8, 16, 23, 40}) {
            SCOPED_TRACE(std::to_string(w) + " padding " + std::to_string(pad));
            const int h = 2, sA = w * 4 + pad, s3 = w * 3 + pad, sP = w + pad;
            std::vector<uint8_t> argb(sA * h), rgb(s3 * h + 3, 0xEE), bgr(s3 * h + 3, 0xEE);
            kvimgtest::fillRandom(argb, w);
            ASSERT_EQ(0, _asm_cvt_cs_argb_to_rgb_arm(argb.data(), sA, w, h, rgb.data(), s3));
            ASSERT_EQ(0, _asm_cvt_cs_argb_to_bgr_arm(argb.data(), sA, w, h, bgr.data(), s3));
            for (int yy = 0; yy < h; ++yy) {
                for (int x = 0; x < w; ++x) {
                    const uint8_t* a = &argb[yy * sA + 4 * x];
                    const int i = yy * s3 + 3 * x;
                    ASSERT_EQ(rgb[i], a[1]);
                    ASSERT_EQ(rgb[i + 1], a[2]);
                    ASSERT_EQ(rgb[i + 2], a[3]);
                    ASSERT_EQ(bgr[i], a[3]);
                    ASSERT_EQ(bgr[i + 1], a[2]);
                    ASSERT_EQ(bgr[i + 2], a[1]);
                }
                for (int x = 3 * w; x < s3; ++x) ASSERT_EQ(rgb[yy * s3 + x], 0xEE) << yy;
            }
            EXPECT_EQ(rgb[s3 * h], 0xEE);
            std::vector<uint8_t> back(s3 * h, 0xEE), p0(sP * h, 0xEE), p1(sP * h, 0xEE),
                p2(sP * h, 0xEE);
            ASSERT_EQ(0, _asm_cvt_cs_rgb_to_bgr_arm(rgb.data(), s3, w, h, back.data(), s3));
            _asm_cvt_cs_rgb_to_rgbp_arm(rgb.data(), s3, w, h, p0.data(), p1.data(), p2.data(), sP);
            for (int yy = 0; yy < h; ++yy) {
                for (int x = 0; x < w; ++x) {
                    const int i = yy * s3 + 3 * x, j = yy * sP + x;
                    ASSERT_EQ(back[i], bgr[i]);
                    ASSERT_EQ(back[i + 1], bgr[i + 1]);
                    ASSERT_EQ(back[i + 2], bgr[i + 2]);
                    ASSERT_EQ(p0[j], rgb[i]);
                    ASSERT_EQ(p1[j], rgb[i + 1]);
                    ASSERT_EQ(p2[j], rgb[i + 2]);
                }
                for (int x = 3 * w; x < s3; ++x) ASSERT_EQ(back[yy * s3 + x], 0xEE) << yy;
                for (int x = w; x < sP; ++x) {
                    ASSERT_EQ(p0[yy * sP + x], 0xEE) << yy;
                    ASSERT_EQ(p1[yy * sP + x], 0xEE) << yy;
                    ASSERT_EQ(p2[yy * sP + x], 0xEE) << yy;
                }
            }
        }
}

TEST(Neon_Convert, tableAndModes) {
    LogCapture log;
    OwnedPic nv21(32, 4, 15), a(32, 4, 8, 0), b(32, 4, 8, 0);
    kvimgtest::fillRandom(nv21.mem, 9);
    zvivs_csc_param_t p{};
    // nv21 reads the mode: 2 is the full range; nv12 does not.
    p.csc_mode = 2;
    ASSERT_EQ(ZVIVS_ImageConvertExt_arm(&nv21.pic, nullptr, &a.pic, nullptr, 1, &p, nullptr), 0);
    p.csc_mode = 0;
    ASSERT_EQ(ZVIVS_ImageConvertExt_arm(&nv21.pic, nullptr, &b.pic, nullptr, 1, &p, nullptr), 0);
    EXPECT_NE(std::memcmp(a.plane(0), b.plane(0), 32 * 4 * 3), 0);
    // Mode 1 is the limited range too, in both directions.
    {
        OwnedPic m1(32, 4, 8, 0x5A), y0(32, 4, 15, 0), y1(32, 4, 15, 0x5A);
        p.csc_mode = 1;
        ASSERT_EQ(ZVIVS_ImageConvertExt_arm(&nv21.pic, nullptr, &m1.pic, nullptr, 1, &p, nullptr),
                  0);
        EXPECT_EQ(std::memcmp(m1.plane(0), b.plane(0), 32 * 4 * 3), 0);
        ASSERT_EQ(ZVIVS_ImageConvertExt_arm(&b.pic, nullptr, &y1.pic, nullptr, 1, &p, nullptr), 0);
        p.csc_mode = 0;
        ASSERT_EQ(ZVIVS_ImageConvertExt_arm(&b.pic, nullptr, &y0.pic, nullptr, 1, &p, nullptr), 0);
        EXPECT_EQ(std::memcmp(y1.mem.data(), y0.mem.data(), 32 * 4 * 3 / 2), 0);
    }
    zvivs_pic_t nv12 = nv21.pic;
    nv12.image_info.color_space = 12;
    p.csc_mode = 2;
    ASSERT_EQ(ZVIVS_ImageConvertExt_arm(&nv12, nullptr, &a.pic, nullptr, 1, &p, nullptr), 0);
    p.csc_mode = 0;
    ASSERT_EQ(ZVIVS_ImageConvertExt_arm(&nv12, nullptr, &b.pic, nullptr, 1, &p, nullptr), 0);
    EXPECT_EQ(std::memcmp(a.plane(0), b.plane(0), 32 * 4 * 3), 0);
    // Mode 3: nv21 -> rgb24 logs and writes nothing, rgb24 -> nv21 writes nothing silently.
    OwnedPic untouched(32, 4, 8, 0x5A), yuv(32, 4, 15, 0x5A);
    p.csc_mode = 3;
    log.clear();
    EXPECT_EQ(
        ZVIVS_ImageConvertExt_arm(&nv21.pic, nullptr, &untouched.pic, nullptr, 1, &p, nullptr), 0);
    EXPECT_TRUE(log.has("not support csc mode: 3"));
    EXPECT_TRUE(log.has("in cvt_cs_nv21_to_rgb_arm]"));
    EXPECT_EQ(untouched.plane(0)[0], 0x5A);
    // Each routine that reads the mode logs under its own name.
    for (uint32_t dcs : {17u, 14u}) {
        OwnedPic out(32, 4, dcs, 0x5A);
        log.clear();
        EXPECT_EQ(ZVIVS_ImageConvertExt_arm(&nv21.pic, nullptr, &out.pic, nullptr, 1, &p, nullptr),
                  0);
        EXPECT_TRUE(
            log.has(dcs == 17 ? "in cvt_cs_nv21_to_bgr_arm]" : "in cvt_cs_nv21_to_argb_arm]"))
            << log.text();
        EXPECT_EQ(out.plane(0)[0], 0x5A);
    }
    log.clear();
    EXPECT_EQ(ZVIVS_ImageConvertExt_arm(&untouched.pic, nullptr, &yuv.pic, nullptr, 1, &p, nullptr),
              0);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(yuv.plane(0)[0], 0x5A);
    EXPECT_EQ(yuv.plane(1)[0], 0x5A) << "grey 0x5A has the luma 0x5A in full range: the chroma";
    EXPECT_EQ(find_cvt_cs_func_arm(8, 21), nullptr);
    EXPECT_TRUE(log.has("Not support convert color 8 -> 21"));
    EXPECT_EQ(
        ZVIVS_ImageConvertExt_arm(&untouched.pic, nullptr, &yuv.pic, nullptr, 1, nullptr, nullptr),
        0)
        << "a null record counts as mode 0";
}

// The NEON table holds exactly its 25 pairs, and every row gives, in mode 0, what the portable
// row of the same pair gives, within the rounding of the fixed-point kernels (luma only where the
// chroma is sampled differently).
TEST(Neon_Convert, everyRowAgreesWithThePortableRow) {
    const std::pair<uint32_t, uint32_t> rows[] = {
        {15, 8},  {15, 17}, {15, 16}, {15, 18}, {15, 14}, {12, 8}, {12, 17}, {12, 16}, {12, 18},
        {0, 8},   {0, 17},  {0, 16},  {0, 18},  {8, 16},  {8, 18}, {8, 15},  {8, 12},  {8, 17},
        {17, 16}, {17, 18}, {17, 15}, {17, 12}, {17, 8},  {14, 8}, {14, 17}};
    int found = 0;
    for (uint32_t a = 0; a < 24; ++a)
        for (uint32_t b = 0; b < 24; ++b) found += find_cvt_cs_func_arm(a, b) != nullptr;
    EXPECT_EQ(found, 25);
    // The rows that read the mode are run in mode 2 (full range) as well.
    auto readsMode = [](uint32_t a, uint32_t b) {
        return (a == 15 && (b == 8 || b == 17 || b == 14)) || ((a == 8 || a == 17) && b == 15);
    };
    for (int mode : {0, 2})
        for (const auto& r : rows) {
            if (mode == 2 && !readsMode(r.first, r.second)) continue;
            SCOPED_TRACE(std::to_string(r.first) + " -> " + std::to_string(r.second) + " mode " +
                         std::to_string(mode));
            ASSERT_NE(find_cvt_cs_func_arm(r.first, r.second), nullptr);
            OwnedPic src(32, 4, r.first), neon(32, 4, r.second, 0), ref(32, 4, r.second, 0);
            kvimgtest::fillRandom(src.mem, r.first * 41 + r.second);
            zvivs_csc_param_t p{};
            p.csc_mode = mode;
            ASSERT_EQ(
                ZVIVS_ImageConvertExt_arm(&src.pic, nullptr, &neon.pic, nullptr, 1, &p, nullptr),
                0);
            ASSERT_EQ(ZVIVS_ImageConvertExt_c(&src.pic, nullptr, &ref.pic, nullptr, 1, &p, nullptr),
                      0);
            const bool toYuv = r.second == 12 || r.second == 15;
            const bool exact = !toYuv && (r.first == 8 || r.first == 17 || r.first == 14);
            const int planes = (r.second == 16 || r.second == 18) ? 3 : 1;
            int worst = 0;
            for (int k = 0; k < planes; ++k) {
                const int32_t st = neon.pic.image_info.stride;
                const int bytes =
                    (r.second == 8 || r.second == 17) ? 96 : (r.second == 14 ? 128 : 32);
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < bytes; ++x) {
                        if (r.second == 14 && x % 4 == 0) continue;  // alpha
                        const int d =
                            std::abs(neon.plane(k)[y * st + x] - ref.plane(k)[y * st + x]);
                        worst = std::max(worst, d);
                    }
            }
            EXPECT_LE(worst, exact ? 0 : 3);
        }
}

// Packed RGB to the semi-planar formats writes every chroma row at the chroma stride: two colour
// bands of two rows each give two chroma rows, each as the portable row gives it.
TEST(Neon_Convert, toSemiPlanarWritesEveryChromaRowAtItsStride) {
    for (uint32_t scs : {8u, 17u})
        for (uint32_t dcs : {15u, 12u})
            for (int mode : {0, 2}) {
                if (dcs == 12 && mode == 2) continue;  // the nv12 rows do not read the mode
                SCOPED_TRACE(std::to_string(scs) + " -> " + std::to_string(dcs) + " mode " +
                             std::to_string(mode));
                OwnedPic src(32, 4, scs), neon(32, 4, dcs, 0), ref(32, 4, dcs, 0);
                const int32_t st = src.pic.image_info.stride;
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 32; ++x) {
                        uint8_t* px = src.plane(0) + y * st + 3 * x;
                        px[0] = y < 2 ? 220 : 20;
                        px[1] = 60;
                        px[2] = y < 2 ? 30 : 200;
                    }
                zvivs_csc_param_t p{};
                p.csc_mode = mode;
                ASSERT_EQ(ZVIVS_ImageConvertExt_arm(&src.pic, nullptr, &neon.pic, nullptr, 1, &p,
                                                    nullptr),
                          0);
                ASSERT_EQ(
                    ZVIVS_ImageConvertExt_c(&src.pic, nullptr, &ref.pic, nullptr, 1, &p, nullptr),
                    0);
                const int32_t uv = neon.pic.image_info.uv_stride;
                const uint8_t* c = neon.plane(1);
                const uint8_t* r = ref.plane(1);
                EXPECT_NE(std::memcmp(c, c + uv, 32), 0) << "the two chroma rows differ";
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 32; ++x)
                        EXPECT_LE(std::abs(c[y * uv + x] - r[y * uv + x]), 3) << y << " " << x;
            }
}

TEST(Neon_Bilinear, tablesKernelsAndPictures) {
    // 2 -> 4: weights 0, 4, 12, 16 of the right sample, offsets all 0.
    const uint8_t src[4] = {0, 160, 0, 160};
    uint8_t out[8] = {};
    ASSERT_EQ(ResizeBilinear_Single_armv8(src, 2, 2, 2, out, 4, 2, 4, 1), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 40);
    EXPECT_EQ(out[2], 120);
    EXPECT_EQ(out[3], 160);
    // 7 -> 3: the first column sits at x = 2/3, a weight of 10.67 sixteenths rounded to 11.
    const uint8_t seven[14] = {0, 160, 0, 0, 0, 0, 0, 0, 160, 0, 0, 0, 0, 0};
    uint8_t three[6] = {};
    ASSERT_EQ(ResizeBilinear_Single_armv8(seven, 7, 2, 7, three, 3, 2, 3, 1), 0);
    EXPECT_EQ(three[0], 110);
    EXPECT_EQ(three[3], 110);
    LogCapture log;
    std::vector<uint8_t> big(64 * 64 * 4, 3), dst(32 * 32 * 4, 9);
    EXPECT_EQ(ResizeBilinear_Single_armv8(big.data(), 64, 64, 256, dst.data(), 32, 32, 128, 4), -1);
    EXPECT_TRUE(log.has("channelCount only support[1,3], current is 4"));
    EXPECT_EQ(dst[0], 9);
    // Smooth scenes stay within the quantisation of sixteenths of OpenCV's INTER_LINEAR.
    for (int c = 1; c <= 3; ++c)
        for (int dw : {5, 13, 192}) {
            cv::Mat s(96, 128, CV_8UC(c));
            kvimgtest::fillScene(s.data, 128, 96, static_cast<int>(s.step), c);
            cv::Mat ref, o(dw * 3 / 4 + 1, dw, s.type());
            cv::resize(s, ref, o.size(), 0, 0, cv::INTER_LINEAR);
            ASSERT_EQ(ResizeBilinear_Single_armv8(s.data, 128, 96, s.step, o.data, o.cols, o.rows,
                                                  o.step, c),
                      0);
            EXPECT_LE(maxDiff(ref, o), 4) << c << " " << dw;
        }
    // Pictures: the NEON path through the entry point, its size rules and formats.
    OwnedPic nv12(64, 32, 12), small(32, 16, 12), tiny(3, 4, 12);
    kvimgtest::fillRandom(nv12.mem, 1);
    int platform = 1;
    ASSERT_EQ(ZVIVS_ImageResize(&nv12.pic, &small.pic, 1, &platform), 0);
    {
        // Platform information selects the NEON kernels, whose 4-bit weights the portable resize
        // does not share: the entry points give the NEON bytes.
        OwnedPic viaArm(40, 22, 12), viaC(40, 22, 12), extOut(40, 22, 12), extArm(40, 22, 12),
            odd(40, 22, 12);
        ASSERT_EQ(BilinearResizeBatch_arm(&nv12.pic, &viaArm.pic, 1), 0);
        ASSERT_EQ(ZVIVS_ImageResize(&nv12.pic, &viaC.pic, 1, nullptr), 0);
        ASSERT_NE(viaArm.mem, viaC.mem) << "the input must tell the two kernels apart";
        ASSERT_EQ(ZVIVS_ImageResize(&nv12.pic, &odd.pic, 1, &platform), 0);
        EXPECT_EQ(odd.mem, viaArm.mem);
        zvivs_csc_param_t plain{};
        ASSERT_EQ(ZVIVS_ImageResizeExt_arm(&nv12.pic, nullptr, &extArm.pic, nullptr, 1, &plain), 0);
        ASSERT_EQ(
            ZVIVS_ImageResizeExt(&nv12.pic, nullptr, &extOut.pic, nullptr, 1, plain, &platform), 0);
        EXPECT_EQ(extOut.mem, extArm.mem);
        EXPECT_NE(extOut.mem, viaC.mem);
    }
    OwnedPic rgb(64, 32, 8), rgb2(2, 2, 8);
    EXPECT_EQ(BilinearResizeBatch_arm(&rgb.pic, &rgb2.pic, 1), 0);
    tiny.pic.image_info.width = 3;
    log.clear();
    EXPECT_EQ(BilinearResizeBatch_arm(&nv12.pic, &tiny.pic, 1), -1);
    EXPECT_TRUE(log.has("must be greater than or equal to 4"));
    // 4 is the 4:2:0 minimum itself: a 4 x 4 picture is served both as source and destination.
    OwnedPic four(4, 4, 12), fourOut(4, 4, 12);
    kvimgtest::fillRandom(four.mem, 2);
    EXPECT_EQ(BilinearResizeBatch_arm(&four.pic, &fourOut.pic, 1), 0);
    EXPECT_EQ(std::memcmp(fourOut.plane(0), four.plane(0), 16), 0) << "a same-size resize copies";
    for (uint32_t cs : {20u, 1u, 7u, 21u}) {
        OwnedPic a(16, 8, cs), b(8, 4, cs);
        log.clear();
        EXPECT_EQ(BilinearResizeBatch_arm(&a.pic, &b.pic, 1), -1) << cs;
        EXPECT_TRUE(log.has("Not support color space:" + std::to_string(cs)));
    }
    // Letterbox on the NEON path places like the portable one.
    OwnedPic wide(128, 64, 3, 200), box(64, 64, 3, 0);
    zvivs_csc_param_t p{};
    p.is_fixed_scale = 1;
    p.fill_color = 7;
    ASSERT_EQ(ZVIVS_ImageResizeExt(&wide.pic, nullptr, &box.pic, nullptr, 1, p, &platform), 0);
    EXPECT_EQ(box.plane(0)[15 * 64], 7);
    EXPECT_EQ(box.plane(0)[16 * 64], 200);
    EXPECT_EQ(box.plane(0)[48 * 64], 7);
    // A tall picture is centred across; semi-planar rows are rounded to even (361 -> 360).
    OwnedPic tall(64, 128, 3, 200), box2(64, 64, 3, 0);
    ASSERT_EQ(ZVIVS_ImageResizeExt(&tall.pic, nullptr, &box2.pic, nullptr, 1, p, &platform), 0);
    EXPECT_EQ(box2.plane(0)[10 * 64 + 15], 7);
    EXPECT_EQ(box2.plane(0)[10 * 64 + 16], 200);
    EXPECT_EQ(box2.plane(0)[10 * 64 + 48], 7);
    OwnedPic flat(640, 360, 12, 200), board(642, 640, 12, 0);
    ASSERT_EQ(ZVIVS_ImageResizeExt(&flat.pic, nullptr, &board.pic, nullptr, 1, p, &platform), 0);
    EXPECT_EQ(board.plane(0)[139 * 642 + 5], 7);
    EXPECT_EQ(board.plane(0)[140 * 642 + 5], 200);
    EXPECT_EQ(board.plane(0)[499 * 642 + 5], 200);
    EXPECT_EQ(board.plane(0)[500 * 642 + 5], 7);
    // A picture without the planes of its layout is refused, not skipped as done.
    zvivs_pic_t noChroma = small.pic;
    noChroma.buffer_addr1.addr2 = nullptr;
    log.clear();
    EXPECT_EQ(BilinearResizeBatch_arm(&nv12.pic, &noChroma, 1), -1);
    // 4:2:0 destinations need 4 rows as well as 4 columns.
    OwnedPic twoRows(8, 2, 12);
    log.clear();
    EXPECT_EQ(BilinearResizeBatch_arm(&nv12.pic, &twoRows.pic, 1), -1);
    EXPECT_TRUE(log.has("must be greater than or equal to 4"));
    // a one-pixel-wide source: the destination is filled, then the resize refuses the pair
    OwnedPic line(1, 64, 3, 9), square(64, 64, 3, 0);
    log.clear();
    EXPECT_EQ(ZVIVS_ImageResizeExt_arm(&line.pic, nullptr, &square.pic, nullptr, 1, &p), -1);
    EXPECT_EQ(square.plane(0)[0], 7);
    EXPECT_TRUE(log.has("resize i:0 failed. ret:-1")) << log.text();
}

// A resize writes only its rows' width: the bytes of a wider stride stay as they were, for every
// channel count it takes (1 to 3) and widths on and off the eight-column blocks.
TEST(Neon_Bilinear, writesNothingBeyondTheWidth) {
    for (size_t c : {1u, 2u, 3u})
        for (size_t w : {16u, 13u}) {
            std::vector<uint8_t> src(40 * 10 * c);
            kvimgtest::fillRandom(src, static_cast<unsigned>(c * 7 + w));
            const size_t stride = (w + 8) * c;
            std::vector<uint8_t> dst(stride * 6, 0xA5);
            ASSERT_EQ(ResizeBilinear_Single_armv8(src.data(), 40, 10, 40 * c, dst.data(), w, 6,
                                                  stride, c),
                      0);
            int touched = 0;
            for (size_t y = 0; y < 6; ++y)
                for (size_t b = w * c; b < stride; ++b) touched += dst[y * stride + b] != 0xA5;
            EXPECT_EQ(touched, 0) << c << " channels, width " << w;
        }
}

TEST(Neon_Arithmetic, modesAndRemainders) {
    uint8_t a255 = 255, b254 = 254, half = 0;
    arithmetic_u8_neon(&a255, &b254, 1, &half, 1, 1, 1, 1, 0.5f, 0.5f);
    EXPECT_EQ(half, 254) << "254.5 truncates";
    for (int width : {1, 8, 15, 16, 17, 40})
        for (int mode : {0, 1, 2, 3, 6, 7}) {
            SCOPED_TRACE(std::to_string(width) + " mode " + std::to_string(mode));
            // Rows of their own steps: the sources 5 bytes and the destination 3 bytes apart
            // beyond the width; nothing past a row's width is written.
            const int ss = width + 5, ds = width + 3;
            std::vector<uint8_t> a(ss * 3), b(ss * 3), d(ds * 3 + 8, 0xEE);
            kvimgtest::fillRandom(a, width);
            kvimgtest::fillRandom(b, width + mode);
            const float alpha = 0.75f, beta = mode == 1 && width == 17 ? -1.5f : 0.375f;
            ASSERT_EQ(arithmetic_u8_neon(a.data(), b.data(), ss, d.data(), ds, width, 3, mode,
                                         alpha, beta),
                      0);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x) {
                    const int av = a[y * ss + x], bv = b[y * ss + x];
                    int want;
                    switch (mode) {
                        case 0:
                            want = std::min(av + bv, 255);
                            break;
                        case 1: {
                            const float t = av * alpha + bv * beta;
                            want = t <= 0 ? 0 : (t >= 255 ? 255 : static_cast<int>(t));
                            break;
                        }
                        case 2:
                            want = std::max(av - bv, 0);
                            break;
                        case 3:
                            want = std::abs(av - bv);
                            break;
                        case 6:
                            want = av & bv;
                            break;
                        default:
                            want = av | bv;
                            break;
                    }
                    ASSERT_EQ(d[y * ds + x], want) << y << "," << x;
                }
            for (int y = 0; y < 3; ++y)
                for (int x = width; x < ds; ++x) EXPECT_EQ(d[y * ds + x], 0xEE) << y << "," << x;
        }
    for (int mode : {4, 5, 8, 9, 10}) {
        uint8_t a[4] = {1, 2, 3, 4}, d[4] = {9, 9, 9, 9};
        EXPECT_EQ(arithmetic_u8_neon(a, a, 4, d, 4, 4, 1, mode, 1, 1), -1);
        EXPECT_EQ(d[0], 9);
    }
}

TEST(Neon_Arithmetic, weightedSumClampsAtTheTopInBlocksAndRemainder) {
    // 200 + 100 and 250 x 1.25 pass 255 in the 8-byte blocks and in the bytes after them.
    for (int width : {1, 9, 17}) {
        SCOPED_TRACE(width);
        std::vector<uint8_t> a(width, 200), b(width, 100), d(width, 0);
        ASSERT_EQ(
            arithmetic_u8_neon(a.data(), b.data(), width, d.data(), width, width, 1, 1, 1.0f, 1.0f),
            0);
        for (int x = 0; x < width; ++x) EXPECT_EQ(d[x], 255) << x;
        std::fill(a.begin(), a.end(), 250);
        ASSERT_EQ(arithmetic_u8_neon(a.data(), b.data(), width, d.data(), width, width, 1, 1, 1.25f,
                                     0.0f),
                  0);
        for (int x = 0; x < width; ++x) EXPECT_EQ(d[x], 255) << x;
    }
}

TEST(Neon_BilinearKernels, weightsInSixteenthsAndColumnRemainders) {
    // Hand-made tables over a 2-row source: the blend of the four samples, rounded half up.
    for (int C = 1; C <= 3; ++C)
        for (int dw : {1, 5, 8, 13, 16}) {
            SCOPED_TRACE(std::to_string(C) + " channels, width " + std::to_string(dw));
            const int sw = 40;
            std::vector<uint8_t> src(2 * sw * C);
            kvimgtest::fillRandom(src, static_cast<unsigned>(C * 100 + dw));
            std::vector<int32_t> xofs(dw), yrows(2, 0);
            std::vector<int16_t> xw(dw), yw = {0, 8};
            for (int c = 0; c < dw; ++c) {
                xofs[c] = C * ((c * 3) % (sw - 1));
                xw[c] = static_cast<int16_t>((c * 5) % 17);
            }
            kv_bilinear_tables_t t{nullptr,   xofs.data(), xw.data(), yrows.data(),
                                   yw.data(), nullptr,     nullptr};
            std::vector<uint8_t> dst(2 * dw * C + 4, 0xEE);
            auto* kernel = C == 1   ? _asm_resize_bilinear_c1_armv8
                           : C == 2 ? _asm_resize_bilinear_c2_armv8
                                    : _asm_resize_bilinear_c3_armv8;
            kernel(src.data(), sw * C, dst.data(), &t, dw, 2, dw * C, sw);
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < dw; ++c)
                    for (int k = 0; k < C; ++k) {
                        const int o = xofs[c] + k, wx = xw[c], wy = yw[r];
                        const int T = wx * src[o + C] + (16 - wx) * src[o];
                        const int B = wx * src[sw * C + o + C] + (16 - wx) * src[sw * C + o];
                        ASSERT_EQ(dst[r * dw * C + c * C + k], (wy * B + (16 - wy) * T + 128) >> 8);
                    }
            EXPECT_EQ(dst[2 * dw * C], 0xEE) << "nothing past the rows";
        }
    // Half weights between 0 and 1 round up to 1; all 255 stays 255.
    const uint8_t two[4] = {0, 1, 0, 1}, full[4] = {255, 255, 255, 255};
    int32_t ofs = 0, rows = 0;
    int16_t w8 = 8;
    kv_bilinear_tables_t t{nullptr, &ofs, &w8, &rows, &w8, nullptr, nullptr};
    uint8_t out = 0;
    _asm_resize_bilinear_c1_armv8(two, 2, &out, &t, 1, 1, 1, 2);
    EXPECT_EQ(out, 1);
    _asm_resize_bilinear_c1_armv8(full, 2, &out, &t, 1, 1, 1, 2);
    EXPECT_EQ(out, 255);
}

namespace {

// One plane of a picture as the NEON resize takes it: its start, size, stride and channels.
struct PlaneView {
    uint8_t* at;
    size_t w, h, stride, channels;
};

std::vector<PlaneView> planesOf(const zvivs_pic_t& p, bool lumaOnly) {
    const auto& i = p.image_info;
    const size_t W = static_cast<size_t>(i.width), H = static_cast<size_t>(i.height);
    const size_t S = static_cast<size_t>(i.stride), U = static_cast<size_t>(i.uv_stride);
    const size_t x = static_cast<size_t>(i.start_x), y = static_cast<size_t>(i.start_y);
    auto* a1 = static_cast<uint8_t*>(p.buffer_addr1.addr1);
    auto* a2 = static_cast<uint8_t*>(p.buffer_addr1.addr2);
    auto* a3 = static_cast<uint8_t*>(p.buffer_addr1.addr3);
    switch (i.color_space) {
        case 0:
            if (lumaOnly) return {{a1 + y * S + x, W, H, S, 1}};
            return {{a1 + y * S + x, W, H, S, 1},
                    {a2 + (y / 2) * U + x / 2, W / 2, H / 2, U, 1},
                    {a3 + (y / 2) * U + x / 2, W / 2, H / 2, U, 1}};
        case 12:
        case 15:
            if (lumaOnly) return {{a1 + y * S + x, W, H, S, 1}};
            return {{a1 + y * S + x, W, H, S, 1}, {a2 + (y / 2) * U + x, W / 2, H / 2, U, 2}};
        case 8:
        case 17:
            return {{a1 + y * S + 3 * x, W, H, S, 3}};
        case 16:
        case 18:
            return {{a1 + y * S + x, W, H, S, 1},
                    {a2 + y * S + x, W, H, S, 1},
                    {a3 + y * S + x, W, H, S, 1}};
        default:
            return {{a1 + y * S + x, W, H, S, 1}};
    }
}

}  // namespace

// A picture resize is the plane resize of each of its planes, each from its own start point and
// at its own stride: chroma of 4:2:0 at half the size and half the start row, the interleaved
// pairs as two channels; the bytes beside the region stay.
TEST(Neon_Bilinear, picturesResizeEachPlaneFromItsStart) {
    const std::pair<uint32_t, uint32_t> pairs[] = {{3, 3},   {8, 8},   {17, 17}, {0, 0},  {12, 12},
                                                   {15, 15}, {16, 16}, {18, 18}, {15, 3}, {0, 3}};
    for (const auto& pr : pairs) {
        SCOPED_TRACE(std::to_string(pr.first) + " -> " + std::to_string(pr.second));
        // Regions of 30 x 22 and 20 x 14 inside padded pictures of 48 x 28 and 32 x 20.
        std::vector<uint8_t> smem(48 * 28 * 4, 0), dmem(32 * 20 * 4, 0x5A), want;
        zvivs_pic_t s{}, d{};
        ASSERT_EQ(Image_Setup_align(&s, 40, 16, 26, 2, pr.first, smem.data(), 0), 0);
        ASSERT_EQ(Image_Setup_align(&d, 26, 16, 18, 2, pr.second, dmem.data(), 0), 0);
        kvimgtest::fillRandom(smem, pr.first + 3);
        s.image_info.width = 30;
        s.image_info.height = 22;
        s.image_info.start_x = 6;
        s.image_info.start_y = 2;
        d.image_info.width = 20;
        d.image_info.height = 14;
        d.image_info.start_x = 4;
        d.image_info.start_y = 4;
        want = dmem;
        zvivs_pic_t w = d;
        const ptrdiff_t shift = want.data() - dmem.data();
        w.buffer_addr1.addr1 = static_cast<uint8_t*>(d.buffer_addr1.addr1) + shift;
        if (d.buffer_addr1.addr2)
            w.buffer_addr1.addr2 = static_cast<uint8_t*>(d.buffer_addr1.addr2) + shift;
        if (d.buffer_addr1.addr3)
            w.buffer_addr1.addr3 = static_cast<uint8_t*>(d.buffer_addr1.addr3) + shift;
        const bool toGray = pr.second == 3;
        const std::vector<PlaneView> from = planesOf(s, toGray), to = planesOf(w, toGray);
        ASSERT_EQ(from.size(), to.size());
        for (size_t k = 0; k < from.size(); ++k)
            ASSERT_EQ(ResizeBilinear_Single_armv8(from[k].at, from[k].w, from[k].h, from[k].stride,
                                                  to[k].at, to[k].w, to[k].h, to[k].stride,
                                                  from[k].channels),
                      0);
        ASSERT_EQ(BilinearResizeBatch_arm(&s, &d, 1), 0);
        EXPECT_TRUE(dmem == want);
    }
}

// The size rules of the picture resize: 4 for 4:2:0 destinations, on every side of both
// pictures; 2 for the others; the plane resize itself refuses sides below 2 and writes nothing.
TEST(Neon_Bilinear, sizeRulesOfPictures) {
    struct Case {
        uint32_t scs, dcs;
        int sw, sh, dw, dh, rc;
    } cases[] = {
        {12, 12, 3, 8, 8, 8, -1}, {12, 12, 8, 3, 8, 8, -1}, {15, 15, 8, 8, 3, 8, -1},
        {0, 0, 8, 8, 8, 3, -1},   {15, 15, 4, 4, 4, 4, 0},  {8, 8, 8, 8, 1, 8, -1},
        {8, 8, 8, 1, 8, 8, -1},   {8, 8, 2, 2, 2, 2, 0},    {3, 3, 8, 8, 8, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scs) + " " + std::to_string(c.sw) + "x" +
                     std::to_string(c.sh) + " -> " + std::to_string(c.dcs) + " " +
                     std::to_string(c.dw) + "x" + std::to_string(c.dh));
        OwnedPic s(8, 8, c.scs), d(8, 8, c.dcs, 0x5A);
        s.pic.image_info.width = c.sw;
        s.pic.image_info.height = c.sh;
        d.pic.image_info.width = c.dw;
        d.pic.image_info.height = c.dh;
        EXPECT_EQ(BilinearResizeBatch_arm(&s.pic, &d.pic, 1), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(d.plane(0)[0], 0x5A);
        }
    }
    LogCapture log;
    const uint8_t src[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t out[16];
    std::memset(out, 0x5A, sizeof out);
    ResizeBilinear_Single_armv8(src, 4, 4, 4, out, 4, 1, 4, 1);
    EXPECT_TRUE(log.has("must be greater than or equal to 2"));
    EXPECT_EQ(out[0], 0x5A);
    // A pair after a refused one is not resized.
    OwnedPic ok(8, 8, 3), okOut(8, 8, 3, 0x5A), bad(8, 8, 12), badOut(8, 8, 12, 0x5A);
    kvimgtest::fillRandom(ok.mem, 4);
    badOut.pic.image_info.width = 2;
    zvivs_pic_t srcs[2] = {bad.pic, ok.pic}, dsts[2] = {badOut.pic, okOut.pic};
    EXPECT_EQ(BilinearResizeBatch_arm(srcs, dsts, 2), -1);
    EXPECT_EQ(okOut.plane(0)[0], 0x5A);
}

// A null conversion record is mode 0; a pair without a converter is -3; equal colour spaces copy.
// The semi-planar kernels write a chroma pair for a lone last column or row, as the portable
// routines do: a destination without room for it is refused before anything is written.
TEST(Neon_Convert, semiPlanarDestinationsHoldEveryChromaPair) {
    zvivs_csc_param_t p{};
    p.size = sizeof p;
    const zvivs_rect_tag none{{-1, -1}, {-1, -1}};
    struct Case {
        uint32_t scs;
        int sw, sh;
        uint32_t dcs;
        int W, H;
        zvivs_rect_tag rect;
        int expect;
    } cases[] = {
        {8, 5, 3, 12, 5, 3, none, -4}, {17, 4, 3, 15, 4, 3, none, -4},
        {8, 5, 4, 15, 5, 4, none, -4}, {8, 5, 3, 12, 8, 6, {{1, 1}, {5, 3}}, 0},
        {17, 6, 4, 12, 6, 4, none, 0},
    };
    for (const Case& c : cases) {
        const bool hasRect = c.rect.ul.x >= 0;
        SCOPED_TRACE(std::to_string(c.scs) + " " + std::to_string(c.sw) + "x" +
                     std::to_string(c.sh) + " -> " + std::to_string(c.dcs) + " " +
                     std::to_string(c.W) + "x" + std::to_string(c.H));
        OwnedPic src(c.sw, c.sh, c.scs);
        kvimgtest::fillRandom(src.mem, c.sw * c.sh + c.dcs);
        kvimgtest::GuardedPic dst(c.W, c.H, c.dcs);
        LogCapture log;
        EXPECT_EQ(ZVIVS_ImageConvertExt_arm(&src.pic, nullptr, &dst.pic,
                                            hasRect ? &c.rect : nullptr, 1, &p, nullptr),
                  c.expect);
        EXPECT_TRUE(dst.guardIntact());
        if (c.expect != 0) {
            EXPECT_TRUE(dst.untouched());
            EXPECT_TRUE(log.has("has no room for the chroma of " + std::to_string(c.sw) + "x" +
                                std::to_string(c.sh)))
                << log.text();
        } else {
            EXPECT_FALSE(dst.untouched());
        }
    }
}

// A destination smaller than the source is refused before anything is written.
TEST(Neon_Convert, aDestinationSmallerThanTheSourceIsRefused) {
    zvivs_csc_param_t p{};
    p.size = sizeof p;
    OwnedPic src(8, 6, 8);
    kvimgtest::fillRandom(src.mem, 61);
    kvimgtest::GuardedPic dst(6, 4, 12);
    LogCapture log;
    EXPECT_EQ(ZVIVS_ImageConvertExt_arm(&src.pic, nullptr, &dst.pic, nullptr, 1, &p, nullptr), -4);
    EXPECT_TRUE(dst.guardIntact());
    EXPECT_TRUE(dst.untouched());
    EXPECT_TRUE(log.has("is smaller than the source 8x6")) << log.text();
}

TEST(Neon_Convert, nullRecordMissingRowAndCopy) {
    OwnedPic nv21(32, 4, 15), byNull(32, 4, 8, 0), byZero(32, 4, 8, 0), byTwo(32, 4, 8, 0);
    kvimgtest::fillRandom(nv21.mem, 12);
    zvivs_csc_param_t p{};
    ASSERT_EQ(
        ZVIVS_ImageConvertExt_arm(&nv21.pic, nullptr, &byNull.pic, nullptr, 1, nullptr, nullptr),
        0);
    ASSERT_EQ(ZVIVS_ImageConvertExt_arm(&nv21.pic, nullptr, &byZero.pic, nullptr, 1, &p, nullptr),
              0);
    p.csc_mode = 2;
    ASSERT_EQ(ZVIVS_ImageConvertExt_arm(&nv21.pic, nullptr, &byTwo.pic, nullptr, 1, &p, nullptr),
              0);
    EXPECT_TRUE(byNull.mem == byZero.mem);
    EXPECT_FALSE(byNull.mem == byTwo.mem);
    OwnedPic rgba(32, 4, 21, 0x5A);
    EXPECT_EQ(ZVIVS_ImageConvertExt_arm(&nv21.pic, nullptr, &rgba.pic, nullptr, 1, &p, nullptr),
              -3);
    EXPECT_EQ(rgba.plane(0)[0], 0x5A);
    OwnedPic same(32, 4, 15, 0);
    ASSERT_EQ(ZVIVS_ImageConvertExt_arm(&nv21.pic, nullptr, &same.pic, nullptr, 1, &p, nullptr), 0);
    EXPECT_EQ(std::memcmp(same.mem.data(), nv21.mem.data(), 32 * 4 * 3 / 2), 0);
}

// Each pair of a batch is converted inside its own rectangles.
TEST(Neon_Convert, eachPairTakesItsOwnRectangles) {
    OwnedPic a(32, 8, 8), b(32, 8, 8), outA(32, 8, 16, 0), outB(32, 8, 16, 0);
    kvimgtest::fillRandom(a.mem, 21);
    kvimgtest::fillRandom(b.mem, 22);
    zvivs_pic_t srcs[2] = {a.pic, b.pic}, dsts[2] = {outA.pic, outB.pic};
    zvivs_rect_tag rs[2], rd[2];
    rs[0].ul = {0, 0};
    rs[0].lr = {15, 3};
    rs[1].ul = {16, 4};
    rs[1].lr = {31, 7};
    rd[0] = rs[0];
    rd[1].ul = {0, 0};
    rd[1].lr = {15, 3};
    ASSERT_EQ(ZVIVS_ImageConvertExt_arm(srcs, rs, dsts, rd, 2, nullptr, nullptr), 0);
    // The second pair's region of 16 x 4 at (16, 4) lands at the top left of its destination.
    const int32_t ss = b.pic.image_info.stride, ds = outB.pic.image_info.stride;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(outB.plane(c)[y * ds + x], b.plane(0)[(y + 4) * ss + 3 * (x + 16) + c])
                    << x << "," << y << " channel " << c;
    EXPECT_EQ(outB.plane(0)[4 * ds], 0) << "nothing below the rectangle";
}

// Letterboxing inside a destination whose region starts off its origin: the fill and the
// picture are placed from that start.
TEST(Neon_Bilinear, letterboxKeepsTheDestinationsStart) {
    OwnedPic wide(128, 64, 3, 200), board(96, 64, 3, 0);
    board.pic.image_info.width = 64;
    board.pic.image_info.start_x = 32;
    zvivs_csc_param_t p{};
    p.is_fixed_scale = 1;
    p.fill_color = 7;
    ASSERT_EQ(ZVIVS_ImageResizeExt_arm(&wide.pic, nullptr, &board.pic, nullptr, 1, &p), 0);
    const uint8_t* g = board.plane(0);
    EXPECT_EQ(g[32 * 96 + 31], 0) << "left of the region";
    EXPECT_EQ(g[32 * 96 + 40], 200);
    EXPECT_EQ(g[15 * 96 + 40], 7);
    EXPECT_EQ(g[16 * 96 + 40], 200);
    EXPECT_EQ(g[48 * 96 + 40], 7);
}

// The same aspect ratio is not letterboxed, even where the even alignment of a YUV source would
// have cut an odd destination's last column: the whole destination is the picture.
TEST(Neon_Bilinear, anEqualAspectRatioIsNotLetterboxed) {
    OwnedPic nv12(8, 8, 12, 200), grey(5, 5, 3, 0);
    zvivs_csc_param_t p{};
    p.is_fixed_scale = 1;
    p.fill_color = 7;
    ASSERT_EQ(ZVIVS_ImageResizeExt_arm(&nv12.pic, nullptr, &grey.pic, nullptr, 1, &p), 0);
    const int s = grey.pic.image_info.stride;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(grey.plane(0)[y * s + x], 200) << x << "," << y;
}

// The letterbox of a YUV source has even sizes and an even start; that of a grey source keeps
// odd ones: 30 x 10 into 21 x 21 places 7 rows from row 7, or 6 rows from row 6.
TEST(Neon_Bilinear, onlyYuvSourcesAlignTheLetterbox) {
    const struct {
        uint32_t cs;
        int first, rows;
    } cases[] = {{3, 7, 7}, {12, 6, 6}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.cs);
        OwnedPic src(30, 10, k.cs, 200), grey(21, 21, 3, 0);
        zvivs_csc_param_t p{};
        p.is_fixed_scale = 1;
        p.fill_color = 7;
        ASSERT_EQ(ZVIVS_ImageResizeExt_arm(&src.pic, nullptr, &grey.pic, nullptr, 1, &p), 0);
        const int s = grey.pic.image_info.stride;
        for (int y = 0; y < 21; ++y) {
            const bool picture = y >= k.first && y < k.first + k.rows;
            EXPECT_EQ(grey.plane(0)[y * s + 10], picture ? 200 : 7) << y;
        }
    }
}

// Below the limited range's black the half of Y - 16 rounds toward minus infinity, in the
// vector blocks and in the last pixels alike: Y 15 with V 135 gives R = (-75 + 714) >> 6 = 9.
TEST(Neon_YuvToRgb, darkLumaHalfRoundsDown) {
    const int w = 18, h = 2;
    std::vector<uint8_t> y(w * h, 15), uv(w, 0), out(w * h * 3, 0xEE);
    for (int i = 0; i < w; i += 2) {
        uv[i] = 128;
        uv[i + 1] = 135;
    }
    ASSERT_EQ(_asm_cvt_cs_nv12_to_rgb_arm(y.data(), uv.data(), w, w, w, h, out.data(), w * 3), 0);
    for (int x = 0; x < w * h; ++x) {
        EXPECT_EQ(out[3 * x], 9) << x;
        EXPECT_EQ(out[3 * x + 1], 0) << x;
        EXPECT_EQ(out[3 * x + 2], 0) << x;
    }
}

// A semi-planar destination whose chroma rows lie wider apart than its luma rows: the chroma
// rows are written at the chroma stride, as the portable row writes them.
TEST(Neon_Convert, toSemiPlanarHonoursAWiderChromaStride) {
    for (int mode : {0, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        // Two colour bands of two rows each: one chroma row each, whichever pixel gives it.
        OwnedPic src(32, 4, 8);
        const int32_t st = src.pic.image_info.stride;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 32; ++x) {
                uint8_t* px = src.plane(0) + y * st + 3 * x;
                px[0] = y < 2 ? 220 : 20;
                px[1] = 60;
                px[2] = y < 2 ? 30 : 200;
            }
        std::vector<uint8_t> lumaN(32 * 4, 0), lumaR(32 * 4, 0), chromaN(48 * 2, 0x5A),
            chromaR(48 * 2, 0x5A);
        zvivs_pic_t neon{}, ref{};
        ASSERT_EQ(Image_Setup(&neon, 32, 4, 15, lumaN.data(), 0), 0);
        ASSERT_EQ(Image_Setup(&ref, 32, 4, 15, lumaR.data(), 0), 0);
        neon.image_info.uv_stride = ref.image_info.uv_stride = 48;
        neon.buffer_addr1.addr2 = chromaN.data();
        ref.buffer_addr1.addr2 = chromaR.data();
        zvivs_csc_param_t p{};
        p.csc_mode = mode;
        ASSERT_EQ(ZVIVS_ImageConvertExt_arm(&src.pic, nullptr, &neon, nullptr, 1, &p, nullptr), 0);
        ASSERT_EQ(ZVIVS_ImageConvertExt_c(&src.pic, nullptr, &ref, nullptr, 1, &p, nullptr), 0);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 32; ++x)
                EXPECT_LE(std::abs(chromaN[y * 48 + x] - chromaR[y * 48 + x]), 3) << y << " " << x;
            for (int x = 32; x < 48; ++x) EXPECT_EQ(chromaN[y * 48 + x], 0x5A) << y << " " << x;
        }
    }
}

// A semi-planar destination whose chroma rows lie further apart than its luma rows gets each
// chroma row at its own stride; a plane resize to a width of 1 is refused and writes nothing.
TEST(Neon_Bilinear, semiPlanarChromaAtItsOwnStrideAndNoWidthOfOne) {
    std::vector<uint8_t> sy(8 * 8), suv(8 * 4), dy(4 * 4, 0), duv(8 * 2, 0x5A);
    kvimgtest::fillRandom(sy, 41);
    kvimgtest::fillRandom(suv, 42);
    zvivs_pic_t s{}, d{};
    s.image_info.width = 8;
    s.image_info.height = 8;
    s.image_info.stride = 8;
    s.image_info.uv_stride = 8;
    s.image_info.color_space = 12;
    s.buffer_addr1.addr1 = sy.data();
    s.buffer_addr1.addr2 = suv.data();
    d.image_info.width = 4;
    d.image_info.height = 4;
    d.image_info.stride = 4;
    d.image_info.uv_stride = 8;  // chroma rows 8 bytes apart, 4 of them used
    d.image_info.color_space = 12;
    d.buffer_addr1.addr1 = dy.data();
    d.buffer_addr1.addr2 = duv.data();
    ASSERT_EQ(BilinearResizeBatch_arm(&s, &d, 1), 0);
    std::vector<uint8_t> want(8 * 2, 0x5A);
    ASSERT_EQ(ResizeBilinear_Single_armv8(suv.data(), 4, 4, 8, want.data(), 2, 2, 8, 2), 0);
    EXPECT_EQ(duv, want);

    std::vector<uint8_t> plane(4 * 4, 9), out(4 * 4, 0x5A);
    EXPECT_NE(ResizeBilinear_Single_armv8(plane.data(), 4, 4, 4, out.data(), 1, 4, 4, 1), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0x5A), 16);
}
