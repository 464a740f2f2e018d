// Portable colour conversion: one routine per pair of colour formats, found in one table, with the
// YUV/RGB arithmetic per pixel in single precision in four CSC modes.
#define KV_SOURCE_NAME "src/imgpreprocess/common/colorspace"

#include <cstring>

#include "plugins/common/imgproc/src/ImgInternal.h"
#include "plugins/common/imgproc/src/ImgLog.h"

namespace {

using kvimg::clampByte;
using kvimg::fmaExact;

// RGB to YUV (rows Y, U, V; columns R, G, B, offset).
const float kRgb2Yuv601[3][4] = {{0.256999969f, 0.50399971f, 0.0979995728f, 16.5f},
                                 {-0.14799881f, -0.290999413f, 0.438999206f, 128.5f},
                                 {0.438999206f, -0.367999077f, -0.0709991381f, 128.5f}};
// The offsets carry no extra half, unlike the tables for 601 and 709. Grey 100 gives a luma sum of
// about 100 and chroma sums of about 128.
const float kRgb2YuvJpeg[3][4] = {{0.298999995f, 0.587000012f, 0.114f, 0.0f},
                                  {-0.168735996f, -0.331263989f, 0.5f, 128.0f},
                                  {0.5f, -0.418687999f, -0.0813120008f, 128.0f}};
// The luma weights add up to 1 and the luma offset is just 0.5, so luma spans the full byte range,
// without the shift of 16 that the 601 table has.
const float kRgb2Yuv709[3][4] = {{0.212599993f, 0.715200007f, 0.0722000003f, 0.5f},
                                 {-0.114572003f, -0.385428011f, 0.5f, 128.5f},
                                 {0.5f, -0.454149991f, -0.0458470993f, 128.5f}};
// YUV to RGB (rows R, G, B; columns luma term, U - 128, V - 128, offset).
const float kYuv2Rgb601[3][4] = {{1.16399956f, 0.0f, 1.59599972f, 0.5f},
                                 {1.16399956f, -0.390999794f, -0.812999725f, 0.5f},
                                 {1.16399956f, 2.01799965f, 0.0f, 0.5f}};
// The luma gain is 1, so this table expects Y without 16 subtracted; the same holds for the 709
// table below.
const float kYuv2RgbJpeg[3][4] = {{1.0f, 0.0f, 1.40199995f, 0.0f},
                                  {1.0f, -0.344136f, -0.714136004f, 0.0f},
                                  {1.0f, 1.77199996f, 0.0f, 0.0f}};
const float kYuv2Rgb709[3][4] = {{1.0f, 0.0f, 1.57480001f, 0.5f},
                                 {1.0f, -0.187324002f, -0.468124002f, 0.5f},
                                 {1.0f, 1.8556f, 0.0f, 0.5f}};

// A borrowed view of up to three planes: base pointers and strides in bytes. It owns nothing, and
// packed formats use only entry 0.
struct Planes {
    uint8_t* p[3];
    int32_t s[3];
};

// ---- Pixel access by colour format (compile-time ids).

template <int CS>
inline void getRGB(const Planes& P, int x, int y, int& r, int& g, int& b) {
    // y is widened before the multiplication so that a row offset beyond 32 bits stays correct on
    // 64-bit targets: row 40000 with a stride of 60000 starts at byte 2400000000.
    const uint8_t* row = P.p[0] + static_cast<intptr_t>(y) * P.s[0];
    if constexpr (CS == 8 || CS == 17) {
        const uint8_t* px = row + 3 * x;
        // Ids 8 and 17 differ only in which end of the three bytes holds R, so one branch serves
        // both.
        r = px[CS == 8 ? 0 : 2];
        g = px[1];
        b = px[CS == 8 ? 2 : 0];
    } else if constexpr (CS == 16 || CS == 18) {
        // The planes of planar RGB share the first plane's stride.
        const intptr_t off = static_cast<intptr_t>(y) * P.s[0] + x;
        r = P.p[CS == 16 ? 0 : 2][off];
        g = P.p[1][off];
        b = P.p[CS == 16 ? 2 : 0][off];
    } else if constexpr (CS == 14 || CS == 21 || CS == 22 || CS == 23) {
        const uint8_t* px = row + 4 * x;
        // argb: A R G B; rgba: R G B A; abgr: A B G R; bgra: B G R A.
        constexpr int ri = CS == 14 ? 1 : CS == 21 ? 0 : CS == 22 ? 3 : 2;
        constexpr int gi = CS == 14 ? 2 : CS == 21 ? 1 : CS == 22 ? 2 : 1;
        constexpr int bi = CS == 14 ? 3 : CS == 21 ? 2 : CS == 22 ? 1 : 0;
        r = px[ri];
        g = px[gi];
        b = px[bi];
    } else {
        static_assert(CS == 3, "RGB source");
        // Grey feeds the same value to all three channels, which lets cvtRgbToRgb expand it with
        // no code of its own.
        r = g = b = row[x];
    }
}

// Mirror of getRGB for destinations, and the channel positions of the two must stay equal for each
// id. Grey is rejected at compile time because three channels cannot be stored in one byte without
// a luma formula.
template <int CS>
inline void putRGB(const Planes& P, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* row = P.p[0] + static_cast<intptr_t>(y) * P.s[0];
    if constexpr (CS == 8 || CS == 17) {
        uint8_t* px = row + 3 * x;
        px[CS == 8 ? 0 : 2] = r;
        px[1] = g;
        px[CS == 8 ? 2 : 0] = b;
    } else if constexpr (CS == 16 || CS == 18) {
        // As in getRGB, the stride of plane 0 is applied to all three planes; the strides given
        // for planes 1 and 2 are not read.
        const intptr_t off = static_cast<intptr_t>(y) * P.s[0] + x;
        P.p[CS == 16 ? 0 : 2][off] = r;
        P.p[1][off] = g;
        P.p[CS == 16 ? 2 : 0][off] = b;
    } else {
        static_assert(CS == 14 || CS == 21 || CS == 22 || CS == 23, "RGB destination");
        uint8_t* px = row + 4 * x;
        constexpr int ri = CS == 14 ? 1 : CS == 21 ? 0 : CS == 22 ? 3 : 2;
        constexpr int gi = CS == 14 ? 2 : CS == 21 ? 1 : CS == 22 ? 2 : 1;
        constexpr int bi = CS == 14 ? 3 : CS == 21 ? 2 : CS == 22 ? 1 : 0;
        // Alpha takes the one byte that the colour indices leave free: byte 0 for ids 14 and 22,
        // byte 3 for 21 and 23.
        constexpr int ai = CS == 14 || CS == 22 ? 0 : 3;
        px[ri] = r;
        px[gi] = g;
        px[bi] = b;
        px[ai] = 0;  // alpha is written as 0
    }
}

// Y of the pixel and the chroma sample that covers it (nearest, no interpolation).
template <int CS>
inline void getYUV(const Planes& P, int x, int y, int& Y, int& U, int& V) {
    if constexpr (CS == 20) {
        // Two pixels share four bytes, Y0 U Y1 V. For x = 5 the group starts at byte 8, Y is at
        // byte 10, and U and V come from bytes 9 and 11.
        const uint8_t* pair = P.p[0] + static_cast<intptr_t>(y) * P.s[0] + (x / 2) * 4;
        Y = pair[(x & 1) * 2];
        U = pair[1];
        V = pair[3];
        return;
    } else {
        Y = P.p[0][static_cast<intptr_t>(y) * P.s[0] + x];
        if constexpr (CS == 12 || CS == 15) {
            // Halving and then doubling x rounds it down to the start of its pair. Pixel x = 5, y
            // = 3 reads bytes 4 and 5 of chroma row 1; the id decides which of the two is U.
            const uint8_t* uv = P.p[1] + static_cast<intptr_t>(y / 2) * P.s[1] + (x / 2) * 2;
            U = uv[CS == 12 ? 0 : 1];
            V = uv[CS == 12 ? 1 : 0];
        } else if constexpr (CS == 0) {
            U = P.p[1][static_cast<intptr_t>(y / 2) * P.s[1] + x / 2];
            V = P.p[2][static_cast<intptr_t>(y / 2) * P.s[2] + x / 2];
        } else if constexpr (CS == 1) {
            // Chroma is halved across only, so y indexes the chroma rows directly.
            U = P.p[1][static_cast<intptr_t>(y) * P.s[1] + x / 2];
            V = P.p[2][static_cast<intptr_t>(y) * P.s[2] + x / 2];
        } else {
            static_assert(CS == 7, "YUV source");
            U = P.p[1][static_cast<intptr_t>(y) * P.s[1] + x];
            V = P.p[2][static_cast<intptr_t>(y) * P.s[2] + x];
        }
    }
}

// ---- Per-pixel arithmetic.

inline void yuv2rgbPixel(const float (*M)[4], bool limited, int Y, int U, int V, uint8_t* rgb) {
    // The limited form removes the luma base of 16 before the gain of 1.164: Y = 16 becomes 0, and
    // Y = 235 becomes 219 * 1.164 + 0.5, about 255.4.
    const float y = static_cast<float>(limited ? Y - 16 : Y);
    const float u = static_cast<float>(U - 128), v = static_cast<float>(V - 128);
    for (int r = 0; r < 3; ++r) {
        // The terms are added in a fixed order: U, then luma, then V, then the offset.
        // Single-precision sums depend on their order, so rearranging them can change an output
        // byte.
        float t = u * M[r][1];
        t = fmaExact(M[r][0], y, t);
        t = fmaExact(M[r][2], v, t);
        t = t + M[r][3];
        rgb[r] = clampByte(t);
    }
}

// Applies row 0 of the matrix, starting with green; the order matters here as in yuv2rgbPixel.
// White in mode 0 sums to 0.859 * 255 + 16.5, about 235.5, before clampByte.
inline uint8_t rgb2yPixel(const float (*M)[4], int R, int G, int B) {
    float t = static_cast<float>(G) * M[0][1];
    t = fmaExact(M[0][0], static_cast<float>(R), t);
    t = fmaExact(M[0][2], static_cast<float>(B), t);
    return clampByte(t + M[0][3]);
}

// Applies rows 1 and 2 of the matrix to a single pixel; nothing is averaged, so the caller decides
// which pixel stands for a block. For equal R, G and B the weights cancel and each sum stays close
// to its offset.
inline void rgb2uvPixel(const float (*M)[4], int R, int G, int B, uint8_t* U, uint8_t* V) {
    uint8_t out[2];
    for (int r = 1; r < 3; ++r) {
        float t = static_cast<float>(G) * M[r][1];
        t = fmaExact(M[r][0], static_cast<float>(R), t);
        t = fmaExact(M[r][2], static_cast<float>(B), t);
        out[r - 1] = clampByte(t + M[r][3]);
    }
    *U = out[0];
    *V = out[1];
}

// The names of the per-pixel functions that log an unsupported mode.
template <int SRC, int DST>
constexpr const char* yuvFamily() {
    // The name depends on the template ids alone and serves only as the log tag; it does not
    // select any arithmetic.
    if (SRC == 12 || SRC == 15) {
        if (DST == 8 || DST == 17) return "yuvsp2rgb";
        if (DST == 16 || DST == 18) return "yuvsp2rgbp";
        return "yuvsp2rgb32";
    }
    if (SRC == 7) return (DST == 8 || DST == 17) ? "yuv4442rgb" : "yuv4442rgba";
    if (SRC == 0 && (DST == 14 || DST == 21)) return "yuv2rgb32";
    return "yuv2rgb";
}

// Modes 0 to 3 are served by every arithmetic routine; another mode writes nothing, and each pixel
// the routine visits logs it, as the per-pixel functions do on their own.
template <typename Table>
const float (*coeffsOrLog(const Table& tables, const zvivs_csc_param_t* param, const char* family,
                          int32_t width, int32_t height))[4] {
    // A null param means mode 0, the same default that cvtYuvToRgb applies when it works out the
    // luma range.
    const int mode = param ? param->csc_mode : 0;
    const float(*M)[4] = tables(mode);
    if (!M)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                IMG_LOGE(family, "not support csc mode: %d\n", mode);
    return M;
}

// One parameter list for all routines, since the addresses of their instantiations are stored in
// the fn field of CvtRow and must have exactly that type.
#define KV_CVT_ARGS                                                            \
    uint8_t *const src[3], const int32_t src_stride[3], uint8_t *const dst[3], \
        const int32_t dst_stride[3], int32_t width, int32_t height, const zvivs_csc_param_t *param

// Copies three pointers and three strides whatever the format, so both arrays need three readable
// entries even for packed images.
Planes planes(uint8_t* const p[3], const int32_t s[3]) {
    return Planes{{p[0], p[1], p[2]}, {s[0], s[1], s[2]}};
}

// ---- Routines.

template <int SRC, int DST>
int cvtYuvToRgb(KV_CVT_ARGS) {
    const float(*M)[4] =
        coeffsOrLog(zvivs_yuv2rgb_coeffs, param, yuvFamily<SRC, DST>(), width, height);
    // An unsupported mode also returns 0; it shows only in the log and in a destination left
    // unwritten.
    if (!M) return 0;
    // Modes 0 and 1 use the 601 matrix, whose luma gain expects 16 to be subtracted first. This
    // test must stay in step with the mode switch in zvivs_yuv2rgb_coeffs, or the picture gets
    // darker or brighter.
    const bool limited = (param ? param->csc_mode : 0) <= 1;
    const Planes S = planes(src, src_stride), D = planes(dst, dst_stride);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int Y, U, V;
            getYUV<SRC>(S, x, y, Y, U, V);
            uint8_t rgb[3];
            yuv2rgbPixel(M, limited, Y, U, V, rgb);
            putRGB<DST>(D, x, y, rgb[0], rgb[1], rgb[2]);
        }
    return 0;
}

// Which pixel of a 2 by 2 block supplies its chroma. The choice is made per row of kCvtTable:
// packed 3-byte sources going to semi-planar use kTopLeft, the other 4:2:0 rows kBottomRight.
enum Sample { kBottomRight, kTopLeft };

// RGB to 4:2:0: luma of every pixel; the chroma of a block is that of one pixel of it.
template <int SRC, int DST, Sample SAMPLE>
int cvtRgbTo420(KV_CVT_ARGS) {
    // Only the log tag is chosen here: 8 to 12 gives rgb2ysp, 8 to 0 gives rgb2yuv, and 21 to 12
    // gives rgb2yuvsp.
    const char* family = (SRC == 8 || SRC == 17) && DST != 0 ? "rgb2ysp"
                         : DST == 0                          ? "rgb2yuv"
                                                             : "rgb2yuvsp";
    const float(*M)[4] = coeffsOrLog(zvivs_rgb2yuv_coeffs, param, family, width, height);
    if (!M) return 0;
    const Planes S = planes(src, src_stride);
    for (int y = 0; y < height; ++y) {
        uint8_t* ly = dst[0] + static_cast<intptr_t>(y) * dst_stride[0];
        for (int x = 0; x < width; ++x) {
            int r, g, b;
            getRGB<SRC>(S, x, y, r, g, b);
            ly[x] = rgb2yPixel(M, r, g, b);
        }
    }
    // Sizes round up, so an odd last column or row still gets chroma: a 5 by 3 image has 3 by 2
    // samples, and an interleaved chroma row then takes 6 bytes. This second pass reads the source
    // again after all luma is written, so the destination must not overlap the source.
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    for (int by = 0; by < ch; ++by) {
        // The bottom row of a block may lie outside an image of odd height, in which case the top
        // row is used: with height 3, block 1 would want row 3 and takes row 2.
        const int y = SAMPLE == kTopLeft ? 2 * by : (2 * by + 1 < height ? 2 * by + 1 : 2 * by);
        for (int bx = 0; bx < cw; ++bx) {
            // The same fallback across: with width 5, blocks 0, 1 and 2 sample columns 1, 3 and 4
            // for kBottomRight, and 0, 2 and 4 for kTopLeft.
            const int x = SAMPLE == kTopLeft ? 2 * bx : (2 * bx + 1 < width ? 2 * bx + 1 : 2 * bx);
            int r, g, b;
            getRGB<SRC>(S, x, y, r, g, b);
            uint8_t U, V;
            rgb2uvPixel(M, r, g, b, &U, &V);
            if constexpr (DST == 0) {
                dst[1][static_cast<intptr_t>(by) * dst_stride[1] + bx] = U;
                dst[2][static_cast<intptr_t>(by) * dst_stride[2] + bx] = V;
            } else {
                uint8_t* pair = dst[1] + static_cast<intptr_t>(by) * dst_stride[1] + 2 * bx;
                // Id 12 stores U first, id 15 stores V first.
                pair[0] = DST == 12 ? U : V;
                pair[1] = DST == 12 ? V : U;
            }
        }
    }
    return 0;
}

template <int SRC>
int cvtRgbToGray(KV_CVT_ARGS) {
    // The mode shapes grey output too, because it takes the luma row of the matrix: black reaches
    // clampByte as 16.5 in modes 0 and 1, 0 in mode 2 and 0.5 in mode 3.
    const float(*M)[4] = coeffsOrLog(zvivs_rgb2yuv_coeffs, param, "rgb2yuvsp", width, height);
    if (!M) return 0;
    const Planes S = planes(src, src_stride);
    for (int y = 0; y < height; ++y) {
        uint8_t* ly = dst[0] + static_cast<intptr_t>(y) * dst_stride[0];
        for (int x = 0; x < width; ++x) {
            int r, g, b;
            getRGB<SRC>(S, x, y, r, g, b);
            ly[x] = rgb2yPixel(M, r, g, b);
        }
    }
    return 0;
}

// RGB to i444 (every pixel its chroma) or i422 (the odd pixel of a pair gives it).
template <int SRC, int DST>
int cvtRgbToPlanarYuv(KV_CVT_ARGS) {
    const float(*M)[4] = coeffsOrLog(zvivs_rgb2yuv_coeffs, param, "rgb2yuv", width, height);
    if (!M) return 0;
    const Planes S = planes(src, src_stride);
    for (int y = 0; y < height; ++y) {
        uint8_t* ly = dst[0] + static_cast<intptr_t>(y) * dst_stride[0];
        uint8_t* lu = dst[1] + static_cast<intptr_t>(y) * dst_stride[1];
        uint8_t* lv = dst[2] + static_cast<intptr_t>(y) * dst_stride[2];
        for (int x = 0; x < width; ++x) {
            int r, g, b;
            getRGB<SRC>(S, x, y, r, g, b);
            ly[x] = rgb2yPixel(M, r, g, b);
            // For 4:2:2 the last column also stores when the width is odd, as its pair has no odd
            // pixel. Width 5 stores at x = 1, 3 and 4, filling chroma entries 0, 1 and 2, so a
            // chroma row needs (width + 1) / 2 bytes.
            const bool store = DST == 7 || (x & 1) || x == width - 1;
            if (store)
                rgb2uvPixel(M, r, g, b, &lu[DST == 7 ? x : x / 2], &lv[DST == 7 ? x : x / 2]);
        }
    }
    return 0;
}

// RGB to yuyv: the second pixel of a pair gives the chroma from 3-byte sources, the first from
// 4-byte ones. A lone last pixel of an odd row writes its Y and U only, inside the row.
template <int SRC>
int cvtRgbToYuyv(KV_CVT_ARGS) {
    const float(*M)[4] = coeffsOrLog(zvivs_rgb2yuv_coeffs, param, "rgb2yuv", width, height);
    if (!M) return 0;
    // Decides which pixel of a pair gives the chroma; ids 8 and 17 are the 3-byte sources.
    constexpr bool second = SRC == 8 || SRC == 17;
    const Planes S = planes(src, src_stride);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = dst[0] + static_cast<intptr_t>(y) * dst_stride[0];
        for (int x = 0; x < width; x += 2) {
            const bool lone = x + 1 >= width;
            // The zeros are placeholders: the second pixel's values are used only when the pair is
            // complete.
            int r0, g0, b0, r1 = 0, g1 = 0, b1 = 0;
            getRGB<SRC>(S, x, y, r0, g0, b0);
            if (!lone) getRGB<SRC>(S, x + 1, y, r1, g1, b1);
            uint8_t U, V;
            if (second && !lone)
                rgb2uvPixel(M, r1, g1, b1, &U, &V);
            else
                rgb2uvPixel(M, r0, g0, b0, &U, &V);
            uint8_t* pair = row + 2 * x;
            pair[0] = rgb2yPixel(M, r0, g0, b0);
            pair[1] = U;
            // Leaving here keeps the write within 2 * width bytes: with width 5 the last pixel
            // fills bytes 8 and 9, and its V is dropped.
            if (lone) break;
            pair[2] = rgb2yPixel(M, r1, g1, b1);
            pair[3] = V;
        }
    }
    return 0;
}

// Re-ordering, packing and unpacking of RGB formats.
template <int SRC, int DST>
int cvtRgbToRgb(KV_CVT_ARGS) {
    (void)param;
    // No matrix is involved, so param is ignored and an unsupported mode neither logs nor stops
    // the conversion.
    const Planes S = planes(src, src_stride), D = planes(dst, dst_stride);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int r, g, b;
            // All three channels are read before one is written, so swapping R and B within a
            // pixel, as from 8 to 17, does not lose a value.
            getRGB<SRC>(S, x, y, r, g, b);
            putRGB<DST>(D, x, y, static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                        static_cast<uint8_t>(b));
        }
    return 0;
}

void copyPlane(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h) {
    // One copy covers the plane only if neither side has padding. With w = 640, ss = 640 and ds =
    // 704 the rows are copied singly, and the 64 padding bytes after each destination row stay
    // untouched.
    if (ss == w && ds == w) {
        std::memcpy(d, s, static_cast<size_t>(h) * static_cast<size_t>(ss));
        return;
    }
    for (int y = 0; y < h; ++y)
        std::memcpy(d + static_cast<intptr_t>(y) * ds, s + static_cast<intptr_t>(y) * ss,
                    static_cast<size_t>(w));
}

// nv12, nv21, i420 to gray: the luma plane.
int cvtLumaCopy(KV_CVT_ARGS) {
    (void)param;
    // Luma is taken over byte for byte, with no range change for any csc_mode; the chroma planes
    // are not read.
    copyPlane(src[0], src_stride[0], dst[0], dst_stride[0], width, height);
    return 0;
}

// Grey becomes luma unchanged, or R = G = B for RGB targets. Chroma is set to 128, the value that
// yuv2rgbPixel subtracts, so it adds no colour when converted back.
template <int DST>
int cvtGrayTo(KV_CVT_ARGS) {
    (void)param;
    if constexpr (DST == 8 || DST == 17 || DST == 16 || DST == 18) {
        return cvtRgbToRgb<3, DST>(src, src_stride, dst, dst_stride, width, height, param);
    } else if constexpr (DST == 12 || DST == 15) {
        copyPlane(src[0], src_stride[0], dst[0], dst_stride[0], width, height);
        // Stepping by two rows rounds the number of chroma rows up: height 5 fills rows 0, 1 and
        // 2. U and V are equal, so one fill serves ids 12 and 15 alike.
        for (int y = 0; y < height; y += 2)
            std::memset(dst[1] + static_cast<intptr_t>(y / 2) * dst_stride[1], 128,
                        static_cast<size_t>(width));
        return 0;
    } else {
        static_assert(DST == 0, "grey destination");
        copyPlane(src[0], src_stride[0], dst[0], dst_stride[0], width, height);
        // Here U and V are separate planes of half the width, so each needs its own fill.
        for (int y = 0; y < height / 2; ++y) {
            std::memset(dst[1] + static_cast<intptr_t>(y) * dst_stride[1], 128,
                        static_cast<size_t>(width / 2));
            std::memset(dst[2] + static_cast<intptr_t>(y) * dst_stride[2], 128,
                        static_cast<size_t>(width / 2));
        }
        return 0;
    }
}

// Copies luma and splits the interleaved chroma plane in two. Samples are only moved, never
// recomputed, so csc_mode has no effect.
template <int SRC>
int cvtSemiPlanarToI420(KV_CVT_ARGS) {
    (void)param;
    copyPlane(src[0], src_stride[0], dst[0], dst_stride[0], width, height);
    for (int y = 0; y < height / 2; ++y) {
        const uint8_t* uv = src[1] + static_cast<intptr_t>(y) * src_stride[1];
        uint8_t* u = dst[1] + static_cast<intptr_t>(y) * dst_stride[1];
        uint8_t* v = dst[2] + static_cast<intptr_t>(y) * dst_stride[2];
        for (int x = 0; x < width / 2; ++x) {
            // For id 12 the even byte is U and the odd one V; id 15 has them the other way round.
            u[x] = uv[2 * x + (SRC == 12 ? 0 : 1)];
            v[x] = uv[2 * x + (SRC == 12 ? 1 : 0)];
        }
    }
    return 0;
}

// The reverse of cvtSemiPlanarToI420: the two chroma planes are woven into one, with DST fixing
// which of them comes first.
template <int DST>
int cvtI420ToSemiPlanar(KV_CVT_ARGS) {
    (void)param;
    copyPlane(src[0], src_stride[0], dst[0], dst_stride[0], width, height);
    for (int y = 0; y < height / 2; ++y) {
        const uint8_t* u = src[1] + static_cast<intptr_t>(y) * src_stride[1];
        const uint8_t* v = src[2] + static_cast<intptr_t>(y) * src_stride[2];
        uint8_t* uv = dst[1] + static_cast<intptr_t>(y) * dst_stride[1];
        for (int x = 0; x < width / 2; ++x) {
            uv[2 * x + (DST == 12 ? 0 : 1)] = u[x];
            uv[2 * x + (DST == 12 ? 1 : 0)] = v[x];
        }
    }
    return 0;
}

// yuyv to i420: the chroma of the even rows.
int cvtYuyvToI420(KV_CVT_ARGS) {
    (void)param;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = src[0] + static_cast<intptr_t>(y) * src_stride[0];
        uint8_t* ly = dst[0] + static_cast<intptr_t>(y) * dst_stride[0];
        uint8_t* u = dst[1] + static_cast<intptr_t>(y / 2) * dst_stride[1];
        uint8_t* v = dst[2] + static_cast<intptr_t>(y / 2) * dst_stride[2];
        for (int k = 0; k < width / 2; ++k) {
            // Each group of four bytes holds Y0 U Y1 V, so luma sits at the even offsets: k = 3
            // takes bytes 12 and 14 for pixels 6 and 7.
            ly[2 * k] = row[4 * k];
            ly[2 * k + 1] = row[4 * k + 2];
            // Rows 2n and 2n + 1 point at the same chroma row. Without this test the odd row would
            // overwrite what the even one stored; the two are not averaged.
            if ((y & 1) == 0) {
                u[k] = row[4 * k + 1];
                v[k] = row[4 * k + 3];
            }
        }
    }
    return 0;
}

// Ties a source and a destination id to a routine. The ids are repeated as template arguments of
// fn and nothing compares the two, so a mismatched row would compile and convert with the wrong
// layout.
struct CvtRow {
    uint32_t src, dst;
    zvivs_cvt_cs_fn fn;
};

// Searched in order for the first row whose ids match.
const CvtRow kCvtTable[] = {
    // nv21, nv12
    {15, 8, &cvtYuvToRgb<15, 8>},
    {15, 17, &cvtYuvToRgb<15, 17>},
    {15, 16, &cvtYuvToRgb<15, 16>},
    {15, 18, &cvtYuvToRgb<15, 18>},
    {15, 0, &cvtSemiPlanarToI420<15>},
    {15, 14, &cvtYuvToRgb<15, 14>},
    {15, 3, &cvtLumaCopy},
    {15, 21, &cvtYuvToRgb<15, 21>},
    {15, 23, &cvtYuvToRgb<15, 23>},
    {12, 8, &cvtYuvToRgb<12, 8>},
    {12, 17, &cvtYuvToRgb<12, 17>},
    {12, 16, &cvtYuvToRgb<12, 16>},
    {12, 18, &cvtYuvToRgb<12, 18>},
    {12, 0, &cvtSemiPlanarToI420<12>},
    {12, 14, &cvtYuvToRgb<12, 14>},
    {12, 3, &cvtLumaCopy},
    {12, 21, &cvtYuvToRgb<12, 21>},
    {12, 23, &cvtYuvToRgb<12, 23>},
    // i420
    {0, 8, &cvtYuvToRgb<0, 8>},
    {0, 17, &cvtYuvToRgb<0, 17>},
    {0, 16, &cvtYuvToRgb<0, 16>},
    {0, 18, &cvtYuvToRgb<0, 18>},
    {0, 15, &cvtI420ToSemiPlanar<15>},
    {0, 12, &cvtI420ToSemiPlanar<12>},
    {0, 3, &cvtLumaCopy},
    {0, 14, &cvtYuvToRgb<0, 14>},
    {0, 21, &cvtYuvToRgb<0, 21>},
    // rgb24
    {8, 16, &cvtRgbToRgb<8, 16>},
    {8, 18, &cvtRgbToRgb<8, 18>},
    {8, 15, &cvtRgbTo420<8, 15, kTopLeft>},
    {8, 12, &cvtRgbTo420<8, 12, kTopLeft>},
    {8, 0, &cvtRgbTo420<8, 0, kBottomRight>},
    {8, 17, &cvtRgbToRgb<8, 17>},
    {8, 3, &cvtRgbToGray<8>},
    {8, 14, &cvtRgbToRgb<8, 14>},
    {8, 21, &cvtRgbToRgb<8, 21>},
    {8, 22, &cvtRgbToRgb<8, 22>},
    {8, 23, &cvtRgbToRgb<8, 23>},
    {8, 20, &cvtRgbToYuyv<8>},
    {8, 7, &cvtRgbToPlanarYuv<8, 7>},
    {8, 1, &cvtRgbToPlanarYuv<8, 1>},
    // bgr24
    {17, 16, &cvtRgbToRgb<17, 16>},
    {17, 18, &cvtRgbToRgb<17, 18>},
    {17, 15, &cvtRgbTo420<17, 15, kTopLeft>},
    {17, 12, &cvtRgbTo420<17, 12, kTopLeft>},
    {17, 0, &cvtRgbTo420<17, 0, kBottomRight>},
    {17, 8, &cvtRgbToRgb<17, 8>},
    {17, 3, &cvtRgbToGray<17>},
    {17, 14, &cvtRgbToRgb<17, 14>},
    {17, 20, &cvtRgbToYuyv<17>},
    {17, 7, &cvtRgbToPlanarYuv<17, 7>},
    {17, 1, &cvtRgbToPlanarYuv<17, 1>},
    // rgb24p, bgr24p
    {16, 8, &cvtRgbToRgb<16, 8>},
    {16, 17, &cvtRgbToRgb<16, 17>},
    {16, 3, &cvtRgbToGray<16>},
    {16, 15, &cvtRgbTo420<16, 15, kBottomRight>},
    {16, 12, &cvtRgbTo420<16, 12, kBottomRight>},
    {16, 0, &cvtRgbTo420<16, 0, kBottomRight>},
    {16, 18, &cvtRgbToRgb<16, 18>},
    {18, 8, &cvtRgbToRgb<18, 8>},
    {18, 17, &cvtRgbToRgb<18, 17>},
    {18, 3, &cvtRgbToGray<18>},
    {18, 15, &cvtRgbTo420<18, 15, kBottomRight>},
    {18, 12, &cvtRgbTo420<18, 12, kBottomRight>},
    {18, 0, &cvtRgbTo420<18, 0, kBottomRight>},
    {18, 16, &cvtRgbToRgb<18, 16>},
    // rgba
    {21, 8, &cvtRgbToRgb<21, 8>},
    {21, 12, &cvtRgbTo420<21, 12, kBottomRight>},
    {21, 15, &cvtRgbTo420<21, 15, kBottomRight>},
    {21, 0, &cvtRgbTo420<21, 0, kBottomRight>},
    {21, 20, &cvtRgbToYuyv<21>},
    // argb
    {14, 8, &cvtRgbToRgb<14, 8>},
    {14, 17, &cvtRgbToRgb<14, 17>},
    {14, 16, &cvtRgbToRgb<14, 16>},
    {14, 18, &cvtRgbToRgb<14, 18>},
    {14, 12, &cvtRgbTo420<14, 12, kBottomRight>},
    {14, 15, &cvtRgbTo420<14, 15, kBottomRight>},
    {14, 0, &cvtRgbTo420<14, 0, kBottomRight>},
    {14, 20, &cvtRgbToYuyv<14>},
    // bgra (its yuyv row stands twice)
    {23, 8, &cvtRgbToRgb<23, 8>},
    {23, 12, &cvtRgbTo420<23, 12, kBottomRight>},
    {23, 15, &cvtRgbTo420<23, 15, kBottomRight>},
    {23, 0, &cvtRgbTo420<23, 0, kBottomRight>},
    {23, 20, &cvtRgbToYuyv<23>},
    {23, 20, &cvtRgbToYuyv<23>},
    // abgr
    {22, 12, &cvtRgbTo420<22, 12, kBottomRight>},
    {22, 15, &cvtRgbTo420<22, 15, kBottomRight>},
    {22, 0, &cvtRgbTo420<22, 0, kBottomRight>},
    {22, 8, &cvtRgbToRgb<22, 8>},
    {22, 20, &cvtRgbToYuyv<22>},
    // gray
    {3, 8, &cvtGrayTo<8>},
    {3, 17, &cvtGrayTo<17>},
    {3, 16, &cvtGrayTo<16>},
    {3, 18, &cvtGrayTo<18>},
    {3, 12, &cvtGrayTo<12>},
    {3, 15, &cvtGrayTo<15>},
    {3, 0, &cvtGrayTo<0>},
    // i444
    {7, 8, &cvtYuvToRgb<7, 8>},
    {7, 17, &cvtYuvToRgb<7, 17>},
    {7, 21, &cvtYuvToRgb<7, 21>},
    {7, 23, &cvtYuvToRgb<7, 23>},
    {7, 14, &cvtYuvToRgb<7, 14>},
    {7, 22, &cvtYuvToRgb<7, 22>},
    // yuyv
    {20, 8, &cvtYuvToRgb<20, 8>},
    {20, 17, &cvtYuvToRgb<20, 17>},
    {20, 0, &cvtYuyvToI420},
    // i422
    {1, 8, &cvtYuvToRgb<1, 8>},
    {1, 17, &cvtYuvToRgb<1, 17>},
};

// Adding or removing a row means changing this count. It includes the repeated 23 to 20 row, whose
// second copy the search does not reach.
static_assert(sizeof kCvtTable / sizeof kCvtTable[0] == 108, "conversion table rows");

}  // namespace

extern "C" {

// Linear search over directed pairs: a conversion and its reverse are separate rows. A pair
// without a row gives null, for instance 15 to 12 or equal ids such as 8 to 8, so the result must
// be tested before it is called.
zvivs_cvt_cs_fn find_cvt_cs_func_c(uint32_t src_cs, uint32_t dst_cs) {
    for (const CvtRow& r : kCvtTable)
        if (r.src == src_cs && r.dst == dst_cs) return r.fn;
    return nullptr;
}

// Returns a pointer to three rows of four floats in static storage, which the caller must not
// free. Null marks an unsupported mode, and coeffsOrLog relies on that to log and skip the
// conversion.
const float (*zvivs_rgb2yuv_coeffs(int32_t csc_mode))[4] {
    switch (csc_mode) {
        case 0:
        case 1:
            return kRgb2Yuv601;
        case 2:
            return kRgb2YuvJpeg;
        case 3:
            return kRgb2Yuv709;
        default:
            return nullptr;
    }
}

// Inverse direction, with the same grouping of modes as zvivs_rgb2yuv_coeffs, so one csc_mode
// names matching matrices both ways. Giving mode 1 a matrix of its own, or adding a mode, also
// requires checking the limited-range test in cvtYuvToRgb.
const float (*zvivs_yuv2rgb_coeffs(int32_t csc_mode))[4] {
    switch (csc_mode) {
        case 0:
        case 1:
            return kYuv2Rgb601;
        case 2:
            return kYuv2RgbJpeg;
        case 3:
            return kYuv2Rgb709;
        default:
            return nullptr;
    }
}

}  // extern "C"
