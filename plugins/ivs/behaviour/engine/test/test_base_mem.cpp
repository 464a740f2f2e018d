// Memory blocks and carving checks, shared record layouts and the per-object statistics.
#include <cstring>
#include <utility>
#include <vector>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ivs/behaviour/engine/base/base_mem.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"

TEST(BalgMem, blockFromANamedHandleAndTheCarveCheck) {
    ASSERT_EQ(0, ZVIVS_SDK_Init());
    ZVIVS_SDK_Utils_MemHndl h = nullptr;
    auto* p = static_cast<uint8_t*>(mem_handle_create_with_malloc(&h, "balg_test_block", 1000));
    ASSERT_NE(nullptr, p);
    ASSERT_NE(nullptr, h);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(0, p[i]);
    balgtest::StdoutCapture out;
    EXPECT_EQ(0, mem_buffer_check(p + 1000, p, "balg_test_block", 1000));
    EXPECT_EQ(-1, mem_buffer_check(p + 1001, p, "balg_test_block", 1000));
    EXPECT_EQ(2u, [&] {
        const std::string t = out.take();
        size_t n = 0;
        for (size_t q = t.find("alloc memsize:1000"); q != std::string::npos;
             q = t.find("alloc memsize:1000", q + 1))
            ++n;
        return n;
    }());
    EXPECT_EQ(nullptr, mem_handle_create_with_malloc(&h, nullptr, 10));
    EXPECT_EQ(0, mem_handle_destroy_with_free(h, p));

    // A block the handle cannot give (none of 0 bytes) takes the handle with it: nothing is left
    // behind.
    const auto handles = [] {
        uint32_t n = 0;
        ZVIVS_SDK_Utils_Mem_GetDebugStats(nullptr, &n);
        return n;
    };
    const uint32_t before = handles();
    ZVIVS_SDK_Utils_MemHndl none = nullptr;
    EXPECT_EQ(nullptr, mem_handle_create_with_malloc(&none, "balg_test_empty", 0));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(before, handles());
    EXPECT_EQ(0, ZVIVS_SDK_DeInit());
}

TEST(BalgMem, sharedRecordLayouts) {
    size_t size = 0;
    EXPECT_EQ(0, balg_sdk_od_alloc_output_memsize(nullptr, 2, 3, &size));
    EXPECT_EQ(2u * 128 + 6 * 128, size);
    // A batch count or an object count of 0 or less is refused, and the running size stays.
    for (const auto& bad : {std::pair<int32_t, int32_t>{0, 3}, {2, 0}, {-1, 3}, {2, -1}}) {
        size_t unchanged = 7;
        EXPECT_EQ(-15, balg_sdk_od_alloc_output_memsize(nullptr, bad.first, bad.second, &unchanged))
            << bad.first << "x" << bad.second;
        EXPECT_EQ(7u, unchanged);
        uint8_t spare[8];
        uint8_t* at = spare;
        balg_od_output_t* none = nullptr;
        EXPECT_EQ(-15, balg_sdk_od_alloc_output_buffer(&none, bad.first, bad.second, &at))
            << bad.first << "x" << bad.second;
        EXPECT_EQ(nullptr, none);
        EXPECT_EQ(spare, at);
    }
    std::vector<uint8_t> block(size + 64);
    uint8_t* cursor = block.data();
    balg_od_output_t* od = nullptr;
    ASSERT_EQ(0, balg_sdk_od_alloc_output_buffer(&od, 2, 3, &cursor));
    EXPECT_EQ(static_cast<uint8_t*>(od[1].objs) - static_cast<uint8_t*>(od[0].objs), 3 * 128);

    size_t in = 0, outs = 0, vds = 0, mot = 0;
    mem_cal_mot_inputv2(nullptr, 4, &in);
    mem_cal_mot_outputfuse(nullptr, 4, &outs);
    mem_cal_vds_per_frame(nullptr, 1, &vds);
    mem_cal_mot_param(nullptr, 320, &mot);
    EXPECT_EQ(800u + 384 * 4, in);
    EXPECT_EQ(128u + 256 * 4, outs);
    EXPECT_EQ(160u + 1152, vds);
    EXPECT_EQ(((224 + 128 + 320 + 31) / 32 * 32 + 320 + 31) / 32 * 32 + 640, mot);
    std::vector<uint8_t> b2(vds + 64);
    cursor = b2.data();
    void* rec = nullptr;
    ASSERT_EQ(0, mem_alloc_vds_per_frame(&rec, 1, &cursor));
    uint8_t* entries = nullptr;
    std::memcpy(&entries, static_cast<uint8_t*>(rec) + 24, sizeof entries);
    EXPECT_EQ(entries - static_cast<uint8_t*>(rec), 160);
}

// The tracker's create, input and output records as the rule modules carve them, and the database
// filter's two records: each pointer of the record at its byte position, aimed at its area behind
// the record, and the carve ending where the size said (path length 320, 4 or 1 detections, 4
// tracks, 1 per-frame entry, 10 databases).
TEST(BalgMem, trackerRecordLayouts) {
    const auto ptrAt = [](const void* rec, size_t off) {
        const uint8_t* p = nullptr;
        std::memcpy(&p, static_cast<const uint8_t*>(rec) + off, sizeof p);
        return p - static_cast<const uint8_t*>(rec);
    };
    const struct {
        const char* what;
        int32_t (*calc)(void*, int32_t, size_t*);
        int32_t (*alloc)(void**, int32_t, uint8_t**);
        int32_t n;
        std::vector<std::pair<size_t, ptrdiff_t>> ptrs;  // byte position, offset of the area
    } recs[] = {
        {"create",
         mem_cal_mot_param,
         mem_alloc_mot_param,
         320,
         {{8, 224}, {136, 352}, {144, 672}, {152, 992}, {168, 1120}, {128, 1376}}},
        // a path length that does not fill its alignment: the record's own 224 bytes show
        {"create of short paths",
         mem_cal_mot_param,
         mem_alloc_mot_param,
         10,
         {{8, 224}, {136, 352}, {144, 384}, {152, 416}, {168, 544}, {128, 800}}},
        {"create of one-byte paths",
         mem_cal_mot_param,
         mem_alloc_mot_param,
         1,
         {{8, 224}, {136, 352}, {144, 384}, {152, 416}, {168, 544}, {128, 800}}},
        {"input",
         mem_cal_mot_inputv2,
         mem_alloc_mot_inputv2,
         4,
         {{8, 128}, {32, 672}, {40, 1184}, {48, 1696}, {64, 2208}}},
        {"output", mem_cal_mot_outputfuse, mem_alloc_mot_outputfuse, 4, {{16, 128}, {24, 640}}},
        {"input of one detection",
         mem_cal_mot_inputv2,
         mem_alloc_mot_inputv2,
         1,
         {{8, 128}, {32, 672}, {40, 800}, {48, 928}, {64, 1056}}},
        // the database filter's per-frame configuration and compare request
        {"per frame", mem_cal_vds_per_frame, mem_alloc_vds_per_frame, 1, {{24, 160}, {112, 128}}},
        {"compare", mem_cal_compare_feature, mem_alloc_compare_feature, 10, {{40, 128}, {48, 192}}},
        {"compare of one entry",
         mem_cal_compare_feature,
         mem_alloc_compare_feature,
         1,
         {{40, 128}, {48, 160}}},
    };
    for (const auto& r : recs) {
        SCOPED_TRACE(r.what);
        size_t size = 0;
        ASSERT_EQ(0, r.calc(nullptr, r.n, &size));
        std::vector<uint8_t> block(size + 32);
        uint8_t* base = block.data();
        while (reinterpret_cast<uintptr_t>(base) % 32 != 0) ++base;
        uint8_t* cursor = base;
        void* rec = nullptr;
        ASSERT_EQ(0, r.alloc(&rec, r.n, &cursor));
        EXPECT_EQ(base, rec);
        EXPECT_EQ(size, static_cast<size_t>(cursor - base));
        for (const auto& [off, area] : r.ptrs) EXPECT_EQ(area, ptrAt(rec, off)) << off;
    }
}

namespace {
balg_base_info_t box(int l, int t, int r, int b) {
    balg_base_info_t bi;
    std::memset(&bi, 0, sizeof bi);
    bi.rect = zvivs_rect_t{{static_cast<int16_t>(l), static_cast<int16_t>(t)},
                           {static_cast<int16_t>(r), static_cast<int16_t>(b)}};
    bi.state = 2;
    return bi;
}
}  // namespace

TEST(BalgMem, geometryStatistics) {
    balg_geometry_stat_t s{};
    const balg_image_size_t size{2048, 1024};
    balg_base_info_t zero = box(0, 0, 0, 0);
    ASSERT_EQ(0, statistics_geometry_update(&s, &zero, size, 5));
    EXPECT_EQ(0, s.count);
    EXPECT_EQ(-15, statistics_geometry_update(&s, &zero, size, 0));
    balg_base_info_t a = box(100, 100, 300, 200), b = box(300, 100, 500, 200);
    ASSERT_EQ(0, statistics_geometry_update(&s, &a, size, 1));
    EXPECT_FLOAT_EQ(100.0f, s.center_x_mean);
    EXPECT_FLOAT_EQ(150.0f, s.center_y_mean);
    ASSERT_EQ(0, statistics_geometry_update(&s, &b, size, 1));  // window 1: the newest values
    EXPECT_FLOAT_EQ(200.0f, s.center_x_mean);
    EXPECT_FLOAT_EQ(100.0f, s.width_mean);
    EXPECT_EQ(0.0f, s.velocity_x_mean);
    EXPECT_EQ(1, s.count);
    balg_geometry_stat_t t{};
    statistics_geometry_update(&t, &a, size, 10);
    statistics_geometry_update(&t, &b, size, 10);
    EXPECT_EQ(2, t.count);
    EXPECT_FLOAT_EQ(150.0f, t.center_x_mean);
    EXPECT_NEAR(2500.0f, t.center_x_var, 0.1f);

    // Only a rectangle whose four coordinates are all 0 is passed over.
    balg_geometry_stat_t u{};
    balg_base_info_t line = box(0, 0, 0, 512);
    ASSERT_EQ(0, statistics_geometry_update(&u, &line, size, 5));
    EXPECT_EQ(1, u.count);
    EXPECT_FLOAT_EQ(256.0f, u.center_y_mean);
    EXPECT_FLOAT_EQ(512.0f, u.height_mean);
}

// The velocity means and second moments take one sample less than the position ones and the value
// 0, so they fade; a variance below 0 is taken as 0, and each axis keeps its own.
TEST(BalgMem, velocityStatisticsFadeWithOneSampleLess) {
    balg_geometry_stat_t s{};
    s.count = 3;
    s.velocity_x_mean = 8.0f;
    s.velocity_y_mean = 4.0f;
    s.velocity_x_2_mean = 100.0f;
    s.velocity_y_2_mean = 0.0f;
    balg_base_info_t a = box(100, 100, 300, 200);
    ASSERT_EQ(0, statistics_geometry_update(&s, &a, balg_image_size_t{1024, 1024}, 10));
    EXPECT_EQ(4, s.count);
    EXPECT_FLOAT_EQ(8.0f * 2 / 3, s.velocity_x_mean);
    EXPECT_FLOAT_EQ(4.0f * 2 / 3, s.velocity_y_mean);
    EXPECT_FLOAT_EQ(100.0f * 2 / 3, s.velocity_x_2_mean);
    EXPECT_NEAR(100.0f * 2 / 3 - (8.0f * 2 / 3) * (8.0f * 2 / 3), s.velocity_x_var, 1e-3f);
    EXPECT_EQ(0.0f, s.velocity_y_var);
}

TEST(BalgMem, statusAndTypeStatistics) {
    balgtest::LogCapture log;
    balg_obj_statu_stat_t st{};
    balg_base_info_t bi = box(1, 1, 2, 2);
    bi.motion_status = 1;
    bi.create_by_ot = 2;
    statistics_statu_update(&bi, &st);
    EXPECT_EQ(1, st.motion);
    EXPECT_EQ(1, st.md);
    bi.state = 4;
    EXPECT_EQ(0, statistics_statu_update(&bi, &st)) << "a deleted object is no failure";
    EXPECT_EQ(2, st.count);
    EXPECT_EQ(1, st.motion);
    bi.state = 3;
    bi.create_by_ot = 7;
    log.clear();
    statistics_statu_update(&bi, &st);
    EXPECT_EQ(2, st.motion);
    EXPECT_FALSE(log.has("invalid create source"));

    balg_obj_type_stat_t ty{};
    for (int i = 0; i < 33; ++i) {
        bi.obj_type = i;
        EXPECT_EQ(0, statistics_type_update(&bi, &ty));
    }
    bi.obj_type = 0;
    EXPECT_EQ(0, statistics_type_update(&bi, &ty));
    EXPECT_EQ(34, ty.count);
    EXPECT_EQ(32, ty.num);
    EXPECT_EQ(2, ty.class_count[0]);
    EXPECT_TRUE(log.has("Max object types reached: 32"));

    // A pair is the type with its sub-type: one type of two sub-types takes two entries.
    balg_obj_type_stat_t pairs{};
    bi.obj_type = 2;
    for (int32_t sub : {4096, 4097, 4096}) {
        bi.sub_type = sub;
        ASSERT_EQ(0, statistics_type_update(&bi, &pairs));
    }
    ASSERT_EQ(2, pairs.num);
    EXPECT_EQ(4096, pairs.sub_class[0]);
    EXPECT_EQ(2, pairs.class_count[0]);
    EXPECT_EQ(4097, pairs.sub_class[1]);
    EXPECT_EQ(1, pairs.class_count[1]);
}

// Each creation source and motion status goes to its own counter.
TEST(BalgMem, statusCountersBySourceAndMotion) {
    const struct {
        int32_t source, motion;
        int32_t cnn, acc, md, still, moving;
    } cases[] = {{0, 0, 1, 0, 0, 1, 0}, {1, 1, 0, 1, 0, 0, 1}, {2, 0, 0, 0, 1, 1, 0}};
    for (const auto& c : cases) {
        balg_obj_statu_stat_t st{};
        balg_base_info_t bi = box(1, 1, 2, 2);
        bi.create_by_ot = c.source;
        bi.motion_status = c.motion;
        ASSERT_EQ(0, statistics_statu_update(&bi, &st));
        EXPECT_EQ(1, st.count);
        EXPECT_EQ(c.cnn, st.cnn) << c.source;
        EXPECT_EQ(c.acc, st.acc) << c.source;
        EXPECT_EQ(c.md, st.md) << c.source;
        EXPECT_EQ(c.still, st.still) << c.motion;
        EXPECT_EQ(c.moving, st.motion) << c.motion;
    }
}

namespace {
// The memory service's live areas that belong to the handle of this name.
std::vector<ZVIVS_SDK_Utils_MemStat> entriesOf(const char* name) {
    uint32_t n = 0;
    ZVIVS_SDK_Utils_Mem_GetDebugStats(nullptr, &n);
    std::vector<ZVIVS_SDK_Utils_MemStat> all(n);
    ZVIVS_SDK_Utils_Mem_GetDebugStats(all.data(), &n);
    std::vector<ZVIVS_SDK_Utils_MemStat> mine;
    for (uint32_t i = 0; i < n && i < all.size(); ++i)
        if (all[i].name && std::strcmp(all[i].name, name) == 0) mine.push_back(all[i]);
    return mine;
}
}  // namespace

// The memory handle with an operator-framework handle over it; when the second cannot be made,
// its code comes back and the memory handle stays for the caller to destroy.
TEST(BalgMem, twoHandlesAndTheOperatorFailure) {
    ASSERT_EQ(0, ZVIVS_SDK_Init());
    zvivs_platform_config_t platform{};
    platform.byte_size = sizeof platform;
    ZVIVS_SDK_Utils_MemHndl mem = nullptr;
    void* alg = nullptr;
    ASSERT_EQ(0, mem_two_handle_create(&mem, &alg, "balg_two_handles", &platform));
    EXPECT_NE(nullptr, mem);
    EXPECT_NE(nullptr, alg);
    // The operator handle works in the module's memory handle, not in a private one of its own.
    EXPECT_FALSE(entriesOf("balg_two_handles").empty());
    EXPECT_TRUE(entriesOf("AlgUtilsHndl_balg_two_handles").empty());
    EXPECT_EQ(0, mem_two_handle_destroy(mem, alg));

    mem = nullptr;
    alg = nullptr;
    balgtest::LogCapture log;
    EXPECT_LT(mem_two_handle_create(&mem, &alg, "balg_two_handles", nullptr), 0);
    EXPECT_TRUE(log.has("ZVIVS_ALG_Utils_Create(pp_alg_handle, &create_param) return error!"));
    ASSERT_NE(nullptr, mem);
    EXPECT_EQ(nullptr, alg);
    EXPECT_EQ(0, mem_two_handle_destroy(mem, nullptr));
    EXPECT_EQ(0, ZVIVS_SDK_DeInit());
}

// Two boxes that differ on every axis, in a picture of unequal sides: each mean and variance
// comes from its own coordinate, scaled to 1024 on its own axis.
TEST(BalgMem, geometryStatisticsOfEveryAxis) {
    balg_geometry_stat_t s{};
    const balg_image_size_t size{1024, 512};
    balg_base_info_t a = box(0, 0, 100, 50), b = box(200, 100, 400, 250);
    ASSERT_EQ(0, statistics_geometry_update(&s, &a, size, 10));
    ASSERT_EQ(0, statistics_geometry_update(&s, &b, size, 10));
    const struct {
        const char* what;
        float got, expect;
    } fields[] = {
        {"centre x", s.center_x_mean, 175.0f},
        {"centre y", s.center_y_mean, 200.0f},
        {"width", s.width_mean, 150.0f},
        {"height", s.height_mean, 200.0f},
        {"centre x var", s.center_x_var, 15625.0f},
        {"centre y var", s.center_y_var, 22500.0f},
        {"width var", s.width_var, 2500.0f},
        {"height var", s.height_var, 10000.0f},
        {"velocity x", s.velocity_x_mean, 0.0f},
        {"velocity y", s.velocity_y_mean, 0.0f},
        {"velocity x var", s.velocity_x_var, 0.0f},
        {"velocity y var", s.velocity_y_var, 0.0f},
    };
    for (const auto& f : fields) EXPECT_NEAR(f.expect, f.got, 0.5f) << f.what;
}

// The module's handle is tracked, of any memory type and under the module's name; a block the
// handle did not give is refused by both frees, and the refused destroy keeps the handle.
TEST(BalgMem, handleParametersAndRefusedFrees) {
    ASSERT_EQ(0, ZVIVS_SDK_Init());
    ZVIVS_SDK_Utils_MemHndl h = nullptr;
    void* p = mem_handle_create_with_malloc(&h, "balg_test_named", 64);
    ASSERT_NE(nullptr, p);
    const std::vector<ZVIVS_SDK_Utils_MemStat> mine = entriesOf("balg_test_named");
    EXPECT_GE(mine.size(), 2u) << "any memory type: an area for each, not only the CPU's";
    for (const ZVIVS_SDK_Utils_MemStat& e : mine) EXPECT_EQ(1u, e.track);
    int foreign = 0;
    {
        balgtest::LogCapture log;
        EXPECT_NE(0, mem_free(h, &foreign));
        EXPECT_NE(0, mem_handle_destroy_with_free(h, &foreign));
    }
    EXPECT_FALSE(entriesOf("balg_test_named").empty()) << "the handle stays";
    void* q = mem_malloc(h, 32);
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(0, mem_free(h, q));
    EXPECT_EQ(0, mem_handle_destroy_with_free(h, p));
    EXPECT_TRUE(entriesOf("balg_test_named").empty());
    EXPECT_EQ(0, ZVIVS_SDK_DeInit());
}

// The detector output starts at the next 32-byte boundary of the cursor and ends where the size
// said.
TEST(BalgMem, detectorOutputFromAnUnalignedCursor) {
    size_t size = 5;
    ASSERT_EQ(0, balg_sdk_od_alloc_output_memsize(nullptr, 2, 3, &size));
    EXPECT_EQ(32u + 2 * 128 + 6 * 128, size);
    std::vector<uint8_t> block(size + 64);
    uint8_t* base = block.data();
    while (reinterpret_cast<uintptr_t>(base) % 32 != 0) ++base;
    uint8_t* cursor = base + 5;
    balg_od_output_t* od = nullptr;
    ASSERT_EQ(0, balg_sdk_od_alloc_output_buffer(&od, 2, 3, &cursor));
    EXPECT_EQ(base + 32, reinterpret_cast<uint8_t*>(od));
    EXPECT_EQ(base + 32 + 2 * 128, static_cast<uint8_t*>(od[0].objs));
    EXPECT_EQ(base + size, cursor);
}
