// The vehicle density and queue service object ("Tds", interface slot 30): its commands, the
// synchronous vehicle-number query and the result section of its workflow.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"
#include "app/workflows/workflow_tds.h"

extern "C" {

#define TDS_SLOT 30
#define TDS_MAX_RULES 16
#define TDS_MAX_POINTS 32
#define TDS_RULE_ROAD 197
#define TDS_RULE_PARK 198
#define TDS_RESULT_HEAD 76
/* Where an event carries its alarm, as the vehicle-distribution rules read it: the flag bytes
 * in the event's flag word, the count words after it. */
#define TDS_EVENT_VEH_FLAG 40
#define TDS_EVENT_QUEUE_FLAG 41
#define TDS_EVENT_VEH_COUNT 44
#define TDS_EVENT_QUEUE_COUNT 48

/* "SCAL", 68 bytes. */
typedef struct {
    uint32_t lineNum;
    struct {
        uint32_t x1, y1, x2, y2;
    } lines[4];
} TdsCaliBody;

/* "TCAL", 24 bytes, executed: the vehicle number comes back in the body. */
typedef struct {
    uint32_t first;
    uint32_t pad;
    uint64_t second;
    uint32_t vehicleNum;
    uint32_t pad20;
} TdsRoiBody;

/* "ISET": the count and the rule entries of app/workflows/workflow_tds.h (TDS_RULE_ENTRY). */
typedef struct {
    uint32_t count;
    uint32_t pad;
    TDS_RULE_ENTRY rules[TDS_MAX_RULES];
} TdsRuleBody;

/* The result section: head, then the regions from 76. */
typedef struct {
    uint32_t word0, word4;
    uint32_t frameSeq;
    uint32_t regionNum;
    uint8_t pad16[60];
} TdsResultHead;
typedef struct {
    uint32_t ruleId;
    uint32_t ruleType;
    uint32_t vehicleNum;
    uint32_t queueLen;
    uint8_t state[2];
    int8_t vehicleAlarm;
    int8_t queueAlarm;
    uint8_t pad20[36];
} TdsRegion;

/* The 256-byte block each region's object points to. */
typedef struct {
    uint8_t state[2];
    uint8_t pad2[2];
    uint32_t vehicleNum;
    uint32_t queueLen;
    uint8_t pad12[244];
} TdsRegionBlock;

int ANLS_tdsCreate(void* node, void** object, void* params);

}  // extern "C"

static_assert(TDS_EVENT_VEH_FLAG == offsetof(VideoAnalyseEvent, action), "the event's flag word");
static_assert(sizeof(TdsCaliBody) == 68, "Tds SCAL body");
static_assert(sizeof(TdsRoiBody) == 24, "Tds TCAL body");
static_assert(offsetof(TdsRoiBody, second) == 8, "Tds TCAL second argument");
static_assert(offsetof(TdsRoiBody, vehicleNum) == 16, "Tds TCAL answer");
static_assert(sizeof(TdsRuleBody) == 8968, "Tds ISET body");
static_assert(sizeof(TdsResultHead) == TDS_RESULT_HEAD, "Tds result head");
static_assert(sizeof(TdsRegion) == 56, "Tds region");
static_assert(offsetof(TdsRegion, state) == 16, "Tds region states");
static_assert(sizeof(TdsRegionBlock) == 256, "Tds region block");
