// Portable bilinear resize of one plane in 11-bit fixed point: 1 to 4 interleaved channels, and
// packed 4:2:2 "yuyv" with luma per pixel and chroma per pixel pair.
#define KV_SOURCE_NAME "src/imgpreprocess/common/SimdBaseResizeBilinear"

#include <cmath>
#include <cstring>
#include <utility>

#include "plugins/common/imgproc/src/ImgInternal.h"
#include "plugins/common/imgproc/src/ImgLog.h"

namespace {

constexpr int32_t kOne = 2048;

// Interpolation table of one axis: for each destination position and channel the sample offset
// of the left (upper) neighbour and the weight of the right (lower) one.
void buildTable(size_t S, size_t D, size_t C, uint32_t* index, uint32_t* weight) {
    const float scale = static_cast<float>(S) / static_cast<float>(D);
    const int64_t last = static_cast<int64_t>(S) - 2;
    for (size_t d = 0; d < D; ++d) {
        // (d + 0.5) * scale - 0.5 as one fused multiply-add in double: the product of a half
        // integer and a float is exact in double, so is the subtraction.
        const float x = static_cast<float>((static_cast<double>(d) + 0.5) * scale - 0.5);
        int64_t x0 = static_cast<int64_t>(std::floor(x));
        float f;
        if (x0 <= last) {
            f = x - static_cast<float>(x0);
            if (x0 < 0) {
                x0 = 0;
                f = 0.0f;
            }
        } else {
            x0 = last;
            f = 1.0f;
        }
        const uint32_t w = static_cast<uint32_t>(static_cast<double>(2048.0f * f) + 0.5);
        for (size_t c = 0; c < C; ++c) {
            index[d * C + c] = static_cast<uint32_t>(static_cast<size_t>(x0) * C + c);
            weight[d * C + c] = w;
        }
    }
}

inline uint8_t blendRows(int32_t up, int32_t lo, int32_t fy) {
    if (fy == 0) return static_cast<uint8_t>((up * kOne + (1 << 21)) >> 22);
    if (fy == kOne) return static_cast<uint8_t>((lo * kOne + (1 << 21)) >> 22);
    return static_cast<uint8_t>(((lo - up) * fy + up * kOne + (1 << 21)) >> 22);
}

// One horizontally filtered row: a * 2048 + (b - a) * w per entry, b `next` bytes after a.
void filterRow(const uint8_t* row, const uint32_t* index, const uint32_t* weight, size_t n,
               size_t next, int32_t* out) {
    for (size_t i = 0; i < n; ++i) {
        const int32_t a = row[index[i]], b = row[index[i] + next];
        out[i] = a * kOne + (b - a) * static_cast<int32_t>(weight[i]);
    }
}

// The vertical pass with its row cache, shared by both kernels: `filter` fills a buffer from a
// source row.
template <typename Filter>
void verticalPass(const uint8_t* src, size_t ss, size_t row_bytes, uint8_t* dst, size_t ds,
                  size_t dh, size_t n, const uint32_t* yIndex, const uint32_t* yWeight,
                  int32_t* buf0, int32_t* buf1, Filter filter) {
    int32_t* up = buf0;
    int32_t* lo = buf1;
    int64_t cached = -2;
    // A strong reduction reads two rows far apart for every output row: the next output row's
    // source rows are asked for while this one is filtered, so that their memory latency overlaps.
    for (size_t y = 0; y < dh; ++y) {
        const int64_t y0 = yIndex[y];
        if (y + 1 < dh && yIndex[y + 1] > static_cast<uint32_t>(y0 + 1)) {
            const uint8_t* next = src + static_cast<size_t>(yIndex[y + 1]) * ss;
            for (size_t b = 0; b < row_bytes; b += 64) {
                __builtin_prefetch(next + b);
                __builtin_prefetch(next + ss + b);
            }
        }
        if (y0 != cached) {
            if (y0 == cached + 1) {
                std::swap(up, lo);
                filter(src + static_cast<size_t>(y0 + 1) * ss, lo);
            } else {
                filter(src + static_cast<size_t>(y0) * ss, up);
                filter(src + static_cast<size_t>(y0 + 1) * ss, lo);
            }
            cached = y0;
        }
        const int32_t fy = static_cast<int32_t>(yWeight[y]);
        uint8_t* out = dst + y * ds;
        for (size_t i = 0; i < n; ++i) out[i] = blendRows(up[i], lo[i], fy);
    }
}

bool sizesTooSmall(const char* fn, size_t sw, size_t sh, size_t dw, size_t dh) {
    if (sw >= 2 && sh >= 2 && dw >= 2 && dh >= 2) return false;
    IMG_LOGE(fn,
             "srcWidth: %ld, srcHeight: %ld, dstWidth: %ld, dstHeight: %ld must be greater than "
             "or equal to 2 \n",
             static_cast<long>(sw), static_cast<long>(sh), static_cast<long>(dw),
             static_cast<long>(dh));
    return true;
}

}  // namespace

namespace kvimg {

int resizeBilinear(const uint8_t* src, size_t sw, size_t sh, size_t ss, uint8_t* dst, size_t dw,
                   size_t dh, size_t ds, size_t C, ImgScratch& scratch) {
    const char* fn = "ResizeBilinear_c";
    if (C < 1 || C > 4) {
        IMG_LOGE(fn, "channelCount only support[1,4], current is %ld\n", static_cast<long>(C));
        return ZVOP_EFAIL;
    }
    if (sizesTooSmall(fn, sw, sh, dw, dh)) return ZVOP_EFAIL;
    const size_t n = C * dw;
    auto* block = reinterpret_cast<uint32_t*>(scratch.tables(8 * (dh + 2 * n)));
    if (!block) {
        IMG_LOGE(fn, "no memory for the resize tables of %zux%zu\n", dw, dh);
        return ZVOP_EFAIL;
    }
    uint32_t* xIndex = block;
    uint32_t* xWeight = xIndex + n;
    uint32_t* yIndex = xWeight + n;
    uint32_t* yWeight = yIndex + dh;
    auto* buf0 = reinterpret_cast<int32_t*>(yWeight + dh);
    int32_t* buf1 = buf0 + n;
    buildTable(sh, dh, 1, yIndex, yWeight);
    buildTable(sw, dw, C, xIndex, xWeight);
    verticalPass(
        src, ss, sw * C, dst, ds, dh, n, yIndex, yWeight, buf0, buf1,
        [&](const uint8_t* row, int32_t* out) { filterRow(row, xIndex, xWeight, n, C, out); });
    return 0;
}

int resizeBilinearYuyv(const uint8_t* src, size_t sw, size_t sh, size_t ss, uint8_t* dst, size_t dw,
                       size_t dh, size_t ds, ImgScratch& scratch) {
    const char* fn = "ResizeBilinear_yuyv";
    if (sizesTooSmall(fn, sw, sh, dw, dh)) return ZVOP_EFAIL;
    // Pairs: the chroma filter needs two source pairs and whole destination pairs.
    if (sw < 4 || (dw & 1)) {
        IMG_LOGE(fn,
                 "yuyv needs a source of at least 4 and an even destination width: %ld -> %ld\n",
                 static_cast<long>(sw), static_cast<long>(dw));
        return ZVOP_EFAIL;
    }
    const size_t n = 2 * dw;
    // Both blocks of the yuyv filter in one: luma tables, vertical tables, row buffers, chroma.
    auto* block = reinterpret_cast<uint32_t*>(scratch.tables(8 * (dh + 2 * n) + 8 * n));
    if (!block) {
        IMG_LOGE(fn, "no memory for the resize tables of %zux%zu\n", dw, dh);
        return ZVOP_EFAIL;
    }
    uint32_t* lIndex = block;
    uint32_t* lWeight = lIndex + n;
    uint32_t* yIndex = lWeight + n;
    uint32_t* yWeight = yIndex + dh;
    auto* buf0 = reinterpret_cast<int32_t*>(yWeight + dh);
    int32_t* buf1 = buf0 + n;
    uint32_t* cIndex = reinterpret_cast<uint32_t*>(buf1 + n);
    uint32_t* cWeight = cIndex + n;
    buildTable(sh, dh, 1, yIndex, yWeight);
    buildTable(sw, dw, 2, lIndex, lWeight);
    buildTable(sw / 2, dw / 2, 4, cIndex, cWeight);
    verticalPass(src, ss, 2 * sw, dst, ds, dh, n, yIndex, yWeight, buf0, buf1,
                 [&](const uint8_t* row, int32_t* out) {
                     for (size_t i = 0; i < n; i += 2) {
                         // Even bytes: luma of pixel i/2, the next pixel's Y two bytes on.
                         const int32_t a = row[lIndex[i]], b = row[lIndex[i] + 2];
                         out[i] = a * kOne + (b - a) * static_cast<int32_t>(lWeight[i]);
                         // Odd bytes: U or V of the pair, the same component of the next pair
                         // four bytes on.
                         const int32_t ca = row[cIndex[i + 1]], cb = row[cIndex[i + 1] + 4];
                         out[i + 1] = ca * kOne + (cb - ca) * static_cast<int32_t>(cWeight[i + 1]);
                     }
                 });
    return 0;
}

int simdResizeCommon(const uint8_t* src, size_t sw, size_t sh, size_t ss, uint8_t* dst, size_t dw,
                     size_t dh, size_t ds, size_t channels, size_t mode, ImgScratch& scratch) {
    if (mode == ZVIVS_RESIZE_MODE_AREA)
        return resizeArea(src, sw, sh, ss, dst, dw, dh, ds, channels, scratch);
    if (mode == ZVIVS_RESIZE_MODE_BILINEAR)
        return resizeBilinear(src, sw, sh, ss, dst, dw, dh, ds, channels, scratch);
    IMG_LOGE("Image_SimdResizeCommon",
             "resize_mode not support, support resize_mode [0,1], current resize_mode:%zu\n", mode);
    return 0;
}

}  // namespace kvimg

extern "C" {

int ResizeBilinear_c(const uint8_t* src, size_t src_width, size_t src_height, size_t src_stride,
                     uint8_t* dst, size_t dst_width, size_t dst_height, size_t dst_stride,
                     size_t channel_count) {
    kvimg::CallScratch scratch;
    return kvimg::resizeBilinear(src, src_width, src_height, src_stride, dst, dst_width, dst_height,
                                 dst_stride, channel_count, scratch);
}

int ResizeBilinear_yuyv(const uint8_t* src, size_t src_width, size_t src_height, size_t src_stride,
                        uint8_t* dst, size_t dst_width, size_t dst_height, size_t dst_stride) {
    kvimg::CallScratch scratch;
    return kvimg::resizeBilinearYuyv(src, src_width, src_height, src_stride, dst, dst_width,
                                     dst_height, dst_stride, scratch);
}

int Image_SimdResizeCommon(const uint8_t* src, size_t src_width, size_t src_height,
                           size_t src_stride, uint8_t* dst, size_t dst_width, size_t dst_height,
                           size_t dst_stride, size_t channel_count, size_t resize_mode) {
    kvimg::CallScratch scratch;
    return kvimg::simdResizeCommon(src, src_width, src_height, src_stride, dst, dst_width,
                                   dst_height, dst_stride, channel_count, resize_mode, scratch);
}

}  // extern "C"
