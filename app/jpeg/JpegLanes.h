// Vector helpers shared by the encoder's and the decoder's transforms (SIMDe: native SSE2 here,
// NEON on the camera). The forms are written once over a set of lane operations, so that a wider
// set (the AVX2 one, defined in its own file) runs the very same steps.
#pragma once

#include <simde/x86/sse2.h>

namespace JpegLanes {

// The 128-bit lane operations.
struct Lanes128 {
    using V = simde__m128i;
    static V zero() { return simde_mm_setzero_si128(); }
    static V set32(int32_t v) { return simde_mm_set1_epi32(v); }
    static V add16(V a, V b) { return simde_mm_add_epi16(a, b); }
    static V sub16(V a, V b) { return simde_mm_sub_epi16(a, b); }
    static V add32(V a, V b) { return simde_mm_add_epi32(a, b); }
    static V sub32(V a, V b) { return simde_mm_sub_epi32(a, b); }
    template <int n>
    static V srai32(V a) {
        return simde_mm_srai_epi32(a, n);
    }
    static V madd16(V a, V b) { return simde_mm_madd_epi16(a, b); }
    static V packs32(V a, V b) { return simde_mm_packs_epi32(a, b); }
    static V set16(int16_t v) { return simde_mm_set1_epi16(v); }
    static V mulhi16(V a, V b) { return simde_mm_mulhi_epi16(a, b); }
    static V mulhiu16(V a, V b) { return simde_mm_mulhi_epu16(a, b); }
    static V bitXor(V a, V b) { return simde_mm_xor_si128(a, b); }
    static V mullo16(V a, V b) { return simde_mm_mullo_epi16(a, b); }
    template <int n>
    static V srli16(V a) {
        return simde_mm_srli_epi16(a, n);
    }
    template <int n>
    static V srai16(V a) {
        return simde_mm_srai_epi16(a, n);
    }
    static V load(const void* p) { return simde_mm_loadu_si128(static_cast<const V*>(p)); }
    static void store(void* p, V v) { simde_mm_storeu_si128(static_cast<V*>(p), v); }
    static V unpacklo16(V a, V b) { return simde_mm_unpacklo_epi16(a, b); }
    static V unpackhi16(V a, V b) { return simde_mm_unpackhi_epi16(a, b); }
    static V unpacklo32(V a, V b) { return simde_mm_unpacklo_epi32(a, b); }
    static V unpackhi32(V a, V b) { return simde_mm_unpackhi_epi32(a, b); }
    static V unpacklo64(V a, V b) { return simde_mm_unpacklo_epi64(a, b); }
    static V unpackhi64(V a, V b) { return simde_mm_unpackhi_epi64(a, b); }
};

// Transposes eight rows of eight 16-bit lanes in place (in each 128-bit part of wider lanes).
template <class L>
inline void transpose8x8x16(typename L::V* m) {
    using V = typename L::V;
    V a0 = L::unpacklo16(m[0], m[1]), a1 = L::unpackhi16(m[0], m[1]);
    V a2 = L::unpacklo16(m[2], m[3]), a3 = L::unpackhi16(m[2], m[3]);
    V a4 = L::unpacklo16(m[4], m[5]), a5 = L::unpackhi16(m[4], m[5]);
    V a6 = L::unpacklo16(m[6], m[7]), a7 = L::unpackhi16(m[6], m[7]);
    V b0 = L::unpacklo32(a0, a2), b1 = L::unpackhi32(a0, a2);
    V b2 = L::unpacklo32(a1, a3), b3 = L::unpackhi32(a1, a3);
    V b4 = L::unpacklo32(a4, a6), b5 = L::unpackhi32(a4, a6);
    V b6 = L::unpacklo32(a5, a7), b7 = L::unpackhi32(a5, a7);
    m[0] = L::unpacklo64(b0, b4);
    m[1] = L::unpackhi64(b0, b4);
    m[2] = L::unpacklo64(b1, b5);
    m[3] = L::unpackhi64(b1, b5);
    m[4] = L::unpacklo64(b2, b6);
    m[5] = L::unpackhi64(b2, b6);
    m[6] = L::unpacklo64(b3, b7);
    m[7] = L::unpackhi64(b3, b7);
}

inline void transpose8x8x16(simde__m128i* m) {
    transpose8x8x16<Lanes128>(m);
}

// Whether the 256-bit forms, and the forms compiled for BMI1/2 and LZCNT, can run here (checked
// once).
bool avx2Lanes();
bool bmi2();

}  // namespace JpegLanes
