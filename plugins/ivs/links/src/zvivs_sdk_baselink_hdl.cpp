// Base-link scheduling by algorithm handle: each handle entry that matches buffers of a batch
// runs its algorithm chain on exactly those buffers; the batch leaves as one group.
#include "plugins/ivs/links/src/zvivs_baselink_inner.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvivs {

namespace {

// A null cameraList matches nothing, whatever cameraCount says.
bool inCameraList(const zvivs_sdk_baselink_alg_hdl_t& e, uint32_t cam) {
    for (uint32_t k = 0; e.cameraList && k < e.cameraCount; ++k)
        if (e.cameraList[k] == (int32_t)cam) return true;
    return false;
}

// Marking, slot layout, start-slot sums and task preparation all ask this one test, so a new
// condition belongs here and not in one of the callers.
bool ZVIVS_BaseLink_MatchAlgHdl(const zvivs_sdk_baselink_chn_t* chn,
                                const zvivs_sdk_baselink_alg_hdl_t& e,
                                const zvivs_sdk_metabuf_t* b) {
    if ((uint64_t)(uintptr_t)b->chnHandle != chn->chnHandle) return false;
    if (!e.algId || !e.handle || ld(e.disabled)) return false;
    if (e.kind == kCameraList && e.cameraCount == 0) return false;
    if (skips(b, e.algId)) return false;
    switch (e.kind) {
        case kCameraList:
            return inCameraList(e, b->cameraId);
        case kOneCamera:
            return e.cameraId == (int32_t)b->cameraId;
        default:
            return true;
    }
}

// An entry without an object counts as a head: its chain is one step of the link's own algorithm.
// An entry whose object has a predecessor runs as a later step of that chain, so it is neither
// counted nor scheduled by itself.
bool isHead(const zvivs_sdk_baselink_alg_hdl_t& e) {
    return !e.obj || !e.obj->prev;
}

// Addresses the storage inside the group, the same that PrepareMetaList creates the counter on. It
// holds one unit per marked chain, plus a second for a moment while a step starts its successor.
ZVIVS_SDK_Osa_AtomicHndl groupCounter(zvivs_sdk_baselink_group_t* g) {
    return &g->list.counterStorage;
}

// The tag is set before the put, because another batch may take the record as soon as it is in the
// queue. Nothing of the group may be read after this call.
void releaseGroup(State* s, zvivs_sdk_baselink_group_t* g) {
    memset(g, 0, sizeof(*g));
    g->list.tag = kGroupFree;
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Osa_QuePut(s->groupQ, g, ZVIVS_SDK_WAIT_FOREVER) == 0);
}

void bypassBatch(Link* l, zvivs_sdk_baselink_chn_t* chn, zvivs_sdk_metabuf_list_t* batch) {
    State* s = l->state;
    inc(s->bypass, batch->count);
    uint32_t n = batch->count;
    ZVIVS_BaseLink_InformDataOut(l, nullptr, batch, 1);
    // This batch started no job, so it has no finishing job to wake the link for buffers still
    // pending.
    if (ld(chn->scheduled) == 1 || ld(s->inputFull) == 1) ZVIVS_BaseLink_SendSelfNewData(l);
    ZVIVS_CORE_INFO("%s flush:%u frame!\n", s->name, n);
}

// The chain's last job hands the group on, exactly once.
void groupDone(Link* l, zvivs_sdk_baselink_group_t* g) {
    // With two chains the first to finish takes the count from 2 to 1 and returns; the second
    // reaches 0 and goes on alone.
    if (ZVIVS_SDK_Osa_AtomicDec(groupCounter(g)) != 0) return;
    ZVIVS_CORE_ASSERT(g->list.tag == kGroupInUse);
    zvivs_sdk_metabuf_list_t out = g->list;
    out.tag = 0;
    out.counter = nullptr;
    ZVIVS_BaseLink_InformDataOut(l, nullptr, &out, 1);
    releaseGroup(l->state, g);
}

// Starts at baseStartSlot and adds the slots of the earlier entries that match this buffer. With a
// base of 2 and earlier entries of 1 and 3 slots, the third entry starts at 6, or at 3 if the
// buffer does not match the second. A multi-camera link adds the own algorithm's resCount per
// matching entry instead.
uint32_t ZVIVS_BaseLink_GetAlgStartIdx(const State* s, const zvivs_sdk_baselink_chn_t* chn,
                                       const zvivs_sdk_baselink_alg_hdl_t& entry,
                                       const zvivs_sdk_metabuf_t* b) {
    uint32_t start = chn->baseStartSlot;
    for (uint32_t i = 0; i < entry.index; ++i) {
        const zvivs_sdk_baselink_alg_hdl_t& e = chn->entries[i];
        if (ZVIVS_BaseLink_MatchAlgHdl(chn, e, b))
            start += multiCam(s) ? s->ownAlg.resCount : e.slotCount;
    }
    return start;
}

// One job has a single start slot for its whole list, so the largest of the per-buffer values is
// taken: 3 and 5 give 5.
uint32_t ZVIVS_BaseLink_GetStartIdx(Link* l, const zvivs_sdk_baselink_chn_t* chn,
                                    const zvivs_sdk_baselink_alg_hdl_t& entry,
                                    const zvivs_sdk_metabuf_list_t* list) {
    if (entry.index >= entryCountOf(chn)) {
        ZVIVS_CORE_ERR("Invalid algIdx:%d must <= %d\n", (int)entry.index, (int)entryCountOf(chn));
        ZVIVS_CORE_ASSERT(0);
    }
    uint32_t start = 0;
    for (uint32_t b = 0; b < list->count; ++b) {
        uint32_t v = ZVIVS_BaseLink_GetAlgStartIdx(l->state, chn, entry, list->bufs[b]);
        // Relies on FillResCount having raised elemCount for this batch, which is why the layout
        // comes before any chain is prepared.
        ZVIVS_CORE_ASSERT(v < list->bufs[b]->elemCount && v < ZVIVS_SDK_METABUF_MAX_ELEMS);
        if (v > start) start = v;
    }
    return start;
}

// Finds the entry for a later step of a chain. A camera-list entry must cover all buffers of the
// list, while a one-camera entry is judged by the first buffer. PrepareTask asserts on null.
zvivs_sdk_baselink_alg_hdl_t* ZVIVS_BaseLink_GetAlgObj(zvivs_sdk_baselink_chn_t* chn,
                                                       uint32_t algId,
                                                       const zvivs_sdk_metabuf_list_t* list) {
    for (uint32_t i = 0; i < entryCountOf(chn); ++i) {
        zvivs_sdk_baselink_alg_hdl_t& e = chn->entries[i];
        if (e.algId != algId) continue;
        if (e.kind == kCameraList) {
            bool all = true;
            for (uint32_t b = 0; b < list->count && all; ++b)
                all = inCameraList(e, list->bufs[b]->cameraId);
            if (all) return &e;
            ZVIVS_CORE_WARN("Fixme \n");
            continue;
        }
        if (e.kind == kOneCamera) {
            if (list->count && e.cameraId == (int32_t)list->bufs[0]->cameraId) return &e;
            continue;
        }
        return &e;
    }
    return nullptr;
}

void ZVIVS_BaseLink_ProcAlg(void* arg, ZVIVS_SDK_Utils_ThrPoolJob* reserved);

void fillSub(State* s, zvivs_sdk_baselink_chn_t* chn, zvivs_sdk_baselink_task_t* task,
             zvivs_sdk_baselink_subtask_t* sub, zvivs_sdk_baselink_alg_hdl_t& e,
             zvivs_sdk_baselink_alg_obj_t* o, Link* l) {
    const zvivs_sdk_alg_desc_t* d = o ? &o->desc : &s->ownAlg;
    sub->task = task;
    sub->entryIndex = e.index;
    sub->handle = e.handle;
    sub->algId = d->algId;
    sub->name = d->name;
    sub->cameraId = -1;
    sub->attachWord = o ? o->attachWord : s->ownAttachWord;
    sub->cpuId = e.cpuBound == 1 ? e.cpuId : (o ? o->cpuId : s->ownCpuId);
    sub->process = d->Process;
    sub->post = d->PostProcess;
    sub->algObj = o;
    sub->slotCount = e.slotCount;
    sub->priority = o ? o->priority : s->ownPriority;
    sub->startSlot = ZVIVS_BaseLink_GetStartIdx(l, chn, e, &task->list);
    sub->entryInFlight = e.inFlight;
    // Taken for each step when the task is built and dropped in ProcAlg once that step has run, so
    // the handle of a later step already reads as busy while the first one runs.
    if (s->perHandleTracking) ZVIVS_SDK_Osa_AtomicAdd(e.inFlight);
}

// Collects the matching buffers first, then walks the object chain and adds one sub-task per step.
// In a batch with cameras 1, 2, 1, 3 an entry for camera 1 gets two buffers and counts the other
// two as bypassed. Failure is reported before any reference is taken, so the caller can simply put
// the task back.
int32_t ZVIVS_BaseLink_PrepareTask(Link* l, zvivs_sdk_baselink_chn_t* chn,
                                   zvivs_sdk_baselink_alg_hdl_t& entry,
                                   zvivs_sdk_baselink_task_t* task,
                                   zvivs_sdk_metabuf_list_t* batch) {
    State* s = l->state;
    for (uint32_t b = 0; b < batch->count; ++b) {
        if (ZVIVS_BaseLink_MatchAlgHdl(chn, entry, batch->bufs[b])) {
            task->list.bufs[task->list.count++] = batch->bufs[b];
            inc(entry.runFrames);
        } else {
            inc(entry.bypassFrames);
        }
    }
    if (task->list.count == 0) return ZVIVS_VDS_EFAIL;
    task->link = l;
    task->chnHandle = chn->chnHandle;
    task->chn = chn;
    task->subtaskCount = 0;
    zvivs_sdk_baselink_subtask_t* prev = nullptr;
    zvivs_sdk_baselink_alg_hdl_t* e = &entry;
    // The body runs once even when entry.obj is null; the break at its end keeps the loop from
    // stepping on from a null object.
    for (zvivs_sdk_baselink_alg_obj_t* o = entry.obj;; o = o->next) {
        if (o != entry.obj) {
            e = ZVIVS_BaseLink_GetAlgObj(chn, o->desc.algId, &task->list);
            ZVIVS_CORE_ASSERT(e != nullptr);
        }
        ZVIVS_CORE_ASSERT(task->subtaskCount < kMaxSubtasks - 1);
        zvivs_sdk_baselink_subtask_t* sub = &task->subtasks[task->subtaskCount++];
        fillSub(s, chn, task, sub, *e, o, l);
        sub->prev = prev;
        if (prev) prev->next = sub;
        prev = sub;
        if (!o || !o->next) break;
    }
    // Units for the first step only, taken before submission because the job may finish before the
    // submit call returns. Each later step gets its own in ProcAlg.
    ZVIVS_SDK_Osa_AtomicAdd(chn->inFlight);
    ZVIVS_SDK_Osa_AtomicAdd(task->refCount);
    task->subtasks[0].head = 1;
    return 0;
}

void ZVIVS_BaseLink_ProcAlg(void* arg, ZVIVS_SDK_Utils_ThrPoolJob* reserved) {
    zvivs_sdk_baselink_subtask_t* sub = static_cast<zvivs_sdk_baselink_subtask_t*>(arg);
    runSubTask(sub);
    zvivs_sdk_baselink_task_t* task = sub->task;
    Link* l = task->link;
    State* s = l->state;
    zvivs_sdk_baselink_chn_t* chn = task->chn;
    zvivs_sdk_baselink_group_t* group = task->group;
    ZVIVS_CORE_ASSERT(group != nullptr);
    void* handle = sub->handle;
    // The next step's units are added before this step's are dropped, so the counts cannot touch 0
    // between two steps. For a group with one chain of two steps the counter goes 1, 2, 1, 0.
    if (sub->next) {
        ZVIVS_SDK_Osa_AtomicAdd(chn->inFlight);
        ZVIVS_SDK_Osa_AtomicAdd(task->refCount);
        ZVIVS_SDK_Osa_AtomicAdd(groupCounter(group));
        sub->next->priority = 0;
    }
    // Later steps of the chain run on the shared pool.
    submitNext(l, chn, sub, s->pool, reserved, ZVIVS_BaseLink_ProcAlg);
    // The next step may already be running here. The sub-task stays readable because this step
    // still holds its unit of refCount.
    if (s->perHandleTracking && sub->entryInFlight) ZVIVS_SDK_Osa_AtomicDec(sub->entryInFlight);
    for (const zvivs_sdk_baselink_subtask_t* p = sub; p; p = p->prev)
        ZVIVS_BaseLink_DebugFillMs(l, &task->list, p, kStampOutIn, 0);
    ZVIVS_BaseLink_SetAlgHdlState(chn, handle, kIdle);
    // The order counts: finishChnJob comes last, since the channel and the link may go once it has
    // dropped the last unit.
    groupDone(l, group);
    if (ZVIVS_SDK_Osa_AtomicDec(task->refCount) == 0) putTask(task);
    finishChnJob(l, chn);
}

void ZVIVS_BaseLink_SubmitTask(Link* l, zvivs_sdk_baselink_chn_t* chn,
                               zvivs_sdk_baselink_task_t* task) {
    zvivs_sdk_baselink_subtask_t* sub = &task->subtasks[0];
    if (!sub->head) return;
    // Cleared before the chain is submitted; afterwards the task may already be finished and
    // reused.
    sub->head = 0;
    submitChain(l, chn, sub, ZVIVS_BaseLink_ProcAlg);
}

// Counts one chain for every head entry that matches some buffer of the group, and marks it.
void ZVIVS_BaseLink_MarkGroupHdls(zvivs_sdk_baselink_chn_t* chn, zvivs_sdk_baselink_group_t* g,
                                  const zvivs_sdk_metabuf_list_t* batch) {
    for (uint32_t i = 0; i < entryCountOf(chn); ++i) {
        zvivs_sdk_baselink_alg_hdl_t& h = chn->entries[i];
        if (!h.handle || !isHead(h)) continue;
        bool any = false;
        for (uint32_t b = 0; b < batch->count && !any; ++b)
            any = ZVIVS_BaseLink_MatchAlgHdl(chn, h, batch->bufs[b]);
        if (!any) continue;
        h.needed = 1;
        st(h.state, kSchedule);
        // One unit per chain, not per buffer: an entry that matches three buffers adds 1.
        ZVIVS_SDK_Osa_AtomicAdd(groupCounter(g));
    }
}

// The group that carries the batch, or null when no chain needs it (the group is back then).
zvivs_sdk_baselink_group_t* ZVIVS_BaseLink_PrepareMetaList(Link* l, zvivs_sdk_baselink_chn_t* chn,
                                                           const zvivs_sdk_metabuf_list_t* batch) {
    State* s = l->state;
    void* e = nullptr;
    // Blocks while all group records are in use, until a finished batch puts one back.
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Osa_QueGet(s->groupQ, &e, ZVIVS_SDK_WAIT_FOREVER) == 0 &&
                      e != nullptr);
    zvivs_sdk_baselink_group_t* g = static_cast<zvivs_sdk_baselink_group_t*>(e);
    memset(g, 0, sizeof(*g));
    // The whole batch is copied, so buffers that no chain matches leave together with the others.
    g->list.count = batch->count;
    memcpy(g->list.bufs, batch->bufs, sizeof(batch->bufs));
    ZVIVS_SDK_Osa_AtomicAttr a;
    memset(&a, 0, sizeof(a));
    a.storage = &g->list.counterStorage;
    ZVIVS_SDK_Osa_AtomicCreate(&g->list.counter, &a);
    // All chains are counted before the first is submitted; otherwise a fast chain could bring the
    // counter to 0 and send the group off early.
    ZVIVS_BaseLink_MarkGroupHdls(chn, g, batch);
    g->list.tag = kGroupInUse;
    if (ZVIVS_SDK_Osa_AtomicGet(groupCounter(g)) == 0) {
        releaseGroup(s, g);
        return nullptr;
    }
    return g;
}

// Entries that match one buffer get consecutive slot ranges after the batch's largest count.
void ZVIVS_BaseLink_FillResCount(zvivs_sdk_baselink_chn_t* chn, zvivs_sdk_metabuf_list_t* batch) {
    // Two buffers hold 2 and 4 elements, so start is 4. If the first matches entries of 1 and 3
    // slots and the second only the one of 3, the sums are 4 and 3, extra is 4 and both buffers
    // end with elemCount 8.
    uint32_t start = 0;
    for (uint32_t b = 0; b < batch->count; ++b)
        if (batch->bufs[b]->elemCount > start) start = batch->bufs[b]->elemCount;
    ZVIVS_CORE_ASSERT(start <= 31);
    uint32_t extra = 0;
    for (uint32_t b = 0; b < batch->count; ++b) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < entryCountOf(chn); ++i)
            if (ZVIVS_BaseLink_MatchAlgHdl(chn, chn->entries[i], batch->bufs[b]))
                sum += chn->entries[i].slotCount;
        ZVIVS_CORE_ASSERT(sum <= ZVIVS_SDK_METABUF_MAX_ELEMS);
        if (sum > extra) extra = sum;
    }
    ZVIVS_CORE_ASSERT(start + extra <= ZVIVS_SDK_METABUF_MAX_ELEMS);
    for (uint32_t b = 0; b < batch->count; ++b) batch->bufs[b]->elemCount = start + extra;
    // Kept in the channel for GetAlgStartIdx, and valid until the next batch of this channel is
    // laid out.
    chn->baseStartSlot = start;
}

// Runs one marked entry's chain on its buffers of the group.
int32_t ZVIVS_BaseLink_ScheduleAlgObj(Link* l, zvivs_sdk_baselink_chn_t* chn,
                                      zvivs_sdk_baselink_alg_hdl_t& h,
                                      zvivs_sdk_baselink_group_t* g,
                                      zvivs_sdk_metabuf_list_t* batch) {
    if (!isHead(h)) return 0;
    zvivs_sdk_baselink_task_t* task = takeTask();
    task->group = g;
    // Matching is done again here and may come out empty, for instance when the entry was disabled
    // after it was marked.
    if (ZVIVS_BaseLink_PrepareTask(l, chn, h, task, batch) != 0) {
        putTask(task);
        st(h.state, kIdle);
        // The chain was counted in the group: without it the group may be complete now.
        groupDone(l, g);
        return 0;
    }
    // Read before submission, after which the task may already be back in use elsewhere.
    uint32_t n = task->list.count;
    ZVIVS_BaseLink_SubmitTask(l, chn, task);
    inc(h.scheduledFrames, n);
    return 0;
}

}  // namespace

int32_t ZVIVS_BaseLink_AsyncProcAlgObj(Link* l, zvivs_sdk_baselink_chn_t* chn,
                                       zvivs_sdk_metabuf_list_t* batch) {
    State* s = l->state;
    if (ld(chn->dropMode) == 1 || entryCountOf(chn) == 0) {
        bypassBatch(l, chn, batch);
        return 0;
    }
    zvivs_sdk_baselink_group_t* g = ZVIVS_BaseLink_PrepareMetaList(l, chn, batch);
    if (!g) {
        bypassBatch(l, chn, batch);
        return 0;
    }
    ZVIVS_BaseLink_FillResCount(chn, batch);
    for (uint32_t i = 0; i < entryCountOf(chn); ++i) {
        zvivs_sdk_baselink_alg_hdl_t& h = chn->entries[i];
        if (ld(h.disabled) || !h.needed) {
            inc(h.bypassFrames, batch->count);
            continue;
        }
        h.needed = 0;
        ZVIVS_CORE_ASSERT(ZVIVS_BaseLink_ScheduleAlgObj(l, chn, h, g, batch) == 0);
    }
    inc(s->successfulSchedules);
    return 0;
}

}  // namespace zvivs
