// The stereo people-counting service object ("Pc", interface slot 2): the commands of the counter,
// the result section it reads and the camera height and angle it reads back.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"
#include "app/workflows/workflow_pc.h"

extern "C" {

#define PC_SLOT 2
#define PC_EVENTS 16
#define PC_EVENT_OBJECTS 100
#define PC_OBJECTS 1600
#define PC_MASKS 4
#define PC_RAW_BYTES 131200

/* "ISET": PcRuleBody of app/workflows/workflow_pc.h. */

/* "SCAL", 132 bytes. */
typedef struct {
    uint32_t flags;
    uint32_t method;
    uint32_t pointCount;
    int16_t pts[30][2];
} PcCaliBody;

/* The counter's result section (id 0): head, then the event area from 160. The frame sequence is
 * the workflow's 32-bit one; the word behind it is the workflow's packing time, not part of it. */
typedef struct {
    uint32_t dataLen;
    uint32_t rawLen;
    uint32_t frameSeq;
    uint32_t packMs;
    uint32_t eventNum;
    uint32_t flags;
    uint32_t camHeight;
    float camAngle;
    uint8_t pad32[128];
} PcResultHead;
typedef struct {
    uint8_t ruleId;
    uint8_t ruleType;
    uint8_t pad2[2];
    uint32_t objectNum;
    uint32_t word8;
    uint32_t word12;
} PcEventHead;
typedef struct {
    uint32_t id;
    uint32_t action;
    uint32_t pad8;
    uint32_t value;
    int16_t box[4];
    uint32_t word24;
    uint32_t pad28;
    uint64_t word32;
    uint8_t pad40[8];
} PcObject;

/* getCamHeightAngle answer. */
typedef struct {
    uint32_t height;
    float angleDegrees;
} PcHeightAngle;

int ANLS_pcCreate(void* node, void** object, void* params);

}  // extern "C"

static_assert(sizeof(PcCaliBody) == 132, "calibration body");
static_assert(sizeof(PcResultHead) == 160, "result head");
static_assert(offsetof(PcResultHead, camAngle) == 28, "result angle");
static_assert(sizeof(PcEventHead) == 16, "event head");
static_assert(sizeof(PcObject) == 48, "event object");
static_assert(offsetof(PcObject, box) == 16, "object box");
static_assert(offsetof(PcObject, word32) == 32, "object word");
