/*
 * Runs the plate edge kernel on small matrices and compares its output with references computed
 * here in plain loops. An edge value is the length of the left-right and up-down grey differences,
 * stretched by the smallest and largest value inside the one-pixel border; the border itself stays
 * 0. The tests fill matrices through OpenCV headers laid over their memory, choose colour space
 * and range in a control record, run the kernel and read the result through the same kind of
 * header. Byte results must match exactly, so those references repeat the kernel's order of
 * rounding; computed float references are compared within a tolerance.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <opencv2/core.hpp>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/test/KernelTestUtil.h"

using kvkt::Handle;
using kvkt::Mat;

namespace {

zvivs_alg_utils_plate_gray_edge_param_tag plate(uint32_t cs, uint32_t range) {
    // Value-initialised, so fields not set below are zero instead of indeterminate.
    zvivs_alg_utils_plate_gray_edge_param_tag c{};
    c.src_cs = cs;
    c.normalize_range = range;
    return c;
}

// The 8-bit result of a grey plane, as specified.
cv::Mat referenceBytes(const cv::Mat& g) {
    cv::Mat m = cv::Mat::zeros(g.size(), CV_32F);
    // An image without an interior leaves these start values as they are; mx - mn is then hugely
    // negative, which counts as flat below and avoids using FLT_MAX as an offset.
    float mn = FLT_MAX, mx = 0;
    for (int r = 1; r < g.rows - 1; ++r)
        for (int c = 1; c < g.cols - 1; ++c) {
            // The bytes are promoted to int, so differences may be negative. The sum of squares is
            // at most 2 * 255 * 255 = 130050, which a float holds exactly.
            const int h = g.at<uint8_t>(r, c - 1) - g.at<uint8_t>(r, c + 1);
            const int v = g.at<uint8_t>(r - 1, c) - g.at<uint8_t>(r + 1, c);
            const float e = std::sqrt(static_cast<float>(h * h + v * v));
            m.at<float>(r, c) = e;
            mn = std::min(mn, e);
            mx = std::max(mx, e);
        }
    const bool flat = static_cast<double>(mx) - mn < 1e-5;
    // A flat image keeps its magnitudes and is only multiplied by 255, which also avoids a
    // division by a spread near zero.
    const float off = flat ? 0 : mn, scale = flat ? 255.0f : 255.0f / (mx - mn);
    cv::Mat out = cv::Mat::zeros(g.size(), CV_8U);
    // The product is truncated, not rounded, and goes through int64_t because converting an
    // out-of-range float straight to uint8_t is undefined. The second cast wraps modulo 256: a
    // flat image of magnitude 2 gives 2 * 255 = 510, stored as 510 - 256 = 254.
    for (int r = 1; r < g.rows - 1; ++r)
        for (int c = 1; c < g.cols - 1; ++c)
            out.at<uint8_t>(r, c) =
                static_cast<uint8_t>(static_cast<int64_t>((m.at<float>(r, c) - off) * scale));
    return out;
}

// Returns a header on plane c of image n, not a copy: writing to it changes the matrix, and it
// must not be used after m is gone. The row step is taken from dimension 2, so padded rows are
// handled too.
cv::Mat plane(const Mat& m, int n, int c, int H, int W, int cvType) {
    const int32_t at[4] = {n, c, 0, 0};
    return cv::Mat(H, W, cvType, ZVOP_Matrix_Ptr2(m.get(), at), ZVOP_Matrix_Stepi(m.get(), 2));
}

}  // namespace

TEST(Kernels_PlateGrayEdge, greyPlanesAndFlatImages) {
    Handle h;
    const int H = 9, W = 14;
    Mat src(kvkt::nd, {2, 1, H, W}, ZVOP_MATRIX_8U), dst(kvkt::nd, {2, 1, H, W}, ZVOP_MATRIX_8U);
    // Both planes are filled as one picture of 18 rows, which relies on the planes lying densely
    // one after the other.
    kvkt::randomMat(2 * H, W, CV_8U, 0, 256, 9).copyTo(cv::Mat(2 * H, W, CV_8U, src.data<void>()));
    auto c = plate(ZVOP_IVS_COLORSPACE_Y, 0);
    ASSERT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, src.get(), dst.get(), &c), 0);
    // The reference is computed per plane, so each image has to be stretched by its own minimum
    // and maximum and not by those of the whole batch.
    for (int n = 0; n < 2; ++n)
        EXPECT_EQ(kvkt::differing(plane(dst, n, 0, H, W, CV_8U),
                                  referenceBytes(plane(src, n, 0, H, W, CV_8U))),
                  0)
            << n;

    // A constant image is flat: zeros. A ramp of step 1 (magnitude 2 inside) gives 254.
    plane(src, 0, 0, H, W, CV_8U).setTo(90);
    // Every row is 0, 1, 2, ..., so inside the border the horizontal difference is (x - 1) - (x +
    // 1) = -2 and the vertical one 0.
    for (int r = 0; r < H; ++r)
        for (int x = 0; x < W; ++x)
            plane(src, 1, 0, H, W, CV_8U).at<uint8_t>(r, x) = static_cast<uint8_t>(x);
    ASSERT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, src.get(), dst.get(), &c), 0);
    EXPECT_EQ(cv::countNonZero(plane(dst, 0, 0, H, W, CV_8U)), 0);
    EXPECT_EQ(plane(dst, 1, 0, H, W, CV_8U).at<uint8_t>(4, 5), 254);
    // Row 0 and the last column belong to the border, which stays 0 even where the interior is
    // 254.
    EXPECT_EQ(plane(dst, 1, 0, H, W, CV_8U).at<uint8_t>(0, 5), 0);
    EXPECT_EQ(plane(dst, 1, 0, H, W, CV_8U).at<uint8_t>(4, W - 1), 0);

    // Two rows: nothing inside, zeros only.
    Mat s2(kvkt::nd, {1, 1, 2, 5}, ZVOP_MATRIX_8U), d2(kvkt::nd, {1, 1, 2, 5}, ZVOP_MATRIX_8U);
    plane(s2, 0, 0, 2, 5, CV_8U).setTo(3);
    // Filled with a value other than 0, so the zeros expected below must have been written by the
    // call.
    plane(d2, 0, 0, 2, 5, CV_8U).setTo(7);
    ASSERT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, s2.get(), d2.get(), &c), 0);
    EXPECT_EQ(cv::countNonZero(plane(d2, 0, 0, 2, 5, CV_8U)), 0);

    // A semi-planar source of 12 rows into 8: only the luma rows are read.
    Mat yuv(kvkt::nd, {1, 1, 12, W}, ZVOP_MATRIX_8U), d8(kvkt::nd, {1, 1, 8, W}, ZVOP_MATRIX_8U);
    cv::Mat all = plane(yuv, 0, 0, 12, W, CV_8U);
    kvkt::randomMat(12, W, CV_8U, 0, 256, 2).copyTo(all);
    c = plate(ZVOP_IVS_COLORSPACE_YUV420SP, 0);
    ASSERT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, yuv.get(), d8.get(), &c), 0);
    // The reference sees a crop of 8 rows, so row 7 is its border and must be 0; a kernel that
    // used row 8 as a lower neighbour would put edges there.
    EXPECT_EQ(
        kvkt::differing(plane(d8, 0, 0, 8, W, CV_8U), referenceBytes(all(cv::Rect(0, 0, W, 8)))),
        0);
}

TEST(Kernels_PlateGrayEdge, floatPlanesRangesAndInPlace) {
    Handle h;
    const int H = 7, W = 10;
    const cv::Mat r = kvkt::randomMat(H, W, CV_32F, 0, 255, 1),
                  g = kvkt::randomMat(H, W, CV_32F, 0, 255, 2),
                  b = kvkt::randomMat(H, W, CV_32F, 0, 255, 3);
    Mat rgb(kvkt::nd, {1, 3, H, W}, ZVOP_MATRIX_32F), bgr(kvkt::nd, {1, 3, H, W}, ZVOP_MATRIX_32F);
    // The temporary headers already have the right size and type, so copyTo writes into the matrix
    // memory instead of allocating a new buffer.
    r.copyTo(plane(rgb, 0, 0, H, W, CV_32F)), g.copyTo(plane(rgb, 0, 1, H, W, CV_32F)),
        b.copyTo(plane(rgb, 0, 2, H, W, CV_32F));
    b.copyTo(plane(bgr, 0, 0, H, W, CV_32F)), g.copyTo(plane(bgr, 0, 1, H, W, CV_32F)),
        r.copyTo(plane(bgr, 0, 2, H, W, CV_32F));
    Mat e1(kvkt::nd, {1, 1, H, W}, ZVOP_MATRIX_32F), e2(kvkt::nd, {1, 1, H, W}, ZVOP_MATRIX_32F);
    auto c = plate(ZVOP_IVS_COLORSPACE_RGBP, 1);
    ASSERT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, rgb.get(), e1.get(), &c), 0);
    c = plate(ZVOP_IVS_COLORSPACE_BGRP, 1);
    ASSERT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, bgr.get(), e2.get(), &c), 0);
    // A header on e1's interior, so it shows the result of each later run into e1 as well. The
    // border is left out because its zeros would hide an interior minimum above 0.
    const cv::Mat inner1 = plane(e1, 0, 0, H, W, CV_32F)(cv::Rect(1, 1, W - 2, H - 2));
    // The same picture is stored in both plane orders, so the edges must be identical to the bit.
    EXPECT_EQ(kvkt::differing(plane(e1, 0, 0, H, W, CV_32F), plane(e2, 0, 0, H, W, CV_32F)), 0);
    double mn = 0, mx = 0;
    cv::minMaxLoc(inner1, &mn, &mx);
    EXPECT_FLOAT_EQ(static_cast<float>(mn), 0.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(mx), 1.0f);
    // For float output range 0 means [-1, 1], unlike the byte output above, where the same value
    // gives 0 to 255.
    c = plate(ZVOP_IVS_COLORSPACE_RGBP, 0);
    ASSERT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, rgb.get(), e1.get(), &c), 0);
    cv::minMaxLoc(inner1, &mn, &mx);
    EXPECT_NEAR(mn, -1.0, 1e-6);
    EXPECT_NEAR(mx, 1.0, 1e-6);
    // Any other range has offset 0 and scale 0: the interior becomes 0.
    c = plate(ZVOP_IVS_COLORSPACE_RGBP, 2);
    ASSERT_EQ(PlateGrayEdge_c(h.unit(), rgb.get(), e1.get(), &c), 0);
    EXPECT_EQ(cv::countNonZero(inner1), 0);

    // Four planes and no source: planes 0-2 are the picture and stay, plane 3 takes the edges.
    Mat four(kvkt::nd, {1, 4, H, W}, ZVOP_MATRIX_32F);
    // Each plane is constant but has its own value (40, 41, 42), so a plane that was overwritten
    // or swapped would show.
    for (int k = 0; k < 3; ++k) plane(four, 0, k, H, W, CV_32F).setTo(40.0f + k);
    c = plate(ZVOP_IVS_COLORSPACE_RGBP, 0);
    ASSERT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, nullptr, four.get(), &c), 0);
    EXPECT_EQ(plane(four, 0, 1, H, W, CV_32F).at<float>(3, 3), 41.0f);
    // The magnitude is 0 and the range [-1, 1], so 0 * 2 - 1 = -1. The border checked next is not
    // normalised and stays 0.
    EXPECT_EQ(plane(four, 0, 3, H, W, CV_32F).at<float>(3, 3), -1.0f)
        << "flat: minimum 0, maximum 1";
    EXPECT_EQ(plane(four, 0, 3, H, W, CV_32F).at<float>(0, 3), 0.0f);

    // Four planes with a source: planes 0-2 are the source's planes, plane 3 its edges.
    c = plate(ZVOP_IVS_COLORSPACE_RGBP, 1);
    // e1 still holds the zeros of the run with range 2, so it is computed again to serve as the
    // expected plane 3.
    ASSERT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, rgb.get(), e1.get(), &c), 0);
    ASSERT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, rgb.get(), four.get(), &c), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(kvkt::differing(plane(four, 0, k, H, W, CV_32F), plane(rgb, 0, k, H, W, CV_32F)),
                  0)
            << "plane " << k;
    EXPECT_EQ(kvkt::differing(plane(four, 0, 3, H, W, CV_32F), plane(e1, 0, 0, H, W, CV_32F)), 0);

    // An 8-bit destination without a source has nothing to read: refused.
    Mat bytes(kvkt::nd, {1, 4, H, W}, ZVOP_MATRIX_8U);
    LogCapture log;
    EXPECT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, nullptr, bytes.get(), &c), -1);
}

// Red and blue weigh differently in the grey value (0.299 and 0.114): with only those two planes
// varying, the normalised edges follow 0.299 R + 0.114 B in the order the colour space names the
// planes, not the other way round.
TEST(Kernels_PlateGrayEdge, floatPlanesWeighRedAndBlueByTheColourSpace) {
    Handle h;
    const int H = 8, W = 9;
    const cv::Mat r = kvkt::randomMat(H, W, CV_32F, 0, 255, 4),
                  b = kvkt::randomMat(H, W, CV_32F, 0, 255, 5);
    // Green is constant, so its share drops out of the differences apart from rounding.
    const cv::Mat g(H, W, CV_32F, cv::Scalar(90.0f));
    cv::Mat m = cv::Mat::zeros(H, W, CV_32F);
    float mn = FLT_MAX, mx = 0;
    const auto grey = [&](int y, int x) {
        return 0.299f * r.at<float>(y, x) + 0.587f * g.at<float>(y, x) + 0.114f * b.at<float>(y, x);
    };
    for (int y = 1; y < H - 1; ++y)
        for (int x = 1; x < W - 1; ++x) {
            const float dh = grey(y, x - 1) - grey(y, x + 1), dv = grey(y - 1, x) - grey(y + 1, x);
            m.at<float>(y, x) = std::sqrt(dh * dh + dv * dv);
            mn = std::min(mn, m.at<float>(y, x));
            mx = std::max(mx, m.at<float>(y, x));
        }
    // The expected edges are computed once for both passes: only the storage order of red and blue
    // changes, so a kernel that ignored the colour space would fail one of them.
    for (const uint32_t cs : {ZVOP_IVS_COLORSPACE_RGBP, ZVOP_IVS_COLORSPACE_BGRP}) {
        const bool rgb = cs == ZVOP_IVS_COLORSPACE_RGBP;
        Mat src(kvkt::nd, {1, 3, H, W}, ZVOP_MATRIX_32F),
            edges(kvkt::nd, {1, 1, H, W}, ZVOP_MATRIX_32F);
        (rgb ? r : b).copyTo(plane(src, 0, 0, H, W, CV_32F));
        g.copyTo(plane(src, 0, 1, H, W, CV_32F));
        (rgb ? b : r).copyTo(plane(src, 0, 2, H, W, CV_32F));
        auto c = plate(cs, 1);
        ASSERT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, src.get(), edges.get(), &c), 0);
        const cv::Mat e = plane(edges, 0, 0, H, W, CV_32F);
        // The reference rounds each product separately and not in the kernel's exact order, hence
        // a tolerance here.
        for (int y = 1; y < H - 1; ++y)
            for (int x = 1; x < W - 1; ++x)
                EXPECT_NEAR(e.at<float>(y, x), (m.at<float>(y, x) - mn) / (mx - mn), 1e-4)
                    << (rgb ? "RGB" : "BGR") << " at " << y << "," << x;
    }
}

// Interleaved RGB and ARGB pixels: the grey value G * 0.587, + R * 0.299, + B * 0.114 (fused).
TEST(Kernels_PlateGrayEdge, interleavedColourPixels) {
    Handle h;
    const int H = 8, W = 11;
    for (uint32_t cs : {ZVOP_IVS_COLORSPACE_RGB, ZVOP_IVS_COLORSPACE_ARGB}) {
        // at is the byte offset of red within a pixel; for ARGB it skips the leading alpha. Pixel
        // 2 of an ARGB row starts at byte 8, so red, green and blue are bytes 9, 10 and 11.
        const int px = cs == ZVOP_IVS_COLORSPACE_RGB ? 3 : 4, at = px == 3 ? 0 : 1;
        const uint32_t type = px == 3 ? ZVOP_MATRIX_8UC3 : ZVOP_MATRIX_8UC4;
        Mat src(kvkt::nd, {1, 1, H, W}, type), dst(kvkt::nd, {1, 1, H, W}, ZVOP_MATRIX_8U);
        const cv::Mat pixels = kvkt::randomMat(H, W * px, CV_8U, 0, 256, px);
        pixels.copyTo(cv::Mat(H, W * px, CV_8U, src.data<void>()));
        auto c = plate(cs, 0);
        ASSERT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, src.get(), dst.get(), &c), 0);
        auto gray = [&](int r, int x) {
            const uint8_t* q = pixels.ptr<uint8_t>(r) + x * px + at;
            return std::fma(static_cast<float>(q[2]), 0.114f,
                            std::fma(static_cast<float>(q[0]), 0.299f, q[1] * 0.587f));
        };
        cv::Mat m = cv::Mat::zeros(H, W, CV_32F);
        float mn = FLT_MAX, mx = 0;
        for (int r = 1; r < H - 1; ++r)
            for (int x = 1; x < W - 1; ++x) {
                const float a = gray(r, x - 1) - gray(r, x + 1),
                            b = gray(r - 1, x) - gray(r + 1, x);
                // Only b * b is rounded on its own; a * a enters fused. Swapping the two could
                // change the last bit and, after truncation, the byte.
                m.at<float>(r, x) = std::sqrt(std::fma(a, a, b * b));
                mn = std::min(mn, m.at<float>(r, x));
                mx = std::max(mx, m.at<float>(r, x));
            }
        // There is no flat case here: the random pixels are relied on to give a spread above zero.
        const float scale = 255.0f / (mx - mn);
        const cv::Mat out = plane(dst, 0, 0, H, W, CV_8U);
        for (int r = 1; r < H - 1; ++r)
            for (int x = 1; x < W - 1; ++x)
                ASSERT_EQ(
                    out.at<uint8_t>(r, x),
                    static_cast<uint8_t>(static_cast<int64_t>((m.at<float>(r, x) - mn) * scale)))
                    << cs << " " << r << "," << x;
    }
}

// The float path calls an image flat when its magnitudes spread by less than 1e-5: such an image
// keeps its magnitudes (minimum 0, maximum 1), a wider spread is stretched to [0, 1].
TEST(Kernels_PlateGrayEdge, aSpreadBelowTheFlatLimitIsNotStretched) {
    Handle h;
    const int H = 5, W = 10;
    for (const float k : {2e-7f, 2e-6f}) {  // magnitudes 4 k x: spreads 5.6e-6 and 5.6e-5
        Mat src(kvkt::nd, {1, 3, H, W}, ZVOP_MATRIX_32F),
            edge(kvkt::nd, {1, 1, H, W}, ZVOP_MATRIX_32F);
        // The three planes are equal and the grey weights add up to 1, so the grey value is k * x
        // * x as well. Its horizontal difference is k * ((x - 1)^2 - (x + 1)^2) = -4 k x, and
        // equal rows add nothing. Inside, x runs from 1 to 8, giving a spread of 28 k.
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    plane(src, 0, p, H, W, CV_32F).at<float>(y, x) = k * static_cast<float>(x * x);
        auto c = plate(ZVOP_IVS_COLORSPACE_RGBP, 1);
        ASSERT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, src.get(), edge.get(), &c), 0);
        double mn = 0, mx = 0;
        // For the smaller k the largest magnitude is 4 * 2e-7 * 8 = 6.4e-6, far below the 1e-4
        // limit, whereas stretching would have made it 1.
        cv::minMaxLoc(plane(edge, 0, 0, H, W, CV_32F)(cv::Rect(1, 1, W - 2, H - 2)), &mn, &mx);
        if (k < 1e-6f)
            EXPECT_LT(mx, 1e-4) << "flat: the magnitudes themselves";
        else
            EXPECT_NEAR(mx, 1.0, 1e-5) << "stretched";
    }
}
