// Console commands of the business layer and the frame-path statistics they read. The tables and
// reports of the "ids" command are added with the console; until then it finds its handle and
// says what it cannot do.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/common/data/alg_log.h"
#include "plugins/ivs/api/src/zvivs_ids_inner.h"
#include "plugins/ivs/api/zvivs_ivs_version.h"

extern "C" {

int32_t ZVIVS_IDS_AlgLogLevel(int32_t argc, char** argv)
{
    ZVIVS_IDS_WARN("enter alg set loglevel!\n");
    if (argc < 3 || !argv) {
        ZVIVS_IDS_WARN("alg set loglevel argc must more than 2!\n");
        return 0;
    }
    alg_log_set_level(argv[1], (int32_t)strtol(argv[2], nullptr, 10));
    return 0;
}

int32_t ZVIVS_IDS_LocalDebug(int32_t argc, char** argv)
{
    if (argc < 1 || !argv || !argv[0]) return 0;
    zvivs_ids_module_t* m = ZVIVS_IDS_GetModule();
    zvivs_ids_obj_t* obj = nullptr;
    ZVIVS_SDK_Osa_MutexLock(m->module_lock);
    if (strcmp(argv[0], "ids") == 0) {
        if (m->handles.next != &m->handles) obj = reinterpret_cast<zvivs_ids_obj_t*>(m->handles.next);
    } else {
        unsigned long addr = 0;
        if (sscanf(argv[0], "ids_0x%lx", &addr) == 1)
            for (zvivs_ids_list_t* n = m->handles.next; n != &m->handles; n = n->next)
                if ((unsigned long)(uintptr_t)n == addr) {
                    obj = reinterpret_cast<zvivs_ids_obj_t*>(n);
                    ZVIVS_SDK_Utils_LogPrint(3, 0, "[ZVIVS_IDS] Found pObj(0x%lx) in ids module match with cmd(0x%lx) \n",
                                             addr, addr);
                }
        if (!obj) {
            ZVIVS_SDK_Osa_MutexUnlock(m->module_lock);
            ZVIVS_IDS_ERR("Cannot find obj(0x%lx) in ids module\n", addr);
            return -2;
        }
    }
    ZVIVS_SDK_Osa_MutexUnlock(m->module_lock);
    if (!obj) return 0;
    if (!obj->debug_on) {
        ZVIVS_IDS_WARN("IDS handle %p debug disallowed\n", (void*)obj);
        return 0;
    }
    if (argc > 1) ZVIVS_SDK_Utils_LogPrint(3, 0, "[ZVIVS_IDS] Unsupport cmd(%s), please check\n", argv[1]);
    return 0;
}

int32_t ZVIVS_IDS_DebugLibInfo(int32_t, char**)
{
    ZVIVS_IDS_WARN("ivs library %s, revision %d, built %s %s\n", ZVIVS_IVS_LIB_VERSION, ZVIVS_IVS_REVISION, __DATE__,
                   __TIME__);
    return 0;
}

int32_t ZVIVS_IDS_Debug_StatisticFrames(zvivs_ids_obj_t* obj, uint32_t cameraId, uint32_t bits)
{
    if (!obj) return -2;
    if (!obj->debug_tree || !obj->debug_lock) return 0;
    ZVIVS_SDK_Osa_MutexLock(obj->debug_lock);
    ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFind(obj->debug_tree, (uintptr_t)(intptr_t)(int32_t)cameraId);
    if (n) {
        auto* r = reinterpret_cast<zvivs_ids_camera_debug_t*>(n->value);
        if (bits & 2) r->input_frames++;
        if (bits & 4) r->result_got++;
        if (bits & 8) r->result_released++;
        if (bits & 32) r->process_done++;
    }
    ZVIVS_SDK_Osa_MutexUnlock(obj->debug_lock);
    return 0;
}

}  // extern "C"
