// Inner records of the MOT core: the environment every stage reads, the frame's detections, one
// track, and the core handle with its modules. All of them live in the caller's block.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "plugins/ivs/tracker/src/mot_geometry.h"
#include "plugins/ivs/tracker/src/mot_utils.h"
#include "plugins/ivs/tracker/zvivs_alg_mot.h"

namespace zvmot {

// The trajectory buffers in ZV_MOT_TrackerletsCreate are sized in plain bytes for this many
// entries, so a change here also needs new byte counts there and in the memory calculations.
constexpr int MOT_MAX_TRAJ = 100;
// Counted in floats; it fixes the size of the feature array held inside each mot_reid_store_t.
constexpr int MOT_OBJ_FEATURE_LENGTH = 256;
constexpr int MOT_PLATE_HISTORY = 10;
constexpr int MOT_PLATE_TEXT = 20;

// Track states.
enum : uint8_t {
    // The values are single bits, yet a track holds one of them at a time and the slot code
    // compares with ==. A reset slot has state 0, which is none of these.
    MOT_STATE_NEW = 1,
    MOT_STATE_CONFIRMED = 2,
    MOT_STATE_TRACKED = 4,
    MOT_STATE_SOT = 8,
    MOT_STATE_LOST = 16,
    // The slot is freed by the next Trackerlets_ClearMarked, so code that keeps a pointer to such
    // a track must drop it before then.
    MOT_STATE_DELETED = 32,
    // Lives one pass longer than MOT_STATE_DELETED: Trackerlets_ClearMarked first changes it to
    // that state and frees it on the following call.
    MOT_STATE_PREDEL = 64,
};

// ---- environment --------------------------------------------------------------------------------
struct mot_its_cfg_t {
    int32_t word360;
    float x_resize_factor;
    float y_resize_factor;
    int32_t src_width, src_height, src_stride;
    int32_t scaled_width, scaled_height, scaled_stride;
    int32_t is_need_reg, reg_top, reg_bottom, line_stop_y, line_far_y;
    int32_t left_poly_enable, right_poly_enalbe;
    int32_t left_turn_poly_num;
    // Room for 30 points, so left_turn_poly_num must not exceed that; the right-hand polygon below
    // has the same limit.
    mot_point16_t left_turn_poly[30];
    int32_t right_turn_poly_num;
    mot_point16_t right_turn_poly[30];
    int32_t m_restrain, m_parking, headMode, occl_restrain_level;
    int32_t g_left_limit, g_right_limit, g_top_limit, g_bottom_limit;
    mot_line16_t left_turn_line;
    mot_line16_t right_turn_line;
};

struct mot_reg_cfg_t {
    int32_t enable;
    int32_t top;
    int32_t bottom;
};

// Mostly settings, but some members are live state: creation draws on env_pool and
// Trackerlets_NewId moves id_count on. Settings that decide buffer sizes must be final before the
// memory calculation and stay the same through creation.
struct mot_enviro_t {
    int16_t alg_type;
    int32_t alg_sub_type;
    zvivs_alg_scene_info_t scene_info;
    // Source of the slots, their buffers, the list and the filters. The release functions of the
    // slot container and the PTZ record do not hand blocks back to it singly.
    MOT_MemPool env_pool;
    // An untyped copy of the handle that the scan functions cast back to ZVIVS_SDK_Utils_MemHndl.
    // While it is null, Model_PTZTCreateScan returns null and Model_PTZTAllocScan returns an
    // error.
    void* scan_mem;
    // The last plain id tried or given out. It stays inside the configured range even when
    // output_unique_id makes the returned id a larger number.
    int32_t id_count;
    int32_t sensity;
    int8_t image_info_init;
    int32_t alg_fps;
    int16_t image_width, image_height;
    // A plain byte array could start at any address; the alignment is what lets a record with
    // 8-byte members be read from it in place.
    alignas(8) uint8_t image_hdr[128];  // a copy of the picture record, read as one
    uint8_t platform_cfg[112];
    int32_t has_platform;
    // max_trk_obj_num sets the number of slots, and nearly every term of the container's memory
    // figure scales with it.
    int16_t max_det_obj_num, max_trk_obj_num, max_trajectory_num;
    char cfg_path[256];
    char model_path[256];
    uint8_t enable_relation;
    uint32_t enable_fuse;
    uint8_t enable_rel_output;
    uint8_t max_parts_num;
    uint32_t enable_zvop_matrix;
    uint8_t max_bodyparts_filtermode_num;
    int32_t* bodyparts_filtermode;
    uint8_t active_trk_method;
    int16_t max_sot_num, active_sot_cnt, max_sot_frame_num;
    uint8_t system_running_mode;
    uint8_t output_mode;
    uint8_t suppress_static_obj;
    int16_t unnamed80;
    int16_t assocaition_frame_num;
    int16_t assocaition_frame_lost_num;
    int16_t lost_recover_time_num;
    uint8_t enable_pr_reg_match;
    int16_t prRegMatchNumThs;
    // Association thresholds, in their order; assoc_thr[9] is the birth score.
    union {
        // The array and the named members share the same 13 floats, so assoc_thr[4] is reid_thr
        // and assoc_thr[12] is last_thr_hs. Inserting or reordering a name shifts the index of
        // those after it.
        float assoc_thr[13];
        struct {
            float pos_sim_thr, unnamed_thr1, local_thr, global_thr, reid_thr, conf_split_thr,
                det_low_thr, det_high_thr, unnamed_thr8, birth_score_thr, local_thr_hs,
                unnamed_thr11, last_thr_hs;
        };
    };
    // With enable_reid off, no appearance store is allocated and a track's reid pointer stays
    // null, so users of that pointer must test it.
    uint8_t enable_reid, enable_load_det_reid;
    float unnamed_0008;
    int16_t max_reid_num;
    uint8_t enable_sot, enable_md, clear_sotplate_in_lprzone;
    char json_version[4];
    // output_unique_id changes what Trackerlets_NewId returns: the plain counter value, or that
    // value combined with the local month, day, hour and minute.
    uint8_t is_with_umbrella, output_unique_id, high_generation_rate;
    float expand_nonvehicle_scale;
    float proper_candidate_ratio;
    int8_t init_log_level;
    uint32_t use_feature_correspondence;
    uint32_t merged_serial_frame;
    uint32_t merged_failed_frame;
    uint8_t func_pretty_box;
    uint8_t enable_projection;
    uint8_t switch_cyclist_human_func, switch_multi_plates_fused;
    uint8_t switch_abntraj_func;
    uint8_t switch_longterm_static_func;
    uint8_t switch_show_estimated_obj_func;
    mot_region_cfg_t region_cfg;
    mot_line_t* leaving_line_coef;
    uint8_t premit_adjust_root;
    int32_t* det_index;
    mot_parking_store_t parking_rule;
    mot_berth_area_t berth_area;
    mot_its_cfg_t its;
    uint32_t time_switch, input_switch, output_switch;
    uint8_t env_time_switch;
    uint32_t switch_image_resize, switch_sot_prev_img;
    uint32_t sot_max_lost_frame_num;
    uint32_t switch_pr_skip_frame, pr_skip_frame_num;
    uint32_t enable_output_init_obj;
    // Both ends belong to the range. Trackerlets_NewId wraps from the upper to the lower one, and
    // Trackerlets_ClearById rejects an id outside them before it looks at the tracks.
    int32_t mot_init_targets_id, mot_max_targets_id;
    uint32_t enable_gene_overlap_dep;
    uint32_t enable_expand_nmv_rect;
    mot_reg_cfg_t reg_cfg;
    uint8_t enable_ids_check;
    int32_t max_ids_check_num;
    uint8_t enable_nonzero_subcar, enable_leaveline_delete, enable_extend_static_lossframe,
        enable_invert_body_scene;
    uint8_t enable_plateassc_nolimits, disable_overlap_flag, is_Sep_PedNMV;
    uint8_t is_use_od_metadata;
    uint8_t is_prior_plate_withinfos, opt_kalman_time_consum;
    int32_t wayof_bodytrack_subtype;
    int32_t scan_mode;
    // While this is 0, a PTZ mode places each slot's position history in the pool. Any other value
    // leaves it out of both the memory figure and the creation.
    int32_t ptzt_created;
    int16_t wayof_merge_cmvprocess, wayof_match_cmvsectype;
    int16_t wayof_match_cmvsectype2;
    uint8_t is_fiction_carbody;
    int16_t match_threshold_level;
    uint8_t is_filter_unkown_plate;
    // Not part of the settings: the create extension as handed in, for the prints.
    const mot_create_ext_t* create_ext;
    // Process-wide model key of the two networks, copied at creation.
    char model_key[128];
};

// Both numbers must match, because a sub-type on its own is not tied to one algorithm type.
inline bool mot_kind(const mot_enviro_t* e, int a, int s) {
    return e->alg_type == a && e->alg_sub_type == s;
}
// Any one of the three conditions is enough. Sub-type 13 counts whatever the algorithm type is,
// while the scene test needs function 8 and sub-function 20 together.
inline bool mot_ptz_tracking(const mot_enviro_t* e) {
    return (e->scene_info.func == 8 && e->scene_info.sub_func == 20) || e->scan_mode == 1 ||
           e->alg_sub_type == 13;
}
// Unlike the sub-type 13 test above, sub-type 12 counts here only together with algorithm type 6.
inline bool mot_ptz_follow(const mot_enviro_t* e) {
    return e->scene_info.func == 17 || mot_kind(e, 6, 12);
}
inline bool mot_ptz_wanted(const mot_enviro_t* e) {
    return mot_ptz_tracking(e) || mot_ptz_follow(e);
}

// ---- detections ---------------------------------------------------------------------------------
struct mot_tracker_t;

// Tells how the untyped link pointer of a detection is to be read. MOT_LINK_NONE is 0, so a zeroed
// detection has no link.
enum : int32_t { MOT_LINK_NONE = 0, MOT_LINK_PED = 1, MOT_LINK_CMV = 2, MOT_LINK_DET = 3 };

struct mot_det_t {
    int32_t index;
    int32_t det_id;
    int32_t type;
    int32_t sub_type;
    int32_t det_type;
    int16_t rect[4];
    int16_t box[4];
    float conf;
    void* userdata;
    const mot_md_head_t* metadata;
    // May be null; mot_det_has_text tests it before it looks at the text.
    const mot_plate_info_t* plate_info;
    uint8_t valid;
    uint8_t overlap_free;
    uint8_t low_conf_mark;
    uint8_t is_out_region;
    uint8_t has_attr;
    uint8_t has_feature;
    int16_t max_cover_self, max_cover_other, max_iou;
    uint8_t face_attr[12];
    uint8_t body_attr[16];
    uint32_t vehicle_attr;
    int32_t feature_length;
    float* feature;
    float* own_feature;
    // Roadside parking.
    int32_t window_overlap_count, window_strong_count;
    int16_t window_overlaps[5][4];
    int32_t optimum_roof;
    int32_t special_car;
    int32_t window_list[5];
    int32_t roof_count, window_count, car_count;
    int32_t best_cover, best_cover_index;
    int32_t berth_overlap, bottom_overlap;
    int32_t on_nonmotor;
    uint8_t roof_used, roof_adjusted;
    int16_t rect_before_adjust[4];
    uint8_t rsp_overlap_free;
    int16_t upper_window_rect[4], lower_window_rect[4], head_overlap_rect[4], tail_overlap_rect[4];
    int32_t occluder_head, occluder_tail, occluder_body, occluder_window;
    int16_t occ_overlaps[4][3];
    int32_t in_parking_area;
    int32_t occlusion_code;
    // Association and birth.
    uint8_t matched;
    // The opposite direction of matched_src in the track. Slots are reused for other objects, so
    // this pointer must not be followed once the track has been cleared.
    mot_tracker_t* matched_trk;
    uint8_t generated;
    int8_t face_pair_mark;
    uint8_t birth_mark;
    uint8_t double_height;
    uint8_t rider_flag;
    uint8_t rel_used;
    uint8_t taken;
    mot_tracker_t* taken_by;
    int32_t link_kind;
    void* link;
    int16_t plate_edge;
    uint32_t stamp;
    // Detector-side auxiliary fields of fusion (unset: zero, or -1 for the indices).
    int16_t aux_box1[4], aux_box2[4];
    int16_t aux_top, aux_bottom;
    uint8_t aux_bounds_flag;
    int32_t related_idx[2];
    uint8_t aux_mark1, aux_mark2;
    int32_t score_field;
    uint8_t plate_aux_mark;
};

// Sub-types up to 4095 of type 2 are whole cars; from 4096 on they are parts such as head, tail
// and window. A car head of sub-type 4096 therefore fails here but passes MOT_IsVehicleOrNonMotor.
// For type 3 the sub-type plays no part.
inline bool MOT_IsCarBodyOrNonMotor(const mot_det_t* d) {
    return (d->type == 2 && d->sub_type <= 4095) || d->type == 3;
}
inline bool MOT_IsVehicleOrNonMotor(const mot_det_t* d) {
    return d->type == 2 || d->type == 3;
}
inline bool MOT_IsNonMotor(const mot_det_t* d) {
    return d->type == 3;
}
inline bool MOT_IsCarHead(const mot_det_t* d) {
    return d->type == 2 && d->sub_type == 4096;
}
inline bool MOT_IsCarTail(const mot_det_t* d) {
    return d->type == 2 && d->sub_type == 4097;
}
// Two sub-types count as a window, 4098 and 4099, so a test for just one of them would miss the
// other.
inline bool MOT_IsCarWindow(const mot_det_t* d) {
    return d->type == 2 && (d->sub_type == 4098 || d->sub_type == 4099);
}
// Big cars have a type of their own, so MOT_IsVehicleOrNonMotor is false for them and callers that
// want both must ask twice.
inline bool MOT_IsBigCar(const mot_det_t* d) {
    return d->type == 5;
}
inline bool MOT_IsFace(const mot_det_t* d) {
    return d->type == 6;
}
inline bool MOT_IsHead(const mot_det_t* d) {
    return d->type == 1 && d->sub_type == 1;
}
inline bool MOT_IsHeadShoulder(const mot_det_t* d) {
    return d->type == 1 && d->sub_type == 2;
}
inline bool MOT_IsHumanSubType3(const mot_det_t* d) {
    return d->type == 1 && d->sub_type == 3;
}
// Accepts negative sub-types as well as 0 and 5, so a person with sub-type -1 counts as a body.
// The strict form below rejects -1 and takes 0 and 5 alone.
inline bool MOT_IsHumanBody(const mot_det_t* d) {
    return d->type == 1 && (d->sub_type < 1 || d->sub_type == 5);
}
inline bool MOT_IsHumanBodyStrict(const mot_det_t* d) {
    return d->type == 1 && (d->sub_type == 0 || d->sub_type == 5);
}
inline bool MOT_IsPlate(const mot_det_t* d) {
    return d->type == 13;
}
inline bool MOT_IsUmbrella(const mot_det_t* d) {
    return d->type == 7;
}
inline bool MOT_IsPlateSub128(const mot_det_t* d) {
    return d->type == 13 && (d->sub_type == 128 || d->sub_type == 129);
}
inline bool MOT_IsPlateKind19(const mot_det_t* d) {
    return (d->type == 13 && d->sub_type == 19) || d->sub_type == 8 || d->sub_type == 20;
}
// The pointer test comes first, so a detection without plate data gives false instead of a null
// access. An empty text also counts as no text.
inline bool mot_det_has_text(const mot_det_t* d) {
    return d->plate_info && d->plate_info->str[0] != '\0';
}

// ---- one track ----------------------------------------------------------------------------------
struct mot_merge_info_t;
struct sot_tracker_t;

// One per slot, allocated when enable_reid is set. The reset zeroes it in place, which also clears
// valid and update_count for the next object. With 256 floats it takes 1044 bytes, counted as 1088
// after rounding up to 64.
struct mot_reid_store_t {
    uint8_t valid;
    int32_t update_count;
    int32_t length;
    float prev_similarity;
    float last_similarity;
    float feature[MOT_OBJ_FEATURE_LENGTH];
};

// Three floats, 12 bytes: the fixed 1200 and 1216 byte allocations of motion_ptz rest on this
// size.
struct mot_ptz_point_t {
    float p, t, z;
};

// One reusable slot. It is copied, zeroed with memset and partly restored between objects, so it
// must stay a plain record without constructors or owning members. A new buffer pointer needs four
// matching changes: this record, the allocation, the memory figure and the list in
// Trackerlets_ResetTrack.
struct mot_tracker_t {
    // Position in the container's slot array, set at creation and kept through resets. It
    // identifies the slot, whereas track_id identifies the object now held in it.
    int32_t innerIndex;
    uint8_t new_flag, long_static_ok, is_reliable, id_wanted, matched;
    uint8_t assoc_mark2;
    uint8_t output_done, output_once;
    uint8_t state, prev_state;
    // -1 until an id is assigned; id_wanted is 1 after a reset.
    int32_t track_id;
    int32_t type, sub_type;
    // Trackerlets_ClearMarked sets this to null on tracks that stay, so a detection pointer from
    // one round is not followed in the next.
    mot_det_t* matched_src;
    int16_t box[4];
    int16_t det_box[4];
    float confidence;
    float match_score;
    int16_t activeTrackFrmNum, shelter_code;
    // Frame counters saturate at 0xFFFE (the post-process step), so they are kept unsigned: a track
    // older than 32767 frames still compares as old.
    uint16_t lostFrmNum, match_frm, age, dissociateFrames;
    int16_t hit_run, hit_total;
    // Plates.
    int32_t plate_count;
    // The extra character leaves room for the terminating zero after 20 characters of text.
    char plate_text[MOT_PLATE_HISTORY][MOT_PLATE_TEXT + 1];
    int32_t plate_score[MOT_PLATE_HISTORY];
    int32_t plate_type, plate_color;
    uint8_t plate_seen, plate_known;
    int16_t plate_match_cnt;
    int16_t plate_status;
    uint16_t plate_reason_mask;
    float plate_reason_value[3];
    int16_t m_lost_frame_num, in_det_region, moss_pro_num, high_resp_cnt, cross_cnt1, cross_cnt2,
        plate_edge;
    float best_closeness;
    mot_point16_t pos_offset;
    // Correlation-tracker status and results kept on the track.
    int32_t obj_state;
    int32_t obj_state_lost;
    float sot_res, sot_psr;
    int32_t sot_cnt[3];
    float sot_ratio;
    int16_t sot_shift[2];
    int16_t sot_box[4];
    int32_t sot_further[2];
    // This handle and the sot_ members down to sot_noupdate survive a reset along with it; the
    // status and results above, from obj_state to sot_further, are cleared.
    sot_tracker_t* sot_handle;
    float sot_prev_psr, sot_prev_res;
    int32_t sot_low_psr_streak, sot_rise_streak, sot_fall_streak;
    float sot_intensity;
    int16_t sot_disp[2];
    int32_t sot_reversal, sot_noupdate;
    // Lane and line state.
    int16_t far_lane_flags[3];
    float line_slope, line_intercept;
    int16_t line_valid;
    uint8_t line_far, line_stop, line_left, line_right;
    mot_point16_t stop_point;
    int16_t occ_bybig_num;
    // Motion.
    mot_kalman_t* kalman;
    int16_t vel_x, vel_y, vel_long_x, vel_long_y, vel_short_x, vel_short_y, vel_recent_x,
        vel_recent_y, vel_weighted_x, vel_weighted_y;
    int16_t dis_short_x, dis_short_y, dis_long_x, dis_long_y;
    int16_t birth_box[4];
    int16_t scale_w, scale_h;
    uint8_t static20, static40, static80;
    uint8_t cur_move, moving, moved_from_birth;
    int32_t moving_cnt, still_cnt;
    int32_t static_counter;
    int16_t static_mean[4];
    int32_t leave_distance;
    // Corner-direction work area.
    int16_t dir_fail, dir_large, dir_quadrant[4];
    float dir_cos[4][4];
    int16_t dir_zero[4][4];
    float dir_triple[5][5][3];
    // Steps of the steps check.
    int16_t step_ring[20][2];
    uint8_t left_birth_box;
    // Trajectory (per-entry arrays point into the container's buffers).
    int16_t traj_cnt;
    // The arrays from here on have room for 100 entries each. A reset sets traj_cnt to 0 but
    // leaves the old numbers in the buffers, so entries not yet written for the current object
    // must not be read.
    float* traj_reid;
    float* traj_score;
    int16_t (*traj_points)[2];
    int32_t (*traj_sizes)[2];
    int32_t* traj_lost;
    int32_t* traj_move;
    int16_t* traj_dir;
    int16_t (*traj_vec_recent)[2];
    int16_t (*traj_vec_early)[2];
    // Null unless a PTZ mode is on. It comes either from the pool or from scan memory, and just
    // the second kind may be passed to Model_PTZTFreeScan.
    mot_ptz_point_t* motion_ptz;
    int16_t match_cnt;
    // Buffers separate from traj_points and traj_sizes, with match_cnt as a counter of their own
    // that also returns to 0 on a reset.
    int16_t (*match_points)[2];
    int32_t (*match_sizes)[2];
    // Foreground ratio.
    float fg_ratio, fg_ratio_smooth;
    // Crowding of the matched detection.
    int16_t crowding[3];
    // Shared between the tracks of a merge, and the record points back through major and minor.
    // Setting this to null alone would leave that back pointer behind, so both sides have to be
    // cut.
    mot_merge_info_t* merge_info;
    mot_reid_store_t* reid;
    // Linked part of sub-type 5.
    uint8_t generated_flag;
    struct {
        uint8_t valid;
        int32_t code;
        int16_t age;
        int16_t rect[4];
    } part_box;
    // Projection fit.
    uint8_t fit_done, fit_stop;
    int32_t fit_samples;
    // This 4x1 matrix and the buffer below exist for sub-type 5 and are null otherwise. The matrix
    // is cleared when the slot is reset.
    mot_matrix_t* fit_coef;
    // 3200 bytes at 8 per row give room for 400 samples of four values, which fit_samples must not
    // exceed.
    int16_t (*fit_buf)[4];
    struct {
        int32_t code;
        int16_t seg[4];
        int16_t len[3];
        int16_t top[2];
        int16_t zero;
        float angle1, angle2;
    } projection;
};

// ---- modules ------------------------------------------------------------------------------------
struct mot_handle_t;
// Forward declarations suffice here because the handle below holds pointers to the modules; code
// that looks inside one needs its full definition.
struct mot_trackerlets_t;
struct mot_input_module_t;
struct mot_output_module_t;
struct mot_ops_t;
struct mot_motion_model_t;
struct mot_fuse_model_t;
struct mot_rel_model_t;
struct mot_sot_model_t;
struct dec_reid_t;
struct mot_ids_check_t;
struct ptzt_info_t;

struct mot_fuse_input_t {
    const void* image;
    int32_t det_num;
    mot_det_t* dets;
    const void* od_metadata;
};

typedef int32_t (*mot_step_input_fn)(mot_handle_t*, const mot_input_t*);
// The second parameter is a pointer to a pointer, so a step can hand back an output record without
// the caller providing storage for it.
typedef int32_t (*mot_step_output_fn)(mot_handle_t*, mot_output_t**);

// Gathers the modules, the detections at hand and the processing steps. The steps are function
// pointers, so two handles can run different variants of one stage; a pointer has to be set before
// the step is called.
struct mot_handle_t {
    int16_t alg_type;
    mot_enviro_t* enviro;
    mot_input_module_t* input;
    mot_trackerlets_t* trackerlets;
    mot_output_module_t* output;
    mot_ops_t* ops;
    mot_fuse_model_t* fuse;
    mot_rel_model_t* relation;
    mot_sot_model_t* sot;
    void* reserved;
    const void* od_image;
    int32_t od_num;
    mot_det_t* od_dets;
    const void* od_metadata;
    const mot_input_t* cur_input;
    mot_motion_model_t* motion;
    dec_reid_t* reid;
    mot_ids_check_t* ids_check;
    // Made by Model_PTZTCreate or Model_PTZTCreateScan. The release function must fit the origin,
    // as just the scan variant frees memory.
    ptzt_info_t* ptzt;
    mot_trans_data_cb_t* trans_data_cb;
    uint8_t mov_invalid;
    const uint8_t* fg_plane;
    int32_t fg_width, fg_height, fg_stride;
    mot_step_input_fn LoadInput;
    int32_t (*LoadMovInput)(mot_handle_t*, const mot_mov_input_t*);
    mot_step_input_fn CheckImageInfo;
    mot_step_input_fn PrintCMOTRunningDebugInfo;
    mot_step_input_fn AdjustEnvParams;
    int32_t (*SetDefaultRegion)(mot_handle_t*);
    int32_t (*FuseProcess)(mot_fuse_model_t*, const mot_fuse_input_t*, int32_t mode);
    int32_t (*Running)(mot_handle_t*);
    int32_t (*Nop)(mot_handle_t*);
    int32_t (*SysOPS_Clear)(mot_handle_t*);
    int32_t (*SysOPS_ClearOne)(mot_handle_t*, int32_t id);
    mot_step_output_fn GetOutput;
    mot_step_output_fn GetRelOutput;
    mot_step_output_fn GetMajorOutput;
    // Time marks of the timing prints.
    uint64_t time_last_us;
};

// The cast is unchecked. It holds for nodes of the container's list, whose elements were set to
// the slot array by ZV_UTILS_DListInit, and not for a list over other records.
inline mot_tracker_t* node_track(mot_dlist_node_t* n) {
    return static_cast<mot_tracker_t*>(n->element);
}

}  // namespace zvmot
