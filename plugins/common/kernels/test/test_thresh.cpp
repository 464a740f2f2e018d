/*
 * Runs the threshold kernel on small matrices and checks output, return codes and messages.
 * Parameters come from one helper that fills a control record. Three tests go through
 * ZVIVS_ALG_Utils_Thresh with a handle: one compares with OpenCV, one derives each expected value
 * from a table of zones, and one lists single values with their results. The last test calls
 * img_thresh_base directly on the handle's unit, where refused calls must return -2 and leave the
 * destination as it was, and then checks how the callback table is filled.
 */
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/test/KernelTestUtil.h"

using kvkt::Handle;
using kvkt::Mat;

namespace {

// Argument order is mode, both bounds, then the three fixed values from lower to upper zone; a
// field not assigned here stays zero from the initialiser.
zvivs_alg_utils_thresh_param_tag thresh(uint32_t mode, float low, float high, float mn, float mid,
                                        float mx) {
    zvivs_alg_utils_thresh_param_tag c{};
    c.mode = mode;
    c.thresh_low = low;
    c.thresh_high = high;
    c.min_value = mn;
    c.mid_value = mid;
    c.max_value = mx;
    return c;
}

}  // namespace

// Modes 0-2 are OpenCV's binary (with a non-zero floor), to-zero-inverse and to-zero thresholds.
TEST(Kernels_Thresh, twoZoneModesEqualOpenCv) {
    Handle h;
    for (uint32_t type : {ZVOP_MATRIX_8U, ZVOP_MATRIX_16S, ZVOP_MATRIX_32F}) {
        const cv::Mat src = kvkt::randomMat(33, 65, kvkt::cvTypeOf(type), 0, 250, type);
        // 0 puts the bound on the lowest source value, 99.5 falls between two integers, and 249
        // leaves almost nothing above the bound.
        for (float low : {0.0f, 99.5f, 100.0f, 249.0f}) {
            for (uint32_t mode : {0u, 1u, 2u}) {
                Mat s(src, type), d(33, 65, type);
                // The minimum of 0 is what makes modes 0 and 2 match OpenCV, whose binary and
                // to-zero thresholds write 0 below the bound.
                const auto c = thresh(mode, low, 0, 0, 0, 200);
                ASSERT_EQ(ZVIVS_ALG_Utils_Thresh(h.h, s.ref(), 1, d.ref(), &c), 0);
                cv::Mat ref;
                // OpenCV compares v > thresh for every mode; for integers this is v > floor(t).
                const double t = type == ZVOP_MATRIX_32F ? low : std::floor(low);
                if (mode == 0) cv::threshold(src, ref, t, 200, cv::THRESH_BINARY);
                if (mode == 1) {
                    // ori below, max above: min(v, max) for v <= t, else max.
                    cv::Mat low_part;
                    // Keeps v <= t and zeroes the rest; those zeros are then overwritten with 200
                    // through the mask. Kept values are not capped at the maximum: with low 249, a
                    // source of 230 stays 230 in the reference.
                    cv::threshold(src, low_part, t, 0, cv::THRESH_TOZERO_INV);
                    cv::Mat above = src > t;
                    ref = low_part.clone();
                    ref.setTo(200, above);
                }
                if (mode == 2) cv::threshold(src, ref, t, 0, cv::THRESH_TOZERO);
                EXPECT_EQ(kvkt::differing(d.view(), ref), 0)
                    << "type " << type << " mode " << mode << " low " << low;
            }
        }
    }
}

// Every mode's zone rule for every element type, with values on both bounds, over two pairs of
// one call.
TEST(Kernels_Thresh, everyModeAndTypeFollowsItsZones) {
    Handle h;
    // lower, middle, upper zone of each mode: 'n' min, 'd' mid, 'x' max, 'o' the source value;
    // the two-zone modes have no middle zone.
    const char* zones[8] = {"n-x", "o-x", "n-o", "ndx", "odx", "ndo", "nox", "odo"};
    // Against bounds 10 and 20 these lie below, on the lower bound, between, on the upper bound
    // and above.
    const double values[5] = {5, 10, 15, 20, 25};
    for (uint32_t type : {ZVOP_MATRIX_8U, ZVOP_MATRIX_8S, ZVOP_MATRIX_16U, ZVOP_MATRIX_16S,
                          ZVOP_MATRIX_32S, ZVOP_MATRIX_32F}) {
        for (uint32_t mode = 0; mode < 8; ++mode) {
            Mat s0(1, 5, type), s1(1, 5, type), d0(1, 5, type), d1(1, 5, type);
            for (int x = 0; x < 5; ++x) {
                s0.view().reshape(1).col(x).setTo(cv::Scalar(values[x]));
                // The second source runs backwards, so output taken from the wrong pair shows up
                // in every column but the middle one, where both hold 15.
                s1.view().reshape(1).col(x).setTo(cv::Scalar(values[4 - x]));
            }
            zvop_matrix_t src[2] = {s0.get(), s1.get()}, dst[2] = {d0.get(), d1.get()};
            // Fixed values 1, 2 and 3 do not occur in the source, so each output tells which zone
            // produced it.
            const auto c = thresh(mode, 10, 20, 1, 2, 3);
            ASSERT_EQ(ZVIVS_ALG_Utils_Thresh(h.h, src, 2, dst, &c), 0);
            const bool three = zones[mode][1] != '-';
            for (int pair = 0; pair < 2; ++pair) {
                cv::Mat out;
                (pair ? d1 : d0).view().convertTo(out, CV_64F);
                for (int x = 0; x < 5; ++x) {
                    const double v = values[pair ? 4 - x : x];
                    // Mode 6 is "nox": 20 is still in the middle zone and stays 20, while 25
                    // becomes 3. Mode 2 is "n-o": without a middle zone the upper bound plays no
                    // part, so 15 goes straight to the upper zone and stays 15.
                    const char z = v <= 10 ? zones[mode][0]
                                           : (v <= 20 && three ? zones[mode][1] : zones[mode][2]);
                    const double want = z == 'n' ? 1 : z == 'd' ? 2 : z == 'x' ? 3 : v;
                    EXPECT_EQ(out.at<double>(0, x), want) << "type " << type << " mode " << mode
                                                          << " value " << v << " pair " << pair;
                }
            }
        }
    }
}

TEST(Kernels_Thresh, threeZonesOriValuesAndConversions) {
    Handle h;
    // One pixel per row: the parameters, the value put in and the value expected. Equal bounds
    // leave the middle zone empty, so with 50 and 50 an input of 51 gives the maximum. A fixed
    // value of 10.7 is cut to 10 in a byte but kept in a float, and a NaN pixel fails both
    // comparisons and lands in the upper zone.
    struct Case {
        uint32_t type, mode;
        float low, high, mn, mid, mx;
        double in, out;
    } cases[] = {
        {ZVOP_MATRIX_8U, 0, 100, 0, 0, 0, 255, 100, 0},
        {ZVOP_MATRIX_8U, 0, 100, 0, 0, 0, 255, 101, 255},
        {ZVOP_MATRIX_8U, 3, 50, 50, 1, 2, 3, 50, 1},
        {ZVOP_MATRIX_8U, 3, 50, 50, 1, 2, 3, 51, 3},
        {ZVOP_MATRIX_8U, 3, 50, 60, 1, 2, 3, 55, 2},
        // a value on a bound belongs to the zone below it, in the float comparisons too
        {ZVOP_MATRIX_32F, 3, 10, 20, 1, 2, 3, 10, 1},
        {ZVOP_MATRIX_32F, 3, 10, 20, 1, 2, 3, 20, 2},
        {ZVOP_MATRIX_32S, 3, 10, 20, 1, 2, 3, 20, 2},
        {ZVOP_MATRIX_32F, 3, 10, 20, 1, 2, 3, 20.5, 3},
        {ZVOP_MATRIX_8S, 7, -10, 10, 0, 5, 0, -128, -128},
        {ZVOP_MATRIX_8S, 7, -10, 10, 0, 5, 0, 0, 5},
        {ZVOP_MATRIX_8U, 2, 5, 0, 10.7f, 0, 0, 3, 10},
        {ZVOP_MATRIX_32F, 2, 5, 0, 10.7f, 0, 0, 3, 10.7f},
        {ZVOP_MATRIX_32F, 4, 1, 2, 0, 9, 30, std::nan(""), 30},
        {ZVOP_MATRIX_32S, 6, 10, 20, 1, 0, 3, 15, 15},
        {ZVOP_MATRIX_16U, 5, 10, 20, 1, 7, 0, 60000, 60000},
        // NaN bounds and values pass the range checks: no value lies at or below a NaN bound,
        // and a NaN fixed value is written as 0 into an integer element.
        {ZVOP_MATRIX_8U, 0, NAN, 0, 0, 0, 200, 0, 200},
        {ZVOP_MATRIX_8U, 3, NAN, 100, 1, 2, 3, 50, 2},
        {ZVOP_MATRIX_8U, 3, NAN, 100, 1, 2, 3, 100, 2},
        {ZVOP_MATRIX_8U, 3, NAN, 100, 1, 2, 3, 101, 3},
        {ZVOP_MATRIX_8U, 3, NAN, NAN, 1, 2, 3, 50, 3},
        {ZVOP_MATRIX_16S, 6, 10, NAN, 1, 2, 3, 5, 1},
        {ZVOP_MATRIX_16S, 6, 10, NAN, 1, 2, 3, 10, 1},
        {ZVOP_MATRIX_16S, 6, 10, NAN, 1, 2, 3, 11, 3},
        {ZVOP_MATRIX_16S, 6, 10, NAN, 1, 2, 3, 50, 3},
        {ZVOP_MATRIX_8U, 2, 5, 0, NAN, 0, 0, 3, 0},
    };
    for (const Case& k : cases) {
        Mat s(1, 1, k.type), d(1, 1, k.type);
        s.view().setTo(cv::Scalar(k.in));
        const auto c = thresh(k.mode, k.low, k.high, k.mn, k.mid, k.mx);
        // Compared as bytes, because some rows hold NaN fields, which would be unequal to
        // themselves in a comparison by value.
        const auto before = c;
        ASSERT_EQ(ZVIVS_ALG_Utils_Thresh(h.h, s.ref(), 1, d.ref(), &c), 0) << k.mode;
        EXPECT_EQ(0, std::memcmp(&before, &c, sizeof c)) << "the caller's record is not written";
        cv::Mat v;
        d.view().convertTo(v, CV_64F);
        EXPECT_FLOAT_EQ(static_cast<float>(v.at<double>(0, 0)), static_cast<float>(k.out))
            << "type " << k.type << " mode " << k.mode << " in " << k.in;
    }
}

TEST(Kernels_Thresh, refusalsWriteNothing) {
    Handle h;
    LogCapture log;
    std::vector<Mat> src, dst;
    std::vector<zvop_matrix_t> s, d;
    // 33 pairs are one more than the kernel accepts in a call.
    for (int i = 0; i < 33; ++i) {
        src.emplace_back(2, 2, ZVOP_MATRIX_8U);
        dst.emplace_back(2, 2, ZVOP_MATRIX_8U);
        // 9 serves as a marker: mode 0 with these parameters writes 0 or 255, so a pixel that was
        // written cannot still be 9.
        dst.back().view().setTo(9);
        s.push_back(src.back().get());
        d.push_back(dst.back().get());
    }
    auto c = thresh(0, 10, 0, 0, 0, 255);
    const std::string out = kvkt::stdoutOf(
        [&] { EXPECT_EQ(img_thresh_base(h.unit(), s.data(), 33, d.data(), &c), -2); });
    EXPECT_NE(out.find("too many num 33,this num is larger than 32!"), std::string::npos);
    EXPECT_EQ(dst[0].view().at<uint8_t>(0, 0), 9);
    // The kernel's own checks, in their order: each refuses alone, before any pair is written.
    auto good = c, eight = c;
    // Modes run from 0 to 7, so 8 is the first one refused.
    eight.mode = 8;
    struct Refusal {
        zvop_matrix_t* src;
        zvop_matrix_t* dst;
        uint32_t num;
        const zvivs_alg_utils_thresh_param_tag* ctrl;
        const char* text;
    } refusals[] = {
        {nullptr, d.data(), 1, &good, "srcImage != NULL"},
        {s.data(), nullptr, 1, &good, "dstImage != NULL"},
        {s.data(), d.data(), 0, &good, "num > 0"},
        {s.data(), d.data(), 1, nullptr, "ctrl != NULL"},
        {s.data(), d.data(), 1, &eight, "0"},
    };
    for (const Refusal& r : refusals) {
        // Without clearing, a message left by an earlier row could satisfy the checks for this
        // one.
        log.clear();
        EXPECT_EQ(img_thresh_base(h.unit(), r.src, r.num, r.dst, r.ctrl), -2) << r.text;
        EXPECT_TRUE(log.has(checkText(r.text))) << r.text;
        EXPECT_TRUE(log.has("src/algutils/acc_unit/c/ImgThresh")) << r.text;
        EXPECT_EQ(dst[0].view().at<uint8_t>(0, 0), 9) << r.text;
    }
    // A bound of 300 does not fit an 8-bit element, so the call is refused although pointers,
    // count and mode are all good.
    c = thresh(0, 300, 0, 0, 0, 255);
    kvkt::stdoutOf([&] { EXPECT_EQ(img_thresh_base(h.unit(), s.data(), 1, d.data(), &c), -2); });
    EXPECT_EQ(dst[0].view().at<uint8_t>(0, 0), 9);

    // Starts out all null, so an entry that is still null after a call was not filled by it. Mode
    // 9 leaves entry 0 null, whereas mode 3 fills the whole table.
    img_thresh_kernel_table_t table = {};
    img_thresh_set_callbacks(9, table);
    EXPECT_EQ(table[0], nullptr);
    img_thresh_set_callbacks(3, table);
    for (auto* cb : table) EXPECT_NE(cb, nullptr);
}
