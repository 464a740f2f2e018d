// Inner routines of the picture library: the kernels and batch bodies with their working memory
// named, so that operator bodies on a unit of the operator framework use the unit's memory and
// direct calls memory of their own, freed before they return.
#ifndef KV_PLUGIN_IMGPROC_IMG_INTERNAL_H
#define KV_PLUGIN_IMGPROC_IMG_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "plugins/common/imgproc/src/ImgScratch.h"
#include "plugins/common/imgproc/zvivs_imgpreproc.h"

namespace kvimg {

int resizeBilinear(const uint8_t* src, size_t sw, size_t sh, size_t ss, uint8_t* dst, size_t dw,
                   size_t dh, size_t ds, size_t channels, ImgScratch& scratch);
int resizeBilinearYuyv(const uint8_t* src, size_t sw, size_t sh, size_t ss, uint8_t* dst, size_t dw,
                       size_t dh, size_t ds, ImgScratch& scratch);
int resizeArea(const uint8_t* src, size_t sw, size_t sh, size_t ss, uint8_t* dst, size_t dw,
               size_t dh, size_t ds, size_t channels, ImgScratch& scratch);
int simdResizeCommon(const uint8_t* src, size_t sw, size_t sh, size_t ss, uint8_t* dst, size_t dw,
                     size_t dh, size_t ds, size_t channels, size_t mode, ImgScratch& scratch);

int resizeExt(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect, zvivs_pic_t* dst,
              const zvivs_rect_tag* dst_rect, int32_t num, const zvivs_csc_param_t* param,
              ImgScratch& scratch);
int resizeAndConvertExt(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect, zvivs_pic_t* dst,
                        const zvivs_rect_tag* dst_rect, int32_t num, const zvivs_csc_param_t* param,
                        ImgScratch& scratch);

// The keep-ratio placement of a w x h picture in a W x H one (mode as is_fixed_scale); results
// are masked to even values when `even` is set.
void fixedScaleRect(int32_t mode, bool even, int32_t w, int32_t h, int32_t W, int32_t H, int32_t* x,
                    int32_t* y, int32_t* outW, int32_t* outH);

// Whether the destination picture has room for the chroma a conversion of a w x h source writes
// from the rectangle's start (the picture's own start without one). The routines give a lone last
// column, and for 4:2:0 a lone last row, a chroma sample of its own: ceil(w/2) x ceil(h/2)
// samples, while a picture's layout holds floor(W/2) x floor(H/2) of them (Image_Setup). The
// written block must lie inside the chroma of the whole picture, so an odd region of a larger
// picture still converts.
inline bool chromaFits(const zvivs_pic_t& dst, const zvivs_rect_tag* rect, int32_t w, int32_t h) {
    const uint32_t cs = dst.image_info.color_space;
    const bool both = cs == 0 || cs == 12 || cs == 15 || cs == 19;
    if (!both && cs != 1 && cs != 2) return true;
    const int64_t x = (rect ? rect->ul.x : dst.image_info.start_x) & ~1;
    const int64_t y = (rect ? rect->ul.y : dst.image_info.start_y) & ~1;
    if (x < 0 || y < 0) return false;
    if (x / 2 + (static_cast<int64_t>(w) + 1) / 2 > dst.image_info.width / 2) return false;
    return !both || y / 2 + (static_cast<int64_t>(h) + 1) / 2 <= dst.image_info.height / 2;
}

// Whether the destination region (the rectangle, else the picture) is at least as large as the
// source: the routines write the source's size whatever the destination holds.
inline bool regionHolds(const zvivs_pic_t& dst, const zvivs_rect_tag* rect, int32_t w, int32_t h) {
    const int64_t W =
        rect ? static_cast<int64_t>(rect->lr.x) - rect->ul.x + 1 : dst.image_info.width;
    const int64_t H =
        rect ? static_cast<int64_t>(rect->lr.y) - rect->ul.y + 1 : dst.image_info.height;
    return w <= W && h <= H;
}

// Whether the picture's CPU plane addresses cover its planes.
inline bool cpuCovers(const zvivs_pic_t& p) {
    void* const a[3] = {p.buffer_addr1.addr1, p.buffer_addr1.addr2, p.buffer_addr1.addr3};
    return Image_CheckBuffer(&p, a) != 0;
}

// a * b + c rounded once. The colour arithmetic multiplies 8-bit samples by single-precision
// coefficients, so the exact sum fits a double and one conversion rounds it as a fused
// multiply-add would, also where the processor has no such instruction.
inline float fmaExact(float a, float b, float c) {
    return static_cast<float>(static_cast<double>(a) * static_cast<double>(b) +
                              static_cast<double>(c));
}

// A colour value as a byte: 0 when not above 0 (NaN too), truncated below 255, else 255.
inline uint8_t clampByte(float t) {
    if (!(t > 0.0f)) return 0;
    if (t < 255.0f) return static_cast<uint8_t>(static_cast<int>(t));
    return 255;
}

}  // namespace kvimg

#endif
