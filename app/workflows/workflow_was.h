// The water-affairs workflow's command bodies, result area, plug-in records and judgement pieces,
// shared by the workflow, its service and the tests. Result area (264 bytes): {body length 88 or
// 160, extension length 0 or 72, 1, frame sequence}, zeros to 48, the 88-byte event record, from
// 136 the virtual-level extension; handed out are body + 48 bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "shared/vds/zvivs_vds_api.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WAS_RESULT_SIZE 264u
#define WAS_EVENT_BYTES 88u
#define WAS_RULE_BYTES 200u
#define WAS_ISET_BYTES 208u
#define WAS_FILTER_MAX 60u
#define WAS_HEAD_BYTES 48u
#define WAS_EXT_BYTES 72u
#define WAS_REGION_POINTS 30u

/* ---- command bodies ---------------------------------------------------------------------------
 */
/* A rule of "ISET" (200 bytes): enable, id and kind (1 water level on a ruler, 2 deposit, 3
 * sewage, 4 virtual water level, 5 foam), then the kind's values. */
typedef struct {
    float high, low, drown, expose;      /* 8: levels (0: not set) */
    uint32_t minDuration, alarmInterval; /* 24: seconds */
} WasLevels;
typedef struct {
    uint8_t enable;
    uint8_t ruleId;
    uint8_t kind; /* 2 */
    uint8_t reserved3[5];
    union {
        struct {
            WasLevels v;
            uint32_t caliNum; /* 32: at most 8 */
            uint32_t reserved36;
            int16_t caliPts[8][2]; /* 40 */
            float caliLevels[8];   /* 72 */
        } level;                   /* kind 1 */
        struct {
            WasLevels v;
            int16_t line[4];            /* 32: the calibration line x1, y1, x2, y2 */
            float startLevel, endLevel; /* 40: at its ends */
            uint32_t caliNum;           /* 48: at most 6 */
            uint32_t reserved52;
            int16_t caliPts[6][2]; /* 56 */
            uint8_t reserved80[8];
            float caliLevels[6]; /* 88 */
        } virtualLevel;          /* kind 4 */
        struct {
            uint16_t pointCount; /* 8: at most 30 */
            uint8_t reserved10[6];
            int16_t pts[WAS_REGION_POINTS][2]; /* 16 */
            union {
                struct {
                    uint32_t ratio, interval; /* 136: percent, seconds */
                } deposit;
                struct {
                    uint8_t sensitivity; /* 136 */
                    uint8_t reserved137[3];
                    uint32_t interval; /* 140 */
                    int32_t line[4];   /* 144: the detection line */
                } sewage;
                struct {
                    uint32_t ratioMax, ratioMin, interval; /* 136 */
                } foam;
            } k;
        } region; /* kinds 2, 3, 5 */
    } u;
    uint8_t reserved160[40];
} WasRuleEntry;

/* "ISET": a rule count (0 or 1) and the rule. */
typedef struct {
    uint32_t count;
    uint32_t reserved4;
    WasRuleEntry rule;
} WasRuleBody;

/* "ISCN", 136 bytes: the water-level calibration region. */
typedef struct {
    uint8_t first; /* the calibration record's first byte */
    uint8_t reserved1[7];
    uint32_t pointCount; /* 8: at most 30 (the service writes its low 16 bits) */
    uint32_t reserved12;
    int16_t pts[WAS_REGION_POINTS][2]; /* 16 */
} WasCaliBody;

/* "SPSG", 16 bytes: one snapshot setting, its rule and the snapshot types (1 near, 2 far). */
typedef struct {
    uint8_t count; /* 1 */
    uint8_t reserved1[7];
    uint8_t ruleId; /* 8 */
    uint8_t ruleType;
    uint8_t typeNum; /* 10: at most 2 are looked at */
    uint8_t types[5];
} WasSnapBody;

/* "SFMT": the video format. */
typedef struct {
    uint32_t width, height;
} WasFormatBody;

/* ---- the result area ----------------------------------------------------------------------------
 */
/* Its head, then one entry (the event record of the result) from 48, then the virtual-level
 * extension as its track data. */
typedef struct {
    uint32_t bodyLen;  /* 88, or 160 with the extension */
    uint32_t trackLen; /* 4: the extension's, 0 or 72 */
    uint32_t entryNum; /* 8: 1 */
    uint32_t frameSeq; /* 12 */
    uint8_t reserved16[32];
} WasBlockHead;
typedef struct {
    uint8_t ctrlMask; /* 1 when the result raises an alarm */
    uint8_t snap;     /* 1: snapshot type 1 near, 2 far */
    uint8_t kind;     /* 2: the rule's kind */
    uint8_t ruleId;   /* 3 */
    uint8_t index;    /* 4: of this snapshot in its group */
    uint8_t total;    /* 5: snapshots in the group */
    uint8_t reserved6[18];
    uint32_t word24; /* 24: 0 */
    float value;     /* 28: the filtered level or ratio */
    int16_t box[4];  /* 32: in the 0..8191 space */
    int8_t status;   /* 40: kinds 1 and 4 */
    uint8_t reserved41[47];
} WasEventRecord;
/* The virtual-level extension. */
typedef struct {
    uint16_t mark; /* 0x0102 */
    uint8_t reserved2[6];
    uint16_t line[4]; /* 8: the calibration line in the 8192 space */
    uint32_t three;   /* 16: 3 */
    float value;      /* 20 */
    uint8_t status;   /* 24 */
    uint8_t two;      /* 25: 2 */
    uint8_t reserved26[2];
    float startLevel, endLevel, step; /* 28 */
    int16_t cx, cy;                   /* 40 */
    uint8_t reserved44[28];
} WasLevelExt;
typedef struct {
    WasBlockHead head;
    WasEventRecord entry; /* 48 */
    WasLevelExt ext;      /* 136 */
    uint8_t reserved208[56];
} WasResultArea;

/* ---- plug-in records ------------------------------------------------------------------------ */
/* UpdateAlgorithmInfo's channel (0x2006: 1 at 16) and function (0x2014: the bit at 8) commands. */
typedef struct {
    zvivs_vds_algorithm_t head;
    uint32_t word8;
    uint32_t reserved12;
    uint32_t word16;
    uint8_t reserved20[108];
} WasAlgCmd;
/* The function block of the level kinds (256 bytes: {256, 151, 1}), of the ratio kinds (128:
 * {128, 138, 1}) and of sewage (128: {128, 2, 33}); what the words mean is the plug-in's. */
typedef struct {
    uint32_t byte_size;
    uint16_t type, sub; /* 4, 6 */
    uint32_t reserved8;
    uint32_t enable; /* 12: 1 */
    uint8_t reserved16[152];
    uint32_t mode;     /* 168: 7 ruler, 9 virtual */
    uint32_t modeOn;   /* 172: 1 */
    const void* param; /* 176: WasLevelParam */
    uint8_t reserved184[8];
    void* const* containers; /* 192 */
    uint32_t containerNum;   /* 200 */
    uint8_t reserved204[52];
} WasLevelFunc;
typedef struct {
    uint32_t byte_size;
    uint16_t type, sub;
    uint8_t reserved8[8];
    const void* sub16; /* 16: WasRatioSub */
    uint32_t on24;     /* 24: 1 */
    uint8_t reserved28[8];
    uint32_t interval; /* 36 */
    uint8_t reserved40[12];
    uint32_t on52;   /* 52: 1 */
    uint32_t code56; /* 56: 512 deposit, 3 foam */
    uint8_t reserved60[68];
} WasRatioFunc;
typedef struct {
    uint32_t byte_size; /* 64 */
    uint32_t reserved4;
    uint32_t ratioMin, ratioMax; /* 8: foam */
    uint32_t three, five;        /* 16: foam */
    uint32_t on24;               /* 24: 1 */
    uint8_t reserved28[36];
} WasRatioSub;
typedef struct {
    uint32_t byte_size;
    uint16_t type, sub;
    uint32_t reserved8;
    uint32_t enable; /* 12: 1 */
    uint32_t reserved16;
    uint32_t sensitivity; /* 20: x 10 */
    uint32_t on24;        /* 24: 1 */
    uint32_t interval;    /* 28 */
    const void* sub32;    /* 32: WasSewageSub */
    uint8_t reserved40[88];
} WasSewageFunc;
typedef struct {
    uint32_t byte_size; /* 128 */
    uint8_t reserved4[8];
    uint32_t on12;       /* 12: 1 */
    const int16_t* line; /* 16: the detection line */
    uint8_t reserved24[104];
} WasSewageSub;
typedef struct {
    uint32_t byte_size; /* 256 */
    uint8_t reserved4[72];
    uint32_t word76; /* 76: 108 */
    uint8_t reserved80[176];
} WasLevelParam;
/* The calibration container {128, 1, the table, 1}, its table {128, 1 at 8, the points at 24,
 * their count at 32, 2 at 40} and a point {64, x, y and level at 8}. */
typedef struct {
    uint32_t byte_size;
    uint32_t one;
    const void* table; /* 8 */
    uint32_t tableNum; /* 16 */
    uint8_t reserved20[108];
} WasCaliContainer;
typedef struct {
    uint32_t byte_size;
    uint32_t reserved4;
    uint32_t one; /* 8 */
    uint8_t reserved12[12];
    const void* points; /* 24 */
    uint32_t pointNum;  /* 32 */
    uint32_t reserved36;
    uint32_t two; /* 40 */
    uint8_t reserved44[84];
} WasCaliTable;
typedef struct {
    uint32_t byte_size;
    uint32_t reserved4;
    float x, y, level; /* 8 */
    uint8_t reserved20[44];
} WasCaliPoint;

/* The reading filter: the mean of the stored readings within two population deviations. */
typedef struct {
    uint16_t head, count, len;
    float values[WAS_FILTER_MAX];
    float filtered;
} WKFL_WAS_FILTER;
/* Length n (at most 60; 0 passes readings through) and an empty store. */
void WAS_setFilterLen(WKFL_WAS_FILTER* f, uint32_t n);
float WAS_filter(WKFL_WAS_FILTER* f, float value);

/* The water-level state over a window of readings: 0 initialising, 1 normal, 2 drowned, 3
 * exposed. */
typedef struct {
    uint8_t state;
    uint16_t keep, window, drown, expose;
} WKFL_WAS_LEVEL;
/* One classified reading (1 normal, 2 drowned, 3 exposed); true when the window completed
 * (the caller then restarts the filter). */
int WKFL_wasLevelStep(WKFL_WAS_LEVEL* l, int flag);

/* The ruler scale step of a virtual water level from the calibration line's height dy and the
 * level span between its ends. */
float WKFL_wasRulerStep(int32_t dy, float span);

#ifdef __cplusplus
}

static_assert(sizeof(WasRuleEntry) == WAS_RULE_BYTES && offsetof(WasRuleEntry, u) == 8 &&
                  offsetof(WasRuleEntry, u.level.v.minDuration) == 24 &&
                  offsetof(WasRuleEntry, u.level.caliNum) == 32 &&
                  offsetof(WasRuleEntry, u.level.caliPts) == 40 &&
                  offsetof(WasRuleEntry, u.level.caliLevels) == 72 &&
                  offsetof(WasRuleEntry, u.virtualLevel.line) == 32 &&
                  offsetof(WasRuleEntry, u.virtualLevel.startLevel) == 40 &&
                  offsetof(WasRuleEntry, u.virtualLevel.caliNum) == 48 &&
                  offsetof(WasRuleEntry, u.virtualLevel.caliPts) == 56 &&
                  offsetof(WasRuleEntry, u.virtualLevel.caliLevels) == 88 &&
                  offsetof(WasRuleEntry, u.region.pts) == 16 &&
                  offsetof(WasRuleEntry, u.region.k.deposit.interval) == 140 &&
                  offsetof(WasRuleEntry, u.region.k.sewage.line) == 144 &&
                  offsetof(WasRuleEntry, u.region.k.foam.interval) == 144,
              "rule record");
static_assert(sizeof(WasRuleBody) == WAS_ISET_BYTES && sizeof(WasCaliBody) == 136 &&
                  offsetof(WasCaliBody, pts) == 16 && sizeof(WasSnapBody) == 16 &&
                  offsetof(WasSnapBody, types) == 11,
              "command bodies");
static_assert(sizeof(WasBlockHead) == WAS_HEAD_BYTES && sizeof(WasEventRecord) == WAS_EVENT_BYTES &&
                  offsetof(WasEventRecord, word24) == 24 && offsetof(WasEventRecord, value) == 28 &&
                  offsetof(WasEventRecord, box) == 32 && offsetof(WasEventRecord, status) == 40,
              "result head and entry");
static_assert(sizeof(WasLevelExt) == WAS_EXT_BYTES && offsetof(WasLevelExt, line) == 8 &&
                  offsetof(WasLevelExt, status) == 24 && offsetof(WasLevelExt, startLevel) == 28 &&
                  offsetof(WasLevelExt, cx) == 40,
              "virtual-level extension");
static_assert(sizeof(WasResultArea) == WAS_RESULT_SIZE && offsetof(WasResultArea, entry) == 48 &&
                  offsetof(WasResultArea, ext) == 136,
              "result area");
static_assert(sizeof(WasAlgCmd) == 128 && offsetof(WasAlgCmd, word16) == 16, "algorithm command");
static_assert(sizeof(WasLevelFunc) == 256 && offsetof(WasLevelFunc, mode) == 168 &&
                  offsetof(WasLevelFunc, param) == 176 &&
                  offsetof(WasLevelFunc, containers) == 192 &&
                  offsetof(WasLevelFunc, containerNum) == 200,
              "level function block");
static_assert(sizeof(WasRatioFunc) == 128 && offsetof(WasRatioFunc, sub16) == 16 &&
                  offsetof(WasRatioFunc, interval) == 36 && offsetof(WasRatioFunc, code56) == 56 &&
                  sizeof(WasRatioSub) == 64 && offsetof(WasRatioSub, on24) == 24,
              "ratio function block");
static_assert(sizeof(WasSewageFunc) == 128 && offsetof(WasSewageFunc, sensitivity) == 20 &&
                  offsetof(WasSewageFunc, sub32) == 32 && sizeof(WasSewageSub) == 128 &&
                  offsetof(WasSewageSub, line) == 16,
              "sewage function block");
static_assert(sizeof(WasLevelParam) == 256 && offsetof(WasLevelParam, word76) == 76 &&
                  sizeof(WasCaliContainer) == 128 && offsetof(WasCaliContainer, tableNum) == 16 &&
                  sizeof(WasCaliTable) == 128 && offsetof(WasCaliTable, points) == 24 &&
                  offsetof(WasCaliTable, two) == 40 && sizeof(WasCaliPoint) == 64,
              "calibration records");
#endif
