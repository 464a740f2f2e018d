/* The AArch64 CRC32 instructions (polynomial 0x04C11DB7, bit-reflected, no inversion of the
 * register), for one byte and for one little-endian 8-byte word. On a processor that has them the
 * instructions themselves; elsewhere scalar shims with the same results, so that the code paths
 * built on them run and can be tested. */
#ifndef KV_PLATFORM_CPU_CPU_CRC32_H
#define KV_PLATFORM_CPU_CPU_CRC32_H

#include <stdint.h>

#if defined(__aarch64__) && defined(__ARM_FEATURE_CRC32)
#include <arm_acle.h>

static inline uint32_t kv_cpu_crc32b(uint32_t crc, uint8_t v) {
    return __crc32b(crc, v);
}

static inline uint32_t kv_cpu_crc32d(uint32_t crc, uint64_t v) {
    return __crc32d(crc, v);
}

#else

static inline uint32_t kv_cpu_crc32b(uint32_t crc, uint8_t v) {
    crc ^= v;
    for (int k = 0; k < 8; k++) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    return crc;
}

static inline uint32_t kv_cpu_crc32d(uint32_t crc, uint64_t v) {
    for (int k = 0; k < 8; k++) crc = kv_cpu_crc32b(crc, (uint8_t)(v >> (8 * k)));
    return crc;
}

#endif

#endif
