// The asynchronous round trip of the plug-in with four cameras and a hundred injected tracks per
// frame, through a pipeline of one algorithm that adds nothing (the cost is the road itself:
// submission, per-frame records, container, host link, packing, retrieval and release), against a
// plain loop that makes the same copies.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/BenchCheck.h"
#include "platform/path/CameraPath.h"
#include "platform/path/TestRoot.h"
#include "plugins/ivs/api/src/zvivs_ids_inner.h"
#include "plugins/ivs/api/test/ivs_test_host.h"

namespace {

using namespace ivstest;

constexpr int kCameras = 4;
constexpr int kTracks = 100;

const char* kPipeline = R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [
  {"algName": "ZVIVS_VDS_ALGID_OD_IVS_CNN", "linkmode": 0, "runmode": 0, "cpuId": -1}]}]})";

Entries linked() {
    Entries e;
    e.Init = ZVIVS_IDS_VdsInit;
    e.UnInit = ZVIVS_IDS_VdsUnInit;
    e.GetCap = ZVIVS_IDS_VdsGetCap;
    e.CreateHandle = ZVIVS_IDS_VdsCreateHandle;
    return e;
}

// Keeps the calling thread, and every thread the plug-in starts from it, on the processor it runs
// on, for as long as it lives.
class OneProcessor {
public:
    OneProcessor() {
        m_kept = sched_getaffinity(0, sizeof m_before, &m_before) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        m_kept = m_kept && sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneProcessor() {
        if (m_kept) sched_setaffinity(0, sizeof m_before, &m_before);
    }
    bool kept() const { return m_kept; }

private:
    cpu_set_t m_before;
    bool m_kept = false;
};

void roundTrip(benchmark::State& state) {
    kv::test::ScopedCameraRoot root;
    installConfig(
        [](std::string& cfg) { setKey(cfg, "common", "perframe_result_alg_mask", "32"); });
    std::ofstream(cfgDir() + "/ivs_pipeline.json") << kPipeline;
    if (ZVIVS_IDS_VdsInit() != 0) return state.SkipWithError("init");
    {
        Host host(linked());
        ivs_handle_t* h = host.create(ZVIVS_SCHEDULE_ASYNC, kCameras);
        if (!h || host.setUp(h) != 0) return state.SkipWithError("set-up");
        std::vector<uint8_t> items = injectedTracks(kTracks);
        zvivs_vds_per_frame_cfg_t pfc = trackRecord(items);
        std::vector<Picture*> pics;
        for (int c = 0; c < kCameras; ++c) {
            pics.push_back(host.picture((uint32_t)c, 0, 1920, 1080));
            pics.back()->pic.per_frame_cfg = &pfc;
        }
        uint32_t frame = 0;
        Released& done = host.released();
        int seen = done.done.load();
        // Every camera's picture comes back once a round, within 10 s; the objects of every
        // result of every round are compared with those a test pins, outside the time (a digest
        // of 400 objects costs about what the road does).
        std::vector<std::pair<uint32_t, uint32_t>> back;
        std::vector<uint64_t> digests;
        back.reserve(4 * kCameras);
        digests.reserve(4 * kCameras);
        const std::function<void(const zvivs_vds_result_t*)> look =
            [&](const zvivs_vds_result_t* r) {
                state.PauseTiming();
                digests.push_back(objectsDigest(r));
                state.ResumeTiming();
            };
        std::string wrong;
        for (auto _ : state) {
            for (Picture* p : pics) p->pic.index = frame;
            frame++;
            if (host.submit(h, pics) != 0) {
                wrong = "a submission was refused";
                break;
            }
            back.clear();
            digests.clear();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            int got = 0;
            while (got < kCameras) {
                // The host sleeps until the plug-in says a frame is done, as the program does:
                // polling for results would count the host's own spinning as the road's cost.
                std::unique_lock<std::mutex> lock(done.m);
                const bool late =
                    !done.cv.wait_until(lock, until, [&] { return done.done.load() > seen; });
                seen = done.done.load();
                lock.unlock();
                got += host.drainOnce(h, &back, look);
                if (late) break;
            }
            std::vector<int> per(kCameras, 0);
            for (const auto& b : back)
                if (b.first < (uint32_t)kCameras) ++per[b.first];
            if (got != kCameras || std::count(per.begin(), per.end(), 1) != kCameras) {
                wrong = std::to_string(got) + " results for " + std::to_string(kCameras) +
                        " cameras' pictures";
                break;
            }
            const auto right = std::count(digests.begin(), digests.end(), kHundredTracksDigest);
            if (right != kCameras) {
                wrong = "round " + std::to_string(frame - 1) + ": " +
                        std::to_string(kCameras - right) + " of " + std::to_string(kCameras) +
                        " results' objects differ from the injected tracks";
                break;
            }
        }
        if (!kvbench::expect(state, wrong.empty(), wrong)) return;
        state.SetItemsProcessed(state.iterations() * kCameras);
    }
    ZVIVS_IDS_VdsUnInit();
}
void BM_PluginRoundTrip(benchmark::State& state) {
    roundTrip(state);
}
BENCHMARK(BM_PluginRoundTrip)->UseRealTime()->MeasureProcessCPUTime();

// The same road with all its threads on one processor: each hand-off still sleeps and wakes, but
// no wake reaches an idle processor and no record leaves the processor's caches, so the gap to the
// spread road is what crossing processors costs on this machine.
void BM_PluginRoundTripOneProcessor(benchmark::State& state) {
    OneProcessor one;
    if (!one.kept()) return state.SkipWithError("cannot keep the threads on one processor");
    roundTrip(state);
}
BENCHMARK(BM_PluginRoundTripOneProcessor)->UseRealTime()->MeasureProcessCPUTime();

// The same copies without the plug-in: picture records, tracks from the injected items, public
// objects and their base attributes.
void BM_PlainCopies(benchmark::State& state) {
    std::vector<uint8_t> items = injectedTracks(kTracks);
    std::vector<zvivs_pic_v2_t> pics(kCameras), copies(kCameras);
    memset(pics.data(), 0, sizeof(zvivs_pic_v2_t) * kCameras);
    std::vector<zvivs_ot_result_t> blocks(kTracks);
    std::vector<zvivs_pub_obj_info_t> objs(kTracks);
    std::vector<zvivs_attr_track_t> attrs(kTracks);
    for (auto _ : state) {
        for (int c = 0; c < kCameras; ++c) {
            memcpy(&copies[(size_t)c], &pics[(size_t)c], sizeof(zvivs_pic_v2_t));
            for (int i = 0; i < kTracks; ++i) {
                const uint8_t* it = &items[1152 * (size_t)i];
                zvivs_ot_result_t& t = blocks[(size_t)i];
                memset(&t, 0, sizeof(t));
                memcpy(&t.trk_id, it + 1052, 4);
                memcpy(&t.trk_state, it + 1056, 4);
                memcpy(t.rect, it + 12, 8);
                memcpy(&t.type, it + 8, 4);
                zvivs_pub_obj_info_t& o = objs[(size_t)i];
                memset(&o, 0, sizeof(o));
                o.id = (uint32_t)t.trk_id;
                memcpy(o.rect, t.rect, 8);
                o.type = t.type;
                o.state = t.trk_state;
                zvivs_attr_track_t& a = attrs[(size_t)i];
                memset(&a, 0, sizeof(a));
                memcpy(a.rect, o.rect, 8);
                o.attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(&a);
                o.attr_num = 1;
            }
            benchmark::DoNotOptimize(objs.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kCameras);
}
BENCHMARK(BM_PlainCopies)->UseRealTime();

}  // namespace
