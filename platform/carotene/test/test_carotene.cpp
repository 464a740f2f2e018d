// The kit's plane operations against element rules written here: every type pair, row lengths
// across the vector step, strides, saturation, truncation and the fused weighted sums.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "platform/carotene/carotene.h"

namespace {

template <typename T>
T fromDouble(double v) {
    if (std::is_same_v<T, float>) return static_cast<T>(v);
    if (v != v) return 0;
    const double lo = static_cast<double>(std::numeric_limits<T>::min());
    const double hi = static_cast<double>(std::numeric_limits<T>::max());
    return static_cast<T>(v < lo ? lo : (v > hi ? hi : std::trunc(v)));
}

template <typename S>
std::vector<S> randomValues(size_t n, std::mt19937& rng) {
    std::vector<S> v(n);
    for (auto& x : v) {
        if constexpr (std::is_same_v<S, float>)
            x = std::uniform_real_distribution<float>(-70000.0f, 70000.0f)(rng);
        else
            x = static_cast<S>(rng());
    }
    if constexpr (std::is_same_v<S, float>) {
        if (n > 3) v[0] = NAN, v[1] = INFINITY, v[2] = -2.9f, v[3] = 300.7f;
    }
    return v;
}

template <typename S, typename D>
void checkPair(std::mt19937& rng) {
    for (size_t w : {1, 7, 8, 9, 15, 16, 17, 33}) {
        const size_t h = 3, sPitch = w + 3, dPitch = w + 5;
        const std::vector<S> src = randomValues<S>(sPitch * h, rng);
        std::vector<D> out(dPitch * h, D(7)), scaled(dPitch * h, D(7));
        const kvcarotene::Size2D size{w, h};
        kvcarotene::convert(size, src.data(), sPitch * sizeof(S), out.data(), dPitch * sizeof(D));
        kvcarotene::convertScale(size, src.data(), sPitch * sizeof(S), scaled.data(),
                                 dPitch * sizeof(D), 0.25, 0.0);
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < dPitch; ++x) {
                const D got = out[y * dPitch + x], gotScaled = scaled[y * dPitch + x];
                if (x >= w) {
                    ASSERT_EQ(got, D(7)) << "written past the row";
                    continue;
                }
                const S v = src[y * sPitch + x];
                const D want =
                    std::is_same_v<D, float>
                        ? static_cast<D>(v)
                        : fromDouble<D>(std::is_same_v<S, float> ? static_cast<double>(v)
                                                                 : static_cast<double>(v));
                const float f = static_cast<float>(v) * 0.25f;
                const D wantScaled = fromDouble<D>(static_cast<double>(f));
                if (std::is_same_v<S, float> && std::is_same_v<D, float>) continue;
                ASSERT_TRUE(got == want || (got != got && want != want))
                    << typeid(S).name() << "->" << typeid(D).name() << " w " << w << " x " << x;
                ASSERT_TRUE(gotScaled == wantScaled ||
                            (gotScaled != gotScaled && wantScaled != wantScaled))
                    << "scaled " << typeid(S).name() << "->" << typeid(D).name() << " x " << x;
            }
    }
}

template <typename S, typename... D>
void checkRow(std::mt19937& rng, std::tuple<D...>*) {
    (checkPair<S, D>(rng), ...);
}

}  // namespace

TEST(Carotene, convertAndConvertScaleOfEveryPair) {
    std::mt19937 rng(5);
    using Types = std::tuple<uint8_t, int8_t, uint16_t, int16_t, int32_t, float>;
    Types* t = nullptr;
    checkRow<uint8_t>(rng, t);
    checkRow<int8_t>(rng, t);
    checkRow<uint16_t>(rng, t);
    checkRow<int16_t>(rng, t);
    checkRow<int32_t>(rng, t);
    checkRow<float>(rng, t);
}

TEST(Carotene, truncationAndSaturationOfFloats) {
    const float in[9] = {2.9f, -0.7f, 300.5f, -2.9f, NAN, 3.0e9f, -3.0e9f, 127.9f, -128.9f};
    uint8_t u8[9];
    int8_t s8[9];
    int32_t s32[9];
    const kvcarotene::Size2D size{9, 1};
    kvcarotene::convert(size, in, 0, u8, 0);
    kvcarotene::convert(size, in, 0, s8, 0);
    kvcarotene::convert(size, in, 0, s32, 0);
    EXPECT_EQ(std::vector<int>(u8, u8 + 9), (std::vector<int>{2, 0, 255, 0, 0, 255, 0, 127, 0}));
    EXPECT_EQ(std::vector<int>(s8, s8 + 9),
              (std::vector<int>{2, 0, 127, -2, 0, 127, -128, 127, -128}));
    EXPECT_EQ(s32[5], INT32_MAX);
    EXPECT_EQ(s32[6], INT32_MIN);
    EXPECT_EQ(s32[4], 0);
}

TEST(Carotene, sumsAndWeightedSums) {
    const kvcarotene::Size2D size{9, 2};
    std::vector<int32_t> a(18, 2000000000), b(18, 2000000000), d(18);
    a[17] = -5;
    b[17] = 3;
    kvcarotene::add(size, a.data(), 36, b.data(), 36, d.data(), 36);
    EXPECT_EQ(d[0], INT32_MAX);
    EXPECT_EQ(d[8], INT32_MAX) << "the tail saturates too";
    EXPECT_EQ(d[17], -2);
    std::vector<float> fa(18), fb(18), fd(18);
    for (int k = 0; k < 18; ++k) fa[k] = 0.1f * k, fb[k] = 1.0f / (k + 1);
    kvcarotene::addWeighted(size, fa.data(), 36, fb.data(), 36, fb.data(), 36, 3.0f, 0.7f, 0.0f);
    for (int k = 0; k < 18; ++k) {
        const float want = std::fma(0.1f * k, 3.0f, std::fma(1.0f / (k + 1), 0.7f, 0.0f));
        EXPECT_EQ(fb[k], want) << k << ": fused, in place over the second source";
    }
    std::vector<int32_t> ia = {1, 3, 5, 2000000000, -2000000000, 7, 9, 11, 13};
    std::vector<int32_t> ib = {0, 0, 0, 2000000000, -2000000000, 1, 1, 1, 1};
    std::vector<int32_t> id(9);
    kvcarotene::addWeighted({9, 1}, ia.data(), 0, ib.data(), 0, id.data(), 0, 0.5f, 1.0f, 0.0f);
    EXPECT_EQ(id, (std::vector<int32_t>{0, 2, 2, INT32_MAX, INT32_MIN, 4, 6, 6, 8}))
        << "rounded to nearest, ties to even, saturated";
}
