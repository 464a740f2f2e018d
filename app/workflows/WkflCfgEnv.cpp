#include "app/workflows/wkfl_cfgenv.h"

#include <mutex>

#include "platform/path/Environment.h"

namespace {
// Held from setting the variable until the plug-in has read it. The setting itself goes through
// kv::setEnvironment: the first one adds the name while other workflows' threads read theirs.
std::mutex g_cfgEnvLock;
}  // namespace

extern "C" int WKFL_cfgEnvInit(const char* path, int (*init)(void), int* initRc) {
    if (path == nullptr || init == nullptr || initRc == nullptr) return -1;
    std::lock_guard<std::mutex> l(g_cfgEnvLock);
    if (kv::setEnvironment("IVS_CFG_FILE", path) != 0) return -1;
    *initRc = init();
    return 0;
}

extern "C" int WKFL_cfgEnvRun(const char* path, int (*run)(void* user), void* user, int* runRc) {
    if (path == nullptr || run == nullptr || runRc == nullptr) return -1;
    std::lock_guard<std::mutex> l(g_cfgEnvLock);
    if (kv::setEnvironment("IVS_CFG_FILE", path) != 0) return -1;
    *runRc = run(user);
    return 0;
}
