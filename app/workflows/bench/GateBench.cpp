// The gate's conversion of one main result (100 vehicles with their vehicle attribute, 24
// alerts with a picture each) into its result record, against a plain C loop writing the same
// record (alarm heads, object parts, track section) from the same data without the object list,
// lookups or checks.
#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "app/workflows/workflow_gate.h"
#include "bench/BenchCheck.h"
#include "plugins/common/zvivs_vds_api.h"

namespace {

void put16(uint8_t* p, int v) {
    const auto x = static_cast<int16_t>(v);
    std::memcpy(p, &x, 2);
}
void put32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

struct Input {
    std::vector<zvivs_pub_obj_info_t> objs = std::vector<zvivs_pub_obj_info_t>(100);
    std::vector<std::vector<uint8_t>> attrs =
        std::vector<std::vector<uint8_t>>(100, std::vector<uint8_t>(256, 0));
    std::vector<zvivs_alert_info_t> alerts = std::vector<zvivs_alert_info_t>(24);
    std::vector<zvivs_rule_cfg_t> rules = std::vector<zvivs_rule_cfg_t>(24);
    zvivs_vds_result_t item{};
    std::vector<uint8_t> isce = std::vector<uint8_t>(GATE_ISCE_BYTES, 0);
    std::vector<uint8_t> iset = std::vector<uint8_t>(GATE_ISET_BYTES, 0);
    std::vector<uint8_t> shot = std::vector<uint8_t>(GATE_SHOT_BYTES, 0);
    Input() {
        put16(isce.data(), 1);
        isce[24] = 1;
        put16(isce.data() + 28, 0), put16(isce.data() + 30, 0), put16(isce.data() + 32, 0),
            put16(isce.data() + 34, 1023);
        put32(iset.data(), 1);
        iset[4] = 1, iset[5] = 1, iset[6] = 10, iset[7] = 1;
        put32(shot.data(), 1);
        put32(shot.data() + 4, 1);
        shot[4 + 58] = 10;
        for (uint32_t i = 0; i < 100; ++i) {
            zvivs_pub_obj_info_t& o = objs[i];
            o.byte_size = sizeof o;
            o.id = 1000 + i, o.type = 2, o.state = 2;
            o.rect[0] = static_cast<int16_t>(5 * i), o.rect[1] = 100,
            o.rect[2] = static_cast<int16_t>(5 * i + 60), o.rect[3] = 200;
            uint8_t* a = attrs[i].data();
            put32(a, 256), put32(a + 4, 4), put32(a + 12, o.id);
            put16(a + 16, 5 * i + 30), put16(a + 18, 150), put16(a + 20, 30), put16(a + 22, 50);
            put16(a + 24, 5 * i + 30), put16(a + 26, 180), put16(a + 28, 10), put16(a + 30, 4);
            std::memcpy(a + 40, "AB12345", 7);
            put32(a + 136, 60), put32(a + 148, 2);
            o.attr_num = 1;
            o.attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(a);
        }
        for (uint32_t k = 0; k < 24; ++k) {
            rules[k].rule_id = 1;
            alerts[k].alarm = 1;
            alerts[k].rule = &rules[k];
            alerts[k].word176 = 1;
            alerts[k].obj_nr = 1;
            alerts[k].obj_info[0] = &objs[k];
        }
        item.obj_nr = 100, item.obj_ptr = objs.data();
        item.alert_nr = 24, item.alert_info_ptr = alerts.data();
    }
};

void plainRecord(const Input& in, uint8_t* p);

void BM_GateConvert(benchmark::State& st) {
    Input in;
    GATE_CONV* c = GATE_convCreate(0);
    GATE_convSetTables(c, in.isce.data(), in.iset.data(), in.shot.data(), 0);
    std::vector<uint8_t> rec(GATE_RESULT_BYTES);
    uint32_t now = 1000;
    for (auto _ : st) {
        GATE_convRun(c, &in.item, 1, now += 40, rec.data());
        benchmark::DoNotOptimize(rec.data());
    }
    GATE_convDestroy(c);
    // The last record holds what the peer writes from the same records: its data length and
    // alarm count, and every value the peer puts into the alarms and tracks (the peer leaves the
    // head's other words and some fields of the objects out).
    std::vector<uint8_t> want(GATE_RESULT_BYTES);
    plainRecord(in, want.data());
    size_t at = GATE_HEAD_BYTES;
    while (at < want.size() && (want[at] == 0 || rec[at] == want[at])) ++at;
    const bool head = std::memcmp(rec.data(), want.data(), 4) == 0 &&
                      std::memcmp(rec.data() + 8, want.data() + 8, 4) == 0;
    kvbench::expect(
        st, head && at == want.size(),
        head ? "the record differs from the peer's at byte " + std::to_string(at)
             : std::string("the record's length or alarm count differs from the peer's"));
}
BENCHMARK(BM_GateConvert);

// The peer: the same record written straight from the plug-in's records.
void plainRecord(const Input& in, uint8_t* p) {
    std::memset(p, 0, GATE_RESULT_BYTES);
    for (uint32_t k = 0; k < 24; ++k) {
        uint8_t* r = p + GATE_HEAD_BYTES + GATE_ALARM_BYTES * k;
        const zvivs_pub_obj_info_t& o = *in.alerts[k].obj_info[0];
        const uint8_t* a = reinterpret_cast<const uint8_t*>(o.attr_data[0]);
        put32(r, 1), put32(r + 4, 10), put32(r + 8, 1), put32(r + 12, 1), put32(r + 16, 1),
            put32(r + 20, 1);
        uint8_t* x = r + 24;
        put32(x, o.id), put32(x + 4, 2), put32(x + 8, 2);
        std::memcpy(x + 12, o.rect, 8);
        put32(x + 24, 1), put32(x + 28, 3), put32(x + 32, o.id);
        put16(x + 36, 2), put32(x + 56, 60);
        // the vehicle and plate boxes: centre as given, the half sizes doubled
        for (int b = 0; b < 2; ++b) {
            int16_t box[4];
            std::memcpy(box, a + 16 + 8 * b, 8);
            box[2] = static_cast<int16_t>(2 * box[2]);
            box[3] = static_cast<int16_t>(2 * box[3]);
            std::memcpy(x + (b == 0 ? 64 : 224), box, 8);
        }
        std::memcpy(x + 232, a + 40, 16);
    }
    uint8_t* t = p + GATE_HEAD_BYTES + 24 * GATE_ALARM_BYTES;
    t[0] = 'B', t[4] = 100;
    put16(t + 2, GATE_TRACK_HEAD + GATE_TRACK_ENTRY * 100);
    for (uint32_t i = 0; i < 100; ++i) {
        uint8_t* e = t + GATE_TRACK_HEAD + GATE_TRACK_ENTRY * i;
        const zvivs_pub_obj_info_t& o = in.objs[i];
        e[4] = 1, e[8] = 16;
        put16(e + 10, 28), put32(e + 12, o.id);
        e[16] = 2, e[20] = 0x84, e[21] = 0x10, e[23] = 1;
        put16(e + 28, ((o.rect[0] + o.rect[2]) / 2) << 3),
            put16(e + 30, ((o.rect[1] + o.rect[3]) / 2) << 3);
        put16(e + 32, ((o.rect[2] - o.rect[0]) / 2) << 3),
            put16(e + 34, ((o.rect[3] - o.rect[1]) / 2) << 3);
    }
    put32(p, 24 * GATE_ALARM_BYTES + GATE_TRACK_HEAD + GATE_TRACK_ENTRY * 100);
    put32(p + 8, 24);
}

void BM_PlainRecord(benchmark::State& st) {
    Input in;
    std::vector<uint8_t> rec(GATE_RESULT_BYTES);
    for (auto _ : st) {
        plainRecord(in, rec.data());
        benchmark::DoNotOptimize(rec.data());
    }
}
BENCHMARK(BM_PlainRecord);

}  // namespace
