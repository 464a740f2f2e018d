// Geometry against brute force, the overlap modes, and the representative-human choice.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "plugins/ivs/behaviour/engine/base/base_math.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"

namespace {

zvivs_point_t P(int x, int y) {
    return zvivs_point_t{static_cast<int16_t>(x), static_cast<int16_t>(y)};
}
zvivs_rect_t R(int l, int t, int r, int b) {
    return zvivs_rect_t{P(l, t), P(r, b)};
}

int64_t orient(zvivs_point_t a, zvivs_point_t b, zvivs_point_t c) {
    return static_cast<int64_t>(b.x - a.x) * (c.y - a.y) -
           static_cast<int64_t>(b.y - a.y) * (c.x - a.x);
}

// Proper crossings only (no three points collinear in the random cases).
bool properCross(zvivs_point_t p1, zvivs_point_t p2, zvivs_point_t q1, zvivs_point_t q2) {
    const int64_t a = orient(p1, p2, q1), b = orient(p1, p2, q2), c = orient(q1, q2, p1),
                  d = orient(q1, q2, p2);
    return ((a > 0 && b < 0) || (a < 0 && b > 0)) && ((c > 0 && d < 0) || (c < 0 && d > 0));
}

// Even-odd test with exact arithmetic, for points off every edge.
bool insideExact(int x, int y, const std::vector<zvivs_point_t>& poly) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const zvivs_point_t a = poly[j], b = poly[i];
        if ((a.y <= y) == (b.y <= y)) continue;
        // x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y), multiplied out with the sign of dy
        const int64_t lhs = static_cast<int64_t>(x - a.x) * (b.y - a.y);
        const int64_t rhs = static_cast<int64_t>(y - a.y) * (b.x - a.x);
        if ((b.y - a.y) > 0 ? lhs < rhs : lhs > rhs) in = !in;
    }
    return in;
}

}  // namespace

TEST(BalgGeometry, segmentCrossingsMatchBruteForce) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> c(0, 1023);
    int crossings = 0;
    for (int i = 0; i < 20000; ++i) {
        const zvivs_point_t p1 = P(c(rng), c(rng)), p2 = P(c(rng), c(rng)), q1 = P(c(rng), c(rng)),
                            q2 = P(c(rng), c(rng));
        if (orient(p1, p2, q1) == 0 || orient(p1, p2, q2) == 0 || orient(q1, q2, p1) == 0 ||
            orient(q1, q2, p2) == 0)
            continue;
        const bool expect = properCross(p1, p2, q1, q2);
        crossings += expect;
        ASSERT_EQ(expect ? 1 : 0, math_line_segment_intersect(p1, p2, q1, q2)) << i;
    }
    EXPECT_GT(crossings, 1000);
}

TEST(BalgGeometry, segmentTouchesAndCollinearCases) {
    // an end point on the other segment does not count
    EXPECT_EQ(0, math_line_segment_intersect(P(0, 0), P(10, 10), P(10, 10), P(20, 0)));
    // a segment ending inside the other one, across it or from it: a T, no crossing
    EXPECT_EQ(0, math_line_segment_intersect(P(0, 5), P(10, 5), P(10, 0), P(10, 10)));
    EXPECT_EQ(0, math_line_segment_intersect(P(10, 0), P(10, 10), P(0, 5), P(10, 5)));
    // collinear vertical segments at one x intersect whatever their y ranges
    EXPECT_EQ(1, math_line_segment_intersect(P(5, 0), P(5, 10), P(5, 100), P(5, 200)));
    EXPECT_EQ(0, math_line_segment_intersect(P(0, 0), P(10, 0), P(20, 0), P(30, 0)));
    EXPECT_EQ(1, math_line_segment_intersect(P(0, 0), P(10, 0), P(10, 0), P(30, 0)));
}

TEST(BalgGeometry, pointInPolygonMatchesBruteForce) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> c(0, 1023);
    for (int shape = 0; shape < 50; ++shape) {
        std::vector<zvivs_point_t> poly;
        const int n = 3 + shape % 12;
        for (int k = 0; k < n; ++k) poly.push_back(P(c(rng), c(rng)));
        for (int i = 0; i < 400; ++i) {
            const int x = c(rng), y = c(rng);
            bool onEdge = false;
            for (size_t a = 0, b = poly.size() - 1; a < poly.size(); b = a++)
                if (poly[a].y == y || poly[b].y == y || orient(poly[b], poly[a], P(x, y)) == 0)
                    onEdge = true;
            if (onEdge) continue;
            ASSERT_EQ(insideExact(x, y, poly) ? 1 : 0, math_point_in_polygon(x, y, poly.data(), n))
                << shape;
        }
    }
    EXPECT_EQ(0, math_point_in_polygon(1, 1, nullptr, 0));
}

// The crossing test on the edge's rounded float crossing, every edge divided: points on vertices
// and edges (where rounding decides), in the 1024 space and out to the int16 limits, must get the
// same answer from the test that skips the division.
TEST(BalgGeometry, pointInPolygonKeepsTheRoundedCrossings) {
    const auto divided = [](int32_t x, int32_t y, const std::vector<zvivs_point_t>& poly) {
        const int32_t n = static_cast<int32_t>(poly.size());
        int32_t count = 0;
        for (int32_t i = 0; i < n; ++i) {
            const zvivs_point_t pi = poly[i], pj = poly[i + 1 == n ? 0 : i + 1];
            if (pi.y == pj.y) continue;
            const int32_t lo = pi.y < pj.y ? pi.y : pj.y, hi = pi.y < pj.y ? pj.y : pi.y;
            if (y < lo || y >= hi) continue;
            const float xs = static_cast<float>(pi.x) + static_cast<float>(y - pi.y) *
                                                            static_cast<float>(pj.x - pi.x) /
                                                            static_cast<float>(pj.y - pi.y);
            if (static_cast<float>(x) < xs) ++count;
        }
        return count % 2;
    };
    std::mt19937 rng(23);
    for (const int span : {8, 1024, 4096, 32767}) {
        std::uniform_int_distribution<int> c(span > 1024 ? -span : 0, span);
        for (int shape = 0; shape < 60; ++shape) {
            std::vector<zvivs_point_t> poly;
            const int n = 3 + shape % 9;
            for (int k = 0; k < n; ++k) poly.push_back(P(c(rng), c(rng)));
            const int32_t pn = static_cast<int32_t>(poly.size());
            for (int i = 0; i < 300; ++i) {
                // a random point, a vertex, or a point on an edge
                int32_t x = c(rng), y = c(rng);
                const zvivs_point_t a = poly[i % pn], b = poly[(i + 1) % pn];
                if (i % 3 == 1) {
                    x = a.x;
                    y = a.y;
                } else if (i % 3 == 2 && b.y != a.y) {
                    y = a.y + (b.y - a.y) / 2;
                    x = a.x + static_cast<int32_t>(static_cast<int64_t>(y - a.y) * (b.x - a.x) /
                                                   (b.y - a.y));
                }
                for (const int32_t dx : {-1, 0, 1})
                    ASSERT_EQ(divided(x + dx, y, poly),
                              math_point_in_polygon(x + dx, y, poly.data(), pn))
                        << span << " " << shape << " " << i;
            }
        }
    }
}

TEST(BalgGeometry, polylineChecksAndBoxTests) {
    zvivs_polyline_t line{};
    line.point_num = 31;
    balg_line_t seg{P(0, 0), P(10, 10)}, found{};
    int32_t flag = 5;
    EXPECT_EQ(-15, math_get_line_intersect(&line, &seg, &found, &flag));
    EXPECT_EQ(5, flag);  // refused before any segment was tested
    line.point_num = 3;
    line.points[0] = P(0, 100);
    line.points[1] = P(100, 100);
    line.points[2] = P(100, 300);
    seg = balg_line_t{P(150, 200), P(50, 200)};
    ASSERT_EQ(0, math_get_line_intersect(&line, &seg, &found, &flag));
    EXPECT_EQ(1, flag);
    EXPECT_EQ(100, found.start.x);
    EXPECT_EQ(300, found.end.y);
    seg = balg_line_t{P(500, 500), P(600, 600)};
    ASSERT_EQ(0, math_get_line_intersect(&line, &seg, &found, &flag));
    EXPECT_EQ(0, flag);  // the last polyline segment is left in the output
    EXPECT_EQ(100, found.start.x);
    EXPECT_EQ(100, found.start.y);
    EXPECT_EQ(300, found.end.y);
    // a movement across both segments: the search ends at the first
    seg = balg_line_t{P(50, 50), P(150, 250)};
    ASSERT_EQ(0, math_get_line_intersect(&line, &seg, &found, &flag));
    EXPECT_EQ(1, flag);
    EXPECT_EQ(0, found.start.x);
    EXPECT_EQ(100, found.end.x);
    EXPECT_EQ(100, found.end.y);

    point_size_t box{100, 100, 20, 20};
    EXPECT_EQ(0, math_polyline_cross_rect(&line, &box));
    box = point_size_t{500, 500, 20, 20};
    EXPECT_EQ(1, math_polyline_cross_rect(&line, &box));
    line.point_num = 1;
    EXPECT_EQ(-15, math_polyline_cross_rect(&line, &box));

    zvivs_polyline_t square{};
    square.point_num = 4;
    square.points[0] = P(0, 0);
    square.points[1] = P(100, 0);
    square.points[2] = P(100, 100);
    square.points[3] = P(0, 100);
    point_size_t cornerIn{110, 110, 40, 40};  // its top-left corner (90, 90) is inside
    point_size_t out{300, 300, 40, 40};
    EXPECT_EQ(0, math_rect_in_polygon(&square, &cornerIn));
    EXPECT_EQ(1, math_rect_in_polygon(&square, &out));
    point_size_t around{50, 50, 200, 200};  // no corner inside, the centre is
    EXPECT_EQ(0, math_rect_in_polygon(&square, &around));
}

// A short polyline through one edge of the box at a time (and one that stays inside it or
// outside it): each edge is tested where it lies.
TEST(BalgGeometry, boxCrossingSeesEachEdge) {
    const point_size_t box{200, 300, 100, 60};  // x 150..250, y 270..330
    const struct {
        const char* name;
        zvivs_point_t a, b;
        int32_t expect;
    } cases[] = {
        {"top", P(180, 250), P(180, 290), 0},
        {"right", P(230, 310), P(270, 310), 0},
        {"bottom", P(220, 310), P(220, 350), 0},
        {"left", P(130, 280), P(170, 280), 0},
        {"inside", P(170, 290), P(230, 310), 1},
        {"outside", P(300, 200), P(400, 250), 1},
        {"right, near the top corner", P(230, 275), P(270, 275), 0},
        {"left, near the bottom corner", P(130, 326), P(170, 326), 0},
    };
    for (const auto& c : cases) {
        zvivs_polyline_t line{};
        line.point_num = 2;
        line.points[0] = c.a;
        line.points[1] = c.b;
        EXPECT_EQ(c.expect, math_polyline_cross_rect(&line, &box)) << c.name;
    }
}

TEST(BalgGeometry, areaOverlapAndMeans) {
    zvivs_rect_t a = R(10, 10, 10, 50);
    EXPECT_EQ(0, zvivs_rect_area(&a));
    zvivs_rect_t bad = R(10, 50, 20, 40);
    EXPECT_EQ(-15, zvivs_rect_area(&bad));

    const zvivs_rect_t big = R(0, 0, 100, 100), inner = R(10, 10, 30, 30),
                       side = R(100, 0, 200, 100);
    for (int mode = 0; mode <= 4; ++mode)
        EXPECT_EQ(0.0f, math_rect_overlap(&big, &side, mode)) << mode;
    EXPECT_FLOAT_EQ(400.0f / 10000.0f, math_rect_overlap(&big, &inner, 4));
    EXPECT_FLOAT_EQ(1.0f, math_rect_overlap(&big, &inner, 2));
    EXPECT_FLOAT_EQ(400.0f / 10000.0f, math_rect_overlap(&big, &inner, 1));

    float m = 3.0f;
    ASSERT_EQ(0, math_update_mean(&m, 1, 8.5f));
    EXPECT_FLOAT_EQ(8.5f, m);
    ASSERT_EQ(0, math_update_mean(&m, 0, 8.5f));
    EXPECT_FLOAT_EQ(0.0f, m);
    EXPECT_EQ(-15, math_update_mean(nullptr, 1, 1.0f));

    const float v[3] = {1, 2, 3}, w[3] = {2, 4, 6};
    EXPECT_NEAR(1.0f, math_cosine_similarity(v, w, 3), 1e-6);
    EXPECT_EQ(0.0f, math_cosine_similarity(v, w, 0));
    const balg_line_t l1{P(0, 0), P(10, 0)}, l2{P(5, 5), P(5, 25)}, l3{P(0, 0), P(0, 0)};
    EXPECT_NEAR(0.0f, math_line_cosine(&l1, &l2), 1e-6);
    EXPECT_EQ(0.0f, math_line_cosine(&l1, &l3));
    // both components of the dot product count, with their signs
    const balg_line_t up{P(0, 0), P(10, 10)}, down{P(0, 0), P(10, -10)}, back{P(10, 10), P(0, 0)};
    EXPECT_NEAR(0.0f, math_line_cosine(&up, &down), 1e-6);
    EXPECT_NEAR(-1.0f, math_line_cosine(&up, &back), 1e-6);
}

// A partial overlap of boxes of different areas tells every mode's denominator apart.
TEST(BalgGeometry, overlapModesOfAPartialOverlap) {
    const zvivs_rect_t a = R(0, 0, 100, 100), b = R(50, 50, 150, 250);  // I 2500, a 10000, b 20000
    const float expect[] = {
        2500.0f, 2500.0f / 27500.0f, 2500.0f / 20000.0f, 2500.0f / 10000.0f, 0.0f, 0.0f};
    for (int mode = 0; mode <= 5; ++mode)
        EXPECT_FLOAT_EQ(expect[mode], math_rect_overlap(&a, &b, mode)) << mode;
    // b inside a in mode 4 divides by a's area; a inside b gives 0
    const zvivs_rect_t in = R(10, 10, 20, 60);
    EXPECT_FLOAT_EQ(500.0f / 10000.0f, math_rect_overlap(&a, &in, 4));
    EXPECT_EQ(0.0f, math_rect_overlap(&in, &a, 4));
    // a box of no width, on either side, has no area to divide by: every ratio is 0
    const zvivs_rect_t flat = R(10, 10, 10, 60);
    for (int mode = 1; mode <= 4; ++mode) {
        EXPECT_EQ(0.0f, math_rect_overlap(&a, &flat, mode)) << mode;
        EXPECT_EQ(0.0f, math_rect_overlap(&flat, &a, mode)) << mode;
    }
}

namespace {

zvivs_pub_obj_info_t human(int id, int cy, int cx = 512) {
    zvivs_pub_obj_info_t o;
    std::memset(&o, 0, sizeof o);
    o.byte_size = sizeof o;
    o.id = static_cast<uint32_t>(id);
    o.type = 1;
    o.rect[0] = static_cast<int16_t>(cx - 20);
    o.rect[2] = static_cast<int16_t>(cx + 20);
    o.rect[1] = static_cast<int16_t>(cy - 40);
    o.rect[3] = static_cast<int16_t>(cy + 40);
    return o;
}

std::vector<uint32_t> selectIds(std::vector<zvivs_pub_obj_info_t>& in) {
    zvivs_pub_obj_info_t out[4];
    zvivs_filter_calirect_monocular_algorithm_info_t req{};
    req.in_obj = in.data();
    req.in_obj_nr = static_cast<int32_t>(in.size());
    req.out_obj = out;
    EXPECT_EQ(0, filter_calirect_select_objs(&req));
    std::vector<uint32_t> ids;
    for (int i = 0; i < req.out_obj_nr; ++i) ids.push_back(out[i].id);
    return ids;
}

}  // namespace

TEST(BalgGeometry, representativeHumansAreRepeatableAndSpread) {
    std::vector<zvivs_pub_obj_info_t> three{human(1, 100), human(2, 300), human(3, 500)};
    EXPECT_TRUE(selectIds(three).empty());
    std::vector<zvivs_pub_obj_info_t> four{human(1, 100), human(2, 300), human(3, 500),
                                           human(4, 700)};
    four.push_back(four[0]);
    four.back().type = 2;  // not a human
    four.push_back(four[1]);
    four.back().type = 6;  // nor a face
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), selectIds(four));

    std::vector<zvivs_pub_obj_info_t> many;
    for (int i = 0; i < 12; ++i) many.push_back(human(10 + i, 100 + 70 * i));
    const std::vector<uint32_t> first = selectIds(many), second = selectIds(many);
    ASSERT_EQ(4u, first.size());
    EXPECT_EQ(first, second);

    // two of five in the border band: too few remain inside, so all five take part
    std::vector<zvivs_pub_obj_info_t> border{human(1, 300), human(2, 500), human(3, 700),
                                             human(4, 10, 10), human(5, 20, 10)};
    const std::vector<uint32_t> b = selectIds(border);
    EXPECT_EQ(4u, b.size());
    // six with one in the band: the five inside take part
    std::vector<zvivs_pub_obj_info_t> six{human(1, 200), human(2, 350), human(3, 500),
                                          human(4, 650), human(5, 800), human(6, 10, 10)};
    for (uint32_t id : selectIds(six)) EXPECT_NE(6u, id);
}

// Five humans in the middle rows and a sixth far below or above them, which the choice takes
// whenever it takes part: it does exactly when both sums of its box (left + right, top + bottom)
// lie in [60, 1989].
TEST(BalgGeometry, representativeChoiceLeavesOutTheBorderBand) {
    const struct {
        int cx, cy;
        bool inside;
    } cases[] = {
        {30, 900, true},  {29, 900, false},   // left edge: x sum 60 / 58
        {994, 900, true}, {995, 900, false},  // right edge: x sum 1988 / 1990
        {512, 30, true},  {512, 29, false},   // top: y sum 60 / 58
        {512, 994, true}, {512, 995, false},  // bottom: y sum 1988 / 1990
    };
    for (const auto& c : cases) {
        std::vector<zvivs_pub_obj_info_t> six;
        for (int i = 0; i < 5; ++i) six.push_back(human(1 + i, 500 + 10 * i));
        six.push_back(human(6, c.cy, c.cx));
        const std::vector<uint32_t> ids = selectIds(six);
        ASSERT_EQ(4u, ids.size());
        const bool taken = std::find(ids.begin(), ids.end(), 6u) != ids.end();
        EXPECT_EQ(c.inside, taken) << c.cx << "," << c.cy;
    }
    // the upper bound itself is inside
    std::vector<zvivs_pub_obj_info_t> six;
    for (int i = 0; i < 5; ++i) six.push_back(human(1 + i, 500 + 10 * i));
    six.push_back(human(6, 994));
    six.back().rect[3] = static_cast<int16_t>(1989 - six.back().rect[1]);
    const std::vector<uint32_t> ids = selectIds(six);
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), 6u));
}

// The choice is the one the C library's generator seeded with 42 makes, and the process-wide
// generator is neither reseeded nor advanced by it.
TEST(BalgGeometry, representativeChoiceLeavesTheProcessGeneratorAlone) {
    std::vector<zvivs_pub_obj_info_t> many;
    for (int i = 0; i < 12; ++i) many.push_back(human(10 + i, 100 + 70 * i));
    std::srand(7);
    const int expected = std::rand();
    std::srand(7);
    const std::vector<uint32_t> ids = selectIds(many);
    EXPECT_EQ(expected, std::rand());
    EXPECT_EQ((std::vector<uint32_t>{16, 17, 13, 10}), ids);
}

// Rows close together, where a draw of the seeding lands exactly on a running sum of distances:
// the first object whose sum reaches the draw becomes the centre, not the one after it.
TEST(BalgGeometry, representativeSeedingTakesTheObjectThatReachesTheDraw) {
    std::vector<zvivs_pub_obj_info_t> six;
    const int rows[] = {105, 110, 101, 107, 100, 106};
    for (int i = 0; i < 6; ++i) six.push_back(human(1 + i, rows[i]));
    EXPECT_EQ((std::vector<uint32_t>{1, 5, 4, 2}), selectIds(six));
}

// Two humans on one row, the first centre drawn on the later of them: the refinement moves every
// centre, the first included, to its nearest member, the first in list order on a tie.
TEST(BalgGeometry, representativeRefinementMovesTheFirstCentreToo) {
    std::vector<zvivs_pub_obj_info_t> five;
    const int rows[] = {300, 300, 500, 700, 900};
    for (int i = 0; i < 5; ++i) five.push_back(human(1 + i, rows[i]));
    EXPECT_EQ((std::vector<uint32_t>{1, 5, 3, 4}), selectIds(five));
}

// Five humans, one in the border band: the four inside are exactly enough, so the choice runs on
// them alone and takes each once.
TEST(BalgGeometry, representativeChoiceRunsOnFourInside) {
    std::vector<zvivs_pub_obj_info_t> five{human(1, 300), human(2, 500), human(3, 700),
                                           human(4, 900), human(5, 10, 10)};
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 1, 2}), selectIds(five));
}

// Three humans on one row: the last centre is drawn when every distance is 0, so it is object 0,
// on the row of the first centre. Ties of the assignment go to the lower centre, so the last one
// keeps no member and stays where it was drawn.
TEST(BalgGeometry, representativeCentreWithoutMembersStays) {
    std::vector<zvivs_pub_obj_info_t> five;
    const int rows[] = {50, 50, 50, 100, 450};
    for (int i = 0; i < 5; ++i) five.push_back(human(1 + i, rows[i]));
    EXPECT_EQ((std::vector<uint32_t>{1, 5, 4, 1}), selectIds(five));
}
