// The detection road of the bright-square detector on a 1080p NV12 frame: the framework's engine
// run (pre-processing, inference on the NPU stand-in, YOLO decoding) against the same network
// through OpenCV (colour conversion, letterbox, blobFromImage, Net::forward, a plain v5 decode and
// NMSBoxes), with the share of the framework's own steps; and the YOLO decoding of the network's
// 8400 cells, the node against the plain decode; and the engine's calls of a frame around the
// run (binding the picture, reading the records) against the least such calls can do.
#include <benchmark/benchmark.h>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchCheck.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/nn/Engine.h"
#include "plugins/common/nn/Net.h"
#include "plugins/common/nn/Node.h"
#include "plugins/common/nn/bench/BenchBringUp.h"
#include "plugins/common/nn/test/AllocationCount.h"
#include "plugins/common/nn/zvop_nnx.h"

namespace {

constexpr int kW = 1920, kH = 1080, kNet = 640;
const int kStrides[3] = {8, 16, 32};

std::string path(const char* name) {
    return std::string(KV_NN_NODE_TEST_PACKAGES_DIR) + "/" + name;
}

std::string readText(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(f)), {});
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

const int g_platform = [] {
    const int ret = nnbench::bringUp();
    ZVIVS_ImgProc_RegisterUnitOps();
    return ret;
}();

// The NV12 frame: grey 128 with two bright squares.
std::vector<uint8_t> frameBytes() {
    std::vector<uint8_t> f(static_cast<size_t>(kW) * kH * 3 / 2, 128);
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c)
            if ((r >= 300 && r < 400 && c >= 300 && c < 400) ||
                (r >= 700 && r < 820 && c >= 1400 && c < 1520))
                f[static_cast<size_t>(r) * kW + c] = 255;
    return f;
}

struct Road {
    zvop_ctx_t ctx = nullptr;
    zvop_graph_t graph = nullptr;
    zvop_engine_t engine = nullptr;
    zvop_image_t image = nullptr;
    bool ok = false;
    Road() {
        zvivs_platform_config_t cfg{};
        cfg.byte_size = sizeof cfg;
        cfg.platform_type = 75;
        ok = ZVOP_NNX_Ctx_Create(&ctx, &cfg) == 0 &&
             ZVOP_NNX_Graph_Create(&graph, path("bright_square_b1.nnx").c_str(),
                                   readText(path("model.key")).c_str()) == 0 &&
             ZVOP_NNX_Engine_Create(&engine, graph, ctx) == 0 &&
             ZVOP_Image_Create(&image, kW, kH, ZVOP_IVS_COLORSPACE_YUV420SP, ZVOP_MATRIX_8U,
                               nullptr, 0, 0) == 0;
        if (!ok) return;
        const std::vector<uint8_t> f = frameBytes();
        size_t at = 0;
        for (int32_t k = 0; k < ZVOP_Image_MatrixNumber(image); ++k) {
            zvop_matrix_t plane = ZVOP_Image_GetMatrix(image, k);
            ZVOP_Matrix_Write(plane);
            const size_t bytes = static_cast<size_t>(ZVOP_Matrix_Size(plane, 1)) *
                                 static_cast<size_t>(ZVOP_Matrix_ElementSize(plane));
            for (int32_t r = 0; r < ZVOP_Matrix_Size(plane, 0); ++r, at += bytes)
                std::memcpy(ZVOP_Matrix_Ptr(plane, r, 0), f.data() + at, bytes);
        }
    }
    ~Road() {
        if (engine) ZVOP_NNX_Engine_Destroy(engine);
        if (graph) ZVOP_NNX_Graph_Destroy(graph);
        if (ctx) ZVOP_NNX_Ctx_Destroy(ctx);
        if (image) ZVOP_Image_Destroy(image);
    }
    ZVOP::NNX::CSerialNet* net() const {
        return static_cast<ZVOP::NNX::CEngine*>(engine)->m_core->m_net;
    }
    int32_t records() {
        int32_t type = 0;
        zvop_matrix_t m = nullptr;
        int32_t start = 0, n = 0;
        if (ZVOP_NNX_Engine_GetResult(engine, "dets", &type, &m) != 0) return -1;
        ZVOP_Matrix_GetActiveRange(m, 0, &start, &n);
        return n;
    }
};

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

int decodePlain(const std::vector<cv::Mat>& layers, float thresh, std::vector<cv::Rect2d>* boxes,
                std::vector<float>* scores);

// The detector's layers on the bench's frame through OpenCV's DNN, with the same preparation.
std::vector<cv::Mat> cvLayers() {
    cv::dnn::Net net = cv::dnn::readNetFromONNX(path("bright_square.onnx"));
    std::vector<uint8_t> frame = frameBytes();
    const cv::Mat nv12(kH * 3 / 2, kW, CV_8UC1, frame.data());
    cv::Mat rgb, small, boxed;
    cv::cvtColor(nv12, rgb, cv::COLOR_YUV2RGB_NV12);
    cv::resize(rgb, small, cv::Size(kNet, kNet * kH / kW));
    const int pad = (kNet - small.rows) / 2;
    cv::copyMakeBorder(small, boxed, pad, kNet - small.rows - pad, 0, 0, cv::BORDER_CONSTANT,
                       cv::Scalar::all(130));
    net.setInput(cv::dnn::blobFromImage(boxed, 1.0 / 48, cv::Size(), cv::Scalar::all(160)),
                 "images");
    std::vector<cv::Mat> outs;
    net.forward(outs, std::vector<std::string>{"out8", "out16", "out32"});
    return outs;
}

// The records the peer finds on the frame: the framework's road must find as many.
int peerRecords() {
    static const int n = [] {
        std::vector<cv::Rect2d> boxes;
        std::vector<float> scores;
        return decodePlain(cvLayers(), 0.5f, &boxes, &scores);
    }();
    return n;
}

void expectPeerRecords(benchmark::State& state, int64_t failures, int32_t found) {
    if (!kvbench::expect(state, failures == 0, std::to_string(failures) + " runs failed")) return;
    kvbench::expect(
        state, found > 0 && found == peerRecords(),
        std::to_string(found) + " records, OpenCV's road finds " + std::to_string(peerRecords()));
}

void BM_RoadFramework(benchmark::State& state) {
    Road road;
    if (!road.ok) {
        state.SkipWithError("the detector package did not open");
        return;
    }
    // Each node's share of a run, from the net's own profile of its node runs.
    zvop_nnx_perf_switch_t perf{1, 1 << 30, 0, 0, nullptr};
    ZVOP_NNX_Node_Control(road.engine, nullptr, ZVOP_NNX_NODE_SET_PERF_SWITCH, &perf);
    double total = 0.0;
    int32_t found = 0;
    int64_t failures = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        failures += ZVOP_NNX_Engine_SetInputImg(road.engine, "data", &road.image, 1) != 0;
        failures += ZVOP_NNX_Engine_Run(road.engine) != 0;
        found = road.records();
        total += seconds(t0, std::chrono::steady_clock::now());
    }
    expectPeerRecords(state, failures, found);
    const double n = static_cast<double>(state.iterations());
    double inNodes = 0;
    const ZVOP::NNX::CSerialNet* net = road.net();
    for (size_t i = 0; i < net->m_nodes.size(); ++i) {
        const double s = 1e-6 * static_cast<double>(net->m_node_time[i]);
        state.counters[net->m_nodes[i]->m_name + "_ms"] = 1e3 * s / n;
        inNodes += s;
    }
    perf.on = 0;
    ZVOP_NNX_Node_Control(road.engine, nullptr, ZVOP_NNX_NODE_SET_PERF_SWITCH, &perf);
    state.counters["records"] = found;
    // The framework's own share: what a run costs beyond the work of its nodes.
    state.counters["framework_share_%"] = 100.0 * (total - inNodes) / total;
}
BENCHMARK(BM_RoadFramework)->Unit(benchmark::kMillisecond);

// Records of a v5 layer set: sigmoid decode of every cell above the threshold, then NMSBoxes.
int decodePlain(const std::vector<cv::Mat>& layers, float thresh, std::vector<cv::Rect2d>* boxes,
                std::vector<float>* scores) {
    boxes->clear();
    scores->clear();
    auto sg = [](float v) { return 1.0f / (1.0f + std::exp(-v)); };
    for (int l = 0; l < 3; ++l) {
        const cv::Mat& o = layers[static_cast<size_t>(l)];
        const int H = o.size[2], W = o.size[3], s = kStrides[l];
        const float* p = o.ptr<float>();
        const int plane = H * W;
        for (int i = 0; i < plane; ++i) {
            const float score = sg(p[4 * plane + i]) * sg(p[5 * plane + i]);
            if (score <= thresh) continue;
            const int r = i / W, c = i % W;
            const float x = (2 * sg(p[i]) - 0.5f + c) * s,
                        y = (2 * sg(p[plane + i]) - 0.5f + r) * s;
            const float w = 32 * std::pow(2 * sg(p[2 * plane + i]), 2.0f);
            const float h = 32 * std::pow(2 * sg(p[3 * plane + i]), 2.0f);
            boxes->emplace_back(x - w / 2, y - h / 2, w, h);
            scores->push_back(score);
        }
    }
    std::vector<int> keep;
    cv::dnn::NMSBoxes(*boxes, *scores, thresh, 0.45f, keep);
    return static_cast<int>(keep.size());
}

void BM_RoadOpenCV(benchmark::State& state) {
    cv::dnn::Net net = cv::dnn::readNetFromONNX(path("bright_square.onnx"));
    std::vector<uint8_t> frame = frameBytes();
    const cv::Mat nv12(kH * 3 / 2, kW, CV_8UC1, frame.data());
    cv::Mat rgb, small, boxed, blob;
    std::vector<cv::Mat> outs;
    std::vector<cv::Rect2d> boxes;
    std::vector<float> scores;
    const std::vector<std::string> names{"out8", "out16", "out32"};
    int found = 0;
    for (auto _ : state) {
        cv::cvtColor(nv12, rgb, cv::COLOR_YUV2RGB_NV12);
        cv::resize(rgb, small, cv::Size(kNet, kNet * kH / kW));
        const int pad = (kNet - small.rows) / 2;
        cv::copyMakeBorder(small, boxed, pad, kNet - small.rows - pad, 0, 0, cv::BORDER_CONSTANT,
                           cv::Scalar::all(130));
        blob = cv::dnn::blobFromImage(boxed, 1.0 / 48, cv::Size(), cv::Scalar::all(160), false,
                                      false, CV_32F);
        net.setInput(blob, "images");
        net.forward(outs, names);
        found = decodePlain(outs, 0.5f, &boxes, &scores);
    }
    state.counters["records"] = found;
}
BENCHMARK(BM_RoadOpenCV)->Unit(benchmark::kMillisecond);

void BM_YoloDecodeNode(benchmark::State& state) {
    Road road;
    if (!road.ok || ZVOP_NNX_Engine_SetInputImg(road.engine, "data", &road.image, 1) != 0 ||
        ZVOP_NNX_Engine_Run(road.engine) != 0) {
        state.SkipWithError("the detector did not run");
        return;
    }
    ZVOP::NNX::INode* yolo = road.net()->m_nodes.back();
    int64_t failures = 0;
    for (auto _ : state) failures += yolo->run() != 0;
    expectPeerRecords(state, failures, road.records());
    state.counters["records"] = road.records();
    state.counters["cells"] = 80 * 80 + 40 * 40 + 20 * 20;
}
BENCHMARK(BM_YoloDecodeNode)->Unit(benchmark::kMicrosecond);

void BM_YoloDecodePlain(benchmark::State& state) {
    const std::vector<cv::Mat> outs = cvLayers();
    std::vector<cv::Rect2d> boxes;
    std::vector<float> scores;
    int found = 0;
    for (auto _ : state) found = decodePlain(outs, 0.5f, &boxes, &scores);
    state.counters["records"] = found;
}
BENCHMARK(BM_YoloDecodePlain)->Unit(benchmark::kMicrosecond);

// The calls of a frame around the run on the road's engine: bind the picture to "data", read
// "dets"; with the allocations per frame.
void BM_FrameCalls(benchmark::State& state) {
    Road road;
    if (!road.ok || ZVOP_NNX_Engine_SetInputImg(road.engine, "data", &road.image, 1) != 0 ||
        ZVOP_NNX_Engine_Run(road.engine) != 0) {
        state.SkipWithError("the detector package did not open");
        return;
    }
    int32_t type = 0;
    zvop_matrix_t m = nullptr;
    nntest::AllocationCount count;
    int64_t failures = 0;
    for (auto _ : state) {
        failures += ZVOP_NNX_Engine_SetInputImg(road.engine, "data", &road.image, 1) != 0;
        failures += ZVOP_NNX_Engine_GetResult(road.engine, "dets", &type, &m) != 0;
        benchmark::DoNotOptimize(m);
    }
    kvbench::expect(state, failures == 0, std::to_string(failures) + " calls failed");
    state.counters["allocs_per_frame"] =
        static_cast<double>(count.stop()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FrameCalls);

// The least the same calls do: the handle copied into a kept list, and both names looked up in
// a table of the blobs.
void BM_FrameCallsPeer(benchmark::State& state) {
    Road road;
    std::map<std::string, std::vector<zvop_image_t>, std::less<>> blobs{{"data", {}}, {"dets", {}}};
    blobs["data"].reserve(1);
    const char* input = "data";
    const char* output = "dets";
    benchmark::DoNotOptimize(input);
    benchmark::DoNotOptimize(output);
    nntest::AllocationCount count;
    for (auto _ : state) {
        blobs.find(input)->second.assign(&road.image, &road.image + 1);
        auto it = blobs.find(output);
        benchmark::DoNotOptimize(it);
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(count.stop()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FrameCallsPeer);

}  // namespace
