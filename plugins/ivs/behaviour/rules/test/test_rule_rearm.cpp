// What a rule module's judgement keeps and clears around an alarm: re-arming after an object has
// moved away, repeats, and the counts a re-armed object starts again from. Square region in the
// middle of the public space, generated tracks.
#include <gtest/gtest.h>

#include <vector>

#include "plugins/ivs/behaviour/rules/test/rule_harness.h"

using namespace rulestest;

namespace {

constexpr int kWarm = 30;

RuleSpec squareRule(uint32_t func_type, size_t func_bytes, uint32_t status) {
    RuleSpec s = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t), func_type,
                              func_bytes, status);
    s.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{300, 300}, {700, 300}, {700, 700}, {300, 700}});
    return s;
}

RuleSpec leaveRule() {
    RuleSpec s = squareRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION,
                            sizeof(zvivs_funcfg_iaa_alert_region_t),
                            ZVIVS_IAA_ALARM_STATUS_EXIT_REGION);
    s.fn<zvivs_funcfg_iaa_alert_region_t>()->sensity = 50;
    return s;
}

}  // namespace

// After a leave alarm the object is re-armed once it has moved away outside; its frames inside
// count again from nothing, so a second leave needs more than two frames inside again.
TEST(RuleRearm, ALeaveReArmedObjectCountsItsFramesInsideAgain) {
    const struct {
        int inside_again;
        size_t alarms;
    } cases[] = {{2, 1}, {3, 2}};
    for (const auto& c : cases) {
        ModuleRun run("iaa_alert_region", leaveRule());
        ASSERT_EQ(run.create(), 0);
        const int back = kWarm + 3 + 12;  // inside 3 frames, out, alarmed, moved away: re-armed
        auto seen = runPath(run, back + c.inside_again + 20, [&](int f) {
            int y = 100;
            if (f >= kWarm && f < kWarm + 3) y = 500;
            if (f >= kWarm + 3) y = f < kWarm + 7 ? 900 : 960;
            if (f >= back) y = f < back + c.inside_again ? 500 : 900;
            return std::vector<Track>{Track{4, 500, y}};
        });
        ASSERT_EQ(seen.size(), c.alarms) << "inside again " << c.inside_again;
        EXPECT_EQ(seen[0].frame, kWarm + 6);
        for (const AlertSeen& a : seen) EXPECT_EQ(a.status, ZVIVS_IAA_ALARM_STATUS_EXIT_REGION);
        if (c.alarms > 1) {
            EXPECT_EQ(seen[1].frame, back + c.inside_again + 3);
        }
    }
}
