// NEON 4:2:0 YUV to RGB: two rows and sixteen pixels per step in 16-bit lanes with six fraction
// bits; one chroma pair serves a 2 x 2 block.
#include "plugins/common/imgproc/Neon.h"
#include "plugins/common/imgproc/src/arm/NeonKernels.h"

namespace {

// Template parameters rather than run-time values: each combination becomes its own kernel, and
// the inner loops do not test the layout.
enum class In { NV12, NV21, I420 };
enum class Out { RGB, BGR, ARGB, Planar };
// Limited range with luma 74.5, full range, and the i420-to-planar form with luma 74.
enum class Range { Limited, Full, Planar74 };

// Read positions for one pair of rows. The chroma pointers belong to the single chroma row that
// both luma rows share; c1 is null for the semi-planar layouts.
struct Src {
    const uint8_t* y0;
    const uint8_t* y1;
    const uint8_t* c0;  // uv pairs, or U
    const uint8_t* c1;  // V (i420)
};

// Write positions for the same pair of rows. Packed outputs use entry 0 and leave the other two
// null, while Planar uses all three.
struct Dst {
    uint8_t* row0[3];
    uint8_t* row1[3];
};

// The primary template has no body, so there are no weights for Planar74. That form keeps its
// numbers inside chromaTerms and chromaLanes, and asking for Coeffs of it fails to compile.
template <Range R>
struct Coeffs;
template <>
struct Coeffs<Range::Limited> {
    // Weights in units of 1/64: 102 / 64 is about 1.59 and 129 / 64 about 2.02. gu and gv are kept
    // positive because their sum is subtracted from luma.
    static constexpr int r = 102, gu = 25, gv = 52, b = 129;
};
template <>
struct Coeffs<Range::Full> {
    static constexpr int r = 90, gu = 22, gv = 46, b = 113;
};

// ---- Scalar form, the exact arithmetic of the vector lanes.

inline uint8_t clampShift(int v) {
    // The shift comes before the clamp and rounds down, so a sum of -8 becomes -1 and then 0.
    // There is no rounding term, as in the vector narrowing of combine.
    v >>= 6;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Luma scaled by 64, before chroma is added. Limited range takes off the black level of 16 here,
// while Planar74 leaves that to the constants in chromaTerms.
template <Range R>
inline int lumaTerm(int Y) {
    if constexpr (R == Range::Full) return 64 * Y;
    if constexpr (R == Range::Planar74) return 74 * Y;
    const int yp = Y - 16;
    // The half step makes the weight 74.5 without leaving integers. Y = 235 gives yp = 219 and
    // 16206 + 109 = 16315, which shifts to 254. Y below 16 goes negative and is clamped later.
    return 74 * yp + (yp >> 1);
}

template <Range R>
inline void chromaTerms(int U, int V, int* rc, int* gc, int* bc) {
    // The constants fold the chroma centre and the black level into one number each, with 1192 =
    // 74.5 * 16: 14248 = 102 * 128 + 1192 and 17704 = 129 * 128 + 1192. For green it is 77 * 128 -
    // 1192 = 8664, with the sign turned because gc is subtracted from luma.
    if constexpr (R == Range::Planar74) {
        *rc = 102 * V - 14248;
        *gc = 25 * U + 52 * V - 8664;
        *bc = 129 * U - 17704;
    } else {
        const int u = U - 128, v = V - 128;
        *rc = Coeffs<R>::r * v;
        *gc = Coeffs<R>::gu * u + Coeffs<R>::gv * v;
        *bc = Coeffs<R>::b * u;
    }
}

// Writes one pixel in the chosen layout. The ARGB form puts 0 in its first byte, as store16 and
// store8 do.
template <Out O>
inline void storePixel(uint8_t* const row[3], int x, uint8_t r, uint8_t g, uint8_t b) {
    if constexpr (O == Out::RGB) {
        row[0][3 * x] = r;
        row[0][3 * x + 1] = g;
        row[0][3 * x + 2] = b;
    } else if constexpr (O == Out::BGR) {
        row[0][3 * x] = b;
        row[0][3 * x + 1] = g;
        row[0][3 * x + 2] = r;
    } else if constexpr (O == Out::ARGB) {
        row[0][4 * x] = 0;
        row[0][4 * x + 1] = r;
        row[0][4 * x + 2] = g;
        row[0][4 * x + 3] = b;
    } else {
        row[0][x] = r;
        row[1][x] = g;
        row[2][x] = b;
    }
}

// Fetches chroma pair number `pair`, counted in pairs and not in bytes. NV12 has U first and NV21
// has V first, so the two differ in which byte of the pair is read.
template <In I>
inline void chromaAt(const Src& s, int pair, int* U, int* V) {
    if constexpr (I == In::I420) {
        *U = s.c0[pair];
        *V = s.c1[pair];
    } else {
        *U = s.c0[2 * pair + (I == In::NV12 ? 0 : 1)];
        *V = s.c0[2 * pair + (I == In::NV12 ? 1 : 0)];
    }
}

// Handles columns from..to one at a time in both rows. Since x / 2 picks the pair, columns 6 and 7
// both use pair 3.
template <In I, Out O, Range R>
void scalarPixels(const Src& s, const Dst& d, int rows, int from, int to) {
    for (int x = from; x < to; ++x) {
        int U, V, rc, gc, bc;
        chromaAt<I>(s, x / 2, &U, &V);
        // The chroma terms are worked out once per column and reused for each row; luma is the
        // part that changes with k.
        chromaTerms<R>(U, V, &rc, &gc, &bc);
        for (int k = 0; k < rows; ++k) {
            const int ys = lumaTerm<R>((k == 0 ? s.y0 : s.y1)[x]);
            storePixel<O>(k == 0 ? d.row0 : d.row1, x, clampShift(ys + rc), clampShift(ys - gc),
                          clampShift(ys + bc));
        }
    }
}

// ---- Vector form.

template <Range R>
inline int16x8_t lumaLanes(uint8x8_t y) {
    if constexpr (R == Range::Full) {
        return vreinterpretq_s16_u16(vshll_n_u8(y, 6));
    } else if constexpr (R == Range::Planar74) {
        return vreinterpretq_s16_u16(vmull_u8(y, vdup_n_u8(74)));
    } else {
        // Y - 16 may be negative, so the lanes turn signed before the subtraction, and the halving
        // below is an arithmetic shift like the one in lumaTerm.
        const int16x8_t yp = vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(y)), vdupq_n_s16(16));
        return vaddq_s16(vmulq_n_s16(yp, 74), vshrq_n_s16(yp, 1));
    }
}

// What chroma adds to red and blue and takes from green, for eight chroma pairs. convertRows
// doubles each lane to cover two columns.
struct Terms {
    int16x8_t r, g, b;
};

// Vector form of chromaTerms for eight pairs. It runs once per step in convertRows, ahead of the
// loop over the rows.
template <Range R>
inline Terms chromaLanes(uint8x8_t u, uint8x8_t v) {
    Terms t;
    if constexpr (R == Range::Planar74) {
        // Unsigned 8-bit products; the offsets bring every term back into the signed range.
        t.r = vsubq_s16(vreinterpretq_s16_u16(vmull_u8(v, vdup_n_u8(102))), vdupq_n_s16(14248));
        t.g =
            vsubq_s16(vreinterpretq_s16_u16(vmlal_u8(vmull_u8(u, vdup_n_u8(25)), v, vdup_n_u8(52))),
                      vdupq_n_s16(8664));
        // 129 * 255 = 32895 does not fit a signed lane, so this subtraction is done unsigned. It
        // wraps to the right signed value: U = 0 gives 65536 - 17704 = 47832, which reads as
        // -17704.
        t.b = vreinterpretq_s16_u16(vsubq_u16(vmull_u8(u, vdup_n_u8(129)), vdupq_n_u16(17704)));
    } else {
        // Centred chroma lies in -128..127, so the largest product, 129 * -128 = -16512, fits a
        // signed lane.
        const int16x8_t us = vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(u)), vdupq_n_s16(128));
        const int16x8_t vs = vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(v)), vdupq_n_s16(128));
        t.r = vmulq_n_s16(vs, Coeffs<R>::r);
        t.g = vaddq_s16(vmulq_n_s16(us, Coeffs<R>::gu), vmulq_n_s16(vs, Coeffs<R>::gv));
        t.b = vmulq_n_s16(us, Coeffs<R>::b);
    }
    return t;
}

struct Pixels8 {
    uint8x8_t r, g, b;
};

// Adds luma and chroma and narrows to bytes. The narrowing shift turns negative sums into 0 and
// large ones into 255, which gives the same result as clampShift.
inline Pixels8 combine(int16x8_t ys, int16x8_t rc, int16x8_t gc, int16x8_t bc) {
    Pixels8 p;
    // Bright blue can pass the signed limit: in limited range 17805 + 129 * 127 = 34188. The
    // saturating add holds it at 32767, which still narrows to 255, where a wrapping add would
    // turn it into 0.
    p.r = vqshrun_n_s16(vqaddq_s16(ys, rc), 6);
    // A plain subtraction is enough for green. Its extremes, 17805 + 77 * 128 = 27661 and -10971,
    // stay inside the signed range.
    p.g = vqshrun_n_s16(vsubq_s16(ys, gc), 6);
    p.b = vqshrun_n_s16(vqaddq_s16(ys, bc), 6);
    return p;
}

// Writes sixteen pixels to one row. The interleaving stores do the packing: 48 bytes for RGB and
// BGR, 64 for ARGB, and 16 in each plane for Planar.
template <Out O>
inline void store16(uint8_t* const row[3], int x, const Pixels8& lo, const Pixels8& hi) {
    const uint8x16_t r = vcombine_u8(lo.r, hi.r), g = vcombine_u8(lo.g, hi.g),
                     b = vcombine_u8(lo.b, hi.b);
    if constexpr (O == Out::RGB || O == Out::BGR) {
        uint8x16x3_t v;
        v.val[0] = O == Out::RGB ? r : b;
        v.val[1] = g;
        v.val[2] = O == Out::RGB ? b : r;
        vst3q_u8(row[0] + 3 * x, v);
    } else if constexpr (O == Out::ARGB) {
        uint8x16x4_t v;
        v.val[0] = vdupq_n_u8(0);
        v.val[1] = r;
        v.val[2] = g;
        v.val[3] = b;
        vst4q_u8(row[0] + 4 * x, v);
    } else {
        vst1q_u8(row[0] + x, r);
        vst1q_u8(row[1] + x, g);
        vst1q_u8(row[2] + x, b);
    }
}

// The eight pixel counterpart of store16, used at most once per row pair, for the part left after
// the sixteen pixel steps.
template <Out O>
inline void store8(uint8_t* const row[3], int x, const Pixels8& p) {
    if constexpr (O == Out::RGB || O == Out::BGR) {
        uint8x8x3_t v;
        v.val[0] = O == Out::RGB ? p.r : p.b;
        v.val[1] = p.g;
        v.val[2] = O == Out::RGB ? p.b : p.r;
        vst3_u8(row[0] + 3 * x, v);
    } else if constexpr (O == Out::ARGB) {
        uint8x8x4_t v;
        v.val[0] = vdup_n_u8(0);
        v.val[1] = p.r;
        v.val[2] = p.g;
        v.val[3] = p.b;
        vst4_u8(row[0] + 4 * x, v);
    } else {
        vst1_u8(row[0] + x, p.r);
        vst1_u8(row[1] + x, p.g);
        vst1_u8(row[2] + x, p.b);
    }
}

// Eight chroma pairs (sixteen pixels) from column x.
template <In I>
inline void loadChroma8(const Src& s, int x, uint8x8_t* u, uint8x8_t* v) {
    // Sixteen columns need eight samples from each I420 plane, starting at x / 2. In the
    // semi-planar layouts the same eight pairs are sixteen bytes starting at x, because a pair
    // takes two bytes.
    if constexpr (I == In::I420) {
        *u = vld1_u8(s.c0 + x / 2);
        *v = vld1_u8(s.c1 + x / 2);
    } else {
        const uint8x8x2_t uv = vld2_u8(s.c0 + x);
        *u = I == In::NV12 ? uv.val[0] : uv.val[1];
        *v = I == In::NV12 ? uv.val[1] : uv.val[0];
    }
}

// Four chroma pairs (eight pixels), read without touching anything past them.
template <In I>
inline void loadChroma4(const Src& s, int x, uint8x8_t* u, uint8x8_t* v) {
    // A full vector load from an I420 plane would take eight samples where four are left in the
    // row. The small buffers prevent that, and their zero lanes 4 to 7 are dropped by the caller,
    // which uses the low half of the zip.
    uint8_t ub[8] = {}, vb[8] = {};
    for (int k = 0; k < 4; ++k) {
        int U, V;
        chromaAt<I>(s, x / 2 + k, &U, &V);
        ub[k] = static_cast<uint8_t>(U);
        vb[k] = static_cast<uint8_t>(V);
    }
    *u = vld1_u8(ub);
    *v = vld1_u8(vb);
}

// Converts one pair of rows: sixteen columns at a time, then at most one step of eight, then
// single columns. x stays even throughout, so no step starts in the middle of a chroma pair. Width
// 30 goes as 16, 8 and 6.
template <In I, Out O, Range R>
void convertRows(const Src& s, const Dst& d, int rows, int width) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        uint8x8_t u, v;
        loadChroma8<I>(s, x, &u, &v);
        const Terms t = chromaLanes<R>(u, v);
        // Zipping a term with itself repeats each lane: t0 t0 t1 t1 and so on. val[0] then belongs
        // to columns 0 to 7 of the step and val[1] to columns 8 to 15.
        const int16x8x2_t r = vzipq_s16(t.r, t.r), g = vzipq_s16(t.g, t.g), b = vzipq_s16(t.b, t.b);
        for (int k = 0; k < rows; ++k) {
            const uint8x16_t y = vld1q_u8((k == 0 ? s.y0 : s.y1) + x);
            const int16x8_t ylo = lumaLanes<R>(vget_low_u8(y)), yhi = lumaLanes<R>(vget_high_u8(y));
            store16<O>(k == 0 ? d.row0 : d.row1, x, combine(ylo, r.val[0], g.val[0], b.val[0]),
                       combine(yhi, r.val[1], g.val[1], b.val[1]));
        }
    }
    if (width - x >= 8) {
        uint8x8_t u, v;
        loadChroma4<I>(s, x, &u, &v);
        const Terms t = chromaLanes<R>(u, v);
        // Four pairs cover the eight columns, so val[0] holds all that is needed. val[1] comes
        // from the zero padding of loadChroma4.
        const int16x8x2_t r = vzipq_s16(t.r, t.r), g = vzipq_s16(t.g, t.g), b = vzipq_s16(t.b, t.b);
        for (int k = 0; k < rows; ++k) {
            const uint8x8_t y = vld1_u8((k == 0 ? s.y0 : s.y1) + x);
            store8<O>(k == 0 ? d.row0 : d.row1, x,
                      combine(lumaLanes<R>(y), r.val[0], g.val[0], b.val[0]));
        }
        x += 8;
    }
    scalarPixels<I, O, R>(s, d, rows, x, width);
}

// Steps through the picture by row pairs and sets up the pointers for convertRows. The chroma
// planes share uvStride and the output planes share dstStride, both in bytes.
template <In I, Out O, Range R>
int convert(const uint8_t* y, const uint8_t* c0, const uint8_t* c1, int32_t yStride,
            int32_t uvStride, int32_t width, int32_t height, uint8_t* const dst[3],
            int32_t dstStride) {
    // Whole 2 x 2 blocks: the chroma plane holds height / 2 rows of width / 2 pairs, so an odd
    // last row or column has no chroma of its own and is left as it is.
    const int rows = 2;
    // Clearing the low bit drops an odd last column: width 17 converts columns 0 to 15. Likewise
    // height 5 converts rows 0 to 3.
    width &= ~1;
    for (int j = 0; j < height / 2; ++j) {
        Src s;
        s.y0 = y + static_cast<intptr_t>(2 * j) * yStride;
        s.y1 = s.y0 + yStride;
        s.c0 = c0 + static_cast<intptr_t>(j) * uvStride;
        // Semi-planar callers pass no second chroma plane. The test keeps the row offset from
        // being added to a null pointer, and the same goes for unused output planes below.
        s.c1 = c1 ? c1 + static_cast<intptr_t>(j) * uvStride : nullptr;
        Dst d;
        for (int p = 0; p < 3; ++p) {
            d.row0[p] = dst[p] ? dst[p] + static_cast<intptr_t>(2 * j) * dstStride : nullptr;
            d.row1[p] = d.row0[p] ? d.row0[p] + dstStride : nullptr;
        }
        convertRows<I, O, R>(s, d, rows, width);
    }
    return 0;
}

// Adapter for one interleaved chroma plane and one packed output. The unused plane pointers are
// null, which convert carries through to Src and Dst.
template <In I, Out O, Range R>
int packed(const uint8_t* y, const uint8_t* uv, int32_t yStride, int32_t uvStride, int32_t width,
           int32_t height, uint8_t* dst, int32_t dstStride) {
    uint8_t* const planes[3] = {dst, nullptr, nullptr};
    return convert<I, O, R>(y, uv, nullptr, yStride, uvStride, width, height, planes, dstStride);
}

}  // namespace

extern "C" {

int _asm_cvt_cs_nv12_to_rgb_arm(const uint8_t* y, const uint8_t* uv, int32_t yS, int32_t uvS,
                                int32_t w, int32_t h, uint8_t* dst, int32_t dS) {
    return packed<In::NV12, Out::RGB, Range::Limited>(y, uv, yS, uvS, w, h, dst, dS);
}
int _asm_cvt_cs_nv12_to_bgr_arm(const uint8_t* y, const uint8_t* uv, int32_t yS, int32_t uvS,
                                int32_t w, int32_t h, uint8_t* dst, int32_t dS) {
    return packed<In::NV12, Out::BGR, Range::Limited>(y, uv, yS, uvS, w, h, dst, dS);
}
int _asm_cvt_cs_nv21_to_rgb_arm(const uint8_t* y, const uint8_t* uv, int32_t yS, int32_t uvS,
                                int32_t w, int32_t h, uint8_t* dst, int32_t dS) {
    return packed<In::NV21, Out::RGB, Range::Limited>(y, uv, yS, uvS, w, h, dst, dS);
}
int _asm_cvt_cs_nv21_to_bgr_arm(const uint8_t* y, const uint8_t* uv, int32_t yS, int32_t uvS,
                                int32_t w, int32_t h, uint8_t* dst, int32_t dS) {
    return packed<In::NV21, Out::BGR, Range::Limited>(y, uv, yS, uvS, w, h, dst, dS);
}
int _asm_cvt_cs_nv21_to_argb_arm(const uint8_t* y, const uint8_t* uv, int32_t yS, int32_t uvS,
                                 int32_t w, int32_t h, uint8_t* dst, int32_t dS) {
    return packed<In::NV21, Out::ARGB, Range::Limited>(y, uv, yS, uvS, w, h, dst, dS);
}
// The jpeg entries use the full range weights, so Y = 0 is black and Y = 255 with neutral chroma
// is 16320 >> 6 = 255.
int _asm_cvt_cs_nv21_to_rgb_jpeg_arm(const uint8_t* y, const uint8_t* uv, int32_t yS, int32_t uvS,
                                     int32_t w, int32_t h, uint8_t* dst, int32_t dS) {
    return packed<In::NV21, Out::RGB, Range::Full>(y, uv, yS, uvS, w, h, dst, dS);
}
int _asm_cvt_cs_nv21_to_bgr_jpeg_arm(const uint8_t* y, const uint8_t* uv, int32_t yS, int32_t uvS,
                                     int32_t w, int32_t h, uint8_t* dst, int32_t dS) {
    return packed<In::NV21, Out::BGR, Range::Full>(y, uv, yS, uvS, w, h, dst, dS);
}
int _asm_cvt_cs_nv21_to_argb_jpeg_arm(const uint8_t* y, const uint8_t* uv, int32_t yS, int32_t uvS,
                                      int32_t w, int32_t h, uint8_t* dst, int32_t dS) {
    return packed<In::NV21, Out::ARGB, Range::Full>(y, uv, yS, uvS, w, h, dst, dS);
}

// p0, p1 and p2 receive red, green and blue in that order. For blue first, the caller hands over
// the planes in reverse.
int _asm_cvt_cs_nv12_to_rgbp_arm(const uint8_t* y, const uint8_t* uv, int32_t yS, int32_t uvS,
                                 int32_t w, int32_t h, uint8_t* p0, uint8_t* p1, uint8_t* p2,
                                 int32_t dS) {
    uint8_t* const planes[3] = {p0, p1, p2};
    return convert<In::NV12, Out::Planar, Range::Limited>(y, uv, nullptr, yS, uvS, w, h, planes,
                                                          dS);
}
int _asm_cvt_cs_nv21_to_rgbp_arm(const uint8_t* y, const uint8_t* uv, int32_t yS, int32_t uvS,
                                 int32_t w, int32_t h, uint8_t* p0, uint8_t* p1, uint8_t* p2,
                                 int32_t dS) {
    uint8_t* const planes[3] = {p0, p1, p2};
    return convert<In::NV21, Out::Planar, Range::Limited>(y, uv, nullptr, yS, uvS, w, h, planes,
                                                          dS);
}

// I420 brings its own V plane and so calls convert directly rather than through packed. Both
// chroma planes advance by uvS.
int _asm_cvt_cs_i420_to_rgb_arm(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yS,
                                int32_t uvS, int32_t w, int32_t h, uint8_t* dst, int32_t dS) {
    uint8_t* const planes[3] = {dst, nullptr, nullptr};
    return convert<In::I420, Out::RGB, Range::Limited>(y, u, v, yS, uvS, w, h, planes, dS);
}
int _asm_cvt_cs_i420_to_bgr_arm(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yS,
                                int32_t uvS, int32_t w, int32_t h, uint8_t* dst, int32_t dS) {
    uint8_t* const planes[3] = {dst, nullptr, nullptr};
    return convert<In::I420, Out::BGR, Range::Limited>(y, u, v, yS, uvS, w, h, planes, dS);
}

// Uses luma weight 74 where the packed I420 entries use 74.5, so the results can differ by a step:
// Y = 235 with neutral chroma gives (17390 - 1192) >> 6 = 253 here and 254 there.
int cvt_cs_i420_to_planar_arm(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yS,
                              int32_t uvS, int32_t w, int32_t h, uint8_t* p0, uint8_t* p1,
                              uint8_t* p2, int32_t dS) {
    uint8_t* const planes[3] = {p0, p1, p2};
    return convert<In::I420, Out::Planar, Range::Planar74>(y, u, v, yS, uvS, w, h, planes, dS);
}

}  // extern "C"
