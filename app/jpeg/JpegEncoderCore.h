// Building blocks of the encoder shared by the frame encoder, the combiner and the text-band
// encoder: the standard tables, the bounded bit writer, the block coder and the marker segments.
#pragma once

#include <cstddef>
#include <cstdint>

namespace JpegEnc {

extern const uint8_t kZigzag[64];      // zig-zag index -> natural index
extern const uint8_t kBaseLuma[64];    // T.81 Table K.1, natural order
extern const uint8_t kBaseChroma[64];  // T.81 Table K.2

struct HuffCode {
    uint16_t code;
    uint8_t len;
};

struct CodeTables {
    HuffCode dc[2][16];  // [0] luminance, [1] chrominance
    HuffCode ac[2][256];
};

struct HuffTableDef {
    uint8_t bits[17];  // bits[1..16]
    uint8_t vals[256];
    int count;
};

// Standard tables of T.81 Annex K (DC luminance, DC chrominance, AC luminance, AC chrominance).
const HuffTableDef& standardTableDef(int index);
const CodeTables& standardTables();
void jpegenc_build_huff_codes(const HuffTableDef& def, HuffCode* out, int entries);

// Writes entropy-coded bits with 0xFF stuffing, and raw bytes, never past its end.
struct BitWriter {
    uint8_t* start = nullptr;
    uint8_t* pos = nullptr;
    uint8_t* end = nullptr;
    uint64_t acc = 0;
    int n = 0;
    bool full = false;

    void init(uint8_t* begin, size_t capacity) {
        start = pos = begin;
        end = begin ? begin + capacity : begin;
        acc = 0;
        n = 0;
        full = begin == nullptr;
    }
    void rawByte(uint8_t b) {
        if (pos < end)
            *pos++ = b;
        else
            full = true;
    }
    void raw16(int v) {
        rawByte(static_cast<uint8_t>(v >> 8));
        rawByte(static_cast<uint8_t>(v));
    }
    void rawBytes(const uint8_t* p, size_t len) {
        for (size_t i = 0; i < len; ++i) rawByte(p[i]);
    }
    // Appends len (1..32) bits; whole bytes leave in groups of four when no 0xFF is among them.
    void put(uint32_t bits, int len) {
        acc = (acc << len) | (bits & (len == 32 ? 0xFFFFFFFFu : ((1u << len) - 1)));
        n += len;
        if (n < 32) return;
        n -= 32;
        uint32_t word = static_cast<uint32_t>(acc >> n);
        if (end - pos < 8) {
            emitSlow(word);
            return;
        }
        if ((((word & 0x7F7F7F7Fu) + 0x01010101u) & word & 0x80808080u) == 0) {
            // no byte is 0xFF
            pos[0] = static_cast<uint8_t>(word >> 24);
            pos[1] = static_cast<uint8_t>(word >> 16);
            pos[2] = static_cast<uint8_t>(word >> 8);
            pos[3] = static_cast<uint8_t>(word);
            pos += 4;
        } else {
            for (int sh = 24; sh >= 0; sh -= 8) {
                uint8_t b = static_cast<uint8_t>(word >> sh);
                *pos++ = b;
                if (b == 0xFF) *pos++ = 0;
            }
        }
    }
    void emitSlow(uint32_t word) {
        for (int sh = 24; sh >= 0; sh -= 8) {
            uint8_t b = static_cast<uint8_t>(word >> sh);
            if (end - pos >= 2) {
                *pos++ = b;
                if (b == 0xFF) *pos++ = 0;
            } else {
                full = true;
                pos = end;
            }
        }
    }
    // Writes the pending bits, the last byte padded with 1-bits.
    void flush() {
        int pad = (8 - (n & 7)) & 7;
        acc = (acc << pad) | ((1u << pad) - 1);
        n += pad;
        while (n > 0) {
            n -= 8;
            uint8_t b = static_cast<uint8_t>(acc >> n);
            if (end - pos >= 2) {
                *pos++ = b;
                if (b == 0xFF) *pos++ = 0;
            } else {
                full = true;
                pos = end;
            }
        }
        acc = 0;
        n = 0;
    }
    size_t length() const { return static_cast<size_t>(pos - start); }
};

// Bits of |v| (the magnitude category).
inline int category(int v) {
    const unsigned a = static_cast<unsigned>(v < 0 ? -v : v);
    return a ? 32 - __builtin_clz(a) : 0;
}

// One block: zz holds the 64 values in zig-zag order, zz[0] already the DC difference.
void encodeBlock(BitWriter& bw, const int16_t* zz, const HuffCode* dc, const HuffCode* ac);
// The same block from its values in natural order (q[0] not read), with its DC difference; bmi2:
// what JpegLanes::bmi2() says, asked once by the caller.
void encodeBlockNatural(BitWriter& bw, const int16_t* q, int dcDiff, const HuffCode* dc,
                        const HuffCode* ac, bool bmi2);
// Its codes from the natural-order values and the zig-zag mask of the non-zero AC values, with at
// least 512 bytes of room: codeNaturalBmi2 (BMI1/2 and LZCNT instructions) only where bmi2 holds;
// encodeBlockNatural picks.
void codeNaturalBaseline(BitWriter& bw, const int16_t* q, int dcDiff, uint64_t mask,
                         const HuffCode* dc, const HuffCode* ac);
void codeNaturalBmi2(BitWriter& bw, const int16_t* q, int dcDiff, uint64_t mask, const HuffCode* dc,
                     const HuffCode* ac);
// The blocks of an MCU in natural order (block b with its DC difference dcDiff[b] and tables dc[b],
// ac[b]) as encodeBlockNatural codes each, the writer's state kept from one block to the next where
// the output has room for the whole MCU; the forms as for one block.
void encodeMcuNatural(BitWriter& bw, int blocks, const int16_t (*q)[64], const int* dcDiff,
                      const HuffCode* const* dc, const HuffCode* const* ac, bool bmi2);
void codeMcuNaturalBaseline(BitWriter& bw, int blocks, const int16_t (*q)[64], const int* dcDiff,
                            const HuffCode* const* dc, const HuffCode* const* ac);
void codeMcuNaturalBmi2(BitWriter& bw, int blocks, const int16_t (*q)[64], const int* dcDiff,
                        const HuffCode* const* dc, const HuffCode* const* ac);

// SOI, APP0, DQT (two tables in zig-zag order), SOF0, DHT (standard tables, or the four given
// defs in one segment), DRI when restart > 0, SOS.
void jpegenc_write_headers(BitWriter& bw, int width, int height, const uint8_t* qLumaZz,
                           const uint8_t* qChromaZz, const HuffTableDef* const* optimal,
                           int restart);

// Reciprocals of the default quantiser (natural order) from a zig-zag table.
void reciprocalsFromZigzag(const uint8_t* qZz, uint32_t* recip);
// One MCU of a planar 4:2:0 band (rows past the height read as grey) through the default DCT
// and quantiser, as six zig-zag blocks with absolute DC values.
void codeBandMcu(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width, int height,
                 int mx, int my, const uint32_t* recipLuma, const uint32_t* recipChroma,
                 int16_t zz[6][64]);

// T.81 Annex K.2 code lengths from symbol counts (entries 16 or 256).
void jpegenc_gen_optimal_table(const uint32_t* counts, int entries, HuffTableDef& out);

}  // namespace JpegEnc
