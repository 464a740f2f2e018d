// The traffic-incident service object ("Tid" and "Rdd", interface slot 17): its scene, calibration,
// rule and snapshot bodies with the 16-bit incident-type table, and the one result record of its
// workflow. The command header, packet handling and record positions are the gate design's.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/TrafficService.h"

extern "C" {

#define TID_MAX_LANES 8
#define TID_MAX_RULES 68
#define TID_MAX_SHOTS 48
#define TID_MAX_EVENTS 32
#define TID_MAX_OBJECTS 64
#define TID_EVENT_OBJECTS 32
#define TID_EVENTS_AT 316
#define TID_EVENT_BYTES 1180
#define TID_UNKNOWN_TYPE 547

/* A polyline of at most 30 points. */
typedef AnlsRegion30 TidPolyline;

/* One "ISCE" lane, 264 bytes. */
typedef struct {
    uint8_t laneNumber, afterDetectLine, leftType, rightType;
    TidPolyline left;
    TidPolyline right;
    TrafficLine16 detect;
    uint8_t directionMask;
    uint8_t pad[3];
} TidLane;
typedef struct {
    uint32_t laneNum;
    TidLane lanes[TID_MAX_LANES];
} TidSceneBody;

/* One "ISET" entry, 152 bytes. */
typedef struct {
    uint8_t enable, ruleId, algType, laneNumber, param5, sensitivity;
    uint8_t pad6[2];
    AnlsRegion30 region;
    uint8_t words[20]; /* from 132: the parameter words of the type */
} TidRuleEntry;
typedef struct {
    uint32_t count;
    TidRuleEntry rules[TID_MAX_RULES];
} TidRuleBody;

typedef struct {
    uint32_t count;
    TrafficShotEntry entries[TID_MAX_RULES];
} TidShotBody;

/* The result record: head with lane records, then the events. */
typedef struct {
    uint32_t dataLen; /* bytes from 316: events, then the extra data */
    uint32_t extraLen;
    uint32_t eventNum;
    uint32_t word12;
    uint32_t frameSeq;
    uint32_t word20;
    uint32_t laneNum;
    TrafficLaneWords lanes[TID_MAX_LANES];
} TidResultHead;
typedef struct {
    uint32_t id, type, subType, word12;
    int16_t left, top, right, bottom;
    float width, height, area;
} TidResultObject;
typedef struct {
    uint32_t ruleId;
    uint16_t algType;
    uint16_t pad6;
    uint32_t objNum;
    uint32_t indexInGroup;
    uint32_t byte3;
    uint32_t mark;
    uint32_t state;
    TidResultObject objects[TID_EVENT_OBJECTS];
} TidResultEvent;

int ANLS_tidCreate(void* node, void** object, void* params);

}  // extern "C"

static_assert(offsetof(TidLane, left) == 4, "tid lane left line");
static_assert(offsetof(TidLane, right) == 128, "tid lane right line");
static_assert(offsetof(TidLane, detect) == 252, "tid lane detect line");
static_assert(offsetof(TidLane, directionMask) == 260, "tid lane direction mask");
static_assert(sizeof(TidLane) == 264, "tid lane");
static_assert(sizeof(TidSceneBody) == 2116, "tid ISCE body without its tail");
static_assert(offsetof(TidRuleEntry, region) == 8, "tid rule region");
static_assert(offsetof(TidRuleEntry, words) == 132, "tid rule words");
static_assert(sizeof(TidRuleEntry) == 152, "tid rule entry");
static_assert(sizeof(TidRuleBody) == 10340, "tid ISET body");
static_assert(sizeof(TidShotBody) == 4084, "tid SHOT body");
static_assert(offsetof(TidResultHead, frameSeq) == 16, "tid frame sequence");
static_assert(offsetof(TidResultHead, laneNum) == 24, "tid lane count");
static_assert(offsetof(TidResultHead, lanes) == 28, "tid lane records");
static_assert(sizeof(TidResultHead) == TID_EVENTS_AT, "tid result head");
static_assert(sizeof(TidResultObject) == 36, "tid result object");
static_assert(offsetof(TidResultEvent, objNum) == 8, "tid event object count");
static_assert(offsetof(TidResultEvent, state) == 24, "tid event state");
static_assert(offsetof(TidResultEvent, objects) == 28, "tid event objects");
static_assert(sizeof(TidResultEvent) == TID_EVENT_BYTES, "tid result event");

namespace anls {
// The incident table: the 16-bit application type of an algorithm type 1..14 (547 when outside),
// and the algorithm type of an application type (0 when outside).
int tidAppType(uint32_t algType);
int tidAlgType(uint32_t appType);
}  // namespace anls
