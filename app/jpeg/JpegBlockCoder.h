// The block coder's fast form, for blocks with room for their longest codes before the end of the
// output. Everything here has internal linkage in each file that includes it: the file compiled for
// BMI2 gets a copy of its own, and no such copy can stand in for the baseline one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <simde/x86/sse2.h>

#include "app/jpeg/JpegEncoderCore.h"

namespace JpegEnc {

// A block takes at most 64 fields of up to 27 bits and three ZRL codes, stuffed, with what was
// pending: well below 512 bytes; an MCU, six of them.
constexpr ptrdiff_t kBlockBytesMax = 512;
constexpr ptrdiff_t kMcuBytesMax = 6 * kBlockBytesMax;

namespace {

// Bits of |v|, v not 0.
inline int categoryNonZero(int v) {
    const unsigned a = static_cast<unsigned>(v < 0 ? -v : v);
    return 32 - __builtin_clz(a);
}

// Code and magnitude bits of value v in category s, as one field of len + s bits.
inline uint32_t codeWithValue(const HuffCode& h, int v, int s) {
    const uint32_t bits =
        static_cast<uint32_t>(v + (v >> 31)) & ((1u << s) - 1);  // v - 1 when negative
    return (uint32_t(h.code) << s) | bits;
}

// The bit writer's state in registers while blocks are coded, its bits gathered in 64 before
// they leave: a field that does not fit the free bits fills them, the eight bytes leave, and its
// remaining bits stay. Back to the writer's form (fewer than 32 bits pending) when done.
struct FastWriter {
    uint64_t acc;
    int freeBits;
    uint8_t* pos;
    explicit FastWriter(const BitWriter& bw) : acc(bw.acc), freeBits(64 - bw.n), pos(bw.pos) {}
    void emit(uint64_t word, int bytes) {
        uint64_t ff = ~word;
        ff = (ff - 0x0101010101010101ull) & ~ff & 0x8080808080808080ull;  // a 0xFF byte of word
        if (bytes == 8 && ff == 0) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            const uint64_t be = __builtin_bswap64(word);
#else
            const uint64_t be = word;
#endif
            memcpy(pos, &be, 8);
            pos += 8;
            return;
        }
        for (int sh = 56; sh > 56 - 8 * bytes; sh -= 8) {
            const uint8_t b = static_cast<uint8_t>(word >> sh);
            *pos++ = b;
            if (b == 0xFF) *pos++ = 0;
        }
    }
    void put(uint32_t bits, int len) {
        freeBits -= len;
        // most fields fit the free bits: that path falls through
        if (__builtin_expect(freeBits >= 0, 1)) {
            acc = (acc << len) | bits;
            return;
        }
        const int spill = -freeBits;  // bits of the field left over
        acc = (acc << (len - spill)) | (bits >> spill);
        emit(acc, 8);
        acc = bits;
        freeBits += 64;
    }
    // The codes of one block: d the DC difference, mask a bit per non-zero AC value in zig-zag
    // order, value(k) the value at zig-zag position k; at most kBlockBytesMax bytes.
    template <class Value>
    void block(int d, uint64_t mask, Value value, const HuffCode* dc, const HuffCode* ac) {
        const int c = d ? categoryNonZero(d) : 0;
        put(codeWithValue(dc[c], d, c), dc[c].len + c);
        int prev = 0;
        while (mask) {
            const int k = __builtin_ctzll(mask);
            mask &= mask - 1;
            int run = k - prev - 1;
            for (; run > 15; run -= 16) put(ac[0xF0].code, ac[0xF0].len);
            const int v = value(k), s = categoryNonZero(v);
            const HuffCode& h = ac[(run << 4) | s];
            put(codeWithValue(h, v, s), h.len + s);
            prev = k;
        }
        if (prev < 63) put(ac[0].code, ac[0].len);
    }
    void store(BitWriter& bw) {
        int n = 64 - freeBits;
        if (n >= 32) {
            emit(acc << freeBits, 4);
            n -= 32;
        }
        bw.acc = acc;
        bw.n = n;
        bw.pos = pos;
    }
};

// The codes of one block (as codeBlock) with at least kBlockBytesMax bytes of room.
template <class Value>
inline void codeBlockFast(BitWriter& bw, int d, uint64_t mask, Value value, const HuffCode* dc,
                          const HuffCode* ac) {
    FastWriter w(bw);
    w.block(d, mask, value, dc, ac);
    w.store(bw);
}

// Bit per non-zero AC coefficient of a zig-zag block, position k at bit k.
inline uint64_t acMask(const int16_t* zz) {
    uint64_t mask = 0;
    for (int base = 0; base < 64; base += 16) {
        simde__m128i a = simde_mm_loadu_si128(reinterpret_cast<const simde__m128i*>(zz + base));
        simde__m128i b = simde_mm_loadu_si128(reinterpret_cast<const simde__m128i*>(zz + base + 8));
        simde__m128i z = simde_mm_packs_epi16(simde_mm_cmpeq_epi16(a, simde_mm_setzero_si128()),
                                              simde_mm_cmpeq_epi16(b, simde_mm_setzero_si128()));
        mask |= uint64_t(~static_cast<uint32_t>(simde_mm_movemask_epi8(z)) & 0xFFFF) << base;
    }
    return mask & ~uint64_t{1};
}

// Zig-zag bits of the natural-order bits of each byte of a mask: bits[i][b] for the bits b of
// natural positions 8i..8i+7. Built at compile time, the zig-zag order walked along the
// anti-diagonals (T.81 Figure A.6).
struct ZigzagBits {
    uint64_t bits[8][256];
};
constexpr ZigzagBits makeZigzagBits() {
    uint8_t zigzagOf[64] = {};
    int k = 0;
    for (int d = 0; d < 15; ++d)
        for (int i = 0; i <= d; ++i) {
            const int row = d % 2 ? i : d - i, col = d - row;
            if (row < 8 && col < 8) zigzagOf[row * 8 + col] = static_cast<uint8_t>(k++);
        }
    ZigzagBits t{};
    for (int i = 0; i < 8; ++i)
        for (int b = 0; b < 256; ++b)
            for (int j = 0; j < 8; ++j)
                if (b & (1 << j)) t.bits[i][b] |= uint64_t{1} << zigzagOf[8 * i + j];
    return t;
}
constexpr ZigzagBits kZigzagBits = makeZigzagBits();

// The zig-zag mask of the non-zero AC values of a natural-order block.
inline uint64_t zigzagMaskOf(const int16_t* q) {
    const uint64_t natural = acMask(q);
    uint64_t mask = 0;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) mask |= kZigzagBits.bits[i][(natural >> (8 * i)) & 0xFF];
    return mask & ~uint64_t{1};
}

// The codes of an MCU of natural-order blocks with at least kMcuBytesMax bytes of room, the
// writer's state in registers from the first block to the last.
inline void codeMcuNaturalFast(BitWriter& bw, int blocks, const int16_t (*q)[64], const int* dcDiff,
                               const HuffCode* const* dc, const HuffCode* const* ac) {
    FastWriter w(bw);
    for (int b = 0; b < blocks; ++b) {
        const int16_t* const block = q[b];
        w.block(
            dcDiff[b], zigzagMaskOf(block), [block](int k) { return block[kZigzag[k]]; }, dc[b],
            ac[b]);
    }
    w.store(bw);
}

}  // namespace
}  // namespace JpegEnc
