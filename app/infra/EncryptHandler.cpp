#include "app/infra/EncryptHandler.h"

#include "app/infra/Md5Core.h"
#include "app/infra/SecurityKeyMaterial.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Zorvan::Infra::Detail::Md5State;

void handlerInit(Md5State* state) {
    if (state != nullptr) Zorvan::Infra::Detail::md5Init(*state);
}

void handlerUpdate(EncryptHandler* handler, const void* data, uint32_t count) {
    if (handler == nullptr || handler->state == nullptr) return;
    Zorvan::Infra::Detail::md5Update(*handler->state, static_cast<const uint8_t*>(data), count);
}

void handlerFinal(EncryptHandler* handler, unsigned char* out16) {
    if (handler == nullptr || handler->state == nullptr || out16 == nullptr) return;
    Zorvan::Infra::Detail::md5Finish(*handler->state);
    std::memcpy(out16, handler->state->digest, 16);
}

void handlerFinalHex(EncryptHandler* handler, char* out32) {
    if (handler == nullptr || handler->state == nullptr || out32 == nullptr) return;
    Zorvan::Infra::Detail::md5Finish(*handler->state);
    Zorvan::Infra::Detail::md5Hex(handler->state->digest, out32);
}

}  // namespace

EncryptHandler* newEncryptHandler() {
    EncryptHandler* handler = static_cast<EncryptHandler*>(std::calloc(1, sizeof(EncryptHandler)));
    Md5State* state = static_cast<Md5State*>(std::calloc(1, sizeof(Md5State)));
    if (handler == nullptr || state == nullptr) {
        std::free(handler);
        std::free(state);
        std::printf("Encrypt Handler malloc failed!\n");
        return nullptr;
    }
    handler->init = handlerInit;
    handler->update = handlerUpdate;
    handler->final = handlerFinal;
    handler->finalHex = handlerFinalHex;
    handler->state = state;
    handler->init(state);
    return handler;
}

void freeEncryptHandler(EncryptHandler* handler) {
    if (handler == nullptr) return;
    if (handler->state != nullptr) Zorvan::Infra::Detail::md5Release(*handler->state);
    std::free(handler->state);
    std::free(handler);
}

int recordKeyDigest(char* out, unsigned outCap, const char* input, unsigned inputLen,
                    int startIndex) {
    if (out == nullptr || outCap < 32 || input == nullptr || inputLen == 0) return 0;
    EncryptHandler* handler = newEncryptHandler();
    if (handler == nullptr) return 0;

    const char* text = Zorvan::Infra::Security::keyMaterial().recordDigestText;
    constexpr long long kTextSize = 163;  // the terminating zero byte takes part as well
    unsigned char d[17] = {};
    unsigned k = 0;
    for (unsigned offset = 0; offset < inputLen; offset += 32, ++k) {
        unsigned piece = inputLen - offset < 32 ? inputLen - offset : 32;
        handler->update(handler, input + offset, piece);
        handler->update(handler, d, 16);
        handler->final(handler, d);
        long long index = (static_cast<long long>(startIndex) + k) % kTextSize;
        if (index < 0) index += kTextSize;
        d[16] = static_cast<unsigned char>(text[index]);
        handler->update(handler, d, 17);
        handler->final(handler, d);
    }
    handler->update(handler, d, 16);
    handler->finalHex(handler, out);
    freeEncryptHandler(handler);
    return 32;
}
