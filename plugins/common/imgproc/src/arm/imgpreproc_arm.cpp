// The NEON side of the picture library: the table of vector colour converters, their batch entry,
// and the bilinear resize of planes and pictures with weights in sixteenths.
#define KV_SOURCE_NAME "src/imgpreprocess/platform/arm/imgpreproc"

#include <cmath>
#include <cstring>

#include "plugins/common/imgproc/src/ImgInternal.h"
#include "plugins/common/imgproc/src/ImgLog.h"
#include "plugins/common/imgproc/src/arm/NeonKernels.h"
#include "plugins/common/imgproc/zvivs_imgpreproc_arm.h"

namespace {

// The parameter list shared by the routines whose addresses go into the conversion table. Keeping
// it in one place keeps them all assignable to zvivs_cvt_cs_fn.
#define KV_CVT_ARGS                                                            \
    uint8_t *const src[3], const int32_t src_stride[3], uint8_t *const dst[3], \
        const int32_t dst_stride[3], int32_t width, int32_t height, const zvivs_csc_param_t *param

// A missing parameter block counts as mode 0, which the callers treat as limited range.
int modeOf(const zvivs_csc_param_t* param) {
    return param ? param->csc_mode : 0;
}

// Named arrays, because a string literal cannot be a template argument. yuvModeRead uses them as
// the name in its log line.
constexpr char kNv21ToRgb[] = "cvt_cs_nv21_to_rgb_arm";
constexpr char kNv21ToBgr[] = "cvt_cs_nv21_to_bgr_arm";
constexpr char kNv21ToArgb[] = "cvt_cs_nv21_to_argb_arm";

// YUV to packed RGB whose row reads the mode: 0 and 1 limited range, 2 full range, others
// refused with a message under the routine's name and nothing written.
template <decltype(&_asm_cvt_cs_nv21_to_rgb_arm) Limited,
          decltype(&_asm_cvt_cs_nv21_to_rgb_arm) Full, const char* Name>
int yuvModeRead(KV_CVT_ARGS) {
    // Both kernels are template arguments of one function type, so the mode is tested once per
    // picture and not inside the pixel loops.
    const int mode = modeOf(param);
    if (mode == 0 || mode == 1)
        return Limited(src[0], src[1], src_stride[0], src_stride[1], width, height, dst[0],
                       dst_stride[0]);
    if (mode == 2)
        return Full(src[0], src[1], src_stride[0], src_stride[1], width, height, dst[0],
                    dst_stride[0]);
    BASE_LOGE(Name, "not support csc mode: %d\n", mode);
    return 0;
}

// Adapter from the table's plane arrays to a kernel with one luma plane, one interleaved chroma
// plane and one packed output. The mode is not read, so the range is whatever K was built with.
template <decltype(&_asm_cvt_cs_nv12_to_rgb_arm) K>
int yuvSpPacked(KV_CVT_ARGS) {
    (void)param;
    return K(src[0], src[1], src_stride[0], src_stride[1], width, height, dst[0], dst_stride[0]);
}

// Reverse swaps the first and third output planes, which turns an RGB planar kernel into a BGR
// planar one at no cost. dst_stride[0] is used for all three planes, so they need a common stride.
template <decltype(&_asm_cvt_cs_nv12_to_rgbp_arm) K, bool Reverse>
int yuvSpPlanar(KV_CVT_ARGS) {
    (void)param;
    return K(src[0], src[1], src_stride[0], src_stride[1], width, height, dst[Reverse ? 2 : 0],
             dst[1], dst[Reverse ? 0 : 2], dst_stride[0]);
}

// src_stride[1] serves both U and V; src_stride[2] is not read, so the two chroma planes need
// equal strides.
template <decltype(&_asm_cvt_cs_i420_to_rgb_arm) K>
int i420Packed(KV_CVT_ARGS) {
    (void)param;
    return K(src[0], src[1], src[2], src_stride[0], src_stride[1], width, height, dst[0],
             dst_stride[0]);
}

// As in yuvSpPlanar, the plane order is changed by swapping pointers. This goes to the kernel with
// luma weight 74, unlike the packed I420 routes.
template <bool Reverse>
int i420Planar(KV_CVT_ARGS) {
    (void)param;
    return cvt_cs_i420_to_planar_arm(src[0], src[1], src[2], src_stride[0], src_stride[1], width,
                                     height, dst[Reverse ? 2 : 0], dst[1], dst[Reverse ? 0 : 2],
                                     dst_stride[0]);
}

// The kernel copies byte k of each pixel to plane k, so Reverse says whether the plane order is
// opposite to the byte order of the source. It does not say which colour comes first.
template <bool Reverse>
int packedToPlanar(KV_CVT_ARGS) {
    (void)param;
    return _asm_cvt_cs_rgb_to_rgbp_arm(src[0], src_stride[0], width, height, dst[Reverse ? 2 : 0],
                                       dst[1], dst[Reverse ? 0 : 2], dst_stride[0]);
}

// Adapter for kernels with one packed plane on each side. K may read three or four bytes per
// pixel, as that is settled inside the kernel.
template <decltype(&_asm_cvt_cs_rgb_to_bgr_arm) K>
int packedReorder(KV_CVT_ARGS) {
    (void)param;
    return K(src[0], src_stride[0], width, height, dst[0], dst_stride[0]);
}

// RGB to semi-planar: rows that read the mode leave other modes untouched without a message.
template <decltype(&_asm_cvt_cs_rgb_to_nv21_arm) Limited,
          decltype(&_asm_cvt_cs_rgb_to_nv21_arm) Full>
int rgbToSp(KV_CVT_ARGS) {
    const int mode = modeOf(param);
    // An unknown mode leaves K null and the function returns 0, so the batch loop goes on as after
    // a finished conversion.
    auto* K = mode == 0 || mode == 1 ? Limited : (mode == 2 ? Full : nullptr);
    if (!K) return 0;
    return K(src[0], src_stride[0], width, height, dst[0], dst[1], dst_stride[0], dst_stride[1]);
}

// The NV12 outputs have a single limited range kernel each, so the mode has no effect on them.
template <decltype(&_asm_cvt_cs_rgb_to_nv12_arm) K>
int rgbToSpLimited(KV_CVT_ARGS) {
    (void)param;
    return K(src[0], src_stride[0], width, height, dst[0], dst[1], dst_stride[0], dst_stride[1]);
}

// One supported conversion: the source and destination colour space numbers and the routine for
// that pair.
struct CvtRow {
    uint32_t src, dst;
    zvivs_cvt_cs_fn fn;
};

// The named routine of every conversion; the rgb24 -> bgr24 routine also serves bgr24 -> rgb24.
int cvt_cs_nv21_to_rgb_arm(KV_CVT_ARGS) {
    return yuvModeRead<&_asm_cvt_cs_nv21_to_rgb_arm, &_asm_cvt_cs_nv21_to_rgb_jpeg_arm, kNv21ToRgb>(
        src, src_stride, dst, dst_stride, width, height, param);
}

int cvt_cs_nv21_to_bgr_arm(KV_CVT_ARGS) {
    return yuvModeRead<&_asm_cvt_cs_nv21_to_bgr_arm, &_asm_cvt_cs_nv21_to_bgr_jpeg_arm, kNv21ToBgr>(
        src, src_stride, dst, dst_stride, width, height, param);
}

int cvt_cs_nv21_to_rgbp_arm(KV_CVT_ARGS) {
    return yuvSpPlanar<&_asm_cvt_cs_nv21_to_rgbp_arm, false>(src, src_stride, dst, dst_stride,
                                                             width, height, param);
}

// Shares the kernel of cvt_cs_nv21_to_rgbp_arm and hands over the planes in reverse, so blue lands
// in dst[0].
int cvt_cs_nv21_to_bgrp_arm(KV_CVT_ARGS) {
    return yuvSpPlanar<&_asm_cvt_cs_nv21_to_rgbp_arm, true>(src, src_stride, dst, dst_stride, width,
                                                            height, param);
}

int cvt_cs_nv21_to_argb_arm(KV_CVT_ARGS) {
    return yuvModeRead<&_asm_cvt_cs_nv21_to_argb_arm, &_asm_cvt_cs_nv21_to_argb_jpeg_arm,
                       kNv21ToArgb>(src, src_stride, dst, dst_stride, width, height, param);
}

int cvt_cs_nv12_to_rgb_arm(KV_CVT_ARGS) {
    return yuvSpPacked<&_asm_cvt_cs_nv12_to_rgb_arm>(src, src_stride, dst, dst_stride, width,
                                                     height, param);
}

int cvt_cs_nv12_to_bgr_arm(KV_CVT_ARGS) {
    return yuvSpPacked<&_asm_cvt_cs_nv12_to_bgr_arm>(src, src_stride, dst, dst_stride, width,
                                                     height, param);
}

int cvt_cs_nv12_to_rgbp_arm(KV_CVT_ARGS) {
    return yuvSpPlanar<&_asm_cvt_cs_nv12_to_rgbp_arm, false>(src, src_stride, dst, dst_stride,
                                                             width, height, param);
}

int cvt_cs_nv12_to_bgrp_arm(KV_CVT_ARGS) {
    return yuvSpPlanar<&_asm_cvt_cs_nv12_to_rgbp_arm, true>(src, src_stride, dst, dst_stride, width,
                                                            height, param);
}

int cvt_cs_i420_to_rgb_arm(KV_CVT_ARGS) {
    return i420Packed<&_asm_cvt_cs_i420_to_rgb_arm>(src, src_stride, dst, dst_stride, width, height,
                                                    param);
}

int cvt_cs_i420_to_bgr_arm(KV_CVT_ARGS) {
    return i420Packed<&_asm_cvt_cs_i420_to_bgr_arm>(src, src_stride, dst, dst_stride, width, height,
                                                    param);
}

int cvt_cs_i420_to_rgbp_arm(KV_CVT_ARGS) {
    return i420Planar<false>(src, src_stride, dst, dst_stride, width, height, param);
}

int cvt_cs_i420_to_bgrp_arm(KV_CVT_ARGS) {
    return i420Planar<true>(src, src_stride, dst, dst_stride, width, height, param);
}

int cvt_cs_rgb_to_rgbp_arm(KV_CVT_ARGS) {
    return packedToPlanar<false>(src, src_stride, dst, dst_stride, width, height, param);
}

// The source has red first and the output wants blue in plane 0, hence the reversed planes.
int cvt_cs_rgb_to_bgrp_arm(KV_CVT_ARGS) {
    return packedToPlanar<true>(src, src_stride, dst, dst_stride, width, height, param);
}

int cvt_cs_rgb_to_nv21_arm(KV_CVT_ARGS) {
    return rgbToSp<&_asm_cvt_cs_rgb_to_nv21_arm, &_asm_cvt_cs_rgb_to_nv21_jpeg_arm>(
        src, src_stride, dst, dst_stride, width, height, param);
}

int cvt_cs_rgb_to_nv12_arm(KV_CVT_ARGS) {
    return rgbToSpLimited<&_asm_cvt_cs_rgb_to_nv12_arm>(src, src_stride, dst, dst_stride, width,
                                                        height, param);
}

int cvt_cs_rgb_to_bgr_arm(KV_CVT_ARGS) {
    return packedReorder<&_asm_cvt_cs_rgb_to_bgr_arm>(src, src_stride, dst, dst_stride, width,
                                                      height, param);
}

// Reversed because the source starts with blue: byte 0 has to go to plane 2 for red to end up in
// plane 0.
int cvt_cs_bgr_to_rgbp_arm(KV_CVT_ARGS) {
    return packedToPlanar<true>(src, src_stride, dst, dst_stride, width, height, param);
}

// Source and output both run blue, green, red, so the bytes go straight to planes 0, 1 and 2.
int cvt_cs_bgr_to_bgrp_arm(KV_CVT_ARGS) {
    return packedToPlanar<false>(src, src_stride, dst, dst_stride, width, height, param);
}

int cvt_cs_bgr_to_nv21_arm(KV_CVT_ARGS) {
    return rgbToSp<&_asm_cvt_cs_bgr_to_nv21_arm, &_asm_cvt_cs_bgr_to_nv21_jpeg_arm>(
        src, src_stride, dst, dst_stride, width, height, param);
}

int cvt_cs_bgr_to_nv12_arm(KV_CVT_ARGS) {
    return rgbToSpLimited<&_asm_cvt_cs_bgr_to_nv12_arm>(src, src_stride, dst, dst_stride, width,
                                                        height, param);
}

int cvt_cs_argb_to_rgb_arm(KV_CVT_ARGS) {
    return packedReorder<&_asm_cvt_cs_argb_to_rgb_arm>(src, src_stride, dst, dst_stride, width,
                                                       height, param);
}

int cvt_cs_argb_to_bgr_arm(KV_CVT_ARGS) {
    return packedReorder<&_asm_cvt_cs_argb_to_bgr_arm>(src, src_stride, dst, dst_stride, width,
                                                       height, param);
}

// Searched from the top by find_cvt_cs_func_arm. Each pair occurs once, so the order of the rows
// does not affect the result. No row has equal source and destination; the batch entry copies such
// pictures without a lookup.
const CvtRow kArmTable[] = {
    {15, 8, &cvt_cs_nv21_to_rgb_arm},   {15, 17, &cvt_cs_nv21_to_bgr_arm},
    {15, 16, &cvt_cs_nv21_to_rgbp_arm}, {15, 18, &cvt_cs_nv21_to_bgrp_arm},
    {15, 14, &cvt_cs_nv21_to_argb_arm}, {12, 8, &cvt_cs_nv12_to_rgb_arm},
    {12, 17, &cvt_cs_nv12_to_bgr_arm},  {12, 16, &cvt_cs_nv12_to_rgbp_arm},
    {12, 18, &cvt_cs_nv12_to_bgrp_arm}, {0, 8, &cvt_cs_i420_to_rgb_arm},
    {0, 17, &cvt_cs_i420_to_bgr_arm},   {0, 16, &cvt_cs_i420_to_rgbp_arm},
    {0, 18, &cvt_cs_i420_to_bgrp_arm},  {8, 16, &cvt_cs_rgb_to_rgbp_arm},
    {8, 18, &cvt_cs_rgb_to_bgrp_arm},   {8, 15, &cvt_cs_rgb_to_nv21_arm},
    {8, 12, &cvt_cs_rgb_to_nv12_arm},   {8, 17, &cvt_cs_rgb_to_bgr_arm},
    {17, 16, &cvt_cs_bgr_to_rgbp_arm},  {17, 18, &cvt_cs_bgr_to_bgrp_arm},
    {17, 15, &cvt_cs_bgr_to_nv21_arm},  {17, 12, &cvt_cs_bgr_to_nv12_arm},
    {17, 8, &cvt_cs_rgb_to_bgr_arm},    {14, 8, &cvt_cs_argb_to_rgb_arm},
    {14, 17, &cvt_cs_argb_to_bgr_arm},
};

static_assert(sizeof kArmTable / sizeof kArmTable[0] == 25, "NEON conversion table rows");

// The row or column table with 4-bit weights (the bilinear rule shared with the portable
// resize: half-pixel centres, borders repeated, the last sample reached with weight 16).
void buildTable(size_t S, size_t D, size_t C, int32_t* index, int16_t* weight) {
    // The scale is rounded to float, the position is computed in double and then rounded to float
    // again. Another mix of types can move a weight by a sixteenth and so change output pixels.
    const float scale = static_cast<float>(S) / static_cast<float>(D);
    // The highest left sample that still has a right neighbour. S must be at least 2, which
    // singlePlane checks first; with S = 1 this would be -1 and end up in the index table.
    const int64_t last = static_cast<int64_t>(S) - 2;
    for (size_t d = 0; d < D; ++d) {
        // Maps the centre of output sample d into the source. With S = 4 and D = 2 the scale is 2,
        // so d = 0 lands at 0.5 and d = 1 at 2.5, giving indices 0 and 2 with weight 8 each.
        const float x = static_cast<float>((static_cast<double>(d) + 0.5) * scale - 0.5);
        int64_t x0 = static_cast<int64_t>(std::floor(x));
        float f;
        if (x0 > last) {
            // Stepping back one sample and giving its neighbour the full weight yields the last
            // sample without reading past it. With S = 2 and D = 4, d = 3 lands at 1.25 and
            // becomes index 0 with weight 16.
            x0 = last;
            f = 1.0f;
        } else if (x0 < 0) {
            // Positions left of the first centre take the first sample alone. With S = 2 and D =
            // 4, d = 0 lands at -0.25 and gets index 0, weight 0.
            x0 = 0;
            f = 0.0f;
        } else {
            f = x - static_cast<float>(x0);
        }
        // Multiplying by C turns a pixel number into an offset in samples: pixel 2 of a three
        // channel row starts at 6. The row table passes C = 1 and so holds plain row numbers.
        index[d] = static_cast<int32_t>(static_cast<int64_t>(C) * x0);
        // Rounds to the nearest sixteenth, so the range is 0 to 16 inclusive: f = 0.25 gives 4,
        // and f = 0.98 gives 16.
        weight[d] = static_cast<int16_t>(static_cast<int>(static_cast<double>(16.0f * f) + 0.5));
    }
}

// Resizes one plane of C interleaved channels: it checks the sizes, lays out the tables in scratch
// memory, fills them and calls the kernel for C. Widths are in pixels and strides in bytes.
// Failures are logged and return ZVOP_EFAIL before dst is touched.
int singlePlane(const uint8_t* src, size_t sw, size_t sh, size_t ss, uint8_t* dst, size_t dw,
                size_t dh, size_t ds, size_t C, kvimg::ImgScratch& scratch) {
    const char* fn = "ResizeBilinear_Single_armv8";
    if (C < 1 || C > 3) {
        BASE_LOGE(fn, "channelCount only support[1,3], current is %zu\n", C);
        return ZVOP_EFAIL;
    }
    // buildTable needs two source samples in each direction for its left and right pair, so
    // smaller planes are refused here.
    if (sw < 2 || sh < 2 || dw < 2 || dh < 2) {
        BASE_LOGE(fn,
                  "srcWidth: %ld, srcHeight: %ld, dstWidth: %ld, dstHeight: %ld must be greater "
                  "than or equal to 2 \n",
                  static_cast<long>(sw), static_cast<long>(sh), static_cast<long>(dw),
                  static_cast<long>(dh));
        return ZVOP_EFAIL;
    }
    // Room for both index tables, both weight tables and the two work rows. With C = 3, dw = 100
    // and dh = 50 this is (50 + 600 + 16) * 8 = 5328 bytes. If a cut below grows, this sum has to
    // be checked again.
    const size_t bytes = (dh + 2 * C * dw + 16) * 8;
    uint8_t* block = scratch.tables(bytes);
    if (!block) {
        BASE_LOGE(fn, "no memory for the resize tables of %zux%zu\n", dw, dh);
        return ZVOP_EFAIL;
    }
    // The kernels read the reserved ends of the tables too: they hold zeros.
    std::memset(block, 0, bytes);
    // Cut in the order of the tables record, each part on an 8-byte boundary.
    size_t at = 0;
    // Returns the current position and moves on by n rounded up to a multiple of 8, so 100 bytes
    // take up 104. The alignment is relative to the start of the block.
    auto cut = [&](size_t n) {
        uint8_t* p = block + at;
        at = (at + n + 7) & ~static_cast<size_t>(7);
        return p;
    };
    // The record lives on the stack and points into the scratch block, so it is valid for the
    // kernel call below and no longer.
    kv_bilinear_tables_t t;
    t.base = block;
    // The extra 32 and 64 bytes are the reserved ends that the clearing above is for. buildTable
    // fills dw entries, and the rest of the part stays zero.
    t.xofs = reinterpret_cast<int32_t*>(cut(4 * C * dw + 32));
    t.xweight = reinterpret_cast<int16_t*>(cut(2 * C * dw + 64));
    t.yrows = reinterpret_cast<int32_t*>(cut(4 * dh));
    t.yweight = reinterpret_cast<int16_t*>(cut(2 * dh));
    t.work0 = cut(4 * C * dw);
    // The second work row takes what is left of the block. In the example above the cuts end at
    // 3400, leaving 1928 bytes, more than the 1200 of work0.
    t.work1 = block + at;
    // Rows use C = 1 whatever the channel count, because a row number is not scaled by the
    // channels. Columns pass C on the next line.
    buildTable(sh, dh, 1, t.yrows, t.yweight);
    buildTable(sw, dw, C, t.xofs, t.xweight);
    switch (C) {
        case 1:
            _asm_resize_bilinear_c1_armv8(src, ss, dst, &t, dw, dh, ds, sw);
            break;
        case 2:
            _asm_resize_bilinear_c2_armv8(src, ss, dst, &t, dw, dh, ds, sw);
            break;
        // C was checked to be 1 to 3 above, so the default case means 3.
        default:
            _asm_resize_bilinear_c3_armv8(src, ss, dst, &t, dw, dh, ds, sw);
            break;
    }
    return 0;
}

// Moves a plane pointer by a signed byte offset, computed by the callers in 64 bits.
uint8_t* planeAt(void* base, int64_t off) {
    return static_cast<uint8_t*>(base) + off;
}

// Resizes one picture plane by plane. It works out where each plane starts, then picks the planes
// by the source colour space. Nothing is converted, except that a 4:2:0 source can give a grey
// picture from its luma plane.
int resizePair(const zvivs_pic_t& s, const zvivs_pic_t& d, kvimg::ImgScratch& scratch) {
    const uint32_t scs = s.image_info.color_space, dcs = d.image_info.color_space;
    const size_t sw = static_cast<size_t>(s.image_info.width);
    const size_t sh = static_cast<size_t>(s.image_info.height);
    const size_t dw = static_cast<size_t>(d.image_info.width);
    const size_t dh = static_cast<size_t>(d.image_info.height);
    if (dcs == 0 || dcs == 12 || dcs == 15) {
        // For these destinations the chroma planes are resized at half size, and singlePlane
        // refuses anything below 2. Testing for 4 up front stops such a picture before its luma is
        // written.
        if (sw < 4 || sh < 4 || dw < 4 || dh < 4) {
            IMG_LOGE("BilinearResize_arm",
                     "src_cs:%d dst_cs:%d src width:%zu src height:%zu dst width:%zu dst "
                     "height:%zu, must be greater than or equal to 4\n",
                     static_cast<int>(scs), static_cast<int>(dcs), sw, sh, dw, dh);
            return ZVOP_EFAIL;
        }
    } else if (sw < 2 || sh < 2 || dw < 2 || dh < 2) {
        IMG_LOGE("BilinearResize_arm",
                 "src_cs:%d dst_cs:%d src_width:%zu src_height:%zu dst_width:%zu "
                 "dst_height:%zu, must be greater than or equal to 2\n",
                 static_cast<int>(scs), static_cast<int>(dcs), sw, sh, dw, dh);
        return ZVOP_EFAIL;
    }
    // Plane starts: each picture's own start point, chroma rows of 4:2:0 at half of it.
    auto starts = [](const zvivs_pic_t& p, int bpp, uint8_t** out) {
        const int64_t x = p.image_info.start_x, y = p.image_info.start_y;
        const int64_t S = p.image_info.stride, U = p.image_info.uv_stride;
        void* const a[3] = {p.buffer_addr1.addr1, p.buffer_addr1.addr2, p.buffer_addr1.addr3};
        switch (p.image_info.color_space) {
            case 0:
                out[0] = planeAt(a[0], y * S + x);
                // Each I420 chroma plane has one sample per two columns and two rows, so both
                // coordinates are halved. A start point of (10, 6) reads chroma row 3, column 5.
                out[1] = a[1] ? planeAt(a[1], (y / 2) * U + x / 2) : nullptr;
                out[2] = a[2] ? planeAt(a[2], (y / 2) * U + x / 2) : nullptr;
                break;
            case 12:
            case 15:
                out[0] = planeAt(a[0], y * S + x);
                // x / 2 pairs of two bytes each come to x bytes, so x is not halved here. This
                // counts on an even x; an odd one would start in the middle of a pair.
                out[1] = a[1] ? planeAt(a[1], (y / 2) * U + x) : nullptr;
                out[2] = nullptr;
                break;
            default:
                // The other formats have full size planes that share one stride. bpp is 3 for the
                // packed formats 8 and 17 and 1 for the rest.
                for (int i = 0; i < 3; ++i)
                    out[i] = a[i] ? planeAt(a[i], y * S + x * bpp) : nullptr;
                break;
        }
    };
    const size_t ss = static_cast<size_t>(s.image_info.stride);
    const size_t ds = static_cast<size_t>(d.image_info.stride);
    const size_t su = static_cast<size_t>(s.image_info.uv_stride);
    const size_t du = static_cast<size_t>(d.image_info.uv_stride);
    auto bpp = [](uint32_t cs) { return (cs == 8 || cs == 17) ? 3 : 1; };
    uint8_t *sp[3], *dp[3];
    starts(s, bpp(scs), sp);
    starts(d, bpp(dcs), dp);
    // The kernels work on CPU planes: pictures without them are refused, not dereferenced.
    auto need = [&](int planes) {
        // Checks as many planes as the chosen route will use, so a packed picture with null second
        // and third planes still passes.
        for (int i = 0; i < planes; ++i)
            if (!sp[i] || !dp[i]) {
                BASE_LOGE("BilinearResize_arm", "invalid buffer of plane %d. src:%p dst:%p\n", i,
                          static_cast<void*>(sp[i]), static_cast<void*>(dp[i]));
                return false;
            }
        return true;
    };
    // Grey output from 4:2:0 needs the luma plane alone, so the chroma pointers may be null on
    // this route.
    const bool toGray = dcs == 3 && (scs == 0 || scs == 12 || scs == 15);
    int rc = 0;
    if (toGray || scs == 3) {
        if (!need(1)) return ZVOP_EFAIL;
        // A grey source takes this route too, with one channel and the main stride of each
        // picture.
        return singlePlane(sp[0], sw, sh, ss, dp[0], dw, dh, ds, 1, scratch);
    }
    switch (scs) {
        case 8:
        case 17:
            if (!need(1)) return ZVOP_EFAIL;
            return singlePlane(sp[0], sw, sh, ss, dp[0], dw, dh, ds, 3, scratch);
        case 0:
            if (!need(3)) return ZVOP_EFAIL;
            rc = singlePlane(sp[0], sw, sh, ss, dp[0], dw, dh, ds, 1, scratch);
            // Chroma is resized after luma, at half size and with uv_stride. The rc test in the
            // loop stops at the first plane that fails and hands its code back.
            for (int p = 1; p < 3 && rc == 0; ++p)
                rc = singlePlane(sp[p], sw / 2, sh / 2, su, dp[p], dw / 2, dh / 2, du, 1, scratch);
            return rc;
        case 12:
        case 15:
            if (!need(2)) return ZVOP_EFAIL;
            rc = singlePlane(sp[0], sw, sh, ss, dp[0], dw, dh, ds, 1, scratch);
            // Width sw / 2 counts pairs, and the channel count of 2 keeps U and V apart while
            // interpolating. The order within a pair does not matter, so NV12 and NV21 share this
            // case.
            if (rc == 0)
                rc = singlePlane(sp[1], sw / 2, sh / 2, su, dp[1], dw / 2, dh / 2, du, 2, scratch);
            return rc;
        case 16:
        case 18:
            if (!need(3)) return ZVOP_EFAIL;
            // The three planes have the same size and stride and are resized one by one in their
            // stored order, so 16 and 18 need no separate handling.
            for (int p = 0; p < 3 && rc == 0; ++p)
                rc = singlePlane(sp[p], sw, sh, ss, dp[p], dw, dh, ds, 1, scratch);
            return rc;
        default:
            BASE_LOGE("BilinearResize_arm", "Not support color space:%d\n", static_cast<int>(dcs));
            return ZVOP_EFAIL;
    }
}

}  // namespace

extern "C" {

// Finds the routine for a pair of colour spaces by a linear search. An unknown pair is logged and
// gives null, so callers have to test the result before calling it.
zvivs_cvt_cs_fn find_cvt_cs_func_arm(uint32_t src_cs, uint32_t dst_cs) {
    for (const CvtRow& r : kArmTable)
        if (r.src == src_cs && r.dst == dst_cs) return r.fn;
    BASE_LOGE("find_cvt_cs_func_arm", "Not support convert color %d -> %d\n",
              static_cast<int>(src_cs), static_cast<int>(dst_cs));
    return nullptr;
}

// Converts num pictures one after another and stops at the first failure, so pictures before the
// failing one are already written. The error code tells the stage apart: parameter, colour pair,
// size, or the routine's own result. With num of zero or less it returns 0.
int ZVIVS_ImageConvertExt_arm(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect,
                              zvivs_pic_t* dst, const zvivs_rect_tag* dst_rect, int32_t num,
                              const zvivs_csc_param_t* param, void* copy_option) {
    const char* fn = "ZVIVS_ImageConvertExt_arm";
    for (int32_t i = 0; i < num; ++i) {
        const uint32_t scs = src[i].image_info.color_space, dcs = dst[i].image_info.color_space;
        // The kernels work on CPU planes: pictures without them are refused, not dereferenced.
        if (!kvimg::cpuCovers(src[i]) || !kvimg::cpuCovers(dst[i])) {
            BASE_LOGE(fn, "invalid buffer[%d]. src:%p dst:%p\n", i, src[i].buffer_addr1.addr1,
                      dst[i].buffer_addr1.addr1);
            return ZVOP_EPARAM;
        }
        // The table has no row for equal colour spaces, so these pictures must be handled before
        // the lookup. copy_option is used on this path and nowhere else.
        if (scs == dcs) {
            ZVIVS_ImageCopy_c(&src[i], &dst[i], 1, copy_option);
            continue;
        }
        zvivs_cvt_cs_fn cvt = find_cvt_cs_func_arm(scs, dcs);
        if (!cvt) {
            BASE_LOGE(fn, "Not support color %d -> %d.\n", static_cast<int>(scs),
                      static_cast<int>(dcs));
            return ZVIVS_IMG_ECOLOR;
        }
        zvivs_pic_t s, d;
        // The conversion below works on these local records, which combine the picture with its
        // optional rectangle. The rectangle arrays may be null as a whole; otherwise they need one
        // entry per picture.
        convert_to_unified_image(&src[i], src_rect ? &src_rect[i] : nullptr, &s);
        convert_to_unified_image(&dst[i], dst_rect ? &dst_rect[i] : nullptr, &d);
        const zvivs_rect_tag* dr = dst_rect ? &dst_rect[i] : nullptr;
        // The kernels run over the source size and are not told the destination size. This test is
        // what keeps them from writing outside the destination region, so it has to come before
        // cvt.
        if (!kvimg::regionHolds(dst[i], dr, s.image_info.width, s.image_info.height)) {
            BASE_LOGE(fn, "dst[%d] color:%d size:%dx%d is smaller than the source %dx%d\n", i,
                      static_cast<int>(dcs), dst[i].image_info.width, dst[i].image_info.height,
                      s.image_info.width, s.image_info.height);
            return ZVIVS_IMG_ESIZE;
        }
        // A second test for the chroma planes, whose rounded-up size the luma test does not cover:
        // an odd width 11 makes the NV12 and NV21 kernels write 12 chroma bytes per row.
        if (!kvimg::chromaFits(dst[i], dr, s.image_info.width, s.image_info.height)) {
            BASE_LOGE(
                fn, "dst[%d] color:%d size:%dx%d has no room for the chroma of %dx%d at [%d,%d]\n",
                i, static_cast<int>(dcs), dst[i].image_info.width, dst[i].image_info.height,
                s.image_info.width, s.image_info.height, dr ? dr->ul.x : dst[i].image_info.start_x,
                dr ? dr->ul.y : dst[i].image_info.start_y);
            return ZVIVS_IMG_ESIZE;
        }
        // The strides come from the unified records, in the per-plane form that the table routines
        // expect.
        int32_t ss[3], ds[3];
        Image_Stride(&s, ss);
        Image_Stride(&d, ds);
        uint8_t* const sp[3] = {static_cast<uint8_t*>(s.buffer_addr1.addr1),
                                static_cast<uint8_t*>(s.buffer_addr1.addr2),
                                static_cast<uint8_t*>(s.buffer_addr1.addr3)};
        uint8_t* const dp[3] = {static_cast<uint8_t*>(d.buffer_addr1.addr1),
                                static_cast<uint8_t*>(d.buffer_addr1.addr2),
                                static_cast<uint8_t*>(d.buffer_addr1.addr3)};
        // param may be null here; the routines that care about the mode treat that as mode 0.
        int rc = cvt(sp, ss, dp, ds, s.image_info.width, s.image_info.height, param);
        if (rc != 0) {
            BASE_LOGE(fn, "convert failed. %d -> %d ret:%d\n", static_cast<int>(scs),
                      static_cast<int>(dcs), rc);
            return rc;
        }
    }
    return 0;
}

// Resizes a single plane without a picture record. All checks are made by singlePlane, and the
// scratch object lives for this one call.
int ResizeBilinear_Single_armv8(const uint8_t* src, size_t src_width, size_t src_height,
                                size_t src_stride, uint8_t* dst, size_t dst_width,
                                size_t dst_height, size_t dst_stride, size_t channel_count) {
    kvimg::CallScratch scratch;
    return singlePlane(src, src_width, src_height, src_stride, dst, dst_width, dst_height,
                       dst_stride, channel_count, scratch);
}

// Resizes the picture at `index` in both arrays. It uses the start point and size in the records
// as they are, with no rectangles.
int BilinearResize_arm(const zvivs_pic_t* src, zvivs_pic_t* dst, int32_t index) {
    kvimg::CallScratch scratch;
    return resizePair(src[index], dst[index], scratch);
}

// Stops at the first failure and reports ZVOP_EFAIL; earlier pictures stay resized. Each picture
// gets its own scratch object through BilinearResize_arm, unlike ZVIVS_ImageResizeExt_arm, which
// shares one.
int BilinearResizeBatch_arm(const zvivs_pic_t* src, zvivs_pic_t* dst, int32_t num) {
    for (int32_t i = 0; i < num; ++i)
        if (BilinearResize_arm(src, dst, i) != 0) return ZVOP_EFAIL;
    return 0;
}

// Resizes num pictures with optional rectangles and, on request, keeps the proportions of the
// source and fills the rest with a colour. Like the batch above, it stops at the first failure.
int ZVIVS_ImageResizeExt_arm(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect,
                             zvivs_pic_t* dst, const zvivs_rect_tag* dst_rect, int32_t num,
                             const zvivs_csc_param_t* param) {
    // Declared outside the loop so that all pictures of the call use the same scratch object.
    kvimg::CallScratch scratch;
    const int32_t fixed = param ? param->is_fixed_scale : 0;
    for (int32_t i = 0; i < num; ++i) {
        zvivs_pic_t s, d;
        convert_to_unified_image(&src[i], src_rect ? &src_rect[i] : nullptr, &s);
        convert_to_unified_image(&dst[i], dst_rect ? &dst_rect[i] : nullptr, &d);
        const int32_t w = s.image_info.width, h = s.image_info.height;
        const int32_t W = d.image_info.width, H = d.image_info.height;
        // Compares the proportions by cross multiplication, exact and in 64 bits. 1920x1080 to
        // 1280x720 gives 1382400 on both sides and is a plain resize; to 640x640 it gives 691200
        // against 1228800 and goes through the fill. param cannot be null when fixed is not 0.
        if (fixed != 0 && static_cast<int64_t>(h) * W != static_cast<int64_t>(w) * H) {
            // The fill has to come first, while d still describes the whole target region. The
            // resized picture is then written over part of it.
            fill_image(&d, param->fill_color);
            // An empty source leaves just the fill colour and counts as done. It also keeps zero
            // sizes away from the rectangle computation.
            if (w < 1 || h < 1) continue;
            const uint32_t scs = s.image_info.color_space;
            // Set for 0, 12 and 15, whose chroma planes resizePair starts and sizes at half the
            // luma values, and for four more colour spaces.
            const bool even = scs == 0 || scs == 1 || scs == 2 || scs == 12 || scs == 15 ||
                              scs == 19 || scs == 20;
            int32_t x, y, nw, nh;
            kvimg::fixedScaleRect(fixed, even, w, h, W, H, &x, &y, &nw, &nh);
            // x and y are relative to the target region, so they are added to its start point. The
            // changes are made in the local record d, and the caller's dst[i] keeps its own
            // values.
            d.image_info.start_x = static_cast<int16_t>(d.image_info.start_x + x);
            d.image_info.start_y = static_cast<int16_t>(d.image_info.start_y + y);
            d.image_info.width = nw;
            d.image_info.height = nh;
        }
        // From here on a plain and a proportional resize are the same: d holds either the full
        // target region or the smaller rectangle inside it.
        int rc = resizePair(s, d, scratch);
        if (rc != 0) {
            BASE_LOGE("ZVIVS_ImageResizeExt_arm", "resize i:%d failed. ret:%d\n", i, rc);
            return ZVOP_EFAIL;
        }
    }
    return 0;
}

}  // extern "C"
