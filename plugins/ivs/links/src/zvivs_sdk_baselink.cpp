// Base link: creation and destruction, the task and its message table, the queue operations
// other links call, buffer cloning, hand-over of finished buffers and algorithm attachment.
#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_osa_system.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/ivs/links/src/zvivs_baselink_inner.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvivs {

namespace {

// Runs a base link: a task that reacts to commands, takes full buffers from the previous link or
// its own input queue, and offers finished ones to the next link through outQ.
// ZVIVS_SDK_BaseLink_Create prepares the state and starts the task, whose first command must be
// the create command; that one builds the buffer queues, and the delete command removes them.
// Buffers enter outQ through ZVIVS_BaseLink_InformDataOut, come back through the put-empty
// operation, and clones are drawn from the same stock. The thread pool and the task records are
// shared by all base links and live from the first creation to the last destruction.
typedef int32_t (*MsgProc)(Link* l, ZVIVS_SDK_Osa_MsgHndl msg);

// State shared by all base links. The first link created builds the pool, the counter and the task
// records, and the last one destroyed removes them, both under the lock.
struct Module {
    // The global lock: a plain mutex, so it outlives every OS-layer module it would be counted in.
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    uint32_t inited = 0;
    ZVIVS_SDK_Utils_ThrPoolHndl pool = nullptr;
    ZVIVS_SDK_Osa_AtomicHndl linkCount = nullptr;
    int32_t linkCountStorage = 0;
    ZVIVS_SDK_Osa_QueHndl taskQ = nullptr;
    zvivs_sdk_baselink_task_t* tasks = nullptr;
    uint32_t taskCount = 0;
    // Set once the shared pool has received its per-CPU command, and cleared with the pool, so
    // that a new pool gets the command again.
    uint32_t cpuThreadsCreated = 0;
};

Module s_mod;

// The task's user data is the Link that ZVIVS_SDK_BaseLink_Create passes to createLinkTask.
Link* linkOfTsk(ZVIVS_SDK_Osa_TskHndl tsk) {
    Link* l = static_cast<Link*>(ZVIVS_SDK_Osa_TskGetUserData(tsk));
    ZVIVS_CORE_ASSERT(l != nullptr && l->state != nullptr);
    return l;
}

ZVIVS_SDK_Utils_RbTreeHndl makeMap(const char* name, uint32_t debug) {
    (void)debug;
    ZVIVS_SDK_Utils_RbTreePrm p;
    memset(&p, 0, sizeof(p));
    p.flag = 1;
    copyName(p.name, sizeof(p.name), name);
    ZVIVS_SDK_Utils_RbTreeHndl t = nullptr;
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_RbTreeCreate(&t, &p) == 0 && t != nullptr);
    return t;
}

ZVIVS_SDK_Osa_QueHndl makeQue(const char* name, uint32_t depth) {
    ZVIVS_SDK_Osa_QueAttr a;
    memset(&a, 0, sizeof(a));
    a.capacity = depth;
    copyName(a.name, sizeof(a.name), name);
    a.debug = 1;
    ZVIVS_SDK_Osa_QueHndl q = nullptr;
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Osa_QueCreate(&q, &a) == 0 && q != nullptr);
    return q;
}

// The handler is kept as an integer in the map's value and cast back by ZVIVS_BaseLink_GetMsgProc,
// so only MsgProc functions may be stored in this map.
void ZVIVS_BaseLink_RegMsgProc(State* s, uint32_t code, MsgProc proc) {
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_RbTreeInsert(s->msgMap, code, (uintptr_t)proc) == 0);
}

MsgProc ZVIVS_BaseLink_GetMsgProc(State* s, uint32_t code) {
    ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFind(s->msgMap, code);
    return n ? reinterpret_cast<MsgProc>(n->value) : nullptr;
}

// Creates a queue with cacheLimit buffers, all of them empty at the start. The queue works on
// pointers into the array returned through storage, so the array must outlive the queue.
zvivs_sdk_metabuf_obj_t* makeBufQueue(State* s, const char* prefix, zvivs_sdk_metabuf_t** storage) {
    zvivs_sdk_metabuf_create_prm_t p;
    memset(&p, 0, sizeof(p));
    p.emptyQueNum = 1;
    p.queDepth = s->cacheLimit;
    // The precisions limit the name to 8 + 1 + 110 = 119 characters, plus the terminator.
    snprintf(p.name, sizeof(p.name), "%.8s_%.110s", prefix, s->name);
    p.debug = s->statsEnable;
    zvivs_sdk_metabuf_obj_t* q = nullptr;
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_MetaBufCreate(&q, &p) == 0);
    auto* bufs = static_cast<zvivs_sdk_metabuf_t*>(
        ZVIVS_SDK_Utils_Mem_CallocCpu(s->memHdl, sizeof(zvivs_sdk_metabuf_t) * s->cacheLimit));
    ZVIVS_CORE_ASSERT(bufs != nullptr);
    for (uint32_t i = 0; i < s->cacheLimit; ++i) {
        listInit(&bufs[i].node);
        bufs[i].emptyQIdx = 0;
        ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_MetaBufPutEmptyBuf(q, &bufs[i]) == 0);
    }
    *storage = bufs;
    return q;
}

// Runs on the link's task when the create command arrives, not in ZVIVS_SDK_BaseLink_Create.
// prevLinkId must have its final value by then, because it decides whether the link gets an input
// queue of its own.
int32_t ZVIVS_BaseLink_DrvCreate(Link* l) {
    State* s = l->state;
    s->outQ = makeBufQueue(s, "outQ", &s->outBufs);
    if (l->prevLinkId == -1) s->inQ = makeBufQueue(s, "inQ", &s->inBufs);
    return 0;
}

// The queues go before the buffer arrays they refer to. The checks are needed because only a link
// without a predecessor has an inQ.
int32_t ZVIVS_BaseLink_DrvDelete(Link* l) {
    State* s = l->state;
    if (s->outQ) ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_MetaBufDelete(s->outQ) == 0);
    if (s->inQ) ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_MetaBufDelete(s->inQ) == 0);
    if (s->outBufs) ZVIVS_SDK_Utils_Mem_FreeCpu(s->memHdl, s->outBufs);
    if (s->inBufs) ZVIVS_SDK_Utils_Mem_FreeCpu(s->memHdl, s->inBufs);
    s->outQ = s->inQ = nullptr;
    s->outBufs = s->inBufs = nullptr;
    return 0;
}

// The first message starts the loop, and the call returns only after the delete command or a
// failed start. Either way ended is set, and every later call refuses its message.
int32_t ZVIVS_BaseLink_TskMain(ZVIVS_SDK_Osa_TskHndl tsk, ZVIVS_SDK_Osa_MsgHndl first) {
    ZVIVS_SDK_Osa_TskRunCntInc(tsk);
    Link* l = linkOfTsk(tsk);
    State* s = l->state;
    if (s->ended) {
        // The loop is over; late messages get a refusal instead of a second start.
        ZVIVS_SDK_Osa_TskAckOrFreeMsg(first, ZVIVS_VDS_EFAIL);
        return ZVIVS_VDS_EFAIL;
    }
    uint32_t cmd = ZVIVS_SDK_Osa_MsgGetCmd(first);
    if (cmd != ZVIVS_SDK_LINK_CMD_CREATE) {
        ZVIVS_CORE_ERR("First cmd must be create,cur cmd is:0x%x LinkName %s !\n", cmd, s->name);
        s->ended = 1;
        ZVIVS_SDK_Osa_TskAckOrFreeMsg(first, ZVIVS_VDS_EFAIL);
        return ZVIVS_VDS_EFAIL;
    }
    int32_t r = ZVIVS_BaseLink_DrvCreate(l);
    if (r != 0) {
        ZVIVS_CORE_ERR("Base link create failed[%d] LinkName %s!!!\n", r, s->name);
        s->ended = 1;
        ZVIVS_SDK_Osa_TskAckOrFreeMsg(first, r);
        return ZVIVS_VDS_EFAIL;
    }
    // Acknowledged after the queues exist, so a sender that waits for the answer can use them at
    // once.
    ZVIVS_SDK_Osa_TskAckOrFreeMsg(first, r);
    ZVIVS_SDK_Osa_ThrHndl thr = ZVIVS_SDK_Osa_TskGetThr(tsk);
    ZVIVS_SDK_Osa_MsgHndl msg = nullptr;
    for (;;) {
        ZVIVS_SDK_Osa_TskRecvMsg(tsk, &msg);
        ZVIVS_SDK_Osa_ThrWorkBegin(thr);
        ZVIVS_SDK_Osa_TskRunCntInc(tsk);
        cmd = ZVIVS_SDK_Osa_MsgGetCmd(msg);
        // The delete command is not answered here but after the loop, when the queues are gone.
        if (cmd == ZVIVS_SDK_LINK_CMD_DELETE) {
            ZVIVS_SDK_Osa_ThrWorkEnd(thr);
            break;
        }
        if (cmd == ZVIVS_SDK_LINK_CMD_PRINT_STATS) {
            // Answered before printing, so the sender does not wait for the output.
            ZVIVS_SDK_Osa_TskAckOrFreeMsg(msg, 0);
            if (s->statsEnable) ZVIVS_BaseLink_PrintStastic(l, true);
        } else if (MsgProc proc = ZVIVS_BaseLink_GetMsgProc(s, cmd)) {
            if (cmd == ZVIVS_SDK_LINK_CMD_NEW_DATA) {
                ZVIVS_SDK_Osa_TskAckOrFreeMsg(msg, 0);
                proc(l, msg);
            } else {
                // These commands are answered with the handler's result, so a waiting sender
                // learns of it only when the handler has finished.
                ZVIVS_SDK_Osa_TskAckOrFreeMsg(msg, proc(l, msg));
            }
        } else {
            ZVIVS_CORE_WARN("Invalid cmd:%d\n", (int)cmd);
            ZVIVS_SDK_Osa_TskAckOrFreeMsg(msg, ZVIVS_VDS_EFAIL);
        }
        ZVIVS_SDK_Osa_ThrWorkEnd(thr);
    }
    r = ZVIVS_BaseLink_DrvDelete(l);
    s->ended = 1;
    // Nothing after the acknowledgement: the container deletes the task as soon as it has it.
    ZVIVS_SDK_Osa_TskAckOrFreeMsg(msg, r);
    return r;
}

int32_t ZVIVS_BaseLink_InQueGetEmptyCount(ZVIVS_SDK_Osa_TskHndl tsk, uint16_t) {
    State* s = linkOfTsk(tsk)->state;
    // Only the first link of a chain has an input queue; for the others the count is 0 and the two
    // operations below fail.
    if (!s->inQ) return 0;
    return (int32_t)ZVIVS_SDK_Utils_MetaBufGetQueCount(s->inQ, 1);
}

int32_t ZVIVS_BaseLink_InQueGetEmptyMetaBuf(ZVIVS_SDK_Osa_TskHndl tsk, uint16_t,
                                            zvivs_sdk_metabuf_list_t* list) {
    State* s = linkOfTsk(tsk)->state;
    if (!s->inQ) return ZVIVS_VDS_EFAIL;
    return ZVIVS_SDK_Utils_MetaBufGetEmpty(s->inQ, list, 0, ZVIVS_SDK_WAIT_FOREVER);
}

int32_t ZVIVS_BaseLink_InQuePutFullMetaBuf(ZVIVS_SDK_Osa_TskHndl tsk, uint16_t,
                                           zvivs_sdk_metabuf_list_t* list) {
    State* s = linkOfTsk(tsk)->state;
    if (!s->inQ) return ZVIVS_VDS_EFAIL;
    MutexGuard g(s->inQLock);
    return ZVIVS_SDK_Utils_MetaBufPutFull(s->inQ, list);
}

int32_t ZVIVS_BaseLink_OutQueGetFullMetaBuf(ZVIVS_SDK_Osa_TskHndl tsk, uint16_t,
                                            zvivs_sdk_metabuf_list_t* list) {
    Link* l = linkOfTsk(tsk);
    int32_t r = ZVIVS_SDK_Utils_MetaBufGetFull(l->state->outQ, list, 0);
    ZVIVS_BaseLink_DebugFillMs(l, list, nullptr, kStampOutOut, 0);
    return r;
}

int32_t ZVIVS_BaseLink_OutQuePutEmptyMetaBuf(ZVIVS_SDK_Osa_TskHndl tsk, uint16_t,
                                             zvivs_sdk_metabuf_list_t* list) {
    Link* l = linkOfTsk(tsk);
    State* s = l->state;
    ZVIVS_CORE_ASSERT(list != nullptr && list->count <= ZVIVS_SDK_METABUF_MAX_BUFS);
    st(s->outQStep, 224);
    // hostNext equal to 1 makes this link count as the last one even though a next link is set.
    if (l->nextLinkId == -1 || l->hostNext == 1) {
        // The buffers have passed every base link: their results are released here, once.
        st(s->outQStep, 227);
        for (uint32_t b = 0; b < list->count; ++b) {
            zvivs_sdk_metabuf_t* buf = list->bufs[b];
            ZVIVS_CORE_ASSERT(buf != nullptr);
            // The element count is limited to the array size, so a count that is too large cannot
            // lead the loop past elems.
            uint32_t n = buf->elemCount > ZVIVS_SDK_METABUF_MAX_ELEMS ? ZVIVS_SDK_METABUF_MAX_ELEMS
                                                                      : buf->elemCount;
            for (uint32_t i = 0; i < n; ++i) {
                zvivs_sdk_metabuf_elem_t& e = buf->elems[i];
                // Clones mark their shared elements as borrowed. Skipping those here leaves the
                // release to the buffer that owns the data, so it happens once.
                if (e.release && e.borrowed == 0) {
                    st(s->outQStep, 238);
                    e.release(e.algType, e.data, e.user);
                    st(s->outQStep, 241);
                }
            }
        }
        st(s->outQStep, 245);
    }
    st(s->outQStep, 248);
    // Clearing wipes the release callbacks and data pointers, so it has to follow the release loop
    // above.
    for (uint32_t b = 0; b < list->count; ++b) {
        zvivs_sdk_metabuf_t* buf = list->bufs[b];
        if (!buf) continue;
        st(s->outQStep, 252);
        clearBuf(s, buf);
        st(s->outQStep, 267);
    }
    st(s->outQStep, 270);
    int32_t r = ZVIVS_SDK_Utils_MetaBufPutEmpty(s->outQ, list);
    st(s->outQStep, 272);
    return r;
}

int32_t ZVIVS_BaseLink_AlgAttach(Link* l, const zvivs_sdk_alg_desc_t* desc,
                                 const zvivs_sdk_alg_attach_prm_t* prm) {
    ZVIVS_CORE_ASSERT(l != nullptr && desc != nullptr && prm != nullptr);
    State* s = l->state;
    // An algorithm held in the state itself excludes every further attachment, whatever its flags.
    if (s->ownAlg.algId != 0) {
        ZVIVS_CORE_WARN("Already attached single alg[%s]!\n", s->ownAlg.name);
        return ZVIVS_VDS_EFAIL;
    }
    uint32_t flags = (uint32_t)prm->runFlags;
    s->runMode |= flags;
    // With this flag only the post-processing function is taken, as the hook that sees each
    // finished list. No record is made and Init is not called.
    if (flags & ZVIVS_SDK_RUN_UNIFIED_POST) {
        s->outputHook = desc->PostProcess;
        return 0;
    }
    // A cpuId of -1 asks for no particular CPU. Otherwise the shared pool gets its command once;
    // the flag is tested under the global lock because links share the pool and may attach at the
    // same time.
    if (prm->cpuId != -1) {
        PlainGuard g(&s_mod.lock);
        if (!s_mod.cpuThreadsCreated) {
            ZVIVS_SDK_DebugPrm dp;
            memset(&dp, 0, sizeof(dp));
            dp.cmd = 6;
            dp.param = s->pool;
            ZVIVS_SDK_Utils_ThrPoolDebug(s->pool, &dp);
            s_mod.cpuThreadsCreated = 1;
        }
    }
    int32_t ret = 0;
    if (flags & (ZVIVS_SDK_RUN_MULTI_CAMERA | ZVIVS_SDK_RUN_INOUT_DIFF)) {
        // Id 0 means "no own algorithm" to hasOwnAlg, so a descriptor with id 0 would be stored
        // but not recognised.
        ZVIVS_CORE_ASSERT(desc->algId != 0);
        s->ownAlg = *desc;
        s->ownAttachWord = (uint32_t)prm->attachWord;
        s->ownCpuId = prm->cpuId;
        s->ownPriority = (uint32_t)prm->priority;
    } else {
        if (findAlgObj(s, desc->algId)) {
            ZVIVS_CORE_WARN("Alg %s[%u] already attached!\n", desc->name, desc->algId);
            return ZVIVS_VDS_EFAIL;
        }
        auto* obj = static_cast<zvivs_sdk_baselink_alg_obj_t*>(
            ZVIVS_SDK_Utils_Mem_CallocCpu(s->memHdl, sizeof(zvivs_sdk_baselink_alg_obj_t)));
        ZVIVS_CORE_ASSERT(obj != nullptr);
        obj->desc = *desc;
        obj->attachWord = (uint32_t)prm->attachWord;
        obj->cpuId = prm->cpuId;
        obj->priority = (uint32_t)prm->priority;
        zvivs_sdk_baselink_alg_obj_t* prev = nullptr;
        // Algorithms form a chain in which each has at most one successor. To run 7 after 5,
        // attach 5 first and then 7 with prevAlgId 5; a second algorithm naming 5 is refused. A
        // prevAlgId of 0 starts a new chain.
        if (prm->prevAlgId != 0) {
            prev = findAlgObj(s, (uint32_t)prm->prevAlgId);
            if (!prev) {
                ZVIVS_SDK_Utils_Mem_FreeCpu(s->memHdl, obj);
                ZVIVS_CORE_WARN("Previous Alg %u not found!\n", (uint32_t)prm->prevAlgId);
                return ZVIVS_VDS_EFAIL;
            }
            if (prev->next) {
                ZVIVS_SDK_Utils_Mem_FreeCpu(s->memHdl, obj);
                ZVIVS_CORE_WARN("Previous Alg %u has already connected to next alg!\n",
                                (uint32_t)prm->prevAlgId);
                return ZVIVS_VDS_EFAIL;
            }
            prev->next = obj;
            obj->prev = prev;
        }
        ret = ZVIVS_SDK_Utils_RbTreeInsert(s->algMap, desc->algId, (uintptr_t)obj);
        if (ret != 0) {
            // The predecessor already points to the new record, so that link is undone before the
            // record is freed.
            if (prev) prev->next = nullptr;
            ZVIVS_SDK_Utils_Mem_FreeCpu(s->memHdl, obj);
        }
    }
    if (desc->Init) desc->Init();
    ZVIVS_CORE_INFO("[%s] Attach Alg: algId %d prevId %d cpuId 0x%x.\n", s->name, (int)desc->algId,
                    prm->prevAlgId, (unsigned)prm->cpuId);
    return ret;
}

}  // namespace

pthread_mutex_t* baseLinkGlobalLock() {
    return &s_mod.lock;
}
ZVIVS_SDK_Osa_QueHndl taskQueue() {
    return s_mod.taskQ;
}

bool multiCam(const State* s) {
    return (s->runMode & ZVIVS_SDK_RUN_MULTI_CAMERA) != 0;
}
bool inOutDiff(const State* s) {
    return (s->runMode & ZVIVS_SDK_RUN_INOUT_DIFF) != 0;
}
bool hasOwnAlg(const State* s) {
    return s->ownAlg.algId != 0;
}

// The node is set up again because the memset leaves null pointers in it. The queue index becomes
// 0, which fits because makeBufQueue creates its queues with a single empty queue.
void clearBuf(const State* s, zvivs_sdk_metabuf_t* b) {
    memset(b, 0, copySize(s));
    listInit(&b->node);
}

zvivs_sdk_baselink_alg_obj_t* findAlgObj(State* s, uint32_t algId) {
    ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFind(s->algMap, algId);
    return n ? reinterpret_cast<zvivs_sdk_baselink_alg_obj_t*>(n->value) : nullptr;
}

zvivs_sdk_baselink_chn_t* findChn(State* s, uint64_t handle) {
    ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFind(s->chnMap, (uintptr_t)handle);
    return n ? reinterpret_cast<zvivs_sdk_baselink_chn_t*>(n->value) : nullptr;
}

const zvivs_sdk_alg_desc_t* ZVIVS_BaseLink_GetAlgTsk(State* s, uint32_t algId) {
    // In these two modes the link has one algorithm, held in its state, and algId is not looked
    // at.
    if (multiCam(s) || inOutDiff(s)) return &s->ownAlg;
    zvivs_sdk_baselink_alg_obj_t* o = findAlgObj(s, algId);
    if (!o) {
        ZVIVS_CORE_ERR("%s can't find algId:%d\n", s->name, (int)algId);
        return nullptr;
    }
    return &o->desc;
}

zvivs_sdk_baselink_task_t* takeTask() {
    void* e = nullptr;
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Osa_QueGet(s_mod.taskQ, &e, ZVIVS_SDK_WAIT_FOREVER) == 0 &&
                      e != nullptr);
    zvivs_sdk_baselink_task_t* t = static_cast<zvivs_sdk_baselink_task_t*>(e);
    // Zeroed as a whole: the records start zeroed and a use writes only its head and the
    // sub-tasks below its count, so clearing those zeroes it without 256 sub-tasks (30 KB) a task.
    const uint32_t used = t->subtaskCount < kMaxSubtasks ? t->subtaskCount : kMaxSubtasks;
    // The cap above keeps this inside the array. A record last used with 3 sub-tasks has just
    // those 3 cleared here.
    memset(t->subtasks, 0, sizeof(zvivs_sdk_baselink_subtask_t) * used);
    memset(t, 0, (size_t)(reinterpret_cast<char*>(t->subtasks) - reinterpret_cast<char*>(t)));
    ZVIVS_SDK_Osa_AtomicAttr a;
    memset(&a, 0, sizeof(a));
    // The counter uses storage inside the record. It is created anew for each use and destroyed by
    // putTask.
    a.storage = &t->refStorage;
    ZVIVS_SDK_Osa_AtomicCreate(&t->refCount, &a);
    return t;
}

void putTask(zvivs_sdk_baselink_task_t* t) {
    if (t->refCount) ZVIVS_SDK_Osa_AtomicDestroy(t->refCount);
    // The counter is dropped before the record is queued, because another thread may take the
    // record as soon as it is back.
    t->refCount = nullptr;
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Osa_QuePut(s_mod.taskQ, t, 0) == 0);
}

int32_t ZVIVS_BaseLink_GetPrevFullMetaBuf(Link* l, zvivs_sdk_metabuf_list_t* list) {
    State* s = l->state;
    int32_t r;
    // The first link of a chain reads its own input queue; any other link asks its predecessor by
    // id.
    if (l->prevLinkId == -1) {
        if (!s->inQ) {
            ZVIVS_CORE_WARN("Wrong operation, only first link can access InQue.\n");
            return ZVIVS_VDS_EFAIL;
        }
        r = ZVIVS_SDK_Utils_MetaBufGetFull(s->inQ, list, 0);
    } else {
        r = ZVIVS_SDK_Link_GetFullMetaBufs((uint32_t)l->prevLinkId, 0, list);
    }
    ZVIVS_CORE_ASSERT(r == 0);
    ZVIVS_BaseLink_DebugFillMs(l, list, nullptr, kStampFrameOut, 0);
    return r;
}

int32_t ZVIVS_BaseLink_PutPrevEmptyMetaBuf(Link* l, zvivs_sdk_metabuf_list_t* list) {
    State* s = l->state;
    int32_t r;
    if (l->prevLinkId == -1) {
        // Buffers of the link's own input queue are cleared before reuse, so that the next frame
        // does not start with old elements. Those of a previous link are handed back as they are.
        for (uint32_t i = 0; i < list->count; ++i) clearBuf(s, list->bufs[i]);
        r = ZVIVS_SDK_Utils_MetaBufPutEmpty(s->inQ, list);
    } else {
        r = ZVIVS_SDK_Link_PutEmptyMetaBufs((uint32_t)l->prevLinkId, 0, list);
    }
    ZVIVS_CORE_ASSERT(r == 0);
    return r;
}

void ZVIVS_BaseLink_InformDataOut(Link* l, zvivs_sdk_baselink_task_t* task,
                                  zvivs_sdk_metabuf_list_t* list, uint32_t informNext) {
    State* s = l->state;
    // The hook runs before the buffers are queued, while the next link cannot see them yet. It is
    // also called for an empty list.
    if (s->outputHook) s->outputHook(list);
    if (list->count) {
        // Counted before the put: afterwards the next link may already have taken a buffer, and
        // its cloneFlag could no longer be relied on.
        for (uint32_t i = 0; i < list->count; ++i)
            inc(list->bufs[i]->cloneFlag ? s->sendCloned : s->sendOrig);
        // The lock covers the put alone and is released before the task record goes back and the
        // next link is woken.
        MutexGuard g(s->outQLock);
        ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_MetaBufPutFull(s->outQ, list) == 0);
    }
    if (task) putTask(task);
    if (informNext == 1) ZVIVS_BaseLink_SendNextNewData(l);
}

void ZVIVS_BaseLink_SendNextNewData(Link* l) {
    // The last link has nobody to notify, so nothing is sent or counted.
    if (l->nextLinkId == -1) return;
    ZVIVS_SDK_Link_SendLinkCmd(l->link.linkId, (uint32_t)l->nextLinkId, ZVIVS_SDK_LINK_CMD_NEW_DATA,
                               nullptr, 0);
    MutexGuard g(l->state->statsLock);
    l->state->cmdsToNext++;
}

void ZVIVS_BaseLink_SendSelfNewData(Link* l) {
    {
        // The inner block releases the statistics lock before the command is sent, so sending
        // never happens with the lock held.
        MutexGuard g(l->state->statsLock);
        l->state->cmdsToSelf++;
    }
    ZVIVS_SDK_Link_SendCmd(l->link.linkId, ZVIVS_SDK_LINK_CMD_NEW_DATA);
}

// Copies a buffer into an empty one from outQ. Mode 0 shares all elements and leaves them with the
// source; mode 1 moves the elements of algType 1 and 13 to the clone and shares the rest. Higher
// modes are refused before a buffer is taken.
int32_t ZVIVS_BaseLink_MetaBuf_Clone(void* link, zvivs_sdk_metabuf_t* src,
                                     zvivs_sdk_metabuf_t** out, uint32_t mode) {
    Link* l = static_cast<Link*>(link);
    ZVIVS_CORE_ASSERT(l != nullptr && src != nullptr && out != nullptr);
    State* s = l->state;
    if (mode > 1) {
        ZVIVS_CORE_ERR("Unknown mode[%u].\n", mode);
        return ZVIVS_VDS_EFAIL;
    }
    zvivs_sdk_metabuf_t* c = nullptr;
    // The first attempt does not wait, so the early wake-up below happens only when the stock is
    // used up.
    if (ZVIVS_SDK_Utils_MetaBufGetEmptyBuf(s->outQ, &c, 0, 0) != 0) {
        // Every buffer is out: the ones handed on during this pass come back only once the next
        // link hears of them, so it is woken before the wait instead of after the pass.
        ZVIVS_BaseLink_SendNextNewData(l);
        ZVIVS_CORE_ASSERT(
            ZVIVS_SDK_Utils_MetaBufGetEmptyBuf(s->outQ, &c, 0, ZVIVS_SDK_WAIT_FOREVER) == 0 && c);
    }
    // The index belongs to the buffer taken from the queue. The copy overwrites it with the
    // source's, so it is saved here and put back.
    uint32_t idx = c->emptyQIdx;
    memcpy(c, src, copySize(s));
    c->emptyQIdx = idx;
    // The copy also brought the source's list pointers. Left in place, unlinking the clone would
    // alter the list the source is in.
    listInit(&c->node);
    // Runs after the copy, so a moved element is already in the clone when the source's is zeroed.
    // The source then has no release callback for it, and the data is not released twice.
    for (uint32_t i = 0; i < ZVIVS_SDK_METABUF_MAX_ELEMS; ++i) {
        if (mode == 1 && (src->elems[i].algType == 1 || src->elems[i].algType == 13)) {
            // The clone owns the picture from now on.
            memset(&src->elems[i], 0, sizeof(src->elems[i]));
            continue;
        }
        // Makes the put-empty operation skip the element when the clone comes back. A moved
        // element does not get here and keeps the mark it had in the source.
        c->elems[i].borrowed = 1;
    }
    c->cloneFlag = 1;
    out[0] = c;
    return 0;
}

int32_t ZVIVS_BaseLink_MetaBuf_Release(void* link, zvivs_sdk_metabuf_t* buf) {
    Link* l = static_cast<Link*>(link);
    zvivs_sdk_metabuf_list_t list;
    memset(&list, 0, sizeof(list));
    list.bufs[0] = buf;
    list.count = 1;
    return ZVIVS_SDK_Link_PutEmptyMetaBufs(l->link.linkId, 0, &list);
}

}  // namespace zvivs

using namespace zvivs;

namespace {

// The link's own memory handle, named after the link, from which its records come.
void ZVIVS_BaseLink_CreateMemHdl(State* s) {
    zvivs_mem_cfg_t mc;
    memset(&mc, 0, sizeof(mc));
    mc.track = 1;
    copyName(mc.name, sizeof(mc.name), s->name);
    mc.memType = ZVIVS_SDK_MEMORY_TYPE_HOST_CPU;
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_Mem_Create(&s->memHdl, &mc) == 0);
}

// Eight buffer-list groups per pool thread, all free in the group queue.
void ZVIVS_BaseLink_CreateQueMetabufList(State* s, uint32_t poolThreads) {
    char name[192];
    snprintf(name, sizeof(name), "metabufListQue_%s", s->name);
    // Eight pool threads give 64 groups. The queue has the same depth, so all groups fit in it at
    // once.
    s->groupCount = 8 * poolThreads;
    s->groupQ = makeQue(name, s->groupCount);
    s->groupStorage = static_cast<zvivs_sdk_baselink_group_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(
        s->memHdl, sizeof(zvivs_sdk_baselink_group_t) * s->groupCount));
    ZVIVS_CORE_ASSERT(s->groupStorage != nullptr);
    for (uint32_t i = 0; i < s->groupCount; ++i)
        ZVIVS_CORE_ASSERT(ZVIVS_SDK_Osa_QuePut(s->groupQ, &s->groupStorage[i], 0) == 0);
}

void ZVIVS_BaseLink_DeleteQueMetabufList(State* s) {
    // The container drains every channel first, so every group is back.
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Osa_QueGetCount(s->groupQ) == ZVIVS_SDK_Osa_QueGetSize(s->groupQ));
    ZVIVS_SDK_Osa_QueDelete(s->groupQ);
    ZVIVS_SDK_Utils_Mem_FreeCpu(s->memHdl, s->groupStorage);
}

}  // namespace

// Errors along the way mostly assert, so a return of 0 comes with a finished link in *out. The
// link's buffer queues do not exist yet at that point; they need the create command.
extern "C" int32_t ZVIVS_SDK_BaseLink_Create(const zvivs_sdk_baselink_create_prm_t* prm,
                                             zvivs_sdk_baselink_obj_t** out) {
    ZVIVS_CORE_ASSERT(prm != nullptr && out != nullptr);
    *out = nullptr;
    auto* l = static_cast<Link*>(ZVIVS_SDK_MemCalloc(sizeof(Link)));
    auto* s = static_cast<State*>(ZVIVS_SDK_MemCalloc(sizeof(State)));
    ZVIVS_CORE_ASSERT(l != nullptr && s != nullptr);
    l->state = s;
    // -1 stands for "no neighbour". Links that are to be connected need these ids set before the
    // create command is sent.
    l->prevLinkId = -1;
    l->nextLinkId = -1;
    l->hostNext = 0;
    s->debugMetabuf = 0;
    s->statsEnable = prm->debug;
    s->cacheFactorA = prm->bufFactorA;
    s->cacheFactorB = prm->bufFactorB;
    // Factor B of synchronous links is the configured object count: the product is kept to 4096
    // buffers (19 MB), so a large configured value cannot take the memory of the camera.
    uint64_t cache = (uint64_t)prm->bufFactorA * prm->bufFactorB;
    // The product is formed in 64 bits, so it cannot wrap before it is limited: factors 4 and 2
    // give 8, raised to 16, and 100 and 50 give 5000, cut to 4096.
    s->cacheLimit = cache < 16 ? 16 : (uint32_t)(cache > 4096 ? 4096 : cache);
    s->maxBatch = prm->maxBatch;
    s->minBatch = prm->minBatch;
    s->scheduleType = 0;
    s->perHandleTracking = prm->perHandleTracking;
    copyName(s->name, sizeof(s->name), prm->name);
    s->debugAreaSize = kDebugAreaSize;
    s->ownCpuId = -1;
    pthread_mutex_init(&s->resendLock, nullptr);

    // Needs the name copied above and has to precede everything allocated from memHdl, such as the
    // buffer-list groups.
    ZVIVS_BaseLink_CreateMemHdl(s);

    // From here on the masked id is used for registration and for sending, not prm->linkId.
    l->link.linkId = prm->linkId & ZVIVS_SDK_LINK_LOCAL_MASK;
    l->link.inGetEmptyCount = ZVIVS_BaseLink_InQueGetEmptyCount;
    l->link.inGetEmptyBufs = ZVIVS_BaseLink_InQueGetEmptyMetaBuf;
    l->link.inPutFullBufs = ZVIVS_BaseLink_InQuePutFullMetaBuf;
    l->link.outGetFullBufs = ZVIVS_BaseLink_OutQueGetFullMetaBuf;
    l->link.outPutEmptyBufs = ZVIVS_BaseLink_OutQuePutEmptyMetaBuf;
    l->AlgAttach = ZVIVS_BaseLink_AlgAttach;
    l->Debug = ZVIVS_BaseLink_Debug;
    l->FillStatItems = ZVIVS_BaseLink_FillStatItems;

    uint32_t poolThreads;
    {
        PlainGuard g(&s_mod.lock);
        int32_t n = ZVIVS_SDK_Osa_System_GetCpuNum();
        ZVIVS_CORE_ASSERT(n >= 1 && n <= 255);
        // Up to 16 threads per CPU are accepted, else two per CPU are used. With 4 CPUs a request
        // for 40 stands, while 0 or 65 becomes 8.
        uint32_t t = (prm->poolThreads != 0 && prm->poolThreads <= 16u * (uint32_t)n)
                         ? prm->poolThreads
                         : 2u * (uint32_t)n;
        // Values outside 1..16 fall back to 2 threads per CPU.
        uint32_t c = (prm->perCpuThreads >= 1 && prm->perCpuThreads <= 16) ? prm->perCpuThreads : 2;
        poolThreads = t;
        // The parameters of the first link shape the shared pool. Later links join it as it is,
        // and their own poolThreads affects only the number of their buffer-list groups.
        if (!s_mod.inited) {
            ZVIVS_SDK_Utils_ThrPoolPrm pp;
            memset(&pp, 0, sizeof(pp));
            pp.nThreads = t;
            pp.nJobs = 8 * t;
            pp.perCpu = c;
            pp.priority = (int32_t)prm->poolPriority;
            pp.policy = (int32_t)prm->poolPolicy;
            copyName(pp.name, sizeof(pp.name), "ThrPool_baselink");
            pp.queuePrio = prm->poolQueAttr;
            ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_ThrPool_Create(&s_mod.pool, &pp) == 0);
            ZVIVS_SDK_Osa_AtomicAttr a;
            memset(&a, 0, sizeof(a));
            a.storage = &s_mod.linkCountStorage;
            ZVIVS_SDK_Osa_AtomicCreate(&s_mod.linkCount, &a);
            s_mod.inited = 1;
            // With 4 CPUs, 8 pool threads and 2 threads per CPU this makes (8 + 2 * 4) * 8 = 128
            // records. The queue depth is the same number, so every record can be in the queue at
            // once.
            s_mod.taskCount = (t + c * (uint32_t)n) * 8;
            char qn[192];
            snprintf(qn, sizeof(qn), "FrameInfoQue_%s", s->name);
            s_mod.taskQ = makeQue(qn, s_mod.taskCount);
            s_mod.tasks = static_cast<zvivs_sdk_baselink_task_t*>(
                ZVIVS_SDK_MemCalloc(sizeof(zvivs_sdk_baselink_task_t) * s_mod.taskCount));
            ZVIVS_CORE_ASSERT(s_mod.tasks != nullptr);
            for (uint32_t i = 0; i < s_mod.taskCount; ++i)
                ZVIVS_CORE_ASSERT(ZVIVS_SDK_Osa_QuePut(s_mod.taskQ, &s_mod.tasks[i], 0) == 0);
        }
        s->pool = s_mod.pool;
        // Each link counts once; ZVIVS_SDK_BaseLink_Destroy takes it back and removes the shared
        // parts when the count reaches 0.
        ZVIVS_SDK_Osa_AtomicAdd(s_mod.linkCount);
    }

    ZVIVS_BaseLink_CreateQueMetabufList(s, poolThreads);

    char name[192];

    s->chnMap = makeMap("chnKvMap", prm->debug);
    s->msgMap = makeMap("msgKvMap", prm->debug);
    s->algMap = makeMap("algKvMap", prm->debug);
    copyName(l->link.name, sizeof(l->link.name), s->name);
    snprintf(name, sizeof(name), "Mutex_OutQue_%s", s->name);
    s->outQLock = createMutex(name, (int32_t)prm->debug);
    snprintf(name, sizeof(name), "Mutex_InQue_%s", s->name);
    s->inQLock = createMutex(name, (int32_t)prm->debug);
    snprintf(name, sizeof(name), "Mutex_Stastic_%s", s->name);
    s->statsLock = createMutex(name, (int32_t)prm->debug);

    // The maps and locks are made first, because a registered link can be reached by others
    // through its id.
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Link_Register(l->link.linkId, &l->link) == 0);

    l->link.tsk = createLinkTask(ZVIVS_BaseLink_TskMain, prm->linkTskPolicy, prm->linkTskPriority,
                                 prm->debug, l, s->name);
    if (prm->thrMonitor.callback)
        ZVIVS_SDK_Osa_ThrRegExceptCb(ZVIVS_SDK_Osa_TskGetThr(l->link.tsk), &prm->thrMonitor);

    // The task looks up handlers only after it has accepted the create command, so all of them
    // must be registered before that command is sent.
    ZVIVS_BaseLink_RegMsgProc(s, ZVIVS_SDK_LINK_CMD_CHN_CREATE, ZVIVS_BaseLink_MsgChlCreate);
    ZVIVS_BaseLink_RegMsgProc(s, ZVIVS_SDK_LINK_CMD_CHN_DELETE, ZVIVS_BaseLink_MsgChlDelete);
    ZVIVS_BaseLink_RegMsgProc(s, ZVIVS_SDK_LINK_CMD_NEW_DATA, ZVIVS_BaseLink_MsgNewData);
    ZVIVS_BaseLink_RegMsgProc(s, ZVIVS_SDK_LINK_CMD_CHN_UPDATE, ZVIVS_BaseLink_MsgChlUpdate);
    ZVIVS_BaseLink_RegMsgProc(s, ZVIVS_SDK_LINK_CMD_CHN_FLUSH, ZVIVS_BaseLink_MsgChlFlush);
    ZVIVS_BaseLink_RegMsgProc(s, ZVIVS_SDK_LINK_CMD_CHN_CONFIG, ZVIVS_BaseLink_MsgChlConfig);
    ZVIVS_BaseLink_RegMsgProc(s, ZVIVS_SDK_LINK_CMD_ALG_CONFIG, ZVIVS_BaseLink_MsgConfig);
    ZVIVS_BaseLink_RegMsgProc(s, ZVIVS_SDK_LINK_CMD_CHECK_CAMERA, ZVIVS_BaseLink_MsgCheckCamera);

    *out = l;
    ZVIVS_CORE_INFO("%s[%d] Inited ok!\n", s->name, (int)l->link.linkId);
    return 0;
}

// Expects the task to have handled the delete command: the buffer queues and their arrays are
// released there and not here. A null link or one without state is accepted and returns 0.
extern "C" int32_t ZVIVS_SDK_BaseLink_Destroy(zvivs_sdk_baselink_obj_t* l) {
    ZVIVS_CORE_INFO("BaseLink deinit!\n");
    if (!l || !l->state) return 0;
    State* s = l->state;
    // Done first, so that the link can no longer be found by its id while its parts are taken
    // down.
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Link_UnRegister(l->link.linkId, &l->link) == 0);
    // The task uses the maps, locks and queues, so it has to end before any of them is freed.
    ZVIVS_SDK_Osa_TskDelete(l->link.tsk);
    l->link.tsk = nullptr;
    ZVIVS_BaseLink_DeleteQueMetabufList(s);
    // Channels still registered (none after the container's own teardown) are freed unprocessed.
    for (ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFirst(s->chnMap); n;
         n = ZVIVS_SDK_Utils_RbTreeNext(s->chnMap, n))
        freeChnRecord(l, reinterpret_cast<zvivs_sdk_baselink_chn_t*>(n->value));
    ZVIVS_SDK_Utils_RbTreeDelete(s->chnMap);
    ZVIVS_SDK_Utils_RbTreeDelete(s->msgMap);
    // The records are freed while the tree still holds their addresses, which works because the
    // walk follows the nodes and not the records. The chain pointers between algorithms are not
    // followed, so the order does not matter.
    for (ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFirst(s->algMap); n;
         n = ZVIVS_SDK_Utils_RbTreeNext(s->algMap, n)) {
        zvivs_sdk_baselink_alg_obj_t* o = reinterpret_cast<zvivs_sdk_baselink_alg_obj_t*>(n->value);
        if (o->desc.DeInit) o->desc.DeInit();
        ZVIVS_SDK_Utils_Mem_FreeCpu(s->memHdl, o);
    }
    ZVIVS_SDK_Utils_RbTreeDelete(s->algMap);
    // The own algorithm lies in the state and not in algMap, so the loop above does not reach it.
    if (hasOwnAlg(s) && s->ownAlg.DeInit) s->ownAlg.DeInit();
    deleteMutex(s->outQLock);
    deleteMutex(s->inQLock);
    deleteMutex(s->statsLock);
    {
        PlainGuard g(&s_mod.lock);
        // With two links the first destruction lowers the count to 1 and leaves the pool and the
        // records in place; only the second removes them. Clearing inited lets a later creation
        // build them again.
        if (s->pool && s_mod.inited && ZVIVS_SDK_Osa_AtomicDec(s_mod.linkCount) == 0) {
            s_mod.cpuThreadsCreated = 0;
            ZVIVS_SDK_Osa_QueDelete(s_mod.taskQ);
            ZVIVS_SDK_MemFree(s_mod.tasks);
            s_mod.tasks = nullptr;
            s_mod.taskQ = nullptr;
            s_mod.inited = 0;
            ZVIVS_SDK_Utils_ThrPool_Delete(s_mod.pool);
            s_mod.pool = nullptr;
            ZVIVS_SDK_Osa_AtomicDestroy(s_mod.linkCount);
            s_mod.linkCount = nullptr;
        }
    }
    s->pool = nullptr;
    pthread_mutex_destroy(&s->resendLock);
    // Everything taken from this handle has been returned above. The handle is stored in the
    // state, so the state is freed after it.
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_Mem_Delete(s->memHdl) == 0);
    ZVIVS_SDK_MemFree(s);
    ZVIVS_SDK_MemFree(l);
    return 0;
}
