/* Container: the dataflow engine behind one business object. Algorithms are attached by their
 * descriptors (zvivs_sdk_alg_desc.h); each becomes a base link (or joins a parallel one), the
 * container's host link hands every finished frame to the out data callback. Reached only through
 * its operation table, whose first word is the container object.
 *
 * Order of use: Create, AlgAttach (all algorithms), AddChannel, then PutData / ConfigChannel /
 * Config / FlushChannel / UpdateChannel / CheckCameraInfo, DelChannel, Destroy. Every operation
 * waits until every link concerned has acted; frames are never lost: flushing and deleting a
 * channel wait until every frame put in has come out. */
#ifndef ZVIVS_SDK_CONTAINER_H
#define ZVIVS_SDK_CONTAINER_H

#include <stdint.h>

#include "plugins/common/os/zvivs_osa_thr.h"
#include "plugins/common/os/zvivs_sdk_debug.h"
#include "plugins/ivs/links/zvivs_sdk_alg_desc.h"
#include "plugins/ivs/links/zvivs_sdk_metabuf.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZVIVS_SDK_CORE_VERSION_MAJOR (4)
#define ZVIVS_SDK_CORE_VERSION_MINOR (4)
#define ZVIVS_SDK_CORE_VERSION_PATCH (0)
#define ZVIVS_SDK_CORE_VERSION ((4u << 24) | (4u << 16) | (0u << 8))
#define ZVIVS_SDK_CONTAINER_MAX_ALGS (64)
#define ZVIVS_SDK_CONTAINER_MAX_CHN_ALGS (64)
#define ZVIVS_SDK_CONTAINER_MAX_CAMERAS (256)
#define ZVIVS_SDK_FRAME_MAX_ENTRIES (32)

/* Attach run flags. */
#define ZVIVS_SDK_RUN_MULTI_CAMERA (0x1u) /* one handle per camera; single mode only */
#define ZVIVS_SDK_RUN_INOUT_DIFF \
    (0x2u) /* synchronous: processing on the link task; single mode only */
#define ZVIVS_SDK_RUN_NO_ORDER (0x4u)
#define ZVIVS_SDK_RUN_UNIFIED_POST \
    (0x8u) /* parallel only: PostProcess becomes the link's output hook */
#define ZVIVS_SDK_RUN_NEW_LINK (0x10u) /* always start a new link */

/* Called on the host link's task for every finished frame. */
typedef int32_t (*zvivs_sdk_out_data_cb)(void* chnHandle, zvivs_sdk_metabuf_t* buf);

/* Thread monitor record handed to every base link: {callback, argument, period, timeout}. */
typedef ZVIVS_SDK_Osa_ThrMonitorAttr zvivs_sdk_thr_monitor_t;

typedef struct zvivs_sdk_container_init_s {
    char name[128];
    uint32_t bufFactorA; /* meta buffers per base link: max(16, A x B) */
    uint32_t bufFactorB;
    uint32_t debug;       /* statistics of the OS objects the container creates */
    uint32_t poolThreads; /* shared pool "ThrPool_baselink", at most 9999 */
    uint32_t perCpuThreads;
    zvivs_sdk_out_data_cb outDataCb; /* required */
    uint32_t maxBatch;
    uint32_t minBatch;
    uint32_t bufFactorBSync; /* B for synchronous links, when not 0 */
    uint32_t metabufMaxNum;  /* must be ZVIVS_SDK_METABUF_MAX_BUFS (0 accepted with a warning) */
    uint32_t version;        /* major << 24 | minor << 16 | patch << 8; major must be 4 */
    uint32_t poolPolicy;     /* 0: policy 0 at the middle round-robin priority */
    uint32_t poolPriority;
    uint32_t perHandleTracking;
    uint32_t linkTskPolicy; /* 0: default task at priority 64 */
    uint32_t linkTskPriority;
    const zvivs_sdk_thr_monitor_t* thrMonitor; /* optional */
    uint32_t poolBind;                         /* 1: per-CPU binding of the pool's workers */
} zvivs_sdk_container_init_t;

/* Attach record; the pipeline file's link settings (zvivs_sdk_alg_link_cfg_t) are this record. */
typedef struct {
    int32_t linkMode;  /* 0 single (a new stage), 1 parallel (joins the current link) */
    int32_t prevAlgId; /* 0 none: the new algorithm runs behind this one on the same link */
    int32_t runFlags;  /* ZVIVS_SDK_RUN_* */
    int32_t attachWord;
    int32_t cpuId;    /* -1 any, 0..min(CPUs, 15) - 1 */
    int32_t maxBatch; /* 0: the container's */
    int32_t minBatch; /* 0: the container's */
    int32_t poolQueAttr;
    int32_t priority;
    int32_t reserved[7];
} zvivs_sdk_alg_attach_prm_t;
typedef zvivs_sdk_alg_attach_prm_t zvivs_sdk_alg_link_cfg_t;

/* One algorithm of a channel record (128 bytes). */
typedef struct {
    uint32_t byteSize;
    uint32_t algId;
    int32_t cameraId;     /* -1 none or all */
    int32_t prevCameraId; /* -1 none (update only) */
    void*
        data; /* create info; camera info (CheckCameraInfo); control payload; flush: &releaseFlag */
    void* algHandle;      /* written back by create and update */
    uint32_t delayCreate; /* 1: created later by Config command 3 */
    uint32_t dataLen;     /* camera information length, 0 meaning 512 */
    void* threadCfg;      /* 128-byte thread configuration of an exclusive handle */
    uint32_t exclusive;
    uint8_t rest[76];
} zvivs_sdk_chn_alg_t;

/* Flush modes of the count word in CHN_FLUSH messages. */
#define ZVIVS_SDK_FLUSH_BEGIN (0)
#define ZVIVS_SDK_FLUSH_HANDLE (1)
#define ZVIVS_SDK_FLUSH_END (-1)

typedef struct {
    void* chnHandle;
    int32_t count; /* entries, or the flush mode */
    uint32_t reserved;
    zvivs_sdk_chn_alg_t entries[ZVIVS_SDK_CONTAINER_MAX_CHN_ALGS];
} zvivs_sdk_chn_prm_t;

typedef struct {
    uint32_t type;
    void* data;
} zvivs_sdk_frame_entry_t;

typedef struct {
    uint32_t frameIdx;
    uint32_t entryNum; /* at most 32 */
    uint64_t algMask0; /* skip bits 0..63 */
    uint32_t cameraId;
    uint32_t batchIdx;
    uint32_t descNum; /* descriptors handed over together */
    zvivs_sdk_frame_entry_t entries[ZVIVS_SDK_FRAME_MAX_ENTRIES];
    uint64_t algMask1[3]; /* skip bits 64..255 */
} zvivs_sdk_frame_desc_t;

/* Configuration commands (Config) and the base link's ALG_CONFIG sub-commands. */
#define ZVIVS_SDK_CONTAINER_CMD_BIND_CPU (1)
#define ZVIVS_SDK_CONTAINER_CMD_BIND_CAMERA (2)
#define ZVIVS_SDK_CONTAINER_CMD_ADD_ALGCHL (3)
#define ZVIVS_SDK_CONTAINER_CMD_SET_ALG_EN (4)
#define ZVIVS_SDK_CONTAINER_CMD_SET_SCHEDULE (5)
#define ZVIVS_SDK_CONTAINER_CMD_CONFIG_ALGHDL (6)
#define ZVIVS_SDK_CONTAINER_CMD_GET_BIND_CAMERA (7)

/* Head of every configuration record; the payload size is byteSize. */
typedef struct {
    uint32_t byteSize;
    uint32_t cmd;
} zvivs_sdk_container_cfg_t;

typedef struct {
    uint32_t byteSize;
    uint32_t cmd; /* 1 */
    void* chnHandle;
    void* algHandle;
    uint32_t algId;
    int32_t cpuId;
} zvivs_sdk_cfg_bind_cpu_t;

/* Commands 2 and 7 (byte size 128). */
typedef struct {
    uint32_t byteSize;
    uint32_t cmd;
    void* chnHandle;
    void* algHandle;
    int32_t* cameraIds; /* command 7: the place for the bound camera */
    uint32_t cameraCount;
    uint32_t algId;
    uint32_t op; /* 1 bind, other unbind */
    uint8_t rest[84];
} zvivs_sdk_cfg_bind_camera_t;

typedef struct {
    uint32_t byteSize;
    uint32_t cmd; /* 3 */
    void* chnHandle;
    void* createPrm;
    void* algHandle; /* in: existing handle or null; out: the new one */
    zvivs_sdk_cfg_bind_camera_t* bindCamera;
    zvivs_sdk_cfg_bind_cpu_t* bindCpu;
    uint32_t algId;
    uint32_t del; /* 0 create, 1 delete */
    void* threadCfg;
    uint32_t exclusive;
} zvivs_sdk_cfg_add_algchl_t;

typedef struct {
    uint32_t byteSize;
    uint32_t cmd; /* 4 */
    uint32_t algId;
    uint32_t enable;
    void* chnHandle;
    void* algHandle; /* null: every handle of the id */
} zvivs_sdk_cfg_alg_en_t;

typedef struct {
    uint32_t byteSize;
    uint32_t cmd;          /* 5 */
    uint32_t scheduleType; /* 1 by algorithm handle, other by algorithm type */
} zvivs_sdk_cfg_schedule_t;

typedef struct {
    uint32_t byteSize;
    uint32_t cmd; /* 6 */
    uint32_t algId;
    uint32_t reserved;
    void* chnHandle;
    void* algHandle; /* null: every handle of the id */
    void* ctrlPrm;
} zvivs_sdk_cfg_alg_ctrl_t;

typedef int32_t (*zvivs_sdk_out_count_fn)(void* ctx, void* chnHandle, uint32_t cameraId);

typedef struct {
    void* ctx;
    zvivs_sdk_out_count_fn outCount;
    zvivs_sdk_out_data_cb outData;
} zvivs_sdk_out_cb_t;

typedef struct {
    uint32_t linkId;
    char name[128];
    uint32_t bufFactorA;
    uint32_t bufFactorB;
    uint32_t debug;
    uint32_t linkTskPolicy;
    uint32_t linkTskPriority;
} zvivs_sdk_hostlink_create_prm_t;

typedef struct {
    uint32_t linkId;
    char name[128];
    uint32_t bufFactorA;
    uint32_t bufFactorB;
    uint32_t poolThreads;
    uint32_t perCpuThreads;
    uint32_t poolPolicy;
    uint32_t poolPriority;
    uint32_t maxBatch;
    uint32_t minBatch;
    uint32_t perHandleTracking;
    uint32_t debug;
    uint32_t linkTskPolicy;
    uint32_t linkTskPriority;
    int32_t poolQueAttr;
    zvivs_sdk_thr_monitor_t thrMonitor;
} zvivs_sdk_baselink_create_prm_t;

/* Debug request of the console: {cmd 0 set, 1 reset, 2 print; param (usually a 32-bit value);
 * paramLen; module 3 link manager, 6 container; subModule 2 thread tracer; object: container
 * table, link id, algorithm id or statistics object (null, or -1 for algorithms: all); path}. */
typedef ZVIVS_SDK_DebugPrm zvivs_sdk_debug_req_t;

/* Statistics collected by ZVIVS_SDK_Container_GetDebugTime: 64 algorithm items, 64 creation items.
 */
typedef struct {
    char name[128];
    uint32_t algId; /* 0 = free */
    int32_t cameraId;
    uint32_t minMs;
    uint32_t maxMs;
    uint32_t avgMs;
    uint8_t rest[108];
} zvivs_sdk_baselink_stat_item_t;

typedef struct {
    char name[128];
    uint32_t cameraId;
    uint32_t createMs;
    void* handle; /* null = free */
    uint8_t rest[112];
} zvivs_sdk_baselink_create_item_t;

typedef struct {
    zvivs_sdk_baselink_stat_item_t alg[64];
    zvivs_sdk_baselink_create_item_t create[64];
} zvivs_sdk_baselink_stat_items_t;

struct zvivs_sdk_container_ops_s;
typedef struct zvivs_sdk_container_ops_s zvivs_sdk_container_ops_t;
typedef int32_t (*zvivs_sdk_cam_compare_fn)(const void* stored, const void* fresh);

struct zvivs_sdk_container_ops_s {
    void* container;
    int32_t (*AlgAttach)(zvivs_sdk_container_ops_t* ops, const zvivs_sdk_alg_desc_t* desc,
                         const zvivs_sdk_alg_attach_prm_t* prm);
    int32_t (*AddChannel)(zvivs_sdk_container_ops_t* ops, zvivs_sdk_chn_prm_t* prm);
    int32_t (*DelChannel)(zvivs_sdk_container_ops_t* ops, zvivs_sdk_chn_prm_t* prm);
    int32_t (*UpdateChannel)(zvivs_sdk_container_ops_t* ops, zvivs_sdk_chn_prm_t* prm);
    /* frames null: 0 when the first link has at least n empty buffers, -1 otherwise */
    int32_t (*PutData)(zvivs_sdk_container_ops_t* ops, void* chnHandle, uint32_t n,
                       const zvivs_sdk_frame_desc_t* frames);
    int32_t (*ConfigChannel)(zvivs_sdk_container_ops_t* ops, zvivs_sdk_chn_prm_t* prm);
    /* out state: 0 unchanged, 1 camera must be bound, 2 camera information changed */
    int32_t (*CheckCameraInfo)(zvivs_sdk_container_ops_t* ops, zvivs_sdk_chn_prm_t* prm,
                               zvivs_sdk_cam_compare_fn cmp, uint32_t* state);
    int32_t (*FlushChannel)(zvivs_sdk_container_ops_t* ops, zvivs_sdk_chn_prm_t* prm);
    int32_t (*Config)(zvivs_sdk_container_ops_t* ops, zvivs_sdk_container_cfg_t* cfg);
};

int32_t ZVIVS_SDK_Container_Create(const zvivs_sdk_container_init_t* prm,
                                   zvivs_sdk_container_ops_t** out);
int32_t ZVIVS_SDK_Container_Destroy(zvivs_sdk_container_ops_t* ops);
/* Removes every attached link again (no channel may exist): a pipeline that fails half built
 * leaves the container as it was before. */
int32_t ZVIVS_SDK_Container_DetachAll(zvivs_sdk_container_ops_t* ops);
int32_t ZVIVS_SDK_Container_OutCallback(void* container, void* chnHandle, uint32_t cameraId);
int32_t ZVIVS_SDK_Container_GetDebugTime(zvivs_sdk_container_ops_t* ops,
                                         zvivs_sdk_baselink_stat_items_t* items);

/* Debug console (commands "metabuf", "pl", "alg", "general", "mcross", "all", "tracer",
 * "algdebug", registered with the first container). */
int32_t ZVIVS_SDK_Container_CmdInit(void);
int32_t ZVIVS_SDK_Container_CmdDeInit(void);
int32_t ZVIVS_SDK_Container_Debug_Wrap(const zvivs_sdk_debug_req_t* req);
int32_t ZVIVS_SDK_Container_Debug(const zvivs_sdk_debug_req_t* req);
/* Base-link statistics settings set by the "alg" command: received frames between periodic
 * prints (0: none) and the file the prints are appended to (empty: standard output). */
void ZVIVS_SDK_Container_GetLogSettings(uint32_t* interval, char* file, uint32_t cap);
void ZVIVS_SDK_Container_SetLogSettings(uint32_t interval, const char* file);

#ifdef __cplusplus
}
#endif

#endif
