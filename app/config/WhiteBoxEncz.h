// Encrypts one block of snapshot data (a feature vector) with fresh random key material and IV,
// which are handed out with the encrypted packet so that the receiver can decrypt.
// The security unit's white-box AES turns the 64 bytes of key material into its key with its own
// key factors (a setting of the security unit, app/infra/SecurityKeyMaterial.h).
#pragma once

#include "shared/base/Packet.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Zorvan {
namespace Intelli {

class CWhiteBoxEncz {
public:
    enum { ivLength = 16, keyLength = 64 };

    CWhiteBoxEncz();

    // encryptData set: encrypts into a packet of length + 32 bytes and copies the IV and key
    // material out. Clear: the packet holds the input unchanged; iv and key are not written.
    bool encrypt(const uint8_t* data, size_t length, uint8_t* iv, uint8_t* key,
                 Memory::CPacket& out, bool encryptData = true);

    // The receiver's side: decrypts what encrypt produced with its IV and key material.
    static bool decrypt(const uint8_t* data, size_t length, const uint8_t* iv, const uint8_t* key,
                        std::vector<uint8_t>& plain);

private:
    uint8_t m_iv[ivLength];
    uint8_t m_key[keyLength];
};

}  // namespace Intelli
}  // namespace Zorvan
