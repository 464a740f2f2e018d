/* The rule modules' common library: the three working records every module carves from its heap
 * (input: one rule object per tracked object with its trajectory; output: the module's rule copy,
 * the alerts decided this frame and the alert records handed to the engine; iaa_common: the parts
 * of the function block all modules read), the steps that fill them each frame, the object filters
 * and the module frame's handle check. Log lines: "balg_tba" for errors, "balg_rule" for the
 * library's info and warnings. */
#ifndef KV_IVS_BEHAVIOUR_RULES_BALG_RULE_COMMON_H
#define KV_IVS_BEHAVIOUR_RULES_BALG_RULE_COMMON_H

#include <stdint.h>

#include "plugins/ivs/behaviour/engine/balg_tba_operator.h"
#include "plugins/ivs/behaviour/engine/base/base_loop_queue.h"
#include "plugins/ivs/behaviour/engine/base/base_types.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_param.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_store.h"

#define BALG_RULE_MODULE_NAME "balg_rule"
#define MAX_RECORD_FRAME_NUM 15
#define ALARM_SUCCESS 100
#define BALG_RULE_REPEAT_NEVER 0x10000000
#define BALG_RULE_ALERT_OBJ_SLOT 224

/* Judgement states of the per-object modules. */
#define BALG_RULE_STATE_IDLE 0
#define BALG_RULE_STATE_ARMED 1
#define BALG_RULE_STATE_ALERTED 3

/* One trajectory element (36 bytes). */
typedef struct {
    int32_t state;
    int32_t type;
    int32_t sub_type;
    int32_t words[3]; /* motion_status, create_by_ot and conf of the engine object */
    point_size_t point_size;
} impl_rule_traj;

enum { BALG_POS_START = 0, BALG_POS_CURRENT = 1, BALG_POS_ALARM = 2 };

/* Filter results: 1 filtered out, 0 passes. */
enum { BALG_FILTER_TYPE = 0, BALG_FILTER_SIZE = 1, BALG_FILTER_GEOMETRY = 2, BALG_FILTER_MOT = 3 };

typedef struct {
    int32_t max_traj_len;
    int32_t id;
    tba_mot_obj* p_tba_obj;
    loop_queue_t* p_rule_traj_que;
    void* p_rule_record;
    int32_t record_size;
    int8_t filter[4];
    int32_t priority;
    point_size_t traj_position_size[3]; /* start, current, alarm */
} rule_obj;

typedef struct {
    int32_t max_obj_num;
    rule_obj* p_rule_obj;
    int32_t rule_obj_nr;
    int32_t flag; /* set: state>2 objects lose their motion word, the geometry filter is off */
} rule_input_t;

typedef struct {
    int32_t max_alarm_num;
    int32_t rule_copy_nr; /* sits in the head's padding */
    int32_t* p_alert_status;
    int32_t* p_alert_id;
    void** pp_function_info_ptr;
    void* unused;
    zvivs_rule_cfg_t* rule; /* the module's rule copies */
    int32_t alert_nr;
    zvivs_alert_info_t* alert_info_ptr;
} rule_output_t;

typedef struct {
    int32_t size; /* 2824 */
    int32_t sensity;
    uint32_t iaa_type;
    uint32_t alarm_status;
    zvivs_iaa_size_filter_t size_filter;
    int32_t ext_typ_nr;
    int32_t ext_type[ZVIVS_IAA_MAX_EXT_TYPE_NR];
    int32_t min_object_num;
    int32_t max_object_num;
    int32_t thresh_frame;
    int32_t repeat_frame;
    int32_t every_flag;
    uint8_t value8[8]; /* e.g. a reverse rule's start and end points */
    int32_t value_speed;
    void* p_base_info;
    int32_t rel_human;
    int32_t sub_func_type;
    int32_t numeric_alarm_nr;
    zvivs_rect_t min_detect_region;
    zvivs_numeric_alarm_t numeric_alarm[MAX_NUMERIC_ALARM_NR];
} iaa_common;

/* The head every module handle begins with. */
typedef struct {
    int32_t magic_num;
    void* p_sys_mem;
    int32_t* p_recheck_magic_num;
    rule_input_t* p_rule_input;
    rule_output_t* p_rule_output;
    iaa_common* p_iaa_common;
    balg_image_size_t img_size;
    int32_t fps;
    void* p_extra; /* the module's own working area, when it has one */
} balg_rule_handle_head_t;

int32_t balg_rule_output_calc(void* unused, int32_t max_alert_num, int32_t max_inner_rule_num,
                              int32_t base_size, int32_t func_size, size_t* size, const char* name,
                              int32_t rule_copy_nr);
int32_t balg_rule_output_alloc(rule_output_t** out, int32_t max_alert_num,
                               int32_t max_inner_rule_num, int32_t base_size, int32_t func_size,
                               uint8_t** cursor, const char* name, int32_t rule_copy_nr);
int32_t balg_rule_input_calc(void* unused, int32_t max_ot_obj_num, int32_t max_traj_len,
                             int32_t record_size, size_t* size, const char* name);
int32_t balg_rule_input_alloc(rule_input_t** out, int32_t max_ot_obj_num, int32_t max_traj_len,
                              int32_t record_size, uint8_t** cursor, const char* name);
int32_t balg_rule_common_calc(void* unused, int32_t base_size, size_t* size, const char* name,
                              int32_t count);
int32_t balg_rule_common_alloc(iaa_common** out, int32_t base_size, uint8_t** cursor,
                               const char* name, int32_t count);

int32_t common_funcfg_iaa_alert_convert(const void* function_info_ptr, const void* base_info,
                                        iaa_common* common, int32_t fps);
int32_t balg_rule_input_convert(tba_input_store_t* p_tba_input, rule_input_t* p_rule_input,
                                balg_image_size_t image_size, uint32_t alarm_position,
                                int32_t max_traj_len);
int32_t balg_rule_input_convert_img(const tba_input_store_t* p_tba_input,
                                    rule_input_t* p_rule_input, balg_image_size_t image_size,
                                    uint32_t alarm_position);
int32_t common_objects_filter(rule_input_t* p_rule_input, const iaa_common* p_iaa_common,
                              balg_image_size_t image_size);
int32_t line_region_objects_filter(rule_input_t* p_rule_input, const iaa_common* p_iaa_common,
                                   balg_image_size_t image_size, const tba_param_t* p_tba_param);
int32_t calc_type_ratio_filter(const iaa_common* p_iaa_common, const rule_obj* p_rule_obj);
int32_t balg_rule_output_fill(rule_output_t* p_rule_output, const rule_input_t* p_rule_input,
                              balg_image_size_t image_size, rule_lib_output* p_output);
/* Alert record `at` as an alert of the module's rule (one object when with_object, its cleared
 * slot handed back in *obj) whose function block is copy `slot`, carrying `status`. */
int32_t balg_rule_alert_head(rule_output_t* out, int32_t at, int32_t slot, uint32_t status,
                             int32_t with_object, zvivs_pub_obj_info_t** obj);
/* The same for the module's rule copy `rule_idx` (modules that hold several rules). */
int32_t balg_rule_alert_head_of(rule_output_t* out, int32_t rule_idx, int32_t at, int32_t slot,
                                uint32_t status, int32_t with_object, zvivs_pub_obj_info_t** obj);
/* The same with the module's own texts for a failed copy and status write (null: the common
 * ones). */
int32_t balg_rule_alert_head_texts(rule_output_t* out, int32_t at, int32_t slot, uint32_t status,
                                   int32_t with_object, zvivs_pub_obj_info_t** obj,
                                   const char* copy_text, const char* status_text);
/* The module output's result: the alert count and records of the output record. */
void balg_rule_output_result(const rule_output_t* out, rule_lib_output* p_output);
int32_t updata_traj_positio_size(const loop_queue_t* p_loop_queue, point_size_t* position);
int32_t balg_rule_print_filter(const int8_t* filter, int32_t id);
int32_t balg_rule_print_position(const point_size_t* position, int32_t id);

/* Adds a decided alert; a full list keeps its alerts (the object stays decided, a warning says so)
 * and 0 is returned then, 1 when the alert was taken. */
int32_t balg_rule_decide_alert(rule_output_t* p_rule_output, int32_t id, uint32_t status,
                               const char* module);

/* The module frame's handle check (magic words). */
int32_t balg_rule_check_handle(const balg_rule_handle_head_t* h, int32_t magic);

#endif
