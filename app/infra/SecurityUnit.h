// The security unit: AES with a cipher handle (mode, key size, IV, padding), random bytes from the
// kernel, message digests, HMAC and key derivation. Procedural C interface; every failure prints
// one console line ("|SecurityUnit|message|file:line", coloured) and shows in the result.
// Handles belong to their caller and serve one thread at a time.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SecUnitCipherInfo SecUnitCipherInfo;
typedef struct SecUnitHASH SecUnitHASH;

// Mode codes of SecUnit_SetAesOption.
enum { SECUNIT_AES_ECB = 0, SECUNIT_AES_CBC = 1, SECUNIT_AES_OFB = 2 };
// Padding codes: zero bytes, count bytes (PKCS#7-like), none (length a multiple of 16).
enum { SECUNIT_PADDING_ZERO = 1, SECUNIT_PADDING_COUNT = 2, SECUNIT_PADDING_NONE = 3 };
// Digest codes of SecUnit_HashCreate.
enum {
    SECUNIT_HASH_MD5 = 1,
    SECUNIT_HASH_SHA1 = 2,
    SECUNIT_HASH_SHA256 = 3,
    SECUNIT_HASH_SHA512 = 4
};
// Digest codes of SecUnit_HashMac (they differ from the ones above).
enum {
    SECUNIT_HMAC_MD5 = 0,
    SECUNIT_HMAC_SHA1 = 1,
    SECUNIT_HMAC_SHA256 = 2,
    SECUNIT_HMAC_SHA512 = 3
};

// A cipher with 256-bit keys, "CBC", the default IV and count padding; null on allocation failure.
SecUnitCipherInfo* SecUnit_CreateAesCipher(void);
// Changes the handle in place (a null handle makes a new one first); null when the options are
// invalid (a handle made here is freed then). A null iv keeps the handle's IV.
SecUnitCipherInfo* SecUnit_SetAesOption(SecUnitCipherInfo* cipher, int mode, int bits,
                                        const unsigned char* iv, size_t ivLen, int padding);
// keyLen is in bytes and must equal the key size / 8. Returns the bytes written or a negative
// value.
int SecUnit_AesEncrypt1(SecUnitCipherInfo* cipher, const unsigned char* plain, size_t plainLen,
                        const unsigned char* key, unsigned int keyLen, unsigned char* out,
                        size_t outCap);
// Returns the plain bytes after the padding is removed, or a negative value.
int SecUnit_AesDecrypt1(SecUnitCipherInfo* cipher, const unsigned char* content, size_t contentLen,
                        const unsigned char* key, unsigned int keyLen, unsigned char* out,
                        size_t outCap);
void SecUnit_DestroyAesCipher(SecUnitCipherInfo* cipher);

// Fills buf with size bytes of "/dev/urandom"; a failure prints a message only.
void SecUnit_GetRandom(unsigned char* buf, size_t size);

SecUnitHASH* SecUnit_HashCreate(int method);
int SecUnit_HashUpdate(SecUnitHASH* hash, const void* data, size_t len);
// Returns the digest length, or -1 (output too small, OpenSSL failure). Does not reset the context.
int SecUnit_HashFinal(SecUnitHASH* hash, int outCap, unsigned char* out);
void SecUnit_HashDestroy(SecUnitHASH* hash);

// One-shot HMAC; on success *outData is a malloc'ed digest (the caller frees it) and the digest
// length is returned; -1 otherwise with *outData null.
int SecUnit_HashMac(int method, const unsigned char* data, size_t dataLen, const unsigned char* key,
                    size_t keyLen, unsigned char** outData);

typedef struct {
    const unsigned char* data;
    int len;
} SecUnitKeyFactor;

// Derives keyLen bits into keyBuf from 2..6 factors and saltCount 64-byte salt blocks (HMAC-SHA-512
// extraction, SHA-256 composition, SHA-256 expansion). 0, or a negative code.
int getDerivationKeyByECE1(int version, const SecUnitKeyFactor* factors, int factorsCount,
                           const unsigned char* salt, int saltCount, int keyLen,
                           unsigned char* keyBuf);

#ifdef __cplusplus
}
#endif
