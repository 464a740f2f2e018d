// The traffic workflows' per-result work against a plain peer on the same data: the
// traffic-facility conversion of 24 alarm sections of 32 objects (and 100 frame objects) against a
// plain C loop writing the same record without lookups or checks.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/workflows/workflow_tfom.h"
#include "platform/algplugins/zvivs_tfom.h"
#include "platform/osa/osa.h"

namespace {

void put32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
void putPtr(uint8_t* p, const void* v) {
    std::memcpy(p, &v, sizeof v);
}

// One plug-in result: 24 rules x 4 alarm items x 8 objects, and 100 frame objects.
struct TfomInput {
    std::vector<uint8_t> objs = std::vector<uint8_t>(100 * ZVIVS_TFOM_OBJ_BYTES);
    std::vector<uint8_t> alarms = std::vector<uint8_t>(96 * ZVIVS_TFOM_ALARM_BYTES);
    std::vector<uint8_t> rules = std::vector<uint8_t>(24 * ZVIVS_TFOM_RULE_BYTES);
    alignas(8) uint8_t head[64] = {};
    alignas(8) uint8_t data[ZVIVS_TFOM_RES_BYTES] = {};
    TfomInput() {
        for (uint32_t i = 0; i < 100; ++i) {
            uint8_t* o = &objs[i * ZVIVS_TFOM_OBJ_BYTES];
            put32(o + 4, 1000 + i);
            const int16_t r[4] = {static_cast<int16_t>(i), 20, static_cast<int16_t>(i + 40), 90};
            std::memcpy(o + 8, r, 8);
            put32(o + 16, 4);
            put32(o + 20, 2);
        }
        for (uint32_t r = 0; r < 24; ++r) put32(&rules[r * ZVIVS_TFOM_RULE_BYTES + 4], r + 1);
        for (uint32_t a = 0; a < 96; ++a) {
            uint8_t* al = &alarms[a * ZVIVS_TFOM_ALARM_BYTES];
            put32(al + ZVIVS_TFOM_ALARM_OBJ_NR, 8);
            for (uint32_t k = 0; k < 8; ++k)
                putPtr(al + ZVIVS_TFOM_ALARM_OBJS + 8 * k, &objs[((a * 8 + k) % 100) * ZVIVS_TFOM_OBJ_BYTES]);
            putPtr(al + ZVIVS_TFOM_ALARM_RULE, &rules[(a % 24) * ZVIVS_TFOM_RULE_BYTES]);
        }
        put32(data + ZVIVS_TFOM_RES_ALARM_NR, 96);
        putPtr(data + ZVIVS_TFOM_RES_ALARMS, alarms.data());
        put32(data + ZVIVS_TFOM_RES_OBJ_NR, 100);
        putPtr(data + ZVIVS_TFOM_RES_OBJS, objs.data());
        putPtr(data + ZVIVS_TFOM_RES_FRAME, head);
    }
};

int ruleType(void*, uint32_t id) {
    return id >= 1 && id <= 24 ? static_cast<int>(1 + (id & 1)) : -1;
}

void BM_TfomConvert24x32(benchmark::State& st) {
    OSA_logSetLevel(0);
    TfomInput in;
    std::vector<uint8_t> out(TFOM_RESULT_SIZE);
    uint32_t opened = 0;
    for (auto _ : st) {
        std::memset(out.data(), 0, out.size());
        benchmark::DoNotOptimize(
            WKFL_tfomConvert(in.data, 7, 1, ruleType, nullptr, 1, 1, out.data(), &opened));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TfomConvert24x32);

// The peer: the same record written straight from the input, knowing its shape in advance.
void BM_PlainCopy24x32(benchmark::State& st) {
    TfomInput in;
    std::vector<uint8_t> out(TFOM_RESULT_SIZE);
    for (auto _ : st) {
        std::memset(out.data(), 0, out.size());
        uint8_t* sec = out.data() + TFOM_HEAD_BYTES;
        for (uint32_t a = 0; a < 96; ++a) {
            const uint8_t* al = &in.alarms[a * ZVIVS_TFOM_ALARM_BYTES];
            uint8_t* s = sec + (a % 24) * TFOM_SECTION_BYTES;
            const uint32_t n = (a / 24) * 8;
            put32(s, a % 24 + 1);
            put32(s + 4, 1 + ((a % 24 + 1) & 1));
            put32(s + 8, 1);
            put32(s + 12, n + 8);
            for (uint32_t k = 0; k < 8; ++k) {
                const uint8_t* o;
                std::memcpy(&o, al + ZVIVS_TFOM_ALARM_OBJS + 8 * k, sizeof o);
                uint8_t* e = s + 16 + (n + k) * 16;
                std::memcpy(e, o + 4, 4);
                std::memcpy(e + 4, o + 16, 4);
                std::memcpy(e + 8, o + 8, 8);
            }
        }
        uint8_t* os = sec + 24 * TFOM_SECTION_BYTES;
        os[0] = TFOM_OBJ_KIND;
        for (uint32_t i = 0; i < 100; ++i) {
            const uint8_t* o = &in.objs[i * ZVIVS_TFOM_OBJ_BYTES];
            uint8_t* e = os + 32 + i * 36;
            e[4] = 1, e[8] = o[16];
            std::memcpy(e + 12, o + 4, 4);
            e[16] = o[20];
            int16_t r[4];
            std::memcpy(r, o + 8, 8);
            const uint16_t v[4] = {static_cast<uint16_t>((r[0] + r[2]) / 2 * 8), static_cast<uint16_t>((r[1] + r[3]) / 2 * 8),
                                   static_cast<uint16_t>((r[2] - r[0]) / 2 * 8), static_cast<uint16_t>((r[3] - r[1]) / 2 * 8)};
            std::memcpy(e + 28, v, 8);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCopy24x32);

}  // namespace

BENCHMARK_MAIN();
