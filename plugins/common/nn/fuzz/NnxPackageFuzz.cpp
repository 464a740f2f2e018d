// libFuzzer target of the model parser and the graph built on it: any bytes as a package in
// memory, read with the all-zero model key, so that the stored bytes are the plain ones and the
// fuzzer can shape the JSON sections. Every other input has its checksums made right first, so
// that the sections are parsed and not only refused. Seeds: make_test_packages.py OUTPUT_DIR
// --zero-key.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/nn/ModelParser.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/zvop_nnx.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/soc/zv_sdk_mem.h"

namespace {

const std::string kZeroKey = std::string(86, 'A') + "==";

const int g_platform = [] {
    static int (*volatile soc_init)(int32_t*) = &ZV_SDK_Init;
    (void)soc_init;
    char root[] = "/tmp/kestravo-fuzz-XXXXXX";
    if (mkdtemp(root)) setenv("KESTRAVO_ROOT", root, 1);
    setenv("SDK_NPU_PRINT_LEVEL", "0", 1);
    alg_log_set_level("zvnnx", 0);
    alg_log_set_level("AlgBaseFunc", 0);
    ZVIVS_SDK_Init();
    return ZVIVS_SDK_PlatformInit(nullptr);
}();

uint32_t rd32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The checksums of the package, over the header and the sections as the reader feeds them.
void fixChecksums(std::vector<uint8_t>& b) {
    if (b.size() < 1792) return;
    std::memset(b.data() + 20, 0, 8);
    uLong crc = crc32(0, b.data(), 1792);
    const uint64_t size = b.size();
    auto feed = [&](uint64_t at, uint64_t len) {
        if (at <= size && len <= size - at) crc = crc32(crc, b.data() + at, static_cast<uInt>(len));
        return at <= size && len <= size - at;
    };
    for (uint32_t k = 0; k < rd32(b, 16) && k < 16; ++k) {
        const size_t e = 512 + 16 * k;
        const int32_t len = static_cast<int32_t>(rd32(b, e + 8));
        const int32_t high = static_cast<int32_t>(rd32(b, e + 12));
        if (rd32(b, e) == 4 || len <= 0 || high < 0) continue;
        const uint64_t at = (static_cast<uint64_t>(high) << 31) | (rd32(b, e + 4) & 0x7FFFFFFFu);
        if (!feed(at, static_cast<uint64_t>(len)) || rd32(b, e) != 0 || len != 2048) continue;
        const uint64_t off = (static_cast<uint64_t>(rd32(b, at + 44)) << 32) | rd32(b, at + 4);
        const uint64_t cnn = (static_cast<uint64_t>(rd32(b, at + 48)) << 32) | rd32(b, at + 8);
        feed(off, cnn);
    }
    const uint32_t v = static_cast<uint32_t>(crc);
    std::memcpy(b.data() + 20, &v, 4);
    std::memcpy(b.data() + 24, &v, 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size) {
    if (size == 0 || size > (1u << 22)) return 0;
    std::vector<uint8_t> bytes(raw, raw + size);
    if (raw[size - 1] & 1) fixChecksums(bytes);
    const uint8_t* data = bytes.data();
    {
        ZVOP::NNX::ZVModelParser parser;
        std::vector<ZVOP::NNX::INodeDef*> defs;
        if (parser.create(nullptr, data, size, kZeroKey.c_str()) == 0) parser.parse(defs, {});
        for (ZVOP::NNX::INodeDef* d : defs) delete d;
    }
    zvop_graph_t graph = nullptr;
    if (ZVOP_NNX_Graph_Create_inner(&graph, nullptr, kZeroKey.c_str(), data, size, nullptr, 0) ==
        0) {
        uint32_t n = 0;
        ZVOP_NNX_Graph_GetOutputBlobNames(graph, nullptr, &n);
        ZVOP_NNX_Graph_Destroy(graph);
    }
    return 0;
}
