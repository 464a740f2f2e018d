// MD5 (RFC 1321) with a lower-case hexadecimal result. One object serves one thread at a time.
#pragma once

#include "app/infra/Md5Core.h"

namespace Zorvan {
namespace Utils {

class CMd5 {
public:
    CMd5();
    ~CMd5();
    CMd5(const CMd5&) = delete;
    CMd5& operator=(const CMd5&) = delete;

    void init();
    // A null pointer or length 0 does nothing; after hex() it starts a new digest.
    void update(const void* data, unsigned int length);
    // Finishes the digest (once) and writes 32 lower-case hex characters, without a terminator.
    void hex(char* out);

private:
    Infra::Detail::Md5State m_state;
};

}  // namespace Utils
}  // namespace Zorvan
