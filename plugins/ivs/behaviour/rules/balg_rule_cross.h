/* What the tripwire and the line-crossing modules share: the direction of a crossing relative to
 * the drawn direction of the crossed segment, whether a box touches a polyline, and the priorities
 * by counts and states. */
#ifndef KV_IVS_BEHAVIOUR_RULES_BALG_RULE_CROSS_H
#define KV_IVS_BEHAVIOUR_RULES_BALG_RULE_CROSS_H

#include <stdint.h>

#include "plugins/ivs/behaviour/rules/balg_rule_common.h"

/* The four words both records begin with. */
typedef struct {
    int32_t left_to_right_state;
    int32_t right_to_left_state;
    int32_t left_to_right_cnt;
    int32_t right_to_left_cnt;
} balg_cross_counts_t;

/* Counts a crossing of segment P0->P1 by the movement A->B in the directions that the status
 * enables; *dif becomes 1 when one was counted. */
int32_t balg_cross_direction(const balg_line_t* move, const balg_line_t* crossed,
                             balg_cross_counts_t* counts, uint32_t alarm_status, int32_t* dif);
/* 1 when the box (centre +- half sizes) touches the polyline: a vertex inside or a diagonal
 * crossing it. */
int32_t judge_obj_across_line(const zvivs_polyline_t* poly_line, const point_size_t* current,
                              int32_t* result);
/* The priority of an object by its counts and states against the threshold. */
int32_t balg_cross_priority(const balg_cross_counts_t* c, int32_t thresh_frame);

/* Each armed direction whose count exceeds the threshold is decided (ALARM_SUCCESS); the alarm
 * position becomes the current one when one was. */
void balg_cross_decide(balg_cross_counts_t* c, int32_t thresh_frame, rule_obj* o);
/* Hands a decided direction to the output (left to right first; the other one follows in a later
 * frame, with the module's error line `both_text`); a full alert list keeps it decided. */
void balg_cross_output(balg_cross_counts_t* c, rule_output_t* out, int32_t id, const char* module,
                       const char* both_text);

#endif
