// What a link object adds around its library: each link object's Process and release of a batch
// of four frames over pass-through test libraries, against calling the same library directly with
// records prepared once.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <initializer_list>
#include <utility>

#include "plugins/ivs/links/bench/bench_alg_env.h"
#include "plugins/ivs/links/test/alg_test_util.h"

using namespace kvalgs;

namespace {

struct Frames {
    std::vector<std::unique_ptr<Buffer>> bufs;
    std::vector<Buffer*> raw;
    explicit Frames(int n) {
        for (int i = 0; i < n; ++i) {
            bufs.emplace_back(new Buffer((uint32_t)i));
            raw.push_back(bufs.back().get());
        }
    }
    void release() {
        for (auto& b : bufs) b->release(2);
    }
};

// FNV-1a over what a link published, its own pointers left out (they differ from run to run): equal
// digests before and after a change to a link show that its output did not change.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void add(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    // A record with the given [from, to) byte ranges taken out.
    void addMasked(const void* p, size_t n,
                   std::initializer_list<std::pair<size_t, size_t>> holes) {
        std::vector<uint8_t> copy(static_cast<const uint8_t*>(p),
                                  static_cast<const uint8_t*>(p) + n);
        for (auto& r : holes) memset(copy.data() + r.first, 0, r.second - r.first);
        add(copy.data(), n);
    }
};

void digestOd(Digest& d, const void* p) {
    auto* r = static_cast<const zvivs_od_result_t*>(p);
    d.add(&r->obj_nr, 4);
    for (int32_t i = 0; i < r->obj_nr && i < ZVIVS_OD_RESULT_OBJ_MAX; ++i)
        d.addMasked(&r->objs[i], 104, {{88, 96}});
    d.add(&r->image_type,
          offsetof(zvivs_od_result_t, arena) - offsetof(zvivs_od_result_t, image_type));
}

// The tracks with their whole arrays: an entry past the track length that was not cleared shows.
void digestOt(Digest& d, const void* p) {
    auto* e = static_cast<const zvivs_ot_results_t*>(p);
    d.add(e, 8);
    for (uint32_t i = 0; i < e->obj_nr; ++i) {
        const zvivs_ot_result_t* t = e->objs[i];
        d.addMasked(t, sizeof(*t), {{64, 96}});
        d.add(t->obj_center, 4 * 100);
        d.add(t->obj_size, 8 * 100);
        d.add(t->createByOt, 4 * 100);
        d.add(t->obj_motion_status, 4 * 100);
    }
}

void digestMov(Digest& d, const void* p) {
    auto* r = static_cast<const zvivs_od_mov_result_t*>(p);
    d.add(&r->obj_nr, 4);
    for (int32_t i = 0; i < r->obj_nr && i < ZVIVS_OD_RESULT_OBJ_MAX; ++i)
        d.addMasked(&r->objs[i], 104, {{88, 96}});
    d.add(r->motion, sizeof(r->motion));
}

void digestMd(Digest& d, const void* p) {
    auto* r = static_cast<const zvivs_sdk_md_result_t*>(p);
    d.add(&r->det_num, 4);
    d.add(&r->trk_num, 4);
    if (r->det) d.add(r->det, 8 * (size_t)r->det_num);
    if (r->trk) d.add(r->trk, 8 * (size_t)r->trk_num);
    d.add(&r->invalid_flag, 8);
}

void digestTba(Digest& d, const void* p) {
    auto* r = static_cast<const zvivs_tba_frame_result_t*>(p);
    d.add(r, 8);
    d.add(&r->ext_obj_nr, 4);
    d.add(&r->obj_info_nr, 4);
}

template <typename Rec>
void runLink(benchmark::State& state, int32_t (*init)(zvivs_sdk_alg_desc_t*), Rec rec,
             uint32_t slot, void (*feed)(Frames&), uint32_t type,
             void (*digest)(Digest&, const void*)) {
    env();
    LinkObject obj(init, &rec);
    Frames f(kBatch);
    // Untimed: a few batches digested, more than the link keeps records for, so reused records are
    // among them.
    Digest d;
    uint32_t published = 0;
    for (int round = 0; round < 24; ++round) {
        if (feed) feed(f);
        if (obj.process(f.raw, slot) != 0) state.SkipWithError("process failed");
        for (auto& b : f.bufs) {
            const void* p = b->data(type);
            if (p) {
                digest(d, p);
                ++published;
            }
        }
        f.release();
        if (feed) {
            for (auto& b : f.bufs) b->b->elemCount = 2;
        }
    }
    if (published != 24u * kBatch) state.SkipWithError("a frame had no result");
    for (auto _ : state) {
        if (feed) feed(f);
        obj.process(f.raw, slot);
        f.release();
        if (feed) {
            for (auto& b : f.bufs) b->b->elemCount = 2;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    // Low 48 bits: a counter is a double.
    state.counters["digest"] = (double)(d.h & 0xFFFFFFFFFFFFull);
}

zvivs_od_result_t* sharedDetections() {
    static zvivs_od_result_t r;
    r.obj_nr = 10;
    for (int i = 0; i < 10; ++i) {
        r.objs[i].rect[2] = r.objs[i].rect[3] = 40;
        r.objs[i].type = 1;
        r.objs[i].conf = 0.9f;
    }
    return &r;
}

void feedDetections(Frames& f) {
    for (auto& b : f.bufs) b->add(61, sharedDetections());
}

void BM_Detector_LinkObject(benchmark::State& s) {
    auto rec = odRecord();
    rec.pic_num = 16;
    runLink(s, ZVIVS_SDK_Init_OD_IVS_CNN_Desc, rec, 2, nullptr, 61, digestOd);
}

void BM_Tracker_LinkObject(benchmark::State& s) {
    runLink(s, ZVIVS_SDK_Init_OT_IVS_CNN_Desc, otRecord(), 3, feedDetections, 62, digestOt);
}

void BM_Merge_LinkObject(benchmark::State& s) {
    runLink(s, ZVIVS_SDK_Init_OD_CNN_MOV_Desc, movRecord(), 3, feedDetections, 81, digestMov);
}

void BM_Motion_LinkObject(benchmark::State& s) {
    runLink(s, ZVIVS_SDK_Init_MD_Desc, mdRecord(), 2, nullptr, 127, digestMd);
}

void BM_Behaviour_LinkObject(benchmark::State& s) {
    runLink(s, ZVIVS_SDK_Init_TBA_Desc, tbaRecord(), 3, feedDetections, 56, digestTba);
}

BENCHMARK(BM_Detector_LinkObject);
BENCHMARK(BM_Motion_LinkObject);
BENCHMARK(BM_Merge_LinkObject);
BENCHMARK(BM_Tracker_LinkObject);
BENCHMARK(BM_Behaviour_LinkObject);

}  // namespace
