// The dwell modules (in-region, move, wander, stay, stop, run) on generated tracks inside a square
// region in the middle of the public space.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <string>

#include "plugins/ivs/behaviour/engine/base/base_convert.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"
#include "plugins/ivs/behaviour/rules/balg_rule_region.h"
#include "plugins/ivs/behaviour/rules/test/rule_harness.h"

using namespace rulestest;

namespace {

template <class Block>
RuleSpec dwellRule(uint32_t func_type, uint32_t status) {
    RuleSpec s = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t), func_type,
                              sizeof(Block), status);
    s.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{300, 300}, {700, 300}, {700, 700}, {300, 700}});
    return s;
}

RuleSpec inRegionRule(int thresh_sec, int repeat_sec, int min_obj, int max_obj, int sensity = 50) {
    RuleSpec s = dwellRule<zvivs_funcfg_iaa_alert_region_t>(
        ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, ZVIVS_IAA_ALARM_STATUS_IN_REGION);
    auto* f = s.fn<zvivs_funcfg_iaa_alert_region_t>();
    f->thresh_sec = thresh_sec;
    f->repeat_sec = repeat_sec;
    f->min_obj_nr = min_obj;
    f->max_obj_nr = max_obj;
    f->sensity = sensity;
    return s;
}

std::vector<int> framesOf(const std::vector<AlertSeen>& seen) {
    std::vector<int> f;
    for (const AlertSeen& a : seen) f.push_back(a.frame);
    return f;
}

}  // namespace

TEST(RuleInRegion, RepeatsEveryIntervalAfterTheThreshold) {
    // T = 2 s = 50 frames, R = 1 s = 25 frames; counted from its 8th frame (tracker-motion filter)
    ModuleRun run("iaa_alert_in_region", inRegionRule(2, 1, 0, 10));
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 120, [](int) { return std::vector<Track>{Track{1, 500, 500}}; });
    ASSERT_EQ(seen.size(), 3u);
    const std::vector<int> f = framesOf(seen);
    EXPECT_EQ(f[0], 7 + 50);     // count 51
    EXPECT_EQ(f[1] - f[0], 24);  // count 75 = T + R
    EXPECT_EQ(f[2] - f[1], 25);  // count 100 = T + 2R
    for (const AlertSeen& a : seen) EXPECT_EQ(a.status, ZVIVS_IAA_ALARM_STATUS_IN_REGION);
}

TEST(RuleInRegion, ObjectNumberOutsideTheBoundsHoldsTheAlarm) {
    ModuleRun run("iaa_alert_in_region", inRegionRule(1, 0, 0, 1));
    ASSERT_EQ(run.create(), 0);
    // two objects inside until frame 60, then the second one is gone
    auto seen = runPath(run, 90, [](int f) {
        std::vector<Track> t{Track{1, 400, 500}};
        if (f < 60) t.push_back(Track{2, 600, 500, 40, 80, 1});
        if (f == 60) t.push_back(Track{2, 600, 500, 40, 80, BALG_TBA_OBJ_STATE_DELETED});
        return t;
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, 1);
    EXPECT_EQ(seen[0].frame, 60);  // the deleted object has left the count in that frame
}

TEST(RuleInRegion, AfterTheAlarmAStillObjectGoesOnCounting) {
    // Still from frame 60 on (the motion filters hold back an object not yet alarmed): the
    // alarmed one keeps counting towards its repeats.
    ModuleRun run("iaa_alert_in_region", inRegionRule(2, 1, 0, 10));
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 120, [](int f) {
        Track t{1, 500, 500};
        if (f >= 60) t.grade = 0;
        return std::vector<Track>{t};
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(framesOf(seen), (std::vector<int>{57, 81, 106}));
}

TEST(RuleInRegion, ObjectNumberBoundsAreInclusive) {
    struct Case {
        int min_obj, max_obj;
        size_t alerts;
    };
    // one object inside
    for (const Case& c : {Case{1, 1, 1}, Case{0, 0, 0}, Case{2, 3, 0}, Case{0, 1, 1}}) {
        ModuleRun run("iaa_alert_in_region", inRegionRule(1, 0, c.min_obj, c.max_obj));
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 60, [](int) { return std::vector<Track>{Track{1, 500, 500}}; });
        EXPECT_EQ(seen.size(), c.alerts) << c.min_obj << "-" << c.max_obj;
    }
}

TEST(RuleInRegion, ZeroThresholdAlarmsAnObjectCountedFromItsFirstFrame) {
    // sensitivity 10: no motion filter holds the count back, so it counts from the first frame
    ModuleRun run("iaa_alert_in_region", inRegionRule(0, 0, 0, 10, 100));
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 30, [](int) { return std::vector<Track>{Track{1, 500, 500}}; });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].frame, 0);
}

// An alarmed object is re-armed once it has lain wholly outside, away from its alarm position, in
// three frames: it alarms again when back inside for the threshold; two frames outside are not
// enough. Object id 0 is an id like any other.
TEST(RuleInRegion, ReArmedAfterThreeFramesOutside) {
    for (const int away : {2, 3}) {
        ModuleRun run("iaa_alert_in_region", inRegionRule(1, 0, 0, 10));
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 150, [away](int f) {
            const bool out = f >= 60 && f < 60 + away;
            return std::vector<Track>{out ? Track{0, 900, 900} : Track{0, 500, 500}};
        });
        ASSERT_EQ(seen.size(), away == 3 ? 2u : 1u) << "away " << away;
        EXPECT_EQ(seen[0].id, 0);
        EXPECT_LT(seen[0].frame, 60);
        if (seen.size() == 2) {
            // counted again from its return: above the threshold (25) in the 26th frame back
            EXPECT_EQ(seen[1].frame, 60 + away + 25);
        }
    }
}

// Frames outside only do not count: an object not yet alarmed keeps its count while it is out.
// Inside, 5 frames outside from frame 20, then inside: it alarms 5 frames later than one that
// stays.
TEST(RuleInRegion, TheCountWaitsWhileTheObjectIsOutside) {
    int frames[2] = {-1, -1};
    for (const int leaves : {0, 1}) {
        ModuleRun run("iaa_alert_in_region", inRegionRule(1, 0, 0, 10));
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 80, [leaves](int f) {
            const bool out = leaves && f >= 20 && f < 25;
            return std::vector<Track>{out ? Track{4, 900, 900} : Track{4, 500, 500}};
        });
        ASSERT_EQ(seen.size(), 1u) << "leaves " << leaves;
        frames[leaves] = seen[0].frame;
    }
    EXPECT_GT(frames[0], 25);
    EXPECT_EQ(frames[1], frames[0] + 5);
}

// Objects that the type or the size filter drops are neither counted nor part of the object number.
TEST(RuleInRegion, TypeOrSizeFilteredObjectsAreNeitherCountedNorInTheNumber) {
    const struct {
        const char* what;
        uint32_t iaa_type;
        int least_size;
        int min_obj;
        std::vector<Track> tracks;
        size_t alerts;
    } cases[] = {
        {"a person for a vehicle rule", 0x4, 0, 0, {Track{1, 500, 500}}, 0},
        {"a person below the least size", 1, 60, 0, {Track{1, 500, 500}}, 0},
        {"two people of the least size",
         1,
         60,
         2,
         {Track{1, 400, 500, 100, 100}, Track{2, 600, 500, 100, 100}},
         2},
        {"a small second person is not in the number",
         1,
         60,
         2,
         {Track{1, 400, 500, 100, 100}, Track{2, 600, 500}},
         0},
        {"two people", 0x2, 0, 2, {Track{1, 400, 500}, Track{2, 600, 500}}, 2},
        {"a vehicle for a person rule is not in the number",
         0x2,
         0,
         2,
         {Track{1, 400, 500}, Track{2, 600, 500, 40, 80, 1, 2}},
         0},
    };
    for (const auto& c : cases) {
        RuleSpec s = inRegionRule(1, 0, c.min_obj, 10);
        s.fn<zvivs_funcfg_iaa_alert_region_t>()->iaa_type = c.iaa_type;
        if (c.least_size > 0) leastSize(s, c.least_size);
        ModuleRun run("iaa_alert_in_region", s);
        ASSERT_EQ(run.create(), 0) << c.what;
        auto seen = runPath(run, 60, [&c](int) { return c.tracks; });
        EXPECT_EQ(seen.size(), c.alerts) << c.what;
    }
}

// An armed object alarms only inside: held back by the object number (at most 1) while a second
// object is there, it waits outside while the other one alarms, and alarms once back inside.
TEST(RuleInRegion, AnArmedObjectAlarmsOnlyInside) {
    ModuleRun run("iaa_alert_in_region", inRegionRule(1, 0, 0, 1));
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 70, [](int f) {
        std::vector<Track> t;
        t.push_back(f >= 40 && f < 45 ? Track{1, 500, 900} : Track{1, 450, 500});
        if (f < 45) t.push_back(Track{2, 550, 500});
        if (f == 45) t.push_back(Track{2, 550, 500, 40, 80, BALG_TBA_OBJ_STATE_DELETED});
        return t;
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, 2);
    EXPECT_EQ(seen[0].frame, 40);
    EXPECT_EQ(seen[1].id, 1);
    EXPECT_EQ(seen[1].frame, 45) << "back inside, alone";
}

// An armed object that the size filter drops alarms only once it passes it again: held back by the
// object number (at most 1) while a second object is there, it shrinks below the least size as the
// other leaves, and alarms once it is large enough again.
TEST(RuleInRegion, AnArmedObjectAlarmsOnlyWhileItPassesTheSizeFilter) {
    RuleSpec s = inRegionRule(1, 0, 0, 1);
    leastSize(s, 60);
    ModuleRun run("iaa_alert_in_region", s);
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 70, [](int f) {
        std::vector<Track> t{f >= 40 && f < 45 ? Track{1, 450, 500} : Track{1, 450, 500, 100, 100}};
        if (f < 40) t.push_back(Track{2, 600, 500, 100, 100});
        if (f == 40) t.push_back(Track{2, 600, 500, 100, 100, BALG_TBA_OBJ_STATE_DELETED});
        return t;
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, 1);
    EXPECT_EQ(seen[0].frame, 45);
}

// After the keep-away re-arming the repeats count from the new first alarm again.
TEST(RuleInRegion, RepeatsStartAgainAfterReArming) {
    ModuleRun run("iaa_alert_in_region", inRegionRule(1, 1, 0, 10));
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 170, [](int f) {
        const bool out = f >= 90 && f < 93;
        return std::vector<Track>{out ? Track{1, 900, 900} : Track{1, 500, 500}};
    });
    std::vector<int> after;
    for (const AlertSeen& a : seen)
        if (a.frame >= 93) after.push_back(a.frame);
    // counted again from frame 93: above the threshold (25) at 118 (count 26), then at the counts
    // 50 and 75
    EXPECT_EQ(after, (std::vector<int>{118, 142, 167}));
}

TEST(RuleMove, MovingObjectInsideAlarmsAndRepeats) {
    RuleSpec s = dwellRule<zvivs_funcfg_iaa_move_detection_t>(ZVIVS_IAA_FUNC_TYPE_MOVE_DETECTION,
                                                              ZVIVS_IAA_ALARM_STATUS_OBJECT_MOVE);
    s.fn<zvivs_funcfg_iaa_move_detection_t>()->thresh_sec = 1;
    s.fn<zvivs_funcfg_iaa_move_detection_t>()->repeat_sec = 1;
    {
        ModuleRun run("iaa_alert_move", s);
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 90, [](int f) {
            return std::vector<Track>{Track{1, 400 + (f % 40) * 5, 500}};
        });
        ASSERT_EQ(seen.size(), 3u);  // counts 26, 50, 75
        EXPECT_EQ(seen[0].frame, 25);
        EXPECT_EQ(seen[1].frame, 49);
        EXPECT_EQ(seen[2].frame, 74);
        EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_OBJECT_MOVE);
    }
    {
        // at least two unfiltered objects in the scene
        s.fn<zvivs_funcfg_iaa_move_detection_t>()->min_obj_nr = 2;
        ModuleRun run("iaa_alert_move", s);
        ASSERT_EQ(run.create(), 0);
        EXPECT_TRUE(runPath(run, 60, [](int f) {
                        return std::vector<Track>{Track{1, 400 + f * 2, 500}};
                    }).empty());
    }
    {
        // without the move state nothing is counted
        s.fn<zvivs_funcfg_iaa_move_detection_t>()->min_obj_nr = 0;
        s.fn<zvivs_iaa_func_head_t>()->status = ZVIVS_IAA_ALARM_STATUS_IN_REGION;
        ModuleRun run("iaa_alert_move", s);
        ASSERT_EQ(run.create(), 0);
        EXPECT_TRUE(runPath(run, 60, [](int f) {
                        return std::vector<Track>{Track{1, 400 + f * 2, 500}};
                    }).empty());
    }
}

TEST(RuleMove, UpperObjectBoundAndScanMode) {
    RuleSpec s = dwellRule<zvivs_funcfg_iaa_move_detection_t>(ZVIVS_IAA_FUNC_TYPE_MOVE_DETECTION,
                                                              ZVIVS_IAA_ALARM_STATUS_OBJECT_MOVE);
    s.fn<zvivs_funcfg_iaa_move_detection_t>()->thresh_sec = 1;
    s.fn<zvivs_funcfg_iaa_move_detection_t>()->repeat_sec = 10;
    struct Case {
        int max_obj;
        bool still, scan;
        size_t alerts;
    };
    // two objects inside; "still": a motion grade that the geometry-motion filter holds back
    for (const Case& c :
         {Case{1, false, false, 0}, Case{2, false, false, 2}, Case{0, false, false, 2},
          Case{0, true, false, 0}, Case{0, true, true, 2}}) {
        s.fn<zvivs_funcfg_iaa_move_detection_t>()->max_obj_nr = c.max_obj;
        ModuleRun run("iaa_alert_move", s);
        ASSERT_EQ(run.create(), 0);
        run.param().debug_param.scan_enable = c.scan ? 1 : 0;
        auto seen = runPath(run, 40, [&c](int f) {
            std::vector<Track> t{Track{1, 400 + (f % 40) * 5, 400},
                                 Track{2, 400 + (f % 40) * 5, 600}};
            if (c.still)
                for (Track& k : t) k.grade = 0;
            return t;
        });
        EXPECT_EQ(seen.size(), c.alerts)
            << "max " << c.max_obj << " still " << c.still << " scan " << c.scan;
    }
}

namespace {

RuleSpec moveRule(int thresh_sec, int repeat_sec, int min_obj = 0, int max_obj = 0) {
    RuleSpec s = dwellRule<zvivs_funcfg_iaa_move_detection_t>(ZVIVS_IAA_FUNC_TYPE_MOVE_DETECTION,
                                                              ZVIVS_IAA_ALARM_STATUS_OBJECT_MOVE);
    auto* f = s.fn<zvivs_funcfg_iaa_move_detection_t>();
    f->thresh_sec = thresh_sec;
    f->repeat_sec = repeat_sec;
    f->min_obj_nr = min_obj;
    f->max_obj_nr = max_obj;
    return s;
}

RuleSpec wanderRule(int thresh_sec, int repeat_sec = 0, int obj_nr = 0) {
    RuleSpec s = dwellRule<zvivs_funcfg_iaa_suspicious_human_t>(
        ZVIVS_IAA_FUNC_TYPE_SUSPICIOUS_HUMAN_DETECTION, ZVIVS_IAA_ALARM_STATUS_WANDER_REGION);
    auto* f = s.fn<zvivs_funcfg_iaa_suspicious_human_t>();
    f->thresh_sec = thresh_sec;
    f->repeat_sec = repeat_sec;
    f->obj_nr = obj_nr;
    return s;
}

RuleSpec stayRule(int thresh_sec) {
    RuleSpec s = dwellRule<zvivs_funcfg_iaa_suspicious_human_t>(
        ZVIVS_IAA_FUNC_TYPE_SUSPICIOUS_HUMAN_DETECTION, ZVIVS_IAA_ALARM_STATUS_STAY_REGION);
    s.fn<zvivs_funcfg_iaa_suspicious_human_t>()->thresh_sec = thresh_sec;
    return s;
}

RuleSpec stopRule(int thresh_sec) {
    RuleSpec s = dwellRule<zvivs_funcfg_iaa_object_surveillance_t>(
        ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE, ZVIVS_IAA_ALARM_STATUS_VEHICLE_STOP);
    s.fn<zvivs_funcfg_iaa_object_surveillance_t>()->thresh_sec = thresh_sec;
    return s;
}

RuleSpec runRule(int thresh_sec) {
    RuleSpec s = dwellRule<zvivs_funcfg_iaa_exception_run_t>(
        ZVIVS_IAA_FUNC_TYPE_EXCEPTION_RUN_DETECTION, ZVIVS_IAA_ALARM_STATUS_EXCEPTION_RUN);
    s.fn<zvivs_funcfg_iaa_exception_run_t>()->thresh_sec = thresh_sec;
    return s;
}

}  // namespace

// The object number counts the unfiltered objects wherever they are, inside the region or not.
TEST(RuleMove, TheObjectNumberCountsUnfilteredObjectsAnywhere) {
    const struct {
        const char* what;
        int other_type;
        size_t alerts;
    } cases[] = {
        {"a second person outside", 1, 1},
        {"a vehicle outside, filtered for a person rule", 2, 0},
    };
    for (const auto& c : cases) {
        RuleSpec s = moveRule(1, 10, 2, 10);
        s.fn<zvivs_funcfg_iaa_move_detection_t>()->iaa_type = 0x2;
        ModuleRun run("iaa_alert_move", s);
        ASSERT_EQ(run.create(), 0) << c.what;
        auto seen = runPath(run, 40, [&c](int) {
            return std::vector<Track>{Track{1, 500, 500},
                                      Track{2, 900, 900, 40, 80, 1, c.other_type}};
        });
        EXPECT_EQ(seen.size(), c.alerts) << c.what;
    }
}

// An armed object alarms only inside: counted past the threshold while still (held back by the
// geometry-motion filter), it moves outside and does not alarm there, and alarms once back inside.
TEST(RuleMove, AnArmedObjectAlarmsOnlyInside) {
    ModuleRun run("iaa_alert_move", moveRule(1, 10));
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 50, [](int f) {
        Track t = f >= 30 && f < 35 ? Track{1, 500, 900} : Track{1, 500, 500};
        if (f < 30) t.grade = 0;
        return std::vector<Track>{t};
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].frame, 35);
}

// After three frames wholly outside an alarmed object starts again from a count of 0: back inside
// it alarms once it has been counted past the threshold (25) again.
TEST(RuleMove, ReArmedAfterThreeFramesOutsideCountsAgain) {
    ModuleRun run("iaa_alert_move", moveRule(1, 10));
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 120, [](int f) {
        const bool out = f >= 40 && f < 43;
        return std::vector<Track>{out ? Track{1, 900, 900} : Track{1, 500, 500}};
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].frame, 25);
    EXPECT_EQ(seen[1].frame, 43 + 25);
}

// With as many objects as the module holds, the judgement reads no slot past the last object:
// what lies behind the object array (the first object's trajectory store) is no object, so each
// of the two alarms once at its threshold and the heap around the records stays as it was.
TEST(RuleMove, AFullObjectArrayIsJudgedUpToItsLastObjectOnly) {
    ModuleRun run("iaa_alert_move", moveRule(1, 10), 8, 2);
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 30, [](int f) {
        return std::vector<Track>{Track{1, 400 + (f % 20) * 5, 400},
                                  Track{2, 400 + (f % 20) * 5, 600}};
    });
    ASSERT_EQ(seen.size(), 2u);
    for (const AlertSeen& a : seen) EXPECT_EQ(a.frame, 25) << a.id;
    EXPECT_NE(seen[0].id, seen[1].id);
    EXPECT_TRUE(run.heapIntact());
}

// Each module's handle carries its own magic word at its start and its second copy behind its
// records.
TEST(RuleMove, MoveAndWanderHandlesCarryTheirMagicWords) {
    const struct {
        const char* name;
        RuleSpec rule;
        int32_t magic;
    } cases[] = {
        {"iaa_alert_move",
         dwellRule<zvivs_funcfg_iaa_move_detection_t>(ZVIVS_IAA_FUNC_TYPE_MOVE_DETECTION,
                                                      ZVIVS_IAA_ALARM_STATUS_OBJECT_MOVE),
         18},
        {"iaa_alert_wander",
         dwellRule<zvivs_funcfg_iaa_suspicious_human_t>(
             ZVIVS_IAA_FUNC_TYPE_SUSPICIOUS_HUMAN_DETECTION, ZVIVS_IAA_ALARM_STATUS_WANDER_REGION),
         29},
    };
    for (const auto& c : cases) {
        ModuleRun run(c.name, c.rule);
        ASSERT_EQ(run.create(), 0) << c.name;
        expectMagicWords(run, c.magic, c.name);
    }
}

TEST(RuleWander, SevenMovingFramesOfTwelveArmAndSixDoNot) {
    // At 12 frames per second a threshold of 1 s is 12 frames (share needed: above 0.5).
    for (const int moving : {7, 6}) {
        RuleSpec s = dwellRule<zvivs_funcfg_iaa_suspicious_human_t>(
            ZVIVS_IAA_FUNC_TYPE_SUSPICIOUS_HUMAN_DETECTION, ZVIVS_IAA_ALARM_STATUS_WANDER_REGION);
        s.fn<zvivs_funcfg_iaa_suspicious_human_t>()->thresh_sec = 1;
        ModuleRun run("iaa_alert_wander", s);
        ASSERT_EQ(run.create(), 0);
        balg_video_info_t v{};
        v.image.width = kWidth;
        v.image.height = kHeight;
        v.rate = 12;
        ASSERT_EQ(run.control(ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &v), 0);
        // each cycle of 12 frames: still first, then moving in `moving` of them
        auto seen = runPath(run, 120, [moving](int f) {
            Track t{1, 500, 500};
            t.grade = (f % 12) >= 12 - moving ? 7 : 0;
            return std::vector<Track>{t};
        });
        if (moving == 7) {
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_WANDER_REGION);
        } else {
            EXPECT_TRUE(seen.empty());
        }
    }
}

TEST(RuleWander, RepeatsCountEveryFrameInsideAndTheLeastObjectNumberHolds) {
    struct Case {
        int obj_nr;
        bool alarms;
    };
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
        RuleSpec s = dwellRule<zvivs_funcfg_iaa_suspicious_human_t>(
            ZVIVS_IAA_FUNC_TYPE_SUSPICIOUS_HUMAN_DETECTION, ZVIVS_IAA_ALARM_STATUS_WANDER_REGION);
        s.fn<zvivs_funcfg_iaa_suspicious_human_t>()->thresh_sec = 1;
        s.fn<zvivs_funcfg_iaa_suspicious_human_t>()->repeat_sec = 1;
        s.fn<zvivs_funcfg_iaa_suspicious_human_t>()->obj_nr = c.obj_nr;
        ModuleRun run("iaa_alert_wander", s);
        ASSERT_EQ(run.create(), 0);
        balg_video_info_t v{};
        v.image.width = kWidth;
        v.image.height = kHeight;
        v.rate = 12;  // T = R = 12 frames
        ASSERT_EQ(run.control(ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &v), 0);
        // still in 4 of every 12 frames: once alarmed, the still frames count as well
        auto seen = runPath(run, 120, [](int f) {
            Track t{1, 500, 500};
            t.grade = (f % 12) < 4 ? 0 : 7;
            return std::vector<Track>{t};
        });
        if (!c.alarms) {
            EXPECT_TRUE(seen.empty()) << c.obj_nr;
            continue;
        }
        ASSERT_GE(seen.size(), 3u) << c.obj_nr;
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_EQ(seen[i].frame - seen[i - 1].frame, 12) << c.obj_nr << " repeat " << i;
    }
}

// The share of moving frames a loiterer needs falls with the threshold T: above 0.5 up to 12
// frames, 0.4 up to 24, 0.3 up to 48, 0.2 up to 72, 0.15 up to 144, 0.1 beyond. An object inside
// from the start moves in a steady share s of its frames, between the shares of T and T + 1:
// never armed at T, armed at T + 1 and alarmed once it has moved in T + 1 frames.
TEST(RuleWander, TheShareNeededFallsWithTheThreshold) {
    const struct {
        int fps, sec;  // T = fps x sec
        double share;
        bool alarms;
    } cases[] = {
        {12, 1, 0.45, false},  {13, 1, 0.45, true},  {24, 1, 0.35, false},  {25, 1, 0.35, true},
        {24, 2, 0.25, false},  {49, 1, 0.25, true},  {24, 3, 0.175, false}, {73, 1, 0.175, true},
        {24, 6, 0.125, false}, {29, 5, 0.125, true},
    };
    for (const auto& c : cases) {
        const int T = c.fps * c.sec;
        RuleSpec s = dwellRule<zvivs_funcfg_iaa_suspicious_human_t>(
            ZVIVS_IAA_FUNC_TYPE_SUSPICIOUS_HUMAN_DETECTION, ZVIVS_IAA_ALARM_STATUS_WANDER_REGION);
        s.fn<zvivs_funcfg_iaa_suspicious_human_t>()->thresh_sec = c.sec;
        ModuleRun run("iaa_alert_wander", s);
        ASSERT_EQ(run.create(), 0);
        balg_video_info_t v{};
        v.image.width = kWidth;
        v.image.height = kHeight;
        v.rate = c.fps;
        ASSERT_EQ(run.control(ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &v), 0);
        const int frames = static_cast<int>(T / c.share) + 40;
        int first = -1;
        for (int f = 0; f < frames && first < 0; ++f) {
            Track t{1, 500, 500};
            // moving in floor(n * share) of the first n frames
            t.grade = static_cast<int>((f + 1) * c.share) > static_cast<int>(f * c.share) ? 7 : 0;
            ASSERT_EQ(run.frame({t}), 0);
            if (run.alerts() > 0) first = f;
        }
        EXPECT_EQ(first >= 0, c.alarms) << "T " << T << " share " << c.share;
        if (first >= 0) {
            // the frame in which it has moved in T frames
            EXPECT_EQ(static_cast<int>((first + 1) * c.share), T) << "T " << T;
        }
    }
}

// The least number of objects counts only objects that pass both the type and the size filter.
TEST(RuleWander, TheLeastObjectNumberCountsOnlyObjectsPassingTheFilters) {
    for (const int other_type : {1, 2}) {
        RuleSpec s = dwellRule<zvivs_funcfg_iaa_suspicious_human_t>(
            ZVIVS_IAA_FUNC_TYPE_SUSPICIOUS_HUMAN_DETECTION, ZVIVS_IAA_ALARM_STATUS_WANDER_REGION);
        auto* fn = s.fn<zvivs_funcfg_iaa_suspicious_human_t>();
        fn->obj_nr = 2;
        // people only
        fn->ext_typ_nr = 1;
        fn->ext_type[0] = convert_algtype_to_pub(1, 0, 1);
        ModuleRun run("iaa_alert_wander", s);
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 40, [other_type](int) {
            Track b{2, 600, 600};
            b.type = other_type;  // 2: a vehicle, which the rule turns away
            return std::vector<Track>{Track{1, 500, 500}, b};
        });
        EXPECT_EQ(!seen.empty(), other_type == 1) << "type " << other_type;
    }
}

// Wandering is counted only with the wander bit in the rule's states, and the least object number
// counts only objects that pass the size filter as well.
TEST(RuleWander, TheWanderBitAndTheSizeFilterOfTheObjectNumber) {
    {
        RuleSpec s = wanderRule(1);
        s.fn<zvivs_iaa_func_head_t>()->status = ZVIVS_IAA_ALARM_STATUS_STAY_REGION;
        ModuleRun run("iaa_alert_wander", s);
        ASSERT_EQ(run.create(), 0);
        EXPECT_TRUE(runPath(run, 60, [](int) {
                        return std::vector<Track>{Track{1, 500, 500}};
                    }).empty());
    }
    for (const int other_size : {100, 40}) {
        RuleSpec s = wanderRule(1, 0, 2);
        leastSize(s, 60);
        ModuleRun run("iaa_alert_wander", s);
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 60, [other_size](int) {
            return std::vector<Track>{Track{1, 500, 500, 100, 100},
                                      Track{2, 900, 900, other_size, other_size}};
        });
        EXPECT_EQ(seen.size(), other_size == 100 ? 1u : 0u) << "other " << other_size;
    }
}

// The type and the size filter hold a wander alarm back, and a still grade keeps the object from
// wandering at all; the tracker's own motion result is not one the wander rule reads.
TEST(RuleWander, TheObjectFiltersHoldTheAlarmBack) {
    for (const FilterCase& c : filterCases()) {
        RuleSpec s = wanderRule(1);
        c.applyTo(s);
        ModuleRun run("iaa_alert_wander", s);
        ASSERT_EQ(run.create(), 0) << c.what;
        auto seen = runPath(run, 60, [&c](int) {
            Track t{1, 500, 500};
            c.applyTo(t);
            return std::vector<Track>{t};
        });
        const bool alarms = c.iaa_type == 1 && c.least_size == 0 && c.grade != 0;
        EXPECT_EQ(seen.size(), alarms ? 1u : 0u) << c.what;
    }
}

// An armed object alarms only inside: it has wandered long enough while alone (the least object
// number is 2), waits outside while a second object comes, and alarms once back inside.
TEST(RuleWander, AnArmedObjectAlarmsOnlyInside) {
    ModuleRun run("iaa_alert_wander", wanderRule(1, 0, 2));
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 60, [](int f) {
        std::vector<Track> t{f >= 30 && f < 35 ? Track{1, 500, 900} : Track{1, 500, 500}};
        if (f >= 30) t.push_back(Track{2, 100, 100});
        return t;
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, 1);
    EXPECT_EQ(seen[0].frame, 35);
}

TEST(RuleStayStop, StayCountsEveryObjectStopOnlyStillOnes) {
    RuleSpec stay = dwellRule<zvivs_funcfg_iaa_suspicious_human_t>(
        ZVIVS_IAA_FUNC_TYPE_SUSPICIOUS_HUMAN_DETECTION, ZVIVS_IAA_ALARM_STATUS_STAY_REGION);
    stay.fn<zvivs_funcfg_iaa_suspicious_human_t>()->thresh_sec = 2;
    RuleSpec stop = dwellRule<zvivs_funcfg_iaa_object_surveillance_t>(
        ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE, ZVIVS_IAA_ALARM_STATUS_VEHICLE_STOP);
    stop.fn<zvivs_funcfg_iaa_object_surveillance_t>()->thresh_sec = 2;
    // 1 walks to and fro inside, 2 stands still inside, 3 stands still outside
    const auto path = [](int f) {
        Track walking{1, 400 + (f % 40) * 5, 450};
        Track still{2, 500, 600};
        still.grade = 0;
        Track outside{3, 900, 900};
        outside.grade = 0;
        return std::vector<Track>{walking, still, outside};
    };
    {
        ModuleRun run("iaa_alert_stay", stay);
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 80, path);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].frame, 50);  // count 51 > T
        EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_STAY_REGION);
    }
    {
        ModuleRun run("iaa_alert_stop", stop);
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 120, path);
        ASSERT_EQ(seen.size(), 1u);  // no repeat interval: once
        EXPECT_EQ(seen[0].id, 2);
        EXPECT_EQ(seen[0].frame, 50);
        EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_VEHICLE_STOP);
    }
}

TEST(RuleStayStop, RepeatAlarms) {
    // T 2 s = 50 frames, R 1 s = 25 frames
    RuleSpec stay = dwellRule<zvivs_funcfg_iaa_suspicious_human_t>(
        ZVIVS_IAA_FUNC_TYPE_SUSPICIOUS_HUMAN_DETECTION, ZVIVS_IAA_ALARM_STATUS_STAY_REGION);
    stay.fn<zvivs_funcfg_iaa_suspicious_human_t>()->thresh_sec = 2;
    stay.fn<zvivs_funcfg_iaa_suspicious_human_t>()->repeat_sec = 1;
    RuleSpec stop = dwellRule<zvivs_funcfg_iaa_object_surveillance_t>(
        ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE, ZVIVS_IAA_ALARM_STATUS_VEHICLE_STOP);
    stop.fn<zvivs_funcfg_iaa_object_surveillance_t>()->thresh_sec = 2;
    stop.fn<zvivs_funcfg_iaa_object_surveillance_t>()->repeat_sec = 1;
    // still inside, but moving (not counted by stop) from frame 75 to 95
    const auto path = [](int f) {
        Track t{1, 500, 500};
        t.grade = f >= 75 && f < 95 ? 7 : 0;
        return std::vector<Track>{t};
    };
    {
        ModuleRun run("iaa_alert_stay", stay);
        ASSERT_EQ(run.create(), 0);
        EXPECT_EQ(framesOf(runPath(run, 110, path)), (std::vector<int>{50, 74, 99}));
    }
    {
        // stop's count 75 (d = T + R) stands through the moving frames: one repeat for it, the
        // next at count 100
        ModuleRun run("iaa_alert_stop", stop);
        ASSERT_EQ(run.create(), 0);
        EXPECT_EQ(framesOf(runPath(run, 130, path)), (std::vector<int>{50, 74, 119}));
    }
}

TEST(RuleStayStop, StopTurnsTheSensitivityOver) {
    const struct { int block, converted; } cases[] = {{0, 6}, {15, 9}, {100, 1}, {50, 6}, {90, 2}};
    for (const auto& c : cases) {
        RuleSpec stop = dwellRule<zvivs_funcfg_iaa_object_surveillance_t>(
            ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE, ZVIVS_IAA_ALARM_STATUS_VEHICLE_STOP);
        stop.fn<zvivs_funcfg_iaa_object_surveillance_t>()->sensity = c.block;
        ModuleRun run("iaa_alert_stop", stop);
        ASSERT_EQ(run.create(), 0);
        EXPECT_EQ(static_cast<balg_rule_handle_head_t*>(run.handle())->p_iaa_common->sensity,
                  c.converted)
            << "block " << c.block;
    }
}

// Stay and stop alarm only with their own bit in the rule's states and for objects that pass the
// type and the size filters: a still person inside for 60 frames (T 25).
TEST(RuleStayStop, TheRuleBitTypeAndSizeHoldTheAlarmBack) {
    enum Change { kNone, kOtherBit, kVehicleRule, kLeastSize };
    for (const bool stop : {false, true}) {
        for (const Change change : {kNone, kOtherBit, kVehicleRule, kLeastSize}) {
            RuleSpec s = stop ? stopRule(1) : stayRule(1);
            auto* head = s.fn<zvivs_iaa_std_func_head_t>();
            if (change == kOtherBit)
                head->head.status =
                    stop ? ZVIVS_IAA_ALARM_STATUS_STAY_REGION : ZVIVS_IAA_ALARM_STATUS_VEHICLE_STOP;
            if (change == kVehicleRule) head->iaa_type = 0x4;
            if (change == kLeastSize) leastSize(s, 60);
            ModuleRun run(stop ? "iaa_alert_stop" : "iaa_alert_stay", s);
            ASSERT_EQ(run.create(), 0);
            auto seen = runPath(run, 60, [](int) {
                Track t{1, 500, 500};
                t.grade = 0;
                return std::vector<Track>{t};
            });
            EXPECT_EQ(seen.size(), change == kNone ? 1u : 0u)
                << (stop ? "stop" : "stay") << " change " << change;
        }
    }
}

// A staying object counted past the threshold while the size filter held it back alarms only
// inside: it grows, goes outside (no alarm there), and alarms once back inside.
TEST(RuleStay, AnArmedObjectAlarmsOnlyInside) {
    RuleSpec s = stayRule(1);
    leastSize(s, 60);
    ModuleRun run("iaa_alert_stay", s);
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 50, [](int f) {
        if (f < 30) return std::vector<Track>{Track{1, 500, 500}};
        if (f < 35) return std::vector<Track>{Track{1, 500, 900, 100, 100}};
        return std::vector<Track>{Track{1, 500, 500, 100, 100}};
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].frame, 35);
}

// An alarmed wandering or staying object is re-armed in its first frame wholly outside, away from
// its alarm position: back inside it is counted from nothing; its feedback level of 1 stays.
TEST(RuleDwell, ReArmedInTheFirstFrameOutside) {
    const struct {
        const char* module;
        RuleSpec spec;
        int alarm;  // frames from the first one counted to the alarm (T 25)
    } cases[] = {
        {"iaa_alert_wander", wanderRule(1), 24},  // the 25th frame inside
        {"iaa_alert_stay", stayRule(1), 25},      // count 26 > T
    };
    for (const auto& c : cases) {
        ModuleRun run(c.module, c.spec);
        ASSERT_EQ(run.create(), 0);
        std::vector<int> frames;
        for (int f = 0; f < 100; ++f) {
            ASSERT_EQ(run.frame({f == 40 ? Track{1, 900, 900} : Track{1, 500, 500}}), 0);
            if (run.alerts() > 0) frames.push_back(f);
            if (f > c.alarm) {
                EXPECT_EQ(run.output().p_obj_level[0].level, 1) << c.module << " frame " << f;
            }
        }
        // counted again from frame 41
        EXPECT_EQ(frames, (std::vector<int>{c.alarm, 41 + c.alarm})) << c.module;
    }
}

// After the keep-away re-arming the run repeats count from the new first alarm again: a calibrated
// object fast enough in every frame (T 25, R 25), three frames outside from frame 80.
TEST(RuleRun, RepeatsStartAgainAfterReArming) {
    ModuleRun run("iaa_alert_run", [] {
        RuleSpec s = runRule(1);
        s.fn<zvivs_funcfg_iaa_exception_run_t>()->repeat_sec = 1;
        return s;
    }());
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 140, [](int f) {
        Track t = f >= 80 && f < 83 ? Track{1, 900, 900} : Track{1, 500, 500};
        t.calibrated = true;
        t.truth_speed = 400.0f;
        return std::vector<Track>{t};
    });
    EXPECT_EQ(framesOf(seen), (std::vector<int>{25, 49, 74, 108, 132}));
}

// Each of the four object filters holds a run alarm back, as the speed does: an object running
// down through the region (10 a frame) alarms only when it passes them all.
TEST(RuleRun, EveryFilterHoldsTheAlarmBack) {
    for (const FilterCase& c : filterCases()) {
        RuleSpec s = runRule(1);
        c.applyTo(s);
        ModuleRun run("iaa_alert_run", s);
        ASSERT_EQ(run.create(), 0) << c.what;
        auto seen = runPath(run, 70, [&c](int f) {
            Track t{1, 500, 310 + f * 10};
            c.applyTo(t);
            return std::vector<Track>{t};
        });
        EXPECT_EQ(seen.size(), filterCaseAlerts(c, true)) << c.what;
    }
}

// An armed object alarms only in a frame in which it is fast enough: counted past the threshold
// while the geometry-motion filter held it back, it stands until it is slow (no alarm), and
// alarms once it runs again.
TEST(RuleRun, AnArmedObjectAlarmsOnlyWhileFast) {
    ModuleRun run("iaa_alert_run", runRule(1));
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 100, [](int f) {
        // running until 30, standing (still graded) until 50, standing and moving-graded until
        // 60, then running again
        Track t{1, 500, f < 30 ? 320 + f * 10 : f < 60 ? 610 : 610 - (f - 60) * 10};
        t.w = 20;
        t.h = 40;
        if (f < 50) t.grade = 0;
        return std::vector<Track>{t};
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_GE(seen[0].frame, 60);
}

TEST(RuleRun, FastObjectsInsideAlarm) {
    RuleSpec s = dwellRule<zvivs_funcfg_iaa_exception_run_t>(
        ZVIVS_IAA_FUNC_TYPE_EXCEPTION_RUN_DETECTION, ZVIVS_IAA_ALARM_STATUS_EXCEPTION_RUN);
    s.fn<zvivs_funcfg_iaa_exception_run_t>()->thresh_sec = 1;
    const struct {
        const char* what;
        int speed;
        bool calibrated;
        float truth;
        size_t alerts;
    } cases[] = {
        {"uncalibrated fast", 10, false, 0.0f, 1},
        {"uncalibrated slow", 5, false, 0.0f, 0},
        {"calibrated fast", 5, true, 400.0f, 1},
        {"calibrated slow", 10, true, 200.0f, 0},
        {"calibrated at the threshold", 5, true, 300.0f, 1},  // only a speed below it is slow
    };
    for (const auto& c : cases) {
        ModuleRun run("iaa_alert_run", s);
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 70, [&](int f) {
            Track t{1, 500, 310 + f * c.speed};
            t.calibrated = c.calibrated;
            t.truth_speed = c.truth;
            return std::vector<Track>{t};
        });
        EXPECT_EQ(seen.size(), c.alerts) << c.what;
        if (!seen.empty()) {
            EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_EXCEPTION_RUN);
        }
    }
}

namespace {

// The speed and the threshold of the run module's last speed line for object 1.
struct SpeedLine {
    float speed = -1.0f, thresh = -1.0f;
};
SpeedLine lastSpeedLine(const std::string& text) {
    SpeedLine l;
    const std::string key = "[alert_run]id:1,";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const size_t sp = text.find("speed:", at), th = text.find("thresh:", at);
        if (sp == std::string::npos || th == std::string::npos) break;
        std::sscanf(text.c_str() + sp, "speed:%f", &l.speed);
        std::sscanf(text.c_str() + th, "thresh:%f", &l.thresh);
    }
    return l;
}

}  // namespace

TEST(RuleRun, SpeedThresholdsBySensitivity) {
    struct Case {
        int block;
        bool calibrated;
        float thresh;
    };
    const Case cases[] = {
        {0, false, 0.4f},   {3, false, 0.6f},    {55, false, 0.4f},  {100, false, 0.01f},
        {0, true, 300.0f},  {3, true, 600.0f},   {55, true, 300.0f}, {7, true, 200.0f},
        {100, true, 80.0f}, {-2, true, 1350.0f}, {-2, false, 0.98f}, {10, false, 0.01f},
        {10, true, 80.0f},  {11, false, 0.98f},  {11, true, 900.0f}, {6, true, 250.0f},
        {8, true, 180.0f},  {9, true, 120.0f},   {8, false, 0.1f},
    };
    for (const Case& c : cases) {
        RuleSpec s = dwellRule<zvivs_funcfg_iaa_exception_run_t>(
            ZVIVS_IAA_FUNC_TYPE_EXCEPTION_RUN_DETECTION, ZVIVS_IAA_ALARM_STATUS_EXCEPTION_RUN);
        s.fn<zvivs_funcfg_iaa_exception_run_t>()->sensity = c.block;
        ModuleRun run("iaa_alert_run", s);
        ASSERT_EQ(run.create(), 0);
        RuleLevel level("iaa_alert_run", 4);
        balgtest::StdoutCapture out;
        Track t{1, 500, 500};
        t.calibrated = c.calibrated;
        ASSERT_EQ(run.frame({t}), 0);
        const SpeedLine l = lastSpeedLine(out.take());
        EXPECT_NEAR(l.thresh, c.thresh, 1e-4f) << c.block << (c.calibrated ? " calibrated" : "");
    }
}

TEST(RuleRun, UncalibratedSpeedTakesTheOldestPairsOfTwoSeconds) {
    // Still, then fast in the newest four frames: at 5 frames per second the mean runs over the
    // pairs among the oldest 10 of the 14 kept positions, all still; at 25 over all 13 pairs.
    for (const int rate : {5, 25}) {
        RuleSpec s = dwellRule<zvivs_funcfg_iaa_exception_run_t>(
            ZVIVS_IAA_FUNC_TYPE_EXCEPTION_RUN_DETECTION, ZVIVS_IAA_ALARM_STATUS_EXCEPTION_RUN);
        ModuleRun run("iaa_alert_run", s);
        ASSERT_EQ(run.create(), 0);
        balg_video_info_t v{};
        v.image.width = kWidth;
        v.image.height = kHeight;
        v.rate = rate;
        ASSERT_EQ(run.control(ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &v), 0);
        RuleLevel level("iaa_alert_run", 4);
        balgtest::StdoutCapture out;
        for (int f = 0; f < 30; ++f) {
            const int y = f < 26 ? 300 : 300 + (f - 25) * 100;
            ASSERT_EQ(run.frame({Track{1, 500, y}}), 0);
        }
        const SpeedLine l = lastSpeedLine(out.take());
        if (rate == 5) {
            EXPECT_EQ(l.speed, 0.0f);
        } else {
            // four of 13 pairs apart (no overlap): 4 / 13 x 25 / 12
            EXPECT_NEAR(l.speed, 4.0f / 13.0f * 25.0f / 12.0f, 1e-3f);
        }
    }
}

// The mean runs over the pairs among the oldest two seconds of positions: at 5 frames per second
// the oldest 10 of the 14 kept, so moves five to nine positions back count and the newest four do
// not.
TEST(RuleRun, UncalibratedSpeedCountsMovesAmongTheOldestTenAtFiveFramesASecond) {
    RuleSpec s = dwellRule<zvivs_funcfg_iaa_exception_run_t>(
        ZVIVS_IAA_FUNC_TYPE_EXCEPTION_RUN_DETECTION, ZVIVS_IAA_ALARM_STATUS_EXCEPTION_RUN);
    ModuleRun run("iaa_alert_run", s);
    ASSERT_EQ(run.create(), 0);
    balg_video_info_t v{};
    v.image.width = kWidth;
    v.image.height = kHeight;
    v.rate = 5;
    ASSERT_EQ(run.control(ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &v), 0);
    RuleLevel level("iaa_alert_run", 4);
    balgtest::StdoutCapture out;
    // frames 21 to 25 each 100 down from the last: positions 5 to 9 back from the newest (29)
    for (int f = 0; f < 30; ++f) {
        const int y = 200 + 100 * std::min(std::max(f - 20, 0), 5);
        ASSERT_EQ(run.frame({Track{1, 500, y}}), 0);
    }
    const SpeedLine l = lastSpeedLine(out.take());
    // five of the nine pairs apart (no overlap): 5 / 9 x 5 / 12
    EXPECT_NEAR(l.speed, 5.0f / 9.0f * 5.0f / 12.0f, 1e-3f);
}

// The real speed is used only for an object with both a real width and a real height: with one of
// them 0 a still object is slow by its boxes, whatever real speed it is given.
TEST(RuleRun, TheRealSpeedNeedsBothRealSizes) {
    RuleSpec s = dwellRule<zvivs_funcfg_iaa_exception_run_t>(
        ZVIVS_IAA_FUNC_TYPE_EXCEPTION_RUN_DETECTION, ZVIVS_IAA_ALARM_STATUS_EXCEPTION_RUN);
    s.fn<zvivs_funcfg_iaa_exception_run_t>()->thresh_sec = 1;
    const struct {
        float w, h;
        size_t alerts;
    } cases[] = {{50.0f, 170.0f, 1}, {50.0f, 0.0f, 0}, {0.0f, 170.0f, 0}};
    for (const auto& c : cases) {
        ModuleRun run("iaa_alert_run", s);
        ASSERT_EQ(run.create(), 0);
        size_t alerts = 0;
        for (int f = 0; f < 70; ++f) {
            Track t{1, 500, 500};
            t.calibrated = true;
            t.truth_speed = 400.0f;  // fast by its real speed
            run.prepare({t});
            balg_attr_info_t& a = run.world().store()->p_tba_obj[0].attr_info;
            a.truth_w = c.w;
            a.truth_h = c.h;
            ASSERT_EQ(run.process(), 0);
            alerts += static_cast<size_t>(run.alerts());
        }
        EXPECT_EQ(alerts, c.alerts) << c.w << " x " << c.h;
    }
}

// The stop decision reads the still count alone: an alarm decided in the frame the tracker is
// unsure of the object (state 3: no output) goes out in the next frame, though the object has left
// the region by then; it stands outside for a while, then comes back inside, and no second alarm
// comes.
TEST(RuleStayStop, StopDecisionReadsOnlyTheCount) {
    RuleSpec stop = dwellRule<zvivs_funcfg_iaa_object_surveillance_t>(
        ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE, ZVIVS_IAA_ALARM_STATUS_VEHICLE_STOP);
    stop.fn<zvivs_funcfg_iaa_object_surveillance_t>()->thresh_sec = 2;
    ModuleRun run("iaa_alert_stop", stop);
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 80, [](int f) {
        Track t{2, 500, 600};
        t.grade = 0;
        if (f == 50) t.state = 3;
        if (f > 50 && f < 70) t.cx = 900;
        return std::vector<Track>{t};
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].frame, 51);
}

// A stopped object armed at the threshold count alarms only with one more still frame: moving
// frames in between keep the count at the threshold and decide nothing.
TEST(RuleStayStop, StopArmedAtTheThresholdWaitsForOneMoreStillFrame) {
    ModuleRun run("iaa_alert_stop", stopRule(1));  // T 25
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 60, [](int f) {
        Track t{2, 500, 600};
        t.grade = f >= 25 && f < 35 ? 7 : 0;  // still for 25 frames, moving for 10, still again
        return std::vector<Track>{t};
    });
    EXPECT_EQ(framesOf(seen), (std::vector<int>{35}));
}

// With no alarm time a stopped object counted in its first frame is armed with a count of 1 and
// alarms in the next frame by that count alone, though it has left the region by then.
TEST(RuleStayStop, StopWithoutAnAlarmTimeDecidesByTheCountOutsideToo) {
    RuleSpec stop = dwellRule<zvivs_funcfg_iaa_object_surveillance_t>(
        ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE, ZVIVS_IAA_ALARM_STATUS_VEHICLE_STOP);
    stop.fn<zvivs_funcfg_iaa_object_surveillance_t>()->thresh_sec = 0;
    ModuleRun run("iaa_alert_stop", stop);
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 20, [](int f) {
        Track t{2, f == 0 ? 500 : 900, 600};
        t.grade = 0;
        return std::vector<Track>{t};
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].frame, 1);
}

// The feedback level of the in-region, stay/stop and run rules, from their state, count c and
// threshold T: thirds of T mark the way up while idle.
TEST(RuleDwell, FeedbackLevelByThirds) {
    const struct {
        int32_t state, c, T, level;
    } cases[] = {{3, 5, 9, 1},  {100, 0, 9, 1}, {1, 9, 9, 6}, {1, 8, 9, 3}, {1, 0, 9, 2},
                 {0, 1, 2, 5},  {0, 2, 2, 3},   {0, 0, 2, 2}, {0, 1, 1, 5}, {0, 6, 9, 5},
                 {0, 3, 9, 4},  {0, 4, 9, 3},   {0, 0, 9, 2}, {0, 2, 3, 5}, {0, 1, 3, 4},
                 {0, 7, 10, 3}, {0, 6, 10, 5},  {0, 3, 10, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(c.level, balg_dwell_priority_thirds(c.state, c.c, c.T))
            << "state " << c.state << " count " << c.c << " T " << c.T;
}

// The feedback level of the move and wander-like rules: first steps of the count while idle.
TEST(RuleDwell, FeedbackLevelBySteps) {
    const struct {
        int32_t state, c, T, level;
    } cases[] = {{3, 5, 9, 1}, {100, 2, 9, 1}, {1, 9, 9, 6}, {1, 2, 9, 3}, {0, 1, 9, 4},
                 {0, 2, 9, 5}, {0, 3, 9, 3},   {0, 0, 9, 2}, {1, 0, 9, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(c.level, balg_dwell_priority_steps(c.state, c.c, c.T))
            << "state " << c.state << " count " << c.c << " T " << c.T;
}

// The dwell modules' output takes only objects the tracker holds (state 2 or less): the decided
// alarm of an object it has lost goes out once the object is held again.
TEST(RuleDwell, ALostObjectAlarmsWhenItIsHeldAgain) {
    const struct {
        const char* module;
        RuleSpec spec;
        int grade;
        int step;  // down the picture each frame from 310, 0: standing in the middle
    } cases[] = {
        {"iaa_alert_in_region", inRegionRule(1, 0, 0, 10), 7, 0},
        {"iaa_alert_move", moveRule(1, 10), 7, 0},
        {"iaa_alert_wander", wanderRule(1), 7, 0},
        {"iaa_alert_stay", stayRule(1), 7, 0},
        {"iaa_alert_stop", stopRule(1), 0, 0},
        {"iaa_alert_run", runRule(1), 7, 10},
    };
    for (const auto& c : cases) {
        int held_alarm = -1;
        {
            ModuleRun run(c.module, c.spec);
            ASSERT_EQ(run.create(), 0);
            auto seen = runPath(run, 90, [&c](int f) {
                Track t{3, 500, c.step ? 310 + f * c.step : 500};
                t.grade = c.grade;
                return std::vector<Track>{t};
            });
            ASSERT_EQ(seen.size(), 1u) << c.module;
            held_alarm = seen[0].frame;
        }
        ModuleRun run(c.module, c.spec);
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 90, [held_alarm, &c](int f) {
            Track t{3, 500, c.step ? 310 + f * c.step : 500};
            t.grade = c.grade;
            if (f >= held_alarm && f < held_alarm + 3) t.state = 3;
            return std::vector<Track>{t};
        });
        ASSERT_EQ(seen.size(), 1u) << c.module;
        EXPECT_EQ(seen[0].frame, held_alarm + 3) << c.module;
    }
}

// Each dwell module grades its feedback by its own rule: by the first two counts (4, then 5 in
// the next counted frame) or by thirds of the threshold (4 at a third, 5 at two thirds of 25).
TEST(RuleDwell, EachModuleGradesItsFeedbackByItsOwnRule) {
    const struct {
        const char* module;
        RuleSpec spec;
        bool steps;
        int grade;
        int step;  // down the picture each frame from 310, 0: standing in the middle
    } cases[] = {
        {"iaa_alert_in_region", inRegionRule(1, 0, 0, 10), false, 7, 0},
        {"iaa_alert_move", moveRule(1, 10), true, 7, 0},
        {"iaa_alert_wander", wanderRule(1), true, 7, 0},
        {"iaa_alert_stay", stayRule(1), true, 7, 0},
        {"iaa_alert_stop", stopRule(1), false, 0, 0},
        {"iaa_alert_run", runRule(1), false, 7, 10},
    };
    for (const auto& c : cases) {
        ModuleRun run(c.module, c.spec);
        ASSERT_EQ(run.create(), 0);
        std::vector<int> levels;
        for (int f = 0; f < 40; ++f) {
            Track t{1, 500, c.step ? 310 + f * c.step : 500};
            t.grade = c.grade;
            ASSERT_EQ(run.frame({t}), 0);
            ASSERT_EQ(run.output().obj_level_nr, 1);
            levels.push_back(run.output().p_obj_level[0].level);
        }
        const auto four = std::find(levels.begin(), levels.end(), 4);
        ASSERT_NE(four, levels.end()) << c.module;
        ASSERT_NE(four + 1, levels.end()) << c.module;
        EXPECT_EQ(*(four + 1) == 5, c.steps) << c.module;
        EXPECT_NE(std::find(four, levels.end(), 5), levels.end()) << c.module;
    }
}

// A newly seen object has one position and no speed; its second frame is judged by its one pair
// of boxes (here 100 apart: no overlap, 25 / 12).
TEST(RuleRun, TheSecondFrameIsJudgedByItsOnePair) {
    RuleSpec s = dwellRule<zvivs_funcfg_iaa_exception_run_t>(
        ZVIVS_IAA_FUNC_TYPE_EXCEPTION_RUN_DETECTION, ZVIVS_IAA_ALARM_STATUS_EXCEPTION_RUN);
    ModuleRun run("iaa_alert_run", s);
    ASSERT_EQ(run.create(), 0);
    RuleLevel level("iaa_alert_run", 4);
    const float expected[] = {0.0f, 25.0f / 12.0f};
    for (int f = 0; f < 2; ++f) {
        balgtest::StdoutCapture out;
        ASSERT_EQ(run.frame({Track{1, 500, 300 + 100 * f}}), 0);
        EXPECT_NEAR(lastSpeedLine(out.take()).speed, expected[f], 1e-3f) << "frame " << f;
    }
}

// Only fast frames count toward the alarm: an object standing inside for 40 frames and then
// running needs its 25 fast frames and one more (T 25), as if it had just come.
TEST(RuleRun, SlowFramesInsideDoNotCount) {
    ModuleRun run("iaa_alert_run", runRule(1));
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 80, [](int f) {
        Track t{1, 500, 500};
        t.calibrated = true;
        t.truth_speed = f < 40 ? 0.0f : 400.0f;
        return std::vector<Track>{t};
    });
    EXPECT_EQ(framesOf(seen), (std::vector<int>{65}));
}

// An object the tracker holds in state 2 is still held: the in-region alarm goes out in the same
// frame as for an object in state 1.
TEST(RuleInRegion, AnObjectInTrackerStateTwoAlarmsAsAHeldOne) {
    int frame[2] = {-1, -1};
    for (int state = 1; state <= 2; ++state) {
        ModuleRun run("iaa_alert_in_region", inRegionRule(1, 0, 0, 10));
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 60, [state](int) {
            Track t{1, 500, 500};
            t.state = state;
            return std::vector<Track>{t};
        });
        ASSERT_EQ(seen.size(), 1u) << state;
        EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_IN_REGION);
        frame[state - 1] = seen[0].frame;
    }
    EXPECT_EQ(frame[1], frame[0]);
}

// With as many objects as the in-region module holds, its feedback and alert conversion read no
// slot past the last object: each of the two alarms once at its threshold and the heap around the
// records stays as it was.
TEST(RuleInRegion, AFullObjectArrayIsJudgedUpToItsLastObjectOnly) {
    ModuleRun run("iaa_alert_in_region", inRegionRule(1, 0, 0, 10, 100), 8, 2);
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 40, [](int) {
        return std::vector<Track>{Track{1, 400, 400}, Track{2, 600, 600}};
    });
    ASSERT_EQ(seen.size(), 2u);
    for (const AlertSeen& a : seen) EXPECT_EQ(a.frame, 25) << a.id;
    EXPECT_NE(seen[0].id, seen[1].id);
    EXPECT_TRUE(run.heapIntact());
}
