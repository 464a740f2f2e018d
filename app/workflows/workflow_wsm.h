// The work-suit monitoring workflow's result block, shared by the workflow and its service: a
// 24-byte head {payload length, object section length, alarm count, frame sequence, 8 bytes 0},
// at most 64 alarm records of 120 bytes and the object section (tag 0x83, a 32-byte head and
// 36-byte records). Commands: "ISCN" (sensitivity, region, second block), "ISET" (16 rule entries
// of 3232 bytes after an 8-byte head).
#pragma once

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

/* The colour code of a 24-bit colour value of a wear sub-rule; 0 for a value without one. */
uint32_t WKFL_wsmColorCode(uint32_t rgb);

#ifdef __cplusplus
}
#endif
