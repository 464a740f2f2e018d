// What the detection service, its console, its CNN motion detection and the YOLO detectors share:
// the console's process-wide switch record (every switch a 32-bit value, read and written whole)
// and the per-handle copy of it, the threshold operations on a model, the model debug actions
// after a process call, the sub-operator bond of a detection handle, and the input-preparation
// callbacks of the model wrapper.
#ifndef KV_PLUGIN_ZOO_OD_SWITCHES_H
#define KV_PLUGIN_ZOO_OD_SWITCHES_H

#include <atomic>
#include <cstdint>

#include "plugins/common/zoo/AlgBase.h"
#include "plugins/common/zoo/GraphParams.h"
#include "plugins/common/zoo/OdDebugParam.h"
#include "plugins/common/zoo/zv_od_ivs_cnn.h"

// The console's switch record: written by the console's thread, read by every processing thread.
struct OdDebugSwitches {
    std::atomic<int32_t> time_e{0}, input_e{0}, param_e{0}, feature_e{0}, output_e{0};
    std::atomic<int32_t> result_e{0}, show_e{0}, profile_e{0}, mem_e{0}, thresh_e{0}, thresh_100{0};
    std::atomic<int32_t> roi_mode{0}, roi_left{0}, roi_top{0}, roi_right{0}, roi_bottom{0};
    std::atomic<int32_t> cnnmd_mode{0}, generate_mode{0}, disforward{0};
    std::atomic<int32_t> pattern_counter{0};  // of the synthetic pattern; "cmd 0" keeps it
};

OdDebugSwitches& od_debug_switches();
// Fields 1 to 10 into a handle's copy.
int32_t od_debug_param_copy(balg_od_debug_param_t* debug_param);
// Fields 1 to 10 cleared (the console's "cmd 0").
void od_debug_param_clear();

// One detection head's detection parameters and the threshold room of every head.
int32_t od_control_set_thresh(balg_ox_model_t* model, int32_t cmd, void* prm);
typedef int32_t (*thresh_rule_t)(balg_ox_model_t* model, balg_od_thresh_param_t* params,
                                 int32_t num, const int32_t* sensity);
int32_t set_thresh_by_detect_sensity(balg_ox_model_t* model, const int32_t* sensity,
                                     thresh_rule_t rule);
int32_t thresh_line_sensity(balg_ox_model_t* model, balg_od_thresh_param_t* params, int32_t num,
                            const int32_t* sensity);
int32_t thresh_src_sensity(balg_ox_model_t* model, balg_od_thresh_param_t* params, int32_t num,
                           const int32_t* sensity);
int32_t model_process_inner(balg_ox_model_t* model, balg_od_model_param_t* model_param);

// ---- sub-operators of a detection handle ----
#define BALG_OD_MAX_SUB_OPERATOR 8
struct OperatorFunc_s {
    char name[104];
    int32_t (*Create)(void** handle, const balg_ox_param_t* param);
    int32_t (*Control)(void* handle, int32_t cmd, void* prm);
    int32_t (*Process)(void* handle, void* input, void* output, int32_t num);
    int32_t (*Destroy)(void* handle);
};

struct OperatorBondHandle_s {
    OperatorFunc_s OperatorFunc[BALG_OD_MAX_SUB_OPERATOR];
    void* Handle[BALG_OD_MAX_SUB_OPERATOR];
    int32_t num;
};

// The sub-operator input of one process call.
struct cnnmd_input_t {
    zvivs_od_input_v2_t* cnnmd_input;
    balg_od_debug_param_t* debug_param;
};

// ---- input preparation (balg_ox_convert_t) ----
int32_t balg_ox_model_init_od(balg_ox_model_t* model, balg_ox_in_out_t* in_out, int32_t end,
                              int32_t start);
int32_t balg_ox_model_init_change(balg_ox_model_t* model, balg_ox_in_out_t* in_out, int32_t end,
                                  int32_t start);
int32_t balg_ox_model_init_cnnmd(balg_ox_model_t* model, balg_ox_in_out_t* in_out, int32_t end,
                                 int32_t start);

#endif
