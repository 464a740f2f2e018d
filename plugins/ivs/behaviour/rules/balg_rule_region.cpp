/*
 * Tests points and boxes against a rule's polygon, and steps the state, counts and alarm position
 * from which the region and dwell rules decide. The keep-away tests take a bare polygon or a box
 * prepared by balg_region_box; the plain forms wrap the polygon in a box with no rows, which sends
 * them to the full edge test. The dwell helpers work on a state word the caller owns: arming,
 * deciding and output move it from idle to armed, ALARM_SUCCESS and alerted. The position recorded
 * on deciding is the one keep-away measures from, until balg_region_rearm clears it.
 */
#include "plugins/ivs/behaviour/rules/balg_rule_region.h"

#include <cstdlib>
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_math.h"

int32_t balg_region_point_inside(const zvivs_polyline_t* region, const point_size_t* p) {
    // A corner count above the array's size is cut to it, so the edge test does not read past the
    // points.
    const int32_t n = static_cast<int32_t>(region->point_num > ZVIVS_POLYLINE_MAX_POINTS
                                               ? ZVIVS_POLYLINE_MAX_POINTS
                                               : region->point_num);
    return math_point_in_polygon(p->x, p->y, region->points, n) ? 1 : 0;
}

// The region is kept by pointer and must outlive the box. Without corners the rows stay 0 and the
// extents unset, so rectOutside and balg_region_box_inside look at the rows first.
void balg_region_box(const zvivs_polyline_t* region, balg_region_box_t* box) {
    box->region = region;
    const int32_t n = static_cast<int32_t>(region->point_num > ZVIVS_POLYLINE_MAX_POINTS
                                               ? ZVIVS_POLYLINE_MAX_POINTS
                                               : region->point_num);
    box->n = n;
    box->boxed = 0;
    box->rows = 0;
    if (n <= 0) return;
    const zvivs_point_t* pts = region->points;
    box->x0 = box->x1 = pts[0].x;
    box->y0 = box->y1 = pts[0].y;
    for (int32_t i = 0; i < n; ++i) {
        box->x0 = pts[i].x < box->x0 ? pts[i].x : box->x0;
        box->x1 = pts[i].x > box->x1 ? pts[i].x : box->x1;
        box->y0 = pts[i].y < box->y0 ? pts[i].y : box->y0;
        box->y1 = pts[i].y > box->y1 ? pts[i].y : box->y1;
        // The corners' rows, each once, in order.
        int32_t k = 0;
        while (k < box->rows && box->row[k] < pts[i].y) ++k;
        // A row already listed is skipped, as a second entry would make an empty band; the extents
        // have taken the corner in by then.
        if (k < box->rows && box->row[k] == pts[i].y) continue;
        for (int32_t j = box->rows; j > k; --j) box->row[j] = box->row[j - 1];
        box->row[k] = pts[i].y;
        box->rows += 1;
    }
    // Below the lowest corner or at or above the highest no edge spans the point's row; right of
    // every corner no crossing is left of the point, left of every corner each of the row's
    // crossings is, and a closed polygon crosses a row an even number of times. The last two hold
    // for the edge test only where it needs no division, edges within 4095 along both axes.
    box->boxed = box->x1 - box->x0 <= 4095 && box->y1 - box->y0 <= 4095 ? 1 : 0;
    // No corner lies strictly between two rows: an edge spans every row of a band or none.
    for (int32_t k = 0; k + 1 < box->rows; ++k) {
        // Band k runs from row[k] up to but not including row[k + 1], so its lowest row speaks for
        // all of it. With rows 10, 20 and 50, an edge from 10 to 50 is in both bands and one from
        // 10 to 20 only in the first.
        const int32_t y = box->row[k];
        uint32_t edges = 0;
        int32_t listed = 0;
        for (int32_t i = 0; i < n; ++i) {
            const zvivs_point_t& a = pts[i == 0 ? n - 1 : i - 1];
            if ((a.y > y) == (pts[i].y > y)) continue;
            // Bit i is the edge ending at corner i, so the corners must fit the 32 bits of the
            // word.
            edges |= 1u << i;
            if (listed < 4) {
                int16_t* e = box->band_edge[k][listed];
                e[0] = a.x;
                e[1] = a.y;
                e[2] = pts[i].x;
                e[3] = pts[i].y;
            }
            // Counted past four as well, so that the line below can tell a full short list from
            // one that was cut and must fall back to the mask.
            ++listed;
        }
        box->band[k] = edges;
        box->band_edges[k] = listed <= 4 ? listed : -1;
    }
}

namespace {

// math_rect_in_polygon of the box's polygon: 1 when neither a corner nor the centre of the box r
// lies in it, each point tested by the box and its band.
int32_t rectOutside(const balg_region_box_t* box, const point_size_t* r) {
    if (box->rows == 0) return math_rect_in_polygon(box->region, r);
    int32_t pts[5][2];
    math_rect_points(r, pts);
    for (const auto& p : pts)
        if (balg_region_xy_inside(box, p[0], p[1])) return 0;
    return 1;
}

// The polygon without its box.
balg_region_box_t unboxed(const zvivs_polyline_t* region) {
    // Zeroed rows mark the box as unprepared.
    balg_region_box_t b{};
    b.region = region;
    return b;
}

}  // namespace

int32_t balg_region_keep_away(const rule_obj* o, const zvivs_polyline_t* region, int32_t* dis_out) {
    const balg_region_box_t box = unboxed(region);
    return balg_region_keep_away_boxed(o, &box, dis_out);
}

// The distance is handed out even when the answer is 0. With an alarm box 180 high, 61 is far
// enough (183 > 180); with one 300 high, 68 is, by the fixed limit.
int32_t balg_region_keep_away_boxed(const rule_obj* o, const balg_region_box_t* box,
                                    int32_t* dis_out) {
    const point_size_t& alarm = o->traj_position_size[BALG_POS_ALARM];
    const point_size_t& cur = o->traj_position_size[BALG_POS_CURRENT];
    const int32_t dis = std::abs(alarm.x - cur.x) + std::abs(alarm.y - cur.y);
    const int32_t big = alarm.width > alarm.height ? alarm.width : alarm.height;
    if (dis_out) *dis_out = dis;
    if (!(dis > 67 || 3 * dis > big)) return 0;
    return rectOutside(box, &cur) == 1 ? 1 : 0;
}

int32_t balg_region_delayed_away(const rule_obj* o, const zvivs_polyline_t* region, int32_t* delay,
                                 int32_t* dis_out) {
    const balg_region_box_t box = unboxed(region);
    return balg_region_delayed_away_boxed(o, &box, delay, dis_out);
}

// A frame that touches the region again leaves the count as it is, so the three outside frames
// need not follow each other.
int32_t balg_region_delayed_away_boxed(const rule_obj* o, const balg_region_box_t* box,
                                       int32_t* delay, int32_t* dis_out) {
    const point_size_t& alarm = o->traj_position_size[BALG_POS_ALARM];
    const point_size_t& cur = o->traj_position_size[BALG_POS_CURRENT];
    const int32_t dis = std::abs(alarm.x - cur.x) + std::abs(alarm.y - cur.y);
    const int32_t big = alarm.width > alarm.height ? alarm.width : alarm.height;
    if (dis_out) *dis_out = dis;
    if (!(dis > 67 || 3 * dis > big)) return 0;
    if (rectOutside(box, &cur) == 1) *delay += 1;
    if (*delay <= 2) return 0;
    *delay = 0;
    return 1;
}

int32_t balg_region_rearm(rule_obj* o) {
    // Done before the cut, so the start position has already moved when the cut fails.
    o->traj_position_size[BALG_POS_START] = o->traj_position_size[BALG_POS_CURRENT];
    BALG_CALL_T(loop_queue_set_front_index(o->p_rule_traj_que, 1),
                "loop_queue_set_front_index(p_rule_obj->p_rule_traj_que)");
    std::memset(&o->traj_position_size[BALG_POS_ALARM], 0, sizeof(point_size_t));
    return 0;
}

int32_t balg_region_rearm_or_report(rule_obj* o, const char* convert_call) {
    const int32_t ret = balg_region_rearm(o);
    if (ret < 0) {
        BALG_REPORT_CALL(convert_call, ret);
        BALG_REPORT_CALL("convert_alert_objects(p_rule_input, p_rule_output, p_iaa_commom)", ret);
    }
    return ret;
}

void balg_dwell_arm(int32_t* state, int32_t count, int32_t T) {
    if (*state == BALG_RULE_STATE_IDLE && count >= T) *state = BALG_RULE_STATE_ARMED;
}

void balg_dwell_decide(rule_obj* o, int32_t* state) {
    *state = ALARM_SUCCESS;
    o->traj_position_size[BALG_POS_ALARM] = o->traj_position_size[BALG_POS_CURRENT];
}

// With T 50 and R 25 the first repeat falls due at a count of 75, the next at 100. Only exact
// multiples count, so a count that jumps over 75 gives no repeat there. Where times is given, a
// count that stands still at 75 answers once; without it, each call answers 1.
int32_t balg_dwell_repeat_due(int32_t count, int32_t T, int32_t R, int32_t* times) {
    // No repeats are wanted; this also keeps the remainder below from dividing by zero.
    if (R == 0) return 0;
    const int32_t d = count - T;
    if (d <= 0 || d % R != 0) return 0;
    if (times != nullptr) {
        if (d / R <= *times) return 0;
        *times = d / R;
    }
    return 1;
}

namespace {
bool done(int32_t s) {
    return s == BALG_RULE_STATE_ALERTED || s == ALARM_SUCCESS;
}
}  // namespace

// With T 30 an unarmed object gets 4 at a count of 10, 5 at 20, and 6 once armed at 30; other
// counts give 3, or 2 at zero. For T up to 2 a third rounds to 0, so the first count stands in for
// both steps.
int32_t balg_dwell_priority_thirds(int32_t state, int32_t c, int32_t T) {
    const int32_t base = c > 0 ? 3 : 2;
    if (done(state)) return 1;
    if (state == BALG_RULE_STATE_ARMED) return c == T ? 6 : base;
    if (T <= 2) return c == 1 ? 5 : base;
    if (c == 2 * T / 3) return 5;
    if (c == T / 3) return 4;
    return base;
}

int32_t balg_dwell_priority_steps(int32_t state, int32_t c, int32_t T) {
    const int32_t base = c > 0 ? 3 : 2;
    if (done(state)) return 1;
    if (state == BALG_RULE_STATE_ARMED) return c == T ? 6 : base;
    if (c == 1) return 4;
    if (c == 2) return 5;
    return base;
}

int32_t balg_dwell_output(int32_t* state, rule_output_t* out, int32_t id, uint32_t status,
                          const char* module) {
    if (*state != ALARM_SUCCESS) return 0;
    // When the output does not take the alert the state stays ALARM_SUCCESS, so the next call
    // offers it again.
    if (!balg_rule_decide_alert(out, id, status, module)) return 0;
    *state = BALG_RULE_STATE_ALERTED;
    return 1;
}
