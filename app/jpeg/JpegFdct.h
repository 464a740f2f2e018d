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
    for (int i = 0; i < 8; ++i) x[i] = y[i];
    JpegLanes::transpose8x8x16<L>(x);
}

// The default quantiser on the transform's lanes: recip is a multiple of 8 (see
// buildReciprocals), so (y * recip + 32768) >> 16 is (y * recip / 8 + 4096) >> 13, one multiply-add
// in 16-bit lanes. r[i] holds row i of the divisors recip / 8; out receives row i.
template <class L, class Store>
inline void quantDefault(const typename L::V* y, const typename L::V* r, Store store) {
    using V = typename L::V;
    const V one = L::set16(1), round = L::set16(4096);
    for (int i = 0; i < 8; ++i) {
        V lo = L::madd16(L::unpacklo16(y[i], one), L::unpacklo16(r[i], round));
        V hi = L::madd16(L::unpackhi16(y[i], one), L::unpackhi16(r[i], round));
        store(i, L::packs32(L::template srai32<13>(lo), L::template srai32<13>(hi)));
    }
}

}  // namespace fdct

// The default transform and quantiser of one block in 128-bit lanes (divisors recip / 8), and of
// two blocks in 256-bit lanes: only where JpegLanes::avx2Lanes() says so.
void fdctQuantLanes(const int16_t* in, const uint16_t* recip8, int16_t* out);
void fdctQuantPairAvx2(const int16_t* in0, const int16_t* in1, const uint16_t* recip8_0,
                       const uint16_t* recip8_1, int16_t* out0, int16_t* out1);

}  // namespace JpegEnc
