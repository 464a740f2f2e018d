// NEON bilinear rows for 1, 2 and 3 interleaved channels with weights in sixteenths: eight
// destination pixels per step in unsigned 16-bit lanes.
#include "plugins/common/imgproc/Neon.h"
#include "plugins/common/imgproc/src/arm/NeonKernels.h"

namespace {

// Scalar form of the blend: wx mixes left and right, then wy mixes the two rows. Both products
// stay unrounded until the end, where the weights total 16 * 16 = 256, so adding 128 and shifting
// by 8 rounds once. With L = Ld = 10, R = Rd = 20, wx = 4, wy = 8: T = B = 200, and (1600 + 1600 +
// 128) >> 8 = 13.
inline uint8_t blendOne(uint8_t L, uint8_t R, uint8_t Ld, uint8_t Rd, int wx, int wy) {
    const int T = wx * R + (16 - wx) * L;
    const int B = wx * Rd + (16 - wx) * Ld;
    return static_cast<uint8_t>((wy * B + (16 - wy) * T + 128) >> 8);
}

// The xofs entries are byte offsets, already scaled by C, as the right neighbour is read C bytes
// further on. The source row after yrows[r] is read even when its weight is 0, so it must be
// readable.
template <int C>
void resizeRows(const uint8_t* src, size_t srcStride, uint8_t* dst, const kv_bilinear_tables_t* t,
                size_t dstWidth, size_t dstHeight, size_t dstStride, size_t srcWidth) {
    // srcWidth only sizes this prefetch: 0 below 64, at most 8.
    const size_t warm = srcWidth / 64 < 8 ? srcWidth / 64 : 8;
    for (size_t r = 0; r < dstHeight; ++r) {
        const uint8_t* up = src + srcStride * static_cast<size_t>(t->yrows[r]);
        const uint8_t* lo = up + srcStride;
        const int wy = t->yweight[r];
        // Touch the first cache lines of both source rows; no result depends on it.
        for (size_t k = 0; k < warm; ++k) {
            __builtin_prefetch(up + t->xofs[0] + 64 * k);
            __builtin_prefetch(lo + t->xofs[0] + 64 * k);
        }
        uint8_t* out = dst + r * dstStride;
        const uint16x8_t wyv = vdupq_n_u16(static_cast<uint16_t>(wy));
        const uint16x8_t wyc = vdupq_n_u16(static_cast<uint16_t>(16 - wy));
        size_t c = 0;
        for (; c + 8 <= dstWidth; c += 8) {
            const int16x8_t wxs = vld1q_s16(t->xweight + c);
            const uint16x8_t wx = vreinterpretq_u16_s16(wxs);
            const uint16x8_t wxc = vsubq_u16(vdupq_n_u16(16), wx);
            uint8_t L[C][8], R[C][8], Ld[C][8], Rd[C][8];
            // The offsets are irregular, so pixels are gathered one by one and split by channel,
            // which lets each channel be blended as one vector.
            for (int lane = 0; lane < 8; ++lane) {
                const int32_t o = t->xofs[c + lane];
                for (int k = 0; k < C; ++k) {
                    L[k][lane] = up[o + k];
                    R[k][lane] = up[o + C + k];
                    Ld[k][lane] = lo[o + k];
                    Rd[k][lane] = lo[o + C + k];
                }
            }
            uint8x8_t res[C];
            for (int k = 0; k < C; ++k) {
                const uint16x8_t T = vaddq_u16(vmulq_u16(wx, vmovl_u8(vld1_u8(R[k]))),
                                               vmulq_u16(wxc, vmovl_u8(vld1_u8(L[k]))));
                const uint16x8_t B = vaddq_u16(vmulq_u16(wx, vmovl_u8(vld1_u8(Rd[k]))),
                                               vmulq_u16(wxc, vmovl_u8(vld1_u8(Ld[k]))));
                // No lane overflows with weights from 0 to 16: T and B reach at most 16 * 255 =
                // 4080, and the sum at most 16 * 4080 + 128 = 65408, below 65536.
                const uint16x8_t s =
                    vaddq_u16(vaddq_u16(vmulq_u16(wyv, B), vmulq_u16(wyc, T)), vdupq_n_u16(128));
                res[k] = vshrn_n_u16(s, 8);
            }
            if constexpr (C == 1) {
                vst1_u8(out + c, res[0]);
            } else if constexpr (C == 2) {
                uint8x8x2_t v;
                v.val[0] = res[0];
                v.val[1] = res[1];
                // The interleaving store writes 16 bytes; c counts pixels, hence the factor 2.
                vst2_u8(out + 2 * c, v);
            } else {
                uint8x8x3_t v;
                v.val[0] = res[0];
                v.val[1] = res[1];
                v.val[2] = res[2];
                vst3_u8(out + 3 * c, v);
            }
        }
        // The remaining dstWidth % 8 pixels use the same formula and rounding, so the seam does
        // not show: a width of 19 gives 16 vector pixels and 3 here.
        for (; c < dstWidth; ++c) {
            const int32_t o = t->xofs[c];
            const int wx = t->xweight[c];
            for (int k = 0; k < C; ++k)
                out[C * c + k] =
                    blendOne(up[o + k], up[o + C + k], lo[o + k], lo[o + C + k], wx, wy);
        }
    }
}

}  // namespace

extern "C" {

void _asm_resize_bilinear_c1_armv8(const uint8_t* src, size_t srcStride, uint8_t* dst,
                                   const kv_bilinear_tables_t* t, size_t dstWidth, size_t dstHeight,
                                   size_t dstStride, size_t srcWidth) {
    resizeRows<1>(src, srcStride, dst, t, dstWidth, dstHeight, dstStride, srcWidth);
}

void _asm_resize_bilinear_c2_armv8(const uint8_t* src, size_t srcStride, uint8_t* dst,
                                   const kv_bilinear_tables_t* t, size_t dstWidth, size_t dstHeight,
                                   size_t dstStride, size_t srcWidth) {
    resizeRows<2>(src, srcStride, dst, t, dstWidth, dstHeight, dstStride, srcWidth);
}

void _asm_resize_bilinear_c3_armv8(const uint8_t* src, size_t srcStride, uint8_t* dst,
                                   const kv_bilinear_tables_t* t, size_t dstWidth, size_t dstHeight,
                                   size_t dstStride, size_t srcWidth) {
    resizeRows<3>(src, srcStride, dst, t, dstWidth, dstHeight, dstStride, srcWidth);
}

}  // extern "C"
