// The crowd distribution map service object ("Cdm", scene 37, interface slot 24): the commands of
// the CDM workflow, its result block, and the application records this service reads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"

extern "C" {

#define CDM_SLOT 24
#define CDM_EVENTS 36
#define CDM_AREAS 8
#define CDM_RULE_SLOTS 9
#define CDM_LEVELS 8
#define CDM_STAFF_BOXES 5
#define CDM_OBJECTS 10240
#define CDM_HEAT_MIN 32u

/* Scene record of scene 37: the two parameter words and the extension pointer. */
#define ANLS_CDM_SCENE_WORD0 48
#define ANLS_CDM_SCENE_WORD1 52
typedef struct {
    uint32_t mode; /* 3: the Vlm mode */
    uint32_t levelCount;
    float coefficient;
} CdmSceneExt;

/* Rule records (the 512-byte application rule record): id at 0, type byte at 2, class byte at 17;
 * the detail from byte 32. */
#define ANLS_CDM_RULE_DETAIL 32
/* Both records as the crowd rule writes them (its region record and its bytes 32-47). */
typedef struct {
    uint8_t enable;
    uint8_t pad;
    uint16_t levelThreshold;
    uint8_t pad4[4];
    uint32_t pointCount; /* 8: the polygon, aligned as the record that holds its pointer */
    uint32_t pad12;
    const int32_t* points; /* {x, y} pairs in the 8192-unit space */
} CdmAreaRecord;
typedef struct {
    uint8_t staffEnable; /* rule byte 32 */
    uint8_t areaEnable;  /* 33 */
    uint8_t pad[2];
    uint16_t staffThreshold; /* 36 */
    uint16_t areaCount;      /* 38 */
    const CdmAreaRecord* areas;
} CdmStaffRuleDetail; /* rule type 157 */
typedef struct {
    uint32_t pointCount;
    uint32_t pad;
    const int32_t* points;
    uint32_t first;
    uint32_t second;
    uint32_t sensitivity;
    uint32_t compare; /* 0: the coverage is compared, else the value */
    uint32_t levelCount;
    uint32_t thresholds[CDM_LEVELS];
} CdmAreaRuleDetail; /* rule type 517 */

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
    uint32_t staffThreshold;
    uint32_t areaCount;
    uint32_t zero;
    CdmAreaBody areas[CDM_AREAS];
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
    CdmBox16 staff[CDM_STAFF_BOXES];
    uint32_t staffValue;
    uint32_t alarmCount;
    CdmBlockAlarm alarms[CDM_AREAS];
    uint32_t objectCount;
    uint32_t coverage;
    CdmBox32 objects[CDM_OBJECTS];
    uint32_t heatLen;
    uint32_t heatWidth;
    uint32_t heatHeight;
    /* width x height heat-map bytes follow */
} CdmBlock;

/* Records the packet's events point to. */
typedef struct {
    uint8_t areaIndex;
    uint8_t ruleId;
    uint16_t value;
} CdmChange;
typedef struct {
    uint32_t count;
    CdmChange entries[CDM_EVENTS];
} CdmChangeList;
typedef struct {
    int32_t cx, cy, radius;
} CdmStaffEntry;
typedef struct {
    uint32_t count;
    uint32_t coverage;
    CdmBox32 boxes[CDM_OBJECTS];
} CdmObjectPart;

/* The CDM events as the crowd rules of the application read them: from byte 40 of the event
 * record (over its action word and detail) up to its block pointer at 128. */
#define CDM_EVENT_DETAIL_AT 40
typedef struct {
    uint8_t staffNum;   /* 40: crowd circles, at most 5 */
    uint8_t changeNum;  /* 41: value-change entries */
    uint8_t reviewOnly; /* 42 */
    uint8_t pad43;
    CdmStaffEntry staff[CDM_STAFF_BOXES]; /* 44: in the 8192-unit space */
    const CdmChange* changes;             /* 104 */
    uint32_t objectNum;                   /* 112 */
    uint32_t pad116;
    const CdmBox32* boxes; /* 120 */
} CdmStaffEventDetail;     /* event type 157 */
typedef struct {
    uint16_t level;     /* 40: the confirmed level */
    uint16_t coverage;  /* 42 */
    uint32_t value;     /* 44 */
    uint8_t reviewOnly; /* 48 */
    uint8_t changeNum;  /* 49: coverage-change entries */
    uint8_t pad50[2];
    uint32_t objectNum;       /* 52 */
    const CdmBox32* boxes;    /* 56 */
    const CdmChange* changes; /* 64 */
} CdmCoverEventDetail;        /* event type 517 */

int ANLS_cdmCreate(void* node, void** object, void* params);

}  // extern "C"

static_assert(sizeof(CdmAreaRecord) == 24 && offsetof(CdmAreaRecord, pointCount) == 8 &&
                  offsetof(CdmAreaRecord, points) == 16,
              "the crowd rule's region record");
static_assert(offsetof(CdmStaffRuleDetail, staffThreshold) == 4 &&
                  offsetof(CdmStaffRuleDetail, areaCount) == 6 &&
                  offsetof(CdmStaffRuleDetail, areas) == 8,
              "the crowd rule's bytes 32-47");
static_assert(sizeof(CdmSceneBody) == 16, "scene body");
static_assert(sizeof(CdmCalibrateBody) == 40, "calibration body");
static_assert(offsetof(CdmCalibrateBody, horizontalHeight) == 28, "horizontal staff");
static_assert(sizeof(CdmModuleBody) == 136, "module body");
static_assert(offsetof(CdmModuleBody, pts) == 12, "module points");
static_assert(sizeof(CdmAreaBody) == 152, "area entry");
static_assert(offsetof(CdmAreaBody, pts) == 28, "area points");
static_assert(sizeof(CdmRuleBody) == 1248, "rule body");
static_assert(offsetof(CdmRuleBody, areas) == 32, "rule areas");
static_assert(offsetof(CdmBlock, staff) == 20, "block staff boxes");
static_assert(offsetof(CdmBlock, staffValue) == 60, "block staff value");
static_assert(offsetof(CdmBlock, alarms) == 68, "block alarms");
static_assert(offsetof(CdmBlock, objectCount) == 196, "block objects");
static_assert(offsetof(CdmBlock, objects) == 204, "block boxes");
static_assert(offsetof(CdmBlock, heatLen) == 164044, "block heat map");
static_assert(sizeof(CdmBlock) == 164056, "block head");
static_assert(sizeof(CdmChange) == 4, "change entry");
static_assert(sizeof(CdmStaffEntry) == 12, "crowd circle");
static_assert(offsetof(CdmStaffEventDetail, staff) == 44 - CDM_EVENT_DETAIL_AT &&
                  offsetof(CdmStaffEventDetail, changes) == 104 - CDM_EVENT_DETAIL_AT &&
                  offsetof(CdmStaffEventDetail, objectNum) == 112 - CDM_EVENT_DETAIL_AT &&
                  offsetof(CdmStaffEventDetail, boxes) == 120 - CDM_EVENT_DETAIL_AT,
              "the crowd event of type 157");
static_assert(offsetof(CdmCoverEventDetail, reviewOnly) == 48 - CDM_EVENT_DETAIL_AT &&
                  offsetof(CdmCoverEventDetail, changeNum) == 49 - CDM_EVENT_DETAIL_AT &&
                  offsetof(CdmCoverEventDetail, objectNum) == 52 - CDM_EVENT_DETAIL_AT &&
                  offsetof(CdmCoverEventDetail, boxes) == 56 - CDM_EVENT_DETAIL_AT &&
                  offsetof(CdmCoverEventDetail, changes) == 64 - CDM_EVENT_DETAIL_AT,
              "the crowd event of type 517");
static_assert(CDM_EVENT_DETAIL_AT + sizeof(CdmStaffEventDetail) <=
                      offsetof(VideoAnalyseEvent, extra) &&
                  CDM_EVENT_DETAIL_AT + sizeof(CdmCoverEventDetail) <=
                      offsetof(VideoAnalyseEvent, extra),
              "the crowd events end before the event's block pointer");
