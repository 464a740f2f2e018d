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
    RuleSpec s =
        squareRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION,
                   sizeof(zvivs_funcfg_iaa_alert_region_t), ZVIVS_IAA_ALARM_STATUS_EXIT_REGION);
    s.fn<zvivs_funcfg_iaa_alert_region_t>()->sensity = 50;
    return s;
}

// The rules of the modules that the tables below run side by side, each due one second after its
// object is counted (and the repeating ones not again within the case).
RuleSpec inRegionRule() {
    RuleSpec s =
        squareRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION,
                   sizeof(zvivs_funcfg_iaa_alert_region_t), ZVIVS_IAA_ALARM_STATUS_IN_REGION);
    auto* r = s.fn<zvivs_funcfg_iaa_alert_region_t>();
    r->thresh_sec = 1;
    r->max_obj_nr = 10;
    r->sensity = 50;
    return s;
}

RuleSpec moveRule() {
    RuleSpec s =
        squareRule(ZVIVS_IAA_FUNC_TYPE_MOVE_DETECTION, sizeof(zvivs_funcfg_iaa_move_detection_t),
                   ZVIVS_IAA_ALARM_STATUS_OBJECT_MOVE);
    s.fn<zvivs_funcfg_iaa_move_detection_t>()->thresh_sec = 1;
    s.fn<zvivs_funcfg_iaa_move_detection_t>()->repeat_sec = 100;
    return s;
}

RuleSpec stayRule() {
    RuleSpec s =
        squareRule(ZVIVS_IAA_FUNC_TYPE_SUSPICIOUS_HUMAN_DETECTION,
                   sizeof(zvivs_funcfg_iaa_suspicious_human_t), ZVIVS_IAA_ALARM_STATUS_STAY_REGION);
    s.fn<zvivs_funcfg_iaa_suspicious_human_t>()->thresh_sec = 1;
    return s;
}

RuleSpec wanderRule() {
    RuleSpec s = squareRule(ZVIVS_IAA_FUNC_TYPE_SUSPICIOUS_HUMAN_DETECTION,
                            sizeof(zvivs_funcfg_iaa_suspicious_human_t),
                            ZVIVS_IAA_ALARM_STATUS_WANDER_REGION);
    s.fn<zvivs_funcfg_iaa_suspicious_human_t>()->thresh_sec = 1;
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

// An object re-armed in a frame does not end that frame's judgement: another object whose alarm
// falls due in the same frame alarms in it. A alarms first and, wholly outside from frame 50, is
// re-armed at frame 52, the frame B (later in the input) alarms in. The in-region module counts
// an object once it passes the motion filters, a few frames after it is first seen.
TEST(RuleRearm, AReArmLeavesTheOtherObjectsAlarmInTheSameFrame) {
    RuleSpec in_region = inRegionRule();
    RuleSpec move = moveRule();
    RuleSpec run_rule =
        squareRule(ZVIVS_IAA_FUNC_TYPE_EXCEPTION_RUN_DETECTION,
                   sizeof(zvivs_funcfg_iaa_exception_run_t), ZVIVS_IAA_ALARM_STATUS_EXCEPTION_RUN);
    run_rule.fn<zvivs_funcfg_iaa_exception_run_t>()->thresh_sec = 1;
    run_rule.fn<zvivs_funcfg_iaa_exception_run_t>()->repeat_sec = 100;
    // the start-of-movement module on the tracker's motion status, its foreground marked invalid
    RuleSpec vcod = squareRule(ZVIVS_IAA_FUNC_TYPE_MOVE_DETECTION,
                               sizeof(zvivs_funcfg_iaa_move_detection_t), 0x80000000u);
    vcod.fn<zvivs_funcfg_iaa_move_detection_t>()->thresh_sec = 1;
    vcod.fn<zvivs_funcfg_iaa_move_detection_t>()->repeat_sec = 100;
    zvivs_alg_fgbg_info_t no_foreground{};
    no_foreground.byte_size = sizeof no_foreground;
    no_foreground.is_invalid = 1;
    const struct {
        const char* name;
        RuleSpec spec;
        int first_alarm;  // frames from an object's first frame to its alarm
    } cases[] = {{"iaa_alert_in_region", in_region, 32},
                 {"iaa_alert_move", move, 25},
                 {"iaa_alert_run", run_rule, 25},
                 {"iaa_alert_vcod", vcod, 25}};
    for (const auto& c : cases) {
        ModuleRun run(c.name, c.spec);
        ASSERT_EQ(run.create(), 0) << c.name;
        run.world().setForeground(&no_foreground);
        const int b_from = 52 - c.first_alarm;
        auto seen = runPath(run, 70, [b_from](int f) {
            std::vector<Track> t{Track{1, 500, f < 50 ? 500 : 900}};
            if (f >= b_from) t.push_back(Track{2, 450, 450});
            // fast by their real speed, for the run module
            for (Track& k : t) {
                k.calibrated = true;
                k.truth_speed = 400.0f;
            }
            return t;
        });
        ASSERT_EQ(seen.size(), 2u) << c.name;
        EXPECT_EQ(seen[0].id, 1) << c.name;
        EXPECT_EQ(seen[0].frame, c.first_alarm) << c.name;
        EXPECT_EQ(seen[1].id, 2) << c.name;
        EXPECT_EQ(seen[1].frame, 52) << c.name;
    }
}

// Each module's handle carries its magic word at its head and again behind its records, and each
// module judges one rule: a second rule handed to it is refused.
TEST(RuleMagic, RegionAndDwellHandlesCarryTheirMagicWordsAndTakeOneRule) {
    RuleSpec line =
        standardRule(ZVIVS_RULE_TYPE_LINE, sizeof(zvivs_alert_line_info_t),
                     ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION,
                     sizeof(zvivs_funcfg_iaa_alert_line_t), ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT);
    line.geo<zvivs_alert_line_info_t>()->alert_line = polyline({{100, 512}, {900, 512}});
    const struct {
        const char* name;
        RuleSpec rule;
        int32_t magic;
    } cases[] = {
        {"iaa_alert_line", line, 16},
        {"iaa_alert_region",
         squareRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION,
                    sizeof(zvivs_funcfg_iaa_alert_region_t), ZVIVS_IAA_ALARM_STATUS_ENTER_REGION),
         17},
        {"iaa_alert_in_region",
         squareRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION,
                    sizeof(zvivs_funcfg_iaa_alert_region_t), ZVIVS_IAA_ALARM_STATUS_IN_REGION),
         16},
        {"iaa_alert_run",
         squareRule(ZVIVS_IAA_FUNC_TYPE_EXCEPTION_RUN_DETECTION,
                    sizeof(zvivs_funcfg_iaa_exception_run_t), ZVIVS_IAA_ALARM_STATUS_EXCEPTION_RUN),
         16},
        {"iaa_alert_stay",
         squareRule(ZVIVS_IAA_FUNC_TYPE_SUSPICIOUS_HUMAN_DETECTION,
                    sizeof(zvivs_funcfg_iaa_suspicious_human_t),
                    ZVIVS_IAA_ALARM_STATUS_STAY_REGION),
         16},
        {"iaa_alert_stop",
         squareRule(ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE,
                    sizeof(zvivs_funcfg_iaa_object_surveillance_t),
                    ZVIVS_IAA_ALARM_STATUS_VEHICLE_STOP),
         16},
    };
    for (const auto& c : cases) {
        ModuleRun run(c.name, c.rule);
        ASSERT_EQ(run.create(), 0) << c.name;
        expectMagicWords(run, c.magic, c.name);
        ModuleRun two(c.name, c.rule);
        two.addRule(c.rule);
        EXPECT_EQ(two.create(), -15) << c.name;
    }
}

// An object the tracker numbers 0 alarms when its alarm falls due and not in the frames after:
// the decided alerts of a frame start from an empty list.
TEST(RuleRearm, AnObjectNumberedZeroAlarmsOnceWhenDue) {
    RuleSpec stay = stayRule();
    RuleSpec in_region = inRegionRule();
    RuleSpec move = moveRule();
    const struct {
        const char* name;
        RuleSpec spec;
        int alarm;
    } cases[] = {{"iaa_alert_stay", stay, 25},
                 {"iaa_alert_in_region", in_region, 32},
                 {"iaa_alert_move", move, 25}};
    for (const auto& c : cases) {
        ModuleRun run(c.name, c.spec);
        ASSERT_EQ(run.create(), 0) << c.name;
        auto seen = runPath(run, 60, [](int) { return std::vector<Track>{Track{0, 500, 500}}; });
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(seen[0].frame, c.alarm) << c.name;
        EXPECT_EQ(seen[0].id, 0) << c.name;
    }
}

// Each of the four object filters holds a reverse alarm back: an object moving against the rule's
// direction inside the region alarms only when it passes them all.
TEST(RuleRearm, EveryFilterHoldsTheReverseAlarmBack) {
    for (const FilterCase& c : filterCases()) {
        RuleSpec s = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t),
                                  ZVIVS_IAA_FUNC_TYPE_REVERSE_MOVE_DETETION,
                                  sizeof(zvivs_funcfg_iaa_reverse_move_t), 0x40000000u);
        s.geo<zvivs_alert_region_info_t>()->alert_region =
            polyline({{100, 100}, {900, 100}, {900, 900}, {100, 900}});
        s.fn<zvivs_funcfg_iaa_reverse_move_t>()->start = zvivs_point_t{0, 0};
        s.fn<zvivs_funcfg_iaa_reverse_move_t>()->end = zvivs_point_t{100, 0};
        c.applyTo(s);
        ModuleRun run("iaa_alert_reverse", s);
        ASSERT_EQ(run.create(), 0) << c.what;
        auto seen = runPath(run, 40, [&c](int f) {
            Track t{1, 600 - 8 * (f < 30 ? 0 : f - 30), 500};
            c.applyTo(t);
            return std::vector<Track>{t};
        });
        ASSERT_EQ(seen.size(), filterCaseAlerts(c, true)) << c.what;
        if (!seen.empty()) {
            EXPECT_EQ(seen[0].frame, 34) << c.what;
        }
    }
}

// An object decided while the tracker had lost it keeps its decision; when an earlier object is
// deleted in the frame it is held again, its records move down one place, and it still alarms
// exactly once in that frame (the place it left is no object's).
TEST(RuleRearm, AMovedDownObjectAlarmsOnceWhenHeldAgain) {
    RuleSpec stay = stayRule();
    RuleSpec in_region = inRegionRule();
    RuleSpec move = moveRule();
    RuleSpec reverse = squareRule(ZVIVS_IAA_FUNC_TYPE_REVERSE_MOVE_DETETION,
                                  sizeof(zvivs_funcfg_iaa_reverse_move_t), 0x40000000u);
    reverse.fn<zvivs_funcfg_iaa_reverse_move_t>()->start = zvivs_point_t{0, 0};
    reverse.fn<zvivs_funcfg_iaa_reverse_move_t>()->end = zvivs_point_t{100, 0};
    const struct {
        const char* name;
        RuleSpec spec;
        int decided;     // the frame the object's alarm is decided in
        bool backwards;  // 2 moves against the direction from frame 30
    } cases[] = {{"iaa_alert_stay", stay, 25, false},
                 {"iaa_alert_in_region", in_region, 32, false},
                 {"iaa_alert_move", move, 25, false},
                 {"iaa_alert_reverse", reverse, 34, true}};
    for (const auto& c : cases) {
        ModuleRun run(c.name, c.spec);
        ASSERT_EQ(run.create(), 0) << c.name;
        const int decided = c.decided;
        const bool backwards = c.backwards;
        auto seen = runPath(run, decided + 10, [decided, backwards](int f) {
            // 1 outside the region, deleted in the frame after the decision; 2 inside, lost in
            // the decision frame
            Track a{1, 100, 100};
            if (f == decided + 1) a.state = BALG_TBA_OBJ_STATE_DELETED;
            Track b{2, backwards ? 600 - 8 * (f < 30 ? 0 : f - 30) : 500, 500};
            if (f == decided) b.state = 3;
            std::vector<Track> t;
            if (f <= decided + 1) t.push_back(a);
            t.push_back(b);
            return t;
        });
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(seen[0].id, 2) << c.name;
        EXPECT_EQ(seen[0].frame, decided + 1) << c.name;
    }
}

// The engine's state 2 (an object it still holds) is output like state 1: the same path alarms in
// the same frames in either state.
TEST(RuleRearm, AnObjectInEngineStateTwoAlarmsAsInStateOne) {
    RuleSpec appear =
        squareRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION,
                   sizeof(zvivs_funcfg_iaa_alert_region_t), ZVIVS_IAA_ALARM_STATUS_APPER_REGION);
    appear.fn<zvivs_funcfg_iaa_alert_region_t>()->sensity = 50;
    RuleSpec stay = stayRule();
    RuleSpec move = moveRule();
    RuleSpec wander = wanderRule();
    const struct {
        const char* name;
        RuleSpec spec;
    } cases[] = {{"iaa_alert_region", appear},
                 {"iaa_alert_stay", stay},
                 {"iaa_alert_move", move},
                 {"iaa_alert_wander", wander}};
    for (const auto& c : cases) {
        std::vector<int> frames[2];
        for (const int state : {1, 2}) {
            ModuleRun run(c.name, c.spec);
            ASSERT_EQ(run.create(), 0) << c.name;
            for (const AlertSeen& a : runPath(run, 40, [state](int) {
                     Track t{1, 500, 500};
                     t.state = state;
                     return std::vector<Track>{t};
                 }))
                frames[state - 1].push_back(a.frame);
        }
        EXPECT_EQ(frames[0].size(), 1u) << c.name;
        EXPECT_EQ(frames[1], frames[0]) << c.name;
    }
}
