// Which model files a detection handle loads: a model path that names a file, then the model
// name of BLAG_OD_MODEL_PREFIX_NAME, then one table per function type over sub-function, scene,
// sub-scene and image type. A combination without a model is refused (-2), so a camera never runs
// a model trained for another scene.
#ifndef KV_PLUGIN_ZOO_OD_SELECT_H
#define KV_PLUGIN_ZOO_OD_SELECT_H

#include <cstdint>

#include "plugins/common/zoo/AlgBase.h"

#define ZVIVS_ALG_FUNC_TYPE_IVS 8
#define ZVIVS_ALG_FUNC_TYPE_SMD 11
#define ZVIVS_ALG_FUNC_TYPE_OM 15
#define ZVIVS_ALG_FUNC_TYPE_PTZT 17
#define ZVIVS_ALG_FUNC_TYPE_IVEA 20
#define ZVIVS_ALG_FUNC_TYPE_TIDS 26
#define ZVIVS_SCENE_TYPE_WATER 17
// Sub-functions of ZVIVS_ALG_FUNC_TYPE_TIDS.
#define ZVIVS_ALG_SUB_FUNC_TIDS_NORMAL 1
#define ZVIVS_ALG_SUB_FUNC_TIDS_HIGHSENSE 2
#define ZVIVS_ALG_SUB_FUNC_TIDS_THERMAL_FUSION 3
#define ZVIVS_ALG_SUB_FUNC_TIDS_ANIMAL 4
#define ZVIVS_ALG_SUB_FUNC_TIDS_CLIMB 5
#define ZVIVS_ALG_SUB_FUNC_TIDS_MACHINESHOP 6
#define ZVIVS_ALG_SUB_FUNC_TIDS_AIRPORT 7
#define ZVIVS_ALG_SUB_FUNC_TIDS_UAV 8

// The path of a model name in the parameters' model directory (the failure logged on `module`),
// and the closing print of a selection.
int32_t balg_compose_model_path(const balg_ox_param_t* p, const char* name,
                                balg_ox_models_t* models, int32_t index, const char* module);
void balg_print_chosen_models(const balg_ox_models_t* nnx_models);

// One function type's selection and the call text its failure is logged with.
typedef struct {
    int32_t func_type;
    int32_t (*select)(balg_ox_param_t* p_nnx_param, balg_ox_models_t* nnx_models);
    const char* call;
} balg_select_row_t;

// What one service's selection frame logs and dispatches on: the refusal of null parameters
// (-15), the value of the service's model-name variable (null: unset) and its parameter line,
// the function types' rows and the refusal of another function type (-2). Its lines name the
// entry point's site.
typedef struct {
    const char* module;
    const char* null_text;
    const char* prefix_name;
    const char* prefix_line;
    const balg_select_row_t* rows;
    int32_t row_count;
    const char* unsupported;
    const char* file;
    int line;
    const char* function;
} balg_select_frame_t;

// A model path that names a file, else the model name of the variable, else the row of the
// function type; then the closing print.
int32_t balg_select_model(const balg_select_frame_t* frame, const balg_ox_param_t* p_nnx_param,
                          balg_ox_models_t* nnx_models);

int32_t od_select_model(const balg_ox_param_t* p_nnx_param, balg_ox_models_t* nnx_models);
int32_t select_ivs_od_model(balg_ox_param_t* p_nnx_param, balg_ox_models_t* nnx_models);
int32_t select_smd_od_model(balg_ox_param_t* p_nnx_param, balg_ox_models_t* nnx_models);
int32_t select_om_od_model(balg_ox_param_t* p_nnx_param, balg_ox_models_t* nnx_models);
int32_t select_ptzt_od_model(balg_ox_param_t* p_nnx_param, balg_ox_models_t* nnx_models);
int32_t select_ivea_od_model(balg_ox_param_t* p_nnx_param, balg_ox_models_t* nnx_models);
int32_t select_tids_od_model(balg_ox_param_t* p_nnx_param, balg_ox_models_t* nnx_models);

#endif
