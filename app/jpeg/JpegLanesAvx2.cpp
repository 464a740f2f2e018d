// The decoder's accurate LL&M transform and the encoder's default and accurate transforms with
// their quantisers, on two blocks at once in 256-bit lanes, for processors that have them (chosen
// at run time): each 128-bit half runs the 128-bit form's steps on its own block. This file alone
// is compiled for AVX2; nothing in it is shared with the rest of the library (not even the
// decoder's header, whose inline functions would come out as AVX2 copies the linker might keep), so
// no AVX2 code can stand in for a baseline function.
#include <cstdint>

#if defined(__x86_64__) && defined(__AVX2__)
#include <immintrin.h>

#include "app/jpeg/JpegFdct.h"
#include "app/jpeg/JpegLanes.h"
#include "app/jpeg/JpegLlm.h"

namespace JpegDec {

void idctIslowScalar(const int16_t* coef, const uint16_t* quant, uint8_t* out, int pitch);
void idctIslowLanes(const int16_t* coef, const uint16_t* quant, uint8_t* out, int pitch);
void idctIslowPairAvx2(const int16_t* const coef[2], const uint16_t* const quant[2],
                       uint8_t* const out[2], const int pitch[2]);

namespace {

// The 256-bit lane operations: each 128-bit half does what the 128-bit set does, on its own block.
struct Lanes256 {
    using V = __m256i;
    static V zero() { return _mm256_setzero_si256(); }
    static V set32(int32_t v) { return _mm256_set1_epi32(v); }
    static V add16(V a, V b) { return _mm256_add_epi16(a, b); }
    static V sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V add32(V a, V b) { return _mm256_add_epi32(a, b); }
    static V sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
    template <int n>
    static V srai32(V a) {
        return _mm256_srai_epi32(a, n);
    }
    static V madd16(V a, V b) { return _mm256_madd_epi16(a, b); }
    static V packs32(V a, V b) { return _mm256_packs_epi32(a, b); }
    static V set16(int16_t v) { return _mm256_set1_epi16(v); }
    static V mulhi16(V a, V b) { return _mm256_mulhi_epi16(a, b); }
    static V mulhiu16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    static V bitXor(V a, V b) { return _mm256_xor_si256(a, b); }
    static V mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    template <int n>
    static V srli16(V a) {
        return _mm256_srli_epi16(a, n);
    }
    template <int n>
    static V srai16(V a) {
        return _mm256_srai_epi16(a, n);
    }
    static V unpacklo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    static V unpackhi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
    static V unpacklo32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
    static V unpackhi32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
    static V unpacklo64(V a, V b) { return _mm256_unpacklo_epi64(a, b); }
    static V unpackhi64(V a, V b) { return _mm256_unpackhi_epi64(a, b); }
};
using V = Lanes256::V;
using namespace llm;

inline V outside14(V x) {
    return _mm256_xor_si256(x, _mm256_slli_epi16(x, 1));
}

inline V load2(const void* a, const void* b) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(a))),
        _mm_loadu_si128(static_cast<const __m128i*>(b)), 1);
}

// A table row of the two blocks' tables: one load where both blocks have the same table (the
// luma pairs of an MCU, and chroma pairs sharing theirs).
inline V loadTables(bool same, const void* a, const void* b) {
    return same ? _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(a)))
                : load2(a, b);
}

}  // namespace

// Two blocks; when either holds values beyond the 16-bit lanes, each takes the eight-lane form,
// which sends it on to the plain one.
void idctIslowPairAvx2(const int16_t* const coef[2], const uint16_t* const quant[2],
                       uint8_t* const out[2], const int pitch[2]) {
    V m[8];
    V over = _mm256_setzero_si256();
    const bool sameTable = quant[0] == quant[1];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        const V c = load2(coef[0] + r * 8, coef[1] + r * 8);
        const V q = loadTables(sameTable, quant[0] + r * 8, quant[1] + r * 8);
        // the unsigned product of |c| and q, 32 bits in two halves, is at most 14 bits: then the
        // signed product is exact in 16 bits (and so are the pass's first sums)
        const V a = _mm256_abs_epi16(c), lo = _mm256_mullo_epi16(a, q);
        over = _mm256_or_si256(
            over, _mm256_or_si256(_mm256_mulhi_epu16(a, q), _mm256_srli_epi16(lo, 14)));
        m[r] = _mm256_sign_epi16(lo, c);
    }
    V res[8];
    bool fits = _mm256_testz_si256(over, over);
    // both blocks' coefficients within their first four rows and columns: both passes see zero
    // inputs 4..7 (the first pass's results in columns 4..7 are zero)
    const V rightHalf = _mm256_set_epi64x(-1, 0, -1, 0);
    const V outer = _mm256_or_si256(
        _mm256_or_si256(_mm256_or_si256(m[4], m[5]), _mm256_or_si256(m[6], m[7])),
        _mm256_and_si256(_mm256_or_si256(_mm256_or_si256(m[0], m[1]), _mm256_or_si256(m[2], m[3])),
                         rightHalf));
    const bool low = _mm256_testz_si256(outer, outer);
    if (fits) {
        if (low)
            llm::passLow<Lanes256, kConstBits - kPass1Bits>(m, res);
        else
            llm::pass<Lanes256, kConstBits - kPass1Bits>(m, res);
        V t = _mm256_setzero_si256();
#pragma GCC unroll 8
        for (int r = 0; r < 8; ++r) t = _mm256_or_si256(t, outside14(res[r]));
        fits = (static_cast<uint32_t>(_mm256_movemask_epi8(t)) & 0xAAAAAAAAu) == 0;
    }
    if (!fits) {
        for (int b = 0; b < 2; ++b) idctIslowLanes(coef[b], quant[b], out[b], pitch[b]);
        return;
    }
    JpegLanes::transpose8x8x16<Lanes256>(res);
    if (low)
        llm::passLow<Lanes256, kConstBits + kPass1Bits + 3>(res, m);
    else
        llm::pass<Lanes256, kConstBits + kPass1Bits + 3>(res, m);
    JpegLanes::transpose8x8x16<Lanes256>(m);
    const V bias = _mm256_set1_epi16(128);
    // the two blocks side by side in one plane (the luma pairs of an MCU): each row of both at once
    const bool sideBySide = out[1] == out[0] + 8 && pitch[0] == pitch[1];
#pragma GCC unroll 8
    for (int r = 0; r < 8; r += 2) {
        // per half: rows r and r + 1 of its block
        const V w =
            _mm256_packus_epi16(_mm256_add_epi16(m[r], bias), _mm256_add_epi16(m[r + 1], bias));
        if (sideBySide) {
            const V rows = _mm256_permute4x64_epi64(w, 0xD8);  // row r of both, row r + 1 of both
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[0] + r * pitch[0]),
                             _mm256_castsi256_si128(rows));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[0] + (r + 1) * pitch[0]),
                             _mm256_extracti128_si256(rows, 1));
            continue;
        }
#pragma GCC unroll 8
        for (int b = 0; b < 2; ++b) {
            const __m128i h = b ? _mm256_extracti128_si256(w, 1) : _mm256_castsi256_si128(w);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out[b] + r * pitch[b]), h);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out[b] + (r + 1) * pitch[b]),
                             _mm_srli_si128(h, 8));
        }
    }
}

}  // namespace JpegDec

namespace JpegEnc {

void fdctQuantPairAvx2(const int16_t* in0, const int16_t* in1, const uint16_t* recip8_0,
                       const uint16_t* recip8_1, int16_t* out0, int16_t* out1) {
    using JpegDec::Lanes256;
    Lanes256::V x[8], r[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        x[i] = JpegDec::load2(in0 + i * 8, in1 + i * 8);
        r[i] = JpegDec::loadTables(recip8_0 == recip8_1, recip8_0 + i * 8, recip8_1 + i * 8);
    }
    fdct::defaultPass<Lanes256, 0>(x);
    fdct::defaultPass<Lanes256, 1>(x);
    fdct::quantDefault<Lanes256>(x, r, [out0, out1](int i, Lanes256::V v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out0 + i * 8), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out1 + i * 8), _mm256_extracti128_si256(v, 1));
    });
}

void fdctIslowQuantPairAvx2(const int16_t* in0, const int16_t* in1, const uint16_t (*div0)[64],
                            const uint16_t (*div1)[64], int16_t* out0, int16_t* out1) {
    using JpegDec::Lanes256;
    Lanes256::V x[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) x[i] = JpegDec::load2(in0 + i * 8, in1 + i * 8);
    fdct::islow<Lanes256>(x);
    const bool same = div0 == div1;
    auto divisors = [div0, div1, same](int t, int i) {
        return JpegDec::loadTables(same, div0[t] + i * 8, div1[t] + i * 8);
    };
    fdct::quantDivisors<Lanes256>(x, divisors, [out0, out1](int i, Lanes256::V v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out0 + i * 8), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out1 + i * 8), _mm256_extracti128_si256(v, 1));
    });
}

}  // namespace JpegEnc
#endif
