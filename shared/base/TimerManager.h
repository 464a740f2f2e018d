// The process-wide timer manager: a "TimerManager" thread that wakes every 10 ms and hands each
// due timer to an idle "[Pooled]" worker thread (made when none is idle; the pool never shrinks).
#pragma once

#include <cstdint>

#include "shared/base/RecursiveMutex.h"
#include "shared/base/Thread.h"

namespace Zorvan {
namespace Infra {

struct TimerInternal;
class CTimerThread;

class TimerManagerInternal : public CThread {
public:
    TimerManagerInternal();
    ~TimerManagerInternal() override;

    void threadProc() override;
    // Logs the table of started timers at information level.
    void dumpTimers();

    // Internal to the timers.
    CRecursiveMutex& mutex() { return m_mutex; }
    uint64_t currentTime() const { return m_currentTime; }
    void insertTimer(TimerInternal* timer);
    void removeTimer(TimerInternal* timer);
    bool handOver(TimerInternal* timer);
    void putTimerThread(CTimerThread* thread);
    // Stops the manager thread and the idle workers (at exit).
    void shutdown();

private:
    CTimerThread* getTimerThread();

    CTimerThread* m_idle;
    uint64_t m_currentTime;
    TimerInternal* m_head;
    CRecursiveMutex m_mutex;
    int m_idleCount;
    int m_busyCount;
};

class CTimerManager {
public:
    // Created on first use (the first CTimer).
    static CTimerManager* instance();
    TimerManagerInternal* internal() const { return m_internal; }
    void dumpTimers();

private:
    CTimerManager();
    static void destroyAtExit();
    TimerManagerInternal* m_internal;
};

}  // namespace Infra
}  // namespace Zorvan
