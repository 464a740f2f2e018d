// The traffic-facility and road-collapse service object ("Tfom", interface slot 26): its rule and
// reference-picture commands and the raw result it reads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"

extern "C" {

#define TFOM_SLOT 26
#define TFOM_MAX_RULES 24
#define TFOM_MAX_EVENTS 24
#define TFOM_MAX_OBJECTS 64
#define TFOM_EVENT_OBJECTS 32
#define TFOM_RAW_BYTES 8192
#define TFOM_RULE_FACILITY 499
#define TFOM_RULE_COLLAPSE 514
#define TFOM_PATH_MAX 127

/* The reference-picture record of setVideoAnalysePicConfig. */
typedef struct {
    uint64_t word0;
    uint64_t word1;
    const char* picturePath;
} TfomPicConfig;

/* "PCFG", 136 bytes. */
typedef struct {
    uint64_t word1;
    char path[128];
} TfomPicBody;

/* One "ISET" rule record, 136 bytes. */
typedef struct {
    uint8_t enable;
    uint8_t ruleId;
    uint8_t kind; /* 1 facility (499), 2 collapse (514) */
    uint8_t sensitivity;
    uint32_t alarmThreshold;
    uint32_t repeatAlarmTime;
    AnlsRegion30 region;
} TfomRuleRecord;

typedef struct {
    uint32_t count;
    TfomRuleRecord rules[TFOM_MAX_RULES];
} TfomRuleBody;

/* The raw result: a 20-byte head, then the events of 528 bytes. */
typedef struct {
    uint32_t length; /* t: bytes after this head */
    uint32_t rawLen; /* L: the last L of those bytes */
    uint32_t eventNum;
    uint32_t word12;
    uint32_t frameSeq;
} TfomResultHead;
typedef struct {
    uint32_t id;
    uint32_t algType;
    int16_t left, top, right, bottom;
} TfomResultObject;
typedef struct {
    uint32_t ruleId;
    uint32_t inRuleType; /* 1 -> 499, 2 -> 514 */
    uint32_t mark;
    uint32_t objNum;
    TfomResultObject objects[TFOM_EVENT_OBJECTS];
} TfomResultEvent;

int ANLS_tfomCreate(void* node, void** object, void* params);

}  // extern "C"

static_assert(offsetof(TfomPicConfig, picturePath) == 16, "Tfom picture record");
static_assert(sizeof(TfomPicBody) == 136, "Tfom PCFG body");
static_assert(sizeof(TfomRuleRecord) == 136, "Tfom rule record");
static_assert(offsetof(TfomRuleRecord, region) == 12, "Tfom rule region");
static_assert(sizeof(TfomRuleBody) == 3268, "Tfom ISET body");
static_assert(sizeof(TfomResultHead) == 20, "Tfom result head");
static_assert(sizeof(TfomResultObject) == 16, "Tfom result object");
static_assert(sizeof(TfomResultEvent) == 528, "Tfom result event");
static_assert(offsetof(TfomResultEvent, objects) == 16, "Tfom event objects");
