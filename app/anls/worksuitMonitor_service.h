// The work-clothes and work-state monitor service object ("Wsm", interface slot 19): the module
// and rule commands of the Wsm workflow and the result it reads. Positions the Wsm workflow must
// share beyond the fixed fields are laid down here.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"
#include "app/workflows/workflow_wsm.h"

extern "C" {

#define WSM_SLOT 19
#define WSM_ENTRIES 16
#define WSM_RECORDS 64
#define WSM_SUBRULES 16
#define WSM_COLORS 10
#define WSM_EXTRA_BYTES 8192

/* "ISCN": the workflow's body (app/workflows/workflow_wsm.h) and the rest of WSM_ISCN_SENT. */
typedef struct {
    WsmIscnBody scene;
    uint8_t tail[WSM_ISCN_SENT - WSM_ISCN_BYTES];
} WsmModuleBody;

/* A sub-rule of the second clothes entry, 152 bytes. */
typedef struct {
    uint8_t kind;
    uint8_t enable;
    uint8_t variant;
    uint8_t typeLegal;
    uint32_t sensitivity;
    uint32_t colorNum;
    uint32_t colors[WSM_COLORS];
    uint8_t pad52[100];
} WsmSubRule;

/* A rule entry of "ISET", 3232 bytes. */
typedef struct {
    uint8_t number; /* 1-based */
    uint8_t ruleId;
    uint8_t subType;
    uint8_t mode; /* 0 attribute, 1 colour, 3 work state */
    uint8_t pad4[4];
    uint8_t optional[16];
    uint32_t number32;
    uint32_t subType32;
    uint32_t duration10;
    uint32_t threshold[2];
    uint32_t words[3 + WSM_COLORS]; /* mode 0: 2, sensitivity, 1, 4096; mode 1: 4, 0, n, colours */
    uint32_t subRuleNum;
    WsmSubRule subRules[WSM_SUBRULES];
    uint8_t pad2532[WSM_ENTRY_REGION_AT - 2532];
    WsmRegion region; /* WSM_ENTRY_REGION_AT, where the workflow reads it */
    uint8_t pad3220[12];
} WsmEntryBody;

/* "ISET", 51720 bytes. */
typedef struct {
    uint32_t used;
    uint32_t pad4;
    WsmEntryBody entries[WSM_ENTRIES];
} WsmRulesBody;

/* The Wsm workflow's result block: WsmResultHead and WsmRecord of app/workflows/workflow_wsm.h. */

int ANLS_wsmCreate(void* node, void** object, void* params);

}  // extern "C"

static_assert(sizeof(WsmModuleBody) == WSM_ISCN_SENT, "module body");
static_assert(sizeof(WsmSubRule) == 152, "sub-rule");
static_assert(sizeof(WsmEntryBody) == 3232, "rule entry");
static_assert(offsetof(WsmEntryBody, optional) == 8, "entry optional values");
static_assert(offsetof(WsmEntryBody, number32) == 24, "entry words");
static_assert(offsetof(WsmEntryBody, subRules) == 100, "entry sub-rules");
static_assert(offsetof(WsmEntryBody, region) == WSM_ENTRY_REGION_AT, "entry region");
static_assert(sizeof(WsmRulesBody) == 51720, "rules body");
