// The parking-space status service object ("Rpsd", interface slot 27): scene, region and rule
// commands and the three result sections of its workflow.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"
#include "app/workflows/workflow_rpsd.h"

extern "C" {

#define RPSD_SLOT 27
#define RPSD_MAX_RULES RPSD_RULES_MAX
#define RPSD_MAX_SPACES RPSD_SPACES_MAX
#define RPSD_MAX_EVENTS 50
#define RPSD_MAX_OBJECTS 2500
#define RPSD_RAW_BYTES 16384
#define RPSD_MAX_MASKS 9
#define RPSD_RULE_STATUS 245
#define RPSD_RULE_POLL 213
#define RPSD_RULE_THRESHOLD 246
#define RPSD_OBJECT_KIND 0x22

/* "ISCE" (RpsdSceneBody), "ISCN" (RpsdModuleBody), "ISET" (the rule table RpsdTable of RpsdRule
 * slots with their RpsdSpace spaces) and the result sections (RpsdStatusHead, RpsdEventHead,
 * RpsdEventBlock): app/workflows/workflow_rpsd.h. */
typedef RpsdTable RpsdRuleBody;
typedef RpsdRule RpsdSlot;
#define RPSD_SLOTS (RPSD_RULES_MAX + 1)

/* The caller's space entry of a status rule, 24 bytes. */
typedef struct {
    uint32_t pointNum;
    uint32_t pad;
    const int32_t* points; /* {x, y} */
    uint32_t regionId;
    uint32_t pad20;
} RpsdSpaceEntry;

/* Result sections: 1 status change, 2 threshold limit, 3 status poll. */
#define RPSD_SEC_STATUS 1
#define RPSD_SEC_THRESHOLD 2
#define RPSD_SEC_POLL 3
#define RPSD_STATUS_RULES_AT RPSD_STATUS_AT
#define RPSD_OTHER_RULES_AT RPSD_EVENTS_AT
#define RPSD_STATUS_RAW_AT RPSD_TRACK_AT
#define RPSD_RESULT_RULE_BYTES RPSD_BLOCK_BYTES
#define RPSD_RESULT_SPACE_BYTES RPSD_SPACE_BYTES

int ANLS_rpsdCreate(void* node, void** object, void* params);

}  // extern "C"

static_assert(sizeof(RpsdSpaceEntry) == 24, "Rpsd space entry");
static_assert(RPSD_STATUS_RULES_AT + RPSD_MAX_RULES * RPSD_RESULT_RULE_BYTES == RPSD_STATUS_RAW_AT,
              "Rpsd raw data");
