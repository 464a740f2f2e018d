#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "platform/cpu/cpu_caps.h"
#include "platform/cpu/cpu_crc32.h"

// Only AArch64 reports the CRC32 bit; the hook answers what it is given until restored.
TEST(Cpu_Caps, crcBitAndTheTestHook) {
#if !defined(__aarch64__)
    EXPECT_EQ(kv_cpu_hwcap() & KV_HWCAP_CRC32, 0ul);
#endif
    const unsigned long own = kv_cpu_hwcap();
    kv_cpu_test_set_hwcap(KV_HWCAP_CRC32);
    EXPECT_EQ(kv_cpu_hwcap(), KV_HWCAP_CRC32);
    kv_cpu_test_set_hwcap(0);
    EXPECT_EQ(kv_cpu_hwcap(), 0ul);
    kv_cpu_test_restore_hwcap();
    EXPECT_EQ(kv_cpu_hwcap(), own);
}

// The byte and word forms, with the register inverted around them, give zlib's CRC-32.
TEST(Cpu_Crc32, instructionsAgreeWithZlib) {
    std::vector<uint8_t> data(77);
    for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<uint8_t>(k * 37 + 11);
    uint32_t r = ~0u;
    size_t k = 0;
    for (; k + 8 <= data.size(); k += 8) {
        uint64_t w;
        std::memcpy(&w, &data[k], 8);
        r = kv_cpu_crc32d(r, w);
    }
    for (; k < data.size(); ++k) r = kv_cpu_crc32b(r, data[k]);
    EXPECT_EQ(~r, crc32(0, data.data(), static_cast<uInt>(data.size())));
}
