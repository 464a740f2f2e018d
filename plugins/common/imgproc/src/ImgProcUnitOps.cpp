// The picture library's bodies of four operators of the portable unit, and their registration.
#include <cstring>

#include "plugins/common/data/AlgUtilsACCUnit.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/imgproc/CnnPreProc_c.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/imgproc/YoloPostProc_c.h"
#include "plugins/common/imgproc/src/ImgInternal.h"
#include "plugins/common/imgproc/src/ImgLog.h"
#include "plugins/common/imgproc/src/UnitScratch.h"

namespace {

// Supplies four operator bodies for the portable unit and the call that merges them into its
// operator table. The resize and copy bodies work pair by pair: planes are handed over to the CPU,
// picture views are built on them, then the library routine runs on the views. The first failing
// pair ends the call, and pairs before it stay written. The other two bodies forward their
// arguments. The cast here is unchecked, so self must really be an AlgUtilsACCUnit.
AlgUtilsACCUnit* unitOf(IAlgUtils* self) {
    return static_cast<AlgUtilsACCUnit*>(self);
}

// Every plane of the image handed over for CPU reading or writing, in plane order.
bool handOver(zvop_image_t image, bool write) {
    const int n = ZVOP_Image_MatrixNumber(image);
    for (int k = 0; k < n; ++k) {
        zvop_matrix_t m = ZVOP_Image_GetMatrix(image, k);
        if ((write ? ZVOP_Matrix_Write(m) : ZVOP_Matrix_Read(m)) != 0) return false;
    }
    return true;
}

// Region corners are inclusive, hence the + 1: columns 0 to 639 are 640 wide and fit a 640-wide
// image. An unreadable region counts as not fitting.
bool roiFits(zvop_image_t image) {
    int32_t r[4];
    if (ZVOP_Image_GetROI(image, r) != 0) return false;
    return r[2] - r[0] + 1 <= ZVOP_Image_Width(image) &&
           r[3] - r[1] + 1 <= ZVOP_Image_Height(image);
}

int bilinearResize(IAlgUtils* self, zvop_image_t* src, uint32_t num, zvop_image_t* dst,
                   uint32_t src_roi, uint32_t dst_roi) {
    // One scratch serves all pairs; it only holds the unit pointer, so the memory stays with the
    // unit after the call.
    kvimg::UnitScratch scratch(unitOf(self));
    zvivs_csc_param_t stretch;
    std::memset(&stretch, 0, sizeof stretch);
    for (uint32_t i = 0; i < num; ++i) {
        // Must come before the views are built, since the resize reads and writes the planes on
        // the CPU.
        if (!handOver(src[i], false) || !handOver(dst[i], true)) return ZVOP_EFAIL;
        if ((src_roi && !roiFits(src[i])) || (dst_roi && !roiFits(dst[i]))) {
            IMG_LOGE("BilinearResize", "roi_region is invalid\n");
            return ZVOP_EFAIL;
        }
        zvivs_pic_t s, d;
        // The region flags go in here; resizeExt below therefore gets null rectangles.
        if (ZVOP_Image_Construct_ZvivsPicImg(src[i], &s, 1, static_cast<int32_t>(src_roi)) != 0 ||
            ZVOP_Image_Construct_ZvivsPicImg(dst[i], &d, 1, static_cast<int32_t>(dst_roi)) != 0)
            return ZVOP_EFAIL;
        // One pair per call, so rc belongs to this pair alone and is returned unchanged.
        const int rc = kvimg::resizeExt(&s, nullptr, &d, nullptr, 1, &stretch, scratch);
        if (rc != 0) {
            BASE_LOGE("BilinearResize", "BilinearResize c failed, ret:%d\n", rc);
            return rc;
        }
    }
    return 0;
}

int imageCopy(IAlgUtils* self, zvop_image_t* src, uint32_t num, zvop_image_t* dst) {
    for (uint32_t i = 0; i < num; ++i) {
        if (!handOver(src[i], false) || !handOver(dst[i], true)) return ZVOP_EFAIL;
        zvivs_pic_t s, d;
        // Unlike the resize, the views are built with region flag 0 and the regions travel as
        // separate rectangles.
        if (ZVOP_Image_Construct_ZvivsPicImg(src[i], &s, 1, 0) != 0 ||
            ZVOP_Image_Construct_ZvivsPicImg(dst[i], &d, 1, 0) != 0)
            return ZVOP_EFAIL;
        int32_t sr[4], dr[4];
        ZVOP_Image_GetROI(src[i], sr);
        ZVOP_Image_GetROI(dst[i], dr);
        auto rect = [](const int32_t* r) {
            // Corners narrow to 16 bits, so coordinates must not exceed 32767.
            return zvivs_rect_tag{{static_cast<int16_t>(r[0]), static_cast<int16_t>(r[1])},
                                  {static_cast<int16_t>(r[2]), static_cast<int16_t>(r[3])}};
        };
        const zvivs_rect_tag srect = rect(sr), drect = rect(dr);
        const int rc = ZVIVS_ImageCopyExt_c(&s, &srect, &d, &drect, 1, self);
        if (rc != 0) return rc;
    }
    return 0;
}

int cnnPreProcess(IAlgUtils* self, zvop_image_t* src_image, const ZVOP_Rect_t* rect,
                  uint32_t src_num, void* dst, const CNNPreProcessParam* param,
                  zvivs_alg_utils_cnnpre_param_tag* ctrl) {
    return CnnPreProcess(unitOf(self), src_image, rect, src_num, dst, param, ctrl);
}

int yoloPostProcess(IAlgUtils* self, const zvivs_alg_utils_yolopost_config_tag* config,
                    zvop_matrix_t* layer_data, const void* const* layer_bias, uint32_t layer_num,
                    const void* numboxes, zvop_matrix_t result) {
    return YoloPostProcess(unitOf(self), config, layer_data, layer_bias, layer_num, numboxes,
                           result);
}

// Filled once by a lambda called on the spot; operators not assigned here keep the defaults of
// AlgUnitOps.
const AlgUnitOps kImgProcPortable = [] {
    AlgUnitOps ops;
    ops.BilinearResize = &bilinearResize;
    ops.ImageCopy = &imageCopy;
    ops.CnnPreProcess = &cnnPreProcess;
    ops.YoloPostProcess = &yoloPostProcess;
    return ops;
}();

}  // namespace

// The table has static storage, so its address stays valid after the merge. Call this once static
// initialisation is done, as the table may be unfilled before that.
int ZVIVS_ImgProc_RegisterUnitOps() {
    return AlgUtils_MergeUnitOps(kAccUnitC, &kImgProcPortable);
}
