// The encoder's default forward transform and its quantiser, written over a set of lane operations
// (JpegLanes.h): one 128-bit set for a block, the 256-bit one for two.
#pragma once

#include <cstdint>

#include "app/jpeg/JpegLanes.h"

namespace JpegEnc {
namespace fdct {

// (x * kx + y * ky + 32768) >> 16 in each 16-bit lane.
template <class L>
inline typename L::V rndPair(typename L::V x, typename L::V y, int kx, int ky) {
    using V = typename L::V;
    const V k =
        L::set32(static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(kx))) |
                                      (static_cast<uint32_t>(static_cast<uint16_t>(ky)) << 16)));
    const V half = L::set32(32768);
    V lo = L::template srai32<16>(L::add32(L::madd16(L::unpacklo16(x, y), k), half));
    V hi = L::template srai32<16>(L::add32(L::madd16(L::unpackhi16(x, y), k), half));
    return L::packs32(lo, hi);
}

// Default transform in eight 16-bit lanes: the result is the T.81 DCT, unquantised. Constants
// above 32767 are split as K - 65536, the 65536 part added back exactly after the rounding.
// (x * k + 32768) >> 16 in each 16-bit lane: the high half of the product, plus one where the low
// half reaches 32768.
template <class L>
inline typename L::V rndMul(typename L::V x, int k) {
    const typename L::V kk = L::set16(static_cast<int16_t>(k));
    return L::add16(L::mulhi16(x, kk), L::template srli16<15>(L::mullo16(x, kk)));
}

// One pass of the default transform over the eight lanes, then the transpose.
template <class L, int pass>
inline void defaultPass(typename L::V* x) {
    using V = typename L::V;
    V s07 = L::add16(x[0], x[7]), s16 = L::add16(x[1], x[6]);
    V s25 = L::add16(x[2], x[5]), s34 = L::add16(x[3], x[4]);
    V d07 = L::sub16(x[0], x[7]), d16 = L::sub16(x[1], x[6]);
    V d25 = L::sub16(x[2], x[5]), d34 = L::sub16(x[3], x[4]);
    V y[8];
    V sa = L::add16(s07, s34), sb = L::add16(s16, s25);
    V A = L::sub16(s07, s34), B = L::sub16(s16, s25);
    V a, b;
    if (pass == 0) {
        y[0] = L::add16(sa, sb);
        y[4] = L::sub16(sa, sb);
        V A2 = L::add16(A, A), B2 = L::add16(B, B);
        y[2] = L::add16(A2, rndPair<L>(A2, B2, 42813 - 65536, 17734));
        y[6] = L::sub16(rndPair<L>(A2, B2, 17734, 65536 - 42813), B2);
        V e07 = L::add16(d07, d07), e34 = L::add16(d34, d34);
        a = L::add16(e07, rndMul<L>(e07, 46341 - 65536));
        b = L::add16(e34, rndMul<L>(e34, 46341 - 65536));
    } else {
        const V four = L::set16(4);
        y[0] = L::template srai16<3>(L::add16(L::add16(sa, sb), four));
        y[4] = L::template srai16<3>(L::add16(L::sub16(sa, sb), four));
        y[2] = rndPair<L>(A, B, 10703, 4433);
        y[6] = rndPair<L>(A, B, 4433, -10703);
        a = L::add16(d07, rndMul<L>(d07, 46341 - 65536));
        b = L::add16(d34, rndMul<L>(d34, 46341 - 65536));
        a = L::add16(a, a);
        b = L::add16(b, b);
    }
    V w = L::add16(L::add16(a, d16), d25);
    V Bv = L::sub16(L::add16(b, d16), d25);
    V u = L::sub16(L::sub16(a, d16), d25);
    V t = L::add16(L::sub16(b, d16), d25);
    if (pass == 0) {
        y[1] = L::add16(w, rndPair<L>(w, Bv, 64277 - 65536, 12785));
        y[7] = L::sub16(rndPair<L>(w, Bv, 12785, 65536 - 64277), Bv);
        y[3] = L::add16(L::sub16(u, t), rndPair<L>(u, t, 54491 - 65536, 65536 - 36410));
        y[5] = L::add16(L::add16(u, t), rndPair<L>(u, t, 36410 - 65536, 54491 - 65536));
    } else {
        y[1] = rndPair<L>(w, Bv, 8034, 1598);
        y[7] = rndPair<L>(w, Bv, 1598, -8034);
        y[3] = rndPair<L>(u, t, 6811, -4551);
        y[5] = rndPair<L>(u, t, 4551, 6811);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) x[i] = y[i];
    JpegLanes::transpose8x8x16<L>(x);
}

// The default quantiser on the transform's lanes: recip is a multiple of 8 (see
// jpegenc_build_reciprocals), so (y * recip + 32768) >> 16 is (y * recip / 8 + 4096) >> 13, one
// multiply-add in 16-bit lanes. r[i] holds row i of the divisors recip / 8; out receives row i.
template <class L, class Store>
inline void quantDefault(const typename L::V* y, const typename L::V* r, Store store) {
    using V = typename L::V;
    const V one = L::set16(1), round = L::set16(4096);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        V lo = L::madd16(L::unpacklo16(y[i], one), L::unpacklo16(r[i], round));
        V hi = L::madd16(L::unpackhi16(y[i], one), L::unpackhi16(r[i], round));
        store(i, L::packs32(L::template srai32<13>(lo), L::template srai32<13>(hi)));
    }
}

// (a * ka + b * kb + 2^(shift - 1)) >> shift in 32 bits, for the 16-bit lanes a and b.
template <class L, int shift>
inline typename L::V descalePair(typename L::V a, typename L::V b, int ka, int kb) {
    using V = typename L::V;
    const V k =
        L::set32(static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(ka))) |
                                      (static_cast<uint32_t>(static_cast<uint16_t>(kb)) << 16)));
    const V half = L::set32(1 << (shift - 1));
    V lo = L::template srai32<shift>(L::add32(L::madd16(L::unpacklo16(a, b), k), half));
    V hi = L::template srai32<shift>(L::add32(L::madd16(L::unpackhi16(a, b), k), half));
    return L::packs32(lo, hi);
}

// The sum of two such products of the pairs (a, b) and (c, d), descaled once.
template <class L, int shift>
inline typename L::V descaleQuad(typename L::V a, typename L::V b, int ka, int kb, typename L::V c,
                                 typename L::V d, int kc, int kd) {
    using V = typename L::V;
    auto k = [](int x, int y) {
        return L::set32(
            static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(x))) |
                                 (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16)));
    };
    const V kab = k(ka, kb), kcd = k(kc, kd), half = L::set32(1 << (shift - 1));
    V lo = L::add32(L::madd16(L::unpacklo16(a, b), kab), L::madd16(L::unpacklo16(c, d), kcd));
    V hi = L::add32(L::madd16(L::unpackhi16(a, b), kab), L::madd16(L::unpackhi16(c, d), kcd));
    return L::packs32(L::template srai32<shift>(L::add32(lo, half)),
                      L::template srai32<shift>(L::add32(hi, half)));
}

// One pass of the accurate integer transform (IJG "islow", LL&M: 13 fraction bits, 2 extra bits
// after the first pass) along the lines x[0..7], lane by lane. Every product and sum is the one of
// the 32-bit form; the sums the 32-bit form multiplies (z1, z5 and their like) are regrouped so
// that each product pair is one multiply-add. For level-shifted 8-bit samples every value between
// the products fits 16 bits, as in the 32-bit form.
template <class L, int pass>
inline void islowPass(typename L::V* x) {
    using V = typename L::V;
    constexpr int sh = pass == 0 ? 13 - 2 : 13 + 2;
    V tmp0 = L::add16(x[0], x[7]), tmp7 = L::sub16(x[0], x[7]);
    V tmp1 = L::add16(x[1], x[6]), tmp6 = L::sub16(x[1], x[6]);
    V tmp2 = L::add16(x[2], x[5]), tmp5 = L::sub16(x[2], x[5]);
    V tmp3 = L::add16(x[3], x[4]), tmp4 = L::sub16(x[3], x[4]);
    V tmp10 = L::add16(tmp0, tmp3), tmp13 = L::sub16(tmp0, tmp3);
    V tmp11 = L::add16(tmp1, tmp2), tmp12 = L::sub16(tmp1, tmp2);
    if (pass == 0) {
        V s = L::add16(tmp10, tmp11), d = L::sub16(tmp10, tmp11);
        s = L::add16(s, s);
        d = L::add16(d, d);
        x[0] = L::add16(s, s);
        x[4] = L::add16(d, d);
    } else {
        const V two = L::set16(2);
        x[0] = L::template srai16<2>(L::add16(L::add16(tmp10, tmp11), two));
        x[4] = L::template srai16<2>(L::add16(L::sub16(tmp10, tmp11), two));
    }
    // z1 = (tmp12 + tmp13) * 0.541196100
    x[2] = descalePair<L, sh>(tmp12, tmp13, 4433, 4433 + 6270);
    x[6] = descalePair<L, sh>(tmp12, tmp13, 4433 - 15137, 4433);
    // z5 = (z3 + z4) * 1.175875602 with z3 = tmp4 + tmp6, z4 = tmp5 + tmp7; z1 = tmp4 + tmp7,
    // z2 = tmp5 + tmp6
    V z3 = L::add16(tmp4, tmp6), z4 = L::add16(tmp5, tmp7);
    x[7] = descaleQuad<L, sh>(tmp4, tmp7, 2446 - 7373, -7373, z3, z4, 9633 - 16069, 9633);
    x[5] = descaleQuad<L, sh>(tmp5, tmp6, 16819 - 20995, -20995, z3, z4, 9633, 9633 - 3196);
    x[3] = descaleQuad<L, sh>(tmp5, tmp6, -20995, 25172 - 20995, z3, z4, 9633 - 16069, 9633);
    x[1] = descaleQuad<L, sh>(tmp4, tmp7, -7373, 12299 - 7373, z3, z4, 9633, 9633 - 3196);
}

// The accurate transform of the rows x[0..7] of a block, in natural order (8 times the T.81 DCT).
template <class L>
inline void islow(typename L::V* x) {
    JpegLanes::transpose8x8x16<L>(x);
    islowPass<L, 0>(x);
    JpegLanes::transpose8x8x16<L>(x);
    islowPass<L, 1>(x);
}

// The divisor quantiser on the rows y[i]: q = ((|y| + c) * f) >> (s + 16) with the sign of y, as
// two unsigned high products (the second by 2^(16 - s)); divisors(t, i) gives row i of f (t 0), c
// (t 1) and 2^(16 - s) (t 2), loaded as each row needs them. Exact for the accurate transform's
// divisors (8 times a quantisation value, so s >= 3) and values.
template <class L, class Divisors, class Store>
inline void quantDivisors(const typename L::V* y, Divisors divisors, Store store) {
    using V = typename L::V;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        const V sign = L::template srai16<15>(y[i]);
        const V a = L::sub16(L::bitXor(y[i], sign), sign);
        const V q =
            L::mulhiu16(L::mulhiu16(L::add16(a, divisors(1, i)), divisors(0, i)), divisors(2, i));
        store(i, L::sub16(L::bitXor(q, sign), sign));
    }
}

}  // namespace fdct

// The default transform and quantiser of one block in 128-bit lanes (divisors recip / 8), and of
// two blocks in 256-bit lanes: only where JpegLanes::avx2Lanes() says so.
void fdctQuantLanes(const int16_t* in, const uint16_t* recip8, int16_t* out);
void fdctQuantPairAvx2(const int16_t* in0, const int16_t* in1, const uint16_t* recip8_0,
                       const uint16_t* recip8_1, int16_t* out0, int16_t* out1);
// The accurate transform and the divisor quantiser likewise: div holds the 64 reciprocals,
// corrections and scales of the block's table, one after the other (natural order).
void fdctIslowQuantLanes(const int16_t* in, const uint16_t (*div)[64], int16_t* out);
void fdctIslowQuantPairAvx2(const int16_t* in0, const int16_t* in1, const uint16_t (*div0)[64],
                            const uint16_t (*div1)[64], int16_t* out0, int16_t* out1);

}  // namespace JpegEnc
