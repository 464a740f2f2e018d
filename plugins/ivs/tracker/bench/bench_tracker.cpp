// The tracker's frame command against a ByteTrack-style matcher on the same synthetic detections
// (50 pedestrians a frame, 400 frames), with the identity figures of both (IDF1, identity switches
// and switches per 100 crossings of two people) and a digest of the tracker's outputs; and its
// matching solver against plain greedy matching on the worst-case table size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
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

// What one run of the tracker over the scene gives: its identity figures and the digest of every
// output record, so that two builds can be compared frame for frame.
struct RunFigures {
    mottest::Score score;
    uint64_t digest = 0;
};

mottest::Tracker::Options trackerOptions(int sub_type, bool shipped) {
    mottest::Tracker::Options o;
    o.alg_sub_type = sub_type;
    o.max_det = 128;
    o.max_trk = 128;
    if (shipped) o.config_file = KV_MOT_CONFIG_DIR "/mot_init_config.json";
    return o;
}

void identityCounters(benchmark::State& state, const mottest::Score& score) {
    const int crossings = mottest::crossings(crowd());
    state.counters["IDF1"] = score.idf1;
    state.counters["switches"] = score.switches;
    state.counters["crossings"] = crossings;
    state.counters["sw/100x"] = crossings > 0 ? 100.0 * score.switches / crossings : 0.0;
}

// Arguments: the sub-type, and 1 for the shipped configuration file (its kind wins then).
void BM_TrackerFrame(benchmark::State& state) {
    if (!environmentUp()) {
        state.SkipWithError("utility layer did not come up");
        return;
    }
    const auto& scene = crowd();
    const mottest::Tracker::Options o =
        trackerOptions(static_cast<int>(state.range(0)), state.range(1) != 0);
    RunFigures fig;
    {
        mottest::Tracker t(o);
        if (!t.ok()) {
            state.SkipWithError("tracker creation failed");
            return;
        }
        std::vector<std::vector<mottest::Hyp>> hyps;
        for (const auto& f : scene) {
            mot_output_t* out = nullptr;
            t.process(f.dets, &out);
            fig.digest = mottest::outputDigest(out, fig.digest);
            hyps.push_back(t.hyps(out));
        }
        fig.score = mottest::scoreTracks(scene, hyps);
    }
    // Timed as the peer is: a fresh tracker over the whole scene, the hypotheses of every frame
    // taken out; only the creation is left out.
    std::vector<std::vector<mottest::Hyp>> hyps;
    hyps.reserve(scene.size());
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<mottest::Tracker>(o);
        hyps.clear();
        state.ResumeTiming();
        for (const auto& f : scene) {
            mot_output_t* out = nullptr;
            t->process(f.dets, &out);
            hyps.push_back(t->hyps(out));
        }
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
    if (mottest::scoreTracks(scene, hyps).idf1 != fig.score.idf1)
        state.SkipWithError("timed runs differ from the first run");
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(scene.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    identityCounters(state, fig.score);
    char label[32];
    std::snprintf(label, sizeof label, "digest %016llx",
                  static_cast<unsigned long long>(fig.digest));
    state.SetLabel(label);
}
BENCHMARK(BM_TrackerFrame)
    ->Args({7, 0})
    ->Args({100, 0})
    ->Args({7, 1})
    ->Unit(benchmark::kMillisecond);

void BM_ByteTrackStyleFrame(benchmark::State& state) {
    const auto& scene = crowd();
    std::vector<std::vector<mottest::Hyp>> hyps;
    hyps.reserve(scene.size());
    for (auto _ : state) {
        mottest::ByteTrackLike b;
        hyps.clear();
        for (const auto& f : scene) hyps.push_back(b.update(f.dets));
    }
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(scene.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    identityCounters(state, mottest::scoreTracks(scene, hyps));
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
        std::sort(cells.begin(), cells.end(),
                  [](const Cell& a, const Cell& b) { return a.v > b.v; });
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
