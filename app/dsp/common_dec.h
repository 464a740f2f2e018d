// The JPEG decoding wrapper: decodes a JPEG picture with the program's JPEG decoder into a 4:2:0
// picture, planar or semi-planar (U first or V first), converting CMYK, YCCK and RGB pictures on
// the way. One module-wide decode buffer, one decode at a time.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define COMMON_DEC_TAG 0x43454420u /* " DEC" */
#define COMMON_DEC_DEFAULT_BUF 0x800000u

typedef struct {
    uint32_t bufSize; /* 0: 8 MiB */
} COMMON_DEC_INIT_PARAM;

/* Picture layouts. */
#define COMMON_DEC_LAYOUT_NV21 0 /* semi-planar, V first */
#define COMMON_DEC_LAYOUT_NV12 1 /* semi-planar, U first */
#define COMMON_DEC_LAYOUT_I420 2 /* planar */

typedef struct {
    uint8_t passThrough;
    uint8_t outType; /* only 0 */
    uint16_t maxWidth;
    uint16_t maxHeight;
    uint16_t fixedSize;
    uint32_t layout;
} COMMON_DEC_CREATE_PARAM;

typedef struct {
    /* in */
    const uint8_t* jpeg;
    uint32_t jpegLen;
    uint8_t* out;
    uint32_t outSize;  /* in: the buffer's size; out: the bytes used */
    uint32_t evenSize; /* 1: crop to even width and height instead of multiples of 16 */
    /* out */
    uint16_t width;
    uint16_t height;
    uint16_t stride;
    uint16_t stride1;
    uint16_t stride2;
    uint8_t layoutCode; /* 1 planar, 3 semi-planar U first, 4 semi-planar V first */
} COMMON_DEC_REQ;

typedef void* COMMON_DEC_HANDLE;

int COMMON_decInit(const COMMON_DEC_INIT_PARAM* param);
int COMMON_decDeInit(void);
int COMMON_decCreate(COMMON_DEC_HANDLE* handle, const COMMON_DEC_CREATE_PARAM* param);
int COMMON_decDelete(COMMON_DEC_HANDLE handle);
int COMMON_decProcess(COMMON_DEC_HANDLE handle, COMMON_DEC_REQ* req);

#ifdef __cplusplus
}
#endif
