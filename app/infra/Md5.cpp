#include "app/infra/Md5.h"

#include "shared/base/InfraLog.h"

namespace Zorvan {
namespace Utils {

CMd5::CMd5() : m_state{} {
    Infra::Detail::md5Init(m_state);
}

CMd5::~CMd5() {
    Infra::Detail::md5Release(m_state);
}

void CMd5::init() {
    Infra::Detail::md5Init(m_state);
}

void CMd5::update(const void* data, unsigned int length) {
    Infra::Detail::md5Update(m_state, static_cast<const uint8_t*>(data), length);
}

void CMd5::hex(char* out) {
    if (out == nullptr) {
        INFRA_ERROR("hash is NULL\n");
        return;
    }
    Infra::Detail::md5Finish(m_state);
    Infra::Detail::md5Hex(m_state.digest, out);
}

}  // namespace Utils
}  // namespace Zorvan
