// Platform video input (ZVOP_YUV_*): per channel capabilities, open, format and options, a
// blocking frame fetch, release and close. Records are the platform's; the offsets below are
// those the analysis stack relies on.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Colour format codes of a frame. */
#define ZVOP_YUV_FMT_I420 1 /* planar, U plane then V plane */
#define ZVOP_YUV_FMT_NV12 3 /* semi-planar, U first */
#define ZVOP_YUV_FMT_NV21 4 /* semi-planar, V first */

/* Channel capabilities, 48 bytes. */
typedef struct {
    uint16_t maxWidth;
    uint16_t maxHeight;
    uint16_t minWidth;
    uint16_t minHeight;
    uint16_t alignWidth;
    uint16_t alignHeight;
    uint16_t maxFps;
    uint16_t fmtMask;  /* bit (format mod 32) set when the format is offered */
    uint16_t maxDepth; /* frames that may be out at once */
    uint8_t reserved[30];
} ZVOP_YUV_CHN_CAPS;

/* Open record, 128 bytes: the channel number in the first byte, the rest zero. */
typedef struct {
    uint8_t chn;
    uint8_t reserved[127];
} ZVOP_YUV_OPEN_PARAM;

/* Format record, 24 bytes. */
typedef struct {
    uint16_t fps;
    uint16_t width;
    uint16_t height;
    uint16_t format;
    uint8_t reserved[16];
} ZVOP_YUV_FORMAT;

/* Option record, 40 bytes: size 40, a zero word, enable 1, zeros. */
typedef struct {
    uint32_t size;
    uint32_t reserved0;
    uint16_t enable;
    uint8_t reserved[30];
} ZVOP_YUV_OPTION;

/* Frame record, 112 bytes. Bytes not named belong to the platform. */
typedef struct {
    uint8_t reserved0[16];
    uint32_t frmSeq; /* 16: starts at 1 per open, 0 is never used */
    uint32_t reserved1;
    uint16_t width;       /* 24 */
    uint16_t height;      /* 26 */
    uint16_t stride;      /* 28 */
    uint16_t format;      /* 30 */
    uint64_t phyAddr;     /* 32 */
    uint64_t virAddr;     /* 40: luma plane; chroma follows at stride * height */
    uint64_t ptsUs;       /* 48: capture time, microseconds of a monotonic clock */
    uint8_t platform[56]; /* 56: the platform's own (buffer index and check word) */
} ZVOP_YUV_FRAME;

typedef void* ZVOP_YUV_HANDLE;

int ZVOP_YUV_getChannelNum(void);
int ZVOP_YUV_getChnCaps(int chn, ZVOP_YUV_CHN_CAPS* caps);
int ZVOP_YUV_open(const ZVOP_YUV_OPEN_PARAM* param, ZVOP_YUV_HANDLE* handle);
int ZVOP_YUV_setFormat(ZVOP_YUV_HANDLE handle, const ZVOP_YUV_FORMAT* format);
int ZVOP_YUV_setOption(ZVOP_YUV_HANDLE handle, const ZVOP_YUV_OPTION* option);
/* Waits for the next frame (and for a free buffer when maxDepth frames are out, at most 2 s). */
int ZVOP_YUV_getFrame(ZVOP_YUV_HANDLE handle, ZVOP_YUV_FRAME* frame);
/* The record must be one that ZVOP_YUV_getFrame filled; releasing it twice fails. */
int ZVOP_YUV_releaseFrame(ZVOP_YUV_HANDLE handle, const ZVOP_YUV_FRAME* frame);
int ZVOP_YUV_close(ZVOP_YUV_HANDLE* handle);

#ifdef __cplusplus
}
#endif
