/*
 * Tests the dilate and erode kernel against OpenCV, and against fixed values where OpenCV offers
 * no direct counterpart. A helper builds the structuring element, another picks the public dilate
 * or erode call, and results are compared as whole images or element by element. Further tests
 * cover the hand-over between CPU and hardware memory, refusal of an unsupported type and the log
 * levels at which failures show. The last group runs the constraint function in its describing and
 * checking modes and tests the registry it is found through. The log level is shared by name
 * across tests, so the test that changes it puts it back.
 */
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <tuple>
#include <vector>

#include "plugins/common/kernels/AlgCheckRegistry.h"
#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelCommon.h"
#include "plugins/common/kernels/test/KernelTestUtil.h"

using kvkt::Handle;
using kvkt::Mat;

namespace {

// Without a mask the whole kx by ky rectangle belongs to the element, and an anchor of -1 means
// the centre. The mask pointer is stored as it is, so the array must outlive the call. Other
// fields start at zero, including binary_value, which some tests set afterwards.
zvivs_alg_utils_dilate_erode_param_tag element(int kx, int ky, int ax, int ay,
                                               const uint8_t* mask = nullptr) {
    zvivs_alg_utils_dilate_erode_param_tag c{};
    c.templates = mask;
    c.kernel_x = kx;
    c.kernel_y = ky;
    c.point_x = ax;
    c.point_y = ay;
    return c;
}

// Sends one pair through the public entry point, so the argument handling in front of the kernel
// is exercised too. The status is returned for the caller to assert.
int morph(Handle& h, bool dilate, Mat& s, Mat& d, const zvivs_alg_utils_dilate_erode_param_tag& c) {
    return dilate ? ZVIVS_ALG_Utils_Dilate(h.h, s.ref(), 1, d.ref(), &c)
                  : ZVIVS_ALG_Utils_Erode(h.h, s.ref(), 1, d.ref(), &c);
}

}  // namespace

// Full rectangles of every size up to 15 x 15 with random anchors, on the types OpenCV shares.
TEST(Kernels_DilateErode, fullRectanglesEqualOpenCv) {
    Handle h;
    // The fixed seed gives the same anchors on each run, so a failing size and anchor can be
    // reproduced.
    cv::RNG rng(7);
    const uint32_t types[] = {ZVOP_MATRIX_8U, ZVOP_MATRIX_16U, ZVOP_MATRIX_16S, ZVOP_MATRIX_32F,
                              ZVOP_MATRIX_64FC1};
    for (uint32_t type : types) {
        const cv::Mat src = kvkt::randomMat(29, 41, kvkt::cvTypeOf(type), 0, 250, type + 3);
        for (int ky = 1; ky <= 15; ++ky)
            for (int kx = 1; kx <= 15; ++kx) {
                // 8-bit images go through all 225 sizes. The other types take those whose width
                // and height add up to a multiple of 5, such as 2x3 but not 3x3, which leaves 45
                // sizes each.
                if (type != ZVOP_MATRIX_8U && (kx + ky) % 5 != 0) continue;
                // The upper bound of uniform is exclusive, so the anchor always lies inside the
                // element: for kx = 1 it can only be 0. Dilation and erosion share the same draw.
                const int ax = rng.uniform(0, kx), ay = rng.uniform(0, ky);
                for (bool dilate : {true, false}) {
                    Mat s(src, type), d(29, 41, type);
                    ASSERT_EQ(morph(h, dilate, s, d, element(kx, ky, ax, ay)), 0);
                    cv::Mat ref;
                    // OpenCV takes rows before columns, hence ky first. Its default border lets
                    // positions outside the image have no influence on the result, which is the
                    // behaviour expected of the kernel, so the edges can be compared as well.
                    const cv::Mat k = cv::Mat::ones(ky, kx, CV_8U);
                    if (dilate)
                        cv::dilate(src, ref, k, cv::Point(ax, ay));
                    else
                        cv::erode(src, ref, k, cv::Point(ax, ay));
                    ASSERT_EQ(kvkt::differing(d.view(), ref), 0)
                        << "type " << type << " " << kx << "x" << ky << " anchor " << ax << ","
                        << ay << (dilate ? " dilate" : " erode");
                }
            }
    }
}

// The types OpenCV has no morphology for, through maps that keep the order: signed bytes shifted
// into unsigned ones, 32-bit integers held exactly in doubles.
TEST(Kernels_DilateErode, signedBytesAndIntegersEqualOpenCvThroughOrderKeepingMaps) {
    Handle h;
    const cv::Mat s8 = kvkt::randomMat(17, 23, CV_8S, -128, 128, 11);
    cv::Mat s32 = kvkt::randomMat(17, 23, CV_32S, -2147483647.0, 2147483647.0, 12);
    // The random range starts at -2147483647, so the smallest integer has to be planted by hand.
    // Both extremes catch comparisons that overflow, for instance by subtracting.
    s32.at<int32_t>(3, 4) = INT32_MIN;
    s32.at<int32_t>(9, 9) = INT32_MAX;
    cv::Mat u8, d64;
    // Adding 128 takes -128 to 0 and 127 to 255 without clamping. The order is unchanged, so the
    // maximum or minimum is picked from the same pixel, and subtracting 128 afterwards restores
    // its value.
    s8.convertTo(u8, CV_8U, 1, 128);
    s32.convertTo(d64, CV_64F);
    // Each row is width, height, anchor x, anchor y. The second and third put the anchor at the
    // right end and at the bottom, the last one off centre in y, so swapped axes or a mirrored
    // element would show.
    const int sizes[][4] = {{3, 3, 1, 1}, {5, 2, 4, 0}, {1, 7, 0, 6}, {15, 15, 7, 2}};
    for (const auto& k : sizes)
        for (bool dilate : {true, false}) {
            SCOPED_TRACE(testing::Message() << k[0] << "x" << k[1] << " anchor " << k[2] << ","
                                            << k[3] << (dilate ? " dilate" : " erode"));
            const cv::Mat el = cv::Mat::ones(k[1], k[0], CV_8U);
            const cv::Point anchor(k[2], k[3]);
            cv::Mat refU8, ref64, ref8, ref32;
            if (dilate) {
                cv::dilate(u8, refU8, el, anchor);
                cv::dilate(d64, ref64, el, anchor);
            } else {
                cv::erode(u8, refU8, el, anchor);
                cv::erode(d64, ref64, el, anchor);
            }
            refU8.convertTo(ref8, CV_8S, 1, -128);
            // No rounding takes place on the way back, because erosion and dilation only select
            // values that were integers before.
            ref64.convertTo(ref32, CV_32S);
            Mat a(s8, ZVOP_MATRIX_8S), b(17, 23, ZVOP_MATRIX_8S);
            Mat c(s32, ZVOP_MATRIX_32S), d(17, 23, ZVOP_MATRIX_32S);
            const auto e = element(k[0], k[1], k[2], k[3]);
            ASSERT_EQ(morph(h, dilate, a, b, e), 0);
            ASSERT_EQ(morph(h, dilate, c, d, e), 0);
            EXPECT_EQ(kvkt::differing(b.view(), ref8), 0);
            EXPECT_EQ(kvkt::differing(d.view(), ref32), 0);
        }
}

// Where no member position lies inside the image, every type keeps its start value.
TEST(Kernels_DilateErode, startValuesOfEveryType) {
    Handle h;
    // With no mask byte set the element has no members, so no pixel ever replaces the start value.
    const uint8_t none[9] = {};
    struct Start {
        uint32_t type;
        // Dilation starts from the low end of the type and erosion from the high end. For the
        // floating types this is a fixed magnitude, not the type's limit. The 32-bit one is
        // written as a float and then widened, since 1.0e38 as a double is a slightly different
        // number.
        double dilate, erode;
    } starts[] = {
        {ZVOP_MATRIX_8U, 0, 255},
        {ZVOP_MATRIX_8S, -128, 127},
        {ZVOP_MATRIX_16U, 0, 65535},
        {ZVOP_MATRIX_16S, -32768, 32767},
        {ZVOP_MATRIX_32S, -2147483648.0, 2147483647.0},
        {ZVOP_MATRIX_32F, static_cast<double>(-1.0e38f), static_cast<double>(1.0e38f)},
        {ZVOP_MATRIX_64F, -1.0e308, 1.0e308},
    };
    for (const Start& st : starts)
        for (bool dilate : {true, false}) {
            Mat s(4, 5, st.type), d(4, 5, st.type);
            // The source value 7 and the old destination value 9 are start values of no type, so a
            // copied or untouched pixel is noticed.
            s.view().setTo(7);
            d.view().setTo(9);
            ASSERT_EQ(morph(h, dilate, s, d, element(3, 3, -1, -1, none)), 0);
            cv::Mat got;
            // Each type in the table converts to double without loss, so one comparison serves
            // them all.
            d.view().convertTo(got, CV_64F);
            const double want = dilate ? st.dilate : st.erode;
            EXPECT_EQ(cv::countNonZero(got != want), 0)
                << "type " << st.type << (dilate ? " dilate" : " erode") << ": " << got;
        }
}

// One call serves every pair with its own type and sizes, each row reached by its matrix's own
// step; the source is taken as last written on the hardware side and the result is handed over
// as the CPU's writing, so that a later hardware reader sees it.
TEST(Kernels_DilateErode, everyPairWithItsStepsAndHandOvers) {
    Handle h;
    const cv::Mat a = kvkt::randomMat(7, 9, CV_8U, 0, 256, 21);
    const cv::Mat b = kvkt::randomMat(5, 4, CV_16S, -30000, 30000, 22);
    const cv::Mat c = kvkt::randomMat(6, 3, CV_32F, -5, 5, 23);
    // The last argument is a row step larger than the data needs: 9 bytes of pixels in rows of 16,
    // and 32 for the destination. A kernel that assumed packed rows, or used the source's step for
    // the destination, would write shifted rows.
    Mat sa(7, 9, ZVOP_MATRIX_8U, 16), da(7, 9, ZVOP_MATRIX_8U, 32);
    Mat sb(b, ZVOP_MATRIX_16S), db(5, 4, ZVOP_MATRIX_16S, 24);
    Mat sc(c, ZVOP_MATRIX_32F, 64), dc(6, 3, ZVOP_MATRIX_32F);
    // The first source was last written by the hardware (the CPU side holds older values), the
    // destinations hold older results there.
    sa.view().setTo(0);
    // The matrix is declared written by the hardware before its hardware memory is filled. The CPU
    // copy then holds zeros that count as outdated, and a kernel reading them without a hand-over
    // would produce an all-zero result.
    ZVOP_Matrix_Write_HW(sa.get());
    // Rows are copied one at a time because the reference image is packed at 9 bytes per row while
    // the matrix steps by 16.
    for (int y = 0; y < 7; ++y) std::memcpy(ZVOP_Matrix_Ptr_HW(sa.get(), y, 0), a.ptr(y), 9);
    for (Mat* m : {&da, &db, &dc}) {
        m->view().setTo(0);
        ZVOP_Matrix_Write_HW(m->get());
    }
    zvop_matrix_t src[3] = {sa.get(), sb.get(), sc.get()}, dst[3] = {da.get(), db.get(), dc.get()};
    const auto e = element(3, 3, -1, -1);
    ASSERT_EQ(ZVIVS_ALG_Utils_Dilate(h.h, src, 3, dst, &e), 0);
    const cv::Mat k = cv::Mat::ones(3, 3, CV_8U);
    const cv::Mat* from[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        cv::Mat ref;
        cv::dilate(*from[i], ref, k);
        // Asks for the hardware view before touching its memory. The dilated image arrives there
        // only if the kernel marked its output as written by the CPU; otherwise the zeros from
        // above would remain.
        ZVOP_Matrix_Read_HW(dst[i]);
        // This wraps the hardware memory without copying it, so the matrix's own step has to be
        // given to find the rows.
        const cv::Mat hw(ZVOP_Matrix_Rows(dst[i]), ZVOP_Matrix_Cols(dst[i]), ref.type(),
                         ZVOP_Matrix_Ptr_HW(dst[i], 0, 0), ZVOP_Matrix_Step(dst[i]));
        EXPECT_EQ(kvkt::differing(hw, ref), 0) << "pair " << i;
    }
}

// Mask bytes 1 and 255 are members, every other value is not; centred anchors with -1.
TEST(Kernels_DilateErode, maskedElementsEqualOpenCvWithTheMembers) {
    Handle h;
    const cv::Mat src = kvkt::randomMat(23, 31, CV_8U, 0, 256, 5);
    // Nine of the fifteen positions are members. Values next to the accepted ones, 2 and 254, and
    // the 128 in between rule out tests such as "not zero" or "high bit set". The middle row 0, 1,
    // 1, 0, 0 is not symmetric, so a mirrored element gives another image.
    const uint8_t mask[15] = {1, 0, 255, 128, 1, 2, 255, 1, 0, 254, 1, 255, 0, 1, 1};  // 5 x 3
    cv::Mat members(3, 5, CV_8U);
    // The flat index is valid because a newly created cv::Mat keeps its rows without gaps, in the
    // same row order as the mask.
    for (int i = 0; i < 15; ++i) members.data[i] = (mask[i] == 1 || mask[i] == 255) ? 1 : 0;
    for (bool dilate : {true, false}) {
        Mat s(src, ZVOP_MATRIX_8U), d(23, 31, ZVOP_MATRIX_8U);
        ASSERT_EQ(morph(h, dilate, s, d, element(5, 3, -1, -1, mask)), 0);
        cv::Mat ref;
        if (dilate)
            cv::dilate(src, ref, members);
        else
            cv::erode(src, ref, members);
        EXPECT_EQ(kvkt::differing(d.view(), ref), 0) << dilate;
    }
}

TEST(Kernels_DilateErode, bordersMasksAndNaN) {
    Handle h;
    Mat s(11, 11, ZVOP_MATRIX_8U), d(11, 11, ZVOP_MATRIX_8U), back(11, 11, ZVOP_MATRIX_8U);
    s.view().setTo(0);
    s.view().at<uint8_t>(5, 5) = 255;
    // One bright pixel grows to a 3 x 3 block of nine, with (4, 6) as one of its corners. Eroding
    // the block with the same element shrinks it back to the single pixel.
    ASSERT_EQ(morph(h, true, s, d, element(3, 3, -1, -1)), 0);
    EXPECT_EQ(cv::countNonZero(d.view()), 9);
    EXPECT_EQ(d.view().at<uint8_t>(4, 6), 255);
    ASSERT_EQ(morph(h, false, d, back, element(3, 3, -1, -1)), 0);
    EXPECT_EQ(kvkt::differing(back.view(), s.view()), 0);

    // No dark border: positions outside are left out.
    s.view().setTo(77);
    // If positions outside counted as 0, a frame two pixels wide would turn dark under this 5 x 5
    // element.
    ASSERT_EQ(morph(h, false, s, d, element(5, 5, -1, -1)), 0);
    EXPECT_EQ(cv::countNonZero(d.view() != 77), 0);

    // A 3 x 1 element anchored at its left end.
    for (int x = 0; x < 11; ++x) s.view().at<uint8_t>(2, x) = static_cast<uint8_t>(x * 10);
    // Anchored at its left end, the element covers x to x + 2. Column 3 sees 30, 40 and 50; column
    // 8 sees 80, 90 and 100; column 10 has only its own 100 inside the image. Row 1 stays at 77
    // because the element is one row high.
    ASSERT_EQ(morph(h, true, s, d, element(3, 1, 0, 0)), 0);
    EXPECT_EQ(d.view().at<uint8_t>(2, 3), 50);
    EXPECT_EQ(d.view().at<uint8_t>(1, 3), 77);
    EXPECT_EQ(d.view().at<uint8_t>(2, 8), 100);
    EXPECT_EQ(d.view().at<uint8_t>(2, 10), 100);

    const uint8_t none[9] = {};
    ASSERT_EQ(morph(h, true, s, d, element(3, 3, -1, -1, none)), 0);
    EXPECT_EQ(cv::countNonZero(d.view()), 0);
    ASSERT_EQ(morph(h, false, s, d, element(3, 3, -1, -1, none)), 0);
    EXPECT_EQ(cv::countNonZero(d.view() != 255), 0);

    Mat f(1, 3, ZVOP_MATRIX_32F), g(1, 3, ZVOP_MATRIX_32F);
    f.data<float>()[0] = std::nanf("");
    f.data<float>()[1] = 2.0f;
    f.data<float>()[2] = std::nanf("");
    // A comparison with NaN is false, so a NaN never replaces the kept value. The outer pixels
    // each see one NaN and the 2, and must yield 2 whichever comes first.
    ASSERT_EQ(morph(h, true, f, g, element(3, 1, -1, -1)), 0);
    EXPECT_EQ(g.data<float>()[0], 2.0f);
    EXPECT_EQ(g.data<float>()[2], 2.0f);
    f.data<float>()[1] = std::nanf("");
    ASSERT_EQ(morph(h, true, f, g, element(3, 1, -1, -1)), 0);
    EXPECT_EQ(g.data<float>()[1], -1.0e38f) << "only NaN around: the start value";

    // Equal candidates do not replace the kept one: of +0 and -0 the first one met stays.
    const float zeros[3] = {0.0f, -0.0f, 0.0f};
    for (bool dilate : {true, false}) {
        std::memcpy(f.data<float>(), zeros, sizeof zeros);
        // The row is +0, -0, +0. The first two pixels meet a +0 first and keep it; the third
        // starts with the -0 in the middle and keeps that. The sign bits are compared because +0
        // == -0 would hide the difference.
        ASSERT_EQ(morph(h, dilate, f, g, element(3, 1, -1, -1)), 0);
        const float* z = g.data<float>();
        EXPECT_EQ(std::make_tuple(std::signbit(z[0]), std::signbit(z[1]), std::signbit(z[2])),
                  std::make_tuple(false, false, true))
            << dilate;
    }
}

// A half-precision pair has no routine: the call is refused instead of leaving it unwritten.
TEST(Kernels_DilateErode, halfPrecisionIsRefused) {
    Handle h;
    Mat s(4, 4, ZVOP_MATRIX_16F), d(4, 4, ZVOP_MATRIX_16F);
    LogCapture log;
    const auto c = element(3, 3, -1, -1);
    EXPECT_EQ(DilateErode_c(h.unit(), s.ref(), 1, d.ref(), &c, 1), -1);
    EXPECT_TRUE(log.has("data_type = 7 is not supported."));
    // The public call has to pass the kernel's refusal on to its caller.
    EXPECT_EQ(ZVIVS_ALG_Utils_Dilate(h.h, s.ref(), 1, d.ref(), &c), -1);
}

// Kernel failures are logged from base level 2 for errors and from 3 for warnings; below that the
// refusal still comes back, only silently.
TEST(Kernels_Log, errorsFromBaseLevelTwoAndWarningsFromThree) {
    Handle h;
    Mat s(4, 4, ZVOP_MATRIX_16F), d(4, 4, ZVOP_MATRIX_16F);
    const auto c = element(3, 3, -1, -1);
    // The level belongs to the module name, not to this test. It is restored at the end because
    // other tests here expect error messages to appear. The checks in the loop are EXPECTs, so a
    // failing one does not skip the restoring line.
    const int32_t before = alg_log_get_level("AlgBaseFunc");
    struct Case {
        int32_t level;
        bool error, warning;
    } cases[] = {{1, false, false}, {2, true, false}, {3, true, true}};
    for (const Case& k : cases) {
        alg_log_set_level("AlgBaseFunc", k.level);
        // A new capture for each level keeps a message from an earlier round from satisfying this
        // one.
        LogCapture log;
        EXPECT_EQ(DilateErode_c(h.unit(), s.ref(), 1, d.ref(), &c, 1), -1);
        KERN_LOGW("warnProbe", "probe warning\n");
        EXPECT_EQ(log.has("data_type = 7 is not supported."), k.error) << k.level;
        EXPECT_EQ(log.has("probe warning"), k.warning) << k.level;
    }
    alg_log_set_level("AlgBaseFunc", before);
}

TEST(Kernels_DilateErode, checkFunctionRulesAndScript) {
    auto* fn = reinterpret_cast<decltype(&dilate_erode_constraints)>(
        AlgUtils_CCheckRegistry().find("DilateErode"));
    ASSERT_EQ(fn, &dilate_erode_constraints);
    // Text already in the string must survive, because describing appends its rules. The count of
    // 7 goes with null arrays: nothing is read from them in this mode.
    std::string text = "kept\n";
    ASSERT_EQ(fn(&text, true, nullptr, 7, nullptr, nullptr), 0);
    EXPECT_EQ(text,
              "kept\n"
              "num > 0 && num <= 1024\n"
              "ctrl->point_x < ctrl->kernel_x && 0 < ctrl->kernel_x\n"
              "ctrl->point_y < ctrl->kernel_y && 0 < ctrl->kernel_y\n"
              "ctrl->binary_value >= 0 && ctrl->binary_value <= 255\n"
              "if ctrl->point_x < 0 || ctrl->point_y < 0:\n"
              "    (ctrl->kernel_x & 1) == 1\n"
              "    (ctrl->kernel_y & 1) == 1\n"
              "for i in range(num):\n"
              "    ZVOP_Matrix_Is_Valid(src[i])\n"
              "    ZVOP_Matrix_Is_Valid(dst[i])\n"
              "    ZVOP_Matrix_Ndims(src[i]) == 2\n"
              "    ZVOP_Matrix_Ndims(dst[i]) == 2\n"
              "    ZVOP_Matrix_Rows(src[i]) == ZVOP_Matrix_Rows(dst[i])\n"
              "    ZVOP_Matrix_Cols(src[i]) == ZVOP_Matrix_Cols(dst[i])\n"
              "    ZVOP_MATRIX_TYPE_CHANNEL(ZVOP_Matrix_Type(src[i])) == 1\n"
              "    ZVOP_MATRIX_TYPE_CHANNEL(ZVOP_Matrix_Type(dst[i])) == 1\n"
              "    ZVOP_Matrix_Step(src[i]) % ZVOP_Matrix_ElementSize(src[i]) == 0\n"
              "    ZVOP_Matrix_Step(dst[i]) % ZVOP_Matrix_ElementSize(dst[i]) == 0\n"
              "    if ctrl->binary_value != 0:\n"
              "        ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8U\n"
              "        ZVOP_Matrix_Type(dst[i]) == ZVOP_MATRIX_8U\n");

    Mat a(4, 4, ZVOP_MATRIX_8U), b(4, 4, ZVOP_MATRIX_8U), w(4, 4, ZVOP_MATRIX_16U);
    zvop_matrix_t src[2] = {a.get(), a.get()}, dst[2] = {b.get(), w.get()};
    // Height and vertical anchor default to 3 and -1, so the short rows vary only the horizontal
    // side. An anchor of -1 on either axis demands odd sizes on both: height 4 fails with -1 but
    // passes with anchor 0. A binary_value of 256 must be refused, not cut down to its low byte,
    // which would be 0.
    struct Case {
        int kx, ax;
        uint32_t binary;
        uint32_t num;
        const char* failed;  // null: passes
        int ky = 3, ay = -1;
    } cases[] = {
        {3, -1, 0, 1, nullptr},
        {4, -1, 0, 1, "(ctrl->kernel_x & 1) == 1"},
        {3, 3, 0, 1, "ctrl->point_x < ctrl->kernel_x && 0 < ctrl->kernel_x"},
        {3, 2, 0, 1, nullptr},
        {3, -1, 0, 1, "ctrl->point_y < ctrl->kernel_y && 0 < ctrl->kernel_y", 3, 3},
        {3, -1, 0, 1, nullptr, 3, 2},
        {3, -1, 0, 1, nullptr, 1, 0},  // a one-row element anchored on its row
        {1, 0, 0, 1, nullptr, 1, 0},   // and a one-pixel element
        {3, 0, 0, 1, "ctrl->point_y < ctrl->kernel_y && 0 < ctrl->kernel_y", 0, 0},
        {3, 0, 0, 1, "(ctrl->kernel_y & 1) == 1", 4, -1},
        {3, 0, 0, 1, nullptr, 4, 0},
        {0, 0, 0, 1, "ctrl->point_x < ctrl->kernel_x && 0 < ctrl->kernel_x"},
        {3, -1, 300, 1, "ctrl->binary_value >= 0 && ctrl->binary_value <= 255"},
        {3, -1, 256, 1, "ctrl->binary_value >= 0 && ctrl->binary_value <= 255"},
        {3, -1, 255, 1, nullptr},
        {3, -1, 0, 0, "num > 0 && num <= 1024"},
        {3, -1, 0, 1025, "num > 0 && num <= 1024"},
        {3, -1, 0, 2, nullptr},
        {3, -1, 1, 2, "ZVOP_Matrix_Type(dst[i]) == ZVOP_MATRIX_8U"},
    };
    // The largest count passes, the pair rules read for every index.
    std::vector<zvop_matrix_t> many(1024, a.get()), manyOut(1024, b.get());
    const auto centred = element(3, 3, -1, -1);
    EXPECT_EQ(fn(nullptr, false, many.data(), 1024, manyOut.data(), &centred), 0);
    // Only the last of 1024 pairs gets a 16-bit destination, so the failure is found only if the
    // loop runs to index 1023. With binary_value 0 that pair would be allowed, hence the changed
    // copy of the control block.
    manyOut[1023] = w.get();
    auto binary = centred;
    binary.binary_value = 1;
    EXPECT_EQ(
        kvkt::stdoutOf([&] { fn(nullptr, false, many.data(), 1024, manyOut.data(), &binary); }),
        "Check: ZVOP_Matrix_Type(dst[i]) == ZVOP_MATRIX_8U\n");
    for (const Case& k : cases) {
        auto c = element(k.kx, k.ky, k.ax, k.ay);
        c.binary_value = k.binary;
        int rc = 0;
        const std::string out =
            kvkt::stdoutOf([&] { rc = fn(nullptr, false, src, k.num, dst, &c); });
        if (!k.failed) {
            EXPECT_EQ(rc, 0) << out;
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(rc, -2);
            EXPECT_EQ(out, std::string("Check: ") + k.failed + "\n");
        }
    }
}

// The per-pair rules, each failed by a pair that breaks it alone.
TEST(Kernels_DilateErode, checkFunctionPairRules) {
    // Each of these differs from the plain 4 x 4 single-channel 8-bit matrix in one property:
    // rows, columns, channels, element type or number of dimensions.
    Mat a(4, 4, ZVOP_MATRIX_8U), b(4, 4, ZVOP_MATRIX_8U), tall(5, 4, ZVOP_MATRIX_8U),
        wide(4, 5, ZVOP_MATRIX_8U), two(4, 4, ZVOP_MATRIX_MAKETYPE(ZVOP_MATRIX_8U, 2)),
        w(4, 4, ZVOP_MATRIX_16U), w2(4, 4, ZVOP_MATRIX_16U),
        cube(kvkt::nd, {2, 4, 4}, ZVOP_MATRIX_8U);
    // A null handle must be reported as invalid before its properties are read. Two 16-bit
    // matrices pass while binary_value is 0; with 3 the type rule applies, and the source is named
    // because it is tested ahead of the destination.
    struct Case {
        zvop_matrix_t src, dst;
        uint32_t binary;
        const char* failed;  // null: passes
    } cases[] = {
        {a.get(), b.get(), 0, nullptr},
        {nullptr, b.get(), 0, "ZVOP_Matrix_Is_Valid(src[i])"},
        {a.get(), nullptr, 0, "ZVOP_Matrix_Is_Valid(dst[i])"},
        {cube.get(), b.get(), 0, "ZVOP_Matrix_Ndims(src[i]) == 2"},
        {a.get(), cube.get(), 0, "ZVOP_Matrix_Ndims(dst[i]) == 2"},
        {a.get(), tall.get(), 0, "ZVOP_Matrix_Rows(src[i]) == ZVOP_Matrix_Rows(dst[i])"},
        {a.get(), wide.get(), 0, "ZVOP_Matrix_Cols(src[i]) == ZVOP_Matrix_Cols(dst[i])"},
        {two.get(), b.get(), 0, "ZVOP_MATRIX_TYPE_CHANNEL(ZVOP_Matrix_Type(src[i])) == 1"},
        {a.get(), two.get(), 0, "ZVOP_MATRIX_TYPE_CHANNEL(ZVOP_Matrix_Type(dst[i])) == 1"},
        {w.get(), w2.get(), 0, nullptr},
        {w.get(), w2.get(), 3, "ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8U"},
    };
    for (const Case& k : cases) {
        auto c = element(3, 3, -1, -1);
        c.binary_value = k.binary;
        zvop_matrix_t src[1] = {k.src}, dst[1] = {k.dst};
        int rc = 0;
        // The function is called by name here; the registry lookup has a test of its own above.
        const std::string out =
            kvkt::stdoutOf([&] { rc = dilate_erode_constraints(nullptr, false, src, 1, dst, &c); });
        if (!k.failed) {
            EXPECT_EQ(rc, 0) << out;
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(rc, -2) << k.failed;
            EXPECT_EQ(out, std::string("Check: ") + k.failed + "\n");
        }
    }
}

TEST(Kernels_CheckRegistry, namesAreUniqueAndTheLastRegistrationHolds) {
    const auto& entries = AlgUtils_CCheckRegistry().entries();
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.first);
    // The complete list is compared, order included, so registering another check function means
    // adding its name here.
    EXPECT_EQ(names, (std::vector<std::string>{"DilateErode", "LinearMapping", "RotateImage"}));
    // A registry of its own keeps the replacement tried below out of the shared one. The function
    // pointers are only stored and compared, not called, so their differing signatures do not
    // matter.
    AlgCheckRegistry own;
    auto first = reinterpret_cast<AlgCheckFn>(&dilate_erode_constraints);
    auto second = reinterpret_cast<AlgCheckFn>(&linear_mapping_constraints);
    EXPECT_EQ(own.add("X", first), first);
    // Adding a name again replaces its function and returns the new one; the size of 1 shows that
    // no second entry is kept. An unknown name yields null.
    EXPECT_EQ(own.add("X", second), second);
    EXPECT_EQ(own.entries().size(), 1u);
    EXPECT_EQ(own.find("X"), second);
    EXPECT_EQ(own.find("Y"), nullptr);
}
