/*
 * Geometry, averaging and similarity helpers for the behaviour engine, and the choice of four
 * representative objects for calibration. The segment tests share one integer cross product, and
 * the polyline and rectangle functions are built on them or on the point-in-polygon count. Object
 * selection starts in filter_calirect_select_objs, which narrows the candidates and passes
 * pointers to them to the clustering, which copies the chosen records out. The functions keep no
 * state between calls, and the random generator is local to a call, so the same input gives the
 * same selection.
 */
#include "plugins/ivs/behaviour/engine/base/base_math.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "plugins/ivs/behaviour/engine/base/base_log.h"

// Width times height from the corner differences, so a rectangle with equal corners has area 0.
// Swapped corners are logged and give a negative code, so callers must test the sign before using
// the result as an area.
int32_t zvivs_rect_area(const zvivs_rect_t* rect) {
    BALG_CHECK(rect != nullptr, "(rect != NULL)", "zvivs_rect_area_ rect is null");
    BALG_CHECK(rect->lr.x >= rect->ul.x, "(rect->lr.x >= rect->ul.x)",
               "zvivs_rect_area_ rect not correct");
    BALG_CHECK(rect->lr.y >= rect->ul.y, "(rect->lr.y >= rect->ul.y)",
               "zvivs_rect_area_ rect not correct");
    return (rect->lr.x - rect->ul.x) * (rect->lr.y - rect->ul.y);
}

// Mode 0 gives the intersection area, 1 intersection over union, 2 the share of b covered, 3 the
// share of the smaller rectangle, 4 the share of a that b fills when b lies wholly inside a. For a
// = (0,0)-(10,10) and b = (5,5)-(10,15) the intersection is 25 and the areas are 100 and 50: mode
// 1 gives 25/125 = 0.2, modes 2 and 3 give 0.5, mode 4 gives 0.
float math_rect_overlap(const zvivs_rect_t* a, const zvivs_rect_t* b, int32_t mode) {
    if (a == nullptr || b == nullptr) return 0.0f;
    const int32_t left = a->ul.x > b->ul.x ? a->ul.x : b->ul.x;
    const int32_t right = a->lr.x < b->lr.x ? a->lr.x : b->lr.x;
    const int32_t top = a->ul.y > b->ul.y ? a->ul.y : b->ul.y;
    const int32_t bottom = a->lr.y < b->lr.y ? a->lr.y : b->lr.y;
    if (left > right || top > bottom) return 0.0f;
    const float inter = static_cast<float>((bottom - top) * (right - left));
    if (mode == 0) return inter;
    const int32_t area_b = zvivs_rect_area(b);
    const int32_t area_a = zvivs_rect_area(a);
    // Catches both the negative code of a malformed rectangle and a zero area, either of which
    // would spoil the divisions below.
    if (area_b <= 0 || area_a <= 0) return 0.0f;
    // Mind the letters: A is the area of b and B the area of a.
    const float A = static_cast<float>(area_b);
    const float B = static_cast<float>(area_a);
    switch (mode) {
        case 1:
            return inter / (A + B - inter);
        case 2:
            return inter / A;
        case 3:
            return inter / (A < B ? A : B);
        case 4:
            return inter == A ? inter / B : 0.0f;
        default:
            return 0.0f;
    }
}

namespace {

// The products are taken in 64 bits because differences of coordinates can overflow 32 bits when
// multiplied. A non-zero integer never becomes 0 as a float, so the callers' sign and zero tests
// remain exact.
float cross(int32_t ux, int32_t uy, int32_t vx, int32_t vy) {
    return static_cast<float>(static_cast<int64_t>(ux) * vy - static_cast<int64_t>(uy) * vx);
}

}  // namespace

namespace {

inline int32_t segmentsIntersect(zvivs_point_t p1, zvivs_point_t p2, zvivs_point_t q1,
                                 zvivs_point_t q2) {
    const int32_t pmin = p1.x < p2.x ? p1.x : p2.x, pmax = p1.x < p2.x ? p2.x : p1.x;
    const int32_t qmin = q1.x < q2.x ? q1.x : q2.x, qmax = q1.x < q2.x ? q2.x : q1.x;
    // Segments whose x extents are apart neither cross nor overlap collinearly: both answers below
    // are 0 for them, found without the products.
    if (pmin > qmax || qmin > pmax) return 0;
    // So are segments whose y extents are apart, unless all four points share one x: collinear
    // segments whose x extents meet count as meeting below, and only on a vertical line can their
    // y extents be apart.
    const int32_t pylo = p1.y < p2.y ? p1.y : p2.y, pyhi = p1.y < p2.y ? p2.y : p1.y;
    const int32_t qylo = q1.y < q2.y ? q1.y : q2.y, qyhi = q1.y < q2.y ? q2.y : q1.y;
    if ((pylo > qyhi || qylo > pyhi) && !(p1.x == p2.x && q1.x == q2.x && p1.x == q1.x)) return 0;
    // d1 and d2 tell on which side of the line through p the two ends of q lie; d3 and d4 do the
    // same for the ends of p against q.
    const float d1 = cross(p2.x - p1.x, p2.y - p1.y, q2.x - p1.x, q2.y - p1.y);
    const float d2 = cross(p2.x - p1.x, p2.y - p1.y, q1.x - p1.x, q1.y - p1.y);
    const float d3 = cross(q2.x - q1.x, q2.y - q1.y, p2.x - q1.x, p2.y - q1.y);
    const float d4 = cross(q2.x - q1.x, q2.y - q1.y, p1.x - q1.x, p1.y - q1.y);
    // Opposite signs in both pairs mean a true crossing. A mere touch makes one product 0 and does
    // not count: (0,0)-(10,0) and (5,0)-(5,5) meet at (5,0), yet the next line answers 0.
    if (d1 * d2 < 0 && d3 * d4 < 0) return 1;
    if (d1 != 0 || d2 != 0 || d3 != 0 || d4 != 0) return 0;
    // Collinear: only the x extents are compared (they meet, see above).
    return 1;
}

}  // namespace

int32_t math_line_segment_intersect(zvivs_point_t p1, zvivs_point_t p2, zvivs_point_t q1,
                                    zvivs_point_t q2) {
    return segmentsIntersect(p1, p2, q1, q2);
}

// Finds the first segment of the polyline, in point order, that the movement obj_line crosses. The
// result is told by intersect_flag, not by the return value, which is 0 with or without a hit.
int32_t math_get_line_intersect(const zvivs_polyline_t* poly_line, const balg_line_t* obj_line,
                                balg_line_t* find_line, int32_t* intersect_flag) {
    BALG_CHECK(poly_line != nullptr, "(poly_line != NULL)",
               "math_get_line_intersect poly_line is null");
    BALG_CHECK(poly_line->point_num >= 2, "(poly_line->point_num >= 2)",
               "math_get_line_intersect poly_line->point_num < 2 error");
    BALG_CHECK(poly_line->point_num <= ZVIVS_POLYLINE_MAX_POINTS,
               "(poly_line->point_num <= ZVIVS_POLYLINE_MAX_POINTS)",
               "math_get_line_intersect poly_line->point_num >30 error");
    BALG_CHECK(obj_line != nullptr, "(obj_line != NULL)",
               "math_get_line_intersect obj_line is null");
    BALG_CHECK(find_line != nullptr, "(find_line != NULL)",
               "math_get_line_intersect find_line is null");
    BALG_CHECK(intersect_flag != nullptr, "(intersect_flag != NULL)",
               "math_get_line_intersect intersect_flag is null");
    *intersect_flag = 0;
    const uint32_t n = poly_line->point_num;
    const zvivs_point_t* pts = poly_line->points;
    const zvivs_point_t from = obj_line->start, to = obj_line->end;
    // A movement left or right of every point meets no segment (the segment test's first
    // rejection): the search ends on the last segment, as a search without a hit does.
    const int32_t mlo = from.x < to.x ? from.x : to.x, mhi = from.x < to.x ? to.x : from.x;
    // The x range of the whole polyline, so that a movement beside it skips the segment loop.
    int32_t xlo = pts[0].x, xhi = pts[0].x;
    for (uint32_t i = 1; i < n; ++i) {
        xlo = pts[i].x < xlo ? pts[i].x : xlo;
        xhi = pts[i].x > xhi ? pts[i].x : xhi;
    }
    if (xhi >= mlo && xlo <= mhi)
        for (uint32_t i = 0; i + 1 < n; ++i)
            if (segmentsIntersect(from, to, pts[i], pts[i + 1])) {
                find_line->start = pts[i];
                find_line->end = pts[i + 1];
                *intersect_flag = 1;
                return 0;
            }
    // Without a hit find_line still gets a segment, the last one, so it means a crossing only when
    // the flag is 1.
    find_line->start = pts[n - 2];
    find_line->end = pts[n - 1];
    return 0;
}

// Counts the edges crossed on one side of the point; an odd count means inside. The polygon closes
// itself, so the first point need not be repeated at the end.
int32_t math_point_in_polygon(int32_t x, int32_t y, const zvivs_point_t* points, int32_t n) {
    if (n <= 0 || points == nullptr) return 0;
    // Edge k runs from point k to the next (the last to the first); an edge counts when y lies in
    // [its lower end, its upper end), that is when exactly one end is above y.
    int32_t ax = points[n - 1].x, ay = points[n - 1].y;
    bool aAbove = ay > y;
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t bx = points[i].x, by = points[i].y;
        // The strict comparison counts a shared vertex once: at y = 5, an edge from 0 to 5 has no
        // end above y and is skipped, while the next one from 5 to 10 has one and counts.
        // Horizontal edges drop out the same way.
        const bool bAbove = by > y;
        if (aAbove != bAbove) count += math_left_of_crossing(x, y, ax, ay, bx, by);
        ax = bx;
        ay = by;
        aAbove = bAbove;
    }
    return count % 2;
}

// Answers like a filter: 0 when the polyline crosses an edge of the rectangle, 1 when it does not.
// A polyline lying wholly inside the rectangle crosses no edge and gives 1.
int32_t math_polyline_cross_rect(const zvivs_polyline_t* poly_line, const point_size_t* r) {
    BALG_CHECK(poly_line != nullptr && r != nullptr, "(poly_line != NULL)", "point num < 2 error");
    BALG_CHECK(poly_line->point_num >= 2, "(poly_line->point_num >=2)", "point num < 2 error");
    const uint32_t n = poly_line->point_num > ZVIVS_POLYLINE_MAX_POINTS ? ZVIVS_POLYLINE_MAX_POINTS
                                                                        : poly_line->point_num;
    // r holds the centre and the full size. The halves are whole numbers, so a width of 5 reaches
    // 2 to either side.
    const int32_t hw = r->width / 2, hh = r->height / 2;
    const auto P = [](int32_t x, int32_t y) {
        return zvivs_point_t{static_cast<int16_t>(x), static_cast<int16_t>(y)};
    };
    const zvivs_point_t corners[4] = {P(r->x - hw, r->y - hh), P(r->x + hw, r->y - hh),
                                      P(r->x + hw, r->y + hh), P(r->x - hw, r->y + hh)};
    for (int e = 0; e < 4; ++e) {
        for (uint32_t i = 0; i + 1 < n; ++i) {
            if (segmentsIntersect(corners[e], corners[(e + 1) % 4], poly_line->points[i],
                                  poly_line->points[i + 1]))
                return 0;
        }
    }
    return 1;
}

// Also answers like a filter: 0 as soon as one of the five points from math_rect_points lies
// inside the polygon, 1 when none does or an argument is null. Just those points are tested, so a
// small polygon between them goes unnoticed.
int32_t math_rect_in_polygon(const zvivs_polyline_t* polygon, const point_size_t* r) {
    if (polygon == nullptr || r == nullptr) return 1;
    const int32_t n = static_cast<int32_t>(polygon->point_num > ZVIVS_POLYLINE_MAX_POINTS
                                               ? ZVIVS_POLYLINE_MAX_POINTS
                                               : polygon->point_num);
    int32_t pts[5][2];
    math_rect_points(r, pts);
    for (const auto& p : pts)
        if (math_point_in_polygon(p[0], p[1], polygon->points, n)) return 0;
    return 1;
}

// Updates a running mean without keeping the values; n counts the new value too. With mean 4, n 3
// and value 10 the result is 2/3 * 4 + 10/3 = 6. For n 1 the old mean has weight 0, and n 0 resets
// the mean and ignores the value.
int32_t math_update_mean(float* mean, int32_t n, float value) {
    BALG_CHECK(mean != nullptr, "(mean!=NULL)", "math_update_mean mean is null");
    if (n == 0) {
        *mean = 0.0f;
        return 0;
    }
    const float fn = static_cast<float>(n);
    *mean = std::fmaf((fn - 1.0f) / fn, *mean, value / fn);
    return 0;
}

// Sums in double so that long vectors lose little precision. The small term in the divisor makes a
// zero vector give 0 instead of a division by zero.
float math_cosine_similarity(const float* a, const float* b, int32_t n) {
    if (n < 1 || a == nullptr || b == nullptr) return 0.0f;
    double dot = 0, na = 0, nb = 0;
    for (int32_t i = 0; i < n; ++i) {
        dot += static_cast<double>(a[i] * b[i]);
        na += static_cast<double>(a[i] * a[i]);
        nb += static_cast<double>(b[i] * b[i]);
    }
    return static_cast<float>(dot / (std::sqrt(nb) * std::sqrt(na) + 1e-6));
}

// Compares directions from start to end, so reversing one line flips the sign. Directions (3,4)
// and (4,3) give 24/25 = 0.96; a line without length gives 0.
float math_line_cosine(const balg_line_t* a, const balg_line_t* b) {
    if (a == nullptr || b == nullptr) return 0.0f;
    const float ax = static_cast<float>(a->end.x - a->start.x),
                ay = static_cast<float>(a->end.y - a->start.y);
    const float bx = static_cast<float>(b->end.x - b->start.x),
                by = static_cast<float>(b->end.y - b->start.y);
    return (ax * bx + ay * by) /
           (std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by) + 1e-6f);
}

namespace {

// The C library's generator as srand(42) and rand() run it (the additive-feedback form of the GNU
// C library), kept per call: the choice is the one the library's generator makes, while the
// process-wide generator, which engines of other channels may use from their threads at the same
// time, is neither reseeded nor advanced.
class LibcRand {
public:
    explicit LibcRand(uint32_t seed) {
        int32_t r[34];
        // Seed 0 is replaced by 1, because the multiplication below would otherwise produce
        // nothing but zeros.
        r[0] = static_cast<int32_t>(seed == 0 ? 1 : seed);
        for (int i = 1; i < 31; ++i) {
            // The 64-bit product cannot overflow. A seed above the int32 range makes it negative,
            // which the next line folds back into the modulus.
            const int64_t v = (16807LL * r[i - 1]) % 2147483647;
            r[i] = static_cast<int32_t>(v < 0 ? v + 2147483647 : v);
        }
        for (int i = 31; i < 34; ++i) r[i] = r[i - 31];
        for (int i = 0; i < 34; ++i) ring_[i] = static_cast<uint32_t>(r[i]);
        // The first 310 outputs are thrown away, as the library does when seeding; leaving this
        // out would shift every later number.
        for (int i = 34; i < 344; ++i) step();
    }
    // Dropping the lowest bit leaves 31 bits, so the result is never negative and can be used with
    // a remainder as an index.
    int32_t next() { return static_cast<int32_t>(step() >> 1); }

private:
    uint32_t step() {
        // Each value is the sum of those 31 and 3 steps back. In a ring of 34, 31 back is 3 ahead
        // and 3 back is 31 ahead. The sum is unsigned so that it may wrap.
        const uint32_t v = ring_[(pos_ + 3) % 34] + ring_[(pos_ + 31) % 34];
        ring_[pos_] = v;
        pos_ = (pos_ + 1) % 34;
        return v;
    }
    uint32_t ring_[34];
    uint32_t pos_ = 0;
};

int32_t centreY(const zvivs_pub_obj_info_t& o) {
    return (o.rect[1] + o.rect[3]) / 2;
}

// Objects are compared by the height of their centres alone, so the clusters are horizontal bands
// and two objects side by side count as equal.
int32_t dist(const zvivs_pub_obj_info_t& a, const zvivs_pub_obj_info_t& b) {
    return std::abs(centreY(a) - centreY(b));
}

}  // namespace

// Picks four objects spread over the image height. The array out needs room for 4 records and is
// written only at the end. With three objects or fewer the call succeeds with a count of 0, so
// callers must look at out_nr.
int32_t select_representative_objs_by_kmeans(const zvivs_pub_obj_info_t* const* objs, int32_t n,
                                             zvivs_pub_obj_info_t* out, int32_t* out_nr) {
    BALG_CHECK(out != nullptr && out_nr != nullptr, "(out != NULL)",
               "select_representative_objs_by_kmeans out is null");
    *out_nr = 0;
    if (n <= 3) return 0;
    BALG_CHECK(objs != nullptr, "(objs != NULL)",
               "select_representative_objs_by_kmeans objs is null");
    constexpr int K = 4;
    zvivs_pub_obj_info_t centre[K];
    std::vector<int32_t> owner;
    try {
        owner.assign(static_cast<size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        BALG_LOGE(" %s failed. %s\n", "(owner != NULL)",
                  "select_representative_objs_by_kmeans no memory");
        return BALG_TBA_ECHECK;
    }
    // The fixed seed makes the choice repeatable for the same objects in the same order.
    LibcRand rng(42);
    centre[0] = *objs[rng.next() % n];
    // Further starting centres are drawn with a chance that grows with the distance to the nearest
    // centre so far, which tends to spread them out.
    for (int c = 1; c < K; ++c) {
        int64_t sum = 0;
        for (int32_t i = 0; i < n; ++i) {
            int32_t best = dist(*objs[i], centre[0]);
            for (int k = 1; k < c; ++k) {
                int32_t d = dist(*objs[i], centre[k]);
                if (d < best) best = d;
            }
            owner[static_cast<size_t>(i)] = best;  // reused as the distance list here
            sum += best;
        }
        // Entry 0 is used when the distances sum to 0, that is when every object is level with a
        // chosen centre. The output can therefore contain the same object more than once.
        int32_t pick = 0;
        if (sum > 0) {
            const int64_t r = rng.next() % sum;
            int64_t run = 0;
            for (int32_t i = 0; i < n; ++i) {
                run += owner[static_cast<size_t>(i)];
                // The draw falls into the stretch each distance covers in the running sum: for
                // distances 0, 4 and 6 and r = 7 the sums are 0, 4 and 10, so entry 2 is picked.
                if (run >= r) {
                    pick = i;
                    break;
                }
            }
        }
        centre[c] = *objs[pick];
    }
    // Assigns the objects and moves the centres until no object is nearer to another centre than
    // to its own, with 100 rounds as the limit.
    for (int round = 0; round < 100; ++round) {
        for (int32_t i = 0; i < n; ++i) {
            // On equal distances the lower centre index wins, which keeps the assignment
            // deterministic.
            int best = 0;
            for (int k = 1; k < K; ++k)
                if (dist(*objs[i], centre[k]) < dist(*objs[i], centre[best])) best = k;
            owner[static_cast<size_t>(i)] = best;
        }
        for (int k = 0; k < K; ++k) {
            // A centre moves to the member closest to it, not to an average, so it is always a
            // real object that can be returned. A cluster without members keeps its centre.
            int32_t pick = -1;
            for (int32_t i = 0; i < n; ++i) {
                if (owner[static_cast<size_t>(i)] != k) continue;
                if (pick < 0 || dist(*objs[i], centre[k]) < dist(*objs[pick], centre[k])) pick = i;
            }
            if (pick >= 0) centre[k] = *objs[pick];
        }
        bool stable = true;
        for (int32_t i = 0; i < n && stable; ++i) {
            const int own = owner[static_cast<size_t>(i)];
            for (int k = 0; k < K; ++k)
                if (k != own && dist(*objs[i], centre[k]) < dist(*objs[i], centre[own]))
                    stable = false;
        }
        if (stable) break;
    }
    for (int k = 0; k < K; ++k) out[k] = centre[k];
    *out_nr = K;
    return 0;
}

// Reduces the input objects of type 1 to four records in out_obj, which must have room for them.
// Fewer than four candidates is no error: the status is 0 and out_obj_nr is 0.
int32_t filter_calirect_select_objs(
    zvivs_filter_calirect_monocular_algorithm_info_t* p_calirect_info) {
    BALG_CHECK(p_calirect_info != nullptr, "(p_calirect_info != NULL)",
               "filter_calirect_select_objs info is null");
    zvivs_filter_calirect_monocular_algorithm_info_t& r = *p_calirect_info;
    BALG_CHECK(r.out_obj != nullptr, "(p_calirect_info->out_obj != NULL)",
               "output objects array is null");
    std::vector<const zvivs_pub_obj_info_t*> human_objs;
    std::vector<const zvivs_pub_obj_info_t*> inside;
    try {
        for (int32_t i = 0; i < r.in_obj_nr && r.in_obj != nullptr; ++i)
            if (r.in_obj[i].type == 1) human_objs.push_back(&r.in_obj[i]);
        r.out_obj_nr = 0;
        if (human_objs.size() < 4) return 0;
        // Exactly four candidates leave nothing to choose, so they are copied without the border
        // test or the clustering.
        if (human_objs.size() == 4) {
            for (size_t i = 0; i < 4; ++i) r.out_obj[i] = *human_objs[i];
            r.out_obj_nr = 4;
            return 0;
        }
        for (const zvivs_pub_obj_info_t* o : human_objs) {
            // The sums are twice the centre, so the limits keep centres from 30 to 994.5 on both
            // axes. Edges at 20 and 40 sum to 60 and pass; 10 and 40 sum to 50 and do not.
            const int32_t sx = o->rect[0] + o->rect[2], sy = o->rect[1] + o->rect[3];
            if (sx >= 60 && sx <= 1989 && sy >= 60 && sy <= 1989) inside.push_back(o);
        }
    } catch (const std::bad_alloc&) {
        BALG_LOGE(" %s failed. %s\n", "(human_objs != NULL)",
                  "filter_calirect_select_objs no memory");
        return BALG_TBA_ECHECK;
    }
    // The border test applies only if it leaves at least four objects; otherwise the full list is
    // used, so the clustering always has enough to fill four places.
    if (inside.size() >= 4) human_objs.swap(inside);
    BALG_CALL_T(
        select_representative_objs_by_kmeans(
            human_objs.data(), static_cast<int32_t>(human_objs.size()), r.out_obj, &r.out_obj_nr),
        "select_representative_objs_by_kmeans( human_objs, p_calirect_info->out_obj, "
        "&p_calirect_info->out_obj_nr )");
    return 0;
}
