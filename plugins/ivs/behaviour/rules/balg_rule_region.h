/* What the region modules share: whether a point lies in the rule's polygon, the keep-away test
 * that re-arms an object once it has left its alarm position and the region, and the cut of its
 * trajectory back to the newest element. */
#ifndef KV_IVS_BEHAVIOUR_RULES_BALG_RULE_REGION_H
#define KV_IVS_BEHAVIOUR_RULES_BALG_RULE_REGION_H

#include <stdint.h>

#include "plugins/ivs/behaviour/rules/balg_rule_common.h"

/* 1 when the point lies in the polygon, 0 otherwise. */
int32_t balg_region_point_inside(const zvivs_polyline_t* region, const point_size_t* p);
/* 1 when the object has moved away from its alarm position (L1 distance above 67, or three times
 * it above the larger alarm side) and neither a corner nor the centre of its current box lies in
 * the region. */
int32_t balg_region_keep_away(const rule_obj* o, const zvivs_polyline_t* region, int32_t* dis);
/* Start again from the current position: the start record takes the current one, the trajectory
 * keeps only its newest element, the alarm record is zeroed. A failing cut is returned (the alarm
 * record then stays). */
int32_t balg_region_rearm(rule_obj* o);

#endif
