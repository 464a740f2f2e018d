// The tracker's frame command against a ByteTrack-style matcher on the same synthetic detections
// (50 pedestrians a frame, 400 frames), with the identity figures of both (IDF1, identity switches
// and switches per 100 crossings of two people); and its matching solver against plain greedy
// matching on the worst-case table size. Each run checks what it computed: the tracker's outputs
// against the digests the tests hold it to (mottest::kCrowdRuns), the solver's pairs against its
// rounds with records on the same table; a run that differs is reported as an error (and the
// benchmark exits with status 1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchCheck.h"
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

using kvbench::fail;

const std::vector<mottest::Frame>& crowd() {
    static const std::vector<mottest::Frame> scene = mottest::makeScene(mottest::crowdSpec());
    return scene;
}

const mottest::CrowdRun* pinned(int sub_type, bool shipped) {
    for (const mottest::CrowdRun& r : mottest::kCrowdRuns)
        if (r.sub_type == sub_type && r.shipped == shipped) return &r;
    return nullptr;
}

bool sameHyps(const std::vector<std::vector<mottest::Hyp>>& a,
              const std::vector<std::vector<mottest::Hyp>>& b) {
    if (a.size() != b.size()) return false;
    for (size_t f = 0; f < a.size(); ++f) {
        if (a[f].size() != b[f].size()) return false;
        for (size_t k = 0; k < a[f].size(); ++k) {
            const mottest::Hyp &x = a[f][k], &y = b[f][k];
            if (x.id != y.id || x.box.x0 != y.box.x0 || x.box.y0 != y.box.y0 ||
                x.box.x1 != y.box.x1 || x.box.y1 != y.box.y1)
                return false;
        }
    }
    return true;
}

void identityCounters(benchmark::State& state, const mottest::Score& score) {
    const int crossings = mottest::crossings(crowd());
    state.counters["IDF1"] = score.idf1;
    state.counters["switches"] = score.switches;
    state.counters["crossings"] = crossings;
    state.counters["sw/100x"] = crossings > 0 ? 100.0 * score.switches / crossings : 0.0;
}

// Arguments: the sub-type, and 1 for the shipped configuration file as the plug-in creates the
// tracker with it (the file's sub-type, the perimeter road's algorithm type).
void BM_TrackerFrame(benchmark::State& state) {
    if (!environmentUp()) {
        state.SkipWithError("utility layer did not come up");
        return;
    }
    const auto& scene = crowd();
    const int sub_type = static_cast<int>(state.range(0));
    const bool shipped = state.range(1) != 0;
    const mottest::CrowdRun* reference = pinned(sub_type, shipped);
    if (!reference) {
        fail(state, "no pinned digest for this configuration");
        return;
    }
    const mottest::Tracker::Options o = mottest::crowdOptions(*reference);
    // The first run, untimed: every output record into the digest.
    uint64_t digest = 0;
    std::vector<std::vector<mottest::Hyp>> first;
    {
        mottest::Tracker t(o);
        if (!t.ok()) {
            fail(state, "tracker creation failed");
            return;
        }
        for (const auto& f : scene) {
            mot_output_t* out = nullptr;
            t.process(f.dets, &out);
            digest = mottest::outputDigest(out, digest);
            first.push_back(t.hyps(out));
        }
    }
    if (!kvbench::expectDigest(state, digest, reference->digest, "the tracker's outputs")) return;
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
    if (!sameHyps(hyps, first)) {
        fail(state, "a timed run's tracks differ from the first run's");
        return;
    }
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(scene.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    identityCounters(state, mottest::scoreTracks(scene, first));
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
constexpr float kSolverThreshold = 0.1f;

void BM_SolverMutualBest600(benchmark::State& state) {
    if (!environmentUp()) {
        state.SkipWithError("utility layer did not come up");
        return;
    }
    const int use_zvop = static_cast<int>(state.range(0));
    const auto table = mottest::solverTable(kSide);
    const uint32_t size = zvmot::MatchingMatrixCalcMem(kSide, kSide, use_zvop) +
                          zvmot::MatchingMatrixCalcMem(kSide, kSide, 0) + 8192;
    std::vector<uint8_t> buf(size);
    zvmot::MOT_MemPool pool;
    zvmot::MOT_MemPoolInit(&pool, buf.data(), static_cast<int64_t>(buf.size()));
    static const uint8_t kPlatform[112] = {112};
    zvmot::mot_matching_matrix_t* m =
        zvmot::MatchingMatrixCreate(kPlatform, kSide, kSide, &pool, use_zvop);
    // The reference: the CPU rounds that keep records (running mode 4), on the same table.
    zvmot::mot_matching_matrix_t* ref =
        zvmot::MatchingMatrixCreate(kPlatform, kSide, kSide, &pool, 0);
    if (!m || !ref) {
        fail(state, "matrix creation failed");
        return;
    }
    zvmot::MatchingMatrixReset(ref);
    std::copy(table.begin(), table.end(), ref->cost);
    zvmot::MatchingMatrixWBSolved(ref, kSide, kSide, 0, 4, kSolverThreshold);
    int pairs = 0;
    bool same = true;
    for (auto _ : state) {
        state.PauseTiming();
        zvmot::MatchingMatrixReset(m);
        std::copy(table.begin(), table.end(), m->cost);
        state.ResumeTiming();
        zvmot::MatchingMatrixWBSolved(m, kSide, kSide, 0, 0, kSolverThreshold);
        state.PauseTiming();
        pairs = 0;
        for (int r = 0; r < kSide; ++r) {
            pairs += m->row_match[r] > 0;
            same = same && m->row_match[r] == ref->row_match[r] &&
                   m->row_value[r] == ref->row_value[r];
        }
        state.ResumeTiming();
    }
    zvmot::MatchingMatrixDestory(m);
    zvmot::MatchingMatrixDestory(ref);
    if (!same) {
        fail(state, "the solver's pairs differ from its rounds with records");
        return;
    }
    state.counters["pairs"] = pairs;
}
BENCHMARK(BM_SolverMutualBest600)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Plain greedy: every cell above the threshold, best first, each row and column once.
void BM_GreedyPairs600(benchmark::State& state) {
    const auto table = mottest::solverTable(kSide);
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
                if (v > kSolverThreshold) cells.push_back({v, r, c});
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
