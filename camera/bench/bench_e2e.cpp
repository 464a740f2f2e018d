// The real executable on unpaced walker scenarios, per road and picture size: frames per second
// of the channel (wall time between the 20th and the last delivered frame), CPU per frame over
// the same frames (the child's user and system time, all its threads, read from /proc at both
// ends; cpu_x_wall: how many processors the road keeps busy) and over the whole run with its
// start and stop (run_cpu_ms_per_frame), each beside one memcpy of the NV12 frame timed in the
// same run (x_memcpy: how many such copies one frame costs).
//
// Roads: "detector" (the IVS plug-in with the walker detector), "motion" (the IVS plug-in with
// the empty detector: motion alone), "program" (the workflows' test plug-in in the IVS entry's
// place: the program's own cost), and "plaza" (real video, BM_Plaza: the plaza scenario's
// 768 x 576 people with the HOG people package). A road whose plug-in cannot start reports the
// error.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "camera/test/CameraRun.h"

namespace {

using kv::e2e::CameraRun;
using kv::e2e::Plugin;
using Clock = std::chrono::steady_clock;

const uint32_t kFrames = 200;
const uint32_t kWarmUp = 20;

enum Road { Detector = 0, Motion = 1, Program = 2 };

double memcpySeconds(size_t bytes) {
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    const int n = 50;
    auto begin = Clock::now();
    for (int i = 0; i < n; ++i) {
        a[static_cast<size_t>(i) % bytes] = static_cast<uint8_t>(i);
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(Clock::now() - begin).count() / n;
}

size_t truthLines(const CameraRun& run) {
    std::ifstream in(run.outDir() + "/truth_0.jsonl");
    size_t n = 0;
    std::string line;
    while (std::getline(in, line)) ++n;
    return n;
}

// The user and system time (seconds) of this process's child named Kestravo, from its
// /proc/<pid>/stat; negative while there is none.
double childCpuSeconds() {
    const std::string self = std::to_string(::getpid());
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat)) continue;
        // pid (comm) state ppid ...: the name may hold spaces, so fields count from its ')'
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos ||
            stat.substr(open + 1, close - open - 1) != "Kestravo")
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::vector<std::string> f;
        for (std::string x; fields >> x;) f.push_back(x);
        // after the name: state (field 3), ppid (4) ... utime (14), stime (15)
        if (f.size() < 13 || f[1] != self) continue;
        return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    return -1.0;
}

// The e2e scene at width x height: the walker and the rules keep their place in the picture.
Json::Value video(int width, int height) {
    Json::Value v;
    v["paced"] = false;
    Json::Value& ch = v["channels"][0];
    ch["source"] = "scene", ch["width"] = width, ch["height"] = height, ch["fps"] = 25;
    ch["background"] = 64, ch["noise"] = 6, ch["seed"] = 1, ch["frames"] = kFrames;
    Json::Value& o = ch["objects"][0];
    o["shape"] = "walker", o["x"] = 20 * width / 640, o["y"] = 150 * height / 360;
    o["w"] = 24 * width / 640, o["h"] = 60 * height / 360;
    o["vx"] = 3 * width / 640 > 0 ? 3 * width / 640 : 1, o["vy"] = 0;
    o["enterFrame"] = 10, o["bounce"] = false, o["luma"] = 230;
    return v;
}

// Starts the laid-out run and times its channel from the 20th to the last of `frames` delivered
// frames; false (the state skipped with the reason) when the program did not get there.
bool timeRun(CameraRun& run, uint32_t frames, double copy, benchmark::State& state) {
    if (!run.start()) {
        state.SkipWithError(run.error().c_str());
        return false;
    }
    auto deadline = Clock::now() + std::chrono::seconds(240);
    Clock::time_point warm{}, last{};
    double warmCpu = -1.0, lastCpu = -1.0;
    while (Clock::now() < deadline && !run.businessFailed()) {
        size_t n = truthLines(run);
        if (n >= kWarmUp && warm == Clock::time_point{}) {
            warm = Clock::now();
            warmCpu = childCpuSeconds();
        }
        if (n >= frames) {
            last = Clock::now();
            lastCpu = childCpuSeconds();
            break;
        }
        if (run.waitForExit(0)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.stop(10);
    if (last == Clock::time_point{}) {
        state.SkipWithError(
            "the program did not analyse the scenario (a business failed, it ended or stalled)");
        return false;
    }
    const double seconds = std::chrono::duration<double>(last - warm).count();
    const double perFrame = seconds / (frames - kWarmUp);
    if (warmCpu < 0 || lastCpu < warmCpu) {
        state.SkipWithError("the program's CPU time could not be read from /proc");
        return false;
    }
    const auto& u = run.usage();
    const double cpu =
        (u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    const double cpuPerFrame = (lastCpu - warmCpu) / (frames - kWarmUp);
    state.SetIterationTime(perFrame);
    state.counters["fps"] = 1.0 / perFrame;
    state.counters["wall_ms_per_frame"] = perFrame * 1e3;
    state.counters["frame_x_memcpy"] = perFrame / copy;
    state.counters["cpu_ms_per_frame"] = cpuPerFrame * 1e3;
    state.counters["cpu_x_wall"] = cpuPerFrame / perFrame;
    state.counters["run_cpu_ms_per_frame"] = cpu / frames * 1e3;
    state.counters["cpu_frame_x_memcpy"] = cpuPerFrame / copy;
    state.counters["memcpy_us"] = copy * 1e6;
    return true;
}

void BM_Kestravo(benchmark::State& state) {
    const Road road = static_cast<Road>(state.range(0));
    const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
    const double copy = memcpySeconds(static_cast<size_t>(width) * height * 3 / 2);
    for (auto _ : state) {
        CameraRun run;
        if (!run.layOut(std::string(KV_SOURCE_DIR) + "/scenarios/e2e",
                        road == Program ? Plugin::Test : Plugin::Ivs) ||
            !run.writeScenarioFile("video.json", video(width, height)) ||
            !run.setAnalysisFormat(width, height, 25)) {
            state.SkipWithError(("laying out the root: " + run.error()).c_str());
            return;
        }
        if (road == Motion && !run.useDetector("empty")) {
            state.SkipWithError(run.error().c_str());
            return;
        }
        if (!timeRun(run, kFrames, copy, state)) return;
    }
}

void roads(benchmark::internal::Benchmark* b) {
    for (int road : {Detector, Motion, Program})
        for (auto size : {std::pair<int, int>{640, 360}, {1920, 1080}})
            b->Args({road, size.first, size.second});
}

BENCHMARK(BM_Kestravo)
    ->Apply(roads)
    ->ArgNames({"road", "w", "h"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The four-channels scenario unpaced on its first n channels (1, 2, 4): frames per second of
// all channels together (the frames delivered from the moment every channel has delivered its
// 20th frame to the moment every one has delivered its last), CPU per delivered frame over the same
// span, and, against the one-channel run of the same process (run first), how many times its frames
// the n channels give (x_one_channel). load is the machine's one-minute load average at the end of
// the span: the wall figures need free cores, the CPU per frame does not. The run counts only when
// every channel raised its own tripwire event (the scenario's test pins them).
double g_oneChannelFps = 0;

double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = -1;
    in >> one;
    return one;
}

void BM_Channels(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const uint32_t frames = 250;
    for (auto _ : state) {
        CameraRun run;
        if (!run.layOut(std::string(KV_SOURCE_DIR) + "/scenarios/four-channels", Plugin::Ivs)) {
            state.SkipWithError(("laying out the root: " + run.error()).c_str());
            return;
        }
        Json::Value video = run.scenarioFile("video.json"),
                    system = run.scenarioFile("system.json"),
                    platform = run.scenarioFile("platform.json");
        video["paced"] = false;
        video["channels"].resize(static_cast<Json::ArrayIndex>(n));
        for (Json::Value& ch : video["channels"]) ch["frames"] = frames;
        system["videoChannels"] = n;
        system["durationMs"] = 240000;  // a backstop: the bench stops the run itself
        platform["videoChannels"] = n;
        platform["businesses"].resize(static_cast<Json::ArrayIndex>(n));
        if (!run.writeScenarioFile("video.json", video) ||
            !run.writeScenarioFile("system.json", system) ||
            !run.writeScenarioFile("platform.json", platform) || !run.start()) {
            state.SkipWithError(("starting: " + run.error()).c_str());
            return;
        }
        // The fewest frames a channel has delivered, and all channels' frames together.
        auto delivered = [&run, n](size_t& total) {
            size_t least = SIZE_MAX;
            total = 0;
            for (int c = 0; c < n; ++c) {
                std::ifstream in(run.outDir() + "/truth_" + std::to_string(c) + ".jsonl");
                size_t lines = 0;
                for (std::string line; std::getline(in, line);) ++lines;
                least = std::min(least, lines);
                total += lines;
            }
            return least;
        };
        const auto deadline = Clock::now() + std::chrono::seconds(240);
        Clock::time_point warm{}, last{};
        double warmCpu = -1.0, lastCpu = -1.0;
        size_t warmTotal = 0, total = 0;
        while (Clock::now() < deadline && !run.businessFailed() && !run.waitForExit(0)) {
            const size_t least = delivered(total);
            if (least >= kWarmUp && warm == Clock::time_point{}) {
                warm = Clock::now();
                warmCpu = childCpuSeconds();
                warmTotal = total;
            }
            if (least >= frames) {
                last = Clock::now();
                lastCpu = childCpuSeconds();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const double load = loadAverage();
        if (last != Clock::time_point{}) run.waitForQuiet(1000, 20);  // the last events
        run.stop(10);
        if (last == Clock::time_point{} || warmCpu < 0 || lastCpu < warmCpu) {
            state.SkipWithError(
                "the program did not play the channels (a business failed, it "
                "ended or stalled, or /proc could not be read)");
            return;
        }
        const std::vector<kv::e2e::SeenEvent> events = kv::e2e::seenEvents(run);
        for (int c = 0; c < n; ++c) {
            int mine = 0;
            for (const auto& e : events)
                if (e.channel == c && e.action != "Stop" && e.code == "CrossLineDetection" &&
                    e.rule == "gate" + std::to_string(c))
                    ++mine;
            if (mine != 1) {
                state.SkipWithError(("channel " + std::to_string(c) + " raised " +
                                     std::to_string(mine) + " tripwire events, not 1")
                                        .c_str());
                return;
            }
        }
        const double seconds = std::chrono::duration<double>(last - warm).count();
        const double frameCount = static_cast<double>(static_cast<size_t>(n) * frames - warmTotal);
        const double fps = frameCount / seconds;
        if (n == 1) g_oneChannelFps = fps;
        state.SetIterationTime(seconds);
        state.counters["fps"] = fps;
        state.counters["fps_per_channel"] = fps / n;
        state.counters["cpu_ms_per_frame"] = (lastCpu - warmCpu) / frameCount * 1e3;
        state.counters["cpu_x_wall"] = (lastCpu - warmCpu) / seconds;
        state.counters["load"] = load;
        if (g_oneChannelFps > 0) state.counters["x_one_channel"] = fps / g_oneChannelFps;
    }
}

BENCHMARK(BM_Channels)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->ArgName("channels")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Real video, the whole road: the plaza scenario (768 x 576, 795 frames of people, the HOG people
// package) unpaced, with OpenCV's threads at 4. A camera at 10 frames/s keeps up when a frame
// costs at most 100 ms wall.
void BM_Plaza(benchmark::State& state) {
    const double copy = memcpySeconds(768 * 576 * 3 / 2);
    const char* was = std::getenv("OPENCV_FOR_THREADS_NUM");
    const std::string saved = was != nullptr ? was : "";
    ::setenv("OPENCV_FOR_THREADS_NUM", "4", 1);
    for (auto _ : state) {
        CameraRun run;
        Json::Value v;
        v["paced"] = false;
        v["channels"][0]["source"] = "file", v["channels"][0]["loop"] = false;
        v["channels"][0]["path"] = KV_VTEST_VIDEO;
        if (!run.layOut(std::string(KV_SOURCE_DIR) + "/scenarios/plaza", Plugin::Ivs) ||
            !run.writeScenarioFile("video.json", v)) {
            state.SkipWithError(("laying out the root: " + run.error()).c_str());
            break;
        }
        if (!timeRun(run, 795, copy, state)) break;
    }
    if (was != nullptr)
        ::setenv("OPENCV_FOR_THREADS_NUM", saved.c_str(), 1);
    else
        ::unsetenv("OPENCV_FOR_THREADS_NUM");
}

BENCHMARK(BM_Plaza)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
