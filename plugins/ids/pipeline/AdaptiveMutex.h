// A mutex for the runtime's short bookkeeping sections (queues, counters): a locker that finds
// it held spins a moment before it blocks. Those sections last well under a microsecond, while
// blocking costs the locker a sleep and the holder a wake-up call on unlock. Usable wherever a
// standard mutex is (lock guards, unique locks), condition variables aside.
#pragma once

#include <atomic>
#include <cstdint>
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

    // Free to held is one compare-and-swap, held to free one exchange: a section taken on every
    // packet costs two atomic steps and no call into the C library. Only a locker that finds the
    // mutex held after its spinning marks it contended and sleeps; only an unlock that finds it
    // marked wakes a sleeper.
    void lock() {
        int32_t expected = kFree;
        if (state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                           std::memory_order_relaxed))
            return;
        LockSlow();
    }
    bool try_lock() {
        int32_t expected = kFree;
        return state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void unlock() {
        if (state_.exchange(kFree, std::memory_order_release) == kContended) Wake();
    }

private:
    static constexpr int32_t kFree = 0;
    static constexpr int32_t kHeld = 1;
    // Held, and a locker may sleep on it.
    static constexpr int32_t kContended = 2;
    static constexpr int kSpins = 200;

    void LockSlow();
    void Wake();

    std::atomic<int32_t> state_{kFree};
};

}  // namespace zvpipe
