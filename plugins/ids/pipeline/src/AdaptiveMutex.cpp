#include "plugins/ids/pipeline/AdaptiveMutex.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#else
#include <thread>
#endif

namespace zvpipe {
namespace {

#if defined(__linux__)
int* Word(std::atomic<int32_t>* state) {
    static_assert(sizeof(std::atomic<int32_t>) == sizeof(int), "the futex word is the state");
    return reinterpret_cast<int*>(state);
}
#endif

// Sleeps while the state still reads `value` (returns at once when it no longer does).
void WaitWhile(std::atomic<int32_t>* state, int32_t value) {
#if defined(__linux__)
    syscall(SYS_futex, Word(state), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
#else
    if (state->load(std::memory_order_relaxed) == value) std::this_thread::yield();
#endif
}

}  // namespace

void AdaptiveMutex::LockSlow() {
    for (int i = 0; i < kSpins; ++i) {
        // Reading first keeps the spinning off the line until the holder lets go.
        if (state_.load(std::memory_order_relaxed) == kFree && try_lock()) return;
        CpuRelax();
    }
    // Marked contended before sleeping, so the holder's unlock wakes one sleeper; a locker that
    // wins this way keeps the mark, as it cannot know whether others still sleep.
    while (state_.exchange(kContended, std::memory_order_acquire) != kFree)
        WaitWhile(&state_, kContended);
}

void AdaptiveMutex::Wake() {
#if defined(__linux__)
    syscall(SYS_futex, Word(&state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
#endif
}

}  // namespace zvpipe
