// Counts with a POSIX semaphore held behind an opaque record; the untimed pend blocks in sem_wait,
// while the timed one polls through tryPend and sleeps in between, so it can notice a post some 10
// ms late.
#define KV_SOURCE_NAME "Src/Infra3/Semaphore"

#include "shared/base/Semaphore.h"

#include <semaphore.h>

#include <cerrno>
#include <cstring>

#include "shared/base/InfraLog.h"
#include "shared/base/Thread.h"

namespace Zorvan {
namespace Infra {

struct SemaphoreInternal {
    sem_t* m_sem;
};

CSemaphore::CSemaphore(int initialCount) : m_internal(new SemaphoreInternal) {
    m_internal->m_sem = new sem_t;
    std::memset(m_internal->m_sem, 0, sizeof(sem_t));
    int ret = sem_init(m_internal->m_sem, 0, static_cast<unsigned int>(initialCount));
    INFRA_ASSERT(ret != -1);
}

CSemaphore::~CSemaphore() {
    INFRA_ASSERT(m_internal->m_sem);
    int ret = sem_destroy(m_internal->m_sem);
    // The expression text is the one the library has always printed for this check.
    if (ret != 0) Detail::assertionFailed("ret ==0", __PRETTY_FUNCTION__, KV_SOURCE_NAME, __LINE__);
    delete m_internal->m_sem;
    delete m_internal;
}

int CSemaphore::pend() {
    INFRA_ASSERT(m_internal->m_sem);
    int ret;
    do {
        // A signal can end the wait without a count taken; EINTR starts it again.
        ret = sem_wait(m_internal->m_sem);
    } while (ret != 0 && errno == EINTR);
    INFRA_ASSERT(ret == 0);
    return 0;
}

int CSemaphore::pend(unsigned int timeoutMs) {
    // Rounds up to whole 10 ms waits: 25 gives 34 / 10 = 3 waits and up to 4 tries, 0 gives a
    // single try. The 64-bit sum keeps a timeout near the top of the range from wrapping to a tiny
    // one.
    unsigned int waitsLeft =
        static_cast<unsigned int>((static_cast<unsigned long long>(timeoutMs) + 9) / 10);
    for (;;) {
        if (tryPend() == 0) return 0;
        if (waitsLeft == 0) return -1;
        CThread::sleep(10);
        --waitsLeft;
    }
}

int CSemaphore::post() {
    INFRA_ASSERT(m_internal->m_sem);
    return sem_post(m_internal->m_sem);
}

int CSemaphore::tryPend() {
    INFRA_ASSERT(m_internal->m_sem);
    return sem_trywait(m_internal->m_sem) == 0 ? 0 : -1;
}

}  // namespace Infra
}  // namespace Zorvan
