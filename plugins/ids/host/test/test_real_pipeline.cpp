// The instance on the real pipeline front end (no stand-in): pictures in, results fetched and
// released, pictures back, teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/path/TestRoot.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/business/SolutionOperatorMap.h"
#include "plugins/ids/host/PipeInfo.h"
#include "plugins/ids/host/Zvai.h"

namespace {

struct Pic {
    int32_t camera;
    uint32_t frame;
};
std::atomic<int> g_back{0};
const zvai::DependEntry kDepends[] = {{52, 0x02000000u}};

int32_t opCreate(void** h, void*) {
    static int token;
    *h = &token;
    return 0;
}
int32_t opDestroy(void*) {
    return 0;
}
int32_t opControl(void*, int32_t cmd, void* param) {
    if (cmd != zvpipe::ZVPIPE_CMD_COMM_GET_DEPEND_VERSION) return 0;
    auto* r = static_cast<zvai::DependVersion*>(param);
    r->own_id = 1;
    r->own_version = 0x09000000u;
    r->entries = kDepends;
    r->count = 1;
    return 0;
}
int32_t opProcess(void*, const zvpipe::OperatorFrameList& in, zvpipe::OperatorFrameList& out) {
    out.assign(in.size(), zvpipe::OperatorFrame{});
    for (size_t i = 0; i < in.size(); ++i) {
        auto it = in[i].find("integration_io_article.frame");
        if (it != in[i].end()) out[i]["detect_result"] = std::make_shared<Pic>(*static_cast<Pic*>(it->second.get()));
    }
    return 0;
}

std::atomic<int> g_gate_calls{0};
// Holds each picture 200 ms: with a queue of one the feeder soon waits for room.
int32_t gateProcess(void* h, const zvpipe::OperatorFrameList& in, zvpipe::OperatorFrameList& out) {
    ++g_gate_calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return opProcess(h, in, out);
}

std::mutex g_counted_mutex;
std::vector<uint32_t> g_counted;
int32_t countProcess(void*, const zvpipe::OperatorFrameList& in, zvpipe::OperatorFrameList& out) {
    out.assign(in.size(), zvpipe::OperatorFrame{});
    for (size_t i = 0; i < in.size(); ++i) {
        auto it = in[i].find("integration_io_article.frame");
        if (it == in[i].end()) continue;
        std::lock_guard<std::mutex> lock(g_counted_mutex);
        g_counted.push_back(static_cast<Pic*>(it->second.get())->frame);
        out[i]["od_out"] = std::make_shared<int>(1);
    }
    return 0;
}

class RealBusiness : public zvai::BusinessBase {
public:
    zvpipe::Status CreateV2(const zvai::BusinessOpCreate* create, std::vector<zvai::BusinessOpOption>& o,
                            bool& handled) override {
        handled = true;
        std::vector<std::string> ops;
        create->pipe_info->GetOpList(ops);
        for (const std::string& op : ops) {
            zvai::BusinessOpOption c;
            c.type = 1;
            c.active.op_name = op;
            c.active.cmd = 1;
            o.push_back(c);
        }
        return zvpipe::OkStatus;
    }
    zvpipe::Status CheckInputV2(const zvvis_pic_v2_tag*, std::vector<zvai::BusinessOpOption>&,
                                bool& handled) override {
        handled = true;
        return zvpipe::OkStatus;
    }
    zvpipe::Status DistributeInput(const zvvis_pic_v2_tag* p, zvai::BusinessOpInput& input) override {
        auto* pic = reinterpret_cast<Pic*>(const_cast<zvvis_pic_v2_tag*>(p));
        input.io = std::make_unique<zvpipe::OperatorIO>();
        input.io->camera_id = pic->camera;
        input.io->frame_id = static_cast<int32_t>(pic->frame);
        input.io->inputs.push_back({"integration_io_article.frame", std::shared_ptr<void>(pic, [](void*) { ++g_back; })});
        return zvpipe::OkStatus;
    }
    zvpipe::Status SetReleaseFrameCallBack(const zvai_release_cb_t*) override { return zvpipe::OkStatus; }
    zvpipe::Status PostDistributeCtrl(const std::vector<zvai::BusinessOpCtrl>&, int32_t, void*) override {
        return zvpipe::OkStatus;
    }
    zvpipe::Status BusinessCtrl(int32_t, void*) override { return zvpipe::OkStatus; }
    zvai::OpCallbackMap GetPostProcessCallbacks() override { return {}; }
    zvpipe::Status Destroy() override { return zvpipe::OkStatus; }
};

const bool kRegistered = [] {
    zvai::BusinessOpRegistry::Global()->Register(
        "RealTestBusiness", [] { return std::unique_ptr<zvai::BusinessBase>(new RealBusiness); });
    zvai::BusinessStaticInfoRegistry::Global()->Register("RealTestBusiness", [](zvai::BusinessStaticInfo* i) {
        i->business_version = 18u << 24;
        i->pipeline_version = 9u << 24;
        i->depend.entries = kDepends;
        i->depend.count = 1;
        return 0;
    });
    return true;
}();

bool waitFor(const std::function<bool()>& cond, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(Host_RealPipeline, hundredPicturesFetchedInBatchesOfSevenAndReleased) {
    kv::test::ScopedCameraRoot root;
    ASSERT_EQ(0, ZVIVS_SDK_Init());
    g_back = 0;
    zvai_create_t c;
    std::memset(&c, 0, sizeof c);
    const std::string file = KV_HOST_TEST_DIR "/graphs/real_graphs.json";
    c.pipeline_file = file.c_str();
    c.pipeline_name = "real_results";
    zvai_interface_tag* h = nullptr;
    ASSERT_EQ(0, ZVAI_Create(&h, &c));
    zvai::ZVAI* ai = zvai::InstanceOf(h);
    std::vector<Pic> pics(100);
    for (uint32_t i = 0; i < pics.size(); ++i) {
        pics[i] = {static_cast<int32_t>(i % 2), i};
        ASSERT_EQ(0, h->PutImage(h, reinterpret_cast<const zvvis_pic_v2_tag*>(&pics[i])));
    }
    ASSERT_TRUE(waitFor([&] { return ai->counters_.result_from_pipe.load() == 100; }));
    std::vector<void*> all;
    for (;;) {
        void* batch[7];
        uint32_t n = 7;
        int32_t taken = 0;
        if (h->GetDetectResult(h, &n, batch, &taken) != 0) break;
        all.insert(all.end(), batch, batch + n);
    }
    ASSERT_EQ(100u, all.size());
    std::set<uint32_t> frames;
    for (void* r : all) frames.insert(static_cast<Pic*>(r)->frame);
    EXPECT_EQ(100u, frames.size());
    EXPECT_EQ(0, g_back.load());  // lent results keep their pictures
    ASSERT_EQ(0, h->ReleaseDetectResult(h, 1, all.data()));
    EXPECT_EQ(-1, h->ReleaseDetectResult(h, 2, all.data()));  // the second still released
    ASSERT_EQ(0, h->ReleaseDetectResult(h, 98, all.data() + 2));
    EXPECT_TRUE(waitFor([] { return g_back.load() == 100; }));
    EXPECT_EQ(100, ai->counters_.result_to_app.load());
    EXPECT_EQ(100, ai->counters_.release_from_app.load());
    EXPECT_EQ(1, ai->counters_.result_release_invalid.load());
    EXPECT_EQ(0, ZVAI_Destroy(h));
    ZVIVS_SDK_DeInit();
}

TEST(Host_RealPipeline, destroyReturnsWhileAFeederWaitsForRoom) {
    kv::test::ScopedCameraRoot root;
    ASSERT_EQ(0, ZVIVS_SDK_Init());
    g_back = 0;
    g_gate_calls = 0;
    zvai_create_t c;
    std::memset(&c, 0, sizeof c);
    const std::string file = KV_HOST_TEST_DIR "/graphs/real_graphs.json";
    c.pipeline_file = file.c_str();
    c.pipeline_name = "real_gated";
    zvai_interface_tag* h = nullptr;
    ASSERT_EQ(0, ZVAI_Create(&h, &c));
    zvai::InstanceOf(h)->active_wait_ms_ = 300;
    std::vector<Pic> pics(8);
    std::atomic<int> started{0}, accepted{0};
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        for (uint32_t i = 0; i < pics.size() && !stop.load(); ++i) {
            pics[i] = {0, i};
            ++started;
            if (h->PutImage(h, reinterpret_cast<const zvvis_pic_v2_tag*>(&pics[i])) != 0) return;
            ++accepted;
        }
    });
    ASSERT_TRUE(waitFor([] { return g_gate_calls.load() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto t0 = std::chrono::steady_clock::now();
    stop = true;  // the feeder's next call would meet a freed handle
    EXPECT_EQ(0, ZVAI_Destroy(h));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    feeder.join();
    EXPECT_TRUE(waitFor([&] { return g_back.load() == accepted.load(); }));
    ZVIVS_SDK_DeInit();
}

TEST(Host_RealPipeline, extractionRunsTheOperatorOnEveryFifthFrame) {
    kv::test::ScopedCameraRoot root;
    ASSERT_EQ(0, ZVIVS_SDK_Init());
    g_back = 0;
    {
        std::lock_guard<std::mutex> lock(g_counted_mutex);
        g_counted.clear();
    }
    zvai_create_t c;
    std::memset(&c, 0, sizeof c);
    const std::string file = KV_HOST_TEST_DIR "/graphs/real_graphs.json";
    c.pipeline_file = file.c_str();
    c.pipeline_name = "real_extract";
    zvai_interface_tag* h = nullptr;
    ASSERT_EQ(0, ZVAI_Create(&h, &c));
    zvai::ZVAI* ai = zvai::InstanceOf(h);
    std::vector<Pic> pics(20);
    for (uint32_t i = 0; i < pics.size(); ++i) {
        pics[i] = {0, i + 1};
        ASSERT_EQ(0, h->PutImage(h, reinterpret_cast<const zvvis_pic_v2_tag*>(&pics[i])));
    }
    ASSERT_TRUE(waitFor([&] { return ai->counters_.result_from_pipe.load() == 20; }));
    {
        std::lock_guard<std::mutex> lock(g_counted_mutex);
        std::vector<uint32_t> counted = g_counted;
        std::sort(counted.begin(), counted.end());
        EXPECT_EQ((std::vector<uint32_t>{5, 10, 15, 20}), counted);
    }
    void* results[32];
    uint32_t n = 0;
    int32_t all = 0;
    ASSERT_EQ(0, h->GetDetectResult(h, &n, results, &all));
    EXPECT_EQ(20u, n);
    EXPECT_EQ(0, h->ReleaseDetectResult(h, n, results));
    EXPECT_TRUE(waitFor([] { return g_back.load() == 20; }));
    EXPECT_EQ(0, ZVAI_Destroy(h));
    ZVIVS_SDK_DeInit();
}

}  // namespace

std::map<std::string, std::map<std::string, zvpipe::OperatorFunc>> GetSolutionOperatorMap() {
    zvpipe::OperatorFunc f;
    f.Create = &opCreate;
    f.Control = &opControl;
    f.Process = &opProcess;
    f.Destroy = &opDestroy;
    zvpipe::OperatorFunc gate = f;
    gate.Process = &gateProcess;
    zvpipe::OperatorFunc count = f;
    count.Process = &countProcess;
    return {{"real_results", {{"real_emit", f}}},
            {"real_gated", {{"real_gate", gate}}},
            {"real_extract", {{"real_emit", f}, {"real_count", count}}}};
}
