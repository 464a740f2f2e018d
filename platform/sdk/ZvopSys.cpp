// Stand-in platform SDK, system side. The run's scenario (the folder named by KESTRAVO_SCENARIO,
// else "<KESTRAVO_ROOT>/scenario") may hold "system.json":
//   { "durationMs": 10000, "videoChannels": 1, "model": "...", "exitAfterStop": true,
//     "stopBudgetMs": 9500 }
// When the duration has passed (without one: once the video has played once), at once when the
// run failed at its start, or when the process gets SIGINT or SIGTERM, the stand-in stops the
// businesses (kv_platform_stopBusinesses of the platform components, when the process has them),
// calls the application's stop callback once, as the platform does when it stops an application,
// and then ends the process (unless "exitAfterStop" is false) with the status of the platform
// components' exit report (kv_platform_exitReport, when the process has it). An application that
// ends its process itself with a failure (a failed start) gets the exit report too, with its own
// status. At its start the stand-in puts the scenario's "camera.json" into the camera root
// (platform/scenario/CameraFile.h).
#include "platform/sdk/zvop_sys.h"

#include <dlfcn.h>
#include <json/json.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/path/CameraPath.h"
#include "platform/scenario/CameraFile.h"
#include "platform/scenario/ScenarioKeys.h"

namespace {

struct SystemScenario {
    // -1: "durationMs" left out, the run lasts until its video has played once; 0: until a signal
    int64_t durationMs = -1;
    uint32_t videoChannels = 1;
    std::string model = "KV-SIM";
    bool exitAfterStop = true;
    // From the stop to the end of the process at most (a camera's watchdog).
    int64_t stopBudgetMs = 9500;
    // The scenario files the platform SDK could not take ("system.json", "camera.json", comma
    // separated): the run fails, and its exit report names them.
    std::string refused;
};

std::string scenarioDir() {
    const char* dir = std::getenv("KESTRAVO_SCENARIO");
    if (dir != nullptr && *dir != '\0') return dir;
    std::string root = kv::cameraRoot();
    return root.empty() ? std::string() : root + "/scenario";
}

// `say`: the file's problems go to standard error (once, at the platform's start).
SystemScenario loadScenario(bool say) {
    SystemScenario s;
    std::string dir = scenarioDir();
    if (dir.empty()) return s;
    Json::Value doc;
    std::vector<std::string> problems;
    using kv::scenario::Read;
    const Read read = kv::scenario::readFile(dir, kv::scenario::systemFile(), doc, problems);
    if (read == Read::Refused) {
        s.refused = "system.json";
        if (say) {
            for (const std::string& p : problems)
                std::fprintf(stderr, "zvop: error: %s\n", p.c_str());
            std::fprintf(stderr, "zvop: error: system.json is refused: the run fails\n");
        }
        return s;
    }
    const auto& keys = kv::scenario::systemFile().top;
    if (kv::scenario::valueOf(doc, "durationMs").isIntegral())
        s.durationMs = kv::scenario::intOf(doc, keys, "durationMs");
    s.videoChannels = static_cast<uint32_t>(kv::scenario::intOf(doc, keys, "videoChannels"));
    if (kv::scenario::valueOf(doc, "model").isString()) s.model = doc["model"].asString();
    s.exitAfterStop = kv::scenario::boolOf(doc, keys, "exitAfterStop");
    s.stopBudgetMs = kv::scenario::intOf(doc, keys, "stopBudgetMs");
    return s;
}

// The camera the scenario describes (its camera.json), put into the camera root before the
// application reads the analysis format or its plug-in loads the detector: a root that a
// scenario was copied into (an installed one) is then the camera a laid-out root is. What cannot
// be applied fails the run.
void applyCamera(SystemScenario& s) {
    const std::string dir = scenarioDir(), root = kv::cameraRoot();
    if (dir.empty() || root.empty()) return;
    kv::scenario::CameraChange change;
    std::string error;
    if (!kv::scenario::applyCameraFile(dir, root, change, error)) {
        std::string line;
        for (std::istringstream lines(error); std::getline(lines, line);)
            std::fprintf(stderr, "zvop: error: %s\n", line.c_str());
        std::fprintf(stderr, "zvop: error: camera.json cannot be applied: the run fails\n");
        s.refused += std::string(s.refused.empty() ? "" : ",") + "camera.json";
        return;
    }
    if (change == kv::scenario::CameraChange::Applied) {
        Json::Value camera;
        std::vector<std::string> problems;
        kv::scenario::readFile(dir, kv::scenario::cameraFile(), camera, problems);
        std::fprintf(stdout, "zvop: the scenario's camera.json is applied to the camera root: %s\n",
                     kv::scenario::describeCamera(camera).c_str());
    } else if (change == kv::scenario::CameraChange::Restored) {
        std::fprintf(stdout,
                     "zvop: the scenario has no camera.json: the camera root's detector and "
                     "analysis format are as staged again\n");
    }
}

struct SysState {
    std::mutex mutex;
    bool initialised = false;
    ZVOP_SYS_STOP_CB stopCb = nullptr;
    std::thread watcher;
    std::atomic<bool> stopping{false};  // the watcher stops the application and ends the process
    int wakePipe[2] = {-1, -1};
    SystemScenario scenario;
    ZVOP_SYS_STATS stats{};

    // An application whose start failed returns from main without ZVOP_SYS_deInit: the watcher
    // still waits then, and is woken and joined here, at the process's exit, rather than left to
    // a destructor that ends the process on a joinable thread. One that is stopping the
    // application ends the process itself.
    ~SysState() {
        if (!watcher.joinable()) return;
        if (stopping.load() || watcher.get_id() == std::this_thread::get_id()) {
            watcher.detach();
            return;
        }
        char c = 'q';
        ssize_t n = ::write(wakePipe[1], &c, 1);
        (void)n;
        watcher.join();
    }
};

SysState& state() {
    static SysState s;
    return s;
}

std::atomic<int> g_signalPipe{-1};
// Handlers between reading the pipe's end and their write to it: deInit closes the pipe only once
// none is, so a signal that comes while the platform stops never writes into a closed descriptor
// (or one the process has opened again for something else).
std::atomic<int> g_signalsWriting{0};
struct sigaction g_oldInt, g_oldTerm;

void onSignal(int) {
    const int saved = errno;
    g_signalsWriting.fetch_add(1);
    int fd = g_signalPipe.load();
    if (fd >= 0) {
        char c = 's';
        ssize_t n = ::write(fd, &c, 1);
        (void)n;
    }
    g_signalsWriting.fetch_sub(1);
    errno = saved;
}

// The platform components' exit report (kv_platform_exitReport, when the process has them).
using ExitReportFn = int (*)(int, const char*);
ExitReportFn exitReport() {
    return reinterpret_cast<ExitReportFn>(::dlsym(RTLD_DEFAULT, "kv_platform_exitReport"));
}

// What the platform components say of the run (kv_platform_runState, when the process has them).
enum RunState { runStarting = 0, runRunning = 1, runPlayed = 2, runFailed = 3 };

// Waits for the end of the run or a wake-up by deInit; calls the stop callback on the former. The
// run ends when its duration has passed; with no duration, once its video has played once; at
// once when it has failed at its start (a scenario file refused, a business not started); or by
// SIGINT or SIGTERM.
void watch(int readFd, SystemScenario scenario) {
    using RunStateFn = int (*)(void);
    const auto runState =
        reinterpret_cast<RunStateFn>(::dlsym(RTLD_DEFAULT, "kv_platform_runState"));
    const int64_t durationMs = scenario.durationMs;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(durationMs > 0 ? durationMs : 0);
    std::string why;
    for (;;) {
        int timeout = 200;
        if (durationMs > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0) {
                why = "the run time of " + std::to_string(durationMs) + " ms has passed";
                break;
            }
            timeout = static_cast<int>(left > timeout ? timeout : left);
        }
        const bool refused = !scenario.refused.empty();
        const int run = runState != nullptr ? runState() : (refused ? runFailed : runRunning);
        if (run == runFailed || (refused && run != runStarting)) {
            why = "the run has failed (the error lines above say why)";
            break;
        }
        if (durationMs < 0 && run == runPlayed) {
            why = "the video has played once";
            break;
        }
        pollfd p{readFd, POLLIN, 0};
        int r = ::poll(&p, 1, timeout);
        if (r > 0) {
            char c = 0;
            if (::read(readFd, &c, 1) == 1) {
                if (c != 's') return;  // deInit
                break;
            }
        }
    }
    state().stopping.store(true);
    ZVOP_SYS_STOP_CB cb;
    bool exitAfter;
    long long budgetMs;
    {
        SysState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        cb = s.stopCb;
        exitAfter = s.scenario.exitAfterStop;
        budgetMs = static_cast<long long>(s.scenario.stopBudgetMs);
        if (cb != nullptr) ++s.stats.stopCallbacks;
    }
    if (!why.empty()) std::fprintf(stdout, "zvop: %s\n", why.c_str());
    std::fprintf(stdout, "zvop: the platform stops the application\n");
    std::fflush(stdout);
    // A camera gives an application a bounded time to stop: what did not end by then (a thread
    // the stop waits for that never returns) does not keep the process alive. Status 2: the
    // application did not stop in order.
    if (exitAfter)
        std::thread([budgetMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(budgetMs));
            std::fprintf(stderr,
                         "zvop: error: the application has not ended %lld ms after the stop: the "
                         "platform ends it\n",
                         budgetMs);
            std::fflush(nullptr);
            ::_exit(2);
        }).detach();
    // The platform first stops the businesses it runs (platform components, when the process has
    // them): their stop still reaches the analysers that the application's clean-up releases.
    // Within the watchdog's budget, which they share with the application's stop.
    using StopBusinesses = void (*)(long long);
    if (auto stop =
            reinterpret_cast<StopBusinesses>(::dlsym(RTLD_DEFAULT, "kv_platform_stopBusinesses")))
        stop(budgetMs);
    if (cb != nullptr) cb();
    if (!exitAfter) return;
    // The platform ends the application's process here, as a camera does: threads of the program
    // may still run, so neither exit handlers nor static destructors run under them. The platform
    // components' exit report, when they are in the process, gives the status.
    int status = 0;
    if (auto report = exitReport()) status = report(-1, scenario.refused.c_str());
    if (!scenario.refused.empty() && status == 0) status = 1;  // a file of its own refused
    std::fflush(nullptr);
    ::_exit(status);
}

// An application that ends its process itself (its start failed: it returns from main) ends the
// run without the platform's stop: the exit report is written all the same, with the status the
// process ends with. A clean end of the application's own (status 0) is no failed run.
void onApplicationExit(int status, void*) {
    SysState& s = state();
    if (status == 0 || s.stopping.load()) return;  // the watcher ends the process and reports
    if (auto report = exitReport()) report(status, s.scenario.refused.c_str());
    std::fflush(nullptr);
}

// Whether the reserved bytes of a record the application hands over are all 0, as they must be.
template <size_t N>
bool allZero(const uint8_t (&bytes)[N]) {
    for (uint8_t b : bytes)
        if (b != 0) return false;
    return true;
}

}  // namespace

extern "C" {

int ZVOP_SYS_init(const ZVOP_SYS_INIT_PARAM* param) {
    if (param == nullptr || param->version != ZVOP_SYS_VERSION) return -1;
    SysState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.stats.initCalls;
    s.stats.lastInitReservedClear = param->reserved0 == 0 && allZero(param->reserved);
    if (s.initialised) return -2;
    if (::pipe(s.wakePipe) != 0) return -1;
    s.scenario = loadScenario(true);
    applyCamera(s.scenario);
    static bool exitHandler = false;
    if (!exitHandler) exitHandler = ::on_exit(onApplicationExit, nullptr) == 0;
    s.stopCb = param->stopCb;
    s.initialised = true;
    g_signalPipe.store(s.wakePipe[1]);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &g_oldInt);
    sigaction(SIGTERM, &sa, &g_oldTerm);
    s.stopping.store(false);
    s.watcher = std::thread(watch, s.wakePipe[0], s.scenario);
    return 0;
}

int ZVOP_SYS_deInit(void) {
    SysState& s = state();
    std::thread watcher;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        ++s.stats.deInitCalls;
        if (!s.initialised) return -1;
        s.initialised = false;
        s.stopCb = nullptr;
        sigaction(SIGINT, &g_oldInt, nullptr);
        sigaction(SIGTERM, &g_oldTerm, nullptr);
        g_signalPipe.store(-1);
        char c = 'q';
        ssize_t n = ::write(s.wakePipe[1], &c, 1);
        (void)n;
        watcher = std::move(s.watcher);
    }
    // deInit is normally called from inside the stop callback, on the watcher thread itself.
    if (watcher.get_id() == std::this_thread::get_id())
        watcher.detach();
    else if (watcher.joinable())
        watcher.join();
    // A handler that read the pipe's end before it was cleared above still writes to it.
    while (g_signalsWriting.load() != 0) std::this_thread::yield();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.initialised) {
        // The watcher reads no more once it has been woken or has called the stop callback
        // (deInit then runs inside that callback), so both ends can go.
        ::close(s.wakePipe[0]);
        ::close(s.wakePipe[1]);
        s.wakePipe[0] = s.wakePipe[1] = -1;
    }
    return 0;
}

#ifndef ZVOP_SYS_OMIT_APP_CONFIG  // a platform build without it, for the program's tests
int ZVOP_APP_setConfig(const ZVOP_APP_CONFIG* config) {
    if (config == nullptr) return -1;
    SysState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.stats.setConfigCalls;
    s.stats.lastConfigEnable = config->enable;
    s.stats.lastConfigReservedClear = allZero(config->reserved);
    return 0;
}
#endif

int ZVOP_SYS_getDevInfo(ZVOP_SYS_DEV_INFO* info) {
    if (info == nullptr) return -1;
    SystemScenario sc = loadScenario(false);
    std::memset(info, 0, sizeof *info);
    info->videoChannels = sc.videoChannels;
    std::snprintf(info->model, sizeof info->model, "%s", sc.model.c_str());
    std::snprintf(info->serial, sizeof info->serial, "%s", "SIM0000000001");
    std::snprintf(info->firmware, sizeof info->firmware, "%s", "1.0.0");
    return 0;
}

int ZVOP_SYS_getTimeMs(uint64_t* utcMs) {
    if (utcMs == nullptr) return -1;
    *utcMs = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
    return 0;
}

int ZVOP_SYS_stats(ZVOP_SYS_STATS* out) {
    if (out == nullptr) return -1;
    SysState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    *out = s.stats;
    return 0;
}

const ZVOP_API_TABLE ZVOP_API_impl = {sizeof(ZVOP_API_TABLE), ZVOP_SYS_getDevInfo,
                                      ZVOP_SYS_getTimeMs};

}  // extern "C"
