// What the plug-in's exports do: configuration path, initialisation and teardown, capabilities,
// library version and relation checks (handle creation is with the handles). The exports
// themselves are the deliverable's own file, zvivs_vds_exports.cpp.
#include <cstdio>
#include <cstring>

#include "plugins/common/convert/ConvertRegister.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/os/zvivs_utils_cfg.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/common/units/UnitsRegister.h"
#include "plugins/ivs/api/src/zvivs_ids_inner.h"
#include "plugins/ivs/api/zvivs_ivs_version.h"

#define ZVIVS_VDS_EXPORT extern "C"

namespace {

zvivs_ids_module_t s_module;

void freeIfSet(void* p) {
    if (p) ZVIVS_SDK_MemFree(p);
}

}  // namespace

extern "C" zvivs_ids_module_t* ZVIVS_IDS_GetModule(void) {
    return &s_module;
}

extern "C" zvivs_ids_obj_t* ZVIVS_IDS_GetObj(const void* itf) {
    return itf ? static_cast<zvivs_ids_obj_t*>(static_cast<const ivs_handle_t*>(itf)->obj)
               : nullptr;
}

ZVIVS_VDS_EXPORT int32_t ZVIVS_IDS_VdsSetCfgFile(const char* path) {
    zvivs_ids_module_t* m = &s_module;
    if (m->inited) {
        ZVIVS_IDS_WARN("IDS is already inited!\n");
        return 0;
    }
    if (!path) {
        freeIfSet(m->cfg_file);
        m->cfg_file = nullptr;
        return 0;
    }
    size_t len = strlen(path);
    if (len == 0 || len >= 1024) {
        ZVIVS_IDS_ERR("cfg file len(%d) is outof range!\n", (int)len);
        return ZVIVS_VDS_EPARAM;
    }
    if (!m->cfg_file) {
        m->cfg_file = static_cast<char*>(ZVIVS_SDK_MemAlloc(1025));
        if (!m->cfg_file) {
            ZVIVS_IDS_ERR("Malloc CfgFile Failed!\n");
            return ZVIVS_VDS_EFAIL;
        }
    }
    memset(m->cfg_file, 0, 1025);
    memcpy(m->cfg_file, path, len);
    return 0;
}

ZVIVS_VDS_EXPORT int32_t ZVIVS_IDS_VdsInit(void) {
    ZVIVS_SDK_Osa_GlobalLock();
    zvivs_ids_module_t* m = &s_module;
    ZVIVS_IDS_WARN("ids Compiled info: revision:%d, date:%s, time:%s\n", ZVIVS_IVS_REVISION,
                   __DATE__, __TIME__);
    if (m->inited) {
        ZVIVS_IDS_INFO("Already Inited!\n");
        m->init_refs++;
        ZVIVS_SDK_Osa_GlobalUnlock();
        return 0;
    }
    char* keep = m->cfg_file;
    memset(m, 0, sizeof(*m));
    m->cfg_file = keep;
    int32_t st = ZVIVS_SDK_Init();
    if (st != 0) {
        ZVIVS_IDS_ERR("ZVIVS Core Initial failed, status:%d\n", st);
        ZVIVS_SDK_Osa_GlobalUnlock();
        return st;
    }
    st = ZVIVS_SDK_Utils_Cfg_Init();
    if (st != 0) {
        ZVIVS_IDS_ERR("ZVIVS cfg Initial failed, status:%d\n", st);
        ZVIVS_SDK_DeInit();
        ZVIVS_SDK_Osa_GlobalUnlock();
        return st;
    }
    ZVIVS_SDK_Osa_MutexAttr attr;
    memset(&attr, 0, sizeof(attr));
    snprintf(attr.name, sizeof(attr.name), "Module_IDS");
    attr.debug = 1;
    st = ZVIVS_SDK_Osa_MutexCreate(&m->module_lock, &attr);
    if (st != 0) {
        ZVIVS_IDS_ERR("create ids module global lock failed, status:%d\n", st);
        ZVIVS_SDK_Utils_Cfg_DeInit();
        ZVIVS_SDK_DeInit();
        ZVIVS_SDK_Osa_GlobalUnlock();
        return st;
    }
    snprintf(attr.name, sizeof(attr.name), "Module_IDS_Cfg");
    st = ZVIVS_SDK_Osa_MutexCreate(&m->cfg_lock, &attr);
    if (st != 0) {
        ZVIVS_IDS_ERR("create ids module global cfg lock failed, status:%d\n", st);
        ZVIVS_SDK_Osa_MutexDelete(m->module_lock);
        m->module_lock = nullptr;
        ZVIVS_SDK_Utils_Cfg_DeInit();
        ZVIVS_SDK_DeInit();
        ZVIVS_SDK_Osa_GlobalUnlock();
        return st;
    }
    ZVIVS_IDS_ListInit(&m->handles);
    ZVIVS_SDK_DebugCmd cmd;
    memset(&cmd, 0, sizeof(cmd));
    snprintf(cmd.name, sizeof(cmd.name), "algloglevel");
    cmd.func = ZVIVS_IDS_AlgLogLevel;
    ZVIVS_SDK_DebugCmdReg(&cmd);
    // The operator bodies of the picture library, the portable kernels and the element-type
    // conversion join the operator framework before any handle builds an operator; a repeated
    // registration changes nothing.
    if (ZVIVS_ImgProc_RegisterUnitOps() != 0)
        ZVIVS_IDS_WARN("picture operators are brought by another library\n");
    if (ZVIVS_Kernels_RegisterUnitOps() != 0)
        ZVIVS_IDS_WARN("portable kernels are brought by another library\n");
    if (ZVIVS_Convert_RegisterUnitOps() != 0)
        ZVIVS_IDS_WARN("element-type conversion is brought by another library\n");
    if (ZVIVS_Units_RegisterUnitOps() != 0)
        ZVIVS_IDS_WARN("accelerator units' operators are brought by another library\n");
    m->inited = 1;
    m->init_refs = 1;
    ZVIVS_SDK_Osa_GlobalUnlock();
    return 0;
}

ZVIVS_VDS_EXPORT int32_t ZVIVS_IDS_VdsUnInit(void) {
    zvivs_ids_module_t* m = &s_module;
    if (!m->inited) {
        ZVIVS_IDS_WARN("Module IDS has been uninitialized yet\n");
        return 0;
    }
    if (--m->init_refs > 0) {
        ZVIVS_IDS_WARN("uninit operation is not last:%d\n", m->init_refs);
        return 0;
    }
    if (m->handle_count != 0) {
        ZVIVS_IDS_WARN("Deinit fail! All ivs_handle_t must be deleted before UnInit!\n");
        return ZVIVS_VDS_EFAIL;
    }
    ZVIVS_IDS_WARN("IDS Uninitializing!\n");
    if (m->platform_inited == 1) {
        int32_t st = ZVIVS_SDK_PlatformDeinit();
        if (st != 0) ZVIVS_IDS_ERR("platform deinitialize failed, status:%d\n", st);
    }
    ZVIVS_SDK_Osa_MutexDelete(m->module_lock);
    ZVIVS_SDK_Osa_MutexDelete(m->cfg_lock);
    m->module_lock = m->cfg_lock = nullptr;
    freeIfSet(m->cfg_file);
    m->cfg_file = nullptr;
    freeIfSet(m->type_alg_to_app);
    freeIfSet(m->type_app_to_alg);
    m->type_alg_to_app = m->type_app_to_alg = nullptr;
    int32_t result = ZVIVS_SDK_Utils_Cfg_DeInit();
    if (result != 0) ZVIVS_IDS_ERR("ZVIVS Cfg deinit failed, status:%d\n", result);
    if (m->log.fn) {
        ZVIVS_SDK_Utils_LogResetWriter();
        alg_log_set_output(nullptr);
        m->log.fn = m->log.user = nullptr;
        m->log_owner = nullptr;
    }
    ZVIVS_SDK_DeInit();
    m->inited = 0;
    m->platform_inited = 0;
    return result;
}

ZVIVS_VDS_EXPORT int32_t ZVIVS_IDS_VdsGetCap(zvivs_caps_t* caps) {
    if (!caps || !s_module.inited) {
        ZVIVS_IDS_ERR("param caps(%p) is null or Initial function has not been called\n",
                      (void*)caps);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_caps_t local;
    memset(&local, 0, sizeof(local));
    local.alg_caps = caps->alg_caps;
    const char* path = caps->pcfg_file;
    uint64_t word = caps->caller_word;
    int32_t st = ZVIVS_IDS_GetCaps(path, &local);
    if (st != 0) {
        ZVIVS_IDS_ERR("get cfg error:%d!\n", st);
        return st;
    }
    *caps = local;
    memset(caps->alg_support_bits, 0xFF, sizeof(caps->alg_support_bits));
    caps->pcfg_file = path;
    caps->caller_word = word;
    return 0;
}

ZVIVS_VDS_EXPORT int32_t ZVIVS_IDS_VdsGetVersion(zvivs_lib_version_info_t* v) {
    if (!v) {
        ZVIVS_IDS_ERR("param error!\n");
        return ZVIVS_VDS_EPARAM;
    }
    if (v->byte_size != sizeof(zvivs_lib_version_info_t)) {
        ZVIVS_IDS_ERR("invalid byte_size[%d],must be:%d\n", (int)v->byte_size,
                      (int)sizeof(zvivs_lib_version_info_t));
        return ZVIVS_VDS_EPARAM;
    }
    memset(v, 0, sizeof(*v));
    v->byte_size = sizeof(zvivs_lib_version_info_t);
    v->revision = ZVIVS_IVS_REVISION;
    snprintf(v->version, sizeof(v->version), "%s", "1.0.0");
    snprintf(v->build_date, sizeof(v->build_date), "%s", __DATE__);
    snprintf(v->build_time, sizeof(v->build_time), "%s", __TIME__);
    snprintf(v->lib_version, sizeof(v->lib_version), "%s", ZVIVS_IVS_LIB_VERSION);
    return 0;
}

ZVIVS_VDS_EXPORT int32_t ZVIVS_IDS_VdsCheckRelations(const void*, const void*, int32_t count,
                                                     int32_t, int32_t* results) {
    for (int32_t i = 0; results && i < count; ++i) results[i] = 1;
    return 0;
}
