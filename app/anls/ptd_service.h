// The PTD service object (power-line threat detection, scene 191, interface slot 25): the rule
// record it sends to the PTD workflow and the workflow's result block it reads (both in the
// workflow's records), and the application records it reads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"
#include "app/workflows/workflow_ptd_records.h"

extern "C" {

#define PTD_SLOT 25
#define PTD_RULE_TYPE 242
#define PTD_RULE_CLASS 1
#define PTD_TRACK_BYTES 32768

/* Positions in the application's 512-byte rule record. */
#define ANLS_PTD_RULE_STRIDE 512
typedef struct {
    uint32_t type;
    uint32_t subtype;
    uint8_t enable;
    uint8_t threshold;
    uint8_t pad[14];
} PtdAppFilter; /* 24 bytes */
typedef struct {
    uint32_t pointCount;
    uint32_t pad;
    const int32_t* points; /* {x, y} in the 8192-unit space */
} PtdAppRegion;

/* The "ISET" rule record and the result block: app/workflows/workflow_ptd_records.h. */

int ANLS_ptdCreate(void* node, void** object, void* params);

}  // extern "C"

static_assert(sizeof(PtdAppFilter) == 24, "application filter");
static_assert(sizeof(PtdAppRegion) == 16, "application region");
