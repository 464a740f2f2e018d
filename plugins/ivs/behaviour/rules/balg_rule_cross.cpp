/*
 * Turns the movement of an object over a drawn line into counts, then into a decided direction and
 * finally into an alert. The counts and states of both directions live in the object's own record,
 * so nothing is kept here between calls. Counting comes first, then the decision, then the output,
 * since each step reads what the one before it wrote. The box test and the priority stand apart:
 * they change neither counts nor states.
 */
#include "plugins/ivs/behaviour/rules/balg_rule_cross.h"

#include <cstdint>

#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_math.h"

// Compares only how far A and B lie to one side of the infinite line through P0 and P1. Whether
// the movement really meets the segment is not tested here. *dif is never cleared, so it must be
// set to 0 beforehand.
int32_t balg_cross_direction(const balg_line_t* move, const balg_line_t* crossed,
                             balg_cross_counts_t* counts, uint32_t alarm_status, int32_t* dif) {
    BALG_CHECK(counts != nullptr, "(p_rule_record != NULL)",
               "line_judge_alert_object_inner p_rule_record is null");
    BALG_CHECK(move != nullptr && crossed != nullptr && dif != nullptr, "(alarm_obj_line != NULL)",
               "line_judge_alert_object_inner alarm_obj_line is null");
    const zvivs_point_t A = move->start, B = move->end, P0 = crossed->start, P1 = crossed->end;
    bool ltor = false, rtol = false;
    // A vertical segment has no slope and would divide by zero, so it is judged by x alone below.
    // Two equal points match no branch and count nothing.
    if (P0.x != P1.x) {
        const float k = static_cast<float>(P1.y - P0.y) / static_cast<float>(P1.x - P0.x);
        const float c = static_cast<float>(P0.y) - k * static_cast<float>(P0.x);
        const float sA = static_cast<float>(A.y) - k * static_cast<float>(A.x) - c;
        const float sB = static_cast<float>(B.y) - k * static_cast<float>(B.x) - c;
        // With P0 (0,0), P1 (10,0), A (5,-3) and B (5,4), sA is -3 and sB is 4, so this is left to
        // right. Drawing the line the other way swaps the result.
        ltor = (P1.x > P0.x && sA < sB) || (P1.x < P0.x && sB < sA);
        rtol = (P1.x > P0.x && sA > sB) || (P1.x < P0.x && sB > sA);
    } else if (P1.y < P0.y) {
        ltor = A.x < B.x;
        rtol = A.x > B.x;
    } else if (P1.y > P0.y) {
        ltor = A.x > B.x;
        rtol = A.x < B.x;
    }
    if (ltor && (alarm_status & ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT)) {
        counts->left_to_right_cnt += 1;
        *dif = 1;
    }
    if (rtol && (alarm_status & ZVIVS_IAA_ALARM_STATUS_RIGHT_TO_LEFT)) {
        counts->right_to_left_cnt += 1;
        *dif = 1;
    }
    return 0;
}

int32_t judge_obj_across_line(const zvivs_polyline_t* poly_line, const point_size_t* current,
                              int32_t* result) {
    BALG_CHECK(poly_line != nullptr && current != nullptr && result != nullptr,
               "(poly_line != NULL)", "judge_obj_across_line argument is null");
    const int32_t hw = current->width / 2, hh = current->height / 2;
    const int32_t l = current->x - hw, r = current->x + hw, t = current->y - hh,
                  b = current->y + hh;
    const uint32_t n = poly_line->point_num > ZVIVS_POLYLINE_MAX_POINTS ? ZVIVS_POLYLINE_MAX_POINTS
                                                                        : poly_line->point_num;
    // A line whose points all lie left or right of the box has no point in it, and no segment of
    // it meets a diagonal (their x extents are apart, which the segment test rejects first).
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t x = poly_line->points[i].x;
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
    }
    // The shortcut is taken only where it must agree with the full test: corners outside int16
    // would wrap when narrowed below, and an empty line would leave lo at INT32_MAX and pass for
    // one to the right.
    if (n >= 2 && n == poly_line->point_num && l <= r && l >= INT16_MIN && r <= INT16_MAX &&
        (hi < l || lo > r)) {
        *result = 0;
        return 0;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const zvivs_point_t& p = poly_line->points[i];
        if (p.x >= l && p.x <= r && p.y >= t && p.y <= b) {
            *result = 1;
            return 0;
        }
    }
    const auto P = [](int32_t x, int32_t y) {
        return zvivs_point_t{static_cast<int16_t>(x), static_cast<int16_t>(y)};
    };
    // A straight segment through the box with both ends outside parts its corners, so it meets at
    // least one diagonal; the four sides need no test.
    const balg_line_t diagonal_line_0{P(l, t), P(r, b)}, diagonal_line_1{P(r, t), P(l, b)};
    balg_line_t find_line;
    int32_t inter_flag_0 = 0, inter_flag_1 = 0;
    BALG_CALL(math_get_line_intersect(poly_line, &diagonal_line_0, &find_line, &inter_flag_0));
    BALG_CALL(math_get_line_intersect(poly_line, &diagonal_line_1, &find_line, &inter_flag_1));
    *result = (inter_flag_0 || inter_flag_1) ? 1 : 0;
    return 0;
}

int32_t balg_cross_priority(const balg_cross_counts_t* c, int32_t T) {
    const int32_t L = c->left_to_right_cnt, R = c->right_to_left_cnt;
    const int32_t SL = c->left_to_right_state, SR = c->right_to_left_state;
    int32_t p = (L > 0 || R > 0) ? 3 : 2;
    // A count equal to T needs just one more crossing to be decided: with T = 2, an armed
    // direction at 2 gives 6, and the third crossing passes the threshold.
    const bool atThreshold = L == T || R == T;
    if (SL == 0) {
        if (SR == 0) {
            if (R == 1)
                p = L == 2 ? 5 : 4;
            else if (R == 2 || L == 2)
                p = 5;
            else if (L == 1)
                p = 4;
        } else if (SR == 1) {
            if (atThreshold) p = 6;
        } else if (SR > 2) {
            p = 1;
        }
    } else if (SL == 1) {
        if (atThreshold) p = 6;
        // Comes after the threshold test on purpose, so a decided or alerted direction lowers the
        // priority to 1 even when a count stands at T.
        if (SR > 2) p = 1;
    } else {
        if (SR == 1 && atThreshold) p = 6;
        if (SL > 2 || SR > 2) p = 1;
    }
    return p;
}

void balg_cross_decide(balg_cross_counts_t* c, int32_t T, rule_obj* o) {
    bool hit = false;
    if (c->left_to_right_state == BALG_RULE_STATE_ARMED && c->left_to_right_cnt > T) {
        c->left_to_right_state = ALARM_SUCCESS;
        hit = true;
    }
    if (c->right_to_left_state == BALG_RULE_STATE_ARMED && c->right_to_left_cnt > T) {
        c->right_to_left_state = ALARM_SUCCESS;
        hit = true;
    }
    // Copied only in the frame of the decision, so an alert that has to wait for room keeps the
    // place where it was decided.
    if (hit) o->traj_position_size[BALG_POS_ALARM] = o->traj_position_size[BALG_POS_CURRENT];
}

void balg_cross_output(balg_cross_counts_t* c, rule_output_t* out, int32_t id, const char* module,
                       const char* both_text) {
    if (c->left_to_right_state != ALARM_SUCCESS && c->right_to_left_state != ALARM_SUCCESS) return;
    const bool ltor = c->left_to_right_state == ALARM_SUCCESS;
    const uint32_t status =
        ltor ? ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT : ZVIVS_IAA_ALARM_STATUS_RIGHT_TO_LEFT;
    // Leaving before the state changes keeps the direction at ALARM_SUCCESS, so the next call
    // tries it again.
    if (!balg_rule_decide_alert(out, id, status, module)) return;
    if (ltor) {
        c->left_to_right_state = BALG_RULE_STATE_ALERTED;
        if (c->right_to_left_state == ALARM_SUCCESS)
            BALG_LOGE(" %s failed. %s\n", both_text, "something must be wrong");
    } else {
        c->right_to_left_state = BALG_RULE_STATE_ALERTED;
    }
}
