// IEEE 754 half-precision elements (ZVOP_MATRIX_16F) held as their 16-bit patterns. The
// conversion from single precision rounds to nearest with ties away from zero (not to even), keeps
// subnormals and overflows to infinity; a NaN keeps its sign and its ten top fraction bits, and one
// whose top bits are all clear becomes the quiet NaN 0x7E00 of its sign rather than an infinity.
// The conversion to single precision is exact and keeps signalling NaNs as they are. Bit
// operations only, so that no hardware conversion (which rounds ties to even and quiets NaNs)
// takes part.
#ifndef KV_PLUGIN_CONVERT_HALF_H
#define KV_PLUGIN_CONVERT_HALF_H

#include <cstdint>
#include <cstring>

namespace kvhalf {

inline uint32_t floatBits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline float bitsFloat(uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

inline float halfToFloat(uint16_t h) {
    const uint32_t s = static_cast<uint32_t>(h & 0x8000u) << 16;
    const uint32_t e = (h >> 10) & 0x1Fu;
    const uint32_t f = h & 0x3FFu;
    if (e == 0) {
        if (f == 0) return bitsFloat(s);
        // F x 2^-24 is a normal single value: exact.
        const float m = static_cast<float>(f) * 5.9604644775390625e-8f;
        return bitsFloat(floatBits(m) | s);
    }
    if (e == 31) return bitsFloat(s | 0x7F800000u | (f << 13));
    return bitsFloat(s | ((e + 112u) << 23) | (f << 13));
}

inline uint16_t floatToHalf(float v) {
    const uint32_t b = floatBits(v);
    const uint32_t s = (b >> 16) & 0x8000u;
    const uint32_t E = (b >> 23) & 0xFFu;
    const uint32_t M = b & 0x7FFFFFu;
    if (E == 255) {
        if (M == 0) return static_cast<uint16_t>(s | 0x7C00u);
        const uint32_t top = M >> 13;
        // A NaN stays a NaN: one whose payload sits below the ten kept bits becomes quiet.
        return static_cast<uint16_t>(s | 0x7C00u | (top != 0 ? top : 0x200u));
    }
    if (E >= 143) return static_cast<uint16_t>(s | 0x7C00u);
    if (E >= 113) {
        uint32_t r = ((E - 112u) << 10) | (M >> 13);
        if (M & 0x1000u) ++r;  // may carry into the exponent, up to infinity
        return static_cast<uint16_t>(s | r);
    }
    if (E >= 103) {
        const uint32_t k = 126u - E;  // 14 .. 23
        uint32_t r = (M + 0x800000u) >> k;
        if ((M >> (k - 1)) & 1u) ++r;
        return static_cast<uint16_t>(s | r);
    }
    if (E == 102) return static_cast<uint16_t>(s | 1u);
    return static_cast<uint16_t>(s);
}

// The nearest integral half value, halves away from zero; infinities and NaNs unchanged.
inline uint16_t roundHalf(uint16_t p) {
    const uint32_t a = p & 0x7FFFu;
    if (a < 0x3C00u) return static_cast<uint16_t>((p & 0x8000u) | (a >= 0x3800u ? 0x3C00u : 0u));
    if (a >= 0x6400u) return p;
    const uint32_t k = 25u - (a >> 10);  // fraction bits below the radix point, 1 .. 10
    const uint32_t r = (static_cast<uint32_t>(p) + (1u << (k - 1))) & ~((1u << k) - 1u);
    return static_cast<uint16_t>(r);
}

}  // namespace kvhalf

#endif
