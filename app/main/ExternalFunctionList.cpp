/*
 * Gives each hook in KV_HOOK_LIST a weak body that logs through logMissingHook, so the program
 * links whichever business lines are built in. The hooks outside the list are written by hand
 * because they return a value or stay silent.
 */
#include "app/main/ExternalFunctionList.h"

#include "shared/base/Log.h"

namespace Zorvan {
namespace Intelli {

void logMissingHook(const char* name) {
    if (Infra::getLogLevel() >= Infra::logLevelError)
        Infra::logFilter(Infra::logLevelError, "Unknown", __FILE__, __FUNCTION__, __LINE__,
                         "Unknown",
                         "function : %s is not implemented in the linked library, Using default "
                         "implementation. Please check!!!\n",
                         name);
}

}  // namespace Intelli
}  // namespace Zorvan

// #name turns the hook's name into text, so the default loadTraffic() logs "function : loadTraffic
// is not implemented".
#define KV_DEFINE_HOOK(name)                    \
    __attribute__((weak)) void name() {         \
        Zorvan::Intelli::logMissingHook(#name); \
    }
KV_HOOK_LIST(KV_DEFINE_HOOK)
#undef KV_DEFINE_HOOK

__attribute__((weak)) int sysInitHandle() {
    Zorvan::Intelli::logMissingHook("sysInitHandle");
    return 0;
}

__attribute__((weak)) int sysUninitHandle() {
    Zorvan::Intelli::logMissingHook("sysUninitHandle");
    return 0;
}

__attribute__((weak)) void stopWarnEventNotifier() {}
