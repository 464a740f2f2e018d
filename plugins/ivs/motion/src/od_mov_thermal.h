// The records of the interface fusion (the thermal row of the fusion-function table), which the
// object-merging module carves and fills for the row's process.
#ifndef KV_IVS_MOTION_SRC_OD_MOV_THERMAL_H
#define KV_IVS_MOTION_SRC_OD_MOV_THERMAL_H

#include <cstdint>

#include "plugins/ivs/motion/src/od_mov_fusion.h"

namespace kvmotion {

struct od_mov_interface_fusion_input {
    int32_t max_obj;
    int32_t obj_num;
    zvivs_od_obj_info_v2_t* objs;
    int32_t det_layer_num;
    const zvivs_od_feature_t* pfeature;
    int32_t max_md;
    int32_t md_num;
    od_rect_t* md_rects;
    int32_t md_track_num;
    od_rect_t* md_track_rects;
    int32_t mask_width;
    int32_t mask_height;
    uint8_t* fg;
    uint8_t* bg;
};
static_assert(sizeof(od_mov_interface_fusion_input) == 88, "interface input is 88 bytes");

constexpr int kClassMapEntries = 32;
constexpr int kSecondTableEntries = 30;

struct od_mov_interface_fusion_control_param {
    int32_t src_width;
    int32_t src_height;
    int32_t md_width;
    int32_t md_height;
    int32_t* class_map;    /* 32 entries, right behind the record */
    int32_t* second_table; /* 30 entries behind the class map */
    uint8_t reserved[44];
    float Human_Threshold;
    float type2_conf_thresh;
    float search_obj_conf_thresh;
    float search_fg_thresh;
    float search_high_conf_thresh;
    float max_search_keep_num;
    float track_search_iou_thresh;
    float track_search_conf_thresh;
    float track_search_fg_thresh;
    float od_fg_thresh;
    uint8_t flush_data;
    uint64_t caller_value;
};
static_assert(sizeof(od_mov_interface_fusion_control_param) == 128,
              "interface control is 128 bytes");

int od_mov_thermal_fusion_flush_cache_data(void* handle);

}  // namespace kvmotion

#endif
