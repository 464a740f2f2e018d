// An oracle of the half-precision rules in double arithmetic, written from their definition:
// values from the fields, and the nearest half value (ties away from zero) found by scaling to
// the quantum of the binade.
#ifndef KV_PLUGIN_CONVERT_TEST_HALF_ORACLE_H
#define KV_PLUGIN_CONVERT_TEST_HALF_ORACLE_H

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kvconvtest {

inline bool isNanHalf(uint16_t p) {
    return (p & 0x7C00u) == 0x7C00u && (p & 0x3FFu) != 0;
}

// The value of a finite or infinite pattern.
inline double halfValue(uint16_t p) {
    const int e = (p >> 10) & 0x1F;
    const int f = p & 0x3FF;
    const double s = (p & 0x8000u) ? -1.0 : 1.0;
    if (e == 31) return s * INFINITY;
    if (e == 0) return s * std::ldexp(f, -24);
    return s * std::ldexp(1024 + f, e - 25);
}

inline uint16_t oracleToHalf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    const uint16_t s = static_cast<uint16_t>((b >> 16) & 0x8000u);
    if (std::isnan(v)) {
        const uint32_t top = (b & 0x7FFFFFu) >> 13;
        return static_cast<uint16_t>(s | 0x7C00u | (top ? top : 0x200u));
    }
    const double a = std::fabs(static_cast<double>(v));
    if (a >= 65520.0) return static_cast<uint16_t>(s | 0x7C00u);
    int e = 0;
    std::frexp(a, &e);
    const double q = a >= std::ldexp(1.0, -14) ? std::ldexp(1.0, e - 11) : std::ldexp(1.0, -24);
    const double r = std::floor(a / q + 0.5) * q;
    if (r == 0) return s;
    if (r < std::ldexp(1.0, -14))
        return static_cast<uint16_t>(s | static_cast<uint16_t>(r / std::ldexp(1.0, -24)));
    int e2 = 0;
    std::frexp(r, &e2);
    const int mant = static_cast<int>((r / std::ldexp(1.0, e2 - 1) - 1.0) * 1024.0);
    return static_cast<uint16_t>(s | ((e2 - 1 + 15) << 10) | mant);
}

}  // namespace kvconvtest

#endif
