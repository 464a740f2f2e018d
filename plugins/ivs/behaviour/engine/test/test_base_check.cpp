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

// Each missing sub-record and each foreign version gives -2 with its own line; where several
// faults meet, the first in the checking order names the record.
TEST(BalgCheck, createRecordFaultsInOrder) {
    const struct {
        const char* name;
        void (*spoil)(CreateRecord&);
        const char* line;
    } cases[] = {
        {"memory", [](CreateRecord& c) { c.prm.p_mem_cfg = nullptr; }, "(mem,paltform,"},
        {"platform", [](CreateRecord& c) { c.prm.platform_config = nullptr; }, "(mem,paltform,"},
        {"video", [](CreateRecord& c) { c.prm.pvideo_info = nullptr; }, "(mem,paltform,"},
        {"capability", [](CreateRecord& c) { c.prm.capability = nullptr; }, "(mem,paltform,"},
        {"memory size", [](CreateRecord& c) { c.mem.byte_size = 44; },
         "zvivs_mem_cfg_t head file version is not equal"},
        {"memory and platform size",
         [](CreateRecord& c) {
             c.mem.byte_size = 52;
             c.platform[0] = 104;
             c.scene.byte_size = 0;
         },
         "zvivs_mem_cfg_t head file version is not equal"},
        {"platform and scene size",
         [](CreateRecord& c) {
             c.platform[0] = 116;
             c.scene.byte_size = 0;
         },
         "zvivs_platform_config_t head file version is not equal"},
        {"scene size", [](CreateRecord& c) { c.scene.byte_size = 257; },
         "zvivs_alg_scene_info_t head file version is not equal"},
    };
    for (const auto& k : cases) {
        CreateRecord c;
        k.spoil(c);
        balgtest::LogCapture log;
        EXPECT_EQ(-2, check_tba_create_prm(&c.prm)) << k.name;
        EXPECT_EQ(1u, log.count("check_tba_create_prm")) << k.name << ": " << log.text();
        EXPECT_TRUE(log.has(k.line)) << k.name << ": " << log.text();
    }
}

TEST(BalgCheck, geometryOfEachRuleType) {
    zvivs_alert_line_info_t line{};
    zvivs_alert_region_info_t region{};
    zvivs_iaa_alert_fense_info_t fence{};
    const struct {
        uint32_t type;
        void* geometry;
        int32_t first, second;  // point counts: the line or region, or the fence's two lines
        int32_t rc;
        const char* line;
    } cases[] = {
        {ZVIVS_RULE_TYPE_LINE, nullptr, 2, 0, -15,
         "zvivs_alert_line_info_t check_rules_base_info p_base_info is null"},
        {ZVIVS_RULE_TYPE_REGION, nullptr, 3, 0, -15,
         "zvivs_alert_region_info_t check_rules_base_info p_base_info is null"},
        {ZVIVS_RULE_TYPE_FENSE, nullptr, 2, 2, -15,
         "zvivs_iaa_alert_fense_info_t check_rules_base_info p_base_info is null"},
        {ZVIVS_RULE_TYPE_LINE, &line, -1, 0, -15, "alert_line.point_num < 2 error"},
        {ZVIVS_RULE_TYPE_REGION, &region, -3, 0, -15, "alert_region.point_num < 3 error"},
        {ZVIVS_RULE_TYPE_FENSE, &fence, 2, 2, 0, nullptr},
        {ZVIVS_RULE_TYPE_FENSE, &fence, 30, 30, 0, nullptr},
        {ZVIVS_RULE_TYPE_FENSE, &fence, 1, 1, -15, "above_line.point_num < 2 error"},
        {ZVIVS_RULE_TYPE_FENSE, &fence, -2, 2, -15, "above_line.point_num < 2 error"},
        {ZVIVS_RULE_TYPE_FENSE, &fence, 2, -2, -15, "below_line.point_num < 2 error"},
        {ZVIVS_RULE_TYPE_FENSE, &fence, 31, 2, -15, "point_num > 30 error"},
        {ZVIVS_RULE_TYPE_FENSE, &fence, 2, 31, -15, "point_num > 30 error"},
        {4, &fence, 2, 2, -8, "check_rule_base_info rule_type un support zvivs_iaa_func_type_t(4)"},
    };
    for (const auto& k : cases) {
        line.alert_line.point_num = static_cast<uint32_t>(k.first);
        region.alert_region.point_num = static_cast<uint32_t>(k.first);
        fence.above_line.point_num = static_cast<uint32_t>(k.first);
        fence.below_line.point_num = static_cast<uint32_t>(k.second);
        zvivs_rule_cfg_t rule;
        std::memset(&rule, 0, sizeof rule);
        rule.type = k.type;
        rule.base_info = k.geometry;
        balgtest::LogCapture log;
        EXPECT_EQ(k.rc, check_rule_base_info(&rule)) << k.type << " " << k.first << " " << k.second;
        if (k.line == nullptr) {
            EXPECT_TRUE(log.text().empty()) << log.text();
        } else {
            EXPECT_TRUE(log.has(k.line)) << k.type << " " << k.first << ": " << log.text();
        }
    }
}

// Only the first `num` entries of the list are read; a missing one among them is a fault.
TEST(BalgCheck, ruleListReadsItsCountOnly) {
    zvivs_alert_line_info_t line{};
    line.alert_line.point_num = 2;
    zvivs_rule_cfg_t rule;
    std::memset(&rule, 0, sizeof rule);
    rule.type = ZVIVS_RULE_TYPE_LINE;
    rule.base_info = &line;
    zvivs_rule_cfg_t* rules[3] = {&rule, nullptr, &rule};
    EXPECT_EQ(0, check_rules_base_info(rules, 1));
    balgtest::LogCapture log;
    EXPECT_EQ(-15, check_rules_base_info(rules, 2));
    EXPECT_TRUE(log.has("check_sub_lib_param param->pp_rules[i]  is null"));
    log.clear();
    EXPECT_EQ(-15, check_rules_base_info(rules, 0));
    EXPECT_TRUE(log.has("impl_alert_XXX_create check_rules_base_info num < 1 error"));
    log.clear();
    // A failing rule is logged by the rule check and once more by the list.
    zvivs_rule_cfg_t other = rule;
    other.type = 2;
    rules[1] = &other;
    EXPECT_EQ(-8, check_rules_base_info(rules, 3));
    EXPECT_TRUE(log.has("check_rule_base_info(rule[i]) return error! code:-8"));
}

// With every fault present at once, each mended in the checking order uncovers the next one.
TEST(BalgCheck, moduleParameterFaultsInOrder) {
    zvivs_alert_line_info_t line{};
    line.alert_line.point_num = 2;
    zvivs_rule_cfg_t rule;
    std::memset(&rule, 0, sizeof rule);
    rule.type = ZVIVS_RULE_TYPE_LINE;
    rule.base_info = &line;
    zvivs_rule_cfg_t* rules[2] = {&rule, &rule};
    tba_param_t* tba = reinterpret_cast<tba_param_t*>(&rule);  // only its presence is tested
    uint8_t heap[64];
    zvivs_tba_mem_cfg_t mem{48, 0, nullptr, {}};
    sub_lib_param p{2, rules, nullptr, nullptr};
    const struct {
        const char* line;
        void (*mend)(sub_lib_param&, zvivs_tba_mem_cfg_t&, tba_param_t*, uint8_t*);
    } steps[] = {
        {"check_sub_lib_param param->p_mem_cfg is null",
         [](sub_lib_param& q, zvivs_tba_mem_cfg_t& m, tba_param_t*, uint8_t*) {
             q.p_mem_cfg = &m;
         }},
        {"check_sub_lib_param param->p_mem_cfg->heap_size is 0",
         [](sub_lib_param&, zvivs_tba_mem_cfg_t& m, tba_param_t*, uint8_t*) { m.heap_size = 64; }},
        {"check_sub_lib_param param->p_mem_cfg heap_addr is null",
         [](sub_lib_param&, zvivs_tba_mem_cfg_t& m, tba_param_t*, uint8_t* h) { m.heap_addr = h; }},
        {"check_sub_lib_param param->p_tba_param is null",
         [](sub_lib_param& q, zvivs_tba_mem_cfg_t&, tba_param_t* t, uint8_t*) {
             q.p_tba_param = t;
         }},
        {"check_sub_lib_param aram->rule_nr > rule_nr",
         [](sub_lib_param& q, zvivs_tba_mem_cfg_t&, tba_param_t*, uint8_t*) { q.rule_nr = 1; }},
    };
    {
        balgtest::LogCapture log;
        EXPECT_EQ(-15, check_sub_lib_param(nullptr, 1));
        EXPECT_TRUE(log.has("check_sub_lib_param param is null"));
    }
    for (const auto& s : steps) {
        balgtest::LogCapture log;
        EXPECT_EQ(-15, check_sub_lib_param(&p, 1)) << s.line;
        EXPECT_TRUE(log.has(s.line)) << log.text();
        EXPECT_EQ(1u, log.count("check_sub_lib_param")) << log.text();
        s.mend(p, mem, tba, heap);
    }
    EXPECT_EQ(0, check_sub_lib_param(&p, 1));
    // A module that takes eight rules accepts two; a bad second rule is reported through both
    // calls.
    p.rule_nr = 2;
    EXPECT_EQ(0, check_sub_lib_param(&p, 8));
    line.alert_line.point_num = 1;
    balgtest::LogCapture log;
    EXPECT_EQ(-15, check_sub_lib_param(&p, 8));
    EXPECT_TRUE(
        log.has("check_rules_base_info(param->pp_rules, param->rule_nr) return error! code:-15"));
}

// The first reason that applies is printed in bold red with a blank line; a usable rule prints
// nothing.
TEST(BalgCheck, ruleEnableReasons) {
    zvivs_iaa_func_head_t head{};
    const struct {
        uint32_t rule_en, function_nr, func_en;
        int32_t usable;
        const char* reason;
    } cases[] = {
        {0, 2, 0, 0, "rule disable"},
        {2, 2, 0, 0, "rule->function_nr not equ 1"},
        {1, 0, 1, 0, "rule->function_nr not equ 1"},
        {1, 1, 0, 0, "rule->function_info_ptr[0] disable"},
        {3, 1, 2, 1, nullptr},
    };
    for (const auto& k : cases) {
        zvivs_rule_cfg_t rule;
        std::memset(&rule, 0, sizeof rule);
        rule.rule_en = k.rule_en;
        rule.function_nr = k.function_nr;
        head.func_en = k.func_en;
        rule.function_info_ptr[0] = &head;
        balgtest::LogCapture log;
        balgtest::StdoutCapture out;
        const int32_t usable = check_rule_enable(&rule);
        const std::string printed = out.take();
        EXPECT_EQ(k.usable, usable) << k.rule_en << k.function_nr << k.func_en;
        // Off a terminal the colour codes are left out of the console line.
        EXPECT_EQ(k.reason == nullptr ? std::string() : std::string(k.reason) + "\n\n", printed);
        EXPECT_TRUE(log.text().empty()) << log.text();
    }
}
