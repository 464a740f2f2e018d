// The crowd distribution map service object ("Cdm", scene 37, interface slot 24): the commands of
// the CDM workflow, its result block, and the application records this service reads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"
#include "app/workflows/workflow_cdm.h"

/* The workflow's command bodies and result block: app/workflows/workflow_cdm.h. */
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
