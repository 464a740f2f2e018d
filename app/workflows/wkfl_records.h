// Records that the services send to more than one workflow: a region of at most 30 points on the
// plug-ins' 0..1023 grid (124 bytes), the staffs of a "SCAL" calibration and the "SFMT" body.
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

typedef struct {
    int16_t x1, y1, x2, y2;
} WKFL_LINE16;

/* A staff set of "SCAL" (452 bytes): its area, the vertical staffs with their lengths (cm), the
 * valid mark 1 and the horizontal staff with its length. */
#define WKFL_VERT_STAFFS 8
typedef struct {
    uint32_t polyNum;
    WKFL_POINT16 poly[WKFL_REGION_POINTS];
    uint32_t vertNum;
    WKFL_LINE16 vert[WKFL_VERT_STAFFS];
    uint32_t vertLen[WKFL_VERT_STAFFS];
    uint32_t valid; /* 1 */
    WKFL_LINE16 horiz;
    uint8_t pad236[56];
    uint32_t horizLen;
    uint8_t pad296[156];
} WKFL_STAFF_SET;

/* The staff part of a "SCAL" body: its size 1952, the kind 11, the set count and the sets. */
#define WKFL_STAFF_SETS 4
typedef struct {
    uint32_t size; /* 1952 */
    uint32_t kind; /* 11 */
    uint32_t setNum;
    WKFL_STAFF_SET sets[WKFL_STAFF_SETS];
} WKFL_STAFF_CFG;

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
static_assert(sizeof(WKFL_STAFF_SET) == 452 && offsetof(WKFL_STAFF_SET, vertNum) == 124 &&
                  offsetof(WKFL_STAFF_SET, vert) == 128 &&
                  offsetof(WKFL_STAFF_SET, vertLen) == 192 &&
                  offsetof(WKFL_STAFF_SET, valid) == 224 &&
                  offsetof(WKFL_STAFF_SET, horiz) == 228 &&
                  offsetof(WKFL_STAFF_SET, horizLen) == 292,
              "staff set");
static_assert(sizeof(WKFL_STAFF_CFG) == 1820 && offsetof(WKFL_STAFF_CFG, sets) == 12, "staffs");
static_assert(offsetof(WKFL_SFMT_BODY, height) == 4 && offsetof(WKFL_SFMT_BODY, realView) == 9,
              "format body");
#endif
