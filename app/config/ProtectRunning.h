// Lets callbacks and workers run only while their owner is started; stop() waits until every
// call that got in has finished. A call holds its token (a shared pointer) while it works.
#pragma once

#include "app/config/RunEvent.h"
#include "shared/base/Mutex.h"

#include <memory>

namespace Zorvan {
namespace Intelli {

class ProtectRunning {
public:
    // count is 1 minus the calls in flight; the idle event is set exactly while count > 0.
    struct Counter {
        int count = 0;
        Infra::CMutex mutex;
        CRunEvent idle;
        void increment();
        void decrement();
    };

    class _AutoFuncProtect {
    public:
        explicit _AutoFuncProtect(Counter* counter) : m_counter(counter) {}
        ~_AutoFuncProtect() { m_counter->increment(); }
        _AutoFuncProtect(const _AutoFuncProtect&) = delete;
        _AutoFuncProtect& operator=(const _AutoFuncProtect&) = delete;

    private:
        Counter* m_counter;
    };

    // A token on the caller's stack, for paths that must not allocate: entered() tells whether
    // the guard was started; the call counts as in flight until the token goes.
    class ScopedToken {
    public:
        explicit ScopedToken(ProtectRunning& guard);
        ~ScopedToken();
        ScopedToken(const ScopedToken&) = delete;
        ScopedToken& operator=(const ScopedToken&) = delete;
        bool entered() const { return m_counter != nullptr; }

    private:
        Counter* m_counter;
    };

    ProtectRunning();
    ~ProtectRunning();
    ProtectRunning(const ProtectRunning&) = delete;
    ProtectRunning& operator=(const ProtectRunning&) = delete;

    void start();
    // True (and token set) while started; the work runs only then, holding the token.
    bool tryEnter(std::shared_ptr<_AutoFuncProtect>& token);
    // Closes the guard and waits for the calls in flight; never from a token holder's thread.
    void stop();
    // Whether the guard is started (counts no call).
    bool isRunning();

    // Test view: whether no call is in flight.
    bool idle();

private:
    bool m_running;
    Counter m_counter;
    Infra::CMutex m_mutex;
};

}  // namespace Intelli
}  // namespace Zorvan
