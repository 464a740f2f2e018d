// Rotated-rectangle and polygon overlaps: the exact cases and OpenCV's intersection as oracle.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "plugins/common/imgproc/YoloPostProc_c.h"

namespace {

// Reference IoU from OpenCV for two rectangles given as centre x, centre y, width, height and
// angle in degrees. The intersection area is divided by the union, which is the sum of both areas
// less the intersection.
double cvIou(const float a[5], const float b[5]) {
    // The cast drops any fraction of the angle, 30.7 becoming 30. The caller draws whole degrees,
    // so nothing is lost there.
    const cv::RotatedRect ra({a[0], a[1]}, {a[2], a[3]},
                             static_cast<float>(static_cast<int>(a[4])));
    const cv::RotatedRect rb({b[0], b[1]}, {b[2], b[3]},
                             static_cast<float>(static_cast<int>(b[4])));
    std::vector<cv::Point2f> pts;
    // Rectangles that meet in a point or along a line can yield one or two points, which enclose
    // no area.
    if (cv::rotatedRectangleIntersection(ra, rb, pts) == cv::INTERSECT_NONE || pts.size() < 3)
        return 0.0;
    std::vector<cv::Point2f> hull;
    // contourArea needs the points in order around the outline, and the hull puts them so.
    cv::convexHull(pts, hull);
    const double inter = cv::contourArea(hull);
    return inter / (a[2] * a[3] + b[2] * b[3] - inter);
}

// Writes eight floats, x and y in turn, going round the rectangle. Unlike cvIou it keeps the
// fraction of the angle.
void corners(const float r[5], float* out) {
    cv::Point2f p[4];
    cv::RotatedRect({r[0], r[1]}, {r[2], r[3]}, r[4]).points(p);
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = p[i].x;
        out[2 * i + 1] = p[i].y;
    }
}

}  // namespace

TEST(RotatedOverlap, exactCases) {
    // The expected values follow from plain geometry. Shifting a 10 x 10 square by 5 leaves 50
    // shared of 150 covered, so 1/3; a 4 x 4 square wholly inside a 10 x 10 one gives 16/100
    // whatever its angle. Squares that only share an edge give 0.
    struct Case {
        float a[5], b[5];
        double iou;
    } cases[] = {
        {{0, 0, 10, 10, 0}, {0, 0, 10, 10, 0}, 1.0},
        {{0, 0, 10, 20, 0}, {0, 0, 20, 10, 90}, 1.0},
        {{0, 0, 10, 10, 0}, {0, 0, 10, 10, 45}, 0.707107},
        {{0, 0, 10, 10, 0}, {5, 0, 10, 10, 0}, 1.0 / 3},
        {{0, 0, 10, 10, 0}, {10, 0, 10, 10, 45}, 0.021917},
        {{0, 0, 10, 10, 30}, {0, 0, 4, 4, 75}, 0.16},
        {{0, 0, 10, 10, 0}, {10, 0, 10, 10, 0}, 0.0},
        {{0, 0, 10, 10, 0}, {30, 30, 10, 10, 10}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.b[0]) + "," + std::to_string(c.b[4]));
        EXPECT_NEAR(rotated_rect_overlap(c.a, c.b), c.iou, 1e-5);
    }
    float e[4];
    // A quarter turn swaps the sides: the width of 10 now spans y from -5 to 5 and the height of 4
    // spans x from -2 to 2. Results come as xmin, xmax, ymin, ymax.
    const float r[5] = {0, 0, 10, 4, 90};
    rotated_rect_extents(r, e);
    EXPECT_NEAR(e[0], -2, 1e-5);
    EXPECT_NEAR(e[1], 2, 1e-5);
    EXPECT_NEAR(e[2], -5, 1e-5);
    EXPECT_NEAR(e[3], 5, 1e-5);
}

TEST(RotatedOverlap, withinAThousandthOfOpenCv) {
    // The fixed seed repeats the same sequence on each run, so the index printed on failure
    // identifies the pair.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(0, 20), size(1, 15);
    std::uniform_int_distribution<int> angle(0, 179);
    int compared = 0, overlapping = 0;
    for (int k = 0; k < 3000; ++k) {
        const float a[5] = {pos(rng), pos(rng), size(rng), size(rng),
                            static_cast<float>(angle(rng))};
        const float b[5] = {pos(rng), pos(rng), size(rng), size(rng),
                            static_cast<float>(angle(rng))};
        const double ref = cvIou(a, b);
        const double got = rotated_rect_overlap(a, b);
        ASSERT_NEAR(got, ref, 1e-3)
            << k << ": (" << a[0] << " " << a[1] << " " << a[2] << " " << a[3] << " " << a[4]
            << ") (" << b[0] << " " << b[1] << " " << b[2] << " " << b[3] << " " << b[4] << ")";
        ++compared;
        overlapping += ref > 0 ? 1 : 0;
    }
    // Pairs that lie apart compare 0 with 0 and prove little, so more than 750 of the 3000 must
    // really overlap.
    EXPECT_GT(overlapping, compared / 4);
}

TEST(PolygonOverlap, squaresAndRandomQuadrilaterals) {
    const float sq[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const float next[8] = {1, 0, 2, 0, 2, 1, 1, 1};
    EXPECT_NEAR(polygon_overlap(sq, sq, 4, 4, 0, 0), 1.0f, 1e-6);
    EXPECT_EQ(polygon_overlap(sq, next, 4, 4, 0, 0), 0.0f) << "sharing an edge is apart";
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(0, 1), size(0.05f, 0.6f), ang(0, 360);
    for (int k = 0; k < 1000; ++k) {
        const float a[5] = {pos(rng), pos(rng), size(rng), size(rng), ang(rng)};
        const float b[5] = {pos(rng), pos(rng), size(rng), size(rng), ang(rng)};
        float pa[10], pb[10];
        corners(a, pa);
        corners(b, pb);
        std::vector<cv::Point2f> A, B, I;
        for (int i = 0; i < 4; ++i) {
            A.emplace_back(pa[2 * i], pa[2 * i + 1]);
            B.emplace_back(pb[2 * i], pb[2 * i + 1]);
        }
        const double inter = cv::intersectConvexConvex(A, B, I);
        const double ref = inter / (cv::contourArea(A) + cv::contourArea(B) - inter);
        ASSERT_NEAR(polygon_overlap(pa, pb, 4, 4, 0, 0), ref, 1e-3) << k;
    }
}

// The clip closes the polygon with its own first point, whatever the room after the last corner
// held: a square cut by y = 1 keeps its lower half, the crossing on its closing edge included.
TEST(PolygonOverlap, halfPlaneClipClosesThePolygonItself) {
    // Room for six corners, of which n says four are in use. The 99s would show up in the result
    // if the clip read past the fourth corner to close the outline.
    float square[12] = {0, 0, 2, 0, 2, 2, 0, 2, 99, 99, 99, 99};
    float work[32];
    int n = 4;
    // The direction from p to q decides which side survives; swapping them would keep the upper
    // half.
    const float p[2] = {2, 1}, q[2] = {0, 1};  // the left of this line is y <= 1
    polygon_clip_halfplane(square, &n, work, p, q);
    // The clip rewrites both the corners and n in place. Two corners go and two crossings, (2, 1)
    // and (0, 1), replace them, so the count stays four.
    ASSERT_EQ(n, 4);
    const float want[8] = {0, 0, 2, 0, 2, 1, 0, 1};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(square[i], want[i], 1e-6) << i;
    EXPECT_NEAR(std::fabs(polygon_signed_area(square, n)), 2.0f, 1e-6);
}

// The extent is the box around the rotated rectangle about its own centre, with the sine and
// cosine taken from the right quadrant on either side of 90 degrees.
TEST(RotatedOverlap, extentsAroundTheCentreInEachQuadrant) {
    // At 30 degrees the half width is 5 cos 30 + 2 sin 30 = 5.330, giving x from -2.330 to 8.330
    // about the centre at 3. At 120 degrees the cosine is negative, so its magnitude must count:
    // 2.5 + 1.732 = 4.232.
    struct Case {
        float angle, xmin, xmax, ymin, ymax;
    } cases[] = {
        {0, -2, 8, -3, 1},
        {30, -2.330127f, 8.330127f, -5.232051f, 3.232051f},
        {90, 1, 5, -6, 4},
        {120, -1.232051f, 7.232051f, -6.330127f, 4.330127f},
    };
    for (const Case& c : cases) {
        const float r[5] = {3, -1, 10, 4, c.angle};
        float e[4];
        rotated_rect_extents(r, e);
        SCOPED_TRACE(c.angle);
        EXPECT_NEAR(e[0], c.xmin, 1e-5);
        EXPECT_NEAR(e[1], c.xmax, 1e-5);
        EXPECT_NEAR(e[2], c.ymin, 1e-5);
        EXPECT_NEAR(e[3], c.ymax, 1e-5);
    }
}

// Either corner order gives the same overlap: a polygon given clockwise is turned round first.
TEST(PolygonOverlap, clockwiseCornersAreTurnedRound) {
    const float ccw[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const float cw[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    // The unit square moved right by 0.5: 0.5 shared of 1.5 covered gives 1/3.
    const float halfCw[8] = {0.5f, 0, 0.5f, 1, 1.5f, 1, 1.5f, 0};
    EXPECT_NEAR(polygon_overlap(cw, ccw, 4, 4, 0, 0), 1.0f, 1e-6);
    EXPECT_NEAR(polygon_overlap(ccw, cw, 4, 4, 0, 0), 1.0f, 1e-6);
    EXPECT_NEAR(polygon_overlap(ccw, halfCw, 4, 4, 0, 0), 1.0f / 3, 1e-6);
    // Here both polygons are clockwise; the calls above reverse just the first or just the second.
    EXPECT_NEAR(polygon_overlap(halfCw, cw, 4, 4, 0, 0), 1.0f / 3, 1e-6);
}
