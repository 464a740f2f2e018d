/*
 * Brings the program up in a fixed order: SDK binding and platform init, watchdog, analysis core,
 * packet pool, database components, manager factories and finally the business lines. The stages
 * are timed in the shared CStageTimes, whose table is printed once everything is up. A failed core
 * or a missing required component removes the watchdog and returns 0, while a hang is left to the
 * watchdog's callback. After a successful start the main thread blocks for good, unless the
 * options say otherwise.
 */
#include "app/main/StartUp.h"

#include <cstring>

#include "app/analyser/SDStorage.h"
#include "app/database/CompatDataBase.h"
#include "app/database/IDBHelper.h"
#include "app/framework/IntelliManager.h"
#include "app/infra/CompatMutex.h"
#include "app/infra/CompatThread.h"
#include "app/infra/CompatTimer.h"
#include "app/infra/CompatVersion.h"
#include "app/jpeg/JpegOperation.h"
#include "app/main/AppLife.h"
#include "app/main/BusinessLoading.h"
#include "app/main/ExternalFunctionList.h"
#include "app/main/MainLog.h"
#include "app/main/SdkBinding.h"
#include "shared/base/PacketManager.h"
#include "shared/base/Time.h"

#ifndef KV_BUILD_NUMBER
#define KV_BUILD_NUMBER "0"
#endif

namespace Zorvan {
namespace Intelli {

const std::string appBrandName = "Trovix";

namespace {

// Build constants of the banner.
const char* const kVersionLabel = "";
const char* const kBuildNumber = KV_BUILD_NUMBER;
const char* const kBuildDateTime = __DATE__ " " __TIME__;
const char* const kBusinessBuild = "Kestravo";

void logStageLine(const char* format, const char* name, int line, int64_t t) {
    MAIN_LOG(Infra::logLevelInfo, format, name, line, static_cast<long long>(t));
}

}  // namespace

void CStageTimes::begin(const char* name, int line) {
    int64_t t = static_cast<int64_t>(Infra::getCurrentMilliSecond());
    logStageLine("TimeBenchMark: %s_begin at line:%d time:%lld \n", name, line, t);
    m_begin.emplace(name, t);
}

void CStageTimes::end(const char* name, int line) {
    int64_t t = static_cast<int64_t>(Infra::getCurrentMilliSecond());
    logStageLine("TimeBenchMark: %s_end at line:%d time:%lld \n", name, line, t);
    m_end.emplace(name, t);
}

void CStageTimes::report(int line) const {
    MAIN_LOG(Infra::logLevelInfo, "TimeBenchMark: start to parse time benchmark at line %d\n",
             line);
    // Only names with a begin are walked, so an end without a begin is not shown. A begin at 1000
    // and an end at 1250 print 250.
    for (const auto& entry : m_begin) {
        auto end = m_end.find(entry.first);
        if (end != m_end.end())
            MAIN_LOG(Infra::logLevelInfo, "TimeBenchMark: [%20s] time used in ms:%5lld\n",
                     entry.first.c_str(), static_cast<long long>(end->second - entry.second));
        else
            MAIN_LOG(Infra::logLevelWarn, "TimeBenchMark: [%20s] end time does not recorded!\n",
                     entry.first.c_str());
    }
}

CStageTimes& stageTimes() {
    static CStageTimes times;
    return times;
}

int runStartUp(const StartUpOptions& options) {
    CStageTimes& stages = stageTimes();
    getZVOPSdk();
    // Read after getZVOPSdk, whose lookups fill in the reason. It is empty when the library opened
    // but lacks a function; that case has its own warning.
    const std::string noSdk = sdkOpenError();
    if (!noSdk.empty()) {
        // The program runs on without the looked-up functions (their callers skip them); the
        // loader's reason is said once, since the lookups only say that the library is missing.
        MAIN_LOG(Infra::logLevelWarn,
                 "The platform SDK could not be opened: %s (outside a camera, set KESTRAVO_ROOT "
                 "to a prepared camera root); running on without it\n",
                 noSdk.c_str());
    }

    SysInitRecord sysInit;
    // Zeroed first so that the reserved bytes reach the platform as zeros and not as stack
    // contents.
    std::memset(&sysInit, 0, sizeof sysInit);
    sysInit.version = sysInitVersion;
    // Once the platform holds this pointer it may ask for a stop, even before the analysis core
    // has started.
    sysInit.stopCallback = &stopApp;
    if (g_ZVOP_SYS_init != nullptr) g_ZVOP_SYS_init(&sysInit);

    AppConfigRecord appConfig;
    std::memset(&appConfig, 0, sizeof appConfig);
    appConfig.enable = 1;
    if (g_ZVOP_APP_setConfig != nullptr) g_ZVOP_APP_setConfig(&appConfig);

    // From here on debug lines pass the filter too; what was logged earlier depended on the level
    // set before.
    Infra::setLogLevel(Infra::logLevelDebug);
    MAIN_LOG(Infra::logLevelInfo,
             "Pack Environment\n%s @ %s\nbuildDateTime:%s\nintelliBusiness:%s\n", kVersionLabel,
             kBuildNumber, kBuildDateTime, kBusinessBuild);
    sysInitHandle();
    stages.begin("Kestravo", __LINE__);

    // Start-up that has not finished in time ends the process (handleTimeout).
    ::CTimer* watchdog = new ::CTimer("appstartcheck");
    // With the default options the first call comes after 180000 ms, which is three minutes, and
    // the callback is given 60000 ms.
    watchdog->Start(&handleTimeout, options.watchdogMs, options.watchdogMs, 0, 60000);

    stages.begin("STARTDSP", __LINE__);
    if (!startDSP()) {
        MAIN_LOG(Infra::logLevelError, "startDSP failed!\n");
        // The core did not start, so there is no analysis to stop. The watchdog has to go, or it
        // could still fire after this return and end the process itself.
        delete watchdog;
        return 0;
    }
    stages.end("STARTDSP", __LINE__);

    stages.begin("INFRA", __LINE__);
    ::CThreadManager::instance()->RegisterMainThread();
    Infra::getBuildDateFromText(__DATE__);
    MAIN_LOG(Infra::logLevelInfo, "***************************************************\n");
    MAIN_LOG(Infra::logLevelInfo, "Program Build at: %s %s(here may need to add extra 8 hours)\n",
             __DATE__, __TIME__);
    MAIN_LOG(Infra::logLevelInfo, "***************************************************\n");
    // The chunk size is 1024 bytes and the alignment 4, so even a one-byte packet gets a data area
    // of 1024 bytes. This has to be set before the first packet is made.
    Memory::PacketManagerInternal::PoolParameter pool = {12582912, 1024, 4};
    Memory::PacketManagerInternal::config(Memory::PacketManagerInternal::policyPoolData, nullptr,
                                          &pool);
    stages.end("INFRA", __LINE__);

    stages.begin("DATABASE", __LINE__);
    Database::registerDBHelper();
    Database::registerCompatDatabaseComponents();
    stages.end("DATABASE", __LINE__);

    // Registered before loadIntelliComponent, which needs the "Intelli" component: without it that
    // call loads no business line and still returns true.
    registerIntelliManagerFactory();
    registerAppIntelliMgrFactory();
    registerJpegOperation();
    startSDMountCheck();

    if (!loadIntelliComponent()) {
        // A platform component the program cannot live without is missing: end the start-up
        // the way a failed start ends, without waiting for the watchdog.
        MAIN_LOG(Infra::logLevelError,
                 "The application start failed: a required platform component is missing!\n");
        // The watchdog goes first so that it cannot fire during the clean-up. The analysis and the
        // notifier's threads then end before the platform is left.
        delete watchdog;
        stopDSP();
        stopWarnEventNotifier();
        if (g_ZVOP_SYS_deInit != nullptr) g_ZVOP_SYS_deInit();
        return 0;
    }

    stages.begin("OTHERS", __LINE__);
    ::CThreadManager::instance()->DumpThreads();
    ::CTimerManager::instance()->DumpTimers();
    MAIN_LOG(Infra::logLevelInfo,
             "The application program starts ok,and the appstartcheck timer is going to stop!\n");
    // Left armed, the timer would end a healthy process when its delay ran out, since the main
    // thread does not return from the wait below.
    watchdog->StopAndWait();
    delete watchdog;
    stages.end("OTHERS", __LINE__);
    // "Kestravo" spans all the other stages, and both ends must be recorded before the report,
    // which would otherwise warn about them.
    stages.end("Kestravo", __LINE__);
    stages.report(__LINE__);

    if (!options.blockWhenStarted) return 1;
    ::CSemaphore mainSemaphore(0);
    // The semaphore starts at 0 and is local, with nothing here posting it, so Pend blocks; the
    // loop waits again should it ever return.
    for (;;) mainSemaphore.Pend();
}

}  // namespace Intelli
}  // namespace Zorvan
