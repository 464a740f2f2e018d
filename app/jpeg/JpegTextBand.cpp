// The band renderers, drawing the glyphs of JpegFont.h.
#include "app/jpeg/JpegTextBand.h"

#include "shared/font/JpegFont.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Draws a strip of text straight into the planes of a 4:2:0 picture, either planar (I420) or with
// interleaved chroma (NV12). The top and bottom entry points share one helper, which finds where
// the band starts, picks the renderer for the pixel format and then enlarges the picture height. A
// renderer first blanks the whole band, then moves a pen through the text and stamps glyphs into
// luma only. A last pass derives chroma from the finished luma, so it has to follow all drawing.
// The two renderers break lines by different rules, so the same text can wrap differently in each.
struct Pen {
    uint8_t* y;
    int width, height;
    uint8_t value;
};

// Sets the block of each set glyph bit; nothing outside the band.
void drawGlyph(const Pen& pen, const uint8_t* rows, int columnsBytes, int x, int yTop, int fh,
               int fv) {
    // fh and fv arrive already multiplied by the font scale, so one font bit becomes a block of fh
    // x fv pixels.
    const int cellW = fh, cellH = fv;
    for (int r = 0; r < 16; ++r)
        for (int cb = 0; cb < columnsBytes; ++cb) {
            // A glyph is stored as whole 8-pixel columns of 16 bytes each: for a two-byte cell,
            // bytes 0..15 are the left half and 16..31 the right half.
            uint8_t bits = rows[cb * 16 + r];
            for (int k = 0; k < 8; ++k) {
                if (!(bits & (0x80 >> k))) continue;
                // The top bit is the leftmost pixel. For example cb = 1, k = 3 is font column 11,
                // which starts 22 pixels right of x when cellW is 2.
                int x0 = x + (cb * 8 + k) * cellW, y0 = yTop + r * cellH;
                // Clamping both loops to the band lets a glyph be cut at an edge, and text that
                // runs below the last line simply disappears instead of reaching the picture next
                // to the band.
                for (int yy = std::max(0, y0); yy < std::min(pen.height, y0 + cellH); ++yy)
                    for (int xx = std::max(0, x0); xx < std::min(pen.width, x0 + cellW); ++xx)
                        pen.y[static_cast<size_t>(yy) * pen.width + xx] = pen.value;
            }
        }
}

const uint8_t* asciiGlyph(int c) {
    return jpegenc_ascii_glyph(c);
}

// The two-byte cell of (lead, trail); unknown pairs print their codes and get glyph 0 (A1 A1,
// blank).
const uint8_t* wideGlyph(int lead, int trail) {
    // Falling back to a real cell means drawGlyph needs no null check, and an unknown pair still
    // takes up its 16 columns.
    if (const uint8_t* glyph = jpegenc_wide_glyph(lead, trail)) return glyph;
    printf("\nFNT<%x, %x>\n", lead, trail);
    return jpegenc_wide_font;
}

// Splits the multiplier into a width factor (high four bits) and a height factor (low four bits),
// where zero counts as 1. For example 0x23 at scale 2 gives fh = 2, fv = 3, so an ASCII cell is 8
// * 2 * 2 = 32 wide and 16 * 3 * 2 = 96 high.
void factors(int32_t scale, uint8_t multiplier, int* s, int* fh, int* fv) {
    *s = std::min(4, std::max(1, scale));
    int v = multiplier & 15;
    *fv = v ? v : 1;
    *fh = multiplier > 15 ? (multiplier >> 4) : 1;
}

}  // namespace

extern "C" {

// Fixed-point conversion with 16 fraction bits to limited-range YUV. White gives luma (56296 * 255
// >> 16) + 16 = 219 + 16 = 235 and both chroma values 128; black gives 16, 128, 128.
void jpegenc_rgb_to_yuv(uint32_t colour, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    int R = (colour >> 16) & 0xFF, G = (colour >> 8) & 0xFF, B = colour & 0xFF;
    *y = static_cast<uint8_t>(((16843 * R + 33030 * G + 6423 * B) >> 16) + 16);
    *cb = static_cast<uint8_t>(((28770 * B - 19070 * G - 9698 * R) >> 16) + 128);
    *cr = static_cast<uint8_t>(((28770 * R - 24116 * G - 4652 * B) >> 16) + 128);
}

int32_t Zorvan_JPEG_yuv420_print(uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t width,
                                 int32_t height, int32_t startX, int32_t startY, int32_t scale,
                                 uint8_t multiplier, uint32_t colour, const char* text,
                                 uint8_t background, int32_t* lineEnds, int32_t lineEndsCapacity) {
    // Refused arguments return 0 as well, the same value as a drawn band.
    if (!y || !cb || !cr || width <= 0 || height <= 0) return 0;
    memset(y, background, static_cast<size_t>(width) * height);
    // 128 is neutral chroma, so the background is a pure grey of the given luma.
    memset(cb, 128, static_cast<size_t>(width) * height / 4);
    memset(cr, 128, static_cast<size_t>(width) * height / 4);
    uint8_t ty, tcb, tcr;
    jpegenc_rgb_to_yuv(colour, &ty, &tcb, &tcr);
    int s, fh, fv;
    factors(scale, multiplier, &s, &fh, &fv);
    Pen pen{y, width, height, ty};
    // A is the unscaled width of the last glyph (8 or 16) and sets the tab size; L is the pixel
    // height of its line. Both stay 0 until a glyph has been drawn.
    int x = startX, yy = startY, A = 0, L = 0, ends = 0;
    // Breaks beyond the capacity are dropped silently. The end of the last line is recorded only
    // if a newline follows it.
    auto record = [&](int v) {
        if (lineEnds && ends < lineEndsCapacity) lineEnds[ends++] = v;
    };
    // Read as unsigned bytes, because a signed char would make the 0x80 test below fail for
    // two-byte codes.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text ? text : "");
    while (*p) {
        int c = *p;
        if (c >= 0x80) {
            int t = p[1];
            // A lead byte at the very end has no partner; stopping here keeps p += 2 from jumping
            // over the terminator.
            if (t == 0) break;
            const uint8_t* g = wideGlyph(c, t);
            if (x > width - 16 * s) {
                record(x);
                x = startX;
                yy += L;
            }
            drawGlyph(pen, g, 2, x, yy, fh * s, fv * s);
            x += 16 * fh * s;
            A = 16;
            L = 16 * fv * s;
            p += 2;
            continue;
        }
        if (c == ' ') {
            // A space is 8 columns at any scale: in a band 64 wide it still fits at x = 56 and
            // breaks at 57. After a break it is still applied, so the new line starts 8 columns
            // in.
            if (x >= width - 7) {
                record(x);
                x = startX;
                yy += L;
            }
            x += 8;
        } else if (c == '\t') {
            if (x > width - 3 * A) {
                record(x);
                x = startX;
                yy += L;
            }
            x += 3 * A;
        } else if (c == '\n') {
            // A newline at the start column does not move down, so consecutive newlines collapse
            // into one break.
            if (x != startX) {
                record(x);
                yy += L;
            }
            x = startX;
        } else {
            // The test comes before drawing, so a glyph that exactly fills the line stays on it:
            // at scale 1 and width 64, eight ASCII glyphs fit and the ninth wraps.
            if (x > width - 8 * s) {
                record(x);
                x = startX;
                yy += 16 * fv * s;
            }
            drawGlyph(pen, asciiGlyph(c), 1, x, yy, fh * s, fv * s);
            x += 8 * fh * s;
            A = 8;
            L = 16 * fv * s;
        }
        ++p;
    }
    const int cw = width / 2;
    // Glyph pixels are recognised by luma alone, and one of them is enough to colour its whole 2 x
    // 2 chroma sample. The bounds on j / 2 and i / 2 skip an odd last row or column, which has no
    // chroma sample.
    for (int j = 0; j + 1 < height + 1 && j < height; ++j)
        for (int i = 0; i < width; ++i)
            if (y[static_cast<size_t>(j) * width + i] != background && (j / 2) < height / 2 &&
                (i / 2) < cw) {
                cb[static_cast<size_t>(j / 2) * cw + i / 2] = tcb;
                cr[static_cast<size_t>(j / 2) * cw + i / 2] = tcr;
            }
    return 0;
}

int32_t Zorvan_JPEG_nv12_print(uint8_t* y, uint8_t* cbcr, int32_t width, int32_t height,
                               int32_t startX, int32_t startY, int32_t scale, uint8_t multiplier,
                               uint32_t colour, const char* text, uint8_t background) {
    if (!y || !cbcr || width <= 0 || height <= 0) return 0;
    memset(y, background, static_cast<size_t>(width) * height);
    memset(cbcr, 128, static_cast<size_t>(width) * height / 2);
    uint8_t ty, tcb, tcr;
    jpegenc_rgb_to_yuv(colour, &ty, &tcb, &tcr);
    int s, fh, fv;
    factors(scale, multiplier, &s, &fh, &fv);
    Pen pen{y, width, height, ty};
    int x = startX, yy = startY, A = 0, L = 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text ? text : "");
    while (*p) {
        int c = *p;
        if (c >= 0x80) {
            int t = p[1];
            if (t == 0) break;
            drawGlyph(pen, wideGlyph(c, t), 2, x, yy, fh * s, fv * s);
            A = 16;
            L = 16 * fv * s;
            x += 16 * fh * s;
            // Here the wrap test follows the drawing and includes equality, so a line breaks
            // earlier than in the planar renderer: at scale 1 and width 64, seven ASCII glyphs
            // bring x to 56 and already wrap.
            if (x >= width - 16 * s) {
                x = startX;
                yy += 16 * fv * s;
            }
            p += 2;
            continue;
        }
        if (c == ' ' || c == '\t') {
            x += c == ' ' ? 8 : 3 * A;
            if (x >= width - s * A) {
                x = startX;
                yy += L;
            }
        } else if (c == '\n') {
            x = startX;
            // Unlike the planar renderer, each newline moves down, so a double newline leaves an
            // empty line.
            yy += L;
        } else {
            drawGlyph(pen, asciiGlyph(c), 1, x, yy, fh * s, fv * s);
            A = 8;
            L = 16 * fv * s;
            x += 8 * fh * s;
            if (x >= width - 8 * s) {
                x = startX;
                yy += 16 * fv * s;
            }
        }
        ++p;
    }
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            if (y[static_cast<size_t>(j) * width + i] != background && j / 2 < height / 2) {
                // Clearing the low bit finds the Cb byte of the pair: columns 4 and 5 both write
                // Cb at 4 and Cr at 5.
                size_t o = static_cast<size_t>(j / 2) * width + (i & ~1);
                cbcr[o] = tcb;
                cbcr[o + 1] = tcr;
            }
    return 0;
}

namespace {

int32_t printBand(jpegenc_osd_param_t* osd, jpegenc_param_t* pic, uint8_t* y, uint8_t* c1,
                  uint8_t* c2, bool bottom) {
    if (!osd || !pic) return -1;
    const int h = 16 * osd->scale * osd->lines;
    const int W = pic->width;
    if (h > 0 && W > 0) {
        // Offsets use the height before it grows. For a 640 x 480 picture the bottom band starts
        // at luma byte 307200, and at chroma byte 76800 in each I420 plane or 153600 in the NV12
        // plane.
        const size_t lumaOff = bottom ? static_cast<size_t>(W) * pic->height : 0;
        if (pic->format == JPEGENC_FMT_I420) {
            const size_t chromaOff = bottom ? static_cast<size_t>(W) * pic->height / 4 : 0;
            // Multiplier 0 makes both factors 1, so the font scale alone sets the glyph size.
            if (Zorvan_JPEG_yuv420_print(y + lumaOff, c1 + chromaOff, c2 + chromaOff, W, h, 0, 0,
                                         osd->scale, 0, osd->colour, osd->text, osd->background,
                                         osd->line_ends, JPEGENC_MAX_LINE_ENDS) < 0) {
                printf("Zorvan_JPEG_yuv420_print fail! ");
                return -1;
            }
        } else if (pic->format == JPEGENC_FMT_NV12) {
            const size_t chromaOff = bottom ? static_cast<size_t>(W) * pic->height / 2 : 0;
            if (Zorvan_JPEG_nv12_print(y + lumaOff, c1 + chromaOff, W, h, 0, 0, osd->scale, 0,
                                       osd->colour, osd->text, osd->background) < 0) {
                printf("Zorvan_JPEG_nv12_print fail! ");
                return -1;
            }
        }
    }
    // Must stay after the offset calculations; a second bottom band then lands below the first.
    pic->height += h;
    return 0;
}

}  // namespace

// Does not move the picture: y, c1 and c2 point at the band's own first lines, which are
// overwritten.
int32_t jpegenc_print_top(jpegenc_osd_param_t* osd, jpegenc_param_t* picture, uint8_t* y,
                          uint8_t* c1, uint8_t* c2) {
    return printBand(osd, picture, y, c1, c2, false);
}

// The planes need room for the band's lines behind the current picture.
int32_t jpegenc_print_bottom(jpegenc_osd_param_t* osd, jpegenc_param_t* picture, uint8_t* y,
                             uint8_t* c1, uint8_t* c2) {
    return printBand(osd, picture, y, c1, c2, true);
}

}  // extern "C"
