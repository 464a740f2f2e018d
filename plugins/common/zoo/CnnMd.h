// CNN motion detection: the objects of a recurrent motion model, one model per camera, appended
// to the detector's output unless they overlap a detection. A sub-operator of the detection
// service ("CNNMD"): the working table for the function types that use it, an empty one
// otherwise.
#ifndef KV_PLUGIN_ZOO_CNN_MD_H
#define KV_PLUGIN_ZOO_CNN_MD_H

#include <cstdint>

#include "plugins/common/zoo/OdSwitches.h"

// The handle's magic word and the check word inside its block.
inline constexpr uint32_t g_cnnmd_magic_num = 1314533;

struct cnnmd_api_result_t {
    zvivs_od_input_v2_t* inputv2;
    zvivs_od_output_v2_t* outputv2;
    zvivs_od_output_v2_t* outputv2_spare;
};

struct cnnmd_handle_t {
    uint32_t magic_param;
    void* p_sys_mem;
    int32_t mem_size;
    ZVIVS_SDK_Utils_MemHndl hMem;
    balg_ox_param_t* p_nnx_param;
    balg_od_debug_param_t* p_debug_param;
    balg_ox_models_t* p_models;
    cnnmd_api_result_t* p_api_result;
    int32_t* p_frame_count;  // [0] the first-flush flag, then one counter per model
    uint32_t* p_mem_check_magic;
};

extern const OperatorFunc_s cnnmd_public_func;
extern const OperatorFunc_s cnnmd_table_empty;

int32_t _cnnmd_register_func(OperatorFunc_s* slot, const balg_ox_param_t* param);
int32_t ZVIVS_ALG_CNNMD_Init();
int32_t ZVIVS_ALG_CNNMD_DeInit();
int32_t ZVIVS_ALG_INNER_CNNMD_CalcMemSize(const balg_ox_param_t* param);
int32_t ZVIVS_ALG_INNER_CNNMD_Create(void** handle, const balg_ox_param_t* param);
int32_t ZVIVS_ALG_INNER_CNNMD_Process(void* handle, cnnmd_input_t* input,
                                      zvivs_od_output_v2_t* output, int32_t num);
int32_t ZVIVS_ALG_INNER_CNNMD_Control(void* handle, int32_t cmd, void* prm);
int32_t ZVIVS_ALG_INNER_CNNMD_Release(void* handle);
int32_t cnnmd_select_model(balg_ox_param_t* p_nnx_param, balg_ox_models_t* nnx_models);
int32_t _alg_cnnmd_obj_merge(const balg_ox_param_t* param, zvivs_od_output_v2_t* det,
                             const zvivs_od_output_v2_t* motion, int32_t max_obj_num);

#endif
