// The tracker's frame command against a ByteTrack-style matcher on the same synthetic detections
// (50 pedestrians a frame), and its matching solver against plain greedy matching on the worst-case
// table size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "platform/path/TestRoot.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ivs/tracker/src/mot_matching.h"
#include "plugins/ivs/tracker/test/mot_scene.h"

namespace {

// The plug-in's utility layer, up once for the whole run, as the plug-in brings it up.
bool environmentUp() {
    static std::unique_ptr<kv::test::ScopedCameraRoot> root;
    static const bool up = [] {
        root = std::make_unique<kv::test::ScopedCameraRoot>();
        if (ZVIVS_SDK_Init() != 0) return false;
        ZVIVS_ImgProc_RegisterUnitOps();
        ZVIVS_Kernels_RegisterUnitOps();
        alg_log_set_level("mot", 1);
        return true;
    }();
    return up;
}

const std::vector<mottest::Frame>& crowd() {
    static const std::vector<mottest::Frame> scene = [] {
        mottest::SceneSpec spec;
        spec.people = 50;
        spec.frames = 400;
        return mottest::makeScene(spec);
    }();
    return scene;
}

void BM_TrackerFrame(benchmark::State& state) {
    if (!environmentUp()) {
        state.SkipWithError("utility layer did not come up");
        return;
    }
    const auto& scene = crowd();
    mottest::Tracker::Options o;
    o.alg_sub_type = static_cast<int>(state.range(0));
    o.max_det = 128;
    o.max_trk = 128;
    double idf1 = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<mottest::Tracker>(o);
        if (!t->ok()) {
            state.SkipWithError("tracker creation failed");
            return;
        }
        std::vector<std::vector<mottest::Hyp>> hyps;
        hyps.reserve(scene.size());
        state.ResumeTiming();
        for (const auto& f : scene) {
            mot_output_t* out = nullptr;
            t->process(f.dets, &out);
            state.PauseTiming();
            hyps.push_back(t->hyps(out));
            state.ResumeTiming();
        }
        state.PauseTiming();
        idf1 = mottest::scoreTracks(scene, hyps).idf1;
        t.reset();
        state.ResumeTiming();
    }
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(scene.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["IDF1"] = idf1;
}
BENCHMARK(BM_TrackerFrame)->Arg(7)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ByteTrackStyleFrame(benchmark::State& state) {
    const auto& scene = crowd();
    double idf1 = 0;
    for (auto _ : state) {
        mottest::ByteTrackLike b;
        std::vector<std::vector<mottest::Hyp>> hyps;
        hyps.reserve(scene.size());
        for (const auto& f : scene) hyps.push_back(b.update(f.dets));
        state.PauseTiming();
        idf1 = mottest::scoreTracks(scene, hyps).idf1;
        state.ResumeTiming();
    }
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(scene.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["IDF1"] = idf1;
}
BENCHMARK(BM_ByteTrackStyleFrame)->Unit(benchmark::kMillisecond);

constexpr int kSide = 600;

std::vector<float> randomTable() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(kSide) * kSide);
    for (float& x : v) x = u(rng);
    return v;
}

void BM_SolverMutualBest600(benchmark::State& state) {
    if (!environmentUp()) {
        state.SkipWithError("utility layer did not come up");
        return;
    }
    const int use_zvop = static_cast<int>(state.range(0));
    const auto table = randomTable();
    const uint32_t size = zvmot::MatchingMatrixCalcMem(kSide, kSide, use_zvop) + 4096;
    std::vector<uint8_t> buf(size);
    zvmot::MOT_MemPool pool;
    zvmot::MOT_MemPoolInit(&pool, buf.data(), static_cast<int64_t>(buf.size()));
    static const uint8_t kPlatform[112] = {112};
    zvmot::mot_matching_matrix_t* m =
        zvmot::MatchingMatrixCreate(kPlatform, kSide, kSide, &pool, use_zvop);
    if (!m) {
        state.SkipWithError("matrix creation failed");
        return;
    }
    int pairs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zvmot::MatchingMatrixReset(m);
        std::copy(table.begin(), table.end(), m->cost);
        state.ResumeTiming();
        zvmot::MatchingMatrixWBSolved(m, kSide, kSide, 0, 0, 0.1f);
        state.PauseTiming();
        pairs = 0;
        for (int r = 0; r < kSide; ++r) pairs += m->row_match[r] > 0;
        state.ResumeTiming();
    }
    zvmot::MatchingMatrixDestory(m);
    state.counters["pairs"] = pairs;
}
BENCHMARK(BM_SolverMutualBest600)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Plain greedy: every cell above the threshold, best first, each row and column once.
void BM_GreedyPairs600(benchmark::State& state) {
    const auto table = randomTable();
    struct Cell {
        float v;
        int r, c;
    };
    std::vector<Cell> cells;
    cells.reserve(table.size());
    std::vector<char> ur(kSide), uc(kSide);
    int pairs = 0;
    for (auto _ : state) {
        cells.clear();
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c) {
                const float v = table[static_cast<size_t>(r) * kSide + c];
                if (v > 0.1f) cells.push_back({v, r, c});
            }
        std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.v > b.v; });
        std::fill(ur.begin(), ur.end(), 0);
        std::fill(uc.begin(), uc.end(), 0);
        pairs = 0;
        for (const Cell& x : cells) {
            if (ur[x.r] || uc[x.c]) continue;
            ur[x.r] = uc[x.c] = 1;
            ++pairs;
        }
        benchmark::DoNotOptimize(pairs);
    }
    state.counters["pairs"] = pairs;
}
BENCHMARK(BM_GreedyPairs600)->Unit(benchmark::kMillisecond);

}  // namespace
