// Bilinear resize on the NEON unit in 12-bit fixed point: per plane one table of source columns
// and weights, built once and reused for every row, and per destination row its two source rows
// and weight; eight destination columns per vector step. Pairs of equal size are copied.
#define KV_SOURCE_NAME "src/algutils/acc_unit/arm/Resize_arm"

#include <cmath>
#include <cstring>
#include <vector>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/imgproc/zvivs_imgpreproc.h"
#include "plugins/common/units/AlgUtilsArmKernels.h"
#include "plugins/common/units/src/UnitCommon.h"

namespace {

// The do/while wrapper makes the macro a single statement, usable in an unbraced if. The format
// string is the first of the variadic arguments.
#define RESIZE_LOG(level, threshold, module, ...)                                             \
    do {                                                                                      \
        if (alg_log_get_level(module) > (threshold))                                          \
            alg_log_print(module, level, KV_SOURCE_NAME, __LINE__, "AlgUtilsImageResize_arm", \
                          __VA_ARGS__);                                                       \
    } while (0)

// Source position of destination index i: (w / W) (i + 0.5) - 0.5, one fused step; the left
// index and the weight of the right one in 1/4096.
inline void sourceIndex(float ratio, int i, int w, int* left, uint32_t* weight) {
    // Needs w >= 2, since the right neighbour is read at left + 1. For w = 4 and W = 8 the ratio
    // is 0.5: i = 3 gives x = 1.25, so left = 1 and weight = 1024; i = 7 gives 3.25, past the last
    // column, so left = 2 and weight = 4096, which is column 3 alone.
    const float x = std::fma(ratio, static_cast<float>(i) + 0.5f, -0.5f);
    if (x <= 0.0f) {
        *left = 0;
        *weight = 0;
    } else if (x >= static_cast<float>(w - 1)) {
        *left = w - 2;
        *weight = 4096;
    } else {
        *left = static_cast<int>(x);
        *weight = static_cast<uint32_t>(std::fma(x - static_cast<float>(*left), 4096.0f, 0.5f));
    }
}

// (S + 2^23) >> 24 of S = (4096 - wy)(p00 (4096 - wx) + p01 wx) + wy (p10 (4096 - wx) + p11 wx).
inline uint8_t mix(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t wx,
                   uint32_t wy) {
    // The weights sum to 2^24, so the total is at most 255 * 2^24 + 2^23 and fits unsigned 32
    // bits. Pixels 10, 20 over 30, 40 with wx = 1024 and wy = 2048 give top = 51200 and bottom =
    // 133120, that is 22.5 before rounding and 23 after.
    const uint32_t top = p00 * (4096 - wx) + p01 * wx;
    const uint32_t bottom = p10 * (4096 - wx) + p11 * wx;
    return static_cast<uint8_t>(((4096 - wy) * top + wy * bottom + (1u << 23)) >> 24);
}

// Blends two source rows into one destination row. offs holds byte offsets already multiplied by
// c, and r1 must be a readable row even when wy is 0, because both rows are loaded regardless of
// weight.
void resizeRow(const uint8_t* r0, const uint8_t* r1, uint8_t* out, const uint16_t* offs,
               const uint16_t* wts, int W, uint32_t wy, int c) {
    const uint32x4_t vwy = vdupq_n_u32(wy), vgy = vdupq_n_u32(4096 - wy);
    int x = 0;
    if (c == 1) {
        for (; x + 8 <= W; x += 8) {
            uint32_t a[8], b[8], e[8], f[8];
            // The source columns are irregular, so the four neighbours of eight destination pixels
            // are gathered one by one, already widened to 32 bits.
            for (int k = 0; k < 8; ++k) {
                const int o = offs[x + k];
                a[k] = r0[o];
                b[k] = r0[o + 1];
                e[k] = r1[o];
                f[k] = r1[o + 1];
            }
            uint16x4_t res[2];
            for (int h = 0; h < 2; ++h) {
                const uint32x4_t wx = vmovl_u16(vld1_u16(wts + x + 4 * h));
                const uint32x4_t gx = vsubq_u32(vdupq_n_u32(4096), wx);
                // Horizontal sums reach 255 * 4096 at most, so 32-bit lanes are enough for this
                // step.
                const uint32x4_t top =
                    vmlaq_u32(vmulq_u32(vld1q_u32(a + 4 * h), gx), vld1q_u32(b + 4 * h), wx);
                const uint32x4_t bottom =
                    vmlaq_u32(vmulq_u32(vld1q_u32(e + 4 * h), gx), vld1q_u32(f + 4 * h), wx);
                // The vertical products reach 255 * 4096 * 4096, past the signed 32-bit range
                // that SIMDe's portable vmulq_u32 multiplies in: they are formed 64 bits wide,
                // then rounded by the shift of 24 as in mix().
                const uint64x2_t lo = vmlal_u32(vmull_u32(vget_low_u32(top), vget_low_u32(vgy)),
                                                vget_low_u32(bottom), vget_low_u32(vwy));
                const uint64x2_t hi = vmlal_u32(vmull_u32(vget_high_u32(top), vget_high_u32(vgy)),
                                                vget_high_u32(bottom), vget_high_u32(vwy));
                // The rounded results are at most 255, so neither this narrowing nor the one to
                // bytes drops any bits.
                res[h] = vmovn_u32(vcombine_u32(vrshrn_n_u64(lo, 24), vrshrn_n_u64(hi, 24)));
            }
            vst1_u8(out + x, vmovn_u16(vcombine_u16(res[0], res[1])));
        }
    }
    // Finishes the columns left over from the vector loop and handles whole rows when c is not 1.
    // The right neighbour of a channel lies c bytes further on.
    for (; x < W; ++x) {
        const int o = offs[x];
        for (int k = 0; k < c; ++k)
            out[x * c + k] = mix(r0[o + k], r0[o + c + k], r1[o + k], r1[o + c + k], wts[x], wy);
    }
}

// One plane of w x h into W x H, c interleaved channels; the column tables in the unit's host
// scratch. -1 when a column offset does not fit 16 bits or the tables cannot be had.
int resizePlane(const uint8_t* src, ptrdiff_t sstride, int w, int h, uint8_t* dst,
                ptrdiff_t dstride, int W, int H, int c, AlgUtilsACCUnit* unit) {
    // Tests w * c, slightly stricter than the largest offset (w - 2) * c. With three channels,
    // widths up to 21845 pass.
    if (static_cast<int64_t>(w) * c >= 65536) return ZVOP_EFAIL;
    uint16_t* offs = nullptr;
    std::vector<uint16_t> own;
    // One block holds W offsets followed by W weights.
    const size_t bytes = static_cast<size_t>(W) * 2 * sizeof(uint16_t);
    if (unit) {
        offs = reinterpret_cast<uint16_t*>(unit->update_scratch(bytes));
    } else {
        // Without a unit the tables live in this local vector, which must outlast the row loop
        // below.
        own.resize(static_cast<size_t>(W) * 2);
        offs = own.data();
    }
    if (!offs) return ZVOP_EFAIL;
    uint16_t* wts = offs + W;
    const float rx = static_cast<float>(w) / static_cast<float>(W);
    const float ry = static_cast<float>(h) / static_cast<float>(H);
    for (int i = 0; i < W; ++i) {
        int left;
        uint32_t wt;
        sourceIndex(rx, i, w, &left, &wt);
        // Scaled by the channel count here, so resizeRow() can index bytes directly.
        offs[i] = static_cast<uint16_t>(left * c);
        wts[i] = static_cast<uint16_t>(wt);
    }
    for (int j = 0; j < H; ++j) {
        int top;
        uint32_t wy;
        // The row position follows the column rule: top is at most h - 2, so r0 + sstride is still
        // a source row, and a weight of 4096 at the lower edge takes that row alone.
        sourceIndex(ry, j, h, &top, &wy);
        const uint8_t* r0 = src + top * sstride;
        resizeRow(r0, r0 + sstride, dst + j * dstride, offs, wts, W, wy, c);
    }
    return 0;
}

// Codes whose plane 0 is a single full-size channel and whose chroma planes have half the width
// and height, as the switch in resizeOne() treats them.
bool lumaSpace(uint32_t cs) {
    return cs == 0 || cs == 12 || cs == 15;
}

// Resizes one picture plane by plane. A failure on a later plane leaves the earlier ones already
// written.
int resizeOne(const zvivs_pic_t& sp, const zvivs_pic_t& dp, AlgUtilsACCUnit* unit) {
    zvivs_pic_t s = sp;
    const uint32_t dcs = dp.image_info.color_space;
    // A destination of code 3 needs only plane 0, so such a source is treated as code 3 too. The
    // change is made on the local copy and does not reach the caller's picture.
    if (lumaSpace(s.image_info.color_space) && dcs == 3) s.image_info.color_space = 3;
    const uint32_t cs = s.image_info.color_space;
    const int w = s.image_info.width, h = s.image_info.height, W = dp.image_info.width,
              H = dp.image_info.height;
    // Chroma planes are resized at half size, and sourceIndex() needs at least two samples a side,
    // hence a minimum of 4 here and 2 otherwise.
    if (lumaSpace(dcs)) {
        if (w < 4 || h < 4 || W < 4 || H < 4) {
            RESIZE_LOG("Info", 3, "alg_basefunc",
                       "src_cs:%d dst_cs:%d src width:%d src height:%d dst width:%d dst height:%d, "
                       "must be greater than or equal to 4\n",
                       cs, dcs, w, h, W, H);
            return ZVOP_EFAIL;
        }
    } else if (w < 2 || h < 2 || W < 2 || H < 2) {
        RESIZE_LOG("Info", 3, "alg_basefunc",
                   "src_cs:%d dst_cs:%d src_width:%d src_height:%d dst_width:%d dst_height:%d, "
                   "must be greater than or equal to 2\n",
                   cs, dcs, w, h, W, H);
        return ZVOP_EFAIL;
    }
    // Compared after the change to code 3 above; no other conversion is made.
    if (cs != dcs) {
        RESIZE_LOG("Error", 1, "AlgBaseFunc", "Not support color space:%d\n", dcs);
        return ZVOP_EFAIL;
    }
    // Plane origins from the pictures' start offsets.
    auto origin = [](const zvivs_pic_t& p, int plane, int channels) -> uint8_t* {
        const int64_t x = p.image_info.start_x, y = p.image_info.start_y;
        const int64_t S = p.image_info.stride, U = p.image_info.uv_stride;
        const uint32_t code = p.image_info.color_space;
        void* const base[3] = {p.buffer_addr1.addr1, p.buffer_addr1.addr2, p.buffer_addr1.addr3};
        // A missing plane yields null, which the plane lambda turns into a failure before any
        // offset is used.
        if (!base[plane]) return nullptr;
        int64_t off = plane == 0 ? y * S + x * channels : 0;
        // Chroma offsets for a start of (10, 6): code 0 has one byte per chroma sample and gives 3
        // * U + 5, while codes 12 and 15 store pairs and give 3 * U + 10.
        if (plane > 0 && code == 0) off = (y / 2) * U + x / 2;
        if (plane > 0 && (code == 12 || code == 15)) off = (y / 2) * U + x;
        // These codes have full-size planes that step by the main stride, so the start is not
        // halved.
        if (plane > 0 && (code == 16 || code == 18)) off = y * S + x;
        return static_cast<uint8_t*>(base[plane]) + off;
    };
    // Plane k of both pictures with c interleaved channels; sizes are those of the plane, not of
    // the picture.
    auto plane = [&](int k, int c, int sw, int sh, int dw, int dh, ptrdiff_t ss, ptrdiff_t ds) {
        uint8_t* a = origin(s, k, c);
        uint8_t* b = origin(dp, k, c);
        if (!a || !b) return ZVOP_EFAIL;
        return resizePlane(a, ss, sw, sh, b, ds, dw, dh, c, unit);
    };
    const ptrdiff_t S = s.image_info.stride, D = dp.image_info.stride;
    switch (cs) {
        case 3:
            return plane(0, 1, w, h, W, H, S, D);
        case 8:
        // One plane of three interleaved channels. Their order does not matter, since both
        // pictures share the same code.
        case 17:
            return plane(0, 3, w, h, W, H, S, D);
        case 16:
        case 18:
            for (int k = 0; k < 3; ++k)
                if (plane(k, 1, w, h, W, H, S, D) != 0) return ZVOP_EFAIL;
            return 0;
        case 12:
        case 15:
            if (plane(0, 1, w, h, W, H, S, D) != 0) return ZVOP_EFAIL;
            // The chroma rows step by the chroma plane's own stride, as its origin does: with the
            // luma stride, a chroma plane of shorter rows would be read and written past its end.
            return plane(1, 2, w / 2, h / 2, W / 2, H / 2, s.image_info.uv_stride,
                         dp.image_info.uv_stride);
        case 0:
            if (plane(0, 1, w, h, W, H, S, D) != 0) return ZVOP_EFAIL;
            // Two separate chroma planes, both stepping by uv_stride.
            for (int k = 1; k < 3; ++k)
                if (plane(k, 1, w / 2, h / 2, W / 2, H / 2, s.image_info.uv_stride,
                          dp.image_info.uv_stride) != 0)
                    return ZVOP_EFAIL;
            return 0;
        default:
            RESIZE_LOG("Error", 1, "AlgBaseFunc", "Not support color space:%d\n", cs);
            return ZVOP_EFAIL;
    }
}

// Runs Read or Write over the image's matrices and stops at the first call that does not return 0.
void handOver(zvop_image_t image, bool write) {
    const int n = ZVOP_Image_MatrixNumber(image);
    for (int k = 0; k < n; ++k) {
        zvop_matrix_t m = ZVOP_Image_GetMatrix(image, k);
        if ((write ? ZVOP_Matrix_Write(m) : ZVOP_Matrix_Read(m)) != 0) return;
    }
}

}  // namespace

// Works without a unit, so the tables are allocated per plane. Equal sizes also pass through the
// resize: the ratio is 1, x equals i, and the weights 0 or 4096 reproduce the source pixels
// exactly.
int AlgUtilsImageResize_arm(const zvivs_pic_t* src, const zvivs_pic_t* dst, int32_t num) {
    for (int32_t i = 0; i < num; ++i)
        if (resizeOne(src[i], dst[i], nullptr) != 0) return ZVOP_EFAIL;
    return 0;
}

// Pairs are processed in order, and the first failure ends the call with the earlier destinations
// already written.
int ImageResize_arm(IAlgUtils* self, zvop_image_t* src, uint32_t num, zvop_image_t* dst,
                    uint32_t src_roi, uint32_t dst_roi) {
    AlgUtilsACCUnit* unit = kvunits::unitOf(self);
    for (uint32_t i = 0; i < num; ++i) {
        // Both images are handed over before their picture descriptions are built and their pixels
        // touched.
        handOver(src[i], false);
        handOver(dst[i], true);
        zvivs_pic_t s, d;
        if (ZVOP_Image_Construct_ZvivsPicImg(src[i], &s, 1, static_cast<int32_t>(src_roi)) != 0 ||
            ZVOP_Image_Construct_ZvivsPicImg(dst[i], &d, 1, static_cast<int32_t>(dst_roi)) != 0)
            return ZVOP_EFAIL;
        // Size alone selects the copy, so the minimum sizes and the colour space check of
        // resizeOne() apply only to pairs that are really scaled.
        const bool same =
            s.image_info.width == d.image_info.width && s.image_info.height == d.image_info.height;
        const int rc = same ? ZVIVS_ImageCopy_c(&s, &d, 1, nullptr) : resizeOne(s, d, unit);
        if (rc != 0) return ZVOP_EFAIL;
    }
    return 0;
}
