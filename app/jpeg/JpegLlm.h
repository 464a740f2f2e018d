// The accurate LL&M inverse transform's constants (IJG "islow": 13 fraction bits, 2 extra bits
// after the first pass) and its vector pass, written over a set of lane operations (JpegLanes.h).
#pragma once

#include <cstdint>

namespace JpegDec {
namespace llm {

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;
constexpr int32_t FIX_0_298631336 = 2446, FIX_0_390180644 = 3196, FIX_0_541196100 = 4433,
                  FIX_0_765366865 = 6270, FIX_0_899976223 = 7373, FIX_1_175875602 = 9633,
                  FIX_1_501321110 = 12299, FIX_1_847759065 = 15137, FIX_1_961570560 = 16069,
                  FIX_2_053119869 = 16819, FIX_2_562915447 = 20995, FIX_3_072711026 = 25172;

// Pairs of 16-bit constants for the multiply-add of interleaved inputs (a, b): a * k0 + b * k1.
template <class L>
inline typename L::V pair(int32_t k0, int32_t k1) {
    return L::set32(static_cast<int32_t>((static_cast<uint32_t>(k1) << 16) |
                                         (static_cast<uint32_t>(k0) & 0xFFFF)));
}

// The last butterfly of a pass: the even part's sums (tmp10..tmp13) with the odd part's (o0..o3)
// into the eight outputs of one half, descaled.
template <class L, int shift>
inline void outputs(typename L::V tmp10, typename L::V tmp11, typename L::V tmp12,
                    typename L::V tmp13, typename L::V o0, typename L::V o1, typename L::V o2,
                    typename L::V o3, typename L::V* r) {
    r[0] = L::template srai32<shift>(L::add32(tmp10, o3));
    r[7] = L::template srai32<shift>(L::sub32(tmp10, o3));
    r[1] = L::template srai32<shift>(L::add32(tmp11, o2));
    r[6] = L::template srai32<shift>(L::sub32(tmp11, o2));
    r[2] = L::template srai32<shift>(L::add32(tmp12, o1));
    r[5] = L::template srai32<shift>(L::sub32(tmp12, o1));
    r[3] = L::template srai32<shift>(L::add32(tmp13, o0));
    r[4] = L::template srai32<shift>(L::sub32(tmp13, o0));
}

// One LL&M pass on eight vectors of eight 16-bit lanes (per 128-bit part), with the products and
// sums in 32 bits as the scalar form has them (the products regrouped so each pair is one
// multiply-add); outputs descaled by `shift` and packed to 16 bits (saturating).
template <class L, int shift>
inline void pass(const typename L::V* in, typename L::V* out) {
    using V = typename L::V;
    const V k23a = pair<L>(FIX_0_541196100 + FIX_0_765366865, FIX_0_541196100);
    const V k23b = pair<L>(FIX_0_541196100, FIX_0_541196100 - FIX_1_847759065);
    const V k34a = pair<L>(FIX_1_175875602 - FIX_1_961570560, FIX_1_175875602);
    const V k34b = pair<L>(FIX_1_175875602, FIX_1_175875602 - FIX_0_390180644);
    const V k71a = pair<L>(FIX_0_298631336 - FIX_0_899976223, -FIX_0_899976223);
    const V k71b = pair<L>(-FIX_0_899976223, FIX_1_501321110 - FIX_0_899976223);
    const V k53a = pair<L>(FIX_2_053119869 - FIX_2_562915447, -FIX_2_562915447);
    const V k53b = pair<L>(-FIX_2_562915447, FIX_3_072711026 - FIX_2_562915447);
    const V zero = L::zero();
    const V half = L::set32(1 << (shift - 1));
    V r[2][8];
#pragma GCC unroll 8
    for (int h = 0; h < 2; ++h) {
        auto il = [h](V a, V b) { return h ? L::unpackhi16(a, b) : L::unpacklo16(a, b); };
        // even part; the rounding half rides on the even terms
        V u26 = il(in[2], in[6]);
        V tmp3 = L::madd16(u26, k23a), tmp2 = L::madd16(u26, k23b);
        V s04 = L::add16(in[0], in[4]), d04 = L::sub16(in[0], in[4]);
        V tmp0 = L::add32(L::template srai32<16 - kConstBits>(il(zero, s04)), half);
        V tmp1 = L::add32(L::template srai32<16 - kConstBits>(il(zero, d04)), half);
        V tmp10 = L::add32(tmp0, tmp3), tmp13 = L::sub32(tmp0, tmp3);
        V tmp11 = L::add32(tmp1, tmp2), tmp12 = L::sub32(tmp1, tmp2);
        // odd part
        V u34 = il(L::add16(in[7], in[3]), L::add16(in[5], in[1]));
        V z3 = L::madd16(u34, k34a), z4 = L::madd16(u34, k34b);
        V u71 = il(in[7], in[1]), u53 = il(in[5], in[3]);
        V o0 = L::add32(L::madd16(u71, k71a), z3);
        V o3 = L::add32(L::madd16(u71, k71b), z4);
        V o1 = L::add32(L::madd16(u53, k53a), z4);
        V o2 = L::add32(L::madd16(u53, k53b), z3);
        outputs<L, shift>(tmp10, tmp11, tmp12, tmp13, o0, o1, o2, o3, r[h]);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) out[i] = L::packs32(r[0][i], r[1][i]);
}

// The same pass for lines whose inputs 4..7 are zero in every lane (a block's coefficients within
// its first four rows and columns, in both passes): each sum then reduces to one multiply-add of
// (in0, in2) or (in1, in3), the constants of the terms that remain added together, the products
// and sums as the 32-bit form has them.
template <class L, int shift>
inline void passLow(const typename L::V* in, typename L::V* out) {
    using V = typename L::V;
    constexpr int32_t k13 = 1 << kConstBits, k2 = FIX_0_541196100 + FIX_0_765366865;
    const V ke10 = pair<L>(k13, k2), ke13 = pair<L>(k13, -k2);
    const V ke11 = pair<L>(k13, FIX_0_541196100), ke12 = pair<L>(k13, -FIX_0_541196100);
    const V ko0 = pair<L>(FIX_1_175875602 - FIX_0_899976223, FIX_1_175875602 - FIX_1_961570560);
    const V ko1 = pair<L>(FIX_1_175875602 - FIX_0_390180644, FIX_1_175875602 - FIX_2_562915447);
    const V ko2 = pair<L>(FIX_1_175875602,
                          FIX_3_072711026 - FIX_2_562915447 - FIX_1_961570560 + FIX_1_175875602);
    const V ko3 = pair<L>(FIX_1_501321110 - FIX_0_899976223 - FIX_0_390180644 + FIX_1_175875602,
                          FIX_1_175875602);
    const V half = L::set32(1 << (shift - 1));
    V r[2][8];
#pragma GCC unroll 8
    for (int h = 0; h < 2; ++h) {
        auto il = [h](V a, V b) { return h ? L::unpackhi16(a, b) : L::unpacklo16(a, b); };
        const V even = il(in[0], in[2]), odd = il(in[1], in[3]);
        const V tmp10 = L::add32(L::madd16(even, ke10), half);
        const V tmp13 = L::add32(L::madd16(even, ke13), half);
        const V tmp11 = L::add32(L::madd16(even, ke11), half);
        const V tmp12 = L::add32(L::madd16(even, ke12), half);
        const V o0 = L::madd16(odd, ko0), o1 = L::madd16(odd, ko1);
        const V o2 = L::madd16(odd, ko2), o3 = L::madd16(odd, ko3);
        outputs<L, shift>(tmp10, tmp11, tmp12, tmp13, o0, o1, o2, o3, r[h]);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) out[i] = L::packs32(r[0][i], r[1][i]);
}

}  // namespace llm
}  // namespace JpegDec
