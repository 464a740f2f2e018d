// Instance masks to polygons: the traced outline of a closed mask, its crossing fix and the hull
// fallback.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <utility>
#include <vector>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/zoo/MaskPolygon.h"
#include "plugins/common/zoo/PolygonGeometry.h"
#include "plugins/common/zoo/test/ZooTest.h"

namespace {

using V = std::vector<std::pair<int, int>>;

zvivs_alg_polygon_t poly(const V& pts) {
    zvivs_alg_polygon_t p{};
    p.point_num = static_cast<uint32_t>(pts.size());
    for (size_t i = 0; i < pts.size(); ++i)
        p.points[i] = {static_cast<int16_t>(pts[i].first), static_cast<int16_t>(pts[i].second)};
    return p;
}

V pts(const zvivs_alg_polygon_t& p) {
    V v;
    for (uint32_t i = 0; i < p.point_num; ++i) v.emplace_back(p.points[i].x, p.points[i].y);
    return v;
}

// The mean of a polygon's points, {x, y}; a polygon with points only.
std::pair<double, double> centre(const zvivs_alg_polygon_t& p) {
    double cx = 0, cy = 0;
    for (const auto& q : pts(p)) {
        cx += q.first;
        cy += q.second;
    }
    return {cx / p.point_num, cy / p.point_num};
}

std::vector<balg_point16_t> pts16(const zvivs_alg_polygon_t& p) {
    std::vector<balg_point16_t> v;
    for (uint32_t i = 0; i < p.point_num; ++i) v.push_back({p.points[i].x, p.points[i].y});
    return v;
}

zvivs_rect_tag rect(int l, int t, int r, int b) {
    return {{static_cast<int16_t>(l), static_cast<int16_t>(t)},
            {static_cast<int16_t>(r), static_cast<int16_t>(b)}};
}

// Logits +1 inside the discs, -1 elsewhere.
std::vector<float> discs(int w, int h, const std::vector<std::pair<cv::Point, int>>& centres) {
    std::vector<float> m(static_cast<size_t>(w) * h, -1.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (const auto& c : centres)
                if ((x - c.first.x) * (x - c.first.x) + (y - c.first.y) * (y - c.first.y) <=
                    c.second * c.second)
                    m[static_cast<size_t>(y) * w + x] = 1.0f;
    return m;
}

class Zoo_MaskPolygonRun : public zootest::ZooTest {
protected:
    void SetUp() override {
        zootest::ZooTest::SetUp();
        if (HasFatalFailure()) return;
        cfg_.byte_size = sizeof cfg_;
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &cfg_;
        ASSERT_EQ(0, ZVIVS_ALG_Utils_Create(&utils_, &prm));
        ASSERT_EQ(0, mask_polygon_state_create(&state_, 160, 160, utils_));
    }
    void TearDown() override {
        mask_polygon_state_destroy(&state_);
        if (utils_) ZVIVS_ALG_Utils_Destroy(utils_);
        zootest::ZooTest::TearDown();
    }
    zvivs_alg_polygon_t run(const std::vector<float>& mask, const zvivs_rect_tag& box, int pw = 160,
                            int ph = 160, int keep = 0) {
        return mask_to_polygon(&state_, mask.data(), 160, 160, box, pw, ph, keep);
    }
    // One disc on the square prototypes, run over the whole of a 320 x 180 picture letterboxed
    // with the aspect kept: the polygon's centre lies within tol of want in the picture.
    void expectKeptAspectCentre(cv::Point at, int radius, std::pair<double, double> want,
                                double tol) {
        const zvivs_alg_polygon_t p =
            run(discs(160, 160, {{at, radius}}), rect(0, 0, 319, 179), 320, 180, 1);
        ASSERT_GT(p.point_num, 2u);
        const auto [cx, cy] = centre(p);
        EXPECT_NEAR(cx, want.first, tol);
        EXPECT_NEAR(cy, want.second, tol);
    }
    zvivs_platform_config_t cfg_{};
    ZVIVS_ALG_UTILS_HANDLE utils_ = nullptr;
    balg_mask_polygon_state_t state_{};
};

// The same steps in OpenCV: twice the size, ten closings, outer contours, simplification to 10
// points.
double opencvArea(const std::vector<float>& mask) {
    cv::Mat bin(160, 160, CV_8U);
    for (int i = 0; i < 160 * 160; ++i) bin.data[i] = mask[static_cast<size_t>(i)] > 0 ? 255 : 0;
    cv::Mat big;
    cv::resize(bin, big, cv::Size(320, 320), 0, 0, cv::INTER_LINEAR);
    const cv::Mat k = cv::Mat::ones(5, 5, CV_8U);
    for (int r = 0; r < 10; ++r) cv::morphologyEx(big, big, cv::MORPH_CLOSE, k);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(big, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_TC89_L1);
    double best = 0;
    for (const auto& c : contours) {
        std::vector<cv::Point> a;
        for (double eps = 5.0;; eps += 1.0) {
            cv::approxPolyDP(c, a, eps, true);
            if (a.size() <= 10) break;
        }
        best = std::max(best, cv::contourArea(a));
    }
    return best / 4.0;
}

TEST_F(Zoo_MaskPolygonRun, discBecomesSimplePolygonCloseToOpenCv) {
    const auto mask = discs(160, 160, {{{80, 80}, 40}});
    const zvivs_alg_polygon_t p = run(mask, rect(0, 0, 160, 160));
    ASSERT_GT(p.point_num, 2u);
    EXPECT_LE(p.point_num, 30u);
    EXPECT_TRUE(polygon_is_simple(pts16(p)));
    const double ref = opencvArea(mask);
    ASSERT_GT(ref, 0.0);
    EXPECT_NEAR(polygon_area(pts16(p)), ref, ref * 0.05);
    for (const auto& q : pts(p)) {
        EXPECT_NEAR(q.first, 80, 45);
        EXPECT_NEAR(q.second, 80, 45);
    }
}

// A star of eleven spikes simplifies to more than ten at the first tolerance: the tolerance grows
// until ten or fewer remain.
TEST_F(Zoo_MaskPolygonRun, aStarIsSimplifiedToTenPointsAtMost) {
    std::vector<float> star(160 * 160, -1.0f);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x) {
            const double dx = x - 80, dy = y - 80;
            const double r = 50.0 + 25.0 * std::cos(11.0 * std::atan2(dy, dx));
            if (dx * dx + dy * dy <= r * r) star[static_cast<size_t>(y) * 160 + x] = 1.0f;
        }
    const zvivs_alg_polygon_t p = run(star, rect(0, 0, 160, 160));
    EXPECT_GE(p.point_num, 3u);
    EXPECT_LE(p.point_num, 10u);
}

// Regular polygons of eleven and twelve corners keep every corner at the first tolerance (their
// sides are straight): just above the limit, they too are simplified again; ten corners are kept.
TEST_F(Zoo_MaskPolygonRun, elevenAndTwelveCornersAreSimplifiedToTen) {
    for (int corners : {10, 11, 12}) {
        cv::Mat bin = cv::Mat::zeros(160, 160, CV_8U);
        std::vector<cv::Point> shape;
        for (int k = 0; k < corners; ++k) {
            const double a = 2.0 * M_PI * k / corners;
            shape.emplace_back(static_cast<int>(80 + 70 * std::cos(a)),
                               static_cast<int>(80 + 70 * std::sin(a)));
        }
        cv::fillConvexPoly(bin, shape, cv::Scalar(255));
        std::vector<float> mask(160 * 160);
        for (int i = 0; i < 160 * 160; ++i)
            mask[static_cast<size_t>(i)] = bin.data[i] ? 1.0f : -1.0f;
        const zvivs_alg_polygon_t p = run(mask, rect(0, 0, 160, 160));
        EXPECT_GE(p.point_num, 3u) << corners;
        EXPECT_LE(p.point_num, 10u) << corners;
        if (corners == 10) {
            EXPECT_EQ(10u, p.point_num);
        }
        // The tolerance rises in steps of 1.0: the first step that brings the twelve corners to
        // ten or fewer leaves ten (a coarser step would cut to nine).
        if (corners == 12) {
            EXPECT_EQ(10u, p.point_num);
        }
    }
}

TEST_F(Zoo_MaskPolygonRun, collinearOutlineFallsBackToTheHullAndIsDropped) {
    // A picture two rows tall and a small disc near the top: the traced outline lands on row 0,
    // every point collinear. The stage replaces it by the hull of that outline: its two ends.
    const auto disc = discs(160, 160, {{{80, 12}, 8}});
    const zvivs_alg_polygon_t outline = closing_morphology_delete_vertex(
        &state_, disc.data(), 160, 160, rect(0, 0, 160, 2), 160, 2, 0);
    ASSERT_GT(outline.point_num, 2u);
    int lo = 1000, hi = -1;
    for (const auto& q : pts(outline)) {
        EXPECT_EQ(0, q.second);
        lo = std::min(lo, q.first);
        hi = std::max(hi, q.first);
    }
    EXPECT_EQ((V{{lo, 0}, {hi, 0}}), pts(run(disc, rect(0, 0, 160, 2), 160, 2)));
    EXPECT_TRUE(m_log.has("Polygon is degenerate (all points collinear)")) << m_log.text();
}

TEST_F(Zoo_MaskPolygonRun, emptyAndOutsideTheBox) {
    const std::vector<float> none(160 * 160, -0.5f);
    EXPECT_EQ(0u, closing_morphology_delete_vertex(&state_, none.data(), 160, 160,
                                                   rect(0, 0, 160, 160), 160, 160, 0)
                      .point_num);
    const std::vector<float> zeros(160 * 160, 0.0f);  // a logit of 0 is not part of the mask
    EXPECT_EQ(0u, closing_morphology_delete_vertex(&state_, zeros.data(), 160, 160,
                                                   rect(0, 0, 160, 160), 160, 160, 0)
                      .point_num);
    // A disc entirely outside the box never shows, however large its logits.
    auto mask = discs(160, 160, {{{120, 120}, 20}});
    for (auto& v : mask) v = v > 0 ? 1000.0f : v;
    EXPECT_EQ(0u, closing_morphology_delete_vertex(&state_, mask.data(), 160, 160,
                                                   rect(0, 0, 60, 60), 160, 160, 0)
                      .point_num);
    // A mask that starts at the box's right side (its first cell outside) leaves nothing.
    std::vector<float> beside(160 * 160, -1.0f);
    for (int y = 0; y < 160; ++y)
        for (int x = 60; x < 100; ++x) beside[static_cast<size_t>(y) * 160 + x] = 1.0f;
    EXPECT_EQ(0u, closing_morphology_delete_vertex(&state_, beside.data(), 160, 160,
                                                   rect(0, 0, 60, 60), 160, 160, 0)
                      .point_num);
    // A picture of no width gives nothing.
    EXPECT_EQ(0u, closing_morphology_delete_vertex(&state_, mask.data(), 160, 160,
                                                   rect(0, 0, 160, 160), 0, 160, 0)
                      .point_num);
    // A box of no cells.
    EXPECT_EQ(0u, closing_morphology_delete_vertex(&state_, mask.data(), 160, 160,
                                                   rect(120, 120, 120, 120), 160, 160, 0)
                      .point_num);
    // A prototype size other than the one the images were made for is refused.
    EXPECT_EQ(0u, closing_morphology_delete_vertex(&state_, mask.data(), 80, 80, rect(0, 0, 80, 80),
                                                   160, 160, 0)
                      .point_num);
}

TEST_F(Zoo_MaskPolygonRun, partOutsideTheBoxIsCutAndLargerBlobWins) {
    // A disc half inside the box: the outline stays within the box (plus the closing's reach).
    const auto half = discs(160, 160, {{{80, 80}, 30}});
    const zvivs_alg_polygon_t p = run(half, rect(0, 0, 80, 160));
    ASSERT_GT(p.point_num, 2u);
    for (const auto& q : pts(p)) EXPECT_LE(q.first, 82);
    const zvivs_alg_polygon_t r = run(half, rect(80, 0, 160, 160));  // and the other half
    ASSERT_GT(r.point_num, 2u);
    for (const auto& q : pts(r)) EXPECT_GE(q.first, 78);
    // Likewise the box's top and bottom sides.
    const zvivs_alg_polygon_t t = run(half, rect(0, 0, 160, 80));
    ASSERT_GT(t.point_num, 2u);
    for (const auto& v : pts(t)) EXPECT_LE(v.second, 82);
    const zvivs_alg_polygon_t b = run(half, rect(0, 80, 160, 160));
    ASSERT_GT(b.point_num, 2u);
    for (const auto& v : pts(b)) EXPECT_GE(v.second, 78);
    // Two blobs of one size: the first contour in the finder's list (the lower one) is kept.
    const auto equal = discs(160, 160, {{{40, 40}, 15}, {{120, 120}, 15}});
    const zvivs_alg_polygon_t e = run(equal, rect(0, 0, 160, 160));
    ASSERT_GT(e.point_num, 2u);
    for (const auto& v : pts(e)) EXPECT_GT(v.second, 80);
    // Two blobs: the polygon follows the larger one.
    const auto two = discs(160, 160, {{{40, 40}, 10}, {{110, 110}, 30}});
    const zvivs_alg_polygon_t q = run(two, rect(0, 0, 160, 160));
    ASSERT_GT(q.point_num, 2u);
    for (const auto& v : pts(q)) {
        EXPECT_GT(v.first, 70);
        EXPECT_GT(v.second, 70);
    }
}

TEST_F(Zoo_MaskPolygonRun, keptAspectCutsTheLetterboxBands) {
    // A 320 x 180 picture letterboxed on the square prototypes: rows 35..124 show it. The disc in
    // the prototypes' centre is the picture's centre, at twice the scale.
    expectKeptAspectCentre({80, 80}, 20, {160, 90}, 8);
}

// With the aspect kept, both the box and the picture's own region are mapped into the letterbox:
// an off-centre disc lands where the picture shows it, and a box over the picture's top rows
// covers the prototype rows just below the upper band.
TEST_F(Zoo_MaskPolygonRun, keptAspectMapsTheBoxAndThePictureIntoTheLetterbox) {
    // 320 x 180 onto 160 x 160: half the scale, rows 35..124 show the picture.
    {
        SCOPED_TRACE("prototype row 50 is picture row 30");
        expectKeptAspectCentre({40, 50}, 10, {80, 30}, 6);
    }
    // The picture's rows 0..40 are prototype rows 35..55, where this disc lies.
    const auto below = discs(160, 160, {{{40, 45}, 8}});
    const zvivs_alg_polygon_t b = run(below, rect(0, 0, 319, 40), 320, 180, 1);
    ASSERT_GT(b.point_num, 2u);
    for (const auto& q : pts(b)) EXPECT_LE(q.second, 42);
}

// The closing joins two blobs that a gap of two prototype cells parts: the outline takes both.
TEST_F(Zoo_MaskPolygonRun, closingJoinsBlobsAcrossANarrowGap) {
    std::vector<float> mask(160 * 160, -1.0f);
    for (int y = 40; y < 120; ++y)
        for (int x = 30; x < 110; ++x)
            if (x != 78 && x != 79) mask[static_cast<size_t>(y) * 160 + x] = 1.0f;
    const zvivs_alg_polygon_t p = run(mask, rect(0, 0, 160, 160));
    ASSERT_GT(p.point_num, 2u);
    int lo = 1000, hi = -1;
    for (const auto& q : pts(p)) {
        lo = std::min(lo, q.first);
        hi = std::max(hi, q.first);
    }
    EXPECT_LT(lo, 40);
    EXPECT_GT(hi, 100);
}

TEST(Zoo_MaskPolygon, bowTieFixedInOneRoundAndDegenerateFallsBack) {
    // Edges 0 and 2 cross at (8, 8); the two ends farthest from it go and the crossing comes in
    // after the nearest remaining end.
    const zvivs_alg_polygon_t bow = poly({{0, 0}, {40, 40}, {40, 0}, {0, 10}});
    const zvivs_alg_polygon_t fixed = greedy_fix_self_intersection(bow);
    EXPECT_EQ((V{{0, 0}, {8, 8}, {0, 10}}), pts(fixed));
    EXPECT_TRUE(polygon_is_simple(pts16(fixed)));
    const zvivs_alg_polygon_t kept = validate_fixed_polygon(bow, fixed, 100, 100);
    EXPECT_EQ(pts(fixed), pts(kept));
    // An outline that still crosses itself is replaced by the hull of the outline before the fix,
    // cut to the picture.
    const zvivs_alg_polygon_t hull = validate_fixed_polygon(bow, bow, 30, 30);
    EXPECT_EQ(4u, hull.point_num);
    EXPECT_TRUE(polygon_is_simple(pts16(hull)));
    for (const auto& q : pts(hull)) {
        EXPECT_TRUE(q.first >= 0 && q.first < 30 && q.second >= 0 && q.second < 30)
            << q.first << "," << q.second;
    }
    // A later pair crosses first (edges 1 and 3 of five): the pair of the first and the last
    // edge, which share a point, is never taken for a crossing.
    const zvivs_alg_polygon_t five = poly({{0, 0}, {10, 0}, {0, 10}, {-5, 5}, {10, 10}});
    EXPECT_EQ((V{{0, 0}, {2, 7}, {0, 10}, {-5, 5}}), pts(greedy_fix_self_intersection(five)));
    // Four ends at one distance from the crossing: the larger indices go first.
    EXPECT_EQ((V{{5, 5}, {0, 0}, {10, 10}}),
              pts(greedy_fix_self_intersection(poly({{0, 0}, {10, 10}, {10, 0}, {0, 10}}))));
    // A zigzag crossing itself twice is fixed round after round until three points are left.
    const zvivs_alg_polygon_t zigzag =
        poly({{0, 0}, {30, 0}, {0, 10}, {30, 20}, {0, 30}, {30, 30}});
    EXPECT_EQ((V{{0, 10}, {0, 10}, {0, 10}}), pts(greedy_fix_self_intersection(zigzag)));
    // The hull of a polygon still crossing itself is made from the outline before the fix.
    const zvivs_alg_polygon_t other = poly({{50, 50}, {90, 90}, {90, 50}, {50, 60}});
    EXPECT_EQ(pts(graham_convex_hull(bow, 100, 100)),
              pts(validate_fixed_polygon(bow, other, 100, 100)));
    // Three or fewer points pass unchanged.
    const zvivs_alg_polygon_t line = poly({{0, 0}, {5, 5}, {10, 10}});
    EXPECT_EQ(pts(line), pts(greedy_fix_self_intersection(line)));
    // Collinear: the hull of the outline before the fix, two points, which the caller drops.
    EXPECT_LE(validate_fixed_polygon(line, line, 100, 100).point_num, 2u);
    // A simple square stays as it is.
    const zvivs_alg_polygon_t sq = poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_EQ(pts(sq), pts(validate_fixed_polygon(sq, greedy_fix_self_intersection(sq), 100, 100)));
}

TEST(Zoo_MaskPolygon, stateRefusesBadSizes) {
    balg_mask_polygon_state_t s{};
    int dummy = 0;
    EXPECT_EQ(-15, mask_polygon_state_create(&s, 0, 160, &dummy));
    EXPECT_EQ(-15, mask_polygon_state_create(&s, 160, 4097, &dummy));
    EXPECT_EQ(-15, mask_polygon_state_create(&s, 160, 160, nullptr));
    EXPECT_EQ(-15, mask_polygon_state_create(nullptr, 160, 160, &dummy));
    mask_polygon_state_destroy(&s);
}

}  // namespace
