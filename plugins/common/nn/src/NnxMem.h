// The process-wide memory handle, for the readers that were given none.
#ifndef KV_PLUGIN_NN_SRC_NNX_MEM_H
#define KV_PLUGIN_NN_SRC_NNX_MEM_H

#include <cstdint>

#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/os/zvivs_utils_mem.h"

namespace ZVOP {
namespace NNX {

// Sets *mem to the global handle when it is still NULL; 0, or the memory manager's code after
// "get global memory handle failed\n" from `fn`.
inline int32_t ensureGlobalMem(void** mem, const char* fn) {
    if (*mem) return 0;
    ZVIVS_SDK_Utils_MemHndl h = nullptr;
    const int32_t ret = ZVIVS_SDK_Utils_Mem_GetGlobalHdl(&h);
    if (ret != 0) {
        NNX_LOGE_FN(fn, "get global memory handle failed\n");
        return ret;
    }
    *mem = h;
    return 0;
}

}  // namespace NNX
}  // namespace ZVOP

#endif
