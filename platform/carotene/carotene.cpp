// Eight elements per vector step, through 32-bit lanes (integer for integer pairs, float as soon as
// a float or a scale takes part), then the same rules element by element for the rest of a row.
#include "platform/carotene/carotene.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__aarch64__) || defined(__ARM_NEON)
#include <arm_neon.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#endif

namespace kvcarotene {
namespace {

// The stride counts bytes, not elements, so the step is taken on a byte pointer and the result
// cast back. y is made signed before the multiplication so that a negative stride walks upwards
// through memory; with y unsigned the product would be computed unsigned.
template <typename T>
const T* rowOf(const T* p, ptrdiff_t stride, size_t y) {
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(p) +
                                      static_cast<ptrdiff_t>(y) * stride);
}
// Writable twin of the overload above, chosen for destination rows; a pointer to const picks the
// other one.
template <typename T>
T* rowOf(T* p, ptrdiff_t stride, size_t y) {
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(p) + static_cast<ptrdiff_t>(y) * stride);
}

// ---- Scalar rules (the vector lanes give the same values).

// Toward zero into 32 bits, saturating; NaN gives 0.
inline int32_t truncToInt32(float v) {
    // NaN fails both range tests below and would reach the cast, which is undefined for it, so it
    // is caught first.
    if (v != v) return 0;
    // 2147483648.0f is 2^31 exactly, while INT32_MAX has no exact float. Hence >= here: the next
    // float down, 2147483520, still fits the cast.
    if (v >= 2147483648.0f) return INT32_MAX;
    // -2^31 is itself a valid int32_t, so only values strictly below it are clamped.
    if (v < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Clamps to D's range. The 64-bit argument holds the value and both limits of the integer types
// used here exactly: for uint8_t, 300 gives 255 and -5 gives 0.
template <typename D>
inline D saturate(int64_t v) {
    constexpr int64_t lo = std::numeric_limits<D>::min(), hi = std::numeric_limits<D>::max();
    return static_cast<D>(v < lo ? lo : (v > hi ? hi : v));
}

// One element without scaling. A float source going to an integer is cut toward zero first and
// clamped second: -1.7f to int8_t gives -1, 300.9f to uint8_t gives 255. Integer pairs never pass
// through float, so large int32_t values are clamped from their exact value.
template <typename S, typename D>
inline D convertOne(S x) {
    if constexpr (std::is_same_v<D, float>) {
        return static_cast<float>(x);
    } else if constexpr (std::is_same_v<S, float>) {
        return saturate<D>(truncToInt32(x));
    } else {
        return saturate<D>(static_cast<int64_t>(x));
    }
}

// Stores an already scaled value. Integer targets are truncated, not rounded, so 2.9f becomes 2.
template <typename D>
inline D storeScaled(float y) {
    if constexpr (std::is_same_v<D, float>) {
        return y;
    } else {
        return saturate<D>(truncToInt32(y));
    }
}

// ---- Eight lanes.

struct I8 {
    // lo holds elements 0 to 3 of the step, hi elements 4 to 7; the loads and stores below rely on
    // that order.
    int32x4_t lo, hi;
};
struct F8 {
    float32x4_t lo, hi;
};

// Reads exactly eight elements, so the caller must have that many left in the row. Unsigned
// sources are zero-extended and then merely relabelled as signed, which changes nothing because
// 65535 at most fits a positive int32_t.
template <typename S>
inline I8 loadInt(const S* p) {
    if constexpr (std::is_same_v<S, uint8_t>) {
        const uint16x8_t w = vmovl_u8(vld1_u8(p));
        return {vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(w))),
                vreinterpretq_s32_u32(vmovl_u16(vget_high_u16(w)))};
    } else if constexpr (std::is_same_v<S, int8_t>) {
        const int16x8_t w = vmovl_s8(vld1_s8(p));
        return {vmovl_s16(vget_low_s16(w)), vmovl_s16(vget_high_s16(w))};
    } else if constexpr (std::is_same_v<S, uint16_t>) {
        const uint16x8_t w = vld1q_u16(p);
        return {vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(w))),
                vreinterpretq_s32_u32(vmovl_u16(vget_high_u16(w)))};
    } else if constexpr (std::is_same_v<S, int16_t>) {
        const int16x8_t w = vld1q_s16(p);
        return {vmovl_s16(vget_low_s16(w)), vmovl_s16(vget_high_s16(w))};
    } else {
        return {vld1q_s32(p), vld1q_s32(p + 4)};
    }
}

// Integers go through the 32-bit lanes first. An int32_t beyond 2^24 may lose its low bits here:
// 16777217 becomes 16777216.
template <typename S>
inline F8 loadFloat(const S* p) {
    if constexpr (std::is_same_v<S, float>) {
        return {vld1q_f32(p), vld1q_f32(p + 4)};
    } else {
        const I8 v = loadInt(p);
        return {vcvtq_f32_s32(v.lo), vcvtq_f32_s32(v.hi)};
    }
}

// Narrows with saturation at every step. Going to 8 bits by way of 16 gives the same as one clamp,
// since the middle range contains the final one: for uint8_t, 70000 becomes 65535 and then 255,
// and -5 is already 0 after the first step.
template <typename D>
inline void storeInt(D* p, const I8& v) {
    if constexpr (std::is_same_v<D, uint8_t>) {
        vst1_u8(p, vqmovn_u16(vcombine_u16(vqmovun_s32(v.lo), vqmovun_s32(v.hi))));
    } else if constexpr (std::is_same_v<D, int8_t>) {
        vst1_s8(p, vqmovn_s16(vcombine_s16(vqmovn_s32(v.lo), vqmovn_s32(v.hi))));
    } else if constexpr (std::is_same_v<D, uint16_t>) {
        vst1q_u16(p, vcombine_u16(vqmovun_s32(v.lo), vqmovun_s32(v.hi)));
    } else if constexpr (std::is_same_v<D, int16_t>) {
        vst1q_s16(p, vcombine_s16(vqmovn_s32(v.lo), vqmovn_s32(v.hi)));
    } else {
        vst1q_s32(p, v.lo);
        vst1q_s32(p + 4, v.hi);
    }
}

template <typename D>
inline void storeFloatLanes(D* p, const F8& v) {
    if constexpr (std::is_same_v<D, float>) {
        vst1q_f32(p, v.lo);
        vst1q_f32(p + 4, v.hi);
    } else {
        // vcvtq_s32_f32 truncates, saturates and gives 0 for NaN.
        storeInt(p, I8{vcvtq_s32_f32(v.lo), vcvtq_s32_f32(v.hi)});
    }
}

template <typename S, typename D>
void convertRow(const S* s, D* d, size_t n) {
    size_t x = 0;
    // Equal types need no conversion, so the row is copied bytewise; source and destination rows
    // must not overlap partially.
    if constexpr (std::is_same_v<S, D>) {
        std::memcpy(d, s, n * sizeof(S));
        return;
    } else {
        // Whole groups of eight only, so nothing past the row is touched. With n = 19 the vectors
        // cover 0 to 15 and the scalar loop 16 to 18.
        for (; x + 8 <= n; x += 8) {
            if constexpr (std::is_same_v<S, float>) {
                storeFloatLanes(d + x, loadFloat(s + x));
            } else if constexpr (std::is_same_v<D, float>) {
                storeFloatLanes(d + x, loadFloat(s + x));
            } else {
                storeInt(d + x, loadInt(s + x));
            }
        }
        for (; x < n; ++x) d[x] = convertOne<S, D>(s[x]);
    }
}

// Computes s * alpha + beta in float for every pair, equal types included, so there is no copy
// shortcut. For uint8_t, 200 * 1.5 + 10 = 310 is stored as 255.
template <typename S, typename D>
void convertScaleRow(const S* s, D* d, size_t n, float alpha, float beta) {
    const float32x4_t a = vdupq_n_f32(alpha), b = vdupq_n_f32(beta);
    size_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const F8 v = loadFloat(s + x);
        storeFloatLanes(d + x,
                        F8{vaddq_f32(vmulq_f32(v.lo, a), b), vaddq_f32(vmulq_f32(v.hi, a), b)});
    }
    for (; x < n; ++x) d[x] = storeScaled<D>(static_cast<float>(s[x]) * alpha + beta);
}

}  // namespace

// size.width counts elements of S and D, while both strides are in bytes. Rows are handled one by
// one, so padding between them is left untouched.
template <typename S, typename D>
void convert(const Size2D& size, const S* src, ptrdiff_t srcStride, D* dst, ptrdiff_t dstStride) {
    for (size_t y = 0; y < size.height; ++y)
        convertRow(rowOf(src, srcStride, y), rowOf(dst, dstStride, y), size.width);
}

// alpha and beta are narrowed to float before use, so the arithmetic has float precision even
// though the parameters are double.
template <typename S, typename D>
void convertScale(const Size2D& size, const S* src, ptrdiff_t srcStride, D* dst,
                  ptrdiff_t dstStride, double alpha, double beta) {
    for (size_t y = 0; y < size.height; ++y)
        convertScaleRow(rowOf(src, srcStride, y), rowOf(dst, dstStride, y), size.width,
                        static_cast<float>(alpha), static_cast<float>(beta));
}

// The template bodies live in this source file, so other translation units can link only to the
// pairs instantiated here. A new element type needs an entry in both macros' lists.
#define KV_CAROTENE_PAIR(S, D)                                                                  \
    template void convert<S, D>(const Size2D&, const S*, ptrdiff_t, D*, ptrdiff_t);             \
    template void convertScale<S, D>(const Size2D&, const S*, ptrdiff_t, D*, ptrdiff_t, double, \
                                     double);
#define KV_CAROTENE_ROW(S)        \
    KV_CAROTENE_PAIR(S, uint8_t)  \
    KV_CAROTENE_PAIR(S, int8_t)   \
    KV_CAROTENE_PAIR(S, uint16_t) \
    KV_CAROTENE_PAIR(S, int16_t)  \
    KV_CAROTENE_PAIR(S, int32_t)  \
    KV_CAROTENE_PAIR(S, float)
// Six source types by six destination types, each with convert and convertScale.
KV_CAROTENE_ROW(uint8_t)
KV_CAROTENE_ROW(int8_t)
KV_CAROTENE_ROW(uint16_t)
KV_CAROTENE_ROW(int16_t)
KV_CAROTENE_ROW(int32_t)
KV_CAROTENE_ROW(float)
#undef KV_CAROTENE_ROW
#undef KV_CAROTENE_PAIR

void add(const Size2D& size, const float* a, ptrdiff_t aStride, const float* b, ptrdiff_t bStride,
         float* dst, ptrdiff_t dstStride) {
    for (size_t y = 0; y < size.height; ++y) {
        const float* p = rowOf(a, aStride, y);
        const float* q = rowOf(b, bStride, y);
        float* d = rowOf(dst, dstStride, y);
        size_t x = 0;
        // Both inputs are loaded before the store, so dst may be the same row as a or b.
        for (; x + 4 <= size.width; x += 4)
            vst1q_f32(d + x, vaddq_f32(vld1q_f32(p + x), vld1q_f32(q + x)));
        for (; x < size.width; ++x) d[x] = p[x] + q[x];
    }
}

// Unlike the float overload, sums saturate instead of leaving the range: 2147483647 + 1 stays
// 2147483647.
void add(const Size2D& size, const int32_t* a, ptrdiff_t aStride, const int32_t* b,
         ptrdiff_t bStride, int32_t* dst, ptrdiff_t dstStride) {
    for (size_t y = 0; y < size.height; ++y) {
        const int32_t* p = rowOf(a, aStride, y);
        const int32_t* q = rowOf(b, bStride, y);
        int32_t* d = rowOf(dst, dstStride, y);
        size_t x = 0;
        for (; x + 4 <= size.width; x += 4)
            vst1q_s32(d + x, vqaddq_s32(vld1q_s32(p + x), vld1q_s32(q + x)));
        // Widened to 64 bits before adding, because a signed 32-bit overflow would be undefined;
        // the clamp then matches vqaddq_s32.
        for (; x < size.width; ++x) d[x] = saturate<int32_t>(static_cast<int64_t>(p[x]) + q[x]);
    }
}

// Computes a * alpha + (b * beta + gamma) with fused steps, each rounded once. With a = 10, b = 20
// and weights 0.5, 0.25, 1 the inner step gives 6 and the result is 11.
void addWeighted(const Size2D& size, const float* a, ptrdiff_t aStride, const float* b,
                 ptrdiff_t bStride, float* dst, ptrdiff_t dstStride, float alpha, float beta,
                 float gamma) {
    const float32x4_t va = vdupq_n_f32(alpha), vb = vdupq_n_f32(beta), vg = vdupq_n_f32(gamma);
    for (size_t y = 0; y < size.height; ++y) {
        const float* p = rowOf(a, aStride, y);
        const float* q = rowOf(b, bStride, y);
        float* d = rowOf(dst, dstStride, y);
        size_t x = 0;
        for (; x + 4 <= size.width; x += 4)
            vst1q_f32(d + x, vfmaq_f32(vfmaq_f32(vg, vld1q_f32(q + x), vb), vld1q_f32(p + x), va));
        // Nested in the same order as the vector form and fused as well; a plain multiply and add
        // could round differently in the last columns of a row.
        for (; x < size.width; ++x) d[x] = std::fma(p[x], alpha, std::fma(q[x], beta, gamma));
    }
}

// Integer form: the inputs are converted to float, weighted as above, then rounded to nearest with
// ties to even, so 2.5 gives 2 and 3.5 gives 4. This differs from convertScale, which truncates.
void addWeighted(const Size2D& size, const int32_t* a, ptrdiff_t aStride, const int32_t* b,
                 ptrdiff_t bStride, int32_t* dst, ptrdiff_t dstStride, float alpha, float beta,
                 float gamma) {
    const float32x4_t va = vdupq_n_f32(alpha), vb = vdupq_n_f32(beta), vg = vdupq_n_f32(gamma);
    for (size_t y = 0; y < size.height; ++y) {
        const int32_t* p = rowOf(a, aStride, y);
        const int32_t* q = rowOf(b, bStride, y);
        int32_t* d = rowOf(dst, dstStride, y);
        size_t x = 0;
        for (; x + 4 <= size.width; x += 4) {
            const float32x4_t fp = vcvtq_f32_s32(vld1q_s32(p + x));
            const float32x4_t fq = vcvtq_f32_s32(vld1q_s32(q + x));
            // Rounding comes before the conversion because vcvtq_s32_f32 cuts toward zero; after
            // vrndnq_f32 it only has to saturate.
            vst1q_s32(d + x, vcvtq_s32_f32(vrndnq_f32(vfmaq_f32(vfmaq_f32(vg, fq, vb), fp, va))));
        }
        for (; x < size.width; ++x) {
            const float r = std::fma(static_cast<float>(p[x]), alpha,
                                     std::fma(static_cast<float>(q[x]), beta, gamma));
            // nearbyint follows the current rounding mode, whose default, ties to even, is what
            // the vector lanes use.
            d[x] = truncToInt32(std::nearbyint(r));
        }
    }
}

}  // namespace kvcarotene
