// The detection-motion fusion of object merging: its handle and records (all carved from the
// module's block), the per-frame process, the fusion track step, the motion-region tracks with
// their trajectory measures, and the process-wide fusion-function table with its thermal row.
#ifndef KV_IVS_MOTION_SRC_OD_MOV_FUSION_H
#define KV_IVS_MOTION_SRC_OD_MOV_FUSION_H

#include <cstdint>

#include "plugins/ivs/motion/src/od_mov_feature_utils.h"
#include "plugins/ivs/motion/zvivs_od_mov.h"

namespace kvmotion {

// fusion_flags bits.
constexpr uint32_t kFuseKeepWeakMd = 0x2;
constexpr uint32_t kFuseMdToObj = 0x4;
constexpr uint32_t kFuseAlterMd = 0x8;
constexpr uint32_t kFuseMdDet = 0x10;
constexpr uint32_t kFuseOnlyOd = 0x20;
constexpr uint32_t kFuseOnlyMd = 0x40;
constexpr uint32_t kFuseAnything = 0x80;

struct od_mov_fusion_control_param {
    int32_t max_rect_num;
    int32_t max_search_rect_num;
    int32_t one_cell_max_search_rect_num;
    int32_t frame_word;
    int32_t max_track_num;
    int32_t md_width;
    int32_t md_height;
    int32_t src_width;
    int32_t src_height;
    float search_min_thresh;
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
    uint8_t flush_md_track_data;
    od_rect_t max_move_obj_rect;
    uint8_t use_md_track_result;
    uint32_t fusion_flags;
    int32_t sub_func;
    uint64_t caller_value;
    int32_t debug[6]; /* time, fgbg, cmd_en, feature_info, feature_verify, 0 */
};

struct od_mov_fusion_input {
    int32_t max_det;
    int32_t det_num;
    zvivs_od_obj_info_v2_t* dets;
    int32_t det_layer_num;
    const zvivs_od_feature_t* pfeature;
    int32_t max_md;
    int32_t md_num;
    int32_t md_track_num;
    od_rect_t* md_rects;
    od_rect_t* md_track_rects;
    int32_t mask_width;
    int32_t mask_height;
    uint8_t* fg;
    uint8_t* bg;
};

struct track_point {
    od_rect_t box;
    int32_t cx;
    int32_t cy;
};

constexpr int kFusionRing = 10;

struct od_mov_fusion_track {
    int32_t id;
    uint8_t matched;
    uint8_t lost_count;
    uint8_t is_move;
    od_rect_t box;
    float conf;
    int32_t bold_type, sub_type, cellId, layerId, anchorId, detmode;
    int32_t search_keep_count;
    od_mov_ring_t ring;
    track_point slots[kFusionRing];
    int32_t stat_count;
    float mean_w, mean_w2, var_w;
    float mean_h, mean_h2, var_h;
};

struct inner_fusion_track_handle {
    int32_t capacity;
    int32_t next_id;
    uint8_t* matched_now;
    int32_t* scores;
    int32_t* index;
    uint8_t* used;
    int32_t count;
    od_mov_fusion_track* tracks;
};

// ---- motion-region tracks ---------------------------------------------------------------------
constexpr int kTrajectory = 60;

struct track_trajectory_info {
    int32_t track_state;
    int16_t cx, cy;
    int32_t width, height;
    od_rect_t box;
    int16_t ncx, ncy;
    int32_t nwidth, nheight;
    od_rect_t nbox;
};

struct md_track_result {
    int32_t id;
    int32_t matched;
    int32_t lost_count;
    int32_t moving;
    od_rect_t box;
    int32_t age, hits, misses;
    int32_t track_state;
    int32_t evaluated;
    int32_t inc_num, dec_num, equ_num, inc_ratio, equ_ratio, sector_angle, break_across,
        break_angle, break_across_ratio, break_angle_ratio, line_jump, size_change, overlap_change;
    int16_t dist_x, dist_y;
    int32_t ffrf_overlap;
    int32_t score_total, score_angle, score_inc, score_break_across, score_break_angle;
    struct {
        od_rect_t box;
        od_rect_t nbox;
        int16_t ncx, ncy;
        int32_t nwidth, nheight;
    } first;
    od_rect_t prev_box;
    int32_t trajectory_count;
    track_trajectory_info trajectory[kTrajectory];
};

struct inner_fusion_md_track_handle {
    int32_t next_id;
    int32_t capacity;
    int32_t count;
    md_track_result* tracks;
    uint8_t* taken;
    int32_t* owner;
};

struct od_mov_fusion_process_handle {
    int32_t max_md;
    int32_t now_md_num;
    od_rect_t* pMDResult;
    uint8_t* mask_work;
    int32_t max_det;
    int32_t det_num;
    zvivs_od_obj_info_v2_t* dets;
    inner_fusion_track_handle* pInner_fusion_track_handle;
    inner_fusion_md_track_handle* pInner_fusion_md_track_handle;
    feature_utils_handle* p_feature_utils_handle;
    feature_search_result_handle* psearch_result_handle;
    int32_t max_cell_result_num;
    float* p_iou_score;
    int32_t* p_index;
    feature_cell_result_handle* pInner_cell_result_handle;
    feature_cell_result_handle* pInner_cell_output_result_handle;
};

struct od_mov_fusion_handle {
    int32_t md_width;
    int32_t md_height;
    od_mov_fusion_input* pfusion_input_handle;
    od_mov_fusion_control_param* pfusion_control_handle;
    od_mov_fusion_process_handle* pFusionProcessHandle;
    od_mov_fusion_control_param control;
};

// ---- handle, conversions and shared measures ---------------------------------------------------
int64_t zvivs_od_mov_fusion_calc_memsize(int32_t md_width, int32_t md_height, int32_t max_rect_num);
int zvivs_od_mov_fusion_create(od_mov_fusion_handle** handle_out, uint8_t** cursor,
                               int32_t md_width, int32_t md_height, int32_t max_rect_num);
int zvivs_od_mov_fusion_release(od_mov_fusion_handle* handle);
int zvivs_od_mov_fusion_flush_cache_data(od_mov_fusion_handle* handle);
int zvivs_od_mov_fusion_flush_md_track_cache_data(inner_fusion_md_track_handle* md_track_list);

int memcpy_zvivs_od_frame_result_v2_t_to_zvivs_od_frame_result_t(
    const zvivs_od_frame_result_v2_t* src, zvivs_od_frame_result_t* dst);
int memcpy_zvivs_od_frame_result_v2_t(const zvivs_od_frame_result_v2_t* src,
                                      zvivs_od_frame_result_v2_t* dst, int32_t capacity);
int od_result_to_search_obj_info(const zvivs_od_obj_info_v2_t* obj, search_obj_info* so);
float rect_iou_float(const od_rect_t& a, const od_rect_t& b);
float rect_cover_ratio_float(const od_rect_t& a, const od_rect_t& b);
void update_track_size_statistics(od_mov_fusion_track* track);
void start_track_size_statistics(od_mov_fusion_track* track);
track_point make_track_point(const od_rect_t& box);

inline od_rect_t objBox(const zvivs_od_obj_info_v2_t& o) {
    return {o.ulx, o.uly, o.lrx, o.lry};
}
inline void setObjBox(zvivs_od_obj_info_v2_t* o, const od_rect_t& b) {
    o->ulx = b.ulx;
    o->uly = b.uly;
    o->lrx = b.lrx;
    o->lry = b.lry;
}

// ---- per frame ---------------------------------------------------------------------------------
int zvivs_od_mov_fusion_process(od_mov_fusion_handle* handle, zvivs_od_frame_result_t* out);
int zvivs_od_mov_fusion_process_V3(od_mov_fusion_handle* handle, zvivs_od_frame_result_v2_t* out);
int fusion_trackprocess(od_mov_fusion_process_handle* p, od_mov_fusion_input* in,
                        od_mov_fusion_control_param* c);
void fusion_md_track_process(od_mov_fusion_process_handle* p, od_mov_fusion_control_param* c);
int fusion_md_track_match(od_mov_fusion_process_handle* p);
// The decision's two measures of an evaluated motion track: the distance weight (the travel
// needed is 5.1 times it, on the 1024 scale) and whether the track is old enough for its
// trajectory's jumps and breaks.
int32_t fusion_md_track_weight(const md_track_result& t);
bool fusion_md_track_time_flag(const md_track_result& t);

// ---- trajectory measures -----------------------------------------------------------------------
int32_t od_mov_cal_vector_angle(int32_t dx, int32_t dy);
int32_t od_mov_linear_ramp(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x);
int32_t od_mov_cal_track_sector_angle(const track_trajectory_info* list, int32_t n, int32_t cap,
                                      const int16_t* first_point_1024);
int32_t od_mov_is_track_increase_extern(const track_trajectory_info* list, int32_t n, int32_t cap,
                                        int32_t* inc, int32_t* dec, int32_t* equ);
int32_t od_mov_cal_track_break_across(const track_trajectory_info* list, int32_t n);
int32_t od_mov_cal_track_break_angle(const track_trajectory_info* list, int32_t n);
int32_t od_mov_is_track_line_jump(const track_trajectory_info* list, int32_t n);
int32_t od_mov_is_track_rect_size_change(const track_trajectory_info* list, int32_t n);
int32_t od_mov_cal_track_rect_overlap_change(const track_trajectory_info* list, int32_t n);

// ---- the process-wide fusion-function table ----------------------------------------------------
struct od_mov_fusion_create_info {
    int32_t max_rect_num;
    int32_t md_height;
    int32_t md_width;
};

struct od_mov_interface_fusion_input;
struct od_mov_interface_fusion_control_param;

struct od_mov_fusion_function_row {
    int64_t (*MemSize)(const od_mov_fusion_create_info* info);
    int (*Create)(void** slot, uint8_t** cursor, const od_mov_fusion_create_info* info);
    int (*Process)(void* handle, od_mov_interface_fusion_input* input,
                   zvivs_od_frame_result_v2_t* output,
                   od_mov_interface_fusion_control_param* control);
    int (*Release)(void* handle);
};

extern const od_mov_fusion_function_row kEmptyFusionRow;
extern const od_mov_fusion_function_row kThermalFusionRow;

// The row an instance's scene asks for. The choice is the instance's own: a thermal channel does
// not change the row of the others.
int od_mov_fusion_select_func(const zvivs_od_mov_create_prm_t* param,
                              const od_mov_fusion_function_row** row);
int64_t od_mov_fusion_calc_memsize(const od_mov_fusion_function_row* row,
                                   const od_mov_fusion_create_info* info);
int od_mov_fusion_create(const od_mov_fusion_function_row* row, void** slot, uint8_t** cursor,
                         const od_mov_fusion_create_info* info);
int od_mov_fusion_process(const od_mov_fusion_function_row* row, void* handle,
                          od_mov_interface_fusion_input* input, zvivs_od_frame_result_v2_t* output,
                          od_mov_interface_fusion_control_param* control);

}  // namespace kvmotion

#endif
