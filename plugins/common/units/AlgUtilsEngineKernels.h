// The engine units' kernels: the VGS unit ("SD_VGS") and the IVE unit ("SD_IVE"). Each takes the
// unit, then the public call's arguments after the handle. Every kernel checks the engine's
// limits first and declines (non-zero, nothing written) what the engine cannot serve, so that
// the next unit serves it; engine errors are returned as they are. Data is handed to the hardware
// before each engine call.
#ifndef KV_PLUGIN_UNITS_ALG_UTILS_ENGINE_KERNELS_H
#define KV_PLUGIN_UNITS_ALG_UTILS_ENGINE_KERNELS_H

#include <cstdint>

#include "plugins/common/data/zvivs_alg_utils.h"

class IAlgUtils;

// ---- VGS unit.

// What the VGS unit's CNN preparation declines beyond ZVOP_EFAIL.
constexpr int kVgsSourceColourNotServed = -7;  // a source neither grey nor NV21
constexpr int kVgsConvertFirstNotServed = -8;  // colour conversion before the scaling

// Grey and NV21 pairs of even sizes (NV21) with hardware planes; -1 otherwise.
int BilinearResize_sd_vgs(IAlgUtils* self, zvop_image_t* src, uint32_t num, zvop_image_t* dst,
                          uint32_t src_roi, uint32_t dst_roi);
// Grey or NV21 sources into grey, NV21 or planar/packed BGR/RGB tensors; the colour conversion
// after the scaling.
int CnnPreProcess_sd_vgs(IAlgUtils* self, zvop_image_t* src_image, const ZVOP_Rect_t* rect,
                         uint32_t src_num, void* dst, const CNNPreProcessParam* param,
                         zvivs_alg_utils_cnnpre_param_tag* ctrl);

// ---- IVE unit: whole-image operators.

int BilinearResize_sd_ive(IAlgUtils* self, zvop_image_t* src, uint32_t num, zvop_image_t* dst,
                          uint32_t src_roi, uint32_t dst_roi);
// Resize only: the source and destination colour spaces must agree (grey from NV12/NV21 luma).
int CnnPreProcess_sd_ive(IAlgUtils* self, zvop_image_t* src_image, const ZVOP_Rect_t* rect,
                         uint32_t src_num, void* dst, const CNNPreProcessParam* param,
                         zvivs_alg_utils_cnnpre_param_tag* ctrl);
int ImageCopy_sd_ive(IAlgUtils* self, zvop_image_t* src, uint32_t num, zvop_image_t* dst);
// The point-pair form with a replicated border only (-2 otherwise).
int WarpAffine_sd_ive(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* M,
                      zvop_matrix_t* dst, const zvivs_alg_utils_warp_param_tag* ctrl);

// ---- IVE unit: pixel and region operators.

// Modes 1, 3, 6, 7, 8 of 8U images. Mode 1 weights by the proportions alpha / (alpha + beta) and
// beta / (alpha + beta) in 16-bit fixed point.
int Arithmetic_sd_ive(IAlgUtils* self, zvop_matrix_t* src1, zvop_matrix_t* src2, uint32_t num,
                      zvop_matrix_t* dst, const zvivs_alg_utils_arithmetic_param_tag* ctrl);
int img_thresh_base_sd_ive(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                           const zvivs_alg_utils_thresh_param_tag* ctrl);
// Kernels within two pixels of the anchor, binary images (binary_value not 0).
int DilateErode_sd_ive(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                       const zvivs_alg_utils_dilate_erode_param_tag* ctrl, int32_t dilate);
int Bit16ToBit8_sd_ive(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                       uint32_t denominator, uint32_t numerator, int32_t bias);
int MagAndAng_sd_ive(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* mag,
                     zvop_matrix_t* ang, const zvivs_alg_utils_mag_and_ang_param_tag* ctrl);
// At most 254 regions: the capacity's largest, labelled by the engine's slot numbers.
int CCL2_sd_ive(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* labels,
                zvop_buffer_t* stats, const zvivs_alg_utils_ccl2_param_tag* ctrl);
int GMM2_IVE_sd_ive(IAlgUtils* self, zvop_matrix_t* src, zvop_matrix_t* factor, uint32_t num,
                    zvop_matrix_t* fg, zvop_matrix_t* bg, zvop_matrix_t* match_model,
                    zvop_buffer_t* model_info, const zvivs_alg_utils_gmm2_ive_param_tag* ctrl);

#endif
