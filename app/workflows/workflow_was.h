// The water-affairs workflow's result area and its judgement pieces, shared by the workflow, its
// service and the tests. Result area (264 bytes): {body length 88 or 160, extension length 0 or
// 72, 1, frame sequence}, zeros to 48, the 88-byte event record, from 136 the virtual-level
// extension; handed out are body + 48 bytes.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WAS_RESULT_SIZE 264u
#define WAS_EVENT_BYTES 88u
#define WAS_RULE_BYTES 200u
#define WAS_ISET_BYTES 208u
#define WAS_FILTER_MAX 60u

/* The reading filter: the mean of the stored readings within two population deviations. */
typedef struct {
    uint16_t head, count, len;
    float values[WAS_FILTER_MAX];
    float filtered;
} WKFL_WAS_FILTER;
/* Length n (at most 60; 0 passes readings through) and an empty store. */
void WKFL_wasFilterLen(WKFL_WAS_FILTER* f, uint32_t n);
float WKFL_wasFilter(WKFL_WAS_FILTER* f, float value);

/* The water-level state over a window of readings: 0 initialising, 1 normal, 2 drowned, 3
 * exposed. */
typedef struct {
    uint8_t state;
    uint16_t keep, window, drown, expose;
} WKFL_WAS_LEVEL;
/* One classified reading (1 normal, 2 drowned, 3 exposed); true when the window completed
 * (the caller then restarts the filter). */
int WKFL_wasLevelStep(WKFL_WAS_LEVEL* l, int flag);

/* The ruler scale step of a virtual water level from the calibration line's height dy and the
 * level span between its ends. */
float WKFL_wasRulerStep(int32_t dy, float span);

#ifdef __cplusplus
}
#endif
