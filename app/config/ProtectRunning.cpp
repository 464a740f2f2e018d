#include "app/config/ProtectRunning.h"

#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

void ProtectRunning::Counter::increment() {
    Infra::CGuard guard(mutex);
    if (++count == 1) RunEvent::set(&idle);
}

void ProtectRunning::Counter::decrement() {
    Infra::CGuard guard(mutex);
    if (--count == 0) RunEvent::reset(&idle);
}

ProtectRunning::ProtectRunning() : m_running(false) {
    RunEvent::init(&m_counter.idle, false);
    m_counter.increment();
}

ProtectRunning::~ProtectRunning() {
    stop();
    {
        Infra::CGuard guard(m_counter.mutex);
        if (m_counter.count > 0) RunEvent::reset(&m_counter.idle);
    }
    RunEvent::destroy(&m_counter.idle);
}

void ProtectRunning::start() {
    Infra::CGuard guard(m_mutex);  // result threads may already be knocking
    m_running = true;
}

bool ProtectRunning::tryEnter(std::shared_ptr<_AutoFuncProtect>& token) {
    Infra::CGuard guard(m_mutex);
    if (!m_running) return false;
    std::shared_ptr<_AutoFuncProtect> made = std::make_shared<_AutoFuncProtect>(&m_counter);
    m_counter.decrement();
    token = std::move(made);
    return true;
}

ProtectRunning::ScopedToken::ScopedToken(ProtectRunning& guard) : m_counter(nullptr) {
    Infra::CGuard lock(guard.m_mutex);
    if (!guard.m_running) return;
    guard.m_counter.decrement();
    m_counter = &guard.m_counter;
}

ProtectRunning::ScopedToken::~ScopedToken() {
    if (m_counter != nullptr) m_counter->increment();
}

bool ProtectRunning::isRunning() {
    Infra::CGuard guard(m_mutex);
    return m_running;
}

void ProtectRunning::stop() {
    {
        Infra::CGuard guard(m_mutex);
        m_running = false;
    }
    RunEvent::wait(&m_counter.idle);
}

bool ProtectRunning::idle() {
    Infra::CGuard guard(m_counter.mutex);
    return m_counter.count > 0;
}

}  // namespace Intelli
}  // namespace Zorvan
