// The JPEG decoder operations the decoding wrapper calls (the program's JPEG codec). They are
// bound weakly: a program linked without the codec still starts, and every decode then fails
// with the wrapper's "[JPEG_Dec_Open]:fail!" path.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define JPEG_DEC_LIB_VERSION 0x4000000

typedef struct {
    int32_t maxWidth;
    int32_t maxHeight;
} JPEG_DEC_OPEN_PARAM;

typedef struct {
    const uint8_t* data;
    uint32_t len;
    uint32_t mode; /* 1 */
    int32_t reserved0;
    int32_t reserved1;
} JPEG_DEC_INPUT;

/* Colour-space types reported by the decoder; any other value is 4:2:0 YCbCr. */
#define JPEG_CSP_CMYK 9
#define JPEG_CSP_YCCK 10
#define JPEG_CSP_RGB 13

typedef struct {
    uint8_t* plane[4];
    uint32_t planeSize[4];
    /* filled by the decoder */
    int32_t cspType;
    int32_t stride[4];
    int32_t width;
    int32_t height;
} JPEG_DEC_OUTPUT;

int JPEG_Dec_lib_checkVersion(int32_t version) __attribute__((weak));
const char* JPEG_Dec_lib_getVersion(void) __attribute__((weak));
void* JPEG_Dec_Open(const JPEG_DEC_OPEN_PARAM* param) __attribute__((weak));
void JPEG_Dec_Close(void* dec) __attribute__((weak));
void* JPEG_Parser_Open(void) __attribute__((weak));
void JPEG_Parser_Close(void* parser) __attribute__((weak));
int JPEG_Parser_Start(void* parser, const uint8_t* data, uint32_t len, int32_t* width, int32_t* height) __attribute__((weak));
int JPEG_Dec_Decode(void* dec, const JPEG_DEC_INPUT* in, JPEG_DEC_OUTPUT* out) __attribute__((weak));

#ifdef __cplusplus
}
#endif
