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
        r[h][0] = L::template srai32<shift>(L::add32(tmp10, o3));
        r[h][7] = L::template srai32<shift>(L::sub32(tmp10, o3));
        r[h][1] = L::template srai32<shift>(L::add32(tmp11, o2));
        r[h][6] = L::template srai32<shift>(L::sub32(tmp11, o2));
        r[h][2] = L::template srai32<shift>(L::add32(tmp12, o1));
        r[h][5] = L::template srai32<shift>(L::sub32(tmp12, o1));
        r[h][3] = L::template srai32<shift>(L::add32(tmp13, o0));
        r[h][4] = L::template srai32<shift>(L::sub32(tmp13, o0));
    }
    for (int i = 0; i < 8; ++i) out[i] = L::packs32(r[0][i], r[1][i]);
}

}  // namespace llm
}  // namespace JpegDec
