// Which classification models a handle loads: a model path naming a file, then the model name of
// BLAG_OC_MODEL_PREFIX_NAME, then one table per function type (IVS, PTZ tracking, TIDS) over
// sub-function, scene, sub-scene and image type. The attribute sub-functions 132 and 133 load two
// models. A combination without a model is refused.
#ifndef KV_PLUGIN_ZOO_OC_SELECT_H
#define KV_PLUGIN_ZOO_OC_SELECT_H

#include <cstdint>

#include "plugins/common/zoo/AlgBase.h"

int32_t oc_select_model(const balg_ox_param_t* p_nnx_param, balg_ox_models_t* nnx_models);
int32_t select_ivs_oc_model(balg_ox_param_t* p_nnx_param, balg_ox_models_t* nnx_models);
int32_t select_ptzt_oc_model(balg_ox_param_t* p_nnx_param, balg_ox_models_t* nnx_models);
int32_t select_tids_oc_model(balg_ox_param_t* p_nnx_param, balg_ox_models_t* nnx_models);

#endif
