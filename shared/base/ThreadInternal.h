// The record behind a CThread; private to shared/base (the thread and timer managers read it).
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "shared/base/Mutex.h"
#include "shared/base/Semaphore.h"

namespace Zorvan {
namespace Infra {

class CThread;
class ThreadManagerInternal;

struct ThreadInternal {
    pthread_t m_handle{};
    std::atomic<int> m_running{0};
    int m_policy = 0;
    int m_priority = 64;
    int m_stackSize = 0;
    std::atomic<int> m_threadId{-1};
    char m_name[32] = {};
    ThreadInternal* m_prev = nullptr;
    ThreadInternal* m_next = nullptr;
    CSemaphore m_exitSem{0};
    uint64_t m_timeout = 0;
    std::atomic<bool> m_looping{false};
    std::atomic<bool> m_destroyRequested{false};
    std::atomic<bool> m_postAtExit{true};
    bool m_applyStackSize = false;
    ThreadManagerInternal* m_manager = nullptr;
    CThread* m_owner = nullptr;
    CMutex m_mutex;

    void setName(const char* name);
    // The name as it is now: a pooled timer thread's changes while it runs.
    void copyName(char (&out)[sizeof m_name]);
};

}  // namespace Infra
}  // namespace Zorvan
