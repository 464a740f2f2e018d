/* Pipeline files: the reader that builds a container's dataflow from the named pipeline of a JSON
 * file (comments allowed), its "heterogenous" section, and the application object-type map.
 *
 * Pipeline file: {"pipeline": [{"pipelineName": "VDS_Alert", "alg": [{"algName": "...",
 * "linkmode": 0, "runmode": 0, "cpuId": -1, "batchSize": 0, "minSize": 0, "skipFrames": 0,
 * "skipFramesBegin": 0, "instMode": 0, "partModelPath": "", "maxObjNum": 0, "noAttach": 0,
 * "resCount": 0, "prevAlgName": "", PART fields...}, ...], "heterogenous": [...]}]}.
 * The file is outside input: a field of the wrong JSON type, and a value the framework cannot
 * honour, make the reader fail with -2 and a log line, after removing what it attached. */
#ifndef ZVIVS_SDK_PIPELINE_H
#define ZVIVS_SDK_PIPELINE_H

#include <stdint.h>

#include "plugins/ivs/links/zvivs_sdk_container.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZVIVS_SDK_PIPELINE_MAX_ALGS (256) /* rows of the link and run settings arrays */
#define ZVIVS_SDK_PART_MAX_DEVICES (5)
#define ZVIVS_SDK_PART_PATH_LEN (1024)

typedef int32_t (*zvivs_sdk_init_alg_fn)(uint32_t algId, zvivs_sdk_alg_desc_t* desc);
typedef int32_t (*zvivs_sdk_get_alg_id_fn)(const char* name, uint32_t* algId);

typedef struct {
    uint32_t skipFrames;
    uint32_t skipFramesBegin;
    char partModelPath[ZVIVS_SDK_PART_PATH_LEN];
    uint32_t maxObjNum;
    uint32_t algDepth; /* stages from this one to the end of the pipeline, its own included */
} zvivs_sdk_alg_run_cfg_t;

typedef struct {
    int32_t valid;
    int32_t first;
    int32_t second;
} zvivs_sdk_hw_device_t;

typedef struct {
    int32_t algId;
    int32_t skipFrames;
    int32_t skipFramesBegin;
    int32_t funcType;
    int32_t subFuncType;
    int32_t batchSize;
    int32_t imageType;
    char partModelPath[ZVIVS_SDK_PART_PATH_LEN];
    int32_t localFeat;
    int32_t reserved[32]; /* further fields of the caller, untouched */
    int32_t deviceCount;
    zvivs_sdk_hw_device_t devices[ZVIVS_SDK_PART_MAX_DEVICES];
    int32_t sceneType;
    int32_t subSceneType;
    int32_t algDepth;
} zvivs_sdk_alg_part_cfg_t;

/* PART instances; `capacity` is the number of records `parts` has room for (entries beyond it are
 * refused, not written). */
typedef struct {
    uint32_t count;
    zvivs_sdk_alg_part_cfg_t* parts;
    uint32_t capacity;
} zvivs_sdk_alg_part_list_t;

typedef struct {
    uint32_t valid;
    uint32_t deviceType;
    uint32_t deviceId;
} zvivs_sdk_alg_dev_bind_t;

typedef struct {
    uint64_t mask[4]; /* bit set: the algorithm is not bound on this camera */
    zvivs_sdk_alg_dev_bind_t binds[256];
} zvivs_sdk_hetero_camera_t;

/* Uses per device: type 0; type 4 ids 0-1; type 3 ids 0-3; type 1 ids 0-2; type 2 ids 0-3. */
typedef struct {
    uint32_t counters[14];
} zvivs_sdk_hetero_dev_use_t;

typedef struct {
    uint32_t request; /* 1: read the "heterogenous" section */
    uint32_t cameraNum;
    uint64_t commonMask[4];
    zvivs_sdk_hetero_camera_t cameras[ZVIVS_SDK_CONTAINER_MAX_CAMERAS];
    zvivs_sdk_hetero_dev_use_t devUse[256];
} zvivs_sdk_heterogenous_cfg_t;

typedef struct {
    const char* pPipelineName;
    zvivs_sdk_container_ops_t* Container;
    zvivs_sdk_init_alg_fn InitAlgFunc;
    zvivs_sdk_get_alg_id_fn GetAlgIDFunc;
    uint64_t* AlgMsk;                  /* ids 0..63; a set bit: not in the pipeline */
    uint64_t* AlgMskExt;               /* optional: three words for ids 64..255 */
    zvivs_sdk_alg_link_cfg_t* linkCfg; /* optional: 256 rows by algorithm id */
    zvivs_sdk_alg_run_cfg_t* runCfg;   /* optional: 256 rows by algorithm id */
    zvivs_sdk_alg_part_list_t* partList;
    zvivs_sdk_heterogenous_cfg_t* heteroCfg;
} zvivs_sdk_pipeline_create_info_t;

/* path null: the environment variable IVS_PIPELINE_CFG_FILE. 0, -1 (no pipeline, no file, nothing
 * attached) or -2 (malformed file or values the framework cannot honour); the status of the last
 * look-up otherwise. */
int32_t ZVIVS_SDK_CreatePipelineByCfg(const char* path, zvivs_sdk_pipeline_create_info_t* info);
int32_t ZVIVS_SDK_CheckHeterogenousDevice(int32_t deviceType, int32_t deviceId, uint32_t algId,
                                          zvivs_sdk_heterogenous_cfg_t* cfg);

/* Object-type map: tables of 65536 entries each; 0 with at least one mapping, -1 or -2 otherwise.
 */
int32_t ZVIVS_SDK_ParseAppObjMapJson(const char* objMapFile, int32_t* appToAlg, int32_t* algToApp,
                                     int32_t* validObjMapNum, const char* proAppType);

#ifdef __cplusplus
}

#include <nlohmann/json_fwd.hpp>
int32_t ZVIVS_SDK_GetStaticHeterogenousCfg(const nlohmann::json& section,
                                           zvivs_sdk_get_alg_id_fn getAlgId,
                                           zvivs_sdk_heterogenous_cfg_t* cfg);
#endif

#endif
