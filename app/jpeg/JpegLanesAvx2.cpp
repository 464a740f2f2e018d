// The decoder's accurate LL&M transform and the encoder's default transform with its quantiser, on
// two blocks at once in 256-bit lanes, for processors that have them (chosen at run time): each
// 128-bit half runs the 128-bit form's steps on its own block. This file alone is compiled for
// AVX2; nothing in it is shared with the rest of the library (not even the decoder's header, whose
// inline functions would come out as AVX2 copies the linker might keep), so no AVX2 code can stand
// in for a baseline function.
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

}  // namespace

// Two blocks; when either holds values beyond the 16-bit lanes, each takes the eight-lane form,
// which sends it on to the plain one.
void idctIslowPairAvx2(const int16_t* const coef[2], const uint16_t* const quant[2],
                       uint8_t* const out[2], const int pitch[2]) {
    V m[8];
    V top = _mm256_setzero_si256(), high = _mm256_setzero_si256();
    for (int r = 0; r < 8; ++r) {
        const V c = load2(coef[0] + r * 8, coef[1] + r * 8);
        const V q = load2(quant[0] + r * 8, quant[1] + r * 8);
        const V lo = _mm256_mullo_epi16(c, q);
        // the product fits 16 bits when its high half is the sign of the low half; the quantisation
        // value must be below 32768 for the signed product to be the true one
        high = _mm256_or_si256(
            high, _mm256_xor_si256(_mm256_mulhi_epi16(c, q), _mm256_srai_epi16(lo, 15)));
        top = _mm256_or_si256(top, _mm256_or_si256(outside14(lo), q));
        m[r] = lo;
    }
    V res[8];
    bool fits = (static_cast<uint32_t>(_mm256_movemask_epi8(top)) & 0xAAAAAAAAu) == 0 &&
                static_cast<uint32_t>(_mm256_movemask_epi8(
                    _mm256_cmpeq_epi16(high, _mm256_setzero_si256()))) == 0xFFFFFFFFu;
    if (fits) {
        llm::pass<Lanes256, kConstBits - kPass1Bits>(m, res);
        V t = _mm256_setzero_si256();
        for (int r = 0; r < 8; ++r) t = _mm256_or_si256(t, outside14(res[r]));
        fits = (static_cast<uint32_t>(_mm256_movemask_epi8(t)) & 0xAAAAAAAAu) == 0;
    }
    if (!fits) {
        for (int b = 0; b < 2; ++b) idctIslowLanes(coef[b], quant[b], out[b], pitch[b]);
        return;
    }
    JpegLanes::transpose8x8x16<Lanes256>(res);
    llm::pass<Lanes256, kConstBits + kPass1Bits + 3>(res, m);
    JpegLanes::transpose8x8x16<Lanes256>(m);
    const V bias = _mm256_set1_epi16(128);
    for (int r = 0; r < 8; r += 2) {
        const V w =
            _mm256_packus_epi16(_mm256_add_epi16(m[r], bias), _mm256_add_epi16(m[r + 1], bias));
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
    for (int i = 0; i < 8; ++i) {
        x[i] = JpegDec::load2(in0 + i * 8, in1 + i * 8);
        r[i] = JpegDec::load2(recip8_0 + i * 8, recip8_1 + i * 8);
    }
    fdct::defaultPass<Lanes256, 0>(x);
    fdct::defaultPass<Lanes256, 1>(x);
    fdct::quantDefault<Lanes256>(x, r, [out0, out1](int i, Lanes256::V v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out0 + i * 8), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out1 + i * 8), _mm256_extracti128_si256(v, 1));
    });
}

}  // namespace JpegEnc
#endif
