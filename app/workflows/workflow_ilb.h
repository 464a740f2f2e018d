// The illegal-building workflow's result block, shared by the workflow and its service: a 16-byte
// head {payload length, object section length, alarm count, frame sequence}, at most 32 alarm
// records of 48 bytes and the object section (tag 0xa2, a 32-byte head and 36-byte records).
#pragma once

#include <stddef.h>
#include <stdint.h>

#define ILB_RESULT_SIZE 4400u
#define ILB_HEAD_BYTES 16u
#define ILB_ALARM_BYTES 48u
#define ILB_ALARMS_MAX 32u
#define ILB_RULES_MAX 32u
#define ILB_RULE_ENTRY_BYTES 180u
#define ILB_ISET_BYTES (4u + ILB_RULES_MAX * ILB_RULE_ENTRY_BYTES) /* 5764 */
#define ILB_FUNCTION_TYPE 0x10083u /* 65667: the building rule's function type */
#define ILB_OBJ_TAG 0xa2u
#define ILB_CACHE_MAX 32u
#define ILB_TRACKED_MAX 64u
#define ILB_STALE_MS 4500u
#define ILB_OBJ_TYPES_MAX 7u
#define ILB_REGION_POINTS 30u

/* An "ISET" rule entry; the body is a 32-bit count and ILB_RULES_MAX of them. */
typedef struct {
    uint32_t enable;
    uint32_t ruleId;
    uint32_t ruleType; /* 8: ILB_FUNCTION_TYPE, else the entry is left out */
    uint32_t sensitivity;
    uint32_t firstAlarmTime;
    uint32_t repeatAlarmTime;
    uint32_t pointNum; /* 24: the region */
    int16_t points[ILB_REGION_POINTS][2];
    uint32_t objTypeNum; /* 148 */
    uint32_t objTypes[ILB_OBJ_TYPES_MAX];
} IlbRuleEntry;

/* The "ISET" body. */
typedef struct {
    uint32_t count;
    IlbRuleEntry rules[ILB_RULES_MAX];
} IlbRuleSet;

/* The result block's head (the scene workflows' writer fills it); the alarm records follow. */
typedef struct {
    uint32_t payloadLen; /* alarm records and object section */
    uint32_t objLen;     /* the object section, the last bytes */
    uint32_t alarmNum;
    uint32_t frameSeq;
} IlbResultHead;

/* An alarm record of the result block. */
typedef struct {
    uint32_t ruleId;
    uint32_t index, reverseIndex; /* 4, 8: 1 and 1 */
    uint32_t ruleType;            /* 12: the rule entry's */
    uint32_t one16;
    uint32_t objectId; /* 20 */
    uint32_t objectType, subType, state;
    int16_t box[4]; /* 36: l, t, r, b */
    uint32_t one44;
} IlbAlarmRecord;

#ifdef __cplusplus
static_assert(sizeof(IlbRuleEntry) == ILB_RULE_ENTRY_BYTES &&
                  offsetof(IlbRuleEntry, ruleType) == 8 && offsetof(IlbRuleEntry, pointNum) == 24 &&
                  offsetof(IlbRuleEntry, objTypeNum) == 148 &&
                  offsetof(IlbRuleEntry, objTypes) == 152,
              "rule entry");
static_assert(sizeof(IlbRuleSet) == ILB_ISET_BYTES && sizeof(IlbResultHead) == ILB_HEAD_BYTES,
              "rule body, result head");
static_assert(sizeof(IlbAlarmRecord) == ILB_ALARM_BYTES &&
                  offsetof(IlbAlarmRecord, ruleType) == 12 &&
                  offsetof(IlbAlarmRecord, objectId) == 20 &&
                  offsetof(IlbAlarmRecord, state) == 32 && offsetof(IlbAlarmRecord, box) == 36 &&
                  offsetof(IlbAlarmRecord, one44) == 44,
              "alarm record");
#endif
