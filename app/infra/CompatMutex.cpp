#define KV_SOURCE_NAME "Src/Mutex"

#include "app/infra/CompatMutex.h"

#include <pthread.h>
#include <semaphore.h>

#include <cerrno>
#include <cstring>

#include "shared/base/SourceName.h"

// The C library's assertion-failure routine; <assert.h> hides it in release builds.
extern "C" void __assert_fail(const char* assertion, const char* file, unsigned int line,
                              const char* function) noexcept __attribute__((noreturn));

#define COMPAT_ASSERT(expr, function) \
    ((expr) ? (void)0 : __assert_fail(#expr, KV_SOURCE_NAME, __LINE__, function))

struct CMutexInternal {
    pthread_mutex_t* m_lock;
};

struct CSemaphoreInternal {
    sem_t* m_sem;
};

CMutex::CMutex(Type type) : m_internal(new CMutexInternal) {
    m_internal->m_lock = new pthread_mutex_t;
    COMPAT_ASSERT(m_internal->m_lock, "CMutex::CMutex(CMutex::Type)");
    int ret;
    if (type == mutexRecursive) {
        pthread_mutexattr_t attr;
        ret = pthread_mutexattr_init(&attr);
        COMPAT_ASSERT(ret == 0, "CMutex::CMutex(CMutex::Type)");
        ret = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        COMPAT_ASSERT(ret == 0, "CMutex::CMutex(CMutex::Type)");
        ret = pthread_mutex_init(m_internal->m_lock, &attr);
        pthread_mutexattr_destroy(&attr);
    } else {
        ret = pthread_mutex_init(m_internal->m_lock, nullptr);
    }
    COMPAT_ASSERT(ret == 0, "CMutex::CMutex(CMutex::Type)");
}

CMutex::~CMutex() {
    COMPAT_ASSERT(m_internal->m_lock, "CMutex::~CMutex()");
    int ret = pthread_mutex_destroy(m_internal->m_lock);
    COMPAT_ASSERT(ret == 0, "CMutex::~CMutex()");
    delete m_internal->m_lock;
    delete m_internal;
}

bool CMutex::Enter() {
    COMPAT_ASSERT(m_internal->m_lock, "bool CMutex::Enter()");
    return pthread_mutex_lock(m_internal->m_lock) == 0;
}

bool CMutex::Leave() {
    COMPAT_ASSERT(m_internal->m_lock, "bool CMutex::Leave()");
    return pthread_mutex_unlock(m_internal->m_lock) == 0;
}

#undef KV_SOURCE_NAME
#define KV_SOURCE_NAME "Src/Semaphore"

CSemaphore::CSemaphore(unsigned int count) : m_internal(new CSemaphoreInternal) {
    m_internal->m_sem = new sem_t;
    COMPAT_ASSERT(m_internal->m_sem, "CSemaphore::CSemaphore(uint)");
    std::memset(m_internal->m_sem, 0, sizeof(sem_t));
    int ret = sem_init(m_internal->m_sem, 0, count);
    COMPAT_ASSERT(ret != -1, "CSemaphore::CSemaphore(uint)");
}

CSemaphore::~CSemaphore() {
    COMPAT_ASSERT(m_internal->m_sem, "CSemaphore::~CSemaphore()");
    int ret = sem_destroy(m_internal->m_sem);
    // The expression text is the one this check has always printed.
    if (ret != 0) __assert_fail("ret ==0", KV_SOURCE_NAME, __LINE__, "CSemaphore::~CSemaphore()");
    delete m_internal->m_sem;
    delete m_internal;
}

int CSemaphore::Pend() {
    COMPAT_ASSERT(m_internal->m_sem, "int CSemaphore::Pend()");
    int ret;
    do {
        ret = sem_wait(m_internal->m_sem);
    } while (ret != 0 && errno == EINTR);
    COMPAT_ASSERT(ret == 0, "int CSemaphore::Pend()");
    return 0;
}

int CSemaphore::Post() {
    COMPAT_ASSERT(m_internal->m_sem, "int CSemaphore::Post()");
    return sem_post(m_internal->m_sem);
}
