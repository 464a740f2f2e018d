// The record-file digest: an MD5 behind a small table of operations, and recordKeyDigest, which
// chains MD5 over 32-byte pieces of a text, mixing in one character of the built-in digest text
// (SecurityKeyMaterial.h) per piece. The plate-list files derive their AES key from the result.
#pragma once

#include <cstdint>

namespace Zorvan {
namespace Infra {
namespace Detail {
struct Md5State;
}
}  // namespace Infra
}  // namespace Zorvan

struct EncryptHandler {
    void (*init)(Zorvan::Infra::Detail::Md5State* state);
    void (*update)(EncryptHandler* handler, const void* data, uint32_t count);
    // Finishes once; every later call without an update gives the same 16 bytes.
    void (*final)(EncryptHandler* handler, unsigned char* out16);
    // The same as 32 lower-case hex characters, not terminated.
    void (*finalHex)(EncryptHandler* handler, char* out32);
    Zorvan::Infra::Detail::Md5State* state;
};

// Null (after "Encrypt Handler malloc failed!") when memory is short.
EncryptHandler* newEncryptHandler();
void freeEncryptHandler(EncryptHandler* handler);

// Writes 32 hex characters (no terminator) and returns 32; 0 for a null or short output, an empty
// input or no memory.
int recordKeyDigest(char* out, unsigned outCap, const char* input, unsigned inputLen,
                    int startIndex);
