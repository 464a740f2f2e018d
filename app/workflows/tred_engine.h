// The road-events workflow's judgement, apart from its plug-in and threads: the rule and shot
// tables ("ISET", "SHOT"), the tracked objects with their trace rings, the stay, approach and fog
// rules, lost objects, the cascade link check, the thrown-object alerts, the idle event and the
// result section (92-byte head, 80-byte events, the object part). Every step takes the time as
// an argument, so the rules run the same on the camera's clock and on a driven one.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TRED_MAX_RULES 24u
#define TRED_RULE_BYTES 140u
#define TRED_SHOT_BYTES 60u
#define TRED_RULE_POINTS 30u
#define TRED_MAX_SHOTS 10u
#define TRED_MAX_OBJS 150u
#define TRED_MAX_DETS 100u
#define TRED_MAX_EVENTS 32u
#define TRED_HEAD_BYTES 92u
#define TRED_EVENT_BYTES 80u
#define TRED_OBJ_HEAD_BYTES 32u
#define TRED_OBJ_BYTES 36u
#define TRED_RESULT_BYTES 6796u
#define TRED_LINK_TIMEOUT_MS 60000u
#define TRED_KIND_THROW 69u
#define TRED_KIND_ROAD 84u

/* Processing modes. */
#define TRED_MODE_ANALYSE 1u
#define TRED_MODE_LOCATE 2u
#define TRED_MODE_LOCATED 3u

/* Section head offsets. */
#define TRED_SEC_BODY_LEN 0u
#define TRED_SEC_OBJ_LEN 4u
#define TRED_SEC_EVENTS 8u
#define TRED_SEC_FRAME_SEQ 20u
#define TRED_SEC_ALERTS_TAKEN 24u

typedef struct {
    uint8_t enable, ruleId, ruleType, throwParam, noLocate;
    uint32_t pointNum;
    int16_t pts[TRED_RULE_POINTS][2];
    uint32_t param1, param2;
    uint8_t raw[TRED_RULE_BYTES];
} TRED_RULE;

typedef struct {
    uint32_t shotCount;
    uint32_t interval[TRED_MAX_SHOTS];
    uint8_t snapType[TRED_MAX_SHOTS];
    uint8_t ruleId, ruleType;
} TRED_SHOT;

typedef struct {
    uint32_t state; /* 0 none, 1 alarm, 2 ended */
    uint32_t shotCount;
    uint32_t snapType;
    const TRED_RULE* rule;
    const TRED_SHOT* shot;
    uint32_t firstSeen, lastSeen;
    uint8_t isStatic;
    uint32_t moveCount;
    int32_t refX, refY;
    uint32_t linkRetry, linkStart, linkState;
} TRED_ALARM;

typedef struct TRED_LINK {
    struct TRED_LINK* next;
    struct TRED_LINK* prev;
} TRED_LINK;

typedef struct {
    TRED_LINK lk;  /* object list */
    TRED_LINK loc; /* location list */
    uint32_t time;
    uint32_t ringNum, ringOldest, ringNewest;
    int32_t rx[10], ry[10];
    uint32_t id;
    uint8_t rules[TRED_MAX_RULES];
    uint32_t ruleNum;
    int16_t box[4];
    uint64_t type;
    uint32_t state;
    uint32_t approachCnt;
    TRED_ALARM alarms[5];
    TRED_ALARM* cur;
    char uuid[25];
    uint8_t inUse;
} TRED_OBJ;

/* A tracker output entry as the engine takes it. */
typedef struct {
    uint32_t id;
    int16_t box[4];
    uint8_t state; /* 1 new, 2 updated, 3 lost */
    uint32_t ruleNum;
    int32_t ruleIds[32];
    uint64_t type;
} TRED_TRACK;

/* A detection of the current item. */
typedef struct {
    uint32_t id, type, state;
    int16_t box[4];
} TRED_DET;

typedef struct {
    int32_t chn;
    uint8_t cascade;    /* 2: linked to another camera */
    uint8_t locEnabled; /* the channel has PTZ location */
    uint32_t fps;
    uint32_t mode;
    uint32_t rulesTotal;
    TRED_RULE rules[TRED_MAX_RULES];
    uint32_t shotsTotal;
    TRED_SHOT shots[TRED_MAX_RULES];
    uint32_t lastFog;
    TRED_OBJ objs[TRED_MAX_OBJS];
    TRED_LINK objHead, locHead;
    volatile uint8_t printResult;
} TRED_ENGINE;

/* A result section under construction: buf holds TRED_RESULT_BYTES. */
typedef struct {
    uint8_t* buf;
    uint32_t cap;
} TRED_SEC;

void TRED_engineInit(TRED_ENGINE* e, int32_t chn, uint8_t cascade, uint8_t locEnabled,
                     uint32_t fps);
/* "ISET": count (at most 24) and its 140-byte rules within len; -1 keeps the old rules. The
 * tracker regions (rules of type 1..4 with more than 2 points) go to regions / *regionNum. */
int TRED_setRules(TRED_ENGINE* e, const uint8_t* body, uint32_t len);
/* "SHOT": count (at most 24) and its 60-byte records within len; more than 10 shots refused. */
int TRED_setShots(TRED_ENGINE* e, const uint8_t* body, uint32_t len);
/* Returns every tracked object and empties both lists. */
void TRED_clearObjects(TRED_ENGINE* e);
/* The head of the location list, or NULL. */
TRED_OBJ* TRED_locHead(TRED_ENGINE* e);
void TRED_locUnlink(TRED_OBJ* o);
/* The number of objects on the object list. */
uint32_t TRED_objectCount(const TRED_ENGINE* e);

void TRED_secInit(TRED_SEC* s, uint32_t frameSeq);
/* Appends an event; -1 at 32 events. */
int TRED_secAddEvent(TRED_SEC* s, const uint8_t ev[TRED_EVENT_BYTES]);

/* One frame of tracking: the tracker output updates the objects, then (cascade without location)
 * the link check, then the stay / approach rules and lost objects, all events into s. Returns 0,
 * or -1 when an object record could not be had (the rules still ran). */
int TRED_trackFrame(TRED_ENGINE* e, const TRED_TRACK* out, uint32_t n, uint32_t nowMs, TRED_SEC* s);
/* The fog rule for a fog level 0..4 (negative: the item carried no visibility). */
void TRED_fog(TRED_ENGINE* e, int level, uint32_t nowMs, TRED_SEC* s);
/* The thrown-object alerts: each alert object of a rule of the table becomes an event, unless its
 * box matches a detected pedestrian or vehicle (types 1, 2, 17, 27, 28) within 9 pixels, which ends
 * the frame's alerts. Sets the head's alerts-taken word and the body length. */
typedef struct {
    uint32_t ruleId;
    uint32_t id, type, state;
    int16_t box[4];
} TRED_ALERT_OBJ;
void TRED_thrownAlerts(TRED_ENGINE* e, const TRED_ALERT_OBJ* a, uint32_t n, const TRED_DET* dets,
                       uint32_t nd, TRED_SEC* s);
/* The idle event when the frame has none and no object still waits for shots. */
void TRED_idle(TRED_ENGINE* e, TRED_SEC* s);
/* The object part after the events (one record per detection, at most 100); sets the lengths.
 * kind: the algorithm kind (69, 84). */
void TRED_objectPart(TRED_SEC* s, uint32_t kind, const TRED_DET* dets, uint32_t nd);
/* The first event with state 1 and dectState 1, 3 or 6: 1 when one asks for a snapshot. */
int TRED_wantsSnap(const TRED_SEC* s);
/* "SGTS": the head of the location list must match {objId, ruleId, indexInGroup}; its link
 * state becomes state. 0 or -1. */
int TRED_linkState(TRED_ENGINE* e, uint32_t objId, uint32_t ruleId, uint32_t index, uint32_t state);
/* The located event of the head (dectState 6), written into s; the head leaves the location list
 * and the mode becomes 1. Returns 1 when the rule has no no-location flag (the workflow then
 * switches itself off), 0 when it has, -1 without a head. */
int TRED_located(TRED_ENGINE* e, TRED_SEC* s);

#ifdef __cplusplus
}
#endif
