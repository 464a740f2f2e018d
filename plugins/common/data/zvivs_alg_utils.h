/* Operator framework of the plug-ins: the operator handle made from the platform configuration
 * record, and the public operator functions. Every function checks its arguments first (-2 and one
 * Error line naming the failed condition), then runs the operator on the handle's accelerator
 * units. */
#ifndef KV_PLUGIN_DATA_ZVIVS_ALG_UTILS_H
#define KV_PLUGIN_DATA_ZVIVS_ALG_UTILS_H

#include <stdint.h>

#include "plugins/common/data/zvop_types.h"
#include "plugins/common/imgproc/zvivs_pic.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* ZVIVS_ALG_UTILS_HANDLE;

/* The 112-byte platform configuration record handed to every algorithm library. */
typedef struct {
    uint32_t byte_size;
    uint32_t platform_type;
    uint32_t device[6];
    uint32_t accunit_select;
    uint32_t arm_enable;
    uint32_t unit5_enable;
    uint32_t vgs_enable;
    uint32_t unused0;
    uint32_t ive_enable;
    uint32_t unit22_enable;
    uint32_t tail[13];
} zvivs_platform_config_t;

typedef struct {
    const zvivs_platform_config_t* platform_config;
    const char* handle_name;
    void* mem_handle;
    uint32_t run_stat;
    uint32_t time_avgnum;
    uint32_t reserved[8];
} ZVIVS_ALG_Utils_CreatePrm;

int ZVIVS_ALG_Utils_Create(ZVIVS_ALG_UTILS_HANDLE* handle, const ZVIVS_ALG_Utils_CreatePrm* param);
int ZVIVS_ALG_Utils_Destroy(ZVIVS_ALG_UTILS_HANDLE handle);

/* Morphology. */
typedef struct zvivs_alg_utils_dilate_erode_param_tag {
    const uint8_t* kernel_mask;
    int32_t kernel_x;
    int32_t kernel_y;
    int32_t point_x;
    int32_t point_y;
    int32_t binary_value;
    int32_t reserved[5];
} zvivs_alg_utils_dilate_erode_param_tag;

int ZVIVS_ALG_Utils_Dilate(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                           zvop_matrix_t* dst, const zvivs_alg_utils_dilate_erode_param_tag* ctrl);
int ZVIVS_ALG_Utils_Erode(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                          zvop_matrix_t* dst, const zvivs_alg_utils_dilate_erode_param_tag* ctrl);

/* Element-wise arithmetic. */
#define ZVIVS_ALG_UTILS_ARITHMETIC_MODE_MULTIPLY 4
#define ZVIVS_ALG_UTILS_ARITHMETIC_MODE_DIVIDE 5
#define ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITAND 6
#define ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITOR 7
#define ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITXOR 8
#define ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITNOT 9
#define ZVIVS_ALG_UTILS_ARITHMETIC_MODE_NUMBER 12

typedef struct zvivs_alg_utils_arithmetic_param_tag {
    uint32_t mode;
    float alpha;
    float beta;
    uint32_t reserved[9];
} zvivs_alg_utils_arithmetic_param_tag;

int ZVIVS_ALG_Utils_Arithmetic(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src1,
                               zvop_matrix_t* src2, uint32_t num, zvop_matrix_t* dst,
                               const zvivs_alg_utils_arithmetic_param_tag* ctrl);

/* Records whose fields belong to the kernels; the operator framework passes them through. */
typedef struct zvivs_alg_utils_thresh_param_tag zvivs_alg_utils_thresh_param_tag;
typedef struct zvivs_alg_utils_ccl2_param_tag zvivs_alg_utils_ccl2_param_tag;
typedef struct zvivs_alg_utils_linear_mapping_param_tag zvivs_alg_utils_linear_mapping_param_tag;
typedef struct zvivs_alg_utils_matrix_multiply_param_tag zvivs_alg_utils_matrix_multiply_param_tag;
typedef struct zvivs_alg_utils_yolopost_config_tag zvivs_alg_utils_yolopost_config_tag;
typedef struct zvivs_alg_utils_roialign_param_tag zvivs_alg_utils_roialign_param_tag;
typedef struct zvivs_alg_utils_reduce_param_tag zvivs_alg_utils_reduce_param_tag;
typedef struct zvivs_alg_utils_plate_gray_edge_param_tag zvivs_alg_utils_plate_gray_edge_param_tag;
typedef struct zvivs_alg_utils_find_contours_param_tag zvivs_alg_utils_find_contours_param_tag;
typedef struct zvivs_alg_utils_find_contours_result_tag zvivs_alg_utils_find_contours_result_tag;
typedef struct zvivs_alg_utils_gmm2_ive_param_tag zvivs_alg_utils_gmm2_ive_param_tag;

int ZVIVS_ALG_Utils_WeightedSum(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t src_num,
                                zvop_matrix_t dst, const float* weights, const uint32_t* ctrl);
int ZVIVS_ALG_Utils_Thresh(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                           zvop_matrix_t* dst, const zvivs_alg_utils_thresh_param_tag* ctrl);
int ZVIVS_ALG_Utils_CCL2(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                         zvop_matrix_t* labels, zvop_buffer_t* stats,
                         const zvivs_alg_utils_ccl2_param_tag* ctrl);
int ZVIVS_ALG_Utils_LinearMapping(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                                  zvop_matrix_t* mask, uint32_t mask_num, zvop_matrix_t* dst,
                                  const zvivs_alg_utils_linear_mapping_param_tag* ctrl);
int ZVIVS_ALG_Utils_FindContours(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t src,
                                 zvop_buffer_t buf,
                                 const zvivs_alg_utils_find_contours_param_tag* param,
                                 zvivs_alg_utils_find_contours_result_tag* result);
int ZVIVS_ALG_Utils_PlateGrayEdge(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t src,
                                  zvop_matrix_t dst,
                                  const zvivs_alg_utils_plate_gray_edge_param_tag* ctrl);
int ZVIVS_ALG_Utils_GMM2_IVE(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src,
                             zvop_matrix_t* factor, uint32_t num, zvop_matrix_t* fg,
                             zvop_matrix_t* bg, zvop_matrix_t* match_model,
                             zvop_buffer_t* model_info,
                             const zvivs_alg_utils_gmm2_ive_param_tag* ctrl);

/* Threshold record of ZVIVS_ALG_Utils_Thresh (48 bytes). */
#define ZVIVS_ALG_UTILS_THRESH_MODE_BINARY 0u
#define ZVIVS_ALG_UTILS_THRESH_MODE_ORI_MID_ORI 7u
struct zvivs_alg_utils_thresh_param_tag {
    uint32_t mode;
    float thresh_high;
    float thresh_low;
    float min_val;
    float mid_val;
    float max_val;
    uint32_t words[6];
};

/* Region proposals: anchors made once, proposals decoded per call by the units. */
typedef struct {
    int32_t ratio_size;
    int32_t scale_size;
    const float* ratio;
    const float* scale;
    int32_t feat_stride;
    int32_t base_size;
    int32_t min_size;
    int32_t pre_nms_topn;
    int32_t post_nms_topn;
    float nms_thresh;
    uint32_t only_positive;
    int32_t bottom_item_w;
    int32_t bottom_item_h;
} ZVIVS_ALG_Proposal_Param;

typedef void* ZVIVS_ALG_PROPOSAL_HANDLE;

int ZVIVS_ALG_Proposal_Create(ZVIVS_ALG_UTILS_HANDLE handle,
                              ZVIVS_ALG_PROPOSAL_HANDLE* proposal_handle,
                              const ZVIVS_ALG_Proposal_Param* proposal_param);
int ZVIVS_ALG_Proposal_Process(ZVIVS_ALG_UTILS_HANDLE handle,
                               ZVIVS_ALG_PROPOSAL_HANDLE proposal_handle,
                               zvop_matrix_t bottom_score, zvop_matrix_t bottom_anchor,
                               zvop_matrix_t bottom_im_info, zvop_matrix_t top_roi, void* aux);
int ZVIVS_ALG_Proposal_Destroy(ZVIVS_ALG_PROPOSAL_HANDLE proposal_handle);
int ZVIVS_ALG_Proposal_GetMemSize(ZVIVS_ALG_PROPOSAL_HANDLE proposal_handle);

/* Affine warp. */
#define ZVIVS_ALG_UTILS_WARP_INTER_MASK 0x7u
#define ZVIVS_ALG_UTILS_INTERP_MODE_BILINEAR 0u
#define ZVIVS_ALG_UTILS_WARP_INVERSE_MAP 0x10u
#define ZVIVS_ALG_UTILS_WARP_3ROW_MATRIX 0x20u
#define ZVIVS_ALG_UTILS_BORDER_CONSTANT 0u
#define ZVIVS_ALG_UTILS_BORDER_REPLICATE 1u

typedef struct zvivs_alg_utils_warp_param_tag {
    uint32_t flags;
    uint32_t borderType;
    uint32_t border[8];
    uint32_t reserved[6];
} zvivs_alg_utils_warp_param_tag;

int ZVIVS_ALG_Utils_WarpAffine(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                               zvop_matrix_t* M, zvop_matrix_t* dst,
                               const zvivs_alg_utils_warp_param_tag* ctrl);

/* Bilinear resize and copy of images. */
int ZVIVS_ALG_Utils_BilinearResize(ZVIVS_ALG_UTILS_HANDLE handle, zvop_image_t* src, uint32_t num,
                                   zvop_image_t* dst, uint32_t src_roi, uint32_t dst_roi);
int ZVIVS_ALG_Utils_ImageCopy(ZVIVS_ALG_UTILS_HANDLE handle, zvop_image_t* src, uint32_t num,
                              zvop_image_t* dst);

/* Gradient magnitude and angle. */
typedef struct zvivs_alg_utils_mag_and_ang_param_tag {
    uint32_t mag_thresh;
    uint32_t ksize;
    uint32_t mag_calc_flag;
    uint32_t ang_calc_flag;
} zvivs_alg_utils_mag_and_ang_param_tag;

int ZVIVS_ALG_Utils_MagAndAng(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                              zvop_matrix_t* mag, zvop_matrix_t* ang,
                              const zvivs_alg_utils_mag_and_ang_param_tag* ctrl);

/* Tensor operators. */
int ZVIVS_ALG_Utils_MatrixMultiply(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* matA,
                                   uint32_t numA, zvop_matrix_t* matB, uint32_t numB,
                                   zvop_matrix_t* matC,
                                   const zvivs_alg_utils_matrix_multiply_param_tag* ctrl);
int ZVIVS_ALG_Utils_TopN_process(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* in_data,
                                 uint32_t in_num, uint32_t split_num, const uint32_t* split_array,
                                 const uint32_t* top_number, const float* aux,
                                 zvop_matrix_t result_mat);
int ZVIVS_ALG_Utils_TopN_result(zvop_matrix_t result_mat, int32_t batch_index, int32_t split_index,
                                int32_t* topNumber, const float** topValues,
                                const int32_t** topIndex);
int ZVIVS_ALG_Utils_Approximate_SoftMax(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src,
                                        uint32_t num, zvop_matrix_t* dst, int32_t axis,
                                        int32_t mode);
int ZVIVS_ALG_Utils_RoiAlign(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, zvop_matrix_t dst,
                             const zvivs_alg_utils_roialign_param_tag* roi_align_param);
int ZVIVS_ALG_Utils_TransPose(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                              zvop_matrix_t* dst, const uint32_t* axis);
int ZVIVS_ALG_Utils_Reduce(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* ssrc, uint32_t num,
                           zvop_matrix_t* dst, const zvivs_alg_utils_reduce_param_tag* ctrl);
int ZVIVS_ALG_Utils_VL_Fusion_Head(ZVIVS_ALG_UTILS_HANDLE handle, const void* config,
                                   zvop_matrix_t* dot_product_logits, void* aux1,
                                   zvop_matrix_t* box_regression, void* aux2, zvop_matrix_t* anchor,
                                   uint32_t layer_num, zvop_matrix_t result);
int ZVIVS_ALG_Utils_Detr(ZVIVS_ALG_UTILS_HANDLE handle, const void* config, zvop_matrix_t cls,
                         zvop_matrix_t box, zvop_matrix_t cls_score, zvop_matrix_t result);

/* CNN input preparation. */
#define CNN_PREPROCESS_DEST_DEFAULT 0u
#define CNN_PREPROCESS_DEST_FLOAT32 1u
#define CNN_PREPROCESS_DEST_INT8 2u
#define CNN_PREPROCESS_DEST_Q12 3u
#define CNN_PREPROCESS_DEST_FLOAT16 4u
#define CNN_PREPROCESS_DEST_FOLLOW 255u

/* csc_param: the picture library's conversion and placement settings. */
typedef struct {
    uint32_t size; /* 128 */
    int32_t mean_mode;
    const float* mean_value;
    int32_t norm_mode;
    void* reserved_ptr;
    int32_t reserved_int;
    int32_t fixed_scale;
    const zvivs_csc_param_t* csc_param;
    const float* norm_value;
    uint32_t dest_data_type;
    uint32_t reserved[17];
} CNNPreProcessParam;

typedef struct zvivs_alg_utils_cnnpre_param_tag {
    uint32_t dst_cs;
    uint32_t disable_roi;
    uint32_t pad_cs_type;
    uint32_t dst_rect_flag;
    uint32_t dst_fill_flag;
    uint32_t dst_matrix_num;
    uint32_t reserved[10];
} zvivs_alg_utils_cnnpre_param_tag;

int ZVIVS_ALG_Utils_CnnPreProcess(ZVIVS_ALG_UTILS_HANDLE handle, zvop_image_t* src_image,
                                  const ZVOP_Rect_t* rect, uint32_t src_num, void* dst,
                                  const CNNPreProcessParam* param,
                                  zvivs_alg_utils_cnnpre_param_tag* ctrl);

/* YOLO output decoding into result rows (76 bytes, 92 for the polygon variant, plus the user data).
 */
int ZVIVS_ALG_Utils_YoloPostProcess(ZVIVS_ALG_UTILS_HANDLE handle,
                                    const zvivs_alg_utils_yolopost_config_tag* config,
                                    zvop_matrix_t* layer_data, const void* const* layer_bias,
                                    uint32_t layer_num, const void* numboxes_t,
                                    zvop_matrix_t result);

/* Element-type conversion and CRC-32. */
int ZVIVS_ALG_Utils_DataTypeConvert(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                                    zvop_matrix_t* dst);
int ZVIVS_ALG_Utils_CRC32_u64(ZVIVS_ALG_UTILS_HANDLE handle, const uint8_t* buf, uint64_t len,
                              uint32_t* crc);
int ZVIVS_ALG_Utils_CRC32(ZVIVS_ALG_UTILS_HANDLE handle, const uint8_t* buf, uint32_t len,
                          uint32_t* crc);

#ifdef __cplusplus
}
#endif

#endif
