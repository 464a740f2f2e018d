// A mutex for the runtime's short bookkeeping sections (queues, counters): a locker that finds
// it held spins a moment before it blocks. Those sections last well under a microsecond, while
// blocking costs the locker a sleep and the holder a wake-up call on unlock.
#pragma once

#include <atomic>
#include <mutex>

namespace zvpipe {

// One short pause of a waiting loop, kind to a sibling hardware thread.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield" ::: "memory");
#endif
}

class AdaptiveMutex {
public:
    AdaptiveMutex() = default;
    AdaptiveMutex(const AdaptiveMutex&) = delete;
    AdaptiveMutex& operator=(const AdaptiveMutex&) = delete;

    void lock() {
        for (int i = 0; i < kSpins; ++i) {
            // Reading the hint first keeps the spinning off the mutex's cache line.
            if (!held_.load(std::memory_order_relaxed) && try_lock()) return;
            CpuRelax();
        }
        mutex_.lock();
        held_.store(true, std::memory_order_relaxed);
    }
    bool try_lock() {
        if (!mutex_.try_lock()) return false;
        held_.store(true, std::memory_order_relaxed);
        return true;
    }
    void unlock() {
        held_.store(false, std::memory_order_relaxed);
        mutex_.unlock();
    }

private:
    static constexpr int kSpins = 200;

    std::mutex mutex_;
    // Only a hint for spinners; the mutex alone orders the data it guards.
    std::atomic<bool> held_{false};
};

}  // namespace zvpipe
