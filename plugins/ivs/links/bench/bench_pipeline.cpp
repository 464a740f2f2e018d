// Frames per second and added latency per hop of containers of K null links at 1, 4 and 16
// cameras, against oneTBB flow::graph with the same stages and threads. Every frame put must come
// out of both once (within 10 s), or the benchmark fails.
#include <benchmark/benchmark.h>
#include <tbb/flow_graph.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchCheck.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/links/zvivs_sdk_container.h"

namespace {

// Measures throughput and latency of a chain of do-nothing stages, once as a container of links
// and once as a flow graph. Both benchmarks put 2048 numbered frames, wait for the results, check
// the per-frame counters with the clock paused, and then send 32 frames one by one for the
// latency. The result counters are globals shared by both, so they are cleared before each run,
// while no frame is in flight.
constexpr uint32_t kThreads = 8;
constexpr uint32_t kFramesPerRun = 2048;

// Results since the start of the iteration, whatever their id; the single frames of the latency
// part count on from 2048.
std::atomic<uint64_t> g_out{0};
// Results per frame id of the current run: every frame put must come out once.
std::atomic<uint32_t> g_seen[kFramesPerRun];
// Results with no buffer or with an id of 2048 or more, which have no slot in g_seen.
std::atomic<uint64_t> g_stray{0};

void clearSeen() {
    for (auto& s : g_seen) s.store(0, std::memory_order_relaxed);
    g_stray = 0;
}

// Empty when every frame of the run came out exactly once, else what went wrong.
std::string seenOnce() {
    // The total alone would not do: if frame 5 came out twice and frame 9 not at all, g_out would
    // still reach 2048, but here missing and repeated are both 1.
    uint32_t missing = 0, repeated = 0;
    for (auto& s : g_seen) {
        const uint32_t n = s.load(std::memory_order_acquire);
        missing += n == 0;
        repeated += n > 1;
    }
    if (missing == 0 && repeated == 0 && g_stray == 0) return "";
    return std::to_string(missing) + " frames without a result, " + std::to_string(repeated) +
           " with more than one, " + std::to_string(g_stray.load()) + " results of unknown frames";
}

int32_t nullProcess(void*, uint32_t, zvivs_sdk_metabuf_list_t*, void*) {
    return 0;
}
// Hands out a non-null handle with no object behind it, so nullDelete has nothing to free.
int32_t nullCreate(void** h, void*) {
    *h = reinterpret_cast<void*>(1);
    return 0;
}
int32_t nullDelete(void*) {
    return 0;
}
int32_t outCb(void*, zvivs_sdk_metabuf_t* b) {
    if (b != nullptr && b->frameId < kFramesPerRun)
        g_seen[b->frameId].fetch_add(1, std::memory_order_relaxed);
    else
        g_stray.fetch_add(1, std::memory_order_relaxed);
    // Comes after the per-frame count and with release order, so a waiter that reads the full
    // total with acquire also sees the g_seen counts. Stray results count as well, which lets the
    // wait finish and seenOnce name the cause.
    g_out.fetch_add(1, std::memory_order_release);
    return 0;
}
int32_t quiet(int32_t, int32_t, const char*, va_list) {
    return 0;
}

// A container with a chain of null links and one channel per camera, torn down by the destructor.
struct Pipeline {
    zvivs_sdk_container_ops_t* ops = nullptr;
    std::vector<zvivs_sdk_chn_prm_t> chns;
    Pipeline(uint32_t links, uint32_t cameras) {
        zvivs_sdk_container_init_t r;
        memset(&r, 0, sizeof(r));
        snprintf(r.name, sizeof(r.name), "bench");
        r.bufFactorA = 16;
        r.bufFactorB = 4;
        // The same number as the flow graph's arena, to keep the two comparable.
        r.poolThreads = kThreads;
        r.perCpuThreads = 1;
        r.outDataCb = outCb;
        r.metabufMaxNum = ZVIVS_SDK_METABUF_MAX_BUFS;
        r.version = ZVIVS_SDK_CORE_VERSION;
        ZVIVS_SDK_Container_Create(&r, &ops);
        for (uint32_t k = 0; k < links; ++k) {
            zvivs_sdk_alg_desc_t d;
            memset(&d, 0, sizeof(d));
            // Ids start at 1 and follow the chain: 4 links get 1 to 4. The channel entries below
            // name the same ids, so both loops must use the same formula.
            d.algId = 1 + k;
            snprintf(d.name, sizeof(d.name), "null_%u", k);
            d.resCount = 1;
            d.Process = nullProcess;
            d.Create = nullCreate;
            d.Delete = nullDelete;
            zvivs_sdk_alg_attach_prm_t a;
            memset(&a, 0, sizeof(a));
            a.cpuId = -1;
            ops->AlgAttach(ops, &d, &a);
        }
        chns.resize(cameras);
        for (uint32_t c = 0; c < cameras; ++c) {
            memset(&chns[c], 0, sizeof(chns[c]));
            // Gives each camera its own non-null handle, for example 0x103 for camera 3; put()
            // reads it back from chns.
            chns[c].chnHandle = reinterpret_cast<void*>((uintptr_t)(0x100 + c));
            chns[c].count = (int32_t)links;
            for (uint32_t k = 0; k < links; ++k) {
                chns[c].entries[k].algId = 1 + k;
                chns[c].entries[k].cameraId = -1;
            }
            ops->AddChannel(ops, &chns[c]);
        }
    }
    ~Pipeline() { ZVIVS_SDK_Container_Destroy(ops); }
    void put(uint32_t camera, uint32_t id) {
        zvivs_sdk_frame_desc_t f;
        memset(&f, 0, sizeof(f));
        f.frameIdx = id;
        f.entryNum = 1;
        f.entries[0].type = 1;
        ops->PutData(ops, chns[camera].chnHandle, 1, &f);
    }
};

// Polls before it yields: a yield on a shared processor can hand the core to another process for a
// whole time slice, which would be counted as pipeline latency. False when the results have not
// all come within 10 s.
bool waitOut(uint64_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (uint32_t i = 0; g_out.load(std::memory_order_acquire) < n; ++i) {
        // The clock is read on one poll in 1024, to keep the polling itself cheap.
        if ((i & 1023) == 0 && std::chrono::steady_clock::now() > until) return false;
        if (i < 20000) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else {
            std::this_thread::yield();
        }
    }
    return true;
}

void BM_Container(benchmark::State& state) {
    ZVIVS_SDK_Utils_LogHolder h{quiet};
    ZVIVS_SDK_Utils_LogRegister(&h);
    uint32_t links = (uint32_t)state.range(0), cameras = (uint32_t)state.range(1);
    {
        // The inner block destroys the container before the log writer is reset, so the quiet
        // writer is still registered during the teardown.
        Pipeline p(links, cameras);
        double latencyUs = 0;
        for (auto _ : state) {
            g_out = 0;
            clearSeen();
            // Ids run on across the cameras: with 4 cameras each gets 512 frames, and no id
            // repeats within a run.
            for (uint32_t i = 0; i < kFramesPerRun; ++i) p.put(i % cameras, i);
            const bool all = waitOut(kFramesPerRun);
            state.PauseTiming();
            const std::string wrong = all ? seenOnce() : "not every frame came out within 10 s";
            if (!wrong.empty()) {
                kvbench::fail(state, wrong);
                break;
            }
            // Added latency: one frame at a time through the whole pipeline.
            auto t0 = std::chrono::steady_clock::now();
            for (uint32_t i = 0; i < 32; ++i) {
                // Reading the total before the put makes the wait end on this frame's result. Ids
                // 0 to 31 are used again here, which does no harm because seenOnce has already run
                // and clearSeen comes before the next run.
                uint64_t want = g_out.load() + 1;
                p.put(0, i);
                if (!waitOut(want)) {
                    kvbench::fail(state, "a single frame did not come out within 10 s");
                    break;
                }
            }
            // The break above leaves only the inner loop; this one ends the benchmark.
            if (state.error_occurred()) break;
            latencyUs =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                    .count() /
                32;
            state.ResumeTiming();
        }
        state.SetItemsProcessed((int64_t)state.iterations() * kFramesPerRun);
        // latencyUs is the mean of the last iteration's 32 frames: 80 us through 8 links gives 10
        // us per hop.
        state.counters["us_per_hop"] = latencyUs / links;
    }
    ZVIVS_SDK_Utils_LogResetWriter();
}

void BM_TbbFlowGraph(benchmark::State& state) {
    uint32_t links = (uint32_t)state.range(0), cameras = (uint32_t)state.range(1);
    tbb::task_arena arena((int)kThreads);
    arena.execute([&] {
        // Built inside the arena, because a graph runs its tasks in the arena it was created in.
        // It is declared before the nodes so that it is destroyed after them.
        tbb::flow::graph g;
        using Frame = uint64_t;  // camera << 32 | frame id
        std::vector<std::unique_ptr<tbb::flow::function_node<Frame, Frame>>> stages;
        for (uint32_t k = 0; k < links; ++k)
            stages.emplace_back(new tbb::flow::function_node<Frame, Frame>(
                g, tbb::flow::unlimited, [](Frame f) { return f; }));
        // The low 32 bits are the frame id: camera 3, frame 7 counts in slot 7. With unlimited
        // concurrency several bodies can run at once, so the counters must be atomic.
        tbb::flow::function_node<Frame> sink(g, tbb::flow::unlimited, [](Frame f) {
            g_seen[(f & 0xffffffffu) % kFramesPerRun].fetch_add(1, std::memory_order_relaxed);
            g_out.fetch_add(1);
        });
        // Four stages get the edges 0-1, 1-2 and 2-3; a single stage gets none and feeds the sink
        // directly.
        for (uint32_t k = 0; k + 1 < links; ++k) tbb::flow::make_edge(*stages[k], *stages[k + 1]);
        tbb::flow::make_edge(*stages.back(), sink);
        double latencyUs = 0;
        for (auto _ : state) {
            g_out = 0;
            clearSeen();
            for (uint32_t i = 0; i < kFramesPerRun; ++i)
                stages[0]->try_put(((Frame)(i % cameras) << 32) | i);
            g.wait_for_all();
            state.PauseTiming();
            const std::string wrong = seenOnce();
            if (!wrong.empty()) {
                kvbench::fail(state, wrong);
                break;
            }
            auto t0 = std::chrono::steady_clock::now();
            for (uint32_t i = 0; i < 32; ++i) {
                // The camera bits are zero, so these are frames of camera 0.
                stages[0]->try_put(i);
                g.wait_for_all();
            }
            latencyUs =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                    .count() /
                32;
            state.ResumeTiming();
        }
        state.SetItemsProcessed((int64_t)state.iterations() * kFramesPerRun);
        state.counters["us_per_hop"] = latencyUs / links;
    });
}

// Gives each benchmark the same nine shapes. Real time is used because the stages run on other
// threads, whose work the calling thread's CPU time would miss.
void shapes(benchmark::internal::Benchmark* b) {
    for (int k : {1, 4, 8})
        for (int c : {1, 4, 16}) b->Args({k, c});
    b->ArgNames({"links", "cameras"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_Container)->Apply(shapes);
BENCHMARK(BM_TbbFlowGraph)->Apply(shapes);
