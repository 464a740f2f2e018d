// The deliverable on its real engine, as a host meets it: loaded with dlopen from a camera root
// holding the shipped graph and files, four cameras' pictures submitted, their results awaited,
// fetched and released through the exported table. Each picture carries what the shipped graph
// analyses: one detection of the host's and a region rule in its per-frame configuration, so the
// event plugin judges the object (one run of its classifier) and the result operator reports it.
// The peer, measured in the same run, is a plain C loop making the same record copies and
// hand-backs a host would make without the plug-in. Log lines stay at ERROR and WARN, as shipped.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/path/TestRoot.h"
#include "plugins/ids/host/IdsFrameRecords.h"
#include "shared/vds/zvivs_vds_api.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kGraph = "./alg/ivsVlmCfg/cfg/ivs_model_cfg";
constexpr int kCameras = 4;
constexpr int kSide = 64;

// What a host hands with a picture for the graph to judge: one person box (coordinates out of
// 1024, as the shipped business configuration reads them) and one region rule.
struct FrameCfg {
    zvai::zvivs_vds_per_frame_cfg_detect_t det{};
    zvivs_rule_cfg_t rule{};
    uint8_t base[160] = {};
    uint8_t func[308] = {};
    zvai::IdsRuleSet rules{};
    zvivs_vds_per_frame_cfg_t cfg{};

    FrameCfg() {
        det.byte_size = sizeof det;
        det.type = 1;
        const int16_t box[4] = {256, 256, 767, 767};
        std::memcpy(det.rect, box, sizeof box);
        det.conf = 90;
        det.id = 1;
        rule.byte_size = 224;
        rule.rule_id = 1;
        rule.base_type = 1;
        rule.function_nr = 1;
        const uint32_t base_size = sizeof base;
        std::memcpy(base, &base_size, 4);
        rule.base_info = base;
        const uint32_t head[2] = {sizeof func, 65538};  // a region rule
        std::memcpy(func, head, sizeof head);
        rule.function_info_ptr[0] = func;
        rules.byte_size = sizeof rules;
        rules.word4 = 42;
        rules.rule = &rule;
        rules.num = 1;
        cfg.byte_size = sizeof cfg;
        cfg.type = ZVIVS_PER_FRAME_CFG_TYPE;
        cfg.ext_objs = &det;
        cfg.ext_obj_nr = 1;
        cfg.rules = &rules;
    }
};

int32_t Released(void* user, zvivs_pic_v2_t**, int32_t n) {
    *static_cast<int64_t*>(user) += n;
    return 0;
}

// One loaded plug-in with one set-up handle for the whole benchmark.
struct Bed {
    kv::test::ScopedCameraRoot root;
    void* standin = nullptr;
    void* lib = nullptr;
    ivs_handle_t* h = nullptr;
    int32_t (*UnInit)() = nullptr;
    int64_t released = 0;
    std::string error;

    Bed() {
        const std::string app = root.path() + "/app";
        fs::create_directories(app + "/alg/ivsVlmCfg/cfg");
        fs::create_directories(app + "/alg/ivsVlmCfg/model");
        fs::copy_file(KV_IDS_CFG_DIR "/ivs_model_cfg", app + "/alg/ivsVlmCfg/cfg/ivs_model_cfg");
        for (const auto& e : fs::directory_iterator(KV_IDS_CFG_DIR "/model"))
            fs::copy_file(e.path(), app + "/alg/ivsVlmCfg/model/" + e.path().filename().string());
        const std::string models = app + "/alg/ivsVlmCfg/model/";
        for (const auto& e : fs::directory_iterator(KV_VLM_MODELS_DIR)) {
            const std::string n = e.path().filename().string();
            if (n.rfind("event_plugin", 0) == 0 || n.rfind("numpy", 0) == 0) continue;
            fs::copy_file(e.path(), models + n, fs::copy_options::overwrite_existing);
            // As on the camera: each package's key beside it, read because KEY_FILE is set.
            if (e.path().extension() == ".nnx")
                fs::copy_file(fs::path(KV_VLM_MODELS_DIR) / "model.key",
                              models + e.path().stem().string() + ".key",
                              fs::copy_options::overwrite_existing);
        }
        setenv("KEY_FILE", "1", 1);
        const std::string path = app + "/alg/libzvivs_sdk_ivs_vlm_debug.so";
        // A link, so that a profiler finds the library (and its symbols) where it was built.
        fs::create_symlink(KV_IDS_PLUGIN, path);
        standin = dlopen(KV_SOC_STANDIN, RTLD_NOW | RTLD_GLOBAL);
        lib = standin ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!lib) {
            error = dlerror();
            return;
        }
        auto Init = reinterpret_cast<int32_t (*)()>(dlsym(lib, "ZVIVS_VDS_Init"));
        auto SetCfgFile =
            reinterpret_cast<int32_t (*)(const char*)>(dlsym(lib, "ZVIVS_VDS_SetCfgFile"));
        auto GetCap = reinterpret_cast<int32_t (*)(zvivs_caps_t*)>(dlsym(lib, "ZVIVS_VDS_GetCap"));
        auto CreateHandle = reinterpret_cast<int32_t (*)(ivs_handle_t**, zvivs_caps_t*)>(
            dlsym(lib, "ZVIVS_VDS_CreateHandle"));
        UnInit = reinterpret_cast<int32_t (*)()>(dlsym(lib, "ZVIVS_VDS_UnInit"));
        zvivs_caps_t caps;
        std::memset(&caps, 0, sizeof caps);
        caps.byte_size = sizeof caps;
        if (!Init || !SetCfgFile || !GetCap || !CreateHandle || !UnInit || Init() != 0 ||
            SetCfgFile(kGraph) != 0 || GetCap(&caps) != 0) {
            error = "the plug-in does not come up";
            return;
        }
        caps.schedule_mode = 2;
        if (CreateHandle(&h, &caps) != 0 || !h) {
            error = "no handle";
            return;
        }
        zvivs_vds_init_cmd_t init;
        std::memset(&init, 0, sizeof init);
        init.byte_size = 128;
        init.type = 0x2000;
        zvivs_cb_info_t rel{reinterpret_cast<void*>(Released), &released};
        if (h->common.UpdateAlgorithmInfo(&h->common,
                                          reinterpret_cast<zvivs_vds_algorithm_t*>(&init)) != 0 ||
            h->RegReleaseImageCallBack(h, &rel) != 0)
            error = "the engine is not built";
    }
    ~Bed() {
        if (h) h->common.Destroy(&h->common);
        if (UnInit) UnInit();
        if (lib) dlclose(lib);
        if (standin) dlclose(standin);
        unsetenv("KEY_FILE");
    }
};

void BM_EngineRoundTrip(benchmark::State& state) {
    Bed bed;
    if (!bed.error.empty()) {
        state.SkipWithError(bed.error.c_str());
        return;
    }
    ivs_handle_t* h = bed.h;
    // Grey pictures with a brighter square where the detection lies.
    std::vector<uint8_t> pixels(kSide * kSide * 3 / 2, 128);
    for (int y = kSide / 4; y < kSide * 3 / 4; ++y)
        std::memset(&pixels[y * kSide + kSide / 4], 200, kSide / 2);
    std::vector<zvivs_pic_v2_t> pics(kCameras);
    std::vector<FrameCfg> cfgs(kCameras);
    zvivs_pic_v2_t* batch[kCameras];
    uint32_t frame = 0;
    int64_t judged = 0;
    for (int i = 0; i < kCameras; ++i) {
        std::memset(&pics[i], 0, sizeof pics[i]);
        pics[i].width = pics[i].height = pics[i].stride = pics[i].uv_stride = kSide;
        pics[i].camera_id = i;
        pics[i].buffer_addr1.addr1 = pixels.data();
        pics[i].buffer_addr1.addr2 = pixels.data() + kSide * kSide;
        pics[i].per_frame_cfg = &cfgs[i].cfg;
        batch[i] = &pics[i];
    }
    for (auto _ : state) {
        for (int i = 0; i < kCameras; ++i) pics[i].index = ++frame;
        if (h->ProcessImageMulti(h, kCameras, batch, nullptr) != 0) {
            state.SkipWithError("submission refused");
            break;
        }
        int got = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (got < kCameras) {
            zvivs_vds_result_t* res[kCameras * 2] = {};
            int32_t n = kCameras * 2, end = 0;
            if (h->GetResultsV2(h, &n, res, &end) == 0 && n > 0) {
                for (int32_t k = 0; k < n; ++k)
                    if (res[k] && res[k]->alert_nr > 0) ++judged;
                h->ReleaseResults(h, n, res);
                got += n;
            } else if (std::chrono::steady_clock::now() > until) {
                break;
            } else {
                std::this_thread::yield();
            }
        }
        if (got < kCameras) {
            state.SkipWithError("results missing after 10 s");
            break;
        }
    }
    // Every picture's object reached the result as an alert: the road ran, not a failure path.
    if (judged < static_cast<int64_t>(state.iterations()) * kCameras)
        state.SkipWithError("pictures left without their alert");
    state.counters["alerts_per_picture"] =
        static_cast<double>(judged) / (static_cast<double>(state.iterations()) * kCameras);
    state.SetItemsProcessed(state.iterations() * kCameras);
}
BENCHMARK(BM_EngineRoundTrip)->UseRealTime();

// The peer: the host's own records for the same four pictures, copied into a pool, their result
// records filled and handed back through a callback, as a plug-in doing nothing would need.
void BM_HostRecordCopiesOnly(benchmark::State& state) {
    std::vector<zvivs_pic_v2_t> pics(kCameras), pool(kCameras * 2);
    std::vector<zvivs_vds_result_t> results(kCameras);
    zvivs_pic_v2_t* back[kCameras];
    int64_t released = 0;
    uint32_t frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCameras; ++i) {
            pics[i].index = ++frame;
            std::memcpy(&pool[i], &pics[i], sizeof(zvivs_pic_v2_t));
            std::memset(&results[i], 0, sizeof(zvivs_vds_result_t));
            results[i].frame_id = pool[i].index;
            results[i].image = &pool[i];
            back[i] = &pics[i];
        }
        Released(&released, back, kCameras);
        benchmark::DoNotOptimize(results.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCameras);
}
BENCHMARK(BM_HostRecordCopiesOnly);

}  // namespace
