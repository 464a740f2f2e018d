// Puts a pthread read-write lock behind CReadWriteMutex, with a choice between the default kind
// and one that prefers writers. The enter methods and leave pass straight to the lock in
// RWMutexInternal, and one leave serves readers and writers alike.
#define KV_SOURCE_NAME "Src/Infra3/ReadWriteMutex"

#include "shared/base/ReadWriteMutex.h"

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "shared/base/InfraLog.h"

namespace Zorvan {
namespace Infra {

struct RWMutexInternal {
    explicit RWMutexInternal(int priority);
    ~RWMutexInternal();

    int m_priority;
    pthread_rwlock_t* m_lock;
};

RWMutexInternal::RWMutexInternal(int priority) : m_priority(0), m_lock(nullptr) {
    // A level above 1 is not fatal: it is logged and treated as 0.
    if (priority > 1) {
        INFRA_WARN("this:%p Input rwpriority level error, priorityDefault used!\n", this);
        priority = 0;
    }
    m_lock = new (std::nothrow) pthread_rwlock_t;
    INFRA_ASSERT(m_lock);
    int ret;
    if (priority == 1) {
        pthread_rwlockattr_t attr;
        pthread_rwlockattr_init(&attr);
        // With this kind a waiting writer holds up new readers, so a thread that already reads
        // must not enter reading again: it could wait for the writer while the writer waits for
        // it.
        pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        ret = pthread_rwlock_init(m_lock, &attr);
        pthread_rwlockattr_destroy(&attr);
    } else {
        ret = pthread_rwlock_init(m_lock, nullptr);
    }
    INFRA_ASSERT(ret == 0);
    m_priority = priority;
}

RWMutexInternal::~RWMutexInternal() {
    int ret = pthread_rwlock_destroy(m_lock);
    INFRA_ASSERT(ret == 0);
    delete m_lock;
}

CReadWriteMutex::CReadWriteMutex(RWPriority priority)
    : m_internal(new RWMutexInternal(static_cast<int>(priority))) {}

CReadWriteMutex::~CReadWriteMutex() {
    delete m_internal;
}

bool CReadWriteMutex::enterReading() {
    return pthread_rwlock_rdlock(m_internal->m_lock) == 0;
}

bool CReadWriteMutex::enterWriting() {
    int ret = pthread_rwlock_wrlock(m_internal->m_lock);
    if (ret != 0) {
        // The pthread calls return the error code and do not set errno, so the text is made from
        // ret.
        INFRA_WARN("this:%p pthread_rwlock_wrlock called failed for errmsg:%s\n", this,
                   std::strerror(ret));
        return false;
    }
    return true;
}

bool CReadWriteMutex::leave() {
    int ret = pthread_rwlock_unlock(m_internal->m_lock);
    if (ret != 0) {
        INFRA_WARN("this:%p pthread_rwlock_unlock called failed for errmsg:%s\n", this,
                   std::strerror(ret));
        return false;
    }
    return true;
}

}  // namespace Infra
}  // namespace Zorvan
