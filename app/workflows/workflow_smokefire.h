// The smoke-and-fire workflow's records, shared by the workflow and its service: the "ISET" and
// "SCAL" bodies, and the result block, a 24-byte head {0, alarm count N, object block length,
// time ms, frame sequence, index in group}, N alarm records of 212 bytes and, when the result has
// objects, the object block (a 32-byte head and 36-byte entries, at most 16384 bytes).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/workflows/wkfl_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SF_HEAD_BYTES 24u
#define SF_ALARM_BYTES 212u
#define SF_ALARM_OBJS 10u
#define SF_OBJ_BLOCK_MAX 16384u
#define SF_OBJ_HEAD_BYTES 32u
#define SF_OBJ_ENTRY_BYTES 36u
#define SF_RULE_BYTES 612u
#define SF_RULE_REGION_BYTES 268u /* the rule's region record, bytes 16-283 */
#define SF_RULE_FUNC_BYTES 312u   /* its function record, bytes 284-595 */
#define SF_STAFFS WKFL_STAFF_SETS
#define SF_STAFF_LINES WKFL_VERT_STAFFS

/* Process modes of the PTZ confirmation cycle. */
#define SF_MODE_DETECT 1
#define SF_MODE_LOCATING 2
#define SF_MODE_CONFIRM 3
#define SF_MODE_RETURN 4
#define SF_MODE_MANUAL 5

/* "ISET", 612 bytes. */
typedef struct {
    uint8_t index;
    uint8_t count;
    uint8_t ruleId;
    uint8_t enable;
    uint8_t five;
    uint8_t pad5[3];
    uint32_t one;
    uint8_t pad12[4];
    uint32_t regionStart; /* 160 */
    uint32_t pointCount;
    int16_t pts[30][2];
    uint8_t pad144[140];
    uint32_t byteSize; /* 296 */
    uint32_t funcType; /* 0x10008 fire, 0x10009 smoke */
    uint32_t id;
    uint32_t funcEnable;
    uint32_t sensibility;
    uint32_t minAlarmSecond;
    uint32_t repeatAlarmSecond; /* 5 */
    uint32_t mode;
    uint8_t pad316[104];
    uint32_t filterKind;
    uint8_t pad424[4];
    uint16_t filter0[4];
    uint32_t filter1a;
    uint32_t filter1c;
    uint8_t pad444[152];
    uint8_t ruleType;
    uint8_t pad597[3];
    uint32_t zoomMs;
    uint8_t trackEnable;
    uint8_t smokeLocate;
    uint8_t fireLocate;
    uint8_t pad607[5];
} SmokeFireRuleBody;

/* A staff of "SCAL": the shared staff set (its type-1 lines are the vertical staffs, its
 * type-0 line the horizontal one). */
typedef WKFL_STAFF_SET SmokeFireStaff;

/* "SCAL", 1980 bytes. */
typedef struct {
    WKFL_STAFF_CFG staff;
    uint8_t pad1820[136];
    uint32_t imageWidth;
    uint32_t imageHeight;
    uint8_t objScale;
    uint8_t pad1965[15];
} SmokeFireCaliBody;

/* The result block: head, N alarm records, the object block (the scene workflows' object
 * section). */
typedef struct {
    uint32_t reserved;
    uint32_t alarmNum;
    uint32_t objectBlockLen;
    uint32_t timeMs;
    uint32_t frameSeq;
    uint32_t indexInGroup;
} SmokeFireResultHeader;
typedef struct {
    uint32_t id;
    uint32_t type;
    uint32_t zero;
    int16_t cx, cy, w, h;
} SmokeFireObject;
typedef struct {
    uint16_t ruleId;
    uint16_t objectNum;
    uint16_t lineType;
    uint16_t funcType; /* 8 fire, 9 smoke */
    uint32_t value;
    SmokeFireObject objects[SF_ALARM_OBJS];
} SmokeFireAlarmRecord;

/* (alertMaxNum x 212 + 17431) / 1024 x 1024: the block size of one result. */
uint32_t WKFL_smokeFireResultSize(uint32_t alertMaxNum);

#ifdef __cplusplus
}

static_assert(sizeof(SmokeFireRuleBody) == 612, "rule body");
static_assert(offsetof(SmokeFireRuleBody, regionStart) == 16, "rule region");
static_assert(offsetof(SmokeFireRuleBody, byteSize) == 284, "rule function record");
static_assert(offsetof(SmokeFireRuleBody, mode) == 312, "rule mode");
static_assert(offsetof(SmokeFireRuleBody, filterKind) == 420, "rule size filter");
static_assert(offsetof(SmokeFireRuleBody, filter0) == 428, "rule filter values");
static_assert(offsetof(SmokeFireRuleBody, filter1c) == 440, "rule filter kind 1");
static_assert(offsetof(SmokeFireRuleBody, ruleType) == 596, "rule type");
static_assert(offsetof(SmokeFireRuleBody, zoomMs) == 600, "rule zoom time");
static_assert(offsetof(SmokeFireRuleBody, trackEnable) == 604, "rule enables");
static_assert(sizeof(SmokeFireCaliBody) == 1980, "calibration body");
static_assert(offsetof(SmokeFireCaliBody, imageWidth) == 1956, "calibration image size");
static_assert(offsetof(SmokeFireCaliBody, objScale) == 1964, "calibration scale");
static_assert(sizeof(SmokeFireResultHeader) == 24, "result head");
static_assert(sizeof(SmokeFireAlarmRecord) == 212, "alarm record");
static_assert(offsetof(SmokeFireRuleBody, byteSize) - offsetof(SmokeFireRuleBody, regionStart) ==
                      SF_RULE_REGION_BYTES &&
                  offsetof(SmokeFireRuleBody, ruleType) - offsetof(SmokeFireRuleBody, byteSize) ==
                      SF_RULE_FUNC_BYTES,
              "the rule's region and function records");
static_assert(sizeof(SmokeFireRuleBody) == SF_RULE_BYTES &&
                  sizeof(SmokeFireResultHeader) == SF_HEAD_BYTES &&
                  sizeof(SmokeFireAlarmRecord) == SF_ALARM_BYTES,
              "record sizes");
static_assert(offsetof(SmokeFireResultHeader, alarmNum) == 4 &&
                  offsetof(SmokeFireResultHeader, timeMs) == 12 &&
                  offsetof(SmokeFireResultHeader, indexInGroup) == 20,
              "result head");
static_assert(sizeof(SmokeFireObject) == 20 && offsetof(SmokeFireObject, cx) == 12 &&
                  offsetof(SmokeFireAlarmRecord, value) == 8 &&
                  offsetof(SmokeFireAlarmRecord, objects) == 12,
              "alarm record");
#endif
