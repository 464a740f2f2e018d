// Text bands drawn into YUV 4:2:0 pictures with the built-in bitmap font (8 x 16 ASCII glyphs;
// the two-byte GB2312 codes have their 16 x 16 cells).
#pragma once

#include <cstdint>

#include "app/jpeg/JpegEncoder.h"

extern "C" {

enum { JPEGENC_MAX_LINE_ENDS = 64 };

struct jpegenc_osd_param_t {
    const char* text;    // zero-terminated; bytes of 0x80 or more start a GB2312 code
    uint32_t colour;     // 0xRRGGBB
    uint8_t background;  // luma of the band
    int32_t scale;       // font scale (drawn at 1..4); band height 16 x scale x lines
    int32_t lines;
    int32_t line_ends[JPEGENC_MAX_LINE_ENDS];  // pen columns at the line breaks (planar renderer)
};

void jpegenc_rgb_to_yuv(uint32_t colour, uint8_t* y, uint8_t* cb, uint8_t* cr);

// Band renderers; they draw only inside the width x height band and return 0.
int32_t Zorvan_JPEG_yuv420_print(uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t width,
                                 int32_t height, int32_t startX, int32_t startY, int32_t scale,
                                 uint8_t multiplier, uint32_t colour, const char* text,
                                 uint8_t background, int32_t* lineEnds, int32_t lineEndsCapacity);
int32_t Zorvan_JPEG_nv12_print(uint8_t* y, uint8_t* cbcr, int32_t width, int32_t height,
                               int32_t startX, int32_t startY, int32_t scale, uint8_t multiplier,
                               uint32_t colour, const char* text, uint8_t background);

// Draw the band above (top: into the first band lines) or below the picture and grow
// picture->height by the band height.
int32_t jpegenc_print_top(jpegenc_osd_param_t* osd, jpegenc_param_t* picture, uint8_t* y,
                          uint8_t* c1, uint8_t* c2);
int32_t jpegenc_print_bottom(jpegenc_osd_param_t* osd, jpegenc_param_t* picture, uint8_t* y,
                             uint8_t* c1, uint8_t* c2);

}  // extern "C"
