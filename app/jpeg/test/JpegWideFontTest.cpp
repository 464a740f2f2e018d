// The 16 x 16 GB2312 glyphs of the text bands: the generated table and where the renderers put
// its cells, checked against a reference drawing of the same cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/jpeg/JpegTextBand.h"
#include "shared/font/JpegFont.h"
#include "shared/font/JpegWideFont.h"

namespace {

const uint8_t* cellOf(int lead, int trail) {
    if (lead == 0x95 && trail == 0x4E) return jpegenc_wide_font + JPEGENC_WIDE_EXTRA_OFFSET;
    return jpegenc_wide_font + ((lead - 0xA1) * 94 + (trail - 0xA1)) * JPEGENC_WIDE_GLYPH_BYTES;
}

bool pixel(const uint8_t* cell, int row, int col) {
    return cell[(col / 8) * 16 + row] & (0x80 >> (col % 8));
}

int pixels(const uint8_t* cell) {
    int n = 0;
    for (int i = 0; i < JPEGENC_WIDE_GLYPH_BYTES; ++i)
        for (int b = 0; b < 8; ++b) n += (cell[i] >> b) & 1;
    return n;
}

// Rows and columns the set pixels of a cell span.
void extent(const uint8_t* cell, int* rows, int* cols) {
    int r0 = 16, r1 = -1, c0 = 16, c1 = -1;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            if (pixel(cell, r, c)) {
                r0 = std::min(r0, r), r1 = std::max(r1, r), c0 = std::min(c0, c),
                c1 = std::max(c1, c);
            }
    *rows = r1 - r0 + 1;
    *cols = c1 - c0 + 1;
}

}  // namespace

TEST(JpegText_WideFont, tableLayoutAndKnownGlyphs) {
    EXPECT_EQ(sizeof(jpegenc_wide_font), size_t(87 * 94 * 32 + 32));
    EXPECT_EQ(JPEGENC_WIDE_EXTRA_OFFSET, 87 * 94 * 32);
    EXPECT_EQ(pixels(cellOf(0xA1, 0xA1)), 0);  // glyph 0, used for unknown codes, is blank
    if (!jpegenc_wide_font_drawn)
        GTEST_SKIP() << "built without a GB2312 bitmap font: every cell is blank";

    struct Code {
        int lead, trail;
        bool drawn;
    };
    const Code codes[] = {
        {0xB0, 0xA1, true},   // the first hanzi
        {0xF7, 0xFE, true},   // the last one
        {0xA1, 0xA2, true},   // a punctuation mark of row 1
        {0xA3, 0xC1, true},   // a full-width Latin letter
        {0x95, 0x4E, true},   // the extra glyph
        {0xA2, 0xA1, false},  // a code GB2312 leaves unassigned
        {0xAA, 0xA1, false},  // a row GB2312 leaves unassigned
        {0xD7, 0xFA, false},  // past the last hanzi of row 55
    };
    for (const Code& c : codes)
        EXPECT_EQ(pixels(cellOf(c.lead, c.trail)) > 0, c.drawn)
            << std::hex << c.lead << ' ' << c.trail;

    // The cell order and the two column halves: one (D2 BB) is a single stroke across both
    // halves, the vertical stroke (D8 AD) stands in one or two columns.
    int rows, cols;
    extent(cellOf(0xD2, 0xBB), &rows, &cols);
    EXPECT_LE(rows, 2);
    EXPECT_GE(cols, 12);
    extent(cellOf(0xD8, 0xAD), &rows, &cols);
    EXPECT_GE(rows, 12);
    EXPECT_LE(cols, 2);
}

namespace {

struct Cell {
    int x, y, lead, trail;
};

struct RenderCase {
    const char* name;
    bool nv12;
    int width, height, startX, startY, scale;
    uint8_t multiplier;
    const char* text;
    std::vector<Cell> cells;    // where the cells are expected, in pen order
    std::vector<int> lineEnds;  // planar renderer only
};

const uint8_t kGuard = 0xEE;

}  // namespace

TEST(JpegText_WideFont, cellsAreDrawnWhereThePenStandsAndOnlyInsideTheBand) {
    if (!jpegenc_wide_font_drawn)
        GTEST_SKIP() << "built without a GB2312 bitmap font: every cell is blank";
    const RenderCase cases[] = {
        {"planarRow",
         false,
         64,
         16,
         0,
         0,
         1,
         0,
         "\xB0\xA1\xA1\xA1\xB0\xA1",
         {{0, 0, 0xB0, 0xA1}, {32, 0, 0xB0, 0xA1}},
         {}},
        {"nv12Row",
         true,
         64,
         16,
         0,
         0,
         1,
         0,
         "\xB0\xA1\xA1\xA1\xB0\xA1",
         {{0, 0, 0xB0, 0xA1}, {32, 0, 0xB0, 0xA1}},
         {}},
        {"planarStartScaleExtra",
         false,
         96,
         40,
         8,
         4,
         2,
         0,
         "\xB0\xA1\x95\x4E",
         {{8, 4, 0xB0, 0xA1}, {40, 4, 0x95, 0x4E}},
         {}},
        {"nv12StartScaleExtra",
         true,
         96,
         40,
         8,
         4,
         2,
         0,
         "\xB0\xA1\x95\x4E",
         {{8, 4, 0xB0, 0xA1}, {40, 4, 0x95, 0x4E}},
         {}},
        {"planarStretched",
         false,
         80,
         16,
         0,
         0,
         1,
         0x21,
         "\xD2\xBB\xB0\xA1",
         {{0, 0, 0xD2, 0xBB}, {32, 0, 0xB0, 0xA1}},
         {}},
        {"planarUnknownCodeIsBlank",
         false,
         64,
         16,
         0,
         0,
         1,
         0,
         "\xA1\x20\xB0\xA1",
         {{16, 0, 0xB0, 0xA1}},
         {}},
        {"planarWraps",
         false,
         40,
         32,
         0,
         0,
         1,
         0,
         "\xB0\xA1\xB0\xA2\xB0\xA3",
         {{0, 0, 0xB0, 0xA1}, {16, 0, 0xB0, 0xA2}, {0, 16, 0xB0, 0xA3}},
         {32}},
        {"nv12Wraps",
         true,
         40,
         32,
         0,
         0,
         1,
         0,
         "\xB0\xA1\xB0\xA2\xB0\xA3",
         {{0, 0, 0xB0, 0xA1}, {16, 0, 0xB0, 0xA2}, {0, 16, 0xB0, 0xA3}},
         {}},
        {"nv12BreaksWhenThePenReachesWidthLessACell",
         true,
         64,
         32,
         0,
         0,
         1,
         0,
         "\xB0\xA1\xB0\xA2\xB0\xA3\xB0\xA4",
         {{0, 0, 0xB0, 0xA1}, {16, 0, 0xB0, 0xA2}, {32, 0, 0xB0, 0xA3}, {0, 16, 0xB0, 0xA4}},
         {}},
        {"planarClippedAtTheCorner",
         false,
         40,
         40,
         20,
         20,
         4,
         0,
         "\xB0\xA1",
         {{20, 20, 0xB0, 0xA1}},
         {20}},  // no room: a break, L still 0
        {"nv12ClippedAtTheCorner",
         true,
         40,
         40,
         20,
         20,
         4,
         0,
         "\xB0\xA1",
         {{20, 20, 0xB0, 0xA1}},
         {}},
    };
    const uint32_t colour = 0x00FF00;
    uint8_t ty, tcb, tcr;
    jpegenc_rgb_to_yuv(colour, &ty, &tcb, &tcr);

    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.width, h = c.height;
        const size_t lumaBytes = size_t(w) * h, guard = 64;
        std::vector<uint8_t> y(lumaBytes + guard, kGuard), c1(lumaBytes / 2 + guard, kGuard),
            c2(lumaBytes / 4 + guard, kGuard);
        int32_t ends[4] = {-1, -1, -1, -1};
        if (c.nv12)
            ASSERT_EQ(Zorvan_JPEG_nv12_print(y.data(), c1.data(), w, h, c.startX, c.startY, c.scale,
                                             c.multiplier, colour, c.text, 0),
                      0);
        else
            ASSERT_EQ(
                Zorvan_JPEG_yuv420_print(y.data(), c1.data(), c2.data(), w, h, c.startX, c.startY,
                                         c.scale, c.multiplier, colour, c.text, 0, ends, 4),
                0);

        // the reference: each expected cell drawn block by block, clipped to the band
        const int fh = c.multiplier > 15 ? c.multiplier >> 4 : 1,
                  fv = (c.multiplier & 15) ? c.multiplier & 15 : 1;
        const int bw = fh * std::min(4, c.scale), bh = fv * std::min(4, c.scale);
        std::vector<uint8_t> want(lumaBytes, 0);
        for (const Cell& cell : c.cells) {
            const uint8_t* g = cellOf(cell.lead, cell.trail);
            int drawn = 0;
            for (int r = 0; r < 16; ++r)
                for (int k = 0; k < 16; ++k) {
                    if (!pixel(g, r, k)) continue;
                    for (int yy = cell.y + r * bh; yy < cell.y + (r + 1) * bh; ++yy)
                        for (int xx = cell.x + k * bw; xx < cell.x + (k + 1) * bw; ++xx)
                            if (xx < w && yy < h) want[size_t(yy) * w + xx] = ty, ++drawn;
                }
            EXPECT_GT(drawn, 0) << std::hex << cell.lead << ' ' << cell.trail;
        }
        int mismatches = 0;
        for (size_t i = 0; i < lumaBytes; ++i) mismatches += y[i] != want[i];
        EXPECT_EQ(mismatches, 0);

        // chroma follows the lit samples; nothing is written past the band
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                if (want[size_t(j) * w + i] != ty) continue;
                if (c.nv12) {
                    const size_t o = size_t(j / 2) * w + (i & ~1);
                    ASSERT_EQ(c1[o], tcb);
                    ASSERT_EQ(c1[o + 1], tcr);
                } else {
                    ASSERT_EQ(c1[size_t(j / 2) * (w / 2) + i / 2], tcb);
                    ASSERT_EQ(c2[size_t(j / 2) * (w / 2) + i / 2], tcr);
                }
            }
        for (size_t i = lumaBytes; i < y.size(); ++i) ASSERT_EQ(y[i], kGuard);
        const size_t chromaBytes = c.nv12 ? lumaBytes / 2 : lumaBytes / 4;
        for (size_t i = chromaBytes; i < c1.size(); ++i) ASSERT_EQ(c1[i], kGuard);
        if (!c.nv12) {
            for (size_t i = chromaBytes; i < c2.size(); ++i) ASSERT_EQ(c2[i], kGuard);
            for (size_t i = 0; i < 4; ++i)
                EXPECT_EQ(ends[i], i < c.lineEnds.size() ? c.lineEnds[i] : -1) << "line end " << i;
        }
    }
}

// The planar renderer breaks before a two-byte cell only once the pen is past width - 16 x scale:
// a cell that ends at the edge stays on its line, and the break is the next cell's. The line ends
// show it without the cells' bitmaps.
TEST(JpegText_WideFont, aCellEndingAtTheEdgeStaysOnItsLine) {
    const int w = 64, h = 32;
    std::vector<uint8_t> y(w * h), cb(w * h / 4), cr(w * h / 4);
    int32_t ends[4] = {-1, -1, -1, -1};
    ASSERT_EQ(Zorvan_JPEG_yuv420_print(y.data(), cb.data(), cr.data(), w, h, 0, 0, 1, 0, 0xFFFFFF,
                                       "\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1", 0, ends, 4),
              0);
    EXPECT_EQ(ends[0], 64);
    EXPECT_EQ(ends[1], -1);
}

// The pen of both renderers over ASCII, spaces, tabs and line feeds: each case's glyphs drawn by
// hand where the rules put them give the renderer's luma to the byte, and the planar renderer's
// line ends are the pen columns at its breaks.
TEST(JpegText_Pen, asciiSpacesTabsAndLineFeedsMoveThePenByTheirRules) {
    struct Glyph {
        char c;
        int x, y;
    };
    struct Case {
        const char* name;
        bool nv12;
        int width, scale;
        const char* text;
        std::vector<Glyph> glyphs;
        std::vector<int> lineEnds;
    } cases[] = {
        {"a space at the edge breaks the line",
         false,
         40,
         1,
         "AAAAA A",
         {{'A', 0, 0}, {'A', 8, 0}, {'A', 16, 0}, {'A', 24, 0}, {'A', 32, 0}, {'A', 8, 16}},
         {40}},
        {"a space short of the edge does not",
         false,
         40,
         1,
         "AAAA A",
         {{'A', 0, 0}, {'A', 8, 0}, {'A', 16, 0}, {'A', 24, 0}, {'A', 0, 16}},
         {40}},
        {"a space exactly seven short of the edge breaks the line",
         false,
         39,
         1,
         "AAAA A",
         {{'A', 0, 0}, {'A', 8, 0}, {'A', 16, 0}, {'A', 24, 0}, {'A', 8, 16}},
         {32}},
        {"a tab takes three glyph widths",
         false,
         40,
         1,
         "AAA\tA",
         {{'A', 0, 0}, {'A', 8, 0}, {'A', 16, 0}, {'A', 24, 16}},
         {24}},
        {"line feeds at the start of a line do nothing",
         false,
         40,
         1,
         "\nA\nA\n\nA",
         {{'A', 0, 0}, {'A', 0, 16}, {'A', 0, 32}},
         {8, 8}},
        {"scale 2: AB side by side", false, 64, 2, "AB", {{'A', 0, 0}, {'B', 16, 0}}, {}},
        {"a lead byte before the end ends the text", false, 40, 1, "A\xB0\0B", {{'A', 0, 0}}, {}},
        {"nv12: a lead byte before the end ends the text",
         true,
         40,
         1,
         "A\xB0\0B",
         {{'A', 0, 0}},
         {}},
        {"scale 2: a space moves the pen 8 columns, unscaled",
         false,
         64,
         2,
         "A A A",
         {{'A', 0, 0}, {'A', 24, 0}, {'A', 48, 0}},
         {}},
        {"nv12: a line feed always breaks after a glyph",
         true,
         40,
         1,
         "A\n\nA",
         {{'A', 0, 0}, {'A', 0, 32}},
         {}},
        {"nv12: a glyph reaching the edge breaks after it",
         true,
         40,
         1,
         "AAAAA",
         {{'A', 0, 0}, {'A', 8, 0}, {'A', 16, 0}, {'A', 24, 0}, {'A', 0, 16}},
         {}},
        {"nv12: a tab takes three glyph widths",
         true,
         64,
         1,
         "AA\tA",
         {{'A', 0, 0}, {'A', 8, 0}, {'A', 40, 0}},
         {}},
        {"nv12: a space breaks at width - s x A",
         true,
         40,
         1,
         "AAA A",
         {{'A', 0, 0}, {'A', 8, 0}, {'A', 16, 0}, {'A', 0, 16}},
         {}},
    };
    const uint32_t colour = 0xFFFFFF;
    uint8_t ty, tcb, tcr;
    jpegenc_rgb_to_yuv(colour, &ty, &tcb, &tcr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.width, h = 64, s = c.scale;
        std::vector<uint8_t> y(size_t(w) * h), c1(size_t(w) * h / 2), c2(size_t(w) * h / 4);
        std::vector<int32_t> ends(8, -1);
        if (c.nv12) {
            ASSERT_EQ(
                Zorvan_JPEG_nv12_print(y.data(), c1.data(), w, h, 0, 0, s, 0, colour, c.text, 0),
                0);
        } else {
            ASSERT_EQ(Zorvan_JPEG_yuv420_print(y.data(), c1.data(), c2.data(), w, h, 0, 0, s, 0,
                                               colour, c.text, 0, ends.data(), 8),
                      0);
        }
        std::vector<uint8_t> expect(size_t(w) * h, 0);
        for (const Glyph& g : c.glyphs) {
            const uint8_t* bits = jpegenc_ascii_glyph(g.c);
            for (int r = 0; r < 16; ++r)
                for (int k = 0; k < 8; ++k)
                    if (bits[r] & (0x80 >> k))
                        for (int yy = g.y + r * s; yy < g.y + (r + 1) * s && yy < h; ++yy)
                            for (int xx = g.x + k * s; xx < g.x + (k + 1) * s && xx < w; ++xx)
                                expect[size_t(yy) * w + xx] = ty;
        }
        EXPECT_TRUE(y == expect);
        if (!c.nv12) {
            for (size_t i = 0; i < ends.size(); ++i)
                EXPECT_EQ(ends[i], i < c.lineEnds.size() ? c.lineEnds[i] : -1) << i;
        }
    }
}
