// The records the PTD workflow and its service share: the "ISET" rule record (n records of 2916
// bytes back to back) and the result block, a 64-byte head {magic, alarm length A, track length
// T, alarm records, frame sequence}, the alarm area (per alarming rule a 16-byte head and 48-byte
// objects) and the track section (the scene workflows' object section, tag 0xF4).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/workflows/wkfl_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PTD_MAGIC 0x1043d620u
#define PTD_RULE_BYTES 2916u
#define PTD_FILTERS 20u
#define PTD_FILTER_BYTES 20u
#define PTD_REGIONS 10u
#define PTD_REGION_POINTS 30u
#define PTD_REGION_BYTES 124u
#define PTD_OFF_DETECT_NUM 420u
#define PTD_OFF_EXCLUDE_NUM 1664u
#define PTD_HEAD_BYTES 64u
#define PTD_ALARM_HEAD_BYTES 16u
#define PTD_ALARM_OBJ_BYTES 48u
#define PTD_TRACK_HEAD_BYTES 32u
#define PTD_TRACK_REC_BYTES 36u
#define PTD_TRACK_TAG 0xF4u

/* An object filter of a rule: type and subtype (the application's numbering from the service,
 * the plug-in's once the workflow has stored the rule), enable, confidence threshold. */
typedef struct {
    uint32_t type;
    uint32_t subtype;
    uint8_t enable;
    uint8_t threshold;
    uint8_t zero[10];
} PtdFilterBody;

/* One rule record of "ISET". */
typedef struct {
    uint8_t index; /* of this record, 0..n-1 */
    uint8_t count; /* n */
    uint8_t enable;
    uint8_t ruleId;
    uint32_t ruleType;       /* 498: class 1 in bits 8-15, type 242 */
    uint16_t detectInterval; /* s */
    uint16_t reportInterval; /* s */
    uint16_t drawRect;
    uint16_t dupFilter;
    uint16_t filterNum; /* at most 20 */
    uint8_t pad18[2];
    PtdFilterBody filters[PTD_FILTERS];
    uint32_t detectNum; /* at most 10 */
    WKFL_REGION30 detect[PTD_REGIONS];
    uint32_t excludeNum; /* at most 10 */
    WKFL_REGION30 exclude[PTD_REGIONS];
    uint32_t lastAlarm; /* 0 from the service */
    uint32_t lastReport;
} PtdRuleBody;

/* The result block's head. */
typedef struct {
    uint32_t magic;
    uint32_t alarmLen; /* A */
    uint32_t trackLen; /* T = 32 + 36 x tracks */
    uint32_t alarmCount;
    uint32_t frameSeq;
    uint32_t flags; /* the service takes the packet's mode bits from here; 0 from the workflow */
    uint8_t pad24[40];
} PtdBlockHead;

/* An alarm record's head; objectCount 48-byte objects follow. */
typedef struct {
    uint16_t ruleId;
    uint16_t drawRect;
    uint32_t ruleType;
    uint32_t objectCount;
    uint32_t zero;
} PtdAlarmHead;

/* An alarm object; the box on the 0..1023 grid, the type in the application's numbering. */
typedef struct {
    uint32_t id;
    uint32_t type;
    uint32_t subtype;
    uint8_t state;
    uint8_t pad13[3];
    uint32_t confidence;
    int16_t box[4]; /* x0, y0, x1, y1 */
    uint32_t frameSeq;
    const void* name;   /* the type's display name (in-process) */
    const void* colour; /* the type's overlay colour (in-process) */
} PtdAlarmObject;

#ifdef __cplusplus
}

static_assert(sizeof(PtdFilterBody) == PTD_FILTER_BYTES && offsetof(PtdFilterBody, enable) == 8,
              "filter body");
static_assert(sizeof(PtdRuleBody) == PTD_RULE_BYTES, "rule record");
static_assert(offsetof(PtdRuleBody, ruleType) == 4 && offsetof(PtdRuleBody, detectInterval) == 8 &&
                  offsetof(PtdRuleBody, drawRect) == 12 && offsetof(PtdRuleBody, dupFilter) == 14 &&
                  offsetof(PtdRuleBody, filterNum) == 16 && offsetof(PtdRuleBody, filters) == 20,
              "rule head");
static_assert(offsetof(PtdRuleBody, detectNum) == PTD_OFF_DETECT_NUM &&
                  offsetof(PtdRuleBody, excludeNum) == PTD_OFF_EXCLUDE_NUM &&
                  offsetof(PtdRuleBody, lastAlarm) == 2908 &&
                  offsetof(PtdRuleBody, lastReport) == 2912,
              "rule regions and times");
static_assert(sizeof(WKFL_REGION30) == PTD_REGION_BYTES, "region");
static_assert(sizeof(PtdBlockHead) == PTD_HEAD_BYTES && offsetof(PtdBlockHead, frameSeq) == 16 &&
                  offsetof(PtdBlockHead, flags) == 20,
              "block head");
static_assert(sizeof(PtdAlarmHead) == PTD_ALARM_HEAD_BYTES &&
                  offsetof(PtdAlarmHead, objectCount) == 8,
              "alarm head");
static_assert(sizeof(PtdAlarmObject) == PTD_ALARM_OBJ_BYTES &&
                  offsetof(PtdAlarmObject, state) == 12 &&
                  offsetof(PtdAlarmObject, confidence) == 16 &&
                  offsetof(PtdAlarmObject, box) == 20 && offsetof(PtdAlarmObject, frameSeq) == 28 &&
                  offsetof(PtdAlarmObject, name) == 32 && offsetof(PtdAlarmObject, colour) == 40,
              "alarm object");
#endif
