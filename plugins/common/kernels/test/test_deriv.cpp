#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/test/KernelTestUtil.h"

using kvkt::Handle;
using kvkt::Mat;

namespace {

zvivs_alg_utils_sobel_param_tag sobel(int ksize, float scale = 1, float delta = 0, int border = 2) {
    return zvivs_alg_utils_sobel_param_tag{ksize, scale, delta, border};
}

}  // namespace

// Integer kernels of sizes 3, 5 and 7 equal OpenCV's Sobel with BORDER_REFLECT, scale and delta
// included.
TEST(Kernels_Sobel, equalsOpenCvWithReflectedBorders) {
    Handle h;
    const cv::Mat src = kvkt::randomMat(31, 45, CV_8U, 0, 8, 3);
    for (int ksize : {3, 5, 7})
        for (auto [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}, std::pair{2, 0}}) {
            for (auto [scale, delta] : {std::pair{1.0f, 0.0f}, std::pair{2.0f, -7.0f}}) {
                Mat s(src, ZVOP_MATRIX_8U), d(31, 45, ZVOP_MATRIX_16S);
                const auto c = sobel(ksize, scale, delta);
                ASSERT_EQ(Sobel(h.unit(), s.ref(), 1, d.ref(), dx, dy, &c), 0);
                cv::Mat ref;
                cv::Sobel(src, ref, CV_16S, dx, dy, ksize, scale, delta, cv::BORDER_REFLECT);
                EXPECT_EQ(kvkt::differing(d.view(), ref), 0)
                    << ksize << " " << dx << "," << dy << " scale " << scale;
            }
        }
    EXPECT_TRUE(h.unit()->scratch.empty()) << "the bordered copies are given back";
}

// The tap-by-tap form, every step truncated toward zero: a fractional scale with or without a
// delta, and the largest kernel, whose products pass the doubles' exact integers (so the
// accumulator is not the 16-bit wrap of the exact sum).
TEST(Kernels_Sobel, fractionalScaleAndLargeKernelsTruncateEveryTap) {
    struct Case {
        int ksize;
        float scale, delta;
        int rows, cols;
    } cases[] = {{3, 0.3f, 1.5f, 9, 11}, {3, 0.3f, 0.0f, 9, 11}, {31, 1.0f, 0.0f, 34, 36}};
    Handle h;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.ksize * 100 + static_cast<int>(t.delta * 10));
        const cv::Mat src = kvkt::randomMat(t.rows, t.cols, CV_8U, 0, 256, 8);
        Mat s(src, ZVOP_MATRIX_8U), d(t.rows, t.cols, ZVOP_MATRIX_16S);
        const auto c = sobel(t.ksize, t.scale, t.delta, 1);
        ASSERT_EQ(Sobel(h.unit(), s.ref(), 1, d.ref(), 1, 0, &c), 0);
        double kx[31], ky[31];
        int lx = 0, ly = 0;
        ASSERT_EQ(getSobelKernels(kx, &lx, ky, &ly, 1, 0, t.ksize, t.scale), 0);
        const int n = t.ksize, r = n / 2;
        cv::Mat b;
        cv::copyMakeBorder(src, b, r, r, r, r, cv::BORDER_REPLICATE);
        for (int y = 0; y < t.rows; ++y)
            for (int x = 0; x < t.cols; ++x) {
                int16_t acc = 0;
                for (int m = 0; m < n; ++m)
                    for (int k = 0; k < n; ++k)
                        acc = static_cast<int16_t>(static_cast<int64_t>(
                            std::fma(static_cast<double>(b.at<uint8_t>(y + m, x + k)),
                                     ky[m] * kx[k], static_cast<double>(acc))));
                const int16_t want = static_cast<int16_t>(static_cast<int64_t>(acc + t.delta));
                ASSERT_EQ(d.view().at<int16_t>(y, x), want) << y << "," << x;
            }
    }
}

// Every border type: the result is OpenCV's Sobel over the copy bordered the same way, so the
// border pixels the kernel reaches are the type's (constant 0, replicate, reflect, wrap, reflect
// without the edge pixel). A destination smaller than the source takes the top-left results.
TEST(Kernels_Sobel, everyBorderTypeEqualsOpenCvOverTheBorderedCopy) {
    Handle h;
    const cv::Mat src = kvkt::randomMat(13, 17, CV_8U, 1, 256, 21);
    for (int border = 0; border <= 4; ++border)
        for (int ksize : {3, 5})
            for (auto [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
                const int r = ksize / 2;
                cv::Mat b, full;
                cv::copyMakeBorder(src, b, r, r, r, r, border, cv::Scalar(0));
                cv::Sobel(b, full, CV_16S, dx, dy, ksize);
                const cv::Mat ref = full(cv::Rect(r, r, src.cols, src.rows));
                Mat s(src, ZVOP_MATRIX_8U), d(13, 17, ZVOP_MATRIX_16S),
                    part(9, 11, ZVOP_MATRIX_16S);
                const auto c = sobel(ksize, 1, 0, border);
                ASSERT_EQ(Sobel(h.unit(), s.ref(), 1, d.ref(), dx, dy, &c), 0) << border;
                EXPECT_EQ(kvkt::differing(d.view(), ref), 0)
                    << "border " << border << " ksize " << ksize << " " << dx << "," << dy;
                ASSERT_EQ(Sobel(h.unit(), s.ref(), 1, part.ref(), dx, dy, &c), 0) << border;
                EXPECT_EQ(kvkt::differing(part.view(), ref(cv::Rect(0, 0, 11, 9))), 0) << border;
            }
}

TEST(Kernels_Sobel, kernelsEdgesAndRefusals) {
    Handle h;
    double kx[31], ky[31];
    int lx = 0, ly = 0;
    ASSERT_EQ(getSobelKernels(kx, &lx, ky, &ly, 1, 0, 5, 1.0f), 0);
    EXPECT_EQ(std::vector<double>(kx, kx + 5), (std::vector<double>{-1, -2, 0, 2, 1}));
    EXPECT_EQ(std::vector<double>(ky, ky + 5), (std::vector<double>{1, 4, 6, 4, 1}));
    // The scale goes into the vector across the derivative: ky for an x derivative, else kx; only
    // the kernel's own coefficients are written.
    std::fill(kx, kx + 31, 7.0);
    std::fill(ky, ky + 31, 7.0);
    ASSERT_EQ(getSobelKernels(kx, &lx, ky, &ly, 1, 0, 3, 2.0f), 0);
    EXPECT_EQ(kx[3], 7.0);
    EXPECT_EQ(ky[3], 7.0);
    EXPECT_EQ(std::vector<double>(kx, kx + 3), (std::vector<double>{-1, 0, 1}));
    EXPECT_EQ(std::vector<double>(ky, ky + 3), (std::vector<double>{2, 4, 2}));
    ASSERT_EQ(getSobelKernels(kx, &lx, ky, &ly, 0, 1, 3, 2.0f), 0);
    EXPECT_EQ(std::vector<double>(kx, kx + 3), (std::vector<double>{2, 4, 2}));
    EXPECT_EQ(std::vector<double>(ky, ky + 3), (std::vector<double>{-1, 0, 1}));

    cv::Mat step = cv::Mat::zeros(8, 10, CV_8U);
    step(cv::Rect(5, 0, 5, 8)) = 100;
    Mat s(step, ZVOP_MATRIX_8U), d(8, 10, ZVOP_MATRIX_16S);
    auto c = sobel(3);
    ASSERT_EQ(Sobel(h.unit(), s.ref(), 1, d.ref(), 1, 0, &c), 0);
    EXPECT_EQ(d.view().at<int16_t>(3, 4), 400);
    EXPECT_EQ(d.view().at<int16_t>(3, 5), 400);
    EXPECT_EQ(d.view().at<int16_t>(3, 3), 0);
    s.view().setTo(37);
    ASSERT_EQ(Sobel(h.unit(), s.ref(), 1, d.ref(), 0, 1, &c), 0);
    EXPECT_EQ(cv::countNonZero(d.view()), 0);
    // Size 1 without a derivative is the 1 x 1 kernel (1): a copy.
    s.view().setTo(0);
    s.view().at<uint8_t>(2, 3) = 9;
    auto one = sobel(1);
    ASSERT_EQ(Sobel(h.unit(), s.ref(), 1, d.ref(), 0, 0, &one), 0);
    EXPECT_EQ(d.view().at<int16_t>(2, 3), 9);
    EXPECT_EQ(cv::countNonZero(d.view()), 1);

    LogCapture log;
    d.view().setTo(5);
    struct Bad {
        int ksize, dx, dy;
        const char* text;
    } bad[] = {{4, 1, 0, "The kernel size must be odd"},
               {33, 1, 0, "The kernel size must be odd"},
               {3, 3, 0, " dx/dy should be less than ksize"},
               {3, 0, 3, " dx/dy should be less than ksize"},
               {1, 1, 0, " dx/dy should be less than ksize"},
               // a negative order would take more smoothing steps than the kernel has taps
               {3, -1, 0, " dx/dy should be less than ksize"},
               {5, 0, -2, " dx/dy should be less than ksize"}};
    for (const Bad& b : bad) {
        log.clear();
        c = sobel(b.ksize);
        EXPECT_EQ(Sobel(h.unit(), s.ref(), 1, d.ref(), b.dx, b.dy, &c), -1);
        EXPECT_TRUE(log.has(b.text)) << b.ksize;
        EXPECT_TRUE(log.has("The kernel size get fail !!"));
    }
    EXPECT_EQ(cv::countNonZero(d.view() != 5), 0);
    Mat wrong(8, 10, ZVOP_MATRIX_16U);
    c = sobel(3);
    EXPECT_EQ(Sobel(h.unit(), s.ref(), 1, wrong.ref(), 1, 0, &c), -1);
    // A destination larger than the source would read past the bordered copy.
    for (auto [rows, cols] : {std::pair{9, 10}, std::pair{8, 11}}) {
        Mat large(rows, cols, ZVOP_MATRIX_16S);
        large.view().setTo(5);
        EXPECT_EQ(Sobel(h.unit(), s.ref(), 1, large.ref(), 1, 0, &c), -1) << rows << "x" << cols;
        EXPECT_EQ(cv::countNonZero(large.view() != 5), 0);
    }
}

// Every image of a call is filtered; an image with a destination of another type fails the call
// there, the images before it complete.
TEST(Kernels_Sobel, everyImageAndAFailureAtALaterOne) {
    Handle h;
    cv::Mat step = cv::Mat::zeros(6, 8, CV_8U);
    step(cv::Rect(4, 0, 4, 6)) = 50;
    Mat a(step, ZVOP_MATRIX_8U), b(step, ZVOP_MATRIX_8U), da(6, 8, ZVOP_MATRIX_16S),
        db(6, 8, ZVOP_MATRIX_16S), wrong(6, 8, ZVOP_MATRIX_16U);
    zvop_matrix_t src[2] = {a.get(), b.get()}, dst[2] = {da.get(), db.get()};
    const auto c = sobel(3);
    ASSERT_EQ(Sobel(h.unit(), src, 2, dst, 1, 0, &c), 0);
    EXPECT_EQ(da.view().at<int16_t>(2, 3), 200);
    EXPECT_EQ(db.view().at<int16_t>(2, 3), 200);
    da.view().setTo(5);
    wrong.view().setTo(5);
    zvop_matrix_t mixed[2] = {da.get(), wrong.get()};
    EXPECT_EQ(Sobel(h.unit(), src, 2, mixed, 1, 0, &c), -1);
    EXPECT_EQ(da.view().at<int16_t>(2, 3), 200);
    EXPECT_EQ(cv::countNonZero(wrong.view() != 5), 0);
}

// A border type the bordered copy does not know fails the call at that image: -1, the border
// message, and the destination untouched.
TEST(Kernels_Sobel, anUnknownBorderTypeFailsTheImage) {
    Handle h;
    cv::Mat img = cv::Mat::zeros(6, 8, CV_8U);
    img(cv::Rect(4, 0, 4, 6)) = 50;
    Mat s(img, ZVOP_MATRIX_8U), d(6, 8, ZVOP_MATRIX_16S);
    d.view().setTo(5);
    LogCapture log;
    const auto c = sobel(3, 1, 0, 9);
    EXPECT_EQ(Sobel(h.unit(), s.ref(), 1, d.ref(), 1, 0, &c), -1);
    EXPECT_TRUE(log.has("copyMakeBorder failed.")) << log.text();
    EXPECT_EQ(cv::countNonZero(d.view() != 5), 0);
}

TEST(Kernels_MagAndAng, magnitudesAnglesAndThresholds) {
    Handle h;
    struct Case {
        bool horizontal;
        uint32_t magFlag, angFlag, thresh;
        uint16_t mag;
        uint8_t ang;
        bool reversed = false;  // the ramp falls instead of rising
    } cases[] = {
        {true, 0, 0, 0, 16, 0},  // ramp of 2 per column: gx = 16, angle 0 -> code 0
        {true, 1, 1, 0, 16, 0},
        {false, 0, 0, 0, 16, 2},  // ramp downwards: 90 degrees -> code 2, byte 64
        {false, 0, 1, 0, 16, 64},
        {true, 0, 0, 17, 0, 0},   // below the threshold
        {true, 0, 0, 16, 16, 0},  // at the threshold it stays, L1 and L2 alike
        {true, 1, 0, 16, 16, 0},
        {true, 1, 0, 17, 0, 0},
        // Falling ramps: 180 and 270 degrees, negative angles moved up by a full turn.
        {true, 0, 1, 0, 16, 128, true},
        {false, 0, 1, 0, 16, 192, true},
        // L1 compares the low 16 bits of the threshold, L2 the whole of it.
        {true, 0, 0, 65536, 16, 0},
        {true, 1, 0, 65536, 0, 0},
    };
    for (const Case& c : cases) {
        Mat src(6, 6, ZVOP_MATRIX_8UC1), mag(6, 6, ZVOP_MATRIX_16UC1), ang(6, 6, ZVOP_MATRIX_8UC1);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                src.view().at<uint8_t>(y, x) = static_cast<uint8_t>(
                    c.reversed ? 2 * (5 - (c.horizontal ? x : y)) : 2 * (c.horizontal ? x : y));
        zvivs_alg_utils_mag_and_ang_param_tag ctrl{c.thresh, 3, c.magFlag, c.angFlag};
        ASSERT_EQ(ZVIVS_ALG_Utils_MagAndAng(h.h, src.ref(), 1, mag.ref(), ang.ref(), &ctrl), 0);
        EXPECT_EQ(mag.view().at<uint16_t>(2, 2), c.mag) << c.thresh << " " << c.reversed;
        EXPECT_EQ(ang.view().at<uint8_t>(2, 2), c.ang) << c.thresh << " " << c.reversed;
    }

    // The L1 magnitude is |gx| + |gy| of the reflected 3 x 3 Sobel derivatives.
    const cv::Mat img = kvkt::randomMat(40, 52, CV_8U, 0, 256, 12);
    Mat src(img, ZVOP_MATRIX_8U), mag(40, 52, ZVOP_MATRIX_16UC1);
    zvivs_alg_utils_mag_and_ang_param_tag ctrl{0, 3, 0, 0};
    ASSERT_EQ(ZVIVS_ALG_Utils_MagAndAng(h.h, src.ref(), 1, mag.ref(), nullptr, &ctrl), 0);
    cv::Mat gx, gy, sum;
    cv::Sobel(img, gx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REFLECT);
    cv::Sobel(img, gy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REFLECT);
    gx.convertTo(gx, CV_32S);
    gy.convertTo(gy, CV_32S);
    sum = cv::abs(gx) + cv::abs(gy);
    sum.convertTo(sum, CV_16U);
    EXPECT_EQ(kvkt::differing(mag.view(), sum), 0);
}

// The source's contents are in its hardware view and the outputs were last held by the hardware:
// the derivatives read the hardware's source, and the outputs read back on the CPU are the
// results, not what the hardware had left there.
TEST(Kernels_MagAndAng, handsItsMatricesOverFromTheHardware) {
    Handle h;
    Mat src(6, 6, ZVOP_MATRIX_8UC1), mag(6, 6, ZVOP_MATRIX_16UC1), ang(6, 6, ZVOP_MATRIX_8UC1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) src.view().at<uint8_t>(y, x) = static_cast<uint8_t>(2 * y);
    ZVOP_Matrix_Write_HW(src.get());
    std::memset(ZVOP_Matrix_Ptr(src.get(), 0, 0), 0, 36);  // stale CPU view: no gradient
    for (zvop_matrix_t out : {mag.get(), ang.get()}) {
        ZVOP_Matrix_Write_HW(out);
        std::memset(ZVOP_Matrix_Ptr_HW(out, 0, 0), 0x33, 6 * ZVOP_Matrix_Step(out));
    }
    zvivs_alg_utils_mag_and_ang_param_tag ctrl{0, 3, 0, 1};
    ASSERT_EQ(ZVIVS_ALG_Utils_MagAndAng(h.h, src.ref(), 1, mag.ref(), ang.ref(), &ctrl), 0);
    EXPECT_EQ(mag.view().at<uint16_t>(2, 2), 16);
    EXPECT_EQ(ang.view().at<uint8_t>(2, 2), 64);
}

// A plane ramp a x + b y gives gx = 8 a and gy = 8 b under the 3 x 3 kernels: one ramp per sector
// of the eight-direction code (angles turned to 360 - a), and the angle byte of each.
TEST(Kernels_MagAndAng, everySectorOfTheDirectionCode) {
    Handle h;
    struct Case {
        int a, b;  // ramp per column and per row
        uint8_t code, byte;
    } cases[] = {
        {1, 0, 0, 0},    {1, 1, 1, 32},    {0, 1, 2, 64},   {-1, 1, 3, 96},
        {-1, 0, 4, 128}, {-1, -1, 5, 160}, {0, -1, 6, 192}, {1, -1, 7, 224},
        {2, -1, 7, 237}, {1, 2, 1, 45},    {-2, 1, 3, 109}, {-1, -2, 5, 173},
    };
    for (const Case& c : cases) {
        Mat src(6, 6, ZVOP_MATRIX_8UC1), mag(6, 6, ZVOP_MATRIX_16UC1);
        Mat code(6, 6, ZVOP_MATRIX_8UC1), byte(6, 6, ZVOP_MATRIX_8UC1);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                src.view().at<uint8_t>(y, x) = static_cast<uint8_t>(100 + c.a * x + c.b * y);
        zvivs_alg_utils_mag_and_ang_param_tag ctrl{0, 3, 0, 0};
        ASSERT_EQ(ZVIVS_ALG_Utils_MagAndAng(h.h, src.ref(), 1, mag.ref(), code.ref(), &ctrl), 0);
        ctrl.ang_calc_flag = 1;
        ASSERT_EQ(ZVIVS_ALG_Utils_MagAndAng(h.h, src.ref(), 1, mag.ref(), byte.ref(), &ctrl), 0);
        EXPECT_EQ(code.view().at<uint8_t>(2, 3), c.code) << c.a << "," << c.b;
        EXPECT_EQ(byte.view().at<uint8_t>(2, 3), c.byte) << c.a << "," << c.b;
        EXPECT_EQ(mag.view().at<uint16_t>(2, 3), 8 * (std::abs(c.a) + std::abs(c.b)));
        ctrl.mag_calc_flag = 1;  // the L2 magnitude, truncated
        ASSERT_EQ(ZVIVS_ALG_Utils_MagAndAng(h.h, src.ref(), 1, mag.ref(), nullptr, &ctrl), 0);
        EXPECT_EQ(mag.view().at<uint16_t>(2, 3),
                  static_cast<int>(std::sqrt(64.0 * (c.a * c.a + c.b * c.b))))
            << c.a << "," << c.b;
    }
}

// Pairs of different sizes each get their own full derivatives in one call, the larger second.
TEST(Kernels_MagAndAng, pairsOfDifferentSizes) {
    Handle h;
    const cv::Mat small = kvkt::randomMat(6, 8, CV_8U, 0, 256, 21);
    const cv::Mat large = kvkt::randomMat(48, 64, CV_8U, 0, 256, 22);
    Mat s0(small, ZVOP_MATRIX_8U), s1(large, ZVOP_MATRIX_8U);
    Mat m0(6, 8, ZVOP_MATRIX_16UC1), m1(48, 64, ZVOP_MATRIX_16UC1);
    zvop_matrix_t src[2] = {s0.get(), s1.get()}, mag[2] = {m0.get(), m1.get()};
    zvivs_alg_utils_mag_and_ang_param_tag ctrl{0, 3, 0, 0};
    ASSERT_EQ(ZVIVS_ALG_Utils_MagAndAng(h.h, src, 2, mag, nullptr, &ctrl), 0);
    EXPECT_GE(ZVOP_Buffer_Size(h.unit()->work_buffer), 48u * 64 * 4)
        << "the work area holds both derivatives of the largest pair";
    const cv::Mat* imgs[2] = {&small, &large};
    const Mat* mags[2] = {&m0, &m1};
    for (int i = 0; i < 2; ++i) {
        cv::Mat gx, gy, sum;
        cv::Sobel(*imgs[i], gx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REFLECT);
        cv::Sobel(*imgs[i], gy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REFLECT);
        gx.convertTo(gx, CV_32S);
        gy.convertTo(gy, CV_32S);
        sum = cv::abs(gx) + cv::abs(gy);
        sum.convertTo(sum, CV_16U);
        EXPECT_EQ(kvkt::differing(mags[i]->view(), sum), 0) << "pair " << i;
    }
}
