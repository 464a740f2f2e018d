#include <gtest/gtest.h>

#ifdef KV_WITH_TCMALLOC
#include <gperftools/malloc_extension.h>
#endif

#include <dlfcn.h>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "app/analyser/IntelliEventNotifier.h"
#include "app/analyser/SDStorage.h"
#include "app/business/face/FaceRecognitionServerRtt.h"
#include "app/business/flowstat/TrafficFlowStat.h"
#include "app/business/statistics/VideoStatisticsService.h"
#include "app/business/videostatserver/VideoStatServer.h"
#include "app/config/AppDefinition.h"
#include "app/config/NorShareCfg.h"
#include "app/config/PlatformComponents.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/IntelliManager.h"
#include "app/framework/test/FrameworkScene.h"
#include "app/framework/test/NeighbourDoubles.h"
#include "app/infra/CompatTimer.h"
#include "app/infra/CompatVersion.h"
#include "app/main/AppLife.h"
#include "app/main/BusinessLoading.h"
#include "app/main/ExternalFunctionList.h"
#include "app/main/SdkBinding.h"
#include "app/main/StartUp.h"
#include "platform/components/RpcServerRelay.h"
#include "platform/path/TestProcess.h"
#include "platform/path/TestRoot.h"
#include "platform/sdk/zvop_sys.h"
#include "shared/base/Packet.h"
#include "shared/base/PacketManager.h"
#include "shared/base/Thread.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;

// ---- the neighbours of the start-up, as this test wants them ----

namespace {
std::atomic<int> g_dspResult{0};
std::atomic<bool> g_dspHangs{false};
std::atomic<int> g_dspCalls{0};
std::atomic<int> g_dspStopRequests{0};
std::atomic<int> g_mountChecks{0};
std::atomic<int> g_stopIntelliApp{0};
std::atomic<bool> g_stopHangs{false};
std::atomic<int> g_loadNormal{0};
std::atomic<int> g_warnNotifier{0};
std::atomic<int> g_warnNotifierStops{0};
std::atomic<int> g_preEvent{0};
std::atomic<int> g_workSuit{0};
// A start-up that hangs after the analysis core runs, and a child that says what its stop did.
std::atomic<bool> g_mountCheckHangs{false};
std::atomic<bool> g_sayStops{false};
SysDeInitFn g_platformDeInit = nullptr;
}  // namespace

extern "C" void App_DspRequestStop(void) {
    ++g_dspStopRequests;
}
// A hang of these doubles lasts while its flag is set, for a minute at most: a watchdog that
// never fires then shows as a failed test (a child that ends with code 4, a stop that returns
// late) instead of a run that waits forever.
constexpr std::chrono::seconds kLongestHang{60};
bool hangWhile(const std::atomic<bool>& flag, std::chrono::milliseconds step) {
    const auto until = std::chrono::steady_clock::now() + kLongestHang;
    while (flag) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}
extern "C" int App_DspInit(void) {
    ++g_dspCalls;
    if (!hangWhile(g_dspHangs, std::chrono::milliseconds(20))) std::_Exit(4);
    return g_dspResult;
}
void startSDMountCheck() {
    ++g_mountChecks;
    if (!g_mountCheckHangs) return;
    hangWhile(g_mountCheckHangs, std::chrono::milliseconds(20));
    std::_Exit(4);
}
// The business-line hooks this test defines replace their defaults.
void stopIntelliApp() {
    hangWhile(g_stopHangs, std::chrono::milliseconds(5));
    ++g_stopIntelliApp;
    if (!g_sayStops) return;
    std::fputs("the analysis is stopped\n", stderr);
    // From here on the platform's own stop says so first. It is replaced on the thread that
    // stops the analysis, so a platform stop called before this one never says it.
    g_platformDeInit = g_ZVOP_SYS_deInit;
    g_ZVOP_SYS_deInit = [] {
        std::fputs("the platform is left\n", stderr);
        return g_platformDeInit != nullptr ? g_platformDeInit() : 0;
    };
}
void loadWarnEventNotifier() {
    ++g_warnNotifier;
}
void stopWarnEventNotifier() {
    ++g_warnNotifierStops;
}
void initAIPreEventManagerComponentLibrary() {
    ++g_preEvent;
}
void initCWorkSuitCompareServerFactory() {
    ++g_workSuit;
}
// The parking-space entry's two calls, in the order they came.
std::string g_parkingEntry;
void loadParkingSpace() {
    g_parkingEntry += "load ";
}
void initFlowStatComponentLibrary() {
    g_parkingEntry += "flowStat ";
}
// Set by a start hook of the manager (as the linkage and the plate lists are made at its start).
std::atomic<bool> g_startHookRan{false};
void loadNormal() {
    ++g_loadNormal;
    static const bool hooked = [] {
        addManagerStartHook([] { g_startHookRan = true; });
        return true;
    }();
    (void)hooked;
    g_startHookRan = false;
    CIntelliComponentManager::instance()->registerComponent(
        std::make_shared<fwtest::TestComponent>("Normal"));
}

namespace {

// The camera of fwtest::cameraRoot with the platform SDK in "/libsoc" and a scenario.
void installSdk(const char* library) {
    const std::string& root = fwtest::cameraRoot();
    std::filesystem::create_directories(root + "/libsoc");
    std::filesystem::path link = root + "/libsoc/libovra_sdk.so";
    std::error_code ec;
    std::filesystem::remove(link, ec);
    std::filesystem::create_symlink(library, link);
}

void writeScenario() {
    fwtest::writeFile("scenario/system.json", R"({"exitAfterStop": false, "videoChannels": 3})");
    fwtest::writeFile("scenario/platform.json", R"({
      "appName": "KestravoTest", "videoChannels": 3,
      "productDefinition": {"KvTestItem": {"Platform": 1, "Both": 1}},
      "configs": {"_WaterLevelCalibrate_": [[{"PresetID": 1, "RuleInfos": [
          {"ID": 4, "CalibratePoint": [[1, 2], [3, 4]]}]}]]},
      "businesses": [{"channel": 0, "sceneType": "Normal", "status": {"Value": 1},
                      "config": {"Rule": [{"Type": "CrossLineDetection", "Name": "gate"}]}},
                     {"channel": 1, "sceneType": "Normal"}]})");
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One request line over the relay's socket; the answer line.
std::string callRelay(const std::string& socketPath, const std::string& line) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return "";
    }
    std::string request = line + "\n";
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return "";
    }
    std::string answer;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') answer += c;
    ::close(fd);
    return answer;
}

template <class Pred>
bool eventually(Pred pred) {
    for (int i = 0; i < 1000 && !pred(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pred();
}

// The whole log line that holds text ("" when none): its head names the level.
std::string lineWith(const std::string& out, const std::string& text) {
    size_t at = out.find(text);
    if (at == std::string::npos) return "";
    size_t begin = out.rfind('\n', at);
    begin = begin == std::string::npos ? 0 : begin + 1;
    return out.substr(begin, out.find('\n', at) - begin);
}

ZVOP_SYS_STATS sdkStats() {
    ZVOP_SYS_STATS stats{};
    auto fn = reinterpret_cast<int (*)(ZVOP_SYS_STATS*)>(tryToGetSDK("ZVOP_SYS_stats"));
    if (fn != nullptr) fn(&stats);
    return stats;
}

}  // namespace

TEST(Main_Hooks, defaultsLogAndReturnZero) {
    // The error line shows at the error level itself.
    const int level = Zorvan::Infra::getLogLevel();
    Zorvan::Infra::setLogLevel(Zorvan::Infra::logLevelError);
    testing::internal::CaptureStdout();
    loadTraffic();
    EXPECT_EQ(sysInitHandle(), 0);
    EXPECT_EQ(sysUninitHandle(), 0);
    std::string out = testing::internal::GetCapturedStdout();
    Zorvan::Infra::setLogLevel(level);
    EXPECT_NE(out.find("function : sysInitHandle is not implemented"), std::string::npos);
    EXPECT_NE(out.find("function : loadTraffic is not implemented in the linked library, Using "
                       "default implementation. Please check!!!"),
              std::string::npos);
    EXPECT_NE(out.find("function : sysUninitHandle is not implemented"), std::string::npos);
}

TEST(Main_Hooks, theListHoldsEveryHookOnce) {
#define KV_HOOK_NAME(name) #name,
    const std::vector<std::string> names = {KV_HOOK_LIST(KV_HOOK_NAME) "sysInitHandle",
                                            "sysUninitHandle"};
#undef KV_HOOK_NAME
    EXPECT_EQ(names.size(), 54u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(names.front(), "initZV3ComponentLibrary");
    EXPECT_EQ(names[51], "loadSmartMotion");
}

TEST(Main_PlatformSdk, scenarioDurationCallsTheStopCallbackOnce) {
    if (!kv::test::inOwnProcess()) return;  // the SDK and the start-up are once per process
    installSdk(KV_TEST_SDK_LIBRARY);
    fwtest::writeFile("scenario/system.json", R"({"durationMs": 50, "exitAfterStop": false})");
    static std::atomic<int> stops{0};
    SysInitRecord record{};
    record.version = sysInitVersion;
    record.stopCallback = [] { ++stops; };
    auto init = reinterpret_cast<SysInitFn>(tryToGetSDK("ZVOP_SYS_init"));
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init(&record), 0);
    EXPECT_EQ(init(&record), -2);  // once per process
    // The platform counts the call before it makes it: wait for both.
    ASSERT_TRUE(eventually([] { return sdkStats().stopCallbacks == 1 && stops == 1; }));
    EXPECT_EQ(sdkStats().stopCallbacks, 1u);
    EXPECT_EQ(stops, 1);
    auto deInit = reinterpret_cast<SysDeInitFn>(tryToGetSDK("ZVOP_SYS_deInit"));
    EXPECT_EQ(deInit(), 0);
    EXPECT_EQ(deInit(), -1);
    SysInitRecord wrong{};
    EXPECT_EQ(init(&wrong), -1);
}

TEST(Main_PlatformSdk, systemFilesThatDoNotParseLeaveTheDefaults) {
    if (!kv::test::inOwnProcess()) return;  // the SDK is bound once per process
    installSdk(KV_TEST_SDK_LIBRARY);
    auto getDevInfo =
        reinterpret_cast<int (*)(ZVOP_SYS_DEV_INFO*)>(tryToGetSDK("ZVOP_SYS_getDevInfo"));
    ASSERT_NE(getDevInfo, nullptr);
    for (const std::string& text : {std::string(1001, '['), std::string(R"({"videoChannels": )")}) {
        fwtest::writeFile("scenario/system.json", text);
        ZVOP_SYS_DEV_INFO info{};
        EXPECT_EQ(getDevInfo(&info), 0);
        EXPECT_EQ(info.videoChannels, 1u);
        EXPECT_STREQ(info.model, "KV-SIM");
    }
    fwtest::writeFile("scenario/system.json", R"({"videoChannels": 3, "model": "M"})");
    ZVOP_SYS_DEV_INFO info{};
    EXPECT_EQ(getDevInfo(&info), 0);
    EXPECT_EQ(info.videoChannels, 3u);
}

TEST(Main_StageTimes, firstTimeStaysAndTableIsInNameOrder) {
    CStageTimes times;
    times.begin("OTHERS", 1);
    times.begin("INFRA", 2);
    int64_t first = times.beginTimes().at("INFRA");
    // The clock counts in ticks of 10 ms: each pause moves it on by at least one tick, so that a
    // later time differs from the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    times.begin("INFRA", 3);
    EXPECT_EQ(times.beginTimes().at("INFRA"), first);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    times.end("INFRA", 4);
    const int64_t ended = times.endTimes().at("INFRA");
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    times.end("INFRA", 5);
    EXPECT_EQ(times.endTimes().at("INFRA"), ended);
    testing::internal::CaptureStdout();
    times.report(5);
    std::string out = testing::internal::GetCapturedStdout();
    size_t infra = out.find("[               INFRA] time used in ms:");
    size_t others = out.find("[              OTHERS] end time does not recorded!");
    ASSERT_NE(infra, std::string::npos) << out;
    ASSERT_NE(others, std::string::npos) << out;
    EXPECT_LT(infra, others);
    // The time used is the stage's end less its begin, whatever the clock read.
    const std::string used = "time used in ms:";
    long long shown = std::stoll(out.substr(out.find(used, infra) + used.size()));
    EXPECT_EQ(shown, times.endTimes().at("INFRA") - times.beginTimes().at("INFRA")) << out;
    EXPECT_GT(shown, 0) << out;
}

TEST(Main_SdkBinding, lookupOpensClosesAndKeepsTheLibrary) {
    if (!kv::test::inOwnProcess()) return;  // the SDK and the start-up are once per process
    fwtest::cameraRoot();
    testing::internal::CaptureStdout();
    EXPECT_EQ(tryToGetSDK("ZVOP_SYS_init"), nullptr);  // no library in the camera yet
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Failed to load libovra_sdk,get ZVOP_SYS_init err"), std::string::npos);

    installSdk(KV_TEST_SDK_LIBRARY);
    testing::internal::CaptureStdout();
    EXPECT_EQ(tryToGetSDK("NoSuchSymbol"), nullptr);   // closes again: nothing used yet
    EXPECT_NE(tryToGetSDK("ZVOP_SYS_init"), nullptr);  // opens afresh
    EXPECT_EQ(tryToGetSDK("NoSuchSymbol"), nullptr);   // stays open now
    EXPECT_NE(tryToGetSDK("ZVOP_SYS_deInit"), nullptr);
    out = testing::internal::GetCapturedStdout();
    size_t opens = 0;
    for (size_t at = out.find("tryToGetSDK gethandle"); at != std::string::npos;
         at = out.find("tryToGetSDK gethandle", at + 1))
        ++opens;
    EXPECT_EQ(opens, 2u);

    auto* table = static_cast<const ZVOP_API_TABLE*>(zvopApiImpl());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->size, sizeof(ZVOP_API_TABLE));
    EXPECT_EQ(zvopApiImpl(), table);
    EXPECT_EQ(malloc_trim(12345), 0);
}

// The process's malloc_trim gives the allocator's free memory back to the system and prints the
// allocator's statistics, whatever pad it is asked for.
TEST(Main_MallocTrim, releasesTheFreeMemoryAndPrintsTheStatistics) {
#ifdef KV_WITH_TCMALLOC
    std::vector<char*> blocks;
    for (int i = 0; i < 8; ++i) blocks.push_back(new char[8 << 20]);
    for (char* b : blocks) delete[] b;
    size_t free = 0;
    ASSERT_TRUE(
        MallocExtension::instance()->GetNumericProperty("tcmalloc.pageheap_free_bytes", &free));
    EXPECT_GT(free, size_t{8} << 20) << "the allocator keeps what was freed";
    testing::internal::CaptureStderr();
    EXPECT_EQ(malloc_trim(4096), 0);
    size_t kept = 0;
    bool read =
        MallocExtension::instance()->GetNumericProperty("tcmalloc.pageheap_free_bytes", &kept);
    std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(read);
    // Threads left by earlier cases of the process may free a page or two meanwhile: what the
    // trim must give back is the freed blocks, so less than one of them stays.
    EXPECT_LT(kept, size_t{8} << 20);
    EXPECT_NE(printed.find("MALLOC:"), std::string::npos) << printed;
#else
    GTEST_SKIP() << "the sanitizer's allocator serves this build";
#endif
}

// Without the platform library the program runs on without the looked-up functions: each lookup
// says the library is missing, the start says once where it looked and why it could not open it,
// and every later stage runs; the platform calls are skipped.
TEST(Main_StartUp, withoutTheSdkLibraryTheStartRunsOnWithoutItsFunctions) {
    if (!kv::test::inOwnProcess()) return;  // the SDK and the start-up are once per process
    const std::string& root = fwtest::cameraRoot();
    writeScenario();
    testing::internal::CaptureStdout();
    StartUpOptions options;
    options.blockWhenStarted = false;
    int result = runStartUp(options);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 1) << out;
    // The three functions are looked up in this order, each in vain.
    size_t previous = 0;
    for (const char* name : {"ZVOP_SYS_deInit", "ZVOP_SYS_init", "ZVOP_APP_setConfig"}) {
        size_t at = out.find(std::string("Failed to load libovra_sdk,get ") + name + " err");
        EXPECT_NE(at, std::string::npos) << name;
        EXPECT_GE(at, previous) << name;
        previous = at;
        EXPECT_NE(out.find(std::string("Failed to get symbol[") + name + "] from libovra_sdk"),
                  std::string::npos)
            << name;
    }
    EXPECT_EQ(g_ZVOP_SYS_deInit, nullptr);
    EXPECT_EQ(g_ZVOP_SYS_init, nullptr);
    EXPECT_EQ(g_ZVOP_APP_setConfig, nullptr);
    size_t reason = out.find(
        "The platform SDK could not be opened: libovra_sdk.so "
        "(/libsoc/libovra_sdk.so) at " +
        root + "/libsoc/libovra_sdk.so: ");
    ASSERT_NE(reason, std::string::npos) << out;
    EXPECT_NE(out.find("cannot open shared object file", reason), std::string::npos)
        << "the loader's own reason follows: " << out;
    EXPECT_EQ(out.find("cannot run without"), std::string::npos) << out;
    // The stages after the binding ran: the analysis core, the foundation, the managers.
    EXPECT_EQ(g_dspCalls, 1);
    EXPECT_TRUE(isDSPStarted());
    EXPECT_EQ(g_mountChecks, 1);
    EXPECT_EQ(g_loadNormal, 1);
    EXPECT_NE(out.find("The application program starts ok,and the appstartcheck timer is going to "
                       "stop!"),
              std::string::npos)
        << out;
    // The platform's function table is looked up once: missing, it is null every time, with one
    // warning.
    std::string more = kv::test::captured([] {
        EXPECT_EQ(zvopApiImpl(), nullptr);
        EXPECT_EQ(zvopApiImpl(), nullptr);
    });
    const std::string said = out + more;
    const std::string missing = "Failed to get symbol[ZVOP_API_impl] from libovra_sdk\n";
    size_t warnings = 0;
    for (size_t at = said.find(missing); at != std::string::npos; at = said.find(missing, at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << said;
    // The stop skips the platform's missing function and still ends the analysis.
    stopApp();
    EXPECT_EQ(g_stopIntelliApp, 1);
    EXPECT_FALSE(isDSPStarted());
}

namespace {
// A shared configuration that notes what the manager's start does with it.
std::string g_sharedSteps;
struct CRecordingSharedCfg : INorShareCfg {
    void* getInterface(int, unsigned) override { return nullptr; }
    void init() override { g_sharedSteps += "init "; }
    void start() override { g_sharedSteps += "start "; }
    void stop() override { g_sharedSteps += "stop "; }
};
}  // namespace

TEST(Main_StartUp, missingSdkSymbolIsSkippedAndTheProgramRunsAndStops) {
    if (!kv::test::inOwnProcess()) return;  // the SDK and the start-up are once per process
    registerNorShareCfg("KvTestShared", []() -> INorShareCfg* { return new CRecordingSharedCfg; });
    installSdk(KV_TEST_SDK_PARTIAL_LIBRARY);
    writeScenario();
    // The camera's private items, merged at the manager's start into the platform's item of the
    // same name and stored back there.
    fwtest::writeFile("app/pd/PrivatePD", R"({"KvTestItem": {"Both": 2, "Private": 3}})");
    testing::internal::CaptureStdout();
    StartUpOptions options;
    options.blockWhenStarted = false;
    int result = runStartUp(options);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, 1) << out;
    // The business lines' own set-up before the first stage; the foundation stage's main thread
    // and build date; everything logged from there on; no watchdog left once the program is up.
    size_t hook = out.find("function : sysInitHandle is not implemented");
    ASSERT_NE(hook, std::string::npos) << out;
    EXPECT_LT(hook, out.find("TimeBenchMark: Kestravo_begin"));
    EXPECT_EQ(Zorvan::Infra::getLogLevel(), Zorvan::Infra::logLevelDebug);
    char mainRow[64];
    std::snprintf(mainRow, sizeof mainRow, "%24s   %8d", "Main",
                  Zorvan::Infra::CThread::getCurrentThreadID());
    EXPECT_NE(out.find(mainRow), std::string::npos) << mainRow << "\n" << out;
    EXPECT_GT(Zorvan::Infra::getBuildDate().year, 2000);
    EXPECT_GE(Zorvan::Infra::getBuildDate().month, 1);
    EXPECT_LE(Zorvan::Infra::getBuildDate().month, 12);
    // While the stages ran, the watchdog was armed for three minutes, its callback given one.
    const std::string armed = lineWith(out, "appstartcheck ");
    EXPECT_NE(armed.find(" 180000 "), std::string::npos) << armed;
    EXPECT_NE(armed.find("/ 60000 "), std::string::npos) << armed;
    // Its first call is due one period after it was armed, not later: at the dump it is due
    // within three minutes.
    const size_t dumpAt = out.rfind("Timers: ( ", out.find(armed));
    ASSERT_NE(dumpAt, std::string::npos) << out;
    const long long elapsed = std::stoll(out.substr(dumpAt + 10));
    std::istringstream row(armed.substr(armed.find("appstartcheck ") + 14));
    long long due = 0;
    ASSERT_TRUE(row >> due) << armed;
    EXPECT_GT(due, elapsed) << armed;
    EXPECT_LE(due - elapsed, 180000) << armed;
    const std::string timers =
        kv::test::captured([] { ::CTimerManager::instance()->DumpTimers(); });
    EXPECT_NE(timers.find("Timers:"), std::string::npos);
    EXPECT_EQ(timers.find("appstartcheck"), std::string::npos) << timers;
    {
        // The foundation stage configured the packet pool before the first packet: the data
        // area of a one-byte packet is one 1 KiB chunk of the pool, aligned to 4.
        using Zorvan::Memory::PacketManagerInternal;
        Zorvan::Memory::CPacket one(1);
        ASSERT_TRUE(one.valid());
        EXPECT_EQ(PacketManagerInternal::instance()->policy(),
                  PacketManagerInternal::policyPoolData);
        EXPECT_EQ(PacketManagerInternal::instance()->alignment(), 4u);
        EXPECT_EQ(one.getSize(), 1024u);
    }
    EXPECT_NE(out.find("Failed to get symbol[ZVOP_APP_setConfig] from libovra_sdk"),
              std::string::npos);
    EXPECT_EQ(g_ZVOP_APP_setConfig, nullptr);
    ASSERT_NE(g_ZVOP_SYS_init, nullptr);
    EXPECT_EQ(sdkStats().initCalls, 1u);
    EXPECT_EQ(sdkStats().setConfigCalls, 0u);
    EXPECT_EQ(g_mountChecks, 1);
    EXPECT_EQ(g_loadNormal, 1);
    EXPECT_NE(out.find("loadNormalDefaultConfig enter\n"), std::string::npos);
    EXPECT_EQ(g_parkingEntry, "load flowStat ") << "the parking-space entry runs once";
    EXPECT_EQ(g_sharedSteps, "init start ") << "the manager's start makes and starts them";
    EXPECT_TRUE(g_startHookRan) << "the lines' services made at the manager's start";
    {
        Json::Value reply;
        ASSERT_TRUE(
            Zorvan::Intelli::Platform::pdService()->getProductDefinition("KvTestItem", reply));
        EXPECT_EQ(reply["PdValue"]["Platform"], 1) << reply;
        EXPECT_EQ(reply["PdValue"]["Both"], 2) << reply;
        EXPECT_EQ(reply["PdValue"]["Private"], 3) << reply;
    }
    for (const char* iid :
         {"Database::DBHelper", "DatabaseManager", "DatabaseHelper", "DatabaseHelperManager",
          "JpegOperation", "Intelli", "IAppIntelliMgrPrototype", "ISnapCallBackPrototype"}) {
        Zorvan::Component::IClient* client = nullptr;
        EXPECT_NE(Zorvan::Component::Detail::CComponentHelper::getComponentFactory(
                      iid, Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none,
                      client),
                  nullptr)
            << iid;
    }
    EXPECT_TRUE(isDSPStarted());
    // The manager's start handed the event notifier the device's channel count.
    ASSERT_NE(Zorvan::AppIntelli::CIntelliEventNotifier::instance(), nullptr);
    EXPECT_GT(Zorvan::Intelli::getVideoChannelNum(), 0u);
    EXPECT_EQ(Zorvan::AppIntelli::CIntelliEventNotifier::instance()->channelCount(),
              Zorvan::Intelli::getVideoChannelNum());

    // The stage table: five stages in name order, no warning.
    size_t table = out.find("TimeBenchMark: start to parse time benchmark");
    ASSERT_NE(table, std::string::npos);
    std::string rows = out.substr(table);
    size_t last = 0;
    for (const char* stage : {"DATABASE", "INFRA", "Kestravo", "OTHERS", "STARTDSP"}) {
        size_t at = rows.find(std::string(stage) + "] time used in ms:");
        ASSERT_NE(at, std::string::npos) << stage;
        EXPECT_GT(at, last) << stage;
        last = at;
    }
    EXPECT_EQ(rows.find("end time does not recorded"), std::string::npos);
    EXPECT_NE(out.find("The application program starts ok,and the appstartcheck timer is going to "
                       "stop!"),
              std::string::npos);

    // The platform asked for a business per channel: channel 0 runs "Normal", channel 1 has no
    // such scene in the product definition. Channel 0 received its configuration.
    std::string platform = readFile(fwtest::cameraRoot() + "/scenario/out/platform.jsonl");
    // The application announced itself once, with no flags and the channels it may run on.
    int announced = 0;
    std::istringstream lines(platform);
    for (std::string text; std::getline(lines, text);) {
        Json::Value line = fwtest::parse(text.c_str());
        if (line["event"] != "announce") continue;
        ++announced;
        EXPECT_EQ(line["app"].asString(), "KestravoTest");
        EXPECT_EQ(line["flags"], 0) << text;
        // The product definition's channel-to-scenes table holds channels 0 and 2.
        EXPECT_EQ(line["runup"], fwtest::parse(R"({"LimitCondition":{"channel":[0,2]}})")) << text;
    }
    EXPECT_EQ(announced, 1) << platform;
    EXPECT_NE(platform.find(R"("channel":0,"created":true,"event":"businessCreate")"),
              std::string::npos);
    EXPECT_NE(platform.find(R"("channel":0,"created":true,"event":"businessStart")"),
              std::string::npos);
    EXPECT_NE(platform.find(R"("channel":1,"created":false,"event":"businessCreate")"),
              std::string::npos);
    ASSERT_FALSE(fwtest::neighbours().adapters.empty());
    fwtest::AdapterRecord& adapter = *fwtest::neighbours().adapters.back();
    ASSERT_EQ(adapter.configs.size(), 1u);
    EXPECT_EQ(adapter.configs[0].getRuleConfig()[0]["Name"].asString(), "gate");
    EXPECT_TRUE(adapter.started);

    // Requests reach the handlers over the relay's socket.
    std::string socket = fwtest::cameraRoot() + "/scenario/rpc.sock";
    Json::Value answer = fwtest::parse(
        callRelay(socket, R"({"service":"devVideoAnalyse","method":"getWaterLevelCalibrateInfo",)"
                          R"("params":{"PresetID":1,"RuleID":4}})")
            .c_str());
    EXPECT_TRUE(answer["result"].asBool());
    EXPECT_EQ(answer["reply"]["CalibratePoint"][1][0].asInt(), 3);
    answer = fwtest::parse(callRelay(socket,
                                     R"({"service":"devIntelliTracker","method":"setLockDuration",)"
                                     R"("params":{"time":"5"}})")
                               .c_str());
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_FALSE(answer.isMember("error")) << "the handler itself refused it: " << answer;
    answer = fwtest::parse(callRelay(socket, "not json").c_str());
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_TRUE(answer.isMember("error"));
    std::string picture = "\xff\xd8picture\xff\xd9";
    std::string upload =
        R"({"service":"encode","method":"updateOverlayPictureByChannel","data":")" +
        kv::platform::base64Encode(reinterpret_cast<const uint8_t*>(picture.data()),
                                   picture.size()) +
        R"(","params":{"Pictures":[{"Name":"TrafficParking_1.jpg","Channel":0,"PresetID":2},)"
        R"({"Name":"../TrafficParking.jpg","Channel":0,"PresetID":3}]}})";
    answer = fwtest::parse(callRelay(socket, upload).c_str());
    EXPECT_TRUE(answer["result"].asBool());
    EXPECT_EQ(answer["reply"]["Infos"][0]["Error"].asString(), "");
    EXPECT_EQ(answer["reply"]["Infos"][1]["Error"].asString(), "FileOperateError");
    answer = fwtest::parse(
        callRelay(socket, R"({"service":"encode","method":"showOverlayPictureByChannel",)"
                          R"("params":{"Path":"TrafficParking_1.jpg"}})")
            .c_str());
    ASSERT_TRUE(answer["result"].asBool());
    std::string fetched;
    ASSERT_TRUE(kv::platform::base64Decode(answer["data"].asString(), fetched));
    EXPECT_EQ(fetched, picture);
    answer = fwtest::parse(
        callRelay(socket, R"({"service":"encode","method":"showOverlayPictureByChannel",)"
                          R"("params":{"Path":"/etc/TrafficParking/../passwd"}})")
            .c_str());
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_EQ(answer["reply"]["ErrorInfo"].asString(), "Load File Failed");

    // The manager's start initialised the business components: their calibration test is
    // offered on the relay (the handler answers, however it judges the empty request).
    answer = fwtest::parse(
        callRelay(socket,
                  R"({"service":"devVideoAnalyse","method":"testCalibrateWithScreenPoints",)"
                  R"("params":{}})")
            .c_str());
    EXPECT_FALSE(answer.isMember("error")) << answer;

    // The manager's stop leaves the platform and takes its request handlers back.
    const std::string pdPath = fwtest::cameraRoot() + "/app/pd/ProductDefinition";
    const std::string pdText = readFile(pdPath);
    Json::Value pd = fwtest::parse(pdText.c_str());
    pd["KvTestAfterStop"] = true;
    fwtest::writeFile("app/pd/ProductDefinition", pd.toStyledString());
    EXPECT_TRUE(CIntelliManager::instance()->stop());
    {
        // The stop dropped the product definition: the next user reads the file afresh.
        Json::Value flag;
        EXPECT_TRUE(Zorvan::Intelli::CAppDefinition::instance()->getValue("KvTestAfterStop", flag));
        fwtest::writeFile("app/pd/ProductDefinition", pdText);
        Zorvan::Intelli::CAppDefinition::destroyInstance();
    }
    answer = fwtest::parse(callRelay(socket,
                                     R"({"service":"devIntelliTracker","method":"setLockDuration",)"
                                     R"("params":{"time":0}})")
                               .c_str());
    EXPECT_TRUE(answer.isMember("error"));
    // All four of its methods are gone, not only the one tried above.
    for (const char* method :
         {R"("service":"encode","method":"updateOverlayPictureByChannel")",
          R"("service":"encode","method":"showOverlayPictureByChannel")",
          R"("service":"devVideoAnalyse","method":"getWaterLevelCalibrateInfo")"}) {
        answer = fwtest::parse(
            callRelay(socket, std::string("{") + method + R"(,"params":{}})").c_str());
        EXPECT_TRUE(answer.isMember("error")) << method << " " << answer;
    }
    EXPECT_NE(
        readFile(fwtest::cameraRoot() + "/scenario/out/platform.jsonl").find(R"("event":"leave")"),
        std::string::npos);
    EXPECT_EQ(fwtest::neighbours().resourceDestroyed, 1);

    // The platform stops the application: the stop callback runs once.
    const int stopRequests = g_dspStopRequests;
    ::kill(::getpid(), SIGTERM);
    ASSERT_TRUE(eventually([] { return sdkStats().deInitCalls == 1; }));
    EXPECT_EQ(sdkStats().stopCallbacks, 1u);
    EXPECT_EQ(g_dspStopRequests, stopRequests + 1)
        << "the core hears of the stop before its clean-up";
    EXPECT_EQ(g_stopIntelliApp, 1);
    EXPECT_EQ(g_warnNotifierStops, 1) << "the notifier's threads end with the stop";
    EXPECT_FALSE(isDSPStarted());
    stopApp();  // a second stop does not stop the analysis again
    EXPECT_EQ(g_stopIntelliApp, 1);
}

TEST(Main_StartUp, failingAnalysisCoreEndsTheStartUp) {
    if (!kv::test::inOwnProcess()) return;  // the SDK and the start-up are once per process
    installSdk(KV_TEST_SDK_LIBRARY);
    g_dspResult = 7;
    testing::internal::CaptureStdout();
    StartUpOptions options;
    options.blockWhenStarted = false;
    options.watchdogMs = 100;
    EXPECT_EQ(runStartUp(options), 0);
    // The watchdog is gone with the failed start: it is no longer in the timer table, and it
    // never fires. (Its firing ends the process with status 0, which a run of this case alone
    // would take for a pass: the table is what shows it.)
    ::CTimerManager::instance()->DumpTimers();
    std::string out = testing::internal::GetCapturedStdout();
    const size_t failedAt = out.find("startDSP failed!");
    ASSERT_NE(failedAt, std::string::npos) << out;
    ASSERT_NE(out.find("Timers:", failedAt), std::string::npos) << out;
    ASSERT_EQ(out.find("appstartcheck", failedAt), std::string::npos) << out;
    testing::internal::CaptureStdout();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    out += testing::internal::GetCapturedStdout();
    EXPECT_NE(lineWith(out, "App_DspInit failed!").find(" info Unknown "), std::string::npos)
        << out;
    EXPECT_NE(lineWith(out, "startDSP failed!").find(" error Unknown "), std::string::npos);
    EXPECT_EQ(out.find("INFRA_begin"), std::string::npos);
    EXPECT_EQ(out.find("start to parse time benchmark"), std::string::npos);
    EXPECT_EQ(out.find("The application start failed!"), std::string::npos);
    EXPECT_FALSE(isDSPStarted());
    EXPECT_EQ(g_mountChecks, 0);
    // The platform had its configuration record before the core was started.
    EXPECT_EQ(sdkStats().setConfigCalls, 1u);
    EXPECT_EQ(sdkStats().lastConfigEnable, 1);
    // Both records reach it zeroed but for their fixed fields.
    EXPECT_EQ(sdkStats().lastInitReservedClear, 1);
    EXPECT_EQ(sdkStats().lastConfigReservedClear, 1);
    // stopApp without a started core: no analysis stop, the platform is still left.
    unsigned deInits = sdkStats().deInitCalls;
    stopApp();
    EXPECT_EQ(g_stopIntelliApp, 0);
    EXPECT_EQ(sdkStats().deInitCalls, deInits + 1);
    g_dspResult = 0;
}

TEST(Main_StartUpDeathTest, watchdogEndsAHangingStartUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    installSdk(KV_TEST_SDK_LIBRARY);
    EXPECT_EXIT(
        {
            ::dup2(2, 1);  // the log goes to standard output
            // Exit handlers and static destructors would run under the start-up still going on.
            std::atexit([] { std::_Exit(3); });
            g_dspHangs = true;
            StartUpOptions options;
            options.watchdogMs = 200;
            runStartUp(options);
        },
        testing::ExitedWithCode(0), "The application start failed!");
}

// A start-up that hangs once the analysis core runs: the watchdog stops the analysis, then leaves
// the platform, then ends the process.
TEST(Main_StartUpDeathTest, watchdogStopsTheAnalysisThenLeavesThePlatform) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    installSdk(KV_TEST_SDK_LIBRARY);
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            std::setvbuf(stdout, nullptr, _IONBF, 0);  // the log in order with the marks
            std::atexit([] { std::_Exit(3); });
            g_sayStops = true;
            g_mountCheckHangs = true;
            StartUpOptions options;
            options.watchdogMs = 200;
            runStartUp(options);
        },
        testing::ExitedWithCode(0),
        "The application start failed!.*the analysis is stopped.*the platform is left");
}

TEST(Main_AppLife, startDSPRunsTheCoreOnce) {
    if (!kv::test::inOwnProcess()) return;  // the SDK and the start-up are once per process
    g_dspResult = 0;
    int calls = g_dspCalls;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(startDSP());
    EXPECT_TRUE(startDSP());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_dspCalls, calls + 1);
    size_t first = out.find("App_DspInit success!");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(lineWith(out, "App_DspInit success!").find(" warn Unknown "), std::string::npos)
        << out;
    EXPECT_EQ(out.find("App_DspInit success!", first + 1), std::string::npos);
    stopDSP();
    stopDSP();
    EXPECT_EQ(g_stopIntelliApp, 1);
}

// A clean-up that does not end keeps the platform's stop callback only until its deadline: the
// callback returns (and the platform can end the process), the clean-up ends on its own later.
TEST(Main_AppLife, aStopWhoseCleanUpHangsReturnsAtItsDeadline) {
    if (!kv::test::inOwnProcess()) return;  // the analysis-started flag is once per process
    g_dspResult = 0;
    ASSERT_TRUE(startDSP());
    const int stops = g_stopIntelliApp;
    g_stopHangs = true;
    testing::internal::CaptureStdout();
    auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(stopAppWithin(std::chrono::milliseconds(200)));
    auto took = std::chrono::steady_clock::now() - begin;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GE(took, std::chrono::milliseconds(200));
    EXPECT_NE(out.find("The application's clean-up did not finish within 200 ms"),
              std::string::npos)
        << out;
    EXPECT_EQ(g_stopIntelliApp, stops);
    g_stopHangs = false;
    EXPECT_TRUE(eventually([&] { return g_stopIntelliApp == stops + 1 && !isDSPStarted(); }));
    // A clean-up that ends in time is waited for.
    ASSERT_TRUE(startDSP());
    EXPECT_TRUE(stopAppWithin(std::chrono::seconds(60)));
    EXPECT_EQ(g_stopIntelliApp, stops + 2);
    EXPECT_FALSE(isDSPStarted());
}

TEST(Main_Loading, sceneListsAndLoaderMap) {
    struct Case {
        const char* pd;
        const char* scenes;
    } cases[] = {
        {R"({"VideoAnalyse":{"SupportedScene":["Normal","Normal"]}})", R"(["Normal","Normal"])"},
        {R"({"MultiVideoAnalyse":{"VideoAnalyse":[{"SupportedScene":["NumberStat","Normal"]},
            {"SupportedScene":["Normal"]}]}})",
         R"(["Normal","NumberStat"])"},
        {R"({"VideoAnalyse":{"SupportedScene":"Normal"}})", "[]"},
        {R"([1,2])", "[]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getSupportedSceneList(fwtest::parse(c.pd)), fwtest::parse(c.scenes)) << c.pd;
    auto loaders = makeSceneLoaderMap();
    EXPECT_EQ(loaders.size(), 10u);
    EXPECT_EQ(loaders.count("SmokeFire"), 0u);
    int before = g_loadNormal;
    loaders.at("Normal")();
    EXPECT_EQ(g_loadNormal, before + 1);
    Json::Value pd;
    fwtest::writeFile("app/pd/Broken", "{ not json");
    std::string said =
        kv::test::captured([&] { EXPECT_FALSE(readPdFile2Json("./pd/Broken", pd)); });
    EXPECT_NE(said.find("failed,reader.getFormatedErrorMessages="), std::string::npos) << said;
    said = kv::test::captured([&] { EXPECT_FALSE(readPdFile2Json("./pd/Missing", pd)); });
    EXPECT_NE(said.find("file ./pd/Missing isn't access"), std::string::npos) << said;
    fwtest::writeFile("app/pd/Fine", R"({"a": 1})");
    said = kv::test::captured([&] { EXPECT_TRUE(readPdFile2Json("./pd/Fine", pd)); });
    EXPECT_EQ(pd["a"].asInt(), 1);
    EXPECT_EQ(said.find("failed,reader"), std::string::npos) << said;
}

// Every scene name runs its line's hooks in their order. The lines are not linked into this
// binary, so each hook is its default and says its name.
TEST(Main_Loading, eachSceneLoaderRunsItsHooksInOrder) {
    const struct {
        const char* scene;
        const char* hooks;
    } cases[] = {
        {"FaceDetection", "loadFaceDetection initFaceFlowStatComponentLibrary "},
        {"ObjectDetect", "loadObjectDetect initObjectFlowStatComponentLibrary "},
        {"FaceAnalysis",
         "loadFaceAnalysis initFaceFlowStatComponentLibrary initCObjectCompareServerJsonFactory "},
        {"CrowdDistriMap",
         "loadCrowdDistriMap initCrowdDistriMapComponentForCGI "
         "initVideoStatisticsServiceComponentLibrary "},
        {"VehiclesDistri",
         "loadVehiclesDistribution initVehiclesDistriComponentLibrary "
         "initVideoStatisticsServiceComponentLibrary "},
        {"NumberStat", "loadNumberStat initVideoStatServerComponentLibrary "},
        {"RoadDamage", "loadRoadDamage "},
        {"ObjectMonitor", "loadObjectMonitor "},
        {"OperateMonitor", "loadOperateMonitor "},
    };
    auto loaders = makeSceneLoaderMap();
    const std::string mark = "function : ";
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        loaders.at(c.scene)();
        std::string out = testing::internal::GetCapturedStdout();
        std::string hooks;
        for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at)) {
            at += mark.size();
            hooks += out.substr(at, out.find(' ', at) - at) + " ";
        }
        EXPECT_EQ(hooks, c.hooks) << c.scene;
    }
}

TEST(Main_Loading, sceneLoadersRunInListOrderAndFaceAnalysisIsRemembered) {
    struct Case {
        const char* scenes;
        const char* order;
        bool faceAnalysis;
    } cases[] = {
        {R"(["Normal","SmokeFire","FaceAnalysis","Normal"])", "N F N ", true},
        {R"(["Normal","FaceAnalysisX"])", "N ", false},
        {"[]", "", false},
    };
    for (const Case& c : cases) {
        std::string order;
        std::map<std::string, std::function<void()>> loaders = {
            {"Normal", [&] { order += "N "; }}, {"FaceAnalysis", [&] { order += "F "; }}};
        const int level = Zorvan::Infra::getLogLevel();
        Zorvan::Infra::setLogLevel(Zorvan::Infra::logLevelDebug);  // the skipped name's line
        testing::internal::CaptureStdout();
        bool face = runSceneLoaders(fwtest::parse(c.scenes), loaders);
        std::string out = testing::internal::GetCapturedStdout();
        Zorvan::Infra::setLogLevel(level);
        EXPECT_EQ(order, c.order) << c.scenes;
        EXPECT_EQ(face, c.faceAnalysis) << c.scenes;
        if (std::string(c.scenes).find("SmokeFire") != std::string::npos) {
            EXPECT_NE(out.find("about to load intelli(SmokeFire)"), std::string::npos) << out;
        }
    }
}

TEST(Main_Loading, parkingSpaceEntryLoadsTheLineThenItsFlowStatistics) {
    g_parkingEntry.clear();
    loadParkingSpaceEntry();
    EXPECT_EQ(g_parkingEntry, "load flowStat ");
}

// A platform component the manager's start cannot do without: its name and why.
struct RequiredComponent {
    const char* iid;
    const char* line;
};
class Main_StartUpWithout : public testing::TestWithParam<RequiredComponent> {};

TEST_P(Main_StartUpWithout, aRequiredComponentEndsTheStartUpWithAnError) {
    if (!kv::test::inOwnProcess()) return;  // the SDK and the start-up are once per process
    installSdk(KV_TEST_SDK_LIBRARY);
    fwtest::writeFile("scenario/system.json", R"({"exitAfterStop": false})");
    fwtest::writeFile("scenario/platform.json",
                      std::string(R"({"missingComponents": [")") + GetParam().iid + "\"]}");
    testing::internal::CaptureStdout();
    StartUpOptions options;
    options.blockWhenStarted = false;
    int result = runStartUp(options);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_NE(out.find(GetParam().line), std::string::npos) << out;
    EXPECT_NE(out.find("The application start failed: a required platform component is missing!"),
              std::string::npos);
    EXPECT_EQ(out.find("OTHERS_begin"), std::string::npos);
    EXPECT_FALSE(isDSPStarted());
    EXPECT_EQ(g_stopIntelliApp, 1);
    EXPECT_EQ(sdkStats().deInitCalls, 1u);
}

INSTANTIATE_TEST_SUITE_P(Components, Main_StartUpWithout,
                         testing::Values(RequiredComponent{"BCPClient", "no business client"},
                                         RequiredComponent{"IIntelliAppAdapter",
                                                           "no app adapter"}));

TEST(Main_AppLifeDeathTest, killAppStopsThenKillsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            std::setvbuf(stdout, nullptr, _IONBF, 0);  // SIGKILL flushes nothing
            killApp();
        },
        // The stop (its hooks included) runs before the kill is sent.
        testing::KilledBySignal(SIGKILL), "killApp!.*function : sysUninitHandle.*cmd:kill -9");
}

TEST(Main_Loading, servicesTheProductDefinitionAsksFor) {
    struct Case {
        const char* pd;
        int warn, workSuit;
    } cases[] = {
        {R"({"NormalMulti":[{"LLM":{"Support":"true","SupportWarnEventNotify":true}}]})", 0, 0},
        {R"({"NormalMulti":[{"LLM":{"Support":true,"SupportWarnEventNotify":false}}]})", 0, 0},
        {R"({"NormalMulti":[{"LLM":{"Support":true,"SupportWarnEventNotify":false}},
                           {"LLM":{"Support":true,"SupportWarnEventNotify":true}},
                           {"LLM":{"Support":true,"SupportWarnEventNotify":true}}]})",
         1, 0},
        {R"({"OperateMonitor":[{"SupportLinkDB":false},{"SupportLinkDB":true},
                              {"SupportLinkDB":true}]})",
         0, 1},
        {R"({"OperateMonitor":[{"SupportLinkDB":false},{}]})", 0, 0},
        {R"({"NormalMulti":{"LLM":{}},"OperateMonitor":"yes","FlowStat":[{"Human":{"Support":true}}],
            "CrowdDistriMapMult":[{},{}]})",
         0, 0},
    };
    for (const Case& c : cases) {
        int warn = g_warnNotifier, pre = g_preEvent, suit = g_workSuit;
        createProductServices(fwtest::parse(c.pd), true);
        EXPECT_EQ(g_warnNotifier - warn, c.warn) << c.pd;
        EXPECT_EQ(g_preEvent - pre, c.warn) << c.pd;
        EXPECT_EQ(g_workSuit - suit, c.workSuit) << c.pd;
    }
}

namespace {
// Factories that only note which instance index the loading step asks for.
struct CStatServerIndices : IVideoStatServer::IFactory {
    const char* clsid() override { return "Local"; }
    IVideoStatServer* create(int channel) override {
        asked.push_back(channel);
        return nullptr;
    }
    std::vector<int> asked;
};
struct CStatisticsIndices : IVideoStatisticsService::IFactory {
    const char* clsid() override { return "Local"; }
    IVideoStatisticsService* create(int channel) override {
        asked.push_back(channel);
        return nullptr;
    }
    std::vector<int> asked;
};
}  // namespace

// One instance per entry of the multi-instance lists, with the entry's index; a list that is
// no array asks for none.
TEST(Main_Loading, oneStatisticsInstancePerListEntry) {
    CStatServerIndices servers;
    CStatisticsIndices finders;
    servers.registerFactory(IVideoStatServer::IFactory::iid());
    finders.registerFactory(IVideoStatisticsService::IFactory::iid());
    createProductServices(fwtest::parse(R"({"NumberStatMult":[{},{},{}],
        "CrowdDistriMapMult":[{},{}]})"),
                          false);
    EXPECT_EQ(servers.asked, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(finders.asked, (std::vector<int>{0, 1}));
    createProductServices(fwtest::parse(R"({"NumberStatMult":{},"CrowdDistriMapMult":[]})"), false);
    EXPECT_EQ(servers.asked.size(), 3u);
    EXPECT_EQ(finders.asked.size(), 2u);
    servers.unregisterFactory(IVideoStatServer::IFactory::iid());
    finders.unregisterFactory(IVideoStatisticsService::IFactory::iid());
}

namespace {
// The flow-statistics component's factory: counts what the loading step asks of it.
struct CFlowStatCreates : Zorvan::Traffic::ITrafficFlowStat::IFactory {
    const char* clsid() override { return "Local"; }
    Zorvan::Traffic::ITrafficFlowStat* create() override {
        ++made;
        return nullptr;
    }
    int made = 0;
};
// The face comparison server, a process-wide instance: counts its initialisations.
struct CFaceServer : IFaceRecognitionServerRtt {
    void destroy() override {}
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("FaceServer", 1, 0, 0, "", __DATE__);
    }
    bool init() override {
        ++inits;
        return true;
    }
    int inits = 0;
};
struct CFaceServerFactory : IFaceRecognitionServerRtt::IFactory {
    const char* clsid() override { return "Local"; }
    IFaceRecognitionServerRtt* create() override { return &server; }
    CFaceServer server;
};
}  // namespace

// The flow-statistics component is made once, for the first entry of which a kind is supported
// (a bool true, not a text); the face server is initialised only when face analysis is loaded.
TEST(Main_Loading, flowStatisticsAndFaceServerWhereTheProductAsksForThem) {
    CFlowStatCreates flow;
    CFaceServerFactory face;
    flow.registerFactory(Zorvan::Traffic::ITrafficFlowStat::IFactory::iid());
    face.registerFactory(IFaceRecognitionServerRtt::IFactory::iid());
    const struct {
        const char* pd;
        bool faceAnalysis;
        int flows, faceInits;
    } cases[] = {
        {R"({"FlowStat":[{"Vehicle":{"Support":false},"NonMotor":{"Support":false},
                          "Human":{"Support":true}}]})",
         false, 1, 0},
        {R"({"FlowStat":[{"NonMotor":{"Support":true}},{"Vehicle":{"Support":true}}]})", true, 1,
         1},
        {R"({"FlowStat":[{"NonMotor":{"Support":true}}]})", false, 1, 0},
        {R"({"FlowStat":[{"Vehicle":{"Support":false},"Human":{"Support":"true"}}]})", false, 0, 0},
        {R"({"FlowStat":{"Vehicle":{"Support":true}}})", true, 0, 1},
    };
    for (const auto& c : cases) {
        flow.made = 0;
        face.server.inits = 0;
        createProductServices(fwtest::parse(c.pd), c.faceAnalysis);
        EXPECT_EQ(flow.made, c.flows) << c.pd;
        EXPECT_EQ(face.server.inits, c.faceInits) << c.pd;
    }
    flow.unregisterFactory(Zorvan::Traffic::ITrafficFlowStat::IFactory::iid());
    face.unregisterFactory(IFaceRecognitionServerRtt::IFactory::iid());
}

// Without the "Intelli" component the loading step does nothing: no line is loaded.
TEST(Main_Loading, withoutTheIntelliComponentNothingIsLoaded) {
    if (!kv::test::inOwnProcess()) return;  // the manager's factory is once per process
    fwtest::cameraRoot();
    fwtest::writeFile("app/pd/ProductDefinition",
                      R"({"VideoAnalyse":{"SupportedScene":["Normal"]}})");
    g_parkingEntry.clear();
    const std::string out = kv::test::captured([] { EXPECT_TRUE(loadIntelliComponent()); });
    EXPECT_EQ(g_loadNormal, 0);
    EXPECT_EQ(g_parkingEntry, "");
    EXPECT_EQ(out.find("readJsonFile path"), std::string::npos) << out;
}

namespace {
// The manager's stand-in: counts its starts and answers them as told.
struct CIntelliStandIn : Zorvan::Intelli::IIntelli {
    void destroy() override {}
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("IntelliStandIn", 1, 0, 0, "", __DATE__);
    }
    bool start() override {
        ++starts;
        return startResult;
    }
    int starts = 0;
    bool startResult = true;
};
struct CIntelliStandInFactory
    : Zorvan::Component::TLocalFactory<Zorvan::Intelli::IIntelli::IFactory> {
    Zorvan::Intelli::IIntelli* create() override { return &manager; }
    CIntelliStandIn manager;
};
}  // namespace

// From the product definition file to the services: the face server is initialised when the
// product's scenes load face analysis, and the services wait for the manager to have started.
TEST(Main_Loading, productDefinitionFileDrivesTheServicesAfterTheStart) {
    const struct {
        const char* pd;
        bool startResult;
        int faceInits, warnNotifiers;
    } cases[] = {
        {R"({"VideoAnalyse":{"SupportedScene":["FaceAnalysis"]},
             "NormalMulti":[{"LLM":{"Support":true,"SupportWarnEventNotify":true}}]})",
         true, 1, 1},
        {R"({"MultiVideoAnalyse":{"VideoAnalyse":[{"SupportedScene":["FaceAnalysis"]}]}})", true, 1,
         0},
        {R"({"VideoAnalyse":{"SupportedScene":["FaceDetection"]}})", true, 0, 0},
        {R"({"VideoAnalyse":{"SupportedScene":["FaceAnalysis"]},
             "NormalMulti":[{"LLM":{"Support":true,"SupportWarnEventNotify":true}}]})",
         false, 0, 0},
    };
    CFaceServerFactory face;
    face.registerFactory(IFaceRecognitionServerRtt::IFactory::iid());
    {
        CIntelliStandInFactory intelli;
        kv::test::ScopedCameraRoot root;
        for (const auto& c : cases) {
            std::filesystem::create_directories(root.path() + "/app/pd");
            std::ofstream(root.path() + "/app/pd/ProductDefinition") << c.pd;
            intelli.manager.starts = 0;
            intelli.manager.startResult = c.startResult;
            face.server.inits = 0;
            const int warn = g_warnNotifier;
            bool loaded = false;
            kv::test::captured([&] { loaded = loadIntelliComponent(); });
            EXPECT_EQ(loaded, c.startResult) << c.pd;
            EXPECT_EQ(intelli.manager.starts, 1) << c.pd;
            EXPECT_EQ(face.server.inits, c.faceInits) << c.pd;
            EXPECT_EQ(g_warnNotifier - warn, c.warnNotifiers) << c.pd;
        }
    }
    face.unregisterFactory(IFaceRecognitionServerRtt::IFactory::iid());
    fwtest::cameraRoot();  // the binary's shared root again
}
