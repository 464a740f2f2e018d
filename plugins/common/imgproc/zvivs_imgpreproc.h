/* The plug-in's picture library: pictures over the plug-in's memory manager, their checks, and the
 * resize, copy and colour conversion of batches of pictures on the CPU. Results are 0 on success
 * and a negative code on failure (-1 general, -2 invalid argument, -3 colour-space mismatch or no
 * converter, -4 invalid size, -5 invalid rectangle or stride), each with an Error line of the
 * algorithm log. */
#ifndef KV_PLUGIN_IMGPROC_ZVIVS_IMGPREPROC_H
#define KV_PLUGIN_IMGPROC_ZVIVS_IMGPREPROC_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/common/data/zvop_types.h"
#include "shared/vds/zvivs_pic.h"

/* The failure codes of the picture library beside the operator library's ZVOP_EFAIL (general)
 * and ZVOP_EPARAM (invalid argument). */
#define ZVIVS_IMG_ECOLOR (-3) /* colour spaces that do not match, or no converter between them */
#define ZVIVS_IMG_ESIZE (-4)  /* a width or height outside the limits */
#define ZVIVS_IMG_ERECT (-5)  /* a rectangle or stride that does not fit the picture */
#define ZVIVS_IMG_EFILLCOLOR (-300) /* a colour space the CNN preparation cannot fill */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Colour-format table and per-format arithmetic. */

typedef int (*zvivs_plane_addr_fn)(uintptr_t base0, uintptr_t base1, uintptr_t base2,
                                   const int32_t* strides, int32_t x, int32_t y, uintptr_t* out);

typedef struct {
    uint32_t color_space;
    const char* name;
    int32_t planes;
    int32_t channels;
    zvivs_plane_addr_fn plane_addr;
} s_cs_base_info_t;

int Image_GetBaseInfo(uint32_t color_space, const s_cs_base_info_t** row);
int Image_Channel(const zvivs_pic_t* pic);
int Image_Plane(const zvivs_pic_t* pic);
int Image_Stride(const zvivs_pic_t* pic, int32_t strides[3]);
int Image_GetPlaneAddr(const zvivs_pic_t* pic, int32_t x, int32_t y, void* addr[3]);
int Image_GetPlaneAddr_HW(const zvivs_pic_t* pic, int32_t x, int32_t y, uintptr_t addr[3]);
int Image_CalStride_Offset_align(uint32_t color_space, int32_t width, int32_t width_align,
                                 int32_t height, int32_t height_align, int32_t* stride,
                                 int32_t* uv_stride, int64_t* off1, int64_t* off2);
/* Bytes a picture of this size takes; 0 for a colour space without a layout or a size below 1. */
int64_t Image_CalSize(uint32_t color_space, int32_t width, int32_t height);
int Image_Setup_align(zvivs_pic_t* pic, int32_t width, int32_t width_align, int32_t height,
                      int32_t height_align, uint32_t color_space, void* cpu_base,
                      uintptr_t hw_base);
int Image_Setup(zvivs_pic_t* pic, int32_t width, int32_t height, uint32_t color_space,
                void* cpu_base, uintptr_t hw_base);
int Image_MallocBuffer(void** cpu_addr, uintptr_t* hw_addr, int64_t size, int32_t mem_type);
int Image_FreeBuffer(void* cpu_addr, uintptr_t hw_addr, int64_t size);
int Image_CheckBuffer(const zvivs_pic_t* pic, void* const addr[3]);

/* Pictures made here own their pixel memory (memory type 0 CPU, 1 media memory, 0x10001 cached
 * media memory) unless the memory type is -1: then the planes are the caller's, already in the
 * record's first CPU and hardware addresses. Destroy releases what the picture owns; it returns
 * the memory manager's error when the record names memory it never handed out. */
int ZVIVS_ImageCreateEmpty(zvivs_pic_t* p_img, int32_t width, int32_t height, uint32_t color_space,
                           int32_t mem_type);
int ZVIVS_ImageDestroy(zvivs_pic_t* pic);

int image_valid_check(const zvivs_pic_t* src, const zvivs_pic_t* dst);
/* A view of the picture (or of its rectangle) whose planes start at the region's top-left pixel;
 * it shares the planes and must never be destroyed. */
int convert_to_unified_image(const zvivs_pic_t* pic, const zvivs_rect_tag* rect, zvivs_pic_t* out);

/* ---- Resize, copy and convert entry points. `platform` non-null selects the NEON path. */

int ZVIVS_ImageResize(const zvivs_pic_t* src, zvivs_pic_t* dst, int32_t num, const void* platform);
int ZVIVS_ImageResizeExt(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect, zvivs_pic_t* dst,
                         const zvivs_rect_tag* dst_rect, int32_t num, zvivs_csc_param_t param,
                         const void* platform);
int ZVIVS_ImageResizeExt_c(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect, zvivs_pic_t* dst,
                           const zvivs_rect_tag* dst_rect, int32_t num,
                           const zvivs_csc_param_t* param);
int ZVIVS_ImageResize_c(const zvivs_pic_t* src, zvivs_pic_t* dst, int32_t num);
int ZVIVS_ImageCopy(const zvivs_pic_t* src, zvivs_pic_t* dst, int32_t num, const void* platform);
int ZVIVS_ImageCopy_c(const zvivs_pic_t* src, zvivs_pic_t* dst, int32_t num, void* handle);
int ZVIVS_ImageCopyExt_c(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect, zvivs_pic_t* dst,
                         const zvivs_rect_tag* dst_rect, int32_t num, void* handle);
int ZVIVS_ImageConvertExt_c(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect,
                            zvivs_pic_t* dst, const zvivs_rect_tag* dst_rect, int32_t num,
                            const zvivs_csc_param_t* param, void* handle);
int ZVIVS_ImageResizeAndConvertExt(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect,
                                   zvivs_pic_t* dst, const zvivs_rect_tag* dst_rect, int32_t num,
                                   zvivs_csc_param_t param, void* handle);
int ZVIVS_ImageResizeAndConvertExt_c(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect,
                                     zvivs_pic_t* dst, const zvivs_rect_tag* dst_rect, int32_t num,
                                     const zvivs_csc_param_t* param, void* handle);

int image_resize_param_check(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect,
                             const zvivs_pic_t* dst, const zvivs_rect_tag* dst_rect, int32_t num);
int image_copy_param_check(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect,
                           const zvivs_pic_t* dst, const zvivs_rect_tag* dst_rect, int32_t num);
int fill_image(zvivs_pic_t* pic, uint32_t fill_color);

/* ---- Plane kernels. Sizes in pixels, strides in bytes; 0, or -1 when refused or when their
 * scratch cannot be allocated. */

int Image_SimdResizeCommon(const uint8_t* src, size_t src_width, size_t src_height,
                           size_t src_stride, uint8_t* dst, size_t dst_width, size_t dst_height,
                           size_t dst_stride, size_t channel_count, size_t resize_mode);
int ResizeBilinear_c(const uint8_t* src, size_t src_width, size_t src_height, size_t src_stride,
                     uint8_t* dst, size_t dst_width, size_t dst_height, size_t dst_stride,
                     size_t channel_count);
int ResizeBilinear_yuyv(const uint8_t* src, size_t src_width, size_t src_height, size_t src_stride,
                        uint8_t* dst, size_t dst_width, size_t dst_height, size_t dst_stride);
int ResizeArea(const uint8_t* src, size_t src_width, size_t src_height, size_t src_stride,
               uint8_t* dst, size_t dst_width, size_t dst_height, size_t dst_stride,
               size_t channel_count);

/* ---- Colour conversion routines: one per (source id, destination id) pair. Planes and strides
 * in the order of the colour format; only the CSC mode of the parameters is read. */

typedef int (*zvivs_cvt_cs_fn)(uint8_t* const src[3], const int32_t src_stride[3],
                               uint8_t* const dst[3], const int32_t dst_stride[3], int32_t width,
                               int32_t height, const zvivs_csc_param_t* param);

zvivs_cvt_cs_fn find_cvt_cs_func_c(uint32_t src_cs, uint32_t dst_cs);

/* The colour-conversion coefficient sets (rows Y, U, V of R, G, B and offset; rows R, G, B of the
 * luma term, U - 128, V - 128 and offset), by CSC mode 0..3; null for other modes. */
const float (*zvivs_rgb2yuv_coeffs(int32_t csc_mode))[4];
const float (*zvivs_yuv2rgb_coeffs(int32_t csc_mode))[4];

#ifdef __cplusplus
}
#endif

#endif
