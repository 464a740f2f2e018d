// Chains of K pass-through operator nodes (the operator node calculator over the sync-set input and
// in-order output policies), with 1 or 4 inputs per node, 100,000 packets from one feeder, four
// workers: packets/s and feed-to-observer p99, against oneTBB flow::graph (a function_node chain,
// a join_node in front of every multi-input node, behind a limiter_node of 100).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/flow_graph.h>
#include <tbb/task_arena.h>

#include "bench/BenchCheck.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/pipeline/BuiltinCalculators.h"
#include "plugins/ids/pipeline/CalculatorGraph.h"
#include "plugins/ids/pipeline/OperatorRegistry.h"
#include "plugins/ids/pipeline/test/GraphTestUtil.h"

using namespace zvpipe;

namespace {

// Also the number of latencies that Report demands, so both runners must feed exactly this many.
constexpr int kPackets = 100000;
constexpr int kWorkers = 4;

// A monotonic clock, so that a time taken on the feeding thread can be subtracted from one taken
// on a worker without clock adjustments showing up as latency.
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Gives PassCreate a valid address to hand out. The nodes share it, and as it is static
// PassDestroy has nothing to free.
int g_handle = 0;
int32_t PassCreate(void** handle, void*) {
    *handle = &g_handle;
    return 0;
}
// Reports success without touching either list, so the time measured belongs to the nodes and
// streams around the operator.
int32_t PassProcess(void*, const OperatorFrameList&, OperatorFrameList&) {
    return 0;
}
int32_t PassDestroy(void*) {
    return 0;
}

void RegisterOnce() {
    // A static local's initialiser runs once per process, so the setup happens before the first
    // run and is not repeated by the later ones.
    static const bool once = [] {
        ZVIVS_SDK_Init();
        RegisterBuiltinCalculators();
        OperatorFunc f;
        f.Create = &PassCreate;
        f.Process = &PassProcess;
        f.Destroy = &PassDestroy;
        // The name must equal the "type" that ChainText writes into each node's operator_options.
        return OperatorRegistry::Register("bench_pass_op", f).ok();
    }();
    (void)once;
}

// ChainText declares the side inputs and RunPipeline feeds them, both through this function, so
// the names agree: node 2, input 3 is "side_2_3".
std::string SideName(int node, int j) {
    return "side_" + std::to_string(node) + "_" + std::to_string(j);
}

// Node i reads s{i-1} (the graph input for the first) and, with 4 inputs, three side inputs.
std::string ChainText(int k, int inputs) {
    // Grows along with the nodes, as each side input is also an input of the graph. With k = 2 and
    // 4 inputs there are 1 + 2 * 3 = 7 graph inputs.
    std::string graph_inputs = "\"in\"";
    std::string nodes;
    for (int i = 0; i < k; ++i) {
        std::string in = "\"" + (i == 0 ? std::string("in") : "s" + std::to_string(i - 1)) + "\"";
        for (int j = 1; j < inputs; ++j) {
            in += ", \"" + SideName(i, j) + "\"";
            graph_inputs += ", \"" + SideName(i, j) + "\"";
        }
        // The last node writes the graph's output. For k = 2, op0 reads "in" and writes "s0", op1
        // reads "s0" and writes "out"; for k = 1 the one node goes from "in" to "out".
        const std::string out = i == k - 1 ? "out" : "s" + std::to_string(i);
        if (i) nodes += ",";
        nodes +=
            R"({"name": "op)" + std::to_string(i) +
            R"(", "calculator": "CustomizeOp", "input_stream": [)" + in +
            R"(], "output_stream": [")" + out +
            R"("], "operator_options": {"type": "bench_pass_op", "op_category": "c", "input_name": ["img"], "output_name": ["res"]}})";
    }
    return R"({"graph": [{"graph_name": "bench", "business_op_name": "b", "max_camera_count": 1, "num_threads": )" +
           std::to_string(kWorkers) + R"(, "input_stream": [)" + graph_inputs +
           R"(], "output_stream": ["out"], "node": [)" + nodes + "]}]}";
}

// Seconds run from the first feed until the graph has drained; latencies are in nanoseconds, one
// per delivered packet. A runner that fails early returns it empty, which Report then turns down.
struct Result {
    double seconds = 0;
    std::vector<int64_t> latencies;
};

void Report(benchmark::State& state, const Result& r) {
    // A run counts only when every packet came out.
    if (!kvbench::expect(state, r.latencies.size() == static_cast<size_t>(kPackets),
                         std::to_string(r.latencies.size()) + " of " + std::to_string(kPackets) +
                             " packets arrived"))
        return;
    std::vector<int64_t> l = r.latencies;
    std::sort(l.begin(), l.end());
    state.counters["packets_per_s"] = r.seconds > 0 ? l.size() / r.seconds : 0;
    // With 100,000 sorted values this is index 99,000; the division turns nanoseconds into
    // microseconds.
    state.counters["p99_us"] = l.empty() ? 0 : l[l.size() * 99 / 100] / 1000.0;
    state.counters["delivered"] = static_cast<double>(l.size());
}

Result RunPipeline(int k, int inputs) {
    RegisterOnce();
    Result r;
    // Room for the whole run up front, so the vector does not grow inside the observer and add to
    // the latencies.
    r.latencies.reserve(kPackets);
    // The result and the mutex are declared before the graph and so outlive it; the observer
    // refers to both.
    std::mutex m;
    CalculatorGraph graph;
    const Status init = graph.Initialize(test::GraphFromText(ChainText(k, inputs)), CustomParam());
    if (!init.ok()) {
        fprintf(stderr, "graph: %s\n", init.ToString().c_str());
        return r;
    }
    graph.ObserveOutputStream("out", [&](const Packet& p) {
        // Taken before the lock, so that waiting for another observer call is not counted as
        // latency.
        const int64_t lat = NowNs() - p.Get().pts;
        std::lock_guard<std::mutex> lock(m);
        r.latencies.push_back(lat);
        return Status();
    });
    const Status run = graph.StartRun({});
    if (!run.ok()) {
        fprintf(stderr, "run: %s\n", run.ToString().c_str());
        return r;
    }
    // The operators are created after the graph has started but before the first packet and before
    // the clock, so their creation is not part of the result.
    for (int i = 0; i < k; ++i) graph.FindNode("op" + std::to_string(i))->CreateOperator(nullptr);
    // Collected once, so the feeding loop builds no strings. For k = 20 and 4 inputs that is 60
    // names; for 1 input the list stays empty.
    std::vector<std::string> sides;
    for (int i = 0; i < k; ++i)
        for (int j = 1; j < inputs; ++j) sides.push_back(SideName(i, j));
    const int64_t start = NowNs();
    for (int i = 0; i < kPackets; ++i) {
        auto* io = new OperatorIO();
        // The feed time travels in pts and is what the observer subtracts, so any time spent
        // inside the feeding calls counts as latency.
        io->pts = NowNs();
        // One packet with one timestamp goes to "in" and to the side inputs alike, so a node can
        // match its inputs by that timestamp.
        const Packet p = Adopt(io).SetTimestamp(Timestamp::NextUnique());
        graph.AddPacketToInputStream("in", p);
        for (const std::string& s : sides) graph.AddPacketToInputStream(s, p);
    }
    // Closing tells the graph that no more packets will come; it has to precede the wait for the
    // end.
    graph.CloseAllInputStreams();
    graph.WaitUntilDone();
    // Read before the executor is taken down, so teardown is left out.
    r.seconds = (NowNs() - start) / 1e9;
    graph.DeInitExecutor();
    return r;
}

Result RunTbb(int k, int inputs) {
    Result r;
    r.latencies.reserve(kPackets);
    // Four slots, one of which the calling thread takes while it is inside execute.
    tbb::task_arena arena(kWorkers);
    arena.execute([&] {
        using namespace tbb::flow;
        using Four = std::tuple<int64_t, int64_t, int64_t, int64_t>;
        graph g;
        std::mutex m;
        // Lets at most 100 values into the graph at a time; when full, try_put returns false and
        // the feeder tries again.
        limiter_node<int64_t> limiter(g, 100);
        broadcast_node<int64_t> feed(g);
        // Edges keep references to the nodes, so each is held by pointer: its address must not
        // change when the vector grows.
        std::vector<std::unique_ptr<function_node<int64_t, int64_t>>> stages;
        std::vector<std::unique_ptr<join_node<Four, queueing>>> joins;
        std::vector<std::unique_ptr<function_node<Four, int64_t>>> joined;
        function_node<int64_t, continue_msg> sink(g, serial, [&](int64_t t0) {
            const int64_t lat = NowNs() - t0;
            std::lock_guard<std::mutex> lock(m);
            r.latencies.push_back(lat);
            return continue_msg();
        });
        sender<int64_t>* previous = &limiter;
        make_edge(limiter, feed);
        previous = &feed;
        for (int i = 0; i < k; ++i) {
            // The join is fixed at four ports, so any input count other than 1 builds four-input
            // nodes; Args must keep to 1 and 4.
            if (inputs == 1) {
                stages.emplace_back(
                    new function_node<int64_t, int64_t>(g, serial, [](int64_t v) { return v; }));
                make_edge(*previous, *stages.back());
                previous = stages.back().get();
            } else {
                // A queueing join keeps a FIFO per port and emits a tuple once every port has a
                // value. The three feed ports run ahead of the chain's port, and their queues hold
                // the values until the chain catches up.
                joins.emplace_back(new join_node<Four, queueing>(g));
                // Hands on the value that came through the chain, so the original feed time
                // reaches the sink.
                joined.emplace_back(new function_node<Four, int64_t>(
                    g, serial, [](const Four& t) { return std::get<0>(t); }));
                make_edge(*previous, input_port<0>(*joins.back()));
                make_edge(feed, input_port<1>(*joins.back()));
                make_edge(feed, input_port<2>(*joins.back()));
                make_edge(feed, input_port<3>(*joins.back()));
                make_edge(*joins.back(), *joined.back());
                previous = joined.back().get();
            }
        }
        make_edge(*previous, sink);
        // Each value that reaches the sink frees one place in the limiter. Without this edge the
        // feeder would spin forever after the first 100.
        make_edge(sink, limiter.decrementer());
        const int64_t start = NowNs();
        // The time is taken anew at each attempt, so a value carries the moment it was accepted
        // and the wait for a free place is not in its latency.
        for (int i = 0; i < kPackets; ++i)
            while (!limiter.try_put(NowNs())) std::this_thread::yield();
        // Must return before the nodes and the mutex, locals of this lambda, are destroyed.
        g.wait_for_all();
        r.seconds = (NowNs() - start) / 1e9;
    });
    return r;
}

// The first argument is the chain length, the second the inputs per node; Report sees the last
// iteration's result, and Args asks for a single one.
void BM_OperatorChain(benchmark::State& state) {
    Result r;
    for (auto _ : state)
        r = RunPipeline(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Report(state, r);
}
void BM_TbbChain(benchmark::State& state) {
    Result r;
    for (auto _ : state)
        r = RunTbb(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Report(state, r);
}

// Six runs, lengths 1, 5 and 20 with 1 input and then with 4. One iteration is enough as it
// already carries 100,000 packets; wall time is used because the work is done on other threads.
void Args(benchmark::internal::Benchmark* b) {
    for (int inputs : {1, 4})
        for (int k : {1, 5, 20}) b->Args({k, inputs});
    b->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_OperatorChain)->Apply(Args);
BENCHMARK(BM_TbbChain)->Apply(Args);

}  // namespace
