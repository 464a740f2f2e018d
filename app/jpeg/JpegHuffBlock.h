// The sequential Huffman MCU decoder, with internal linkage in each file that includes it: the
// file compiled for BMI2 gets a copy of its own, and no such copy can stand in for the baseline
// one. It calls no inline function of the decoder's header (those would come out as copies compiled
// for the including file); the out-of-line reader steps are the baseline ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <simde/x86/sse2.h>

#include "app/jpeg/JpegDecoderContext.h"

namespace JpegDec {

// What the MCU decoder needs of one block's scan component, the same for every MCU of a scan.
struct HuffBlockTables {
    const HuffDerivedTable* dc;
    const HuffDerivedTable* ac;
    int* dc_pred;
};

// The DC difference through the table walk, for codes the fast table does not hold.
int decodeDcSlow(BitReader& br, const HuffDerivedTable& dc);
// The MCU decoder below as compiled for the baseline and for BMI1/2 and LZCNT (only where
// JpegLanes::bmi2() says so).
void decodeMcuHuff(BitReader& br, int blocksInMcu, const HuffBlockTables* tables,
                   int16_t (*blocks)[64], int* coded);
void decodeMcuHuffBmi2(BitReader& br, int blocksInMcu, const HuffBlockTables* tables,
                       int16_t (*blocks)[64], int* coded);

namespace {

// The value of s magnitude bits v (T.81 F.12), s at least 1.
inline int extendBits(uint32_t v, int s) {
    return v < (1u << (s - 1)) ? static_cast<int>(v) - (1 << s) + 1 : static_cast<int>(v);
}

// One block of a sequential Huffman scan with its tables t into coef (natural order, raw values,
// zeroed by the caller); returns the number of coefficients in zig-zag order up to the last one
// coded, so 1 for a block of DC alone. Codes of up to kFastBits bits come with their magnitude
// bits from the fast table in one step; every symbol starts with at least kSymbolBits bits in the
// buffer, which covers the longest code and its magnitude.
inline int decodeBlockHuffIn(BitReader& br, const HuffBlockTables& t, int16_t* coef) {
    constexpr int kSymbolBits = 27;  // a 16-bit code and 11 magnitude bits
    // The reader's state in locals for the block, its n valid bits at the top of acc (the bits
    // below them are either zero or the stream's next bits); the out-of-line calls see it synced.
    uint64_t acc;
    int n;
    const uint8_t* p;
    uintptr_t limit = 0;  // eight bytes load at once while p is not above limit (0: none do)
    auto reload = [&]() {
        n = br.bits_left;
        acc = n ? br.bit_buffer << (64 - n) : 0;
        p = br.p;
        limit = (br.marker == 0 && br.end - p >= 8) ? reinterpret_cast<uintptr_t>(br.end - 8) : 0;
    };
    auto sync = [&]() {
        br.bit_buffer = n ? acc >> (64 - n) : 0;
        br.bits_left = n;
        br.p = p;
    };
    reload();
    // The next eight bytes go below the valid bits at every symbol, with no test of how many bits
    // are left (a test the processor cannot foretell): the bits already there are the same bytes,
    // so or-ing them again changes nothing, and the position moves by the whole bytes that fit.
    // Only the bytes before a 0xFF (stuffing or a marker) are taken; none near the data's end.
    auto topUp = [&]() {
        if (reinterpret_cast<uintptr_t>(p) > limit) return;
        uint64_t w;
        memcpy(&w, p, 8);
        ptrdiff_t take = (63 - n) >> 3;
        // a bit per 0xFF byte, in stream order (in vector lanes: the constants stay in registers;
        // the upper eight lanes load as zeros)
        const int ff = simde_mm_movemask_epi8(
            simde_mm_cmpeq_epi8(simde_mm_loadl_epi64(reinterpret_cast<const simde__m128i*>(p)),
                                simde_mm_set1_epi8(-1)));
        if (ff) {
            const int clean = __builtin_ctz(static_cast<unsigned>(ff));  // bytes before the first
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            w &= clean ? ~uint64_t{0} >> (64 - 8 * clean) : 0;
#else
            w &= clean ? ~uint64_t{0} << (64 - 8 * clean) : 0;
#endif
            take = take < clean ? take : clean;
        }
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        w = __builtin_bswap64(w);
#endif
        acc |= w >> n;
        p += take;
        n += 8 * static_cast<int>(take);
    };
    // below kSymbolBits after a top-up that could not take a byte: the byte-wise fill
    auto fill = [&]() {
        sync();
        br.orb_jpegdec_fill_bits();
        reload();
    };
    auto look = [&]() { return acc >> (64 - kFastBits); };
    auto consume = [&](int len) {
        acc <<= len;
        n -= len;
    };
    // a fast entry's bits: the shift reads the entry's low six bits, the length with bit 5 clear,
    // so the next look waits on the table load and one shift only
    auto consumeEntry = [&](uint32_t e) {
        acc <<= (e & 63);
        n -= static_cast<int>(e & kFastLen);
    };

    const HuffDerivedTable& dc = *t.dc;
    if (n < kSymbolBits) fill();
    // the look reads the top bits, which the top-up leaves as they are: it need not wait for it
    uint32_t e = dc.fast[look()];
    topUp();
    int diff;
    if (e & kFastValue) {
        consumeEntry(e);
        diff = (static_cast<int32_t>(e) >> 16);
    } else {
        sync();
        diff = decodeDcSlow(br, dc);
        reload();
    }
    *t.dc_pred += diff;
    coef[0] = static_cast<int16_t>(*t.dc_pred);
    const uint32_t* const acFast = t.ac->fast;
    int k = 1;
    for (; k < 64; ++k) {
        if (n < kSymbolBits) fill();
        e = acFast[look()];
        topUp();
        // the fast entry with its value is the common case: its path falls through
        if (__builtin_expect((e & kFastValue) != 0, 1)) {
            consumeEntry(e);
            k += (static_cast<int>((e >> 8) & 15));
            // a run past the block's end (at most 78) lands on its last coefficient
            coef[kNaturalGuarded[k]] = static_cast<int16_t>((static_cast<int32_t>(e) >> 16));
            if (__builtin_expect(k > 63, 0)) break;
            continue;
        }
        if (e & kFastEnd) {
            consumeEntry(e);
            break;
        }
        int r, sz;
        if (e & kFastLen) {
            consume(static_cast<int>(e & kFastLen));
            r = (static_cast<int>((e >> 8) & 15));
            sz = (static_cast<int>((e >> 12) & 15));
        } else {
            sync();
            const int rs = br.decode(*t.ac);
            reload();
            r = rs >> 4;
            sz = rs & 15;
        }
        if (sz) {
            k += r;
            const uint32_t v = static_cast<uint32_t>(acc >> (64 - sz));
            consume(sz);
            coef[kNaturalGuarded[k]] = static_cast<int16_t>(extendBits(v, sz));
            if (k > 63) break;
        } else {
            if (r != 15) break;
            k += 15;
        }
    }
    sync();
    return k > 63 ? 64 : k;
}

// The blocks of one MCU (block b with the tables of tables[b]) into blocks, their counts of coded
// coefficients into coded.
inline void decodeMcuHuffIn(BitReader& br, int blocksInMcu, const HuffBlockTables* tables,
                            int16_t (*blocks)[64], int* coded) {
    for (int b = 0; b < blocksInMcu; ++b) coded[b] = decodeBlockHuffIn(br, tables[b], blocks[b]);
    // once the data has ended the valid bits only shrink: reading into the padding anywhere in the
    // MCU leaves fewer bits than padding at its end
    if (br.bits_left < br.padBits) {
        br.overrun = true;
        br.padBits = br.bits_left;
    }
}

}  // namespace
}  // namespace JpegDec
