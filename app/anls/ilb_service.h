// The illegal-building detection service object ("Ilb", interface slot 18): the one rule command it
// sends to its workflow and the raw result records it reads, with the type tables between the
// application's codes and the algorithm's.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"

extern "C" {

#define ILB_SLOT 18
#define ILB_MAX_RULES 32
#define ILB_MAX_OBJ_TYPES 7
#define ILB_MAX_OBJECTS 32
#define ILB_RAW_BYTES 8192
#define ILB_RULE_TYPE 227
#define ILB_FUNCTION_TYPE 0x10083u

/* "ISET" rule record, 180 bytes. */
typedef struct {
    uint32_t enable;
    uint32_t ruleId;
    uint32_t functionType;
    uint32_t words[3];
    AnlsRegion30 region;
    uint32_t objTypeNum;
    uint32_t objTypes[ILB_MAX_OBJ_TYPES];
} IlbRuleRecord;

typedef struct {
    uint32_t count;
    IlbRuleRecord rules[ILB_MAX_RULES];
} IlbRuleBody;

/* The raw result: a 16-byte head, then the objects; raw data at the end of the w bytes. */
typedef struct {
    uint32_t length; /* w: bytes after this head */
    uint32_t rawLen; /* L: the last L of those bytes */
    uint32_t objNum;
    uint32_t frameSeq;
} IlbResultHead;
typedef struct {
    uint32_t ruleId;
    uint32_t byte2;
    uint32_t byte3;
    uint32_t pad12[2];
    uint32_t objId;
    int32_t algType;
    int32_t subType;
    uint32_t state;
    int16_t left, top, right, bottom;
    uint32_t pad44;
} IlbResultObject;

int ANLS_ilbCreate(void* node, void** object, void* params);

}  // extern "C"

static_assert(sizeof(IlbRuleRecord) == 180, "Ilb rule record");
static_assert(offsetof(IlbRuleRecord, words) == 12, "Ilb rule words");
static_assert(offsetof(IlbRuleRecord, region) == 24, "Ilb rule region");
static_assert(offsetof(IlbRuleRecord, objTypeNum) == 148, "Ilb rule object types");
static_assert(offsetof(IlbRuleRecord, objTypes) == 152, "Ilb rule object types");
static_assert(sizeof(IlbRuleBody) == 5764, "Ilb ISET body");
static_assert(sizeof(IlbResultHead) == 16, "Ilb result head");
static_assert(sizeof(IlbResultObject) == 48, "Ilb result object");
static_assert(offsetof(IlbResultObject, objId) == 20, "Ilb object id");
static_assert(offsetof(IlbResultObject, state) == 32, "Ilb object state");
static_assert(offsetof(IlbResultObject, left) == 36, "Ilb object box");

namespace anls {
// The Ilb tables, for the tests: the application type of an algorithm type (-1 when none), the
// algorithm type of an application type (-1), the application sub-type, the application state.
int ilbAppType(int32_t algType);
int ilbAlgType(uint32_t appType);
uint8_t ilbSubType(int32_t algType, int32_t subType);
uint8_t ilbState(uint32_t state);
}  // namespace anls
