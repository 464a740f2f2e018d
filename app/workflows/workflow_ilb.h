// The illegal-building workflow's result block, shared by the workflow and its service: a 16-byte
// head {payload length, object section length, alarm count, frame sequence}, at most 32 alarm
// records of 48 bytes and the object section (tag 0xa2, a 32-byte head and 36-byte records).
#pragma once

#include <stdint.h>

#define ILB_RESULT_SIZE 4400u
#define ILB_HEAD_BYTES 16u
#define ILB_ALARM_BYTES 48u
#define ILB_ALARMS_MAX 32u
#define ILB_RULES_MAX 32u
#define ILB_RULE_ENTRY_BYTES 180u
#define ILB_ISET_BYTES (4u + ILB_RULES_MAX * ILB_RULE_ENTRY_BYTES) /* 5764 */
#define ILB_RULE_TYPE 65667u
#define ILB_OBJ_TAG 0xa2u
#define ILB_CACHE_MAX 32u
#define ILB_TRACKED_MAX 64u
#define ILB_STALE_MS 4500u
