// Object-type conversion: an object map file gives two tables (application type to algorithm
// type and back) that every handle of the process shares, and the host gets two converters.
// A load fills scratch tables and swaps the pair in whole under a lock, so a converter of another
// handle never reads a table that is half written; a failed load leaves the tables as they were.
#include <cstring>
#include <mutex>
#include <utility>

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/ivs/api/src/zvivs_ids_cmd.h"

namespace {

constexpr size_t kAppType = 8, kMapFile = 16, kOutAppToAlg = 24, kOutAlgToApp = 32;
constexpr int32_t kTypes = 65536;
constexpr size_t kTableBytes = sizeof(int32_t) * kTypes;

// Guards the module's two table pointers: a converter reads its entry under it, a load swaps
// both pointers under it and frees the old pair afterwards.
std::mutex g_lock;

int32_t convert(int32_t type, bool toAlg) {
    zvivs_ids_module_t* m = ZVIVS_IDS_GetModule();
    std::lock_guard<std::mutex> hold(g_lock);
    const int32_t* t = toAlg ? m->type_app_to_alg : m->type_alg_to_app;
    if (!t) {
        ZVIVS_IDS_ERR("Please check if get convert func correctly\n");
        return 0;
    }
    if (type < 0 || type >= kTypes) return type;
    return t[type];
}

void setOutputs(zvivs_vds_algorithm_t* rec, bool set) {
    auto* r = reinterpret_cast<uint8_t*>(rec);
    int32_t (*toAlg)(void*, int32_t) = set ? ZVIVS_IDS_UpdateAlgorithm_ObjTypeProAppToAlg : nullptr;
    int32_t (*toApp)(void*, int32_t) = set ? ZVIVS_IDS_UpdateAlgorithm_ObjTypeAlgToProApp : nullptr;
    memcpy(r + kOutAlgToApp, &toApp, sizeof(toApp));
    memcpy(r + kOutAppToAlg, &toAlg, sizeof(toAlg));
}

}  // namespace

extern "C" {

int32_t ZVIVS_IDS_UpdateAlgorithm_GetAppObjConvertFunc(zvivs_ids_obj_t* obj,
                                                       zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec) {
        ZVIVS_IDS_ERR("param pObj(%p) or pGetConvertFunc(%p) is null!\n", (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    const char* appType = static_cast<const char*>(zvivs_ptr(rec, kAppType));
    const char* file = static_cast<const char*>(zvivs_ptr(rec, kMapFile));
    if (!file) {
        ZVIVS_IDS_WARN("Both obj map file in parameter and config file is null, please check\n");
        setOutputs(rec, false);
        return 0;
    }
    auto* appToAlg = static_cast<int32_t*>(ZVIVS_SDK_MemCalloc(kTableBytes));
    auto* algToApp = static_cast<int32_t*>(ZVIVS_SDK_MemCalloc(kTableBytes));
    int32_t valid = 0;
    if (!appToAlg || !algToApp) {
        ZVIVS_IDS_ERR("malloc for obj map tables failed\n");
    } else if (ZVIVS_SDK_ParseAppObjMapJson(file, appToAlg, algToApp, &valid,
                                            appType ? appType : "") != 0) {
        ZVIVS_IDS_ERR("No valid obj map in json %s\n", file);
    } else {
        zvivs_ids_module_t* m = ZVIVS_IDS_GetModule();
        {
            std::lock_guard<std::mutex> hold(g_lock);
            std::swap(m->type_app_to_alg, appToAlg);
            std::swap(m->type_alg_to_app, algToApp);
        }
        if (appToAlg) ZVIVS_SDK_MemFree(appToAlg);
        if (algToApp) ZVIVS_SDK_MemFree(algToApp);
        setOutputs(rec, true);
        return 0;
    }
    if (appToAlg) ZVIVS_SDK_MemFree(appToAlg);
    if (algToApp) ZVIVS_SDK_MemFree(algToApp);
    setOutputs(rec, false);
    return 0;
}

int32_t ZVIVS_IDS_UpdateAlgorithm_ObjTypeProAppToAlg(void*, int32_t type) {
    return convert(type, true);
}

int32_t ZVIVS_IDS_UpdateAlgorithm_ObjTypeAlgToProApp(void*, int32_t type) {
    return convert(type, false);
}

}  // extern "C"
