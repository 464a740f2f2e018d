// The register-type ops, one run each, against their peers measured in the same run: the
// Proposal op against OpenCV DNN's proposal layer on the same maps, TopN against
// std::partial_sort, softmax and the weighted sum against plain loops.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <opencv2/dnn.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchCheck.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/nn/Context.h"
#include "plugins/common/nn/Graph.h"
#include "plugins/common/nn/ModelParser.h"
#include "plugins/common/nn/Node.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/bench/BenchBringUp.h"
#include "plugins/common/nn/zvop_nnx.h"

using namespace ZVOP::NNX;

namespace {

const int g_platform = [] {
    const int ret = nnbench::bringUp();
    ZVIVS_Kernels_RegisterUnitOps();
    return ret;
}();

std::vector<float> randomValues(size_t n, uint32_t seed, float lo, float hi) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// One node over a workspace of its own, fed with matrices of the bench.
struct OneNode {
    ZVModelParser parser;
    IGraph graph;
    rapidjson::Document doc;
    std::unique_ptr<INodeDef> def;
    Context* ctx = nullptr;
    std::unique_ptr<CWorkspace> ws;
    std::unique_ptr<INode> node;
    std::vector<zvop_matrix_t> mats;
    bool ok = false;

    explicit OneNode(const std::string& json) {
        zvivs_platform_config_t cfg{};
        cfg.byte_size = sizeof cfg;
        cfg.platform_type = 75;
        zvop_ctx_t c = nullptr;
        if (ZVOP_NNX_Ctx_Create(&c, &cfg) != 0) return;
        ctx = static_cast<Context*>(c);
        ws.reset(new CWorkspace("bench", ctx));
        doc.Parse(json.c_str());
        def.reset(CreatNodeDef(&parser, doc["type"].GetString(), &doc, {}));
        ok = def && def->m_error_code == 0;
    }
    zvop_matrix_t input(const std::string& blob, const std::vector<int32_t>& sizes,
                        const std::vector<float>& v) {
        zvop_matrix_t m = nullptr;
        ZVOP_Matrix_Create2(&m, static_cast<int32_t>(sizes.size()), sizes.data(), nullptr,
                            ZVOP_MATRIX_32F, nullptr, nullptr, 0);
        mats.push_back(m);
        ZVOP_Matrix_Write(m);
        std::memcpy(ZVOP_Matrix_Ptr2(m, nullptr), v.data(), v.size() * 4);
        if (!ws->has_buffer(blob)) ws->init_buffer(blob);
        ws->set_buffer_matrix(blob, "producer", m);
        return m;
    }
    bool build(int32_t batch) {
        if (!ok) return false;
        for (const std::string& b : def->m_bottom)
            if (!ws->has_buffer(b)) ws->init_buffer(b);
        for (const std::string& t : def->m_top)
            if (!ws->has_buffer(t)) ws->init_buffer(t);
        node.reset(ConstructNode(def.get(), &graph, ctx, ws.get()));
        if (!node) return false;
        node->m_batch_size = batch;
        for (int pass = 0; pass < 8 && !node->m_created; ++pass)
            if (node->create() != 0) return false;
        return node->m_created == 1;
    }
    // The benchmark's runs: every one returned 0 (else the benchmark fails).
    void runAll(benchmark::State& state) {
        int64_t failures = 0;
        for (auto _ : state) failures += node->run() != 0;
        kvbench::expect(state, failures == 0, std::to_string(failures) + " runs failed");
    }
    // The blob a node of this bench wrote, as floats (empty when it has none).
    std::vector<float> output(const std::string& blob, size_t n) {
        zvop_matrix_t m = nullptr;
        if (ws->get_buffer_matrix(blob, def->m_name, &m) != 0 || m == nullptr) return {};
        ZVOP_Matrix_Read(m);
        const auto* p = static_cast<const float*>(ZVOP_Matrix_Ptr2(m, nullptr));
        return p ? std::vector<float>(p, p + n) : std::vector<float>();
    }
    ~OneNode() {
        node.reset();
        ws.reset();
        for (zvop_matrix_t m : mats) ZVOP_Matrix_Destroy(m);
        if (ctx) ZVOP_NNX_Ctx_Destroy(ctx);
    }
};

// ---- Proposal ----
constexpr int kA = 9, kH = 38, kW = 50;

const std::vector<float>& scores() {
    static const std::vector<float> v = randomValues(2 * kA * kH * kW, 1, 0, 1);
    return v;
}
const std::vector<float>& deltas() {
    static const std::vector<float> v = randomValues(4 * kA * kH * kW, 2, -0.3f, 0.3f);
    return v;
}

void BM_ProposalOp(benchmark::State& state) {
    OneNode n(R"({"type": "Proposal", "name": "prop", "bottom": ["score", "delta", "info"],
                  "top": ["rois"], "param": {"ratio": [0.5, 1.0, 2.0], "scale": [8, 16, 32],
                  "feat_stride": 16, "base_size": 16, "min_size": 16, "pre_nms_topn": 6000,
                  "post_nms_topn": 300, "nms_thresh": 0.7}})");
    n.input("score", {1, 2 * kA, kH, kW}, scores());
    n.input("delta", {1, 4 * kA, kH, kW}, deltas());
    if (g_platform != 0 || !n.build(1)) {
        state.SkipWithError("the proposal node could not be built");
        return;
    }
    n.runAll(state);
}
BENCHMARK(BM_ProposalOp)->Unit(benchmark::kMillisecond);

void BM_ProposalOpenCv(benchmark::State& state) {
    const float ratio[3] = {0.5f, 1.0f, 2.0f}, scale[3] = {8, 16, 32};
    cv::dnn::LayerParams lp;
    lp.set("feat_stride", 16);
    lp.set("base_size", 16);
    lp.set("min_size", 16);
    lp.set("pre_nms_topn", 6000);
    lp.set("post_nms_topn", 300);
    lp.set("nms_thresh", 0.7f);
    lp.set("ratio", cv::dnn::DictValue::arrayReal(ratio, 3));
    lp.set("scale", cv::dnn::DictValue::arrayReal(scale, 3));
    cv::dnn::Net net;
    net.setInputsNames({"scores", "deltas", "im_info"});
    const int id = net.addLayer("proposal", "Proposal", lp);
    for (int i = 0; i < 3; ++i) net.connect(0, i, id, i);
    const int ss[4] = {1, 2 * kA, kH, kW}, ds[4] = {1, 4 * kA, kH, kW}, is[2] = {1, 3};
    std::vector<float> s = scores(), d = deltas();
    float info[3] = {kH * 16.0f, kW * 16.0f, 1.0f};
    net.setInput(cv::Mat(4, ss, CV_32F, s.data()), "scores");
    net.setInput(cv::Mat(4, ds, CV_32F, d.data()), "deltas");
    net.setInput(cv::Mat(2, is, CV_32F, info), "im_info");
    for (auto _ : state) benchmark::DoNotOptimize(net.forward("proposal"));
}
BENCHMARK(BM_ProposalOpenCv)->Unit(benchmark::kMillisecond);

// ---- TopN: 100 best of 20000 scores ----
constexpr int kCandidates = 20000, kTop = 100;

void BM_TopNOp(benchmark::State& state) {
    OneNode n(R"({"type": "TopN", "name": "top", "bottom": ["s"], "top": ["hits"],
                  "param": {"top_num": [100]}})");
    n.input("s", {1, kCandidates}, randomValues(kCandidates, 3, 0, 1));
    if (g_platform != 0 || !n.build(1)) {
        state.SkipWithError("the TopN node could not be built");
        return;
    }
    n.runAll(state);
}
BENCHMARK(BM_TopNOp);

void BM_TopNPartialSort(benchmark::State& state) {
    const std::vector<float> v = randomValues(kCandidates, 3, 0, 1);
    std::vector<int32_t> idx(kCandidates);
    for (auto _ : state) {
        std::iota(idx.begin(), idx.end(), 0);
        std::partial_sort(idx.begin(), idx.begin() + kTop, idx.end(),
                          [&](int32_t a, int32_t b) { return v[a] > v[b]; });
        benchmark::DoNotOptimize(idx.data());
    }
}
BENCHMARK(BM_TopNPartialSort);

// ---- softmax over rows of 1000 ----
constexpr int kRows = 64, kCols = 1000;

void BM_SoftmaxOp(benchmark::State& state) {
    OneNode n(R"({"type": "Algutils", "name": "sm", "bottom": ["x"], "top": ["y"],
                  "param": {"alg_type": "softmax", "axis": 1}})");
    n.input("x", {kRows, kCols}, randomValues(kRows * kCols, 4, -3, 3));
    if (g_platform != 0 || !n.build(1)) {
        state.SkipWithError("the softmax node could not be built");
        return;
    }
    n.runAll(state);
    if (state.error_occurred()) return;
    // The plain loop's rows (below) on the same values.
    const std::vector<float> x = randomValues(kRows * kCols, 4, -3, 3), y = n.output("y", x.size());
    float worst = y.empty() ? 1 : 0;
    for (int r = 0; r < kRows && !y.empty(); ++r) {
        const float* a = &x[r * kCols];
        const float mx = *std::max_element(a, a + kCols);
        float sum = 0;
        for (int c = 0; c < kCols; ++c) sum += std::exp(a[c] - mx);
        for (int c = 0; c < kCols; ++c)
            worst = std::max(worst, std::abs(y[r * kCols + c] - std::exp(a[c] - mx) / sum));
    }
    kvbench::expect(state, worst <= 1e-5f,
                    "softmax values " + std::to_string(worst) + " off the plain loop's");
}
BENCHMARK(BM_SoftmaxOp);

void BM_SoftmaxLoop(benchmark::State& state) {
    const std::vector<float> x = randomValues(kRows * kCols, 4, -3, 3);
    std::vector<float> y(x.size());
    for (auto _ : state) {
        for (int r = 0; r < kRows; ++r) {
            const float* a = &x[r * kCols];
            float* b = &y[r * kCols];
            const float mx = *std::max_element(a, a + kCols);
            float sum = 0;
            for (int c = 0; c < kCols; ++c) sum += b[c] = std::exp(a[c] - mx);
            for (int c = 0; c < kCols; ++c) b[c] /= sum;
        }
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(BM_SoftmaxLoop);

// ---- weighted sum of three [1, 64, 64, 64] maps ----
constexpr int kElems = 64 * 64 * 64;

void BM_WeightedSumOp(benchmark::State& state) {
    OneNode n(R"({"type": "Algutils", "name": "ws", "bottom": ["a", "b", "c"], "top": ["y"],
                  "param": {"alg_type": "weights_sum", "weights": [0.5, 2.0, -1.0]}})");
    for (int i = 0; i < 3; ++i)
        n.input(std::string(1, static_cast<char>('a' + i)), {1, 64, 64, 64},
                randomValues(kElems, 5 + i, -1, 1));
    if (g_platform != 0 || !n.build(1)) {
        state.SkipWithError("the weighted-sum node could not be built");
        return;
    }
    n.runAll(state);
    if (state.error_occurred()) return;
    const std::vector<float> y = n.output("y", kElems);
    std::vector<std::vector<float>> in;
    for (int i = 0; i < 3; ++i) in.push_back(randomValues(kElems, 5 + i, -1, 1));
    float worst = y.empty() ? 1 : 0;
    for (int e = 0; e < kElems && !y.empty(); ++e)
        worst = std::max(worst, std::abs(y[e] - (0.5f * in[0][e] + 2.0f * in[1][e] - in[2][e])));
    kvbench::expect(state, worst <= 1e-5f,
                    "weighted sums " + std::to_string(worst) + " off the plain loop's");
}
BENCHMARK(BM_WeightedSumOp);

void BM_WeightedSumLoop(benchmark::State& state) {
    std::vector<std::vector<float>> in;
    for (int i = 0; i < 3; ++i) in.push_back(randomValues(kElems, 5 + i, -1, 1));
    const float w[3] = {0.5f, 2.0f, -1.0f};
    std::vector<float> y(kElems);
    for (auto _ : state) {
        for (int e = 0; e < kElems; ++e) y[e] = w[0] * in[0][e] + w[1] * in[1][e] + w[2] * in[2][e];
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(BM_WeightedSumLoop);

}  // namespace
