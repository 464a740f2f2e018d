// Text bands drawn into pictures, text bands added to encoded pictures and combined pictures:
// the results decoded by libjpeg-turbo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/jpeg/JpegEncoder.h"
#include "app/jpeg/JpegRecode.h"
#include "app/jpeg/JpegTextBand.h"
#include "app/jpeg/test/JpegTestUtil.h"
#include "platform/path/CameraPath.h"
#include "platform/path/TestRoot.h"

using namespace JpegTest;

namespace {

struct Band {
    int w, h;
    std::vector<uint8_t> y, cb, cr;
    Band(int w_, int h_)
        : w(w_),
          h(h_),
          y(size_t(w_) * h_ + 64, 0xEE),
          cb(size_t(w_) * h_ / 4 + 64, 0xEE),
          cr(size_t(w_) * h_ / 4 + 64, 0xEE) {}
    int lit(int x0, int x1, int y0, int y1) const {
        int n = 0;
        for (int yy = y0; yy < y1; ++yy)
            for (int xx = x0; xx < x1; ++xx) n += y[size_t(yy) * w + xx] != 0;
        return n;
    }
};

// The text colour in studio-range YUV (Q16 with arithmetic shifts), and a band whose chroma is
// 128 wherever no text lies, in both planar chroma planes and the NV12 pairs.
TEST(JpegText_Render, colourConversionAndNeutralChromaAroundTheText) {
    const struct {
        uint32_t colour;
        int y, cb, cr;
    } colours[] = {
        {0xFFFFFF, 235, 128, 128}, {0x000000, 16, 128, 128}, {0xFF0000, 81, 90, 239},
        {0x00FF00, 144, 53, 34},   {0x0000FF, 40, 239, 109}, {0x4600F0, 57, 223, 141},
    };
    for (const auto& c : colours) {
        uint8_t Y, Cb, Cr;
        jpegenc_rgb_to_yuv(c.colour, &Y, &Cb, &Cr);
        EXPECT_EQ(Y, c.y) << std::hex << c.colour;
        EXPECT_EQ(Cb, c.cb) << std::hex << c.colour;
        EXPECT_EQ(Cr, c.cr) << std::hex << c.colour;
    }
    Band b(64, 16);  // every byte 0xEE before the band is drawn
    ASSERT_EQ(Zorvan_JPEG_yuv420_print(b.y.data(), b.cb.data(), b.cr.data(), 64, 16, 0, 0, 1, 0,
                                       0xFF0000, "A", 0, nullptr, 0),
              0);
    for (int j = 0; j < 8; ++j)
        for (int i = 8; i < 32; ++i) {  // right of the glyph
            ASSERT_EQ(b.cb[size_t(j) * 32 + i], 128) << j << "," << i;
            ASSERT_EQ(b.cr[size_t(j) * 32 + i], 128) << j << "," << i;
        }
    std::vector<uint8_t> ny(64 * 16, 0xEE), nc(64 * 8, 0xEE);
    ASSERT_EQ(Zorvan_JPEG_nv12_print(ny.data(), nc.data(), 64, 16, 0, 0, 1, 0, 0xFF0000, "A", 0),
              0);
    for (int j = 0; j < 8; ++j)
        for (int i = 16; i < 64; ++i) ASSERT_EQ(nc[size_t(j) * 64 + i], 128) << j << "," << i;
}

TEST(JpegText_Render, glyphPlacementScaleWrappingAndClipping) {
    uint8_t Y, Cb, Cr;
    jpegenc_rgb_to_yuv(0xFFFFFF, &Y, &Cb, &Cr);
    EXPECT_EQ(Y, 235);
    EXPECT_EQ(Cb, 128);
    EXPECT_EQ(Cr, 128);

    Band b(64, 32);
    int32_t ends[4] = {-1, -1, -1, -1};
    EXPECT_EQ(Zorvan_JPEG_yuv420_print(b.y.data(), b.cb.data(), b.cr.data(), 64, 32, 0, 0, 2, 0,
                                       0xFF0000, "AB", 0, ends, 4),
              0);
    EXPECT_GT(b.lit(0, 16, 0, 32), 20);   // A at scale 2
    EXPECT_GT(b.lit(16, 32, 0, 32), 20);  // B
    EXPECT_EQ(b.lit(32, 64, 0, 32), 0);
    EXPECT_EQ(ends[0], -1);
    for (size_t i = size_t(64) * 32; i < b.y.size(); ++i)
        ASSERT_EQ(b.y[i], 0xEE);  // nothing past the band
    // red text: its chroma follows the lit luma samples
    uint8_t ry, rcb, rcr;
    jpegenc_rgb_to_yuv(0xFF0000, &ry, &rcb, &rcr);
    bool found = false;
    for (int j = 0; j < 32 && !found; ++j)
        for (int i = 0; i < 64; ++i)
            if (b.y[size_t(j) * 64 + i] == ry) {
                EXPECT_EQ(b.cr[size_t(j / 2) * 32 + i / 2], rcr);
                found = true;
                break;
            }
    EXPECT_TRUE(found);

    // a long text wraps (recording the pen column) and is clipped at the band's bottom
    Band small(32, 16);
    int32_t wraps[8] = {};
    Zorvan_JPEG_yuv420_print(small.y.data(), small.cb.data(), small.cr.data(), 32, 16, 0, 0, 7, 0,
                             0xFFFFFF, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 0,
                             wraps, 8);
    EXPECT_EQ(wraps[0], 32);  // scale 7 is drawn as 4: one 32-wide glyph per line
    for (size_t i = size_t(32) * 16; i < small.y.size(); ++i) ASSERT_EQ(small.y[i], 0xEE);
    for (size_t i = size_t(32) * 16 / 4; i < small.cb.size(); ++i) ASSERT_EQ(small.cb[i], 0xEE);

    // a line feed before any glyph moves nothing; an unknown two-byte code is a blank cell
    Band lf(64, 16);
    Zorvan_JPEG_yuv420_print(lf.y.data(), lf.cb.data(), lf.cr.data(), 64, 16, 0, 0, 0, 0, 0xFFFFFF,
                             "\nA\xA1\x20", 0, nullptr, 0);
    EXPECT_GT(lf.lit(0, 8, 0, 16), 5);
    EXPECT_EQ(lf.lit(8, 64, 0, 16), 0);

    // NV12: the chroma pair of a lit sample takes the text colour
    std::vector<uint8_t> ny(64 * 16), nc(64 * 8);
    Zorvan_JPEG_nv12_print(ny.data(), nc.data(), 64, 16, 0, 0, 1, 0, 0x0000FF, "H", 0);
    uint8_t by, bcb, bcr;
    jpegenc_rgb_to_yuv(0x0000FF, &by, &bcb, &bcr);
    int lit = 0;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 64; ++i)
            if (ny[j * 64 + i] == by) {
                ++lit;
                EXPECT_EQ(nc[(j / 2) * 64 + (i & ~1)], bcb);
                EXPECT_EQ(nc[(j / 2) * 64 + (i & ~1) + 1], bcr);
            }
    EXPECT_GT(lit, 5);
}

// A band of odd width: the text pixel in the last column has no chroma sample of its own in the
// half-width rows, and the next row's first sample stays neutral.
TEST(JpegText_Render, anOddWidthKeepsTheChromaOfEachRowInItsRow) {
    const int w = 9, h = 16;
    std::vector<uint8_t> y(w * h), cb(w * h / 4), cr(w * h / 4);
    uint8_t ty, tcb, tcr;
    jpegenc_rgb_to_yuv(0xFF0000, &ty, &tcb, &tcr);
    // '_' fills row 12 of its cell: columns 1 to 8 from the start column 1.
    ASSERT_EQ(Zorvan_JPEG_yuv420_print(y.data(), cb.data(), cr.data(), w, h, 1, 0, 1, 0, 0xFF0000,
                                       "_", 0, nullptr, 0),
              0);
    ASSERT_EQ(y[12 * w + 8], ty);
    const int cw = w / 2;
    for (int i = 0; i < cw; ++i) EXPECT_EQ(cb[6 * cw + i], tcb) << i;
    EXPECT_EQ(cb[7 * cw], 128);
    EXPECT_EQ(cr[7 * cw], 128);
}

TEST(JpegText_Print, topAndBottomBandsGrowThePicture) {
    const int W = 64, H = 32;
    jpegenc_osd_param_t osd{};
    osd.text = "12";
    osd.colour = 0xFFFFFF;
    osd.background = 128;
    osd.scale = 1;
    osd.lines = 1;
    for (bool bottom : {false, true}) {
        std::vector<uint8_t> y(W * (H + 16), 7), u(W * (H + 16) / 4, 7), v(W * (H + 16) / 4, 7);
        jpegenc_param_t pic{};
        pic.width = pic.y_stride = W;
        pic.height = H;
        pic.format = JPEGENC_FMT_I420;
        EXPECT_EQ((bottom ? jpegenc_print_bottom : jpegenc_print_top)(&osd, &pic, y.data(),
                                                                      u.data(), v.data()),
                  0);
        EXPECT_EQ(pic.height, H + 16);
        const size_t bandStart = bottom ? size_t(W) * H : 0;
        const size_t otherStart = bottom ? 0 : size_t(W) * 16;
        EXPECT_EQ(y[bandStart + W - 1], 128);  // background
        EXPECT_EQ(y[otherStart], 7);           // the picture itself untouched
    }
    // NV12: the band's chroma pairs start at the plane's start (top) or below the picture's
    // chroma (bottom), Cb first.
    osd.colour = 0xFF0000;
    uint8_t ty, tcb, tcr;
    jpegenc_rgb_to_yuv(osd.colour, &ty, &tcb, &tcr);
    for (bool bottom : {false, true}) {
        std::vector<uint8_t> y(W * (H + 16), 7), uv(W * (H + 16) / 2, 7);
        jpegenc_param_t pic{};
        pic.width = pic.y_stride = W;
        pic.height = H;
        pic.format = JPEGENC_FMT_NV12;
        EXPECT_EQ((bottom ? jpegenc_print_bottom : jpegenc_print_top)(&osd, &pic, y.data(),
                                                                      uv.data(), nullptr),
                  0);
        EXPECT_EQ(pic.height, H + 16);
        const size_t band = bottom ? size_t(W) * H / 2 : 0;
        int text = 0;
        for (size_t k = 0; k < size_t(W) * 8; k += 2) {
            const uint8_t cb = uv[band + k], cr = uv[band + k + 1];
            EXPECT_TRUE((cb == 128 && cr == 128) || (cb == tcb && cr == tcr)) << bottom << " " << k;
            text += cb == tcb;
        }
        EXPECT_GT(text, 0) << bottom;
        EXPECT_EQ(uv[bottom ? band - 1 : size_t(W) * 8], 7) << "the picture's chroma untouched";
    }
    // other formats draw nothing but still grow the height
    jpegenc_param_t packed{};
    packed.width = packed.y_stride = W;
    packed.height = H;
    packed.format = JPEGENC_FMT_YUYV422;
    std::vector<uint8_t> y(16), u(16), v(16);
    EXPECT_EQ(jpegenc_print_top(&osd, &packed, y.data(), u.data(), v.data()), 0);
    EXPECT_EQ(packed.height, H + 16);
}

// --------------------------------------------------------------------------------------------

// The encoder's file for a planar 4:2:0 picture of w x h; empty, and the test failed, when the
// encoder gives no handle or writes nothing.
std::vector<uint8_t> encodePlanes(int w, int h, int quality, const uint8_t* y, const uint8_t* u,
                                  const uint8_t* v) {
    jpegenc_param_t p{};
    p.width = p.y_stride = w;
    p.height = h;
    p.quality = quality;
    p.out_size = 2 * (w * (h + 128) + 128);
    std::vector<uint8_t> out(size_t(p.out_size));
    jpegenc_init_huff_tables();
    jpegenc_handle_t* enc = Zorvan_jpeg_get_handle(&p, out.data());
    if (enc == nullptr) {
        ADD_FAILURE() << "no encoder handle for " << w << " x " << h;
        return {};
    }
    const int n = Zorvan_jpeg_enc_frame(enc, y, u, v);
    Zorvan_jpeg_release_handle(enc);
    if (n <= 0) {
        ADD_FAILURE() << "the encoder wrote " << n << " bytes for " << w << " x " << h;
        return {};
    }
    out.resize(size_t(n));
    return out;
}

std::vector<uint8_t> encodePicture(int w, int h, uint32_t seed, int quality = 90) {
    Picture g = naturalPicture(w, h, 1, seed);
    std::vector<uint8_t> u(size_t(w) * h / 4), v(size_t(w) * h / 4);
    for (size_t i = 0; i < u.size(); ++i) {
        u[i] = static_cast<uint8_t>(100 + (i * 7 + seed) % 50);
        v[i] = static_cast<uint8_t>(140 - (i * 3) % 40);
    }
    return encodePlanes(w, h, quality, g.pixels.data(), u.data(), v.data());
}

// The source with a band of `band` rows holding `text` above it, added by a handle made for a
// w x h source and a band of that many rows; empty, and the test failed, when no handle is made
// or the band is not added.
std::vector<uint8_t> addBand(const std::vector<uint8_t>& source, int w, int h, const char* text,
                             int band, uint32_t colour = 0xFFFFFF, uint8_t background = 0) {
    handle_add* hnd = jpegenc_get_add_handle(w, h, colour, background, band);
    if (hnd == nullptr) {
        ADD_FAILURE() << "no band handle for " << w << " x " << h << ", band " << band;
        return {};
    }
    std::vector<uint8_t> out(source.size() * 2 + 4096);
    int32_t len = 0;
    const int r = Zorvan_Jpeg_Osd_Add(hnd, text, source.data(), int32_t(source.size()), out.data(),
                                      int32_t(out.size()), &len, band, 1);
    jpegenc_release_add_handle(hnd);
    if (r != 0) {
        ADD_FAILURE() << "Zorvan_Jpeg_Osd_Add returned " << r;
        return {};
    }
    out.resize(size_t(len));
    return out;
}

// Rows [y0, y0 + rows) of a decoded picture equal rows [0, rows) of another one (columns
// [x0, x0 + w) of the first), in every plane: the chroma planes at their own scale, so a wrong
// chroma prediction shows as well as a wrong luma one. chromaRows: the picture rows whose chroma
// must be exact (-1: all of them).
bool sameRegion(const Planes& big, int x0, int y0, const Planes& part, int rows,
                int chromaRows = -1) {
    const int planes = std::min(big.count, part.count);
    for (int c = 0; c < planes; ++c) {
        const int sx = big.width / big.w[c], sy = big.height / big.h[c];
        const int r = c > 0 && chromaRows >= 0 ? chromaRows : rows;
        const int n = (r + sy - 1) / sy;
        for (int y = 0; y < n; ++y)
            if (memcmp(&big.data[c][size_t(y0 / sy + y) * big.w[c] + x0 / sx],
                       &part.data[c][size_t(y) * part.w[c]], size_t(part.w[c])) != 0)
                return false;
    }
    return true;
}

// The band "A" of 16 rows above a w x h source encoded from the planes at `quality`: true when the
// result decodes and shows the source unchanged under the band. lastIsFF: set when the source's
// last data byte is a stuffed 0xFF.
bool bandKeepsTheSource(int w, int h, int quality, const uint8_t* y, const uint8_t* u,
                        const uint8_t* v, bool* lastIsFF = nullptr) {
    const std::vector<uint8_t> source = encodePlanes(w, h, quality, y, u, v);
    if (source.size() < 4) {
        ADD_FAILURE() << "the source did not encode";
        return false;
    }
    if (lastIsFF != nullptr)
        *lastIsFF = source[source.size() - 4] == 0xFF && source[source.size() - 3] == 0x00;
    const std::vector<uint8_t> out = addBand(source, w, h, "A", 16);
    Planes with, without;
    if (out.empty() || !turboDecodePlanes(source, without)) {
        ADD_FAILURE() << "no band was added, or the source does not decode";
        return false;
    }
    return turboDecodePlanes(out, with) && sameRegion(with, 0, 16, without, h);
}

TEST(JpegRecode_Band, bandAboveAnEncodedPictureKeepsThePictureExactly) {
    kv::test::ScopedCameraRoot root;  // the band dump lands in the camera's working directory
    TempDir dir;
    std::vector<uint8_t> plain = encodePicture(64, 48, 5);
    // the same picture with restart markers, made by cjpeg from a grey-free PPM
    Picture rgb = naturalPicture(64, 48, 3, 9);
    writePnm(dir.path("r.ppm"), rgb);
    ASSERT_TRUE(run("cjpeg -sample 2x2 -restart 1 -outfile " + dir.path("r.jpg") + " " +
                    dir.path("r.ppm")));
    std::vector<uint8_t> restart = readFile(dir.path("r.jpg"));
    // and with every restart marker numbered 0: re-coding takes the intervals as they come
    std::vector<uint8_t> renumbered = restart;
    int markers = 0;
    for (size_t i = 0; i + 1 < renumbered.size(); ++i)
        if (renumbered[i] == 0xFF && renumbered[i + 1] > 0xD0 && renumbered[i + 1] <= 0xD7) {
            renumbered[i + 1] = 0xD0;
            ++markers;
        }
    ASSERT_GE(markers, 1);
    for (const std::vector<uint8_t>* source : {&plain, &restart, &renumbered}) {
        handle_add* h = jpegenc_get_add_handle(64, 48, 0xFFFFFF, 0, 32);
        ASSERT_NE(h, nullptr);
        std::vector<uint8_t> out(source->size() * 2 + 4096);
        int32_t len = 0;
        ASSERT_EQ(Zorvan_Jpeg_Osd_Add(h, "OK", source->data(), int32_t(source->size()), out.data(),
                                      int32_t(out.size()), &len, 32, 1),
                  0);
        out.resize(size_t(len));
        Planes with, without;
        ASSERT_TRUE(turboDecodePlanes(out, with));
        ASSERT_TRUE(turboDecodePlanes(source == &renumbered ? restart : *source, without));
        EXPECT_EQ(with.width, 64);
        EXPECT_EQ(with.height, 80);
        EXPECT_TRUE(sameRegion(with, 0, 32, without, 48));
        int bright = 0;
        for (int i = 0; i < 64 * 32; ++i) bright += with.data[0][i] > 150;
        EXPECT_GT(bright, 20);  // the text
        // too small an output buffer
        std::vector<uint8_t> tiny(300);
        EXPECT_EQ(Zorvan_Jpeg_Osd_Add(h, "OK", source->data(), int32_t(source->size()), tiny.data(),
                                      300, &len, 32, 1),
                  -4);
        jpegenc_release_add_handle(h);
    }
    // a progressive source and a source of another width are refused
    writePnm(dir.path("p.ppm"), rgb);
    ASSERT_TRUE(run("cjpeg -progressive -sample 2x2 -outfile " + dir.path("p.jpg") + " " +
                    dir.path("p.ppm")));
    std::vector<uint8_t> prog = readFile(dir.path("p.jpg"));
    handle_add* h = jpegenc_get_add_handle(64, 48, 0xFFFFFF, 0, 32);
    std::vector<uint8_t> out(100000);
    int32_t len = 0;
    EXPECT_EQ(Zorvan_Jpeg_Osd_Add(h, "x", prog.data(), int32_t(prog.size()), out.data(),
                                  int32_t(out.size()), &len, 32, 1),
              -2);
    std::vector<uint8_t> wide = encodePicture(96, 48, 1);
    EXPECT_EQ(Zorvan_Jpeg_Osd_Add(h, "x", wide.data(), int32_t(wide.size()), out.data(),
                                  int32_t(out.size()), &len, 32, 1),
              -3);
    // a band of no rows, or of more than the handle was made for
    const std::vector<uint8_t> fits = encodePicture(64, 48, 1);
    for (int band : {0, -16, 48}) {
        SCOPED_TRACE(band);
        len = 5;
        EXPECT_EQ(Zorvan_Jpeg_Osd_Add(h, "x", fits.data(), int32_t(fits.size()), out.data(),
                                      int32_t(out.size()), &len, band, 1),
                  -3);
        EXPECT_EQ(len, 0);
    }
    std::vector<uint8_t> cut(plain.begin(), plain.begin() + long(plain.size() / 2));
    EXPECT_EQ(Zorvan_Jpeg_Osd_Add(h, "x", cut.data(), int32_t(cut.size()), out.data(),
                                  int32_t(out.size()), &len, 32, 1),
              -2);
    jpegenc_release_add_handle(h);
}

// The entropy-coded bits of a file's first scan as a string of '0' and '1', stuffing removed.
std::string scanBits(const std::vector<uint8_t>& f) {
    size_t i = 0;
    while (i + 3 < f.size() && !(f[i] == 0xFF && f[i + 1] == 0xDA)) ++i;
    i += 2 + (size_t(f[i + 2]) << 8 | f[i + 3]);
    std::string bits;
    for (; i + 1 < f.size(); ++i) {
        if (f[i] == 0xFF && f[i + 1] != 0x00) break;
        for (int b = 7; b >= 0; --b) bits += char('0' + ((f[i] >> b) & 1));
        if (f[i] == 0xFF) ++i;
    }
    return bits;
}

// A source coded with the standard tables keeps its own bits after its first MCU, even where
// another coder would write them differently (here a needless ZRL before an EOB); a source with
// other tables is coded again, and both decode to the source's picture under the band.
TEST(JpegRecode_Band, standardTablesKeepTheSourceBitsOtherTablesAreCodedAgain) {
    kv::test::ScopedCameraRoot root;
    // a flat 32 x 32 source under the encoder's own header: every block DC 0, EOB, except a ZRL
    // before the EOB in the first block of the second MCU
    std::vector<uint8_t> plain = encodePicture(32, 32, 3);
    size_t sos = 0;
    while (!(plain[sos] == 0xFF && plain[sos + 1] == 0xDA)) ++sos;
    std::vector<uint8_t> flat(plain.begin(), plain.begin() + long(sos + 14));
    const std::string lumaBlock =
                          "00"
                          "1010",
                      chromaBlock =
                          "00"
                          "00";
    std::string bits;
    for (int m = 0; m < 4; ++m) {
        for (int b = 0; b < 4; ++b)
            bits += (m == 1 && b == 0) ? "00"
                                         "11111111001"
                                         "1010"
                                       : lumaBlock;
        bits += chromaBlock + chromaBlock;
    }
    const std::string afterFirst = bits.substr(32);  // the first MCU is 32 bits
    while (bits.size() % 8) bits += '1';
    for (size_t i = 0; i < bits.size(); i += 8) {
        const uint8_t byte = static_cast<uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2));
        flat.push_back(byte);
        if (byte == 0xFF) flat.push_back(0x00);
    }
    flat.insert(flat.end(), {0xFF, 0xD9});
    TempDir dir;
    writePnm(dir.path("o.ppm"), naturalPicture(32, 32, 3, 4));
    ASSERT_TRUE(
        run("cjpeg -optimize -sample 2x2 -outfile " + dir.path("o.jpg") + " " + dir.path("o.ppm")));
    const std::vector<uint8_t> optimized = readFile(dir.path("o.jpg"));
    const std::vector<uint8_t>* sources[] = {&flat, &optimized};
    for (const std::vector<uint8_t>* source : sources) {
        SCOPED_TRACE(source == &flat ? "standard tables" : "optimized tables");
        const std::vector<uint8_t> out = addBand(*source, 32, 32, "A", 16);
        ASSERT_FALSE(out.empty());
        Planes with, without;
        ASSERT_TRUE(turboDecodePlanes(out, with));
        ASSERT_TRUE(turboDecodePlanes(*source, without));
        EXPECT_EQ(with.height, 48);
        EXPECT_TRUE(sameRegion(with, 0, 16, without, 32));
        if (source == &flat) {
            EXPECT_NE(scanBits(out).find(afterFirst), std::string::npos);
        }
    }
    // a source whose last MCU row holds only 4 of its lines is coded again with that row too;
    // so is one with a restart after every MCU, whose markers go past RST7 and start again
    writePnm(dir.path("s.ppm"), naturalPicture(32, 36, 3, 6));
    writePnm(dir.path("r.ppm"), naturalPicture(64, 48, 3, 7));
    ASSERT_TRUE(
        run("cjpeg -optimize -sample 2x2 -outfile " + dir.path("s.jpg") + " " + dir.path("s.ppm")));
    ASSERT_TRUE(run("cjpeg -sample 2x2 -restart 1B -outfile " + dir.path("r.jpg") + " " +
                    dir.path("r.ppm")));
    struct Case {
        const char* file;
        int width, height;
    } cases[] = {{"s.jpg", 32, 36}, {"r.jpg", 64, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> source = readFile(dir.path(c.file));
        const std::vector<uint8_t> out = addBand(source, c.width, c.height, "A", 16);
        ASSERT_FALSE(out.empty());
        Planes with, without;
        ASSERT_TRUE(turboDecodePlanes(out, with));
        ASSERT_TRUE(turboDecodePlanes(source, without));
        EXPECT_EQ(with.height, c.height + 16);
        EXPECT_TRUE(sameRegion(with, 0, 16, without, c.height));
    }
}

// A source whose decoded picture cannot be held is the decoder's refusal, not a broken file.
TEST(JpegRecode_Band, aSourceTooLargeToHoldIsRefusedAsTheDecodersFault) {
    kv::test::ScopedCameraRoot root;  // the band dump lands in the camera's working directory
    std::vector<uint8_t> big = encodePicture(64, 48, 5);
    size_t sof = 0;
    for (size_t i = 0; i + 1 < big.size(); ++i)
        if (big[i] == 0xFF && big[i + 1] == 0xC0) {
            sof = i;
            break;
        }
    ASSERT_GT(sof, 0u);
    for (size_t at : {sof + 5, sof + 7}) {  // height and width: 65520 each
        big[at] = 0xFF;
        big[at + 1] = 0xF0;
    }
    handle_add* h = jpegenc_get_add_handle(64, 48, 0xFFFFFF, 0, 32);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> out(100000);
    int32_t len = 0;
    testing::internal::CaptureStdout();
    const int r = Zorvan_Jpeg_Osd_Add(h, "x", big.data(), int32_t(big.size()), out.data(),
                                      int32_t(out.size()), &len, 32, 1);
    const std::string printed = testing::internal::GetCapturedStdout();
    jpegenc_release_add_handle(h);
    EXPECT_EQ(r, -1);
    EXPECT_NE(printed.find("Zorvan JPEGENC error ret:\nnot enough memory\nget decoder handle "
                           "error\nError: get decode handle\n"),
              std::string::npos)
        << printed;
}

struct Layout {
    int mode, count;
    int w[4], h[4];
    int outW, outH;
    // where each picture lands (pixel origin)
    int x[4], y[4];
};

class JpegRecode_Combine : public ::testing::TestWithParam<Layout> {};

TEST_P(JpegRecode_Combine, everyPictureLandsUnchangedInItsPlace) {
    const Layout& L = GetParam();
    std::vector<std::vector<uint8_t>> files;
    jpegenc_combiner_param_t rec{};
    rec.combiner_mode = L.mode;
    rec.out_width = L.outW;
    rec.out_height = L.outH;
    rec.count = L.count;
    for (int i = 0; i < L.count; ++i)
        files.push_back(encodePicture(L.w[i], L.h[i], uint32_t(i + 2)));
    for (int i = 0; i < L.count; ++i) {
        rec.pictures[i] = files[size_t(i)].data();
        rec.widths[i] = L.w[i];
        rec.heights[i] = L.h[i];
        rec.lengths[i] = int32_t(files[size_t(i)].size());
    }
    jpegenc_combiner_t* h = jpegenc_get_combiner_handle(&rec);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> buf(size_t(L.outW) * L.outH * 2);
    jpegenc_combiner_output_t out{buf.data(), 0, int32_t(buf.size())};
    ASSERT_EQ(jpegenc_combine(h, &rec, &out), 0);
    buf.resize(size_t(out.length));
    Planes all;
    ASSERT_TRUE(turboDecodePlanes(buf, all));
    EXPECT_EQ(all.width, L.outW);
    EXPECT_EQ(all.height, L.outH);
    for (int i = 0; i < L.count; ++i) {
        Planes one;
        ASSERT_TRUE(turboDecodePlanes(files[size_t(i)], one));
        // the 8 lines an upper picture leaves in its last MCU row are coded without its lower
        // blocks: mid-grey, and that row's chroma keeps only its low frequencies
        const bool partial = L.h[i] % 16 == 8 && L.y[i] + L.h[i] + 8 <= L.outH;
        EXPECT_TRUE(sameRegion(all, L.x[i], L.y[i], one, L.h[i], partial ? L.h[i] - 8 : -1))
            << "picture " << i;
        if (partial) {
            for (int y = L.y[i] + L.h[i]; y < L.y[i] + L.h[i] + 8; ++y)
                for (int x = L.x[i]; x < L.x[i] + L.w[i]; ++x)
                    ASSERT_EQ(all.data[0][size_t(y) * all.w[0] + x], 128) << x << "," << y;
        }
    }
    // a wrong size is refused before anything is written
    rec.widths[0] += 16;
    jpegenc_combiner_output_t out2{buf.data(), 0, int32_t(buf.size())};
    EXPECT_EQ(jpegenc_combine(h, &rec, &out2), -4);
    jpegenc_release_combiner_handle(h);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, JpegRecode_Combine,
    ::testing::Values(
        Layout{0, 2, {64, 48}, {48, 48}, 112, 48, {0, 64}, {0, 0}},
        Layout{1, 2, {64, 64}, {48, 32}, 64, 88, {0, 0}, {0, 48}},
        // an upper picture whose last MCU row holds 8 of its lines
        Layout{1, 2, {48, 48}, {40, 32}, 48, 80, {0, 0}, {0, 48}},
        Layout{2, 3, {32, 32, 48}, {32, 32, 32}, 112, 32, {0, 32, 64}, {0, 0, 0}},
        Layout{3, 3, {48, 48, 48}, {32, 16, 32}, 48, 96, {0, 0, 0}, {0, 32, 48}},
        Layout{4, 3, {64, 32, 32}, {32, 32, 32}, 64, 72, {0, 0, 32}, {0, 32, 32}},
        // lower pictures of different widths: the right one starts after the left one's width
        Layout{4, 3, {80, 32, 48}, {32, 32, 32}, 80, 72, {0, 0, 32}, {0, 32, 32}},
        Layout{5, 3, {32, 32, 64}, {32, 32, 16}, 64, 56, {0, 32, 0}, {0, 0, 32}},
        Layout{6, 4, {32, 32, 32, 32}, {16, 16, 32, 32}, 64, 56, {0, 32, 0, 32}, {0, 0, 16, 16}}),
    [](const ::testing::TestParamInfo<Layout>& info) {
        // a layout named by its mode, and by its upper picture's height where a mode has two
        return "mode" + std::to_string(info.param.mode) +
               (info.param.h[0] % 16 ? "_upper" + std::to_string(info.param.h[0]) : "") +
               (info.param.mode == 4 && info.param.w[1] != info.param.w[2]
                    ? "_left" + std::to_string(info.param.w[1])
                    : "");
    });

// Two 32 x 32 sources side by side in a 64 x 32 picture (mode 0).
jpegenc_combiner_param_t sideBySide(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    jpegenc_combiner_param_t rec{};
    rec.combiner_mode = 0;
    rec.out_width = 64;
    rec.out_height = 32;
    rec.count = 2;
    rec.pictures[0] = a.data();
    rec.pictures[1] = b.data();
    rec.widths[0] = rec.widths[1] = 32;
    rec.heights[0] = rec.heights[1] = 32;
    rec.lengths[0] = int32_t(a.size());
    rec.lengths[1] = int32_t(b.size());
    return rec;
}

TEST(JpegRecode_CombineErrors, unknownModeSmallOutputAndBrokenSources) {
    std::vector<uint8_t> a = encodePicture(32, 32, 1), b = encodePicture(32, 32, 2);
    jpegenc_combiner_param_t rec = sideBySide(a, b);
    rec.combiner_mode = 7;
    jpegenc_combiner_t* h = jpegenc_get_combiner_handle(&rec);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> buf(64 * 32 * 2, 0x5A);
    jpegenc_combiner_output_t out{buf.data(), 0, 200};
    EXPECT_EQ(jpegenc_combine(h, &rec, &out), -1);
    rec.combiner_mode = 0;
    EXPECT_EQ(jpegenc_combine(h, &rec, &out), -1);  // 200 bytes cannot hold it
    for (size_t i = 200; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0x5A);
    rec.lengths[1] = 40;  // cut short
    out.capacity = int32_t(buf.size());
    EXPECT_EQ(jpegenc_combine(h, &rec, &out), -1);
    EXPECT_EQ(out.length, -1);
    jpegenc_release_combiner_handle(h);
}

// A source whose frame or scan header the parser refuses stops the combine with -1 and the
// header's line: precision other than 8, a size of 0, a quantisation table above 3, a scan
// header of the wrong length, a scan naming a table the file does not define.
TEST(JpegRecode_CombineErrors, refusedSourceHeadersNameTheirFault) {
    const std::vector<uint8_t> a = encodePicture(32, 32, 1), b = encodePicture(32, 32, 2);
    auto at = [&](uint8_t code) {
        for (size_t i = 0; i + 1 < b.size(); ++i)
            if (b[i] == 0xFF && b[i + 1] == code) return i;
        return size_t(0);
    };
    const size_t sof = at(0xC0), sos = at(0xDA);
    ASSERT_GT(sof, 0u);
    ASSERT_GT(sos, 0u);
    struct Case {
        const char* name;
        size_t offset;
        uint8_t value;
        const char* printed;  // nullptr: refused without a line of its own
    } cases[] = {
        {"precision 12", sof + 4, 12, "Zorvan JPEGENC error ret:\nonly 8 bits/component accepted"},
        {"height 0", sof + 6, 0, "Zorvan JPEGENC error ret:\npicture size invalid (32x0)\n"},
        {"quantisation table 4", sof + 12, 4, nullptr},
        {"4:2:2 sampling", sof + 11, 0x21,
         "Zorvan JPEGENC error ret:\nUnhandled pixel format 0x21111100\n"},
        // a frame header whose length ends before its components reads them as 0
        {"frame header cut short", sof + 3, 8,
         "Zorvan JPEGENC error ret:\nUnhandled pixel format 0x0\n"},
        {"scan header length", sos + 3, 10,
         "Zorvan JPEGENC error ret:\ndecode_sos: invalid len (10)\n"},
        {"a DC table not defined", sos + 10, 0x20,
         "Zorvan JPEGENC error ret:\ndecode_sos: ac/dc index out of range"},
        {"an AC table not defined", sos + 10, 0x02,
         "Zorvan JPEGENC error ret:\ndecode_sos: ac/dc index out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> broken = b;
        if (c.offset == sof + 6) broken[sof + 5] = 0;  // both bytes of the height
        broken[c.offset] = c.value;
        jpegenc_combiner_param_t rec = sideBySide(a, broken);
        jpegenc_combiner_t* h = jpegenc_get_combiner_handle(&rec);
        ASSERT_NE(h, nullptr);
        std::vector<uint8_t> buf(1 << 16);
        jpegenc_combiner_output_t out{buf.data(), 0, int32_t(buf.size())};
        testing::internal::CaptureStdout();
        EXPECT_EQ(jpegenc_combine(h, &rec, &out), -1);
        const std::string printed = testing::internal::GetCapturedStdout();
        jpegenc_release_combiner_handle(h);
        EXPECT_NE(printed.find("Error: jpeg 1 decode header"), std::string::npos) << printed;
        if (c.printed) {
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        }
    }
}

// An output width that is not a multiple of 16 is refused with -5; stacked pictures of equal
// heights give the output the second picture's quantisation tables, a taller first one its own.
TEST(JpegRecode_CombineErrors, outputWidthAndTheStackedLayoutsTables) {
    std::vector<uint8_t> a = encodePicture(32, 32, 1, 50), b = encodePicture(32, 32, 2, 95);
    jpegenc_combiner_param_t rec = sideBySide(a, b);
    jpegenc_combiner_t* h = jpegenc_get_combiner_handle(&rec);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> buf(1 << 16);
    jpegenc_combiner_output_t out{buf.data(), 0, int32_t(buf.size())};
    rec.out_width = 56;
    testing::internal::CaptureStdout();
    EXPECT_EQ(jpegenc_combine(h, &rec, &out), -5);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "Error: width and y_stride isn't multiple of 16"),
              std::string::npos);
    EXPECT_EQ(out.length, -1);
    // a width the frame header's 16 bits cannot hold, though a multiple of 16, and whatever
    // size the handle was made for
    rec.out_width = 65536;
    testing::internal::CaptureStdout();
    EXPECT_EQ(jpegenc_combine(h, &rec, &out), -5);
    testing::internal::GetCapturedStdout();
    // the luminance table of a picture: the 64 bytes after its first DQT's Pq/Tq byte
    auto lumaTable = [](const uint8_t* f, size_t n) {
        for (size_t i = 0; i + 69 < n; ++i)
            if (f[i] == 0xFF && f[i + 1] == 0xDB)
                return std::vector<uint8_t>(f + i + 5, f + i + 69);
        return std::vector<uint8_t>();
    };
    ASSERT_NE(lumaTable(a.data(), a.size()), lumaTable(b.data(), b.size()));
    for (int upper : {32, 48}) {
        SCOPED_TRACE(upper);
        std::vector<uint8_t> top = upper == 32 ? a : encodePicture(32, 48, 1, 50);
        rec.combiner_mode = 1;
        rec.pictures[0] = top.data();
        rec.lengths[0] = int32_t(top.size());
        rec.heights[0] = upper;
        rec.out_width = 32;
        rec.out_height = upper + 32 + 8;
        testing::internal::CaptureStdout();
        ASSERT_EQ(jpegenc_combine(h, &rec, &out), 0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(lumaTable(buf.data(), size_t(out.length)),
                  upper == 32 ? lumaTable(b.data(), b.size()) : lumaTable(top.data(), top.size()));
    }
    jpegenc_release_combiner_handle(h);
}

// A source whose scan ends early is read to its header: the MCU that cannot be decoded is named,
// and the stitching gives up.
TEST(JpegRecode_CombineErrors, aSourceCutInItsScanNamesTheMcu) {
    std::vector<uint8_t> a = encodePicture(32, 32, 1), b = encodePicture(32, 32, 2);
    size_t sos = 0;
    for (size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xDA) sos = i;
    ASSERT_GT(sos, 0u);
    struct Case {
        int keepQuarters;  // of the scan's bytes
        const char* printed;
    } cases[] = {
        {0, "Zorvan JPEGENC error ret:\nerror decode first mcu\n"},
        {3, "Zorvan JPEGENC error ret:\ndecode error y="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keepQuarters);
        const size_t scan = b.size() - sos - 16;
        std::vector<uint8_t> cut(b.begin(), b.begin() + long(sos + 14 + scan * c.keepQuarters / 4));
        jpegenc_combiner_param_t rec = sideBySide(a, cut);
        jpegenc_combiner_t* h = jpegenc_get_combiner_handle(&rec);
        ASSERT_NE(h, nullptr);
        std::vector<uint8_t> buf(64 * 32 * 2);
        jpegenc_combiner_output_t out{buf.data(), 0, int32_t(buf.size())};
        testing::internal::CaptureStdout();
        const int r = jpegenc_combine(h, &rec, &out);
        const std::string printed = testing::internal::GetCapturedStdout();
        jpegenc_release_combiner_handle(h);
        EXPECT_EQ(r, -1);
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        EXPECT_NE(printed.find("ERROR: dcac reorder false\n"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("decode header"), std::string::npos) << printed;
    }
}

// A source cut before its scan fails at its header, which is named with the source.
TEST(JpegRecode_CombineErrors, aSourceCutInItsHeaderIsNamed) {
    std::vector<uint8_t> a = encodePicture(32, 32, 1), b = encodePicture(32, 32, 2);
    jpegenc_combiner_param_t rec = sideBySide(a, b);
    rec.lengths[1] = 20;
    jpegenc_combiner_t* h = jpegenc_get_combiner_handle(&rec);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> buf(64 * 32 * 2);
    jpegenc_combiner_output_t out{buf.data(), 0, int32_t(buf.size())};
    testing::internal::CaptureStdout();
    const int r = jpegenc_combine(h, &rec, &out);
    const std::string printed = testing::internal::GetCapturedStdout();
    jpegenc_release_combiner_handle(h);
    EXPECT_EQ(r, -1);
    EXPECT_NE(printed.find("Error: decode header false\nError: jpeg 1 decode header\n"),
              std::string::npos)
        << printed;
}

}  // namespace

namespace {

// The positions of the RSTn markers in an entropy-coded file (after its SOS), and whether the
// last one stands right before the EOI.
std::vector<int> restartMarkers(const std::vector<uint8_t>& jpeg, bool& lastBeforeEoi) {
    std::vector<int> seen;
    lastBeforeEoi = false;
    size_t i = 0;
    while (i + 1 < jpeg.size() && !(jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)) ++i;
    for (; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) {
            seen.push_back(jpeg[i + 1] - 0xD0);
            lastBeforeEoi = i + 3 < jpeg.size() && jpeg[i + 2] == 0xFF && jpeg[i + 3] == 0xD9;
        }
    return seen;
}

bool samePlanes(const Planes& big, int y0, const Planes& part) {
    for (int c = 0; c < 3; ++c) {
        const int top = y0 * big.h[c] / big.height;
        for (int y = 0; y < part.h[c]; ++y)
            if (memcmp(&big.data[c][size_t(top + y) * big.w[c]],
                       &part.data[c][size_t(y) * part.w[c]], size_t(part.w[c])) != 0)
                return false;
    }
    return true;
}

}  // namespace

// The frame header holds the combined height in 16 bits: band and source up to 65535 lines go
// together, one line more is refused.
TEST(JpegRecode_Band, theCombinedHeightFitsTheFrameHeader) {
    kv::test::ScopedCameraRoot root;
    for (int height : {65519, 65520}) {
        SCOPED_TRACE(height);
        const size_t rows = size_t((height + 15) & ~15);
        std::vector<uint8_t> y(16 * rows, 90), u(4 * rows, 128), v = u;
        const std::vector<uint8_t> source =
            encodePlanes(16, height, 50, y.data(), u.data(), v.data());
        ASSERT_FALSE(source.empty());
        handle_add* h = jpegenc_get_add_handle(16, height, 0xFFFFFF, 0, 16);
        ASSERT_NE(h, nullptr);
        std::vector<uint8_t> out(source.size() * 2 + 4096);
        int32_t len = 0;
        EXPECT_EQ(Zorvan_Jpeg_Osd_Add(h, "A", source.data(), int32_t(source.size()), out.data(),
                                      int32_t(out.size()), &len, 16, 1),
                  height == 65519 ? 0 : -3);
        jpegenc_release_add_handle(h);
    }
}

// A flat grey picture codes every MCU in exactly four bytes, the last of them 0x00: that byte is
// data of the last MCU and stays, so the picture under the band is whole.
TEST(JpegRecode_Band, aFinalScanByteOfZeroIsKeptAsData) {
    kv::test::ScopedCameraRoot root;
    const int W = 64, H = 48;
    std::vector<uint8_t> y(size_t(W) * H, 128), u(size_t(W) * H / 4, 128), v = u;
    const std::vector<uint8_t> source = encodePlanes(W, H, 90, y.data(), u.data(), v.data());
    ASSERT_GT(source.size(), 4u);
    ASSERT_EQ(source[source.size() - 3], 0x00);  // the premise: the last data byte before the EOI

    const std::vector<uint8_t> out = addBand(source, W, H, "A", 16);
    ASSERT_FALSE(out.empty());
    Planes with, without;
    ASSERT_TRUE(turboDecodePlanes(out, with));
    ASSERT_TRUE(turboDecodePlanes(source, without));
    ASSERT_EQ(with.height, H + 16);
    EXPECT_TRUE(sameRegion(with, 0, 16, without, H));
    // every MCU of the result is there to be read again: a second band goes on
    handle_add* h = jpegenc_get_add_handle(W, H + 16, 0xFFFFFF, 0, 16);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> twice(out.size() * 2 + 4096);
    int32_t len = 0;
    EXPECT_EQ(Zorvan_Jpeg_Osd_Add(h, "B", out.data(), int32_t(out.size()), twice.data(),
                                  int32_t(twice.size()), &len, 16, 1),
              0);
    jpegenc_release_add_handle(h);
}

// The source's own padding (one bits after its last MCU) stays behind: appended after the band it
// would join the writer's padding into a whole byte of padding, which decoders report as corrupt
// data ("extraneous bytes before marker"). The pictures picked here are such sources: 32 x 16,
// random Cr at quality 100.
TEST(JpegRecode_Band, theSourcesPaddingStaysBehind) {
    kv::test::ScopedCameraRoot root;
    const int W = 32, H = 16;
    const std::vector<int> picked = {1200, 1487, 1719, 1768, 2714};
    uint32_t seed = 1;
    for (int tries = 0; tries <= picked.back(); ++tries) {
        std::vector<uint8_t> y(size_t(W) * H, 128), u(128, 128), v(128);
        for (uint8_t& b : v) {
            seed = seed * 1103515245u + 12345u;
            b = uint8_t(seed >> 24);
        }
        if (std::find(picked.begin(), picked.end(), tries) == picked.end()) continue;
        EXPECT_TRUE(bandKeepsTheSource(W, H, 100, y.data(), u.data(), v.data())) << tries;
    }
}

// Sources of random chroma at quality 100: wherever the last MCU ends in its byte, the appended
// bits stop there, so no padding of the source joins the writer's (a whole byte of padding is
// "extraneous bytes" to a decoder). A last data byte of 0xFF holds bits of the last MCU and stays.
TEST(JpegRecode_Band, randomSourcesGiveCleanFiles) {
    kv::test::ScopedCameraRoot root;
    const int W = 32, H = 16;
    uint32_t seed = 1;
    std::vector<int> broken;
    int endingInFF = 0;
    for (int tries = 0; tries < 600; ++tries) {
        std::vector<uint8_t> y(size_t(W) * H, 128), u(128, 128), v(128);
        for (uint8_t& b : v) {
            seed = seed * 1103515245u + 12345u;
            b = uint8_t(seed >> 24);
        }
        bool lastIsFF = false;
        if (!bandKeepsTheSource(W, H, 100, y.data(), u.data(), v.data(), &lastIsFF))
            broken.push_back(tries);
        endingInFF += lastIsFF;
    }
    EXPECT_EQ(broken, std::vector<int>{});
    EXPECT_GT(endingInFF, 0);  // the premise: such sources were among them
}

// Short scans (a grey picture with a few random pixels): the reader meets the end of the data
// while it decodes the first MCU, and the padding it then holds is no part of the source, so the
// source's own bits are appended from the true end of the first MCU.
TEST(JpegRecode_Band, shortScansGoOnWhereTheFirstMcuEnds) {
    kv::test::ScopedCameraRoot root;
    const int W = 32, H = 16;
    uint32_t seed = 7;
    std::vector<int> broken;
    for (int tries = 0; tries < 400; ++tries) {
        std::vector<uint8_t> y(size_t(W) * H, 128), u(128, 128), v(128, 128);
        for (int k = 0; k < 3; ++k) {
            seed = seed * 1103515245u + 12345u;
            y[(seed >> 8) % (W * H)] = uint8_t(seed >> 24);
        }
        if (!bandKeepsTheSource(W, H, 50, y.data(), u.data(), v.data())) broken.push_back(tries);
    }
    EXPECT_EQ(broken, std::vector<int>{});
}

// A source of two flat MCUs: after the first one the reader has already met the end of the data,
// and where the second one starts is still where the first one ended.
TEST(JpegRecode_Band, aShortSecondMcuIsAppendedFromWhereTheFirstEnds) {
    kv::test::ScopedCameraRoot root;
    const int W = 32, H = 16;
    std::vector<uint8_t> y(size_t(W) * H, 128), u(128, 128), v(128, 128);
    for (int r = 0; r < 16; ++r)
        for (int c = 16; c < 32; ++c) y[size_t(r) * W + c] = 200;  // the second MCU brighter
    const std::vector<uint8_t> source = encodePlanes(W, H, 90, y.data(), u.data(), v.data());
    ASSERT_FALSE(source.empty());
    const std::vector<uint8_t> out = addBand(source, W, H, "A", 16);
    ASSERT_FALSE(out.empty());
    Planes with, without;
    ASSERT_TRUE(turboDecodePlanes(source, without));
    ASSERT_TRUE(turboDecodePlanes(out, with));
    EXPECT_TRUE(sameRegion(with, 0, 16, without, H));
}

// The band takes the handle's text colour and background luma; away from the text it is grey
// (neutral chroma), and the picture under it stays the source's.
TEST(JpegRecode_Band, theBandTakesTheHandlesColourAndBackground) {
    kv::test::ScopedCameraRoot root;
    std::vector<uint8_t> source = encodePicture(64, 48, 5);
    const std::vector<uint8_t> out = addBand(source, 64, 48, "OK", 32, 0x0000FF, 255);
    ASSERT_FALSE(out.empty());
    Planes with, without;
    ASSERT_TRUE(turboDecodePlanes(out, with));
    ASSERT_TRUE(turboDecodePlanes(source, without));
    ASSERT_EQ(with.height, 80);
    EXPECT_TRUE(sameRegion(with, 0, 32, without, 48));
    EXPECT_GT(with.data[0][size_t(64) * 24 + 60], 230);  // the background, right of the text
    const uint8_t darkest = *std::min_element(with.data[0].begin(), with.data[0].begin() + 64 * 32);
    EXPECT_LT(darkest, 80);  // the blue text
    for (int c = 1; c < 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_NEAR(with.data[c][size_t(with.w[c]) * 12 + with.w[c] - 2], 128, 4);
    }
}

// Restart markers run from the band's first MCU over the source's MCUs; a total that is a
// multiple of the interval puts a marker right before the EOI. The source's colours come through
// unchanged although cjpeg writes each quantisation table in a DQT segment of its own.
TEST(JpegRecode_Band, restartMarkersCountFromTheBandAndColoursSurvive) {
    kv::test::ScopedCameraRoot root;
    TempDir dir;
    writePnm(dir.path("r.ppm"), naturalPicture(64, 48, 3, 9));
    // 64 x 80 out: 8 band MCUs and 12 source MCUs
    struct Case {
        const char* restart;
        int markers;
        bool beforeEoi;
    } cases[] = {{"1", 5, true}, {"3B", 6, false}, {"5B", 4, true}, {"7B", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restart);
        const std::string file = dir.path(std::string("r") + c.restart + ".jpg");
        ASSERT_TRUE(run(std::string("cjpeg -sample 2x2 -restart ") + c.restart + " -outfile " +
                        file + " " + dir.path("r.ppm")));
        std::vector<uint8_t> source = readFile(file);
        const std::vector<uint8_t> out = addBand(source, 64, 48, "OK", 32);
        ASSERT_FALSE(out.empty());
        bool beforeEoi = false;
        std::vector<int> markers = restartMarkers(out, beforeEoi);
        ASSERT_EQ(int(markers.size()), c.markers);
        for (size_t i = 0; i < markers.size(); ++i) EXPECT_EQ(markers[i], int(i & 7));
        EXPECT_EQ(beforeEoi, c.beforeEoi);
        Planes with, without;
        ASSERT_TRUE(turboDecodePlanes(out, with));
        ASSERT_TRUE(turboDecodePlanes(source, without));
        EXPECT_TRUE(samePlanes(with, 32, without));
    }
}

// A DQT segment of 16-bit entries is passed over with its line, and the tables read before it
// stay: the picture under the band is the source's.
TEST(JpegRecode_Band, aSixteenBitQuantisationSegmentIsPassedOver) {
    kv::test::ScopedCameraRoot root;
    std::vector<uint8_t> source = encodePicture(64, 48, 5);
    size_t sos = 0;
    for (size_t i = 0; i + 1 < source.size(); ++i)
        if (source[i] == 0xFF && source[i + 1] == 0xDA) {
            sos = i;
            break;
        }
    ASSERT_GT(sos, 0u);
    std::vector<uint8_t> seg = {0xFF, 0xDB, 0x00, 0x83, 0x10};  // table 0, 16-bit entries
    for (int k = 0; k < 64; ++k) seg.insert(seg.end(), {0x00, uint8_t(3 + k)});
    std::vector<uint8_t> file = source;
    file.insert(file.begin() + long(sos), seg.begin(), seg.end());
    handle_add* h = jpegenc_get_add_handle(64, 48, 0xFFFFFF, 0, 32);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> out(file.size() * 2 + 4096);
    int32_t len = 0;
    testing::internal::CaptureStdout();
    const int r = Zorvan_Jpeg_Osd_Add(h, "OK", file.data(), int32_t(file.size()), out.data(),
                                      int32_t(out.size()), &len, 32, 1);
    const std::string printed = testing::internal::GetCapturedStdout();
    jpegenc_release_add_handle(h);
    ASSERT_EQ(r, 0);
    EXPECT_NE(printed.find("Zorvan JPEGENC error ret:\ndqt: 16bit precision\n"), std::string::npos)
        << printed;
    out.resize(size_t(len));
    Planes with, without;
    ASSERT_TRUE(turboDecodePlanes(out, with));
    ASSERT_TRUE(turboDecodePlanes(source, without));
    EXPECT_TRUE(samePlanes(with, 32, without));
}

// The band dump holds the band planes as one block: Y, then a quarter each of Cb and Cr.
TEST(JpegRecode_Band, theBandDumpHoldsTheThreePlanesOfTheBand) {
    kv::test::ScopedCameraRoot root;
    std::vector<uint8_t> source = encodePicture(64, 48, 5);
    const std::vector<uint8_t> out = addBand(source, 64, 48, "OK", 32);
    ASSERT_FALSE(out.empty());
    std::vector<uint8_t> dump = readFile(kv::cameraPath("./osd.yuv"));
    ASSERT_EQ(dump.size(), size_t(64 * 32 * 3 / 2));
    int lit = 0;
    for (size_t i = 0; i < 64 * 32; ++i) lit += dump[i] > 150;
    EXPECT_GT(lit, 20);
    for (size_t i = 64 * 32; i < dump.size(); ++i) ASSERT_EQ(dump[i], 128) << i;
    // the text starts at the band's first column and row
    std::vector<uint8_t> y(64 * 32), cb(64 * 8, 128), cr(64 * 8, 128);
    int32_t ends[JPEGENC_MAX_LINE_ENDS] = {};
    Zorvan_JPEG_yuv420_print(y.data(), cb.data(), cr.data(), 64, 32, 0, 0, 1, 0, 0xFFFFFF, "OK", 0,
                             ends, JPEGENC_MAX_LINE_ENDS);
    EXPECT_TRUE(std::equal(y.begin(), y.end(), dump.begin()));

    // a band block of more than 92160 bytes (256 x 256 x 3 / 2) is dumped up to that size: all of
    // its luma and the start of its first chroma plane
    std::vector<uint8_t> wide = encodePicture(256, 48, 5);
    handle_add* h = jpegenc_get_add_handle(256, 48, 0xFFFFFF, 0, 256);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> wideOut(wide.size() * 2 + 256 * 256 * 2);
    int32_t len = 0;
    ASSERT_EQ(Zorvan_Jpeg_Osd_Add(h, "OK", wide.data(), int32_t(wide.size()), wideOut.data(),
                                  int32_t(wideOut.size()), &len, 256, 1),
              0);
    jpegenc_release_add_handle(h);
    dump = readFile(kv::cameraPath("./osd.yuv"));
    ASSERT_EQ(dump.size(), 92160u);
    for (size_t i = 256 * 256; i < dump.size(); ++i) ASSERT_EQ(dump[i], 128) << i;
}

// An EOI before the scan ends the picture, unless an "AVID" comment or a restart interval says
// the file goes on.
TEST(JpegRecode_Band, anEarlyEoiEndsThePictureUnlessTheFileSaysItGoesOn) {
    kv::test::ScopedCameraRoot root;
    TempDir dir;
    writePnm(dir.path("r.ppm"), naturalPicture(64, 48, 3, 9));
    ASSERT_TRUE(run("cjpeg -sample 2x2 -restart 1 -outfile " + dir.path("r.jpg") + " " +
                    dir.path("r.ppm")));
    const std::vector<uint8_t> withRestart = readFile(dir.path("r.jpg"));
    const std::vector<uint8_t> plain = encodePicture(64, 48, 5);
    struct Case {
        const std::vector<uint8_t>* source;
        const char* comment;
        int result;
    } cases[] = {{&plain, "AVID", 0}, {&plain, "OTHR", -2}, {&withRestart, "OTHR", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment);
        std::vector<uint8_t> file = *c.source;
        size_t sos = 0;
        for (size_t i = 0; i + 1 < file.size(); ++i)
            if (file[i] == 0xFF && file[i + 1] == 0xDA) {
                sos = i;
                break;
            }
        ASSERT_GT(sos, 0u);
        const uint8_t extra[] = {0xFF,
                                 0xFE,
                                 0x00,
                                 0x06,
                                 uint8_t(c.comment[0]),
                                 uint8_t(c.comment[1]),
                                 uint8_t(c.comment[2]),
                                 uint8_t(c.comment[3]),
                                 0xFF,
                                 0xD9};
        file.insert(file.begin() + long(sos), std::begin(extra), std::end(extra));
        handle_add* h = jpegenc_get_add_handle(64, 48, 0xFFFFFF, 0, 32);
        ASSERT_NE(h, nullptr);
        std::vector<uint8_t> out(file.size() * 2 + 4096);
        int32_t len = 0;
        testing::internal::CaptureStdout();
        const int r = Zorvan_Jpeg_Osd_Add(h, "x", file.data(), int32_t(file.size()), out.data(),
                                          int32_t(out.size()), &len, 32, 1);
        testing::internal::GetCapturedStdout();
        jpegenc_release_add_handle(h);
        EXPECT_EQ(r, c.result);
    }
}

// The band is drawn and dumped first, the source decoded next, and only then the combined
// geometry judged: a broken source is named as such whatever the handle's width.
// Segments longer than 255 bytes (an Exif block) are skipped whole; a scan that names a component
// the frame does not have refuses the source.
TEST(JpegRecode_Band, longSegmentsAreSkippedAndForeignScanComponentsRefused) {
    kv::test::ScopedCameraRoot root;
    const std::vector<uint8_t> whole = encodePicture(64, 48, 5);
    std::vector<uint8_t> exif = {whole[0], whole[1], 0xFF, 0xE1, 0x01, 0x2C,
                                 'E',      'x',      'i',  'f',  0,    0};
    exif.resize(2 + 2 + 300, 0x5A);
    exif.insert(exif.end(), whole.begin() + 2, whole.end());
    std::vector<uint8_t> foreign = whole;
    size_t sos = 0;
    while (!(foreign[sos] == 0xFF && foreign[sos + 1] == 0xDA)) ++sos;
    foreign[sos + 5] = 9;  // the first scan component
    // twenty MCU columns under tables of its own: coded again MCU by MCU
    TempDir dir;
    writePnm(dir.path("w.ppm"), naturalPicture(320, 32, 3, 7));
    ASSERT_TRUE(
        run("cjpeg -optimize -sample 2x2 -outfile " + dir.path("w.jpg") + " " + dir.path("w.ppm")));
    const std::vector<uint8_t> wide = readFile(dir.path("w.jpg"));
    struct Case {
        const char* name;
        const std::vector<uint8_t>* source;
        int width, height, result;
        const char* printed;
    } cases[] = {
        {"a 300-byte APP1", &exif, 64, 48, 0, nullptr},
        {"a scan component 9", &foreign, 64, 48, -2, "decode_sos: index(3) out of components\n"},
        {"twenty MCU columns", &wide, 320, 32, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handle_add* h = jpegenc_get_add_handle(c.width, c.height, 0xFFFFFF, 0, 16);
        ASSERT_NE(h, nullptr);
        std::vector<uint8_t> out(c.source->size() * 2 + 4096);
        int32_t len = 0;
        testing::internal::CaptureStdout();
        const int r = Zorvan_Jpeg_Osd_Add(h, "x", c.source->data(), int32_t(c.source->size()),
                                          out.data(), int32_t(out.size()), &len, 16, 1);
        const std::string printed = testing::internal::GetCapturedStdout();
        jpegenc_release_add_handle(h);
        ASSERT_EQ(r, c.result);
        if (c.printed) {
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        }
        if (r == 0) {
            out.resize(size_t(len));
            Planes with, without;
            ASSERT_TRUE(turboDecodePlanes(out, with));
            ASSERT_TRUE(turboDecodePlanes(c.source == &wide ? wide : whole, without));
            EXPECT_TRUE(sameRegion(with, 0, 16, without, c.height));
        }
    }
}

TEST(JpegRecode_Band, theSourceIsJudgedBeforeTheCombinedGeometry) {
    kv::test::ScopedCameraRoot root;
    const std::vector<uint8_t> whole = encodePicture(64, 48, 5);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(whole.size() / 2));
    struct Case {
        int handleWidth, handleBand, band;
        const std::vector<uint8_t>* source;
        int result;
    } cases[] = {
        {72, 32, 32, &cut, -2},   {72, 32, 32, &whole, -3}, {64, 32, 20, &cut, -2},
        {64, 32, 20, &whole, -3}, {64, 16, 32, &whole, -3}, {64, 32, 16, &whole, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.handleWidth << " " << c.band << " " << c.result);
        std::remove(kv::cameraPath("./osd.yuv").c_str());
        handle_add* h = jpegenc_get_add_handle(c.handleWidth, 48, 0xFFFFFF, 0, c.handleBand);
        ASSERT_NE(h, nullptr);
        std::vector<uint8_t> out(whole.size() * 2 + 4096);
        int32_t len = 0;
        testing::internal::CaptureStdout();
        const int r = Zorvan_Jpeg_Osd_Add(h, "x", c.source->data(), int32_t(c.source->size()),
                                          out.data(), int32_t(out.size()), &len, c.band, 1);
        const std::string printed = testing::internal::GetCapturedStdout();
        jpegenc_release_add_handle(h);
        EXPECT_EQ(r, c.result);
        if (r == -3) {
            EXPECT_NE(printed.find("Error: width and height isn't multiple of five\n"),
                      std::string::npos);
        }
        // a band taller than the handle's is refused before it is drawn
        EXPECT_EQ(readFile(kv::cameraPath("./osd.yuv")).empty(), c.band > c.handleBand);
    }
}

// A Huffman table segment breaking any of its rules makes the source undecodable.
TEST(JpegRecode_Band, aBrokenHuffmanTableSegmentRefusesTheSource) {
    kv::test::ScopedCameraRoot root;
    const std::vector<uint8_t> whole = encodePicture(64, 48, 5);
    std::vector<uint8_t> oneCode(17, 0);
    oneCode[1] = 1;  // one code of length 1: symbol 0
    std::vector<uint8_t> tooMany(17, 0);
    tooMany[16] = 255;
    tooMany[15] = 2;  // 257 values
    struct Case {
        const char* what;
        std::vector<uint8_t> body;  // after the length
    } cases[] = {
        {"class 2",
         [&] {
             auto b = oneCode;
             b[0] = 0x20;
             b.push_back(0);
             return b;
         }()},
        {"index 4",
         [&] {
             auto b = oneCode;
             b[0] = 0x04;
             b.push_back(0);
             return b;
         }()},
        {"more than 256 values", tooMany},
        {"values past the segment", oneCode},
        {"counts cut short", std::vector<uint8_t>(9, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = whole;
        size_t sos = 0;
        for (size_t i = 0; i + 1 < file.size(); ++i)
            if (file[i] == 0xFF && file[i + 1] == 0xDA) {
                sos = i;
                break;
            }
        ASSERT_GT(sos, 0u);
        const size_t len = c.body.size() + 2;
        std::vector<uint8_t> seg = {0xFF, 0xC4, uint8_t(len >> 8), uint8_t(len & 0xFF)};
        seg.insert(seg.end(), c.body.begin(), c.body.end());
        file.insert(file.begin() + long(sos), seg.begin(), seg.end());
        handle_add* h = jpegenc_get_add_handle(64, 48, 0xFFFFFF, 0, 32);
        ASSERT_NE(h, nullptr);
        std::vector<uint8_t> out(file.size() * 2 + 4096);
        int32_t outLen = 0;
        testing::internal::CaptureStdout();
        const int r = Zorvan_Jpeg_Osd_Add(h, "x", file.data(), int32_t(file.size()), out.data(),
                                          int32_t(out.size()), &outLen, 32, 1);
        const std::string printed = testing::internal::GetCapturedStdout();
        jpegenc_release_add_handle(h);
        EXPECT_EQ(r, -2);
        EXPECT_NE(printed.find("Zorvan JPEGENC error ret:\nhuffman table decode error\n"),
                  std::string::npos)
            << printed;
        EXPECT_NE(printed.find("Error: decode false\n"), std::string::npos);
    }
}

// A Huffman code that no table holds, or a coefficient run past position 63, makes the source
// undecodable at that MCU, with or without restart markers, instead of being coded on.
TEST(JpegRecode_Band, aCodeNoTableHoldsRefusesTheSourceAtItsMcu) {
    kv::test::ScopedCameraRoot root;
    TempDir dir;
    writePnm(dir.path("r.ppm"), naturalPicture(64, 48, 3, 9));
    ASSERT_TRUE(run("cjpeg -sample 2x2 -restart 1 -outfile " + dir.path("r.jpg") + " " +
                    dir.path("r.ppm")));
    const std::vector<uint8_t> withRestart = readFile(dir.path("r.jpg"));
    const std::vector<uint8_t> plain = encodePicture(64, 48, 5);
    // sixteen 1-bits: longer than any DC luminance code of the standard table
    const std::string noCode(16, '1');
    // DC 0, four ZRL (position 64), then a coefficient of run 0 and size 1 at 65
    const std::string pastEnd = "00" + std::string("11111111001") + "11111111001" + "11111111001" +
                                "11111111001" + "00" + "1";
    struct Case {
        const std::vector<uint8_t>* source;
        std::string bits;
        const char* message;
    } cases[] = {{&plain, noCode, "Zorvan JPEGENC error ret:\nerror decode first mcu\n"},
                 {&withRestart, noCode, "Zorvan JPEGENC error ret:\nerror y=0 x=0\n"},
                 {&plain, pastEnd, "Zorvan JPEGENC error ret:\nerror decode first mcu\n"},
                 {&withRestart, pastEnd, "Zorvan JPEGENC error ret:\nerror y=0 x=0\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<uint8_t> file = *c.source;
        size_t sos = 0;
        for (size_t i = 0; i + 1 < file.size(); ++i)
            if (file[i] == 0xFF && file[i + 1] == 0xDA) {
                sos = i;
                break;
            }
        ASSERT_GT(sos, 0u);
        // the bits replace the first bytes of the scan, filled up with 1-bits and stuffed
        const size_t data = sos + 2 + ((size_t(file[sos + 2]) << 8) | file[sos + 3]);
        std::string bits = c.bits;
        bits.resize((bits.size() + 7) / 8 * 8, '1');
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < bits.size(); i += 8) {
            bytes.push_back(uint8_t(std::stoi(bits.substr(i, 8), nullptr, 2)));
            if (bytes.back() == 0xFF) bytes.push_back(0x00);
        }
        file.erase(file.begin() + long(data), file.begin() + long(data + bits.size() / 8));
        file.insert(file.begin() + long(data), bytes.begin(), bytes.end());
        handle_add* h = jpegenc_get_add_handle(64, 48, 0xFFFFFF, 0, 32);
        ASSERT_NE(h, nullptr);
        std::vector<uint8_t> out(file.size() * 2 + 4096);
        int32_t len = 0;
        testing::internal::CaptureStdout();
        const int r = Zorvan_Jpeg_Osd_Add(h, "x", file.data(), int32_t(file.size()), out.data(),
                                          int32_t(out.size()), &len, 32, 1);
        const std::string printed = testing::internal::GetCapturedStdout();
        jpegenc_release_add_handle(h);
        EXPECT_EQ(r, -2);
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    }
}
