// What a link object adds around its library: each link object's Process and release of a batch
// of four frames over pass-through test libraries, against calling the same library directly with
// records prepared once.
#include <benchmark/benchmark.h>

#include "plugins/ivs/links/bench/bench_alg_env.h"
#include "plugins/ivs/links/test/alg_test_util.h"

using namespace kvalgs;

namespace {

struct Frames {
    std::vector<std::unique_ptr<Buffer>> bufs;
    std::vector<Buffer*> raw;
    explicit Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            bufs.emplace_back(new Buffer((uint32_t)i));
            raw.push_back(bufs.back().get());
        }
    }
    void release()
    {
        for (auto& b : bufs) b->release(2);
    }
};

template <typename Rec>
void runLink(benchmark::State& state, int32_t (*init)(zvivs_sdk_alg_desc_t*), Rec rec, uint32_t slot,
             void (*feed)(Frames&) = nullptr)
{
    env();
    LinkObject obj(init, &rec);
    Frames f(kBatch);
    for (auto _ : state) {
        if (feed) feed(f);
        obj.process(f.raw, slot);
        f.release();
        if (feed) {
            for (auto& b : f.bufs) b->b->elemCount = 2;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

zvivs_od_result_t* sharedDetections()
{
    static zvivs_od_result_t r;
    r.obj_nr = 10;
    for (int i = 0; i < 10; ++i) {
        r.objs[i].rect[2] = r.objs[i].rect[3] = 40;
        r.objs[i].type = 1;
        r.objs[i].conf = 0.9f;
    }
    return &r;
}

void feedDetections(Frames& f)
{
    for (auto& b : f.bufs) b->add(61, sharedDetections());
}

void BM_Detector_LinkObject(benchmark::State& s)
{
    auto rec = odRecord();
    rec.pic_num = 16;
    runLink(s, ZVIVS_SDK_Init_OD_IVS_CNN_Desc, rec, 2);
}

void BM_Tracker_LinkObject(benchmark::State& s)
{
    runLink(s, ZVIVS_SDK_Init_OT_IVS_CNN_Desc, otRecord(), 3, feedDetections);
}

void BM_Merge_LinkObject(benchmark::State& s)
{
    runLink(s, ZVIVS_SDK_Init_OD_CNN_MOV_Desc, movRecord(), 3, feedDetections);
}

void BM_Motion_LinkObject(benchmark::State& s)
{
    runLink(s, ZVIVS_SDK_Init_MD_Desc, mdRecord(), 2);
}

void BM_Behaviour_LinkObject(benchmark::State& s)
{
    runLink(s, ZVIVS_SDK_Init_TBA_Desc, tbaRecord(), 3, feedDetections);
}

BENCHMARK(BM_Detector_LinkObject);
BENCHMARK(BM_Motion_LinkObject);
BENCHMARK(BM_Merge_LinkObject);
BENCHMARK(BM_Tracker_LinkObject);
BENCHMARK(BM_Behaviour_LinkObject);

}  // namespace
