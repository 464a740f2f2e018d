/*
 * Checks map lookups that log a miss, the type and name tables, and the scaling of points from a
 * 1024-step grid to frame pixels. HostToCoarseType reports an unknown type with the same "invalid
 * key:" text as GetValFromMap. ScaleRegionListToFrame must give the results of ScalePointToFrame
 * for the points within its counts. The host type table and both name tables are compared in full,
 * so a deliberate change to a row also needs a new expected value here.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <string>

#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/business/IdsNameTables.h"
#include "plugins/ids/business/test/IdsLog.h"

namespace {

// The pointer form tells whether the key was found and leaves the output untouched on a miss; the
// value form returns the given fallback instead. The -5 and 42 are not in the map, so neither can
// be mistaken for a hit.
TEST(IdsCommon, GetValFromMapWritesOnlyPresentKeys) {
    idstest::IdsLog log;
    std::map<int32_t, int32_t> map{{1, 10}, {2, 20}};
    int32_t v = -5;
    EXPECT_TRUE(zvai::GetValFromMap(2, map, &v));
    EXPECT_EQ(20, v);
    v = -5;
    EXPECT_FALSE(zvai::GetValFromMap(7, map, &v));
    EXPECT_EQ(-5, v);
    EXPECT_TRUE(log.Contains("invalid key:7"));
    // An empty map is reported with its own text, so the log shows whether the key or the whole
    // table was missing.
    EXPECT_FALSE(zvai::GetValFromMap(1, std::map<int32_t, int32_t>{}, &v));
    EXPECT_EQ(-5, v);
    EXPECT_TRUE(log.Contains("invalid map, map is empty!"));
    EXPECT_EQ(42, zvai::GetValFromMap(9, map, int32_t{42}));
    EXPECT_EQ(10, zvai::GetValFromMap(1, map, int32_t{42}));
}

TEST(IdsCommon, HostToCoarseType) {
    EXPECT_EQ(85u, zvai::host_to_coarse_type().size());
    struct Case {
        int32_t host;
        int32_t coarse;
        bool logs;
    };
    // Values from 0x10000 up pass through unchanged, while 0xFFFF just below is looked up and
    // missed. A miss gives 0, the same result as for the known type 0, so only the log line tells
    // the two apart.
    const Case cases[] = {{22, 9, false},
                          {0, 0, false},
                          {5, 13, false},
                          {204, 198, false},
                          {0x10001, 0x10001, false},
                          {0x10000, 0x10000, false},
                          {0xFFFF, 0, true},
                          {7, 0, true},
                          {-1, 0, true}};
    for (const auto& c : cases) {
        idstest::IdsLog log;
        EXPECT_EQ(c.coarse, zvai::HostToCoarseType(c.host)) << c.host;
        EXPECT_EQ(c.logs, log.Contains("invalid key:" + std::to_string(c.host))) << c.host;
    }
}

TEST(IdsCommon, HostToCoarseTypeRows) {
    // Every row, in key order: a changed value anywhere changes this digest of the table.
    int64_t digest = 0;
    for (const auto& row : zvai::host_to_coarse_type())
        digest = (digest * 31 + row.first * 1000 + row.second) % 1000000007;
    EXPECT_EQ(652394132, digest);
}

// The way back is not an exact inverse. Coarse codes 9 and 10 both lead to host type 22, and 22
// leads to 9, so a 10 does not survive the round trip. Code 44 has no host type.
TEST(IdsCommon, CoarseToHostSharesCodes) {
    const auto& map = zvids::IdsObjTypeMap();
    EXPECT_EQ(22, zvai::GetValFromMap(9, map, int32_t{-1}));
    EXPECT_EQ(22, zvai::GetValFromMap(10, map, int32_t{-1}));
    EXPECT_EQ(161, zvai::GetValFromMap(5, map, int32_t{-1}));
    EXPECT_EQ(map.end(), map.find(44));
}

TEST(IdsCommon, IoNameTables) {
    const auto& z = zvai::zvpipe_name_types();
    const auto& i = zvai::ids_io_name_types();
    EXPECT_EQ(4u, z.size());
    EXPECT_EQ(6u, i.size());
    EXPECT_EQ("zvpipe_event_t", z.at("tba_out"));
    EXPECT_EQ("zvivs_rule_cfg_t", z.at("rule_cfg"));
    // Counts cannot be negative, so a sum of 0 means that both names are absent.
    EXPECT_EQ(0u, z.count("frame_rect") + z.count("per_frame_info"));
    EXPECT_EQ(0u, i.count("rule_cfg") + i.count("tba_out"));
    EXPECT_EQ("zvpipe_output_per_frame_info_t", i.at("per_frame_info"));
    // An item found in both tables has to carry the same record type in each.
    EXPECT_EQ(z.at("frame"), i.at("frame"));
    EXPECT_EQ(z.at("od_out"), i.at("od_out"));
    // Both tables whole: every item name with the record type it carries.
    using Names = std::map<std::string, std::string>;
    EXPECT_EQ(z, (Names{{"frame", "zvivs_pic_v2_t"},
                        {"od_out", "zvpipe_output_od_t"},
                        {"rule_cfg", "zvivs_rule_cfg_t"},
                        {"tba_out", "zvpipe_event_t"}}));
    EXPECT_EQ(i, (Names{{"frame", "zvivs_pic_v2_t"},
                        {"frame_rect", "zvpipe_rect_t"},
                        {"multidata_out", "zvivs_input_t"},
                        {"od_out", "zvpipe_output_od_t"},
                        {"ot_out", "zvpipe_mot_fused_output_t"},
                        {"per_frame_info", "zvpipe_output_per_frame_info_t"}}));
}

TEST(IdsCommon, ScalePointToFrame) {
    struct Case {
        int16_t in[2];
        int16_t out[2];
    };
    // The results follow (value * size + 512) / 1024 in integer division, cut at size - 1. For
    // 1920, 512 gives 960, and 1024 gives 1920, which is cut to 1919. Negative values are not
    // raised to 0: -1 gives (-1920 + 512) / 1024 = -1 across, but (-1080 + 512) / 1024 = 0 down.
    const Case cases[] = {
        {{0, 0}, {0, 0}},         {{1024, 0}, {1919, 0}},          {{1024, 1024}, {1919, 1079}},
        {{512, 512}, {960, 540}}, {{1023, 1023}, {1918, 1079}},    {{32767, 32767}, {1919, 1079}},
        {{-1, -1}, {-1, 0}},      {{-1024, -1024}, {-1919, -1079}}};
    for (const auto& c : cases) {
        // Scaling writes into the array it is given, so each case works on a copy.
        int16_t p[2] = {c.in[0], c.in[1]};
        zvai::ScalePointToFrame(p, 1920, 1080);
        EXPECT_EQ(c.out[0], p[0]) << c.in[0];
        EXPECT_EQ(c.out[1], p[1]) << c.in[1];
    }
    // Rounding at the half step: 511/1024 of a pixel goes down, 512/1024 goes up.
    int16_t half[2] = {1, 1};
    // 1 * 511 + 512 = 1023 gives 0, and 1 * 512 + 512 = 1024 gives 1.
    zvai::ScalePointToFrame(half, 511, 512);
    EXPECT_EQ(0, half[0]);
    EXPECT_EQ(1, half[1]);
}

}  // namespace

namespace {

TEST(IdsCommon, ScaleRegionListToFrame) {
    // On the heap, so that reading past the record shows under the address sanitizer.
    auto list = std::make_unique<zvai::IdsRegionList>();
    *list = {};
    // Two regions count, though only the first has points. Whatever lies outside region_num or a
    // region's point_num must keep its value.
    list->region_num = 2;
    list->regions[0].point_num = 4;
    const int16_t in[4][2] = {{0, 0}, {1024, 0}, {1024, 1024}, {512, 512}};
    const int16_t out[4][2] = {{0, 0}, {1919, 0}, {1919, 1079}, {960, 540}};
    for (int p = 0; p < 4; ++p) {
        list->regions[0].points[p][0] = in[p][0];
        list->regions[0].points[p][1] = in[p][1];
    }
    list->regions[1].point_num = 0;
    list->regions[1].points[0][0] = 1024;  // not in use: stays
    list->regions[2].point_num = 1;        // beyond the count: stays
    list->regions[2].points[0][0] = 1024;
    EXPECT_TRUE(zvai::ScaleRegionListToFrame(*list, 1920, 1080));
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(out[p][0], list->regions[0].points[p][0]) << p;
        EXPECT_EQ(out[p][1], list->regions[0].points[p][1]) << p;
    }
    EXPECT_EQ(1024, list->regions[1].points[0][0]);
    EXPECT_EQ(1024, list->regions[2].points[0][0]);
}

// A record holds 10 regions of 30 points. Larger counts are cut to that, the call returns false
// and logs the loss, but what fits is still scaled. A negative region count is treated like 0:
// nothing is scaled and nothing is reported as lost.
TEST(IdsCommon, RegionCountsOverTheRecordAreCut) {
    struct Case {
        int32_t regions;
        uint32_t points;
        bool whole;
    };
    const Case cases[] = {{11, 30, false},        {INT32_MAX, 1, false}, {10, 31, false},
                          {1, UINT32_MAX, false}, {10, 30, true},        {0, 30, true},
                          {-5, 30, true}};
    for (const auto& c : cases) {
        idstest::IdsLog log;
        auto list = std::make_unique<zvai::IdsRegionList>();
        *list = {};
        list->region_num = c.regions;
        for (auto& r : list->regions) {
            r.point_num = c.points;
            // 1024 scales to 99 and 49 in a 100 by 50 frame, so an untouched point is easy to tell
            // from a converted one.
            for (auto& p : r.points) p[0] = p[1] = 1024;
        }
        EXPECT_EQ(c.whole, zvai::ScaleRegionListToFrame(*list, 100, 50)) << c.regions;
        EXPECT_EQ(!c.whole, log.Contains("the rest is dropped")) << c.regions;
        // The last point of the record is converted only when both counts reach it.
        const bool converted = c.regions >= 10 && c.points >= 30;
        EXPECT_EQ(converted ? 99 : 1024, list->regions[9].points[29][0]) << c.regions;
        EXPECT_EQ(converted ? 49 : 1024, list->regions[9].points[29][1]) << c.regions;
    }
}

}  // namespace
