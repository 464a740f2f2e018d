// The frame road's hot paths: pool blocks, a posted message between two nodes, a result block.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "app/dsp/ivf.h"
#include "app/dsp/ivf_fmm.h"
#include "bench/BenchCheck.h"

namespace {

struct IvfScope {
    IvfScope() {
        IVF_INIT_PARAM p{0, 0, 0, 1, 8};
        IVF_init(&p);
    }
    ~IvfScope() { IVF_deInit(); }
};

void BM_PoolBlock(benchmark::State& state) {
    IvfScope ivf;
    const auto size = static_cast<uint32_t>(state.range(0));
    int64_t failures = 0;
    for (auto _ : state) {
        void* b = IVF_memAlloc(size);
        failures += b == nullptr;
        benchmark::DoNotOptimize(b);
        IVF_memFree(b);
    }
    kvbench::expect(state, failures == 0, std::to_string(failures) + " blocks not given");
}
BENCHMARK(BM_PoolBlock)->Arg(300)->Arg(262144);

std::atomic<int64_t> g_received{0};
int countHandler(uint32_t, void*, void*, IVF_MSG_HDR*) {
    g_received++;
    return 0;
}

void BM_NodePost(benchmark::State& state) {
    IvfScope ivf;
    IVF_NODE_PARAM p{};
    p.queDepth = 64;
    p.OpEvtHandler = countHandler;
    IVF_NODE *src = nullptr, *dst = nullptr;
    IVF_nodeCreate(&p, &src);
    IVF_nodeCreate(&p, &dst);
    uint32_t id = 0;
    IVF_nodeGetId(dst, &id);
    IVF_nodeBind(src, id);
    std::vector<uint8_t> msg(static_cast<size_t>(state.range(0)), 0);
    auto* cmd = reinterpret_cast<IVF_CMD_HDR*>(msg.data());
    cmd->tag = IVF_TAG('I', 'R', 'S', 'T');
    g_received = 0;
    int64_t refused = 0;
    for (auto _ : state)
        refused += IVF_nodePost(src, msg.data(), static_cast<uint32_t>(msg.size())) != 0;
    IVF_nodeFlush(dst);
    // Every message posted reached the handler.
    kvbench::expect(
        state, refused == 0 && g_received.load() == static_cast<int64_t>(state.iterations()),
        std::to_string(refused) + " posts refused, " + std::to_string(g_received.load()) + " of " +
            std::to_string(state.iterations()) + " messages handled");
    state.SetItemsProcessed(state.iterations());
    IVF_nodeDelete(src);
    IVF_nodeDelete(dst);
}
BENCHMARK(BM_NodePost)->Arg(64)->Arg(4096)->UseRealTime();

void BM_ResultBlock(benchmark::State& state) {
    std::vector<uint8_t> buf(4096);
    int64_t failures = 0;
    for (auto _ : state) {
        IVF_FMM_DESC d{buf.data(), static_cast<uint32_t>(buf.size())};
        IVF_FMM_HANDLE h;
        failures += IVF_fmmCreate(&d, &h) != 0;
        IVF_FMM_AHDR_INFO a{1, 0, 4};
        failures += IVF_fmmAddAhdr(h, &a) != 0;
        for (uint16_t i = 0; i < 4; ++i) {
            void* m = IVF_fmmGetShdrMem(h, 256);
            IVF_FMM_SHDR_INFO s{i, m, 256};
            failures += m == nullptr || IVF_fmmAddShdr(h, &s) != 0;
        }
        IVF_fmmDelete(h);
    }
    kvbench::expect(state, failures == 0, std::to_string(failures) + " steps of the block failed");
}
BENCHMARK(BM_ResultBlock);

}  // namespace
