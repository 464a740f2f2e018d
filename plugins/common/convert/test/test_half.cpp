// The half-precision rules against an oracle in double arithmetic: every one of the 65536
// patterns, and single values around every boundary of the conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "plugins/common/convert/Half.h"
#include "plugins/common/convert/test/HalfOracle.h"

using kvhalf::bitsFloat;
using kvhalf::floatBits;
using kvhalf::floatToHalf;
using kvhalf::halfToFloat;
using kvhalf::roundHalf;

using kvconvtest::halfValue;
using kvconvtest::oracleToHalf;

TEST(Convert_Half, everyPatternToFloatAndBack) {
    for (uint32_t i = 0; i < 65536; ++i) {
        const uint16_t p = static_cast<uint16_t>(i);
        const float f = halfToFloat(p);
        if (kvconvtest::isNanHalf(p)) {
            ASSERT_TRUE(std::isnan(f)) << std::hex << i;
            EXPECT_EQ(floatBits(f) & 0x7FFFFFu, static_cast<uint32_t>(p & 0x3FFu) << 13) << i;
            EXPECT_EQ(floatBits(f) >> 31, static_cast<uint32_t>(p >> 15)) << i;
        } else {
            ASSERT_EQ(static_cast<double>(f), halfValue(p)) << std::hex << i;
            EXPECT_EQ(std::signbit(f), (p & 0x8000u) != 0) << i;
        }
        // Signalling NaNs such as 0x7D01 and both zeros come back unchanged.
        ASSERT_EQ(floatToHalf(f), p) << std::hex << i;
    }
}

TEST(Convert_Half, roundingOfEveryPattern) {
    for (uint32_t i = 0; i < 65536; ++i) {
        const uint16_t p = static_cast<uint16_t>(i);
        const uint16_t r = roundHalf(p);
        if ((p & 0x7C00u) == 0x7C00u) {
            EXPECT_EQ(r, p) << std::hex << i;
            continue;
        }
        const double v = halfValue(p);
        ASSERT_EQ(halfValue(r), std::round(v)) << std::hex << i;
        EXPECT_EQ(r & 0x8000u, p & 0x8000u) << "sign kept, also for zeros " << i;
    }
    const struct {
        uint16_t in, out;
    } cases[] = {{0x3800, 0x3C00}, {0xB800, 0xBC00}, {0x37FF, 0x0000}, {0xB4CD, 0x8000},
                 {0x4100, 0x4200}, {0x63FF, 0x6400}, {0x7E00, 0x7E00}, {0x3E00, 0x4000}};
    for (const auto& c : cases) EXPECT_EQ(roundHalf(c.in), c.out) << std::hex << c.in;
}

TEST(Convert_Half, floatToHalfEdges) {
    const struct {
        float in;
        uint16_t out;
    } cases[] = {
        {1.0f + std::ldexp(1.0f, -11), 0x3C01},  // a tie goes away from zero
        {65519.99609375f, 0x7BFF},
        {65520.0f, 0x7C00},
        {-65520.0f, 0xFC00},
        {std::ldexp(1.0f, -25), 0x0001},
        {0.999f * std::ldexp(1.0f, -25), 0x0000},
        {-std::ldexp(1.0f, -25), 0x8001},
        {1.5f * std::ldexp(1.0f, -24), 0x0002},
        {-0.0f, 0x8000},
        {65536.0f, 0x7C00},
        {1.0e-10f, 0x0000},
        {-1.0e-10f, 0x8000},
        {std::ldexp(1.0f, -14) * (1.0f - std::ldexp(1.0f, -12)),
         0x0400},  // carry out of subnormals
        {2049.0f, 0x6801},
        {200.0f, 0x5A40},
        {-5.0f, 0xC500},
        {-128.0f, 0xD800},
        {INFINITY, 0x7C00},
        {-INFINITY, 0xFC00},
    };
    for (const auto& c : cases) EXPECT_EQ(floatToHalf(c.in), c.out) << c.in;
    // NaNs keep their sign and top payload; one without top payload stays a quiet NaN.
    EXPECT_EQ(floatToHalf(bitsFloat(0x7FC00000u)), 0x7E00);
    EXPECT_EQ(floatToHalf(bitsFloat(0x7F800001u)), 0x7E00);
    EXPECT_EQ(floatToHalf(bitsFloat(0xFF800001u)), 0xFE00);
    EXPECT_EQ(floatToHalf(bitsFloat(0x7FA02000u)), 0x7D01);
}

TEST(Convert_Half, floatToHalfAgainstOracle) {
    std::mt19937 rng(7);
    // Every binade that maps onto halves (and the ones beside it), with random fractions and the
    // fractions on and around the rounding points.
    for (uint32_t E = 95; E <= 150; ++E) {
        for (int k = 0; k < 4000; ++k) {
            uint32_t m = rng() & 0x7FFFFFu;
            if (k < 64) m = (m & ~0x1FFFu) | ((k & 1) ? 0x1000u : 0x0FFFu) | (k & 2 ? 0x1FFFu : 0);
            for (uint32_t s : {0u, 0x80000000u}) {
                const float v = bitsFloat(s | (E << 23) | m);
                ASSERT_EQ(floatToHalf(v), oracleToHalf(v)) << std::hex << floatBits(v);
            }
        }
    }
    for (int k = 0; k < 200000; ++k) {
        const float v = bitsFloat(static_cast<uint32_t>(rng()));
        ASSERT_EQ(floatToHalf(v), oracleToHalf(v)) << std::hex << floatBits(v);
    }
}
