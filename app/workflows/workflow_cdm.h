// The CDM (crowd distribution map) workflow's result block, shared by the workflow and its
// service, and the union area of boxes it reports coverage with. Block (little-endian): frame
// sequence, hook flag, has-result, staff box count, staff rule word, 5 staff boxes, staff value,
// area alarm count, 8 area alarms, object count, object coverage, 10240 object boxes (8192-unit
// space), then the heat map {length 8 + w x h, w, h, bytes}.
#pragma once

#include <stddef.h>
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

/* ---- the command bodies and the result block ---------------------------------------------- */
/* "ISCE", 16 bytes. */
typedef struct {
    uint32_t levelCount;
    uint32_t cameraHeight;
    uint32_t word1;
    float coefficient;
} CdmSceneBody;
typedef struct {
    int16_t x0, y0, x1, y1;
} CdmBox16;
/* "SCAL", 40 bytes. */
typedef struct {
    uint32_t meanHeight;
    CdmBox16 vertical[3];
    uint32_t horizontalHeight;
    CdmBox16 horizontal;
} CdmCalibrateBody;
/* "ISCN", 136 bytes. */
typedef struct {
    uint32_t regionId;
    uint32_t one;
    uint32_t pointCount;
    int16_t pts[30][2];
    uint8_t pad132[4];
} CdmModuleBody;
/* An area of "ISET", 152 bytes. */
typedef struct {
    uint32_t ruleId;
    uint32_t sensitivity;
    uint32_t alarmSeconds;
    uint32_t repeatSeconds;
    uint32_t uniqueId;
    uint32_t zero;
    uint32_t pointCount;
    int16_t pts[30][2];
    uint8_t pad148[4];
} CdmAreaBody;
/* "ISET", 1248 bytes. */
typedef struct {
    uint32_t ruleId;
    uint32_t staffSensitivity;
    uint32_t staffAlarmSeconds;
    uint32_t staffRepeatSeconds;
    uint32_t staffSwitch;
    uint32_t staffThreshold; /* the rule's number; the plug-in takes it as a float */
    uint32_t areaCount;
    uint32_t zero;
    CdmAreaBody areas[CDM_AREA_MAX];
} CdmRuleBody;
/* The CDM workflow's result block. */
typedef struct {
    uint32_t ruleId;
    uint32_t uniqueId;
    uint32_t value;
    uint32_t coverage;
} CdmBlockAlarm;
typedef struct {
    int32_t x0, y0, x1, y1;
} CdmBox32;
typedef struct {
    uint32_t frameSeq;
    uint32_t hook;
    uint32_t hasResult;
    uint32_t staffCount;
    uint32_t ruleWord;
    CdmBox16 staff[CDM_STAFF_BOXES_MAX];
    uint32_t staffValue;
    uint32_t alarmCount;
    CdmBlockAlarm alarms[CDM_AREA_MAX];
    uint32_t objectCount;
    uint32_t coverage;
    CdmBox32 objects[CDM_OBJ_MAX];
    uint32_t heatLen;
    uint32_t heatWidth;
    uint32_t heatHeight;
    /* width x height heat-map bytes follow */
} CdmBlock;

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

static_assert(sizeof(CdmSceneBody) == 16, "scene body");
static_assert(sizeof(CdmCalibrateBody) == 40 && offsetof(CdmCalibrateBody, horizontalHeight) == 28,
              "calibration body");
static_assert(sizeof(CdmModuleBody) == 136 && offsetof(CdmModuleBody, pointCount) == 8 &&
                  offsetof(CdmModuleBody, pts) == 12,
              "module body");
static_assert(sizeof(CdmAreaBody) == 152 && offsetof(CdmAreaBody, uniqueId) == 16 &&
                  offsetof(CdmAreaBody, pointCount) == 24 && offsetof(CdmAreaBody, pts) == 28,
              "area entry");
static_assert(sizeof(CdmRuleBody) == CDM_RULE_BYTES && offsetof(CdmRuleBody, staffSwitch) == 16 &&
                  offsetof(CdmRuleBody, staffThreshold) == 20 &&
                  offsetof(CdmRuleBody, areaCount) == 24 && offsetof(CdmRuleBody, areas) == 32,
              "rule body");
static_assert(offsetof(CdmBlock, frameSeq) == CDM_OFF_SEQ &&
                  offsetof(CdmBlock, hook) == CDM_OFF_HOOK &&
                  offsetof(CdmBlock, hasResult) == CDM_OFF_HAS &&
                  offsetof(CdmBlock, staffCount) == CDM_OFF_STAFF_NUM &&
                  offsetof(CdmBlock, ruleWord) == CDM_OFF_RULE_WORD &&
                  offsetof(CdmBlock, staff) == CDM_OFF_STAFF &&
                  offsetof(CdmBlock, staffValue) == CDM_OFF_STAFF_VALUE &&
                  offsetof(CdmBlock, alarmCount) == CDM_OFF_ALARM_NUM &&
                  offsetof(CdmBlock, alarms) == CDM_OFF_ALARMS &&
                  offsetof(CdmBlock, objectCount) == CDM_OFF_OBJ_NUM &&
                  offsetof(CdmBlock, coverage) == CDM_OFF_COVER &&
                  offsetof(CdmBlock, objects) == CDM_OFF_OBJS &&
                  offsetof(CdmBlock, heatLen) == CDM_OFF_HEAT_LEN &&
                  offsetof(CdmBlock, heatWidth) == CDM_OFF_HEAT_W &&
                  offsetof(CdmBlock, heatHeight) == CDM_OFF_HEAT_H &&
                  sizeof(CdmBlock) == CDM_OFF_HEAT,
              "result block");
#endif
