// Message digests of the security unit over OpenSSL's EVP digests.
#include "app/infra/SecurityUnit.h"

#include "app/infra/SecUnitConsole.h"

#include <openssl/evp.h>

#include <cstdlib>

struct SecUnitHASH {
    EVP_MD_CTX* ctx;
};

namespace {
const EVP_MD* digestOf(int method) {
    switch (method) {
        case SECUNIT_HASH_MD5:
            return EVP_md5();
        case SECUNIT_HASH_SHA1:
            return EVP_sha1();
        case SECUNIT_HASH_SHA256:
            return EVP_sha256();
        case SECUNIT_HASH_SHA512:
            return EVP_sha512();
        default:
            return nullptr;
    }
}
}  // namespace

extern "C" {

SecUnitHASH* SecUnit_HashCreate(int method) {
    const EVP_MD* md = digestOf(method);
    if (md == nullptr) {
        SECUNIT_PRINT("undefined hash method:%d.", method);
        return nullptr;
    }
    SecUnitHASH* hash = static_cast<SecUnitHASH*>(std::calloc(1, sizeof(SecUnitHASH)));
    if (hash == nullptr) {
        SECUNIT_ALARM("malloc failed, size:%d", static_cast<int>(sizeof(SecUnitHASH)));
        return nullptr;
    }
    hash->ctx = EVP_MD_CTX_new();
    if (hash->ctx == nullptr || EVP_DigestInit_ex(hash->ctx, md, nullptr) != 1) {
        char err[512];
        SECUNIT_PRINT("digest init failed, errMsg:%s",
                      Zorvan::Infra::Detail::secUnitOpenSslError(err, sizeof err));
        SecUnit_HashDestroy(hash);
        return nullptr;
    }
    return hash;
}

int SecUnit_HashUpdate(SecUnitHASH* hash, const void* data, size_t len) {
    if (hash == nullptr || data == nullptr) {
        SECUNIT_PRINT("param invalid, pSecUnitHASH:%p, data:%p", static_cast<void*>(hash), data);
        return -1;
    }
    if (EVP_DigestUpdate(hash->ctx, data, len) != 1) {
        char err[512];
        SECUNIT_PRINT("hash update failed, errMsg:%s",
                      Zorvan::Infra::Detail::secUnitOpenSslError(err, sizeof err));
        return -1;
    }
    return 0;
}

int SecUnit_HashFinal(SecUnitHASH* hash, int outCap, unsigned char* out) {
    if (hash == nullptr || out == nullptr) {
        SECUNIT_PRINT("param invalid, pSecUnitHASH:%p, data:%p", static_cast<void*>(hash),
                      static_cast<void*>(out));
        return -1;
    }
    int size = EVP_MD_CTX_get_size(hash->ctx);
    if (size <= 0) {
        SECUNIT_PRINT("inner error.");
        return -1;
    }
    if (outCap < size) {
        SECUNIT_PRINT("out buf len invalid, need:%d, cur:%d", size, outCap);
        return -1;
    }
    unsigned int written = 0;
    if (EVP_DigestFinal_ex(hash->ctx, out, &written) != 1 || static_cast<int>(written) != size) {
        char err[512];
        SECUNIT_PRINT("digest final failed, errMsg:%s",
                      Zorvan::Infra::Detail::secUnitOpenSslError(err, sizeof err));
        return -1;
    }
    return size;
}

void SecUnit_HashDestroy(SecUnitHASH* hash) {
    if (hash == nullptr) return;
    EVP_MD_CTX_free(hash->ctx);
    std::free(hash);
}

}  // extern "C"
