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

// Short buffers byte by byte; longer ones byte by byte up to an 8-byte address, then one
// little-endian word per step through the eight tables, then the tail.
int crc32Portable(IAlgUtils*, const uint8_t* buf, uint64_t len, uint32_t* crc) {
    uint32_t c = ~*crc;
    if (len > 64) {
        while ((reinterpret_cast<uintptr_t>(buf) & 7u) != 0) {
            c = crcByte(c, *buf++);
            --len;
        }
        while (len >= 8) {
            uint32_t lo, hi;
            std::memcpy(&lo, buf, 4);
            std::memcpy(&hi, buf + 4, 4);
            lo ^= c;
            c = kCrc.t[7][lo & 0xFF] ^ kCrc.t[6][(lo >> 8) & 0xFF] ^ kCrc.t[5][(lo >> 16) & 0xFF] ^
                kCrc.t[4][lo >> 24] ^ kCrc.t[3][hi & 0xFF] ^ kCrc.t[2][(hi >> 8) & 0xFF] ^
                kCrc.t[1][(hi >> 16) & 0xFF] ^ kCrc.t[0][hi >> 24];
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
