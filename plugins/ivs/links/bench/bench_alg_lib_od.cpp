// The detection service called directly: the peer of the detector link object's benchmark.
#include <benchmark/benchmark.h>

#include "plugins/common/zoo/zv_od_ivs_cnn.h"
#include "plugins/ivs/links/bench/bench_alg_env.h"

using namespace kvalgs;

namespace {

void BM_Detector_Library(benchmark::State& s) {
    env();
    zvivs_od_algorithm_info_t prm;
    memset(&prm, 0, sizeof(prm));
    void* h = nullptr;
    ZV_OD_IVS_CNN_Create(&h, &prm);
    static zvivs_pic_t pics[kBatch];
    static zvivs_od_result_v1_t out[kBatch];
    for (auto _ : s) {
        ZV_OD_IVS_CNN_ProcessV1(h, pics, out, kBatch);
        benchmark::DoNotOptimize(out[0].num);
    }
    ZV_OD_IVS_CNN_Destroy(h);
    s.SetItemsProcessed(s.iterations() * kBatch);
}

BENCHMARK(BM_Detector_Library);

}  // namespace
