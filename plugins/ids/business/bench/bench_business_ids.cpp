// Distribution of one picture with 10 rules and 50 detections: the business operator's path on its
// memory handle, and the same allocation pattern on the memory handle, glibc malloc and tcmalloc.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gperftools/tcmalloc.h>
#include <nlohmann/json.hpp>

#include "bench/BenchCheck.h"
#include "platform/path/TestRoot.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/business/BusinessIDS.h"
#include "plugins/ids/pipeline/Log.h"

extern "C" void* __libc_malloc(size_t);
extern "C" void __libc_free(void*);

namespace {

constexpr int kRules = 10;
constexpr int kDetections = 50;

// A picture's per-frame configuration of the host: detections and rules.
struct Frame {
    zvivs_pic_v2_t pic{};
    zvivs_vds_per_frame_cfg_t cfg{};
    std::vector<zvai::zvivs_vds_per_frame_cfg_detect_t> det =
        std::vector<zvai::zvivs_vds_per_frame_cfg_detect_t>(kDetections);
    zvai::IdsRuleSet rules{};
    zvivs_rule_cfg_t rule[kRules]{};
    uint8_t base[kRules][160] = {};
    uint8_t func[kRules][64] = {};
    Frame() {
        pic.width = 1920;
        pic.height = 1080;
        pic.byte_size = sizeof pic;
        pic.per_frame_cfg = &cfg;
        cfg.type = ZVIVS_PER_FRAME_CFG_TYPE;
        cfg.ext_objs = det.data();
        cfg.ext_obj_nr = kDetections;
        for (auto& d : det) {
            d.type = 1;
            d.conf = 80;
        }
        for (int i = 0; i < kRules; ++i) {
            rule[i].base_type = 1;
            rule[i].function_nr = 1;
            rule[i].base_info = base[i];
            const int32_t head[2] = {64, 70000};
            std::memcpy(func[i], head, sizeof head);
            rule[i].function_info_ptr[0] = func[i];
        }
        rules.rule = rule;
        rules.num = kRules;
        cfg.rules = &rules;
    }
};

int32_t noRelease(void*, void* const*, uint32_t) {
    return 0;
}

// The business operator on a one-node graph whose configuration converts per-frame detections.
struct Operator {
    kv::test::ScopedCameraRoot root;
    std::shared_ptr<zvai::PipeInfo> pipe = std::make_shared<zvai::PipeInfo>();
    std::unique_ptr<zvai::BusinessIDS> b;
    Operator() {
        const std::string r = root.path();
        std::filesystem::create_directories(r + "/io");
        nlohmann::json graph = {
            {"graph",
             {{{"graph_name", "ids"},
               {"business_op_name", "BusinessIDS"},
               {"business_op_info",
                {{"business_op_type", "biz"}, {"business_op_conf_file", "biz.json"}}},
               {"async_depth", 2},
               {"max_camera_count", 4},
               {"input_stream", {"in"}},
               {"output_stream", {"out"}},
               {"node",
                {{{"name", "od0"},
                  {"calculator", "CustomizeOp"},
                  {"input_stream", {"in"}},
                  {"output_stream", {"out"}},
                  {"operator_options",
                   {{"type", "od"}, {"op_category", "od"}, {"support_multicam", true}}}}}}}}},
            {"model",
             {{{"type", "integration_io"}, {"path", r + "/io"}},
              {{"type", "biz"}, {"path", r + "/io"}}}}};
        std::ofstream(r + "/graph.json") << graph.dump();
        std::ofstream(r + "/io/alg_conf.json") << R"({"od0": {"op_type": "od", "control": []}})";
        std::ofstream(r + "/io/biz.json") << R"({"convert_per_frame_obj": true, "loglevel": 1})";
        pipe->Initialize(r + "/graph.json", "ids");
        b = std::make_unique<zvai::BusinessIDS>();
        zvai_create_t create{};
        zvai::BusinessOpCreate c;
        c.pipe_info = pipe;
        c.create = &create;
        std::vector<zvai::BusinessOpOption> options;
        bool supported = false;
        b->CreateV2(&c, options, supported).IgnoreError();
        zvai_release_cb_t cb{};
        cb.release_frame = &noRelease;
        b->SetReleaseFrameCallBack(&cb).IgnoreError();
        zvpipe::SetModuleLogLevel("IDS", 1);
    }
};

void BM_DistributeInput(benchmark::State& state) {
    ZVIVS_SDK_Init();
    zvpipe::SetDefaultLogLevel(1);
    {
        Operator op;
        Frame f;
        int64_t failures = 0;
        for (auto _ : state) {
            zvai::BusinessOpInput in;
            failures +=
                !op.b->DistributeInput(reinterpret_cast<const zvvis_pic_v2_tag*>(&f.pic), in)
                     .ok() ||
                in.io.get() == nullptr;
        }
        kvbench::expect(state, failures == 0,
                        std::to_string(failures) + " pictures not distributed");
    }
    ZVIVS_SDK_DeInit();
}

// The blocks one such picture takes and gives back: frame information and its extension,
// detection list and objects, rule set, rules and each rule's two copies.
template <void* (*Alloc)(void*, size_t), void (*Free)(void*, void*)>
void Pattern(void* ctx) {
    void* blocks[8 + 2 * kRules];
    int n = 0;
    blocks[n++] = Alloc(ctx, 128);
    blocks[n++] = Alloc(ctx, 256);
    blocks[n++] = Alloc(ctx, 128);
    blocks[n++] = Alloc(ctx, 256 * kDetections);
    blocks[n++] = Alloc(ctx, 128);
    blocks[n++] = Alloc(ctx, 224 * kRules);
    for (int i = 0; i < kRules; ++i) {
        blocks[n++] = Alloc(ctx, 64);
        blocks[n++] = Alloc(ctx, 160);
    }
    for (int i = 0; i < n; ++i) std::memset(blocks[i], 0, 1);
    benchmark::DoNotOptimize(blocks);
    for (int i = n - 1; i >= 0; --i) Free(ctx, blocks[i]);
}

void* handleAlloc(void* h, size_t n) {
    return ZVIVS_SDK_Utils_Mem_CallocCpu(static_cast<ZVIVS_SDK_Utils_MemHndl>(h), n);
}
void handleFree(void* h, void* p) {
    ZVIVS_SDK_Utils_Mem_FreeCpu(static_cast<ZVIVS_SDK_Utils_MemHndl>(h), p);
}
void* glibcAlloc(void*, size_t n) {
    return __libc_malloc(n);
}
void glibcFree(void*, void* p) {
    __libc_free(p);
}
void* tcAlloc(void*, size_t n) {
    return tc_malloc(n);
}
void tcFree(void*, void* p) {
    tc_free(p);
}

void BM_PatternMemHandle(benchmark::State& state) {
    ZVIVS_SDK_Init();
    {
        Operator op;
        void* h = op.b->IdsMemHandle();
        for (auto _ : state) Pattern<handleAlloc, handleFree>(h);
    }
    ZVIVS_SDK_DeInit();
}
void BM_PatternGlibc(benchmark::State& state) {
    for (auto _ : state) Pattern<glibcAlloc, glibcFree>(nullptr);
}
void BM_PatternTcmalloc(benchmark::State& state) {
    for (auto _ : state) Pattern<tcAlloc, tcFree>(nullptr);
}

BENCHMARK(BM_DistributeInput);
BENCHMARK(BM_PatternMemHandle);
BENCHMARK(BM_PatternGlibc)->Name("BM_Pattern/glibc_malloc");
BENCHMARK(BM_PatternTcmalloc)->Name("BM_Pattern/tcmalloc");

}  // namespace
