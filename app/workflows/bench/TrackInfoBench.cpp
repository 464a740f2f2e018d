// The track-information block of one DS result (eight humans with faces, four vehicles with
// plates): the object-detection workflow's block writer (base entries, pairing, the three
// sections in an fmm block) against a plain loop that writes the same section bytes from the
// objects directly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/workflows/workflow_bmd_v2.h"
#include "platform/algplugins/zvivs_bmd.h"
#include "shared/vds/zvivs_vds_api.h"

namespace {

// Humans fill indices 0 to 7 and vehicles 8 to 11. The test k < kHumans tells them apart in both
// DsResult and plainBlock, so the order matters.
constexpr int kHumans = 8, kVehicles = 4, kObjs = kHumans + kVehicles;

// Raw attribute storage. Its 128 bytes must agree with the byte_size of 128 that DsResult writes,
// since the rectangles are placed by byte offset.
struct Rel {
    uint8_t bytes[128];
};

// The parts point at one another: rec.obj_ptr at objs, and each object's attr_data at its two
// rels. A copy would still point into the original, so an instance has to stay where it was built.
struct DsResult {
    zvivs_vds_result_t rec{};
    zvivs_pub_obj_info_t objs[kObjs]{};
    Rel rels[kObjs][2]{};

    // For k = 8, the first vehicle, this gives id 108, type 2, box (640, 100, 700, 400), part box
    // (650, 110, 680, 150) and attribute types 58 and 68.
    DsResult() {
        for (int k = 0; k < kObjs; ++k) {
            zvivs_pub_obj_info_t& o = objs[k];
            bool human = k < kHumans;
            o.byte_size = sizeof o, o.id = 100 + k, o.type = human ? 1 : 2, o.state = 2;
            o.sub_type = human ? 5 : 0;
            int16_t box[4] = {static_cast<int16_t>(80 * k), 100, static_cast<int16_t>(80 * k + 60),
                              400};
            int16_t part[4] = {static_cast<int16_t>(80 * k + 10), 110,
                               static_cast<int16_t>(80 * k + 40), 150};
            auto* a = reinterpret_cast<zvivs_obj_attr_t*>(rels[k][0].bytes);
            a->byte_size = 128, a->attrType = human ? 59 : 58;
            std::memcpy(rels[k][0].bytes + ZVBMD_TRACK_RECT, box, 8);
            auto* b = reinterpret_cast<zvivs_obj_attr_t*>(rels[k][1].bytes);
            b->byte_size = 128, b->attrType = human ? 49 : 68;
            // The second attribute keeps its rectangle at a place that depends on the kind of
            // object. plainBlock repeats this choice when it reads it back.
            std::memcpy(rels[k][1].bytes + (human ? ZVBMD_FACEBOX_RECT : ZVBMD_PTRACK_RECT), part,
                        8);
            o.attr_num = 2, o.attr_data[0] = a, o.attr_data[1] = b;
        }
        rec.obj_nr = kObjs, rec.obj_ptr = objs;
    }
};

void put32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
void put16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}
// Turns corners into centre and half size, both times 8. Box (80, 100, 140, 400) has centre (110,
// 250) and half size (30, 150), and gives 880, 2000, 240, 1200. The sums are done in int, so they
// can't overflow 16 bits before the cast.
void box8192(uint8_t* p, const int16_t* b) {
    put16(p, static_cast<uint16_t>(4 * (b[0] + b[2]))),
        put16(p + 2, static_cast<uint16_t>(4 * (b[1] + b[3])));
    put16(p + 4, static_cast<uint16_t>(4 * (b[2] - b[0]))),
        put16(p + 6, static_cast<uint16_t>(4 * (b[3] - b[1])));
}

// Sections 0, 1 and 2 back to back, written straight from the objects.
uint32_t plainBlock(const DsResult& r, uint32_t seq, uint8_t* out) {
    // The three sections have fixed starts: section 0 at byte 0, section 1 at 16, section 2 at 16
    // + 8 + 24 * 8 = 216. That works because the number of humans is known beforehand.
    uint8_t* s0 = out;
    std::memset(s0, 0, 16);
    put32(s0 + 4, seq);
    uint8_t* s1 = out + 16;
    put32(s1, seq), put32(s1 + 4, kHumans);
    uint8_t* ov = s1 + 8 + 24 * kHumans;
    std::memset(ov, 0, 32);
    ov[0] = 103;
    // Counts from the start of section 2, its 32-byte head included, and so is also the offset of
    // the next entry.
    uint32_t len = 32;
    for (int k = 0; k < kObjs; ++k) {
        const zvivs_pub_obj_info_t& o = r.objs[k];
        const int16_t* box =
            reinterpret_cast<const int16_t*>(r.rels[k][0].bytes + ZVBMD_TRACK_RECT);
        bool human = k < kHumans;
        const int16_t* part = reinterpret_cast<const int16_t*>(
            r.rels[k][1].bytes + (human ? ZVBMD_FACEBOX_RECT : ZVBMD_PTRACK_RECT));
        if (human) {
            // Indexing with k leaves no gaps because the humans come first among the objects.
            uint8_t* e = s1 + 8 + 24 * k;
            std::memset(e, 0, 24);
            put32(e, o.id), put32(e + 4, 1);
            std::memcpy(e + 8, box, 8);
            put16(e + 16, 1), put16(e + 18, 151);
            e[20] = 2;
        }
        // Two entries for each object: j = 0 is the object with its track box, j = 1 its face or
        // plate. Human 100 gets ids 100 and 100100, vehicle 108 gets 108 and 200108.
        for (int j = 0; j < 2; ++j) {
            const bool vehicleForm = !human;
            // The vehicle form is 8 bytes longer because it carries the box twice, at 16 and again
            // at 36. The human form has it once, at 28.
            uint32_t size = vehicleForm ? 44 : 36;
            uint8_t* p = ov + len;
            std::memset(p, 0, size);
            p[4] = 1, p[8] = static_cast<uint8_t>(j == 0 ? o.type : (human ? 6 : 5));
            put16(p + 10, static_cast<uint16_t>(size - 8));
            put32(p + 12, o.id + (j == 0 ? 0 : (human ? 100000 : 200000)));
            const int16_t* b = j == 0 ? box : part;
            if (vehicleForm) {
                box8192(p + 16, b), p[24] = 1, p[25] = 2, put32(p + 28, 0x01001084u),
                                    box8192(p + 36, b);
            } else {
                p[16] = 2, put32(p + 20, 0x01001084u), box8192(p + 28, b);
            }
            len += size;
            ov[4]++;
        }
    }
    // The length is known only after the loop: 32 + 16 * 36 + 8 * 44 = 960. With the 216 bytes
    // ahead of it the function returns 1176.
    put16(ov + 2, static_cast<uint16_t>(len));
    return 16 + 8 + 24 * kHumans + len;
}

void BM_TrackInfo_Workflow(benchmark::State& state) {
    DsResult r;
    void* ctx = WKFL_bmdV2TrackCtx();
    std::vector<uint8_t> out(16384);
    uint32_t seq = 0;
    // One untimed call proves that a block comes out at all. After SkipWithError the timed loop
    // doesn't run, and control still reaches the free at the end.
    if (WKFL_bmdV2TrackBlockOf(ctx, &r.rec, seq, out.data(), static_cast<uint32_t>(out.size())) ==
        0)
        state.SkipWithError("no block written");
    for (auto _ : state) {
        uint32_t n = WKFL_bmdV2TrackBlockOf(ctx, &r.rec, ++seq, out.data(),
                                            static_cast<uint32_t>(out.size()));
        benchmark::DoNotOptimize(n);
        // Makes the compiler treat the bytes in out as read, so the writes can't be dropped from
        // the timing.
        benchmark::ClobberMemory();
    }
    WKFL_bmdV2TrackFree(ctx);
}
BENCHMARK(BM_TrackInfo_Workflow);

void BM_TrackInfo_PlainLoop(benchmark::State& state) {
    DsResult r;
    std::vector<uint8_t> out(16384);
    uint32_t seq = 0;
    for (auto _ : state) {
        // The peer gets a new sequence number each time as well, so neither side writes the same
        // block twice.
        uint32_t n = plainBlock(r, ++seq, out.data());
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TrackInfo_PlainLoop);

}  // namespace
