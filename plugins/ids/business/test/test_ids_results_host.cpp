// The event-plugin operator and the result operator on the real AI host and pipeline, with the
// plug-in's own solution map: pictures in, detection lists and rules from a test business, result
// records out through ZVAI, released, and the pictures back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/path/TestRoot.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/api/zvivs_ids_api.h"
#include "plugins/ids/business/IdsCreateRecords.h"
#include "plugins/ids/events/EventPlugin.h"
#include "plugins/ids/host/BusinessOp.h"
#include "plugins/ids/host/PipeInfo.h"
#include "plugins/ids/host/SolutionOperatorMap.h"
#include "plugins/ids/host/Zvai.h"
#include "plugins/ids/host/ZvpipeRecords.h"

namespace {

const zvai::DependEntry kDepends[] = {{52, 0x02000000u}};

// What the test business hands every frame: two detections and one region rule.
struct Scene {
    zvpipe_od_obj_t objs[2]{};
    zvpipe_output_od_t od{};
    zvivs_rule_cfg_info_t rule{};
    zvivs_alert_region_info_t base{};
    uint8_t func[308] = {};
    zvivs_rule_setrule_t rules{};
    // Creation records.
    zvivs_platform_config_t plat{};
    zvivs_alg_scene_info_t alg_scene{};
    zvpipe_create_base_t tba_base{};
    zvpipe_tba_capability_t cap{};
    zvpipe_create_tba_tag tba{};
    zvpipe_create_base_t res_base{};
    zvivs_caps_t caps{};
    business_create_ids_t res{};
    std::string dir;

    void Init(const std::string& model_dir) {
        dir = model_dir;
        objs[0].rect = {{0, 0}, {960, 540}};
        objs[0].conf = 0.87f;
        objs[0].type = 2;
        objs[0].detect_id = 1;
        objs[1].rect = {{960, 540}, {1920, 1080}};
        objs[1].conf = 0.5f;
        objs[1].type = 1;
        objs[1].detect_id = 2;
        od.obj = objs;
        od.num = 2;
        rule.byte_size = 224;
        rule.rule_id = 3;
        rule.type = 1;
        base.word0 = 160;
        rule.base_info = &base;
        const uint32_t size = 308, type = 65538;
        std::memcpy(func, &size, 4);
        std::memcpy(func + 4, &type, 4);
        rule.function_info_ptr[0] = func;
        rules = {128, 42, &rule, 1, {}};
        plat.device[1] = 1;
        tba_base.max_frame_depth = 4;
        tba_base.max_obj_num = 8;
        tba_base.model_path = const_cast<char*>(dir.c_str());
        tba_base.platform_config_ptr = &plat;
        tba_base.scene = &alg_scene;
        cap.max_ruleno = 4;
        tba.base = &tba_base;
        tba.pcapability = &cap;
        res_base.max_obj_num = 8;
        res_base.max_frame_depth = 2;
        res_base.model_path = const_cast<char*>(dir.c_str());
        res_base.cfg_file_name = const_cast<char*>("result.json");
        caps.support_rel_coordinate = 1;
        res.base = &res_base;
        res.host_create = &caps;
    }
};
Scene g_scene;
std::atomic<int> g_back{0};

template <class T>
std::shared_ptr<void> borrow(T* p) {
    return std::shared_ptr<void>(static_cast<void*>(p), [](void*) {});
}

class ResultsBusiness : public zvai::BusinessBase {
public:
    zvpipe::Status CreateV2(const zvai::BusinessOpCreate*, std::vector<zvai::BusinessOpOption>& o,
                            bool& handled) override {
        handled = true;
        for (const char* name : {"pelk", "res"}) {
            zvai::BusinessOpOption c;
            c.type = 1;
            c.active.op_name = name;
            c.active.cmd = 1;
            c.active.op_param =
                std::string(name) == "pelk" ? borrow(&g_scene.tba) : borrow(&g_scene.res);
            o.push_back(c);
        }
        return zvpipe::OkStatus;
    }
    zvpipe::Status CheckInputV2(const zvvis_pic_v2_tag*, std::vector<zvai::BusinessOpOption>&,
                                bool& handled) override {
        handled = true;
        return zvpipe::OkStatus;
    }
    zvpipe::Status DistributeInput(const zvvis_pic_v2_tag* p,
                                   zvai::BusinessOpInput& input) override {
        auto* pic = reinterpret_cast<zvivs_pic_v2_t*>(const_cast<zvvis_pic_v2_tag*>(p));
        input.io = std::make_unique<zvpipe::OperatorIO>();
        input.io->camera_id = static_cast<int32_t>(pic->camera_id);
        input.io->frame_id = static_cast<int32_t>(pic->index);
        input.io->inputs.push_back(
            {"integration_io_article.frame", std::shared_ptr<void>(pic, [](void*) { ++g_back; })});
        input.io->inputs.push_back({"integration_io_article.od_out", borrow(&g_scene.od)});
        input.io->inputs.push_back({"integration_io_article.rule_cfg", borrow(&g_scene.rules)});
        return zvpipe::OkStatus;
    }
    zvpipe::Status SetReleaseFrameCallBack(const zvai_release_cb_t*) override {
        return zvpipe::OkStatus;
    }
    zvpipe::Status PostDistributeCtrl(const std::vector<zvai::BusinessOpCtrl>&, int32_t,
                                      void*) override {
        return zvpipe::OkStatus;
    }
    zvpipe::Status BusinessCtrl(int32_t, void*) override { return zvpipe::OkStatus; }
    zvai::OpCallbackMap GetPostProcessCallbacks() override { return {}; }
    zvpipe::Status Destroy() override { return zvpipe::OkStatus; }
};

const bool kRegistered = [] {
    zvai::BusinessOpRegistry::Global()->Register("ResultsTestBusiness", [] {
        return std::unique_ptr<zvai::BusinessBase>(new ResultsBusiness);
    });
    zvai::BusinessStaticInfoRegistry::Global()->Register("ResultsTestBusiness",
                                                         [](zvai::BusinessStaticInfo* i) {
                                                             i->business_version = 18u << 24;
                                                             i->pipeline_version = 9u << 24;
                                                             i->depend.entries = kDepends;
                                                             i->depend.count = 1;
                                                             return 0;
                                                         });
    return true;
}();

// Keeps the first object under every rule, filters the others.
struct KeepFirst : EventPlugin {
    int32_t Create(const zvpipe_create_tba_tag*, ZVIVS_SDK_Utils_MemHndl,
                   const nlohmann::json& c) override {
        content_ = c;
        return 0;
    }
    int32_t Process(const EventPluginInput&, EventPluginOutput& out) override {
        for (int32_t r = 0; r < out.rows; ++r)
            for (int32_t c = 0; c < out.cols; ++c)
                out.output[r * out.cols + c].filter = c == 0 ? 0 : 1;
        return 0;
    }
    int32_t Control(int32_t, void*) override { return 0; }
    int32_t Destroy() override { return 0; }
};

bool waitFor(const std::function<bool()>& cond, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(IdsResultsHost, picturesComeBackAsResultRecordsWithObjectsAndAlerts) {
    kv::test::ScopedCameraRoot root;
    ASSERT_EQ(0, ZVIVS_SDK_Init());
    const std::string dir = root.path() + "/model";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/result.json") << "{}";
    std::ofstream(dir + "/event_plugin.json") << R"({"alg_type": "IdsHostKeepFirst"})";
    InstanceFactory::Creator prev = InstanceFactory::Register(
        "IdsHostKeepFirst", [] { return static_cast<EventPlugin*>(new KeepFirst); });
    g_scene.Init(dir);
    g_back = 0;
    zvai_create_t c;
    std::memset(&c, 0, sizeof c);
    const std::string file = KV_RESULTS_TEST_DIR "/graphs/results_graphs.json";
    c.pipeline_file = file.c_str();
    c.pipeline_name = "integration_result_article";
    zvai_interface_tag* h = nullptr;
    // The plug-in's solution map, registered with the host as the plug-in's engine seam does.
    SetSolutionOperatorMaker(&ids_api::IdsSolutionOperators);
    ASSERT_EQ(0, ZVAI_Create(&h, &c));
    std::vector<zvivs_pic_v2_t> pics(6);
    for (uint32_t i = 0; i < pics.size(); ++i) {
        pics[i].width = 1920;
        pics[i].height = 1080;
        pics[i].camera_id = i % 2;
        pics[i].index = 100 + i;
        ASSERT_EQ(0, h->PutImage(h, reinterpret_cast<const zvvis_pic_v2_tag*>(&pics[i])));
    }
    std::vector<void*> results;
    size_t checked = 0;
    ASSERT_TRUE(waitFor([&]() -> bool {
        void* batch[8];
        uint32_t n = 8;
        int32_t all = 0;
        if (h->GetDetectResult(h, &n, batch, &all) == 0)
            results.insert(results.end(), batch, batch + n);
        // Two arenas: results must be released for the next frames to be assembled.
        if (results.size() >= 2 && results.size() < pics.size()) {
            for (void* r : results) {
                const auto* d = static_cast<const zvivs_detect_result_tag*>(r);
                EXPECT_EQ(176u, d->byte_size);
                EXPECT_EQ(2, d->obj_nr);
                EXPECT_EQ(1, d->alert_nr);
                if (d->obj_nr != 2 || d->alert_nr != 1) continue;
                EXPECT_EQ(0, d->obj_ptr[0].rect[0]);
                EXPECT_EQ(512, d->obj_ptr[0].rect[2]);
                EXPECT_EQ(1024, d->obj_ptr[1].rect[3]);
                EXPECT_EQ(87, d->obj_ptr[0].conf);
                EXPECT_EQ(2, d->obj_ptr[0].type);
                EXPECT_EQ(100u + d->frame_id % 100, d->frame_id);
                EXPECT_EQ(d->frame_id % 2, d->camera_id);
                EXPECT_EQ(1, d->alert_info_ptr[0].obj_nr);
                EXPECT_EQ(1u, d->alert_info_ptr[0].obj_info[0]->id);
                EXPECT_EQ(3u, d->alert_info_ptr[0].rule->rule_id);
            }
            checked += results.size();
            EXPECT_EQ(0, h->ReleaseDetectResult(h, static_cast<uint32_t>(results.size()),
                                                results.data()));
            results.clear();
        }
        return g_back.load() + static_cast<int>(results.size()) >= static_cast<int>(pics.size());
    }));
    if (!results.empty()) {
        EXPECT_EQ(0,
                  h->ReleaseDetectResult(h, static_cast<uint32_t>(results.size()), results.data()));
    }
    EXPECT_TRUE(waitFor([&] { return g_back.load() == static_cast<int>(pics.size()); }));
    EXPECT_GE(checked, 2u);
    EXPECT_EQ(0, ZVAI_Destroy(h));
    ZVIVS_SDK_DeInit();
    if (prev != nullptr)
        InstanceFactory::Register("IdsHostKeepFirst", prev);
    else
        InstanceFactory::Unregister("IdsHostKeepFirst");
}

}  // namespace
