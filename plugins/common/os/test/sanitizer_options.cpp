// AddressSanitizer run-time options of this test binary.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_OS_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KV_OS_TEST_ASAN 1
#endif

#ifdef KV_OS_TEST_ASAN
// A C thread cancelled inside pthread_cleanup_push leaves the skipped frames by longjmp, and
// libasan's __asan_handle_no_return then checks its own sigaltstack() result against those frames'
// stale redzones, reporting a stack-buffer-underflow in the runtime, not in the caller. Fake stack
// frames keep instrumented locals off the thread stack, so no stale redzones remain there; they
// also add use-after-return checking, so nothing is checked less.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "detect_stack_use_after_return=1";
}
#endif
