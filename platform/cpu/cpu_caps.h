/* The processor's capability word, the auxiliary vector's AT_HWCAP entry, as the NEON unit reads
 * it. Its bits are those of AArch64 Linux; away from AArch64 the same entry means other flags
 * (bit 7 is another extension on x86-64), so the Arm bits this system tests are reported clear
 * there. A test hook stands in for a processor with other extensions. */
#ifndef KV_PLATFORM_CPU_CPU_CAPS_H
#define KV_PLATFORM_CPU_CPU_CAPS_H

#ifdef __cplusplus
extern "C" {
#endif

/* AArch64 HWCAP bit of the CRC32 instructions. */
#define KV_HWCAP_CRC32 (1ul << 7)

unsigned long kv_cpu_hwcap(void);

/* Test hook: from now on kv_cpu_hwcap answers `value`; kv_cpu_test_restore_hwcap returns to the
 * processor's own answer. */
void kv_cpu_test_set_hwcap(unsigned long value);
void kv_cpu_test_restore_hwcap(void);

#ifdef __cplusplus
}
#endif

#endif
