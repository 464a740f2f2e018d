// The deliverable as a host meets it: the library copied into a fresh camera root's "./alg/" with
// its shipped files, reached only through dlopen and dlsym. Each case loads it afresh.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dsp/adl.h"
#include "platform/osa/osa.h"
#include "platform/path/TestRoot.h"
#include "platform/soc/ss_mpi_sys.h"
#include "plugins/ivs/api/test/ivs_test_host.h"
#include "shared/vds/zvivs_vds_api.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kGraph = "./alg/ivsVlmCfg/cfg/ivs_model_cfg";

struct Plugin {
    void* lib = nullptr;
    template <typename F>
    F sym(const char* name) const {
        return reinterpret_cast<F>(dlsym(lib, name));
    }
    int32_t (*SetCfgFile)(const char*) = nullptr;
    int32_t (*Init)() = nullptr;
    int32_t (*UnInit)() = nullptr;
    int32_t (*GetCap)(zvivs_caps_t*) = nullptr;
    int32_t (*CreateHandle)(ivs_handle_t**, zvivs_caps_t*) = nullptr;
    int32_t (*GetVersion)(zvivs_lib_version_info_t*) = nullptr;
    int32_t (*CheckRelations)(const void*, const void*, int32_t, int32_t, int32_t*) = nullptr;

    bool open(const std::string& path) {
        lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) return false;
        SetCfgFile = sym<decltype(SetCfgFile)>("ZVIVS_VDS_SetCfgFile");
        Init = sym<decltype(Init)>("ZVIVS_VDS_Init");
        UnInit = sym<decltype(UnInit)>("ZVIVS_VDS_UnInit");
        GetCap = sym<decltype(GetCap)>("ZVIVS_VDS_GetCap");
        CreateHandle = sym<decltype(CreateHandle)>("ZVIVS_VDS_CreateHandle");
        GetVersion = sym<decltype(GetVersion)>("ZVIVS_VDS_GetVersion");
        CheckRelations = sym<decltype(CheckRelations)>("ZVIVS_VDS_CheckRelations");
        return SetCfgFile && Init && UnInit && GetCap && CreateHandle && GetVersion &&
               CheckRelations;
    }
    void close() {
        if (lib) dlclose(lib);
        lib = nullptr;
    }
    ivstest::Entries entries() const {
        ivstest::Entries e;
        e.SetCfgFile = SetCfgFile;
        e.Init = Init;
        e.UnInit = UnInit;
        e.GetCap = GetCap;
        e.CreateHandle = CreateHandle;
        e.GetVersion = GetVersion;
        e.CheckRelations = CheckRelations;
        return e;
    }
};

class IdsHost : public ::testing::Test {
protected:
    void SetUp() override {
        m_standin = dlopen(KV_SOC_STANDIN, RTLD_NOW | RTLD_GLOBAL);
        ASSERT_NE(nullptr, m_standin) << dlerror();
        const std::string app = m_root.path() + "/app";
        fs::create_directories(app + "/alg/ivsVlmCfg/cfg");
        fs::create_directories(app + "/alg/ivsVlmCfg/model");
        fs::copy_file(KV_IDS_CFG_DIR "/ivs_model_cfg", app + "/alg/ivsVlmCfg/cfg/ivs_model_cfg");
        for (const auto& e : fs::directory_iterator(KV_IDS_CFG_DIR "/model"))
            fs::copy_file(e.path(), app + "/alg/ivsVlmCfg/model/" + e.path().filename().string());
        m_path = app + "/alg/libzvivs_sdk_ivs_vlm_debug.so";
        fs::copy_file(KV_IDS_PLUGIN, m_path);
        ASSERT_TRUE(m_p.open(m_path)) << dlerror();
        unsetenv("graph_proto");
    }
    void TearDown() override {
        m_p.close();
        if (m_standin) dlclose(m_standin);
        unsetenv("graph_proto");
    }
    // The re-judging packages of the build beside the shipped files.
    void CopyModels() {
        for (const auto& e : fs::directory_iterator(KV_VLM_MODELS_DIR)) {
            const std::string n = e.path().filename().string();
            if (n.rfind("event_plugin", 0) == 0 || n.rfind("numpy", 0) == 0) continue;
            fs::copy_file(e.path(), m_root.path() + "/app/alg/ivsVlmCfg/model/" + n,
                          fs::copy_options::overwrite_existing);
        }
    }
    // Init and a handle on the shipped graph, asynchronous.
    ivs_handle_t* Handle() {
        EXPECT_EQ(0, m_p.Init());
        EXPECT_EQ(0, m_p.SetCfgFile(kGraph));
        zvivs_caps_t caps = Caps();
        EXPECT_EQ(0, m_p.GetCap(&caps));
        caps.schedule_mode = 2;
        ivs_handle_t* h = nullptr;
        EXPECT_EQ(0, m_p.CreateHandle(&h, &caps));
        return h;
    }
    // The set-up command: the engine is built on the shipped graph.
    static int32_t InitCommand(ivs_handle_t* h) {
        zvivs_vds_init_cmd_t init;
        std::memset(&init, 0, sizeof init);
        init.byte_size = 128;
        init.type = 0x2000;
        return h->common.UpdateAlgorithmInfo(&h->common,
                                             reinterpret_cast<zvivs_vds_algorithm_t*>(&init));
    }
    ivs_handle_t* Instance() {
        ivs_handle_t* h = Handle();
        if (h) {
            EXPECT_EQ(0, InitCommand(h));
        }
        return h;
    }
    // The re-judging packages, the IVS plug-in's shipped files and its library `name` copied
    // from `from`; the library's path.
    std::string InstallIvs(const char* from, const char* name) {
        CopyModels();
        ivstest::installConfig();
        const std::string path = m_root.path() + "/app/alg/" + name;
        fs::copy_file(from, path);
        return path;
    }
    // The console words through a handle's Debug slot.
    static int32_t Debug(ivs_handle_t* h, std::vector<std::string> words) {
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(&w[0]);
        return h->common.Debug(&h->common, static_cast<int32_t>(argv.size()), argv.data());
    }
    // A 64 x 64 NV12 picture over `pixels` (64 * 64 * 3 / 2 bytes).
    static void Picture64(zvivs_pic_v2_t& pic, uint32_t camera, uint32_t index,
                          std::vector<uint8_t>& pixels) {
        std::memset(&pic, 0, sizeof pic);
        pic.width = pic.height = pic.stride = pic.uv_stride = 64;
        pic.camera_id = camera;
        pic.index = index;
        pic.buffer_addr1.addr1 = pixels.data();
        pic.buffer_addr1.addr2 = pixels.data() + 64 * 64;
    }
    static zvivs_caps_t Caps() {
        zvivs_caps_t c;
        std::memset(&c, 0, sizeof c);
        c.byte_size = sizeof c;
        return c;
    }

    // The IVS plug-in opened beside this one in the same host, and a handle of each.
    struct BothPlugins {
        explicit BothPlugins(IdsHost& t) : t(t) {}
        ~BothPlugins() { close(); }
        bool open(const std::string& path) {
            if (!other.open(path)) return false;
            host = std::make_unique<ivstest::Host>(other.entries());
            return true;
        }
        void upIds() {
            ids_h = t.Instance();
            ASSERT_NE(nullptr, ids_h);
        }
        // Where the pipeline file has no link objects the set-up's status does not matter.
        void upIvs(bool setUpMustSucceed) {
            ASSERT_EQ(0, other.Init());
            ivs_h = host->create(2, 2);
            ASSERT_NE(nullptr, ivs_h);
            const int32_t st = host->setUp(ivs_h);
            if (setUpMustSucceed) {
                ASSERT_EQ(0, st);
            }
        }
        void downIds() {
            EXPECT_EQ(0, ids_h->common.Destroy(&ids_h->common));
            EXPECT_EQ(0, t.m_p.UnInit());
        }
        void downIvs() {
            host->destroy(ivs_h);
            EXPECT_EQ(0, other.UnInit());
        }
        void close() {
            host.reset();
            other.close();
        }

        IdsHost& t;
        Plugin other;
        std::unique_ptr<ivstest::Host> host;
        ivs_handle_t* ids_h = nullptr;
        ivs_handle_t* ivs_h = nullptr;
    };

    kv::test::ScopedCameraRoot m_root;
    void* m_standin = nullptr;
    std::string m_path;
    Plugin m_p;
};

// The program binds the IDS plug-in by name as it binds the intrusion plug-in: the five entries it
// needs and the attribute merge are the plug-in's own, the five names it lacks are logged.
int g_libdspErrors = 0;
void countLibdspErrors(void*, int level, const char* module, const char*) {
    if (level == OSA_LOG_ERR && std::strcmp(module, "libdsp") == 0) ++g_libdspErrors;
}

TEST_F(IdsHost, theProgramsBindingFindsTheMergeToo) {
    g_libdspErrors = 0;
    OSA_logSetHook(countLibdspErrors, nullptr);
    ADL_VDS_OPS ops;
    std::memset(&ops, 0x5a, sizeof ops);
    const int bound = ADL_vdsOpen(m_path.c_str(), &ops);
    OSA_logSetHook(nullptr, nullptr);
    ASSERT_EQ(0, bound);
    const std::pair<void*, const char*> own[] = {
        {reinterpret_cast<void*>(ops.SetCfgFile), "ZVIVS_VDS_SetCfgFile"},
        {reinterpret_cast<void*>(ops.Init), "ZVIVS_VDS_Init"},
        {reinterpret_cast<void*>(ops.GetCap), "ZVIVS_VDS_GetCap"},
        {reinterpret_cast<void*>(ops.CreateHandle), "ZVIVS_VDS_CreateHandle"},
        {reinterpret_cast<void*>(ops.UnInit), "ZVIVS_VDS_UnInit"},
        {reinterpret_cast<void*>(ops.MergeAttr), "ZVIVS_VDS_MergeAttr"}};
    for (const auto& e : own) {
        EXPECT_NE(nullptr, e.first) << e.second;
        EXPECT_EQ(dlsym(m_p.lib, e.second), e.first) << e.second;
    }
    EXPECT_EQ(nullptr, reinterpret_cast<void*>(ops.CBIR_FeatMatch));
    EXPECT_EQ(nullptr, reinterpret_cast<void*>(ops.QBIC_Init));
    EXPECT_EQ(nullptr, reinterpret_cast<void*>(ops.QBIC_GetCap));
    EXPECT_EQ(nullptr, reinterpret_cast<void*>(ops.QBIC_CreateHandleWithCfg));
    EXPECT_EQ(nullptr, reinterpret_cast<void*>(ops.QBIC_Deinit));
    EXPECT_EQ(5, g_libdspErrors);
    EXPECT_EQ(0, ADL_vdsClose(m_path.c_str()));
}

TEST_F(IdsHost, exportsTheTenEntryPointsByName) {
    for (const char* name :
         {"ZVIVS_VDS_SetCfgFile", "ZVIVS_VDS_Init", "ZVIVS_VDS_UnInit", "ZVIVS_VDS_GetCap",
          "ZVIVS_VDS_CreateHandle", "ZVIVS_VDS_GetVersion", "ZVIVS_VDS_SetCustomAlgCfgInfo",
          "ZVIVS_VDS_MergeAttr", "ZVIVS_VDS_ModelUpgradeCheck", "ZVIVS_VDS_CheckRelations"})
        EXPECT_NE(nullptr, dlsym(m_p.lib, name)) << name;
    EXPECT_EQ(nullptr, dlsym(m_p.lib, "ZVAI_Create"));
    int32_t results[4] = {7, 7, 7, 7};
    EXPECT_EQ(0, m_p.CheckRelations(nullptr, nullptr, 4, 0, results));
    EXPECT_EQ(7, results[0]);  // not supported: nothing written
}

TEST_F(IdsHost, versionRecordOfAWrongSizeIsLeftUntouched) {
    for (uint32_t size : {519u, 521u}) {
        zvivs_lib_version_info_t v;
        std::memset(&v, 0x5A, sizeof v);
        v.byte_size = size;
        zvivs_lib_version_info_t before = v;
        EXPECT_EQ(-2, m_p.GetVersion(&v));
        EXPECT_EQ(0, std::memcmp(&before, &v, sizeof v)) << size;
    }
    zvivs_lib_version_info_t v;
    std::memset(&v, 0x5A, sizeof v);
    v.byte_size = 520;
    ASSERT_EQ(0, m_p.GetVersion(&v));
    EXPECT_EQ(1489471u, v.revision);
    EXPECT_STREQ("1.0.0", v.version);
}

TEST_F(IdsHost, graphFileIsChosenInItsOrderAndReadFromTheShippedFiles) {
    EXPECT_EQ(0, m_p.SetCfgFile(std::string(1023, 'x').c_str()));
    EXPECT_EQ(-2, m_p.SetCfgFile(std::string(1024, 'y').c_str()));
    struct Case {
        const char* caller;
        const char* stored;
        const char* env;
        int32_t status;
    } cases[] = {
        {kGraph, nullptr, nullptr, 0},
        {"./alg/ivsVlmCfg/cfg/none", kGraph, kGraph,
         -61},                             // the record's path wins, though missing
        {"", kGraph, kGraph, -2},          // an empty record path is never skipped
        {nullptr, kGraph, "./none", 0},    // then SetCfgFile
        {nullptr, nullptr, kGraph, 0},     // then the environment
        {nullptr, nullptr, nullptr, -61},  // then "../pipeline/graph.proto", not there
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, m_p.SetCfgFile(c.stored));
        if (c.env)
            setenv("graph_proto", c.env, 1);
        else
            unsetenv("graph_proto");
        zvivs_caps_t caps = Caps();
        caps.pcfg_file = c.caller;
        EXPECT_EQ(c.status, m_p.GetCap(&caps))
            << (c.caller ? c.caller : "-") << " " << (c.stored ? c.stored : "-");
        if (c.status == 0) {
            EXPECT_EQ(16u, caps.scene_mask);
            EXPECT_EQ(4, caps.max_channel_nr);
            EXPECT_EQ(20, caps.max_rule_nr);
            EXPECT_EQ(128, caps.max_alert_nr);
            EXPECT_EQ(2, caps.schedule_mode);
        }
    }
}

TEST_F(IdsHost, handleWithoutInstanceIsRefusedItsCommandsAndFreedByTheLastUnInit) {
    ivs_handle_t* h = Handle();
    ASSERT_NE(nullptr, h);
    zvivs_vds_algorithm_t filter{64, 0x2001};
    EXPECT_EQ(-2, h->common.UpdateAlgorithmInfo(&h->common, &filter));
    zvivs_pic_v2_t pic;
    std::memset(&pic, 0, sizeof pic);
    zvivs_pic_v2_t* batch[1] = {&pic};
    EXPECT_EQ(-2, h->ProcessImageMulti(h, 1, batch, nullptr));
    int32_t n = 3;
    zvivs_vds_result_t** got = nullptr;
    EXPECT_EQ(0, h->GetResults(h, &n, &got));
    EXPECT_EQ(0, n);
    EXPECT_EQ(-2, h->common.Destroy(&h->common));
    // The last UnInit frees the handle left open (ASan reports a leak otherwise).
    EXPECT_EQ(0, m_p.UnInit());
}

TEST_F(IdsHost, bothPluginsLoadInitAndUnloadInEitherOrder) {
    const std::string ivs = m_root.path() + "/app/alg/libzvivs_sdk_ivs_debug.so";
    fs::copy_file(KV_IVS_PLUGIN, ivs);
    for (bool ids_first : {true, false}) {
        Plugin other;
        ASSERT_TRUE(other.open(ivs)) << dlerror();
        ASSERT_EQ(0, m_p.Init());
        ASSERT_EQ(0, other.Init());
        zvivs_lib_version_info_t a, b;
        std::memset(&a, 0, sizeof a);
        std::memset(&b, 0, sizeof b);
        a.byte_size = b.byte_size = 520;
        EXPECT_EQ(0, m_p.GetVersion(&a));
        EXPECT_EQ(0, other.GetVersion(&b));
        EXPECT_EQ(1489471u, a.revision);
        EXPECT_NE(a.revision, b.revision);  // two libraries, each its own code
        if (ids_first) {
            EXPECT_EQ(0, m_p.UnInit());
            EXPECT_EQ(0, other.GetVersion(&b));
            EXPECT_EQ(0, other.UnInit());
        } else {
            EXPECT_EQ(0, other.UnInit());
            EXPECT_EQ(0, m_p.GetVersion(&a));
            EXPECT_EQ(0, m_p.UnInit());
        }
        other.close();
    }
}

}  // namespace

namespace {
TEST_F(IdsHost, hundredPicturesThroughTheShippedGraphComeBackOnceEach) {
    CopyModels();
    ivs_handle_t* h = Instance();
    ASSERT_NE(nullptr, h);
    struct Host {
        std::mutex m;
        std::map<uint32_t, int> released;
    } host;
    zvivs_cb_info_t rel{
        reinterpret_cast<void*>(+[](void* u, zvivs_pic_v2_t** p, int32_t n) -> int32_t {
            auto* hs = static_cast<Host*>(u);
            std::lock_guard<std::mutex> lock(hs->m);
            for (int32_t i = 0; i < n; ++i) ++hs->released[p[i]->index];
            return 0;
        }),
        &host};
    ASSERT_EQ(0, h->RegReleaseImageCallBack(h, &rel));
    // The algorithm outputs of every result printed into a file: one line per result.
    ASSERT_EQ(0, Debug(h, {"alg_out", "all", "1", "alg_out.txt"}));
    // A hundred pictures on two cameras in rounds of four, each round's results fetched and
    // released before the next goes in (within the picture pool, so a lost picture shows as a
    // missing result at the deadline instead of a submission waiting for a record).
    const int kPictures = 100;
    std::vector<uint8_t> pixels(64 * 64 * 3 / 2, 128);
    std::vector<zvivs_pic_v2_t> pics(kPictures);
    int got = 0;
    std::map<uint32_t, int> results;  // by frame: result records are pooled
    auto drain = [&] {
        zvivs_vds_result_t* res[256] = {};
        int32_t n = 256, end = 0;
        EXPECT_EQ(0, h->GetResultsV2(h, &n, res, &end));
        for (int32_t i = 0; i < n; ++i) ++results[res[i]->frame_id];
        got += n;
        EXPECT_EQ(0, h->ReleaseResults(h, n, res));
        return n;
    };
    for (int round = 0; round < kPictures / 4; ++round) {
        zvivs_pic_v2_t* batch[4];
        for (int k = 0; k < 4; ++k) {
            const int i = round * 4 + k;
            Picture64(pics[i], i % 2, 100 + i, pixels);
            batch[k] = &pics[i];
        }
        ASSERT_EQ(0, h->ProcessImageMulti(h, 4, batch, nullptr)) << round;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (got < (round + 1) * 4 && std::chrono::steady_clock::now() < until) {
            if (drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ((round + 1) * 4, got) << "round " << round;
    }
    EXPECT_EQ(kPictures, got);
    EXPECT_EQ(static_cast<size_t>(kPictures), results.size());
    for (const auto& kv : results) EXPECT_EQ(1, kv.second) << kv.first;
    {
        // One line per result, each frame once; the result record has no printer of its own.
        std::ifstream in(m_root.path() + "/app/alg_out.txt");
        int lines = 0;
        std::map<uint32_t, int> printed;
        for (std::string line; std::getline(in, line);) {
            if (line.empty()) continue;
            ++lines;
            const nlohmann::json doc = nlohmann::json::parse(line, nullptr, false);
            ASSERT_FALSE(doc.is_discarded()) << line;
            const nlohmann::json& outputs = doc["metabuf"];
            ASSERT_TRUE(outputs.is_object()) << line;
            ASSERT_TRUE(outputs.contains("detect_result")) << line;
            EXPECT_EQ(nlohmann::json({{"error", "UnSupportedStructToString"}}),
                      outputs["detect_result"])
                << line;
            ++printed[doc["frame_id"].get<uint32_t>()];
        }
        EXPECT_EQ(kPictures, lines);
        EXPECT_EQ(results.size(), printed.size());
        for (const auto& kv : results) EXPECT_EQ(1, printed[kv.first]) << kv.first;
    }
    // The console through the engine's debug entry; "logfile_write" is refused.
    char w0[] = "utils", w1[] = "ids", w2[] = "print", w3[] = "frames", lw[] = "logfile_write";
    char* words[4] = {w0, w1, w2, w3};
    EXPECT_EQ(0, h->common.Debug(&h->common, 4, words));
    char* refused[2] = {lw, w1};
    EXPECT_EQ(-2, h->common.Debug(&h->common, 2, refused));
    EXPECT_EQ(0, h->common.Destroy(&h->common));
    {
        std::lock_guard<std::mutex> lock(host.m);
        EXPECT_EQ(static_cast<size_t>(kPictures), host.released.size());
        for (const auto& kv : host.released) EXPECT_EQ(1, kv.second) << kv.first;
    }
    EXPECT_EQ(0, m_p.UnInit());
}
}  // namespace

namespace {
// The NPU work buffer as the two copies of the SoC layer publish it in the process environment.
struct WorkBuffer {
    std::string users, address;
    static WorkBuffer Now() {
        const char* c = std::getenv("ZVOP_SET_MAX_WORK_INIT_CNT");
        const char* p = std::getenv("ZVOP_SET_MAX_WORKPTR");
        return {c ? c : "", p ? p : ""};
    }
};

// Both plug-ins set up in one host use the one work buffer the first of them allocated, whichever
// comes first and whichever leaves first; the last to leave frees it.
TEST_F(IdsHost, bothPluginsShareTheOneNpuWorkBufferAndTheLastFreesIt) {
    auto virtInfo = reinterpret_cast<int32_t (*)(const void*, ot_sys_virt_mem_info*)>(
        dlsym(m_standin, "ss_mpi_sys_get_virt_mem_info"));
    auto blockName =
        reinterpret_cast<const char* (*)(uint64_t)>(dlsym(m_standin, "kv_soc_block_name"));
    ASSERT_TRUE(virtInfo && blockName);
    const std::string ivs = InstallIvs(KV_IVS_PLUGIN, "libzvivs_sdk_ivs_debug.so");
    for (bool ids_first : {true, false}) {
        SCOPED_TRACE(ids_first ? "re-judging plug-in first" : "IVS plug-in first");
        BothPlugins both(*this);
        ASSERT_TRUE(both.open(ivs)) << dlerror();
        // The set-up brings the platform up before it builds the pipeline (which the shipped
        // file leaves without link objects here, so its status does not matter).
        if (ids_first)
            both.upIds();
        else
            both.upIvs(false);
        const WorkBuffer first = WorkBuffer::Now();
        EXPECT_EQ("1", first.users);
        void* va = nullptr;
        ASSERT_EQ(1, std::sscanf(first.address.c_str(), "%p", &va)) << first.address;
        ot_sys_virt_mem_info info{};
        ASSERT_EQ(0, virtInfo(va, &info));
        ASSERT_NE(nullptr, blockName(info.phys_addr));
        EXPECT_STREQ("npu1_calculate", blockName(info.phys_addr));
        if (ids_first)
            both.upIvs(false);
        else
            both.upIds();
        EXPECT_EQ("2", WorkBuffer::Now().users);
        EXPECT_EQ(first.address, WorkBuffer::Now().address);  // adopted, not allocated again

        if (ids_first)
            both.downIds();
        else
            both.downIvs();
        EXPECT_EQ("1", WorkBuffer::Now().users);
        EXPECT_NE(nullptr, blockName(info.phys_addr));  // the other plug-in still uses it
        if (ids_first)
            both.downIvs();
        else
            both.downIds();
        EXPECT_EQ("0", WorkBuffer::Now().users);
        EXPECT_EQ(nullptr, blockName(info.phys_addr));
        both.close();
    }
}
}  // namespace

namespace {
struct Lines {
    std::mutex m;
    std::vector<std::string> lines;
    bool has(const std::string& text) {
        std::lock_guard<std::mutex> lock(m);
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    static int32_t write(void* user, int32_t, const char* format, va_list args) {
        char buf[2048];
        std::vsnprintf(buf, sizeof buf, format, args);
        auto* self = static_cast<Lines*>(user);
        std::lock_guard<std::mutex> lock(self->m);
        self->lines.emplace_back(buf);
        return 0;
    }
};

// The program reaches the plug-in's console only through the handle's Debug slot: "utils" hands the
// words to the SDK console, where the adapter's "ids" command answers into the host's log writer.
TEST_F(IdsHost, consoleThroughTheDebugSlotAnswersInTheHostsLog) {
    CopyModels();
    ivs_handle_t* h = Handle();
    ASSERT_NE(nullptr, h);
    Lines log;
    zvivs_cb_info_t writer{reinterpret_cast<void*>(&Lines::write), &log};
    ASSERT_EQ(0, h->common.RegLogWrite(&h->common, &writer));
    ASSERT_EQ(0, InitCommand(h));
    auto debug = [&](std::vector<std::string> words) { return Debug(h, std::move(words)); };
    EXPECT_FALSE(log.has("|batch |cameras |"));
    EXPECT_EQ(0,
              debug({"utils", "ids", "loglevel", "IDS", "15"}));  // the console's lines are DEBUG
    EXPECT_EQ(0, debug({"utils", "ids", "print", "caps"}));
    EXPECT_TRUE(log.has("|batch |cameras |rel_coordinate |schedule_mode |"));
    EXPECT_EQ(0, debug({"utils", "ids", "print", "frames"}));
    EXPECT_TRUE(log.has("|camId |frameWidth |"));
    EXPECT_EQ(0, debug({"utils", "ids", "nonsense"}));
    EXPECT_TRUE(log.has("The Cmd is illegal, please refer the help information!"));
    EXPECT_EQ(0, h->common.Destroy(&h->common));
    EXPECT_EQ(0, m_p.UnInit());
}
}  // namespace

namespace {
// Both plug-ins in one host, frames through both handles at once: each returns its own pictures'
// results, and once both are down no thread of theirs is left (their code is unloaded next).
TEST_F(IdsHost, bothPluginsRunFramesSideBySideAndLeaveNoThreadBehind) {
    const std::string ivs = InstallIvs(KV_IVS_TEST_PLUGIN, "libzvivs_ivs_testalg.so");
    for (bool ids_first : {true, false}) {
        SCOPED_TRACE(ids_first ? "re-judging plug-in first" : "IVS plug-in first");
        BothPlugins both(*this);
        ASSERT_TRUE(both.open(ivs)) << dlerror();
        const int threads = ivstest::threadCount();
        if (ids_first) {
            both.upIds();
            both.upIvs(true);
        } else {
            both.upIvs(true);
            both.upIds();
        }
        ASSERT_TRUE(both.ids_h && both.ivs_h);
        ivs_handle_t* const ids_h = both.ids_h;
        ivs_handle_t* const ivs_h = both.ivs_h;
        ivstest::Host* const host = both.host.get();
        EXPECT_EQ("2", WorkBuffer::Now().users);
        // Each plug-in has its own SDK and console, and each console stays up while the other
        // plug-in leaves.
        EXPECT_EQ(0, Debug(ivs_h, {"help"}));
        EXPECT_EQ(0, Debug(ids_h, {"utils", "ids", "print", "caps"}));

        // Four pictures into each, interleaved, then each handle's results.
        std::vector<uint8_t> pixels(64 * 64 * 3 / 2, 128);
        std::vector<zvivs_pic_v2_t> pics(4);
        zvivs_pic_v2_t* batch[4];
        for (int i = 0; i < 4; ++i) {
            Picture64(pics[i], i % 2, 500 + i, pixels);
            batch[i] = &pics[i];
        }
        std::vector<std::pair<uint32_t, uint32_t>> ivs_got;
        for (uint32_t f = 1; f <= 4; ++f)
            ASSERT_EQ(0, host->submit(ivs_h, {host->picture(f % 2, f)}));
        ASSERT_EQ(0, ids_h->ProcessImageMulti(ids_h, 4, batch, nullptr));
        std::map<uint32_t, int> ids_got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((ids_got.size() < 4 || ivs_got.size() < 4) &&
               std::chrono::steady_clock::now() < until) {
            zvivs_vds_result_t* res[8] = {};
            int32_t n = 8, end = 0;
            if (ids_h->GetResultsV2(ids_h, &n, res, &end) == 0 && n > 0) {
                for (int32_t i = 0; i < n; ++i) ++ids_got[res[i]->frame_id];
                EXPECT_EQ(0, ids_h->ReleaseResults(ids_h, n, res));
            }
            host->drainOnce(ivs_h, &ivs_got);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ((std::map<uint32_t, int>{{500, 1}, {501, 1}, {502, 1}, {503, 1}}), ids_got);
        EXPECT_EQ(4u, ivs_got.size());
        for (const auto& g : ivs_got) EXPECT_TRUE(g.second >= 1 && g.second <= 4) << g.second;

        if (ids_first) {
            both.downIds();
            EXPECT_EQ(0, Debug(ivs_h, {"help"}));
            both.downIvs();
        } else {
            both.downIvs();
            EXPECT_EQ(0, Debug(ids_h, {"utils", "ids", "print", "caps"}));
            both.downIds();
        }
        EXPECT_EQ("0", WorkBuffer::Now().users);
        EXPECT_TRUE(ivstest::waitFor([&] { return ivstest::threadCount() == threads; }, 10000))
            << ivstest::threadCount() << " threads, " << threads << " before";
        both.close();
    }
}
}  // namespace

namespace {
// The two plug-ins' consoles and utility-log masks are their own: a command reaches only the
// console of the handle it is given to, its lines only that plug-in's writer, and a mask set
// through one console leaves the other plug-in's log as it was.
TEST_F(IdsHost, eachPluginKeepsItsOwnConsoleAndLogMask) {
    const std::string ivs = InstallIvs(KV_IVS_TEST_PLUGIN, "libzvivs_ivs_testalg.so");
    BothPlugins both(*this);
    ASSERT_TRUE(both.open(ivs)) << dlerror();
    ASSERT_EQ(0, both.other.Init());
    ivs_handle_t* ivs_h = both.ivs_h = both.host->create(2, 2);
    ASSERT_NE(nullptr, ivs_h);
    Lines ivs_log, ids_log;
    zvivs_cb_info_t ivs_writer{reinterpret_cast<void*>(&Lines::write), &ivs_log};
    ASSERT_EQ(0, ivs_h->common.RegLogWrite(&ivs_h->common, &ivs_writer));
    ivs_handle_t* ids_h = both.ids_h = Handle();
    ASSERT_NE(nullptr, ids_h);
    zvivs_cb_info_t ids_writer{reinterpret_cast<void*>(&Lines::write), &ids_log};
    ASSERT_EQ(0, ids_h->common.RegLogWrite(&ids_h->common, &ids_writer));
    ASSERT_EQ(0, InitCommand(ids_h));
    auto count = [](Lines& l, const std::string& text) {
        std::lock_guard<std::mutex> lock(l.m);
        return std::count_if(l.lines.begin(), l.lines.end(), [&](const std::string& x) {
            return x.find(text) != std::string::npos;
        });
    };
    const std::string got = "Get cmd:help";
    EXPECT_EQ(0, Debug(ivs_h, {"help"}));
    EXPECT_EQ(1, count(ivs_log, got));
    EXPECT_EQ(0, count(ids_log, got));
    Debug(ids_h, {"utils", "help"});
    EXPECT_EQ(1, count(ids_log, got));
    EXPECT_EQ(1, count(ivs_log, got));
    // Every utility line of the IVS plug-in off: its console still answers, silently; the
    // re-judging plug-in's lines go on.
    EXPECT_EQ(0, Debug(ivs_h, {"loglevel", "0"}));
    EXPECT_EQ(0, Debug(ivs_h, {"help"}));
    EXPECT_EQ(1, count(ivs_log, got));
    Debug(ids_h, {"utils", "help"});
    EXPECT_EQ(2, count(ids_log, got));
    both.downIds();
    both.downIvs();
    both.close();
}
}  // namespace
