#include "app/database/InterThread.h"

#include <chrono>
#include <pthread.h>

namespace Zorvan::Database {

CInterThread& CInterThread::instance() {
    // Never destroyed: procedures may be detached from static destructors at process exit.
    static CInterThread* timer = new CInterThread();
    return *timer;
}

CInterThread::~CInterThread() = default;

void CInterThread::setPeriod(int ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_periodMs = ms > 0 ? ms : 5000;
    m_cond.notify_all();
}

int CInterThread::attachProc(Proc proc, void* object) {
    if (proc == nullptr) return 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    Slot* free = nullptr;
    for (auto& s : m_slots) {
        if (s.attached && s.proc == proc && s.object == object) return 0;
        if (free == nullptr && !s.attached && s.running == 0) free = &s;
    }
    if (free == nullptr) return 0;
    free->proc = proc;
    free->object = object;
    free->attached = true;
    if (m_started) return 0;
    if (m_thread.joinable()) {
        // A previous timer run is winding down; wait for it before starting anew.
        m_stop = true;
        m_cond.notify_all();
        lock.unlock();
        m_thread.join();
        lock.lock();
    }
    m_stop = false;
    m_started = true;
    m_thread = std::thread(&CInterThread::run, this);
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
    if (!any && m_started) {
        m_started = false;
        m_stop = true;
        m_cond.notify_all();
        if (std::this_thread::get_id() != m_thread.get_id()) {
            std::thread finished = std::move(m_thread);
            lock.unlock();
            finished.join();
        }
    }
    return 1;
}

void CInterThread::run() {
    pthread_setname_np(pthread_self(), "database_inter");
    std::unique_lock<std::mutex> lock(m_mutex);
    m_callerThread = std::this_thread::get_id();
    while (!m_stop) {
        m_cond.wait_for(lock, std::chrono::milliseconds(m_periodMs), [this] { return m_stop; });
        if (m_stop) break;
        for (auto& s : m_slots) {
            if (!s.attached) continue;
            Proc proc = s.proc;
            void* object = s.object;
            ++s.running;
            lock.unlock();
            proc(object);
            lock.lock();
            --s.running;
            if (m_stop) break;
        }
    }
    m_callerThread = std::thread::id();
}

}  // namespace Zorvan::Database
