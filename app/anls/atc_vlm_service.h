// The left and moved object service object ("Atc", interface slot 29): its region and rule
// commands and the raw result entries of its workflow.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"

extern "C" {

#define ATC_SLOT 29
#define ATC_MAX_RULES 16
#define ATC_MAX_TYPES 24
#define ATC_MAX_MASKS 10
#define ATC_MAX_ENTRIES 128
#define ATC_RAW_BYTES 8192
#define ATC_RULE_LEFT 236
#define ATC_RULE_MOVE 237

/* "ISCN", 2504 bytes. */
typedef struct {
    uint32_t sensitivity;
    uint32_t pad4;
    uint32_t detectNum;
    AnlsRegion30 detect;
    uint8_t pad136[1120];
    uint32_t maskNum;
    AnlsRegion30 masks[ATC_MAX_MASKS];
} AtcModuleBody;

/* One "ISET" rule record, 400 bytes. */
typedef struct {
    uint32_t ruleId;
    uint32_t enable;
    uint32_t sensitivity;
    uint32_t word48;
    uint32_t word52;
    uint32_t kind; /* 2 left, 1 moved */
    uint32_t sceneWord;
    uint32_t typeNum;
    uint32_t types[ATC_MAX_TYPES];
    uint32_t filterClass;
    uint8_t pad132[104];
    uint32_t filterMode;
    uint32_t sizeFlag;
    uint16_t sizes[4];
    uint32_t rangeMin;
    uint32_t rangeMax;
    uint8_t pad260[12];
    AnlsRegion30 region;
    uint8_t pad396[4];
} AtcRuleRecord;

typedef struct {
    uint32_t count;
    uint32_t pad;
    AtcRuleRecord rules[ATC_MAX_RULES];
} AtcRuleBody;

/* The caller's object filter of a rule. */
typedef struct {
    uint32_t word0; /* low byte: kind; 0x10000, 0x20000, 0x40000: mode flags; byte 1: a flag */
    uint32_t sizes[4];
} AtcObjectFilter;

/* The raw result: a 16-byte head, then the entries. */
typedef struct {
    uint32_t length; /* v: bytes after this head */
    uint32_t rawLen; /* L: the last L of those bytes */
    uint32_t entryNum;
    uint32_t frameSeq;
} AtcResultHead;
typedef struct {
    uint32_t ruleId;
    uint32_t type; /* 1 moved, 2 left */
    uint32_t eventWord;
    uint32_t pad12;
    uint32_t objId;
    uint32_t objType;
    uint32_t state;
    uint32_t pad28;
    int32_t cx, cy, width, height;
    uint8_t pad48[16];
} AtcResultEntry;

int ANLS_atcCreate(void* node, void** object, void* params);

}  // extern "C"

static_assert(offsetof(AtcModuleBody, detect) == 12, "Atc detect region");
static_assert(offsetof(AtcModuleBody, maskNum) == 1256, "Atc mask count");
static_assert(offsetof(AtcModuleBody, masks) == 1260, "Atc masks");
static_assert(sizeof(AtcModuleBody) == 2500, "Atc ISCN body without its last word");
static_assert(sizeof(AtcRuleRecord) == 400, "Atc rule record");
static_assert(offsetof(AtcRuleRecord, kind) == 20, "Atc rule kind");
static_assert(offsetof(AtcRuleRecord, types) == 32, "Atc type list");
static_assert(offsetof(AtcRuleRecord, filterClass) == 128, "Atc filter class");
static_assert(offsetof(AtcRuleRecord, filterMode) == 236, "Atc filter mode");
static_assert(offsetof(AtcRuleRecord, sizes) == 244, "Atc filter sizes");
static_assert(offsetof(AtcRuleRecord, rangeMin) == 252, "Atc filter range");
static_assert(offsetof(AtcRuleRecord, region) == 272, "Atc rule region");
static_assert(sizeof(AtcRuleBody) == 6408, "Atc ISET body");
static_assert(sizeof(AtcResultHead) == 16, "Atc result head");
static_assert(sizeof(AtcResultEntry) == 64, "Atc result entry");
static_assert(offsetof(AtcResultEntry, cx) == 32, "Atc entry centre");
