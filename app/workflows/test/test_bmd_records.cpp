// The bytes the object-detection workflow writes for a DS result stay those it wrote before its
// records were given typed layouts: the track-information block of a mixed result (humans with
// faces, vehicles with plates, a non-motor vehicle, a lone face, a lone plate) is pinned by its
// length and checksum, taken from the byte-offset writer it replaced.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/workflows/workflow_bmd_v2.h"
#include "platform/algplugins/zvivs_bmd.h"
#include "shared/vds/zvivs_vds_api.h"

namespace {

struct Rel {
    uint8_t bytes[128];
};

// One object of the result: its type (1 human, 2 vehicle, 17 non-motor, 6 face, 5 plate alone),
// its id and state, its box and, for a main object, its face or plate box.
struct Given {
    int32_t type;
    uint32_t id;
    int32_t state;
    int16_t box[4];
    bool second;
};

struct DsResult {
    zvivs_vds_result_t rec{};
    std::vector<zvivs_pub_obj_info_t> objs;
    std::vector<Rel> rels;

    explicit DsResult(const std::vector<Given>& given)
        : objs(given.size()), rels(2 * given.size()) {
        for (size_t k = 0; k < given.size(); ++k) {
            const Given& s = given[k];
            zvivs_pub_obj_info_t& o = objs[k];
            o.byte_size = sizeof o, o.id = s.id, o.type = s.type, o.state = s.state;
            o.conf = 70 + static_cast<int32_t>(k);
            o.sub_type = s.type == 1 ? 5 : 0;
            const uint32_t kind = s.type == 1    ? 59
                                  : s.type == 2  ? 58
                                  : s.type == 17 ? 61
                                  : s.type == 6  ? 49
                                                 : 68;
            const uint32_t at = kind == 49   ? ZVBMD_FACEBOX_RECT
                                : kind == 68 ? ZVBMD_PTRACK_RECT
                                             : ZVBMD_TRACK_RECT;
            auto* a = reinterpret_cast<zvivs_obj_attr_t*>(rels[2 * k].bytes);
            a->byte_size = sizeof(Rel), a->attrType = kind;
            std::memcpy(rels[2 * k].bytes + at, s.box, 8);
            o.attr_num = 1, o.attr_data[0] = a;
            if (!s.second) continue;
            const bool plate = s.type == 2;
            const int16_t part[4] = {
                static_cast<int16_t>(s.box[0] + 10), static_cast<int16_t>(s.box[1] + 10),
                static_cast<int16_t>(s.box[0] + 40), static_cast<int16_t>(s.box[1] + 40)};
            auto* b = reinterpret_cast<zvivs_obj_attr_t*>(rels[2 * k + 1].bytes);
            b->byte_size = sizeof(Rel), b->attrType = plate ? 68 : 49;
            std::memcpy(rels[2 * k + 1].bytes + (plate ? ZVBMD_PTRACK_RECT : ZVBMD_FACEBOX_RECT),
                        part, 8);
            o.attr_num = 2, o.attr_data[1] = b;
        }
        rec.obj_nr = static_cast<int32_t>(objs.size()), rec.obj_ptr = objs.data();
    }
};

uint64_t fnv1a(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

struct TrackCtx {
    void* ctx = WKFL_bmdV2TrackCtx();
    ~TrackCtx() { WKFL_bmdV2TrackFree(ctx); }
};

}  // namespace

TEST(Od_Records, trackInformationBlockKeepsItsBytes) {
    const std::vector<Given> given = {
        {1, 11, 2, {100, 100, 160, 400}, true},   // human with face
        {1, 12, 1, {200, 120, 260, 420}, true},   // human with face, new
        {1, 13, 3, {300, 120, 360, 420}, false},  // human alone, leaving
        {2, 21, 2, {400, 500, 600, 700}, true},   // vehicle with plate
        {2, 22, 2, {610, 500, 800, 700}, false},  // vehicle alone
        {17, 31, 2, {820, 300, 900, 600}, true},  // non-motor with face
        {6, 41, 2, {50, 50, 80, 90}, false},      // a face alone
        {5, 51, 2, {900, 900, 960, 930}, false},  // a plate alone: dropped
    };
    const DsResult r(given);
    TrackCtx t;
    ASSERT_NE(t.ctx, nullptr);
    std::vector<uint8_t> out(64 * 1024, 0);
    const uint32_t len =
        WKFL_bmdV2TrackBlockOf(t.ctx, &r.rec, 77, out.data(), static_cast<uint32_t>(out.size()));
    ASSERT_GT(len, 0u);
    // Taken from the writer before the typed layouts.
    EXPECT_EQ(len, 644u);
    EXPECT_EQ(fnv1a(out.data(), len), 0x9569a50c28b93763ull);
}
