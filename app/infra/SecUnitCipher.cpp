// AES of the security unit over OpenSSL's EVP ciphers (the low-level AES block functions are
// deprecated in OpenSSL 3; ECB, CBC and OFB without EVP padding give the same bytes).
#include "app/infra/SecurityUnit.h"

#include "app/infra/SecUnitConsole.h"
#include "app/infra/SecurityKeyMaterial.h"

#include <openssl/evp.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

struct SecUnitCipherInfo {
    int bits;
    char mode[16];
    unsigned char iv[16];
    int ivLen;
    int padding;
};

namespace {

constexpr size_t kBlock = 16;

enum class Kind { ecb, cbc, ofb };

Kind kindOf(const SecUnitCipherInfo* cipher) {
    if (std::strcmp(cipher->mode, "CBC") == 0) return Kind::cbc;
    if (std::strcmp(cipher->mode, "OFB") == 0) return Kind::ofb;
    return Kind::ecb;
}

bool validBits(int bits) {
    return bits == 128 || bits == 192 || bits == 256;
}

const EVP_CIPHER* evpCipher(Kind kind, int bits) {
    switch (kind) {
        case Kind::ecb:
            return bits == 128   ? EVP_aes_128_ecb()
                   : bits == 192 ? EVP_aes_192_ecb()
                                 : EVP_aes_256_ecb();
        case Kind::cbc:
            return bits == 128   ? EVP_aes_128_cbc()
                   : bits == 192 ? EVP_aes_192_cbc()
                                 : EVP_aes_256_cbc();
        case Kind::ofb:
            return bits == 128   ? EVP_aes_128_ofb()
                   : bits == 192 ? EVP_aes_192_ofb()
                                 : EVP_aes_256_ofb();
    }
    return nullptr;
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// The key set-up: a context ready to run, or null after the key message (OFB always encrypts).
CtxPtr expandKey(const SecUnitCipherInfo* cipher, Kind kind, const unsigned char* key,
                 bool encrypt) {
    unsigned char iv[kBlock];
    std::memcpy(iv, cipher->iv, kBlock);  // the handle's IV is never changed
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    bool ok = ctx &&
              EVP_CipherInit_ex(ctx.get(), evpCipher(kind, cipher->bits), nullptr, key,
                                kind == Kind::ecb ? nullptr : iv, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1;
    if (!ok) {
        char err[512];
        if (encrypt)
            SECUNIT_PRINT("AES set encrypt key failed, errMsg:%s",
                          Zorvan::Infra::Detail::secUnitOpenSslError(err, sizeof err));
        else
            SECUNIT_PRINT("AES set decrypt key failed, errMsg:%s",
                          Zorvan::Infra::Detail::secUnitOpenSslError(err, sizeof err));
        return nullptr;
    }
    return ctx;
}

// Runs the whole buffer through the context (in pieces that fit EVP's int lengths).
bool run(EVP_CIPHER_CTX* ctx, const unsigned char* in, size_t len, unsigned char* out) {
    constexpr size_t kStep = size_t(1) << 30;  // a multiple of the block size
    size_t done = 0;
    while (done < len) {
        size_t step = len - done < kStep ? len - done : kStep;
        int written = 0;
        if (EVP_CipherUpdate(ctx, out + done, &written, in + done, static_cast<int>(step)) != 1 ||
            static_cast<size_t>(written) != step) {
            char err[512];
            SECUNIT_PRINT("aes cipher failed, errMsg:%s",
                          Zorvan::Infra::Detail::secUnitOpenSslError(err, sizeof err));
            return false;
        }
        done += step;
    }
    return true;
}

bool validBlockOptions(const SecUnitCipherInfo* cipher, Kind kind, size_t len) {
    bool ok = validBits(cipher->bits) && cipher->padding >= SECUNIT_PADDING_ZERO &&
              cipher->padding <= SECUNIT_PADDING_NONE &&
              (cipher->padding != SECUNIT_PADDING_NONE || len % kBlock == 0) &&
              (kind != Kind::cbc || cipher->ivLen == static_cast<int>(kBlock));
    if (!ok)
        SECUNIT_PRINT("aes option invalid, mode:%s, bits:%d, padding:%d, ivLen:%d, len:%u",
                      cipher->mode, cipher->bits, cipher->padding, cipher->ivLen,
                      static_cast<unsigned>(len));
    return ok;
}

int encryptBlocks(SecUnitCipherInfo* cipher, Kind kind, const unsigned char* plain, size_t len,
                  const unsigned char* key, unsigned char* out, size_t outCap) {
    if (!validBlockOptions(cipher, kind, len)) return -1;
    CtxPtr ctx = expandKey(cipher, kind, key, true);
    if (!ctx) return -1;

    size_t encLen = cipher->padding == SECUNIT_PADDING_NONE ? len : len + (kBlock - len % kBlock);
    if (encLen < len || encLen > static_cast<size_t>(INT_MAX)) {
        if (kind == Kind::ecb)
            SECUNIT_PRINT("inner error, encLen:%u, flen:%u.", static_cast<unsigned>(encLen),
                          static_cast<unsigned>(len));
        else
            SECUNIT_PRINT("inner error, encLen:%u, flen:%u", static_cast<unsigned>(encLen),
                          static_cast<unsigned>(len));
        return -1;
    }
    if (outCap < encLen) {
        if (kind == Kind::ecb)
            SECUNIT_PRINT("the input buf is too short, the outDataLen:%u, encLen:%u.",
                          static_cast<unsigned>(outCap), static_cast<unsigned>(encLen));
        else
            SECUNIT_PRINT("the encode out buf is too short, the outDataLen:%u, encLen:%u",
                          static_cast<unsigned>(outCap), static_cast<unsigned>(encLen));
        return -1;
    }
    if (encLen == len) return run(ctx.get(), plain, len, out) ? static_cast<int>(encLen) : -1;

    unsigned char* padded = static_cast<unsigned char*>(std::calloc(encLen, 1));
    if (padded == nullptr) {
        if (kind == Kind::ecb)
            SECUNIT_ALARM("malloc failed, size:%d", static_cast<int>(encLen));
        else
            SECUNIT_ALARM("allocate memory failed. size:%u", static_cast<unsigned>(encLen));
        return -1;
    }
    std::memcpy(padded, plain, len);
    if (cipher->padding == SECUNIT_PADDING_COUNT)
        std::memset(padded + len, static_cast<int>(encLen - len), encLen - len);
    bool ok = run(ctx.get(), padded, encLen, out);
    std::free(padded);
    return ok ? static_cast<int>(encLen) : -1;
}

int decryptBlocks(SecUnitCipherInfo* cipher, Kind kind, const unsigned char* content, size_t len,
                  const unsigned char* key, unsigned char* out, size_t outCap) {
    if (len == 0 || len % kBlock != 0 || outCap < len || len > static_cast<size_t>(INT_MAX)) {
        SECUNIT_PRINT("param invalid, contentLen:%u, outDataLen:%u", static_cast<unsigned>(len),
                      static_cast<unsigned>(outCap));
        return -1;
    }
    if (!validBlockOptions(cipher, kind, len)) return -1;
    CtxPtr ctx = expandKey(cipher, kind, key, false);
    if (!ctx) return -1;
    if (!run(ctx.get(), content, len, out)) return -1;

    switch (cipher->padding) {
        case SECUNIT_PADDING_ZERO: {
            size_t count = 0;
            while (count < len - 1 && out[len - 1 - count] == 0) ++count;
            return static_cast<int>(count <= kBlock ? len - count : len);
        }
        case SECUNIT_PADDING_COUNT: {
            size_t value = out[len - 1];
            if (value < len) return static_cast<int>(value <= kBlock ? len - value : len);
            if (kind == Kind::ecb)
                SECUNIT_PRINT("decode failed, the dataLen:%u, input:%u",
                              static_cast<unsigned>(value), static_cast<unsigned>(len));
            else
                SECUNIT_PRINT("decode failed, the calculate padding:%u, input:%u.",
                              static_cast<unsigned>(value), static_cast<unsigned>(len));
            return -1;
        }
        default:
            return static_cast<int>(len);
    }
}

// OFB is a stream: the same operation (with the encryption key) in both directions.
int ofb(SecUnitCipherInfo* cipher, const unsigned char* in, size_t len, const unsigned char* key,
        unsigned char* out, size_t outCap) {
    if (cipher->ivLen != static_cast<int>(kBlock) || outCap < len || !validBits(cipher->bits) ||
        len > static_cast<size_t>(INT_MAX)) {
        SECUNIT_PRINT("aes option invalid, mode:%s, bits:%d, ivLen:%d, len:%u, outDataLen:%u",
                      cipher->mode, cipher->bits, cipher->ivLen, static_cast<unsigned>(len),
                      static_cast<unsigned>(outCap));
        return -1;
    }
    CtxPtr ctx = expandKey(cipher, Kind::ofb, key, true);
    if (!ctx) return -1;
    return run(ctx.get(), in, len, out) ? static_cast<int>(len) : -1;
}

}  // namespace

extern "C" {

SecUnitCipherInfo* SecUnit_CreateAesCipher(void) {
    SecUnitCipherInfo* cipher =
        static_cast<SecUnitCipherInfo*>(std::calloc(1, sizeof(SecUnitCipherInfo)));
    if (cipher == nullptr) {
        SECUNIT_ALARM("malloc failed, size:%d", static_cast<int>(sizeof(SecUnitCipherInfo)));
        return nullptr;
    }
    cipher->bits = 256;
    std::strcpy(cipher->mode, "CBC");
    std::memcpy(cipher->iv, Zorvan::Infra::Security::keyMaterial().aesDefaultIv, kBlock);
    cipher->ivLen = static_cast<int>(kBlock);
    cipher->padding = SECUNIT_PADDING_COUNT;
    return cipher;
}

SecUnitCipherInfo* SecUnit_SetAesOption(SecUnitCipherInfo* cipher, int mode, int bits,
                                        const unsigned char* iv, size_t ivLen, int padding) {
    bool created = false;
    if (cipher == nullptr) {
        cipher = SecUnit_CreateAesCipher();
        if (cipher == nullptr) {
            SECUNIT_PRINT("create aes cipher failed.");
            return nullptr;
        }
        created = true;
    }
    const char* text = mode == SECUNIT_AES_ECB   ? "ECB"
                       : mode == SECUNIT_AES_CBC ? "CBC"
                       : mode == SECUNIT_AES_OFB ? "OFB"
                                                 : nullptr;
    if (text == nullptr) {
        SECUNIT_PRINT("cipherMode is undefined. mode:%d", mode);
        if (created) SecUnit_DestroyAesCipher(cipher);
        return nullptr;
    }
    if (validBits(bits) && (iv == nullptr || ivLen == kBlock) && padding >= SECUNIT_PADDING_ZERO &&
        padding <= SECUNIT_PADDING_NONE) {
        std::strcpy(cipher->mode, text);
        if (iv != nullptr) {
            std::memcpy(cipher->iv, iv, kBlock);
            cipher->ivLen = static_cast<int>(kBlock);
        }
        cipher->bits = bits;
        cipher->padding = padding;
        return cipher;
    }
    SECUNIT_PRINT(
        "param invalid, secUnitCipherInfo:%p, mode:%p, mode:%s, bits:%d, iv:%p, len:%d, padding:%d",
        static_cast<void*>(cipher), static_cast<const void*>(text), text, bits,
        static_cast<const void*>(iv), static_cast<int>(ivLen), padding);
    SECUNIT_PRINT("reset aes option failed.");
    if (created) SecUnit_DestroyAesCipher(cipher);
    return nullptr;
}

int SecUnit_AesEncrypt1(SecUnitCipherInfo* cipher, const unsigned char* plain, size_t plainLen,
                        const unsigned char* key, unsigned int keyLen, unsigned char* out,
                        size_t outCap) {
    if (cipher == nullptr || plain == nullptr || key == nullptr || out == nullptr ||
        plainLen == 0 || static_cast<long long>(keyLen) * 8 != cipher->bits) {
        SECUNIT_PRINT(
            "param invalid, secUnitCipherInfo:%p, plain:%p, plainlen:%d, key:%p, len:%u(==%u), "
            "outData:%p",
            static_cast<void*>(cipher), static_cast<const void*>(plain), static_cast<int>(plainLen),
            static_cast<const void*>(key), keyLen,
            cipher != nullptr ? static_cast<unsigned>(cipher->bits / 8) : 0u,
            static_cast<void*>(out));
        return -1;
    }
    int result;
    switch (kindOf(cipher)) {
        case Kind::cbc:
            result = encryptBlocks(cipher, Kind::cbc, plain, plainLen, key, out, outCap);
            break;
        case Kind::ofb:
            result = ofb(cipher, plain, plainLen, key, out, outCap);
            break;
        default:
            result = encryptBlocks(cipher, Kind::ecb, plain, plainLen, key, out, outCap);
            break;
    }
    if (result <= 0) SECUNIT_PRINT("encode failed.");
    return result;
}

int SecUnit_AesDecrypt1(SecUnitCipherInfo* cipher, const unsigned char* content, size_t contentLen,
                        const unsigned char* key, unsigned int keyLen, unsigned char* out,
                        size_t outCap) {
    if (cipher == nullptr || content == nullptr || key == nullptr || out == nullptr ||
        contentLen == 0 || static_cast<long long>(keyLen) * 8 != cipher->bits) {
        SECUNIT_PRINT(
            "param invalid, secUnitCipherInfo:%p, content:%p, contentLen:%d, key:%p, len:%u(==%u), "
            "outData:%p",
            static_cast<void*>(cipher), static_cast<const void*>(content),
            static_cast<int>(contentLen), static_cast<const void*>(key), keyLen,
            cipher != nullptr ? static_cast<unsigned>(cipher->bits / 8) : 0u,
            static_cast<void*>(out));
        return -1;
    }
    switch (kindOf(cipher)) {
        case Kind::cbc:
            return decryptBlocks(cipher, Kind::cbc, content, contentLen, key, out, outCap);
        case Kind::ofb:
            return ofb(cipher, content, contentLen, key, out, outCap);
        default:
            return decryptBlocks(cipher, Kind::ecb, content, contentLen, key, out, outCap);
    }
}

void SecUnit_DestroyAesCipher(SecUnitCipherInfo* cipher) {
    std::free(cipher);
}

}  // extern "C"
