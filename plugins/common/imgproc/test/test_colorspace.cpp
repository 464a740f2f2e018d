// Portable colour conversion: every row of the conversion table in every CSC mode against the
// ITU formulas, the sampling rules and the exact edge values.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/common/imgproc/test/ImgTestUtil.h"

using kvimgtest::OwnedPic;

namespace {

// Checks the portable colour conversion by filling small pictures, converting them and reading the
// result back pixel by pixel. The readers turn each supported memory layout into one
// three-component value, so the same comparison serves every pair of formats. Two models give the
// expected values: rounded floating-point formulas, compared with a tolerance of 1 or 2, and a
// single-precision model that must match to the bit. Most tests go through the public entry point,
// which also checks sizes, buffers and rectangles; a few fetch a table routine and call it
// directly to reach cases the entry point refuses. Colour spaces are handled as plain numeric ids
// throughout.
struct Px {
    int a, b, c;  // R, G, B or Y, U, V
};

// Grey (3) is in neither this list nor the YUV one, so the table test has to name it explicitly
// wherever it is a source or destination.
bool isRgb(uint32_t cs) {
    return cs == 8 || cs == 14 || cs == 16 || cs == 17 || cs == 18 || cs == 21 || cs == 22 ||
           cs == 23;
}
bool isYuv(uint32_t cs) {
    return cs == 0 || cs == 1 || cs == 7 || cs == 12 || cs == 15 || cs == 20;
}

// The stride comes from the caller because chroma planes may use a different one from plane 0. The
// row is widened to size_t before the multiplication, so the offset is not computed in int.
const uint8_t* rowOf(const OwnedPic& p, int plane, int y, int stride) {
    return p.plane(plane) + static_cast<size_t>(y) * stride;
}

// Undoes the byte order of the layout, so the result is R, G, B whatever the memory order.
// Comparing two such values therefore tests a channel swap without any knowledge of the formats
// involved.
Px readRgb(const OwnedPic& p, int x, int y) {
    const uint32_t cs = p.pic.image_info.color_space;
    const int s = p.pic.image_info.stride;
    const uint8_t* r = rowOf(p, 0, y, s);
    switch (cs) {
        case 8:
            return {r[3 * x], r[3 * x + 1], r[3 * x + 2]};
        case 17:
            return {r[3 * x + 2], r[3 * x + 1], r[3 * x]};
        case 14:
            // Here byte 0 of the pixel is alpha, so the colours start at byte 1; cases 21 and 23
            // keep alpha in byte 3 instead.
            return {r[4 * x + 1], r[4 * x + 2], r[4 * x + 3]};
        case 21:
            return {r[4 * x], r[4 * x + 1], r[4 * x + 2]};
        case 22:
            return {r[4 * x + 3], r[4 * x + 2], r[4 * x + 1]};
        case 23:
            return {r[4 * x + 2], r[4 * x + 1], r[4 * x]};
        case 16:
            // Planar layouts: one byte per pixel in each of three planes, all stepped with the
            // plane 0 stride. Case 18 holds the same planes in reverse order.
            return {rowOf(p, 0, y, s)[x], rowOf(p, 1, y, s)[x], rowOf(p, 2, y, s)[x]};
        case 18:
            return {rowOf(p, 2, y, s)[x], rowOf(p, 1, y, s)[x], rowOf(p, 0, y, s)[x]};
        default:
            // One-byte formats repeat their sample in all three components. The table test relies
            // on this to read the luma of a grey source through the same function.
            return {r[x], r[x], r[x]};
    }
}

// Valid for the four-byte layouts only: ids 14 and 22 keep alpha first, the other two keep it
// last.
int alphaOf(const OwnedPic& p, int x, int y) {
    const uint8_t* r = rowOf(p, 0, y, p.pic.image_info.stride);
    const uint32_t cs = p.pic.image_info.color_space;
    return (cs == 14 || cs == 22) ? r[4 * x] : r[4 * x + 3];
}

// Gives each pixel the chroma sample that covers it, so subsampled pictures read as if they had
// full resolution. Neighbouring pixels of one block return the same U and V.
Px readYuv(const OwnedPic& p, int x, int y) {
    const uint32_t cs = p.pic.image_info.color_space;
    const int s = p.pic.image_info.stride, u = p.pic.image_info.uv_stride;
    if (cs == 20) {
        // Two pixels share four bytes in the order Y0 U Y1 V. For x = 3 the pair starts at byte 4,
        // its luma is byte 2 of that pair, and U and V are bytes 1 and 3.
        const uint8_t* pair = rowOf(p, 0, y, s) + (x / 2) * 4;
        return {pair[(x & 1) * 2], pair[1], pair[3]};
    }
    const int Y = rowOf(p, 0, y, s)[x];
    switch (cs) {
        case 12:
        case 15: {
            // One interleaved chroma pair serves a 2 x 2 block: pixel (5, 3) reads chroma row 1,
            // bytes 4 and 5. Ids 12 and 15 differ only in which of the two bytes is U.
            const uint8_t* c = rowOf(p, 1, y / 2, u) + (x / 2) * 2;
            return cs == 12 ? Px{Y, c[0], c[1]} : Px{Y, c[1], c[0]};
        }
        case 0:
            return {Y, rowOf(p, 1, y / 2, u)[x / 2], rowOf(p, 2, y / 2, u)[x / 2]};
        case 1:
            // Chroma is halved across but not down, so the row index stays y. This is why an odd
            // height is acceptable for this layout while an odd width is not.
            return {Y, rowOf(p, 1, y, u)[x / 2], rowOf(p, 2, y, u)[x / 2]};
        case 7:
            // Full-resolution chroma: the planes are stepped with the luma stride, not uv_stride.
            return {Y, rowOf(p, 1, y, s)[x], rowOf(p, 2, y, s)[x]};
        default:
            // Grey has no chroma, so the neutral value 128 stands in for it.
            return {Y, 128, 128};
    }
}

int clampRound(double v) {
    // The clamp comes before the rounding, so 255.7 gives 255 and not 256, and a negative value
    // gives 0.
    return static_cast<int>(std::lround(std::min(255.0, std::max(0.0, v))));
}

// The ITU formulas of the four modes.
Px yuv2rgb(Px p, int mode) {
    // Chroma is stored with an offset of 128; a neutral pixel gives u = v = 0 and then R = G = B.
    const double u = p.b - 128, v = p.c - 128;
    // Modes 0 and 1 share the limited-range formula: luma 16 maps to 0 and 235 to 1.164 * 219 =
    // 254.9, which rounds to 255.
    if (mode <= 1) {
        const double y = 1.164 * (p.a - 16);
        return {clampRound(y + 1.596 * v), clampRound(y - 0.391 * u - 0.813 * v),
                clampRound(y + 2.018 * u)};
    }
    // Full range: luma is used without offset or scale, so a neutral pixel keeps its value. The
    // same holds for the last branch, which differs only in its chroma weights.
    if (mode == 2)
        return {clampRound(p.a + 1.402 * v), clampRound(p.a - 0.344136 * u - 0.714136 * v),
                clampRound(p.a + 1.772 * u)};
    return {clampRound(p.a + 1.5748 * v), clampRound(p.a - 0.1873 * u - 0.4681 * v),
            clampRound(p.a + 1.8556 * u)};
}

// The reverse direction, with the same split by mode. For pure red in mode 0, luma is 16 + 0.257 *
// 255 = 81.5, which rounds to 82. Any mode above 2 falls through to the last set, so callers pass
// 0 to 3 only.
Px rgb2yuv(Px p, int mode) {
    const double R = p.a, G = p.b, B = p.c;
    if (mode <= 1)
        return {clampRound(16 + 0.257 * R + 0.504 * G + 0.098 * B),
                clampRound(128 - 0.148 * R - 0.291 * G + 0.439 * B),
                clampRound(128 + 0.439 * R - 0.368 * G - 0.071 * B)};
    if (mode == 2)
        return {clampRound(0.299 * R + 0.587 * G + 0.114 * B),
                clampRound(128 - 0.168736 * R - 0.331264 * G + 0.5 * B),
                clampRound(128 + 0.5 * R - 0.418688 * G - 0.081312 * B)};
    return {clampRound(0.2126 * R + 0.7152 * G + 0.0722 * B),
            clampRound(128 - 0.114572 * R - 0.385428 * G + 0.5 * B),
            clampRound(128 + 0.5 * R - 0.454153 * G - 0.045847 * B)};
}

// The source pixel whose chroma an RGB-to-YUV row keeps for the sample covering (x, y).
void chromaSource(uint32_t s, uint32_t d, int x, int y, int W, int H, int* sx, int* sy) {
    *sx = x;
    *sy = y;
    // Full-resolution chroma: every pixel supplies its own, so the coordinates set above stand.
    if (d == 7) return;
    if (d == 20) {
        // The three-byte sources take the chroma of the odd pixel of a pair, the others that of
        // the even one. There is no clamp to the width, because x | 1 stays inside the row only
        // when the width is even.
        const bool second = s == 8 || s == 17;
        *sx = second ? (x | 1) : (x & ~1);
        return;
    }
    // Rows keep their own chroma here, so only x moves: to the right pixel of the pair, or to the
    // last column when that pixel does not exist.
    if (d == 1) {
        *sx = std::min(x | 1, W - 1);
        return;
    }
    // Only three-byte sources going to an interleaved chroma plane take the top-left pixel. All
    // other pairs take the bottom-right one, clamped to the picture: with W = 5, x = 4 gives
    // min(5, 4) = 4, the lone last column.
    const bool topLeft = (s == 8 || s == 17) && (d == 12 || d == 15);
    *sx = topLeft ? (x & ~1) : std::min(x | 1, W - 1);
    *sy = topLeft ? (y & ~1) : std::min(y | 1, H - 1);
}

// Zeroes the remaining fields and records the structure's size. The mode is passed on unchecked,
// which lets a test choose any value.
zvivs_csc_param_t modeParam(int mode) {
    zvivs_csc_param_t p{};
    p.size = sizeof p;
    p.csc_mode = mode;
    return p;
}

// Compares component by component, so it suits RGB and YUV alike; a tolerance of 0 demands
// equality.
bool near(Px a, Px b, int tol) {
    return std::abs(a.a - b.a) <= tol && std::abs(a.b - b.b) <= tol && std::abs(a.c - b.c) <= tol;
}

}  // namespace

// Walks all pairs of the known ids, skips those without a routine and picks the expectation from
// the kinds of source and destination. The order of the branches matters: the last one takes what
// is left, YUV to another YUV layout or to grey.
TEST(ColorConvert_Table, everyRowInEveryModeFollowsTheFormulas) {
    const uint32_t ids[] = {0, 1, 3, 7, 8, 12, 14, 15, 16, 17, 18, 20, 21, 22, 23};
    int rows = 0;
    for (uint32_t s : ids)
        for (uint32_t d : ids) {
            if (!find_cvt_cs_func_c(s, d)) continue;
            ++rows;
            for (int mode = 0; mode < 4; ++mode) {
                SCOPED_TRACE(std::to_string(s) + " -> " + std::to_string(d) + " mode " +
                             std::to_string(mode));
                // Both sizes are even so that subsampled destinations are accepted, and small
                // enough to check each pixel.
                const int W = 10, H = 6;
                // The destination starts as 0x5A, so a byte that the routine leaves alone shows
                // up; in particular the alpha check below fails unless 0 was really written.
                OwnedPic src(W, H, s), dst(W, H, d, 0x5A);
                kvimgtest::fillRandom(src.mem, s * 31 + d);
                const zvivs_csc_param_t prm = modeParam(mode);
                ASSERT_EQ(
                    ZVIVS_ImageConvertExt_c(&src.pic, nullptr, &dst.pic, nullptr, 1, &prm, nullptr),
                    0);
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
                        if (isRgb(s) && isRgb(d)) {
                            const Px a = readRgb(src, x, y), b = readRgb(dst, x, y);
                            // Between RGB layouts the bytes only change place, so no tolerance is
                            // allowed.
                            ASSERT_TRUE(near(a, b, 0));
                        } else if (isYuv(s) && isRgb(d)) {
                            ASSERT_TRUE(
                                near(readRgb(dst, x, y), yuv2rgb(readYuv(src, x, y), mode), 2));
                        } else if ((isRgb(s) || s == 3) && isYuv(d)) {
                            const Px got = readYuv(dst, x, y);
                            const Px luma = rgb2yuv(readRgb(src, x, y), mode);
                            // Grey is copied into the luma plane exactly. Other sources get a
                            // tolerance of 2, because the reference rounds while the arithmetic
                            // under test truncates after an offset that lacks the rounding half in
                            // mode 2.
                            ASSERT_LE(std::abs(got.a - (s == 3 ? readRgb(src, x, y).a : luma.a)),
                                      s == 3 ? 0 : 2);
                            if (s == 3) {
                                ASSERT_EQ(got.b, 128);
                                ASSERT_EQ(got.c, 128);
                                // Leaves only the alpha check out, which concerns RGB destinations
                                // and so does not apply here.
                                continue;
                            }
                            int sx, sy;
                            chromaSource(s, d, x, y, W, H, &sx, &sy);
                            // Luma is compared with the pixel itself, chroma with the pixel of the
                            // block that the routine samples, since the block is not averaged.
                            const Px want = rgb2yuv(readRgb(src, sx, sy), mode);
                            ASSERT_LE(std::abs(got.b - want.b), 2);
                            ASSERT_LE(std::abs(got.c - want.c), 2);
                        } else if (isRgb(s) && d == 3) {
                            ASSERT_LE(std::abs(readYuv(dst, x, y).a -
                                               rgb2yuv(readRgb(src, x, y), mode).a),
                                      2);
                        } else if (s == 3 && isRgb(d)) {
                            const int g = readYuv(src, x, y).a;
                            ASSERT_TRUE(near(readRgb(dst, x, y), Px{g, g, g}, 0));
                        } else {
                            // Between YUV layouts and to grey the samples move unchanged; yuyv
                            // gives the chroma of its even rows.
                            const Px a = readYuv(src, x, s == 20 ? (y & ~1) : y);
                            const Px b = readYuv(dst, x, y);
                            ASSERT_EQ(b.a, readYuv(src, x, y).a);
                            if (d != 3) {
                                ASSERT_EQ(a.b, b.b);
                                ASSERT_EQ(a.c, b.c);
                            }
                        }
                        if (d == 14 || d == 21 || d == 22 || d == 23) {
                            ASSERT_EQ(alphaOf(dst, x, y), 0);
                        }
                    }
            }
        }
    EXPECT_EQ(rows, 107) << "108 rows, bgra -> yuyv twice";
}

// The table's pairs, source by source, as the conversion table lists them.
TEST(ColorConvert_Table, exactlyTheListedPairs) {
    const std::map<uint32_t, std::set<uint32_t>> listed = {
        {15, {8, 17, 16, 18, 0, 14, 3, 21, 23}},
        {12, {8, 17, 16, 18, 0, 14, 3, 21, 23}},
        {0, {8, 17, 16, 18, 15, 12, 3, 14, 21}},
        {8, {16, 18, 15, 12, 0, 17, 3, 14, 21, 22, 23, 20, 7, 1}},
        {17, {16, 18, 15, 12, 0, 8, 3, 14, 20, 7, 1}},
        {16, {8, 17, 3, 15, 12, 0, 18}},
        {18, {8, 17, 3, 15, 12, 0, 16}},
        {21, {8, 12, 15, 0, 20}},
        {14, {8, 17, 16, 18, 12, 15, 0, 20}},
        {23, {8, 12, 15, 0, 20}},
        {22, {12, 15, 0, 8, 20}},
        {3, {8, 17, 16, 18, 12, 15, 0}},
        {7, {8, 17, 21, 23, 14, 22}},
        {20, {8, 17, 0}},
        {1, {8, 17}},
    };
    // The ranges also cover ids that have no entry, such as 2 or 24, so an unexpected extra
    // routine fails as surely as a missing one. Pairs of equal ids are absent from the list and
    // must give null.
    for (uint32_t s = 0; s < 30; ++s)
        for (uint32_t d = 0; d < 30; ++d) {
            const auto it = listed.find(s);
            const bool want = it != listed.end() && it->second.count(d) > 0;
            EXPECT_EQ(find_cvt_cs_func_c(s, d) != nullptr, want) << s << " -> " << d;
        }
}

TEST(ColorConvert_Values, exactBytesAtTheEdges) {
    // Converts a 2 x 2 picture of one colour and returns its last pixel. A single chroma pair
    // covers the whole picture, so that pixel has exactly the given Y, U and V.
    auto nv12 = [](int Y, int U, int V, int mode) {
        OwnedPic s(2, 2, 12), d(2, 2, 8);
        std::memset(s.plane(0), Y, 4);
        s.plane(1)[0] = static_cast<uint8_t>(U);
        s.plane(1)[1] = static_cast<uint8_t>(V);
        const zvivs_csc_param_t p = modeParam(mode);
        ZVIVS_ImageConvertExt_c(&s.pic, nullptr, &d.pic, nullptr, 1, &p, nullptr);
        return readRgb(d, 1, 1);
    };
    struct YuvCase {
        int Y, U, V, mode;
        Px rgb;
    } yuv[] = {{16, 128, 128, 0, {0, 0, 0}},    {235, 128, 128, 0, {255, 255, 255}},
               {0, 128, 128, 0, {0, 0, 0}},     {128, 128, 128, 2, {128, 128, 128}},
               {16, 128, 128, 3, {16, 16, 16}}, {16, 128, 128, 1, {0, 0, 0}}};
    for (const YuvCase& c : yuv) {
        const Px got = nv12(c.Y, c.U, c.V, c.mode);
        EXPECT_TRUE(near(got, c.rgb, 0))
            << c.Y << " mode " << c.mode << ": " << got.a << " " << got.b << " " << got.c;
    }
    // One pixel into full-resolution chroma keeps sampling out of the result: the three bytes
    // depend on the arithmetic alone.
    auto rgb = [](Px in, int mode) {
        OwnedPic s(1, 1, 8), d(1, 1, 7);
        s.plane(0)[0] = static_cast<uint8_t>(in.a);
        s.plane(0)[1] = static_cast<uint8_t>(in.b);
        s.plane(0)[2] = static_cast<uint8_t>(in.c);
        const zvivs_csc_param_t p = modeParam(mode);
        ZVIVS_ImageConvertExt_c(&s.pic, nullptr, &d.pic, nullptr, 1, &p, nullptr);
        return readYuv(d, 0, 0);
    };
    // The expected bytes are truncated, not rounded. Red in mode 2 has U = 128 - 0.168736 * 255 =
    // 84.97, which becomes 84; mode 3 adds a half first, so its luma 54.2 + 0.5 = 54.7 becomes 54.
    struct RgbCase {
        Px in;
        int mode;
        Px yuv;
    } rgbs[] = {{{0, 0, 0}, 0, {16, 128, 128}},        {{0, 0, 0}, 2, {0, 128, 128}},
                {{0, 0, 0}, 3, {0, 128, 128}},         {{255, 255, 255}, 0, {235, 128, 128}},
                {{255, 255, 255}, 2, {255, 128, 128}}, {{255, 255, 255}, 3, {255, 128, 128}},
                {{255, 0, 0}, 0, {82, 90, 240}},       {{255, 0, 0}, 2, {76, 84, 255}},
                {{255, 0, 0}, 3, {54, 99, 255}},       {{128, 128, 128}, 3, {128, 128, 128}}};
    for (const RgbCase& c : rgbs) {
        const Px got = rgb(c.in, c.mode);
        EXPECT_TRUE(near(got, c.yuv, 0))
            << c.in.a << " mode " << c.mode << ": " << got.a << " " << got.b << " " << got.c;
    }
}

// The bit-exact arithmetic: the listed single-precision coefficients, a product and two fused
// multiply-adds in a fixed order, then the offset; bytes truncate toward zero.
struct ExactSets {
    // Indexed by coefficient set, then output component (Y, U, V), then the weights of R, G and B
    // followed by the offset.
    float rgb2yuv[3][3][4];
    // Same layout, with rows for R, G and B and weights for Y, U and V. The offset holds no 16 or
    // 128, because those are subtracted from the input beforehand.
    float yuv2rgb[3][3][4];
};
// In the first and third sets the offset includes 0.5, so truncation then rounds positive values
// to nearest: 16.5 is 16 plus a half. The middle set has whole offsets and really truncates. The
// digits are part of the expectation, since shortening one can change the nearest float and with
// it a byte.
const ExactSets kExact = {{{{0.256999969f, 0.50399971f, 0.0979995728f, 16.5f},
                            {-0.14799881f, -0.290999413f, 0.438999206f, 128.5f},
                            {0.438999206f, -0.367999077f, -0.0709991381f, 128.5f}},
                           {{0.298999995f, 0.587000012f, 0.114f, 0.0f},
                            {-0.168735996f, -0.331263989f, 0.5f, 128.0f},
                            {0.5f, -0.418687999f, -0.0813120008f, 128.0f}},
                           {{0.212599993f, 0.715200007f, 0.0722000003f, 0.5f},
                            {-0.114572003f, -0.385428011f, 0.5f, 128.5f},
                            {0.5f, -0.454149991f, -0.0458470993f, 128.5f}}},
                          {{{1.16399956f, 0.0f, 1.59599972f, 0.5f},
                            {1.16399956f, -0.390999794f, -0.812999725f, 0.5f},
                            {1.16399956f, 2.01799965f, 0.0f, 0.5f}},
                           {{1.0f, 0.0f, 1.40199995f, 0.0f},
                            {1.0f, -0.344136f, -0.714136004f, 0.0f},
                            {1.0f, 1.77199996f, 0.0f, 0.0f}},
                           {{1.0f, 0.0f, 1.57480001f, 0.5f},
                            {1.0f, -0.187324002f, -0.468124002f, 0.5f},
                            {1.0f, 1.8556f, 0.0f, 0.5f}}}};

int exactByte(float t) {
    // Written as a negated comparison so that NaN also gives 0 and does not reach the conversion
    // to int.
    if (!(t > 0.0f)) return 0;
    return t < 255.0f ? static_cast<int>(t) : 255;
}
int setOf(int mode) {
    // Modes 0 and 1 share set 0, mode 2 uses set 1 and mode 3 uses set 2.
    return mode <= 1 ? 0 : mode - 1;
}
Px exactRgb2Yuv(Px p, int mode) {
    const float(*M)[4] = kExact.rgb2yuv[setOf(mode)];
    int out[3];
    for (int r = 0; r < 3; ++r) {
        // The green product is the one that is rounded on its own; red and then blue are fused
        // onto it. Another order rounds at other points and can move a result across a byte
        // boundary.
        float t = static_cast<float>(p.b) * M[r][1];
        t = std::fma(M[r][0], static_cast<float>(p.a), t);
        t = std::fma(M[r][2], static_cast<float>(p.c), t);
        out[r] = exactByte(t + M[r][3]);
    }
    return {out[0], out[1], out[2]};
}
Px exactYuv2Rgb(Px p, int mode) {
    const float(*M)[4] = kExact.yuv2rgb[setOf(mode)];
    // Only the limited-range modes remove 16 from luma. The subtraction is done in int and is
    // exact, as is the conversion to float.
    const float y = static_cast<float>(mode <= 1 ? p.a - 16 : p.a);
    const float u = static_cast<float>(p.b - 128), v = static_cast<float>(p.c - 128);
    int out[3];
    for (int r = 0; r < 3; ++r) {
        // The U product is rounded first, then luma and V are fused onto it. For red its weight is
        // 0, but the step stays so that all three rows follow one order.
        float t = u * M[r][1];
        t = std::fma(M[r][0], y, t);
        t = std::fma(M[r][2], v, t);
        out[r] = exactByte(t + M[r][3]);
    }
    return {out[0], out[1], out[2]};
}

// Every byte of a large random picture, both directions, every mode, bit for bit.
TEST(ColorConvert_Values, bitExactInEveryMode) {
    const int W = 64, H = 64;
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const zvivs_csc_param_t prm = modeParam(mode);
        OwnedPic rgb(W, H, 8), yuv(W, H, 7);
        kvimgtest::fillRandom(rgb.mem, 700 + mode);
        // Colours whose luma falls on the other side of a byte unless the products are fused
        // in the given order (JPEG and BT.709).
        const uint8_t close[][3] = {{1, 233, 245}, {4, 38, 57},  {3, 44, 47},
                                    {6, 156, 106}, {19, 60, 63}, {25, 39, 101}};
        // Overwrites the first six pixels of the top row; random data alone might contain none of
        // these colours.
        for (size_t i = 0; i < sizeof close / sizeof close[0]; ++i)
            std::memcpy(rgb.plane(0) + 3 * i, close[i], 3);
        ASSERT_EQ(ZVIVS_ImageConvertExt_c(&rgb.pic, nullptr, &yuv.pic, nullptr, 1, &prm, nullptr),
                  0);
        // Mismatches are counted and reported once per direction, so a systematic error does not
        // print up to 4096 failures.
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const Px want = exactRgb2Yuv(readRgb(rgb, x, y), mode), got = readYuv(yuv, x, y);
                wrong += !near(got, want, 0);
            }
        EXPECT_EQ(wrong, 0) << "rgb24 to i444";
        // The way back starts from fresh random samples, not from the planes just produced, so it
        // includes YUV triples that no RGB colour yields and that must be clamped.
        OwnedPic i420(W, H, 0), back(W, H, 8);
        kvimgtest::fillRandom(i420.mem, 900 + mode);
        ASSERT_EQ(ZVIVS_ImageConvertExt_c(&i420.pic, nullptr, &back.pic, nullptr, 1, &prm, nullptr),
                  0);
        wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const Px want = exactYuv2Rgb(readYuv(i420, x, y), mode), got = readRgb(back, x, y);
                wrong += !near(got, want, 0);
            }
        EXPECT_EQ(wrong, 0) << "i420 to rgb24";
    }
}

// YUV colours whose green falls on the other side of a byte unless the luma product is fused with
// the chroma term (limited range, modes 0 and 1).
TEST(ColorConvert_Values, theLumaProductIsFusedFromYuv) {
    // In the first entry y - 16 = 29, u - 128 = 59 and v - 128 = -1, so green is 33.755987 -
    // 23.068988 + 0.813000 + 0.5, about 0.000001 below 12. Truncation gives 11, while one extra
    // rounding step could give 12.
    const struct {
        int y, u, v, g;
    } close[] = {{45, 187, 127, 11}, {45, 219, 103, 18}, {49, 141, 161, 6}, {49, 205, 113, 20}};
    const int W = static_cast<int>(sizeof close / sizeof close[0]);
    // Both modes use the same coefficient set, so one expected green serves them both.
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode);
        const zvivs_csc_param_t prm = modeParam(mode);
        OwnedPic yuv(W, 1, 7), rgb(W, 1, 8);
        for (int x = 0; x < W; ++x) {
            yuv.plane(0)[x] = static_cast<uint8_t>(close[x].y);
            yuv.plane(1)[x] = static_cast<uint8_t>(close[x].u);
            yuv.plane(2)[x] = static_cast<uint8_t>(close[x].v);
        }
        ASSERT_EQ(ZVIVS_ImageConvertExt_c(&yuv.pic, nullptr, &rgb.pic, nullptr, 1, &prm, nullptr),
                  0);
        for (int x = 0; x < W; ++x) {
            // The literal value is checked beside the model, so an error shared by the model and
            // the routine would still be noticed.
            EXPECT_EQ(readRgb(rgb, x, 0).b, close[x].g) << x;
            EXPECT_TRUE(near(readRgb(rgb, x, 0), exactYuv2Rgb(readYuv(yuv, x, 0), mode), 0)) << x;
        }
    }
}

// The grey-into-i420 routine writes 128 into the whole 2 x 2 blocks only (the entry point takes
// even sizes alone): of a 5 x 3 picture the first two chroma samples of the first chroma row;
// the last column and row of chroma planes of 3 x 2 samples stay as they were.
TEST(ColorConvert_Table, greyIntoI420FillsTheWholeBlocksChroma) {
    const zvivs_csc_param_t prm = modeParam(0);
    zvivs_cvt_cs_fn fn = find_cvt_cs_func_c(3, 0);
    ASSERT_NE(fn, nullptr);
    // The planes start as 7, a value different from both the luma 60 and the chroma 128, so
    // written and untouched bytes can be told apart.
    std::vector<uint8_t> grey(5 * 3, 60), y(5 * 3, 7), u(3 * 2, 7), v(3 * 2, 7);
    uint8_t* const src[3] = {grey.data(), nullptr, nullptr};
    uint8_t* const dst[3] = {y.data(), u.data(), v.data()};
    const int32_t ss[3] = {5, 0, 0}, ds[3] = {5, 3, 3};
    // Calls the table routine directly, since this odd size would be refused by the entry point.
    // Grey has no chroma planes, hence the null source pointers.
    ASSERT_EQ(fn(src, ss, dst, ds, 5, 3, &prm), 0);
    EXPECT_EQ(y, grey);
    // 5 / 2 = 2 samples in 3 / 2 = 1 row are written; the third sample and the whole second row
    // keep their 7.
    const std::vector<uint8_t> chroma = {128, 128, 7, 7, 7, 7};
    EXPECT_EQ(u, chroma);
    EXPECT_EQ(v, chroma);
}

// An odd width: the last block column has one pixel, which gives its chroma. The 5 x 3 region
// lies at the start of an even picture with rows aligned to 4 bytes, so that its chroma holds
// the three samples of each of the two block rows.
TEST(ColorConvert_Sampling, loneLastColumnGivesItsBlocksChroma) {
    const zvivs_csc_param_t p = modeParam(0);
    for (uint32_t s : {21u, 16u}) {
        for (uint32_t d : {12u, 0u}) {
            SCOPED_TRACE(std::to_string(s) + " -> " + std::to_string(d));
            OwnedPic src(5, 3, s);
            kvimgtest::fillRandom(src.mem, s + d);
            std::vector<uint8_t> mem(256, 0x5A);
            zvivs_pic_t dst{};
            ASSERT_EQ(Image_Setup_align(&dst, 6, 4, 4, 2, d, mem.data(), 0), 0);
            // A row needs room for three chroma samples: 3 bytes in a separate plane, 6 when U and
            // V are interleaved. Without it the reads below would land in the next row.
            ASSERT_GE(dst.image_info.uv_stride, d == 0 ? 3 : 6);
            // Both corners are inclusive, so this is 5 x 3 pixels, the size of the source.
            const zvivs_rect_tag region{{0, 0}, {4, 2}};
            ASSERT_EQ(ZVIVS_ImageConvertExt_c(&src.pic, nullptr, &dst, &region, 1, &p, nullptr), 0);
            // Block (2, 0) holds pixels (4, 0) and (4, 1); block (2, 1) holds pixel (4, 2) only.
            const Px top = exactRgb2Yuv(readRgb(src, 4, 1), 0);
            const Px low = exactRgb2Yuv(readRgb(src, 4, 2), 0);
            const uint8_t* c = static_cast<const uint8_t*>(dst.buffer_addr1.addr2);
            const uint8_t* v = static_cast<const uint8_t*>(dst.buffer_addr1.addr3);
            const int us = dst.image_info.uv_stride;
            // The third sample is at bytes 4 and 5 of an interleaved row, or at index 2 of each
            // separate plane. Luma is set to 0 because only the chroma is compared.
            const Px gotTop = d == 12 ? Px{0, c[4], c[5]} : Px{0, c[2], v[2]};
            const Px gotLow = d == 12 ? Px{0, c[us + 4], c[us + 5]} : Px{0, c[us + 2], v[us + 2]};
            EXPECT_EQ(gotTop.b, top.b);
            EXPECT_EQ(gotTop.c, top.c);
            EXPECT_EQ(gotLow.b, low.b);
            EXPECT_EQ(gotLow.c, low.c);
        }
    }
}

// One conversion into a picture with guard bytes after its layout: a refused one writes nothing
// and says why; an accepted one writes the picture and nothing past it.
namespace {

// Source id and size, destination id and size, the target region and the expected return code; a
// region whose lr.x is negative means that none is passed.
struct RoomCase {
    uint32_t scs;
    int sw, sh;
    uint32_t dcs;
    int W, H;
    zvivs_rect_tag rect;
    int expect;
};

void expectRoom(const RoomCase& c, const std::string& refusal) {
    const zvivs_csc_param_t p = modeParam(0);
    // Looks at the lower-right corner and not the upper-left, because one case deliberately starts
    // at x = -2 and has to reach the entry point as a real rectangle.
    const bool hasRect = c.rect.lr.x >= 0;
    SCOPED_TRACE(std::to_string(c.scs) + " " + std::to_string(c.sw) + "x" + std::to_string(c.sh) +
                 " -> " + std::to_string(c.dcs) + " " + std::to_string(c.W) + "x" +
                 std::to_string(c.H) + (hasRect ? " rect" : ""));
    OwnedPic src(c.sw, c.sh, c.scs);
    kvimgtest::fillRandom(src.mem, c.scs + 31 * c.dcs + c.sw);
    kvimgtest::GuardedPic dst(c.W, c.H, c.dcs);
    LogCapture log;
    EXPECT_EQ(ZVIVS_ImageConvertExt_c(&src.pic, nullptr, &dst.pic, hasRect ? &c.rect : nullptr, 1,
                                      &p, nullptr),
              c.expect);
    // Holds for both outcomes, so it comes before the split; only a refusal must also leave the
    // picture itself unchanged and log its reason.
    EXPECT_TRUE(dst.guardIntact());
    if (c.expect != 0) {
        EXPECT_TRUE(dst.untouched());
        EXPECT_TRUE(log.has(refusal)) << log.text();
    } else {
        EXPECT_FALSE(dst.untouched());
    }
}

const zvivs_rect_tag kNoRect{{-1, -1}, {-1, -1}};

}  // namespace

// The routines write a chroma sample for a lone last column or row; a destination whose layout
// has no room for it is refused before anything is written, while an odd region of a larger
// picture still converts.
TEST(ColorConvert_Room, subsampledDestinationsHoldEveryChromaSample) {
    const zvivs_rect_tag none = kNoRect;
    // A 5 x 3 source touches 3 x 2 chroma blocks. An 8 x 6 picture has 4 x 3 chroma samples and
    // takes it; a 5 x 3 destination is refused. The rectangles from (2, 0) to (6, 2) in a 6-wide
    // picture and those reaching x = -2 or a fifth row are refused too. Id 1 halves chroma across
    // only, so 4 x 3 passes.
    const RoomCase cases[] = {
        {8, 5, 3, 0, 5, 3, none, -4},
        {8, 5, 3, 12, 5, 3, none, -4},
        {17, 5, 3, 15, 5, 3, none, -4},
        {8, 5, 4, 0, 5, 4, none, -4},
        {8, 4, 3, 12, 4, 3, none, -4},
        {8, 5, 4, 1, 5, 4, none, -4},
        {16, 5, 3, 0, 5, 3, none, -4},
        {8, 4, 3, 1, 4, 3, none, 0},
        {8, 5, 3, 0, 8, 6, {{1, 1}, {5, 3}}, 0},
        {8, 5, 3, 12, 6, 4, {{0, 0}, {4, 2}}, 0},
        {8, 5, 3, 12, 6, 4, {{2, 0}, {6, 2}}, -4},
        {8, 4, 2, 12, 8, 6, {{-2, 0}, {1, 1}}, -4},
        {8, 4, 3, 12, 4, 5, {{0, 2}, {3, 4}}, -4},
        {8, 6, 4, 0, 6, 4, none, 0},
        {8, 6, 4, 12, 6, 4, none, 0},
        {21, 6, 4, 15, 6, 4, none, 0},
        {8, 6, 3, 1, 6, 3, none, 0},
    };
    for (const RoomCase& c : cases)
        expectRoom(c, "size:" + std::to_string(c.W) + "x" + std::to_string(c.H) +
                          " has no room for the chroma of " + std::to_string(c.sw) + "x" +
                          std::to_string(c.sh));
}

// The routines write the source's size: a destination region smaller than the source is refused
// before anything is written.
TEST(ColorConvert_Room, aDestinationSmallerThanTheSourceIsRefused) {
    const zvivs_rect_tag none = kNoRect;
    // Corners are inclusive: {0, 0} to {2, 2} is 3 x 3 and too small for 4 x 4, while {4, 2} to
    // {7, 5} is exactly 4 x 4 and ends at the last pixel of an 8 x 6 picture. The 8 x 5 case shows
    // that one missing row is enough for a refusal.
    const RoomCase cases[] = {
        {8, 8, 6, 21, 6, 4, none, -4},
        {8, 8, 6, 21, 8, 5, none, -4},
        {8, 8, 6, 0, 6, 6, none, -4},
        {8, 4, 4, 21, 8, 6, {{0, 0}, {2, 2}}, -4},
        {8, 4, 4, 21, 8, 6, {{4, 2}, {7, 5}}, 0},
        {8, 6, 4, 21, 6, 4, none, 0},
    };
    for (const RoomCase& c : cases)
        expectRoom(
            c, "is smaller than the source " + std::to_string(c.sw) + "x" + std::to_string(c.sh));
}

TEST(ColorConvert_Sampling, whichPixelGivesTheChroma) {
    const zvivs_csc_param_t p = modeParam(0);
    // A 2x2 block of four colours: rgb24 keeps the top-left chroma for nv12, rgba the bottom
    // right.
    const Px block[4] = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {200, 200, 20}};
    for (uint32_t s : {8u, 21u}) {
        OwnedPic src(2, 2, s), dst(2, 2, 12);
        for (int i = 0; i < 4; ++i) {
            uint8_t* px =
                src.plane(0) + (i / 2) * src.pic.image_info.stride + (i % 2) * (s == 8 ? 3 : 4);
            px[0] = static_cast<uint8_t>(block[i].a);
            px[1] = static_cast<uint8_t>(block[i].b);
            px[2] = static_cast<uint8_t>(block[i].c);
        }
        ASSERT_EQ(ZVIVS_ImageConvertExt_c(&src.pic, nullptr, &dst.pic, nullptr, 1, &p, nullptr), 0);
        const Px want = rgb2yuv(block[s == 8 ? 0 : 3], 0);
        EXPECT_LE(std::abs(readYuv(dst, 0, 0).b - want.b), 1) << s;
        EXPECT_LE(std::abs(readYuv(dst, 0, 0).c - want.c), 1) << s;
    }
    // yuyv: the second pixel of a pair from rgb24, the first from rgba.
    for (uint32_t s : {8u, 21u}) {
        OwnedPic src(2, 1, s), dst(2, 1, 20);
        for (int i = 0; i < 2; ++i) {
            uint8_t* px = src.plane(0) + i * (s == 8 ? 3 : 4);
            px[0] = static_cast<uint8_t>(block[i].a);
            px[1] = static_cast<uint8_t>(block[i].b);
            px[2] = static_cast<uint8_t>(block[i].c);
        }
        ASSERT_EQ(ZVIVS_ImageConvertExt_c(&src.pic, nullptr, &dst.pic, nullptr, 1, &p, nullptr), 0);
        const Px want = rgb2yuv(block[s == 8 ? 1 : 0], 0);
        // Byte 1 of the pair is U, which alone is enough to tell the two source pixels apart.
        EXPECT_LE(std::abs(dst.plane(0)[1] - want.b), 1) << s;
    }
    EXPECT_EQ(find_cvt_cs_func_c(12, 15), nullptr);
    EXPECT_EQ(find_cvt_cs_func_c(0, 23), nullptr);
    EXPECT_EQ(find_cvt_cs_func_c(20, 21), nullptr);
    // Equal ids have no routine in the table; the entry point copies such pictures instead.
    EXPECT_EQ(find_cvt_cs_func_c(8, 8), nullptr);
    EXPECT_NE(find_cvt_cs_func_c(23, 20), nullptr);
}

TEST(ColorConvert_Copy, lumaRowsKeepEachPlanesStride) {
    // The luma copy takes one block only when both planes are tight; a wider row on either side
    // is copied row by row.
    const int w = 8, h = 4;
    struct Case {
        int32_t srcStride, dstStride;
    } cases[] = {{8, 8}, {8, 12}, {12, 8}};
    const zvivs_csc_param_t p = modeParam(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dstStride);
        // Twice the luma height leaves room behind the luma rows for the chroma pointer set up
        // below.
        std::vector<uint8_t> src(static_cast<size_t>(c.srcStride) * h * 2, 0),
            dst(static_cast<size_t>(c.dstStride) * h * 2, 0xEE);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) src[static_cast<size_t>(y) * c.srcStride + x] = y * 16 + x;
        uint8_t* const sp[3] = {src.data(), src.data() + c.srcStride * h, nullptr};
        uint8_t* const dp[3] = {dst.data(), nullptr, nullptr};
        const int32_t ss[3] = {c.srcStride, c.srcStride, 0}, ds[3] = {c.dstStride, 0, 0};
        for (uint32_t from : {12u, 15u}) {
            const zvivs_cvt_cs_fn fn = find_cvt_cs_func_c(from, 3);
            ASSERT_NE(fn, nullptr);
            ASSERT_EQ(fn(sp, ss, dp, ds, w, h, &p), 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    EXPECT_EQ(dst[static_cast<size_t>(y) * c.dstStride + x], y * 16 + x)
                        << from << " at " << x << "," << y;
            // Only a destination stride of 12 has a gap; with 8, byte w is already the first pixel
            // of the next row.
            if (c.dstStride > w) {
                EXPECT_EQ(dst[w], 0xEE) << "the gap after a row stays";
            }
        }
    }
}

// Runs through the entry point's outcomes in turn: no routine (-3), a missing buffer (-2), an
// unknown mode (0, with log lines), rectangles, plain copies, a failed copy (-1) and a size
// without room (-4). The parts share one log and one parameter block, so the log is cleared and
// the mode reset between them.
TEST(ColorConvert_Entry, checksRectanglesAndUnsupportedModes) {
    LogCapture log;
    zvivs_csc_param_t p = modeParam(0);
    OwnedPic s(8, 8, 12), d(8, 8, 15);
    EXPECT_EQ(ZVIVS_ImageConvertExt_c(&s.pic, nullptr, &d.pic, nullptr, 1, &p, nullptr), -3);
    EXPECT_TRUE(log.has("Not support color 12 -> 15."));
    OwnedPic rgb(8, 8, 8);
    rgb.pic.buffer_addr1.addr1 = nullptr;
    EXPECT_EQ(ZVIVS_ImageConvertExt_c(&s.pic, nullptr, &rgb.pic, nullptr, 1, &p, nullptr), -2);
    EXPECT_TRUE(log.has("invalid dst buffer[0]. color:8"));
    // A mode outside 0..3 writes nothing and is logged for every pixel, each family under its
    // own name, and only while the library's level is above Error.
    struct BadMode {
        uint32_t from, to;
        int w, h;
        const char* family;
    };
    // The sizes differ so that the number of log lines follows the picture: 8 x 8 must give 64
    // lines, 4 x 6 must give 24.
    const BadMode bad[] = {{12, 8, 8, 8, "yuvsp2rgb"}, {0, 21, 4, 6, "yuv2rgb32"},
                           {8, 12, 6, 2, "rgb2ysp"},   {17, 20, 4, 4, "rgb2yuv"},
                           {16, 3, 2, 8, "rgb2yuvsp"}, {7, 8, 2, 4, "yuv4442rgb"}};
    p.csc_mode = 7;
    for (const BadMode& b : bad) {
        OwnedPic in(b.w, b.h, b.from), out(b.w, b.h, b.to, 0x33);
        log.clear();
        // An unknown mode is no error to the caller: the return value is still 0, and only the log
        // and the unchanged 0x33 bytes show it.
        EXPECT_EQ(ZVIVS_ImageConvertExt_c(&in.pic, nullptr, &out.pic, nullptr, 1, &p, nullptr), 0);
        EXPECT_EQ(out.plane(0)[0], 0x33) << b.family;
        int lines = 0, named = 0;
        std::istringstream text(log.text());
        for (std::string line; std::getline(text, line); ++lines)
            named += line.find(b.family) != std::string::npos &&
                     line.find("not support csc mode: 7") != std::string::npos;
        EXPECT_EQ(lines, b.w * b.h) << b.family;
        // Each line must carry both the family name and the mode, so a line from another family
        // makes the two counts differ.
        EXPECT_EQ(named, lines) << log.text().substr(0, 200);
    }
    {
        const int32_t old = alg_log_set_level("alg_basefunc", 1);
        OwnedPic out(8, 8, 8, 0x33);
        log.clear();
        EXPECT_EQ(ZVIVS_ImageConvertExt_c(&s.pic, nullptr, &out.pic, nullptr, 1, &p, nullptr), 0);
        // The old level is put back before the checks, since the later parts of this test expect
        // log output again.
        alg_log_set_level("alg_basefunc", old);
        EXPECT_EQ(log.text(), "");
    }
    // A rectangle of the source converts into a rectangle of the destination.
    OwnedPic g(8, 8, 3), rgb2(8, 8, 8, 0);
    // The value is the pixel's index, y * 8 + x, so a result names the source position it came
    // from.
    for (int i = 0; i < 64; ++i) g.plane(0)[i] = static_cast<uint8_t>(i);
    const zvivs_rect_tag sr{{2, 2}, {5, 5}}, dr{{0, 4}, {3, 7}};
    // Back to a valid mode after the unsupported 7 used above.
    p.csc_mode = 0;
    ASSERT_EQ(ZVIVS_ImageConvertExt_c(&g.pic, &sr, &rgb2.pic, &dr, 1, &p, nullptr), 0);
    // Destination (0, 4) comes from source (2, 2), which holds 2 * 8 + 2 = 18; the far corner (3,
    // 7) comes from (5, 5), which holds 45.
    EXPECT_EQ(readRgb(rgb2, 0, 4).a, 18);
    EXPECT_EQ(readRgb(rgb2, 3, 7).b, 45);
    // The pixel just right of the destination rectangle keeps its initial 0, so the write stops at
    // the inclusive corner.
    EXPECT_EQ(readRgb(rgb2, 4, 4).a, 0);
    // Equal colour spaces are copied as they are, rectangles not applied.
    OwnedPic grayCopy(8, 8, 3, 0);
    ASSERT_EQ(ZVIVS_ImageConvertExt_c(&g.pic, &sr, &grayCopy.pic, &dr, 1, &p, nullptr), 0);
    // All 64 bytes match although the same two rectangles were passed.
    EXPECT_EQ(std::memcmp(grayCopy.plane(0), g.plane(0), 64), 0);
    // A copy that fails fails the conversion.
    zvivs_pic_t unknownSrc = g.pic, unknownDst = grayCopy.pic;
    // Giving both sides the same id leads to the copy path, where this id is refused; the code -1
    // is passed on to the caller.
    unknownSrc.image_info.color_space = unknownDst.image_info.color_space = 24;
    log.clear();
    EXPECT_EQ(ZVIVS_ImageConvertExt_c(&unknownSrc, nullptr, &unknownDst, nullptr, 1, &p, nullptr),
              -1);
    EXPECT_TRUE(log.has("ImageCopy failed, ret:-1"));
    // yuyv of an odd width would run past its rows.
    OwnedPic odd(7, 2, 8), yuyv(7, 2, 20);
    EXPECT_EQ(ZVIVS_ImageConvertExt_c(&odd.pic, nullptr, &yuyv.pic, nullptr, 1, &p, nullptr), -4);
}
