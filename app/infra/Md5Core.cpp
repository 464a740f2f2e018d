#include "app/infra/Md5Core.h"

#include <cstring>

namespace Zorvan {
namespace Infra {
namespace Detail {
namespace {

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

void transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
               uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        uint32_t next = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kSine[i] + x[g], kShift[i]);
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void absorb(Md5State& md5, const uint8_t* data, uint32_t length) {
    uint32_t index = (md5.count[0] >> 3) & 0x3F;
    uint32_t low = md5.count[0] + (length << 3);
    if (low < md5.count[0]) ++md5.count[1];
    md5.count[0] = low;
    md5.count[1] += length >> 29;
    uint32_t room = 64 - index;
    uint32_t i = 0;
    if (length >= room) {
        std::memcpy(md5.buffer + index, data, room);
        transform(md5.state, md5.buffer);
        for (i = room; i + 63 < length; i += 64) transform(md5.state, data + i);
        index = 0;
    }
    std::memcpy(md5.buffer + index, data + i, length - i);
}

}  // namespace

void md5Init(Md5State& md5) {
    md5.state[0] = 0x67452301;
    md5.state[1] = 0xefcdab89;
    md5.state[2] = 0x98badcfe;
    md5.state[3] = 0x10325476;
    md5.count[0] = md5.count[1] = 0;
    std::memset(md5.buffer, 0, sizeof md5.buffer);
    md5.finished = 0;
}

void md5Update(Md5State& md5, const uint8_t* data, uint32_t length) {
    if (data == nullptr || length == 0) return;
    if (md5.finished) md5Init(md5);
    absorb(md5, data, length);
}

void md5Finish(Md5State& md5) {
    if (md5.finished) return;
    uint8_t bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = uint8_t(md5.count[0] >> (8 * i));
        bits[4 + i] = uint8_t(md5.count[1] >> (8 * i));
    }
    static const uint8_t kPadding[64] = {0x80};
    uint32_t index = (md5.count[0] >> 3) & 0x3F;
    absorb(md5, kPadding, index < 56 ? 56 - index : 120 - index);
    absorb(md5, bits, 8);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) md5.digest[i * 4 + k] = uint8_t(md5.state[i] >> (8 * k));
    std::memset(md5.state, 0, sizeof md5.state);
    std::memset(md5.count, 0, sizeof md5.count);
    std::memset(md5.buffer, 0, sizeof md5.buffer);
    md5.finished = 1;
}

void md5Hex(const uint8_t digest[16], char* out) {
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out[i * 2] = kHex[digest[i] >> 4];
        out[i * 2 + 1] = kHex[digest[i] & 0x0F];
    }
}

}  // namespace Detail
}  // namespace Infra
}  // namespace Zorvan
