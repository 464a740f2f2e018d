// The single-camera calibration operations the PTZ location service calls (the program's
// calibration library). Bound weakly: without the library the location service reports its
// "handle is NULL" failure instead of computing.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LS_CALIB_INFO_SIZE 1024
#define LS_CALIB_CFG_SIZE 2048
#define LS_CALIB_MASK_REQ_SIZE 6144

/* The configuration record's fields the location service sets (byte offsets). */
#define LS_CALIB_CFG_WIDTH 0
#define LS_CALIB_CFG_HEIGHT 4
#define LS_CALIB_CFG_TABLE_LEN 8
#define LS_CALIB_CFG_VERSION 12
#define LS_CALIB_INFO_COUNT 0

/* Privacy-mask request (6144 bytes, first word its size). */
typedef struct {
    uint32_t size;
    uint32_t rectNum;
    struct {
        int16_t ulx, uly, lrx, lry;
        double srcPan, srcTilt, srcFov;
    } rects[1];
    double dstPan, dstTilt, dstFov;
    uint8_t reserved[LS_CALIB_MASK_REQ_SIZE - 8 - 32 - 24];
} LS_MASK_REQ;

/* The single-ball handle's function table, filled by the create. */
typedef struct {
    void* ctx;
    /* Centres the box (reference pixels of 1920 x 1080) at scale S from (A, P0, T0), radians. */
    int (*locate)(void* ctx, const int16_t ul[2], const int16_t lr[2], double A, double P0, double T0, double S,
                  double* P, double* T, double* Z);
    int (*privacyMask)(void* ctx, LS_MASK_REQ* req);
    uint8_t reserved[64];
} LS_SINGLE_BALL_OPS;

int ZVIVS_MultiCam_main_sub_CreateHandle(LS_SINGLE_BALL_OPS* table, void* algInfo, void* cfg) __attribute__((weak));
int ZVIVS_MultiCam_DestroyHandle(LS_SINGLE_BALL_OPS* table) __attribute__((weak));

#ifdef __cplusplus
}
#endif
