// Global-namespace compatibility timer: owns a Zorvan::Infra::CTimer and forwards to it.
#pragma once

#include <cstddef>
#include <cstring>

#include "shared/base/Function.h"

namespace Zorvan {
namespace Infra {
class CTimer;
}
}  // namespace Zorvan

class CTimer {
public:
    typedef void (*Proc)(unsigned long param);

    explicit CTimer(const char* name);
    virtual ~CTimer();
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    // A null function pointer schedules an empty procedure: the timer runs and calls nothing.
    bool Start(Proc proc, unsigned int delay, unsigned int period, unsigned long param = 0,
               unsigned int timeout = 60000);
    template <class O>
    bool Start(void (O::*member)(unsigned long), O* object, unsigned int delay, unsigned int period,
               unsigned long param = 0, unsigned int timeout = 60000) {
        static_assert(sizeof(member) == 2 * sizeof(void*), "two-word member-function pointers");
        void* words[2];
        std::memcpy(words, &member, sizeof words);
        return startMember(words[0], reinterpret_cast<std::ptrdiff_t>(words[1]), object, delay,
                           period, param, timeout);
    }
    bool Stop(bool callNow = false);
    bool StopAndWait();
    bool IsStarted();

private:
    bool startMember(void* function, std::ptrdiff_t adjust, void* object, unsigned int delay,
                     unsigned int period, unsigned long param, unsigned int timeout);
    Zorvan::Infra::CTimer* m_timer;
};

class ITimerManager {
public:
    virtual void DumpTimers() = 0;
    virtual ~ITimerManager() {}
};

class CTimerManager : public ITimerManager {
public:
    static CTimerManager* instance();
    void DumpTimers() override;
    ~CTimerManager() override;

private:
    CTimerManager() {}
};
