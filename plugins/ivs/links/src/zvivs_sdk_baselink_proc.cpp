// Base-link processing: NEW_DATA, queuing per channel, batch formation and the scheduling paths
// by algorithm type, multi-camera and synchronous (in/out differ).
#include "plugins/common/os/zvivs_osa_thr.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/os/zvivs_utils_tracer.h"
#include "plugins/ivs/links/src/zvivs_baselink_inner.h"

namespace zvivs {

namespace {

// The member pointer picks the same reason in the link's and the channel's counters, so both
// totals grow in step with their reasons.
void addSkip(State* s, zvivs_sdk_baselink_chn_t* chn, uint32_t SkipCounters::*field, uint32_t n) {
    inc(s->skip.total, n);
    inc(s->skip.*field, n);
    inc(chn->skip.total, n);
    inc(chn->skip.*field, n);
}

void handOnOne(Link* l, zvivs_sdk_metabuf_t* b, uint32_t informNext) {
    zvivs_sdk_metabuf_list_t one;
    memset(&one, 0, sizeof(one));
    one.bufs[0] = b;
    one.count = 1;
    ZVIVS_BaseLink_InformDataOut(l, nullptr, &one, informNext);
}

zvivs_sdk_baselink_alg_hdl_t* firstEntryOf(zvivs_sdk_baselink_chn_t* chn, uint32_t algId) {
    for (uint32_t i = 0; i < entryCountOf(chn); ++i)
        if (chn->entries[i].algId == algId) return &chn->entries[i];
    return nullptr;
}

// New slots start behind the fullest buffer, so one start slot suits the whole batch; an empty
// list gives 0.
uint32_t maxElemCount(const zvivs_sdk_metabuf_list_t* list) {
    uint32_t m = 0;
    for (uint32_t i = 0; i < list->count; ++i)
        if (list->bufs[i]->elemCount > m) m = list->bufs[i]->elemCount;
    return m;
}

void tracerStamp(const char* ph, const zvivs_sdk_baselink_subtask_t* sub) {
    ZVIVS_SDK_Utils_ThrTracerInfo ti;
    memset(&ti, 0, sizeof(ti));
    ti.batchSize = (int32_t)sub->task->list.count;
    ti.frameId = sub->task->list.count ? (int32_t)sub->task->list.bufs[0]->frameId : 0;
    ti.name = sub->name;
    ti.algHandle = sub->handle;
    ti.cameraId = sub->cameraId;
    ZVIVS_SDK_Utils_ThrTracer_Stamp("generic", ph, &ti);
}

void ZVIVS_BaseLink_ProcFunc(void* arg, ZVIVS_SDK_Utils_ThrPoolJob* reserved);

ZVIVS_SDK_Utils_ThrPoolJobInfo jobInfoOf(const zvivs_sdk_baselink_subtask_t* sub) {
    ZVIVS_SDK_Utils_ThrPoolJobInfo info;
    info.algId = sub->algId;
    info.algName = sub->name;
    info.extra = sub->priority;
    return info;
}

// An entry's exclusive pool comes first; without one the job goes to the link's shared pool.
ZVIVS_SDK_Utils_ThrPoolHndl poolOf(Link* l, zvivs_sdk_baselink_chn_t* chn, void* handle) {
    ZVIVS_SDK_Utils_ThrPoolHndl pool = ZVIVS_BaseLink_GetThrHandle(chn, handle);
    return pool ? pool : l->state->pool;
}

// One job for one sub-task, in the given record (reserved earlier) or in a free one.
void submitOne(Link* l, zvivs_sdk_baselink_chn_t* chn, zvivs_sdk_baselink_subtask_t* sub,
               ZVIVS_SDK_Utils_ThrPoolHndl pool, ZVIVS_SDK_Utils_ThrPoolJob* reserved,
               ZVIVS_SDK_Utils_ThrPoolFunc job) {
    ZVIVS_SDK_Utils_ThrPoolJobInfo info = jobInfoOf(sub);
    ZVIVS_BaseLink_DebugFillMs(l, &sub->task->list, sub, kStampPoolIn, 0);
    // The state is set before the job is added: the job may start at once and set kRunning, which
    // a later kWaiting would overwrite.
    ZVIVS_BaseLink_SetAlgHdlState(chn, sub->handle, kWaiting);
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_ThrPool_AddWorkWithOneJob(pool, job, sub, reserved,
                                                                sub->cpuId, &info) == 0);
}

}  // namespace

// Hands the pool the cpu of each step of the chain, so that records for the steps are reserved
// together with the first job. A chain of three passes n = 3.
void submitChain(Link* l, zvivs_sdk_baselink_chn_t* chn, zvivs_sdk_baselink_subtask_t* head,
                 ZVIVS_SDK_Utils_ThrPoolFunc job) {
    int32_t cpuIds[kMaxSubtasks];
    uint32_t n = 0;
    ZVIVS_SDK_Utils_ThrPoolHndl pool = poolOf(l, chn, head->handle);
    for (zvivs_sdk_baselink_subtask_t* q = head; q; q = q->next) {
        ZVIVS_CORE_ASSERT(n < kMaxSubtasks);
        cpuIds[n++] = q->cpuId;
        // Each step remembers the reserving pool, so submitNext can tell whether the record fits
        // and where to give it back.
        q->resPool = pool;
    }
    ZVIVS_SDK_Utils_ThrPoolJobInfo info = jobInfoOf(head);
    ZVIVS_BaseLink_DebugFillMs(l, &head->task->list, head, kStampPoolIn, 0);
    ZVIVS_BaseLink_SetAlgHdlState(chn, head->handle, kWaiting);
    // From here on the chain may be running on another thread, so all writes to its sub-tasks lie
    // before this call.
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_ThrPool_AddWork(pool, job, head, n, cpuIds, &info) == 0);
}

void submitNext(Link* l, zvivs_sdk_baselink_chn_t* chn, zvivs_sdk_baselink_subtask_t* sub,
                ZVIVS_SDK_Utils_ThrPoolHndl pool, ZVIVS_SDK_Utils_ThrPoolJob* reserved,
                ZVIVS_SDK_Utils_ThrPoolFunc job) {
    if (!sub->next) {
        if (reserved) ZVIVS_SDK_Utils_ThrPool_GiveBack(sub->resPool, reserved);
        return;
    }
    if (reserved && pool == sub->resPool) {
        submitOne(l, chn, sub->next, pool, reserved, job);
        return;
    }
    // The next step goes to another pool than the one that reserved the chain: a record runs
    // and goes home only in its own pool, so the reserved ones go back now and the step takes a
    // free record of its pool.
    ZVIVS_SDK_Utils_ThrPool_GiveBack(sub->resPool, reserved);
    submitOne(l, chn, sub->next, pool, nullptr, job);
}

namespace {

// Unlike ProcAlg this job adds no unit of refCount for the next step, because AsyncProc has
// counted all sub-tasks in advance and AsyncMultiProc builds just one per task. Only the channel's
// in-flight count moves from step to step.
void ZVIVS_BaseLink_ProcFunc(void* arg, ZVIVS_SDK_Utils_ThrPoolJob* reserved) {
    zvivs_sdk_baselink_subtask_t* sub = static_cast<zvivs_sdk_baselink_subtask_t*>(arg);
    runSubTask(sub);
    zvivs_sdk_baselink_task_t* task = sub->task;
    Link* l = task->link;
    State* s = l->state;
    zvivs_sdk_baselink_chn_t* chn = task->chn;
    void* handle = sub->handle;
    if (sub->next) ZVIVS_SDK_Osa_AtomicAdd(chn->inFlight);
    submitNext(l, chn, sub, poolOf(l, chn, handle), reserved, ZVIVS_BaseLink_ProcFunc);
    if (s->perHandleTracking && sub->entryInFlight) ZVIVS_SDK_Osa_AtomicDec(sub->entryInFlight);
    for (const zvivs_sdk_baselink_subtask_t* p = sub; p; p = p->prev)
        ZVIVS_BaseLink_DebugFillMs(l, &task->list, p, kStampOutIn, 0);
    // The sub-task lives in the task record: nothing of it is read once the task is handed on.
    ZVIVS_BaseLink_SetAlgHdlState(chn, handle, kIdle);
    // Chains of one task may end in any order; whichever step drops the last unit hands the batch
    // on. The channel is released after that, so waitChnIdle returns only when this hand-over is
    // done.
    if (ZVIVS_SDK_Osa_AtomicDec(task->refCount) == 0)
        ZVIVS_BaseLink_InformDataOut(l, task, &task->list, 1);
    finishChnJob(l, chn);
}

// One task carries the batch through all chains, and each algorithm has its own slot range in the
// buffers. Chains may run side by side; the steps within one run in order.
int32_t ZVIVS_BaseLink_AsyncProc(Link* l, zvivs_sdk_baselink_chn_t* chn,
                                 zvivs_sdk_metabuf_list_t* batch) {
    State* s = l->state;
    zvivs_sdk_baselink_task_t* task = takeTask();
    uint32_t start = maxElemCount(batch);
    ZVIVS_CORE_ASSERT(start <= 31);
    task->list.count = batch->count;
    memcpy(task->list.bufs, batch->bufs, sizeof(batch->bufs));
    task->link = l;
    task->chnHandle = chn->chnHandle;
    task->chn = chn;
    bool built = false;
    if (ld(chn->dropMode) != 1) {
        // The first buffer's skip mask speaks for the batch. With scheduleType 0 AsyncProcess
        // closes a batch where the masks differ in an attached algorithm.
        const zvivs_sdk_metabuf_t* first = batch->bufs[0];
        // Room is made for each entry that is not skipped: with start 2 and entries of 3 and 1
        // slots, elemCount becomes 6. The ranges are dealt out below in the order of algMap, not
        // of the entries, so if the algorithm with 1 slot comes first there, it starts at 2 and
        // the other at 3.
        uint32_t total = start;
        for (uint32_t i = 0; i < entryCountOf(chn); ++i) {
            const zvivs_sdk_baselink_alg_hdl_t& e = chn->entries[i];
            if (e.algId != 0 && !skips(first, e.algId)) total += e.slotCount;
        }
        ZVIVS_CORE_ASSERT(total <= ZVIVS_SDK_METABUF_MAX_ELEMS);
        for (uint32_t i = 0; i < batch->count; ++i) batch->bufs[i]->elemCount = total;
        int32_t objects = ZVIVS_SDK_Utils_RbTreeGetCount(s->algMap);
        // One unit per attached algorithm, given back below for each that does not run. With three
        // objects and one skipped the count goes from 3 to 2, and two jobs drop it to 0. Nothing
        // is submitted until this is settled.
        for (int32_t i = 0; i < objects; ++i) ZVIVS_SDK_Osa_AtomicAdd(task->refCount);
        uint32_t next = start;
        for (ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFirst(s->algMap); n;
             n = ZVIVS_SDK_Utils_RbTreeNext(s->algMap, n)) {
            zvivs_sdk_baselink_alg_obj_t* head =
                reinterpret_cast<zvivs_sdk_baselink_alg_obj_t*>(n->value);
            if (head->prev) continue;
            zvivs_sdk_baselink_subtask_t* chainFirst = nullptr;
            zvivs_sdk_baselink_subtask_t* prevSub = nullptr;
            for (zvivs_sdk_baselink_alg_obj_t* o = head; o; o = o->next) {
                zvivs_sdk_baselink_alg_hdl_t* e = firstEntryOf(chn, o->desc.algId);
                // A skipped step drops out without breaking the chain: prevSub stays, so in A, B,
                // C without B the sub-task of A is linked straight to that of C.
                if (!e || !e->handle || skips(first, o->desc.algId)) {
                    ZVIVS_SDK_Osa_AtomicDec(task->refCount);
                    if (e) inc(e->bypassFrames, batch->count);
                    continue;
                }
                inc(e->runFrames, batch->count);
                st(e->state, kSchedule);
                ZVIVS_CORE_ASSERT(task->subtaskCount < kMaxSubtasks - 1);
                zvivs_sdk_baselink_subtask_t* sub = &task->subtasks[task->subtaskCount++];
                sub->task = task;
                sub->entryIndex = e->index;
                sub->handle = e->handle;
                sub->algId = o->desc.algId;
                sub->name = o->desc.name;
                sub->cameraId = -1;
                sub->attachWord = o->attachWord;
                sub->cpuId = e->cpuBound == 1 ? e->cpuId : o->cpuId;
                sub->process = o->desc.Process;
                sub->post = o->desc.PostProcess;
                sub->startSlot = next;
                sub->algObj = o;
                sub->slotCount = e->slotCount;
                sub->priority = o->priority;
                sub->prev = prevSub;
                if (prevSub) prevSub->next = sub;
                sub->entryInFlight = e->inFlight;
                if (s->perHandleTracking) ZVIVS_SDK_Osa_AtomicAdd(e->inFlight);
                next += e->slotCount;
                prevSub = sub;
                if (!chainFirst) chainFirst = sub;
            }
            // One unit for the chain's first step; ProcFunc adds the unit for each next one.
            if (chainFirst) {
                ZVIVS_SDK_Osa_AtomicAdd(chn->inFlight);
                chainFirst->head = 1;
                built = true;
            }
        }
    }
    // With no job there is no ProcFunc to hand the task on or to wake the link, so both happen
    // here.
    if (!built) {
        inc(s->bypass, batch->count);
        ZVIVS_BaseLink_InformDataOut(l, task, &task->list, 1);
        if (ld(chn->scheduled) == 1 || ld(s->inputFull) == 1) ZVIVS_BaseLink_SendSelfNewData(l);
        return 0;
    }
    uint32_t heads = task->subtaskCount;
    for (uint32_t i = 0; i < heads; ++i) {
        zvivs_sdk_baselink_subtask_t* sub = &task->subtasks[i];
        if (!sub->head) continue;
        sub->head = 0;
        submitChain(l, chn, sub, ZVIVS_BaseLink_ProcFunc);
    }
    inc(s->successfulSchedules);
    return 0;
}

// Needs a filled list and a prepared first sub-task. The counts rise before the job is added,
// since it may finish at once. With element counts 1 and 3 and a resCount of 2, the job starts at
// slot 3 and each buffer ends with 5.
void submitMulti(Link* l, zvivs_sdk_baselink_chn_t* chn, zvivs_sdk_baselink_task_t* task,
                 zvivs_sdk_baselink_alg_hdl_t* entry) {
    State* s = l->state;
    ZVIVS_SDK_Osa_AtomicAdd(chn->inFlight);
    if (s->perHandleTracking) ZVIVS_SDK_Osa_AtomicAdd(entry->inFlight);
    uint32_t start = maxElemCount(&task->list);
    ZVIVS_CORE_ASSERT(start + s->ownAlg.resCount <= ZVIVS_SDK_METABUF_MAX_ELEMS);
    for (uint32_t i = 0; i < task->list.count; ++i)
        task->list.bufs[i]->elemCount = s->ownAlg.resCount + start;
    task->subtasks[0].startSlot = start;
    submitOne(l, chn, &task->subtasks[0], poolOf(l, chn, task->subtasks[0].handle), nullptr,
              ZVIVS_BaseLink_ProcFunc);
}

// Cuts the batch into runs of neighbouring buffers with the same camera, one task each. Cameras 5,
// 5, 7, 5 give three tasks of 2, 1 and 1 buffers, as only neighbours are compared.
int32_t ZVIVS_BaseLink_AsyncMultiProc(Link* l, zvivs_sdk_baselink_chn_t* chn,
                                      zvivs_sdk_metabuf_list_t* batch) {
    State* s = l->state;
    ZVIVS_CORE_ASSERT(hasOwnAlg(s));
    const zvivs_sdk_alg_desc_t& own = s->ownAlg;
    if (skips(batch->bufs[0], own.algId) || ld(chn->dropMode) == 1) {
        inc(s->bypass, batch->count);
        ZVIVS_BaseLink_InformDataOut(l, nullptr, batch, 1);
        if (ld(chn->scheduled) == 1 || ld(s->inputFull) == 1) ZVIVS_BaseLink_SendSelfNewData(l);
        return 0;
    }
    zvivs_sdk_baselink_task_t* task = nullptr;
    zvivs_sdk_baselink_alg_hdl_t* taskEntry = nullptr;
    bool submitted = false;
    // No 32-bit camera id equals -2 in 64 bits, so the first buffer opens a task.
    int64_t prevCam = -2;
    for (uint32_t i = 0; i < batch->count; ++i) {
        zvivs_sdk_metabuf_t* b = batch->bufs[i];
        ZVIVS_CORE_ASSERT(b->cameraId != 0xFFFFFFFFu);
        if ((int64_t)b->cameraId != prevCam) {
            if (task && task->list.count) {
                submitMulti(l, chn, task, taskEntry);
                submitted = true;
                task = nullptr;
            }
            // A task left empty, because its camera had no usable entry, is used again for the
            // next camera.
            if (!task) {
                task = takeTask();
                task->link = l;
                task->chnHandle = chn->chnHandle;
                task->chn = chn;
                ZVIVS_SDK_Osa_AtomicAdd(task->refCount);
            }
            prevCam = b->cameraId;
        }
        zvivs_sdk_baselink_alg_hdl_t* e = nullptr;
        for (uint32_t k = 0; k < entryCountOf(chn); ++k)
            if (chn->entries[k].algId == own.algId &&
                chn->entries[k].cameraId == (int32_t)b->cameraId) {
                e = &chn->entries[k];
                break;
            }
        if (!e || !e->handle) {
            // Once handed on the buffer belongs to the next link, which may already clear it.
            const uint32_t camera = b->cameraId;
            inc(s->invalid);
            handOnOne(l, b, 1);
            ZVIVS_CORE_ERR("Could not find algHdl, cameraIdx %u [%s].\n", camera, s->name);
            continue;
        }
        task->list.bufs[task->list.count++] = b;
        inc(e->runFrames);
        st(e->state, kSchedule);
        // The first buffer of a run sets up the sub-task; the others share its camera and thus its
        // entry.
        if (task->list.count == 1) {
            zvivs_sdk_baselink_subtask_t* sub = &task->subtasks[0];
            task->subtaskCount = 1;
            sub->task = task;
            sub->entryIndex = e->index;
            sub->handle = e->handle;
            sub->algId = own.algId;
            sub->name = own.name;
            sub->cameraId = (int32_t)b->cameraId;
            sub->attachWord = s->ownAttachWord;
            sub->cpuId = e->cpuBound == 1 ? e->cpuId : s->ownCpuId;
            sub->process = own.Process;
            sub->post = own.PostProcess;
            sub->slotCount = own.resCount;
            sub->priority = s->ownPriority;
            sub->entryInFlight = e->inFlight;
            taskEntry = e;
        }
    }
    // The last run has no camera change behind it and is submitted here.
    if (task) {
        if (task->list.count == 0) {
            putTask(task);
        } else {
            submitMulti(l, chn, task, taskEntry);
            submitted = true;
        }
    }
    if (submitted) inc(s->successfulSchedules);
    return 0;
}

// Runs the own algorithm on the calling thread, one buffer at a time, and hands on what Process
// leaves in the list, which may be no buffer or several.
int32_t ZVIVS_BaseLink_SyncProcess(Link* l, zvivs_sdk_metabuf_list_t* list) {
    State* s = l->state;
    ZVIVS_CORE_ASSERT(hasOwnAlg(s));
    const zvivs_sdk_alg_desc_t& own = s->ownAlg;
    inc(s->recv, list->count);
    bool called = false, sent = false;
    for (uint32_t i = 0; i < list->count; ++i) {
        zvivs_sdk_metabuf_t* b = list->bufs[i];
        if (skips(b, own.algId)) {
            handOnOne(l, b, 1);
            continue;
        }
        zvivs_sdk_baselink_chn_t* chn = findChn(s, (uint64_t)(uintptr_t)b->chnHandle);
        if (!chn) {
            ZVIVS_CORE_ERR("chnHandle %p could not found!!!\n", b->chnHandle);
            inc(s->invalid);
            handOnOne(l, b, 1);
            continue;
        }
        if (ld(chn->dropMode) == 1) {
            inc(s->bypass);
            handOnOne(l, b, 1);
            if (ld(s->inputFull) == 1) ZVIVS_BaseLink_SendSelfNewData(l);
            ZVIVS_CORE_INFO("%s flush:1 frame!\n", s->name);
            continue;
        }
        zvivs_sdk_baselink_alg_hdl_t* e = nullptr;
        if (multiCam(s)) {
            for (uint32_t k = 0; k < entryCountOf(chn); ++k)
                if (chn->entries[k].algId != 0 &&
                    chn->entries[k].cameraId == (int32_t)b->cameraId) {
                    e = &chn->entries[k];
                    break;
                }
        } else {
            e = &chn->entries[0];
        }
        zvivs_sdk_metabuf_list_t one;
        memset(&one, 0, sizeof(one));
        one.bufs[0] = b;
        one.count = 1;
        if (e && e->handle && !e->disabled) {
            ZVIVS_CORE_ASSERT(own.Process != nullptr);
            zvivs_sdk_alg_ctx_t ctx = {l, ZVIVS_BaseLink_MetaBuf_Clone,
                                       ZVIVS_BaseLink_MetaBuf_Release};
            // Process gets a release callback and may give the buffer up, so the ids for the error
            // text are copied before.
            uint32_t frameId = b->frameId, cameraId = b->cameraId;
            // The same lock per entry that runSubTask takes, so calls through one entry do not
            // overlap.
            ZVIVS_SDK_Osa_MutexLock(chn->algLock[e->index]);
            int32_t r = own.Process(e->handle, 0, &one, &ctx);
            ZVIVS_SDK_Osa_MutexUnlock(chn->algLock[e->index]);
            inc(e->runFrames);
            called = true;
            // A failure is only logged; the buffers still get their slots and go on.
            if (r != 0)
                ZVIVS_CORE_ERR(
                    "Sync process failed for Frame %u cameraId %u chnHandle[%p][%s]!!!\n", frameId,
                    cameraId, (void*)(uintptr_t)chn->chnHandle, s->name);
            ZVIVS_CORE_ASSERT(one.count <= ZVIVS_SDK_METABUF_MAX_BUFS);
            // Here the slots are added after the call and for each buffer the algorithm put out,
            // since their number is not known before.
            for (uint32_t k = 0; k < one.count; ++k) one.bufs[k]->elemCount += own.resCount;
        } else if (!e || !e->handle) {
            inc(s->invalid);
            ZVIVS_CORE_ERR("Could not find algHdl for Frame %u cameraId %u chnHandle[%p][%s]!!!\n",
                           b->frameId, b->cameraId, (void*)(uintptr_t)chn->chnHandle, s->name);
        } else {
            inc(s->bypass, one.count);
        }
        // Also runs for buffers that came here without Process, as on a disabled entry.
        if (own.PostProcess && one.count) own.PostProcess(&one);
        if (one.count) {
            // Does not inform the next link yet; one message after the loop covers all buffers
            // sent this way.
            ZVIVS_BaseLink_InformDataOut(l, nullptr, &one, 0);
            sent = true;
        }
    }
    if (called) inc(s->successfulSchedules);
    if (sent) ZVIVS_BaseLink_SendNextNewData(l);
    if (ld(s->inputFull) == 1) ZVIVS_BaseLink_SendSelfNewData(l);
    return 0;
}

// 1: the buffer waits in the pending list for its handle; 0: it may be taken.
uint32_t ZVIVS_BaseLink_WaitHdlIdle(zvivs_sdk_baselink_chn_t* chn, Link* l, zvivs_sdk_metabuf_t* b,
                                    uint32_t wait) {
    State* s = l->state;
    zvivs_sdk_baselink_alg_hdl_t* e = nullptr;
    // The first attached entry for the buffer's camera decides. Its in-flight count is kept only
    // with perHandleTracking, and AsyncProcess calls this only then.
    for (uint32_t i = 0; i < entryCountOf(chn); ++i) {
        zvivs_sdk_baselink_alg_hdl_t& x = chn->entries[i];
        if (x.handle && (x.kind == kAllCameras || x.cameraId == (int32_t)b->cameraId)) {
            e = &x;
            break;
        }
    }
    if (!e) return 0;
    if (s->runMode & ZVIVS_SDK_RUN_NO_ORDER) {
        // Without ordering a clone may pass while the handle is busy; an original waits.
        if (ZVIVS_SDK_Osa_AtomicGet(e->inFlight) == 0 || b->cloneFlag) return 0;
        addSkip(s, chn, &SkipCounters::pendOnOrig, 1);
        return 1;
    }
    if (wait == 1) {
        while (ZVIVS_SDK_Osa_AtomicGet(e->inFlight) != 0) ZVIVS_SDK_Osa_Msleep(10);
        return 0;
    }
    if (ZVIVS_SDK_Osa_AtomicGet(e->inFlight) == 0) return 0;
    addSkip(s, chn, &SkipCounters::prevProcDone, 1);
    return 1;
}

// Each mask bit stands for an algorithm id: bit 3 of word 1 is id 67. A difference counts if that
// algorithm is attached, or in a multi-camera link for any id but 0, so in other links a mask
// change for an algorithm that is not attached does not split the batch.
bool masksDifferInAttached(State* s, const zvivs_sdk_metabuf_t* a, const zvivs_sdk_metabuf_t* b) {
    uint64_t wa[4] = {a->skipMask0, a->skipMask1[0], a->skipMask1[1], a->skipMask1[2]};
    uint64_t wb[4] = {b->skipMask0, b->skipMask1[0], b->skipMask1[1], b->skipMask1[2]};
    for (uint32_t w = 0; w < 4; ++w) {
        uint64_t d = wa[w] ^ wb[w];
        while (d) {
            uint32_t bit = (uint32_t)__builtin_ctzll(d);
            d &= d - 1;
            uint32_t id = w * 64 + bit;
            if (id == 0) continue;
            if (multiCam(s) || findAlgObj(s, id)) return true;
        }
    }
    return false;
}

}  // namespace

// The common part of ProcAlg and ProcFunc. The caller must still hold its unit of the task, for
// the list and the sub-task are read up to the end.
void runSubTask(zvivs_sdk_baselink_subtask_t* sub) {
    ZVIVS_CORE_ASSERT(sub != nullptr && sub->task != nullptr);
    zvivs_sdk_baselink_task_t* task = sub->task;
    Link* l = task->link;
    ZVIVS_CORE_ASSERT(l != nullptr && l->state != nullptr);
    State* s = l->state;
    zvivs_sdk_baselink_chn_t* chn = task->chn;
    ZVIVS_CORE_ASSERT(sub->process != nullptr && chn != nullptr && sub->handle != nullptr);
    ZVIVS_CORE_ASSERT(sub->entryIndex < kMaxEntries);
    void* handle = sub->handle;
    ZVIVS_BaseLink_DebugFillMs(l, &task->list, sub, kStampPoolOut, 0);
    ZVIVS_BaseLink_SetAlgHdlState(chn, handle, kRunning);
    // Jobs of different batches may meet on one entry; the lock lets one at a time into process.
    // It is released before the post step, which may thus overlap with the next batch's process
    // call.
    ZVIVS_SDK_Osa_MutexLock(chn->algLock[sub->entryIndex]);
    uint64_t t0 = ZVIVS_BaseLink_StartTimeIfStats(s->statsEnable);
    ZVIVS_BaseLink_DebugFillMs(l, &task->list, sub, kStampAlgIn, 0);
    if (ld(s->threadTracer)) tracerStamp("B", sub);
    int32_t r = sub->process(handle, sub->startSlot, &task->list, nullptr);
    if (ld(s->threadTracer)) tracerStamp("E", sub);
    ZVIVS_BaseLink_DebugFillMs(l, &task->list, sub, kStampAlgOut, 0);
    // The result code is only passed on here; the post step and the rest of the chain run whatever
    // it is.
    ZVIVS_BaseLink_Debug_StasticEnd(l, sub, task->list.count, r, t0);
    ZVIVS_SDK_Osa_MutexUnlock(chn->algLock[sub->entryIndex]);
    if (sub->post) {
        ZVIVS_BaseLink_SetAlgHdlState(chn, handle, kPostProc);
        sub->post(&task->list);
    }
}

// Null means either an unknown handle or an entry without an exclusive pool; poolOf treats both
// alike.
ZVIVS_SDK_Utils_ThrPoolHndl ZVIVS_BaseLink_GetThrHandle(zvivs_sdk_baselink_chn_t* chn,
                                                        void* handle) {
    for (uint32_t i = 0; i < entryCountOf(chn); ++i) {
        zvivs_sdk_baselink_alg_hdl_t& e = chn->entries[i];
        if (e.handle == handle) return e.exclusive == 1 ? e.exclusivePool : nullptr;
    }
    return nullptr;
}

// A handle that is not in the table is passed over silently.
void ZVIVS_BaseLink_SetAlgHdlState(zvivs_sdk_baselink_chn_t* chn, void* handle, uint32_t state) {
    for (uint32_t i = 0; i < entryCountOf(chn); ++i)
        if (chn->entries[i].handle == handle) {
            st(chn->entries[i].state, state);
            return;
        }
}

// Read under resendLock, so that a 0 means the last finishChnJob has already got past its wake-up.
int32_t chnInFlight(State* s, zvivs_sdk_baselink_chn_t* chn) {
    PlainGuard g(&s->resendLock);
    return ZVIVS_SDK_Osa_AtomicGet(chn->inFlight);
}

void finishChnJob(Link* l, zvivs_sdk_baselink_chn_t* chn) {
    State* s = l->state;
    // Under the lock until the wake-up is sent: once the count reads 0 outside, the channel and
    // the link may go, and nothing of them is touched here any more.
    PlainGuard g(&s->resendLock);
    // Buffers held back because of jobs in flight get no message from AsyncProcess; this wake-up
    // is what brings them on.
    if (ZVIVS_SDK_Osa_AtomicDec(chn->inFlight) == 0 &&
        (ld(chn->scheduled) == 1 || ld(s->inputFull) == 1))
        ZVIVS_BaseLink_SendSelfNewData(l);
}

// Polls every 5 ms. It does not keep new jobs from starting, so the 0 lasts only if scheduling on
// this channel has stopped.
void waitChnIdle(Link* l, zvivs_sdk_baselink_chn_t* chn) {
    int32_t n;
    while ((n = chnInFlight(l->state, chn)) != 0) {
        ZVIVS_CORE_WARN("%s Wait pending data process done[ref:%d]...\n", l->state->name, n);
        ZVIVS_SDK_Osa_Msleep(5);
    }
}

// Queues the new buffers on their channels, then takes at most one batch from each channel. A null
// list works on the pending buffers alone. With wait = 1 it blocks until earlier jobs are done;
// with 0 it leaves the buffers for a later round.
int32_t ZVIVS_BaseLink_AsyncProcess(Link* l, zvivs_sdk_metabuf_list_t* list, uint32_t wait) {
    State* s = l->state;
    if (list) {
        ZVIVS_CORE_ASSERT(list->count <= ZVIVS_SDK_METABUF_MAX_BUFS);
        inc(s->recv, list->count);
        for (uint32_t i = 0; i < list->count; ++i) {
            zvivs_sdk_metabuf_t* b = list->bufs[i];
            zvivs_sdk_baselink_chn_t* chn = findChn(s, (uint64_t)(uintptr_t)b->chnHandle);
            if (!chn) {
                ZVIVS_CORE_ERR("Wrong chn Handle %p, No node found[%d] LinkName %s pid:%d.\n",
                               b->chnHandle, (int)i, s->name, ZVIVS_SDK_Osa_GetPid());
                inc(s->invalid);
                handOnOne(l, b, 1);
                continue;
            }
            listAddTail(&chn->pending, &b->node);
            // The link's count and the channel's pendingCount rise together here and fall together
            // where a buffer is taken.
            s->cachedCount++;
            inc(chn->pendingCount);
            ZVIVS_BaseLink_DebugFillMs(l, list, nullptr, kStampChListIn, i);
        }
    }
    bool resend = false;
    int32_t ret = 0;
    const bool noOrder = (s->runMode & ZVIVS_SDK_RUN_NO_ORDER) != 0;
    for (ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFirst(s->chnMap); n;
         n = ZVIVS_SDK_Utils_RbTreeNext(s->chnMap, n)) {
        zvivs_sdk_baselink_chn_t* chn = reinterpret_cast<zvivs_sdk_baselink_chn_t*>(n->value);
        ZVIVS_CORE_ASSERT(chn != nullptr && (uintptr_t)chn->chnHandle == n->key);
        if (listEmpty(&chn->pending)) {
            st(chn->scheduled, 0);
            continue;
        }
        uint32_t pc = chn->pendingCount;
        // A small batch is held back for three rounds at most. With minBatch 4 and two buffers
        // pending, three calls skip the channel and ask for another round; the fourth takes the
        // two.
        if (!multiCam(s) && pc < ld(s->minBatch) && chn->underBatchWaits < 3) {
            chn->underBatchWaits++;
            addSkip(s, chn, &SkipCounters::underBatch, pc);
            resend = true;
            continue;
        }
        chn->underBatchWaits = 0;
        bool busy;
        {
            PlainGuard g(&s->resendLock);
            // Set and read under the lock that finishChnJob holds. Either the last job sees
            // scheduled as 1 and sends a wake-up, or the count read here is already 0; without the
            // lock a wake-up could be lost.
            st(chn->scheduled, 1);
            busy = ZVIVS_SDK_Osa_AtomicGet(chn->inFlight) != 0;
        }
        if (!s->perHandleTracking && !noOrder) {
            // Without tracking or free order a channel has one batch in flight, which keeps its
            // frames in order. No resend is asked for, as the last job wakes the link.
            if (wait == 0 && busy) {
                addSkip(s, chn, &SkipCounters::prevProcDone, pc);
                continue;
            }
            if (wait == 1)
                while (ZVIVS_SDK_Osa_AtomicGet(chn->inFlight) != 0) ZVIVS_SDK_Osa_Msleep(10);
        }
        zvivs_sdk_metabuf_list_t batch;
        memset(&batch, 0, sizeof(batch));
        zvivs_sdk_metabuf_t* prev = nullptr;
        zvivs_sdk_list_node_t* node = chn->pending.next;
        while (node != &chn->pending) {
            zvivs_sdk_list_node_t* nextNode = node->next;
            zvivs_sdk_metabuf_t* cur = bufOf(node);
            pc = chn->pendingCount;
            bool diff = s->scheduleType == 0 && prev && masksDifferInAttached(s, cur, prev);
            if (diff || batch.count == ZVIVS_SDK_METABUF_MAX_BUFS) {
                // A full batch is reported as overMaxBuf even if the masks differ as well.
                addSkip(s, chn,
                        batch.count < ZVIVS_SDK_METABUF_MAX_BUFS ? &SkipCounters::diffAlgId
                                                                 : &SkipCounters::overMaxBuf,
                        pc);
                resend = true;
                break;
            }
            // A maxBatch of 0 sets no limit.
            if (!multiCam(s) && s->maxBatch != 0 && batch.count == s->maxBatch) {
                addSkip(s, chn, &SkipCounters::overBatch, pc);
                resend = true;
                break;
            }
            if (!s->perHandleTracking) {
                // Only with free order can jobs still run here, and then clones alone may join
                // them. An original ends the batch and waits for the wake-up of the last job.
                if (ZVIVS_SDK_Osa_AtomicGet(chn->inFlight) != 0) {
                    ZVIVS_CORE_ASSERT(noOrder);
                    if (!cur->cloneFlag) {
                        addSkip(s, chn, &SkipCounters::pendOnOrig, pc);
                        break;
                    }
                }
            } else if (ZVIVS_BaseLink_WaitHdlIdle(chn, l, cur, wait) == 1) {
                // A buffer whose handle is busy stays in its place, and later ones for other
                // handles may overtake it.
                node = nextNode;
                continue;
            }
            // In a multi-camera link a new non-zero batchId closes the batch: 7, 7, 8 gives a
            // batch of two and leaves the third for the next round.
            if (cur->batchId != 0 && cur->batchId != chn->batchId && batch.count > 0 &&
                multiCam(s)) {
                addSkip(s, chn, &SkipCounters::diffBatchId, pc);
                resend = true;
                break;
            }
            chn->batchId = cur->batchId;
            listDel(&cur->node);
            batch.bufs[batch.count++] = cur;
            ZVIVS_BaseLink_DebugFillMs(l, &batch, nullptr, kStampChListOut, batch.count - 1);
            ZVIVS_CORE_ASSERT(s->cachedCount > 0 && chn->pendingCount > 0);
            s->cachedCount--;
            dec(chn->pendingCount);
            prev = cur;
            node = nextNode;
        }
        if (listEmpty(&chn->pending)) st(chn->scheduled, 0);
        if (batch.count) {
            // scheduleType 1 goes by handle even in a multi-camera link, so it is tested first.
            if (s->scheduleType == 1)
                ret = ZVIVS_BaseLink_AsyncProcAlgObj(l, chn, &batch);
            else if (multiCam(s))
                ret = ZVIVS_BaseLink_AsyncMultiProc(l, chn, &batch);
            else
                ret = ZVIVS_BaseLink_AsyncProc(l, chn, &batch);
            ZVIVS_CORE_ASSERT(ret == 0);
        }
    }
    // One message serves all channels that left buffers behind.
    if (resend) ZVIVS_BaseLink_SendSelfNewData(l);
    return ret;
}

// Copies input frames into records of outQ and passes those on. Empty records are taken first, so
// no input is fetched that has no place to go.
int32_t ZVIVS_BaseLink_MsgNewData(Link* l, ZVIVS_SDK_Osa_MsgHndl msg) {
    (void)msg;
    State* s = l->state;
    inc(s->newDataCmds);
    // Pending frames sit in records of outQ, so at the limit the channels are drained with wait =
    // 1 before another record is asked for.
    if (s->cachedCount == s->cacheLimit) {
        ZVIVS_CORE_WARN("[%s] Cached Frames[%u] reach the limits.\n", s->name, s->cachedCount);
        for (;;) {
            ZVIVS_BaseLink_AsyncProcess(l, nullptr, 1);
            if (s->cachedCount != s->cacheLimit) break;
            ZVIVS_SDK_Osa_Msleep(10);
        }
    }
    zvivs_sdk_metabuf_list_t out;
    memset(&out, 0, sizeof(out));
    // Waits for one record, then takes what else is there without waiting, up to the size of a
    // list.
    ZVIVS_CORE_ASSERT(
        ZVIVS_SDK_Utils_MetaBufGetEmptyBuf(s->outQ, &out.bufs[0], 0, ZVIVS_SDK_WAIT_FOREVER) == 0);
    zvivs_sdk_metabuf_list_t more;
    memset(&more, 0, sizeof(more));
    more.count = ZVIVS_SDK_METABUF_MAX_BUFS - 1;
    ZVIVS_SDK_Utils_MetaBufGetEmpty(s->outQ, &more, 0, 0);
    for (uint32_t i = 0; i < more.count; ++i) out.bufs[1 + i] = more.bufs[i];
    out.count = 1 + more.count;

    zvivs_sdk_metabuf_list_t in;
    memset(&in, 0, sizeof(in));
    // Asks for no more frames than there are empty records, which keeps out.count - in.count from
    // wrapping below 0.
    in.count = out.count;
    ZVIVS_BaseLink_GetPrevFullMetaBuf(l, &in);
    if (in.count == 0) {
        inc(s->emptyNewData);
        // The message may be a wake-up for pending buffers, so they are tried although no input
        // came.
        if (!inOutDiff(s)) ZVIVS_BaseLink_AsyncProcess(l, nullptr, 0);
        ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_MetaBufPutEmpty(s->outQ, &out) == 0);
        st(s->inputFull, 0);
        return 0;
    }
    // As many frames as records suggests that more input is waiting; while the flag is set,
    // finishing jobs and bypassed batches send the next message.
    st(s->inputFull, in.count == out.count ? 1 : 0);
    zvivs_sdk_metabuf_list_t fresh;
    memset(&fresh, 0, sizeof(fresh));
    uint32_t size = copySize(s);
    for (uint32_t i = 0; i < in.count; ++i) {
        // Filled from the back, so the unused records are the first ones: with four records and
        // one frame, the frame goes to index 3, and 0 to 2 return to the queue.
        zvivs_sdk_metabuf_t* dst = out.bufs[out.count - 1 - i];
        // The copy may overwrite the record's own queue index and list node. The index is put back
        // and the node reset, since copied links would belong to the input record.
        uint32_t idx = dst->emptyQIdx;
        memcpy(dst, in.bufs[i], size);
        dst->emptyQIdx = idx;
        listInit(&dst->node);
        fresh.bufs[i] = dst;
    }
    fresh.count = in.count;
    zvivs_sdk_metabuf_list_t unused;
    memset(&unused, 0, sizeof(unused));
    for (uint32_t i = 0; i < out.count - in.count; ++i) unused.bufs[unused.count++] = out.bufs[i];
    if (unused.count) ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_MetaBufPutEmpty(s->outQ, &unused) == 0);
    if (s->statsEnable) ZVIVS_BaseLink_PrintStastic(l, false);
    if (inOutDiff(s))
        ZVIVS_BaseLink_SyncProcess(l, &fresh);
    else
        ZVIVS_BaseLink_AsyncProcess(l, &fresh, 0);
    // Pool jobs may still be running now; they work on the copied records, not on the input ones.
    ZVIVS_BaseLink_PutPrevEmptyMetaBuf(l, &in);
    return 0;
}

}  // namespace zvivs
