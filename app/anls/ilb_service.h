// The illegal-building detection service object ("Ilb", interface slot 18): the one rule command it
// sends to its workflow and the raw result records it reads, with the type tables between the
// application's codes and the algorithm's.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"
#include "app/workflows/workflow_ilb.h"

extern "C" {

#define ILB_SLOT 18
#define ILB_MAX_RULES 32
#define ILB_MAX_OBJ_TYPES 7
#define ILB_MAX_OBJECTS 32
#define ILB_RAW_BYTES 8192
#define ILB_RULE_TYPE 227 /* the application's building rule */

/* The rule body and the result block are those of app/workflows/workflow_ilb.h (IlbRuleSet,
 * IlbResultHead, IlbAlarmRecord). */

int ANLS_ilbCreate(void* node, void** object, void* params);

}  // extern "C"

namespace anls {
// The Ilb tables, for the tests: the application type of an algorithm type (-1 when none), the
// algorithm type of an application type (-1), the application sub-type, the application state.
int ilbAppType(int32_t algType);
int ilbAlgType(uint32_t appType);
uint8_t ilbSubType(int32_t algType, int32_t subType);
uint8_t ilbState(uint32_t state);
}  // namespace anls
