#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/BenchCheck.h"
#include "shared/base/Packet.h"
#include "shared/base/PacketManager.h"

using namespace Zorvan::Memory;

namespace {

// The start-up's configuration: data from a 12 MiB pool of 1 KiB chunks.
void configureOnce() {
    static bool done = [] {
        PacketManagerInternal::PoolParameter param = {0xC00000, 1024, 4};
        PacketManagerInternal::config(PacketManagerInternal::policyPoolData, nullptr, &param);
        return true;
    }();
    (void)done;
}

}  // namespace

static void BM_PacketTakeRelease(benchmark::State& state) {
    configureOnce();
    const uint64_t size = static_cast<uint64_t>(state.range(0));
    int64_t failures = 0;
    for (auto _ : state) {
        CPacket packet(size, 0);
        failures += packet.getBuffer() == nullptr;
    }
    kvbench::expect(state, failures == 0, std::to_string(failures) + " packets without memory");
}
BENCHMARK(BM_PacketTakeRelease)->Arg(256)->Arg(4096)->Arg(65536);

static void BM_PoolMallocFree(benchmark::State& state) {
    configureOnce();
    PacketManagerInternal* manager = PacketManagerInternal::instance();
    int64_t failures = 0;
    for (auto _ : state) {
        size_t size = static_cast<size_t>(state.range(0));
        void* p = manager->Pool_Malloc(size);
        failures += p == nullptr;
        benchmark::DoNotOptimize(p);
        manager->Pool_Free(p);
    }
    kvbench::expect(state, failures == 0, std::to_string(failures) + " blocks not given");
}
BENCHMARK(BM_PoolMallocFree)->Arg(256)->Arg(4096)->Arg(65536);

static void BM_SystemMallocFree(benchmark::State& state) {
    for (auto _ : state) {
        void* p = std::malloc(static_cast<size_t>(state.range(0)));
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_SystemMallocFree)->Arg(256)->Arg(4096)->Arg(65536);
