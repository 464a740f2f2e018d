// The shared VDS service: several workflow instances share one plug-in handle. Per kind
// (object detection "bmd", power detection "ptd") a list of shared handles, each with up to four
// channels; every workflow instance gets its own service table bound to one channel, with its
// own result queue and result thread.
#pragma once

#include <stdint.h>

#include "app/dsp/zvivs_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    const char* algLibPath;
    const char* cfgFilePath;
    uint32_t cameraWord;
    uint8_t share;    /* 0: always a new handle */
    uint8_t chnLimit; /* channels per handle; 0 means 4, more than 4 counts as 4 */
    uint8_t pad[2];
    uint32_t scheduleMode; /* 1 synchronous, 2 asynchronous */
    uint32_t maxChnNum;
    uint32_t pipelineType;
    uint32_t sourceMode;
    uint64_t funcMask;
    void* userCtx;
} ALG_VDS_CREATE_PARAM;

/* Callbacks for the workflow (type 1, 2 and 0x80 of OpRegCallback). */
typedef void (*ALG_VDS_RESULT_CB)(void* userCtx, ZVIVS_RESULT_S* result);
typedef void (*ALG_VDS_IMAGE_RELEASE_CB)(void* userCtx, ZVIVS_IMAGE_S* image);
typedef int (*ALG_VDS_SELECT_PIC_CB)(void* userCtx, void* rec, void* arg, int* flag);

#define ALG_VDS_CB_RESULT 1
#define ALG_VDS_CB_IMAGE_RELEASE 2
#define ALG_VDS_CB_SELECT_PIC 0x80

struct ALG_VDS_PRIV;

typedef struct ALG_VDS_SERVICE {
    struct ALG_VDS_PRIV* priv; /* null once stopped */
    uint32_t chnIndex;
    int (*OpSetEnable)(struct ALG_VDS_SERVICE* s, uint8_t enable);
    int (*OpSetChnParam)(struct ALG_VDS_SERVICE* s, uint32_t value);
    int (*OpSetChnParamWait)(struct ALG_VDS_SERVICE* s, uint32_t value, uint32_t timeoutMs);
    int (*OpProcessImage)(struct ALG_VDS_SERVICE* s, int count, ZVIVS_IMAGE_S** images,
                          ZVIVS_RESULT_S* result);
    int (*OpUpdateAlgorithmInfo)(struct ALG_VDS_SERVICE* s, void* cmd);
    int (*OpGetVersion)(struct ALG_VDS_SERVICE* s, void* version);
    int (*OpGetCap)(struct ALG_VDS_SERVICE* s, void* caps);
    int (*OpRegCallback)(struct ALG_VDS_SERVICE* s, uint32_t type, void* fn);
    int (*OpDebug)(struct ALG_VDS_SERVICE* s, int argc, char** argv);
    int (*OpConsole)(struct ALG_VDS_SERVICE* s, int argc, char** argv);
} ALG_VDS_SERVICE;

int ALG_vdsBmdCreate(const ALG_VDS_CREATE_PARAM* param, ALG_VDS_SERVICE** service);
int ALG_vdsBmdDestroy(ALG_VDS_SERVICE* service);
int ALG_vdsPtdCreate(const ALG_VDS_CREATE_PARAM* param, ALG_VDS_SERVICE** service);
int ALG_vdsPtdDestroy(ALG_VDS_SERVICE* service);

#ifdef __cplusplus
}
#endif
