// The composition step keeps one SHA-256 context running across its blocks (each digest taken
// without a fresh start), which only the low-level SHA-256 interface can do.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "app/infra/KeyDerivation.h"

#include "app/infra/SecUnitConsole.h"

#include <openssl/sha.h>

#include <cstdlib>
#include <cstring>

namespace Zorvan {
namespace Infra {
namespace Detail {

int radomExtraction(const SecUnitKeyFactor* factors, int n, const unsigned char* salt,
                    int saltCount, unsigned char* extracted) {
    for (int i = 0; i < n; ++i) {
        unsigned char* mac = nullptr;
        int len = SecUnit_HashMac(SECUNIT_HMAC_SHA512, salt + (i % saltCount) * kdfSaltBlock,
                                  kdfSaltBlock, factors[i].data,
                                  static_cast<size_t>(factors[i].len), &mac);
        if (len != kdfSaltBlock) {
            std::free(mac);
            SECUNIT_PRINT("HMAC failed");
            return -1;
        }
        std::memcpy(extracted + i * kdfSaltBlock, mac, kdfSaltBlock);
        std::free(mac);
    }
    return 0;
}

int keyComposeECE1(const unsigned char* extracted, int n, unsigned char* composed) {
    SHA256_CTX ctx;
    SHA256_Init(&ctx);
    unsigned char inverted[kdfSaltBlock];
    for (int i = 0; i < n; ++i) {
        int partner = (i % 2 == 0) ? (i + n - 1) % n : (i + 1) % n;
        for (int j = 0; j < n; ++j) {
            if (j == i) continue;
            const unsigned char* block = extracted + j * kdfSaltBlock;
            if (j == partner) {
                for (int k = 0; k < kdfSaltBlock; ++k)
                    inverted[k] = static_cast<unsigned char>(~block[k]);
                SHA256_Update(&ctx, inverted, kdfSaltBlock);
            } else {
                SHA256_Update(&ctx, block, kdfSaltBlock);
            }
        }
        SHA256_Final(composed + i * kdfComposeBlock, &ctx);
    }
    std::memset(inverted, 0, sizeof inverted);
    std::memset(&ctx, 0, sizeof ctx);
    return 0;
}

int keyExpansionECE1(const unsigned char* composed, int n, int keyLen, unsigned char* key) {
    if (keyLen != 256) {
        SECUNIT_PRINT("keyLen:%d not support.", keyLen);
        return -1;
    }
    if (n < 2 || n > 6) {
        SECUNIT_PRINT("factorsCount:%d not support.", n);
        return -1;
    }
    SecUnitHASH* hash = SecUnit_HashCreate(SECUNIT_HASH_SHA256);
    if (hash == nullptr) {
        SECUNIT_PRINT("create hash handle fail");
        return -1;
    }
    unsigned char part[16];
    for (int i = 0; i < n; ++i) {
        const unsigned char* self = composed + i * kdfComposeBlock;
        const unsigned char* next = composed + ((i + 1) % n) * kdfComposeBlock + 16;
        for (int k = 0; k < 16; ++k) part[k] = self[k] ^ next[k];
        if (SecUnit_HashUpdate(hash, part, sizeof part) != 0) SECUNIT_PRINT("hash update fail");
    }
    std::memset(part, 0, sizeof part);
    int size = SecUnit_HashFinal(hash, 32, key);
    SecUnit_HashDestroy(hash);
    if (size != 32) {
        SECUNIT_PRINT("hash final fail");
        return -1;
    }
    return 0;
}

}  // namespace Detail
}  // namespace Infra
}  // namespace Zorvan

namespace {
int checkArguments(int version, const SecUnitKeyFactor* factors, int n, const unsigned char* salt,
                   int saltCount, int keyLen, const unsigned char* keyBuf) {
    if (factors == nullptr || n < 2 || n > 6) {
        SECUNIT_PRINT("the factor is invalid, the count:%d.", n);
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        if (factors[i].data == nullptr || factors[i].len < 1) {
            SECUNIT_PRINT("the factor is null. i:%d", i);
            return -2;
        }
    }
    if (salt == nullptr || saltCount < 1) {
        SECUNIT_PRINT("the salt is invalid, the count:%d.", saltCount);
        return -3;
    }
    if (version != 1) {
        SECUNIT_PRINT("the hash version not support. version:%d", version);
        return -4;
    }
    if (keyBuf == nullptr || (keyLen != 256 && keyLen != 512 && keyLen != 1024 && keyLen != 2048)) {
        SECUNIT_PRINT("the keyBuf or key len not support. len:%d", keyLen);
        return -5;
    }
    return 0;
}
}  // namespace

extern "C" int getDerivationKeyByECE1(int version, const SecUnitKeyFactor* factors,
                                      int factorsCount, const unsigned char* salt, int saltCount,
                                      int keyLen, unsigned char* keyBuf) {
    using namespace Zorvan::Infra::Detail;
    int code = checkArguments(version, factors, factorsCount, salt, saltCount, keyLen, keyBuf);
    if (code != 0) {
        SECUNIT_PRINT("the input argument is wrong, the error:%d.", code);
        return code;
    }
    const unsigned extractedSize = static_cast<unsigned>(factorsCount * kdfSaltBlock);
    unsigned char* extracted = static_cast<unsigned char*>(std::calloc(extractedSize, 1));
    if (extracted == nullptr) {
        SECUNIT_ALARM("malloc hashSalt:%u failed.", extractedSize);
        return -1;
    }
    if (radomExtraction(factors, factorsCount, salt, saltCount, extracted) != 0) {
        SECUNIT_PRINT("radomExtraction failed.");
        std::memset(extracted, 0, extractedSize);
        std::free(extracted);
        return -6;
    }
    const unsigned composedSize = static_cast<unsigned>(factorsCount * kdfComposeBlock);
    unsigned char* composed = static_cast<unsigned char*>(std::calloc(composedSize, 1));
    if (composed == nullptr) {
        SECUNIT_ALARM("malloc keyCombination:%u failed.", composedSize);
        std::memset(extracted, 0, extractedSize);
        std::free(extracted);
        return -1;
    }
    keyComposeECE1(extracted, factorsCount, composed);
    int result = keyExpansionECE1(composed, factorsCount, keyLen, keyBuf);
    if (result != 0) {
        SECUNIT_PRINT("keyExpansionECE1 failed");
        SECUNIT_PRINT("keyExpansionECE1 failed.");
    }
    // Intermediate key material does not outlive the call.
    std::memset(extracted, 0, extractedSize);
    std::memset(composed, 0, composedSize);
    std::free(extracted);
    std::free(composed);
    return result == 0 ? 0 : -1;
}
