/* Operator framework of the plug-ins: the operator handle made from the platform configuration
 * record, and the public operator functions. Every function checks its arguments first (-2 and one
 * Error line naming the failed condition), then runs the operator on the handle's accelerator
 * units. */
#ifndef KV_PLUGIN_DATA_ZVIVS_ALG_UTILS_H
#define KV_PLUGIN_DATA_ZVIVS_ALG_UTILS_H

#include <stdint.h>

#include "plugins/common/data/zvop_types.h"
#include "plugins/common/soc/zv_ive_gmm2.h"
#include "shared/vds/zvivs_pic.h"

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
/* templates: kernel_y x kernel_x membership bytes (1 or 255 is a member), or null for a full
 * rectangle; a negative anchor is the centre. */
typedef struct zvivs_alg_utils_dilate_erode_param_tag {
    const uint8_t* templates;
    int32_t kernel_x;
    int32_t kernel_y;
    int32_t point_x;
    int32_t point_y;
    uint32_t binary_value;
    int32_t reserved[5];
} zvivs_alg_utils_dilate_erode_param_tag;

int ZVIVS_ALG_Utils_Dilate(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                           zvop_matrix_t* dst, const zvivs_alg_utils_dilate_erode_param_tag* ctrl);
int ZVIVS_ALG_Utils_Erode(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                          zvop_matrix_t* dst, const zvivs_alg_utils_dilate_erode_param_tag* ctrl);

/* Element-wise arithmetic. */
#define ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ADD 0
#define ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ADD_WEIGHTED 1
#define ZVIVS_ALG_UTILS_ARITHMETIC_MODE_SUBTRACT 2
#define ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ABS_DIFF 3
#define ZVIVS_ALG_UTILS_ARITHMETIC_MODE_MULTIPLY 4
#define ZVIVS_ALG_UTILS_ARITHMETIC_MODE_DIVIDE 5
#define ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITAND 6
#define ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITOR 7
#define ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITXOR 8
#define ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITNOT 9
#define ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ABS 10
#define ZVIVS_ALG_UTILS_ARITHMETIC_MODE_MULTIPLY_ACCUMULATE 11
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

/* Records of the operators whose kernels own their fields; the operator framework checks the
 * fields its entries test and passes the records through. */
typedef struct zvivs_alg_utils_thresh_param_tag zvivs_alg_utils_thresh_param_tag;
typedef struct zvivs_alg_utils_yolopost_config_tag zvivs_alg_utils_yolopost_config_tag;
typedef struct zvivs_alg_utils_gmm2_ive_param_tag zvivs_alg_utils_gmm2_ive_param_tag;

/* Connected components: one 32-byte statistics record per labelled component, in label order;
 * right and bottom are one past the last column and row. */
typedef struct zvivs_alg_utils_ccl2_param_tag {
    int32_t connectivity; /* 4 or 8 */
    uint16_t ccl_step;
    uint16_t init_area;
    int32_t min_area; /* smallest area that receives a label */
    int32_t max_area;
} zvivs_alg_utils_ccl2_param_tag;

typedef struct zvivs_alg_utils_CCL_output_label_info_t {
    int32_t label;
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
    int32_t area;
    uint8_t reserved[16];
} zvivs_alg_utils_CCL_output_label_info_t;

/* Linear mapping dst = scale * src + bias, brought back into the element range by the wrap mode;
 * a non-zero bit16_to_bit8_mode makes the call a 16-to-8-bit conversion with that source range. */
#define ZVIVS_ALG_UTILS_DATA_WRAP_MODE_SATURATE 0
#define ZVIVS_ALG_UTILS_DATA_WRAP_MODE_TRUNCATE 1
#define ZVIVS_ALG_UTILS_DATA_WRAP_MODE_ZIGZAG 2
#define ZVIVS_ALG_UTILS_DATA_WRAP_MODE_NUMBER 3

typedef struct zvivs_alg_utils_linear_mapping_param_tag {
    float scale;
    float bias;
    uint32_t bit16_to_bit8_mode;
    uint32_t wrap_mode;
    uint32_t reserved[4];
} zvivs_alg_utils_linear_mapping_param_tag;

/* C = alpha * op(A) * op(B) + beta * C. */
typedef struct zvivs_alg_utils_matrix_multiply_param_tag {
    uint32_t transA;
    uint32_t transB;
    float alpha;
    float beta;
    uint32_t reserved[4];
} zvivs_alg_utils_matrix_multiply_param_tag;

typedef struct zvivs_alg_utils_roialign_param_tag {
    int32_t pooled_h;
    int32_t pooled_w;
    float spatial_scale;
    int32_t sampling_ratio; /* 0: adaptive */
} zvivs_alg_utils_roialign_param_tag;

#define ZVIVS_ALG_UTILS_REDUCE_ARG_MAX 0
#define ZVIVS_ALG_UTILS_REDUCE_ARG_MIN 1
#define ZVIVS_ALG_UTILS_REDUCE_MAX 2
#define ZVIVS_ALG_UTILS_REDUCE_MIN 3

typedef struct zvivs_alg_utils_reduce_param_tag {
    uint32_t mode;
    int32_t axis;
    uint32_t use_multi_axis;    /* 1: the axis and every later one as one line */
    uint32_t select_last_index; /* 1: the last of equal extremes */
} zvivs_alg_utils_reduce_param_tag;

/* normalize_range 0: float edges in [-1, 1]; 1: in [0, 1]. */
typedef struct zvivs_alg_utils_plate_gray_edge_param_tag {
    uint32_t src_cs;
    uint32_t normalize_range;
    uint32_t reserved[6];
} zvivs_alg_utils_plate_gray_edge_param_tag;

/* Contours: the records, then their points, in the caller's buffer. */
#define ZVIVS_ALG_UTILS_CONTOUR_RETR_EXTERNAL 0
#define ZVIVS_ALG_UTILS_CONTOUR_RETR_LIST 1
#define ZVIVS_ALG_UTILS_CONTOUR_RETR_CCOMP 2
#define ZVIVS_ALG_UTILS_CONTOUR_RETR_TREE 3
#define ZVIVS_ALG_UTILS_CONTOUR_RETR_FLOODFILL 4
#define ZVIVS_ALG_UTILS_CONTOUR_APPROX_NONE 1
#define ZVIVS_ALG_UTILS_CONTOUR_APPROX_SIMPLE 2
#define ZVIVS_ALG_UTILS_CONTOUR_APPROX_TC89_L1 3
#define ZVIVS_ALG_UTILS_CONTOUR_APPROX_TC89_KCOS 4

typedef struct zvivs_alg_utils_find_contours_param_tag {
    int32_t mode;
    int32_t method;
    int32_t offset_x;
    int32_t offset_y;
    uint32_t reserved[4];
} zvivs_alg_utils_find_contours_param_tag;

typedef struct {
    int32_t x;
    int32_t y;
} zvivs_alg_utils_contour_point_t;

typedef struct zvivs_alg_utils_contour_t {
    zvivs_alg_utils_contour_point_t* points;
    int32_t point_num;
    int32_t next; /* indices of related contours, or -1 */
    int32_t prev;
    int32_t first_child;
    int32_t parent;
} zvivs_alg_utils_contour_t;

typedef struct zvivs_alg_utils_find_contours_result_tag {
    zvivs_alg_utils_contour_t* contours;
    int32_t contour_num;
} zvivs_alg_utils_find_contours_result_tag;

/* DETR decoding: thresholded, letterbox-corrected boxes, at most maxObjectNum per batch group.
 * Result rows: cx, cy, w, h, score (floats), class and batch index (int32). */
typedef struct zvivs_alg_utils_detr_config_t {
    int32_t classes;
    float nms_all;
    zvop_matrix_t nms_class; /* per-class IoU thresholds, or null */
    zvop_matrix_t thresh;    /* per-class score thresholds, one row */
    int32_t orig_width;
    int32_t orig_height;
    int32_t net_width;
    int32_t net_height;
    int32_t maxObjectNum;
    int32_t batch_group_size; /* 0: one group */
    int32_t batch_current;    /* 0: the class matrix's active range */
    int32_t batch_start;
    int32_t correct_align_size; /* 0, 1 or 2 (2 rounds the content size down to even) */
    int32_t scale_mode;         /* 0..3: placement of the letterbox padding */
    int32_t reserved[10];
} zvivs_alg_utils_detr_config_t;

/* Vision-language fusion head: token logits per position become class scores (score_agg), boxes
 * are decoded from anchors and deltas and suppressed. Result rows of 64 bytes: cx, cy, w, h, score,
 * class id, image index, layer index. */
#define ZVIVS_ALG_UTILS_VL_SCORE_AGG_MEAN 1
#define ZVIVS_ALG_UTILS_VL_SCORE_AGG_MAX 2
#define ZVIVS_ALG_UTILS_VL_SCORE_AGG_POWER 3
#define ZVIVS_ALG_UTILS_VL_SCORE_AGG_SUM 4
#define ZVIVS_ALG_UTILS_VL_SCORE_AGG_INDEX_SELECT 5
#define ZVIVS_ALG_UTILS_VL_SCORE_AGG_NONZERO 6
#define ZVIVS_ALG_UTILS_VL_SCORE_AGG_POWER2 7

typedef struct zvivs_alg_utils_vl_fusion_head_config_t {
    int32_t score_agg;
    int32_t classes;
    int32_t candidates_per_layer;
    int32_t zero_based_class_id;
    const zvop_matrix_t* token_map; /* [0] class ids, [1] token lists (-5555 ends a list) */
    int32_t min_box_width;
    int32_t min_box_height;
    float nms_all;
    zvop_matrix_t nms_class;
    zvop_matrix_t thresh; /* 1 or 2 rows of per-class probabilities */
    int32_t orig_width;
    int32_t orig_height;
    int32_t net_width;
    int32_t net_height;
    int32_t maxObjectNum;
    int32_t batch_group_size;
    int32_t batch_current;
    int32_t batch_start;
    int32_t correct_align_size;
    int32_t fix_mode;
    int32_t reserved[10];
} zvivs_alg_utils_vl_fusion_head_config_t;

/* Softmax exponentials. */
typedef enum zvivs_alg_utils_softmax_approximate_mode_tag {
    ZVIVS_ALG_UTILS_SOFTMAX_EXACT_EXPF = 0,
    ZVIVS_ALG_UTILS_SOFTMAX_APPRO_N256 = 1,
    ZVIVS_ALG_UTILS_SOFTMAX_APPRO_POW2 = 2
} zvivs_alg_utils_softmax_approximate_mode_tag;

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

/* Threshold record of ZVIVS_ALG_Utils_Thresh (48 bytes): lower zone v <= thresh_low, middle zone
 * up to thresh_high, upper zone above. */
#define ZVIVS_ALG_UTILS_THRESH_MODE_BINARY 0u
#define ZVIVS_ALG_UTILS_THRESH_MODE_ORI_MAX 1u
#define ZVIVS_ALG_UTILS_THRESH_MODE_MIN_ORI 2u
#define ZVIVS_ALG_UTILS_THRESH_MODE_MIN_MID_MAX 3u
#define ZVIVS_ALG_UTILS_THRESH_MODE_ORI_MID_MAX 4u
#define ZVIVS_ALG_UTILS_THRESH_MODE_MIN_MID_ORI 5u
#define ZVIVS_ALG_UTILS_THRESH_MODE_MIN_ORI_MAX 6u
#define ZVIVS_ALG_UTILS_THRESH_MODE_ORI_MID_ORI 7u
struct zvivs_alg_utils_thresh_param_tag {
    uint32_t mode;
    float thresh_high;
    float thresh_low;
    float min_value;
    float mid_value;
    float max_value;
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
#define ZVIVS_ALG_UTILS_WARP_POINT_PAIRS 0x20u /* M: 3 rows of (src x, src y, dst x, dst y) */
#define ZVIVS_ALG_UTILS_BORDER_CONSTANT 0u
#define ZVIVS_ALG_UTILS_BORDER_REPLICATE 1u
#define ZVIVS_ALG_UTILS_BORDER_REFLECT 2u

typedef struct zvivs_alg_utils_warp_param_tag {
    uint32_t flags;
    uint32_t borderType;
    double borderValue[4]; /* per channel, constant border */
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

/* The conversion and placement settings `csc_param` points to: the picture library's 128-byte
 * parameter record, handed whole to the conversion and resize routines. */
typedef zvivs_csc_param_t CNNPreProcessCscParam;

typedef struct {
    uint32_t size; /* 128 */
    int32_t mean_mode;
    const float* mean_value;
    int32_t norm_mode;
    void* reserved_ptr;
    int32_t reserved_int;
    int32_t fixed_scale;
    const CNNPreProcessCscParam* csc_param;
    const float* norm_value;
    uint32_t dest_data_type;
    uint32_t reserved[17];
} CNNPreProcessParam;

typedef struct zvivs_alg_utils_cnnpre_param_tag {
    uint32_t dst_cs;
    uint32_t disable_roi;
    uint32_t fixed_scale_status;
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

#include <cstddef>

// Every library reads the platform record at these offsets.
static_assert(sizeof(zvivs_platform_config_t) == 112, "platform record");
static_assert(offsetof(zvivs_platform_config_t, accunit_select) == 32, "platform record");
static_assert(offsetof(zvivs_platform_config_t, vgs_enable) == 44, "platform record");
static_assert(offsetof(zvivs_platform_config_t, ive_enable) == 52, "platform record");
static_assert(offsetof(zvivs_platform_config_t, unit22_enable) == 56, "platform record");
static_assert(sizeof(zvivs_alg_utils_dilate_erode_param_tag) == 48, "dilate/erode record");
static_assert(sizeof(zvivs_alg_utils_arithmetic_param_tag) == 48, "arithmetic record");
static_assert(sizeof(zvivs_alg_utils_thresh_param_tag) == 48, "threshold record");
static_assert(sizeof(zvivs_alg_utils_ccl2_param_tag) == 16, "CCL2 record");
static_assert(sizeof(zvivs_alg_utils_gmm2_ive_param_tag) == 28, "GMM2 record");
static_assert(offsetof(zvivs_alg_utils_gmm2_ive_param_tag, model_num) == 27, "GMM2 record");
static_assert(offsetof(zvivs_alg_utils_ccl2_param_tag, min_area) == 8, "CCL2 record");
static_assert(sizeof(zvivs_alg_utils_CCL_output_label_info_t) == 32, "CCL statistics record");
static_assert(offsetof(zvivs_alg_utils_CCL_output_label_info_t, area) == 12, "CCL statistics");
static_assert(sizeof(zvivs_alg_utils_linear_mapping_param_tag) == 32, "linear mapping record");
static_assert(sizeof(zvivs_alg_utils_matrix_multiply_param_tag) == 32, "matrix multiply record");
static_assert(sizeof(zvivs_alg_utils_roialign_param_tag) == 16, "ROI align record");
static_assert(sizeof(zvivs_alg_utils_reduce_param_tag) == 16, "reduce record");
static_assert(sizeof(zvivs_alg_utils_plate_gray_edge_param_tag) == 32, "plate gray edge record");
static_assert(sizeof(zvivs_alg_utils_find_contours_param_tag) == 32, "contours record");
static_assert(sizeof(zvivs_alg_utils_contour_t) == 32, "contour record");
static_assert(sizeof(zvivs_alg_utils_contour_point_t) == 8, "contour point");
static_assert(sizeof(zvivs_alg_utils_find_contours_result_tag) == 16, "contours result");
static_assert(offsetof(zvivs_alg_utils_detr_config_t, thresh) == 16, "DETR record");
static_assert(offsetof(zvivs_alg_utils_detr_config_t, scale_mode) == 60, "DETR record");
static_assert(sizeof(zvivs_alg_utils_detr_config_t) == 104, "DETR record");
static_assert(offsetof(zvivs_alg_utils_vl_fusion_head_config_t, token_map) == 16, "VL record");
static_assert(offsetof(zvivs_alg_utils_vl_fusion_head_config_t, nms_class) == 40, "VL record");
static_assert(offsetof(zvivs_alg_utils_vl_fusion_head_config_t, fix_mode) == 92, "VL record");
static_assert(sizeof(zvivs_alg_utils_vl_fusion_head_config_t) == 136, "VL record");
static_assert(offsetof(zvivs_alg_utils_warp_param_tag, borderValue) == 8, "warp record");
static_assert(sizeof(zvivs_alg_utils_warp_param_tag) == 64, "warp record");
#endif

#endif
