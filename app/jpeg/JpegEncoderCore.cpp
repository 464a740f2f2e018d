/*
 * Turns quantised coefficient blocks into Huffman-coded scan data and writes the marker segments
 * that come before it. Table definitions, standard or made from symbol counts, become code arrays
 * indexed by symbol, and the block coders look codes up there. The same definitions must go into
 * the headers, or a decoder would read other codes. Headers and scan data share one BitWriter: raw
 * bytes skip its bit accumulator, so the headers belong before the first block. The room left in
 * the output decides between a bounded path and a fast one, for one block or a whole MCU.
 */
#include "app/jpeg/JpegEncoderCore.h"

#include "app/jpeg/JpegBlockCoder.h"

#include <simde/x86/sse2.h>
#include <cstring>

#include <algorithm>

namespace JpegEnc {

// For example, index 2 gives 8, the first value of the second row. Bit k of the coefficient masks
// and the run lengths count in this order, while natural-order blocks are read through the table.
const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Stored row by row. The header writer copies its tables unchanged and expects zig-zag order, so a
// table scaled from this one has to be reordered before it gets there.
const uint8_t kBaseLuma[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                               58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                               22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                               77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                               103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};

const uint8_t kBaseChroma[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                 24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

namespace {

// Each symbol holds a zero run in the high four bits and a value category in the low four, listed
// from the shortest code to the longest. The 162 entries are 16 runs times 10 categories, plus
// 0x00 (end of block) and 0xF0 (sixteen zeros). The order is part of the code: moving an entry
// changes the codes of its neighbours.
const uint8_t kAcLumaVals[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

const uint8_t kAcChromaVals[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// count has to equal the sum of bits, since the code builder reads one value per counted code.
HuffTableDef makeTableDef(const uint8_t (&bits)[16], const uint8_t* vals, int count) {
    HuffTableDef s{};
    // The source array starts at length 1; the shift makes the index equal the code length, and
    // bits[0] stays 0.
    for (int i = 0; i < 16; ++i) s.bits[i + 1] = bits[i];
    memcpy(s.vals, vals, static_cast<size_t>(count));
    s.count = count;
    return s;
}

// The order of def (DC luminance, DC chrominance, AC luminance, AC chrominance) has to match the
// table ids in jpegenc_write_headers, which walks both with one index.
struct Standard {
    HuffTableDef def[4];
    CodeTables tables;
    Standard() {
        static const uint8_t dcLumaBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
        static const uint8_t dcChromaBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
        static const uint8_t acLumaBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
        static const uint8_t acChromaBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
        static const uint8_t dcVals[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        def[0] = makeTableDef(dcLumaBits, dcVals, 12);
        def[1] = makeTableDef(dcChromaBits, dcVals, 12);
        def[2] = makeTableDef(acLumaBits, kAcLumaVals, 162);
        def[3] = makeTableDef(acChromaBits, kAcChromaVals, 162);
        memset(&tables, 0, sizeof(tables));
        jpegenc_build_huff_codes(def[0], tables.dc[0], 16);
        jpegenc_build_huff_codes(def[1], tables.dc[1], 16);
        jpegenc_build_huff_codes(def[2], tables.ac[0], 256);
        jpegenc_build_huff_codes(def[3], tables.ac[1], 256);
    }
};

const Standard& standard() {
    static const Standard s;  // built once, thread-safe
    return s;
}

}  // namespace

// index must be 0..3 and is not checked. The reference stays valid until the program's static
// objects are destroyed.
const HuffTableDef& standardTableDef(int index) {
    return standard().def[index];
}
const CodeTables& standardTables() {
    return standard().tables;
}

// Assigns canonical codes: consecutive numbers within a length, then a shift to the next length.
// With the standard DC luminance counts (one code of 2 bits, five of 3), symbol 0 gets 00, symbols
// 1 to 5 get 010 to 110, and symbol 6 starts the next length at 1110.
void jpegenc_build_huff_codes(const HuffTableDef& def, HuffCode* out, int entries) {
    // Length 0 marks a symbol without a code. codeBlock does not test for it, so the table must
    // cover each symbol the blocks produce.
    for (int i = 0; i < entries; ++i) out[i] = HuffCode{0, 0};
    uint32_t code = 0;
    int k = 0;
    for (int l = 1; l <= 16; ++l) {
        for (int i = 0; i < def.bits[l]; ++i) {
            int sym = def.vals[k++];
            // A symbol past the array is not stored, but its code is still used up, so later
            // symbols keep the codes a decoder derives.
            if (sym < entries)
                out[sym] = HuffCode{static_cast<uint16_t>(code), static_cast<uint8_t>(l)};
            ++code;
        }
        code <<= 1;
    }
}

namespace {

// The codes of one block: d the DC difference, mask a bit per non-zero AC value in zig-zag order,
// value(k) the value at zig-zag position k.
template <class Value>
inline void codeBlock(BitWriter& bw, int d, uint64_t mask, Value value, const HuffCode* dc,
                      const HuffCode* ac) {
    const int c = category(d);
    if (bw.end - bw.pos < kBlockBytesMax) {
        // near the end of the output: the bounded writer
        bw.put(codeWithValue(dc[c], d, c), dc[c].len + c);
        // Position 0 is the DC value, so a non-zero value at position 1 has a run of 0.
        int prev = 0;
        while (mask) {
            // The lowest set bit is the next non-zero position. Bit 0 must be clear in the mask,
            // or the run would come out as -1.
            const int k = __builtin_ctzll(mask);
            mask &= mask - 1;
            int run = k - prev - 1;
            // The run field has four bits, so each 0xF0 symbol takes sixteen zeros off. With
            // non-zero values at 1 and 40 the run is 38: two such symbols, then a run of 6. A
            // value of 3 there has category 2 and gives symbol 0x62.
            for (; run > 15; run -= 16) bw.put(ac[0xF0].code, ac[0xF0].len);
            const int v = value(k), s = category(v);
            const HuffCode& h = ac[(run << 4) | s];
            // The code and its value bits go out in one call. A code has at most 16 bits and a
            // category that fits its field at most 15, so the sum stays within the 32 bits put
            // accepts.
            bw.put(codeWithValue(h, v, s), h.len + s);
            prev = k;
        }
        // End of block stands for the trailing zeros, so it is left out when position 63 was
        // coded. A block with no AC values has prev 0 and gets it.
        if (prev < 63) bw.put(ac[0].code, ac[0].len);
        return;
    }
    codeBlockFast(bw, d, mask, value, dc, ac);
}

}  // namespace

void encodeBlock(BitWriter& bw, const int16_t* zz, const HuffCode* dc, const HuffCode* ac) {
    codeBlock(
        bw, zz[0], acMask(zz), [zz](int k) { return zz[k]; }, dc, ac);
}

void encodeBlockNatural(BitWriter& bw, const int16_t* q, int dcDiff, const HuffCode* dc,
                        const HuffCode* ac, bool bmi2) {
    const uint64_t mask = zigzagMaskOf(q);
    // The room is tested here for the BMI2 form; the baseline form goes through codeBlock, which
    // makes its own test and can finish near the end of the buffer.
    if (bw.end - bw.pos >= kBlockBytesMax && bmi2)
        codeNaturalBmi2(bw, q, dcDiff, mask, dc, ac);
    else
        codeNaturalBaseline(bw, q, dcDiff, mask, dc, ac);
}

#if !KV_JPEG_AVX2
// Without KV_JPEG_AVX2 this name forwards to the baseline form, so callers can pass bmi2 as true
// in either build.
void codeNaturalBmi2(BitWriter& bw, const int16_t* q, int dcDiff, uint64_t mask, const HuffCode* dc,
                     const HuffCode* ac) {
    codeNaturalBaseline(bw, q, dcDiff, mask, dc, ac);
}
#endif

void encodeMcuNatural(BitWriter& bw, int blocks, const int16_t (*q)[64], const int* dcDiff,
                      const HuffCode* const* dc, const HuffCode* const* ac, bool bmi2) {
    // With too little room for a whole MCU, the blocks are coded singly and each one tests the
    // remaining room again.
    if (bw.end - bw.pos < kMcuBytesMax) {
        for (int b = 0; b < blocks; ++b)
            encodeBlockNatural(bw, q[b], dcDiff[b], dc[b], ac[b], bmi2);
    } else if (bmi2) {
        codeMcuNaturalBmi2(bw, blocks, q, dcDiff, dc, ac);
    } else {
        codeMcuNaturalBaseline(bw, blocks, q, dcDiff, dc, ac);
    }
}

#if !KV_JPEG_AVX2
void codeMcuNaturalBmi2(BitWriter& bw, int blocks, const int16_t (*q)[64], const int* dcDiff,
                        const HuffCode* const* dc, const HuffCode* const* ac) {
    codeMcuNaturalBaseline(bw, blocks, q, dcDiff, dc, ac);
}
#endif

// Makes no room test, unlike codeNaturalBaseline: the caller must already have found kMcuBytesMax
// bytes free.
void codeMcuNaturalBaseline(BitWriter& bw, int blocks, const int16_t (*q)[64], const int* dcDiff,
                            const HuffCode* const* dc, const HuffCode* const* ac) {
    codeMcuNaturalFast(bw, blocks, q, dcDiff, dc, ac);
}

void codeNaturalBaseline(BitWriter& bw, const int16_t* q, int dcDiff, uint64_t mask,
                         const HuffCode* dc, const HuffCode* ac) {
    codeBlock(
        bw, dcDiff, mask, [q](int k) { return q[kZigzag[k]]; }, dc, ac);
}

// Expects a writer with no pending bits. Running out of room is not reported here; it shows in
// bw.full, which the caller has to check.
void jpegenc_write_headers(BitWriter& bw, int width, int height, const uint8_t* qLumaZz,
                           const uint8_t* qChromaZz, const HuffTableDef* const* optimal,
                           int restart) {
    // Segment lengths count their own two bytes but not the marker: 0x0010 is 16, from the length
    // field to the end of this array.
    static const uint8_t app0[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                                   0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    bw.rawBytes(app0, sizeof(app0));
    // One segment carries both tables: 0x84 is 132, or 2 + 2 * (1 + 64). The last byte here is the
    // id of table 0. The size is passed explicitly because the literal contains zero bytes.
    bw.rawBytes(reinterpret_cast<const uint8_t*>("\xFF\xDB\x00\x84\x00"), 5);
    bw.rawBytes(qLumaZz, 64);
    bw.rawByte(0x01);
    bw.rawBytes(qChromaZz, 64);
    // Height comes before width, and each keeps only its low 16 bits, so neither may exceed 65535.
    // Sampling 0x22 for the first component and 0x11 for the others makes an MCU of four luminance
    // blocks and one of each chrominance; both chrominance components use quantiser table 1.
    const uint8_t sof[] = {0xFF,
                           0xC0,
                           0x00,
                           0x11,
                           0x08,
                           static_cast<uint8_t>(height >> 8),
                           static_cast<uint8_t>(height),
                           static_cast<uint8_t>(width >> 8),
                           static_cast<uint8_t>(width),
                           0x03,
                           0x01,
                           0x22,
                           0x00,
                           0x02,
                           0x11,
                           0x01,
                           0x03,
                           0x11,
                           0x01};
    bw.rawBytes(sof, sizeof(sof));
    // The high four bits are the class (0 DC, 1 AC), the low four the table number.
    static const uint8_t ids[4] = {0x00, 0x01, 0x10, 0x11};
    if (!optimal) {
        for (int t = 0; t < 4; ++t) {
            const HuffTableDef& s = standardTableDef(t);
            bw.rawByte(0xFF);
            bw.rawByte(0xC4);
            // Two length bytes, one id and sixteen counts precede the symbols; a DC table of 12
            // symbols gives 31.
            bw.raw16(3 + 16 + s.count);
            bw.rawByte(ids[t]);
            bw.rawBytes(s.bits + 1, 16);
            bw.rawBytes(s.vals, static_cast<size_t>(s.count));
        }
    } else {
        int total = 0;
        for (int t = 0; t < 4; ++t) total += optimal[t]->count;
        bw.rawByte(0xFF);
        bw.rawByte(0xC4);
        // 70 is 2 length bytes plus 4 * 17 for the ids and counts.
        bw.raw16(70 + total);
        for (int t = 0; t < 4; ++t) {
            bw.rawByte(ids[t]);
            bw.rawBytes(optimal[t]->bits + 1, 16);
            bw.rawBytes(optimal[t]->vals, static_cast<size_t>(optimal[t]->count));
        }
    }
    if (restart > 0) {
        bw.rawBytes(reinterpret_cast<const uint8_t*>("\xFF\xDD\x00\x04"), 4);
        bw.raw16(restart);
    }
    // Luminance uses Huffman tables 0 and chrominance tables 1, for DC and AC alike, over
    // coefficients 0 to 63. Scan data must follow directly.
    static const uint8_t sos[] = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00,
                                  0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00};
    bw.rawBytes(sos, sizeof(sos));
}

// Builds a Huffman tree by merging the two rarest groups until one is left, then limits the
// lengths to 16. entries may be at most 256, as the work arrays have one more place for the
// reserved symbol. Symbols with a zero count get no code; if all counts are zero, the table comes
// out empty.
void jpegenc_gen_optimal_table(const uint32_t* counts, int entries, HuffTableDef& out) {
    const int n = entries + 1;
    uint64_t freq[257];
    int codesize[257], others[257];
    for (int i = 0; i < n; ++i) {
        freq[i] = i < entries ? counts[i] : 1;  // the reserved symbol keeps all-ones codes out
        codesize[i] = 0;
        others[i] = -1;
    }
    for (;;) {
        int c1 = -1, c2 = -1;
        uint64_t v = UINT64_MAX;
        // On equal counts the higher index wins, so the reserved symbol, last with a count of 1,
        // is taken in the first merge and ends up among the longest codes.
        for (int i = 0; i < n; ++i)
            if (freq[i] && freq[i] <= v) {
                v = freq[i];
                c1 = i;
            }
        v = UINT64_MAX;
        for (int i = 0; i < n; ++i)
            if (freq[i] && freq[i] <= v && i != c1) {
                v = freq[i];
                c2 = i;
            }
        if (c2 < 0) break;
        freq[c1] += freq[c2];
        freq[c2] = 0;
        // others links the symbols of a group, and a merge puts each of them one bit deeper. With
        // counts 5 and 2 and the reserved 1, the first merge joins the 2 and the 1, the second
        // adds the 5: lengths 1, 2 and 2.
        ++codesize[c1];
        while (others[c1] >= 0) {
            c1 = others[c1];
            ++codesize[c1];
        }
        others[c1] = c2;
        ++codesize[c2];
        while (others[c2] >= 0) {
            c2 = others[c2];
            ++codesize[c2];
        }
    }
    int bits[33] = {};
    for (int i = 0; i < n; ++i)
        if (codesize[i]) bits[std::min(codesize[i], 32)]++;
    for (int i = 32; i > 16; --i) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (j > 0 && bits[j] == 0) --j;
            // Removes a pair of codes of length i: one symbol takes their shared prefix at i - 1,
            // the other joins a symbol of length j, both at j + 1. With i = 17 and j = 15, length
            // 16 gains three codes and length 15 loses one, so the number of codes and the code
            // space used stay the same.
            bits[i] -= 2;
            bits[i - 1]++;
            bits[j + 1] += 2;
            bits[j]--;
        }
    }
    int i = 16;
    while (i > 0 && bits[i] == 0) --i;
    // Drops the reserved symbol's place from the longest length. This has to follow the
    // shortening, which needs the full tree.
    if (i > 0) bits[i]--;
    memset(&out, 0, sizeof(out));
    for (int l = 1; l <= 16; ++l) out.bits[l] = static_cast<uint8_t>(bits[l]);
    int p = 0;
    // Symbols are sorted by their length before shortening, then by value. The shortened counts
    // are dealt out in that order, so more frequent symbols still get codes no longer than rarer
    // ones.
    for (int l = 1; l <= 32; ++l)
        for (int j = 0; j < entries; ++j)
            if (codesize[j] == l && p < 256) out.vals[p++] = static_cast<uint8_t>(j);
    int total = 0;
    for (int l = 1; l <= 16; ++l) total += out.bits[l];
    out.count = std::min(p, total);
}

}  // namespace JpegEnc
