/* The link objects of the IVS plug-in and their bridges.
 *
 * A link object ("alg_od_cnn", "alg_md", "alg_od_mov", "alg_ot_cnn", "alg_Article") is reached
 * only through its descriptor (zvivs_sdk_alg_desc.h); it never calls an algorithm library itself
 * but a bridge: a table of six operations that turns the link records into the library's records
 * and back. Each link object keeps one module state per process (reference counted), its live
 * objects in a list, and its result records in queues: a result published into a meta buffer
 * comes back through the release function stored with it, and a link object whose records are
 * all out waits for the next release (back-pressure, never an allocation per frame).
 *
 * The bridges reference their libraries weakly: a plug-in built without a library still links,
 * and that bridge's Init fails with its log line, so the attach of its link object fails cleanly.
 */
#ifndef ZVIVS_SDK_ALG_OPS_H
#define ZVIVS_SDK_ALG_OPS_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ivs/links/zvivs_sdk_alg_desc.h"
#include "plugins/ivs/links/zvivs_sdk_metabuf.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bridge operation table: Create, Process, Control, Delete, Init, DeInit. Process(handle, input,
 * outputs, report): `outputs` holds one output record per picture; `report` may be null. */
typedef struct {
    int32_t (*Create)(void** handle, void* createPrm);
    int32_t (*Process)(void* handle, void* input, void* outputs,
                       zvivs_sdk_alg_time_report_t* report);
    int32_t (*Control)(void* handle, void* control);
    int32_t (*Delete)(void* handle);
    int32_t (*Init)(void);
    int32_t (*DeInit)(void);
} zvivs_sdk_alg_ops_t;

extern const zvivs_sdk_alg_ops_t OD_IVS_CNN_V1;
extern const zvivs_sdk_alg_ops_t MD_V1;
extern const zvivs_sdk_alg_ops_t OD_CNN_MOV_V1;
extern const zvivs_sdk_alg_ops_t OT_IVS_CNN_V3;
extern const zvivs_sdk_alg_ops_t ARTICLE_V1;

/* Descriptor initialisers (ids 4, 7, 6, 5, 8 of the business layer). */
int32_t ZVIVS_SDK_Init_OD_IVS_CNN_Desc(zvivs_sdk_alg_desc_t* desc);
int32_t ZVIVS_SDK_Init_MD_Desc(zvivs_sdk_alg_desc_t* desc);
int32_t ZVIVS_SDK_Init_OD_CNN_MOV_Desc(zvivs_sdk_alg_desc_t* desc);
int32_t ZVIVS_SDK_Init_OT_IVS_CNN_Desc(zvivs_sdk_alg_desc_t* desc);
int32_t ZVIVS_SDK_Init_TBA_Desc(zvivs_sdk_alg_desc_t* desc);

/* Attribute queues of a behaviour link object (slot: 24 bytes {queue, elements, count, type}). */
int32_t ZVIVS_SDK_ALG_Article_GetTBAAttrInfoQue(void* obj, int32_t type, void** slot);
int32_t ZVIVS_SDK_ALG_Article_GetValidAttrQueNum(void* obj, int32_t* num);
int32_t ZVIVS_SDK_ALG_Article_CreateTBAAttrInfoQueByAttrType(void* obj, int32_t type,
                                                             uint32_t count);
int32_t ZVIVS_SDK_ALG_Article_FreeTBAAttrInfoQueByAttrType(void* obj, int32_t type);

/* CPU memory of the link modules: a tracked host-CPU handle, and zeroed allocations from it. */
int32_t ZVIVS_SDK_Utils_CpuMem_Create(ZVIVS_SDK_Utils_MemHndl* handle, const char* name);
void* ZVIVS_SDK_Utils_Mem_CallocCpu_WithName(ZVIVS_SDK_Utils_MemHndl handle, size_t size,
                                             const char* name);

/* A detector's 104-byte motion information into a 536-byte motion-detection record. */
int32_t ZVIVS_SDK_OdMotionToMdResult(const void* motionInfo, void* mdResult);

/* Motion-detection result, meta-buffer type 127: the background picture at 0 and the foreground
 * picture at 536 (their planes are the record's own buffers), the motion boxes and the boxes of
 * motion tracks (8-byte rectangles), the invalid-frame flag, and at 1108 the library's skipped
 * flag (1: the frame was skipped and the previous result repeated). */
typedef struct {
    uint8_t bg[536];
    uint8_t fg[536]; /* 536 */
    int32_t det_num; /* 1072 */
    uint8_t reserved0[4];
    void* det;       /* 1080 */
    int32_t trk_num; /* 1088 */
    uint8_t reserved1[4];
    void* trk;            /* 1096 */
    int32_t invalid_flag; /* 1104 */
    int32_t skipped_flag; /* 1108 */
    /* What the record owns beyond the published layout. */
    uint8_t* fg_buf; /* 1112 */
    uint8_t* bg_buf; /* 1120 */
    uint32_t counters[2];
} zvivs_sdk_md_result_t;

#ifdef __cplusplus
}
static_assert(sizeof(zvivs_sdk_alg_ops_t) == 48, "bridge table of six entries");
static_assert(offsetof(zvivs_sdk_md_result_t, det_num) == 1072, "md 1072");
static_assert(offsetof(zvivs_sdk_md_result_t, det) == 1080, "md 1080");
static_assert(offsetof(zvivs_sdk_md_result_t, trk_num) == 1088, "md 1088");
static_assert(offsetof(zvivs_sdk_md_result_t, trk) == 1096, "md 1096");
static_assert(offsetof(zvivs_sdk_md_result_t, invalid_flag) == 1104, "md 1104");
static_assert(offsetof(zvivs_sdk_md_result_t, skipped_flag) == 1108, "md 1108");
#endif

#endif
