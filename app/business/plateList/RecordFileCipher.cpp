#include "app/business/plateList/RecordFileCipher.h"

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/analyser/FrameworkLog.h"
#include "app/business/plateList/RecordFilePath.h"
#include "app/infra/EncryptHandler.h"
#include "app/infra/SecurityUnit.h"
#include "platform/path/CameraPath.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char kMagic[] = "MWPZFIES";
constexpr size_t kMagicSize = 8;
constexpr size_t kHeaderSize = kMagicSize + 1;
constexpr size_t kDigestSize = 32;
constexpr size_t kPlainHead = 5;  // version and length
// Files bigger than this are not held in memory for a conversion.
constexpr size_t kMaxFile = 64u * 1024 * 1024;

#define CIPHER_LOG(...) APP_LOG(2, __VA_ARGS__)

bool validBits(int bits) {
    return bits == 128 || bits == 192 || bits == 256;
}

SecUnitCipherInfo* makeCipher(int bits) {
    SecUnitCipherInfo* cipher =
        SecUnit_SetAesOption(nullptr, SECUNIT_AES_ECB, bits, nullptr, 0, SECUNIT_PADDING_NONE);
    if (cipher == nullptr) CIPHER_LOG("apperror SecUnit_SetAesOption failed.\n");
    return cipher;
}

size_t textLength(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n] != '\0') ++n;
    return n;
}

// The digest of the plain head and file as the form keeps it: upper-case hexadecimal. The
// security unit's MD5 runs on OpenSSL, which keeps up with a file of megabytes.
bool digestOf(const unsigned char* data, size_t len, char* out32) {
    SecUnitHASH* hash = SecUnit_HashCreate(SECUNIT_HASH_MD5);
    unsigned char digest[16];
    bool ok = hash != nullptr && SecUnit_HashUpdate(hash, data, len) >= 0 &&
              SecUnit_HashFinal(hash, sizeof digest, digest) == 16;
    SecUnit_HashDestroy(hash);
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; ok && i < 16; ++i) {
        out32[2 * i] = hex[digest[i] >> 4];
        out32[2 * i + 1] = hex[digest[i] & 15];
    }
    return ok;
}

bool keyOf(const Manager::RecordFileEncryptInfo& info, unsigned char (&key)[33]) {
    std::memset(key, 0, sizeof key);
    return allocKey(key, 32, info.key, textLength(info.key, sizeof info.key));
}

// Replaces the file at path by data through "<path>.tmp"; the temporary file never stays.
bool replaceFile(const char* operation, const std::string& path, const std::string& data) {
    const std::string tmp = path + ".tmp";
    if (!writeWholeFile(tmp, data)) {
        CIPHER_LOG(" %s %d -- write file %s failed\n", operation, __LINE__, tmp.c_str());
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        CIPHER_LOG("%s %d -- rename file %s to %s failed.\n", operation, __LINE__, tmp.c_str(),
                   path.c_str());
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

namespace {

// AES of whole blocks (len a multiple of 16) into out.
int encodeBlocks(const unsigned char* key, int keyBits, const unsigned char* blocks, size_t len,
                 unsigned char* out, size_t outSize) {
    SecUnitCipherInfo* cipher = makeCipher(keyBits);
    if (cipher == nullptr) return -1;
    int n = SecUnit_AesEncrypt1(cipher, blocks, len, key, static_cast<unsigned>(keyBits / 8), out,
                                outSize);
    if (n < 0) CIPHER_LOG("appwarn SecUnit_AesEncrypt1 failed\n");
    SecUnit_DestroyAesCipher(cipher);
    return n;
}

size_t paddedLength(size_t len) {
    return (len / 16 + 1) * 16;
}

}  // namespace

int aes_encode(const unsigned char* key, int keyBits, size_t plainLen, const unsigned char* plain,
               unsigned char* out, size_t outSize) {
    if (key == nullptr || !validBits(keyBits) || plainLen == 0 || plain == nullptr ||
        out == nullptr)
        return -1;
    const size_t padded = paddedLength(plainLen);
    if (padded > outSize) {
        CIPHER_LOG("appwarn SecUnit_AesEncrypt1 failed\n");
        return -1;
    }
    std::vector<unsigned char> block(padded, 0);
    std::memcpy(block.data(), plain, plainLen);
    return encodeBlocks(key, keyBits, block.data(), padded, out, outSize);
}

int aes_decode(const unsigned char* key, int keyBits, size_t cipherLen, const unsigned char* data,
               unsigned char* out, size_t outSize) {
    if (key == nullptr || !validBits(keyBits) || cipherLen == 0 || cipherLen % 16 != 0 ||
        data == nullptr || out == nullptr)
        return -1;
    SecUnitCipherInfo* cipher = makeCipher(keyBits);
    if (cipher == nullptr) return -1;
    int n = SecUnit_AesDecrypt1(cipher, data, cipherLen, key, static_cast<unsigned>(keyBits / 8),
                                out, outSize);
    SecUnit_DestroyAesCipher(cipher);
    if (n <= 0) {
        CIPHER_LOG("appwarn SecUnit_AesDecrypt1 failed\n");
        return -1;
    }
    size_t zeros = 0;
    while (zeros < static_cast<size_t>(n) && out[n - 1 - zeros] == 0) ++zeros;
    if (zeros == static_cast<size_t>(n)) return -1;
    return zeros <= 16 ? n - static_cast<int>(zeros) : n;
}

bool allocKey(unsigned char* out, size_t size, const char* keyText, size_t keyTextLen) {
    if (out == nullptr || size == 0 || keyText == nullptr || keyTextLen == 0) return false;
    char derived[33] = {};
    if (recordKeyDigest(derived, sizeof derived, keyText, static_cast<unsigned>(keyTextLen), 0) !=
        32)
        return false;
    for (size_t i = 0; i < 24 && derived[8 + i] != '\0'; ++i)
        out[i] = static_cast<unsigned char>(derived[8 + i]);
    return true;
}

bool validEncryptInfo(const Manager::RecordFileEncryptInfo& info) {
    return textLength(info.scheme, sizeof info.scheme) == 3 &&
           std::memcmp(info.scheme, "AES", 3) == 0 && textLength(info.key, sizeof info.key) > 0;
}

bool encryptRecordData(const std::string& plain, const Manager::RecordFileEncryptInfo& info,
                       std::string& encrypted) {
    encrypted.clear();
    if (!validEncryptInfo(info)) {
        CIPHER_LOG("%s %d -- filename or encrypt param invalid.\n", "encryptFile", __LINE__);
        return false;
    }
    if (plain.size() > kMaxFile) {
        CIPHER_LOG("%s %d -- GetPacket failed.\n", "encryptFile", __LINE__);
        return false;
    }
    const size_t n = plain.size();
    // The plain form with its zero padding, encrypted straight after the header.
    const size_t padded = paddedLength(n + kPlainHead + kDigestSize);
    std::vector<unsigned char> text(padded, 0);
    text[0] = 1;
    for (int i = 0; i < 4; ++i) text[1 + i] = static_cast<unsigned char>(n >> (8 * i));
    if (n != 0) std::memcpy(&text[kPlainHead], plain.data(), n);
    if (!digestOf(text.data(), kPlainHead + n, reinterpret_cast<char*>(&text[kPlainHead + n]))) {
        CIPHER_LOG("%s %d -- GetPacket failed.\n", "encryptFile", __LINE__);
        return false;
    }
    unsigned char key[33];
    if (!keyOf(info, key)) {
        CIPHER_LOG("%s %d -- allocKey failed.\n", "encryptFile", __LINE__);
        return false;
    }
    encrypted.assign(kHeaderSize + padded, '\0');
    std::memcpy(&encrypted[0], kMagic, kMagicSize);
    encrypted[kMagicSize] = '\x01';
    int c = encodeBlocks(key, 256, text.data(), padded,
                         reinterpret_cast<unsigned char*>(&encrypted[kHeaderSize]), padded);
    std::memset(key, 0, sizeof key);
    if (c != static_cast<int>(padded)) {
        CIPHER_LOG("%s %d -- aes_encode failed.\n", "encryptFile", __LINE__);
        encrypted.clear();
        return false;
    }
    return true;
}

bool decryptRecordData(const std::string& encrypted, const Manager::RecordFileEncryptInfo& info,
                       std::string& plain) {
    plain.clear();
    if (!validEncryptInfo(info)) {
        CIPHER_LOG("%s %d -- filename or encrypt param invalid.\n", "decryptFile", __LINE__);
        return false;
    }
    const size_t c = encrypted.size();
    if (c < kHeaderSize || encrypted.compare(0, kMagicSize, kMagic) != 0 ||
        encrypted[kMagicSize] != '\x01') {
        CIPHER_LOG(" %s %d error magic: %.8s or algversion: %d\n", "decryptFile", __LINE__,
                   encrypted.c_str(),
                   c > kMagicSize ? static_cast<unsigned char>(encrypted[kMagicSize]) : -1);
        return false;
    }
    unsigned char key[33];
    if (!keyOf(info, key)) {
        CIPHER_LOG("%s %d -- allocKey failed.\n", "decryptFile", __LINE__);
        return false;
    }
    const size_t body = c - kHeaderSize;
    std::vector<unsigned char> text(body == 0 ? 1 : body);
    int n = aes_decode(key, 256, body,
                       reinterpret_cast<const unsigned char*>(encrypted.data()) + kHeaderSize,
                       text.data(), text.size());
    std::memset(key, 0, sizeof key);
    if (n < 0) {
        CIPHER_LOG("%s %d -- aes_decode failed.\n", "decryptFile", __LINE__);
        return false;
    }
    uint64_t length = 0;
    if (static_cast<size_t>(n) >= kPlainHead)
        for (int i = 0; i < 4; ++i) length |= static_cast<uint64_t>(text[1 + i]) << (8 * i);
    if (static_cast<size_t>(n) < kPlainHead || body < length + kPlainHead + kDigestSize) {
        CIPHER_LOG("%s %d -- packetDecrypt digestlen length is not valid!!!\n", "decryptFile",
                   __LINE__);
        return false;
    }
    char digest[kDigestSize];
    if (!digestOf(text.data(), kPlainHead + length, digest) ||
        std::memcmp(digest, &text[kPlainHead + length], kDigestSize) != 0) {
        CIPHER_LOG("%s %d file not match!\n", "decryptFile", __LINE__);
        return false;
    }
    plain.assign(reinterpret_cast<const char*>(&text[kPlainHead]), length);
    return true;
}

namespace {

// The file at path turned into its other form by convert, in place.
bool convertFile(const char* operation, const std::string& path,
                 const Manager::RecordFileEncryptInfo& info,
                 bool (*convert)(const std::string&, const Manager::RecordFileEncryptInfo&,
                                 std::string&)) {
    const std::string file = kv::cameraPath(path);
    if (path.empty() || !validEncryptInfo(info)) {
        CIPHER_LOG("%s %d -- filename or encrypt param invalid.\n", operation, __LINE__);
        return false;
    }
    std::string from, to;
    if (!readWholeFile(file, kMaxFile, from)) {
        if (::access(file.c_str(), R_OK) != 0)
            CIPHER_LOG("%s %d -- open file: %s or %s failed.\n", operation, __LINE__, file.c_str(),
                       (file + ".tmp").c_str());
        else if (convert == encryptRecordData)
            CIPHER_LOG("%s %d -- read file %s failed\n", operation, __LINE__, file.c_str());
        else
            CIPHER_LOG("%s %d -- read file %s failed.\n", operation, __LINE__, file.c_str());
        return false;
    }
    return convert(from, info, to) && replaceFile(operation, file, to);
}

}  // namespace

bool encryptFile(const std::string& path, const Manager::RecordFileEncryptInfo& info) {
    return convertFile("encryptFile", path, info, encryptRecordData);
}

bool decryptFile(const std::string& path, const Manager::RecordFileEncryptInfo& info) {
    return convertFile("decryptFile", path, info, decryptRecordData);
}

}  // namespace Intelli
}  // namespace Zorvan
