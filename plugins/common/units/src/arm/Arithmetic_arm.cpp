// Element-wise arithmetic on the NEON unit: add, weighted add, subtract, absolute difference, and,
// or over 8-, 16- and 32-bit integer matrices, each row in vector blocks and a scalar tail with
// the same formula. Saturating sums and differences of the signed types are exact before they
// clamp; the signed absolute difference saturates at the type's maximum (127 and -128 give 127).
// Weighted add: beta * b rounded to float, then alpha * a added by one fused multiply-add, then
// toward zero and clamped.
#include <cmath>
#include <limits>
#include <type_traits>

#include "plugins/common/units/AlgUtilsArmKernels.h"
#include "plugins/common/units/src/UnitCommon.h"

namespace {

// The values are compared with the public mode field, so they must not be renumbered. The gaps
// matter: 4 and 5 are refused by modeServed, because the switches below treat whatever they do not
// list as an or.
enum Mode : uint32_t { kAdd = 0, kWeighted = 1, kSub = 2, kAbsDiff = 3, kAnd = 6, kOr = 7 };

// The 64-bit argument holds the sum or difference of two 32-bit values exactly, so clamping comes
// after the arithmetic and nothing wraps: 200 + 100 = 300 becomes 255 in uint8_t.
template <typename T>
T clampTo(int64_t v) {
    constexpr int64_t lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
    return static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
}

// The scalar twin of the vector `mix` in weightedRow. Both must round at the same points, or a
// pixel's result would depend on whether it lies in a block or in the tail. For a = 100, b = 50,
// alpha 0.5, beta 0.25: 12.5 + 50 = 62.5, stored as 62.
template <typename T>
T weightedOne(T a, T b, float alpha, float beta) {
    // A 32-bit element loses low bits here as in the vector path: 16777217 becomes 16777216, since
    // a float has 24 significant bits.
    const float t = beta * static_cast<float>(b);
    const float r = std::fma(alpha, static_cast<float>(a), t);
    // As the vector conversion: toward zero into 32 bits, saturating (NaN 0), then clamped.
    int64_t v;
    // Converting a NaN or an out-of-range float to an integer is undefined in C++, so these cases
    // are sorted out before the cast. The upper test uses 2^31 because INT32_MAX has no exact
    // float; -2^31 has one and may be cast.
    if (r != r)
        v = 0;
    else if (r >= 2147483648.0f)
        v = INT32_MAX;
    else if (r < -2147483648.0f)
        v = INT32_MIN;
    else
        v = static_cast<int32_t>(r);
    return clampTo<T>(v);
}

template <typename T>
T scalarOne(T a, T b, uint32_t mode, float alpha, float beta) {
    // Widened before the arithmetic, as the difference of two int32_t values can need 33 bits.
    const int64_t x = a, y = b;
    switch (mode) {
        case kAdd:
            return clampTo<T>(x + y);
        case kWeighted:
            return weightedOne(a, b, alpha, beta);
        case kSub:
            return clampTo<T>(x - y);
        case kAbsDiff:
            return clampTo<T>(x > y ? x - y : y - x);
        case kAnd:
            return static_cast<T>(a & b);
        default:
            return static_cast<T>(a | b);
    }
}

// ---- Vector blocks per element type: a q register of lanes and its operations.

template <typename T>
struct V;

// Gives each element type the same set of names, so operationRow is written once. A register has
// 16 bytes, hence 16, 8 or 4 lanes. absDiff is only declared here because signed and unsigned
// types need different instructions.
#define KV_ARITH_LANES(T, VT, sfx, N)                         \
    template <>                                               \
    struct V<T> {                                             \
        using R = VT;                                         \
        static constexpr int lanes = N;                       \
        static R load(const T* p) { return vld1q_##sfx(p); }  \
        static void store(T* p, R v) { vst1q_##sfx(p, v); }   \
        static R add(R a, R b) { return vqaddq_##sfx(a, b); } \
        static R sub(R a, R b) { return vqsubq_##sfx(a, b); } \
        static R band(R a, R b) { return vandq_##sfx(a, b); } \
        static R bor(R a, R b) { return vorrq_##sfx(a, b); }  \
        static R absdiff(R a, R b) { return absDiff(a, b); }  \
        static R absDiff(R a, R b);                           \
    };
KV_ARITH_LANES(uint8_t, uint8x16_t, u8, 16)
KV_ARITH_LANES(int8_t, int8x16_t, s8, 16)
KV_ARITH_LANES(uint16_t, uint16x8_t, u16, 8)
KV_ARITH_LANES(int16_t, int16x8_t, s16, 8)
KV_ARITH_LANES(int32_t, int32x4_t, s32, 4)
#undef KV_ARITH_LANES

uint8x16_t V<uint8_t>::absDiff(uint8x16_t a, uint8x16_t b) {
    // An unsigned difference fits its own type, so the plain instruction needs no saturation.
    return vabdq_u8(a, b);
}
uint16x8_t V<uint16_t>::absDiff(uint16x8_t a, uint16x8_t b) {
    return vabdq_u16(a, b);
}
// max - min with saturation: the difference clamps at the type's maximum.
int8x16_t V<int8_t>::absDiff(int8x16_t a, int8x16_t b) {
    // The plain signed instruction would wrap: 127 and -128 differ by 255, which reads as -1 in
    // eight bits.
    return vqsubq_s8(vmaxq_s8(a, b), vminq_s8(a, b));
}
int16x8_t V<int16_t>::absDiff(int16x8_t a, int16x8_t b) {
    return vqsubq_s16(vmaxq_s16(a, b), vminq_s16(a, b));
}
int32x4_t V<int32_t>::absDiff(int32x4_t a, int32x4_t b) {
    return vqsubq_s32(vmaxq_s32(a, b), vminq_s32(a, b));
}

// Four float lanes of a type's elements and back (toward zero, saturating, then narrowed).
inline float32x4_t toF(int32x4_t v) {
    return vcvtq_f32_s32(v);
}

template <typename T>
void weightedRow(const T* a, const T* b, T* d, int n, float alpha, float beta) {
    const float32x4_t va = vdupq_n_f32(alpha), vb = vdupq_n_f32(beta);
    // vfmaq_f32 adds the product of its last two arguments to the first, so beta * y is rounded
    // once and alpha * x is added with a single further rounding, in the same order as
    // weightedOne.
    auto mix = [&](int32x4_t x, int32x4_t y) {
        return vcvtq_s32_f32(vfmaq_f32(vmulq_f32(vb, toF(y)), va, toF(x)));
    };
    int x = 0;
    // Narrow types are taken eight at a time and widened into two groups of four 32-bit lanes, the
    // width the float arithmetic works in.
    if constexpr (sizeof(T) <= 2) {
        for (; x + 8 <= n; x += 8) {
            int32x4_t a0, a1, b0, b1;
            if constexpr (std::is_same_v<T, uint8_t>) {
                const uint16x8_t wa = vmovl_u8(vld1_u8(a + x)), wb = vmovl_u8(vld1_u8(b + x));
                // The zero-extended values are at most 65535 in the unsigned types, so reading
                // them as signed 32-bit lanes changes nothing.
                a0 = vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(wa)));
                a1 = vreinterpretq_s32_u32(vmovl_u16(vget_high_u16(wa)));
                b0 = vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(wb)));
                b1 = vreinterpretq_s32_u32(vmovl_u16(vget_high_u16(wb)));
            } else if constexpr (std::is_same_v<T, int8_t>) {
                const int16x8_t wa = vmovl_s8(vld1_s8(a + x)), wb = vmovl_s8(vld1_s8(b + x));
                a0 = vmovl_s16(vget_low_s16(wa));
                a1 = vmovl_s16(vget_high_s16(wa));
                b0 = vmovl_s16(vget_low_s16(wb));
                b1 = vmovl_s16(vget_high_s16(wb));
            } else if constexpr (std::is_same_v<T, uint16_t>) {
                const uint16x8_t wa = vld1q_u16(a + x), wb = vld1q_u16(b + x);
                a0 = vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(wa)));
                a1 = vreinterpretq_s32_u32(vmovl_u16(vget_high_u16(wa)));
                b0 = vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(wb)));
                b1 = vreinterpretq_s32_u32(vmovl_u16(vget_high_u16(wb)));
            } else {
                const int16x8_t wa = vld1q_s16(a + x), wb = vld1q_s16(b + x);
                a0 = vmovl_s16(vget_low_s16(wa));
                a1 = vmovl_s16(vget_high_s16(wa));
                b0 = vmovl_s16(vget_low_s16(wb));
                b1 = vmovl_s16(vget_high_s16(wb));
            }
            const int32x4_t r0 = mix(a0, b0), r1 = mix(a1, b1);
            if constexpr (std::is_same_v<T, uint8_t>) {
                // Narrowing in two saturating steps gives the same as one clamp: -5 becomes 0 and
                // stays 0, 300 passes the first step and becomes 255, 70000 becomes 65535 and then
                // 255.
                vst1_u8(d + x, vqmovn_u16(vcombine_u16(vqmovun_s32(r0), vqmovun_s32(r1))));
            } else if constexpr (std::is_same_v<T, int8_t>) {
                // The signed path keeps the sign through both steps: -40000 becomes -32768 and
                // then -128.
                vst1_s8(d + x, vqmovn_s16(vcombine_s16(vqmovn_s32(r0), vqmovn_s32(r1))));
            } else if constexpr (std::is_same_v<T, uint16_t>) {
                vst1q_u16(d + x, vcombine_u16(vqmovun_s32(r0), vqmovun_s32(r1)));
            } else {
                vst1q_s16(d + x, vcombine_s16(vqmovn_s32(r0), vqmovn_s32(r1)));
            }
        }
    } else {
        // No narrowing here, because the float conversion already saturates to 32 bits. Eight
        // elements go per turn in two registers, so up to seven are left for the tail.
        for (; x + 8 <= n; x += 8) {
            vst1q_s32(d + x, mix(vld1q_s32(a + x), vld1q_s32(b + x)));
            vst1q_s32(d + x + 4, mix(vld1q_s32(a + x + 4), vld1q_s32(b + x + 4)));
        }
    }
    // Finishes the row without reading or writing past its end: with n = 21, two blocks cover 16
    // elements and this loop the last 5.
    for (; x < n; ++x) d[x] = weightedOne(a[x], b[x], alpha, beta);
}

template <typename T>
void operationRow(const T* a, const T* b, T* d, int n, uint32_t mode, float alpha, float beta) {
    using L = V<T>;
    // The weighted mode leaves early because it needs float lanes and its own block size; the
    // integer modes below share one loop.
    if (mode == kWeighted) {
        weightedRow(a, b, d, n, alpha, beta);
        return;
    }
    int x = 0;
    // Runs only while a full register fits: 20 bytes of uint8_t make one block of 16, and
    // scalarOne does the other 4. Rows narrower than a register are handled wholly by scalarOne.
    for (; x + L::lanes <= n; x += L::lanes) {
        const auto va = L::load(a + x), vb = L::load(b + x);
        switch (mode) {
            case kAdd:
                L::store(d + x, L::add(va, vb));
                break;
            case kSub:
                L::store(d + x, L::sub(va, vb));
                break;
            case kAbsDiff:
                L::store(d + x, L::absdiff(va, vb));
                break;
            case kAnd:
                L::store(d + x, L::band(va, vb));
                break;
            default:
                L::store(d + x, L::bor(va, vb));
                break;
        }
    }
    for (; x < n; ++x) d[x] = scalarOne(a[x], b[x], mode, alpha, beta);
}

// The steps are in bytes, so the row address is computed on the byte pointer and cast afterwards;
// cols counts elements of T.
template <typename T>
void operationPlane(const uint8_t* a, ptrdiff_t as, const uint8_t* b, ptrdiff_t bs, uint8_t* d,
                    ptrdiff_t dstep, int cols, int rows, uint32_t mode, float alpha, float beta) {
    for (int y = 0; y < rows; ++y)
        operationRow(reinterpret_cast<const T*>(a + y * as), reinterpret_cast<const T*>(b + y * bs),
                     reinterpret_cast<T*>(d + y * dstep), cols, mode, alpha, beta);
}

// Must name every mode the switches handle. A new mode added here alone would silently run as an
// or.
bool modeServed(uint32_t mode) {
    return mode == kAdd || mode == kWeighted || mode == kSub || mode == kAbsDiff || mode == kAnd ||
           mode == kOr;
}

}  // namespace

// Works through the pairs in order and stops at the first one it refuses; the pairs before it keep
// their results. With num 0 it returns 0, unless the mode is the absolute value.
int Arithmetic_arm(IAlgUtils*, zvop_matrix_t* src1, zvop_matrix_t* src2, uint32_t num,
                   zvop_matrix_t* dst, const zvivs_alg_utils_arithmetic_param_tag* ctrl) {
    const uint32_t mode = ctrl->mode;
    // Tested before the loop, so this mode is refused before a matrix is touched.
    if (mode == ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ABS) return ZVOP_EFAIL;
    for (uint32_t i = 0; i < num; ++i) {
        const int type = ZVOP_Matrix_Type(src1[i]);
        int cols = ZVOP_Matrix_Cols(src1[i]);
        const int rows = ZVOP_Matrix_Rows(src1[i]);
        const auto* a = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(src1[i], 0, 0));
        // A missing second array gives a null pointer here, which the test below turns into a
        // refusal.
        const auto* b =
            src2 ? static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(src2[i], 0, 0)) : nullptr;
        auto* d = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(dst[i], 0, 0));
        // Steps in bytes: the row routines advance by them.
        const ptrdiff_t as = ZVOP_Matrix_Step(src1[i]);
        const ptrdiff_t bs = src2 ? ZVOP_Matrix_Step(src2[i]) : 0;
        const ptrdiff_t ds = ZVOP_Matrix_Step(dst[i]);
        // Two interleaved 8-bit channels are handled as a row twice as long, since each channel is
        // computed alone: 960 pairs become 1920 elements.
        if (type == static_cast<int>(ZVOP_MATRIX_MAKETYPE(ZVOP_MATRIX_8U, 2))) cols *= 2;
        // The sources are synchronised for reading and the destination for writing before the row
        // loops touch the memory through raw pointers.
        ZVOP_Matrix_Read(src1[i]);
        if (src2) ZVOP_Matrix_Read(src2[i]);
        ZVOP_Matrix_Write(dst[i]);
        if (!modeServed(mode) || !b || !a || !d) return ZVOP_EFAIL;
        // The type and size come from src1 alone. src2 and dst must agree with it, as the loops
        // read and write them with the same element type, columns and rows.
        switch (type) {
            case ZVOP_MATRIX_8U:
            case static_cast<int>(ZVOP_MATRIX_MAKETYPE(ZVOP_MATRIX_8U, 2)):
                operationPlane<uint8_t>(a, as, b, bs, d, ds, cols, rows, mode, ctrl->alpha,
                                        ctrl->beta);
                break;
            case ZVOP_MATRIX_8S:
                operationPlane<int8_t>(a, as, b, bs, d, ds, cols, rows, mode, ctrl->alpha,
                                       ctrl->beta);
                break;
            case ZVOP_MATRIX_16U:
                operationPlane<uint16_t>(a, as, b, bs, d, ds, cols, rows, mode, ctrl->alpha,
                                         ctrl->beta);
                break;
            case ZVOP_MATRIX_16S:
                operationPlane<int16_t>(a, as, b, bs, d, ds, cols, rows, mode, ctrl->alpha,
                                        ctrl->beta);
                break;
            case ZVOP_MATRIX_32S:
                operationPlane<int32_t>(a, as, b, bs, d, ds, cols, rows, mode, ctrl->alpha,
                                        ctrl->beta);
                break;
            // Types without a lane set, such as the float ones, are refused here.
            default:
                return ZVOP_EFAIL;
        }
    }
    return 0;
}
