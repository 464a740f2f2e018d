// Linked into every executable of a sanitizer build, so that a test binary, a helper it starts
// and the program itself report the same way whether ctest or a developer runs them.
#define _GNU_SOURCE
#include <pthread.h>
#include <time.h>

#include "sanitizer_suppressions.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KV_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define KV_THREAD_SANITIZER 1
#endif

const char* __tsan_default_suppressions(void) {
    return KV_TSAN_SUPPRESSIONS;
}
const char* __lsan_default_suppressions(void) {
    return KV_LSAN_SUPPRESSIONS;
}
const char* __ubsan_default_options(void) {
    return KV_UBSAN_OPTIONS;
}

#if defined(__SANITIZE_ADDRESS__)
// A scenario with a set camera clock has its launcher preload the clock stand-in ahead of the C
// library; the address sanitizer's runtime then is not the first library of the process, which it
// refuses by default, although the instrumented stand-in brings the runtime in itself. Weak: a
// test binary that needs options of its own defines them instead.
__attribute__((weak)) const char* __asan_default_options(void) {
    return KV_ASAN_OPTIONS;
}
#endif

#ifdef KV_THREAD_SANITIZER
// libstdc++ 12 locks std::timed_mutex::try_lock_for through pthread_mutex_clocklock, which
// GCC 12's thread sanitizer does not intercept: it never sees the lock, reports each unlock as
// "unlock of an unlocked mutex" and misses the ordering the mutex gives. Taking the same lock
// through pthread_mutex_timedlock, which it does intercept, shows it the truth.
int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock,
                            const struct timespec* deadline) {
    if (clock == CLOCK_REALTIME) return pthread_mutex_timedlock(mutex, deadline);
    struct timespec now;
    struct timespec real;
    clock_gettime(clock, &now);
    clock_gettime(CLOCK_REALTIME, &real);
    long long left = (long long)(deadline->tv_sec - now.tv_sec) * 1000000000LL +
                     (deadline->tv_nsec - now.tv_nsec);
    if (left < 0) left = 0;
    left += real.tv_nsec;
    real.tv_sec += (time_t)(left / 1000000000LL);
    real.tv_nsec = (long)(left % 1000000000LL);
    return pthread_mutex_timedlock(mutex, &real);
}
#endif
