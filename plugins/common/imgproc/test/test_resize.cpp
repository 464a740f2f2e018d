// Plane kernels: bilinear in 11-bit fixed point against OpenCV's INTER_LINEAR, area averaging
// against INTER_AREA, and their edge cases.
#include <gtest/gtest.h>
#include <algorithm>

#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "plugins/common/imgproc/test/ImgTestUtil.h"

namespace {

int maxDiff(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat d;
    cv::absdiff(a, b, d);
    double mx = 0;
    cv::minMaxLoc(d.reshape(1), nullptr, &mx);
    return static_cast<int>(mx);
}

cv::Mat scene(int w, int h, int c, int seed) {
    cv::Mat m(h, w, CV_8UC(c));
    kvimgtest::fillScene(m.data, w, h, static_cast<int>(m.step), c, seed);
    return m;
}

}  // namespace

TEST(Resize_Bilinear, withinOneOfOpenCvForOneToFourChannels) {
    struct Size {
        int sw, sh, dw, dh;
    } sizes[] = {{640, 480, 192, 144}, {100, 75, 333, 250}, {2, 2, 7, 5}, {37, 23, 37, 23}};
    for (int c = 1; c <= 4; ++c)
        for (const Size& s : sizes) {
            SCOPED_TRACE(std::to_string(c) + " channels " + std::to_string(s.sw) + "x" +
                         std::to_string(s.sh) + " -> " + std::to_string(s.dw) + "x" +
                         std::to_string(s.dh));
            cv::Mat src = scene(s.sw, s.sh, c, c);
            if (s.sw == 2) cv::randu(src, 0, 256);
            cv::Mat ref, out(s.dh, s.dw, src.type(), cv::Scalar::all(7));
            cv::resize(src, ref, cv::Size(s.dw, s.dh), 0, 0, cv::INTER_LINEAR);
            ASSERT_EQ(
                ResizeBilinear_c(src.data, s.sw, s.sh, src.step, out.data, s.dw, s.dh, out.step, c),
                0);
            EXPECT_LE(maxDiff(ref, out), 1);
            if (s.sw == s.dw) {
                EXPECT_EQ(maxDiff(src, out), 0) << "equal sizes copy";
            }
        }
}

// Planes resized on several threads at once each come out as when resized alone: every call works
// in tables and row buffers of its own.
TEST(Resize_Bilinear, concurrentCallsShareNoWorkingMemory) {
    struct Job {
        int sw, sh, dw, dh, c;
        cv::Mat src, expect;
        int mismatches = 0;
    } jobs[] = {{320, 240, 500, 400, 3, {}, {}},
                {640, 360, 211, 97, 1, {}, {}},
                {96, 64, 720, 480, 2, {}, {}},
                {400, 300, 399, 301, 4, {}, {}}};
    for (Job& j : jobs) {
        j.src = scene(j.sw, j.sh, j.c, j.c);
        j.expect = cv::Mat(j.dh, j.dw, j.src.type());
        ASSERT_EQ(ResizeBilinear_c(j.src.data, j.sw, j.sh, j.src.step, j.expect.data, j.dw, j.dh,
                                   j.expect.step, j.c),
                  0);
    }
    std::vector<std::thread> threads;
    for (Job& j : jobs)
        threads.emplace_back([&j] {
            cv::Mat out(j.dh, j.dw, j.src.type());
            for (int k = 0; k < 20; ++k) {
                out.setTo(cv::Scalar::all(0));
                ResizeBilinear_c(j.src.data, j.sw, j.sh, j.src.step, out.data, j.dw, j.dh, out.step,
                                 j.c);
                if (maxDiff(out, j.expect) != 0) ++j.mismatches;
            }
        });
    for (std::thread& t : threads) t.join();
    for (const Job& j : jobs) EXPECT_EQ(j.mismatches, 0) << j.sw << "x" << j.sh << " c" << j.c;
}

// The fixed-point rule itself, written out plainly: half-pixel centres, 11-bit weights rounded half
// up, rows blended with the rounding constant 2^21 (and taken whole where the row weight is 0 or
// 2048).
std::vector<uint8_t> bilinearByTheRule(const std::vector<uint8_t>& src, int sw, int sh, int dw,
                                       int dh, int c) {
    auto axis = [](int S, int D, std::vector<int>& x0s, std::vector<int>& ws) {
        const float scale = static_cast<float>(S) / static_cast<float>(D);
        for (int d = 0; d < D; ++d) {
            const float x = static_cast<float>(std::fma(d + 0.5, static_cast<double>(scale), -0.5));
            int x0 = static_cast<int>(std::floor(x));
            float f;
            if (x0 <= S - 2) {
                f = x - static_cast<float>(x0);
                if (x0 < 0) x0 = 0, f = 0.0f;
            } else {
                x0 = S - 2;
                f = 1.0f;
            }
            x0s.push_back(x0);
            ws.push_back(static_cast<int>(static_cast<double>(2048.0f * f) + 0.5));
        }
    };
    std::vector<int> xs, wx, ys, wy;
    axis(sw, dw, xs, wx);
    axis(sh, dh, ys, wy);
    std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * c);
    auto horiz = [&](int row, int x, int ch) {
        const int a = src[(static_cast<size_t>(row) * sw + xs[x]) * c + ch];
        const int b = src[(static_cast<size_t>(row) * sw + xs[x] + 1) * c + ch];
        return a * 2048 + (b - a) * wx[x];
    };
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            for (int ch = 0; ch < c; ++ch) {
                const int64_t up = horiz(ys[y], x, ch), lo = horiz(ys[y] + 1, x, ch);
                const int64_t v = wy[y] == 0      ? up * 2048
                                  : wy[y] == 2048 ? lo * 2048
                                                  : (lo - up) * wy[y] + up * 2048;
                out[(static_cast<size_t>(y) * dw + x) * c + ch] =
                    static_cast<uint8_t>((v + (1 << 21)) >> 22);
            }
    return out;
}

TEST(Resize_Bilinear, bitExactToTheFixedPointRule) {
    struct Size {
        int sw, sh, dw, dh, c;
    } sizes[] = {{3, 3, 7, 7, 1},
                 {7, 5, 3, 2, 2},
                 {50, 33, 33, 50, 3},
                 {13, 9, 29, 4, 4},
                 // Positions computed in single precision would give some weights one unit off
                 // here (column 354 of 423, row 573 of 623).
                 {10, 9, 423, 623, 1}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.sw) + "x" + std::to_string(s.sh) + " -> " +
                     std::to_string(s.dw) + "x" + std::to_string(s.dh));
        std::vector<uint8_t> src(static_cast<size_t>(s.sw) * s.sh * s.c);
        kvimgtest::fillRandom(src, static_cast<unsigned>(s.sw * 31 + s.dw));
        std::vector<uint8_t> out(static_cast<size_t>(s.dw) * s.dh * s.c, 7);
        ASSERT_EQ(ResizeBilinear_c(src.data(), s.sw, s.sh, s.sw * s.c, out.data(), s.dw, s.dh,
                                   s.dw * s.c, s.c),
                  0);
        EXPECT_EQ(out, bilinearByTheRule(src, s.sw, s.sh, s.dw, s.dh, s.c));
    }
}

TEST(Resize_Bilinear, weightsOfADoublingAndRefusals) {
    // 2 -> 4: x0 = 0 everywhere, weights 0, 512, 1536, 2048 of the right sample.
    const uint8_t src[4] = {0, 100, 0, 100};
    uint8_t out[8] = {};
    ASSERT_EQ(ResizeBilinear_c(src, 2, 2, 2, out, 4, 2, 4, 1), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 25);
    EXPECT_EQ(out[2], 75);
    EXPECT_EQ(out[3], 100);
    struct Bad {
        size_t sw, sh, dw, dh, c;
        const char* text;
    } bad[] = {{8, 8, 4, 4, 0, "channelCount only support[1,4], current is 0"},
               {8, 8, 4, 4, 5, "channelCount only support[1,4], current is 5"},
               {1, 8, 4, 4, 1, "must be greater than or equal to 2"},
               {8, 1, 4, 4, 1, "must be greater than or equal to 2"},
               {8, 8, 1, 4, 1, "must be greater than or equal to 2"},
               {8, 8, 4, 1, 1, "must be greater than or equal to 2"}};
    for (const Bad& b : bad) {
        std::vector<uint8_t> s(64 * 4, 1), d(64 * 4, 9);
        LogCapture log;
        EXPECT_EQ(ResizeBilinear_c(s.data(), b.sw, b.sh, 32, d.data(), b.dw, b.dh, 32, b.c), -1);
        EXPECT_TRUE(log.has(b.text)) << b.text;
        EXPECT_EQ(d[0], 9);
    }
}

TEST(Resize_Yuyv, lumaPerPixelAndChromaPerPair) {
    // An odd source width leaves its last pixel without a pair: chroma spans the whole pairs only.
    const struct {
        int sw, sh, dw, dh;
    } sizes[] = {{64, 16, 26, 9}, {65, 16, 26, 9}, {9, 5, 40, 7}};
    for (const auto& z : sizes) {
        const int sw = z.sw, sh = z.sh, dw = z.dw, dh = z.dh, pairs = sw / 2;
        SCOPED_TRACE(std::to_string(sw) + " -> " + std::to_string(dw));
        std::vector<uint8_t> src(static_cast<size_t>(sw * 2 * sh));
        kvimgtest::fillRandom(src, static_cast<unsigned>(5 + sw));
        std::vector<uint8_t> out(static_cast<size_t>(dw * 2 * dh));
        ASSERT_EQ(ResizeBilinear_yuyv(src.data(), sw, sh, sw * 2, out.data(), dw, dh, dw * 2), 0);
        // Luma resizes like a plane of its own, U and V like planes of half the width.
        std::vector<uint8_t> y(static_cast<size_t>(sw * sh)), u(static_cast<size_t>(pairs * sh)),
            v(static_cast<size_t>(pairs * sh));
        for (int r = 0; r < sh; ++r) {
            const uint8_t* row = &src[static_cast<size_t>(r * sw * 2)];
            for (int x = 0; x < sw; ++x) y[static_cast<size_t>(r * sw + x)] = row[2 * x];
            for (int p = 0; p < pairs; ++p) {
                u[static_cast<size_t>(r * pairs + p)] = row[4 * p + 1];
                v[static_cast<size_t>(r * pairs + p)] = row[4 * p + 3];
            }
        }
        std::vector<uint8_t> ry(static_cast<size_t>(dw * dh)), ru(static_cast<size_t>(dw / 2 * dh)),
            rv(static_cast<size_t>(dw / 2 * dh));
        ResizeBilinear_c(y.data(), sw, sh, sw, ry.data(), dw, dh, dw, 1);
        ResizeBilinear_c(u.data(), pairs, sh, pairs, ru.data(), dw / 2, dh, dw / 2, 1);
        ResizeBilinear_c(v.data(), pairs, sh, pairs, rv.data(), dw / 2, dh, dw / 2, 1);
        for (int i = 0; i < dw * dh; ++i) ASSERT_EQ(out[2 * i], ry[i]) << i;
        for (int i = 0; i < dw / 2 * dh; ++i) {
            ASSERT_EQ(out[4 * i + 1], ru[i]) << i;
            ASSERT_EQ(out[4 * i + 3], rv[i]) << i;
        }
    }
    const int sw = 64, sh = 16, dh = 9;
    std::vector<uint8_t> src(sw * 2 * sh, 1), out(50 * dh, 9);
    LogCapture log;
    EXPECT_EQ(ResizeBilinear_yuyv(src.data(), sw, sh, sw * 2, out.data(), 25, dh, 50), -1);
    EXPECT_EQ(ResizeBilinear_yuyv(src.data(), 2, sh, sw * 2, out.data(), 4, dh, 8), -1);
    EXPECT_EQ(9, out[0]);
}

// Both kernels read the source and write the destination at their strides: a padded plane gives
// the rows of the tight one, and the padding past each destination row is left alone.
TEST(Resize_Bilinear, readsAndWritesAtTheStrides) {
    const int sw = 21, sh = 11, dw = 34, dh = 15, pad = 13;
    for (const int c : {0, 1, 3}) {  // 0: yuyv
        SCOPED_TRACE(c);
        const int bpp = c ? c : 2;
        const size_t srow = static_cast<size_t>(sw * bpp), drow = static_cast<size_t>(dw * bpp);
        std::vector<uint8_t> tight(srow * sh);
        kvimgtest::fillRandom(tight, 17);
        std::vector<uint8_t> padded((srow + pad) * sh, 0);
        for (int r = 0; r < sh; ++r) std::copy_n(&tight[r * srow], srow, &padded[r * (srow + pad)]);
        std::vector<uint8_t> expect(drow * dh), got((drow + pad) * dh, 0xA5);
        if (c) {
            ASSERT_EQ(0, ResizeBilinear_c(tight.data(), sw, sh, srow, expect.data(), dw, dh, drow,
                                          static_cast<size_t>(c)));
            ASSERT_EQ(0, ResizeBilinear_c(padded.data(), sw, sh, srow + pad, got.data(), dw, dh,
                                          drow + pad, static_cast<size_t>(c)));
        } else {
            ASSERT_EQ(0,
                      ResizeBilinear_yuyv(tight.data(), sw, sh, srow, expect.data(), dw, dh, drow));
            ASSERT_EQ(0, ResizeBilinear_yuyv(padded.data(), sw, sh, srow + pad, got.data(), dw, dh,
                                             drow + pad));
        }
        for (int r = 0; r < dh; ++r) {
            const uint8_t* row = &got[r * (drow + pad)];
            ASSERT_TRUE(std::equal(row, row + drow, &expect[r * drow])) << "row " << r;
            for (int i = 0; i < pad; ++i) ASSERT_EQ(0xA5, row[drow + static_cast<size_t>(i)]) << r;
        }
    }
}

TEST(Resize_Area, withinOneOfOpenCvWhenShrinking) {
    struct Size {
        int sw, sh, dw, dh;
    } sizes[] = {{640, 480, 192, 144}, {333, 250, 100, 75}, {64, 64, 32, 32}, {20, 20, 20, 20}};
    for (int c = 1; c <= 4; ++c)
        for (const Size& s : sizes) {
            SCOPED_TRACE(std::to_string(c) + " channels " + std::to_string(s.sw) + " -> " +
                         std::to_string(s.dw));
            cv::Mat src = scene(s.sw, s.sh, c, 3 * c);
            cv::Mat ref, out(s.dh, s.dw, src.type());
            cv::resize(src, ref, cv::Size(s.dw, s.dh), 0, 0, cv::INTER_AREA);
            ASSERT_EQ(ResizeArea(src.data, s.sw, s.sh, src.step, out.data, s.dw, s.dh, out.step, c),
                      0);
            EXPECT_LE(maxDiff(ref, out), 1);
        }
}

TEST(Resize_Area, weightsTruncationAndHandOver) {
    // Halving: the block mean, truncated: 1 2 / 2 2 gives 1.
    const uint8_t quad[4] = {1, 2, 2, 2};
    uint8_t one = 0;
    ResizeArea(quad, 2, 2, 2, &one, 1, 1, 1, 1);
    EXPECT_EQ(one, 1);
    // 3 -> 2: pixel 0 weighs 0 and 1 by 1 and 0.5, pixel 1 weighs 1 and 2 by 0.5 and 1.
    const uint8_t row[3] = {0, 90, 180};
    uint8_t two[2] = {};
    ResizeArea(row, 3, 1, 3, two, 2, 1, 2, 1);
    EXPECT_EQ(two[0], 30);
    EXPECT_EQ(two[1], 150);
    // Enlarging one axis hands the whole plane to the bilinear resize.
    std::vector<uint8_t> src(40 * 10), a(20 * 15), b(20 * 15);
    kvimgtest::fillRandom(src, 11);
    ResizeArea(src.data(), 40, 10, 40, a.data(), 20, 15, 20, 1);
    ResizeBilinear_c(src.data(), 40, 10, 40, b.data(), 20, 15, 20, 1);
    EXPECT_EQ(a, b);
    // And the reverse: the width grows (10 -> 15) while the height shrinks (40 -> 20).
    std::vector<uint8_t> tall(10 * 40), c(15 * 20), d(15 * 20);
    kvimgtest::fillRandom(tall, 12);
    ResizeArea(tall.data(), 10, 40, 10, c.data(), 15, 20, 15, 1);
    ResizeBilinear_c(tall.data(), 10, 40, 10, d.data(), 15, 20, 15, 1);
    EXPECT_EQ(c, d);
    // 14 -> 13: the last footprint ends a float step past the row; it stays inside it (the byte
    // after the row would pull the mean of 100 below 100).
    uint8_t row14[15];
    std::memset(row14, 100, 14);
    row14[14] = 0;
    uint8_t out13[13] = {};
    ResizeArea(row14, 14, 1, 14, out13, 13, 1, 13, 1);
    EXPECT_EQ(out13[12], 100);
    // One axis kept and the other shrunk is still an area average: rows (or columns) of 1 and 2
    // give 1, where the bilinear blend would round to 2.
    const uint8_t rows12[4] = {1, 1, 2, 2}, cols12[4] = {1, 2, 1, 2};
    uint8_t keptWidth[2] = {}, keptHeight[2] = {};
    ResizeArea(rows12, 2, 2, 2, keptWidth, 2, 1, 2, 1);
    ResizeArea(cols12, 2, 2, 2, keptHeight, 1, 2, 1, 1);
    EXPECT_EQ(keptWidth[0] + 10 * keptWidth[1], 11);
    EXPECT_EQ(keptHeight[0] + 10 * keptHeight[1], 11);
    // Two interleaved channels are averaged apart.
    const uint8_t uv[8] = {10, 200, 20, 100, 30, 0, 40, 50};
    uint8_t uvOut[2] = {};
    ResizeArea(uv, 2, 2, 4, uvOut, 1, 1, 2, 2);
    EXPECT_EQ(uvOut[0], 25);
    EXPECT_EQ(uvOut[1], 87);
    // White stays white: the mean of 255s is the top of the range, not clipped below it.
    const uint8_t white[9] = {255, 255, 255, 255, 255, 255, 255, 255, 255};
    uint8_t whiteOut[4] = {};
    ResizeArea(white, 3, 3, 3, whiteOut, 2, 2, 2, 1);
    EXPECT_EQ(std::count(whiteOut, whiteOut + 4, 255), 4);
    LogCapture log;
    uint8_t untouched = 5;
    EXPECT_EQ(ResizeArea(quad, 2, 2, 2, &untouched, 1, 1, 1, 5), -1);
    EXPECT_TRUE(log.has("channelCount only support[1,4], current is 5\n"));
    EXPECT_EQ(untouched, 5);
    log.clear();
    EXPECT_EQ(ResizeArea(quad, 2, 2, 2, &untouched, 1, 1, 1, 0), -1);
    EXPECT_TRUE(log.has("channelCount only support[1,4], current is 0\n"));
    EXPECT_EQ(untouched, 5);
    log.clear();
    EXPECT_EQ(ResizeArea(quad, 2, 2, 2, &untouched, 1, 0, 1, 1), 0);
    EXPECT_EQ(log.text(), "");
}

// Exact results where the float details show: a footprint's end is (x + 1) x scale, not the start
// plus the scale, and each sample is added with one fused multiply-add. Each row is resized as a
// row and, standing as a column, along the other axis.
TEST(Resize_Area, footprintEndsAndSamplesAreExactInBothAxes) {
    struct Case {
        std::vector<uint8_t> src, dst;
    } cases[] = {
        // 12 -> 11: pixel 5 is 148 when its end is the start plus the scale.
        {{65, 249, 21, 136, 31, 249, 47, 205, 206, 125, 82, 108},
         {80, 210, 49, 100, 121, 147, 139, 205, 145, 89, 105}},
        // 16 -> 10: pixel 3 is 100 when the product is rounded before the sum.
        {{219, 227, 169, 29, 164, 82, 117, 245, 118, 255, 118, 6, 91, 125, 56, 158},
         {222, 165, 96, 101, 197, 169, 138, 48, 103, 119}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src.size());
        const size_t sn = c.src.size(), dn = c.dst.size();
        std::vector<uint8_t> row(dn), column(dn);
        ResizeArea(c.src.data(), sn, 1, sn, row.data(), dn, 1, dn, 1);
        EXPECT_EQ(row, c.dst);
        ResizeArea(c.src.data(), 1, sn, 1, column.data(), 1, dn, 1, 1);
        EXPECT_EQ(column, c.dst);
    }
}

// The last footprint of a column stays inside the plane too (14 -> 13 rows; the row after the
// plane would pull the mean of 100 below 100), and source rows are read at the source stride.
TEST(Resize_Area, readsOnlyThePlaneAtItsStride) {
    uint8_t col14[15];
    std::memset(col14, 100, 14);
    col14[14] = 0;
    uint8_t out13[13] = {};
    ResizeArea(col14, 1, 14, 1, out13, 1, 13, 1, 1);
    EXPECT_EQ(out13[12], 100);
    for (size_t C : {1u, 3u}) {
        SCOPED_TRACE(C);
        const size_t sw = 6, sh = 4, ss = sw * C + 5;
        std::vector<uint8_t> src(ss * sh, 0), dst(3 * 2 * C, 1);
        for (size_t y = 0; y < sh; ++y) std::memset(&src[y * ss], 200, sw * C);
        ResizeArea(src.data(), sw, sh, ss, dst.data(), 3, 2, 3 * C, C);
        EXPECT_EQ(std::count(dst.begin(), dst.end(), 200), static_cast<long>(dst.size()));
    }
}

// Each destination row gets exactly width x channels bytes: the padding after the last pixel of a
// row (where a shorter stride would put the next row) keeps what it held.
TEST(Resize_Area, writesOnlyThePixelsOfEachRow) {
    for (size_t C : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(C);
        const size_t sw = 9, sh = 6, dw = 4, dh = 3, ds = dw * C + 3;
        std::vector<uint8_t> src(sw * sh * C, 200), dst(ds * dh, 7);
        ResizeArea(src.data(), sw, sh, sw * C, dst.data(), dw, dh, ds, C);
        for (size_t y = 0; y < dh; ++y)
            for (size_t i = 0; i < ds; ++i)
                EXPECT_EQ(dst[y * ds + i], i < dw * C ? 200 : 7) << y << " " << i;
    }
}
