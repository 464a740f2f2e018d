// MD5 as published (RFC 1321), shared by CMd5 and the record-file digest. Private to app/infra.
#pragma once

#include <cstdint>

namespace Zorvan {
namespace Infra {
namespace Detail {

struct Md5State {
    uint32_t state[4];
    uint32_t count[2];  // message length in bits, low word first
    uint8_t buffer[64];
    uint8_t digest[16];
    int finished;
};

void md5Init(Md5State& md5);
// After a finished digest the next update starts a new message.
void md5Update(Md5State& md5, const uint8_t* data, uint32_t length);
// Pads and computes the digest once (chaining words, length and buffer are wiped); later calls
// keep the digest.
void md5Finish(Md5State& md5);
// 32 lower-case hex characters, no terminator.
void md5Hex(const uint8_t digest[16], char* out);

}  // namespace Detail
}  // namespace Infra
}  // namespace Zorvan
