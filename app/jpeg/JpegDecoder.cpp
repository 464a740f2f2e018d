// The decoder's public operations, the frame driver, the marker segments and the output stage.
//
// Every scan is decoded into the context's own sample planes (whole MCUs, so no edge case can
// write outside them); the output stage then copies the picture into the caller's planes (or a
// file) in the requested layout, writing only rows and columns inside the picture and inside the
// capacities the caller gave.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/jpeg/JpegDecoderContext.h"
#include "app/jpeg/JpegLanes.h"

using namespace JpegDec;

namespace JpegDec {

namespace {
// Ceiling division for a >= 0 and b > 0: 17 by 8 gives 24 / 8 = 3, while 16 by 8 gives 23 / 8 = 2.
// The sum a + b - 1 has to fit an int.
int roundUpDivision(int a, int b) {
    return (a + b - 1) / b;
}
}  // namespace

// Marks the components of the current scan as undecoded from MCU (mx, my) on. The position is
// turned into samples of each component's own plane, because components with different sampling
// cover different areas in one MCU. The writers later ask decodedAt about these marks and leave
// unreached samples alone.
void cutScanFrom(MJpegDecodeContext* s, int mx, int my, int blockSize) {
    for (int i = 0; i < s->scan_nb_components; ++i) {
        Component& c = s->comp[s->scan[i].comp_index];
        // A scan of one component is not interleaved: its MCU is a single block whatever the
        // component's sampling factors say, so the factors count only when several components
        // share the scan.
        const int bw = (s->scan_nb_components == 1 ? 1 : c.h_count) * blockSize,
                  bh = (s->scan_nb_components == 1 ? 1 : c.v_count) * blockSize;
        // With h_count 2, v_count 2, blockSize 8 and MCU (3, 1) of an interleaved scan, bw and bh
        // are 16 and the call is markCut(48, 16, 32): the cut's column, then the first row of the
        // MCU row and the row after its last.
        c.markCut(mx * bw, my * bh, (my + 1) * bh);
    }
}

// Notes that the data ran out and warns, but returns 0, the code of success: JPEG_Dec_Decode
// writes the output only for a result of 0, so a truncated picture is still delivered as far as it
// was decoded.
int dataEndedEarly(MJpegDecodeContext* s, const char* function, int line) {
    s->dataEnded = true;
    warningLine(function, line, "%s: picture data is not enough to decode all MB!", function);
    return 0;
}

namespace {

// The writers' sampling of a scaled lossless frame: of every 8 source lines (or samples), those
// with an entry of 0 or more are kept and go to output d x (v / 8) + entry; size 16 doubles
// every one. The RGB writer keeps other positions for sizes 3 and 5 than the YUV writer.
const int8_t kYuvKeep[8][8] = {
    {},
    {0, -1, -1, -1, -1, -1, -1, -1},  // 1
    {0, -1, -1, -1, 1, -1, -1, -1},   // 2
    {0, -1, 1, -1, -1, 2, -1, -1},    // 3
    {0, -1, 1, -1, 2, -1, 3, -1},     // 4
    {0, 1, -1, 2, 3, -1, 4, -1},      // 5
    {},                               // 6: not taken
    {0, 1, 2, 3, 4, 5, 6, -1},        // 7
};
// Size 3 keeps positions 0, 3 and 6 here against 0, 2 and 5 in the YUV table; size 5 keeps 0, 2,
// 4, 6 and 7 against 0, 1, 3, 4 and 6. The empty rows are filled with zeros, which keptAt would
// read as "kept, entry 0", so scaleTaken has to turn those sizes away first.
const int8_t kRgbKeep[8][8] = {
    {},
    {0, -1, -1, -1, -1, -1, -1, -1},  // 1
    {0, -1, -1, -1, 1, -1, -1, -1},   // 2
    {0, -1, -1, 1, -1, -1, 2, -1},    // 3
    {0, -1, 1, -1, 2, -1, 3, -1},     // 4
    {0, -1, 1, -1, 2, -1, 3, 4},      // 5
    {},                               // 6: not taken
    {0, 1, 2, 3, 4, 5, 6, -1},        // 7
};

// The sizes keptAt can serve, and the check both writers make before they index a table. Size 8 is
// left out because the tables end at row 7; writeOutput sends full-size frames down its own copy
// path instead.
bool scaleTaken(int d) {
    return (d >= 1 && d <= 5) || d == 7 || d == 16;
}

// The outputs of source position v (at most two); their number.
int keptAt(const int8_t (*keep)[8], int d, int v, int out[2]) {
    // Size 16 needs no table: source position 5 fills outputs 10 and 11. Applied to lines and
    // samples alike, one source sample becomes a 2 x 2 square.
    if (d == 16) {
        out[0] = 2 * v;
        out[1] = 2 * v + 1;
        return 2;
    }
    // The low three bits of v are its place in the group of eight, the rest is the group's number.
    // With the YUV table, size 3 and v = 10, the group is 1 and the place 2, whose entry is 1, so
    // the output is 3 * 1 + 1 = 4.
    const int e = keep[d][v & 7];
    // A negative entry means this line or sample is dropped; out is left unset, so callers must
    // look at the count before they read it.
    if (e < 0) return 0;
    out[0] = d * (v >> 3) + e;
    return 1;
}

}  // namespace

// Writes one MCU row of a scaled lossless YUV frame. line is the index of the MCU row, and
// lines[c] points at the first of that row's v_count lines in component c. Lines and samples are
// picked, not averaged. writeScaledLossless must have filled the scaledPlane, scaledPitch, scaledW
// and scaledH fields before the call.
int orb_jpegdec_downsample_mcu_line_to_data_lossess_yuv(MJpegDecodeContext* s, int line,
                                                        const uint8_t* const* lines) {
    static const char* fn = "orb_jpegdec_downsample_mcu_line_to_data_lossess_yuv";
    const int d = s->down_sample;
    if (!scaleTaken(d)) {
        printf("%s, %d :lossless-yuv model is not support downsample = %d.\n", fn, __LINE__, d);
        return -127;
    }
    for (int c = 0; c < s->nb_components; ++c) {
        const Component& cp = s->comp[c];
        uint8_t* dst = s->scaledPlane[c];
        // A component without a destination or a source is passed over, and the others are still
        // written.
        if (!dst || !lines[c]) continue;
        const int rows = cp.v_count;  // the component's lines in an MCU row
        // The component's true size, rounded up, and not that of its plane, which is padded to
        // whole MCUs. A picture 101 wide with h_count 1 and h_max 2 has 51 samples in a chroma
        // line.
        const int ch = roundUpDivision(s->height * cp.v_count, s->v_max),
                  cw = roundUpDivision(s->width * cp.h_count, s->h_max);
        const int pitch = s->scaledPitch[c], ow = s->scaledW[c], oh = s->scaledH[c];
        for (int i = 0; i < rows; ++i) {
            const int j = line * rows + i;
            // The last MCU row can hold padding lines below the picture; they are not written.
            if (j >= ch) break;
            int oy[2];
            const int ny = keptAt(kYuvKeep, d, j, oy);
            if (ny == 0) continue;
            const uint8_t* src = lines[c] + static_cast<size_t>(i) * cp.planeStride;
            // Asked once per line: if the data reached this line up to its full width, the
            // question for each single sample below is skipped.
            const bool whole = cp.decodedAt(cw, j);
            for (int k = 0; k < cw; ++k) {
                int ox[2];
                const int nx = keptAt(kYuvKeep, d, k, ox);
                // Dropped samples are skipped, and so are samples the data did not reach, which
                // leaves the caller's bytes at their output positions as they were.
                if (nx == 0 || (!whole && !cp.decodedAt(k, j))) continue;
                // the sizes the memory check took bound every write
                for (int a = 0; a < ny; ++a)
                    for (int b = 0; b < nx; ++b)
                        if (oy[a] < oh && ox[b] < ow)
                            dst[static_cast<size_t>(oy[a]) * pitch + ox[b]] = src[k];
            }
        }
    }
    return 0;
}

// Writes one source line of a scaled packed or JPEG-LS frame into plane 0. Here line counts
// picture lines, unlike the YUV writer, where it counts MCU rows. It relies on the same scaled
// fields and uses kRgbKeep for both directions.
int orb_jpegdec_downsample_mcu_line_to_data_lossess_rgb(MJpegDecodeContext* s, int line,
                                                        const uint8_t* pixels) {
    static const char* fn = "orb_jpegdec_downsample_mcu_line_to_data_lossess_rgb";
    const int d = s->down_sample;
    if (!scaleTaken(d)) {
        printf("%s, %d :lossless-rgb or jpeg-ls model is not support downsample = %d.\n", fn,
               __LINE__, d);
        return -127;
    }
    uint8_t* dst = s->scaledPlane[0];
    if (!dst || line >= s->height) return 0;
    // a pixel is the line's samples of one position: 3 bytes of a packed line, 1 of a JPEG-LS
    // line of one component (taking 3 of its samples together would mix neighbours)
    const int bpp = s->packed ? 3 : 1;
    // ow is a width in bytes: for a packed picture it is three times the width in pixels. That is
    // why the bounds test below compares it with ox * bpp + i and not with the pixel position.
    const int pitch = s->scaledPitch[0], ow = s->scaledW[0], oh = s->scaledH[0];
    int oy[2];
    const int ny = keptAt(kRgbKeep, d, line, oy);
    // When the line itself is dropped, ny is 0 and the loop ends before its first pass.
    for (int k = 0; k < s->width && ny > 0; ++k) {
        int ox[2];
        const int nx = keptAt(kRgbKeep, d, k, ox);
        // At size 16 both loops run twice, so the pixel is copied to four places; at the other
        // sizes each runs at most once.
        for (int a = 0; a < ny; ++a)
            for (int b = 0; b < nx; ++b) {
                // Sizes are rounded and may have been trimmed to the caller's plane, so a kept
                // line can still fall below the last output row.
                if (oy[a] >= oh) continue;
                uint8_t* px = dst + static_cast<size_t>(oy[a]) * pitch + size_t(ox[b]) * bpp;
                for (int i = 0; i < bpp; ++i) {
                    // samples the data did not reach keep what the plane held
                    if (ox[b] * bpp + i >= ow || !s->comp[bpp == 3 ? i : 0].decodedAt(k, line))
                        continue;
                    // A packed line holds its components side by side, so byte i of pixel k sits
                    // at k * 3 + i and belongs to component i; with bpp 1 it is simply sample k of
                    // component 0.
                    px[i] = pixels[k * bpp + i];
                }
            }
    }
    return 0;
}

}  // namespace JpegDec

namespace {

// Upper limit, 1 GiB, for the planes and coefficients of one frame. frameGeometry compares its
// total with this before allocateFrame asks for memory, so a header with huge dimensions is
// refused at no cost.
constexpr size_t kMaxInternalBytes = size_t{1} << 30;

// A view of one marker segment, with p at its two length bytes, so offset 2 is the first byte of
// content. Reads at or after end give 0 instead of touching memory, which lets the segment readers
// fetch fields first and judge their values afterwards.
struct Seg {
    const uint8_t* p;
    const uint8_t* end;
    int u8(size_t off) const { return (p + off < end) ? p[off] : 0; }
    // Big-endian, as JPEG stores its numbers: bytes 0x01 0x02 give 258. A pair that straddles the
    // end gets a low byte of 0.
    int u16(size_t off) const { return (u8(off) << 8) | u8(off + 1); }
};

// Rounds a quotient up; the frame's MCU counts, component sizes and pitches are built on it. For
// example, 1080 lines in MCUs of 16 make 1095 / 16 = 68 rows.
int roundUpDiv(int a, int b) {
    return (a + b - 1) / b;
}

// The frame's buffers stay with the context for the next picture.
void freeFrame(MJpegDecodeContext* s) {
    // Only the links are cut here: the memory is held by s->buffers, from which allocateFrame
    // takes it again for the next frame.
    for (auto& c : s->comp) {
        c.plane = nullptr;
        c.coefs = nullptr;
    }
    s->packed = nullptr;
    // With this flag down, the next SOS runs the whole set-up of geometry, output plan and planes
    // again.
    s->frameReady = false;
}

void clearPerFrame(MJpegDecodeContext* s) {
    freeFrame(s);
    // A fresh Component also drops direct, directPitch and directRows, so no pointer into the
    // caller's planes outlives the picture.
    for (auto& c : s->comp) c = Component{};
    memset(s->linesize, 0, sizeof(s->linesize));
    s->width = s->height = 0;
    s->nb_components = 0;
}

// Indexed by marker code minus 0xC0, like kSofKinds below. Only the codes that decodeFrame reports
// through these tables have text; the remaining places are blank because those codes are decoded
// or answered elsewhere.
const char* const kSofNames[16] = {"", "", "", "",      "", "SOF5",  "SOF6",  "SOF7",
                                   "", "", "", "SOF11", "", "SOF13", "SOF14", "SOF15"};
const char* const kSofKinds[16] = {"",
                                   "",
                                   "",
                                   "",
                                   "",
                                   "differential sequential, huffman",
                                   "differential progressive, huffman",
                                   "differential lossless, huffman",
                                   "",
                                   "",
                                   "",
                                   "lossless, arithmetic",
                                   "",
                                   "differential sequential, arithmetic",
                                   "differential progressive, arithmetic",
                                   "differential lossless, arithmetic"};

// ---------------------------------------------------------------------------------------------
// Marker segments

int layoutCode(MJpegDecodeContext* s, uint32_t id) {
    // id carries two hex digits for each component, horizontal then vertical factor, with
    // component 0 in the top byte: 0x22111100 is 2x2, 1x1, 1x1. The result is the layout code kept
    // in jpeg_type, or a negative error. Where codes come in pairs (0/1, 2/3, 4/5, 7/8, 14/15),
    // the ITU601 comment chooses the lower one.
    const bool itu = s->cs_itu601;
    // Component ids that spell R, G, B in ASCII mark the samples as RGB, so several layouts below
    // then give 13 instead of a YUV code.
    const bool rgbIds = s->nb_components == 3 && s->comp[0].component_id == 'R' &&
                        s->comp[1].component_id == 'G' && s->comp[2].component_id == 'B';
    const int P = s->bits;
    // 0xFF when no APP14 segment came before the frame header, since resetPicture sets it so.
    // Neither the test for 0 nor the one for 2 matches that value.
    const int t = s->adobe_transform;
    int code = -1;
    // Only the packed layout, code 11, accepts samples of 9 bits; the check after the switch
    // refuses them for the other codes.
    bool allow9 = false;
    switch (id) {
        // With one component the sampling factors change nothing in the layout, so these
        // combinations all give the same code. The lower three bytes are 0 because the frame has
        // no further components.
        case 0x11000000:
        case 0x13000000:
        case 0x14000000:
        case 0x31000000:
        case 0x33000000:
        case 0x34000000:
        case 0x41000000:
        case 0x43000000:
        case 0x44000000:
            code = 6;
            break;
        case 0x22111100:
        case 0x23111100:
        case 0x24111100:
        case 0x42111100:
            code = itu ? 0 : 1;
            break;
        case 0x21111100:
            code = rgbIds ? 13 : (itu ? 2 : 3);
            break;
        case 0x22111200:
        case 0x22121100:
            code = itu ? 2 : 3;
            break;
        case 0x11111100:
        case 0x22222200:
        case 0x33333300:
        case 0x44444400:
            // s->rgb is set for a lossless frame of 3 or 4 components with all factors 1. Such a
            // frame is kept as one packed plane, and this takes precedence over the component ids
            // and the Adobe flag.
            if (s->rgb) {
                code = 11;
                allow9 = true;
            } else if (rgbIds || (s->adobe && t == 0)) {
                code = 13;
            } else {
                code = itu ? 4 : 5;
            }
            break;
        case 0x22112200:
        case 0x11222200:
        case 0x22221100:
        case 0x12121100:
        case 0x21211100:
        case 0x22211200:
        case 0x22122100:
        case 0x31111100:
            code = itu ? 4 : 5;
            break;
        case 0x12111100:
        case 0x14121200:
        case 0x22112100:
        case 0x22211100:
            code = rgbIds ? 13 : (itu ? 7 : 8);
            break;
        case 0x14111100:
            code = rgbIds ? 13 : -1;
            break;
        case 0x41111100:
            code = itu ? 14 : 15;
            break;
        // Four components of equal size need to know their colour transform. Without an APP14
        // value of 0 or 2, and without ids spelling CMYK, code stays -1 and the picture is
        // refused.
        case 0x11111111:
            if (s->rgb)
                code = -1;
            else if (t == 2)
                code = 10;
            else if (t == 0)
                code = 9;
            break;
        case 0x22111111:
        case 0x22111122:
            if (s->nb_components != 4) return -111;
            code = (t == 0) ? 9 : (t == 2 ? 10 : 40);
            break;
        default:
            errorLine("orb_jpegdec_dec_mjpeg_decode_sof", __LINE__,
                      "Unhandled pixel format 0x%x\nUnsupported colorspace type\n", id);
            return -1001;
    }
    // Samples deeper than 8 bits have no layout here, apart from 9 bits with code 11. The two ids
    // excepted below return the jpeg_type already stored, which is still the 0 that resetPicture
    // gave it.
    if (code >= 0 && (P > 9 || (P == 9 && !allow9))) {
        // these two layouts keep the code they had; a lossless scan refuses their samples
        // (a DCT frame of more than 8 bits has no decoding here)
        if ((id == 0x22111200 || id == 0x22121100) && s->lossless) return s->jpeg_type;
        code = -1;
    }
    // Reached both by combinations that found no code in the switch and by those whose sample
    // depth was refused just above.
    if (code < 0) {
        printf("%s,%d : unsupport pixfmt %d\n", "orb_jpegdec_dec_mjpeg_decode_sof", __LINE__,
               s->jpeg_type);
        return -1001;
    }
    return code;
}

// Reads the frame header into the context and settles jpeg_type. Offsets count from the length
// field: precision at 2, height at 3, width at 5, component count at 7, then three bytes per
// component. A header cut short reads as zeros, and the zero checks on size, count and factors
// then refuse it. The coding flags from setSofKind must be set before the call.
int orb_jpegdec_dec_mjpeg_decode_sof(MJpegDecodeContext* s, const Seg& g) {
    static const char* fn = "orb_jpegdec_dec_mjpeg_decode_sof";
    if (s->got_sof) {
        // a second frame header in one picture: keep the first frame
        return 0;
    }
    s->pegasus_rct = false;
    s->rgb = false;
    s->cur_scan = 0;
    int P = g.u8(2);
    if (P < 1 || P > 16) return -106;
    if (P == 9) s->rct = true;
    s->cur_bits = P;
    int Y = g.u16(3), X = g.u16(5);
    // A height of 0, which the standard permits when a later DNL segment supplies it, is refused
    // as well.
    if (X == 0 || Y == 0) {
        errorLine(fn, __LINE__, "picture size invalid (%ux%u)\n", X, Y);
        return -107;
    }
    int Nf = g.u8(7);
    if (Nf < 1 || Nf > 4) {
        errorLine(fn, __LINE__, "Picture components number invalid (%u)\n", Nf);
        errorLine(fn, __LINE__,
                  "The number of color components that are currently supported is 1,3 and 4.");
        return -108;
    }
    if (s->ls && P > 8 && Nf != 1) {
        errorLine(fn, __LINE__, "JPEG-LS that is not <= 8 bits/component or 16-bit gray.bits:%d.\n",
                  P);
        return -105;
    }
    s->nb_components = Nf;
    s->h_max = s->v_max = 1;
    for (int i = 0; i < Nf; ++i) {
        Component& c = s->comp[i];
        c.component_id = g.u8(8 + 3 * i);
        c.h_count = g.u8(9 + 3 * i) >> 4;
        c.v_count = g.u8(9 + 3 * i) & 15;
        // Beyond being meaningless, a zero factor would be a divisor in the linesize computation
        // below.
        if (c.h_count == 0 || c.v_count == 0) {
            printf("%s,%d: SOF information error.\n", fn, __LINE__);
            return -105;
        }
        s->h_max = std::max(s->h_max, c.h_count);
        s->v_max = std::max(s->v_max, c.v_count);
        c.quant_index = g.u8(10 + 3 * i);
        // The index selects one of the four tables that decode_dqt fills, so only 0 to 3 are
        // allowed.
        if (c.quant_index > 3) {
            errorLine(fn, __LINE__, "components index_ invalid (%u)\n", c.quant_index);
            return -111;
        }
    }
    // Ids that spell CMYK stand in for an Adobe transform of 0 and override what an earlier APP14
    // segment said; layoutCode then answers 9 for four equal components.
    if (Nf == 4 && s->comp[0].component_id == 'C' && s->comp[1].component_id == 'M' &&
        s->comp[2].component_id == 'Y' && s->comp[3].component_id == 'K')
        s->adobe_transform = 0;
    s->bits = P;
    s->width = X;
    s->height = Y;
    // The width padded to whole MCUs, then brought to component 0's share. For X = 100, h_max = 2
    // and h_count = 2: 7 MCUs of 16 make 112, divided by 1. A second component with h_count 1 gets
    // 112 / 2 = 56.
    int l0 = roundUpDiv(roundUpDiv(X, 8 * s->h_max) * 8 * s->h_max, s->h_max / s->comp[0].h_count);
    s->linesize[0] = l0;
    for (int i = 1; i < Nf; ++i)
        s->linesize[i] = roundUpDiv(l0, std::max(1, s->h_max / s->comp[i].h_count));
    // Must come before layoutCode, which reads s->rgb to choose between packed and planar layouts.
    s->rgb = s->lossless && s->h_max == 1 && s->v_max == 1 && (Nf == 3 || Nf == 4);
    uint32_t id = 0;
    for (int i = 0; i < Nf; ++i)
        id |= (static_cast<uint32_t>(s->comp[i].h_count) << (28 - 8 * i)) |
              (static_cast<uint32_t>(s->comp[i].v_count) << (24 - 8 * i));
    // If the horizontal digits are all 2 (or 0 for an absent component), halve them, as only the
    // ratios matter. 0x22212100 has the halves 0x10101000 and becomes 0x12111100. The mask of the
    // test makes sure no digit other than 0 or 2 is touched.
    if ((id & 0xD0D0D0D0u) == 0) id -= (id >> 1) & 0x78787878u;
    // The same for the vertical digits: 0x12121200 less 0x01010100 becomes 0x11111100. Together
    // the two steps turn 0x22222200 into 0x11111100.
    if ((id & 0x0D0D0D0Du) == 0) id -= (id >> 1) & 0x07878787u;
    int code = layoutCode(s, id);
    if (code < 0) return code;
    s->jpeg_type = code;
    // One plane now holds three samples per pixel, so its pitch triples and the other planes have
    // none.
    if (code == 11) {
        s->linesize[0] *= 3;
        s->linesize[1] = s->linesize[2] = 0;
    }
    // JPEG-LS replaces the code found above: three components of equal size become the packed type
    // 12, a single one of up to 8 bits without a palette becomes 6, and other combinations are
    // refused.
    if (s->ls) {
        if (Nf == 3) {
            if (!s->rgb) {
                errorLine(fn, __LINE__, "Unsupported coding and pixel format combination");
                return -1001;
            }
            s->jpeg_type = 12;
        } else if (Nf == 1 && s->palette_index == 0 && P <= 8) {
            s->jpeg_type = 6;
        } else {
            printf("%s,%d : unsupport pixfmt %d\n", fn, __LINE__, s->jpeg_type);
            return -1001;
        }
    }
    if (s->jpeg_type == 14) {
        errorLine(fn, __LINE__, "Unsupported coding and pixel format combination");
        return -1001;
    }
    // Set only once the header has passed the checks above. From here on a further frame header is
    // ignored, and SOS segments are acted upon.
    s->got_sof = true;
    if (s->jpeg_type > 15 && s->jpeg_type != 40) return -1001;
    return 0;
}

// Reads a scan header and turns its component ids into indices of s->comp, which the scan decoders
// and cutScanFrom use. The tables named here are not looked up yet; only their numbers are
// checked.
int orb_jpegdec_read_sos(MJpegDecodeContext* s, const Seg& g) {
    static const char* fn = "orb_jpegdec_read_sos";
    int Ls = g.u16(0);
    int Ns = g.u8(2);
    // The length is fully determined by the component count: 2 for itself, 1 for the count, 2 per
    // component and 3 for the closing bytes. Three components give 12.
    if (Ls != 6 + 2 * Ns || Ns < 1 || Ns > 4) {
        errorLine(fn, __LINE__, "decode_sos: invalid len (%d)", Ls);
        return -116;
    }
    s->scan_nb_components = Ns;
    for (int i = 0; i < Ns; ++i) {
        int cid = g.u8(3 + 2 * i);
        int idx = -1;
        // The first component with the id wins if the frame header gave one id twice.
        for (int c = 0; c < s->nb_components; ++c)
            if (s->comp[c].component_id == cid) {
                idx = c;
                break;
            }
        if (idx < 0) {
            errorLine(fn, __LINE__, "decode_sos: index(%d) out of components", cid - 1);
            return -118;
        }
        // A component may appear once in a scan; otherwise its blocks would be decoded twice in
        // each MCU.
        for (int j = 0; j < i; ++j)
            if (s->scan[j].comp_index == idx) {
                errorLine(fn, __LINE__, "decode_sos: index(%d) out of components", cid - 1);
                return -118;
            }
        int t = g.u8(4 + 2 * i);
        s->scan[i].comp_index = idx;
        s->scan[i].dc_index = t >> 4;
        s->scan[i].ac_index = t & 15;
        if (s->scan[i].dc_index > 3 || s->scan[i].ac_index > 3) {
            errorLine(fn, __LINE__, "decode_sos: ac/dc index out of range");
            return -117;
        }
    }
    // The three closing bytes follow the component pairs: with three components they start at
    // offset 9.
    int o = 3 + 2 * Ns;
    s->Ss = g.u8(o);
    s->Se = g.u8(o + 1);
    s->Ah = g.u8(o + 2) >> 4;
    s->Al = g.u8(o + 2) & 15;
    // In a JPEG-LS scan header the byte at Se's place is the interleave mode: 0 for separate
    // components, 1 by line, 2 by sample. The first two go on. Since 0xF7 sets lossless too, one
    // test covers both kinds of lossless frame.
    if (s->lossless) {
        if (s->Se == 2) {
            errorLine(fn, __LINE__, "Sample interleaved images,lib not support.");
            return -112;
        }
        if (s->Se > 2) {
            errorLine(fn, __LINE__, "Unknown interleaved images,lib not support.");
            return -112;
        }
    }
    return 0;
}

// Reads the Huffman tables of a segment one after the other. Each is built in a local copy and
// stored only after its counts have been checked. With a null s the segment is only checked, which
// is how JPEG_Parser_Start uses it.
int orb_jpegdec_dec_mjpeg_decode_dht(MJpegDecodeContext* s, const Seg& g) {
    static const char* fn = "orb_jpegdec_dec_mjpeg_decode_dht";
    int Lh = g.u16(0);
    // A segment with no content is accepted and changes no table.
    if (Lh < 3) return 0;
    // 19 is the length field plus the smallest table header: one byte for class and number, and 16
    // counts.
    if (Lh < 19) {
        errorLine(fn, __LINE__, "huffman table error: curr data len is %d,need at least 17 byte.\n",
                  Lh - 2);
        return -113;
    }
    // n is the number of content bytes still unread, and off the place of the next table. A table
    // with 12 values has Lh = 31: n starts at 29, is 12 after the header and 0 after the values.
    int n = Lh - 2;
    size_t off = 2;
    for (;;) {
        int tc = g.u8(off) >> 4, th = g.u8(off) & 15;
        if (tc >= 2) {
            errorLine(
                fn, __LINE__,
                "huffman table error:curr class_id num is %d,only support two classes,ac or dc!\n",
                tc);
            return -113;
        }
        if (th >= 4) {
            errorLine(fn, __LINE__, "huffman table information error");
            return -113;
        }
        HuffTable t{};
        int sum = 0;
        for (int l = 1; l <= 16; ++l) {
            t.bits[l] = static_cast<uint8_t>(g.u8(off + l));
            sum += t.bits[l];
        }
        n -= 17;
        // The counts must fit both what is left of the segment and the 256 values a table can
        // have. Checking before the copy keeps the writes to t.vals in bounds.
        if (sum > std::min(n, 256)) {
            errorLine(fn, __LINE__, "huffman table information error");
            return -113;
        }
        for (int i = 0; i < sum; ++i) t.vals[i] = static_cast<uint8_t>(g.u8(off + 17 + i));
        t.present = true;
        if (s) (tc == 0 ? s->dc_huff_tbl_ptrs : s->ac_huff_tbl_ptrs)[th] = t;
        off += 17 + sum;
        n -= sum;
        if (n <= 0) return 0;
        // Bytes are left over, but too few for another table header. The tables read before this
        // point are already stored.
        if (n <= 16) {
            errorLine(fn, __LINE__,
                      "huffman table error: curr data len is %d,need at least 17 byte.\n", n);
            return -113;
        }
    }
}

// Reads quantisation tables of 8- or 16-bit entries. A segment may hold several; a table sent
// again under the same number replaces the earlier one.
int orb_jpegdec_dec_mjpeg_decode_dqt(MJpegDecodeContext* s, const Seg& g) {
    static const char* fn = "orb_jpegdec_dec_mjpeg_decode_dqt";
    int Lq = g.u16(0);
    // 67 is the length of a segment with one 8-bit table: 2 + 1 + 64. Shorter segments are passed
    // over without an error.
    if (Lq < 67) return 0;
    int n = Lq - 2;
    size_t off = 2;
    while (n > 64) {
        int pq = g.u8(off) >> 4, tq = g.u8(off) & 15;
        if (tq > 3) {
            errorLine(fn, __LINE__, "dqt: unsupported the number of dqt more than 4");
            return -103;
        }
        if (pq > 1) {
            errorLine(fn, __LINE__, "dqt: unsupported dqt precision,only support 0 or 1.");
            return -104;
        }
        ++off;
        for (int k = 0; k < 64; ++k) {
            int v = pq ? g.u16(off + 2 * k) : g.u8(off + k);
            // The values arrive in zig-zag order and are stored at their natural positions, so the
            // entry for k = 2 goes to position 8, the start of the second row.
            s->quant_tables[tq][kZigzag[k]] = static_cast<uint16_t>(v);
        }
        off += pq ? 128 : 64;
        s->qscale[tq] = std::max(s->quant_tables[tq][1], s->quant_tables[tq][17]) >> 1;
        // Has to follow the copy: it is given just the table's number and works from the context.
        buildDctTables(s, tq);
        // 65 or 129 bytes: the leading byte, then 64 entries of one or two bytes.
        n -= pq ? 129 : 65;
    }
    return 0;
}

// g reaches past the segment: an odd length takes its last pair's value from the byte after it.
int orb_jpegdec_read_dac(MJpegDecodeContext* s, const Seg& g) {
    // The length counts itself, then two bytes per pair. Length 6 gives 5 / 2 = 2 pairs; the odd
    // length 5 gives 4 / 2 = 2 as well, which is the case where the last value lies after the
    // segment.
    const int lq = g.u16(0);
    const int pairs = lq < 3 ? 0 : (lq - 1) / 2;
    size_t off = 2;
    for (int n = 0; n < pairs; ++n) {
        int idx = g.u8(off), val = g.u8(off + 1);
        off += 2;
        // Only classes 0 and 1 with 16 tables each exist, hence 31 as the highest index.
        // decodeFrame does not look at the result: the pairs stored so far stay in force and
        // decoding goes on.
        if (idx > 31) return -1;
        int tc = idx >> 4, tb = idx & 15;
        if (tc == 0) {
            // One byte holds both bounds, the lower in the low half: 0x10 gives 0 and 1, the same
            // pair resetPicture starts with.
            int lo = val & 15, hi = val >> 4;
            s->arithDcL[tb] = static_cast<uint8_t>(lo);
            s->arithDcU[tb] = static_cast<uint8_t>(hi);
            // the pair is kept; what follows it is not read
            if (hi < lo) return -1;
        } else {
            // any value serves: the AC statistics only ask whether k is above it
            s->arithAcK[tb] = static_cast<uint8_t>(val);
        }
    }
    return 0;
}

void orb_jpegdec_decode_dri(MJpegDecodeContext* s, const Seg& g) {
    // A segment of another length is ignored and the interval stays as it was; it is 0, meaning no
    // restarts, at the start of a picture.
    if (g.u16(0) != 4) return;
    s->restart_interval = g.u16(2);
}

// Some writers put hints in a comment segment, and an exact match of the text sets the matching
// flag. "CS=ITU601" has an effect only ahead of the frame header, because layoutCode reads
// cs_itu601 there.
void orb_jpegdec_decode_com(MJpegDecodeContext* s, const Seg& g) {
    int Lc = g.u16(0);
    // The text is copied only when the whole segment is present, as the string is built straight
    // from memory and not through the bounded reads of Seg.
    if (Lc < 2 || g.p + Lc > g.end) return;
    std::string text(reinterpret_cast<const char*>(g.p + 2), static_cast<size_t>(Lc - 2));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    size_t z = text.find('\0');
    if (z != std::string::npos) text.resize(z);
    if (text == "AVID")
        s->avid_comment = true;
    else if (text == "CS=ITU601")
        s->cs_itu601 = true;
    else if (Lc > 20 && text.compare(0, 21, "Intel(R) JPEG Library") == 0)
        s->intel_jpeg = true;
}

void orb_jpegdec_dec_mjpeg_decode_app1(MJpegDecodeContext* s, const Seg& g) {
    static const char* fn = "orb_jpegdec_dec_mjpeg_decode_app1";
    int L = g.u16(0);
    if (L < 6) {
        printf("[ORBJPEGDEC ERROR]: Func:%s, Line:%d, app1 length:%d < 6.\n ", fn, __LINE__, L);
        return;
    }
    if (g.p + L > g.end) {
        printf("[ORBJPEGDEC ERROR]: Func:%s, Line:%d, app1 length:%d.\n ", fn, __LINE__, L);
        return;
    }
    // The payload starts at offset 8: two length bytes, "Exif" and two more bytes. Nothing is
    // copied unless the caller enabled the sink and gave it a buffer.
    if (memcmp(g.p + 2, "Exif", 4) == 0 && L >= 8) {
        JPEG_DEC_EXIF_S* sink = s->exif;
        if (sink && sink->enable == 1 && sink->buffer && sink->buffer->buffer) {
            // Cleared first, so a payload too big for the buffer leaves a length of 0 and not that
            // of an earlier segment.
            sink->buffer->length = 0;
            // The payload has to be strictly smaller than the capacity: 100 bytes need a capacity
            // of at least 101.
            if (L - 8 < sink->buffer->capacity) {
                memcpy(sink->buffer->buffer, g.p + 8, static_cast<size_t>(L - 8));
                sink->buffer->length = L - 8;
            }
        }
    }
}

void orb_jpegdec_dec_mjpeg_decode_app14(MJpegDecodeContext* s, const Seg& g) {
    int L = g.u16(0);
    // The transform is the last of the 14 bytes, at offset 13. Presence is tested before memcmp so
    // that the comparison stays within the data.
    if (L < 14 || g.p + 14 > g.end || memcmp(g.p + 2, "Adobe", 5) != 0) {
        errorLine("orb_jpegdec_dec_mjpeg_decode_app14", __LINE__,
                  "Start of APP14 does not match Adobe, or too short.");
        return;
    }
    // Used by layoutCode when the frame header is read, so the segment has to come before it to
    // influence the layout.
    s->adobe_transform = g.u8(13);
    s->adobe = true;
}

// Returns the 0xFF of the next marker with a code from 0xC0 to 0xFE, or null. Stuffed 0xFF 0x00
// pairs in scan data are passed over, and so are fill bytes: in FF FF DB the first pair does not
// qualify and the second one is found.
const uint8_t* findMarker(const uint8_t* p, const uint8_t* end) {
    while (p + 1 < end) {
        if (p[0] == 0xFF && p[1] >= 0xC0 && p[1] <= 0xFE) return p;
        ++p;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Output set-up and copy

struct PlaneOut {
    // w is in bytes of one output row, so a packed plane has three times the picture's width;
    // pitch is the distance between rows in the same unit.
    int w = 0, h = 0, pitch = 0;
    int srcComp = 0;
    int dx = 1, dy = 1;  // decimation of the 4:2:0 conversion
};

// What the output stage writes: one entry per plane of the caller. planOutput fills it, planDirect
// uses it at the first scan, and writeOutput follows it at the end.
struct OutputPlan {
    int count = 0;
    bool packed = false;
    PlaneOut pl[4];
};

// Checks the requested output type against the layout and falls back to 5, the picture's own
// layout, with a warning. Type 1 is accepted for those layouts whose chroma planOutput can bring
// to half size in both directions, 3 for single-component pictures and 4 for codes 4 and 5.
void checkOutputType(MJpegDecodeContext* s) {
    int t = s->jpeg_type;
    bool ok = false;
    switch (s->csptype) {
        case 1:
            ok = (t >= 0 && t <= 5) || t == 7 || t == 8;
            break;
        case 3:
            ok = t == 6;
            break;
        case 4:
            ok = t == 4 || t == 5;
            break;
        case 5:
            ok = true;
            break;
        default:
            break;
    }
    if (!ok) {
        warningLine("orb_jpegdec_check_JPEG_OUTPUT_TYPE", __LINE__,
                    "JPEG_OUTPUT_TYPE: %d not support!\n", s->csptype);
        s->csptype = 5;
    }
}

// Together with internalHeight, the extent of decoded memory behind a component, MCU padding
// included. planOutput trims the planes to it so that writeOutput does not read further.
int internalWidth(const MJpegDecodeContext* s, int c) {
    if (s->packed) return s->packedStride;
    return s->comp[c].planeStride;
}
int internalHeight(const MJpegDecodeContext* s, int c) {
    if (s->packed) return s->height;
    // One block row yields down_sample lines in a DCT frame and a single line in a lossless one.
    return s->comp[c].blocksH * (s->lossless ? 1 : s->down_sample);
}

// Pitches and the capacity check; fills plan. Returns 0, -100 or -122.
int planOutput(MJpegDecodeContext* s, OutputPlan& plan) {
    static const char* fn = "orb_jpegdec_check_input_memory";
    // The scale in eighths: 8 is full size. A width of 100 at d = 3 gives 307 / 8 = 38, rounded up
    // from 37.5.
    const int d = s->down_sample;
    const int W = d == 8 ? s->width : (s->width * d + 7) / 8;
    const int H = d == 8 ? s->height : (s->height * d + 7) / 8;
    const bool packed = s->jpeg_type == 11 || s->jpeg_type == 12;
    plan.packed = packed;
    plan.count = packed ? 1 : s->nb_components;
    for (int c = 0; c < plan.count; ++c) {
        PlaneOut& p = plan.pl[c];
        p.srcComp = c;
        if (packed) {
            p.w = 3 * W;
            p.h = H;
        } else {
            // a component's size rounds up: its last column and row cover the picture's edge
            p.w = roundUpDiv(W * s->comp[c].h_count, s->h_max);
            p.h = roundUpDiv(H * s->comp[c].v_count, s->v_max);
        }
        // The library's own pitch, scaled like the width: 112 at d = 4 gives 455 / 8 = 56.
        p.pitch = d == 8 ? s->linesize[c] : (s->linesize[c] * d + 7) / 8;
    }
    // requested pitches
    if (!s->use_file_out) {
        // Only the first stride decides how the request is read. 0 keeps the library's pitches,
        // and 1 to W asks for rows without padding in all planes.
        int r = s->configStride[0];
        if (r == 0) {
        } else if (r >= 1 && r <= W) {
            for (int c = 0; c < plan.count; ++c) plan.pl[c].pitch = plan.pl[c].w;
        } else if (packed && r > W && r <= 3 * W) {
            // For a packed picture a stride between the width in pixels and its row of bytes is
            // taken to mean the tight row of 3 x W.
            plan.pl[0].pitch = 3 * W;
        } else {
            bool refused = false;
            for (int c = 0; c < plan.count; ++c) {
                int sreq = s->configStride[c], L = plan.pl[c].pitch;
                // Larger strides are judged plane by plane: at least the library's pitch is fine,
                // and so is one above the width. With W = 100 and a library pitch of 112, a stride
                // of 104 passes and one of 52 is refused.
                if (sreq >= L) continue;
                if (sreq > (d == 8 ? W : plan.pl[c].w)) continue;
                const char* what =
                    "warning: config stride[%d]:%d error, using config inside of lib!please check "
                    "whether stride >= width or 16 bytes aligned!\n";
                if (d == 8)
                    warningLine("orb_jpegdec_caculate_stridemode", __LINE__, what, c, sreq);
                else
                    errorLine("orb_jpegdec_caculate_stridemode", __LINE__, what, c, sreq);
                refused = true;
            }
            // The strides are taken together or not at all: a single refused plane leaves the
            // library's pitches in place for all of them.
            if (!refused)
                for (int c = 0; c < plan.count; ++c) plan.pl[c].pitch = s->configStride[c];
        }
    }
    // the output type was checked against the picture at the scan; a pairing left over here
    // is only reported
    const int t = s->jpeg_type;
    if (s->csptype == 1 && !((t >= 0 && t <= 5) || t == 7 || t == 8))
        warningLine("orb_jpegdec_set_stride_yuv420", __LINE__,
                    "curr jpeg_type, lib not support output yuv420,jpeg_type:%d.\n", t);
    else if (s->csptype == 3 && t != 6)
        warningLine("orb_jpegdec_set_stride_yuv420", __LINE__,
                    "lib will not support output yuv400,please check. jpeg_type:%d.\n", t);
    else if (s->csptype == 4 && t != 4 && t != 5)
        warningLine("orb_jpegdec_set_stride_yuv420", __LINE__,
                    "lib will not support output yuv444,please check. jpeg_type:%d.\n", t);
    // 4:2:0 conversion
    if (s->csptype == 1 && !packed && s->nb_components >= 3) {
        for (int c = 1; c < 3; ++c) {
            PlaneOut& p = plan.pl[c];
            // half sizes round up like the components of a 4:2:0 frame; an odd luma pitch
            // (the exact width) rounds up too, so a chroma row always fits its pitch
            if (t == 4 || t == 5) {
                // Codes 4 and 5 have chroma at full size, so every second sample of every second
                // line is taken. Luma of 101 x 51 gives chroma of 51 x 26.
                p.w = roundUpDiv(plan.pl[0].w, 2);
                p.h = roundUpDiv(plan.pl[0].h, 2);
                p.pitch = roundUpDiv(plan.pl[0].pitch, 2);
                p.dx = p.dy = 2;
            } else if (t == 2 || t == 3) {
                // Here chroma already has half the width, and only every second line has to go.
                p.h = roundUpDiv(plan.pl[0].h, 2);
                p.dy = 2;
            } else if (t == 7 || t == 8) {
                // The opposite case: chroma has half the lines already and loses every second
                // column.
                p.w = roundUpDiv(plan.pl[0].w, 2);
                p.pitch = roundUpDiv(plan.pl[0].pitch, 2);
                p.dx = 2;
            }
        }
    }
    // a palette picture carries its table of 256 32-bit entries in the second plane
    if (s->jpeg_type == 14 && s->ls && plan.count == 1) {
        PlaneOut& p = plan.pl[1];
        p.srcComp = -1;
        p.w = static_cast<int>(sizeof(s->palette));
        p.h = 1;
        p.pitch = p.w;
        plan.count = 2;
    }
    // never read outside the decoded planes (the writers of a scaled lossless frame read by their
    // own sampling, inside the planes)
    for (int c = 0; c < plan.count && !(s->lossless && d != 8); ++c) {
        if (plan.pl[c].srcComp < 0) continue;
        PlaneOut& p = plan.pl[c];
        // The limit is divided by the decimation step because output column x is read at x * dx. A
        // decoded width of 112 with dx 2 allows 56 columns.
        p.w = std::min(p.w, roundUpDiv(internalWidth(s, c), p.dx));
        p.h = std::min(p.h, roundUpDiv(internalHeight(s, c), p.dy));
    }
    // a file takes rows of the exact widths; the pitches told back stay the library's
    if (s->use_file_out) return 0;
    const bool scaled = d != 8;
    auto capacity = [&](int k) -> int64_t {
        // A missing plane counts as having no room, whatever size the caller gave for it.
        return s->outPlane[k] == nullptr ? 0 : s->buffersize[k];
    };
    // a plane too small even for its exact size: the picture is refused
    auto refuse = [&](int k) {
        // The codes differ: a packed picture at full size gives -122, the other cases -100.
        if (packed) {
            errorLine(fn, __LINE__,
                      "Components memmory is not enough.RGB packed format,all components store in "
                      "one buffer.");
            return scaled ? -100 : -122;
        }
        if (scaled) {
            errorLine(fn, __LINE__, "Components memmory is not enough,components_id:%d.\n", k);
        } else {
            errorLine(fn, __LINE__,
                      "Components memmory is not enough,components_id:%d, s->buffersize[i] = %d, "
                      "width[i] =%d, height[i]=%d \n",
                      k, static_cast<int>(capacity(k)), plan.pl[k].w, plan.pl[k].h);
        }
        return -100;
    };
    for (int c = 0; c < plan.count; ++c) {
        PlaneOut& p = plan.pl[c];
        const int64_t B = capacity(c);
        // Accepted as it stands when rows do not overlap and the whole plane fits. The products
        // are 64-bit, since a pitch and a height chosen from outside can exceed an int together.
        if (p.pitch >= p.w && int64_t{p.pitch} * p.h <= B) continue;
        // For w = 100, h = 50 and a pitch of 112, a capacity of 5200 is below 5600 but above 5000,
        // so the plane is kept with a pitch of 100. Below 5000 the picture is refused.
        if (int64_t{p.w} * p.h > B) return refuse(c);
        // the exact widths still fit: they replace the pitches of every plane
        const char* what = packed && scaled
                               ? "warning:RGB packed format,components memmory is not enough for "
                                 "config stride[%d]:%d, using width inside of lib as "
                                 "stride!please check whether buffersize >= stride * height!\n"
                               : "warning:components memmory is not enough for config "
                                 "stride[%d]:%d, using width inside of lib as stride!please check "
                                 "whether buffersize >= stride * height!\n";
        // a full-size packed picture takes its exact row of 3 x W bytes without a word
        if (scaled)
            errorLine(fn, __LINE__, what, c, s->linesize[c]);
        else if (!packed)
            warningLine(fn, __LINE__, what, c, s->linesize[c]);
        for (int k = 0; k < plan.count; ++k) plan.pl[k].pitch = plan.pl[k].w;
        // the planes already accepted are checked again with their new pitches
        for (int k = 0; k < plan.count; ++k)
            if (int64_t{plan.pl[k].w} * plan.pl[k].h > capacity(k)) return refuse(k);
        // The remaining planes need no further pass: the loop above has just compared all of them
        // with their final pitches.
        return 0;
    }
    return 0;
}

// Sizes of the internal planes; nothing is allocated here.
int frameGeometry(MJpegDecodeContext* s) {
    // The side of one data unit in source samples: a lossless frame codes single samples, a DCT
    // frame blocks of 8 x 8.
    const int b = s->lossless ? 1 : 8;
    const int bs = s->lossless ? 1 : s->down_sample;  // output samples of one block
    // A 1920 x 1080 picture with factors up to 2 x 2 has MCUs of 16 x 16, so 120 columns and 68
    // rows, the last row half outside the picture.
    s->mb_width = roundUpDiv(s->width, b * s->h_max);
    s->mb_height = roundUpDiv(s->height, b * s->v_max);
    size_t total = 0;
    if (s->jpeg_type == 11 || s->jpeg_type == 12) {
        s->packedStride = 3 * s->width;
        total = size_t(s->packedStride) * s->height;
    } else {
        for (int i = 0; i < s->nb_components; ++i) {
            Component& c = s->comp[i];
            // Two block counts are kept. blocksW includes the padding to whole MCUs and sizes the
            // plane; compBlocksW covers only the component itself. For a width of 100 with h_count
            // = h_max = 2 they are 14 and 13.
            c.blocksW = s->mb_width * c.h_count;
            c.blocksH = s->mb_height * c.v_count;
            int cw = roundUpDiv(s->width * c.h_count, s->h_max),
                ch = roundUpDiv(s->height * c.v_count, s->v_max);
            c.compBlocksW = roundUpDiv(cw, b);
            c.compBlocksH = roundUpDiv(ch, b);
            c.planeStride = c.blocksW * bs;
            // A progressive frame also stores its coefficients until the last scan, at 64 values
            // of two bytes, or 128 bytes, per block.
            total += size_t(c.planeStride) * c.blocksH * bs +
                     (s->progressive ? size_t(c.blocksW) * c.blocksH * 128 : 0);
        }
    }
    if (total > kMaxInternalBytes) {
        errorLine("orb_jpegdec_decode_scan", __LINE__, "not enough memory");
        return -100;
    }
    return 0;
}

// Sequential DCT frames whose output planes are their components unchanged, with rows of exactly
// the component's blocks: each component's whole block rows inside the picture are decoded
// straight into the caller's plane, and only the rows below them are copied at the end.
void planDirect(MJpegDecodeContext* s, const OutputPlan& plan) {
    // Files, scaled output and packed layouts need the output stage to touch every row, and
    // progressive frames have no samples before the last scan, so they keep to the internal
    // planes.
    if (s->use_file_out || s->progressive || s->lossless || s->ls || plan.packed ||
        s->down_sample != 8 || plan.count != s->nb_components)
        return;
    // All planes are examined before one is linked, so the frame is set up for direct decoding as
    // a whole or not at all. The plane's stride must equal the output width, as padding columns
    // would otherwise be written beyond the row.
    for (int i = 0; i < plan.count; ++i) {
        const PlaneOut& p = plan.pl[i];
        if (p.srcComp != i || p.dx != 1 || p.dy != 1 || s->comp[i].planeStride != p.w ||
            p.pitch < p.w || !s->outPlane[i])
            return;
    }
    for (int i = 0; i < plan.count; ++i) {
        Component& c = s->comp[i];
        c.direct = s->outPlane[i];
        c.directPitch = plan.pl[i].pitch;
        // Only whole block rows inside the picture go direct. A luma plane of 1080 lines has 1080;
        // a chroma plane of 540 has 536, and its last 4 lines come from the internal plane.
        c.directRows = plan.pl[i].h / 8 * 8;
    }
}

int allocateFrame(MJpegDecodeContext* s) {
    // Output lines per block row, so that planes have the size frameGeometry counted. planDirect
    // has to run earlier, because directRows is used below.
    const int b = s->lossless ? 1 : s->down_sample;
    if (s->jpeg_type == 11 || s->jpeg_type == 12) {
        s->packed = zeroed(s->buffers.packed, size_t(s->packedStride) * s->height + 64);
        if (!s->packed) return -100;
        s->frameReady = true;
        return 0;
    }
    for (int i = 0; i < s->nb_components; ++i) {
        Component& c = s->comp[i];
        // The plane keeps its full size even when many rows are decoded directly, so row y has the
        // same address in both cases.
        size_t bytes = size_t(c.planeStride) * c.blocksH * b;
        c.plane = zeroed(s->buffers.plane[i], bytes + 64, size_t(c.planeStride) * c.directRows);
        if (!c.plane) return -100;
        if (s->progressive) {
            // The size is in coefficients, 64 per block, which is the 128 bytes per block of
            // frameGeometry. The scans add to this store, and the samples are made from it in one
            // go after the last.
            c.coefs = zeroed(s->buffers.coefs[i], size_t(c.blocksW) * c.blocksH * 64);
            if (!c.coefs) {
                errorLine("orb_jpegdec_decode_progressive", __LINE__,
                          "malloc decode buffer whole_image[%d] fail\n", i);
                return -100;
            }
        }
    }
    // Raised only after the last allocation succeeded; later scans of the frame then skip the
    // set-up.
    s->frameReady = true;
    return 0;
}

// Gives the first byte and, through stride, the row distance of a component's decoded samples. A
// packed frame has one plane for all components, so c does not matter there.
const uint8_t* sourcePlane(const MJpegDecodeContext* s, int c, int* stride) {
    if (s->packed) {
        *stride = s->packedStride;
        return s->packed;
    }
    *stride = s->comp[c].planeStride;
    return s->comp[c].plane;
}

// A scaled lossless frame through the writers of its kind: YUV frames by MCU rows, packed and
// JPEG-LS frames by lines; a palette goes as it is.
int writeScaledLossless(MJpegDecodeContext* s, const OutputPlan& plan) {
    // The writers take their destination from the context, so the plan is copied there first.
    // Planes beyond the plan get null and are skipped by the YUV writer.
    for (int c = 0; c < 4; ++c) {
        s->scaledPlane[c] = c < plan.count ? s->outPlane[c] : nullptr;
        s->scaledPitch[c] = c < plan.count ? plan.pl[c].pitch : 0;
        s->scaledW[c] = c < plan.count ? plan.pl[c].w : 0;
        s->scaledH[c] = c < plan.count ? plan.pl[c].h : 0;
    }
    if (plan.count == 2 && plan.pl[1].srcComp < 0 && s->outPlane[1])
        memcpy(s->outPlane[1], s->palette, sizeof(s->palette));
    if (s->packed || s->ls) {
        int stride = 0;
        const uint8_t* src = sourcePlane(s, 0, &stride);
        for (int a = 0; a < s->height; ++a) {
            int r = orb_jpegdec_downsample_mcu_line_to_data_lossess_rgb(
                s, a, src + static_cast<size_t>(a) * stride);
            // Not 0 when the size has no sampling table, as for 6; the code is handed up and
            // becomes the result of the decode.
            if (r != 0) return r;
        }
        return 0;
    }
    const uint8_t* lines[4] = {};
    for (int a = 0; a < s->mb_height; ++a) {
        for (int c = 0; c < s->nb_components; ++c)
            lines[c] = s->comp[c].plane +
                       static_cast<size_t>(a) * s->comp[c].v_count * s->comp[c].planeStride;
        int r = orb_jpegdec_downsample_mcu_line_to_data_lossess_yuv(s, a, lines);
        if (r != 0) return r;
    }
    return 0;
}

int writeOutput(MJpegDecodeContext* s, const OutputPlan& plan) {
    if (s->lossless && s->down_sample != 8 && !s->use_file_out) return writeScaledLossless(s, plan);
    std::vector<uint8_t>& row = s->buffers.row;
    // Returns to the offset noted when the output was chosen, so the picture starts there wherever
    // the file position is now.
    if (s->use_file_out && fseek(s->outFile, s->file_start_offset, SEEK_SET) != 0) {
        printf("%s:%d: fseek fail\n", "src/jpegdec/jpegdec", __LINE__);
        return -100;
    }
    for (int c = 0; c < plan.count; ++c) {
        const PlaneOut& p = plan.pl[c];
        int sstride = p.w;
        const uint8_t* src = p.srcComp < 0 ? reinterpret_cast<const uint8_t*>(s->palette)
                                           : sourcePlane(s, p.srcComp, &sstride);
        // The row buffer only grows and stays with the context, so later pictures of the same
        // width do not allocate.
        if (s->use_file_out && row.size() < static_cast<size_t>(std::max(p.w, 1))) {
            try {
                row.resize(static_cast<size_t>(std::max(p.w, 1)));
            } catch (const std::bad_alloc&) {
                return -100;
            }
        }
        // rows decoded straight into the caller's plane are there already
        const int first = p.srcComp >= 0 && !s->packed ? s->comp[p.srcComp].directRows : 0;
        // Starting below the direct rows is also necessary: the internal plane has no samples for
        // them, and copying would overwrite the decoded ones.
        for (int y = first; y < p.h; ++y) {
            const uint8_t* srow = src + static_cast<size_t>(y) * p.dy * sstride;
            uint8_t* dst =
                s->use_file_out ? row.data() : s->outPlane[c] + static_cast<size_t>(y) * p.pitch;
            // samples the data did not reach keep what the caller's plane held (a file gets the
            // cleared row)
            const int iy = y * p.dy;
            bool whole = p.srcComp < 0;
            // In a packed row the three components can have been cut at different places, so the
            // plain copy is used only when all of them reached the full width.
            if (!whole && s->packed) {
                whole = true;
                for (int ch = 0; ch < 3; ++ch) whole = whole && s->comp[ch].decodedAt(s->width, iy);
            } else if (!whole) {
                whole = s->comp[p.srcComp].decodedAt(p.w * p.dx, iy);
            }
            // A row the data covered only in part is copied sample by sample. In a packed row,
            // byte 7 is component 1 of pixel 2.
            if (!whole) {
                // The row buffer still holds the previous row, which would otherwise show up in
                // the file where samples are missing.
                if (s->use_file_out) memset(dst, 0, static_cast<size_t>(p.w));
                for (int x = 0; x < p.w; ++x) {
                    const bool reached = s->packed ? s->comp[x % 3].decodedAt(x / 3, iy)
                                                   : s->comp[p.srcComp].decodedAt(x * p.dx, iy);
                    if (reached) dst[x] = srow[x * p.dx];
                }
            } else if (p.dx == 1) {
                memcpy(dst, srow, static_cast<size_t>(p.w));
            } else {
                for (int x = 0; x < p.w; ++x) dst[x] = srow[x * p.dx];
            }
            // Rows go to the file at their exact width, one plane after the other, with no padding
            // between them.
            if (s->use_file_out &&
                fwrite(dst, 1, static_cast<size_t>(p.w), s->outFile) != static_cast<size_t>(p.w)) {
                printf("%s:%d: fwrite fail\n", "src/jpegdec/jpegdec", __LINE__);
                return -100;
            }
        }
    }
    return 0;
}

// Maps a requested IDCT mode to one the decoder runs: 4 and 5 become 1, values outside 0 to 14
// become 0, each with a warning, and the rest pass unchanged.
int correctIdctMode(int mode) {
    if (mode == 4 || mode == 5) {
        warningLine("JPEG_Dec_Decode", __LINE__,
                    "idct mode:%d not supported currently.now set JPEG_IDCT_ISLOW!\n", mode);
        return 1;
    }
    if (mode < 0 || mode > 14) {
        warningLine("JPEG_Dec_Decode", __LINE__,
                    "invalid idct mode:%d.now set JPEG_IDCT_ZV_DEFAULT!\n", mode);
        return 0;
    }
    return mode;
}

// Gives the per-picture state its starting values. Some of them are not zero and carry meaning, so
// this has to run after forgetPicture, which replaces the whole context.
void resetPicture(MJpegDecodeContext* s) {
    s->adobe = false;
    // Stands for "no APP14 segment seen"; 0 and 2 are real transform values that layoutCode acts
    // on.
    s->adobe_transform = 0xFF;
    s->got_sof = s->got_soi = s->got_sos = s->got_dqt = s->got_dht = false;
    s->progressive = s->arith_code = s->lossless = s->ls = false;
    s->start_code = -1;
    s->comps_decoded = 0;
    s->compsScanned = 0;
    s->dataEnded = false;
    s->cur_scan = 0;
    s->restart_interval = 0;
    s->avid_comment = s->cs_itu601 = s->intel_jpeg = false;
    s->rct = s->rgb = s->pegasus_rct = false;
    s->jpeg_type = 0;
    s->codingType = 0;
    // The conditioning values the standard prescribes for arithmetic coding until a DAC segment
    // changes them: L = 0, U = 1 and K = 5.
    for (int i = 0; i < 16; ++i) {
        s->arithDcL[i] = 0;
        s->arithDcU[i] = 1;
        s->arithAcK[i] = 5;
    }
    s->lse_maxval = s->lse_t1 = s->lse_t2 = s->lse_t3 = s->lse_reset = 0;
    s->palette_index = 0;
    s->cur_bits = 8;
    memset(s->palette, 0, sizeof(s->palette));
}

// Every picture decodes as on a fresh context: the tables of an earlier picture are gone too.
void forgetPicture(MJpegDecodeContext* s) {
    // These two fields and the buffers belong to the context and not to a picture, so they are
    // carried across the assignment. A new field set once in JPEG_Dec_Open needs the same
    // treatment here.
    const int maxWidth = s->maxWidth;
    const bool huffBmi2 = s->huffBmi2;
    // The buffers must be moved out before the context is overwritten, or the memory kept for
    // reuse would be lost with it.
    JpegDec::Buffers buffers = std::move(s->buffers);
    *s = MJpegDecodeContext();
    s->maxWidth = maxWidth;
    s->huffBmi2 = huffBmi2;
    s->buffers = std::move(buffers);
}

// Translates a frame marker into the flags that later choose the scan decoder. Flags are raised
// and not lowered, so the state must come fresh from resetPicture.
int setSofKind(MJpegDecodeContext* s, int m) {
    switch (m) {
        case 0xC0:
            s->codingType = 0;
            break;
        case 0xC1:
            s->codingType = 1;
            break;
        case 0xC2:
            s->codingType = 2;
            s->progressive = true;
            break;
        case 0xC3:
            s->codingType = 3;
            s->lossless = true;
            break;
        case 0xC9:
            s->codingType = 9;
            s->arith_code = true;
            break;
        case 0xCA:
            s->codingType = 10;
            s->arith_code = true;
            s->progressive = true;
            break;
        // JPEG-LS raises lossless as well as ls, so tests of lossless cover it too, and code that
        // tells the two apart has to ask for ls first.
        case 0xF7:
            s->codingType = 16;
            s->lossless = true;
            s->ls = true;
            break;
        default:
            return -1;
    }
    return 0;
}

// Reads the frame up to its end; returns 0 or a negative code.
int decodeFrame(MJpegDecodeContext* s, const uint8_t* pos, const uint8_t* end) {
    static const char* fn = "orb_jpegdec_dec_mjpeg_decode_frame";
    OutputPlan plan;
    // One marker per pass: find it, bound its segment, act on it, then continue after it. Bytes
    // between segments are skipped by findMarker.
    for (;;) {
        const uint8_t* m = findMarker(pos, end);
        if (!m) {
            // Running out of markers before a scan was seen means there is no picture to give.
            if (!s->got_sos) {
                errorLine(fn, __LINE__, "invalid header marker.");
                return -102;
            }
            break;  // a missing EOI is accepted
        }
        int code = m[1];
        s->start_code = code;
        // Starts at the length field, as the segment readers expect. Its end is drawn in below
        // once the length is known.
        Seg g{m + 2, end};
        const uint8_t* next = m + 2;
        // Restart markers, SOI and EOI stand alone and carry no length.
        bool hasLength = !(code >= 0xD0 && code <= 0xD9) && code != 0x01;
        int segLen = hasLength ? g.u16(0) : 0;
        if (hasLength) {
            // The length counts its own two bytes. A smaller value is raised to 2, so the search
            // moves forward even on a damaged length.
            next = m + 2 + std::max(segLen, 2);
            if (next > end) {
                // a segment cut off after the first scan: the picture so far is what there is
                if (s->frameReady) break;
                next = end;
            }
            g.end = next;
        }
        int r = 0;
        switch (code) {
            case 0xC0:
            case 0xC1:
            case 0xC2:
            case 0xC3:
            case 0xC9:
            case 0xCA:
            case 0xF7:
                // A repeated frame header must not change the flags of the frame in progress;
                // decode_sof ignores it in the same way.
                if (!s->got_sof) setSofKind(s, code);
                r = orb_jpegdec_dec_mjpeg_decode_sof(s, g);
                break;
            case 0xC5:
            case 0xC6:
            case 0xC7:
            case 0xCB:
            case 0xCD:
            case 0xCE:
            case 0xCF:
                s->codingType = code - 0xC0;
                errorLine(fn, __LINE__, "mjpeg: unsupported coding type (%s)\n%s: %s",
                          kSofNames[code - 0xC0], kSofNames[code - 0xC0], kSofKinds[code - 0xC0]);
                return -1001;
            case 0xC8:
                errorLine(fn, __LINE__,
                          "mjpeg: unsupported coding type (Reserved for JPEG extensions)");
                return -1;
            case 0xC4:
                r = orb_jpegdec_dec_mjpeg_decode_dht(s, g);
                if (r < 0)
                    errorLine(fn, __LINE__, "huffman table decode error");
                else
                    s->got_dht = true;
                break;
            case 0xDB:
                r = orb_jpegdec_dec_mjpeg_decode_dqt(s, g);
                if (r == 0) s->got_dqt = true;
                break;
            case 0xCC:
                // Given the end of all data instead of the segment's, because an odd length reads
                // one byte beyond it.
                orb_jpegdec_read_dac(s, Seg{g.p, end});
                break;
            case 0xDD:
                orb_jpegdec_decode_dri(s, g);
                break;
            case 0xE1:
                orb_jpegdec_dec_mjpeg_decode_app1(s, g);
                break;
            case 0xEE:
                orb_jpegdec_dec_mjpeg_decode_app14(s, g);
                break;
            case 0xF8:
                r = orb_jpegdec_ff_jpegls_decode_lse(s, g.p, static_cast<int>(g.end - g.p));
                break;
            case 0xFE:
                orb_jpegdec_decode_com(s, g);
                break;
            case 0xD9:
                // An EOI ends the frame even if no header or scan came before it; JPEG_Dec_Decode
                // checks got_sof and got_sos afterwards and reports what is missing.
                return 0;
            case 0xDA: {
                // A scan ahead of the frame header has nothing to decode into; it is skipped, and
                // the search goes on behind its header.
                if (!s->got_sof) break;
                r = orb_jpegdec_read_sos(s, g);
                if (r < 0) {
                    errorLine("orb_jpegdec_dec_mjpeg_decode_sos", __LINE__,
                              "SOS parameter invalid.");
                    return r;
                }
                const uint8_t* scanData = m + 2 + segLen;
                if (scanData > end) scanData = end;
                next = scanData;
                if (!s->lossless) {
                    // The tables must come before the first scan of a DCT frame. Arithmetic coding
                    // needs no Huffman table, since its conditioning has default values.
                    if (!s->got_dqt) {
                        errorLine(fn, __LINE__, "Input stream not define quantification table.");
                        return -104;
                    }
                    if (!s->got_dht && !s->arith_code) {
                        errorLine(fn, __LINE__, "Input stream not define huffman table.");
                        return -114;
                    }
                }
                s->got_sos = true;
                ++s->cur_scan;
                // The set-up runs at the first scan only, and its order matters. The output type
                // is settled first; frameGeometry gives the plane sizes that planOutput trims
                // against; planDirect works from the finished plan; and allocateFrame reads the
                // directRows that planDirect set.
                if (!s->frameReady) {
                    checkOutputType(s);
                    // a lossless frame comes in its own layout; its scaled sizes are the
                    // writers' (the output stage)
                    if (s->lossless && s->csptype != 5) {
                        printf(
                            "lossless model not support csptype != OUT_TYPES or  down_sample != 8, "
                            "now set it to default.\n");
                        s->csptype = 5;
                    }
                    r = frameGeometry(s);
                    if (r < 0) return r;
                    r = planOutput(s, plan);
                    if (r < 0) {
                        errorLine("orb_jpegdec_dec_mjpeg_decode_sos", __LINE__,
                                  "input_memory parameter error.");
                        return r;
                    }
                    planDirect(s, plan);
                    r = allocateFrame(s);
                    if (r < 0) return r;
                }
                // JPEG-LS scans and Huffman-coded sequential ones are read from their copy in the
                // scan buffer; progressive and arithmetic scans in place
                if (s->ls || (!s->progressive && !s->arith_code)) {
                    const uint8_t* in = scanData;
                    const uint8_t* copy = nullptr;
                    int copyLength = 0;
                    orb_jpegdec_unescape_sos(s, &in, end, &copy, &copyLength, 0xDA);
                    // No copy means the scan buffer could not be had, and the decoders below
                    // depend on it.
                    if (!copy) {
                        printf("%s:%d: malloc ChannelContext buffer fail\n", "src/jpegdec/jpegdec",
                               __LINE__);
                        return -100;
                    }
                }
                // ls is asked first because a JPEG-LS frame is also marked lossless. Each decoder
                // sets next, the place where the marker search resumes; a negative result is an
                // error and a positive one ends the frame.
                if (s->ls)
                    r = decodeJpegLsScan(s, scanData, &next);
                else if (s->lossless)
                    r = decodeLosslessScan(s, scanData, &next);
                else if (s->progressive)
                    r = decodeProgressiveScan(s, scanData, &next);
                else
                    r = decodeSequentialScan(s, scanData, &next);
                if (r < 0) return r;
                for (int i = 0; i < s->scan_nb_components; ++i)
                    s->compsScanned |= 1u << s->scan[i].comp_index;
                // Stops reading with what has been decoded. The caller's coverage check then turns
                // this into an ordinary result, so the picture is still written.
                if (r > 0) return 1;
                // A sequential frame is complete once its scans hold as many components as the
                // frame: three scans of one are enough for three components, and what follows is
                // not read. A progressive frame reads on, as later scans can refine earlier ones.
                if (!s->progressive) {
                    s->comps_decoded += s->scan_nb_components;
                    if (s->comps_decoded >= s->nb_components) return 0;
                }
                break;
            }
            default:
                break;
        }
        if (r < 0) return r;
        pos = next;
        if (pos >= end) break;
    }
    // Reached when the data ended without an EOI. With no frame header read up to here, there was
    // no picture in it.
    if (!s->got_sof) {
        errorLine(fn, __LINE__, "No JPEG data found in image");
        return -101;
    }
    // the scans read so far make the picture
    if (s->progressive && s->got_sos)
        warningLine("orb_jpegdec_decode_progressive", __LINE__, "progressive stream no EOI.");
    return 0;
}

// A sequential frame whose data ended before a scan of every component: those components are
// left as the caller's planes held them, and the picture is warned about.
int checkComponentsCovered(MJpegDecodeContext* s) {
    if (s->progressive) return 0;
    bool missing = false;
    for (int c = 0; c < s->nb_components; ++c) {
        // Bit c was set by decodeFrame after a scan that contained component c.
        if (s->compsScanned & (1u << c)) continue;
        missing = true;
        s->comp[c].markCut(0, 0, 0);
    }
    return missing ? dataEndedEarly(s, "orb_jpegdec_decode_scan", __LINE__) : 0;
}

// File output, chosen by a null first plane or a first capacity below 1: 0, or -100 without a
// file to write.
int orb_jpegdec_check_outfile_parameter(MJpegDecodeContext* s, JPEG_DEC_OUTPUT_S* out) {
    if (out->plane[0] == nullptr || out->buffersize[0] < 1) {
        if (!out->out_file) {
            printf("%s:%d: malloc fail\n", "src/jpegdec/jpegdec", __LINE__);
            return -100;
        }
        s->use_file_out = true;
        s->outFile = out->out_file;
        // This changes the caller's own structure. It has to happen before JPEG_Dec_Decode copies
        // the plane pointers, so the context sees null planes too.
        for (auto& p : out->plane) p = nullptr;
        // Remembered so that writeOutput can seek back to it. A stream that cannot tell its
        // position counts as being at 0.
        s->file_start_offset = ftell(out->out_file);
        if (s->file_start_offset < 0) s->file_start_offset = 0;
        if (s->file_start_offset != 0)
            printf("[%s,%d]:Warring: file_start_offset = %d\n", "JPEG_Dec_Decode", __LINE__,
                   static_cast<int>(s->file_start_offset));
    } else {
        s->use_file_out = false;
        s->outFile = nullptr;
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Public operations

extern "C" {

int32_t JPEG_Dec_lib_getVersion(void) {
    return JPEG_DEC_LIB_VERSION;
}

// Returns 0 for an equal version and -121 for a different one, older or newer.
int32_t JPEG_Dec_lib_checkVersion(int32_t version) {
    if (version == JPEG_DEC_LIB_VERSION) return 0;
    printf("%s,%d :jpegdec vision not match %d != %d\n", "JPEG_Dec_lib_checkVersion", __LINE__,
           JPEG_DEC_LIB_VERSION, version);
    return -121;
}

const char* JPEG_Dec_lib_svnVersion(void) {
    return "559387";
}

int32_t JPEG_Dec_Prepare(int32_t value) {
    return value;
}

// Creates a decoder, or returns null when memory is short. A missing or unusable parameter is not
// an error: it brings a warning and a width of 1920. The context belongs to the caller, who gives
// it back through JPEG_Dec_Close.
MJpegDecodeContext* JPEG_Dec_Open(const JPEG_DEC_OPEN_PARAM_S* param) {
    int maxWidth = 1920;
    if (!param) {
        warningLine("JPEG_Dec_Open", __LINE__, "input param is NULL.");
    } else if (param->nWidth <= 0 || param->nHeight <= 0) {
        warningLine("JPEG_Dec_Open", __LINE__,
                    "input maxwidth or maxheight is error. nWidth:%d,nHeight:%d.\n", param->nWidth,
                    param->nHeight);
    } else {
        maxWidth = param->nWidth;
    }
    auto* s = new (std::nothrow) MJpegDecodeContext();
    if (!s) {
        errorLine("JPEG_Dec_Open", __LINE__, "not enough memory");
        return nullptr;
    }
    // The processor is asked once here, and forgetPicture carries the answer from picture to
    // picture.
    s->huffBmi2 = JpegLanes::bmi2();
    // the scan buffer every picture's scans are copied into, grown when a scan is longer
    s->buffers.scan.data = static_cast<uint8_t*>(orb_jpegdec_alloc_zeroed(kScanBufferBytes));
    if (!s->buffers.scan.data) {
        errorLine("JPEG_Dec_Open", __LINE__, "mb: malloc mb error fail.");
        delete s;
        return nullptr;
    }
    s->buffers.scan.size = kScanBufferBytes;
    memset(s->dc_huff_tbl_ptrs, 0, sizeof(s->dc_huff_tbl_ptrs));
    memset(s->ac_huff_tbl_ptrs, 0, sizeof(s->ac_huff_tbl_ptrs));
    memset(s->quant_tables, 0, sizeof(s->quant_tables));
    s->maxWidth = maxWidth;
    resetPicture(s);
    return s;
}

// Returns null in every case, so a caller can write ctx = JPEG_Dec_Close(ctx) and keep no stale
// pointer. Null is accepted.
MJpegDecodeContext* JPEG_Dec_Close(MJpegDecodeContext* ctx) {
    if (!ctx) return nullptr;
    freeFrame(ctx);
    delete ctx;
    return nullptr;
}

// Decodes one picture from param into out. It settles the output parameters, finds the SOI, lets
// decodeFrame read the scans, then plans and writes the output. The result is 0 or a negative
// code. On success the size, layout, strides and the scale used are written to out, and the output
// type applied is written to param.
int32_t JPEG_Dec_Decode(MJpegDecodeContext* s, JPEG_DEC_PARAM_S* param, JPEG_DEC_OUTPUT_S* out) {
    static const char* fn = "JPEG_Dec_Decode";
    if (!param || !param->data) return -101;
    if (!s || !out) return -100;
    // No table, flag or pointer of the previous picture may show through, so the order is to drop
    // the frame, replace the context, then set the starting values.
    clearPerFrame(s);
    forgetPicture(s);
    resetPicture(s);
    // A negative length counts as empty data, which then fails for want of an SOI.
    const int length = std::max(param->length, 0);
    s->data = param->data;
    s->dataEnd = param->data + length;
    s->csptype = param->csptype;
    s->idctflag = correctIdctMode(param->idctflag);
    s->exif = out->exif;

    if (orb_jpegdec_check_outfile_parameter(s, out) != 0) return -100;
    // scale
    int d = out->down_sample;
    // Sizes out of range are read as full size, without a message.
    if (d < 1 || d > 16) d = 8;
    // file output and the IDCT mode are settled first: a file is always written at full size,
    // whatever size was asked
    if (d != 8) {
        if (s->use_file_out) {
            printf(
                "%s,%d: use_file_out and down_sample = %d not support! Now set down_sample to 8.\n",
                "orb_jpegdec_update_scale_parameter", __LINE__, d);
            d = 8;
        } else if (s->idctflag != JPEG_IDCT_ISLOW) {
            warningLine("orb_jpegdec_update_scale_parameter", __LINE__,
                        "%s,%d: down_sample %d not support idctflag = %d, now set idctflag to "
                        "JPEG_IDCT_ISLOW.\n",
                        "orb_jpegdec_update_scale_parameter", __LINE__, d, s->idctflag);
            s->idctflag = JPEG_IDCT_ISLOW;
        }
    }
    // No scaled transform exists between full and double size. 16 passes, and so does 6, which the
    // writers of a scaled lossless frame refuse later.
    if (d >= 9 && d <= 15) {
        printf("%s,%d :s->downsample = %d is not support now.\n", "orb_jpegdec_dct_scale_func_init",
               __LINE__, d);
        return -127;
    }
    s->down_sample = d;
    // Copied after the file check, which may have set the plane pointers to null.
    for (int i = 0; i < 4; ++i) {
        s->outPlane[i] = out->plane[i];
        s->buffersize[i] = out->buffersize[i];
        s->configStride[i] = out->stride[i];
    }

    int result;
    const uint8_t* soi = nullptr;
    // Leading bytes that are not part of the picture are skipped. Asking for a third byte of 0xFF,
    // the start of the next marker, makes a chance match less likely.
    for (const uint8_t* p = s->data; p + 2 < s->dataEnd; ++p)
        if (p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) {
            soi = p;
            break;
        }
    if (!soi) {
        errorLine(fn, __LINE__, "No SOI start code in stream, stream error.");
        result = -101;
    } else {
        s->got_soi = true;
        result = decodeFrame(s, soi + 2, s->dataEnd);
        if (result >= 0) {
            // decodeFrame also returns 0 for data that reaches its EOI early, so the two headers
            // are confirmed here.
            if (!s->got_sof) {
                errorLine(fn, __LINE__, "SOF missing in stream, stream error.");
                result = -105;
            } else if (!s->got_sos) {
                errorLine(fn, __LINE__, "SOS missing in stream, stream error.");
                result = -115;
            } else {
                // Replaces the result, so the 1 of a scan that ended the frame early becomes 0 and
                // the picture goes on to the output.
                result = checkComponentsCovered(s);
            }
        }
    }
    // A picture whose data ended early is written as far as it was decoded.
    if (result == 0) {
        // The coefficients are complete only after the last scan; this turns them into the samples
        // that writeOutput copies.
        if (s->progressive) orb_jpegdec_Progressive_Deq_Idct(s);
        // The plan is worked out a second time from the same settings. It must come out as at the
        // first scan, because rows decoded directly already lie in the caller's planes at those
        // pitches.
        OutputPlan plan;
        int r = planOutput(s, plan);
        if (r == 0) r = writeOutput(s, plan);
        if (r < 0) result = r;
        if (result == 0) {
            const int d = s->down_sample;
            out->width = d == 8 ? s->width : (s->width * d + 7) / 8;
            out->height = d == 8 ? s->height : (s->height * d + 7) / 8;
            out->bits = s->bits;
            // After conversion the chroma planes have half size both ways, so the layout reported
            // is 0 and not that of the source.
            out->jpeg_type = (s->csptype == 1) ? 0 : s->jpeg_type;
            out->coding_type = s->codingType;
            // These are the pitches really used, which can differ from those requested; unused
            // planes get 0.
            for (int c = 0; c < 4; ++c) out->stride[c] = c < plan.count ? plan.pl[c].pitch : 0;
            param->csptype = s->csptype;
            out->down_sample = s->down_sample;
        }
    }
    if (result < 0 || result == 1) {
        out->width = 0;
        out->height = 0;
    }
    // Cuts the links to the caller's planes, while the buffers stay for the next call.
    clearPerFrame(s);
    return result;
}

}  // extern "C"

// The parser keeps a complete decoder context so that it can share the segment readers. It decodes
// no scan, so the scan buffer of JPEG_Dec_Open is not set up.
struct JpegParserRecord {
    MJpegDecodeContext scratch;
};

extern "C" {

JpegParserRecord* JPEG_Parser_Open(void) {
    auto* p = new (std::nothrow) JpegParserRecord();
    if (!p) errorLine("JPEG_Parser_Open", __LINE__, "not enough memory");
    return p;
}

void JPEG_Parser_Close(JpegParserRecord* parser) {
    delete parser;
}

// Reads segments up to the first frame header and reports size, layout, coding type and depth.
// Returns 0 on success, -100 for missing arguments, -101 when no further marker is found and -1
// for other failures.
int32_t JPEG_Parser_Start(JpegParserRecord* parser, const JPEG_DEC_PARAM_S* param,
                          JPEG_PARSER_RESULT_S* result) {
    if (!parser || !param || !param->data || !result) return -100;
    MJpegDecodeContext* s = &parser->scratch;
    clearPerFrame(s);
    forgetPicture(s);
    resetPicture(s);
    const uint8_t* data = param->data;
    const uint8_t* end = data + std::max(param->length, 0);
    const uint8_t* pos = nullptr;
    // Two bytes are enough here, whereas JPEG_Dec_Decode also wants the 0xFF of the next marker.
    for (const uint8_t* p = data; p + 1 < end; ++p)
        if (p[0] == 0xFF && p[1] == 0xD8) {
            pos = p + 2;
            break;
        }
    if (!pos) return -1;
    for (;;) {
        if (pos >= end) return -1;
        const uint8_t* m = findMarker(pos, end);
        if (!m) {
            errorLine("JPEG_Parser_Start", __LINE__, "SOF missing, stream error.");
            return -101;
        }
        int code = m[1];
        Seg g{m + 2, end};
        bool hasLength = !(code >= 0xD0 && code <= 0xD9) && code != 0x01;
        const uint8_t* next = m + 2;
        if (hasLength) {
            // A segment that runs past the data is cut at its end, and the missing bytes read as
            // zeros.
            next = std::min(end, m + 2 + std::max(g.u16(0), 2));
            g.end = next;
        }
        switch (code) {
            case 0xC0:
            case 0xC1:
            case 0xC2:
            case 0xC3:
            case 0xC9:
            case 0xCA:
            case 0xF7: {
                // Must come first: the header reader uses the lossless and JPEG-LS flags to choose
                // the layout.
                setSofKind(s, code);
                int r = orb_jpegdec_dec_mjpeg_decode_sof(s, g);
                // The reader's own code is not passed on. A layout the decoder refuses fails here
                // too, even if its size could be read.
                if (r != 0) return -1;
                // Copied out before clearPerFrame, which sets the width and height back to 0.
                result->width = s->width;
                result->height = s->height;
                result->jpeg_type = s->jpeg_type;
                result->coding_type = s->codingType;
                result->bits = s->bits;
                clearPerFrame(s);
                return 0;
            }
            case 0xC5:
            case 0xC6:
            case 0xC7:
            case 0xC8:
            case 0xCB:
            case 0xCD:
            case 0xCE:
            case 0xCF:
                errorLine("JPEG_Parser_Start", __LINE__, "mjpeg: unsupported coding type (%x)\n",
                          code);
                return -1;
            case 0xC4:
                // The null context makes this a check only: the tables are not kept, but a damaged
                // one ends the parse.
                if (orb_jpegdec_dec_mjpeg_decode_dht(nullptr, g) < 0) {
                    errorLine("JPEG_Parser_Start", __LINE__, "huffman table decode error");
                    return -1;
                }
                break;
            case 0xDB:
                orb_jpegdec_dec_mjpeg_decode_dqt(s, g);
                break;
            case 0xDD:
                orb_jpegdec_decode_dri(s, g);
                break;
            // Comment and APP14 segments are read because their colour hints decide the layout
            // code. Without them jpeg_type could differ from what the decoder reports.
            case 0xFE:
                orb_jpegdec_decode_com(s, g);
                break;
            case 0xEE:
                orb_jpegdec_dec_mjpeg_decode_app14(s, g);
                break;
            default:
                break;
        }
        // next lies at least two bytes on, or at the end of the data, so the loop comes to an end.
        pos = next;
    }
}

}  // extern "C"
