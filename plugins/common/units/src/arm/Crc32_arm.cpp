// CRC-32 (zlib's) with the processor's CRC32 instructions. Bytes up to an 8-byte address, words up
// to a 64-byte address, then blocks of 2048 bytes whose two halves run in two independent
// registers joined by a table shift across 1024 bytes, then 64-byte steps, words and bytes.
#include <cstring>

#include "platform/cpu/cpu_caps.h"
#include "platform/cpu/cpu_crc32.h"
#include "plugins/common/units/AlgUtilsArmKernels.h"

namespace {

// Entry v of table t: the register after 1024 zero bytes fed into v << 8t (no inversion).
struct ShiftTables {
    uint32_t t[4][256];
    ShiftTables() {
        uint32_t byteTable[256];
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            byteTable[i] = c;
        }
        for (int s = 0; s < 4; ++s)
            for (uint32_t v = 0; v < 256; ++v) {
                uint32_t r = v << (8 * s);
                for (int k = 0; k < 1024; ++k) r = byteTable[r & 0xFFu] ^ (r >> 8);
                t[s][v] = r;
            }
    }
    uint32_t shift(uint32_t r) const {
        return t[0][r & 0xFFu] ^ t[1][(r >> 8) & 0xFFu] ^ t[2][(r >> 16) & 0xFFu] ^ t[3][r >> 24];
    }
};

const ShiftTables& shiftTables() {
    static const ShiftTables tables;
    return tables;
}

inline uint64_t word(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

}  // namespace

int CRC32_arm(IAlgUtils*, const uint8_t* buf, uint64_t len, uint32_t* crc) {
    if ((kv_cpu_hwcap() & KV_HWCAP_CRC32) == 0) return ZVOP_EFAIL;
    uint32_t r = ~*crc;
    const uint64_t head = (8u - (reinterpret_cast<uintptr_t>(buf) & 7u)) & 7u;
    if (len <= head) {
        while (len--) r = kv_cpu_crc32b(r, *buf++);
        *crc = ~r;
        return 0;
    }
    for (uint64_t k = 0; k < head; ++k) r = kv_cpu_crc32b(r, *buf++);
    len -= head;
    while (len >= 8 && (reinterpret_cast<uintptr_t>(buf) & 63u) != 0) {
        r = kv_cpu_crc32d(r, word(buf));
        buf += 8;
        len -= 8;
    }
    uint64_t m = len & ~static_cast<uint64_t>(63);
    if (m >= 2048) {
        const uint64_t b = (m - 1024) & ~static_cast<uint64_t>(2047);
        const ShiftTables& tables = shiftTables();
        for (uint64_t off = 0; off < b; off += 2048) {
            const uint8_t* p = buf + off;
            uint32_t r2 = 0;
            for (uint64_t k = 0; k < 1024; k += 8) {
                r = kv_cpu_crc32d(r, word(p + k));
                r2 = kv_cpu_crc32d(r2, word(p + 1024 + k));
            }
            r = tables.shift(r) ^ r2;
        }
        buf += b;
        len -= b;
        m -= b;
    }
    for (; m >= 64; m -= 64, len -= 64, buf += 64)
        for (int k = 0; k < 64; k += 8) r = kv_cpu_crc32d(r, word(buf + k));
    for (; len >= 8; len -= 8, buf += 8) r = kv_cpu_crc32d(r, word(buf));
    while (len--) r = kv_cpu_crc32b(r, *buf++);
    *crc = ~r;
    return 0;
}
