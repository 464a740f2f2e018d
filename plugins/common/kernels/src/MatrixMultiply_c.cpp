// Batched general matrix products of the portable unit, C = alpha * op(A) * op(B) + beta * C, for
// 8S x 8S into 8S or 32S (products exact, summed in single precision) and 32F throughout (one fused
// multiply-add per step). Every output element sums k in ascending order; the rows are accumulated
// a whole output row at a time, which keeps that order.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/MatrixMultiply_c"

#include <cmath>
#include <cstdint>
#include <limits>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelCommon.h"
#include "plugins/common/kernels/src/KernelRows.h"

namespace {

enum Triple { kS8S8S8, kS8S8S32, kF32, kNone };

Triple tripleOf(int a, int b, int c) {
    if (a == ZVOP_MATRIX_8S && b == ZVOP_MATRIX_8S && c == ZVOP_MATRIX_8S) return kS8S8S8;
    if (a == ZVOP_MATRIX_8S && b == ZVOP_MATRIX_8S && c == ZVOP_MATRIX_32S) return kS8S8S32;
    if (a == ZVOP_MATRIX_32F && b == ZVOP_MATRIX_32F && c == ZVOP_MATRIX_32F) return kF32;
    return kNone;
}

struct Operand {
    const uint8_t* data;
    ptrdiff_t step;  // elements
};

// A as seen from the start of its output-row range, B from (0, 0).
Operand operandA(zvop_matrix_t a, bool trans) {
    ZVOP_Matrix_Read(a);
    int32_t start = 0, length = 0;
    ZVOP_Matrix_GetActiveRange(a, trans ? 1 : 0, &start, &length);
    const int es = ZVOP_Matrix_ElementSize(a);
    return {static_cast<const uint8_t*>(trans ? ZVOP_Matrix_Ptr(a, 0, start)
                                              : ZVOP_Matrix_Ptr(a, start, 0)),
            es > 0 ? ZVOP_Matrix_Step(a) / es : 0};
}

Operand operandB(zvop_matrix_t b) {
    ZVOP_Matrix_Read(b);
    const int es = ZVOP_Matrix_ElementSize(b);
    return {static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(b, 0, 0)),
            es > 0 ? ZVOP_Matrix_Step(b) / es : 0};
}

inline float roundHalfAway(float v) {
    return std::round(v);
}

inline int8_t toS8(float r) {
    // Above 127 writes 127; below -128 clamps as well (the conversion would be undefined).
    if (r > 127.0f) return 127;
    if (!(r >= -128.0f)) return std::isnan(r) ? 0 : -128;
    return static_cast<int8_t>(r);
}

inline int32_t toS32(float r) {
    if (r >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (!(r >= -2147483648.0f)) return std::isnan(r) ? 0 : std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

template <typename T>
inline T elementA(const Operand& a, bool trans, int m, int k) {
    const T* p = reinterpret_cast<const T*>(a.data);
    return trans ? p[static_cast<ptrdiff_t>(k) * a.step + m]
                 : p[static_cast<ptrdiff_t>(m) * a.step + k];
}

template <typename T>
inline T elementB(const Operand& b, bool trans, int k, int n) {
    const T* p = reinterpret_cast<const T*>(b.data);
    return trans ? p[static_cast<ptrdiff_t>(n) * b.step + k]
                 : p[static_cast<ptrdiff_t>(k) * b.step + n];
}

// One output row into acc (N sums), k ascending.
template <typename T>
void rowSums(const Operand& a, bool ta, const Operand& b, bool tb, int m, int K, int N,
             float* acc) {
    for (int n = 0; n < N; ++n) acc[n] = 0.0f;
    for (int k = 0; k < K; ++k) {
        const T av = elementA<T>(a, ta, m, k);
        if (!tb) {
            const T* brow = reinterpret_cast<const T*>(b.data) + static_cast<ptrdiff_t>(k) * b.step;
            if constexpr (std::is_same<T, float>::value) {
                for (int n = 0; n < N; ++n) acc[n] = std::fma(av, brow[n], acc[n]);
            } else {
                for (int n = 0; n < N; ++n)
                    acc[n] += static_cast<float>(static_cast<int32_t>(av) * brow[n]);
            }
        } else {
            for (int n = 0; n < N; ++n) {
                const T bv = elementB<T>(b, tb, k, n);
                if constexpr (std::is_same<T, float>::value)
                    acc[n] = std::fma(av, bv, acc[n]);
                else
                    acc[n] += static_cast<float>(static_cast<int32_t>(av) * bv);
            }
        }
    }
}

void product(AlgUtilsACCUnit* unit, Triple t, const Operand& a, bool ta, const Operand& b, bool tb,
             zvop_matrix_t cm, int K, const zvivs_alg_utils_matrix_multiply_param_tag* ctrl) {
    const int N = ZVOP_Matrix_Cols(cm);
    int32_t start = 0, M = 0;
    ZVOP_Matrix_GetActiveRange(cm, 0, &start, &M);
    ZVOP_Matrix_ReadWrite(cm);
    auto* c = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(cm, start, 0));
    const int es = ZVOP_Matrix_ElementSize(cm);
    const ptrdiff_t cstep = es > 0 ? ZVOP_Matrix_Step(cm) / es : 0;
    if (!c || !a.data || !b.data || N <= 0) return;
    float one = 0.0f;
    auto* acc =
        N > 1 ? reinterpret_cast<float*>(unit->update_scratch(static_cast<size_t>(N) * 4)) : &one;
    const float alpha = ctrl->alpha, beta = ctrl->beta;
    for (int m = 0; m < M; ++m) {
        if (acc) {
            if (t == kF32)
                rowSums<float>(a, ta, b, tb, m, K, N, acc);
            else
                rowSums<int8_t>(a, ta, b, tb, m, K, N, acc);
        }
        for (int n = 0; n < N; ++n) {
            float sum = 0.0f;
            if (acc) {
                sum = acc[n];
            } else {
                // Without a row of sums each element is summed alone, in the same order.
                for (int k = 0; k < K; ++k) {
                    if (t == kF32)
                        sum = std::fma(elementA<float>(a, ta, m, k), elementB<float>(b, tb, k, n),
                                       sum);
                    else
                        sum +=
                            static_cast<float>(static_cast<int32_t>(elementA<int8_t>(a, ta, m, k)) *
                                               elementB<int8_t>(b, tb, k, n));
                }
            }
            switch (t) {
                case kF32: {
                    float* out = reinterpret_cast<float*>(c) + m * cstep + n;
                    // At beta 0 the old value counts for nothing: a NaN or infinity left in a
                    // fresh destination would otherwise make the whole product NaN (the NEON unit
                    // never reads it there). A finite old value keeps its signed-zero product.
                    const float old = beta == 0.0f && !std::isfinite(*out) ? 0.0f : *out * beta;
                    *out = std::fma(alpha, sum, old);
                    break;
                }
                case kS8S8S8: {
                    int8_t* out = reinterpret_cast<int8_t*>(c) + m * cstep + n;
                    *out =
                        toS8(roundHalfAway(std::fma(sum, alpha, static_cast<float>(*out) * beta)));
                    break;
                }
                default: {
                    int32_t* out = reinterpret_cast<int32_t*>(c) + m * cstep + n;
                    *out =
                        toS32(roundHalfAway(std::fma(alpha, sum, static_cast<float>(*out) * beta)));
                    break;
                }
            }
        }
    }
}

}  // namespace

// Every result's type triple is looked at first: a triple without a routine refuses the call
// (-1) instead of leaving its result untouched while the call answers done.
int MatrixMultiply_c(IAlgUtils* self, zvop_matrix_t* matA, uint32_t numA, zvop_matrix_t* matB,
                     uint32_t numB, zvop_matrix_t* matC,
                     const zvivs_alg_utils_matrix_multiply_param_tag* ctrl) {
    const uint32_t results = numA > numB ? numA : numB;
    for (uint32_t i = 0; i < results; ++i) {
        const int ta = ZVOP_Matrix_Type(matA[numA >= numB ? i : 0]);
        const int tb = ZVOP_Matrix_Type(matB[numB >= numA ? i : 0]);
        const int tc = ZVOP_Matrix_Type(matC[i]);
        if (tripleOf(ta, tb, tc) == kNone) {
            KERN_LOGE("MatrixMultiply", "Data type not supported: %d %d %d\n", ta, tb, tc);
            return ZVOP_EFAIL;
        }
    }
    AlgUtilsACCUnit* unit = kvkern::unitOf(self);
    const bool ta = ctrl->transA == 1, tb = ctrl->transB == 1;
    for (uint32_t i = 0; i < results; ++i) {
        zvop_matrix_t a = matA[numA >= numB ? i : 0];
        zvop_matrix_t b = matB[numB >= numA ? i : 0];
        const Triple t =
            tripleOf(ZVOP_Matrix_Type(a), ZVOP_Matrix_Type(b), ZVOP_Matrix_Type(matC[i]));
        const int K = ta ? ZVOP_Matrix_Rows(a) : ZVOP_Matrix_Cols(a);
        product(unit, t, operandA(a, ta), ta, operandB(b), tb, matC[i], K, ctrl);
    }
    return 0;
}

void kvkern::addMatrixMultiplyRows(AlgUnitOps& ops) {
    ops.MatrixMultiply = &MatrixMultiply_c;
}
