// The plug-in libraries reach the chip's media memory; this reference puts the SoC layer's member
// ahead of the stand-in library on the test's link line.
#include "plugins/common/soc/zv_sdk_mem.h"

extern "C" {
extern int (*const kv_rules_test_soc_member)(uint64_t*, void**, uint32_t, uint32_t, const char*);
int (*const kv_rules_test_soc_member)(uint64_t*, void**, uint32_t, uint32_t,
                                      const char*) = &ZV_SDK_memAlloc;
}
