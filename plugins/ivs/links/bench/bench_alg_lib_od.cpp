// The detection service called directly: the peer of the detector link object's benchmark.
#include <benchmark/benchmark.h>

#include <string>
#include "plugins/common/zoo/zv_od_ivs_cnn.h"

#include "bench/BenchCheck.h"
#include "plugins/ivs/links/bench/bench_alg_env.h"

using namespace kvalgs;

namespace {

// Times the detection service on batches of four pictures, with one handle and static, zeroed
// pictures and results reused in each iteration. env() has to run before the service is created.
void BM_Detector_Library(benchmark::State& s) {
    env();
    zvivs_od_algorithm_info_t prm;
    memset(&prm, 0, sizeof(prm));
    void* h = nullptr;
    if (!kvbench::expect(s, ZV_OD_IVS_CNN_Create(&h, &prm) == 0, "detection service not created"))
        return;
    static zvivs_pic_t pics[kBatch];
    static zvivs_od_result_v1_t out[kBatch];
    // Counts batches, not frames: one call takes all kBatch pictures, so a failing call adds 1.
    int64_t failures = 0;
    for (auto _ : s) {
        failures += ZV_OD_IVS_CNN_ProcessV1(h, pics, out, kBatch) != 0;
        benchmark::DoNotOptimize(out[0].num);
    }
    kvbench::expect(s, failures == 0, std::to_string(failures) + " batches failed");
    ZV_OD_IVS_CNN_Destroy(h);
    s.SetItemsProcessed(s.iterations() * kBatch);
}

BENCHMARK(BM_Detector_Library);

}  // namespace
