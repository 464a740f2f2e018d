// NEON element-wise arithmetic of 8-bit rows: 16-byte blocks (8 for the weighted sum), then the
// same rule byte by byte; nothing outside a row's width is read or written.
#include "plugins/common/imgproc/arithmetic_u8_neon.h"

#include "plugins/common/data/zvop_types.h"
#include "plugins/common/imgproc/src/arm/Neon.h"

namespace {

// Combines two 8-bit images row by row according to a mode number: saturating sum, weighted sum,
// clamped or absolute difference, AND, OR. The exported function checks the mode once and picks a
// vector helper for the blocks and scalar for the rest of the row. Both routes must agree on every
// byte, otherwise the right edge of a picture would differ from its middle, so a change to one
// mode belongs in both.
inline uint8_t weighted(uint8_t a, uint8_t b, float alpha, float beta) {
    const float t = static_cast<float>(a) * alpha + static_cast<float>(b) * beta;
    if (!(t >= 0.0f)) return 0;  // negative sums and NaN, as the vector conversion gives
    if (t >= 255.0f) return 255;
    return static_cast<uint8_t>(static_cast<int>(t));
}

inline uint8_t scalar(uint8_t a, uint8_t b, int mode, float alpha, float beta) {
    switch (mode) {
        case 0:
            return static_cast<uint8_t>(a + b > 255 ? 255 : a + b);
        case 1:
            return weighted(a, b, alpha, beta);
        case 2:
            return static_cast<uint8_t>(a > b ? a - b : 0);
        case 3:
            return static_cast<uint8_t>(a > b ? a - b : b - a);
        case 6:
            return a & b;
        // Only mode 7 gets here, as the entry function has refused unknown numbers.
        default:
            return a | b;
    }
}

// Has no case for mode 1, which goes through block8Weighted; here it would fall into the OR
// branch.
inline uint8x16_t block16(uint8x16_t a, uint8x16_t b, int mode) {
    switch (mode) {
        case 0:
            return vqaddq_u8(a, b);
        case 2:
            return vqsubq_u8(a, b);
        case 3:
            return vabdq_u8(a, b);
        case 6:
            return vandq_u8(a, b);
        default:
            return vorrq_u8(a, b);
    }
}

inline uint8x8_t block8Weighted(uint8x8_t a, uint8x8_t b, float alpha, float beta) {
    const uint16x8_t a16 = vmovl_u8(a), b16 = vmovl_u8(b);
    const float32x4_t al = vdupq_n_f32(alpha), be = vdupq_n_f32(beta);
    const float32x4_t aLo = vcvtq_f32_u32(vmovl_u16(vget_low_u16(a16)));
    const float32x4_t aHi = vcvtq_f32_u32(vmovl_u16(vget_high_u16(a16)));
    const float32x4_t bLo = vcvtq_f32_u32(vmovl_u16(vget_low_u16(b16)));
    const float32x4_t bHi = vcvtq_f32_u32(vmovl_u16(vget_high_u16(b16)));
    // b * beta + a * alpha, each product rounded on its own as in the byte rule.
    const float32x4_t lo = vaddq_f32(vmulq_f32(bLo, be), vmulq_f32(aLo, al));
    const float32x4_t hi = vaddq_f32(vmulq_f32(bHi, be), vmulq_f32(aHi, al));
    // The conversion cuts the fraction and the narrowing saturates, as weighted does: 99.9 gives
    // 99, -3 gives 0 and 300 ends at 255.
    const uint16x4_t nLo = vqmovun_s32(vcvtq_s32_f32(lo));
    const uint16x4_t nHi = vqmovun_s32(vcvtq_s32_f32(hi));
    return vqmovn_u16(vcombine_u16(nLo, nHi));
}

}  // namespace

// Both sources share src_step. Returns ZVOP_EFAIL for an unknown mode before touching dst; a
// height of 0 or less writes nothing and returns 0.
extern "C" int arithmetic_u8_neon(const uint8_t* src1, const uint8_t* src2, int32_t src_step,
                                  uint8_t* dst, int32_t dst_step, int32_t width, int32_t height,
                                  int32_t mode, float alpha, float beta) {
    if (mode != 0 && mode != 1 && mode != 2 && mode != 3 && mode != 6 && mode != 7)
        return ZVOP_EFAIL;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* a = src1 + static_cast<intptr_t>(y) * src_step;
        const uint8_t* b = src2 + static_cast<intptr_t>(y) * src_step;
        uint8_t* d = dst + static_cast<intptr_t>(y) * dst_step;
        int32_t x = 0;
        if (mode == 1) {
            for (; x + 8 <= width; x += 8)
                vst1_u8(d + x, block8Weighted(vld1_u8(a + x), vld1_u8(b + x), alpha, beta));
        } else if (width >= 16) {
            for (; x + 16 <= width; x += 16)
                vst1q_u8(d + x, block16(vld1q_u8(a + x), vld1q_u8(b + x), mode));
        }
        // Finishes what the blocks left: a width of 35 leaves 3 bytes, or the whole row when it is
        // narrower than a block.
        for (; x < width; ++x) d[x] = scalar(a[x], b[x], mode, alpha, beta);
    }
    return 0;
}
