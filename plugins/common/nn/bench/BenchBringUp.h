// The plug-in's bring-up for the framework's benchmarks, in a camera root of their own: the
// utility layer, the SoC stand-in (named here so that the linker keeps it) and the platform.
#ifndef KV_PLUGIN_NN_BENCH_BENCH_BRING_UP_H
#define KV_PLUGIN_NN_BENCH_BENCH_BRING_UP_H

#include <cstdlib>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/soc/zv_sdk_mem.h"

namespace nnbench {

inline int bringUp() {
    static int (*volatile soc_init)(int32_t*) = &ZV_SDK_Init;
    (void)soc_init;
    char root[] = "/tmp/kestravo-bench-XXXXXX";
    if (mkdtemp(root)) setenv("KESTRAVO_ROOT", root, 1);
    setenv("SDK_NPU_PRINT_LEVEL", "1", 1);
    ZVIVS_SDK_Init();
    return ZVIVS_SDK_PlatformInit(nullptr);
}

}  // namespace nnbench

#endif
