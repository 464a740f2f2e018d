// Inside the object-merging module: the handle carved first from its block, the motion part that
// the handle and each pack carry, the routine slots and the diagnostics state.
#ifndef KV_IVS_MOTION_SRC_OD_MOV_INNER_H
#define KV_IVS_MOTION_SRC_OD_MOV_INNER_H

#include <atomic>
#include <cstdint>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ivs/motion/src/motion_block.h"
#include "plugins/ivs/motion/src/od_mov_fusion.h"
#include "plugins/ivs/motion/src/od_mov_smd.h"
#include "plugins/ivs/motion/src/od_mov_thermal.h"

#define OD_MOV_VERSION_MAJOR 3
#define OD_MOV_VERSION_MINOR 1
#define OD_MOV_VERSION_PATCH 0
#define OD_MOV_BUILD_NUMBER 1

namespace kvmotion {

constexpr uint32_t kOdMovCheck = 0x5230523;
constexpr int32_t kNoDetector = 4;
constexpr int32_t kPackRoom = 3;

struct zvivs_od_mov_handle_t;

typedef int (*od_set_params_fn)(zvivs_od_mov_handle_t* h);
typedef int (*od_process_fn)(zvivs_od_mov_handle_t* h, zvivs_pic_t* pic,
                             const zvivs_od_feature_t* feature, int32_t det_layer_num,
                             zvivs_od_frame_result_t* result);
typedef int (*od_process_v3_fn)(zvivs_od_mov_handle_t* h, zvivs_od_mov_input_t* input,
                                zvivs_od_frame_result_v2_t* output, int32_t batch);

// What the handle and every pack hold of a motion part.
struct od_mov_motion_part_t {
    void* bg_handle; /* the internal motion detector, or null */
    int32_t bg_width;
    int32_t bg_height;
    uint8_t rebuild_flag;
    uint64_t reserved;
    int32_t bg_skip_frame_num;
    int32_t bg_out_is_invalid;
    zvivs_pic_t* p_convert_resize_image;
    int32_t resize_image_made;
    zvivs_alg_motion_dect_in_t* md_in;
    zvivs_alg_motion_dect_out_t* md_out;
    void* if_handle;
    od_mov_interface_fusion_input* if_input;
    zvivs_od_frame_result_v2_t* if_output;
    od_mov_interface_fusion_control_param* if_control;
};

struct zvivs_od_mov_handle_t {
    uint32_t ext_mem_flag;
    ZVIVS_SDK_Utils_MemHndl p_mem_handle;
    ZVIVS_ALG_UTILS_HANDLE p_utils_handle;
    void* p_sys_mem;
    uint32_t check_info;
    int32_t log_level;
    int32_t time_switch;
    uint64_t reserved0;
    int32_t scene_type;
    int32_t image_type;
    int32_t func;
    int32_t sub_func;
    int32_t plat_type;
    int32_t max_rect_num;
    int32_t sensity_level;
    float words[10];
    uint32_t flag_word;
    int32_t frame_counter;
    int32_t thermal_ship_counter;
    int32_t build_bg_alg;
    od_mov_motion_part_t motion;
    int32_t cfg_width;
    int32_t cfg_height;
    zvivs_smd_handle* smd_handle;
    od_mov_fusion_handle* fusion_handle;
    void* reserved1;
    od_set_params_fn set_sub_func_params;
    od_process_fn process;
    od_process_v3_fn process_v3;
    zvivs_platform_config_t platform;
    uint8_t pack_flag;
    int32_t pack_request;
    int32_t pack_num;
    int32_t pack_index;
    od_mov_motion_part_t* packs;
    uint8_t flush_flag;
    uint8_t md_track_flush_flag;
    od_process_v3_fn saved_process_v3;
    const od_mov_fusion_function_row* fusion_row; /* this instance's own row */
    int32_t scene_sub_func;
};

// ---- sub-functions -------------------------------------------------------------------------
int od_mov_set_func_to_handle(zvivs_od_mov_handle_t* h, const zvivs_od_mov_create_prm_t* prm);
int od_mov_update_sensity(zvivs_od_mov_handle_t* h, zvivs_od_mov_create_prm_t* prm);
const char* od_mov_routine_name(const void* routine);
int od_mov_choose_pack(zvivs_od_mov_handle_t* h, int32_t index);
int sub_func_ivs_empty_implementation_process_V3(zvivs_od_mov_handle_t* h, zvivs_od_mov_input_t* in,
                                                 zvivs_od_frame_result_v2_t* out, int32_t batch);
int sub_func_ivs_common_process_V3(zvivs_od_mov_handle_t* h, zvivs_od_mov_input_t* in,
                                   zvivs_od_frame_result_v2_t* out, int32_t batch);
int sub_func_ivs_smd_process_V3(zvivs_od_mov_handle_t* h, zvivs_od_mov_input_t* in,
                                zvivs_od_frame_result_v2_t* out, int32_t batch);
int sub_func_ivs_only_md_process_V3(zvivs_od_mov_handle_t* h, zvivs_od_mov_input_t* in,
                                    zvivs_od_frame_result_v2_t* out, int32_t batch);
int sub_func_ivs_interface_fusion_process_V3(zvivs_od_mov_handle_t* h, zvivs_od_mov_input_t* in,
                                             zvivs_od_frame_result_v2_t* out, int32_t batch);
int sub_func_ivs_custom_process_V3(zvivs_od_mov_handle_t* h, zvivs_od_mov_input_t* in,
                                   zvivs_od_frame_result_v2_t* out, int32_t batch);
int sub_func_ivs_thermal_ship_process_V3(zvivs_od_mov_handle_t* h, zvivs_od_mov_input_t* in,
                                         zvivs_od_frame_result_v2_t* out, int32_t batch);

// The legacy per-frame form's shared steps.
int inner_resize_src_image_to_md_image(zvivs_od_mov_handle_t* h, const zvivs_pic_t* pic);
int bg_model_Process(zvivs_od_mov_handle_t* h, int32_t pic_width, int32_t pic_height);
void od_mov_convert_pic_to_image(const zvivs_pic_v2_t* src, zvivs_pic_t* dst);

// ---- diagnostics ---------------------------------------------------------------------------
struct od_mov_debug_switches_t {
    std::atomic<int32_t> time_switch;
    std::atomic<int32_t> fgbg_switch;
    std::atomic<int32_t> mv_cmd_en;
    std::atomic<int32_t> feature_info;
    std::atomic<int32_t> feature_verify;
    std::atomic<int32_t> zero;
};
extern od_mov_debug_switches_t g_od_mov_debug;

void od_mov_clear_debug_switches();
int get_od_mov_env_info(zvivs_od_mov_handle_t* h);
int od_mov_debug_callback(int32_t argc, char** argv);
const char* od_mov_version_text();
bool od_mov_timing_on(const zvivs_od_mov_handle_t* h);

}  // namespace kvmotion

#endif
