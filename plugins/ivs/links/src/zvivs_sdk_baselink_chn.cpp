// Base-link channels and algorithm handles: the channel messages and the ALG_CONFIG sub-commands.
#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/ivs/links/src/zvivs_baselink_inner.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvivs {

namespace {

constexpr uint32_t kThreadCfgSize = 128;
constexpr uint32_t kMaxBoundCameras = 256;

zvivs_sdk_chn_prm_t* chnPrmOf(ZVIVS_SDK_Osa_MsgHndl msg) {
    auto* prm = static_cast<zvivs_sdk_chn_prm_t*>(ZVIVS_SDK_Osa_MsgGetPrm(msg));
    ZVIVS_CORE_ASSERT(prm != nullptr);
    return prm;
}

void makeAtomic(ZVIVS_SDK_Osa_AtomicHndl* h, int32_t* storage) {
    ZVIVS_SDK_Osa_AtomicAttr a;
    memset(&a, 0, sizeof(a));
    a.storage = storage;
    ZVIVS_SDK_Osa_AtomicCreate(h, &a);
}

void dropAtomic(ZVIVS_SDK_Osa_AtomicHndl* h) {
    if (*h) ZVIVS_SDK_Osa_AtomicDestroy(*h);
    *h = nullptr;
}

void ZVIVS_BaseLink_CreateExclusiveThr(State* s, zvivs_sdk_baselink_alg_hdl_t* e) {
    if (e->exclusive != 1 || e->exclusivePool) return;
    ZVIVS_SDK_Utils_ThrPoolPrm pp;
    memset(&pp, 0, sizeof(pp));
    pp.nThreads = 1;
    pp.nJobs = 8;
    pp.perCpu = 0;
    // Without a thread configuration the exclusive pool runs at the normal policy.
    const int32_t* cfg = static_cast<const int32_t*>(e->threadCfg);
    pp.policy = cfg ? cfg[2] : 1;
    pp.priority = cfg ? cfg[3] : 0;
    snprintf(pp.name, sizeof(pp.name), "ThrPool_exclusive_%.100s",
             e->desc ? e->desc->name : s->name);
    if (ZVIVS_SDK_Utils_ThrPool_Create(&e->exclusivePool, &pp) != 0) e->exclusivePool = nullptr;
}

void ZVIVS_BaseLink_DeleteExclusiveThr(zvivs_sdk_baselink_alg_hdl_t* e) {
    if (e->exclusivePool) ZVIVS_SDK_Utils_ThrPool_Delete(e->exclusivePool);
    e->exclusivePool = nullptr;
    if (e->threadCfg) ZVIVS_SDK_MemFree(e->threadCfg);
    e->threadCfg = nullptr;
}

void copyThreadCfg(zvivs_sdk_baselink_alg_hdl_t* e, const zvivs_sdk_chn_alg_t* src) {
    if (src->threadCfg) {
        e->threadCfg = ZVIVS_SDK_MemAlloc(kThreadCfgSize);
        ZVIVS_CORE_ASSERT(e->threadCfg != nullptr);
        memcpy(e->threadCfg, src->threadCfg, kThreadCfgSize);
    }
    e->exclusive = src->exclusive;
}

// Create(&handle, prm) with its creation time recorded.
int32_t createHandle(State* s, const zvivs_sdk_alg_desc_t* d, void** h, void* prm, int32_t camera) {
    uint64_t t0 = (uint64_t)ZVIVS_SDK_Osa_GetCurMsTime();
    int32_t r = d->Create(h, prm);
    uint32_t ms = (uint32_t)((uint64_t)ZVIVS_SDK_Osa_GetCurMsTime() - t0);
    // A refused creation is timed too; its row stays free for the next handle.
    ZVIVS_BaseLink_RecordCreateTime(s, r == 0 ? *h : nullptr, ms, d->name, camera);
    ZVIVS_CORE_WARN("algId[%d]:%s created used:%d ms\n", (int)d->algId, d->name, (int)ms);
    return r;
}

const zvivs_sdk_alg_desc_t* descOfEntry(State* s, const zvivs_sdk_baselink_alg_hdl_t& e) {
    if (hasOwnAlg(s) && e.algId == s->ownAlg.algId) return &s->ownAlg;
    zvivs_sdk_baselink_alg_obj_t* o = findAlgObj(s, e.algId);
    return o ? &o->desc : nullptr;
}

// Deletes the entry's handle (under its lock) and everything the entry owns.
void releaseEntry(Link* l, zvivs_sdk_baselink_chn_t* chn, uint32_t i) {
    State* s = l->state;
    zvivs_sdk_baselink_alg_hdl_t& e = chn->entries[i];
    const zvivs_sdk_alg_desc_t* d = descOfEntry(s, e);
    if (!d) ZVIVS_CORE_ERR("Could not find algId[%d]!\n", (int)e.algId);
    if (d && d->Delete && e.handle) {
        MutexGuard g(chn->algLock[i]);
        d->Delete(e.handle);
    }
    e.handle = nullptr;
    if (e.cameraList) ZVIVS_SDK_Utils_Mem_FreeCpu(s->memHdl, e.cameraList);
    e.cameraList = nullptr;
    ZVIVS_BaseLink_DeleteExclusiveThr(&e);
    dropAtomic(&e.inFlight);
}

void fillEntry(State* s, zvivs_sdk_baselink_alg_hdl_t* e, uint32_t index,
               const zvivs_sdk_alg_desc_t* d, zvivs_sdk_baselink_alg_obj_t* obj,
               const zvivs_sdk_chn_alg_t* src, void* handle, int32_t camera) {
    e->algId = d->algId;
    e->cameraId = camera;
    e->handle = handle;
    e->slotCount = d->resCount;
    e->desc = d;
    e->obj = obj;
    e->index = index;
    e->cpuId = -1;
    e->cpuBound = 0;
    e->disabled = 0;
    e->createPrm = src->data;
    copyThreadCfg(e, src);
    ZVIVS_BaseLink_CreateExclusiveThr(s, e);
    makeAtomic(&e->inFlight, &e->inFlightStorage);
}

void prepareEntries(State* s, zvivs_sdk_baselink_chn_t* chn) {
    for (uint32_t i = 0; i < kMaxEntries; ++i) {
        chn->entries[i].cameraId = -1;
        chn->entries[i].cpuId = -1;
        chn->entries[i].cpuBound = 0;
        chn->entries[i].kind = multiCam(s) ? kOneCamera : kAllCameras;
        chn->entries[i].index = i;
    }
}

int32_t ZVIVS_BaseLink_RegChn(Link* l, zvivs_sdk_baselink_chn_t* chn) {
    State* s = l->state;
    if (findChn(s, chn->chnHandle)) {
        ZVIVS_CORE_ERR("chnHandle %p already exist!!!\n", (void*)(uintptr_t)chn->chnHandle);
        return ZVIVS_VDS_EFAIL;
    }
    listInit(&chn->pending);
    makeAtomic(&chn->inFlight, &chn->inFlightStorage);
    char name[192];
    for (uint32_t i = 0; i < kMaxEntries; ++i) {
        snprintf(name, sizeof(name), "%s_algLock_%u", s->name, i);
        chn->algLock[i] = createMutex(name, 0);
        chn->entries[i].index = i;
    }
    if (ZVIVS_SDK_Utils_RbTreeInsert(s->chnMap, (uintptr_t)chn->chnHandle, (uintptr_t)chn) != 0) {
        dropAtomic(&chn->inFlight);
        for (uint32_t i = 0; i < kMaxEntries; ++i) deleteMutex(chn->algLock[i]);
        return ZVIVS_VDS_EFAIL;
    }
    ZVIVS_CORE_INFO("[%s] chn %p in %s.\n", "ZVIVS_BaseLink_RegChn",
                    (void*)(uintptr_t)chn->chnHandle, s->name);
    return 0;
}

// Frames still waiting in the channel are handed on unprocessed: their results must be released.
void handOnPending(Link* l, zvivs_sdk_baselink_chn_t* chn) {
    State* s = l->state;
    while (!listEmpty(&chn->pending)) {
        zvivs_sdk_metabuf_t* b = bufOf(chn->pending.next);
        listDel(&b->node);
        s->cachedCount--;
        dec(chn->pendingCount);
        inc(s->bypass);
        zvivs_sdk_metabuf_list_t one;
        memset(&one, 0, sizeof(one));
        one.bufs[0] = b;
        one.count = 1;
        ZVIVS_BaseLink_InformDataOut(l, nullptr, &one, 1);
    }
}

zvivs_sdk_baselink_chn_t* chnOrLog(State* s, void* handle, bool withName) {
    zvivs_sdk_baselink_chn_t* chn = findChn(s, (uint64_t)(uintptr_t)handle);
    if (!chn) {
        if (withName)
            ZVIVS_CORE_ERR("%s chnHandle %p could not found!!!\n", s->name, handle);
        else
            ZVIVS_CORE_ERR("chnHandle %p could not found!!!\n", handle);
    }
    return chn;
}

zvivs_sdk_baselink_alg_hdl_t* entryByHandle(zvivs_sdk_baselink_chn_t* chn, void* handle) {
    for (uint32_t i = 0; i < entryCountOf(chn); ++i)
        if (chn->entries[i].algId && chn->entries[i].handle == handle) return &chn->entries[i];
    return nullptr;
}

void ZVIVS_BaseLink_FlushDataOut(Link* l, void* handle, uint32_t* flag) {
    State* s = l->state;
    uint32_t got;
    do {
        zvivs_sdk_metabuf_list_t list;
        memset(&list, 0, sizeof(list));
        list.tag = (uintptr_t)flag;
        zvivs_sdk_alg_ctx_t ctx = {l, ZVIVS_BaseLink_MetaBuf_Clone, ZVIVS_BaseLink_MetaBuf_Release};
        int32_t r = s->ownAlg.Flush ? s->ownAlg.Flush(handle, &list, &ctx) : ZVIVS_VDS_EFAIL;
        ZVIVS_CORE_ASSERT(list.count <= ZVIVS_SDK_METABUF_MAX_BUFS);
        for (uint32_t i = 0; i < list.count; ++i) list.bufs[i]->elemCount += s->ownAlg.resCount;
        ZVIVS_CORE_INFO("%s flush:%d frames!\n", s->name, (int)list.count);
        if (r == 0 && s->ownAlg.PostProcess && list.count) s->ownAlg.PostProcess(&list);
        got = list.count;
        if (list.count) ZVIVS_BaseLink_InformDataOut(l, nullptr, &list, 1);
    } while (got > 15);
}

int32_t ZVIVS_BaseLink_BindCpu(Link* l, zvivs_sdk_cfg_bind_cpu_t* c) {
    State* s = l->state;
    zvivs_sdk_baselink_chn_t* chn = chnOrLog(s, c->chnHandle, true);
    if (!chn) return ZVIVS_VDS_EFAIL;
    zvivs_sdk_baselink_alg_hdl_t* e = entryByHandle(chn, c->algHandle);
    if (!e) {
        ZVIVS_CORE_ERR("%s Can't find algHdl:%p for algId:%d\n", s->name, c->algHandle,
                       (int)c->algId);
        return ZVIVS_VDS_EFAIL;
    }
    // The pool has job queues for -1 and 0..15 only; any other id runs on the general workers.
    if (c->cpuId < -1 || c->cpuId > 15) {
        ZVIVS_CORE_ERR("%s Invalid cpuId %d for algHdl:%p\n", s->name, c->cpuId, c->algHandle);
        return ZVIVS_VDS_EFAIL;
    }
    e->cpuId = c->cpuId;
    e->cpuBound = 1;
    ZVIVS_CORE_INFO("%s bind algHdl:%p of alg:%d  to cpu:%d\n", s->name, c->algHandle,
                    (int)c->algId, c->cpuId);
    if (e->exclusive && e->exclusivePool && c->cpuId != -1)
        ZVIVS_SDK_Utils_ThrPool_BindCpu(e->exclusivePool, 0, c->cpuId);
    return 0;
}

bool cameraBound(const zvivs_sdk_baselink_alg_hdl_t& e, int32_t cam) {
    if (!e.cameraList) return false;
    for (uint32_t k = 0; k < e.cameraCount; ++k)
        if (e.cameraList[k] == cam) return true;
    return false;
}

int32_t ZVIVS_BaseLink_UnBindCamera(State* s, zvivs_sdk_baselink_alg_hdl_t* e, int32_t cam) {
    for (uint32_t k = 0; e->cameraList && k < e->cameraCount; ++k) {
        if (e->cameraList[k] != cam) continue;
        memmove(&e->cameraList[k], &e->cameraList[k + 1],
                sizeof(int32_t) * (e->cameraCount - k - 1));
        e->cameraList[e->cameraCount - 1] = -1;
        e->cameraCount--;
        ZVIVS_CORE_INFO("%s Unbind cameraId:%d of algId:%d algHdl:%p ok!\n", s->name, cam,
                        (int)e->algId, e->handle);
        return 0;
    }
    ZVIVS_CORE_ERR("%s Unbind cameraId:%d of algId:%d algHdl:%p failed!\n", s->name, cam,
                   (int)e->algId, e->handle);
    return ZVIVS_VDS_EFAIL;
}

// Whether an entry of the record's algorithm already holds one of its cameras (the first such
// camera goes to matched).
bool ZVIVS_BaseLink_CheckBindCamera(zvivs_sdk_baselink_chn_t* chn,
                                    const zvivs_sdk_cfg_bind_camera_t* c, uint32_t n,
                                    int32_t* matched) {
    for (uint32_t i = 0; i < entryCountOf(chn); ++i) {
        if (chn->entries[i].algId != c->algId) continue;
        for (uint32_t k = 0; k < n; ++k)
            if (cameraBound(chn->entries[i], c->cameraIds[k])) {
                *matched = c->cameraIds[k];
                return true;
            }
    }
    return false;
}

int32_t ZVIVS_BaseLink_BindCamera(Link* l, zvivs_sdk_cfg_bind_camera_t* c) {
    State* s = l->state;
    if (multiCam(s)) {
        ZVIVS_CORE_WARN("multicam bind cmaeraId should at create time!!!\n");
        return 0;
    }
    zvivs_sdk_baselink_chn_t* chn = chnOrLog(s, c->chnHandle, true);
    if (!chn) return ZVIVS_VDS_EFAIL;
    zvivs_sdk_baselink_alg_obj_t* obj = findAlgObj(s, c->algId);
    if (!obj) {
        // The own algorithm of an in/out-differ link has no object: its handles are the
        // channel's, and the command comes from the caller, so it is refused, not trusted.
        ZVIVS_CORE_ERR("%s algId:%d is not an attached algorithm, no camera bound\n", s->name,
                       (int)c->algId);
        return ZVIVS_VDS_EFAIL;
    }
    uint32_t n = c->cameraIds ? c->cameraCount : 0;
    bool bind = c->op == 1;
    int32_t result = 0;
    int32_t matched = -1;
    bool bound = ZVIVS_BaseLink_CheckBindCamera(chn, c, n, &matched);
    if (bind && bound) {
        ZVIVS_CORE_WARN("algId:%d cameraId:%d already map to algHndl:%p\n", (int)c->algId, matched,
                        c->algHandle);
        result = 0;
    } else if (!bind && !bound) {
        ZVIVS_CORE_ERR("algId:%d Can't unbind camera which not binded!\n", (int)c->algId);
        result = ZVIVS_VDS_EFAIL;
    }
    if (result == ZVIVS_VDS_EFAIL) {
        if (obj->prev)
            ZVIVS_CORE_ERR(
                "%s Dont Support bind same camera for alg(%s) which depend prev alg !=NULL\n",
                s->name, obj->desc.name);
        else
            ZVIVS_CORE_ERR("%s Dont Support bind same camera for non-multicam alg(%s)  !=NULL\n",
                           s->name, obj->desc.name);
        return ZVIVS_VDS_EFAIL;
    }
    zvivs_sdk_baselink_alg_hdl_t* e = entryByHandle(chn, c->algHandle);
    if (!e) return result;
    if (!bind) {
        for (uint32_t k = 0; k < n; ++k) {
            ZVIVS_CORE_ASSERT(ZVIVS_BaseLink_UnBindCamera(s, e, c->cameraIds[k]) == 0);
            ZVIVS_CORE_WARN("%s alg:%d algHdl:%p UnBind cameraId:%d\n", s->name, (int)c->algId,
                            c->algHandle, c->cameraIds[k]);
        }
        return 0;
    }
    if (!e->cameraList) {
        e->cameraList = static_cast<int32_t*>(
            ZVIVS_SDK_Utils_Mem_AllocCpu(s->memHdl, sizeof(int32_t) * kMaxBoundCameras));
        ZVIVS_CORE_ASSERT(e->cameraList != nullptr);
        for (uint32_t k = 0; k < kMaxBoundCameras; ++k) e->cameraList[k] = -1;
    }
    if (e->cameraCount + n > kMaxBoundCameras) {
        ZVIVS_CORE_WARN("Bind too many camera, %d +%d > %d\n ", (int)e->cameraCount, (int)n,
                        (int)kMaxBoundCameras);
        return result;
    }
    for (uint32_t k = 0; k < n; ++k) {
        e->cameraList[e->cameraCount++] = c->cameraIds[k];
        ZVIVS_CORE_INFO("%s algId:%d algHdl:%p bind cameraId:%d\n", s->name, (int)c->algId,
                        c->algHandle, c->cameraIds[k]);
    }
    e->kind = kCameraList;
    return result;
}

int32_t ZVIVS_BaseLink_AddAlgChl(Link* l, zvivs_sdk_cfg_add_algchl_t* c) {
    State* s = l->state;
    zvivs_sdk_baselink_chn_t* chn = chnOrLog(s, c->chnHandle, true);
    if (!chn) return ZVIVS_VDS_EFAIL;
    zvivs_sdk_baselink_alg_hdl_t* e = nullptr;
    if (c->algHandle) {
        e = entryByHandle(chn, c->algHandle);
    } else {
        for (uint32_t i = 0; i < kMaxEntries && !e; ++i)
            if (chn->entries[i].algId == 0) {
                e = &chn->entries[i];
                e->index = i;
            }
    }
    if (!e) {
        ZVIVS_CORE_ERR("%s Can't add algchl for algId:%d %p algCnt:%d idx:%d\n", s->name,
                       (int)c->algId, c->algHandle, (int)entryCountOf(chn), -1);
        return ZVIVS_VDS_EFAIL;
    }
    zvivs_sdk_baselink_alg_obj_t* obj = findAlgObj(s, c->algId);
    if (!obj || obj->desc.algId != c->algId) {
        // The own algorithm of a multi-camera or in/out-differ link has no object: its handles
        // come with the channel, one per camera. The command comes from the caller (a pipeline
        // may put any algorithm on such a link), so it is refused, the entry left as it was.
        ZVIVS_CORE_ERR("%s algId:%d is not an attached algorithm, no algchl added\n", s->name,
                       (int)c->algId);
        return ZVIVS_VDS_EFAIL;
    }
    if (c->algHandle) {
        if (e->handle != c->algHandle) {
            ZVIVS_CORE_ERR("%s invalid algHdl:%p of algId:%d\n", s->name, c->algHandle,
                           (int)c->algId);
            return ZVIVS_VDS_EFAIL;
        }
        waitChnIdle(l, chn);
        int32_t r;
        {
            MutexGuard g(chn->algLock[e->index]);
            r = obj->desc.Delete ? obj->desc.Delete(e->handle) : 0;
        }
        if (r != 0) {
            ZVIVS_CORE_ERR("%s %s destroy algHdl:%p failed for algId:%d,ret:%d.\n", s->name,
                           obj->desc.name, c->algHandle, (int)c->algId, r);
            c->algHandle = nullptr;
            return ZVIVS_VDS_EFAIL;
        }
        ZVIVS_CORE_INFO("%s %s destroy algHdl ok for algId:%d\n", s->name, obj->desc.name,
                        (int)c->algId);
        e->handle = nullptr;
        ZVIVS_BaseLink_DeleteExclusiveThr(e);
        dropAtomic(&e->inFlight);
        if (c->del == 1) {
            if (e->cameraList) ZVIVS_SDK_Utils_Mem_FreeCpu(s->memHdl, e->cameraList);
            uint32_t index = e->index;
            memset(e, 0, sizeof(*e));
            e->cameraId = -1;
            e->cpuId = -1;
            e->disabled = 1;
            e->index = index;
            c->algHandle = nullptr;
            return 0;
        }
    } else if (c->del == 1) {
        ZVIVS_CORE_ERR("delete algHdl is null.\n");
        return ZVIVS_VDS_EFAIL;
    }
    void* h = nullptr;
    int32_t r;
    {
        MutexGuard g(chn->algLock[e->index]);
        r = createHandle(s, &obj->desc, &h, c->createPrm, -1);
    }
    if (r != 0) {
        ZVIVS_CORE_ERR("%s  %s createalgHdl failed for algId:%d,ret:%d.\n", s->name, obj->desc.name,
                       (int)c->algId, r);
        c->algHandle = nullptr;
        return ZVIVS_VDS_EFAIL;
    }
    ZVIVS_CORE_INFO("%s %s create  algHdl:%p ok for algId:%d\n", s->name, obj->desc.name, h,
                    (int)c->algId);
    e->handle = h;
    e->algId = c->algId;
    e->slotCount = obj->desc.resCount;
    e->cpuBound = 0;
    e->desc = &obj->desc;
    e->obj = obj;
    e->disabled = 0;
    e->createPrm = c->createPrm;
    if (multiCam(s)) {
        if (!c->bindCamera || !c->bindCamera->cameraIds) {
            ZVIVS_CORE_WARN("Should use pPrm->bindCamera->cameraId to set cameraId\n");
            ZVIVS_CORE_ASSERT(0);
        }
        e->kind = kOneCamera;
        e->cameraId = c->bindCamera->cameraIds[0];
    } else {
        e->kind = kCameraList;
        e->cameraId = -1;
    }
    if (e->index >= entryCountOf(chn)) setEntryCount(chn, e->index + 1);
    c->algHandle = h;
    zvivs_sdk_chn_alg_t src;
    memset(&src, 0, sizeof(src));
    src.threadCfg = c->threadCfg;
    src.exclusive = c->exclusive;
    copyThreadCfg(e, &src);
    ZVIVS_BaseLink_CreateExclusiveThr(s, e);
    makeAtomic(&e->inFlight, &e->inFlightStorage);
    if (c->bindCamera) {
        c->bindCamera->algHandle = h;
        ZVIVS_CORE_ASSERT(ZVIVS_BaseLink_BindCamera(l, c->bindCamera) == 0);
    }
    if (c->bindCpu) {
        c->bindCpu->algHandle = h;
        ZVIVS_CORE_ASSERT(ZVIVS_BaseLink_BindCpu(l, c->bindCpu) == 0);
    }
    s->scheduleType = 1;
    return 0;
}

int32_t ZVIVS_BaseLink_SetAlgEn(Link* l, zvivs_sdk_cfg_alg_en_t* c) {
    State* s = l->state;
    zvivs_sdk_baselink_chn_t* chn = chnOrLog(s, c->chnHandle, true);
    if (!chn) return ZVIVS_VDS_EFAIL;
    if (!c->algHandle) {
        for (uint32_t i = 0; i < entryCountOf(chn); ++i) {
            zvivs_sdk_baselink_alg_hdl_t& e = chn->entries[i];
            if (e.algId != c->algId) continue;
            st(e.disabled, c->enable == 0);
            ZVIVS_CORE_WARN("%s set instance:%p of algId:%d En:%d!\n", s->name, e.handle,
                            (int)c->algId, (int)c->enable);
        }
        ZVIVS_CORE_WARN("%s  bypass[%d] all alghdl of algId:%d !\n", s->name, (int)(c->enable == 0),
                        (int)c->algId);
        return 0;
    }
    zvivs_sdk_baselink_alg_hdl_t* e = entryByHandle(chn, c->algHandle);
    if (!e) {
        ZVIVS_CORE_ERR("%s Invalid algHdl:%p of algId:%d \n", s->name, c->algHandle, (int)c->algId);
        return ZVIVS_VDS_EFAIL;
    }
    st(e->disabled, c->enable == 0);
    ZVIVS_CORE_WARN("%s set instance:%p of algId:%d En:%d!\n", s->name, e->handle, (int)c->algId,
                    (int)c->enable);
    return 0;
}

int32_t ZVIVS_BaseLink_ConfigAlgHdl(Link* l, zvivs_sdk_cfg_alg_ctrl_t* c) {
    State* s = l->state;
    if (c->algId == 0) {
        ZVIVS_CORE_ERR("%s invalid algId:%d\n", s->name, (int)c->algId);
        return ZVIVS_VDS_EFAIL;
    }
    zvivs_sdk_baselink_chn_t* chn = chnOrLog(s, c->chnHandle, false);
    if (!chn) return ZVIVS_VDS_EFAIL;
    int32_t result = ZVIVS_VDS_EFAIL;
    for (uint32_t i = 0; i < entryCountOf(chn); ++i) {
        zvivs_sdk_baselink_alg_hdl_t& e = chn->entries[i];
        if (e.algId != c->algId || (c->algHandle && e.handle != c->algHandle)) continue;
        const zvivs_sdk_alg_desc_t* d = ZVIVS_BaseLink_GetAlgTsk(s, c->algId);
        if (!d) {
            ZVIVS_CORE_ERR("%s invalid algId:%d\n", s->name, (int)c->algId);
            return ZVIVS_VDS_EFAIL;
        }
        if (!e.handle) {
            ZVIVS_CORE_ERR("%s invalid algHdl:%p for algId:%d\n", s->name, e.handle, (int)c->algId);
            return ZVIVS_VDS_EFAIL;
        }
        if (!d->Control) {
            ZVIVS_CORE_ERR("%s Configure failed for algId[%u] algHdl[%p]!\n", s->name, c->algId,
                           e.handle);
            result = ZVIVS_VDS_EFAIL;
            continue;
        }
        MutexGuard g(chn->algLock[i]);
        result = d->Control(e.handle, c->ctrlPrm);
    }
    return result;
}

int32_t ZVIVS_BaseLink_SetSchedule(Link* l, const zvivs_sdk_cfg_schedule_t* c) {
    State* s = l->state;
    uint32_t to = c->scheduleType == 1 ? 1 : 0;
    ZVIVS_CORE_WARN(" %s Change schedule type from %d to %d (0:by algType 1: by algHdl)\n", s->name,
                    (int)s->scheduleType, (int)to);
    s->scheduleType = to;
    return 0;
}

int32_t ZVIVS_BaseLink_GetBindCamera(Link* l, zvivs_sdk_cfg_bind_camera_t* c) {
    State* s = l->state;
    zvivs_sdk_baselink_chn_t* chn = chnOrLog(s, c->chnHandle, true);
    if (!chn) return ZVIVS_VDS_EFAIL;
    zvivs_sdk_baselink_alg_hdl_t* e = entryByHandle(chn, c->algHandle);
    // An entry without a camera list has no camera to report: the target keeps its value.
    if (e && e->cameraList && e->cameraCount && c->cameraIds) {
        *c->cameraIds = e->cameraList[0];
        ZVIVS_CORE_INFO("%s algId:%d algHdl:%p get bind cameraId:%d\n", s->name, (int)c->algId,
                        c->algHandle, *c->cameraIds);
    }
    return 0;
}

}  // namespace

void freeChnRecord(Link* l, zvivs_sdk_baselink_chn_t* chn) {
    State* s = l->state;
    for (uint32_t i = 0; i < entryCountOf(chn); ++i)
        if (chn->entries[i].algId) releaseEntry(l, chn, i);
    dropAtomic(&chn->inFlight);
    for (uint32_t i = 0; i < kMaxEntries; ++i) deleteMutex(chn->algLock[i]);
    ZVIVS_SDK_Utils_Mem_FreeCpu(s->memHdl, chn);
}

int32_t ZVIVS_BaseLink_MsgChlCreate(Link* l, ZVIVS_SDK_Osa_MsgHndl msg) {
    State* s = l->state;
    zvivs_sdk_chn_prm_t* prm = chnPrmOf(msg);
    ZVIVS_CORE_ASSERT(prm->count >= 0 && prm->count <= ZVIVS_SDK_CONTAINER_MAX_CHN_ALGS);
    auto* chn = static_cast<zvivs_sdk_baselink_chn_t*>(
        ZVIVS_SDK_Utils_Mem_CallocCpu(s->memHdl, sizeof(zvivs_sdk_baselink_chn_t)));
    ZVIVS_CORE_ASSERT(chn != nullptr);
    chn->chnHandle = (uint64_t)(uintptr_t)prm->chnHandle;
    prepareEntries(s, chn);
    uint32_t created = 0;
    int32_t result = 0;
    for (int32_t i = 0; i < prm->count && result == 0; ++i) {
        zvivs_sdk_chn_alg_t& src = prm->entries[i];
        ZVIVS_CORE_ASSERT(src.algId != 0);
        const zvivs_sdk_alg_desc_t* d = nullptr;
        zvivs_sdk_baselink_alg_obj_t* obj = nullptr;
        if (hasOwnAlg(s) && src.algId == s->ownAlg.algId) {
            ZVIVS_CORE_WARN("Could't Run here, don't add algId of multicam !\n");
            d = &s->ownAlg;
        } else {
            obj = findAlgObj(s, src.algId);
            if (!obj) continue;
            ZVIVS_CORE_ASSERT(obj->desc.algId == src.algId);
            if (src.delayCreate == 1) {
                ZVIVS_CORE_WARN(
                    "%s pls call config(ZVIVS_SDK_CONTAINER_CMD_ADD_ALGCHL) later for "
                    "algId:%d...\n",
                    s->name, (int)src.algId);
                continue;
            }
            d = &obj->desc;
        }
        void* h = nullptr;
        if (!d->Create || createHandle(s, d, &h, src.data, src.cameraId) != 0) {
            // The algorithm refused its creation information: the channel is not created.
            ZVIVS_CORE_ERR("alg %u create failed for cameraId %u.\n", src.algId,
                           (uint32_t)src.cameraId);
            result = ZVIVS_VDS_EFAIL;
            break;
        }
        ZVIVS_CORE_ASSERT(created < kMaxEntries);
        fillEntry(s, &chn->entries[created], created, d, obj, &src, h, src.cameraId);
        created++;
        setEntryCount(chn, created);
        src.algHandle = h;
    }
    if (result == 0 && ZVIVS_BaseLink_RegChn(l, chn) == 0) {
        ZVIVS_CORE_INFO("Channel %p algcnt %u Created in %s!\n", prm->chnHandle, created, s->name);
        return 0;
    }
    // Handles made for this channel go with it.
    for (uint32_t i = 0; i < created; ++i) {
        zvivs_sdk_baselink_alg_hdl_t& e = chn->entries[i];
        const zvivs_sdk_alg_desc_t* d = descOfEntry(s, e);
        if (d && d->Delete && e.handle) d->Delete(e.handle);
        e.handle = nullptr;
        ZVIVS_BaseLink_DeleteExclusiveThr(&e);
        dropAtomic(&e.inFlight);
    }
    for (int32_t i = 0; i < prm->count; ++i) prm->entries[i].algHandle = nullptr;
    ZVIVS_SDK_Utils_Mem_FreeCpu(s->memHdl, chn);
    return ZVIVS_VDS_EFAIL;
}

int32_t ZVIVS_BaseLink_MsgChlDelete(Link* l, ZVIVS_SDK_Osa_MsgHndl msg) {
    State* s = l->state;
    zvivs_sdk_chn_prm_t* prm = chnPrmOf(msg);
    ZVIVS_CORE_ASSERT(prm->chnHandle != nullptr);
    ZVIVS_SDK_Utils_RbTreeNode* n =
        ZVIVS_SDK_Utils_RbTreeFind(s->chnMap, (uintptr_t)prm->chnHandle);
    if (!n) return ZVIVS_VDS_EFAIL;
    zvivs_sdk_baselink_chn_t* chn = reinterpret_cast<zvivs_sdk_baselink_chn_t*>(n->value);
    waitChnIdle(l, chn);
    handOnPending(l, chn);
    ZVIVS_SDK_Utils_RbTreeErase(s->chnMap, n);
    freeChnRecord(l, chn);
    ZVIVS_CORE_INFO("Channel %p Deleted in baselink[%s]!\n", prm->chnHandle, s->name);
    return 0;
}

int32_t ZVIVS_BaseLink_MsgChlUpdate(Link* l, ZVIVS_SDK_Osa_MsgHndl msg) {
    State* s = l->state;
    zvivs_sdk_chn_prm_t* prm = chnPrmOf(msg);
    ZVIVS_CORE_ASSERT(prm->count == 1);
    zvivs_sdk_baselink_chn_t* chn = chnOrLog(s, prm->chnHandle, false);
    if (!chn) return ZVIVS_VDS_EFAIL;
    zvivs_sdk_chn_alg_t& src = prm->entries[0];
    if (!hasOwnAlg(s) || src.algId != s->ownAlg.algId) return ZVIVS_VDS_EFAIL;
    const zvivs_sdk_alg_desc_t& own = s->ownAlg;
    ZVIVS_CORE_ASSERT(own.Delete != nullptr && own.Create != nullptr);
    int32_t fresh = src.cameraId, old = src.prevCameraId;
    for (uint32_t k = 0; k < entryCountOf(chn); ++k) {
        zvivs_sdk_baselink_alg_hdl_t& e = chn->entries[k];
        if (e.algId != src.algId) continue;
        if (fresh == -1 && old == -1) {
            st(e.disabled, 0);
            continue;
        }
        if (old != -1 && old == e.cameraId) {
            waitChnIdle(l, chn);
            releaseEntry(l, chn, k);
            memset(&e, 0, sizeof(e));
            e.cameraId = -1;
            e.cpuId = -1;
            e.index = k;
            e.disabled = 1;
            break;
        }
        if (fresh != -1 && fresh == e.cameraId) {
            waitChnIdle(l, chn);
            void* h = nullptr;
            int32_t r;
            {
                MutexGuard g(chn->algLock[k]);
                own.Delete(e.handle);
                e.handle = nullptr;
                ZVIVS_BaseLink_DeleteExclusiveThr(&e);
                r = createHandle(s, &own, &h, src.data, fresh);
            }
            if (r != 0) {
                ZVIVS_CORE_ERR("alg %u create failed for cameraId %u.\n", src.algId,
                               (uint32_t)fresh);
                src.algHandle = nullptr;
                dropAtomic(&e.inFlight);
                uint32_t index = e.index;
                memset(&e, 0, sizeof(e));
                e.cameraId = -1;
                e.cpuId = -1;
                e.index = index;
                return ZVIVS_VDS_EFAIL;
            }
            e.handle = h;
            e.index = k;
            e.disabled = 0;
            e.kind = kOneCamera;
            e.createPrm = src.data;
            copyThreadCfg(&e, &src);
            ZVIVS_BaseLink_CreateExclusiveThr(s, &e);
            src.algHandle = h;
            return 0;
        }
    }
    if (fresh == -1) return 0;
    zvivs_sdk_baselink_alg_hdl_t* e = nullptr;
    uint32_t k = 0;
    for (; k < kMaxEntries; ++k)
        if (chn->entries[k].algId == 0) {
            e = &chn->entries[k];
            break;
        }
    if (!e) return 0;
    void* h = nullptr;
    int32_t r;
    {
        MutexGuard g(chn->algLock[k]);
        r = createHandle(s, &own, &h, src.data, fresh);
    }
    if (r != 0) {
        ZVIVS_CORE_ERR("alg %u create failed for cameraId %u.\n", src.algId, (uint32_t)fresh);
        src.algHandle = nullptr;
        return ZVIVS_VDS_EFAIL;
    }
    fillEntry(s, e, k, &own, nullptr, &src, h, fresh);
    e->kind = kOneCamera;
    if (k >= entryCountOf(chn)) setEntryCount(chn, k + 1);
    src.algHandle = h;
    return 0;
}

int32_t ZVIVS_BaseLink_MsgChlFlush(Link* l, ZVIVS_SDK_Osa_MsgHndl msg) {
    State* s = l->state;
    zvivs_sdk_chn_prm_t* prm = chnPrmOf(msg);
    int32_t mode = prm->count;
    ZVIVS_CORE_ASSERT(mode == 0 || mode == 1 || mode == -1);
    ZVIVS_CORE_ASSERT(prm->chnHandle != nullptr);
    zvivs_sdk_baselink_chn_t* chn = findChn(s, (uint64_t)(uintptr_t)prm->chnHandle);
    if (!chn) {
        ZVIVS_CORE_ERR("Could not find Channel node for Handle %p.\n", prm->chnHandle);
        return ZVIVS_VDS_EFAIL;
    }
    if (mode == ZVIVS_SDK_FLUSH_BEGIN) {
        st(chn->dropMode, 1);
        return 0;
    }
    if (mode == ZVIVS_SDK_FLUSH_END) {
        st(chn->dropMode, 0);
        return 0;
    }
    if (!inOutDiff(s)) return ZVIVS_VDS_EFAIL;
    int32_t cam = prm->entries[0].cameraId;
    uint32_t* flagPtr = static_cast<uint32_t*>(prm->entries[0].data);
    uint32_t flag = flagPtr ? *flagPtr : 0;
    for (uint32_t i = 0; i < entryCountOf(chn); ++i) {
        zvivs_sdk_baselink_alg_hdl_t& e = chn->entries[i];
        if (!e.algId || !e.handle) continue;
        ZVIVS_BaseLink_SendSelfNewData(l);
        if (cam == -1) {
            ZVIVS_BaseLink_FlushDataOut(l, e.handle, &flag);
            continue;
        }
        if (cam == e.cameraId) {
            ZVIVS_BaseLink_FlushDataOut(l, e.handle, &flag);
            st(e.disabled, 1);
            break;
        }
    }
    return 0;
}

int32_t ZVIVS_BaseLink_MsgChlConfig(Link* l, ZVIVS_SDK_Osa_MsgHndl msg) {
    State* s = l->state;
    zvivs_sdk_chn_prm_t* prm = chnPrmOf(msg);
    ZVIVS_CORE_ASSERT(prm->count == 1);
    zvivs_sdk_baselink_chn_t* chn = chnOrLog(s, prm->chnHandle, false);
    if (!chn) return ZVIVS_VDS_EFAIL;
    const zvivs_sdk_chn_alg_t& src = prm->entries[0];
    for (uint32_t i = 0; i < entryCountOf(chn); ++i) {
        zvivs_sdk_baselink_alg_hdl_t& e = chn->entries[i];
        if (e.algId != src.algId) continue;
        if (hasOwnAlg(s) && e.cameraId != src.cameraId) continue;
        if (src.algHandle && e.handle != src.algHandle) continue;
        const zvivs_sdk_alg_desc_t* d = descOfEntry(s, e);
        if (!d || !d->Control) return ZVIVS_VDS_EFAIL;
        MutexGuard g(chn->algLock[i]);
        return d->Control(e.handle, src.data);
    }
    ZVIVS_CORE_ERR("Could not find algHdl[%p] for algId[%u] cameraId[%d] chnHandle[%p]!!!\n",
                   src.algHandle, src.algId, src.cameraId, prm->chnHandle);
    return ZVIVS_VDS_EFAIL;
}

int32_t ZVIVS_BaseLink_MsgCheckCamera(Link* l, ZVIVS_SDK_Osa_MsgHndl msg) {
    State* s = l->state;
    zvivs_sdk_chn_prm_t* prm = chnPrmOf(msg);
    ZVIVS_CORE_ASSERT(prm->count == 1);
    zvivs_sdk_baselink_chn_t* chn = chnOrLog(s, prm->chnHandle, false);
    if (!chn) return 0;
    const zvivs_sdk_chn_alg_t& src = prm->entries[0];
    for (uint32_t i = 0; i < entryCountOf(chn); ++i) {
        const zvivs_sdk_baselink_alg_hdl_t& e = chn->entries[i];
        if (e.algId != src.algId) continue;
        if (e.cameraId == src.cameraId || (e.cameraId == -1 && cameraBound(e, src.cameraId)))
            return e.handle ? 0 : 1;
    }
    return 1;
}

int32_t ZVIVS_BaseLink_MsgConfig(Link* l, ZVIVS_SDK_Osa_MsgHndl msg) {
    State* s = l->state;
    auto* cfg = static_cast<zvivs_sdk_container_cfg_t*>(ZVIVS_SDK_Osa_MsgGetPrm(msg));
    ZVIVS_CORE_ASSERT(cfg != nullptr);
    switch (cfg->cmd) {
        case ZVIVS_SDK_CONTAINER_CMD_BIND_CPU:
            return ZVIVS_BaseLink_BindCpu(l, reinterpret_cast<zvivs_sdk_cfg_bind_cpu_t*>(cfg));
        case ZVIVS_SDK_CONTAINER_CMD_BIND_CAMERA:
            return ZVIVS_BaseLink_BindCamera(l,
                                             reinterpret_cast<zvivs_sdk_cfg_bind_camera_t*>(cfg));
        case ZVIVS_SDK_CONTAINER_CMD_ADD_ALGCHL:
            return ZVIVS_BaseLink_AddAlgChl(l, reinterpret_cast<zvivs_sdk_cfg_add_algchl_t*>(cfg));
        case ZVIVS_SDK_CONTAINER_CMD_SET_ALG_EN:
            return ZVIVS_BaseLink_SetAlgEn(l, reinterpret_cast<zvivs_sdk_cfg_alg_en_t*>(cfg));
        case ZVIVS_SDK_CONTAINER_CMD_SET_SCHEDULE:
            return ZVIVS_BaseLink_SetSchedule(l, reinterpret_cast<zvivs_sdk_cfg_schedule_t*>(cfg));
        case ZVIVS_SDK_CONTAINER_CMD_CONFIG_ALGHDL:
            return ZVIVS_BaseLink_ConfigAlgHdl(l, reinterpret_cast<zvivs_sdk_cfg_alg_ctrl_t*>(cfg));
        case ZVIVS_SDK_CONTAINER_CMD_GET_BIND_CAMERA:
            return ZVIVS_BaseLink_GetBindCamera(
                l, reinterpret_cast<zvivs_sdk_cfg_bind_camera_t*>(cfg));
        default:
            ZVIVS_CORE_WARN("%s UnSupport cmd:%d\n", s->name, (int)cfg->cmd);
            return 0;
    }
}

}  // namespace zvivs
