/* What the region modules share: whether a point lies in the rule's polygon, the keep-away test
 * that re-arms an object once it has left its alarm position and the region, and the cut of its
 * trajectory back to the newest element. */
#ifndef KV_IVS_BEHAVIOUR_RULES_BALG_RULE_REGION_H
#define KV_IVS_BEHAVIOUR_RULES_BALG_RULE_REGION_H

#include <stdint.h>

#include "plugins/ivs/behaviour/engine/base/base_math.h"
#include "plugins/ivs/behaviour/rules/balg_rule_common.h"

/* 1 when the point lies in the polygon, 0 otherwise. */
int32_t balg_region_point_inside(const zvivs_polyline_t* region, const point_size_t* p);
/* The polygon with its bounding box and its bands, made once a frame by a module that tests every
 * object. A point outside the box is outside the polygon, which the box says without the edges;
 * the box is used along x only for a polygon no wider or taller than 4095, whose edge test finds
 * every crossing left or right of a point exactly. Between two rows of corners the same edges
 * span a point's row: a point inside the box is tested against its band's edges alone. The
 * answer is the polygon's own. */
typedef struct {
    const zvivs_polyline_t* region;
    int32_t boxed; /* the box is used along x */
    int32_t x0, y0, x1, y1;
    int32_t n;    /* corners, as the edge test takes them */
    int32_t rows; /* distinct rows of corners, lowest first */
    int32_t row[ZVIVS_POLYLINE_MAX_POINTS];
    uint32_t band[ZVIVS_POLYLINE_MAX_POINTS]; /* edges (by their end corner) spanning row k..k+1 */
    /* A band of at most four edges also has them here, each as its start and end corner (x, y),
     * in the order of the polygon; -1: more. */
    int32_t band_edges[ZVIVS_POLYLINE_MAX_POINTS];
    int16_t band_edge[ZVIVS_POLYLINE_MAX_POINTS][4][4];
} balg_region_box_t;
void balg_region_box(const zvivs_polyline_t* region, balg_region_box_t* box);
/* The band test of a point inside the box's rows. */
static inline int32_t balg_region_band_inside(const balg_region_box_t* box, int32_t x, int32_t y) {
    int32_t k = 0;
    while (y >= box->row[k + 1]) ++k;
    int32_t count = 0;
    if (box->band_edges[k] >= 0) {
        for (int32_t j = 0; j < box->band_edges[k]; ++j) {
            const int16_t* e = box->band_edge[k][j];
            count += math_left_of_crossing(x, y, e[0], e[1], e[2], e[3]);
        }
        return count % 2;
    }
    const zvivs_point_t* pts = box->region->points;
    for (uint32_t edges = box->band[k]; edges != 0; edges &= edges - 1) {
        const int32_t i = __builtin_ctz(edges);
        const zvivs_point_t* a = &pts[i == 0 ? box->n - 1 : i - 1];
        count += math_left_of_crossing(x, y, a->x, a->y, pts[i].x, pts[i].y);
    }
    return count % 2;
}
/* Whether the point (x, y) lies in the box's polygon (made with its bands). */
static inline int32_t balg_region_xy_inside(const balg_region_box_t* box, int32_t x, int32_t y) {
    if (y < box->y0 || y >= box->y1 || (box->boxed && (x < box->x0 || x >= box->x1))) return 0;
    return balg_region_band_inside(box, x, y);
}
/* balg_region_point_inside of the box's polygon. */
static inline int32_t balg_region_box_inside(const balg_region_box_t* box, const point_size_t* p) {
    if (box->rows == 0) return balg_region_point_inside(box->region, p);
    return balg_region_xy_inside(box, p->x, p->y);
}
/* 1 when the object has moved away from its alarm position (L1 distance above 67, or three times
 * it above the larger alarm side) and neither a corner nor the centre of its current box lies in
 * the region. */
int32_t balg_region_keep_away(const rule_obj* o, const zvivs_polyline_t* region, int32_t* dis);
/* The delayed form: once the object has moved away from its alarm position, each frame wholly
 * outside the region counts; 1 (and the count back to 0) when more than two were counted. */
int32_t balg_region_delayed_away(const rule_obj* o, const zvivs_polyline_t* region, int32_t* delay,
                                 int32_t* dis);
/* The two with the polygon's box. */
int32_t balg_region_keep_away_boxed(const rule_obj* o, const balg_region_box_t* box, int32_t* dis);
int32_t balg_region_delayed_away_boxed(const rule_obj* o, const balg_region_box_t* box,
                                       int32_t* delay, int32_t* dis);
/* Start again from the current position: the start record takes the current one, the trajectory
 * keeps only its newest element, the alarm record is zeroed. A failing cut is returned (the alarm
 * record then stays). */
int32_t balg_region_rearm(rule_obj* o);
/* balg_region_rearm for the modules whose frame stops at a failing re-arm: the failure is reported
 * as the module's convert call (its text) and as the frame's, and returned. */
int32_t balg_region_rearm_or_report(rule_obj* o, const char* convert_call);

/* The dwell judgements (in-region, move, wander, stay, stop, run) on one state word and a count.
 * Arming from idle once the count has reached the threshold (a threshold of 0 arms an object
 * counted from its first frame as well). */
void balg_dwell_arm(int32_t* state, int32_t count, int32_t thresh_frame);
/* State ALARM_SUCCESS and the alarm position at the current one. */
void balg_dwell_decide(rule_obj* o, int32_t* state);
/* A repeat falls due when count - T is a multiple of R past the repeats already given. */
int32_t balg_dwell_repeat_due(int32_t count, int32_t thresh_frame, int32_t repeat_frame,
                              int32_t* times);
/* Feedback priorities: idle objects by thirds of the threshold (in-region, stop, run) or by the
 * first two counts (move, wander, stay). */
int32_t balg_dwell_priority_thirds(int32_t state, int32_t count, int32_t thresh_frame);
int32_t balg_dwell_priority_steps(int32_t state, int32_t count, int32_t thresh_frame);
/* A decided object goes to the output; 1 when it was taken (its state becomes 3). */
int32_t balg_dwell_output(int32_t* state, rule_output_t* out, int32_t id, uint32_t status,
                          const char* module);

#endif
