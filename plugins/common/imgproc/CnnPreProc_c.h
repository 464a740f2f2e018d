// CNN input preparation of the portable unit: batches of framework images placed into a network's
// input tensor (cropped, letterboxed or put into rectangles, resized, colour converted), then mean
// subtraction, normalisation and quantisation. The accelerator units' own bodies of the same
// operator use the placement and normalisation steps below.
#ifndef KV_PLUGIN_IMGPROC_CNN_PRE_PROC_C_H
#define KV_PLUGIN_IMGPROC_CNN_PRE_PROC_C_H

#include <cstdint>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "shared/vds/zvivs_pic.h"

class AlgUtilsACCUnit;

// The portable body of ZVIVS_ALG_Utils_CnnPreProcess, after the operator's checks: 0, -1, or a
// normalisation kernel's code.
int CnnPreProcess(AlgUtilsACCUnit* unit, zvop_image_t* src_image, const ZVOP_Rect_t* rect,
                  uint32_t src_num, void* dst, const CNNPreProcessParam* param,
                  zvivs_alg_utils_cnnpre_param_tag* ctrl);

// How the NEON unit's preparation draws a picture: the NEON colour conversion and bilinear resize
// first where they are allowed, the portable ones when they are not or fail. The rest of the
// preparation is the portable body's, but a call with a `draw` logs none of its failures (the
// portable unit, which runs such a call next, logs them); the routines it calls keep their lines.
struct CnnPreProcDraw {
    bool neonConvert;
    bool neonResize;
};
int CnnPreProcessDraw(AlgUtilsACCUnit* unit, zvop_image_t* src_image, const ZVOP_Rect_t* rect,
                      uint32_t src_num, void* dst, const CNNPreProcessParam* param,
                      zvivs_alg_utils_cnnpre_param_tag* ctrl, const CnnPreProcDraw* draw);

// Whether the source rectangle must be made even and the destination placement kept even, by the
// framework colour spaces of source and destination.
int getAlignFlags(int32_t* even_rect, int32_t* need_align, int32_t src_cs, int32_t dst_cs,
                  int32_t cvt_first);
int getSrcRect(ZVOP_Rect_t* out, zvop_image_t* src_image, const ZVOP_Rect_t* src_rect,
               int32_t index, int32_t disable_roi, int32_t even_rect);
int alignRectToSize(const ZVOP_Rect_t* rect, int32_t align, int32_t* x, int32_t* y, int32_t* width,
                    int32_t* height);
int getFixedScaleRect(int32_t mode, int32_t need_align, int32_t src_width, int32_t src_height,
                      int32_t dst_width, int32_t dst_height, int32_t* x, int32_t* y, int32_t* width,
                      int32_t* height);
// Fills the picture outside the rectangle (or whole) with the fill colour, turned into YUV for YUV
// pictures; 0, -1 for a CSC mode without coefficients, -300 for a colour space it cannot fill.
int fillFixedScalePadAreas(zvivs_pic_t* pic, int32_t x, int32_t y, int32_t width, int32_t height,
                           uint32_t fill_color, int32_t csc_mode, int32_t whole);
int cropPicToRect(zvivs_pic_t* pic, int32_t x, int32_t y, int32_t width, int32_t height);
int setPadColorSpaceType(AlgUtilsACCUnit* unit, zvop_image_t* src_image, const ZVOP_Rect_t* rect,
                         uint32_t src_num, void* dst, const CNNPreProcessParam* param,
                         zvivs_alg_utils_cnnpre_param_tag* ctrl);

void getMeanAndScale(float mean[3], float scale[3], const CNNPreProcessParam* param,
                     int32_t dst_cs);
// 8-bit work tensor into a float32 or Q12 tensor, or an 8-bit tensor re-quantised in place with its
// own scale and bias; 0, or -2 for a colour space they do not serve.
int subMeanAndNormalizeU8toF32(zvop_matrix_t src, zvop_matrix_t dst, uint32_t count,
                               const CNNPreProcessParam* param, int32_t dst_cs);
int subMeanAndNormalizeU8toS32(zvop_matrix_t src, zvop_matrix_t dst, uint32_t count,
                               const CNNPreProcessParam* param, int32_t dst_cs);
int subMeanAndNormalizeAndQuantizeU8toU8(zvop_matrix_t src, zvop_matrix_t dst, uint32_t count,
                                         const CNNPreProcessParam* param, int32_t dst_cs);

#endif
