// Inverse DCTs of the decoder: the default AP-922 integer transform and the accurate LL&M integer
// transform (bit-exact with the IJG "islow" method).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include <simde/x86/sse4.1.h>

#include "app/jpeg/JpegDecoderContext.h"
#include "app/jpeg/JpegLanes.h"
#include "app/jpeg/JpegLlm.h"

namespace JpegDec {
namespace {

// The 64-bit argument lets callers pass an unclamped sum: 300 gives 255 and -5 gives 0, where
// narrowing to a byte first would wrap.
inline uint8_t clamp255(int64_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// One row's weights in fixed point, the even-index ones before the odd ones; the Tables
// constructor reads them by name, but the initialisers below depend on this order.
struct RowTable {
    int32_t w0, w2, w6, w1, w3, w5, w7;
};
// The plain weights, with 16384 standing for 1.0. The three tables after it are this one
// multiplied by 1.387, 1.307 and 1.176: w0 goes from 16384 to 22725, 21407 and 19266. Every weight
// stays below 32768, so it and its negative fit the 16-bit lanes.
const RowTable kTa = {16384, 21407, 8867, 22725, 19266, 12873, 4520};
const RowTable kTb = {22725, 29692, 12299, 31521, 26722, 17855, 6270};
const RowTable kTc = {21407, 27969, 11585, 29692, 25172, 16819, 5906};
const RowTable kTd = {19266, 25172, 10426, 26722, 22654, 15137, 5315};
// Row r takes the table that already contains the scale the column pass leaves out. Rows r and 8 -
// r share one (1 and 7, 2 and 6, 3 and 5), because the column pass combines exactly those pairs
// through a single ratio.
const RowTable* const kRowTables[8] = {&kTa, &kTb, &kTc, &kTd, &kTa, &kTd, &kTc, &kTb};
// Added before the row pass shifts by 11. Entry 0 also rounds the whole block: 65536 >> 11 is 32
// in every value of row 0, row 0 enters each output with weight one, and 32 is half of the final
// shift by 6.
const int32_t kRowRounder[8] = {65536, 3597, 2260, 1203, 0, 120, 512, 512};

}  // namespace

// Eight 16-bit lanes: the row pass with widening multiply-adds, the column pass on all eight
// columns at once (SIMDe maps the SSE2 forms onto the target's own vector unit).
void idctAp922(const int16_t* coef, const uint16_t* quant, bool levelShiftInDc, uint8_t* out,
               int pitch) {
    // The weights laid out for the multiply-add, which multiplies neighbouring 16-bit lanes and
    // sums each pair into 32 bits. One entry of m therefore holds four output positions' weights
    // for a single pair of coefficients.
    struct Tables {
        simde__m128i m[8][4];
        simde__m128i rounder[8];
        Tables() {
            for (int r = 0; r < 8; ++r) {
                const RowTable& t = *kRowTables[r];
                auto pairs = [](int a0, int b0, int a1, int b1, int a2, int b2, int a3, int b3) {
                    return simde_mm_setr_epi16(int16_t(a0), int16_t(b0), int16_t(a1), int16_t(b1),
                                               int16_t(a2), int16_t(b2), int16_t(a3), int16_t(b3));
                };
                // Lane pair j belongs to output j of the row's first half; outputs 4 to 7 need no
                // weights of their own, since they are the same even sums minus the odd ones.
                m[r][0] = pairs(t.w0, t.w0, t.w0, -t.w0, t.w0, -t.w0, t.w0, t.w0);     // (c0, c4)
                m[r][1] = pairs(t.w2, t.w6, t.w6, -t.w2, -t.w6, t.w2, -t.w2, -t.w6);   // (c2, c6)
                m[r][2] = pairs(t.w1, t.w5, t.w3, -t.w1, t.w5, t.w7, t.w7, t.w3);      // (c1, c5)
                m[r][3] = pairs(t.w3, t.w7, -t.w7, -t.w5, -t.w1, t.w3, -t.w5, -t.w1);  // (c3, c7)
                rounder[r] = simde_mm_set1_epi32(kRowRounder[r]);
            }
        }
    };
    // Built on the first call and constant afterwards; the language makes this initialisation
    // happen once even with several threads.
    static const Tables tab;
    simde__m128i rows[8];
    for (int r = 0; r < 8; ++r) {
        simde__m128i c = simde_mm_loadu_si128(reinterpret_cast<const simde__m128i*>(coef + r * 8));
        simde__m128i q = simde_mm_loadu_si128(reinterpret_cast<const simde__m128i*>(quant + r * 8));
        // Only the low 16 bits of each product are kept, so this transform expects dequantised
        // coefficients that fit a signed 16-bit value.
        simde__m128i x = simde_mm_mullo_epi16(c, q);
        // The 128 level shift, carried through the transform: 1024 * 16384 >> 11 is 8192 in row 0,
        // and 8192 >> 6 is 128 in every sample. The add saturates, so a large DC does not wrap to
        // a negative one.
        if (r == 0 && levelShiftInDc)
            x = simde_mm_adds_epi16(x, simde_mm_setr_epi16(1024, 0, 0, 0, 0, 0, 0, 0));
        simde__m128i u =
            simde_mm_unpacklo_epi16(x, simde_mm_srli_si128(x, 8));  // c0 c4 c1 c5 c2 c6 c3 c7
        // Each shuffle repeats one coefficient pair over the register: 0x00 picks (c0, c4) and
        // 0xAA picks (c2, c6). The rounder goes into the even sum only, which puts it once into
        // both e + o and e - o.
        simde__m128i e = simde_mm_add_epi32(
            simde_mm_add_epi32(simde_mm_madd_epi16(simde_mm_shuffle_epi32(u, 0x00), tab.m[r][0]),
                               simde_mm_madd_epi16(simde_mm_shuffle_epi32(u, 0xAA), tab.m[r][1])),
            tab.rounder[r]);
        // The odd half in the same way, with 0x55 for (c1, c5) and 0xFF for (c3, c7).
        simde__m128i o =
            simde_mm_add_epi32(simde_mm_madd_epi16(simde_mm_shuffle_epi32(u, 0x55), tab.m[r][2]),
                               simde_mm_madd_epi16(simde_mm_shuffle_epi32(u, 0xFF), tab.m[r][3]));
        // The sums are outputs 0 to 3 in order. The differences come out as 7, 6, 5, 4, so the
        // shuffle by 0x1B turns them round before both halves are packed with saturation to 16
        // bits.
        simde__m128i lo = simde_mm_srai_epi32(simde_mm_add_epi32(e, o), 11);
        simde__m128i hi =
            simde_mm_shuffle_epi32(simde_mm_srai_epi32(simde_mm_sub_epi32(e, o), 11), 0x1B);
        rows[r] = simde_mm_packs_epi32(lo, hi);
    }
    // Column constants as fractions of 65536. A high product needs a signed 16-bit factor, so a
    // ratio above one half is stored less 65536: k3 stands for 43790 / 65536, and its users add
    // the operand back.
    const simde__m128i k1 = simde_mm_set1_epi16(13036), k2 = simde_mm_set1_epi16(27146);
    const simde__m128i k3 = simde_mm_set1_epi16(-21746), k4 = simde_mm_set1_epi16(23170);
    // Even half of the column pass. These sums wrap instead of saturating; only the last additions
    // saturate.
    simde__m128i s04 = simde_mm_add_epi16(rows[0], rows[4]),
                 d04 = simde_mm_sub_epi16(rows[0], rows[4]);
    // Rows 2 and 6 are rotated with one multiplication for each result, because their common scale
    // is already in the row tables.
    simde__m128i e26 = simde_mm_add_epi16(simde_mm_mulhi_epi16(rows[6], k2), rows[2]);
    simde__m128i f26 = simde_mm_sub_epi16(simde_mm_mulhi_epi16(rows[2], k2), rows[6]);
    simde__m128i a0 = simde_mm_add_epi16(s04, e26), a3 = simde_mm_sub_epi16(s04, e26);
    simde__m128i a1 = simde_mm_add_epi16(d04, f26), a2 = simde_mm_sub_epi16(d04, f26);
    simde__m128i p = simde_mm_add_epi16(simde_mm_mulhi_epi16(rows[7], k1), rows[1]);
    simde__m128i m = simde_mm_sub_epi16(simde_mm_mulhi_epi16(rows[1], k1), rows[7]);
    // mulhi(x, k3) + x is x * 43790 / 65536, about 0.668 x.
    simde__m128i q =
        simde_mm_add_epi16(simde_mm_add_epi16(simde_mm_mulhi_epi16(rows[5], k3), rows[5]), rows[3]);
    simde__m128i n =
        simde_mm_sub_epi16(simde_mm_add_epi16(simde_mm_mulhi_epi16(rows[3], k3), rows[3]), rows[5]);
    simde__m128i b0 = simde_mm_add_epi16(p, q), b3 = simde_mm_sub_epi16(m, n);
    simde__m128i pq = simde_mm_sub_epi16(p, q), mn = simde_mm_add_epi16(m, n);
    // k4 is 23170 / 65536, half of 0.7071, so the products are doubled at b1 and b2; the full
    // factor would not fit a signed 16-bit lane.
    simde__m128i hu = simde_mm_mulhi_epi16(simde_mm_add_epi16(pq, mn), k4);
    simde__m128i ht = simde_mm_mulhi_epi16(simde_mm_sub_epi16(pq, mn), k4);
    simde__m128i b1 = simde_mm_adds_epi16(hu, hu), b2 = simde_mm_adds_epi16(ht, ht);
    // Output i and output 7 - i are the same even and odd terms added and subtracted. Saturation
    // here keeps an overshoot on its own side, so that the byte pack still clamps it to the right
    // end.
    const simde__m128i res[8] = {simde_mm_adds_epi16(a0, b0), simde_mm_adds_epi16(a1, b1),
                                 simde_mm_adds_epi16(a2, b2), simde_mm_adds_epi16(a3, b3),
                                 simde_mm_subs_epi16(a3, b3), simde_mm_subs_epi16(a2, b2),
                                 simde_mm_subs_epi16(a1, b1), simde_mm_subs_epi16(a0, b0)};
    // Each row writes exactly 8 bytes. The unsigned pack does the clamp to 0..255, and nothing
    // adds 128 here: without levelShiftInDc the samples are centred on zero and the negative ones
    // become 0.
    for (int i = 0; i < 8; ++i) {
        simde__m128i v = simde_mm_srai_epi16(res[i], 6);
        simde_mm_storel_epi64(reinterpret_cast<simde__m128i*>(out + i * pitch),
                              simde_mm_packus_epi16(v, v));
    }
}

namespace {
using namespace llm;
// Rounds to nearest with halves going up, by an arithmetic shift: descale(20, 5) is 36 >> 5 = 1
// and descale(-16, 5) is 0. n must be at least 1.
inline int64_t descale(int64_t x, int n) {
    return (x + (int64_t{1} << (n - 1))) >> n;
}
}  // namespace

// Columns first, then rows. The first pass keeps kPass1Bits extra fraction bits in ws, and the
// second removes them with the constants' kConstBits and 3 more bits for the factor 8 of the
// two-dimensional transform. idctIslowLanes falls back on this form for values its lanes cannot
// hold.
void idctIslowScalar(const int16_t* coef, const uint16_t* quant, uint8_t* out, int pitch) {
    int64_t ws[64];
    for (int col = 0; col < 8; ++col) {
        const int16_t* in = coef + col;
        const uint16_t* q = quant + col;
        // With no AC in the column, the full calculation would give the DC times 1 << kPass1Bits
        // in all eight places, so the shortcut changes no result.
        if (!in[8] && !in[16] && !in[24] && !in[32] && !in[40] && !in[48] && !in[56]) {
            int64_t dc = (in[0] * q[0]) * (1 << kPass1Bits);
            for (int i = 0; i < 8; ++i) ws[i * 8 + col] = dc;
            continue;
        }
        // The rotation of coefficients 2 and 6 with three multiplications, z1 being shared. It has
        // to be finished before z2 and z3 are reloaded with coefficients 0 and 4.
        int64_t z2 = in[16] * q[16], z3 = in[48] * q[48];
        int64_t z1 = (z2 + z3) * FIX_0_541196100;
        int64_t tmp2 = z1 + z3 * (-FIX_1_847759065);
        int64_t tmp3 = z1 + z2 * FIX_0_765366865;
        z2 = in[0] * q[0];
        z3 = in[32] * q[32];
        // Brings the unmultiplied terms to the scale of the products. It multiplies because the
        // value may be negative, and shifting a negative value left is undefined before C++20.
        int64_t tmp0 = (z2 + z3) * (1 << kConstBits);
        int64_t tmp1 = (z2 - z3) * (1 << kConstBits);
        int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
        // tmp0 to tmp3 are reused for the odd coefficients 7, 5, 3 and 1; the even half is already
        // held in tmp10 to tmp13.
        tmp0 = in[56] * q[56];
        tmp1 = in[40] * q[40];
        tmp2 = in[24] * q[24];
        tmp3 = in[8] * q[8];
        // The cross sums need the unscaled coefficients, so they come before the in-place
        // multiplications below.
        z1 = tmp0 + tmp3;
        z2 = tmp1 + tmp2;
        z3 = tmp0 + tmp2;
        int64_t z4 = tmp1 + tmp3;
        int64_t z5 = (z3 + z4) * FIX_1_175875602;
        tmp0 *= FIX_0_298631336;
        tmp1 *= FIX_2_053119869;
        tmp2 *= FIX_3_072711026;
        tmp3 *= FIX_1_501321110;
        z1 *= -FIX_0_899976223;
        z2 *= -FIX_2_562915447;
        z3 *= -FIX_1_961570560;
        z4 *= -FIX_0_390180644;
        // z5 is the product shared by both sums; adding it here completes the rotation of z3 and
        // z4 before they enter the four odd outputs.
        z3 += z5;
        z4 += z5;
        tmp0 += z1 + z3;
        tmp1 += z2 + z4;
        tmp2 += z2 + z3;
        tmp3 += z1 + z4;
        // Takes off the constants' fraction bits but leaves kPass1Bits of them for the row pass.
        const int sh = kConstBits - kPass1Bits;
        ws[0 * 8 + col] = descale(tmp10 + tmp3, sh);
        ws[7 * 8 + col] = descale(tmp10 - tmp3, sh);
        ws[1 * 8 + col] = descale(tmp11 + tmp2, sh);
        ws[6 * 8 + col] = descale(tmp11 - tmp2, sh);
        ws[2 * 8 + col] = descale(tmp12 + tmp1, sh);
        ws[5 * 8 + col] = descale(tmp12 - tmp1, sh);
        ws[3 * 8 + col] = descale(tmp13 + tmp0, sh);
        ws[4 * 8 + col] = descale(tmp13 - tmp0, sh);
    }
    const int sh = kConstBits + kPass1Bits + 3;
    for (int row = 0; row < 8; ++row) {
        const int64_t* w = ws + row * 8;
        uint8_t* o = out + row * pitch;
        // A row whose other values are zero is flat. The shorter descale rounds exactly as the
        // full one, since both the value and its half step would only be multiplied by 1 <<
        // kConstBits.
        if (!w[1] && !w[2] && !w[3] && !w[4] && !w[5] && !w[6] && !w[7]) {
            uint8_t v = clamp255(descale(w[0], kPass1Bits + 3) + 128);
            for (int i = 0; i < 8; ++i) o[i] = v;
            continue;
        }
        // The same arithmetic as in the column pass, on values that are already dequantised.
        int64_t z2 = w[2], z3 = w[6];
        int64_t z1 = (z2 + z3) * FIX_0_541196100;
        int64_t tmp2 = z1 + z3 * (-FIX_1_847759065);
        int64_t tmp3 = z1 + z2 * FIX_0_765366865;
        int64_t tmp0 = (w[0] + w[4]) * (1 << kConstBits);
        int64_t tmp1 = (w[0] - w[4]) * (1 << kConstBits);
        int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
        tmp0 = w[7];
        tmp1 = w[5];
        tmp2 = w[3];
        tmp3 = w[1];
        z1 = tmp0 + tmp3;
        z2 = tmp1 + tmp2;
        z3 = tmp0 + tmp2;
        int64_t z4 = tmp1 + tmp3;
        int64_t z5 = (z3 + z4) * FIX_1_175875602;
        tmp0 *= FIX_0_298631336;
        tmp1 *= FIX_2_053119869;
        tmp2 *= FIX_3_072711026;
        tmp3 *= FIX_1_501321110;
        z1 *= -FIX_0_899976223;
        z2 *= -FIX_2_562915447;
        z3 *= -FIX_1_961570560;
        z4 *= -FIX_0_390180644;
        z3 += z5;
        z4 += z5;
        tmp0 += z1 + z3;
        tmp1 += z2 + z4;
        tmp2 += z2 + z3;
        tmp3 += z1 + z4;
        // The level shift is added after rounding and before the clamp; clamping first would lose
        // all samples below mid-grey.
        o[0] = clamp255(descale(tmp10 + tmp3, sh) + 128);
        o[7] = clamp255(descale(tmp10 - tmp3, sh) + 128);
        o[1] = clamp255(descale(tmp11 + tmp2, sh) + 128);
        o[6] = clamp255(descale(tmp11 - tmp2, sh) + 128);
        o[2] = clamp255(descale(tmp12 + tmp1, sh) + 128);
        o[5] = clamp255(descale(tmp12 - tmp1, sh) + 128);
        o[3] = clamp255(descale(tmp13 + tmp0, sh) + 128);
        o[4] = clamp255(descale(tmp13 - tmp0, sh) + 128);
    }
}

// Reduced-size accurate transforms (the IJG reduced-size family): 4 x 4, 2 x 2 and 1 x 1 from the
// low-frequency coefficients.
void idctIslow4(const int16_t* in, const uint16_t* q, uint8_t* out, int pitch) {
    // The workspace keeps the stride of eight columns but only four rows.
    int64_t ws[8 * 4];
    for (int col = 0; col < 8; ++col) {
        // Column 4 adds nothing to a four-point output, so its workspace entries stay unset; the
        // row pass must not read w[4].
        if (col == 4) continue;
        const int16_t* c = in + col;
        const uint16_t* k = q + col;
        auto dq = [&](int r) { return int64_t{c[r * 8]} * k[r * 8]; };
        // Row 4 is left out of the test for the same reason: the arithmetic below does not use
        // c[32] either.
        if (!c[8] && !c[16] && !c[24] && !c[40] && !c[48] && !c[56]) {
            int64_t dc = dq(0) * (1 << kPass1Bits);
            for (int r = 0; r < 4; ++r) ws[r * 8 + col] = dc;
            continue;
        }
        // One more fraction bit than in the full-size form, matched by the extra 1 in both shifts.
        // A lone DC thus still comes out as the DC times 1 << kPass1Bits, as in the shortcut
        // above.
        int64_t tmp0 = dq(0) * (1 << (kConstBits + 1));
        int64_t tmp2 = dq(2) * FIX_1_847759065 + dq(6) * -FIX_0_765366865;
        int64_t tmp10 = tmp0 + tmp2, tmp12 = tmp0 - tmp2;
        int64_t z1 = dq(7), z2 = dq(5), z3 = dq(3), z4 = dq(1);
        // Each odd term is a direct weighted sum of coefficients 7, 5, 3 and 1; tmp0 and tmp2 can
        // be overwritten because tmp10 and tmp12 hold the even half.
        tmp0 = z1 * -1730 + z2 * 11893 + z3 * -17799 + z4 * 8697;
        tmp2 = z1 * -4176 + z2 * -4926 + z3 * 7373 + z4 * 20995;
        const int sh = kConstBits - kPass1Bits + 1;
        ws[0 * 8 + col] = descale(tmp10 + tmp2, sh);
        ws[3 * 8 + col] = descale(tmp10 - tmp2, sh);
        ws[1 * 8 + col] = descale(tmp12 + tmp0, sh);
        ws[2 * 8 + col] = descale(tmp12 - tmp0, sh);
    }
    for (int row = 0; row < 4; ++row) {
        const int64_t* w = ws + row * 8;
        uint8_t* o = out + row * pitch;
        if (!w[1] && !w[2] && !w[3] && !w[5] && !w[6] && !w[7]) {
            uint8_t v = clamp255(descale(w[0], kPass1Bits + 3) + 128);
            for (int i = 0; i < 4; ++i) o[i] = v;
            continue;
        }
        int64_t tmp0 = w[0] * (1 << (kConstBits + 1));
        int64_t tmp2 = w[2] * FIX_1_847759065 + w[6] * -FIX_0_765366865;
        int64_t tmp10 = tmp0 + tmp2, tmp12 = tmp0 - tmp2;
        int64_t z1 = w[7], z2 = w[5], z3 = w[3], z4 = w[1];
        tmp0 = z1 * -1730 + z2 * 11893 + z3 * -17799 + z4 * 8697;
        tmp2 = z1 * -4176 + z2 * -4926 + z3 * 7373 + z4 * 20995;
        // The full-size row shift plus the one extra bit of tmp0's scale.
        const int sh = kConstBits + kPass1Bits + 3 + 1;
        o[0] = clamp255(descale(tmp10 + tmp2, sh) + 128);
        o[3] = clamp255(descale(tmp10 - tmp2, sh) + 128);
        o[1] = clamp255(descale(tmp12 + tmp0, sh) + 128);
        o[2] = clamp255(descale(tmp12 - tmp0, sh) + 128);
    }
}

// For two points only the DC and the odd coefficients count, in both directions. Columns 2, 4 and
// 6 are skipped and their workspace entries stay unset, so the row pass reads just w[0], w[1],
// w[3], w[5] and w[7].
void idctIslow2(const int16_t* in, const uint16_t* q, uint8_t* out, int pitch) {
    int64_t ws[8 * 2];
    for (int col = 0; col < 8; ++col) {
        if (col == 2 || col == 4 || col == 6) continue;
        const int16_t* c = in + col;
        const uint16_t* k = q + col;
        auto dq = [&](int r) { return int64_t{c[r * 8]} * k[r * 8]; };
        if (!c[8] && !c[24] && !c[40] && !c[56]) {
            int64_t dc = dq(0) * (1 << kPass1Bits);
            ws[col] = ws[8 + col] = dc;
            continue;
        }
        // Two extra fraction bits here, removed again by the 2 in both shifts.
        int64_t tmp10 = dq(0) * (1 << (kConstBits + 2));
        int64_t tmp0 = dq(7) * -5906 + dq(5) * 6967 + dq(3) * -10426 + dq(1) * 29692;
        const int sh = kConstBits - kPass1Bits + 2;
        // With two points a single odd sum serves both outputs, added for the first and subtracted
        // for the second.
        ws[col] = descale(tmp10 + tmp0, sh);
        ws[8 + col] = descale(tmp10 - tmp0, sh);
    }
    for (int row = 0; row < 2; ++row) {
        const int64_t* w = ws + row * 8;
        uint8_t* o = out + row * pitch;
        if (!w[1] && !w[3] && !w[5] && !w[7]) {
            o[0] = o[1] = clamp255(descale(w[0], kPass1Bits + 3) + 128);
            continue;
        }
        int64_t tmp10 = w[0] * (1 << (kConstBits + 2));
        int64_t tmp0 = w[7] * -5906 + w[5] * 6967 + w[3] * -10426 + w[1] * 29692;
        const int sh = kConstBits + kPass1Bits + 3 + 2;
        o[0] = clamp255(descale(tmp10 + tmp0, sh) + 128);
        o[1] = clamp255(descale(tmp10 - tmp0, sh) + 128);
    }
}

// 3 x 3 and 6 x 6 from the scaled-size generation of the IJG transforms.
void idctIslow3(const int16_t* in, const uint16_t* q, uint8_t* out, int pitch) {
    // Only the lowest 3 x 3 coefficients are read, so the workspace is packed with a stride of 3.
    int64_t ws[9];
    for (int col = 0; col < 3; ++col) {
        auto dq = [&](int r) { return int64_t{in[r * 8 + col]} * q[r * 8 + col]; };
        // Half of the coming shift's step is added to the DC term once. The DC enters every output
        // with weight one, so each plain >> below rounds to nearest.
        int64_t tmp0 = dq(0) * (1 << kConstBits) + (int64_t{1} << (kConstBits - kPass1Bits - 1));
        int64_t tmp12 = dq(2) * 5793;
        int64_t tmp10 = tmp0 + tmp12, tmp2 = tmp0 - tmp12 - tmp12;
        int64_t odd = dq(1) * 10033;
        ws[0 * 3 + col] = (tmp10 + odd) >> (kConstBits - kPass1Bits);
        ws[2 * 3 + col] = (tmp10 - odd) >> (kConstBits - kPass1Bits);
        // The middle output has no odd part: the odd cosines are zero at the centre of the line.
        ws[1 * 3 + col] = tmp2 >> (kConstBits - kPass1Bits);
    }
    const int sh = kConstBits + kPass1Bits + 3;
    for (int row = 0; row < 3; ++row) {
        const int64_t* w = ws + row * 3;
        // The half step, 1 << (kPass1Bits + 2), is added before the scaling by 1 << kConstBits;
        // multiplied out, it is half of 1 << sh.
        int64_t tmp0 = (w[0] + (int64_t{1} << (kPass1Bits + 2))) * (1 << kConstBits);
        int64_t tmp12 = w[2] * 5793;
        int64_t tmp10 = tmp0 + tmp12, tmp2 = tmp0 - tmp12 - tmp12;
        int64_t odd = w[1] * 10033;
        uint8_t* o = out + row * pitch;
        o[0] = clamp255(((tmp10 + odd) >> sh) + 128);
        o[2] = clamp255(((tmp10 - odd) >> sh) + 128);
        o[1] = clamp255((tmp2 >> sh) + 128);
    }
}

// Reads the lowest 6 x 6 coefficients. Each line is an even half from coefficients 0, 2 and 4 and
// an odd half from 1, 3 and 5, combined as mirrored pairs.
void idctIslow6(const int16_t* in, const uint16_t* q, uint8_t* out, int pitch) {
    int64_t ws[36];
    const int sh1 = kConstBits - kPass1Bits;
    for (int col = 0; col < 6; ++col) {
        auto dq = [&](int r) { return int64_t{in[r * 8 + col]} * q[r * 8 + col]; };
        int64_t tmp0 = dq(0) * (1 << kConstBits) + (int64_t{1} << (sh1 - 1));
        int64_t tmp10 = dq(4) * 5793;
        int64_t tmp1 = tmp0 + tmp10;
        // Descaled early, because the odd part of outputs 1 and 4 needs no fractional constant and
        // is formed directly at the workspace scale in tmp1. The rounding half is already in tmp0.
        int64_t tmp11 = (tmp0 - tmp10 - tmp10) >> sh1;
        tmp0 = dq(2) * 10033;
        tmp10 = tmp1 + tmp0;
        int64_t tmp12 = tmp1 - tmp0;
        int64_t z1 = dq(1), z2 = dq(3), z3 = dq(5);
        // The product shared by two odd outputs; the remaining weights are exactly one, so they
        // are plain scalings.
        tmp1 = (z1 + z3) * 2998;
        tmp0 = tmp1 + (z1 + z2) * (1 << kConstBits);
        int64_t tmp2 = tmp1 + (z3 - z2) * (1 << kConstBits);
        // Scaled by kPass1Bits only, to match the already shifted tmp11; scaling by kConstBits
        // here would make outputs 1 and 4 far too large.
        tmp1 = (z1 - z2 - z3) * (1 << kPass1Bits);
        ws[0 * 6 + col] = (tmp10 + tmp0) >> sh1;
        ws[5 * 6 + col] = (tmp10 - tmp0) >> sh1;
        ws[1 * 6 + col] = tmp11 + tmp1;
        ws[4 * 6 + col] = tmp11 - tmp1;
        ws[2 * 6 + col] = (tmp12 + tmp2) >> sh1;
        ws[3 * 6 + col] = (tmp12 - tmp2) >> sh1;
    }
    const int sh = kConstBits + kPass1Bits + 3;
    for (int row = 0; row < 6; ++row) {
        const int64_t* w = ws + row * 6;
        int64_t tmp0 = (w[0] + (int64_t{1} << (kPass1Bits + 2))) * (1 << kConstBits);
        int64_t tmp10 = w[4] * 5793;
        int64_t tmp1 = tmp0 + tmp10;
        int64_t tmp11 = tmp0 - tmp10 - tmp10;
        tmp0 = w[2] * 10033;
        tmp10 = tmp1 + tmp0;
        int64_t tmp12 = tmp1 - tmp0;
        int64_t z1 = w[1], z2 = w[3], z3 = w[5];
        tmp1 = (z1 + z3) * 2998;
        tmp0 = tmp1 + (z1 + z2) * (1 << kConstBits);
        int64_t tmp2 = tmp1 + (z3 - z2) * (1 << kConstBits);
        // Here tmp11 has not been shifted, so this term takes the full constant scale and all six
        // outputs share the shift sh.
        tmp1 = (z1 - z2 - z3) * (1 << kConstBits);
        uint8_t* o = out + row * pitch;
        o[0] = clamp255(((tmp10 + tmp0) >> sh) + 128);
        o[5] = clamp255(((tmp10 - tmp0) >> sh) + 128);
        o[1] = clamp255(((tmp11 + tmp1) >> sh) + 128);
        o[4] = clamp255(((tmp11 - tmp1) >> sh) + 128);
        o[2] = clamp255(((tmp12 + tmp2) >> sh) + 128);
        o[3] = clamp255(((tmp12 - tmp2) >> sh) + 128);
    }
}

// 5 x 5 and 7 x 7 of the same generation.
void idctIslow5(const int16_t* in, const uint16_t* q, uint8_t* out, int pitch) {
    int64_t ws[25];
    const int sh1 = kConstBits - kPass1Bits;
    // One line of five outputs, used by both passes. t12 brings the DC term already scaled and
    // with its rounding half; the results are left unshifted because the passes shift by different
    // amounts. The arguments are the even coefficients 2 and 4, then the odd ones 1 and 3.
    auto kernel = [](int64_t t12, int64_t i2, int64_t i4, int64_t i1, int64_t i3, int64_t* r) {
        int64_t z1 = (i2 + i4) * 6476, z2 = (i2 - i4) * 2896;
        int64_t z3 = t12 + z2;
        int64_t tmp10 = z3 + z1, tmp11 = z3 - z1;
        // Changes t12 into the centre output, so it must follow z3, which needs the plain DC term.
        t12 -= z2 * 4;
        z1 = (i1 + i3) * 6810;
        int64_t tmp0 = z1 + i1 * 4209, tmp1 = z1 - i3 * 17828;
        r[0] = tmp10 + tmp0;
        r[4] = tmp10 - tmp0;
        r[1] = tmp11 + tmp1;
        r[3] = tmp11 - tmp1;
        r[2] = t12;
    };
    for (int col = 0; col < 5; ++col) {
        auto dq = [&](int r) { return int64_t{in[r * 8 + col]} * q[r * 8 + col]; };
        int64_t r[5];
        // The half step for sh1 goes in with the DC, as the shift after the kernel does not round
        // by itself.
        kernel(dq(0) * (1 << kConstBits) + (int64_t{1} << (sh1 - 1)), dq(2), dq(4), dq(1), dq(3),
               r);
        for (int i = 0; i < 5; ++i) ws[i * 5 + col] = r[i] >> sh1;
    }
    const int sh = kConstBits + kPass1Bits + 3;
    for (int row = 0; row < 5; ++row) {
        const int64_t* w = ws + row * 5;
        int64_t r[5];
        kernel((w[0] + (int64_t{1} << (kPass1Bits + 2))) * (1 << kConstBits), w[2], w[4], w[1],
               w[3], r);
        for (int i = 0; i < 5; ++i) out[row * pitch + i] = clamp255((r[i] >> sh) + 128);
    }
}

void idctIslow7(const int16_t* in, const uint16_t* q, uint8_t* out, int pitch) {
    int64_t ws[49];
    const int sh1 = kConstBits - kPass1Bits;
    // One line of seven outputs. The DC comes in through tmp13 with scale and rounding applied,
    // not through x[0], which the kernel does not read.
    auto kernel = [](int64_t tmp13, const int64_t* x, int64_t* r) {
        int64_t z1 = x[2], z2 = x[4], z3 = x[6];
        int64_t tmp10 = (z2 - z3) * 7223;
        int64_t tmp12 = (z1 - z2) * 2578;
        int64_t tmp11 = tmp10 + tmp12 + tmp13 - z2 * 15083;
        int64_t tmp0 = z1 + z3;
        // z2 becomes x4 - x2 - x6, the combination for the centre output; the products that need
        // the plain x4 are taken above.
        z2 -= tmp0;
        tmp0 = tmp0 * 10438 + tmp13;
        tmp10 += tmp0 - z3 * 637;
        tmp12 += tmp0 - z1 * 20239;
        // tmp13 turns into the centre output only now, after the other three even terms have used
        // it as the DC.
        tmp13 += z2 * 11585;
        z1 = x[1];
        z2 = x[3];
        z3 = x[5];
        int64_t tmp1 = (z1 + z2) * 7663;
        int64_t tmp2 = (z1 - z2) * 1395;
        // The sum and difference of two shared products give the first parts of two odd outputs;
        // tmp2 is then reused for the third.
        tmp0 = tmp1 - tmp2;
        tmp1 += tmp2;
        tmp2 = (z2 + z3) * -11295;
        tmp1 += tmp2;
        z2 = (z1 + z3) * 5027;
        tmp0 += z2;
        tmp2 += z2 + z3 * 15326;
        r[0] = tmp10 + tmp0;
        r[6] = tmp10 - tmp0;
        r[1] = tmp11 + tmp1;
        r[5] = tmp11 - tmp1;
        r[2] = tmp12 + tmp2;
        r[4] = tmp12 - tmp2;
        r[3] = tmp13;
    };
    for (int col = 0; col < 7; ++col) {
        int64_t x[8];
        for (int r = 0; r < 8; ++r) x[r] = int64_t{in[r * 8 + col]} * q[r * 8 + col];
        int64_t r[7];
        // x[0] gets its scale and rounding half in the first argument; the remaining inputs go in
        // unscaled, because the kernel's constants bring them to the same scale.
        kernel(x[0] * (1 << kConstBits) + (int64_t{1} << (sh1 - 1)), x, r);
        for (int i = 0; i < 7; ++i) ws[i * 7 + col] = r[i] >> sh1;
    }
    const int sh = kConstBits + kPass1Bits + 3;
    for (int row = 0; row < 7; ++row) {
        int64_t x[8] = {};
        for (int i = 0; i < 7; ++i) x[i] = ws[row * 7 + i];
        int64_t r[7];
        kernel((x[0] + (int64_t{1} << (kPass1Bits + 2))) * (1 << kConstBits), x, r);
        for (int i = 0; i < 7; ++i) out[row * pitch + i] = clamp255((r[i] >> sh) + 128);
    }
}

// 16 x 16 (double size) of the same generation: eight inputs, sixteen outputs a line.
void idctIslow16(const int16_t* in, const uint16_t* q, uint8_t* out, int pitch) {
    // x: the eight inputs (x[0] with its rounding and shift already applied); r: 16 outputs
    auto kernel = [](int64_t tmp0, const int64_t* x, int64_t* r) {
        // The DC arrives in tmp0. Coefficients 4, 2 and 6 make the even half and 1, 3, 5 and 7 the
        // odd half.
        int64_t z1 = x[4];
        int64_t tmp1 = z1 * 10703, tmp2 = z1 * 4433;
        int64_t tmp10 = tmp0 + tmp1, tmp11 = tmp0 - tmp1;
        int64_t tmp12 = tmp0 + tmp2, tmp13 = tmp0 - tmp2;
        z1 = x[2];
        int64_t z2 = x[6];
        int64_t z3 = z1 - z2;
        int64_t z4 = z3 * 2260;
        z3 = z3 * 11363;
        // tmp0 to tmp2 are free for reuse once tmp10 to tmp13 have taken the DC and coefficient 4.
        tmp0 = z3 + z2 * 20995;
        tmp1 = z4 + z1 * 7373;
        tmp2 = z3 - z1 * 4926;
        int64_t tmp3 = z4 - z2 * 4176;
        // The eight even terms are saved under their own names, since the odd half below
        // overwrites tmp0 to tmp3 and tmp10 to tmp13.
        const int64_t tmp20 = tmp10 + tmp0, tmp27 = tmp10 - tmp0;
        const int64_t tmp21 = tmp12 + tmp1, tmp26 = tmp12 - tmp1;
        const int64_t tmp22 = tmp13 + tmp2, tmp25 = tmp13 - tmp2;
        const int64_t tmp23 = tmp11 + tmp3, tmp24 = tmp11 - tmp3;
        z1 = x[1];
        z2 = x[3];
        z3 = x[5];
        z4 = x[7];
        tmp11 = z1 + z3;
        // Products of coefficient pairs are shared between several outputs. Each accumulator then
        // receives corrections, so the order of the statements, which keep reusing z1 and z2, is
        // part of the calculation.
        tmp1 = (z1 + z2) * 11086;
        tmp2 = tmp11 * 10217;
        tmp3 = (z1 + z4) * 8956;
        tmp10 = (z1 - z4) * 7350;
        tmp11 = tmp11 * 5461;
        tmp12 = (z1 - z2) * 3363;
        tmp0 = tmp1 + tmp2 + tmp3 - z1 * 18730;
        tmp13 = tmp10 + tmp11 + tmp12 - z1 * 15038;
        z1 = (z2 + z3) * 1136;
        tmp1 += z1 + z2 * 589;
        tmp2 += z1 - z3 * 9222;
        z1 = (z3 - z2) * 11529;
        tmp11 += z1 - z3 * 6278;
        tmp12 += z1 + z2 * 16154;
        z2 += z4;
        z1 = z2 * -5461;
        tmp1 += z1;
        tmp3 += z1 + z4 * 8728;
        z2 = z2 * -10217;
        tmp10 += z2 + z4 * 25733;
        tmp12 += z2;
        z2 = (z3 + z4) * -11086;
        tmp2 += z2;
        tmp3 += z2;
        z2 = (z4 - z3) * 3363;
        tmp10 += z2;
        tmp11 += z2;
        const int64_t even[8] = {tmp20, tmp21, tmp22, tmp23, tmp24, tmp25, tmp26, tmp27};
        const int64_t odd[8] = {tmp0, tmp1, tmp2, tmp3, tmp10, tmp11, tmp12, tmp13};
        // Entry i of both arrays belongs to the same mirrored pair, outputs i and 15 - i.
        for (int i = 0; i < 8; ++i) {
            r[i] = even[i] + odd[i];
            r[15 - i] = even[i] - odd[i];
        }
    };
    // Eight columns by sixteen rows: the column pass doubles the height, and the row pass then
    // doubles the width.
    int64_t ws[8 * 16];
    const int sh1 = kConstBits - kPass1Bits;
    for (int col = 0; col < 8; ++col) {
        int64_t x[8];
        for (int r = 0; r < 8; ++r) x[r] = int64_t{in[r * 8 + col]} * q[r * 8 + col];
        int64_t r[16];
        kernel(x[0] * (1 << kConstBits) + (int64_t{1} << (sh1 - 1)), x, r);
        for (int i = 0; i < 16; ++i) ws[i * 8 + col] = r[i] >> sh1;
    }
    const int sh = kConstBits + kPass1Bits + 3;
    // Sixteen bytes are written in each of sixteen rows, so the caller's area must be that large,
    // not 8 x 8.
    for (int row = 0; row < 16; ++row) {
        const int64_t* x = ws + row * 8;
        int64_t r[16];
        kernel((x[0] + (int64_t{1} << (kPass1Bits + 2))) * (1 << kConstBits), x, r);
        for (int i = 0; i < 16; ++i) out[row * pitch + i] = clamp255((r[i] >> sh) + 128);
    }
}

// The DC is eight times the block's mean: a coefficient of 5 with quantiser 16 gives (80 + 4) >> 3
// = 10, and 138 after the level shift. One byte is written, so no pitch is needed.
void idctIslow1(const int16_t* in, const uint16_t* q, uint8_t* out) {
    *out = clamp255(((int64_t{in[0]} * q[0] + 4) >> 3) + 128);
}

namespace {
// The products of the row and column factors of kAanFactor with 14 fraction bits: entry 9 is
// 1.387039845 squared times 16384, or 31521.
const int32_t kAanScale[64] = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  22725, 31521, 29692, 26722, 22725,
    17855, 12299, 6270,  21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,  19266, 26722,
    25172, 22654, 19266, 15137, 10426, 5315,  16384, 22725, 21407, 19266, 16384, 12873, 8867,
    4520,  12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552,  8867,  12299, 11585, 10426,
    8867,  6967,  4799,  2446,  4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247};
// The scale that the AAN butterflies leave out for each coefficient index. Multiplying it into the
// quantiser tables costs nothing per block.
const double kAanFactor[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                              1.0, 0.785694958, 0.541196100, 0.275899379};
}  // namespace

// Derives both AAN tables from quantiser table t, so it has to run again when that table changes
// and before idctBlock is used in a mode that reads them. The integer form keeps 14 - 12 = 2
// fraction bits: a quantiser of 16 at index 0 gives (262144 + 2048) >> 12 = 64.
void buildDctTables(MJpegDecodeContext* s, int t) {
    for (int i = 0; i < 64; ++i) {
        s->dctTableInt[t][i] =
            static_cast<int32_t>((int64_t{s->quant_tables[t][i]} * kAanScale[i] + 2048) >> 12);
        s->dctTableFloat[t][i] =
            static_cast<float>(s->quant_tables[t][i] * kAanFactor[i / 8] * kAanFactor[i % 8]);
    }
}

// Fast integer transform (AAN, 8 fraction bits); the final shift truncates (mode 2) or rounds
// (mode 12).
void idctIfastRounded(const int16_t* coef, const int32_t* table, uint8_t* out, int pitch,
                      bool rounded) {
    // Constants have 8 fraction bits (362 is about 1.414). The shift rounds down for negative
    // products as well: mul(-1, 362) is -2.
    auto mul = [](int64_t v, int64_t c) { return (v * c) >> 8; };
    int64_t ws[64];
    for (int pass = 0; pass < 2; ++pass) {
        // k is the column in pass 0 and the row in pass 1; the workspace keeps the natural layout,
        // so no transpose is needed.
        for (int k = 0; k < 8; ++k) {
            int64_t in[8];
            if (pass == 0) {
                for (int r = 0; r < 8; ++r) in[r] = int64_t{coef[r * 8 + k]} * table[r * 8 + k];
            } else {
                for (int c = 0; c < 8; ++c) in[c] = ws[k * 8 + c];
            }
            int64_t o[8];
            // A column of DC alone would give the same eight values in full, every product being
            // zero; this only saves work.
            if (pass == 0 && !in[1] && !in[2] && !in[3] && !in[4] && !in[5] && !in[6] && !in[7]) {
                for (int i = 0; i < 8; ++i) o[i] = in[0];
            } else {
                int64_t tmp10 = in[0] + in[4], tmp11 = in[0] - in[4], tmp13 = in[2] + in[6];
                int64_t tmp12 = mul(in[2] - in[6], 362) - tmp13;
                int64_t t0 = tmp10 + tmp13, t3 = tmp10 - tmp13, t1 = tmp11 + tmp12,
                        t2 = tmp11 - tmp12;
                int64_t z13 = in[5] + in[3], z10 = in[5] - in[3], z11 = in[1] + in[7],
                        z12 = in[1] - in[7];
                int64_t t7 = z11 + z13;
                int64_t u11 = mul(z11 - z13, 362);
                int64_t z5 = mul(z10 + z12, 473);
                int64_t u10 = mul(z12, 277) - z5;
                int64_t u12 = mul(z10, -669) + z5;
                // Each term uses the one before it: t5 needs t6, and t4 needs t5.
                int64_t t6 = u12 - t7, t5 = u11 - t6, t4 = u10 + t5;
                o[0] = t0 + t7;
                o[7] = t0 - t7;
                o[1] = t1 + t6;
                o[6] = t1 - t6;
                o[2] = t2 + t5;
                o[5] = t2 - t5;
                // The signs are the other way round for this pair: output 4 is the sum and output
                // 3 the difference.
                o[4] = t3 + t4;
                o[3] = t3 - t4;
            }
            if (pass == 0) {
                for (int r = 0; r < 8; ++r) ws[r * 8 + k] = o[r];
            } else {
                // Two fraction bits from the table and three for the transform's factor 8 make the
                // shift of 5. For o[c] = 24 truncation gives 128, and rounding gives 40 >> 5 = 1,
                // so 129.
                for (int c = 0; c < 8; ++c)
                    out[k * pitch + c] = clamp255(((o[c] + (rounded ? 16 : 0)) >> 5) + 128);
            }
        }
    }
}

void idctIfast(const int16_t* coef, const int32_t* table, uint8_t* out, int pitch) {
    idctIfastRounded(coef, table, out, pitch, false);
}

// Float AAN transform. Output forms: 0 truncate after +128.5 (modes 3, 14), 1 round half up
// (mode 13), 2 the unscaled 8x result (x + 4) >> 3 (mode 6, without the 1/8 prescale).
void idctFloatForm(const int16_t* coef, const float* table, uint8_t* out, int pitch, int form) {
    // Forms 0 and 1 take the factor 1/8 here; form 2 leaves the result eight times too large and
    // divides it in integers at the end.
    const float pre = form == 2 ? 1.0f : 0.125f;
    float ws[64];
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < 8; ++k) {
            float in[8];
            if (pass == 0) {
                for (int r = 0; r < 8; ++r) in[r] = coef[r * 8 + k] * (table[r * 8 + k] * pre);
            } else {
                for (int c = 0; c < 8; ++c) in[c] = ws[k * 8 + c];
            }
            float o[8];
            // The test looks at the raw coefficients and skips the butterflies when the column
            // holds DC alone.
            if (pass == 0 && !coef[8 + k] && !coef[16 + k] && !coef[24 + k] && !coef[32 + k] &&
                !coef[40 + k] && !coef[48 + k] && !coef[56 + k]) {
                for (int i = 0; i < 8; ++i) o[i] = in[0];
            } else {
                float tmp10 = in[0] + in[4], tmp11 = in[0] - in[4], tmp13 = in[2] + in[6];
                // The floating-point operations round one by one, so regrouping these expressions
                // could change samples that lie close to a rounding limit.
                float tmp12 = (in[2] - in[6]) * 1.414213562f - tmp13;
                float t0 = tmp10 + tmp13, t3 = tmp10 - tmp13, t1 = tmp11 + tmp12,
                      t2 = tmp11 - tmp12;
                float z13 = in[5] + in[3], z10 = in[5] - in[3], z11 = in[1] + in[7],
                      z12 = in[1] - in[7];
                float t7 = z11 + z13;
                float u11 = (z11 - z13) * 1.414213562f;
                float z5 = (z10 + z12) * 1.847759065f;
                float u10 = z12 * 1.082392200f - z5;
                float u12 = z10 * -2.613125930f + z5;
                float t6 = u12 - t7, t5 = u11 - t6, t4 = u10 + t5;
                o[0] = t0 + t7;
                o[7] = t0 - t7;
                o[1] = t1 + t6;
                o[6] = t1 - t6;
                o[2] = t2 + t5;
                o[5] = t2 - t5;
                o[4] = t3 + t4;
                o[3] = t3 - t4;
            }
            if (pass == 0) {
                for (int r = 0; r < 8; ++r) ws[r * 8 + k] = o[r];
            } else {
                for (int c = 0; c < 8; ++c) {
                    // Limits the value before the conversion, as converting a float outside the
                    // range of int is undefined. The bounds lie far beyond 0..255, so the clamp
                    // below still gives the right end.
                    float x = std::min(1e6f, std::max(-1e6f, o[c]));
                    int iv;
                    if (form == 0)
                        iv = static_cast<int>(x + 128.5f);
                    else if (form == 1)
                        iv = static_cast<int>(std::floor(x + 0.5f)) + 128;
                    else
                        iv = ((static_cast<int>(x) + 4) >> 3) + 128;
                    out[k * pitch + c] = clamp255(iv);
                }
            }
        }
    }
}

void idctFloat(const int16_t* coef, const float* table, uint8_t* out, int pitch) {
    idctFloatForm(coef, table, out, pitch, 0);
}

namespace {

using V16 = simde__m128i;

// True when some lane of x is outside [-16384, 16383] (bits 15 and 14 differ).
inline V16 outside14(V16 x) {
    // The answer is only bit 15 of each lane, so the caller has to mask the others. For 16384
    // (0x4000) the result is 0xC000 with the bit set; for 16383 (0x3FFF) it is 0x4001 with the bit
    // clear.
    return simde_mm_xor_si128(x, simde_mm_slli_epi16(x, 1));
}

// Every bit of x clear (not SIMDe's test of all zeros, whose form without SSE4.1 answers for
// either half alone).
inline bool allZero(V16 x) {
    return simde_mm_movemask_epi8(simde_mm_cmpeq_epi8(x, simde_mm_setzero_si128())) == 0xFFFF;
}

}  // namespace

// The accurate transform in eight 16-bit lanes: every product and sum in 32 bits as in the scalar
// form, the 16-bit lanes holding the dequantised coefficients and the first pass's results. Blocks
// whose values do not fit those lanes (far beyond what an 8-bit picture holds, where 32-bit sums
// could overflow as well) take the scalar form.
void idctIslowLanes(const int16_t* coef, const uint16_t* quant, uint8_t* out, int pitch) {
    V16 m[8];
    // Collects bits from all rows and is tested once after the loop, so the loop has no branch for
    // each row.
    V16 over = simde_mm_setzero_si128();
    for (int r = 0; r < 8; ++r) {
        V16 c = simde_mm_loadu_si128(reinterpret_cast<const V16*>(coef + r * 8));
        V16 q = simde_mm_loadu_si128(reinterpret_cast<const V16*>(quant + r * 8));
        // the unsigned product of |c| and q, 32 bits in two halves, is at most 14 bits: then the
        // signed product is exact in 16 bits (and so are the pass's first sums)
        V16 a = simde_mm_abs_epi16(c), lo = simde_mm_mullo_epi16(a, q);
        // Nonzero once |c| * q reaches 16384: -100 * 163 passes, -100 * 164 is caught. A
        // coefficient of -32768 is handled too, as its absolute value reads as 32768 in an
        // unsigned product.
        over = simde_mm_or_si128(
            over, simde_mm_or_si128(simde_mm_mulhi_epu16(a, q), simde_mm_srli_epi16(lo, 14)));
        m[r] = simde_mm_mullo_epi16(c, q);
    }
    V16 res[8];
    bool fits = allZero(over);
    // coefficients within the first four rows and columns: both passes see zero inputs 4..7
    const V16 outer = simde_mm_or_si128(
        simde_mm_or_si128(simde_mm_or_si128(m[4], m[5]), simde_mm_or_si128(m[6], m[7])),
        simde_mm_srli_si128(
            simde_mm_or_si128(simde_mm_or_si128(m[0], m[1]), simde_mm_or_si128(m[2], m[3])), 8));
    // A product such as 256 * 256 wraps to zero in m and could look empty here, but it also sets
    // over, and low then has no effect because the scalar form takes the block.
    const bool low = allZero(outer);
    if (fits) {
        // Zero columns stay zero through this pass and become zero rows after the transpose, so
        // one test serves both passes.
        if (low)
            llm::passLow<JpegLanes::Lanes128, kConstBits - kPass1Bits>(m, res);
        else
            llm::pass<JpegLanes::Lanes128, kConstBits - kPass1Bits>(m, res);
        V16 t = simde_mm_setzero_si128();
        for (int r = 0; r < 8; ++r) t = simde_mm_or_si128(t, outside14(res[r]));
        // The mask 0xAAAA keeps the high byte of each lane, whose top bit is bit 15. First-pass
        // results too large for the second pass's sums are caught here.
        fits = (simde_mm_movemask_epi8(t) & 0xAAAA) == 0;
    }
    if (!fits) {
        // Nothing has been written to out yet, and the scalar form starts again from the
        // coefficients, so the partial results do not matter.
        idctIslowScalar(coef, quant, out, pitch);
        return;
    }
    // Each pass works down the registers, one column per lane, so the block is turned before the
    // row pass and turned back after it. m is reused as the output.
    JpegLanes::transpose8x8x16(res);
    if (low)
        llm::passLow<JpegLanes::Lanes128, kConstBits + kPass1Bits + 3>(res, m);
    else
        llm::pass<JpegLanes::Lanes128, kConstBits + kPass1Bits + 3>(res, m);
    JpegLanes::transpose8x8x16(m);
    const V16 bias = simde_mm_set1_epi16(128);
    for (int r = 0; r < 8; r += 2) {
        // Two rows share a register: the unsigned pack clamps them to 0..255, and the low and high
        // halves go to neighbouring output rows.
        V16 w = simde_mm_packus_epi16(simde_mm_add_epi16(m[r], bias),
                                      simde_mm_add_epi16(m[r + 1], bias));
        simde_mm_storel_epi64(reinterpret_cast<V16*>(out + r * pitch), w);
        simde_mm_storel_epi64(reinterpret_cast<V16*>(out + (r + 1) * pitch),
                              simde_mm_srli_si128(w, 8));
    }
}

void idctIslow(const int16_t* coef, const uint16_t* quant, uint8_t* out, int pitch) {
    idctIslowLanes(coef, quant, out, pitch);
}

#if !KV_JPEG_AVX2
// Gives a build without the AVX2 code the same pair function, done as two single blocks. The two
// blocks are independent, each with its own quantiser table, output and pitch.
void idctIslowPairAvx2(const int16_t* const coef[2], const uint16_t* const quant[2],
                       uint8_t* const out[2], const int pitch[2]) {
    for (int b = 0; b < 2; ++b) idctIslowLanes(coef[b], quant[b], out[b], pitch[b]);
}
#endif

void idctIslowPair(const int16_t* const coef[2], const uint16_t* const quant[2],
                   uint8_t* const out[2], const int pitch[2]) {
    if (JpegLanes::avx2Lanes()) {
        idctIslowPairAvx2(coef, quant, out, pitch);
        return;
    }
    for (int b = 0; b < 2; ++b) idctIslowLanes(coef[b], quant[b], out[b], pitch[b]);
}

// A block of DC alone: every sample is the scalar form's value.
void idctIslowDc(int coef0, int quant0, uint8_t* out, int pitch) {
    // The caller must know that the block has no AC, since only the DC is seen here. With -3 and
    // quantiser 16 the product is -48, which rounds to -6, so all 64 samples are 122.
    const int64_t ws = int64_t{coef0} * quant0 * (1 << kPass1Bits);
    const uint8_t v = clamp255(descale(ws, kPass1Bits + 3) + 128);
    for (int r = 0; r < 8; ++r) memset(out + r * pitch, v, 8);
}

namespace {

// Dequantised coefficients with the level shift in DC (modes 7, 8, 9).
void dequantShifted(const int16_t* coef, const uint16_t* q, int64_t* c) {
    for (int i = 0; i < 64; ++i) c[i] = int64_t{coef[i]} * q[i];
    // 1024 is 128 * 8, so after the transform's division by 8 every sample is already raised by
    // 128; the modes that use this must not add it again.
    c[0] += 1024;
}

// Mode 7: LL&M with rows first, 11-bit descale into 16 bits, then columns descaled by 18.
void idctLlmRowsFirst(const int16_t* coef, const uint16_t* q, uint8_t* out, int pitch) {
    int64_t c[64], ws[64];
    dequantShifted(coef, q, c);
    // One line of the transform with separate strides for input and output, so the same code
    // serves rows (stride 1) and columns (stride 8). sat16 limits the results to the signed 16-bit
    // range.
    auto llm = [](const int64_t* in, int st, int64_t* o, int ost, int shift, bool sat16) {
        int64_t z2 = in[2 * st], z3 = in[6 * st];
        int64_t z1 = (z2 + z3) * FIX_0_541196100;
        int64_t tmp2 = z1 + z3 * -FIX_1_847759065, tmp3 = z1 + z2 * FIX_0_765366865;
        int64_t tmp0 = (in[0] + in[4 * st]) * (1 << kConstBits),
                tmp1 = (in[0] - in[4 * st]) * (1 << kConstBits);
        int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
        // The odd inputs are copied because they are scaled in place below, while the input array
        // is constant.
        int64_t a = in[7 * st], b = in[5 * st], cc = in[3 * st], d = in[st];
        z1 = a + d;
        z2 = b + cc;
        z3 = a + cc;
        int64_t z4 = b + d, z5 = (z3 + z4) * FIX_1_175875602;
        a *= FIX_0_298631336;
        b *= FIX_2_053119869;
        cc *= FIX_3_072711026;
        d *= FIX_1_501321110;
        z1 *= -FIX_0_899976223;
        z2 *= -FIX_2_562915447;
        z3 = z3 * -FIX_1_961570560 + z5;
        z4 = z4 * -FIX_0_390180644 + z5;
        a += z1 + z3;
        b += z2 + z4;
        cc += z2 + z3;
        d += z1 + z4;
        const int64_t r[8] = {tmp10 + d, tmp11 + cc, tmp12 + b,  tmp13 + a,
                              tmp13 - a, tmp12 - b,  tmp11 - cc, tmp10 - d};
        for (int i = 0; i < 8; ++i) {
            int64_t v = descale(r[i], shift);
            // 40000 is stored as 32767 in the row pass; the column pass leaves its values to the
            // final byte clamp.
            o[i * ost] = sat16 ? std::min<int64_t>(32767, std::max<int64_t>(-32768, v)) : v;
        }
    };
    // The order of the passes affects the samples: the rows are rounded and saturated before the
    // columns see them.
    for (int r = 0; r < 8; ++r) llm(c + r * 8, 1, ws + r * 8, 1, 11, true);
    int64_t res[64];
    for (int col = 0; col < 8; ++col) llm(ws + col, 8, res + col, 8, 18, false);
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 8; ++i) out[r * pitch + i] = clamp255(res[r * 8 + i]);
}

// Mode 8: AAN float with a fixed prescale; products in double precision rounded to float.
void idctAanPrescaled(const int16_t* coef, const uint16_t* q, uint8_t* out, int pitch) {
    int64_t c[64];
    dequantShifted(coef, q, c);
    float v[64];
    for (int i = 0; i < 64; ++i)
        v[i] = static_cast<float>(static_cast<double>(c[i]) *
                                  (kAanFactor[i / 8] * kAanFactor[i % 8] / 8.0));
    // Products are formed in double and rounded to float once per expression, while the plain sums
    // stay in float; moving an f() could change the last bit of a result.
    auto f = [](double x) { return static_cast<float>(x); };
    // Works in place: all eight inputs are read into locals before the results in r are written
    // back over them.
    auto line = [&](float* x, int st) {
        float s04 = x[0] + x[4 * st], d04 = x[0] - x[4 * st], s26 = x[2 * st] + x[6 * st],
              d26 = x[2 * st] - x[6 * st];
        float s17 = x[st] + x[7 * st], d17 = x[st] - x[7 * st], s53 = x[5 * st] + x[3 * st],
              d53 = x[5 * st] - x[3 * st];
        float g = s26 + s04, h = s17 + s53;
        float l = f(double(d26) * 1.4142135623730951) - s26;
        float m = l + d04;
        float z = f(double(d53) * -0.7653668647301797 + double(d17) * 1.8477590650225735) - h;
        float o = f(double(s17 - s53) * 1.4142135623730951) - z;
        float lp = d04 - l, e = s04 - s26;
        float w = f(double(d17) * -0.7653668647301795 - double(d53) * 1.8477590650225735) + o;
        const float r[8] = {h + g, z + m, o + lp, e - w, w + e, lp - o, m - z, g - h};
        for (int i = 0; i < 8; ++i) x[i * st] = r[i];
    };
    for (int r = 0; r < 8; ++r) line(v + r * 8, 1);
    for (int col = 0; col < 8; ++col) line(v + col, 8);
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 8; ++i) {
            float x = std::min(1e6f, std::max(-1e6f, v[r * 8 + i]));
            // nearbyint follows the current rounding mode, by default to nearest with ties to
            // even, so 2.5 becomes 2. The level shift is already in the DC.
            out[r * pitch + i] = clamp255(static_cast<int64_t>(std::nearbyint(x)));
        }
}

// Modes 9 to 11: the 16383-based integer transform; variant 1 takes the DC-only row shortcut.
void idctW16383(const int16_t* coef, const uint16_t* q, uint8_t* out, int pitch, bool shortcut) {
    const int64_t W1 = 22725, W2 = 21407, W3 = 19266, W4 = 16383, W5 = 12873, W6 = 8867, W7 = 4520;
    int64_t c[64], ws[64];
    dequantShifted(coef, q, c);
    // K is the rounding term and S the shift. K is part of each even sum, so it enters all eight
    // outputs once, whether the odd sum is added or subtracted.
    auto line = [&](const int64_t* x, int st, int64_t K, int S, int64_t* o, bool rows) {
        // The shortcut can change the result, as W4 is 16383 and not 16384: for x[0] = 2048 it
        // gives 16384, while the full calculation gives (16383 * 2048 + 1024) >> 11 = 16383. This
        // is why it is a parameter.
        if (rows && shortcut && !x[st] && !x[2 * st] && !x[3 * st] && !x[4 * st] && !x[5 * st] &&
            !x[6 * st] && !x[7 * st]) {
            int64_t v = std::min<int64_t>(32767, std::max<int64_t>(-32768, x[0] * 8));
            for (int i = 0; i < 8; ++i) o[i * st] = v;
            return;
        }
        int64_t a0 = W4 * (x[0] + x[4 * st]) + W2 * x[2 * st] + W6 * x[6 * st] + K;
        int64_t a1 = W4 * (x[0] - x[4 * st]) + W6 * x[2 * st] - W2 * x[6 * st] + K;
        int64_t a2 = W4 * (x[0] - x[4 * st]) - W6 * x[2 * st] + W2 * x[6 * st] + K;
        int64_t a3 = W4 * (x[0] + x[4 * st]) - W2 * x[2 * st] - W6 * x[6 * st] + K;
        int64_t b0 = W1 * x[st] + W3 * x[3 * st] + W5 * x[5 * st] + W7 * x[7 * st];
        int64_t b1 = W3 * x[st] - W7 * x[3 * st] - W1 * x[5 * st] - W5 * x[7 * st];
        int64_t b2 = W5 * x[st] - W1 * x[3 * st] + W7 * x[5 * st] + W3 * x[7 * st];
        int64_t b3 = W7 * x[st] - W5 * x[3 * st] + W3 * x[5 * st] - W1 * x[7 * st];
        const int64_t r[8] = {(a0 + b0) >> S, (a1 + b1) >> S, (a2 + b2) >> S, (a3 + b3) >> S,
                              (a3 - b3) >> S, (a2 - b2) >> S, (a1 - b1) >> S, (a0 - b0) >> S};
        for (int i = 0; i < 8; ++i)
            o[i * st] = rows ? std::min<int64_t>(32767, std::max<int64_t>(-32768, r[i])) : r[i];
    };
    for (int r = 0; r < 8; ++r) line(c + r * 8, 1, 1024, 11, ws + r * 8, true);
    int64_t res[64];
    // The column bias is W4 * 32 = 524256, slightly less than half of 1 << 20 (524288); it equals
    // adding 32 to the line's first value before the multiplication.
    for (int col = 0; col < 8; ++col) line(ws + col, 8, W4 * 32, 20, res + col, false);
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 8; ++i) out[r * pitch + i] = clamp255(res[r * 8 + i]);
}

}  // namespace

// A reduced or enlarged output size takes precedence over idctflag and uses the plain quantiser
// table. The caller's output area must match the size, from one byte to 16 x 16. Modes 2, 3, 6,
// 12, 13 and 14 read tables made by buildDctTables, and coded matters only in the accurate
// transform's case.
void idctBlock(MJpegDecodeContext* s, const int16_t* coef, int tq, uint8_t* out, int pitch,
               int coded) {
    switch (s->down_sample) {
        case 16:
            idctIslow16(coef, s->quant_tables[tq], out, pitch);
            return;
        case 7:
            idctIslow7(coef, s->quant_tables[tq], out, pitch);
            return;
        case 6:
            idctIslow6(coef, s->quant_tables[tq], out, pitch);
            return;
        case 5:
            idctIslow5(coef, s->quant_tables[tq], out, pitch);
            return;
        case 4:
            idctIslow4(coef, s->quant_tables[tq], out, pitch);
            return;
        case 3:
            idctIslow3(coef, s->quant_tables[tq], out, pitch);
            return;
        case 2:
            idctIslow2(coef, s->quant_tables[tq], out, pitch);
            return;
        case 1:
            idctIslow1(coef, s->quant_tables[tq], out);
            return;
        default:
            break;
    }
    switch (s->idctflag) {
        case JPEG_IDCT_ZV_DEFAULT:
            // true puts the level shift into the DC, since this transform adds no 128 at its end.
            idctAp922(coef, s->quant_tables[tq], true, out, pitch);
            break;
        case 2:
            idctIfast(coef, s->dctTableInt[tq], out, pitch);
            break;
        case 3:
        case 14:
            idctFloat(coef, s->dctTableFloat[tq], out, pitch);
            break;
        case 6:
            idctFloatForm(coef, s->dctTableFloat[tq], out, pitch, 2);
            break;
        case 7:
            idctLlmRowsFirst(coef, s->quant_tables[tq], out, pitch);
            break;
        case 8:
            idctAanPrescaled(coef, s->quant_tables[tq], out, pitch);
            break;
        case 9:
        case 11:
            idctW16383(coef, s->quant_tables[tq], out, pitch, false);
            break;
        case 10:
            idctW16383(coef, s->quant_tables[tq], out, pitch, true);
            break;
        case 12:
            idctIfastRounded(coef, s->dctTableInt[tq], out, pitch, true);
            break;
        case 13:
            idctFloatForm(coef, s->dctTableFloat[tq], out, pitch, 1);
            break;
        // Every idctflag value not listed above gets the accurate transform. A count of 1 means
        // that nothing after the DC was coded, so the flat fill gives the full transform's
        // samples.
        default:
            if (coded == 1)
                idctIslowDc(coef[0], s->quant_tables[tq][0], out, pitch);
            else
                idctIslow(coef, s->quant_tables[tq], out, pitch);
            break;
    }
}

void idctBlocks(MJpegDecodeContext* s, int n, const int16_t (*coef)[64], const int* tq,
                uint8_t* const* out, const int* pitch, const int* coded) {
    // blocks idctBlock sends to the accurate transform (a mode that reaches its default case
    // without being JPEG_IDCT_ISLOW only goes unpaired); a block of DC alone goes with a neighbour
    // that takes the full transform, which gives it the same samples at no cost of its own
    const bool islow = s->idctflag == JPEG_IDCT_ISLOW && s->down_sample == 8;
    // Read once for the whole call, so the choice is not repeated for every pair.
    const bool avx2 = JpegLanes::avx2Lanes();
    for (int b = 0; b < n; ++b) {
        // Two neighbours of DC alone are not paired. With counts 1, 1, 5, block 0 goes alone
        // through the cheap fill and block 1 is then paired with block 2.
        if (islow && b + 1 < n && (coded[b] != 1 || coded[b + 1] != 1)) {
            const int16_t* const c[2] = {coef[b], coef[b + 1]};
            const uint16_t* const q[2] = {s->quant_tables[tq[b]], s->quant_tables[tq[b + 1]]};
            uint8_t* const o[2] = {out[b], out[b + 1]};
            const int p[2] = {pitch[b], pitch[b + 1]};
            if (avx2)
                idctIslowPairAvx2(c, q, o, p);
            else
                idctIslowPair(c, q, o, p);
            // Steps over the second block of the pair; the loop's own increment passes the first.
            ++b;
            continue;
        }
        // Takes what was not paired: other modes and sizes, a last block without a neighbour, and
        // blocks of DC alone.
        idctBlock(s, coef[b], tq[b], out[b], pitch[b], coded[b]);
    }
}

}  // namespace JpegDec

bool JpegLanes::avx2Lanes() {
#if KV_JPEG_AVX2
    // The processor is asked once, on the first call, and the answer is kept. In a build without
    // the AVX2 code the function answers false, so callers stay on the 128-bit lanes.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

bool JpegLanes::bmi2() {
#if KV_JPEG_AVX2
    // All three features are required together, because code compiled for them may use any of
    // their instructions. LZCNT has to be tested by itself: a processor without it runs the same
    // encoding as BSR and gives a different number.
    static const bool has = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                            __builtin_cpu_supports("lzcnt");
    return has;
#else
    return false;
#endif
}
