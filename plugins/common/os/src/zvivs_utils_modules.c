/* Modules that only keep the common lifecycle in this library: bit buffer, ring buffer, Vio, Vpp.
 */
#include "plugins/common/os/src/zvu_internal.h"
#include "plugins/common/os/zvivs_sdk.h"

/* Generates the init and deinit entry points of four modules from one macro. Each pair works on
   its own static module record and on a constant descriptor with a lock name, function names and a
   name callback, and passes the work on to zvu_module_init and zvu_module_deinit. Only the bit
   buffer adds a debug command handler, which reads the object count from its record. */
static const char* no_name(ZvuNode* n) {
    (void)n;
    return "";
}

/* The name is pasted into every identifier: LIFECYCLE_MODULE(Vio, ...) defines s_Vio, s_VioDesc,
   ZVIVS_SDK_Utils_VioInit and ZVIVS_SDK_Utils_VioDeInit, so a text search for those names finds no
   definition. */
#define LIFECYCLE_MODULE(Name, Lock)                                              \
    static ZvuModule s_##Name;                                                    \
    static const ZvuModuleDesc s_##Name##Desc = {                                 \
        Lock, "ZVIVS_SDK_Utils_" #Name "Init", "ZVIVS_SDK_Utils_" #Name "DeInit", \
        "ZVIVS_SDK_Utils_" #Name "PrintObjName", no_name};                        \
    int32_t ZVIVS_SDK_Utils_##Name##Init(void) {                                  \
        return zvu_module_init(&s_##Name, &s_##Name##Desc);                       \
    }                                                                             \
    int32_t ZVIVS_SDK_Utils_##Name##DeInit(void) {                                \
        return zvu_module_deinit(&s_##Name, &s_##Name##Desc);                     \
    }

LIFECYCLE_MODULE(BitBuf, "Module_BitBuf")
LIFECYCLE_MODULE(RingBuffer, "Module_RingBuf")
LIFECYCLE_MODULE(Vio, "Module_Vio")
LIFECYCLE_MODULE(Vpp, "Module_Vpp")

int32_t ZVIVS_SDK_Utils_BitBufDebug(void* object, const ZVIVS_SDK_DebugPrm* prm) {
    (void)object;
    ZVU_ASSERT(prm != NULL);
    switch (prm->cmd) {
        case 0:
            ZVU_REPORT("Total framBuf Obj cnt:%d\n", s_BitBuf.count);
            return 0;
        case 1:
        case 2:
            ZVU_INFO("BitBuf cnt:%d\n", s_BitBuf.count);
            return 0;
        default:
            ZVU_ERR("Invalid cmd:0x%x\n", prm->cmd);
            return ZVIVS_SDK_FAIL;
    }
}
