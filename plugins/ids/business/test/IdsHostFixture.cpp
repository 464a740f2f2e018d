#include "plugins/ids/business/test/IdsHostFixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/soc/zv_sdk_mem.h"
#include "plugins/ids/host/BusinessOp.h"
#include "plugins/ids/host/SolutionOperatorMap.h"

namespace idstest {

namespace {

const zvai::DependEntry kDepends[] = {{52, 0x02000000u}};

struct StubHandle {
    std::string type;
};

int32_t stubCreate(void** h, void* param, const char* type) {
    StubCreate c;
    c.type = type;
    if (param) {
        const auto* bytes = static_cast<const uint8_t*>(param);
        const std::string t = type;
        const size_t size = t == "res"  ? sizeof(business_create_ids_t)
                            : t == "ot" ? sizeof(zvpipe_create_mot_tag)
                                        : 128;
        c.record.assign(bytes, bytes + size);
        const zvpipe_create_base_t* base = nullptr;
        if (t == "ot") {
            const auto* mot = static_cast<const zvpipe_create_mot_tag*>(param);
            base = mot->base;
            c.image_width = mot->image_info.width;
            c.image_height = mot->image_info.height;
        } else if (t == "res") {
            base = static_cast<const business_create_ids_t*>(param)->base;
            c.host_create = static_cast<const business_create_ids_t*>(param)->host_create;
        } else {
            base = static_cast<const zvpipe_create_base_only_t*>(param)->base;
        }
        if (base) {
            c.base = *base;
            if (base->model_path) c.model_path = base->model_path;
            if (base->platform_config_ptr) c.plat = *base->platform_config_ptr;
        }
    }
    {
        std::lock_guard<std::mutex> lock(Stubs().mutex);
        Stubs().created.push_back(c);
    }
    *h = new StubHandle{type};
    return 0;
}

template <int K>
struct Stub;
#define KV_IDS_STUB(K, NAME)                                                                \
    template <>                                                                             \
    struct Stub<K> {                                                                        \
        static int32_t Create(void** h, void* param) { return stubCreate(h, param, NAME); } \
    };
KV_IDS_STUB(0, "od")
KV_IDS_STUB(1, "oc")
KV_IDS_STUB(2, "ot")
KV_IDS_STUB(3, "res")
#undef KV_IDS_STUB

int32_t stubDestroy(void* h) {
    delete static_cast<StubHandle*>(h);
    return 0;
}

int32_t stubControl(void* h, int32_t cmd, void* param) {
    if (cmd == zvpipe::ZVPIPE_CMD_COMM_GET_DEPEND_VERSION && param) {
        auto* r = static_cast<zvai::DependVersion*>(param);
        r->own_id = 1;
        r->own_version = 0x09000000u;
        r->entries = kDepends;
        r->count = 1;
        return 0;
    }
    std::lock_guard<std::mutex> lock(Stubs().mutex);
    Stubs().controls.emplace_back(h ? static_cast<StubHandle*>(h)->type : std::string(), cmd);
    return 0;
}

int32_t stubProcess(void* h, const zvpipe::OperatorFrameList& in, zvpipe::OperatorFrameList& out) {
    const std::string type = static_cast<StubHandle*>(h)->type;
    out.assign(in.size(), zvpipe::OperatorFrame{});
    for (size_t i = 0; i < in.size(); ++i) {
        auto it = in[i].find("integration_io_article.frame");
        if (it == in[i].end() || !it->second) continue;
        const auto* pic = static_cast<const zvivs_pic_v2_t*>(it->second.get());
        StubFrame f{
            type, static_cast<int32_t>(pic->camera_id), static_cast<int32_t>(pic->index), {}};
        for (const auto& e : in[i])
            if (e.second) f.inputs.push_back(e.first);
        auto od = in[i].find("integration_io_article.od_out");
        if (od != in[i].end() && od->second)
            f.od_num = static_cast<const zvai::IdsOdOut*>(od->second.get())->num;
        auto rule = in[i].find("integration_io_article.rule_cfg");
        if (rule != in[i].end() && rule->second)
            f.rule_num = static_cast<const zvai::IdsRuleSet*>(rule->second.get())->num;
        {
            std::lock_guard<std::mutex> lock(Stubs().mutex);
            Stubs().frames.push_back(std::move(f));
        }
        // The result keeps its picture: it goes back when the application releases the result.
        out[i][type == "res" ? "detect_result" : type + "_out"] =
            type == "res" ? it->second : std::make_shared<int>(1);
    }
    return 0;
}

zvpipe::OperatorFunc stubFunc(int32_t (*create)(void**, void*)) {
    zvpipe::OperatorFunc f;
    f.Create = create;
    f.Control = &stubControl;
    f.Process = &stubProcess;
    f.Destroy = &stubDestroy;
    return f;
}

int32_t releaseFrame(void*, void* const* pictures, uint32_t count) {
    ReleaseLog& r = Released();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (uint32_t i = 0; i < count; ++i) r.pictures.insert(pictures[i]);
    r.count += static_cast<int>(count);
    return 0;
}

int32_t releaseInput(void*, void* input, uint32_t count) {
    ReleaseLog& r = Released();
    std::lock_guard<std::mutex> lock(r.mutex);
    void* const* list = static_cast<void* const*>(input);
    for (uint32_t i = 0; i < count; ++i) r.pictures.insert(list[i]);
    r.count += static_cast<int>(count);
    return 0;
}

bool waitFor(const std::function<bool()>& cond, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

}  // namespace

StubLog& Stubs() {
    static StubLog log;
    return log;
}

void StubLog::Reset() {
    std::lock_guard<std::mutex> lock(mutex);
    created.clear();
    frames.clear();
    controls.clear();
}

std::vector<StubFrame> StubLog::FramesOf(const std::string& type) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<StubFrame> out;
    for (const StubFrame& f : frames)
        if (f.type == type) out.push_back(f);
    return out;
}

ReleaseLog& Released() {
    static ReleaseLog log;
    return log;
}

void ReleaseLog::Reset() {
    std::lock_guard<std::mutex> lock(mutex);
    pictures.clear();
    count = 0;
}

size_t ReleaseLog::Times(const void* picture) {
    std::lock_guard<std::mutex> lock(mutex);
    return pictures.count(picture);
}

void IdsHostTest::SetUp() {
    // The platform bring-up finds the SoC layer's initialisation through a weak reference;
    // naming it here keeps the stand-in in the test binary.
    static int (*volatile soc_init)(int32_t*) = &ZV_SDK_Init;
    ASSERT_NE(soc_init, nullptr);
    m_root = std::make_unique<kv::test::ScopedCameraRoot>();
    ASSERT_EQ(0, ZVIVS_SDK_Init());
    m_log = std::make_unique<IdsLog>();
    Stubs().Reset();
    Released().Reset();
}

void IdsHostTest::TearDown() {
    if (HasFailure() && m_log) {  // the end of what the instance logged, to see why
        const std::string t = m_log->text();
        std::fprintf(stderr, "%s\n", t.substr(t.size() > 20000 ? t.size() - 20000 : 0).c_str());
        if (const char* dump = std::getenv("KV_IDS_TEST_LOG")) std::ofstream(dump) << t;
    }
    if (m_handle) {
        EXPECT_EQ(0, ZVAI_Destroy(m_handle));
    }
    m_handle = nullptr;
    m_log.reset();
    ZVIVS_SDK_DeInit();
    zvpipe::SetDefaultLogLevel(0x7f);
    m_root.reset();
}

void IdsHostTest::WriteGraph(const std::vector<NodeSpec>& nodes, const nlohmann::json& business_cfg,
                             int32_t max_camera_count, int32_t async_depth) {
    const std::string root = m_root->path();
    const std::string io_dir = root + "/model/integration_io";
    const std::string biz_dir = root + "/model/ids_business";
    nlohmann::json alg = nlohmann::json::object();
    nlohmann::json graph;
    graph["graph_name"] = "ids";
    graph["business_op_name"] = "BusinessIDS";
    graph["business_op_info"] = {{"business_op_type", "ids_business"},
                                 {"business_op_conf_file", "ids_business.json"}};
    graph["num_threads"] = 4;
    graph["async_depth"] = async_depth;
    graph["max_camera_count"] = max_camera_count;
    graph["input_stream"] = {"s0"};
    nlohmann::json list = nlohmann::json::array();
    nlohmann::json models = {{{"type", "integration_io"}, {"path", io_dir}},
                             {{"type", "ids_business"}, {"path", biz_dir}}};
    for (size_t i = 0; i < nodes.size(); ++i) {
        const NodeSpec& n = nodes[i];
        const bool last = i + 1 == nodes.size();
        nlohmann::json inputs = {"integration_io_article.frame"};
        for (const std::string& e : n.extra_inputs) inputs.push_back(e);
        nlohmann::json node = {{"name", n.name},
                               {"calculator", "CustomizeOp"},
                               {"input_stream", {"s" + std::to_string(i)}},
                               {"output_stream", {"s" + std::to_string(i + 1)}},
                               {"operator_options",
                                {{"type", n.type},
                                 {"op_category", n.category},
                                 {"input_name", inputs},
                                 {"output_name", {last ? "detect_result" : n.type + "_out"}},
                                 {"support_multicam", n.multicam}}}};
        list.push_back(node);
        nlohmann::json entry = {{"op_type", n.type}, {"control", nlohmann::json::array()}};
        if (!n.create.is_null()) entry["create"] = n.create;
        alg[n.name] = entry;
        models.push_back({{"type", n.type}, {"path", root + "/model/" + n.type}});
    }
    graph["output_stream"] = {"s" + std::to_string(nodes.size())};
    graph["node"] = list;
    nlohmann::json file = {{"graph", {graph}}, {"model", models}};
    m_graph_file = root + "/graphs.json";
    writeFile(m_graph_file, file.dump(2));
    writeFile(io_dir + "/alg_conf.json", alg.dump(2));
    writeFile(biz_dir + "/ids_business.json", business_cfg.dump(2));
}

void IdsHostTest::FillCustomCreate(int32_t host_max_obj, int32_t source_mode) {
    auto* caps = reinterpret_cast<zvivs_caps_t*>(m_cus_create);
    caps->byte_size = sizeof(zvivs_caps_t);
    caps->max_channel_nr = 16;
    caps->max_rule_nr = 20;
    caps->max_alert_nr = m_max_alert_nr;
    caps->source_mode = source_mode;
    std::memcpy(m_cus_create + 1024, &host_max_obj, sizeof host_max_obj);
    m_adapter.cus = m_cus_create;
    std::memset(&m_create, 0, sizeof m_create);
    m_create.pipeline_file = m_graph_file.c_str();
    m_create.pipeline_name = "ids";
    m_create.business_cfg = &m_adapter;
}

void IdsHostTest::ServeCameras(const std::vector<int32_t>& cameras) {
    nlohmann::json graph;
    std::ifstream(m_graph_file) >> graph;
    std::function<void(nlohmann::json&)> assign = [&](nlohmann::json& j) {
        if (j.is_object() && j.contains("operator_options"))
            j["operator_options"]["camera_id_set"] = {{"id", cameras}};
        if (j.is_structured())
            for (auto& e : j) assign(e);
    };
    assign(graph);
    std::ofstream(m_graph_file) << graph.dump();
}

std::unique_ptr<zvai::BusinessIDS> IdsHostTest::MakeDirect(int32_t host_max_obj,
                                                           int32_t source_mode) {
    FillCustomCreate(host_max_obj, source_mode);
    m_pipe_info = std::make_shared<zvai::PipeInfo>();
    EXPECT_EQ(0, m_pipe_info->Initialize(m_graph_file, "ids"));
    auto b = std::make_unique<zvai::BusinessIDS>();
    zvai::BusinessOpCreate create;
    create.pipe_info = m_pipe_info;
    create.create = &m_create;
    std::vector<zvai::BusinessOpOption> options;
    bool supported = false;
    const zvpipe::Status st = b->CreateV2(&create, options, supported);
    EXPECT_TRUE(st.ok()) << st.ToString();
    EXPECT_TRUE(supported);
    zvai_release_cb_t cb{};
    cb.release_frame = &releaseFrame;
    cb.release_input = &releaseInput;
    EXPECT_TRUE(b->SetReleaseFrameCallBack(&cb).ok());
    return b;
}

void IdsHostTest::Create(int32_t host_max_obj, int32_t source_mode) {
    FillCustomCreate(host_max_obj, source_mode);
    ASSERT_EQ(0, ZVAI_Create(&m_handle, &m_create));
    zvai_release_cb_t cb{};
    cb.release_frame = &releaseFrame;
    cb.release_input = &releaseInput;
    ASSERT_EQ(0, m_handle->RegReleaseFrameCallBack(m_handle, &cb));
}

zvivs_pic_v2_t* IdsHostTest::Picture(int32_t camera, uint32_t index, int32_t width,
                                     int32_t height) {
    auto p = std::make_unique<zvivs_pic_v2_t>();
    std::memset(p.get(), 0, sizeof *p);
    p->width = width;
    p->height = height;
    p->stride = width;
    p->fps = 2500;
    p->camera_id = static_cast<uint32_t>(camera);
    p->index = index;
    p->byte_size = sizeof(zvivs_pic_v2_t);
    m_pictures.push_back(std::move(p));
    return m_pictures.back().get();
}

void IdsHostTest::DrainResults(size_t expected) {
    // Results are fetched and released until every picture went back: the ones a flush dropped
    // go back without a result.
    const bool back = waitFor([&] {
        void* batch[64];
        uint32_t n = 64;
        int32_t all = 0;
        if (m_handle->GetDetectResult(m_handle, &n, batch, &all) == 0 && n > 0) {
            EXPECT_EQ(0, m_handle->ReleaseDetectResult(m_handle, n, batch));
        }
        return Released().count.load() >= static_cast<int>(expected);
    });
    EXPECT_TRUE(back) << Released().count.load() << " of " << expected;
}

}  // namespace idstest

namespace {

SolutionOperators testSolutions() {
    using idstest::Stub;
    return {{"ids",
             {{"od", idstest::stubFunc(&Stub<0>::Create)},
              {"oc", idstest::stubFunc(&Stub<1>::Create)},
              {"ot", idstest::stubFunc(&Stub<2>::Create)},
              {"res", idstest::stubFunc(&Stub<3>::Create)}}}};
}

// The solution of these tests, registered with the host as the plug-in registers its own.
const bool g_solutionsRegistered = (SetSolutionOperatorMaker(&testSolutions), true);

}  // namespace
