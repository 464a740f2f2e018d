// The frame encoder: 4:2:0 MCUs, fetched, transformed and coded a slice of an MCU row at a time
// (in the handle, one MCU; in the caller's work memory, as many as it holds), the default
// fixed-point DCT or the accurate integer DCT, and standard or per-frame optimal Huffman tables.
#include "app/jpeg/JpegEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <simde/x86/sse2.h>

#include "app/jpeg/JpegEncoderCore.h"
#include "app/jpeg/JpegFdct.h"
#include "app/jpeg/JpegLanes.h"

using namespace JpegEnc;

// Bytes of the slice buffers of one MCU: luma 16 x 16, Cb and Cr 8 x 8 each, then its sample
// blocks and its coefficient blocks (384 16-bit values each).
constexpr int kSliceLumaPerMcu = 256, kSliceChromaPerMcu = 64, kBlockValuesPerMcu = 384;
// One MCU takes 256 + 2 * 64 = 384 bytes of samples and 2 * 768 bytes of 16-bit blocks, 1920 in
// all. layOutSlices cuts a buffer by these same constants, so a change here has to be matched
// there.
constexpr int kSliceBytesPerMcu =
    kSliceLumaPerMcu + 2 * kSliceChromaPerMcu + 2 * kBlockValuesPerMcu * 2;
// Caller work memory per MCU of a slice, and the least it must offer to be used (format 2, the
// packed layout of the band encoders, needs more).
constexpr int kWorkPerMcu = 3840, kWorkPerMcuPacked = 3968;
// Each minimum is one MCU plus the 8 bytes setUpWorkMemory sets aside for alignment, so its
// division gives at least 1: (3848 - 8) / 3840 = 1. A smaller minimum could give 0 MCUs a slice,
// and the modulo by that count would divide by zero.
constexpr int kWorkMin = 3848, kWorkMinPacked = 3976;
// Whole-picture buffers of the two-pass mode, per MCU: the unquantised transform (384 32-bit
// values) and the quantised zig-zag blocks (384 16-bit values); each with 40 bytes to spare.
constexpr size_t kDctCodesPerMcu = 1536, kQcoefsPerMcu = 768, kWholeImageSlack = 40;

// All of it lives in memory of jpegenc_aligned_alloc and starts zero-filled.
struct jpegenc_handle_t {
    // Set by configure once the geometry has passed, cleared on release, and checked at the start
    // of each frame.
    uint32_t magic;
    uint32_t format;
    int width, height, yStride, cStride, quality;
    int restartInterval;
    // The padding leaves room to round the start up to a multiple of JPEGENC_PADDING_SIZE. The
    // slice pointers below may point in here, so a handle must not be copied or moved byte by
    // byte.
    uint8_t workArea[kSliceBytesPerMcu + JPEGENC_PADDING_SIZE];  // slices of one MCU
    uint8_t qZz[2][64];                                          // DQT tables, zig-zag order
    // Each entry is a multiple of 8, which lets the frame encoder divide it by 8 without loss to
    // get the 16-bit form used by the vector lanes.
    uint32_t recip[2][64];   // default quantiser reciprocals, natural order
    uint16_t div[2][4][64];  // integer DCT divisors: reciprocal, correction, scale, shift
    float fdiv[2][64];       // float DCT divisors
    // Sums of the absolute unquantised coefficients of a picture, per table and natural position.
    // Index 0, the DC, is left out of the sums.
    uint64_t adaptiveSums[2][64];
    // The caller's output buffer, borrowed and not freed here. Every frame is written from its
    // start, so a second frame overwrites the first unless a reset supplies another buffer.
    uint8_t* outStart;
    size_t outSize;
    // slice buffers, in the work area or in the caller's work memory
    uint8_t *sliceLuma, *sliceCb, *sliceCr;
    int16_t *sampleBlocks, *coefBlocks;
    // two-pass mode: dct_codes_whole_image and qcofeff_whole_image, for wholeImageMcus MCUs
    int32_t* dctCodesWholeImage;
    int16_t* qcoefWholeImage;
    // The capacity of the two buffers above, not the size of the current picture: it stays larger
    // when a reset goes to a smaller picture.
    size_t wholeImageMcus;
    int huffMode;
    bool adaptive;
    bool userWork;  // the slice buffers are in the caller's work memory
    int dctMode;
    // MCUs in a full slice and in the last slice of a row. With 45 MCUs a row and 40 a slice these
    // are 40 and 5.
    int mcusPerSlice, lastSliceMcus;
    // Filled by configure for the standard tables; in two-pass mode rebuilt for every frame from
    // the counters below.
    CodeTables codes;
    uint32_t dcCounts[2][16];
    uint32_t acCounts[2][256];
};

namespace {

void msg(const char* text) {
    printf("%s\n", text);
}
void prefixed(const char* text) {
    printf("Zorvan JPEGENC error ret:\n");
    msg(text);
}

// Scales 64 base entries by the quality and keeps each within 1 to 255, so it fits a byte and can
// be divided by. The base is 32-bit because adaptive entries may exceed 255. With toZigzag the
// output is reordered from natural to zig-zag; otherwise the order stays.
void scaleTable(const uint32_t* base, int quality, bool toZigzag, uint8_t* out) {
    // Quality 50 gives 100 percent, 75 gives 50, 25 gives 200, and 100 gives 0, which turns every
    // entry into 1. Quality 0 is taken apart to avoid dividing by it; above 100 the last formula
    // would go negative, so callers clamp first.
    uint32_t scale = quality == 0 ? 5000 : (quality < 50 ? 5000 / quality : 200 - 2 * quality);
    for (int k = 0; k < 64; ++k) {
        uint32_t b = toZigzag ? base[kZigzag[k]] : base[k];
        // The 50 rounds the division by 100: a base of 16 at 50 percent is 850, giving 8. Anything
        // under 100 would divide to 0 and is raised to 1.
        uint32_t t = scale * b + 50;
        out[k] = static_cast<uint8_t>(t < 100 ? 1 : std::min<uint32_t>(t / 100, 255));
    }
}

// Turns the zig-zag tables into multipliers near 65536 / Q in natural order, so qZz must be filled
// first. Q = 16 gives 65536 / 128 = 512, times 8 = 4096. Q = 3 gives 2730 * 8 = 21840: the floor
// is taken before the factor 8, to keep a multiple of 8.
void jpegenc_build_reciprocals(jpegenc_handle_t* h) {
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 64; ++k) {
            int Q = h->qZz[t][k];
            h->recip[t][kZigzag[k]] = static_cast<uint32_t>(std::floor(65536.0 / (8.0 * Q))) * 8;
        }
}

// Products of the row and column factors of the AAN transform in natural order, scaled by 16384:
// 22725 is 1.387039845 * 16384.
const int32_t kAanScale[64] = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  22725, 31521, 29692, 26722, 22725,
    17855, 12299, 6270,  21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,  19266, 26722,
    25172, 22654, 19266, 15137, 10426, 5315,  16384, 22725, 21407, 19266, 16384, 12873, 8867,
    4520,  12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552,  8867,  12299, 11585, 10426,
    8867,  6967,  4799,  2446,  4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247};
// The same factors for one axis; an entry of the float divisors takes one for its row and one for
// its column.
const double kAanFactor[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                              1.0, 0.785694958, 0.541196100, 0.275899379};

// Builds the float divisors and the integer reciprocals from tables in natural order. It reads
// dctMode, which must be set before. The tables hold no 0, and even the smallest case in mode 2,
// (1 * 1247 + 1024) >> 11, is 1, so the divisor d is at least 1.
void jpegenc_build_divisors(jpegenc_handle_t* h, const uint8_t natural[2][64]) {
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 64; ++i) {
            // Stored as a reciprocal, so quantFloat multiplies. The factor 8 and the AAN factors
            // take out the scale that the float transform leaves in its output.
            h->fdiv[t][i] = static_cast<float>(
                1.0 / (natural[t][i] * kAanFactor[i / 8] * kAanFactor[i % 8] * 8.0));
            // Mode 2 folds the AAN factors into the divisor; the shift by 11 instead of 14 leaves
            // the factor 8 in. An entry of 16 at position 0 gives (262144 + 1024) >> 11 = 128, the
            // same as 16 * 8 in the other modes.
            uint32_t d = h->dctMode == 2
                             ? static_cast<uint32_t>((natural[t][i] * kAanScale[i] + 1024) >> 11)
                             : natural[t][i] * 8u;
            uint16_t* r = h->div[t][0];
            uint16_t *corr = h->div[t][1], *scale = h->div[t][2], *shift = h->div[t][3];
            // Dividing by 1 must return the magnitude unchanged: quantDivisors adds 0, multiplies
            // by 1 and shifts by -16 + 16 = 0.
            if (d == 1) {
                r[i] = 1;
                corr[i] = 0;
                scale[i] = 1;
                shift[i] = static_cast<uint16_t>(-16);
                continue;
            }
            // With b the position of the top bit of d, 2^(16 + b) / d lies between 32768 and
            // 65536, which keeps as many bits of the reciprocal as 16 bits can hold.
            int b = 31 - __builtin_clz(d);
            int rr = 16 + b;
            uint32_t fq = static_cast<uint32_t>((uint64_t{1} << rr) / d);
            uint32_t fr = static_cast<uint32_t>((uint64_t{1} << rr) % d);
            uint32_t c = d / 2;
            // A power of two gives exactly 65536, one too many for 16 bits, so the reciprocal is
            // halved and the shift reduced by one. For d = 128: 32768, correction 64 and a total
            // shift of 22; a magnitude of 200 gives (264 * 32768) >> 22 = 2.
            if (fr == 0) {
                fq >>= 1;
                --rr;
            } else if (fr <= d / 2) {
                // The reciprocal was rounded down, so the correction grows by one to keep exact
                // halves rounding up. For d = 56 it is 37449 with a shift of 21: a magnitude of 28
                // gives 57 * 37449 >> 21 = 1, where a correction of 28 would give 0.
                ++c;
            } else {
                // The reciprocal is nearer to the next value and is rounded up, with the plain
                // half as correction. For d = 24: 43691, correction 12, shift 20; 36 gives 48 *
                // 43691 >> 20 = 2 and 35 gives 1.
                ++fq;
            }
            r[i] = static_cast<uint16_t>(fq);
            corr[i] = static_cast<uint16_t>(c);
            // Multiplying by this and dropping 32 bits equals a right shift by rr, for code that
            // has no shift per element. The lanes use the tables of mode 1, whose divisors are at
            // least 8, so rr is at least 18 and the power fits 16 bits.
            scale[i] = static_cast<uint16_t>(1u << (32 - rr));
            shift[i] = static_cast<uint16_t>(rr - 16);
        }
}

// Derives the tables from the standard bases, with quality and dctMode already set. The zig-zag
// form is needed in every mode because it goes into the headers; the default quantiser is built
// from it, the other transforms from a second copy in natural order.
void setupTables(jpegenc_handle_t* h) {
    uint32_t base[2][64];
    for (int i = 0; i < 64; ++i) {
        base[0][i] = kBaseLuma[i];
        base[1][i] = kBaseChroma[i];
    }
    for (int t = 0; t < 2; ++t) scaleTable(base[t], h->quality, true, h->qZz[t]);
    if (h->dctMode == 0) {
        jpegenc_build_reciprocals(h);
    } else {
        uint8_t natural[2][64];
        for (int t = 0; t < 2; ++t) scaleTable(base[t], h->quality, false, natural[t]);
        jpegenc_build_divisors(h, natural);
    }
}

// Cuts one buffer into the three sample planes, then the sample blocks, then the coefficient
// blocks. The planes take 384 bytes an MCU, so the 16-bit blocks after them keep the alignment of
// the base up to 128 bytes.
void layOutSlices(jpegenc_handle_t* h, uint8_t* base, int mcus) {
    h->sliceLuma = base;
    h->sliceCb = h->sliceLuma + kSliceLumaPerMcu * mcus;
    h->sliceCr = h->sliceCb + kSliceChromaPerMcu * mcus;
    h->sampleBlocks = reinterpret_cast<int16_t*>(h->sliceCr + kSliceChromaPerMcu * mcus);
    h->coefBlocks = h->sampleBlocks + kBlockValuesPerMcu * mcus;
}

// Slice buffers in the caller's memory when it offers enough, as many MCUs a slice as it holds
// (at most a row below 640 pixels, else 40); otherwise one MCU a slice in the handle.
void setUpWorkMemory(jpegenc_handle_t* h, const jpegenc_param_t* p) {
    const bool packed = p->format == JPEGENC_FMT_YUYV422;
    const int mcusX = h->width / 16;
    h->userWork = p->work_buf != nullptr && p->work_size >= (packed ? kWorkMinPacked : kWorkMin);
    if (h->userWork) {
        // A slice stays within one MCU row. From 640 pixels on it is capped at 40 MCUs, so a row
        // of 120 MCUs takes at least three slices.
        const int a = h->width < 640 ? mcusX : 40;
        // The 8 bytes taken off cover the alignment skip below. An offer of 40000 bytes in a
        // format that is not packed gives 39992 / 3840 = 10 MCUs.
        const int b = (p->work_size - 8) / (packed ? kWorkPerMcuPacked : kWorkPerMcu);
        const int n = std::min(a, b);
        const uintptr_t at = reinterpret_cast<uintptr_t>(p->work_buf);
        // Moves on by 1 to 8 bytes to the next multiple of 8; an aligned address moves by a full
        // 8, which the size calculation has allowed for. The handle keeps these pointers, so the
        // caller's memory must stay valid until release or the next reset.
        layOutSlices(h, static_cast<uint8_t*>(p->work_buf) + (8 - (at & 7)), n);
        h->mcusPerSlice = n;
        // A remainder of 0 means the row divides evenly and its last slice is full: 120 MCUs at 10
        // a slice give 10, 45 at 40 give 5.
        h->lastSliceMcus = mcusX % n ? mcusX % n : n;
        return;
    }
    const uintptr_t at = reinterpret_cast<uintptr_t>(h->workArea);
    // The distance to the next multiple of JPEGENC_PADDING_SIZE, which has to be a power of two
    // for the masks to work. The outer mask turns a full step into 0 when the address is aligned
    // already.
    const uintptr_t skip =
        (JPEGENC_PADDING_SIZE - (at & (JPEGENC_PADDING_SIZE - 1))) & (JPEGENC_PADDING_SIZE - 1);
    layOutSlices(h, h->workArea + skip, 1);
    h->mcusPerSlice = 1;
    h->lastSliceMcus = 1;
}

// Clears the pointers and the capacity along with the memory, so a later allocation does not
// mistake them for usable buffers.
void freeWholeImage(jpegenc_handle_t* h) {
    jpegenc_aligned_free(h->dctCodesWholeImage);
    jpegenc_aligned_free(h->qcoefWholeImage);
    h->dctCodesWholeImage = nullptr;
    h->qcoefWholeImage = nullptr;
    h->wholeImageMcus = 0;
}

// The two-pass buffers for the picture: those of an earlier call are kept when they hold it.
int allocWholeImage(jpegenc_handle_t* h) {
    // A partial MCU row at the bottom counts as a whole one. The count is size_t so that the byte
    // sizes, up to 1536 times as large, do not overflow an int for big pictures.
    const size_t mcus = size_t(h->width / 16) * ((h->height + 15) / 16);
    if (h->wholeImageMcus >= mcus && h->dctCodesWholeImage && h->qcoefWholeImage) return 0;
    freeWholeImage(h);
    h->qcoefWholeImage =
        static_cast<int16_t*>(jpegenc_aligned_alloc(kQcoefsPerMcu * mcus + kWholeImageSlack));
    if (!h->qcoefWholeImage) {
        msg("qcofeff_whole_image malloc fail.");
        return JPEGENC_ERR_ALLOC;
    }
    // If this second allocation fails, the first buffer is given up as well, so the handle holds
    // both buffers or neither.
    h->dctCodesWholeImage =
        static_cast<int32_t*>(jpegenc_aligned_alloc(kDctCodesPerMcu * mcus + kWholeImageSlack));
    if (!h->dctCodesWholeImage) {
        msg("dct_codes_whole_image malloc fail.");
        freeWholeImage(h);
        return JPEGENC_ERR_ALLOC;
    }
    // Recorded after both allocations succeeded, because the frame encoder takes this number as
    // proof that the picture fits.
    h->wholeImageMcus = mcus;
    return 0;
}

// Shared by creation and reset; create merely picks the form of the error message. The geometry is
// checked before anything is stored, so a reset rejected there leaves the earlier setup in force.
// A failed allocation comes later, when the new settings are already in the handle.
int configure(jpegenc_handle_t* h, const jpegenc_param_t* p, uint8_t* out, bool create) {
    // Planar chroma lines are half a luma stride apart, except in the format that gives them the
    // full luma stride.
    int cStride = p->format == JPEGENC_FMT_YUV420_FULL_CHROMA_PITCH ? p->y_stride : p->y_stride / 2;
    // The width must fill whole MCUs because fetchSlice reads 16 columns for each; the height may
    // be any value, since missing lines are filled in. The limit of 65535 is that of the 16-bit
    // size fields in a JPEG frame header.
    if (p->y_stride % 16 || p->width % 16 || cStride % 8 || p->width <= 0 || p->height <= 0 ||
        p->y_stride < p->width || p->width > 65535 || p->height > 65535) {
        if (create)
            prefixed("width is not 16 multiple.");
        else
            msg("width is not 16 multiple.");
        return JPEGENC_ERR_GEOMETRY;
    }
    h->magic = JPEGENC_HANDLE_MAGIC;
    h->format = p->format;
    h->width = p->width;
    h->height = p->height;
    h->yStride = p->y_stride;
    h->cStride = cStride;
    h->quality = std::min(100, std::max(0, p->quality));
    // The restart interval is a 16-bit field in the stream as well; 0 turns restarts off.
    h->restartInterval = static_cast<int>(std::min<uint32_t>(p->restart_interval, 65535));
    h->outStart = out;
    h->outSize = p->out_size > 0 ? static_cast<size_t>(p->out_size) : 0;
    h->huffMode = p->huff_mode == 1 ? 1 : 0;
    // Adaptive tables come from the statistics of the whole picture, so they need the two-pass
    // mode.
    h->adaptive = h->huffMode == 1 && p->adaptive_quant == 1;
    // Unknown modes fall back to the default transform. Adaptive mode forces it too, because its
    // second step quantises the stored coefficients with the default reciprocals.
    h->dctMode = (p->dct_mode >= 1 && p->dct_mode <= 3 && !h->adaptive) ? p->dct_mode : 0;
    // Reads the width from the handle, so it has to follow the assignments above.
    setUpWorkMemory(h, p);
    if (h->huffMode == 1) {
        if (int r = allocWholeImage(h)) return r;
        memset(h->dcCounts, 0, sizeof(h->dcCounts));
        memset(h->acCounts, 0, sizeof(h->acCounts));
        memset(h->adaptiveSums, 0, sizeof(h->adaptiveSums));
    }
    // In adaptive mode the tables and reciprocals are made for each frame by
    // jpegenc_adaptive_qtables instead.
    if (!h->adaptive) setupTables(h);
    if (h->huffMode == 0) h->codes = standardTables();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Forward DCTs and quantisation

inline int32_t rnd(int32_t x) {
    return (x + 32768) >> 16;
}

// Runs the default transform on 16-bit lanes, one vector for each row of eight. Pass 1 works on
// the output of pass 0, so their order matters.
void fdctDefaultLanes(const int16_t* in, simde__m128i* x) {
    using L = JpegLanes::Lanes128;
    for (int i = 0; i < 8; ++i) x[i] = L::load(in + i * 8);
    fdct::defaultPass<L, 0>(x);
    fdct::defaultPass<L, 1>(x);
}

// The same transform with its results widened to 32 bits, for the scalar quantiser and for the
// stored coefficients of the adaptive mode.
void fdctDefault(const int16_t* in, int32_t* out) {
    using V = simde__m128i;
    V x[8];
    fdctDefaultLanes(in, x);
    for (int i = 0; i < 8; ++i) {
        // Pairing each value with itself and shifting right by 16 extends the sign: -3 is 0xFFFD,
        // becomes 0xFFFDFFFD and then 0xFFFFFFFD.
        V lo = simde_mm_srai_epi32(simde_mm_unpacklo_epi16(x[i], x[i]), 16);
        V hi = simde_mm_srai_epi32(simde_mm_unpackhi_epi16(x[i], x[i]), 16);
        simde_mm_storeu_si128(reinterpret_cast<V*>(out + i * 8), lo);
        simde_mm_storeu_si128(reinterpret_cast<V*>(out + i * 8 + 4), hi);
    }
}

// Fast integer DCT (AAN, 8 fraction bits, truncating).
void fdctIfast(const int16_t* in, int32_t* data) {
    for (int i = 0; i < 64; ++i) data[i] = in[i];
    // The constants are fractions of 256: 181 stands for 0.7071, 98 for 0.3827, 139 for 0.5412 and
    // 334 for 1.3066. The shift rounds toward minus infinity, so even a -1 times 181 gives -1, not
    // 0.
    auto mul = [](int32_t v, int32_t c) { return (v * c) >> 8; };
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < 8; ++k) {
            // Pass 0 takes rows with a step of 1, pass 1 columns with a step of 8. All eight
            // inputs are read into temporaries before the first output is stored, which is what
            // allows working in place.
            int32_t* d = pass == 0 ? data + k * 8 : data + k;
            const int st = pass == 0 ? 1 : 8;
            int32_t tmp0 = d[0] + d[7 * st], tmp7 = d[0] - d[7 * st];
            int32_t tmp1 = d[st] + d[6 * st], tmp6 = d[st] - d[6 * st];
            int32_t tmp2 = d[2 * st] + d[5 * st], tmp5 = d[2 * st] - d[5 * st];
            int32_t tmp3 = d[3 * st] + d[4 * st], tmp4 = d[3 * st] - d[4 * st];
            int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2,
                    tmp12 = tmp1 - tmp2;
            d[0] = tmp10 + tmp11;
            d[4 * st] = tmp10 - tmp11;
            int32_t z1 = mul(tmp12 + tmp13, 181);
            d[2 * st] = tmp13 + z1;
            d[6 * st] = tmp13 - z1;
            tmp10 = tmp4 + tmp5;
            tmp11 = tmp5 + tmp6;
            tmp12 = tmp6 + tmp7;
            // z5 is the shared part of the rotation that yields z2 and z4, saving one
            // multiplication.
            int32_t z5 = mul(tmp10 - tmp12, 98);
            int32_t z2 = mul(tmp10, 139) + z5;
            int32_t z4 = mul(tmp12, 334) + z5;
            int32_t z3 = mul(tmp11, 181);
            int32_t z11 = tmp7 + z3, z13 = tmp7 - z3;
            d[5 * st] = z13 + z2;
            d[3 * st] = z13 - z2;
            d[st] = z11 + z4;
            d[7 * st] = z11 - z4;
        }
    }
}

// Float DCT (AAN).
void fdctFloat(const int16_t* in, float* data) {
    for (int i = 0; i < 64; ++i) data[i] = in[i];
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < 8; ++k) {
            float* d = pass == 0 ? data + k * 8 : data + k;
            const int st = pass == 0 ? 1 : 8;
            float tmp0 = d[0] + d[7 * st], tmp7 = d[0] - d[7 * st];
            float tmp1 = d[st] + d[6 * st], tmp6 = d[st] - d[6 * st];
            float tmp2 = d[2 * st] + d[5 * st], tmp5 = d[2 * st] - d[5 * st];
            float tmp3 = d[3 * st] + d[4 * st], tmp4 = d[3 * st] - d[4 * st];
            float tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2,
                  tmp12 = tmp1 - tmp2;
            d[0] = tmp10 + tmp11;
            d[4 * st] = tmp10 - tmp11;
            float z1 = (tmp12 + tmp13) * 0.707106781f;
            d[2 * st] = tmp13 + z1;
            d[6 * st] = tmp13 - z1;
            tmp10 = tmp4 + tmp5;
            tmp11 = tmp5 + tmp6;
            tmp12 = tmp6 + tmp7;
            float z5 = (tmp10 - tmp12) * 0.382683433f;
            float z2 = 0.541196100f * tmp10 + z5;
            float z4 = 1.306562965f * tmp12 + z5;
            float z3 = tmp11 * 0.707106781f;
            float z11 = tmp7 + z3, z13 = tmp7 - z3;
            d[5 * st] = z13 + z2;
            d[3 * st] = z13 - z2;
            d[st] = z11 + z4;
            d[7 * st] = z11 - z4;
        }
    }
}

// The cast to int cuts toward zero, so the value is first moved into the positive range, where
// cutting is rounding down; with the extra 0.5 this rounds to nearest for both signs. -2.7 becomes
// 16381.8, then 16381, then -3. The quotient must stay above -16384.
void quantFloat(const float* y, const float* divisor, int16_t* out) {
    for (int i = 0; i < 64; ++i)
        out[i] = static_cast<int16_t>(static_cast<int>(y[i] * divisor[i] + 16384.5f) - 16384);
}

// The product needs 64 bits, because a reciprocal can be as large as 65536. The added half rounds
// to nearest, with halves going up: with a reciprocal of 4096, 40 gives 3 and -40 gives -2.
void quantDefault(const int32_t* y, const uint32_t* recip, int16_t* out) {
    for (int i = 0; i < 64; ++i)
        out[i] = static_cast<int16_t>((static_cast<int64_t>(y[i]) * recip[i] + 32768) >> 16);
}

// The vector form takes reciprocals already divided by 8, since 65536 for a table entry of 1 would
// not fit 16 bits while 8192 does.
void quantDefaultLanes(const simde__m128i* y, const uint16_t* recip8, int16_t* out) {
    using L = JpegLanes::Lanes128;
    L::V r[8];
    for (int i = 0; i < 8; ++i) r[i] = L::load(recip8 + i * 8);
    fdct::quantDefault<L>(y, r, [out](int i, L::V v) { L::store(out + i * 8, v); });
}

// Divides the magnitude and puts the sign back, so rounding is symmetric: with a divisor of 24, 36
// gives 2 and -36 gives -2. The magnitude plus its correction must stay below 65536 for the
// product to fit 32 bits. The scale array dv[2] is not needed here.
void quantDivisors(const int32_t* y, const uint16_t (*dv)[64], int16_t* out) {
    for (int i = 0; i < 64; ++i) {
        int32_t x = y[i];
        uint32_t a = static_cast<uint32_t>(x < 0 ? -x : x);
        uint32_t q = ((a + dv[1][i]) * dv[0][i]) >> (static_cast<int16_t>(dv[3][i]) + 16);
        out[i] = static_cast<int16_t>(x < 0 ? -static_cast<int32_t>(q) : static_cast<int32_t>(q));
    }
}

// Where a slice's samples come from: the planes, their layout and the picture's height.
struct SliceSource {
    uint32_t format;
    int height, yStride, cStride;
    // Borrowed pointers. The interleaved chroma is taken from p1 for NV12 and from p2 for NV21;
    // the planar layout has Cb in p1 and Cr in p2.
    const uint8_t *p0, *p1, *p2;
};

// The samples of `mcus` MCUs of MCU row my from MCU column mx into the slice buffers (luma 16
// rows of 16 * mcus bytes, Cb and Cr 8 rows of 8 * mcus bytes); lines below the picture are grey.
void fetchSlice(const SliceSource& src, int my, int mx, int mcus, uint8_t* luma, uint8_t* cb,
                uint8_t* cr) {
    using V = simde__m128i;
    // 128 becomes 0 after the level shift, so the filled lines add no signal of their own.
    const V grey = simde_mm_set1_epi8(static_cast<char>(128));
    auto copy16 = [](uint8_t* dst, const uint8_t* from) {
        simde_mm_storeu_si128(reinterpret_cast<V*>(dst),
                              simde_mm_loadu_si128(reinterpret_cast<const V*>(from)));
    };
    auto copy8 = [](uint8_t* dst, const uint8_t* from) {
        simde_mm_storel_epi64(reinterpret_cast<V*>(dst),
                              simde_mm_loadl_epi64(reinterpret_cast<const V*>(from)));
    };
    const int lines = std::min(16, src.height - 16 * my);
    const int clines = std::min(8, (src.height - 16 * my + 1) / 2);
    const size_t lumaPitch = size_t(16) * mcus, chromaPitch = size_t(8) * mcus;
    const uint8_t* y = src.p0 + static_cast<size_t>(16 * my) * src.yStride + 16 * mx;
    for (int r = 0; r < 16; ++r, y += src.yStride) {
        uint8_t* dst = luma + r * lumaPitch;
        if (r < lines)
            for (int k = 0; k < mcus; ++k) copy16(dst + 16 * k, y + 16 * k);
        else
            for (int k = 0; k < mcus; ++k)
                simde_mm_storeu_si128(reinterpret_cast<V*>(dst + 16 * k), grey);
    }
    const size_t line = static_cast<size_t>(8 * my);
    // Interleaved chroma has 16 bytes per MCU and line, so it uses the luma stride and the luma
    // column offset. The two formats differ in which component comes first, which the targets
    // first and second settle.
    if (src.format == JPEGENC_FMT_NV12 || src.format == JPEGENC_FMT_NV21) {
        const V low = simde_mm_set1_epi16(0xFF);
        const uint8_t* pair =
            (src.format == JPEGENC_FMT_NV21 ? src.p2 : src.p1) + line * src.yStride + 16 * mx;
        uint8_t* const first = src.format == JPEGENC_FMT_NV21 ? cr : cb;
        uint8_t* const second = src.format == JPEGENC_FMT_NV21 ? cb : cr;
        for (int r = 0; r < clines; ++r, pair += src.yStride)
            for (int k = 0; k < mcus; ++k) {
                V v = simde_mm_loadu_si128(reinterpret_cast<const V*>(pair + 16 * k));
                // Splits the pairs: the mask keeps the bytes at even places, the shift those at
                // odd places. Bytes 10 20 30 40 give 10 30 and 20 40. Both halves stay within 255,
                // so the saturating pack below changes nothing.
                V even = simde_mm_and_si128(v, low), odd = simde_mm_srli_epi16(v, 8);
                simde_mm_storel_epi64(reinterpret_cast<V*>(first + r * chromaPitch + 8 * k),
                                      simde_mm_packus_epi16(even, even));
                simde_mm_storel_epi64(reinterpret_cast<V*>(second + r * chromaPitch + 8 * k),
                                      simde_mm_packus_epi16(odd, odd));
            }
    } else {
        const uint8_t* cbRow = src.p1 + line * src.cStride + 8 * mx;
        const uint8_t* crRow = src.p2 + line * src.cStride + 8 * mx;
        for (int r = 0; r < clines; ++r, cbRow += src.cStride, crRow += src.cStride)
            for (int k = 0; k < mcus; ++k) {
                copy8(cb + r * chromaPitch + 8 * k, cbRow + 8 * k);
                copy8(cr + r * chromaPitch + 8 * k, crRow + 8 * k);
            }
    }
    // Chroma has its own line count, so its missing lines are filled separately from those of the
    // luma.
    for (int r = clines; r < 8; ++r)
        for (int k = 0; k < mcus; ++k) {
            simde_mm_storel_epi64(reinterpret_cast<V*>(cb + r * chromaPitch + 8 * k), grey);
            simde_mm_storel_epi64(reinterpret_cast<V*>(cr + r * chromaPitch + 8 * k), grey);
        }
}

// The six level-shifted blocks of MCU k of a slice of `mcus` MCUs.
void shiftMcu(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int mcus, int k,
              int16_t (*blocks)[64]) {
    using V = simde__m128i;
    const V zero = simde_mm_setzero_si128(), bias = simde_mm_set1_epi16(128);
    auto store = [](int16_t* dst, V v) { simde_mm_storeu_si128(reinterpret_cast<V*>(dst), v); };
    const size_t lumaPitch = size_t(16) * mcus, chromaPitch = size_t(8) * mcus;
    const uint8_t* src = luma + 16 * k;
#pragma GCC unroll 16
    for (int r = 0; r < 16; ++r, src += lumaPitch) {
        // Interleaving with zero widens the bytes to 16 bits, and subtracting 128 brings them to
        // -128 to 127.
        V v = simde_mm_loadu_si128(reinterpret_cast<const V*>(src));
        store(blocks[(r >> 3) * 2] + (r & 7) * 8,
              simde_mm_sub_epi16(simde_mm_unpacklo_epi8(v, zero), bias));
        store(blocks[(r >> 3) * 2 + 1] + (r & 7) * 8,
              simde_mm_sub_epi16(simde_mm_unpackhi_epi8(v, zero), bias));
    }
    auto load8 = [&](const uint8_t* p) {
        return simde_mm_sub_epi16(
            simde_mm_unpacklo_epi8(simde_mm_loadl_epi64(reinterpret_cast<const V*>(p)), zero),
            bias);
    };
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        store(blocks[4] + r * 8, load8(cb + r * chromaPitch + 8 * k));
        store(blocks[5] + r * 8, load8(cr + r * chromaPitch + 8 * k));
    }
}

// kZigzag[k] is the natural position of the k-th zig-zag coefficient. The two arrays must not
// overlap, as entries are read after others have been written.
void toZigzag(const int16_t* natural, int16_t* zz) {
    for (int k = 0; k < 64; ++k) zz[k] = natural[kZigzag[k]];
}

// Counts the symbols that coding this block will need, so it must follow the same rules as
// encodeBlock: a symbol with a count of 0 may get no code. The DC entry has to hold the difference
// by now.
void countBlock(jpegenc_handle_t* h, const int16_t* zz, int cls) {
    h->dcCounts[cls][category(zz[0])]++;
    int last = 63;
    while (last > 0 && zz[last] == 0) --last;
    int run = 0;
    for (int k = 1; k <= last; ++k) {
        if (zz[k] == 0) {
            // The sixteenth zero in a row is counted as the symbol 0xF0 and the run starts over.
            // Seventeen zeros before a 5 count 0xF0 once and then 0x13, run 1 and category 3.
            // Zeros after the last nonzero value are not visited.
            if (run == 15) {
                h->acCounts[cls][0xF0]++;
                run = 0;
            } else {
                ++run;
            }
            continue;
        }
        h->acCounts[cls][(run << 4) | category(zz[k])]++;
        run = 0;
    }
    // The end-of-block symbol stands for the zeros at the end and is left out when the last
    // coefficient is nonzero.
    if (last < 63) h->acCounts[cls][0]++;
}

// DC differences in place over one MCU of zig-zag blocks.
void differenceDc(int16_t mcu[6][64], int pred[3]) {
    for (int b = 0; b < 4; ++b) {
        int v = mcu[b][0];
        mcu[b][0] = static_cast<int16_t>(v - pred[0]);
        pred[0] = v;
    }
    for (int c = 1; c < 3; ++c) {
        int v = mcu[3 + c][0];
        mcu[3 + c][0] = static_cast<int16_t>(v - pred[c]);
        pred[c] = v;
    }
}

// Symbol statistics of the optimal tables: mcus MCUs of six zig-zag blocks, DC already
// differenced (luminance tables for blocks 0 to 3, chrominance for 4 and 5).
void jpegenc_count_symbols(jpegenc_handle_t* h, const int16_t (*blocks)[64], size_t mcus) {
    for (size_t m = 0; m < mcus; ++m)
        for (int b = 0; b < 6; ++b) countBlock(h, blocks[6 * m + b], b < 4 ? 0 : 1);
}

// Tables from the picture's own coefficient statistics; the stored transform of every MCU is
// quantised again with them, kept for the second pass and counted.
// The largest adaptive entry worth keeping: 255 after any scale above 0.
constexpr float kAdaptiveEntryMax = 25500.0f;

// Needs the complete sums and stored transform of the first pass. Positions where the picture has
// much energy get small entries, weak ones large entries. The new tables go to qZz, so the headers
// must be written after this call.
void jpegenc_adaptive_qtables(jpegenc_handle_t* h, size_t mcus) {
    uint32_t adaptiveBase[2][64];
    for (int t = 0; t < 2; ++t) {
        const uint8_t* base = t ? kBaseChroma : kBaseLuma;
        // Starting at 1 avoids a division by zero for a flat picture, whose sums are all 0.
        uint64_t mx = 1;
        for (int m = 1; m < 64; ++m) mx = std::max(mx, h->adaptiveSums[t][m]);
        adaptiveBase[t][0] = base[0];
        for (int m = 1; m < 64; ++m) {
            int i = m / 8, j = m % 8;
            // The distance from the DC position times the share of the largest sum. A base of 20
            // at row 1, column 1, with half the largest sum, gives 1.414 * 0.5 = 0.707 and an
            // entry of 28.
            float f = std::sqrt(float(i * i + j * j)) * float(h->adaptiveSums[t][m]) / float(mx);
            // The quality scales the divided entry afterwards, so an entry above 255 still
            // counts; from 25500 on every scale above 0 gives 255, which keeps the scaling's
            // 32-bit product from overflowing (a factor of 0 saturates there as well).
            float v = f > 0 ? base[m] / f : kAdaptiveEntryMax;
            adaptiveBase[t][m] = static_cast<uint32_t>(std::min(v, kAdaptiveEntryMax));
        }
        scaleTable(adaptiveBase[t], h->quality, true, h->qZz[t]);
    }
    // Must follow the scaling of both tables, because the loop below quantises with these
    // reciprocals.
    jpegenc_build_reciprocals(h);
    alignas(32) int16_t mcu[6][64];
    int pred[3] = {0, 0, 0};
    int restartLeft = h->restartInterval;
    for (size_t m = 0; m < mcus; ++m) {
        const int32_t* y = h->dctCodesWholeImage + m * kBlockValuesPerMcu;
        for (int b = 0; b < 6; ++b) {
            int16_t q[64];
            quantDefault(y + b * 64, h->recip[b < 4 ? 0 : 1], q);
            toZigzag(q, mcu[b]);
        }
        // The prediction starts over where the second pass will put a restart marker, so the
        // stored differences fit the final stream. No marker is written here.
        if (h->restartInterval) {
            if (restartLeft == 0) {
                restartLeft = h->restartInterval;
                pred[0] = pred[1] = pred[2] = 0;
            }
            --restartLeft;
        }
        differenceDc(mcu, pred);
        // Stored in zig-zag order with the DC already differenced, so the second pass can code the
        // blocks as they are.
        memcpy(h->qcoefWholeImage + m * kBlockValuesPerMcu, mcu, sizeof(mcu));
        jpegenc_count_symbols(h, mcu, 1);
    }
}

// The four optimal tables (DC luminance, DC chrominance, AC luminance, AC chrominance) from the
// counters, and the handle's codes from them.
void jpegenc_build_optimal_tables(jpegenc_handle_t* h, HuffTableDef defs[4]) {
    jpegenc_gen_optimal_table(h->dcCounts[0], 16, defs[0]);
    jpegenc_gen_optimal_table(h->dcCounts[1], 16, defs[1]);
    jpegenc_gen_optimal_table(h->acCounts[0], 256, defs[2]);
    jpegenc_gen_optimal_table(h->acCounts[1], 256, defs[3]);
    jpegenc_build_huff_codes(defs[0], h->codes.dc[0], 16);
    jpegenc_build_huff_codes(defs[1], h->codes.dc[1], 16);
    jpegenc_build_huff_codes(defs[2], h->codes.ac[0], 256);
    jpegenc_build_huff_codes(defs[3], h->codes.ac[1], 256);
}

// Expects zig-zag blocks whose DC is already the difference.
void encodeMcu(BitWriter& bw, const CodeTables& t, int16_t mcu[6][64]) {
    for (int b = 0; b < 6; ++b) {
        int cls = b < 4 ? 0 : 1;
        encodeBlock(bw, mcu[b], t.dc[cls], t.ac[cls]);
    }
}

// An MCU of natural-order blocks with absolute DC values; pred as in differenceDc.
void codeNaturalMcu(BitWriter& bw, const CodeTables& t, const int16_t mcu[6][64], int pred[3],
                    bool bmi2) {
    int dcDiff[6];
    const HuffCode* dc[6];
    const HuffCode* ac[6];
    for (int b = 0; b < 6; ++b) {
        // Component 0 is luma; blocks 4 and 5 map to the predictors 1 and 2.
        const int cls = b < 4 ? 0 : 1, comp = b < 4 ? 0 : b - 3;
        const int v = mcu[b][0];
        dcDiff[b] = static_cast<int16_t>(v - pred[comp]);
        pred[comp] = v;
        dc[b] = t.dc[cls];
        ac[b] = t.ac[cls];
    }
    JpegEnc::encodeMcuNatural(bw, 6, mcu, dcDiff, dc, ac, bmi2);
}

// The flush comes first because a marker must start on a byte boundary. The last byte cycles from
// 0xD0 to 0xD7 by the low three bits of index. The caller resets the DC predictors, without which
// a decoder would lose track of the DC values.
void restartMarker(BitWriter& bw, int& index) {
    bw.flush();
    bw.rawByte(0xFF);
    bw.rawByte(static_cast<uint8_t>(0xD0 + (index & 7)));
    ++index;
}

}  // namespace

namespace JpegEnc {

// Default transform and quantisation of one block, natural order in and out. recip8 holds the
// reciprocals divided by 8.
void fdctQuantLanes(const int16_t* in, const uint16_t* recip8, int16_t* out) {
    simde__m128i lanes[8];
    fdctDefaultLanes(in, lanes);
    quantDefaultLanes(lanes, recip8, out);
}

// The accurate transform with its quantiser; div is one table's set of four arrays as
// jpegenc_build_divisors lays them out for mode 1, and the first lambda hands out row i of array
// t.
void fdctIslowQuantLanes(const int16_t* in, const uint16_t (*div)[64], int16_t* out) {
    using L = JpegLanes::Lanes128;
    L::V x[8];
    for (int i = 0; i < 8; ++i) x[i] = L::load(in + i * 8);
    fdct::islow<L>(x);
    fdct::quantDivisors<L>(
        x, [div](int t, int i) { return L::load(div[t] + i * 8); },
        [out](int i, L::V v) { L::store(out + i * 8, v); });
}

#if !KV_JPEG_AVX2
// Without the 256-bit build the pair functions still exist and do their two blocks one after the
// other, so callers need no condition of their own.
void fdctQuantPairAvx2(const int16_t* in0, const int16_t* in1, const uint16_t* recip8_0,
                       const uint16_t* recip8_1, int16_t* out0, int16_t* out1) {
    fdctQuantLanes(in0, recip8_0, out0);
    fdctQuantLanes(in1, recip8_1, out1);
}

void fdctIslowQuantPairAvx2(const int16_t* in0, const int16_t* in1, const uint16_t (*div0)[64],
                            const uint16_t (*div1)[64], int16_t* out0, int16_t* out1) {
    fdctIslowQuantLanes(in0, div0, out0);
    fdctIslowQuantLanes(in1, div1, out1);
}
#endif

// The formula of jpegenc_build_reciprocals for a table supplied by the caller. An entry of 0 is
// treated as 1 to avoid the division by zero.
void reciprocalsFromZigzag(const uint8_t* qZz, uint32_t* recip) {
    for (int k = 0; k < 64; ++k) {
        int Q = qZz[k] ? qZz[k] : 1;
        recip[kZigzag[k]] = static_cast<uint32_t>(std::floor(65536.0 / (8.0 * Q))) * 8;
    }
}

// Takes one MCU of a planar picture without padding between lines through fetch, shift, transform
// and quantisation, needing no handle. The reciprocals are the full 32-bit ones. The DC values
// come out absolute, so the caller still has to difference them.
void codeBandMcu(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width, int height,
                 int mx, int my, const uint32_t* recipLuma, const uint32_t* recipChroma,
                 int16_t zz[6][64]) {
    const SliceSource src{JPEGENC_FMT_I420, height, width, width / 2, y, cb, cr};
    alignas(32) uint8_t luma[kSliceLumaPerMcu], cbs[kSliceChromaPerMcu], crs[kSliceChromaPerMcu];
    fetchSlice(src, my, mx, 1, luma, cbs, crs);
    alignas(32) int16_t blocks[6][64];
    shiftMcu(luma, cbs, crs, 1, 0, blocks);
    int32_t dct[64];
    for (int b = 0; b < 6; ++b) {
        int16_t q[64];
        fdctDefault(blocks[b], dct);
        quantDefault(dct, b < 4 ? recipLuma : recipChroma, q);
        toZigzag(q, zz[b]);
    }
}

}  // namespace JpegEnc

extern "C" {

void jpegenc_init_huff_tables(void) {
    (void)standardTables();
}

// Clamps the quality and keeps the order of the base table, so a natural-order base gives a
// natural-order result.
void jpegenc_scale_qtable(const uint8_t* base, int quality, uint8_t* out) {
    uint32_t b[64];
    for (int i = 0; i < 64; ++i) b[i] = base[i];
    scaleTable(b, std::min(100, std::max(0, quality)), false, out);
}

// Returns null without a parameter block, without memory, or when configure refuses the
// parameters. The caller owns the handle and ends it with Zorvan_jpeg_release_handle; out and any
// work memory stay the caller's.
jpegenc_handle_t* Zorvan_jpeg_get_handle(const jpegenc_param_t* param, uint8_t* out) {
    if (!param) return nullptr;
    // The zero fill matters: allocWholeImage looks at the buffer pointers and the capacity before
    // they have ever been set.
    void* mem = jpegenc_aligned_alloc(sizeof(jpegenc_handle_t));
    if (!mem) {
        prefixed("Error: malloc jpegencoder");
        return nullptr;
    }
    // zero-filled memory is the handle's initial state
    auto* h = static_cast<jpegenc_handle_t*>(mem);
    if (configure(h, param, out, true) != 0) {
        freeWholeImage(h);
        jpegenc_aligned_free(h);
        return nullptr;
    }
    return h;
}

// Applies new parameters and a new output buffer to an existing handle, keeping two-pass buffers
// that are large enough. After an allocation error a two-pass frame is refused until a reset
// succeeds.
int32_t Zorvan_reset_jpeg_parameters(jpegenc_handle_t* h, const jpegenc_param_t* param,
                                     uint8_t* out) {
    if (!h || !param) return JPEGENC_ERR_GEOMETRY;
    return configure(h, param, out, false);
}

void Zorvan_jpeg_release_handle(jpegenc_handle_t* h) {
    if (!h) {
        msg("NULL pointer");
        return;
    }
    // Goes before the handle itself is freed, since the pointers to these buffers are stored in
    // it.
    freeWholeImage(h);
    h->magic = 0;
    jpegenc_aligned_free(h);
}

// Encodes one picture and returns its length in bytes, 0 for an unusable handle or a missing
// plane, or a JPEGENC_ERR code. With standard tables each slice is coded straight away; with
// optimal tables the first pass gathers coefficients and counts, and the second writes the stream.
int32_t Zorvan_jpeg_enc_frame(jpegenc_handle_t* h, const uint8_t* p0, const uint8_t* p1,
                              const uint8_t* p2) {
    if (!h || h->magic != JPEGENC_HANDLE_MAGIC) return 0;
    // Asks for just the planes the format reads: the interleaved one for NV12 or NV21, both chroma
    // planes otherwise.
    if (!p0 || (h->format == JPEGENC_FMT_NV12   ? !p1
                : h->format == JPEGENC_FMT_NV21 ? !p2
                                                : (!p1 || !p2)))
        return 0;
    const int mcusX = h->width / 16, mcusY = (h->height + 15) / 16;
    const bool twoPass = h->huffMode == 1;
    // a reset whose two-pass buffers could not be had leaves none for this picture
    if (twoPass && h->wholeImageMcus < size_t(mcusX) * mcusY) return JPEGENC_ERR_ALLOC;
    const int perSlice = h->mcusPerSlice;
    // the float transform's workspace, 384 floats an MCU of a slice, for this frame only
    struct FloatWorkspace {
        float* p = nullptr;
        // The destructor frees the workspace on every way out, including the early returns when
        // the output is full.
        ~FloatWorkspace() { jpegenc_aligned_free(p); }
    } flt;
    if (h->dctMode == 3) {
        flt.p = static_cast<float*>(
            jpegenc_aligned_alloc(sizeof(float) * kBlockValuesPerMcu * size_t(perSlice)));
        if (!flt.p) {
            msg("dct_codes_flt malloc fail.");
            return JPEGENC_ERR_ALLOC;
        }
    }
    BitWriter bw;
    bw.init(h->outStart, h->outSize);
    int pred[3] = {0, 0, 0};
    int restartLeft = h->restartInterval, rstIndex = 0;
    int32_t dct[64];
    // the default and the accurate transform quantise in vector lanes, two blocks at once where
    // the processor has 256-bit lanes; on one pass their blocks are coded from natural order
    const bool lanes = !h->adaptive && (h->dctMode == 0 || h->dctMode == 1);
    // The two-pass mode counts and stores zig-zag blocks, so it cannot skip the reordering.
    const bool natural = lanes && !twoPass;
    const bool pairs = lanes && JpegLanes::avx2Lanes(), bmi2 = JpegLanes::bmi2();
    uint16_t recip8[2][64];
    // Exact, as every reciprocal is a multiple of 8; the largest, 65536, becomes 8192.
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 64; ++i) recip8[t][i] = static_cast<uint16_t>(h->recip[t][i] / 8);
    // With standard codes all tables are known in advance and the headers can go first. In
    // two-pass mode they depend on the counts and are written after the picture has been read.
    if (!twoPass)
        jpegenc_write_headers(bw, h->width, h->height, h->qZz[0], h->qZz[1], nullptr,
                              h->restartInterval);
    const SliceSource src{h->format, h->height, h->yStride, h->cStride, p0, p1, p2};
    auto* const samples = reinterpret_cast<int16_t(*)[64]>(h->sampleBlocks);
    auto* const coefs = reinterpret_cast<int16_t(*)[64]>(h->coefBlocks);
    for (int my = 0; my < mcusY; ++my) {
        for (int mx0 = 0; mx0 < mcusX; mx0 += perSlice) {
            // the last slice of the row holds what is left of it
            const int count = mcusX - mx0 < perSlice ? h->lastSliceMcus : perSlice;
            // The pitch inside the slice buffers follows count, so a short last slice is packed
            // more tightly than a full one; shiftMcu below gets the same count.
            fetchSlice(src, my, mx0, count, h->sliceLuma, h->sliceCb, h->sliceCr);
            for (int k = 0; k < count; ++k)
                shiftMcu(h->sliceLuma, h->sliceCb, h->sliceCr, count, k, samples + 6 * k);
            // transform and quantise the slice
            for (int k = 0; k < count; ++k) {
                int16_t(*blocks)[64] = samples + 6 * k;
                int16_t(*mcu)[64] = coefs + 6 * k;
                // The number of the MCU in picture order, independent of the slice size. Both
                // whole-picture buffers are indexed by it, and the second pass reads them in that
                // order.
                const size_t at = static_cast<size_t>(my) * mcusX + mx0 + k;
                if (lanes) {
                    // natural-order blocks, into the MCU itself when they are coded from that
                    // order
                    alignas(32) int16_t q[6][64];
                    int16_t(*nat)[64] = natural ? mcu : q;
                    // In steps of two the pairs are 0 and 1, 2 and 3, 4 and 5, so one pair does
                    // not mix luma with chroma.
                    for (int b = 0; b < 6; b += pairs ? 2 : 1) {
                        const int cls = b < 4 ? 0 : 1, next = b + 1 < 4 ? 0 : 1;
                        if (h->dctMode == 1 && pairs)
                            fdctIslowQuantPairAvx2(blocks[b], blocks[b + 1], h->div[cls],
                                                   h->div[next], nat[b], nat[b + 1]);
                        else if (h->dctMode == 1)
                            fdctIslowQuantLanes(blocks[b], h->div[cls], nat[b]);
                        else if (pairs)
                            fdctQuantPairAvx2(blocks[b], blocks[b + 1], recip8[cls], recip8[next],
                                              nat[b], nat[b + 1]);
                        else
                            fdctQuantLanes(blocks[b], recip8[cls], nat[b]);
                    }
                    if (!natural)
                        for (int b = 0; b < 6; ++b) toZigzag(q[b], mcu[b]);
                    continue;
                }
                for (int b = 0; b < 6; ++b) {
                    int cls = b < 4 ? 0 : 1;
                    int16_t q[64];
                    if (h->dctMode == 2) {
                        fdctIfast(blocks[b], dct);
                        quantDivisors(dct, h->div[cls], q);
                    } else if (h->dctMode == 3) {
                        float* fd = flt.p + (6 * k + b) * 64;
                        fdctFloat(blocks[b], fd);
                        quantFloat(fd, h->fdiv[cls], q);
                    } else {
                        // the adaptive tables' first pass: the unquantised transform and its
                        // statistics
                        fdctDefault(blocks[b], dct);
                        // The stored coefficients stay in natural order and unquantised, since the
                        // table they will be divided by depends on the whole picture.
                        int32_t* keep = h->dctCodesWholeImage + at * kBlockValuesPerMcu + b * 64;
                        for (int i = 0; i < 64; ++i) {
                            keep[i] = dct[i];
                            if (i)
                                h->adaptiveSums[cls][i] += static_cast<uint64_t>(std::abs(dct[i]));
                        }
                        continue;
                    }
                    toZigzag(q, mcu[b]);
                }
            }
            // Adaptive mode has filled no coefficient blocks yet; its counting and quantising
            // happen in jpegenc_adaptive_qtables once the whole picture is read.
            if (h->adaptive) continue;
            // code the slice, or count its symbols and keep it for the second pass
            for (int k = 0; k < count; ++k) {
                int16_t(*mcu)[64] = coefs + 6 * k;
                if (h->restartInterval) {
                    // Tested before an MCU rather than after it, so no marker follows the last
                    // one. With an interval of 2 and four MCUs the restart falls just before the
                    // third.
                    if (restartLeft == 0) {
                        if (!twoPass) restartMarker(bw, rstIndex);
                        restartLeft = h->restartInterval;
                        pred[0] = pred[1] = pred[2] = 0;
                    }
                    --restartLeft;
                }
                if (natural) {
                    codeNaturalMcu(bw, h->codes, mcu, pred, bmi2);
                    // Checked after each MCU, so a full buffer stops the work early; the frame is
                    // then lost as a whole.
                    if (bw.full) return JPEGENC_ERR_OUTPUT_FULL;
                    continue;
                }
                differenceDc(mcu, pred);
                // What is counted here is what the second pass will code: the same blocks, with
                // the same DC differences.
                if (twoPass) {
                    const size_t at = static_cast<size_t>(my) * mcusX + mx0 + k;
                    memcpy(h->qcoefWholeImage + at * kBlockValuesPerMcu, mcu,
                           sizeof(int16_t) * kBlockValuesPerMcu);
                    jpegenc_count_symbols(h, mcu, 1);
                } else {
                    encodeMcu(bw, h->codes, mcu);
                    if (bw.full) return JPEGENC_ERR_OUTPUT_FULL;
                }
            }
        }
    }
    if (twoPass) {
        alignas(32) int16_t mcu[6][64];
        // Comes first because it supplies the symbol counts for the Huffman tables and the
        // quantisation tables for the headers.
        if (h->adaptive) jpegenc_adaptive_qtables(h, size_t(mcusX) * mcusY);
        HuffTableDef defs[4];
        jpegenc_build_optimal_tables(h, defs);
        const HuffTableDef* list[4] = {&defs[0], &defs[1], &defs[2], &defs[3]};
        jpegenc_write_headers(bw, h->width, h->height, h->qZz[0], h->qZz[1], list,
                              h->restartInterval);
        // Runs the same countdown as the first pass, so the markers fall where the predictors were
        // reset. The marker index is still 0, because the first pass wrote none.
        restartLeft = h->restartInterval;
        for (size_t m = 0; m < size_t(mcusX) * mcusY; ++m) {
            if (h->restartInterval) {
                if (restartLeft == 0) {
                    restartMarker(bw, rstIndex);
                    restartLeft = h->restartInterval;
                }
                --restartLeft;
            }
            memcpy(mcu, h->qcoefWholeImage + m * kBlockValuesPerMcu, sizeof(mcu));
            encodeMcu(bw, h->codes, mcu);
            if (bw.full) return JPEGENC_ERR_OUTPUT_FULL;
        }
        // The counters add up, so without this the next frame on the same settings would build its
        // tables from both pictures.
        memset(h->dcCounts, 0, sizeof(h->dcCounts));
        memset(h->acCounts, 0, sizeof(h->acCounts));
        memset(h->adaptiveSums, 0, sizeof(h->adaptiveSums));
    }
    // Completes the last byte of coded data before the end-of-image marker 0xFF 0xD9.
    bw.flush();
    bw.rawByte(0xFF);
    bw.rawByte(0xD9);
    // The flush and the marker may themselves run out of room, so the state is checked once more
    // before a length is reported.
    if (bw.full) return JPEGENC_ERR_OUTPUT_FULL;
    return static_cast<int32_t>(bw.length());
}

}  // extern "C"
