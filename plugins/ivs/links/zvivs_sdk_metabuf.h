/* Meta buffers: the record of one frame of one channel while it travels through the links of a
 * container, its lists, the meta-buffer object (empty queues and a full queue of buffer pointers),
 * the algorithm-type names and the meta-buffer statistics.
 *
 * Buffers are never allocated per frame: each base link allocates a fixed set and circulates it.
 * A buffer is always in exactly one place (an empty queue, a producer, the full queue, a link or
 * the out callback); only its holder writes it. */
#ifndef ZVIVS_SDK_METABUF_H
#define ZVIVS_SDK_METABUF_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/common/os/zvivs_osa_que.h"
#include "plugins/common/os/zvivs_sdk_debug.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Capacity of a list, and so the most buffers one queue operation or one pass moves. */
#define ZVIVS_SDK_METABUF_MAX_BUFS (16)
/* Result slots (elements) of one buffer. */
#define ZVIVS_SDK_METABUF_MAX_ELEMS (32)
/* Algorithm types 0..254 have a name entry; types, skip bits and algorithm ids share one space. */
#define ZVIVS_SDK_ALG_TYPE_NUM (255)

/* Called as release(algorithm type, data, user) when the last link gives a buffer back. */
typedef int32_t (*zvivs_sdk_metabuf_release_fn)(uint32_t algType, void* data, void* user);

typedef struct zvivs_sdk_list_node_s {
    struct zvivs_sdk_list_node_s* next;
    struct zvivs_sdk_list_node_s* prev;
} zvivs_sdk_list_node_t;

typedef struct {
    uint32_t algType;  /* 0 = empty */
    uint32_t borrowed; /* 1: the data belongs to another buffer (a clone); never released here */
    void* data;
    void* user; /* handed back to the release function, usually the algorithm object */
    zvivs_sdk_metabuf_release_fn release;
} zvivs_sdk_metabuf_elem_t;

/* One timing entry per element index: 32-bit millisecond stamps, written only while time
 * statistics are on; the report fields sum what the algorithms report. */
typedef struct {
    uint32_t valid;
    uint32_t recv;
    uint32_t frameIn;
    uint32_t frameOut;
    uint32_t chListIn;
    uint32_t chListOut;
    uint32_t poolIn;
    uint32_t poolOut;
    uint32_t algIn;
    uint32_t algOut;
    uint32_t batch;
    uint32_t batchIdx;
    uint32_t outIn;
    uint32_t outOut;
    uint32_t cbOut;
    uint32_t unused0;
    uint32_t reportTime;
    uint32_t reportCountA;
    uint32_t reportCountB;
    uint32_t unused1[9];
} zvivs_sdk_metabuf_time_t;

typedef struct zvivs_sdk_metabuf_s {
    zvivs_sdk_list_node_t node; /* the links' internal lists */
    void* chnHandle;
    uint32_t frameId;
    uint32_t cameraId;
    uint32_t batchId;
    uint32_t reserved;  /* number of descriptors handed over together; not read by links */
    uint32_t cloneFlag; /* clones are not counted as output frames */
    uint32_t emptyQIdx; /* the empty queue the buffer goes back to */
    uint64_t skipMask0; /* bit t: algorithm type t does not run on this frame (t < 64) */
    uint32_t elemCount;
    zvivs_sdk_metabuf_elem_t elems[ZVIVS_SDK_METABUF_MAX_ELEMS];
    uint64_t skipMask1[3]; /* bits 64..255 */
    uint8_t spare[40];
    zvivs_sdk_metabuf_time_t time[ZVIVS_SDK_METABUF_MAX_ELEMS]; /* always the last part */
} zvivs_sdk_metabuf_t;

/* Bytes before the timing area: what links copy and clear while time statistics are off. */
#define ZVIVS_SDK_METABUF_HEAD_SIZE (offsetof(zvivs_sdk_metabuf_t, time))

/* Up to 16 buffers. On input to a get the count is the number wanted, on output the number
 * obtained. The trailing words belong to the base link (Flush calls carry the address of the
 * release flag in `tag`). Whoever builds a list clears all of it first. */
typedef struct {
    zvivs_sdk_metabuf_t* bufs[ZVIVS_SDK_METABUF_MAX_BUFS];
    uint32_t count;
    uintptr_t tag;
    int32_t* counter;
    int32_t counterStorage;
} zvivs_sdk_metabuf_list_t;

/* Filled by an algorithm during Process; the caller clears it and sets `enable` from the first
 * timing entry's valid word. */
typedef struct {
    uint32_t enable;
    uint32_t time;
    uint32_t countA;
    uint32_t countB;
} zvivs_sdk_alg_time_report_t;

typedef struct zvivs_sdk_metabuf_obj_s zvivs_sdk_metabuf_obj_t;

typedef struct {
    uint32_t emptyQueNum;
    uint32_t queDepth; /* every queue of the object */
    char name[128];
    uint32_t debug; /* passed to the queues */
} zvivs_sdk_metabuf_create_prm_t;

int32_t ZVIVS_SDK_Utils_MetaBufInit(void);
int32_t ZVIVS_SDK_Utils_MetaBufDeInit(void);
int32_t ZVIVS_SDK_Utils_MetaBufPrintObjName(void);
int32_t ZVIVS_SDK_Utils_MetaBufCreate(zvivs_sdk_metabuf_obj_t** out,
                                      const zvivs_sdk_metabuf_create_prm_t* prm);
int32_t ZVIVS_SDK_Utils_MetaBufDelete(zvivs_sdk_metabuf_obj_t* obj);
/* selector non-zero: buffers in empty queue 0; zero: buffers in the full queue. */
uint32_t ZVIVS_SDK_Utils_MetaBufGetQueCount(zvivs_sdk_metabuf_obj_t* obj, uint32_t selector);
uint32_t ZVIVS_SDK_Utils_MetaBufGetEmptyQueMaxLen(zvivs_sdk_metabuf_obj_t* obj);
int32_t ZVIVS_SDK_Utils_MetaBufGetEmpty(zvivs_sdk_metabuf_obj_t* obj,
                                        zvivs_sdk_metabuf_list_t* list, uint32_t emptyQIdx,
                                        uint32_t timeoutMs);
int32_t ZVIVS_SDK_Utils_MetaBufGetEmptyBuf(zvivs_sdk_metabuf_obj_t* obj, zvivs_sdk_metabuf_t** out,
                                           uint32_t emptyQIdx, uint32_t timeoutMs);
int32_t ZVIVS_SDK_Utils_MetaBufPutEmpty(zvivs_sdk_metabuf_obj_t* obj,
                                        zvivs_sdk_metabuf_list_t* list);
int32_t ZVIVS_SDK_Utils_MetaBufPutEmptyBuf(zvivs_sdk_metabuf_obj_t* obj, zvivs_sdk_metabuf_t* buf);
int32_t ZVIVS_SDK_Utils_MetaBufGetFull(zvivs_sdk_metabuf_obj_t* obj, zvivs_sdk_metabuf_list_t* list,
                                       uint32_t timeoutMs);
int32_t ZVIVS_SDK_Utils_MetaBufPutFull(zvivs_sdk_metabuf_obj_t* obj,
                                       zvivs_sdk_metabuf_list_t* list);
int32_t ZVIVS_SDK_Utils_MetaBufAddAlgTime(zvivs_sdk_metabuf_t* buf, uint32_t elemIdx,
                                          const zvivs_sdk_alg_time_report_t* report);

/* Meta-buffer statistics ("MetaBufDebug"), kept by the host link while time statistics run. */
typedef struct {
    char name[128];
    uint32_t frameStat;    /* 1 = whole-frame latency */
    uint32_t interval;     /* samples per cycle; below 1 means 100 */
    uint32_t frameAlgType; /* the element type whose "Out_In" stamp ends a frame */
    uint32_t print;        /* print every completed cycle */
    uint32_t algStat;      /* 1 = per-algorithm time */
    uint32_t reserved[27];
} zvivs_sdk_metabuf_debug_prm_t;

typedef struct zvivs_sdk_metabuf_debug_s zvivs_sdk_metabuf_debug_t;

int32_t ZVIVS_SDK_Utils_MetabufDebug_Init(void);
int32_t ZVIVS_SDK_Utils_MetabufDebugDeInit(void);
int32_t ZVIVS_SDK_Utils_MetabufDebugPrintObjName(void);
int32_t ZVIVS_SDK_Utils_MetaBufDebug_Create(zvivs_sdk_metabuf_debug_t** out,
                                            const zvivs_sdk_metabuf_debug_prm_t* prm);
int32_t ZVIVS_SDK_Utils_MetaBufDebug_Delete(zvivs_sdk_metabuf_debug_t* obj);
int32_t ZVIVS_SDK_Utils_MetaBufDebug_Process(zvivs_sdk_metabuf_debug_t* obj,
                                             const zvivs_sdk_metabuf_t* buf);
int32_t ZVIVS_SDK_Utils_MetaBufDebug_ProcessFrame(zvivs_sdk_metabuf_debug_t* obj,
                                                  const zvivs_sdk_metabuf_t* buf);
int32_t ZVIVS_SDK_Utils_MetaBufDebug_ProcessAlg(zvivs_sdk_metabuf_debug_t* obj,
                                                const zvivs_sdk_metabuf_t* buf);
/* One object, or every object when null; into the request's file when it names one. */
int32_t ZVIVS_SDK_Utils_MetaBufDebug_Print(zvivs_sdk_metabuf_debug_t* obj,
                                           const ZVIVS_SDK_DebugPrm* req);
int32_t ZVIVS_SDK_Utils_MetaBufDebug_Debug(zvivs_sdk_metabuf_debug_t* obj,
                                           const ZVIVS_SDK_DebugPrm* req);
/* The type's name; "none" with an error line for 255 and above; null for the unnamed 189..254. */
const char* ZVIVS_SDK_Utils_MetaBufDebug_GetAlgName(uint32_t algType);

#ifdef __cplusplus
}
#endif

#endif
