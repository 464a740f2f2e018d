// The road-events service object ("Tred", interface slot 15): road blocks, road works, pedestrians,
// accidents, thrown objects and fog, with PTZ-linked tracking like the parking service. Its own
// bodies and its result section; the rest is the gate design's and the parking service's.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/park_service.h"

extern "C" {

#define TRED_MAX_RULES 24
#define TRED_MAX_EVENTS 50
#define TRED_MAX_OBJECTS 100
#define TRED_ALARMS_AT 92
#define TRED_ALARM_BYTES 80

/* "ISCE", 232 bytes: lanes with their left and right lines only. */
typedef struct {
    uint16_t laneNum;
    TrafficLane lanes[4];
    uint8_t pad226[6];
} TredSceneBody;

/* One "ISET" entry, 140 bytes. */
typedef struct {
    uint8_t enable, ruleId, algType, laneNumber, param5, sensitivity, noZoomFlag, snapMotorcycle;
    AnlsRegion30 region;
    uint32_t word132;
    uint32_t word136;
} TredRuleEntry;
typedef struct {
    uint32_t count;
    TredRuleEntry rules[TRED_MAX_RULES];
} TredRuleBody;

/* One "SHOT" entry, 60 bytes. */
typedef struct {
    int32_t total;
    uint32_t intervals[10];
    uint8_t shotTypes[10];
    uint8_t ruleId;
    uint8_t algType;
    uint8_t extra;
    uint8_t pad57[3];
} TredShotEntry;
typedef struct {
    uint32_t count;
    TredShotEntry entries[TRED_MAX_RULES];
} TredShotBody;

/* The result section: the parking service's 92-byte head, then 80-byte alarms and linked tracks. */
typedef struct {
    uint32_t ruleId, algType, word8, indexInGroup, byte3, mark, state;
    char uuid[24];
    uint32_t objId;
    uint32_t objType;
    uint32_t word60;
    int16_t left, top, right, bottom;
    uint32_t fogFlag;
    uint16_t fogLevel;
    uint16_t pad78;
} TredAlarm;

int ANLS_tredCreate(void* node, void** object, void* params);

}  // extern "C"

static_assert(offsetof(TredSceneBody, lanes) == 2, "road events lanes");
static_assert(sizeof(TredSceneBody) == 232, "road events ISCE body");
static_assert(offsetof(TredRuleEntry, region) == 8, "road events region");
static_assert(offsetof(TredRuleEntry, word132) == 132, "road events words");
static_assert(sizeof(TredRuleEntry) == 140, "road events rule entry");
static_assert(sizeof(TredRuleBody) == 3364, "road events ISET body");
static_assert(offsetof(TredShotEntry, shotTypes) == 44, "road events shot types");
static_assert(offsetof(TredShotEntry, ruleId) == 54, "road events shot rule id");
static_assert(offsetof(TredShotEntry, extra) == 56, "road events shot extra byte");
static_assert(sizeof(TredShotEntry) == 60, "road events shot entry");
static_assert(sizeof(TredShotBody) == 1444, "road events SHOT body");
static_assert(offsetof(TredAlarm, uuid) == 28, "road events alarm uuid");
static_assert(offsetof(TredAlarm, objId) == 52, "road events alarm object");
static_assert(offsetof(TredAlarm, left) == 64, "road events alarm box");
static_assert(offsetof(TredAlarm, fogFlag) == 72, "road events fog flag");
static_assert(offsetof(TredAlarm, fogLevel) == 76, "road events fog level");
static_assert(sizeof(TredAlarm) == TRED_ALARM_BYTES, "road events alarm");
