/*
 * Opens the SDK library on the first lookup and resolves symbols by name through one shared
 * handle, under one mutex. Until a symbol has been found, a failed lookup closes the library again
 * and the next lookup reopens it. The table lookup and getZVOPSdk both go through tryToGetSDK; the
 * three function pointers stay null until getZVOPSdk has run.
 */
#include "app/main/SdkBinding.h"

#include <dlfcn.h>

#include <string>

#include "app/main/MainLog.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Guard.h"
#include "shared/base/Mutex.h"

namespace {

const char* const sdkLibraryPath = "/libsoc/libovra_sdk.so";

void* g_sdkHandle = nullptr;
// Set by the first successful lookup and never cleared. From then on the handle stays open,
// because dlclose could unmap code whose address a caller already holds.
bool g_symbolFound = false;
// Why the last attempt to open the library failed; empty once it opened.
std::string g_openError;

// Being a function-local static, the mutex is built on first use, so a lookup made during the
// construction of other static objects finds it ready.
Zorvan::Infra::CMutex& lookupMutex() {
    static Zorvan::Infra::CMutex mutex;
    return mutex;
}

}  // namespace

extern "C" void* tryToGetSDK(const char* name) {
    if (name == nullptr) return nullptr;
    Zorvan::Infra::CGuard guard(lookupMutex());
    if (g_sdkHandle == nullptr) {
        MAIN_LOG(Zorvan::Infra::logLevelInfo, "tryToGetSDK gethandle\n");
        const std::string path = kv::cameraPath(sdkLibraryPath);
        g_sdkHandle = ::dlopen(path.c_str(), RTLD_LAZY);
        if (g_sdkHandle == nullptr) {
            // Kept for the start-up, which says once why it cannot go on.
            const char* why = ::dlerror();
            g_openError = "libovra_sdk.so (" + std::string(sdkLibraryPath) + ") at " + path + ": " +
                          (why != nullptr ? why : "unknown error");
        } else {
            g_openError.clear();
        }
    }
    // The handle stays null after a failed open, so each later lookup tries dlopen again.
    if (g_sdkHandle == nullptr) {
        MAIN_LOG(Zorvan::Infra::logLevelWarn, "Failed to load libovra_sdk,get %s err\n", name);
        return nullptr;
    }
    void* symbol = ::dlsym(g_sdkHandle, name);
    if (symbol != nullptr) {
        g_symbolFound = true;
        return symbol;
    }
    if (!g_symbolFound) {
        // Nothing of this library has been used yet: let the next lookup open it afresh.
        ::dlclose(g_sdkHandle);
        g_sdkHandle = nullptr;
    }
    return nullptr;
}

std::string sdkOpenError() {
    Zorvan::Infra::CGuard guard(lookupMutex());
    // A library that opened but was closed again for lack of a symbol also gives an empty text,
    // since the open cleared g_openError.
    return g_sdkHandle == nullptr ? g_openError : std::string();
}

extern "C" void* zvopApiImpl(void) {
    // The lookup runs once even with concurrent callers, and a null result is kept as well.
    static void* const table = [] {
        void* t = tryToGetSDK("ZVOP_API_impl");
        if (t == nullptr)
            MAIN_LOG(Zorvan::Infra::logLevelWarn, "Failed to get symbol[%s] from libovra_sdk\n",
                     "ZVOP_API_impl");
        return t;
    }();
    return table;
}

namespace Zorvan {
namespace Intelli {

SysDeInitFn g_ZVOP_SYS_deInit = nullptr;
SysInitFn g_ZVOP_SYS_init = nullptr;
AppSetConfigFn g_ZVOP_APP_setConfig = nullptr;

void getZVOPSdk() {
    g_ZVOP_SYS_deInit = reinterpret_cast<SysDeInitFn>(tryToGetSDK("ZVOP_SYS_deInit"));
    if (g_ZVOP_SYS_deInit == nullptr)
        MAIN_LOG(Infra::logLevelWarn, "Failed to get symbol[ZVOP_SYS_deInit] from libovra_sdk\n");
    g_ZVOP_SYS_init = reinterpret_cast<SysInitFn>(tryToGetSDK("ZVOP_SYS_init"));
    if (g_ZVOP_SYS_init == nullptr)
        MAIN_LOG(Infra::logLevelWarn, "Failed to get symbol[ZVOP_SYS_init] from libovra_sdk\n");
    g_ZVOP_APP_setConfig = reinterpret_cast<AppSetConfigFn>(tryToGetSDK("ZVOP_APP_setConfig"));
    if (g_ZVOP_APP_setConfig == nullptr)
        MAIN_LOG(Infra::logLevelWarn,
                 "Failed to get symbol[ZVOP_APP_setConfig] from libovra_sdk\n");
}

}  // namespace Intelli
}  // namespace Zorvan
