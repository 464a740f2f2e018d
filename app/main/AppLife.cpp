#include "app/main/AppLife.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/infra/SystemCall.h"
#include "app/main/ExternalFunctionList.h"
#include "app/main/MainLog.h"
#include "app/main/SdkBinding.h"

namespace Zorvan {
namespace Intelli {

namespace {
bool g_dspStarted = false;
}

bool startDSP() {
    if (g_dspStarted) return true;
    if (App_DspInit() != 0) {
        MAIN_LOG(Infra::logLevelInfo, "App_DspInit failed!\n");
        return false;
    }
    MAIN_LOG(Infra::logLevelWarn, "App_DspInit success!\n");
    g_dspStarted = true;
    return true;
}

void stopDSP() {
    if (!g_dspStarted) return;
    stopIntelliApp();
    g_dspStarted = false;
}

bool isDSPStarted() {
    return g_dspStarted;
}

void handleTimeout(unsigned long) {
    MAIN_LOG(Infra::logLevelError, "The application start failed!\n");
    stopDSP();
    if (g_ZVOP_SYS_deInit != nullptr) g_ZVOP_SYS_deInit();
    // The start-up still runs on the main thread (it writes the stage table): the process ends
    // without running exit handlers or static destructors under it, once the log is out.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
}

void stopApp() {
    MAIN_LOG(Infra::logLevelInfo, "game over!\n");
    stopDSP();
    // Its threads use the program's components: they end before the platform and the statics go.
    stopWarnEventNotifier();
    sysUninitHandle();
    if (g_ZVOP_SYS_deInit != nullptr) g_ZVOP_SYS_deInit();
}

void killApp() {
    MAIN_LOG(Infra::logLevelInfo, "killApp!\n");
    stopApp();
    char cmd[32];
    std::memset(cmd, 0, sizeof cmd);
    std::snprintf(cmd, 31, "kill -9 %llu", static_cast<unsigned long long>(::getpid()));
    MAIN_LOG(Infra::logLevelInfo, "cmd:%s\n", cmd);
    Infra::systemCall(cmd);
}

}  // namespace Intelli
}  // namespace Zorvan
