// The smoke-and-fire workflow's result block, shared by the workflow and its service: a 24-byte
// head {0, alarm count N, object block length, time ms, frame sequence, index in group}, N alarm
// records of 212 bytes and, when the result has objects, the object block (a 32-byte head and
// 36-byte entries, at most 16384 bytes).
#pragma once

#include <stdint.h>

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

/* Process modes of the PTZ confirmation cycle. */
#define SF_MODE_DETECT 1
#define SF_MODE_LOCATING 2
#define SF_MODE_CONFIRM 3
#define SF_MODE_RETURN 4
#define SF_MODE_MANUAL 5

/* (alertMaxNum x 212 + 17431) / 1024 x 1024: the block size of one result. */
uint32_t WKFL_smokeFireResultSize(uint32_t alertMaxNum);

#ifdef __cplusplus
}
#endif
