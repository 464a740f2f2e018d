// The traffic workflows' per-result work against a plain peer on the same data: the
// traffic-facility conversion of 24 alarm sections of 32 objects (and 100 frame objects) against a
// plain C loop writing the same record without lookups or checks; the parking-space counting of
// 150 vehicles in 40 rules of 50 spaces against OpenCV's pointPolygonTest on the same polygons.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/workflows/workflow_rpsd.h"
#include "app/workflows/workflow_tfom.h"
#include "bench/BenchCheck.h"
#include "platform/algplugins/zvivs_tfom.h"
#include "platform/osa/osa.h"

namespace {

void put32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
// Stores the pointer itself, not what it points at. The slots in the alarm's object list are 8
// bytes apart, which fits 64-bit pointers.
void putPtr(uint8_t* p, const void* v) {
    std::memcpy(p, &v, sizeof v);
}

// One plug-in result: 24 rules x 4 alarm items x 8 objects, and 100 frame objects.
struct TfomInput {
    // The result is linked by raw pointers into these vectors. They get their full size here and
    // must not grow afterwards, or the stored addresses would dangle.
    std::vector<uint8_t> objs = std::vector<uint8_t>(100 * ZVIVS_TFOM_OBJ_BYTES);
    std::vector<uint8_t> alarms = std::vector<uint8_t>(96 * ZVIVS_TFOM_ALARM_BYTES);
    std::vector<uint8_t> rules = std::vector<uint8_t>(24 * ZVIVS_TFOM_RULE_BYTES);
    alignas(8) uint8_t head[64] = {};
    alignas(8) uint8_t data[ZVIVS_TFOM_RES_BYTES] = {};
    // Builds objects, then rules, then the alarms that point at both, and last the result head
    // that points at the arrays.
    TfomInput() {
        for (uint32_t i = 0; i < 100; ++i) {
            uint8_t* o = &objs[i * ZVIVS_TFOM_OBJ_BYTES];
            put32(o + 4, 1000 + i);
            const int16_t r[4] = {static_cast<int16_t>(i), 20, static_cast<int16_t>(i + 40), 90};
            std::memcpy(o + 8, r, 8);
            put32(o + 16, 4);
            put32(o + 20, 2);
        }
        // Rule ids run from 1 to 24, just the range that ruleType accepts.
        for (uint32_t r = 0; r < 24; ++r) put32(&rules[r * ZVIVS_TFOM_RULE_BYTES + 4], r + 1);
        for (uint32_t a = 0; a < 96; ++a) {
            uint8_t* al = &alarms[a * ZVIVS_TFOM_ALARM_BYTES];
            put32(al + ZVIVS_TFOM_ALARM_OBJ_NR, 8);
            // Object numbers run on from alarm to alarm and wrap at 100: alarm 12 takes objects 96
            // to 99 and then 0 to 3. Alarms therefore share objects.
            for (uint32_t k = 0; k < 8; ++k)
                putPtr(al + ZVIVS_TFOM_ALARM_OBJS + 8 * k,
                       &objs[((a * 8 + k) % 100) * ZVIVS_TFOM_OBJ_BYTES]);
            // Alarms 0, 24, 48 and 72 name the same rule, so each rule collects 4 * 8 = 32
            // objects.
            putPtr(al + ZVIVS_TFOM_ALARM_RULE, &rules[(a % 24) * ZVIVS_TFOM_RULE_BYTES]);
        }
        put32(data + ZVIVS_TFOM_RES_ALARM_NR, 96);
        putPtr(data + ZVIVS_TFOM_RES_ALARMS, alarms.data());
        put32(data + ZVIVS_TFOM_RES_OBJ_NR, 100);
        putPtr(data + ZVIVS_TFOM_RES_OBJS, objs.data());
        putPtr(data + ZVIVS_TFOM_RES_FRAME, head);
    }
};

// Stands in for the rule lookup: id 1 gives type 2, id 2 gives type 1, and an id outside 1 to 24
// gives -1. plainTfom works out the same value inline, so the two must change together.
int ruleType(void*, uint32_t id) {
    return id >= 1 && id <= 24 ? static_cast<int>(1 + (id & 1)) : -1;
}

// Declared ahead because the check after the timed loop below needs the peer's record.
void plainTfom(const TfomInput& in, uint8_t* out);

void BM_TfomConvert24x32(benchmark::State& st) {
    OSA_logSetLevel(0);
    TfomInput in;
    std::vector<uint8_t> out(TFOM_RESULT_SIZE);
    uint32_t opened = 0;
    int64_t failures = 0;
    for (auto _ : st) {
        // Cleared inside the timed loop, since plainTfom clears its record on each call too and
        // both sides should pay for it.
        std::memset(out.data(), 0, out.size());
        // Failures are only added up here and judged after the loop, which keeps the check's cost
        // in the timing small.
        failures +=
            WKFL_tfomConvert(in.data, 7, 1, ruleType, nullptr, 1, 1, out.data(), &opened) == 0;
        benchmark::ClobberMemory();
    }
    // The record holds every value the peer writes from the same input (the peer leaves the head
    // and some fields out).
    std::vector<uint8_t> want(TFOM_RESULT_SIZE);
    plainTfom(in, want.data());
    // Finds the first byte where the peer wrote something other than zero and the conversion
    // differs. A zero in want matches anything. Reaching want.size() means no difference was
    // found.
    size_t at = TFOM_HEAD_BYTES;
    while (at < want.size() && (want[at] == 0 || out[at] == want[at])) ++at;
    kvbench::expect(st, failures == 0 && at == want.size(),
                    std::to_string(failures) +
                        " conversions gave nothing, or the record differs from the "
                        "peer's at byte " +
                        std::to_string(at));
}
BENCHMARK(BM_TfomConvert24x32);

// The peer: the same record written straight from the input, knowing its shape in advance.
void plainTfom(const TfomInput& in, uint8_t* out) {
    std::memset(out, 0, TFOM_RESULT_SIZE);
    uint8_t* sec = out + TFOM_HEAD_BYTES;
    for (uint32_t a = 0; a < 96; ++a) {
        const uint8_t* al = &in.alarms[a * ZVIVS_TFOM_ALARM_BYTES];
        // Alarm 50 goes to section 50 % 24 = 2 and, with n = (50 / 24) * 8 = 16, fills its entries
        // 16 to 23.
        uint8_t* s = sec + (a % 24) * TFOM_SECTION_BYTES;
        const uint32_t n = (a / 24) * 8;
        put32(s, a % 24 + 1);
        put32(s + 4, 1 + ((a % 24 + 1) & 1));
        put32(s + 8, 1);
        // Each later alarm of the same rule overwrites the count, 8, 16, 24 and then 32. The last
        // value is right because the alarms are walked in rising order.
        put32(s + 12, n + 8);
        for (uint32_t k = 0; k < 8; ++k) {
            const uint8_t* o;
            // The list holds pointers, so the address is copied out first and the object read
            // through it.
            std::memcpy(&o, al + ZVIVS_TFOM_ALARM_OBJS + 8 * k, sizeof o);
            uint8_t* e = s + 16 + (n + k) * 16;
            // The entry has another order than the object: id, then the word from offset 16, then
            // the box from offset 8.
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
        // Only the lowest byte of each word is taken. That is enough on a little-endian machine
        // because TfomInput writes 4 and 2 there.
        e[4] = 1, e[8] = o[16];
        std::memcpy(e + 12, o + 4, 4);
        e[16] = o[20];
        int16_t r[4];
        std::memcpy(r, o + 8, 8);
        // Centre and half size times 8. Object 3 with box (3, 20, 43, 90) gives 184, 440, 160,
        // 280. The halving comes before the multiplication, so an odd sum would be rounded down:
        // 47 gives 184, not 188.
        const uint16_t v[4] = {static_cast<uint16_t>((r[0] + r[2]) / 2 * 8),
                               static_cast<uint16_t>((r[1] + r[3]) / 2 * 8),
                               static_cast<uint16_t>((r[2] - r[0]) / 2 * 8),
                               static_cast<uint16_t>((r[3] - r[1]) / 2 * 8)};
        std::memcpy(e + 28, v, 8);
    }
}

void BM_PlainCopy24x32(benchmark::State& st) {
    TfomInput in;
    std::vector<uint8_t> out(TFOM_RESULT_SIZE);
    for (auto _ : st) {
        plainTfom(in, out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCopy24x32);

// 40 rules of 50 spaces (pentagons of 5 points on a grid) and 150 vehicles spread over the picture.
struct RpsdInput {
    // The same spaces are kept twice, as bytes in table for the workflow and as polygons in polys
    // for OpenCV. Space j of rule i is polys[i * RPSD_SPACES_MAX + j].
    std::vector<uint8_t> table = std::vector<uint8_t>(RPSD_TABLE_BYTES, 0);
    std::vector<RPSD_CAR> cars;
    std::vector<std::vector<cv::Point>> polys;
    RpsdInput() {
        table[0] = RPSD_RULES_MAX;
        for (uint32_t i = 0; i < RPSD_RULES_MAX; ++i) {
            uint8_t* rule = table.data() + 8 + i * RPSD_RULE_BYTES;
            const uint16_t n = RPSD_SPACES_MAX;
            std::memcpy(rule + 6, &n, 2);
            for (uint32_t j = 0; j < RPSD_SPACES_MAX; ++j) {
                uint8_t* sp = rule + RPSD_SPACES_AT + j * RPSD_SPACE_BYTES;
                // Ten spaces to a row, 100 apart across and 200 down, each rule shifted by its
                // index. Space 23 of rule 4 starts at (304, 404).
                const int x = static_cast<int>((j % 10) * 100 + i),
                          y = static_cast<int>((j / 10) * 200 + i);
                // The outline widens from the top edge to y + 90 and ends in a point at y + 150.
                // For rule 0 in column 0 the last corner has x = -5, so the coordinates must be
                // signed.
                const int16_t pts[10] = {
                    static_cast<int16_t>(x),      static_cast<int16_t>(y),
                    static_cast<int16_t>(x + 90), static_cast<int16_t>(y),
                    static_cast<int16_t>(x + 95), static_cast<int16_t>(y + 90),
                    static_cast<int16_t>(x + 45), static_cast<int16_t>(y + 150),
                    static_cast<int16_t>(x - 5),  static_cast<int16_t>(y + 90)};
                put32(sp + RPSD_SP_POLY, 5);
                std::memcpy(sp + RPSD_SP_POLY + 4, pts, sizeof pts);
                std::vector<cv::Point> p;
                for (int k = 0; k < 5; ++k) p.emplace_back(pts[2 * k], pts[2 * k + 1]);
                polys.push_back(p);
            }
        }
        // The fixed seed gives both benchmarks the same cars, although each builds its own
        // RpsdInput.
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> pos(1, 1023);
        for (uint32_t k = 0; k < RPSD_CARS_MAX; ++k)
            cars.push_back(
                RPSD_CAR{k + 1, static_cast<int16_t>(pos(rng)), static_cast<int16_t>(pos(rng))});
    }
};

void BM_RpsdCount150x40x50(benchmark::State& st) {
    RpsdInput in;
    for (auto _ : st) {
        // Counts into the same table in each pass. The check below reads what the last pass left,
        // so counts that piled up over passes would fail it.
        WKFL_rpsdCountSpaces(in.table.data(), in.cars.data(), RPSD_CARS_MAX);
        benchmark::ClobberMemory();
    }
    // Each space counts the cars OpenCV's polygon test finds inside it (a car on its edge may count
    // or not: the two tests take edges their own way).
    size_t wrong = 0, cars = 0;
    for (uint32_t i = 0; i < RPSD_RULES_MAX; ++i)
        for (uint32_t j = 0; j < RPSD_SPACES_MAX; ++j) {
            const uint8_t* sp =
                in.table.data() + 8 + i * RPSD_RULE_BYTES + RPSD_SPACES_AT + j * RPSD_SPACE_BYTES;
            uint32_t now = 0;
            std::memcpy(&now, sp + RPSD_SP_NOW, 4);
            uint32_t inside = 0, edge = 0;
            for (const RPSD_CAR& c : in.cars) {
                // With the distance switched off, OpenCV returns 1 inside, 0 on the edge and -1
                // outside.
                const double d = cv::pointPolygonTest(in.polys[i * RPSD_SPACES_MAX + j],
                                                      cv::Point2f(c.cx, c.cy), false);
                inside += d > 0;
                edge += d == 0;
            }
            // With 3 cars inside and 1 on the edge, a count of 3 or 4 passes; 2 or 5 is wrong.
            wrong += now < inside || now > inside + edge;
            cars += inside;
        }
    // Asking for at least one car inside keeps a table full of zeros from passing.
    kvbench::expect(st, wrong == 0 && cars > 0,
                    std::to_string(wrong) + " spaces count otherwise than OpenCV's polygon test");
}
BENCHMARK(BM_RpsdCount150x40x50);

void BM_OpenCvPolygonTest150x40x50(benchmark::State& st) {
    RpsdInput in;
    std::vector<uint32_t> counts(in.polys.size());
    for (auto _ : st) {
        // Tests each car against each polygon, with no shortcut such as a bounding box of its own.
        // A car on the edge counts as inside here.
        for (size_t s = 0; s < in.polys.size(); ++s) {
            uint32_t n = 0;
            for (const RPSD_CAR& c : in.cars)
                if (cv::pointPolygonTest(in.polys[s], cv::Point2f(c.cx, c.cy), false) >= 0) ++n;
            counts[s] = n;
        }
        benchmark::DoNotOptimize(counts.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OpenCvPolygonTest150x40x50);

}  // namespace
