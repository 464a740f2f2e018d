// CRC-32 against zlib, and the checked matrix accessor.
#include <benchmark/benchmark.h>

#include "bench/BenchCheck.h"

#include <zlib.h>
#include <vector>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/os/zvivs_osa_mutex.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/common/os/zvivs_utils_rbtree.h"

namespace {

// The plug-in brings its memory module up before any algorithm library runs.
const int g_memory = [] {
    ZVIVS_SDK_Osa_MutexInit();
    ZVIVS_SDK_Osa_TimeInit();
    ZVIVS_SDK_Utils_RbTreeInit();
    ZVIVS_SDK_Utils_Mem_Init();
    return ZVIVS_SDK_Utils_Mem_Postinit();
}();

struct Handle {
    Handle() {
        cfg.byte_size = sizeof cfg;
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &cfg;
        ZVIVS_ALG_Utils_Create(&h, &prm);
    }
    ~Handle() { ZVIVS_ALG_Utils_Destroy(h); }
    zvivs_platform_config_t cfg{};
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
};

void BM_Crc32(benchmark::State& state) {
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x5A);
    Handle h;
    uint32_t crc = 0;
    for (auto _ : state) {
        crc = 0;
        ZVIVS_ALG_Utils_CRC32_u64(h.h, data.data(), data.size(), &crc);
        benchmark::DoNotOptimize(crc);
    }
    kvbench::expect(state, crc == crc32(0, data.data(), static_cast<uInt>(data.size())),
                    "the CRC differs from zlib's");
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_ZlibCrc32(benchmark::State& state) {
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        uLong crc = crc32(0, data.data(), static_cast<uInt>(data.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ZlibCrc32)->Arg(64)->Arg(4096)->Arg(1 << 20);

}  // namespace

namespace {

// The cost of one checked accessor call (live-handle look-up plus magic test).
void BM_MatrixAccessor(benchmark::State& state) {
    zvop_matrix_t m = nullptr;
    ZVOP_Matrix_Create(&m, 4, 4, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4);
    for (auto _ : state) benchmark::DoNotOptimize(ZVOP_Matrix_Rows(m));
    ZVOP_Matrix_Destroy(m);
}
BENCHMARK(BM_MatrixAccessor)->ThreadRange(1, 8);

}  // namespace
