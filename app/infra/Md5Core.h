// MD5 (RFC 1321) over OpenSSL's EVP digest, shared by CMd5 and the record-file digest. Private to
// app/infra.
//
// A state holds the digest context only while a message is open: finishing it frees the context,
// which wipes the chaining words, the length and the buffered input, and keeps the 16-byte digest.
#pragma once

#include <cstdint>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace Zorvan {
namespace Infra {
namespace Detail {

struct Md5State {
    EVP_MD_CTX* context;  // null while finished (or before the first message)
    uint8_t digest[16];
    int finished;
};

// Starts a new message (a zero-filled state is a valid start); false when OpenSSL has no context.
bool md5Init(Md5State& md5);
// After a finished digest the next update starts a new message.
void md5Update(Md5State& md5, const uint8_t* data, uint32_t length);
// Computes the digest once and wipes the message state; later calls keep the digest.
void md5Finish(Md5State& md5);
// Frees what an open message holds; the state may be started again.
void md5Release(Md5State& md5);
// 32 lower-case hex characters, no terminator.
void md5Hex(const uint8_t digest[16], char* out);

}  // namespace Detail
}  // namespace Infra
}  // namespace Zorvan
