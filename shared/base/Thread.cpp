/*
 * Runs a worker on a detached pthread and tracks its life in a ThreadInternal record. createThread
 * prepares the record under its lock and starts threadBody, which names the thread, registers it
 * with the manager, runs the virtual threadProc and then clears the flags. m_looping is the
 * request to keep going that a body polls, while m_running tells whether the body may still touch
 * the record. As a detached thread cannot be joined, destroyThread waits on m_exitSem and the
 * destructors wait for m_running to drop to 0.
 */
#include "shared/base/Thread.h"

#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "shared/base/Guard.h"
#include "shared/base/InfraLog.h"
#include "shared/base/ThreadInternal.h"
#include "shared/base/ThreadManager.h"
#include "shared/base/ThreadSpecific.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Infra {

namespace {

CThreadSpecific& threadIdSlot() {
    static CThreadSpecific* slot = nullptr;
    static std::once_flag once;
    std::call_once(once, [] { slot = new CThreadSpecific(); });  // used until the last thread ends
    return *slot;
}

void* threadBody(void* arg) {
    ThreadInternal* record = static_cast<ThreadInternal*>(arg);
    // A pooled timer thread is renamed for the timer it runs, from the thread that hands the timer
    // over, as soon as it exists: the name is read under the record's lock only.
    char name[sizeof record->m_name];
    record->copyName(name);
    if (prctl(PR_SET_NAME, name, 0, 0, 0) != 0)
        INFRA_WARN("prctl set thread name failed, error:%d\n", errno);
    // Maps the priority to a nice value, lower being more urgent: 1 gives -19, 64 gives 20 - 19 =
    // 1. On Linux the id 0 means the calling thread alone.
    if (record->m_policy == 0) setpriority(PRIO_PROCESS, 0, record->m_priority * 40 / 128 - 19);
    {
        CGuard guard(record->m_mutex);
        record->m_running = 1;
        record->m_threadId = CThread::getCurrentThreadID();
    }
    // Called with the record's lock released: the manager takes its own lock before the records'
    // locks when it lists threads, and the reverse order here could deadlock.
    record->m_manager->addThread(record);
    int onStack = 0;
    INFRA_TRACE("ThreadBody Enter name:%s, id:%d, prior:%s%d, stack:%p\n", name,
                record->m_threadId.load(), record->m_policy == 1 ? "R" : "N", record->m_priority,
                static_cast<void*>(&onStack));

    record->m_owner->threadProc();

    record->copyName(name);
    INFRA_TRACE("ThreadBody leave name:%s, id:%d \n", name, record->m_threadId.load());
    record->m_manager->removeThread(record);
    // Cleared here too for a body that returned on its own, so that createThread may start the
    // thread anew.
    record->m_looping = false;
    if (record->m_postAtExit) record->m_exitSem.post();
    record->m_running = 0;  // last: the owner may free the record from here on
    return nullptr;
}

}  // namespace

void ThreadInternal::copyName(char (&out)[sizeof m_name]) {
    CGuard guard(m_mutex);
    std::memcpy(out, m_name, sizeof out);
}

// Takes no lock, so a rename of a running thread needs m_mutex held, the lock copyName reads
// under. Names are cut to 31 characters.
void ThreadInternal::setName(const char* name) {
    if (name == nullptr || name[0] == '\0') name = "Nonamed";
    std::strncpy(m_name, name, sizeof m_name - 1);
    m_name[sizeof m_name - 1] = '\0';
}

CThread::CThread(const char* name, int priority, int policy, int stackSize)
    : m_internal(new ThreadInternal) {
    m_internal->setName(name);
    m_internal->m_priority = priority;
    m_internal->m_policy = policy;
    m_internal->m_stackSize = stackSize;
    m_internal->m_owner = this;
    m_internal->m_manager = ThreadManagerInternal::instance();
}

CThread::~CThread() {
    // m_looping still set means the thread has not been asked to stop. The wait below is needed in
    // any case, as destroyThread can return once the semaphore is posted, just before the body
    // clears m_running.
    if (m_internal->m_looping) destroyThread();
    unsigned long long times = 0;
    while (m_internal->m_running) {
        sleep(1);
        if (++times % 100 == 0) {
            char name[sizeof m_internal->m_name];
            m_internal->copyName(name);
            INFRA_DEBUG("this:%p CThread::~CThread:%s wait for thread over, times:%llu\n", this,
                        name, times);
        }
    }
    delete m_internal;
}

bool CThread::createThread() {
    ThreadInternal* r = m_internal;
    CGuard guard(r->m_mutex);
    if (r->m_looping) {
        INFRA_WARN("this:%p CThread::CreateThread() thread:%s is still running!\n", this,
                   r->m_name);
        return false;
    }
    while (r->m_running) {
        // The body needs this lock in copyName on its way out, so it is released while waiting.
        // Another caller may start the thread in that gap, hence the second check of m_looping.
        r->m_mutex.leave();
        sleep(1);
        r->m_mutex.enter();
        if (r->m_looping) {
            INFRA_WARN("this:%p CThread::CreateThread() thread:%s is still running!\n", this,
                       r->m_name);
            return false;
        }
    }
    r->m_threadId = -1;
    r->m_timeout = 0;
    r->m_looping = true;
    r->m_destroyRequested = false;
    r->m_postAtExit = true;
    // An earlier run may have posted with nobody waiting; a count left over would let the next
    // destroyThread return before the body has ended.
    while (r->m_exitSem.tryPend() == 0) {
    }

    auto fail = [&]() {
        r->m_looping = false;
        return false;
    };
    if (r->m_stackSize < 0) {
        INFRA_ERROR("this:%p invalid stack size, StackSize:%d\n", this, r->m_stackSize);
        return fail();
    }
    if (r->m_stackSize > 0 && r->m_stackSize < 16384) {
        INFRA_WARN("this:%p too small stack size, StackSize:%lu, adjust to 16k\n", this,
                   static_cast<unsigned long>(r->m_stackSize));
        r->m_stackSize = 16384;
    }
    pthread_attr_t attr;
    int ret = pthread_attr_init(&attr);
    if (ret != 0) {
        INFRA_ERROR("this:%p pthread attr init failed, errno:%d\n", this, ret);
        return fail();
    }
    // The size reaches pthread only with m_applyStackSize set, which is false by default;
    // otherwise the thread gets the default stack.
    if (r->m_applyStackSize && r->m_stackSize != 0) {
        unsigned long size = static_cast<unsigned long>(r->m_stackSize);
        INFRA_INFO("this:%p pthread attr set stack size, stk_sz:%lu\n", this, size);
        ret = pthread_attr_setstacksize(&attr, size);
        if (ret != 0) {
            INFRA_ERROR("this:%p pthread attr set stack size failed, stk_sz:%lu, errno:%d\n", this,
                        size, ret);
            pthread_attr_destroy(&attr);
            return fail();
        }
    }

    bool realtime = r->m_policy == 1;
    if (realtime) {
        // Without PTHREAD_EXPLICIT_SCHED the new thread would inherit its creator's scheduling and
        // ignore the policy and priority set below.
        ret = pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
        if (ret != 0) {
            INFRA_ERROR(
                "this:%p pthread attr setinheritsched PTHREAD_EXPLICIT_SCHED failed, "
                "errno:%d\n",
                this, ret);
            pthread_attr_destroy(&attr);
            return fail();
        }
        ret = pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
        if (ret != 0) {
            INFRA_ERROR("this:%p pthread attr set SCHED_FIFO failed, errno:%d\n", this, ret);
            pthread_attr_destroy(&attr);
            return fail();
        }
        int maxPriority = sched_get_priority_max(SCHED_FIFO);
        int minPriority = sched_get_priority_min(SCHED_FIFO);
        struct sched_param param;
        std::memset(&param, 0, sizeof param);
        // Turns the scale round, as a higher SCHED_FIFO number is more urgent. With Linux's range
        // of 1 to 99, priority 1 gives 99, 64 gives 99 - 49 = 50 and 127 gives 1.
        param.sched_priority =
            maxPriority + (r->m_priority - 1) * (maxPriority - minPriority) / -126;
        ret = pthread_attr_setschedparam(&attr, &param);
        if (ret != 0) {
            INFRA_ERROR(
                "this:%p pthread attr pthread_attr_setschedparam(sched priority:%d) "
                "failed, errno:%d\n",
                this, param.sched_priority, ret);
            pthread_attr_destroy(&attr);
            return fail();
        }
    } else {
        if (r->m_policy != 0)
            INFRA_WARN("this:%p CThread::CreateThread policy isn't set properly, policy:%d", this,
                       r->m_policy);
        ret = pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
        if (ret != 0) {
            INFRA_ERROR(
                "this:%p pthread attr pthread_attr_setschedpolicy(SCHED_OTHER) failed, "
                "errno:%d\n",
                this, ret);
            pthread_attr_destroy(&attr);
            return fail();
        }
    }

    // The record's lock is held until the return, which stops the body at its first copyName.
    // Otherwise a short body could finish and clear m_running before it is set to 1 below, and the
    // destructor would wait for ever.
    ret = pthread_create(&r->m_handle, &attr, threadBody, r);
    if (ret == EPERM && realtime) {
        // Real-time scheduling needs a privilege this process may not have (a container, a
        // user account): the thread still runs, with normal scheduling.
        INFRA_WARN("this:%p real-time scheduling refused, thread:%s runs with normal policy\n",
                   this, r->m_name);
        pthread_attr_setinheritsched(&attr, PTHREAD_INHERIT_SCHED);
        pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
        struct sched_param param;
        std::memset(&param, 0, sizeof param);
        pthread_attr_setschedparam(&attr, &param);
        ret = pthread_create(&r->m_handle, &attr, threadBody, r);
    }
    if (ret != 0) {
        INFRA_ERROR("this:%p pthread create failed, errno:%d\n", this, ret);
        pthread_attr_destroy(&attr);
        return fail();
    }
    // The body may already run; it only takes the record's lock, which we hold. It is marked
    // running even when a later step fails, so that the destructor still waits for it.
    r->m_running = 1;
    ret = pthread_detach(r->m_handle);
    if (ret != 0) {
        INFRA_ERROR("this:%p pthread detach failed, errno:%d\n", this, ret);
        pthread_attr_destroy(&attr);
        return fail();
    }
    ret = pthread_attr_destroy(&attr);
    if (ret != 0) {
        INFRA_ERROR("this:%p pthread attr destroy failed, errno:%d\n", this, ret);
        return fail();
    }
    return true;
}

bool CThread::destroyThread() {
    ThreadInternal* r = m_internal;
    {
        CGuard guard(r->m_mutex);
        // Reset by createThread, so of several stops of one run the first counts and later ones
        // return false without waiting.
        if (r->m_destroyRequested) {
            INFRA_WARN("this:%p CThread::DestroyThread() thread:%s has been destroyed!\n", this,
                       r->m_name);
            return false;
        }
        if (!r->m_running && !r->m_looping) {
            INFRA_WARN("this:%p CThread::DestroyThread() thread:%s has exited!\n", this, r->m_name);
            return false;
        }
        r->m_looping = false;
        r->m_destroyRequested = true;
        // A thread that stops itself cannot wait for its own end: it returns at once and its body
        // goes on to finish without an exit post.
        if (r->m_threadId == getCurrentThreadID()) {
            r->m_postAtExit = false;
            return true;
        }
    }
    // Waits in slices of 50 ms because a post is not certain: after cancelThread the body leaves
    // without one, and the loop then ends on m_running. A restart clears m_destroyRequested and
    // ends it as well.
    while (r->m_running && r->m_destroyRequested) {
        if (r->m_exitSem.pend(50) == 0) break;
    }
    return true;
}

// Asks the body to stop and returns without waiting; the destructor still waits for m_running.
bool CThread::cancelThread() {
    ThreadInternal* r = m_internal;
    CGuard guard(r->m_mutex);
    if (!r->m_looping) {
        INFRA_WARN("this:%p CThread::cancelThread() thread:%s not exist!\n", this, r->m_name);
        return false;
    }
    r->m_looping = false;
    r->m_postAtExit = false;
    return true;
}

bool CThread::looping() const {
    return m_internal->m_looping;
}

bool CThread::isThreadOver() const {
    return !m_internal->m_running && !m_internal->m_looping;
}

void CThread::setTimeout(unsigned int ms) {
    CGuard guard(m_internal->m_mutex);
    // 0 stands for no deadline, which the manager's checks rely on.
    m_internal->m_timeout = ms == 0 ? 0 : getCurrentMilliSecond() + ms;
}

int CThread::getThreadID() const {
    return m_internal->m_threadId;
}

int CThread::sleep(int ms) {
    if (ms <= 0) {
        sched_yield();
        return 0;
    }
    uint64_t start = getCurrentMilliSecond();
    int wait = ms;
    for (;;) {
        int ret = poll(nullptr, 0, wait);
        if (ret >= 0) return 0;
        int64_t elapsed = static_cast<int64_t>(getCurrentMilliSecond() - start);
        if (errno != EINTR) {
            INFRA_WARN(
                "CThread::sleep select time:%lld, SleepTime:%d while breaking, "
                "errormsg:%s\n",
                static_cast<long long>(elapsed), ms, std::strerror(errno));
            return -1;
        }
        // A signal cut the wait short: sleep(50) interrupted after 20 ms waits 30 more. A result
        // of 1 tells that the requested time was already exceeded at the interruption.
        if (elapsed > ms) return 1;
        wait = ms - static_cast<int>(elapsed);
    }
}

int CThread::getCurrentThreadID() {
    CThreadSpecific& slot = threadIdSlot();
    void* cached = nullptr;
    // A null slot means this thread has not asked yet, as no thread has id 0; later calls spare
    // the system call.
    if (slot.get(cached) && cached != nullptr)
        return static_cast<int>(reinterpret_cast<intptr_t>(cached));
    int id = static_cast<int>(syscall(SYS_gettid));
    slot.set(reinterpret_cast<void*>(static_cast<intptr_t>(id)));
    return id;
}

CThreadLite::CThreadLite(ThreadProc proc, const char* name, int priority, int policy, int stackSize)
    : CThread(name, priority, policy, stackSize), m_proc(new ThreadProc(proc)) {}

CThreadLite::~CThreadLite() {
    // The thread has to end here, before ~CThread runs: by then m_proc is gone and the threadProc
    // override no longer applies to the object.
    if (!isThreadOver()) destroyThread();
    // The body may still be on its way out of threadProc; the base destructor waits for it,
    // so the callable is freed only once nothing can call it.
    while (!isThreadOver()) sleep(1);
    delete m_proc;
    m_proc = nullptr;
}

void CThreadLite::threadProc() {
    if (m_proc != nullptr) (*m_proc)(*this);
}

}  // namespace Infra
}  // namespace Zorvan
