// YOLO post-processing of the portable unit: the parameter record and result rows that cross the
// operator interface, the decoding of the anchor-based, anchor-free, V10 and pico families with
// their non-maximum suppression, and the rotated-box and polygon overlaps the suppression uses.
#ifndef KV_PLUGIN_IMGPROC_YOLO_POST_PROC_C_H
#define KV_PLUGIN_IMGPROC_YOLO_POST_PROC_C_H

#include <cstddef>
#include <cstdint>

#include "plugins/common/data/zvivs_alg_utils.h"

class AlgUtilsACCUnit;

// Families (proc_type).
#define ZVIVS_ALG_UTILS_YOLOPOST_YoloV2 2
#define ZVIVS_ALG_UTILS_YOLOPOST_YoloV3 3
#define ZVIVS_ALG_UTILS_YOLOPOST_YoloV2_Gaussian 4
#define ZVIVS_ALG_UTILS_YOLOPOST_YoloV3_Gaussian 5
#define ZVIVS_ALG_UTILS_YOLOPOST_YoloV4 6
#define ZVIVS_ALG_UTILS_YOLOPOST_YoloV5 7
#define ZVIVS_ALG_UTILS_YOLOPOST_YoloV5_Rot180 8
#define ZVIVS_ALG_UTILS_YOLOPOST_Yolo_Poly 9
#define ZVIVS_ALG_UTILS_YOLOPOST_YoloV7 10
#define ZVIVS_ALG_UTILS_YOLOPOST_YoloX 11
#define ZVIVS_ALG_UTILS_YOLOPOST_YoloV8 12
#define ZVIVS_ALG_UTILS_YOLOPOST_YoloV10 13
#define ZVIVS_ALG_UTILS_YOLOPOST_YoloV3_Softmax 14
#define ZVIVS_ALG_UTILS_YOLOPOST_YoloV8_OBB 15
#define ZVIVS_ALG_UTILS_YOLOPOST_YoloV26 16

#define ZVIVS_ALG_UTILS_YOLOPOST_ACT_LOGISTIC 0
#define ZVIVS_ALG_UTILS_YOLOPOST_ACT_SMOOTH_LOGISTIC 1

#define MAX_YOLO_LAYER_NUM 10

// Under input_protocol 2, thresh, nms_class and every layer_bias entry are matrix handles.
struct zvivs_alg_utils_yolopost_config_tag {
    uint32_t proc_type;
    uint32_t activate_type;
    uint32_t multi_objects;
    int32_t coords;
    int32_t classes;
    float nms_all;
    const float* nms_class;
    const float* thresh;
    int32_t orig_width;
    int32_t orig_height;
    int32_t net_width;
    int32_t net_height;
    int32_t maxObjectNum;
    int32_t batch_group_size;
    int32_t batch_current;
    int32_t batch_start;
    int32_t correct_align_size;
    int32_t user_data_chn_num;
    int32_t fixed_scale;
    uint32_t input_protocol;  // 0 general layers, 1 pico, 2 general with matrix parameters
    int32_t active_class_num;
    uint32_t opt_mode;  // 0 common, 1 grid-indexed with neighbourhood suppression
    uint32_t reserved[3];
};

static_assert(offsetof(zvivs_alg_utils_yolopost_config_tag, nms_class) == 24, "config layout");
static_assert(offsetof(zvivs_alg_utils_yolopost_config_tag, orig_width) == 40, "config layout");
static_assert(offsetof(zvivs_alg_utils_yolopost_config_tag, input_protocol) == 84, "config layout");
static_assert(sizeof(zvivs_alg_utils_yolopost_config_tag) == 112, "config layout");

typedef struct {
    float x, y, w, h;  // centre and size, normalised to the source region
    float score;
    int32_t cls;
    int32_t batch;
    int32_t layer;
    int32_t cell;
    int32_t anchor;
    float angle;
    int32_t user_data_offset;
    int32_t reserved[7];
} zvivs_alg_utils_yolopost_result_t;

typedef struct {
    float coords[8];  // four corners in the network's channel order
    float score;
    int32_t cls;
    int32_t batch;
    int32_t layer;
    int32_t cell;
    int32_t anchor;
    int32_t user_data_offset;
    int32_t reserved[8];
} zvivs_alg_utils_yolopost_poly_result_t;

static_assert(sizeof(zvivs_alg_utils_yolopost_result_t) == 76, "result row");
static_assert(sizeof(zvivs_alg_utils_yolopost_poly_result_t) == 92, "polygon result row");

// The portable body of ZVIVS_ALG_Utils_YoloPostProcess, after the operator's checks: 0 or -1.
int YoloPostProcess(AlgUtilsACCUnit* unit, const zvivs_alg_utils_yolopost_config_tag* config,
                    zvop_matrix_t* layer_data, const void* const* layer_bias, uint32_t layer_num,
                    const void* numboxes, zvop_matrix_t result);

// ---- Overlaps of rotated rectangles (centre x, centre y, width, height, angle in whole degrees
// 0..179) and of convex polygons of up to four corners.
void rotated_rect_extents(const float rect[5], float out[4]);
float rotated_rect_overlap(const float a[5], const float b[5]);
float polygon_overlap(const float* a, const float* b, int na, int nb, float unused0, float unused1);
float polygon_area_cw(const float* pts, int n);
// Stores a copy of point 0 at position n; the array needs room for it.
float polygon_signed_area(float* pts, int n);
// Keeps the part of the polygon left of the directed line p -> q; `work` holds 2 * (count + 1)
// points.
void polygon_clip_halfplane(float* poly, int* count, float* work, const float p[2],
                            const float q[2]);

#endif
