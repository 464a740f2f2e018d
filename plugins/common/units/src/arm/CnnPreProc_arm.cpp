// CNN input preparation on the NEON unit: the preparation of the portable body, drawing with the
// NEON colour conversion and bilinear resize where the colour spaces allow them. The area resize
// is not served here.
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/imgproc/CnnPreProc_c.h"
#include "plugins/common/units/AlgUtilsArmKernels.h"
#include "plugins/common/units/src/UnitCommon.h"

int CnnPreProcess_arm(IAlgUtils* self, zvop_image_t* src_image, const ZVOP_Rect_t* rect,
                      uint32_t src_num, void* dst, const CNNPreProcessParam* param,
                      zvivs_alg_utils_cnnpre_param_tag* ctrl) {
    const zvivs_csc_param_t* csc = param->csc_param;
    if (csc && csc->resize_mode != 0) return ZVOP_EFAIL;
    const int32_t S = ZVOP_Image_ColorSpace(src_image[0]);
    const int32_t D = static_cast<int32_t>(ctrl->dst_cs);
    const bool planarRgb = S == ZVOP_IVS_COLORSPACE_RGBP || S == ZVOP_IVS_COLORSPACE_BGRP;
    const bool packedRgb = S == ZVOP_IVS_COLORSPACE_RGB || S == ZVOP_IVS_COLORSPACE_BGR;
    const bool toAlpha = D == ZVOP_IVS_COLORSPACE_RGBA || D == ZVOP_IVS_COLORSPACE_BGRA;
    CnnPreProcDraw draw;
    draw.neonConvert = S == D || !(D == ZVOP_IVS_COLORSPACE_YUV420 || planarRgb ||
                                   (packedRgb && D == ZVOP_IVS_COLORSPACE_Y) ||
                                   (S == ZVOP_IVS_COLORSPACE_YUV420SP && toAlpha));
    const int32_t resized = csc && csc->is_cvt_first == 1 ? D : S;
    draw.neonResize = resized >= 0 && resized < 8;
    return CnnPreProcessDraw(kvunits::unitOf(self), src_image, rect, src_num, dst, param, ctrl,
                             &draw);
}
