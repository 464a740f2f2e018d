// One picture's road through an instance: PutImage, the pipeline (one trivial operator),
// process-done, GetDetectResult and ReleaseResult; against a mutex and condition-variable
// producer/consumer (the floor) and a one-stage oneTBB flow graph. Latency p50/p99 per picture.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/flow_graph.h>

#include "bench/BenchCheck.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/host/SolutionOperatorMap.h"
#include "plugins/ids/host/Zvai.h"
#include "plugins/ids/pipeline/Log.h"

namespace {

using Clock = std::chrono::steady_clock;
// Frames put per benchmark iteration. It sizes the arrays that are indexed by frame number, so
// valid frame numbers run from 0 to 1999.
constexpr int kFrames = 2000;

struct Pic {
    uint32_t frame;
};

// One table serves both opControl and the static info registered below, so the two report the same
// dependency.
const zvai::DependEntry kDepends[] = {{52, 0x02000000u}};

int32_t opCreate(void** h, void*) {
    // The operator keeps no state, so all instances share the address of this one token as their
    // handle and opDestroy has nothing to free.
    static int token;
    *h = &token;
    return 0;
}
int32_t opDestroy(void*) {
    return 0;
}
int32_t opControl(void*, int32_t cmd, void* param) {
    if (cmd != zvpipe::ZVPIPE_CMD_COMM_GET_DEPEND_VERSION) return ZVAI_EFAIL;
    auto* r = static_cast<zvai::DependVersion*>(param);
    r->own_id = 1;
    // The same number as pipeline_version in the static info: 9u << 24 is 0x09000000.
    r->own_version = 0x09000000u;
    r->entries = kDepends;
    r->count = 1;
    return 0;
}
// Passes the picture on as the result.
int32_t opProcess(void*, const zvpipe::OperatorFrameList& in, zvpipe::OperatorFrameList& out) {
    auto it = in[0].find("integration_io_article.frame");
    // Only the shared pointer is copied, so the consumer gets back the very Pic that was put. If
    // the input is absent, no output is written and the call still returns 0.
    if (it != in[0].end()) out[0]["detect_result"] = it->second;
    return 0;
}

// The smallest business that lets a picture through: one operator option at creation, one named
// input per picture, and plain success for the remaining steps.
class BenchBusiness : public zvai::BusinessBase {
public:
    zvpipe::Status CreateV2(const zvai::BusinessOpCreate*, std::vector<zvai::BusinessOpOption>& o,
                            bool& handled) override {
        handled = true;
        zvai::BusinessOpOption c;
        c.type = 1;
        c.active.op_name = "emit_node";
        c.active.cmd = 1;
        c.active.op_param = std::make_shared<int32_t>(0);  // the host creates only from a record
        o.push_back(c);
        return zvpipe::OkStatus;
    }
    zvpipe::Status CheckInputV2(const zvvis_pic_v2_tag*, std::vector<zvai::BusinessOpOption>&,
                                bool& handled) override {
        handled = true;
        return zvpipe::OkStatus;
    }
    zvpipe::Status DistributeInput(const zvvis_pic_v2_tag* p,
                                   zvai::BusinessOpInput& input) override {
        input.io = std::make_unique<zvpipe::OperatorIO>();
        auto* pic = reinterpret_cast<Pic*>(const_cast<zvvis_pic_v2_tag*>(p));
        input.io->frame_id = static_cast<int32_t>(pic->frame);
        // The key must match the one opProcess looks up. The deleter does nothing because the Pic
        // is an element of the benchmark's vector; a default deleter would try to free memory
        // inside that array.
        input.io->inputs.push_back(
            {"integration_io_article.frame", std::shared_ptr<void>(pic, [](void*) {})});
        return zvpipe::OkStatus;
    }
    zvpipe::Status SetReleaseFrameCallBack(const zvai_release_cb_t*) override {
        return zvpipe::OkStatus;
    }
    zvpipe::Status PostDistributeCtrl(const std::vector<zvai::BusinessOpCtrl>&, int32_t,
                                      void*) override {
        return zvpipe::OkStatus;
    }
    zvpipe::Status BusinessCtrl(int32_t, void*) override { return zvpipe::OkStatus; }
    zvai::OpCallbackMap GetPostProcessCallbacks() override { return {}; }
    zvpipe::Status Destroy() override { return zvpipe::OkStatus; }
};

// Registration happens in the initialiser, so it is done during static initialisation, before a
// benchmark can create an instance.
const bool kRegistered = [] {
    zvai::BusinessOpRegistry::Global()->Register(
        "HostTestBusiness", [] { return std::unique_ptr<zvai::BusinessBase>(new BenchBusiness); });
    zvai::BusinessStaticInfoRegistry::Global()->Register("HostTestBusiness",
                                                         [](zvai::BusinessStaticInfo* i) {
                                                             i->business_version = 18u << 24;
                                                             i->pipeline_version = 9u << 24;
                                                             i->depend.entries = kDepends;
                                                             i->depend.count = 1;
                                                             return 0;
                                                         });
    return true;
}();

// Sorts the samples in place and picks by index: with 2000 samples p50 is element 1000 and p99
// element 1980. The list must not be empty.
void report(benchmark::State& state, std::vector<double>& lat_us, int64_t frames) {
    std::sort(lat_us.begin(), lat_us.end());
    state.counters["p50_us"] = lat_us[lat_us.size() / 2];
    state.counters["p99_us"] = lat_us[lat_us.size() * 99 / 100];
    state.SetItemsProcessed(frames);
}

// Hand-over from the result callback to the consumer; posted is read and written only under m.
struct Waiter {
    std::mutex m;
    std::condition_variable cv;
    int posted = 0;
};

void BM_HostRoad(benchmark::State& state) {
    ZVIVS_SDK_Init();
    zvpipe::SetModuleLogLevel("all", 0);
    zvpipe::SetModuleLogLevel("AI", 0);
    zvpipe::SetModuleLogLevel("PIPE", 0);
    zvai_create_t c;
    std::memset(&c, 0, sizeof c);
    const std::string file = KV_HOST_TEST_DIR "/graphs/host_graphs.json";
    c.pipeline_file = file.c_str();
    c.pipeline_name = "results";
    zvai_interface_tag* h = nullptr;
    if (ZVAI_Create(&h, &c) != 0) {
        kvbench::fail(state, "create failed");
        return;
    }
    Waiter w;
    zvai_result_cb_t cb{};
    cb.size = 64;
    cb.user = &w;
    // A lambda without captures converts to a plain function pointer, so the Waiter has to travel
    // through the user field.
    cb.callback = [](void* user, uint32_t) {
        auto* wt = static_cast<Waiter*>(user);
        std::lock_guard<std::mutex> lock(wt->m);
        ++wt->posted;
        wt->cv.notify_one();
    };
    h->RegResultCallBack(h, &cb);
    if (state.range(0)) {  // the switchboard on for an output no result carries
        char w0[] = "alg_out", w1[] = "other_out", w2[] = "1";
        char* words[] = {w0, w1, w2};
        h->Debug(h, 3, words);
    }
    // Sized once and never grown: the host is handed addresses of the elements, which must stay
    // put until the instance is destroyed.
    std::vector<Pic> pics(kFrames);
    std::vector<Clock::time_point> put(kFrames);
    std::vector<double> lat;
    int64_t frames = 0;
    std::string wrong;
    for (auto _ : state) {
        // Every frame put comes back once, within 30 s.
        std::vector<int> seen(kFrames, 0);
        bool timedOut = false, stray = false;
        std::thread consumer([&] {
            int got = 0;
            void* results[256];
            // One deadline for the whole iteration, tested before each wait and not inside the
            // drain loop.
            const auto until = Clock::now() + std::chrono::seconds(30);
            while (got < kFrames) {
                if (Clock::now() > until) {
                    timedOut = true;
                    break;
                }
                {
                    std::unique_lock<std::mutex> lock(w.m);
                    // The 100 ms cap brings the loop back to the deadline test even when no
                    // callback comes; results are then polled for anyway.
                    w.cv.wait_for(lock, std::chrono::milliseconds(100),
                                  [&] { return w.posted > 0; });
                    // Several posts may collapse into one wake-up, which is why the loop below
                    // drains until the host reports all results taken or returns non-zero.
                    w.posted = 0;
                }
                for (;;) {
                    // Capacity going in, number of results coming out, so it is set anew for each
                    // call.
                    uint32_t n = 256;
                    int32_t all = 0;
                    if (h->GetDetectResult(h, &n, results, &all) != 0) break;
                    // One time stamp for the whole batch, so the bookkeeping on earlier results
                    // does not add to the latency of later ones.
                    const auto now = Clock::now();
                    for (uint32_t i = 0; i < n; ++i) {
                        const uint32_t f = static_cast<Pic*>(results[i])->frame;
                        // Tested before the number indexes seen and put.
                        if (f >= static_cast<uint32_t>(kFrames)) {
                            stray = true;
                            continue;
                        }
                        ++seen[f];
                        lat.push_back(
                            std::chrono::duration<double, std::micro>(now - put[f]).count());
                    }
                    // Comes after the last read of results, since the batch is given back here.
                    h->ReleaseDetectResult(h, n, results);
                    // Counts results, not distinct frames: if one frame came twice and another
                    // never, got would still reach 2000. The seen table tells these apart, giving
                    // one missing and one repeated.
                    got += static_cast<int>(n);
                    if (all) break;
                }
            }
        });
        int refused = 0;
        for (int i = 0; i < kFrames; ++i) {
            pics[i].frame = static_cast<uint32_t>(i);
            // Stamped before the call, so the latency includes PutImage itself and the consumer
            // finds the time already written.
            put[i] = Clock::now();
            // A refused frame yields no result, so the consumer then waits out its deadline before
            // the iteration is judged.
            refused += h->PutImage(h, reinterpret_cast<const zvvis_pic_v2_tag*>(&pics[i])) != 0;
        }
        // The consumer's tallies and flags are plain variables; they may be read only after this
        // join.
        consumer.join();
        frames += kFrames;
        const int missing = static_cast<int>(std::count(seen.begin(), seen.end(), 0));
        const int repeated =
            static_cast<int>(std::count_if(seen.begin(), seen.end(), [](int n) { return n > 1; }));
        if (refused || timedOut || stray || missing || repeated) {
            wrong = std::to_string(refused) + " frames refused, " + std::to_string(missing) +
                    " without a result, " + std::to_string(repeated) + " with more than one" +
                    (stray ? ", results of unknown frames" : "") +
                    (timedOut ? ", not all within 30 s" : "");
            break;
        }
    }
    // The instance goes before pics and w leave scope, because it was given pointers to both.
    // Failures are kept in wrong until the teardown is done.
    const int32_t destroyed = ZVAI_Destroy(h);
    zvpipe::SetModuleLogLevel("all", 3);
    ZVIVS_SDK_DeInit();
    // Returning here also keeps report from indexing an empty sample list.
    if (!kvbench::expect(state, wrong.empty(), wrong) ||
        !kvbench::expect(state, destroyed == 0, "destroy failed: " + std::to_string(destroyed)))
        return;
    report(state, lat, frames);
}
// Real time is used because the work runs on other threads, which the main thread's CPU time would
// not show.
BENCHMARK(BM_HostRoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: one producer, one consumer, a mutex, a condition variable and a queue.
void BM_MutexCvFloor(benchmark::State& state) {
    std::vector<Clock::time_point> put(kFrames);
    std::vector<double> lat;
    int64_t frames = 0;
    for (auto _ : state) {
        std::mutex m;
        std::condition_variable cv;
        std::deque<int> q;
        std::thread consumer([&] {
            for (int got = 0; got < kFrames; ++got) {
                std::unique_lock<std::mutex> lock(m);
                // The predicate covers frames queued before the wait began as well as spurious
                // wake-ups.
                cv.wait(lock, [&] { return !q.empty(); });
                const int f = q.front();
                q.pop_front();
                // Released before the latency is recorded, so the producer is not held up by the
                // bookkeeping.
                lock.unlock();
                lat.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - put[f]).count());
            }
        });
        for (int i = 0; i < kFrames; ++i) {
            put[i] = Clock::now();
            {
                std::lock_guard<std::mutex> lock(m);
                q.push_back(i);
            }
            cv.notify_one();
        }
        consumer.join();
        frames += kFrames;
    }
    report(state, lat, frames);
}
BENCHMARK(BM_MutexCvFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// One serial stage of a oneTBB flow graph.
void BM_TbbFlowOneStage(benchmark::State& state) {
    std::vector<Clock::time_point> put(kFrames);
    std::vector<double> lat;
    int64_t frames = 0;
    for (auto _ : state) {
        tbb::flow::graph g;
        // With concurrency 1 the body runs for one frame at a time, so lat needs no lock. The node
        // queues what it cannot take yet, and that waiting counts in the latency.
        tbb::flow::function_node<int> stage(g, 1, [&](int f) {
            lat.push_back(std::chrono::duration<double, std::micro>(Clock::now() - put[f]).count());
        });
        for (int i = 0; i < kFrames; ++i) {
            put[i] = Clock::now();
            stage.try_put(i);
        }
        // The node and graph end with this iteration, so all queued frames must be through before
        // then.
        g.wait_for_all();
        frames += kFrames;
    }
    report(state, lat, frames);
}
BENCHMARK(BM_TbbFlowOneStage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

SolutionOperators testSolutions() {
    zvpipe::OperatorFunc f;
    f.Create = &opCreate;
    f.Control = &opControl;
    f.Process = &opProcess;
    f.Destroy = &opDestroy;
    // The outer key is the pipeline name that BM_HostRoad asks for in ZVAI_Create.
    return {{"results", {{"emit", f}}}};
}

// The solutions of this bench, registered with the host as the plug-in registers its own.
const bool g_solutionsRegistered = (SetSolutionOperatorMaker(&testSolutions), true);

}  // namespace
