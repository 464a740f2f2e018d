// What a link object adds around its library: each link object's Process and release of a batch
// of four frames over pass-through test libraries, against calling the same library directly with
// records prepared once. Each link's records are checked against the digests a test pins.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchCheck.h"
#include "plugins/ivs/links/bench/bench_alg_env.h"
#include "plugins/ivs/links/test/alg_link_digest.h"

using namespace kvalgs;

namespace {

// The rounds before the timing publish what a test pins (alg_link_digest.h); a link whose records
// differ, a frame without a result or a failing batch fails the benchmark.
template <typename Rec>
void runLink(benchmark::State& state, int32_t (*init)(zvivs_sdk_alg_desc_t*), Rec rec,
             const LinkSpec& spec) {
    env();
    plantLinkDetections();
    LinkObject obj(init, &rec);
    Frames f(kBatch);
    uint64_t digest = 0;
    if (!kvbench::expect(state, digestLink(obj, f, spec, &digest),
                         "a batch before the timing failed or a frame had no result") ||
        !kvbench::expectDigest(state, digest, spec.pinned, std::string(spec.name) + " records"))
        return;
    int64_t failures = 0;
    for (auto _ : state) failures += linkBatch(obj, f, spec) != 0;
    kvbench::expect(state, failures == 0, std::to_string(failures) + " timed batches failed");
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Detector_LinkObject(benchmark::State& s) {
    runLink(s, ZVIVS_SDK_Init_OD_IVS_CNN_Desc, linkOdRecord(), kDetectorLink);
}

void BM_Tracker_LinkObject(benchmark::State& s) {
    runLink(s, ZVIVS_SDK_Init_OT_IVS_CNN_Desc, otRecord(), kTrackerLink);
}

void BM_Merge_LinkObject(benchmark::State& s) {
    runLink(s, ZVIVS_SDK_Init_OD_CNN_MOV_Desc, movRecord(), kMergeLink);
}

void BM_Motion_LinkObject(benchmark::State& s) {
    runLink(s, ZVIVS_SDK_Init_MD_Desc, mdRecord(), kMotionLink);
}

void BM_Behaviour_LinkObject(benchmark::State& s) {
    runLink(s, ZVIVS_SDK_Init_TBA_Desc, tbaRecord(), kBehaviourLink);
}

BENCHMARK(BM_Detector_LinkObject);
BENCHMARK(BM_Motion_LinkObject);
BENCHMARK(BM_Merge_LinkObject);
BENCHMARK(BM_Tracker_LinkObject);
BENCHMARK(BM_Behaviour_LinkObject);

}  // namespace
