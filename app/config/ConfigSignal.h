// A signal of one argument with a fixed number of procedure positions, as the shared
// configurations announce new documents. attach: the number of attached procedures, or -4 empty
// procedure, -5 invalid (no identity), -2 attached already, -3 no free position. detach: the
// number still attached or -1. The signal's lock is released around each call, so a procedure
// may attach, detach or read its configuration; detach with wait blocks until a running call of
// that procedure on another thread has returned.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Zorvan {
namespace Intelli {

template <class Arg>
class TConfigSignal {
public:
    // A procedure and the identity it is detached by (usually its owner).
    struct Proc {
        std::function<void(Arg)> call;
        const void* id = nullptr;
    };

    explicit TConfigSignal(int positions) : m_slots(positions > 0 ? positions : 0) {}
    TConfigSignal(const TConfigSignal&) = delete;
    TConfigSignal& operator=(const TConfigSignal&) = delete;

    int attach(const Proc& proc) {
        if (!proc.call) return -4;
        if (proc.id == nullptr) return -5;
        std::lock_guard<std::mutex> guard(m_mutex);
        Slot* free = nullptr;
        int attached = 0;
        for (Slot& slot : m_slots) {
            if (slot.used && slot.proc.id == proc.id) return -2;
            if (slot.used) ++attached;
            if (!slot.used && free == nullptr) free = &slot;
        }
        if (free == nullptr) return -3;
        free->used = true;
        free->proc = proc;
        return attached + 1;
    }

    int detach(const void* id, bool wait) {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (Slot& slot : m_slots) {
            if (!slot.used || slot.proc.id != id) continue;
            if (wait) {
                // Calls on other threads finish first; a call on this thread is the caller itself.
                const std::thread::id self = std::this_thread::get_id();
                m_idle.wait(lock, [&] {
                    for (const std::thread::id& runner : slot.runners)
                        if (runner != self) return false;
                    return true;
                });
            }
            slot.used = false;
            slot.proc = Proc();
            int attached = 0;
            for (const Slot& other : m_slots) attached += other.used ? 1 : 0;
            return attached;
        }
        return -1;
    }

    void operator()(Arg arg) {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (Slot& slot : m_slots) {
            if (!slot.used) continue;
            Proc proc = slot.proc;
            const std::thread::id self = std::this_thread::get_id();
            slot.runners.push_back(self);
            lock.unlock();
            proc.call(arg);
            lock.lock();
            slot.runners.erase(std::find(slot.runners.begin(), slot.runners.end(), self));
            m_idle.notify_all();
        }
    }

    int attachedCount() {
        std::lock_guard<std::mutex> guard(m_mutex);
        int attached = 0;
        for (const Slot& slot : m_slots) attached += slot.used ? 1 : 0;
        return attached;
    }

private:
    struct Slot {
        Proc proc;
        bool used = false;
        std::vector<std::thread::id> runners;  // threads inside a call of this procedure
    };

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::vector<Slot> m_slots;
};

}  // namespace Intelli
}  // namespace Zorvan
