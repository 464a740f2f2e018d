// Reader of the detector's raw output layers: the settings of the frame's layers, single anchors of
// single cells decoded into boxes of the source picture, and the two result containers (the
// results of one cell or a neighbourhood, and search candidates grouped by search rectangle).
#ifndef KV_IVS_MOTION_SRC_OD_MOV_FEATURE_UTILS_H
#define KV_IVS_MOTION_SRC_OD_MOV_FEATURE_UTILS_H

#include <cstdint>

#include "plugins/common/zoo/zvivs_od_feature.h"
#include "plugins/ivs/motion/src/od_mov_utils.h"

namespace kvmotion {

constexpr int kFeatureMaxLayers = 10;
constexpr int kFeatureMaxClasses = 30;
constexpr int kFeatureMaxAnchors = 8;

struct search_obj_info {
    int32_t reserved0;
    od_rect_t box;
    float obj_conf;
    float cls_conf;
    int32_t class_id;
    float cx, cy, w, h;
    uint8_t zero[120];
    int32_t reserved1;
    int32_t layerId;
    int32_t cellId;
    int32_t anchorId;
    float score;
    int32_t bold_type;
    int32_t sub_type;
    int32_t detmode;
    float words[7]; /* the callers' own per-candidate values */
};
static_assert(sizeof(search_obj_info) == 220, "search object record is 220 bytes");

struct feature_layer_params {
    int32_t layer_num;
    int32_t layer_index;
    uint8_t is_use_letterbox;
    uint8_t is_nhwc;
    uint8_t is_change_act;
    uint8_t valid; /* every check of the layer passed: its anchors can be decoded */
    int32_t width_stride;
    int32_t anchor_offset;
    int32_t bold_type[kFeatureMaxClasses];
    int32_t sub_type[kFeatureMaxClasses];
    int32_t cell_num;
    int32_t class_num;
    int32_t src_width;
    int32_t src_height;
    od_region_t region;
    int32_t width;
    int32_t height;
};
static_assert(sizeof(feature_layer_params) == 296, "layer settings are 296 bytes");

struct feature_utils_handle {
    int32_t layer_num;
    int32_t net_width;
    int32_t net_height;
    int32_t src_width;
    int32_t src_height;
    int32_t reserved;
    const zvivs_od_feature_t* p_feature[kFeatureMaxLayers];
    feature_layer_params feature_inner_control_params[kFeatureMaxLayers];
};
static_assert(sizeof(feature_utils_handle) == 3064, "reader handle is 3064 bytes");

struct feature_cell_result_handle {
    int32_t capacity;
    int32_t count;
    search_obj_info* records;
};

struct feature_search_result_handle {
    int32_t max_support_md_num;
    int32_t now_queue_num;
    od_rect_t* p_queue_rect;
    od_rect_t* p_queue_correct_rect;
    int32_t max_search_rect_num;
    int32_t result_num;
    search_obj_info* records;
    search_obj_node_t* nodes;
    search_obj_queue_t* p_queue;
};
static_assert(sizeof(feature_search_result_handle) <= 64, "search handle head fits 64 bytes");

int feature_utils_get_feature_info(feature_utils_handle* h, const zvivs_od_feature_t* pfeature,
                                   int32_t det_layer_num, int32_t src_width, int32_t src_height);
int feature_utils_modify_od_result_cellid(const feature_utils_handle* h, search_obj_info* obj);
int feature_utils_get_result_by_single_layer_single_cell(const feature_utils_handle* h,
                                                         int32_t layer_index, int32_t cell_x,
                                                         int32_t cell_y,
                                                         feature_cell_result_handle* cells);
int feature_utils_get_result_by_multi_layer_multi_rects(const feature_utils_handle* h,
                                                        int32_t rect_num, const od_rect_t* rects,
                                                        int32_t first_layer, int32_t end_layer,
                                                        feature_search_result_handle* search,
                                                        float min_thresh, float max_thresh);
int feature_utils_get_result_by_cell_id(const zvivs_od_feature_t* layer, int32_t cell_index,
                                        int32_t anchor_index, int32_t layer_index,
                                        search_obj_info* obj, const feature_layer_params* params);
int feature_utils_print_feature_info(const feature_utils_handle* h);

int64_t feature_utils_calc_memsize_search_result_handle(int32_t max_support_md_num,
                                                        int32_t max_search_rect_num);
int feature_utils_create_search_result_handle(feature_search_result_handle** slot, uint8_t** cursor,
                                              int32_t max_support_md_num,
                                              int32_t max_search_rect_num);
int feature_utils_destory_search_result_handle(feature_search_result_handle* h);
int64_t feature_utils_calc_memsize_cell_result_handle(int32_t one_cell_max_search_rect_num,
                                                      int32_t neighborhood_num);
int feature_utils_create_cell_result_handle(feature_cell_result_handle** slot, uint8_t** cursor,
                                            int32_t one_cell_max_search_rect_num,
                                            int32_t neighborhood_num);
int feature_utils_destory_cell_result_handle(feature_cell_result_handle* h);

// Boxes decoded in network terms turned into boxes normalised to a W x H picture.
int correct_rects_utils(search_obj_info* recs, int32_t n, int32_t W, int32_t H, int32_t net_width,
                        int32_t net_height, int32_t letterbox, int32_t mode);

}  // namespace kvmotion

#endif
