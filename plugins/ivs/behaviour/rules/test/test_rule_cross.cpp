// The line-crossing and tripwire modules on generated tracks: an object walks down the picture
// (public space, y growing downwards) after a warm-up of 30 frames far from the geometry.
#include <gtest/gtest.h>

#include <algorithm>

#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"
#include "plugins/ivs/behaviour/rules/balg_rule_cross.h"
#include "plugins/ivs/behaviour/rules/test/rule_harness.h"

using namespace rulestest;

namespace {

constexpr int kWarm = 30;

RuleSpec lineRule(uint32_t status, std::pair<int, int> a, std::pair<int, int> b) {
    RuleSpec s = standardRule(ZVIVS_RULE_TYPE_LINE, sizeof(zvivs_alert_line_info_t),
                              ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION,
                              sizeof(zvivs_funcfg_iaa_alert_line_t), status);
    s.geo<zvivs_alert_line_info_t>()->alert_line = polyline({a, b});
    s.fn<zvivs_funcfg_iaa_alert_line_t>()->sensity = 50;
    return s;
}

RuleSpec fenseRule(uint32_t status, int sensity = 50) {
    RuleSpec s = standardRule(ZVIVS_RULE_TYPE_FENSE, sizeof(zvivs_iaa_alert_fense_info_t),
                              ZVIVS_IAA_FUNC_TYPE_FENSE_THROUGH_DETECTION,
                              sizeof(zvivs_funcfg_iaa_fense_through_t), status);
    s.geo<zvivs_iaa_alert_fense_info_t>()->above_line = polyline({{100, 400}, {900, 400}});
    s.geo<zvivs_iaa_alert_fense_info_t>()->below_line = polyline({{100, 600}, {900, 600}});
    s.fn<zvivs_funcfg_iaa_fense_through_t>()->sensity = sensity;
    return s;
}

// Warm-up at (x, from), then down (or up) at `speed` per frame until `to`, then standing there.
Track walker(int id, int f, int x, int from, int to, int speed = 10, int start = kWarm) {
    Track t{id, x, from};
    if (f < start) return t;
    const int step = (f - start) * speed;
    t.cy = from < to ? std::min(from + step, to) : std::max(from - step, to);
    return t;
}

}  // namespace

TEST(RuleLine, CrossingLeftToRightAlarmsOnceInTheFourthCountedFrame) {
    ModuleRun run("iaa_alert_line",
                  lineRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT, {100, 512}, {900, 512}));
    ASSERT_EQ(run.create(), 0);
    int counted = 0, alarm_frame = -1;
    std::vector<AlertSeen> seen;
    for (int f = 0; f < 120; ++f) {
        Track t = walker(7, f, 500, 200, 800);
        ASSERT_EQ(run.frame({t}), 0);
        // the start of the 14-element trajectory lies above the line while the centre is below it
        const int start_y = f < kWarm + 14 ? 200 : walker(7, f - 14, 500, 200, 800).cy;
        if (t.cy > 512 && start_y < 512) ++counted;
        for (int i = 0; i < run.alerts(); ++i) {
            seen.push_back({f, run.alertId(i), run.status(i)});
            if (alarm_frame < 0) alarm_frame = counted;
        }
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, 7);
    EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT);
    EXPECT_EQ(alarm_frame, 4);
    EXPECT_EQ(run.alert(0).word0, 312u);
    EXPECT_EQ(run.output().obj_level_nr, 1);
}

// The feedback level of a crossing object follows its counts and states: 2 before a crossing, 4
// after its first counted frame, 1 from its alarm on.
TEST(RuleCross, FeedbackLevelFollowsTheCrossing) {
    const struct {
        const char* module;
        RuleSpec spec;
    } cases[] = {
        {"iaa_alert_line", lineRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT, {100, 512}, {900, 512})},
        {"iaa_alert_fense", fenseRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT)},
    };
    for (const auto& c : cases) {
        ModuleRun run(c.module, c.spec);
        ASSERT_EQ(run.create(), 0);
        std::vector<int> levels;
        bool alarmed = false;
        for (int f = 0; f < 100; ++f) {
            // a second object far from the line keeps the first off the end of the feedback list
            ASSERT_EQ(run.frame({walker(7, f, 500, 200, 800), Track{8, 100, 100}}), 0);
            ASSERT_EQ(run.output().obj_level_nr, 2);
            ASSERT_EQ(run.output().p_obj_level[0].id, 7);
            levels.push_back(run.output().p_obj_level[0].level);
            EXPECT_EQ(run.output().p_obj_level[1].level, 2) << c.module;
            if (run.alerts() > 0) alarmed = true;
            if (alarmed) {
                EXPECT_EQ(levels.back(), 1) << c.module << " frame " << f;
            }
        }
        ASSERT_TRUE(alarmed) << c.module;
        EXPECT_EQ(levels[kWarm], 2) << c.module;
        EXPECT_NE(std::find(levels.begin(), levels.end(), 4), levels.end()) << c.module;
    }
}

TEST(RuleLine, DirectionsFollowTheDrawnLine) {
    struct Case {
        uint32_t status;
        std::pair<int, int> a, b;
        size_t alerts;
        uint32_t got;
    } cases[] = {
        {ZVIVS_IAA_ALARM_STATUS_RIGHT_TO_LEFT, {100, 512}, {900, 512}, 0, 0},
        {ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT, {900, 512}, {100, 512}, 0, 0},
        {ZVIVS_IAA_ALARM_STATUS_RIGHT_TO_LEFT,
         {900, 512},
         {100, 512},
         1,
         ZVIVS_IAA_ALARM_STATUS_RIGHT_TO_LEFT},
        {0x5, {100, 512}, {900, 512}, 1, ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT},
    };
    for (const Case& c : cases) {
        ModuleRun run("iaa_alert_line", lineRule(c.status, c.a, c.b));
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 120,
                            [](int f) { return std::vector<Track>{walker(3, f, 500, 200, 800)}; });
        ASSERT_EQ(seen.size(), c.alerts) << "status " << c.status << " line from x " << c.a.first;
        if (c.alerts) {
            EXPECT_EQ(seen[0].status, c.got);
        }
    }
}

// Lines that are not level: a slanted line (its first point off the crossing), vertical segments
// drawn either way, and a line of three points crossed on its last segment. The object walks
// down at x 300 or right at y 500; object id 0 is an id like any other.
TEST(RuleLine, SlantedAndVerticalLinesCountTheirCrossings) {
    struct Case {
        const char* what;
        zvivs_polyline_t line;
        bool rightwards;
        uint32_t got;
    } cases[] = {
        {"slanted, walking down", polyline({{100, 300}, {900, 700}}), false,
         ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT},
        {"slanted drawn back, walking down", polyline({{900, 700}, {100, 300}}), false,
         ZVIVS_IAA_ALARM_STATUS_RIGHT_TO_LEFT},
        {"vertical drawn upwards, walking right", polyline({{500, 900}, {500, 100}}), true,
         ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT},
        {"vertical drawn downwards, walking right", polyline({{500, 100}, {500, 900}}), true,
         ZVIVS_IAA_ALARM_STATUS_RIGHT_TO_LEFT},
        {"three points, the last segment crossed", polyline({{100, 100}, {150, 100}, {200, 900}}),
         true, ZVIVS_IAA_ALARM_STATUS_RIGHT_TO_LEFT},
    };
    for (const Case& c : cases) {
        RuleSpec spec = lineRule(0x5, {0, 0}, {0, 0});
        spec.geo<zvivs_alert_line_info_t>()->alert_line = c.line;
        ModuleRun run("iaa_alert_line", spec);
        ASSERT_EQ(run.create(), 0) << c.what;
        auto seen = runPath(run, 120, [&c](int f) {
            Track t = walker(0, f, 300, 200, 800);
            if (c.rightwards) {
                t.cx = t.cy - 50;  // 150 .. 750
                t.cy = 500;
            }
            return std::vector<Track>{t};
        });
        ASSERT_EQ(seen.size(), 1u) << c.what;
        EXPECT_EQ(seen[0].id, 0) << c.what;
        EXPECT_EQ(seen[0].status, c.got) << c.what;
    }
}

TEST(RuleLine, ReArmsAfterTwoSecondsClearOfTheLine) {
    // Down across the line, wait below it, quickly back up (right to left: not counted), down
    // again. Without the wait about 30 frames are counted clear of the line, with 40 more about 70.
    const auto path = [](int wait) {
        return [wait](int f) {
            const int up = kWarm + 60 + wait, down = up + 12;
            if (f < up) return std::vector<Track>{walker(5, f, 500, 200, 800)};
            if (f < down) return std::vector<Track>{walker(5, f, 500, 800, 200, 50, up)};
            return std::vector<Track>{walker(5, f, 500, 200, 800, 30, down)};
        };
    };
    const struct {
        int wait;
        size_t alerts;
    } cases[] = {{40, 2}, {0, 1}};
    for (const auto& c : cases) {
        ModuleRun run("iaa_alert_line",
                      lineRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT, {100, 512}, {900, 512}));
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, kWarm + 60 + c.wait + 12 + 40, path(c.wait));
        EXPECT_EQ(seen.size(), c.alerts) << "wait " << c.wait;
    }
}

TEST(RuleLine, ReArmsInTheFrameTheClearCountReachesTwoSeconds) {
    // Down across the line to the alarm, then far above it for `wait` frames (each counted clear
    // of the line), then below it: a re-armed object crosses again from the point it waited at;
    // one not yet re-armed is re-armed in its first frame below, which keeps only that position.
    const int fps = 25;  // rate 2500
    for (const int wait : {2 * fps - 1, 2 * fps}) {
        ModuleRun run("iaa_alert_line",
                      lineRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT, {100, 512}, {900, 512}));
        ASSERT_EQ(run.create(), 0);
        int alerts = 0, since = -1;
        for (int f = 0; f < 300; ++f) {
            Track t = walker(5, f, 500, 200, 800);
            if (since >= 0) t.cy = since < wait ? 300 : 700;
            ASSERT_EQ(run.frame({t}), 0);
            alerts += run.alerts();
            if (since >= 0) ++since;
            if (alerts == 1 && since < 0) since = 0;
        }
        EXPECT_EQ(alerts, wait == 2 * fps ? 2 : 1) << "wait " << wait;
    }
}

namespace {

// The alerts of a run so far and, from the first one, the frames since it and the height at which
// it alarmed.
struct AlarmWatch {
    int alerts = 0, since = -1, alarm_y = 0;
    // After each frame: `frameAlerts` the frame's alerts, `cy` the object's height in it.
    void after(int frameAlerts, int cy) {
        alerts += frameAlerts;
        if (since >= 0) ++since;
        if (alerts == 1 && since < 0) {
            since = 0;
            alarm_y = cy;
        }
    }
};

}  // namespace

TEST(RuleLine, AWideObjectCountsClearFramesOnlyMoreThan100AwayFromItsAlarm) {
    // 300 wide: half its alarm size never exceeds 100, so only a distance above 100 counts. It
    // waits `away` below its alarm point for 55 frames, then comes from above to cross again.
    for (const int away : {100, 101}) {
        ModuleRun run("iaa_alert_line",
                      lineRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT, {100, 512}, {900, 512}));
        ASSERT_EQ(run.create(), 0);
        AlarmWatch watch;
        for (int f = 0; f < 200; ++f) {
            Track t = walker(5, f, 500, 200, 800);
            if (watch.since >= 0)
                t.cy = watch.since < 55 ? watch.alarm_y + away
                                        : std::min(200 + (watch.since - 55) * 30, 800);
            t.w = 300;
            t.h = 40;
            ASSERT_EQ(run.frame({t}), 0);
            watch.after(run.alerts(), t.cy);
        }
        EXPECT_EQ(watch.alerts, away == 101 ? 2 : 1) << "away " << away;
    }
}

TEST(RuleLine, AnArmedObjectHeldBackTooLongIsResetAndAnUnsureOneIsNotOutput) {
    // Slowly down across the line (3 a frame: 14 counted frames) while the motion filter holds it
    // back until frame `pass`; it is clear of the line from about frame 147. Armed, it alarms once
    // it passes, unless 50 clear frames have reset it first. A tracker state of 3 (not sure of
    // the object) keeps the decided alarm out of the output.
    struct Case {
        int pass, state;
        size_t alerts;
    } cases[] = {{170, 1, 1}, {215, 1, 0}, {170, 3, 0}};
    for (const Case& c : cases) {
        ModuleRun run("iaa_alert_line",
                      lineRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT, {100, 512}, {900, 512}));
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 240, [&c](int f) {
            Track t = walker(9, f, 500, 200, 900, 3);
            if (f < c.pass) t.grade = 0;
            if (f > kWarm) t.state = c.state;
            return std::vector<Track>{t};
        });
        EXPECT_EQ(seen.size(), c.alerts) << "pass " << c.pass << " state " << c.state;
        if (!seen.empty()) {
            EXPECT_EQ(seen[0].frame, c.pass);
        }
    }
}

TEST(RuleLine, FilteredObjectAlarmsLaterWhileStillArmed) {
    ModuleRun run("iaa_alert_line",
                  lineRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT, {100, 512}, {900, 512}));
    ASSERT_EQ(run.create(), 0);
    std::vector<AlertSeen> seen = runPath(run, 120, [](int f) {
        Track t = walker(9, f, 500, 200, 800);
        // a still grade while it crosses: the motion filter holds the alarm back for 5 frames
        if (t.cy > 512 && t.cy < 580) t.grade = 0;
        return std::vector<Track>{t};
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_GE(walker(9, seen[0].frame, 500, 200, 800).cy, 580);
}

// A re-armed object forgets where it alarmed: armed again by a second crossing while the motion
// filter holds it back, it waits just below the line at its old alarm point. Measured from the
// forgotten (zero) alarm point it is far away, so 50 clear frames reset it before it passes.
TEST(RuleLine, AReArmedObjectMeasuresItsClearFramesFromNoAlarmPoint) {
    ModuleRun run("iaa_alert_line",
                  lineRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT, {100, 512}, {900, 512}));
    ASSERT_EQ(run.create(), 0);
    AlarmWatch watch;
    for (int f = 0; f < 330; ++f) {
        Track t = walker(6, f, 500, 200, 800);
        t.w = t.h = 20;
        if (watch.since >= 0) {
            // far below (re-armed after 50 frames), above the line, then back at the alarm point
            t.cy = watch.since < 80 ? 800 : watch.since < 100 ? 300 : watch.alarm_y;
            if (watch.since >= 100 && watch.since < 180) t.grade = 0;
        }
        ASSERT_EQ(run.frame({t}), 0);
        watch.after(run.alerts(), t.cy);
    }
    ASSERT_GT(watch.alarm_y, 530) << "the box must lie apart from the line at the alarm point";
    EXPECT_EQ(watch.alerts, 1);
}

// Down across the line and back up while the motion filter holds both directions back: once it
// passes, both are decided in one frame. Left to right goes out first, with the module's error
// line, and right to left in the next frame.
TEST(RuleLine, BothDirectionsDecidedTogetherGoOutOneAFrame) {
    ModuleRun run("iaa_alert_line", lineRule(0x5, {100, 512}, {900, 512}));
    ASSERT_EQ(run.create(), 0);
    balgtest::LogCapture log;
    auto seen = runPath(run, 140, [](int f) {
        Track t{4, 500, 200};
        const int down = kWarm + 45;  // at 650
        if (f >= kWarm)
            t.cy = f < down ? 200 + (f - kWarm) * 10 : std::max(650 - (f - down) * 10, 200);
        if (f < down + 25) t.grade = 0;  // still until it is back at 400
        return std::vector<Track>{t};
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT);
    EXPECT_EQ(seen[1].status, ZVIVS_IAA_ALARM_STATUS_RIGHT_TO_LEFT);
    EXPECT_EQ(seen[1].frame, seen[0].frame + 1);
    EXPECT_TRUE(log.has(" (right_to_left_state !=ALARM_SUCCESS) failed. something must be wrong"));
    EXPECT_FALSE(log.has("p_rule_record->right_to_left_state"));
}

// The direction of a crossing, relative to the drawn direction of the crossed segment.
TEST(RuleCross, DirectionOfACrossingFollowsTheDrawnSegment) {
    const auto L = [](int x0, int y0, int x1, int y1) {
        return balg_line_t{{static_cast<int16_t>(x0), static_cast<int16_t>(y0)},
                           {static_cast<int16_t>(x1), static_cast<int16_t>(y1)}};
    };
    struct Case {
        const char* what;
        balg_line_t move, segment;
        uint32_t status;
        int ltor, rtol;
    } cases[] = {
        {"down across a line drawn rightwards", L(500, 400, 500, 600), L(100, 512, 900, 512), 0x5,
         1, 0},
        {"up across it", L(500, 600, 500, 400), L(100, 512, 900, 512), 0x5, 0, 1},
        {"down, status right to left only", L(500, 400, 500, 600), L(100, 512, 900, 512), 0x4, 0,
         0},
        {"up, status left to right only", L(500, 600, 500, 400), L(100, 512, 900, 512), 0x1, 0, 0},
        {"down across a line drawn leftwards", L(500, 400, 500, 600), L(900, 512, 100, 512), 0x5, 0,
         1},
        {"up across it", L(500, 600, 500, 400), L(900, 512, 100, 512), 0x5, 1, 0},
        {"along the line", L(400, 512, 600, 512), L(100, 512, 900, 512), 0x5, 0, 0},
        {"parallel to it", L(400, 400, 600, 400), L(100, 512, 900, 512), 0x5, 0, 0},
        {"rightwards across a wire drawn upwards", L(400, 500, 600, 500), L(500, 600, 500, 400),
         0x5, 1, 0},
        {"leftwards across it", L(600, 500, 400, 500), L(500, 600, 500, 400), 0x5, 0, 1},
        {"rightwards across a wire drawn downwards", L(400, 500, 600, 500), L(500, 400, 500, 600),
         0x5, 0, 1},
        {"leftwards across it", L(600, 500, 400, 500), L(500, 400, 500, 600), 0x5, 1, 0},
        // a movement along a vertical wire meets it (collinear) but has no side to cross to
        {"down along a wire drawn upwards", L(500, 400, 500, 600), L(500, 600, 500, 400), 0x5, 0,
         0},
        {"down along a wire drawn downwards", L(500, 400, 500, 600), L(500, 300, 500, 700), 0x5, 0,
         0},
        {"across a segment of one point", L(400, 500, 600, 500), L(500, 500, 500, 500), 0x5, 0, 0},
        {"across a slanted segment", L(500, 300, 520, 700), L(100, 100, 900, 900), 0x5, 1, 0},
    };
    for (const Case& c : cases) {
        balg_cross_counts_t counts{};
        int32_t dif = 0;
        ASSERT_EQ(0, balg_cross_direction(&c.move, &c.segment, &counts, c.status, &dif)) << c.what;
        EXPECT_EQ(counts.left_to_right_cnt, c.ltor) << c.what;
        EXPECT_EQ(counts.right_to_left_cnt, c.rtol) << c.what;
        EXPECT_EQ(dif, c.ltor + c.rtol) << c.what;
    }
}

// Whether a box touches a polyline: a point of the line inside the box (its bounds included), or a
// segment crossing one of its diagonals; a line that meets a diagonal only at its end does not.
TEST(RuleCross, BoxTouchesAPolyline) {
    const point_size_t box{500, 500, 100, 60};  // 450..550 x 470..530
    const struct {
        const char* what;
        zvivs_polyline_t line;
        int32_t touches;
    } cases[] = {
        {"a point inside", polyline({{500, 500}, {900, 900}}), 1},
        {"a point on a corner", polyline({{450, 300}, {450, 470}}), 1},
        {"through the middle", polyline({{100, 500}, {900, 500}}), 1},
        {"the second segment through", polyline({{100, 100}, {400, 500}, {600, 500}}), 1},
        {"below", polyline({{100, 700}, {900, 700}}), 0},
        {"left of it", polyline({{100, 400}, {400, 600}}), 0},
        {"along the top edge", polyline({{100, 470}, {900, 470}}), 0},
    };
    for (const auto& c : cases) {
        int32_t touches = -1;
        ASSERT_EQ(judge_obj_across_line(&c.line, &box, &touches), 0) << c.what;
        EXPECT_EQ(touches, c.touches) << c.what;
    }
    int32_t touches = 0;
    EXPECT_EQ(judge_obj_across_line(nullptr, &box, &touches), -15);
}

// The per-object feedback level of the line and tripwire rules, threshold 3.
TEST(RuleCross, PriorityFromTheCountsAndStates) {
    struct Case {
        int L, R, SL, SR, priority;
    } cases[] = {
        {0, 0, 0, 0, 2}, {1, 0, 0, 0, 4},   {2, 0, 0, 0, 5},   {0, 1, 0, 0, 4}, {2, 1, 0, 0, 5},
        {0, 2, 0, 0, 5}, {4, 0, 0, 0, 3},   {3, 0, 0, 1, 6},   {1, 0, 0, 1, 3}, {0, 5, 0, 3, 1},
        {0, 5, 0, 2, 3}, {3, 0, 1, 0, 6},   {3, 0, 1, 3, 1},   {4, 0, 1, 0, 3}, {3, 0, 2, 1, 6},
        {4, 0, 2, 0, 3}, {4, 0, 2, 3, 1},   {0, 0, 2, 0, 2},   {4, 4, 2, 1, 3}, {0, 3, 3, 1, 1},
        {4, 0, 3, 0, 1}, {3, 3, 100, 1, 1}, {4, 0, 100, 0, 1},
    };
    for (const Case& c : cases) {
        const balg_cross_counts_t counts{c.SL, c.SR, c.L, c.R};
        EXPECT_EQ(balg_cross_priority(&counts, 3), c.priority)
            << "L " << c.L << " R " << c.R << " SL " << c.SL << " SR " << c.SR;
    }
}

TEST(RuleFense, BothWiresCrossedGiveOneAlert) {
    ModuleRun run("iaa_alert_fense", fenseRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT));
    ASSERT_EQ(run.create(), 0);
    auto seen =
        runPath(run, 120, [](int f) { return std::vector<Track>{walker(4, f, 500, 200, 800)}; });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT);
    // the alarm comes once the box has touched the lower wire in more than 3 frames
    EXPECT_GT(walker(4, seen[0].frame, 500, 200, 800).cy + 40, 600);
}

TEST(RuleFense, AlarmComesInTheFourthFrameTouchingTheOtherWire) {
    // The lower wire 5 off the box's 10-step path, so that the first touching frame is clear.
    RuleSpec spec = fenseRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT);
    spec.geo<zvivs_iaa_alert_fense_info_t>()->below_line = polyline({{100, 605}, {900, 605}});
    ModuleRun run("iaa_alert_fense", spec);
    ASSERT_EQ(run.create(), 0);
    auto path = [](int f) { return std::vector<Track>{walker(4, f, 500, 200, 800)}; };
    int first_touch = -1;
    for (int f = 0; f < 120 && first_touch < 0; ++f)
        if (path(f)[0].cy + 40 >= 605) first_touch = f;
    auto seen = runPath(run, 120, path);
    ASSERT_EQ(seen.size(), 1u);
    // touching in more than thresh_frame (3) frames: the fourth
    EXPECT_EQ(seen[0].frame, first_touch + 3);
}

TEST(RuleFense, StoppingBetweenTheWiresAndLowerWireFirst) {
    {
        ModuleRun run("iaa_alert_fense", fenseRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT));
        ASSERT_EQ(run.create(), 0);
        EXPECT_TRUE(runPath(run, 120, [](int f) {
                        return std::vector<Track>{walker(4, f, 500, 200, 500)};
                    }).empty());
    }
    {
        // One direction only: an object coming from below crosses the lower wire first and never
        // alarms.
        ModuleRun run("iaa_alert_fense", fenseRule(ZVIVS_IAA_ALARM_STATUS_RIGHT_TO_LEFT));
        ASSERT_EQ(run.create(), 0);
        EXPECT_TRUE(runPath(run, 120, [](int f) {
                        return std::vector<Track>{walker(4, f, 500, 800, 200)};
                    }).empty());
    }
    {
        ModuleRun run("iaa_alert_fense", fenseRule(0x5));
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 120,
                            [](int f) { return std::vector<Track>{walker(4, f, 500, 800, 200)}; });
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_RIGHT_TO_LEFT);
    }
}

TEST(RuleFense, ExtremeModeTakesOnlyTheObjectsOwnSnapshot) {
    {
        // A crosses the upper wire and stops between; B starts between and crosses the lower wire.
        ModuleRun run("iaa_alert_fense", fenseRule(0x5, 900));
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 140, [](int f) {
            return std::vector<Track>{walker(1, f, 300, 200, 480),
                                      walker(2, f, 700, 480, 800, 10, 70)};
        });
        EXPECT_TRUE(seen.empty());
    }
    {
        ModuleRun run("iaa_alert_fense", fenseRule(0x5, 900));
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 140, [](int f) {
            return std::vector<Track>{walker(1, f, 300, 200, 800), walker(2, f, 700, 480, 480)};
        });
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].id, 1);
        EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT);
    }
}

// An object alarmed at extreme sensitivity is re-armed in the first frame its box is clear of both
// wires: the extreme judgement keeps no alarm position, so it needs no distance from one.
TEST(RuleFense, ExtremeAlarmedObjectIsReArmedOnceClearOfBothWires) {
    ModuleRun run("iaa_alert_fense", fenseRule(0x5, 900));
    ASSERT_EQ(run.create(), 0);
    RuleLevel level("iaa_alert_fense", 4);
    int alarm = -1, rearm = -1;
    for (int f = 0; f < 120 && rearm < 0; ++f) {
        balgtest::StdoutCapture out;
        ASSERT_EQ(run.frame({walker(1, f, 300, 200, 800)}), 0);
        const std::string text = out.take();
        if (run.alerts() > 0) {
            ASSERT_LT(alarm, 0) << "a second alarm in frame " << f;
            alarm = f;
        }
        if (text.find("is keep away line") != std::string::npos) rearm = f;
    }
    ASSERT_GE(alarm, 0);
    ASSERT_GE(rearm, alarm);
    // the box (80 high) leaves the lower wire at 600 once its centre is below 640
    EXPECT_EQ(walker(1, rearm, 300, 200, 800).cy, 650) << "alarm at " << alarm;
}

// After its alarm an object is re-armed once its box is clear of both wires and it has moved more
// than 100 from its alarm point, or more than half its larger alarm side. It waits `away` below
// its alarm point.
TEST(RuleFense, ReArmsOnlyFarEnoughFromTheAlarmPoint) {
    const struct {
        int w, h, away;
        bool rearmed;
    } cases[] = {
        {300, 40, 100, false},  // half the width is 150: only the 100 counts
        {300, 40, 101, true},
        {120, 40, 60, false},  // half the width is 60
        {120, 40, 61, true},
    };
    for (const auto& c : cases) {
        ModuleRun run("iaa_alert_fense", fenseRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT));
        ASSERT_EQ(run.create(), 0);
        RuleLevel level("iaa_alert_fense", 4);
        int alarm_y = -1;
        bool rearmed = false;
        for (int f = 0; f < 150 && !rearmed; ++f) {
            Track t = walker(5, f, 500, 200, 800);
            if (alarm_y >= 0) t.cy = alarm_y + c.away;
            t.w = c.w;
            t.h = c.h;
            balgtest::StdoutCapture out;
            ASSERT_EQ(run.frame({t}), 0);
            const std::string text = out.take();
            if (alarm_y >= 0) rearmed = text.find("is keep away line") != std::string::npos;
            if (run.alerts() > 0) {
                ASSERT_LT(alarm_y, 0);
                alarm_y = t.cy;
                // the waiting box is clear of the lower wire
                ASSERT_GT(alarm_y + c.away - c.h / 2, 600);
            }
        }
        ASSERT_GE(alarm_y, 0) << "w " << c.w << " away " << c.away;
        EXPECT_EQ(rearmed, c.rearmed) << "w " << c.w << " away " << c.away;
    }
}

TEST(RuleFense, FullAlertListKeepsTheObjectDecided) {
    // Two objects on the same path decide in the same frame; one alert slot.
    ModuleRun run("iaa_alert_fense", fenseRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT), 1);
    ASSERT_EQ(run.create(), 0);
    RuleLevel level("iaa_alert_fense", 3);
    balgtest::StdoutCapture out;
    auto seen = runPath(run, 120, [](int f) {
        return std::vector<Track>{walker(1, f, 300, 200, 800), walker(2, f, 700, 200, 800)};
    });
    const std::string text = out.take();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, 1);
    EXPECT_EQ(seen[1].id, 2);
    EXPECT_EQ(seen[1].frame, seen[0].frame + 1);
    EXPECT_NE(text.find("max_alarm_num"), std::string::npos);
}

// Each of the four object filters holds a line-crossing alarm back; of them only the type and the
// size hold a tripwire alarm back: a still object that the motion filters would drop alarms all
// the same.
TEST(RuleCross, TheObjectFiltersHoldTheAlarmBack) {
    const struct {
        const char* module;
        RuleSpec spec;
        bool tests_motion;
    } modules[] = {
        {"iaa_alert_line", lineRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT, {100, 512}, {900, 512}),
         true},
        {"iaa_alert_fense", fenseRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT), false},
    };
    for (const auto& m : modules) {
        for (const FilterCase& c : filterCases()) {
            RuleSpec spec = m.spec;
            spec.bind();
            c.applyTo(spec);
            ModuleRun run(m.module, spec);
            ASSERT_EQ(run.create(), 0) << m.module << ": " << c.what;
            auto seen = runPath(run, 120, [&c](int f) {
                Track t = walker(4, f, 500, 200, 800);
                c.applyTo(t);
                return std::vector<Track>{t};
            });
            EXPECT_EQ(seen.size(), filterCaseAlerts(c, m.tests_motion))
                << m.module << ": " << c.what;
        }
    }
}

// A block sensitivity of 900 or more is the extreme judgement, which decides only with both
// directions enabled; 890 is still the normal one.
TEST(RuleFense, ExtremeSensitivityNeedsBothDirections) {
    const struct {
        uint32_t status;
        int sensity;
        size_t alerts;
    } cases[] = {{0x1, 890, 1}, {0x1, 900, 0}, {0x1, 1000, 0}, {0x5, 900, 1}};
    for (const auto& c : cases) {
        ModuleRun run("iaa_alert_fense", fenseRule(c.status, c.sensity));
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 120,
                            [](int f) { return std::vector<Track>{walker(4, f, 500, 200, 800)}; });
        EXPECT_EQ(seen.size(), c.alerts) << c.status << " at " << c.sensity;
    }
}

// At extreme sensitivity the upper wire arms a direction when its count is one above the frame
// threshold, the lower wire when it equals it, each tested right after its own crossing was
// counted. With the wires 10 apart, passed at 5 a frame, both count in the same frames from the
// third on: after the upper wire the count is 3, after the lower one 4, so neither arms and
// nothing alarms; with the wires far apart the upper wire alone counts up to 4 and arms.
TEST(RuleFense, ExtremeArmingComparesTheCountAfterEachWire) {
    const struct {
        int lower;
        size_t alerts;
    } cases[] = {{410, 0}, {600, 1}};
    for (const auto& c : cases) {
        RuleSpec spec = fenseRule(0x5, 900);
        spec.geo<zvivs_iaa_alert_fense_info_t>()->below_line =
            polyline({{100, c.lower}, {900, c.lower}});
        ModuleRun run("iaa_alert_fense", spec);
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 160, [](int f) {
            Track t = walker(4, f, 500, 200, 800, 5);
            t.h = 40;
            return std::vector<Track>{t};
        });
        EXPECT_EQ(seen.size(), c.alerts) << "lower wire at " << c.lower;
    }
}

// Crossing the lower wire first (both directions enabled), a box tall enough to touch the upper
// wire in that very frame counts the touch: the alarm comes in the fourth frame of the crossing.
TEST(RuleFense, ATouchInTheFrameOfTheFirstCrossingCounts) {
    // the lower wire 5 off the box's 10-step path, so that the first crossing frame is clear
    RuleSpec spec = fenseRule(0x5);
    spec.geo<zvivs_iaa_alert_fense_info_t>()->below_line = polyline({{100, 605}, {900, 605}});
    ModuleRun run("iaa_alert_fense", spec);
    ASSERT_EQ(run.create(), 0);
    auto path = [](int f) {
        Track t = walker(4, f, 500, 800, 200);
        t.h = 440;
        return std::vector<Track>{t};
    };
    int first = -1;
    for (int f = 0; f < 120 && first < 0; ++f)
        if (path(f)[0].cy < 605) first = f;
    // the box spans 220 either side: it reaches the upper wire (400) from the first crossing on
    ASSERT_LT(path(first)[0].cy - 220, 400);
    auto seen = runPath(run, 120, path);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_RIGHT_TO_LEFT);
    EXPECT_EQ(seen[0].frame, first + 3);
}

// The touch in the frame of the first crossing counts once: a box tall only in that frame, then
// 80 high walking on up, touches the upper wire again long after its direction count passed 3 and
// alarms in the frame of its third touch from then on (1 + 3 touches), not earlier.
TEST(RuleFense, TheTouchInTheFrameOfTheFirstCrossingCountsOnce) {
    RuleSpec spec = fenseRule(0x5);
    spec.geo<zvivs_iaa_alert_fense_info_t>()->below_line = polyline({{100, 605}, {900, 605}});
    ModuleRun run("iaa_alert_fense", spec);
    ASSERT_EQ(run.create(), 0);
    int first = -1;
    for (int f = 0; f < 120 && first < 0; ++f)
        if (walker(4, f, 500, 800, 200).cy < 605) first = f;
    auto path = [first](int f) {
        Track t = walker(4, f, 500, 800, 200);
        if (f == first) t.h = 440;
        return std::vector<Track>{t};
    };
    ASSERT_LT(path(first)[0].cy - 220, 400);
    int back = -1;  // the 80-high box reaches the upper wire again
    for (int f = first + 1; f < 120 && back < 0; ++f)
        if (path(f)[0].cy - 40 <= 400) back = f;
    ASSERT_GT(back, first + 5);
    auto seen = runPath(run, 120, path);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_RIGHT_TO_LEFT);
    EXPECT_EQ(seen[0].frame, back + 2);
}

// At extreme sensitivity a crossing of the lower wire arms the object (its snapshot waits in the
// lower wire's queue) and the alarm comes once its box has touched the upper wire in 3 frames,
// though it never crosses it.
TEST(RuleFense, ExtremeTakesTheLowerWiresArmingWhenTheBoxReachesTheUpperWire) {
    RuleSpec spec = fenseRule(0x5, 900);
    spec.geo<zvivs_iaa_alert_fense_info_t>()->below_line = polyline({{100, 605}, {900, 605}});
    ModuleRun run("iaa_alert_fense", spec);
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 120, [](int f) {
        // up from 800, standing at 420: the box (240 high) reaches the upper wire, its centre not
        Track t = walker(4, f, 500, 800, 420);
        t.h = 240;
        return std::vector<Track>{t};
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_RIGHT_TO_LEFT);
}

// At extreme sensitivity an object taking its upper-wire snapshot at the lower wire takes the
// snapshot's left-to-right count with it (4, the count it armed at), not the count it has run up
// since: a later arming at the wires compares that count.
TEST(RuleFense, ExtremeTakeOverCarriesTheSnapshotsLeftToRightCount) {
    ModuleRun run("iaa_alert_fense", fenseRule(0x5, 900));
    ASSERT_EQ(run.create(), 0);
    const auto countOf = [&run]() {
        const auto* head = static_cast<const balg_rule_handle_head_t*>(run.handle());
        const auto* c = static_cast<const balg_cross_counts_t*>(
            head->p_rule_input->p_rule_obj[0].p_rule_record);
        return c->left_to_right_cnt;
    };
    int f = 0;
    for (; f < 140 && run.alerts() == 0; ++f)
        ASSERT_EQ(run.frame({walker(4, f, 500, 200, 800)}), 0);
    ASSERT_EQ(run.alerts(), 1);
    // well past the lower wire: the count has grown beyond the one it armed at
    EXPECT_GT(walker(4, f - 1, 500, 200, 800).cy, 600);
    EXPECT_EQ(countOf(), 4);
}

// An alarmed object is re-armed only with its box clear of both wires: far from its alarm point but
// on the upper wire it stays alarmed.
TEST(RuleFense, AnObjectOnEitherWireIsNotReArmed) {
    ModuleRun run("iaa_alert_fense", fenseRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT));
    ASSERT_EQ(run.create(), 0);
    const auto stateOf = [&run]() {
        const auto* head = static_cast<const balg_rule_handle_head_t*>(run.handle());
        return static_cast<const int32_t*>(head->p_rule_input->p_rule_obj[0].p_rule_record)[0];
    };
    int f = 0;
    for (; f < 120 && run.alerts() == 0; ++f)
        ASSERT_EQ(run.frame({walker(4, f, 500, 200, 800)}), 0);
    ASSERT_EQ(run.alerts(), 1);
    ASSERT_EQ(stateOf(), BALG_RULE_STATE_ALERTED);
    for (int k = 0; k < 5; ++k) {
        ASSERT_EQ(run.frame({Track{4, 500, 400}}), 0);
        EXPECT_EQ(stateOf(), BALG_RULE_STATE_ALERTED) << "on the upper wire";
    }
    ASSERT_EQ(run.frame({Track{4, 500, 300}}), 0);
    EXPECT_EQ(stateOf(), BALG_RULE_STATE_IDLE) << "clear of both wires";
}

// The output takes only objects the tracker holds (state 2 or less): a decided alarm of an object
// it has lost goes out once the object is held again.
TEST(RuleCross, ALostObjectAlarmsWhenItIsHeldAgain) {
    const struct {
        const char* module;
        RuleSpec spec;
    } cases[] = {
        {"iaa_alert_fense", fenseRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT)},
        {"iaa_alert_line", lineRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT, {100, 512}, {900, 512})},
    };
    for (const auto& c : cases) {
        int held_alarm = -1;
        {
            ModuleRun run(c.module, c.spec);
            ASSERT_EQ(run.create(), 0);
            auto seen = runPath(
                run, 120, [](int f) { return std::vector<Track>{walker(4, f, 500, 200, 800)}; });
            ASSERT_EQ(seen.size(), 1u) << c.module;
            held_alarm = seen[0].frame;
        }
        ModuleRun run(c.module, c.spec);
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 120, [held_alarm](int f) {
            Track t = walker(4, f, 500, 200, 800);
            if (f >= held_alarm && f < held_alarm + 3) t.state = 3;
            return std::vector<Track>{t};
        });
        ASSERT_EQ(seen.size(), 1u) << c.module;
        EXPECT_EQ(seen[0].frame, held_alarm + 3) << c.module;
    }
}

TEST(RuleFrame, ControlCommandsAndHandleChecks) {
    ModuleRun run("iaa_alert_line",
                  lineRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT, {100, 512}, {900, 512}));
    ASSERT_EQ(run.create(), 0);
    int dummy = 1;
    EXPECT_EQ(run.control(ZVIVS_ALG_CMD_FLUSH, nullptr), -15);
    EXPECT_EQ(run.control(ZVIVS_ALG_CMD_FLUSH, &dummy), 0);
    EXPECT_EQ(run.control(ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP, &dummy), -2);
    // A picture of another size than the module works in is refused.
    balg_video_info_t v{};
    v.image.width = 1280;
    v.image.height = 720;
    v.rate = 30;
    EXPECT_EQ(run.control(ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &v), 0);
    EXPECT_EQ(run.frame({Track{1, 500, 200}}), -15);
    v.image.width = kWidth;
    v.image.height = kHeight;
    EXPECT_EQ(run.control(ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &v), 0);
    EXPECT_EQ(run.frame({Track{1, 500, 200}}), 0);
    // A write past the module's records breaks the second magic word.
    auto* head = static_cast<balg_rule_handle_head_t*>(run.handle());
    head->p_recheck_magic_num[0] = 0;
    EXPECT_EQ(run.frame({Track{1, 500, 200}}), -15);
    EXPECT_EQ(run.control(ZVIVS_ALG_CMD_FLUSH, &dummy), -15);
}

// The video update takes the engine's frames per second as they are (100 and more too: the engine
// has turned the camera's hundredths into frames already), keeps the new size and turns the
// rule's seconds into frames of the new rate.
TEST(RuleFrame, VideoUpdateTurnsTheRateIntoFramesAndRefillsTheThresholds) {
    RuleSpec s =
        standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t),
                     ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION,
                     sizeof(zvivs_funcfg_iaa_alert_region_t), ZVIVS_IAA_ALARM_STATUS_IN_REGION);
    s.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{300, 300}, {700, 300}, {700, 700}, {300, 700}});
    s.fn<zvivs_funcfg_iaa_alert_region_t>()->thresh_sec = 2;
    s.fn<zvivs_funcfg_iaa_alert_region_t>()->repeat_sec = 3;
    const struct {
        int32_t rate, fps;
    } cases[] = {{25, 25}, {12, 12}, {99, 99}, {100, 100}, {240, 240}};
    for (const auto& c : cases) {
        ModuleRun run("iaa_alert_in_region", s);
        ASSERT_EQ(run.create(), 0);
        const auto* head = static_cast<const balg_rule_handle_head_t*>(run.handle());
        ASSERT_EQ(head->fps, kFps);
        ASSERT_EQ(head->p_iaa_common->thresh_frame, 2 * kFps);
        balg_video_info_t v{};
        v.image.width = 1280;
        v.image.height = 720;
        v.rate = c.rate;
        ASSERT_EQ(run.control(ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &v), 0) << c.rate;
        EXPECT_EQ(head->fps, c.fps) << c.rate;
        EXPECT_EQ(head->img_size.width, 1280);
        EXPECT_EQ(head->img_size.height, 720);
        EXPECT_EQ(head->p_iaa_common->thresh_frame, 2 * c.fps) << c.rate;
        EXPECT_EQ(head->p_iaa_common->repeat_frame, 3 * c.fps) << c.rate;
    }
}

// A flush forgets every object the module follows: the next frame starts from none.
TEST(RuleFrame, FlushForgetsEveryObject) {
    for (const bool flush : {false, true}) {
        ModuleRun run("iaa_alert_line",
                      lineRule(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT, {100, 512}, {900, 512}));
        ASSERT_EQ(run.create(), 0);
        for (int f = 0; f < 3; ++f)
            ASSERT_EQ(run.frame({Track{1, 500, 200}, Track{2, 300, 200}}), 0);
        int any = 1;
        if (flush) {
            ASSERT_EQ(run.control(ZVIVS_ALG_CMD_FLUSH, &any), 0);
        }
        ASSERT_EQ(run.frame({}), 0);
        const auto* head = static_cast<const balg_rule_handle_head_t*>(run.handle());
        EXPECT_EQ(head->p_rule_input->rule_obj_nr, flush ? 0 : 2);
        EXPECT_EQ(run.output().obj_level_nr, flush ? 0 : 2);
        // an object seen again after the flush starts a trajectory of its own
        ASSERT_EQ(run.frame({Track{1, 500, 250}}), 0);
        EXPECT_EQ(loop_queue_get_size(head->p_rule_input->p_rule_obj[0].p_rule_traj_que),
                  flush ? 1 : 4);
    }
}

TEST(RuleFrame, CreateRefusesBadRules) {
    RuleSpec one_point = lineRule(1, {100, 512}, {900, 512});
    one_point.geo<zvivs_alert_line_info_t>()->alert_line.point_num = 1;
    ModuleRun a("iaa_alert_line", one_point);
    EXPECT_EQ(a.create(), -15);
    // a fence rule handed to the line module: its geometry is another layout
    ModuleRun b("iaa_alert_line", fenseRule(1));
    EXPECT_LT(b.create(), 0);
    // an unknown function type in the block
    RuleSpec unknown = lineRule(1, {100, 512}, {900, 512});
    unknown.fn<zvivs_iaa_func_head_t>()->func_type = 0x10999;
    ModuleRun c("iaa_alert_line", unknown);
    EXPECT_EQ(c.create(), -7);
    // a heap that the records outgrow (here 2000 bytes short of the answer) is refused
    ModuleRun d("iaa_alert_line", lineRule(1, {100, 512}, {900, 512}));
    EXPECT_EQ(d.create(2000), -1);
    EXPECT_EQ(d.handle(), nullptr) << "no handle is handed out";
}
