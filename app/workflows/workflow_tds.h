// The vehicle-distribution (TDS) workflow's command bodies and result section, shared by the
// workflow, its service and the tests. "ISET": rule count, 4 spare bytes, 560-byte entries.
// "TCAL": point count, 4 spare bytes, the address of the points (x, y as 32 bits each), the
// vehicle number answered. Result: one fmm section (area type 24, id 0) of 972 + 896 bytes:
// {896, input time, frame sequence, event count, 60 zero bytes, 16 events of 56 bytes {rule id,
// rule type, lastNum, 0, second-rule mark (byte 16), second-rule alarm (byte 18)}}.
#pragma once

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

/* One smoothing step of a region's vehicle number: the new estimate from the counted number and
 * the previous estimate, and its rounded value (lastNum). */
float WKFL_tdsSmooth(float previous, int32_t counted, int32_t* lastNum);

#ifdef __cplusplus
}
#endif
