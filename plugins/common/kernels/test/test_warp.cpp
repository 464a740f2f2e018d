#include <cmath>
#include <opencv2/imgproc.hpp>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/test/KernelTestUtil.h"

using kvkt::Handle;
using kvkt::Mat;

namespace {

zvivs_alg_utils_warp_param_tag warp(uint32_t flags, uint32_t border, double value = 0) {
    zvivs_alg_utils_warp_param_tag c{};
    c.flags = flags;
    c.borderType = border;
    for (double& v : c.borderValue) v = value;
    return c;
}

Mat mapOf(const cv::Mat& m, uint32_t type) {
    cv::Mat conv;
    m.convertTo(conv, type == ZVOP_MATRIX_64FC1 ? CV_64F : CV_32F);
    return Mat(conv, type);
}

}  // namespace

// Within one level of warpAffine on at least 99.9% of the pixels, for every pixel type, both
// border kinds and both map precisions.
TEST(Kernels_WarpAffine, closeToOpenCv) {
    Handle h;
    const uint32_t types[] = {ZVOP_MATRIX_8UC1,  16,  ZVOP_MATRIX_8UC3, ZVOP_MATRIX_8UC4,
                              ZVOP_MATRIX_32FC1, 0x25};
    const cv::Mat M = cv::getRotationMatrix2D(cv::Point2f(30.3f, 21.7f), 17.0, 0.83);
    for (uint32_t type : types) {
        const int cvType = kvkt::cvTypeOf(type);
        const cv::Mat img = kvkt::randomMat(47, 63, cvType, 0, 255, type);
        cv::Mat smooth;
        cv::GaussianBlur(img, smooth, cv::Size(5, 5), 1.5);
        for (uint32_t border : {0u, 1u})
            for (uint32_t mtype : {ZVOP_MATRIX_32FC1, ZVOP_MATRIX_64FC1}) {
                Mat s(smooth, type), d(41, 57, type), m = mapOf(M, mtype);
                const auto c = warp(0, border, 77);
                ASSERT_EQ(ZVIVS_ALG_Utils_WarpAffine(h.h, s.ref(), 1, m.ref(), d.ref(), &c), 0);
                cv::Mat ref;
                cv::warpAffine(smooth, ref, M, cv::Size(57, 41), cv::INTER_LINEAR,
                               border ? cv::BORDER_REPLICATE : cv::BORDER_CONSTANT,
                               cv::Scalar::all(77));
                cv::Mat diff;
                cv::absdiff(d.view().reshape(1), ref.reshape(1), diff);
                const double tol = ZVOP_MATRIX_TYPE_BASE(type) == ZVOP_MATRIX_8U ? 1.0 : 0.05;
                const int far = cv::countNonZero(diff > tol);
                EXPECT_LE(far, static_cast<int>(diff.total() / 1000))
                    << "type " << type << " border " << border << " map " << mtype;
            }
    }
}

TEST(Kernels_WarpAffine, coefficientsOfPointPairsAndInverses) {
    const cv::Point2f srcPts[3] = {{3.5f, 7.25f}, {40.0f, 9.0f}, {11.0f, 33.0f}};
    const cv::Point2f dstPts[3] = {{1.0f, 2.0f}, {30.5f, 4.0f}, {6.0f, 29.75f}};
    Mat pairs(3, 4, ZVOP_MATRIX_64FC1);
    for (int r = 0; r < 3; ++r) {
        double* row = pairs.view().ptr<double>(r);
        row[0] = srcPts[r].x, row[1] = srcPts[r].y, row[2] = dstPts[r].x, row[3] = dstPts[r].y;
    }
    double k[6];
    ASSERT_EQ(warp_affine_coefficients(pairs.get(), k, ZVIVS_ALG_UTILS_WARP_POINT_PAIRS), 0);
    // The solved map takes destination points to source points.
    const cv::Mat ref = cv::getAffineTransform(dstPts, srcPts);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(k[i], ref.at<double>(i / 3, i % 3), 1e-9) << i;
    EXPECT_EQ(warp_affine_coefficients(pairs.get(), k, 0), -1);

    // Collinear pairs: the free variables are 0 and the call still succeeds.
    const double line[12] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2};
    ASSERT_EQ(warp_affine_coefficients_from(line, 3, 4, k, ZVIVS_ALG_UTILS_WARP_POINT_PAIRS), 0);
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(k[0] * line[r * 4 + 2] + k[1] * line[r * 4 + 3] + k[2], line[r * 4], 1e-12);
    }

    const double fwd[6] = {2, 0, 4, 0, 4, -8};
    ASSERT_EQ(warp_affine_coefficients_from(fwd, 2, 3, k, 0), 0);
    EXPECT_EQ(std::vector<double>(k, k + 6), (std::vector<double>{0.5, 0, -2, 0, 0.25, 2}));
    ASSERT_EQ(warp_affine_coefficients_from(fwd, 2, 3, k, ZVIVS_ALG_UTILS_WARP_INVERSE_MAP), 0);
    EXPECT_EQ(std::vector<double>(k, k + 6), std::vector<double>(fwd, fwd + 6));
    const double singular[6] = {1, 2, 3, 2, 4, 6};
    ASSERT_EQ(warp_affine_coefficients_from(singular, 2, 3, k, 0), 0);
    for (double v : k) EXPECT_EQ(v, 0.0);
}

TEST(Kernels_WarpAffine, bordersHalfPixelsAndRefusals) {
    Handle h;
    const double identity[6] = {1, 0, 0, 0, 1, 0};
    cv::Mat src = kvkt::randomMat(5, 6, CV_8U, 0, 256, 2);
    Mat m(cv::Mat(2, 3, CV_64F, const_cast<double*>(identity)), ZVOP_MATRIX_64FC1);
    for (uint32_t border : {0u, 1u}) {
        Mat s(src, ZVOP_MATRIX_8UC1), d(7, 8, ZVOP_MATRIX_8UC1);
        const auto c = warp(0, border, 300.7);
        ASSERT_EQ(ZVIVS_ALG_Utils_WarpAffine(h.h, s.ref(), 1, m.ref(), d.ref(), &c), 0);
        EXPECT_EQ(kvkt::differing(d.view()(cv::Rect(0, 0, 6, 5)), src), 0);
        EXPECT_EQ(d.view().at<uint8_t>(6, 7), border ? src.at<uint8_t>(4, 5) : 44);
    }
    // The constant border byte: the value toward zero, its low 8 bits; negative values give 0.
    // Values no 32-bit unsigned integer holds saturate first (all ones), and NaN gives 0.
    const struct {
        double value;
        uint8_t byte;
    } borderBytes[] = {{300.7, 44}, {200.9, 200}, {511.0, 255}, {-1.0, 0},
                       {-300.7, 0}, {5e9, 255},   {NAN, 0}};
    for (const auto& b : borderBytes) {
        Mat s(src, ZVOP_MATRIX_8UC1), d(7, 8, ZVOP_MATRIX_8UC1);
        const auto c = warp(0, 0, b.value);
        ASSERT_EQ(ZVIVS_ALG_Utils_WarpAffine(h.h, s.ref(), 1, m.ref(), d.ref(), &c), 0);
        EXPECT_EQ(d.view().at<uint8_t>(6, 7), b.byte) << b.value;
    }
    // Half a pixel to the right: the rounded mean of two neighbours; at -0.5 half the border.
    const double half[6] = {1, 0, 0.5, 0, 1, 0};
    Mat mh(cv::Mat(2, 3, CV_64F, const_cast<double*>(half)), ZVOP_MATRIX_64FC1);
    Mat s(src, ZVOP_MATRIX_8UC1), d(5, 6, ZVOP_MATRIX_8UC1);
    auto c = warp(0, 0, -1.0);
    ASSERT_EQ(ZVIVS_ALG_Utils_WarpAffine(h.h, s.ref(), 1, mh.ref(), d.ref(), &c), 0);
    // The forward map moves right by half a pixel: destination x samples source x - 0.5.
    EXPECT_EQ(d.view().at<uint8_t>(2, 1),
              (512 * src.at<uint8_t>(2, 0) + 512 * src.at<uint8_t>(2, 1) + 512) >> 10);
    EXPECT_EQ(d.view().at<uint8_t>(2, 0), (512 * src.at<uint8_t>(2, 0) + 512) >> 10)
        << "source x -0.5 blends the edge pixel with the border byte of -1.0, which is 0";

    // Halves round up in the blend: 3 and 4 give 4, 3 against the border byte 0 gives 2, and
    // weights of 1/4 and 3/4 on 1 and 2 give 1.75, which rounds to 2.
    struct Blend {
        double shift;
        uint8_t left, right, atEdge, inside;
    } blends[] = {{0.5, 3, 4, 2, 4}, {0.25, 1, 2, 1, 2}};
    for (const Blend& b : blends) {
        const double map[6] = {1, 0, b.shift, 0, 1, 0};
        Mat mb(cv::Mat(2, 3, CV_64F, const_cast<double*>(map)), ZVOP_MATRIX_64FC1);
        cv::Mat two = (cv::Mat_<uint8_t>(1, 2) << b.left, b.right);
        Mat sb(two, ZVOP_MATRIX_8UC1), db(1, 2, ZVOP_MATRIX_8UC1);
        c = warp(0, 0, 0.0);
        ASSERT_EQ(ZVIVS_ALG_Utils_WarpAffine(h.h, sb.ref(), 1, mb.ref(), db.ref(), &c), 0);
        EXPECT_EQ(db.view().at<uint8_t>(0, 0), b.atEdge) << b.shift;
        EXPECT_EQ(db.view().at<uint8_t>(0, 1), b.inside) << b.shift;
    }

    LogCapture log;
    Mat w16(4, 4, ZVOP_MATRIX_16UC1), o16(4, 4, ZVOP_MATRIX_16UC1);
    o16.view().setTo(3);
    c = warp(0, 0);
    EXPECT_EQ(WarpAffine_c(h.unit(), w16.ref(), 1, m.ref(), o16.ref(), &c), -2);
    EXPECT_TRUE(
        log.has("support datatype 8UC1,8UC2,8UC3,8UC4,32FC1,32FC3, current index[0] "
                "datatype is 2"));
    EXPECT_EQ(cv::countNonZero(o16.view() != 3), 0);
    // Every item of a call is warped with its own map.
    {
        const double shift[6] = {1, 0, 1, 0, 1, 0};
        Mat ms(cv::Mat(2, 3, CV_64F, const_cast<double*>(shift)), ZVOP_MATRIX_64FC1);
        Mat a(src, ZVOP_MATRIX_8UC1), b(src, ZVOP_MATRIX_8UC1), da(5, 6, ZVOP_MATRIX_8UC1),
            db(5, 6, ZVOP_MATRIX_8UC1);
        zvop_matrix_t srcs[2] = {a.get(), b.get()}, maps[2] = {m.get(), ms.get()},
                      dsts[2] = {da.get(), db.get()};
        c = warp(0, 1);
        ASSERT_EQ(ZVIVS_ALG_Utils_WarpAffine(h.h, srcs, 2, maps, dsts, &c), 0);
        EXPECT_EQ(kvkt::differing(da.view(), src), 0);
        EXPECT_EQ(kvkt::differing(db.view()(cv::Rect(1, 0, 5, 5)), src(cv::Rect(0, 0, 5, 5))), 0);
        EXPECT_EQ(db.view().at<uint8_t>(3, 0), src.at<uint8_t>(3, 0));
    }
    // Replicated past the right edge the last two columns blend with all weight on the last:
    // the padding after a row (infinities here) is not read, so no 0 * inf turns it to NaN.
    {
        Mat sf(2, 2, ZVOP_MATRIX_32FC1, 16), df(1, 3, ZVOP_MATRIX_32FC1);
        const float padded[8] = {1, 2, INFINITY, INFINITY, 3, 4, INFINITY, INFINITY};
        std::copy(padded, padded + 8, sf.data<float>());
        c = warp(0, 1);
        ASSERT_EQ(ZVIVS_ALG_Utils_WarpAffine(h.h, sf.ref(), 1, m.ref(), df.ref(), &c), 0);
        EXPECT_EQ(df.view().at<float>(0, 2), 2.0f);
    }
    // A source one pixel wide replicates its single column: nothing left of it is read (the
    // padding of the row above holds infinities).
    {
        Mat sf(2, 1, ZVOP_MATRIX_32FC1, 16), df(2, 3, ZVOP_MATRIX_32FC1);
        const float padded[8] = {1, INFINITY, INFINITY, INFINITY, 3, INFINITY, INFINITY, INFINITY};
        std::copy(padded, padded + 8, sf.data<float>());
        c = warp(0, 1);
        ASSERT_EQ(ZVIVS_ALG_Utils_WarpAffine(h.h, sf.ref(), 1, m.ref(), df.ref(), &c), 0);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(df.view().at<float>(1, x), 3.0f) << x;
    }
    // A later item of another type refuses the call before the first item is written.
    {
        Mat first(4, 4, ZVOP_MATRIX_8UC1), firstOut(4, 4, ZVOP_MATRIX_8UC1);
        first.view().setTo(5);
        firstOut.view().setTo(3);
        zvop_matrix_t srcs[2] = {first.get(), w16.get()}, maps[2] = {m.get(), m.get()},
                      dsts[2] = {firstOut.get(), o16.get()};
        EXPECT_EQ(WarpAffine_c(h.unit(), srcs, 2, maps, dsts, &c), -2);
        EXPECT_TRUE(log.has("current index[1] datatype is 2"));
        EXPECT_EQ(cv::countNonZero(firstOut.view() != 3), 0);
        EXPECT_EQ(cv::countNonZero(o16.view() != 3), 0);
    }
    // A map whose shape does not match the flags refuses the call instead of skipping the item.
    c = warp(ZVIVS_ALG_UTILS_WARP_POINT_PAIRS, 0);
    d.view().setTo(9);
    EXPECT_EQ(WarpAffine_c(h.unit(), s.ref(), 1, m.ref(), d.ref(), &c), -1);
    EXPECT_EQ(cv::countNonZero(d.view() != 9), 0);
}

// Each channel of the constant border takes its own value, for bytes and for floats.
TEST(Kernels_WarpAffine, borderValuePerChannel) {
    Handle h;
    const double away[6] = {1, 0, 100, 0, 1, 100};  // every destination pixel far off the source
    Mat m(cv::Mat(2, 3, CV_64F, const_cast<double*>(away)), ZVOP_MATRIX_64FC1);
    zvivs_alg_utils_warp_param_tag c = warp(0, 0);
    c.borderValue[0] = 10;
    c.borderValue[1] = 20.9;
    c.borderValue[2] = 30;
    c.borderValue[3] = 40;
    {
        Mat s(kvkt::randomMat(4, 4, CV_8UC4, 0, 256, 3), ZVOP_MATRIX_8UC4),
            d(3, 3, ZVOP_MATRIX_8UC4);
        ASSERT_EQ(ZVIVS_ALG_Utils_WarpAffine(h.h, s.ref(), 1, m.ref(), d.ref(), &c), 0);
        const cv::Vec4b px = d.view().at<cv::Vec4b>(1, 2);
        EXPECT_EQ(std::vector<int>({px[0], px[1], px[2], px[3]}),
                  std::vector<int>({10, 20, 30, 40}));
    }
    {
        Mat s(kvkt::randomMat(4, 4, CV_32FC3, 0, 1, 3), ZVOP_MATRIX_32FC3),
            d(3, 3, ZVOP_MATRIX_32FC3);
        ASSERT_EQ(ZVIVS_ALG_Utils_WarpAffine(h.h, s.ref(), 1, m.ref(), d.ref(), &c), 0);
        const cv::Vec3f px = d.view().at<cv::Vec3f>(2, 1);
        EXPECT_FLOAT_EQ(px[0], 10.0f);
        EXPECT_FLOAT_EQ(px[1], 20.9f);
        EXPECT_FLOAT_EQ(px[2], 30.0f);
    }
}

// Column terms round half away from zero: a * x * 1024 = -0.5 becomes -1, which moves the
// position (16 - 1 + 16) / 32 below the first 1/32 step; half up would give 1/32 of the right
// neighbour, 8 of 255.
TEST(Kernels_WarpAffine, columnTermsRoundHalfAwayFromZero) {
    Handle h;
    const double map[6] = {-1.0 / 2048, 0, 16.0 / 1024, 0, 0, 0};
    Mat m(cv::Mat(2, 3, CV_64F, const_cast<double*>(map)), ZVOP_MATRIX_64FC1);
    cv::Mat two = (cv::Mat_<uint8_t>(1, 2) << 0, 255);
    Mat s(two, ZVOP_MATRIX_8UC1), d(1, 2, ZVOP_MATRIX_8UC1);
    const auto c = warp(ZVIVS_ALG_UTILS_WARP_INVERSE_MAP, ZVIVS_ALG_UTILS_BORDER_REPLICATE);
    ASSERT_EQ(ZVIVS_ALG_Utils_WarpAffine(h.h, s.ref(), 1, m.ref(), d.ref(), &c), 0);
    EXPECT_EQ(d.view().at<uint8_t>(0, 0), 8) << "x 0: position 1/32";
    EXPECT_EQ(d.view().at<uint8_t>(0, 1), 0) << "x 1: position 0";
}

// With a constant border the neighbours outside the source are the border pixel: none of the
// row padding or of the memory below the last row is read, even at weight 0 (infinities there
// would turn the result to NaN).
TEST(Kernels_WarpAffine, constantBorderReadsNothingOutsideTheSource) {
    Handle h;
    const double identity[6] = {1, 0, 0, 0, 1, 0};
    Mat m(cv::Mat(2, 3, CV_64F, const_cast<double*>(identity)), ZVOP_MATRIX_64FC1);
    const float padded[8] = {1, 2, INFINITY, INFINITY, 3, 4, INFINITY, INFINITY};
    const auto c = warp(0, ZVIVS_ALG_UTILS_BORDER_CONSTANT, 7);
    for (int size : {2, 3}) {
        SCOPED_TRACE(size);
        Mat sf(2, 2, ZVOP_MATRIX_32FC1, 16), df(size, size, ZVOP_MATRIX_32FC1);
        std::copy(padded, padded + 8, sf.data<float>());
        ASSERT_EQ(ZVIVS_ALG_Utils_WarpAffine(h.h, sf.ref(), 1, m.ref(), df.ref(), &c), 0);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const float want = x < 2 && y < 2 ? padded[y * 4 + x] : 7.0f;
                EXPECT_EQ(df.view().at<float>(y, x), want) << x << "," << y;
            }
    }
}

// The coordinate arithmetic is that of the map's precision. A float map of a = 0x1.9d1998p-4
// puts a * 20 * 1024 at 2065.5 in float (2066) and just below it in double (2065); with 30/1024
// added that is position 66/32 against 65/32, which blends 2/32 or 1/32 of 255. A float fused
// b * 22 + c lies just below 0.5/1024, where a separate product and sum meet it exactly and round
// up: the row term is 0, so 15/1024 more stays short of the first 1/32 step.
TEST(Kernels_WarpAffine, coordinatesFollowThePrecisionOfTheMap) {
    Handle h;
    const auto c = warp(ZVIVS_ALG_UTILS_WARP_INVERSE_MAP, ZVIVS_ALG_UTILS_BORDER_REPLICATE);
    struct Case {
        uint32_t mtype;
        uint8_t atX20;
    } cases[] = {{ZVOP_MATRIX_32FC1, 16}, {ZVOP_MATRIX_64FC1, 8}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mtype);
        const float a = 0x1.9d1998p-4f;
        const cv::Mat map = (cv::Mat_<float>(2, 3) << a, 0, 30.0f / 1024, 0, 0, 0);
        Mat m = mapOf(map, k.mtype);
        cv::Mat row = (cv::Mat_<uint8_t>(1, 4) << 0, 0, 0, 255);
        Mat s(row, ZVOP_MATRIX_8UC1), d(1, 21, ZVOP_MATRIX_8UC1);
        ASSERT_EQ(ZVIVS_ALG_Utils_WarpAffine(h.h, s.ref(), 1, m.ref(), d.ref(), &c), 0);
        EXPECT_EQ(d.view().at<uint8_t>(0, 20), k.atX20);
    }
    const cv::Mat fused =
        (cv::Mat_<float>(2, 3) << 15.0f / 1024, 0x1.7545dp-4f, -0x1.009p+1f, 0, 0, 0);
    Mat m = mapOf(fused, ZVOP_MATRIX_32FC1);
    cv::Mat two = (cv::Mat_<uint8_t>(1, 2) << 0, 255);
    Mat s(two, ZVOP_MATRIX_8UC1), d(23, 2, ZVOP_MATRIX_8UC1);
    ASSERT_EQ(ZVIVS_ALG_Utils_WarpAffine(h.h, s.ref(), 1, m.ref(), d.ref(), &c), 0);
    EXPECT_EQ(d.view().at<uint8_t>(22, 1), 0) << "row 22, column 1: position 31/1024";
}
