// The NEON kernels of the picture library: 4:2:0 YUV to RGB in 6-bit fixed point, RGB to 4:2:0 in
// 7-bit fixed point, channel re-ordering and bilinear rows with weights in sixteenths. They check
// nothing and keep no state; every kernel returns 0. Widths of any size and odd heights are
// served: the vector blocks are followed by the same arithmetic one pixel at a time.
#ifndef KV_PLUGIN_IMGPROC_NEON_KERNELS_H
#define KV_PLUGIN_IMGPROC_NEON_KERNELS_H

#include <cstddef>
#include <cstdint>

extern "C" {

#define KV_NEON_YUVSP_TO_PACKED(name)                                                \
    int name(const uint8_t* y, const uint8_t* uv, int32_t yStride, int32_t uvStride, \
             int32_t width, int32_t height, uint8_t* dst, int32_t dstStride)
KV_NEON_YUVSP_TO_PACKED(_asm_cvt_cs_nv12_to_rgb_arm);
KV_NEON_YUVSP_TO_PACKED(_asm_cvt_cs_nv12_to_bgr_arm);
KV_NEON_YUVSP_TO_PACKED(_asm_cvt_cs_nv21_to_rgb_arm);
KV_NEON_YUVSP_TO_PACKED(_asm_cvt_cs_nv21_to_bgr_arm);
KV_NEON_YUVSP_TO_PACKED(_asm_cvt_cs_nv21_to_argb_arm);
KV_NEON_YUVSP_TO_PACKED(_asm_cvt_cs_nv21_to_rgb_jpeg_arm);
KV_NEON_YUVSP_TO_PACKED(_asm_cvt_cs_nv21_to_bgr_jpeg_arm);
KV_NEON_YUVSP_TO_PACKED(_asm_cvt_cs_nv21_to_argb_jpeg_arm);
#undef KV_NEON_YUVSP_TO_PACKED

int _asm_cvt_cs_nv12_to_rgbp_arm(const uint8_t* y, const uint8_t* uv, int32_t yStride,
                                 int32_t uvStride, int32_t width, int32_t height, uint8_t* plane0,
                                 uint8_t* plane1, uint8_t* plane2, int32_t dstStride);
int _asm_cvt_cs_nv21_to_rgbp_arm(const uint8_t* y, const uint8_t* uv, int32_t yStride,
                                 int32_t uvStride, int32_t width, int32_t height, uint8_t* plane0,
                                 uint8_t* plane1, uint8_t* plane2, int32_t dstStride);
int _asm_cvt_cs_i420_to_rgb_arm(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                int32_t yStride, int32_t uvStride, int32_t width, int32_t height,
                                uint8_t* dst, int32_t dstStride);
int _asm_cvt_cs_i420_to_bgr_arm(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                int32_t yStride, int32_t uvStride, int32_t width, int32_t height,
                                uint8_t* dst, int32_t dstStride);
// i420 to three planes with the luma factor 74 (not 74.5) and chroma offsets folded in.
int cvt_cs_i420_to_planar_arm(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride,
                              int32_t uvStride, int32_t width, int32_t height, uint8_t* plane0,
                              uint8_t* plane1, uint8_t* plane2, int32_t dstStride);

#define KV_NEON_RGB_TO_YUVSP(name)                                                                \
    int name(const uint8_t* src, int32_t srcStride, int32_t width, int32_t height, uint8_t* dstY, \
             uint8_t* dstUV, int32_t yStride, int32_t uvStride)
KV_NEON_RGB_TO_YUVSP(_asm_cvt_cs_rgb_to_nv12_arm);
KV_NEON_RGB_TO_YUVSP(_asm_cvt_cs_bgr_to_nv12_arm);
KV_NEON_RGB_TO_YUVSP(_asm_cvt_cs_rgb_to_nv21_arm);
KV_NEON_RGB_TO_YUVSP(_asm_cvt_cs_bgr_to_nv21_arm);
KV_NEON_RGB_TO_YUVSP(_asm_cvt_cs_rgb_to_nv21_jpeg_arm);
KV_NEON_RGB_TO_YUVSP(_asm_cvt_cs_bgr_to_nv21_jpeg_arm);
#undef KV_NEON_RGB_TO_YUVSP

int _asm_cvt_cs_argb_to_rgb_arm(const uint8_t* src, int32_t srcStride, int32_t width,
                                int32_t height, uint8_t* dst, int32_t dstStride);
int _asm_cvt_cs_argb_to_bgr_arm(const uint8_t* src, int32_t srcStride, int32_t width,
                                int32_t height, uint8_t* dst, int32_t dstStride);
int _asm_cvt_cs_rgb_to_bgr_arm(const uint8_t* src, int32_t srcStride, int32_t width, int32_t height,
                               uint8_t* dst, int32_t dstStride);
int _asm_cvt_cs_rgb_to_rgbp_arm(const uint8_t* src, int32_t srcStride, int32_t width,
                                int32_t height, uint8_t* plane0, uint8_t* plane1, uint8_t* plane2,
                                int32_t dstStride);

// The tables record of the bilinear kernels: the block base, x offsets (int32, channels x
// column), x weights (int16, 0..16), y rows (int32), y weights (int16) and two work areas.
typedef struct {
    void* base;
    int32_t* xofs;
    int16_t* xweight;
    int32_t* yrows;
    int16_t* yweight;
    void* work0;
    void* work1;
} kv_bilinear_tables_t;

#define KV_NEON_BILINEAR(name)                                                                   \
    void name(const uint8_t* src, size_t srcStride, uint8_t* dst, const kv_bilinear_tables_t* t, \
              size_t dstWidth, size_t dstHeight, size_t dstStride, size_t srcWidth)
KV_NEON_BILINEAR(_asm_resize_bilinear_c1_armv8);
KV_NEON_BILINEAR(_asm_resize_bilinear_c2_armv8);
KV_NEON_BILINEAR(_asm_resize_bilinear_c3_armv8);
#undef KV_NEON_BILINEAR

}  // extern "C"

#endif
