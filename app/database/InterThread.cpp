#include "app/database/InterThread.h"

#include <chrono>

namespace Zorvan::Database {

CInterThread& CInterThread::instance() {
    // Never destroyed: procedures may be detached from static destructors at process exit.
    static CInterThread* timer = new CInterThread();
    return *timer;
}

CInterThread::CInterThread() : m_timer("database_intertimer") {}

CInterThread::~CInterThread() = default;

void CInterThread::setPeriod(int ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_periodMs = ms > 0 ? ms : 5000;
    if (m_timer.isStarted()) {
        m_timer.stop();
        m_timer.start(Infra::CTimer::Proc(&CInterThread::onTimer, this),
                      static_cast<unsigned>(m_periodMs), static_cast<unsigned>(m_periodMs));
    }
}

int CInterThread::attachProc(Proc proc, void* object) {
    if (proc == nullptr) return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    Slot* free = nullptr;
    for (auto& s : m_slots) {
        if (s.attached && s.proc == proc && s.object == object) return 0;
        if (free == nullptr && !s.attached && s.running == 0) free = &s;
    }
    if (free == nullptr) return 0;
    free->proc = proc;
    free->object = object;
    free->attached = true;
    if (m_timer.isStarted()) return 0;
    m_timer.start(Infra::CTimer::Proc(&CInterThread::onTimer, this),
                  static_cast<unsigned>(m_periodMs), static_cast<unsigned>(m_periodMs));
    return 1;
}

bool CInterThread::isAttached(Proc proc, void* object) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& s : m_slots) {
        if (s.attached && s.proc == proc && s.object == object) return true;
    }
    return false;
}

int CInterThread::detachProc(Proc proc, void* object, bool wait) {
    std::unique_lock<std::mutex> lock(m_mutex);
    Slot* slot = nullptr;
    for (auto& s : m_slots) {
        if (s.attached && s.proc == proc && s.object == object) slot = &s;
    }
    if (slot == nullptr) return 0;
    slot->attached = false;
    if (wait && std::this_thread::get_id() != m_callerThread) {
        while (slot->running != 0) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lock.lock();
        }
    }
    bool any = false;
    for (auto& s : m_slots) any = any || s.attached;
    if (!any && m_timer.isStarted()) {
        lock.unlock();
        m_timer.stopAndWait();
    }
    return 1;
}

void CInterThread::onTimer(unsigned long) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_callerThread = std::this_thread::get_id();
    for (auto& s : m_slots) {
        if (!s.attached) continue;
        Proc proc = s.proc;
        void* object = s.object;
        ++s.running;
        lock.unlock();
        proc(object);
        lock.lock();
        --s.running;
    }
    m_callerThread = std::thread::id();
}

}  // namespace Zorvan::Database
