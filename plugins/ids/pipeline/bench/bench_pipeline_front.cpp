// The facade road: PutData to the output callback through chains of K = 1, 4 and 16 no-op operator
// nodes, four cameras, 100,000 packets (p50/p99 and packets/s), against the same graph fed
// directly and a oneTBB flow::graph chain behind a limiter of 100. Also counts the allocations and
// mutex locks one put costs on the feeding thread.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>
#include <atomic>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>
#include <tbb/flow_graph.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include "bench/BenchCheck.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/pipeline/BuiltinCalculators.h"
#include "plugins/ids/pipeline/CalculatorGraph.h"
#include "plugins/ids/pipeline/Config.h"
#include "plugins/ids/pipeline/GraphFile.h"
#include "plugins/ids/pipeline/OperatorRegistry.h"
#include "plugins/ids/pipeline/ZvPipe.h"

using namespace zvpipe;

namespace {
// What the feeding thread allocates and locks; read around one put.
thread_local uint64_t t_allocs = 0;
// Both counters are per thread, so the workers' activity does not mix in and no atomics are
// needed. They are never reset; Result::Count takes differences.
thread_local uint64_t t_locks = 0;
}  // namespace

// The counting allocator pairs malloc and free; the compiler cannot tell once they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    // The library's default array form of new calls this one, so arrays are counted too.
    ++t_allocs;
    // malloc(0) may return null, which would be taken for a failure here, so a request for 0 bytes
    // asks for 1.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Must be replaced together with new: the memory came from malloc and has to go back through free.
void operator delete(void* p) noexcept {
    std::free(p);
}
// The compiler may call this sized form instead of the plain one; free needs no size.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

// Every std::mutex of the program locks through here; the C library's entry does the work.
using MutexLockFn = int (*)(pthread_mutex_t*);
// Constant-initialised, so it is usable even by locks taken in static constructors, before this
// file's dynamic initialisation has run.
std::atomic<MutexLockFn> g_mutex_lock{nullptr};
extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
    MutexLockFn real = g_mutex_lock.load(std::memory_order_acquire);
    // Two threads may both find null here; they look up the same address and store the same value,
    // so no lock is needed, nor could one be taken inside this function.
    if (!real) {
        // RTLD_NEXT finds the definition after this one in the search order; a plain call by name
        // would come straight back here.
        real = reinterpret_cast<MutexLockFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        g_mutex_lock.store(real, std::memory_order_release);
    }
    // Counts calls, whether they had to wait or not. Locks taken by trylock or by spinning do not
    // come through here.
    ++t_locks;
    return real(m);
}

namespace {

constexpr int kPackets = 100000;
constexpr int kWorkers = 4;
// Also written into the graph file as max_camera_count, so the camera ids from Frame, 0 to 3, stay
// within what the graph is told.
constexpr int kCameras = 4;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int g_handle = 0;
int32_t PassCreate(void** handle, void*) {
    *handle = &g_handle;
    return 0;
}
// Gives one output frame per input frame. All of them share one static payload, so no new payload
// is made per packet.
int32_t PassProcess(void*, const OperatorFrameList& inputs, OperatorFrameList& outputs) {
    static const std::shared_ptr<void> result = std::make_shared<int>(0);
    // "res" has to match the output_name in ChainFile.
    outputs.assign(inputs.size(), OperatorFrame{{"res", result}});
    return 0;
}
int32_t PassDestroy(void*) {
    return 0;
}

// One table for both roads: RunFacade passes it in func_table, RunDirect registers it itself, so
// they run the same operator.
OperatorFunc PassTable() {
    OperatorFunc f;
    f.Create = &PassCreate;
    f.Process = &PassProcess;
    f.Destroy = &PassDestroy;
    return f;
}

// A graph file with one chain of k operator nodes, written once per k.
std::string ChainFile(int k) {
    std::string nodes;
    for (int i = 0; i < k; ++i) {
        // For k = 4 the streams run in, s0, s1, s2, out; for k = 1 the single node joins "in" to
        // "out".
        const std::string in = i == 0 ? "in" : "s" + std::to_string(i - 1);
        const std::string out = i == k - 1 ? "out" : "s" + std::to_string(i);
        if (i) nodes += ",";
        nodes +=
            R"({"name": "op)" + std::to_string(i) +
            R"(", "calculator": "CustomizeOp", "input_stream": [")" + in +
            R"("], "output_stream": [")" + out +
            R"("], "operator_options": {"type": "front_bench_op", "op_category": "c", "input_name": ["img"], "output_name": ["res"], "support_multicam": true}})";
    }
    const std::string text =
        R"({"graph": [{"graph_name": "bench", "business_op_name": "b", "max_camera_count": )" +
        std::to_string(kCameras) + R"(, "num_threads": )" + std::to_string(kWorkers) +
        R"(, "input_stream": ["in"], "output_stream": ["out"], "node": [)" + nodes + "]}]}";
    // The process id keeps benchmarks running side by side from overwriting each other's file, and
    // k separates the chain lengths.
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("kv_front_bench_" + std::to_string(::getpid()) + "_" + std::to_string(k) + ".json"))
            .string();
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the path is returned. Removing it is left to the caller.
    std::ofstream(path) << text;
    return path;
}

// Frame 5 belongs to camera 5 % 4 = 1 and gets timestamp 6; the four cameras take turns. The image
// is one shared static, and pts holds the moment of building, from which the latency is counted.
Packet Frame(int i) {
    static const std::shared_ptr<void> image = std::make_shared<int>(0);
    auto* io = new OperatorIO();
    io->camera_id = i % kCameras;
    io->frame_id = i;
    io->pts = NowNs();
    io->inputs.push_back({"img", image});
    return Adopt(io).SetCameraId(io->camera_id).SetTimestamp(i + 1, 0);
}

// Filled from two sides: Count is called by the feeding thread and takes no lock, while Add may be
// called from other threads and locks. The mutex makes the type impossible to copy or move, hence
// the pointers in the runners.
struct Result {
    double seconds = 0;
    uint64_t puts = 0, allocs = 0, locks = 0;
    // Counts one put on the calling thread.
    template <typename Put>
    void Count(Put&& put) {
        // Differences around the call leave out what the thread did before it, such as building
        // the packet.
        const uint64_t a = t_allocs, l = t_locks;
        put();
        allocs += t_allocs - a;
        locks += t_locks - l;
        ++puts;
    }
    std::vector<int64_t> latencies;
    std::mutex mutex;
    void Add(int64_t lat) {
        std::lock_guard<std::mutex> lock(mutex);
        latencies.push_back(lat);
    }
};

void Report(benchmark::State& state, Result& r) {
    // A run counts only when every packet came out.
    if (!kvbench::expect(state, r.latencies.size() == static_cast<size_t>(kPackets),
                         std::to_string(r.latencies.size()) + " of " + std::to_string(kPackets) +
                             " packets arrived"))
        return;
    std::vector<int64_t> l = r.latencies;
    std::sort(l.begin(), l.end());
    state.counters["packets_per_s"] = r.seconds > 0 ? l.size() / r.seconds : 0;
    // For 100,000 sorted values these are index 50,000 and, below, index 99,000, turned from
    // nanoseconds into microseconds.
    state.counters["p50_us"] = l.empty() ? 0 : l[l.size() / 2] / 1000.0;
    state.counters["p99_us"] = l.empty() ? 0 : l[l.size() * 99 / 100] / 1000.0;
    state.counters["delivered"] = static_cast<double>(l.size());
    if (r.puts) {
        // 300,000 allocations over 100,000 puts would show as 3 per put. Work the put causes on
        // other threads is not in it.
        state.counters["allocs_per_put"] = static_cast<double>(r.allocs) / r.puts;
        state.counters["locks_per_put"] = static_cast<double>(r.locks) / r.puts;
    }
}

// Leaves out the operator itself, because the two roads that need it bring it in differently.
void Setup() {
    static const bool once = [] {
        ZVIVS_SDK_Init();
        RegisterBuiltinCalculators();
        return true;
    }();
    (void)once;
}

void OnOutput(std::shared_ptr<void> user, const Packet& p) {
    // The user pointer is the one RunFacade stored in output_user_data, so the cast back to Result
    // must match the type put in there.
    static_cast<Result*>(user.get())->Add(NowNs() - p.Get().pts);
}

void RunFacade(int k, Result* r) {
    Setup();
    // The deleter does nothing because BM_Run's unique_ptr owns the result; an ordinary shared_ptr
    // would delete it a second time.
    auto result = std::shared_ptr<Result>(r, [](Result*) {});
    ZvPipe pipe;
    ZvPipe::InitParam param;
    param.proto_file = ChainFile(k);
    param.func_table = {{"front_bench_op", PassTable()}};
    param.output_callback = OnOutput;
    param.output_user_data = result;
    param.api_version = ZVPIPE_VERSION;
    const Status init = pipe.Initialize(&param);
    if (!init.ok()) {
        fprintf(stderr, "facade: %s\n", init.ToString().c_str());
        // Leaves the latencies empty, so Report rejects the run.
        return;
    }
    // Each node's operator is created before the first packet and before the clock starts.
    for (int i = 0; i < k; ++i) {
        NodeCtrlParam create{"op" + std::to_string(i), 0, nullptr};
        pipe.Control(ZVPIPE_CTRL_CREATE_OPERATOR, &create).IgnoreError();
    }
    PipeCtrlParam cams;
    cams.camera_ids = {-1};
    pipe.Control(ZVPIPE_CTRL_ATTACH_CAMERA, &cams).IgnoreError();
    // Built once outside the loop, so that its allocations are in neither the time nor the counts;
    // its one entry goes with the one packet of each batch.
    const std::vector<std::string> names{"in"};
    const int64_t start = NowNs();
    for (int i = 0; i < kPackets; ++i) {
        // The frame and its vector are built outside Count and then moved, so the counters show
        // the cost of PutData and not of preparing its input.
        std::vector<Packet> batch{Frame(i)};
        r->Count([&] { pipe.PutData(names, std::move(batch)).IgnoreError(); });
    }
    PipeCtrlParam wait;
    wait.camera_id = -1;
    // Up to 60 s for the outputs to catch up. The returned status is not looked at; packets still
    // missing show up in Report's count.
    wait.wait_limit_ms = 60000;
    pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).IgnoreError();
    // Read before DeInitialize, so teardown does not lengthen the run.
    r->seconds = (NowNs() - start) / 1e9;
    pipe.DeInitialize().IgnoreError();
    std::remove(param.proto_file.c_str());
}

void RunDirect(int k, Result* r) {
    Setup();
    OperatorRegistry::Register("front_bench_op", PassTable()).IgnoreError();
    const std::string file = ChainFile(k);
    Config config;
    // Reading the same kind of file as the facade gives both roads an identical graph, so the
    // difference between them is the facade.
    if (!GetPipelines(file, &config).ok() || config.graph.empty()) return;
    // The parsed config is all that is used from here on.
    std::remove(file.c_str());
    CalculatorGraph graph;
    if (!graph.Initialize(config.graph.front(), CustomParam()).ok()) return;
    // Must be in place before StartRun and the first packet, or early outputs would have no
    // observer to record them.
    graph.ObserveOutputStream("out", [r](const Packet& p) {
        r->Add(NowNs() - p.Get().pts);
        return Status();
    });
    if (!graph.StartRun({}).ok()) return;
    for (int i = 0; i < k; ++i) graph.FindNode("op" + std::to_string(i))->CreateOperator(nullptr);
    const int64_t start = NowNs();
    for (int i = 0; i < kPackets; ++i) {
        // Built outside Count, as in RunFacade, so both roads count the put alone.
        const Packet p = Frame(i);
        r->Count([&] { graph.AddPacketToInputStream("in", p).IgnoreError(); });
    }
    graph.CloseAllInputStreams();
    graph.WaitUntilDone();
    r->seconds = (NowNs() - start) / 1e9;
    graph.DeInitExecutor();
    // Takes the name out again, so the next run starts by registering it anew.
    OperatorRegistry::UnRegister("front_bench_op").IgnoreError();
}

void RunTbb(int k, Result* r) {
    tbb::task_arena arena(kWorkers);
    arena.execute([&] {
        using namespace tbb::flow;
        graph g;
        // At most 100 values are inside the graph at once.
        limiter_node<int64_t> limiter(g, 100);
        std::vector<std::unique_ptr<function_node<int64_t, int64_t>>> stages;
        function_node<int64_t, continue_msg> sink(g, serial, [&](int64_t t0) {
            r->Add(NowNs() - t0);
            return continue_msg();
        });
        // The base type lets one variable stand for the limiter first and then for each stage, so
        // the loop needs no special case for the first edge.
        sender<int64_t>* previous = &limiter;
        for (int i = 0; i < k; ++i) {
            stages.emplace_back(
                new function_node<int64_t, int64_t>(g, serial, [](int64_t v) { return v; }));
            make_edge(*previous, *stages.back());
            previous = stages.back().get();
        }
        make_edge(*previous, sink);
        // Returns a place to the limiter for each value the sink has handled; without it feeding
        // would stop at 100.
        make_edge(sink, limiter.decrementer());
        const int64_t start = NowNs();
        // The flow graph locks with its own spin locks: only its allocations are comparable.
        for (int i = 0; i < kPackets; ++i)
            r->Count([&] {
                while (!limiter.try_put(NowNs())) std::this_thread::yield();
            });
        // The stages, the sink and the graph are locals of this lambda and must be idle before it
        // ends.
        g.wait_for_all();
        r->seconds = (NowNs() - start) / 1e9;
    });
}

// The runner is a template argument, so the three roads share the same loop, preparation and
// report.
template <void (*Fn)(int, Result*)>
void BM_Run(benchmark::State& state) {
    std::unique_ptr<Result> r;
    for (auto _ : state) {
        // A fresh result per iteration, so counts and latencies never add up over runs.
        r = std::make_unique<Result>();
        // Reserved before the runner starts, so Add does not have to grow the vector while packets
        // are being timed.
        r->latencies.reserve(kPackets);
        Fn(static_cast<int>(state.range(0)), r.get());
    }
    Report(state, *r);
}

}  // namespace

// The argument is the chain length k. One iteration carries all 100,000 packets, and wall time is
// used because the chains run on other threads.
BENCHMARK_TEMPLATE(BM_Run, RunFacade)
    ->Name("Facade")
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Run, RunDirect)
    ->Name("DirectGraph")
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Run, RunTbb)
    ->Name("TbbFlowGraph")
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(1)
    ->UseRealTime();
