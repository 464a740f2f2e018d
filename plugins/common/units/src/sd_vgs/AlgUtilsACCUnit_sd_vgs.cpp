// The VGS unit: bilinear resize of grey and NV21 pictures on the scaling engine, and CNN input
// preparation where the engine crops and scales and the CPU converts the colour (after scaling)
// and normalises. Everything it cannot serve it declines, and the next unit serves it.
#define KV_SOURCE_NAME "src/algutils/acc_unit/sd_vgs/CnnPreProc_sd_vgs"

#include <cstring>

#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/imgproc/CnnPreProc_c.h"
#include "plugins/common/imgproc/zvivs_imgpreproc_arm.h"
#include "plugins/common/soc/zv_ive.h"
#include "plugins/common/units/AlgUtilsEngineKernels.h"
#include "plugins/common/units/src/UnitCommon.h"
#include "plugins/common/units/src/UnitRecords.h"
#include "plugins/common/units/src/sd_ive/EngineCommon.h"

using kvunits::engine::handPlanes;
using kvunits::engine::isLuma420;

namespace {

// Both entry points follow one pattern: borrow the unit's work buffer, build picture records in
// it, hand the planes to the hardware side and let ImageResizeVGS scale the batch. The CNN call
// also keeps its intermediate pictures in that buffer. For colour output the engine scales into an
// NV21 batch, which the CPU then converts; for float output the 8-bit result goes through a
// staging matrix before it is normalised into the caller's matrix. A non-zero return means the
// call was not served.
const char* kCnnFn = "CnnPreProcess";

// The unit's work buffer, at least `bytes`, handed to the CPU; its CPU and hardware addresses.
struct Work {
    // Borrowed from the unit; the callers never release it.
    zvop_buffer_t buffer = nullptr;
    uint8_t* cpu = nullptr;
    // Same memory as cpu, so an offset added to one must be added to the other.
    uintptr_t hw = 0;
};

// The buffer is discarded before it is handed to the CPU, so nothing from an earlier call may be
// expected in it. The work buffer belongs to the unit, and each call here asks for it just once,
// for its whole need.
bool workBuffer(AlgUtilsACCUnit* unit, uint64_t bytes, Work* w) {
    w->buffer = unit->update_zvop_buffer(bytes);
    if (!w->buffer) return false;
    ZVOP_Buffer_Discard(w->buffer);
    ZVOP_Buffer_ReadWrite(w->buffer);
    w->cpu = static_cast<uint8_t*>(ZVOP_Buffer_Ptr(w->buffer));
    w->hw = reinterpret_cast<uintptr_t>(ZVOP_Buffer_Ptr_HW(w->buffer));
    return w->cpu != nullptr;
}

// Tells whether the engine can take a pair: both sides NV21 (15) or both grey (3), with non-zero
// buffer_addr2 addresses for the planes used. Grey needs plane 0 only.
bool vgsPairServed(const zvivs_pic_t& s, const zvivs_pic_t& d) {
    const uint32_t cs = s.image_info.color_space;
    if (cs != d.image_info.color_space || (cs != 15 && cs != 3)) return false;
    if (!s.buffer_addr2.addr1 || !d.buffer_addr2.addr1) return false;
    if (cs == 15) {
        if (!s.buffer_addr2.addr2 || !d.buffer_addr2.addr2) return false;
        // OR-ing the sizes tests them together: one odd value, such as a height of 225, sets bit 0
        // and refuses the pair. The plane addresses below are tested the same way.
        if ((s.image_info.width | s.image_info.height | d.image_info.width | d.image_info.height) &
            1)
            return false;
        if ((s.buffer_addr2.addr1 | s.buffer_addr2.addr2 | d.buffer_addr2.addr1 |
             d.buffer_addr2.addr2) &
            1u)
            return false;
    }
    return true;
}

}  // namespace

int BilinearResize_sd_vgs(IAlgUtils* self, zvop_image_t* src, uint32_t num, zvop_image_t* dst,
                          uint32_t src_roi, uint32_t dst_roi) {
    AlgUtilsACCUnit* unit = kvunits::unitOf(self);
    Work w;
    // Room for two records of 104 bytes per picture, the sources in the first half and the
    // destinations in the second: with num 4 that is 832 bytes, and d starts at byte 416.
    if (!workBuffer(unit, static_cast<uint64_t>(num) * 208, &w)) return ZVOP_EFAIL;
    auto* pics = reinterpret_cast<zvivs_pic_t*>(w.cpu);
    zvivs_pic_t* s = pics;
    zvivs_pic_t* d = pics + num;
    for (uint32_t i = 0; i < num; ++i) {
        handPlanes(src[i], kvunits::engine::kReadHw);
        handPlanes(dst[i], kvunits::engine::kWriteHw);
        if (ZVOP_Image_Construct_ZvivsPicImg(src[i], &s[i], 3, static_cast<int32_t>(src_roi)) !=
                0 ||
            ZVOP_Image_Construct_ZvivsPicImg(dst[i], &d[i], 3, static_cast<int32_t>(dst_roi)) != 0)
            return ZVOP_EFAIL;
        // A grey destination needs only the luma plane, so the source is relabelled as grey;
        // otherwise vgsPairServed would refuse the pair for its unequal codes.
        if (isLuma420(s[i].image_info.color_space) && d[i].image_info.color_space == 3)
            s[i].image_info.color_space = 3;
    }
    // Every pair is checked before the engine starts, so a refused one does not leave the batch
    // partly resized.
    for (uint32_t i = 0; i < num; ++i)
        if (!vgsPairServed(s[i], d[i])) return ZVOP_EFAIL;
    return ImageResizeVGS(s, d, static_cast<int>(num));
}

// Scales first and converts afterwards. The checks up to the 4-D test come before any buffer or
// matrix is touched; from the first matrix creation on, each exit has to run destroy.
int CnnPreProcess_sd_vgs(IAlgUtils* self, zvop_image_t* src_image, const ZVOP_Rect_t* rect,
                         uint32_t src_num, void* dst, const CNNPreProcessParam* param,
                         zvivs_alg_utils_cnnpre_param_tag* ctrl) {
    AlgUtilsACCUnit* unit = kvunits::unitOf(self);
    const ZVOP_Rect_t* srcRects = ctrl->dst_rect_flag == 1 ? nullptr : rect;
    // With flag 2 the array holds the source rectangles and then as many destination ones: for
    // three pictures, the destination of picture 1 is rect[4]. Flag 1 makes them all destination
    // rectangles.
    const ZVOP_Rect_t* dstRects = ctrl->dst_rect_flag == 1   ? rect
                                  : ctrl->dst_rect_flag == 2 ? rect + src_num
                                                             : nullptr;
    const zvivs_csc_param_t* csc = param->csc_param;
    // When colour parameters are given, their fixed-scale and fill settings replace those of
    // param; without them only a fixed_scale of exactly 1 counts.
    const int32_t fixed = csc ? csc->is_fixed_scale : (param->fixed_scale == 1 ? 1 : 0);
    const uint32_t fill = csc ? csc->fill_color : 0x808080u;
    // The first picture's colour space stands for the whole batch, here and in the records built
    // below.
    const int32_t scs = ZVOP_Image_ColorSpace(src_image[0]);
    if (scs != ZVOP_IVS_COLORSPACE_Y && scs != ZVOP_IVS_COLORSPACE_YUV420SP_VU)
        return kVgsSourceColourNotServed;
    const int32_t dcs = static_cast<int32_t>(ctrl->dst_cs);
    const bool rgbPath = dcs == ZVOP_IVS_COLORSPACE_RGBP || dcs == ZVOP_IVS_COLORSPACE_BGR ||
                         dcs == ZVOP_IVS_COLORSPACE_BGRP;
    // Converting first contradicts the order used here, scaling before conversion. Grey and NV21
    // outputs have no conversion step, so the flag does not matter to them.
    if (rgbPath && csc && csc->is_cvt_first != 0) return kVgsConvertFirstNotServed;
    if (!rgbPath && dcs != ZVOP_IVS_COLORSPACE_Y && dcs != ZVOP_IVS_COLORSPACE_YUV420SP_VU)
        return ZVOP_EFAIL;
    if (ctrl->dst_matrix_num != 0) return ZVOP_EFAIL;
    auto* out = static_cast<zvop_matrix_t>(dst);
    if (ZVOP_Matrix_Ndims(out) != 4) return ZVOP_EFAIL;
    const int32_t N = static_cast<int32_t>(src_num);
    const int32_t C = ZVOP_Matrix_Size(out, 1), H = ZVOP_Matrix_Size(out, 2),
                  W = ZVOP_Matrix_Size(out, 3);
    const bool staging = param->dest_data_type == CNN_PREPROCESS_DEST_FLOAT32;
    // Work buffer: the NV21 batch, the staging matrix, then 3 x count picture records.
    const int64_t nvStep = (static_cast<int64_t>(W) + 31) & ~31;
    // An NV21 picture takes H luma rows and H / 2 chroma rows. For 300 x 200 the step rounds up to
    // 320, giving 320 * 300 = 96000 bytes per picture.
    const int64_t nvBytes = rgbPath ? nvStep * (H * 3 / 2) * N : 0;
    const bool packed = dcs == ZVOP_IVS_COLORSPACE_BGR;
    // A packed row holds all three channels, so 300 pixels need 900 bytes, rounded up to 928.
    // Planar rows hold one channel, and stImage multiplies by C instead.
    const int64_t stStep = ((packed ? 3 * static_cast<int64_t>(W) : W) + 31) & ~31;
    const int64_t stImage = stStep * H * (packed ? 1 : C);
    // Sized by the output's dimension 0 rather than by src_num, because the staging matrix is
    // created with the output's own sizes.
    const int64_t stBytes = staging ? stImage * ZVOP_Matrix_Size(out, 0) : 0;
    const int64_t recOff = (nvBytes + stBytes + 63) & ~63;
    Work w;
    if (!workBuffer(unit, static_cast<uint64_t>(recOff + 3 * 104 * static_cast<int64_t>(N)), &w))
        return ZVOP_EFAIL;
    zvop_matrix_t nv = nullptr, stage = nullptr;
    // Releases only the two matrices made here, never the caller's out, and clears the handles so
    // that a second run does nothing.
    auto destroy = [&] {
        if (nv) ZVOP_Matrix_Destroy(nv);
        if (stage) ZVOP_Matrix_Destroy(stage);
        nv = stage = nullptr;
    };
    if (rgbPath) {
        const int32_t sizes[4] = {N, 1, H * 3 / 2, W};
        const int32_t steps[4] = {static_cast<int32_t>(nvStep * (H * 3 / 2)),
                                  static_cast<int32_t>(nvStep * (H * 3 / 2)),
                                  static_cast<int32_t>(nvStep), 1};
        if (ZVOP_Matrix_Create2(&nv, 4, sizes, steps, ZVOP_MATRIX_8U, w.cpu,
                                reinterpret_cast<void*>(w.hw), ZVOP_SYNC_CPU_VALID) != 0)
            return ZVOP_EFAIL;
    }
    if (staging) {
        const int32_t sizes[4] = {ZVOP_Matrix_Size(out, 0), C, H, W};
        const int32_t chans = packed ? 3 : 1;
        const int32_t steps[4] = {static_cast<int32_t>(stImage),
                                  static_cast<int32_t>(packed ? stImage : stStep * H),
                                  static_cast<int32_t>(stStep), chans};
        // The staging matrix starts right behind the NV21 batch, at the same offset from the CPU
        // and the hardware address.
        if (ZVOP_Matrix_Create2(&stage, 4, sizes, steps,
                                ZVOP_MATRIX_MAKETYPE(ZVOP_MATRIX_8U, chans), w.cpu + nvBytes,
                                reinterpret_cast<void*>(w.hw + nvBytes),
                                ZVOP_SYNC_CPU_VALID) != 0) {
            destroy();
            return ZVOP_EFAIL;
        }
    }
    // Where the final 8-bit pixels land: the staging matrix for float output, otherwise the
    // caller's matrix itself.
    zvop_matrix_t target = staging ? stage : out;
    auto* recs = reinterpret_cast<zvivs_pic_t*>(w.cpu + recOff);
    zvivs_pic_t* sp = recs;
    zvivs_pic_t* dp = recs + N;
    zvivs_pic_t* ip = recs + 2 * N;
    int32_t evenRect = 0, needAlign = 0;
    getAlignFlags(&evenRect, &needAlign, scs, dcs, 0);
    for (int32_t i = 0; i < N; ++i) {
        ZVOP_Rect_t r;
        getSrcRect(&r, src_image, srcRects, i, static_cast<int32_t>(ctrl->disable_roi), 0);
        if (ZVOP_Image_Construct_ZvivsPicImg_Rect(src_image[i], &sp[i], 3, &r) != 0 ||
            ZVOP_Matrix_Construct_ZvivsPicImg_Index4d(target, &dp[i], 3, i, dcs) != 0) {
            destroy();
            return ZVOP_EFAIL;
        }
        if (dcs == ZVOP_IVS_COLORSPACE_Y) sp[i].image_info.color_space = 3;
        if (rgbPath) {
            // The intermediate picture keeps the source's colour space, since the engine only
            // scales.
            if (ZVOP_Matrix_Construct_ZvivsPicImg_Index4d(nv, &ip[i], 3, i, scs) != 0 ||
                ip[i].image_info.stride % 32 != 0) {
                destroy();
                return ZVOP_EFAIL;
            }
        }
        const int32_t DW = dp[i].image_info.width, DH = dp[i].image_info.height;
        int32_t x = 0, y = 0, cw = DW, ch = DH;
        bool restrict = false, fillIt = false;
        // Fixed scale takes precedence: destination rectangles are then ignored. If the computed
        // rectangle covers the whole picture, it is neither filled nor cropped.
        if (fixed) {
            getFixedScaleRect(fixed, needAlign, sp[i].image_info.width, sp[i].image_info.height, DW,
                              DH, &x, &y, &cw, &ch);
            restrict = fillIt = cw < DW || ch < DH;
        } else if (dstRects) {
            // The position counts as well as the size: a 64-wide rectangle at x = 250 in a
            // 300-wide picture ends at 314 and is refused.
            alignRectToSize(&dstRects[i], needAlign, &x, &y, &cw, &ch);
            // A rectangle that fits but lies partly outside the picture is refused too: the
            // engine would write past the destination entry.
            if (cw > DW || ch > DH || x < 0 || y < 0 || x + cw > DW || y + ch > DH) {
                ALG_LOG_AT_FN(1, "Error", kCnnFn,
                              "dst_rect %dx%d is crossed by the image dst %dx%d\n", cw, ch, DW, DH);
                destroy();
                return ZVOP_EFAIL;
            }
            restrict = true;
            // The engine path fills for flag 1 whatever the rectangle, the RGB path only when the
            // rectangle leaves a margin.
            fillIt = ctrl->dst_fill_flag == 1 && (!rgbPath || cw < DW || ch < DH);
        }
        // Filling has to come before the crop below, which narrows dp to the rectangle and would
        // hide the margins. The CPU fills, so the target is first handed over for writing.
        if (fillIt) {
            ZVOP_Matrix_Write(target);
            fillFixedScalePadAreas(&dp[i], x, y, cw, ch, fill, csc ? csc->csc_mode : 0, 0);
        }
        if (restrict) {
            cropPicToRect(&dp[i], x, y, cw, ch);
            // The intermediate record takes the same window, so that the conversion finds the
            // scaled pixels at matching positions.
            if (rgbPath) cropPicToRect(&ip[i], x, y, cw, ch);
        }
        if (rgbPath) {
            // The conversion works from ip to dp, so both records must describe the same size.
            ip[i].image_info.width = dp[i].image_info.width;
            ip[i].image_info.height = dp[i].image_info.height;
        }
        handPlanes(src_image[i], kvunits::engine::kReadHw);
    }
    int rc;
    if (!rgbPath) {
        // Handed to the hardware only after the loop, once the CPU has filled the margins of every
        // picture.
        ZVOP_Matrix_Write_HW(target);
        rc = ImageResizeVGS(sp, dp, N);
    } else {
        // On this path the engine writes only the NV21 batch; the target stays with the CPU, which
        // writes the converted pixels.
        ZVOP_Matrix_Write_HW(nv);
        rc = ImageResizeVGS(sp, ip, N);
        ZVOP_Matrix_Read(nv);
        ZVOP_Matrix_Write(target);
        zvivs_csc_param_t conv;
        if (csc) {
            conv = *csc;
        } else {
            std::memset(&conv, 0, sizeof conv);
            conv.size = sizeof conv;
        }
        // The conversion runs whatever the engine answered; the call's result carries both.
        rc |= ZVIVS_ImageConvertExt_arm(
            ip, nullptr, dp, nullptr, N, &conv,
            unit->platform_ctx ? unit->platform_ctx->mem_handle : nullptr);
    }
    if (staging) {
        ZVOP_Matrix_Read(stage);
        ZVOP_Matrix_Write(out);
        const int nrc = subMeanAndNormalizeU8toF32(stage, out, src_num, param, dcs);
        // An earlier failure from the engine or the conversion is kept, even though the
        // normalisation has run.
        if (rc == 0) rc = nrc;
    }
    destroy();
    if (rc != 0) return rc;
    // Written only on success, so a declined call leaves ctrl as it came for the next unit.
    ctrl->fixed_scale_status = fixed ? 2 : 0;
    return 0;
}

// The table is built once, on the first call. Only these two operators are set; the rest keep
// their defaults.
const AlgUnitOps& kvunits::vgsUnitOps() {
    static const AlgUnitOps ops = [] {
        AlgUnitOps o;
        o.BilinearResize = &BilinearResize_sd_vgs;
        o.CnnPreProcess = &CnnPreProcess_sd_vgs;
        return o;
    }();
    return ops;
}
