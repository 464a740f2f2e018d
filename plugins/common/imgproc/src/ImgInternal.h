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
