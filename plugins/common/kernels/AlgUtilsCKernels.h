// The portable ("C") unit's kernels of the operator framework. Each takes the unit, then exactly
// the public ZVIVS_ALG_Utils_* call's arguments after the handle, already checked by that call;
// 0 means done, anything else makes the framework try the next unit. The accelerator units hand
// what they do not serve to these, with the same arguments. One unit object serves one call at a
// time: the kernels' scratch memory is the unit's work buffer and host scratch, which only grow.
#ifndef KV_PLUGIN_KERNELS_ALG_UTILS_C_KERNELS_H
#define KV_PLUGIN_KERNELS_ALG_UTILS_C_KERNELS_H

#include <cstdint>
#include <string>

#include "plugins/common/data/AlgUtilsOps.h"
#include "plugins/common/data/alg_utils_inner.h"
#include "plugins/common/data/zvivs_alg_utils.h"

class AlgUtilsACCUnit;

// ---- Pixel kernels.

// 12 modes over 8U, 8UC2 (as bytes), 8S, 16U, 16S, 32S and 32F; status of the last pair.
int Arithmetic_c(IAlgUtils* self, zvop_matrix_t* src1, zvop_matrix_t* src2, uint32_t num,
                 zvop_matrix_t* dst, const zvivs_alg_utils_arithmetic_param_tag* ctrl);

// Grey-level dilation (dilate != 0) or erosion over a masked rectangle, 8U..64F; -1 for 16F.
int DilateErode_c(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                  const zvivs_alg_utils_dilate_erode_param_tag* ctrl, int32_t dilate);

// The eight threshold modes on the shared executor, CPU views; img_thresh_set_callbacks fills the
// six per-type callbacks of a mode (a mode above 7 leaves the table as it is).
int img_thresh_base(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                    const zvivs_alg_utils_thresh_param_tag* ctrl);
int img_thresh_set_callbacks(uint32_t mode, img_thresh_kernel_table_t& table);
// The threshold entry every unit shares: the parameter checks (-2 with "check parameter" lines
// naming the calling unit's source, the portable kernel's when null), then the executor over the
// callbacks `fill` sets for the mode, with the units' access mode.
int img_thresh_checked(zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                       const zvivs_alg_utils_thresh_param_tag* ctrl,
                       void (*fill)(uint32_t mode, img_thresh_kernel_table_t& table), int hwMode,
                       const char* source);

// Connected components of the CCL2 operator; CCL_c is the labelling itself.
int CCL2_c(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* labels,
           zvop_buffer_t* stats, const zvivs_alg_utils_ccl2_param_tag* ctrl);
int CCL_c(AlgUtilsACCUnit* unit, zvop_matrix_t* src, uint32_t num, int32_t connectivity,
          int32_t min_area, zvop_matrix_t* labels, zvop_buffer_t* stats);

int LinearMapping_c(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* mask,
                    uint32_t mask_num, zvop_matrix_t* dst,
                    const zvivs_alg_utils_linear_mapping_param_tag* ctrl);

// Sobel derivatives of 8U images into 16S images; not an operator of its own.
typedef struct zvivs_alg_utils_sobel_param_tag {
    int32_t ksize; /* 1, or odd 3..31 */
    float scale;
    float delta;
    int32_t border_type; /* copyMakeBorder's types; 2 reflects with the edge repeated */
} zvivs_alg_utils_sobel_param_tag;

// kx (length Lx) and ky (length Ly) hold at least 31 entries each; -1 on a bad size or order.
int getSobelKernels(double* kx, int* lx, double* ky, int* ly, int dx, int dy, int ksize,
                    float scale);
int Sobel(AlgUtilsACCUnit* unit, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst, int dx,
          int dy, const zvivs_alg_utils_sobel_param_tag* ctrl);
int MagAndAng_c(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* mag,
                zvop_matrix_t* ang, const zvivs_alg_utils_mag_and_ang_param_tag* ctrl);

// ---- Geometry.

int WarpAffine_c(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* M,
                 zvop_matrix_t* dst, const zvivs_alg_utils_warp_param_tag* ctrl);
// The six coefficients (a, b, c, d, e, f) taking a destination pixel to its source position, from
// a 2 x 3 map (inverted unless flags has the inverse-map bit) or three point pairs; -1 when M's
// shape does not match the flags. Also used by the engine units.
int warp_affine_coefficients(zvop_matrix_t M, float coef[6], uint32_t flags);
int warp_affine_coefficients(zvop_matrix_t M, double coef[6], uint32_t flags);
// The same from plain values: rows of 3 (map) or 4 (point pairs) doubles.
int warp_affine_coefficients_from(const double* m, int rows, int cols, double coef[6],
                                  uint32_t flags);

int FindContours_c(IAlgUtils* self, zvop_matrix_t src, zvop_buffer_t buf,
                   const zvivs_alg_utils_find_contours_param_tag* param,
                   zvivs_alg_utils_find_contours_result_tag* result);

int PlateGrayEdge_c(IAlgUtils* self, zvop_matrix_t src, zvop_matrix_t dst,
                    const zvivs_alg_utils_plate_gray_edge_param_tag* ctrl);

// ---- Tensors.

int MatrixMultiply_c(IAlgUtils* self, zvop_matrix_t* matA, uint32_t numA, zvop_matrix_t* matB,
                     uint32_t numB, zvop_matrix_t* matC,
                     const zvivs_alg_utils_matrix_multiply_param_tag* ctrl);
// Status of the first failing pair (-3), else 0.
int Reduce_c(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
             const zvivs_alg_utils_reduce_param_tag* ctrl);
int RoiAlign_c(IAlgUtils* self, zvop_matrix_t* src, zvop_matrix_t dst,
               const zvivs_alg_utils_roialign_param_tag* param);
int Approximate_SoftMax_c(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                          int32_t axis, int32_t mode);
int TopN_c(IAlgUtils* self, zvop_matrix_t* in_data, uint32_t in_num, uint32_t split_num,
           const uint32_t* split_array, const uint32_t* top_number, const float* threshold,
           zvop_matrix_t result_mat);
int WeightedSum_c(IAlgUtils* self, zvop_matrix_t* src, uint32_t src_num, zvop_matrix_t dst,
                  const float* weights, const uint32_t* ctrl);

// ---- Decoders.

int Detr_c(IAlgUtils* self, const void* config, zvop_matrix_t cls, zvop_matrix_t box,
           zvop_matrix_t cls_score, zvop_matrix_t result);
// proposal: the handle of ZVIVS_ALG_Proposal_Create; anchors, keep list and proposal table are
// the handle's, appended by the public call.
int Proposal_c(IAlgUtils* self, void* proposal, zvop_matrix_t bottom_score,
               zvop_matrix_t bottom_anchor, zvop_matrix_t bottom_im_info, zvop_matrix_t top_roi,
               void* top_score, zvop_matrix_t anchors, zvop_matrix_t keep, zvop_matrix_t table);
int VL_Fusion_Head_c(IAlgUtils* self, const void* config, zvop_matrix_t* dot_product_logits,
                     void* alt_logits, zvop_matrix_t* box_regression, void* centerness,
                     zvop_matrix_t* anchor, uint32_t layer_num, zvop_matrix_t result);

// ---- Parameter checks of the portable unit's registry ("DilateErode", "LinearMapping",
// "RotateImage"): check mode answers 0 or -2 (printing "Check: <rule>"), describe mode appends the
// rules to text.

int dilate_erode_constraints(std::string* text, bool describe, zvop_matrix_t* src, uint32_t num,
                             zvop_matrix_t* dst,
                             const zvivs_alg_utils_dilate_erode_param_tag* ctrl);
int linear_mapping_constraints(std::string* text, bool describe, zvop_matrix_t* src, uint32_t num,
                               zvop_matrix_t* mask, uint32_t maskNum, zvop_matrix_t* dst,
                               const zvivs_alg_utils_linear_mapping_param_tag* ctrl);

// ---- The rotation operator's record (its parameter check is all the portable unit has of it).

#define ZVIVS_ALG_UTILS_ROTATE_90_CLOCKWISE 0
#define ZVIVS_ALG_UTILS_ROTATE_MODE_NUM 5

typedef struct zvivs_alg_utils_rotate_image_param_tag {
    uint32_t mode;
    uint32_t reserved[7];
} zvivs_alg_utils_rotate_image_param_tag;

// Only the low byte of describe counts.
int rotate_image_constraints(std::string* text, int describe, zvop_image_t* src, uint32_t num,
                             zvop_image_t* dst, const zvivs_alg_utils_rotate_image_param_tag* ctrl);

#endif
