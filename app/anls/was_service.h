// The water-affairs service object ("Was", scene 42, interface slot 28): the water rule record and
// commands it sends to the water workflow, the workflow's result block it reads, and the
// application records it takes its values from.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"
#include "app/workflows/workflow_was.h"

extern "C" {

#define WAS_SLOT 28
#define WAS_TRACK_BYTES 128
#define WAS_ENTRY_BYTES WAS_EVENT_BYTES

/* Application rule details (from byte 32 of the 512-byte rule record; id 0, enable 1, type byte
 * 2, class byte 17). Levels: rule types 165 and 264; regions: 171, 263 and 422. */
#define ANLS_WAS_RULE_DETAIL 32
typedef struct {
    float high, low, drown, expose;
    uint32_t minDuration, alarmInterval;
    uint32_t caliNum;
    uint32_t pad;
    const int32_t* caliPoints; /* {x, y} */
    const float* caliLevels;
    int32_t line[4];            /* 264: calibration line */
    float startLevel, endLevel; /* 264 */
} WasLevelDetail;
typedef struct {
    uint32_t pointCount;
    uint32_t pad;
    const int32_t* points; /* {x, y} */
    float ratio;           /* 171 alarm ratio, 422 minimum ratio */
    uint32_t alarmInterval;
    uint8_t sensitivity; /* 263 */
    uint8_t pad2[3];
    int32_t line[4]; /* 263: detection line */
} WasRegionDetail;

/* setSnapShotConfig record and setPtzLockCtrl record. */
typedef struct {
    uint8_t ruleId;
    uint8_t ruleType;
    uint8_t kindNum;
    uint8_t kinds[2]; /* 0 near, 1 far */
} WasSnapRecord;
typedef struct {
    uint8_t enable;
    uint8_t pad[3];
    uint32_t id;
} WasLockRecord;

/* "ISET" (WasRuleBody of a WasRuleEntry), "ISCN" (WasCaliBody), "SPSG" (WasSnapBody) and the
 * result block (WasBlockHead, WasEventRecord): app/workflows/workflow_was.h. */

int ANLS_wasCreate(void* node, void** object, void* params);

}  // extern "C"
