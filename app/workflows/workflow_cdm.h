// The CDM (crowd distribution map) workflow's result block, shared by the workflow and its
// service, and the union area of boxes it reports coverage with. Block (little-endian): frame
// sequence, hook flag, has-result, staff box count, staff rule word, 5 staff boxes, staff value,
// area alarm count, 8 area alarms, object count, object coverage, 10240 object boxes (8192-unit
// space), then the heat map {length 8 + w x h, w, h, bytes}.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CDM_OFF_SEQ 0u
#define CDM_OFF_HOOK 4u
#define CDM_OFF_HAS 8u
#define CDM_OFF_STAFF_NUM 12u
#define CDM_OFF_RULE_WORD 16u
#define CDM_OFF_STAFF 20u
#define CDM_OFF_STAFF_VALUE 60u
#define CDM_OFF_ALARM_NUM 64u
#define CDM_OFF_ALARMS 68u
#define CDM_OFF_OBJ_NUM 196u
#define CDM_OFF_COVER 200u
#define CDM_OFF_OBJS 204u
#define CDM_OFF_HEAT_LEN 164044u
#define CDM_OFF_HEAT_W 164048u
#define CDM_OFF_HEAT_H 164052u
#define CDM_OFF_HEAT 164056u
#define CDM_BLOCK_FIXED 164568u /* the block is heat-map maximum width x height + this */
#define CDM_OBJ_MAX 10240u
#define CDM_AREA_MAX 8u
#define CDM_STAFF_BOXES_MAX 5u
#define CDM_STAFF_RULE_ID 4095u
#define CDM_RULE_BYTES 1248u

/* Scratch of the union computation: 2 edges per box and the segment tree over y = 0..1024. */
typedef struct {
    int32_t x, y0, y1, d;
} WKFL_CDM_EDGE;
typedef struct {
    int32_t cover;
    int64_t len;
} WKFL_CDM_NODE;
typedef struct {
    WKFL_CDM_EDGE edges[2 * CDM_OBJ_MAX];
    WKFL_CDM_NODE tree[4096];
} WKFL_CDM_UNION;

/* The union area of k boxes {left, top, right, bottom} in the 1024-unit space; y is counted
 * within 0..1024, k at most CDM_OBJ_MAX (the rest is left out). */
uint64_t WKFL_cdmUnionArea(const int16_t (*boxes)[4], uint32_t k, WKFL_CDM_UNION* scratch);
/* | S / 2 | of the shoelace sum over 3..30 points {int16 x, int16 y}; 0 for other counts. */
uint64_t WKFL_cdmPolygonArea(const int16_t (*points)[2], uint32_t count);

#ifdef __cplusplus
}
#endif
