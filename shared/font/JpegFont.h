// The bitmap font of the text bands: 8 x 16 glyphs for the bytes 0x20..0x7E and the 16 x 16 cells
// of the two-byte GB2312 codes (JpegWideFont.h). It is a library of its own (kv_jpeg_font), without
// dependencies and below the program and the stand-in platform, so that whatever draws text into
// pictures (the JPEG encoder's text bands, the platform's snapshot overlay) draws the same letters.
#pragma once

#include <cstdint>

#include "shared/font/JpegWideFont.h"

extern "C" {

enum { JPEGENC_ASCII_GLYPHS = 95 };

// One byte a row, most significant bit leftmost; glyph c - 0x20.
extern const uint8_t jpegenc_ascii_font[JPEGENC_ASCII_GLYPHS][16];

// The glyph of a byte; bytes outside 0x20..0x7E get the one of '?'.
const uint8_t* jpegenc_ascii_glyph(int c);
// The 32-byte cell of a two-byte code (layout in JpegWideFont.h); null for a pair without a cell.
const uint8_t* jpegenc_wide_glyph(int lead, int trail);

}  // extern "C"
