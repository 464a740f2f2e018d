/* The NEON side of the picture library: colour conversion through a table of vector converters
 * and bilinear resize with weights in sixteenths. It does not give the same bytes as the portable
 * routines: its colour arithmetic is 6-bit fixed point and only a few converters read the CSC
 * mode. */
#ifndef KV_PLUGIN_IMGPROC_ZVIVS_IMGPREPROC_ARM_H
#define KV_PLUGIN_IMGPROC_ZVIVS_IMGPREPROC_ARM_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/common/imgproc/zvivs_imgpreproc.h"

#ifdef __cplusplus
extern "C" {
#endif

zvivs_cvt_cs_fn find_cvt_cs_func_arm(uint32_t src_cs, uint32_t dst_cs);
int ZVIVS_ImageConvertExt_arm(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect,
                              zvivs_pic_t* dst, const zvivs_rect_tag* dst_rect, int32_t num,
                              const zvivs_csc_param_t* param, void* copy_option);
/* One plane of 1 to 3 channels; refusals are only logged. Returns -1 when refused or when its
 * tables cannot be had, else 0. */
int ResizeBilinear_Single_armv8(const uint8_t* src, size_t src_width, size_t src_height,
                                size_t src_stride, uint8_t* dst, size_t dst_width,
                                size_t dst_height, size_t dst_stride, size_t channel_count);
int BilinearResize_arm(const zvivs_pic_t* src, zvivs_pic_t* dst, int32_t index);
int BilinearResizeBatch_arm(const zvivs_pic_t* src, zvivs_pic_t* dst, int32_t num);
int ZVIVS_ImageResizeExt_arm(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect,
                             zvivs_pic_t* dst, const zvivs_rect_tag* dst_rect, int32_t num,
                             const zvivs_csc_param_t* param);

#ifdef __cplusplus
}
#endif

#endif
