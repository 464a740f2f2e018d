// The sequential Huffman MCU decoder, with internal linkage in each file that includes it: the
// file compiled for BMI2 gets a copy of its own, and no such copy can stand in for the baseline
// one. It calls no inline function of the decoder's header (those would come out as copies compiled
// for the including file); the out-of-line reader steps are the baseline ones.
#pragma once

#include <cstdint>
#include <cstring>

#include "app/jpeg/JpegDecoderContext.h"

namespace JpegDec {

// What the MCU decoder needs of one block's scan component, the same for every MCU of a scan.
struct HuffBlockTables {
    const HuffDerived* dc;
    const HuffDerived* ac;
    int* dcPred;
};

// The DC difference through the table walk, for codes the fast table does not hold.
int decodeDcSlow(BitReader& br, const HuffDerived& dc);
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
// bits from the fast table in one step; every symbol starts with at least 32 bits in the buffer,
// which covers the longest code and its magnitude.
inline int decodeBlockHuffIn(BitReader& br, const HuffBlockTables& t, int16_t* coef) {
    // The reader's bits in locals for the block, its n valid bits at the top of acc (the bits below
    // them are either zero or the stream's next bits); the out-of-line calls see them synced. The
    // read position stays in the reader: only the refill, off the path from one code to the next,
    // needs it, and the registers go to the bits.
    uint64_t acc;
    int n;
    const uint8_t* limit = nullptr;  // eight bytes load at once while the position is not above
    auto reload = [&]() {
        n = br.bits;
        acc = n ? br.buf << (64 - n) : 0;
        limit = (br.marker == 0 && br.end - br.p >= 8) ? br.end - 8 : nullptr;
    };
    auto sync = [&]() {
        br.buf = n ? acc >> (64 - n) : 0;
        br.bits = n;
    };
    reload();
    // at least 32 bits; called below 32
    auto refill = [&]() {
        const uint8_t* const p = br.p;
        if (limit && p <= limit) {
            uint64_t w;
            memcpy(&w, p, 8);
            if ((((~w) - 0x0101010101010101ull) & w & 0x8080808080808080ull) == 0) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
                w = __builtin_bswap64(w);
#endif
                acc |= w >> n;
                const int take = (63 - n) >> 3;
                br.p = p + take;
                n += 8 * take;
                return;
            }
        }
        sync();
        br.fill();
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

    {
        const HuffDerived& dc = *t.dc;
        if (n < 32) refill();
        uint32_t e = dc.fast[look()];
        int diff;
        if (e & kFastValue) {
            consumeEntry(e);
            diff = (static_cast<int32_t>(e) >> 16);
        } else {
            sync();
            diff = decodeDcSlow(br, dc);
            reload();
        }
        *t.dcPred += diff;
        coef[0] = static_cast<int16_t>(*t.dcPred);
        const uint32_t* const acFast = t.ac->fast;
        int k = 1;
        for (; k < 64; ++k) {
            if (n < 32) refill();
            e = acFast[look()];
            if (e & kFastValue) {
                consumeEntry(e);
                k += (static_cast<int>((e >> 8) & 15));
                if (k > 63) break;
                coef[kZigzag[k]] = static_cast<int16_t>((static_cast<int32_t>(e) >> 16));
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
                if (k > 63) break;
                coef[kZigzag[k]] = static_cast<int16_t>(extendBits(v, sz));
            } else {
                if (r != 15) break;
                k += 15;
            }
        }
        sync();
        return k > 63 ? 64 : k;
    }
}

// The blocks of one MCU (block b with the tables of tables[b]) into blocks, their counts of coded
// coefficients into coded.
inline void decodeMcuHuffIn(BitReader& br, int blocksInMcu, const HuffBlockTables* tables,
                            int16_t (*blocks)[64], int* coded) {
    for (int b = 0; b < blocksInMcu; ++b) coded[b] = decodeBlockHuffIn(br, tables[b], blocks[b]);
    // once the data has ended the valid bits only shrink: reading into the padding anywhere in the
    // MCU leaves fewer bits than padding at its end
    if (br.bits < br.padBits) {
        br.overrun = true;
        br.padBits = br.bits;
    }
}

}  // namespace
}  // namespace JpegDec
