// The left and moved object service object ("Atc", interface slot 29): its region and rule
// commands and the raw result entries of its workflow.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"
#include "app/workflows/workflow_atc.h"

extern "C" {

#define ATC_SLOT 29
#define ATC_MAX_RULES ATC_RULES_MAX
#define ATC_MAX_TYPES ATC_SUBTYPES_MAX
#define ATC_MAX_MASKS ATC_REGIONS_MAX
#define ATC_MAX_ENTRIES ATC_EVENTS_MAX
#define ATC_RAW_BYTES 8192
#define ATC_RULE_LEFT 236
#define ATC_RULE_MOVE 237

/* "ISCN" (AtcModuleBody), "ISET" (AtcRuleBody of AtcRule) and the result (AtcResultHead, AtcEvent):
 * app/workflows/workflow_atc.h. */

/* The caller's object filter of a rule. */
typedef struct {
    uint32_t word0; /* low byte: kind; 0x10000, 0x20000, 0x40000: mode flags; byte 1: a flag */
    uint32_t sizes[4];
} AtcObjectFilter;

int ANLS_atcCreate(void* node, void** object, void* params);

}  // extern "C"
