// Rule copies by block kind, extensions, alarm status, size-filter places, storage sizes, names.
#include <cstring>
#include <vector>

#include "plugins/ivs/behaviour/engine/base/base_rule.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"

namespace {

// A rule copy with its own blocks, as the engine's storage gives it.
struct Copy {
    Copy() {
        std::memset(&rule, 0, sizeof rule);
        std::memset(base, 0, sizeof base);
        std::memset(func, 0, sizeof func);
        rule.base_info = base;
        rule.function_info_ptr[0] = func;
    }
    zvivs_rule_cfg_t rule;
    uint8_t base[288];
    uint8_t func[512];
};

}  // namespace

TEST(BalgRule, fenceCopiesItsWholeGeometry) {
    zvivs_iaa_alert_fense_info_t fence;
    std::memset(&fence, 0x5A, sizeof fence);
    zvivs_funcfg_iaa_fense_through_t block;
    std::memset(&block, 0x33, sizeof block);
    block.head.func_type = ZVIVS_IAA_FUNC_TYPE_FENSE_THROUGH_DETECTION;
    zvivs_rule_cfg_t src;
    std::memset(&src, 0, sizeof src);
    src.rule_id = 9;
    src.type = ZVIVS_RULE_TYPE_FENSE;
    src.alarm_pos = 4;
    src.base_info = &fence;
    src.function_info_ptr[0] = &block;
    Copy dst;
    ASSERT_EQ(0, base_rule_copy_rule_cfg(&dst.rule, &src, 0, nullptr));
    EXPECT_EQ(0, std::memcmp(dst.base, &fence, 268));
    EXPECT_EQ(0, dst.base[268]);
    EXPECT_EQ(0, std::memcmp(dst.func, &block, 292));
    EXPECT_EQ(0, dst.func[292]);
    EXPECT_EQ(9u, dst.rule.rule_id);
    EXPECT_EQ(4u, dst.rule.alarm_pos);
    EXPECT_EQ(268, base_info_max_size());
    EXPECT_EQ(512, func_max_size());
    EXPECT_EQ(2560, rule_ext_ptr_size());
}

TEST(BalgRule, unknownRuleTypeStopsAfterTheScalars) {
    zvivs_alert_line_info_t line{};
    zvivs_funcfg_iaa_alert_line_t block;
    std::memset(&block, 0x44, sizeof block);
    block.head.func_type = ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION;
    zvivs_rule_cfg_t src;
    std::memset(&src, 0, sizeof src);
    src.rule_id = 5;
    src.type = 2;
    src.base_info = &line;
    src.function_info_ptr[0] = &block;
    Copy dst;
    EXPECT_EQ(-8, base_rule_copy_rule_cfg(&dst.rule, &src, 0, nullptr));
    EXPECT_EQ(5u, dst.rule.rule_id);
    EXPECT_EQ(0, dst.func[0]);  // the function block was not reached
    src.function_info_ptr[0] = nullptr;
    src.type = 0;
    EXPECT_EQ(-15, base_rule_copy_rule_cfg(&dst.rule, &src, 0, nullptr));
    zvivs_iaa_func_head_t unknown{};
    unknown.func_type = 0x10011;
    EXPECT_EQ(-7, base_rule_copy_func(dst.func, &unknown, 0x10011, nullptr));
}

TEST(BalgRule, extensionsAreSharedOrDeepCopied) {
    zvivs_rule_func_ext_db_t db[12];
    std::memset(db, 0, sizeof db);
    for (int i = 0; i < 12; ++i) db[i].db_id = 100 + i;
    zvivs_rule_func_ext_info_t ext{};
    ext.db_info = db;
    ext.db_num = 12;
    zvivs_alert_line_info_t line{};
    zvivs_funcfg_iaa_alert_line_t block{};
    block.head.func_type = ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION;
    zvivs_rule_cfg_t src;
    std::memset(&src, 0, sizeof src);
    src.base_info = &line;
    src.function_info_ptr[0] = &block;
    src.function_info_ext = &ext;
    Copy shared;
    ASSERT_EQ(0, base_rule_copy_rule_cfg(&shared.rule, &src, 0, nullptr));
    EXPECT_EQ(&ext, shared.rule.function_info_ext);

    Copy deep;
    std::vector<uint8_t> own(256 + 10 * 256, 0xEE);
    auto* mine = reinterpret_cast<zvivs_rule_func_ext_info_t*>(own.data());
    mine->db_info = reinterpret_cast<zvivs_rule_func_ext_db_t*>(own.data() + 256);
    deep.rule.function_info_ext = mine;
    ASSERT_EQ(0, base_rule_copy_rule_cfg(&deep.rule, &src, 1, nullptr));
    EXPECT_EQ(mine, deep.rule.function_info_ext);
    EXPECT_EQ(10, mine->db_num);  // ten entries fit; nothing beyond them is written
    EXPECT_EQ(109, mine->db_info[9].db_id);
    EXPECT_EQ(256u, mine->db_info[9].byte_size);

    zvivs_rule_cfg_t rules[2];
    std::memset(rules, 0, sizeof rules);
    rules[0].function_info_ext = rules[1].function_info_ext = mine;
    EXPECT_EQ(0, base_rule_update_func_ext(rules, 0, &ext));
    EXPECT_EQ(-15, base_rule_update_func_ext(nullptr, 1, &ext));
    EXPECT_EQ(0, balg_base_clear_func_ext(mine));
    EXPECT_EQ(0, mine->db_num);
}

TEST(BalgRule, numericAlarmsGoToTheRuleArea) {
    zvivs_numeric_alarm_t alarms[3];
    std::memset(alarms, 0, sizeof alarms);
    alarms[2].alarm_level = 7;
    zvivs_funcfg_iaa_numeric_analysis_rule_t block;
    std::memset(&block, 0, sizeof block);
    block.func_type = ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE;
    block.p_numeric_alarm_nr = 3;
    block.p_numeric_alarm = alarms;
    zvivs_funcfg_iaa_numeric_analysis_rule_t dst;
    std::vector<uint8_t> area(2560, 0);
    ASSERT_EQ(0, base_rule_copy_func(&dst, &block, block.func_type, area.data()));
    EXPECT_EQ(static_cast<void*>(area.data()), static_cast<void*>(dst.p_numeric_alarm));
    EXPECT_EQ(7, dst.p_numeric_alarm[2].alarm_level);
    ASSERT_EQ(0, base_rule_copy_func(&dst, &block, block.func_type, nullptr));
    EXPECT_EQ(alarms, dst.p_numeric_alarm);
}

TEST(BalgRule, alarmStatusAndSizeFilterPlaces) {
    zvivs_funcfg_iaa_numeric_analysis_rule_t numeric{};
    numeric.func_type = ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE;
    uint32_t s = 0;
    ASSERT_EQ(0, base_rule_get_alarm_status(&numeric, numeric.func_type, &s));
    EXPECT_EQ(0x10u, s);
    ASSERT_EQ(0, base_rule_get_alarm_status(&numeric, 0x10016, &s));
    EXPECT_EQ(0x2u, s);
    uint8_t rioter[164] = {};
    reinterpret_cast<zvivs_iaa_func_head_t*>(rioter)->func_type =
        ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION;
    reinterpret_cast<zvivs_iaa_func_head_t*>(rioter)->status = 5;
    ASSERT_EQ(0, base_rule_set_alarm_status(rioter, ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION, 0x99));
    EXPECT_EQ(5u, reinterpret_cast<zvivs_iaa_func_head_t*>(rioter)->status);
    ASSERT_EQ(0, base_rule_get_alarm_status(rioter, 0, &s));
    EXPECT_EQ(0x400000u, s);
    EXPECT_EQ(-15, base_rule_set_alarm_status(nullptr, 0, 1));

    balgtest::LogCapture log;
    uint8_t stall[128] = {};
    reinterpret_cast<zvivs_iaa_func_head_t*>(stall)->func_type =
        ZVIVS_IAA_FUNC_TYPE_STALL_DETECTION;
    EXPECT_EQ(nullptr, BALG_TBA_STRUCT_SIZE_FILTER(stall));
    EXPECT_TRUE(log.text().empty());
    reinterpret_cast<zvivs_iaa_func_head_t*>(stall)->func_type = 0x10011;
    EXPECT_EQ(nullptr, BALG_TBA_STRUCT_SIZE_FILTER(stall));
    EXPECT_TRUE(log.has("BALG_TBA_STRUCT_SIZE_FILTER"));
    struct {
        uint32_t type;
        int offset;
    } places[] = {{0x10001, 24}, {0x1000B, 24}, {0x10049, 24}, {0x1001A, 28},
                  {0x10025, 28}, {0x10091, 20}, {0x10097, 16}};
    uint8_t block[512] = {};
    for (const auto& p : places) {
        reinterpret_cast<zvivs_iaa_func_head_t*>(block)->func_type = p.type;
        EXPECT_EQ(reinterpret_cast<uint8_t*>(BALG_TBA_STRUCT_SIZE_FILTER(block)) - block, p.offset)
            << p.type;
    }
}

TEST(BalgRule, storageSizesAndLayout) {
    size_t plain = 0, ext = 0, ptrs = 0, bak = 0;
    base_rule_cfg_calc(nullptr, 4, 0, &plain);
    base_rule_cfg_calc(nullptr, 4, 1, &ext);
    base_rule_rule_ext_ptr_calc(nullptr, 4, &ptrs);
    base_rule_func_ext_calc(nullptr, 10, &bak);
    EXPECT_EQ(4u * (224 + 800), plain);
    EXPECT_EQ(4u * (224 + 3616), ext);
    EXPECT_EQ(32u + 4 * 2560, ptrs);  // the pointers, then the areas
    EXPECT_EQ(256u + 2560, bak);
    std::vector<uint8_t> block(ext + 64);
    uint8_t* cursor = block.data();
    zvivs_rule_cfg_t* rules = nullptr;
    base_rule_cfg_alloc(&rules, 4, 1, &cursor);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(rules) % 32);
    EXPECT_EQ(static_cast<uint8_t*>(rules[0].function_info_ptr[0]) -
                  static_cast<uint8_t*>(rules[0].base_info),
              288);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(rules[0].function_info_ext->db_info) -
                  reinterpret_cast<uint8_t*>(rules[0].function_info_ext),
              256);
    EXPECT_LE(cursor, block.data() + block.size());
}

TEST(BalgRule, alarmStateNamesAndPrinter) {
    const auto& m = base_rule_alarm_state_map();
    EXPECT_EQ(22u, m.size());
    EXPECT_EQ(0x1000u, m.at("taken_away"));
    EXPECT_EQ(0u, m.at("all"));
    EXPECT_EQ(0u, m.count("nothing"));

    zvivs_alert_line_info_t line{};
    balgtest::StdoutCapture out;
    for (uint32_t n : {2u, 30u}) {
        line.alert_line.point_num = n;
        EXPECT_EQ(0, base_rule_print_base(&line, 0)) << n;
    }
    for (uint32_t n : {1u, 31u}) {
        line.alert_line.point_num = n;
        EXPECT_EQ(-15, base_rule_print_base(&line, 0)) << n;
    }
    EXPECT_EQ(-8, base_rule_print_base(&line, 5));
    zvivs_funcfg_iaa_alert_line_t block{};
    block.head.func_type = ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION;
    line.alert_line.point_num = 2;
    zvivs_rule_cfg_t rule;
    std::memset(&rule, 0, sizeof rule);
    rule.base_info = &line;
    rule.function_info_ptr[0] = &block;
    EXPECT_EQ(0, base_rule_print_rules(&rule, 1));
    EXPECT_EQ(0, base_rule_print_rules(nullptr, 0));
    const std::string text = out.take();
    EXPECT_NE(std::string::npos, text.find("ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION START"));
    EXPECT_NE(std::string::npos, text.find("IAA SIZE FILTER"));
}

// The common region block as the foreign-object and traffic-facility workflows write it: the
// alarm times in milliseconds and the sensitivity right after the size filter. The copy keeps them
// and the printer shows them in their own columns; the block has no sub-function field.
TEST(BalgRule, commonRegionBlockReadsTheWorkflowLayout) {
    uint8_t written[512] = {};
    const uint32_t words[][2] = {{0, 512},    {4, 0x10091}, {8, 7},   {12, 1},  {160, 3000},
                                 {164, 9000}, {168, 6},     {172, 8}, {176, 2}, {180, 185}};
    for (const auto& w : words) std::memcpy(written + w[0], &w[1], 4);
    const auto* rec = reinterpret_cast<const zvivs_funcfg_iaa_common_region_t*>(written);
    EXPECT_EQ(3000, rec->thresh_sec);
    EXPECT_EQ(9000, rec->repeat_sec);
    EXPECT_EQ(6, rec->sensity);

    zvivs_alert_region_info_t region{};
    region.alert_region.point_num = 4;
    zvivs_rule_cfg_t src;
    std::memset(&src, 0, sizeof src);
    src.rule_id = 7;
    src.type = ZVIVS_RULE_TYPE_REGION;
    src.rule_en = 1;
    src.function_nr = 1;
    src.base_info = &region;
    src.function_info_ptr[0] = written;
    Copy dst;
    ASSERT_EQ(0, base_rule_copy_rule_cfg(&dst.rule, &src, 0, nullptr));
    EXPECT_EQ(0, std::memcmp(dst.func, written, sizeof written));
    EXPECT_EQ(static_cast<void*>(dst.func + 20), BALG_TBA_STRUCT_SIZE_FILTER(dst.func));

    balgtest::StdoutCapture out;
    ASSERT_EQ(0, base_rule_print_rule_cfg(&dst.rule));
    const std::string text = out.take();
    // status, sub_func_type, sensity, ext_typ_nr
    EXPECT_NE(std::string::npos,
              text.find("   0x10091|         1|         0|       NAN|         6|       NAN|"))
        << text;
    EXPECT_NE(std::string::npos, text.find("sub_func_type"));
    const size_t extra = text.find("thresh_sec|");
    ASSERT_NE(std::string::npos, extra) << text;
    const std::string row = text.substr(text.find('\n', extra) + 1, 48);
    EXPECT_EQ("|                  3000|                  9000|", row.substr(0, 47)) << text;
}
