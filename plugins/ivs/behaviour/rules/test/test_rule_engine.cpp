// The rule modules through the real engine and the shipped scene files: the registry, the line
// and region modules end to end, several rules merged into one result, and a failing module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/ivs/behaviour/engine/balg_tba_operator.h"
#include "plugins/ivs/behaviour/engine/test/balg_engine_fixture.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"

using balgtest::EngineFixture;
using balgtest::HostRule;
using balgtest::TrackedObject;

namespace {

const char* const kModules[] = {"iaa_alert_line",           "iaa_alert_region",
                                "iaa_alert_vcod",           "iaa_alert_move",
                                "iaa_alert_fense",          "iaa_alert_in_region",
                                "iaa_alert_object",         "iaa_alert_change_object",
                                "iaa_alert_reverse",        "iaa_alert_rioter",
                                "iaa_alert_rioter_adapter", "iaa_alert_run",
                                "iaa_alert_stop",           "iaa_alert_stay",
                                "iaa_alert_wander",         "iaa_alert_vehicle_congestion_level",
                                "iaa_alert_density",        "img_mode_in_region",
                                "img_mode_rioter",          "img_mode_obj_rioter",
                                "img_mode_rioter_adapter"};

void collect(const char* name, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(name);
}

}  // namespace

// Every module but the scene-change one (which frees its own detector and refuses a foreign
// handle) frees nothing and names its own destroy entry, not another module's, in its free line.
TEST(RuleRegistry, EachDestroyNamesItsOwnEntry) {
    BalgTbaOperatorFunc op{};
    for (const char* name : kModules) {
        if (std::string(name) == "iaa_alert_change_object") continue;
        ASSERT_EQ(GetOperatorFunc(name, &op), 0) << name;
        balgtest::StdoutCapture out;
        EXPECT_EQ(op.Destroy(nullptr), 0) << name;
        const std::string text = out.take();
        const std::string line = std::string("] function:") + name + "_destory free success ! \n";
        EXPECT_NE(text.find(line), std::string::npos) << name << ": " << text;
    }
}

TEST(RuleRegistry, ExactNamesInAscendingOrder) {
    BalgTbaOperatorFunc op{};
    for (const char* name : kModules) {
        ASSERT_EQ(GetOperatorFunc(name, &op), 0) << name;
        EXPECT_STREQ(op.name, name);
        EXPECT_NE(op.Create, nullptr);
        EXPECT_NE(op.Process, nullptr);
        EXPECT_NE(op.Destroy, nullptr);
        EXPECT_NE(op.Control, nullptr);
    }
    // exact names only: no prefix, no other case, no null
    EXPECT_EQ(GetOperatorFunc("iaa_alert_lin", &op), -1);
    EXPECT_EQ(GetOperatorFunc("iaa_alert_line ", &op), -1);
    EXPECT_EQ(GetOperatorFunc("IAA_ALERT_LINE", &op), -1);
    EXPECT_EQ(GetOperatorFunc(nullptr, &op), -1);
    EXPECT_EQ(GetOperatorFunc("iaa_alert_line", nullptr), -1);
    std::vector<std::string> names;
    balg_tba_operator_foreach(collect, &names);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.size(), sizeof kModules / sizeof kModules[0]) << "the 21 modules, no other";
    for (const char* name : kModules)
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // a record added under a new name is found until it is taken out again
    static const BalgTbaOperatorFunc extra = {"zz_extra_module", nullptr, nullptr, nullptr,
                                              nullptr};
    RegisterOperatorFunc(extra.name, &extra);
    EXPECT_EQ(GetOperatorFunc("zz_extra_module", &op), 0);
    EXPECT_STREQ(op.name, "zz_extra_module");
    UnregisterOperatorFunc("zz_extra_module");
    EXPECT_EQ(GetOperatorFunc("zz_extra_module", &op), -1);
    // a registration without a record, or without a name, adds nothing
    RegisterOperatorFunc("zz_no_record", nullptr);
    EXPECT_EQ(GetOperatorFunc("zz_no_record", &op), -1);
    RegisterOperatorFunc(nullptr, &extra);
    names.clear();
    balg_tba_operator_foreach(collect, &names);
    EXPECT_EQ(names.size(), sizeof kModules / sizeof kModules[0]);
}

TEST(RuleRegistry, MemoryQueryNeedsItsRecords) {
    BalgTbaOperatorFunc op{};
    ASSERT_EQ(GetOperatorFunc("iaa_alert_region", &op), 0);
    sub_lib_param p{};
    EXPECT_EQ(op.Control(nullptr, ZVIVS_ALG_CMD_MEM, nullptr), -15);
    EXPECT_EQ(op.Control(nullptr, ZVIVS_ALG_CMD_MEM, &p), -15);  // no memory configuration
    zvivs_tba_mem_cfg_t mem{};
    p.p_mem_cfg = &mem;
    EXPECT_EQ(op.Control(nullptr, ZVIVS_ALG_CMD_MEM, &p), -15);  // no parameter copy
}

class RuleEngine : public EngineFixture {
protected:
    // A 100 x 240 box walking in picture pixels from x0 to x1 at row 500; the alerts' statuses.
    std::vector<std::pair<int, uint32_t>> walk(TrackedObject& o, int x0, int x1, int frames,
                                               int* failures) {
        std::vector<std::pair<int, uint32_t>> alerts;
        for (int f = 0; f < frames; ++f) {
            const int x = x0 + (x1 - x0) * f / (frames - 1);
            o.at(static_cast<int16_t>(x), 500, static_cast<int16_t>(x + 100), 740);
            if (frame({&o}) != 0) ++*failures;
            for (int a = 0; a < output.alert_nr; ++a) {
                const auto* head = static_cast<const zvivs_iaa_func_head_t*>(
                    output.alert_info_ptr[a].function_info_ptr[0]);
                alerts.push_back({f, head != nullptr ? head->status : 0u});
            }
        }
        return alerts;
    }
};

TEST_F(RuleEngine, LineAndRegionEndToEnd) {
    ASSERT_EQ(0, createEngine());
    // a line drawn upwards at x = 512: moving right is left to right
    std::vector<HostRule> rules{HostRule::crossLine(1, 512, 0x1), HostRule::regionRule(2, 0x2)};
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    TrackedObject person(11, 1);
    int failures = 0;
    const auto alerts = walk(person, 100, 1300, 80, &failures);
    EXPECT_EQ(failures, 0);
    ASSERT_EQ(alerts.size(), 2u);
    std::vector<uint32_t> statuses{alerts[0].second, alerts[1].second};
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<uint32_t>{0x1u, 0x2u}));
}

TEST_F(RuleEngine, AlertsOfSeveralRulesMergeUpToTheCapacity) {
    // The caller's limit: two alerts per frame (the modules keep their further alerts decided).
    capability.max_alarm_num = 2;
    ASSERT_EQ(0, createEngine());
    // three lines side by side, all crossed by three people walking together
    std::vector<HostRule> rules{HostRule::crossLine(1, 500, 0x1), HostRule::crossLine(2, 512, 0x1),
                                HostRule::crossLine(3, 524, 0x1)};
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    TrackedObject a(1, 1), b(2, 1), c(3, 1);
    int most = 0, total = 0;
    for (int f = 0; f < 80; ++f) {
        const int x = 100 + 1200 * f / 79;
        a.at(static_cast<int16_t>(x), 100, static_cast<int16_t>(x + 100), 340);
        b.at(static_cast<int16_t>(x), 400, static_cast<int16_t>(x + 100), 640);
        c.at(static_cast<int16_t>(x), 700, static_cast<int16_t>(x + 100), 940);
        ASSERT_EQ(0, frame({&a, &b, &c}));
        most = std::max(most, output.alert_nr);
        total += output.alert_nr;
    }
    EXPECT_EQ(most, 2);
    // The modules hand a full list's further alerts on in later frames; what the merge finds above
    // its capacity in one frame it drops, so fewer than the 9 crossings arrive.
    EXPECT_GE(total, 2);
    EXPECT_LE(total, 9);
}

namespace {

int32_t failingProcess(void*, rule_lib_input*, rule_lib_output*) {
    return -5;
}

}  // namespace

TEST_F(RuleEngine, FailingModuleEndsTheFrameWithItsStatus) {
    BalgTbaOperatorFunc real{};
    ASSERT_EQ(GetOperatorFunc("iaa_alert_line", &real), 0);
    static BalgTbaOperatorFunc failing;
    failing = real;
    failing.Process = failingProcess;
    RegisterOperatorFunc("iaa_alert_line", &failing);
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules{HostRule::crossLine(1, 512, 0x1)};
    const int32_t sent = balgtest::sendRules(handle, rules);
    TrackedObject person(11, 1);
    person.at(100, 500, 200, 740);
    const int32_t ret = frame({&person});
    static BalgTbaOperatorFunc restored;
    restored = real;
    RegisterOperatorFunc("iaa_alert_line", &restored);
    ASSERT_EQ(sent, 0);
    EXPECT_EQ(ret, -5);
}
