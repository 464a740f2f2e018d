// Records and internal operations of the base link, shared by its source files.
#pragma once

#include "plugins/common/os/zvivs_osa_atomic.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/common/os/zvivs_utils_rbtree.h"
#include "plugins/common/os/zvivs_utils_thrpool.h"
#include "plugins/ivs/links/src/zvivs_core_util.h"
#include "plugins/ivs/links/zvivs_sdk_baselink.h"

namespace zvivs {

constexpr uint32_t kMaxEntries = 256;
constexpr uint32_t kMaxSubtasks = 256;
constexpr uint32_t kGroupInUse = 2730;
constexpr uint32_t kGroupFree = 3003;
constexpr uint32_t kDebugAreaSize = 3584;

enum HdlState : uint32_t { kIdle = 0, kSchedule = 1, kWaiting = 2, kRunning = 3, kPostProc = 4 };
enum HdlKind : uint32_t { kAllCameras = 0, kCameraList = 1, kOneCamera = 2 };

// Stamp types of the timing area.
enum StampType : uint32_t {
    kStampFrameOut = 2,
    kStampChListIn = 3,
    kStampChListOut = 4,
    kStampPoolIn = 5,
    kStampPoolOut = 6,
    kStampAlgIn = 7,
    kStampAlgOut = 8,
    kStampOutIn = 11,
    kStampOutOut = 12,
};

struct zvivs_sdk_baselink_alg_obj_t {
    zvivs_sdk_alg_desc_t desc;
    uint32_t attachWord;
    int32_t cpuId;
    uint32_t priority;
    zvivs_sdk_baselink_alg_obj_t* next;  // consumes this one's results
    zvivs_sdk_baselink_alg_obj_t* prev;
};

struct SkipCounters {
    uint32_t total, underBatch, overBatch, diffBatchId, prevProcDone, pendOnOrig, overMaxBuf,
        diffAlgId;
};

struct zvivs_sdk_baselink_alg_hdl_t {
    uint32_t algId;
    const zvivs_sdk_alg_desc_t* desc;
    zvivs_sdk_baselink_alg_obj_t* obj;  // null on multi-camera and in/out-differ links
    int32_t cameraId;
    uint32_t slotCount;
    void* handle;
    uint32_t disabled;
    int32_t cpuId;
    uint32_t cpuBound;
    uint32_t kind;
    uint32_t cameraCount;
    int32_t* cameraList;
    uint32_t index;
    uint32_t needed;
    void* threadCfg;
    uint32_t exclusive;
    ZVIVS_SDK_Utils_ThrPoolHndl exclusivePool;
    ZVIVS_SDK_Osa_AtomicHndl inFlight;
    int32_t inFlightStorage;
    uint32_t scheduledFrames, bypassFrames, runFrames, state;
    void* createPrm;
};

struct zvivs_sdk_baselink_chn_t {
    zvivs_sdk_list_node_t pending;
    ZVIVS_SDK_Osa_AtomicHndl inFlight;
    int32_t inFlightStorage;
    uint32_t scheduled;
    uint32_t batchId;
    ZVIVS_SDK_Osa_MutexHndl algLock[kMaxEntries];
    uint64_t chnHandle;
    uint32_t entryCount;
    zvivs_sdk_baselink_alg_hdl_t entries[kMaxEntries];
    uint32_t pendingCount;
    uint32_t underBatchWaits;
    uint32_t dropMode;
    SkipCounters skip;
    uint32_t baseStartSlot;
};

struct zvivs_sdk_baselink_task_t;

struct zvivs_sdk_baselink_subtask_t {
    zvivs_sdk_baselink_task_t* task;
    uint32_t algId;
    const char* name;
    void* handle;
    uint32_t entryIndex;
    int32_t cameraId;
    uint32_t startSlot;
    uint32_t head;
    uint32_t attachWord;
    int32_t cpuId;
    zvivs_sdk_baselink_subtask_t* next;
    zvivs_sdk_alg_process_fn process;
    zvivs_sdk_alg_post_fn post;
    zvivs_sdk_baselink_alg_obj_t* algObj;
    zvivs_sdk_baselink_subtask_t* prev;
    ZVIVS_SDK_Osa_AtomicHndl entryInFlight;
    uint32_t slotCount;
    uint32_t priority;
    ZVIVS_SDK_Utils_ThrPoolHndl resPool;  // the pool whose records the chain reserved
};

struct zvivs_sdk_baselink_group_t {
    zvivs_sdk_metabuf_list_t list;  // tag: kGroupInUse / kGroupFree; counter: chains at work
};

struct zvivs_sdk_baselink_task_t {
    ZVIVS_SDK_Osa_AtomicHndl refCount;
    int32_t refStorage;
    zvivs_sdk_baselink_obj_t* link;
    zvivs_sdk_metabuf_list_t list;
    zvivs_sdk_baselink_group_t* group;
    uint64_t chnHandle;
    zvivs_sdk_baselink_chn_t* chn;
    uint32_t subtaskCount;
    zvivs_sdk_baselink_subtask_t subtasks[kMaxSubtasks];
};

struct zvivs_sdk_baselink_stat_t {
    uint32_t algId;
    char name[128];
    int32_t cameraId;
    uint32_t errors, minMs, maxMs, totalFrames, totalMs, windowFrames, windowMs;
};

struct zvivs_sdk_baselink_create_time_t {
    char name[128];
    uint32_t cameraId;
    void* handle;
    uint32_t createMs;
};

}  // namespace zvivs

struct zvivs_sdk_baselink_s {
    ZVIVS_SDK_Utils_ThrPoolHndl pool;
    ZVIVS_SDK_Utils_RbTreeHndl msgMap;
    ZVIVS_SDK_Utils_RbTreeHndl algMap;
    zvivs_sdk_alg_desc_t ownAlg;
    uint32_t ownAttachWord;
    int32_t ownCpuId;
    uint32_t ownPriority;
    uint32_t runMode;
    zvivs_sdk_alg_post_fn outputHook;
    uint32_t cacheFactorA, cacheFactorB, cacheLimit, cachedCount;
    ZVIVS_SDK_Utils_RbTreeHndl chnMap;
    zvivs_sdk_metabuf_obj_t* outQ;
    zvivs_sdk_metabuf_t* outBufs;
    ZVIVS_SDK_Osa_MutexHndl outQLock;
    zvivs_sdk_metabuf_obj_t* inQ;
    zvivs_sdk_metabuf_t* inBufs;
    ZVIVS_SDK_Osa_MutexHndl inQLock;
    uint32_t maxBatch, minBatch, inputFull, statsEnable;
    char name[128];
    uint32_t recv, recvAtLastPeriodicPrint, sendOrig, sendCloned, bypass, invalid;
    ZVIVS_SDK_Osa_MutexHndl statsLock;
    zvivs::zvivs_sdk_baselink_stat_t stats[zvivs::kMaxEntries];
    uint32_t newDataCmds, emptyNewData, cmdsToSelf, cmdsToPrev, cmdsToNext;
    zvivs::SkipCounters skip;
    uint32_t successfulSchedules;
    uint64_t lastDebugPrintMs;
    uint32_t recvAtLastDebugPrint;
    uint32_t debugAreaSize;
    uint32_t outQStep;
    zvivs::zvivs_sdk_baselink_create_time_t createTimes[zvivs::kMaxEntries];
    uint32_t debugMetabuf, threadTracer;
    zvivs::zvivs_sdk_baselink_group_t* groupStorage;
    uint32_t groupCount;
    ZVIVS_SDK_Osa_QueHndl groupQ;
    uint32_t scheduleType;
    uint32_t perHandleTracking;
    ZVIVS_SDK_Utils_MemHndl memHdl;
    uint32_t ended;  // the task has left its loop
    // Orders a job's last decrement of a channel's in-flight count against the task's decision to
    // skip that busy channel, so a skipped channel is always looked at again.
    pthread_mutex_t resendLock;
};

namespace zvivs {

using Link = zvivs_sdk_baselink_obj_t;
using State = zvivs_sdk_baselink_t;

// Module-wide state of all base links.
pthread_mutex_t* baseLinkGlobalLock();
ZVIVS_SDK_Osa_QueHndl taskQueue();

inline uint32_t ld(const uint32_t& v) {
    return __atomic_load_n(&v, __ATOMIC_RELAXED);
}
inline void inc(uint32_t& v, uint32_t n = 1) {
    __atomic_fetch_add(&v, n, __ATOMIC_RELAXED);
}
inline void dec(uint32_t& v) {
    __atomic_fetch_sub(&v, 1u, __ATOMIC_RELAXED);
}
inline void st(uint32_t& v, uint32_t x) {
    __atomic_store_n(&v, x, __ATOMIC_RELAXED);
}
// A channel's entries grow on the link task while pool workers walk them: the count is published
// after the entry is filled, and read before the entries.
inline uint32_t entryCountOf(const zvivs_sdk_baselink_chn_t* chn) {
    return __atomic_load_n(&chn->entryCount, __ATOMIC_ACQUIRE);
}
inline void setEntryCount(zvivs_sdk_baselink_chn_t* chn, uint32_t n) {
    __atomic_store_n(&chn->entryCount, n, __ATOMIC_RELEASE);
}

inline zvivs_sdk_metabuf_t* bufOf(zvivs_sdk_list_node_t* n) {
    return reinterpret_cast<zvivs_sdk_metabuf_t*>(n);
}

inline bool skips(const zvivs_sdk_metabuf_t* b, uint32_t id) {
    if (id >= 256) return false;
    uint64_t w = id < 64 ? b->skipMask0 : b->skipMask1[id / 64 - 1];
    return (w >> (id % 64)) & 1u;
}

// The console switches debugMetabuf while the link's task and the next link copy and clear.
inline uint32_t copySize(const State* s) {
    return ld(s->debugMetabuf) ? (uint32_t)sizeof(zvivs_sdk_metabuf_t)
                               : (uint32_t)sizeof(zvivs_sdk_metabuf_t) - s->debugAreaSize;
}

void clearBuf(const State* s, zvivs_sdk_metabuf_t* b);

// Base-link operations shared across files.
int32_t ZVIVS_BaseLink_GetPrevFullMetaBuf(Link* l, zvivs_sdk_metabuf_list_t* list);
int32_t ZVIVS_BaseLink_PutPrevEmptyMetaBuf(Link* l, zvivs_sdk_metabuf_list_t* list);
void ZVIVS_BaseLink_InformDataOut(Link* l, zvivs_sdk_baselink_task_t* task,
                                  zvivs_sdk_metabuf_list_t* list, uint32_t informNext);
void ZVIVS_BaseLink_SendSelfNewData(Link* l);
void ZVIVS_BaseLink_SendNextNewData(Link* l);
int32_t ZVIVS_BaseLink_MetaBuf_Clone(void* link, zvivs_sdk_metabuf_t* src,
                                     zvivs_sdk_metabuf_t** out, uint32_t mode);
int32_t ZVIVS_BaseLink_MetaBuf_Release(void* link, zvivs_sdk_metabuf_t* buf);
const zvivs_sdk_alg_desc_t* ZVIVS_BaseLink_GetAlgTsk(State* s, uint32_t algId);
zvivs_sdk_baselink_alg_obj_t* findAlgObj(State* s, uint32_t algId);
zvivs_sdk_baselink_chn_t* findChn(State* s, uint64_t handle);
bool multiCam(const State* s);
bool inOutDiff(const State* s);
bool hasOwnAlg(const State* s);

// Processing (frames and scheduling).
int32_t ZVIVS_BaseLink_MsgNewData(Link* l, ZVIVS_SDK_Osa_MsgHndl msg);
int32_t ZVIVS_BaseLink_AsyncProcess(Link* l, zvivs_sdk_metabuf_list_t* list, uint32_t wait);
zvivs_sdk_baselink_task_t* takeTask();
void putTask(zvivs_sdk_baselink_task_t* t);
int32_t ZVIVS_BaseLink_AsyncProcAlgObj(Link* l, zvivs_sdk_baselink_chn_t* chn,
                                       zvivs_sdk_metabuf_list_t* batch);
// One algorithm call of a pool job: stamps, the handle's lock, Process, statistics, PostProcess.
void runSubTask(zvivs_sdk_baselink_subtask_t* sub);
// A chain's head reserves a job record for every sub-task of the chain, each in the queue of
// that sub-task's CPU, so a pool thread that finishes one step never waits for a free record to
// queue the next (with every record taken by queued jobs it would wait for ever).
void submitChain(Link* l, zvivs_sdk_baselink_chn_t* chn, zvivs_sdk_baselink_subtask_t* head,
                 ZVIVS_SDK_Utils_ThrPoolFunc job);
// Queues the step after `sub` on `pool` in the record its head reserved (or gives the reserved
// records back when the chain ends there).
void submitNext(Link* l, zvivs_sdk_baselink_chn_t* chn, zvivs_sdk_baselink_subtask_t* sub,
                ZVIVS_SDK_Utils_ThrPoolHndl pool, ZVIVS_SDK_Utils_ThrPoolJob* reserved,
                ZVIVS_SDK_Utils_ThrPoolFunc job);
void ZVIVS_BaseLink_SetAlgHdlState(zvivs_sdk_baselink_chn_t* chn, void* handle, uint32_t state);
ZVIVS_SDK_Utils_ThrPoolHndl ZVIVS_BaseLink_GetThrHandle(zvivs_sdk_baselink_chn_t* chn,
                                                        void* handle);
void waitChnIdle(Link* l, zvivs_sdk_baselink_chn_t* chn);
// A job of the channel ended: the last one wakes the link when frames wait.
void finishChnJob(Link* l, zvivs_sdk_baselink_chn_t* chn);
int32_t chnInFlight(State* s, zvivs_sdk_baselink_chn_t* chn);

// Channel messages and configuration.
int32_t ZVIVS_BaseLink_MsgChlCreate(Link* l, ZVIVS_SDK_Osa_MsgHndl msg);
int32_t ZVIVS_BaseLink_MsgChlDelete(Link* l, ZVIVS_SDK_Osa_MsgHndl msg);
int32_t ZVIVS_BaseLink_MsgChlUpdate(Link* l, ZVIVS_SDK_Osa_MsgHndl msg);
int32_t ZVIVS_BaseLink_MsgChlFlush(Link* l, ZVIVS_SDK_Osa_MsgHndl msg);
int32_t ZVIVS_BaseLink_MsgChlConfig(Link* l, ZVIVS_SDK_Osa_MsgHndl msg);
int32_t ZVIVS_BaseLink_MsgCheckCamera(Link* l, ZVIVS_SDK_Osa_MsgHndl msg);
int32_t ZVIVS_BaseLink_MsgConfig(Link* l, ZVIVS_SDK_Osa_MsgHndl msg);
void freeChnRecord(Link* l, zvivs_sdk_baselink_chn_t* chn);

// Statistics and debugging.
uint64_t ZVIVS_BaseLink_StartTimeIfStats(uint32_t statsEnable);
void ZVIVS_BaseLink_Debug_StasticEnd(Link* l, const zvivs_sdk_baselink_subtask_t* sub,
                                     uint32_t frames, int32_t result, uint64_t t0);
void ZVIVS_BaseLink_RecordCreateTime(State* s, void* handle, uint32_t ms, const char* name,
                                     int32_t camera);
void ZVIVS_BaseLink_PrintStastic(Link* l, bool forced);
void ZVIVS_BaseLink_DebugFillMs(Link* l, zvivs_sdk_metabuf_list_t* list,
                                const zvivs_sdk_baselink_subtask_t* sub, uint32_t type,
                                uint32_t row);
int32_t ZVIVS_BaseLink_Debug(Link* l, const zvivs_sdk_debug_req_t* req);
int32_t ZVIVS_BaseLink_FillStatItems(Link* l, zvivs_sdk_baselink_stat_items_t* items);
const char* ZVIVS_BaseLink_StateName(uint32_t state);

}  // namespace zvivs
