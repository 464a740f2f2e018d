// The IVE unit's whole-image operators: bilinear resize, CNN input preparation (resize only),
// image copy by DMA and the affine warp by point pairs, each over the SoC layer's wrappers, which
// start one engine task per pair and wait once for the last.
#include <cstring>

#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/imgproc/CnnPreProc_c.h"
#include "plugins/common/soc/zv_ive.h"
#include "plugins/common/units/AlgUtilsEngineKernels.h"
#include "plugins/common/units/src/UnitCommon.h"
#include "plugins/common/units/src/UnitRecords.h"
#include "plugins/common/units/src/sd_ive/EngineCommon.h"

using kvunits::engine::handPlanes;
using kvunits::engine::isLuma420;

namespace {

// The engine resize's limits for a pair; the first pair outside them declines the call.
bool resizeServed(int i, const zvivs_pic_t& s, const zvivs_pic_t& d) {
    const uint32_t cs = s.image_info.color_space;
    if (cs != d.image_info.color_space) {
        ALG_LOG_AT_FN(1, "Error", "resize_ive", "image%d src cs(%d) is not same with dst cs(%d)\n",
                      i, static_cast<int>(cs), static_cast<int>(d.image_info.color_space));
        return false;
    }
    // Only these codes pass. The plane checks below split them into one plane (3), two planes (12
    // and 15) and three planes (16 and 18).
    if (cs != 3 && cs != 12 && cs != 15 && cs != 16 && cs != 18) return false;
    const int sw = s.image_info.width, sh = s.image_info.height, dw = d.image_info.width,
              dh = d.image_info.height;
    for (int v : {sw, sh, dw, dh})
        if (v < 4 || v > 8192) return false;
    const float fw = static_cast<float>(dw), fh = static_cast<float>(dh);
    // Each source side must lie between 1/16 and 16 times the destination side. For a destination
    // width of 100 that means 6.25 to 1600, so with the even-size rule below the narrowest source
    // accepted is 8.
    if (static_cast<float>(sw) < fw * 0.0625f || static_cast<float>(sw) > fw * 16.0f) return false;
    if (static_cast<float>(sh) < fh * 0.0625f || static_cast<float>(sh) > fh * 16.0f) return false;
    // OR-ing the four sizes leaves the low bit set if at least one of them is odd, so a single
    // test demands that all are even.
    if ((sw | sh | dw | dh) & 1) return false;
    if (s.image_info.stride % 16 != 0 || d.image_info.stride % 16 != 0) return false;
    if (!s.buffer_addr2.addr1 || !d.buffer_addr2.addr1) return false;
    if (cs == 16 || cs == 18)
        return s.buffer_addr2.addr2 && s.buffer_addr2.addr3 && d.buffer_addr2.addr2 &&
               d.buffer_addr2.addr3;
    // The second plane's hardware address must be even as well as present in both pictures.
    if (cs == 12 || cs == 15)
        return s.buffer_addr2.addr2 && d.buffer_addr2.addr2 && !(s.buffer_addr2.addr2 & 1u) &&
               !(d.buffer_addr2.addr2 & 1u);
    return true;
}

// The engine's assist memory in the unit's work buffer; the resize over every pair.
int resizeOnEngine(AlgUtilsACCUnit* unit, const zvivs_pic_t* s, const zvivs_pic_t* d, int n) {
    // The whole batch is checked before the work buffer is requested, so one unsuitable pair
    // declines the call before the resize wrapper runs. The records are judged as they stand here,
    // after any relabelling or cropping by the caller.
    for (int i = 0; i < n; ++i)
        if (!resizeServed(i, s[i], d[i])) return ZVOP_EFAIL;
    // The assist size depends on the pictures themselves, so it is asked for only once the records
    // are final.
    const uint32_t assist = get_ive_assist_buf_size(s, d, n);
    zvop_buffer_t b = unit->update_zvop_buffer(assist);
    if (!b) return ZVOP_EFAIL;
    ZVOP_Buffer_Discard(b);
    ZVOP_Buffer_ReadWrite(b);
    // This record takes the hardware address first and the host address second.
    const ZV_MEM_INFO mem{reinterpret_cast<uint64_t>(ZVOP_Buffer_Ptr_HW(b)),
                          reinterpret_cast<uint64_t>(ZVOP_Buffer_Ptr(b)),
                          static_cast<uint32_t>(ZVOP_Buffer_Size(b))};
    return resize_ive_interf(s, d, n, &mem, 0);
}

// Callers ask once for twice their pair count and split the block: sources fill the first half and
// destinations the second. The result is null when the scratch cannot be provided, and each caller
// tests it before deriving the second half.
zvivs_pic_t* hostRecords(AlgUtilsACCUnit* unit, uint32_t count) {
    return reinterpret_cast<zvivs_pic_t*>(unit->update_scratch(sizeof(zvivs_pic_t) * count));
}

}  // namespace

int BilinearResize_sd_ive(IAlgUtils* self, zvop_image_t* src, uint32_t num, zvop_image_t* dst,
                          uint32_t src_roi, uint32_t dst_roi) {
    AlgUtilsACCUnit* unit = kvunits::unitOf(self);
    zvivs_pic_t* s = hostRecords(unit, 2 * num);
    if (!s) return ZVOP_EFAIL;
    zvivs_pic_t* d = s + num;
    for (uint32_t i = 0; i < num; ++i) {
        handPlanes(src[i], kvunits::engine::kReadHw);
        handPlanes(dst[i], kvunits::engine::kWriteHw);
        if (ZVOP_Image_Construct_ZvivsPicImg(src[i], &s[i], 3, static_cast<int32_t>(src_roi)) !=
                0 ||
            ZVOP_Image_Construct_ZvivsPicImg(dst[i], &d[i], 3, static_cast<int32_t>(dst_roi)) != 0)
            return ZVOP_EFAIL;
        // For a grey destination only the luma plane of a 4:2:0 source is needed. Relabelling the
        // record as 3 makes both colour codes equal, which resizeServed insists on, and spares the
        // source the chroma plane checks. Only the record changes, not the image.
        if (isLuma420(s[i].image_info.color_space) && d[i].image_info.color_space == 3)
            s[i].image_info.color_space = 3;
    }
    return resizeOnEngine(unit, s, d, static_cast<int>(num));
}

int CnnPreProcess_sd_ive(IAlgUtils* self, zvop_image_t* src_image, const ZVOP_Rect_t* rect,
                         uint32_t src_num, void* dst, const CNNPreProcessParam* param,
                         zvivs_alg_utils_cnnpre_param_tag* ctrl) {
    const char* fn = "CnnPreProcess";
    const uint32_t dt = param->dest_data_type;
    if (dt != CNN_PREPROCESS_DEST_FOLLOW && dt != CNN_PREPROCESS_DEST_DEFAULT &&
        dt != CNN_PREPROCESS_DEST_INT8) {
        ALG_LOG_AT_FN(1, "Error", fn, "dest data type(%d) is supported, only supoort:%d,%d,%d\n",
                      static_cast<int>(dt), 2, 0, 255);
        return ZVOP_EFAIL;
    }
    AlgUtilsACCUnit* unit = kvunits::unitOf(self);
    const zvivs_csc_param_t* csc = param->csc_param;
    // A colour conversion block, when present, overrides the plain parameter and its value is
    // passed on unchanged. Without one, only fixed_scale == 1 turns the mode on. The fill colour
    // follows the same rule, with 0x80 in each of its three low bytes as the default.
    const int32_t fixed = csc ? csc->is_fixed_scale : (param->fixed_scale == 1 ? 1 : 0);
    const uint32_t fill = csc ? csc->fill_color : 0x808080u;
    // The single rect array is read according to dst_rect_flag. With 1 it holds destination
    // rectangles only; with 2 it holds the sources followed by the destinations; otherwise it
    // holds sources only. For flag 2 and src_num 4, rect[0] to rect[3] are sources and rect[4] to
    // rect[7] destinations, so the caller must supply 2 * src_num entries.
    const ZVOP_Rect_t* srcRects = ctrl->dst_rect_flag == 1 ? nullptr : rect;
    const ZVOP_Rect_t* dstRects = ctrl->dst_rect_flag == 1   ? rect
                                  : ctrl->dst_rect_flag == 2 ? rect + src_num
                                                             : nullptr;
    const int32_t dcs = static_cast<int32_t>(ctrl->dst_cs);
    zvop_matrix_t single = static_cast<zvop_matrix_t>(dst);
    // When dst_matrix_num is zero, dst is itself a matrix handle; otherwise it points to an array
    // of that many handles. Taking the address of the local single lets the rest of the function
    // treat both forms as an array.
    zvop_matrix_t* targets = ctrl->dst_matrix_num ? static_cast<zvop_matrix_t*>(dst) : &single;
    const int32_t targetCount =
        ctrl->dst_matrix_num ? static_cast<int32_t>(ctrl->dst_matrix_num) : 1;
    if (targetCount > 3) return ZVOP_EFAIL;
    zvivs_pic_t* s = hostRecords(unit, 2 * src_num);
    if (!s) return ZVOP_EFAIL;
    zvivs_pic_t* d = s + src_num;
    for (uint32_t i = 0; i < src_num; ++i) {
        ZVOP_Rect_t r;
        getSrcRect(&r, src_image, srcRects, static_cast<int32_t>(i),
                   static_cast<int32_t>(ctrl->disable_roi), 0);
        // Source image i is paired with index i of the destination matrices, so one set of targets
        // receives the whole batch.
        if (ZVOP_Image_Construct_ZvivsPicImg_Rect(src_image[i], &s[i], 3, &r) != 0 ||
            ZVOP_MatrixArray_Construct_ZvivsPicImg_Index4d(targets, targetCount, &d[i], 3,
                                                           static_cast<int32_t>(i), dcs) != 0)
            return ZVOP_EFAIL;
        // The source code is saved before the relabelling below, so the error message reports what
        // the image really was.
        const uint32_t scode = s[i].image_info.color_space, dcode = d[i].image_info.color_space;
        if (dcs == ZVOP_IVS_COLORSPACE_Y && (scode == 12 || scode == 15))
            s[i].image_info.color_space = 3;
        // No colour conversion takes place on this path, so differing codes decline the call,
        // except for the luma case just relabelled.
        if (s[i].image_info.color_space != dcode) {
            ALG_LOG_AT_FN(1, "Error", fn, "CnnpreProc IVE only do resize, src cs:%d, dst cs:%d\n",
                          static_cast<int>(scode), static_cast<int>(dcode));
            return ZVOP_EFAIL;
        }
        const int32_t DW = d[i].image_info.width, DH = d[i].image_info.height;
        // Fixed scale takes precedence: when it is on, destination rectangles are not looked at.
        if (fixed) {
            int32_t x, y, w, h;
            getFixedScaleRect(fixed, 0, s[i].image_info.width, s[i].image_info.height, DW, DH, &x,
                              &y, &w, &h);
            // If the scaled picture fills the destination on both sides there is nothing to pad,
            // and the record stays uncropped.
            if (w < DW || h < DH) {
                // The padding is filled from the host, so the targets are handed to the host for
                // writing first. They go to the engine only after the loop, once every picture has
                // been padded.
                for (int32_t t = 0; t < targetCount; ++t) ZVOP_Matrix_Write(targets[t]);
                fillFixedScalePadAreas(&d[i], x, y, w, h, fill, csc ? csc->csc_mode : 0, 0);
                cropPicToRect(&d[i], x, y, w, h);
            }
        } else if (dstRects) {
            int32_t x, y, w, h;
            alignRectToSize(&dstRects[i], 0, &x, &y, &w, &h);
            // The rectangle may touch the destination's far edges but not pass them. With DW =
            // 300, x = 100 and w = 200 are accepted, while w = 201 is refused.
            if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > DW || y + h > DH) {
                ALG_LOG_AT_FN(1, "Error", fn, "dst_rect %dx%d is crossed by the image dst %dx%d\n",
                              w, h, DW, DH);
                return ZVOP_EFAIL;
            }
            if (ctrl->dst_fill_flag == 1 || ctrl->dst_fill_flag == 2) {
                for (int32_t t = 0; t < targetCount; ++t) ZVOP_Matrix_Write(targets[t]);
                fillFixedScalePadAreas(&d[i], x, y, w, h, fill, csc ? csc->csc_mode : 0,
                                       ctrl->dst_fill_flag == 2 ? 1 : 0);
            }
            // Cropping comes after the fill because the fill needs the full picture in d[i] to
            // find the area around the rectangle. The resize then writes only inside the crop.
            if (ctrl->dst_fill_flag != 2) cropPicToRect(&d[i], x, y, w, h);
        }
    }
    // Filling the whole picture and drawing nothing is the next unit's whole job.
    if (ctrl->dst_fill_flag == 2) {
        ctrl->fixed_scale_status = 0;
        return ZVOP_EFAIL;
    }
    // The hand-over to the engine waits until all host writes to the targets are done; moving it
    // into the loop would mix host fills with engine ownership of the same matrices.
    for (uint32_t i = 0; i < src_num; ++i) handPlanes(src_image[i], kvunits::engine::kReadHw);
    for (int32_t t = 0; t < targetCount; ++t) ZVOP_Matrix_Write_HW(targets[t]);
    const int rc = resizeOnEngine(unit, s, d, static_cast<int>(src_num));
    if (rc != 0) return rc;
    // The status is set only once the resize has succeeded: 2 tells the caller that fixed scaling
    // was applied, 0 that it was not.
    ctrl->fixed_scale_status = fixed ? 2 : 0;
    // A single target gets its outermost active range set to the number of images written. Targets
    // passed as an array keep the ranges they came with.
    if (ctrl->dst_matrix_num == 0)
        ZVOP_Matrix_SetActiveRange(single, 0, 0, static_cast<int32_t>(src_num));
    return 0;
}

int ImageCopy_sd_ive(IAlgUtils* self, zvop_image_t* src, uint32_t num, zvop_image_t* dst) {
    AlgUtilsACCUnit* unit = kvunits::unitOf(self);
    // The picture records live in the unit's buffer here, not in the host scratch the resize uses.
    // One block holds num sources followed by num destinations, and it is zeroed before the
    // records are filled in.
    zvop_buffer_t b = unit->update_zvop_buffer(2 * sizeof(zvivs_pic_t) * num);
    if (!b) return ZVOP_EPARAM;
    ZVOP_Buffer_Discard(b);
    ZVOP_Buffer_ReadWrite(b);
    auto* s = static_cast<zvivs_pic_t*>(ZVOP_Buffer_Ptr(b));
    if (!s) return ZVOP_EPARAM;
    std::memset(s, 0, 2 * sizeof(zvivs_pic_t) * num);
    zvivs_pic_t* d = s + num;
    // A region that lies outside its image refuses the call.
    auto roiOf = [](zvop_image_t image, bool* has) {
        *has = ZVOP_Image_HasValidROI(image) == 1;
        if (!*has) return 0;
        int32_t r[4];
        ZVOP_Image_GetROI(image, r);
        // The region's corners are inclusive, so its width is w + 1: corners 0 and 1919 give w =
        // 1919 and a width of 1920. The 64-bit subtraction cannot overflow, and a negative result
        // marks reversed corners.
        const int64_t w = static_cast<int64_t>(r[2]) - r[0], h = static_cast<int64_t>(r[3]) - r[1];
        if (w < 0 || h < 0 || w + 1 > ZVOP_Image_Width(image) || h + 1 > ZVOP_Image_Height(image))
            return ZVOP_EPARAM;
        return 0;
    };
    for (uint32_t i = 0; i < num; ++i) {
        bool sr = false, dr = false;
        if (roiOf(src[i], &sr) != 0 || roiOf(dst[i], &dr) != 0) return ZVOP_EPARAM;
        if (ZVOP_Image_Construct_ZvivsPicImg(src[i], &s[i], 16, sr ? 1 : 0) != 0 ||
            ZVOP_Image_Construct_ZvivsPicImg(dst[i], &d[i], 3, dr ? 1 : 0) != 0)
            return ZVOP_EPARAM;
        for (const zvivs_pic_t* p : {&s[i], &d[i]}) {
            const uint32_t cs = p->image_info.color_space;
            // The copy accepts a different set from the resize: code 12 is served there but
            // refused here.
            if (cs != 3 && cs != 15 && cs != 16 && cs != 18) return ZVOP_EPARAM;
        }
        // Planes are handed over pair by pair, so when a later pair is refused the earlier ones
        // have already been handed to the engine, though no copy has started.
        handPlanes(src[i], kvunits::engine::kReadHw);
        handPlanes(dst[i], kvunits::engine::kWriteHw);
    }
    return ImageCopyIVE(s, d, static_cast<int>(num)) != 0 ? ZVOP_EPARAM : 0;
}

int WarpAffine_sd_ive(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* M,
                      zvop_matrix_t* dst, const zvivs_alg_utils_warp_param_tag* ctrl) {
    for (uint32_t i = 0; i < num; ++i)
        if (ZVOP_Matrix_Type(src[i]) != ZVOP_MATRIX_8U) return ZVOP_EPARAM;
    if (ctrl->borderType != ZVIVS_ALG_UTILS_BORDER_REPLICATE ||
        (ctrl->flags & ZVIVS_ALG_UTILS_WARP_POINT_PAIRS) == 0)
        return ZVOP_EPARAM;
    auto* unit = static_cast<AlgUtilsACCUnit_SD_IVE*>(kvunits::unitOf(self));
    // The point matrix is created on first use and kept in the unit for later calls. A failed
    // creation resets the field to null, so the next call tries again.
    if (!unit->point_pair_matrix) {
        const int32_t size = 24;
        if (ZVOP_Matrix_Create2(&unit->point_pair_matrix, 1, &size, nullptr, ZVOP_MATRIX_16U,
                                nullptr, nullptr, 0) != 0) {
            unit->point_pair_matrix = nullptr;
            return ZVOP_EFAIL;
        }
        if (unit->platform_ctx && unit->platform_ctx->mem_handle)
            ZVOP_Matrix_AddMemHandle(unit->point_pair_matrix, unit->platform_ctx->mem_handle);
    }
    // Every pair is checked before the first warp starts, so a bad size or matrix type leaves all
    // destinations untouched. Sources may be 20 to 1080 rows by 20 to 1920 columns, destinations
    // 20 to 256 on both sides.
    for (uint32_t i = 0; i < num; ++i) {
        const int sr = ZVOP_Matrix_Rows(src[i]), sc = ZVOP_Matrix_Cols(src[i]);
        const int dr = ZVOP_Matrix_Rows(dst[i]), dc = ZVOP_Matrix_Cols(dst[i]);
        const int mt = ZVOP_Matrix_Type(M[i]);
        if (sr < 20 || sr > 1080 || sc < 20 || sc > 1920 || dr < 20 || dr > 256 || dc < 20 ||
            dc > 256 || ZVOP_Matrix_Rows(M[i]) != 3 || ZVOP_Matrix_Cols(M[i]) != 4 ||
            (mt != ZVOP_MATRIX_32FC1 && mt != ZVOP_MATRIX_64FC1))
            return ZVOP_EPARAM;
    }
    zvop_matrix_t pm = unit->point_pair_matrix;
    for (uint32_t i = 0; i < num; ++i) {
        ZVOP_Matrix_Read_HW(src[i]);
        ZVOP_Matrix_Write_HW(dst[i]);
        zvivs_pic_t s, d;
        kvunits::engine::pictureOf(src[i], 3, &s);
        kvunits::engine::pictureOf(dst[i], 3, &d);
        // The corners are inclusive and cover the whole source: a width of 1920 gives 1919. The
        // size limits above keep the values well inside 16 bits.
        const ZV_RECT16 roi{0, 0, static_cast<int16_t>(s.image_info.width - 1),
                            static_cast<int16_t>(s.image_info.height - 1)};
        // The coefficients are read by the host, unlike the images, so M gets a host hand-over.
        ZVOP_Matrix_Read(M[i]);
        ZV_POINT_PAIR_F pairs[3];
        for (int r = 0; r < 3; ++r) {
            float v[4];
            const void* row = ZVOP_Matrix_Ptr(M[i], r, 0);
            if (!row) return ZVOP_EPARAM;
            // Each of the three rows of M is one point pair, its four values taken in column
            // order. Double matrices are narrowed to float here.
            for (int c = 0; c < 4; ++c)
                v[c] = ZVOP_Matrix_Type(M[i]) == ZVOP_MATRIX_32FC1
                           ? static_cast<const float*>(row)[c]
                           : static_cast<float>(static_cast<const double*>(row)[c]);
            pairs[r] = {v[0], v[1], v[2], v[3]};
        }
        ZVOP_Matrix_Write(pm);
        const ZV_POINT_MEM_INFO mem{reinterpret_cast<uint64_t>(ZVOP_Matrix_Ptr2(pm, nullptr)),
                                    reinterpret_cast<uint64_t>(ZVOP_Matrix_Ptr2_HW(pm, nullptr)),
                                    24};
        // Each pair is its own wrapper call and all of them share pm. A failure returns the
        // wrapper's code at once, leaving the earlier destinations already processed.
        const int rc = persp_trans_ive_interf(&s, &roi, 1, 3, &d, 1, pairs, 2, &mem);
        if (rc != 0) return rc;
    }
    return 0;
}

const AlgUnitOps& kvunits::iveUnitOps() {
    // The table is built once, on the first call, and C++ makes that initialisation thread-safe.
    // The reference stays valid for the life of the program. Operators not assigned here keep
    // whatever AlgUnitOps gives them by default.
    static const AlgUnitOps ops = [] {
        AlgUnitOps o;
        o.CnnPreProcess = &CnnPreProcess_sd_ive;
        o.DilateErode = &DilateErode_sd_ive;
        o.Arithmetic = &Arithmetic_sd_ive;
        o.img_thresh_base = &img_thresh_base_sd_ive;
        o.BilinearResize = &BilinearResize_sd_ive;
        o.WarpAffine = &WarpAffine_sd_ive;
        o.ImageCopy = &ImageCopy_sd_ive;
        o.MagAndAng = &MagAndAng_sd_ive;
        o.GMM2_IVE = &GMM2_IVE_sd_ive;
        o.Bit16ToBit8 = &Bit16ToBit8_sd_ive;
        o.CCL2 = &CCL2_sd_ive;
        return o;
    }();
    return ops;
}
