// The engine's side of the rule modules without any real module: stand-in modules whose alerts a
// test sets, run through one frame of the container (the merge in both policies, the per-object
// feedback, a failing module), and the forwarding of commands.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "plugins/ivs/behaviour/engine/balg_tba_operator.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_core.h"

namespace {

// One stand-in module: its handle is this record.
struct StandIn {
    std::vector<zvivs_iaa_func_head_t> heads;
    std::vector<zvivs_pub_obj_info_t> objs;
    std::vector<zvivs_alert_info_t> alerts;
    std::vector<rule_lib_obj_level> levels;
    zvivs_alg_tba_output_t result{};
    rule_lib_input in{};
    rule_lib_output out{};
    int32_t ret = 0;
    int32_t control_ret = 0;
    int32_t destroy_ret = 0;
    int calls = 0;
    int controls = 0;
    int destroys = 0;

    // One alert per status, each with one object whose id follows the alert's position.
    StandIn(uint32_t first_id, std::vector<uint32_t> statuses)
        : heads(statuses.size()), objs(statuses.size()), alerts(statuses.size()) {
        for (size_t i = 0; i < statuses.size(); ++i) {
            heads[i].byte_size = sizeof(zvivs_iaa_func_head_t);
            heads[i].func_type = ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION;
            heads[i].status = statuses[i];
            objs[i].id = first_id + static_cast<uint32_t>(i);
            alerts[i].alarm = 1;
            alerts[i].obj_nr = 1;
            alerts[i].obj_info[0] = &objs[i];
            alerts[i].function_nr = 1;
            alerts[i].function_info_ptr[0] = &heads[i];
        }
        out.result = &result;
    }
};

int32_t standInProcess(void* h, rule_lib_input*, rule_lib_output* out) {
    auto* m = static_cast<StandIn*>(h);
    ++m->calls;
    if (m->ret != 0) return m->ret;
    out->result->alert_nr = static_cast<int32_t>(m->alerts.size());
    out->result->alert_info_ptr = m->alerts.data();
    out->p_obj_level = m->levels.data();
    out->obj_level_nr = static_cast<int32_t>(m->levels.size());
    return 0;
}

int32_t standInControl(void* h, int32_t, void*) {
    auto* m = static_cast<StandIn*>(h);
    ++m->controls;
    return m->control_ret;
}

int32_t standInDestroy(void* h) {
    auto* m = static_cast<StandIn*>(h);
    ++m->destroys;
    return m->destroy_ret;
}

BalgTbaOperatorFunc g_stand_in = {"stand_in", nullptr, standInProcess, standInDestroy,
                                  standInControl};

// The container over the stand-ins, an engine result with room for eight alerts of eight
// extended objects each, and a frame of engine objects.
struct Dispatch {
    std::vector<std::unique_ptr<StandIn>> modules;
    std::vector<sub_lib_rule> subs;
    sub_rule_handle container{};
    std::unique_ptr<tba_param_t> param = std::make_unique<tba_param_t>();
    std::array<zvivs_alert_info_t, 8> engine_alerts{};
    std::array<std::array<zvivs_pub_obj_info_t*, 8>, 8> ext{};
    zvivs_alg_tba_output_t result{};
    tba_output_store_t store{};
    std::vector<tba_mot_obj> objs;
    tba_input_store_t input{};

    explicit Dispatch(int32_t capacity, int32_t policy) {
        param->cap_param.real_max_alarm_num = capacity;
        param->cap_param.max_alarm_num = 8;
        for (size_t i = 0; i < engine_alerts.size(); ++i)
            engine_alerts[i].obj_info_ext = ext[i].data();
        result.alert_info_ptr = engine_alerts.data();
        store.result = &result;
        store.policy_type = policy;
    }
    StandIn& add(uint32_t first_id, std::vector<uint32_t> statuses) {
        modules.push_back(std::make_unique<StandIn>(first_id, std::move(statuses)));
        return *modules.back();
    }
    void withObjects(std::vector<int32_t> ids) {
        objs.assign(ids.size(), tba_mot_obj{});
        for (size_t i = 0; i < ids.size(); ++i) objs[i].id = ids[i];
        input.p_tba_obj = objs.data();
        input.tba_obj_nr = static_cast<int32_t>(objs.size());
    }
    int32_t frame() {
        subs.assign(modules.size(), sub_lib_rule{});
        for (size_t i = 0; i < modules.size(); ++i) {
            subs[i].p_handle = modules[i].get();
            subs[i].p_operator = &g_stand_in;
            subs[i].p_input = &modules[i]->in;
            subs[i].p_output = &modules[i]->out;
        }
        container.sub_lib_num = static_cast<int32_t>(subs.size());
        container.p_sub_lib = subs.data();
        result.alert_nr = 99;  // a stale count the merge must replace
        return balg_tba_subrule_process(&container, param.get(), &input, &store);
    }
    uint32_t statusOf(int i) const {
        return static_cast<const zvivs_iaa_func_head_t*>(engine_alerts[i].function_info_ptr[0])
            ->status;
    }
};

}  // namespace

TEST(RuleDispatch, OneAlertPerObjectUpToTheCapacity) {
    Dispatch d(3, 0);
    StandIn& a = d.add(1, {0x2, 0x2});
    StandIn& b = d.add(10, {0x1, 0x4});
    StandIn& c = d.add(20, {0x8});
    ASSERT_EQ(0, d.frame());
    // the first module's two alerts, then the second's first; the rest is dropped
    ASSERT_EQ(3, d.result.alert_nr);
    EXPECT_EQ(&a.objs[0], d.engine_alerts[0].obj_info[0]);
    EXPECT_EQ(&a.objs[1], d.engine_alerts[1].obj_info[0]);
    EXPECT_EQ(&b.objs[0], d.engine_alerts[2].obj_info[0]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(312u, d.engine_alerts[i].word0);
        EXPECT_EQ(1, d.engine_alerts[i].obj_nr);
        EXPECT_EQ(0, d.engine_alerts[i].obj_nr_ext);
    }
    EXPECT_EQ(0x1u, d.statusOf(2));
    EXPECT_EQ(1, c.calls) << "a full result still runs every module";
}

TEST(RuleDispatch, OneAlertPerStatusGathersItsObjects) {
    Dispatch d(8, 1);
    StandIn& a = d.add(1, {0x1, 0x4, 0x1});
    StandIn& b = d.add(10, {0x4});
    ASSERT_EQ(0, d.frame());
    ASSERT_EQ(3, d.result.alert_nr);
    // status 1: no own objects, the two objects of its alerts as extended objects
    EXPECT_EQ(0x1u, d.statusOf(0));
    EXPECT_EQ(0, d.engine_alerts[0].obj_nr);
    ASSERT_EQ(2, d.engine_alerts[0].obj_nr_ext);
    EXPECT_EQ(&a.objs[0], d.engine_alerts[0].obj_info_ext[0]);
    EXPECT_EQ(&a.objs[2], d.engine_alerts[0].obj_info_ext[1]);
    // status 4 of the first module, then the second module's own alert of status 4
    EXPECT_EQ(0x4u, d.statusOf(1));
    ASSERT_EQ(1, d.engine_alerts[1].obj_nr_ext);
    EXPECT_EQ(&a.objs[1], d.engine_alerts[1].obj_info_ext[0]);
    EXPECT_EQ(0x4u, d.statusOf(2));
    ASSERT_EQ(1, d.engine_alerts[2].obj_nr_ext);
    EXPECT_EQ(&b.objs[0], d.engine_alerts[2].obj_info_ext[0]);
}

TEST(RuleDispatch, OneAlertPerStatusKeepsEveryObjectOfItsFirstAlert) {
    Dispatch d(8, 1);
    StandIn& a = d.add(1, {0x1, 0x1});
    zvivs_pub_obj_info_t partner{};
    partner.id = 50;
    a.alerts[0].obj_nr = 2;
    a.alerts[0].obj_info[1] = &partner;
    ASSERT_EQ(0, d.frame());
    ASSERT_EQ(1, d.result.alert_nr);
    // no extended slot is counted without an object in it
    ASSERT_EQ(3, d.engine_alerts[0].obj_nr_ext);
    EXPECT_EQ(&a.objs[0], d.engine_alerts[0].obj_info_ext[0]);
    EXPECT_EQ(&partner, d.engine_alerts[0].obj_info_ext[1]);
    EXPECT_EQ(&a.objs[1], d.engine_alerts[0].obj_info_ext[2]);
}

TEST(RuleDispatch, OneAlertPerStatusStopsAtTheCapacity) {
    Dispatch d(1, 1);
    d.add(1, {0x1, 0x4, 0x1});
    ASSERT_EQ(0, d.frame());
    ASSERT_EQ(1, d.result.alert_nr);
    EXPECT_EQ(0x1u, d.statusOf(0));
    EXPECT_EQ(1, d.engine_alerts[0].obj_nr_ext) << "the extended list is held to the capacity";
}

TEST(RuleDispatch, EmptyContainerAndCapacity) {
    struct Case {
        int32_t capacity;
        int32_t policy;
        int32_t ret;
    };
    for (const Case& c : {Case{3, 0, 0}, Case{3, 1, 0}, Case{0, 0, -15}, Case{0, 1, 0}}) {
        Dispatch d(c.capacity, c.policy);
        EXPECT_EQ(c.ret, d.frame()) << c.capacity << "/" << c.policy;
        if (c.ret == 0) {
            EXPECT_EQ(0, d.result.alert_nr);
        }
    }
}

TEST(RuleDispatch, FailingModuleStopsTheFrameBeforeTheMerge) {
    Dispatch d(8, 0);
    StandIn& a = d.add(1, {0x1});
    StandIn& b = d.add(10, {0x1});
    StandIn& c = d.add(20, {0x1});
    b.ret = -15;
    EXPECT_EQ(-15, d.frame());
    EXPECT_EQ(1, a.calls);
    EXPECT_EQ(0, c.calls) << "later modules do not run";
    EXPECT_EQ(99, d.result.alert_nr) << "nothing is merged";
}

TEST(RuleDispatch, FeedbackRaisesTheObjectsLevels) {
    Dispatch d(8, 0);
    StandIn& a = d.add(1, {});
    StandIn& b = d.add(10, {});
    d.withObjects({5, 6, 7});
    d.objs[0].attr_info.rm_priority = 4;
    d.objs[0].attr_info.geometry_motion_state = 1;
    d.objs[1].attr_info.rm_priority = 2;
    d.objs[1].attr_info.geometry_motion_state = 6;
    // object 5: the first entry of its id counts, its second entry does not
    a.levels = {{5, 3, 3}, {6, 1, 7}, {5, 9, 9}};
    b.levels = {{5, 7, 0}, {99, 9, 9}};
    ASSERT_EQ(0, d.frame());
    EXPECT_EQ(7, d.objs[0].attr_info.rm_priority);
    EXPECT_EQ(3, d.objs[0].attr_info.geometry_motion_state);
    EXPECT_EQ(2, d.objs[1].attr_info.rm_priority);
    EXPECT_EQ(7, d.objs[1].attr_info.geometry_motion_state);
    EXPECT_EQ(0, d.objs[2].attr_info.rm_priority) << "no entry, no change";
    EXPECT_EQ(0, d.objs[2].attr_info.geometry_motion_state);
}

// A module that lists more objects than the identity index holds is searched entry by entry,
// with the same answer: the first entry of an identity counts.
TEST(RuleDispatch, FeedbackOfAModuleWithManyObjects) {
    Dispatch d(8, 0);
    StandIn& a = d.add(1, {});
    d.withObjects({5, 6});
    a.levels.push_back({5, 7, 2});
    for (int32_t i = 0; i < 600; ++i) a.levels.push_back({1000 + i, 9, 9});
    a.levels.push_back({5, 9, 9});
    a.levels.push_back({6, 4, 5});
    ASSERT_EQ(0, d.frame());
    EXPECT_EQ(7, d.objs[0].attr_info.rm_priority);
    EXPECT_EQ(2, d.objs[0].attr_info.geometry_motion_state);
    EXPECT_EQ(4, d.objs[1].attr_info.rm_priority);
    EXPECT_EQ(5, d.objs[1].attr_info.geometry_motion_state);
}

// A merged alert copies the module alert's words after its function pointers (bytes 176 to 187)
// and after its extended objects (200 to 203).
TEST(RuleDispatch, MergedAlertCopiesTheWordsAfterThePointers) {
    for (const int32_t policy : {0, 1}) {
        Dispatch d(8, policy);
        StandIn& a = d.add(1, {0x2});
        auto* raw = reinterpret_cast<uint8_t*>(&a.alerts[0]);
        for (size_t k = 176; k < 204; ++k) raw[k] = static_cast<uint8_t>(k);
        ASSERT_EQ(0, d.frame());
        ASSERT_EQ(1, d.result.alert_nr);
        const auto* got = reinterpret_cast<const uint8_t*>(&d.engine_alerts[0]);
        for (size_t k = 176; k < 188; ++k)
            EXPECT_EQ(k, got[k]) << "policy " << policy << " byte " << k;
        for (size_t k = 200; k < 204; ++k)
            EXPECT_EQ(k, got[k]) << "policy " << policy << " byte " << k;
    }
}

TEST(RuleDispatch, ForwardedCommandsReachEveryModuleWhateverTheyAnswer) {
    Dispatch d(8, 0);
    StandIn& a = d.add(1, {});
    StandIn& b = d.add(10, {});
    a.control_ret = -2;  // a module that does not take the command
    ASSERT_EQ(0, d.frame());
    int32_t prm = 0;
    EXPECT_EQ(0, balg_tba_subrule_control(&d.container, ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP, &prm));
    EXPECT_EQ(1, a.controls);
    EXPECT_EQ(1, b.controls);
    EXPECT_EQ(-15, balg_tba_subrule_control(&d.container, ZVIVS_ALG_CMD_FLUSH, nullptr));
    EXPECT_EQ(-15, balg_tba_subrule_control(nullptr, ZVIVS_ALG_CMD_FLUSH, &prm));
    EXPECT_EQ(1, b.controls);
}

TEST(RuleDispatch, DestroyEndsEveryModuleUntilOneFails) {
    Dispatch d(8, 0);
    StandIn& a = d.add(1, {});
    StandIn& b = d.add(10, {});
    StandIn& c = d.add(20, {});
    ASSERT_EQ(0, d.frame());
    // the rule update's destroy: the block stays, every module is ended
    EXPECT_EQ(0, balg_tba_subrule_destroy(&d.container, 0));
    EXPECT_EQ(1, a.destroys);
    EXPECT_EQ(1, b.destroys);
    EXPECT_EQ(1, c.destroys);
    b.destroy_ret = -5;
    EXPECT_EQ(-5, balg_tba_subrule_destroy(&d.container, 0));
    EXPECT_EQ(2, a.destroys);
    EXPECT_EQ(2, b.destroys);
    EXPECT_EQ(1, c.destroys) << "a failing module leaves the later ones undestroyed";
    EXPECT_EQ(-15, balg_tba_subrule_destroy(nullptr, 0));
    // the reset leaves nothing to run
    EXPECT_EQ(0, balg_tba_subrule_reset(&d.container));
    EXPECT_EQ(0, d.container.sub_lib_num);
}

namespace {

// A function block of the given type whose alarm-status word is `status`.
struct Block {
    zvivs_iaa_func_head_t head{};
    uint8_t rest[256]{};
    Block(uint32_t type, uint32_t status) {
        head.byte_size = sizeof(Block);
        head.func_type = type;
        head.status = status;
    }
};

balg_lib_rule_t libEntry(uint32_t type, uint32_t states) {
    balg_lib_rule_t e{};
    e.iaa_func_type = static_cast<int32_t>(type);
    e.alarm_states = states;
    return e;
}

}  // namespace

// A rule goes to the first supported entry of its function type whose alarm states hold every bit
// of the rule's status; the two crowd types count as one, and the rioter and numeric-analysis
// blocks carry fixed statuses whatever their status word says.
TEST(RuleDispatch, ARuleGoesToTheFirstEntryOfItsTypeTakingAllItsStatusBits) {
    const balg_lib_rule_t entries[] = {
        libEntry(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x2 | 0x8 | 0x20),
        libEntry(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x10),
        libEntry(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x2 | 0x10),
        libEntry(ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION, ZVIVS_IAA_ALARM_STATUS_RIOTER),
        libEntry(ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE, ZVIVS_IAA_ALARM_STATUS_IN_REGION),
    };
    struct Case {
        uint32_t type;
        uint32_t status;
        int32_t count;
        int32_t index;
    };
    const Case cases[] = {
        {ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x2, 5, 0},
        {ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x2 | 0x8, 5, 0},
        {ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x10, 5, 1},
        {ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x2 | 0x10, 5, 2},
        {ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x8 | 0x10, 5, -1},
        {ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x40, 5, -1},
        {ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0, 5, 0},
        {ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x2, 0, -1},
        {ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION, 0x1, 5, -1},
        {ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION, 0x2, 5, 3},
        {ZVIVS_IAA_FUNC_TYPE_OBJECT_RIOTER_DETECTION, ZVIVS_IAA_ALARM_STATUS_RIOTER, 5, 3},
        {ZVIVS_IAA_FUNC_TYPE_OBJECT_RIOTER_DETECTION, 0x2, 5, -1},
        {ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE, 0x1, 5, 4},
    };
    for (const Case& c : cases) {
        const Block b(c.type, c.status);
        EXPECT_EQ(c.index, find_lib_index_by_func_ptr(entries, c.count, &b))
            << std::hex << c.type << " status " << c.status << " of " << c.count;
    }
    // an entry of the object-crowd type takes a rioter rule as well
    const balg_lib_rule_t crowd[] = {
        libEntry(ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION, 0x1),
        libEntry(ZVIVS_IAA_FUNC_TYPE_OBJECT_RIOTER_DETECTION, ZVIVS_IAA_ALARM_STATUS_RIOTER),
    };
    const Block rioter(ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION, 0);
    EXPECT_EQ(1, find_lib_index_by_func_ptr(crowd, 2, &rioter));
}
