// The PTD workflow's result block and rule record, shared by the workflow and its service:
// a 64-byte head {magic, alarm length A, track length T, alarm records, frame sequence}, the
// alarm area (per alarming rule a 16-byte head and 48-byte objects) and the track section (a
// 32-byte head and 36-byte records). GetResult hands out {64 + A + T + 8, 0, block}.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PTD_MAGIC 0x1043d620u
#define PTD_RULE_TYPE 498u /* class 1 in bits 8-15, type 242 */
#define PTD_RULE_BYTES 2916u
#define PTD_FILTERS 20u
#define PTD_FILTER_BYTES 20u
#define PTD_REGIONS 10u
#define PTD_REGION_POINTS 30u
#define PTD_REGION_BYTES 124u
#define PTD_OFF_DETECT_NUM 420u
#define PTD_OFF_EXCLUDE_NUM 1664u
#define PTD_HEAD_BYTES 64u
#define PTD_ALARM_HEAD_BYTES 16u
#define PTD_ALARM_OBJ_BYTES 48u
#define PTD_TRACK_HEAD_BYTES 32u
#define PTD_TRACK_REC_BYTES 36u
#define PTD_TYPE_ROWS 14

/* ((elemPerChn x 96 + 16) x rule maximum + 1087) / 1024 x 1024 bytes. */
uint32_t WKFL_ptdCapacity(uint32_t elemPerChn, uint32_t ruleMax);
/* 1 when (x, y) lies in the region record {uint32 point count, 30 x {int16 x, int16 y}} by the
 * crossing count of a horizontal ray (at most 30 points are read), else 0. */
int WKFL_ptdInRegion(const uint8_t* region, int x, int y);

#ifdef __cplusplus
}
#endif
