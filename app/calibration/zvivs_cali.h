/* Single-camera calibration of a road plane: four image points of the plane and one or two
 * reference lines of known real length give a mapping onto a top view, which then answers how
 * long an image line is in real units and which image point lies a real distance away along a
 * direction. Points crossing this interface are (x, y) pairs of signed 16-bit values in the
 * callers' 1024-based frame. Every call returns 0 or a negative code:
 *   -2    null argument, no calibration data, not calibrated, or a degenerate projection
 *   -6    null handle in a type query, or an operation this library does not offer
 *   -19   the handle's type is not the one the operation serves
 *   -7014 ZVIVS_CALI_CreateHandle on a pointer that already holds a handle
 * A handle is used by one thread at a time. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZVIVS_CALI_CAPABILITY 5700
#define ZVIVS_CALI_HANDLE_TYPE 13
#define ZVIVS_CALI_ERR_HANDLE_EXISTS (-7014)

typedef struct {
    int16_t x;
    int16_t y;
} zvivs_cali_point_t;

/* Filled by ZVIVS_CALI_GetCap; the type word is read by ZVIVS_CALI_CreateHandle. */
typedef struct {
    uint32_t capability; /* 5700 */
    uint8_t reserved[664];
    uint32_t handle_type; /* 13 */
    uint8_t reserved2[32];
} zvivs_cali_cap_t;

/* The calibration configuration the callers build (188 bytes). */
typedef struct {
    uint32_t size;                /* 188; not read */
    uint32_t type;                /* 13; not read */
    int32_t point_num;            /* at most 4 are used */
    zvivs_cali_point_t points[4]; /* top-left, bottom-left, bottom-right, top-right */
    uint8_t reserved[104];
    int16_t line1[4]; /* x1, y1, x2, y2 */
    int16_t line2[4];
    int32_t length1; /* real length of line 1 */
    int32_t length2;
    uint8_t reserved2[32];
} zvivs_cali_info_t;

/* One offset-point request (48 bytes); the result point is written at offset 0 of the output
 * record of the same index. */
typedef struct {
    zvivs_cali_point_t a; /* start of the direction */
    zvivs_cali_point_t b; /* end of the direction */
    zvivs_cali_point_t c; /* the point to move */
    int32_t distance;     /* real units */
    uint8_t reserved[32];
} zvivs_cali_offset_t;

typedef struct zvivs_cali_handle zvivs_cali_handle_t;

/* The handle: word 0 is the library's context; the operations from +8 to +519 receive the
 * address of +8, the ones from +520 on the table itself. Words not listed are zero. */
struct zvivs_cali_handle {
    void* context;
    int32_t (*UpdateVideoInfo)(void* ci, const void* video_info); /* +8 */
    void* reserved0[7];
    int32_t (*UpdateAlgorithmInfo)(void* ci, const zvivs_cali_info_t* info); /* +72 */
    void* reserved1[4];
    int32_t (*DestoryHandle)(void* ci); /* +112 */
    void* reserved2[50];
    int32_t (*QueryType11)(zvivs_cali_handle_t* h);    /* +520 */
    int32_t (*QueryType11Alt)(zvivs_cali_handle_t* h); /* +528 */
    int32_t (*QueryType12)(zvivs_cali_handle_t* h);    /* +536 */
    int32_t (*GetLineLength)(zvivs_cali_handle_t* h, const int16_t line[4],
                             int32_t* length);       /* +544 */
    int32_t (*UnsupportedA)(zvivs_cali_handle_t* h); /* +552 */
    int32_t (*UnsupportedB)(zvivs_cali_handle_t* h); /* +560 */
    int32_t (*GetOffsetPoints)(zvivs_cali_handle_t* h, const zvivs_cali_offset_t* in,
                               zvivs_cali_offset_t* out, int32_t count); /* +568 */
    void* reserved3[48];
};

int32_t ZVIVS_CALI_Init(void);
int32_t ZVIVS_CALI_Deinit(void);
int32_t ZVIVS_CALI_GetCap(zvivs_cali_cap_t* cap);
int32_t ZVIVS_CALI_CreateHandle(zvivs_cali_handle_t** handle, const zvivs_cali_cap_t* cap,
                                void* unused);

#ifdef __cplusplus
}

static_assert(sizeof(zvivs_cali_cap_t) == 704, "capability record");
static_assert(offsetof(zvivs_cali_cap_t, handle_type) == 668, "capability record");
static_assert(sizeof(zvivs_cali_info_t) == 188, "calibration info record");
static_assert(offsetof(zvivs_cali_info_t, points) == 12, "calibration info record");
static_assert(offsetof(zvivs_cali_info_t, line1) == 132, "calibration info record");
static_assert(offsetof(zvivs_cali_info_t, line2) == 140, "calibration info record");
static_assert(offsetof(zvivs_cali_info_t, length1) == 148, "calibration info record");
static_assert(offsetof(zvivs_cali_info_t, length2) == 152, "calibration info record");
static_assert(sizeof(zvivs_cali_offset_t) == 48, "offset record");
static_assert(offsetof(zvivs_cali_offset_t, distance) == 12, "offset record");
static_assert(sizeof(zvivs_cali_handle_t) == 960, "calibration handle");
static_assert(offsetof(zvivs_cali_handle_t, UpdateVideoInfo) == 8, "calibration handle");
static_assert(offsetof(zvivs_cali_handle_t, UpdateAlgorithmInfo) == 72, "calibration handle");
static_assert(offsetof(zvivs_cali_handle_t, DestoryHandle) == 112, "calibration handle");
static_assert(offsetof(zvivs_cali_handle_t, QueryType11) == 520, "calibration handle");
static_assert(offsetof(zvivs_cali_handle_t, GetLineLength) == 544, "calibration handle");
static_assert(offsetof(zvivs_cali_handle_t, GetOffsetPoints) == 568, "calibration handle");
#endif
