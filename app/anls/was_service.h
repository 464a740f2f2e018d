// The water-affairs service object ("Was", scene 42, interface slot 28): the water rule record and
// commands it sends to the water workflow, the workflow's result block it reads, and the
// application records it takes its values from.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"

extern "C" {

#define WAS_SLOT 28
#define WAS_TRACK_BYTES 128
#define WAS_ENTRY_BYTES 88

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

/* The 200-byte water rule record of "ISET" (kinds share positions, see the union). */
typedef struct {
    uint16_t idEnable;
    uint8_t kind;
    uint8_t pad3[5];
    union {
        struct {
            float high, low, drown, expose;
            uint32_t minDuration, alarmInterval;
            uint32_t caliNum;
            uint32_t pad36;
            int16_t caliPts[8][2];
            float caliLevels[8];
        } level; /* kind 1, from 8 */
        struct {
            float high, low, drown, expose;
            uint32_t minDuration, alarmInterval;
            int16_t line[4];
            float startLevel, endLevel;
            uint32_t caliNum;
            uint32_t pad44;
            int16_t caliPts[6][2];
            uint8_t pad80[8];
            float caliLevels[6];
        } virtualLevel; /* kind 4, from 8 */
        struct {
            uint16_t pointCount;
            uint8_t pad10[6];
            int16_t pts[30][2];
            int32_t w136;    /* 2: alarm ratio; 3: sensitivity (low byte); 5: 100 */
            int32_t w140;    /* 2, 3: alarm interval; 5: minimum ratio */
            int32_t w144[4]; /* 3: detection line; 5: alarm interval first */
        } region;            /* kinds 2, 3, 5, from 8 */
    } u;
    uint8_t pad[40];
} WasRuleRecord;

typedef struct {
    uint32_t count;
    uint32_t pad;
    WasRuleRecord rule;
} WasRuleBody;

/* "ISCN", 136 bytes. */
typedef struct {
    uint8_t first;
    uint8_t pad1[7];
    uint16_t pointCount;
    uint8_t pad10[6];
    int16_t pts[30][2];
} WasCaliBody;

/* The water result block: head, N entries from 48, the track data after them. */
typedef struct {
    uint32_t word0;
    uint32_t trackLen;
    uint32_t entryNum;
    uint32_t frameSeq;
    uint8_t pad16[32];
} WasBlockHead;
typedef struct {
    uint8_t ctrlMask;
    uint8_t snap;
    uint8_t kind;
    uint8_t ruleId;
    uint8_t index;
    uint8_t total;
    uint8_t pad6[18];
    uint32_t word24;
    float value;
    int16_t box[4];
    int8_t status;
    uint8_t pad41[47];
} WasEntry;

int ANLS_wasCreate(void* node, void** object, void* params);

}  // extern "C"

static_assert(sizeof(WasRuleRecord) == 200, "water rule record");
static_assert(offsetof(WasRuleRecord, u) == 8, "water rule kinds");
static_assert(offsetof(WasRuleRecord, u.level.minDuration) == 24, "level durations");
static_assert(offsetof(WasRuleRecord, u.level.caliNum) == 32, "level calibration count");
static_assert(offsetof(WasRuleRecord, u.level.caliPts) == 40, "level calibration points");
static_assert(offsetof(WasRuleRecord, u.level.caliLevels) == 72, "level calibration levels");
static_assert(offsetof(WasRuleRecord, u.virtualLevel.line) == 32, "virtual level line");
static_assert(offsetof(WasRuleRecord, u.virtualLevel.startLevel) == 40, "virtual level range");
static_assert(offsetof(WasRuleRecord, u.virtualLevel.caliNum) == 48, "virtual level count");
static_assert(offsetof(WasRuleRecord, u.virtualLevel.caliPts) == 56, "virtual level points");
static_assert(offsetof(WasRuleRecord, u.virtualLevel.caliLevels) == 88, "virtual level levels");
static_assert(offsetof(WasRuleRecord, u.region.pts) == 16, "region points");
static_assert(offsetof(WasRuleRecord, u.region.w136) == 136, "region values");
static_assert(offsetof(WasRuleRecord, u.region.w144) == 144, "sewage line");
static_assert(sizeof(WasRuleBody) == 208, "water rule body");
static_assert(sizeof(WasCaliBody) == 136, "calibration body");
static_assert(sizeof(WasBlockHead) == 48, "water block head");
static_assert(sizeof(WasEntry) == WAS_ENTRY_BYTES, "water entry");
static_assert(offsetof(WasEntry, word24) == 24, "entry word");
static_assert(offsetof(WasEntry, box) == 32, "entry box");
static_assert(offsetof(WasEntry, status) == 40, "entry status");
