// The IDS business layer of the intrusion/behaviour plug-in: module state, configuration record,
// IDS object, channel objects, pools and the operations the files of this folder share. Every
// operation returns 0 or a negative status and logs its own failures.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "plugins/common/os/zvivs_osa.h"
#include "plugins/common/os/zvivs_utils_arena.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/common/os/zvivs_utils_rbtree.h"
#include "plugins/ivs/links/zvivs_ids_records.h"
#include "plugins/ivs/links/zvivs_sdk_alg_convert.h"
#include "plugins/ivs/links/zvivs_sdk_alg_records.h"
#include "plugins/ivs/links/zvivs_sdk_container.h"
#include "plugins/ivs/links/zvivs_sdk_core_log.h"
#include "plugins/ivs/links/zvivs_sdk_pipeline.h"
#include "shared/vds/zvivs_vds_api.h"

#define ZVIVS_IDS_TEXT_LEN (1024)
#define ZVIVS_IDS_MAX_HANDLES (16)
#define ZVIVS_IDS_MAX_CONTAINER_CHN (8)
#define ZVIVS_IDS_MAX_BINDINGS (64)
#define ZVIVS_IDS_MAX_PARTS (16)
#define ZVIVS_IDS_PART_MAX_CAMERAS (256)
#define ZVIVS_IDS_ALG_NUM (17)
#define ZVIVS_IDS_MAX_OBJ_ENTRIES (214)
#define ZVIVS_IDS_TBA_ATTR_SLOTS (5)
#define ZVIVS_IDS_RESULT_ALERT_OBJS (128)

// Algorithm ids of the business layer (also meta-buffer types and skip-mask bits).
enum {
    ZVIVS_VDS_ALGID_OD = 1,
    ZVIVS_VDS_ALGID_OT = 2,
    ZVIVS_VDS_ALGID_FAOA = 3,
    ZVIVS_VDS_ALGID_OD_IVS_CNN = 4,
    ZVIVS_VDS_ALGID_OT_IVS_CNN = 5,
    ZVIVS_VDS_ALGID_OD_CNN_MOV = 6,
    ZVIVS_VDS_ALGID_MOTION_DETECTION = 7,
    ZVIVS_VDS_ALGID_TBA = 8,
    ZVIVS_VDS_ALGID_OD_TEXT = 9,
    ZVIVS_VDS_ALGID_VPD = 10,
    ZVIVS_VDS_ALGID_VPR = 11,
    ZVIVS_VDS_ALGID_RVFUSION = 12,
    ZVIVS_VDS_ALGID_TR_VDS = 13,
    ZVIVS_VDS_ALGID_COMMON_VOTE = 14,
    ZVIVS_VDS_ALGID_OBJECT_MEASURE = 15,
    ZVIVS_VDS_ALGID_CBIR_P = 16,
};

// Meta-buffer types the frame road writes and the packer reads.
enum {
    ZVIVS_META_FRAME = 1,
    ZVIVS_META_OD = 15,
    ZVIVS_META_OT = 17,
    ZVIVS_META_VPA = 19,
    ZVIVS_META_CBIR = 25,
    ZVIVS_META_CBIR_HN = 44,
    ZVIVS_META_REGION = 55,
    ZVIVS_META_TBA = 56,
    ZVIVS_META_OD_IVS_CNN = 61,
    ZVIVS_META_OT_IVS_CNN = 62,
    ZVIVS_META_FRAME_V2 = 63,
    ZVIVS_META_FAOA = 64,
    ZVIVS_META_OD_MOV = 81,
    ZVIVS_META_MEASURE = 88,
    ZVIVS_META_TEXT = 124,
    ZVIVS_META_ALG_COMMON = 131,
    ZVIVS_META_RV_FUSION = 196,
    ZVIVS_META_TEXT_VOTE = 234,
};

// ---- configuration record (one per handle, from the configuration file) ------------------------
typedef char zvivs_ids_text_t[ZVIVS_IDS_TEXT_LEN];

typedef struct {
    int32_t solu_func_cached;  // set when a solution-function record waits for a camera's handles
    zvivs_ids_text_t model_path;
    int32_t batch_size, gpu_id, obj_minwidht, obj_minheight, alg_type_valid, func_type, alg_type,
        use_feat, obj_confThreshold, alg_fd_fill_in_od, resize_width, resize_height,
        preprocess_mode, preprocess_value, is_output;
} zvivs_ids_cfg_od_t;

typedef struct {
    zvivs_ids_text_t model_path;
    int32_t batch_size, max_active_trk_obj_num, suppress_static_obj, preprocess_mode,
        preprocess_value;
} zvivs_ids_cfg_ot_t;

typedef struct {
    zvivs_ids_text_t model_path;
    int32_t batch_size, obj_minwidht, obj_minheight, saveOutRegionObj, gpu_id,
        output_instanceSegInfo, preprocess_mode, preprocess_value, modelprocess_mode, is_output,
        is_update_rule;
} zvivs_ids_cfg_od_ivs_cnn_t;

typedef struct {
    zvivs_ids_text_t model_path;
    int32_t max_pic_num, max_active_trk_obj_num, alg_type, max_od_num, max_trajectory_num;
} zvivs_ids_cfg_ot_ivs_cnn_t;

typedef struct {
    zvivs_ids_text_t model_path;
    int32_t is_output, is_output_with_ot, gen_fgbg_data, preprocess_mode, preprocess_value;
} zvivs_ids_cfg_od_cnn_mov_t;

typedef struct {
    zvivs_ids_text_t model_path;
    int32_t batch_size, use_heatmap, alert_obj_policy, gpu_id, filter_surveillance_takeandleft,
        mount_angle, use_without_faoa, input_od_num, input_ot_num, output_obj_from_tba,
        preprocess_mode, modelprocess_mode;
    int32_t output_attr_type[ZVIVS_IDS_TBA_ATTR_SLOTS];
    int32_t output_attr_type_num;
} zvivs_ids_cfg_tba_t;

typedef struct {
    zvivs_ids_text_t model_path;
    int32_t fps, resize_width, resize_height;
} zvivs_ids_cfg_faoa_t;

typedef struct {
    int32_t algType, preprocess_mode, preprocess_value;
} zvivs_ids_cfg_md_t;

typedef struct {
    zvivs_ids_text_t model_path;
    int32_t batch_size, gpu_id, obj_minwidht, obj_minheight, alg_type_valid, alg_type,
        obj_confThreshold, preprocess_mode, preprocess_value, modelprocess_mode;
} zvivs_ids_cfg_od_text_t;

typedef struct {
    zvivs_ids_text_t model_path;
    int32_t batch_size, gpu_id, preprocess_value, preprocess_value2, alg_mode, country_code,
        area_code, scene_type, modelprocess_mode;
} zvivs_ids_cfg_vpr_t;

typedef struct {
    int32_t max_video_obj, max_radar_obj, max_output_obj, preprocess_value, preprocess_value2,
        rv_fusion_method;
} zvivs_ids_cfg_rvfusion_t;

typedef struct {
    zvivs_ids_text_t model_path;
    int32_t preprocess_value, preprocess_value2, batch_size, gpu_id, modelprocess_mode;
} zvivs_ids_cfg_tr_t;

typedef struct {
    uint8_t obj_max_num, item_max_num, update_mode, vote_policy, max_pic_num;
} zvivs_ids_cfg_vote_t;

typedef struct {
    zvivs_ids_text_t pipeline_cfg_file, engine_file_path, platform_init_cfg_file,
        platform_init_cfg_file_prefix;
    int32_t loglevel, debug, queue_len_factor, multi_image_type, use_alg_scene, alg_scene_func,
        alg_scene_sub_func, alg_scene, alg_sub_scene, alg_image_type, alg_sensitivity, threads_num,
        threads_num_percpu, threads_bind_cpu_delay_create, threads_pri, threads_policy,
        scheduleByCamera, use_nnie_policy, container_channels, enable_cfg_self_adaption,
        image_type_update_channel, multil_alg_need_light_type, perframe_result_alg_mask,
        extend_queue_len;
    int32_t is_channel_avaliable;
    zvivs_ids_text_t ids_cfg_file_path;
    zvivs_ids_cfg_od_t od;
    zvivs_ids_cfg_ot_t ot;
    zvivs_ids_cfg_od_ivs_cnn_t od_ivs_cnn;
    zvivs_ids_cfg_ot_ivs_cnn_t ot_ivs_cnn;
    zvivs_ids_cfg_od_cnn_mov_t od_cnn_mov;
    zvivs_ids_cfg_tba_t tba;
    zvivs_ids_cfg_faoa_t faoa;
    zvivs_ids_cfg_md_t md;
    zvivs_ids_cfg_od_text_t od_text;
    zvivs_ids_cfg_vpr_t vpr;
    zvivs_ids_cfg_vpr_t vpd;
    zvivs_ids_cfg_rvfusion_t rvfusion;
    zvivs_ids_cfg_tr_t tr;
    zvivs_ids_cfg_vote_t common_vote;
    zvivs_ids_cfg_tr_t cbir;
} zvivs_ids_cfg_t;

// ---- module state (one per process)
// --------------------------------------------------------------
typedef struct zvivs_ids_list_s {
    struct zvivs_ids_list_s* next;
    struct zvivs_ids_list_s* prev;
} zvivs_ids_list_t;

typedef struct {
    uint32_t inited;
    int32_t handle_count;
    int32_t init_refs;
    ZVIVS_SDK_Osa_MutexHndl module_lock;
    ZVIVS_SDK_Osa_MutexHndl cfg_lock;
    int32_t handle_serial;
    zvivs_ids_list_t handles;
    char* cfg_file;
    zvivs_cb_info_t log;  // the host's log writer
    void* log_owner;      // the IDS object whose RegLogWrite set it
    uint32_t platform_inited;
    int32_t* type_app_to_alg;
    int32_t* type_alg_to_app;
} zvivs_ids_module_t;

// ---- channel object
// ------------------------------------------------------------------------------
typedef struct {
    uint32_t alg_id;
    void* handle;
    int32_t camera_id;
    int32_t reserved;
} zvivs_ids_binding_t;

typedef struct zvivs_ids_obj_s zvivs_ids_obj_t;

typedef struct {
    zvivs_ids_obj_t* obj;
    int32_t cameras[ZVIVS_MAX_CAMERAS];
    int32_t camera_nr;
    int32_t destroying;
    zvivs_ids_binding_t bindings[ZVIVS_IDS_MAX_BINDINGS];
    int32_t binding_nr;
} zvivs_ids_channel_t;

// What the business layer keeps of a part-mode algorithm beside the pipeline's entry.
typedef struct {
    void* handle;
    int32_t created;
    int32_t camera_nr;
    int32_t cameras[ZVIVS_IDS_PART_MAX_CAMERAS];
} zvivs_ids_part_state_t;

// ---- pools
// --------------------------------------------------------------------------------------- A pool of
// fixed-size elements in a bounded queue, all put at creation.
typedef struct {
    ZVIVS_SDK_Osa_QueHndl que;
    uint8_t* elems;
    uint32_t count;
    uint32_t elem_size;
} zvivs_ids_pool_t;

// What an alert object was made from (the engine's id, type and rectangle, for reuse within the
// frame) and how many of its first attributes it took over from the frame's public object.
typedef struct {
    uint32_t id;
    int32_t type;
    int16_t rect[4];
    int32_t taken_over;
} zvivs_ids_alert_src_t;

// Result element: the record the host reads (176 bytes), then the plug-in's own tail.
typedef struct {
    zvivs_vds_result_t result;
    int32_t alert_obj_nr;  // 176
    // Objects of the array the last packing may have written (those it counted and the one it
    // stopped at): all the next packing has to clear, the rest is still zero.
    uint32_t objs_used;
    zvivs_pub_obj_info_t* alert_objs[ZVIVS_IDS_RESULT_ALERT_OBJS];  // 184
    zvivs_ids_alert_src_t alert_srcs[ZVIVS_IDS_RESULT_ALERT_OBJS];
} zvivs_ids_result_elem_t;

typedef struct {
    ZVIVS_SDK_Osa_QueHndl que;
    uint8_t* elems;
    uint32_t count;
    int32_t attr_type;  // 0: free slot
} zvivs_ids_tba_attr_que_t;

typedef struct {
    zvivs_ids_pool_t plate, custom;
    zvivs_ids_tba_attr_que_t tba[ZVIVS_IDS_TBA_ATTR_SLOTS];
    zvivs_ids_pool_t rvfusion, text, measure, cbir, inst_seg;
} zvivs_ids_obj_attr_t;

typedef struct {
    zvivs_ids_pool_t heatmap;   // 128-byte entries, each with a 352 x 288 map
    zvivs_ids_pool_t scene_od;  // 128-byte entries, each with O public objects
} zvivs_ids_scene_block_t;

typedef struct {
    zvivs_vds_result_t** result_ptrs;
    ZVIVS_SDK_Osa_QueHndl idle, using_;
    zvivs_ids_result_elem_t* elems;
    uint32_t elem_nr;
    zvivs_pub_obj_info_t* objs;  // N x O
    zvivs_ids_pool_t base_attr;
    zvivs_ids_pool_t alert_ext_obj;
    zvivs_alert_info_t* alerts;             // N x A
    zvivs_pub_obj_info_t** alert_ext_ptrs;  // N x A x E
    int32_t alert_ext_cap;                  // E the arrays and "AlertExtObjQue" were built for
    zvivs_rule_cfg_t* alert_rules;          // N x A
    uint8_t* alert_bases;                   // N x A x 268
    uint8_t* alert_funcs;                   // N x A x F x 512
    zvivs_scene_info_t* scene_infos;        // N
    zvivs_ids_scene_block_t* scene;
    zvivs_ids_obj_attr_t* attr;
} zvivs_ids_result_ques_t;

// The frame pools.
typedef struct {
    zvivs_ids_pool_t pic;                     // "FrameInfoQue": zvivs_ids_pic_msg_t
    zvivs_ids_pool_t region;                  // "RegionFilterInfoQue": zvivs_ids_region_filter_t
    zvivs_ids_region_filter_t* region_cache;  // max_channel_nr records
    uint8_t* region_lists;                    // the polygon lists of both
    zvivs_ids_pool_t alg_comm;                // "AlgCommDataQue"
    zvivs_ids_pool_t rule_cfg;                // "RuleInfoQue"
    zvivs_rule_cfg_t* rule_rules;
    uint8_t* rule_bufs;
    zvivs_ids_pool_t rb_node;  // "RBTreeQue"
    zvivs_ids_pool_t radar;    // "RVDataQue"
    zvivs_ids_pool_t in_od;    // "IvsODResultQue"
    zvivs_ids_pool_t in_ot;    // "IvsOTResultQue"
    zvivs_ot_result_t** in_ot_ptrs;
    int32_t in_block;  // the input-result block exists
} zvivs_ids_frame_ques_t;

// Per-camera channel information (1480 bytes): cached commands for cameras without handles yet:
// the last sensitivity command at 4, the last heat-map command at 132, the solution-function
// record of function type g at 388 + 64 g (its id at 16 of the slot), the transfer-data
// registration at 1416 (its callback at 1424).
typedef struct {
    int32_t camera_id;
    uint8_t rest[1476];
} zvivs_ids_chn_info_t;

// Frame-information tree node: one (camera, frame) in flight at a time.
typedef struct {
    uint32_t camera_id;
    uint32_t frame_index;
    uint64_t addr1;
    uint32_t zero[2];
} zvivs_ids_frame_node_t;

#define ZVIVS_IDS_CHN_INFO_BYTES (1480)
#define ZVIVS_IDS_CHN_INFO_SOLU(rec, g) ((uint8_t*)(rec) + 388 + 64 * (g))
#define ZVIVS_IDS_CHN_INFO_TRANS(rec) ((uint8_t*)(rec) + 1416)

// Camera debug record (one per camera while debug statistics run): video information, frame
// counters, the console's switches, the last 25 input intervals for the fps report and the input
// times of the frames in flight for the latency report.
#define ZVIVS_IDS_DEBUG_INTERVALS (25)
#define ZVIVS_IDS_DEBUG_STAMPS (32)
typedef struct {
    int32_t camera_id;
    int32_t fps, width, height;
    uint32_t input_frames, result_got, result_released, process_done;
    int32_t print_detect, print_alert, print_counter;
    int32_t fps_on, fps_counter;
    int64_t last_frame_us;
    int64_t intervals[ZVIVS_IDS_DEBUG_INTERVALS];  // newest first
    int32_t time_on, time_counter;
    uint32_t stamp_next;
    struct {
        uint32_t frame_index;
        int64_t us;  // 0: a free slot
    } stamps[ZVIVS_IDS_DEBUG_STAMPS];
} zvivs_ids_camera_debug_t;

// ---- the IDS object (one per handle)
// -------------------------------------------------------------
struct zvivs_ids_obj_s {
    zvivs_ids_list_t node;  // in the module's handle list
    ivs_handle_t* itf;
    zvivs_caps_t caps;
    ZVIVS_SDK_Osa_MutexHndl lock;  // "Mutex_ids_channel1"
    ZVIVS_SDK_Utils_MemHndl mem;
    ZVIVS_SDK_Osa_SemHndl sem;  // "IDS_sem"
    volatile int32_t enable;
    // How long disabling waits for the host to give back the frames in flight.
    uint32_t flush_wait_ms;
    zvivs_cb_info_t cb_done, cb_signal, cb_release;
    zvivs_ids_cfg_t cfg;
    zvivs_ids_cfg_t cfg_read;  // as read from the file: every set-up prefixes these paths
    int32_t chn_nr;
    zvivs_ids_channel_t* channels;
    uint8_t* ext;                  // 512-byte extension record (the filter table)
    zvivs_vds_max_obj_t* max_obj;  // 214 entries
    int32_t max_obj_nr;
    uint8_t* image_info;  // max_channel_nr records: in-use word at 0, description at 8
    uint8_t trans_data[64];
    uint32_t rule_base_size, func_info_size;
    int32_t max_obj_num, max_out_obj_num, alert_obj_cap;
    int32_t pipeline_created;
    int32_t chn_added;
    zvivs_vds_init_cmd_t init_cmd;
    zvivs_sdk_container_ops_t* container;
    zvivs_sdk_alg_part_list_t part_alg;
    zvivs_sdk_alg_part_cfg_t parts[ZVIVS_IDS_MAX_PARTS];
    zvivs_ids_part_state_t part_state[ZVIVS_IDS_MAX_PARTS];
    zvivs_sdk_alg_run_cfg_t* run_cfg;  // 256 rows
    zvivs_sdk_alg_link_cfg_t link_cfg[ZVIVS_SDK_PIPELINE_MAX_ALGS];
    uint64_t cfg_alg_mask[4];
    int32_t pipe_depth;
    uint32_t result_nr;  // N
    uint32_t frame_nr;   // M
    zvivs_ids_result_ques_t rq;
    zvivs_ids_frame_ques_t fq;
    ZVIVS_SDK_Utils_ArenaPoolHndl arena_pool;
    ZVIVS_SDK_Utils_RbTreeHndl frame_tree;
    ZVIVS_SDK_Osa_MutexHndl frame_tree_lock;
    ZVIVS_SDK_Utils_RbTreeHndl chinfo_tree;
    ZVIVS_SDK_Osa_MutexHndl chinfo_lock;
    uint32_t batch_counter;
    zvivs_sdk_frame_desc_t* frame_desc;  // 8 channel rows of 16 descriptors, one call at a time
    int32_t sync_nr;
    zvivs_vds_result_t* sync_results[ZVIVS_MAX_CAMERAS];
    zvivs_pic_v2_t* sync_pics[ZVIVS_MAX_CAMERAS];
    zvivs_feature_version_t* feature_version;
    int32_t debug_on, print_period, stat_period;
    char debug_log_path[512];  // the latency report's file while debug_log_on is 1
    int32_t debug_log_on;
    ZVIVS_SDK_Utils_RbTreeHndl debug_tree;
    ZVIVS_SDK_Osa_MutexHndl debug_lock;
};

// SetEnable(0): the host kept frames in flight past the flush wait.
constexpr int32_t ZVIVS_IDS_ERR_FRAMES_OUT = -2004;
// A record of the image-information table: uint32 in-use flag, then the 128-byte description.
constexpr size_t ZVIVS_IDS_IMAGE_INFO_BYTES = 136, ZVIVS_IDS_IMAGE_INFO_DESC = 8;
constexpr uint32_t ZVIVS_IDS_FLUSH_WAIT_MS = 3000;

// Reads a value of a record at a byte offset (records of other layers are reached by offset).
template <typename T>
inline T zvivs_rd(const void* base, size_t off) {
    T v;
    memcpy(&v, static_cast<const uint8_t*>(base) + off, sizeof(T));
    return v;
}

// The frame road hands records between threads: the tracks the host gives are filled on its
// thread and packed on the host link's, so nearly every line a loop over them touches is in
// another processor's cache. A loop asks for the lines of the record a few places ahead, so the
// transfers overlap instead of coming one after the other.
constexpr uint32_t ZVIVS_IDS_PREFETCH_AHEAD = 8;
inline void zvivs_prefetch(const void* p) {
    __builtin_prefetch(p, 0, 3);
}
// For a line about to be written: it comes owned, so the store does not wait for the other
// processor's copy to be given up.
inline void zvivs_prefetch_write(const void* p) {
#if defined(__x86_64__)
    __asm__ volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p, 1, 3);
#endif
}

// ---- shared operations
// ---------------------------------------------------------------------------
extern "C" {

// The work behind the seven exports (zvivs_vds_api.cpp, zvivs_ids_handle.cpp).
int32_t ZVIVS_IDS_VdsSetCfgFile(const char* path);
int32_t ZVIVS_IDS_VdsInit(void);
int32_t ZVIVS_IDS_VdsUnInit(void);
int32_t ZVIVS_IDS_VdsGetCap(zvivs_caps_t* caps);
int32_t ZVIVS_IDS_VdsCreateHandle(ivs_handle_t** out, zvivs_caps_t* caps);
int32_t ZVIVS_IDS_VdsGetVersion(zvivs_lib_version_info_t* version);
int32_t ZVIVS_IDS_VdsCheckRelations(const void* a, const void* b, int32_t count, int32_t unused,
                                    int32_t* results);

zvivs_ids_module_t* ZVIVS_IDS_GetModule(void);
zvivs_ids_obj_t* ZVIVS_IDS_GetObj(const void* itf);

// Configuration file (zvivs_ids_cfg.cpp).
int32_t ZVIVS_IDS_GetCfgFilePath(const char* path, const char** chosen);
int32_t ZVIVS_IDS_GetCaps(const char* path, zvivs_caps_t* caps);
int32_t ZVIVS_IDS_GetCapsFromJSON(const char* file, zvivs_caps_t* caps);
int32_t ZVIVS_IDS_GetCfgs(const char* path, zvivs_ids_cfg_t* cfg);
int32_t ZVIVS_IDS_GetCfgFromJSON(const char* file, zvivs_ids_cfg_t* cfg);
int32_t ZVIVS_IDS_CheckCapsWithCfg(const char* path, zvivs_caps_t* caps);

// Handle life (zvivs_ids_handle.cpp).
int32_t ZVIVS_IDS_CheckCaps(zvivs_caps_t* caps);
void ZVIVS_IDS_FillInterface(ivs_handle_t* itf);
int32_t ZVIVS_IDS_FreeVDSHandleMemory(zvivs_ids_obj_t* obj);
int32_t ZVIVS_IDS_DestoryHandle(zvivs_common_interface_t* itf);
int32_t ZVIVS_IDS_SetEnable(zvivs_common_interface_t* itf, int32_t enable);
int32_t ZVIVS_IDS_SetParamConsole(zvivs_common_interface_t* itf, const char* command);
int32_t ZVIVS_IDS_GetVersion(zvivs_common_interface_t* itf, zvivs_interface_version_t* version);
int32_t ZVIVS_IDS_RegLogWrite(zvivs_common_interface_t* itf, const zvivs_cb_info_t* cb);
int32_t ZVIVS_IDS_LogWrite(int32_t level, int32_t category, const char* format, va_list args);
int32_t ZVIVS_IDS_SaveAlgMem(zvivs_ids_obj_t* obj);
int32_t ZVIVS_IDS_SaveAlgTime(zvivs_ids_obj_t* obj);

// Console hooks (zvivs_ids_debug.cpp).
int32_t ZVIVS_IDS_AlgLogLevel(int32_t argc, char** argv);
int32_t ZVIVS_IDS_LocalDebug(int32_t argc, char** argv);
int32_t ZVIVS_IDS_DebugLibInfo(int32_t argc, char** argv);
// bits: 1 fps statistic, 2 input, 4 result got, 8 result released, 16 input time, 32 process done.
int32_t ZVIVS_IDS_Debug_StatisticFrames(zvivs_ids_obj_t* obj, uint32_t cameraId,
                                        uint32_t frameIndex, uint32_t bits);
int32_t ZVIVS_IDS_Debug_PrintResult(zvivs_ids_obj_t* obj, const zvivs_vds_result_t* res);

// Containers and channels (zvivs_ids_container.cpp).
int32_t ZVIVS_IDS_CreateContainer(zvivs_ids_obj_t* obj);
int32_t ZVIVS_IDS_CreateOneContainer(zvivs_ids_obj_t* obj, int32_t type,
                                     zvivs_sdk_container_init_t* init,
                                     zvivs_sdk_container_ops_t** out);
int32_t ZVIVS_IDS_DeleteContainer(zvivs_ids_obj_t* obj);
int32_t ZVIVS_IDS_GetAlgDesc(uint32_t algId, zvivs_sdk_alg_desc_t* desc);
// A row of the descriptor table: the algorithm's name, its descriptor initialiser and the
// PostProcess entry copied into every descriptor it gives.
typedef struct {
    const char* name;
    int32_t (*init)(zvivs_sdk_alg_desc_t* desc);
    zvivs_sdk_alg_post_fn post;
} zvivs_ids_desc_row_t;
// The row of ids 1..16; null with a log line for any other id.
const zvivs_ids_desc_row_t* ZVIVS_IDS_GetContainerAlgDesc(uint32_t algId);
int32_t ZVIVS_IDS_AddContainerChl(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn);
int32_t ZVIVS_IDS_DelContainerChl(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn);
int32_t ZVIVS_IDS_AddNormalAlgIntoContainer(zvivs_ids_obj_t* obj, zvivs_sdk_chn_prm_t* prm,
                                            uint32_t algId, void* createInfo);
int32_t ZVIVS_IDS_AddChannel_CreatPartAlg(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn,
                                          const zvivs_platform_config_t* platform);
int32_t ZVIVS_IDS_FindPart(const zvivs_ids_obj_t* obj, uint32_t algId);

// Queues (zvivs_ids_queues.cpp).
int32_t ZVIVS_IDS_CreateResultQues(zvivs_ids_obj_t* obj);
int32_t ZVIVS_IDS_DestroyResultQues(zvivs_ids_obj_t* obj);
int32_t ZVIVS_IDS_CreateTBAAttrInfoQueByAttrType(zvivs_ids_obj_t* obj, int32_t attrType);
int32_t ZVIVS_IDS_CreateAlgCommonQue(zvivs_ids_obj_t* obj);
int32_t ZVIVS_IDS_GetValidAttrQueNum(zvivs_ids_obj_t* obj, int32_t* count);
int32_t ZVIVS_IDS_GetTBAAttrInfoQue(zvivs_ids_obj_t* obj, int32_t attrType,
                                    zvivs_ids_tba_attr_que_t** slot);
int32_t ZVIVS_IDS_FreeOneTBAAttrInfoQue(zvivs_ids_obj_t* obj, zvivs_ids_tba_attr_que_t* slot);
int32_t ZVIVS_IDS_FreeAllTBAAttrInfoQues(zvivs_ids_obj_t* obj);
int32_t ZVIVS_IDS_CompareFrameKey(uintptr_t a, uintptr_t b);
void ZVIVS_IDS_ResetRegionFilter(zvivs_ids_region_filter_t* record);

// Create information (zvivs_ids_createinfo.cpp).
int32_t ZVIVS_IDS_SetOdCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_od_create_t* rec,
                                  const zvivs_platform_config_t* platform, int32_t sw);
int32_t ZVIVS_IDS_SetOdTextCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_od_create_t* rec,
                                      const zvivs_platform_config_t* platform, int32_t sw);
int32_t ZVIVS_IDS_SetOdIvsCnnCreateInfo(zvivs_ids_obj_t* obj, zvivs_od_ivs_cnn_create_t* rec,
                                        const zvivs_platform_config_t* platform, int32_t sw);
int32_t ZVIVS_IDS_SetOtCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_ot_create_t* rec,
                                  const uint8_t* camera, const zvivs_platform_config_t* platform);
int32_t ZVIVS_IDS_SetOtIvsCnnCreateInfo(zvivs_ids_obj_t* obj, zvivs_ot_ivs_cnn_create_t* rec,
                                        const uint8_t* camera,
                                        const zvivs_platform_config_t* platform);
int32_t ZVIVS_IDS_SetOdCnnMovCreateInfo(zvivs_ids_obj_t* obj, zvivs_od_cnn_mov_create_t* rec,
                                        const zvivs_platform_config_t* platform);
int32_t ZVIVS_IDS_SetTbaCreateInfo(zvivs_ids_obj_t* obj, zvivs_tba_create_t* rec,
                                   const zvivs_platform_config_t* platform, const uint8_t* camera);
int32_t ZVIVS_IDS_SetFaoaCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_faoa_create_t* rec,
                                    const zvivs_platform_config_t* platform);
int32_t ZVIVS_IDS_SetMdCreateInfo(zvivs_ids_obj_t* obj, zvivs_md_create_t* rec,
                                  const zvivs_platform_config_t* platform);
int32_t ZVIVS_IDS_SetVprCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_plate_create_t* rec,
                                   const zvivs_platform_config_t* platform);
int32_t ZVIVS_IDS_SetVpdCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_vpd_create_t* rec,
                                   const zvivs_platform_config_t* platform);
int32_t ZVIVS_IDS_SetRvFusionCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_rvfusion_create_t* rec,
                                        const zvivs_platform_config_t* platform);
int32_t ZVIVS_IDS_SetTrVdsCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_tr_create_t* rec,
                                     const zvivs_platform_config_t* platform);
int32_t ZVIVS_IDS_SetCommonVoteCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_vote_create_t* rec,
                                          const zvivs_platform_config_t* platform);
int32_t ZVIVS_IDS_SetMeasureCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_measure_create_t* rec,
                                       const zvivs_platform_config_t* platform,
                                       const uint8_t* camera);
int32_t ZVIVS_IDS_SetCbirPCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_cbir_create_t* rec,
                                     const zvivs_platform_config_t* platform);
int32_t ZVIVS_IDS_ConvertSourceMode(int32_t sourceMode, int32_t* out);
void ZVIVS_IDS_ParseSolutionType(zvivs_ids_obj_t* obj, uint32_t* use, uint32_t* func,
                                 uint32_t* subfunc);
void ZVIVS_IDS_ModifyMultiImageType(zvivs_ids_obj_t* obj, uint32_t* mask);
// The image type of a (light, lens) pair: (1, 1) 3, (2, 0) 2, (3, 0) 1, else 0.
int32_t ZVIVS_IDS_LightToImageType(int8_t light, int8_t lens);

// Camera binding (zvivs_ids_bind.cpp).
int32_t ZVIVS_IDS_UpdateChannel(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn,
                                const uint8_t* camera, const uint64_t* algMask, uint8_t del,
                                int32_t forceTba);
int32_t ZVIVS_IDS_UpdateAlgForChannel(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn,
                                      uint32_t algId, const uint8_t* camera, void* createInfo,
                                      const uint64_t* algMask);
int32_t ZVIVS_IDS_UpdateChannel_CreateAndBindPartAlg(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn,
                                                     const uint8_t* camera, uint8_t del,
                                                     uint32_t algId, void* createInfo);
// Binds a handle to one camera on the channel (container configuration command 2).
int32_t ZVIVS_IDS_BindCamera(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn, void* handle,
                             uint32_t algId, int32_t cameraId);
int32_t ZVIVS_IDS_UpdateBindPartAlgPrm(zvivs_ids_obj_t* obj, uint32_t algId, int32_t cameraId,
                                       void* prm);
int32_t ZVIVS_IDS_UpdateVideoInfo(zvivs_ids_obj_t* obj, const uint64_t* algMask,
                                  const uint8_t* camera, zvivs_ids_channel_t* chn);

// Channels and cameras (zvivs_ids_channel.cpp).
int32_t ZVIVS_IDS_AddChannel(zvivs_ids_obj_t* obj, zvivs_ids_channel_t** chn, int32_t cameraId);
int32_t ZVIVS_IDS_GetChannel(zvivs_ids_obj_t* obj, zvivs_ids_channel_t** chn, int32_t cameraId);
int32_t ZVIVS_IDS_DelChannel(zvivs_ids_obj_t* obj, int32_t cameraId);
int32_t ZVIVS_IDS_ChannelHasCamera(const zvivs_ids_channel_t* chn, int32_t cameraId);
// The handle's object for a frame-path call on a picture; null (logged) when either is missing.
// Change code from the size and the frame-rate answers: 1 new, 2 size, 3 frame rate only, 0 same.
int32_t ZVIVS_IDS_CombineCameraCheck(int32_t sizeAnswer, int32_t fpsAnswer);
zvivs_ids_obj_t* ZVIVS_IDS_ObjOfPicture(ivs_handle_t* itf, const zvivs_pic_v2_t* pic);
int32_t ZVIVS_IDS_GetOrAddChannel(zvivs_ids_obj_t* obj, zvivs_ids_channel_t** chn,
                                  int32_t cameraId);
int32_t ZVIVS_IDS_Process_CheckAndUpdateChannel(ivs_handle_t* itf, zvivs_pic_v2_t* pic,
                                                uint64_t algMask[4]);
int32_t ZVIVS_IDS_CheckCamera(ivs_handle_t* itf, zvivs_ids_channel_t* chn,
                              const zvivs_pic_v2_t* pic);
int32_t ZVIVS_IDS_CheckImageLight(ivs_handle_t* itf, zvivs_ids_channel_t* chn,
                                  const zvivs_pic_v2_t* pic);
int32_t ZVIVS_IDS_CheckAlgStatusByChannel(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn,
                                          const uint8_t* info, uint32_t algId);
int32_t ZVIVS_IDS_Process_CheckAndBindPartAlg(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn,
                                              const zvivs_pic_v2_t* pic, const uint64_t algMask[4]);
int32_t ZVIVS_IDS_CheckCameraByPartAlgHdl(zvivs_ids_obj_t* obj, const zvivs_pic_v2_t* pic,
                                          void* handle);
int32_t ZVIVS_IDS_BindAlgHandleToCamera(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn,
                                        const zvivs_pic_v2_t* pic, void* handle);
int32_t ZVIVS_IDS_Process_DistributeCachedConfig(zvivs_ids_obj_t* obj, const zvivs_pic_v2_t* pic);
int32_t ZVIVS_IDS_CompareImageSize(const void* stored, const void* fresh);
int32_t ZVIVS_IDS_CompareImageFps(const void* stored, const void* fresh);
int32_t ZVIVS_IDS_CompareImageLight(const void* stored, const void* fresh);
int32_t ZVIVS_IDS_CompareAlgStatus(const void* stored, const void* fresh);
// Finds or creates a camera's channel-information record (under the caller's hold of its lock).
zvivs_ids_chn_info_t* ZVIVS_IDS_ChnInfoGet(zvivs_ids_obj_t* obj, int32_t cameraId, int32_t create);

// Masks, platform settings, lookups and coordinates (zvivs_ids_utils.cpp).
int32_t ZVIVS_IDS_SetFuncMsk(const zvivs_ids_obj_t* obj, int64_t funcMask, uint64_t mask[4]);
int32_t ZVIVS_IDS_MaskHas(const uint64_t mask[4], uint32_t algId);
int32_t ZVIVS_IDS_GetPlatformConfig(const zvivs_ids_obj_t* obj, zvivs_platform_config_t* cfg,
                                    const void* chn);
int32_t ZVIVS_IDS_PlatformConfigInit(zvivs_platform_config_t* cfg);
int32_t ZVIVS_IDS_PlatformConfigSet(zvivs_platform_config_t* cfg, int32_t setting, int32_t value);
int32_t ZVIVS_IDS_SetPreProcessMode(zvivs_platform_config_t* cfg, int32_t mode, int32_t value);
int32_t ZVIVS_IDS_SetAlgPlatformConfig(zvivs_platform_config_t* cfg, const zvivs_ids_obj_t* obj,
                                       uint32_t algId);
int32_t ZVIVS_IDS_SetModelProcessMode(zvivs_platform_config_t* cfg, int32_t mode, int32_t gpuId);
const char* ZVIVS_IDS_GetContainerName(int32_t index);
const char* ZVIVS_IDS_GetAlgShortName(uint32_t algId);
int32_t ZVIVS_IDS_GetAlgIdByName(const char* name, uint32_t* algId);
int32_t ZVIVS_IDS_GetMaxFuncInfoSize(void);
int32_t ZVIVS_IDS_GetMaxRuleBaseInfoSize(void);
int32_t ZVIVS_IDS_GetMaxObjBaseAttrSize(void);
int32_t ZVIVS_IDS_GetMaxPicNumByAlgID(const zvivs_ids_obj_t* obj, uint32_t algId, int32_t* num);
int32_t ZVIVS_IDS_GetMaxPicNum(const zvivs_ids_obj_t* obj, int32_t* num);
int32_t ZVIVS_IDS_GetMaxObjNum(const zvivs_ids_obj_t* obj, int32_t* num);
int32_t ZVIVS_IDS_GetImageInfoByCamera(const zvivs_ids_obj_t* obj, int32_t cameraId,
                                       uint8_t info[128]);
int32_t ZVIVS_IDS_ConvertPicV2ToPicV1(const zvivs_pic_v2_t* pic, zvivs_pic_v1_t* compact);
int32_t ZVIVS_IDS_AdjustRect(int16_t rect[4], int32_t width, int32_t height);
void ZVIVS_IDS_PointToPixel(zvivs_sdk_point_t* point, int32_t width, int32_t height);
void ZVIVS_IDS_ScalePoint(zvivs_sdk_point_t* point, int32_t fromW, int32_t fromH, int32_t toW,
                          int32_t toH);
void ZVIVS_IDS_ScalePoint32(int32_t point[2], int32_t fromW, int32_t fromH, int32_t toW,
                            int32_t toH);
int32_t ZVIVS_IDS_RectToPixel(int16_t rect[4], int32_t fromW, int32_t fromH, int32_t toW,
                              int32_t toH);
void ZVIVS_IDS_PolygonToRelative(zvivs_sdk_polygon_t* polygon, int32_t width, int32_t height);
void ZVIVS_IDS_RegionToRelative(zvivs_ids_area_list_t* list, int32_t width, int32_t height);

// Frame submission and per-frame configuration (zvivs_ids_process.cpp, zvivs_ids_frame_cfg.cpp).
int32_t ZVIVS_IDS_ProcessImageMulti(ivs_handle_t* itf, uint32_t n, zvivs_pic_v2_t** pics,
                                    zvivs_vds_result_t*** result);
int32_t ZVIVS_IDS_CheckCameraIdDuplicates(uint32_t* ids, uint32_t* len, uint32_t capacity,
                                          const zvivs_pic_v2_t* pic);
int32_t ZVIVS_IDS_Process_CheckImageInfo(const zvivs_pic_v2_t* pic);
int32_t ZVIVS_IDS_Process_ReturnImage(zvivs_ids_obj_t* obj, zvivs_pic_v2_t* pic);
int32_t ZVIVS_IDS_Process_SetFilterInfo(ivs_handle_t* itf, zvivs_ids_obj_t* obj,
                                        const zvivs_pic_v2_t* pic, zvivs_ids_region_filter_t** out);
int32_t ZVIVS_IDS_Process_PreprocessImageFrameCfg(zvivs_ids_obj_t* obj,
                                                  const zvivs_ids_pic_msg_t* msg,
                                                  zvivs_ids_alg_comm_t** out);
int32_t ZVIVS_IDS_Process_FreeImageFrameCfg(zvivs_ids_obj_t* obj, const void* pic,
                                            zvivs_ids_alg_comm_t* algComm);
// The parts of the algorithm-common record: the frame's rules, its radar objects and its region
// filter copy (carved from the frame's arena).
int32_t ZVIVS_IDS_Process_PreprocessFrameRuleCfg(zvivs_ids_obj_t* obj, const zvivs_pic_v2_t* pic,
                                                 zvivs_ids_alg_comm_t* comm);
int32_t ZVIVS_IDS_Process_PreprocessFrameRadarCfg(zvivs_ids_obj_t* obj, const zvivs_pic_v2_t* pic,
                                                  zvivs_ids_alg_comm_t* comm);
int32_t ZVIVS_IDS_Process_PreprocessFrameRegionFilter(zvivs_ids_obj_t* obj,
                                                      const zvivs_ids_pic_msg_t* msg,
                                                      zvivs_ids_alg_comm_t* comm);
// The host's detections (public objects, `n` of them) and tracks as the frame's input records.
int32_t ZVIVS_IDS_Process_FillInOdResult(zvivs_ids_obj_t* obj, const zvivs_pic_v2_t* pic,
                                         const uint8_t* objs, int32_t n, zvivs_od_result_t* od);
int32_t ZVIVS_IDS_Process_PreprocessFrameInOTResultCfg(zvivs_ids_obj_t* obj,
                                                       const zvivs_pic_v2_t* pic,
                                                       zvivs_ids_in_ot_t* ot);
int32_t ZVIVS_IDS_Process_PreprocessImageInAlgResult(zvivs_ids_obj_t* obj,
                                                     const zvivs_pic_v2_t* pic,
                                                     zvivs_od_result_t** od,
                                                     zvivs_ids_in_ot_t** ot);
int32_t ZVIVS_IDS_Process_SetAlgMaskAccordingToFrameCfg(zvivs_ids_obj_t* obj,
                                                        const zvivs_pic_v2_t* pic,
                                                        uint64_t algMask[4]);
int32_t ZVIVS_IDS_GetRegionFilterCacheIndex(const zvivs_ids_obj_t* obj, int32_t cameraId);
// Takes a frame's node out of the frame-information tree, and its arena back to the pool.
void ZVIVS_IDS_EraseFrameNode(zvivs_ids_obj_t* obj, uint32_t cameraId, uint32_t index,
                              uint64_t addr1);
void ZVIVS_IDS_PutFrameArena(zvivs_ids_obj_t* obj, zvivs_ids_pic_msg_t* msg);
// Gives back a frame's per-frame records that still sit with the business layer.
void ZVIVS_IDS_ReturnFrameRecords(zvivs_ids_obj_t* obj, zvivs_ids_region_filter_t* region,
                                  zvivs_ids_alg_comm_t* algComm, zvivs_od_result_t* od,
                                  zvivs_ids_in_ot_t* ot);

// Results (zvivs_ids_result.cpp, zvivs_ids_result_get.cpp, zvivs_ids_alert.cpp,
// zvivs_ids_attr.cpp).
int32_t ZVIVS_IDS_PackUpResult(void* chnHandle, zvivs_sdk_metabuf_t* buf);
int32_t ZVIVS_IDS_Result_PackupDetectResult(zvivs_ids_obj_t* obj, zvivs_sdk_metabuf_t* buf,
                                            zvivs_vds_result_t* res);
int32_t ZVIVS_IDS_Result_PackupAlertResult(zvivs_ids_obj_t* obj, zvivs_sdk_metabuf_t* buf,
                                           zvivs_vds_result_t* res);
int32_t ZVIVS_IDS_Result_PackupObjAttrResult(zvivs_ids_obj_t* obj, zvivs_sdk_metabuf_t* buf,
                                             zvivs_vds_result_t* res, void* const data[8]);
int32_t ZVIVS_IDS_Result_ConvertTrackState(int32_t state);
int32_t ZVIVS_IDS_Result_GetMotionState(const zvivs_ot_result_t* track);
// Attaches an attribute to an object, or gives it back to its queue when the object is full.
int32_t ZVIVS_IDS_Result_AttachAttr(zvivs_pub_obj_info_t* o, void* attr, ZVIVS_SDK_Osa_QueHndl que);
// Takes an element, logging the pool's empty line first when it has to wait.
int32_t ZVIVS_IDS_PoolTake(ZVIVS_SDK_Osa_QueHndl que, void** elem, const char* emptyLine);
int32_t ZVIVS_IDS_GetResults(ivs_handle_t* itf, int32_t* nums, zvivs_vds_result_t*** results);
int32_t ZVIVS_IDS_GetResultsV2(ivs_handle_t* itf, int32_t* nums, zvivs_vds_result_t** results,
                               int32_t* end);
int32_t ZVIVS_IDS_ReleaseResults(ivs_handle_t* itf, int32_t count, zvivs_vds_result_t** results);
int32_t ZVIVS_IDS_ReleaseQueueMem(zvivs_ids_obj_t* obj, zvivs_vds_result_t* res);
void ZVIVS_IDS_ListInit(zvivs_ids_list_t* node);
void ZVIVS_IDS_ListInsert(zvivs_ids_list_t* node, zvivs_ids_list_t* prev, zvivs_ids_list_t* next);
void ZVIVS_IDS_ListAddTail(zvivs_ids_list_t* node, zvivs_ids_list_t* head);
void ZVIVS_IDS_ListLink(zvivs_ids_list_t* prev, zvivs_ids_list_t* next);
void ZVIVS_IDS_ListDel(zvivs_ids_list_t* node);

// Algorithm commands (zvivs_ids_algcmd.cpp, zvivs_ids_setup.cpp, zvivs_ids_distribute.cpp).
int32_t ZVIVS_IDS_UpdateAlgorithmInfo(zvivs_common_interface_t* itf, zvivs_vds_algorithm_t* record);
int32_t ZVIVS_IDS_UpdateAlgorithm_InitAlgStaticParam(zvivs_ids_obj_t* obj,
                                                     const zvivs_vds_init_cmd_t* record);
void ZVIVS_IDS_UpdateAlgorithm_SetFilePath(zvivs_ids_obj_t* obj, const char* prefix);
int32_t ZVIVS_IDS_Process_FlushAlgCache(zvivs_ids_obj_t* obj, int32_t cameraId);
int32_t ZVIVS_IDS_DistributeSoluFuncConf(zvivs_ids_obj_t* obj, const uint8_t* record);
int32_t ZVIVS_IDS_DistributeTransDataCb(zvivs_ids_obj_t* obj, const uint8_t* record);
int32_t ZVIVS_IDS_AddTbaOutAttrType(zvivs_ids_obj_t* obj, int32_t type);

}  // extern "C"

// Zeroed channel record for a channel object; entries are appended with ZVIVS_IDS_ChnAppend.
void ZVIVS_IDS_ChnRecordInit(zvivs_sdk_chn_prm_t* prm, void* chn);
// Appends {algId, camera, previous camera, data}; -1 when the record is full (logged).
int32_t ZVIVS_IDS_ChnAppend(zvivs_sdk_chn_prm_t* prm, uint32_t algId, int32_t cameraId,
                            int32_t prevCameraId, void* data);

// Converts boxes from one size to another as ZVIVS_IDS_RectToPixel does (clamped into the source
// size, then each corner scaled with rounding), made once for the objects of a frame: the
// divisions by the source size become a multiplication by its reciprocal. Exact: with sizes
// below 2^15 every adjusted coordinate lies in 0..2^15 and every dividend n below 2^30, and
// m = ceil(2^45 / d) gives floor(n m / 2^45) = floor(n / d) whenever n d <= 2^45. Other sizes go
// through ZVIVS_IDS_RectToPixel itself.
class ZvivsBoxScale {
public:
    ZvivsBoxScale(int32_t fromW, int32_t fromH, int32_t toW, int32_t toH)
        : m_fromW(fromW), m_fromH(fromH), m_toW(toW), m_toH(toH) {
        m_fast = fromW >= 2 && fromH >= 2 && fromW < 32768 && fromH < 32768 && toW >= 0 &&
                 toH >= 0 && toW < 32768 && toH < 32768;
        if (m_fast) {
            m_mW = ((uint64_t)1 << 45) / (uint64_t)fromW + 1;
            m_mH = ((uint64_t)1 << 45) / (uint64_t)fromH + 1;
        }
    }
    int32_t apply(int16_t rect[4]) const {
        if (!m_fast) return ZVIVS_IDS_RectToPixel(rect, m_fromW, m_fromH, m_toW, m_toH);
        int32_t x0 = rect[0] < 0 ? 0 : (rect[0] > m_fromW - 2 ? m_fromW - 2 : rect[0]);
        int32_t y0 = rect[1] < 0 ? 0 : (rect[1] > m_fromH - 2 ? m_fromH - 2 : rect[1]);
        int32_t x1 = rect[2] < m_fromW - 1 ? rect[2] : m_fromW - 1;
        int32_t y1 = rect[3] < m_fromH - 1 ? rect[3] : m_fromH - 1;
        if (x1 < x0 + 1) x1 = x0 + 1;
        if (y1 < y0 + 1) y1 = y0 + 1;
        rect[0] = (int16_t)div(m_toW * x0 + m_fromW / 2, m_mW);
        rect[1] = (int16_t)div(m_toH * y0 + m_fromH / 2, m_mH);
        rect[2] = (int16_t)div(m_toW * x1 + m_fromW / 2, m_mW);
        rect[3] = (int16_t)div(m_toH * y1 + m_fromH / 2, m_mH);
        return 0;
    }

private:
    static int32_t div(int32_t n, uint64_t m) {
        return (int32_t)(((unsigned __int128)(uint32_t)n * m) >> 45);
    }
    int32_t m_fromW, m_fromH, m_toW, m_toH;
    uint64_t m_mW = 0, m_mH = 0;
    bool m_fast = false;
};
