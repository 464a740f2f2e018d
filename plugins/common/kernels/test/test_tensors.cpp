#include <cmath>
#include <cstring>
#include <map>
#include <opencv2/core.hpp>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/test/KernelTestUtil.h"

using kvkt::Handle;
using kvkt::Mat;

namespace {

zvivs_alg_utils_matrix_multiply_param_tag gemm(int ta, int tb, float alpha, float beta) {
    zvivs_alg_utils_matrix_multiply_param_tag c{};
    c.transA = static_cast<uint32_t>(ta);
    c.transB = static_cast<uint32_t>(tb);
    c.alpha = alpha;
    c.beta = beta;
    return c;
}

}  // namespace

// Float products against a double-precision reference, every transposition and the beta term.
TEST(Kernels_MatrixMultiply, floatProductsAndTranspositions) {
    Handle h;
    for (int ta : {0, 1})
        for (int tb : {0, 1}) {
            const int M = 7, K = 13, N = 5;
            const cv::Mat a = kvkt::randomMat(ta ? K : M, ta ? M : K, CV_32F, -2, 2, 1);
            const cv::Mat b = kvkt::randomMat(tb ? N : K, tb ? K : N, CV_32F, -2, 2, 2);
            const cv::Mat c0 = kvkt::randomMat(M, N, CV_32F, -1, 1, 3);
            Mat A(a, ZVOP_MATRIX_32F), B(b, ZVOP_MATRIX_32F), C(c0, ZVOP_MATRIX_32F);
            const auto ctrl = gemm(ta, tb, 0.75f, 0.5f);
            ASSERT_EQ(ZVIVS_ALG_Utils_MatrixMultiply(h.h, A.ref(), 1, B.ref(), 1, C.ref(), &ctrl),
                      0);
            cv::Mat a64, b64, c64;
            (ta ? a.t() : a).convertTo(a64, CV_64F);
            (tb ? b.t() : b).convertTo(b64, CV_64F);
            c0.convertTo(c64, CV_64F);
            const cv::Mat ref = 0.75 * a64 * b64 + 0.5 * c64;
            cv::Mat got;
            C.view().convertTo(got, CV_64F);
            EXPECT_LT(cv::norm(got, ref, cv::NORM_INF), 1e-5) << ta << tb;
        }
}

TEST(Kernels_MatrixMultiply, eightBitRoundingSaturationAndBatches) {
    Handle h;
    // A dot product of 128 into 8S writes 127; alpha 0.5 on sums of 5 and -5 gives 3 and -3.
    Mat a(2, 2, ZVOP_MATRIX_8SC1), b(2, 1, ZVOP_MATRIX_8SC1), c(2, 1, ZVOP_MATRIX_8SC1);
    int8_t* pa = a.data<int8_t>();
    pa[0] = 64, pa[1] = 64, pa[2] = -100, pa[3] = -100;
    b.data<int8_t>()[0] = 1;
    b.data<int8_t>()[1] = 1;
    auto ctrl = gemm(0, 0, 1, 0);
    ASSERT_EQ(ZVIVS_ALG_Utils_MatrixMultiply(h.h, a.ref(), 1, b.ref(), 1, c.ref(), &ctrl), 0);
    EXPECT_EQ(c.view().at<int8_t>(0, 0), 127);
    EXPECT_EQ(c.view().at<int8_t>(1, 0), -128) << "below -128 clamps";
    pa[0] = 2, pa[1] = 3, pa[2] = -2, pa[3] = -3;
    ctrl = gemm(0, 0, 0.5f, 0);
    ASSERT_EQ(ZVIVS_ALG_Utils_MatrixMultiply(h.h, a.ref(), 1, b.ref(), 1, c.ref(), &ctrl), 0);
    EXPECT_EQ(c.view().at<int8_t>(0, 0), 3);
    EXPECT_EQ(c.view().at<int8_t>(1, 0), -3);

    // Into 32S: the sum is a float of exact products, inexact above 2^24 (pinned as specified).
    const int K = 4001;
    Mat la(1, K, ZVOP_MATRIX_8SC1), lb(K, 1, ZVOP_MATRIX_8SC1), lc(1, 1, ZVOP_MATRIX_32S);
    float fsum = 0;
    int64_t exact = 0;
    for (int k = 0; k < K; ++k) {
        const int8_t x = static_cast<int8_t>(127 - (k % 7)), y = static_cast<int8_t>(125 + (k % 3));
        la.data<int8_t>()[k] = x;
        lb.view().at<int8_t>(k, 0) = y;
        fsum += static_cast<float>(x * y);
        exact += x * y;
    }
    ctrl = gemm(0, 0, 1, 0);
    ASSERT_EQ(ZVIVS_ALG_Utils_MatrixMultiply(h.h, la.ref(), 1, lb.ref(), 1, lc.ref(), &ctrl), 0);
    EXPECT_EQ(lc.view().at<int32_t>(0, 0), static_cast<int32_t>(std::round(fsum)));
    EXPECT_NE(lc.view().at<int32_t>(0, 0), exact) << "the float sum is not exact here";
    ctrl = gemm(0, 0, 1e6f, 0);
    ASSERT_EQ(ZVIVS_ALG_Utils_MatrixMultiply(h.h, la.ref(), 1, lb.ref(), 1, lc.ref(), &ctrl), 0);
    EXPECT_EQ(lc.view().at<int32_t>(0, 0), INT32_MAX);
    // A result of exactly 2^31 saturates too.
    Mat one(1, 1, ZVOP_MATRIX_8SC1), r31(1, 1, ZVOP_MATRIX_32S);
    one.data<int8_t>()[0] = 1;
    const auto top = gemm(0, 0, 2147483648.0f, 0);
    ASSERT_EQ(ZVIVS_ALG_Utils_MatrixMultiply(h.h, one.ref(), 1, one.ref(), 1, r31.ref(), &top), 0);
    EXPECT_EQ(r31.view().at<int32_t>(0, 0), INT32_MAX);
    // The largest float below 2^31 is written as it is; results below -2^31 saturate there.
    const struct {
        float alpha;
        int32_t want;
    } edges[] = {{2147483520.0f, 2147483520}, {-2147483648.0f, INT32_MIN}, {-4e9f, INT32_MIN}};
    for (const auto& e : edges) {
        const auto scaled = gemm(0, 0, e.alpha, 0);
        ASSERT_EQ(
            ZVIVS_ALG_Utils_MatrixMultiply(h.h, one.ref(), 1, one.ref(), 1, r31.ref(), &scaled), 0);
        EXPECT_EQ(r31.view().at<int32_t>(0, 0), e.want) << e.alpha;
    }

    // One A for four B; C's active rows 2..5 take A's active rows 2..5.
    Mat A(8, 3, ZVOP_MATRIX_32F);
    A.view().setTo(1);
    ZVOP_Matrix_SetActiveRange(A.get(), 0, 2, 4);
    std::vector<Mat> Bs, Cs;
    std::vector<zvop_matrix_t> bs, cs;
    for (int i = 0; i < 4; ++i) {
        Bs.emplace_back(3, 2, ZVOP_MATRIX_32F);
        Bs.back().view().setTo(i + 1);
        Cs.emplace_back(8, 2, ZVOP_MATRIX_32F);
        Cs.back().view().setTo(-1);
        ZVOP_Matrix_SetActiveRange(Cs.back().get(), 0, 2, 4);
        bs.push_back(Bs.back().get());
        cs.push_back(Cs.back().get());
    }
    ASSERT_EQ(ZVIVS_ALG_Utils_MatrixMultiply(h.h, A.ref(), 1, bs.data(), 4, cs.data(), &ctrl), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Cs[i].view().at<float>(1, 0), -1);
        EXPECT_EQ(Cs[i].view().at<float>(2, 1), 3e6f * (i + 1));
        EXPECT_EQ(Cs[i].view().at<float>(6, 0), -1);
    }
}

// Each accumulation step and the final scaling are single fused multiply-adds: values chosen so
// that a separate product and sum would round once more and land elsewhere.
TEST(Kernels_MatrixMultiply, everyStepIsOneFusedMultiplyAdd) {
    Handle h;
    const float e = 1.0f + std::ldexp(1.0f, -12);  // its square is not a float
    const float want = std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24);
    // The sum: fma(e, e, 1 * -1), with B as it is and transposed.
    for (int tb : {0, 1}) {
        Mat a(1, 2, ZVOP_MATRIX_32F), b(tb ? 1 : 2, tb ? 2 : 1, ZVOP_MATRIX_32F),
            c(1, 1, ZVOP_MATRIX_32F);
        a.data<float>()[0] = 1, a.data<float>()[1] = e;
        b.data<float>()[0] = -1;
        (tb ? b.data<float>()[1] : b.view().at<float>(1, 0)) = e;
        // At beta 0 whatever the destination held counts for nothing, even a NaN or an
        // infinity left in fresh memory; a finite old value adds its zero product.
        for (float old : {0.0f, -3.0f, NAN, INFINITY, -INFINITY}) {
            c.data<float>()[0] = old;
            const auto sum = gemm(0, tb, 1, 0);
            ASSERT_EQ(ZVIVS_ALG_Utils_MatrixMultiply(h.h, a.ref(), 1, b.ref(), 1, c.ref(), &sum),
                      0);
            EXPECT_EQ(want, c.data<float>()[0]) << tb << " " << old;
        }
    }
    // An infinity stays in the sum at any other beta.
    {
        Mat a(1, 1, ZVOP_MATRIX_32F), b(1, 1, ZVOP_MATRIX_32F), c(1, 1, ZVOP_MATRIX_32F);
        a.data<float>()[0] = 1, b.data<float>()[0] = 1, c.data<float>()[0] = INFINITY;
        const auto half = gemm(0, 0, 1, 0.5f);
        ASSERT_EQ(ZVIVS_ALG_Utils_MatrixMultiply(h.h, a.ref(), 1, b.ref(), 1, c.ref(), &half), 0);
        EXPECT_EQ(INFINITY, c.data<float>()[0]);
    }
    auto ctrl = gemm(0, 0, 1, 0);
    // The scaling: fma(alpha e, sum e, old -1 * beta 1).
    Mat a1(1, 1, ZVOP_MATRIX_32F), b1(1, 1, ZVOP_MATRIX_32F), c1(1, 1, ZVOP_MATRIX_32F);
    a1.data<float>()[0] = e;
    b1.data<float>()[0] = 1;
    c1.data<float>()[0] = -1;
    ctrl = gemm(0, 0, e, 1);
    ASSERT_EQ(ZVIVS_ALG_Utils_MatrixMultiply(h.h, a1.ref(), 1, b1.ref(), 1, c1.ref(), &ctrl), 0);
    EXPECT_EQ(want, c1.data<float>()[0]);
    // 8-bit: 601 * alpha is 1 - 2^-25; with the old -1 at beta 0.5 one rounding leaves 0.5 - 2^-25,
    // which rounds to 0 (two roundings would make it 0.5 and then 1).
    for (uint32_t ctype : {uint32_t(ZVOP_MATRIX_8SC1), uint32_t(ZVOP_MATRIX_32S)}) {
        Mat a8(1, 2, ZVOP_MATRIX_8SC1), b8(2, 1, ZVOP_MATRIX_8SC1), c8(1, 1, ctype);
        a8.data<int8_t>()[0] = 127, a8.data<int8_t>()[1] = 93;
        b8.view().at<int8_t>(0, 0) = 4, b8.view().at<int8_t>(1, 0) = 1;
        if (ctype == ZVOP_MATRIX_8SC1)
            c8.data<int8_t>()[0] = -1;
        else
            c8.data<int32_t>()[0] = -1;
        ctrl = gemm(0, 0, std::ldexp(55831.0f, -25), 0.5f);
        ASSERT_EQ(ZVIVS_ALG_Utils_MatrixMultiply(h.h, a8.ref(), 1, b8.ref(), 1, c8.ref(), &ctrl),
                  0);
        const int32_t got =
            ctype == ZVOP_MATRIX_8SC1 ? c8.data<int8_t>()[0] : c8.data<int32_t>()[0];
        EXPECT_EQ(0, got) << ctype;
    }
}

// Equal batch counts pair A[i] with B[i]: both advance.
TEST(Kernels_MatrixMultiply, equalCountsPairEachAWithItsB) {
    Handle h;
    std::vector<Mat> As, Bs, Cs;
    std::vector<zvop_matrix_t> as, bs, cs;
    for (int i = 0; i < 3; ++i) {
        As.emplace_back(1, 1, ZVOP_MATRIX_32F);
        Bs.emplace_back(1, 1, ZVOP_MATRIX_32F);
        Cs.emplace_back(1, 1, ZVOP_MATRIX_32F);
        As.back().data<float>()[0] = static_cast<float>(i + 2);
        Bs.back().data<float>()[0] = static_cast<float>(10 * (i + 1));
        Cs.back().data<float>()[0] = 0;  // read at beta 0 too: no NaN left from the memory
        as.push_back(As.back().get());
        bs.push_back(Bs.back().get());
        cs.push_back(Cs.back().get());
    }
    const auto ctrl = gemm(0, 0, 1, 0);
    ASSERT_EQ(ZVIVS_ALG_Utils_MatrixMultiply(h.h, as.data(), 3, bs.data(), 3, cs.data(), &ctrl), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ((i + 2) * 10.0f * (i + 1), Cs[i].data<float>()[0]) << i;
}

// 8-bit operands into 8S and 32S, A read from its active start either way round, every A of the
// batch paired with the one B, and the old C weighed by beta.
TEST(Kernels_MatrixMultiply, eightBitBatchesFromTheActiveStartWithTheOldResult) {
    Handle h;
    const int M = 3, K = 5, N = 4, numA = 3;
    for (int ta : {0, 1})
        for (uint32_t ctype : {uint32_t(ZVOP_MATRIX_8SC1), uint32_t(ZVOP_MATRIX_32S)}) {
            std::vector<Mat> As, Cs;
            std::vector<zvop_matrix_t> as, cs;
            std::vector<cv::Mat> c0s;
            const cv::Mat b = kvkt::randomMat(K, N, CV_8S, -20, 20, 7);
            Mat B(b, ZVOP_MATRIX_8SC1);
            for (int i = 0; i < numA; ++i) {
                const cv::Mat a =
                    kvkt::randomMat(ta ? K : M + 3, ta ? M + 3 : K, CV_8S, -20, 20, 10 + i);
                As.emplace_back(a, ZVOP_MATRIX_8SC1);
                ZVOP_Matrix_SetActiveRange(As.back().get(), ta ? 1 : 0, 2, M);
                const cv::Mat c0 =
                    kvkt::randomMat(M + 3, N, kvkt::cvTypeOf(ctype), -20, 20, 20 + i);
                c0s.push_back(c0.clone());
                Cs.emplace_back(c0, ctype);
                ZVOP_Matrix_SetActiveRange(Cs.back().get(), 0, 2, M);
                as.push_back(As.back().get());
                cs.push_back(Cs.back().get());
            }
            const auto ctrl = gemm(ta, 0, 0.75f, 0.5f);
            ASSERT_EQ(
                ZVIVS_ALG_Utils_MatrixMultiply(h.h, as.data(), numA, B.ref(), 1, cs.data(), &ctrl),
                0);
            for (int i = 0; i < numA; ++i) {
                const cv::Mat a = As[i].view();
                // Rows outside C's active range keep their contents.
                for (int row : {0, 1, M + 2})
                    EXPECT_EQ(kvkt::differing(Cs[i].view().row(row), c0s[i].row(row)), 0) << row;
                cv::Mat got;
                Cs[i].view().convertTo(got, CV_64F);
                cv::Mat old;
                c0s[i].convertTo(old, CV_32F);
                for (int m = 0; m < M; ++m)
                    for (int n = 0; n < N; ++n) {
                        int sum = 0;
                        for (int k = 0; k < K; ++k)
                            sum += (ta ? a.at<int8_t>(k, m + 2) : a.at<int8_t>(m + 2, k)) *
                                   b.at<int8_t>(k, n);
                        float r = std::round(std::fma(static_cast<float>(sum), 0.75f,
                                                      old.at<float>(m + 2, n) * 0.5f));
                        if (ctype == ZVOP_MATRIX_8SC1) r = std::min(127.0f, std::max(-128.0f, r));
                        EXPECT_EQ(got.at<double>(m + 2, n), r)
                            << "transA " << ta << " C type " << ctype << " result " << i << " at "
                            << m << "," << n;
                    }
            }
        }
}

// Operands and the old result the hardware side wrote last are taken over before they are read,
// and the result is the CPU side's afterwards. Handles past the result count are not touched.
TEST(Kernels_MatrixMultiply, readsWhatTheHardwareWroteLastAndStopsAtTheResultCount) {
    Handle h;
    Mat A[2] = {Mat(1, 2, ZVOP_MATRIX_32F), Mat(1, 2, ZVOP_MATRIX_32F)};
    Mat B[2] = {Mat(2, 1, ZVOP_MATRIX_32F), Mat(2, 1, ZVOP_MATRIX_32F)};
    Mat C[2] = {Mat(1, 1, ZVOP_MATRIX_32F), Mat(1, 1, ZVOP_MATRIX_32F)};
    C[1].view().setTo(5);
    const float av[2] = {2, 3}, bv[2] = {4, 5};
    for (Mat* m : {&A[0], &B[0], &C[0]}) ZVOP_Matrix_Write_HW(m->get());
    auto hwOf = [](Mat& m) { return static_cast<float*>(ZVOP_Matrix_Ptr2_HW(m.get(), nullptr)); };
    std::copy(av, av + 2, hwOf(A[0]));
    std::copy(bv, bv + 2, hwOf(B[0]));
    hwOf(C[0])[0] = 10;
    zvop_matrix_t as[2] = {A[0].get(), A[1].get()}, bs[2] = {B[0].get(), B[1].get()},
                  cs[2] = {C[0].get(), C[1].get()};
    const auto ctrl = gemm(0, 0, 1, 0.5f);
    ASSERT_EQ(MatrixMultiply_c(h.unit(), as, 1, bs, 1, cs, &ctrl), 0);
    EXPECT_EQ(C[0].data<float>()[0], 2 * 4 + 3 * 5 + 5.0f);
    EXPECT_EQ(C[1].data<float>()[0], 5.0f);
}

// A later pair of a batch with a type triple without a routine refuses the whole call before any
// result is written, with equal counts as well.
TEST(Kernels_MatrixMultiply, aLaterPairsTypeRefusesTheBatch) {
    Handle h;
    const struct {
        bool secondA;  // the 8U operand: the second A, else the second B
        const char* line;
    } cases[] = {{false, "Data type not supported: 5 0 5"},
                 {true, "Data type not supported: 0 5 5"}};
    for (const auto& k : cases) {
        Mat a0(1, 1, ZVOP_MATRIX_32F), a1(1, 1, k.secondA ? ZVOP_MATRIX_8U : ZVOP_MATRIX_32F),
            b0(1, 1, ZVOP_MATRIX_32F), b1(1, 1, k.secondA ? ZVOP_MATRIX_32F : ZVOP_MATRIX_8U),
            c0(1, 1, ZVOP_MATRIX_32F), c1(1, 1, ZVOP_MATRIX_32F);
        a0.data<float>()[0] = 2;
        b0.data<float>()[0] = 3;
        c0.data<float>()[0] = c1.data<float>()[0] = 7;
        zvop_matrix_t as[2] = {a0.get(), a1.get()}, bs[2] = {b0.get(), b1.get()},
                      cs[2] = {c0.get(), c1.get()};
        const auto ctrl = gemm(0, 0, 1, 0);
        LogCapture log;
        EXPECT_EQ(-1, MatrixMultiply_c(h.unit(), as, 2, bs, 2, cs, &ctrl)) << k.line;
        EXPECT_TRUE(log.has(k.line)) << log.text();
        EXPECT_EQ(7.0f, c0.data<float>()[0]) << k.line;
        EXPECT_EQ(7.0f, c1.data<float>()[0]) << k.line;
    }
}

// A type triple without a routine refuses the call, leaving C as it was.
TEST(Kernels_MatrixMultiply, unsupportedTriplesAreRefused) {
    Handle h;
    Mat a(2, 2, ZVOP_MATRIX_8U), b(2, 2, ZVOP_MATRIX_8U), c(2, 2, ZVOP_MATRIX_8U);
    c.view().setTo(7);
    const auto ctrl = gemm(0, 0, 1, 0);
    LogCapture log;
    EXPECT_EQ(MatrixMultiply_c(h.unit(), a.ref(), 1, b.ref(), 1, c.ref(), &ctrl), -1);
    EXPECT_TRUE(log.has("Data type not supported: 0 0 0"));
    // The line names the kernel's source and function.
    EXPECT_TRUE(log.has("[...src/algutils/acc_unit/c/MatrixMultiply_c:")) << log.text();
    EXPECT_TRUE(log.has(" in MatrixMultiply] Data type not supported")) << log.text();
    EXPECT_EQ(cv::countNonZero(c.view() != 7), 0);
}

namespace {

zvivs_alg_utils_reduce_param_tag reduce(uint32_t mode, int axis, uint32_t multi, uint32_t last) {
    return zvivs_alg_utils_reduce_param_tag{mode, axis, multi, last};
}

template <typename D>
std::vector<D> reduceLine(Handle& h, const std::vector<float>& v, uint32_t mode, uint32_t last,
                          uint32_t dstType) {
    Mat s(kvkt::nd, {1, static_cast<int32_t>(v.size())}, ZVOP_MATRIX_32F),
        d(kvkt::nd, {1}, dstType);
    std::memcpy(s.data<float>(), v.data(), v.size() * 4);
    const auto c = reduce(mode, 1, 0, last);
    EXPECT_EQ(ZVIVS_ALG_Utils_Reduce(h.h, s.ref(), 1, d.ref(), &c), 0);
    return {d.data<D>()[0]};
}

}  // namespace

TEST(Kernels_Reduce, linesTiesAndNaN) {
    Handle h;
    const float nan = std::nanf("");
    EXPECT_EQ(reduceLine<int32_t>(h, {3, 7, 7, 1}, 0, 0, ZVOP_MATRIX_32S)[0], 1);
    EXPECT_EQ(reduceLine<int32_t>(h, {3, 7, 7, 1}, 0, 1, ZVOP_MATRIX_32S)[0], 2);
    EXPECT_EQ(reduceLine<uint8_t>(h, {2, 0, 0}, 1, 0, ZVOP_MATRIX_8U)[0], 1);
    EXPECT_EQ(reduceLine<uint8_t>(h, {2, 0, 0}, 1, 1, ZVOP_MATRIX_8U)[0], 2);
    EXPECT_EQ(reduceLine<int32_t>(h, {nan, 5, 9}, 0, 0, ZVOP_MATRIX_32S)[0], 0);
    EXPECT_EQ(reduceLine<int32_t>(h, {5, nan, 9}, 0, 0, ZVOP_MATRIX_32S)[0], 2);
    EXPECT_EQ(reduceLine<float>(h, {5, nan, 9, -2}, 3, 0, ZVOP_MATRIX_32F)[0], -2);
    EXPECT_EQ(reduceLine<float>(h, {4}, 2, 0, ZVOP_MATRIX_32F)[0], 4);
    EXPECT_EQ(reduceLine<int16_t>(h, {4}, 0, 0, ZVOP_MATRIX_16S)[0], 0);
}

namespace {

void putAs(uint32_t type, void* p, int i, double v) {
    switch (type) {
        case ZVOP_MATRIX_8U:
            static_cast<uint8_t*>(p)[i] = static_cast<uint8_t>(v);
            break;
        case ZVOP_MATRIX_8S:
            static_cast<int8_t*>(p)[i] = static_cast<int8_t>(v);
            break;
        case ZVOP_MATRIX_16U:
            static_cast<uint16_t*>(p)[i] = static_cast<uint16_t>(v);
            break;
        case ZVOP_MATRIX_16S:
            static_cast<int16_t*>(p)[i] = static_cast<int16_t>(v);
            break;
        case ZVOP_MATRIX_32S:
            static_cast<int32_t*>(p)[i] = static_cast<int32_t>(v);
            break;
        case ZVOP_MATRIX_32F:
            static_cast<float*>(p)[i] = static_cast<float>(v);
            break;
        default:
            static_cast<double*>(p)[i] = v;
            break;
    }
}

double getAs(uint32_t type, const void* p, int i) {
    switch (type) {
        case ZVOP_MATRIX_8U:
            return static_cast<const uint8_t*>(p)[i];
        case ZVOP_MATRIX_8S:
            return static_cast<const int8_t*>(p)[i];
        case ZVOP_MATRIX_16U:
            return static_cast<const uint16_t*>(p)[i];
        case ZVOP_MATRIX_16S:
            return static_cast<const int16_t*>(p)[i];
        case ZVOP_MATRIX_32S:
            return static_cast<const int32_t*>(p)[i];
        case ZVOP_MATRIX_32F:
            return static_cast<const float*>(p)[i];
        default:
            return static_cast<const double*>(p)[i];
    }
}

}  // namespace

// Every pair of the seven element types has its reducer: the position and the value of the
// largest and smallest of {3, 7, 7, 1}.
TEST(Kernels_Reduce, everyTypePair) {
    Handle h;
    const uint32_t types[] = {ZVOP_MATRIX_8U,  ZVOP_MATRIX_8S,  ZVOP_MATRIX_16U, ZVOP_MATRIX_16S,
                              ZVOP_MATRIX_32S, ZVOP_MATRIX_32F, ZVOP_MATRIX_64F};
    const double line[4] = {3, 7, 7, 1};
    const struct {
        uint32_t mode;
        double want;
    } modes[] = {{0, 1}, {1, 3}, {2, 7}, {3, 1}};
    for (uint32_t st : types)
        for (uint32_t dt : types)
            for (const auto& m : modes) {
                Mat s(kvkt::nd, {1, 4}, st), d(kvkt::nd, {1}, dt);
                for (int i = 0; i < 4; ++i) putAs(st, s.data<uint8_t>(), i, line[i]);
                const auto c = reduce(m.mode, 1, 0, 0);
                ASSERT_EQ(ZVIVS_ALG_Utils_Reduce(h.h, s.ref(), 1, d.ref(), &c), 0)
                    << st << " " << dt << " " << m.mode;
                EXPECT_EQ(getAs(dt, d.data<uint8_t>(), 0), m.want)
                    << st << " " << dt << " " << m.mode;
            }
}

// Along each axis of a 3-D block and along the axis and all later ones, against a reference.
TEST(Kernels_Reduce, axesMultiAxisAndActiveLengths) {
    Handle h;
    const int32_t S0 = 3, S1 = 4, S2 = 5;
    Mat s(kvkt::nd, {S0, S1, S2}, ZVOP_MATRIX_16S);
    int16_t* v = s.data<int16_t>();
    cv::RNG rng(3);
    for (int i = 0; i < S0 * S1 * S2; ++i) v[i] = static_cast<int16_t>(rng.uniform(-50, 50));
    auto at = [&](int a, int b, int c) { return v[(a * S1 + b) * S2 + c]; };
    {
        Mat d(kvkt::nd, {S0, S2}, ZVOP_MATRIX_32S);
        const auto c = reduce(2, 1, 0, 0);
        ASSERT_EQ(ZVIVS_ALG_Utils_Reduce(h.h, s.ref(), 1, d.ref(), &c), 0);
        for (int a = 0; a < S0; ++a)
            for (int k = 0; k < S2; ++k) {
                int16_t m = at(a, 0, k);
                for (int b = 1; b < S1; ++b) m = std::max(m, at(a, b, k));
                EXPECT_EQ(d.data<int32_t>()[a * S2 + k], m);
            }
        int32_t st = -1, len = -1;
        ZVOP_Matrix_GetActiveRange(d.get(), 0, &st, &len);
        EXPECT_EQ(len, S0);
    }
    {
        Mat d(kvkt::nd, {S0}, ZVOP_MATRIX_8U);
        const auto c = reduce(1, 1, 1, 0);
        ASSERT_EQ(ZVIVS_ALG_Utils_Reduce(h.h, s.ref(), 1, d.ref(), &c), 0);
        for (int a = 0; a < S0; ++a) {
            int best = 0;
            for (int i = 1; i < S1 * S2; ++i)
                if (v[a * S1 * S2 + i] < v[a * S1 * S2 + best]) best = i;
            EXPECT_EQ(d.data<uint8_t>()[a], best);
        }
        int32_t st = -1, len = -1;
        ZVOP_Matrix_GetActiveRange(d.get(), 0, &st, &len);
        EXPECT_EQ(len, S0) << "from axis 1 the source's rows";
    }
    {
        // Padded steps at the axis and before it: line elements a row step apart, outer blocks
        // the step of dimension 0 apart.
        const int32_t rowStep = 16, blockStep = S1 * rowStep + 8;
        Mat p(kvkt::nd, {S0, S1, S2}, ZVOP_MATRIX_16S, {blockStep, rowStep, 2});
        for (int a = 0; a < S0; ++a)
            for (int b = 0; b < S1; ++b)
                for (int k = 0; k < S2; ++k)
                    reinterpret_cast<int16_t*>(p.data<uint8_t>() + a * blockStep + b * rowStep)[k] =
                        at(a, b, k);
        Mat d(kvkt::nd, {S0, S2}, ZVOP_MATRIX_32S);
        const auto c = reduce(3, 1, 0, 0);
        ASSERT_EQ(ZVIVS_ALG_Utils_Reduce(h.h, p.ref(), 1, d.ref(), &c), 0);
        for (int a = 0; a < S0; ++a)
            for (int k = 0; k < S2; ++k) {
                int16_t m = at(a, 0, k);
                for (int b = 1; b < S1; ++b) m = std::min(m, at(a, b, k));
                EXPECT_EQ(d.data<int32_t>()[a * S2 + k], m) << a << " " << k;
            }
    }
    {
        // Multi-axis from axis 0: one element, the destination's range left alone.
        Mat d(kvkt::nd, {4}, ZVOP_MATRIX_16S);
        ZVOP_Matrix_SetActiveRange(d.get(), 0, 0, 2);
        const auto c = reduce(2, 0, 1, 0);
        ASSERT_EQ(ZVIVS_ALG_Utils_Reduce(h.h, s.ref(), 1, d.ref(), &c), 0);
        EXPECT_EQ(d.data<int16_t>()[0], *std::max_element(v, v + S0 * S1 * S2));
        int32_t st = -1, len = -1;
        ZVOP_Matrix_GetActiveRange(d.get(), 0, &st, &len);
        EXPECT_EQ(len, 2);
    }
    // A 2 x 3 source along axis 0 gives 3 results and takes dimension 1's active length.
    Mat m(kvkt::nd, {2, 3}, ZVOP_MATRIX_32F), r(kvkt::nd, {3}, ZVOP_MATRIX_32S);
    ZVOP_Matrix_SetActiveRange(m.get(), 1, 0, 2);
    const float mv[6] = {1, 9, 0, 4, 2, 0};
    std::memcpy(m.data<float>(), mv, sizeof mv);
    const auto c = reduce(0, 0, 0, 0);
    ASSERT_EQ(ZVIVS_ALG_Utils_Reduce(h.h, m.ref(), 1, r.ref(), &c), 0);
    EXPECT_EQ(r.data<int32_t>()[0], 1);
    EXPECT_EQ(r.data<int32_t>()[1], 0);
    int32_t st = -1, len = -1;
    ZVOP_Matrix_GetActiveRange(r.get(), 0, &st, &len);
    EXPECT_EQ(len, 2);

    // Along axis 1 the lines end at dimension 1's active length: column 2 is not looked at.
    const float wide[6] = {1, 9, 50, 4, 2, 60};
    std::memcpy(m.data<float>(), wide, sizeof wide);
    Mat rows(kvkt::nd, {2}, ZVOP_MATRIX_32S);
    const auto along1 = reduce(0, 1, 0, 0);
    ASSERT_EQ(ZVIVS_ALG_Utils_Reduce(h.h, m.ref(), 1, rows.ref(), &along1), 0);
    EXPECT_EQ(rows.data<int32_t>()[0], 1);
    EXPECT_EQ(rows.data<int32_t>()[1], 0);
}

// The destination's active length is the count of results it holds, taken from the source
// dimension that gives it: along axis 0 of a 3 x 4 source whose dimension 1 is active over 2,
// the 2 columns (not the 3 rows); along axis 1 and every later one (over the whole rows), the 3
// rows. The destinations are larger than that, so a wrong length would show.
TEST(Kernels_Reduce, destinationLengthCountsItsResults) {
    Handle h;
    const int32_t v[12] = {1, 8, 50, 50, 6, 2, 50, 51, 3, 4, 50, 52};
    const struct {
        zvivs_alg_utils_reduce_param_tag ctrl;
        int32_t active1;
        std::vector<int32_t> want;
        int32_t length;
    } cases[] = {
        {reduce(0, 0, 0, 0), 2, {1, 0}, 2},  // per column: rows 1 and 0 hold the largest
        {reduce(2, 1, 1, 0), 4, {50, 51, 52}, 3},
    };
    for (const auto& k : cases) {
        Mat s(kvkt::nd, {3, 4}, ZVOP_MATRIX_32S), d(kvkt::nd, {6}, ZVOP_MATRIX_32S);
        std::memcpy(s.data<int32_t>(), v, sizeof v);
        ZVOP_Matrix_SetActiveRange(s.get(), 1, 0, k.active1);
        ASSERT_EQ(ZVIVS_ALG_Utils_Reduce(h.h, s.ref(), 1, d.ref(), &k.ctrl), 0);
        for (size_t i = 0; i < k.want.size(); ++i)
            EXPECT_EQ(d.data<int32_t>()[i], k.want[i]) << k.ctrl.axis << " " << i;
        int32_t st = -1, len = -1;
        ZVOP_Matrix_GetActiveRange(d.get(), 0, &st, &len);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(len, k.length) << k.ctrl.axis;
    }
}

// A floating-point extreme that an integer destination cannot hold is stored at the nearest end
// of its range, and a NaN extreme as 0, rather than by an undefined conversion.
TEST(Kernels_Reduce, extremesOutsideTheDestinationRangeSaturate) {
    Handle h;
    const float nan = std::nanf("");
    EXPECT_EQ(reduceLine<int32_t>(h, {1e10f, 3}, 2, 0, ZVOP_MATRIX_32S)[0], INT32_MAX);
    EXPECT_EQ(reduceLine<int32_t>(h, {-1e10f, 3}, 3, 0, ZVOP_MATRIX_32S)[0], INT32_MIN);
    EXPECT_EQ(reduceLine<uint8_t>(h, {-5, -7}, 2, 0, ZVOP_MATRIX_8U)[0], 0);
    EXPECT_EQ(reduceLine<uint8_t>(h, {300, 2}, 2, 0, ZVOP_MATRIX_8U)[0], 255);
    EXPECT_EQ(reduceLine<int16_t>(h, {nan, 5}, 2, 0, ZVOP_MATRIX_16S)[0], 0);
    EXPECT_EQ(reduceLine<int8_t>(h, {-2.5f, 9}, 3, 0, ZVOP_MATRIX_8S)[0], -2);
}

// The first failing pair's code is the call's result; the failing pair's destination is left as
// it was and later pairs are still reduced.
TEST(Kernels_Reduce, firstFailureIsReported) {
    struct {
        uint32_t srcType, dstType;
        const char* line;
    } cases[] = {
        {ZVOP_MATRIX_16F, ZVOP_MATRIX_32S, "src_data_type = 7 is not supported."},
        {ZVOP_MATRIX_32F, ZVOP_MATRIX_16F, "dst_data_type = 7 is not supported."},
        {ZVOP_MATRIX_8UC3, ZVOP_MATRIX_32S, "src_data_type = 32 is not supported."},
    };
    for (const auto& k : cases) {
        Handle h;
        Mat bad(kvkt::nd, {2, 2}, k.srcType), bd(kvkt::nd, {2}, k.dstType);
        std::memset(bad.data<uint8_t>(), 0, 4 * 2);
        std::memset(bd.data<uint8_t>(), 0x5a, 2 * 2);
        Mat good(kvkt::nd, {2, 2}, ZVOP_MATRIX_32F), gd(kvkt::nd, {2}, ZVOP_MATRIX_32S);
        const float g[4] = {1, 2, 4, 3};
        std::memcpy(good.data<float>(), g, sizeof g);
        zvop_matrix_t s[2] = {bad.get(), good.get()}, d[2] = {bd.get(), gd.get()};
        const auto c = reduce(0, 1, 0, 0);
        LogCapture log;
        EXPECT_EQ(Reduce_c(h.unit(), s, 2, d, &c), -3) << k.line;
        EXPECT_TRUE(log.has(k.line)) << k.line;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(bd.data<uint8_t>()[i], 0x5a) << k.line;
        EXPECT_EQ(gd.data<int32_t>()[0], 1) << k.line;
        EXPECT_EQ(gd.data<int32_t>()[1], 0) << k.line;
    }
}

namespace {

std::vector<float> softmax(Handle& h, const std::vector<float>& in, int mode, int32_t cols) {
    const int32_t rows = static_cast<int32_t>(in.size()) / cols;
    Mat s(kvkt::nd, {rows, cols}, ZVOP_MATRIX_32F), d(kvkt::nd, {rows, cols}, ZVOP_MATRIX_32F);
    std::memcpy(s.data<float>(), in.data(), in.size() * 4);
    EXPECT_EQ(ZVIVS_ALG_Utils_Approximate_SoftMax(h.h, s.ref(), 1, d.ref(), 1, mode), 0);
    return std::vector<float>(d.data<float>(), d.data<float>() + in.size());
}

}  // namespace

TEST(Kernels_Softmax, modesAgainstTheirFormulas) {
    Handle h;
    const std::vector<float> in = {0.5f, -1.25f, 3.0f, 0.0f, -200.0f, 2.0f};
    for (int mode : {0, 1, 2}) {
        const std::vector<float> out = softmax(h, in, mode, 3);
        for (int g = 0; g < 2; ++g) {
            float m = in[g * 3];
            for (int k = 1; k < 3; ++k) m = std::max(m, in[g * 3 + k]);
            float e[3], sum = 0;
            for (int k = 0; k < 3; ++k) {
                const float x = in[g * 3 + k] - m;
                if (mode == 0) e[k] = std::exp(x);
                if (mode == 1) {
                    float t = x <= -128 ? 0 : std::fma(x, 0.00390625f, 1.0f);
                    for (int q = 0; q < 8 && x > -128; ++q) t *= t;
                    e[k] = t;
                }
                if (mode == 2) {
                    const uint32_t u = x <= -64
                                           ? 0u
                                           : static_cast<uint32_t>(
                                                 std::fma(x, 1.442695f, 126.94202f) * 8388608.0f);
                    std::memcpy(&e[k], &u, 4);
                }
                sum += e[k];
            }
            for (int k = 0; k < 3; ++k) EXPECT_EQ(out[g * 3 + k], e[k] * (1.0f / sum)) << mode;
            double exact = 0;
            for (int k = 0; k < 3; ++k) exact += std::exp(static_cast<double>(in[g * 3 + k] - m));
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out[g * 3 + k],
                            std::exp(static_cast<double>(in[g * 3 + k] - m)) / exact,
                            mode == 0 ? 1e-6 : 0.02);
        }
        EXPECT_EQ(out[4], 0.0f) << "200 below the maximum";
    }
    for (int mode : {0, 1, 2}) {
        const std::vector<float> even = softmax(h, {0, 0}, mode, 2);
        EXPECT_EQ(even[0], even[1]);
        EXPECT_NEAR(even[0], 0.5f, 1e-7f) << mode;
    }
    EXPECT_EQ(softmax(h, {std::nanf("")}, 0, 1), std::vector<float>{1.0f});
    // The power-of-two exponential is cut to 0 from 64 below the maximum on, not only beyond.
    EXPECT_EQ(softmax(h, {0, -64}, 2, 2)[1], 0.0f);
    EXPECT_GT(softmax(h, {0, -63.5f}, 2, 2)[1], 0.0f);

    // Q12 sources, a whole-matrix group at axis 0, and other types refused.
    Mat q(kvkt::nd, {1, 2}, ZVOP_MATRIX_32S_Q12), d(kvkt::nd, {1, 2}, ZVOP_MATRIX_32F);
    q.data<int32_t>()[0] = 4096;
    q.data<int32_t>()[1] = 0;
    ASSERT_EQ(ZVIVS_ALG_Utils_Approximate_SoftMax(h.h, q.ref(), 1, d.ref(), 0, 0), 0);
    EXPECT_FLOAT_EQ(d.data<float>()[0], static_cast<float>(std::exp(1.0) / (std::exp(1.0) + 1)));
    Mat bad(kvkt::nd, {1, 2}, ZVOP_MATRIX_16S);
    LogCapture log;
    EXPECT_EQ(Approximate_SoftMax_c(h.unit(), bad.ref(), 1, d.ref(), 1, 0), -1);
}

// The power-of-two exponential takes x * 1.442695 + 126.94202 as one fused multiply-add: these
// inputs give other bits when the product is rounded first.
TEST(Kernels_Softmax, powerOfTwoUsesOneFusedMultiplyAdd) {
    Handle h;
    for (float x : {-63.9000015f, -63.8589058f, -63.8178101f}) {
        const std::vector<float> out = softmax(h, {0.0f, x}, 2, 2);
        auto bitsOf = [](float v) {
            const uint32_t u =
                static_cast<uint32_t>(std::fma(v, 1.442695f, 126.94202f) * 8388608.0f);
            float e;
            std::memcpy(&e, &u, 4);
            return e;
        };
        const float e0 = bitsOf(0.0f), e1 = bitsOf(x), r = 1.0f / (e0 + e1);
        EXPECT_EQ(out[0], e0 * r) << x;
        EXPECT_EQ(out[1], e1 * r) << x;
    }
}

// Q12 sources are read as value x 2^-12, each from its own position of the group.
TEST(Kernels_Softmax, q12SourcesOfTheKernel) {
    Handle h;
    Mat q(kvkt::nd, {1, 3}, ZVOP_MATRIX_32S_Q12), d(kvkt::nd, {1, 3}, ZVOP_MATRIX_32F);
    const int32_t raw[3] = {4096, -2048, 8192};  // 1.0, -0.5, 2.0
    std::memcpy(q.data<int32_t>(), raw, sizeof raw);
    ASSERT_EQ(Approximate_SoftMax_c(h.unit(), q.ref(), 1, d.ref(), 1, 0), 0);
    const float x[3] = {1.0f, -0.5f, 2.0f};
    float e[3], sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        e[k] = std::exp(x[k] - 2.0f);
        sum = sum + e[k];
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(d.data<float>()[k], e[k] * (1.0f / sum)) << k;
}

// A destination of another type than 32F is refused before anything is written.
TEST(Kernels_Softmax, destinationMustBeFloat) {
    Handle h;
    Mat s(kvkt::nd, {1, 2}, ZVOP_MATRIX_32F), d(kvkt::nd, {1, 2}, ZVOP_MATRIX_32S);
    s.data<float>()[0] = 1.0f;
    s.data<float>()[1] = 2.0f;
    d.data<int32_t>()[0] = 77;
    LogCapture log;
    EXPECT_EQ(Approximate_SoftMax_c(h.unit(), s.ref(), 1, d.ref(), 1, 0), -1);
    EXPECT_EQ(d.data<int32_t>()[0], 77);
}

// Every axis of a four-dimensional pair forms its groups from the trailing dimensions, read and
// written through each matrix's own steps; the second pair of a call is computed as well.
TEST(Kernels_Softmax, everyAxisThroughTheMatricesOwnSteps) {
    Handle h;
    const std::vector<int32_t> sizes = {2, 3, 2, 4};
    // The source padded in its last two dimensions, the destination in its first two.
    const std::vector<int32_t> sst = {3 * 48, 48, 20, 4}, dst = {3 * 40 + 8, 40, 16, 4};
    for (int32_t axis = 0; axis < 4; ++axis) {
        Mat s0(kvkt::nd, sizes, ZVOP_MATRIX_32F, sst), d0(kvkt::nd, sizes, ZVOP_MATRIX_32F, dst);
        Mat s1(kvkt::nd, sizes, ZVOP_MATRIX_32F, sst), d1(kvkt::nd, sizes, ZVOP_MATRIX_32F, dst);
        auto at = [&](Mat& m, const std::vector<int32_t>& st, int a, int b, int c,
                      int d) -> float& {
            return *reinterpret_cast<float*>(m.data<uint8_t>() + a * st[0] + b * st[1] + c * st[2] +
                                             d * st[3]);
        };
        int n = 0;
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 3; ++b)
                for (int c = 0; c < 2; ++c)
                    for (int d = 0; d < 4; ++d, ++n) {
                        at(s0, sst, a, b, c, d) = static_cast<float>((n * 7) % 11) * 0.25f;
                        at(s1, sst, a, b, c, d) = static_cast<float>((n * 5) % 13) * -0.5f;
                    }
        zvop_matrix_t ss[2] = {s0.get(), s1.get()}, ds[2] = {d0.get(), d1.get()};
        ASSERT_EQ(ZVIVS_ALG_Utils_Approximate_SoftMax(h.h, ss, 2, ds, axis, 0), 0);
        // Elements of one group share the indices before the axis.
        for (int pair = 0; pair < 2; ++pair) {
            Mat& sm = pair ? s1 : s0;
            Mat& dm = pair ? d1 : d0;
            std::map<int, double> total;
            auto group = [&](int a, int b, int c) {
                const int idx[3] = {a, b, c};
                int g = 0;
                for (int k = 0; k < axis; ++k) g = g * 10 + idx[k];
                return g;
            };
            for (int a = 0; a < 2; ++a)
                for (int b = 0; b < 3; ++b)
                    for (int c = 0; c < 2; ++c)
                        for (int d = 0; d < 4; ++d)
                            total[group(a, b, c)] += std::exp(at(sm, sst, a, b, c, d));
            for (int a = 0; a < 2; ++a)
                for (int b = 0; b < 3; ++b)
                    for (int c = 0; c < 2; ++c)
                        for (int d = 0; d < 4; ++d)
                            EXPECT_NEAR(at(dm, dst, a, b, c, d),
                                        std::exp(at(sm, sst, a, b, c, d)) / total[group(a, b, c)],
                                        1e-6)
                                << "axis " << axis << " pair " << pair << " at " << a << b << c
                                << d;
        }
    }
}

namespace {

zvivs_alg_utils_roialign_param_tag roiParam(int ph, int pw, float scale, int ratio) {
    return zvivs_alg_utils_roialign_param_tag{ph, pw, scale, ratio};
}

// The specified sampling, in double precision except where single precision is asked for.
double referenceCell(const cv::Mat& plane, float x1, float y1, float x2, float y2, float s, int ph,
                     int pw, int PH, int PW, int ratio) {
    const int H = plane.rows, W = plane.cols;
    const float sw = x1 * s, sh = y1 * s;
    float rw = std::fma(x2, s, -sw), rh = y2 * s - y1 * s;
    rw = rw > 1 ? rw : 1;
    rh = rh > 1 ? rh : 1;
    const float bw = rw / PW, bh = rh / PH;
    const int gh = ratio > 0 ? ratio : static_cast<int>(std::ceil(bh));
    const int gw = ratio > 0 ? ratio : static_cast<int>(std::ceil(bw));
    double acc = 0;
    for (int iy = 0; iy < gh; ++iy)
        for (int ix = 0; ix < gw; ++ix) {
            double y = std::fma(static_cast<float>(ph), bh, sh) + ((iy + 0.5f) * bh) / gh;
            double x = std::fma(static_cast<float>(pw), bw, sw) + ((ix + 0.5f) * bw) / gw;
            if (y < -1 || y > H || x < -1 || x > W) continue;
            y = std::max(y, 0.0);
            x = std::max(x, 0.0);
            int yl = static_cast<int>(y), xl = static_cast<int>(x), yh, xh;
            if (yl >= H - 1)
                yl = yh = H - 1, y = yl;
            else
                yh = yl + 1;
            if (xl >= W - 1)
                xl = xh = W - 1, x = xl;
            else
                xh = xl + 1;
            const double ly = y - yl, lx = x - xl;
            acc += (1 - ly) * (1 - lx) * plane.at<float>(yl, xl) +
                   (1 - ly) * lx * plane.at<float>(yl, xh) +
                   ly * (1 - lx) * plane.at<float>(yh, xl) + ly * lx * plane.at<float>(yh, xh);
        }
    return acc / (gh * gw);
}

}  // namespace

TEST(Kernels_RoiAlign, cellsAgainstAReferenceAndBatchPlanes) {
    Handle h;
    const int N = 2, C = 3, H = 9, W = 11;
    Mat fm(kvkt::nd, {N, C, H, W}, ZVOP_MATRIX_32F);
    cv::RNG rng(4);
    float* f = fm.data<float>();
    for (int i = 0; i < N * C * H * W; ++i) f[i] = rng.uniform(-1.0f, 1.0f);
    const float rois[3][5] = {{1, 2.5f, 3.0f, 17.0f, 12.5f},
                              {0, -6.0f, -4.0f, 8.0f, 30.0f},
                              {1, 10.0f, 10.0f, 4.0f, 2.0f}};
    Mat list(kvkt::nd, {3, 5}, ZVOP_MATRIX_32F), out(kvkt::nd, {3, C, 4, 3}, ZVOP_MATRIX_32F);
    std::memcpy(list.data<float>(), rois, sizeof rois);
    for (int ratio : {0, 2}) {
        const auto p = roiParam(4, 3, 0.5f, ratio);
        zvop_matrix_t src[2] = {fm.get(), list.get()};
        ASSERT_EQ(ZVIVS_ALG_Utils_RoiAlign(h.h, src, out.get(), &p), 0);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < C; ++c) {
                const int b = static_cast<int>(rois[r][0]);
                const cv::Mat plane(H, W, CV_32F, f + (b * C + c) * H * W);
                for (int ph = 0; ph < 4; ++ph)
                    for (int pw = 0; pw < 3; ++pw) {
                        const float got = out.data<float>()[((r * C + c) * 4 + ph) * 3 + pw];
                        const double want = referenceCell(plane, rois[r][1], rois[r][2], rois[r][3],
                                                          rois[r][4], 0.5f, ph, pw, 4, 3, ratio);
                        EXPECT_NEAR(got, want, 1e-5) << r << " " << c << " " << ph << " " << pw;
                    }
            }
    }
    int32_t st = -1, len = -1;
    ZVOP_Matrix_GetActiveRange(out.get(), 0, &st, &len);
    EXPECT_EQ(len, 3);

    // No region: an empty result. A batch index outside the map: refused, nothing written.
    ZVOP_Matrix_SetActiveRange(list.get(), 0, 0, 0);
    const auto p = roiParam(4, 3, 0.5f, 0);
    zvop_matrix_t src[2] = {fm.get(), list.get()};
    ASSERT_EQ(ZVIVS_ALG_Utils_RoiAlign(h.h, src, out.get(), &p), 0);
    ZVOP_Matrix_GetActiveRange(out.get(), 0, &st, &len);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(len, 0);
    ZVOP_Matrix_SetActiveRange(list.get(), 0, 0, 3);
    list.data<float>()[10] = 2.0f;
    out.data<float>()[0] = 42.0f;
    LogCapture log;
    const int32_t level = alg_log_get_level("alg_basefunc");
    alg_log_set_level("alg_basefunc", 3);
    EXPECT_EQ(ZVIVS_ALG_Utils_RoiAlign(h.h, src, out.get(), &p), -1);
    alg_log_set_level("alg_basefunc", level);
    EXPECT_TRUE(log.has("[RoiAlign] Invalid ROI batch!"));
    EXPECT_EQ(out.data<float>()[0], 42.0f);
}

// A list of four or of six columns holds the corners first and uses batch 0; a sample exactly on
// y = H is inside and takes the last row with full weight.
TEST(Kernels_RoiAlign, listsWithoutABatchColumnAndASampleOnTheLastRow) {
    Handle h;
    const int N = 2, H = 9, W = 11;
    Mat fm(kvkt::nd, {N, 1, H, W}, ZVOP_MATRIX_32F);
    float* f = fm.data<float>();
    for (int i = 0; i < N * H * W; ++i) f[i] = static_cast<float>(i);
    for (int K : {4, 6}) {
        // Scaled by 0.5: x from 1 to 3, y from 8 to 10; one sample per cell at (2, 9).
        const float row[6] = {2, 16, 6, 20, 1, 1};
        Mat list(kvkt::nd, {1, K}, ZVOP_MATRIX_32F), out(kvkt::nd, {1, 1, 1, 1}, ZVOP_MATRIX_32F);
        std::memcpy(list.data<float>(), row, sizeof(float) * K);
        const auto p = roiParam(1, 1, 0.5f, 1);
        zvop_matrix_t src[2] = {fm.get(), list.get()};
        ASSERT_EQ(ZVIVS_ALG_Utils_RoiAlign(h.h, src, out.get(), &p), 0) << K;
        EXPECT_EQ(out.data<float>()[0], f[(H - 1) * W + 2]) << K;
    }
    // A list the hardware side wrote last is taken over before it is read (the CPU side holds
    // other bytes).
    Mat list(kvkt::nd, {1, 4}, ZVOP_MATRIX_32F), out(kvkt::nd, {1, 1, 1, 1}, ZVOP_MATRIX_32F);
    std::memset(list.data<float>(), 0xFF, 16);
    ZVOP_Matrix_Write_HW(list.get());
    const float row[4] = {2, 16, 6, 20};
    std::memcpy(ZVOP_Matrix_Ptr2_HW(list.get(), nullptr), row, sizeof row);
    const auto p = roiParam(1, 1, 0.5f, 1);
    zvop_matrix_t src[2] = {fm.get(), list.get()};
    ASSERT_EQ(ZVIVS_ALG_Utils_RoiAlign(h.h, src, out.get(), &p), 0);
    EXPECT_EQ(out.data<float>()[0], f[(H - 1) * W + 2]);
}

namespace {

struct TopRow {
    int32_t batch, split, count, requested;
    std::vector<int32_t> index;
    std::vector<float> value;
};

TopRow topRow(const Mat& result, int j) {
    const auto* r = static_cast<const int32_t*>(ZVOP_Matrix_Ptr(result.get(), j, 0));
    TopRow t{r[0], r[1], r[2], r[3], {}, {}};
    t.index.assign(r + 4, r + 4 + r[2]);
    const auto* v = reinterpret_cast<const float*>(r + 4 + r[2]);
    t.value.assign(v, v + r[2]);
    return t;
}

}  // namespace

TEST(Kernels_TopN, tiesThresholdsSplitsAndHalfPrecision) {
    Handle h;
    // Two pieces of sizes 3 and 5 along dimension 1, two batch rows, two equal splits.
    Mat a(kvkt::nd, {2, 3}, ZVOP_MATRIX_32F), b(kvkt::nd, {2, 5}, ZVOP_MATRIX_32F);
    const float av[6] = {0.5f, 0.9f, 0.5f, 0.1f, 0.2f, 0.3f};
    const float bv[10] = {0.7f, 0.2f, 0.95f, 0.95f, 0.1f, 0.4f, 0.4f, 0.4f, 0.05f, 0.6f};
    std::memcpy(a.data<float>(), av, sizeof av);
    std::memcpy(b.data<float>(), bv, sizeof bv);
    Mat result(kvkt::nd, {4, 32}, ZVOP_MATRIX_32F);
    ZVOP_Matrix_Write_HW(result.get());  // the hardware side wrote the result matrix last
    zvop_matrix_t in[2] = {a.get(), b.get()};
    const uint32_t splits[2] = {1, 1}, top[2] = {3, 2};
    ASSERT_EQ(ZVIVS_ALG_Utils_TopN_process(h.h, in, 2, 2, splits, top, nullptr, result.get()), 0);
    // Row 0 joined: 0.5 0.9 0.5 0.7 | 0.2 0.95 0.95 0.1.
    TopRow r = topRow(result, 0);
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.index, (std::vector<int32_t>{1, 3, 0}));
    EXPECT_EQ(r.value, (std::vector<float>{0.9f, 0.7f, 0.5f}));
    r = topRow(result, 1);
    EXPECT_EQ(r.split, 1);
    EXPECT_EQ(r.index, (std::vector<int32_t>{1, 2})) << "equal scores: the earlier position first";
    r = topRow(result, 3);
    EXPECT_EQ(r.batch, 1);
    EXPECT_EQ(r.requested, 2);
    EXPECT_EQ(r.index, (std::vector<int32_t>{3, 0}));
    int32_t st = -1, len = -1;
    ZVOP_Matrix_GetActiveRange(result.get(), 0, &st, &len);
    EXPECT_EQ(len, 4);
    // The rows are handed over as the CPU's writes: a later read on the hardware side sees them.
    ZVOP_Matrix_Read_HW(result.get());
    const auto* hw = static_cast<const int32_t*>(ZVOP_Matrix_Ptr_HW(result.get(), 3, 0));
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(hw[0], 1);
    EXPECT_EQ(hw[4], 3);

    // A threshold no score reaches gives an empty row; one split takes every candidate.
    const float thresh[2] = {2.0f, 0.4f};
    ASSERT_EQ(ZVIVS_ALG_Utils_TopN_process(h.h, in, 2, 2, splits, top, thresh, result.get()), 0);
    EXPECT_EQ(topRow(result, 0).count, 0);
    EXPECT_EQ(topRow(result, 0).requested, 3) << "the split's N, whatever was found";
    EXPECT_EQ(topRow(result, 3).index, (std::vector<int32_t>{3, 0})) << "0.4 reaches 0.4";
    const uint32_t many[1] = {10};
    ASSERT_EQ(ZVIVS_ALG_Utils_TopN_process(h.h, in, 2, 0, nullptr, many, nullptr, result.get()), 0);
    r = topRow(result, 0);
    EXPECT_EQ(r.count, 8);
    EXPECT_TRUE(std::is_sorted(r.value.rbegin(), r.value.rend()));

    // Half-precision scores give the same answers as the same scores in single precision.
    Mat ha(kvkt::nd, {2, 3}, ZVOP_MATRIX_16F), hb(kvkt::nd, {2, 5}, ZVOP_MATRIX_16F);
    cv::Mat(1, 6, CV_32F, const_cast<float*>(av))
        .convertTo(cv::Mat(1, 6, CV_16F, ha.data<void>()), CV_16F);
    cv::Mat(1, 10, CV_32F, const_cast<float*>(bv))
        .convertTo(cv::Mat(1, 10, CV_16F, hb.data<void>()), CV_16F);
    cv::Mat back;
    cv::Mat(1, 10, CV_16F, hb.data<void>()).convertTo(back, CV_32F);
    zvop_matrix_t hin[2] = {ha.get(), hb.get()};
    ASSERT_EQ(ZVIVS_ALG_Utils_TopN_process(h.h, hin, 2, 2, splits, top, nullptr, result.get()), 0);
    r = topRow(result, 1);
    EXPECT_EQ(r.index, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(r.value[0], back.at<float>(0, 2));

    Mat other(kvkt::nd, {2, 5}, ZVOP_MATRIX_32S);
    zvop_matrix_t mixed[2] = {a.get(), other.get()};
    LogCapture log;
    ZVOP_Matrix_SetActiveRange(result.get(), 0, 0, 1);
    EXPECT_EQ(ZVIVS_ALG_Utils_TopN_process(h.h, mixed, 2, 2, splits, top, nullptr, result.get()),
              -1);
    EXPECT_TRUE(log.has("Matrix data type not equal (4 != 5)."));
    // The result's extent is announced before the scores' types are looked at.
    ZVOP_Matrix_GetActiveRange(result.get(), 0, &st, &len);
    EXPECT_EQ(len, 4);
    // Scores of another type throughout are refused as well.
    Mat ints(kvkt::nd, {2, 3}, ZVOP_MATRIX_32S);
    EXPECT_EQ(TopN_c(h.unit(), ints.ref(), 1, 0, nullptr, many, nullptr, result.get()), -1);
    EXPECT_TRUE(log.has("Matrix data type(4) not supported."));
    // Pieces of another dimension count cannot be joined.
    Mat five(kvkt::nd, {2, 3, 1, 1, 1}, ZVOP_MATRIX_32F);
    EXPECT_EQ(TopN_c(h.unit(), five.ref(), 1, 0, nullptr, many, nullptr, result.get()), -1);
    EXPECT_TRUE(log.has("Matrix dims count 5 not supported."));
    EXPECT_TRUE(log.has("Matrix merge failed."));
}

// Half-precision scores are widened exactly: zeros, subnormals, the smallest normal value and the
// infinities keep their values and their order.
TEST(Kernels_TopN, halfPrecisionSpecialValuesWidenExactly) {
    Handle h;
    const uint16_t bits[9] = {0x0000, 0x0001, 0x0200, 0x03FF, 0x0400,
                              0x3C00, 0x7C00, 0x8001, 0xFC00};
    Mat s(kvkt::nd, {1, 9}, ZVOP_MATRIX_16F);
    std::memcpy(s.data<void>(), bits, sizeof bits);
    cv::Mat wide;
    cv::Mat(1, 9, CV_16F, const_cast<uint16_t*>(bits)).convertTo(wide, CV_32F);
    Mat result(kvkt::nd, {1, 32}, ZVOP_MATRIX_32F);
    zvop_matrix_t in[1] = {s.get()};
    const uint32_t top[1] = {9};
    ASSERT_EQ(ZVIVS_ALG_Utils_TopN_process(h.h, in, 1, 0, nullptr, top, nullptr, result.get()), 0);
    const TopRow r = topRow(result, 0);
    ASSERT_EQ(r.count, 9);
    EXPECT_EQ(r.index, (std::vector<int32_t>{6, 5, 4, 3, 2, 1, 0, 7, 8}));
    for (int k = 0; k < 9; ++k) EXPECT_EQ(r.value[k], wide.at<float>(0, r.index[k])) << k;
}

TEST(Kernels_WeightedSum, groupsPaddingAndStrides) {
    Handle h;
    for (uint32_t n : {1u, 2u, 5u, 6u, 9u}) {
        std::vector<Mat> src;
        std::vector<zvop_matrix_t> s;
        std::vector<float> w;
        for (uint32_t k = 0; k < n; ++k) {
            // Rows padded by a different amount in every source.
            src.emplace_back(kvkt::nd, std::vector<int32_t>{3, 5}, ZVOP_MATRIX_32F,
                             std::vector<int32_t>{static_cast<int32_t>(4 * (5 + k)), 4});
            float* p = src.back().data<float>();
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) p[y * (5 + k) + x] = static_cast<float>(k + y * 5 + x);
            s.push_back(src.back().get());
            w.push_back(0.5f + 0.25f * k);
        }
        Mat dst(kvkt::nd, {3, 5}, ZVOP_MATRIX_32F, {4 * 8, 4});
        for (int i = 0; i < 24; ++i) dst.data<float>()[i] = 123;
        const uint32_t ctrl[8] = {};
        ASSERT_EQ(ZVIVS_ALG_Utils_WeightedSum(h.h, s.data(), n, dst.get(), w.data(), ctrl), 0);
        const float* d = dst.data<float>();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                double ref = 0;
                for (uint32_t k = 0; k < n; ++k) ref += w[k] * (k + y * 5 + x);
                EXPECT_NEAR(d[y * 8 + x], ref, 1e-4) << n;
            }
        EXPECT_EQ(d[5], 123) << "padding is not written";
    }
    Mat one(kvkt::nd, {4}, ZVOP_MATRIX_32F), out(kvkt::nd, {4}, ZVOP_MATRIX_32F);
    for (int i = 0; i < 4; ++i) one.data<float>()[i] = static_cast<float>(i);
    const float half = 0.5f;
    const uint32_t ctrl[8] = {};
    ASSERT_EQ(ZVIVS_ALG_Utils_WeightedSum(h.h, one.ref(), 1, out.get(), &half, ctrl), 0);
    EXPECT_EQ(out.data<float>()[3], 1.5f);

    // A first source or a destination of another type is refused, the destination unwritten.
    Mat ints(kvkt::nd, {4}, ZVOP_MATRIX_32S), intOut(kvkt::nd, {4}, ZVOP_MATRIX_32S);
    for (int i = 0; i < 4; ++i) intOut.data<int32_t>()[i] = 7;
    LogCapture log;
    EXPECT_EQ(WeightedSum_c(h.unit(), ints.ref(), 1, out.get(), &half, ctrl), -1);
    EXPECT_EQ(WeightedSum_c(h.unit(), one.ref(), 1, intOut.get(), &half, ctrl), -1);
    EXPECT_TRUE(log.has("Data type not supported."));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(intOut.data<int32_t>()[i], 7);
    EXPECT_EQ(out.data<float>()[3], 1.5f);
}

// The sums in the specified order, bit for bit: a first group of (n - 1) % 4 + 1 sources, then
// groups of four added on. A dense destination and first source do not make the padded sources
// dense: each is read through its own steps.
TEST(Kernels_WeightedSum, groupsInTheirOrderOverSourcesOfMixedDensity) {
    Handle h;
    const int R = 3, C = 5;
    for (uint32_t n : {5u, 6u, 7u}) {
        std::vector<Mat> src;
        std::vector<zvop_matrix_t> s;
        std::vector<float> w;
        std::vector<cv::Mat> values;
        for (uint32_t k = 0; k < n; ++k) {
            const int32_t cols = k == 0 ? C : C + 1 + static_cast<int32_t>(k);
            src.emplace_back(kvkt::nd, std::vector<int32_t>{R, C}, ZVOP_MATRIX_32F,
                             std::vector<int32_t>{4 * cols, 4});
            values.push_back(kvkt::randomMat(R, C, CV_32F, -3, 3, 50 + k));
            float* p = src.back().data<float>();
            for (int y = 0; y < R; ++y)
                for (int x = 0; x < C; ++x) p[y * cols + x] = values[k].at<float>(y, x);
            s.push_back(src.back().get());
            w.push_back(0.3f + 0.17f * static_cast<float>(k));
        }
        Mat dst(kvkt::nd, {R, C}, ZVOP_MATRIX_32F);
        const uint32_t ctrl[8] = {};
        ASSERT_EQ(ZVIVS_ALG_Utils_WeightedSum(h.h, s.data(), n, dst.get(), w.data(), ctrl), 0);
        const int first = static_cast<int>((n - 1) % 4) + 1;
        for (int y = 0; y < R; ++y)
            for (int x = 0; x < C; ++x) {
                auto v = [&](int k) { return values[k].at<float>(y, x); };
                float d = w[0] * v(0);
                for (int k = 1; k < first; ++k) d = std::fma(w[k], v(k), d);
                for (int a = first; a < static_cast<int>(n); a += 4) {
                    float t = w[a] * v(a);
                    for (int k = a + 1; k < a + 4; ++k) t = std::fma(w[k], v(k), t);
                    d = d + t;
                }
                EXPECT_EQ(dst.data<float>()[y * C + x], d) << n << " sources at " << y << "," << x;
            }
    }
}

// Three dimensions in any memory layout: every element meets its own sources whatever the walking
// order, dimensions dense in every matrix join one run whatever their place, and gaps stay as
// they were.
TEST(Kernels_WeightedSum, threeDimensionsInAnyLayout) {
    Handle h;
    const std::vector<int32_t> sizes = {2, 3, 4};
    struct Layout {
        const char* what;
        std::vector<int32_t> dst;               // destination steps
        std::vector<std::vector<int32_t>> src;  // steps of sources 0..4
        int span;                               // floats of the destination up to its last element
        int last;                               // active length of the last dimension
    } layouts[] = {
        // The first dimension innermost, a gap after every plane; sources row-major, dense or
        // padded, and one column-major.
        {"mixed",
         {4, 8, 32},
         {{48, 16, 4}, {80, 20, 4}, {48, 16, 4}, {4, 8, 24}, {96, 32, 4}},
         30,
         4},
        // All column-major and dense, the window one plane short of the last dimension: the
        // window is one run that stops before the last plane.
        {"column-major",
         {4, 8, 24},
         {{4, 8, 24}, {4, 8, 24}, {4, 8, 24}, {4, 8, 24}, {4, 8, 24}},
         24,
         3},
        // A destination with a gap after every element, over dense sources: nothing joins a run,
        // however dense the sources are.
        {"gaps between elements",
         {96, 32, 8},
         {{48, 16, 4}, {48, 16, 4}, {48, 16, 4}, {48, 16, 4}, {48, 16, 4}},
         47,
         4},
    };
    const auto at = [](const std::vector<int32_t>& st, int i, int j, int k) {
        return (i * st[0] + j * st[1] + k * st[2]) / 4;
    };
    for (const Layout& l : layouts) {
        for (uint32_t n : {1u, 5u}) {
            SCOPED_TRACE(std::string(l.what) + " " + std::to_string(n));
            std::vector<Mat> src;
            std::vector<zvop_matrix_t> s;
            std::vector<float> w;
            for (uint32_t k = 0; k < n; ++k) {
                src.emplace_back(kvkt::nd, sizes, ZVOP_MATRIX_32F, l.src[k]);
                float* p = src.back().data<float>();
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 3; ++j)
                        for (int c = 0; c < 4; ++c)
                            p[at(l.src[k], i, j, c)] =
                                static_cast<float>(100 * k + 12 * i + 4 * j + c);
                ASSERT_EQ(ZVOP_Matrix_SetActiveRange(src.back().get(), 2, 0, l.last), 0);
                s.push_back(src.back().get());
                w.push_back(0.5f + 0.25f * static_cast<float>(k));
            }
            Mat dst(kvkt::nd, sizes, ZVOP_MATRIX_32F, l.dst);
            ASSERT_EQ(ZVOP_Matrix_SetActiveRange(dst.get(), 2, 0, l.last), 0);
            float* d = dst.data<float>();
            for (int i = 0; i < l.span; ++i) d[i] = 123;
            const uint32_t ctrl[8] = {};
            ASSERT_EQ(ZVIVS_ALG_Utils_WeightedSum(h.h, s.data(), n, dst.get(), w.data(), ctrl), 0);
            d = dst.data<float>();
            std::vector<bool> written(l.span, false);
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 3; ++j)
                    for (int c = 0; c < l.last; ++c) {
                        double ref = 0;
                        for (uint32_t k = 0; k < n; ++k)
                            ref += w[k] * (100.0 * k + 12 * i + 4 * j + c);
                        const int o = at(l.dst, i, j, c);
                        written[o] = true;
                        EXPECT_NEAR(d[o], ref, 1e-3) << i << "," << j << "," << c;
                    }
            for (int o = 0; o < l.span; ++o) {
                if (!written[o]) {
                    EXPECT_EQ(d[o], 123) << "gap " << o;
                }
            }
        }
    }
}

// An active window inside larger matrices: each matrix is read and written from its window's
// first element on, through its own steps, and nothing outside the destination's window changes.
TEST(Kernels_WeightedSum, activeWindowsInsideLargerMatrices) {
    Handle h;
    const int R = 4, C = 6, y0 = 1, x0 = 2, H = 2, W = 3;
    const uint32_t n = 2;
    std::vector<Mat> src;
    std::vector<zvop_matrix_t> s;
    const float w[2] = {2.0f, -1.0f};
    for (uint32_t k = 0; k < n; ++k) {
        const int cols = C + 2 * static_cast<int>(k);  // a padded row in the second source
        src.emplace_back(kvkt::nd, std::vector<int32_t>{R, C}, ZVOP_MATRIX_32F,
                         std::vector<int32_t>{4 * cols, 4});
        float* p = src.back().data<float>();
        for (int y = 0; y < R; ++y)
            for (int x = 0; x < C; ++x) p[y * cols + x] = static_cast<float>(10 * y + x + 50 * k);
        ASSERT_EQ(ZVOP_Matrix_SetActiveRange(src.back().get(), 0, y0, H), 0);
        ASSERT_EQ(ZVOP_Matrix_SetActiveRange(src.back().get(), 1, x0, W), 0);
        s.push_back(src.back().get());
    }
    Mat dst(kvkt::nd, {R, C}, ZVOP_MATRIX_32F);
    for (int i = 0; i < R * C; ++i) dst.data<float>()[i] = 123;
    ASSERT_EQ(ZVOP_Matrix_SetActiveRange(dst.get(), 0, y0, H), 0);
    ASSERT_EQ(ZVOP_Matrix_SetActiveRange(dst.get(), 1, x0, W), 0);
    const uint32_t ctrl[8] = {};
    ASSERT_EQ(ZVIVS_ALG_Utils_WeightedSum(h.h, s.data(), n, dst.get(), w, ctrl), 0);
    const float* d = dst.data<float>();
    for (int y = 0; y < R; ++y)
        for (int x = 0; x < C; ++x) {
            const bool inside = y >= y0 && y < y0 + H && x >= x0 && x < x0 + W;
            // 2 * v - (v + 50) = v - 50 for v = 10 y + x.
            const float want = inside ? static_cast<float>(10 * y + x - 50) : 123.0f;
            EXPECT_EQ(d[y * C + x], want) << y << "," << x;
        }
}

// An empty active window (length 0 in an outer dimension) is walked zero times: nothing of the
// destination is written, padded rows or not.
TEST(Kernels_WeightedSum, anEmptyWindowWritesNothing) {
    Handle h;
    Mat src(kvkt::nd, {3, 5}, ZVOP_MATRIX_32F, {4 * 6, 4});
    Mat dst(kvkt::nd, {3, 5}, ZVOP_MATRIX_32F, {4 * 8, 4});
    for (int i = 0; i < 18; ++i) src.data<float>()[i] = 1.0f;
    for (int i = 0; i < 24; ++i) dst.data<float>()[i] = 123;
    ASSERT_EQ(ZVOP_Matrix_SetActiveRange(src.get(), 0, 1, 0), 0);
    ASSERT_EQ(ZVOP_Matrix_SetActiveRange(dst.get(), 0, 1, 0), 0);
    const float w = 2.0f;
    const uint32_t ctrl[8] = {};
    ASSERT_EQ(ZVIVS_ALG_Utils_WeightedSum(h.h, src.ref(), 1, dst.get(), &w, ctrl), 0);
    const float* d = dst.data<float>();
    for (int i = 0; i < 24; ++i) EXPECT_EQ(d[i], 123) << i;
}

// Pieces of three and four dimensions join their values along dimension 2 (outer) and 3 (inner)
// for every index of dimension 1, read through the matrices' steps.
// Splits of unequal sizes take their share of the joined row, and a later split may ask for more
// scores than the first one: its list must not run into the positions kept beside it.
TEST(Kernels_TopN, unequalSplitsAndALargerLaterN) {
    Handle h;
    Mat s(kvkt::nd, {1, 8}, ZVOP_MATRIX_32F);
    const float sv[8] = {0.3f, 0.6f, 0.9f, 0.1f, 0.8f, 0.2f, 0.7f, 0.5f};
    std::memcpy(s.data<float>(), sv, sizeof sv);
    Mat result(kvkt::nd, {2, 32}, ZVOP_MATRIX_32F);
    zvop_matrix_t in[1] = {s.get()};
    const uint32_t splits[2] = {1, 3}, top[2] = {1, 3};
    ASSERT_EQ(ZVIVS_ALG_Utils_TopN_process(h.h, in, 1, 2, splits, top, nullptr, result.get()), 0);
    TopRow r = topRow(result, 0);  // candidates 0..1
    EXPECT_EQ(r.index, (std::vector<int32_t>{1}));
    EXPECT_EQ(r.value, (std::vector<float>{0.6f}));
    r = topRow(result, 1);  // candidates 2..7, counted from 2
    EXPECT_EQ(r.requested, 3);
    EXPECT_EQ(r.index, (std::vector<int32_t>{0, 2, 4}));
    EXPECT_EQ(r.value, (std::vector<float>{0.9f, 0.8f, 0.7f}));
}

TEST(Kernels_TopN, threeAndFourDimensionalPiecesJoinInStorageOrder) {
    Handle h;
    // 1 x 2 x 3 with rows padded by one float, then 1 x 1 x 3: nine candidates.
    Mat a(kvkt::nd, {1, 2, 3}, ZVOP_MATRIX_32F, {32, 16, 4}),
        b(kvkt::nd, {1, 1, 3}, ZVOP_MATRIX_32F);
    const float av[8] = {0.1f, 0.8f, 0.3f, 7.0f, 0.5f, 0.2f, 0.9f, 7.0f};  // 7: padding
    const float bv[3] = {0.7f, 0.05f, 0.6f};
    std::memcpy(a.data<float>(), av, sizeof av);
    std::memcpy(b.data<float>(), bv, sizeof bv);
    Mat result(kvkt::nd, {1, 32}, ZVOP_MATRIX_32F);
    zvop_matrix_t in[2] = {a.get(), b.get()};
    const uint32_t top[1] = {3};
    ASSERT_EQ(ZVIVS_ALG_Utils_TopN_process(h.h, in, 2, 0, nullptr, top, nullptr, result.get()), 0);
    TopRow r = topRow(result, 0);
    EXPECT_EQ(r.index, (std::vector<int32_t>{5, 1, 6}));
    EXPECT_EQ(r.value, (std::vector<float>{0.9f, 0.8f, 0.7f}));

    // 1 x 2 x 2 x 2: dimension 2 outer, dimension 3 inner.
    Mat c(kvkt::nd, {1, 2, 2, 2}, ZVOP_MATRIX_32F);
    const float cv4[8] = {0.1f, 0.2f, 0.95f, 0.3f, 0.4f, 0.5f, 0.6f, 0.99f};
    std::memcpy(c.data<float>(), cv4, sizeof cv4);
    zvop_matrix_t one[1] = {c.get()};
    const uint32_t two[1] = {2};
    ASSERT_EQ(ZVIVS_ALG_Utils_TopN_process(h.h, one, 1, 0, nullptr, two, nullptr, result.get()), 0);
    r = topRow(result, 0);
    EXPECT_EQ(r.index, (std::vector<int32_t>{7, 2}));
    // A second four-dimensional piece follows with all of its 2 x 2 values per index.
    Mat d(kvkt::nd, {1, 1, 2, 2}, ZVOP_MATRIX_32F);
    const float dv[4] = {0.97f, 0.15f, 0.25f, 0.98f};
    std::memcpy(d.data<float>(), dv, sizeof dv);
    zvop_matrix_t both[2] = {c.get(), d.get()};
    const uint32_t three[1] = {3};
    ASSERT_EQ(ZVIVS_ALG_Utils_TopN_process(h.h, both, 2, 0, nullptr, three, nullptr, result.get()),
              0);
    r = topRow(result, 0);
    EXPECT_EQ(r.index, (std::vector<int32_t>{7, 11, 8}));
}

// The innermost dimension is read through its own step too: a 1 x 2 x 2 x 2 piece whose values
// lie 8 bytes apart, with padding between them.
TEST(Kernels_TopN, theInnermostStepOfAFourDimensionalPiece) {
    Handle h;
    Mat c(kvkt::nd, {1, 2, 2, 2}, ZVOP_MATRIX_32F, {64, 32, 16, 8});
    float* v = c.data<float>();
    for (int k = 0; k < 16; ++k) v[k] = 9.0f;  // padding, above every value
    const float values[8] = {0.1f, 0.2f, 0.95f, 0.3f, 0.4f, 0.5f, 0.6f, 0.99f};
    for (int k = 0; k < 8; ++k) v[2 * k] = values[k];
    Mat result(kvkt::nd, {1, 32}, ZVOP_MATRIX_32F);
    zvop_matrix_t in[1] = {c.get()};
    const uint32_t top[1] = {3};
    ASSERT_EQ(ZVIVS_ALG_Utils_TopN_process(h.h, in, 1, 0, nullptr, top, nullptr, result.get()), 0);
    const TopRow r = topRow(result, 0);
    EXPECT_EQ(r.index, (std::vector<int32_t>{7, 2, 6}));
    EXPECT_EQ(r.value, (std::vector<float>{0.99f, 0.95f, 0.6f}));
}
