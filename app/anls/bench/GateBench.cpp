// One gate result block (32 events, every vehicle with a plate, four lane records and 1 KiB of
// extra data) through the gate intake and getPacket, against a plain C loop that copies the same
// bytes, in one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/anls/GateDesign.h"
#include "app/dsp/ivf_fmm.h"
#include "bench/BenchCheck.h"

namespace {

constexpr uint32_t kEvents = 32, kExtra = 1024;

std::vector<uint8_t> makeSection() {
    GateResultHead h{};
    h.eventNum = kEvents;
    h.frameSeq = 77;
    h.laneNum = 4;
    h.extraLen = kExtra;
    h.dataLen = kEvents * sizeof(GateAlarm) + kExtra;
    std::vector<uint8_t> s(sizeof h + h.dataLen, 0x11);
    std::memcpy(s.data(), &h, sizeof h);
    for (uint32_t i = 0; i < kEvents; ++i) {
        GateAlarm a{};
        a.ruleId = 1;
        a.algType = 5;
        a.objId = 100 + i;
        a.objType = 2;
        a.plateOrSpeed = 3;
        a.partNum = 8;
        a.left = 10, a.top = 20, a.right = 300, a.bottom = 400;
        a.plateCx = 100, a.plateCy = 300, a.plateW = 40, a.plateH = 12;
        std::memcpy(a.plateText, "AB12345", 7);
        std::memcpy(s.data() + sizeof h + sizeof a * i, &a, sizeof a);
    }
    return s;
}

// The "IRST" body: {total, offset 0, fmm block with section 0}.
std::vector<uint8_t> makeBody() {
    std::vector<uint8_t> sec = makeSection();
    uint32_t size = static_cast<uint32_t>(sec.size()) + IVF_fmmCalcSize(1) + 64;
    std::vector<uint8_t> body(8 + size, 0);
    IVF_FMM_DESC d{body.data() + 8, size};
    IVF_FMM_HANDLE h = nullptr;
    IVF_fmmCreate(&d, &h);
    IVF_FMM_AHDR_INFO ai{0, 0, 1};
    IVF_fmmAddAhdr(h, &ai);
    void* mem = IVF_fmmGetShdrMem(h, static_cast<uint32_t>(sec.size()));
    std::memcpy(mem, sec.data(), sec.size());
    IVF_FMM_SHDR_INFO si{0, mem, static_cast<uint32_t>(sec.size())};
    IVF_fmmAddShdr(h, &si);
    IVF_fmmDelete(h);
    uint32_t head[2] = {static_cast<uint32_t>(body.size()), 0};
    std::memcpy(body.data(), head, sizeof head);
    return body;
}

void BM_GateIntake(benchmark::State& state) {
    VideoAnalyser* svc = nullptr;
    int node = 0;  // nothing is sent: the node framework is not started
    ANLS_gateCreate(&node, reinterpret_cast<void**>(&svc), nullptr);
    std::vector<uint8_t> body = makeBody();
    VideoAnalysePacket p{};
    int64_t failures = 0;
    for (auto _ : state) {
        failures += anls::svcHead(svc)->onResult(svc, body.data()) != 0;
        failures += svc->getPacket(svc, &p) != 0;
    }
    kvbench::expect(state, failures == 0 && p.objectNum > 0,
                    std::to_string(failures) + " calls failed, " + std::to_string(p.objectNum) +
                        " objects in the packet");
    state.counters["objects"] = p.objectNum;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
    svc->release(svc);
}
BENCHMARK(BM_GateIntake);

// The peer: the section's event records and extra data moved by a plain word loop into arrays of
// the same sizes, the packet's areas (objects, extra records, plate texts) cleared first.
void BM_GatePlainCopy(benchmark::State& state) {
    std::vector<uint8_t> sec = makeSection();
    const size_t words = (sec.size() + 7) / 8;
    std::vector<uint64_t> src(words), dst(words), areas((64 * 168 + 64 * 256 + 64 * 64) / 8);
    std::memcpy(src.data(), sec.data(), sec.size());
    for (auto _ : state) {
        uint64_t* a = areas.data();
        for (size_t i = 0; i < areas.size(); ++i) a[i] = 0;
        const uint64_t* s = src.data();
        uint64_t* d = dst.data();
        for (size_t i = 0; i < words; ++i) d[i] = s[i];
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sec.size()));
}
BENCHMARK(BM_GatePlainCopy);

}  // namespace
