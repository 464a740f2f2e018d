// The start-of-movement and reverse-movement modules on generated tracks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "plugins/ivs/behaviour/rules/test/rule_harness.h"

using namespace rulestest;

namespace {

constexpr int kMaskW = 480, kMaskH = 270;  // a quarter of the picture in each direction

RuleSpec vcodRule() {
    RuleSpec s = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t),
                              ZVIVS_IAA_FUNC_TYPE_MOVE_DETECTION,
                              sizeof(zvivs_funcfg_iaa_move_detection_t), 0x80000000u);
    s.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{300, 300}, {700, 300}, {700, 700}, {300, 700}});
    return s;
}

// Creates the run and gives its frames a foreground marked invalid: with no foreground in the
// frames the rule's foreground test passes. `fg` outlives the run, which points at it.
void startVcod(ModuleRun& run, zvivs_alg_fgbg_info_t& fg) {
    ASSERT_EQ(run.create(), 0);
    fg.is_invalid = 1;
    run.world().setForeground(&fg);
}

zvivs_rect_t rect(int l, int t, int r, int b) {
    zvivs_rect_t x;
    x.ul.x = static_cast<int16_t>(l);
    x.ul.y = static_cast<int16_t>(t);
    x.lr.x = static_cast<int16_t>(r);
    x.lr.y = static_cast<int16_t>(b);
    return x;
}

// A foreground mask with the given share of a picture box's mask cells set (its top rows).
struct Foreground {
    std::vector<uint8_t> mask = std::vector<uint8_t>(kMaskW * kMaskH, 0);
    zvivs_alg_fgbg_info_t info{};
    Foreground() {
        info.byte_size = sizeof info;
        info.type = 3;
        info.width = kMaskW;
        info.height = kMaskH;
        info.fg_data = mask.data();
    }
    void fill(const zvivs_rect_t& px, double share, uint8_t value = 255) {
        const int x0 = px.ul.x * kMaskW / kWidth, x1 = px.lr.x * kMaskW / kWidth;
        const int y0 = px.ul.y * kMaskH / kHeight, y1 = px.lr.y * kMaskH / kHeight;
        const int rows = static_cast<int>((y1 - y0) * share + 0.5);
        for (int y = y0; y < y0 + rows; ++y)
            for (int x = x0; x < x1; ++x) mask[static_cast<size_t>(y * kMaskW + x)] = value;
    }
};

// Four frames of one young object (no trajectory, the tracker's motion flag off) at `cur`, having
// started at `first`: whether it moves is the module's own foreground judgement.
std::vector<AlertSeen> runStill(ModuleRun& run, zvivs_rect_t cur, zvivs_rect_t first) {
    return runPath(run, 4, [&](int) {
        Track t{1, 0, 0};
        t.px_rect = cur;
        t.px_start = first;
        t.traj_len = 0;
        t.moving = 0;
        return std::vector<Track>{t};
    });
}

}  // namespace

TEST(RuleVcod, YoungObjectMovesWhenItLeftItsFirstBoxWithForeground) {
    // A 100-pixel-wide box inside the region; T = 3 counts as 1, R = 1 (no times in the block).
    const zvivs_rect_t first = rect(900, 500, 1000, 700);
    const struct {
        const char* what;
        int shift;
        double fg;
        int traj_len, motion_status;
        bool moves;
        int state = 1;  // the engine's object state
        uint8_t fg_value = 255;
    } cases[] = {
        {"11 px with 30 % foreground", 11, 0.3, 0, 0, true},
        {"11 px with 30 % foreground marked 1", 11, 0.3, 0, 0, true, 1, 1},
        {"4 px: the overlap is still above 0.9", 4, 0.5, 0, 0, false},
        {"7 px at a trajectory of 0", 7, 0.5, 0, 0, true},
        {"7 px at a trajectory of 20: the overlap needed is down to 0.83", 7, 0.5, 20, 0, false},
        {"10 px at a trajectory of 20: an overlap of 0.82 is below 0.83", 10, 0.5, 20, 0, true},
        {"15 px at a trajectory of 24: still young, the foreground decides", 15, 0.3, 24, 0, true},
        {"in its first box, the tracker says moving", 0, 0.5, 0, 1, true},
        {"11 px with 20 % foreground", 11, 0.2, 0, 0, false},
        {"in its first box", 0, 0.5, 0, 0, false},
        {"old object, tracker says moving", 0, 0.0, 25, 1, true},
        {"old object, tracker says still", 40, 0.5, 25, 0, false},
        {"moving, but in engine state 3: never an alert", 11, 0.3, 0, 0, false, 3},
    };
    for (const auto& c : cases) {
        ModuleRun run("iaa_alert_vcod", vcodRule());
        ASSERT_EQ(run.create(), 0);
        Foreground fg;
        const zvivs_rect_t cur = rect(900 + c.shift, 500, 1000 + c.shift, 700);
        fg.fill(cur, c.fg, c.fg_value);
        run.world().setForeground(&fg.info);
        auto seen = runPath(run, 6, [&](int) {
            Track t{1, 0, 0};
            t.px_rect = cur;
            t.px_start = first;
            t.traj_len = c.traj_len;
            t.moving = c.motion_status;
            t.state = c.state;
            return std::vector<Track>{t};
        });
        // moving every frame: armed in the first, alarms from the second on (repeat every frame)
        EXPECT_EQ(seen.size(), c.moves ? 5u : 0u) << c.what;
        if (!seen.empty()) {
            EXPECT_EQ(seen[0].frame, 1);
            EXPECT_EQ(seen[0].status, 0x80000000u);
        }
    }
}

// More than a quarter of the box's mask cells must be foreground: a 28 x 50 cell box of 1,400
// cells moves with 351 and not with 350.
TEST(RuleVcod, MoreThanAQuarterOfTheBoxIsForeground) {
    const zvivs_rect_t first = rect(880, 500, 992, 700), cur = rect(896, 500, 1008, 700);
    for (const int cells : {350, 351}) {
        ModuleRun run("iaa_alert_vcod", vcodRule());
        ASSERT_EQ(run.create(), 0);
        Foreground fg;
        const int x0 = 896 * kMaskW / kWidth, y0 = 500 * kMaskH / kHeight, w = 28;
        for (int k = 0; k < cells; ++k)
            fg.mask[static_cast<size_t>((y0 + k / w) * kMaskW + x0 + k % w)] = 255;
        run.world().setForeground(&fg.info);
        auto seen = runStill(run, cur, first);
        EXPECT_EQ(seen.empty(), cells == 350) << cells << " cells";
    }
}

// Only a foreground record marked invalid with 1 passes the test unseen; any other mark has its
// mask counted (here empty: no movement).
TEST(RuleVcod, OnlyAnInvalidMarkOfOnePassesTheForegroundTest) {
    for (const int mark : {1, 2}) {
        ModuleRun run("iaa_alert_vcod", vcodRule());
        ASSERT_EQ(run.create(), 0);
        Foreground fg;
        fg.info.is_invalid = mark;
        run.world().setForeground(&fg.info);
        auto seen = runPath(run, 4, [&](int) {
            Track t{1, 0, 0};
            t.px_rect = rect(911, 500, 1011, 700);
            t.px_start = rect(900, 500, 1000, 700);
            t.traj_len = 0;
            t.moving = 0;
            return std::vector<Track>{t};
        });
        EXPECT_EQ(seen.empty(), mark == 2) << "mark " << mark;
    }
}

// An old object the tracker calls moving, inside the region, beside a still one (the foreground
// record marked invalid: its test passes).
TEST(RuleVcod, CountsUnderItsBitInsideTheRegionWithinTheObjectBounds) {
    struct Case {
        const char* what;
        uint32_t status;
        int cx;  // the moving object's centre (public space); the region is 300 to 700
        int min_obj, max_obj, thresh_sec, repeat_sec, frames;
        std::vector<int> alarms;
    };
    const Case cases[] = {
        // thresholds 3 and 1 (no times): 3 counts as 1, so the second frame alarms, then every one
        {"within the bounds", 0x80000000u, 500, 1, 2, 0, 0, 5, {1, 2, 3, 4}},
        {"the move bit only", 0x8000000u, 500, 0, 0, 0, 0, 5, {}},
        {"outside the region", 0x80000000u, 800, 0, 0, 0, 0, 5, {}},
        {"fewer objects than the lower bound", 0x80000000u, 500, 3, 5, 0, 0, 5, {}},
        {"more objects than the upper bound", 0x80000000u, 500, 0, 1, 0, 0, 5, {}},
        // 25 frames a second: armed at the 25th movement frame, alarms at the 26th and then
        // whenever the count past the threshold is a multiple of 25 (the 50th)
        {"repeats every R movement frames", 0x80000000u, 500, 0, 0, 1, 1, 55, {25, 49}},
    };
    for (const Case& c : cases) {
        RuleSpec spec = vcodRule();
        spec.fn<zvivs_iaa_std_func_head_t>()->head.status = c.status;
        auto* f = spec.fn<zvivs_funcfg_iaa_move_detection_t>();
        f->min_obj_nr = c.min_obj;
        f->max_obj_nr = c.max_obj;
        f->thresh_sec = c.thresh_sec;
        f->repeat_sec = c.repeat_sec;
        zvivs_alg_fgbg_info_t fg{};
        ModuleRun run("iaa_alert_vcod", spec);
        ASSERT_NO_FATAL_FAILURE(startVcod(run, fg));
        std::vector<int> alarms;
        for (const AlertSeen& a : runPath(run, c.frames, [&](int) {
                 Track moving{1, c.cx, 500};
                 moving.moving = 1;
                 Track still{2, 400, 400};
                 still.moving = 0;
                 return std::vector<Track>{moving, still};
             })) {
            EXPECT_EQ(a.id, 1) << c.what;
            alarms.push_back(a.frame);
        }
        EXPECT_EQ(alarms, c.alarms) << c.what;
    }
}

// After its alarm the object goes far outside the region: on its third frame there it is re-armed
// from 0, so back inside it alarms again once it has counted the threshold anew (the repeat
// interval of 100 s never comes).
TEST(RuleVcod, AnObjectWhollyOutsideForThreeFramesIsReArmed) {
    for (const bool away : {true, false}) {
        RuleSpec spec = vcodRule();
        auto* f = spec.fn<zvivs_funcfg_iaa_move_detection_t>();
        f->thresh_sec = 1;
        f->repeat_sec = 100;
        zvivs_alg_fgbg_info_t fg{};
        ModuleRun run("iaa_alert_vcod", spec);
        ASSERT_NO_FATAL_FAILURE(startVcod(run, fg));
        std::vector<int> alarms;
        for (const AlertSeen& a : runPath(run, 65, [&](int frame) {
                 // outside but near: the object never gets far enough from its alarm point
                 Track t{1, 500, 500};
                 if (frame >= 30 && frame < 35) t.cx = away ? 900 : 500 + 60;
                 if (frame >= 30 && frame < 35) t.cy = away ? 900 : 500;
                 t.moving = 1;
                 return std::vector<Track>{t};
             }))
            alarms.push_back(a.frame);
        EXPECT_EQ(alarms, away ? std::vector<int>({25, 60}) : std::vector<int>({25})) << away;
    }
}

// A box against the picture's right edge: its mask columns end one before the mask's last, so
// foreground in that last column does not count.
TEST(RuleVcod, ForegroundOfABoxAtTheRightEdgeLeavesOutTheLastMaskColumn) {
    RuleSpec spec = vcodRule();
    spec.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{300, 300}, {1023, 300}, {1023, 700}, {300, 700}});
    // 16 pixels wide: mask columns 476 to 478 of 480, rows 125 to 174
    const zvivs_rect_t cur = rect(kWidth - 16, 500, kWidth, 700);
    const zvivs_rect_t first = rect(kWidth - 26, 500, kWidth - 10, 700);
    struct Case {
        const char* what;
        int last_rows, inner_rows;  // foreground rows in column 479 and in column 478
        bool moves;
    };
    for (const Case& c : {Case{"the last column full, a sixth of the box", 50, 25, false},
                          Case{"two thirds of column 478 more", 50, 40, true}}) {
        ModuleRun run("iaa_alert_vcod", spec);
        ASSERT_EQ(run.create(), 0);
        Foreground fg;
        for (int y = 125; y < 125 + c.last_rows; ++y)
            fg.mask[static_cast<size_t>(y * kMaskW + 479)] = 255;
        for (int y = 125; y < 125 + c.inner_rows; ++y)
            fg.mask[static_cast<size_t>(y * kMaskW + 478)] = 255;
        run.world().setForeground(&fg.info);
        auto seen = runStill(run, cur, first);
        EXPECT_EQ(seen.size(), c.moves ? 3u : 0u) << c.what;
    }
}

TEST(RuleVcod, ObjectWithoutAFirstBoxIsSkipped) {
    zvivs_alg_fgbg_info_t fg{};
    ModuleRun run("iaa_alert_vcod", vcodRule());
    ASSERT_NO_FATAL_FAILURE(startVcod(run, fg));
    RuleLevel level("iaa_alert_vcod", 3);
    testing::internal::CaptureStdout();
    auto seen = runPath(run, 4, [&](int) {
        Track broken{1, 0, 0};
        broken.px_rect = rect(900, 500, 1000, 700);
        broken.px_start = rect(0, 0, 0, 0);
        broken.given_start = true;
        broken.traj_len = 0;
        Track good{2, 0, 0};
        good.px_rect = rect(1100, 500, 1200, 700);
        good.px_start = rect(1050, 500, 1150, 700);
        good.traj_len = 0;
        return std::vector<Track>{broken, good};
    });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(seen.size(), 3u);
    for (const AlertSeen& a : seen) EXPECT_EQ(a.id, 2);
    EXPECT_NE(out.find("first_rect[0 0 0 0] invalid"), std::string::npos);
}

TEST(RuleVcod, MissingForegroundFailsTheFrame) {
    ModuleRun run("iaa_alert_vcod", vcodRule());
    ASSERT_EQ(run.create(), 0);
    Track t{1, 0, 0};
    t.px_rect = rect(950, 500, 1050, 700);
    t.px_start = rect(900, 500, 1000, 700);
    t.traj_len = 0;
    EXPECT_EQ(run.frame({t}), -15);
}

TEST(RuleVcod, MissingForegroundFailsTheFrameWhateverTheObject) {
    struct Case {
        const char* what;
        int start_left, traj_len, moving;
    };
    // the foreground record is read for every object, not only where its count decides
    for (const Case& c : {Case{"young, not moved", 950, 0, 0}, Case{"old", 900, 30, 1}}) {
        ModuleRun run("iaa_alert_vcod", vcodRule());
        ASSERT_EQ(run.create(), 0);
        Track t{1, 0, 0};
        t.px_rect = rect(950, 500, 1050, 700);
        t.px_start = rect(c.start_left, 500, c.start_left + 100, 700);
        t.traj_len = c.traj_len;
        t.moving = c.moving;
        EXPECT_EQ(run.frame({t}), -15) << c.what;
    }
}

// Without the picture or the mask the foreground of a young object that left its first box cannot
// be counted: the frame fails.
TEST(RuleVcod, MissingPictureOrMaskFailsTheFrame) {
    struct Case {
        const char* what;
        bool no_picture;
        uint8_t* data;
        int width, height;
    };
    Foreground fg;
    const Case cases[] = {{"no picture", true, fg.mask.data(), kMaskW, kMaskH},
                          {"no mask", false, nullptr, kMaskW, kMaskH},
                          {"a mask of width 0", false, fg.mask.data(), 0, kMaskH},
                          {"a mask of height 0", false, fg.mask.data(), kMaskW, 0}};
    for (const Case& c : cases) {
        const bool no_picture = c.no_picture;
        ModuleRun run("iaa_alert_vcod", vcodRule());
        ASSERT_EQ(run.create(), 0);
        fg.info.fg_data = c.data;
        fg.info.width = c.width;
        fg.info.height = c.height;
        run.world().setForeground(&fg.info);
        Track t{1, 0, 0};
        t.px_rect = rect(950, 500, 1050, 700);
        t.px_start = rect(900, 500, 1000, 700);
        t.traj_len = 0;
        t.moving = 0;
        if (no_picture) run.world().store()->pic_v2 = nullptr;
        EXPECT_EQ(run.frame({t}), -15) << c.what;
    }
}

// An object the rule's size filter leaves out neither alarms nor counts towards the object bounds:
// with one object allowed, the one that passes the filter alarms beside it.
TEST(RuleVcod, SizeFilteredObjectNeitherAlarmsNorCountsForTheBounds) {
    RuleSpec spec = vcodRule();
    auto* f = spec.fn<zvivs_funcfg_iaa_move_detection_t>();
    f->min_obj_nr = 1;
    f->max_obj_nr = 1;
    f->size_filter.mode = ZVIVS_IAA_FILTER_MODE_SINGLE_PIXEL;
    f->size_filter.method = ZVIVS_FILTER_METHOD_AREA;
    f->size_filter.filter_area = {10000, 1000000};
    zvivs_alg_fgbg_info_t fg{};
    ModuleRun run("iaa_alert_vcod", spec);
    ASSERT_NO_FATAL_FAILURE(startVcod(run, fg));
    std::vector<int> alarms;
    for (const AlertSeen& a : runPath(run, 5, [&](int) {
             Track small{1, 400, 400};  // 40 x 80 = 3200 units: filtered out
             Track big{2, 500, 500};    // 200 x 300 units
             big.w = 200;
             big.h = 300;
             return std::vector<Track>{small, big};
         })) {
        EXPECT_EQ(a.id, 2);
        alarms.push_back(a.frame);
    }
    EXPECT_EQ(alarms, std::vector<int>({1, 2, 3, 4}));
}

// A frame's alerts are only the ones decided in it: an object of id 0 that never moves (the
// alert list's unused first slot also holds 0) never alarms, the moving one beside it does.
TEST(RuleVcod, AStillObjectOfIdZeroNeverAlarms) {
    zvivs_alg_fgbg_info_t fg{};
    ModuleRun run("iaa_alert_vcod", vcodRule());
    ASSERT_NO_FATAL_FAILURE(startVcod(run, fg));
    std::vector<int> alarms;
    for (const AlertSeen& a : runPath(run, 4, [&](int) {
             Track still{0, 400, 400};
             still.moving = 0;
             Track moving{5, 500, 500};
             return std::vector<Track>{still, moving};
         })) {
        EXPECT_EQ(a.id, 5);
        alarms.push_back(a.frame);
    }
    EXPECT_EQ(alarms, std::vector<int>({1, 2, 3}));
}

// A mask of one cell: the box covers that cell only, never the bytes before it (here foreground).
TEST(RuleVcod, AOneCellMaskIsReadOnlyAtItsCell) {
    for (const uint8_t cell : {0, 255}) {
        ModuleRun run("iaa_alert_vcod", vcodRule());
        ASSERT_EQ(run.create(), 0);
        uint8_t bytes[3] = {255, 255, cell};
        zvivs_alg_fgbg_info_t fg{};
        fg.byte_size = sizeof fg;
        fg.type = 3;
        fg.width = 1;
        fg.height = 1;
        fg.fg_data = bytes + 2;
        run.world().setForeground(&fg);
        auto seen = runStill(run, rect(911, 500, 1011, 700), rect(900, 500, 1000, 700));
        EXPECT_EQ(seen.size(), cell == 255 ? 3u : 0u) << int{cell};
    }
}

namespace {

RuleSpec reverseRule() {
    RuleSpec s = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t),
                              ZVIVS_IAA_FUNC_TYPE_REVERSE_MOVE_DETETION,
                              sizeof(zvivs_funcfg_iaa_reverse_move_t), 0x40000000u);
    s.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{100, 100}, {900, 100}, {900, 900}, {100, 900}});
    auto* f = s.fn<zvivs_funcfg_iaa_reverse_move_t>();
    f->start = zvivs_point_t{0, 0};
    f->end = zvivs_point_t{100, 0};
    return s;
}

}  // namespace

TEST(RuleReverse, AgainstTheDirectionByAngle) {
    const struct {
        int degrees;
        size_t alerts;
    } cases[] = {{180, 1}, {130, 1}, {125, 1}, {118, 0}, {110, 0}, {90, 0}, {0, 0}};
    for (const auto& c : cases) {
        ModuleRun run("iaa_alert_reverse", reverseRule());
        ASSERT_EQ(run.create(), 0);
        const double a = c.degrees * 3.14159265358979 / 180.0;
        auto seen = runPath(run, 70, [&](int f) {
            const int k = f < 30 ? 0 : f - 30;
            return std::vector<Track>{
                Track{1, 600 + static_cast<int>(std::lround(k * 8 * std::cos(a))),
                      300 + static_cast<int>(std::lround(k * 8 * std::sin(a)))}};
        });
        ASSERT_EQ(seen.size(), c.alerts) << c.degrees << " degrees";
        if (c.alerts) {
            EXPECT_EQ(seen[0].status, 0x40000000u);
            // T = 3: the fourth counted reverse frame
            EXPECT_EQ(seen[0].frame, 30 + 4);
        }
    }
}

// The threshold is the rule's seconds times the rate (25), or 3 frames for 0 seconds: the object
// arms when its count equals it and alarms on the next counted frame. A count never equals a
// negative threshold, so such a rule never alarms.
TEST(RuleReverse, TheThresholdInSecondsArmsAtItsCount) {
    const struct {
        int32_t thresh_sec;
        std::vector<int> alarms;
    } cases[] = {{0, {30 + 4}}, {1, {30 + 26}}, {-1, {}}};
    for (const auto& c : cases) {
        RuleSpec spec = reverseRule();
        spec.fn<zvivs_funcfg_iaa_reverse_move_t>()->thresh_sec = c.thresh_sec;
        ModuleRun run("iaa_alert_reverse", spec);
        ASSERT_EQ(run.create(), 0) << c.thresh_sec;
        std::vector<int> alarms;
        // leftwards inside the region from 880 at 8 a frame: about 95 counted frames
        for (const AlertSeen& a : runPath(run, 120, [](int f) {
                 return std::vector<Track>{Track{1, 880 - 8 * (f < 30 ? 0 : f - 30), 500}};
             }))
            alarms.push_back(a.frame);
        EXPECT_EQ(alarms, c.alarms) << c.thresh_sec << " s";
    }
}

TEST(RuleReverse, CountsOnlyFromAStartInsideAndReArmsOutside) {
    // Leftwards (against the direction) at 8 per frame from frame 30 on.
    const auto leftwards = [](int x0) {
        return [x0](int f) { return Track{1, x0 - 8 * (f < 30 ? 0 : f - 30), 500}; };
    };
    {
        // from outside the region (right of 900): inside from k = 13, its start (13 positions
        // back) from k = 26; the fourth counted frame is k = 29
        ModuleRun run("iaa_alert_reverse", reverseRule());
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 80, [&](int f) { return std::vector<Track>{leftwards(1000)(f)}; });
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].frame, 30 + 29);
    }
    {
        // alarmed, then out of the region on the left, then back at 880 and leftwards again
        ModuleRun run("iaa_alert_reverse", reverseRule());
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 200, [&](int f) {
            // out on the left (box wholly outside) from frame 135, back at frame 140
            Track t = f < 140 ? leftwards(880)(f) : leftwards(880)(f - 110);
            if (f < 140 && t.cx < 40) t.cx = 40;
            return std::vector<Track>{t};
        });
        EXPECT_EQ(seen.size(), 2u);
    }
}

// The other side of the region test: an object that stood just inside the region's left edge and
// walks out leftwards keeps its start inside for a whole trajectory, but with its current point
// outside no frame counts: its feedback level stays at 2 and it never alarms.
TEST(RuleReverse, ACurrentPointOutsideTheRegionDoesNotCount) {
    ModuleRun run("iaa_alert_reverse", reverseRule());
    ASSERT_EQ(run.create(), 0);
    std::vector<int> levels;
    int alerts = 0;
    for (int f = 0; f < 50; ++f) {
        // at 104 until frame 30, then 8 a frame leftwards: outside (below 100) from frame 31
        ASSERT_EQ(run.frame({Track{1, std::max(104 - 8 * (f < 30 ? 0 : f - 30), 20), 500}}), 0);
        alerts += run.alerts();
        const rule_lib_output& o = run.output();
        if (f >= 31 && f <= 36)
            for (int32_t i = 0; i < o.obj_level_nr; ++i)
                if (o.p_obj_level[i].id == 1) levels.push_back(o.p_obj_level[i].level);
    }
    EXPECT_EQ(levels, std::vector<int>(6, 2));
    EXPECT_EQ(alerts, 0);
}

// What holds a counted object back: a still motion grade, the tracker's still statistics, an
// ended object. The feedback levels on the way: 4 and 5 at the first and second counted frame, 6
// when armed at the threshold.
TEST(RuleReverse, FlagsThatHoldTheAlarmAndTheLevelsOnTheWay) {
    struct Case {
        const char* what;
        int grade, moving, state;
        std::vector<int> alarms;
    };
    const Case cases[] = {
        {"moving against the direction", 7, 1, 1, {34}},
        {"lost in the engine (state 2), still listed", 7, 1, 2, {34}},
        {"a still motion grade", 0, 1, 1, {}},
        {"still by the tracker's statistics", 7, 0, 1, {}},
        {"ended in the engine", 7, 1, 3, {}},
    };
    for (const Case& c : cases) {
        ModuleRun run("iaa_alert_reverse", reverseRule());
        ASSERT_EQ(run.create(), 0);
        std::vector<int> alarms, levels;
        for (int f = 0; f < 40; ++f) {
            Track t{1, 600 - 8 * (f < 30 ? 0 : f - 30), 500};
            t.grade = c.grade;
            t.moving = c.moving;
            t.state = c.state;
            ASSERT_EQ(run.frame({t}), 0) << c.what;
            if (run.alerts() > 0) alarms.push_back(f);
            const rule_lib_output& o = run.output();
            if (f >= 31 && f <= 33 && c.state <= 2)
                for (int32_t i = 0; i < o.obj_level_nr; ++i)
                    if (o.p_obj_level[i].id == 1) levels.push_back(o.p_obj_level[i].level);
        }
        EXPECT_EQ(alarms, c.alarms) << c.what;
        if (c.state <= 2) {
            EXPECT_EQ(levels, (std::vector<int>{4, 5, 6})) << c.what;
        }
    }
}

// Re-arming cuts the object's rule trajectory back to the frame it was found outside: back inside,
// its movement is measured from that point (with the direction) until the point has left the
// trajectory, so the second alarm comes only after a full trajectory of new positions.
TEST(RuleReverse, ReArmingMeasuresTheMovementFromWhereTheObjectLeft) {
    ModuleRun run("iaa_alert_reverse", reverseRule());
    ASSERT_EQ(run.create(), 0);
    std::vector<int> alarms;
    for (const AlertSeen& a : runPath(run, 90, [](int f) {
             const int k = f < 30 ? 0 : f - 30;
             // wholly outside on the left for one frame, then on its way again
             Track t{1, f == 50 ? 40 : 880 - 8 * k, 500};
             return std::vector<Track>{t};
         }))
        alarms.push_back(a.frame);
    EXPECT_EQ(alarms, (std::vector<int>{34, 67}));
}

TEST(RuleReverse, BothHandlesCarryTheirMagicWords) {
    const struct {
        const char* name;
        RuleSpec rule;
        int32_t magic;
    } cases[] = {{"iaa_alert_vcod", vcodRule(), 18}, {"iaa_alert_reverse", reverseRule(), 16}};
    for (const auto& c : cases) {
        ModuleRun run(c.name, c.rule);
        ASSERT_EQ(run.create(), 0) << c.name;
        expectMagicWords(run, c.magic, c.name);
    }
}

// An object armed while a still grade held its alarm back alarms only in a frame that counts it
// (against the direction, both points inside): not when its grade clears as it jumps out of the
// region leftwards, nor as it jumps forwards inside it, nor as it comes back in leftwards from
// outside on the right (its start point still outside).
TEST(RuleReverse, AnArmedObjectAlarmsOnlyInAFrameThatCountsIt) {
    struct Case {
        const char* what;
        int x;     // where it is once its grade clears (from frame 61)
        int away;  // where it waits from frame 41, its grade still held; 0: it does not
        size_t alarms;
    };
    for (const Case& c :
         {Case{"back inside, still leftwards", 480, 0, 1}, Case{"out on the left", 50, 0, 0},
          Case{"forwards inside", 700, 0, 0}, Case{"in from the right", 850, 950, 0}}) {
        ModuleRun run("iaa_alert_reverse", reverseRule());
        ASSERT_EQ(run.create(), 0);
        const auto seen = runPath(run, 64, [&](int f) {
            // leftwards from frame 30 with a still grade: ten counted frames, armed at the third
            Track t{1, 600 - 8 * (f < 30 ? 0 : f - 30), 500};
            t.grade = 0;
            if (f > 40 && c.away != 0) t.cx = c.away;
            if (f > 40 && (f > 60 || c.away == 0)) {
                t.cx = c.x - (c.away != 0 ? 8 * (f - 61) : 0);
                t.grade = 7;
            }
            return std::vector<Track>{t};
        });
        EXPECT_EQ(seen.size(), c.alarms) << c.what;
    }
}

// A box hanging over the picture's left edge has its foreground counted from the first mask
// column: 8 pixels left of the edge to 24 right of it are mask columns 0 to 5, rows 125 to 174.
TEST(RuleVcod, ForegroundOfABoxOverTheLeftEdgeCountsTheFirstMaskColumn) {
    RuleSpec spec = vcodRule();
    spec.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{0, 300}, {700, 300}, {700, 700}, {0, 700}});
    const zvivs_rect_t cur = rect(-8, 500, 24, 700);
    const zvivs_rect_t first = rect(2, 500, 34, 700);
    struct Case {
        int inner_rows;  // foreground rows in columns 1 to 5; column 0 is full
        bool moves;
    };
    for (const Case& c : {Case{3, false}, Case{8, true}}) {
        ModuleRun run("iaa_alert_vcod", spec);
        ASSERT_EQ(run.create(), 0);
        Foreground fg;
        for (int y = 125; y < 175; ++y) fg.mask[static_cast<size_t>(y * kMaskW)] = 255;
        for (int y = 125; y < 125 + c.inner_rows; ++y)
            for (int x = 1; x < 6; ++x) fg.mask[static_cast<size_t>(y * kMaskW + x)] = 255;
        run.world().setForeground(&fg.info);
        auto seen = runStill(run, cur, first);
        EXPECT_EQ(seen.size(), c.moves ? 3u : 0u) << c.inner_rows << " rows";
    }
}
