// The 16 x 16 two-byte glyphs of the text bands: the 87 x 94 GB2312 cells (lead bytes 0xA1..0xF7,
// trail bytes 0xA1..0xFE, cell of (lead, trail) at ((lead - 0xA1) * 94 + (trail - 0xA1)) * 32) and
// one extra cell after them for the pair 0x95 0x4E. A cell holds the left eight columns of rows
// 0..15, then the right eight columns; most significant bit leftmost. The table is generated at
// build time from the GB2312 bitmap font of the build machine; without that font every cell is
// blank.
#pragma once

#include <cstdint>

extern "C" {

enum {
    JPEGENC_WIDE_GLYPH_BYTES = 32,
    JPEGENC_WIDE_FONT_GLYPHS = 87 * 94,
    JPEGENC_WIDE_EXTRA_OFFSET = JPEGENC_WIDE_FONT_GLYPHS * JPEGENC_WIDE_GLYPH_BYTES,
    JPEGENC_WIDE_FONT_BYTES = JPEGENC_WIDE_EXTRA_OFFSET + JPEGENC_WIDE_GLYPH_BYTES,
};

extern const uint8_t jpegenc_wide_font[JPEGENC_WIDE_FONT_BYTES];
// 1 when the cells were drawn from a font, 0 when this build carries the blank table.
extern const int32_t jpegenc_wide_font_drawn;

}  // extern "C"
