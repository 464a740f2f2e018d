// Polygon geometry of the segmentation models.
#include "plugins/common/zoo/PolygonGeometry.h"

#include <algorithm>
#include <cmath>

#include "plugins/common/zoo/ZooLog.h"

#define BALG_OS_MODULE "balg_os"

namespace {

// Largest finite float, used as the starting value of the minimum searches and, negated, of the
// maximum searches, so the first ordinary value replaces it.
constexpr float kFltMax = 3.4028235e38f;

// Brings a stored point to pixels, the unit the hull and rectangle work is done in. With type
// NORM_1024 and W 1920, x 512 becomes 512 * 1920 / 1024 = 960. Any type other than the two scaled
// ones is taken as pixels already.
balg_pointf_t toPixels(const zvivs_point_tag& p, int32_t t, int32_t W, int32_t H) {
    if (t == ZVIVS_AXIS_COORDINATE_NORM_1024)
        return {static_cast<float>(p.x) * W / 1024.0f, static_cast<float>(p.y) * H / 1024.0f};
    if (t == ZVIVS_AXIS_COORDINATE_NORM_8192)
        return {static_cast<float>(p.x) * W / 8192.0f, static_cast<float>(p.y) * H / 8192.0f};
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// Cuts the fraction and keeps the result in 0..hi: with hi 1023, 5.9 gives 5 and 1024 gives 1023.
// The clamp comes before the cast so that a large float is never converted directly to 16 bits.
int16_t clampTrunc(float v, int32_t hi) {
    if (hi < 0) hi = 0;
    // Written as a negated comparison so that NaN, which fails every comparison, also ends as 0.
    if (!(v > 0.0f)) return 0;
    if (v > static_cast<float>(hi)) v = static_cast<float>(hi);
    return static_cast<int16_t>(v);
}

// Reverse of toPixels, with the result limited to the axis range. For NORM_1024 and W 1920, pixel
// 960 returns to 512, while the right border 1920 would be 1024 and is held at 1023.
zvivs_point_tag fromPixels(const balg_pointf_t& p, int32_t t, int32_t W, int32_t H) {
    zvivs_point_tag o{};
    if (t == ZVIVS_AXIS_COORDINATE_NORM_1024 || t == ZVIVS_AXIS_COORDINATE_NORM_8192) {
        const double n = t == ZVIVS_AXIS_COORDINATE_NORM_1024 ? 1024.0 : 8192.0;
        o.x = clampTrunc(static_cast<float>(p.x * n / W), static_cast<int32_t>(n) - 1);
        o.y = clampTrunc(static_cast<float>(p.y * n / H), static_cast<int32_t>(n) - 1);
    } else {
        // In pixel coordinates the largest value is W - 2, so a width of 1920 ends at 1918. For a
        // width of 1 the limit is negative, and clampTrunc turns it into 0.
        o.x = clampTrunc(p.x, W - 2);
        o.y = clampTrunc(p.y, H - 2);
    }
    return o;
}

std::vector<balg_pointf_t> pixelsOf(const zvivs_alg_polygon_t& p, int32_t t, int32_t W, int32_t H) {
    std::vector<balg_pointf_t> out;
    // A count above BALG_OS_POLYGON_POINTS is cut to that number, and the points after it are
    // ignored.
    const uint32_t n = p.point_num < BALG_OS_POLYGON_POINTS ? p.point_num : BALG_OS_POLYGON_POINTS;
    for (uint32_t i = 0; i < n; ++i) out.push_back(toPixels(p.points[i], t, W, H));
    return out;
}

// Returns from the function it is used in, so it fits only functions with an integer status. The
// text of cond becomes part of the log line, so rewording a condition changes the log.
#define GEO_CHECK(cond, msg)                                                 \
    do {                                                                     \
        if (!(cond)) {                                                       \
            ZOO_LOGE(BALG_COMMON_OD_MODULE, " %s failed. %s\n", #cond, msg); \
            return BALG_OX_EINVAL;                                           \
        }                                                                    \
    } while (0)

// The axis-type check, logged with its condition as written.
// clang-format off
constexpr const char* kAxisCondition = "(axis_type >= ZVIVS_AXIS_COORDINATE_NORM_1024 && axis_type <= ZVIVS_AXIS_COORDINATE_NORM_NO)";
// clang-format on
#define GEO_CHECK_AXIS(axis_type, msg)                                                \
    do {                                                                              \
        if (!((axis_type) >= ZVIVS_AXIS_COORDINATE_NORM_1024 &&                       \
              (axis_type) <= ZVIVS_AXIS_COORDINATE_NORM_NO)) {                        \
            ZOO_LOGE(BALG_COMMON_OD_MODULE, " %s failed. %s\n", kAxisCondition, msg); \
            return BALG_OX_EINVAL;                                                    \
        }                                                                             \
    } while (0)

// Order about the pivot o by the sign of the cross product; points on one ray, the nearer first.
bool polar_angle_less(const zvivs_point_tag& o, const zvivs_point_tag& p,
                      const zvivs_point_tag& q) {
    // The cast comes before the multiplication because 16-bit coordinates can differ by 65535, and
    // that squared is about 4.29e9, more than a signed 32-bit integer holds.
    auto d2 = [&](const zvivs_point_tag& r) {
        return static_cast<int64_t>(r.x - o.x) * (r.x - o.x) +
               static_cast<int64_t>(r.y - o.y) * (r.y - o.y);
    };
    const int64_t c = static_cast<int64_t>(p.x - o.x) * (q.y - o.y) -
                      static_cast<int64_t>(p.y - o.y) * (q.x - o.x);
    // A positive product puts p first: with o (0,0), p (10,0) and q (0,10) it is 100. This is a
    // consistent order only while o is the lowest point, leftmost on a tie, since the angles then
    // span less than a half turn; graham_convex_hull picks its pivot that way.
    if (c != 0) return c > 0;
    return d2(p) < d2(q);
}

}  // namespace

// Builds the hull by walking from corner to corner, choosing at each one the next point that
// leaves no other point on its left. Inputs of one or two points come back as they are, so callers
// must expect fewer than three corners.
std::vector<balg_pointf_t> utils_convex_hull(const std::vector<balg_pointf_t>& in) {
    if (in.size() <= 2) return in;
    std::vector<balg_pointf_t> p;
    // Near-equal points are merged first. Two equal points would form an edge of length zero,
    // whose cross product is 0 against every other point, and the walk could not choose a
    // direction from it.
    for (const balg_pointf_t& q : in) {
        bool dup = false;
        for (const balg_pointf_t& k : p)
            if (std::fabs(k.x - q.x) < 1e-6f && std::fabs(k.y - q.y) < 1e-6f) dup = true;
        if (!dup) p.push_back(q);
    }
    if (p.size() <= 2) return p;
    // The leftmost point, lowest y on a tie, is certain to be a hull corner, which the walk needs
    // as its start and as its end mark.
    size_t start = 0;
    for (size_t i = 1; i < p.size(); ++i)
        if (p[i].x < p[start].x || (p[i].x == p[start].x && p[i].y < p[start].y)) start = i;
    std::vector<balg_pointf_t> hull;
    size_t c = start;
    // The walk normally ends on reaching start again. The guard limits it to p.size() + 1 steps in
    // case float rounding keeps it from getting back there.
    for (size_t guard = 0; guard <= p.size(); ++guard) {
        hull.push_back(p[c]);
        size_t d = (c + 1) % p.size();
        for (size_t j = 0; j < p.size(); ++j) {
            // Negative means that j lies to the left of the line c to d with y pointing up. For c
            // (0,0), d (10,0) and j (0,10) it is 0 * -10 - 10 * 10 = -100, so j becomes the new
            // candidate. Points on the line give 0 and do not replace d, which is why the pass
            // further down removes straight runs.
            const float cross =
                (p[d].y - p[c].y) * (p[j].x - p[d].x) - (p[j].y - p[d].y) * (p[d].x - p[c].x);
            if (cross < 0) d = j;
        }
        if (d == start) break;
        c = d;
    }
    // Points on a straight run of the hull add no corner (an all-collinear set keeps its ends).
    bool removed = true;
    while (removed && hull.size() > 2) {
        removed = false;
        for (size_t i = 0; i < hull.size() && hull.size() > 2; ++i) {
            const balg_pointf_t& a = hull[(i + hull.size() - 1) % hull.size()];
            const balg_pointf_t& b = hull[i];
            const balg_pointf_t& e = hull[(i + 1) % hull.size()];
            // Twice the signed area of the triangle a, b, e. For (0,0), (0,5), (0,10) it is 0, so
            // the middle point goes.
            const float cross = (b.x - a.x) * (e.y - a.y) - (b.y - a.y) * (e.x - a.x);
            if (std::fabs(cross) < 1e-6f) {
                hull.erase(hull.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
                // Erasing b gives its neighbours new neighbours, so the scan restarts from the
                // first corner until a full pass removes nothing or two points remain.
                break;
            }
        }
    }
    return hull;
}

// Turns centre, size and angle in degrees into four corners in ring order. The list begins at the
// corner with the largest y, the smaller x on a tie. Centre (10,10), w 4, h 2 and angle 0 give
// (8,11), (12,11), (12,9), (8,9).
std::vector<balg_pointf_t> utils_rectrotated2points(const balg_rect_rotated_t& r) {
    const auto a = static_cast<float>(r.angle * M_PI / 180.0);
    const float c = std::cos(a), s = std::sin(a);
    const float off[4][2] = {
        {-r.w / 2, r.h / 2}, {r.w / 2, r.h / 2}, {r.w / 2, -r.h / 2}, {-r.w / 2, -r.h / 2}};
    balg_pointf_t pts[4];
    for (int i = 0; i < 4; ++i)
        pts[i] = {r.cx + off[i][0] * c - off[i][1] * s, r.cy + off[i][0] * s + off[i][1] * c};
    int top = 0;
    for (int i = 1; i < 4; ++i)
        if (pts[i].y > pts[top].y) top = i;
    int first = -1;
    // The small tolerance treats two corners on a level edge as tied even when the rotation left
    // them slightly apart.
    for (int i = 0; i < 4; ++i)
        if (std::fabs(pts[i].y - pts[top].y) < 1e-6f && (first < 0 || pts[i].x < pts[first].x))
            first = i;
    std::vector<balg_pointf_t> out;
    ZOO_LOGI(BALG_OS_MODULE, "Rotated points:\n");
    for (int i = 0; i < 4; ++i) {
        // Stepping modulo 4 changes only the starting corner; the ring order stays, so the outline
        // does not cross itself.
        out.push_back(pts[(first + i) % 4]);
        ZOO_LOGI(BALG_OS_MODULE, "(%f,%f)\n", static_cast<double>(out.back().x),
                 static_cast<double>(out.back().y));
    }
    return out;
}

// Cuts a polygon with one axis-parallel line and returns the part that is kept. Side 0 keeps x >=
// v, 1 keeps x <= v, 2 keeps y >= v, and any other value keeps y <= v. Points on the line count as
// kept. A polygon wholly outside gives an empty list, which the next cut accepts.
std::vector<balg_pointf_t> clip_polygon_edge(const std::vector<balg_pointf_t>& pts, int32_t v,
                                             int32_t side) {
    std::vector<balg_pointf_t> out;
    if (pts.empty()) return out;
    const auto fv = static_cast<float>(v);
    auto inside = [&](const balg_pointf_t& p) {
        return side == 0 ? p.x >= fv : side == 1 ? p.x <= fv : side == 2 ? p.y >= fv : p.y <= fv;
    };
    // Called only for an edge with one end kept and the other not, so the divisor cannot be 0. For
    // v 0 on side 0, (-2,4) to (6,8) crosses at a quarter of its length, giving (0,5). The cut
    // coordinate is set to fv itself, free of rounding.
    auto cross = [&](const balg_pointf_t& p, const balg_pointf_t& c) {
        if (side <= 1) return balg_pointf_t{fv, p.y + (fv - p.x) / (c.x - p.x) * (c.y - p.y)};
        return balg_pointf_t{p.x + (c.x - p.x) * (fv - p.y) / (c.y - p.y), fv};
    };
    // Starting with the last point makes the closing edge, last to first, part of the loop.
    balg_pointf_t prev = pts.back();
    for (const balg_pointf_t& cur : pts) {
        const bool ci = inside(cur), pi = inside(prev);
        // On entering, the crossing goes in ahead of the current point; on leaving, only the
        // crossing is added. This keeps the output in ring order.
        if (ci && !pi) out.push_back(cross(prev, cur));
        if (ci) out.push_back(cur);
        if (!ci && pi) out.push_back(cross(prev, cur));
        prev = cur;
    }
    return out;
}

// Finds the smallest rectangle around the polygon by trying the direction of each hull edge, since
// a minimum-area rectangle shares a direction with one of them. The result is cut to the image and
// returned in the caller's axis type. A cut can add corners, so point_num is not always 4.
int32_t utils_polygon2rectrotated(const zvivs_alg_polygon_t* polygon_ori,
                                  zvivs_alg_polygon_t* rect_rotated, int32_t axis_type,
                                  int32_t width, int32_t height) {
    GEO_CHECK((polygon_ori != NULL), "utils_polygon2rectrotated polygon_ori is null");
    GEO_CHECK((rect_rotated != NULL), "utils_polygon2rectrotated rect_rotated is null");
    GEO_CHECK((polygon_ori->point_num >= 3), "utils_polygon2rectrotated point_num < 3");
    GEO_CHECK_AXIS(axis_type, "utils_polygon2rectrotated invalid axis_type");
    GEO_CHECK((width > 0 && height > 0), "utils_polygon2rectrotated invalid width/height");
    // The points are copied here and polygon_ori is not read afterwards, so the same record may
    // serve as rect_rotated.
    const std::vector<balg_pointf_t> P = pixelsOf(*polygon_ori, axis_type, width, height);
    std::vector<balg_pointf_t> hull = utils_convex_hull(P);
    balg_rect_rotated_t r{0, 0, 0, 0, 0};
    if (hull.size() >= 3) {
        float best = kFltMax;
        // Repeating the first corner at the end lets the loop reach the closing edge as a plain k,
        // k + 1 pair.
        hull.push_back(hull.front());
        for (size_t k = 0; k + 1 < hull.size(); ++k) {
            const float dx = hull[k + 1].x - hull[k].x, dy = hull[k + 1].y - hull[k].y;
            const double len =
                std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
            // Skipped because the direction below divides by len.
            if (len < 1e-6) continue;
            const auto ux = static_cast<float>(dx / len), uy = static_cast<float>(dy / len);
            float amin = kFltMax, amax = -kFltMax, bmin = kFltMax, bmax = -kFltMax;
            for (const balg_pointf_t& p : P) {
                // a is the position along the edge and b the position across it. The spread of
                // each over the points gives the two sides of the candidate rectangle.
                const float a = ux * p.x + uy * p.y, b = ux * p.y - uy * p.x;
                amin = std::min(amin, a);
                amax = std::max(amax, a);
                bmin = std::min(bmin, b);
                bmax = std::max(bmax, b);
            }
            const float area = (amax - amin) * (bmax - bmin);
            if (area < best) {
                best = area;
                // The middle is found in edge coordinates and turned back to pixels. For direction
                // (0,1) and points spanning x 2..6 and y 1..11, a spans 1..11 and b -6..-2, so ma
                // is 6 and mb -4; the centre comes out as (4,6) with w 10, h 4 and angle 90.
                const float ma = (amax + amin) / 2, mb = (bmax + bmin) / 2;
                r = {ux * ma - uy * mb, uy * ma + ux * mb, amax - amin, bmax - bmin,
                     static_cast<float>(std::atan2(uy, ux) * 180.0 / M_PI)};
            }
        }
    } else {
        // With fewer than three corners there is no usable area to minimise, so the upright
        // bounding box is taken. One of its sides can be 0.
        float x0 = kFltMax, x1 = -kFltMax, y0 = kFltMax, y1 = -kFltMax;
        for (const balg_pointf_t& p : P) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        r = {(x0 + x1) / 2, (y0 + y1) / 2, x1 - x0, y1 - y0, 0};
    }
    while (r.angle > 180) r.angle -= 360;
    while (r.angle < -180) r.angle += 360;
    // A half turn leaves a rectangle unchanged, and a quarter turn does too if w and h are
    // swapped. That brings the angle into 0..90: 10 by 4 at -30 becomes 150, then 4 by 10 at 60.
    if (r.angle < 0) r.angle += 180;
    if (r.angle > 90) {
        std::swap(r.w, r.h);
        r.angle -= 90;
    }
    ZOO_LOGI(BALG_OS_MODULE, "min_area_rect results: center (%f,%f),w x h(%f,%f),angle(%f)\n",
             static_cast<double>(r.cx), static_cast<double>(r.cy), static_cast<double>(r.w),
             static_cast<double>(r.h), static_cast<double>(r.angle));
    std::vector<balg_pointf_t> pts = utils_rectrotated2points(r);
    bool inside = true;
    for (const balg_pointf_t& p : pts)
        if (p.x < 0 || p.x > width || p.y < 0 || p.y > height) inside = false;
    // The four cuts run one after another, each on the result of the last. Each can add at most
    // one corner to a convex shape, so four corners become at most eight.
    if (!inside) {
        pts = clip_polygon_edge(pts, 0, 0);
        pts = clip_polygon_edge(pts, width, 1);
        pts = clip_polygon_edge(pts, 0, 2);
        pts = clip_polygon_edge(pts, height, 3);
        ZOO_LOGI(BALG_OS_MODULE, "clip_polygon:\n");
        for (const balg_pointf_t& p : pts)
            ZOO_LOGI(BALG_OS_MODULE, "(%f,%f)\n", static_cast<double>(p.x),
                     static_cast<double>(p.y));
    }
    rect_rotated->point_num =
        static_cast<uint32_t>(std::min<size_t>(pts.size(), BALG_OS_POLYGON_POINTS));
    ZOO_LOGI(BALG_OS_MODULE, "Rotated rectangle calculated:\n");
    for (uint32_t i = 0; i < rect_rotated->point_num; ++i) {
        rect_rotated->points[i] = fromPixels(pts[i], axis_type, width, height);
        ZOO_LOGI(BALG_OS_MODULE, "(%d,%d)\n", rect_rotated->points[i].x, rect_rotated->points[i].y);
    }
    return 0;
}

// Takes the convex hull of both point sets together, so the result also covers dents in the inputs
// and any gap between two separate polygons.
int32_t utils_combine2polygon(const zvivs_alg_polygon_t* polygon1,
                              const zvivs_alg_polygon_t* polygon2,
                              zvivs_alg_polygon_t* polygon_combined, int32_t axis_type,
                              int32_t width, int32_t height) {
    // These messages carry the prefix base_conver_combine2polygon, which is the text to search for
    // in a log from this function.
    GEO_CHECK((polygon1 != NULL), "base_conver_combine2polygon polygon1 is null");
    GEO_CHECK((polygon2 != NULL), "base_conver_combine2polygon polygon2 is null");
    GEO_CHECK((polygon_combined != NULL), "base_conver_combine2polygon polygon_combined is null");
    GEO_CHECK_AXIS(axis_type, "base_conver_combine2polygon invalid axis_type");
    GEO_CHECK((width > 0 && height > 0), "base_conver_combine2polygon invalid width/height");
    GEO_CHECK((polygon1->point_num >= 3), "base_conver_combine2polygon polygon1 point_num < 3");
    GEO_CHECK((polygon2->point_num >= 3), "base_conver_combine2polygon polygon2 point_num < 3");
    std::vector<balg_pointf_t> all = pixelsOf(*polygon1, axis_type, width, height);
    const std::vector<balg_pointf_t> b = pixelsOf(*polygon2, axis_type, width, height);
    all.insert(all.end(), b.begin(), b.end());
    const std::vector<balg_pointf_t> hull = utils_convex_hull(all);
    // Three or more input points on one line still leave fewer than three corners. This gives
    // BALG_OX_EFAIL, while bad arguments give BALG_OX_EINVAL.
    if (hull.size() < 3) {
        ZOO_LOGE(BALG_COMMON_OD_MODULE, "Polygon union result has less than 3 points: %zu",
                 hull.size());
        return BALG_OX_EFAIL;
    }
    // A union the record cannot hold is refused rather than cut (a cut hull is another region).
    if (hull.size() > BALG_OS_POLYGON_POINTS) {
        ZOO_LOGE(BALG_COMMON_OD_MODULE, "Polygon union result has more than 30 points: %zu",
                 hull.size());
        return BALG_OX_EFAIL;
    }
    // The output is first written here, after the last check, so a failed call leaves
    // polygon_combined as it was.
    polygon_combined->point_num = static_cast<uint32_t>(hull.size());
    for (size_t i = 0; i < hull.size(); ++i)
        polygon_combined->points[i] = fromPixels(hull[i], axis_type, width, height);
    ZOO_LOGI(BALG_OS_MODULE,
             "Polygon union calculated: input1 points(%d), input2 points(%d), output points(%d)\n",
             static_cast<int32_t>(polygon1->point_num), static_cast<int32_t>(polygon2->point_num),
             static_cast<int32_t>(hull.size()));
    ZOO_LOGI(BALG_OS_MODULE, "Polygon union calculated:\n");
    for (uint32_t i = 0; i < polygon_combined->point_num; ++i)
        ZOO_LOGI(BALG_OS_MODULE, "(%d,%d)\n", polygon_combined->points[i].x,
                 polygon_combined->points[i].y);
    return 0;
}

// Solves p1 + t * d1 = p3 + u * d2 for the two positions. For (0,0)-(10,10) and (0,10)-(10,0), den
// is -200 and both t and u are 0.5, so the point is (5,5).
bool segment_intersection(balg_point16_t p1, balg_point16_t p2, balg_point16_t p3,
                          balg_point16_t p4, balg_point16_t* out) {
    const double d1x = p2.x - p1.x, d1y = p2.y - p1.y, d2x = p4.x - p3.x, d2y = p4.y - p3.y;
    const double den = d2y * d1x - d2x * d1y;
    // Parallel segments have no single crossing point and would divide by 0. They report false,
    // even when they overlap on one line.
    if (std::fabs(den) < 1e-10) return false;
    const double t = (d2x * (p1.y - p3.y) - d2y * (p1.x - p3.x)) / den;
    const double u = (d1x * (p1.y - p3.y) - d1y * (p1.x - p3.x)) / den;
    // The limits 0 and 1 are included, so segments that only touch at an end count as crossing.
    if (t < 0 || t > 1 || u < 0 || u > 1) return false;
    // The point is optional and is written only on a hit, with its fraction cut toward zero.
    if (out)
        *out = {static_cast<int16_t>(std::trunc(p1.x + d1x * t)),
                static_cast<int16_t>(std::trunc(p1.y + d1y * t))};
    return true;
}

// Tests each pair of edges that do not share a corner, so the work grows with the square of the
// point count. The ring (0,0), (10,10), (10,0), (0,10) fails because its edges 0 and 2 cross at
// (5,5).
bool polygon_is_simple(const std::vector<balg_point16_t>& p) {
    const size_t n = p.size();
    if (n <= 3) return true;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j) {
            // The first and last edges meet at p[0]. As touching ends count as a crossing,
            // comparing them would reject every polygon; starting j at i + 2 avoids the same for
            // edges next to each other.
            if (i == 0 && j == n - 1) continue;
            if (segment_intersection(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n], nullptr))
                return false;
        }
    return true;
}

// Drops points that lie within tol of the line between the ends and splits at the farthest one
// otherwise. Both ends are kept. For (0,0), (5,4), (10,0) the middle is 4 away: tol 3 keeps it,
// tol 4 drops it.
std::vector<balg_point16_t> simplify_polyline(const std::vector<balg_point16_t>& p, double tol) {
    if (p.size() <= 2) return p;
    const balg_point16_t A = p.front(), B = p.back();
    const double dx = B.x - A.x, dy = B.y - A.y, dd = dx * dx + dy * dy;
    // Below any distance, so the first inner point is taken and bi is a real split position.
    double best = -1.0;
    size_t bi = 1;
    for (size_t i = 1; i + 1 < p.size(); ++i) {
        const double px = p[i].x - A.x, py = p[i].y - A.y;
        // Position of the point's foot along A to B. When A and B coincide, as in a closed line,
        // dd is 0 and -1 selects the plain distance to A instead of a division by 0.
        const double t = dd > 0 ? (dx * px + dy * py) / dd : -1.0;
        double d;
        if (t < 0)
            d = std::hypot(px, py);
        else if (t > 1)
            d = std::hypot(p[i].x - B.x, p[i].y - B.y);
        else
            d = std::hypot(px - t * dx, py - t * dy);
        if (d > best) {
            best = d;
            bi = i;
        }
    }
    if (best > tol) {
        // Both halves contain point bi, and each is shorter than p because bi is an inner index,
        // so the recursion ends.
        std::vector<balg_point16_t> a =
            simplify_polyline(std::vector<balg_point16_t>(p.begin(), p.begin() + bi + 1), tol);
        const std::vector<balg_point16_t> b =
            simplify_polyline(std::vector<balg_point16_t>(p.begin() + bi, p.end()), tol);
        // Skips the first point of b, which is already the last point of a.
        a.insert(a.end(), b.begin() + 1, b.end());
        return a;
    }
    return {A, B};
}

double polygon_area(const std::vector<balg_point16_t>& p) {
    if (p.size() <= 2) return 0.0;
    double s = 0.0;
    for (size_t i = 0; i < p.size(); ++i) {
        const balg_point16_t& a = p[i];
        const balg_point16_t& b = p[(i + 1) % p.size()];
        // Sums the cross products of neighbouring corners. For (0,0), (4,0), (4,3), (0,3) the
        // terms are 0, 12, 12 and 0, so the area is 24 / 2 = 12. The sign depends on the direction
        // of the ring, which the absolute value below removes.
        s += static_cast<double>(static_cast<int64_t>(a.x) * b.y - static_cast<int64_t>(a.y) * b.x);
    }
    return std::fabs(s) / 2.0;
}

// Sorts the points by angle around the lowest one and keeps only left turns. The ring runs
// opposite to the one from utils_convex_hull. Points on one line leave two entries, so point_num
// can be below 3.
zvivs_alg_polygon_t graham_convex_hull(const zvivs_alg_polygon_t& in, int32_t width,
                                       int32_t height) {
    zvivs_alg_polygon_t out{};
    const uint32_t n =
        in.point_num < BALG_OS_POLYGON_POINTS ? in.point_num : BALG_OS_POLYGON_POINTS;
    std::vector<zvivs_point_tag> pts(in.points, in.points + n);
    // Applied to the finished hull, not to the input, so corners outside the image move onto its
    // border and may coincide there. A width or height of 0 gives coordinate 0.
    auto clamp = [&](zvivs_point_tag q) {
        q.x = static_cast<int16_t>(
            std::max(0, std::min<int32_t>(q.x, width - 1 < 0 ? 0 : width - 1)));
        q.y = static_cast<int16_t>(
            std::max(0, std::min<int32_t>(q.y, height - 1 < 0 ? 0 : height - 1)));
        return q;
    };
    std::vector<zvivs_point_tag> chain;
    if (n <= 2) {
        chain = pts;
    } else {
        size_t o = 0;
        for (size_t i = 1; i < pts.size(); ++i)
            if (pts[i].y < pts[o].y || (pts[i].y == pts[o].y && pts[i].x < pts[o].x)) o = i;
        // Copied by value because the sort moves the elements of pts while the comparison still
        // needs the pivot.
        const zvivs_point_tag O = pts[o];
        std::stable_sort(pts.begin(), pts.end(),
                         [&](const zvivs_point_tag& p, const zvivs_point_tag& q) {
                             return polar_angle_less(O, p, q);
                         });
        // After the sort pts[0] is the pivot or an equal point, since its distance of 0 puts it
        // ahead of the others.
        chain.push_back(pts[0]);
        chain.push_back(pts[1]);
        for (size_t i = 2; i < pts.size(); ++i) {
            const zvivs_point_tag r = pts[i];
            while (chain.size() >= 2) {
                const zvivs_point_tag t = chain.back(), s = chain[chain.size() - 2];
                const int64_t c = static_cast<int64_t>(t.x - s.x) * (r.y - s.y) -
                                  static_cast<int64_t>(r.x - s.x) * (t.y - s.y);
                // Only a strict left turn keeps t. With s (0,0) and t (5,0), r (5,5) gives 25 and
                // t stays, while r (10,0) gives 0 and t is removed as a point on a straight run.
                // Repeated points give 0 as well.
                if (c > 0) break;
                chain.pop_back();
            }
            chain.push_back(r);
        }
    }
    out.point_num = static_cast<uint32_t>(chain.size());
    for (size_t i = 0; i < chain.size(); ++i) out.points[i] = clamp(chain[i]);
    return out;
}

// Maps a rectangle from an sw by sh image to a tw by th one, either stretching each axis or using
// one scale around the centre. An empty source size gives an all-zero rectangle.
zvivs_rect_tag map_rect_to_size(const zvivs_rect_tag& r, int32_t sw, int32_t sh, int32_t tw,
                                int32_t th, bool keep_aspect) {
    zvivs_rect_tag o{};
    if (sw <= 0 || sh <= 0) return o;
    if (!keep_aspect) {
        o.ul.x = static_cast<int16_t>(std::trunc(static_cast<double>(r.ul.x) * tw / sw));
        o.ul.y = static_cast<int16_t>(std::trunc(static_cast<double>(r.ul.y) * th / sh));
        o.lr.x = static_cast<int16_t>(std::trunc(static_cast<double>(r.lr.x) * tw / sw));
        o.lr.y = static_cast<int16_t>(std::trunc(static_cast<double>(r.lr.y) * th / sh));
        return o;
    }
    // The smaller ratio makes the whole source fit. From 1280 by 720 to 640 by 640 the scale is
    // 0.5, so y 0 becomes (0 - 360) * 0.5 + 320 = 140 and y 720 becomes 500, leaving equal bands
    // above and below.
    const double s = std::min(static_cast<double>(tw) / sw, static_cast<double>(th) / sh);
    auto mx = [&](int32_t x) {
        // The offset from the centre is cut before tw / 2 is added, so rounding pulls both edges
        // toward the centre.
        return static_cast<int16_t>(static_cast<int32_t>(std::trunc((x - sw / 2) * s)) + tw / 2);
    };
    auto my = [&](int32_t y) {
        return static_cast<int16_t>(static_cast<int32_t>(std::trunc((y - sh / 2) * s)) + th / 2);
    };
    o.ul.x = mx(r.ul.x);
    o.ul.y = my(r.ul.y);
    o.lr.x = mx(r.lr.x);
    o.lr.y = my(r.lr.y);
    return o;
}

zvivs_alg_polygon_t scale_polygon(const zvivs_alg_polygon_t& p, int32_t sw, int32_t sh, int32_t tw,
                                  int32_t th) {
    // Starting from a full copy carries point_num over. With an empty source size the polygon
    // returns unchanged, unlike map_rect_to_size, which returns zeros.
    zvivs_alg_polygon_t o = p;
    if (sw <= 0 || sh <= 0) return o;
    const double fx = static_cast<double>(tw) / sw, fy = static_cast<double>(th) / sh;
    const uint32_t n = p.point_num < BALG_OS_POLYGON_POINTS ? p.point_num : BALG_OS_POLYGON_POINTS;
    for (uint32_t i = 0; i < n; ++i) {
        // Each axis has its own factor and the fraction is cut: from 1280 by 720 to 640 by 360,
        // (101,51) becomes (50,25).
        o.points[i].x = static_cast<int16_t>(std::trunc(fx * p.points[i].x));
        o.points[i].y = static_cast<int16_t>(std::trunc(fy * p.points[i].y));
    }
    return o;
}
