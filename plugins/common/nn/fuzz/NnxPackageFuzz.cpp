// libFuzzer target of the model parser and the graph built on it: any bytes as a package in
// memory, read with the all-zero model key, so that the stored bytes are the plain ones and the
// fuzzer can shape the JSON sections. Seeds: make_test_packages.py OUTPUT_DIR --zero-key.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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
    ZVIVS_SDK_Init();
    return ZVIVS_SDK_PlatformInit(nullptr);
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 22)) return 0;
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
