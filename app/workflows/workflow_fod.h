// The foreign-object workflow's object records and result block, shared by the workflow, its
// service and the tests. The workflow itself decides when an object has stayed long enough to
// alarm and when to repeat: WKFL_fodRecordsUpdate runs that timing on a clock the caller gives.
// Result: an fmm block of area type 27 with section 0 (a 68-byte head {length of both sections,
// object section length, alarm count, time ms, frame sequence} and 40-byte alarms {0, rule type,
// rule id, 1, object id, class, l, t, r, b}) and section 1 (32-byte head {163, _, length, count}
// and 36-byte objects).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FOD_RECORDS 200u
#define FOD_ALARMS_MAX 100u
#define FOD_OBJS_MAX 100u
#define FOD_SLOTS 24u
#define FOD_AREA_TYPE 27u
#define FOD_HEAD_BYTES 68u
#define FOD_ALARM_BYTES 40u
#define FOD_OBJ_KIND 163u
#define FOD_RULE_BYTES 20u
#define FOD_FORGET_MS 4999u
#define FOD_REGION_POINTS 30u

typedef struct {
    uint32_t id, cls;
    int32_t rect[4];
    uint32_t state; /* 0 not seen in this result, 1 created, 2 updated */
    uint32_t alarms;
    uint32_t created, updated, lastAlarm;
    uint8_t used;
} FOD_RECORD;

typedef struct {
    FOD_RECORD rec[FOD_RECORDS];
    uint32_t count;
    uint32_t durationMs, repeatMs;
} FOD_RECORDS_T;

/* A plug-in object as the records read it. */
typedef struct {
    uint32_t id;
    int32_t type, state;
    int16_t rect[4];
} FOD_OBJ;

/* An "ISET" rule message: the first of a set is kept. */
typedef struct {
    uint8_t index, total, enable, ruleId;
    uint32_t ruleType; /* 1, else the rule is no valid rule */
    uint32_t sensitivity;
    uint32_t duration;       /* s */
    uint32_t repeatInterval; /* s */
} FOD_RULE_BODY;

/* "ISCN": the region, its point count in the first byte, then the points {x, y} (32 bits each;
 * their low 16 bits are taken). */
typedef struct {
    uint8_t pointNum;
    uint8_t reserved1[3];
    int32_t points[FOD_REGION_POINTS][2]; /* 4 */
} FOD_ISCN_BODY;

/* Section 0's head and alarms. */
typedef struct {
    uint32_t length; /* of both sections */
    uint32_t objLen; /* of section 1 */
    uint32_t alarmNum;
    uint32_t timeMs;
    uint32_t frameSeq;
    uint8_t reserved20[48];
} FOD_HEAD;
typedef struct {
    uint32_t reserved0;
    uint32_t ruleType, ruleId;
    uint32_t one;
    uint32_t objectId, cls;
    int32_t rect[4]; /* l, t, r, b */
} FOD_ALARM;

void WKFL_fodRecordsClear(FOD_RECORDS_T* t);
/* One result's objects at time nowMs: records made, updated and removed; the records that alarm
 * now are listed in alarms (indexes into rec, at most maxAlarms). Returns the alarm count. */
uint32_t WKFL_fodRecordsUpdate(FOD_RECORDS_T* t, const FOD_OBJ* objs, uint32_t n, uint32_t nowMs,
                               uint16_t* alarms, uint32_t maxAlarms);
/* The block size of one result, the same for every instance. */
uint32_t WKFL_fodResultSize(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(FOD_RULE_BODY) == FOD_RULE_BYTES && offsetof(FOD_RULE_BODY, ruleType) == 4 &&
                  offsetof(FOD_RULE_BODY, repeatInterval) == 16,
              "rule message");
static_assert(sizeof(FOD_ISCN_BODY) == 4 + 8 * FOD_REGION_POINTS &&
                  offsetof(FOD_ISCN_BODY, points) == 4,
              "scene body");
static_assert(sizeof(FOD_HEAD) == FOD_HEAD_BYTES && offsetof(FOD_HEAD, frameSeq) == 16, "head");
static_assert(sizeof(FOD_ALARM) == FOD_ALARM_BYTES && offsetof(FOD_ALARM, objectId) == 16 &&
                  offsetof(FOD_ALARM, rect) == 24,
              "alarm");
#endif
