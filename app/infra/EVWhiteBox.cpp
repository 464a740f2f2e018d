#include "app/infra/EVWhiteBox.h"

#include "app/infra/SecUnitConsole.h"
#include "app/infra/SecurityKeyMaterial.h"
#include "app/infra/SecurityUnit.h"
#include "shared/base/Log.h"

#include <openssl/evp.h>

#include <climits>
#include <cstdlib>
#include <cstring>

struct EVWhiteBoxAesCipher {
    int type;
    int bits;
    int direction;
    EVP_CIPHER_CTX* ctx;
    const EVP_CIPHER* cipher;
};

namespace {

const char* const kRevision = "1";

#define WB_LOG(level, function, ...)                                                            \
    do {                                                                                        \
        if ((level) <= ::Zorvan::Infra::getLogLevel())                                          \
            Infra_logFilter((level), "SecurityUnit", __FILE__, (function), __LINE__, kRevision, \
                            __VA_ARGS__);                                                       \
    } while (0)
#define WB_ERROR(...) WB_LOG(2, __FUNCTION__, __VA_ARGS__)
#define WB_WARN(...) WB_LOG(3, __FUNCTION__, __VA_ARGS__)

constexpr int kRandomLen = 64;
constexpr int kIvLen = 16;

// The key of one init: factor 0 is the second half of the factor block, factor 1 the first.
unsigned char* EVWhiteBox_GetKey(const EVWhiteBoxAesCipher* cipher, const unsigned char* random) {
    const int keySize = cipher->bits / 8;
    unsigned char* key = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(keySize), 1));
    if (key == nullptr) {
        WB_ERROR("malloc failed\n");
        return nullptr;
    }
    unsigned char salt[kRandomLen];
    std::memcpy(salt, random, kRandomLen);
    const unsigned char* block = Zorvan::Infra::Security::keyMaterial().whiteBoxFactors;
    const SecUnitKeyFactor factors[2] = {{block + 64, 64}, {block, 64}};
    int result = getDerivationKeyByECE1(1, factors, 2, salt, 1, cipher->bits, key);
    std::memset(salt, 0, sizeof salt);
    if (result != 0) {
        WB_WARN("getDerivationKeyByECE1 failed\n");
        std::free(key);
        return nullptr;
    }
    return key;
}

const char* sslError(char* buf, size_t cap) {
    return Zorvan::Infra::Detail::secUnitOpenSslError(buf, cap);
}

}  // namespace

extern "C" {

EVWhiteBoxAesCipher* EVWhiteBox_CreateAesCipher(unsigned int type) {
    EVWhiteBoxAesCipher* cipher =
        static_cast<EVWhiteBoxAesCipher*>(std::calloc(1, sizeof(EVWhiteBoxAesCipher)));
    if (cipher == nullptr) {
        WB_ERROR("Malloc failed\n");
        return nullptr;
    }
    if (type != EVWHITEBOX_CIPHER_AES) {
        WB_LOG(3, "setAesOption", "unknow AES cipher,cipher:%d\n", static_cast<int>(type));
        WB_WARN("set AES option failed\n");
        std::free(cipher);
        return nullptr;
    }
    cipher->type = EVWHITEBOX_CIPHER_AES;
    cipher->bits = 256;
    cipher->cipher = EVP_aes_256_ofb();
    cipher->ctx = EVP_CIPHER_CTX_new();
    if (cipher->ctx == nullptr) {
        WB_ERROR("malloc failed\n");
        std::free(cipher);
        return nullptr;
    }
    return cipher;
}

int EVWhiteBox_AesInit(EVWhiteBoxAesCipher* cipher, const unsigned char* random, int randomLen,
                       const unsigned char* iv, int ivLen, int direction) {
    if (cipher == nullptr || random == nullptr || iv == nullptr || randomLen != kRandomLen ||
        ivLen != kIvLen) {
        WB_WARN("params is invalid, aesCipher:%p, random:%p, randomLen:%d, iv:%p, ivLen:%d\n",
                static_cast<void*>(cipher), static_cast<const void*>(random), randomLen,
                static_cast<const void*>(iv), ivLen);
        return -1;
    }
    EVP_CIPHER_CTX_reset(cipher->ctx);
    cipher->direction = direction;

    unsigned char* key = EVWhiteBox_GetKey(cipher, random);
    if (key == nullptr) {
        WB_WARN("factor is invalid, EVWhiteBox_GetKey failed\n");
        return -1;
    }
    int ok = direction == 0 ? EVP_EncryptInit_ex(cipher->ctx, cipher->cipher, nullptr, key, iv)
                            : EVP_DecryptInit_ex(cipher->ctx, cipher->cipher, nullptr, key, iv);
    std::memset(key, 0, static_cast<size_t>(cipher->bits / 8));
    std::free(key);
    if (ok != 1) {
        char err[512];
        WB_WARN("EVP_Init failed, openssl err msg:%s.\n", sslError(err, sizeof err));
        return -1;
    }
    return 0;
}

int EVWhiteBox_AesUpdate(EVWhiteBoxAesCipher* cipher, const unsigned char* inData,
                         uint64_t inDataLen, unsigned char* outData, uint64_t outDataLen) {
    // OFB writes exactly its input length; a larger input than the output (or than EVP's int
    // lengths) would overrun the caller's buffer.
    if (cipher == nullptr || inData == nullptr || outData == nullptr || inDataLen == 0 ||
        outDataLen == 0 || outDataLen < inDataLen || inDataLen > static_cast<uint64_t>(INT_MAX)) {
        WB_WARN(
            "params is invalid, aesCipher:%p, inData:%p, inDataLen:%llu, outData:%p, "
            "outDataLen:%llu\n",
            static_cast<void*>(cipher), static_cast<const void*>(inData),
            static_cast<unsigned long long>(inDataLen), static_cast<void*>(outData),
            static_cast<unsigned long long>(outDataLen));
        return -1;
    }
    int written = 0;
    int ok = cipher->direction == 0 ? EVP_EncryptUpdate(cipher->ctx, outData, &written, inData,
                                                        static_cast<int>(inDataLen))
                                    : EVP_DecryptUpdate(cipher->ctx, outData, &written, inData,
                                                        static_cast<int>(inDataLen));
    if (ok != 1) {
        char err[512];
        WB_WARN("EVP_update failed, openssl err msg:%s.\n", sslError(err, sizeof err));
        return -1;
    }
    return written;
}

int EVWhiteBox_AesFinal(EVWhiteBoxAesCipher* cipher, unsigned char* outData, uint64_t outDataLen) {
    if (cipher == nullptr || outData == nullptr || outDataLen < 16) {
        WB_WARN("params is invalid, aesCipher:%p, outData:%p, outDataLen:%llu\n",
                static_cast<void*>(cipher), static_cast<void*>(outData),
                static_cast<unsigned long long>(outDataLen));
        return -1;
    }
    int written = 0;
    int ok = cipher->direction == 0 ? EVP_EncryptFinal_ex(cipher->ctx, outData, &written)
                                    : EVP_DecryptFinal_ex(cipher->ctx, outData, &written);
    if (ok != 1) {
        char err[512];
        WB_WARN("EVP_Final failed, openssl err msg:%s.\n", sslError(err, sizeof err));
        return -1;
    }
    return written;
}

void EVWhiteBox_DestroyAesCipher(EVWhiteBoxAesCipher* cipher) {
    if (cipher == nullptr) return;
    EVP_CIPHER_CTX_free(cipher->ctx);
    std::free(cipher);
}

}  // extern "C"
