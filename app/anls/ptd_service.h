// The PTD service object (power-line threat detection, scene 191, interface slot 25): the rule
// record it sends to the PTD workflow and the workflow's result block it reads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"

extern "C" {

#define PTD_SLOT 25
#define PTD_MAGIC 0x1043d620u
#define PTD_RULE_TYPE 242
#define PTD_RULE_CLASS 1
#define PTD_FILTERS 20
#define PTD_REGIONS 10
#define PTD_TRACK_BYTES 32768

/* Positions in the application's 512-byte rule record. */
#define ANLS_PTD_RULE_STRIDE 512
typedef struct {
    uint32_t type;
    uint32_t subtype;
    uint8_t enable;
    uint8_t threshold;
    uint8_t pad[14];
} PtdAppFilter; /* 24 bytes */
typedef struct {
    uint32_t pointCount;
    uint32_t pad;
    const int32_t* points; /* {x, y} in the 8192-unit space */
} PtdAppRegion;

typedef struct {
    uint32_t type;
    uint32_t subtype;
    uint8_t enable;
    uint8_t threshold;
    uint8_t zero[10];
} PtdFilterBody;

/* One rule record of "ISET", 2916 bytes. */
typedef struct {
    uint8_t index;
    uint8_t count;
    uint8_t enable;
    uint8_t ruleId;
    uint32_t ruleType;
    uint16_t detectInterval;
    uint16_t reportInterval;
    uint16_t drawRect;
    uint16_t dupFilter;
    uint16_t filterNum;
    uint8_t pad18[2];
    PtdFilterBody filters[PTD_FILTERS];
    uint32_t detectNum;
    AnlsRegion30 detect[PTD_REGIONS];
    uint32_t excludeNum;
    AnlsRegion30 exclude[PTD_REGIONS];
    uint32_t lastAlarm;
    uint32_t lastReport;
} PtdRuleBody;

/* The PTD result block: head, alarm area, track section. */
typedef struct {
    uint32_t magic;
    uint32_t alarmLen;
    uint32_t trackLen;
    uint32_t alarmCount;
    uint32_t frameSeq;
    uint32_t flags;
    uint8_t pad24[40];
} PtdBlockHead;
typedef struct {
    uint16_t ruleId;
    uint16_t drawRect;
    uint32_t ruleType;
    uint32_t objectCount;
    uint32_t zero;
} PtdAlarmHead;
typedef struct {
    uint32_t id;
    uint32_t type;
    uint32_t subtype;
    uint8_t state;
    uint8_t pad13[3];
    uint32_t confidence;
    int16_t box[4];
    uint32_t frameSeq;
    const void* name;
    const void* colour;
} PtdAlarmObject;

int ANLS_ptdCreate(void* node, void** object, void* params);

}  // extern "C"

static_assert(sizeof(PtdAppFilter) == 24, "application filter");
static_assert(sizeof(PtdAppRegion) == 16, "application region");
static_assert(sizeof(PtdFilterBody) == 20, "filter body");
static_assert(sizeof(PtdRuleBody) == 2916, "rule record");
static_assert(offsetof(PtdRuleBody, ruleType) == 4, "rule type");
static_assert(offsetof(PtdRuleBody, filterNum) == 16, "filter count");
static_assert(offsetof(PtdRuleBody, filters) == 20, "filters");
static_assert(offsetof(PtdRuleBody, detectNum) == 420, "detect regions");
static_assert(offsetof(PtdRuleBody, excludeNum) == 1664, "exclusion regions");
static_assert(offsetof(PtdRuleBody, lastAlarm) == 2908, "rule times");
static_assert(sizeof(PtdBlockHead) == 64, "block head");
static_assert(sizeof(PtdAlarmHead) == 16, "alarm head");
static_assert(sizeof(PtdAlarmObject) == 48, "alarm object");
static_assert(offsetof(PtdAlarmObject, box) == 20, "alarm object box");
