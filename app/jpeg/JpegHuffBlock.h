// The sequential Huffman block decoder, with internal linkage in each file that includes it: the
// file compiled for BMI2 gets a copy of its own, and no such copy can stand in for the baseline
// one. It calls no inline function of the decoder's header (those would come out as copies compiled
// for the including file); the out-of-line reader steps are the baseline ones.
#pragma once

#include <cstdint>
#include <cstring>

#include "app/jpeg/JpegDecoderContext.h"

namespace JpegDec {

// The DC difference through the table walk, for codes the fast table does not hold.
int decodeDcSlow(BitReader& br, const HuffDerived& dc);
// The block decoder below as compiled for the baseline and for BMI1/2 and LZCNT (only where
// JpegLanes::bmi2() says so).
int decodeBlockHuff(MJpegDecodeContext* s, BitReader& br, int sc, int16_t* coef);
int decodeBlockHuffBmi2(MJpegDecodeContext* s, BitReader& br, int sc, int16_t* coef);

namespace {

// The value of s magnitude bits v (T.81 F.12), s at least 1.
inline int extendBits(uint32_t v, int s) {
    return v < (1u << (s - 1)) ? static_cast<int>(v) - (1 << s) + 1 : static_cast<int>(v);
}

// One block of a sequential Huffman scan into coef (natural order, raw values, zeroed by the
// caller); returns the number of coefficients in zig-zag order up to the last one coded, so 1 for
// a block of DC alone. Codes of up to kFastBits bits come with their magnitude bits from the fast
// table in one step; every symbol starts with at least 32 bits in the buffer, which covers the
// longest code and its magnitude.
inline int decodeBlockHuffIn(MJpegDecodeContext* s, BitReader& br, int sc, int16_t* coef) {
    // The reader's state in locals for the block, its n valid bits at the top of acc (the bits
    // below them are either zero or the stream's next bits); the out-of-line calls see it synced.
    uint64_t acc;
    int n;
    const uint8_t* p;
    const uint8_t* limit = nullptr;  // eight bytes load at once while p <= limit
    auto reload = [&]() {
        n = br.bits;
        acc = n ? br.buf << (64 - n) : 0;
        p = br.p;
        limit = (br.marker == 0 && br.end - p >= 8) ? br.end - 8 : nullptr;
    };
    auto sync = [&]() {
        br.buf = n ? acc >> (64 - n) : 0;
        br.bits = n;
        br.p = p;
    };
    reload();
    // at least 32 bits; called below 32
    auto refill = [&]() {
        if (limit && p <= limit) {
            uint64_t w;
            memcpy(&w, p, 8);
            if ((((~w) - 0x0101010101010101ull) & w & 0x8080808080808080ull) == 0) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
                w = __builtin_bswap64(w);
#endif
                acc |= w >> n;
                const int take = (63 - n) >> 3;
                p += take;
                n += 8 * take;
                return;
            }
        }
        sync();
        br.fill();
        reload();
    };
    auto look = [&]() { return static_cast<uint32_t>(acc >> (64 - kFastBits)); };
    auto consume = [&](int len) {
        acc <<= len;
        n -= len;
    };

    Component& c = s->comp[s->scan[sc].index];
    const HuffDerived& dc = s->dcDerived[s->scan[sc].dcTbl];
    if (n < 32) refill();
    uint32_t e = dc.fast[look()];
    int diff;
    if (e & kFastValue) {
        consume(static_cast<int>(e & kFastLen));
        diff = (static_cast<int32_t>(e) >> 16);
    } else {
        sync();
        diff = decodeDcSlow(br, dc);
        reload();
    }
    c.dcPred += diff;
    coef[0] = static_cast<int16_t>(c.dcPred);
    const HuffDerived& ac = s->acDerived[s->scan[sc].acTbl];
    int k = 1;
    for (; k < 64; ++k) {
        if (n < 32) refill();
        e = ac.fast[look()];
        if (e & kFastValue) {
            consume(static_cast<int>(e & kFastLen));
            k += (static_cast<int>((e >> 8) & 15));
            if (k > 63) break;
            coef[kZigzag[k]] = static_cast<int16_t>((static_cast<int32_t>(e) >> 16));
            continue;
        }
        if (e & kFastEnd) {
            consume(static_cast<int>(e & kFastLen));
            break;
        }
        int r, sz;
        if (e & kFastLen) {
            consume(static_cast<int>(e & kFastLen));
            r = (static_cast<int>((e >> 8) & 15));
            sz = (static_cast<int>((e >> 12) & 15));
        } else {
            sync();
            const int rs = br.decode(ac);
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
    if (br.bits < br.padBits) {
        br.overrun = true;
        br.padBits = br.bits;
    }
    return k > 63 ? 64 : k;
}

}  // namespace
}  // namespace JpegDec
