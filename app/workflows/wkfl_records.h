// Records that the services send to more than one workflow: a region of at most 30 points on the
// plug-ins' 0..1023 grid (124 bytes), and the "SFMT" body.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WKFL_REGION_POINTS 30

typedef struct {
    int16_t x, y;
} WKFL_POINT16;

typedef struct {
    uint32_t num; /* at most 30 */
    WKFL_POINT16 pts[WKFL_REGION_POINTS];
} WKFL_REGION30;

/* "SFMT": the picture's new width and height and, where the module reads it, the real-view flag
 * at 9 (the body may end before it). */
typedef struct {
    uint32_t width;
    uint32_t height;
    uint8_t reserved8;
    uint8_t realView; /* 9 */
    uint8_t reserved10[2];
} WKFL_SFMT_BODY;

#ifdef __cplusplus
}

static_assert(sizeof(WKFL_POINT16) == 4, "point");
static_assert(sizeof(WKFL_REGION30) == 124 && offsetof(WKFL_REGION30, pts) == 4, "region");
static_assert(offsetof(WKFL_SFMT_BODY, height) == 4 && offsetof(WKFL_SFMT_BODY, realView) == 9,
              "format body");
#endif
