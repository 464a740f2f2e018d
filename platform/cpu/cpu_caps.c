/*
 * Answers the capability word from the auxiliary vector, or the value a test has forced in its
 * place.
 */
#include "platform/cpu/cpu_caps.h"

#include <stdatomic.h>
#include <sys/auxv.h>

static atomic_int g_forced;
static atomic_ulong g_forced_value;

unsigned long kv_cpu_hwcap(void) {
    if (atomic_load(&g_forced)) return atomic_load(&g_forced_value);
#if defined(__aarch64__)
    return getauxval(AT_HWCAP);
#else
    return getauxval(AT_HWCAP) & ~KV_HWCAP_CRC32;
#endif
}

void kv_cpu_test_set_hwcap(unsigned long value) {
    /* The value goes in before the flag, so a reader that sees the flag finds it. */
    atomic_store(&g_forced_value, value);
    atomic_store(&g_forced, 1);
}

void kv_cpu_test_restore_hwcap(void) {
    atomic_store(&g_forced, 0);
}
