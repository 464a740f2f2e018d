// Overlaps, plate text similarity, clamp, lines, regions, the berth area and the box helpers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "plugins/ivs/tracker/src/mot_geometry.h"
#include "plugins/ivs/tracker/src/mot_types.h"

namespace zvmot {
namespace {

TEST(MotGeometry_Overlap, modesOfCornerAndCentreBoxes) {
    const int16_t a[4] = {0, 0, 9, 9}, b[4] = {5, 5, 14, 14}, c[4] = {9, 0, 19, 9};
    struct Row {
        int mode;
        int want;
    } rows[] = {{0, 14}, {1, 25}, {2, 25}, {3, 25}, {4, 25}, {5, 0}, {-1, 0}};
    for (const Row& r : rows) EXPECT_EQ(r.want, mot_box_overlap_ratio(a, b, r.mode)) << r.mode;
    EXPECT_EQ(0, mot_box_overlap_ratio(a, c, 0));  // touching columns do not overlap
    const int16_t below[4] = {0, 9, 9, 19};
    EXPECT_EQ(0, mot_box_overlap_ratio(a, below, 1));  // nor do touching rows
    EXPECT_EQ(0, mot_box_overlap_ratio(nullptr, b, 0));
    EXPECT_EQ(0, mot_box_overlap_ratio(a, nullptr, 0));
    const int16_t ca[4] = {10, 10, 5, 5}, cb[4] = {10, 10, 5, 5};  // corners (8, 8, 12, 12)
    EXPECT_EQ(100, mot_box_overlap_ratio_cwh(ca, cb, 0));
    EXPECT_EQ(0, mot_box_overlap_ratio_cwh(ca, nullptr, 0));
    EXPECT_EQ(0, mot_box_overlap_ratio_cwh(nullptr, cb, 0));

    // Unequal areas tell the denominators apart: corners (0, 0, 9, 9) and (5, 0, 24, 9) share 50
    // of their 100 and 200 pixels; centre boxes (10, 10, 5, 5) and (12, 10, 4, 6) are the corners
    // (8, 8, 12, 12) and (10, 7, 14, 13), sharing 15 of 25 and 35 pixels.
    const int16_t d[4] = {5, 0, 24, 9};
    const int16_t cc[4] = {12, 10, 4, 6}, ka[4] = {8, 8, 12, 12}, kc[4] = {10, 7, 14, 13};
    const struct {
        int mode, corners, centres;
    } unequal[] = {{0, 20, 33}, {1, 50, 60}, {2, 25, 42}, {3, 50, 60}, {4, 25, 42}, {7, 0, 0}};
    for (const auto& r : unequal) {
        EXPECT_EQ(r.corners, mot_box_overlap_ratio(a, d, r.mode)) << r.mode;
        EXPECT_EQ(r.centres, mot_box_overlap_ratio_cwh(ca, cc, r.mode)) << r.mode;
        EXPECT_EQ(r.centres, mot_box_overlap_ratio(ka, kc, r.mode)) << r.mode;
        // the box that is not square as the first one too
        EXPECT_EQ(mot_box_overlap_ratio(kc, ka, r.mode), mot_box_overlap_ratio_cwh(cc, ca, r.mode))
            << r.mode;
    }
}

TEST(MotGeometry_PlateText, alignmentsAndTwoByteCharacters) {
    struct Row {
        const char* pattern;
        const char* text;
        int want;
    } rows[] = {
        {"AB123", "XAB123", 5},
        {"AB1234", "AB1234", 6},
        {"B1234", "AB1234", 5},
        {"", "AB", 0},
        {"\xd4\xc1"
         "A12345",
         "\xd4\xb2"
         "A12345",
         7},                        // lead bytes agree, second bytes are not compared
        {"A\xd4", "A\xd4", 1},      // a lead byte at the end: its second byte is the NUL
        {"A\xd4\xc1", "A\xd4", 1},  // the same at the end of the text only
        {"A\xd4", "A\xd4\xc1", 1},  // and at the end of the pattern only
        {"A12",
         "\xd4\xc1"
         "12",
         1},  // a one-byte pattern character against a two-byte one: both indexes move 2
        {"\xd4", "A", 0},
        {"AB", "XXXXAB", 2},   // A(4), the widest shift of the text
        {"AB", "XXXXXAB", 0},  // a shift of five is not tried
        {"XXXXAB", "AB", 2},   // B(4)
        {"XXXXXAB", "AB", 0},
        {"1\xd4\xc1"
         "2",
         "1A2", 1},  // a one-byte text character against a two-byte one: both indexes move 2
        {"A1",
         "\xd4\xc1"
         "A1",
         2},  // alignment A(2)
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.want, mot_plate_text_match(r.pattern, r.text)) << r.pattern << "/" << r.text;
}

TEST(MotGeometry_Clamp, boundsInclusive) {
    EXPECT_EQ(5, mot_clamp(3, 5, 10));
    EXPECT_EQ(100, mot_clamp(100, 100, 100));
    EXPECT_EQ(600, mot_clamp(700, 5, 600));
    EXPECT_EQ(7, mot_clamp(7, 5, 10));
    EXPECT_EQ(5, mot_clamp(5, 5, 3));  // a value not above lo is lo, whatever hi says
}

TEST(MotGeometry_Lines, leavingLineFromIncludeRegions) {
    mot_region_rec_t regs[10];
    std::memset(regs, 0, sizeof(regs));
    mot_region_cfg_t cfg{{0, 0}, regs, 1};
    regs[0].region_type = 1;
    regs[0].point_num = 2;
    regs[0].points[0] = {10, 120};
    regs[0].points[1] = {20, 80};
    mot_line_t line{};
    ASSERT_EQ(0, create_line_function(&cfg, &line, 576));
    EXPECT_FLOAT_EQ(0.0f, line.A);
    EXPECT_FLOAT_EQ(-1.0f, line.B);
    EXPECT_FLOAT_EQ(80.0f, line.C);
    EXPECT_EQ(20, MOT_LineDistance(mot_pack_point(10, 100), &line));
    EXPECT_EQ(20, line.max_distance);
    EXPECT_EQ(5, MOT_LineDistance(mot_pack_point(10, 85), &line));
    EXPECT_EQ(20, line.max_distance);  // the largest stays
    regs[0].point_num = 3;
    regs[0].points[0] = {0, 50};
    regs[0].points[1] = {0, 0};
    regs[0].points[2] = {0, 30};
    ASSERT_EQ(0, create_line_function(&cfg, &line, 576));
    EXPECT_FLOAT_EQ(50.0f, line.C);  // once the minimum reaches 0 no later point counts
    regs[0].region_type = 2;
    ASSERT_EQ(0, create_line_function(&cfg, &line, 576));
    EXPECT_FLOAT_EQ(0.0f, line.C);
    // Only the configured number of regions is read.
    regs[0].region_type = 1;
    regs[0].point_num = 1;  // y = 50
    regs[1].region_type = 1;
    regs[1].point_num = 1;
    regs[1].points[0] = {0, 20};
    ASSERT_EQ(0, create_line_function(&cfg, &line, 576));
    EXPECT_FLOAT_EQ(50.0f, line.C);
    cfg.region_num = 2;
    ASSERT_EQ(0, create_line_function(&cfg, &line, 576));
    EXPECT_FLOAT_EQ(20.0f, line.C);
    EXPECT_EQ(-2, create_line_function(&cfg, &line, 0));
    EXPECT_EQ(-2, create_line_function(&cfg, nullptr, 10));
    EXPECT_EQ(-2, create_line_function(nullptr, &line, 10));
}

TEST(MotGeometry_Parking, ruleLineBerthAndThresholds) {
    mot_parking_rule_t rule;
    std::memset(&rule, 0, sizeof(rule));
    rule.leaving_line_slope = 0.25f;
    rule.point_num = 5;
    const mot_point16_t pts[5] = {{100, 100}, {500, 100}, {500, 900}, {505, 905}, {100, 900}};
    for (int i = 0; i < 5; ++i) rule.points[i] = {pts[i].x, pts[i].y};
    mot_parking_store_t store;
    mot_line_t line{};
    MOT_SetParkingRule(&store, &line, 1024, 1024, &rule);
    EXPECT_FLOAT_EQ(0.0f, line.D);
    EXPECT_FLOAT_EQ(0.25f, line.E);
    EXPECT_EQ(10000, MOT_LineDistance(mot_pack_point(5, 5), &line));
    EXPECT_EQ(256u, store.record_size);
    rule.leaving_line[0] = 0;
    rule.leaving_line[1] = 0;
    rule.leaving_line[2] = 0;
    rule.leaving_line[3] = 512;
    MOT_SetParkingRule(&store, &line, 1024, 1024, &rule);
    EXPECT_FLOAT_EQ(99999.0f, line.E);  // a vertical segment
    rule.leaving_line[0] = 100;  // (100, 200) to (300, 500) in pixels of a 1024 x 1024 picture
    rule.leaving_line[1] = 200;
    rule.leaving_line[2] = 300;
    rule.leaving_line[3] = 500;
    MOT_SetParkingRule(&store, &line, 1024, 1024, &rule);
    EXPECT_FLOAT_EQ(300.0f, line.A);
    EXPECT_FLOAT_EQ(-200.0f, line.B);
    EXPECT_FLOAT_EQ(10000.0f, line.C);
    EXPECT_FLOAT_EQ(static_cast<float>(std::sqrt(130001.0)), line.D);
    EXPECT_FLOAT_EQ(1.5f, line.E);
    EXPECT_EQ(0, MOT_LineDistance(mot_pack_point(300, 500), &line));
    rule.leaving_line[0] = 0;
    rule.leaving_line[1] = 0;
    rule.leaving_line[2] = 0;
    rule.leaving_line[3] = 512;
    MOT_SetParkingRule(&store, &line, 1024, 1024, &rule);
    mot_berth_area_t area;
    std::memset(&area, 0, sizeof(area));
    MOT_BerthExpandArea(&area, 1024, 1024, &store);
    // Points 2 and 3 are the closest pair: point 3 is dropped, the area is the rectangle.
    EXPECT_EQ(100, area.left_seg[0].x);
    EXPECT_EQ(500, area.right_seg[0].x);
    const int16_t left[4] = {100, 100, 100, 900}, right[4] = {500, 100, 500, 900};
    const int16_t expLeft[4] = {100, 0, 100, 1024}, expRight[4] = {500, 0, 500, 1024};
    EXPECT_EQ(0, std::memcmp(left, area.left_seg, sizeof(left)));
    EXPECT_EQ(0, std::memcmp(right, area.right_seg, sizeof(right)));
    EXPECT_EQ(0, std::memcmp(expLeft, area.exp_left_seg, sizeof(expLeft)));
    EXPECT_EQ(0, std::memcmp(expRight, area.exp_right_seg, sizeof(expRight)));
    const float lines[4][3] = {{1, 0, -100}, {1, 0, -500}, {0, -1, 100}, {0, -1, 900}};
    const mot_line_t* got[4] = {&area.left, &area.right, &area.t_line, &area.d_line};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(lines[k][0], got[k]->A) << k;
        EXPECT_FLOAT_EQ(lines[k][1], got[k]->B) << k;
        EXPECT_FLOAT_EQ(lines[k][2], got[k]->C) << k;
    }
    // A slanted bay: the side lines have a slope and reach the image's top and bottom rows.
    const mot_point16_t slanted[4] = {{200, 100}, {600, 100}, {500, 900}, {100, 900}};
    rule.point_num = 4;
    for (int i = 0; i < 4; ++i) rule.points[i] = {slanted[i].x, slanted[i].y};
    MOT_SetParkingRule(&store, &line, 1024, 1024, &rule);
    MOT_BerthExpandArea(&area, 1024, 1024, &store);
    const int16_t sLeft[4] = {200, 100, 100, 900}, sExpLeft[4] = {212, 0, 84, 1024};
    const int16_t sExpRight[4] = {612, 0, 484, 1024};
    EXPECT_EQ(0, std::memcmp(sLeft, area.left_seg, sizeof(sLeft)));
    EXPECT_EQ(0, std::memcmp(sExpLeft, area.exp_left_seg, sizeof(sExpLeft)));
    EXPECT_EQ(0, std::memcmp(sExpRight, area.exp_right_seg, sizeof(sExpRight)));
    EXPECT_FLOAT_EQ(-8.0f, area.left.A);
    EXPECT_FLOAT_EQ(1700.0f, area.left.C);
    EXPECT_FLOAT_EQ(-8.0f, area.right.A);
    EXPECT_FLOAT_EQ(4900.0f, area.right.C);
    EXPECT_FLOAT_EQ(900.0f, area.d_line.C);
    MOT_SetParkingRule(&store, nullptr, 1024, 1024, &rule);  // warned, nothing else
    struct Row {
        int type, fix, sens;
        float want;
    } rows[] = {{1, 0, 50, 0.3f},  {1, 0, 0, 0.3f},   {1, 1, 50, 0.25f},  {1, 1, 101, 0.25f},
                {2, 1, 100, 0.5f}, {2, 1, 0, 0.35f},  {1, 2, 50, 0.4f},   {4, 7, 10, 0.28f},
                {4, 1, 0, 0.4f},   {2, 0, 10, 0.28f}, {2, 0, 100, 0.55f}, {2, 0, 0, 0.4f},
                {3, 2, 50, 0.4f}};
    for (const Row& r : rows) {
        store.parking_area_type = r.type;
        store.camera_height_fix_type = r.fix;
        store.parking_map_sensity = r.sens;
        EXPECT_NEAR(r.want, MOT_ParkingProjThreshold(&store), 1e-6)
            << r.type << " " << r.fix << " " << r.sens;
    }
}

// The parked car's eight points: the near face from the slope b through the top corner, the far
// face from the slope c; a projection wider than the box is pulled up.
TEST(MotGeometry_Parking, boxProjectionPoints) {
    const int16_t rc[4] = {100, 100, 300, 400};
    mot_point16_t p[8];
    EXPECT_EQ(120, MOT_ProjectBox3D(rc, p, 0.3f, 0.5f, -0.25f));
    const int16_t want[8][2] = {{100, 100}, {280, 190}, {280, 400}, {100, 310},
                                {120, 95},  {300, 185}, {300, 395}, {120, 305}};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(want[k][0], p[k].x) << k;
        EXPECT_EQ(want[k][1], p[k].y) << k;
    }
    MOT_ProjectBox3D(rc, p, 0.3f, 0.25f, -0.25f);  // 360 pixels across a box 200 wide
    EXPECT_EQ(260, p[1].x);
    EXPECT_EQ(140, p[1].y);
    MOT_ProjectBox3D(rc, p, 0.3f, -0.5f, 0.25f);  // leaning the other way: from the right corner
    EXPECT_EQ(300, p[0].x);
    EXPECT_EQ(120, p[1].x);
    EXPECT_EQ(100, p[5].x);
}

TEST(MotGeometry_Boxes, helpersOnTheirEdges) {
    const int16_t a[4] = {0, 0, 9, 9}, b[4] = {5, 0, 14, 9};
    EXPECT_EQ(50, MOT_RectOverlap1D(a, b, 0));
    EXPECT_EQ(100, MOT_RectOverlap1D(a, b, 7));
    // Apart: 0 in the tested modes, a negative share in the untested ones.
    const int16_t right[4] = {20, 20, 29, 29};
    EXPECT_EQ(0, MOT_RectOverlap1D(a, right, 0));
    EXPECT_EQ(0, MOT_RectOverlap1D(a, right, 1));
    EXPECT_EQ(-100, MOT_RectOverlap1D(a, right, 2));  // 100 * (9 - 20 + 1) / 10
    EXPECT_EQ(-100, MOT_RectOverlap1D(a, right, 3));
    int16_t inter[4] = {7, 7, 7, 7};
    EXPECT_EQ(1, MOT_RectIntersection(a, right, inter));
    EXPECT_EQ(0, inter[0] | inter[1] | inter[2] | inter[3]);  // cleared
    // Boxes sharing only their column 9: an intersection of one line for the one, none for the
    // other.
    const int16_t touching[4] = {9, 0, 20, 9};
    EXPECT_EQ(0, MOT_RectIntersection(a, touching, inter));
    EXPECT_EQ(9, inter[0]);
    EXPECT_EQ(9, inter[2]);
    EXPECT_EQ(0, MOT_RectIntersect(a, touching, inter));
    // Near the border: within the margin on each side, the margin itself is not near.
    const int16_t atMargin[4] = {100, 100, 200, 991};
    EXPECT_EQ(0, MOT_RectNearBorder(atMargin, 1000, 1000, 10, 9));
    const int16_t inMargin[4] = {100, 100, 200, 992};
    EXPECT_EQ(1, MOT_RectNearBorder(inMargin, 1000, 1000, 10, 9));
    EXPECT_EQ(0, MOT_RectIntersection(a, b, inter));
    EXPECT_EQ(5, inter[0]);
    EXPECT_EQ(9, inter[3]);
    EXPECT_EQ(1, MOT_RectContains(a, a));
    // Coverage is the share of the first rectangle: half of a tall one, all of the short one.
    const int16_t tall[4] = {0, 0, 10, 20}, low[4] = {0, 0, 10, 10};
    EXPECT_EQ(50, MOT_RectCoverage(tall, low));
    EXPECT_EQ(100, MOT_RectCoverage(low, tall));
    EXPECT_EQ(0, MOT_RectCoverage(low, right));
    // A flat first rectangle has no area to share; a one-pixel one is all inside.
    const int16_t flat[4] = {0, 5, 10, 5}, dot[4] = {0, 0, 1, 1}, lower[4] = {0, 2, 10, 12};
    EXPECT_EQ(0, MOT_RectCoverage(flat, low));
    EXPECT_EQ(0, MOT_RectMinAreaOverlap(flat, low));
    EXPECT_EQ(100, MOT_RectMinAreaOverlap(dot, low));
    const int16_t halfDown[4] = {0, 15, 10, 25};
    EXPECT_EQ(50, MOT_RectMinAreaOverlap(tall, halfDown));  // 50 of the smaller area, 100
    EXPECT_EQ(0, MOT_TopAlignedOverlap(flat, low));
    EXPECT_EQ(60, MOT_TopAlignedOverlap(low, lower));  // 100 * (80 - 2 * 10) / 100
    // The top-centre distance: a rider's part 10 pixels beside the vehicle's top centre, tops
    // level, is a quarter of the vehicle's squared width; a part lower than 1.25 of its height, a
    // vehicle near the top of the picture it covers over 40 %, or less overlap than asked for are
    // not comparable.
    const int16_t nmv[4] = {100, 50, 20, 40}, beside[4] = {110, 50, 20, 40};
    const int16_t below[4] = {100, 111, 20, 40};
    EXPECT_FLOAT_EQ(0.25f, MOT_TopCentreDistance(nmv, beside, 200, 50));
    EXPECT_FLOAT_EQ(-1.0f, MOT_TopCentreDistance(nmv, beside, 200, 51));
    EXPECT_FLOAT_EQ(-1.0f, MOT_TopCentreDistance(nmv, beside, 1080, 50));
    EXPECT_FLOAT_EQ(-1.0f, MOT_TopCentreDistance(nmv, below, 200, 0));
    const int16_t justBelow[4] = {100, 100, 20, 40};  // tops 50 apart: 1.25 of its height
    EXPECT_FLOAT_EQ(6.25f, MOT_TopCentreDistance(nmv, justBelow, 200, 0));
    const int16_t tooLow[4] = {100, 105, 20, 40};  // tops 55 apart
    EXPECT_FLOAT_EQ(-1.0f, MOT_TopCentreDistance(nmv, tooLow, 200, 0));
    const int16_t over45[4] = {111, 50, 20, 40};  // covers 45 % of the vehicle near the top
    EXPECT_FLOAT_EQ(-1.0f, MOT_TopCentreDistance(nmv, over45, 1080, 0));
    int16_t box[4] = {100, 100, 20, 40}, out[3];
    MOT_BoxOverlapRatios(box, box, out);
    EXPECT_EQ(100, out[0]);
    EXPECT_EQ(100, out[2]);
    int16_t touch[4] = {120, 100, 20, 40};
    MOT_BoxOverlapRatios(box, touch, out);
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(0, out[2]);
    int16_t r[4];
    MOT_BoxToRect(box, r);
    EXPECT_EQ(90, r[0]);
    EXPECT_EQ(120, r[3]);
    // A box's area, nothing for a box of no width or height.
    const struct {
        int16_t w, h;
        int32_t area;
    } areas[] = {{20, 40, 800}, {1, 1, 1}, {0, 40, 0}, {-4, 40, 0}, {20, 0, 0}, {20, -3, 0}};
    for (const auto& a : areas) {
        const int16_t b[4] = {100, 100, a.w, a.h};
        EXPECT_EQ(a.area, MOT_BoxArea(b)) << a.w << "x" << a.h;
    }
    const mot_point16_t poly[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_EQ(1, MOT_PointInPolygon({0, 0}, 4, poly));  // a vertex
    EXPECT_EQ(1, MOT_PointInPolygon({5, 0}, 4, poly));  // on a horizontal edge
    EXPECT_EQ(1, MOT_PointInPolygon({5, 5}, 4, poly));
    EXPECT_EQ(0, MOT_PointInPolygon({-60, 5}, 4, poly));  // left of the ray's start
    EXPECT_EQ(0, MOT_PointInPolygon({15, 5}, 4, poly));
    EXPECT_EQ(0, MOT_PointInPolygon({5, 5}, 0, poly));
    EXPECT_EQ(5, MOT_PointDistance(mot_pack_point(0, 0), mot_pack_point(3, 4)));
    float l1[3] = {1, -1, 0}, l2[3] = {1, -1, 5};
    EXPECT_EQ(0u, MOT_LineIntersect(l1, l2));  // parallel
}

// A bay whose front and back edges lean: the T and D lines keep the slope of their edges.
TEST(MotGeometry_Parking, frontAndBackLinesOfALeaningBay) {
    mot_parking_rule_t rule;
    std::memset(&rule, 0, sizeof(rule));
    rule.point_num = 4;
    const mot_point16_t pts[4] = {{200, 100}, {600, 200}, {500, 900}, {100, 800}};
    for (int i = 0; i < 4; ++i) rule.points[i] = {pts[i].x, pts[i].y};
    rule.leaving_line[3] = 512;  // leaving straight down the picture
    mot_parking_store_t store;
    mot_line_t line{};
    MOT_SetParkingRule(&store, &line, 1024, 1024, &rule);
    mot_berth_area_t area;
    std::memset(&area, 0, sizeof(area));
    MOT_BerthExpandArea(&area, 1024, 1024, &store);
    // T through (600, 200) and (200, 100), D through (500, 900) and (100, 800): y = x / 4 + C.
    EXPECT_FLOAT_EQ(0.25f, area.t_line.A);
    EXPECT_FLOAT_EQ(-1.0f, area.t_line.B);
    EXPECT_FLOAT_EQ(50.0f, area.t_line.C);
    EXPECT_FLOAT_EQ(0.25f, area.d_line.A);
    EXPECT_FLOAT_EQ(-1.0f, area.d_line.B);
    EXPECT_FLOAT_EQ(775.0f, area.d_line.C);
}

// One-axis overlap of a rectangle with no height or width: its one row or column counts whole.
TEST(MotGeometry_Boxes, oneAxisOverlapOfAFlatRectangle) {
    const struct {
        int16_t a[4], b[4];
        int32_t mode, want;
    } rows[] = {
        {{0, 10, 10, 10}, {0, 0, 10, 20}, 1, 100},  // 100 * 1 / (0 + 1)
        {{5, 0, 5, 10}, {0, 0, 10, 10}, 0, 100},
        {{0, 0, 10, 20}, {0, 10, 10, 10}, 1, 100},
        {{0, 0, 10, 20}, {0, 15, 10, 30}, 1, 37},  // 100 * 6 / (15 + 1)
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.want, MOT_RectOverlap1D(r.a, r.b, r.mode)) << r.mode << " " << r.a[1];
}

// The corner-rectangle IoU in percent takes each side's inner edge, whichever order the two come
// in.
TEST(MotGeometry_Boxes, cornerIoUPercentEitherOrder) {
    const int16_t a[4] = {0, 0, 40, 20}, b[4] = {10, 5, 30, 40};
    EXPECT_EQ(25, mot_box_iou_pct(a, b));  // 20 x 15 of 800 + 700 - 300
    EXPECT_EQ(25, mot_box_iou_pct(b, a));
    const int16_t apart[4] = {41, 0, 60, 20}, edge[4] = {40, 0, 60, 20};
    EXPECT_EQ(0, mot_box_iou_pct(a, apart));
    EXPECT_EQ(0, mot_box_iou_pct(a, edge));
    EXPECT_EQ(100, mot_box_iou_pct(b, b));
}

// Slanted edges: a diamond's inside and outside next to each of its four edges.
TEST(MotGeometry_Boxes, pointInADiamond) {
    const mot_point16_t diamond[4] = {{50, 0}, {100, 50}, {50, 100}, {0, 50}};
    const struct {
        int16_t x, y;
        int32_t inside;
    } rows[] = {{50, 30, 1},  {21, 30, 1},  {19, 30, 0}, {79, 30, 1}, {81, 30, 0},
                {31, 80, 1},  {29, 80, 0},  {69, 80, 1}, {71, 80, 0}, {50, 99, 1},
                {50, 101, 0}, {-40, 30, 0}, {150, 70, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(r.inside, MOT_PointInPolygon({r.x, r.y}, 4, diamond)) << r.x << "," << r.y;
}

// The sweep's pairs against the test of every pair, and the overlap measures' zero for boxes apart,
// on random boxes: crowded and sparse, with boxes of no or negative width among them.
TEST(MotGeometry_Boxes, meetingPairsAreThePairsWithOverlap) {
    std::mt19937 rng(3);
    int met = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const int n = static_cast<int>(rng() % 120);
        const int spread = trial % 2 ? 400 : 1900;
        std::vector<std::array<int16_t, 4>> boxes(static_cast<size_t>(n));
        std::vector<mot_edges_t> edges(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            auto& b = boxes[static_cast<size_t>(i)];
            b = {static_cast<int16_t>(rng() % spread), static_cast<int16_t>(rng() % spread),
                 static_cast<int16_t>(static_cast<int>(rng() % 120) - 5),
                 static_cast<int16_t>(static_cast<int>(rng() % 200) - 5)};
            edges[static_cast<size_t>(i)] = MOT_BoxEdges(b.data());
        }
        const MOT_MeetingPairs pairs(edges.data(), n);
        ASSERT_TRUE(pairs.ok());
        for (int i = 0; i < n; ++i) {
            std::vector<int16_t> want;
            for (int j = 0; j < n; ++j) {
                if (j == i) continue;
                int16_t ov[3];
                MOT_BoxOverlapRatiosMet(boxes[static_cast<size_t>(i)].data(),
                                        boxes[static_cast<size_t>(j)].data(), ov);
                const bool meet = MOT_BoxesMeet(boxes[static_cast<size_t>(i)].data(),
                                                boxes[static_cast<size_t>(j)].data());
                if (!meet) {
                    EXPECT_TRUE(ov[0] == 0 && ov[1] == 0 && ov[2] == 0)
                        << trial << " " << i << " " << j;
                }
                if (meet) want.push_back(static_cast<int16_t>(j));
            }
            const std::vector<int16_t> got(pairs.begin(i), pairs.end(i));
            ASSERT_EQ(want, got) << "trial " << trial << " box " << i;
            met += static_cast<int>(got.size());
        }
    }
    EXPECT_GT(met, 1000);
    std::vector<mot_edges_t> many(MOT_MAX_PAIR_BOXES + 1);
    EXPECT_FALSE(MOT_MeetingPairs(many.data(), MOT_MAX_PAIR_BOXES + 1).ok());
    const int16_t same[4] = {100, 100, 50, 50};
    std::vector<mot_edges_t> crowd(100, MOT_BoxEdges(same));  // 9900 pairs: more than fit
    EXPECT_FALSE(MOT_MeetingPairs(crowd.data(), 100).ok());
}

}  // namespace
}  // namespace zvmot
