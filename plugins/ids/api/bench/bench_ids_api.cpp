// The adapter's own cost per picture: submit, process-done, get and release through the block's
// slots on a scripted engine that answers at once (4 cameras), against a plain loop making the same
// record copies; and the serialisation of 100 objects into host memory against a memcpy of the
// same bytes.
// Log lines stay at ERROR and WARN, as shipped.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchCheck.h"
#include "platform/path/CameraPath.h"
#include "platform/path/TestRoot.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/api/test/FakeEngine.h"

namespace {

using namespace ids_api;
using ids_api::test::FakeEngine;

constexpr const char* kGraph = "./alg/ivsVlmCfg/cfg/ivs_model_cfg";

void Write(const std::string& rel, const std::string& text) {
    std::string p = kv::cameraPath(rel);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p) << text;
}

struct Bed {
    kv::test::ScopedCameraRoot root;
    FakeEngine engine;
    ivs_handle_t* h = nullptr;
    explicit Bed(int32_t schedule) {
        ZVIVS_SDK_Init();
        zvpipe::SetModuleLogLevel("IDS", 1);
        FakeEngine::Install(&engine);
        Write(kGraph,
              R"({"graph": [{"graph_name": "integration_result_article", "business_op_name": "biz",
          "async_depth": 2, "max_camera_count": 4,
          "business_op_info": {"business_op_type": "BusinessIDS", "business_op_conf_file": "ids_cfg.json"},
          "input_stream": ["in"], "output_stream": ["out"],
          "node": [{"name": "io", "calculator": "CustomizeOp", "input_stream": ["in"], "output_stream": ["out"],
                    "operator_options": {"type": "integration_io", "op_category": "od",
                                         "input_name": ["integration_io_article.frame"],
                                         "output_name": ["detect_result"], "support_multicam": true}}]}],
          "model": [{"type": "BusinessIDS", "path": "../model/"}, {"type": "integration_io", "path": "../model/"}]})");
        Write("./alg/ivsVlmCfg/model/ids_cfg.json", R"({"scene_mask": 16})");
        SetCfgFile(kGraph);
        zvivs_caps_t caps{};
        caps.byte_size = 1024;
        caps.schedule_mode = schedule;
        caps.max_channel_nr = caps.batch_size = 4;
        caps.source_mode = 1;
        caps.scene_mask = 16;
        CreateHandle(&h, &caps);
        zvivs_vds_init_cmd_t cmd{};
        cmd.byte_size = 128;
        cmd.type = 0x2000;
        h->common.UpdateAlgorithmInfo(&h->common, reinterpret_cast<zvivs_vds_algorithm_t*>(&cmd));
    }
    ~Bed() {
        DestroyHandle(h);
        FakeEngine::Uninstall();
        Module().frameInfos.clear();
        ZVIVS_SDK_DeInit();
    }
};

int32_t Done(void*) {
    return 0;
}
int32_t Released(void*, zvivs_pic_v2_t**, int32_t) {
    return 0;
}

void BM_AdapterRoundTrip(benchmark::State& state) {
    Bed bed(2);
    ivs_handle_t* h = bed.h;
    zvivs_cb_info_t done{reinterpret_cast<void*>(Done), nullptr},
        rel{reinterpret_cast<void*>(Released), nullptr};
    h->RegProcessDoneCallBack(h, &done);
    h->RegReleaseImageCallBack(h, &rel);
    std::vector<zvivs_pic_v2_t> pics(4);
    for (int i = 0; i < 4; ++i) {
        std::memset(&pics[i], 0, sizeof pics[i]);
        pics[i].camera_id = i;
    }
    zvivs_pic_v2_t* batch[4] = {&pics[0], &pics[1], &pics[2], &pics[3]};
    int64_t wrong = 0;
    for (auto _ : state) {
        // Each round hands over the four pictures and takes back their four results.
        const bool in = h->ProcessImageMulti(h, 4, batch, nullptr) == 0;
        int32_t n = 0;
        zvivs_vds_result_t** res = nullptr;
        const bool out = h->GetResults(h, &n, &res) == 0;
        wrong += !in || !out || n != 4;
        h->ReleaseResults(h, n, res);
        std::lock_guard<std::mutex> lock(bed.engine.mutex);
        bed.engine.results.clear();
        bed.engine.seen.clear();
        bed.engine.released_results.clear();
    }
    kvbench::expect(state, wrong == 0, std::to_string(wrong) + " rounds failed or lost results");
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_AdapterRoundTrip);

// The peer: the same 536-byte copies into a pool and result pointers through an array.
void BM_PlainCopies(benchmark::State& state) {
    std::vector<zvivs_pic_v2_t> pics(4), pool(8);
    std::vector<zvivs_vds_result_t> results(4);
    void* out[256];
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i) {
            std::memcpy(&pool[i], &pics[i], sizeof(zvivs_pic_v2_t));
            pool[i].byte_size = 536;
            out[i] = &results[i];
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_PlainCopies);

void BM_Serialise100Objects(benchmark::State& state) {
    Bed bed(1);
    ivs_handle_t* h = bed.h;
    IdsObj* obj = ObjOf(h);
    ExternalResultMem(&obj->caps) = 2;
    obj->resultMemSize = kResultMemSize;
    std::vector<uint8_t> feature(128, 0), data(128, 7);
    reinterpret_cast<uint32_t*>(feature.data())[1] = 44;
    reinterpret_cast<uint32_t*>(feature.data())[6] = 128;
    void* dp = data.data();
    std::memcpy(feature.data() + 16, &dp, 8);
    // 100 objects with a feature each fill the frame memory exactly (24360 + 100 x 4256 bytes).
    const void* attrs[1] = {feature.data()};
    bed.engine.objects_per_result = 100;
    bed.engine.attrs = attrs;
    bed.engine.attr_count = 1;
    zvivs_pic_v2_t pic{};
    zvivs_vds_result_t* r = static_cast<zvivs_vds_result_t*>(bed.engine.MakeResult(&pic));
    std::vector<uint8_t> memory(kResultMemSize + 8 * 4256 * 2);
    struct {
        uint32_t size, type;
        int32_t mem_size;
        uint32_t pad;
        uint8_t* ptr;
    } entry{32, 4, static_cast<int32_t>(memory.size()), 0, memory.data()};
    void* entries[1] = {&entry};
    zvivs_vds_per_frame_cfg_t cfg{};
    cfg.in_alg_results = reinterpret_cast<decltype(cfg.in_alg_results)>(entries);
    cfg.in_alg_result_nr = 1;
    pic.per_frame_cfg = &cfg;
    zvivs_pic_v2_t* batch[1] = {&pic};
    obj->syncRes[0] = r;
    obj->syncResNum = 1;
    zvivs_vds_result_t** out = nullptr;
    int64_t failures = 0;
    for (auto _ : state) {
        out = nullptr;
        ZVIVS_IDS_SerializeResult(obj, 1, batch, &out);
        failures += out == nullptr || out[0] == nullptr;
        benchmark::DoNotOptimize(out);
    }
    kvbench::expect(state, failures == 0,
                    std::to_string(failures) + " serialisations gave no result");
    obj->syncRes[0] = nullptr;
    obj->syncResNum = 0;
}
BENCHMARK(BM_Serialise100Objects);

// The peer: a memcpy of the frame memory the serialisation fills (head and attribute area).
void BM_MemcpySameBytes(benchmark::State& state) {
    const size_t bytes = kResultMemSize;
    std::vector<uint8_t> src(bytes, 1), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpySameBytes);

}  // namespace
