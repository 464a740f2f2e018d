// The region modules on generated tracks: a square region in the middle of the public space.
#include <gtest/gtest.h>

#include <random>

#include "plugins/ivs/behaviour/rules/balg_rule_region.h"
#include "plugins/ivs/behaviour/rules/test/rule_harness.h"

using namespace rulestest;

namespace {

constexpr int kWarm = 30;

RuleSpec regionRule(uint32_t func_type, uint32_t status, int thresh_sec = 0, int repeat_sec = 0) {
    RuleSpec s = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t), func_type,
                              sizeof(zvivs_funcfg_iaa_alert_region_t), status);
    s.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{300, 300}, {700, 300}, {700, 700}, {300, 700}});
    auto* f = s.fn<zvivs_funcfg_iaa_alert_region_t>();
    f->sensity = 50;
    f->thresh_sec = thresh_sec;
    f->repeat_sec = repeat_sec;
    return s;
}

// Warm-up at (x, from), then along y at `speed` per frame until `to`, then standing there.
Track walker(int id, int f, int x, int from, int to, int speed = 10, int start = kWarm) {
    Track t{id, x, from};
    if (f < start) return t;
    const int step = (f - start) * speed;
    t.cy = from < to ? std::min(from + step, to) : std::max(from - step, to);
    return t;
}

// One object standing still in legs: each leg a number of frames at one height and motion grade
// (grade 0 holds every alarm back).
struct Leg {
    int frames, y, grade;
};

struct LegRun {
    std::vector<AlertSeen> seen;
    std::vector<int> leg_start;  // the first frame of each leg
};

LegRun runLegs(ModuleRun& run, const std::vector<Leg>& legs) {
    LegRun r;
    std::vector<Track> frames;
    for (const Leg& l : legs) {
        r.leg_start.push_back(static_cast<int>(frames.size()));
        for (int k = 0; k < l.frames; ++k) {
            Track t{9, 500, l.y};
            t.grade = l.grade;
            frames.push_back(t);
        }
    }
    r.seen = runPath(run, static_cast<int>(frames.size()), [&frames](int f) {
        return std::vector<Track>{frames[static_cast<size_t>(f)]};
    });
    return r;
}

}  // namespace

TEST(RuleRegion, EnterAppearAndLeave) {
    struct Case {
        const char* what;
        uint32_t mask;
        int from, to;
        std::vector<uint32_t> statuses;
        int speed = 8;
    } cases[] = {
        {"enter",
         ZVIVS_IAA_ALARM_STATUS_ENTER_REGION,
         100,
         500,
         {ZVIVS_IAA_ALARM_STATUS_ENTER_REGION}},
        // walking through quickly, its oldest kept position never lies inside
        {"appear only: walks through", ZVIVS_IAA_ALARM_STATUS_APPER_REGION, 100, 900, {}, 30},
        {"appear",
         ZVIVS_IAA_ALARM_STATUS_APPER_REGION,
         500,
         500,
         {ZVIVS_IAA_ALARM_STATUS_APPER_REGION}},
        {"leave",
         ZVIVS_IAA_ALARM_STATUS_EXIT_REGION,
         500,
         900,
         {ZVIVS_IAA_ALARM_STATUS_EXIT_REGION}},
        {"leave never inside", ZVIVS_IAA_ALARM_STATUS_EXIT_REGION, 100, 200, {}},
        // after the enter alarm the object walks out: the armed leave judgement still alarms
        {"enter then leave",
         ZVIVS_IAA_ALARM_STATUS_ENTER_REGION | ZVIVS_IAA_ALARM_STATUS_EXIT_REGION,
         100,
         950,
         {ZVIVS_IAA_ALARM_STATUS_ENTER_REGION, ZVIVS_IAA_ALARM_STATUS_EXIT_REGION}},
        // quickly out: the box is clear of the region (keep-away) while the leave judgement is only
        // armed
        {"enter then leave quickly",
         ZVIVS_IAA_ALARM_STATUS_ENTER_REGION | ZVIVS_IAA_ALARM_STATUS_EXIT_REGION,
         100,
         1000,
         {ZVIVS_IAA_ALARM_STATUS_ENTER_REGION, ZVIVS_IAA_ALARM_STATUS_EXIT_REGION},
         50},
    };
    for (const Case& c : cases) {
        ModuleRun run("iaa_alert_region",
                      regionRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, c.mask));
        ASSERT_EQ(run.create(), 0) << c.what;
        auto seen = runPath(run, 160, [&](int f) {
            return std::vector<Track>{walker(11, f, 500, c.from, c.to, c.speed)};
        });
        ASSERT_EQ(seen.size(), c.statuses.size()) << c.what;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].status, c.statuses[i]) << c.what;
            EXPECT_EQ(seen[i].id, 11);
        }
    }
}

// Leaving is counted only after more than two frames inside: the object stands above the region,
// is inside for `inside` frames, then stands below it.
TEST(RuleRegion, LeaveCountsOnlyAfterMoreThanTwoFramesInside) {
    for (const int inside : {2, 3}) {
        ModuleRun run("iaa_alert_region", regionRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION,
                                                     ZVIVS_IAA_ALARM_STATUS_EXIT_REGION));
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 80, [inside](int f) {
            const int y = f < kWarm ? 100 : f < kWarm + inside ? 500 : 900;
            return std::vector<Track>{Track{6, 500, y}};
        });
        ASSERT_EQ(seen.size(), inside > 2 ? 1u : 0u) << "inside " << inside;
        if (!seen.empty()) {
            EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_EXIT_REGION);
            // counted from the first frame below: armed at 3, decided at 4
            EXPECT_EQ(seen[0].frame, kWarm + inside + 3);
        }
    }
}

TEST(RuleRegion, EnterAlarmsInTheFourthFrameInsideAndReArmsAfterLeaving) {
    ModuleRun run("iaa_alert_region", regionRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION,
                                                 ZVIVS_IAA_ALARM_STATUS_ENTER_REGION));
    ASSERT_EQ(run.create(), 0);
    int inside = 0, at = -1;
    // in, out below the region, back in
    auto seen = runPath(run, 220, [&](int f) {
        Track t = f < 110 ? walker(2, f, 500, 100, 900, 10) : walker(2, f, 500, 900, 500, 10, 110);
        const bool in = t.cy > 300 && t.cy < 700;
        if (in && f < 110) ++inside;
        if (at < 0 && in && inside == 4) at = f;
        return std::vector<Track>{t};
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].frame, at);
    EXPECT_GE(seen[1].frame, 130);
}

TEST(RuleRegion, ZeroThresholdAlarmsAnObjectCountedFromItsFirstFrame) {
    // With the in-region bit the thresholds come from seconds; 0 s gives a threshold of 0 frames.
    ModuleRun run("iaa_alert_region", regionRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION,
                                                 ZVIVS_IAA_ALARM_STATUS_APPER_REGION |
                                                     ZVIVS_IAA_ALARM_STATUS_IN_REGION));
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 40, [](int) { return std::vector<Track>{Track{3, 500, 500}}; });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_APPER_REGION);
    // in the first frame the tracker-motion filter lets it pass (more than 7 frames seen)
    EXPECT_EQ(seen[0].frame, 7);
}

TEST(RuleRegion, FullAlertListAndDeletedObjects) {
    ModuleRun run(
        "iaa_alert_region",
        regionRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, ZVIVS_IAA_ALARM_STATUS_APPER_REGION),
        2);
    ASSERT_EQ(run.create(), 0);
    // five objects appear together: two alarms per frame
    std::vector<int> per_frame, ids;
    for (int f = 0; f < 20; ++f) {
        std::vector<Track> tracks;
        for (int i = 0; i < 5; ++i) tracks.push_back(Track{20 + i, 350 + 70 * i, 500});
        ASSERT_EQ(run.frame(tracks), 0);
        if (run.alerts() > 0 || !per_frame.empty()) per_frame.push_back(run.alerts());
        for (int i = 0; i < run.alerts(); ++i) ids.push_back(run.alertId(i));
    }
    ASSERT_GE(per_frame.size(), 4u);
    EXPECT_EQ(per_frame[0], 2);
    EXPECT_EQ(per_frame[1], 2);
    EXPECT_EQ(per_frame[2], 1);
    EXPECT_EQ(per_frame[3], 0);
    EXPECT_EQ(ids, (std::vector<int>{20, 21, 22, 23, 24}));
    // an object reported deleted leaves the module's objects in that frame; the others stay
    ASSERT_EQ(run.frame({Track{20, 350, 500, 40, 80, BALG_TBA_OBJ_STATE_DELETED}}), 0);
    EXPECT_EQ(run.output().obj_level_nr, 4);
}

// Each of the four object filters holds a region alarm back: type, size, geometry motion and
// tracker motion. The object appears in the middle of the region.
TEST(RuleRegion, EveryFilterHoldsTheAlarmBack) {
    for (const FilterCase& c : filterCases()) {
        RuleSpec spec = regionRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION,
                                   ZVIVS_IAA_ALARM_STATUS_APPER_REGION);
        c.applyTo(spec);
        ModuleRun run("iaa_alert_region", spec);
        ASSERT_EQ(run.create(), 0) << c.what;
        auto seen = runPath(run, 60, [&c](int) {
            Track t{3, 500, 500};
            c.applyTo(t);
            return std::vector<Track>{t};
        });
        EXPECT_EQ(seen.size(), filterCaseAlerts(c, true)) << c.what;
    }
}

// An armed judgement alarms only with the object on its side of the region: a leave judgement
// armed while the object was filtered outside waits through its return inside and alarms once it
// is outside again; an enter judgement armed while it was filtered inside does not alarm outside.
TEST(RuleRegion, ADecidedAlarmNeedsTheObjectOnItsSide) {
    const struct {
        const char* what;
        uint32_t mask;
        std::vector<Leg> legs;
        uint32_t status;
        size_t leg;  // the leg whose first frame alarms
        int into;    // frames into it
    } cases[] = {
        {"leave",
         ZVIVS_IAA_ALARM_STATUS_EXIT_REGION,
         {{10, 500, 7}, {8, 850, 0}, {4, 500, 7}, {8, 850, 7}},
         ZVIVS_IAA_ALARM_STATUS_EXIT_REGION,
         3,
         0},
        // outside the armed enter judgement is reset by the keep-away test after three frames, so
        // back inside it counts again: armed at 3, decided at 4
        {"enter",
         ZVIVS_IAA_ALARM_STATUS_ENTER_REGION,
         {{10, 850, 7}, {8, 500, 0}, {4, 850, 7}, {8, 500, 7}},
         ZVIVS_IAA_ALARM_STATUS_ENTER_REGION,
         3,
         3},
    };
    for (const auto& c : cases) {
        ModuleRun run("iaa_alert_region",
                      regionRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, c.mask));
        ASSERT_EQ(run.create(), 0) << c.what;
        const LegRun r = runLegs(run, c.legs);
        ASSERT_EQ(r.seen.size(), 1u) << c.what;
        EXPECT_EQ(r.seen[0].status, c.status) << c.what;
        EXPECT_EQ(r.seen[0].frame, r.leg_start[c.leg] + c.into) << c.what;
    }
}

// A leave judgement armed but held back outside, the enter judgement idle: after three frames
// clear of the region the keep-away cuts the trajectory there, so the object that was first seen
// inside now comes back in from outside and alarms as entering; the armed leave then alarms as
// soon as it is outside again.
TEST(RuleRegion, KeepingAwayWithOnlyAnArmedLeaveMakesTheReturnAnEntry) {
    ModuleRun run("iaa_alert_region", regionRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION,
                                                 ZVIVS_IAA_ALARM_STATUS_ENTER_REGION |
                                                     ZVIVS_IAA_ALARM_STATUS_EXIT_REGION));
    ASSERT_EQ(run.create(), 0);
    const LegRun r = runLegs(run, {{10, 500, 7}, {8, 850, 0}, {6, 500, 7}, {8, 850, 7}});
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_EQ(r.seen[0].status, ZVIVS_IAA_ALARM_STATUS_ENTER_REGION);
    EXPECT_EQ(r.seen[0].frame, r.leg_start[2] + 3);  // armed at 3, decided at 4
    EXPECT_EQ(r.seen[1].status, ZVIVS_IAA_ALARM_STATUS_EXIT_REGION);
    EXPECT_EQ(r.seen[1].frame, r.leg_start[3]);
}

// An alarmed object is re-armed after three frames wholly outside once it has moved more than 67
// from its alarm point, or more than a third of its larger alarm side. It appears just inside the
// lower edge and then waits `away` below its alarm point, its box clear of the region.
TEST(RuleRegion, ReArmsOnlyFarEnoughFromTheAlarmPoint) {
    const struct {
        int w, away;
        bool rearmed;
    } cases[] = {
        {300, 60, false},  // a third of the width is 100: only the 67 counts
        {300, 75, true},
        {120, 37, false},  // a third of the width is 40
        {120, 45, true},
    };
    for (const auto& c : cases) {
        ModuleRun run("iaa_alert_region", regionRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION,
                                                     ZVIVS_IAA_ALARM_STATUS_APPER_REGION));
        ASSERT_EQ(run.create(), 0);
        const auto stateOf = [&run]() {
            const auto* head = static_cast<const balg_rule_handle_head_t*>(run.handle());
            return static_cast<const int32_t*>(head->p_rule_input->p_rule_obj[0].p_rule_record)[0];
        };
        Track t{5, 500, 690, c.w, 20};
        int f = 0;
        for (; f < 30 && run.alerts() == 0; ++f) ASSERT_EQ(run.frame({t}), 0);
        ASSERT_EQ(run.alerts(), 1) << "w " << c.w;
        t.cy += c.away;
        for (int k = 0; k < 5; ++k) ASSERT_EQ(run.frame({t}), 0);
        EXPECT_EQ(stateOf(), c.rearmed ? BALG_RULE_STATE_IDLE : BALG_RULE_STATE_ALERTED)
            << "w " << c.w << " away " << c.away;
    }
}

// The output takes only objects the tracker holds (state 2 or less): the decided alarm of an
// object it has lost goes out once the object is held again.
TEST(RuleRegion, ALostObjectAlarmsWhenItIsHeldAgain) {
    const RuleSpec spec =
        regionRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, ZVIVS_IAA_ALARM_STATUS_APPER_REGION);
    int held_alarm = -1;
    {
        ModuleRun run("iaa_alert_region", spec);
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 40, [](int) { return std::vector<Track>{Track{3, 500, 500}}; });
        ASSERT_EQ(seen.size(), 1u);
        held_alarm = seen[0].frame;
    }
    ModuleRun run("iaa_alert_region", spec);
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 40, [held_alarm](int f) {
        Track t{3, 500, 500};
        if (f >= held_alarm && f < held_alarm + 3) t.state = 3;
        return std::vector<Track>{t};
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].frame, held_alarm + 3);
    EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_APPER_REGION);
}

// The feedback level of an object whose judgements are both idle follows its counts: inside in
// its first two frames (appear is not asked for: not counted), outside long enough for its oldest
// kept position to lie outside, then entering for two frames and leaving for one.
TEST(RuleRegion, FeedbackLevelOfAnIdleObjectFollowsItsCounts) {
    ModuleRun run("iaa_alert_region", regionRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION,
                                                 ZVIVS_IAA_ALARM_STATUS_ENTER_REGION |
                                                     ZVIVS_IAA_ALARM_STATUS_EXIT_REGION));
    ASSERT_EQ(run.create(), 0);
    std::vector<int> levels;
    for (int f = 0; f < 25; ++f) {
        const bool inside = f < 2 || f == 22 || f == 23;
        ASSERT_EQ(run.frame({inside ? Track{1, 500, 500} : Track{1, 500, 900}}), 0);
        ASSERT_EQ(run.alerts(), 0);
        levels.push_back(run.output().p_obj_level[0].level);
    }
    EXPECT_EQ(levels[0], 3) << "inside, nothing counted for enter";
    EXPECT_EQ(levels[22], 4) << "entered once";
    EXPECT_EQ(levels[23], 5) << "entered twice";
    EXPECT_EQ(levels[24], 5) << "entered twice, left once";
}

// The polygon with its box answers as the polygon alone, for points and for the keep-away tests of
// boxes: random polygons (some wider than the box is used for, some with corners sharing rows)
// and points on and around them, some on their corners' rows and columns.
TEST(RuleRegion, TheBoxedPolygonAnswersAsThePolygon) {
    std::mt19937 rng(7);
    long outside = 0;
    int boxed = 0;
    for (int k = 0; k < 400; ++k) {
        zvivs_polyline_t poly{};
        const int span = k % 5 == 0 ? 12000 : 1024;
        poly.point_num = 3 + rng() % 8;
        // Every third polygon on a coarse grid: corners sharing rows and columns, level edges.
        const int grid = k % 3 == 1 ? 128 : 1;
        for (uint32_t i = 0; i < poly.point_num; ++i) {
            poly.points[i].x =
                static_cast<int16_t>(static_cast<int>(rng() % span) / grid * grid - span / 8);
            poly.points[i].y =
                static_cast<int16_t>(static_cast<int>(rng() % span) / grid * grid - span / 8);
        }
        balg_region_box_t box;
        balg_region_box(&poly, &box);
        boxed += box.boxed;
        for (int t = 0; t < 200; ++t) {
            point_size_t p{};
            const zvivs_point_t& c = poly.points[rng() % poly.point_num];
            // Half on a corner's row or column, the others anywhere about the polygon.
            p.x = static_cast<int16_t>(
                t % 4 == 0 ? c.x : static_cast<int>(rng() % (span + 400)) - 200 - span / 8);
            p.y = static_cast<int16_t>(
                t % 4 == 1 ? c.y : static_cast<int>(rng() % (span + 400)) - 200 - span / 8);
            if (t % 4 == 2) p = point_size_t{c.x, c.y, 0, 0};
            ASSERT_EQ(balg_region_point_inside(&poly, &p), balg_region_box_inside(&box, &p))
                << "polygon " << k << " point (" << p.x << ", " << p.y << ")";
            // The keep-away test of a box there, far from its alarm position.
            rule_obj o{};
            o.traj_position_size[BALG_POS_CURRENT] = p;
            o.traj_position_size[BALG_POS_CURRENT].width = static_cast<int32_t>(rng() % 300) - 20;
            o.traj_position_size[BALG_POS_CURRENT].height = static_cast<int32_t>(rng() % 300) - 20;
            o.traj_position_size[BALG_POS_ALARM].x = static_cast<int16_t>(p.x + 500);
            int32_t d1 = 0, d2 = 0;
            ASSERT_EQ(balg_region_keep_away(&o, &poly, nullptr),
                      balg_region_keep_away_boxed(&o, &box, nullptr));
            ASSERT_EQ(balg_region_delayed_away(&o, &poly, &d1, nullptr),
                      balg_region_delayed_away_boxed(&o, &box, &d2, nullptr));
            ASSERT_EQ(d1, d2);
            outside += p.x < box.x0 || p.x >= box.x1 || p.y < box.y0 || p.y >= box.y1;
        }
    }
    EXPECT_GT(outside, 10000);
    EXPECT_GT(boxed, 300);
    EXPECT_LT(boxed, 400);
}

// A judgement armed in the frame its count reaches the threshold (3 frames) asks for the closest
// following (level 6) in that frame, before its alarm in the next one drops the level to 1.
TEST(RuleRegion, FeedbackLevelRisesToSixInTheFrameTheJudgementIsArmed) {
    struct Case {
        const char* what;
        uint32_t mask;
        bool insideFirst;
        uint32_t status;
    } cases[] = {
        {"leave", ZVIVS_IAA_ALARM_STATUS_EXIT_REGION, true, ZVIVS_IAA_ALARM_STATUS_EXIT_REGION},
        {"enter", ZVIVS_IAA_ALARM_STATUS_ENTER_REGION, false, ZVIVS_IAA_ALARM_STATUS_ENTER_REGION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleRun run("iaa_alert_region",
                      regionRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, c.mask));
        ASSERT_EQ(run.create(), 0);
        // Five frames on the first side (long enough for the oldest kept position to stay
        // there), then four on the other side: counted 1, 2, 3 (armed), 4 (alarm).
        std::vector<int> levels;
        int alerts = 0;
        for (int f = 0; f < 9; ++f) {
            const bool inside = (f < 5) == c.insideFirst;
            ASSERT_EQ(run.frame({inside ? Track{1, 500, 500} : Track{1, 500, 900}}), 0);
            alerts += run.alerts();
            if (f == 8 && run.alerts() == 1) {
                EXPECT_EQ(run.status(0), c.status);
            }
            levels.push_back(run.output().p_obj_level[0].level);
        }
        EXPECT_EQ(alerts, 1);
        EXPECT_EQ(levels[5], 4);
        EXPECT_EQ(levels[6], 5);
        EXPECT_EQ(levels[7], 6) << "armed";
        EXPECT_EQ(levels[8], 1) << "alarmed";
    }
}

// With a threshold of 0 one frame inside alarms; the object that then stays clear of the region
// is re-armed even though it has been inside in one frame only, and alarms again on its return.
TEST(RuleRegion, AnObjectInsideForOneFrameIsReArmedAfterKeepingAway) {
    ModuleRun run("iaa_alert_region", regionRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION,
                                                 ZVIVS_IAA_ALARM_STATUS_ENTER_REGION |
                                                     ZVIVS_IAA_ALARM_STATUS_IN_REGION));
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, kWarm + 11, [](int f) {
        const bool inside = f == kWarm || f == kWarm + 10;
        return std::vector<Track>{inside ? Track{4, 500, 500} : Track{4, 500, 900}};
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].frame, kWarm);
    EXPECT_EQ(seen[1].frame, kWarm + 10);
    EXPECT_EQ(seen[1].status, ZVIVS_IAA_ALARM_STATUS_ENTER_REGION);
}
