// A procedure run once after a delay, or periodically, on a pooled worker thread.
//
// A slow procedure delays no other timer; a periodic timer whose previous run has not finished
// skips its turn (missed periods are not made up). A run that outlives the time-out is shown as
// "Timeout" in the thread table and is never interrupted.
#pragma once

#include "shared/base/Function.h"

namespace Zorvan {
namespace Infra {

struct TimerInternal;

class CTimer {
public:
    typedef TFunction1<void, unsigned long> Proc;

    // Name cut to 31 characters. Makes sure the timer manager exists.
    explicit CTimer(const char* name);
    // Stops and waits for a running procedure. Called from inside the procedure, the record is
    // released when the procedure returns.
    virtual ~CTimer();
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    // Due delay ms after the manager's last tick, then every period ms (0: once). With delay 0
    // the procedure is handed over at once and the result is that of the hand-over.
    bool start(Proc proc, unsigned int delay, unsigned int period, unsigned long param = 0,
               unsigned int timeout = 60000);
    // False when not started. A pending one-shot timer stopped with callNow runs at once.
    bool stop(bool callNow = false);
    bool isStarted() const;
    // stop, then wait until a running procedure has returned (at once from inside it).
    bool stopAndWait();

private:
    friend class TimerManagerInternal;
    friend class CTimerThread;
    TimerInternal* m_internal;
};

}  // namespace Infra
}  // namespace Zorvan
