#include "plugins/common/data/src/DataMem.h"

#include <cstring>

#include "plugins/common/data/zvop_types.h"
#include "plugins/common/os/zvivs_utils_mem.h"

namespace kvdata {

void* globalMemHandle() {
    ZVIVS_SDK_Utils_MemHndl h = nullptr;
    return ZVIVS_SDK_Utils_Mem_GetGlobalHdl(&h) == 0 ? h : nullptr;
}

void* allocCpu(void* memHandle, size_t size) {
    if (!memHandle || size == 0) return nullptr;
    return ZVIVS_SDK_Utils_Mem_AllocCpu(static_cast<ZVIVS_SDK_Utils_MemHndl>(memHandle), size);
}

int freeCpu(void* memHandle, void* ptr) {
    if (!memHandle || !ptr) return ZVOP_EFAIL;
    return ZVIVS_SDK_Utils_Mem_FreeCpu(static_cast<ZVIVS_SDK_Utils_MemHndl>(memHandle), ptr) == 0
               ? 0
               : ZVOP_EFAIL;
}

void* createMemHandle(const char* name) {
    zvivs_mem_cfg_t cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.track = 1;
    std::strncpy(cfg.name, name ? name : "", sizeof cfg.name - 1);
    cfg.memType = ZVIVS_SDK_MEMORY_TYPE_ANY;
    ZVIVS_SDK_Utils_MemHndl h = nullptr;
    return ZVIVS_SDK_Utils_Mem_Create(&h, &cfg) == 0 ? h : nullptr;
}

int deleteMemHandle(void* handle) {
    if (!handle) return ZVOP_EFAIL;
    return ZVIVS_SDK_Utils_Mem_Delete(static_cast<ZVIVS_SDK_Utils_MemHndl>(handle));
}

}  // namespace kvdata
