// The tracker and the behaviour engine called directly: the peers of the tracker and behaviour
// link objects' benchmarks.
#include <benchmark/benchmark.h>

#include <string>
#include "plugins/ivs/behaviour/engine/zvivs_alg_tba.h"

#include "bench/BenchCheck.h"
#include "plugins/ivs/links/bench/bench_alg_env.h"
#include "plugins/ivs/tracker/zvivs_alg_mot.h"

using namespace kvalgs;

namespace {

// Times the tracker and the behaviour engine with no link object around them, four frames per
// iteration. Both benchmarks call env() first, hand the library a static 4096-byte heap at
// creation, and pass the same input to each timed call. State kept behind the handle therefore
// carries over from frame to frame. Failures are summed in the loop and reported once after it.
void BM_Tracker_Library(benchmark::State& s) {
    env();
    static uint8_t heap[4096];
    zvivs_alg_mot_create_t prm;
    memset(&prm, 0, sizeof(prm));
    prm.mem_cfg.heap_addr = heap;
    void* h = nullptr;
    if (!kvbench::expect(s, ZVIVS_ALG_MOT_Create(&h, &prm) == 0, "tracker not created")) return;
    static mot_det_item_t dets[10];
    mot_input_t in;
    memset(&in, 0, sizeof(in));
    in.image = &env().pic;
    in.obj_info_num = 10;
    // Ten zeroed detections, matching obj_info_num; the two must change together.
    in.obj_info = dets;
    mot_output_t out;
    mot_multifused_process_t p;
    memset(&p, 0, sizeof(p));
    p.struct_size = sizeof(p);
    // The command takes one struct that only points at the input and output, so both must outlive
    // the loop.
    p.ot_input = &in;
    p.ot_output = &out;
    int64_t failures = 0;
    for (auto _ : s)
        for (int i = 0; i < kBatch; ++i)
            failures += ZVIVS_ALG_MOT_Control(h, ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS, &p) != 0;
    kvbench::expect(s, failures == 0, std::to_string(failures) + " frames failed");
    ZVIVS_ALG_MOT_Release(h);
    s.SetItemsProcessed(s.iterations() * kBatch);
}

void BM_Behaviour_Library(benchmark::State& s) {
    env();
    static uint8_t heap[4096];
    zvivs_tba_mem_cfg_t mem;
    memset(&mem, 0, sizeof(mem));
    mem.heap_addr = heap;
    zvivs_alg_tba_create_t prm;
    memset(&prm, 0, sizeof(prm));
    // The creation record holds a pointer to mem, which stays in scope until after the release.
    prm.p_mem_cfg = &mem;
    ZVIVS_ALG_TBA_HANDLE h = nullptr;
    if (!kvbench::expect(s, ZVIVS_ALG_TBA_ARTICLE_Create(&h, &prm) == 0,
                         "behaviour engine not created"))
        return;
    zvivs_alg_tba_input_t in;
    memset(&in, 0, sizeof(in));
    // The engine takes the v1 picture record, which env() points at the same 64x48 pixels as the
    // other one.
    in.image_info = &env().picV1;
    zvivs_alg_tba_output_t out;
    int64_t failures = 0;
    for (auto _ : s)
        for (int i = 0; i < kBatch; ++i)
            failures += ZVIVS_ALG_TBA_ARTICLE_Process(h, &in, &out) != 0;
    kvbench::expect(s, failures == 0, std::to_string(failures) + " frames failed");
    ZVIVS_ALG_TBA_ARTICLE_Release(h);
    s.SetItemsProcessed(s.iterations() * kBatch);
}

BENCHMARK(BM_Tracker_Library);
BENCHMARK(BM_Behaviour_Library);

}  // namespace
