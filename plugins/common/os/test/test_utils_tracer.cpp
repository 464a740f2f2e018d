// Thread tracer reports and timing statistics.
#include <sched.h>
#include <sys/resource.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "plugins/common/os/src/zvu_tracer.h"
#include "plugins/common/os/test/osa_test_util.h"
#include "plugins/common/os/zvivs_utils_tracer.h"

using namespace kvpos;

namespace {

ZVIVS_SDK_Utils_ThrTracerInfo infoOf(const char* name, int frame) {
    ZVIVS_SDK_Utils_ThrTracerInfo i{};
    i.name = name;
    i.frameId = frame;
    i.batchSize = 1;
    i.cameraId = 3;
    return i;
}

// The thread table lives as long as the process and a thread never signs out: every case
// starts and ends with an empty one.
class TracerTable : public testing::Test {
protected:
    void SetUp() override { zvu_tracer_forget_threads(); }
    void TearDown() override { zvu_tracer_forget_threads(); }
};
using Tracer_Report = TracerTable;
using Tracer_SignIn = TracerTable;

}  // namespace

TEST_F(Tracer_Report, pairsEndsWithTheNearestBeginOfTheSameName) {
    TempDir dir;
    LogCapture log;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_SignIn(nullptr, "tracerMain"));
    ZVIVS_SDK_Utils_ThrTracer_Init();
    ZVIVS_SDK_Utils_ThrTracerInfo a = infoOf("detect", 1), b = infoOf("track", 1),
                                  c = infoOf("orphan", 1);
    // Voluntary switches before the pair: the end record carries the difference over the pair,
    // never the thread's running total.
    for (int i = 0; i < 20; ++i) ZVIVS_SDK_Osa_Msleep(1);
    rusage before{}, after{};
    ASSERT_EQ(0, getrusage(RUSAGE_THREAD, &before));
    ASSERT_GE(before.ru_nvcsw, 20);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("alg", "B", &a));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("alg", "B", &b));
    // Busy between the two stamps (20 ms of this thread's CPU time, 5 s at most), so that the
    // duty cycle is well above 0 however loaded the machine is.
    {
        timespec cpu0{}, now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
        auto wallEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        } while ((now.tv_sec - cpu0.tv_sec) * 1000000000LL + (now.tv_nsec - cpu0.tv_nsec) <
                     20000000LL &&
                 std::chrono::steady_clock::now() < wallEnd);
    }
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("alg", "E", &a));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("alg", "E", &c));
    ASSERT_EQ(0, getrusage(RUSAGE_THREAD, &after));
    std::string path = dir.file("trace.json");
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Report(path.c_str()));
    nlohmann::json doc = nlohmann::json::parse(readFile(path));
    const auto& ev = doc["traceEvents"];
    int begins = 0, ends = 0, meta = 0;
    nlohmann::json detectBegin;
    for (const auto& e : ev) {
        std::string ph = e["ph"];
        if (ph == "B") {
            begins++;
            EXPECT_EQ(e["args"].size(), 0u);
            if (e["name"] == "detect") detectBegin = e;
        } else if (ph == "E") {
            ends++;
            EXPECT_EQ("detect", e["name"]);
            EXPECT_EQ(3, e["args"]["cameraId"]);
            const long long vol = e["args"]["voluntary"], pre = e["args"]["preempted"];
            EXPECT_GE(vol, 0);
            EXPECT_LE(vol, after.ru_nvcsw - before.ru_nvcsw);
            EXPECT_GE(pre, 0);
            EXPECT_LE(pre, after.ru_nivcsw - before.ru_nivcsw);
            // The duty cycle is the thread's CPU time over the wall time between the pair, in
            // percent (the microsecond stamps round it by a fraction of a percent).
            ASSERT_FALSE(detectBegin.is_null());
            double wall = double(e["ts"].get<long long>() - detectBegin["ts"].get<long long>());
            double cpu = double(e["tts"].get<long long>() - detectBegin["tts"].get<long long>());
            ASSERT_GT(wall, 0.0);
            double expected = cpu * 100.0 / wall;
            EXPECT_NEAR(expected, e["args"]["dutycycle(%)"].get<double>(), 1.0 + expected / 100);
        } else if (ph == "M") {
            meta++;
        }
    }
    EXPECT_EQ(2, begins);
    EXPECT_EQ(1, ends);
    EXPECT_GE(meta, 1);
    EXPECT_TRUE(log.has("Wrote 3 events (1 discarded)"));

    // After a reset only the thread-name records remain, still a valid document.
    ZVIVS_SDK_Utils_ThrTracer_Reset();
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Report(path.c_str()));
    doc = nlohmann::json::parse(readFile(path));
    for (const auto& e : doc["traceEvents"]) EXPECT_EQ("M", e["ph"]);

    // A thread that never signed in is refused.
    log.clear();
    int r = 0;
    std::thread([&] { r = ZVIVS_SDK_Utils_ThrTracer_Stamp("alg", "B", &a); }).join();
    EXPECT_EQ(-1, r);
    EXPECT_TRUE(log.has("was not signed in before recording the first time stamp."));
    EXPECT_TRUE(log.has("Recording has stopped due to sign-in error."));
    ZVIVS_SDK_Utils_ThrTracer_DeInit();
}

// The end record carries its own tags, pairs with the nearest earlier begin of its name and never
// with a later one; every record names the thread that the name record describes.
TEST_F(Tracer_Report, endsTakeTheirOwnTagsAndTheNearestEarlierBegin) {
    TempDir dir;
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_SignIn(nullptr, "tracerMain"));
    EXPECT_EQ(1, ZVIVS_SDK_Utils_ThrTracer_Init());
    ZVIVS_SDK_Utils_ThrTracerInfo begin = infoOf("detect", 1);
    begin.algHandle = reinterpret_cast<void*>(0x10);
    ZVIVS_SDK_Utils_ThrTracerInfo end{4, 2, "detect", reinterpret_cast<void*>(0x20), 7};
    ZVIVS_SDK_Utils_ThrTracerInfo late = infoOf("late", 1);
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("alg", "B", &begin));
    // Twenty voluntary switches lie between the two begins, none between the second and the end.
    for (int i = 0; i < 20; ++i) ZVIVS_SDK_Osa_Msleep(1);
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("alg", "B", &begin));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("alg", "E", &end));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("alg", "E", &late));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("alg", "B", &late));
    std::string path = dir.file("trace.json");
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Report(path.c_str()));
    const long long elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count();
    EXPECT_TRUE(log.has("Wrote 4 events (1 discarded)")) << log.text();

    nlohmann::json doc = nlohmann::json::parse(readFile(path));
    std::vector<nlohmann::json> events, names;
    for (const auto& e : doc["traceEvents"]) (e["ph"] == "M" ? names : events).push_back(e);
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ("tracerMain", names[0]["args"]["name"]);
    ASSERT_EQ(4u, events.size());
    int ends = 0;
    for (const auto& e : events) {
        EXPECT_EQ(0, e["pid"]);
        EXPECT_EQ(names[0]["tid"], e["tid"]);
        // Stamps count from the first sign-in.
        EXPECT_GE(e["ts"].get<long long>(), 0);
        EXPECT_LE(e["ts"].get<long long>(), elapsedUs);
        if (e["ph"] != "E") continue;
        ++ends;
        const auto& args = e["args"];
        EXPECT_EQ(2, args["frameId"]);
        EXPECT_EQ(4, args["batchSize"]);
        EXPECT_EQ(7, args["cameraId"]);
        char handle[32];
        snprintf(handle, sizeof(handle), "%p", end.algHandle);
        EXPECT_EQ(handle, args["algHandle"].get<std::string>());
        EXPECT_GE(args["cpuID"].get<int>(), 0);
        EXPECT_LT(args["cpuID"].get<int>(), sysconf(_SC_NPROCESSORS_CONF));
        EXPECT_LT(args["voluntary"].get<long long>(), 20) << "paired with the first begin";
    }
    EXPECT_EQ(1, ends);
    ZVIVS_SDK_Utils_ThrTracer_DeInit();
}

// The end record counts the switches between its pair, each kind under its own key, and names the
// CPU that the end ran on.
TEST_F(Tracer_Report, endCountsTheSwitchesAndCpuOfItsPair) {
    TempDir dir;
    // This thread runs on one CPU for the case only: later cases keep the whole machine.
    struct Pin {
        cpu_set_t old;
        bool pinned = false;
        ~Pin() {
            if (pinned) sched_setaffinity(0, sizeof(old), &old);
        }
    } pin;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(pin.old), &pin.old));
    // The begin runs on the lowest CPU this thread may use, the end on the highest, so that
    // neither the begin's CPU nor a CPU number of 0 is the end's by chance.
    int low = -1, high = -1;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &pin.old)) {
            if (low < 0) low = c;
            high = c;
        }
    ASSERT_GE(low, 0);
    auto runOn = [&pin](int cpu) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pin.pinned = true;
        return sched_setaffinity(0, sizeof(one), &one);
    };
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_SignIn(nullptr, "switcher"));
    ASSERT_EQ(1, ZVIVS_SDK_Utils_ThrTracer_Init());
    ZVIVS_SDK_Utils_ThrTracerInfo i = infoOf("sleepy", 1);
    rusage before{}, after{};
    ASSERT_EQ(0, runOn(low));
    ASSERT_EQ(0, getrusage(RUSAGE_THREAD, &before));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("alg", "B", &i));
    // Every sleep gives the processor up: at least twenty voluntary switches inside the pair.
    for (int k = 0; k < 20; ++k) ZVIVS_SDK_Osa_Msleep(1);
    ASSERT_EQ(0, runOn(high));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("alg", "E", &i));
    ASSERT_EQ(0, getrusage(RUSAGE_THREAD, &after));
    const std::string path = dir.file("t.json");
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Report(path.c_str()));
    const nlohmann::json doc = nlohmann::json::parse(readFile(path));
    nlohmann::json end;
    for (const auto& e : doc["traceEvents"])
        if (e["ph"] == "E") end = e;
    ASSERT_FALSE(end.is_null());
    const auto& args = end["args"];
    EXPECT_GE(args["voluntary"].get<long long>(), 20);
    EXPECT_LE(args["voluntary"].get<long long>(), after.ru_nvcsw - before.ru_nvcsw);
    EXPECT_GE(args["preempted"].get<long long>(), 0);
    EXPECT_LE(args["preempted"].get<long long>(), after.ru_nivcsw - before.ru_nivcsw);
    EXPECT_EQ(high, args["cpuID"].get<int>());
    ZVIVS_SDK_Utils_ThrTracer_DeInit();
}

// Stamps go only into the buffers Init made; a new Init or a DeInit leaves nothing to report.
TEST_F(Tracer_SignIn, stampsNeedTheBuffersOfInit) {
    TempDir dir;
    LogCapture log;
    const std::string path = dir.file("t.json");
    ZVIVS_SDK_Utils_ThrTracerInfo i = infoOf("step", 1);
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_SignIn(nullptr, "early"));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_ThrTracer_Stamp("cat", "B", &i));
    EXPECT_TRUE(log.has("ThreadTracer:stamp sample ptr is null."));
    ASSERT_EQ(1, ZVIVS_SDK_Utils_ThrTracer_Init());
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("cat", "B", &i));
    ASSERT_EQ(1, ZVIVS_SDK_Utils_ThrTracer_Init());
    log.clear();
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Report(path.c_str()));
    EXPECT_TRUE(log.has("Wrote 0 events (0 discarded)")) << log.text();

    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("cat", "B", &i));
    ZVIVS_SDK_Utils_ThrTracer_DeInit();
    log.clear();
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Report(path.c_str()));
    EXPECT_TRUE(log.has("Wrote 0 events (0 discarded)")) << log.text();
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_ThrTracer_Stamp("cat", "B", &i));
}

// Init gives buffers to the threads signed in so far: one that signs in later has none, while
// the earlier one records. An untagged stamp carries no tags: its end reports zeros.
TEST_F(Tracer_SignIn, lateThreadsHaveNoBufferAndUntaggedEndsCarryZeros) {
    TempDir dir;
    LogCapture log;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_SignIn(nullptr, "early"));
    ASSERT_EQ(1, ZVIVS_SDK_Utils_ThrTracer_Init());
    int signedIn = -1, stamped = 0;
    std::thread([&] {
        signedIn = ZVIVS_SDK_Utils_ThrTracer_SignIn(nullptr, "late");
        stamped = ZVIVS_SDK_Utils_ThrTracer_Stamp("cat", "B", nullptr);
    }).join();
    EXPECT_EQ(0, signedIn);
    EXPECT_EQ(-1, stamped);
    EXPECT_TRUE(log.has("ThreadTracer:stamp sample ptr is null.")) << log.text();
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("cat", "B", nullptr));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("cat", "E", nullptr));
    const std::string path = dir.file("t.json");
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Report(path.c_str()));
    const nlohmann::json doc = nlohmann::json::parse(readFile(path));
    nlohmann::json end;
    int names = 0;
    for (const auto& e : doc["traceEvents"]) {
        if (e["ph"] == "E") end = e;
        if (e["ph"] == "M") ++names;
    }
    EXPECT_EQ(2, names);
    ASSERT_FALSE(end.is_null());
    EXPECT_EQ("", end["name"]);
    EXPECT_EQ(0, end["args"]["frameId"]);
    EXPECT_EQ(0, end["args"]["batchSize"]);
    EXPECT_EQ(0, end["args"]["cameraId"]);
    char none[32];
    snprintf(none, sizeof(none), "%p", static_cast<void*>(nullptr));
    EXPECT_EQ(none, end["args"]["algHandle"].get<std::string>());
    ZVIVS_SDK_Utils_ThrTracer_DeInit();
}

// Stamps without tags have no name: an end without a name pairs with a begin without one, never
// with a named begin.
TEST_F(Tracer_Report, untaggedStampsPairAmongThemselves) {
    TempDir dir;
    LogCapture log;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_SignIn(nullptr, "untagged"));
    ASSERT_EQ(1, ZVIVS_SDK_Utils_ThrTracer_Init());
    ZVIVS_SDK_Utils_ThrTracerInfo named = infoOf("named", 1);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("c", "B", nullptr));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("c", "B", &named));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("c", "E", nullptr));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("c", "E", &named));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Report(dir.file("t.json").c_str()));
    EXPECT_TRUE(log.has("Wrote 4 events (0 discarded)")) << log.text();
    // A named begin does not close an end without a name.
    ZVIVS_SDK_Utils_ThrTracer_Reset();
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("c", "B", &named));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("c", "E", nullptr));
    log.clear();
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Report(dir.file("t.json").c_str()));
    EXPECT_TRUE(log.has("Wrote 1 events (1 discarded)")) << log.text();
    ZVIVS_SDK_Utils_ThrTracer_DeInit();
}

TEST_F(Tracer_Report, bufferRestartsAfterItsLimit) {
    TempDir dir;
    LogCapture log;
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_ThrTracer_Report(dir.file("t.json").c_str()));
    EXPECT_TRUE(log.has("Nothing to report, 0 threads signed in."));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_SignIn(nullptr, "tracerFull"));
    ZVIVS_SDK_Utils_ThrTracer_Init();
    ZVIVS_SDK_Utils_ThrTracerInfo a = infoOf("x", 0);
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("c", "B", &a));
    EXPECT_FALSE(log.has("Limit(65536) reached"));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Stamp("c", "B", &a));
    EXPECT_TRUE(log.has("Limit(65536) reached"));
    std::string path = dir.file("t.json");
    log.clear();
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_Report(path.c_str()));
    EXPECT_TRUE(log.has("Wrote 1 events (0 discarded)"));
    // A report file that cannot be made is the caller's failure, not an empty success.
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_ThrTracer_Report(dir.file("none/t.json").c_str()));
    ZVIVS_SDK_Utils_ThrTracer_DeInit();
}

TEST_F(Tracer_SignIn, refusesThe129thThread) {
    int32_t before = ZVIVS_SDK_Utils_ThrTracer_Init();
    ZVIVS_SDK_Utils_ThrTracer_DeInit();
    int32_t added = 0;
    while (ZVIVS_SDK_Utils_ThrTracer_SignIn(nullptr, "filler") == 0) ++added;
    EXPECT_EQ(128, before + added);
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_ThrTracer_SignIn(nullptr, "one more"));
}

TEST(Timing_Stats, cyclesKeepMinMaxAverageAndExtremes) {
    ZVIVS_SDK_Utils_TimePrm prm{};
    prm.cycles = 2;
    prm.framesPerCycle = 3;
    prm.print = 1;
    snprintf(prm.name, sizeof(prm.name), "detect");
    LogCapture cycleLog;
    ZVIVS_SDK_Utils_TimeHndl h = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Time_Create(&h, &prm));
    ZVIVS_SDK_Utils_Times_Process(h, 5);
    ZVIVS_SDK_Utils_Times_Process(h, 1);
    EXPECT_EQ(5u, h->top[0]);
    EXPECT_EQ(1u, h->tails[0]);
    for (uint64_t v : {9, 4, 4, 4}) ZVIVS_SDK_Utils_Times_Process(h, v);
    // A value equal to a list entry goes on to the next place, then to the other list.
    EXPECT_EQ((std::vector<uint64_t>{9, 5, 4, 0, 0}), std::vector<uint64_t>(h->top, h->top + 5));
    EXPECT_EQ((std::vector<uint64_t>{1, 4, 4, UINT64_MAX, UINT64_MAX}),
              std::vector<uint64_t>(h->tails, h->tails + 5));
    EXPECT_EQ(1u, h->results[0].min);
    EXPECT_EQ(9u, h->results[0].max);
    EXPECT_FLOAT_EQ(5.0f, h->results[0].avg);
    EXPECT_EQ(4u, h->results[1].min);
    EXPECT_EQ(4u, h->results[1].max);
    EXPECT_FLOAT_EQ(4.0f, h->results[1].avg);
    EXPECT_EQ(0u, h->curCycle);
    EXPECT_EQ(1, h->done);
    EXPECT_EQ(9u, h->top[0]);
    EXPECT_TRUE(
        cycleLog.has("detect time cost(us):[cycle/avg/max/min/cur_cost][    0/  5.00/9/1/9]"))
        << cycleLog.text();
    EXPECT_TRUE(cycleLog.has("[    1/  4.00/4/4/4]"));

    LogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Time_Print(h));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(log.has("detect time cost(ms):"));
    EXPECT_TRUE(log.has("|    0  [  5.00]  [     9]  [     1]"));
    EXPECT_NE(std::string::npos, out.find("[     9]  "));

    // Every cycle starts afresh: a cycle of zero costs has a maximum of 0.
    for (int i = 0; i < 3; ++i) ZVIVS_SDK_Utils_Times_Process(h, 0);
    EXPECT_EQ(0u, h->results[0].min);
    EXPECT_EQ(0u, h->results[0].max);
    EXPECT_FLOAT_EQ(0.0f, h->results[0].avg);
    // A cycle without a result is left out; the running cycle shows its own average.
    ZVIVS_SDK_Utils_Times_Process(h, 2);
    ZVIVS_SDK_Utils_Times_Process(h, 4);
    log.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Time_Print(h));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(log.has("|    0  ")) << log.text();
    EXPECT_TRUE(log.has("|    1  [  4.00]  [     4]  [     4]"));
    EXPECT_TRUE(log.has("|curr     [  3.00]  [     4]  [     2]"));

    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Times_Process(nullptr, 1));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Time_Print(nullptr));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Time_Create(&h, nullptr));
    ZVIVS_SDK_Utils_TimeHndl none = nullptr;
    prm.cycles = 0;
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Time_Create(&none, &prm)) << "no cycle to keep";
    EXPECT_EQ(nullptr, none);
    prm.cycles = 1;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Time_Create(&none, &prm)) << "a single cycle is kept";
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Time_Delete(none));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Time_Delete(h));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Time_Delete(nullptr));
}

// Only a print value of 1 logs the finished cycles; the results are kept whatever it says.
TEST(Timing_Stats, onlyPrintOneLogsEachCycle) {
    for (int32_t print : {0, 1, 2}) {
        ZVIVS_SDK_Utils_TimePrm prm{};
        prm.cycles = 1;
        prm.framesPerCycle = 1;
        prm.print = print;
        snprintf(prm.name, sizeof(prm.name), "quiet");
        ZVIVS_SDK_Utils_TimeHndl h = nullptr;
        ASSERT_EQ(0, ZVIVS_SDK_Utils_Time_Create(&h, &prm));
        LogCapture log;
        EXPECT_EQ(0, ZVIVS_SDK_Utils_Times_Process(h, 7));
        EXPECT_EQ(print == 1, log.has("quiet time cost(us)")) << print << log.text();
        EXPECT_EQ(7u, h->results[0].max) << print;
        EXPECT_EQ(0, ZVIVS_SDK_Utils_Time_Delete(h));
    }
}

// "THREADTRACERSKIP" holds back the stamps of the first seconds after the first sign-in.
TEST_F(Tracer_SignIn, skipsTheFirstSecondsTheEnvironmentNames) {
    setenv("THREADTRACERSKIP", "5", 1);
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_SignIn(nullptr, "skipper"));
    unsetenv("THREADTRACERSKIP");
    ZVIVS_SDK_Utils_ThrTracerInfo i = infoOf("step", 1);
    // Well past any misreading of the seconds as milli- or microseconds, well inside the five.
    ZVIVS_SDK_Osa_Msleep(50);
    {
        LogCapture log;
        EXPECT_EQ(-1, ZVIVS_SDK_Utils_ThrTracer_Stamp("cat", "B", &i));
        EXPECT_TRUE(log.has("wall_nsec smaller than wallcutoff")) << log.text();
    }
    // Still inside the five seconds: a tenth of them is not enough.
    ZVIVS_SDK_Osa_Msleep(550);
    {
        LogCapture log;
        EXPECT_EQ(-1, ZVIVS_SDK_Utils_ThrTracer_Stamp("cat", "B", &i));
        EXPECT_TRUE(log.has("wall_nsec smaller than wallcutoff")) << log.text();
    }
    zvu_tracer_forget_threads();
    // Once the seconds have passed, stamps are recorded.
    setenv("THREADTRACERSKIP", "1", 1);
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_SignIn(nullptr, "late"));
    unsetenv("THREADTRACERSKIP");
    ZVIVS_SDK_Osa_Msleep(1100);
    {
        LogCapture log;
        ZVIVS_SDK_Utils_ThrTracer_Stamp("cat", "B", &i);
        EXPECT_FALSE(log.has("wallcutoff")) << log.text();
    }
    zvu_tracer_forget_threads();
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrTracer_SignIn(nullptr, "recorder"));
    LogCapture log;
    ZVIVS_SDK_Utils_ThrTracer_Stamp("cat", "B", &i);
    EXPECT_FALSE(log.has("wallcutoff")) << "without the variable nothing is held back";
}
