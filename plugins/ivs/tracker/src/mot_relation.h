// Target relations: merge records that keep a major track (body, vehicle, non-motor vehicle) and
// its minor track (face, plate) together with up to five parts, and the relation output.
#pragma once

#include "plugins/ivs/tracker/src/mot_types.h"

namespace zvmot {

constexpr int MOT_REL_HISTORY = 100;

struct mot_part_info_t {
    int32_t type, sub_type;
    int16_t box[4];
    int16_t rect[4];
    int32_t state;
    void* userdata;
    int16_t hit_run, miss_run, miss_total, hit_total, state_frames;
    uint8_t invalid, confirmed, cells_ready;
    float confidence;
    int32_t cell_cnt[3];  // inner, ring, outside
    int16_t inner_cell[4], outer_cell[4];
    uint8_t moving, has_moved;
    int16_t history_len;
    int16_t reid_motion_flag;
    int32_t hist_pred[MOT_REL_HISTORY];
    int32_t hist_motion[MOT_REL_HISTORY];
    int16_t hist_point[MOT_REL_HISTORY][2];
    int32_t hist_size[MOT_REL_HISTORY][2];
    int16_t first_box[4];
    const mot_plate_info_t* plate_info;
    const mot_det_t* det;  // detection matched this frame
};

struct mot_area_ring_t {
    int32_t count;
    float ratios[5];
    uint32_t stamp;
};

struct mot_merge_info_t {
    uint8_t paired;
    int32_t merge_id;
    uint8_t reset_pending;
    int32_t kind;
    int16_t merged_frames, failed_frames, pair_frames, stable;
    uint8_t emitted;
    int32_t related_vehicle_id;
    uint8_t not_in_vehicle;
    int32_t related_count;
    int32_t related_ids[10];
    mot_tracker_t* major;
    mot_tracker_t* minor;
    uint8_t part_count;
    mot_part_info_t* parts;
    int32_t (*detach)(mot_tracker_t*);
    int16_t h_max, h_min, h_last;
    mot_area_ring_t large, small;
    float last_ratio;
    mot_dlist_node_t* node;
    // Per-frame: the partner records of this frame's detections, for the output.
    int32_t out_index;
};

struct mot_rel_handle_t {
    MOT_MemPool* pool;
    int16_t n;
    uint8_t parts;
    mot_merge_info_t* merges;
    mot_dlist_t* list;
};

struct mot_fused_ped_t;
struct mot_fused_cmv_t;
struct mot_rel_model_t {
    mot_enviro_t* env;
    mot_rel_handle_t* handle;
    int32_t (*Rel_Clear)(mot_rel_handle_t*);
    int32_t (*Rel_Associate)(mot_handle_t*);
    int32_t (*Rel_Process)(mot_handle_t*);
    int32_t (*Rel_VehiclePlateProcess)(mot_handle_t*);
    mot_output_t* (*Rel_MergeOutput)(mot_handle_t*, mot_output_module_t*);
    int32_t (*Rel_RelationOutput)(mot_handle_t*, mot_output_module_t*);
};

uint32_t Rel_CalcMem(const mot_enviro_t* env);
mot_rel_model_t* Model_RelCreate(mot_enviro_t* env, MOT_MemPool* pool);
int32_t Rel_Release(mot_rel_model_t** m);
int32_t Rel_Clear(mot_rel_handle_t* h);
int32_t Rel_Associate(mot_handle_t* h);
int32_t Rel_Process(mot_handle_t* h);
int32_t Rel_VehiclePlateProcess(mot_handle_t* h);
int32_t Rel_DetachTracker(mot_tracker_t* t);
mot_output_t* Rel_MergeOutput(mot_handle_t* h, mot_output_module_t* out);
int32_t Rel_RelationOutput(mot_handle_t* h, mot_output_module_t* out);

}  // namespace zvmot
