// The base of every long-lived worker thread, and a thread whose body is a callable.
//
// A subclass implements threadProc and loops while looping() is true; createThread starts a
// detached thread with the name, priority (1 highest .. 127 lowest) and policy (1 first-in-first-
// out real time, 0 normal) given at construction; destroyThread asks the body to stop and waits
// for it. A subclass stops its thread in its own destructor, before its members go away.
#pragma once

#include <cstdint>

#include "shared/base/Function.h"

namespace Zorvan {
namespace Infra {

struct ThreadInternal;
class ThreadManagerInternal;

class CThread {
public:
    enum { policyNormal = 0, policyRealtime = 1 };

    CThread(const char* name, int priority = 64, int policy = policyNormal, int stackSize = 0);
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    virtual void threadProc() = 0;

    bool createThread();
    bool destroyThread();
    bool cancelThread();
    bool looping() const;
    bool isThreadOver() const;
    // Deadline now + ms on the millisecond clock (0 clears it); a passed deadline shows "Timeout".
    void setTimeout(unsigned int ms);
    int getThreadID() const;

    // Yields for 0 or less; 0 when the wait ran out normally.
    static int sleep(int ms);
    static int getCurrentThreadID();

private:
    friend class ThreadManagerInternal;
    friend class TimerManagerInternal;
    friend class CTimerThread;
    friend struct ThreadInternal;
    ThreadInternal* m_internal;
};

class CThreadLite : public CThread {
public:
    typedef TFunction1<void, CThreadLite&> ThreadProc;

    CThreadLite(ThreadProc proc, const char* name, int priority = 64, int policy = policyNormal,
                int stackSize = 0);
    ~CThreadLite() override;

    void threadProc() override;

private:
    ThreadProc* m_proc;
};

}  // namespace Infra
}  // namespace Zorvan
