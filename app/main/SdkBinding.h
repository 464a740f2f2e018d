// Run-time binding of the platform SDK library "/libsoc/libovra_sdk.so": the lookup that the
// program and the platform libraries in the process share, and the three system functions with
// which the program starts and ends on the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
// Address of an SDK symbol, or null. Safe from any thread.
void* tryToGetSDK(const char* name);
// The SDK's "ZVOP_API_impl" table, looked up once; null when the SDK lacks it.
void* zvopApiImpl(void);
}

// Why the SDK library could not be opened (library, where it was looked for, dlerror()); empty
// when it is open or no lookup has been made.
std::string sdkOpenError();

// malloc_trim (declared in <malloc.h>) is replaced for the whole process by MallocTrim.cpp: it
// releases the allocator's free memory to the system, prints its statistics and returns 0.

namespace Zorvan {
namespace Intelli {

// System-init record handed to ZVOP_SYS_init (136 bytes).
struct SysInitRecord {
    uint32_t version;  // always sysInitVersion
    uint32_t reserved0;
    void (*stopCallback)();
    uint8_t reserved[120];
};
static_assert(sizeof(SysInitRecord) == 136, "platform record layout");

// Application configuration record handed to ZVOP_APP_setConfig (48 bytes).
struct AppConfigRecord {
    uint8_t enable;  // 1
    uint8_t reserved[47];
};
static_assert(sizeof(AppConfigRecord) == 48, "platform record layout");

enum : uint32_t { sysInitVersion = 0x01000205 };

typedef int (*SysDeInitFn)();
typedef int (*SysInitFn)(const SysInitRecord*);
typedef int (*AppSetConfigFn)(const AppConfigRecord*);

// Bound by getZVOPSdk; null when the SDK lacks the function (callers then skip the call).
extern SysDeInitFn g_ZVOP_SYS_deInit;
extern SysInitFn g_ZVOP_SYS_init;
extern AppSetConfigFn g_ZVOP_APP_setConfig;

// Binds ZVOP_SYS_deInit, ZVOP_SYS_init and ZVOP_APP_setConfig, in this order; a missing one is
// logged and left null.
void getZVOPSdk();

}  // namespace Intelli
}  // namespace Zorvan
