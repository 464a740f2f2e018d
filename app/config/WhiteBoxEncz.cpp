#include "app/config/WhiteBoxEncz.h"

#include "app/config/ConfigFiles.h"
#include "app/config/ConfigLog.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace Zorvan {
namespace Intelli {

namespace {

// Built-in default of the derivation secret; a product overrides it by file.
const char kDefaultSecret[] = "Kestravo.SnapshotFeature.WhiteBox.v1";

const std::string& derivationSecret() {
    static std::once_flag once;
    static std::string* secret = nullptr;
    std::call_once(once, [] {
        secret = new std::string(kDefaultSecret);
        const char* file = std::getenv("KESTRAVO_SNAPSHOT_KEY_FILE");
        std::string text;
        if (file != nullptr && *file != 0) {
            if (loadFile(file, text) && !text.empty())
                *secret = text;
            else
                CONFIG_WARN("snapshot key file unreadable, using the built-in secret\n");
        }
    });
    return *secret;
}

// AES-256 key of the key material.
bool deriveKey(const uint8_t* material, uint8_t key[32]) {
    const std::string& secret = derivationSecret();
    unsigned int length = 0;
    return HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), material,
                CWhiteBoxEncz::keyLength, key, &length) != nullptr &&
           length == 32;
}

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
typedef std::unique_ptr<EVP_CIPHER_CTX, CipherFree> Cipher;

bool fillRandom(uint8_t* buffer, size_t length) {
    return RAND_bytes(buffer, static_cast<int>(length)) == 1;
}

}  // namespace

CWhiteBoxEncz::CWhiteBoxEncz() {
    std::memset(m_iv, 0, sizeof(m_iv));
    std::memset(m_key, 0, sizeof(m_key));
    if (!fillRandom(m_iv, sizeof(m_iv)) || !fillRandom(m_key, sizeof(m_key)))
        CONFIG_ERROR("CWhiteBoxEncz random source failed\n");
}

bool CWhiteBoxEncz::encrypt(const uint8_t* data, size_t length, uint8_t* iv, uint8_t* key,
                            EncPacket& out, bool encryptData) {
    if (!encryptData) {
        out = EncPacket(length);
        if (!out.isValid()) {
            CONFIG_ERROR("CWhiteBoxEncz CPacket not enc isvalid\n");
            return false;
        }
        if (data != nullptr && length > 0) std::memcpy(out.getBuffer(), data, length);
        out.setSize(length);
        CONFIG_WARN("@check not link the SecUnit_EVWhiteBox,sourcedata,not enc!\n");
        return true;
    }
    if (iv == nullptr || data == nullptr || key == nullptr) {
        CONFIG_ERROR("CWhiteBoxEncz input param error\n");
        return false;
    }
    out = EncPacket(length + 32);
    if (!out.isValid()) {
        CONFIG_ERROR("CWhiteBoxEncz CPacket isvalid\n");
        return false;
    }
    out.setSize(0);
    Cipher cipher(EVP_CIPHER_CTX_new());
    if (!cipher) {
        CONFIG_ERROR("CWhiteBoxEncz aescipher null\n");
        return false;
    }
    uint8_t aesKey[32];
    const bool ready = deriveKey(m_key, aesKey) &&
                       EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_cbc(), nullptr, aesKey, m_iv) == 1;
    OPENSSL_cleanse(aesKey, sizeof(aesKey));
    if (!ready) {
        CONFIG_ERROR("EVWhiteBox_AesInit failed!\n");
        return false;
    }
    int n = 0;
    if (EVP_EncryptUpdate(cipher.get(), out.getBuffer(), &n, data, static_cast<int>(length)) != 1 ||
        n < 0) {
        CONFIG_ERROR("EVWhiteBox_AesUpdate fail\n");
        return false;
    }
    out.setSize(static_cast<size_t>(n));
    int m = 0;
    if (EVP_EncryptFinal_ex(cipher.get(), out.getBuffer() + n, &m) != 1 || m < 0) {
        CONFIG_ERROR("EVWhiteBox_AesFinal failed!\n");
        return false;
    }
    out.setSize(static_cast<size_t>(n + m));
    std::memcpy(iv, m_iv, sizeof(m_iv));
    std::memcpy(key, m_key, sizeof(m_key));
    return true;
}

bool CWhiteBoxEncz::decrypt(const uint8_t* data, size_t length, const uint8_t* iv,
                            const uint8_t* key, std::vector<uint8_t>& plain) {
    plain.clear();
    if (data == nullptr || iv == nullptr || key == nullptr) return false;
    Cipher cipher(EVP_CIPHER_CTX_new());
    if (!cipher) return false;
    uint8_t aesKey[32];
    const bool ready = deriveKey(key, aesKey) &&
                       EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_cbc(), nullptr, aesKey, iv) == 1;
    OPENSSL_cleanse(aesKey, sizeof(aesKey));
    if (!ready) return false;
    plain.resize(length + 16);
    int n = 0, m = 0;
    if (EVP_DecryptUpdate(cipher.get(), plain.data(), &n, data, static_cast<int>(length)) != 1 ||
        EVP_DecryptFinal_ex(cipher.get(), plain.data() + n, &m) != 1) {
        plain.clear();
        return false;
    }
    plain.resize(static_cast<size_t>(n + m));
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
