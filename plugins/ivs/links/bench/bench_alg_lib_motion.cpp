// Motion detection and object merging called directly: the peers of the motion and merge link
// objects' benchmarks.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchCheck.h"
#include "plugins/ivs/links/bench/bench_alg_env.h"
#include "plugins/ivs/motion/zvivs_od_mov.h"

using namespace kvalgs;

namespace {

// Times motion detection and object merging with no link object around them, four frames per
// iteration. Each benchmark calls env() first, since that brings the utility layer up and plants
// the detections, then creates a handle, reuses one prepared input for the whole run and releases
// the handle at the end. Failed calls are summed inside the timed loop and reported after it, so a
// single bad frame fails the run.
void BM_Motion_Library(benchmark::State& s) {
    env();
    zvivs_alg_motion_dect_prm_t prm;
    memset(&prm, 0, sizeof(prm));
    void* h = nullptr;
    if (!kvbench::expect(s, ZVIVS_ALG_MOTDECT_Create(&h, &prm) == 0,
                         "motion detection not created"))
        return;
    static zvivs_pic_v2_t fg, bg;
    static uint8_t fgPx[64 * 48], bgPx[64 * 48];
    fg.buffer_addr1.addr1 = fgPx;
    bg.buffer_addr1.addr1 = bgPx;
    static zvivs_md_rect_t boxes[2][100];
    zvivs_alg_motion_dect_in_t in;
    // Inputs are cleared and filled once, outside the timed loop, so the loop measures the library
    // call alone.
    memset(&in, 0, sizeof(in));
    in.size = sizeof(in);
    in.pic = &env().pic;
    zvivs_alg_motion_dect_out_t out;
    memset(&out, 0, sizeof(out));
    out.size = sizeof(out);
    out.fg_pic = &fg;
    out.bg_pic = &bg;
    out.md_det = boxes[0];
    out.md_track = boxes[1];
    int64_t failures = 0;
    for (auto _ : s)
        for (int i = 0; i < kBatch; ++i) failures += ZVIVS_ALG_MOTDECT_Process(h, &in, &out) != 0;
    // There is no return on failure here, so the handle is released on this path too.
    kvbench::expect(s, failures == 0, std::to_string(failures) + " frames failed");
    ZVIVS_ALG_MOTDECT_Release(h);
    s.SetItemsProcessed(s.iterations() * kBatch);
}

void BM_Merge_Library(benchmark::State& s) {
    env();
    zvivs_od_mov_create_prm_t prm;
    memset(&prm, 0, sizeof(prm));
    void* h = nullptr;
    if (!kvbench::expect(s, ZV_OD_MOV_Create(&h, &prm) == 0, "object merging not created")) return;
    static zvivs_od_obj_info_v2_t inObjs[100], outObjs[100];
    // The list announces 10 objects out of room for 100; being static, they are all zero.
    zvivs_od_frame_result_v2_t list, outList;
    memset(&list, 0, sizeof(list));
    list.count = 10;
    list.objs = inObjs;
    memset(&outList, 0, sizeof(outList));
    outList.objs = outObjs;
    zvivs_od_mov_input_t in;
    memset(&in, 0, sizeof(in));
    in.pic = &env().pic;
    in.result = &list;
    int64_t failures = 0;
    for (auto _ : s)
        for (int i = 0; i < kBatch; ++i) failures += ZV_OD_MOV_Process(h, &in, &outList, 1) != 0;
    kvbench::expect(s, failures == 0, std::to_string(failures) + " frames failed");
    ZV_OD_MOV_Destroy(h);
    // Counts frames, not iterations: 1000 iterations report 4000 items.
    s.SetItemsProcessed(s.iterations() * kBatch);
}

BENCHMARK(BM_Motion_Library);
BENCHMARK(BM_Merge_Library);

}  // namespace
