// The common library of the rule modules on its own: object following with its trajectories, the
// type filter over the attribute history, and the conversion of function blocks.
#include <gtest/gtest.h>

#include <cstring>

#include "plugins/ivs/behaviour/rules/test/rule_harness.h"

using namespace rulestest;

namespace {

// An input record of `n` rule objects carved from a buffer of its own.
struct Input {
    std::vector<uint8_t> mem = std::vector<uint8_t>(1 << 20);
    rule_input_t* in = nullptr;
    explicit Input(int32_t n) {
        uint8_t* cursor = mem.data();
        EXPECT_EQ(balg_rule_input_alloc(&in, n, MAX_RECORD_FRAME_NUM, 8, &cursor, "test"), 0);
    }
};

const balg_image_size_t kImg{kWidth, kHeight};

}  // namespace

TEST(RuleCommon, TrajectoryKeepsFourteenPositionsAndFollowsDeletion) {
    Input r(4);
    ObjectWorld world(8);
    for (int f = 0; f < 20; ++f)
        ASSERT_EQ(
            balg_rule_input_convert(world.frame({Track{1, 100 + f * 10, 500}}), r.in, kImg, 0, 15),
            0);
    rule_obj& o = r.in->p_rule_obj[0];
    EXPECT_EQ(loop_queue_get_size(o.p_rule_traj_que), 14);
    EXPECT_NEAR(o.traj_position_size[BALG_POS_START].x, 100 + 6 * 10, 2);  // the oldest of the 14
    EXPECT_NEAR(o.traj_position_size[BALG_POS_CURRENT].x, 100 + 19 * 10, 2);
    // reported deleted: gone in that frame
    ASSERT_EQ(balg_rule_input_convert(
                  world.frame({Track{1, 300, 500, 40, 80, BALG_TBA_OBJ_STATE_DELETED}}), r.in, kImg,
                  0, 15),
              0);
    EXPECT_EQ(r.in->rule_obj_nr, 0);
}

TEST(RuleCommon, FullInputSkipsANewObjectUntilThereIsRoom) {
    Input r(2);
    ObjectWorld world(8);
    ASSERT_EQ(balg_rule_input_convert(
                  world.frame({Track{1, 100, 500}, Track{2, 200, 500}, Track{3, 300, 500}}), r.in,
                  kImg, 0, 15),
              0);
    EXPECT_EQ(r.in->rule_obj_nr, 2);
    ASSERT_EQ(
        balg_rule_input_convert(world.frame({Track{1, 100, 500, 40, 80, BALG_TBA_OBJ_STATE_DELETED},
                                             Track{2, 200, 500}, Track{3, 300, 500}}),
                                r.in, kImg, 0, 15),
        0);
    EXPECT_EQ(r.in->rule_obj_nr, 1);  // the deleted one went after the new one found no room
    ASSERT_EQ(balg_rule_input_convert(world.frame({Track{2, 200, 500}, Track{3, 300, 500}}), r.in,
                                      kImg, 0, 15),
              0);
    ASSERT_EQ(r.in->rule_obj_nr, 2);
    EXPECT_EQ(r.in->p_rule_obj[1].id, 3);
}

TEST(RuleCommon, TypeRatioFilter) {
    Input r(2);
    ObjectWorld world(8);
    iaa_common c{};
    c.sensity = 5;
    // a person (public type 1) seen once: nothing examined, filtered unless any type is asked for
    ASSERT_EQ(balg_rule_input_convert(world.frame({Track{1, 100, 500}}), r.in, kImg, 0, 15), 0);
    const rule_obj& o = r.in->p_rule_obj[0];
    c.iaa_type = 0x2;
    EXPECT_EQ(calc_type_ratio_filter(&c, &o), 1);
    c.iaa_type = 1;
    EXPECT_EQ(calc_type_ratio_filter(&c, &o), 0);
    // with a history of persons it passes for a person mask, not for another mask
    for (int f = 0; f < 10; ++f)
        balg_rule_input_convert(world.frame({Track{1, 100, 500}}), r.in, kImg, 0, 15);
    c.iaa_type = 0x2;
    EXPECT_EQ(calc_type_ratio_filter(&c, &o), 0);
    c.iaa_type = 0x4;
    EXPECT_EQ(calc_type_ratio_filter(&c, &o), 1);
    // out-of-range sensitivities use 5
    c.iaa_type = 0x2;
    for (int s : {0, 11}) {
        c.sensity = s;
        EXPECT_EQ(calc_type_ratio_filter(&c, &o), 0) << s;
    }
    // explicit types: only the first ten of twelve are tried
    c.sensity = 5;
    c.ext_typ_nr = 12;
    for (int i = 0; i < ZVIVS_IAA_MAX_EXT_TYPE_NR; ++i) c.ext_type[i] = 50;
    EXPECT_EQ(calc_type_ratio_filter(&c, &o), 1);
    c.ext_type[9] = 1;
    EXPECT_EQ(calc_type_ratio_filter(&c, &o), 0);
    EXPECT_EQ(calc_type_ratio_filter(nullptr, &o), 1);
}

TEST(RuleCommon, ConversionOfFunctionBlocks) {
    std::vector<uint8_t> base(268, 0);
    iaa_common c{};
    std::vector<uint8_t> base_copy(268, 0);
    c.p_base_info = base_copy.data();
    // a type with nothing to convert leaves the record as it is
    zvivs_iaa_std_func_head_t parking{};
    parking.head.func_type = ZVIVS_IAA_FUNC_TYPE_ILLEGAL_PARKING_DETECTION;
    c.sensity = 77;
    EXPECT_EQ(common_funcfg_iaa_alert_convert(&parking, base.data(), &c, 25), 0);
    EXPECT_EQ(c.sensity, 77);
    // region: thresholds in seconds only with the in-region state
    zvivs_funcfg_iaa_alert_region_t region{};
    region.head.func_type = ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION;
    region.head.status = ZVIVS_IAA_ALARM_STATUS_ENTER_REGION;
    region.thresh_sec = 4;
    region.repeat_sec = 2;
    region.sensity = 0;
    EXPECT_EQ(common_funcfg_iaa_alert_convert(&region, base.data(), &c, 25), 0);
    EXPECT_EQ(c.thresh_frame, 3);
    EXPECT_EQ(c.repeat_frame, BALG_RULE_REPEAT_NEVER);
    EXPECT_EQ(c.sensity, 5);
    region.head.status |= ZVIVS_IAA_ALARM_STATUS_IN_REGION;
    region.sensity = 70;
    EXPECT_EQ(common_funcfg_iaa_alert_convert(&region, base.data(), &c, 25), 0);
    EXPECT_EQ(c.thresh_frame, 100);
    EXPECT_EQ(c.repeat_frame, 50);
    EXPECT_EQ(c.sensity, 7);
    // numeric analysis: at most ten alarm entries
    std::vector<zvivs_numeric_alarm_t> entries(12);
    for (int i = 0; i < 12; ++i) entries[static_cast<size_t>(i)].alarm_level = i + 1;
    zvivs_funcfg_iaa_numeric_analysis_rule_t numeric{};
    numeric.func_type = ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE;
    numeric.p_numeric_alarm_nr = 12;
    numeric.p_numeric_alarm = entries.data();
    EXPECT_EQ(common_funcfg_iaa_alert_convert(&numeric, base.data(), &c, 25), 0);
    EXPECT_EQ(c.numeric_alarm_nr, 10);
    EXPECT_EQ(c.numeric_alarm[9].alarm_level, 10);
    EXPECT_EQ(c.ext_typ_nr, 1);
    EXPECT_EQ(c.ext_type[0], 2);
    EXPECT_EQ(common_funcfg_iaa_alert_convert(nullptr, base.data(), &c, 25), -15);
}
