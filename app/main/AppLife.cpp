#include "app/main/AppLife.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "app/database/CompatDataBase.h"
#include "app/infra/SystemCall.h"
#include "app/main/ExternalFunctionList.h"
#include "app/main/MainLog.h"
#include "app/main/SdkBinding.h"

namespace Zorvan {
namespace Intelli {

namespace {
// Plain reads and writes of one process-wide flag; atomic because a clean-up that outlived its
// deadline may still end on its own thread.
std::atomic<bool> g_dspStarted{false};

// The platform ends the process once the stop callback returns: a clean-up that never ends (a
// thread that never answers) would keep it alive for good, so the callback waits this long.
constexpr std::chrono::milliseconds kStopDeadline(8000);

// What the stop callback waits for; shared with the clean-up's thread, which may outlive it.
struct CleanUp {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};
}  // namespace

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

bool stopAppWithin(std::chrono::milliseconds deadline) {
    MAIN_LOG(Infra::logLevelInfo, "game over!\n");
    // Before the clean-up waits for anything: a plug-in call that never returns must not hold a
    // command (and the analyser lock behind it) that the clean-up needs.
    if (g_dspStarted) App_DspRequestStop();
    auto state = std::make_shared<CleanUp>();
    std::thread worker([state] {
        stopDSP();
        // The rows the lines stored in the last seconds still wait in the databases' caches for
        // the library's tick; the process ends before the next one.
        if (!Database::flushAllCompatDatabases())
            MAIN_LOG(Infra::logLevelWarn, "a database could not write its cached rows at stop\n");
        // Its threads use the program's components: they end before the platform and the statics
        // go.
        stopWarnEventNotifier();
        sysUninitHandle();
        std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        state->cv.notify_all();
    });
    bool done;
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        done = state->cv.wait_for(lock, deadline, [&] { return state->done; });
    }
    if (done) {
        worker.join();
    } else {
        MAIN_LOG(Infra::logLevelError,
                 "The application's clean-up did not finish within %lld ms: the platform ends it\n",
                 static_cast<long long>(deadline.count()));
        worker.detach();
    }
    if (g_ZVOP_SYS_deInit != nullptr) g_ZVOP_SYS_deInit();
    return done;
}

void stopApp() {
    stopAppWithin(kStopDeadline);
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
