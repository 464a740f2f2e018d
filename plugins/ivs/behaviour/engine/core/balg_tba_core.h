/* The engine core's records and the operations its parts call on each other: the handle and its
 * one block, the rule store, the container of rule-module instances, the configuration and
 * parameter readers, the object input and output, the control handlers and the console. */
#ifndef KV_IVS_BEHAVIOUR_CORE_BALG_TBA_CORE_H
#define KV_IVS_BEHAVIOUR_CORE_BALG_TBA_CORE_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ivs/behaviour/engine/balg_tba_operator.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_param.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_store.h"

/* The handle and the module container have different tags, so a pointer to one does not pass a
   check meant for the other. */
#define BALG_TBA_MAGIC 0x1111
#define BALG_TBA_SUBRULE_MAGIC 0x1112
#define BALG_TBA_HEAT_MAP_ROWS 288
#define BALG_TBA_HEAT_MAP_COLS 352
/* One byte per cell: 288 * 352 = 101376. control_flush clears exactly this many bytes, so a change
   to the rows or columns must reach the allocation as well. */
#define BALG_TBA_HEAT_MAP_BYTES (BALG_TBA_HEAT_MAP_ROWS * BALG_TBA_HEAT_MAP_COLS)
#define BALG_TBA_SUB_HEAP_GAP 102400
#define BALG_TBA_PTZ_DATA_BYTES 160
#define BALG_TBA_SCAN_BLOCK_BYTES 1184
#define OC_CREDIBLE_COUNT 3

/* The rule store: the engine's copies of the host's rules, each with its own blocks. */
typedef struct {
    /* A single array; only the first num entries hold current rules, so loops must stop at num and
       not at the capacity. */
    zvivs_rule_cfg_t* rules; /* max_rule_num copies */
    int32_t num;
    void** p_rule_ext_ptr;                    /* per copy a 2560-byte rule-extension area */
    /* Can be null. control_update_db tests it as well as the capability bits before writing to it. */
    zvivs_rule_func_ext_info_t* func_ext_bak; /* with extension support only */
    /* Set to 1 by control_update_db once the copy and the rules have both been updated. */
    int32_t func_ext_valid;
} tba_rule_store_t;

/* The container of created rule modules (a block of its own from the engine's memory handle). */
typedef struct {
    /* Tag at the head of the record; magic2 is its counterpart at the end. */
    int32_t magic;
    ZVIVS_SDK_Utils_MemHndl hMem;
    void* p_sys_mem;
    int32_t* p_mem_check_magic;
    /* Fixed by the size of the container's block. Rule updates create their modules again in the
       same container, so a new rule set has to fit in this room too. */
    int32_t max_memsize; /* bytes for all module heaps */
    uint8_t* p_mem;      /* start of the heap area */
    int32_t use_memsize;
    /* Number of modules in p_sub_lib that count as created. control_update_rule sets it to zero
       between destroying the old modules and creating the new ones. */
    int32_t sub_lib_num;
    sub_lib_rule* p_sub_lib;
    int32_t magic2;
} sub_rule_handle;

/* PTZ information: a header and its data area. */
typedef struct {
    /* The PTZ record keeps its own block pointer and memory handle because it can be allocated
       late, when scan mode is first switched on, separately from the engine's block. */
    void* p_sys_mem;
    ZVIVS_SDK_Utils_MemHndl hMem;
    uint8_t* data;
} tba_ptzinfo_t;

/* Only declared here, so code that includes this header can pass these pointers on but cannot look
   inside the records. */
typedef struct balg_calibra_handle balg_calibra_handle_t;
typedef struct balg_3rd_handle balg_3rd_handle_t;

typedef struct {
    int32_t magic_param;
    void* p_sys_mem;
    ZVIVS_SDK_Utils_MemHndl hMem;
    int32_t* p_mem_check_magic;
    /* Shared by the engine and its rule modules. The control handlers change the video
       information, base map and function switches in place and pass pointers into this record to
       the modules, so it must outlive them. */
    tba_param_t* p_tba_param;
    tba_config_t* p_tba_config;
    tba_rule_store_t* p_tba_rule;
    /* BALG_TBA_HEAT_MAP_BYTES long. It builds up over frames and is zeroed by control_flush. */
    uint8_t* p_heat_map;
    /* Holds the objects of the latest input. control_get_object_in_region reads it between frames,
       and control_flush empties it by setting its count to zero. */
    tba_input_store_t* p_tba_input;
    tba_output_store_t* p_tba_output;
    /* Scan mode passes the address of this field to balg_tba_ptzinfo_calloccpu, which can put a
       new pointer here, so do not keep a copy of the old one across that command. */
    tba_ptzinfo_t* p_tba_ptzinfo;
    /* Storage must exist before a callback is registered, as control_reg_trans_data_callback
       writes into it without allocating. */
    zvivs_trans_data_cb_t* p_trans_data_cb;
    balg_3rd_handle_t* p_3rd_handle;
    balg_calibra_handle_t* p_calibra_handle;
    /* The container outlives a rule update; only the modules in it are destroyed and created
       again. */
    sub_rule_handle* p_sub_handle;
} tba_handle;

int32_t balg_tba_check_handle(const tba_handle* h);

/* ---- configuration (scene file) and parameters ------------------------------------------------
 */
int32_t balg_tba_config_parse(tba_config_t* p_tba_config, const zvivs_alg_tba_create_t* prm,
                              int32_t flag);
int32_t balg_tba_param_parse(tba_param_t* p_tba_param, const zvivs_alg_tba_create_t* prm,
                             const tba_config_t* p_tba_config, int32_t flag);
int32_t json_get_name_by_scene(const zvivs_alg_scene_info_t* scene, int32_t img_source_mode,
                               char* name, size_t capacity);
/* The capacity travels with the buffer because a char pointer carries no size. Pass the size of
   the whole path buffer, not the room left in it. */
int32_t safe_path_combine(char* path, size_t capacity, const char* dir, const char* name);
int32_t parse_json(tba_config_t* p_tba_config);
int32_t cut_object_rule(tba_config_t* p_tba_config);
int32_t config_logger_register(const tba_config_t* p_tba_config);
int32_t update_tba_param_by_func_and_scene(tba_param_t* p_tba_param);
int32_t balg_tba_config_show(const tba_config_t* p_tba_config);
int32_t balg_tba_param_show(const tba_param_t* p_tba_param);
/* The frame rate used by the engine and every module. */
int32_t balg_tba_video_fps(const tba_param_t* p_tba_param);

/* ---- rule set-up ------------------------------------------------------------------------------
 */
int32_t balg_tba_rule_calc(void* unused, const tba_param_t* p_tba_param, size_t* size);
/* Takes its room from a block the caller already has. The cursor is passed by address so that it
   can be moved on for the next part. The matching calc function must be given the same parameters,
   or the block's size will not fit what is placed in it. */
int32_t balg_tba_rule_alloc(tba_rule_store_t** out, const tba_param_t* p_tba_param,
                            uint8_t** cursor);
/* First step of control_update_rule. It reads the host's rules from src and fills the engine's
   store, from which the modules are then created. */
int32_t balg_tba_rule_preprocess(tba_rule_store_t* p_tba_rule,
                                 const zvivs_alg_tba_rule_config_t* src,
                                 const tba_config_t* p_tba_config, const tba_param_t* p_tba_param);
int32_t update_rule_by_json_config(zvivs_rule_cfg_t* rule, const balg_lib_rule_t* lib_rule);
int32_t is_support_copy_ext_func(int32_t third_module);
int32_t calc_total_sub_lib_memsize(const tba_config_t* p_tba_config, const tba_param_t* p_tba_param,
                                   int32_t print);
/* Returns a 64-bit value directly, unlike balg_tba_rule_calc, which returns an int32_t and
   delivers the size through a pointer. */
int64_t balg_tba_subrule_calc(const tba_config_t* p_tba_config, const tba_param_t* p_tba_param);
/* Makes the container, while balg_tba_subrule_create fills it with modules. The two are separate
   because a rule update repeats only the second step. */
int32_t balg_tba_subrule_createhdl(sub_rule_handle** out, const tba_config_t* p_tba_config,
                                   const tba_param_t* p_tba_param, ZVIVS_SDK_Utils_MemHndl hMem);
/* Expects an empty container: the old modules must be destroyed and sub_lib_num set to zero first.
   After a failure, call balg_tba_subrule_reset before using the container again. */
int32_t balg_tba_subrule_create(sub_rule_handle* p_sub_handle, const tba_config_t* p_tba_config,
                                const tba_param_t* p_tba_param, tba_rule_store_t* p_tba_rule);
int32_t balg_tba_ptzinfo_calc(void* unused, size_t* size);
int32_t balg_tba_ptzinfo_alloc(tba_ptzinfo_t** out, uint8_t** cursor);
/* Takes no cursor, unlike balg_tba_ptzinfo_alloc, so it can be used after the engine's block has
   been laid out. The caller must make sure it runs once; scan mode does this with
   scan_create_enable. */
int32_t balg_tba_ptzinfo_calloccpu(tba_ptzinfo_t** out);
int32_t balg_tba_ptzinfo_destory(tba_ptzinfo_t** slot);

/* ---- rule-module container (engine side of the module interface) ------------------------------
 */
int32_t sub_lib_rule_calc(void* unused, int32_t max_sub_lib_num, int32_t max_rule_num,
                          int32_t max_ot_obj_num, size_t* size);
/* The three limits must equal those given to sub_lib_rule_calc, since together they decide how
   much of the block is used. */
int32_t sub_lib_rule_alloc(sub_lib_rule** out, int32_t max_sub_lib_num, int32_t max_rule_num,
                           int32_t max_ot_obj_num, uint8_t** cursor);
/* Sends a command to the created modules. What prm points to depends on cmd: a zeroed 128-byte
   buffer for a flush, the stored video record for a video update, the stored base map for a base
   map update. The compiler cannot check the pairing, so sender and modules must agree on it. */
int32_t balg_tba_subrule_control(sub_rule_handle* p_sub_handle, int32_t cmd, void* prm);
int32_t balg_tba_subrule_process(sub_rule_handle* p_sub_handle, tba_param_t* p_tba_param,
                                 tba_input_store_t* p_tba_input, tba_output_store_t* p_tba_output);
/* With free_flag 0 the container stays usable, which a rule update relies on. */
int32_t balg_tba_subrule_destroy(sub_rule_handle* p_sub_handle, int32_t free_flag);
/* Used after a failed balg_tba_subrule_create, to bring the container back to a defined state. */
int32_t balg_tba_subrule_reset(sub_rule_handle* p_sub_handle);
int32_t find_lib_index_by_func_ptr(const balg_lib_rule_t* lib_rules, int32_t lib_rule_nr,
                                   const void* func_ptr);

/* ---- object input and output ------------------------------------------------------------------
 */
int32_t balg_tba_input_calc(void* unused, int32_t max_ot_obj_num, int32_t max_record_frame_num,
                            size_t* size);
/* Use the same two limits as for balg_tba_input_calc; the object array cannot grow later. */
int32_t balg_tba_input_alloc(tba_input_store_t** out, int32_t max_ot_obj_num,
                             int32_t max_record_frame_num, uint8_t** cursor);
int32_t balg_tba_output_calc(void* unused, const balg_cap_param_t* cap, size_t* size);
int32_t balg_tba_output_alloc(tba_output_store_t** out, const balg_cap_param_t* cap,
                              uint8_t** cursor);
int32_t balg_tba_input_process(tba_input_store_t* p_tba_input, const zvivs_alg_tba_input_t* input,
                               tba_param_t* p_tba_param);
/* The frame objects' boxes in the public space (p_pub_rect), made once for every rule module. */
void balg_tba_input_pub_boxes(tba_input_store_t* p_tba_input);
int32_t balg_tba_input_update(tba_input_store_t* p_tba_input,
                              balg_calibra_handle_t* p_calibra_handle, tba_param_t* p_tba_param);
int32_t alg_tba_output(zvivs_alg_tba_output_t* output, tba_param_t* p_tba_param,
                       const zvivs_alg_tba_input_t* input, tba_input_store_t* p_tba_input,
                       tba_output_store_t* p_tba_output);
/* The limits must not exceed those the output store was allocated with; control_flush takes them
   from the same capability parameters. */
int32_t balg_tba_output_clear(tba_output_store_t* p_tba_output, int32_t max_ot_obj_num,
                              int32_t max_alarm_num);
int32_t update_obj_type_sub_type(balg_statistics_info_t* stats, balg_attr_info_t* attr,
                                 int32_t credible_count);

/* ---- motion grading ---------------------------------------------------------------------------
 */
int32_t compute_geometry_motion(const tba_mot_obj* p_tba_obj, const tba_param_t* p_tba_param,
                                int32_t sensity, int32_t* p_geometry_motion_state);
/* Compares one current geometry pack with one earlier pack, whereas the v2 form works on two
   queues and also needs the engine's parameters. */
int32_t hyper_get_geometry_motion(const balg_geometry_pack_t* cur, const balg_geometry_pack_t* pre,
                                  int32_t* state, int32_t sensity);
int32_t hyper_get_geometry_motion_v2(const loop_queue_t* cont, const loop_queue_t* inter,
                                     int32_t* state, const tba_param_t* p_tba_param,
                                     int32_t sensity);
/* The progress count of a displacement series (exposed for the tests). */
int32_t balg_motion_progress_count(const int32_t* v, int32_t n);
/* The series is edited in place and n is passed by pointer, so the length can change too. Callers
   must read n again afterwards and keep a copy if they still need the unfiltered values. */
int32_t balg_motion_trajectory_filter(int32_t* v, int32_t* n, int32_t idle, int32_t abnormal);

/* ---- control ----------------------------------------------------------------------------------
 */
int32_t control_calc_memsize(zvivs_alg_mem_t* p_mem_handle);
/* Needs no handle, so it can be asked before an engine exists. The text it returns belongs to the
   engine. */
int32_t control_get_version(zvivs_alg_version_s* alg_version);
int32_t control_flush(void* handle);
int32_t control_regfunc(zvivs_alg_debugcmd_reg_t* debug_reg);
int32_t control_set_alert_policy(void* handle, const zvivs_alert_result_policy_t* p_policy);
int32_t control_update_track_info(void* handle, const zvivs_alg_set_single_target_track_t* prm);
int32_t control_reg_trans_data_callback(void* handle, const zvivs_trans_data_cb_t* p_param_info);
int32_t control_solution_function_config(void* handle,
                                         const zvivs_solution_function_config_t* p_solu_config);
/* A heavy command, as it destroys and creates the rule modules again. To replace only the
   extension data, control_update_db keeps the modules. */
int32_t control_update_rule(void* handle, const zvivs_alg_tba_rule_config_t* p_rule_config);
/* Pass either a host record with the camera's rate or the engine's own stored record. The two are
   told apart by address, so a copy of the stored record would have its rate converted a second
   time. */
int32_t control_update_video(void* handle, const balg_video_info_t* video_info);
int32_t control_get_heatmaps(void* handle, zvivs_alg_tba_heat_map_s* pmaps);
/* The record is both input and output: the polygon, its point count and the capacity go in, the
   objects and obj_nr come out. */
int32_t control_get_object_in_region(void* handle, zvivs_iaa_obj_info_in_region_s* p_obj_in_region);
int32_t control_get_mot_output_policy(void* handle, zvivs_alg_tba_mot_output_policy_e* prm);
int32_t control_update_base_map(void* handle, const zvivs_alg_tba_base_map_t* p_base_map);
/* Returns 0 even when the engine lacks the capability and nothing was changed; the log shows the
   difference. */
int32_t control_update_db(void* handle, const zvivs_rule_func_ext_info_t* func_ext);
int32_t control_filter_calibrate_rect(void* handle,
                                      zvivs_filter_calirect_monocular_algorithm_info_t* p_info);

/* ---- heat map, environment, console and prints -------------------------------------------------
 */
int32_t balg_tba_heatmap(zvivs_alg_tba_heat_map_s* pmaps, const tba_input_store_t* p_tba_input,
                         uint8_t* p_heat_map, balg_image_size_t img_size);
int32_t env_logger_set(void);
int32_t env_help(void);
int32_t env_debug_get(balg_env_param_t* env_param);
/* Takes its words like main does, with no engine handle, so what it sets applies to the process
   and not to one engine. */
int32_t balg_rule_callback(int32_t argc, char** argv);
int32_t balg_tba_debug_param_step(tba_param_t* p_tba_param, const tba_config_t* p_tba_config);
int32_t debug_input(const tba_input_store_t* p_tba_input, const balg_debug_param_t* debug_param,
                    const balg_env_param_t* env_param);
int32_t debug_output(const zvivs_alg_tba_output_t* output, const balg_debug_param_t* debug_param,
                     const balg_env_param_t* env_param);
int32_t debug_save_alarm(const tba_input_store_t* p_tba_input, const zvivs_alg_tba_output_t* output,
                         const balg_debug_param_t* debug_param);
int32_t debug_print_sub_lib_rule(const sub_rule_handle* p_lib_handle, int32_t rule_switch);
int32_t debug_print_sub_lib_memsize(const sub_rule_handle* p_lib_handle, int32_t memsize_switch);
/* The process-wide console switches (read by every engine at the start of a frame). */
void balg_tba_debug_switches(balg_debug_param_t* out);

#endif
