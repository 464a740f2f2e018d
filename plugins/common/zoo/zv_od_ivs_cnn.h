/* The object-detection service of the model zoo: a neural-network detector on video frames, with
 * its per-scene model choice, its control entry and debug console "balg_od", the export of the
 * detection layers' feature maps and the CNN motion detection as its sub-operator.
 *
 * Order: ZV_OD_IVS_CNN_Init once (then control command 8 to register the console); per instance
 * OD_IVS_CNN_CalcMemSize, ZV_OD_IVS_CNN_Create, any sequence of process, control and feature
 * calls from one thread, ZV_OD_IVS_CNN_Destroy; ZV_OD_IVS_CNN_Uninit once at the end.
 * Status: 0; -15 bad argument, damaged handle or memory shortage; -2 unsupported scene, function
 * or console line; -1 general failure; -6 unsupported threshold command; other negative values
 * pass through from the callee that failed. The model keys come from balg_ox_set_model_key
 * (ModelKeys.h) before the first handle. */
#ifndef KV_PLUGIN_ZOO_ZV_OD_IVS_CNN_H
#define KV_PLUGIN_ZOO_ZV_OD_IVS_CNN_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/common/zoo/ZooRecords.h"
#include "plugins/common/zoo/zvivs_alg_cmd.h"
#include "plugins/common/zoo/zvivs_od_feature.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Commands of ZVIVS_OD_Control beside those of zvivs_alg_cmd.h. */
#define ZVIVS_OD_CMD_SET_SENSITY (ZVIVS_ALG_CMD_SET_SENSITY | (1 << 8)) /* 277 */
#define ZVIVS_OD_CMD_GET_FEATURE_SIZE 1024
#define ZVIVS_OD_CMD_SET_RECT 1025
#define ZVIVS_OD_CMD_SET_REGION_FILTER 1034
#define ZVIVS_OD_CMD_SET_SKIP_FRAME 1037

/* Threshold commands of od_control_set_thresh. */
#define ZVIVS_OD_SET_THRESH_SHOW 1
#define ZVIVS_OD_SET_THRESH_EXT_DSGIGN 4
#define ZVIVS_OD_SET_THRESH_SRC_THRESH 5
#define ZVIVS_OD_SET_THRESH_VAlUE_FILTER_LINER 6

/* ---- feature export -------------------------------------------------------------------------- */
typedef struct {
    int32_t total; /* elements */
    int32_t width;
    int32_t height;
    int32_t channels;
    int32_t layer_num; /* block 0: the detector's number of detection layers */
    uint8_t reserved[108];
} zvivs_od_feat_size_block_t;

/* Command 1024. Block 0 the feature buffer, block 1 the data buffer, block 2 the anchor record. */
typedef struct {
    int32_t byte_size; /* 128 */
    int32_t layer_id;  /* in: the layer asked for */
    zvivs_od_feat_size_block_t block[3];
} zvivs_od_get_feature_size_t;

/* ---- region filter (command 1034): a first field not read, then the region list ------------- */
typedef struct {
    int32_t num; /* polygons; 1 is the only count used */
    zvivs_alg_polygon_t polygon;
} zvivs_od_region_list_t;

typedef struct {
    uint8_t reserved[8];
    const zvivs_od_region_list_t* region;
} zvivs_od_region_filter_t;

/* ---- the service -------------------------------------------------------------------------- */
int32_t ZV_OD_IVS_CNN_Init(void);
int32_t ZV_OD_IVS_CNN_Uninit(void);
int32_t OD_IVS_CNN_CalcMemSize(const zvivs_od_algorithm_info_t* pParam);
int32_t ZV_OD_IVS_CNN_Create(void** pHandle, const zvivs_od_algorithm_info_t* pParam);
/* 1 <= num <= 32 pictures; one frame result per picture (at most 100 objects each). */
int32_t ZV_OD_IVS_CNN_ProcessV1(void* pHandle, const zvivs_pic_t* input,
                                zvivs_od_result_v1_t* result, int32_t num);
/* The change process: each input entry's pic_v2 points to two pictures, the current one and the
 * background behind it. */
int32_t ZVIVS_BALG_OD_Process(void* pHandle, zvivs_od_input_v2_t* input,
                              zvivs_od_output_v2_t* output, int32_t num);
int32_t ZV_OD_IVS_CNN_Destroy(void* pHandle);
#ifdef KV_ZOO_IDS_BUILD
/* The IDS build's per-frame entry of the event plug-ins: 1 <= num <= 32 ready detection inputs
 * into their outputs, without picture conversion. */
int32_t ZV_OD_IVS_CNN_ProcessV3(void* pHandle, zvivs_od_input_v2_t* input,
                                zvivs_od_output_v2_t* result, int32_t num);
int32_t ZV_OD_ProcessV3(void* pHandle, zvivs_od_input_v2_t* input, zvivs_od_output_v2_t* output,
                        int32_t num);
#endif
int32_t ZVIVS_OD_Control(void* pHandle, int32_t cmd, void* prm);
/* num must not exceed the model's batch size: the frames of the last batch the model ran. */
int32_t ZV_OD_IVS_CNN_GetFeatureByLayerid(void* pHandle, int32_t layer_id,
                                          zvivs_od_feature_t** feature, int32_t num);

/* The rule module's wrappers. */
int32_t ZV_OD_Init(void);
int32_t ZV_OD_Uninit(void);
int32_t ZV_OD_CalcMemSize(const zvivs_od_algorithm_info_t* pParam);
int32_t ZV_OD_Create(void** pHandle, const zvivs_od_algorithm_info_t* pParam);
int32_t ZV_OD_Destroy(void* pHandle);

/* The console dispatcher of "balg_od" (argv[1] the command word). */
int32_t od_debug_callback(int32_t argc, char** argv);

#ifdef __cplusplus
}
static_assert(sizeof(zvivs_od_feat_size_block_t) == 128, "size block of 128 bytes");
static_assert(offsetof(zvivs_od_get_feature_size_t, block) == 8, "block 0 at 8");
#endif

#endif
