// Vector helpers shared by the encoder's and the decoder's transforms (SIMDe: native SSE2 here,
// NEON on the camera).
#pragma once

#include <simde/x86/sse2.h>

namespace JpegLanes {

// Transposes eight rows of eight 16-bit lanes in place.
inline void transpose8x8x16(simde__m128i* m) {
    simde__m128i a0 = simde_mm_unpacklo_epi16(m[0], m[1]), a1 = simde_mm_unpackhi_epi16(m[0], m[1]);
    simde__m128i a2 = simde_mm_unpacklo_epi16(m[2], m[3]), a3 = simde_mm_unpackhi_epi16(m[2], m[3]);
    simde__m128i a4 = simde_mm_unpacklo_epi16(m[4], m[5]), a5 = simde_mm_unpackhi_epi16(m[4], m[5]);
    simde__m128i a6 = simde_mm_unpacklo_epi16(m[6], m[7]), a7 = simde_mm_unpackhi_epi16(m[6], m[7]);
    simde__m128i b0 = simde_mm_unpacklo_epi32(a0, a2), b1 = simde_mm_unpackhi_epi32(a0, a2);
    simde__m128i b2 = simde_mm_unpacklo_epi32(a1, a3), b3 = simde_mm_unpackhi_epi32(a1, a3);
    simde__m128i b4 = simde_mm_unpacklo_epi32(a4, a6), b5 = simde_mm_unpackhi_epi32(a4, a6);
    simde__m128i b6 = simde_mm_unpacklo_epi32(a5, a7), b7 = simde_mm_unpackhi_epi32(a5, a7);
    m[0] = simde_mm_unpacklo_epi64(b0, b4);
    m[1] = simde_mm_unpackhi_epi64(b0, b4);
    m[2] = simde_mm_unpacklo_epi64(b1, b5);
    m[3] = simde_mm_unpackhi_epi64(b1, b5);
    m[4] = simde_mm_unpacklo_epi64(b2, b6);
    m[5] = simde_mm_unpackhi_epi64(b2, b6);
    m[6] = simde_mm_unpacklo_epi64(b3, b7);
    m[7] = simde_mm_unpackhi_epi64(b3, b7);
}

}  // namespace JpegLanes
