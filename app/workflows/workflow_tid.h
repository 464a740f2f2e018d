// The traffic-incident (TID) workflow's command bodies and result section, shared by the
// workflow, its service and the tests. Result section (42,220 bytes at most): a 316-byte head
// {body length after the head, object part length, event count, time ms, frame sequence, 1, flow
// record count, 8 flow records of 36 bytes}, events of 1,180 bytes {rule id, rule type, object
// count, 1, 1, dectState, state, 32 objects of 36 bytes {id, type, sub-type, state, l, t, r, b,
// width, height, area}}, then the object part (32-byte head {class type + 64, 0, length, count}).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TID_RESULT_SIZE 42220u
#define TID_HEAD_BYTES 316u
#define TID_FLOW_BYTES 36u
#define TID_FLOWS_MAX 8u
#define TID_EVENT_BYTES 1180u
#define TID_EVENTS_MAX 32u
#define TID_EVENT_OBJS 32u
#define TID_RULES_MAX 68u
#define TID_RULE_BYTES 152u
#define TID_ISET_BYTES 10340u
#define TID_INCIDENT_RULES 48u
#define TID_SUB_RULES 10u
#define TID_LANES_MAX 8u
#define TID_LANE_BYTES 264u
#define TID_ISCE_BYTES 2124u
#define TID_SHOT_BYTES 4084u
#define TID_DETECTIONS_MAX 100u
#define TID_IDLE_STATE 7u

#ifdef __cplusplus
}
#endif
