// Create-record, geometry and module-parameter checks: the first fault decides, nothing changes.
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_check.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"

namespace {

struct CreateRecord {
    CreateRecord() {
        std::memset(&prm, 0, sizeof prm);
        std::memset(&scene, 0, sizeof scene);
        std::memset(&cap, 0, sizeof cap);
        std::memset(&mem, 0, sizeof mem);
        std::memset(platform, 0, sizeof platform);
        std::memset(&video, 0, sizeof video);
        prm.byte_size = 128;
        platform[0] = 112;
        mem.byte_size = 48;
        scene.byte_size = 256;
        prm.platform_config = platform;
        prm.p_mem_cfg = &mem;
        prm.pvideo_info = &video;
        prm.scene = &scene;
        prm.capability = &cap;
    }
    zvivs_alg_tba_create_t prm;
    zvivs_alg_scene_info_t scene;
    zvivs_alg_tba_capability_t cap;
    zvivs_tba_mem_cfg_t mem;
    uint32_t platform[28];
    balg_video_info_t video;
};

}  // namespace

TEST(BalgCheck, createRecord) {
    CreateRecord c;
    EXPECT_EQ(0, check_tba_create_prm(&c.prm));
    EXPECT_EQ(-15, check_tba_create_prm(nullptr));
    for (uint32_t size : {127u, 129u}) {
        CreateRecord d;
        d.prm.byte_size = size;
        EXPECT_EQ(-15, check_tba_create_prm(&d.prm)) << size;
    }
    CreateRecord s;
    s.scene.byte_size = 255;
    EXPECT_EQ(-2, check_tba_create_prm(&s.prm));
    balgtest::LogCapture log;
    CreateRecord n;
    n.prm.scene = nullptr;
    n.mem.byte_size = 12;  // the pointer tests come first
    EXPECT_EQ(-2, check_tba_create_prm(&n.prm));
    EXPECT_TRUE(log.has("input prm data(mem,paltform,video_info,scene,capability) is error"));
    CreateRecord p;
    p.platform[0] = 104;
    EXPECT_EQ(-2, check_tba_create_prm(&p.prm));
}

TEST(BalgCheck, ruleGeometry) {
    zvivs_alert_region_info_t region{};
    zvivs_iaa_alert_fense_info_t fence{};
    zvivs_rule_cfg_t rule;
    std::memset(&rule, 0, sizeof rule);
    rule.type = ZVIVS_RULE_TYPE_REGION;
    rule.base_info = &region;
    region.alert_region.point_num = 3;
    EXPECT_EQ(0, check_rule_base_info(&rule));
    region.alert_region.point_num = 2;
    EXPECT_EQ(-15, check_rule_base_info(&rule));
    region.alert_region.point_num = 31;
    EXPECT_EQ(-15, check_rule_base_info(&rule));  // beyond the 30 points the block holds
    region.alert_region.point_num = 30;
    EXPECT_EQ(0, check_rule_base_info(&rule));
    zvivs_alert_line_info_t line{};
    zvivs_rule_cfg_t lineRule = rule;
    lineRule.type = ZVIVS_RULE_TYPE_LINE;
    lineRule.base_info = &line;
    const struct {
        uint32_t points;
        int32_t rc;
    } lines[] = {{1, -15}, {2, 0}, {30, 0}, {31, -15}};
    for (const auto& l : lines) {
        line.alert_line.point_num = l.points;
        EXPECT_EQ(l.rc, check_rule_base_info(&lineRule)) << l.points;
    }
    // Every rule of the list is checked, and a list of good rules passes.
    line.alert_line.point_num = 2;
    zvivs_rule_cfg_t* both[2] = {&rule, &lineRule};
    EXPECT_EQ(0, check_rules_base_info(both, 2));
    line.alert_line.point_num = 31;
    EXPECT_EQ(-15, check_rules_base_info(both, 2));

    balgtest::LogCapture log;
    rule.type = ZVIVS_RULE_TYPE_FENSE;
    rule.base_info = &fence;
    fence.above_line.point_num = 2;
    fence.below_line.point_num = 1;
    EXPECT_EQ(-15, check_rule_base_info(&rule));
    EXPECT_TRUE(log.has("below_line.point_num < 2 error"));
    rule.type = 2;
    rule.base_info = nullptr;
    EXPECT_EQ(-8, check_rule_base_info(&rule));
    rule.type = static_cast<uint32_t>(-1);
    EXPECT_EQ(-8, check_rule_base_info(&rule));
}

TEST(BalgCheck, moduleParameterAndEnable) {
    zvivs_alert_line_info_t line{};
    line.alert_line.point_num = 2;
    zvivs_rule_cfg_t rule;
    std::memset(&rule, 0, sizeof rule);
    rule.type = ZVIVS_RULE_TYPE_LINE;
    rule.base_info = &line;
    zvivs_rule_cfg_t* rules[2] = {&rule, &rule};
    tba_param_t* param = reinterpret_cast<tba_param_t*>(&rule);  // only its presence is tested
    uint8_t heap[64];
    zvivs_tba_mem_cfg_t mem{48, sizeof heap, heap, {}};
    sub_lib_param p{1, rules, param, &mem};
    EXPECT_EQ(0, check_sub_lib_param(&p, 1));
    p.rule_nr = 0;
    EXPECT_EQ(-15, check_sub_lib_param(&p, 1));
    p.rule_nr = 2;
    line.alert_line.point_num = 0;  // not reached: the count test comes first
    EXPECT_EQ(-15, check_sub_lib_param(&p, 1));
    p.rule_nr = 1;
    mem.heap_size = 0;
    EXPECT_EQ(-15, check_sub_lib_param(&p, 1));

    balgtest::ScopedLevel quiet("balg_tba", 1);
    balgtest::LogCapture log;
    mem.heap_size = sizeof heap;
    EXPECT_EQ(-15, check_sub_lib_param(&p, 1));  // the line's point count
    EXPECT_TRUE(log.text().empty());

    zvivs_iaa_func_head_t head{};
    rule.rule_en = 1;
    rule.function_nr = 1;
    rule.function_info_ptr[0] = &head;
    balgtest::StdoutCapture out;
    EXPECT_EQ(0, check_rule_enable(&rule));
    head.func_en = 1;
    EXPECT_EQ(1, check_rule_enable(&rule));
    rule.function_nr = 2;
    EXPECT_EQ(0, check_rule_enable(&rule));
    EXPECT_NE(std::string::npos, out.take().find("rule->function_nr not equ 1"));
}
