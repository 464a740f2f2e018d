#include "app/infra/Md5Core.h"

#include <openssl/evp.h>

#include <cstring>

namespace Zorvan {
namespace Infra {
namespace Detail {

bool md5Init(Md5State& md5) {
    md5.finished = 0;
    std::memset(md5.digest, 0, sizeof md5.digest);
    if (md5.context == nullptr) md5.context = EVP_MD_CTX_new();
    if (md5.context != nullptr && EVP_DigestInit_ex(md5.context, EVP_md5(), nullptr) == 1)
        return true;
    md5Release(md5);
    return false;
}

void md5Update(Md5State& md5, const uint8_t* data, uint32_t length) {
    if (data == nullptr || length == 0) return;
    if (md5.finished && !md5Init(md5)) return;
    // Without a context (OpenSSL out of memory) the message is lost: its digest comes out zero.
    if (md5.context != nullptr && EVP_DigestUpdate(md5.context, data, length) != 1) md5Release(md5);
}

void md5Finish(Md5State& md5) {
    if (md5.finished) return;
    std::memset(md5.digest, 0, sizeof md5.digest);
    if (md5.context != nullptr) {
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(md5.context, md5.digest, &length) != 1 ||
            length != sizeof md5.digest)
            std::memset(md5.digest, 0, sizeof md5.digest);
    }
    // Freeing the context cleanses its chaining words, length and buffer.
    md5Release(md5);
    md5.finished = 1;
}

void md5Release(Md5State& md5) {
    EVP_MD_CTX_free(md5.context);
    md5.context = nullptr;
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
