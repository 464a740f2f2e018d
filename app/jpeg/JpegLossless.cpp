// Lossless JPEG (T.81 Annex H, Huffman-coded) and JPEG-LS (T.87) scans.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/jpeg/JpegDecoderContext.h"

namespace JpegDec {
namespace {

// Callers use this only where the left (ra), upper (rb) and upper-left (rc) neighbours all exist;
// row starts and the first line of an interval are handled before the call. The shifts round
// towards minus infinity: predictor 5 with ra 10, rb 5, rc 8 gives 10 + (-3 >> 1) = 8. The result
// may fall outside the sample range, and the caller cuts it to the sample's bits after adding the
// difference.
int orb_jpegdec_ljpeg_predict(int pred, int ra, int rb, int rc) {
    switch (pred) {
        case 0:
            return 0;
        case 1:
            return ra;
        case 2:
            return rb;
        case 3:
            return rc;
        case 4:
            return ra + rb - rc;
        case 5:
            return ra + ((rb - rc) >> 1);
        case 6:
            return rb + ((ra - rc) >> 1);
        default:
            return (ra + rb) >> 1;
    }
}

// The data of a lossless scan ended at block (y, x): the place is told, and the picture decoded so
// far stands (the samples not reached keep what the output held).
int losslessDataEnded(MJpegDecodeContext* s, const char* fn, bool rgb, int y, int x, int line) {
    warningLine(fn, line,
                rgb ? "bitstream end in rgb_scan.Curblock:(mb_y,mb_x):%d,%d.\n"
                    : "bitstream end in yuv_scan.Curblock:(mb_y,mb_x):%d,%d.\n",
                y, x);
    s->dataEnded = true;
    warningLine(fn, line, "ljpeg decode yuv: picture data is not enough to decode all MB!");
    return 0;
}

// Reads one difference: the Huffman symbol is the number of extra bits, which then give sign and
// size. Category 3 covers -7..-4 and 4..7, so extra bits 101 mean 5 and 010 mean 2 - 7 = -5.
// Category 0 carries no extra bits and means the prediction is exact.
int orb_jpegdec_decode_mcu_ljpeg(BitReader& br, const HuffDerivedTable& t) {
    int s = br.decode(t);
    if (s == 0) return 0;
    return extendValue(br.get(s), s);
}

}  // namespace

// Decodes one scan by one of two paths. The RGB path predicts from two private rows and writes
// packed pixels; the other predicts straight from the output planes. `*resume` stays at `begin`
// when the tables or the scan's parameters are refused; once decoding has begun, it is taken from
// the reader at each exit. A scan whose data runs short still returns 0.
int decodeLosslessScan(MJpegDecodeContext* s, const uint8_t* begin, const uint8_t** resume) {
    static const char* fnRgb = "orb_jpegdec_ljpeg_decode_rgb_scan";
    static const char* fnYuv = "orb_jpegdec_ljpeg_decode_yuv_scan";
    *resume = begin;
    for (int i = 0; i < s->scan_nb_components; ++i) {
        int t = s->scan[i].dc_index;
        // a difference table is held to the DC limit of 15: category 16 is refused
        if (orb_jpegdec_jpeg_make_d_derived_tbl(s->dc_huff_tbl_ptrs[t], true,
                                                s->dc_derived_tbls[t]) < 0)
            return -114;
    }
    BitReader br;
    br.initCopy(s->scanCopy);
    const int P = s->bits, Pt = s->Al, predictor = s->Ss;
    int restartLeft = s->restart_interval;
    // Position of the first unit of the current restart interval. Starting at (0, 0) makes the
    // beginning of the scan the same case as the beginning of any later interval.
    int resyncY = 0, resyncX = 0;

    if (s->rgb) {
        if (s->scan_nb_components != 3 && s->scan_nb_components != 4) {
            errorLine(fnRgb, __LINE__, "Components error.nb_components=%d.\n",
                      s->scan_nb_components);
            return -123;
        }
        // The loop below codes exactly one sample of each component per pixel, so subsampled
        // components cannot go through it.
        if (s->v_max != 1 || s->h_max != 1 || !s->lossless) {
            errorLine(fnRgb, __LINE__, "Params error.v_max=%d,h_max=%d,lossless=%d.\n", s->v_max,
                      s->h_max, s->lossless ? 1 : 0);
            return -123;
        }
        const int W = s->width, H = s->height;
        // Keeps the P coded bits at their place above the point transform: P = 6 and Pt = 2 give
        // 0x3F << 2 = 0xFC.
        const int mask = ((1 << P) - 1) << Pt;
        const int half = 1 << (P - 1);
        // One allocation holds two rows of four ints a pixel, so three- and four-component scans
        // share one layout. Ints leave room for samples wider than 8 bits.
        int* row = zeroed(s->buffers.lines, static_cast<size_t>(W) * 8);
        if (!row) {
            printf("%s:%d: malloc fail.\n", "src/jpegdec/ljpegdec", __LINE__);
            return -100;
        }
        int* prevRow = row + static_cast<size_t>(W) * 4;
        std::fill(prevRow, prevRow + static_cast<size_t>(W) * 4, half);
        int shortFrom = -1;  // first column not decoded when the data ran short
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                // The test comes before the pixel, so a marker is looked for only when another
                // pixel follows. With an interval of 4, pixels 0 to 3 count down from 4 to 0 and
                // pixel 4 reads the marker; none is expected after the last pixel.
                if (s->restart_interval) {
                    if (restartLeft == 0) {
                        if (!br.orb_jpegdec_huff_restart()) {
                            errorLine(fnRgb, __LINE__, "decode error at mb_y=%d mb_x=%d\n", y, x);
                            *resume = br.resumePosition();
                            return -119;
                        }
                        restartLeft = s->restart_interval;
                        resyncY = y;
                        resyncX = x;
                    }
                    --restartLeft;
                }
                // The first line of an interval can span two rows. After a restart at row 2,
                // column 5, the rest of row 2 is on it and so are columns 0 to 4 of row 3, because
                // the pixels above those belong to the interval before.
                const bool firstLine = y == resyncY || (y == resyncY + 1 && x < resyncX);
                for (int i = 0; i < s->scan_nb_components; ++i) {
                    int ra, rb, rc, pred;
                    rb = prevRow[x * 4 + i];
                    rc = x > 0 ? prevRow[(x - 1) * 4 + i] : rb;
                    if (firstLine) {
                        // from the left: at a row's start that is the row above's first pixel
                        ra = (x == resyncX && y == resyncY)
                                 ? half
                                 : (x > 0 ? row[(x - 1) * 4 + i] : prevRow[i]);
                        pred = ra;
                    } else if (x == 0) {
                        // A row's start has no left neighbour, so the sample above predicts it
                        // whichever predictor the scan names.
                        pred = rb;
                    } else {
                        ra = row[(x - 1) * 4 + i];
                        pred = orb_jpegdec_ljpeg_predict(predictor, ra, rb, rc);
                    }
                    int d =
                        orb_jpegdec_decode_mcu_ljpeg(br, s->dc_derived_tbls[s->scan[i].dc_index]);
                    // unsigned: the scaled difference wraps within the sample's bits
                    row[x * 4 + i] = static_cast<int>((static_cast<uint32_t>(d) << Pt) +
                                                      static_cast<uint32_t>(pred)) &
                                     mask;
                }
                // Asked after all components of the pixel, so pixel x still counts as decoded and
                // the cut begins at x + 1.
                if (br.dataShort(s->restart_interval != 0)) {
                    shortFrom = x + 1;
                    break;
                }
            }
            uint8_t* out = s->packed + static_cast<size_t>(y) * s->packedStride;
            for (int x = 0; x < W; ++x) {
                const int* px = &row[x * 4];
                if (s->rct) {
                    // Undoes the reversible colour transform. The two differences are stored with
                    // 256 added, hence the 512 taken off their sum; in the sums below that 256
                    // vanishes in the cast to 8 bits. Samples 100, 260, 252 give g = 100 - (0 >>
                    // 2) = 100, then 360 & 0xFF = 104 and 352 & 0xFF = 96.
                    int g = (px[0] - ((px[1] + px[2] - 512) >> 2)) & 0xFF;
                    out[3 * x] = static_cast<uint8_t>(g + px[1]);
                    out[3 * x + 1] = static_cast<uint8_t>(g);
                    out[3 * x + 2] = static_cast<uint8_t>(g + px[2]);
                } else {
                    for (int i = 0; i < 3 && i < s->scan_nb_components; ++i) {
                        // The component order is reversed in the packed pixel: component 0 goes to
                        // byte 2 and component 2 to byte 0. A fourth component is decoded, to keep
                        // the bit position right, but not written.
                        int c = s->scan[i].comp_index;
                        if (c < 3) out[3 * x + 2 - c] = static_cast<uint8_t>(px[i]);
                    }
                }
            }
            // The row just decoded becomes the context of the next one without a copy. Its samples
            // must stay as decoded, which is why the output conversion above writes elsewhere.
            std::swap(row, prevRow);
            if (shortFrom >= 0) {
                // the pixels after the last one decoded were never coded
                for (int ch = 0; ch < 3; ++ch) s->comp[ch].markCut(shortFrom, y, y + 1);
                *resume = br.resumePosition();
                return losslessDataEnded(s, fnRgb, true, y, shortFrom, __LINE__);
            }
        }
        *resume = br.resumePosition();
        return 0;
    }

    // Samples are held scaled to 8 bits.
    const int ptScaled = Pt + (P < 8 ? 8 - P : 0);
    // Clears the low bits that carry no coded data. With P = 6 and Pt = 1 the scale is 3 and the
    // mask 0xF8, so each difference moves the sample in steps of 8.
    const int mask = (0xFF << ptScaled) & 0xFF;
    int mcusX, mcusY;
    // A scan of one component is not interleaved: its unit is a single sample, whatever the
    // sampling factors, and the loops walk the component's own size instead of the frame's MCU
    // grid.
    if (s->scan_nb_components == 1) {
        const Component& c = s->comp[s->scan[0].comp_index];
        mcusX = c.compBlocksW;
        mcusY = c.compBlocksH;
    } else {
        mcusX = s->mb_width;
        mcusY = s->mb_height;
    }
    for (int my = 0; my < mcusY; ++my) {
        for (int mx = 0; mx < mcusX; ++mx) {
            if (s->restart_interval) {
                if (restartLeft == 0) {
                    if (!br.orb_jpegdec_huff_restart()) {
                        errorLine(fnYuv, __LINE__, "decode error at mb_y=%d mb_x=%d\n", my, mx);
                        *resume = br.resumePosition();
                        return -119;
                    }
                    restartLeft = s->restart_interval;
                    resyncY = my;
                    resyncX = mx;
                }
                --restartLeft;
            }
            // `toprow` and `leftcol` describe the MCU, not the sample. Within an MCU of several
            // samples, only the first sample row and column lack neighbours from the same
            // interval, so both flags are combined with `bi == 0` and `bj == 0` below.
            const bool toprow = my == resyncY || (my == resyncY + 1 && mx < resyncX);
            const bool leftcol = mx == 0 || (my == resyncY && mx == resyncX);
            for (int i = 0; i < s->scan_nb_components; ++i) {
                Component& c = s->comp[s->scan[i].comp_index];
                const int h = s->scan_nb_components == 1 ? 1 : c.h_count,
                          v = s->scan_nb_components == 1 ? 1 : c.v_count;
                const int stride = c.planeStride;
                for (int bi = 0; bi < v; ++bi) {
                    for (int bj = 0; bj < h; ++bj) {
                        // Sample position in the component's plane: with h = 2, MCU 3 covers
                        // columns 6 and 7.
                        const int X = mx * h + bj, Y = my * v + bi;
                        if (P > 8 && X < c.compBlocksW && Y < c.compBlocksH) {
                            // the samples are held in 8 bits
                            errorLine(fnYuv, __LINE__, "16bit not support now!!!");
                            *resume = br.resumePosition();
                            return -127;
                        }
                        uint8_t* px = c.plane + static_cast<size_t>(Y) * stride + X;
                        int pred;
                        // Order matters here. The first interval's top row must be caught before
                        // anything reads `px[-stride]`, and the left column before anything reads
                        // `px[-stride - 1]`; otherwise the reads would leave the plane. 128 is the
                        // middle of the 8-bit scale the samples are held in, so it needs no
                        // further scaling.
                        if (bi == 0 && toprow) {
                            pred = (bj == 0 && leftcol) ? 128 : px[-1];
                        } else if (bj == 0 && leftcol) {
                            pred = px[-stride];
                        } else {
                            pred = orb_jpegdec_ljpeg_predict(predictor, px[-1], px[-stride],
                                                             px[-stride - 1]);
                        }
                        int d = orb_jpegdec_decode_mcu_ljpeg(
                            br, s->dc_derived_tbls[s->scan[i].dc_index]);
                        // unsigned: a large difference scaled by the point transform wraps
                        // within the sample's bits instead of overflowing
                        *px = static_cast<uint8_t>(static_cast<uint32_t>(pred & mask) +
                                                   (static_cast<uint32_t>(d) << ptScaled));
                    }
                }
            }
            // Checked once an MCU, after all its samples, so the cut starts with the next MCU.
            if (br.dataShort(s->restart_interval != 0)) {
                cutScanFrom(s, mx + 1, my, 1);
                *resume = br.resumePosition();
                return losslessDataEnded(s, fnYuv, false, my, mx + 1, __LINE__);
            }
        }
    }
    *resume = br.resumePosition();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// JPEG-LS

namespace {

// Bits of a JPEG-LS scan from its copy (orb_jpegdec_unescape_sos): the 7-bit bytes after an 0xFF
// are packed there already, and every interval up to the first marker that is not an RSTm starts
// on a byte of its own, so that the intervals after a restart stay reachable. Past an interval's
// bits the reader sees zero bits.
struct LsReader {
    const uint8_t* p = nullptr;
    const LsInterval* iv = nullptr;
    const LsInterval* ivEnd = nullptr;
    const uint8_t* base = nullptr;
    uint64_t buf = 0;
    int bits = 0;
    int64_t avail = 0;  // bits of the interval not yet taken into buf
    bool ended = false;
    // Drops below zero once padding bits are consumed, because `get` subtracts from it whether the
    // bits were real or not.
    int64_t left = 0;  // real bits not yet consumed (bounded by the data)

    // Bits of the whole scan: every interval of the copy.
    static int64_t scanBits(const ScanCopy& c) {
        // An upper bound on what the scan can deliver, used to refuse a scan with fewer bits than
        // lines before any decoding.
        int64_t n = 0;
        for (const LsInterval* v = c.intervals; v != c.intervalsEnd; ++v) n += v->bits;
        return n;
    }
    // Drops whatever is left in the buffer, so bits of one interval never run into the next. With
    // no interval left, `avail` is 0 and `fill` supplies zeros without touching the null pointer.
    void start() {
        p = iv != ivEnd ? base + iv->at : nullptr;
        avail = iv != ivEnd ? iv->bits : 0;
        buf = 0;
        bits = 0;
        ended = false;
        left = 0;
    }
    void init(const ScanCopy& c) {
        base = c.data;
        iv = c.intervals;
        ivEnd = c.intervalsEnd;
        start();
    }
    // Tops the buffer up to at least 49 bits, at most 56, which covers any single `get` here. The
    // interval's bit count need not be a multiple of 8: with 10 bits, the first byte gives 8 and
    // the second only its top 2.
    void fill() {
        while (bits <= 48) {
            if (avail > 0) {
                // the interval's last byte holds its last bits at the top
                const int r = avail < 8 ? static_cast<int>(avail) : 8;
                buf = (buf << r) | (static_cast<uint32_t>(*p++) >> (8 - r));
                bits += r;
                left += r;
                avail -= r;
            } else {
                // Padding is added as zeros so that `get` has no failure of its own; callers find
                // the end through `exhausted`.
                ended = true;
                buf <<= 8;
                bits += 8;
            }
        }
    }
    // n must stay below 32 for the mask to be valid. The buffer is not cleared after a read: bits
    // above `bits` are old ones, and the mask removes them.
    uint32_t get(int n) {
        if (n == 0) return 0;
        if (bits < n) fill();
        bits -= n;
        left -= n;
        return static_cast<uint32_t>(buf >> bits) & ((1u << n) - 1);
    }
    // `ended` alone is not enough, since it is set while real bits still wait in the buffer. An
    // interval of 10 bits is padded to 50 by the first `fill`, yet counts as exhausted only after
    // those 10 are consumed.
    bool exhausted() const { return left <= 0 && ended; }
    // Byte-aligns and goes on with the next interval, past the RSTm that ends this one (none
    // after the last: zero bits).
    void restart() {
        if (iv != ivEnd) ++iv;
        start();
    }
    // Where the interval being read ends in the input: the 0xFF of the marker after it.
    const uint8_t* inputEnd(const ScanCopy& c) const {
        return iv != ivEnd ? iv->inputEnd : c.inputEnd;
    }
};

struct LsState {
    int T1, T2, T3;
    // Indexes 0 to 364 are the regular contexts (81 * 4 + 9 * 4 + 4 = 364 is the highest), 365 and
    // 366 the two kinds of run interruption. C stops at 365 entries because run interruptions have
    // no prediction correction.
    int A[367], B[367], C[365], N[367];
    int limit, reset, bpp, qbpp, maxval, range, near, twonear;
    // Kept for each component across lines, so one component's runs do not change the run lengths
    // of another.
    int run_index[4];
};

// Run length exponents: at index r, a 1 bit stands for `1 << kJ[r]` samples, and after a 0 bit
// `kJ[r]` bits give the remaining length.
const int kJ[32] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,  2,  3,  3,  3,  3,
                    4, 4, 5, 5, 6, 6, 7, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// A zero field means "not given" and gets its default; values set by an LSE segment stay, unless
// `r` forces the defaults. For maxval 255 and near 0, f is 1 and the thresholds become 3, 7 and
// 21.
void orb_jpegdec_ls_reset_params(LsState& st, bool r) {
    if (st.maxval == 0 || r) st.maxval = (1 << st.bpp) - 1;
    int t1, t2, t3;
    if (st.maxval < 128) {
        int f = 256 / (st.maxval + 1);
        t1 = std::max(2, 3 / f + 3 * st.near);
        t2 = std::max(3, 7 / f + 5 * st.near);
        t3 = std::max(4, 21 / f + 7 * st.near);
    } else {
        int f = (std::min(st.maxval, 4095) + 128) >> 8;
        t1 = f + 2 + 3 * st.near;
        t2 = 4 * f + 3 + 5 * st.near;
        t3 = 17 * f + 4 + 7 * st.near;
    }
    // A value above the upper bound also falls back to the lower one, as T.87 defines it; this is
    // not an ordinary clamp.
    auto clampTo = [](int v, int lo, int hi) { return (v < lo || v > hi) ? lo : v; };
    // T1, T2 and T3 must be set in this order, as each is the lower bound of the next.
    if (st.T1 == 0 || r) st.T1 = clampTo(t1, st.near + 1, st.maxval);
    if (st.T2 == 0 || r) st.T2 = clampTo(t2, st.T1, st.maxval);
    if (st.T3 == 0 || r) st.T3 = clampTo(t3, st.T2, st.maxval);
    if (st.reset == 0 || r) st.reset = 64;
}

// Needs `maxval` and `near` settled first, so it runs after the parameter reset, and again at each
// restart. With maxval 255 and near 0: range 256, qbpp 8, bpp 8, limit 2 * 16 - 8 = 24, A = 288 >>
// 6 = 4. With near 2: range 259 / 5 + 1 = 52, qbpp 6, limit 26.
void orb_jpegdec_ls_state_init(LsState& st) {
    st.twonear = 2 * st.near + 1;
    st.range = (st.maxval + 2 * st.near) / st.twonear + 1;
    st.qbpp = 0;
    while ((1 << st.qbpp) < st.range) ++st.qbpp;
    int lg = 0;
    while ((2 << lg) <= st.maxval) ++lg;
    st.bpp = std::max(lg, 1) + 1;
    st.limit = 2 * (st.bpp + std::max(8, st.bpp)) - st.qbpp;
    for (int i = 0; i < 367; ++i) {
        st.A[i] = std::max(2, (st.range + 32) >> 6);
        st.N[i] = 1;
        st.B[i] = 0;
    }
    memset(st.C, 0, sizeof(st.C));
    memset(st.run_index, 0, sizeof(st.run_index));
}

// Counts zeros up to a 1 bit. Fewer than limit - 1 zeros are the high part of the value, with k
// low bits after them; exactly limit - 1 is the escape, followed by the value less one in qbpp
// bits. With k = 2, bits 0 0 1 1 1 give (2 << 2) + 3 = 11. Returns -1 when the zeros reach the
// limit or the data ends.
int orb_jpegdec_ls_read_golomb(LsReader& br, int k, int limit, int qbpp) {
    int u = 0;
    while (br.get(1) == 0) {
        if (++u >= limit || br.exhausted()) return -1;
    }
    if (u < limit - 1) return (u << k) + static_cast<int>(br.get(k));
    return static_cast<int>(br.get(qbpp)) + 1;
}

// Reads one prediction error in context Q and adapts that context, so the statistics depend on
// every sample decoded before. Returns the error already multiplied by `twonear`; the caller
// applies the sign of the context.
int orb_jpegdec_ls_decode_regular(LsReader& br, LsState& st, int Q) {
    int k = 0;
    while ((st.N[Q] << k) < st.A[Q] && k < 24) ++k;
    // a value that cannot be read (-1) goes on as it is
    int v = orb_jpegdec_ls_read_golomb(br, k, st.limit, st.qbpp);
    // Unfolds the non-negative code into a signed error: 0, 1, 2, 3, 4 become 0, -1, 1, -2, 2.
    int e = (v & 1) ? -((v + 1) / 2) : (v / 2);
    // When the context leans clearly negative and k is 0, the code order is swapped so that -1 has
    // the shortest code: 0 becomes -1 and -1 becomes 0.
    if (k == 0 && st.near == 0 && 2 * st.B[Q] <= -st.N[Q]) e = -e - 1;
    // Leaves before the statistics are touched, so an absurd error cannot overflow the sums.
    if (e > 65535 || e < -65535) return -65536;
    st.A[Q] += std::abs(e);
    e *= st.twonear;
    st.B[Q] += e;
    // Halving at the reset count makes recent samples weigh more. N is raised only afterwards, so
    // it never falls to 0.
    if (st.N[Q] == st.reset) {
        st.A[Q] >>= 1;
        st.B[Q] >>= 1;
        st.N[Q] >>= 1;
    }
    st.N[Q] += 1;
    // Keeps B in the range -N + 1 to 0 and moves the correction C by at most one step a sample.
    // With N = 2 and B = -5, B becomes max(-3, -1) = -1 and C drops by one.
    if (st.B[Q] <= -st.N[Q]) {
        st.B[Q] = std::max(st.B[Q] + st.N[Q], 1 - st.N[Q]);
        if (st.C[Q] > -128) --st.C[Q];
    } else if (st.B[Q] > 0) {
        st.B[Q] = std::min(st.B[Q] - st.N[Q], 0);
        if (st.C[Q] < 127) ++st.C[Q];
    }
    return e;
}

// Maps a gradient to one of nine classes, -4 to 4, symmetric around zero; the caller relies on
// that symmetry to fold mirrored contexts together. With thresholds 3, 7, 21 and near 0, a
// gradient of 5 is class 2 and -21 is class -4.
int quantGradient(const LsState& st, int d) {
    if (d <= -st.T3) return -4;
    if (d <= -st.T2) return -3;
    if (d <= -st.T1) return -2;
    if (d < -st.near) return -1;
    if (d <= st.near) return 0;
    if (d < st.T1) return 1;
    if (d < st.T2) return 2;
    if (d < st.T3) return 3;
    return 4;
}

// Errors are coded modulo the range, so a sum past either end comes back at the other: with maxval
// 255 and near 0, 250 + 10 = 260 gives 4. With near 2 the period is 52 * 5 = 260, so -10 gives
// 250.
int reconstruct(const LsState& st, int rx) {
    if (st.near == 0) return rx & st.maxval;
    if (rx < -st.near)
        rx += st.range * st.twonear;
    else if (rx > st.maxval + st.near)
        rx -= st.range * st.twonear;
    if (rx < 0) return 0;
    return std::min(rx, st.maxval) & st.maxval;
}

// One line of one component: samples at x = 0, s, 2s, ... < w. Returns the position of the first
// sample not decoded (w for a whole line).
int orb_jpegdec_ls_decode_line(LsState& st, LsReader& br, const uint8_t* prev, uint8_t* cur,
                               int rcStart, int w, int s, int comp) {
    int x = 0;
    while (x < w) {
        if (br.exhausted()) return x;
        int rb = prev[x];
        // At the line's start the sample above stands in for the missing left one, and `rcStart`
        // for the upper-left one.
        int ra = x ? cur[x - s] : rb;
        int rc = x ? prev[x - s] : rcStart;
        int rd = (x + s < w) ? prev[x + s] : rb;
        int d1 = rd - rb, d2 = rb - rc, d3 = rc - ra;
        // All three gradients are flat within `near`, so context 0 is never used for a regular
        // sample: such places go to run mode instead.
        if (std::abs(d1) <= st.near && std::abs(d2) <= st.near && std::abs(d3) <= st.near) {
            int& r = st.run_index[comp];
            // run mode
            while (br.get(1)) {
                const int run = 1 << kJ[r];
                int i = 0;
                for (; i < run && x < w; ++i) {
                    cur[x] = static_cast<uint8_t>(ra);
                    x += s;
                }
                // a run cut by the line end finishes the line; only a whole run raises the index
                if (i < run) return w;
                if (r < 31) ++r;
                if (x >= w) return w;
                if (br.exhausted()) return x;
            }
            int left = static_cast<int>(br.get(kJ[r]));
            // The line end bounds the copy as well, since the length read may exceed what is left
            // of the line.
            for (int i = 0; i < left && x < w; ++i) {
                cur[x] = static_cast<uint8_t>(ra);
                x += s;
            }
            if (x >= w) return w;
            // run interruption
            rb = prev[x];
            // Type 1 means the sample above the interruption is close to the run value. Its
            // context includes N / 2 in the choice of k.
            int riType = std::abs(ra - rb) <= st.near ? 1 : 0;
            int Q = 365 + riType;
            int T = st.A[Q] + (riType ? (st.N[Q] >> 1) : 0);
            int k = 0;
            while ((st.N[Q] << k) < T && k < 24) ++k;
            // The limit is lowered by the bits the run length took, so that run and interruption
            // together stay within the code length limit.
            int v = orb_jpegdec_ls_read_golomb(br, k, st.limit - kJ[r] - 1, st.qbpp);
            // a value that cannot be read (-1) goes on as it is
            int map = (k == 0 && (riType || v) && 2 * st.B[Q] < st.N[Q]) ? 1 : 0;
            v += riType + map;
            int e;
            if (v & 1) {
                e = map - (v + 1) / 2;
                // In the two interruption contexts B counts negative errors instead of summing
                // errors; `map` above compares that count with half of N.
                st.B[Q] += 1;
            } else {
                e = v / 2;
            }
            if (e > 65535 || e < -65535) {
                e = -65536;
            } else {
                st.A[Q] += std::abs(e) - riType;
                if (st.N[Q] == st.reset) {
                    st.A[Q] >>= 1;
                    st.B[Q] >>= 1;
                    st.N[Q] >>= 1;
                }
                st.N[Q] += 1;
                e *= st.twonear;
            }
            // Lowered only after the Golomb read, whose limit depends on the index the run was
            // coded with.
            if (r > 0) --r;
            int rx;
            if (st.near > 0 && riType)
                rx = ra + e;
            else
                rx = (rb < ra) ? rb - e : rb + e;
            cur[x] = static_cast<uint8_t>(reconstruct(st, rx));
            x += s;
            continue;
        }
        int q1 = quantGradient(st, d1), q2 = quantGradient(st, d2), q3 = quantGradient(st, d3);
        // Nine classes for each of three gradients give 729 combinations; folding each with its
        // mirror leaves 365. Classes -1, 2, 0 give -81 + 18 = -63, which uses context 63 with
        // correction and error negated.
        int Q = 81 * q1 + 9 * q2 + q3;
        int px;
        // Median edge predictor: with ra 10 and rb 20, rc 25 predicts 10, rc 5 predicts 20, and rc
        // 12 predicts 10 + 20 - 12 = 18.
        int mx = std::max(ra, rb), mn = std::min(ra, rb);
        if (rc >= mx)
            px = mn;
        else if (rc <= mn)
            px = mx;
        else
            px = ra + rb - rc;
        int e;
        if (Q < 0) {
            Q = -Q;
            px = std::min(std::max(px - st.C[Q], 0), st.maxval);
            e = -orb_jpegdec_ls_decode_regular(br, st, Q);
        } else {
            px = std::min(std::max(px + st.C[Q], 0), st.maxval);
            e = orb_jpegdec_ls_decode_regular(br, st, Q);
        }
        cur[x] = static_cast<uint8_t>(reconstruct(st, px + e));
        x += s;
    }
    return w;
}

}  // namespace

// Stores the segment's parameters for later scans. `seg` starts at the length field, so the id is
// at offset 2. Bytes past `length` read as 0, which lets the checks below work on short input.
int orb_jpegdec_ff_jpegls_decode_lse(MJpegDecodeContext* s, const uint8_t* seg, int length) {
    static const char* fn = "orb_jpegdec_ff_jpegls_decode_lse";
    auto u8 = [&](int off) { return off < length ? seg[off] : 0; };
    auto u16 = [&](int off) { return (u8(off) << 8) | u8(off + 1); };
    int L = u16(0);
    int id = u8(2);
    switch (id) {
        case 1:
            // 13 is the length field's 2 bytes, the id and five 16-bit values. A value of 0 is
            // kept as 0 and later replaced by its default.
            if (L < 13) {
                errorLine(fn, __LINE__, "id = 1, lse len < 13: %d.\n", L);
                return -125;
            }
            s->lse_maxval = u16(3);
            s->lse_t1 = u16(5);
            s->lse_t2 = u16(7);
            s->lse_t3 = u16(9);
            s->lse_reset = u16(11);
            return 0;
        case 2:
        case 3: {
            // Id 2 starts a new table, id 3 goes on from where the last one stopped.
            if (id == 2) s->palette_index = 0;
            int wt = u8(4);
            if (L < 5) {
                errorLine(fn, __LINE__, "id = 3, lse len < 5: %d.\n", L);
                return -125;
            }
            if (wt < 1 || wt > 4) {
                errorLine(fn, __LINE__, "wt %d.\n", wt);
                return -125;
            }
            int maxtab = s->lse_maxval ? s->lse_maxval : 255;
            if (wt + wt * maxtab > 65529) maxtab = 65530 / wt - 1;
            if (maxtab > 255) {
                errorLine(fn, __LINE__, ">8bit palette.");
                return -125;
            }
            if (s->palette_index > maxtab) {
                errorLine(fn, __LINE__,
                          "s->palette_index > maxtab.s->palette_index:%d,maxtab:%d.\n",
                          s->palette_index, maxtab);
                return -125;
            }
            // Entries start at offset 5: a length of 773 with 3-byte entries holds (773 - 5) / 3 =
            // 256 of them.
            int n = (L - 5) / wt;
            if (s->ls && s->got_sof && (s->jpeg_type == 6 || s->jpeg_type == 14)) {
                // a palette picture: the samples are indexes into this table
                s->jpeg_type = 14;
                int e = std::min(maxtab, s->palette_index + n - 1);
                const int cb = s->cur_bits;
                if (cb >= 1 && cb <= 7) e = std::min(e, (1 << cb) - 1);
                int pos = 5;
                int i = s->palette_index;
                // Stops at the shorter of the stated and the real length, and an entry that is not
                // complete is not stored.
                for (; i <= e && pos + wt <= std::min(L, length); ++i) {
                    uint32_t v = 0;
                    for (int b = 0; b < wt; ++b) v = (v << 8) | u8(pos++);
                    // For pictures below 8 bits the table is indexed by the shifted sample, as the
                    // scan leaves samples in the top bits: with 4 bits, entry 5 goes to slot 80.
                    int slot = (cb >= 1 && cb <= 7) ? ((i << (8 - cb)) & 0xFF) : (i & 0xFF);
                    s->palette[slot] = v;
                }
                if (i > s->palette_index) s->palette_index = i;
            }
            return 0;
        }
        case 4:
            return -125;
        default:
            errorLine(fn, __LINE__, "invalid id %d\n", id);
            return -125;
    }
}

// Decodes line by line directly into the output, with each line serving as context for the next.
// The scan header's fields take other meanings here: Ss is the allowed error, Se the interleave
// mode and Al the point transform.
int decodeJpegLsScan(MJpegDecodeContext* s, const uint8_t* begin, const uint8_t** resume) {
    static const char* fn = "orb_jpegdec_ff_jpegls_decode_picture";
    *resume = begin;
    const int near = s->Ss, pt = s->Al, ilv = s->Se;
    const int P = s->bits;
    LsState st{};
    st.maxval = s->lse_maxval;
    st.T1 = s->lse_t1;
    st.T2 = s->lse_t2;
    st.T3 = s->lse_t3;
    st.reset = s->lse_reset;
    st.bpp = std::max(2, P);
    st.near = near;
    orb_jpegdec_ls_reset_params(st, false);
    orb_jpegdec_ls_state_init(st);
    // Brings samples to 8 bits: P = 6 with no point transform shifts by 2. More than 8 bits
    // without a large enough point transform gives a negative shift and is refused.
    int shift = pt + 8 - P;
    if (shift >= 16 || shift < 0) {
        errorLine(fn, __LINE__, "shift >= 16,error.");
        return -124;
    }
    const int Ns = s->scan_nb_components;
    const int W = s->width, H = s->height;
    // Even a line that is one single run takes at least one bit, so fewer bits than lines cannot
    // be a whole scan.
    if (LsReader::scanBits(s->scanCopy) < H) {
        errorLine(fn, __LINE__, "bits_left < height,error.");
        return -124;
    }
    const int stride = (s->nb_components < 2) ? 1 : 3;
    uint8_t* base;
    int pitch;
    if (s->packed) {
        base = s->packed;
        pitch = s->packedStride;
    } else {
        base = s->comp[0].plane;
        pitch = s->comp[0].planeStride;
    }
    const int w = W * stride;
    // one scan a component in interleave mode 0: a scan beyond the frame's components has no
    // component to fill
    if (ilv == 0 && s->cur_scan > s->nb_components) {
        errorLine(fn, __LINE__, "num of scan > nb_components,error.");
        return -124;
    }
    const uint8_t* zero = zeroed(s->buffers.row, static_cast<size_t>(w) + 8);
    if (!zero) {
        errorLine(fn, __LINE__, "zero is null,malloc error.");
        return -100;
    }
    LsReader br;
    br.init(s->scanCopy);
    int restartLeft = s->restart_interval;
    // In interleave mode 0 a scan fills one byte of each three-byte pixel and leaves the other two
    // to the other scans.
    int offset = (ilv == 0 && stride == 3) ? std::min(s->scan[0].comp_index, 2) : 0;
    int t[4] = {0, 0, 0, 0};
    const bool oneComponent = ilv == 0 || Ns == 1;
    int shortY = -1, shortX[3] = {0, 0, 0};  // where the data ran short, per line component
    bool freshInterval = true;               // the line above is the zero line
    for (int y = 0; y < H && shortY < 0; ++y) {
        uint8_t* cur = base + static_cast<size_t>(y) * pitch;
        const uint8_t* prev = freshInterval ? zero : cur - pitch;
        for (int j = 0; j < (oneComponent ? 1 : std::min(stride, Ns)); ++j) {
            const int o = oneComponent ? offset : j;
            // Starting at byte o and shortening the width by o keeps the last sample inside the
            // row: with W = 10 and o = 2, w - o is 28 and the steps of 3 end at 27, which is byte
            // 29.
            int stop =
                orb_jpegdec_ls_decode_line(st, br, prev + o, cur + o, t[j], w - o, stride, o);
            shortX[j] = stop;
            if (stop < w - o) shortY = y;
            // The next line's upper-left value at its start is the first sample of the line two
            // above it, so it is saved before `prev` moves on.
            t[j] = prev[o];
        }
        freshInterval = false;
        // An interval counts lines, every component of a line in interleave mode 1, and the next
        // one starts afresh, as T.87 codes it: statistics, run indexes and line starts anew, the
        // zero line above. No marker follows the last line.
        if (s->restart_interval && --restartLeft == 0 && y + 1 < H) {
            br.restart();
            restartLeft = s->restart_interval;
            orb_jpegdec_ls_state_init(st);
            memset(t, 0, sizeof(t));
            freshInterval = true;
        }
    }
    if (shift > 0) {
        // done after the whole scan: the lines serve as context unshifted
        for (int y = 0; y < H; ++y) {
            uint8_t* cur = base + static_cast<size_t>(y) * pitch;
            // In interleave mode 0 only this scan's component may be shifted; touching the others
            // would shift them once for each scan.
            for (int x = (ilv == 0 ? offset : 0); x < w; x += (ilv == 0 ? stride : 1))
                cur[x] = static_cast<uint8_t>(cur[x] << shift);
        }
    }
    // the next marker starts where the data ends
    *resume = br.inputEnd(s->scanCopy);
    if (shortY < 0) return 0;
    // the samples after the data ran short were never coded
    for (int j = 0; j < (oneComponent ? 1 : std::min(stride, Ns)); ++j) {
        const int o = oneComponent ? offset : j;
        // Turns a byte position into a pixel column, rounding up. A stop at 12 with stride 3 gives
        // column 4, while a component that finished its line (29 of 30 bytes with o = 1) gives 10,
        // the full width, so nothing of it is cut.
        s->comp[std::min(o, 2)].markCut((shortX[j] + stride - 1) / stride, shortY, shortY + 1);
    }
    return dataEndedEarly(s, fn, __LINE__);
}

}  // namespace JpegDec
