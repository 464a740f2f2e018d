// Wraps a heap-allocated pthread mutex of the recursive type, so that a thread holding it can
// enter again without blocking itself, and reports a failed lock or unlock as false.
#define KV_SOURCE_NAME "Src/Infra3/RecursiveMutex"

#include "shared/base/RecursiveMutex.h"

#include "shared/base/InfraLog.h"

namespace Zorvan {
namespace Infra {

CRecursiveMutex::CRecursiveMutex() : m_handle(new pthread_mutex_t) {
    pthread_mutexattr_t attr;
    int ret = pthread_mutexattr_init(&attr);
    INFRA_ASSERT(ret == 0);
    ret = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    INFRA_ASSERT(ret == 0);
    ret = pthread_mutex_init(m_handle, &attr);
    INFRA_ASSERT(ret == 0);
    // The attributes serve initialization alone; destroying them leaves the mutex as it was set
    // up.
    pthread_mutexattr_destroy(&attr);
}

CRecursiveMutex::~CRecursiveMutex() {
    int ret = pthread_mutex_destroy(m_handle);
    INFRA_ASSERT(ret == 0);
    delete m_handle;
}

bool CRecursiveMutex::enter() {
    return pthread_mutex_lock(m_handle) == 0;
}

bool CRecursiveMutex::leave() {
    return pthread_mutex_unlock(m_handle) == 0;
}

}  // namespace Infra
}  // namespace Zorvan
