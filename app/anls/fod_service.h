// The power-line foreign-object service object ("Fod", interface slot 23): its commands and the
// two sections of its workflow's result block.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"

extern "C" {

#define FOD_SLOT 23
#define FOD_ALG_TYPE 88
#define FOD_RULE_TYPE 233
#define FOD_MAX_EVENTS 100
#define FOD_RAW_BYTES 8192
#define FOD_RESULT_HEAD 68

typedef struct {
    int32_t x, y;
} FodPoint;

/* "ISCN", 244 bytes. */
typedef struct {
    uint8_t pointNum;
    uint8_t pad[3];
    FodPoint points[30];
} FodRegionBody;

/* "ISET", 20 bytes, one rule a message. */
typedef struct {
    uint8_t index;
    uint8_t count;
    uint8_t enable;
    uint8_t ruleId;
    uint32_t powerLine; /* 1 for rule type 233 */
    uint32_t sensitivity;
    uint32_t duration;
    uint32_t repeatInterval;
} FodRuleBody;

/* Section 0: the result head, then the events from 68. */
typedef struct {
    uint32_t word0;
    uint32_t rawLen;
    uint32_t eventNum;
    uint32_t word12;
    uint32_t frameSeq;
    uint8_t pad20[48];
} FodResultHead;
typedef struct {
    uint32_t ctrlMask;
    uint32_t ruleKind; /* 1: power line */
    uint32_t ruleId;
    uint32_t indexInGroup;
    uint32_t objId;
    uint32_t objType;
    int32_t left, top, right, bottom;
} FodEvent;

int ANLS_fodCreate(void* node, void** object, void* params);

}  // extern "C"

static_assert(sizeof(FodRegionBody) == 244, "Fod ISCN body");
static_assert(offsetof(FodRegionBody, points) == 4, "Fod ISCN points");
static_assert(sizeof(FodRuleBody) == 20, "Fod ISET body");
static_assert(offsetof(FodRuleBody, sensitivity) == 8, "Fod sensitivity");
static_assert(offsetof(FodRuleBody, repeatInterval) == 16, "Fod repeat interval");
static_assert(sizeof(FodResultHead) == FOD_RESULT_HEAD, "Fod result head");
static_assert(offsetof(FodResultHead, frameSeq) == 16, "Fod frame sequence");
static_assert(sizeof(FodEvent) == 40, "Fod event");
static_assert(offsetof(FodEvent, left) == 24, "Fod event box");
