// Frame to result block on the IVS workflow: a 1080p NV12 frame handed to Process, analysed by
// the test plug-in, turned into a block by the result thread and copied out by GetResult; against
// a plain loop that copies the frame descriptor and writes a block of the same size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/dsp/dsp_core.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_table.h"
#include "platform/sdk/zvop_yuv.h"

namespace {

// Initialised before main runs, so the variable is in the environment before camera() starts the
// core. The last argument replaces a value already set.
const int g_sched = ::setenv("KESTRAVO_OSA_SCHED", "default", 1);

// The directory is made first because ofstream doesn't create one. The temporary stream closes at
// the end of its statement, so the text is on file when this returns.
void write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// The four callbacks answer 0 so that the workflow sees each request to its host succeed.
int okFormat(SI_SERVICE*, const SI_FORMAT_REQ*) {
    return 0;
}
// Nothing to give back: the frame's pixels belong to picture(), which lives until the program
// ends.
int okRelease(SI_SERVICE*, uint32_t) {
    return 0;
}
int okControl(SI_SERVICE*, uint32_t) {
    return 0;
}
int okHook(SI_SERVICE*, uint32_t) {
    return 0;
}

// A camera root with the plug-in and the configurations, and the core's pools and tables.
struct Camera {
    std::string root;
    bool ok = false;
    // The order counts: the root variable, the plug-in copy and both configurations have to be in
    // place, and the tables filled, before DSP_start.
    Camera() {
        // A writable array, since mkdtemp replaces the X letters in place.
        char pattern[] = "/tmp/kestravo-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        ::setenv("KESTRAVO_ROOT", root.c_str(), 1);
        std::filesystem::create_directories(root + "/app/alg/ivs");
        std::filesystem::copy_file(WKFL_BENCH_PLUGIN, root + "/app/alg/libwkfl_test_ivs.so");
        write(root + "/app/alg/ivs/cfg.json", "{}");
        write(root + "/app/pd/sys_ai_pd_cfg",
              R"({"algCfg": [{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneNormal",
            "dlopenAlgLibEn": 1, "algLibPath": "./alg/libwkfl_test_ivs.so", "cfgFilePath": "./alg/ivs/cfg.json",
            "rulesMaxNum": 4, "alertMaxNum": 2, "detectMaxNum": 16}]}]})");
        // The size and format here must agree with kW, kH and the NV12 frame that frameToBlock
        // hands in.
        write(root + "/app/pd/sys_ai_svc_cfg",
              R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": "videoAnalyseSceneNormal",
            "service": "Ivs", "cost": [1], "vigrp": "v"}]}], "videoCfg": [{"tag": "v", "video": {"mode": "polling",
            "fps": 25, "dataFormat": [{"id": 0, "imgWidth": 1920, "imgHeight": 1080, "imgFormat": "NV12"}]}}]})");
        WKFL_tableFill();
        ok = DSP_start() == 0;
    }
    // The core is stopped before its files are removed, and only if it started. The error_code
    // form of remove_all reports a failure without throwing, which a destructor needs.
    ~Camera() {
        if (ok) DSP_stop();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// Starts the core at the first call and keeps it. Google Benchmark may run a benchmark function
// several times while it settles the iteration count, and those runs share one core.
Camera& camera() {
    static Camera c;
    return c;
}

constexpr int kW = 1920, kH = 1080;

// A grey NV12 picture, 1920 * 1080 * 3 / 2 = 3110400 bytes of 60, with a bright square of 200 by
// 200 pixels whose corner is at (800, 400).
std::vector<uint8_t>& picture() {
    static std::vector<uint8_t> p = [] {
        std::vector<uint8_t> v(static_cast<size_t>(kW) * kH * 3 / 2, 60);
        for (int y = 400; y < 600; ++y)
            std::memset(&v[static_cast<size_t>(y) * kW + 800], 240, 200);
        return v;
    }();
    return p;
}

void frameToBlock(benchmark::State& state) {
    if (!camera().ok) {
        state.SkipWithError("core did not start");
        return;
    }
    const WkfBox* row = WKFL_ivsRow();
    SubIliParam p{};
    p.srvId = 0;
    p.sceneType = 0;
    p.OpSetFormat = okFormat;
    p.OpReleaseData = okRelease;
    p.OpControl = okControl;
    p.OpNonRtResultHook = okHook;
    void* w = nullptr;
    if (row->OpCreate(&p, &w) != 0) {
        state.SkipWithError("create failed");
        return;
    }
    // A message is a 32-byte header followed by its body, so body offsets count from byte 32.
    std::vector<uint8_t> rule(852 + 32, 0);
    auto* hdr = reinterpret_cast<IVF_CMD_HDR*>(rule.data());
    hdr->tag = IVF_TAG('I', 'S', 'E', 'T');
    hdr->bodyLen = 852;
    uint8_t* b = rule.data() + 32;
    b[1] = 1, b[2] = 1, b[3] = 1, b[6] = 1;
    uint32_t v = 1;
    std::memcpy(b + 24, &v, 4);
    v = 0x10002;
    std::memcpy(b + 28, &v, 4);
    std::memcpy(b + 304, &v, 4);
    // Four corners spanning 0 to 1023 both ways. Their count goes to body byte 36 and the points
    // follow at 40.
    const int16_t pts[8] = {0, 0, 1023, 0, 1023, 1023, 0, 1023};
    v = 4;
    std::memcpy(b + 36, &v, 4);
    std::memcpy(b + 40, pts, sizeof pts);
    row->OpConfig(w, rule.data());
    std::vector<uint8_t> iven(36, 0);
    reinterpret_cast<IVF_CMD_HDR*>(iven.data())->tag = IVF_TAG('I', 'V', 'E', 'N');
    reinterpret_cast<IVF_CMD_HDR*>(iven.data())->bodyLen = 4;
    // Sets the lowest byte of the body's first word, which makes the word 1 on a little-endian
    // machine.
    iven[32] = 1;
    row->OpConfig(w, iven.data());
    // Asked after both commands, so the buffer fits the configured workflow.
    const int size = row->OpGetResultSize(w);
    std::vector<uint8_t> out(static_cast<size_t>(size) + 8);
    ZVOP_YUV_FRAME f{};
    f.width = kW, f.height = kH, f.stride = kW, f.format = ZVOP_YUV_FMT_NV12;
    // The descriptor refers to the picture and doesn't copy it.
    f.virAddr = reinterpret_cast<uintptr_t>(picture().data());
    uint32_t seq = 1;
    for (auto _ : state) {
        f.frmSeq = seq++;
        row->OpProcess(w, &f);
        // Each result is fetched before the next frame goes in, so the figure is the time of one
        // frame's whole path, not throughput with frames overlapping.
        if (row->OpGetResult(w, out.data(), 1000) != 0) {
            state.SkipWithError("no result");
            // SkipWithError doesn't leave the loop by itself. The break does, and the workflow is
            // still deleted below.
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["block_bytes"] = size;
    row->OpDelete(w);
}
// Wall-clock time, because the work happens partly on other threads and the caller's CPU time
// would miss it.
BENCHMARK(frameToBlock)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer: what a frame costs at the least, the descriptor copied and a block of that size
// written and copied out.
void plainCopy(benchmark::State& state) {
    // A fixed number, so it has to follow a change of that configuration. The block_bytes counter
    // of frameToBlock shows the real size.
    const size_t size = 15360;  // the IVS result size of the configuration above
    std::vector<uint8_t> slot(size), out(size + 8);
    ZVOP_YUV_FRAME f{}, copy{};
    f.width = kW, f.height = kH;
    uint32_t seq = 1;
    for (auto _ : state) {
        f.frmSeq = seq++;
        // Copies the descriptor only; no pixel is read here.
        std::memcpy(&copy, &f, sizeof f);
        std::memset(slot.data(), 0, size);
        std::memcpy(slot.data() + 20, &copy.frmSeq, 4);
        std::memcpy(out.data() + 8, slot.data(), size);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(plainCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
