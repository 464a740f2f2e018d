// Identity check: per human merge, the last 31 re-identification features of its body; a merge
// whose newest feature is unlike most of its earlier ones on two checks in a row is deleted.
#pragma once

#include "plugins/ivs/tracker/src/mot_reid.h"
#include "plugins/ivs/tracker/src/mot_types.h"

namespace zvmot {

struct mot_merge_info_t;

// Only the first length floats come from the feature; the rest stay 0. Two entries are scored only
// when their lengths are equal.
struct ids_check_feat_t {
    int32_t size;
    int32_t frame;
    int16_t rect[4];
    int16_t box[4];
    int32_t type, sub_type;
    int32_t length;
    float feature[MOT_OBJ_FEATURE_LENGTH];
};

// feats is filled from 0, oldest first, so the newest entry is feats[count - 1] and count runs
// from 0 to 31.
struct ids_check_obj_t {
    int32_t size;
    int32_t merge_id;
    mot_merge_info_t* merge;
    int32_t count;
    ids_check_feat_t feats[31];
    int32_t deleted;
    // Failed checks in a row; a check that passes sets it back to 0.
    int32_t switch_run;
    // 1 when chosen for a feature in this frame, 2 when not.
    int32_t kf_state;
    mot_dlist_node_t* node;
};

// A node is either in the used list, linked both ways, or in the free list with merge_id -1 and
// linked through next.
struct ids_check_kf_node_t {
    ids_check_kf_node_t* prev;
    ids_check_kf_node_t* next;
    int32_t merge_id;
    int32_t index;
    int32_t state, type, sub_type;
    ids_check_obj_t* record;
    int32_t detected;
    int32_t seen;
    int32_t failed_skip_frm;
    // Grows while a candidate is passed over and returns to 0 when it is chosen; larger values are
    // served first.
    int32_t skip;
    int32_t sel_state;
    int32_t selections;
};

struct ids_check_kf_t {
    int32_t max_trk_obj_num;
    ids_check_kf_node_t* nodes;
    ids_check_kf_node_t* free_head;
    ids_check_kf_node_t* used_head;
    ids_check_kf_node_t* used_tail;
    ids_check_kf_node_t** sort;
    int32_t max_kf_num;
};

struct mot_ids_check_t {
    mot_enviro_t* env;
    ids_check_kf_t* p_kf_info;
    ids_check_obj_t* records;
    mot_dlist_t* list;
    int32_t used;
};

uint32_t Model_IDsCheckCalcMem(const mot_enviro_t* env);
mot_ids_check_t* Model_IDsCheckCreate(mot_enviro_t* env);
int32_t Model_IDsCheckRelease(mot_ids_check_t** h);
mot_merge_info_t* IDsCheck_Find(mot_ids_check_t* h, mot_merge_info_t* m);
int32_t IDsCheck_Add(mot_ids_check_t* h, mot_merge_info_t* m);
mot_merge_info_t* IDsCheck_Remove(mot_ids_check_t* h, mot_merge_info_t* m);
int32_t IDsCheck_KeyFrameSelect(mot_ids_check_t* h, const void* frame);
int32_t IDsCheck_GatherReID(mot_ids_check_t* h, dec_reid_t* reid, const void* frame,
                            reid_request_list_t* req, reid_feature_list_t* out);
int32_t IDsCheck_AddFeatures(mot_ids_check_t* h, const reid_feature_list_t* feats,
                             const void* frame);
float IDsCheck_FeatureSimilarity(const ids_check_feat_t* a, const ids_check_feat_t* b);
int32_t MOT_IDsCheckMergeProcess(mot_handle_t* h);

}  // namespace zvmot
