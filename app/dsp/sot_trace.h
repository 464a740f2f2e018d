// Object traces: per tracked object a short ring of its boxes, a filtered state and a still or
// moving status, kept in a keyed record store.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    int16_t left, top, right, bottom;
} SOT_BOX;

typedef struct {
    uint32_t expiryMs;
    uint8_t traceLen;
    uint8_t pad;
    uint16_t objCapacity;
    uint16_t hysteresis;
} SOT_TRACE_PARAM;

#define SOT_ACTION_NEW 1
#define SOT_ACTION_UPDATE 2
#define SOT_ACTION_GONE 3

typedef struct {
    uint32_t objId;
    uint8_t action;
    uint8_t pad[3];
    SOT_BOX box;
    int32_t state; /* 1 or 2 */
} SOT_TRACE_OBJ;   /* 20 bytes */

typedef struct {
    int16_t x, y;
} SOT_SPEED;

typedef struct SOT_TRACE SOT_TRACE;

int SOT_traceCreate(const SOT_TRACE_PARAM* param, SOT_TRACE** handle);
int SOT_traceUpdate(SOT_TRACE* h, const SOT_TRACE_OBJ* objs, uint32_t count);
int SOT_traceReset(SOT_TRACE* h);
int SOT_traceGetSpeed(SOT_TRACE* h, uint32_t objId, SOT_SPEED* speed);
int SOT_traceGetState(SOT_TRACE* h, uint32_t objId, int32_t* state);
int SOT_traceGetMotion(SOT_TRACE* h, uint32_t objId, int32_t* status);
int SOT_traceDestroy(SOT_TRACE* h);

#ifdef __cplusplus
}
#endif
