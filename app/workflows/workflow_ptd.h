// The PTD workflow: the records it shares with its service (workflow_ptd_records.h), its rule
// type, its type table's size, its result capacity and its point-in-region test. GetResult
// hands out {64 + A + T + 8, 0, block}.
#pragma once

#include <stdint.h>

#include "app/workflows/workflow_ptd_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PTD_RULE_TYPE 498u /* class 1 in bits 8-15, type 242 */
#define PTD_TYPE_ROWS 14

/* ((elemPerChn x 96 + 16) x rule maximum + 1087) / 1024 x 1024 bytes. */
uint32_t WKFL_ptdCapacity(uint32_t elemPerChn, uint32_t ruleMax);
/* 1 when (x, y) lies in the region by the crossing count of a horizontal ray (at most 30 points
 * are read), else 0. */
int WKFL_ptdInRegion(const WKFL_REGION30* region, int x, int y);

#ifdef __cplusplus
}
#endif
