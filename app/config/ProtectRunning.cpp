#include "app/config/ProtectRunning.h"

#include "app/infra/Guard.h"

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
