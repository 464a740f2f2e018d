// The NEON ("ARM") unit's kernels. Each takes the unit, then exactly the public ZVIVS_ALG_Utils_*
// call's arguments after the handle, already checked by that call. 0 means done; a kernel that
// does not serve a call answers non-zero before writing (or after finishing only earlier pairs)
// and the framework runs the next unit, which rewrites every pair; LinearMapping, MatrixMultiply
// and Transpose hand what they do not serve to the portable kernel themselves. Results are
// bit-identical to the portable unit's except where a kernel's comment says otherwise.
#ifndef KV_PLUGIN_UNITS_ALG_UTILS_ARM_KERNELS_H
#define KV_PLUGIN_UNITS_ALG_UTILS_ARM_KERNELS_H

#include <cstdint>
#include <string>

#include "plugins/common/data/zvivs_alg_utils.h"

class IAlgUtils;

// Element-type conversion through the NEON kit: bases 8U..32F, destination without scale or bias
// (-3 otherwise, also for F64 and F16), innermost dimension packed (-1 otherwise). Float to integer
// truncates toward zero where the portable unit rounds to nearest.
int DataTypeConvert_arm(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst);

// CNN input preparation with the NEON colour conversion and resize, the portable ones where those
// do not apply; -1 for what the portable kernel logs.
int CnnPreProcess_arm(IAlgUtils* self, zvop_image_t* src_image, const ZVOP_Rect_t* rect,
                      uint32_t src_num, void* dst, const CNNPreProcessParam* param,
                      zvivs_alg_utils_cnnpre_param_tag* ctrl);

// CRC-32 with the processor's CRC32 instructions; -1 (running value untouched) without them.
int CRC32_arm(IAlgUtils* self, const uint8_t* buf, uint64_t len, uint32_t* crc);

// Modes 0, 1, 2, 3, 6, 7 of 8U (one or two channels), 8S, 16U, 16S and 32S; -1 otherwise.
int Arithmetic_arm(IAlgUtils* self, zvop_matrix_t* src1, zvop_matrix_t* src2, uint32_t num,
                   zvop_matrix_t* dst, const zvivs_alg_utils_arithmetic_param_tag* ctrl);

// 8U only, full rectangle: a mask is served only when every byte is 1 or 255, else declined.
int DilateErode_arm(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                    const zvivs_alg_utils_dilate_erode_param_tag* ctrl, int32_t dilate);
void dilate_rect_u8(const uint8_t* src, int32_t sstep, uint8_t* dst, int32_t dstep, int32_t cols,
                    int32_t rows, int32_t kernel_x, int32_t kernel_y, int32_t ax, int32_t ay);
void erode_rect_u8(const uint8_t* src, int32_t sstep, uint8_t* dst, int32_t dstep, int32_t cols,
                   int32_t rows, int32_t kernel_x, int32_t kernel_y, int32_t ax, int32_t ay);

// The threshold with NEON routines for 8U and the portable callbacks for 8S..32S; 32F declined
// (-1). A NaN threshold on 8U data counts as 0 here.
int img_thresh_base_arm(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                        const zvivs_alg_utils_thresh_param_tag* ctrl);

// 8U linear mapping; every other call is handed to the portable kernel. Non-integral scale or
// bias converts toward zero before wrapping (truncate and zigzag may then differ by one).
int LinearMapping_arm(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* mask,
                      uint32_t mask_num, zvop_matrix_t* dst,
                      const zvivs_alg_utils_linear_mapping_param_tag* ctrl);

// 8UC1..8UC3 sources (-2 otherwise); sources of 2..32767 columns and rows, row steps below 32768
// bytes (-2 for a larger step, so that the portable unit serves it).
int WarpAffine_arm(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* M,
                   zvop_matrix_t* dst, const zvivs_alg_utils_warp_param_tag* ctrl);

// 32F x 32F -> 32F and 8S x 8S -> 32S (exact integer sums) through the GEMM seam; the other
// results through the portable kernel in one call at the end.
int MatrixMultiply_arm(IAlgUtils* self, zvop_matrix_t* matA, uint32_t numA, zvop_matrix_t* matB,
                       uint32_t numB, zvop_matrix_t* matC,
                       const zvivs_alg_utils_matrix_multiply_param_tag* ctrl);

// Every colour space but RGB and ARGB (-1); an 8-bit destination needs a source (-2).
int PlateGrayEdge_arm(IAlgUtils* self, zvop_matrix_t src, zvop_matrix_t dst,
                      const zvivs_alg_utils_plate_gray_edge_param_tag* ctrl);

// 32F sources into 8U, 16U, 32S (indices) or 32F (values); -3 for other types, -1 for the shapes
// it does not serve (and MAX/MIN into integers).
int Reduce_arm(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
               const zvivs_alg_utils_reduce_param_tag* ctrl);

// Bilinear resize in 12-bit fixed point; pairs of equal size are copied.
int ImageResize_arm(IAlgUtils* self, zvop_image_t* src, uint32_t num, zvop_image_t* dst,
                    uint32_t src_roi, uint32_t dst_roi);
int AlgUtilsImageResize_arm(const zvivs_pic_t* src, const zvivs_pic_t* dst, int32_t num);

// Four channels per vector; feature maps with a side of 1 and bad batch indices are declined.
int RoiAlign_arm(IAlgUtils* self, zvop_matrix_t* src, zvop_matrix_t dst,
                 const zvivs_alg_utils_roialign_param_tag* param);

int Approximate_SoftMax_arm(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                            int32_t axis, int32_t mode);
int Transpose_arm(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                  const uint32_t* axis);

// ---- The NEON unit's parameter checks ("DilateErode", "LinearMapping"): check mode answers 0 or
// -2 (printing "Check: <rule>"), describe mode appends the rules to text.

int dilate_erode_arm_constraints(std::string* text, int describe, zvop_matrix_t* src, uint32_t num,
                                 zvop_matrix_t* dst,
                                 const zvivs_alg_utils_dilate_erode_param_tag* ctrl);
int linear_mapping_arm_constraints(std::string* text, int describe, zvop_matrix_t* src,
                                   uint32_t num, zvop_matrix_t* mask, uint32_t maskNum,
                                   zvop_matrix_t* dst,
                                   const zvivs_alg_utils_linear_mapping_param_tag* ctrl);

class AlgCheckRegistry;
AlgCheckRegistry& AlgUtils_ArmCheckRegistry();

#endif
