// Linear mapping of 8-bit matrices on the NEON unit, dst = scale * src + bias brought into
// [0, 255] by saturation, truncation or zigzag reflection, with an optional mask outside which the
// source byte is kept. Integral scale and bias run in eight 16-bit lanes, 32 elements a step;
// other values in four float lanes, 16 a step, converted toward zero before the wrap. Row tails
// run the same step over zero-padded blocks. What it does not serve itself (other element types,
// zigzag bounds beyond the 16-bit lanes) goes to the portable kernel with the same arguments.
#include <climits>
#include <cmath>
#include <cstring>

#include "plugins/common/kernels/AlgCheckRegistry.h"
#include "plugins/common/units/AlgUtilsArmKernels.h"
#include "plugins/common/units/src/UnitCommon.h"

namespace {

// Truncates toward zero, saturates and maps NaN to 0, the same as the vector conversion in
// floatStep, so decisions based on it agree with what the lanes hold.
inline int32_t toInt32(float v) {
    if (v != v) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The zigzag fold of a 16-bit value (period 510), low byte.
inline uint8x16_t zigzagNarrow(int16x8_t lo, int16x8_t hi) {
    // The shift by 9 divides by 512, which can leave the quotient by 510 one too small; the
    // absolute difference then corrects it. 300 gives min(300, 210) = 210, 511 gives min(511, 1) =
    // 1, and 600 has k = 1 and gives min(90, 420) = 90. The absolute value of -32768 does not fit
    // a lane, so zigzagInLanes keeps it out.
    auto fold = [](int16x8_t v) {
        const int16x8_t a = vabsq_s16(v);
        const int16x8_t k = vshrq_n_s16(a, 9);
        const int16x8_t w = vmlsq_s16(a, k, vdupq_n_s16(510));
        return vminq_s16(w, vabdq_s16(vdupq_n_s16(510), w));
    };
    return vcombine_u8(vmovn_u16(vreinterpretq_u16_s16(fold(lo))),
                       vmovn_u16(vreinterpretq_u16_s16(fold(hi))));
}

// Wrap equals the wrap_mode value. For lanes of 300 and -5, mode 0 clamps to 255 and 0, mode 1
// keeps the low bytes 44 and 251, and mode 2 reflects to 210 and 5.
template <int Wrap>
inline uint8x16_t wrap16(int16x8_t lo, int16x8_t hi) {
    if (Wrap == 0) return vcombine_u8(vqmovun_s16(lo), vqmovun_s16(hi));
    if (Wrap == 1)
        return vcombine_u8(vmovn_u16(vreinterpretq_u16_s16(lo)),
                           vmovn_u16(vreinterpretq_u16_s16(hi)));
    return zigzagNarrow(lo, hi);
}

// A mask byte of 0 keeps the source byte and any other value takes the mapped one; a null mask
// maps everything.
inline uint8x16_t masked(const uint8_t* m, uint8x16_t s, uint8x16_t mapped) {
    if (!m) return mapped;
    return vbslq_u8(vceqq_u8(vld1q_u8(m), vdupq_n_u8(0)), s, mapped);
}

// 32 elements in 16-bit lanes: v = b + s * x modulo 2^16.
template <int Wrap>
void intStep(const uint8_t* src, const uint8_t* m, uint8_t* dst, int16x8_t s16, int16x8_t b16) {
    // Reads a full 32 bytes of source and of mask, if there is one, so mapRows passes shorter
    // tails through padded buffers. With scale 3 and bias -10, a byte of 100 becomes 290, which is
    // 255 saturated, 34 truncated and 220 reflected.
    for (int h = 0; h < 2; ++h) {
        const uint8x16_t x = vld1q_u8(src + 16 * h);
        const int16x8_t lo = vmlaq_s16(b16, vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(x))), s16);
        const int16x8_t hi = vmlaq_s16(b16, vreinterpretq_s16_u16(vmovl_u8(vget_high_u8(x))), s16);
        vst1q_u8(dst + 16 * h, masked(m ? m + 16 * h : nullptr, x, wrap16<Wrap>(lo, hi)));
    }
}

// 16 elements in float lanes: toward zero into 32 bits, then the wrap.
template <int Wrap>
void floatStep(const uint8_t* src, const uint8_t* m, uint8_t* dst, float32x4_t scale,
               float32x4_t bias) {
    const uint8x16_t x = vld1q_u8(src);
    // A shortcut for a fully masked block: the result equals that of masked, without the
    // conversions.
    if (m && vmaxvq_u8(vld1q_u8(m)) == 0) {
        vst1q_u8(dst, x);
        return;
    }
    const uint16x8_t w0 = vmovl_u8(vget_low_u8(x)), w1 = vmovl_u8(vget_high_u8(x));
    int32x4_t t[4];
    const uint16x4_t parts[4] = {vget_low_u16(w0), vget_high_u16(w0), vget_low_u16(w1),
                                 vget_high_u16(w1)};
    // The fused multiply-add rounds once, then the conversion drops the fraction: scale 0.5 and
    // bias 0 turn 255 into 127.5 and then 127.
    for (int k = 0; k < 4; ++k)
        t[k] = vcvtq_s32_f32(vfmaq_f32(bias, vcvtq_f32_u32(vmovl_u16(parts[k])), scale));
    uint8x16_t mapped;
    // Both narrowing steps must saturate here: dropping the high bits would turn 65540 into 4,
    // where 255 is wanted.
    if (Wrap == 0) {
        const uint16x8_t lo = vcombine_u16(vqmovun_s32(t[0]), vqmovun_s32(t[1]));
        const uint16x8_t hi = vcombine_u16(vqmovun_s32(t[2]), vqmovun_s32(t[3]));
        mapped = vcombine_u8(vqmovn_u16(lo), vqmovn_u16(hi));
    } else {
        // Dropping the upper 16 bits does not affect truncation, which uses only the low byte.
        // Zigzag needs the full value, hence the range check before the call is accepted.
        const int16x8_t lo = vcombine_s16(vmovn_s32(t[0]), vmovn_s32(t[1]));
        const int16x8_t hi = vcombine_s16(vmovn_s32(t[2]), vmovn_s32(t[3]));
        mapped = wrap16<Wrap>(lo, hi);
    }
    vst1q_u8(dst, masked(m, x, mapped));
}

template <int Wrap>
void mapRows(const uint8_t* src, ptrdiff_t sstep, uint8_t* dst, ptrdiff_t dstep,
             const uint8_t* mask, ptrdiff_t mstep, int cols, int rows, float scale, float bias) {
    const int32_t s = toInt32(scale), b = toInt32(bias);
    // Tests whether both values survive the round trip through int32_t. A bias of 10.5 becomes 10
    // and selects the float path, as does NaN, which never equals itself.
    const bool integral = static_cast<float>(s) == scale && static_cast<float>(b) == bias;
    const int block = integral ? 32 : 16;
    // The masks work because block is a power of two. With 50 columns the integer path has whole =
    // 32 and tail = 18, the float path 48 and 2.
    const int whole = cols & ~(block - 1), tail = cols & (block - 1);
    const int16x8_t s16 = vdupq_n_s16(static_cast<int16_t>(s)),
                    b16 = vdupq_n_s16(static_cast<int16_t>(b));
    const float32x4_t vs = vdupq_n_f32(scale), vb = vdupq_n_f32(bias);
    auto run = [&](const uint8_t* sp, const uint8_t* mp, uint8_t* dp) {
        if (integral)
            intStep<Wrap>(sp, mp, dp, s16, b16);
        else
            floatStep<Wrap>(sp, mp, dp, vs, vb);
    };
    for (int y = 0; y < rows; ++y) {
        const uint8_t* sr = src + y * sstep;
        const uint8_t* mr = mask ? mask + y * mstep : nullptr;
        uint8_t* dr = dst + y * dstep;
        for (int x = 0; x < whole; x += block) run(sr + x, mr ? mr + x : nullptr, dr + x);
        if (tail) {
            // The step always handles a full block, so the tail goes through local buffers: no
            // read or write passes the row end, and the results for the padding are discarded.
            alignas(16) uint8_t sb[32] = {}, mb[32] = {}, ob[32] = {};
            std::memcpy(sb, sr + whole, static_cast<size_t>(tail));
            if (mr) std::memcpy(mb, mr + whole, static_cast<size_t>(tail));
            run(sb, mr ? mb : nullptr, ob);
            std::memcpy(dr + whole, ob, static_cast<size_t>(tail));
        }
    }
}

using RowFn = void (*)(const uint8_t*, ptrdiff_t, uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t,
                       int, int, float, float);
// Indexed by wrap_mode, so LinearMapping_arm must reject values above 2 first.
const RowFn kRows[3] = {&mapRows<0>, &mapRows<1>, &mapRows<2>};

// The mapping is linear, so its extremes lie at source bytes 0 and 255, and testing these two
// covers the bytes between. The truncated values are tested because those are what the lanes hold.
bool zigzagInLanes(const zvivs_alg_utils_linear_mapping_param_tag* ctrl) {
    const int32_t t1 = toInt32(ctrl->bias);
    const int32_t t2 = toInt32(std::fma(ctrl->scale, 255.0f, ctrl->bias));
    return t1 >= -32767 && t1 <= 32767 && t2 >= -32767 && t2 <= 32767;
}

}  // namespace

// States as readable rules which calls this unit serves itself; LinearMapping_arm makes its own
// tests, so a change to the served range belongs in both places.
int linear_mapping_arm_constraints(std::string* text, int describe, zvop_matrix_t* src,
                                   uint32_t num, zvop_matrix_t*, uint32_t, zvop_matrix_t*,
                                   const zvivs_alg_utils_linear_mapping_param_tag* ctrl) {
    AlgRuleText r(text, (describe & 0xFF) != 0);
    r.each(num, [&](uint32_t i) {
        r.rule("ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8U",
               [&] { return ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8U; });
    });
    // The range rules apply to zigzag only, since the other modes have no such bound.
    r.when(
        "ctrl->wrap_mode == ZVIVS_ALG_UTILS_DATA_WRAP_MODE_ZIGZAG",
        [&] { return ctrl->wrap_mode == ZVIVS_ALG_UTILS_DATA_WRAP_MODE_ZIGZAG; },
        [&] {
            r.rule("ctrl->bias >= -SHRT_MAX && ctrl->bias <= SHRT_MAX",
                   [&] { return ctrl->bias >= -32767.0f && ctrl->bias <= 32767.0f; });
            r.rule(
                "(ctrl->scale*255+ctrl->bias) >= -SHRT_MAX && (ctrl->scale*255+ctrl->bias) <= "
                "SHRT_MAX",
                [&] {
                    const float t = std::fma(ctrl->scale, 255.0f, ctrl->bias);
                    return t >= -32767.0f && t <= 32767.0f;
                });
        });
    return r.result();
}

namespace {

// The constructor runs during static initialisation and receives the registry, the operation name
// and the rule function.
const AlgCheckRegistrar kRegistrar(&AlgUtils_ArmCheckRegistry, "LinearMapping",
                                   &linear_mapping_arm_constraints);

}  // namespace

int LinearMapping_arm(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* mask,
                      uint32_t mask_num, zvop_matrix_t* dst,
                      const zvivs_alg_utils_linear_mapping_param_tag* ctrl) {
    // Decided before any matrix is touched. A single source of another type hands over the whole
    // call, so the images are never split between two kernels.
    bool handOver = false;
    for (uint32_t i = 0; i < num && !handOver; ++i)
        handOver = ZVOP_Matrix_Type(src[i]) != ZVOP_MATRIX_8U;
    if (!handOver && ctrl->wrap_mode == ZVIVS_ALG_UTILS_DATA_WRAP_MODE_ZIGZAG)
        handOver = !zigzagInLanes(ctrl);
    // The test for modes above 2 also protects the kRows index below.
    if (handOver || ctrl->wrap_mode > 2)
        return kvunits::portableOps().LinearMapping(self, src, num, mask, mask_num, dst, ctrl);
    const uint8_t* m = nullptr;
    ptrdiff_t mstep = 0;
    // One mask is shared by all images, so it is fetched once outside the loop; with several,
    // image i uses mask i, and with none m stays null and every pixel is mapped.
    if (mask_num == 1) {
        ZVOP_Matrix_Read(mask[0]);
        m = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(mask[0], 0, 0));
        mstep = ZVOP_Matrix_Step(mask[0]);
    }
    for (uint32_t i = 0; i < num; ++i) {
        if (mask_num > 1) {
            ZVOP_Matrix_Read(mask[i]);
            m = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(mask[i], 0, 0));
            mstep = ZVOP_Matrix_Step(mask[i]);
        }
        ZVOP_Matrix_Read(src[i]);
        ZVOP_Matrix_Write(dst[i]);
        const auto* s = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(src[i], 0, 0));
        auto* d = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(dst[i], 0, 0));
        // An image without source or destination data is skipped, and the others are still
        // processed.
        if (!s || !d) continue;
        // The size comes from the source alone, so the destination and any mask must cover at
        // least as many rows and columns.
        kRows[ctrl->wrap_mode](s, ZVOP_Matrix_Step(src[i]), d, ZVOP_Matrix_Step(dst[i]), m, mstep,
                               ZVOP_Matrix_Cols(src[i]), ZVOP_Matrix_Rows(src[i]), ctrl->scale,
                               ctrl->bias);
    }
    return 0;
}
