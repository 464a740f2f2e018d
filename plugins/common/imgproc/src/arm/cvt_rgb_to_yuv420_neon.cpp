// NEON packed RGB to semi-planar 4:2:0 in 16-bit lanes with seven fraction bits, and the channel
// re-ordering kernels. Chroma is sampled from the lower right pixel of each 2 x 2 block.
#include "plugins/common/imgproc/Neon.h"
#include "plugins/common/imgproc/src/arm/NeonKernels.h"

namespace {

// ---- RGB to YUV, scalar form of the lanes.

template <bool Full>
inline uint8_t lumaOf(int r, int g, int b) {
    // Weights are in units of 1/128. The full range ones add up to 128, so white gives 255 * 128
    // >> 7 = 255. The limited form starts from 2048 = 16 << 7 as its black level, and g >> 1 and b
    // >> 1 add half a unit of weight each: white is 27795 + 254 + 2048 = 30097, and 30097 >> 7 =
    // 235. The shift truncates.
    const int v = Full ? (38 * r + 75 * g + 15 * b) >> 7
                       : (33 * r + 64 * g + 12 * b + (g >> 1) + (b >> 1) + 2048) >> 7;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// One U and V pair from a single pixel, the scalar twin of chromaLanes. The two outputs come back
// separately, and the caller decides which goes first in the chroma row.
template <bool Full>
inline void chromaOf(int r, int g, int b, uint8_t* u, uint8_t* v) {
    // The three weights of each line add up to zero, so a grey pixel leaves just 16384 = 128 << 7
    // and gives 128. Full range blue is 64 * 255 + 16384 = 32704, which shifts to 255, and full
    // range yellow is 64, which shifts to 0. The limited weights span 16 to 239.
    const int U =
        Full ? (64 * b - 22 * r - 42 * g + 16384) >> 7 : (56 * b - 19 * r - 37 * g + 16384) >> 7;
    const int V =
        Full ? (64 * r - 54 * g - 10 * b + 16384) >> 7 : (56 * r - 47 * g - 9 * b + 16384) >> 7;
    *u = static_cast<uint8_t>(U < 0 ? 0 : (U > 255 ? 255 : U));
    *v = static_cast<uint8_t>(V < 0 ? 0 : (V > 255 ? 255 : V));
}

// Luma of eight pixels. The largest sums are 255 * 128 = 32640 for full range and 30097 for
// limited, so the unsigned 16-bit lanes cannot wrap.
template <bool Full>
inline uint8x8_t lumaLanes(uint8x8_t r, uint8x8_t g, uint8x8_t b) {
    uint16x8_t s;
    if (Full) {
        s = vmull_u8(r, vdup_n_u8(38));
        s = vmlal_u8(s, g, vdup_n_u8(75));
        s = vmlal_u8(s, b, vdup_n_u8(15));
    } else {
        s = vmull_u8(r, vdup_n_u8(33));
        s = vmlal_u8(s, g, vdup_n_u8(64));
        s = vmlal_u8(s, b, vdup_n_u8(12));
        // The half weights are taken on the 8-bit lanes before widening, which drops the low bit
        // of g and of b one by one, as lumaOf does. Halving their sum instead would differ when
        // both are odd.
        s = vaddq_u16(s, vmovl_u8(vshr_n_u8(g, 1)));
        s = vaddq_u16(s, vmovl_u8(vshr_n_u8(b, 1)));
        s = vaddq_u16(s, vdupq_n_u16(2048));
    }
    // This shift truncates and then saturates to 8 bits, the counterpart of the shift and clamp in
    // lumaOf. A rounding narrow would break the match with the scalar columns.
    return vqshrn_n_u16(s, 7);
}

// U and V of eight pixels; every sum stays within 0..32767.
template <bool Full>
inline void chromaLanes(uint8x8_t r, uint8x8_t g, uint8x8_t b, uint8x8_t* u, uint8x8_t* v) {
    // The base goes in first so that the unsigned lanes stay above zero while the negative weights
    // are taken off. The lowest full range result is 16384 - 64 * 255 = 64.
    const uint16x8_t base = vdupq_n_u16(16384);
    uint16x8_t su, sv;
    if (Full) {
        su = vmlal_u8(base, b, vdup_n_u8(64));
        su = vmlsl_u8(su, r, vdup_n_u8(22));
        su = vmlsl_u8(su, g, vdup_n_u8(42));
        sv = vmlal_u8(base, r, vdup_n_u8(64));
        sv = vmlsl_u8(sv, g, vdup_n_u8(54));
        sv = vmlsl_u8(sv, b, vdup_n_u8(10));
    } else {
        su = vmlal_u8(base, b, vdup_n_u8(56));
        su = vmlsl_u8(su, r, vdup_n_u8(19));
        su = vmlsl_u8(su, g, vdup_n_u8(37));
        sv = vmlal_u8(base, r, vdup_n_u8(56));
        sv = vmlsl_u8(sv, g, vdup_n_u8(47));
        sv = vmlsl_u8(sv, b, vdup_n_u8(9));
    }
    *u = vqshrn_n_u16(su, 7);
    *v = vqshrn_n_u16(sv, 7);
}

// Reads one packed pixel. Bgr swaps the byte offsets 0 and 2, so the arithmetic after it sees r, g
// and b in the same roles for both layouts.
template <bool Bgr>
inline void pixelAt(const uint8_t* row, int x, int* r, int* g, int* b) {
    *r = row[3 * x + (Bgr ? 2 : 0)];
    *g = row[3 * x + 1];
    *b = row[3 * x + (Bgr ? 0 : 2)];
}

// One or two rows of luma and one chroma row, the chroma from `crow` (the lower row of the pair,
// or the lone last row).
template <bool Bgr, bool Nv21, bool Full>
void convertRowPair(const uint8_t* r0, const uint8_t* r1, const uint8_t* crow, int rows, int width,
                    uint8_t* y0, uint8_t* y1, uint8_t* uv) {
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        // With rows == 1 this runs for k == 0 alone, so y1 is not written for a lone last row.
        for (int k = 0; k < rows; ++k) {
            // Loads 24 bytes and splits them into three lanes of eight. The loop bound x + 8 <=
            // width keeps the load inside the row.
            const uint8x8x3_t px = vld3_u8((k == 0 ? r0 : r1) + 3 * x);
            const uint8x8_t r = px.val[Bgr ? 2 : 0], g = px.val[1], b = px.val[Bgr ? 0 : 2];
            vst1_u8((k == 0 ? y0 : y1) + x, lumaLanes<Full>(r, g, b));
        }
        // The chroma row is loaded again here because the block above is scoped to the luma rows,
        // and crow may be either of them.
        const uint8x8x3_t px = vld3_u8(crow + 3 * x);
        // The odd columns of the block row.
        const uint8x8_t r = vuzp_u8(px.val[Bgr ? 2 : 0], px.val[Bgr ? 2 : 0]).val[1];
        // Unzipping a vector with itself puts lanes 1, 3, 5, 7 in the low half and repeats them in
        // the high half. Four of the eight results of chromaLanes are therefore copies.
        const uint8x8_t g = vuzp_u8(px.val[1], px.val[1]).val[1];
        const uint8x8_t b = vuzp_u8(px.val[Bgr ? 0 : 2], px.val[Bgr ? 0 : 2]).val[1];
        uint8x8_t u, v;
        chromaLanes<Full>(r, g, b, &u, &v);
        // Zipping takes the four useful low lanes of both vectors into U V U V order, eight bytes
        // in all. Eight pixels own four pairs, so the byte offset of the first pair equals x.
        vst1_u8(uv + x, vzip_u8(Nv21 ? v : u, Nv21 ? u : v).val[0]);
    }
    // The vector loop leaves x at a multiple of 8. The chroma loop below steps by two from the
    // same x, so its blocks still start on even columns.
    for (int k = 0; k < rows; ++k)
        for (int xx = x; xx < width; ++xx) {
            int r, g, b;
            pixelAt<Bgr>(k == 0 ? r0 : r1, xx, &r, &g, &b);
            (k == 0 ? y0 : y1)[xx] = lumaOf<Full>(r, g, b);
        }
    for (int xx = x; xx < width; xx += 2) {
        // With width 11 the vector loop ends at x = 8; column 8 samples pixel 9, and column 10
        // samples itself.
        const int sx = xx + 1 < width ? xx + 1 : xx;  // a lone last column gives its own chroma
        int r, g, b;
        pixelAt<Bgr>(crow, sx, &r, &g, &b);
        uint8_t u, v;
        chromaOf<Full>(r, g, b, &u, &v);
        uv[xx] = Nv21 ? v : u;
        // For an odd width this writes one byte past the luma width: width 11 fills uv[0] to
        // uv[11]. A chroma row must therefore hold width rounded up to an even number of bytes.
        uv[xx + 1] = Nv21 ? u : v;
    }
}

// Walks the picture two rows at a time and fills one chroma row per step. Strides are in bytes. An
// odd height still gets its chroma row: height 5 runs j = 0, 1, 2, so dstUV needs three rows. A
// height of zero does nothing and returns 0.
template <bool Bgr, bool Nv21, bool Full>
int rgbToYuvSp(const uint8_t* src, int32_t srcStride, int32_t width, int32_t height, uint8_t* dstY,
               uint8_t* dstUV, int32_t yStride, int32_t uvStride) {
    for (int j = 0; 2 * j < height; ++j) {
        // The row number is widened before the multiplication, so on a 64-bit build the offset of
        // a row deep in a large picture does not overflow int.
        const uint8_t* r0 = src + static_cast<intptr_t>(2 * j) * srcStride;
        const bool pair = 2 * j + 1 < height;
        // For a lone last row r1 falls back to r0. It is also passed as the chroma row, so nothing
        // below the picture is read.
        const uint8_t* r1 = pair ? r0 + srcStride : r0;
        uint8_t* y0 = dstY + static_cast<intptr_t>(2 * j) * yStride;
        convertRowPair<Bgr, Nv21, Full>(r0, r1, r1, pair ? 2 : 1, width, y0, y0 + yStride,
                                        dstUV + static_cast<intptr_t>(j) * uvStride);
    }
    return 0;
}

// ---- Channel order: 16 pixels, then 8, then one at a time.

enum class Order { ArgbToRgb, ArgbToBgr, RgbToBgr };

// Rewrites packed pixels as three bytes each. The order is fixed at compile time, so the inner
// loops carry no branch on it. For the four byte sources, byte 0 is dropped.
template <Order O>
int reorder(const uint8_t* src, int32_t srcStride, int32_t width, int32_t height, uint8_t* dst,
            int32_t dstStride) {
    constexpr int inBytes = O == Order::RgbToBgr ? 3 : 4;
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t* d = dst + static_cast<intptr_t>(y) * dstStride;
        int x = 0;
        for (; x + 16 <= width; x += 16) {
            uint8x16x3_t out;
            if constexpr (O == Order::RgbToBgr) {
                const uint8x16x3_t in = vld3q_u8(s + 3 * x);
                out.val[0] = in.val[2];
                out.val[1] = in.val[1];
                out.val[2] = in.val[0];
            } else {
                const uint8x16x4_t in = vld4q_u8(s + 4 * x);
                // Lane 0 is left out. ArgbToRgb takes lanes 1, 2, 3 and ArgbToBgr takes 3, 2, 1.
                out.val[0] = in.val[O == Order::ArgbToRgb ? 1 : 3];
                out.val[1] = in.val[2];
                out.val[2] = in.val[O == Order::ArgbToRgb ? 3 : 1];
            }
            vst3q_u8(d + 3 * x, out);
        }
        // Fewer than 16 pixels remain here, so one step of eight is enough. Width 29 goes as 16,
        // then 8, then 5 single pixels.
        if (width - x >= 8) {
            uint8x8x3_t out;
            if constexpr (O == Order::RgbToBgr) {
                const uint8x8x3_t in = vld3_u8(s + 3 * x);
                out.val[0] = in.val[2];
                out.val[1] = in.val[1];
                out.val[2] = in.val[0];
            } else {
                const uint8x8x4_t in = vld4_u8(s + 4 * x);
                out.val[0] = in.val[O == Order::ArgbToRgb ? 1 : 3];
                out.val[1] = in.val[2];
                out.val[2] = in.val[O == Order::ArgbToRgb ? 3 : 1];
            }
            vst3_u8(d + 3 * x, out);
            x += 8;
        }
        for (; x < width; ++x) {
            const uint8_t* p = s + inBytes * x;
            uint8_t* q = d + 3 * x;
            if constexpr (O == Order::RgbToBgr) {
                // All three bytes are read before the first one is written, so the swap also holds
                // when p and q are the same pixel.
                const uint8_t a = p[0], b = p[1], c = p[2];
                q[0] = c;
                q[1] = b;
                q[2] = a;
            } else {
                q[0] = p[O == Order::ArgbToRgb ? 1 : 3];
                q[1] = p[2];
                q[2] = p[O == Order::ArgbToRgb ? 3 : 1];
            }
        }
    }
    return 0;
}

}  // namespace

extern "C" {

// The template flags are, in order, Bgr, Nv21 and Full. This entry and the seven after it differ
// in nothing but those flags.
int _asm_cvt_cs_rgb_to_nv12_arm(const uint8_t* src, int32_t sS, int32_t w, int32_t h, uint8_t* y,
                                uint8_t* uv, int32_t yS, int32_t uvS) {
    return rgbToYuvSp<false, false, false>(src, sS, w, h, y, uv, yS, uvS);
}
int _asm_cvt_cs_bgr_to_nv12_arm(const uint8_t* src, int32_t sS, int32_t w, int32_t h, uint8_t* y,
                                uint8_t* uv, int32_t yS, int32_t uvS) {
    return rgbToYuvSp<true, false, false>(src, sS, w, h, y, uv, yS, uvS);
}
int _asm_cvt_cs_rgb_to_nv21_arm(const uint8_t* src, int32_t sS, int32_t w, int32_t h, uint8_t* y,
                                uint8_t* uv, int32_t yS, int32_t uvS) {
    return rgbToYuvSp<false, true, false>(src, sS, w, h, y, uv, yS, uvS);
}
int _asm_cvt_cs_bgr_to_nv21_arm(const uint8_t* src, int32_t sS, int32_t w, int32_t h, uint8_t* y,
                                uint8_t* uv, int32_t yS, int32_t uvS) {
    return rgbToYuvSp<true, true, false>(src, sS, w, h, y, uv, yS, uvS);
}
// The jpeg entries set Full, which selects the weights without the black level of 16.
int _asm_cvt_cs_rgb_to_nv21_jpeg_arm(const uint8_t* src, int32_t sS, int32_t w, int32_t h,
                                     uint8_t* y, uint8_t* uv, int32_t yS, int32_t uvS) {
    return rgbToYuvSp<false, true, true>(src, sS, w, h, y, uv, yS, uvS);
}
int _asm_cvt_cs_bgr_to_nv21_jpeg_arm(const uint8_t* src, int32_t sS, int32_t w, int32_t h,
                                     uint8_t* y, uint8_t* uv, int32_t yS, int32_t uvS) {
    return rgbToYuvSp<true, true, true>(src, sS, w, h, y, uv, yS, uvS);
}

int _asm_cvt_cs_argb_to_rgb_arm(const uint8_t* src, int32_t sS, int32_t w, int32_t h, uint8_t* dst,
                                int32_t dS) {
    return reorder<Order::ArgbToRgb>(src, sS, w, h, dst, dS);
}
int _asm_cvt_cs_argb_to_bgr_arm(const uint8_t* src, int32_t sS, int32_t w, int32_t h, uint8_t* dst,
                                int32_t dS) {
    return reorder<Order::ArgbToBgr>(src, sS, w, h, dst, dS);
}
int _asm_cvt_cs_rgb_to_bgr_arm(const uint8_t* src, int32_t sS, int32_t w, int32_t h, uint8_t* dst,
                               int32_t dS) {
    return reorder<Order::RgbToBgr>(src, sS, w, h, dst, dS);
}

// Splits three byte pixels into three planes that share the stride dS. It copies byte k of a pixel
// to plane k and knows nothing of colour, so a caller gets the opposite plane order by swapping p0
// and p2.
int _asm_cvt_cs_rgb_to_rgbp_arm(const uint8_t* src, int32_t sS, int32_t w, int32_t h, uint8_t* p0,
                                uint8_t* p1, uint8_t* p2, int32_t dS) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + static_cast<intptr_t>(y) * sS;
        // One offset serves all three planes, since their rows advance together.
        const intptr_t o = static_cast<intptr_t>(y) * dS;
        int x = 0;
        for (; x + 16 <= w; x += 16) {
            const uint8x16x3_t in = vld3q_u8(s + 3 * x);
            vst1q_u8(p0 + o + x, in.val[0]);
            vst1q_u8(p1 + o + x, in.val[1]);
            vst1q_u8(p2 + o + x, in.val[2]);
        }
        if (w - x >= 8) {
            const uint8x8x3_t in = vld3_u8(s + 3 * x);
            vst1_u8(p0 + o + x, in.val[0]);
            vst1_u8(p1 + o + x, in.val[1]);
            vst1_u8(p2 + o + x, in.val[2]);
            x += 8;
        }
        for (; x < w; ++x) {
            p0[o + x] = s[3 * x];
            p1[o + x] = s[3 * x + 1];
            p2[o + x] = s[3 * x + 2];
        }
    }
    return 0;
}

}  // extern "C"
