// Handles: the create check and creation, the interface block, teardown, the enable switch, the
// host's callbacks and log writer, the interface version and the performance reports.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/path/CameraPath.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/api/src/zvivs_ids_cmd.h"
#include "plugins/ivs/api/zvivs_ivs_version.h"
#include "plugins/ivs/links/zvivs_sdk_exception.h"

namespace {

zvivs_ids_obj_t* objOfCommon(zvivs_common_interface_t* itf) {
    return itf ? static_cast<zvivs_ids_obj_t*>(reinterpret_cast<void**>(itf)[-1]) : nullptr;
}

ivs_handle_t* blockOfCommon(zvivs_common_interface_t* itf) {
    return itf ? reinterpret_cast<ivs_handle_t*>(reinterpret_cast<uint8_t*>(itf) - 8) : nullptr;
}

int32_t updateVideoInfo(zvivs_common_interface_t* itf, void* video) {
    if (!itf || !video) {
        ZVIVS_IDS_ERR("parameter itf(%p) or pVideo(%p) is null\n", (void*)itf, video);
        return ZVIVS_VDS_EPARAM;
    }
    ZVIVS_IDS_WARN("Not support this function\n");
    return 0;
}

int32_t updateSceneInfo(zvivs_common_interface_t* itf, void* scene) {
    if (!itf || !scene) {
        ZVIVS_IDS_ERR("parameter itf(%p) or pScene(%p) is null\n", (void*)itf, scene);
        return ZVIVS_VDS_EPARAM;
    }
    ZVIVS_IDS_WARN("Not support this function\n");
    return 0;
}

int32_t debugCmd(zvivs_common_interface_t*, int32_t argc, char** argv) {
    return ZVIVS_SDK_DebugRt(argc, argv);
}

int32_t registerExceptionCb(zvivs_common_interface_t*, void* reg) {
    return ZVIVS_Debug_RegCb(static_cast<const zvivs_exception_reg_t*>(reg));
}

int32_t regCallback(ivs_handle_t* itf, const zvivs_cb_info_t* cb, int which) {
    static const char* const kNames[] = {"processdone", "release image", "inputsignal"};
    if (!itf || !cb) {
        ZVIVS_IDS_ERR("parameter itf(%p) or cbInfo(%p) is null\n", (void*)itf, (const void*)cb);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(itf);
    if (!obj) {
        ZVIVS_IDS_ERR("IDS Obj cannot be null\n");
        return ZVIVS_VDS_EPARAM;
    }
    ZVIVS_IDS_WARN("register %s callback, vds interface %p, ids obj %p, func ptr %p\n",
                   kNames[which], (void*)itf, (void*)obj, cb->fn);
    zvivs_cb_info_t* slot = which == 0   ? &obj->cb_done
                            : which == 1 ? &obj->cb_release
                                         : &obj->cb_signal;
    *slot = *cb;
    return 0;
}

int32_t ZVIVS_IDS_RegProcessDoneCallBack(ivs_handle_t* itf, const zvivs_cb_info_t* cb) {
    return regCallback(itf, cb, 0);
}
int32_t ZVIVS_IDS_RegReleaseImageCallBack(ivs_handle_t* itf, const zvivs_cb_info_t* cb) {
    return regCallback(itf, cb, 1);
}
int32_t ZVIVS_IDS_RegInputSignalCallBack(ivs_handle_t* itf, const zvivs_cb_info_t* cb) {
    return regCallback(itf, cb, 2);
}

int32_t regResultMem(ivs_handle_t* itf, const void* cb) {
    if (!itf || !cb) {
        ZVIVS_IDS_ERR("parameter itf(%p) or cbInfo(%p) is null\n", (void*)itf, cb);
        return ZVIVS_VDS_EPARAM;
    }
    ZVIVS_IDS_WARN("IDS not support get result memory callback yet\n");
    return 0;
}

int32_t regInputSp(ivs_handle_t* itf, const void* cb) {
    if (!itf || !cb) {
        ZVIVS_IDS_ERR("param error!\n");
        return ZVIVS_VDS_EPARAM;
    }
    ZVIVS_IDS_WARN("IDS not support sp yet\n");
    return 0;
}

// Algorithm log lines reach the host's writer as (user, 0, "%s", line).
int algLogToHost(void* user, int, const char* format, va_list* args) {
    zvivs_ids_module_t* m = static_cast<zvivs_ids_module_t*>(user);
    zvivs_log_write_fn fn = reinterpret_cast<zvivs_log_write_fn>(m->log.fn);
    if (!m->inited || !fn) return ZVIVS_VDS_EPARAM;
    va_list copy;
    va_copy(copy, *args);
    int rc = fn(m->log.user, 0, format, copy);
    va_end(copy);
    return rc;
}

void* poolCalloc(zvivs_ids_obj_t* obj, size_t size) {
    return ZVIVS_SDK_Utils_Mem_CallocCpu(obj->mem, size);
}

void poolFree(zvivs_ids_obj_t* obj, void* p) {
    if (p) ZVIVS_SDK_Utils_Mem_FreeCpu(obj->mem, p);
}

void dropLogWriterOf(zvivs_ids_obj_t* obj) {
    zvivs_ids_module_t* m = ZVIVS_IDS_GetModule();
    if (m->log_owner != obj) return;
    // The writer may belong to the host object behind this handle: it goes with the handle.
    ZVIVS_SDK_Utils_LogResetWriter();
    alg_log_set_output(nullptr);
    m->log.fn = m->log.user = nullptr;
    m->log_owner = nullptr;
}

void regConsole(zvivs_ids_obj_t* obj) {
    ZVIVS_SDK_DebugCmd cmd;
    memset(&cmd, 0, sizeof(cmd));
    snprintf(cmd.name, sizeof(cmd.name), "ids_%p", (void*)obj);
    cmd.func = ZVIVS_IDS_LocalDebug;
    ZVIVS_SDK_DebugCmdReg(&cmd);
    snprintf(cmd.name, sizeof(cmd.name), "ids");
    ZVIVS_SDK_DebugCmdReg(&cmd);
    snprintf(cmd.name, sizeof(cmd.name), "libinfo");
    cmd.func = ZVIVS_IDS_DebugLibInfo;
    ZVIVS_SDK_DebugCmdReg(&cmd);
}

// Writes a JSON string literal of s (names come from other modules and may hold anything).
void jsonString(FILE* f, const char* s) {
    fputc('"', f);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s ? s : ""); *p; ++p) {
        if (*p == '"' || *p == '\\')
            fprintf(f, "\\%c", *p);
        else if (*p < 0x20)
            fprintf(f, "\\u%04x", *p);
        else
            fputc(*p, f);
    }
    fputc('"', f);
}

FILE* openReport(const char* name) {
    std::string path = kv::cameraPath(name);
    FILE* f = fopen(path.c_str(), "a");
    if (!f) ZVIVS_IDS_ERR("Savejson: Open jsonfile failed! jsonfile name = %s\n", name);
    return f;
}

}  // namespace

extern "C" {

int32_t ZVIVS_IDS_CheckCaps(zvivs_caps_t* caps) {
    if (!ZVIVS_IDS_GetModule()->inited) {
        ZVIVS_IDS_ERR("Not initialized yet, call ZVIVS_VDS_Init first!\n");
        return ZVIVS_VDS_EPARAM;
    }
    if (caps->batch_size < 1 || caps->batch_size > 16) {
        ZVIVS_IDS_ERR("pCap->batch_size %d must between (0, %d]! \n", caps->batch_size, 16);
        return ZVIVS_VDS_EPARAM;
    }
    if (caps->max_channel_nr < 1 || caps->max_channel_nr > 16) {
        ZVIVS_IDS_ERR("pCap->max_channel_nr %d must > 0 and < %d \n", caps->max_channel_nr, 16);
        return ZVIVS_VDS_EPARAM;
    }
    if (caps->byte_size != ZVIVS_CAPS_BYTES) {
        ZVIVS_IDS_ERR("input param byte_size %d of pCap is illegal\n", (int)caps->byte_size);
        return ZVIVS_VDS_EPARAM;
    }
    if (caps->max_rule_nr < 1 || caps->max_rule_nr > 20) {
        ZVIVS_IDS_WARN("max rule(%d) error, use default:%d\n", caps->max_rule_nr, 20);
        caps->max_rule_nr = 20;
    }
    if (caps->max_alert_nr < 1 || caps->max_alert_nr > 100) {
        ZVIVS_IDS_WARN("max alert(%d) error, use default:%d\n", caps->max_alert_nr, 100);
        caps->max_alert_nr = 100;
    }
    caps->caps_valid = 1;
    int32_t st = ZVIVS_IDS_CheckCapsWithCfg(caps->pcfg_file, caps);
    if (st != 0) ZVIVS_IDS_ERR("Check caps with cfg failed, status:%d\n", st);
    return st;
}

void ZVIVS_IDS_FillInterface(ivs_handle_t* itf) {
    zvivs_common_interface_t& c = itf->common;
    c.UpdateVideoInfo = updateVideoInfo;
    c.SetEnable = ZVIVS_IDS_SetEnable;
    c.SetParamConsole = ZVIVS_IDS_SetParamConsole;
    c.UpdateRuleInfo = ZVIVS_IDS_UpdateRuleInfo;
    c.UpdateSceneInfo = updateSceneInfo;
    c.UpdateAlgorithmInfo = ZVIVS_IDS_UpdateAlgorithmInfo;
    c.Destroy = ZVIVS_IDS_DestoryHandle;
    c.Debug = debugCmd;
    c.RegisterExceptionCb = registerExceptionCb;
    c.GetVersion = ZVIVS_IDS_GetVersion;
    c.RegLogWrite = ZVIVS_IDS_RegLogWrite;
    itf->ProcessImageMulti = ZVIVS_IDS_ProcessImageMulti;
    itf->RegProcessDoneCallBack = ZVIVS_IDS_RegProcessDoneCallBack;
    itf->RegReleaseImageCallBack = ZVIVS_IDS_RegReleaseImageCallBack;
    itf->RegInputSignalCallback = ZVIVS_IDS_RegInputSignalCallBack;
    itf->GetResults = ZVIVS_IDS_GetResults;
    itf->ReleaseResults = ZVIVS_IDS_ReleaseResults;
    itf->GetResultsV2 = ZVIVS_IDS_GetResultsV2;
    itf->RegResultMemCallBack = regResultMem;
    itf->RegInputSPCallBack = regInputSp;
}

int32_t ZVIVS_IDS_FreeVDSHandleMemory(zvivs_ids_obj_t* obj) {
    if (!obj) return 0;
    if (obj->arena_pool) {
        int32_t st = ZVIVS_SDK_Utils_ArenaPool_Destroy(obj->arena_pool);
        if (st == 0) {
            ZVIVS_IDS_WARN("pObj:%p Destory arena pool:%p success\n", (void*)obj,
                           (void*)obj->arena_pool);
            obj->arena_pool = nullptr;
        } else {
            ZVIVS_IDS_ERR("pObj:%p Destory arena pool:%p failed!, ret:%d\n", (void*)obj,
                          (void*)obj->arena_pool, st);
        }
    }
    if (obj->sem) {
        ZVIVS_SDK_Osa_SemPost(obj->sem);
        ZVIVS_SDK_Osa_SemDelete(obj->sem);
        obj->sem = nullptr;
    }
    if (obj->debug_tree) {
        ZVIVS_SDK_Utils_RbTreeNode* n;
        while ((n = ZVIVS_SDK_Utils_RbTreeFirst(obj->debug_tree)) != nullptr) {
            ZVIVS_SDK_Utils_LogPrint(3, 0,
                                     "[ZVIVS_IDS] Delete camera debug info(%p) from debug rbtree\n",
                                     (void*)n->value);
            poolFree(obj, reinterpret_cast<void*>(n->value));
            ZVIVS_SDK_Utils_RbTreeErase(obj->debug_tree, n);
        }
        ZVIVS_SDK_Utils_RbTreeDelete(obj->debug_tree);
        obj->debug_tree = nullptr;
    }
    if (obj->debug_lock) {
        ZVIVS_SDK_Osa_MutexDelete(obj->debug_lock);
        obj->debug_lock = nullptr;
    }
    if (obj->mem) {
        poolFree(obj, obj->ext);
        poolFree(obj, obj->max_obj);
        poolFree(obj, obj->image_info);
        if (obj->feature_version) poolFree(obj, obj->feature_version->items);
        poolFree(obj, obj->feature_version);
        poolFree(obj, obj->channels);
        poolFree(obj, obj->run_cfg);
        poolFree(obj, obj->frame_desc);
        ZVIVS_SDK_Utils_Mem_Delete(obj->mem);
        obj->mem = nullptr;
    }
    if (obj->lock) ZVIVS_SDK_Osa_MutexDelete(obj->lock);
    ZVIVS_SDK_MemFree(obj);
    return 0;
}

int32_t ZVIVS_IDS_DestoryHandle(zvivs_common_interface_t* itf) {
    if (!itf) {
        ZVIVS_IDS_ERR("parameter itf  is NULL! Destroy IDS handle fail\n");
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_module_t* m = ZVIVS_IDS_GetModule();
    if (m->handle_count == 0) {
        ZVIVS_IDS_ERR("Destroy when uncreate!");
        return 0;
    }
    ivs_handle_t* block = blockOfCommon(itf);
    zvivs_ids_obj_t* obj = objOfCommon(itf);
    for (int32_t i = 0; i < obj->chn_nr; ++i) {
        zvivs_ids_channel_t* chn = &obj->channels[i];
        chn->destroying = 1;
        int32_t st = ZVIVS_IDS_DelContainerChl(obj, chn);
        if (st != 0) ZVIVS_IDS_ERR("delete channel(%d/%p) failed, status:%d\n", i, (void*)chn, st);
    }
    // Results the synchronous path gathered for the host are held outside the queue: they go
    // back too, or their pictures would never be returned.
    if (obj->sync_nr > 0 && ZVIVS_IDS_ReleaseResults(block, obj->sync_nr, obj->sync_results) == 0)
        obj->sync_nr = 0;
    if (obj->rq.using_) {
        int32_t n = 0;
        zvivs_vds_result_t** arr = nullptr;
        while (ZVIVS_IDS_GetResults(block, &n, &arr) == 0) {
            ZVIVS_IDS_ReleaseResults(block, n, arr);
            n = 0;
        }
    }
    int32_t st = ZVIVS_IDS_DeleteContainer(obj);
    if (st != 0)
        ZVIVS_IDS_ERR("delete container(%p) failed, status:%d\n", (void*)obj->container, st);
    char name[40];
    snprintf(name, sizeof(name), "ids_%p", (void*)obj);
    ZVIVS_SDK_DebugCmdUnReg(name);
    ZVIVS_SDK_DebugCmdUnReg("ids");
    ZVIVS_SDK_Osa_MutexLock(m->module_lock);
    ZVIVS_IDS_ListDel(&obj->node);
    m->handle_count--;
    dropLogWriterOf(obj);
    ZVIVS_SDK_Osa_MutexUnlock(m->module_lock);
    ZVIVS_IDS_DestroyResultQues(obj);
    ZVIVS_IDS_FreeVDSHandleMemory(obj);
    ZVIVS_SDK_MemFree(block);
    return 0;
}

int32_t ZVIVS_IDS_SetEnable(zvivs_common_interface_t* itf, int32_t enable) {
    if (!itf) {
        ZVIVS_IDS_ERR("param itf(%p) is null\n", (void*)itf);
        return ZVIVS_VDS_EPARAM;
    }
    if (!ZVIVS_IDS_GetModule()->inited) {
        ZVIVS_IDS_ERR("IDS has not Init!!!\n");
        return ZVIVS_VDS_ENOTREADY;
    }
    if (!blockOfCommon(itf)) {
        ZVIVS_IDS_ERR("Get VDS interface failed\n");
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_obj_t* obj = objOfCommon(itf);
    if (!obj) {
        ZVIVS_IDS_ERR("Get IDS Obj failed\n");
        return ZVIVS_VDS_EPARAM;
    }
    if (!obj->container) {
        ZVIVS_IDS_ERR(
            "Container haven't create yet, please call updateAlgorithm with cmd "
            "ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT first\n");
        return ZVIVS_VDS_ENOTREADY;
    }
    if (!obj->chn_added) {
        ZVIVS_IDS_ERR(
            "Set vds enable before add container channel, use UpdateAlgorithm interface first\n");
        return ZVIVS_VDS_ENOCHN;
    }
    ZVIVS_SDK_Osa_MutexLock(obj->lock);
    if ((enable != 0) == (obj->enable != 0)) {
        ZVIVS_IDS_WARN("Current enable state already be %d\n", enable);
        ZVIVS_SDK_Osa_MutexUnlock(obj->lock);
        return 0;
    }
    __atomic_store_n(&obj->enable, enable, __ATOMIC_RELEASE);
    ZVIVS_SDK_Osa_MutexUnlock(obj->lock);
    if (enable) {
        ZVIVS_IDS_WARN("Set process enable\n");
        return 0;
    }
    ZVIVS_IDS_WARN("Start flush data...\n");
    int32_t st = 0;
    for (int32_t i = 0; i < obj->chn_nr; ++i) {
        zvivs_ids_channel_t* chn = &obj->channels[i];
        ZVIVS_IDS_WARN("Flush container(%p) channel (%d/%p)...\n", (void*)obj->container, i,
                       (void*)chn);
        zvivs_sdk_chn_prm_t prm;
        ZVIVS_IDS_ChnRecordInit(&prm, chn);
        st = obj->container->FlushChannel(obj->container, &prm);
        if (st < 0) {
            ZVIVS_IDS_ERR("Flush channel failed, status:%d\n", st);
            return st;
        }
    }
    // The frames in flight come back when the host releases their results, on its own threads;
    // a host that keeps them (or waits for this call to return first) must not hold the caller
    // here for ever: after the flush wait the call reports them and returns.
    const int64_t start = ZVIVS_SDK_Osa_GetCurMsTime();
    for (;;) {
        ZVIVS_SDK_Osa_MutexLock(obj->frame_tree_lock);
        int32_t n = ZVIVS_SDK_Utils_RbTreeGetCount(obj->frame_tree);
        ZVIVS_SDK_Osa_MutexUnlock(obj->frame_tree_lock);
        if (n <= 0) break;
        const int64_t waited = ZVIVS_SDK_Osa_GetCurMsTime() - start;
        if (waited >= (int64_t)obj->flush_wait_ms) {
            ZVIVS_IDS_ERR(
                "Flush data not finished: %d frame(s) still not released by the host after %lld "
                "ms\n",
                (int)n, (long long)waited);
            return ZVIVS_IDS_ERR_FRAMES_OUT;
        }
        const int64_t left = (int64_t)obj->flush_wait_ms - waited;
        ZVIVS_SDK_Osa_Msleep(left < 100 ? (uint32_t)left : 100);
    }
    ZVIVS_IDS_INFO("Flush data end!\n");
    return st;
}

int32_t ZVIVS_IDS_RegLogWrite(zvivs_common_interface_t* itf, const zvivs_cb_info_t* cb) {
    if (!itf || !cb) {
        ZVIVS_IDS_ERR("parameter itf(%p) or pCba(%p) is null\n", (void*)itf, (const void*)cb);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_module_t* m = ZVIVS_IDS_GetModule();
    ZVIVS_SDK_Osa_MutexLock(m->module_lock);
    m->log = *cb;
    m->log_owner = cb->fn ? objOfCommon(itf) : nullptr;
    ZVIVS_SDK_Osa_MutexUnlock(m->module_lock);
    if (!cb->fn) {
        alg_log_set_output(nullptr);
        return ZVIVS_SDK_Utils_LogResetWriter();
    }
    alg_log_writer_t hook{algLogToHost, m};
    alg_log_set_output(&hook);
    ZVIVS_SDK_Utils_LogHolder holder{ZVIVS_IDS_LogWrite};
    return ZVIVS_SDK_Utils_LogRegister(&holder);
}

int32_t ZVIVS_IDS_LogWrite(int32_t, int32_t category, const char* format, va_list args) {
    zvivs_ids_module_t* m = ZVIVS_IDS_GetModule();
    zvivs_log_write_fn fn = reinterpret_cast<zvivs_log_write_fn>(m->log.fn);
    if (!m->inited || !fn) return ZVIVS_VDS_EPARAM;
    va_list copy;
    va_copy(copy, args);
    int32_t rc = fn(m->log.user, category, format, copy);
    va_end(copy);
    return rc;
}

int32_t ZVIVS_IDS_GetVersion(zvivs_common_interface_t* itf, zvivs_interface_version_t* v) {
    if (!itf || !v) {
        ZVIVS_IDS_ERR("parameter itf(%p) or pVersion(%p) is null\n", (void*)itf, (void*)v);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_obj_t* obj = objOfCommon(itf);
    v->byte_size = sizeof(zvivs_interface_version_t);
    v->api_version = ZVIVS_VDS_API_VERSION;
    v->sdk_version = ZVIVS_IVS_SDK_VERSION;
    v->solution_version = ZVIVS_IVS_LIB_VERSION;
    if (obj->feature_version && obj->feature_version->items) {
        v->feature_version = obj->feature_version;
        return 0;
    }
    if (!obj->container) {
        ZVIVS_IDS_ERR("Call alg static param init first!\n");
        return ZVIVS_VDS_EPARAM;
    }
    uint64_t mask[4];
    ZVIVS_IDS_SetFuncMsk(obj, obj->caps.func_mask, mask);
    if (ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_CBIR_P)) return 0;
    uint8_t answer[128];
    memset(answer, 0, sizeof(answer));
    uint32_t size = sizeof(answer);
    memcpy(answer, &size, 4);
    zvivs_sdk_alg_od_control_t ctrl;
    memset(&ctrl, 0, sizeof(ctrl));
    ctrl.kind = 15;
    ctrl.param = answer;
    zvivs_sdk_chn_prm_t prm;
    ZVIVS_IDS_ChnRecordInit(&prm, &obj->channels[0]);
    ZVIVS_IDS_ChnAppend(&prm, ZVIVS_VDS_ALGID_CBIR_P, 0, -1, &ctrl);
    int32_t st = obj->container->ConfigChannel(obj->container, &prm);
    if (st != 0) {
        if (st < 0) ZVIVS_IDS_WARN("Get feature version failed status=%d\n", st);
        return st;
    }
    if (!obj->feature_version) {
        obj->feature_version =
            static_cast<zvivs_feature_version_t*>(poolCalloc(obj, sizeof(zvivs_feature_version_t)));
        if (!obj->feature_version) {
            ZVIVS_IDS_ERR("malloc for feature version failed\n");
            return ZVIVS_VDS_EFAIL;
        }
        obj->feature_version->byte_size = sizeof(zvivs_feature_version_t);
    }
    // The answer holds {size, word, item pointer at 8, item count at 16} like the record itself.
    const zvivs_feature_version_t* a = reinterpret_cast<const zvivs_feature_version_t*>(answer);
    int32_t n = a->items ? a->item_nr : 0;
    if (n > 0) {
        obj->feature_version->items = static_cast<uint8_t*>(poolCalloc(obj, 128 * (size_t)n));
        if (!obj->feature_version->items) {
            ZVIVS_IDS_ERR("malloc for feature version failed\n");
            return ZVIVS_VDS_EFAIL;
        }
        int32_t kept = 0;
        for (int32_t i = 0; i < n; ++i)
            if (a->items[128 * i + 8] != 0)
                memcpy(obj->feature_version->items + 128 * kept++, a->items + 128 * i, 128);
        obj->feature_version->item_nr = kept;
    }
    v->feature_version = obj->feature_version;
    return 0;
}

int32_t ZVIVS_IDS_SaveAlgMem(zvivs_ids_obj_t* obj) {
    static const char kName[] = "PerformanceDataResult/Alg_mem.json";
    FILE* f = openReport(kName);
    if (!f) return ZVIVS_VDS_EPARAM;
    uint32_t count = 0;
    int32_t st = ZVIVS_SDK_Utils_Mem_GetDebugStats(nullptr, &count);
    if (st != 0) {
        ZVIVS_IDS_ERR("ZVIVS_SDK_Utils_Mem_GetDebugStats: getting length error:%d\n", st);
        fclose(f);
        return ZVIVS_VDS_EFAIL;
    }
    auto* entries = static_cast<ZVIVS_SDK_Utils_MemStat*>(
        poolCalloc(obj, sizeof(ZVIVS_SDK_Utils_MemStat) * (count + 1)));
    if (!entries || (st = ZVIVS_SDK_Utils_Mem_GetDebugStats(entries, &count)) != 0) {
        ZVIVS_IDS_ERR("ZVIVS_SDK_Utils_Mem_GetDebugStats:getting meminfo error:%d\n", st);
        poolFree(obj, entries);
        fclose(f);
        return ZVIVS_VDS_EFAIL;
    }
    int64_t sums[4] = {0, 0, 0, 0}, total = 0;
    fprintf(f, "{\"pstContainerObj\":\"%p\",\"Alg_Values\":[", (void*)obj->container);
    for (uint32_t i = 0; i < count; ++i) {
        const ZVIVS_SDK_Utils_MemStat& e = entries[i];
        if (!e.name || !e.name[0]) continue;
        uint32_t used = (uint32_t)(e.allocBytes - e.freeBytes);
        fputs("{\"AlgName\":", f);
        jsonString(f, e.name);
        fprintf(f, ",\"AlgType\":%d,\"AlgUsingMem\":%u},", (int)e.memType, used);
        sums[e.memType <= 2 ? e.memType : 3] += used;
        total += used;
    }
    poolFree(obj, entries);
    fprintf(f,
            "{}],\"AlgTotalUsingMem\":\"%d\",\"AlgCpuUsingMem\":%d,\"AlgPoolUsingMem\":%d,"
            "\"AlgHostHwUsingMem\":%d,"
            "\"AlgSalveHwUsingMem\":%d}\n",
            (int)total, (int)sums[0], (int)sums[1], (int)sums[2], (int)sums[3]);
    fflush(f);
    fclose(f);
    return 0;
}

int32_t ZVIVS_IDS_SaveAlgTime(zvivs_ids_obj_t* obj) {
    static const char kName[] = "PerformanceDataResult/Alg_time.json";
    FILE* f = openReport(kName);
    if (!f) return ZVIVS_VDS_EPARAM;
    auto* items = static_cast<zvivs_sdk_baselink_stat_items_t*>(
        poolCalloc(obj, sizeof(zvivs_sdk_baselink_stat_items_t)));
    int32_t st = !items           ? ZVIVS_VDS_EFAIL
                 : obj->container ? ZVIVS_SDK_Container_GetDebugTime(obj->container, items)
                                  : ZVIVS_VDS_EFAIL;
    if (st != 0) {
        ZVIVS_IDS_ERR("ZVIVS_SDK_Container_GetDebugTime error:%d\n", st);
        poolFree(obj, items);
        fclose(f);
        return ZVIVS_VDS_EFAIL;
    }
    fprintf(f, "{\"pstContainerObj\":\"%p\",\"Alg_Values\":[", (void*)obj->container);
    for (int i = 0; i < 64; ++i) {
        const zvivs_sdk_baselink_stat_item_t& r = items->alg[i];
        const zvivs_sdk_baselink_create_item_t& c = items->create[i];
        char runName[129], createName[129];
        snprintf(runName, sizeof(runName), "%.128s", r.name);
        snprintf(createName, sizeof(createName), "%.128s", c.name);
        if (!runName[0] && !createName[0]) continue;
        fprintf(f, "{\"Run_algId\":%u,\"Run_algName\":", r.algId);
        jsonString(f, runName);
        fprintf(
            f,
            ",\"Run_cameraId\":%u,\"Run_minTimeMs\":%u,\"Run_maxTimeMs\":%u,\"Run_avgTimeMs\":%u,"
            "\"Create_cameraId\":%u,\"Create_algName\":",
            (unsigned)r.cameraId, r.minMs, r.maxMs, r.avgMs, c.cameraId);
        jsonString(f, createName);
        fprintf(f, ",\"Create_createTimeMs\":%u},", c.createMs);
    }
    fputs("{}]}\n", f);
    poolFree(obj, items);
    fflush(f);
    fclose(f);
    return 0;
}

int32_t ZVIVS_IDS_SetParamConsole(zvivs_common_interface_t* itf, const char* command) {
    if (!itf || !command) {
        ZVIVS_IDS_ERR("parameter itf(%p) or command(%p) is null\n", (void*)itf,
                      (const void*)command);
        return ZVIVS_VDS_EPARAM;
    }
    if (!blockOfCommon(itf)) {
        ZVIVS_IDS_ERR("Get VDS interface failed\n");
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_obj_t* obj = objOfCommon(itf);
    if (!obj) {
        ZVIVS_IDS_ERR("Get IDS Obj failed\n");
        return ZVIVS_VDS_EPARAM;
    }
    if (strstr(command, "perf_rep")) {
        ZVIVS_IDS_SaveAlgMem(obj);
        ZVIVS_IDS_SaveAlgTime(obj);
    }
    return 0;
}

}  // extern "C"

extern "C" int32_t ZVIVS_IDS_VdsCreateHandle(ivs_handle_t** out, zvivs_caps_t* caps) {
    if (!out || !caps) {
        ZVIVS_IDS_ERR("parameter ppInterface(%p) or pCap(%p) is null\n", (void*)out, (void*)caps);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t st = ZVIVS_IDS_CheckCaps(caps);
    if (st != 0) {
        ZVIVS_IDS_ERR("Check caps failed, status:%d\n", st);
        *out = nullptr;
        return st;
    }
    zvivs_ids_module_t* m = ZVIVS_IDS_GetModule();
    if (m->handle_count >= ZVIVS_IDS_MAX_HANDLES) {
        // The refusal is the null handle with status 0: the hosts test the handle.
        ZVIVS_IDS_WARN("create IDS handle nums over!\n");
        *out = nullptr;
        return 0;
    }
    auto* obj = static_cast<zvivs_ids_obj_t*>(ZVIVS_SDK_MemCalloc(sizeof(zvivs_ids_obj_t)));
    if (!obj) {
        ZVIVS_IDS_ERR("malloc for IDS Obj failed\n");
        return ZVIVS_VDS_EFAIL;
    }
    auto* itf = static_cast<ivs_handle_t*>(ZVIVS_SDK_MemCalloc(sizeof(ivs_handle_t)));
    if (!itf) {
        ZVIVS_IDS_ERR("malloc for IDS interface handle failed\n");
        ZVIVS_SDK_MemFree(obj);
        return ZVIVS_VDS_EFAIL;
    }
    auto fail = [&](int32_t status) {
        ZVIVS_IDS_FreeVDSHandleMemory(obj);
        ZVIVS_SDK_MemFree(itf);
        *out = nullptr;
        return status;
    };
    zvivs_mem_cfg_t mc;
    memset(&mc, 0, sizeof(mc));
    mc.track = 1;
    snprintf(mc.name, sizeof(mc.name), "IdsHandle%d.Scene0x%x", m->handle_serial, caps->scene_mask);
    mc.memType = ZVIVS_SDK_MEMORY_TYPE_HOST_CPU;
    if ((st = ZVIVS_SDK_Utils_Mem_Create(&obj->mem, &mc)) != 0) {
        ZVIVS_IDS_ERR("create IDS mem handle failed, status:%d\n", st);
        obj->mem = nullptr;
        return fail(st);
    }
    ZVIVS_SDK_Osa_MutexAttr ma;
    memset(&ma, 0, sizeof(ma));
    snprintf(ma.name, sizeof(ma.name), "Mutex_ids_channel%d", 1);
    ma.debug = 1;
    if ((st = ZVIVS_SDK_Osa_MutexCreate(&obj->lock, &ma)) != 0) {
        ZVIVS_IDS_ERR("create IDS obj lock failed, status:%d\n", st);
        obj->lock = nullptr;
        return fail(st);
    }
    ZVIVS_SDK_Osa_SemAttr sa;
    memset(&sa, 0, sizeof(sa));
    sa.debug = 1;
    sa.maxCount = caps->max_channel_nr;
    sa.initCount = 0;
    snprintf(sa.name, sizeof(sa.name), "IDS_sem");
    if ((st = ZVIVS_SDK_Osa_SemCreate(&obj->sem, &sa)) != 0) {
        ZVIVS_IDS_ERR("create IDS sem failed, status:%d\n", st);
        obj->sem = nullptr;
        return fail(st);
    }
    itf->obj = obj;
    obj->itf = itf;
    obj->caps = *caps;
    if ((st = ZVIVS_IDS_GetCfgs(caps->pcfg_file, &obj->cfg)) != 0) {
        ZVIVS_IDS_ERR("get cfg failed, status:%d\n", st);
        return fail(st);
    }
    obj->cfg_read = obj->cfg;
    uint32_t mask = (uint32_t)obj->cfg.loglevel;
    ZVIVS_SDK_Utils_LogCtrl lc{1, &mask};
    ZVIVS_SDK_Utils_Log2File_init(&lc);
    ZVIVS_IDS_FillInterface(itf);
    obj->part_alg.count = 0;
    obj->part_alg.parts = obj->parts;
    obj->part_alg.capacity = ZVIVS_IDS_MAX_PARTS;
    obj->enable = 1;
    obj->flush_wait_ms = ZVIVS_IDS_FLUSH_WAIT_MS;
    obj->func_info_size = (uint32_t)ZVIVS_IDS_GetMaxFuncInfoSize();
    obj->rule_base_size = (uint32_t)ZVIVS_IDS_GetMaxRuleBaseInfoSize();
    obj->max_obj_num = 100;
    obj->max_out_obj_num = 100;
    obj->alert_obj_cap = 128;
    if (!(obj->ext = static_cast<uint8_t*>(poolCalloc(obj, 512)))) {
        ZVIVS_IDS_ERR("malloc for alg info: filter failed\n");
        return fail(ZVIVS_VDS_EFAIL);
    }
    obj->max_obj = static_cast<zvivs_vds_max_obj_t*>(
        poolCalloc(obj, sizeof(zvivs_vds_max_obj_t) * ZVIVS_IDS_MAX_OBJ_ENTRIES));
    if (!obj->max_obj) {
        ZVIVS_IDS_ERR("malloc for alg info: max obj num failed\n");
        return fail(ZVIVS_VDS_EFAIL);
    }
    if (!(obj->image_info = static_cast<uint8_t*>(
              poolCalloc(obj, ZVIVS_IDS_IMAGE_INFO_BYTES * (size_t)caps->max_channel_nr)))) {
        ZVIVS_IDS_ERR("malloc for pImageInfo failed\n");
        return fail(ZVIVS_VDS_EFAIL);
    }
    obj->run_cfg = static_cast<zvivs_sdk_alg_run_cfg_t*>(
        poolCalloc(obj, sizeof(zvivs_sdk_alg_run_cfg_t) * ZVIVS_SDK_PIPELINE_MAX_ALGS));
    obj->frame_desc = static_cast<zvivs_sdk_frame_desc_t*>(poolCalloc(
        obj, sizeof(zvivs_sdk_frame_desc_t) * ZVIVS_IDS_MAX_CONTAINER_CHN * ZVIVS_MAX_CAMERAS));
    if (!obj->run_cfg || !obj->frame_desc) {
        ZVIVS_IDS_ERR("malloc for pipeline tables failed\n");
        return fail(ZVIVS_VDS_EFAIL);
    }
    int32_t chn = obj->cfg.container_channels;
    obj->chn_nr =
        chn < 1 ? 1 : (chn > ZVIVS_IDS_MAX_CONTAINER_CHN ? ZVIVS_IDS_MAX_CONTAINER_CHN : chn);
    obj->channels = static_cast<zvivs_ids_channel_t*>(
        poolCalloc(obj, sizeof(zvivs_ids_channel_t) * (size_t)obj->chn_nr));
    if (!obj->channels) {
        ZVIVS_IDS_ERR("malloc for pIdsChannelObj failed\n");
        return fail(ZVIVS_VDS_EFAIL);
    }
    for (int32_t i = 0; i < obj->chn_nr; ++i) {
        obj->channels[i].obj = obj;
        for (int32_t& c : obj->channels[i].cameras) c = -1;
    }
    obj->debug_on = obj->cfg.debug;
    if (obj->debug_on == 1) {
        ZVIVS_SDK_Utils_RbTreePrm tp;
        memset(&tp, 0, sizeof(tp));
        tp.flag = 1;
        snprintf(tp.name, sizeof(tp.name), "IDSDebugSTree");
        if ((st = ZVIVS_SDK_Utils_RbTreeCreate(&obj->debug_tree, &tp)) != 0) {
            ZVIVS_IDS_ERR("create debug statistic rbtree failed, status:%d\n", st);
            obj->debug_tree = nullptr;
            obj->debug_on = 0;
        } else {
            snprintf(ma.name, sizeof(ma.name), "IDSDebugSTreeLock");
            if ((st = ZVIVS_SDK_Osa_MutexCreate(&obj->debug_lock, &ma)) != 0) {
                ZVIVS_IDS_ERR("create channel info rbtree lock failed, status:%d\n", st);
                obj->debug_lock = nullptr;
                ZVIVS_SDK_Utils_RbTreeDelete(obj->debug_tree);
                obj->debug_tree = nullptr;
                obj->debug_on = 0;
            }
        }
        obj->stat_period = 25;
        obj->print_period = 1;
    }
    ZVIVS_SDK_Osa_MutexLock(m->module_lock);
    m->handle_count++;
    m->handle_serial++;
    ZVIVS_IDS_ListAddTail(&obj->node, &m->handles);
    ZVIVS_SDK_Osa_MutexUnlock(m->module_lock);
    ZVIVS_IDS_WARN(
        "create IDS handle with pipeline:0x%x source_mode:%d,schedule_mode:%d,sub_solu_type:%x max "
        "channel "
        "nr:%d, container channel num:%d, max alert nr:%d, max rule nr:%d chip_id:%d sucess!\n\t "
        "IDS "
        "handle:%p , common_itf:%p, pObj:%p, channel:%p\n",
        obj->caps.scene_mask, obj->caps.source_mode, obj->caps.schedule_mode,
        obj->caps.sub_solu_type, obj->caps.max_channel_nr, obj->chn_nr, obj->caps.max_alert_nr,
        obj->caps.max_rule_nr, obj->caps.chip_id, (void*)itf, (void*)&itf->common, (void*)obj,
        (void*)obj->channels);
    regConsole(obj);
    *out = itf;
    return 0;
}
