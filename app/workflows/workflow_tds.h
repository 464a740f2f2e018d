// The vehicle-distribution (TDS) workflow's command bodies and result section, shared by the
// workflow, its service and the tests. "ISET": rule count, 4 spare bytes, 560-byte entries.
// "TCAL": point count, 4 spare bytes, the address of the points (x, y as 32 bits each), the
// vehicle number answered. Result: one fmm section (area type 24, id 0) of 972 + 896 bytes:
// {896, input time, frame sequence, event count, 60 zero bytes, 16 events of 56 bytes {rule id,
// rule type, lastNum, 0, second-rule mark (byte 16), second-rule alarm (byte 18)}}.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TDS_ENTRY_BYTES 560u
#define TDS_RULES_MAX 10
#define TDS_RULE_CAP 20u
#define TDS_EVENTS_MAX 16u
#define TDS_REGION_POINTS 30u
#define TDS_AREA_TYPE 24u
#define TDS_RECORD_BYTES 972u
#define TDS_EVENT_AREA 896u
#define TDS_EVENT_BYTES 56u
#define TDS_EVENTS_AT 76u
#define TDS_SECOND_ID 100u
#define TDS_TCAL_MIN 3u
#define TDS_TCAL_MAX 30u

typedef struct {
    uint32_t pointNum;
    uint32_t reserved;
    const int32_t* points; /* pointNum x {x, y} */
    uint32_t vehicleNum;   /* answered */
} TDS_TCAL_BODY;

/* "ISCE": the camera height. */
typedef struct {
    int32_t cameraHeightCm;
} TDS_ISCE_BODY;

/* The dynamic-region query given to the plug-in (0x2035, 256 bytes): the region of "TCAL" on the
 * 0..1023 scale and the buffer for the objects in it; the plug-in answers the vehicle number. */
typedef struct {
    uint32_t byteSize; /* 256 */
    uint32_t type;     /* 0x2035 */
    uint32_t cameraId; /* 0 */
    uint32_t pointNum; /* 12 */
    int16_t points[TDS_TCAL_MAX][2];
    uint32_t objType;    /* 136: 4, vehicles */
    uint32_t objMax;     /* 140: the dynamic-object buffer's room */
    uint8_t* objs;       /* 144: 216-byte objects, filled by the plug-in */
    uint32_t vehicleNum; /* 152: answered */
    uint8_t reserved156[100];
} TDS_DYN_QUERY;

/* The "ISET" body's head; TDS_RULES_MAX entries follow. */
typedef struct {
    int32_t ruleSum;
    uint32_t reserved;
} TDS_ISET_HEAD;

/* An "ISET" rule entry (the body: rule count, 4 spare bytes, TDS_RULES_MAX entries). */
typedef struct {
    uint32_t ruleId;
    uint32_t ruleType; /* 197 road, 198 park */
    uint32_t enable;
    uint32_t detectNum;
    int32_t detect[32][2];
    uint32_t roiNum;    /* 272: the region the rule takes, at most TDS_REGION_POINTS */
    int32_t roi[32][2]; /* 276: x, y on the 0..8191 scale */
    uint8_t reserved532[12];
    uint16_t carNumberEnable;    /* 544: the region has a second rule */
    uint16_t carNumberThreshold; /* 546: the second rule's vehicle number */
    union {                      /* 548: by rule type */
        uint32_t alarmInterval;  /* park (198): the second rule's repeat */
        struct {
            uint16_t minDuration;    /* road (197): the second rule's first time, minutes */
            uint16_t carQueueEnable; /* 550 */
        } road;
    };
    uint16_t carQueueThreshold;
    uint16_t reserved554;
    uint32_t roadAlarmInterval; /* 556 */
} TDS_RULE_ENTRY;

/* An event of the result record. */
typedef struct {
    uint32_t ruleId;
    uint32_t ruleType; /* the rule entry's */
    uint32_t lastNum;  /* the smoothed vehicle number */
    uint32_t reserved12;
    uint8_t secondRule; /* 16: the region has a second rule */
    uint8_t reserved17;
    uint8_t secondAlarm; /* 18: and its alert came */
    uint8_t reserved19[37];
} TDS_EVENT;

/* The result record; the event area of TDS_EVENT_AREA zero bytes follows it. */
typedef struct {
    uint32_t eventArea; /* TDS_EVENT_AREA */
    uint32_t inputTime;
    uint32_t frameSeq;
    uint32_t eventNum;
    uint8_t reserved16[60];
    TDS_EVENT events[TDS_EVENTS_MAX]; /* 76 */
} TDS_RECORD;

/* One smoothing step of a region's vehicle number: the new estimate from the counted number and
 * the previous estimate, and its rounded value (lastNum). */
float WKFL_tdsSmooth(float previous, int32_t counted, int32_t* lastNum);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(TDS_RULE_ENTRY) == TDS_ENTRY_BYTES &&
                  offsetof(TDS_RULE_ENTRY, roiNum) == 272 && offsetof(TDS_RULE_ENTRY, roi) == 276 &&
                  offsetof(TDS_RULE_ENTRY, carNumberEnable) == 544 &&
                  offsetof(TDS_RULE_ENTRY, alarmInterval) == 548 &&
                  offsetof(TDS_RULE_ENTRY, road.minDuration) == 548 &&
                  offsetof(TDS_RULE_ENTRY, road.carQueueEnable) == 550 &&
                  offsetof(TDS_RULE_ENTRY, carQueueThreshold) == 552 &&
                  offsetof(TDS_RULE_ENTRY, roadAlarmInterval) == 556,
              "rule entry");
static_assert(sizeof(TDS_ISET_HEAD) == 8 && sizeof(TDS_ISCE_BODY) == 4, "rule head, scene");
static_assert(sizeof(TDS_DYN_QUERY) == 256 && offsetof(TDS_DYN_QUERY, pointNum) == 12 &&
                  offsetof(TDS_DYN_QUERY, points) == 16 &&
                  offsetof(TDS_DYN_QUERY, objType) == 136 &&
                  offsetof(TDS_DYN_QUERY, objMax) == 140 && offsetof(TDS_DYN_QUERY, objs) == 144 &&
                  offsetof(TDS_DYN_QUERY, vehicleNum) == 152,
              "dynamic-region query");
static_assert(sizeof(TDS_EVENT) == TDS_EVENT_BYTES && offsetof(TDS_EVENT, secondRule) == 16 &&
                  offsetof(TDS_EVENT, secondAlarm) == 18,
              "event");
static_assert(sizeof(TDS_RECORD) == TDS_RECORD_BYTES && offsetof(TDS_RECORD, eventNum) == 12 &&
                  offsetof(TDS_RECORD, events) == TDS_EVENTS_AT,
              "result record");
#endif
