// One pointer-sized value per thread, over a POSIX thread-specific key.
#pragma once

#include <pthread.h>

namespace Zorvan {
namespace Infra {

class CThreadSpecific {
public:
    // Creates the key (no destructor function); a failed creation leaves the slot invalid, and an
    // invalid slot drops what it is given and reads nothing.
    CThreadSpecific();
    ~CThreadSpecific();
    CThreadSpecific(const CThreadSpecific&) = delete;
    CThreadSpecific& operator=(const CThreadSpecific&) = delete;

    bool isValid() const { return m_valid; }
    bool set(void* value);
    // Without a key: false, out untouched. Otherwise out = this thread's value (null if never set).
    bool get(void*& out) const;

private:
    pthread_key_t m_key;
    bool m_valid;
};

}  // namespace Infra
}  // namespace Zorvan
