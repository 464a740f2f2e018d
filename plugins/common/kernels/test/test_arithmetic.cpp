/*
 * Checks the portable arithmetic kernel against OpenCV results and hand-computed values, covering
 * saturation, rounding, refusals, row bounds and hardware-to-CPU synchronisation. The parameter
 * block is built from a mode and two weights and then goes down one of two paths. A direct call to
 * the C kernel shows its own return code, with -2 for a refused pair. A call through the library's
 * dispatch picks the unit itself and reports -1 when the only unit refuses. Each test creates its
 * own handle, so the tests share no state and can run in any order.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <opencv2/core.hpp>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/test/KernelTestUtil.h"

using kvkt::Handle;
using kvkt::Mat;

namespace {

// Fields other than these three stay zero through the value initialisation. The weights default to
// 0, so modes 1 and 11 need them passed explicitly: with both at 0 their weighted terms vanish and
// the result says nothing about the operands.
zvivs_alg_utils_arithmetic_param_tag ctrlOf(uint32_t mode, float alpha = 0, float beta = 0) {
    zvivs_alg_utils_arithmetic_param_tag c{};
    c.mode = mode;
    c.alpha = alpha;
    c.beta = beta;
    return c;
}

// Runs one mode on 1x1 matrices and returns what the destination holds afterwards. `old` is stored
// there first, which serves two purposes: it is the accumulator that mode 11 reads, and it is the
// marker that shows whether a refused call left the destination alone. Without `rc` the call must
// answer 0; with it the caller receives the code and checks it.
template <typename T>
T run1(Handle& h, uint32_t type, uint32_t mode, T a, T b, T old = 0, float alpha = 0,
       float beta = 0, int* rc = nullptr) {
    Mat s1(1, 1, type), s2(1, 1, type), d(1, 1, type);
    *s1.data<T>() = a;
    *s2.data<T>() = b;
    *d.data<T>() = old;
    const auto c = ctrlOf(mode, alpha, beta);
    // The kernel is called directly, not through the dispatch, so the code seen here is the
    // kernel's own -2 and not the dispatch's -1.
    const int r = Arithmetic_c(h.unit(), s1.ref(), s2.ref(), 1, d.ref(), &c);
    if (rc)
        *rc = r;
    else
        EXPECT_EQ(r, 0) << "a served mode " << mode << " answers done";
    return *d.data<T>();
}

}  // namespace

// Saturating sums, differences and absolute differences equal OpenCV's on every element type.
TEST(Kernels_Arithmetic, saturatingModesEqualOpenCv) {
    Handle h;
    // `types` and `range` are parallel arrays indexed by `t`, so a new type needs an entry in both
    // and a larger loop bound. The upper bounds are exclusive for integer types: 256 gives bytes
    // up to 255. For 32S the operands stay within 1e9 in magnitude, so a sum or difference reaches
    // at most 2e9, below 2147483647, and OpenCV's result does not wrap.
    const uint32_t types[] = {ZVOP_MATRIX_8U,  ZVOP_MATRIX_8S,  ZVOP_MATRIX_16U,
                              ZVOP_MATRIX_16S, ZVOP_MATRIX_32S, ZVOP_MATRIX_32F};
    const double range[][2] = {{0, 256},        {-128, 128}, {0, 65536},
                               {-32768, 32768}, {-1e9, 1e9}, {-1e6, 1e6}};  // OpenCV wraps 32S
    for (int t = 0; t < 6; ++t) {
        const int cvType = kvkt::cvTypeOf(types[t]);
        const cv::Mat a = kvkt::randomMat(37, 53, cvType, range[t][0], range[t][1], 11 + t);
        const cv::Mat b = kvkt::randomMat(37, 53, cvType, range[t][0], range[t][1], 99 + t);
        for (uint32_t mode : {0u, 2u, 3u}) {
            // Rows padded differently in every matrix.
            Mat s1(a, types[t], 64 * 16), s2(b, types[t], 64 * 32), d(37, 53, types[t], 64 * 24);
            // No weights are needed, since modes 0, 2 and 3 are compared with OpenCV's unweighted
            // add, subtract and absdiff.
            const auto c = ctrlOf(mode);
            ASSERT_EQ(ZVIVS_ALG_Utils_Arithmetic(h.h, s1.ref(), s2.ref(), 1, d.ref(), &c), 0);
            cv::Mat ref;
            if (mode == 0) cv::add(a, b, ref);
            if (mode == 2) cv::subtract(a, b, ref);
            if (mode == 3) cv::absdiff(a, b, ref);
            EXPECT_EQ(kvkt::differing(d.view(), ref), 0) << "type " << types[t] << " mode " << mode;
        }
    }
}

// Each expectation is a single element worked out by hand, mostly at the point where the exact
// result leaves the type. For example, mode 3 on int8 gives |-128 - 100| = 228, stored as 127.
TEST(Kernels_Arithmetic, edgeValuesOfTheModes) {
    Handle h;
    EXPECT_EQ(run1<uint8_t>(h, ZVOP_MATRIX_8U, 0, 200, 100), 255);
    EXPECT_EQ(run1<uint8_t>(h, ZVOP_MATRIX_8U, 2, 100, 200), 0);
    EXPECT_EQ(run1<uint16_t>(h, ZVOP_MATRIX_16U, 2, 100, 200), 0);
    EXPECT_EQ(run1<int8_t>(h, ZVOP_MATRIX_8S, 3, -128, 100), 127);
    EXPECT_EQ(run1<int16_t>(h, ZVOP_MATRIX_16S, 3, -32768, 1), 32767);
    EXPECT_EQ(run1<int32_t>(h, ZVOP_MATRIX_32S, 3, INT32_MIN, 5), INT32_MAX);
    EXPECT_EQ(run1<int32_t>(h, ZVOP_MATRIX_32S, 0, INT32_MAX, 5), INT32_MAX);
    EXPECT_EQ(run1<int32_t>(h, ZVOP_MATRIX_32S, 2, INT32_MIN, 5), INT32_MIN);
    // Blending truncates where division rounds: 0.5 * 3 + 0.5 * 4 is 3.5 and is stored as 3.
    EXPECT_EQ(run1<uint8_t>(h, ZVOP_MATRIX_8U, 1, 3, 4, 0, 0.5f, 0.5f), 3);
    EXPECT_EQ(run1<uint8_t>(h, ZVOP_MATRIX_8U, 11, 20, 20, 10, 1.0f, 1.0f), 255);
    EXPECT_EQ(run1<int16_t>(h, ZVOP_MATRIX_16S, 11, 100, -200, 3, 2.0f, 1.0f), -32768);
    // The product is 2^32, so it must not be formed in 32 bits, where it would wrap to 0 instead
    // of saturating.
    EXPECT_EQ(run1<int32_t>(h, ZVOP_MATRIX_32S, 11, 65536, 65536, 0, 1.0f, 0.0f), INT32_MAX);
    EXPECT_EQ(run1<uint16_t>(h, ZVOP_MATRIX_16U, 9, 0x00FF, 0), 0xFF00);
    EXPECT_EQ(run1<int16_t>(h, ZVOP_MATRIX_16S, 6, 0x0F0F, 0x00FF), 0x000F);
    EXPECT_EQ(run1<uint16_t>(h, ZVOP_MATRIX_16U, 4, 300, 300), 65535);
    EXPECT_EQ(run1<int32_t>(h, ZVOP_MATRIX_32S, 4, 1 << 20, -(1 << 20)), INT32_MIN);
    // Quotients round halves away from zero; a zero divisor stores 0, as OpenCV's divide does.
    EXPECT_EQ(run1<int16_t>(h, ZVOP_MATRIX_16S, 5, -5, 2), -3);
    EXPECT_EQ(run1<uint16_t>(h, ZVOP_MATRIX_16U, 5, 7, 2), 4);
    // The 77 stored beforehand proves that the 0 is really written and the element not merely
    // skipped.
    EXPECT_EQ(run1<int32_t>(h, ZVOP_MATRIX_32S, 5, 9, 0, 77), 0);
    EXPECT_EQ(run1<uint16_t>(h, ZVOP_MATRIX_16U, 5, 9, 0, 77), 0);
    // The two weights differ so that swapping them would show: 0.5 * 2 * 3 + 2 * 4 is 11, while
    // the swapped form gives 14.
    EXPECT_FLOAT_EQ(run1<float>(h, ZVOP_MATRIX_32F, 11, 2.0f, 3.0f, 4.0f, 0.5f, 2.0f), 11.0f);
    EXPECT_EQ(run1<float>(h, ZVOP_MATRIX_32F, 4, 2.5f, -3.0f), -7.5f);
    EXPECT_EQ(run1<float>(h, ZVOP_MATRIX_32F, 5, 7.0f, 2.0f), 3.5f);
    // A quotient beyond the type is stored as it narrows, not clamped.
    EXPECT_EQ(run1<int16_t>(h, ZVOP_MATRIX_16S, 5, -32768, -1), -32768);
    EXPECT_EQ(run1<float>(h, ZVOP_MATRIX_32F, 1, 4.0f, 8.0f, 0, 0.25f, 0.75f), 7.0f);
    // The first weight's product and the sum are one rounding: 0.036 * 251 + 0.964 * 1 is 10
    // fused, 9.999999 when the product is rounded first.
    EXPECT_EQ(run1<uint8_t>(h, ZVOP_MATRIX_8U, 1, 251, 1, 0, 0.036f, 1.0f - 0.036f), 10);
}

// Or, exclusive or and not on the element bits, signed types included.
TEST(Kernels_Arithmetic, bitwiseModesOnTheElementBits) {
    Handle h;
    EXPECT_EQ(run1<uint8_t>(h, ZVOP_MATRIX_8U, 6, 0x0F, 0x3C), 0x0C);
    EXPECT_EQ(run1<uint8_t>(h, ZVOP_MATRIX_8U, 7, 0x0F, 0x3C), 0x3F);
    EXPECT_EQ(run1<uint8_t>(h, ZVOP_MATRIX_8U, 8, 0x0F, 0x3C), 0x33);
    // Inverting 0x0F gives the bits 0xF0, which read as int8 are -16. The second operand plays no
    // part in this result.
    EXPECT_EQ(run1<int8_t>(h, ZVOP_MATRIX_8S, 9, 0x0F, 0), -16);
    EXPECT_EQ(run1<int32_t>(h, ZVOP_MATRIX_32S, 7, INT32_MIN, 1), INT32_MIN + 1);
    EXPECT_EQ(run1<int32_t>(h, ZVOP_MATRIX_32S, 8, -1, 0x0F), -16);
    EXPECT_EQ(run1<uint16_t>(h, ZVOP_MATRIX_16U, 8, 0xFF00, 0x0FF0), 0xF0F0);
}

// A refusal has two halves that are checked together: the code is -2 and the value stored in the
// destination beforehand is still there.
TEST(Kernels_Arithmetic, refusedModesLeaveTheDestination) {
    Handle h;
    LogCapture log;
    int rc = 0;
    for (uint32_t mode : {6u, 7u, 8u, 9u}) {
        EXPECT_EQ(run1<float>(h, ZVOP_MATRIX_32F, mode, 1.0f, 2.0f, 42.0f, 0, 0, &rc), 42.0f);
        EXPECT_EQ(rc, -2);
    }
    EXPECT_TRUE(
        log.has("data_type = ZVOP_MATRIX_32F && mode = "
                "ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITNOT is not supported."));
    // Multiplication is refused for 8U, although the 16-bit, 32-bit and float cases of mode 4 are
    // served.
    EXPECT_EQ(run1<uint8_t>(h, ZVOP_MATRIX_8U, 4, 2, 3, 9, 0, 0, &rc), 9);
    EXPECT_EQ(rc, -2);
    // Nor do the byte types divide.
    EXPECT_EQ(run1<uint8_t>(h, ZVOP_MATRIX_8U, 5, 8, 2, 9, 0, 0, &rc), 9);
    EXPECT_EQ(rc, -2);
    EXPECT_EQ(run1<int8_t>(h, ZVOP_MATRIX_8S, 5, 8, 2, 9, 0, 0, &rc), 9);
    EXPECT_EQ(rc, -2);
    EXPECT_EQ(run1<int8_t>(h, ZVOP_MATRIX_8S, 12, 2, 3, 9, 0, 0, &rc), 9);
    EXPECT_EQ(rc, -2);
    EXPECT_TRUE(log.has("mode = 12 is not supported."));
    Mat d64(1, 1, ZVOP_MATRIX_64FC1), s64(1, 1, ZVOP_MATRIX_64FC1);
    const auto c = ctrlOf(0);
    EXPECT_EQ(Arithmetic_c(h.unit(), s64.ref(), s64.ref(), 1, d64.ref(), &c), -2);
    EXPECT_TRUE(log.has("data_type = 6 is not supported."));
    // Nor is a source of doubles taken for an absolute value.
    Mat d8u(1, 1, ZVOP_MATRIX_8U);
    d8u.data<uint8_t>()[0] = 9;
    s64.data<double>()[0] = -3.0;
    // Mode 10 takes one operand, so the null second source is not the reason for this refusal; the
    // source's element type is.
    const auto abs = ctrlOf(10);
    EXPECT_EQ(Arithmetic_c(h.unit(), s64.ref(), nullptr, 1, d8u.ref(), &abs), -2);
    EXPECT_EQ(d8u.data<uint8_t>()[0], 9);
    // A two-operand mode without a second operand is refused, its destination left unwritten.
    Mat s8(1, 1, ZVOP_MATRIX_8U), d8(1, 1, ZVOP_MATRIX_8U);
    d8.data<uint8_t>()[0] = 9;
    const auto add = ctrlOf(0);
    EXPECT_EQ(Arithmetic_c(h.unit(), s8.ref(), nullptr, 1, d8.ref(), &add), -2);
    EXPECT_TRUE(log.has(checkText("src_2 != NULL")));
    EXPECT_EQ(d8.data<uint8_t>()[0], 9);
}

// A failing pair is reported even when a later pair succeeds; the later pair is still computed.
TEST(Kernels_Arithmetic, anEarlierFailureIsNotHiddenByALaterSuccess) {
    Handle h;
    // Mode 6 is refused on floats but served on bytes, so a single parameter block makes the first
    // pair fail and the second succeed. Only element 0 of the byte pair is set and checked: 0x0F &
    // 0x3C is 0x0C.
    Mat a(1, 2, ZVOP_MATRIX_32F), b(1, 2, ZVOP_MATRIX_8U);
    Mat a2(1, 2, ZVOP_MATRIX_32F), b2(1, 2, ZVOP_MATRIX_8U);
    Mat da(1, 2, ZVOP_MATRIX_32F), db(1, 2, ZVOP_MATRIX_8U);
    b.data<uint8_t>()[0] = 0x0F;
    b2.data<uint8_t>()[0] = 0x3C;
    // These arrays only borrow the handles; the Mat objects above keep ownership and must outlive
    // the call.
    zvop_matrix_t s1[2] = {a.get(), b.get()}, s2[2] = {a2.get(), b2.get()},
                  d[2] = {da.get(), db.get()};
    const auto c = ctrlOf(6);
    LogCapture log;
    EXPECT_EQ(Arithmetic_c(h.unit(), s1, s2, 2, d, &c), -2);
    EXPECT_EQ(db.data<uint8_t>()[0], 0x0C);
}

TEST(Kernels_Arithmetic, twoChannelBytesAndAbsoluteValueConversions) {
    Handle h;
    // Two rows of three two-channel pixels make the 12 bytes that the loops index as one run. Only
    // the last sum saturates: i = 10 gives 200 + 40 = 240, and i = 11 gives 220 + 41 = 261, stored
    // as 255.
    Mat a(2, 3, 16), b(2, 3, 16), d(2, 3, 16);
    for (int i = 0; i < 12; ++i) {
        a.data<uint8_t>()[i] = static_cast<uint8_t>(20 * i);
        b.data<uint8_t>()[i] = static_cast<uint8_t>(30 + i);
    }
    auto c = ctrlOf(0);
    ASSERT_EQ(ZVIVS_ALG_Utils_Arithmetic(h.h, a.ref(), b.ref(), 1, d.ref(), &c), 0);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(d.data<uint8_t>()[i], std::min(255, 20 * i + 30 + i)) << i;

    // Input and expected output are doubles because a double holds every 32-bit integer and every
    // float exactly, so one table serves all type pairs. The magnitude has to be taken before
    // narrowing: -2147483648 becomes 2147483648, which a float holds but a 32S destination clamps
    // to 2147483647. Fractions are dropped, as -3.7 to 3 shows.
    struct Case {
        uint32_t src, dst;
        double in, out;
    } cases[] = {
        {ZVOP_MATRIX_32S, ZVOP_MATRIX_32F, -2147483648.0, 2147483648.0},
        {ZVOP_MATRIX_32S, ZVOP_MATRIX_16S, -2147483648.0, 32767},
        {ZVOP_MATRIX_32S, ZVOP_MATRIX_32S, -2147483648.0, 2147483647},
        {ZVOP_MATRIX_32F, ZVOP_MATRIX_8U, -300.7, 255},
        {ZVOP_MATRIX_32F, ZVOP_MATRIX_8U, -3.7, 3},
        {ZVOP_MATRIX_32F, ZVOP_MATRIX_32S, -3e9, 2147483647},
        {ZVOP_MATRIX_8S, ZVOP_MATRIX_8U, -128, 128},
        {ZVOP_MATRIX_8S, ZVOP_MATRIX_8S, -128, 127},
        {ZVOP_MATRIX_16U, ZVOP_MATRIX_8S, 500, 127},
        {ZVOP_MATRIX_16S, ZVOP_MATRIX_16U, -32768, 32768},
        {ZVOP_MATRIX_8U, ZVOP_MATRIX_8S, 200, 127},
        {ZVOP_MATRIX_16U, ZVOP_MATRIX_16S, 40000, 32767},
        {ZVOP_MATRIX_16S, ZVOP_MATRIX_8U, -300, 255},
        {ZVOP_MATRIX_32S, ZVOP_MATRIX_16U, -70000, 65535},
        {ZVOP_MATRIX_32F, ZVOP_MATRIX_32F, -2.5, 2.5},
        // An infinite magnitude stays the largest finite float.
        {ZVOP_MATRIX_32F, ZVOP_MATRIX_32F, -HUGE_VAL, std::numeric_limits<float>::max()},
    };
    for (const Case& k : cases) {
        Mat s(1, 1, k.src), o(1, 1, k.dst);
        kvkt::Mat* sp = &s;
        sp->view().setTo(cv::Scalar(k.in));
        c = ctrlOf(10);
        ASSERT_EQ(ZVIVS_ALG_Utils_Arithmetic(h.h, s.ref(), nullptr, 1, o.ref(), &c), 0);
        cv::Mat v;
        // Widening the result to double lets a single comparison serve every destination type
        // without loss.
        o.view().convertTo(v, CV_64F);
        EXPECT_EQ(v.at<double>(0, 0), k.out) << k.src << " -> " << k.dst;
    }
    Mat s(1, 1, ZVOP_MATRIX_8U), o(1, 1, ZVOP_MATRIX_64FC1);
    c = ctrlOf(10);
    LogCapture log;
    EXPECT_EQ(ZVIVS_ALG_Utils_Arithmetic(h.h, s.ref(), nullptr, 1, o.ref(), &c), -1)
        << "the only unit refuses: the dispatch reports -1";
}

// Every mode of every type writes the rows of its matrices and no further: the matrices are the
// first two rows of larger ones, whose third row stays as it was. The bitwise modes on floats
// refuse the pair.
TEST(Kernels_Arithmetic, everyModeKeepsToItsRows) {
    Handle h;
    // `elem` gives the bytes per element of the type at the same index; the fills, steps and
    // offsets below are computed from it, so the two arrays must stay in step.
    const uint32_t types[] = {ZVOP_MATRIX_8U,  ZVOP_MATRIX_8S,  ZVOP_MATRIX_16U,
                              ZVOP_MATRIX_16S, ZVOP_MATRIX_32S, ZVOP_MATRIX_32F};
    const int elem[] = {1, 1, 2, 2, 4, 4};
    for (int t = 0; t < 6; ++t)
        for (uint32_t mode : {0u, 1u, 2u, 3u, 6u, 7u, 8u, 9u, 10u, 11u}) {
            Mat pa(3, 8, types[t]), pb(3, 8, types[t]), pd(3, 8, types[t]);
            // The operands' bytes differ from the destination's, so that no mode gives back 7
            // from a row it should not have read.
            for (Mat* m : {&pa, &pb}) std::memset(m->data<uint8_t>(), 9, 3 * 8 * elem[t]);
            std::memset(pd.data<uint8_t>(), 7, 3 * 8 * elem[t]);
            // Wraps the first two rows of a parent as a matrix of its own, without copying. The
            // wrapper borrows the parent's memory, so it has to be destroyed while the parent is
            // still alive, which the loop at the end of each pass does.
            auto over = [&](const Mat& parent) {
                zvop_matrix_t m = nullptr;
                EXPECT_EQ(ZVOP_Matrix_Create(&m, 2, 8, 8 * elem[t], types[t],
                                             ZVOP_Matrix_Ptr(parent.get(), 0, 0), nullptr,
                                             ZVOP_SYNC_CPU_VALID | ZVOP_SYNC_HOST_MEMORY),
                          0);
                return m;
            };
            zvop_matrix_t a = over(pa), b = over(pb), d = over(pd);
            const auto c = ctrlOf(mode, 0.5f, 0.5f);
            const bool refused = types[t] == ZVOP_MATRIX_32F && mode >= 6 && mode <= 9;
            EXPECT_EQ(Arithmetic_c(h.unit(), &a, &b, 1, &d, &c), refused ? -2 : 0)
                << "type " << types[t] << " mode " << mode;
            // The third row starts right after the two wrapped ones: for 32F a row is 8 * 4 = 32
            // bytes, so it covers bytes 64 to 95.
            const uint8_t* third = pd.data<uint8_t>() + 2 * 8 * elem[t];
            for (int k = 0; k < 8 * elem[t]; ++k)
                ASSERT_EQ(third[k], 7) << "type " << types[t] << " mode " << mode;
            for (zvop_matrix_t m : {a, b, d}) ZVOP_Matrix_Destroy(m);
        }
}

// Multiply-accumulate reads its destination: when the hardware side wrote it last, the kernel takes
// those values over before it adds to them, and the result is the CPU side's afterwards.
TEST(Kernels_Arithmetic, multiplyAccumulateReadsADestinationTheHardwareWroteLast) {
    Handle h;
    Mat a(1, 3, ZVOP_MATRIX_8U), b(1, 3, ZVOP_MATRIX_8U), d(1, 3, ZVOP_MATRIX_8U);
    for (int k = 0; k < 3; ++k) a.data<uint8_t>()[k] = 2, b.data<uint8_t>()[k] = 3;
    // The hardware side is declared the writer before its pointer is fetched and filled, which
    // makes it the side holding the current values.
    ZVOP_Matrix_Write_HW(d.get());
    auto* hw = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2_HW(d.get(), nullptr));
    ASSERT_NE(hw, nullptr);
    for (int k = 0; k < 3; ++k) hw[k] = static_cast<uint8_t>(7 + k);
    const auto c = ctrlOf(ZVIVS_ALG_UTILS_ARITHMETIC_MODE_MULTIPLY_ACCUMULATE, 1.0f, 1.0f);
    ASSERT_EQ(Arithmetic_c(h.unit(), a.ref(), b.ref(), 1, d.ref(), &c), 0);
    // The expected value is 2 * 3 + (7 + k), so 13, 14 and 15. Any other base would mean that the
    // accumulator was not the one the hardware side wrote.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(d.data<uint8_t>()[k], 13 + k) << k;
    // The same for an operand: a sum takes over what the hardware wrote into the first one.
    Mat e(1, 3, ZVOP_MATRIX_8U);
    // The first operand held 2 on the CPU side and now gets 40 + k from the hardware side. Adding
    // b's 3 must give 43 + k; a 5 would mean the old value was used.
    ZVOP_Matrix_Write_HW(a.get());
    auto* hwa = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2_HW(a.get(), nullptr));
    ASSERT_NE(hwa, nullptr);
    for (int k = 0; k < 3; ++k) hwa[k] = static_cast<uint8_t>(40 + k);
    const auto add = ctrlOf(ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ADD);
    ASSERT_EQ(Arithmetic_c(h.unit(), a.ref(), b.ref(), 1, e.ref(), &add), 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(e.data<uint8_t>()[k], 43 + k) << k;
}
