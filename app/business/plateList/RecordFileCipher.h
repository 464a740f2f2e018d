// The encrypted form of a record file: "MWPZFIES", a format version byte 1, then AES-256-ECB of
// {version 1, plain length (4 bytes, little-endian), the plain file, the MD5 of the bytes before
// it as 32 upper-case hexadecimal characters} padded with 1 to 16 zero bytes. Other devices read
// and write the same form; the AES key is derived from a key text the requester gives.
#pragma once

#include <cstddef>
#include <string>

#include "app/business/plateList/RecordUpdater.h"

namespace Zorvan {
namespace Intelli {

// AES with zero padding (a full block when the length is already a multiple of 16); the bytes
// written, or -1.
int aes_encode(const unsigned char* key, int keyBits, size_t plainLen, const unsigned char* plain,
               unsigned char* out, size_t outSize);
// The plain length without the trailing zero bytes (at most 16 of them), or -1 (also for a
// result that is zero throughout).
int aes_decode(const unsigned char* key, int keyBits, size_t cipherLen, const unsigned char* data,
               unsigned char* out, size_t outSize);
// The 32-byte AES key of a key text: characters 9 to 32 of the record-file key derivation and
// eight zero bytes. out holds at least 33 bytes and is zero-filled by the caller.
bool allocKey(unsigned char* out, size_t size, const char* keyText, size_t keyTextLen);

// Scheme "AES" and a key text that is not empty.
bool validEncryptInfo(const Manager::RecordFileEncryptInfo& info);

// The encrypted form of plain, and back (false when the form, the key or the digest does not
// fit). Each failure logs one line naming the operation.
bool encryptRecordData(const std::string& plain, const Manager::RecordFileEncryptInfo& info,
                       std::string& encrypted);
bool decryptRecordData(const std::string& encrypted, const Manager::RecordFileEncryptInfo& info,
                       std::string& plain);

// The file at path (a camera path) turned into the other form in place, through "<path>.tmp";
// on failure the file stays as it was and no "<path>.tmp" is left behind.
bool encryptFile(const std::string& path, const Manager::RecordFileEncryptInfo& info);
bool decryptFile(const std::string& path, const Manager::RecordFileEncryptInfo& info);

}  // namespace Intelli
}  // namespace Zorvan
