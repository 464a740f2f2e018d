/* The engine's two set-up records: the configuration read from the scene file (tba_config_t, with
 * the table of supported rule modules) and the working parameters built from it and the create
 * record (tba_param_t, of which every rule module and sub-module holds a copy). */
#ifndef KV_IVS_BEHAVIOUR_CORE_BALG_TBA_PARAM_H
#define KV_IVS_BEHAVIOUR_CORE_BALG_TBA_PARAM_H

#include <stdint.h>

#include "plugins/ivs/behaviour/engine/balg_tba_operator.h"
#include "plugins/ivs/behaviour/engine/base/base_types.h"
#include "plugins/ivs/behaviour/engine/zvivs_alg_tba.h"

#define BALG_TBA_MAX_PATH_LENGTH 256
#define BALG_TBA_MAX_NAME_LENGTH 256
#define BALG_TBA_MAX_LIB_RULES 20
#define BALG_TBA_PLATFORM_CONFIG_SIZE 112
#define BALG_TBA_MAX_OT_TRAJ_LEN 100

typedef struct {
    int32_t priority_mode;
    int32_t sensity_mode;
    int32_t sensity;
    int32_t precise_mode;
    int32_t EC_mode;
    int32_t self_mode;
} balg_custom_param_t;

typedef struct {
    int32_t long_interval;
    int32_t idle_jitter;
    int32_t abnormal_jitter;
    int32_t trajectory_filter_enable;
} balg_hyper_param_t;

typedef struct {
    int32_t max_rule_num;
    int32_t max_alarm_num;
    int32_t real_max_alarm_num;
    int32_t max_od_obj_num;
    int32_t max_ot_obj_num;
    int32_t max_record_frame_num;
    int32_t max_ot_traj_len;
    int32_t max_sub_lib_num;
    int32_t add_alarm_obj_to_mot;
    int32_t article_disabled;
    int32_t attr_feat_disabled;
    int32_t db_compare_disabled;
} balg_cap_param_t;

typedef struct {
    int32_t third_module; /* bit set of the auxiliary sub-modules */
    int32_t calibrate_enable;
    int32_t scan_enable;
    int32_t scan_create_enable;
} balg_function_param_t;

typedef struct {
    uint8_t enable;
    uint8_t reserved[7];
    double camera_height;
    double camera_focus;
    double camera_pitch; /* degrees */
    uint8_t reserved1[8];
} balg_camera_param_t;

typedef struct {
    balg_camera_param_t init_param;
    balg_camera_param_t final_param;
} balg_calibration_param_t;

/* One supported rule-module entry of the scene file (412 bytes). */
typedef struct {
    uint8_t multi_handle; /* 1: one instance per rule */
    uint8_t id;           /* grouping key of shared instances */
    uint8_t reserved[2];
    int32_t alarm_position;
    int32_t iaa_func_type;
    uint32_t alarm_states;
    zvivs_iaa_size_filter_t size_filter;
    char name[BALG_TBA_MAX_NAME_LENGTH];
} balg_lib_rule_t;

typedef struct {
    char path[BALG_TBA_MAX_PATH_LENGTH];
    char version[BALG_TBA_MAX_PATH_LENGTH];
    balg_custom_param_t custom_param;
    balg_hyper_param_t hyper_param;
    balg_cap_param_t cap_param;
    balg_function_param_t function_param;
    balg_calibration_param_t calibration_param;
    int32_t lib_rule_nr;
    balg_lib_rule_t lib_rules[BALG_TBA_MAX_LIB_RULES];
} tba_config_t;

typedef struct {
    int32_t time_switch;
    int32_t input_switch;
    int32_t output_switch;
    int32_t dump_switch;
} balg_env_param_t;

/* The console's switches as every engine copies them at the start of a frame (56 bytes). */
struct balg_debug_param {
    int32_t time_switch;
    int32_t save_switch;
    int32_t rule_switch;
    int32_t param_switch;
    int32_t json_switch;
    int32_t unset[3];
    int32_t scan_enable;
    int32_t memsize_switch;
    int32_t input_switch;
    int32_t output_switch;
    int32_t cmd_en;
    int32_t reserved;
};

typedef struct {
    int32_t func_type;
    int32_t sub_func_type;
    int32_t image_type; /* 2 from scene 2, 1 from scene 3, else 0 */
    int32_t scene_type;
    int32_t sub_scene;
    uint8_t platform_config[BALG_TBA_PLATFORM_CONFIG_SIZE]; /* second word: platform type */
    int32_t channels;
    int32_t img_source_mode;
    balg_video_info_t video_info;
} balg_basic_param_t;

struct tba_param {
    int32_t byte_size; /* 856 */
    balg_env_param_t env_param;
    balg_basic_param_t basic_param;
    balg_cap_param_t cap_param;
    balg_custom_param_t custom_param;
    balg_calibration_param_t calibration_param;
    balg_hyper_param_t hyper_param;
    balg_function_param_t function_param;
    balg_debug_param_t debug_param;
    const char* p_src_path;
    char p_model_path[BALG_TBA_MAX_PATH_LENGTH];
    zvivs_alg_tba_base_map_t base_map;
};

/* The video size of a parameter record. */
static inline balg_image_size_t balg_tba_image_size(const tba_param_t* p) {
    balg_image_size_t s = {p->basic_param.video_info.image.width,
                           p->basic_param.video_info.image.height};
    return s;
}

/* A camera's rate as the engine takes it in (at creation and on a video update): hundredths of a
 * frame per second above 99. The engine keeps the result, frames per second, and everything
 * behind it reads that as it is: dividing it again would run a camera of 100 frames per second
 * or more at a hundredth of its rate. */
static inline int32_t balg_tba_fps(int32_t rate) {
    return rate > 99 ? rate / 100 : rate;
}

static_assert(sizeof(balg_lib_rule_t) == 412, "supported rule-module entry is 412 bytes");
static_assert(sizeof(tba_config_t) == 8944, "engine configuration is 8944 bytes");
static_assert(sizeof(balg_debug_param_t) == 56, "debug switches are 56 bytes");
static_assert(sizeof(tba_param_t) == 856, "engine parameters are 856 bytes");

#endif
