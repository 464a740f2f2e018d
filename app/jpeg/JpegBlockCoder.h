// The block coder's fast form, for blocks with room for their longest codes before the end of the
// output. Everything here has internal linkage in each file that includes it: the file compiled for
// BMI2 gets a copy of its own, and no such copy can stand in for the baseline one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/jpeg/JpegEncoderCore.h"

namespace JpegEnc {

// A block takes at most 64 fields of up to 27 bits and three ZRL codes, stuffed, with what was
// pending: well below 512 bytes.
constexpr ptrdiff_t kBlockBytesMax = 512;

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

// The codes of one block (as codeBlock) with at least kBlockBytesMax bytes of room.
template <class Value>
inline void codeBlockFast(BitWriter& bw, int d, uint64_t mask, Value value, const HuffCode* dc,
                          const HuffCode* ac) {
    const int c = d ? categoryNonZero(d) : 0;
    // The writer's state in registers, its bits gathered in 64 before they leave: a field that
    // does not fit the free bits fills them, the eight bytes leave, and its remaining bits stay.
    uint64_t acc = bw.acc;
    int freeBits = 64 - bw.n;
    uint8_t* pos = bw.pos;
    auto emit = [&pos](uint64_t word, int bytes) {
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
    };
    auto put = [&](uint32_t bits, int len) {
        freeBits -= len;
        if (freeBits >= 0) {
            acc = (acc << len) | bits;
            return;
        }
        const int spill = -freeBits;  // bits of the field left over
        acc = (acc << (len - spill)) | (bits >> spill);
        emit(acc, 8);
        acc = bits;
        freeBits += 64;
    };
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
    // back to the writer's form: fewer than 32 bits pending
    int n = 64 - freeBits;
    if (n >= 32) {
        emit(acc << freeBits, 4);
        n -= 32;
    }
    bw.acc = acc;
    bw.n = n;
    bw.pos = pos;
}

}  // namespace
}  // namespace JpegEnc
