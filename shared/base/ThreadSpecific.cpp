#include "shared/base/ThreadSpecific.h"

namespace Zorvan {
namespace Infra {

CThreadSpecific::CThreadSpecific() : m_key(), m_valid(pthread_key_create(&m_key, nullptr) == 0) {}

CThreadSpecific::~CThreadSpecific() {
    // A late user (a thread still ending at exit) then reads nothing instead of a deleted key.
    if (m_valid) pthread_key_delete(m_key);
    m_valid = false;
}

bool CThreadSpecific::set(void* value) {
    if (!m_valid) return false;
    return pthread_setspecific(m_key, value) == 0;
}

bool CThreadSpecific::get(void*& out) const {
    if (!m_valid) return false;
    out = pthread_getspecific(m_key);
    return true;
}

}  // namespace Infra
}  // namespace Zorvan
