// The common library of the rule modules on its own: object following with its trajectories, the
// type filter over the attribute history, and the conversion of function blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"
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

// An object the frame does not list (not reported deleted) keeps its rule object as it was, and
// nothing else is added for it; it is followed again when it comes back.
TEST(RuleCommon, AnObjectMissingFromAFrameKeepsItsRuleObject) {
    Input r(4);
    ObjectWorld world(8);
    ASSERT_EQ(balg_rule_input_convert(world.frame({Track{1, 100, 500}, Track{2, 300, 500}}), r.in,
                                      kImg, 0, 15),
              0);
    ASSERT_EQ(balg_rule_input_convert(world.frame({Track{1, 110, 500}}), r.in, kImg, 0, 15), 0);
    ASSERT_EQ(r.in->rule_obj_nr, 2);
    EXPECT_EQ(r.in->p_rule_obj[1].id, 2);
    EXPECT_EQ(loop_queue_get_size(r.in->p_rule_obj[1].p_rule_traj_que), 1);
    EXPECT_EQ(loop_queue_get_size(r.in->p_rule_obj[0].p_rule_traj_que), 2);
    ASSERT_EQ(balg_rule_input_convert(world.frame({Track{1, 120, 500}, Track{2, 320, 500}}), r.in,
                                      kImg, 0, 15),
              0);
    ASSERT_EQ(r.in->rule_obj_nr, 2);
    EXPECT_EQ(loop_queue_get_size(r.in->p_rule_obj[1].p_rule_traj_que), 2);
}

// The type filter's thresholds by sensitivity: a ratio of matching history and a run of matching
// frames, strict for most rules, lower for a rule that asks for anything (bit 0) or bit 0x2000.
TEST(RuleCommon, TypeRatioThresholdsBySensitivity) {
    Input r(2);
    ObjectWorld world(8);
    for (int f = 0; f < 3; ++f)
        ASSERT_EQ(balg_rule_input_convert(world.frame({Track{1, 100, 500}}), r.in, kImg, 0, 15), 0);
    const rule_obj& o = r.in->p_rule_obj[0];
    const char* strict[10] = {"0.90/15", "0.85/12", "0.82/10", "0.80/8", "0.80/8",
                              "0.80/8",  "0.70/6",  "0.60/4",  "0.55/3", "0.50/2"};
    const char* sensitive[10] = {"0.60/5", "0.57/4", "0.54/4", "0.50/3", "0.50/3",
                                 "0.50/3", "0.42/3", "0.39/2", "0.36/2", "0.33/2"};
    RuleLevel level(BALG_RULE_MODULE_NAME, 4);
    for (int s = 1; s <= 10; ++s)
        for (const uint32_t mask : {0x2u, 0x3u, 0x2002u}) {
            iaa_common c{};
            c.sensity = s;
            c.iaa_type = mask;
            balgtest::StdoutCapture out;
            calc_type_ratio_filter(&c, &o);
            const std::string text = out.take();
            const std::string want = mask == 0x2u ? strict[s - 1] : sensitive[s - 1];
            const size_t at = text.find("ratio:");
            ASSERT_NE(std::string::npos, at) << s << " " << mask;
            // "ratio:R/T, consecutive:C/N": the thresholds T and N
            const size_t slash = text.find('/', at), comma = text.find(',', at);
            const size_t run = text.find('/', comma);
            const std::string got = text.substr(slash + 1, comma - slash - 1) + "/" +
                                    text.substr(run + 1, text.find(',', run) - run - 1);
            EXPECT_EQ(want, got) << "sensitivity " << s << " mask " << mask;
        }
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

namespace {

// A raw function block of `type` with int32 words set at byte offsets.
struct Block {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(512, 0);
    Block(uint32_t type, std::vector<std::pair<int, int32_t>> words) {
        set(4, static_cast<int32_t>(type));
        for (const auto& w : words) set(w.first, w.second);
    }
    void set(int off, int32_t v) { std::memcpy(bytes.data() + off, &v, sizeof v); }
};

}  // namespace

TEST(RuleCommon, ConversionReadsEachTypesOwnWords) {
    constexpr int32_t kNever = BALG_RULE_REPEAT_NEVER;
    constexpr int32_t kKept = 1234;  // what a field not written keeps
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<std::pair<int, int32_t>> words;
        int32_t sensity, thresh, repeat, ext_nr, min_obj, max_obj, every, extra;
        uint32_t status, iaa;
    };
    // fps 25; `extra`: the related-human word (object surveillance) or the speed (run)
    const Case cases[] = {
        {"line",
         0x10001,
         {{16, 0x5}, {20, 0x2}, {164, 30}, {168, 2}},
         3,
         3,
         kNever,
         2,
         kKept,
         kKept,
         kKept,
         kKept,
         0x5,
         0x2},
        {"line, signed tenths",
         0x10001,
         {{164, -30}},
         -3,
         3,
         kNever,
         0,
         kKept,
         kKept,
         kKept,
         kKept,
         0,
         0},
        {"tripwire",
         0x1000B,
         {{164, 0}, {168, 1}},
         5,
         3,
         kKept,
         1,
         kKept,
         kKept,
         kKept,
         kKept,
         0,
         0},
        {"surveillance",
         0x10003,
         {{164, 2}, {168, 4}, {172, 90}, {176, 1}, {224, 1}},
         9,
         50,
         100,
         1,
         kKept,
         kKept,
         kKept,
         1,
         0,
         0},
        {"surveillance, at once",
         0x10003,
         {{164, 2}, {168, 4}, {220, 1}},
         5,
         3,
         1,
         0,
         kKept,
         kKept,
         kKept,
         0,
         0,
         0},
        {"reverse",
         0x10004,
         {{172, 9}, {180, 7}},
         7,
         3,
         kNever,
         0,
         kKept,
         kKept,
         kKept,
         kKept,
         0,
         0},
        // seconds at 164 (threshold) and 168 (repeat), each times the rate; a sensitivity of 0
        // stands for 5
        {"reverse, seconds",
         0x10004,
         {{164, 2}, {168, 4}},
         5,
         50,
         100,
         0,
         kKept,
         kKept,
         kKept,
         kKept,
         0,
         0},
        {"run",
         0x10005,
         {{164, 33}, {168, 2}, {172, 1}},
         5,
         50,
         25,
         0,
         kKept,
         kKept,
         kKept,
         33,
         0,
         0},
        {"run, no times", 0x10005, {{164, 33}}, 5, 3, kNever, 0, kKept, kKept, kKept, 33, 0, 0},
        {"wander",
         0x10006,
         {{172, 2}, {176, 40}, {184, 3}},
         4,
         3,
         kNever,
         3,
         2,
         kKept,
         kKept,
         kKept,
         0,
         0},
        {"wander, at once",
         0x10006,
         {{164, 5}, {168, 5}, {180, 1}},
         5,
         3,
         1,
         0,
         0,
         kKept,
         kKept,
         kKept,
         0,
         0},
        {"crowd",
         0x10007,
         {{16, 6}, {28, 2}, {36, 4}},
         6,
         50,
         kNever,
         0,
         4,
         kKept,
         kKept,
         kKept,
         0x400000,
         0x2},
        {"object crowd",
         0x1001A,
         {{16, 0x20}, {20, 80}, {24, 0x4}, {176, 1}, {188, 3}},
         8,
         25,
         kNever,
         0,
         3,
         kKept,
         kKept,
         kKept,
         0x20,
         0x4},
        {"object crowd, unsigned tenths",
         0x1001A,
         {{20, -10}},
         static_cast<int32_t>(0xFFFFFFF6u / 10u),
         3,
         kNever,
         0,
         0,
         kKept,
         kKept,
         kKept,
         0,
         0},
        {"move",
         0x10049,
         {{164, 2}, {168, 1}, {172, 1}, {180, 60}, {184, 1}},
         6,
         50,
         25,
         1,
         1,
         1000,
         kKept,
         kKept,
         0,
         0},
        {"move, every frame", 0x10049, {{164, 2}, {176, 7}}, 5, 3, 1, 0, 0, 7, 1, kKept, 0, 0},
    };
    std::vector<uint8_t> base(268, 0), base_copy(268, 0);
    for (const Case& k : cases) {
        iaa_common c{};
        c.p_base_info = base_copy.data();
        c.repeat_frame = c.min_object_num = c.max_object_num = c.every_flag = kKept;
        c.rel_human = c.value_speed = kKept;
        Block b(k.type, k.words);
        ASSERT_EQ(common_funcfg_iaa_alert_convert(b.bytes.data(), base.data(), &c, 25), 0)
            << k.name;
        EXPECT_EQ(c.size, 2824) << k.name;
        EXPECT_EQ(c.sensity, k.sensity) << k.name;
        EXPECT_EQ(c.thresh_frame, k.thresh) << k.name;
        EXPECT_EQ(c.repeat_frame, k.repeat) << k.name;
        EXPECT_EQ(c.ext_typ_nr, k.ext_nr) << k.name;
        EXPECT_EQ(c.min_object_num, k.min_obj) << k.name;
        EXPECT_EQ(c.max_object_num, k.max_obj) << k.name;
        EXPECT_EQ(c.every_flag, k.every) << k.name;
        EXPECT_EQ(k.type == 0x10005 ? c.value_speed : c.rel_human, k.extra) << k.name;
        EXPECT_EQ(c.alarm_status, k.status) << k.name;
        EXPECT_EQ(c.iaa_type, k.iaa) << k.name;
    }
    iaa_common c{};
    Block unknown(0x10099, {});
    EXPECT_EQ(common_funcfg_iaa_alert_convert(unknown.bytes.data(), base.data(), &c, 25), -7);
}

// Where each block keeps its explicit types: a block of exactly its own size whose words from 160
// on hold their offsets, so the first type read names the offset it came from. The reverse and
// run blocks have none (the record keeps its own), the crowd block's 164 bytes end before them.
TEST(RuleCommon, ExplicitTypesComeFromEachBlocksOwnPlace) {
    constexpr int32_t kKept = 1234;
    const struct {
        const char* name;
        uint32_t type;
        size_t bytes;
        int32_t first, second;
    } cases[] = {
        {"line", 0x10001, sizeof(zvivs_funcfg_iaa_alert_line_t), 172, 176},
        {"tripwire", 0x1000B, sizeof(zvivs_funcfg_iaa_fense_through_t), 172, 176},
        {"region", 0x10002, sizeof(zvivs_funcfg_iaa_alert_region_t), 192, 196},
        {"surveillance", 0x10003, sizeof(zvivs_funcfg_iaa_object_surveillance_t), 180, 184},
        {"reverse", 0x10004, sizeof(zvivs_funcfg_iaa_reverse_move_t), kKept, kKept},
        {"run", 0x10005, sizeof(zvivs_funcfg_iaa_exception_run_t), kKept, kKept},
        {"wander", 0x10006, sizeof(zvivs_funcfg_iaa_suspicious_human_t), 188, 192},
        {"crowd", 0x10007, sizeof(zvivs_funcfg_iaa_rioter_detect_t), 0, 0},
        {"object crowd", 0x1001A, sizeof(zvivs_funcfg_iaa_object_rioter_detect_t), 172, 176},
        {"move", 0x10049, sizeof(zvivs_funcfg_iaa_move_detection_t), 188, 192},
    };
    std::vector<uint8_t> base(268, 0), base_copy(268, 0);
    for (const auto& k : cases) {
        std::vector<uint8_t> block(k.bytes, 0);
        for (size_t off = 160; off + 4 <= k.bytes; off += 4) {
            const int32_t v = static_cast<int32_t>(off);
            std::memcpy(block.data() + off, &v, sizeof v);
        }
        const uint32_t size = static_cast<uint32_t>(k.bytes);
        std::memcpy(block.data(), &size, sizeof size);
        std::memcpy(block.data() + 4, &k.type, sizeof k.type);
        iaa_common c{};
        c.p_base_info = base_copy.data();
        for (int32_t& t : c.ext_type) t = kKept;
        ASSERT_EQ(common_funcfg_iaa_alert_convert(block.data(), base.data(), &c, 1), 0) << k.name;
        EXPECT_EQ(c.ext_type[0], k.first) << k.name;
        EXPECT_EQ(c.ext_type[1], k.second) << k.name;
        EXPECT_EQ(c.ext_type[9], k.first == kKept || k.first == 0 ? k.first : k.first + 36)
            << k.name;
    }
}

// The three records refuse an empty capacity (-15, nothing laid out) and take the least one; the
// carve of an accepted record ends where its size count says.
TEST(RuleCommon, RecordsRefuseEmptyCapacitiesAndCarveWhatTheyCount) {
    const struct {
        const char* what;
        int32_t alerts, rules, base, func, objs, len;
        int32_t output, input, common;
    } cases[] = {
        {"the least of each", 1, 1, 1, 1, 1, 1, 0, 0, 0},
        {"no alert", 0, 1, 1, 1, 1, 1, -15, 0, 0},
        {"no rule", 1, 0, 1, 1, 1, 1, -15, 0, 0},
        {"no function block", 1, 1, 1, 0, 1, 1, -15, 0, 0},
        {"no base information", 1, 1, 0, 1, 1, 1, -15, 0, -15},
        {"no object", 1, 1, 1, 1, 0, 1, 0, -15, 0},
        {"no trajectory", 1, 1, 1, 1, 1, 0, 0, -15, 0},
    };
    std::vector<uint8_t> mem(1 << 16);
    uint8_t* const start = reinterpret_cast<uint8_t*>(
        (reinterpret_cast<uintptr_t>(mem.data()) + 31) & ~static_cast<uintptr_t>(31));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        size_t size = 0;
        uint8_t* cursor = start;
        rule_output_t* out = nullptr;
        EXPECT_EQ(balg_rule_output_calc(nullptr, c.alerts, c.rules, c.base, c.func, &size, "t", 1),
                  c.output);
        EXPECT_EQ(balg_rule_output_alloc(&out, c.alerts, c.rules, c.base, c.func, &cursor, "t", 1),
                  c.output);
        EXPECT_EQ(static_cast<size_t>(cursor - start), size);
        size = 0;
        cursor = start;
        rule_input_t* in = nullptr;
        EXPECT_EQ(balg_rule_input_calc(nullptr, c.objs, c.len, 8, &size, "t"), c.input);
        EXPECT_EQ(balg_rule_input_alloc(&in, c.objs, c.len, 8, &cursor, "t"), c.input);
        EXPECT_EQ(static_cast<size_t>(cursor - start), size);
        if (c.input == 0) {
            ASSERT_NE(in, nullptr);
            EXPECT_EQ(in->max_obj_num, c.objs);
            EXPECT_EQ(in->p_rule_obj[0].p_rule_traj_que->length, c.len);
        }
        size = 0;
        cursor = start;
        iaa_common* common = nullptr;
        EXPECT_EQ(balg_rule_common_calc(nullptr, c.base, &size, "t", 1), c.common);
        EXPECT_EQ(balg_rule_common_alloc(&common, c.base, &cursor, "t", 1), c.common);
        EXPECT_EQ(static_cast<size_t>(cursor - start), size);
    }
}

TEST(RuleCommon, AnObjectMovedDownKeepsItsPriorityAndRecord) {
    Input r(3);
    ObjectWorld world(8);
    ASSERT_EQ(balg_rule_input_convert(world.frame({Track{1, 100, 500}, Track{2, 200, 500}}), r.in,
                                      kImg, 0, 15),
              0);
    ASSERT_EQ(r.in->rule_obj_nr, 2);
    r.in->p_rule_obj[1].priority = 5;
    std::memset(r.in->p_rule_obj[1].p_rule_record, 0x7, 8);
    r.in->p_rule_obj[1].traj_position_size[BALG_POS_ALARM] = point_size_t{400, 300, 10, 20};
    r.in->p_rule_obj[1].filter[BALG_FILTER_SIZE] = 1;
    ASSERT_EQ(
        balg_rule_input_convert(world.frame({Track{1, 100, 500, 40, 80, BALG_TBA_OBJ_STATE_DELETED},
                                             Track{2, 210, 500}}),
                                r.in, kImg, 0, 15),
        0);
    ASSERT_EQ(r.in->rule_obj_nr, 1);
    const rule_obj& o = r.in->p_rule_obj[0];
    EXPECT_EQ(o.id, 2);
    // the priority the module gave it is its own, not that of the slot's earlier object
    EXPECT_EQ(o.priority, 5);
    EXPECT_EQ(static_cast<const uint8_t*>(o.p_rule_record)[7], 0x7);
    EXPECT_EQ(loop_queue_get_size(o.p_rule_traj_que), 2);
    // and the alarm position and filter results it had
    EXPECT_EQ(o.traj_position_size[BALG_POS_ALARM].x, 400);
    EXPECT_EQ(o.traj_position_size[BALG_POS_ALARM].height, 20);
    EXPECT_EQ(o.filter[BALG_FILTER_SIZE], 1);
}

// A box of no size at the picture's corner (all zero in the public space) is never taken as the
// start or the current position: they keep what they were.
TEST(RuleCommon, AnEmptyBoxNeverBecomesAPosition) {
    Input r(2);
    ObjectWorld world(8);
    Track a{1, 100, 500};
    Track empty{1, 0, 0, 0, 0};
    Track b{1, 300, 500};
    ASSERT_EQ(balg_rule_input_convert(world.frame({a}), r.in, kImg, 0, 15), 0);
    ASSERT_EQ(balg_rule_input_convert(world.frame({empty}), r.in, kImg, 0, 15), 0);
    const rule_obj& o = r.in->p_rule_obj[0];
    EXPECT_NEAR(o.traj_position_size[BALG_POS_CURRENT].x, 100, 2) << "the empty box is no position";
    // 13 frames more: the 14 entries now begin with the empty one
    for (int f = 0; f < 13; ++f)
        ASSERT_EQ(balg_rule_input_convert(world.frame({b}), r.in, kImg, 0, 15), 0);
    ASSERT_EQ(loop_queue_get_size(o.p_rule_traj_que), 14);
    EXPECT_NEAR(o.traj_position_size[BALG_POS_START].x, 100, 2);
    EXPECT_NEAR(o.traj_position_size[BALG_POS_CURRENT].x, 300, 2);
}

// The size filter's answer is the object's own: by its box in the public space (pixel mode) or by
// its real size (real-size mode, where vehicles always pass); an off filter keeps everything.
TEST(RuleCommon, EachObjectCarriesItsSizeFilterResult) {
    const struct {
        const char* what;
        int32_t mode;
        zvivs_rect_t bounds;
        Track track;
        int8_t filtered;
    } cases[] = {
        {"pixel, too narrow",
         ZVIVS_IAA_FILTER_MODE_SINGLE_PIXEL,
         {{60, 60}, {500, 500}},
         Track{1, 300, 500, 40, 80},
         1},
        {"pixel, inside",
         ZVIVS_IAA_FILTER_MODE_SINGLE_PIXEL,
         {{60, 60}, {500, 500}},
         Track{1, 300, 500, 100, 100},
         0},
        {"pixel, too large",
         ZVIVS_IAA_FILTER_MODE_SINGLE_PIXEL,
         {{60, 60}, {500, 500}},
         Track{1, 500, 500, 600, 600},
         1},
        {"off",
         ZVIVS_IAA_FILTER_MODE_DISABLE,
         {{60, 60}, {500, 500}},
         Track{1, 300, 500, 40, 80},
         0},
    };
    for (const auto& c : cases) {
        Input r(2);
        ObjectWorld world(8);
        ASSERT_EQ(balg_rule_input_convert(world.frame({c.track}), r.in, kImg, 0, 15), 0);
        iaa_common common{};
        common.sensity = 5;
        common.iaa_type = 1;
        common.size_filter.mode = c.mode;
        common.size_filter.method = ZVIVS_FILTER_METHOD_WIDTH_HEIGHT;
        common.size_filter.filter_rect = c.bounds;
        ASSERT_EQ(common_objects_filter(r.in, &common, kImg), 0) << c.what;
        EXPECT_EQ(r.in->p_rule_obj[0].filter[BALG_FILTER_SIZE], c.filtered) << c.what;
    }
    // real size (50 x 170 cm): a person below the least 100 cm width is filtered, a vehicle is not
    for (const int type : {1, 2}) {
        Input r(2);
        ObjectWorld world(8);
        Track t{1, 300, 500};
        t.type = type;
        t.calibrated = true;
        ASSERT_EQ(balg_rule_input_convert(world.frame({t}), r.in, kImg, 0, 15), 0);
        iaa_common common{};
        common.sensity = 5;
        common.iaa_type = 1;
        common.size_filter.mode = ZVIVS_IAA_FILTER_MODE_SINGLE_USUAL;
        common.size_filter.method = ZVIVS_FILTER_METHOD_WIDTH_HEIGHT;
        common.size_filter.filter_rect = zvivs_rect_t{{100, 100}, {300, 300}};
        ASSERT_EQ(common_objects_filter(r.in, &common, kImg), 0);
        EXPECT_EQ(r.in->p_rule_obj[0].filter[BALG_FILTER_SIZE], type == 1 ? 1 : 0) << type;
    }
}

// A slot that a deleted object left behind starts clean for the next new object: no record, no
// priority, no filter results or positions of the earlier one.
TEST(RuleCommon, ANewObjectStartsFromAClearedSlot) {
    Input r(2);
    ObjectWorld world(8);
    ASSERT_EQ(balg_rule_input_convert(world.frame({Track{1, 100, 500}, Track{2, 200, 500}}), r.in,
                                      kImg, 0, 15),
              0);
    rule_obj& left = r.in->p_rule_obj[1];
    left.priority = 6;
    std::memset(left.p_rule_record, 0x7, 8);
    std::memset(left.filter, 1, sizeof left.filter);
    left.traj_position_size[BALG_POS_ALARM] = point_size_t{300, 300, 20, 20};
    ASSERT_EQ(balg_rule_input_convert(
                  world.frame(
                      {Track{1, 100, 500}, Track{2, 200, 500, 40, 80, BALG_TBA_OBJ_STATE_DELETED}}),
                  r.in, kImg, 0, 15),
              0);
    ASSERT_EQ(r.in->rule_obj_nr, 1);
    ASSERT_EQ(balg_rule_input_convert(world.frame({Track{1, 100, 500}, Track{3, 700, 500}}), r.in,
                                      kImg, 0, 15),
              0);
    ASSERT_EQ(r.in->rule_obj_nr, 2);
    const rule_obj& o = r.in->p_rule_obj[1];
    EXPECT_EQ(o.id, 3);
    EXPECT_EQ(o.priority, 2);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(static_cast<const uint8_t*>(o.p_rule_record)[k], 0) << k;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(o.filter[k], 0) << k;
    EXPECT_EQ(o.traj_position_size[BALG_POS_ALARM].x, 0);
    EXPECT_EQ(o.traj_position_size[BALG_POS_ALARM].width, 0);
    EXPECT_EQ(loop_queue_get_size(o.p_rule_traj_que), 1);
    EXPECT_NEAR(o.traj_position_size[BALG_POS_START].x, 700, 2);
    EXPECT_EQ(o.p_tba_obj, &world.store()->p_tba_obj[1]);
}

// With the input record's flag (the move module's scan mode) an object the tracker no longer holds
// (state above 2) loses its motion word, in the engine's record and in its trajectory entry.
TEST(RuleCommon, TheFlagClearsTheMotionWordOfObjectsNoLongerHeld) {
    for (const int32_t flag : {0, 1}) {
        Input r(4);
        ObjectWorld world(8);
        r.in->flag = flag;
        Track held{1, 100, 500};
        Track lost{2, 300, 500};
        lost.state = 3;
        tba_input_store_t* store = world.frame({held, lost});
        ASSERT_EQ(balg_rule_input_convert(store, r.in, kImg, 0, 15), 0);
        EXPECT_EQ(store->p_tba_obj[0].base_info.motion_status, 1) << flag;
        EXPECT_EQ(store->p_tba_obj[1].base_info.motion_status, flag ? 0 : 1) << flag;
        impl_rule_traj t{};
        ASSERT_EQ(LOOP_QUEUE_GET_K(r.in->p_rule_obj[1].p_rule_traj_que, &t, 1), 0);
        EXPECT_EQ(t.words[0], flag ? 0 : 1) << flag;
        EXPECT_EQ(t.state, 3);
    }
}

// The type filter over 15 frames of history (sensitivity 5; strict: a share of 0.80 or an oldest
// run of 8, sensitive: 0.50 or 3). A history is written oldest first: P a person, V a vehicle, A
// the "anything" type; its last letter is the current type.
TEST(RuleCommon, TypeRatioDecidesByTheShareOrByTheOldestRun) {
    const struct {
        const char* what;
        uint32_t mask;
        const char* history;
        int32_t filtered;
    } cases[] = {
        {"a share at the threshold is enough", 0x2, "PPVPPPPPPVVPPPP", 0},
        {"below the share an oldest run of 8 is enough", 0x2, "PPPPPPPPVVVVPPP", 0},
        {"an oldest run of 7 is not", 0x2, "PPPPPPPVVVVVPPP", 1},
        {"a failing frame ends the run", 0x2, "PVPPPPPPPVVVPPP", 1},
        {"the current type decides even with the share", 0x2, "PPPPPPPPPPPPPPV", 1},
        {"sensitive: a run of 3 below the share", 0x2002, "PPPVVVVVVVVVPPP", 0},
        {"sensitive: a run of 2 is not", 0x2002, "PPVVVVVVVVVVPPP", 1},
        {"bit 0 with a type stands for the anything type: a vehicle fails", 0x3, "VVVVVVVVVVVVVVV",
         1},
        {"bit 0 with a type: the anything type passes", 0x3, "AAAAAAAAAAAAAAA", 0},
    };
    for (const auto& c : cases) {
        Input r(2);
        ObjectWorld world(8);
        // one frame more than is examined: the oldest entry is never read
        std::string frames = std::string("V") + c.history;
        for (const char k : frames) {
            Track t{1, 100, 500};
            t.type = k == 'P' ? 1 : k == 'V' ? 2 : 0;
            ASSERT_EQ(balg_rule_input_convert(world.frame({t}), r.in, kImg, 0, 15), 0);
        }
        iaa_common common{};
        common.sensity = 5;
        common.iaa_type = c.mask;
        EXPECT_EQ(calc_type_ratio_filter(&common, &r.in->p_rule_obj[0]), c.filtered) << c.what;
    }
}

// The line and region filter takes the engine's motion grade at sensitivities 4 to 6 only; at the
// others it grades the object's own trajectory again (here it has none: a grade of 1, still),
// whatever the engine said. The common filter always takes the engine's grade.
TEST(RuleCommon, LineAndRegionFilterGradesAgainOutsideTheMiddleSensitivities) {
    tba_param_t param = makeParam(8, 64);
    for (const int32_t s : {3, 4, 5, 6, 7, 9}) {
        for (const int32_t grade : {0, 7}) {
            Input r(2);
            ObjectWorld world(8);
            Track t{1, 100, 500};
            t.grade = grade;
            ASSERT_EQ(balg_rule_input_convert(world.frame({t}), r.in, kImg, 0, 15), 0);
            iaa_common c{};
            c.sensity = s;
            c.iaa_type = 1;
            ASSERT_EQ(common_objects_filter(r.in, &c, kImg), 0);
            EXPECT_EQ(r.in->p_rule_obj[0].filter[BALG_FILTER_GEOMETRY], grade == 7 ? 0 : 1)
                << "common, sensitivity " << s << " grade " << grade;
            ASSERT_EQ(line_region_objects_filter(r.in, &c, kImg, &param), 0);
            const bool own = s < 4 || s > 6;
            EXPECT_EQ(r.in->p_rule_obj[0].filter[BALG_FILTER_GEOMETRY], own || grade == 0 ? 1 : 0)
                << "line and region, sensitivity " << s << " grade " << grade;
        }
    }
}

// The output fill: each decided alert whose object is still followed becomes the next alert
// record, with its own copy of the function block carrying its status; one whose object is gone
// is dropped. Every followed object goes back with its priority.
TEST(RuleCommon, OutputFillDropsAlertsWhoseObjectIsGoneAndKeepsTheRestInOrder) {
    Input r(4);
    ObjectWorld world(8);
    ASSERT_EQ(balg_rule_input_convert(
                  world.frame({Track{5, 100, 500}, Track{6, 300, 500}, Track{7, 500, 500}}), r.in,
                  kImg, 0, 15),
              0);
    r.in->p_rule_obj[0].priority = 4;
    r.in->p_rule_obj[2].priority = 6;
    std::vector<uint8_t> mem(1 << 16);
    uint8_t* cursor = mem.data();
    rule_output_t* out = nullptr;
    ASSERT_EQ(balg_rule_output_alloc(&out, 4, 1, sizeof(zvivs_alert_line_info_t),
                                     sizeof(zvivs_funcfg_iaa_alert_line_t), &cursor, "t", 1),
              0);
    auto* block = static_cast<zvivs_funcfg_iaa_alert_line_t*>(out->rule[0].function_info_ptr[0]);
    block->head.byte_size = sizeof(zvivs_funcfg_iaa_alert_line_t);
    block->head.func_type = ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION;
    block->head.status = 0x5;
    const int32_t ids[] = {5, 99, 7}, statuses[] = {0x1, 0x4, 0x4};
    for (int i = 0; i < 3; ++i) {
        out->p_alert_id[i] = ids[i];
        out->p_alert_status[i] = statuses[i];
    }
    out->alert_nr = 3;
    zvivs_alg_tba_output_t result{};
    std::vector<rule_lib_obj_level> levels(8);
    rule_lib_output po{};
    po.result = &result;
    po.p_obj_level = levels.data();
    ASSERT_EQ(balg_rule_output_fill(out, r.in, kImg, &po), 0);
    ASSERT_EQ(result.alert_nr, 2);
    EXPECT_EQ(out->alert_nr, 2);
    EXPECT_EQ(result.alert_info_ptr, out->alert_info_ptr);
    const struct { uint32_t id, status; } want[] = {{5, 0x1}, {7, 0x4}};
    for (int i = 0; i < 2; ++i) {
        const zvivs_alert_info_t& a = result.alert_info_ptr[i];
        EXPECT_EQ(a.word0, 312u);
        EXPECT_EQ(a.alarm, 1);
        EXPECT_EQ(a.obj_nr, 1);
        EXPECT_EQ(a.function_nr, 1);
        EXPECT_EQ(a.obj_nr_ext, 0);
        EXPECT_EQ(a.rule, &out->rule[0]);
        ASSERT_NE(a.obj_info[0], nullptr);
        EXPECT_EQ(a.obj_info[0]->id, want[i].id) << i;
        const auto* copy = static_cast<const zvivs_iaa_func_head_t*>(a.function_info_ptr[0]);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(static_cast<const void*>(copy), static_cast<const void*>(block));
        EXPECT_EQ(copy->func_type, ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION);
        EXPECT_EQ(copy->status, want[i].status) << i;
    }
    EXPECT_EQ(block->head.status, 0x5u) << "the rule's own block keeps its status";
    ASSERT_EQ(po.obj_level_nr, 3);
    const int32_t priorities[] = {4, 2, 6};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(levels[static_cast<size_t>(i)].id, 5 + i);
        EXPECT_EQ(levels[static_cast<size_t>(i)].level, priorities[i]);
    }
}

// An alert of a rule whose function block names no known function is refused, not written as a
// success with an uncopied block.
TEST(RuleCommon, AlertHeadRefusesAnUnknownFunctionType) {
    std::vector<uint8_t> mem(1 << 16);
    uint8_t* cursor = mem.data();
    rule_output_t* out = nullptr;
    ASSERT_EQ(balg_rule_output_alloc(&out, 4, 1, sizeof(zvivs_alert_line_info_t),
                                     sizeof(zvivs_funcfg_iaa_alert_line_t), &cursor, "t", 1),
              0);
    auto* block = static_cast<zvivs_funcfg_iaa_alert_line_t*>(out->rule[0].function_info_ptr[0]);
    block->head.byte_size = sizeof(zvivs_funcfg_iaa_alert_line_t);
    block->head.func_type = ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION;
    zvivs_pub_obj_info_t* obj = nullptr;
    ASSERT_EQ(balg_rule_alert_head(out, 0, 0, 0x4, 1, &obj), 0);
    const auto* copy =
        static_cast<const zvivs_iaa_func_head_t*>(out->alert_info_ptr[0].function_info_ptr[0]);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->status, 0x4u);
    block->head.func_type = 0x1FFFF;
    EXPECT_LT(balg_rule_alert_head(out, 1, 1, 0x4, 1, &obj), 0);
}

// What the tracked modules ask for (command 3): their own base size and the output, input and
// common records by the capacities; and each takes one rule only.
TEST(RuleCommon, TrackedModulesMemoryAnswerAndOneRule) {
    const struct {
        const char* name;
        int32_t base, geometry, func, record;
    } cases[] = {
        {"iaa_alert_fense", 1252, 268, 292, 28},  {"iaa_alert_line", 1124, 160, 292, 20},
        {"iaa_alert_region", 1124, 160, 308, 32}, {"iaa_alert_in_region", 1160, 160, 308, 28},
        {"iaa_alert_wander", 1092, 160, 272, 16}, {"iaa_alert_reverse", 1092, 160, 184, 20},
        {"iaa_alert_rioter", 1400, 160, 256, 16},
    };
    for (const auto& c : cases) {
        BalgTbaOperatorFunc op{};
        ASSERT_EQ(GetOperatorFunc(c.name, &op), 0) << c.name;
        tba_param_t param = makeParam(8, 64);
        zvivs_tba_mem_cfg_t mem{};
        sub_lib_param p{};
        p.p_tba_param = &param;
        p.p_mem_cfg = &mem;
        ASSERT_EQ(op.Control(nullptr, ZVIVS_ALG_CMD_MEM, &p), 0) << c.name;
        size_t expected = static_cast<size_t>(c.base);
        ASSERT_EQ(balg_rule_output_calc(nullptr, 8, 1, c.geometry, c.func, &expected, c.name, 1),
                  0);
        ASSERT_EQ(
            balg_rule_input_calc(nullptr, 64, MAX_RECORD_FRAME_NUM, c.record, &expected, c.name),
            0);
        ASSERT_EQ(balg_rule_common_calc(nullptr, c.geometry, &expected, c.name, 1), 0);
        EXPECT_EQ(mem.heap_size, expected) << c.name;
    }
    // a second rule is refused
    RuleSpec spec = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t),
                                 ZVIVS_IAA_FUNC_TYPE_REVERSE_MOVE_DETETION,
                                 sizeof(zvivs_funcfg_iaa_reverse_move_t), 0);
    spec.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{300, 300}, {700, 300}, {700, 700}, {300, 700}});
    for (const int rules : {1, 2}) {
        ModuleRun run("iaa_alert_reverse", spec);
        if (rules == 2) run.addRule(spec);
        EXPECT_EQ(run.create(), rules == 1 ? 0 : -15) << rules << " rules";
    }
    // A rule that carries an extension block: the module's own copy refers to the host's block
    // (it has no room for one of its own), and creation succeeds.
    zvivs_rule_func_ext_info_t ext{};
    RuleSpec with_ext = spec;
    with_ext.rule.function_info_ext = &ext;
    ModuleRun run("iaa_alert_reverse", with_ext);
    ASSERT_EQ(run.create(), 0);
    const auto* head = static_cast<const balg_rule_handle_head_t*>(run.handle());
    EXPECT_EQ(head->p_rule_output->rule->function_info_ext, &ext);
}
