// Rule set-up: host rules matched against the scene file's entries and turned into rule-module
// instances, seen through module records the test registers.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugins/ivs/behaviour/engine/balg_tba_operator.h"
#include "plugins/ivs/behaviour/engine/base/base_rule.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_core.h"
#include "plugins/ivs/behaviour/engine/test/balg_engine_fixture.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"

using balgtest::EngineFixture;
using balgtest::HostRule;
using balgtest::TrackedObject;

namespace {

// What the recording modules saw: per created instance its module, rule count and the alarm states
// of its rules; per module the frames it judged.
struct Instance {
    std::string module;
    std::vector<uint32_t> states;
    int frames = 0;
    bool destroyed = false;
    zvivs_rule_cfg_t** rules = nullptr;  // the engine's copies this instance judges
    const uint8_t* heap = nullptr;       // the heap the engine gave it
};
std::vector<Instance>& instances() {
    static std::vector<Instance> v;
    return v;
}

template <int N>
struct Recorder {
    static const char* name() {
        static const std::string n = "balg_test_module_" + std::to_string(N);
        return n.c_str();
    }
    static int32_t Create(void** h, sub_lib_param* p, void*) {
        Instance inst;
        inst.module = name();
        for (int32_t i = 0; i < p->rule_nr; ++i) {
            uint32_t st = 0;
            const auto* head =
                static_cast<const zvivs_iaa_func_head_t*>(p->pp_rules[i]->function_info_ptr[0]);
            base_rule_get_alarm_status(head, head->func_type, &st);
            inst.states.push_back(st);
        }
        inst.rules = p->pp_rules;
        inst.heap = static_cast<const uint8_t*>(p->p_mem_cfg->heap_addr);
        instances().push_back(inst);
        *h = reinterpret_cast<void*>(static_cast<uintptr_t>(instances().size()));  // 1-based index
        return 0;
    }
    static int32_t Process(void* h, rule_lib_input*, rule_lib_output* out) {
        instances()[reinterpret_cast<uintptr_t>(h) - 1].frames++;
        out->result->alert_nr = 0;
        out->obj_level_nr = 0;
        return 0;
    }
    static int32_t Destroy(void* h) {
        instances()[reinterpret_cast<uintptr_t>(h) - 1].destroyed = true;
        return 0;
    }
    static uint32_t& heap() {
        static uint32_t h = 4096;
        return h;
    }
    static int32_t Control(void*, int32_t cmd, void* prm) {
        if (cmd == ZVIVS_ALG_CMD_MEM)
            static_cast<sub_lib_param*>(prm)->p_mem_cfg->heap_size = heap();
        return 0;
    }
    static const BalgTbaOperatorFunc* record() {
        static const BalgTbaOperatorFunc r{name(), Create, Process, Destroy, Control};
        return &r;
    }
};

std::string entry(const char* module, int id, int multi, const char* states) {
    return std::string("{\"name\":\"") + module + "\",\"id\":" + std::to_string(id) +
           ",\"multi_handle\":" + std::to_string(multi) +
           ",\"iaa_func_type\":65538,\"alarm_states\":[" + states + "]}";
}

std::string entryWith(const char* module, int id, int multi, const char* states,
                      const std::string& extra) {
    std::string e = entry(module, id, multi, states);
    e.insert(e.size() - 1, "," + extra);
    return e;
}

}  // namespace

class BalgRuleSetup : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        RegisterOperatorFunc(Recorder<1>::name(), Recorder<1>::record());
        RegisterOperatorFunc(Recorder<2>::name(), Recorder<2>::record());
        instances().clear();
    }
    void TearDown() override {
        EngineFixture::TearDown();
        UnregisterOperatorFunc(Recorder<1>::name());
        UnregisterOperatorFunc(Recorder<2>::name());
        instances().clear();
        Recorder<1>::heap() = 4096;
        Recorder<2>::heap() = 4096;
    }
    void scene(const std::vector<std::string>& entries, int max_rule_num = 8) {
        std::string list;
        for (const std::string& e : entries) list += (list.empty() ? "" : ",") + e;
        writeSceneFile(
            "balg_tba_normal.json",
            "{\"version\":\"V2.0.0\",\"cap_param\":{\"max_rule_num\":" +
                std::to_string(max_rule_num) +
                ",\"max_alarm_num\":16,\"max_ot_obj_num\":16,\"max_record_frame_num\":16,"
                "\"max_ot_traj_len\":20,\"max_sub_lib_num\":16},\"function_param\":{},\"custom_"
                "param\":{},"
                "\"hyper_param\":{},\"support_lib_rule\":[" +
                list + "]}");
    }
    std::vector<const Instance*> live() const {
        std::vector<const Instance*> v;
        for (const Instance& i : instances())
            if (!i.destroyed) v.push_back(&i);
        return v;
    }
    const char* m1 = Recorder<1>::name();
    const char* m2 = Recorder<2>::name();
};

TEST_F(BalgRuleSetup, statesSpanningTwoEntriesBecomeTwoInstances) {
    scene({entry(m1, 0, 1, "\"enter_region\""), entry(m2, 1, 1, "\"exit_region\"")});
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules{HostRule::regionRule(1, 0x2 | 0x8)};
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    const auto v = live();
    ASSERT_EQ(2u, v.size());
    EXPECT_EQ(m1, v[0]->module);
    EXPECT_EQ(std::vector<uint32_t>{0x2}, v[0]->states);
    EXPECT_EQ(m2, v[1]->module);
    EXPECT_EQ(std::vector<uint32_t>{0x8}, v[1]->states);
    // the host's own record keeps what it sent
    const auto* head = reinterpret_cast<const zvivs_iaa_func_head_t*>(rules[0].block.data());
    EXPECT_EQ(0xAu, head->status);
}

TEST_F(BalgRuleSetup, unservedStatesFailTheUpdateAndTheOldInstancesRunOn) {
    scene({entry(m1, 0, 1, "\"enter_region\"")});
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> first{HostRule::regionRule(1, 0x2)};
    ASSERT_EQ(0, balgtest::sendRules(handle, first));
    ASSERT_EQ(1u, live().size());
    balgtest::LogCapture log;
    // the set is refused at its second rule, after a first one that would have been copied
    std::vector<HostRule> second{HostRule::regionRule(2, 0x2), HostRule::regionRule(3, 0x2 | 0x8)};
    EXPECT_EQ(-2, balgtest::sendRules(handle, second));
    EXPECT_TRUE(log.has("is not match any sub lib"));
    ASSERT_EQ(1u, live().size());
    ASSERT_EQ(0, frame({}));
    ASSERT_EQ(0, frame({}));
    EXPECT_EQ(2, live()[0]->frames);
    // ... and judge the rule they were made for, not the refused one
    EXPECT_EQ(1u, live()[0]->rules[0]->rule_id);
    uint32_t st = 0;
    const auto* head =
        static_cast<const zvivs_iaa_func_head_t*>(live()[0]->rules[0]->function_info_ptr[0]);
    base_rule_get_alarm_status(head, head->func_type, &st);
    EXPECT_EQ(0x2u, st);
}

TEST_F(BalgRuleSetup, sharedAndSingleInstances) {
    scene({entry(m1, 5, 0, "\"enter_region\""), entry(m2, 6, 1, "\"exit_region\"")});
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules{HostRule::regionRule(1, 0x2), HostRule::regionRule(2, 0x2),
                                HostRule::regionRule(3, 0x8), HostRule::regionRule(4, 0x8),
                                HostRule::regionRule(5, 0x8)};
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    std::map<std::string, std::vector<size_t>> byModule;
    for (const Instance* i : live()) byModule[i->module].push_back(i->states.size());
    EXPECT_EQ(std::vector<size_t>{2}, byModule[m1]);          // one instance judges both rules
    EXPECT_EQ((std::vector<size_t>{1, 1, 1}), byModule[m2]);  // one instance per rule
    // each heap lies the gap of 102400 bytes behind the end of the one before it, the first one
    // the gap behind the start of the heap area
    const auto v = live();
    ASSERT_EQ(4u, v.size());
    const uint8_t* area = static_cast<const tba_handle*>(handle)->p_sub_handle->p_mem;
    EXPECT_EQ(102400, v[0]->heap - area);
    for (size_t i = 1; i < v.size(); ++i)
        EXPECT_EQ(4096 + 102400, v[i]->heap - v[i - 1]->heap) << i;
}

// The variable set to 1 prints the received rules between two blue lines; any other value, or
// none, prints nothing of them.
TEST_F(BalgRuleSetup, receivedRulesArePrintedOnRequest) {
    scene({entry(m1, 0, 1, "\"enter_region\"")});
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules{HostRule::regionRule(1, 0x2)};
    const std::string blue = "BALG_RULE_INPUT_RULE_INFO----";
    for (const char* value : {"1", "2", static_cast<const char*>(nullptr)}) {
        if (value != nullptr)
            ::setenv("BALG_RULE_INPUT_RULE_INFO", value, 1);
        else
            ::unsetenv("BALG_RULE_INPUT_RULE_INFO");
        balgtest::StdoutCapture out;
        EXPECT_EQ(0, balgtest::sendRules(handle, rules));
        const std::string text = out.take();
        const size_t first = text.find(blue);
        if (value != nullptr && std::string(value) == "1") {
            ASSERT_NE(std::string::npos, first);
            EXPECT_NE(std::string::npos, text.find(blue, first + 1));
        } else {
            EXPECT_EQ(std::string::npos, first) << (value ? value : "unset");
        }
    }
    ::unsetenv("BALG_RULE_INPUT_RULE_INFO");
}

// A crowd rule of the object kind is served by an entry of the crowd kind: both are one type to
// the matching.
TEST_F(BalgRuleSetup, objectCrowdRulesTakeCrowdEntries) {
    scene(
        {"{\"name\":\"" + std::string(m1) +
         "\",\"id\":0,\"multi_handle\":1,\"iaa_func_type\":65543,\"alarm_states\":[\"rioter\"]}"});
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules{HostRule::regionRule(1, 0x400000)};
    auto* head = reinterpret_cast<zvivs_iaa_func_head_t*>(rules[0].block.data());
    head->func_type = ZVIVS_IAA_FUNC_TYPE_OBJECT_RIOTER_DETECTION;
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    const auto v = live();
    ASSERT_EQ(1u, v.size());
    EXPECT_EQ(m1, v[0]->module);
    EXPECT_EQ(std::vector<uint32_t>{0x400000}, v[0]->states);
}

TEST_F(BalgRuleSetup, emptyAndDisabledRules) {
    scene({entry(m1, 0, 1, "\"enter_region\"")});
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules{HostRule::regionRule(1, 0x2), HostRule::regionRule(2, 0x2)};
    rules[0].rule.rule_en = 0;
    {
        balgtest::StdoutCapture out;
        ASSERT_EQ(0, balgtest::sendRules(handle, rules));
        EXPECT_NE(std::string::npos, out.take().find("rule disable"));
    }
    ASSERT_EQ(1u, live().size());
    std::vector<HostRule> none;
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, balgtest::sendRules(handle, none));
    EXPECT_NE(std::string::npos, out.take().find("TBA get 0 handle"));
    EXPECT_TRUE(live().empty());
    ASSERT_EQ(0, frame({}));
}

TEST_F(BalgRuleSetup, tooManyRulesAreRefused) {
    scene({entry(m1, 0, 1, "\"enter_region\"")}, 2);
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules{HostRule::regionRule(1, 0x2), HostRule::regionRule(2, 0x2),
                                HostRule::regionRule(3, 0x2)};
    EXPECT_EQ(-15, balgtest::sendRules(handle, rules));
    rules.pop_back();
    EXPECT_EQ(0, balgtest::sendRules(handle, rules));
    EXPECT_EQ(2u, live().size());
}

TEST_F(BalgRuleSetup, malformedHostRulesAreRefusedBeforeAnyCopy) {
    scene({entry(m1, 0, 1, "\"enter_region\"")});
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> good{HostRule::regionRule(1, 0x2)};
    ASSERT_EQ(0, balgtest::sendRules(handle, good));
    struct Case {
        const char* what;
        void (*spoil)(HostRule&);
        bool refused;  // else skipped
    } cases[] = {
        {"two corners", [](HostRule& r) { r.region.alert_region.point_num = 2; }, true},
        {"31 corners", [](HostRule& r) { r.region.alert_region.point_num = 31; }, true},
        {"huge corner count", [](HostRule& r) { r.region.alert_region.point_num = 0xFFFFFFFFu; },
         true},
        {"unknown rule type", [](HostRule& r) { r.rule.type = 7; }, true},
        {"disabled function block", [](HostRule& r) { r.block.fill(0); }, false},
        {"no function block", [](HostRule& r) { r.rule.function_info_ptr[0] = nullptr; }, false},
        {"two function blocks", [](HostRule& r) { r.rule.function_nr = 2; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HostRule> bad{HostRule::regionRule(9, 0x2)};
        std::vector<zvivs_rule_cfg_t> records;
        for (HostRule& r : bad) {
            r.relink();
            c.spoil(r);
            records.push_back(r.rule);
        }
        zvivs_alg_tba_rule_config_t cfg{};
        cfg.byte_size = sizeof cfg;
        cfg.num = 1;
        cfg.rule = records.data();
        const int32_t r = ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_UPDATE_RULE, &cfg);
        if (c.refused) {
            EXPECT_LT(r, 0);
            ASSERT_EQ(1u, live().size());
            EXPECT_EQ(1u, live()[0]->rules[0]->rule_id);  // the set in force stays
        } else {
            EXPECT_EQ(0, r);
            EXPECT_TRUE(live().empty());  // skipped: nothing to judge
            ASSERT_EQ(0, balgtest::sendRules(handle, good));
        }
        ASSERT_EQ(0, frame({}));
    }
    zvivs_alg_tba_rule_config_t missing{};
    missing.num = 1;  // a count without records
    EXPECT_LT(ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_UPDATE_RULE, &missing), 0);
    ASSERT_EQ(1u, live().size());
    EXPECT_EQ(1u, live()[0]->rules[0]->rule_id);
}

TEST_F(BalgRuleSetup, storedDatabaseExtensionReachesEveryLaterRuleSet) {
    std::string text =
        "{\"version\":\"V2.0.0\",\"cap_param\":{\"max_rule_num\":4,\"max_alarm_num\":8,\"max_ot_"
        "obj_num\":8,"
        "\"max_record_frame_num\":16,\"max_ot_traj_len\":20},\"function_param\":{\"third_module\":"
        "16},"
        "\"custom_param\":{},\"hyper_param\":{},\"support_lib_rule\":[" +
        entry(m1, 0, 1, "\"enter_region\"") + "]}";
    writeSceneFile("balg_tba_normal.json", text);
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules{HostRule::regionRule(1, 0x2)};
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    zvivs_rule_func_ext_db_t dbs[2]{};
    dbs[0].db_id = 11;
    dbs[1].db_id = 12;
    zvivs_rule_func_ext_info_t ext{};
    ext.byte_size = 256;
    ext.db_info = dbs;
    ext.db_num = 2;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_UPDATE_DB, &ext));
    ASSERT_EQ(1u, live().size());
    ASSERT_NE(nullptr, live()[0]->rules[0]->function_info_ext);
    EXPECT_EQ(2, live()[0]->rules[0]->function_info_ext->db_num);
    // two later rule sets, prepared in both rule stores in turn, carry it too
    for (uint32_t id : {2u, 3u}) {
        std::vector<HostRule> next{HostRule::regionRule(id, 0x2)};
        ASSERT_EQ(0, balgtest::sendRules(handle, next));
        ASSERT_EQ(1u, live().size());
        const zvivs_rule_func_ext_info_t* e = live()[0]->rules[0]->function_info_ext;
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(2, e->db_num);
        EXPECT_EQ(12, e->db_info[1].db_id);
    }
}

// Without room for the copies a split needs, a rule keeps the states of its first entry (the second
// entry's states go unserved, with a warning); the states of a third entry fail the update.
TEST_F(BalgRuleSetup, splitsWithoutRoomKeepTheFirstEntry) {
    const std::string third = entry(m2, 2, 1, "\"in_region\"");
    scene({entry(m1, 0, 1, "\"enter_region\""), entry(m2, 1, 1, "\"exit_region\""), third}, 4);
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> four;
    for (uint32_t id = 1; id <= 4; ++id) four.push_back(HostRule::regionRule(id, 0x2 | 0x8));
    balgtest::LogCapture log;
    ASSERT_EQ(0, balgtest::sendRules(handle, four));
    EXPECT_EQ(4u, log.count("modify_rule_num 4 is large than max rule config num 4"));
    const auto v = live();
    ASSERT_EQ(4u, v.size());
    for (const Instance* i : v) {
        EXPECT_EQ(m1, i->module);
        EXPECT_EQ(std::vector<uint32_t>{0x2}, i->states);
    }
    // room for one copy: the first rule splits, the others cannot
    std::vector<HostRule> three;
    for (uint32_t id = 1; id <= 3; ++id) three.push_back(HostRule::regionRule(id, 0x2 | 0x8));
    ASSERT_EQ(0, balgtest::sendRules(handle, three));
    ASSERT_EQ(4u, live().size());
    EXPECT_EQ(m2, live()[3]->module);
    EXPECT_EQ(std::vector<uint32_t>{0x8}, live()[3]->states);
    log.clear();
    std::vector<HostRule> spanning;
    for (uint32_t id = 1; id <= 4; ++id)
        spanning.push_back(HostRule::regionRule(id, 0x2 | 0x8 | 0x10));
    EXPECT_EQ(-2, balgtest::sendRules(handle, spanning));
    EXPECT_TRUE(log.has("is not match any sub lib"));
    // two copies of a rule over three entries and one more rule fill the room exactly
    std::vector<HostRule> exact{HostRule::regionRule(1, 0x2 | 0x8 | 0x10),
                                HostRule::regionRule(2, 0x2)};
    ASSERT_EQ(0, balgtest::sendRules(handle, exact));
    EXPECT_EQ(4u, live().size());
}

// Entries of one id are not merged: each makes an instance of all their rules, created by the
// module of its first rule's entry; a multi_handle other than 0 and 1 makes none.
TEST_F(BalgRuleSetup, entriesOfOneIdEachGatherAllTheirRules) {
    scene({entry(m1, 3, 0, "\"enter_region\""), entry(m2, 3, 0, "\"exit_region\""),
           entry(m2, 4, 2, "\"in_region\"")});
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules{HostRule::regionRule(1, 0x8), HostRule::regionRule(2, 0x2),
                                HostRule::regionRule(3, 0x10)};
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    const auto v = live();
    ASSERT_EQ(2u, v.size());
    for (const Instance* i : v) {
        EXPECT_EQ(m2, i->module);  // the first gathered rule is served by the second entry
        EXPECT_EQ((std::vector<uint32_t>{0x8, 0x2}), i->states);
    }
}

// A rule whose size filter is the default takes the entry's; a rule with its own keeps it. The
// entry's alarm position goes to a rule that has none.
TEST_F(BalgRuleSetup, defaultSizeFiltersAndPositionsComeFromTheEntry) {
    scene({entryWith(m1, 0, 1, "\"enter_region\"",
                     "\"alarm_position\":3,\"size_filter\":{\"filter_mode\":2,\"filter_method\":4,"
                     "\"filter_rect\":[[10,20],[300,400]],\"filter_area\":[5,6]}")});
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules{HostRule::regionRule(1, 0x2), HostRule::regionRule(2, 0x2),
                                HostRule::regionRule(3, 0x2), HostRule::regionRule(4, 0x2),
                                HostRule::regionRule(5, 0x2)};
    const auto filterOf = [](HostRule& r) { return BALG_TBA_STRUCT_SIZE_FILTER(r.block.data()); };
    for (HostRule& r : rules) r.relink();
    zvivs_iaa_size_filter_t* dflt = filterOf(rules[0]);
    ASSERT_NE(nullptr, dflt);
    dflt->mode = 1;
    dflt->method = 1;
    dflt->filter_rect = {{0, 0}, {1023, 1023}};
    filterOf(rules[1])->mode = 0;
    zvivs_iaa_size_filter_t* own = filterOf(rules[2]);
    own->mode = 2;
    own->method = 1;
    own->filter_rect = {{1, 2}, {3, 4}};
    rules[2].rule.alarm_pos = 7;
    // the whole picture with a method of its own is no default
    zvivs_iaa_size_filter_t* whole = filterOf(rules[3]);
    whole->mode = 1;
    whole->method = 2;
    whole->filter_rect = {{0, 0}, {1023, 1023}};
    // nor is a filter of the default method short of the picture's right edge
    zvivs_iaa_size_filter_t* narrow = filterOf(rules[4]);
    narrow->mode = 1;
    narrow->method = 1;
    narrow->filter_rect = {{0, 0}, {1000, 1023}};
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    const auto v = live();
    ASSERT_EQ(5u, v.size());
    for (int i = 0; i < 2; ++i) {
        const zvivs_rule_cfg_t* copy = v[i]->rules[0];
        const zvivs_iaa_size_filter_t* f = BALG_TBA_STRUCT_SIZE_FILTER(copy->function_info_ptr[0]);
        EXPECT_EQ(2, f->mode) << i;
        EXPECT_EQ(4, f->method) << i;
        EXPECT_EQ(300, f->filter_rect.lr.x) << i;
        EXPECT_EQ(6, f->filter_area.max) << i;
        EXPECT_EQ(3u, copy->alarm_pos) << i;
    }
    const zvivs_rule_cfg_t* kept = v[2]->rules[0];
    const zvivs_iaa_size_filter_t* f = BALG_TBA_STRUCT_SIZE_FILTER(kept->function_info_ptr[0]);
    EXPECT_EQ(2, f->mode);
    EXPECT_EQ(1, f->method);
    EXPECT_EQ(3, f->filter_rect.lr.x);
    EXPECT_EQ(7u, kept->alarm_pos);
    const zvivs_iaa_size_filter_t* w =
        BALG_TBA_STRUCT_SIZE_FILTER(v[3]->rules[0]->function_info_ptr[0]);
    EXPECT_EQ(1, w->mode);
    EXPECT_EQ(2, w->method);
    EXPECT_EQ(1023, w->filter_rect.lr.x);
    const zvivs_iaa_size_filter_t* n =
        BALG_TBA_STRUCT_SIZE_FILTER(v[4]->rules[0]->function_info_ptr[0]);
    EXPECT_EQ(1, n->mode);
    EXPECT_EQ(1000, n->filter_rect.lr.x);
}

// The heap budget: per rule the largest heap of a one-rule entry and the gap, once per name the
// heap of a shared entry; without entries the gaps alone. A heap beyond it fails the update and
// leaves no instance running.
TEST_F(BalgRuleSetup, heapBudgetAndAHeapThatDoesNotFit) {
    Recorder<1>::heap() = 5000;
    Recorder<2>::heap() = 7000;
    scene({entry(m1, 0, 1, "\"enter_region\""), entry(m2, 1, 0, "\"exit_region\""),
           entry(m2, 2, 0, "\"in_region\""), entry(m2, 3, 1, "\"apper_region\"")},
          4);
    ASSERT_EQ(0, createEngine());
    const auto* h = static_cast<const tba_handle*>(handle);
    // the larger one-rule heap is reserved per rule, the shared one once
    EXPECT_EQ(7000 + 4 * (7000 + 102400), h->p_sub_handle->max_memsize);
    tba_param_t p = *h->p_tba_param;
    auto none = std::make_unique<tba_config_t>(*h->p_tba_config);
    none->lib_rule_nr = 0;
    EXPECT_EQ(4 * 102400, calc_total_sub_lib_memsize(none.get(), &p, 0));
    // A budget past what a 32-bit size holds is refused, not wrapped.
    Recorder<1>::heap() = 0x7fffffff;
    EXPECT_EQ(-1, calc_total_sub_lib_memsize(h->p_tba_config, &p, 0));
    Recorder<1>::heap() = 5000;
    std::vector<HostRule> rules{HostRule::regionRule(1, 0x2)};
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    ASSERT_EQ(1u, live().size());
    // A heap that fills the area to its last byte after the gap fits; one byte more does not.
    const uint32_t room = static_cast<uint32_t>(h->p_sub_handle->max_memsize) - 102400;
    Recorder<1>::heap() = room;
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    EXPECT_EQ(1u, live().size());
    Recorder<1>::heap() = room + 1;
    EXPECT_EQ(-2, balgtest::sendRules(handle, rules));
    EXPECT_TRUE(live().empty());
    Recorder<1>::heap() = 8 * 102400;
    balgtest::LogCapture log;
    EXPECT_EQ(-2, balgtest::sendRules(handle, rules));
    EXPECT_TRUE(log.has("out of memory in"));
    EXPECT_EQ(0, h->p_sub_handle->sub_lib_num);
    EXPECT_TRUE(live().empty());
    ASSERT_EQ(0, frame({}));
}

// The PTZ blocks: the carved one is 160 bytes at the cursor's next 32-byte boundary with its data
// 32 bytes after its start; the scan-mode one has a memory handle of its own, which its destroy
// gives back; destroying without a slot is refused.
TEST_F(BalgRuleSetup, carvedAndScanModePtzBlocks) {
    size_t size = 8;
    ASSERT_EQ(0, balg_tba_ptzinfo_calc(nullptr, &size));
    EXPECT_EQ(32u + 160u, size);
    alignas(32) uint8_t block[512];
    uint8_t* cursor = block + 8;
    tba_ptzinfo_t* carved = nullptr;
    ASSERT_EQ(0, balg_tba_ptzinfo_alloc(&carved, &cursor));
    EXPECT_EQ(block + 32, reinterpret_cast<uint8_t*>(carved));
    EXPECT_EQ(block + 64, carved->data);
    EXPECT_EQ(block + 32 + 160, cursor);
    EXPECT_EQ(nullptr, carved->hMem);
    tba_ptzinfo_t* scan = nullptr;
    ASSERT_EQ(0, balg_tba_ptzinfo_calloccpu(&scan));
    ASSERT_NE(nullptr, scan);
    EXPECT_NE(nullptr, scan->hMem);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(scan) + 32, scan->data);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(scan) % 32);
    EXPECT_LE(static_cast<uint8_t*>(scan->p_sys_mem), reinterpret_cast<uint8_t*>(scan));
    ASSERT_EQ(0, balg_tba_ptzinfo_destory(&scan));
    EXPECT_EQ(nullptr, scan);
    EXPECT_EQ(-2, balg_tba_ptzinfo_destory(nullptr));
}

// The engine answers its memory need with one rule store: a refused update is turned away before
// the current copies are touched, so no second store is kept for it. Raising the rule capacity
// grows the engine block by the growth of that one store.
TEST_F(BalgRuleSetup, theEngineBlockHoldsOneRuleStore) {
    const auto blockFor = [this](int max_rule_num, size_t* store) {
        scene({entry(m1, 0, 1, "\"enter_region\"")}, max_rule_num);
        std::string text;
        {
            balgtest::StdoutCapture out;
            EXPECT_EQ(0, createEngine());
            text = out.take();
        }
        const char* key = "[balg_tba]alloc_mem_size:";
        const size_t at = text.find(key);
        EXPECT_NE(std::string::npos, at);
        *store = 0;
        EXPECT_EQ(0, balg_tba_rule_calc(
                         nullptr, static_cast<const tba_handle*>(handle)->p_tba_param, store));
        EXPECT_EQ(0, ZVIVS_ALG_TBA_Release(handle));
        handle = nullptr;
        return at == std::string::npos ? 0L : std::stol(text.substr(at + std::strlen(key)));
    };
    size_t small = 0, large = 0;
    const long a = blockFor(2, &small);
    const long b = blockFor(10, &large);
    ASSERT_GT(large, small);
    EXPECT_EQ(static_cast<long>(large - small), b - a);
}
