#include "app/infra/SecurityUnit.h"

#include "app/infra/SecUnitConsole.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <climits>
#include <cstdlib>

extern "C" int SecUnit_HashMac(int method, const unsigned char* data, size_t dataLen,
                               const unsigned char* key, size_t keyLen, unsigned char** outData) {
    if (data == nullptr || key == nullptr || outData == nullptr) {
        SECUNIT_PRINT("param invalid. data:%p, key:%p, outData:%p", static_cast<const void*>(data),
                      static_cast<const void*>(key), static_cast<void*>(outData));
        return -1;
    }
    const EVP_MD* md = method == SECUNIT_HMAC_MD5      ? EVP_md5()
                       : method == SECUNIT_HMAC_SHA1   ? EVP_sha1()
                       : method == SECUNIT_HMAC_SHA256 ? EVP_sha256()
                       : method == SECUNIT_HMAC_SHA512 ? EVP_sha512()
                                                       : nullptr;
    if (md == nullptr) {
        SECUNIT_PRINT("undefined hash method:%d.", method);
        return -1;
    }
    int size = EVP_MD_get_size(md);
    if (size <= 0) {
        SECUNIT_PRINT("inner error.");
        return -1;
    }
    unsigned char* out = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(size), 1));
    if (out == nullptr) {
        SECUNIT_ALARM("malloc failed. size:%d", size);
        return -1;
    }
    unsigned int written = 0;
    if (keyLen > static_cast<size_t>(INT_MAX) ||
        HMAC(md, key, static_cast<int>(keyLen), data, dataLen, out, &written) == nullptr) {
        char err[512];
        SECUNIT_PRINT("hmac failed, errMsg:%s",
                      Zorvan::Infra::Detail::secUnitOpenSslError(err, sizeof err));
        std::free(out);
        *outData = nullptr;
        return -1;
    }
    *outData = out;
    return size;
}
