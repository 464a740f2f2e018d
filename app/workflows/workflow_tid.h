// The traffic-incident (TID) workflow's command bodies and result section, shared by the
// workflow, its service and the tests. Result section (42,220 bytes at most): a 316-byte head
// {body length after the head, object part length, event count, time ms, frame sequence, 1, flow
// record count, 8 flow records of 36 bytes}, events of 1,180 bytes {rule id, rule type, object
// count, 1, 1, dectState, state, 32 objects of 36 bytes {id, type, sub-type, state, l, t, r, b,
// width, height, area}}, then the object part (32-byte head {class type + 64, 0, length, count}).
#pragma once

#include <stdint.h>

#include "app/workflows/wkfl_traffic.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TID_RESULT_SIZE 42220u
#define TID_HEAD_BYTES 316u
#define TID_FLOW_BYTES 36u
#define TID_FLOWS_MAX 8u
#define TID_EVENT_BYTES 1180u
#define TID_EVENTS_MAX 32u
#define TID_EVENT_OBJS 32u
#define TID_RULES_MAX 68u
#define TID_RULE_BYTES 152u
#define TID_ISET_BYTES 10340u
#define TID_INCIDENT_RULES 48u
#define TID_SUB_RULES 10u
#define TID_LANES_MAX 8u
#define TID_LANE_BYTES 264u
#define TID_ISCE_BYTES 2124u
#define TID_SHOT_BYTES 4084u
#define TID_DETECTIONS_MAX 100u
#define TID_IDLE_STATE 7u

/* ---- the result section ------------------------------------------------------------------ */
typedef struct {
    uint32_t laneNumber;
    uint32_t hasVehicle;
    uint32_t vehicleNum;
    uint32_t avgSpeed;
    float spaceDist;
    uint32_t timeDist;
    float timeOccRatio;
    float spaceOccRatio;
    uint32_t queueLen;
} TidFlowRecord;
typedef struct {
    uint32_t bodyLen; /* events and object part, after the head */
    uint32_t objectLen;
    uint32_t eventCount;
    uint32_t timeMs;
    uint32_t frameSeq;
    uint32_t one;
    uint32_t flowCount;
    TidFlowRecord flows[TID_FLOWS_MAX];
} TidSectionHead;
typedef struct {
    uint32_t id, type, subType, state;
    int16_t box[4];
    float width, height, area; /* metres, square metres: objects of type 110 only */
} TidEventObject;
typedef struct {
    uint32_t ruleId;
    uint32_t ruleType;
    uint32_t objectCount;
    uint32_t one[2];
    uint32_t dectState;
    uint32_t state;
    TidEventObject objects[TID_EVENT_OBJS];
} TidEvent;
/* The object part: the traffic workflows' head (kind: class type + 64), then one object per
 * detection (box: centre x, y, half width, half height, 13 bits x 8). */
typedef WKFL_OBJ_HEAD TidObjectHead;
typedef WKFL_OBJ TidObjectEntry;

/* ---- the command bodies ------------------------------------------------------------------- */
typedef struct {
    uint32_t pointNum;
    int16_t points[30][2];
} TidPolyline;
/* A lane of "ISCE". */
typedef struct {
    uint8_t laneNumber;
    uint8_t type;
    uint8_t leftLineType;
    uint8_t rightLineType;
    TidPolyline leftLine;
    TidPolyline rightLine;
    int16_t detectLine[4];
    uint8_t directionMask;
    uint8_t mode;
    uint8_t reserved[2];
} TidLane;
typedef struct {
    uint32_t laneCount;
    TidLane lanes[TID_LANES_MAX];
    uint8_t reserved[8];
} TidLaneTable;
/* A rule of "ISET"; its type's parameters from byte 132 are read as the type needs them. */
typedef struct {
    uint8_t enable;
    uint8_t ruleId;
    uint8_t ruleType;
    uint8_t laneNumber;
    uint8_t reserved4;
    uint8_t param;
    uint8_t reserved6[2];
    TidPolyline region;
    uint8_t params[20];
} TidRule;
typedef struct {
    uint32_t rulesTotal;
    TidRule rules[TID_RULES_MAX];
} TidRuleTable;

#ifdef __cplusplus
}

#include <stddef.h>

static_assert(sizeof(TidFlowRecord) == TID_FLOW_BYTES, "flow record");
static_assert(sizeof(TidSectionHead) == TID_HEAD_BYTES && offsetof(TidSectionHead, timeMs) == 12 &&
                  offsetof(TidSectionHead, flowCount) == 24 &&
                  offsetof(TidSectionHead, flows) == 28,
              "section head");
static_assert(sizeof(TidEventObject) == 36 && offsetof(TidEventObject, box) == 16 &&
                  offsetof(TidEventObject, width) == 24,
              "event object");
static_assert(sizeof(TidEvent) == TID_EVENT_BYTES && offsetof(TidEvent, objectCount) == 8 &&
                  offsetof(TidEvent, dectState) == 20 && offsetof(TidEvent, state) == 24 &&
                  offsetof(TidEvent, objects) == 28,
              "event");
static_assert(sizeof(TidLane) == TID_LANE_BYTES && offsetof(TidLane, leftLine) == 4 &&
                  offsetof(TidLane, rightLine) == 128 && offsetof(TidLane, detectLine) == 252 &&
                  offsetof(TidLane, directionMask) == 260 && offsetof(TidLane, mode) == 261,
              "lane");
static_assert(sizeof(TidLaneTable) == TID_ISCE_BYTES, "lane table");
static_assert(sizeof(TidRule) == TID_RULE_BYTES && offsetof(TidRule, param) == 5 &&
                  offsetof(TidRule, region) == 8 && offsetof(TidRule, params) == 132,
              "rule");
static_assert(sizeof(TidRuleTable) == 4 + TID_RULES_MAX * TID_RULE_BYTES, "rule table");
#endif
