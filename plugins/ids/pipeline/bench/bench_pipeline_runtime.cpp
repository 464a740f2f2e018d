// Chains of K no-op stages, 100,000 packets from one feeder, four workers: packets/s, feed-to-
// observer latency p50/p99 and ns per packet per stage (K = 0 subtracted), against oneTBB
// flow::graph (a chain of serial function_nodes behind a limiter_node of 100). With the feeder
// running ahead every queue is full, so that latency is queue length times service time (and our
// queues hold 100 packets each, oneTBB's limiter 100 in all); the Hop benchmarks send one packet at
// a time through the same chains and give the latency of the road itself, per hop. The nodes run
// the program's own stream policies (the default input policy and the in-order output policy). A
// run counts only when every packet came out once, in the order fed, with the value it was fed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/flow_graph.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include "bench/BenchCheck.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/pipeline/BuiltinCalculators.h"
#include "plugins/ids/pipeline/CalculatorGraph.h"
#include "plugins/ids/pipeline/test/GraphTestUtil.h"

using namespace zvpipe;

namespace {

// Used for feeding, for reserving and as the count that Report demands, so the three stay equal.
constexpr int kPackets = 100000;
constexpr int kWorkers = 4;

// Monotonic, so times taken on different threads can be subtracted.
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The no-op stage: it hands its first input packet on as it is, so pts still holds the feed time
// at the observer and the time per stage is the graph's own.
class BenchPass : public CalculatorBase {
public:
    static Status GetContract(CalculatorContract* cc) { return test::AnySides(cc); }
    Status Process(CalculatorContext* cc) override {
        cc->Outputs().Get(0).AddPacket(cc->Inputs().Get(0).Value());
        return Status();
    }
};

void RegisterOnce() {
    static const bool once = [] {
        ZVIVS_SDK_Init();
        RegisterBuiltinCalculators();
        // Static, so the registration object lives until the program ends and not just until this
        // lambda returns.
        static CalculatorRegistration<BenchPass> pass("BenchPass");
        return true;
    }();
    (void)once;
}

// A new chain length in the Arg lists needs a chain_K.json of its own in the graphs directory. If
// the file cannot be opened, the text comes back empty.
std::string ReadGraph(int k) {
    std::ifstream in(std::string(KV_PIPELINE_BENCH_DIR) + "/graphs/chain_" + std::to_string(k) +
                     ".json");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The feeding thread writes fed, the observer writes seen and latencies; they are compared after
// the run has ended. Since a fed value is its feed time, it serves both to check the packet and to
// compute its latency.
struct Result {
    double seconds = 0;
    std::vector<int64_t> latencies;
    std::vector<int64_t> fed;   // the values fed, in feeding order: the reference
    std::vector<int64_t> seen;  // the values the observer saw, in its order
    std::string error;          // the run could not be set up
    // Whether the road promises the fed order: ours does; oneTBB's function nodes hand on in
    // the order they finish, so there every value is looked for once, in any order.
    bool ordered = true;
};

// A run counts only when the observer saw exactly the fed values, each once, in the fed order
// where the road promises it.
bool Checked(benchmark::State& state, Result r, size_t want) {
    // Looked at first, because a run that was not set up has empty lists and the counts below
    // would hide the real reason.
    if (!r.error.empty()) {
        kvbench::fail(state, r.error);
        return false;
    }
    // Both lists must have exactly this length before std::mismatch compares them, as it walks
    // seen for as long as fed lasts.
    if (!kvbench::expect(
            state, r.fed.size() == want,
            std::to_string(r.fed.size()) + " of " + std::to_string(want) + " packets were fed"))
        return false;
    if (!kvbench::expect(
            state, r.seen.size() == want,
            std::to_string(r.seen.size()) + " of " + std::to_string(want) + " packets arrived"))
        return false;
    // Sorting both turns the comparison into one of contents. Fed 5, 7, 9 and seen 5, 9, 7 fails
    // at packet 1 when ordered, but passes here; seen 5, 5, 9 fails either way, so a duplicate
    // cannot stand in for a lost packet. The result was taken by value, so the caller's lists keep
    // their order.
    if (!r.ordered) {
        std::sort(r.fed.begin(), r.fed.end());
        std::sort(r.seen.begin(), r.seen.end());
    }
    const auto diff = std::mismatch(r.fed.begin(), r.fed.end(), r.seen.begin());
    return kvbench::expect(state, diff.first == r.fed.end(),
                           "packet " + std::to_string(diff.first - r.fed.begin()) +
                               " arrived with a value other than the one fed there");
}

// Sets no counters when the check fails, so a broken run cannot be read as a fast one.
void Report(benchmark::State& state, const Result& r, int k) {
    if (!Checked(state, r, kPackets)) return;
    std::vector<int64_t> l = r.latencies;
    std::sort(l.begin(), l.end());
    state.counters["packets_per_s"] = kPackets / r.seconds;
    state.counters["p50_us"] = l.empty() ? 0 : l[l.size() / 2] / 1000.0;
    state.counters["p99_us"] = l.empty() ? 0 : l[l.size() * 99 / 100] / 1000.0;
    // Wall time shared out over the packets, not the time one packet travels: 0.05 s for 100,000
    // packets is 500 ns.
    state.counters["ns_per_packet"] = r.seconds * 1e9 / kPackets;
    state.counters["stages"] = k;
}

Result RunPipeline(int k) {
    RegisterOnce();
    Result r;
    // The three lists get their full size before feeding starts, so they do not grow during the
    // timed part.
    r.latencies.reserve(kPackets);
    std::mutex m;
    CalculatorGraph graph;
    GraphConfig config = test::GraphFromText(ReadGraph(k));
    // BENCH_QUEUE in the environment replaces the queue size from the graph file, to try other
    // sizes without editing it.
    if (getenv("BENCH_QUEUE")) config.max_queue_size = atoi(getenv("BENCH_QUEUE"));
    if (!graph.Initialize(config, CustomParam()).ok()) {
        r.error = "the chain's graph did not initialise";
        return r;
    }
    r.fed.reserve(kPackets);
    r.seen.reserve(kPackets);
    // With K = 0 there is no node, so the graph's input itself is observed; that run gives the
    // base cost of feeding and observing.
    graph.ObserveOutputStream(k ? "out" : "in", [&](const Packet& p) {
        const int64_t pts = p.Get().pts;
        const int64_t lat = NowNs() - pts;
        // Taken after the latency has been computed, so waiting for it is not measured.
        std::lock_guard<std::mutex> lock(m);
        r.seen.push_back(pts);
        r.latencies.push_back(lat);
        return Status();
    });
    graph.StartRun({});
    const int64_t start = NowNs();
    for (int i = 0; i < kPackets; ++i) {
        auto* io = new OperatorIO();
        io->pts = NowNs();
        // Recorded before the packet is handed over, as the same value the packet carries.
        r.fed.push_back(io->pts);
        graph.AddPacketToInputStream("in", Adopt(io).SetTimestamp(Timestamp::NextUnique()));
    }
    // The graph must know that its input has ended before the wait below can see it finish.
    graph.CloseAllInputStreams();
    graph.WaitUntilDone();
    // Includes draining the queues but not the executor's teardown.
    r.seconds = (NowNs() - start) / 1e9;
    graph.DeInitExecutor();
    return r;
}

Result RunTbb(int k) {
    Result r;
    r.ordered = false;
    r.latencies.reserve(kPackets);
    tbb::task_arena arena(kWorkers);
    arena.execute([&] {
        using namespace tbb::flow;
        graph g;
        std::mutex m;
        // A place must be free among the 100 before a value enters; the edge from the sink back to
        // the decrementer frees it again.
        limiter_node<int64_t> limiter(g, 100);
        // Held by pointer because the edges refer to the nodes, which must not move.
        std::vector<std::unique_ptr<function_node<int64_t, int64_t>>> stages;
        for (int i = 0; i < k; ++i)
            stages.emplace_back(
                new function_node<int64_t, int64_t>(g, serial, [](int64_t v) { return v; }));
        function_node<int64_t, continue_msg> sink(g, serial, [&](int64_t t0) {
            const int64_t lat = NowNs() - t0;
            std::lock_guard<std::mutex> lock(m);
            r.seen.push_back(t0);
            r.latencies.push_back(lat);
            return continue_msg();
        });
        // Without stages the limiter feeds the sink directly, matching the K = 0 run of the
        // pipeline.
        if (k == 0) {
            make_edge(limiter, sink);
        } else {
            make_edge(limiter, *stages[0]);
            for (int i = 1; i < k; ++i) make_edge(*stages[i - 1], *stages[i]);
            make_edge(*stages.back(), sink);
        }
        make_edge(sink, limiter.decrementer());
        r.fed.reserve(kPackets);
        r.seen.reserve(kPackets);
        const int64_t start = NowNs();
        for (int i = 0; i < kPackets; ++i) {
            // Taken once, before the attempts: the value sent must be the one recorded in fed, or
            // Checked would find a difference. The wait for a free place therefore counts as
            // latency.
            const int64_t t0 = NowNs();
            r.fed.push_back(t0);
            while (!limiter.try_put(t0)) std::this_thread::yield();
        }
        // All values have passed the sink after this, so the lists are complete and the nodes may
        // be destroyed.
        g.wait_for_all();
        r.seconds = (NowNs() - start) / 1e9;
    });
    return r;
}

// Far fewer than kPackets, because each packet has to arrive before the next one is sent.
constexpr int kHopPackets = 2000;

// Waits for `count` to reach `want`; false after 10 s.
bool AwaitCount(const std::atomic<int>& count, int want) {
    // The last factor makes the final product 64-bit: 10,000,000 still fits an int, 10,000,000,000
    // ns does not.
    const int64_t until = NowNs() + 10 * 1000 * 1000 * 1000LL;
    // Pairs with the observer's release store: once the count is seen, the slot written before it
    // can be seen as well.
    while (count.load(std::memory_order_acquire) < want) {
        if (NowNs() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

Result RunPipelineHops(int k) {
    RegisterOnce();
    Result r;
    r.latencies.reserve(kHopPackets);
    std::atomic<int> seen{0};
    CalculatorGraph graph;
    if (!graph.Initialize(test::GraphFromText(ReadGraph(k)), CustomParam()).ok()) {
        r.error = "the chain's graph did not initialise";
        return r;
    }
    // Full size from the start, so the observer writes to its slot without a lock and without
    // allocating.
    std::vector<int64_t> lat(kHopPackets, 0), values(kHopPackets, 0);
    graph.ObserveOutputStream(k ? "out" : "in", [&](const Packet& p) {
        // Relaxed is enough, as the feeder sends the next packet only after this one was counted,
        // so calls do not overlap. The release store below is what publishes the two slots.
        const int i = seen.load(std::memory_order_relaxed);
        // Keeps the writes inside the vectors should more packets arrive than were fed.
        if (i < kHopPackets) {
            values[i] = p.Get().pts;
            lat[i] = NowNs() - values[i];
        }
        seen.store(i + 1, std::memory_order_release);
        return Status();
    });
    graph.StartRun({});
    const int64_t start = NowNs();
    for (int i = 0; i < kHopPackets; ++i) {
        auto* io = new OperatorIO();
        io->pts = NowNs();
        r.fed.push_back(io->pts);
        graph.AddPacketToInputStream("in", Adopt(io).SetTimestamp(Timestamp::NextUnique()));
        // Holds the next packet back until this one was observed, so queues stay empty and the
        // latency is that of the road. After a timeout the loop ends and Checked reports the
        // shortfall.
        if (!AwaitCount(seen, i + 1)) break;
    }
    r.seconds = (NowNs() - start) / 1e9;
    graph.CloseAllInputStreams();
    graph.WaitUntilDone();
    graph.DeInitExecutor();
    // After an early end just the filled slots are taken, so the initial zeros do not pass for
    // latencies.
    const int got = std::min(seen.load(), kHopPackets);
    r.latencies.assign(lat.begin(), lat.begin() + got);
    r.seen.assign(values.begin(), values.begin() + got);
    return r;
}

Result RunTbbHops(int k) {
    Result r;
    r.ordered = false;
    tbb::task_arena arena(kWorkers);
    // No limiter is needed here, since waiting for the count already keeps one value in flight.
    arena.execute([&] {
        using namespace tbb::flow;
        graph g;
        std::atomic<int> seen{0};
        std::vector<int64_t> lat(kHopPackets, 0), values(kHopPackets, 0);
        std::vector<std::unique_ptr<function_node<int64_t, int64_t>>> stages;
        for (int i = 0; i < k; ++i)
            stages.emplace_back(
                new function_node<int64_t, int64_t>(g, serial, [](int64_t v) { return v; }));
        function_node<int64_t, continue_msg> sink(g, serial, [&](int64_t t0) {
            const int i = seen.load(std::memory_order_relaxed);
            if (i < kHopPackets) {
                values[i] = t0;
                lat[i] = NowNs() - t0;
            }
            seen.store(i + 1, std::memory_order_release);
            return continue_msg();
        });
        for (int i = 1; i < k; ++i) make_edge(*stages[i - 1], *stages[i]);
        if (k > 0) make_edge(*stages.back(), sink);
        // The feed enters at the first stage, or at the sink when there is none. The casts give
        // both branches one type, which the conditional needs.
        receiver<int64_t>& head = k > 0 ? static_cast<receiver<int64_t>&>(*stages[0])
                                        : static_cast<receiver<int64_t>&>(sink);
        const int64_t start = NowNs();
        for (int i = 0; i < kHopPackets; ++i) {
            const int64_t t0 = NowNs();
            r.fed.push_back(t0);
            head.try_put(t0);
            if (!AwaitCount(seen, i + 1)) break;
        }
        // The count rises inside the sink's body, so the sink may still be finishing when the loop
        // ends; the graph must be idle before its nodes go.
        g.wait_for_all();
        r.seconds = (NowNs() - start) / 1e9;
        const int got = std::min(seen.load(), kHopPackets);
        r.latencies.assign(lat.begin(), lat.begin() + got);
        r.seen.assign(values.begin(), values.begin() + got);
    });
    return r;
}

// One packet in flight at a time: p50 of feed-to-observer per hop (K = 0 is the feed alone).
void ReportHops(benchmark::State& state, const Result& r, int k) {
    if (!Checked(state, r, kHopPackets)) return;
    std::vector<int64_t> l = r.latencies;
    std::sort(l.begin(), l.end());
    const double p50 = l.empty() ? 0 : l[l.size() / 2] / 1000.0;
    state.counters["p50_us"] = p50;
    state.counters["p99_us"] = l.empty() ? 0 : l[l.size() * 99 / 100] / 1000.0;
    // K stages make K + 1 hops, counting the last one to the observer: a p50 of 10 us with K = 4
    // is 2 us per hop.
    state.counters["p50_us_per_hop"] = p50 / (k + 1);
    state.counters["stages"] = k;
}

void BM_PipelineHop(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    Result r;
    for (auto _ : state) r = RunPipelineHops(k);
    ReportHops(state, r, k);
}
// Wall time, as the packets travel on worker threads; one iteration already sends 2000 of them.
BENCHMARK(BM_PipelineHop)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_TbbFlowHop(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    Result r;
    for (auto _ : state) r = RunTbbHops(k);
    ReportHops(state, r, k);
}
BENCHMARK(BM_TbbFlowHop)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Set by the K = 0 run of each family and read by its later runs. If K = 0 is filtered out they
// stay 0, and the cost of feeding remains in the per-stage figure.
double g_pipeline_base_ns = 0, g_tbb_base_ns = 0;

void BM_PipelineChain(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    Result r;
    for (auto _ : state) r = RunPipeline(k);
    Report(state, r, k);
    // With a base of 200 ns and 1000 ns at K = 4, a stage costs (1000 - 200) / 4 = 200 ns. K = 0
    // stores the base and so never divides by zero.
    const double ns = r.seconds * 1e9 / kPackets;
    if (k == 0)
        g_pipeline_base_ns = ns;
    else
        state.counters["ns_per_packet_per_stage"] = (ns - g_pipeline_base_ns) / k;
}
// Arg(0) has to stay first: the runs go in this order and the others subtract its result.
BENCHMARK(BM_PipelineChain)
    ->Arg(0)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_TbbFlowChain(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    Result r;
    for (auto _ : state) r = RunTbb(k);
    Report(state, r, k);
    const double ns = r.seconds * 1e9 / kPackets;
    if (k == 0)
        g_tbb_base_ns = ns;
    else
        state.counters["ns_per_packet_per_stage"] = (ns - g_tbb_base_ns) / k;
}
// The same lengths in the same order as the pipeline's, again with K = 0 first to set this
// family's base.
BENCHMARK(BM_TbbFlowChain)
    ->Arg(0)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
