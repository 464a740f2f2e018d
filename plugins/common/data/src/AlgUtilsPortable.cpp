// Portable operator bodies this library carries itself: CRC-32 (the model reader checks its files
// with it before any kernel library is registered), transpose, the 16-to-8-bit mapping and the
// GMM2 placeholder. The other portable bodies come from the kernel libraries, merged into the
// portable kind's record by their registration functions.
#include <cstdint>
#include <cstring>

#include "plugins/common/data/src/AlgUtilsPortableUnit.h"

namespace {

// ---- CRC-32 (reflected polynomial 0xEDB88320), eight bytes per step with slicing tables.

struct CrcTables {
    uint32_t t[8][256];
    CrcTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
};

const CrcTables kCrc;

inline uint32_t crcByte(uint32_t c, uint8_t b) {
    return kCrc.t[0][(c ^ b) & 0xFF] ^ (c >> 8);
}

// One little-endian 8-byte word through the eight tables.
inline uint32_t crcWord(uint32_t c, const uint8_t* p) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= c;
    return kCrc.t[7][lo & 0xFF] ^ kCrc.t[6][(lo >> 8) & 0xFF] ^ kCrc.t[5][(lo >> 16) & 0xFF] ^
           kCrc.t[4][lo >> 24] ^ kCrc.t[3][hi & 0xFF] ^ kCrc.t[2][(hi >> 8) & 0xFF] ^
           kCrc.t[1][(hi >> 16) & 0xFF] ^ kCrc.t[0][hi >> 24];
}

// a(x) * b(x) modulo the polynomial, bit-reflected.
uint32_t multModP(uint32_t a, uint32_t b) {
    uint32_t m = 1u << 31, p = 0;
    for (;;) {
        if (a & m) {
            p ^= b;
            if ((a & (m - 1)) == 0) break;
        }
        m >>= 1;
        b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return p;
}

// x^(8 n) modulo the polynomial: the operator that moves a CRC past n zero bytes.
uint32_t zerosOperator(uint64_t n) {
    uint32_t x2n[64];
    uint32_t p = 1u << 30;  // x^1
    for (int k = 0; k < 64; ++k) {
        x2n[k] = p;
        p = multModP(p, p);
    }
    uint32_t r = 1u << 31;  // x^0
    for (int k = 3; n; n >>= 1, ++k)
        if (n & 1) r = multModP(x2n[k], r);
    return r;
}

constexpr uint64_t kLanes = 4;
constexpr uint64_t kLaneMin = 4096;

// Short buffers byte by byte; longer ones byte by byte up to an 8-byte address, then one
// little-endian word per step through the eight tables, then the tail. Long runs of words are
// cut into four lanes stepped side by side and joined by the CRC's linearity
// (crc(A B) = crc(A) moved past |B| zero bytes, xor crc(B)): the same value, without waiting on
// one chain of table look-ups.
int crc32Portable(IAlgUtils*, const uint8_t* buf, uint64_t len, uint32_t* crc) {
    uint32_t c = ~*crc;
    if (len > 64) {
        while ((reinterpret_cast<uintptr_t>(buf) & 7u) != 0) {
            c = crcByte(c, *buf++);
            --len;
        }
        const uint64_t lane = (len / (8 * kLanes)) * 8;
        if (lane >= kLaneMin) {
            uint32_t r[kLanes] = {c, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
            for (uint64_t off = 0; off < lane; off += 8) {
                r[0] = crcWord(r[0], buf + off);
                r[1] = crcWord(r[1], buf + lane + off);
                r[2] = crcWord(r[2], buf + 2 * lane + off);
                r[3] = crcWord(r[3], buf + 3 * lane + off);
            }
            const uint32_t shift = zerosOperator(lane);
            uint32_t whole = ~r[0];
            for (uint64_t k = 1; k < kLanes; ++k) whole = multModP(shift, whole) ^ ~r[k];
            c = ~whole;
            buf += kLanes * lane;
            len -= kLanes * lane;
        }
        while (len >= 8) {
            c = crcWord(c, buf);
            buf += 8;
            len -= 8;
        }
    }
    while (len--) c = crcByte(c, *buf++);
    *crc = ~c;
    return 0;
}

const AlgUnitOps kBuiltin = [] {
    AlgUnitOps ops;
    ops.CRC32 = &crc32Portable;
    ops.Transpose = &Transpose_common;
    ops.Bit16ToBit8 = &Bit16ToBit8_c;
    ops.GMM2_IVE = &GMM2_IVE_placeholder;
    return ops;
}();

}  // namespace

const AlgUnitOps& AlgUtils_BuiltinPortableOps() {
    return kBuiltin;
}
