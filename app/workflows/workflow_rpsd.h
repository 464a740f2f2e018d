// The parking-space (RPSD) workflow's command bodies, rule table, result sections and counting,
// shared by the workflow, its service, the tests and the benchmark. Rule table ("ISET"): the rule
// count (8-bit), 7 spare bytes, rules of 8,056 bytes (status part at 0, poll part at 16, threshold
// part at 40, 50 spaces of 160 bytes from 56). Result: an fmm block of area type 28 with section 1
// (status blocks and the track block at 320,536), section 2 (threshold blocks) and section 3
// (polls).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "shared/vds/zvivs_vds_api.h"
#include "shared/vds/zvivs_vds_rule_info.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RPSD_RESULT_SIZE 979000u
#define RPSD_TABLE_BYTES 331048u
#define RPSD_RULE_BYTES 8056u
#define RPSD_RULES_MAX 40u
#define RPSD_SPACES_MAX 50u
#define RPSD_SPACE_BYTES 160u
#define RPSD_SPACES_AT 56u
#define RPSD_POINTS_MAX 30u
#define RPSD_CARS_MAX 150u
#define RPSD_AREA_TYPE 28u
#define RPSD_SEC1_BYTES 336920u
#define RPSD_SEC23_BYTES 320528u
#define RPSD_BLOCK_BYTES 8012u
#define RPSD_TRACK_AT 320536u
#define RPSD_STATUS_AT 56u
#define RPSD_EVENTS_AT 48u
#define RPSD_TRACK_KIND 0xB0u

/* Space fields (byte offsets in a 160-byte space). */
#define RPSD_SP_ID 0
#define RPSD_SP_POLY 4
#define RPSD_SP_TYPE 128
#define RPSD_SP_CHANGED 129
#define RPSD_SP_NOW 132
#define RPSD_SP_PREV 136
#define RPSD_SP_STABLE 140
#define RPSD_SP_STATUS 144
#define RPSD_SP_FRAMES 148
#define RPSD_SP_POLL 152
#define RPSD_SP_THRESHOLD 156

#define RPSD_DETECT_POINTS 309u
#define RPSD_MASKS_MAX 10u

/* "ISCE", 12 bytes. */
typedef struct {
    uint8_t confidence; /* the vehicles' confidence threshold */
    uint8_t overlay;
    uint8_t reserved2[2];
    uint32_t mode;        /* 4 */
    uint32_t parkingType; /* 8 */
} RpsdSceneBody;

/* "ISCN", 2508 bytes: a region list of one detection region (the plug-in takes its first 30
 * points), the vehicle size filter and the mask list. */
typedef struct {
    uint32_t regionNum; /* 1 */
    uint32_t detectNum; /* 4 */
    zvivs_point_t detect[RPSD_DETECT_POINTS];
    uint32_t filterWord;             /* 1244 */
    uint32_t minW, minH, maxW, maxH; /* 1248: in the 1024 space */
    uint32_t maskNum;                /* 1264 */
    zvivs_polyline_t masks[RPSD_MASKS_MAX];
} RpsdModuleBody;

/* "SFMT". */
typedef struct {
    uint32_t width, height;
    uint8_t mirror, flip; /* 8, 9: read as one 16-bit word */
} RpsdFormatBody;

/* A parking space of a rule: the configuration, then the counting and reporting state (the
 * sender sends zeros there). An event block's spaces take the same layout. */
typedef struct {
    uint32_t id;
    zvivs_polyline_t polygon; /* 4 */
    uint8_t regionType;       /* 128: 2, a vehicle inside counts as parked */
    uint8_t changed;          /* 129 */
    uint8_t reserved130[2];
    uint32_t now;       /* 132: vehicles inside in this frame */
    uint32_t prev;      /* 136: in the previous frame */
    uint32_t stable;    /* 140 */
    uint32_t status;    /* 144: the count a status change reported last */
    uint32_t frames;    /* 148: frames with the same count */
    uint32_t poll;      /* 152: the count a poll reported last */
    uint32_t threshold; /* 156: the count a threshold event reported last */
} RpsdSpace;

/* A rule slot of the table: the status rule, the poll rule and the threshold rule sent with it,
 * and its spaces. */
typedef struct {
    uint16_t statusId, statusType, statusEnable, statusSpaces;
    uint32_t stableFrames; /* 8: frame rate x (11 - sensitivity), set by "ISET" */
    uint8_t statusChanged; /* 12 */
    uint8_t sensitivity;   /* 13: 1 to 10 */
    uint8_t reserved14[2];
    uint16_t pollId, pollType;
    int16_t pollEnable; /* 20 */
    uint16_t pollSpaces;
    uint32_t pollInterval; /* 24: seconds */
    uint8_t reserved28[4];
    uint64_t lastPoll; /* 32: ms of OSA_getTimeOfJiffies */
    uint16_t thresholdId, thresholdType;
    int16_t thresholdEnable;   /* 44 */
    uint16_t thresholdKind;    /* 46: 0 at least, 1 at most, 2 not equal, 3 equal */
    uint16_t thresholdValue;   /* 48 */
    uint16_t thresholdSpaces;  /* 50 */
    int16_t thresholdEvaluate; /* 52 */
    uint8_t reserved54[2];
    RpsdSpace spaces[RPSD_SPACES_MAX]; /* 56 */
} RpsdRule;

/* "ISET", the rule table kept whole: the rule count (8-bit) and room for 41 rules. */
typedef struct {
    uint8_t count;
    uint8_t reserved1[7];
    RpsdRule rules[RPSD_RULES_MAX + 1];
    uint8_t reserved[744];
} RpsdTable;

/* The size-filter command (0x2001) and its filter {2, minimum and maximum width, minimum and
 * maximum height}. */
typedef struct {
    uint32_t kind;
    uint32_t minW, maxW, minH, maxH;
} RpsdSizeFilter;
typedef struct {
    zvivs_vds_algorithm_t head;
    const RpsdSizeFilter* filter; /* 8 */
    uint32_t count;               /* 16: 1 */
    uint8_t reserved[108];
} RpsdSizeCmd;

/* ---- the result sections ----------------------------------------------------------------------
 */
/* An event block of a section: the rule part's id, type and space count, then its spaces (id, the
 * stable count and the count reported before by this kind of event). */
typedef struct {
    uint32_t ruleId, ruleType, spaceNum;
    RpsdSpace spaces[RPSD_SPACES_MAX];
} RpsdEventBlock;

/* Section 1: vehicles and status changes; the status blocks from 56, the track block at 320,536. */
typedef struct {
    uint32_t statusLen; /* 8 x the status blocks */
    uint32_t trackLen;  /* 4 */
    uint32_t timeMs;    /* 8 */
    uint32_t frameSeq;  /* 12 */
    uint32_t statusNum; /* 16 */
    uint32_t trackNum;  /* 20: track items */
    uint8_t reserved24[32];
} RpsdStatusHead;
/* Sections 2 (threshold events) and 3 (polls); their blocks from 48. */
typedef struct {
    uint32_t length; /* 8,012 x the blocks */
    uint32_t timeMs;
    uint32_t frameSeq;
    uint32_t blockNum; /* 12 */
    uint8_t reserved16[32];
} RpsdEventHead;

typedef struct {
    uint32_t id;
    int16_t cx, cy;
} RPSD_CAR;

/* One frame's counting over the rule table: per status-rule space the cars whose centre lies in
 * its polygon, the stable frame counter and the stable count (a change sets the space's changed
 * flag). Rules and spaces beyond their rooms are not looked at. */
void WKFL_rpsdCountSpaces(uint8_t* table, const RPSD_CAR* cars, uint32_t carNum);

#ifdef __cplusplus
}

static_assert(sizeof(RpsdSceneBody) == 12, "scene body");
static_assert(sizeof(RpsdModuleBody) == 2508 && offsetof(RpsdModuleBody, filterWord) == 1244 &&
                  offsetof(RpsdModuleBody, minW) == 1248 &&
                  offsetof(RpsdModuleBody, maskNum) == 1264 &&
                  offsetof(RpsdModuleBody, masks) == 1268,
              "module body");
static_assert(offsetof(RpsdFormatBody, flip) == 9, "format body");
static_assert(sizeof(RpsdSpace) == RPSD_SPACE_BYTES &&
                  offsetof(RpsdSpace, polygon) == RPSD_SP_POLY &&
                  offsetof(RpsdSpace, regionType) == RPSD_SP_TYPE &&
                  offsetof(RpsdSpace, changed) == RPSD_SP_CHANGED &&
                  offsetof(RpsdSpace, now) == RPSD_SP_NOW &&
                  offsetof(RpsdSpace, prev) == RPSD_SP_PREV &&
                  offsetof(RpsdSpace, stable) == RPSD_SP_STABLE &&
                  offsetof(RpsdSpace, status) == RPSD_SP_STATUS &&
                  offsetof(RpsdSpace, frames) == RPSD_SP_FRAMES &&
                  offsetof(RpsdSpace, poll) == RPSD_SP_POLL &&
                  offsetof(RpsdSpace, threshold) == RPSD_SP_THRESHOLD,
              "space");
static_assert(sizeof(RpsdRule) == RPSD_RULE_BYTES && offsetof(RpsdRule, stableFrames) == 8 &&
                  offsetof(RpsdRule, sensitivity) == 13 && offsetof(RpsdRule, pollId) == 16 &&
                  offsetof(RpsdRule, pollInterval) == 24 && offsetof(RpsdRule, lastPoll) == 32 &&
                  offsetof(RpsdRule, thresholdId) == 40 &&
                  offsetof(RpsdRule, thresholdSpaces) == 50 &&
                  offsetof(RpsdRule, thresholdEvaluate) == 52 &&
                  offsetof(RpsdRule, spaces) == RPSD_SPACES_AT,
              "rule");
static_assert(sizeof(RpsdTable) == RPSD_TABLE_BYTES && offsetof(RpsdTable, rules) == 8, "table");
static_assert(sizeof(RpsdSizeFilter) == 20 && sizeof(RpsdSizeCmd) == 128 &&
                  offsetof(RpsdSizeCmd, filter) == 8 && offsetof(RpsdSizeCmd, count) == 16,
              "size-filter command");
static_assert(sizeof(RpsdEventBlock) == RPSD_BLOCK_BYTES && offsetof(RpsdEventBlock, spaces) == 12,
              "event block");
static_assert(sizeof(RpsdStatusHead) == RPSD_STATUS_AT &&
                  RPSD_STATUS_AT + RPSD_RULES_MAX * RPSD_BLOCK_BYTES == RPSD_TRACK_AT,
              "status section");
static_assert(sizeof(RpsdEventHead) == RPSD_EVENTS_AT &&
                  RPSD_EVENTS_AT + RPSD_RULES_MAX * RPSD_BLOCK_BYTES == RPSD_SEC23_BYTES,
              "event sections");
#endif
