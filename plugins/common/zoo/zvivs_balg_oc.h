/* The object-classification service: a handle classifies the objects of a frame with the models
 * chosen for its function, sub-function, scene and image type (one model below sub-function 128,
 * every model of the handle from 128 on), answers the models' memory, layer and version commands
 * and offers the debug console "balg_oc". A handle is used by one thread at a time. */
#ifndef KV_PLUGIN_ZOO_ZVIVS_BALG_OC_H
#define KV_PLUGIN_ZOO_ZVIVS_BALG_OC_H

#include <stdint.h>

#include "plugins/common/zoo/ZooRecords.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZVIVS_OC_MAX_OBJ_NUM 100
#define ZVIVS_ALG_SUB_FUNC_SUPPLE_PED_ATTR 128
#define ZVIVS_ALG_CMD_GET_IMAGE_OUTPUT_FEATURE 22
#define ZVIVS_BALG_CMD_UPDATE_IMAGE_TYPE 1536

/* pParam is a zvivs_alg_oc_create_t. */
int32_t ZVIVS_BALG_OC_Create(void** pHandle, const void* pParam);
/* input wraps a zvivs_alg_oc_input_t (data), output wraps the output objects (data). */
int32_t ZVIVS_BALG_OC_ProcessVx(void* handle, const zvivs_alg_oc_wrapper_t* input,
                                zvivs_alg_oc_wrapper_t* output);
int32_t ZVIVS_BALG_OC_ProcessInner(void* handle, const zvivs_alg_oc_input_t* input,
                                   zvivs_alg_oc_wrapper_t* output);
int32_t ZVIVS_BALG_OC_ProcessAttr(void* handle, const zvivs_alg_oc_input_t* input,
                                  zvivs_alg_oc_wrapper_t* output);
int32_t ZVIVS_BALG_OC_Control(void* handle, int32_t cmd, void* prm);
int32_t ZVIVS_BALG_OC_Release(void* handle);
#ifdef KV_ZOO_IDS_BUILD
/* The IDS build's bring-up and take-down of the classification library: nothing to do, 0. */
int32_t ZVIVS_BALG_OC_Init(void);
int32_t ZVIVS_BALG_OC_DeInit(void);
#endif

/* The outer names: any result that is not negative becomes 0. */
int32_t ZVIVS_ALG_OC_Create(void** pHandle, const void* pParam);
int32_t ZVIVS_ALG_OC_Control(void* handle, int32_t cmd, void* prm);

/* The console's dispatcher (argv[1] the command). */
int32_t oc_debug_callback(int32_t argc, char** argv);

#ifdef __cplusplus
}
#endif

#endif
