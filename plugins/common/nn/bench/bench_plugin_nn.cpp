// Loading a 20 MB model package (its unscrambling against memcpy, its checksum against zlib's
// crc32, the whole load), and JSON reads through the framework against direct RapidJSON.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/pointer.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchCheck.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/nn/ModelParser.h"
#include "plugins/common/nn/bench/BenchBringUp.h"
#include "plugins/common/nn/zvop_nnx.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/soc/zv_sdk_mem.h"

namespace {

// That is 20 * 1,048,576 = 20,971,520 bytes, which fits the uInt that zlib takes as a length, so
// the casts of buffer sizes below lose nothing.
constexpr size_t kSize = 20u << 20;

// The default-constructed iterator stands for the end of the stream. A file that cannot be opened
// gives an empty vector and no error, so a wrong path shows up only where the bytes are used.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The file's bytes are taken as they are; a trailing newline would become part of the key text.
std::string keyText() {
    std::vector<uint8_t> k = readFile(std::string(KV_NN_BENCH_PACKAGES_DIR) + "/model.key");
    return std::string(k.begin(), k.end());
}

// Runs during static initialisation, so the bring-up comes before main starts any benchmark.
const int g_platform = nnbench::bringUp();

void BM_Unscramble(benchmark::State& state) {
    std::vector<uint8_t> data(kSize, 0x5A);
    uint8_t key[64];
    // The cast wraps modulo 256, which gives 64 different bytes: k = 0 gives 7, k = 8 gives 239
    // and k = 9 gives 268 - 256 = 12.
    for (int k = 0; k < 64; ++k) key[k] = static_cast<uint8_t>(k * 29 + 7);
    for (auto _ : state) {
        // Input and output are the same buffer, so this times the in-place case, and each pass
        // works on the bytes the pass before it left. The length stays the same, so the byte count
        // below still holds.
        ZVOP::NNX::nnx_model_decrypt(data.data(), data.size(), key, 64, data.data(), data.size(),
                                     1792);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_Unscramble);

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> src(kSize, 0x5A), dst(kSize);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kSize);
        // Forces the writes out to memory, so that the compiler cannot drop a copy whose result is
        // never looked at.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_Memcpy);

void BM_PackageCrc(benchmark::State& state) {
    std::vector<uint8_t> data(kSize, 0x5A);
    zvivs_platform_config_t cfg{};
    cfg.platform_type = 75;
    ZVIVS_ALG_Utils_CreatePrm prm{};
    prm.platform_config = &cfg;
    prm.handle_name = "bench_crc";
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
    ZVIVS_ALG_Utils_Create(&h, &prm);
    uint32_t crc = 0;
    for (auto _ : state) {
        // Reset so that each pass starts from the value the zlib call below starts from, and does
        // not carry on from the last result.
        crc = 0;
        ZVIVS_ALG_Utils_CRC32_u64(h, data.data(), data.size(), &crc);
        benchmark::DoNotOptimize(crc);
    }
    ZVIVS_ALG_Utils_Destroy(h);
    // Compared once and after the loop, so zlib's time is not counted. The data does not change
    // between passes, so the last checksum can stand for the others.
    kvbench::expect(state, crc == crc32(0, data.data(), static_cast<uInt>(data.size())),
                    "the checksum differs from zlib's");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_PackageCrc);

void BM_ZlibCrc(benchmark::State& state) {
    std::vector<uint8_t> data(kSize, 0x5A);
    for (auto _ : state) {
        uLong crc = crc32(0, data.data(), static_cast<uInt>(data.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_ZlibCrc);

// The whole load from memory: header, checksums, unscrambling, media memory for the CNN block.
void BM_LoadPackage(benchmark::State& state) {
    // Read before the loop, so that disk access stays out of the timing.
    const std::vector<uint8_t> pkg = readFile(std::string(KV_NN_BENCH_PACKAGES_DIR) + "/big.nnx");
    const std::string key = keyText();
    for (auto _ : state) {
        // Built anew in each pass, so the time includes the parser's construction and destruction.
        ZVOP::NNX::ZVModelParser parser;
        if (parser.create(nullptr, pkg.data(), pkg.size(), key.c_str()) != 0) {
            kvbench::fail(state, "package refused");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(pkg.size()));
}
BENCHMARK(BM_LoadPackage)->Unit(benchmark::kMillisecond);

const char kJson[] = R"({"param": {"classes": {"num": 80}, "pad_w_scale": 0.5,
    "anchors": [10, 13, 16, 30, 33, 23], "name": "od-visible-universal"}})";

void BM_JsonReadFramework(benchmark::State& state) {
    const std::string path = std::string(std::getenv("KESTRAVO_ROOT")) + "/bench.json";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(kJson, f);
    // Closing flushes the text, which must be on disk before the handle is created from the path.
    std::fclose(f);
    zvop_nnx_json_param_t param{};
    // param holds only a pointer to the characters, so path has to stay alive and unchanged while
    // param is in use.
    param.json_path = path.c_str();
    zvop_nnx_json_t h = nullptr;
    if (!kvbench::expect(state, ZVOP_NNX_Utils_JsonCreate(&h, &param) == 0, "no JSON handle"))
        return;
    int64_t wrong = 0;
    for (auto _ : state) {
        zvop_nnx_value_t a, b;
        const bool read = ZVOP_NNX_Utils_JsonRead(h, "/param/classes/num", &a) == 0 &&
                          ZVOP_NNX_Utils_JsonRead(h, "/param/anchors", &b) == 0;
        // The test of read comes first because a and b start uninitialised and may be looked at
        // only if both calls returned 0. A pass adds at most 1; 80 and 16 are num and the third
        // anchor in kJson.
        wrong += !read || a.value.s32 != 80 || b.value.s32_array[2] != 16;
    }
    ZVOP_NNX_Utils_JsonDestroy(h);
    kvbench::expect(state, wrong == 0,
                    std::to_string(wrong) + " reads failed or read other values");
}
BENCHMARK(BM_JsonReadFramework);

void BM_JsonReadRapidJson(benchmark::State& state) {
    rapidjson::Document d;
    d.Parse(kJson);
    std::vector<int32_t> anchors;
    for (auto _ : state) {
        // Both paths are parsed from text in every pass, so that cost is timed too. Get returns
        // null for a missing path; kJson contains both, so the results are used directly.
        const rapidjson::Value* num = rapidjson::Pointer("/param/classes/num").Get(d);
        const rapidjson::Value* arr = rapidjson::Pointer("/param/anchors").Get(d);
        // Clearing keeps the capacity, so later passes fill the vector without allocating.
        anchors.clear();
        for (const rapidjson::Value& v : arr->GetArray()) anchors.push_back(v.GetInt());
        benchmark::DoNotOptimize(num->GetInt() + anchors[2]);
    }
}
BENCHMARK(BM_JsonReadRapidJson);

}  // namespace
