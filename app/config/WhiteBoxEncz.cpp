#include "app/config/WhiteBoxEncz.h"

#include "app/config/ConfigLog.h"
#include "app/infra/EVWhiteBox.h"
#include "app/infra/SecurityUnit.h"

#include <cstring>

namespace Zorvan {
namespace Intelli {

namespace {

// The cipher is always freed, whichever step fails.
struct CipherHolder {
    EVWhiteBoxAesCipher* cipher = EVWhiteBox_CreateAesCipher(EVWHITEBOX_CIPHER_AES);
    ~CipherHolder() {
        if (cipher != nullptr) EVWhiteBox_DestroyAesCipher(cipher);
    }
};

}  // namespace

CWhiteBoxEncz::CWhiteBoxEncz() {
    std::memset(m_iv, 0, sizeof(m_iv));
    std::memset(m_key, 0, sizeof(m_key));
    SecUnit_GetRandom(m_iv, sizeof(m_iv));
    SecUnit_GetRandom(m_key, sizeof(m_key));
}

bool CWhiteBoxEncz::encrypt(const uint8_t* data, size_t length, uint8_t* iv, uint8_t* key,
                            Memory::CPacket& out, bool encryptData) {
    if (!encryptData) {
        out = Memory::CPacket(length);
        if (!out.valid()) {
            CONFIG_ERROR("CWhiteBoxEncz CPacket not enc isvalid\n");
            return false;
        }
        if (data != nullptr && length > 0) std::memcpy(out.getBuffer(), data, length);
        out.setLength(length);
        CONFIG_WARN("@check not link the SecUnit_EVWhiteBox,sourcedata,not enc!\n");
        return true;
    }
    if (iv == nullptr || data == nullptr || key == nullptr) {
        CONFIG_ERROR("CWhiteBoxEncz input param error\n");
        return false;
    }
    out = Memory::CPacket(length + 32);
    if (!out.valid()) {
        CONFIG_ERROR("CWhiteBoxEncz CPacket isvalid\n");
        return false;
    }
    out.setLength(0);
    CipherHolder holder;
    if (holder.cipher == nullptr) {
        CONFIG_ERROR("CWhiteBoxEncz aescipher null\n");
        return false;
    }
    if (EVWhiteBox_AesInit(holder.cipher, m_key, keyLength, m_iv, ivLength, 0) != 0) {
        CONFIG_ERROR("EVWhiteBox_AesInit failed!\n");
        return false;
    }
    const int n = EVWhiteBox_AesUpdate(holder.cipher, data, length, out.getBuffer(), out.getSize());
    if (n < 0) {
        CONFIG_ERROR("EVWhiteBox_AesUpdate fail\n");
        return false;
    }
    out.setLength(static_cast<size_t>(n));
    const int m = EVWhiteBox_AesFinal(holder.cipher, out.getBuffer() + n,
                                      out.getSize() - static_cast<size_t>(n));
    if (m < 0) {
        CONFIG_ERROR("EVWhiteBox_AesFinal failed!\n");
        return false;
    }
    out.setLength(static_cast<size_t>(n + m));
    std::memcpy(iv, m_iv, sizeof(m_iv));
    std::memcpy(key, m_key, sizeof(m_key));
    return true;
}

bool CWhiteBoxEncz::decrypt(const uint8_t* data, size_t length, const uint8_t* iv,
                            const uint8_t* key, std::vector<uint8_t>& plain) {
    plain.clear();
    if (data == nullptr || iv == nullptr || key == nullptr) return false;
    CipherHolder holder;
    if (holder.cipher == nullptr ||
        EVWhiteBox_AesInit(holder.cipher, key, keyLength, iv, ivLength, 1) != 0)
        return false;
    plain.resize(length + 32);
    const int n = EVWhiteBox_AesUpdate(holder.cipher, data, length, plain.data(), plain.size());
    if (n < 0) return false;
    const int m = EVWhiteBox_AesFinal(holder.cipher, plain.data() + n, plain.size() - n);
    if (m < 0) {
        plain.clear();
        return false;
    }
    plain.resize(static_cast<size_t>(n + m));
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
