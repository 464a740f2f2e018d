// The parking-space status service object ("Rpsd", interface slot 27): scene, region and rule
// commands and the three result sections of its workflow.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"

extern "C" {

#define RPSD_SLOT 27
#define RPSD_MAX_RULES 40
#define RPSD_MAX_SPACES 50
#define RPSD_MAX_EVENTS 50
#define RPSD_MAX_OBJECTS 2500
#define RPSD_RAW_BYTES 16384
#define RPSD_DETECT_POINTS 309
#define RPSD_MAX_MASKS 9
#define RPSD_RULE_STATUS 245
#define RPSD_RULE_POLL 213
#define RPSD_RULE_THRESHOLD 246
#define RPSD_OBJECT_KIND 0x22

/* "ISCE", 12 bytes. */
typedef struct {
    uint8_t confidence;
    uint8_t overlay;
    uint8_t pad[2];
    uint32_t mode;
    uint32_t parkingType;
} RpsdSceneBody;

/* "ISCN", 2508 bytes. */
typedef struct {
    uint32_t one;
    uint32_t detectNum;
    AnlsPoint16 detect[RPSD_DETECT_POINTS];
    uint32_t filterWord;
    uint32_t minW, minH, maxW, maxH;
    uint32_t maskNum;
    AnlsRegion30 masks[10];
} RpsdModuleBody;

/* One space of a status rule, 160 bytes. */
typedef struct {
    uint32_t regionId;
    AnlsRegion30 region;
    uint8_t regionType;
    uint8_t pad[31];
} RpsdSpace;

/* One rule slot of "ISET", 8056 bytes. */
typedef struct {
    uint16_t statusId, statusType, statusEnable, statusSpaces;
    uint8_t pad8[5];
    uint8_t sensitivity;
    uint8_t pad14[2];
    uint16_t pollId, pollType, pollEnable, pollSpaces;
    uint32_t reportingInterval;
    uint8_t pad28[12];
    uint16_t thresholdId, thresholdType, thresholdEnable, thresholdKind, thresholdVal,
        thresholdSpaces;
    uint8_t pad52[4];
    RpsdSpace spaces[RPSD_MAX_SPACES];
} RpsdSlot;

#define RPSD_SLOTS 41
typedef struct {
    uint8_t count;
    uint8_t pad[7];
    RpsdSlot slots[RPSD_SLOTS];
    uint8_t tail[744];
} RpsdRuleBody;

/* The caller's space entry of a status rule, 24 bytes. */
typedef struct {
    uint32_t pointNum;
    uint32_t pad;
    const int32_t* points; /* {x, y} */
    uint32_t regionId;
    uint32_t pad20;
} RpsdSpaceEntry;

/* Result sections: 1 status change, 2 threshold limit, 3 status poll. */
#define RPSD_SEC_STATUS 1
#define RPSD_SEC_THRESHOLD 2
#define RPSD_SEC_POLL 3
#define RPSD_STATUS_RULES_AT 56
#define RPSD_OTHER_RULES_AT 48
#define RPSD_STATUS_RAW_AT 320536
#define RPSD_RESULT_RULE_BYTES 8012
#define RPSD_RESULT_SPACE_BYTES 160

int ANLS_rpsdCreate(void* node, void** object, void* params);

}  // extern "C"

static_assert(sizeof(RpsdSceneBody) == 12, "Rpsd ISCE body");
static_assert(offsetof(RpsdModuleBody, filterWord) == 1244, "Rpsd vehicle filter");
static_assert(offsetof(RpsdModuleBody, maskNum) == 1264, "Rpsd mask count");
static_assert(offsetof(RpsdModuleBody, masks) == 1268, "Rpsd masks");
static_assert(sizeof(RpsdModuleBody) == 2508, "Rpsd ISCN body");
static_assert(sizeof(RpsdSpace) == 160, "Rpsd space");
static_assert(offsetof(RpsdSpace, region) == 4, "Rpsd space points");
static_assert(offsetof(RpsdSpace, regionType) == 128, "Rpsd space region type");
static_assert(offsetof(RpsdSlot, sensitivity) == 13, "Rpsd sensitivity");
static_assert(offsetof(RpsdSlot, pollId) == 16, "Rpsd poll rule");
static_assert(offsetof(RpsdSlot, reportingInterval) == 24, "Rpsd poll interval");
static_assert(offsetof(RpsdSlot, thresholdId) == 40, "Rpsd threshold rule");
static_assert(offsetof(RpsdSlot, thresholdSpaces) == 50, "Rpsd threshold spaces");
static_assert(offsetof(RpsdSlot, spaces) == 56, "Rpsd spaces");
static_assert(sizeof(RpsdSlot) == 8056, "Rpsd slot");
static_assert(sizeof(RpsdRuleBody) == 331048, "Rpsd ISET body");
static_assert(sizeof(RpsdSpaceEntry) == 24, "Rpsd space entry");
static_assert(RPSD_STATUS_RULES_AT + RPSD_MAX_RULES * RPSD_RESULT_RULE_BYTES == RPSD_STATUS_RAW_AT,
              "Rpsd raw data");
