// The white-box AES cipher: AES-256 in OFB mode under a key derived at run time from the two
// built-in key factors (SecurityKeyMaterial.h) and a 64-byte random value of the caller.
// Calling order: create, init (again at any time for a new key and IV), update..., final, destroy.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct EVWhiteBoxAesCipher EVWhiteBoxAesCipher;

enum { EVWHITEBOX_CIPHER_AES = 1 };

// Null for any type but 1 (AES).
EVWhiteBoxAesCipher* EVWhiteBox_CreateAesCipher(unsigned int type);
// randomLen must be 64 and ivLen 16; direction 0 encrypts, anything else decrypts. 0 or -1.
int EVWhiteBox_AesInit(EVWhiteBoxAesCipher* cipher, const unsigned char* random, int randomLen,
                       const unsigned char* iv, int ivLen, int direction);
// Returns the bytes written (the input length), or -1.
int EVWhiteBox_AesUpdate(EVWhiteBoxAesCipher* cipher, const unsigned char* inData,
                         uint64_t inDataLen, unsigned char* outData, uint64_t outDataLen);
// Returns the bytes written (0 for OFB); the output capacity must be at least 16.
int EVWhiteBox_AesFinal(EVWhiteBoxAesCipher* cipher, unsigned char* outData, uint64_t outDataLen);
void EVWhiteBox_DestroyAesCipher(EVWhiteBoxAesCipher* cipher);

#ifdef __cplusplus
}
#endif
