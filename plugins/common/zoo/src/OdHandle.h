// The detection service's handle, shared by the service and its control entry.
#ifndef KV_PLUGIN_ZOO_SRC_OD_HANDLE_H
#define KV_PLUGIN_ZOO_SRC_OD_HANDLE_H

#include <cstdint>

#include "plugins/common/zoo/OdSwitches.h"

#define BALG_OD_MAGIC 0x140ED8u

struct od_api_result_t {
    zvivs_od_input_v2_t* inputv2;
    zvivs_od_output_v2_t* outputv2;
    zvivs_od_output_v2_t* reserved;  // the output's shape, never read or written
};

// The first record of its memory block.
struct p_od_handle {
    uint32_t magic_param;
    void* p_sys_mem;
    int32_t mem_size;
    ZVIVS_SDK_Utils_MemHndl hMem;
    balg_ox_param_t* p_nnx_param;
    balg_od_debug_param_t* debug_param;
    balg_ox_models_t* p_models;
    zvivs_od_roi_rects_t* p_roi_rects;
    od_api_result_t* p_api_result;
    OperatorBondHandle_s* selfdata;
    uint32_t* p_mem_check_magic;
};

// The per-call debug steps of the detection process and of the change process; they never fail
// the call.
int32_t od_debug_param_process(void* handle, balg_ox_model_t* model, zvivs_od_input_v2_t* input,
                               zvivs_od_output_v2_t* output, int32_t num);
int32_t od_debug_param_process_change(void* handle, balg_ox_model_t* model,
                                      zvivs_od_input_v2_t* input, zvivs_od_output_v2_t* output,
                                      int32_t num);

// The handle behind a pointer whose first word is the magic word, or null.
inline p_od_handle* od_handle_of(void* h) {
    auto* p = static_cast<p_od_handle*>(h);
    return p && p->magic_param == BALG_OD_MAGIC ? p : nullptr;
}

#endif
