// The two-byte glyph table of a build without a GB2312 bitmap font: every cell blank, so such
// texts still keep their layout.
#include "shared/font/JpegWideFont.h"

extern "C" {

const int32_t jpegenc_wide_font_drawn = 0;

const uint8_t jpegenc_wide_font[JPEGENC_WIDE_FONT_BYTES] = {};

}  // extern "C"
