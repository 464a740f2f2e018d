#define KV_SOURCE_NAME "Src/Infra3/Timer"

#include "shared/base/Timer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/base/Guard.h"
#include "shared/base/InfraLog.h"
#include "shared/base/Semaphore.h"
#include "shared/base/ThreadInternal.h"
#include "shared/base/Time.h"
#include "shared/base/TimerManager.h"

namespace Zorvan {
namespace Infra {

struct TimerInternal {
    uint64_t m_usedTime = 0;
    uint64_t m_nextTime = 0;
    uint64_t m_runStart = 0;
    uint64_t m_period = 0;
    uint32_t m_timeout = 0;
    CTimer::Proc m_proc;
    CTimer::Proc m_proc2;
    unsigned long m_param = 0;
    char m_name[32] = {};
    std::atomic<bool> m_started{false};
    TimerInternal* m_prev = nullptr;
    TimerInternal* m_next = nullptr;
    CTimerThread* m_worker = nullptr;
    bool m_accounting = false;
    bool m_inList = false;
    bool m_releaseWhenDone = false;  // the CTimer went away inside its own procedure
};

// A pooled worker: waits for a hand-over, runs the procedure, returns itself to the pool.
class CTimerThread : public CThread {
public:
    explicit CTimerThread(TimerManagerInternal* manager)
        : CThread("[Pooled]", 64, 0, 0), m_manager(manager) {}
    ~CTimerThread() override {
        m_quit = true;
        m_sem.post();  // the body sees the quit flag and ends
        while (!isThreadOver()) CThread::sleep(1);
    }

    void threadProc() override {
        while (looping()) {
            m_sem.pend();
            if (m_quit) break;
            uint64_t started = 0;
            TimerInternal* timer = m_timer;
            // The hand-over's copy: the record itself changes under the manager's lock while the
            // procedure runs (a start on a running timer rewrites it).
            const bool accounting = m_accounting;
            if (accounting) started = getCurrentMicroSecond();
            if (!m_proc.empty()) m_proc(m_param);
            if (!m_proc2.empty()) m_proc2(m_param);
            setTimeout(0);
            renameRecord("[Pooled]");

            CRecursiveGuard guard(m_manager->mutex());
            if (timer != nullptr) {
                if (accounting) timer->m_usedTime += getCurrentMicroSecond() - started;
                timer->m_worker = nullptr;
                if (timer->m_releaseWhenDone) delete timer;
            }
            m_timer = nullptr;
            m_manager->putTimerThread(this);
        }
    }

    void renameRecord(const char* name) {
        ThreadInternal* record = internalRecord();
        CGuard guard(record->m_mutex);
        std::strncpy(record->m_name, name, sizeof record->m_name - 1);
        record->m_name[sizeof record->m_name - 1] = '\0';
    }
    void setDeadline(uint64_t deadline) {
        ThreadInternal* record = internalRecord();
        CGuard guard(record->m_mutex);
        record->m_timeout = deadline;
    }
    ThreadInternal* internalRecord();

    TimerManagerInternal* m_manager;
    CTimer::Proc m_proc;
    CTimer::Proc m_proc2;
    unsigned long m_param = 0;
    bool m_accounting = false;  // the timer's run-time accounting at hand-over
    CSemaphore m_sem{0};
    CTimerThread* m_nextIdle = nullptr;
    TimerInternal* m_timer = nullptr;
    bool m_quit = false;
};

namespace {
TimerManagerInternal* g_timerManagerInternal = nullptr;
// Read without the creation lock by every later caller, so the pointer is published atomically.
std::atomic<CTimerManager*> g_timerManager{nullptr};

TimerManagerInternal* manager() {
    return g_timerManagerInternal;
}
}  // namespace

// ---- CTimer ---------------------------------------------------------------------------------

CTimer::CTimer(const char* name) : m_internal(new TimerInternal) {
    if (name != nullptr) std::strncpy(m_internal->m_name, name, sizeof m_internal->m_name - 1);
    if (CTimerManager::instance() == nullptr || manager() == nullptr) {
        INFRA_FATAL("CTimerManager::instance() is null\n");
        INFRA_ASSERT(0);
    }
}

CTimer::~CTimer() {
    TimerManagerInternal* m = manager();
    if (m == nullptr) {
        delete m_internal;
        return;
    }
    {
        CRecursiveGuard guard(m->mutex());
        CTimerThread* worker = m_internal->m_worker;
        if (worker != nullptr && worker->getThreadID() == CThread::getCurrentThreadID()) {
            // Destroyed from inside its own procedure: the worker frees the record afterwards.
            if (m_internal->m_started) stop(false);
            m_internal->m_releaseWhenDone = true;
            return;
        }
    }
    stopAndWait();
    CRecursiveGuard guard(m->mutex());
    delete m_internal;
}

bool CTimer::start(Proc proc, unsigned int delay, unsigned int period, unsigned long param,
                   unsigned int timeout) {
    TimerManagerInternal* m = manager();
    if (m == nullptr) return false;
    CRecursiveGuard guard(m->mutex());
    TimerInternal* t = m_internal;
    t->m_proc = proc;
    t->m_param = param;
    t->m_proc2.clear();
    t->m_period = period;
    t->m_timeout = timeout;
    t->m_nextTime = m->currentTime() + delay;
    t->m_accounting = false;
    if (t->m_started) m->removeTimer(t);
    m->insertTimer(t);
    t->m_started = true;
    if (delay == 0) return m->handOver(t);
    return true;
}

bool CTimer::stop(bool callNow) {
    TimerManagerInternal* m = manager();
    if (m == nullptr) return false;
    CRecursiveGuard guard(m->mutex());
    TimerInternal* t = m_internal;
    if (!t->m_started) return false;
    m->removeTimer(t);
    t->m_started = false;
    if (callNow && t->m_period == 0) return m->handOver(t);
    return true;
}

bool CTimer::isStarted() const {
    return m_internal->m_started;
}

bool CTimer::stopAndWait() {
    TimerManagerInternal* m = manager();
    if (m == nullptr) return true;
    stop(false);
    m->mutex().enter();
    unsigned long sleeps = 0;
    for (;;) {
        CTimerThread* worker = m_internal->m_worker;
        if (worker == nullptr || worker->getThreadID() == CThread::getCurrentThreadID()) break;
        m->mutex().leave();
        CThread::sleep(10);
        m->mutex().enter();
        if (sleeps++ % 500 == 0)
            INFRA_INFO("this:%p CTimer::Stop Timer:%s wait callback exit!\n",
                       static_cast<void*>(this), m_internal->m_name);
    }
    m->mutex().leave();
    return true;
}

// ---- The manager -------------------------------------------------------------------------

TimerManagerInternal::TimerManagerInternal()
    : CThread("TimerManager", 1, 0, 0),
      m_idle(nullptr),
      m_currentTime(getCurrentMilliSecond()),
      m_head(nullptr),
      m_idleCount(0),
      m_busyCount(0) {}

TimerManagerInternal::~TimerManagerInternal() {
    shutdown();
}

void TimerManagerInternal::shutdown() {
    if (looping()) destroyThread();
    CRecursiveGuard guard(m_mutex);
    while (m_idle != nullptr) {
        CTimerThread* worker = m_idle;
        m_idle = worker->m_nextIdle;
        --m_idleCount;
        delete worker;  // sets the quit flag, posts and waits
    }
}

void TimerManagerInternal::insertTimer(TimerInternal* timer) {
    TimerInternal* prev = nullptr;
    TimerInternal* at = m_head;
    while (at != nullptr && at->m_nextTime < timer->m_nextTime) {
        prev = at;
        at = at->m_next;
    }
    timer->m_prev = prev;
    timer->m_next = at;
    if (prev != nullptr)
        prev->m_next = timer;
    else
        m_head = timer;
    if (at != nullptr) at->m_prev = timer;
    timer->m_inList = true;
}

void TimerManagerInternal::removeTimer(TimerInternal* timer) {
    if (!timer->m_inList) return;
    if (timer->m_prev != nullptr)
        timer->m_prev->m_next = timer->m_next;
    else
        m_head = timer->m_next;
    if (timer->m_next != nullptr) timer->m_next->m_prev = timer->m_prev;
    timer->m_prev = timer->m_next = nullptr;
    timer->m_inList = false;
}

CTimerThread* TimerManagerInternal::getTimerThread() {
    CTimerThread* worker = m_idle;
    if (worker != nullptr) {
        m_idle = worker->m_nextIdle;
        worker->m_nextIdle = nullptr;
        --m_idleCount;
    } else {
        worker = new CTimerThread(this);
        // A worker whose thread did not start stays busy with its timer, as the pool has always
        // done; its timer's later turns are skipped.
        worker->createThread();
    }
    ++m_busyCount;
    return worker;
}

void TimerManagerInternal::putTimerThread(CTimerThread* thread) {
    INFRA_ASSERT(thread);
    thread->m_nextIdle = m_idle;
    m_idle = thread;
    --m_busyCount;
    ++m_idleCount;
}

bool TimerManagerInternal::handOver(TimerInternal* t) {
    uint64_t now = m_currentTime;
    removeTimer(t);
    if (t->m_period != 0) {
        if (t->m_nextTime <= now)
            t->m_nextTime += ((now - t->m_nextTime) / t->m_period + 1) * t->m_period;
        insertTimer(t);
    } else {
        t->m_started = false;
    }
    if (t->m_worker != nullptr) return false;
    t->m_runStart = now;
    CTimerThread* worker = getTimerThread();
    worker->renameRecord(t->m_name);
    worker->setDeadline(t->m_timeout != 0 ? now + t->m_timeout : 0);
    worker->m_proc = t->m_proc;
    worker->m_proc2 = t->m_proc2;
    worker->m_param = t->m_param;
    worker->m_accounting = t->m_accounting;
    worker->m_timer = t;
    t->m_worker = worker;
    worker->m_sem.post();
    return true;
}

void TimerManagerInternal::threadProc() {
    bool sleepFirst = true;
    while (looping()) {
        if (sleepFirst) CThread::sleep(10);
        CRecursiveGuard guard(m_mutex);
        if (sleepFirst) {
            uint64_t now = getCurrentMilliSecond();
            {
                CGuard threadGuard(m_internal->m_mutex);
                m_internal->m_timeout = now + 10000;
            }
            if (now == m_currentTime) continue;
            if (now < m_currentTime) INFRA_ASSERT(0);
            m_currentTime = now;
        }
        if (m_head != nullptr && m_head->m_nextTime < m_currentTime) handOver(m_head);
        sleepFirst = !(m_head != nullptr && m_head->m_nextTime < m_currentTime);
    }
}

void TimerManagerInternal::dumpTimers() {
    CRecursiveGuard guard(m_mutex);
    INFRA_INFO("Timers: ( %lu Milli-Seconds Elapsed )\n",
               static_cast<unsigned long>(m_currentTime));
    INFRA_INFO("            Name            NextTime RunningTime Period   Used/Timeout State\n");
    INFRA_INFO("%s\n", std::string(76, '_').c_str());
    for (TimerInternal* t = m_head; t != nullptr; t = t->m_next) {
        bool running = t->m_worker != nullptr;
        INFRA_INFO("%24s %11lu %11lu %6lu %6d/%6lu %s\n", t->m_name,
                   static_cast<unsigned long>(t->m_nextTime),
                   static_cast<unsigned long>(t->m_usedTime / 1000),
                   static_cast<unsigned long>(t->m_period),
                   running ? static_cast<int>(m_currentTime - t->m_runStart) : 0,
                   static_cast<unsigned long>(t->m_timeout), running ? "Running" : "Idle");
    }
    INFRA_INFO("\n");
}

ThreadInternal* CTimerThread::internalRecord() {
    return m_internal;
}

// ---- The handle --------------------------------------------------------------------------

CTimerManager::CTimerManager() : m_internal(nullptr) {
    logLibName(5, "Infra", "this:%p CTimerManager::CTimerManager()>>>>>>>>>\n",
               static_cast<void*>(this));
    getLogLevel();  // the log keeps its state for the whole process; nothing to prepare
    m_internal = new TimerManagerInternal();
    g_timerManagerInternal = m_internal;
    m_internal->createThread();
}

CTimerManager* CTimerManager::instance() {
    CTimerManager* created = g_timerManager.load(std::memory_order_acquire);
    if (created == nullptr) {
        static CMutex* creation = new CMutex();
        CGuard guard(*creation);
        created = g_timerManager.load(std::memory_order_relaxed);
        if (created == nullptr) {
            created = new CTimerManager();
            g_timerManager.store(created, std::memory_order_release);
            if (std::atexit(&CTimerManager::destroyAtExit) != 0) INFRA_INFO("atexit failed!\n");
        }
    }
    return created;
}

void CTimerManager::destroyAtExit() {
    // The manager thread and the idle workers stop; the manager itself stays, since workers
    // busy with a procedure at this moment still return to it.
    if (g_timerManagerInternal != nullptr) g_timerManagerInternal->shutdown();
}

void CTimerManager::dumpTimers() {
    m_internal->dumpTimers();
}

}  // namespace Infra
}  // namespace Zorvan
