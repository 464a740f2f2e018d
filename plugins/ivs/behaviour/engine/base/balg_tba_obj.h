/* The engine's record of one tracked object: its latest observation (base_info), its four
 * trajectories, its derived attributes (decided type, real size and speed, motion grade) and its
 * statistics. The engine core keeps one per live object; the base statistics, the filters and the
 * rule modules read it. */
#ifndef KV_IVS_BEHAVIOUR_BASE_BALG_TBA_OBJ_H
#define KV_IVS_BEHAVIOUR_BASE_BALG_TBA_OBJ_H

#include <stdint.h>

#include "plugins/ivs/behaviour/engine/base/base_loop_queue.h"
#include "shared/vds/zvivs_vds_rule_info.h"

#define BALG_TBA_OBJ_STATE_DELETED (4)
#define BALG_TBA_MAX_TYPE_STAT (32)
#define BALG_TBA_MAX_OC_CLASS (32)

/* The latest tracker observation of an object (picture pixels). */
typedef struct {
    int32_t state; /* 0..4; 4 deleted */
    zvivs_rect_t rect;
    int32_t word12;
    int32_t word16;
    int32_t obj_type;
    int32_t sub_type;
    float conf;            /* 0..1 */
    int32_t create_by_ot;  /* 0 cnn, 1 acc, 2 md */
    int32_t motion_status; /* 0 still, 1 moving */
    float ptz_value_a;
    float ptz_value_b;
    float ptz_angle_rad;
    zvivs_rect_t start_rect;
    int32_t val_traj_len;
} balg_base_info_t;

typedef struct {
    int32_t rm_priority;           /* raised by the rule modules' feedback */
    int32_t geometry_motion_state; /* motion grade 0..7 */
    int32_t obj_type;              /* decided type ("up_obj_type") */
    int32_t sub_type;              /* decided sub type ("up_sub_type") */
    float truth_w;
    float truth_h;
    float truth_speed;
} balg_attr_info_t;

/* Running means and variances of a box in the 1024 x 1024 space. */
typedef struct {
    int32_t count;
    float center_x_mean;
    float center_y_mean;
    float width_mean;
    float height_mean;
    float velocity_x_mean;
    float velocity_y_mean;
    float center_x_var;
    float center_y_var;
    float width_var;
    float height_var;
    float velocity_y_var;
    float velocity_x_var;
    float center_x_2_mean;
    float center_y_2_mean;
    float width_2_mean;
    float height_2_mean;
    float velocity_x_2_mean;
    float velocity_y_2_mean;
} balg_geometry_stat_t;

typedef struct {
    int32_t max_global_count;
    balg_geometry_stat_t global_geometry_stat;
    int32_t max_local_count;
    balg_geometry_stat_t local_geometry_stat;
} balg_geometry_pack_t;

typedef struct {
    int32_t count; /* entries counted */
    int32_t num;   /* distinct (type, sub type) pairs */
    int32_t class_[BALG_TBA_MAX_TYPE_STAT];
    int32_t sub_class[BALG_TBA_MAX_TYPE_STAT];
    int32_t class_count[BALG_TBA_MAX_TYPE_STAT];
} balg_obj_type_stat_t;

typedef struct {
    int32_t count;
    int32_t motion;
    int32_t still;
    int32_t cnn;
    int32_t md;
    int32_t acc;
} balg_obj_statu_stat_t;

typedef struct {
    balg_obj_type_stat_t obj_type_stat;
    balg_obj_statu_stat_t obj_statu_stat;
} balg_type_statu_stat_t;

/* Classification statistics, written by the classification sub-module. */
typedef struct {
    int32_t oc_count;
    float oc_score[BALG_TBA_MAX_OC_CLASS];
    int32_t oc_class[BALG_TBA_MAX_OC_CLASS];
    int32_t oc_sub_class[BALG_TBA_MAX_OC_CLASS];
    int32_t oc_num;
    int32_t credible_oc;
    int32_t credible_type;
    int32_t credible_sub_type;
    float credible_conf;
} balg_oc_statistics_t;

typedef struct {
    balg_geometry_pack_t geomotry_pack;
    balg_geometry_pack_t pre_geomotry_pack;
    balg_type_statu_stat_t type_statu_stat;
    balg_oc_statistics_t oc_statistics;
} balg_statistics_info_t;

typedef struct {
    int32_t id; /* tracker id; -1 in a cleared record */
    int32_t frame_count;
    balg_base_info_t base_info;
    loop_queue_t* p_base_cont_traj;  /* base_info every frame */
    loop_queue_t* p_base_inter_traj; /* base_info every long_interval frames */
    balg_attr_info_t attr_info;
    loop_queue_t* p_attr_cont_traj;
    loop_queue_t* p_attr_inter_traj;
    balg_statistics_info_t statistics_info;
} tba_mot_obj;

#endif
