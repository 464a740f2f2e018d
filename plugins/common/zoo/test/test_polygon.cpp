// Polygon geometry of the segmentation models.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "plugins/common/zoo/PolygonGeometry.h"

namespace {

zvivs_alg_polygon_t poly(const std::vector<std::pair<int, int>>& pts) {
    zvivs_alg_polygon_t p{};
    p.point_num = static_cast<uint32_t>(pts.size());
    for (size_t i = 0; i < pts.size(); ++i)
        p.points[i] = {static_cast<int16_t>(pts[i].first), static_cast<int16_t>(pts[i].second)};
    return p;
}

std::vector<std::pair<int, int>> pts(const zvivs_alg_polygon_t& p) {
    std::vector<std::pair<int, int>> v;
    for (uint32_t i = 0; i < p.point_num; ++i) v.emplace_back(p.points[i].x, p.points[i].y);
    return v;
}

using V = std::vector<std::pair<int, int>>;

TEST(Zoo_Polygon, rotatedRectangleOfSquares) {
    zvivs_alg_polygon_t out{};
    const auto sq = poly({{10, 10}, {20, 10}, {20, 20}, {10, 20}});
    ASSERT_EQ(0, utils_polygon2rectrotated(&sq, &out, ZVIVS_AXIS_COORDINATE_NORM_NO, 100, 100));
    EXPECT_EQ((V{{10, 20}, {20, 20}, {20, 10}, {10, 10}}), pts(out));
    // Corners outside the picture are clipped; pixel output stops at W - 2 and H - 2.
    const auto big = poly({{90, 90}, {110, 90}, {110, 110}, {90, 110}});
    ASSERT_EQ(0, utils_polygon2rectrotated(&big, &out, ZVIVS_AXIS_COORDINATE_NORM_NO, 100, 100));
    EXPECT_EQ((V{{90, 98}, {98, 98}, {98, 90}, {90, 90}}), pts(out));
    // A diamond is its own minimum-area rectangle (turned by 45 degrees), not its bounding box;
    // the first corner is the lowest one in the picture (largest y), then in the corner order.
    const auto diamond = poly({{50, 30}, {70, 50}, {50, 70}, {30, 50}});
    ASSERT_EQ(0,
              utils_polygon2rectrotated(&diamond, &out, ZVIVS_AXIS_COORDINATE_NORM_NO, 100, 100));
    const V want = {{50, 70}, {70, 50}, {50, 30}, {30, 50}};
    ASSERT_EQ(4u, out.point_num);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(want[i].first, out.points[i].x, 1) << i;
        EXPECT_NEAR(want[i].second, out.points[i].y, 1) << i;
    }
    const auto two = poly({{1, 1}, {2, 2}});
    EXPECT_EQ(-15, utils_polygon2rectrotated(&two, &out, ZVIVS_AXIS_COORDINATE_NORM_NO, 100, 100));
    EXPECT_EQ(-15, utils_polygon2rectrotated(&sq, &out, 4, 100, 100));
    EXPECT_EQ(-15, utils_polygon2rectrotated(&sq, &out, 3, 0, 100));
    EXPECT_EQ(-15, utils_polygon2rectrotated(nullptr, &out, 3, 100, 100));
}

TEST(Zoo_Polygon, unionOfTwoPolygons) {
    zvivs_alg_polygon_t out = poly({{7, 7}});
    const auto a = poly({{10, 10}, {20, 10}, {20, 20}});
    const auto b = poly({{10, 10}, {20, 20}, {10, 20}});
    ASSERT_EQ(0, utils_combine2polygon(&a, &b, &out, ZVIVS_AXIS_COORDINATE_NORM_NO, 100, 100));
    EXPECT_EQ(4u, out.point_num);
    // Collinear points: -1 and the output untouched.
    zvivs_alg_polygon_t keep = poly({{7, 7}});
    const auto l1 = poly({{0, 0}, {1, 1}, {2, 2}}), l2 = poly({{3, 3}, {4, 4}, {5, 5}});
    EXPECT_EQ(-1, utils_combine2polygon(&l1, &l2, &keep, ZVIVS_AXIS_COORDINATE_NORM_NO, 100, 100));
    EXPECT_EQ(1u, keep.point_num);
    // Either polygon of fewer than 3 points is refused before the union.
    const auto two = poly({{0, 0}, {50, 50}});
    EXPECT_EQ(-15, utils_combine2polygon(&two, &a, &keep, ZVIVS_AXIS_COORDINATE_NORM_NO, 100, 100));
    EXPECT_EQ(-15, utils_combine2polygon(&a, &two, &keep, ZVIVS_AXIS_COORDINATE_NORM_NO, 100, 100));
    EXPECT_EQ(1u, keep.point_num);
    // A union over 30 points does not fit the record: -1, untouched.
    zvivs_alg_polygon_t c1{}, c2{};
    c1.point_num = c2.point_num = 20;
    for (int i = 0; i < 20; ++i) {
        const double t1 = 2 * M_PI * i / 40.0, t2 = 2 * M_PI * (i + 20) / 40.0;
        c1.points[i] = {static_cast<int16_t>(500 + 400 * std::cos(t1)),
                        static_cast<int16_t>(500 + 400 * std::sin(t1))};
        c2.points[i] = {static_cast<int16_t>(500 + 400 * std::cos(t2)),
                        static_cast<int16_t>(500 + 400 * std::sin(t2))};
    }
    EXPECT_EQ(-1,
              utils_combine2polygon(&c1, &c2, &keep, ZVIVS_AXIS_COORDINATE_NORM_NO, 1000, 1000));
    EXPECT_EQ(1u, keep.point_num);
    // Axis type 1 on a 1920-wide picture: pixel 1919.9 maps to 1023, not 1024.
    const auto n1 = poly({{1023, 0}, {1023, 1023}, {0, 1023}}),
               n2 = poly({{0, 0}, {1023, 0}, {0, 1023}});
    ASSERT_EQ(0,
              utils_combine2polygon(&n1, &n2, &out, ZVIVS_AXIS_COORDINATE_NORM_1024, 1920, 1080));
    for (uint32_t i = 0; i < out.point_num; ++i) {
        EXPECT_LE(out.points[i].x, 1023);
        EXPECT_LE(out.points[i].y, 1023);
    }
}

TEST(Zoo_Polygon, outlineHelpers) {
    using P = balg_point16_t;
    EXPECT_FALSE(polygon_is_simple({P{0, 0}, P{10, 10}, P{10, 0}, P{0, 10}}));  // bow-tie
    EXPECT_TRUE(polygon_is_simple({P{0, 0}, P{10, 10}, P{10, 0}}));
    EXPECT_TRUE(polygon_is_simple({P{0, 0}, P{10, 0}, P{10, 10}, P{0, 10}}));
    P x{};
    ASSERT_TRUE(segment_intersection(P{0, 0}, P{10, 10}, P{0, 10}, P{10, 0}, &x));
    EXPECT_EQ(5, x.x);
    EXPECT_EQ(5, x.y);
    EXPECT_FALSE(segment_intersection(P{0, 0}, P{10, 0}, P{0, 1}, P{10, 1}, &x));
    const std::vector<P> line = {P{0, 0}, P{5, 1}, P{10, 0}, P{15, 2}, P{20, 0}};
    const auto ends = simplify_polyline(line, 100.0);
    ASSERT_EQ(2u, ends.size());
    EXPECT_EQ(20, ends[1].x);
    EXPECT_EQ(5u, simplify_polyline(line, 0.1).size());
    // A distance equal to the tolerance does not exceed it: the end points only.
    EXPECT_EQ(2u, simplify_polyline({P{0, 0}, P{5, 2}, P{10, 0}}, 2.0).size());
    EXPECT_EQ(3u, simplify_polyline({P{0, 0}, P{5, 2}, P{10, 0}}, 1.9).size());
    // Of two points equally far, the first splits the line: (5, 4) then lies within 1.5 of the
    // rest (splitting at (5, 4) would keep (2, 4) as well).
    const auto split = simplify_polyline({P{0, 0}, P{2, 4}, P{5, 4}, P{10, 0}}, 1.5);
    ASSERT_EQ(3u, split.size());
    EXPECT_EQ(2, split[1].x);
    EXPECT_DOUBLE_EQ(100.0, polygon_area({P{0, 0}, P{10, 0}, P{10, 10}, P{0, 10}}));
    EXPECT_DOUBLE_EQ(0.0, polygon_area({P{0, 0}, P{10, 0}}));
    EXPECT_EQ(2u, utils_convex_hull({{0, 0}, {1e-7f, 1e-7f}, {5, 5}}).size());
    EXPECT_EQ(2u, utils_convex_hull({{0, 0}, {1e-7f, 1e-7f}}).size());  // two points: as given
    const auto hull =
        graham_convex_hull(poly({{5, 5}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {120, 3}}), 100, 100);
    EXPECT_EQ(5u, hull.point_num);
    for (uint32_t i = 0; i < hull.point_num; ++i) EXPECT_LE(hull.points[i].x, 99);
    const zvivs_rect_tag r{{0, 0}, {1919, 1079}};
    const zvivs_rect_tag m = map_rect_to_size(r, 1920, 1080, 160, 160, true);
    EXPECT_EQ(0, m.ul.x);
    EXPECT_EQ(35, m.ul.y);  // letterbox band above
    EXPECT_EQ(159, m.lr.x);
    const auto s = scale_polygon(poly({{10, 20}}), 100, 100, 200, 50);
    EXPECT_EQ(20, s.points[0].x);
    EXPECT_EQ(10, s.points[0].y);
}

}  // namespace
