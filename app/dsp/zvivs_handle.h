// The algorithm plug-in interface as the host drives it: the records that cross between the
// program and a separately built plug-in, and the slots of the 928-byte handle table.
//
// A handle is a table of function pointers whose first word is the plug-in's private context and
// whose common interface starts at the second word. Slots before byte 520 belong to the common
// interface and take (handle + 8) first; the slots from 520 on take the handle itself.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZVIVS_CAPS_SIZE 1024
#define ZVIVS_HANDLE_SIZE 928

/* Capability record fields (byte offsets). */
#define ZVIVS_CAPS_SCHEDULE_MODE 4
#define ZVIVS_CAPS_MAX_CHANNEL 16
#define ZVIVS_CAPS_MAX_RULE 20
#define ZVIVS_CAPS_BATCH_SIZE 672
#define ZVIVS_CAPS_PIPELINE_TYPE 676
#define ZVIVS_CAPS_SOURCE_MODE 680
#define ZVIVS_CAPS_FUNC_MASK 688
#define ZVIVS_CAPS_CFG_PATH 712
#define ZVIVS_CAPS_WORD_720 720

/* Handle slots (byte offsets). */
#define ZVIVS_SLOT_UPDATE_VIDEO_INFO 8
#define ZVIVS_SLOT_SET_ENABLE 24
#define ZVIVS_SLOT_SET_PARAM_CONSOLE 48
#define ZVIVS_SLOT_UPDATE_RULE_INFO 56
#define ZVIVS_SLOT_UPDATE_SCENE_INFO 64
#define ZVIVS_SLOT_UPDATE_ALG_INFO 72
#define ZVIVS_SLOT_DESTROY 112
#define ZVIVS_SLOT_DEBUG 144
#define ZVIVS_SLOT_GET_VERSION 160
#define ZVIVS_SLOT_PROCESS_IMAGE_MULTI 520
#define ZVIVS_SLOT_REG_PROCESS_DONE 528
#define ZVIVS_SLOT_REG_RELEASE_IMAGE 536
#define ZVIVS_SLOT_REG_INPUT_SIGNAL 544
#define ZVIVS_SLOT_GET_RESULTS 552
#define ZVIVS_SLOT_RELEASE_RESULTS 560
#define ZVIVS_SLOT_GET_RESULTS_V2 568
#define ZVIVS_SLOT_REG_INPUT_SP 584
/* The multi-data slots of the traffic-facility plug-in. */
#define ZVIVS_SLOT_PROCESS_MULTI_DATA 624
#define ZVIVS_SLOT_RELEASE_MULTI_RESULTS 632
#define ZVIVS_SLOT_GET_MULTI_RESULTS 640
#define ZVIVS_SLOT_REG_RELEASE_MULTI 648

/* Algorithm-information command codes. */
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT 0x2000
#define ZVIVS_VDS_ALG_REGION 0x2002
#define ZVIVS_VDS_ALG_CHN_REMOVE 0x2006
#define ZVIVS_VDS_ALG_CHN_VALUE 0x200F
#define ZVIVS_VDS_ALG_CHN_ADD 0x2019

/* Image record, 536 bytes: the plug-in contract's picture record (zvivs_pic_v2_t of
 * plugins/common/zvivs_vds_api.h), under the names this layer uses. */
typedef struct {
    uint32_t width;
    uint32_t height;
    uint32_t stride; /* bytes between rows of the first plane */
    uint32_t channel;
    uint32_t imgFormat; /* 16: colour space, 12 semi-planar U first, 15 semi-planar V first */
    uint32_t uvStride;  /* 20: bytes between rows of the chroma plane */
    uint32_t cameraId;  /* 24: the channel index */
    uint32_t rotateFlags;
    int16_t startX; /* 32 */
    int16_t startY;
    uint32_t timestampLow;  /* 36 */
    uint32_t timestampHigh; /* 40 */
    int32_t fps;            /* 44: frame rate x 100 */
    int8_t light;           /* 48 */
    int8_t lens;
    uint8_t reserved0[128 - 50];
    uint64_t virAddr[3]; /* 128: CPU addresses of the planes */
    uint8_t reserved1[256 - 152];
    uint64_t phyAddr[3]; /* 256: their physical addresses */
    uint8_t reserved2[384 - 280];
    void* hostPriv;    /* 384: kept untouched by the plug-in */
    void* picExt;      /* 392: the plug-in's while a call runs */
    void* perFrameCfg; /* 400 */
    uint32_t byteSize; /* 408: 536 */
    uint32_t frmSeq;   /* 412: frame index */
    uint8_t reserved3[536 - 416];
} ZVIVS_IMAGE_S;

/* Result record, 176 bytes. */
typedef struct {
    uint8_t reserved0[56];
    ZVIVS_IMAGE_S* image; /* 56 */
    uint8_t data[176 - 64];
} ZVIVS_RESULT_S;

typedef struct {
    void* fn;
    void* ctx;
} ZVIVS_CB_PAIR;

/* What the plug-in calls back (ctx is the registered context). */
typedef int (*ZVIVS_ProcessDoneCb)(void* ctx);
typedef int (*ZVIVS_ReleaseImageCb)(void* ctx, ZVIVS_IMAGE_S** images, int count);
typedef int (*ZVIVS_InputSignalCb)(void* ctx, void* arg);
typedef int (*ZVIVS_SelectPicCb)(void* ctx, void* rec, void* arg, int* flag);

/* Slot signatures. */
typedef int (*ZVIVS_SetEnableFn)(void* ci, int enable);
typedef int (*ZVIVS_SetParamConsoleFn)(void* ci, const char* text);
typedef int (*ZVIVS_UpdateAlgInfoFn)(void* ci, void* cmd);
typedef int (*ZVIVS_DestroyFn)(void* ci);
typedef int (*ZVIVS_DebugFn)(void* ci, int argc, char** argv);
typedef int (*ZVIVS_GetVersionFn)(void* ci, void* version);
typedef int (*ZVIVS_ProcessImageMultiFn)(void* h, int count, ZVIVS_IMAGE_S** images,
                                         ZVIVS_RESULT_S* result);
typedef int (*ZVIVS_RegCbFn)(void* h, const ZVIVS_CB_PAIR* cb);
typedef int (*ZVIVS_ReleaseResultsFn)(void* h, int count, ZVIVS_RESULT_S** results);
typedef int (*ZVIVS_GetResultsV2Fn)(void* h, int* count, ZVIVS_RESULT_S** results, int* endFlag);
typedef int (*ZVIVS_RegInputSpFn)(void* h, const void* record128);

#ifdef __cplusplus
#define ZVIVS_SLOT(type, handle, off) \
    (*reinterpret_cast<type*>(static_cast<uint8_t*>(handle) + (off)))
#else
#define ZVIVS_SLOT(type, handle, off) (*(type*)((uint8_t*)(handle) + (off)))
#endif
#define ZVIVS_CI(handle) ((void*)((uint8_t*)(handle) + 8))

#ifdef __cplusplus
}
#endif
