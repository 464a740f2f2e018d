// One CDM result block (8 area alarms, 5 staff boxes, 2000 object boxes and a 64 x 48 heat map)
// through the CDM intake and getPacket, against a plain loop that copies the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/anls/cdm_service.h"
#include "bench/BenchCheck.h"

namespace {

constexpr uint32_t kW = 64, kH = 48, kObjects = 2000;

std::vector<uint8_t> makeBody() {
    std::vector<uint8_t> body(8 + sizeof(CdmBlock) + kW * kH, 0);
    uint32_t head[2] = {static_cast<uint32_t>(body.size()), 0};
    std::memcpy(body.data(), head, sizeof head);
    auto* b = reinterpret_cast<CdmBlock*>(body.data() + 8);
    b->frameSeq = 9;
    b->hasResult = 1;
    b->staffCount = 5;
    for (auto& s : b->staff) s = CdmBox16{10, 10, 40, 300};
    b->alarmCount = CDM_AREAS;
    for (uint32_t i = 0; i < CDM_AREAS; ++i) b->alarms[i] = CdmBlockAlarm{1 + i, 1 + i, 20 + i, 50};
    b->objectCount = kObjects;
    b->coverage = 40;
    for (uint32_t i = 0; i < kObjects; ++i)
        b->objects[i] = CdmBox32{int32_t(i), 0, int32_t(i) + 80, 160};
    b->heatLen = 8 + kW * kH;
    b->heatWidth = kW;
    b->heatHeight = kH;
    for (uint32_t i = 0; i < kW * kH; ++i) body[8 + sizeof(CdmBlock) + i] = static_cast<uint8_t>(i);
    return body;
}

struct Service {
    VideoAnalyser* svc = nullptr;
    int node = 0;  // the bench sends nothing: the node framework is not started
    std::vector<std::vector<uint8_t>> rules;
    Service() {
        ANLS_cdmCreate(&node, reinterpret_cast<void**>(&svc), nullptr);
        static const int32_t pts[6] = {0, 0, 4000, 0, 4000, 4000};
        std::vector<uint8_t> all(512 * CDM_AREAS, 0);
        for (uint32_t i = 0; i < CDM_AREAS; ++i) {
            uint8_t* r = &all[512 * i];
            r[0] = static_cast<uint8_t>(1 + i);
            r[2] = 5;
            r[17] = 2;  // rule type 517
            CdmAreaRuleDetail d{};
            d.pointCount = 3;
            d.points = pts;
            d.compare = 1;
            d.levelCount = 2;
            d.thresholds[0] = 10;
            d.thresholds[1] = 30;
            std::memcpy(r + ANLS_CDM_RULE_DETAIL, &d, sizeof d);
        }
        svc->setRuleConfig(svc, CDM_AREAS, all.data());  // the areas stay although nothing is sent
    }
    ~Service() {
        if (svc != nullptr) svc->release(svc);
    }
};

void BM_CdmIntake(benchmark::State& state) {
    Service s;
    std::vector<uint8_t> body = makeBody();
    VideoAnalysePacket p{};
    int64_t failures = 0;
    for (auto _ : state) {
        failures += anls::svcHead(s.svc)->onResult(s.svc, body.data()) != 0;
        failures += s.svc->getPacket(s.svc, &p) != 0;
    }
    kvbench::expect(state, failures == 0 && p.eventNum > 0,
                    std::to_string(failures) + " calls failed, " + std::to_string(p.eventNum) +
                        " events in the packet");
    state.counters["events"] = p.eventNum;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_CdmIntake);

// The peer: the bytes the intake keeps (objects, heat map, alarms) moved by a plain loop into
// arrays of the same sizes, the heat buffer cleared first.
void BM_CdmPlainCopy(benchmark::State& state) {
    std::vector<uint8_t> body = makeBody();
    const size_t boxWords = 2 * kObjects, heatWords = kW * kH / 8;
    std::vector<uint64_t> boxes(boxWords), heat(heatWords + 3),
        alarms(sizeof(CdmBlockAlarm) * CDM_AREAS / 8);
    std::vector<uint64_t> srcBoxes(boxWords), srcHeat(heatWords);
    const auto* b = reinterpret_cast<const CdmBlock*>(body.data() + 8);
    std::memcpy(srcBoxes.data(), b->objects, boxWords * 8);
    std::memcpy(srcHeat.data(), body.data() + 8 + sizeof(CdmBlock), heatWords * 8);
    for (auto _ : state) {
        uint64_t* hd = heat.data();
        for (size_t i = 0; i < heatWords + 3; ++i) hd[i] = 0;
        const uint64_t* s = srcBoxes.data();
        uint64_t* d = boxes.data();
        for (size_t i = 0; i < boxWords; ++i) d[i] = s[i];
        const uint64_t* h = srcHeat.data();
        for (size_t i = 0; i < heatWords; ++i) hd[1 + i] = h[i];
        std::memcpy(alarms.data(), b->alarms, alarms.size() * 8);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_CdmPlainCopy);

}  // namespace
