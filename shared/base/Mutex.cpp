// Owns a heap-allocated pthread mutex and the guards that hold a lock for a scope. enter and leave
// turn the pthread result into a bool, so code that needs to know whether locking worked calls
// enter itself rather than using a guard.
#define KV_SOURCE_NAME "Src/Infra3/Mutex"

#include "shared/base/Mutex.h"

#include <cerrno>

#include "shared/base/Guard.h"
#include "shared/base/InfraLog.h"

namespace Zorvan {
namespace Infra {

CMutex::CMutex() : m_handle(new pthread_mutex_t) {
    int ret = pthread_mutex_init(m_handle, nullptr);
    INFRA_ASSERT(ret == 0);
}

CMutex::~CMutex() {
    int ret = pthread_mutex_destroy(m_handle);
    // The cause is logged ahead of the assertion, because nothing after it runs once it ends the
    // process.
    if (ret != 0) {
        if (getLogLevel() > 1) {
            if (ret == EBUSY)
                INFRA_ERROR("this:%p CMutex::~CMutex() errno:EBUSY.\n", this);
            else if (ret == EINVAL)
                INFRA_ERROR("this:%p CMutex::~CMutex() errno:EINVAL.\n", this);
            else
                INFRA_ERROR("this:%p CMutex::~CMutex() errno:%d.\n", this, ret);
        }
        INFRA_ASSERT(ret == 0);
    }
    delete m_handle;
}

bool CMutex::enter() {
    return pthread_mutex_lock(m_handle) == 0;
}

bool CMutex::leave() {
    return pthread_mutex_unlock(m_handle) == 0;
}

CGuard::CGuard(CMutex& mutex) : m_mutex(mutex) {
    m_mutex.enter();
}

CGuard::~CGuard() {
    m_mutex.leave();
}

CRecursiveGuard::CRecursiveGuard(CRecursiveMutex& mutex) : m_mutex(mutex) {
    m_mutex.enter();
}

CRecursiveGuard::~CRecursiveGuard() {
    m_mutex.leave();
}

}  // namespace Infra
}  // namespace Zorvan
