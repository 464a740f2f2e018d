// The people-counting scene data packet with 16 areas per kind (queue, head count, counting line)
// against a plain C loop writing the same bytes into one buffer, in one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/business/numberstat/NumberStatScenePacket.h"
#include "bench/BenchCheck.h"
#include "shared/base/Log.h"

using namespace Zorvan::Intelli;

namespace {

const unsigned kAreas = 16;
constexpr uint32_t kTotal = 8 + 2 * 8 * (kAreas + 1) + 8 + 16 * kAreas;  // the packet's bytes

struct Maps {
    AreaCountMap queues, manNums, lines;
    Maps() {
        for (unsigned a = 1; a <= kAreas; ++a) {
            queues[1][a] = {static_cast<uint8_t>(a), a * 3};
            manNums[2][a] = {static_cast<uint8_t>(a), a * 5};
            lines[3][a] = {static_cast<uint8_t>(a), 0};
        }
    }
};

void plainPacket(uint8_t* p);

void BM_ScenePacket(benchmark::State& state) {
    Zorvan::Infra::setLogLevel(1);
    const Maps maps;
    Zorvan::Memory::CPacket packet;
    for (auto _ : state) {
        packet = Zorvan::Memory::CPacket();
        constructScenePacket(packet, maps.queues, maps.manNums, maps.lines, nullptr);
        benchmark::DoNotOptimize(packet.getBuffer());
    }
    // The packet is byte for byte the plain loop's.
    uint8_t want[kTotal];
    plainPacket(want);
    kvbench::expect(state,
                    packet.getBuffer() != nullptr && packet.getLength() == kTotal &&
                        std::memcmp(packet.getBuffer(), want, kTotal) == 0,
                    "the scene packet differs from the plain loop's bytes");
}
BENCHMARK(BM_ScenePacket);

static void putItem(uint8_t* at, unsigned area, unsigned type, uint32_t value) {
    at[0] = static_cast<uint8_t>(area);
    at[1] = static_cast<uint8_t>(type);
    at[2] = at[3] = 0;
    std::memcpy(at + 4, &value, 4);  // little-endian host
}

static void putBlock(uint8_t* at, unsigned plan, uint16_t type, uint16_t length) {
    at[0] = static_cast<uint8_t>(plan);
    at[1] = 0;
    std::memcpy(at + 2, &type, 2);
    at[4] = at[5] = 0;
    std::memcpy(at + 6, &length, 2);
}

// The same bytes, written straight from arrays into one buffer.

void plainPacket(uint8_t* p) {
    uint32_t queue[kAreas], manNum[kAreas];
    for (unsigned a = 0; a < kAreas; ++a) queue[a] = (a + 1) * 3, manNum[a] = (a + 1) * 5;
    const uint32_t total = kTotal;
    uint16_t type = 13, zero = 0;
    std::memcpy(p, &type, 2);
    std::memcpy(p + 2, &zero, 2);
    std::memcpy(p + 4, &total, 4);
    uint8_t* at = p + 8;
    putBlock(at, 1, 291, 8 * (kAreas + 1));
    at += 8;
    for (unsigned a = 0; a < kAreas; ++a, at += 8) putItem(at, a + 1, 3, queue[a]);
    putBlock(at, 2, 526, 8 * (kAreas + 1));
    at += 8;
    for (unsigned a = 0; a < kAreas; ++a, at += 8) putItem(at, a + 1, 3, manNum[a]);
    putBlock(at, 3, 16, 8 + 16 * kAreas);
    at += 8;
    for (unsigned a = 0; a < kAreas; ++a, at += 16) {
        putItem(at, a + 1, 1, 0);
        putItem(at + 8, a + 1, 2, 0);
    }
}

void BM_PlainCLoop(benchmark::State& state) {
    for (auto _ : state) {
        uint8_t* p = static_cast<uint8_t*>(std::malloc(kTotal));
        plainPacket(p);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_PlainCLoop);

}  // namespace
