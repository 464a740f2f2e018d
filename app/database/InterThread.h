// The library's one process-wide maintenance timer, "database_intertimer": every 5 seconds it
// calls, one after the other, the procedures of all started databases (at most 32).
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>

#include "shared/base/Timer.h"

namespace Zorvan::Database {

class CInterThread {
public:
    using Proc = void (*)(void* object);

    static CInterThread& instance();

    // 1 when this call started the timer, else 0 (empty, duplicate or no free slot: not attached).
    int attachProc(Proc proc, void* object);
    // 1 when the procedure was attached and is removed. With wait set, a call running in another
    // thread has returned first.
    int detachProc(Proc proc, void* object, bool wait);
    bool isAttached(Proc proc, void* object);

    // Tick period in milliseconds (5000 on a camera); tests shorten it.
    void setPeriod(int ms);

private:
    CInterThread();
    ~CInterThread();
    void onTimer(unsigned long param);

    struct Slot {
        Proc proc = nullptr;
        void* object = nullptr;
        bool attached = false;
        int running = 0;
    };
    static constexpr int kSlots = 32;

    std::mutex m_mutex;
    Slot m_slots[kSlots];
    Infra::CTimer m_timer;
    std::thread::id m_callerThread;
    int m_periodMs = 5000;
};

}  // namespace Zorvan::Database
