// The work-suit monitoring workflow's result block, shared by the workflow and its service: a
// 24-byte head {payload length, object section length, alarm count, frame sequence, 8 bytes 0},
// at most 64 alarm records of 120 bytes and the object section (tag 0x83, a 32-byte head and
// 36-byte records). Commands: "ISCN" (sensitivity, region, second block), "ISET" (16 rule entries
// of 3232 bytes after an 8-byte head).
#pragma once

#include <stddef.h>
#include <stdint.h>

#define WSM_RESULT_SIZE 10552u
#define WSM_HEAD_BYTES 24u
#define WSM_ALARM_BYTES 120u
#define WSM_ALARMS_MAX 64u
#define WSM_OBJS_MAX 64u
#define WSM_RULES_MAX 16u
#define WSM_ENTRY_BYTES 3232u
#define WSM_ISET_BYTES (8u + WSM_RULES_MAX * WSM_ENTRY_BYTES) /* 51720 */
#define WSM_ISCN_BYTES 1412u
#define WSM_SUBRULES_MAX 256u
#define WSM_SUBRULE_BYTES 152u
#define WSM_OBJ_TAG 0x83u
#define WSM_DB_MAX 5u
#define WSM_DB_MSG_BYTES 1296u

#define WSM_FUNC_COLOR 65612u
#define WSM_FUNC_COUNT 65617u
#define WSM_FUNC_ATTR 65618u
#define WSM_FUNC_WEAR 65619u
#define WSM_FUNC_SUBRULE 65657u

#ifdef __cplusplus
extern "C" {
#endif

/* A region: point count and 30 points {x, y} on the 0..1023 scale. */
typedef struct {
    uint32_t pointNum;
    int16_t points[30][2];
} WsmRegion;

/* A block of regions: the count, then up to 10 regions. */
typedef struct {
    uint32_t regionNum;
    WsmRegion regions[10];
} WsmRegionBlock;

/* "ISCN": the service sends WSM_ISCN_SENT bytes, the workflow reads these. Byte 0 carries the
 * module's area id, which the workflow takes as the sensitivity word. */
typedef struct {
    uint32_t sensitivity;
    uint8_t reserved4[36];
    WsmRegion region; /* 40 */
    uint8_t reserved164[4];
    WsmRegionBlock second; /* 168: passed on whole */
} WsmIscnBody;
#define WSM_ISCN_SENT 1424u

/* Where the region of an "ISET" rule entry lies. */
#define WSM_ENTRY_REGION_AT 3096u

/* The result block's head (its alarm records and object section follow). */
typedef struct {
    uint32_t payloadLen; /* alarm records and object section */
    uint32_t extraLen;   /* the object section */
    uint32_t recordNum;  /* alarm records */
    uint32_t frameSeq;
    uint8_t pad16[8];
} WsmResultHead;

/* An alarm record. */
typedef struct {
    uint16_t alarmId; /* the alarm id of the rule's "ISET" entry */
    uint16_t one;
    uint16_t ruleType; /* the rule type of that entry */
    uint8_t pad6[2];
    uint32_t funcType;  /* of the alarm's first function: WSM_FUNC_COLOR, _COUNT, _ATTR, _SUBRULE */
    uint32_t marker;    /* the snapshot flag, 1 */
    uint32_t word16;    /* colour legal, attribute-type legal, count threshold or the wear mask */
    uint32_t libNum;    /* WSM_FUNC_ATTR: database ids (at most 5); _SUBRULE: 2 or 1 by hat */
    uint32_t libIds[6]; /* WSM_FUNC_ATTR: the ids; _SUBRULE: hat colour legal, hat legal, the
                           legal flags of attribute types 5 and 4, of shoes 8 and 4 */
    uint8_t pad48[16];
    uint32_t objectId;
    uint32_t objectType;
    int16_t cx, cy, w, h;   /* 72: centre and size on the 0..1023 scale */
    uint32_t colorValid;    /* clothes colour present */
    uint32_t hatColorValid; /* hat colour present */
    uint32_t hatTypeMask;
    uint32_t color;    /* clothes colour */
    uint32_t hatColor; /* hat colour */
    uint8_t pad100[20];
} WsmRecord;

/* The comparison module's database message: its cascade head, then up to 80 databases, the
 * comparison handle and the database count. */
typedef struct {
    uint16_t fromChn, fromScene, reserved0;
    uint16_t toChn, toScene, reserved1; /* 6 */
    uint32_t type;                      /* 12: 0x80000000 the list, 0x80000001 the request */
    uint32_t length;                    /* 16: of the payload */
    uint32_t reserved2;
} WsmCascadeHead;
typedef struct {
    uint32_t dbId;
    float similarity; /* percent */
    uint8_t reserved0;
    uint8_t cutoutPolicy; /* 9 */
    uint8_t reserved1[6];
} WsmDbEntry;
typedef struct {
    WsmDbEntry dbs[80];
    uint64_t handle; /* 1280 */
    uint32_t dbNum;  /* 1288 */
    uint32_t reserved;
} WsmDbList;

/* The colour code of a 24-bit colour value of a wear sub-rule; 0 for a value without one. */
uint32_t WKFL_wsmColorCode(uint32_t rgb);

#ifdef __cplusplus
}

static_assert(sizeof(WsmRegion) == 124 && sizeof(WsmRegionBlock) == 1244, "region, region block");
static_assert(sizeof(WsmIscnBody) == WSM_ISCN_BYTES && offsetof(WsmIscnBody, region) == 40 &&
                  offsetof(WsmIscnBody, second) == 168 && WSM_ISCN_SENT >= WSM_ISCN_BYTES,
              "scene command");
static_assert(sizeof(WsmResultHead) == WSM_HEAD_BYTES, "result head");
static_assert(offsetof(WsmResultHead, recordNum) == 8 && offsetof(WsmResultHead, frameSeq) == 12,
              "result head");
static_assert(sizeof(WsmRecord) == WSM_ALARM_BYTES, "alarm record");
static_assert(offsetof(WsmRecord, ruleType) == 4 && offsetof(WsmRecord, funcType) == 8 &&
                  offsetof(WsmRecord, marker) == 12 && offsetof(WsmRecord, word16) == 16 &&
                  offsetof(WsmRecord, libNum) == 20 && offsetof(WsmRecord, libIds) == 24 &&
                  offsetof(WsmRecord, objectId) == 64 && offsetof(WsmRecord, cx) == 72 &&
                  offsetof(WsmRecord, colorValid) == 80 && offsetof(WsmRecord, hatTypeMask) == 88 &&
                  offsetof(WsmRecord, color) == 92 && offsetof(WsmRecord, hatColor) == 96,
              "alarm record");
static_assert(sizeof(WsmCascadeHead) == 24 && offsetof(WsmCascadeHead, toChn) == 6 &&
                  offsetof(WsmCascadeHead, type) == 12 && offsetof(WsmCascadeHead, length) == 16,
              "cascade head");
static_assert(sizeof(WsmDbEntry) == 16 && offsetof(WsmDbEntry, cutoutPolicy) == 9, "database");
static_assert(sizeof(WsmDbList) == WSM_DB_MSG_BYTES && offsetof(WsmDbList, handle) == 1280 &&
                  offsetof(WsmDbList, dbNum) == 1288,
              "database message");
#endif
