/* The geometry of the engine and its rule modules (16-bit coordinates, single floats, no
 * allocation): rectangle area and overlap, segment and polyline intersection, point and box in a
 * polygon, running means and cosine measures; and the choice of four representative humans for the
 * calibration request. */
#ifndef KV_IVS_BEHAVIOUR_BASE_MATH_H
#define KV_IVS_BEHAVIOUR_BASE_MATH_H

#include <stdint.h>

#include "plugins/ivs/behaviour/engine/base/base_types.h"
#include "plugins/ivs/behaviour/engine/zvivs_alg_tba.h"

/* Area, or -15 when a corner order is wrong. */
int32_t zvivs_rect_area(const zvivs_rect_t* rect);
/* mode 0 intersection, 1 IoU, 2 I / area(b), 3 I / min area, 4 area(b) / area(a) when b lies in a.
 */
float math_rect_overlap(const zvivs_rect_t* a, const zvivs_rect_t* b, int32_t mode);
/* 1 when the segments cross (touching at an end point does not count), 0 otherwise. */
int32_t math_line_segment_intersect(zvivs_point_t p1, zvivs_point_t p2, zvivs_point_t q1,
                                    zvivs_point_t q2);
/* Walks the polyline's segments and stops at the first one that the segment crosses. */
int32_t math_get_line_intersect(const zvivs_polyline_t* poly_line, const balg_line_t* obj_line,
                                balg_line_t* find_line, int32_t* intersect_flag);
// 1 when the point is left of the crossing of edge a -> b (which straddles y) with the point's row.
static inline int32_t math_left_of_crossing(int32_t x, int32_t y, int32_t ax, int32_t ay,
                                            int32_t bx, int32_t by) {
    const int32_t dx = bx - ax, dy = by - ay;
    // With both differences below 2^12 the product below is exact, so the rounded crossing lies
    // between the edge's two x (each step rounds monotonically onto a representable bound): a
    // point left of both ends is left of it, one at or right of both is not, and neither needs the
    // division.
    if ((uint32_t)(dx + 4095) <= 8190u && (uint32_t)(dy + 4095) <= 8190u) {
        if (x < ax && x < bx) return 1;
        if (x >= ax && x >= bx) return 0;
    }
    const float xs = (float)ax + (float)(y - ay) * (float)dx / (float)dy;
    return (float)x < xs ? 1 : 0;
}
/* 1 inside (crossing count odd), 0 outside. */
int32_t math_point_in_polygon(int32_t x, int32_t y, const zvivs_point_t* points, int32_t n);
/* 0 when an edge of the box crosses the polyline, 1 when none does, -15 below 2 points. */
int32_t math_polyline_cross_rect(const zvivs_polyline_t* poly_line, const point_size_t* rect);
/* 0 when a corner or the centre of the box is inside, 1 when none is. */
int32_t math_rect_in_polygon(const zvivs_polyline_t* polygon, const point_size_t* rect);
/* The five points math_rect_in_polygon tests, in its order: the corners from the top left
 * clockwise, then the centre. */
static inline void math_rect_points(const point_size_t* r, int32_t pts[5][2]) {
    const int32_t hw = r->width / 2, hh = r->height / 2;
    pts[0][0] = r->x - hw;
    pts[0][1] = r->y - hh;
    pts[1][0] = r->x + hw;
    pts[1][1] = r->y - hh;
    pts[2][0] = r->x + hw;
    pts[2][1] = r->y + hh;
    pts[3][0] = r->x - hw;
    pts[3][1] = r->y + hh;
    pts[4][0] = r->x;
    pts[4][1] = r->y;
}
/* mean := (n - 1) / n * mean + value / n; n = 0 sets 0. */
int32_t math_update_mean(float* mean, int32_t n, float value);
float math_cosine_similarity(const float* a, const float* b, int32_t n);
float math_line_cosine(const balg_line_t* a, const balg_line_t* b);

/* Four humans spread over the picture's rows (seeded k-means on the vertical box centres). */
int32_t select_representative_objs_by_kmeans(const zvivs_pub_obj_info_t* const* objs, int32_t n,
                                             zvivs_pub_obj_info_t* out, int32_t* out_nr);
int32_t filter_calirect_select_objs(
    zvivs_filter_calirect_monocular_algorithm_info_t* p_calirect_info);

#endif
